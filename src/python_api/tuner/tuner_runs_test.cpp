// The tuner's run machinery seen from its operations: which runs, cases, instances and
// comparisons each tuning method hands to the per-run operations, and what the annealing is
// started from. The per-run operations are recorded, not computed.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/console/console.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "python_api/tuner/tuner.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A case model that only counts its runs.
class COUNTING_MODEL : public MESH_GEN {
 public:
  int32_t runs = 0;
  void initialise_model() override {}
  void impose_model_parameters() override {}
  void compute_model() override { ++runs; }
  void prepare_simulation_start() override {}
  void start_computation() override {}
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t, EXCHANGE_FILTER_COORDINATES*) override {
    return std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
  }
  void make_exchange_lists(int32_t, int32_t, EXCHANGE_LIST_OF_VERTEX&,
                           std::array<int32_t, 2>& result) override {
    result = {0, 0};
  }
  void get_values_for_exchange(double*, int32_t, int32_t, int32_t) override {}
  void put_values_from_exchange(const double*, int32_t, int32_t, int32_t) override {}
  void list_parameters(Array1<int32_t>&, int32_t&, int32_t&) override {}
  double* get_value_pointer_by_kind(int32_t, std::optional<int32_t>, std::optional<int32_t>,
                                    double, double, double) override {
    return nullptr;
  }
  INFILTRATION_ZONE* get_infiltration_zone(int32_t) override { return nullptr; }
  HEADER_NOLT_ARRAY get_mesh_header() override { return {}; }
};

using APPLIED = std::pair<int32_t, int32_t>;                    // instance, run
using COMPARED = std::tuple<int32_t, int32_t, int32_t, int32_t>;  // instance, run, case, comparison

// A tuner whose per-run operations record their arguments. Each instance writes only its own
// record lists, as each parallel iteration uses its own instance.
class RECORDING_TUNER : public TUNER {
 public:
  std::vector<std::vector<APPLIED>> applied;    // by instance
  std::vector<std::vector<COMPARED>> compared;  // by instance
  std::vector<APPLIED> normalised;              // first, last
  std::vector<APPLIED> rows;                    // first, last
  std::vector<std::string> methods;

  RECORDING_TUNER(int32_t cases, int32_t instances, int32_t comparisons) {
    nb_cases = cases;
    nb_instances = instances;
    comparison_method.nb_comparisons = comparisons;
    applied.resize(static_cast<size_t>(instances) + 1);
    compared.resize(static_cast<size_t>(instances) + 1);
    for (int32_t i = 1; i <= instances; ++i) models.push_back(std::make_unique<COUNTING_MODEL>());
  }
  int32_t runs_of(int32_t i) { return static_cast<COUNTING_MODEL&>(model(i)).runs; }

  void apply_run_parameters(int32_t i, int32_t r) override {
    applied[static_cast<size_t>(i)].emplace_back(i, r);
  }
  void compare_case_results(int32_t i, int32_t r, int32_t s, int32_t j) override {
    compared[static_cast<size_t>(i)].emplace_back(i, r, s, j);
  }
  void normalise_factor_values(int32_t first, int32_t last) override {
    normalised.emplace_back(first, last);
  }
  void write_run_rows(int32_t first, int32_t last) override { rows.emplace_back(first, last); }
};

DYNAMIC_LIST_OF_DOUBLE list_of(const std::vector<double>& values) {
  DYNAMIC_LIST_OF_DOUBLE l;
  l.init_list_of_double(4);
  for (double v : values) l.add_to_list_of_double(v);
  return l;
}

