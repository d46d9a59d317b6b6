#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>

#include <omp.h>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "python_api/tuner/tuner.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A model of a few exchange points with two values each; its outputs are whatever the test
// puts there. It records what the tuner asks of it.
class FAKE_CASE_MODEL : public MESH_GEN {
 public:
  std::vector<VERTEX> exchange_points;
  Array2<double> current;  // points x 2, the values the model holds
  Array2<double> outputs;
  std::vector<std::string> calls;
  int32_t lists = 0;

  void initialise_model() override {}
  void impose_model_parameters() override {}
  // Set by a test: the outputs of a run from the values the model holds.
  std::function<Array2<double>(const Array2<double>&)> run;
  void compute_model() override {
    if (run) outputs = run(current);
  }
  void prepare_simulation_start() override { calls.push_back("prepare"); }
  void start_computation() override { calls.push_back("start"); }
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter) override {
    EXPECT_EQ(location_code, -1);
    EXPECT_EQ(filter, nullptr);
    auto points = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
    points->resize_exchange_list_of_vertex(static_cast<int32_t>(exchange_points.size()));
    for (size_t k = 0; k < exchange_points.size(); ++k)
      points->vertices(static_cast<int64_t>(k + 1)) = exchange_points[k];
    return points;
  }
  void make_exchange_lists(int32_t exchange_type, int32_t location_code,
                           EXCHANGE_LIST_OF_VERTEX& points,
                           std::array<int32_t, 2>& result) override {
    EXPECT_EQ(exchange_type, 5);
    EXPECT_EQ(location_code, -1);
    EXPECT_EQ(points.vertex_count, static_cast<int32_t>(exchange_points.size()));
    result = {++lists, 2};
  }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* values, int32_t& n, int32_t& m, int32_t position) override {
    EXPECT_EQ(position, lists);
    for (int32_t j = 1; j <= m; ++j)
      for (int32_t k = 1; k <= n; ++k) values[k - 1 + (j - 1) * n] = current(k, j);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* values, int32_t& n, int32_t& m,
                                int32_t position) override {
    EXPECT_EQ(position, lists);
    calls.push_back("put");
    for (int32_t j = 1; j <= m; ++j)
      for (int32_t k = 1; k <= n; ++k) current(k, j) = values[k - 1 + (j - 1) * n];
  }
  void list_parameters(Array1<int32_t>&, int32_t&, int32_t&) override {}
  double* get_value_pointer_by_kind(int32_t, std::optional<int32_t>, std::optional<int32_t>,
                                    double, double, double) override {
    return nullptr;
  }
  INFILTRATION_ZONE* get_infiltration_zone(int32_t) override { return nullptr; }
  HEADER_NOLT_ARRAY get_mesh_header() override { return {}; }
  Array2<double> get_model_outputs() override { return outputs; }
};

VERTEX at(double x, double y) {
  VERTEX v;
  v.x = x;
  v.y = y;
  return v;
}

DYNAMIC_LIST_OF_DOUBLE list_of(std::vector<double> values) {
  DYNAMIC_LIST_OF_DOUBLE l;
  l.init_list_of_double(4);
  for (double v : values) l.add_to_list_of_double(v);
  return l;
}

TEST(Tuner, RunParametersGoToTheFirstMatchingPointOfEachPosition) {
  TUNER tuner;
  auto owned = std::make_unique<FAKE_CASE_MODEL>();
  FAKE_CASE_MODEL& m = *owned;
  m.exchange_points = {at(0, 0), at(10, 0), at(10.0005, 0), at(20, 0)};
  m.current = Array2<double>(4, 2);
  for (int k = 1; k <= 4; ++k) {
    m.current(k, 1) = 100 + k;
    m.current(k, 2) = 200 + k;
  }
  tuner.models.push_back(std::move(owned));
  tuner.nb_parameters = 2;
  tuner.parameter_values = Array1<DYNAMIC_LIST_OF_DOUBLE>(2);
  tuner.parameter_values(1) = list_of({1.5, 2.5, 3.5});
  tuner.parameter_values(2) = list_of({-1, -2, -3});
  tuner.parameter_pointers = Array1<int8_t>(2);
  tuner.parameter_pointers(1) = 2;  // parameter 1 sets the second value of a point
  tuner.parameter_pointers(2) = 1;
  // Position 1 at x = 10 matches points 2 and 3 (within 0.001); position 2 matches no point.
  Array2<double> where(2, 5);
  const double rows[2][5] = {{10, 0, 0, 1, 2}, {55, 5, 0, 2, 1}};
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 5; ++c) where(r, c) = rows[r - 1][c - 1];
  tuner.positions.set_parameters_position(where, 2, 2);

  tuner.apply_run_parameters(1, 3);

  EXPECT_EQ(m.calls, (std::vector<std::string>{"prepare", "put", "start"}));
  const double expected[4][2] = {{101, 201}, {-3, 3.5}, {103, 203}, {104, 204}};
  for (int k = 1; k <= 4; ++k)
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(m.current(k, j), expected[k - 1][j - 1]) << k << j;

  // Every application appends one more exchange list to the instance.
  tuner.apply_run_parameters(1, 1);
  EXPECT_EQ(m.lists, 2);
  EXPECT_EQ(m.current(2, 2), 1.5);
}

TEST(Tuner, ComparisonFileNamesHaveFourDigitNumbers) {
  EXPECT_EQ(tuner_comparison_file_name("/d/study", 12, 3, 2), "/d/study/run_0012_0003_comp_0002.txt");
  EXPECT_EQ(tuner_comparison_file_name("/d/study", 12345, 3, 2), "/d/study/run_****_0003_comp_0002.txt");
  EXPECT_EQ(tuner_comparison_file_name("s", 1, 9999, 10000), "s/run_0001_9999_comp_****.txt");
}

// Series of (time, value) pairs in columns 1 and 2.
Array2<double> series(const std::vector<double>& t, const std::vector<double>& v) {
  Array2<double> a(static_cast<int64_t>(t.size()), 2);
  for (size_t k = 0; k < t.size(); ++k) {
    a(static_cast<int64_t>(k + 1), 1) = t[k];
    a(static_cast<int64_t>(k + 1), 2) = v[k];
  }
  return a;
}

