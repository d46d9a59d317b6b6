#include "network_studies/client_tools/minute_network.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "core/text/text.hpp"
#include "network/connections/connections.hpp"
#include "network/equations/equations.hpp"
#include "network/export/network_export.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network/run/optimisation_stepping.hpp"
#include "network_studies/client_tools/client_demand.hpp"
#include "network_studies/client_tools/client_tools_fixture.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

constexpr int32_t hours = 24;

struct SOURCE_NODE {
  const char* name;
  double x, y, z;
  std::vector<std::string> patterns;
  double base_demand;
};

// The hourly client network: the reservoir "Brindel" (with a positive base demand, which must
// count for nothing) feeding four junctions; J3 has no base demand, J4 names both patterns.
const std::vector<SOURCE_NODE>& source_nodes() {
  static const std::vector<SOURCE_NODE> nodes{{"Brindel", 0, 0, 100, {"Pat_A"}, 5e-3},
                                              {"J1", 200, 0, 40, {"Pat_A"}, 2e-3},
                                              {"J2", 400, 0, 42, {"Pat_B"}, 1e-3},
                                              {"J3", 400, 200, 38, {"Pat_A"}, 0.0},
                                              {"J4", 200, 200, 41, {"Pat_B", "Pat_A"}, 3e-3}};
  return nodes;
}

double pattern_a(int32_t r) { return 0.5 + 0.5 * std::sin(0.3 * r); }  // row r, hour r - 1
double pattern_b(int32_t r) { return 1.0 + 0.05 * r; }
double discharge_of(int32_t pipe, int32_t hour) { return 1e-3 * pipe + 1e-5 * hour; }

struct HOURLY_SOURCE {
  NETWORK_BERNOULLI net;
  std::vector<TABULAR_VALUES> tables{2};

  HOURLY_SOURCE() {
    install_network_equations();
    install_network_run_operations();
    install_network_nlp();
    install_network_nlp_values();
    install_network_optimisation_stepping();
    const std::vector<std::pair<int32_t, int32_t>> pipes{{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 2}};
    const std::vector<SOURCE_NODE>& nodes = source_nodes();
    net.reset_network_lists();
    net.used_step_count = hours;
    net.step_count = hours;
    net.time_step = 3600.0;
    net.end_time = 86400.0;
    net.allocate_network_elements(1, 0, static_cast<int32_t>(pipes.size()), 0, 0, 0,
                                  static_cast<int32_t>(nodes.size()) - 1);
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      const SOURCE_NODE& n = nodes[size_t(k - 1)];
      CHAMBER& c = net.chamber(k);
      c.chamber_number = k;
      c.initialise_chamber(6, VERTEX{n.x, n.y, n.z}, false, 0.0, std::nullopt, std::nullopt,
                           std::nullopt, std::string(n.name));
      if (k == 1) {
        c.build_chamber_volume_relation(5000.0, 10.0);
        c.load_chamber_initial_state(4.0);
        for (int32_t t = 1; t <= hours; ++t) c.volume(t) = 20000.0 - 10.0 * t;
      } else {
        c.load_chamber_initial_state(0.0);
      }
      for (int32_t t = 1; t <= hours; ++t) c.head(t) = 104.0 - 0.1 * k - 0.01 * t;
      const int32_t m = static_cast<int32_t>(n.patterns.size());
      c.exchange_names = Array1<std::string>(m);
      for (int32_t j = 1; j <= m; ++j) c.exchange_names(j) = n.patterns[size_t(j - 1)];
      c.exchange_name_count = m;
      c.exchange_factor = Array1<double>(1);
      c.exchange_factor(1) = n.base_demand;
    }
    for (size_t i = 0; i < pipes.size(); ++i) {
      PIPE& p = net.pipes(static_cast<int32_t>(i) + 1);
      CHAMBER& a = net.chamber(pipes[i].first);
      CHAMBER& b = net.chamber(pipes[i].second);
      const double length = std::hypot(a.position.x - b.position.x, a.position.y - b.position.y);
      p.initialise_pipe(0.2, length, 1e-4, 0.0, 1e-3, net.fluid, a.position, b.position, 2);
      p.name = "P" + std::to_string(i + 1);
      p.connect_pipe_to_chambers(a, b);
      for (int32_t t = 1; t <= hours; ++t) {
        p.discharge(t) = discharge_of(static_cast<int32_t>(i) + 1, t);
        p.previous_discharge(t) = -discharge_of(static_cast<int32_t>(i) + 1, t);
      }
    }
    net.exchange_count = 2;
    net.exchange_series.allocate(2);
    net.exchange_chambers.allocate(2);
    net.exchange_unknowns.allocate(2);
    net.exchange_unknowns.fill(-1);
    const char* names[2] = {"Pat_A", "Pat_B"};
    for (int32_t e = 1; e <= 2; ++e) {
      TABULAR_VALUES& t = tables[size_t(e - 1)];
      t.allocate_tabular_values(hours + 1, 2);
      for (int32_t r = 1; r <= hours + 1; ++r) {
        t.values(r, 1) = 3600.0 * (r - 1);
        t.values(r, 2) = e == 1 ? pattern_a(r) : pattern_b(r);
      }
      t.name = names[e - 1];
      t.tag = e;
      net.exchange_series(e) = &t;
    }
  }
};

