#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <omp.h>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "fv1d/model/river_folder.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "python_api/tuner/tuner.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// A study of two river cases ("case1/", "case2/"), each holding the channel of every instance
// that may serve it (generic names simul_1 to simul_8).
struct Study {
  fs::path dir = test::temp_dir() / "study";
  std::string what = "2\n3\n10\n20\n30\n0.1\n0.2\n0.3\n";
  std::string where = "2 1\n0 0 0 1\n100 0 0 2\n";

  void write(int method, int cases = 2) const {
    fs::create_directories(dir);
    for (int c = 1; c <= cases; ++c) {
      for (int i = 1; i <= 8; ++i) {
        test::RiverFolder f;
        f.folder = dir / ("case" + std::to_string(c));
        f.name = "simul_" + std::to_string(i);
        f.reaches = {test::straight_reach(0, 0, 10.0, 100.0, 0, 9.9, 4)};
        f.write_channel(100.0, 0.4, 10.0, 0.03, 1.0);
        f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 2, 1.0}});
      }
    }
    test::write_file(dir / "emplacement.ini", "'" + dir.string() + "/'\nsimul\n");
    std::string cases_text = std::to_string(cases) + "\n";
    for (int c = 1; c <= cases; ++c) cases_text += std::to_string(c) + ".0\n";
    // A slash ends an unquoted record: the names are quoted.
    for (int c = 1; c <= cases; ++c) cases_text += "'case" + std::to_string(c) + "/'\n";
    test::write_file(dir / "test_cases.txt", cases_text);
    std::string compare;
    for (int c = 1; c <= cases; ++c) compare += "2 2\n0 1.5\n60 2.5\n";
    test::write_file(dir / "compare.txt", compare);
    test::write_file(dir / "compare.how", "1\n1 1 1 1\n1\n");
    test::write_file(dir / "param.where", where);
    test::write_file(dir / "param.what", what);
    test::write_file(dir / "param.pointer", "1\n2\n");
    test::write_file(dir / "comp_factors.txt", "2\n1\n2\n");
    test::write_file(test::temp_dir() / "tuning.ini",
                     "'" + dir.string() + "'\nsimul\n1\n" + std::to_string(method) + "\n");
  }
};

struct Threads {
  explicit Threads(int n) : saved(omp_get_max_threads()) { omp_set_num_threads(n); }
  ~Threads() { omp_set_num_threads(saved); }
  int saved;
};

// tuning method 1: the thread count rounded down to a multiple of the cases, at least one
// instance per case; method 2 one per case; any other method one instance.
TEST(Tuner, InstanceCountsFollowTheMethodAndTheThreads) {
  struct Case {
    int method, threads, cases, instances;
  };
  for (const Case c : {Case{1, 8, 2, 8}, Case{1, 5, 2, 4}, Case{1, 1, 2, 2}, Case{1, 3, 1, 3},
                       Case{2, 8, 2, 2}, Case{0, 8, 2, 1}}) {
    Study s;
    s.write(c.method, c.cases);
    Threads t(c.threads);
    TUNER tuner;
    initialise_tuner(tuner);
    EXPECT_EQ(tuner.nb_instances, c.instances) << c.method << " " << c.threads;
    EXPECT_EQ(static_cast<int>(tuner.models.size()), c.instances);
  }
}

TEST(Tuner, InitialisationReadsTheStudyFiles) {
  Study s;
  s.write(1);
  Threads t(4);
  TUNER tuner;
  initialise_tuner(tuner, "'" + (test::temp_dir() / "tuning.ini").string() + "'");
  EXPECT_EQ(tuner.directory, s.dir.string());
  EXPECT_EQ(tuner.generic_name, (s.dir / "simul").string());
  EXPECT_EQ(tuner.nb_cases, 2);
  EXPECT_EQ(tuner.case_names(2), "case2/");
  EXPECT_EQ(tuner.case_weights(2), 2.0);
  EXPECT_EQ(tuner.nb_instances, 4);
  // Instance 3 serves case 1 under its own generic name.
  EXPECT_EQ(tuner.model(3).directory, (s.dir / "case1").string() + "/");
  EXPECT_EQ(tuner.model(3).simulation_path, (s.dir / "case1" / "simul_3").string());
  EXPECT_EQ(tuner.model(4).simulation_path, (s.dir / "case2" / "simul_4").string());
  EXPECT_EQ(tuner.model(2).model_code, 1);
  EXPECT_EQ(tuner.comparison_data(2).nb_rows, 2);
  EXPECT_EQ(tuner.comparison_data(2).values(2, 2), 2.5);
  EXPECT_EQ(tuner.comparison_method.nb_comparisons, 1);
  EXPECT_EQ(tuner.positions.nb_positions, 2);
  EXPECT_EQ(tuner.positions.parameter_indices(2, 1), 2);
  EXPECT_EQ(tuner.nb_parameters, 2);
  EXPECT_EQ(tuner.parameter_values(2).count, 3);
  EXPECT_EQ(tuner.parameter_values(2).values(3), 0.3);
  EXPECT_EQ(tuner.parameter_values(1).increment, 3);
  EXPECT_EQ(tuner.parameter_pointers(2), 2);
  EXPECT_EQ(tuner.nb_runs, 3);
  EXPECT_EQ(tuner.nb_comparison_factors, 2);
  EXPECT_EQ(tuner.factor_codes(2), 2);
  EXPECT_EQ(tuner.factor_values(1).increment, 3);
  EXPECT_TRUE(unit_is_open(tuner.report_unit));
  EXPECT_TRUE(fs::exists(s.dir / "simul.tmp.rpt"));
}

