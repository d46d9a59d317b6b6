#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/phases/network_phases.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// A network of `chambers` plain chambers named as given, each with its clients per group, and
// the patterns named as given (one row of two columns each).
void build_network(NETWORK_BERNOULLI& n, const std::vector<std::string>& names,
                   const std::vector<std::vector<double>>& clients,
                   const std::vector<std::string>& patterns, int32_t pipes = 0) {
  const auto count = static_cast<int32_t>(names.size());
  n.allocate_network_elements(count, 0, pipes, 0, 0, 0, 0);
  n.chamber_count = count;
  n.plain_chamber_count = count;
  for (int32_t k = 1; k <= count; ++k) {
    CHAMBER& c = n.chamber(k);
    c.name = names[static_cast<size_t>(k - 1)];
    c.area = 2.0 * k;
    c.volume_start.allocate(3);
    c.volume.allocate(3);
    const auto& v = clients[static_cast<size_t>(k - 1)];
    c.exchange_factor.allocate(static_cast<int64_t>(v.size()));
    for (size_t g = 0; g < v.size(); ++g) c.exchange_factor(static_cast<int64_t>(g) + 1) = v[g];
  }
  n.pattern_tables.init_list_of_tabular(10);
  for (const std::string& p : patterns) {
    TABULAR_VALUES t;
    t.allocate_tabular_values(1, 2);
    t.name = p;
    n.pattern_tables.add_to_list_of_tabular(t);
  }
}

TEST(NetworkPhases, PhaseFileNamesJoinTheCleanedPiecesAndNumbers) {
  EXPECT_EQ(compose_phase_file_name("", "Brindel\\", "Menge_", 12, 3), "Brindel\\Menge_12_3.bin");
  EXPECT_EQ(compose_phase_file_name(" 'base/' ", " \"Tk1\\\" ", "\tNiveau_ ", -1, 0),
            "base/Tk1\\Niveau_-1_0.bin");
}

TEST(NetworkPhases, LastNonBlankRecordIsImposedWithTheSign) {
  const fs::path dir = test::temp_dir();
  // Blanks, tabs and commas separate the values of a record; blank records are passed over.
  const char* texts[] = {"5.0\n7.5\n9.25 1\n\n   \n", "5.0\n\t9.25\t1\n\t\n", "5.0\n9.25,2\n"};
  for (const char* text : texts) {
    write_file(dir / "Brindel" / "Menge_12_3.bin", text);
    for (const int32_t sign : {1, -1}) {
      NETWORK_BERNOULLI n;
      build_network(n, {"A"}, {{1.0}}, {"Brin_Reserv", "Other"});
      n.time_step = 300.0;
      int32_t phase = 1;
      double result = 0.0;
      ConsoleCapture console;
      read_phase_values(n, dir.string() + "/", phase, "Brin_Reserv", "Brindel\\",
                        {"Menge_", "X", "X"}, 12, 3, sign, result);
      EXPECT_EQ(console.text(), " 9.25\n") << text;
      EXPECT_EQ(result, sign * 9.25);
      EXPECT_EQ(n.pattern_tables.members(1).values(1, 1), 300.0);
      EXPECT_EQ(n.pattern_tables.members(1).values(1, 2), sign * 9.25);
      EXPECT_EQ(n.pattern_tables.members(2).values(1, 2), 0.0);  // other patterns untouched
    }
  }
}

TEST(NetworkPhases, ThreeStemsAreSummedAndLevelsSetTheTankVolumes) {
  const fs::path dir = test::temp_dir();
  write_file(dir / "Orlhain" / "MengeL1_1_2.bin", "1.5\n");
  write_file(dir / "Orlhain" / "MengeL2_1_2.bin", "2.0,7\n");
  write_file(dir / "Orlhain" / "MengeOst_1_2.bin", "0.25\n");
  write_file(dir / "Tk2" / "Niveau_1_2.bin", "3.5\n");
  NETWORK_BERNOULLI n;
  build_network(n, {"Tk1", "Tk2"}, {{1.0}, {1.0}}, {"Orl_Reserv"});
  n.time_step = 300.0;
  ConsoleCapture console;
  int32_t phase = 2;
  double result = 0.0;
  read_phase_values(n, dir.string() + "/", phase, "Orl_Reserv", "Orlhain\\",
                    {"MengeL1_", "MengeL2_", "MengeOst_"}, 1, 2, 1, result);
  EXPECT_EQ(result, 3.75);
  phase = -2;
  read_phase_values(n, dir.string() + "/", phase, "Tk2", "Tk2\\", {"Niveau_", "X", "X"}, 1, 2, 1,
                    result);
  EXPECT_EQ(phase, 2);
  EXPECT_EQ(result, 0.0);  // one file: S equals H
  const CHAMBER& tank = n.chamber(2);
  for (int64_t s = 1; s <= 3; ++s) EXPECT_EQ(tank.volume_start(s), 3.5 * tank.area);
  EXPECT_EQ(tank.volume(1), 3.5 * tank.area);
  EXPECT_EQ(n.chamber(1).volume_start(1), 0.0);
}

