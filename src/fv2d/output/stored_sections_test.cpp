// Control sections over small stored results written here by hand: a block map, its
// translation, an initial bed and a result set whose cells carry chosen depths and unit
// discharges. Expected totals are sums of sign x normal unit discharge x cell side.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/variant/library_variant.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/convergence/convergence_borders.hpp"
#include "fv2d/block/section_tables.hpp"
#include "fv2d/output/stored_sections.hpp"
#include "fv2d/output/stored_sections_test_support.hpp"
#include "results/set_2d/result_set_test_support.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

using stored_sections_test::POLYLINE;
using test::path;

// One block of the map: its grid and mask rows from the top down ('1' active, '0' inactive,
// '-' the value -1), its bed in every cell.
struct MAP_BLOCK_TEXT {
  double dx = 1.0, dy = 1.0, xmin = 0.0, ymin = 0.0;
  std::vector<std::string> rows;
  float bed = 0.0f;
  int32_t nbx() const { return int32_t(rows.front().size()); }
  int32_t nby() const { return int32_t(rows.size()); }
};

// The simulation "sim" of the test's folder: its ".mnap", ".trl" and, under `result`, the
// ".TOPINI" of the blocks' beds.
void write_simulation(const std::vector<MAP_BLOCK_TEXT>& blocks, const std::string& result,
                      std::array<double, 2> translation = {0.0, 0.0}) {
  std::string map = std::to_string(blocks.size()) + "\n";
  std::vector<float> bed;
  for (const MAP_BLOCK_TEXT& b : blocks) {
    map += std::to_string(b.dx) + " " + std::to_string(b.dy) + "\n";
    map += std::to_string(b.xmin) + " " + std::to_string(b.xmin + b.nbx() * b.dx) + "\n";
    map += std::to_string(b.ymin) + " " + std::to_string(b.ymin + b.nby() * b.dy) + "\n";
    map += std::to_string(b.nbx()) + " " + std::to_string(b.nby()) + "\n";
    for (const std::string& row : b.rows) {
      for (char c : row) map += c == '-' ? "-1\t" : std::string(1, c) + "\t";
      map += "\n";
    }
    map += "2\n0.0 0.0\n1.0 1.0\n";  // an outline, passed over
    bed.insert(bed.end(), size_t(b.nbx()) * b.nby(), b.bed);
  }
  test::write_file(path("sim.mnap"), map);
  test::write_file(path("sim.trl"), "translation\n" + std::to_string(translation[0]) + "\n" +
                                        std::to_string(translation[1]) + "\n");
  std::ofstream out(path(result + ".topini"), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bed.data()), std::streamsize(bed.size() * 4));
}

// The result set `name` with the steps, over the blocks' grids.
void write_steps(const std::string& name, const std::vector<MAP_BLOCK_TEXT>& blocks,
                 const std::vector<test::StoredStep>& steps, int32_t precision = 4) {
  test::SetLayout layout;
  layout.precision = precision;
  for (const MAP_BLOCK_TEXT& b : blocks) {
    layout.grids.push_back(
        {b.nbx(), b.nby(), float(b.dx), float(b.dy), float(b.xmin), float(b.ymin)});
  }
  NOLT_RESULTS set;
  test::write_result_set(set, path(name), layout, steps);
}

// Every cell of a block with the same depth and unit discharges.
std::vector<test::StoredCell> uniform(const MAP_BLOCK_TEXT& b, double h, double qx, double qy) {
  std::vector<test::StoredCell> cells;
  for (int32_t i = 1; i <= b.nbx(); ++i)
    for (int32_t j = 1; j <= b.nby(); ++j) cells.push_back({i, j, h, qx, qy});
  return cells;
}

void write_sections(const std::string& file, const std::vector<POLYLINE>& polylines) {
  stored_sections_test::write_sections(path(file), polylines);
}