// Three cases on six instances make batches of two runs; five runs take three batches, the
// last of which has no run 6 to make, and every comparison of a case is scored.
TEST(TunerRuns, ScanBatchesHandEachInstanceItsRunAndCase) {
  RECORDING_TUNER tuner(3, 6, 2);
  tuner.nb_runs = 5;
  ConsoleCapture console;
  tuner.scan_parameter_sets();
  const std::vector<APPLIED> normalised = {{1, 2}, {3, 4}, {5, 6}};
  EXPECT_EQ(tuner.normalised, normalised);
  // Instance l serves case (l - 1) mod 3 + 1 of run 2(b - 1) + (l - 1) / 3 + 1 in batch b.
  const struct {
    int32_t instance;
    std::vector<int32_t> runs;
    int32_t case_number;
  } expected[] = {{1, {1, 3, 5}, 1}, {2, {1, 3, 5}, 2}, {3, {1, 3, 5}, 3},
                  {4, {2, 4}, 1},    {5, {2, 4}, 2},    {6, {2, 4}, 3}};
  for (const auto& e : expected) {
    const auto i = static_cast<size_t>(e.instance);
    std::vector<APPLIED> applied;
    std::vector<COMPARED> compared;
    for (int32_t r : e.runs) {
      applied.emplace_back(e.instance, r);
      for (int32_t j = 1; j <= 2; ++j) compared.emplace_back(e.instance, r, e.case_number, j);
    }
    EXPECT_EQ(tuner.applied[i], applied) << e.instance;
    EXPECT_EQ(tuner.compared[i], compared) << e.instance;
    EXPECT_EQ(tuner.runs_of(e.instance), static_cast<int32_t>(e.runs.size())) << e.instance;
  }
  EXPECT_TRUE(tuner.rows.empty());  // a scan writes no temporary rows
}

// An evaluation appends one run after the values already listed, takes nb_parameters values
// of x whatever n says, runs case e on instance e, scores comparison 1 only and gives the
// run's first factor value.
TEST(TunerRuns, EvaluationIsOneRunAfterTheListedValuesScoredOnComparisonOne) {
  RECORDING_TUNER tuner(3, 3, 2);
  tuner.nb_parameters = 2;
  tuner.parameter_values = Array1<DYNAMIC_LIST_OF_DOUBLE>(2);
  tuner.parameter_values(1) = list_of({1.0, 2.0, 3.0});
  tuner.parameter_values(2) = list_of({4.0, 5.0, 6.0});
  tuner.factor_values = Array1<DYNAMIC_LIST_OF_DOUBLE>(1);
  tuner.factor_values(1) = list_of({10.0, 20.0, 30.0, 40.0, 50.0});
  const double x[] = {0.5, 0.25, 99.0, 98.0};
  double f = 0.0;
  tuner.evaluate_model(4, x, f);
  ASSERT_EQ(tuner.parameter_values(1).count, 4);
  ASSERT_EQ(tuner.parameter_values(2).count, 4);
  EXPECT_EQ(tuner.parameter_values(1).values(4), 0.5);
  EXPECT_EQ(tuner.parameter_values(2).values(4), 0.25);
  for (int32_t e = 1; e <= 3; ++e) {
    const auto i = static_cast<size_t>(e);
    EXPECT_EQ(tuner.applied[i], std::vector<APPLIED>({{e, 4}})) << e;
    EXPECT_EQ(tuner.compared[i], std::vector<COMPARED>({{e, 4, e, 1}})) << e;
    EXPECT_EQ(tuner.runs_of(e), 1) << e;
  }
  EXPECT_EQ(tuner.normalised, std::vector<APPLIED>({{4, 4}}));
  EXPECT_EQ(tuner.rows, std::vector<APPLIED>({{4, 4}}));
  EXPECT_EQ(f, 40.0);
}

