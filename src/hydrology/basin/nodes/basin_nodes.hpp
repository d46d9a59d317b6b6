#pragma once
// The records the drainage-basin preprocessing shares: the basin node (one per active DEM
// cell), the node reference, the growable node list and the preprocessing fields of a
// sub-basin. The drainage basin owns the nodes; every link, list and sub-basin only refers to
// them.
//
// A node keeps on itself what every grid node keeps (its cell, number and links); its
// downstream link, diagonal links, list position and marks lie beside its node block, by its
// place there (BASIN_NODE_SIDE), and what only some nodes use (local sub-basins, unit
// hydrographs, upstream lists, gauged nodes, the reach, station and area fields of river and
// gauged nodes, land use) lives in a record made on first use, so that grids of 4000 x 4000
// nodes fit.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/zeroed_buffer.hpp"
#include "core/containers/sets.hpp"
#include "core/dates/date_time.hpp"
#include "hydrology/hydrographs/unit_hydrograph.hpp"
#include "hydrology/stations/discrete_variable.hpp"
#include "hydrology/stations/stations.hpp"
#include "mesh/nodes/nodes.hpp"

namespace nolt {

class NODE_2D_FD_BASIN;
class DRAINAGE_BASIN;
class LIST_FORCED_EXCHANGE;
class NOLT_REAL_2D;

// One reference to a basin node; null when fresh.
struct LIST_OF_NODES_2D_FD_BASIN {
  NODE_2D_FD_BASIN* node = nullptr;
};

// A growable list of node references. It never owns the nodes.
class DYNAMIC_LIST_OF_NODES_2D_FD_BASIN {
 public:
  virtual ~DYNAMIC_LIST_OF_NODES_2D_FD_BASIN() = default;

  // 0. count += n; past capacity the storage grows by max(n, increment), keeping the
  // references in use. The n new places are null.
  virtual void grow_basin_node_list(int32_t n);
  // 1. One more place, referring to the node (the node is not copied).
  virtual void append_basin_node(NODE_2D_FD_BASIN& node);
  // 2. increment = max(given, 1), 100 when absent; storage made when absent (one null place,
  // capacity 0), kept otherwise; count 0.
  virtual void init_basin_node_list(std::optional<int32_t> increment = std::nullopt);

  // Element k (1..count).
  NODE_2D_FD_BASIN* at(int32_t k) const { return nodes(k).node; }

  Array1<LIST_OF_NODES_2D_FD_BASIN> nodes;
  int32_t increment = 100;
  int32_t count = 0;
  int32_t capacity = 0;
};

// The fields of the nodes of a drainage basin's node block, by the node's place in the block
// (0-based), kept beside the block where each node would carry them: its downstream link, its
// list position and its marks. Made with the block, all zero; a page no node writes costs no
// memory.
struct BASIN_NODE_SIDE {
  const char* first = nullptr;  // the block's first node
  uint64_t bytes = 0;           // the block's nodes' bytes
  // By place + 1 (entry 0 unused, as the routing's downstream positions): the place + 1 of a
  // downstream node of the same block, 0 none, -1 a node elsewhere, kept in the node's record.
  ZEROED_BUFFER<int32_t> downstream;
  // Whether a link was ever set here (none: every entry is 0).
  bool links_set = false;
  ZEROED_BUFFER<int32_t> list_position;
  ZEROED_BUFFER<uint8_t> membership_mark;
  ZEROED_BUFFER<uint8_t> river_flag;
  ZEROED_BUFFER<uint8_t> second_status;
  ZEROED_BUFFER<uint8_t> diagonal_links;

