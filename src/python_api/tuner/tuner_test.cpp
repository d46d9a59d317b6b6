#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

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
  void compute_model() override {}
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
  void get_values_for_exchange(double* values, int32_t n, int32_t m, int32_t position) override {
    EXPECT_EQ(position, lists);
    for (int32_t j = 1; j <= m; ++j)
      for (int32_t k = 1; k <= n; ++k) values[k - 1 + (j - 1) * n] = current(k, j);
  }
  void put_values_from_exchange(const double* values, int32_t n, int32_t m,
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
  tuner.nb_comparison_factors = 3;
  tuner.factor_codes = Array1<int8_t>(3);
  tuner.factor_codes(1) = 1;
  tuner.factor_codes(2) = 2;
  tuner.factor_codes(3) = 6;
  tuner.factor_values = Array1<DYNAMIC_LIST_OF_DOUBLE>(3);
  for (int q = 1; q <= 3; ++q) tuner.factor_values(q).init_list_of_double(1);
  // Comparison 1 feeds factors 1, 2 and 3, comparison 2 factor 1 again; comparison 3 is of a
  // type the tuner does not compare.
  COMPARISON_METHOD& c = tuner.comparison_method;
  c.nb_comparisons = 3;
  c.mesh_index = Array1<int32_t>(3);
  c.file_index = Array1<int32_t>(3);
  c.nb_factors = Array1<int32_t>(3);
  c.comparison_type = Array1<int8_t>(3);
  c.factors = Array1<DYNAMIC_LIST_OF_INTEGER>(3);
  const std::vector<std::vector<int32_t>> fed = {{1, 2, 3}, {1}, {1}};
  const int8_t types[3] = {1, 2, 3};
  for (int j = 1; j <= 3; ++j) {
    c.mesh_index(j) = 1;
    c.file_index(j) = 1;
    c.comparison_type(j) = types[j - 1];
    c.nb_factors(j) = static_cast<int32_t>(fed[j - 1].size());
    c.factors(j).init_list_of_integer(1);
    for (int32_t q : fed[j - 1]) c.factors(j).add_to_list_of_integer(q);
  }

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

}  // namespace
}  // namespace nolt
