// The turbine study from its residential demand patterns to its sorted results file.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "network/model/network_equations.hpp"
#include "network/nlp/horizon_row_recorder.hpp"
#include "network/nlp/nlp_positions.hpp"
#include "network_studies/turbines/turbine_study_fixture.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::close;

// The client network of the study: the three site reservoirs BRI, VOS and ORL (slots 1 to 3),
// four turbine branches from BRI to the demand node D (slot 12) as in the turbine fixture
// (A_i slot 3 + i, B_i slot 7 + i), VOS and ORL joined to D by long pipes. The network's
// patterns are the three fixed ones and four client patterns of 24 hourly rows; the B_i
// junctions carry residential clients. The time step (s) is one second unless given.
struct STUDY_NETWORK {
  test::NETWORK_HOLDER holder;
  NETWORK_BERNOULLI& net = holder.net;
  std::deque<TABULAR_VALUES> patterns;

  explicit STUDY_NETWORK(double time_step = 1.0) {
    test::NETWORK_CASE c;
    c.time_step = time_step;
    c.stores = {{0.0, 80.0}, {0.0, 79.0}, {0.0, 79.5}};
    for (int32_t k = 0; k < 9; ++k) c.junctions.push_back({0.0, k == 8 ? 0.12 : 0.0, 70.0});
    const double lengths[4] = {400.0, 500.0, 450.0, 600.0};
    for (int32_t i = 1; i <= 4; ++i) c.links.push_back({1, 3 + i, 0.2, lengths[i - 1], 120.0, 8, 0.03});
    for (int32_t i = 1; i <= 4; ++i) c.links.push_back({7 + i, 12, 0.2, 500.0, 120.0, 8, 0.03});
    for (int32_t i = 1; i <= 4; ++i) c.links.push_back({3 + i, 7 + i, 0.1, 100.0, 120.0, 8, 0.03});
    c.links.push_back({2, 12, 0.1, 3000.0, 120.0, 8, 0.0});
    c.links.push_back({3, 12, 0.1, 3000.0, 120.0, 8, 0.0});
    for (int32_t i = 1; i <= 4; ++i) c.pumps.push_back({3 + i, 7 + i, 20.0, 0.05, 0.03});
    test::build_case(holder, c);
    const char* sites[3] = {"BRI", "VOS", "ORL"};
    for (int32_t k = 1; k <= 3; ++k) net.chamber(k).name = sites[k - 1];
    for (int32_t i = 1; i <= 4; ++i) net.pumps(i).bep_discharge = 0.03;
    const char* names[7] = {"Brin_Reserv", "Vossdal_Pattern", "Orl_Reserv", "Residential buildings_1",
                            "Residential buildings_2", "Residential buildings_3", "Other"};
    net.exchange_series = Array1<TABULAR_VALUES*>(7);
    net.exchange_unknowns = Array1<int32_t>(7);
    for (int32_t p = 1; p <= 7; ++p) {
      TABULAR_VALUES& t = patterns.emplace_back();
      t.allocate_tabular_values(24, 2);
      t.name = names[p - 1];
      t.tag = p;
      for (int32_t r = 1; r <= 24; ++r) t.values(r, 1) = r;
      net.exchange_series(p) = &t;
      net.exchange_unknowns(p) = -1;
    }
    net.exchange_count = 7;
    for (int32_t i = 1; i <= 4; ++i) {
      CHAMBER& b = net.chamber(7 + i);
      b.exchange_names = Array1<std::string>(1);
      b.exchange_factor = Array1<double>(1);
      b.exchange_names(1) = i % 2 == 1 ? "Residential buildings_1" : "Residential buildings_2";
      b.exchange_factor(1) = 10.0 * i;
      b.exchange_name_count = 1;
    }
    if (!network_program_evaluator()) install_network_nlp_values();
    for (int32_t k = 1; k <= net.chamber_count; ++k) net.chamber(k).air_rows_in_program = true;
    for (PIPE& p : net.pipes) p.with_inertia = false;
    net.single_step = 1;
    net.equation_mode = 2;
    net.current_time = net.time_step;
    net.end_time = 10.0 * net.time_step;
    net.create_model_optimisation_problem();
    net.parameters.init_parameter_groups();
    net.parameters.add_group("General");
    net.parameters.add_parameter_to_group("Exchange_Discharges.txt",
                                          "Turbine study exchange discharges");
  }
};

