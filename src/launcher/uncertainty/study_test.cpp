#include "launcher/uncertainty/study.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/console/stop.hpp"

namespace nolt {
namespace {

// A study of n unbounded variables (bounds narrowed by the caller) whose methods hold the
// points given, every one a row of n coordinates.
class StudyFixture {
 public:
  StudyFixture(int32_t n, const std::vector<std::pair<int8_t, std::vector<std::vector<double>>>>& methods) {
    study.nb_methods = static_cast<int32_t>(methods.size());
    study.allocate_uncertainty_study();
    Array1<double> zero(n), unit(n);
    Array2<double> covariance(n, n);
    covariance.fill(0.0);
    for (int32_t i = 1; i <= n; ++i) {
      zero(i) = 0.0;
      unit(i) = 3.0;
      covariance(i, i) = 1.0;
    }
    study.properties->set_stochastic_properties(n, zero, covariance, zero, unit);
    for (int32_t k = 1; k <= study.nb_methods; ++k) {
      const auto& [method, rows] = methods[static_cast<size_t>(k - 1)];
      MULTIVARIATE_SAMPLE& s = study.samples(k);
      s.method = method;
      s.nb_variables = n;
      s.nb_points = static_cast<int32_t>(rows.size());
      s.properties = study.properties.get();
      s.allocate_sample_arrays();
      for (int32_t p = 1; p <= s.nb_points; ++p) {
        s.weights(p) = 1.0 / s.nb_points;
        s.priority_point(p) = false;
        for (int32_t v = 1; v <= n; ++v) s.points(p, v) = rows[static_cast<size_t>(p - 1)][v - 1];
      }
      study.method_codes(k) = method == sample_pmm ? 2 : 1;
      study.nb_points(k) = s.nb_points;
    }
  }
  UNCERTAINTY_STUDY study;
};

std::vector<int32_t> indices(const MULTIVARIATE_SAMPLE& s) {
  std::vector<int32_t> out;
  for (int32_t p = 1; p <= s.nb_points; ++p) out.push_back(s.simulation_index(p));
  return out;
}
std::vector<bool> runs(const MULTIVARIATE_SAMPLE& s) {
  std::vector<bool> out;
  for (int32_t p = 1; p <= s.nb_points; ++p) out.push_back(s.runs_simulation(p));
  return out;
}

TEST(UncertaintyMerge, ASharedMeanIsSimulatedOnceAndNumbersFollowVariableTwoThenOne) {
  StudyFixture f(2, {{sample_pmm, {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}}},
                     {sample_pem, {{0, 0}, {2, 5}, {1, 1}}}});
  f.study.merge_sample_points();
  EXPECT_EQ(f.study.nb_simulations, 7);
  // Ordered by variable 2, then variable 1: (0,-1) (-1,0) (0,0) (1,0) (0,1) (1,1) (2,5).
  EXPECT_EQ(indices(f.study.samples(1)), (std::vector<int32_t>{3, 4, 5, 2, 1}));
  EXPECT_EQ(indices(f.study.samples(2)), (std::vector<int32_t>{3, 7, 6}));
  EXPECT_NE(f.study.samples(1).runs_simulation(1), f.study.samples(2).runs_simulation(1));
  EXPECT_EQ(runs(f.study.samples(2))[1], true);
  // Weights of the methods other than random draws stay.
  EXPECT_DOUBLE_EQ(f.study.samples(2).weights(1), 1.0 / 3.0);
}

TEST(UncertaintyMerge, RandomDrawsOutsideTheBoundsAreLeftOutAndTheOthersReweighted) {
  std::vector<std::vector<double>> rows;
  for (int p = 1; p <= 100; ++p) rows.push_back({p == 10 ? 200.0 : p == 50 ? 300.0 : p == 99 ? -5.0 : double(p)});
  StudyFixture f(1, {{sample_random, rows}});
  f.study.properties->maximum(1) = 100.0;
  f.study.properties->minimum(1) = 0.0;
  f.study.merge_sample_points();
  const MULTIVARIATE_SAMPLE& s = f.study.samples(1);
  EXPECT_EQ(f.study.nb_simulations, 97);
  std::vector<int32_t> seen;
  for (int32_t p = 1; p <= 100; ++p) {
    if (p == 10 || p == 50 || p == 99) {
      EXPECT_EQ(s.simulation_index(p), -1);
      EXPECT_FALSE(s.runs_simulation(p));
    } else {
      EXPECT_TRUE(s.runs_simulation(p));
      seen.push_back(s.simulation_index(p));
    }
    EXPECT_DOUBLE_EQ(s.weights(p), 1.0 / 97.0);
  }
  std::sort(seen.begin(), seen.end());
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], static_cast<int32_t>(i + 1));
}

TEST(UncertaintyMerge, APointEstimateOutsideTheBoundsKeepsItsWeights) {
  StudyFixture f(1, {{sample_pem, {{-2}, {2}}}});
  f.study.properties->maximum(1) = 1.0;
  f.study.merge_sample_points();
  EXPECT_EQ(indices(f.study.samples(1)), (std::vector<int32_t>{1, -1}));
  EXPECT_EQ(runs(f.study.samples(1)), (std::vector<bool>{true, false}));
  EXPECT_EQ(f.study.nb_simulations, 1);
  EXPECT_DOUBLE_EQ(f.study.samples(1).weights(2), 0.5);
}

