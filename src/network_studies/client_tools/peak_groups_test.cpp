#include "network_studies/client_tools/peak_groups.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/client_tools/client_demand.hpp"
#include "network_studies/client_tools/client_tools_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::vector<double> file_values(const std::string& name) {
  std::vector<double> v;
  for (const std::string& line : test::lines_of(name)) v.push_back(text_to_double(line));
  return v;
}

// Six pipes on a ring of six chambers. Demands over three steps: J1 (base 2, pattern A = 1,
// 2, 2, variations 0, +0.5, -0.5) and J2 (base 4, pattern B = 1, 1, 2) give the totals 6, 10
// and 10, so the later step 3 is the peak; "Brindel" (base 100, pattern C = 10, 0, 0) would
// move it to step 1 if it counted.
struct PEAK_FIXTURE {
  // Length, diameter and discharge at the peak step of every pipe.
  std::vector<double> length{100, 300, 50, 400, 210, 120};
  std::vector<double> diameter{0.2, 0.1, 0.25, 0.3, 0.15, 0.2};
  std::vector<double> discharge{0.01, -0.02, 0.0, 0.05, 0.005, -0.03};
  test::TOOLS_NETWORK t;

  PEAK_FIXTURE()
      : t({{"J1", 0, 0, {"A"}, 2.0},
           {"J2", 100, 0, {"Z", "B"}, 4.0},
           {"Brindel", 200, 0, {"C"}, 100.0},
           {"J4", 200, 100, {}, 0.0},
           {"J5", 100, 100, {"C"}, 0.0},
           {"J6", 0, 100, {}, 0.0}},
          pipes(), {{"A", {1, 2, 2, 0}}, {"B", {1, 1, 2, 0}}, {"C", {10, 0, 0, 0}}}, 3) {
    CHAMBER& j1 = t.net.chamber(1);
    const double variation[3] = {0.0, 0.5, -0.5};
    for (int32_t s = 1; s <= 3; ++s) {
      for (int32_t p = 1; p <= j1.demand_multipliers.size(1); ++p) {
        j1.demand_multipliers(p, s) = variation[s - 1];
      }
    }
    for (int32_t m = 1; m <= 6; ++m) {
      PIPE& p = t.net.pipes(m);
      // Other steps carry other discharges, so that a wrong step shows.
      p.previous_discharge.fill(7.0 * discharge[size_t(m - 1)] + 1.0);
      p.previous_discharge(3) = discharge[size_t(m - 1)];
    }
  }

  std::vector<test::TOOLS_PIPE> pipes() const {
    std::vector<test::TOOLS_PIPE> p;
    for (int32_t m = 0; m < 6; ++m) p.push_back({m + 1, (m + 1) % 6 + 1, length[size_t(m)], diameter[size_t(m)]});
    return p;
  }
};

TEST(ClientPeakGroups, TotalDemandLeavesOutReservoirsAndChambersWithoutBaseDemand) {
  PEAK_FIXTURE f;
  const Array1<double> totals = total_client_demand(f.t.net, 3);
  EXPECT_TRUE(test::all_close(totals, std::vector<double>{6.0, 10.0, 10.0}, 0.0, 1e-15));
}

// A chamber whose pattern is not its first demand-pattern name still has its demand varied:
// a name that no pattern of the network matches leaves its paired slot unbound, and the
// pattern's variation sits in the slot paired with the pattern's own name.
TEST(ClientPeakGroups, TotalDemandVariesThePatternPairedWithAnyNamePosition) {
  const std::vector<std::vector<std::string>> name_lists{
      {"A"}, {"Q", "A"}, {"A", "Q"}, {"Q", "R", "A"}, {"Q", "A", "R"}};
  for (const auto& names : name_lists) {
    test::TOOLS_NETWORK t({{"J1", 0, 0, names, 2.0}, {"J2", 100, 0, {}, 0.0}}, {{1, 2}},
                          {{"A", {1.0, 3.0, 0.0}}}, 2);
    CHAMBER& j1 = t.net.chamber(1);
    // The variation only in the slot the pattern is bound to (the other slots keep 0).
    int32_t bound = 0;
    for (int32_t k = 1; k <= j1.link_capacity; ++k) {
      if (j1.pipes(k) == nullptr && j1.link_values(k, 1) != nullptr) bound = k;
    }
    ASSERT_GT(bound, 0);
    const double variation[2] = {0.5, -0.25};
    for (int32_t s = 1; s <= 2; ++s) j1.demand_multipliers(bound, s) = variation[s - 1];
    // |(1 + 0.5) x 2 x 1| and |(1 - 0.25) x 2 x 3|.
    EXPECT_TRUE(test::all_close(total_client_demand(t.net, 2), std::vector<double>{3.0, 4.5},
                                0.0, 1e-15))
        << names.size() << " names, the pattern's at " << names[0];
  }
}

