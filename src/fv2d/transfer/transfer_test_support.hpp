#pragma once
// A block whose cells are made by hand, and arrays built from a function, for the transfer's
// tests.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "test_support.hpp"

namespace nolt::transfer_test {

class TransferBlock : public MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

// A block of nbx x nby cells of dx x dy at (ox, oy), every cell active and made by hand in
// scan order (columns outer), with 6 unknowns and 4 coefficients; its files in a folder of
// its own under the name "block"; each cell has 6 sources.
struct Block {
  Block(const std::string& name, int32_t nbx, int32_t nby, double dx = 1.0, double dy = 1.0,
        double ox = 0.0, double oy = 0.0, int32_t coefficients = 4, int32_t unknowns = 6) {
    dir = (test::temp_dir() / name).string() + "/";
    std::filesystem::create_directories(dir);
    b.directory = dir;
    b.simulation_path = dir + "block";
    HEADER_NOLT_ARRAY h;
    h.nbx = nbx;
    h.nby = nby;
    h.dx = dx;
    h.dy = dy;
    h.origx = ox;
    h.origy = oy;
    b.set_mesh_from_header(h);
    b.node_model = 21;
    b.state_count = unknowns;
    b.aux_count = coefficients;
    b.node_work_count = 6;  // the cells' sources, which zones link
    b.reserve_block_storage(nbx * nby, 0);
    CELL_NUMBERS numbers(b.node_numbers, b);
    int32_t n = 0;
    for (int32_t i = 1; i <= nbx; ++i) {
      for (int32_t j = 1; j <= nby; ++j) {
        NODE_2D_PURE_WATER* c = create_block_node(b, ++n);
        c->allocate_node_unknowns_2d_fv();
        c->i = i;
        c->j = j;
        c->set_open_area(dx * dy);
        numbers.set(i, j, n);
      }
    }
    b.node_count = n;
    b.aggregation_method = 3;
    b.aggregation_filter = 1;
  }
  NODE_2D_PURE_WATER& at(int32_t i, int32_t j) {
    return *b.block_nodes(CELL_NUMBERS(b.node_numbers, b).get(i, j));
  }
  double unknown(int32_t i, int32_t j, int32_t k) { return at(i, j).values()(slot_previous, k); }
  // Unknown k of every cell, row by row from the bottom.
  std::vector<double> all(int32_t k) {
    std::vector<double> v;
    for (int32_t j = 1; j <= b.nby; ++j)
      for (int32_t i = 1; i <= b.nbx; ++i) v.push_back(unknown(i, j, k));
    return v;
  }
  void fill_unknown(int32_t k, double v) {
    for (int32_t n = 1; n <= b.node_count; ++n) b.block_nodes(n)->values()(slot_previous, k) = v;
  }
  TransferBlock b;
  std::string dir;
};

inline HEADER_NOLT_ARRAY grid(int32_t nbx, int32_t nby, double dx, double dy, double ox = 0.0,
                              double oy = 0.0) {
  HEADER_NOLT_ARRAY h;
  h.nbx = nbx;
  h.nby = nby;
  h.dx = dx;
  h.dy = dy;
  h.origx = ox;
  h.origy = oy;
  return h;
}

// A real array whose cell (i, j) holds f(i, j).
inline NOLT_REAL_2D real_array(const HEADER_NOLT_ARRAY& h,
                               const std::function<float(int, int)>& f) {
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= h.nby; ++j)
    for (int32_t i = 1; i <= h.nbx; ++i) a.values(i, j) = f(i, j);
  return a;
}

// Written with our array writer and read back as the block's data files are.
inline NOLT_REAL_2D through_file(const NOLT_REAL_2D& a, const std::string& path) {
  NOLT_REAL_2D copy = a;
  copy.write_array_within_size(path);
  NOLT_REAL_2D back;
  back.read_array(path);
  return back;
}

}  // namespace nolt::transfer_test
