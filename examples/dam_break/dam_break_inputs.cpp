// Writes the inputs of the dam-break study into a folder, through the toolkit's own writers:
//
//   dam_break_inputs FOLDER
//
// -h or --help prints the usage and ends with status 0; a wrong argument prints it and ends
// with status 2, writing nothing.
//
// A valley 360 m long and 160 m wide, meshed in cells of 2 m, falls gently along x (0.5 %)
// and rises 2 m towards its two banks. A reservoir fills its upper 80 m to the level 6 m; the
// dam that held it is gone at time 0, and the water runs down a dry valley floor past three
// obstacles: a building (cells left out of the mesh) on the valley's axis, a mound (a bed
// raised by 4 m) on the right bank, and a second building on the left bank. The sides of the
// valley are walls, but its downstream end, which lets the water leave freely. Manning's
// coefficient is 0.03 in the valley bottom and 0.05 on the banks.
//
// Files of the folder, all named "simul" and a suffix: the parameters (.param), the mask of
// the computed cells (.nap), the bed elevation (.top), the initial depth (.hbin), the
// roughness (.frot) and the weak boundary conditions (.cl: the free side).

#include <cmath>
#include <cstdint>
#include <cstdio>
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

// The grid: nbx x nby cells of `cell` metres from (0, 0); its outer ring stays out of the
// mesh, so that every side of the computed cells is a border of the block.
constexpr int32_t nbx = 182;
constexpr int32_t nby = 82;
constexpr double cell = 2.0;

// Centre of cell (i, j), in metres from the valley's upstream end and its right bank.
double x_of(int32_t i) { return (i - 1.5) * cell; }
double y_of(int32_t j) { return (j - 1.5) * cell; }

constexpr double valley_length = 360.0;
constexpr double valley_width = 160.0;
constexpr double reservoir_end = 80.0;
constexpr double reservoir_level = 6.0;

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
  return std::max(0.0, reservoir_level - bed(i, j));
}

double manning(int32_t, int32_t j) {
  return std::fabs(y_of(j) - valley_width / 2.0) < 40.0 ? 0.03 : 0.05;
}

void write_grid(const std::string& file, double (*value)(int32_t, int32_t)) {
  HEADER_NOLT_ARRAY h;
  h.nbx = nbx;
  h.nby = nby;
  h.dx = cell;
  h.dy = cell;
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
      {"Time", "Maximum time", 70.0, false},
      {"Time", "Variable time step", 1, true},
      // A stored step every 5 s; the closing of the results stores the end state.
      {"Results", "Write frequency", 5.0, false},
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
// last column, given by the cell beyond it.
void write_free_side(const std::string& file) {
  std::string text = format_integer(nby - 2, 6) + "\n";
  for (int32_t j = 2; j <= nby - 1; ++j) {
    text += format_integer(nbx, 6) + format_integer(j, 6) + "     1     5    0.0\n";
  }
  if (!write_whole_file(file, text)) stop("Error writing file: " + file);
}

constexpr const char* usage =
    "usage: dam_break_inputs FOLDER\n"
    "  writes the inputs of the dam-break study (simul.param, .nap, .top, .hbin, .frot, .cl)\n"
    "  into FOLDER, made when missing";

int run(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    write_line(usage);
    return 0;
  }
  // A name that begins with "-" is an option this program does not know, never a folder.
  if (argc != 2 || argv[1][0] == '-') {
    write_line(usage);
    return 2;
  }
  std::string folder = join_path(argv[1], "");
  if (make_folder_tree(folder, true) < 0) stop("The folder " + folder + " cannot be made");
  write_parameters(folder + "simul.param");
  write_grid(folder + "simul.nap", [](int32_t i, int32_t j) { return computed(i, j) ? 1.0 : 0.0; });
  write_grid(folder + "simul.top", bed);
  write_grid(folder + "simul.hbin", initial_depth);
  write_grid(folder + "simul.frot", manning);
  write_free_side(folder + "simul.cl");
  return 0;
}

}  // namespace
}  // namespace nolt

int main(int argc, char** argv) {
  return nolt::host_status([&] { return nolt::run(argc, argv); });
}