double nash_sutcliffe(const std::vector<double>& ref, const std::vector<double>& sim) {
  double mean = 0;
  for (double r : ref) mean += r / static_cast<double>(ref.size());
  double num = 0, den = 0;
  for (size_t k = 0; k < ref.size(); ++k) {
    num += (sim[k] - ref[k]) * (sim[k] - ref[k]);
    den += (ref[k] - mean) * (ref[k] - mean);
  }
  return 1 - num / den;
}

double mean_squared(const std::vector<double>& ref, const std::vector<double>& sim) {
  double s = 0;
  for (size_t k = 0; k < ref.size(); ++k) s += (sim[k] - ref[k]) * (sim[k] - ref[k]);
  return s / static_cast<double>(ref.size());
}

// The study's factors, by criterion code, their lists empty.
void set_factors(TUNER& tuner, const std::vector<int8_t>& codes, int32_t increment) {
  const auto n = static_cast<int32_t>(codes.size());
  tuner.nb_comparison_factors = n;
  tuner.factor_codes = Array1<int8_t>(n);
  tuner.factor_values = Array1<DYNAMIC_LIST_OF_DOUBLE>(n);
  for (int32_t q = 1; q <= n; ++q) {
    tuner.factor_codes(q) = codes[static_cast<size_t>(q - 1)];
    tuner.factor_values(q).init_list_of_double(increment);
  }
}

// Comparisons of output series 1 against reference series 1: their types and the factors fed.
void set_comparisons(TUNER& tuner, const std::vector<int8_t>& types,
                     const std::vector<std::vector<int32_t>>& fed) {
  COMPARISON_METHOD& c = tuner.comparison_method;
  const auto n = static_cast<int32_t>(types.size());
  c.nb_comparisons = n;
  c.mesh_index = Array1<int32_t>(n);
  c.file_index = Array1<int32_t>(n);
  c.nb_factors = Array1<int32_t>(n);
  c.comparison_type = Array1<int8_t>(n);
  c.factors = Array1<DYNAMIC_LIST_OF_INTEGER>(n);
  for (int32_t j = 1; j <= n; ++j) {
    c.mesh_index(j) = 1;
    c.file_index(j) = 1;
    c.comparison_type(j) = types[static_cast<size_t>(j - 1)];
    c.nb_factors(j) = static_cast<int32_t>(fed[static_cast<size_t>(j - 1)].size());
    c.factors(j).init_list_of_integer(1);
    for (int32_t q : fed[static_cast<size_t>(j - 1)]) c.factors(j).add_to_list_of_integer(q);
  }
}

TEST(Tuner, CaseCriteriaAreWeightedMeansOverTheCases) {
  const auto dir = test::temp_dir();
  TUNER tuner;
  tuner.directory = dir.string();
  tuner.nb_cases = 2;
  tuner.case_weights = Array1<double>(2);
  tuner.case_weights(1) = 1;
  tuner.case_weights(2) = 3;
  const std::vector<double> ref = {1, 3, 6, 4, 2};
  const std::vector<std::vector<double>> sim = {{1.2, 2.5, 6.5, 3.0, 2.4}, {1, 3.1, 5.9, 4.2, 2}};
  // Reference times of 59.9 enter as 59, the model's own times.
  const std::vector<double> ref_times = {0, 59.9, 120, 180, 240};
  const std::vector<double> sim_times = {0, 59, 120, 180, 240};
  tuner.comparison_data = Array1<COMPARISON_DATA>(2);
  for (int s = 1; s <= 2; ++s) {
    tuner.comparison_data(s).values = series(ref_times, ref);
    auto model = std::make_unique<FAKE_CASE_MODEL>();
    model->outputs = series(sim_times, sim[s - 1]);
    tuner.models.push_back(std::move(model));
  }
  // Factors: 1 Nash-Sutcliffe, 2 mean squared difference, 3 a code without criterion.
  // Factors: 1 Nash-Sutcliffe, 2 mean squared difference, 3 a code without criterion.
  set_factors(tuner, {1, 2, 6}, 1);
  // Comparison 1 feeds factors 1, 2 and 3, comparison 2 factor 1 again; comparison 3 is of a
  // type the tuner does not compare.
  set_comparisons(tuner, {1, 2, 3}, {{1, 2, 3}, {1}, {1}});

  const int32_t run = 2;
  for (int s = 1; s <= 2; ++s)
    for (int j = 1; j <= 3; ++j) tuner.compare_case_results(s, run, s, j);
  tuner.normalise_factor_values(1, run);

  const double nse = (1 * 2 * nash_sutcliffe(ref, sim[0]) + 3 * 2 * nash_sutcliffe(ref, sim[1])) / 4;
  const double mse = (1 * mean_squared(ref, sim[0]) + 3 * mean_squared(ref, sim[1])) / 4;
  ASSERT_EQ(tuner.factor_values(1).values.size() >= run, true);
  EXPECT_TRUE(test::close(tuner.factor_values(1).values(run), nse, 1e-12, 1e-12));
  EXPECT_TRUE(test::close(tuner.factor_values(2).values(run), mse, 1e-12, 1e-12));
  EXPECT_EQ(tuner.factor_values(3).values(run), 0.0);
  EXPECT_EQ(tuner.factor_values(1).values(1), 0.0);  // run 1 grew in as 0 and stays 0

  EXPECT_TRUE(std::filesystem::exists(dir / "run_0002_0002_comp_0001.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir / "run_0002_0001_comp_0002.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "run_0002_0001_comp_0003.txt"));
  const std::string file = test::read_file(dir / "run_0002_0001_comp_0001.txt");
  EXPECT_NE(file.find("\n       59\t"), std::string::npos) << file;
}

