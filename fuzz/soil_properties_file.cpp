// Soil-properties files: read, each class law asked for its values and inverses, written back
// and read again.

#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/soils/soil_properties.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  write_scratch_file("soils.txt", bytes);
  SOIL_PROPERTIES table;
  table.read_soil_properties(scratch_folder() + "soils.txt");
  for (int32_t i = 1; i <= table.n_classes && i <= 8; ++i) {
    SOIL_PARAMS& law = table.class_law(i);
    for (const double h : {-10.0, -0.5, 0.0}) {
      const double theta = law.water_content(h);
      (void)law.moisture_capacity(theta);
      (void)law.conductivity(theta, 1);
    }
    (void)law.head_from_water_content(0.5 * (law.theta_r + law.theta_s));
    (void)law.head_from_conductivity(0.5 * law.k_sat[0], 1);
    (void)law.characteristic_value();
    (void)table.interface_soil_parameter(i, 1, 2);
  }
  table.write_soil_properties(scratch_folder() + "copy.txt");
  SOIL_PROPERTIES copy;
  copy.read_soil_properties(scratch_folder() + "copy.txt");
}

std::vector<std::string> fuzz_seeds() {
  return {"2\n'Loam' 1\n0.43 0.078 2.89e-6 2.89e-6 2.89e-6\n3.6 1.56\n'B'\t'C'\n"
          "'Lin' 2\n0.41 0.065 1e-5 1e-5 1e-5\n-0.8 -0.01\n'A' 'A'\n",
          "2\n'U' 3\n0.4 0.05 1e-5 1e-5 1e-5\n0.2 2.5e-5 0.4 -1.25e-6\n'C' 'D'\n"
          "'P' 4\n0.43 0.078 2.89e-6 2.89e-6 2.89e-6\n0 0.3 0.02 0 0.43 0.5 0.2 0.078 -0.4 -1.2 -3.6\n'D' 'A'\n",
          "0\n"};
}

}  // namespace nolt::fuzz