  // Side of the `count` nodes of a block from `first`.
  BASIN_NODE_SIDE(const NODE_2D_FD_BASIN* first_node, int64_t count);
  BASIN_NODE_SIDE(const BASIN_NODE_SIDE&) = delete;
  BASIN_NODE_SIDE& operator=(const BASIN_NODE_SIDE&) = delete;
  // The place of a node in the block, -1 for a node elsewhere (a node takes 64 bytes: see the
  // assertion after the node's class).
  int64_t place_of(const void* node) const {
    const uint64_t offset = reinterpret_cast<uintptr_t>(node) - reinterpret_cast<uintptr_t>(first);
    return offset < bytes ? static_cast<int64_t>(offset / 64) : -1;
  }
};
// The side of the node block of each grid (by link number), null for a grid that keeps none:
// set when the block is made and cleared when it goes (by the block).
extern BASIN_NODE_SIDE* basin_node_side_by_grid[65536];

// What few nodes carry: owned by the node, made by the first operation that needs it.
struct BASIN_NODE_EXTRAS {
  int32_t n_local_sub_basins = 0;
  Array1<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN> local_sub_basins;  // 1..n_local_sub_basins
  Array1<UNIT_HYDROGRAPH> local_unit_hydrographs;
  Array1<double> local_sub_basin_areas;  // km2: (list count + 1) x cell area
  std::unique_ptr<UNIT_HYDROGRAPH> unit_hydrograph;
  std::unique_ptr<UNIT_HYDROGRAPH> upstream_unit_hydrograph_1;
  std::unique_ptr<UNIT_HYDROGRAPH> upstream_unit_hydrograph_2;
  std::unique_ptr<UNIT_HYDROGRAPH> normalised_unit_hydrograph;
  // River nodes upstream (all of them; those before a gauged node of kind 1).
  std::unique_ptr<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN> upstream_list_1;
  std::unique_ptr<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN> upstream_list_2;
  std::array<NODE_2D_FD_BASIN*, 10> upstream_gauged_nodes{};
  // Inflow measured at the first gauged nodes upstream, gathered with
  // normalised_unit_hydrograph (m3/s).
  double measured_inflow = 0.0;
  Array1<double> landuse_areas;  // m2 of each land-use class inside the cell
  // The fields of river and gauged nodes (see the node's accessors of the same names).
  NODE_2D_FD_BASIN* downstream_gauged_node = nullptr;
  double river_distance = 0.0;
  double upstream_area = 0.0;
  double reconstruction_value = 0.0;
  int32_t n_upstream_gauged_nodes = 0;
  int32_t reach_rank = 0;
  int32_t reach_number = 0;
  std::array<int32_t, 3> station_index{0, 0, 0};
  std::array<bool, 3> has_station{false, false, false};
  bool reach_flag = false;
  // The fields of a node that lies in no node block with a side (BASIN_NODE_SIDE), and the
  // downstream link of one to a node outside its block.
  NODE_2D_FD_BASIN* downstream = nullptr;
  int32_t list_position = 0;
  uint8_t membership_mark = 0;
  uint8_t river_flag = 0;
  uint8_t second_status = 0;
  uint8_t diagonal_links = 0;
};

// The fields a basin node reads and sets as its own members, in no bytes of the node: a node
// of a block with a side (BASIN_NODE_SIDE) keeps them there, any other node in its record
// (made by the first value other than zero set). The field finds its node at a fixed offset;
// it is neither copied nor taken by reference.
enum class BASIN_NODE_FIELD_KIND {
  list_position,
  membership_mark,
  river_flag,
  second_status,
  diagonal_links
};

template <class T, BASIN_NODE_FIELD_KIND Kind>
class BASIN_NODE_FIELD {
 public:
  BASIN_NODE_FIELD() = default;
  BASIN_NODE_FIELD(const BASIN_NODE_FIELD&) = delete;
  BASIN_NODE_FIELD& operator=(const BASIN_NODE_FIELD& o) {
    set(o.get());
    return *this;
  }
  BASIN_NODE_FIELD& operator=(T v) {
    set(v);
    return *this;
  }
  operator T() const { return get(); }  // NOLINT: reads as the member it stands for
  T get() const;
  void set(T v);
  BASIN_NODE_FIELD& operator++() { return *this = static_cast<T>(get() + 1); }
  BASIN_NODE_FIELD& operator--() { return *this = static_cast<T>(get() - 1); }
  T operator++(int) {
    const T v = get();
    set(static_cast<T>(v + 1));
    return v;
  }
  BASIN_NODE_FIELD& operator+=(T v) { return *this = static_cast<T>(get() + v); }
  BASIN_NODE_FIELD& operator-=(T v) { return *this = static_cast<T>(get() - v); }
  BASIN_NODE_FIELD& operator|=(T v) { return *this = static_cast<T>(get() | v); }
  BASIN_NODE_FIELD& operator&=(T v) { return *this = static_cast<T>(get() & v); }

 private:
  const NODE_2D_FD_BASIN& node() const;
};

// The downstream link, read and set as a pointer to the node.
class BASIN_DOWNSTREAM_LINK {
 public:
  BASIN_DOWNSTREAM_LINK() = default;
  BASIN_DOWNSTREAM_LINK(const BASIN_DOWNSTREAM_LINK&) = delete;
  BASIN_DOWNSTREAM_LINK& operator=(const BASIN_DOWNSTREAM_LINK& o) {
    set(o.get());
    return *this;
  }
  BASIN_DOWNSTREAM_LINK& operator=(NODE_2D_FD_BASIN* node) {
    set(node);
    return *this;
  }
  operator NODE_2D_FD_BASIN*() const { return get(); }  // NOLINT: reads as the pointer it keeps
  NODE_2D_FD_BASIN* operator->() const { return get(); }
  NODE_2D_FD_BASIN& operator*() const { return *get(); }
  inline NODE_2D_FD_BASIN* get() const;
  void set(NODE_2D_FD_BASIN* node);

