#pragma once
// Finite-difference grids: regular meshes whose active cells carry one linked node each, the
// per-node unknowns living in the nodes. MESH_2D_FD is the one in use (the drainage basin and
// the level-set and fast-marching grids extend it); the 1D and 3D grids keep the same frame.
//
// A grid owns its nodes (`grid_nodes`, one holder per active cell, 1..node_count); node lists
// and neighbour links only refer to them. The nodes are freed when the grid is destroyed,
// whether or not the grid was released through its table before.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/containers/array.hpp"
#include "core/containers/zeroed_buffer.hpp"
#include "mesh/lists/mesh_lists.hpp"
#include "mesh/nodes/nodes.hpp"
#include "mesh/regular/regular_meshes.hpp"

namespace nolt {

// The model operations that the three grids answer alike: no computation, no start, no
// exchange list built (position 0, no value per point), no value moved, no calibratable
// parameter, no infiltration zone.
template <class Mesh>
class FD_GRID_DEFAULTS : public Mesh {
 public:
  // 11, 16, 17: nothing.
  void compute_model() override {}
  void prepare_simulation_start() override {}
  void start_computation() override {}
  // 19-21.
  void make_exchange_lists(int32_t, int32_t, EXCHANGE_LIST_OF_VERTEX&,
                           std::array<int32_t, 2>& result) override {
    result = {0, 0};
  }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double*, int32_t&, int32_t&, int32_t) override {}
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double*, int32_t&, int32_t&, int32_t) override {}
  // No array and both counts 0.
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override {
    if (identifiers.is_allocated()) identifiers.deallocate();
    set_count = 0;
    parameter_count = 0;
  }
  // 23. No zone.
  INFILTRATION_ZONE* get_infiltration_zone(int32_t) override { return nullptr; }

  int32_t node_model = 0;  // unknowns per node
};

class MESH_1D_FD : public FD_GRID_DEFAULTS<MESH_1D> {
 public:
  ~MESH_1D_FD() override;

  // The grid's list of calibration columns: none, whatever the sub-basin selector.
  void list_parameters_mesh_1d_fd(Array1<int32_t>& identifiers, int32_t& rows, int32_t& n) {
    FD_GRID_DEFAULTS<MESH_1D>::list_parameters(identifiers, rows, n);
  }
  // The grid's own bodies of slots 11, 16, 17 and 19-21 (the empty defaults above), under
  // their names; an extension that gives its own slot leaves them as they are.
  void compute_model_1d_fd() { FD_GRID_DEFAULTS<MESH_1D>::compute_model(); }
  void prepare_simulation_start_1d_fd() { FD_GRID_DEFAULTS<MESH_1D>::prepare_simulation_start(); }
  void start_computation_1d_fd() { FD_GRID_DEFAULTS<MESH_1D>::start_computation(); }
  void make_exchange_lists_1d_fd(int32_t exchange_type, int32_t location_code,
                                 EXCHANGE_LIST_OF_VERTEX& points, std::array<int32_t, 2>& result) {
    FD_GRID_DEFAULTS<MESH_1D>::make_exchange_lists(exchange_type, location_code, points, result);
  }
  void get_exchange_values_1d_fd(double* values, int32_t n, int32_t m, int32_t position) {
    FD_GRID_DEFAULTS<MESH_1D>::get_values_for_exchange(values, n, m, position);
  }
  void put_exchange_values_1d_fd(const double* values, int32_t n, int32_t m, int32_t position) {
    FD_GRID_DEFAULTS<MESH_1D>::put_values_from_exchange(values, n, m, position);
  }

  // 8. init_model_1d_fd: nothing.
  void initialise_model() override;
  void init_model_1d_fd() { MESH_1D_FD::initialise_model(); }
  // 10. One unknown per node.
  void impose_model_parameters() override;
  // 18. The grid's exchange points: the positions of grid nodes 1 to active_cell_count,
  // whatever the location code and filter.
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter = nullptr) override;
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates_1d_fd();
  // 22. Nothing: no reference.
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t> i,
                                    std::optional<int32_t> j, double x, double y,
                                    double z) override;
  // The same in the form of the 3D grid: the reference stays as it was, whatever the kind.
  void get_value_pointer_by_kind_1d_fd(double*& reference, int32_t kind,
                                       const VERTEX* point = nullptr,
                                       std::optional<int32_t> i = std::nullopt,
                                       std::optional<int32_t> j = std::nullopt);
  // Slot 23's body: no infiltration zone.
  INFILTRATION_ZONE* get_infiltration_zone_1d_fd(int32_t zone) {
    return FD_GRID_DEFAULTS<MESH_1D>::get_infiltration_zone(zone);
  }
  // 50. Values of a real or integer 2D array moved into node value k.
  virtual void fill_nodes_from_array_1d_fd(const NOLT_ARRAY& array, int32_t k, int32_t mode);
  // 51. The sum (sum true) or the mean of node value `index` over the first
  // active_cell_count nodes; 0 for a grid without nodes.
  virtual double sum_node_values_1d_fd(int32_t index, bool sum);

  Array1<std::unique_ptr<NODE_FD>> grid_nodes;
};