// The sections of the polylines over the stored simulation "sim".
std::unique_ptr<CONVERGENCE_BORDERS_2D> build(BLOCKS_2D_FV_PW& model,
                                              const std::vector<POLYLINE>& polylines,
                                              std::optional<int32_t> option) {
  write_sections("sections.vec", polylines);
  std::unique_ptr<CONVERGENCE_BORDERS_2D> sections;
  ConsoleCapture quiet;
  model.build_convergence_borders_from_results(sections, path("sim"), path("sections.vec"), option,
                                               "");
  return sections;
}

// The totals of section k, oldest first.
std::vector<double> totals(const CONVERGENCE_BORDERS_2D& sections, int32_t k) {
  std::vector<double> v;
  const STACK& h = sections.sections(k).history;
  const STACK_VALUE* r = h.top;
  for (int32_t n = 0; n < h.count; ++n) {
    r = r->next;
    v.push_back(r->value);
  }
  return v;
}

const BORDER_PURE_WATER& border(const CONVERGENCE_BORDERS_2D& s, int32_t k, int32_t p) {
  return static_cast<const BORDER_PURE_WATER&>(s.sections(k).borders.at(p));
}

TEST(StoredSections, ResultNames) {
  const struct {
    const char* simulation;
    int32_t option;
    const char* result;
  } cases[] = {
      {"run/sim", 0, "run/sim"},           {"run/sim", -3, "run/sim"},
      {"run/sim", 1, "run/bloc1"},         {"run/sim", 3, "run/bloc1"},
      {"a\\b/c\\sim", 2, "a\\b/c\\bloc1"}, {"sim", 1, "bloc1"},
      {"run/sim   ", 0, "run/sim"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stored_result_name(c.simulation, c.option), c.result)
        << c.simulation << " " << c.option;
  }
}

// A 4 x 4 block of 2 x 0.5 cells, every cell wet with qx = 1 and qy = 3 at both steps.
const MAP_BLOCK_TEXT wide_cells{2.0, 0.5, 0.0, 0.0, {"1111", "1111", "1111", "1111"}};

TEST(StoredSections, SignsAndLengthsOfTheSides) {
  write_simulation({wide_cells}, "bloc1");
  write_steps("bloc1", {wide_cells},
              {{1, 10.0, {uniform(wide_cells, 1.0, 1.0, 3.0)}},
               {2, 20.0, {uniform(wide_cells, 1.0, 1.0, 3.0)}}});
  const struct {
    const char* name;
    POLYLINE line;
    double total;  // at both steps
    int32_t borders;
  } cases[] = {
      // Four sides of 2 m across qy = 3.
      {"eastward", {{0.0, 1.0}, {8.0, 1.0}}, 24.0, 4},
      {"westward", {{8.0, 1.0}, {0.0, 1.0}}, -24.0, 4},
      // Four sides of 0.5 m across qx = 1.
      {"southward", {{4.0, 2.0}, {4.0, 0.0}}, 2.0, 4},
      {"northward", {{4.0, 0.0}, {4.0, 2.0}}, -2.0, 4},
      // On the map's outer edge: one cell each, nothing through them.
      {"along the south edge", {{0.0, 0.0}, {8.0, 0.0}}, 0.0, 4},
      {"along the north edge", {{0.0, 2.0}, {8.0, 2.0}}, 0.0, 4},
      // Beyond every block: no side left.
      {"outside", {{20.0, 0.0}, {20.0, 2.0}}, 0.0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BLOCKS_2D_FV_PW model;
    auto sections = build(model, {c.line}, 1);
    ASSERT_EQ(sections->section_count, 1);
    EXPECT_EQ(sections->sections(1).borders.count, c.borders);
    const auto t = totals(*sections, 1);
    ASSERT_EQ(t.size(), 2u);
    for (double v : t) EXPECT_TRUE(test::close(v, c.total, 1e-12, 1e-12)) << v;
    for (int32_t p = 1; p <= sections->sections(1).borders.count; ++p) {
      EXPECT_EQ(border(*sections, 1, p).status, c.total == 0.0 ? 6 : 1);
    }
  }
}

// A section between two grid nodes, drawn each way, on blocks at the origin and far from it
// (projected coordinates without translation): the same sides with the opposite sign. Drawn
// towards -x it took one side beyond its first point (-12.5 for -10); at 654321.1 m with cells
// of 0.1 m its sides, a hair before their grid line, read the cells before it (0 for 1).
TEST(StoredSections, ASectionDrawnEitherWayOrFarFromTheOriginTakesTheSameSides) {
  for (const auto& [x0, d] : {std::pair{0.0, 1.0}, {654321.1, 0.1}, {-98765.3, 0.3}}) {
    const MAP_BLOCK_TEXT b{d, d, x0, x0 + 17.0, {"11111111", "11111111"}};
    write_simulation({b}, "bloc1");
    write_steps("bloc1", {b}, {{1, 1.0, {uniform(b, 1.0, 1.5, 2.5)}}});
    const double y0 = b.ymin;
    const struct {
      const char* name;
      POLYLINE line;
      double total;  // unit discharge x side length x sides
      int32_t sides;
    } cases[] = {
        {"northward", {{x0 + 4 * d, y0}, {x0 + 4 * d, y0 + 2 * d}}, -1.5 * d * 2, 2},
        {"southward", {{x0 + 4 * d, y0 + 2 * d}, {x0 + 4 * d, y0}}, 1.5 * d * 2, 2},
        {"eastward", {{x0 + 3 * d, y0 + d}, {x0 + 7 * d, y0 + d}}, 2.5 * d * 4, 4},
        {"westward", {{x0 + 7 * d, y0 + d}, {x0 + 3 * d, y0 + d}}, -2.5 * d * 4, 4},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(x0));
      BLOCKS_2D_FV_PW model;
      auto sections = build(model, {c.line}, 1);
      EXPECT_EQ(sections->sections(1).borders.count, c.sides);
      const auto t = totals(*sections, 1);
      ASSERT_EQ(t.size(), 1u);
      EXPECT_TRUE(test::close(t[0], c.total, 1e-12, 1e-9)) << t[0];
    }
  }
}