TEST(NetworkPhases, UnreadablePhaseFilesStopNamingTheFile) {
  const fs::path dir = test::temp_dir();
  write_file(dir / "empty.bin", "\n  \n");
  write_file(dir / "text.bin", "1.0\nabc\n");
  for (const std::string name : {"missing.bin", "empty.bin", "text.bin"}) {
    const std::string path = (dir / name).string();
    ConsoleCapture console;
    EXPECT_THROW(read_phase_file_value(path), ProcessStop) << name;
    EXPECT_NE(console.text().find(path), std::string::npos) << console.text();
  }
}

// The measuring system may write its reals with a D exponent or an exponent without letter,
// or quote them; values that are no level or quantity at all (not finite, hexadecimal) are
// refused.
TEST(NetworkPhases, LastValuesReadAsRealsOfAListRead) {
  const fs::path dir = test::temp_dir();
  struct CASE {
    const char* text;
    double value;  // NaN: the read stops naming the file
  };
  const double refused = std::nan("");
  const CASE cases[] = {{"1.0\n0.925D+01\n", 9.25},  {"1.5d0 2\n", 1.5},   {"2.5-1\n", 0.25},
                        {"+5.\n", 5.0},              {"-9999\n", -9999.0}, {"NaN\n", refused},
                        {"1.0\nInfinity\n", refused}, {"-inf\n", refused},  {"0x10\n", refused},
                        {"1e400\n", refused},         {"1.0\n'0.5'\n", 0.5},
                        {"\"2.5\",3\n,\n", 2.5}};
  for (const CASE& c : cases) {
    write_file(dir / "Brindel" / "Menge_1_1.bin", c.text);
    NETWORK_BERNOULLI n;
    build_network(n, {"A"}, {{1.0}}, {"Brin_Reserv"});
    n.time_step = 300.0;
    int32_t phase = 1;
    double result = 0.0;
    ConsoleCapture console;
    if (std::isnan(c.value)) {
      EXPECT_THROW(read_phase_values(n, dir.string() + "/", phase, "Brin_Reserv", "Brindel\\",
                                     {"Menge_", "X", "X"}, 1, 1, 1, result),
                   ProcessStop)
          << c.text;
      EXPECT_NE(console.text().find("Menge_1_1.bin"), std::string::npos) << console.text();
      continue;
    }
    read_phase_values(n, dir.string() + "/", phase, "Brin_Reserv", "Brindel\\",
                      {"Menge_", "X", "X"}, 1, 1, -1, result);
    EXPECT_EQ(result, -c.value) << c.text;
    EXPECT_EQ(n.pattern_tables.members(1).values(1, 2), -c.value) << c.text;
  }
}

