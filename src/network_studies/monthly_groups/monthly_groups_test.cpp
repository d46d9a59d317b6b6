// The monthly-groups study on the two-reservoir fixture network ("Brindel_Original" in the
// test's folder): its representative results, per-configuration files, the final table and
// shapefile, and the steady network written back.

#include "network_studies/monthly_groups/monthly_groups.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/model/network_equations.hpp"
#include "network/nlp/horizon_row_recorder.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_positions.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network_studies/common/study_test_support.hpp"
#include "network_studies/monte_carlo/monte_carlo_support.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"
#include "core/process/run_command.hpp"
#include "vectors/shapefiles/shapefile_test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// The fixture network as `name`, its parameter file asking for the optimisation problem.
void copy_network(const std::string& name) {
  fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", name, fs::copy_options::recursive);
  std::ofstream(name + "/General_Network.param", std::ios::app)
      << "IPOPT Optimization Parameters :\nAssociated_Opt_Problem\t1\t\n";
}

struct STUDY_RUN {
  STUDY_RUN() {
    install_network_run_operations();
    install_network_nlp();
    install_network_nlp_values();
    problem_list().init_list_of_problems();
    set_minimal_standard_state(4242);
  }
  ~STUDY_RUN() { problem_list().init_list_of_problems(); }
};

std::vector<std::string> lines_of(const std::string& file) {
  std::istringstream in(test::read_file(file));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<double> numbers_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> out;
  for (double x; in >> x;) out.push_back(x);
  return out;
}

// The pipe names of the fixture network, in the order in which the import numbers the pipes.
const std::vector<std::string> pipe_names{"B", "D", "E", "A", "C"};

// The population standard deviation of the values.
double spread_of(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m += x / static_cast<double>(v.size());
  double s = 0.0;
  for (double x : v) s += (x - m) * (x - m);
  return std::sqrt(s / static_cast<double>(v.size()));
}

TEST(MonthlyGroupsStudy, ConfigurationResultIsTheMeanOrTheSpreadOfTheHours) {
  struct CASE {
    std::vector<double> volumes;
    double mean, spread;
  };
  const CASE cases[] = {{std::vector<double>(24, 7.5), 7.5, 0.0},
                        {{3.0, -1.0, 3.0, -1.0}, 1.0, 2.0},
                        {{-4.0}, -4.0, 0.0}};
  for (const CASE& c : cases) {
    const int32_t hours = static_cast<int32_t>(c.volumes.size());
    Array3<double> h(2, 24, 3);
    h.fill(99.0);
    for (int32_t k = 1; k <= hours; ++k) h(2, k, 3) = c.volumes[size_t(k - 1)];
    EXPECT_TRUE(test::close(pipe_configuration_result(h, 2, 3, hours, false), c.mean, 1e-15, 0.0));
    EXPECT_TRUE(test::close(pipe_configuration_result(h, 2, 3, hours, true), c.spread, 1e-15, 0.0))
        << hours << " hours";
  }
}

TEST(MonthlyGroupsStudy, KeysKeepTheirDefaultsAndTheInputFolderLeadsTheExportName) {
  DYNAMIC_LIST_OF_GROUP none = test::general_group({});
  const MONTHLY_GROUPS_KEYS d = read_monthly_groups_keys(none);
  EXPECT_EQ(d.input_folder, "");
  EXPECT_EQ(d.export_prefix, "Consumers_");
  EXPECT_EQ(d.fixed_patterns[0], "Orlhain_1");
  EXPECT_EQ(d.fixed_patterns[3], "Other_1");
  EXPECT_EQ(d.representative_results, 0);
  EXPECT_EQ(d.alternative_network, "X");
  EXPECT_EQ(d.result_folders, "X");
  DYNAMIC_LIST_OF_GROUP given = test::general_group(
      {{"Input folder", "inputs"}, {"Fixed pattern for Brindel", "Brindel_3"}});
  const MONTHLY_GROUPS_KEYS k = read_monthly_groups_keys(given);
  EXPECT_EQ(k.input_folder, "inputs/");
  EXPECT_EQ(k.export_prefix, "inputs/Consumers_");
  EXPECT_EQ(k.fixed_patterns[1], "Brindel_3");
}

