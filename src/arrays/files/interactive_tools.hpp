#pragma once
// Two console tools on grid files: the import of a file of scattered x y z points into grid
// files, and the cutting or resampling of an existing array file. Both ask their questions
// through the console writer and read the answers from `input` (standard input unless a caller
// gives a script); the end of input ends the dialogue at once, with no file written for a task
// left unfinished.

#include <iostream>
#include <optional>
#include <string_view>

namespace nolt {

// The grid of the points, then either everything on that grid (name + ".bin") or numbered
// windows with chosen cells (name + "_1.bin", "_2.bin", ...), each cell combining its points
// by the operator chosen. A missing file ends the tool without a word.
void import_xyz_file_interactive(std::optional<std::string_view> name = std::nullopt,
                                 std::istream& input = std::cin);

// The header of an array file, then either numbered windows of it (name + "_1.bin", ...),
// resampled when their cells differ from the file's, or the whole array at new cell sizes
// (name + "_resize.bin"). A missing file ends the tool without a word.
void resize_array_file_interactive(std::optional<std::string_view> name = std::nullopt,
                                   std::istream& input = std::cin);

}  // namespace nolt