// 1003 clients, inflows 0.1 and 0.2, outflow 0.05, dt 300: q = 0.25 * 300 / 1000 / 300.
TEST(NetworkPhases, WorkedCaseImposesTheClientDemandOnTheSevenGroups) {
  NETWORK_BERNOULLI n;
  std::vector<std::string> patterns(user_group_patterns.begin(), user_group_patterns.end());
  patterns.push_back("Brin_Reserv");
  build_network(n, {"A", "B", "C"}, {{500.4, 0.9}, {2.7, 300.0}, {201.0}}, patterns);
  EXPECT_EQ(count_network_clients(n), 1003);  // 500.4 -> 500, +0.9 -> 500, +2.7 -> 502, +300 -> 802, +201
  const double dt = 300.0;
  const double volume = dt * 0.1 + dt * 0.2 - dt * 0.05;
  const double q = impose_client_demand(n, volume, dt);
  EXPECT_TRUE(test::close(q, 0.00025, 1e-15, 0.0));
  for (int32_t i = 1; i <= 7; ++i) {
    EXPECT_EQ(n.pattern_tables.members(i).values(1, 1), 300.0);
    EXPECT_TRUE(test::close(n.pattern_tables.members(i).values(1, 2), -0.00025, 1e-15, 0.0));
  }
  EXPECT_EQ(n.pattern_tables.members(8).values(1, 2), 0.0);
  // A negative balance gives no demand.
  EXPECT_EQ(impose_client_demand(n, -1.0, dt), 0.0);
}

TEST(NetworkPhases, ThreeClientsOrFewerStopTheStep) {
  NETWORK_BERNOULLI n;
  build_network(n, {"A"}, {{3.0}}, {"Other"});
  ConsoleCapture console;
  EXPECT_THROW(impose_client_demand(n, 1.0, 300.0), ProcessStop);
  EXPECT_NE(console.text().find("it has 3"), std::string::npos) << console.text();
}

// A problem that counts its solves and records the chamber flags it saw.
class COUNTING_PROBLEM : public IPOPT_PROBLEM {
 public:
  explicit COUNTING_PROBLEM(NETWORK_BERNOULLI& n) : network(n) {}
  void solve_optimisation_problem() override {
    ++solves;
    free_levels.push_back(network.chamber(1).is_computed);
    inertia.push_back(network.pipes(1).with_inertia);
  }
  NETWORK_BERNOULLI& network;
  int32_t solves = 0;
  std::vector<bool> free_levels, inertia;
};

TEST(NetworkPhases, ModeOneSolvesTwiceOtherModesOnce) {
  struct CASE {
    int32_t mode, solves;
    std::vector<bool> free_levels, inertia;
  };
  const CASE cases[] = {{1, 2, {true, false}, {false, false}},
                        {0, 1, {false}, {true}},
                        {2, 1, {false}, {true}}};
  for (const CASE& c : cases) {
    NETWORK_BERNOULLI n;
    build_network(n, {"A"}, {{10.0}}, {}, 1);
    n.chamber(1).is_computed = false;
    n.pipes(1).with_inertia = c.mode == 1;
    COUNTING_PROBLEM p(n);
    problem_list().init_list_of_problems();
    problem_list().append_problem_to_list(p);
    solve_phase_step(n, c.mode);
    problem_list().clear_list_of_problems();
    EXPECT_EQ(p.solves, c.solves) << c.mode;
    EXPECT_EQ(p.free_levels, c.free_levels) << c.mode;
    EXPECT_EQ(p.inertia, c.inertia) << c.mode;
  }
}

TEST(NetworkPhases, LevelsComeFromTankThreeFirst) {
  NETWORK_BERNOULLI n;
  build_network(n, {"Tk1", "Tk2", "Tk3"}, {{0.0}, {0.0}, {0.0}}, {});
  for (int32_t k = 1; k <= 3; ++k) n.chamber(k).volume(1) = 10.0 * k;  // level 10k / 2k = 5
  n.chamber(3).volume(1) = 60.0;                                       // 60 / 6
  n.chamber(1).volume(1) = 4.0;                                        // 4 / 2
  double levels[3] = {-1.0, -1.0, -1.0};
  read_tank_levels(n, levels);
  EXPECT_EQ(levels[0], 10.0);
  EXPECT_EQ(levels[1], 5.0);
  EXPECT_EQ(levels[2], 2.0);
  phase_site_names().tanks[0] = "None";
  levels[2] = -1.0;
  read_tank_levels(n, levels);
  EXPECT_EQ(levels[2], -1.0);  // no chamber of that name: unwritten
  phase_site_names() = PHASE_SITE_NAMES{};
}

