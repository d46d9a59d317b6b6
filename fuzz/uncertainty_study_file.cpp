// Uncertainty study files. The input is the study file; every "@" in it stands for the private
// folder, which holds a launcher file of an empty model ("launcher.txt") and a 2 by 2 covariance
// grid ("cov.bin"); the private folder is the working folder.

#include <filesystem>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "launcher/uncertainty/study.hpp"
#include "launcher/uncertainty/study_test_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::string& folder = scratch_folder();
  // The launcher writes its default file beside the one it is given: relative names stay here.
  std::filesystem::current_path(folder);
  write_scratch_file("launcher.txt", "Calculs:\nType de modèle\t1\nRépertoire simulation de "
                                     "référence\t" + folder + "\nNombre de simulations\t1\n");
  test::write_covariance_grid(folder + "cov.bin", {{1.0f, 0.5f}, {0.5f, 2.0f}});
  std::string study;
  for (char c : bytes) {
    if (c == '@') {
      study += folder;
    } else {
      study += c;
    }
  }
  const std::string path = write_scratch_file("study.txt", study);
  UNCERTAINTY_STUDY object;
  try {
    object.read_uncertainty_study(path);
  } catch (const ProcessStop&) {
  }
}

std::vector<std::string> fuzz_seeds() {
  const std::string head =
      "General:\nnb méthodes\t2\nnb resultats incertains\t1\n"
      "nom de fichier des paramètres du launcher\tlauncher.txt\n"
      "réperoire de travail du launcher\t@\n"
      "Variables aléatoires:\nnombre\t2\nmoyenne_1\t1\ngamma_1\t0.5\nkappa_1\t4\nmax_2\t3\n"
      "th_distri_1\t2\nchemin matrice covariance\t@cov.bin\n";
  return {head + "Types de méthodes:\nmethode_1\t1\nnb points methode_1\t2\nmethode_2\t3\n"
                 "Dimension prioritaire:\npriority\t1\nwhich_dimension\t2\n",
          head, "General:\nnb méthodes\t1\nréperoire de travail du launcher\t@\n"};
}

}  // namespace nolt::fuzz