// The exchange-discharge file: four blocks of a title and 24 lines of four 12-character
// fields (m3/h).
void write_discharge_file(const std::string& name) {
  std::ostringstream o;
  for (int32_t b = 1; b <= 4; ++b) {
    o << "Block " << b << "\n";
    for (int32_t h = 1; h <= 24; ++h) {
      for (int32_t k = 1; k <= 4; ++k) o << format_fixed(0.5 * b + 0.1 * k + 0.01 * h, 12, 3);
      o << "\n";
    }
  }
  test::write_file(test::temp_dir() / name, o.str());
}

struct RESULTS {
  std::vector<std::string> lines;
  std::vector<double> values;
  std::vector<std::pair<int32_t, int32_t>> pairs;
};

RESULTS read_results(const std::string& name) {
  RESULTS r;
  std::istringstream in(test::read_file(test::temp_dir() / name));
  for (std::string line; std::getline(in, line);) r.lines.push_back(line);
  for (size_t k = 1; k < r.lines.size(); ++k) {
    std::istringstream l(r.lines[k]);
    double v;
    int32_t a, b;
    l >> v >> a >> b;
    r.values.push_back(v);
    r.pairs.emplace_back(a, b);
  }
  return r;
}

struct STUDY_FILES {
  STUDY_FILES() {
    std::filesystem::create_directories(test::temp_dir() / "Synthetic_Turbines_Brindel");
    write_discharge_file("Exchange_Discharges.txt");
  }
};

// Every pair once, in ascending order of value, each line the value and the pair.
void expect_sorted_pairs(const RESULTS& r) {
  ASSERT_EQ(r.lines.size(), 7u);
  EXPECT_EQ(r.lines[0], format_integer(1, 12));
  std::vector<std::pair<int32_t, int32_t>> pairs = r.pairs;
  std::sort(pairs.begin(), pairs.end());
  EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{
                       {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}));
  for (size_t k = 0; k < r.values.size(); ++k) {
    if (k > 0) {
      EXPECT_LE(r.values[k - 1], r.values[k]);
    }
    EXPECT_EQ(r.lines[k + 1], list_directed_double(r.values[k]) +
                                  format_integer(r.pairs[k].first, 12) +
                                  format_integer(r.pairs[k].second, 12));
  }
}

TEST(TurbineStudy, FixedCoefficientStudyRunsToItsEndAndWritesTheSortedPairs) {
  STUDY_FILES files;
  STUDY_NETWORK f;
  ConsoleCapture console;
  run_fixed_coefficient_turbine_study(f.net);
  const RESULTS r = read_results("Results_turbines_2.txt");
  expect_sorted_pairs(r);
  // The turbines produce; a failed pair would stand first with -1.
  EXPECT_GT(r.values.front(), 0.05);
  // The search ran on the exported network and kept the caller's mode for the pairs.
  EXPECT_TRUE(std::filesystem::exists(test::temp_dir() / "Heuristic_MethodProd_3.txt"));
  // Every pump carries the fixed turbine coefficient set.
  for (int32_t i = 1; i <= 4; ++i) {
    const PUMP_LINEAR& u = f.net.pumps(i);
    EXPECT_EQ(u.curve_type, -1);
    EXPECT_EQ(u.head_coefficient_count, 3);
    EXPECT_EQ(u.size_coefficient_count, 2);
    EXPECT_EQ(u.aux_coefficient_count, 4);
    EXPECT_EQ(u.aux_size_coefficient_count, 3);
    EXPECT_EQ(u.size_coefficients(2), 94.6071368182992);
  }
  // The pairs are evaluated and the problem released at the end.
  EXPECT_EQ(problem_list().count, 0);
}

