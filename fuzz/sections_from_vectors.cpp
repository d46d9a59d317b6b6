// Cross sections made from the 3D polylines of a vector file ("traces.vecz": each selected
// polyline a section, its profile the distance along it and its elevation, its trace the line
// between its ends), then given their relation tables and written as a section file that is
// read again.

#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "geometry/sections/cross_sections.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string path = write_scratch_file("traces.vecz", bytes);
  CROSS_SECTIONS set;
  set.build_sections_from_vectors(nullptr, path);
  for (int32_t i = 1; i <= set.nb_sections; ++i)
    if (CROSS_SECTION* s = set.get_section_by_index(i)) s->build_section_relation_table(4);
  const std::string back = scratch_folder() + "back.sxy";
  set.write_cross_sections(back);
  CROSS_SECTIONS again;
  again.read_cross_sections(back);
}

std::vector<std::string> fuzz_seeds() {
  const std::string attributes =
      "           0,           1,           0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,           0,"
      "#FALSE#\n\"...\",           5,       0.000000,       0.000000,#FALSE#,#FALSE#,"
      "\"arial\",          10,           0,#FALSE#\n#TRUE#\n";
  return {
      "0 0\n1\nsections\n2\nfirst\n4\n0 -20 10\n0 -10 0\n0 10 0\n0 20 10\n" + attributes +
          "second\n3\n100 -15 8\n100 0 1\n100 15 9\n" + attributes,
      "0 0\n1\nz\n1\nflat\n2\n0 0 5\n10 0 5\n" + attributes,
      "0 0\n2\na\n0\nb\n1\nv\n1\n3 3 3\n" + attributes,
      "0 0\n0\n",
  };
}

}  // namespace nolt::fuzz