// A case whose model run failed scores no value on its factors, whatever outputs the model
// left, and writes no comparison file; the other case of the run is scored as usual.
TEST(Tuner, AFailedModelRunScoresNoValue) {
  const auto dir = test::temp_dir();
  TUNER tuner;
  tuner.directory = dir.string();
  tuner.nb_cases = 2;
  tuner.case_weights = Array1<double>(2);
  tuner.case_weights(1) = 1;
  tuner.case_weights(2) = 3;
  const std::vector<double> times = {0, 60, 120, 180, 240};
  const std::vector<double> ref = {1, 3, 6, 4, 2};
  tuner.comparison_data = Array1<COMPARISON_DATA>(2);
  for (int s = 1; s <= 2; ++s) {
    tuner.comparison_data(s).values = series(times, ref);
    auto model = std::make_unique<FAKE_CASE_MODEL>();
    model->outputs = series(times, ref);  // a perfect fit, were it a run
    tuner.models.push_back(std::move(model));
  }
  set_factors(tuner, {1, 2, 6}, 1);
  set_comparisons(tuner, {1}, {{1, 2, 3}});
  tuner.model(2).run_status = 4;
  ConsoleCapture console;
  for (int s = 1; s <= 2; ++s) tuner.compare_case_results(s, 1, s, 1);
  tuner.normalise_factor_values(1, 1);
  EXPECT_TRUE(std::isnan(tuner.factor_values(1).values(1)));
  EXPECT_TRUE(std::isnan(tuner.factor_values(2).values(1)));
  EXPECT_EQ(tuner.factor_values(3).values(1), 0.0);
  EXPECT_NE(console.text().find(" WARNING: the run 1 of case 2 failed (status 4); its comparison "
                                "1 scores no value\n"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir / "run_0001_0001_comp_0001.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "run_0001_0002_comp_0001.txt"));
}

// The comparison file goes into the study directory without its trailing blanks, the folder
// that holds the study's other files.
TEST(Tuner, ComparisonFileGoesIntoTheDirectoryWithoutTrailingBlanks) {
  const auto dir = test::temp_dir();
  TUNER tuner;
  tuner.directory = dir.string() + "   ";
  tuner.nb_cases = 1;
  tuner.case_weights = Array1<double>(1);
  tuner.case_weights(1) = 2;
  const std::vector<double> times = {0, 60, 120};
  tuner.comparison_data = Array1<COMPARISON_DATA>(1);
  tuner.comparison_data(1).values = series(times, {1, 3, 2});
  auto model = std::make_unique<FAKE_CASE_MODEL>();
  model->outputs = series(times, {1, 2, 2});
  tuner.models.push_back(std::move(model));
  set_factors(tuner, {2}, 1);
  set_comparisons(tuner, {1}, {{1}});
  ConsoleCapture quiet;
  tuner.compare_case_results(1, 7, 1, 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "run_0007_0001_comp_0001.txt"));
  // Mean squared difference 1/3, weighted by 2.
  EXPECT_TRUE(test::close(tuner.factor_values(1).values(7), 2.0 / 3.0, 1e-15, 1e-15));
}

// A reference time that whole 64-bit seconds cannot hold, or no number, is no time of a series:
// the comparison stops naming its row, case, column and the study's "compare.txt", and writes no
// comparison file.
TEST(Tuner, ReferenceTimesBeyondSixtyFourBitSecondsStop) {
  const auto dir = test::temp_dir();
  for (const double bad : {1e30, -9.3e18, std::numeric_limits<double>::quiet_NaN()}) {
    TUNER tuner;
    tuner.directory = dir.string();
    tuner.nb_cases = 2;
    tuner.case_weights = Array1<double>(2);
    tuner.case_weights(1) = tuner.case_weights(2) = 1;
    tuner.comparison_data = Array1<COMPARISON_DATA>(2);
    for (int s = 1; s <= 2; ++s) {
      tuner.comparison_data(s).values = series({0, s == 2 ? bad : 60, 120}, {1, 2, 3});
      auto model = std::make_unique<FAKE_CASE_MODEL>();
      model->outputs = series({0, 60, 120}, {1, 2, 3});
      tuner.models.push_back(std::move(model));
    }
    set_factors(tuner, {1}, 1);
    set_comparisons(tuner, {1}, {{1}});
    tuner.compare_case_results(1, 1, 1, 1);  // case 1 holds good times
    ConsoleCapture console;
    try {
      tuner.compare_case_results(2, 1, 2, 1);
      ADD_FAILURE() << "no stop for " << bad;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "The reference time of row 2 of case 2 (column 1) in " +
                                 dir.string() + "/compare.txt is no time in seconds :" +
                                 list_directed_double(bad));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "run_0001_0002_comp_0001.txt")) << bad;
  }
}

// A reference written from its last time to its first, or with rows out of order, is the same
// series: each factor scores it bit for bit as the series in time order, and the comparison
// file holds the same lines.
TEST(Tuner, ReferenceRowsInAnyOrderScoreAsInTimeOrder) {
  const auto dir = test::temp_dir();
  const std::vector<std::vector<size_t>> orders = {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {2, 0, 4, 1, 3}};
  const std::vector<double> times = {0, 30, 90, 150, 240};
  const std::vector<double> ref = {1, 2.5, 6, 3.5, 2};
  for (const int8_t code : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(static_cast<int>(code));
    std::vector<double> scored;
    std::vector<std::string> files;
    for (const auto& order : orders) {
      TUNER tuner;
      tuner.directory = dir.string();
      tuner.nb_cases = 1;
      tuner.case_weights = Array1<double>(1);
      tuner.case_weights(1) = 1;
      tuner.comparison_data = Array1<COMPARISON_DATA>(1);
      std::vector<double> t, v;
      for (const size_t k : order) {
        t.push_back(times[k]);
        v.push_back(ref[k]);
      }
      tuner.comparison_data(1).values = series(t, v);
      auto model = std::make_unique<FAKE_CASE_MODEL>();
      model->outputs = series({0, 60, 120, 180, 240}, {1.2, 4, 5.5, 3, 2.4});
      tuner.models.push_back(std::move(model));
      set_factors(tuner, {code}, 1);
      set_comparisons(tuner, {1}, {{1}});
      ConsoleCapture quiet;
      tuner.compare_case_results(1, 1, 1, 1);
      scored.push_back(tuner.factor_values(1).values(1));
      files.push_back(test::read_file(dir / "run_0001_0001_comp_0001.txt"));
    }
    ASSERT_TRUE(std::isfinite(scored[0]));
    for (size_t o = 1; o < orders.size(); ++o) {
      EXPECT_EQ(scored[o], scored[0]) << o;
      EXPECT_EQ(files[o], files[0]) << o;
    }
  }
}

