// The parameter file of an optimiser ("optimizer.param": its working directory and result
// name, the method and run limit, the weighted cases with their launcher folders and files,
// the file of predefined parameters and the comparison factors), read in an optimiser folder
// that holds a case folder "case1" with its launcher file and the file "param.what". Names are
// resolved against the folder: an absolute one may name any folder, which is only looked at.

#include <filesystem>
#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "python_api/optimizer/optimizer.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  std::filesystem::create_directory(scratch_folder() + "case1");
  write_scratch_file("case1/launcher.param", "");
  write_scratch_file("param.what", "");
  const std::string path = write_scratch_file("optimizer.param", bytes);
  OPTIMIZER optimizer;
  optimizer.directory = scratch_folder();
  optimizer.read_optimizer_parameters(path);
}

std::vector<std::string> fuzz_seeds() {
  const std::string head =
      " Optimizer :\ndir\t.\nfname\tmyResult\ntuning_method\t2\nmax_nb_run\t5\n";
  return {
      head +
          " Cases :\nnb\t2\npond_1\t0.5\ndir_1\tcase1\nfname_1\tlauncher.param\npond_2\t0.5\n"
          "dir_2\tcase1\nfname_2\tlauncher.param\n Predefined parameters :\nfname\tparam.what\n"
          " Comparison factors :\nnb\t2\nwhich_factor_1\t1\nwhich_factor_2\t3\n",
      head +
          " Cases :\npond_1\t1\ndir_1\tcase1\nfname_1\tlauncher.param\n"
          " Predefined parameters :\nfname\tparam.what\n",
      head + " Cases :\nnb\t3\npond_1\t1\ndir_1\tcase1\nfname_1\tlauncher.param\n",
      " Optimizer :\ndir\tmissing\nfname\tr\ntuning_method\t1\n",
      head +
          " Cases :\nnb\t0\n Predefined parameters :\nfname\tparam.what\n"
          " Comparison factors :\nnb\t-1\n",
  };
}

}  // namespace nolt::fuzz
