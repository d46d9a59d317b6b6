#include "launcher/uncertainty/study.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "launcher/launcher/launcher_test_support.hpp"
#include "launcher/uncertainty/study_test_support.hpp"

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

std::string text_of(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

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
  ConsoleCapture console;
  EXPECT_THROW(f.study.apply_simulation_values_to_zones(), ProcessStop);
  // The stop names where the variables and the zones come from.
  EXPECT_NE(console.text().find(
                "The launcher has 1 parameter zones for 2 random variables of the uncertainty "
                "study (one zone per variable, in their order): the zones of the launcher's "
                "parameter set are too few"),
            std::string::npos)
      << console.text();
}

class UncertaintyReports : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = nolt::test::temp_dir() / "uncertainty";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string read(const std::string& name) const { return text_of((dir / name).string()); }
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

namespace nolt {
namespace {

// A study of the launcher's analytic model, Y = X1 + 2 X2^2, with X1 ~ N(1, 0.25) and X2 ~ N(0.5,
// 0.04) independent: E = 1 + 2 (0.25 + 0.04) = 1.58, Var = 0.25 + 4 (4 0.25 0.04 + 2 0.04^2).
class UncertaintyStudyEndToEnd : public test::LauncherFolder {
 protected:
  static constexpr double mean_y = 1.58;
  static constexpr double variance_y = 0.25 + 4.0 * (4.0 * 0.25 * 0.04 + 2.0 * 0.04 * 0.04);