// A reference that no gauge measured at any compared time, whether every row is a no-data
// marker or no number or the one measure lies past the run's times, leaves nothing to judge:
// whatever the factor, the comparison stops with the study's "compare.txt", the case, the
// columns and a value, and writes no comparison file.
TEST(Tuner, AReferenceMeasuredNowhereStops) {
  const auto dir = test::temp_dir();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::vector<double> times, values;
  } references[] = {
      {{0, 60, 120}, {-9999, -9999, -9999}},
      {{0, 60, 120}, {nan, -99999, nan}},
      {{0, 120, 240}, {-9999, -9999, 5}},
  };
  for (const int8_t code : {1, 2, 3, 4, 5}) {
    for (const auto& r : references) {
      SCOPED_TRACE(std::to_string(code) + " " + list_directed_double(r.values[0]));
      TUNER tuner;
      tuner.directory = dir.string();
      tuner.nb_cases = 1;
      tuner.case_weights = Array1<double>(1);
      tuner.case_weights(1) = 1;
      tuner.comparison_data = Array1<COMPARISON_DATA>(1);
      tuner.comparison_data(1).values = series(r.times, r.values);
      auto model = std::make_unique<FAKE_CASE_MODEL>();
      model->outputs = series({0, 60, 120}, {1, 2, 3});
      tuner.models.push_back(std::move(model));
      set_factors(tuner, {code}, 1);
      set_comparisons(tuner, {1}, {{1}});
      ConsoleCapture console;
      try {
        tuner.compare_case_results(1, 1, 1, 1);
        ADD_FAILURE() << "no stop; the factor is " << tuner.factor_values(1).values(1);
      } catch (const ProcessStop& e) {
        EXPECT_EQ(e.message(), "The reference series of comparison 1 (columns 1 and 2) of case 1 in " +
                                   dir.string() +
                                   "/compare.txt holds no measured value over the simulated "
                                   "times 0 to 120; row 1 is" +
                                   list_directed_double(r.values[0]));
      }
      EXPECT_FALSE(std::filesystem::exists(dir / "run_0001_0001_comp_0001.txt"));
    }
  }
}

// A model's output time that 64-bit seconds cannot hold, or no number (a run that broke
// down), stops naming its row, column and the model's outputs, where its conversion had no
// defined result; no comparison file is written.
TEST(Tuner, SimulatedTimesBeyondSixtyFourBitSecondsStop) {
  const auto dir = test::temp_dir();
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), 1e30,
                           -std::numeric_limits<double>::infinity()}) {
    TUNER tuner;
    tuner.directory = dir.string();
    tuner.nb_cases = 1;
    tuner.case_weights = Array1<double>(1);
    tuner.case_weights(1) = 1;
    tuner.comparison_data = Array1<COMPARISON_DATA>(1);
    tuner.comparison_data(1).values = series({0, 60, 120}, {1, 2, 3});
    auto model = std::make_unique<FAKE_CASE_MODEL>();
    model->outputs = series({0, 60, bad}, {1, 2, 3});
    tuner.models.push_back(std::move(model));
    set_factors(tuner, {1}, 1);
    set_comparisons(tuner, {1}, {{1}});
    ConsoleCapture console;
    try {
      tuner.compare_case_results(1, 1, 1, 1);
      ADD_FAILURE() << "no stop for " << bad;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "The simulated time of row 3 (column 1) of the outputs of model 1 "
                             "for case 1 is no time in seconds :" +
                                 list_directed_double(bad));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "run_0001_0001_comp_0001.txt")) << bad;
  }
}

// The numbers of the study files that index the model's exchange values and outputs, the
// tuned parameters and the factors are met where they are used: one that names no entry
// stops with its file and value instead of reading or writing outside the arrays.
TEST(Tuner, StudyNumbersThatNameNoEntryStop) {
  const auto dir = test::temp_dir();
  const std::string study = dir.string();
  struct Case {
    const char* what;
    std::function<void(TUNER&)> spoil;
    bool apply;  // met by apply_run_parameters, else by compare_case_results
    std::string message;
  };
  const std::vector<Case> cases{
      {"parameter number 3 of 2", [](TUNER& t) { t.positions.parameter_indices(1, 1) = 3; }, true,
       "The parameter number is 3 in " + study + "/param.where, outside 1 to 2"},
      {"parameter number 0", [](TUNER& t) { t.positions.parameter_indices(1, 1) = 0; }, true,
       "The parameter number is 0 in " + study + "/param.where, outside 1 to 2"},
      {"exchange value 3 of 2", [](TUNER& t) { t.parameter_pointers(1) = 3; }, true,
       "The exchange value number of parameter 1 is 3 in " + study +
           "/param.pointer, outside 1 to 2"},
      {"output series 2 of 1", [](TUNER& t) { t.comparison_method.mesh_index(1) = 2; }, false,
       "The output series of comparison 1 (model 1) is 2 in " + study +
           "/compare.how, outside 1 to 1"},
      {"reference series 0", [](TUNER& t) { t.comparison_method.file_index(1) = 0; }, false,
       "The reference series of comparison 1 (case 1) is 0 in " + study +
           "/compare.how, outside 1 to 1"},
      {"factor 2 of 1", [](TUNER& t) { t.comparison_method.factors(1).values(1) = 2; }, false,
       "The factor number of comparison 1 is 2 in " + study + "/compare.how, outside 1 to 1"},
  };
  for (const Case& c : cases) {
    TUNER tuner;
    tuner.directory = study;
    tuner.nb_cases = 1;
    tuner.case_weights = Array1<double>(1);
    tuner.case_weights(1) = 1;
    tuner.comparison_data = Array1<COMPARISON_DATA>(1);
    tuner.comparison_data(1).values = series({0, 60, 120}, {1, 2, 3});
    auto owned = std::make_unique<FAKE_CASE_MODEL>();
    owned->exchange_points = {at(0, 0)};
    owned->current = Array2<double>(1, 2);
    owned->outputs = series({0, 60, 120}, {1, 2, 3});
    FAKE_CASE_MODEL& model = *owned;
    tuner.models.push_back(std::move(owned));
    tuner.nb_parameters = 2;
    tuner.parameter_values = Array1<DYNAMIC_LIST_OF_DOUBLE>(2);
    tuner.parameter_values(1) = list_of({1.5});
    tuner.parameter_values(2) = list_of({2.5});
    tuner.parameter_pointers = Array1<int8_t>(2);
    tuner.parameter_pointers(1) = 1;
    tuner.parameter_pointers(2) = 2;
    Array2<double> where(1, 4);
    where(1, 4) = 1;  // the position at (0, 0) sets parameter 1
    tuner.positions.set_parameters_position(where, 1, 1);
    set_factors(tuner, {1}, 1);
    set_comparisons(tuner, {1}, {{1}});
    c.spoil(tuner);
    ConsoleCapture console;
    try {
      if (c.apply) {
        tuner.apply_run_parameters(1, 1);
      } else {
        tuner.compare_case_results(1, 1, 1, 1);
      }
      ADD_FAILURE() << "no stop: " << c.what;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), c.message) << c.what;
    }
    EXPECT_EQ(model.current(1, 1), 0.0) << c.what;  // nothing imposed
    EXPECT_FALSE(std::filesystem::exists(dir / "run_0001_0001_comp_0001.txt")) << c.what;
  }
}

