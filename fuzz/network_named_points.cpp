// Named point files of network nodes: a header line, then x, y[, z][, name] per line; every
// point read is then numbered against the others by position.

#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "network/preparation/named_points.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::string path = write_scratch_file("nodes.txt", bytes);
  DYNAMIC_LIST_OF_VERTEX points;
  read_named_points(points, path);
  DYNAMIC_LIST_OF_VERTEX numbered;
  numbered.init_vertex_list(1);
  int32_t counter = 1;
  for (int32_t i = 1; i <= points.count && i <= 200; ++i) {
    find_or_add_point(numbered, points.vertex(i), counter);
  }
  release_listed_vertices(numbered);
  release_listed_vertices(points);
}

std::vector<std::string> fuzz_seeds() {
  return {"x,y,z,name\n12.5,7.25\n1,2,,N1\n1, 2, N1\n5,6,\n3,4,9,R1\r\n",
          "header\n,,,,\n1,2,3,4,5\n\n8,9,J\n1,abc,N\n1e308,-1e308,1e-320,Z\n"};
}

}  // namespace nolt::fuzz
