// Section files: each input is read as a section file; a set read is written back, read
// again, and its sections given their relation tables.

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "geometry/sections/cross_sections.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string name = write_scratch_file("sections.sxy", bytes);
  try {
    CROSS_SECTIONS set;
    set.read_cross_sections(name);
    const std::string back = write_scratch_file("back.sxy", "");
    set.write_cross_sections(back);
    CROSS_SECTIONS again;
    again.read_cross_sections(back);
    for (int32_t i = 1; i <= again.nb_sections; ++i) {
      CROSS_SECTION* section = again.get_section_by_index(i);
      // A table costs its rows (the height over the step, plus the vertices) times the
      // segments: sections a thousand kilometres high are correct but too slow to fuzz.
      double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
      section->get_vector_bounds(xmin, xmax, ymin, ymax);
      const double rows = (ymax - ymin) / 0.5 + section->nb_vertices;
      if (!(rows * (section->nb_segments + 1.0) < 1e6)) continue;
      section->build_section_relation_table(4, 0.5, 1.0);
    }
  } catch (const ProcessStop&) {
  }
}

std::vector<std::string> fuzz_seeds() {
  return {"           1\n       3\n       0.000000       5.000000\n       4.000000       1.000000\n"
          "      10.000000       5.000000\n           1\n           0,           0,     0.00000000,"
          "#FALSE#,#TRUE# ,           1,     0.00000000,     0.00000000,    10.00000000,"
          "     0.00000000,     5.00000000,     0.00000000, 99999.00000000, 99999.00000000,"
          " 99999.00000000, 99999.00000000,#FALSE#\n",
          "0\n0\n", "2\n1\n0 0\n1\n1 1\n2\n"};
}

}  // namespace nolt::fuzz
