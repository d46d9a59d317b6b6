// A whole optimiser folder as the calibration's entry initialises it: the parameter file
// "optimizer.param", the reference blocks "compare.txt", the comparison definitions
// "compare.how", the predefined parameter sets "param.what" and the launcher file
// "case1/launcher.txt" of its case folder (with a geometry file "points.txt" and the reference
// simulation "ref/case" of the second-degree test polynomial, model type -52, beside it). When
// the folder initialises, the table of attempted parameters is written from the predefined
// sets.

#include <filesystem>
#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/test_functions/launcher_model_types.hpp"
#include "python_api/optimizer/optimizer.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 5);
  std::filesystem::create_directories(scratch_folder() + "case1/ref");
  write_scratch_file("case1/points.txt", "1\n1 0 0 0\n");
  write_scratch_file(
      "case1/ref/case.param",
      " Parameters :\na\t1\nb\t2\nc\t0\nd\t0\ne\t0\nf\t0\n");
  const std::string path = write_scratch_file("optimizer.param", parts[0]);
  if (!parts[1].empty()) write_scratch_file("compare.txt", parts[1]);
  if (!parts[2].empty()) write_scratch_file("compare.how", parts[2]);
  if (!parts[3].empty()) write_scratch_file("param.what", parts[3]);
  if (!parts[4].empty()) write_scratch_file("case1/launcher.txt", parts[4]);
  static const bool types = [] {
    register_test_function_model_types();
    return true;
  }();
  (void)types;
  OPTIMIZER optimizer;
  optimizer.directory = scratch_folder();
  optimizer.init_optimizer(path);
  optimizer.save_attempted_parameters();
}

std::vector<std::string> fuzz_seeds() {
  const std::string param =
      " Optimizer :\ndir\t.\nfname\tresult\ntuning_method\t1\nmax_nb_run\t10\n Cases :\nnb\t1\n"
      "pond_1\t1.0\ndir_1\t./case1\nfname_1\tlauncher.txt\n"
      " Predefined parameters :\nfname\t./param.what\n Comparison factors :\nnb\t1\n"
      "which_factor_1\t1\n";
  const std::string launcher =
      "Calculs:\nType de modèle\t-52\nRépertoire simulation de référence\t./ref\n"
      "Nom générique de la simulation de référence\tcase\n"
      "Nom des sous dossiers de simulation\tsubd_dir\n"
      "Nombre de simulations parallèles\t1\nNombre de simulations\t1\n"
      "Récupération des résultats:\nNombre de noeuds de convergence\t1\n"
      "Paramètres à varier:\nNombre de paramètres à varier\t2\n"
      "param_1:\ngeom_filename\tpoints.txt\ntype_of_geom\t1\ntype_of_exchange\t1\n"
      "type_of_data\t7\n"
      "param_2:\ngeom_filename\tpoints.txt\ntype_of_geom\t1\ntype_of_data\t8\n";
  const std::string references = "3 2\n0 1.0\n1 2.0\n2 3.0\n";
  return {
      join_parts({param, references, "1\n1 1 1 1\n1\n", "3 2\n1 0\n2 0\n3 0\n", launcher}),
      join_parts({param, references, "1\n1 1 1 1\n1\n", "1 2\n1.5 -2\n", launcher}),
      join_parts({param, "", "", "", launcher}),
      join_parts({" Optimizer :\ndir\t.\nfname\tr\ntuning_method\t2\n", references, "", "", ""}),
  };
}

}  // namespace nolt::fuzz
