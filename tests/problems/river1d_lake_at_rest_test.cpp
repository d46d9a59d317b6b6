// Still water over uneven beds: a level surface at rest is a steady state of the network, its
// discharges zero and its volume unchanged, whatever the bed and the sections under it.
//
// Each case is a network closed at its free ends, started from the level eta over its bed
// (depth max(0, eta - bed)) without discharge, and run for a number of steps. After the run
// every velocity stays at round-off, every wet node keeps the level eta, every dry node stays
// dry and the volume sum(A dx) keeps its value.
//
// The beds rise and fall in steps, slope, or emerge from the water (a bump whose crest is dry,
// single dry cells, a single wet cell): the wet-and-dry network closes a wet node facing a dry one by a wall, and
// the wall stands at the level of the wet node. Sections: the rectangle of the width file and
// tabulated sections of three columns (depth, area, perimeter) and four (with the surface
// width) of a rectangle, a trapezoid, a compound channel with flood plains and an irregular
// section with vertical walls, alone or changing from segment to segment; reaches of two and
// three cells; junctions of three and four reaches of different sections. The long runs of
// 10^5 steps: ten cells beside dry ones, a wet cell alone among dry ones, and a junction of four reaches behind a level
// outlet, a mobile dam, a weir's rating holding the level and a wall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/whole_file.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "river1d_sections.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::SectionOf;
using BedOf = std::function<double(int32_t reach, int32_t segment)>;

struct RestCase {
  std::string name;
  std::vector<test::Reach> reaches;
  BedOf bed;
  SectionOf section;
  double level;
  bool wet_and_dry;
  int32_t steps;
  // Conditions of the free ends (all closed when empty).
  std::vector<std::tuple<int32_t, int32_t, int32_t, double>> ends = {};
  std::string ends_text = "";  // or the whole ".cl" text
};

// Closed conditions at the reach ends that no other reach shares.
std::vector<std::tuple<int32_t, int32_t, int32_t, double>> closed_free_ends(const std::vector<test::Reach>& reaches) {
  std::vector<std::tuple<int32_t, int32_t, int32_t, double>> conditions;
  for (size_t r = 0; r < reaches.size(); ++r)
    for (int end : {1, -1}) {
      const auto& p = end == 1 ? reaches[r].front() : reaches[r].back();
      bool shared = false;
      for (size_t q = 0; q < reaches.size(); ++q)
        for (const auto& o : {reaches[q].front(), reaches[q].back()})
          if (q != r && o[0] == p[0] && o[1] == p[1]) shared = true;
      if (!shared) conditions.push_back({static_cast<int32_t>(r + 1), end, 99, 0.0});
    }
  return conditions;
}

double volume(const NETWORK_1D_FV_PW& network) {
  double v = 0.0;
  for (int32_t i = 1; i <= network.node_count; ++i)
    v += network.nodes(i)->unknowns(2).start_value * network.nodes(i)->length;
  return v;
}

