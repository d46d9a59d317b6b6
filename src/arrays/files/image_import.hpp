#pragma once
// The parts of the image import that read outside bytes once the converter has made its
// pixmap: the cells of an integer array from the pixmap, and the placement of a JPEG image by
// its world file.

#include <cstdint>
#include <optional>
#include <string_view>

#include "arrays/files/pixmap.hpp"

namespace nolt {

class NOLT_INTEGER_2D;

// The array takes the pixmap's size and one cell per pixel, the packed colour red + 256 green +
// 65536 blue; the top row of the image is the northern row of the array. An image too large
// for the memory stops, naming `image`.
void fill_integer_2d_from_pixmap(NOLT_INTEGER_2D& a, const PIXMAP& picture, std::string_view image);

// The placement that a world file gives an image of `rows` rows: the cell sizes (the pixel
// width and the magnitude of the pixel height) and the lower-left corner of the grid, taking
// the fifth and sixth numbers as the centre of the upper-left pixel.
struct IMAGE_PLACEMENT {
  double origx = 0.0;
  double origy = 0.0;
  double dx = 1.0;
  double dy = 1.0;
};

// Reads the world file `world` (six text lines, the first number of each): nullopt when it
// cannot be opened, and, after a WARNING line, when it does not hold six numbers or gives a
// cell size of 0 or a number that is not finite.
std::optional<IMAGE_PLACEMENT> read_image_world_file(std::string_view world, int32_t rows);

}  // namespace nolt