// Initialises a tuner on a study of method 1 with the given parameter files, on two threads, and
// expects a stop whose message holds `expected`; the tuner is left as the stop left it.
void expect_initialisation_stop(TUNER& tuner, const std::string& what, const std::string& where,
                                const std::string& expected) {
  Study s;
  s.what = what;
  s.where = where;
  s.write(1);
  Threads t(2);
  try {
    initialise_tuner(tuner);
    ADD_FAILURE() << "no stop for " << expected;
  } catch (const ProcessStop& e) {
    EXPECT_NE(e.message().find(expected), std::string::npos) << e.message();
  }
}

TEST(Tuner, EdgeCountsOfTheParameterFiles) {
  Study s;
  s.what = "2\n0\n";         // no candidate value
  s.where = "1 0\n0 0 0\n";  // a position without parameter numbers
  s.write(2);
  test::write_file(s.dir / "simul.tmp.rpt", "an earlier report\n");
  TUNER tuner;
  initialise_tuner(tuner);
  EXPECT_EQ(tuner.nb_runs, 1000);
  EXPECT_EQ(tuner.parameter_values(1).count, 0);
  EXPECT_EQ(tuner.parameter_values(1).increment, 1);
  EXPECT_EQ(tuner.positions.nb_positions, 1);
  EXPECT_EQ(tuner.positions.nb_indices, 0);
  close_unit(tuner.report_unit);
  tuner.report_unit = 0;
  EXPECT_EQ(test::read_file(s.dir / "simul.tmp.rpt"), "");
}

// The factor lists grow by the run count, whatever the candidate count: a scan of no candidate
// value has no run (increment 0, growth by one value at a time), an annealing 1000 runs.
TEST(Tuner, FactorListsGrowByTheRunCount) {
  struct Case {
    int method;
    const char* what;
    int32_t runs;
  };
  for (const Case c :
       {Case{1, "2\n0\n", 0}, Case{1, "1\n4\n1\n2\n3\n4\n", 4}, Case{2, "2\n0\n", 1000}}) {
    Study s;
    s.what = c.what;
    s.write(c.method);
    Threads t(2);
    TUNER tuner;
    initialise_tuner(tuner);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tuner.nb_runs, c.runs);
    ASSERT_EQ(tuner.nb_comparison_factors, 2);
    for (int32_t q = 1; q <= 2; ++q) {
      EXPECT_EQ(tuner.factor_values(q).increment, c.runs);
      EXPECT_EQ(tuner.factor_values(q).count, 0);
    }
    tuner.factor_values(1).add_to_list_of_double(0.5);
    EXPECT_EQ(tuner.factor_values(1).values(1), 0.5);
  }
}

// A candidate count that "param.what" does not hold stops at the file's end, naming the file
// and the record, and the list of a parameter has not grown by the count before its values were
// read (a count of 10^9 would ask for 8 GB).
TEST(Tuner, CandidateCountsTheFileDoesNotHoldStopBeforeTheListsGrow) {
  struct Case {
    const char* what;
    const char* record;
    int32_t capacity;  // of all the parameters' lists together, at the stop
  };
  for (const Case c : {Case{"1\n1000000\n1.5\n2.5\n", "param.what at record 5", 0},
                       Case{"2\n2\n1.5\n2.5\n3.5\n", "param.what at record 6", 2}}) {
    TUNER tuner;
    expect_initialisation_stop(tuner, c.what, Study{}.where, c.record);
    int32_t capacity = 0;
    for (int32_t p = 1; p <= tuner.parameter_values.size(); ++p)
      capacity += tuner.parameter_values(p).capacity;
    EXPECT_EQ(capacity, c.capacity) << c.what;
  }
}

TEST(Tuner, NoCaseOrAnotherModelKindStops) {
  {
    Study s;
    s.write(1, 0);
    TUNER tuner;
    EXPECT_THROW(initialise_tuner(tuner), ProcessStop);
  }
  {
    Study s;
    s.write(1);
    test::write_file(test::temp_dir() / "tuning.ini", "'" + s.dir.string() + "'\nsimul\n3\n1\n");
    TUNER tuner;
    EXPECT_THROW(initialise_tuner(tuner), ProcessStop);
  }
}


