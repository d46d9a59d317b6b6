#pragma once
// A picture of the water depths of one stored step: the toolkit's array image through its
// palette, dry cells left white, with a colour scale and its labels drawn below the map.

#include <cstdint>
#include <string>
#include <vector>

namespace nolt {

// Cells shallower than this are dry in the pictures and the summary (metres).
inline constexpr double picture_dry_depth = 1e-3;

// Writes `target` (a name ending in ".png") from the depths of an nx x ny grid, x fastest,
// each cell drawn as `scale` x `scale` pixels.
void write_depth_picture(const std::string& target, const std::vector<float>& depth, int32_t nx,
                         int32_t ny, int32_t scale);

}  // namespace nolt