  void SetUp() override {
    LauncherFolder::SetUp();
    test::install_analytic_model_type();
    std::filesystem::create_directories(path("ref"));
    write("points.txt", "1\n1 0 0 0\n");
    write_launcher(1);
    test::write_covariance_grid(path("covariance.bin"), {{0.25f, 0.0f}, {0.0f, 0.04f}});
  }
  void write_launcher(int32_t parallel, const std::string& extraction = "",
                      int32_t most = 3000) const {
    write("launcher.txt",
          "Calculs:\nType de modèle\t-100\nRépertoire simulation de référence\t" + path("ref") +
              "\nNom générique de la simulation de référence\tcase\n"
              "Nom des sous dossiers de simulation\tsubd_dir\n"
              "Nombre de simulations parallèles\t" + std::to_string(parallel) + "\n"
              "Nombre de simulations\t" + std::to_string(most) + "\n"
              "Récupération des résultats:\nNombre de noeuds de convergence\t1\n" + extraction +
              "Paramètres à varier:\nNombre de paramètres à varier\t2\n"
              "param_1:\ngeom_filename\tpoints.txt\ntype_of_geom\t1\ntype_of_exchange\t1\n"
              "type_of_data\t7\n"
              "param_2:\ngeom_filename\tpoints.txt\ntype_of_geom\t1\ntype_of_data\t8\n");
  }
  std::string study_file(const std::string& methods, int32_t nb_methods,
                         const std::string& extra = "") const {
    return "General:\nnb méthodes\t" + std::to_string(nb_methods) +
           "\nnb resultats incertains\t1\n"
           "nom de fichier des paramètres du launcher\tlauncher.txt\n"
           "réperoire de travail du launcher\t" + folder() + "\n"
           "Variables aléatoires:\nnombre\t2\nmoyenne_1\t1\nmoyenne_2\t0.5\nkappa_1\t3\nkappa_2\t3\n"
           "th_distri_1\t1\nth_distri_2\t1\n"
           "chemin matrice covariance\t" + path("covariance.bin") + "\n"
           "Types de méthodes:\n" + methods + extra;
  }
};

TEST_F(UncertaintyStudyEndToEnd, FourMethodsThroughTheLauncher) {
  write("study.txt", study_file("methode_1\t1\nnb points methode_1\t2\n"
                                "methode_2\t2\nnb points methode_2\t0\n"
                                "methode_3\t3\nnb points methode_3\t100000\n"
                                "methode_4\t1\nnb points methode_4\t2000\n",
                                4));
  UNCERTAINTY_STUDY study;
  ConsoleCapture console;
  study.read_uncertainty_study(path("study.txt"));
  EXPECT_FALSE(study.has_priority_dimension);
  study.init_uncertainty_study();
  // Normal variables: the five point-moment points (the mean and mean +- sqrt(3) sigma) are
  // collocation points of the surface too, each simulated once.
  EXPECT_EQ(study.nb_simulations, 4 + 5 + 13 + 2000 - 5);
  const std::string before = text_of(path("tmp_pts_report.txt"));
  EXPECT_EQ(before.substr(0, 15), "  4\n         4\n");
  study.run_uncertainty_study();
  EXPECT_NE(console.text().find(" [info] Fin du calcul d incertitude pour la methode            4"),
            std::string::npos);
  EXPECT_EQ(text_of(path("tmp_pts_report.txt")).size(), before.size());
  const UNCERTAIN_RESULTS& pem = study.results(1);
  const UNCERTAIN_RESULTS& pmm = study.results(2);
  EXPECT_NEAR(pem.mean(1), mean_y, 1e-6 * mean_y);  // the covariance grid is single precision
  EXPECT_NEAR(pmm.mean(1), mean_y, 1e-6 * mean_y);
  EXPECT_NEAR(pmm.variance(1), variance_y, 1e-6 * variance_y);
  // Y - E = U + V with U = X1 - 1 and V = 2 (Z + Z^2 - s2), Z = X2 - 0.5: the fourth central
  // moment is E U^4 + 6 E U^2 E V^2 + E V^4, E V^4 = 48 s2^2 (20 s2^2 + 20 s2 + 1).
  const double s1 = 0.25, s2 = 0.04;
  const double mu4 = 3 * s1 * s1 + 6 * s1 * (4 * s2 + 8 * s2 * s2) +
                     48 * s2 * s2 * (20 * s2 * s2 + 20 * s2 + 1);
  for (int32_t k : {3, 4}) {
    const int32_t N = k == 3 ? 100000 : 2000;
    EXPECT_NEAR(study.results(k).mean(1), mean_y, 4.0 * std::sqrt(variance_y / N)) << k;
    EXPECT_NEAR(study.results(k).variance(1), variance_y,
                4.0 * std::sqrt((mu4 - variance_y * variance_y) / N)) << k;
  }
  study.write_uncertainty_moments_report(path("moments.txt"));
  const std::string report = text_of(path("moments.txt"));
  EXPECT_EQ(report.substr(0, 45), "PEM        PMM        SRSM2nd    Monte-Carlo\n");
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2 + 3);
  EXPECT_EQ(report.size(), (2 + 3) * 45u);
  // The binary companion read back by an outside reader.
  study.write_tested_points_report(path("pts"), true);
  const std::string script = path("read.py");
  write("read.py",
        "import struct,sys\nb=open(sys.argv[1],'rb').read()\nr=struct.unpack('<i',b[:4])[0]\n"
        "v=struct.unpack('<%dd'%((len(b)-4)//8),b[4:])\nprint(r,len(v),'%.6f'%v[0])\n");
  std::string out;
  ASSERT_EQ(run_command_capture("python3", {script, path("pts.bin")}, out), 0);
  // First point of the point estimates: its output from the model.
  const int32_t s = study.samples(1).simulation_index(1);
  char expected[64];
  std::snprintf(expected, sizeof expected, "1 %d %.6f\n", 4 + 5 + 13 + 2000,
                study.simulation_results(s, 1));
  EXPECT_EQ(out, expected);
}

TEST_F(UncertaintyStudyEndToEnd, APriorityDimensionRunsItsPointsAndTheMeanAlone) {
  write_launcher(3);
  write("study.txt", study_file("methode_1\t2\nnb points methode_1\t0\n", 1,
                                "Dimension prioritaire:\npriority\t1\nwhich_dimension\t1\n"));
  UNCERTAINTY_STUDY study;
  ConsoleCapture console;
  study.read_uncertainty_study(path("study.txt"));
  ASSERT_TRUE(study.has_priority_dimension);
  EXPECT_EQ(study.priority_dimension, 1);
  study.init_uncertainty_study();
  study.run_uncertainty_study();
  int32_t computed = 0;
  for (int32_t i = 1; i <= study.launcher.nb_instances; ++i) {
    computed += test::analytic(study.launcher, i).computed;
  }
  EXPECT_EQ(computed, 3);
  // The mean point and the two points of variable 1 carry their own outputs (x1 + 2 x2^2);
  // the others carry the mean point's.
  const MULTIVARIATE_SAMPLE& s = study.samples(1);
  const int32_t reference = study.reference_simulation;
  ASSERT_EQ(reference, s.simulation_index(1));
  for (int32_t p = 1; p <= s.nb_points; ++p) {
    const double own = s.points(p, 1) + 2.0 * s.points(p, 2) * s.points(p, 2);
    const double expected = s.priority_point(p) ? own : study.simulation_results(reference, 1);
    EXPECT_NEAR(study.simulation_results(s.simulation_index(p), 1), expected, 1e-12) << p;
  }
}

// A response surface shares the point-moment mean and, for normal variables, the two points
// of the priority variable (mean +- sqrt(3) sigma): whichever method's point stands for such a
// simulation, the simulation stays a priority one and is computed on its own instance.
TEST_F(UncertaintyStudyEndToEnd, APriorityDimensionSharedWithAResponseSurface) {
  for (const char* methods :
       {"methode_1\t2\nnb points methode_1\t0\nmethode_2\t3\nnb points methode_2\t50\n",
        "methode_1\t3\nnb points methode_1\t50\nmethode_2\t2\nnb points methode_2\t0\n"}) {
    write_launcher(3);
    write("study.txt", study_file(methods, 2,
                                  "Dimension prioritaire:\npriority\t1\nwhich_dimension\t1\n"));
    UNCERTAINTY_STUDY study;
    ConsoleCapture console;
    study.read_uncertainty_study(path("study.txt"));
    study.init_uncertainty_study();
    // The five point-moment points are collocation points of the surface: 13 simulations.
    ASSERT_EQ(study.nb_simulations, 13) << methods;
    study.run_uncertainty_study();
    int32_t computed = 0;
    for (int32_t i = 1; i <= study.launcher.nb_instances; ++i) {
      computed += test::analytic(study.launcher, i).computed;
    }
    EXPECT_EQ(computed, 3) << methods;
    const int32_t k = study.method_codes(1) == 2 ? 1 : 2;
    const MULTIVARIATE_SAMPLE& s = study.samples(k);
    const int32_t reference = study.reference_simulation;
    ASSERT_EQ(reference, s.simulation_index(1));
    for (int32_t p = 1; p <= s.nb_points; ++p) {
      const double own = s.points(p, 1) + 2.0 * s.points(p, 2) * s.points(p, 2);
      const double expected = s.priority_point(p) ? own : study.simulation_results(reference, 1);
      EXPECT_NEAR(study.simulation_results(s.simulation_index(p), 1), expected, 1e-12)
          << methods << p;
    }
  }
}

TEST_F(UncertaintyStudyEndToEnd, ReadingKeysAndBadInputs) {
  {
    // "priority" 2 asks for nothing; a count under "nb points " + the bare number is not read.
    write("study.txt", study_file("methode_1\t1\nnb points methode_1\t10\nmethode_2\t1\n"
                                  "nb points 2\t3\n",
                                  2, "Dimension prioritaire:\npriority\t2\nwhich_dimension\t2\n"));
    UNCERTAINTY_STUDY study;
    ConsoleCapture console;
    study.read_uncertainty_study(path("study.txt"));
    EXPECT_FALSE(study.has_priority_dimension);
    EXPECT_EQ(study.priority_dimension, 0);
    EXPECT_EQ(study.nb_points(1), 10);
    EXPECT_EQ(study.nb_points(2), 0);
    EXPECT_FALSE(study.properties->correlated);
    EXPECT_NEAR(study.properties->covariance(2, 2), 0.04, 1e-8);
  }
  {
    // The same keys in a Latin-1 file.
    std::string latin1 = study_file("methode_1\t2\nnb points methode_1\t7\n", 1);
    for (size_t at; (at = latin1.find("\xc3\xa9")) != std::string::npos;) {
      latin1.replace(at, 2, "\xe9");
    }
    write("latin1.txt", latin1);
    UNCERTAINTY_STUDY study;
    ConsoleCapture console;
    study.read_uncertainty_study(path("latin1.txt"));
    EXPECT_EQ(study.nb_methods, 1);
    EXPECT_EQ(study.method_codes(1), 2);
    EXPECT_EQ(study.nb_points(1), 7);
    EXPECT_EQ(study.properties->nb_variables, 2);
  }
  const std::string good = "methode_1\t2\nnb points methode_1\t0\n";
  auto replaced = [&](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Case {
    std::string file;
    std::string message;
    bool at_run;
  };
  const Case cases[] = {
      {replaced(study_file(good, 1), "nombre\t2\n", ""), "\"nombre\"", false},
      {replaced(study_file(good, 1), "chemin matrice covariance", "chemin"),
       "\"chemin matrice covariance\"", false},
      {replaced(study_file(good, 1), "nombre\t2\n", "nombre\t3\n"), "has 2 by 2 cells for 3",
       false},
      {study_file("methode_1\t5\nnb points methode_1\t0\n", 1),
       "The key \"methode_1\" of the group \"Types de méthodes\" of the uncertainty study file " +
           path("study.txt") +
           " gives 5: the method codes are 1 (point estimates, point moments "
           "or random draws by the count), 2 (point moments), 3 and 4 (response surfaces of order "
           "2 and 3)",
       false},
      {study_file(good + "methode_2\t0\n", 2),
       "The key \"methode_2\" of the group \"Types de méthodes\" of the uncertainty study file " +
           path("study.txt") + " gives 0: the method codes",
       false},
      // No method at all, or no draw on a response surface: nothing would be computed, and the
      // moments would read 0.
      {replaced(study_file(good, 1), "nb méthodes\t1", "nb méthodes\t0"),
       "The key \"nb méthodes\" of the group \"General\" of the uncertainty study file " +
           path("study.txt") + " gives 0: the study needs one method or more",
       false},
      {replaced(study_file(good, 1), "nb méthodes\t1\n", ""), "gives 0: the study needs one method",
       false},
      // A count beyond the methods the file gives would size the study by it.
      {replaced(study_file(good, 1), "nb méthodes\t1", "nb méthodes\t222222222"),
       "The key \"nb méthodes\" of the group \"General\" of the uncertainty study file " +
           path("study.txt") +
           " gives 222222222: the group \"Types de méthodes\" gives no \"methode_222222222\"",
       false},
      {study_file("methode_1\t3\nnb points methode_1\t0\n", 1),
       "The key \"nb points methode_1\" of the group \"Types de méthodes\" of the uncertainty "
       "study file " +
           path("study.txt") +
           " gives 0: the draws on the response surface of "
           "methode_1 need one or more",
       false},
      {study_file(good + "methode_2\t4\nnb points methode_2\t-3\n", 2),
       "The key \"nb points methode_2\" of the group \"Types de méthodes\" of the uncertainty "
       "study file " +
           path("study.txt") +
           " gives -3: the draws on the response surface of "
           "methode_2 need one or more",
       false},
      // A priority dimension that names no variable, or a study without the point-moment
      // method whose mean the other points take.
      {study_file(good, 1, "Dimension prioritaire:\npriority\t1\nwhich_dimension\t3\n"),
       "The key \"which_dimension\" of the group \"Dimension prioritaire\" of the uncertainty "
       "study file " +
           path("study.txt") +
           " gives 3: the priority dimension is one of the 2 "
           "random variables",
       false},
      {study_file(good, 1, "Dimension prioritaire:\npriority\t1\n"),
       "\"which_dimension\" of the group \"Dimension prioritaire\" of the uncertainty study file " +
           path("study.txt") + " gives 0",
       false},
      {study_file("methode_1\t1\nnb points methode_1\t2\n", 1,
                  "Dimension prioritaire:\npriority\t1\nwhich_dimension\t1\n"),
       "The key \"priority\" of the group \"Dimension prioritaire\" of the uncertainty study "
       "file " +
           path("study.txt") +
           " gives 1: a priority dimension needs the point-moment "
           "method (a \"methode_\" of code 2, or of code 1 with 3 points), and the study has none",
       false},
      // Bounds upside down, whichever the method.
      {replaced(study_file(good, 1), "kappa_2\t3\n", "kappa_2\t3\nmin_2\t0.75\nmax_2\t0.25\n"),
       "The key \"min_2\" of the group \"Variables aléatoires\" of the uncertainty study file " +
           path("study.txt") +
           " gives 0.75, above its max_2 0.25: no value of the random "
           "variable 2 lies within its bounds",
       false},
      {replaced(study_file(good, 1), "kappa_1\t3\n", "kappa_1\t3\nmax_1\t-1e21\n"),
       "gives -1e+20, above its max_1 -1e+21", false},
      {replaced(study_file(good, 1), "kappa_2\t3\n", ""), "uncertain variable 2", false},
      {replaced(study_file(good, 1), "nb resultats incertains\t1", "nb resultats incertains\t0"),
       "The launcher extracts 1 quantities for 0 uncertain results (\"nb resultats incertains\" of "
       "the "
       "group \"General\" of the uncertainty study file " +
           path("study.txt") + "; the extractions of the launcher file " + path("launcher.txt") +
           ")",
       true},
      // Laws a method cannot take, and a grid that is no covariance: the file, keys and values.
      {replaced(study_file(good, 1), "kappa_2\t3\n", "kappa_2\t0.5\ngamma_2\t-1\n"),
       "uncertain variable 2 of the uncertainty study file " + path("study.txt") +
           " has kappa_2 0.5 and gamma_2 -1: the point-moment method (methode_1) needs a "
           "kurtosis above 3 gamma^2 / 4 = 0.75",
       false},
      {replaced(study_file("methode_1\t1\nnb points methode_1\t50\n", 1), "th_distri_2\t1",
                "th_distri_2\t3"),
       "uncertain variable 2 of the uncertainty study file " + path("study.txt") +
           " has th_distri_2 3, which names no law, and the random draws of methode_1 need one",
       false},
      {replaced(study_file("methode_1\t3\nnb points methode_1\t50\n", 1), "th_distri_1\t1",
                "th_distri_1\t3"),
       "th_distri_1 3, which names no law, and the random draws of methode_1 need one", false},
      {replaced(study_file(good, 1), "covariance.bin", "negative.bin"),
       "The covariance grid " + path("negative.bin") + " of the uncertainty study file " +
           path("study.txt") + " gives the variance -0.25 to the random variable 1 (cell 1, 1)",
       false},
      {replaced(study_file(good, 1), "covariance.bin", "indefinite.bin"),
       "The covariance grid " + path("indefinite.bin") + " of the uncertainty study file " +
           path("study.txt") +
           " is not the covariance of any variables: it has the negative "
           "eigenvalue -1",
       false},
  };
  test::write_covariance_grid(path("negative.bin"), {{-0.25f, 0.0f}, {0.0f, 0.04f}});
  test::write_covariance_grid(path("indefinite.bin"), {{1.0f, 2.0f}, {2.0f, 1.0f}});
  for (const Case& c : cases) {
    write("study.txt", c.file);
    UNCERTAINTY_STUDY study;
    ConsoleCapture console;
    auto all = [&] {
      study.read_uncertainty_study(path("study.txt"));
      study.init_uncertainty_study();
      if (c.at_run) study.run_uncertainty_study();
    };
    EXPECT_THROW(all(), ProcessStop) << c.message;
    EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
  }
}

TEST_F(UncertaintyStudyEndToEnd, AStudyOrLauncherFileThatCannotBeOpenedStops) {
  // Read as files without lines, the study would stop on a "nb méthodes" it never lacked, and
  // the launcher would run its defaults.
  const std::string good = study_file("methode_1\t2\nnb points methode_1\t0\n", 1);
  std::string elsewhere = good;
  elsewhere.replace(elsewhere.find("launcher.txt"), 12, "absent_launcher.txt");
  write("elsewhere.txt", elsewhere);
  const std::pair<std::string, std::string> cases[] = {
      {path("absent.txt"), "The uncertainty study file " + path("absent.txt") + " cannot be opened"},
      {folder(), "The uncertainty study file " + folder() + " cannot be opened"},
      {path("elsewhere.txt"),
       "The launcher file " + path("absent_launcher.txt") + " cannot be opened"},
  };
  for (const auto& [file, message] : cases) {
    UNCERTAINTY_STUDY study;
    ConsoleCapture console;
    EXPECT_THROW(study.read_uncertainty_study(file), ProcessStop) << file;
    EXPECT_NE(console.text().find(message), std::string::npos) << console.text();
  }
}

TEST_F(UncertaintyStudyEndToEnd, ARelativeReferenceIsFoundInTheLauncherDirectory) {
  // The launcher and its reference simulation sit in "work"; the process runs one folder up,
  // where the fixture's own "ref" is a decoy that holds nothing of this study.
  std::filesystem::create_directories(path("work/ref"));
  write("work/points.txt", "1\n1 0 0 0\n");
  std::string launcher = text_of(path("launcher.txt"));
  launcher.replace(launcher.find(path("ref")), path("ref").size(), "./ref");
  write("work/launcher.txt", launcher);
  std::string study_text = study_file("methode_1\t1\nnb points methode_1\t2\n", 1);
  study_text.replace(study_text.find(folder() + "\n"), folder().size(), path("work"));
  write("work/study.txt", study_text);
  UNCERTAINTY_STUDY study;
  ConsoleCapture console;
  ASSERT_NO_THROW(study.read_uncertainty_study(path("work/study.txt"))) << console.text();
  EXPECT_TRUE(std::filesystem::equivalent(study.launcher.reference_directory, path("work/ref")))
      << study.launcher.reference_directory;
  study.init_uncertainty_study();
  study.run_uncertainty_study();
  EXPECT_NEAR(study.results(1).mean(1), mean_y, 1e-6 * mean_y);
}

TEST_F(UncertaintyStudyEndToEnd, TheExtractionZoneOverwritesTheWatchedNode) {
  // Both stores: the watched node gives x1 + 2 x2^2, the extraction zone x1, which wins.
  write_launcher(1, "extract_exchange_zone\t1\ngeom_filename\tpoints.txt\ntype_of_geom\t1\n"
                    "type_of_exchange\t1\ntype_of_data\t7\n");
  write("study.txt", study_file("methode_1\t1\nnb points methode_1\t2\n", 1));
  UNCERTAINTY_STUDY study;
  ConsoleCapture console;
  study.read_uncertainty_study(path("study.txt"));
  study.init_uncertainty_study();
  study.simulation_status.fill(5);
  study.run_uncertainty_study();
  const MULTIVARIATE_SAMPLE& s = study.samples(1);
  for (int32_t p = 1; p <= s.nb_points; ++p) {
    EXPECT_EQ(study.simulation_results(s.simulation_index(p), 1), s.points(p, 1)) << p;
  }
  for (int32_t k = 1; k <= study.nb_simulations; ++k) EXPECT_EQ(study.simulation_status(k), 0);
}

// Studies that cannot give the moments they are asked for stop before the first run, with
// what is wrong; a study of many draws runs every one of them.
class UncertaintyStudyRuns : public UncertaintyStudyEndToEnd {};

TEST_F(UncertaintyStudyRuns, StudiesWithoutUsableDrawsStopAndManyDrawsAllRun) {
  const std::string draws = "methode_1\t1\nnb points methode_1\t2000\n";
  struct CASE {
    std::string what;
    int32_t launcher_most;
    std::string methods;
    std::string variables;  // replaces "th_distri_2\t1\n"
    std::string message;
  };
  const std::vector<CASE> cases = {
      {"more draws than the launcher runs", 1000, draws, "th_distri_2\t1\n",
       "The uncertainty study needs 2000 simulations and its launcher runs at most 1000: raise "
       "\"Nombre de simulations\" in the group \"Calculs\" of the launcher file " +
           path("launcher.txt")},
      {"no draw", 3000, "methode_1\t1\nnb points methode_1\t0\n", "th_distri_2\t1\n",
       "The key \"nb points methode_1\" of the group \"Types de méthodes\" of the uncertainty "
       "study file " + path("study.txt") + " gives 0: the random draws of methode_1 need one or "
       "more"},
      {"every draw out of bounds", 3000, "methode_1\t1\nnb points methode_1\t50\n",
       "th_distri_2\t1\nmax_1\t-100\n",
       "Every one of the 50 points of the uncertainty method 1 lies outside the bounds of the "
       "random variables (\"min_\" and \"max_\" of the group \"Variables aléatoires\"): the "
       "method has nothing to compute"},
      {"method 1 with 4 points", 3000, "methode_1\t1\nnb points methode_1\t4\n",
       "th_distri_2\t1\n",
       "The uncertainty method 1 (code 1 with 4 points) is Rosenblueth's method, which is not "
       "available: give 2 points (point estimates), 3 (point moments) or 5 and more (random "
       "draws) under \"nb points methode_1\""},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    write_launcher(1, "", c.launcher_most);
    std::string file = study_file(c.methods, 1);
    file.replace(file.find("th_distri_2\t1\n"), 14, c.variables);
    write("study.txt", file);
    UNCERTAINTY_STUDY study;
    ConsoleCapture console;
    try {
      study.read_uncertainty_study(path("study.txt"));
      study.init_uncertainty_study();
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
  // 2,000 draws on a launcher of 3,000: every draw is run and carries its own output, and the
  // mean converges as the draws' count says.
  write_launcher(1);
  write("study.txt", study_file(draws, 1));
  UNCERTAINTY_STUDY study;
  ConsoleCapture console;
  study.read_uncertainty_study(path("study.txt"));
  study.init_uncertainty_study();
  study.run_uncertainty_study();
  const MULTIVARIATE_SAMPLE& s = study.samples(1);
  ASSERT_EQ(study.nb_simulations, 2000);
  int32_t own = 0;
  for (int32_t p = 1; p <= s.nb_points; ++p) {
    // The largest of the model's outputs y / 3, 2 y / 3, y.
    const double y = s.points(p, 1) + 2.0 * s.points(p, 2) * s.points(p, 2);
    const double largest = std::max(y, y / 3.0);
    own += std::fabs(study.simulation_results(s.simulation_index(p), 1) - largest) <= 1e-12;
  }
  EXPECT_EQ(own, 2000);
  EXPECT_NEAR(study.results(1).mean(1), mean_y, 4.0 * std::sqrt(variance_y / 2000));
}

// Counts that no machine could hold stop, naming the study file, the key and the value, before
// anything is drawn, allocated or run (the draws on a response surface are only made once the
// simulations have run).
TEST_F(UncertaintyStudyRuns, CountsBeyondAnyMemoryStopBeforeAnythingRuns) {
  struct CASE {
    std::string methods;
    std::string results;  // the value of "nb resultats incertains"
    bool at_reading;
    std::string message;
  };
  const std::string of = " of the uncertainty study file " + path("study.txt") + " gives ";
  const std::vector<CASE> cases = {
      {"methode_1\t1\nnb points methode_1\t2000000000\n", "1", false,
       "The key \"nb points methode_1\" of the group \"Types de méthodes\"" + of +
           "2000000000: the random draws of methode_1 need more memory than this machine has"},
      {"methode_1\t3\nnb points methode_1\t2000000000\n", "1", false,
       "The key \"nb points methode_1\" of the group \"Types de méthodes\"" + of +
           "2000000000: the draws on the response surface of methode_1 need more memory than "
           "this machine has"},
      {"methode_1\t1\nnb points methode_1\t2\n", "2000000000", false,
       "The key \"nb resultats incertains\" of the group \"General\"" + of +
           "2000000000: the results of its 4 simulations need more memory than this machine has"},
      {"methode_1\t1\nnb points methode_1\t2\n", "-1", true,
       "The key \"nb resultats incertains\" of the group \"General\"" + of +
           "-1: the count of results is 0 or more"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.methods + c.results);
    std::string file = study_file(c.methods, 1);
    const std::string key = "nb resultats incertains\t1\n";
    file.replace(file.find(key), key.size(), "nb resultats incertains\t" + c.results + "\n");
    write("study.txt", file);
    UNCERTAINTY_STUDY study;
    ConsoleCapture console;
    bool read = false;
    try {
      study.read_uncertainty_study(path("study.txt"));
      read = true;
      study.init_uncertainty_study();
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), c.message);
    }
    EXPECT_EQ(read, !c.at_reading);
    // The launcher has built no model.
    EXPECT_EQ(study.launcher.nb_instances, 0);
  }
}

// A number key given without a value stops with the file and the key: read, its empty text
// would be the sentinel of an empty text (a mean of -99999, a bound of -99999) that the file
// never gave.
TEST_F(UncertaintyStudyRuns, ANumberKeyWithoutAValueStops) {
  const std::string methods = "methode_1\t1\nnb points methode_1\t2\n";
  const struct { std::string from, to, key, group; } cases[] = {
      {"moyenne_1\t1\n", "moyenne_1\t\n", "moyenne_1", "Variables aléatoires"},
      {"kappa_2\t3\n", "kappa_2\t\n", "kappa_2", "Variables aléatoires"},
      {"th_distri_1\t1\n", "th_distri_1\t1\nmax_1\t\n", "max_1", "Variables aléatoires"},
      {"th_distri_1\t1\n", "th_distri_1\t1\nmin_2\t \n", "min_2", "Variables aléatoires"},
      {"nb points methode_1\t2\n", "nb points methode_1\t\n", "nb points methode_1",
       "Types de méthodes"},
      {"nb resultats incertains\t1\n", "nb resultats incertains\t\n", "nb resultats incertains",
       "General"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    std::string file = study_file(methods, 1);
    file.replace(file.find(c.from), c.from.size(), c.to);
    write("study.txt", file);
    UNCERTAINTY_STUDY study;
    ConsoleCapture console;
    try {
      study.read_uncertainty_study(path("study.txt"));
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "The value of \"" + c.key + "\" in the group \"" + c.group +
                                 "\" of " + path("study.txt") +
                                 " is empty: give a number, or leave the key out");
    }
  }
  // "which_dimension" is read only for a priority dimension: without one, its empty value
  // is no setting that is used.
  write("study.txt", study_file(methods, 1, "Dimension prioritaire:\npriority\t0\nwhich_dimension\t\n"));
  UNCERTAINTY_STUDY study;
  ConsoleCapture console;
  study.read_uncertainty_study(path("study.txt"));
  EXPECT_FALSE(study.has_priority_dimension);
}

// A moment that is no finite number, a bound that is no number and a distribution code beyond
// one byte (258 would be the gamma law's 2) stop at the reading, naming the key and the value.
TEST_F(UncertaintyStudyRuns, MomentsThatAreNoNumberAndCodesBeyondAByteStop) {
  const std::string methods = "methode_1\t1\nnb points methode_1\t5\n";
  const struct { std::string from, to, key, value, why; } cases[] = {
      {"moyenne_2\t0.5\n", "moyenne_2\tNaN\n", "moyenne_2", "nan", "finite numbers"},
      {"moyenne_1\t1\n", "moyenne_1\tInf\n", "moyenne_1", "inf", "finite numbers"},
      {"kappa_2\t3\n", "kappa_2\t3\ngamma_2\tnan\n", "gamma_2", "nan", "finite numbers"},
      {"kappa_1\t3\n", "kappa_1\t-inf\n", "kappa_1", "-inf", "finite numbers"},
      {"th_distri_2\t1\n", "th_distri_2\t258\n", "th_distri_2", "258", "one-byte integer"},
      {"th_distri_1\t1\n", "th_distri_1\t-129\n", "th_distri_1", "-129", "one-byte integer"},
      {"kappa_2\t3\n", "kappa_2\t3\nmax_2\tNaN\n", "max_2", "nan", "a bound is a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " " + c.to);
    std::string file = study_file(methods, 1);
    file.replace(file.find(c.from), c.from.size(), c.to);
    write("study.txt", file);
    UNCERTAINTY_STUDY study;
    ConsoleCapture console;
    try {
      study.read_uncertainty_study(path("study.txt"));
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      const std::string head = "The key \"" + c.key + "\" of the group \"Variables aléatoires\" of "
                               "the uncertainty study file " + path("study.txt") + " gives ";
      EXPECT_EQ(e.message().substr(0, head.size() + c.value.size() + 2), head + c.value + ": ");
      EXPECT_NE(e.message().find(c.why), std::string::npos) << e.message();
    }
  }
  // The codes within a byte are read as they are.
  std::string file = study_file(methods, 1);
  file.replace(file.find("th_distri_2\t1\n"), 13, "th_distri_2\t-128\n");
  write("study.txt", file);
  UNCERTAINTY_STUDY study;
  ConsoleCapture console;
  study.read_uncertainty_study(path("study.txt"));
  EXPECT_EQ(study.properties->distribution(2), -128);
}

// A distribution code other than 2 and 3 draws from the normal law, whatever its value.
TEST_F(UncertaintyStudyRuns, OtherDistributionCodesDrawFromTheNormalLaw) {
  for (const char* code : {"7", "-4", "0"}) {
    SCOPED_TRACE(code);
    std::string file = study_file("methode_1\t1\nnb points methode_1\t2000\n", 1);
    file.replace(file.find("th_distri_2\t1\n"), 14, std::string("th_distri_2\t") + code + "\n");
    write("study.txt", file);
    UNCERTAINTY_STUDY study;
    ConsoleCapture console;
    study.read_uncertainty_study(path("study.txt"));
    study.init_uncertainty_study();
    EXPECT_EQ(study.properties->distribution(2), std::atoi(code));
    // Variable 2 is N(0.5, 0.04): the mean and the variance of 2,000 draws within four of
    // their standard errors.
    const MULTIVARIATE_SAMPLE& s = study.samples(1);
    double sum = 0.0, squares = 0.0;
    for (int32_t p = 1; p <= s.nb_points; ++p) sum += s.points(p, 2);
    const double mean = sum / s.nb_points;
    for (int32_t p = 1; p <= s.nb_points; ++p) squares += std::pow(s.points(p, 2) - mean, 2);
    EXPECT_NEAR(mean, 0.5, 4.0 * 0.2 / std::sqrt(2000.0));
    EXPECT_NEAR(squares / s.nb_points, 0.04, 4.0 * 0.04 * std::sqrt(2.0 / 2000.0));
  }
}

}  // namespace
}  // namespace nolt