TEST(ClientPeakGroups, HandWorkedSixPipesGetTheirMeasuresAndClassesAtTheLaterPeakStep) {
  PEAK_FIXTURE f;
  export_pipe_groups_at_peak_demand(f.t.net, "peak_pipes");
  // Worked by hand at step 3. Velocities |Q| / (pi D^2 / 4) sort as p3 (0), p5, p1, p4, p6,
  // p2; the velocity bounds of six pipes are the positions 4, 4, 4, 4, 5, 6, so the first four
  // are class 1 and then the class rises by one per pipe.
  std::vector<double> v(6), lv(6), ld(6);
  for (size_t m = 0; m < 6; ++m) {
    const double area = std::numbers::pi * f.diameter[m] * f.diameter[m] / 4.0;
    v[m] = std::abs(f.discharge[m]) / area;
    lv[m] = v[m] > 0.0 ? f.length[m] / v[m] : -1.0;
    ld[m] = f.length[m] / f.diameter[m];
  }
  const std::vector<int32_t> velocity_class{1, 3, 1, 1, 1, 2};
  // Travel times sort as p3 (-1), p2, p6, p1, p4, p5; bounds 1 to 6: the class is the rank.
  const std::vector<int32_t> travel_class{4, 2, 1, 5, 6, 3};
  // Slendernesses sort as p3, p1, p6, p4, p5, p2; bounds 0, 1, 2, 3, 4, 6.
  const std::vector<int32_t> slender_class{3, 6, 2, 5, 6, 4};
  const auto features = test::ogrinfo_features("peak_pipes.shp");
  ASSERT_EQ(features.size(), 6u);
  for (size_t m = 0; m < 6; ++m) {
    const auto& a = features[m];
    EXPECT_EQ(a.at("Index_Pos"), "P" + std::to_string(m + 1));
    EXPECT_EQ(a.at("Gr_Deb"), std::to_string(velocity_class[m])) << m;
    EXPECT_TRUE(test::close(text_to_double(a.at("V_Deb")), std::abs(f.discharge[m]), 0.0, 1e-15));
    EXPECT_TRUE(test::close(text_to_double(a.at("LV")), lv[m], 0.0, 1e-12)) << m;
    EXPECT_EQ(a.at("Group_LV"), std::to_string(travel_class[m])) << m;
    EXPECT_TRUE(test::close(text_to_double(a.at("LD")), ld[m], 0.0, 1e-14)) << m;
    EXPECT_EQ(a.at("Group_LD"), std::to_string(slender_class[m])) << m;
  }
  // The bound values: sorted measure at each bound position, the sixth at its own position
  // (a position 0 of fewer than 25 pipes gives the smallest value).
  EXPECT_TRUE(test::all_close(file_values("Groups_disch.txt"),
                              std::vector<double>{v[3], v[3], v[3], v[3], v[5], v[5]}, 0.0, 1e-15));
  EXPECT_TRUE(test::all_close(file_values("Groups_LV.txt"),
                              std::vector<double>{-1.0, lv[1], lv[5], lv[0], lv[3], lv[4]}, 0.0,
                              1e-15));
  EXPECT_TRUE(test::all_close(file_values("Groups_LD.txt"),
                              std::vector<double>{ld[2], ld[2], ld[0], ld[5], ld[3], ld[4]}, 0.0,
                              1e-15));
  // Each file holds exactly six lines, each a number and nothing else.
  for (const char* name : {"Groups_disch.txt", "Groups_LV.txt", "Groups_LD.txt"}) {
    const std::string text = test::read_file(name);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << name;
    EXPECT_EQ(text.find(' '), std::string::npos) << name;
  }
}