 private:
  const NODE_2D_FD_BASIN& node() const;
};

// The node of one active cell. Of its parent: `values`(1..10) and `codes` (the parent's
// int_values, 1..4), `x`, `y` (the parent's place), `mesh` (the parent's owner_grid) and
// `kind` (the parent's status byte: 0 interior, 1 border, 100 upstream and 156 receiving node
// of a forced exchange).
class NODE_2D_FD_BASIN : public NODE_2D_FD {
 public:
  NODE_2D_FD_BASIN() = default;
  NODE_2D_FD_BASIN(const NODE_2D_FD_BASIN&) = delete;
  NODE_2D_FD_BASIN& operator=(const NODE_2D_FD_BASIN&) = delete;
  // Gives the node's record back to the table.
  ~NODE_2D_FD_BASIN() override;

  // 9. Clears the sub-basin state: local sub-basins, reach, station and accumulator fields,
  // local areas 0 (the array keeps its size); river_flag 255, the second status byte 0.
  virtual void reset_basin_node();
  // 10. Links the four diagonal neighbours that are active interior cells of the owning
  // grid; the others stay as they are.
  virtual void link_node_to_mesh();
  // 11. Steepest-descent neighbour, slope and flow direction (8 neighbours when the count is
  // absent or 8, else 4); a node already sent downstream by a forced exchange only gets the
  // slope its pair's type gives.
  virtual void find_steepest_downstream_neighbour(
      std::optional<int32_t> neighbour_count = std::nullopt,
      const LIST_FORCED_EXCHANGE* forced_exchanges = nullptr);
  // 12. local_sub_basin_areas(k) = (count of local sub-basin k + 1) x dx dy / 1e6.
  virtual void allocate_node_upstream_values();
  // 13. upstream_area = own local areas + those of the nodes of upstream_list_1.
  virtual void sum_node_inflows();
  void sum_node_upstream_areas() { sum_node_inflows(); }
  // 14. Largest values(entry) over the nodes of local sub-basin `branch`, or of all of them;
  // -1e200 over empty lists, 0 for a node without local sub-basins.
  virtual double max_upstream_node_value(int32_t entry,
                                         std::optional<int32_t> branch = std::nullopt);
  // 15. The node's own time-area unit hydrograph and those of its local sub-basins, from the
  // delays of their cells counted in steps of dt after the node's own delay step; codes(2),
  // codes(3) and codes(4) take the node's delay in steps and seconds and its concentration time.
  virtual void compute_node_unit_hydrograph(double dt);
  // 16. upstream_unit_hydrograph_1 (and _2 when upstream_list_2 exists): the node's own
  // histogram plus those of the upstream river nodes of the list, each shifted by its delay.
  virtual void compute_node_unit_hydrograph_variant(int32_t dt);
  // 17. normalised_unit_hydrograph at the date: the part of upstream_unit_hydrograph_1 whose
  // outflow is not measured, from upstream_unit_hydrograph_2 (the local one) and those of the
  // gauged nodes upstream whose station (in `stations`, the series of the first-kind stations)
  // has no value at their lagged date; measured_inflow sums the values of the others.
  virtual void compute_node_unit_hydrograph_normalised(DATE_TIME& date,
                                                       const Array1<DISCRETE_VARIABLE>& stations);
  void compute_net_unit_hydrograph(DATE_TIME& date, const Array1<DISCRETE_VARIABLE>& stations) {
    compute_node_unit_hydrograph_normalised(date, stations);
  }
  // 18. The recursive part: series(offset + k) is step k of this node's own time origin.
  virtual void accumulate_upstream_station_values(Array1<double>& series, int32_t offset,
                                                  DATE_TIME& date, int32_t step,
                                                  const Array1<DISCRETE_VARIABLE>& stations,
                                                  double& area, double& inflow);

  double x() const { return place().x; }
  double y() const { return place().y; }
  uint8_t& kind() { return status; }
  uint8_t kind() const { return status; }
  NODE_VALUE_ARRAY<int32_t>& codes() { return int_values; }
  MESH_GEN* mesh() const { return owner_grid.get(); }

  // The record of rarely used members, made when absent. Its number lies in the grid node's
  // own record (class_record).
  BASIN_NODE_EXTRAS& extras();
  bool has_extras() const { return held_class_record() != 0; }

  // The count of local sub-basins, kept in the record: 0 on a node without one; setting 0 on
  // such a node makes no record.
  int32_t n_local_sub_basins() const { return has_extras() ? held_extras().n_local_sub_basins : 0; }
  void set_n_local_sub_basins(int32_t n) {
    if (n != 0 || has_extras()) extras().n_local_sub_basins = n;
  }