TEST(MonthlyGroupsStudy, RepresentativeResultsOfTheReferenceAreReadOrRefused) {
  // A spreadsheet's byte-order mark before the first record is no part of its number.
  test::write_file("good.txt", "\xEF\xBB\xBF" "21.5 0.5\n\n1.25,0.75\r\n");
  const Array2<double> v = read_representative_results("good.txt", 2);
  EXPECT_TRUE(test::all_close(v.span(), std::vector<double>{21.5, 0.5, 1.25, 0.75}, 0.0, 0.0));
  test::write_file("short.txt", "1 2\n");
  test::write_file("text.txt", "1 2\n3 x\n");
  test::write_file("single.txt", "1 2\n3\n");
  ConsoleCapture quiet;
  for (const char* bad : {"short.txt", "text.txt", "single.txt", "missing.txt"}) {
    const std::string message = test::stop_message([&] { read_representative_results(bad, 2); });
    EXPECT_NE(message.find(bad), std::string::npos) << message;
  }
}

TEST(MonthlyGroupsStudy, NoConfigurationPutsEveryPipeInClassOne) {
  STUDY_RUN run;
  copy_network("Brindel_Original");
  test::write_hourly_pattern_file();
  DYNAMIC_LIST_OF_GROUP p = test::general_group({});
  bool median = true;
  {
    ConsoleCapture quiet;
    run_monthly_groups_study(p, 3, 0, true, true, 1, median);
  }
  EXPECT_TRUE(median) << "one configuration or none keeps the median exchanges";
  std::vector<std::string> expected;
  for (const std::string& n : pipe_names) expected.push_back(n + ",1,0");
  EXPECT_EQ(lines_of("Consumers_1_1_0_1"), expected);
  EXPECT_TRUE(fs::exists("Consumers_1_1_1_0.shp"));
  // The import's problem, never solved, leaves the list with the study.
  for (int32_t k = 1; k <= problem_list().count; ++k) EXPECT_EQ(listed_problem(k), nullptr);
}

// Averages past 32 bits (a unit volume near 0) give the largest count, not a cast that
// overflows; averages below it keep their whole part.
TEST(MonthlyGroupsStudy, CountsPast32BitsAreHeldAtTheLargest) {
  STUDY_RUN run;
  copy_network("Brindel_Original");
  MONTHLY_GROUPS_STUDY s;
  std::string directory = "Brindel_Original";
  {
    ConsoleCapture quiet;
    import_pipe_network(s.network, directory);
  }
  const int32_t pipes = s.network.pipe_count;
  ASSERT_EQ(pipes, 5);
  s.configuration_count = 1;
  s.result_type = 1;
  s.unit_volumes = Array1<double>(1);
  s.unit_volumes(1) = 1e-12;
  s.configuration_results = Array2<double>(pipes, 1);
  const double results[5] = {1.0, -1.0, 3.7e-12, 0.0, 1e10};
  for (int32_t p = 1; p <= pipes; ++p) s.configuration_results(p, 1) = results[p - 1];
  s.averages = Array1<double>(pipes);
  s.counts = Array1<int32_t>(pipes);
  {
    ConsoleCapture quiet;
    write_monthly_groups_results(s);
  }
  EXPECT_EQ(std::vector<int32_t>(s.counts.begin(), s.counts.end()),
            (std::vector<int32_t>{2147483647, -2147483647, 3, 0, 2147483647}));
}

// Two configurations of a daily study (three user groups, the percentage form of the spreads),
// with a result folder per configuration.
struct TWO_MONTHS {
  STUDY_RUN run;
  std::string console;
  bool median = true;
  TWO_MONTHS() {
    copy_network("Brindel_Original");
    test::write_hourly_pattern_file();
    DYNAMIC_LIST_OF_GROUP p = test::general_group(
        {{"Export directory results", "configs/run"}, {"Median exchanges", "1"}});
    ConsoleCapture capture;
    run_monthly_groups_study(p, 3, 2, false, true, 2, median);
    console = capture.text();
  }
};