// The variations the minute copy draws, node by node and step by step, from the state the
// generator has now: none for the reservoir "Brindel".
std::vector<std::vector<double>> expected_variations(int32_t steps) {
  std::vector<std::vector<double>> x;
  for (const SOURCE_NODE& n : source_nodes()) {
    x.emplace_back(size_t(steps + 1), 0.0);
    if (std::string(n.name) == "Brindel") continue;
    for (int32_t t = 1; t <= steps; ++t) {
      const float u1 = minimal_standard_uniform_float();
      const float u2 = minimal_standard_uniform_float();
      x.back()[size_t(t)] = u1 >= 0.5f ? -0.1f * u2 : 0.1f * u2;
    }
  }
  return x;
}

// The hour an hourly value is held over: min(H, floor(60 t / 3600) + 1).
int32_t hour_of(int32_t t) { return std::min(hours, t / 60 + 1); }

TEST(ClientMinuteNetwork, MinuteCopyReadsThePatternsBetweenTheHoursAndHoldsTheHourlySeries) {
  HOURLY_SOURCE source;
  set_minimal_standard_state(1);
  NETWORK_BERNOULLI target;
  set_up_minute_network(target, source.net);
  const int32_t n = 1441;
  ASSERT_EQ(target.used_step_count, n);
  EXPECT_EQ(target.time_step, 60.0);
  ASSERT_EQ(target.exchange_count, 2);
  const TABULAR_VALUES& a = *target.exchange_series(1);
  ASSERT_EQ(a.values.size(1), n);
  EXPECT_EQ(a.name, "Pat_A");
  EXPECT_EQ(a.user_code, 2);
  // Row r holds the time (r - 1) 60 and the hourly series read at r 60 s; row 1441 extends
  // the last hour to 86460 s with the row H + 1 of the table.
  struct ROW {
    int32_t r;
    double time, value;
  };
  const std::vector<ROW> rows{
      {1, 0.0, (3540.0 * pattern_a(1) + 60.0 * pattern_a(2)) / 3600.0},
      {60, 3540.0, pattern_a(2)},
      {61, 3600.0, (3540.0 * pattern_a(2) + 60.0 * pattern_a(3)) / 3600.0},
      {1441, 86400.0, (-60.0 * pattern_a(24) + 3660.0 * pattern_a(25)) / 3600.0}};
  for (const ROW& row : rows) {
    EXPECT_EQ(a.values(row.r, 1), row.time) << row.r;
    EXPECT_TRUE(test::close(a.values(row.r, 2), row.value, 0.0, 1e-15)) << row.r;
  }
  // Pipes, valves and nodes hold each hourly value over the minutes of its hour: steps 1 to
  // 59 take hour 1, step 60 already hour 2, every step from 60 (H - 1) on hour H.
  EXPECT_EQ(hour_of(59), 1);
  EXPECT_EQ(hour_of(60), 2);
  EXPECT_EQ(hour_of(1380), 24);
  for (int32_t p = 1; p <= target.pipe_count; ++p) {
    const PIPE& pipe = target.pipes(p);
    EXPECT_TRUE(pipe.with_inertia);
    EXPECT_EQ(pipe.name, "P" + std::to_string(p));
    ASSERT_GE(pipe.discharge.size(), n);
    for (int32_t t = 1; t <= n; ++t) {
      ASSERT_EQ(pipe.discharge(t), discharge_of(p, hour_of(t))) << p << " " << t;
      ASSERT_EQ(pipe.previous_discharge(t), -discharge_of(p, hour_of(t))) << p << " " << t;
    }
  }
  for (int32_t k = 1; k <= target.chamber_count; ++k) {
    const CHAMBER& c = target.chamber(k);
    EXPECT_EQ(c.name, source_nodes()[size_t(k - 1)].name);
    for (int32_t t = 1; t <= n; ++t) {
      ASSERT_EQ(c.head(t), 104.0 - 0.1 * k - 0.01 * hour_of(t)) << k << " " << t;
    }
  }
  EXPECT_EQ(target.chamber(1).volume(61), 20000.0 - 10.0 * 2);

  // The variations: two draws a step for every node but the reservoir, in node order, the
  // same value in every column of the step's row.
  set_minimal_standard_state(1);
  const std::vector<std::vector<double>> x = expected_variations(n);
  double sum = 0.0;
  int32_t draws = 0;
  for (int32_t k = 1; k <= target.chamber_count; ++k) {
    const CHAMBER& c = target.chamber(k);
    for (int32_t t = 1; t <= n; ++t) {
      for (int64_t p = 1; p <= c.demand_multipliers.size(1); ++p) {
        ASSERT_EQ(c.demand_multipliers(p, t), x[size_t(k - 1)][size_t(t)]) << k << " " << t;
      }
      if (k == 1) continue;
      const double v = c.demand_multipliers(1, t);
      ASSERT_LE(std::abs(v), 0.1);
      sum += v;
      ++draws;
    }
  }
  EXPECT_LE(std::abs(sum / draws), 4.0 * 0.1 / std::sqrt(3.0 * draws));
  // J4 names both patterns and is attached to both; its demand follows the first in pattern
  // order.
  const CHAMBER& j4 = target.chamber(5);
  ASSERT_EQ(j4.exchange_name_count, 2);
  int32_t m = 0;
  const TABULAR_VALUES* first = chamber_demand_pattern(target, j4, m);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "Pat_A");
  EXPECT_EQ(target.exchange_chambers(1).count, 4);
  EXPECT_EQ(target.exchange_chambers(2).count, 2);
}