  // The fields that only river and gauged nodes set, kept in the record: set through the
  // first form (which makes the record), read through either; a node without the record reads
  // them all 0, null or false.
  // The nearest downstream river node with a station of kind 1, set by the local-outlet search.
  NODE_2D_FD_BASIN*& downstream_gauged_node() { return extras().downstream_gauged_node; }
  NODE_2D_FD_BASIN* downstream_gauged_node() const {
    return has_extras() ? held_extras().downstream_gauged_node : nullptr;
  }
  // Along the river to the outlet, plus 1 (m).
  double& river_distance() { return extras().river_distance; }
  double river_distance() const { return has_extras() ? held_extras().river_distance : 0.0; }
  // km2: the local sub-basin areas of the node and of the nodes of upstream_list_1.
  double& upstream_area() { return extras().upstream_area; }
  double upstream_area() const { return has_extras() ? held_extras().upstream_area : 0.0; }
  double& reconstruction_value() { return extras().reconstruction_value; }
  double reconstruction_value() const { return has_extras() ? held_extras().reconstruction_value : 0.0; }
  int32_t& n_upstream_gauged_nodes() { return extras().n_upstream_gauged_nodes; }
  int32_t n_upstream_gauged_nodes() const { return has_extras() ? held_extras().n_upstream_gauged_nodes : 0; }
  int32_t& reach_rank() { return extras().reach_rank; }
  int32_t reach_rank() const { return has_extras() ? held_extras().reach_rank : 0; }
  int32_t& reach_number() { return extras().reach_number; }
  int32_t reach_number() const { return has_extras() ? held_extras().reach_number : 0; }
  std::array<int32_t, 3>& station_index() { return extras().station_index; }
  std::array<int32_t, 3> station_index() const {
    return has_extras() ? held_extras().station_index : std::array<int32_t, 3>{0, 0, 0};
  }
  std::array<bool, 3>& has_station() { return extras().has_station; }
  std::array<bool, 3> has_station() const {
    return has_extras() ? held_extras().has_station : std::array<bool, 3>{false, false, false};
  }
  bool& reach_flag() { return extras().reach_flag; }
  bool reach_flag() const { return has_extras() && held_extras().reach_flag; }

  // The diagonal neighbours, linked by link_node_to_mesh: the basin nodes of the diagonal
  // cells, null for those never linked. The node keeps one bit a link, and a call finds the
  // node of the cell again: through the cardinal links of the node and of its neighbour, as
  // the link did, else through the grid's numbering. So a grid of millions of nodes keeps no
  // four addresses a node for them.
  NODE_2D_FD_BASIN* neighbour_nw() const { return diagonal(2); }  // (i-1, j+1)
  NODE_2D_FD_BASIN* neighbour_ne() const { return diagonal(3); }  // (i+1, j+1)
  NODE_2D_FD_BASIN* neighbour_sw() const { return diagonal(0); }  // (i-1, j-1)
  NODE_2D_FD_BASIN* neighbour_se() const { return diagonal(1); }  // (i+1, j-1)
  // Diagonal k in the order of basin_diagonals (sw, se, nw, ne); whether it is linked.
  inline NODE_2D_FD_BASIN* diagonal(size_t k) const;
  bool has_diagonal(size_t k) const { return (diagonal_links >> k) & 1U; }

  // null: pit, flat or the basin's edge.
  [[no_unique_address]] BASIN_DOWNSTREAM_LINK downstream;
  // Place in the sub-basin's order of decreasing drained area (river and basin cells each
  // from 1), set by the local-outlet search.
  [[no_unique_address]] BASIN_NODE_FIELD<int32_t, BASIN_NODE_FIELD_KIND::list_position>
      list_position;
  [[no_unique_address]] BASIN_NODE_FIELD<uint8_t, BASIN_NODE_FIELD_KIND::membership_mark>
      membership_mark;
  [[no_unique_address]] BASIN_NODE_FIELD<uint8_t, BASIN_NODE_FIELD_KIND::river_flag> river_flag;
  [[no_unique_address]] BASIN_NODE_FIELD<uint8_t, BASIN_NODE_FIELD_KIND::second_status>
      second_status;
  // Bit k: diagonal k (basin_diagonals) is linked.
  [[no_unique_address]] BASIN_NODE_FIELD<uint8_t, BASIN_NODE_FIELD_KIND::diagonal_links>
      diagonal_links;

  // The side that keeps the node's fields and the node's place there; null (and -1) for a node
  // that keeps them in its record.
  const BASIN_NODE_SIDE* side(int64_t& place) const {
    if (in_node_block) {
      if (const BASIN_NODE_SIDE* s = basin_node_side_by_grid[owner_grid.number()]) {
        place = s->place_of(this);
        if (place >= 0) return s;
      }
    }
    place = -1;
    return nullptr;
  }