// The two-reservoir network with its reservoirs named as tanks 1 and 3: the whole step reads
// every phase file and sets the tank volumes; the network has no clients, so the demand step
// refuses it.
TEST(NetworkPhases, WholeStepOnAClientlessNetworkSetsTheTanksThenStops) {
  const fs::path dir = test::temp_dir();
  fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", dir / "net",
           fs::copy_options::recursive);
  write_file(dir / "net" / "Reservoirs.vecr", "2\n0.0,0.0,20.0,Tk1\n400.0,0.0,0.0,Tk3\n");
  const fs::path phases = dir / "ph";
  for (const char* f : {"Brindel/Menge_4_5.bin", "Orlhain/MengeL1_4_5.bin",
                        "Orlhain/MengeL2_4_5.bin", "Orlhain/MengeOst_4_5.bin",
                        "Vossdal/Menge_4_5.bin", "Tk2/Niveau_4_5.bin"}) {
    write_file(phases / f, "0.1\n");
  }
  write_file(phases / "Tk1" / "Niveau_4_5.bin", "4.0\n");
  write_file(phases / "Tk3" / "Niveau_4_5.bin", "6.0\n");
  NETWORK_BERNOULLI n;
  double levels[3] = {0.0, 0.0, 0.0};
  ConsoleCapture console;
  EXPECT_THROW(run_network_phases(n, phases.string() + "/", "net", 4, 5, 0, levels), ProcessStop);
  EXPECT_NE(console.text().find("it has 0"), std::string::npos) << console.text();
  EXPECT_EQ(n.time_step, 300.0);
  EXPECT_EQ(n.used_step_count, 1);
  ASSERT_GE(n.chamber_count, 2);
  for (int32_t k = 1; k <= 2; ++k) {
    const CHAMBER& c = n.chamber(k);
    const double level = c.name == "Tk1" ? 4.0 : 6.0;
    EXPECT_TRUE(test::close(c.volume(1), level * c.area, 0.0, 1e-15)) << c.name;
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// The example network directory (its tanks Tk1 to Tk3 held here at their levels, the seven
// group patterns, 360 clients from its meter files and one for each tank's inflow or outflow, its
// parameter file asking for the program) and
// the phase files of tests/network/phases: inflows 0.02 (last record of two), 0.01 + 0.006 +
// 0.004 and an outflow of 0.01, levels 3.2, 2.4 and 4.5 m. V = 300 (0.02 + 0.02 - 0.01) = 9 m3,
// q = 9 / (363 - 3) / 300 per client. The tanks' levels stay the measured ones: volume over
// section.
TEST(NetworkPhases, WholeStepOnAFolderNetwork) {
  const fs::path dir = test::temp_dir();
  fs::copy(std::string(NOLT_NETWORK_EXAMPLE), dir / "net", fs::copy_options::recursive);
  write_file(dir / "net" / "Reservoirs" / "Held_Head.I", "3\nTk1,1\nTk2,1\nTk3,1\n");
  problem_list().init_list_of_problems();
  for (const int32_t mode : {0, 1}) {
    NETWORK_BERNOULLI n;
    double levels[3] = {-1.0, -1.0, -1.0};
    {
      ConsoleCapture console;
      run_network_phases(n, std::string(NOLT_NETWORK_FIXTURE) + "phases/",
                         (dir / "net").string(), 1, 1, mode, levels);
    }
    EXPECT_EQ(count_network_clients(n), 363);
    const double q = 9.0 / 360.0 / 300.0;
    int32_t groups = 0;
    for (int32_t i = 1; i <= n.pattern_tables.count; ++i) {
      const TABULAR_VALUES& t = n.pattern_tables.members(i);
      if (std::find(user_group_patterns.begin(), user_group_patterns.end(),
                    trim_trailing_blanks(t.name)) == user_group_patterns.end()) {
        continue;
      }
      ++groups;
      EXPECT_EQ(t.values(1, 1), 300.0);
      EXPECT_TRUE(test::close(t.values(1, 2), -q, 0.0, 1e-12)) << t.name;
    }
    EXPECT_EQ(groups, 7);
    const double expected[3] = {4.5, 2.4, 3.2};  // tanks 3, 2, 1
    for (int32_t t = 0; t < 3; ++t) {
      EXPECT_TRUE(test::close(levels[t], expected[t], 1e-12, 1e-12)) << mode << " " << t;
    }
    if (n.optimisation_problem) problem_list().clear_list_of_problems();
  }
  problem_list().init_list_of_problems();
}

}  // namespace
}  // namespace nolt
