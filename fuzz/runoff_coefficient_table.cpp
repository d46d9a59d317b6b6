// Runoff-coefficient table files: the row and column counts, the class numbers, the column
// bounds and one row of coefficients per class; every class of the table looked up after.

#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/basin/nodes/basin_nodes.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string name = write_scratch_file("runoff_coefficients.txt", bytes);
  SUB_BASIN sub;
  sub.read_sub_basin_table(name, static_cast<int32_t>(name.size()));
  const Array2<double>& table = sub.runoff_coefficients;
  for (int32_t p = 1; p <= table.ubound(1); ++p) {
    for (const double s : {0.0, 5.0, 50.0}) runoff_coefficient_for_slope(table, s, p);
  }
}

std::vector<std::string> fuzz_seeds() {
  return {"3\n4\n1 2 3\n5 10 20 100\n0.1 0.2 0.3 0.4\n0.5 0.6 0.7 0.8\n1 1 1 1\n",
          "2\n4\n3\n1\n4, 8, 16, 100\n0.3 0.3 0.3 0.3\n0.1 0.1\n0.1 0.1\n",
          "1\n3\n1\n4 8 16\n1 2 3\n"};
}

}  // namespace nolt::fuzz