// The residential study on the network with the fixed coefficient set, without the search;
// returns the first recorded value.
double run_study(STUDY_NETWORK& f, bool evaluate_pump_pairs) {
  set_fixed_turbine_coefficients(f.net);
  double first = -99.0;
  ConsoleCapture console;
  run_residential_turbine_study(f.net, true, 3, true, first, evaluate_pump_pairs, false);
  return first;
}

TEST(TurbineStudy, ResultsFileHoldsTheRecordedCombinationValues) {
  STUDY_FILES files;
  STUDY_NETWORK f;
  const double first = run_study(f, true);
  const RESULTS r = read_results("Results_turbines_2.txt");
  expect_sorted_pairs(r);
  // The first recorded value is that of the pair (1, 2).
  const auto at = std::find(r.pairs.begin(), r.pairs.end(), std::make_pair(1, 2));
  ASSERT_NE(at, r.pairs.end());
  EXPECT_EQ(r.values[static_cast<size_t>(at - r.pairs.begin())], first);
  EXPECT_FALSE(std::filesystem::exists(test::temp_dir() / "Heuristic_MethodProd_3.txt"));
}

TEST(TurbineStudy, AllPumpsTogetherGiveTheFirstValueAndNoFile) {
  STUDY_FILES files;
  STUDY_NETWORK f;
  EXPECT_GT(run_study(f, false), 0.05);
  EXPECT_FALSE(std::filesystem::exists(test::temp_dir() / "Results_turbines_4.txt"));
  EXPECT_NE(f.net.optimisation_problem, nullptr);
  EXPECT_TRUE(f.net.pumps(4).connected);
}

// The reference solve runs one step with no stored step left to carry over, whatever the
// network came with.
// With the daily mean, every row of a pattern takes the mean of its first 24 hours, also the
// rows of a pattern longer than a day.
TEST(TurbineStudy, DailyMeanFillsEveryRowOfThePatterns) {
  STUDY_FILES files;
  STUDY_NETWORK f;
  for (TABULAR_VALUES& t : f.patterns) {
    t.allocate_tabular_values(30, 2);
    for (int32_t r = 1; r <= 30; ++r) t.values(r, 1) = r;
  }
  run_study(f, false);
  bool some_demand = false;
  for (const TABULAR_VALUES& t : f.patterns) {
    some_demand = some_demand || t.values(1, 2) != 0.0;
    for (int32_t r = 2; r <= 30; ++r)
      EXPECT_EQ(t.values(r, 2), t.values(1, 2)) << t.name << " " << r;
  }
  EXPECT_TRUE(some_demand);
}

TEST(TurbineStudy, ReferenceSolveLeavesNoStoredStepToCarryOver) {
  STUDY_FILES files;
  STUDY_NETWORK f;
  f.net.stored_step_count = 3;
  run_study(f, false);
  EXPECT_EQ(f.net.used_step_count, 1);
  EXPECT_EQ(f.net.stored_step_count, 0);
}

TEST(TurbineStudy, SettingsComeFromTheGeneralGroupOverTheStudysOwn) {
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  const TURBINE_STUDY_SETTINGS defaults = read_turbine_study_settings(p);
  EXPECT_EQ(defaults.reference_site, "VOS");
  EXPECT_EQ(defaults.volume_sites, (std::vector<std::string>{"BRI", "VOS", "ORL"}));
  EXPECT_EQ(defaults.site_volumes, (std::vector<double>{1248.590405, 766.1265482, 1233.774728}));
  p.add_group("General");
  p.add_parameter_to_group("NORTH", "Turbine study reference site");
  p.add_parameter_to_group("WEST", "Turbine study volume site 3");
  p.add_parameter_to_group("12.5", "Turbine study volume 2");
  p.add_parameter_to_group("data/main.txt", "Turbine study main discharges");
  const TURBINE_STUDY_SETTINGS s = read_turbine_study_settings(p);
  EXPECT_EQ(s.reference_site, "NORTH");
  EXPECT_EQ(s.volume_sites, (std::vector<std::string>{"BRI", "VOS", "WEST"}));
  EXPECT_EQ(s.site_volumes, (std::vector<double>{1248.590405, 12.5, 1233.774728}));
  EXPECT_EQ(s.main_discharge_file, "data/main.txt");
  EXPECT_EQ(s.exchange_discharge_file, defaults.exchange_discharge_file);

  // A network whose sites bear other names runs once the settings name them.
  STUDY_FILES files;
  STUDY_NETWORK f;
  f.net.chamber(2).name = "NORTH";
  f.net.parameters.add_parameter_to_group("NORTH", "Turbine study reference site");
  f.net.parameters.add_parameter_to_group("NORTH", "Turbine study volume site 2");
  EXPECT_GT(run_study(f, false), 0.05);
  EXPECT_EQ(f.net.start_chamber, 2);
}