TEST(Tuner, WeightsSummingToZeroGiveNonFiniteFactors) {
  TUNER tuner;
  tuner.case_weights = Array1<double>(2);
  tuner.case_weights(1) = 1;
  tuner.case_weights(2) = -1;
  tuner.nb_comparison_factors = 1;
  tuner.factor_values = Array1<DYNAMIC_LIST_OF_DOUBLE>(1);
  tuner.factor_values(1) = list_of({0.5});
  tuner.normalise_factor_values(1, 1);
  EXPECT_FALSE(std::isfinite(tuner.factor_values(1).values(1)));
}

// Two cases, instances serving them in turn; an instance's output is the reference shape
// scaled by parameter 1 / 10 (parameter 1 sets value 1 of the exchange point at the origin).
const std::vector<double> shape = {1, 3, 6, 4, 2};
const std::vector<double> times = {0, 60, 120, 180, 240};

// One tuned parameter, pointer 1, placed at the first exchange point, with its listed values.
void tune_the_first_point(TUNER& tuner, const std::vector<double>& values) {
  tuner.nb_parameters = 1;
  tuner.parameter_values = Array1<DYNAMIC_LIST_OF_DOUBLE>(1);
  tuner.parameter_values(1) = list_of(values);
  tuner.parameter_pointers = Array1<int8_t>(1);
  tuner.parameter_pointers(1) = 1;
  Array2<double> where(1, 4);
  where(1, 4) = 1;
  tuner.positions.set_parameters_position(where, 1, 1);
}

void scan_study(TUNER& tuner, int32_t instances, const std::string& dir) {
  tuner.directory = dir;
  tuner.generic_name = dir + "/simul";
  tuner.nb_cases = 2;
  tuner.case_weights = Array1<double>(2);
  tuner.case_weights(1) = 1;
  tuner.case_weights(2) = 2;
  tuner.comparison_data = Array1<COMPARISON_DATA>(2);
  for (int s = 1; s <= 2; ++s) {
    std::vector<double> ref = shape;
    for (double& v : ref) v *= s == 1 ? 1.0 : 1.1;
    tuner.comparison_data(s).values = series(times, ref);
  }
  tuner.nb_instances = instances;
  for (int i = 1; i <= instances; ++i) {
    auto m = std::make_unique<FAKE_CASE_MODEL>();
    m->exchange_points = {at(0, 0)};
    m->current = Array2<double>(1, 2);
    m->run = [](const Array2<double>& held) {
      std::vector<double> v = shape;
      for (double& x : v) x *= held(1, 1) / 10;
      return series(times, v);
    };
    tuner.models.push_back(std::move(m));
  }
  tune_the_first_point(tuner, {5, 10, 11, 15, 20});
  tuner.nb_runs = 5;
  set_factors(tuner, {2, 1}, 5);
  set_comparisons(tuner, {1}, {{1, 2}});
  tuner.tuning_method = 1;
}

TEST(Tuner, ScannedRunsAgreeOnOneAndFourThreadsWithRunsMadeOneByOne) {
  const std::vector<double> values = {5, 10, 11, 15, 20};
  std::vector<std::vector<double>> got;
  for (int threads : {1, 4}) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    TUNER tuner;
    // 4 instances: two runs of the two cases per batch, the last batch half empty.
    scan_study(tuner, 4, test::temp_dir().string());
    ConsoleCapture console;
    tuner.scan_parameter_sets();
    omp_set_num_threads(saved);
    got.push_back({});
    for (int r = 1; r <= 5; ++r) got.back().push_back(tuner.factor_values(1).values(r));
    EXPECT_EQ(tuner.factor_values(1).values(6), 0.0);  // run 6 of the last batch: grown, 0
  }
  for (int r = 1; r <= 5; ++r) {
    std::vector<double> sim = shape;
    for (double& x : sim) x *= values[static_cast<size_t>(r - 1)] / 10;
    std::vector<double> ref2 = shape;
    for (double& x : ref2) x *= 1.1;
    const double expected = (1 * mean_squared(shape, sim) + 2 * mean_squared(ref2, sim)) / 3;
    EXPECT_TRUE(test::close(got[0][static_cast<size_t>(r - 1)], expected, 1e-12, 1e-12)) << r;
    EXPECT_TRUE(test::close(got[1][static_cast<size_t>(r - 1)], got[0][static_cast<size_t>(r - 1)], 0, 1e-12)) << r;
  }
}

