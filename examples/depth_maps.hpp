#pragma once
// Maps of the water depths of a study, drawn by gnuplot: one PNG per stored step, titled with
// the study and the time, axes in metres, a linear colour bar of the depth in metres over the
// deepest water of all the steps, and the dry cells, the cells out of the mesh and the cells
// without data in colours of their own, named in the key.

#include <cstdint>
#include <string>
#include <vector>

namespace nolt {

// The colours of the cells that are not drawn by depth ("#rrggbb").
inline constexpr const char* map_dry_colour = "#d2b48c";          // tan
inline constexpr const char* map_out_of_mesh_colour = "#404040";  // dark grey
inline constexpr const char* map_no_data_colour = "#ff00ff";      // magenta

// The grid of a block as the result reader gives it.
struct MAP_GRID {
  int32_t nx = 0, ny = 0;
  double dx = 1.0, dy = 1.0;
  double origin_x = 0.0, origin_y = 0.0;  // the corner of cell (1, 1), translation included
};

struct MAP_STEP {
  int32_t index = 0;         // the stored step, from 1
  float time = 0.0f;         // s, as stored
  std::vector<float> depth;  // nx x ny, x fastest
};

// Writes, in the folder `out`, "map_<step>.dat" (x, y, depth, class of every cell) of each of
// `steps`, the script "depth_maps.gp" that draws them all and, through gnuplot,
// "map_<step>.png". A title gives the stored time as the set holds it and the step's place
// among the `stored_count` steps of the set. `computed` (nx x ny, x fastest; empty when
// unknown) marks the cells of the mesh. The names of the pictures written; none, with a
// WARNING line, when gnuplot does not run.
std::vector<std::string> write_depth_maps(const std::string& out, const std::string& study,
                                          const MAP_GRID& grid, const std::vector<bool>& computed,
                                          const std::vector<MAP_STEP>& steps,
                                          int32_t stored_count);

// The shortest text that reads back to the stored time (a 32-bit real): 5.02 for a step
// stored at 5.02 s, 70 for one at 70 s.
std::string stored_time_text(float time);

}  // namespace nolt
