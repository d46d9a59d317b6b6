// 3D masks: a 3D array header and its values read as a mesh's mask, then the grid's nodes
// made and linked on it. The input's parts are the header file and the data file.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "mesh/grids/fd_grids.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 2);
  write_scratch_file("box.bin.txt", parts[0]);
  const std::string name = write_scratch_file("box.bin", parts[1]);
  MESH_3D_FD box;
  box.read_nap_mask_3d(name);
  box.create_nodes_3d_fd();
}

namespace {

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
  // A 3 x 3 x 3 box written by our writer, its centre and one face cell active.
  HEADER_NOLT_ARRAY h;
  h.nbx = 3;
  h.nby = 3;
  h.nbz = 3;
  h.dx = 1.0;
  h.dy = 1.0;
  h.dz = 1.0;
  NOLT_REAL_3D box;
  box.init_from_header_real_3d(h);
  for (float& v : box.values) v = 0.0f;
  box.values(2, 2, 2) = 1.0f;
  box.values(1, 2, 2) = -2.5f;
  const std::string name = scratch_folder() + "/seed.bin";
  box.write_array_within_size(name);
  const std::string header = file_bytes(name + ".txt");
  const std::string data = file_bytes(name);
  std::filesystem::remove(name);
  std::filesystem::remove(name + ".txt");
  return {join_parts({header, data}), join_parts({header, std::string(data.size() / 2, '\x3f')})};
}

}  // namespace nolt::fuzz