TEST(StoredSections, SidesOutsideEveryBlockLeaveTheirPlaceToTheLast) {
  write_simulation({wide_cells}, "bloc1");
  write_steps("bloc1", {wide_cells}, {{1, 0.0, {uniform(wide_cells, 1.0, 1.0, 3.0)}}});
  // Drawn southward from the grid node at y = 4: the staircase starts on it, so that sides 1 to
  // 4 lie above the block and 5 to 8 in it.
  BLOCKS_2D_FV_PW model;
  auto sections = build(model, {{{4.0, 4.0}, {4.0, 0.0}}}, 1);
  const CONVERGENCE_BORDER_2D& s = sections->sections(1);
  ASSERT_EQ(s.borders.count, 4);
  ASSERT_EQ(s.border_signs.count, 4);
  const int32_t positions[] = {8, 7, 6, 5};
  for (int32_t p = 1; p <= 4; ++p) {
    EXPECT_EQ(border(*sections, 1, p).position_number(), positions[p - 1]);
    EXPECT_EQ(s.border_signs.values(p), 1);
  }
  EXPECT_TRUE(test::close(totals(*sections, 1).at(0), 2.0, 1e-12, 0.0));
}

// Two cells side by side, beds 0 and 0.5, the section on the side between them drawn
// southward; qx = 0.5 in both cells at every step, stored in double precision.
TEST(StoredSections, DryCellsCarryNothing) {
  const MAP_BLOCK_TEXT left{1.0, 1.0, 0.0, 0.0, {"1"}, 0.0f};
  const MAP_BLOCK_TEXT right{1.0, 1.0, 1.0, 0.0, {"1"}, 0.5f};
  write_simulation({left, right}, "bloc1");
  const struct {
    double h_left, h_right, total;
    const char* name;
  } steps[] = {
      {1.0, 1.0, 0.5, "both wet"},
      {1e-10, 1e-10, 0.0, "a depth of 1e-10 is dry"},
      {1.0, 0.0, 0.5, "the wet surface above the dry bed"},
      {0.5, 0.0, 0.0, "the wet surface at the dry bed"},
      {0.5 + 2e-10, 0.0, 0.5, "just above it"},
  };
  std::vector<test::StoredStep> stored;
  for (int32_t k = 0; k < 5; ++k) {
    stored.push_back({k + 1,
                      double(k),
                      {{{1, 1, steps[k].h_left, 0.5, 0.0}}, {{1, 1, steps[k].h_right, 0.5, 0.0}}}});
  }
  write_steps("bloc1", {left, right}, stored, 8);
  BLOCKS_2D_FV_PW model;
  auto sections = build(model, {{{1.0, 1.0}, {1.0, 0.0}}}, 1);
  const auto t = totals(*sections, 1);
  ASSERT_EQ(t.size(), 5u);
  for (int32_t k = 0; k < 5; ++k) {
    EXPECT_TRUE(test::close(t[size_t(k)], steps[k].total, 1e-12, 0.0)) << steps[k].name;
  }
}

