// A regular mesh set from a gridded array file: the header gives its geometry, the values its
// mask (a 2D mesh all of them, a row mesh the first row). The first byte of the input picks
// the row or the 2D mesh; the rest is cut into the header file and the data file. The 2D
// mesh's nodes are then made and linked on the mask, as a finite-difference grid does. The mask
// grows with the header's counts, whatever the data file holds: only grids a test case would
// hold are meshed.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "mesh/grids/fd_grids.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  if (bytes.empty()) return;
  const bool row = (static_cast<unsigned char>(bytes[0]) & 1) != 0;
  const auto parts = split_parts(bytes.substr(1), 2);
  write_scratch_file("grid.bin.txt", parts[0]);
  const std::string name = write_scratch_file("grid.bin", parts[1]);
  try {
    NOLT_REAL_2D header;
    header.file_name = name;
    header.read_header();
    if (int64_t(std::max(header.nbx, 0)) * std::max(header.nby, 1) > 100000) return;
  } catch (const ProcessStop&) {
  }
  if (row) {
    MESH_1D_FD mesh;
    mesh.set_mesh_from_array_file(name);
  } else {
    MESH_2D_FD mesh;
    mesh.set_mesh_from_array_file(name);
    mesh.create_nodes_2d_fd();
  }
}

namespace {

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
  // A 6 x 3 grid written by our writer, a few cells active ('0' picks the 2D mesh, '1' the row).
  NOLT_REAL_2D a;
  a.init_header_values(a.storage_type, 6, 3, 0.5, 0.25, 1.0, 2.0, 10.0, 20.0);
  a.init_from_header_real_2d(a.get_header());
  for (float& v : a.values) v = 0.0f;
  a.values(2, 2) = 4.0f;
  a.values(3, 2) = 1.0f;
  a.values(4, 2) = -2.5f;
  a.values(3, 1) = 0.5f;
  const std::string name = scratch_folder() + "seed.bin";
  a.write_array_within_size(name);
  const std::string header = file_bytes(name + ".txt");
  const std::string data = file_bytes(name);
  std::filesystem::remove(name);
  std::filesystem::remove(name + ".txt");
  return {"0" + join_parts({header, data}), "1" + join_parts({header, data}),
          "0" + join_parts({header, std::string(data.size() / 2, '\x3f')})};
}

}  // namespace nolt::fuzz
