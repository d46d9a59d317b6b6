#pragma once
// A breach cut into a dike: a small triangulated surface whose vertices move along tabulated
// trajectories lowers a terrain grid wherever it passes below it, never under a non-erodible
// bottom; the grid can be pasted into a larger terrain raster. The trajectory generator writes
// such a table for a breach widening and deepening in a straight dike.

#include <cstdint>
#include <string>
#include <string_view>

#include "arrays/family/nolt_array.hpp"
#include "core/containers/array.hpp"
#include "core/tables/tabular_values.hpp"
#include "core/vertex/vertex.hpp"
#include "geometry/triangles/triangles.hpp"

namespace nolt {

// The gridded part is the array's header; its cell values are `data`, in the grid's own frame
// (centre of cell (i, j) at ((i - 0.5) dx + origx, (j - 0.5) dy + origy)).
class BREACH_SURFACE : public NOLT_DOUBLE_2D {
 public:
  // The four file names, trailing blanks removed: the terrain array (with its header), the
  // bottom's data file (the terrain's cell counts), the surface text file, the trajectory table.
  virtual void set_breach_file_names(std::string_view upper_name, std::string_view lower_name,
                                     std::string_view surface_name, std::string_view table_name);
  // Terrain into upper and data, bottom into lower, the surface, and the table of 25 columns
  // (time, then x, y, z of 8 vertices). A surface of more vertices than the table has
  // coordinate triples stops.
  virtual void read_surface_and_arrays_text();
  // Every vertex of the surface at its place of time t (the table's linear interpolation).
  virtual void move_surface_vertices(double t);
  // The surface at time t imposed on data: a covered cell takes the surface's elevation, every
  // cell of a triangle's box is then held between lower and upper.
  virtual void interpolate_triangles_on_array(double t);
  // data into the raster (first dimension ld) from the cell of the raster under the grid's
  // origin (with its translation); only the cells inside the raster are written.
  virtual void paste_array_into_raster(Array2<float>& raster, float x0, float y0, float dx,
                                       float dy, int32_t ld);

  Array2<double> data;   // current terrain elevation
  Array2<double> upper;  // initial terrain: the highest value of a cell
  Array2<double> lower;  // non-erodible bottom: the lowest value of a cell
  SURFACE surface;
  TABULAR_VALUES trajectories;
  std::string upper_file;
  std::string lower_file;
};

// The record the trajectory generator works on.
struct BREACH_PARAMETERS {
  VERTEX axis_start;      // first point of the dike axis
  VERTEX axis_end;        // second point of the dike axis
  double position = 0.0;  // distance of the breach centre from axis_start
  double vertical_rate = 0.0;  // lowering of the breach bottom per second
  double lateral_rate = 0.0;   // widening of each side per second
  double slope_limit = 0.0;    // degrees: steepest bottom edge before its higher end follows
  double side_angle = 0.0;     // degrees: inclination of the side walls
  double half_length = 0.0;    // distance of the corners from the axis, on each side
  double initial_width = 0.0;  // along the axis
  double time_step = 0.0;      // seconds per step
};

// The 181-row trajectory table of an 8-vertex breach (W1, W2, B1, B2, B3, B4, W3, W4), written
// whole to `path`.
void write_breach_trajectory_test(std::string_view path = "breach_trajectory.txt");

}  // namespace nolt