TEST(UncertaintyMerge, ZoneValuesGoBySimulationAndTheReferenceIsThePointMomentMean) {
  for (bool with_pmm : {false, true}) {
    StudyFixture f = with_pmm ? StudyFixture(2, {{sample_pem, {{3, 3}, {1, 2}}},
                                                 {sample_pmm, {{0, 0}, {1, 2}, {-1, 0}}}})
                              : StudyFixture(2, {{sample_pem, {{3, 3}, {1, 2}}}});
    f.study.merge_sample_points();
    f.study.launcher.parameter_zones.nb_zones = 2;
    f.study.launcher.parameter_zones.allocate_parameter_zones();
    f.study.apply_simulation_values_to_zones();
    const std::vector<double> v1 = with_pmm ? std::vector<double>{-1, 0, 1, 3}
                                            : std::vector<double>{1, 3};
    const std::vector<double> v2 = with_pmm ? std::vector<double>{0, 0, 2, 3}
                                            : std::vector<double>{2, 3};
    EXPECT_EQ(f.study.reference_simulation, with_pmm ? 2 : 0);
    for (int32_t v = 1; v <= 2; ++v) {
      const DYNAMIC_LIST_OF_DOUBLE& got = f.study.launcher.parameter_zones.zones(v).values;
      const std::vector<double>& want = v == 1 ? v1 : v2;
      ASSERT_EQ(got.count, static_cast<int32_t>(want.size()));
      for (int32_t s = 1; s <= got.count; ++s) EXPECT_EQ(got.values(s), want[s - 1]);
    }
  }
}

TEST(UncertaintyMerge, FewerParameterZonesThanVariablesStop) {
  StudyFixture f(2, {{sample_pem, {{3, 3}, {1, 2}}}});
  f.study.merge_sample_points();
  f.study.launcher.parameter_zones.nb_zones = 1;
  f.study.launcher.parameter_zones.allocate_parameter_zones();
  EXPECT_THROW(f.study.apply_simulation_values_to_zones(), ProcessStop);
}

class UncertaintyReports : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("nolt_uncertainty_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path dir;
};

TEST_F(UncertaintyReports, TestedPointsWithASharedAndARejectedPoint) {
  StudyFixture f(2, {{sample_pem, {{0.5, 0}, {1e5, 2}}}, {sample_pmm, {{0.5, 0}}}});
  f.study.properties->maximum(1) = 10.0;
  f.study.merge_sample_points();
  f.study.nb_uncertain_results = 2;
  f.study.simulation_results.allocate(1, 2);
  f.study.simulation_results(1, 1) = 1.5;
  f.study.simulation_results(1, 2) = -2.0;
  f.study.simulation_status.allocate(1);
  f.study.simulation_status(1) = 3;
  f.study.write_tested_points_report((dir / "pts").string(), true);
  // The shared point runs once, from whichever method the merge's order reaches first.
  const bool first_runs = f.study.samples(1).runs_simulation(1);
  EXPECT_NE(first_runs, f.study.samples(2).runs_simulation(1));
  EXPECT_EQ(read("pts.txt"),
            std::string("  2\n"
                        "         2\n"
                        "  5.0000E-01  0.0000E+00 ") + (first_runs ? "T" : "F") + "       1 3\n"
            "  1.0000E+05  2.0000E+00 F      -1 0\n"
            "         1\n"
            "  5.0000E-01  0.0000E+00 " + (first_runs ? "F" : "T") + "       1 3\n");
  const std::string bytes = read("pts.bin");
  ASSERT_EQ(bytes.size(), 4u + 3 * 2 * 8);
  int32_t count = 0;
  std::memcpy(&count, bytes.data(), 4);
  EXPECT_EQ(count, 2);
  double v[6];
  std::memcpy(v, bytes.data() + 4, sizeof v);
  EXPECT_EQ(std::vector<double>(v, v + 6), (std::vector<double>{1.5, -2.0, 9999.0, 9999.0, 1.5, -2.0}));
  // No results: the binary file holds the count alone.
  f.study.nb_uncertain_results = 0;
  f.study.write_tested_points_report((dir / "none").string(), true);
  EXPECT_EQ(read("none.bin"), std::string(4, '\0'));
}

TEST_F(UncertaintyReports, MomentsReportLabelsAndLayout) {
  EXPECT_EQ(study_method_label(1, 10), "Monte-Carlo");
  EXPECT_EQ(study_method_label(1, 3), "PEM        ");
  EXPECT_EQ(study_method_label(2, 0), "PMM        ");
  EXPECT_EQ(study_method_label(3, 0), "SRSM2nd    ");
  EXPECT_EQ(study_method_label(4, 0), "SRSM3rd    ");
  EXPECT_EQ(study_method_label(7, 0), std::string(11, ' '));
  StudyFixture f(1, {{sample_pem, {{1}, {2}}}, {sample_random, {{1}, {2}, {3}, {4}, {5}}}});
  f.study.method_codes(2) = 1;
  f.study.nb_uncertain_results = 3;
  for (int32_t k = 1; k <= 2; ++k) {
    UNCERTAIN_RESULTS& r = f.study.results(k);
    r.nb_uncertain_results = 3;
    r.allocate_uncertain_moments();
    for (int32_t i = 1; i <= 3; ++i) {
      r.mean(i) = k * 10 + i;
      r.variance(i) = -0.5 * i;
      r.third_moment(i) = 1e150;
    }
  }
  f.study.write_uncertainty_moments_report((dir / "moments").string());
  EXPECT_EQ(read("moments"),
            "PEM        Monte-Carlo\n"
            "          2          5\n"
            " 1.1000E+01 2.1000E+01\n"
            " 1.2000E+01 2.2000E+01\n"
            " 1.3000E+01 2.3000E+01\n"
            "-5.0000E-01-5.0000E-01\n"
            "-1.0000E+00-1.0000E+00\n"
            "-1.5000E+00-1.5000E+00\n"
            " 1.0000+150 1.0000+150\n"
            " 1.0000+150 1.0000+150\n"
            " 1.0000+150 1.0000+150\n");
}

}  // namespace
}  // namespace nolt