 private:
  template <class, BASIN_NODE_FIELD_KIND>
  friend class BASIN_NODE_FIELD;
  friend class BASIN_DOWNSTREAM_LINK;
  // The node's record, which it has (has_extras).
  const BASIN_NODE_EXTRAS& held_extras() const;
  // The basin node of diagonal cell k, found through the grid's numbering; null when the cell
  // has no basin node.
  NODE_2D_FD_BASIN* find_diagonal(size_t k) const;
};

// What a node of a grid of millions of cells carries.
static_assert(sizeof(NODE_2D_FD_BASIN) == 64, "a basin node takes 64 bytes");

// (The offset of a member of a class with virtual functions: the layout GCC and Clang give.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
template <class T, BASIN_NODE_FIELD_KIND Kind>
const NODE_2D_FD_BASIN& BASIN_NODE_FIELD<T, Kind>::node() const {
  constexpr std::ptrdiff_t offset =
      Kind == BASIN_NODE_FIELD_KIND::list_position     ? offsetof(NODE_2D_FD_BASIN, list_position)
      : Kind == BASIN_NODE_FIELD_KIND::membership_mark ? offsetof(NODE_2D_FD_BASIN, membership_mark)
      : Kind == BASIN_NODE_FIELD_KIND::river_flag      ? offsetof(NODE_2D_FD_BASIN, river_flag)
      : Kind == BASIN_NODE_FIELD_KIND::second_status   ? offsetof(NODE_2D_FD_BASIN, second_status)
                                                       : offsetof(NODE_2D_FD_BASIN, diagonal_links);
  return *reinterpret_cast<const NODE_2D_FD_BASIN*>(reinterpret_cast<const char*>(this) - offset);
}
inline const NODE_2D_FD_BASIN& BASIN_DOWNSTREAM_LINK::node() const {
  return *reinterpret_cast<const NODE_2D_FD_BASIN*>(reinterpret_cast<const char*>(this) -
                                                    offsetof(NODE_2D_FD_BASIN, downstream));
}
#pragma GCC diagnostic pop

namespace detail {
template <BASIN_NODE_FIELD_KIND Kind, class Side>
auto& basin_side_field(Side& s) {
  if constexpr (Kind == BASIN_NODE_FIELD_KIND::list_position)
    return s.list_position;
  else if constexpr (Kind == BASIN_NODE_FIELD_KIND::membership_mark)
    return s.membership_mark;
  else if constexpr (Kind == BASIN_NODE_FIELD_KIND::river_flag)
    return s.river_flag;
  else if constexpr (Kind == BASIN_NODE_FIELD_KIND::second_status)
    return s.second_status;
  else
    return s.diagonal_links;
}
}  // namespace detail

template <class T, BASIN_NODE_FIELD_KIND Kind>
T BASIN_NODE_FIELD<T, Kind>::get() const {
  const NODE_2D_FD_BASIN& n = node();
  int64_t place;
  if (const BASIN_NODE_SIDE* s = n.side(place)) {
    return detail::basin_side_field<Kind>(*s)[static_cast<size_t>(place)];
  }
  return n.has_extras() ? detail::basin_side_field<Kind>(n.held_extras()) : T{};
}

template <class T, BASIN_NODE_FIELD_KIND Kind>
void BASIN_NODE_FIELD<T, Kind>::set(T v) {
  NODE_2D_FD_BASIN& n = const_cast<NODE_2D_FD_BASIN&>(node());
  int64_t place;
  if (const BASIN_NODE_SIDE* s = n.side(place)) {
    auto& field = detail::basin_side_field<Kind>(*const_cast<BASIN_NODE_SIDE*>(s));
    field[static_cast<size_t>(place)] = v;
    return;
  }
  if (v != T{} || n.has_extras()) detail::basin_side_field<Kind>(n.extras()) = v;
}

inline NODE_2D_FD_BASIN* BASIN_DOWNSTREAM_LINK::get() const {
  const NODE_2D_FD_BASIN& n = node();
  int64_t place;
  if (const BASIN_NODE_SIDE* s = n.side(place)) {
    const int32_t d = s->downstream[static_cast<size_t>(place) + 1];
    if (d >= 0) {
      return d == 0 ? nullptr
                    : reinterpret_cast<NODE_2D_FD_BASIN*>(const_cast<char*>(s->first) +
                                                          static_cast<size_t>(d - 1) * 64);
    }
  }
  return n.has_extras() ? n.held_extras().downstream : nullptr;
}

// The four diagonal neighbours of a basin node, by their cell offsets: sw, se, nw, ne.
struct BASIN_DIAGONAL {
  int32_t di, dj;
};
inline constexpr std::array<BASIN_DIAGONAL, 4> basin_diagonals{{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};

inline NODE_2D_FD_BASIN* NODE_2D_FD_BASIN::diagonal(size_t k) const {
  if (!has_diagonal(k)) return nullptr;
  const BASIN_DIAGONAL& d = basin_diagonals[k];
  // The node of a neighbouring cell of the same node block is of the same class.
  const NODE_FD* across = d.di < 0 ? west : east;
  NODE_FD* corner = across == nullptr ? nullptr : d.dj < 0 ? across->south : across->north;
  if (corner != nullptr && corner->i == i + d.di && corner->j == j + d.dj && in_node_block &&
      corner->in_node_block && corner->owner_grid == owner_grid) {
    return static_cast<NODE_2D_FD_BASIN*>(corner);
  }
  return find_diagonal(k);
}

// The target refers to the node when it is a basin node (or derived); otherwise it is left.
void copy_basin_node_if_basin_type(NODE* node, NODE_2D_FD_BASIN*& target);

// The node of the list nearest to the point in the plane, at most `max_distance` from it (the
// first node met keeps a tie); null when none.
NODE_2D_FD_BASIN* find_nearest_sub_basin_node(const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list,
                                              const VERTEX& point, double max_distance);

// The coefficient of land-use class p at a slope of s percent: the first of columns 1 to 3
// whose bound (row 0) exceeds s, else column 4; at most 1. A class without a row, or a table
// of fewer than 4 columns, stops, naming `table_file` when the table was read from one.
double runoff_coefficient_for_slope(const Array2<double>& table, double s, int32_t p,
                                    std::string_view table_file = {});
// The built-in table (rows 0..6, columns 1..4); `choice3` gives the table of runoff-speed
// choice 3 of NoltHydrology and NoltDll.
Array2<double> default_runoff_coefficients(bool choice3 = false);

// One river reach between confluences: its ranks and end nodes, upstream end first.
struct REACH {
  int32_t first_rank = 0;
  int32_t last_rank = 0;
  NODE_2D_FD_BASIN* upstream_end = nullptr;
  NODE_2D_FD_BASIN* downstream_end = nullptr;
};

// The preprocessing fields of a sub-basin that the basin procedures fill, and its three node
// orderings. The other fields and operations belong to the sub-basin procedures built with
// them.
class SUB_BASIN {
 public:
  SUB_BASIN() = default;
  SUB_BASIN(const SUB_BASIN&) = delete;
  SUB_BASIN& operator=(const SUB_BASIN&) = delete;
  // Releases the station copies of stations_by_kind.
  virtual ~SUB_BASIN();

  // 0. Regularisation type and coefficient, time step (600 s when absent), runoff-speed
  // choice and reconstruction switch; plots and the time-delay dialogue off.
  virtual void set_regularisation_parameters(int32_t type, double coefficient,
                                             std::optional<int32_t> step,
                                             int8_t runoff_speed_choice,
                                             int32_t reconstruction_switch_value);
  // 1. The calibration date on its whole hour; nb_hours and nb_steps of the window from the
  // longest useful rain and the time step.
  virtual void compute_simulation_step_counts();

  // 3. The catchment of the outlet: every node that drains to it, wholly (river cells, whose
  // drained area reaches `threshold` km2) or in part (hillslope cells), coded in codes(1); the
  // lists are then filled. The nodes of the whole basin are reset.
  virtual void delimit_outlet_catchment(NODE_2D_FD_BASIN& outlet_node, double threshold,
                                        DRAINAGE_BASIN& drainage_basin);
  // 4. The bounding grid of the coded nodes and the basin, river and exit lists, highest first.
  virtual void fill_dynamic_node_lists();
  // 6. Smallest and largest slopes and the 5 % and 95 % values of basin and river nodes.
  virtual void compute_min_max_slopes();
  // 7. area, km2.
  virtual void compute_sub_basin_area();
  // 8. perimeter, km: the cell edges that face no cell of the sub-basin.
  virtual double compute_sub_basin_perimeter();
  // 9. The same over the cells whose membership_mark is `mark`; not stored.
  virtual double compute_mark_perimeter(uint8_t mark);
  // 10. Local outlets and local sub-basins of the basin cells, upstream lists and gauged chain
  // of the river cells; the ".sub" and "_encode.sub" maps.
  virtual void find_local_outlets();
  // 11. The area of each land-use class in every node's cell, from the per-class arrays of an
  // earlier run, a raster of land-use codes or a shapefile of land-use polygons.
  virtual void treat_landuse();
  // 12. values(2) of the sub-basin's nodes as the map P".slope".
  virtual void write_slope_map();
  // 13. values(10) of the sub-basin's nodes as the map P".coeff".
  virtual void write_runoff_coefficient_map();
  // 14. River and basin runoff coefficients, then their map.
  virtual void compute_runoff_coefficients();
  // 15. Land-use class areas, mean slope, area, perimeter and compactness; ".avrg_caract".
  virtual void write_sub_basin_characteristics();
  // 16. The characteristics of the cells of one mark in folder/Subbasin_<mark>.
  virtual void write_marked_sub_basin_characteristics(std::string_view folder,
                                                      std::string_view section, uint8_t mark);
  // The characteristics of sub-basin `number` (the cells of that mark) in the model's folder.
  void write_all_sub_basins_characteristics(std::string_view folder, std::string_view mode,
                                            uint8_t number) {
    write_marked_sub_basin_characteristics(folder, mode, number);
  }
  // 17. Appends each numbered sub-basin's concentration-time extremes to its "SubBasin" file.
  virtual void write_concentration_time_bounds(int32_t n, const NOLT_REAL_2D& times,
                                               const NOLT_REAL_2D& numbers,
                                               std::string_view folder);
  // 18-19. values(10) of every river (basin) node: the area-weighted mean over its cell of its
  // land-use classes' coefficients at its slope.
  virtual void compute_river_runoff_coefficients();
  virtual void compute_basin_runoff_coefficients();
  // 25. Froude numbers, reference discharge, slope ranges and the runoff-coefficient table from
  // the basin's parameters (the given values win); the outlet's Froude number and depth.
  virtual void read_froude_and_runoff_parameters(
      std::optional<double> froude_min_river_value = std::nullopt,
      std::optional<double> froude_max_river_value = std::nullopt,
      std::optional<double> froude_min_basin_value = std::nullopt,
      std::optional<double> froude_max_basin_value = std::nullopt,
      std::optional<double> discharge_value = std::nullopt);
  // 26. basin_order and river_order by increasing elevation; sort_state 3.
  virtual void sort_nodes_by_elevation();
  // 27. By decreasing drained area; sort_state 2.
  virtual void sort_nodes_by_flow_value();
  // 28. river_order by increasing codes(3); sort_state 1, basin_order untouched.
  virtual void sort_river_nodes_by_node_value();
  // Stops, naming the parameter file, the key and the value, when a Froude number of the
  // river (or the hillsides) or the discharge is 0 or below; for the river, also naming the
  // outlet, its slope and the slope range, when the outlet's Froude number or depth is not
  // above 0.
  void check_froude_parameters(bool river) const;
  // Stops, naming the outlet and the value, when the time step is not above 0: every delay
  // is counted in steps of it.
  void check_time_step() const;
  // 29. ".sub_char_river.txt" and ".sub_char_bv.txt".
  virtual void write_sub_basin_node_characteristics();
  // 30. Reaches between confluences, their ranks, river distances and the ".reachs" map.
  virtual void determine_river_reaches();
  // 31. The river node (kind 0) or basin node (kind 1) nearest to the point within
  // `max_distance`; null when none or for another kind. With `clear` (kind 0) the river_flag
  // of the found node's upstream river nodes is cleared.
  virtual NODE_2D_FD_BASIN* find_nearest_sub_basin_outlet(
      const VERTEX& point, bool clear, double max_distance,
      std::optional<uint8_t> kind = std::nullopt);

  // 2. The rain of the window ending at the date from the discharges of every first-kind
  // station, convolved back at the stations and their river nodes, and the results written.
  virtual void calibrate_rain_from_date(const DATE_TIME& date);
  // The rain of the window from the discharges of first-kind station k alone.
  virtual void reconstruct_rain_by_deconvolution(int32_t k);
  // One rain for all first-kind stations at once ("fit for all").
  virtual void reconstruct_rain_by_deconvolution_fit_all();
  // The calibration proper, once the series are read and the rain series prepared.
  virtual void calibrate_rain();
  // reconstruction_value of the node of first-kind station `position` and of its local river
  // nodes: the rain convolved with each node's net unit hydrograph, plus the measured inflow.
  virtual void convolve_reconstructed_rain(int32_t position);
  // The same at the station's node only, without the inflow, after the step counts.
  virtual void convolve_reconstructed_rain_variant(int32_t position);
  // 40. nb_observations, and reconstructed_rain as nb_steps zeros ending at the calibration
  // date.
  virtual void prepare_rain_reconstruction();
  // 43. Copies of the used stations of kinds 1, 2 and 3 that lie near a node of the
  // sub-basin (river nodes within 10 cells for kinds 1 and 3, hillslope nodes within 2 cells
  // for kind 2), each attached to that node.
  virtual void sort_stations_by_kind(const STATIONS& stations);
  // The basin node that carries station `position` of the first kind (kind 0) or of the
  // second kind (kind 1); null for any other kind, a position outside the kind's stations, or
  // a node number that is not a basin node of the drainage basin.
  virtual NODE_2D_FD_BASIN* get_sub_basin_node(int32_t position, uint8_t kind) const;
  // The rows of first-kind station `position` into a system zeroed by the caller, from row
  // `row` upwards (latest present step first); `row` is left below the last row written.
  virtual void fill_station_deconvolution_rows(int32_t position, Array2<double>& a,
                                               Array1<double>& b, int32_t& row);
  // The system of one station alone: `rows` (its present steps) x nb_steps, with the local or
  // the total unit hydrograph of its node by the upstream stations' lagged values.
  virtual void build_station_deconvolution_system(int32_t position, Array2<double>& a,
                                                  Array1<double>& b, int32_t& rows);
  // 45. The window steps at which measured_series(position) has a value.
  virtual int32_t count_present_values_of_variable(int32_t position);
  // 47. The runoff-coefficient table file: row 0 the slope bounds (percent) of the columns,
  // row k the coefficients of land-use class k; rows the file does not list hold 0.
  virtual void read_sub_basin_table(std::string_view path, int32_t length);

  // 20. compute_time_delays_interactively, then the river order by delay. `write_time_map`
  // false (NoltDll and NoltHydrology) skips the "time" map.
  virtual void compute_time_delays_and_sort_rivers(bool interactive_run, int32_t soil_type,
                                                   std::optional<bool> write_time_map = std::nullopt);
  // 21. values(7) of every node: the travel time in seconds to the outlet; with the console
  // dialogues when interactive.
  virtual void compute_time_delays_interactively(bool interactive_run, int32_t soil_type,
                                                 std::optional<bool> write_time_map = std::nullopt);
  // 22, 23. The delays of the river nodes (and froude_outlet), of the basin nodes.
  virtual void compute_river_time_delays();
  virtual void compute_basin_time_delays();
  // 24. The outlet characteristics shown, the Froude ranges, downstream depth and discharge
  // edited while the answer is 1.
  virtual void edit_outlet_parameters_interactively();
  // 34. The unit hydrographs of every river node, the six bounds, the UH files of the last
  // river node (print absent: true; directory absent: the basin's) and, with print, the
  // concentration-time files and the summary.
  virtual void build_unit_hydrographs(std::optional<bool> print = std::nullopt,
                                      std::optional<std::string_view> directory = std::nullopt);
  // 35. The discharges of the river nodes at the calibration date (the current date), branch by branch, and their plot.
  virtual void write_results_and_plots();
  // 36. ".ctime" of the river nodes and "_ctime.map" of the delays of every node.
  virtual void write_concentration_time_map();
  // The preprocessing sequence of the sub-basin, from its stations to its unit hydrographs.
  virtual void preprocess_sub_basin(const STATIONS& stations);
  // The hourly series of every station over the window of current_date, and
  // measured_series of the first-kind stations on time_step.
  virtual void read_sub_basin_station_series();

  // One entry of the basin's log, echoed when `echo` is set.
  void log_entry(std::string_view message) const;

  double origin_x = 0.0;
  double origin_y = 0.0;
  bool echo = false;
  bool plot_results = false;
  bool interactive = false;
  // Answers of the console dialogues; standard input when null.
  std::istream* console_script = nullptr;
  int32_t nx = 0;
  int32_t ny = 0;
  double dx = 0.0;
  double dy = 0.0;
  DRAINAGE_BASIN* basin = nullptr;
  int32_t n_stations_kind_1 = 0;
  std::string file_prefix;
  std::string results_prefix;
  int8_t sort_state = 0;
  Array1<int32_t> basin_order;
  Array1<int32_t> river_order;
  double area = 0.0;
  double perimeter = 0.0;
  double min_slope_basin = 0.0, max_slope_basin = 0.0;
  double min_slope_river = 0.0, max_slope_river = 0.0;
  double low_slope_basin = 0.0, high_slope_basin = 0.0;
  double low_slope_river = 0.0, high_slope_river = 0.0;
  bool percentile_slopes = false;
  double froude_min_basin = 0.0, froude_max_basin = 0.0;
  double froude_min_river = 0.0, froude_max_river = 0.0;
  double froude_outlet = 0.0;
  double depth_coefficient = 0.0;
  double discharge = 0.0;
  DYNAMIC_LIST_OF_NODES_2D_FD_BASIN basin_nodes;
  DYNAMIC_LIST_OF_NODES_2D_FD_BASIN river_nodes;
  DYNAMIC_LIST_OF_NODES_2D_FD_BASIN exit_nodes;
  // The river cell where the water of each basin cell enters the river (its local outlet), by
  // the cell's place in basin_order (its list_position), set by find_local_outlets; null for
  // a cell in no local sub-basin. Only the cells of a sub-basin have one: the nodes of the
  // DEM keep none.
  Array1<NODE_2D_FD_BASIN*> local_outlets;
  // The local outlet of a basin cell of the sub-basin; null for any other node.
  NODE_2D_FD_BASIN* local_outlet(const NODE_2D_FD_BASIN* node) const;
  NODE_2D_FD_BASIN* outlet = nullptr;
  int64_t min_river_delay = 0, max_river_delay = 0;
  int64_t min_concentration_time = 0, max_concentration_time = 0;
  int64_t min_useful_rain = 0, max_useful_rain = 0;
  int32_t time_step = 0;
  int8_t velocity_mode = 0;
  float mean_slope = 0.0f;
  float compactness = 0.0f;
  bool landuse_mapping_read = false;
  Array1<double> landuse_class_areas;
  Array2<double> runoff_coefficients;  // rows 0..c, columns 1..k
  std::string runoff_coefficient_file;  // the file of the table, empty for a built-in table
  // Between the stations of kind 1: 2 at the next station downstream, 1 at those just above.
  DEPENDENCY_ARRAY station_dependencies;
  Array1<REACH> reaches;

  // Rain reconstruction.
  int32_t regularisation_type = 0;
  double regularisation_coefficient = 0.0;
  int32_t reconstruction_switch = 0;
  DATE_TIME current_date;
  int32_t nb_steps = 0;
  int32_t nb_hours = 0;
  int32_t nb_observations = 0;
  DATE_TIME window_start;
  DATE_TIME window_end;
  DISCRETE_VARIABLE reconstructed_rain;
  Array1<DISCRETE_VARIABLE> measured_series;  // of the stations of kind 1, in their order
  std::array<STATIONS, 3> stations_by_kind;
};

}  // namespace nolt
