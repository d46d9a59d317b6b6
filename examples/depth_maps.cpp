#include "depth_maps.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/process/run_command.hpp"
#include "core/text/text.hpp"
#include "depth_picture.hpp"

namespace nolt {

namespace {

// The classes of the cells in the data files.
enum CELL_CLASS { wet = 0, dry = 1, out_of_mesh = 2, no_data = 3 };

// A text in a gnuplot script: single quotes, in which nothing but a doubled quote is special.
std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

// The shortest text that reads back as the same value.
std::string number(double v) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}
std::string number(float v) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// "r(c)", "g(c)" and "b(c)" of the three colours, NaN for the wet cells (drawn by depth).
std::string colour_function(const char* name, int shift) {
  const auto part = [shift](const char* colour) {
    return std::to_string((std::stoi(std::string(colour + 1), nullptr, 16) >> shift) & 0xff);
  };
  return std::string(name) + "(c) = c == " + std::to_string(dry) + " ? " + part(map_dry_colour) +
         " : c == " + std::to_string(out_of_mesh) + " ? " + part(map_out_of_mesh_colour) +
         " : c == " + std::to_string(no_data) + " ? " + part(map_no_data_colour) + " : NaN\n";
}

}  // namespace

std::string stored_time_text(float time) { return number(time); }

std::vector<std::string> write_depth_maps(const std::string& out, const std::string& study,
                                          const MAP_GRID& grid, const std::vector<bool>& computed,
                                          const std::vector<MAP_STEP>& steps,
                                          int32_t stored_count) {
  namespace fs = std::filesystem;
  const size_t cells = size_t(grid.nx) * size_t(grid.ny);
  const std::string folder = fs::absolute(fs::path(out)).lexically_normal().string() + "/";
  // One colour bar for every step, so that the maps compare: 0 to the deepest water.
  double deepest = 0.0;
  for (const MAP_STEP& s : steps) {
    for (float d : s.depth) {
      if (std::isfinite(d)) deepest = std::max(deepest, double(d));
    }
  }
  if (!(deepest > 0.0)) deepest = 1.0;

  const double width = grid.nx * grid.dx, height = grid.ny * grid.dy;
  // The map fills 1000 pixels across, its height in proportion, with room for the key below.
  const int32_t pixels_x = 1000;
  const int32_t pixels_y =
      std::clamp(int32_t(std::lround(800.0 * height / std::max(width, 1e-9))) + 220, 400, 2000);
  std::string script = "# The depth maps of " + study + ", one picture per stored step.\n";
  script += "set terminal pngcairo size " + std::to_string(pixels_x) + "," +
            std::to_string(pixels_y) + " noenhanced\n";
  script += "set xlabel 'x (m)'\nset ylabel 'y (m)'\nset cblabel 'depth (m)'\n";
  script += "set size ratio -1\n";
  script += "set xrange [" + number(grid.origin_x) + ":" + number(grid.origin_x + width) + "]\n";
  script += "set yrange [" + number(grid.origin_y) + ":" + number(grid.origin_y + height) + "]\n";
  script += "set cbrange [0:" + number(deepest) + "]\n";
  // Light to dark blue, linear in the depth.
  script += "set palette defined (0 '#deebf7', 1 '#08306b')\n";
  script += "set key outside bottom center horizontal\n";
  script += colour_function("r", 16) + colour_function("g", 8) + colour_function("b", 0);

  std::vector<std::string> pictures;
  for (const MAP_STEP& s : steps) {
    const std::string stem = "map_" + std::to_string(s.index);
    std::string data;
    data.reserve(cells * 40);
    for (int32_t j = 1; j <= grid.ny; ++j) {
      for (int32_t i = 1; i <= grid.nx; ++i) {
        const size_t k = size_t(j - 1) * size_t(grid.nx) + size_t(i - 1);
        const float d = k < s.depth.size() ? s.depth[k] : NAN;
        int c = wet;
        if (!computed.empty() && !computed[k]) {
          c = out_of_mesh;
        } else if (!std::isfinite(d)) {
          c = no_data;
        } else if (d < picture_dry_depth) {
          c = dry;
        }
        data += number(grid.origin_x + (i - 0.5) * grid.dx) + " " +
                number(grid.origin_y + (j - 0.5) * grid.dy) + " " +
                (c == wet ? number(d) : std::string("NaN")) + " " + std::to_string(c) + "\n";
      }
      data += "\n";
    }
    const std::string data_file = folder + stem + ".dat";
    if (!write_whole_file(data_file, data)) stop("Error writing file: " + data_file);
    const std::string picture = folder + stem + ".png";
    script += "\nset output " + quoted(picture) + "\n";
    script += "set title " +
              quoted(study + ": water depth at t = " + stored_time_text(s.time) +
                     " s (stored step " + std::to_string(s.index) + " of " +
                     std::to_string(stored_count) + ")") +
              "\n";
    script +=
        "plot " + quoted(data_file) +
        " using 1:2:(r($4)):(g($4)):(b($4)) with rgbimage notitle, \\\n     " + quoted(data_file) +
        " using 1:2:($4 == " + std::to_string(wet) + " ? $3 : NaN) with image notitle, \\\n" +
        "     keyentry with boxes fill solid lc rgb '" + map_dry_colour + "' title 'dry', \\\n" +
        "     keyentry with boxes fill solid lc rgb '" + map_out_of_mesh_colour +
        "' title 'out of the mesh', \\\n" + "     keyentry with boxes fill solid lc rgb '" +
        map_no_data_colour + "' title 'no data'\n";
    pictures.push_back(picture);
  }
  script += "set output\n";
  const std::string script_file = folder + "depth_maps.gp";
  if (!write_whole_file(script_file, script)) stop("Error writing file: " + script_file);
  std::string said;
  const int status =
      program_available("gnuplot") ? run_command_capture("gnuplot", {script_file}, said) : -1;
  if (status != 0) {
    write_line(" WARNING: gnuplot did not draw " + script_file + " (status " +
               std::to_string(status) + "): the depth maps are missing");
    return {};
  }
  return pictures;
}

}  // namespace nolt
