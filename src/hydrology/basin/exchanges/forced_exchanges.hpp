#pragma once
// Forced exchanges: pairs of DEM cells whose flow path is imposed whatever the topography (a
// culvert, a tunnel, a reservoir outlet). Water leaving the first cell goes to the second.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/vertex/vertex.hpp"

namespace nolt {

class DRAINAGE_BASIN;
class NODE_2D_FD_BASIN;

// One pair.
struct FORCED_EXCHANGE {
  VERTEX first_point;   // a point in the first (upstream) cell
  VERTEX second_point;  // a point in the second (receiving) cell
  std::array<int32_t, 2> first_cell{0, 0};   // (i, j)
  std::array<int32_t, 2> second_cell{0, 0};  // (i, j)
  // The type read from the pair's record: 0 a reservoir (slope 0), 1 a channel whose slope is
  // the drop over the distance between the cells and along which the river Froude delays take
  // that straight distance; other types keep the slope.
  int8_t exchange_type = 0;
  NODE_2D_FD_BASIN* first_node = nullptr;
  NODE_2D_FD_BASIN* second_node = nullptr;
};

// The pairs of one drainage basin and the map of their cells.
class LIST_FORCED_EXCHANGE {
 public:
  virtual ~LIST_FORCED_EXCHANGE() = default;

  // 0. Reads the pair file named by `path` ("N-O": none) into `pairs`, completing each pair's
  // indices or coordinates with the geometry of `basin`. A record of coordinates that does not
  // give all four of them, or gives one that is no number, stops naming the file and the record.
  virtual void read_coupled_pairs();
  // 1. Reads the pairs (the path given replaces `path`) and places them on the basin: the
  // cell map (+k first cell, -k second cell of pair k), both nodes, their kinds 100 and -100
  // and the second node as the first one's downstream node; a cell that is the first cell of
  // a pair keeps its pair's mark and kind 100 when a later pair sends flow into it. A pair
  // with a cell outside the grid or on a cell without node, a pair from a cell to itself and
  // pairs that form a cycle stop naming the file, the records and the cells.
  virtual void locate_forced_exchange_nodes(DRAINAGE_BASIN& basin,
                                            std::optional<std::string_view> path = std::nullopt);

  // Mark of cell (i, j): 0 for a cell in no pair or outside the map.
  int32_t mark(int32_t i, int32_t j) const {
    if (!cell_map.is_allocated() || i < 1 || j < 1 || i > cell_map.size(1) ||
        j > cell_map.size(2)) {
      return 0;
    }
    return cell_map(i, j);
  }

  Array1<FORCED_EXCHANGE> pairs;  // 1..count, in file order
  Array2<int32_t> cell_map;       // nx x ny
  int32_t count = 0;
  DRAINAGE_BASIN* basin = nullptr;
  std::string path = "N-O";
  bool with_type = false;
};

}  // namespace nolt
