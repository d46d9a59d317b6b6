// Writes the inputs of the dam-break study into a folder, through the toolkit's own writers:
//
//   dam_break_inputs FOLDER [--level M] [--cell M] [--end open|closed] [--duration S]
//
// On success it prints one line naming the folder and the study's grid and settings. -h or
// --help prints the usage and ends with status 0; a wrong argument prints it and ends with
// status 2, writing nothing.
//
// A valley 360 m long and 160 m wide, meshed in square cells (2 m by default), falls gently
// along x (0.5 %) and rises 2 m towards its two banks. A reservoir fills its upper 80 m to a
// level (6 m by default); the dam that held it is gone at time 0, and the water runs down a
// dry valley floor past three obstacles: a building (cells left out of the mesh) on the
// valley's axis, a mound (a bed raised by 4 m) on the right bank, and a second building on the
// left bank. The sides of the valley are walls; its downstream end lets the water leave freely
// (open, the default) or is a wall too (closed). Manning's coefficient is 0.03 in the valley
// bottom and 0.05 on the banks. The run lasts 70 s by default, stored every fourteenth of its
// time: 15 stored steps, fewer when a time step of the model is longer than that (a short run).
//
// Files of the folder, all named "simul" and a suffix: the parameters (.param), the mask of
// the computed cells (.nap), the bed elevation (.top), the initial depth (.hbin), the
// roughness (.frot) and the weak boundary conditions (.cl: the free side).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/whole_file.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/text/text.hpp"
#include "host_status.hpp"

namespace nolt {
namespace {

constexpr double valley_length = 360.0;
constexpr double valley_width = 160.0;
constexpr double reservoir_end = 80.0;

// What the command line chooses.
struct STUDY {
  double level = 6.0;      // the reservoir's level (m)
  double cell = 2.0;       // the cell size (m)
  bool closed = false;     // a wall at the downstream end
  double duration = 70.0;  // the simulated time (s)
};
STUDY study;

// The grid: nbx x nby cells of `study.cell` metres from (0, 0); its outer ring stays out of
// the mesh, so that every side of the computed cells is a border of the block.
int32_t nbx = 182;
int32_t nby = 82;

// Centre of cell (i, j), in metres from the valley's upstream end and its right bank.
double x_of(int32_t i) { return (i - 1.5) * study.cell; }
double y_of(int32_t j) { return (j - 1.5) * study.cell; }

bool inside(double x, double y, double x1, double x2, double y1, double y2) {
  return x >= x1 && x < x2 && y >= y1 && y < y2;
}

bool on_building(double x, double y) {
  return inside(x, y, 120.0, 140.0, 60.0, 100.0) || inside(x, y, 260.0, 280.0, 100.0, 140.0);
}

bool computed(int32_t i, int32_t j) {
  if (i < 2 || i > nbx - 1 || j < 2 || j > nby - 1) return false;
  return !on_building(x_of(i), y_of(j));
}

double bed(int32_t i, int32_t j) {
  const double x = x_of(i);
  const double y = y_of(j);
  const double across = (y - valley_width / 2.0) / (valley_width / 2.0);
  double z = 0.005 * (valley_length - x) + 2.0 * across * across;
  if (inside(x, y, 200.0, 220.0, 20.0, 60.0)) z += 4.0;
  return z;
}

double initial_depth(int32_t i, int32_t j) {
  if (!computed(i, j) || x_of(i) >= reservoir_end) return 0.0;
  return std::max(0.0, study.level - bed(i, j));
}

double manning(int32_t, int32_t j) {
  return std::fabs(y_of(j) - valley_width / 2.0) < 40.0 ? 0.03 : 0.05;
}

void write_grid(const std::string& file, double (*value)(int32_t, int32_t)) {
  HEADER_NOLT_ARRAY h;
  h.nbx = nbx;
  h.nby = nby;
  h.dx = study.cell;
  h.dy = study.cell;
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= nby; ++j) {
    for (int32_t i = 1; i <= nbx; ++i) a.values(i, j) = static_cast<float>(value(i, j));
  }
  a.write_array_within_size(file);
}

void write_parameters(const std::string& file) {
  struct KEY {
    const char* group;
    const char* name;
    double value;
    bool integer;
  };
  const KEY keys[] = {
      {"Time", "Maximum iteration", 100000, true},
      {"Time", "Maximum time", study.duration, false},
      {"Time", "Variable time step", 1, true},
      // Fourteen intervals between stored steps (5 s in 70 s); the closing of the results
      // stores the end state.
      {"Results", "Write frequency", study.duration / 14.0, false},
      {"Results", "Write type", 2, true},
      {"Results", "Write last result", 0, true},
      // Double precision, so that the stored volumes can be checked to round-off.
      {"Results", "Precision", 8, true},
      {"Temporal scheme", "RK model", 2, true},
      {"Temporal scheme", "Courant Number", 0.25, false},
      {"Spatial scheme", "Reconstruction", 1, true},
      {"Source Terms", "Friction Law", 3, true},
      {"Verbosity", "Code Verbosity", 0, true},
      {"Verbosity", "Use time counter", 0, true},
  };
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  for (const KEY& k : keys) {
    p.add_group(k.group);
    if (k.integer) {
      p.add_integer_parameter(static_cast<int32_t>(k.value), k.name);
    } else {
      p.add_double_parameter(k.value, k.name);
    }
  }
  p.write_parameters_to_file(file);
}

// The free side: one condition of kind 5 on the outer border of every computed cell of the
// last column, given by the cell beyond it. A closed end has no condition: the outer ring out
// of the mesh makes every side a wall.
void write_end_conditions(const std::string& file) {
  std::string text = format_integer(study.closed ? 0 : nby - 2, 6) + "\n";
  for (int32_t j = 2; !study.closed && j <= nby - 1; ++j) {
    text += format_integer(nbx, 6) + format_integer(j, 6) + "     1     5    0.0\n";
  }
  if (!write_whole_file(file, text)) stop("Error writing file: " + file);
}

constexpr const char* usage =
    "usage: dam_break_inputs FOLDER [--level M] [--cell M] [--end open|closed] [--duration S]\n"
    "  writes the inputs of the dam-break study (simul.param, .nap, .top, .hbin, .frot, .cl)\n"
    "  into FOLDER, made when missing:\n"
    "  --level     the reservoir's water level, 0 < M <= 50 (m; 6 by default)\n"
    "  --cell      the cell size, 0.25 <= M <= 20, a whole number of cells in 360 and 160\n"
    "              (m; 2 by default)\n"
    "  --end       the downstream end, open (a free outflow, the default) or closed (a wall)\n"
    "  --duration  the simulated time, 0 < S <= 1e6 (s; 70 by default), stored every\n"
    "              fourteenth of it: 15 stored steps, fewer when a time step of the model\n"
    "              is longer than that";

// A whole real number, nothing else, within [low, high] (above low only, when `open_low`).
bool read_real_argument(const std::string& text, double low, double high, bool open_low,
                        double& value) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v)) return false;
  if (v < low || (open_low && v == low) || v > high) return false;
  value = v;
  return true;
}

