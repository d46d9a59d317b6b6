#pragma once
// An optimiser folder for the calibration's tests: cases whose launchers run the launcher's
// analytic model (outputs y = (x1 + 2 x2^2) t / 3 at the times 0, 1, 2 for t = 1, 2, 3, the
// two parameters in zones 1 and 2), their reference blocks in "compare.txt", the comparison
// definitions and the predefined parameter sets.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/launcher/launcher_test_support.hpp"
#include "python_api/optimizer/optimizer.hpp"
#include "test_support.hpp"

namespace nolt::test {

// The analytic model's output series for x1, x2.
inline std::vector<double> analytic_outputs(double x1, double x2) {
  const double last = x1 + 2.0 * x2 * x2;
  return {last / 3.0, 2.0 * last / 3.0, last};
}

// 1 - sum (r - s)^2 / sum (r - mean r)^2.
inline double nash_sutcliffe(const std::vector<double>& r, const std::vector<double>& s) {
  double mean = 0.0;
  for (const double v : r) mean += v / static_cast<double>(r.size());
  double num = 0.0;
  double den = 0.0;
  for (size_t k = 0; k < r.size(); ++k) {
    num += (r[k] - s[k]) * (r[k] - s[k]);
    den += (r[k] - mean) * (r[k] - mean);
  }
  return 1.0 - num / den;
}

struct OPTIMIZER_CASE {
  double weight = 1.0;
  std::vector<double> reference;  // at the times 0, 1, 2
};

struct OptimizerFolder {
  std::filesystem::path root = temp_dir();

  // The files of an optimiser over the cases; `factors` lists the "which_factor_" codes and
  // `compare_how` is the positional definitions file.
  void write(const std::vector<OPTIMIZER_CASE>& cases, const std::vector<int32_t>& factors = {1},
             const std::string& compare_how = "1\n1 1 1 1\n1\n",
             const std::string& param_what = "3 2\n1 0\n2 0\n3 0\n") const {
    install_analytic_model_type();
    std::string param =
        " Optimizer :\ndir\t.\nfname\tresult\ntuning_method\t1\nmax_nb_run\t10\n Cases :\nnb\t" +
        std::to_string(cases.size()) + "\n";
    std::string references;
    for (size_t c = 0; c < cases.size(); ++c) {
      const std::string n = std::to_string(c + 1);
      param += "pond_" + n + "\t" + std::to_string(cases[c].weight) + "\ndir_" + n +
               "\t./case" + n + "\nfname_" + n + "\tlauncher.txt\n";
      const std::filesystem::path dir = root / ("case" + n);
      std::filesystem::create_directories(dir / "ref");
      write_file(dir / "points.txt", "1\n1 0 0 0\n");
      write_file(dir / "launcher.txt",
                 "Calculs:\nType de modèle\t-100\nRépertoire simulation de référence\t./ref\n"
                 "Nom générique de la simulation de référence\tcase\n"
                 "Nom des sous dossiers de simulation\tsubd_dir\n"
                 "Nombre de simulations parallèles\t1\nNombre de simulations\t1\n"
                 "Récupération des résultats:\nNombre de noeuds de convergence\t1\n"
                 "Paramètres à varier:\nNombre de paramètres à varier\t2\n"
                 "param_1:\ngeom_filename\tpoints.txt\ntype_of_geom\t1\ntype_of_exchange\t1\n"
                 "type_of_data\t7\n"
                 "param_2:\ngeom_filename\tpoints.txt\ntype_of_geom\t1\ntype_of_data\t8\n");
      references += std::to_string(cases[c].reference.size()) + " 2\n";
      for (size_t t = 0; t < cases[c].reference.size(); ++t) {
        references += std::to_string(t) + " " + std::to_string(cases[c].reference[t]) + "\n";
      }
    }
    param += " Predefined parameters :\nfname\t./param.what\n Comparison factors :\nnb\t" +
             std::to_string(factors.size()) + "\n";
    for (size_t f = 0; f < factors.size(); ++f) {
      param += "which_factor_" + std::to_string(f + 1) + "\t" + std::to_string(factors[f]) + "\n";
    }
    write_file(root / "optimizer.param", param);
    write_file(root / "compare.txt", references);
    write_file(root / "compare.how", compare_how);
    write_file(root / "param.what", param_what);
  }

  // An optimiser made as the exports make it: its directory set, then initialised.
  std::unique_ptr<OPTIMIZER> initialise() const {
    auto optimizer = std::make_unique<OPTIMIZER>();
    optimizer->directory = root.string();
    optimizer->init_optimizer((root / "optimizer.param").string());
    return optimizer;
  }
};

}  // namespace nolt::test