TEST(ClientMinuteNetwork, PatternOfOnlyHRowsHoldsItsLastHourAtTheEnd) {
  HOURLY_SOURCE source;
  TABULAR_VALUES& b = source.tables[1];
  b.allocate_tabular_values(hours, 2);
  for (int32_t r = 1; r <= hours; ++r) {
    b.values(r, 1) = 3600.0 * (r - 1);
    b.values(r, 2) = pattern_b(r);
  }
  NETWORK_BERNOULLI target;
  set_up_minute_network(target, source.net);
  const TABULAR_VALUES& t = *target.exchange_series(2);
  EXPECT_TRUE(test::close(t.values(1380, 2), pattern_b(24), 0.0, 1e-15));
  for (int32_t r : {1381, 1400, 1441}) {
    EXPECT_TRUE(test::close(t.values(r, 2), pattern_b(24), 0.0, 1e-15)) << r;
  }
}

// The minute patterns of the exported folder, by name.
std::vector<double> exported_pattern(const std::string& group) {
  std::istringstream in(test::read_file("Export_Brindel/Patterns/" + group));
  int32_t rows = 0;
  in >> rows;
  std::vector<double> v(size_t(rows) + 1, 0.0);
  for (int32_t r = 1; r <= rows; ++r) {
    double time = 0.0;
    in >> time >> v[size_t(r)];
  }
  return v;
}

std::vector<double> total_demand_file() {
  std::vector<double> v;
  for (const std::string& line : test::lines_of("Total_demand.txt")) v.push_back(text_to_double(line));
  return v;
}

