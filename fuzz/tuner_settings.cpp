// A whole tuner study initialised, then its annealing set up: the tuning method (first part),
// "compare.txt", "compare.how", "param.where", "param.what", "param.pointer",
// "comp_factors.txt" and "sa.txt" (the following parts), over two fixed river cases
// ("case1/", "case2/") of one straight reach. The study directory, the location of the
// simulations and the case names are the program's own, so that no file is written outside
// the private folder; the tuning file's generic name comes from the input, kept in it. The
// annealing itself is left out: only its settings are read and checked.

#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fv1d/model/river_folder.hpp"
#include "python_api/tuner/tuner.hpp"

namespace nolt::fuzz {

namespace {

class SETTINGS_TUNER : public TUNER {
 public:
  void anneal_tuner_parameters(SIMULATED_ANNEALING_RUN& run) override {
    run.best_x = run.x;
    run.best_f = 0.0;
  }
};

// The first line of the part and what follows it.
std::pair<std::string, std::string> first_line(std::string_view text) {
  const size_t end = text.find('\n');
  if (end == std::string_view::npos) return {std::string(text), ""};
  return {std::string(text.substr(0, end)), std::string(text.substr(end + 1))};
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  // One thread: one instance per case, and no barrier spinning on every core.
  test::RiverThreads one_thread{1};
  clear_scratch_folder();
  const std::vector<std::string_view> parts = split_parts(bytes, 8);
  const std::string dir = scratch_folder();
  for (int c = 1; c <= 2; ++c) {
    for (int i = 1; i <= 2; ++i) {
      test::RiverFolder f;
      f.folder = dir + "case" + std::to_string(c);
      f.name = "simul_" + std::to_string(i);
      f.reaches = {test::straight_reach(0, 0, 10.0, 100.0, 0, 9.9, 4)};
      f.write_channel(100.0, 0.4, 10.0, 0.03, 1.0);
      f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 2, 1.0}});
    }
  }
  // The first part: the generic name, then the tuning method.
  const auto [generic, method] = first_line(parts[0]);
  const std::string name = kept_in_folder(generic);
  write_scratch_file("tuning.ini", "'" + dir + "'\n'" + (name.empty() ? "simul" : name) + "'\n1\n" +
                                       method + "\n");
  write_scratch_file("emplacement.ini", "'" + dir + "'\nsimul\n");
  write_scratch_file("test_cases.txt", "2\n1.0\n2.0\n'case1/'\n'case2/'\n");
  const char* files[] = {"compare.txt",   "compare.how",      "param.where", "param.what",
                         "param.pointer", "comp_factors.txt", "sa.txt"};
  for (size_t k = 0; k < 7; ++k) write_scratch_file(files[k], parts[k + 1]);
  ConsoleCapture quiet;
  SETTINGS_TUNER tuner;
  initialise_tuner(tuner, dir + "tuning.ini");
  tuner.run_annealing_tuning();
}

std::vector<std::string> fuzz_seeds() {
  const std::string compare = "2 2\n0 1.5\n60 2.5\n2 2\n0 1.5\n60 2.5\n";
  return {join_parts({"simul\n2", compare, "1\n1 1 1 1\n1\n", "2 1\n0 0 0 1\n100 0 0 2\n",
                      "1\n3\n10\n20\n30\n", "1\n", "2\n1\n2\n",
                      "0.0001\n0.5\n5\n5\n3\n400\n5\n15\n2\n5.0\n"}),
          join_parts({"tuned\n1", compare, "1\n1 1 1 1\n1\n", "1 2\n50 0 0 1 2\n",
                      "2\n2\n0.1\n0.2\n0.3\n0.4\n", "1\n2\n", "1\n2\n",
                      "1e-3\n0.5\n2\n3\n1\n7\n0, 1\n1 2\n0.1 0.1\n20\n"})};
}

}  // namespace nolt::fuzz
