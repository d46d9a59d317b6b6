#pragma once
// Weak conditions that a caller imposes on a 2D block by naming the borders itself: by
// polylines (every border the polyline follows on the grid gets the condition) or by cells and
// sides. Each entry takes its condition code and value from two arrays of the caller, entry i
// the i-th of each; the sets only carry the requests and keep nothing of what they imposed.

#include <cstdint>
#include <span>

#include "core/containers/array.hpp"

namespace nolt {

class BLOCK_CONTEXT;
class ZONES;

class GEOMETRY_BORDERS {
 public:
  virtual ~GEOMETRY_BORDERS() = default;

  // 0. The set refers to the zones; count becomes the number of vectors of every zone, plain
  // and with values (0 without zones).
  virtual void set_geometry_borders_from_zones(ZONES* zone_set);
  // 1. For i = 1..count, the polyline of row i of the index table (zone, vector), or without
  // table vector i of the first zone, receives code types(i) with values(i)
  // (select_borders_by_geometry). The border operation rewrites a total discharge into the
  // discharge per border: it gets a copy, so that the caller's values stay the totals and a
  // second imposition gives the same conditions. Arrays shorter than count, and a polyline the
  // zones do not hold, stop naming the counts.
  virtual void impose_geometry_borders(std::span<const int8_t> types,
                                       std::span<const double> values, BLOCK_CONTEXT& block);

  int32_t count = 0;            // polylines, one condition each
  Array2<int32_t> index_table;  // optional: count x 2, zone number then vector number
  ZONES* zones = nullptr;       // the polylines, owned by the caller
};

class INDEX_BORDERS {
 public:
  virtual ~INDEX_BORDERS() { free_index_borders(); }

  // 0. For i = 1..count, the border of cell (first_indices(i), second_indices(i)) on side
  // sides(i) receives code types(i) with values(i) (impose_border_condition). Arrays shorter
  // than count stop naming the counts.
  virtual void impose_index_borders(std::span<const int8_t> types, std::span<const double> values,
                                    BLOCK_CONTEXT& block);
  // 1. count = n and the three arrays made afresh with n entries (none below 1), their contents
  // left to the caller.
  virtual void allocate_index_borders(int32_t n);
  // count 0, the three arrays released.
  void free_index_borders();

  int32_t count = 0;
  Array1<int32_t> first_indices;   // first grid index of each cell
  Array1<int32_t> second_indices;  // second grid index
  Array1<int8_t> sides;            // side of the cell, in the block's direction code
};

}  // namespace nolt