template <class NETWORK>
void expect_at_rest(const RestCase& c) {
  SCOPED_TRACE(c.name);
  test::RiverThreads threads(2);
  test::RiverFolder f;
  f.folder = test::temp_dir() / c.name;
  f.reaches = c.reaches;
  f.write_skeleton();
  f.write_parameters(test::run_parameters(1e12, 1e15, 2, 0.5, c.steps));
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.03);
  f.write_values(".top", [&](int32_t r, int32_t s, double, double) { return c.bed(r, s); });
  f.write_values(".hini", [&](int32_t r, int32_t s, double, double) { return std::max(0.0, c.level - c.bed(r, s)); });
  f.write_uniform(".qini", 0.0);
  test::write_section_tables(f, c.section);
  if (!c.ends_text.empty()) {
    f.write(".cl", c.ends_text);
  } else {
    f.write_conditions(c.ends.empty() ? closed_free_ends(c.reaches) : c.ends);
  }
  NETWORK network;
  network.set_simulation_paths(f.folder.string() + "/", f.name);
  network.read_skeleton_vecz_1d();
  network.results_enabled = false;
  // A mobile dam stands where its host puts it (at 0 after reading): at the lake's level.
  for (int32_t b = 1; b <= network.borders.size(); ++b)
    if (network.borders(b) && network.borders(b)->control_code == 127)
      network.borders(b)->extra_values(1) = c.level;
  const double start_volume = volume(network);
  network.compute_model_1d_fv();
  ASSERT_EQ(network.iteration, c.steps);
  for (int32_t i = 1; i <= network.node_count; ++i) {
    const NODE_1D_FV& node = *network.nodes(i);
    const double area = node.unknowns(2).start_value;
    const double q = node.unknowns(3).start_value;
    const double bed = node.unknowns(1).start_value;
    if (bed >= c.level) {
      EXPECT_EQ(area, 0.0) << "node at x " << node.x << " under the bed " << bed;
      EXPECT_EQ(q, 0.0) << node.x;
      continue;
    }
    EXPECT_LT(std::fabs(q / area), 1e-12) << "node at x " << node.x << ": discharge " << q;
    EXPECT_LT(std::fabs(bed + *node.section_values(2) - c.level), 1e-12) << "node at x " << node.x;
  }
  EXPECT_TRUE(test::close(volume(network), start_volume, 0.0, 1e-13)) << volume(network) - start_volume;
}

