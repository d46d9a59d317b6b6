// A result-comparison file: a header line, then one line per non-reservoir node whose second
// comma-separated word is classed; read into a table of four nodes and two files.

#include <string>

#include "core/containers/array.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/client_shapefiles/node_results.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::string name = write_scratch_file("Compare_Results_1.txt", bytes);
  Array2<std::string> classes(4, 2);
  classes.fill(std::string());
  read_comparison_file(name, 2, classes);
}

std::vector<std::string> fuzz_seeds() {
  return {"name,value\nC1,0.5\nJ1,-0.5\nJ2,,0\nJ3,0.00005\nJ4,0.0001\nX,7\n", "header only\n",
          "h\r\n  J1 , 1e-5 ,x\r\nJ2\r\n,,,\r\nJ3,3.5d0\r\n", ""};
}

}  // namespace nolt::fuzz
