// A stored surrogate model: a coefficient file of one value per line (the first field of each
// non-empty line), read back and compared with the model of degree 1 in two variables.

#include "core/containers/lists.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "network/model/network.hpp"
#include "network_studies/surrogate/surrogate_problem.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  write_scratch_file("Coeff_Leg_1_2_1_0.txt", bytes);
  const std::string name = scratch_folder() + "Coeff_Leg_1_2_1_0.txt";
  DYNAMIC_LIST_OF_DOUBLE values;
  read_surrogate_coefficients(name, values);
  DYNAMIC_LIST_OF_GROUP parameters;
  parameters.init_parameter_groups();
  parameters.add_group("General");
  parameters.add_parameter_to_group("1", "Degree of polynom");
  parameters.add_parameter_to_group("2", "Number of patterns");
  NETWORK_BERNOULLI network;
  network.directory = scratch_folder();
  double flat[8] = {0.25, 0.75, 0.5, 0.5, 1.0, 0.0, 0.1, 0.9};
  SAMPLE points;
  points.initsample_1D(VectorView<double>(flat, 8));
  Array1<double> observed(2);
  observed.fill(1.0);
  std::string model = name;
  verify_stored_surrogate_model(parameters, network, points, model, 2, observed);
}

std::vector<std::string> fuzz_seeds() {
  return {" 2.0\n -1.0\n 0.5\n", "1\n\n2 3 4\n3,1\n", "  1e308\n-1e308\n nan\n", "", "x\ny\nz\n",
          "1\n2\n"};
}

}  // namespace nolt::fuzz
