#pragma once
// A 2D reference folder for the tests that run one block several times: the example dam break
// (182 x 82 cells of 2 m, the left part 4 m deep), cut to a few iterations, with an
// infiltration zone of 200 rows fed into nine cells of the dry side, a variable infiltration
// zone on nine wet cells and one watched section across the dam; and the structures a folder may
// add to it (a mobile dam, a tunnel, an exfiltration zone).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/params/generic_parameters.hpp"
#include "fv2d/structures/structure_lines_test_support.hpp"

namespace nolt::test {

inline std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The zone's series: 200 rows, time 0.1 k s, a discharge of `q` m3/s on every row.
inline std::string zone_series(double q) {
  std::string text = "200\n";
  for (int32_t k = 0; k < 200; ++k)
    text += std::to_string(0.1 * k) + " " + std::to_string(q) + "\n";
  return text;
}

// The example dam break as the folder "simul" at `to`, cut to `iterations` iterations.
inline void copy_dam_break_example(const std::filesystem::path& to, int32_t iterations) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(fs::path(NOLT_SOURCE_DIR) / "examples/dam_break")) {
    if (e.path().filename().string().rfind("simul", 0) == 0)
      fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing);
  }
  DYNAMIC_LIST_OF_GROUP set;
  set.read_parameters_from_file((to / "simul.param").string());
  set.set_integer_value("Maximum iteration", "Time", iterations);
  set.write_parameters_to_file((to / "simul.param").string());
}

// An array on the example's grid, 1 on the cells (i0..i1, j0..j1) and 0 elsewhere, written as
// `file` with its header.
inline void write_cell_selection(const std::filesystem::path& file, int32_t i0, int32_t i1,
                                 int32_t j0, int32_t j1) {
  HEADER_NOLT_ARRAY grid;
  grid.nbx = 182;
  grid.nby = 82;
  grid.dx = 2.0;
  grid.dy = 2.0;
  NOLT_REAL_2D selection;
  selection.init_from_header_real_2d(grid);
  for (int32_t j = j0; j <= j1; ++j)
    for (int32_t i = i0; i <= i1; ++i) selection.values(i, j) = 1.0f;
  selection.write_array_within_size(file.string());
}

// The example with its zone and its watched section, the zone's discharge `q`.
inline void write_reference_folder(const std::filesystem::path& to, int32_t iterations, double q) {
  copy_dam_break_example(to, iterations);
  // Zone 1 on cells (120..122, 40..42), dry at the start.
  write_cell_selection(to / "simul.inf", 120, 122, 40, 42);
  std::ofstream(to / "simul.infil") << "1\nzone.txt\n";
  std::ofstream(to / "zone.txt") << zone_series(q);
  // A variable infiltration zone (law 3: a fraction of the depth per step) on wet cells.
  write_cell_selection(to / "simul.varinf", 30, 32, 25, 27);
  std::ofstream(to / "simul.varinfil") << "1\n3\n2e-3\n";
  // One section of ten sides across the dam.
  std::string section = "1\n10\n";
  for (int32_t j = 30; j < 40; ++j) section += "91 " + std::to_string(j) + " 1\n";
  std::ofstream(to / "simul.cvg") << section;
}

// The structures a folder may add to the reference folder, each with a state its runs change.
struct STRUCTURE_CASE {
  const char* name;
  void (*write)(const std::filesystem::path& to);
};

inline const STRUCTURE_CASE structure_cases[] = {
    // A regulated weir across the reservoir, watching the flow towards the front, with moves
    // of 5 s and an instant every 2 s.
    {"mobile dam",
     [](const std::filesystem::path& to) {
       std::ofstream(to / "simul.mobdam") << "1\ngate\n$2\nT\n5\n5\n0\n0\n2\n3.0\n10.0\n";
       write_line_zones(to / "simul.mobdam.vec",
                        {{{{70.0, 40.0}, {70.0, 120.0}}, {{76.0, 40.0}, {76.0, 120.0}}}});
     }},
    // A tunnel within the reservoir, its rating every 2 s.
    {"tunnel",
     [](const std::filesystem::path& to) {
       std::ofstream(to / "simul.tunnel") << "1\nt\n$3\nT\n0\n0\n0\n0\n2\n1\n1\n3.5\n";
       write_line_zones(to / "simul.tunnelin.vec", {{{{30.0, 40.0}, {30.0, 60.0}}}});
       write_line_zones(to / "simul.tunnelout.vec", {{{{60.0, 40.0}, {60.0, 60.0}}}});
     }},
    // A weir on the mean level of a zone of the reservoir.
    {"exfiltration zone",
     [](const std::filesystem::path& to) {
       write_cell_selection(to / "simul.exf", 20, 25, 30, 35);
       std::ofstream(to / "simul.exfil") << "1\n1\n2\n0.05\n3.0\n";
     }},
};

// The result files of a finished simulation "simul" at `dir` by name: the result set, and
// with `histories` the history files written beside the inputs.
inline std::map<std::string, std::string> result_files(const std::filesystem::path& dir,
                                                       bool histories = false) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    const bool history = e.path().extension() == ".hist" || e.path().extension() == ".hyd";
    if (name.rfind("bloc", 0) == 0 || (histories && history)) files[name] = file_bytes(e.path());
  }
  return files;
}

}  // namespace nolt::test