class MESH_2D_FD;

// What a finite-difference grid keeps of its result files: the result layer's own object,
// owned by the grid.
class FD_GRID_RESULTS {
 public:
  virtual ~FD_GRID_RESULTS() = default;
};

// The result operations of the finite-difference grids, which the result layer (above the
// meshes) provides: installed once by the libraries' load-time set-up and by the tests.
struct FD_GRID_RESULT_OPERATIONS {
  void (*init_result_files)(MESH_2D_FD& grid) = nullptr;
  void (*write_result_step)(MESH_2D_FD& grid) = nullptr;
};
FD_GRID_RESULT_OPERATIONS& fd_grid_result_operations();

// How a holder of grid_nodes lets go of its node: a node of the grid's node block (marked
// in_node_block) stays for the block to destroy; any other node (one put in a holder later,
// from any unique_ptr) is deleted. The mark is on the node, so that a holder takes 8 bytes.
struct GRID_NODE_RELEASE {
  GRID_NODE_RELEASE() = default;
  template <class U>
  GRID_NODE_RELEASE(const std::default_delete<U>&) {}  // NOLINT: a node made by new
  void operator()(NODE_2D_FD* node) const {
    if (!node->in_node_block) delete node;
  }
};
// A holder of grid_nodes. An array of millions of them (8 bytes each) is taken from the C
// library's heap, whose memory that the steps before gave back (a correction's grids, a mask)
// is still resident and is reused as it is, and the pages it lacks are taken at once for its
// writing: made a page at a time as its holders are cleared, a grid of 4 10^6 cells spent
// 20 ms of faults on it, and fresh pages of its own cost 7,800 faults (10 ms) there where the
// heap held the memory already.
struct GRID_NODE_HOLDER : std::unique_ptr<NODE_2D_FD, GRID_NODE_RELEASE> {
  using std::unique_ptr<NODE_2D_FD, GRID_NODE_RELEASE>::unique_ptr;
  static void* operator new[](size_t bytes) {
    void* const p = std::malloc(std::max<size_t>(bytes, 1));
    if (p == nullptr) throw std::bad_alloc();
    take_pages_for_writing(p, bytes);
    return p;
  }
  static void operator delete[](void* p) { std::free(p); }
};

// The cell nodes of a grid, made in one allocation in the order of grid_nodes, so that a
// grid of millions of cells makes no allocation per node and its nodes lie in memory in node
// order. The holders of grid_nodes refer into the block and leave its nodes to it.
//
// The value arrays of the block's nodes may be parts of buffers the block owns (one for the
// reals, one for the integers), so that they make no allocation per node either: a node's
// arrays refer to them (SmallArray1::refer) while the block lives. A buffer replaced by a later
// one stays until the block goes, since a node may still refer to it. The buffers are zeros
// that take no memory until written, so that a value no step writes costs nothing.
class GRID_NODE_BLOCK {
 public:
  explicit GRID_NODE_BLOCK(int64_t count) : back_made_(std::max<int64_t>(count, 0)), count_(back_made_) {}
  virtual ~GRID_NODE_BLOCK() = default;
  // Node k of the block, 0-based: its place, whether or not it is made yet.
  virtual NODE_2D_FD* block_node(int64_t k) = 0;
  int64_t size() const { return count_; }
  // The nodes are made on request, from the front and from the back, so that a grid's set-up
  // writes each node while the lines of its fresh pages are still at hand: nodes 0 .. k - 1
  // (made_up_to), nodes k .. size() - 1 (made_from), each request making at least the nodes
  // of the 64 KiB piece it reaches into (the pages of the two megabytes around it taken). The nodes made from the front are those before
  // front_made(), those made from the back those from back_made() on. create_nodes_2d_fd
  // leaves every node made.
  void make_nodes_up_to(int64_t k) {
    if (k > front_made_) make_front(std::min(k, back_made_));
  }
  void make_nodes_from(int64_t k) {
    if (k < back_made_) make_back(std::max(k, front_made_));
  }
  void make_all_nodes() { make_nodes_up_to(count_); }
  int64_t front_made() const { return front_made_; }
  int64_t back_made() const { return back_made_; }
  // A fresh buffer of n zeros for the nodes' values (integers), kept with the block.
  double* new_value_buffer(int64_t n) { return new_buffer(value_buffers_, n); }
  int32_t* new_integer_buffer(int64_t n) { return new_buffer(integer_buffers_, n); }