TEST(MonthlyGroupsStudy, TwoMonthsGivePipeClassesOfTheHandCount) {
  TWO_MONTHS study;
  EXPECT_FALSE(study.median) << "more than one configuration drops the median exchanges";
  EXPECT_EQ(problem_list().count, 0);
  // Configuration j of pipe p: the 24 hourly discharges (m3/s), then the spread of the hourly
  // signed volumes q dt, dt = 3600 s.
  Array2<double> spreads(5, 2);
  for (int32_t j = 1; j <= 2; ++j) {
    const std::string folder = "configs/run" + std::to_string(j) + "/";
    EXPECT_EQ(lines_of(folder + "Pipes_ID.txt"), pipe_names);
    for (int32_t p = 1; p <= 5; ++p) {
      const std::vector<std::string> lines =
          lines_of(folder + "Save_ResultsVar_" + std::to_string(p) + ".txt");
      ASSERT_EQ(lines.size(), 25u) << folder << p;
      std::vector<double> volumes;
      for (int32_t h = 0; h < 24; ++h) volumes.push_back(std::stod(lines[size_t(h)]) * 3600.0);
      spreads(p, j) = std::stod(lines[24]);
      EXPECT_TRUE(test::close(spreads(p, j), spread_of(volumes), 1e-9, 1e-12)) << folder << p;
    }
  }
  // The averages in percent of every spread, their counts and the equal-count classes: five
  // pipes in five classes, class k for rank k.
  double total = 0.0;
  for (double s : spreads.span()) total += s;
  ASSERT_GT(total, 0.0);
  std::vector<std::pair<double, int32_t>> ranked;
  std::vector<double> average(5, 0.0);
  for (int32_t p = 1; p <= 5; ++p) {
    for (int32_t j = 1; j <= 2; ++j) average[size_t(p - 1)] += spreads(p, j) / total * 100.0;
    ranked.emplace_back(average[size_t(p - 1)], p);
  }
  std::sort(ranked.begin(), ranked.end());
  std::vector<int32_t> classes(5, 0);
  for (int32_t r = 1; r <= 5; ++r) {
    // Class c ends at rank trunc(5 c / 5) = c.
    classes[size_t(ranked[size_t(r - 1)].second - 1)] = r;
  }
  // K = 2 equals the result type: the table and the shapefile share the base name.
  const std::vector<std::string> table = lines_of("Consumers_1_2_2_2");
  ASSERT_EQ(table.size(), 5u);
  std::vector<int32_t> got(5, 0);
  for (int32_t p = 1; p <= 5; ++p) {
    const std::string& line = table[size_t(p - 1)];
    const std::string name = pipe_names[size_t(p - 1)] + ",";
    ASSERT_EQ(line.rfind(name, 0), 0u) << line;
    const size_t comma = line.find(',', name.size());
    got[size_t(p - 1)] = std::stoi(line.substr(name.size(), comma - name.size()));
    EXPECT_EQ(line.substr(comma + 1),
              std::to_string(static_cast<int32_t>(average[size_t(p - 1)])))
        << line;
  }
  // Pipes of equal averages (the two symmetric branches) take their ranks in either order.
  for (int32_t p = 1; p <= 5; ++p) {
    std::vector<int32_t> expected_tied, got_tied;
    for (int32_t q = 1; q <= 5; ++q) {
      const double a = average[size_t(p - 1)], b = average[size_t(q - 1)];
      if (!test::close(a, b, 1e-12, 1e-9)) continue;
      expected_tied.push_back(classes[size_t(q - 1)]);
      got_tied.push_back(got[size_t(q - 1)]);
    }
    std::sort(expected_tied.begin(), expected_tied.end());
    std::sort(got_tied.begin(), got_tied.end());
    EXPECT_EQ(got_tied, expected_tied) << "pipe " << pipe_names[size_t(p - 1)];
  }
  EXPECT_TRUE(fs::exists("Consumers_1_2_2_2.shp"));
}