TEST(ClientPeakGroups, HundredAndOnePipesSplitTheVelocitiesAtThreeQuartersAndFifths) {
  // Pipes of equal shape whose peak discharges rise with their number: the sorted order is the
  // pipe order, so each pipe's class is read from its position.
  const int32_t n = 101;
  std::vector<test::TOOLS_NODE> nodes{{"J1", 0, 0, {"A"}, 1.0}};
  std::vector<test::TOOLS_PIPE> pipes;
  for (int32_t m = 1; m <= n; ++m) {
    nodes.push_back({"N" + std::to_string(m), 10.0 * m, 0, {}, 0.0});
    pipes.push_back({m, m + 1, 100.0 + m, 0.2});
  }
  test::TOOLS_NETWORK t(nodes, pipes, {{"A", {1.0, 3.0, 2.0}}}, 2);
  for (int32_t m = 1; m <= n; ++m) {
    t.net.pipes(m).previous_discharge(1) = 1.0;
    t.net.pipes(m).previous_discharge(2) = 1e-3 * m;
  }
  export_pipe_groups_at_peak_demand(t.net, "hundred");
  const auto features = test::ogrinfo_features("hundred.shp");
  ASSERT_EQ(features.size(), size_t(n));
  for (int32_t m = 1; m <= n; ++m) {
    const int32_t expected = m <= 75 ? 1 : m <= 80 ? 2 : m <= 85 ? 3 : m <= 90 ? 4 : m <= 95 ? 5 : 6;
    EXPECT_EQ(features[size_t(m - 1)].at("Gr_Deb"), std::to_string(expected)) << m;
  }
  const double area = std::numbers::pi * 0.04 / 4.0;
  const std::vector<double> disch = file_values("Groups_disch.txt");
  ASSERT_EQ(disch.size(), 6u);
  EXPECT_TRUE(test::close(disch[5], 0.1 / area, 0.0, 1e-14));  // position 100
  EXPECT_TRUE(test::close(disch[0], 0.075 / area, 0.0, 1e-14));
}

TEST(ClientPeakGroups, NetworkWithoutStepsStopsBeforeWriting) {
  test::TOOLS_NETWORK t({{"J1", 0, 0, {}}, {"J2", 1, 0, {}}}, {{1, 2}}, {}, 1);
  t.net.used_step_count = 0;
  EXPECT_THROW(export_pipe_groups_at_peak_demand(t.net, "nothing"), ProcessStop);
  EXPECT_FALSE(std::filesystem::exists("Groups_disch.txt"));
}

// A pipe whose discharge at the peak step is no number (a diverged run) would scramble the
// sorted velocities and so the classes of every pipe: the export stops, naming the pipe, and
// writes nothing. The same value at another step is not read.
TEST(ClientPeakGroups, DischargeThatIsNoNumberAtThePeakStopsBeforeWriting) {
  for (const int32_t nan_step : {3, 2}) {
    PEAK_FIXTURE f;
    f.t.net.pipes(5).previous_discharge(nan_step) = std::nan("");
    const std::string shape = "nan_peak_" + std::to_string(nan_step);
    if (nan_step == 3) {
      try {
        export_pipe_groups_at_peak_demand(f.t.net, shape);
        ADD_FAILURE() << "no stop";
      } catch (const ProcessStop& e) {
        EXPECT_NE(std::string(e.what()).find("P5"), std::string::npos) << e.what();
      }
      EXPECT_FALSE(std::filesystem::exists("Groups_disch.txt"));
      EXPECT_FALSE(std::filesystem::exists(shape + ".shp"));
    } else {
      export_pipe_groups_at_peak_demand(f.t.net, shape);
      EXPECT_EQ(test::lines_of("Groups_disch.txt").size(), 6u);
    }
  }
}

}  // namespace
}  // namespace nolt
