#pragma once
// The sort grid of a zone set: a regular grid of cells laid over the zones, each cell holding
// the segment records that start in it, so that the segment nearest to a point is found from a
// few cells instead of every vector.
//
// A cell files its entries as link records of its own: each link designates the zone's record
// through `linked` and holds no vertex, so filing never changes the zones' chains nor the users
// of their vertices, and every entry, a cell's last one included, is measured by the segment of
// its own record in its own vector.

#include <cstdint>
#include <optional>
#include <span>

#include "core/containers/array.hpp"
#include "core/grid/grid_header.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

class SORT_GRID {
 public:
  SORT_GRID() = default;
  SORT_GRID(const SORT_GRID&) = delete;
  SORT_GRID& operator=(const SORT_GRID&) = delete;
  virtual ~SORT_GRID() = default;

  Array2<VECTOR> cells;           // nbx x nby; a cell's chain holds its link records
  HEADER_NOLT_ARRAY header;       // nbx, nby, dx, dy, origx, origy
  const ZONES* source = nullptr;  // the zone set the grid is laid over, not owned

  // Records the source and sets the header: a copy of `header` when given, then, with a cell
  // size, square cells from the lower-left corner of the zones' extent (over their vectors with
  // values when with_values), restricted to the zones at `zone_positions` when given. A cell size
  // that is not positive stops. The cells are allocated empty; a second set-up releases the
  // old ones.
  virtual void init_sort_grid(const ZONES& source, const HEADER_NOLT_ARRAY* header = nullptr,
                              std::optional<double> cell_size = std::nullopt,
                              bool with_values = false,
                              std::span<const int32_t> zone_positions = {});
  // Files the record in the cell of its vertex; a record outside the grid is not filed.
  virtual void add_to_sort_grid(SEGMENT_PTR& record);
  // The filed record whose segment is nearest to (x, y) (y 0 when absent) among the cells
  // within reach of the point's cell: reach trunc(sqrt(n + 1)), 1 counting as 0. Only feet
  // within a segment count; the first of equal distances wins; nullptr when none counts.
  virtual SEGMENT_PTR* find_in_sort_grid(double x, std::optional<double> y, int32_t n) const;

  // The same set-up without zone positions: the box is taken over the source as a whole.
  void init_sort_grid_from_bounds(const ZONES& source, const HEADER_NOLT_ARRAY* header = nullptr,
                                  std::optional<double> cell_size = std::nullopt,
                                  std::optional<bool> with_values = std::nullopt);

  // The set-up over the zones as a whole, under the name the zone set's grid build calls.
  void init_sort_grid_from_zones(const ZONES& source, const HEADER_NOLT_ARRAY* header = nullptr,
                                 std::optional<double> cell_size = std::nullopt,
                                 std::optional<bool> with_values = std::nullopt) {
    init_sort_grid_from_bounds(source, header, cell_size, with_values);
  }

  // Number of entries filed in cell (i, j).
  int32_t cell_count(int32_t i, int32_t j) const { return cells(i, j).nb_vertices; }
};

// Lays the zone set's sort grid (made on first use) over its zones from a header or a cell size,
// then files the start record of every segment of every vector, plain ones first, then vectors
// with values, each record numbered with its vector's position (vector_number) and its zone's
// (zone_number); with ends_only only the starts of each vector's first and last segments.
void sort_zone_vertices_into_grid(ZONES& zones, const HEADER_NOLT_ARRAY* header = nullptr,
                                  std::optional<double> cell_size = std::nullopt,
                                  bool with_values = false, bool ends_only = false);
// The same under the name of the zone set's operation table.
inline void build_zones_sort_grid(ZONES& zones, const HEADER_NOLT_ARRAY* header = nullptr,
                                  std::optional<double> cell_size = std::nullopt,
                                  bool with_values = false, bool ends_only = false) {
  sort_zone_vertices_into_grid(zones, header, cell_size, with_values, ends_only);
}

}  // namespace nolt