TEST(ClientMinuteNetwork, TotalDemandOfEveryMinuteAndTheExportedFolder) {
  HOURLY_SOURCE source;
  set_minimal_standard_state(1);
  {
    ConsoleCapture quiet;
    build_minute_network_from_hourly(source.net);
  }
  const int32_t n = 1441;
  const std::vector<std::string> lines = test::lines_of("Total_demand.txt");
  ASSERT_EQ(lines.size(), size_t(n + 1));
  EXPECT_EQ(lines[0], "2");  // five nodes less 3
  for (const std::string& line : lines) EXPECT_EQ(line.find(' '), std::string::npos) << line;
  const std::vector<double> a = exported_pattern("Pat_A,1/Pat_A.prrn");
  const std::vector<double> b = exported_pattern("Pat_B,2/Pat_B.prrn");
  ASSERT_EQ(a.size(), size_t(n + 1));
  ASSERT_EQ(b.size(), size_t(n + 1));
  // J1 on A, J2 on B, J4 on A (its first pattern in pattern order); J3 has no base demand and
  // the reservoir Brindel counts for nothing. The carry-over of the solve's n stored steps
  // turns the patterns (as exported) and the variations together: step t reads the variation
  // drawn for step t + 1, the last step the one drawn for step 1.
  set_minimal_standard_state(1);
  std::vector<std::vector<double>> x = expected_variations(n);
  for (std::vector<double>& node : x) std::rotate(node.begin() + 1, node.begin() + 2, node.end());
  const std::vector<double> total = total_demand_file();
  for (int32_t t = 1; t <= n; ++t) {
    const double expected = std::abs((1.0 + x[1][size_t(t)]) * 2e-3 * a[size_t(t)]) +
                            std::abs((1.0 + x[2][size_t(t)]) * 1e-3 * b[size_t(t)]) +
                            std::abs((1.0 + x[4][size_t(t)]) * 3e-3 * a[size_t(t)]);
    ASSERT_TRUE(test::close(total[size_t(t)], expected, 0.0, 1e-12)) << t;
  }
  // The exported folder is the minute network's.
  EXPECT_TRUE(fs::exists("Export_Brindel/Network_Vectors.vecz"));
  EXPECT_EQ(test::lines_of("Export_Brindel/Extra_data_Junctions.jun").size(), 5u);
  // The list keeps its one entry, which no longer refers to the released problem.
  EXPECT_EQ(problem_list().count, 1);
  EXPECT_EQ(listed_problem(1), nullptr);

  // The generator is shared and not reseeded: a second call draws other variations.
  HOURLY_SOURCE again;
  {
    ConsoleCapture quiet;
    build_minute_network_from_hourly(again.net);
  }
  const std::vector<double> second = total_demand_file();
  ASSERT_EQ(second.size(), total.size());
  int32_t differing = 0;
  for (int32_t t = 1; t <= n; ++t) differing += second[size_t(t)] != total[size_t(t)];
  EXPECT_GT(differing, n / 2);
}

TEST(ClientMinuteNetwork, NetworkFolderIsImportedWithItsNodeShapefiles) {
  HOURLY_SOURCE made;
  fs::create_directories("hourly");
  export_pipe_network(made.net, "hourly/", 0, true);
  test::write_file("hourly/General_Network.param",
                   "Time :\nMaximum time\t86400\t\nTime step\t3600\t\n"
                   "Maximum time step allowed\t3600\t\nType of time network evaluation\t24\t\n"
                   "Number of time used steps\t24\t\nNumber of time save steps\t1\t\n");
  {
    ConsoleCapture quiet;
    build_minute_network_with_total_demand("hourly/");
  }
  EXPECT_TRUE(fs::exists("hourly/Nodes_Network.shp"));
  EXPECT_TRUE(fs::exists("hourly/Nodes_Network_rsv.shp"));
  const std::vector<std::string> lines = test::lines_of("Total_demand.txt");
  ASSERT_EQ(lines.size(), 1442u);
  EXPECT_EQ(lines[0], "2");
  EXPECT_EQ(exported_pattern("Pat_A,1/Pat_A.prrn").size(), 1442u);
}

TEST(ClientMinuteNetwork, SourceWithoutStepsStopsBeforeWriting) {
  HOURLY_SOURCE source;
  source.net.used_step_count = 0;
  EXPECT_THROW(build_minute_network_from_hourly(source.net), ProcessStop);
  EXPECT_FALSE(fs::exists("Total_demand.txt"));
  EXPECT_FALSE(fs::exists("Export_Brindel"));
}

}  // namespace
}  // namespace nolt