TEST(StoredSections, CellsAreSharedAndTheLastBlockWins) {
  // Blocks 1 and 2 cover the same 2 x 1 cells; block 2 stores qx = 2, block 1 qx = 1. A third
  // block beside them holds a cell of value -1: inactive.
  const MAP_BLOCK_TEXT first{1.0, 1.0, 0.0, 0.0, {"11"}};
  const MAP_BLOCK_TEXT second{1.0, 1.0, 0.0, 0.0, {"11"}};
  const MAP_BLOCK_TEXT third{1.0, 1.0, 2.0, 0.0, {"-"}};
  write_simulation({first, second, third}, "bloc1");
  write_steps("bloc1", {first, second, third},
              {{1,
                1.0,
                {uniform(first, 1.0, 1.0, 0.0), uniform(second, 1.0, 2.0, 0.0),
                 uniform(third, 1.0, 4.0, 0.0)}}});
  BLOCKS_2D_FV_PW model;
  // The same side twice, then the side between block 2 and the inactive cell.
  auto sections = build(
      model, {{{1.0, 1.0}, {1.0, 0.0}}, {{1.0, 1.0}, {1.0, 0.0}}, {{2.0, 1.0}, {2.0, 0.0}}}, 1);
  ASSERT_EQ(sections->section_count, 3);
  EXPECT_TRUE(test::close(totals(*sections, 1).at(0), 2.0, 1e-12, 0.0));
  EXPECT_EQ(&border(*sections, 1, 1).second_cell(), &border(*sections, 2, 1).second_cell());
  EXPECT_EQ(&border(*sections, 1, 1).first_cell(), &border(*sections, 2, 1).first_cell());
  EXPECT_EQ(border(*sections, 3, 1).status, 6);
  EXPECT_EQ(totals(*sections, 3).at(0), 0.0);
}