// Each configuration is solved hour by hour: the program of hour t reads and writes row t of
// the element series, hours 1 to 24 in turn, the last hour included (the run's end time one
// second short of it does not send it back to row 23). The rows of every evaluation are
// recorded, a repeat of the previous evaluation's rows left out.
TEST(MonthlyGroupsStudy, EveryHourOfAConfigurationIsSolvedOnItsOwnRow) {
  STUDY_RUN run;
  copy_network("Brindel_Original");
  test::write_hourly_pattern_file();
  test::HORIZON_ROW_RECORDER recorder;
  const std::vector<std::vector<int32_t>>& rows = recorder.rows;
  bool median = true;
  {
    DYNAMIC_LIST_OF_GROUP p = test::general_group(
        {{"Export directory results", "configs/run"}, {"Median exchanges", "1"}});
    ConsoleCapture capture;
    run_monthly_groups_study(p, 3, 2, false, true, 2, median);
  }
  std::vector<std::vector<int32_t>> expected;
  for (int32_t configuration = 1; configuration <= 2; ++configuration) {
    for (int32_t t = 1; t <= 24; ++t) expected.push_back({t});
  }
  EXPECT_EQ(rows, expected);
}

TEST(MonthlyGroupsShapefile, OgrinfoReportsOneFeaturePerPipeAndTheClassColumn) {
  TWO_MONTHS study;
  std::string summary;
  ASSERT_EQ(run_command_capture("ogrinfo", {"-ro", "-al", "-so", "./Consumers_1_2_2_2.shp"}, summary),
            0)
      << summary;
  EXPECT_NE(summary.find("Feature Count: 5"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Class: String"), std::string::npos) << summary;
  EXPECT_NE(summary.find("NbC_Dis: String"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Geometry: Line String"), std::string::npos) << summary;
}

// The first head of every chamber of the network folder as the study imports it.
std::vector<double> start_heads(const std::string& folder) {
  NETWORK_BERNOULLI net;
  DYNAMIC_LIST_OF_GROUP options;
  set_client_network_import_options(options, 14);
  std::string directory = folder;
  {
    ConsoleCapture quiet;
    import_pipe_network(net, directory, std::nullopt, &options);
  }
  std::vector<double> heads;
  for (int32_t k = 1; k <= net.chamber_count; ++k) heads.push_back(net.chamber(k).head(1));
  if (net.optimisation_problem) net.optimisation_problem->free_optimisation_problem();
  problem_list().init_list_of_problems();
  return heads;
}

// The means and spreads of a representative-results file, by line.
std::vector<std::vector<double>> representative_values(const std::string& file) {
  std::vector<std::vector<double>> out;
  for (const std::string& line : lines_of(file)) out.push_back(numbers_of(line));
  return out;
}

TEST(MonthlyGroupsStudy, SteadyNetworkStudiedAgainGivesTheSameHeads) {
  // One steady configuration with its representative results; then the steady network that it
  // wrote back is studied as the alternative network the same way: its solved heads are those
  // of the first study (round trip), and its "_Main" file is the first study's file in its
  // chamber order.
  STUDY_RUN run;
  copy_network("Brindel_Original");
  test::write_hourly_pattern_file();
  bool median = false;
  std::string console;
  {
    DYNAMIC_LIST_OF_GROUP p = test::general_group({{"Extract representative results", "1"}});
    ConsoleCapture capture;
    run_monthly_groups_study(p, 3, 1, true, true, 1, median);
    console = capture.text();
  }
  // The fixture's junctions have no clients: no unit volume, a WARNING and class 0.
  EXPECT_NE(console.find(" WARNING: configuration 1 has no unit volume"), std::string::npos)
      << console;
  std::vector<std::string> expected;
  for (const std::string& n : pipe_names) expected.push_back(n + ",0,0");
  EXPECT_EQ(lines_of("Consumers_1_1_1_1"), expected);
  const auto first = representative_values("Brindel_OriginalRepr_Results_OrNet_Orlhain_1.txt");
  ASSERT_EQ(first.size(), 5u);
  for (const auto& v : first) ASSERT_EQ(v.size(), 2u);
  // The steady solve gives the first hour its head h1; the other 23 hours keep the start head
  // of the import. The file holds the mean and the spread (over 24) of that day.
  const std::vector<double> starts = start_heads("Brindel_Original");
  ASSERT_EQ(starts.size(), 5u);
  std::vector<double> solved;
  for (size_t k = 0; k < 5; ++k) {
    const double h1 = 24.0 * first[k][0] - 23.0 * starts[k];
    std::vector<double> day(24, starts[k]);
    day[0] = h1;
    double mean = 0.0;
    for (double x : day) mean += x / 24.0;
    EXPECT_TRUE(test::close(first[k][0], mean, 1e-10, 0.0)) << "chamber " << k + 1;
    EXPECT_TRUE(test::close(first[k][1], spread_of(day), 1e-9, 0.0)) << "chamber " << k + 1;
    solved.push_back(h1);
  }
  ASSERT_TRUE(fs::exists("Brindel_Steady/General_Network.param"));

  fs::rename("Brindel_Steady", "Steady_Copy");
  {
    DYNAMIC_LIST_OF_GROUP p = test::general_group(
        {{"Extract representative results", "1"},
         {"Special network export for alter network", "Steady_Copy"}});
    ConsoleCapture quiet;
    run_monthly_groups_study(p, 3, 1, true, true, 1, median);
  }
  const auto again = representative_values("Steady_CopyRepr_Results_OrNet_Orlhain_1.txt");
  const std::vector<double> again_starts = start_heads("Steady_Copy");
  ASSERT_EQ(again.size(), first.size());
  ASSERT_EQ(again_starts.size(), first.size());
  for (size_t k = 0; k < first.size(); ++k) {
    ASSERT_EQ(again[k].size(), 2u);
    const double h1 = 24.0 * again[k][0] - 23.0 * again_starts[k];
    EXPECT_TRUE(test::close(h1, solved[k], 1e-8, 0.0)) << "chamber " << k + 1;
  }
  EXPECT_EQ(representative_values("Steady_CopyRepr_Results_OrNet_Orlhain_1_Main.txt"), first);
}

// A network whose settings give every chamber the pressure-dependent leakage term is studied
// without it: the representative heads of a daily configuration are those of the same network
// without leakages.
TEST(MonthlyGroupsStudy, LeakageTermsOfTheNetworkSettingsAreCleared) {
  std::vector<std::vector<double>> heads;
  for (bool leaks : {false, true}) {
    const fs::path here = test::temp_dir() / (leaks ? "with_leaks" : "without_leaks");
    fs::create_directories(here);
    fs::current_path(here);
    STUDY_RUN run;
    copy_network("Brindel_Original");
    if (leaks) {
      std::ofstream("Brindel_Original/General_Network.param", std::ios::app)
          << "General Parameters of the network :\nPresence of leakages\t1\t\n";
    }
    test::write_hourly_pattern_file();
    bool median = false;
    DYNAMIC_LIST_OF_GROUP p = test::general_group({{"Extract representative results", "1"}});
    {
      ConsoleCapture quiet;
      run_monthly_groups_study(p, 3, 1, false, true, 1, median);
    }
    std::vector<double> values;
    for (const std::string& line : lines_of("Brindel_OriginalRepr_Results_OrNet_Orlhain_1.txt")) {
      for (double x : numbers_of(line)) values.push_back(x);
    }
    heads.push_back(values);
    fs::current_path(test::temp_dir());
  }
  ASSERT_EQ(heads[0].size(), 10u);
  EXPECT_TRUE(test::all_close(heads[1], heads[0], 1e-12, 1e-12));
}

}  // namespace
}  // namespace nolt