TEST(TurbineStudy, MissingSitesPatternsAndClientsStop) {
  STUDY_FILES files;
  const std::vector<std::function<void(STUDY_NETWORK&)>> breaks = {
      [](STUDY_NETWORK& f) { f.net.chamber(2).name = "VOSS"; },
      [](STUDY_NETWORK& f) { f.patterns[2].name = "Orl_Reserve"; },
      [](STUDY_NETWORK& f) { f.patterns[3].name = "Brin_Reserv"; },
      [](STUDY_NETWORK& f) {
        for (int32_t i = 8; i <= 11; ++i) f.net.chamber(i).exchange_factor.fill(0.0);
      },
  };
  for (const auto& spoil : breaks) {
    STUDY_NETWORK f;
    spoil(f);
    double first = 0.0;
    ConsoleCapture console;
    EXPECT_THROW(run_residential_turbine_study(f.net, true, 3, true, first, true, false),
                 ProcessStop);
  }
}

// The curves are the measured flows per client: a client total that is no number, lies past
// 32 bits or is negative gives no divisor, and the study stops instead of sharing the flows
// out by a wrapped or negative count (which turns the demands into supplies).
TEST(TurbineStudy, ClientTotalWithoutADivisorStops) {
  STUDY_FILES files;
  for (const double clients : {std::numeric_limits<double>::quiet_NaN(), 3e9, -9999.0}) {
    STUDY_NETWORK f;
    f.net.chamber(8).exchange_factor(1) = clients;
    set_fixed_turbine_coefficients(f.net);
    double first = 0.0;
    ConsoleCapture console;
    try {
      run_residential_turbine_study(f.net, true, 3, true, first, false, false);
      ADD_FAILURE() << "no stop for a client number " << clients;
    } catch (const ProcessStop& e) {
      EXPECT_NE(std::string(e.what()).find("their client total is"), std::string::npos)
          << e.what();
    }
  }
}

// The study's maximum time stays one second short of the end of its used steps; as the bound
// of the series rows it must not cut the one step of its solves back to row 0. With steps of
// one second and of one hour, every evaluation of every solve (the reference solve and those
// of the combinations) has its one step read and write row 1, and every pair is solved.
TEST(TurbineStudy, EverySolveReadsTheRowOfItsStep) {
  STUDY_FILES files;
  for (const double dt : {1.0, 3600.0}) {
    SCOPED_TRACE(dt);
    std::filesystem::remove(test::temp_dir() / "Results_turbines_2.txt");
    STUDY_NETWORK f(dt);
    std::set<std::vector<int32_t>> rows;
    {
      test::HORIZON_ROW_RECORDER recorder;
      try {
        run_study(f, true);
      } catch (const ProcessStop& e) {
        ADD_FAILURE() << e.what();
      }
      rows.insert(recorder.rows.begin(), recorder.rows.end());
    }
    EXPECT_EQ(rows, std::set<std::vector<int32_t>>{{1}});
    const RESULTS r = read_results("Results_turbines_2.txt");
    expect_sorted_pairs(r);
    // No failed pair (-1) stands first.
    if (!r.values.empty()) {
      EXPECT_GT(r.values.front(), 0.05);
    }
  }
}

}  // namespace
}  // namespace nolt