// Methods 1 and 2 run their tuning; any other method only reports the timer, which every
// method does, one ".count" line each.
TEST(TunerRuns, RunTuningTakesItsMethodThenReportsTheTimer) {
  class METHOD_TUNER : public RECORDING_TUNER {
   public:
    METHOD_TUNER() : RECORDING_TUNER(1, 1, 1) {}
    void scan_parameter_sets() override { methods.push_back("scan"); }
    void run_annealing_tuning() override { methods.push_back("annealing"); }
  };
  const std::string count_name = (test::temp_dir() / "study").string();
  const struct {
    int8_t method;
    std::vector<std::string> methods;
  } cases[] = {{0, {}}, {1, {"scan"}}, {2, {"annealing"}}, {3, {}}};
  int32_t lines = 0;
  for (const auto& c : cases) {
    METHOD_TUNER tuner;
    tuner.tuning_method = c.method;
    tuner.counter.count_name = count_name;
    tuner.counter.start_counter();
    ConsoleCapture console;
    tuner.run_tuning();
    EXPECT_EQ(tuner.methods, c.methods) << int(c.method);
    EXPECT_NE(console.text().find("cpu time"), std::string::npos) << int(c.method);
    EXPECT_NE(console.text().find("real time"), std::string::npos) << int(c.method);
    const std::string file = test::read_file(count_name + ".count");
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), ++lines) << int(c.method);
  }
}

// The mean squared difference (code 2) is minimised, every other criterion maximised; the
// annealing starts inside the box with half its widths as steps, seeds drawn below 31328 and
// 30081, and its best point and value become the tuner's.
TEST(TunerRuns, AnnealingDirectionAndStartFollowTheStudy) {
  class START_TUNER : public RECORDING_TUNER {
   public:
    START_TUNER() : RECORDING_TUNER(1, 1, 1) {}
    void anneal_tuner_parameters(SIMULATED_ANNEALING_RUN& run) override {
      seen = run;
      trial = run.trial_x != nullptr;
      run.best_x = Array1<double>(run.n);
      for (int32_t p = 1; p <= run.n; ++p) run.best_x(p) = 100.0 + p;
      run.best_f = -7.5;
    }
    SIMULATED_ANNEALING_RUN seen;
    bool trial = false;
  };
  const std::string dir = test::temp_dir().string();
  test::write_file(dir + "/sa.txt",
                   "0.001\n0.5\n5\n4\n3\n400\n-2 10\n2 30\n2 2\n5.0\n");
  const struct {
    int8_t code;
    bool maximise;
  } cases[] = {{1, true}, {2, false}, {3, true}, {4, true}, {5, true}};
  ConsoleCapture quiet;
  for (const auto& c : cases) {
    START_TUNER tuner;
    tuner.directory = dir;
    tuner.nb_parameters = 2;
    tuner.factor_codes = Array1<int8_t>(1);
    tuner.factor_codes(1) = c.code;
    tuner.run_annealing_tuning();
    const SIMULATED_ANNEALING_RUN& run = tuner.seen;
    EXPECT_EQ(run.maximise, c.maximise) << int(c.code);
    EXPECT_EQ(run.maxevl, 400);
    EXPECT_EQ(tuner.nb_runs, 400);
    EXPECT_EQ(run.trace_level, 1);
    EXPECT_TRUE(tuner.trial);
    ASSERT_EQ(run.x.size(), 2);
    ASSERT_EQ(run.vm.size(), 2);
    EXPECT_EQ(run.vm(1), 2.0);   // (2 - (-2)) / 2
    EXPECT_EQ(run.vm(2), 10.0);  // (30 - 10) / 2
    EXPECT_TRUE(run.x(1) >= -2.0 && run.x(1) < 2.0) << run.x(1);
    EXPECT_TRUE(run.x(2) >= 10.0 && run.x(2) < 30.0) << run.x(2);
    EXPECT_TRUE(run.seed1 >= 0 && run.seed1 < 31328) << run.seed1;
    EXPECT_TRUE(run.seed2 >= 0 && run.seed2 < 30081) << run.seed2;
    EXPECT_EQ(run.last_values.size(), 3);
    ASSERT_EQ(tuner.best_parameters.size(), 2);
    EXPECT_EQ(tuner.best_parameters(1), 101.0);
    EXPECT_EQ(tuner.best_parameters(2), 102.0);
    EXPECT_EQ(tuner.best_objective, -7.5);
  }
}

}  // namespace
}  // namespace nolt