 protected:
  // Makes nodes front_made() .. at least k - 1 (at most back_made() - 1), or back_made() - 1
  // down to at most k (at least front_made()), and moves the mark.
  virtual void make_front(int64_t k) = 0;
  virtual void make_back(int64_t k) = 0;
  int64_t front_made_ = 0;
  int64_t back_made_ = 0;

 private:
  template <class T>
  static T* new_buffer(std::vector<ZEROED_BUFFER<T>>& buffers, int64_t n) {
    buffers.emplace_back(n);
    return buffers.back().data();
  }
  int64_t count_ = 0;
  std::vector<ZEROED_BUFFER<double>> value_buffers_;
  std::vector<ZEROED_BUFFER<int32_t>> integer_buffers_;
};

// A block of n nodes of type Node (NODE_2D_FD or derived).
// The block's memory is taken in one allocation; its pages are taken from the system a few
// megabytes at a time, as its nodes are made (a grid of millions of nodes would otherwise
// fault in a page at a time as they are made).
template <class Node>
class GRID_NODE_BLOCK_OF : public GRID_NODE_BLOCK {
 public:
  explicit GRID_NODE_BLOCK_OF(int64_t n) : GRID_NODE_BLOCK(n) {
    if (n <= 0) return;
    const size_t bytes = static_cast<size_t>(n) * sizeof(Node);
    storage_.reset(static_cast<Node*>(::operator new(bytes, std::align_val_t{alignof(Node)})));
  }
  GRID_NODE_BLOCK_OF(const GRID_NODE_BLOCK_OF&) = delete;
  GRID_NODE_BLOCK_OF& operator=(const GRID_NODE_BLOCK_OF&) = delete;
  ~GRID_NODE_BLOCK_OF() override {
    std::destroy_n(storage_.get(), static_cast<size_t>(front_made_));
    std::destroy(storage_.get() + back_made_, storage_.get() + size());
  }
  NODE_2D_FD* block_node(int64_t k) override { return &storage_.get()[static_cast<size_t>(k)]; }
  Node* nodes() { return storage_.get(); }

 protected:
  // The pages are taken two megabytes at a time, and the nodes made a piece of them at a
  // time, so that the visit that asks for them writes each node while the lines its making
  // wrote are still at hand.
  static constexpr size_t chunk = size_t{2} << 20;
  static constexpr size_t piece = size_t{64} << 10;
  void make_front(int64_t k) override {
    const size_t from = static_cast<size_t>(front_made_) * sizeof(Node);
    const size_t reach = (static_cast<size_t>(k) * sizeof(Node) + piece - 1) / piece * piece;
    const int64_t last = std::min<int64_t>(back_made_, static_cast<int64_t>((reach + sizeof(Node) - 1) / sizeof(Node)));
    if (last <= front_made_) return;
    const size_t end = static_cast<size_t>(last) * sizeof(Node);
    if (end > pages_front_) {
      const size_t pages_end = std::min((end + chunk - 1) / chunk * chunk, static_cast<size_t>(size()) * sizeof(Node));
      take_pages_for_writing(bytes() + std::max(from, pages_front_), pages_end - std::max(from, pages_front_));
      pages_front_ = pages_end;
    }
    std::uninitialized_default_construct(storage_.get() + front_made_, storage_.get() + last);
    front_made_ = last;
  }
  void make_back(int64_t k) override {
    const size_t reach = static_cast<size_t>(k) * sizeof(Node) / piece * piece;
    const int64_t first = std::max<int64_t>(front_made_, static_cast<int64_t>((reach + sizeof(Node) - 1) / sizeof(Node)));
    if (first >= back_made_) return;
    const size_t begin = static_cast<size_t>(first) * sizeof(Node);
    if (begin < pages_back_) {
      const size_t pages_begin = begin / chunk * chunk;
      take_pages_for_writing(bytes() + pages_begin, std::min(pages_back_, static_cast<size_t>(back_made_) * sizeof(Node)) - pages_begin);
      pages_back_ = pages_begin;
    }
    std::uninitialized_default_construct(storage_.get() + first, storage_.get() + back_made_);
    back_made_ = first;
  }