TEST(StoredSections, OptionsChooseTheResultSetAndTheTotals) {
  const MAP_BLOCK_TEXT b{1.0, 1.0, 0.0, 0.0, {"11"}};
  // "bloc1" stores qx = 1, the set under the simulation's name qx = 3.
  write_simulation({b}, "bloc1");
  write_simulation({b}, "sim");
  write_steps("bloc1", {b},
              {{1, 1.0, {uniform(b, 1.0, 1.0, 0.0)}}, {2, 2.0, {uniform(b, 1.0, 1.0, 0.0)}}});
  write_steps("sim", {b}, {{1, 5.0, {uniform(b, 1.0, 3.0, 0.0)}}});
  const POLYLINE line = {{1.0, 1.0}, {1.0, 0.0}};
  const struct {
    std::optional<int32_t> option;
    std::vector<double> totals;
  } cases[] = {
      {std::nullopt, {3.0}}, {0, {3.0}}, {-1, {0.0}}, {1, {1.0, 1.0}}, {3, {0.0, 0.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option ? std::to_string(*c.option) : "absent");
    BLOCKS_2D_FV_PW model;
    auto sections = build(model, {line}, c.option);
    EXPECT_EQ(totals(*sections, 1), c.totals);
  }
  // The discretised sections lie beside the vector file, in Nolt_tools only.
  EXPECT_TRUE(std::filesystem::exists(path("sections.vec_discr.vec")));
  std::filesystem::remove(path("sections.vec_discr.vec"));
  {
    VariantScope dll(LibraryVariant::nolt_dll);
    BLOCKS_2D_FV_PW model;
    auto sections = build(model, {line}, 0);
    EXPECT_EQ(totals(*sections, 1), std::vector<double>{3.0});
  }
  EXPECT_FALSE(std::filesystem::exists(path("sections.vec_discr.vec")));
}

TEST(StoredSections, TranslatedPolylinesAndAnEmptySectionFile) {
  // The simulation's frame lies 1000 m east and 2000 m north of the vector file's.
  const MAP_BLOCK_TEXT b{1.0, 1.0, 0.0, 0.0, {"11"}};
  write_simulation({b}, "bloc1", {1000.0, 2000.0});
  write_steps("bloc1", {b}, {{1, 1.0, {uniform(b, 1.0, 1.5, 0.0)}}});
  {
    BLOCKS_2D_FV_PW model;
    auto sections = build(model, {{{1001.0, 2001.0}, {1001.0, 2000.0}}}, 1);
    EXPECT_EQ(totals(*sections, 1), std::vector<double>{1.5});
  }
  // A result set that has stored no step yet: sections without record, an empty table.
  write_steps("bloc1", {b}, {});
  {
    BLOCKS_2D_FV_PW model;
    auto sections = build(model, {{{1001.0, 2001.0}, {1001.0, 2000.0}}}, 1);
    EXPECT_EQ(sections->sections(1).history.count, 0);
  }
  write_steps("bloc1", {b}, {{1, 1.0, {uniform(b, 1.0, 1.5, 0.0)}}});

  // No polyline: an empty table.
  write_sections("none.vec", {});
  ConsoleCapture quiet;
  write_convergence_borders_table(path("sim"), path("none.vec"), 1, path("table.txt"), "");
  EXPECT_TRUE(std::filesystem::exists(path("table.txt")));
  EXPECT_EQ(test::read_file(path("table.txt")), "");
}

TEST(StoredSections, AControlFileNamingPathsOfMoreThan255CharactersWritesWhereItSays) {
  const MAP_BLOCK_TEXT b{1.0, 1.0, 0.0, 0.0, {"11"}};
  write_simulation({b}, "bloc1");
  write_steps("bloc1", {b}, {{1, 1.0, {uniform(b, 1.0, 1.5, 0.0)}}});
  // The section file and the table deep in a study tree.
  const std::filesystem::path deep =
      test::temp_dir() / std::string(200, 'a') / std::string(100, 'b');
  std::filesystem::create_directories(deep);
  const std::string sections = (deep / "sections.vec").string();
  const std::string table = (deep / "table.txt").string();
  ASSERT_GT(sections.size(), 255u);
  stored_sections_test::write_sections(sections, {{{1.0, 1.0}, {1.0, 0.0}}});
  test::write_file(path("control.txt"), "simulation\n'" + path("sim") +
                                            "'\noption\n1\nsections\n'" + sections + "'\ntable\n'" +
                                            table + "'\n");
  ConsoleCapture quiet;
  write_convergence_borders_from_file(path("control.txt"));
  ASSERT_TRUE(std::filesystem::exists(table));
  // The table the same inputs give when passed whole.
  write_convergence_borders_table(path("sim"), sections, 1, path("table.txt"), "");
  EXPECT_EQ(test::read_file(table), test::read_file(path("table.txt")));
  EXPECT_NE(test::read_file(table), "");
}

// The model of option 2 beside the stored simulation "sim": its parameters (cut sides from
// "cutcell.vec"), its mask "sim.nap" of 7 x 6 cells of 1 m whose outer ring is inactive, and
// "cutcell.vec" in the same folder: the open domain x 1..6, y 1..5 and, when asked, a clockwise
// obstacle x 2.4..3.6, y 1.4..2.7, which leaves the side x = 3 of row y 1..2 open over 0.4 m
// and that of row y 2..3 over 0.3 m.
void write_cut_cell_model(bool obstacle) {
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  p.add_group("Cutcell Method");
  p.add_integer_parameter(1, "Cutcell border");
  p.add_integer_parameter(0, "Cutcell node");
  p.write_parameters_to_file(path("sim.param"));
  HEADER_NOLT_ARRAY h;
  h.nbx = 7;
  h.nby = 6;
  h.dx = h.dy = 1.0;
  NOLT_REAL_2D nap;
  nap.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= 6; ++j)
    for (int32_t i = 1; i <= 7; ++i) nap.values(i, j) = i > 1 && i < 7 && j > 1 && j < 6 ? 1.0f : 0.0f;
  nap.write_array_within_size(path("sim.nap"));
  const auto polygon = [](std::vector<std::array<double, 2>> points) {
    auto* v = new VECTOR;
    points.push_back(points.front());
    for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
    v->closed = true;
    return v;
  };
  ZONES set;
  auto* zone = new ZONE;
  set.zones.add_zone_to_list(zone);
  zone->vectors.add_vector_to_list(polygon({{1.0, 1.0}, {6.0, 1.0}, {6.0, 5.0}, {1.0, 5.0}}));
  if (obstacle)
    zone->vectors.add_vector_to_list(polygon({{2.4, 1.4}, {2.4, 2.7}, {3.6, 2.7}, {3.6, 1.4}}));
  set.write_zones_file(path("cutcell.vec"));
}

