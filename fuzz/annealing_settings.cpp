// The annealing settings of an optimiser directory: the grouped "sa.param" (first part, when
// not empty) or else the positional "sa.txt" (second part): ten records of settings, bounds and
// steps for two parameters. The annealing itself is left out: only the reading is fuzzed.

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "python_api/optimizer/optimizer.hpp"

namespace nolt::fuzz {

namespace {

class READING_OPTIMIZER : public OPTIMIZER {
 public:
  void run_simulated_annealing(SIMULATED_ANNEALING_RUN& run) override {
    run.best_x = run.x;
    run.best_f = 0.0;
    run.ier = 0;
  }
};

}  // namespace

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::vector<std::string_view> parts = split_parts(bytes, 2);
  if (!parts[0].empty()) write_scratch_file("sa.param", parts[0]);
  write_scratch_file("sa.txt", parts[1]);
  READING_OPTIMIZER optimizer;
  optimizer.directory = scratch_folder();
  optimizer.max_nb_run = 100;
  optimizer.nb_comparison_factors = 1;
  optimizer.factor_codes.allocate(1);
  optimizer.factor_codes(1) = factor_least_squares;
  try {
    optimizer.read_simulated_annealing_parameters(2);
  } catch (const ProcessStop&) {
  }
}

std::vector<std::string> fuzz_seeds() {
  return {join_parts({"", "0.001\n0.1\n10\n10\n3\n50\n0 0\n1, 1\n0.1 0.1\n20.0\n"}),
          join_parts({"", "1e-3\n0.5\n2\n3\n1\n7\n-1.0\n2.0\n3.0\n4.0\n5.0\n6.0\n"}),
          join_parts({" Optimisation parameters :\neps\t0.01\nNombre iteration max\t20\n"
                      " Lowest values :\nParameter 1\t0\nParameter 2\t1\n Highest values :\n"
                      "Parameter 1\t1\nParameter 2\t2\n Steps :\nParameter 1\t2\nParameter 2\t2\n"
                      " Initial parameters :\nRead initial parameters?\t1\nParameter 1\t0.5\n"
                      "Parameter 2\t1.5\n",
                      ""})};
}

}  // namespace nolt::fuzz