 private:
  char* bytes() { return reinterpret_cast<char*>(storage_.get()); }
  // The pages taken: the bytes before pages_front_ and those from pages_back_ on.
  size_t pages_front_ = 0;
  size_t pages_back_ = std::numeric_limits<size_t>::max();
  // Gives the memory back; the nodes in it are destroyed first by the block.
  struct RELEASE {
    void operator()(Node* p) const { ::operator delete(p, std::align_val_t{alignof(Node)}); }
  };
  std::unique_ptr<Node, RELEASE> storage_;
};

// The cell offsets (di, dj) of a cell's four diagonal neighbours, in the order of their marks:
// sw, se, nw, ne.
inline constexpr std::array<std::array<int32_t, 2>, 4> diagonal_cell_offsets{
    {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};

class MESH_2D_FD : public FD_GRID_DEFAULTS<MESH_2D>, public FD_NODE_CELL_SIZES {
 public:
  ~MESH_2D_FD() override;

  // The grid's list of calibration columns: none, whatever the sub-basin selector.
  void list_parameters_mesh_2d_fd(Array1<int32_t>& identifiers, int32_t& rows, int32_t& n) {
    FD_GRID_DEFAULTS<MESH_2D>::list_parameters(identifiers, rows, n);
  }
  // Slots 11, 16, 17 and 19-21 under their names, as in the 1D grid.
  void compute_model_fd() { FD_GRID_DEFAULTS<MESH_2D>::compute_model(); }
  void prepare_simulation_start_fd() { FD_GRID_DEFAULTS<MESH_2D>::prepare_simulation_start(); }
  void start_computation_fd() { FD_GRID_DEFAULTS<MESH_2D>::start_computation(); }
  void make_exchange_lists_2d_fd(int32_t exchange_type, int32_t location_code,
                                 EXCHANGE_LIST_OF_VERTEX& points, std::array<int32_t, 2>& result) {
    FD_GRID_DEFAULTS<MESH_2D>::make_exchange_lists(exchange_type, location_code, points, result);
  }
  void get_exchange_values_2d_fd(double* values, int32_t n, int32_t m, int32_t position) {
    FD_GRID_DEFAULTS<MESH_2D>::get_values_for_exchange(values, n, m, position);
  }
  void put_exchange_values_2d_fd(const double* values, int32_t n, int32_t m, int32_t position) {
    FD_GRID_DEFAULTS<MESH_2D>::put_values_from_exchange(values, n, m, position);
  }
  // Slot 23's body: no infiltration zone.
  INFILTRATION_ZONE* get_infiltration_zone_fd(int32_t zone) {
    return FD_GRID_DEFAULTS<MESH_2D>::get_infiltration_zone(zone);
  }

  double node_cell_dx() const override { return dx; }
  double node_cell_dy() const override { return dy; }

  // 8. init_model_2d_fd: opens the log, imposes the default parameters, reads the
  // parameters, reads the mask from the simulation path followed by ".nap" and creates the
  // nodes.
  void initialise_model() override;
  void init_model_2d_fd() { MESH_2D_FD::initialise_model(); }
  // 10. impose_model_parameters_fd: two unknowns per node.
  void impose_model_parameters() override;
  void impose_model_parameters_fd() { MESH_2D_FD::impose_model_parameters(); }
  // 18. The positions of grid nodes 1 to active_cell_count, whatever the location code and
  // filter; the grid builds no exchange list of its own.
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter = nullptr) override;
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates_2d_fd();
  // 22. get_value_pointer_by_kind_fd: nothing.
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t> i,
                                    std::optional<int32_t> j, double x, double y,
                                    double z) override;
  // The same in the form of the 3D grid: the reference stays as it was, whatever the kind.
  void get_value_pointer_by_kind_fd(double*& reference, int32_t kind, const VERTEX* point = nullptr,
                                    std::optional<int32_t> i = std::nullopt,
                                    std::optional<int32_t> j = std::nullopt);
  // 51. The mask file as every 2D mesh reads it; node_numbers takes its header and blocks.
  void read_nap_mask(std::string_view file_name) override;
  // 62. One node per active cell (its number the position in grid_nodes, cells without a
  // closed side first in scan order, the others from the back), placed at the cell centre and
  // linked. Nodes made before are released first, and the node lists emptied.
  virtual void create_nodes_2d_fd();
  // The kind of every cell, column by column (cell (i, j) at (j - 1) + nby (i - 1), the order
  // of the node numbering): 0 inactive (mask 0), 1 interior cell of a positive mask, 3 of a
  // negative one, 2 border cell. Read off the grid's arrays, which are stored row by row.
  std::vector<uint8_t> cell_kinds_by_column() const;
  // The n nodes of the active cells, in one block: plain grid nodes here; a grid whose nodes
  // carry more (the drainage basin's) gives its own type.
  virtual std::unique_ptr<GRID_NODE_BLOCK> make_grid_node_block_2d_fd(int32_t n);
  // The nodes of grid_nodes freed (those of the block with it) and the array emptied.
  void free_grid_nodes_2d_fd();
  // The three node lists emptied, the cell nodes listed in scan order (i outer, j inner) and
  // renumbered by their place there, then the border nodes added.
  virtual void build_node_lists_2d_fd();
  // Border nodes at the crossings of the boundary polylines with the centre lines (the crossing
  // lists taken in pairs along each row, then each column): a crossing off the centres gets a
  // border node of its own (kind -1, reused from free_border_nodes first) linked to the nearest
  // active cell node inside; a crossing on a centre makes that cell's node the border node.
  // Then the border nodes are chained along the polylines. The node number of a crossing is
  // kept in `second_number` of its list record and of its polyline record (`linked`).
  virtual void create_border_nodes_2d_fd();
  // The inside of the polygon becomes the active domain of the existing nodes: mask and codes
  // from its crossings, previous border nodes out of use, cell nodes of cells that left
  // numbered -1, those of cells that entered brought back at the freed positions (largest
  // first), numbers kept dense, then the new border nodes. Returns the polygon discretised on
  // the centre lines, whose records carry the node numbers at the crossings; the grid keeps a
  // share of it, since its crossing lists refer to its records. A cell that enters without a
  // node stops, naming the cell.
  virtual std::shared_ptr<VECTOR> restrict_nodes_to_polygon_2d_fd(const VECTOR& polygon);
  // node_numbers on the grid's geometry, one block, all 0.
  virtual void init_node_numbering_2d_fd();
  // Each node of grid_nodes numbered by its position.
  virtual void number_nodes_2d_fd();
  // Links the node of cell (i, j) both ways with each active 4-neighbour whose facing side is
  // open (the neighbour's code lacks the bit towards (i, j)); a side given as skipped, or
  // outside the grid, is left as it is.
  virtual void link_node_neighbours_2d_fd(int32_t i, int32_t j,
                                          std::optional<bool> skip_west = std::nullopt,
                                          std::optional<bool> skip_east = std::nullopt,
                                          std::optional<bool> skip_north = std::nullopt,
                                          std::optional<bool> skip_south = std::nullopt);
  // The first value `which` other than 99999 met breadth-first through the links (west, east,
  // north, south) from the node, the node itself not examined; 0 when none is reachable.
  virtual double find_nearest_valid_value_2d_fd(NODE_2D_FD& node, int32_t which);
  // Value `which` of every cell node from a double or real array on the grid's cells; any
  // other array type changes nothing. An array that does not cover the grid stops.
  virtual void fill_nodes_from_array_2d_fd(const NOLT_ARRAY& array, int32_t which);
  virtual void fill_nodes_from_double_array_2d_fd(const NOLT_DOUBLE_2D& array, int32_t which);
  // Whether one property of the node set holds over the listed nodes (1 links mutual, 2 no two
  // nodes within 1e-8, 3 cell nodes fully linked, 4 cell nodes then border nodes and the
  // total, 5 numbers are list positions, 6 border nodes chained between border nodes); true
  // for any other code. Changes nothing.
  virtual bool check_nodes_2d_fd(int32_t test);
  // 72. Runs slot 0 of nodes 1..node_count with the two counts, without keep: every node gets
  // value_count zeros and integer_count zeros (a count below 1 leaves that array). The nodes
  // of the grid's node block get them as parts of one buffer of the block, by value: value k
  // of the b-th block node (0-based) at buffer[(k - 1) * block nodes + b].
  virtual void init_all_node_arrays_2d_fd(int32_t value_count, int32_t integer_count);
  void init_all_grid_nodes_2d_fd(int32_t value_count, int32_t integer_count) {
    init_all_node_arrays_2d_fd(value_count, integer_count);
  }
  // create_nodes_2d_fd followed by init_all_node_arrays_2d_fd with the two counts, the nodes
  // ending the same, view for view: the grid's own mesher gives each node of its block its
  // arrays as it visits the node, where the node's lines are at hand, instead of a walk over
  // all nodes after it. Where a derived mesher ends otherwise (without the grid's own, or with
  // other nodes in the holders or another node count after it) the walk follows. A derived
  // mesher that writes node values after the grid's own is not to be used here.
  void create_nodes_with_arrays_2d_fd(int32_t value_count, int32_t integer_count);
  // Result files: a set named after the output path with one block (the cells that carry a
  // node) and a ".topini" array, then one stored step of the three result unknowns. Without
  // the result layer's operations installed, they stop.
  virtual void init_result_files_2d_fd();
  virtual void write_result_step_2d_fd();

  // 73. Breadth-first fill from the seed through the links (west, east, north, south) over
  // the nodes of all_nodes, listed in work_list in the order reached; each reached node's
  // region becomes n - p + 1 for its place p (the seed n, the last one reached 1). Returns n,
  // also stored in count when given. Searches share the nodes' region flags: one at a time.
  virtual int32_t flood_fill_from_node_2d_fd(NODE_2D_FD& seed, int32_t* count = nullptr);
  // 74. The same, never entering a node of status 2 (the seed is taken whatever its status).
  virtual int32_t flood_fill_from_node_filtered_2d_fd(NODE_2D_FD& seed, int32_t* count = nullptr);
  // 75. The iso-line where value `index` equals the level, as independent segments: rows of
  // points (x, y) and their ids (segment number, 1 or 2), count rows filled. Node set 0 or
  // absent: the grid nodes; 1: all_nodes; any other: none. Only regular cells are examined.
  virtual void extract_zero_level_contour(double level, int32_t index, Array2<double>& points,
                                          Array2<int32_t>& point_ids, int32_t& count,
                                          std::optional<int32_t> node_set = std::nullopt);
  // 76. Trapezoidal integral of value v along the grid line from start in direction k
  // (1 west, 2 east, 3 south, 4 north) to the line's end, or to stop when it is given and has
  // a next node on the line; a step touching a node off the cells counts its measured length.
  // Returns the integral less the offset (only -offset for a direction outside 1 to 4).
  virtual double integrate_along_grid_direction_2d_fd(NODE_2D_FD& start, int8_t v, int8_t k,
                                                      double offset,
                                                      NODE_2D_FD* stop = nullptr);

  // Values of the unknowns `indices` (in that order) at every vertex of the polyline, given in
  // the grid's own frame: a vertex on a cell centre takes that node's values; a vertex of kind
  // (record code) 0 or 1 interpolates between the nodes of the two cells around it on its row
  // (or its column, when it lies on the centre's column), completed by their links; any other
  // vertex between the border nodes linked to the cells around it. A vertex without such a
  // pair of nodes, or whose nodes have no values, gets zeros. The result refers to the
  // polyline; with empty_result it is returned at once, its value lists empty. An index outside
  // the nodes' values stops, naming it.
  virtual std::unique_ptr<VECTOR_WITH_VALUES> extract_section_values_2d_fd(
      VECTOR& polyline, std::span<const int32_t> indices, bool empty_result = false);

  // The node of cell (i, j) through node_numbers; none outside the grid or for a cell without
  // a node.
  NODE_2D_FD* cell_node(int32_t i, int32_t j);
  Array1<GRID_NODE_HOLDER> grid_nodes;
  std::unique_ptr<GRID_NODE_BLOCK> grid_node_block;  // the nodes that create_nodes_2d_fd made
  DYNAMIC_LIST_OF_NODES_2D_FD all_nodes;  // grid nodes, then those added on polylines, borders
  int32_t all_node_total = 0;
  DYNAMIC_LIST_OF_NODES_2D_FD work_list;  // filled by the flood fills
  DYNAMIC_LIST_OF_NODES_2D_FD border_node_store;  // every border node made (held below)
  DYNAMIC_LIST_OF_NODES_2D_FD free_border_nodes;  // border nodes out of use, kept for reuse
  int32_t nb_cell_nodes = 0;                      // cell nodes at the head of all_nodes
  std::vector<std::unique_ptr<NODE_2D_FD>> border_node_holders;  // owns the nodes of the store
  std::shared_ptr<VECTOR> crossing_outline;  // the polyline the crossing lists refer to
  NOLT_NODES_MB_2D node_numbers;  // number of the node of each cell; 0 or less: none
  // Unknowns of the nodes stored in the first, second and third value file (".RH", ".RUH",
  // ".RVH"); each must be one of the unknowns of every node stored.
  std::array<int32_t, 3> result_unknowns{0, 0, 0};
  std::unique_ptr<FD_GRID_RESULTS> results;  // made by init_result_files_2d_fd

 protected:
  // The bytes, one by node of the present block at its place there (0-based), in which the
  // mesher's visit marks, for a grid whose nodes keep links to their diagonal cells, the
  // diagonal cells of interior kind (kind 1 of cell_kinds_by_column): bit k for the cell at
  // diagonal_cell_offsets[k], the bits ORed into the byte; null (here) for nodes that keep
  // none. They must be the marks the block's nodes read while the block lives.
  virtual uint8_t* diagonal_marks_of_block_nodes() const { return nullptr; }
  // Whether the mesher's visit marked every node of the present block, read on these kinds of
  // the cells, and the holders still hold the block's nodes in order (as the caller found
  // them). Where the visit marked the block on other kinds or the holders changed, its marks
  // are taken back from the block's nodes, which the walk of a mesher without marks then
  // finds as that mesher left them. Asked once: the kinds the mesher kept are released, and a
  // later call answers false and changes nothing.
  bool diagonal_marks_hold(const std::vector<uint8_t>& kinds, bool holders_in_order);

 private:
  // What the mesher's visit marked: the block, its node count and the cells' kinds it read.
  struct DIAGONAL_MARKS {
    const GRID_NODE_BLOCK* block = nullptr;
    int64_t nodes = 0;
    std::vector<uint8_t> kinds;
  };
  std::optional<DIAGONAL_MARKS> diagonal_marks_;
  // The counts create_nodes_with_arrays_2d_fd hands the grid's mesher, and what the mesher
  // laid out with them: the block and the nodes 1 .. nodes of it.
  struct NODE_ARRAY_LAYOUT {
    int32_t value_count = 0;
    int32_t integer_count = 0;
    const GRID_NODE_BLOCK* block = nullptr;
    int64_t nodes = 0;
  };
  std::optional<NODE_ARRAY_LAYOUT> node_arrays_due_;
  std::optional<NODE_ARRAY_LAYOUT> node_arrays_laid_out_;
};

