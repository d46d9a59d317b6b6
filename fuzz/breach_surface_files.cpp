// Breach surface inputs: an input stands for the terrain's header, its values, the bottom's
// values, the surface text file and the trajectory table; the surface read is then moved and
// imposed on the grid at a few times.

#include <fstream>
#include <iterator>
#include <string>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "geometry/breach/breach_surface.hpp"

namespace nolt::fuzz {

namespace {

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  const std::vector<std::string_view> parts = split_parts(bytes, 5);
  const std::string terrain = write_scratch_file("terrain.bin", parts[1]);
  write_scratch_file("terrain.bin.txt", parts[0]);
  const std::string bottom = write_scratch_file("bottom.bin", parts[2]);
  const std::string surface = write_scratch_file("surface.txt", parts[3]);
  const std::string table = write_scratch_file("table.tv", parts[4]);
  try {
    BREACH_SURFACE b;
    b.set_breach_file_names(terrain, bottom, surface, table);
    b.read_surface_and_arrays_text();
    for (const double t : {-1.0, 0.0, 0.5, 1e9}) b.interpolate_triangles_on_array(t);
  } catch (const ProcessStop&) {
  }
}

std::vector<std::string> fuzz_seeds() {
  NOLT_REAL_2D a;
  HEADER_NOLT_ARRAY h;
  h.nbx = 2;
  h.nby = 2;
  h.dx = 1.0;
  h.dy = 1.0;
  a.init_from_header_real_2d(h);
  a.values.fill(10.0f);
  a.file_name = write_scratch_file("seed.bin", "");
  a.write_header();
  a.write_binary_real_2d();
  const std::string header = read_whole(a.file_name + ".txt");
  const std::string values = read_whole(a.file_name);
  std::string row0 = "0", row1 = "1";
  for (int k = 0; k < 8; ++k) {
    row0 += k < 3 ? " 0 0 8" : " 0 0 0";
    row1 += k < 3 ? " 0 0 3" : " 0 0 0";
  }
  const std::string table_text = "2\n" + row0 + "\n" + row1 + "\n";
  return {join_parts({header, values, values, "3\n0 0 0\n2 0 0\n0 2 0\n1\n1 2 3\n", table_text})};
}

}  // namespace nolt::fuzz