TEST(Tuner, FactorSumsTakeTheCasesInTheirOrderWhicheverCaseEndsFirst) {
  // Three cases of weights 1, 1e-16 and 1e-16, each a mean squared difference of exactly 1:
  // case by case the sum is (1 + 1e-16) + 1e-16 = 1, in the reverse order 1 + 2e-16. The first
  // case's model runs longest, so that on three threads the last case ends first; the factor
  // still takes the cases in their order, bit for bit as on one thread, in both the scan of
  // the listed values and the annealing's evaluation.
  const double weights[] = {1.0, 1e-16, 1e-16};
  const double expected = ((1.0 * 1.0 + 1e-16 * 1.0) + 1e-16 * 1.0) / ((1.0 + 1e-16) + 1e-16);
  ASSERT_NE(expected, ((1e-16 + 1e-16) + 1.0) / ((1.0 + 1e-16) + 1e-16));
  const auto study = [&](TUNER& tuner, const std::string& dir) {
    tuner.directory = dir;
    tuner.generic_name = dir + "/simul";
    tuner.nb_cases = 3;
    tuner.nb_instances = 3;
    tuner.case_weights = Array1<double>(3);
    tuner.comparison_data = Array1<COMPARISON_DATA>(3);
    for (int s = 1; s <= 3; ++s) {
      tuner.case_weights(s) = weights[s - 1];
      tuner.comparison_data(s).values = series(times, {0, 0, 0, 0, 0});
      auto m = std::make_unique<FAKE_CASE_MODEL>();
      m->exchange_points = {at(0, 0)};
      m->current = Array2<double>(1, 2);
      m->run = [s](const Array2<double>&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(80 * (3 - s)));
        return series(times, {1, 1, 1, 1, 1});
      };
      tuner.models.push_back(std::move(m));
    }
    tune_the_first_point(tuner, {10});
    tuner.nb_runs = 1;
    set_factors(tuner, {2}, 2);
    set_comparisons(tuner, {1}, {{1}});
  };
  const int saved = omp_get_max_threads();
  for (int threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    omp_set_num_threads(threads);
    ConsoleCapture console;
    {
      TUNER tuner;
      study(tuner, test::temp_dir().string());
      tuner.scan_parameter_sets();
      EXPECT_EQ(tuner.factor_values(1).values(1), expected);
    }
    {
      TUNER tuner;
      study(tuner, test::temp_dir().string());
      tuner.parameter_values(1) = list_of({});
      const double x[] = {10.0};
      double f = 0.0;
      tuner.evaluate_model(1, x, f);
      EXPECT_EQ(f, expected);
    }
  }
  omp_set_num_threads(saved);
}