// Cells that fit the valley exactly, in whole numbers along both sides.
bool whole_cells(double cell) {
  for (const double side : {valley_length, valley_width}) {
    const double n = side / cell;
    if (std::fabs(n - std::round(n)) > 1e-9 * n) return false;
  }
  return true;
}

// The options after the folder; false on any that is unknown, lacks its value or is out of
// its range.
bool read_options(int argc, char** argv) {
  for (int k = 2; k < argc; k += 2) {
    const std::string option = argv[k];
    if (k + 1 >= argc) return false;
    const std::string value = argv[k + 1];
    if (option == "--level") {
      if (!read_real_argument(value, 0.0, 50.0, true, study.level)) return false;
    } else if (option == "--cell") {
      if (!read_real_argument(value, 0.25, 20.0, false, study.cell) || !whole_cells(study.cell))
        return false;
    } else if (option == "--end") {
      if (value != "open" && value != "closed") return false;
      study.closed = value == "closed";
    } else if (option == "--duration") {
      if (!read_real_argument(value, 0.0, 1e6, true, study.duration)) return false;
    } else {
      return false;
    }
  }
  return true;
}

int run(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    if (std::string(argv[k]) == "-h" || std::string(argv[k]) == "--help") {
      write_line(usage);
      return 0;
    }
  }
  // A name that begins with "-" is an option this program does not know, never a folder.
  if (argc < 2 || argv[1][0] == '-' || !read_options(argc, argv)) {
    write_line(usage);
    return 2;
  }
  nbx = int32_t(std::lround(valley_length / study.cell)) + 2;
  nby = int32_t(std::lround(valley_width / study.cell)) + 2;
  std::string folder = join_path(argv[1], "");
  if (make_folder_tree(folder, true) < 0) stop("The folder " + folder + " cannot be made");
  write_parameters(folder + "simul.param");
  write_grid(folder + "simul.nap", [](int32_t i, int32_t j) { return computed(i, j) ? 1.0 : 0.0; });
  write_grid(folder + "simul.top", bed);
  write_grid(folder + "simul.hbin", initial_depth);
  write_grid(folder + "simul.frot", manning);
  write_end_conditions(folder + "simul.cl");
  // A line on success, so that a user sees what was made and what to run on it.
  write_list() << folder << ": the dam-break study's inputs, " << std::to_string(nbx) << " x "
               << std::to_string(nby) << " cells of " << format_shortest(study.cell)
               << " m, reservoir level " << format_shortest(study.level) << " m, "
               << (study.closed ? "closed" : "open") << " end, " << format_shortest(study.duration)
               << " s (run_folder " << folder << " runs it)";
  return 0;
}

}  // namespace
}  // namespace nolt

int main(int argc, char** argv) {
  return nolt::host_status([&] { return nolt::run(argc, argv); });
}