TEST(ConvergenceBordersFromResults, CutCellLengths) {
  // The stored map holds every cell of the grid; every cell carries h = 1, qx = 2.
  const MAP_BLOCK_TEXT b{1.0, 1.0, 0.0, 0.0, std::vector<std::string>(6, "1111111")};
  write_simulation({b}, "bloc1");
  write_steps("bloc1", {b}, {{1, 10.0, {uniform(b, 1.0, 2.0, 0.0)}}});
  // Section 1 along x = 3 across the model's rows y 1..5, drawn southward (+1); section 2 on
  // the side x = 3 of the bottom row, where the model has no cell on either side.
  const std::vector<POLYLINE> lines = {{{3.0, 4.9}, {3.0, 1.1}}, {{3.0, 0.9}, {3.0, 0.1}}};
  const auto run = [&](int32_t option) {
    BLOCKS_2D_FV_PW model;
    write_sections("sections.vec", lines);
    std::unique_ptr<CONVERGENCE_BORDERS_2D> sections;
    ConsoleCapture quiet;
    model.build_convergence_borders_from_results(sections, path("sim"), path("sections.vec"),
                                                 option, test::temp_dir().string() + "/");
    return std::array<std::vector<double>, 2>{totals(*sections, 1), totals(*sections, 2)};
  };
  // Option 1: the grid's side of 1 m for each border.
  const auto plain = run(1);
  EXPECT_EQ(plain[0], std::vector<double>{8.0});
  EXPECT_EQ(plain[1], std::vector<double>{2.0});
  // Without the obstacle the model's borders have the grid's lengths: the same discharge where
  // the model has the borders, nothing where it lacks them.
  write_cut_cell_model(false);
  const auto open = run(2);
  EXPECT_EQ(open[0], plain[0]);
  EXPECT_EQ(open[1], std::vector<double>{0.0});
  // The obstacle shortens two of the four borders: 1 + 1 + 0.3 + 0.4 m carry qx = 2.
  write_cut_cell_model(true);
  const auto cut = run(2);
  ASSERT_EQ(cut[0].size(), 1u);
  EXPECT_TRUE(test::close(cut[0][0], 2.0 * 2.7, 1e-9, 0.0)) << cut[0][0];
  EXPECT_EQ(cut[1], std::vector<double>{0.0});
  // A cut-cell folder without "cutcell.vec" stops naming the file it looked for.
  std::filesystem::remove(path("cutcell.vec"));
  BLOCKS_2D_FV_PW model;
  write_sections("sections.vec", lines);
  std::unique_ptr<CONVERGENCE_BORDERS_2D> sections;
  ConsoleCapture console;
  EXPECT_THROW(model.build_convergence_borders_from_results(sections, path("sim"),
                                                            path("sections.vec"), 2,
                                                            test::temp_dir().string() + "/"),
               ProcessStop);
  EXPECT_NE(console.text().find("Missing file : " + path("cutcell.vec")), std::string::npos)
      << console.text();
}

