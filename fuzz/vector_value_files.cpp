// Vector files with values: the vector file "lines.vec" and the value files of the folder
// beside it ("lines/depth.D", "lines/soil.s", "lines/count.i": zone, vector and value a line,
// the value's kind from the extension), read with their values, written back with them into a
// second folder and read again from there.

#include <filesystem>
#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::fuzz {

namespace {

constexpr const char* value_files[] = {"lines/depth.D", "lines/soil.s", "lines/count.i"};

}  // namespace

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 4);
  const std::string path = write_scratch_file("lines.vec", parts[0]);
  std::filesystem::create_directory(scratch_folder() + "lines");
  for (size_t k = 0; k < 3; ++k)
    if (!parts[k + 1].empty()) write_scratch_file(value_files[k], parts[k + 1]);
  ZONES set;
  set.read_zones_file(path, std::nullopt, std::nullopt, false, true);
  const std::string back = scratch_folder() + "back.vec";
  set.write_zones_file(back, std::nullopt, std::nullopt, false, true);
  ZONES again;
  again.read_zones_file(back, std::nullopt, std::nullopt, false, true);
}

std::vector<std::string> fuzz_seeds() {
  const std::string attributes =
      "           0,           1,           0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,           0,"
      "#FALSE#\n\"...\",           5,       0.000000,       0.000000,#FALSE#,#FALSE#,"
      "\"arial\",          10,           0,#FALSE#\n#TRUE#\n";
  const std::string two = "0 0\n1\nzone\n2\nfirst\n2\n0 0\n0 1\n" + attributes +
                          "second\n3\n1 0\n1 1\n2 1\n" + attributes;
  return {
      join_parts(
          {two, "     1     1\t12.5\n     1     2\t7\n", "     1     2\tsand\n", "1 1 3\n1 2 4\n"}),
      join_parts({two, "1 9 3\n1 1 4\n", "", "2 1 5\n\n1 1 6\n"}),
      join_parts({"0 0\n2\na\n1\nv\n2\n0 0\n1 1\n" + attributes + "b\n0\n", "2 1 1.5\n1 1 2\n",
                  "1,1,'x y'\n", ""}),
      join_parts({"0 0\n0\n", "", "", ""}),
  };
}

}  // namespace nolt::fuzz