TEST(Tuner, ReportsListEveryRunAndDeleteTheTemporaryOne) {
  const std::string dir = test::temp_dir().string();
  TUNER tuner;
  scan_study(tuner, 2, dir);
  tuner.report_unit = get_free_unit();
  ASSERT_TRUE(open_unit(tuner.report_unit, dir + "/simul.tmp.rpt", "w"));
  double f = 0;
  const double x[1] = {10};
  tuner.evaluate_model(1, x, f);  // run 6, after the five listed values
  EXPECT_EQ(tuner.parameter_values(1).count, 6);
  EXPECT_EQ(f, tuner.factor_values(1).values(6));
  std::fflush(unit_file(tuner.report_unit));
  const std::vector<double> ref2 = {1.1, 3.3, 6.6, 4.4, 2.2};
  EXPECT_TRUE(test::close(f, 2 * mean_squared(ref2, shape) / 3, 1e-12, 1e-12));
  EXPECT_TRUE(test::fits_layout(test::read_file(dir + "/simul.tmp.rpt"),
                                "     6\t 1.0000E+01\t #.####E-##\t #.####E-##\t\n"))
      << test::read_file(dir + "/simul.tmp.rpt");
  tuner.best_parameters = Array1<double>(1);
  tuner.best_parameters(1) = 10;
  tuner.best_objective = f;
  tuner.write_tuner_report();
  EXPECT_FALSE(std::filesystem::exists(dir + "/simul.tmp.rpt"));
  std::istringstream report(test::read_file(dir + "/simul.rpt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(report, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u + 6u + 2u);
  const std::string stars(85, '*');
  EXPECT_EQ(lines[0], stars);
  EXPECT_EQ(lines[1], "|" + std::string(14, ' ') + "run ID| parameter  1" + std::string(7, ' ') +
                          "| factor :   2" + std::string(7, ' ') + "| factor :   1" +
                          std::string(7, ' ') + "|");
  EXPECT_EQ(lines[2], stars);
  EXPECT_EQ(lines[3], "|" + std::string(19, ' ') + "1| 5.0000E+00" + std::string(9, ' ') +
                          "| 0.0000E+00" + std::string(9, ' ') + "| 0.0000E+00" +
                          std::string(9, ' ') + "|");
  EXPECT_EQ(lines[9], stars);
  EXPECT_EQ(lines[10].size(), 85u);
  EXPECT_EQ(lines[10].substr(0, 33), "Best run :" + std::string(12, ' ') + " 1.0000E+01");
}

// A scan of four runs over two parameters and one factor: the final table has no best-run line
// and the temporary report still goes. Numbers beyond their forms: factor values that are no
// finite number show as words right-aligned in their 11 characters, a run number beyond six
// digits as six asterisks in the temporary rows.
TEST(Tuner, ScanReportAndNumbersBeyondTheirForms) {
  const std::string dir = test::temp_dir().string();
  const double inf = std::numeric_limits<double>::infinity();
  TUNER tuner;
  tuner.generic_name = dir + "/scan   ";
  tuner.nb_parameters = 2;
  tuner.parameter_values = Array1<DYNAMIC_LIST_OF_DOUBLE>(2);
  tuner.parameter_values(1) = list_of({1, 2, 3, 4});
  tuner.parameter_values(2) = list_of({-0.5, 0, 12.5, 1e-120});
  tuner.nb_comparison_factors = 1;
  tuner.factor_codes = Array1<int8_t>(1);
  tuner.factor_codes(1) = 1;
  tuner.factor_values = Array1<DYNAMIC_LIST_OF_DOUBLE>(1);
  tuner.factor_values(1) = list_of({std::nan(""), inf, -inf, 0.25});
  tuner.report_unit = get_free_unit();
  ASSERT_TRUE(open_unit(tuner.report_unit, dir + "/scan.tmp.rpt", "w"));
  tuner.write_run_rows(2, 3);
  tuner.write_run_rows(1000000, 1000000);
  std::fflush(unit_file(tuner.report_unit));
  EXPECT_EQ(test::read_file(dir + "/scan.tmp.rpt"),
            "     2\t 2.0000E+00\t 0.0000E+00\t   Infinity\t\n"
            "     3\t 3.0000E+00\t 1.2500E+01\t  -Infinity\t\n"
            "******\t 0.0000E+00\t 0.0000E+00\t 0.0000E+00\t\n");
  tuner.write_tuner_report();
  EXPECT_FALSE(std::filesystem::exists(dir + "/scan.tmp.rpt"));
  EXPECT_EQ(tuner.report_unit, 0);
  const std::string stars(85, '*');
  const auto cell = [](const std::string& content) {
    return "|" + content + std::string(20 - content.size(), ' ');
  };
  const auto run = [&](int r, const std::string& p1, const std::string& p2, const std::string& f) {
    return "|" + std::string(19, ' ') + std::to_string(r) + cell(p1) + cell(p2) + cell(f) + "|\n";
  };
  EXPECT_EQ(test::read_file(dir + "/scan.rpt"),
            stars + "\n|" + std::string(14, ' ') + "run ID" + cell(" parameter  1") +
                cell(" parameter  2") + cell(" factor :   1") + "|\n" + stars + "\n" +
                run(1, " 1.0000E+00", "-5.0000E-01", "        NaN") +
                run(2, " 2.0000E+00", " 0.0000E+00", "   Infinity") +
                run(3, " 3.0000E+00", " 1.2500E+01", "  -Infinity") +
                run(4, " 4.0000E+00", " 1.0000-120", " 2.5000E-01") + stars + "\n");
}

// The mean squared difference (factor 1) makes the annealing minimise: over [5, 15] its best
// point lies near the weighted best scale of the two cases, 10 * (1 + 2 * 1.1) / 3.
TEST(Tuner, AnnealingMinimisesTheMeanSquaredDifference) {
  const std::string dir = test::temp_dir().string();
  TUNER tuner;
  scan_study(tuner, 2, dir);
  tuner.tuning_method = 2;
  test::write_file(dir + "/sa.txt", "0.0001\n0.5\n5\n5\n3\n400\n5\n15\n2\n5.0\n");
  tuner.report_unit = get_free_unit();
  ASSERT_TRUE(open_unit(tuner.report_unit, dir + "/simul.tmp.rpt", "w"));
  fix_calibration_random_seed(1234);
  ConsoleCapture console;
  tuner.run_tuning();
  fix_calibration_random_seed(std::nullopt);
  EXPECT_EQ(tuner.nb_runs, 400);
  ASSERT_EQ(tuner.best_parameters.size(), 1);
  EXPECT_TRUE(test::close(tuner.best_parameters(1), 10.0 * 3.2 / 3, 0.05, 0)) << tuner.best_parameters(1);
  // Every evaluation follows the five listed values and leaves one temporary row.
  const int32_t evaluations = tuner.parameter_values(1).count - 5;
  EXPECT_GT(evaluations, 0);
  std::fflush(unit_file(tuner.report_unit));
  const std::string rows = test::read_file(dir + "/simul.tmp.rpt");
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), evaluations);
  EXPECT_LE(tuner.best_objective, tuner.factor_values(1).values(6));
}

