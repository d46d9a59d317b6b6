#pragma once
// The xyz gridding tool: a console dialogue that turns a file of scattered x y z points into a
// single-precision gridded array by linear interpolation in their Delaunay triangulation.
// Cells outside the points' hull hold 0.

#include <iostream>
#include <optional>
#include <string_view>

namespace nolt {

// Proposes the grid of the points; accepted, the array goes to name + ".bin". Refused, the
// user enters grids, task after task (name + "_1.bin", "_2.bin", ...). The answers are read
// from `input` (standard input unless a caller gives a script); a missing point file ends the
// tool without a word, and the end of input ends it at once, with no file for a task left
// unfinished.
void grid_xyz_file_interactive(std::optional<std::string_view> name = std::nullopt,
                               std::istream& input = std::cin);

}  // namespace nolt
