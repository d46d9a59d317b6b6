#pragma once
// A bare block and masks drawn as text for the mesher's tests.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

class TEST_BLOCK : public MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

// The block's grid: nbx x nby cells of dx x dy with its lower-left corner at (ox, oy).
inline void set_block_grid(MESH_2D_FV& block, int32_t nbx, int32_t nby, double dx = 1.0,
                           double dy = 1.0, double ox = 0.0, double oy = 0.0) {
  HEADER_NOLT_ARRAY h;
  h.nbx = nbx;
  h.nby = nby;
  h.dx = dx;
  h.dy = dy;
  h.origx = ox;
  h.origy = oy;
  block.set_mesh_from_header(h);
}

// An integer array from rows of characters, the top row (j = nby) first; '.' is 0, a digit
// its value, '-' is -1.
inline NOLT_INTEGER_2D mask_from_rows(const std::vector<std::string>& rows, double dx = 1.0,
                                      double dy = 1.0) {
  HEADER_NOLT_ARRAY h;
  h.nby = static_cast<int32_t>(rows.size());
  h.nbx = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
  h.dx = dx;
  h.dy = dy;
  NOLT_INTEGER_2D a;
  a.init_from_header_integer_2d(h);
  for (int32_t j = 1; j <= h.nby; ++j) {
    const std::string& row = rows[h.nby - j];
    for (int32_t i = 1; i <= h.nbx; ++i) {
      const char c = row[i - 1];
      a.values(i, j) = c == '.' ? 0 : c == '-' ? -1 : c - '0';
    }
  }
  return a;
}

// A block whose grid and mask come from the rows.
inline void set_block_mask(MESH_2D_FV& block, const std::vector<std::string>& rows, double dx = 1.0,
                           double dy = 1.0) {
  NOLT_INTEGER_2D a = mask_from_rows(rows, dx, dy);
  set_block_grid(block, a.nbx, a.nby, dx, dy);
  block.fill_nap_from_array(a);
}

// A new closed vector around the rectangle (x1, y1, x2, y2), counter-clockwise from (x1, y1).
inline VECTOR* new_rectangle_vector(double x1, double y1, double x2, double y2) {
  auto* v = new VECTOR;
  for (const auto& [x, y] : {std::pair{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}}) {
    v->add_point_to_vector(x, y);
  }
  v->closed = true;
  return v;
}

// Writes a vector file of one zone whose polygons are the given rectangles (x1, y1, x2, y2).
inline void write_rectangles(const std::string& name,
                             const std::vector<std::array<double, 4>>& rectangles) {
  ZONES set;
  auto* zone = new ZONE;
  set.zones.add_zone_to_list(zone);
  for (const auto& [x1, y1, x2, y2] : rectangles) {
    zone->vectors.add_vector_to_list(new_rectangle_vector(x1, y1, x2, y2));
  }
  set.write_zones_file(name);
}

}  // namespace nolt
