// Vector files: the translation, the zones, each vector's name, vertex block and three
// attribute lines; read as ".vec" and as ".vecz", then written back.

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  for (const char* name : {"set.vec", "set.vecz"}) {
    const std::string path = write_scratch_file(name, bytes);
    ZONES set;
    try {
      set.read_zones_file(path, std::nullopt, std::nullopt, true);
    } catch (const ProcessStop&) {
      continue;
    }
    set.write_zones_file(write_scratch_file("out.vec", ""));
  }
}

std::vector<std::string> fuzz_seeds() {
  const std::string attributes =
      "           0,           1,           0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,           0,"
      "#FALSE#\n\"...\",           5,       0.000000,       0.000000,#FALSE#,#FALSE#,"
      "\"arial\",          10,           0,#FALSE#\n#TRUE#\n";
  return {
      "       0.000000       0.000000\n       1\nzone\n       1\nsquare\n       5\n"
      "       0.000000       0.000000\n      10.000000       0.000000\n"
      "      10.000000      10.000000\n       0.000000      10.000000\n"
      "       0.000000       0.000000\n" +
          attributes,
      "100.5 200.25\n2\nriver\n1\nreach\n2\n1 2 3\n4 5 6\n" + attributes + "empty\n0\n",
      "       0.000000       0.000000\n       0\n",
      // Reads that go on to the next lines, and whole 15-character fields run together.
      "0\n0\n1\nzone\n\n1\nv\n2\n150100.0\n170100.0\n12345678.000000-1234567.500000\n"
      "           0,           1,\n           0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,           0,"
      "#FALSE#\n\"a / b\",           5,       0.000000,       0.000000,#FALSE#,#FALSE#,"
      "\"arial\",          10,           0,#FALSE#\n#TRUE#\n",
  };
}

}  // namespace nolt::fuzz