class MESH_3D_FD : public FD_GRID_DEFAULTS<MESH_3D> {
 public:
  ~MESH_3D_FD() override;

  // The grid's list of calibration columns: none, whatever the sub-basin selector.
  void list_parameters_mesh_3d_fd(Array1<int32_t>& identifiers, int32_t& rows, int32_t& n) {
    FD_GRID_DEFAULTS<MESH_3D>::list_parameters(identifiers, rows, n);
  }
  // Slots 11, 16, 17 and 19-21 under their names, as in the 1D grid.
  void compute_model_3d_fd() { FD_GRID_DEFAULTS<MESH_3D>::compute_model(); }
  void prepare_simulation_start_3d_fd() { FD_GRID_DEFAULTS<MESH_3D>::prepare_simulation_start(); }
  void start_computation_3d_fd() { FD_GRID_DEFAULTS<MESH_3D>::start_computation(); }
  void make_exchange_lists_3d_fd(int32_t exchange_type, int32_t location_code,
                                 EXCHANGE_LIST_OF_VERTEX& points, std::array<int32_t, 2>& result) {
    FD_GRID_DEFAULTS<MESH_3D>::make_exchange_lists(exchange_type, location_code, points, result);
  }
  void get_exchange_values_3d_fd(double* values, int32_t n, int32_t m, int32_t position) {
    FD_GRID_DEFAULTS<MESH_3D>::get_values_for_exchange(values, n, m, position);
  }
  void put_exchange_values_3d_fd(const double* values, int32_t n, int32_t m, int32_t position) {
    FD_GRID_DEFAULTS<MESH_3D>::put_values_from_exchange(values, n, m, position);
  }
  // Slots 55 and 56: no parameter file, nothing to set or read.
  void set_default_parameters_3d_fd() { set_default_parameters_gen(); }
  void read_simulation_parameters_3d_fd() { read_simulation_parameters_gen(); }

