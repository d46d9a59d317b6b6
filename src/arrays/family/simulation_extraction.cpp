// Extraction of mean values over a series of 2D simulations: for every simulation of a list
// and every closed vector in use of a zone file, the mean of one quantity over the cells inside
// the vector, one line per value in a text file, simulation by simulation, zone by zone.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/console_answers.hpp"
#include "core/text/text.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// The simulation names of the list file: a count on the first line, then one name per line
// (ended by a blank, a comma or a slash unless quoted).
std::vector<std::string> read_simulation_list(const std::string& path) {
  std::ifstream in;
  if (!open_file(in, path)) stop("Missing file : " + path);
  skip_byte_order_mark(in);
  CONSOLE_ANSWERS lines(in);
  const std::optional<std::string> count = lines.read_text();
  if (!count) {
    stop("extract_values_over_simulations: no count of simulations on the first line of " + path);
  }
  // A count that is not a number stops in the conversion, then again naming the file.
  int32_t n = 0;
  try {
    n = text_to_integer(*count);
  } catch (const ProcessStop&) {
    n = -1;
  }
  if (n < 0) {
    stop("extract_values_over_simulations: the count of simulations on the first line of " +
         path + " is " + *count);
  }
  std::vector<std::string> names;
  for (int32_t s = 1; s <= n; ++s) {
    const std::optional<std::string> name = lines.read_text();
    if (!name) {
      stop("extract_values_over_simulations: " + path + " names " + integer_to_text(s - 1) +
           " of its " + integer_to_text(n) + " simulations");
    }
    names.push_back(*name);
  }
  return names;
}

// The second array of a simulation is read on the depth's cells: it must lie on that grid.
void require_same_grid(const NOLT_REAL_2D& depth, const NOLT_REAL_2D& other) {
  if (other.nbx != depth.nbx || other.nby != depth.nby || other.dx != depth.dx ||
      other.dy != depth.dy || other.origx != depth.origx || other.origy != depth.origy) {
    stop("extract_values_over_simulations: " + std::string(trim_trailing_blanks(other.file_name)) +
         " does not lie on the grid of " + std::string(trim_trailing_blanks(depth.file_name)));
  }
}

// Mean of the depth (and of the second array) over the cells inside one polygon; NaN when no
// cell of the grid lies inside.
double vector_mean(NOLT_REAL_2D& depth, const NOLT_REAL_2D* second, VECTOR& vector,
                   int8_t quantity) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
  vector.get_vector_bounds(xmin, xmax, ymin, ymax);
  // The one-cell header of the box.
  HEADER_NOLT_GENERIC box;
  const auto set_box = [&box, &xmin, &xmax, &ymin, &ymax] {
    box.nbx = 1;
    box.nby = 1;
    box.origx = xmin;
    box.origy = ymin;
    box.dx = xmax - xmin;
    box.dy = ymax - ymin;
  };
  // A box reaching outside the grid is reported by the window check ("sous-matrice en dehors
  // de la matrice"); it is then clipped to the grid, so that the polygon still covers the
  // cells it holds.
  set_box();
  std::array<int32_t, 4> unclipped{};
  depth.extract_sub_array(box, unclipped);
  xmin = std::max(xmin, depth.origx);
  ymin = std::max(ymin, depth.origy);
  xmax = std::min(xmax, depth.origx + depth.nbx * depth.dx);
  ymax = std::min(ymax, depth.origy + depth.nby * depth.dy);
  if (!(xmin < xmax) || !(ymin < ymax)) return nan;
  set_box();
  std::unique_ptr<NOLT_REAL_2D> window = depth.init_like_real_2d(box);
  if (window->nbx < 1 || window->nby < 1) return nan;
  const int32_t i0 = coordinate_to_index(window->origx - depth.dx / 2, depth.origx, depth.dx);
  const int32_t j0 = coordinate_to_index(window->origy - depth.dy / 2, depth.origy, depth.dy);
  window->find_cells_in_vector_real_2d(vector);
  // Double sums: single ones stall past 2^24 cells.
  double k = 0.0, sd = 0.0, sv = 0.0;
  for (int32_t j = 1; j <= window->nby; ++j) {
    for (int32_t i = 1; i <= window->nbx; ++i) {
      if (!(window->values(i, j) > 0.0f)) continue;
      const int32_t di = i0 + i, dj = j0 + j;
      if (di < 1 || di > depth.nbx || dj < 1 || dj > depth.nby) continue;
      k += 1.0;
      sd += depth.values(di, dj);
      if (second != nullptr) sv += second->values(di, dj);
    }
  }
  if (quantity == 2 || quantity == 3) return sv / k;
  if (quantity == 4) return sd / k + sv / k;
  return sd / k;
}

}  // namespace

void extract_values_over_simulations(std::string_view folder, int8_t quantity) {
  // Codes 0 and below, and above 4, extract the depth.
  if (quantity < 1 || quantity > 4) quantity = 1;
  const std::string base(trim_trailing_blanks(folder));
  const std::vector<std::string> simulations =
      read_simulation_list(join_path(base, "ListOfSim.txt"));
  const char* second_extension = quantity == 2 ? ".qxbin" : quantity == 3 ? ".qybin" : ".top";

  std::string out;
  ZONES zones;
  NOLT_REAL_2D depth;
  NOLT_REAL_2D second;
  for (size_t s = 0; s < simulations.size(); ++s) {
    const std::string name(trim_trailing_blanks(simulations[s]));
    depth.read_array(name + ".hbin");
    if (s == 0) {
      zones.read_zones_file(join_path(base, "ExtractZones.vec"), depth.translx, depth.transly,
                            false);
    }
    if (quantity > 1) {
      second.read_array(name + second_extension);
      require_same_grid(depth, second);
    }
    for (int32_t z = 1; z <= zones.zones.count; ++z) {
      ZONE& zone = zones.zones.zone(z);
      for (int32_t v = 1; v <= zone.vectors.count; ++v) {
        VECTOR& vector = zone.vectors.vector(v);
        if (!vector.closed || !vector.used) continue;
        const double value = vector_mean(depth, quantity > 1 ? &second : nullptr, vector, quantity);
        out += std::isnan(value) ? format_text("NaN", 7) : format_fixed(value, 7, 3);
        out += '\n';
      }
    }
  }
  const std::string output = join_path(base, "ExtractedValues.txt");
  if (!write_whole_file(output, out)) {
    stop("extract_values_over_simulations: " + output + " cannot be written");
  }
}

}  // namespace nolt
