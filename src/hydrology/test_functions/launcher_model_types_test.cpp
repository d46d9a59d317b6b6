// The analytic test models run through the simulation launcher and an uncertainty study.

#include "hydrology/test_functions/launcher_model_types.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/console/console.hpp"
#include "hydrology/test_functions/mesh_0d.hpp"
#include "launcher/launcher/launcher.hpp"
#include "launcher/launcher/launcher_test_support.hpp"
#include "launcher/uncertainty/study.hpp"
#include "launcher/uncertainty/study_test_support.hpp"

namespace nolt {
namespace {

// A launcher folder whose reference simulation "ref/case" is a test model of the given code.
class TestModelFolder : public test::LauncherFolder {
 protected:
  void SetUp() override {
    LauncherFolder::SetUp();
    register_test_function_model_types();
    test::install_analytic_model_type();
    std::filesystem::create_directories(path("ref"));
    write("points.txt", "1\n1 0 0 0\n");
  }
  void write_coefficients(const double (&c)[6]) const {
    std::string text = "Parameters :\n";
    const char* keys[6] = {"a", "b", "c", "d", "e", "f"};
    for (int k = 0; k < 6; ++k) text += std::string(keys[k]) + "\t" + std::to_string(c[k]) + "\t\n";
    write("ref/case.param", text);
  }
  // Zones of data kinds `kind_1` and `kind_2` (values from x1.txt and x2.txt when given).
  void write_launcher(int32_t type, int32_t simulations, int32_t kind_1, int32_t kind_2,
                      bool data_files) const {
    const std::string file_1 = data_files ? "filename_data\tx1.txt\n" : "";
    const std::string file_2 = data_files ? "filename_data\tx2.txt\n" : "";
    write("launcher.txt",
          "Calculs:\nType de modèle\t" + std::to_string(type) +
              "\nRépertoire simulation de référence\t" + path("ref") +
              "\nNom générique de la simulation de référence\tcase\n"
              "Nom des sous dossiers de simulation\tsubd_dir\n"
              "Nombre de simulations parallèles\t1\nNombre de simulations\t" +
              std::to_string(simulations) +
              "\nRécupération des résultats:\nNombre de noeuds de convergence\t1\n"
              "Paramètres à varier:\nNombre de paramètres à varier\t2\n"
              "param_1:\ngeom_filename\tpoints.txt\ntype_of_geom\t1\ntype_of_exchange\t1\n"
              "type_of_data\t" + std::to_string(kind_1) + "\n" + file_1 +
              "param_2:\ngeom_filename\tpoints.txt\ntype_of_geom\t1\ntype_of_data\t" +
              std::to_string(kind_2) + "\n" + file_2);
  }
};

class LauncherModelTypes : public TestModelFolder {};

TEST_F(LauncherModelTypes, EachTestModelIsCreatedWithItsKindAndInitialised) {
  write_coefficients({1, 2, 3, 4, 5, 6});
  struct Case {
    int32_t code;
    int32_t variables;
  };
  for (const Case c : {Case{-51, 4}, Case{-52, 2}, Case{-53, 1}, Case{-54, 1}, Case{-55, 1}}) {
    write_launcher(c.code, 1, 7, 10, false);
    LAUNCHER launcher;
    ConsoleCapture console;
    launcher.initilaise_launcher(folder(), "launcher.txt");
    auto* model = dynamic_cast<MESH_0D*>(&launcher.instance(1));
    ASSERT_NE(model, nullptr) << c.code;
    EXPECT_EQ(model->model_code, c.code);
    EXPECT_EQ(model->variables.size(), c.variables) << c.code;
    if (c.code != -51) {
      EXPECT_EQ(model->coefficients(1), 1.0) << c.code;
    }
  }
}

TEST_F(LauncherModelTypes, AQuadraticInTwoVariablesGivesItsValueForEverySimulation) {
  write_coefficients({1, 2, 3, 4, 5, 6});
  std::string x1 = "6\n", x2 = "6\n";
  const double v1[6] = {1, 2, -1, 0.5, 3, 0};
  const double v2[6] = {1, 0, 2, -0.25, 1.5, 0};
  for (int k = 0; k < 6; ++k) {
    x1 += std::to_string(v1[k]) + "\n";
    x2 += std::to_string(v2[k]) + "\n";
  }
  write("x1.txt", x1);
  write("x2.txt", x2);
  write_launcher(-52, 6, 7, 10, true);
  LAUNCHER launcher;
  ConsoleCapture console;
  launcher.initilaise_launcher(folder(), "launcher.txt");
  launcher.run_launcher();
  Array1<double> maxima;
  Array1<int32_t> statuses;
  launcher.results_list->lists(1).compute_extracted_statistics(maxima, 4, 6, statuses);
  for (int k = 0; k < 6; ++k) {
    const double a = v1[k], b = v2[k];
    const double f = a * a + 2 * b * b + 3 * a * b + 4 * a + 5 * b + 6;
    EXPECT_NEAR(maxima(k + 1), f, 1e-12 * std::fabs(f)) << k;
  }
  EXPECT_EQ(maxima(1), 21.0);
}

TEST_F(LauncherModelTypes, TheBungeeJumpFromItsFourVariables) {
  BUNGEE_JUMP jump;
  jump.set_simulation_paths(path("ref") + "/", "case");
  jump.initialise_model();
  const double x[4] = {60, 50, 9.81, 10};
  jump.put_values_from_exchange(x, 1, 4, 1);
  jump.compute_model();
  EXPECT_NEAR(jump.get_model_outputs()(1, 2), 50.0, 1e-12);
}

// The study of the launcher's analytic model (x1 + 2 x2^2, normal variables of means 1 and 0.5,
// variances 0.25 and 0.04), run again on the quadratic test model with the same function.
class UncertaintyStudyPolynomial : public TestModelFolder {
 protected:
  void SetUp() override {
    TestModelFolder::SetUp();
    test::write_covariance_grid(path("covariance.bin"), {{0.25f, 0.0f}, {0.0f, 0.04f}});
    write("study.txt",
          "General:\nnb méthodes\t3\nnb resultats incertains\t1\n"
          "nom de fichier des paramètres du launcher\tlauncher.txt\n"
          "réperoire de travail du launcher\t" + folder() + "\n"
          "Variables aléatoires:\nnombre\t2\nmoyenne_1\t1\nmoyenne_2\t0.5\nkappa_1\t3\nkappa_2\t3\n"
          "th_distri_1\t1\nth_distri_2\t1\n"
          "chemin matrice covariance\t" + path("covariance.bin") + "\n"
          "Types de méthodes:\nmethode_1\t1\nnb points methode_1\t2\n"
          "methode_2\t2\nnb points methode_2\t0\nmethode_3\t1\nnb points methode_3\t2000\n");
  }
  void run(UNCERTAINTY_STUDY& study) {
    ConsoleCapture console;
    study.read_uncertainty_study(path("study.txt"));
    study.init_uncertainty_study();
    study.run_uncertainty_study();
  }
};

TEST_F(UncertaintyStudyPolynomial, TheSameMomentsAsTheAnalyticModel) {
  write_launcher(-100, 3000, 7, 8, false);
  UNCERTAINTY_STUDY analytic;
  run(analytic);
  write_coefficients({0, 2, 0, 1, 0, 0});
  write_launcher(-52, 3000, 7, 10, false);
  UNCERTAINTY_STUDY polynomial;
  run(polynomial);
  for (int32_t method : {1, 2}) {
    const double m = analytic.results(method).mean(1);
    const double v = analytic.results(method).variance(1);
    EXPECT_NEAR(polynomial.results(method).mean(1), m, 1e-12 * std::fabs(m)) << method;
    EXPECT_NEAR(polynomial.results(method).variance(1), v, 1e-12 * std::fabs(v)) << method;
  }
  const double mean_y = 1.58;
  const double variance_y = 0.25 + 4.0 * (4.0 * 0.25 * 0.04 + 2.0 * 0.04 * 0.04);
  EXPECT_NEAR(polynomial.results(1).mean(1), mean_y, 1e-6 * mean_y);
  EXPECT_NEAR(polynomial.results(2).variance(1), variance_y, 1e-6 * variance_y);
  // Sampled moments within four standard errors.
  const double s1 = 0.25, s2 = 0.04;
  const double mu4 = 3 * s1 * s1 + 6 * s1 * (4 * s2 + 8 * s2 * s2) +
                     48 * s2 * s2 * (20 * s2 * s2 + 20 * s2 + 1);
  EXPECT_NEAR(polynomial.results(3).mean(1), mean_y, 4.0 * std::sqrt(variance_y / 2000));
  EXPECT_NEAR(polynomial.results(3).variance(1), variance_y,
              4.0 * std::sqrt((mu4 - variance_y * variance_y) / 2000));
}

}  // namespace
}  // namespace nolt