// The annealing's settings of "sa.txt" that no annealing can run, and a study without a tuned
// parameter or a comparison factor, stop naming the file and the value before any evaluation.
TEST(Tuner, AnnealingSettingsThatNoAnnealingCanRunStop) {
  class SETTINGS_TUNER : public TUNER {
   public:
    void anneal_tuner_parameters(SIMULATED_ANNEALING_RUN& run) override {
      annealed = true;
      run.best_x = run.x;
      lowest = run.lb(1);
      highest = run.ub(1);
    }
    bool annealed = false;
    double lowest = 0.0, highest = 0.0;
  };
  const std::string dir = test::temp_dir().string();
  const std::string sa = dir + "/sa.txt";
  const struct {
    int32_t parameters;
    int32_t factors;
    std::string settings;
    std::string message;  // empty: the annealing runs
  } cases[] = {
      {1, 1, "0.001\n0.5\n5\n5\n3\n400\n5\n15\n2\n5.0\n", ""},
      {0, 1, "0.001\n0.5\n5\n5\n3\n400\n5\n15\n2\n5.0\n",
       "The annealing tunes at least one parameter; " + dir + "/param.what lists 0"},
      {-2, 1, "0.001\n0.5\n5\n5\n3\n400\n5\n15\n2\n5.0\n",
       "The annealing tunes at least one parameter; " + dir + "/param.what lists -2"},
      {1, 0, "0.001\n0.5\n5\n5\n3\n400\n5\n15\n2\n5.0\n",
       "The annealing scores the first comparison factor; " + dir + "/comp_factors.txt lists none"},
      {1, 1, "0.001\n0.5\n0\n5\n3\n400\n5\n15\n2\n5.0\n",
       "The value \"ns\" of " + sa + " must be at least 1; it is 0"},
      {1, 1, "0.001\n0.5\n5\n5\n-1\n400\n5\n15\n2\n5.0\n",
       "The value \"neps\" of " + sa + " must be at least 1; it is -1"},
      {1, 1, "0.001\n0.5\n5\n0\n3\n400\n5\n15\n2\n5.0\n",
       "The value \"nt\" of " + sa + " must be at least 1; it is 0"},
      {1, 1, "-0.001\n0.5\n5\n5\n3\n400\n5\n15\n2\n5.0\n",
       "The value \"eps\" of " + sa + " must be a number at or above 0; it is" +
           list_directed_double(-0.001)},
      {1, 1, "nan\n0.5\n5\n5\n3\n400\n5\n15\n2\n5.0\n",
       "The value \"eps\" of " + sa + " must be a number at or above 0; it is" +
           list_directed_double(std::nan(""))},
      // A tolerance of 0 is one: equal values meet it.
      {1, 1, "0\n0.5\n5\n5\n3\n400\n5\n15\n2\n5.0\n", ""},
      // A neps above the evaluation limit runs: the annealing ends at its limit.
      {1, 1, "0.001\n0.5\n5\n5\n500\n400\n5\n15\n2\n5.0\n", ""},
      {1, 1, "0.001\n0.5\n5\n5\n3\n400\n15\n5\n2\n5.0\n",
       "The lowest value" + list_directed_double(15.0) + " of \"Parameter 1\" in " + sa +
           " is not at or below its highest value" + list_directed_double(5.0)},
      {1, 1, "0.001\n0.5\n5\n5\n3\n400\nnan\n5\n2\n5.0\n",
       "The lowest value" + list_directed_double(std::nan("")) + " of \"Parameter 1\" in " + sa +
           " is not at or below its highest value" + list_directed_double(5.0)},
  };
  ConsoleCapture quiet;
  for (const auto& c : cases) {
    test::write_file(sa, c.settings);
    SETTINGS_TUNER tuner;
    tuner.directory = dir;
    tuner.nb_parameters = c.parameters;
    tuner.factor_codes = Array1<int8_t>(c.factors);
    if (c.factors > 0) tuner.factor_codes(1) = 1;
    std::string message;
    try {
      tuner.run_annealing_tuning();
    } catch (const ProcessStop& s) {
      message = s.message();
    }
    if (c.message.empty()) {
      EXPECT_TRUE(tuner.annealed) << message;
      EXPECT_EQ(tuner.lowest, 5.0);
      EXPECT_EQ(tuner.highest, 15.0);
      EXPECT_EQ(tuner.nb_runs, 400);
    } else {
      EXPECT_EQ(message, c.message) << c.settings;
      EXPECT_FALSE(tuner.annealed) << c.settings;
    }
  }
}

// The run machinery seen from the per-run operations, which a recording tuner keeps instead
// of computing: which runs, cases, instances and comparisons each tuning method hands them,
// and what the annealing is started from.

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

  std::vector<int32_t> runs;                    // by instance

  RECORDING_TUNER(int32_t cases, int32_t instances, int32_t comparisons) {
    nb_cases = cases;
    nb_instances = instances;
    comparison_method.nb_comparisons = comparisons;
    applied.resize(static_cast<size_t>(instances) + 1);
    compared.resize(static_cast<size_t>(instances) + 1);
    runs.resize(static_cast<size_t>(instances) + 1, 0);
    for (int32_t i = 1; i <= instances; ++i) {
      auto m = std::make_unique<FAKE_CASE_MODEL>();
      m->run = [this, i](const Array2<double>&) {
        ++runs[static_cast<size_t>(i)];
        return Array2<double>();
      };
      models.push_back(std::move(m));
    }
  }
  int32_t runs_of(int32_t i) { return runs[static_cast<size_t>(i)]; }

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

// The batch count is an integer ceiling: past 2^24 runs a single-precision quotient rounds
// down at these counts, and the last runs got no batch.
TEST(TunerRuns, BatchCountHoldsEveryRun) {
  const struct {
    int32_t runs, per_batch, batches;
  } cases[] = {{5, 2, 3},
               {6, 2, 3},
               {1, 7, 1},
               {0, 2, 0},
               {16777216, 1, 16777216},
               {16777217, 1, 16777217},
               {16777217, 2, 8388609},
               {16777225, 3, 5592409},
               {16777281, 64, 262146},
               {2147483647, 1, 2147483647},
               {2147483647, 64, 33554432}};
  for (const auto& c : cases) {
    EXPECT_EQ(tuner_batch_count(c.runs, c.per_batch), c.batches) << c.runs << " / " << c.per_batch;
  }
}

// A tuner of one case on 64 instances that keeps, per instance, only the last run it was
// handed, and the last batch normalised.
class LAST_RUN_TUNER : public TUNER {
 public:
  std::vector<int32_t> last_run;  // by instance
  APPLIED last_normalised{0, 0};

  explicit LAST_RUN_TUNER(int32_t instances) {
    nb_cases = 1;
    nb_instances = instances;
    comparison_method.nb_comparisons = 0;
    last_run.resize(static_cast<size_t>(instances) + 1, 0);
    for (int32_t i = 1; i <= instances; ++i) models.push_back(std::make_unique<FAKE_CASE_MODEL>());
  }
  void apply_run_parameters(int32_t i, int32_t r) override { last_run[static_cast<size_t>(i)] = r; }
  void normalise_factor_values(int32_t first, int32_t last) override {
    last_normalised = {first, last};
  }
};

// 16777281 runs in batches of 64: the last batch holds run 16777281 alone (a single-precision
// count of batches ended one batch before it).
TEST(TunerRuns, ScanPastTwoToTheTwentyFourRunsMakesTheLastRun) {
  LAST_RUN_TUNER tuner(64);
  tuner.nb_runs = 16777281;
  const int saved = omp_get_max_threads();
  omp_set_num_threads(1);
  {
    ConsoleCapture console;
    tuner.scan_parameter_sets();
  }
  omp_set_num_threads(saved);
  EXPECT_EQ(tuner.last_run[1], 16777281);
  EXPECT_EQ(tuner.last_run[64], 16777280);
  EXPECT_EQ(tuner.last_normalised, APPLIED(16777281, 16777344));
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