// A map with no block, a block count or cell counts the file cannot hold, no cell size, an
// extent ending before it begins, a missing translation, bed or result set: each stops naming
// its file before any table.
TEST(StoredSections, BadInputsStopNamingTheirFile) {
  const MAP_BLOCK_TEXT b{1.0, 1.0, 0.0, 0.0, {"11"}};
  const struct {
    const char* name;
    const char* file;  // replaced by `contents`, or removed when null
    const char* contents;
    const char* named;
  } cases[] = {
      {"no block", "sim.mnap", "0\n", "sim.mnap"},
      {"a block count beyond the file", "sim.mnap", "100000\n", "sim.mnap"},
      {"cell counts beyond the file", "sim.mnap", "1\n1 1\n0 2\n0 1\n200000 300000\n", "sim.mnap"},
      {"no cell size", "sim.mnap", "1\n0 1\n0 2\n0 1\n2 1\n1 1\n0\n", "sim.mnap"},
      {"a short mask", "sim.mnap", "1\n1 1\n0 2\n0 1\n2 1\n", "sim.mnap"},
      // Extents whose end lies before their start give the sections' grid no cell count.
      {"an x extent that ends before it begins", "sim.mnap",
       "1\n1 1\n0 -4.5e22\n0 1\n2 1\n1 1\n0\n",
       "sim.mnap is malformed: the extent of block 1 ends before it begins: x from 0 to -4.5e+22, "
       "y from 0 to 1"},
      {"a y extent that ends before it begins", "sim.mnap", "1\n1 1\n0 2\n4.5e22 0\n2 1\n1 1\n0\n",
       "sim.mnap is malformed: the extent of block 1 ends before it begins: x from 0 to 2, "
       "y from 4.5e+22 to 0"},
      {"no translation", "sim.trl", nullptr, "sim.trl"},
      {"a short translation", "sim.trl", "t\n0\n", "sim.trl"},
      {"no bed", "bloc1.topini", nullptr, "bloc1.TOPINI"},
      {"a short bed", "bloc1.topini", "ab", "bloc1.topini"},
      {"no result set", "bloc1.HEAD", nullptr, "bloc1.HEAD"},
      {"no section file", "sections.vec", nullptr, "sections.vec"},
      // A staircase of 10^9 cell sides would exhaust the memory.
      {"a section far beyond the cells", "sections.vec", "", "sections.vec"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_simulation({b}, "bloc1");
    write_steps("bloc1", {b}, {{1, 1.0, {uniform(b, 1.0, 1.0, 0.0)}}});
    write_sections("sections.vec", {{{1.0, 1.0}, {1.0, 0.0}}});
    if (c.contents != nullptr && *c.contents == '\0') {
      write_sections(c.file, {{{1.0, 1.0}, {1e9, 1.0}}});
    } else if (c.contents != nullptr) {
      test::write_file(path(c.file), c.contents);
    } else {
      std::filesystem::remove(path(c.file));
    }
    std::filesystem::remove(path("table.txt"));
    ConsoleCapture console;
    try {
      write_convergence_borders_table(path("sim"), path("sections.vec"), 1, path("table.txt"), "");
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& s) {
      EXPECT_NE(s.message().find(c.named), std::string::npos) << s.message();
    }
    EXPECT_FALSE(std::filesystem::exists(path("table.txt")));
  }
}

}  // namespace
}  // namespace nolt
