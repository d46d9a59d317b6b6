#pragma once
// Binary Netpbm pixmaps (P6, one byte per sample) and the outside image converter that turns
// them into other image forms and back. Images are exchanged with the converter through
// pixmaps only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolt {

// An image of width x height pixels, rows from the top, pixels from the left, three bytes
// (red, green, blue) each.
struct PIXMAP {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

// The three header lines of the pixmaps we write: "P6", width tab height, "255", each ended
// by a line feed; the pixel bytes follow directly.
std::string pixmap_header(int32_t width, int32_t height);

// Reads a pixmap by the Netpbm rules: "P6", then width, height and maximum value separated by
// white space and "#" comment lines, then exactly one white-space byte before the pixels. A
// maximum other than 255, another magic number, a size of 0 or one too large for the memory,
// or fewer pixel bytes than the size needs stops with a message naming `name`.
PIXMAP parse_pixmap(std::string_view bytes, std::string_view name);
// The same on the contents of the file `name` (a file that cannot be read stops).
PIXMAP read_pixmap_file(std::string_view name);

// The image converter: the program set here, or else the first "magick" or "convert" on PATH
// (each folder of PATH in order, "magick" first) whose "-version" output names ImageMagick,
// found once. Setting no program (nullopt) searches again at the next use.
void set_image_converter(std::optional<std::string> program);
// The converter's program; stops with a message when there is none.
std::string image_converter();

// Runs the converter from `input` to `output` (each a converter argument, prefix included,
// such as "ppm:./a.ppm"), with the options between them; stops with a message naming the
// converter when it cannot be started or fails.
void run_image_converter(const std::string& input, const std::vector<std::string>& options,
                         const std::string& output);

// Creates an empty file of a name of its own, `stem` + "_tmp" + a unique number + `suffix`, in
// the folder of `stem`, and returns that name: parallel writers beside one target never meet.
// Stops when no such file can be made.
std::string reserve_unique_file(std::string_view stem, std::string_view suffix);

// Renames `from` over `to` (to's permissions kept when it exists); false when it fails.
bool move_file_over(std::string_view from, std::string_view to);

}  // namespace nolt
