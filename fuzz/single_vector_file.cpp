// Single-vector files (a vertex count, with or without a code, then vertex lines) and plain
// x y z vertex lists.

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  for (const char* name : {"line.vec", "line.vecz"}) {
    const std::string path = write_scratch_file(name, bytes);
    VECTOR v;
    try {
      v.read_vector_from_file(path);
    } catch (const ProcessStop&) {
      continue;
    }
    v.save_vector_file(write_scratch_file("out.vec", ""));
  }
  const std::string path = write_scratch_file("points.xyz", bytes);
  DYNAMIC_LIST_OF_VERTEX list;
  try {
    read_vertex_list(list, path);
  } catch (const ProcessStop&) {
  }
  release_listed_vertices(list);
}

std::vector<std::string> fuzz_seeds() {
  return {
      "       3\n       0.000000       0.000000\n       1.000000       0.000000\n"
      "       0.000000       0.000000\n",
      "2 7\n1 2 3\n4 5 6\n", "1 2 3\n4,5,6\n7 8 9\n"};
}

}  // namespace nolt::fuzz
