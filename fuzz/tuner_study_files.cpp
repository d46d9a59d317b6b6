// The tuner's study files: the tuning file (first part), "test_cases.txt", "param.where",
// "param.what" and "param.pointer" (the following parts), with a fixed "comp_factors.txt".
// The study directory is always the scratch folder; the model instances are not built.

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "python_api/tuner/tuner.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::vector<std::string_view> parts = split_parts(bytes, 5);
  write_scratch_file("tuning.ini", parts[0]);
  write_scratch_file("test_cases.txt", parts[1]);
  write_scratch_file("param.where", parts[2]);
  write_scratch_file("param.what", parts[3]);
  write_scratch_file("param.pointer", parts[4]);
  write_scratch_file("comp_factors.txt", "2\n1\n2\n");
  TUNER tuner;
  try {
    read_tuning_file(tuner, scratch_folder() + "/tuning.ini");
  } catch (const ProcessStop&) {
  }
  tuner.directory = scratch_folder();
  try {
    tuner.read_test_cases();
  } catch (const ProcessStop&) {
  }
  try {
    read_tuner_parameter_files(tuner);
  } catch (const ProcessStop&) {
  }
}

std::vector<std::string> fuzz_seeds() {
  return {join_parts({"'study dir'\nsimul\n1\n1\n", "2\n1.0\n3.0\n'case1/'\n'case2/'\n",
                      "2 1\n0 0 0 1\n100 0 0 2\n", "2\n3\n10\n20\n30\n0.1\n0.2\n0.3\n", "1\n2\n"}),
          join_parts({"d\ng\n1\n2\n", "1\n1, 2\nc\n", "1 0\n0 0 0\n", "1\n0\n", "1\n"}),
          join_parts({"d\ng\n1\n1\n", "2\n0\n-1\na\nb\n", "1 1\nnan 0 0 1\n",
                      "1\n2\ninf\n1\n", "1\n"})};
}

}  // namespace nolt::fuzz