  // 8. init_model_3d_fd: nothing.
  void initialise_model() override;
  void init_model_3d_fd() { MESH_3D_FD::initialise_model(); }
  // 10. Three unknowns per node.
  void impose_model_parameters() override;
  // 18. Location code 4: the top surface, the position of the node of the last active cell of
  // each interior column (i 2..nbx-1 outer, j 2..nby-1 inner); with a filter, the centres of
  // those columns inside the filter's polygon (none without one). Any other code: the positions
  // of grid nodes 1 to active_cell_count.
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter = nullptr) override;
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates_3d_fd(
      int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter = nullptr);
  // 22. get_value_pointer_by_kind_3d_fd at column i and row j when both are given, else at
  // the point (x, y); null when nothing is referenced.
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t> i,
                                    std::optional<int32_t> j, double x, double y,
                                    double z) override;
  // Kind 1 (at the point, or at column i and row j without point) refers to value 1, kind 2
  // (at the point only) to value 2 of the node of the top active layer of that column; the
  // node joins listed_nodes once. Any other kind, no node there or a node without that value
  // leaves the reference as it was.
  void get_value_pointer_by_kind_3d_fd(double*& reference, int32_t kind,
                                       const VERTEX* point = nullptr,
                                       std::optional<int32_t> i = std::nullopt,
                                       std::optional<int32_t> j = std::nullopt);
  // Slot 23's body: no infiltration zone.
  INFILTRATION_ZONE* get_infiltration_zone_3d_fd(int32_t zone) {
    return FD_GRID_DEFAULTS<MESH_3D>::get_infiltration_zone(zone);
  }

  // One node per active cell (cells of code 0 from the front, the others from the back, in
  // scan order x, y, z), placed at the cell centre, numbered and linked; nodes made before
  // are released first.
  virtual void create_nodes_3d_fd();
  virtual void number_nodes_3d_fd();
  // Links the node of cell (x, y, z) both ways with each active face neighbour whose facing
  // side is open; flags in the order x-1, x+1, y+1, y-1, z+1, z-1. A side outside the grid
  // stays unset. The slots hold x-1, x+1, y-1, y+1, z-1, z+1 in the node's order.
  virtual void link_node_neighbours_3d_fd(int32_t x, int32_t y, int32_t z,
                                          std::array<std::optional<bool>, 6> skip = {});
  // Array values at each node's cell (i, j) of an integer or real 2D array, or (i, j, k) of a
  // real 3D array, by mode: 1 the value the node designates, 3 value v, 4 integer value v
  // (a real value to the nearest integer); any other mode or array type does nothing. An
  // array that does not cover the grid stops, naming its file.
  virtual void fill_nodes_from_array_3d_fd(const NOLT_ARRAY& array, int32_t v, int32_t mode);
  // Every node's values sized afresh: n values, no integer value.
  virtual void init_node_values_3d_fd(int32_t n);
  // Node values into a real 3D array at each node's cell: value `which`, or for a negative
  // `which` the value the node designates (value_ref), rounded to single precision.
  virtual void copy_node_values_to_array_3d_fd(NOLT_REAL_3D& array, int32_t which);
  // The same copy under the name of the 3D grid's table (k < 0: the designated value).
  void fill_array_from_nodes_3d_fd(NOLT_REAL_3D& array, int32_t k) {
    copy_node_values_to_array_3d_fd(array, k);
  }

  Array1<std::unique_ptr<NODE_3D_FD>> grid_nodes;
  Array3<int32_t> node_index;  // node number of each cell
  DYNAMIC_LIST_OF_NODES_3D_FD work_list;
  DYNAMIC_LIST_OF_NODES_3D_FD listed_nodes;  // nodes handed out by reference, each once
};

// The 3D fill: as the 2D one over grid_nodes 1..active_cell_count, through the six links
// (west, east, south, north, then the two along z). Bound in no table.
int32_t flood_fill_from_node_3d_fd(MESH_3D_FD& grid, NODE_3D_FD& seed);

// The nodes within distance d of the node's position, reached through straight and diagonal
// steps from the entries of the list without leaving that disc and without entering a border
// node (border_flag set), appended to the list after the node itself. The nodes' visited
// flags are cleared before the return. An operation of the node that needs the node lists,
// which sit above the nodes.
void collect_nodes_within_distance_2d_fd(NODE_2D_FD& node, DYNAMIC_LIST_OF_NODES_2D_FD& list,
                                         double d);

}  // namespace nolt