// Case weights the scores cannot be divided by or that reward a misfit stop with the file, the
// record and the value; a case of weight 0 beside a weighted one is left out of the scores.
TEST(Tuner, CaseWeightsThatGiveNoScoreStop) {
  struct Case {
    const char* cases;
    const char* message;  // empty: read
  };
  for (const Case c : {Case{"2\n1.0\nnan\n'a/'\n'b/'\n", "in record 3 the weight nan of case 2"},
                       Case{"2\n-0.5\n1.5\n'a/'\n'b/'\n", "in record 2 the weight -0.5 of case 1"},
                       Case{"1\ninf\n'a/'\n", "in record 2 the weight inf of case 1"},
                       Case{"2\n0\n0.0\n'a/'\n'b/'\n", "The weights of the 2 case(s) of "},
                       Case{"2\n0\n2\n'a/'\n'b/'\n", ""}}) {
    const fs::path dir = test::temp_dir() / "weights";
    fs::create_directories(dir);
    test::write_file(dir / "test_cases.txt", c.cases);
    TUNER tuner;
    tuner.directory = dir.string();
    ConsoleCapture console;
    if (*c.message == '\0') {
      tuner.read_test_cases();
      EXPECT_EQ(tuner.case_weights(2), 2.0);
      continue;
    }
    try {
      tuner.read_test_cases();
      ADD_FAILURE() << "no stop for " << c.cases;
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(c.message), std::string::npos) << e.message();
      EXPECT_NE(e.message().find((dir / "test_cases.txt").string()), std::string::npos)
          << e.message();
    }
  }
}

// Tuned values and positions that are no number stop with the file, the record and the value,
// before any model runs on them.
TEST(Tuner, TunedValuesAndPositionsThatAreNoNumberStop) {
  struct Case {
    std::string what, where, message;
  };
  for (const Case& c :
       {Case{"2\n3\n10\nnan\n30\n0.1\n0.2\n0.3\n", "2 1\n0 0 0 1\n100 0 0 2\n",
             "param.what gives in record 4 the value nan: a tuned value"},
        Case{"2\n3\n10\n20\n30\n0.1\n0.2\n-inf\n", "2 1\n0 0 0 1\n100 0 0 2\n",
             "param.what gives in record 8 the value -inf"},
        Case{"2\n3\n10\n20\n30\n0.1\n0.2\n0.3\n", "2 1\n0 0 0 1\n100 nan 0 2\n",
             "param.where gives in record 3 the value nan: a position"}}) {
    TUNER tuner;
    expect_initialisation_stop(tuner, c.what, c.where, c.message);
  }
}

// The values of run r at the nodes that lie at the two listed positions of instance l.
std::array<double, 2> imposed_values(TUNER& tuner, int32_t l) {
  MESH_GEN& m = tuner.model(l);
  auto points = m.get_exchange_coordinates(-1);
  std::array<int32_t, 2> counts{};
  m.make_exchange_lists(5, -1, *points, counts);
  const int32_t n = points->vertex_count;
  Array2<double> table(n, counts[1]);
  m.get_values_for_exchange(table.data(), n, counts[1], counts[0]);
  std::array<double, 2> got{-1, -1};
  for (int32_t e = 1; e <= n; ++e) {
    if (points->vertices(e).x == 12.5) got[0] = table(e, 1);
    if (points->vertices(e).x == 87.5) got[1] = table(e, 2);
  }
  return got;
}

// Two real river cases scanned with listed values. A run imposes its values on the nodes at the
// listed positions and runs the channel. The river network answers the model-outputs operation
// with nothing, so the comparator refuses the empty series it is given: the scan stops with the
// comparator's message on one and on four threads (the stop of a run is carried out of the
// parallel loop instead of ending the process).
TEST(Tuner, RiverCasesTakeTheRunValuesAndStopAtTheComparisonOfEmptyOutputs) {
  for (int threads : {1, 4}) {
    Study s;
    // The first and the last node of the channel, at their bed levels.
    s.where = "2 1\n12.5 0 9.9875 1\n87.5 0 9.9125 2\n";
    s.write(1);
    Threads t(threads);
    TUNER tuner;
    initialise_tuner(tuner, "'" + (test::temp_dir() / "tuning.ini").string() + "'");
    ConsoleCapture console;
    for (int32_t l = 1; l <= tuner.nb_instances; ++l) {
      const int32_t r = (l - 1) % tuner.nb_runs + 1;
      tuner.apply_run_parameters(l, r);
      const std::array<double, 2> got = imposed_values(tuner, l);
      EXPECT_EQ(got[0], tuner.parameter_values(1).values(r)) << threads << " " << l;
      EXPECT_EQ(got[1], tuner.parameter_values(2).values(r)) << threads << " " << l;
      tuner.model(l).compute_model();
      EXPECT_EQ(tuner.model(l).run_status, 0) << l;
    }
    try {
      tuner.scan_parameter_sets();
      ADD_FAILURE() << "the scan ran to its end on " << threads << " threads";
    } catch (const ProcessStop& e) {
      EXPECT_NE(std::string(e.what()).find("[comparator] erreur dans les dimensions des vecteurs"),
                std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace nolt