std::vector<RestCase> rest_cases() {
  using test::straight_reach;
  const SectionOf rectangle = [](int32_t, int32_t) { return 0; };
  // Sections changing from segment to segment: every shape, three and four columns, and the
  // rectangle of the width file between them.
  const SectionOf mixed = [](int32_t, int32_t s) { return s % 4 == 0 ? 0 : (s % 2 ? 11 : 21) + s % 4; };
  const auto fixed = [](int code) { return SectionOf([code](int32_t, int32_t) { return code; }); };
  const BedOf steps = [](int32_t, int32_t s) { return s > 5 ? 1.0 : (s % 3) * 0.6; };
  const BedOf slope = [](int32_t, int32_t s) { return 0.15 * s; };
  // The crest of the bump (segments 5 and 6) rises 0.32 m above the water; the water on
  // either side is 0.73 m deep next to it.
  const BedOf bump = [](int32_t, int32_t s) { return 2.5 * std::exp(-0.3 * (s - 5.5) * (s - 5.5)); };
  const BedOf dry_cells = [](int32_t, int32_t s) { return s == 4 || s == 7 ? 3.0 : 0.5; };
  // One wet node alone, with no wet neighbour: in the middle of the reach, and at either
  // closed end.
  const auto lone_wet = [](int32_t wet) {
    return BedOf([wet](int32_t, int32_t s) { return s == wet ? 0.5 : 3.0; });
  };
  std::vector<RestCase> cases;
  const auto reach = [&](int32_t cells) { return std::vector<test::Reach>{straight_reach(0, 0, 0, 10.0 * cells, 0, 0, cells)}; };
  struct Section {
    const char* name;
    SectionOf of;
  };
  const std::vector<Section> sections = {{"rectangle", rectangle}, {"trapezoid3", fixed(12)}, {"trapezoid4", fixed(22)},
                                         {"compound3", fixed(13)}, {"compound4", fixed(23)}, {"irregular3", fixed(14)},
                                         {"irregular4", fixed(24)}, {"mixed", mixed}};
  for (const Section& s : sections) {
    const std::string n = s.name;
    // Wet beds under both networks; the level 2.6 m floods the compound channel's plains.
    for (bool wd : {false, true}) {
      const std::string kind = wd ? "_wd" : "_pw";
      cases.push_back({"steps_" + n + kind, reach(10), steps, s.of, 2.6, wd, 500});
      cases.push_back({"slope_" + n + kind, reach(10), slope, s.of, 2.0, wd, 500});
      cases.push_back({"two_cells_" + n + kind, reach(2), steps, s.of, 2.0, wd, 500});
      cases.push_back({"three_cells_" + n + kind, reach(3), steps, s.of, 2.0, wd, 500});
      // Three reaches of different sections and beds at one junction, and a fourth one.
      std::vector<test::Reach> y = {straight_reach(0, 0, 0, 100, 0, 0, 3), straight_reach(100, 0, 0, 200, 0, 0, 4),
                                    straight_reach(100, 100, 0, 100, 0, 0, 2)};
      const BedOf junction_bed = [](int32_t r, int32_t seg) { return 0.3 * r + 0.1 * (seg % 3); };
      const SectionOf junction_sections = [of = s.of](int32_t r, int32_t seg) {
        return r == 1 ? 0 : (r == 2 ? 12 + 10 * (seg % 2) : of(r, seg));
      };
      cases.push_back({"junction3_" + n + kind, y, junction_bed, junction_sections, 2.3, wd, 500});
      y.push_back(straight_reach(100, -60, 0, 100, 0, 0, 2));
      cases.push_back({"junction4_" + n + kind, y, junction_bed, junction_sections, 2.3, wd, 500});
    }
    // Emerging beds: only the wet-and-dry network computes dry nodes.
    cases.push_back({"bump_" + n, reach(10), bump, s.of, 2.0, true, 2000});
    cases.push_back({"dry_cells_" + n, reach(10), dry_cells, s.of, 2.0, true, 2000});
    for (const int32_t wet : {1, 5, 10})
      cases.push_back({"lone_wet_" + std::to_string(wet) + "_" + n, reach(10), lone_wet(wet), s.of,
                       2.0, true, 2000});
  }
  // The long run, on ten cells.
  cases.push_back({"dry_cells_mixed_long", reach(10), dry_cells, mixed, 2.0, true, 100000});
  cases.push_back({"lone_wet_5_mixed_long", reach(10), lone_wet(5), mixed, 2.0, true, 100000});
  // Long runs over four reaches at a junction, uneven beds and sections, behind structures
  // that hold the lake's level: a level outlet, a mobile dam its host holds at the level, a weir's
  // rating whose crest stands at the water (the depth 2.3 - 1.3 of its end node) and a wall.
  const std::vector<test::Reach> star = {
      straight_reach(0, 0, 0, 100, 0, 0, 3), straight_reach(100, 0, 0, 200, 0, 0, 4),
      straight_reach(100, 100, 0, 100, 0, 0, 2), straight_reach(100, -60, 0, 100, 0, 0, 2)};
  const BedOf star_bed = [](int32_t r, int32_t seg) { return 0.3 * r + 0.1 * (seg % 3); };
  const SectionOf star_sections = [mixed](int32_t r, int32_t seg) {
    return r == 1 ? 0 : (r == 2 ? 12 + 10 * (seg % 2) : mixed(r, seg));
  };
  const std::string structures =
      "4\n1 1 1 99 0\n1 2 -1 2 2.3\n1 3 1 127 2.3\n1 4 1 51 0\n20 1.0 1.5\n";
  for (bool wd : {false, true})
    cases.push_back({std::string("junction_structures_long") + (wd ? "_wd" : "_pw"),
                     star,
                     star_bed,
                     star_sections,
                     2.3,
                     wd,
                     100000,
                     {},
                     structures});
  return cases;
}

void run_cases(bool emerging, bool long_runs) {
  for (const RestCase& c : rest_cases()) {
    const bool is_long = c.steps > 10000;
    const bool is_emerging = c.name.rfind("bump_", 0) == 0 || c.name.rfind("dry_cells_", 0) == 0 ||
                             c.name.rfind("lone_wet_", 0) == 0;
    if (is_long != long_runs || (!is_long && is_emerging != emerging)) continue;
    if (c.wet_and_dry)
      expect_at_rest<NETWORK_1D_FV_PW_WETANDDRY>(c);
    else
      expect_at_rest<NETWORK_1D_FV_PW>(c);
  }
}

TEST(River1dProblems, LakeAtRestOnWetBeds) { run_cases(false, false); }

TEST(River1dProblems, LakeAtRestBesideDryBeds) { run_cases(true, false); }

TEST(River1dProblems, LakeAtRestLongRuns) { run_cases(false, true); }

}  // namespace
}  // namespace nolt
