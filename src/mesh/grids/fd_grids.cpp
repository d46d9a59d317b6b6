#include "mesh/grids/fd_grids.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <string>
#include <typeinfo>
#include <utility>
#include <unordered_set>
#include <vector>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/containers/zeroed_buffer.hpp"
#include "core/grid/diagonal_inflow.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "mesh/regular/nap_masks.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "mesh/root/value_references.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// Holders freed in two passes: every node first, then the array.
template <class Node>
void free_grid_nodes(Array1<std::unique_ptr<Node>>& nodes) {
  if (!nodes.is_allocated()) return;
  for (std::unique_ptr<Node>& holder : nodes) holder.reset();
  nodes.deallocate();
}

}  // namespace

// ---- MESH_1D_FD ----------------------------------------------------------------------------

MESH_1D_FD::~MESH_1D_FD() {
  free_grid_nodes(grid_nodes);
  nap = {};
  border_codes = {};
  deallocate_mesh_gen();
}

void MESH_1D_FD::initialise_model() {}
void MESH_1D_FD::impose_model_parameters() { node_model = 1; }

namespace {

// The positions of grid nodes 1 to n, in node order.
template <class Nodes>
std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> node_positions(const Nodes& nodes, int32_t n) {
  auto list = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
  const int32_t count = static_cast<int32_t>(std::clamp<int64_t>(n, 0, nodes.size()));
  if (count == 0) return list;
  list->resize_exchange_list_of_vertex(count);
  for (int32_t e = 1; e <= count; ++e) list->vertices(e) = nodes(e)->place();
  return list;
}

}  // namespace

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_1D_FD::get_exchange_coordinates(
    int32_t, EXCHANGE_FILTER_COORDINATES*) {
  return get_exchange_coordinates_1d_fd();
}

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_1D_FD::get_exchange_coordinates_1d_fd() {
  return node_positions(grid_nodes, active_cell_count);
}

double* MESH_1D_FD::get_value_pointer_by_kind(int32_t kind, std::optional<int32_t> i,
                                              std::optional<int32_t> j, double, double, double) {
  double* reference = nullptr;
  get_value_pointer_by_kind_1d_fd(reference, kind, nullptr, i, j);
  return reference;
}

void MESH_1D_FD::get_value_pointer_by_kind_1d_fd(double*&, int32_t, const VERTEX*,
                                                 std::optional<int32_t>, std::optional<int32_t>) {}

void MESH_1D_FD::fill_nodes_from_array_1d_fd(const NOLT_ARRAY& array, int32_t k, int32_t mode) {
  if (mode != 3 && mode != 4) return;
  const auto* integers =
      typeid(array) == typeid(NOLT_INTEGER_2D) ? static_cast<const NOLT_INTEGER_2D*>(&array) : nullptr;
  const auto* reals =
      typeid(array) == typeid(NOLT_REAL_2D) ? static_cast<const NOLT_REAL_2D*>(&array) : nullptr;
  if (integers == nullptr && reals == nullptr) return;
  // The values come from the first row: an array of no row covers no cell.
  const int64_t rows = integers ? integers->values.size(2) : reals->values.size(2);
  const int64_t width =
      rows < 1 ? 0 : integers ? integers->values.size(1) : reals->values.size(1);
  if (width < nbx) {
    stop("The array " + array.file_name + " does not cover the grid (" + std::to_string(width) +
         " cells for " + std::to_string(nbx) + ")");
  }
  const int64_t n = std::min<int64_t>(node_count, grid_nodes.size());
  for (int64_t e = 1; e <= n; ++e) {
    NODE_FD* node = grid_nodes(e).get();
    if (node == nullptr) continue;
    if (mode == 3) {
      node->values(k) = integers ? static_cast<double>(integers->values(node->i, 1))
                                 : static_cast<double>(reals->values(node->i, 1));
    } else {
      node->int_values(k) = integers ? integers->values(node->i, 1)
                                     : detail::nearest_int32(reals->values(node->i, 1));
    }
  }
}

double MESH_1D_FD::sum_node_values_1d_fd(int32_t index, bool sum) {
  const int64_t n = std::min<int64_t>(active_cell_count, grid_nodes.size());
  double total = 0.0;
  for (int64_t e = 1; e <= n; ++e) {
    const NODE_FD* node = grid_nodes(e).get();
    // A node without that value adds nothing.
    if (node && index >= 1 && index <= node->values.size()) total += node->values(index);
  }
  if (sum) return total;
  return n > 0 ? total / static_cast<double>(n) : 0.0;
}

// ---- MESH_2D_FD ----------------------------------------------------------------------------

MESH_2D_FD::~MESH_2D_FD() {
  free_grid_nodes_2d_fd();
  deallocate_mesh_2d();
}

void MESH_2D_FD::free_grid_nodes_2d_fd() {
  // Every holder first (those of the block's nodes let go of them), then the block.
  if (grid_nodes.is_allocated()) {
    for (GRID_NODE_HOLDER& holder : grid_nodes) holder.reset();
    grid_nodes.deallocate();
  }
  // The grid's layout entry goes with the block that laid it out, and only then: a derived
  // grid may hold the entry for nodes of its own (fast marching's block).
  const bool own_layout =
      grid_node_block && grid_node_block->size() > 0 &&
      fd_block_arrays_by_grid[link_number()].first ==
          reinterpret_cast<const char*>(grid_node_block->block_node(0));
  grid_node_block.reset();
  if (own_layout) clear_fd_block_arrays(link_number());
  diagonal_marks_.reset();
}

void MESH_2D_FD::initialise_model() {
  open_simulation_log();
  impose_model_parameters();
  read_simulation_parameters();
  read_nap_mask(std::string(trim_trailing_blanks(simulation_path)) + ".nap");
  create_nodes_2d_fd();
}

void MESH_2D_FD::impose_model_parameters() { node_model = 2; }

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_2D_FD::get_exchange_coordinates(
    int32_t, EXCHANGE_FILTER_COORDINATES*) {
  return get_exchange_coordinates_2d_fd();
}

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_2D_FD::get_exchange_coordinates_2d_fd() {
  return node_positions(grid_nodes, active_cell_count);
}

double* MESH_2D_FD::get_value_pointer_by_kind(int32_t kind, std::optional<int32_t> i,
                                              std::optional<int32_t> j, double, double, double) {
  double* reference = nullptr;
  get_value_pointer_by_kind_fd(reference, kind, nullptr, i, j);
  return reference;
}

void MESH_2D_FD::get_value_pointer_by_kind_fd(double*&, int32_t, const VERTEX*,
                                              std::optional<int32_t>, std::optional<int32_t>) {}

NODE_2D_FD* MESH_2D_FD::cell_node(int32_t i, int32_t j) {
  if (i < 1 || j < 1 || i > nbx || j > nby) return nullptr;
  const int32_t p = node_numbers.get_value_at_ij_nodes_mb_2d(i, j);
  if (p < 1 || p > grid_nodes.size()) return nullptr;
  return grid_nodes(p).get();
}

void MESH_2D_FD::read_nap_mask(std::string_view file_name) {
  const std::unique_ptr<NOLT_ARRAY> mask = read_nap_mask_file(*this, file_name);
  copy_node_grid_geometry(node_numbers, *mask);
}

namespace {

NODE_2D_FD* node_of_cell(MESH_2D_FD& grid, int32_t i, int32_t j) { return grid.cell_node(i, j); }

// The marks of the diagonal cells of cell (i, j) that are of the interior kind, in the kinds
// of an nbx x nby grid kept column by column (bit k: the cell at diagonal_cell_offsets[k]);
// the cells outside the grid give none.
uint8_t interior_diagonal_marks(const std::vector<uint8_t>& kind, int32_t nbx, int32_t nby,
                                int32_t i, int32_t j) {
  const auto columns = static_cast<size_t>(std::max(nby, 0));
  unsigned m = 0;
  for (size_t k = 0; k < diagonal_cell_offsets.size(); ++k) {
    const int32_t ci = i + diagonal_cell_offsets[k][0];
    const int32_t cj = j + diagonal_cell_offsets[k][1];
    if (ci < 1 || cj < 1 || ci > nbx || cj > nby) continue;
    if (kind[static_cast<size_t>(cj - 1) + columns * static_cast<size_t>(ci - 1)] == 1) m |= 1U << k;
  }
  return static_cast<uint8_t>(m);
}

// Stops when a gridded array does not cover the grid's cells.
void require_cover(const MESH_2D_FD& grid, const NOLT_ARRAY& array, int64_t n1, int64_t n2) {
  if (n1 < grid.nbx || n2 < grid.nby) {
    stop("The array " + array.file_name + " does not cover the grid (" + std::to_string(n1) +
         " x " + std::to_string(n2) + " cells for " + std::to_string(grid.nbx) + " x " +
         std::to_string(grid.nby) + ")");
  }
}

// The value `which` of every node of the grid's block from the cell the mesher made it for,
// found again from the cells' kinds it numbered them by (`kinds`, column by column, for a
// block of `nodes` nodes: those of an interior or frame cell from the front, those of a
// border cell from the back), without a look at the nodes: where every holder holds its block
// node and the block's values lie in one run by value. False, with nothing written, otherwise.
template <class Values>
bool fill_block_nodes_by_kinds(MESH_2D_FD& grid, const Values& values, int32_t which,
                               const std::vector<uint8_t>& kinds, int64_t nodes) {
  GRID_NODE_BLOCK* const block = grid.grid_node_block.get();
  const int64_t n = grid.grid_nodes.size();
  const int32_t nbx = std::max(grid.nbx, 0);
  const int32_t nby = std::max(grid.nby, 0);
  const auto columns = static_cast<size_t>(nby);
  if (block == nullptr || n < 2 || nodes != n || block->size() != n || grid.all_node_total != n ||
      kinds.size() != static_cast<size_t>(nbx) * columns || which < 1) {
    return false;
  }
  const char* const first = reinterpret_cast<const char*>(block->block_node(0));
  const auto node_bytes =
      static_cast<size_t>(reinterpret_cast<const char*>(block->block_node(1)) - first);
  for (int64_t e = 1; e <= n; ++e) {
    if (reinterpret_cast<const char*>(grid.grid_nodes(e).get()) !=
        first + static_cast<size_t>(e - 1) * node_bytes) {
      return false;
    }
  }
  NODE_2D_FD* const a = block->block_node(0);
  NODE_2D_FD* const b = block->block_node(n - 1);
  if (a->values.size() < which || b->values.size() < which) return false;
  double* const run = &a->values(which);
  if (&b->values(which) - run != n - 1) return false;
  // The first node of each column from the front and from the back, as the mesher's count of
  // the columns before it gives them; a mask of more active cells than nodes goes the nodes'
  // way.
  std::vector<int64_t> front(static_cast<size_t>(nbx) + 1), back(static_cast<size_t>(nbx) + 1);
  int64_t next_front = 1;
  int64_t next_back = n;
  for (int32_t i = 1; i <= nbx; ++i) {
    front[static_cast<size_t>(i)] = next_front;
    back[static_cast<size_t>(i)] = next_back;
    const uint8_t* const k = kinds.data() + columns * static_cast<size_t>(i - 1);
    for (size_t j = 0; j < columns; ++j) {
      next_front += k[j] != 0 && k[j] != 2;
      next_back -= k[j] == 2;
    }
    if (next_front > next_back + 1) return false;
  }
  take_pages_for_writing(run, static_cast<size_t>(n) * sizeof(double));
  // Sixteen columns at a time, row by row, so that the array's values are read along its rows.
  constexpr int32_t band = 16;
  for (int32_t i0 = 1; i0 <= nbx; i0 += band) {
    const int32_t i1 = std::min(nbx, i0 + band - 1);
    for (int32_t j = 1; j <= nby; ++j) {
      for (int32_t i = i0; i <= i1; ++i) {
        const uint8_t k = kinds[static_cast<size_t>(j - 1) + columns * static_cast<size_t>(i - 1)];
        if (k == 0) continue;
        const int64_t e = k != 2 ? front[static_cast<size_t>(i)]++ : back[static_cast<size_t>(i)]--;
        run[e - 1] = static_cast<double>(values(i, j));
      }
    }
  }
  return true;
}

template <class Values>
void fill_cell_nodes(MESH_2D_FD& grid, const Values& values, int32_t which,
                     const std::vector<uint8_t>* mesher_kinds = nullptr, int64_t mesher_nodes = 0) {
  if (mesher_kinds != nullptr &&
      fill_block_nodes_by_kinds(grid, values, which, *mesher_kinds, mesher_nodes)) {
    return;
  }
  const int64_t n = std::min<int64_t>(grid.all_node_total, grid.grid_nodes.size());
  // The nodes run down the columns of the array, a row apart in its storage: the value of the
  // node a few places on is asked for ahead, so that its line and page are at hand, and the
  // lines of the node further on before that, so that its indices are at hand when its value
  // is asked for (the walk would otherwise wait on each of them in turn).
  constexpr int64_t ahead = 24;
  constexpr int64_t further = 48;
  const auto covered = [&values](const NODE_2D_FD* node) {
    return node != nullptr && node->i >= 1 && node->j >= 1 && node->i <= values.size(1) &&
           node->j <= values.size(2);
  };
  // The values of a node block lie in one run by value, node after node, which this walk
  // writes whole: its pages are taken at once rather than one fault at a time.
  if (n >= 2) {
    NODE_2D_FD* const a = grid.grid_nodes(1).get();
    NODE_2D_FD* const b = grid.grid_nodes(n).get();
    if (a != nullptr && b != nullptr && which >= 1 && a->values.size() >= which &&
        b->values.size() >= which && &b->values(which) - &a->values(which) == n - 1) {
      take_pages_for_writing(&a->values(which), static_cast<size_t>(n) * sizeof(double));
    }
  }
  for (int64_t e = 1; e <= n; ++e) {
    if (e + further <= n) {
      const char* later = reinterpret_cast<const char*>(grid.grid_nodes(e + further).get());
      __builtin_prefetch(later);
      __builtin_prefetch(later + 64);
    }
    if (e + ahead <= n) {
      if (const NODE_2D_FD* next = grid.grid_nodes(e + ahead).get(); covered(next)) {
        __builtin_prefetch(&values(next->i, next->j));
      }
    }
    NODE_2D_FD* node = grid.grid_nodes(e).get();
    // Border nodes have no cell (i = j = 0): only the cell nodes take an array value.
    if (node == nullptr || node->i < 1 || node->j < 1) continue;
    node->values(which) = static_cast<double>(values(node->i, node->j));
  }
}

// The value and integer arrays of the first `count` nodes of a node block, as parts of one
// fresh buffer of each kind, laid out by value: value k of every such node, in node order, then
// value k + 1 (the same zeros as init_node_2d_fd gives, without an allocation per node). A step
// that reads one value of every node reads one run, and a value that no step writes takes no
// memory. A count below 1 gives no buffer, and the nodes' arrays of that kind stay as they are.
class BLOCK_NODE_ARRAYS {
 public:
  // (The block is read only for a count above 0.)
  BLOCK_NODE_ARRAYS(GRID_NODE_BLOCK* block, int64_t count, int32_t value_count,
                    int32_t integer_count)
      : value_count_(value_count), integer_count_(integer_count) {
    // A run of 16 pages (4 KiB) or more starts on a page of its own, so that a step may give
    // it the pages of a buffer it wrote before rather than fresh ones.
    const auto run_length = [count](int64_t per_page) {
      return count < 16 * per_page ? count : (count + per_page - 1) / per_page * per_page;
    };
    value_stride_ = run_length(4096 / sizeof(double));
    integer_stride_ = run_length(4096 / sizeof(int32_t));
    if (value_count >= 1 && count > 0)
      values_ = block->new_value_buffer(value_stride_ * value_count);
    if (integer_count >= 1 && count > 0)
      integers_ = block->new_integer_buffer(integer_stride_ * integer_count);
  }
  // The arrays of the b-th of the nodes (0-based), referred from the node's record: a node
  // whose place in the block is not b.
  void refer(NODE_2D_FD& node, int64_t b) const {
    if (values_ != nullptr) node.values.refer(values_ + b, value_count_, value_stride_);
    if (integers_ != nullptr) node.int_values.refer(integers_ + b, integer_count_, integer_stride_);
  }
  bool lays_values() const { return values_ != nullptr; }
  bool lays_integers() const { return integers_ != nullptr; }
  bool lays_any() const { return lays_values() || lays_integers(); }
  // The grid's layout of these buffers for a block whose nodes lie node_bytes apart from
  // first: the b-th of the nodes is the node at place b of the block.
  FD_BLOCK_ARRAYS layout(const NODE_FD* first, int64_t node_bytes) const {
    FD_BLOCK_ARRAYS a = FD_BLOCK_ARRAYS::of_block(first, node_bytes);
    a.values = values_;
    a.integers = integers_;
    a.value_count = values_ != nullptr ? value_count_ : 0;
    a.integer_count = integers_ != nullptr ? integer_count_ : 0;
    a.value_stride = value_stride_;
    a.integer_stride = integer_stride_;
    return a;
  }
  // The b-th of the nodes reads its arrays of the kinds laid out from the grid's layout (set
  // before), whose node at place b it is.
  void take(NODE_2D_FD& node) const { node.take_block_arrays(lays_values(), lays_integers()); }

 private:
  int32_t value_count_;
  int32_t integer_count_;
  int64_t value_stride_ = 0;
  int64_t integer_stride_ = 0;
  double* values_ = nullptr;
  int32_t* integers_ = nullptr;
};

}  // namespace

void MESH_2D_FD::create_nodes_with_arrays_2d_fd(int32_t value_count, int32_t integer_count) {
  // The counts reach the grid's own mesher only: whatever ends the call, no later mesher
  // takes them.
  struct HANDED_OVER {
    std::optional<NODE_ARRAY_LAYOUT>& due;
    ~HANDED_OVER() { due.reset(); }
  } handed_over{node_arrays_due_};
  node_arrays_due_ = NODE_ARRAY_LAYOUT{value_count, integer_count, nullptr, 0};
  node_arrays_laid_out_.reset();
  create_nodes_2d_fd();
  const std::optional<NODE_ARRAY_LAYOUT> laid = std::exchange(node_arrays_laid_out_, std::nullopt);
  const int64_t n = std::min<int64_t>(node_count, grid_nodes.size());
  // A derived mesher may have put other nodes in holders after the grid's own: each holder
  // must still hold the block's node of its place (read off the holders, not the nodes).
  const auto holders_kept = [&] {
    if (n <= 0) return true;
    NODE_2D_FD* const first = grid_node_block->block_node(0);
    const auto bytes = n > 1 ? reinterpret_cast<char*>(grid_node_block->block_node(1)) -
                                   reinterpret_cast<char*>(first)
                             : 0;
    bool kept = true;
    for (int64_t e = 1; e <= n; ++e) {
      kept &= reinterpret_cast<char*>(grid_nodes(e).get()) ==
              reinterpret_cast<char*>(first) + (e - 1) * bytes;
    }
    return kept;
  };
  const bool complete = laid && laid->value_count == value_count &&
                        laid->integer_count == integer_count &&
                        laid->block == grid_node_block.get() && laid->nodes == n && holders_kept();
  if (!complete) init_all_node_arrays_2d_fd(value_count, integer_count);
}

void MESH_2D_FD::create_nodes_2d_fd() {
  // Arrays handed over by create_nodes_with_arrays_2d_fd are for this creation alone.
  const std::optional<NODE_ARRAY_LAYOUT> arrays_due = std::exchange(node_arrays_due_, std::nullopt);
  node_arrays_laid_out_.reset();
  interior_cell_count = 0;
  // Nodes of an earlier creation are released, and no list keeps a reference to them.
  free_grid_nodes_2d_fd();
  all_nodes.init_list_of_nodes_2d_fd();
  all_nodes.increment = 50000;
  // Border nodes hang on the cell nodes just freed: they go too.
  border_node_store.init_list_of_nodes_2d_fd(2000);
  free_border_nodes.init_list_of_nodes_2d_fd();
  border_node_holders.clear();
  all_node_total = 0;
  nb_cell_nodes = 0;
  const int32_t n = std::max<int32_t>(active_cell_count, 0);
  // Every active cell needs a node: the array holds one per active cell whatever node_count.
  if (n > 0) {
    grid_nodes.allocate(n);
    grid_node_block = make_grid_node_block_2d_fd(n);
    // The block's nodes lie at their cells' centres, which place() gives from this frame.
    set_fd_block_frame(link_number(), {origin.x, origin.y, dx, dy});
  }
  // The kind of every cell and the node of every active cell, beside node_numbers, so that
  // the links of the interior cells need no search of the numbering's blocks. Both are kept
  // column by column, the order in which the cells are met here.
  const auto columns = static_cast<size_t>(std::max(nby, 0));
  std::vector<uint8_t> kind = cell_kinds_by_column();
  // The node of each active cell is known before any node is written: its number is its place
  // among the cells without a closed side (from the front) or among the others (from the
  // back).
  // The block's nodes lie one after another: node e at first + (e - 1) node_bytes. Each cell
  // keeps the number of its node (0: none), half the memory of an address.
  char* const first = n > 0 ? reinterpret_cast<char*>(grid_node_block->block_node(0)) : nullptr;
  const auto node_bytes = static_cast<size_t>(
      n > 1 ? reinterpret_cast<char*>(grid_node_block->block_node(1)) - first : 0);
  const auto block_node = [first, node_bytes](int32_t e) {
    return reinterpret_cast<NODE_2D_FD*>(first + static_cast<size_t>(e - 1) * node_bytes);
  };
  // The numbers follow the cells column by column. A mask of more active cells than counted
  // keeps those of every cell (0 from the first active cell without a node on); any other
  // keeps those of three columns at a time, the visited one and its two neighbours, each
  // column numbered as the visit reaches the one before it.
  int32_t front = 1;
  int32_t back = n;
  const int64_t active_cells =
      static_cast<int64_t>(kind.size()) - std::count(kind.begin(), kind.end(), uint8_t{0});
  const bool overfull = active_cells > n;
  ZEROED_BUFFER<int32_t> number_at(overfull ? static_cast<int64_t>(kind.size()) : 0);
  for (size_t c = 0; overfull && c < kind.size(); ++c) {
    const uint8_t k = kind[c];
    if (k == 0) continue;
    if (front > back) break;
    number_at[c] = k != 2 ? front++ : back--;
  }
  std::vector<int32_t> numbers_by_column(overfull ? 0 : 3 * columns);
  const auto column_numbers = [&numbers_by_column, columns](int32_t i) {
    return numbers_by_column.data() + static_cast<size_t>(i % 3) * columns;
  };
  const auto number_column = [&](int32_t i) {
    const uint8_t* const k = kind.data() + columns * static_cast<size_t>(i - 1);
    int32_t* const to = column_numbers(i);
    for (size_t j = 0; j < columns; ++j) to[j] = k[j] == 0 ? 0 : k[j] != 2 ? front++ : back--;
  };
  // The grid's link, taken once for all its nodes (as the first node's set-up took it).
  const MODEL_LINK<MESH_GEN> owner = n > 0 ? MODEL_LINK<MESH_GEN>(this) : MODEL_LINK<MESH_GEN>();
  const auto set_up = [owner](NODE_2D_FD* node, int32_t e) {
    node->in_node_block.set = true;
    node->placed_by_frame.set = true;
    node->reset_node_flags_2d_fd();
    node->owner_grid = owner;
    node->number = e;
  };
  // The numbering of a grid of one block is written in place, in the cells its own writer
  // gives each column and row.
  std::vector<int32_t> number_columns, number_rows;
  Array2<int32_t>* const numbers = node_numbers.single_block_cells(nbx, nby, number_columns, number_rows)
                                       ? &node_numbers.integer_blocks(1).values
                                       : nullptr;
  const auto place = [&](NODE_2D_FD* node, int32_t i, int32_t j) {
    if (numbers == nullptr) {
      node_numbers.set_value_at_ij_nodes_mb_2d(i, j, node->number);
    } else if (const int32_t ci = number_columns[static_cast<size_t>(i - 1)],
               rj = number_rows[static_cast<size_t>(j - 1)];
               ci > 0 && rj > 0) {
      (*numbers)(ci, rj) = node->number;
    }
    node->i = i;
    node->j = j;
  };
  if (overfull) {
    // A mask of more active cells than counted stops, with every node made and numbered and
    // the cells met before the first without a node placed.
    if (grid_node_block) grid_node_block->make_all_nodes();
    for (int32_t e = 1; e <= n; ++e) {
      NODE_2D_FD* node = grid_node_block->block_node(e - 1);
      set_up(node, e);
      grid_nodes(e) = GRID_NODE_HOLDER(node);
    }
    all_node_total = n;
    for (int32_t i = 1; i <= nbx; ++i) {
      for (int32_t j = 1; j <= nby; ++j) {
        const size_t c = static_cast<size_t>(j - 1) + columns * static_cast<size_t>(i - 1);
        if (kind[c] == 0) continue;
        if (number_at[c] == 0) {
          stop("More active cells than counted in the mask: " + std::to_string(active_cells) +
               " active cells among its " + std::to_string(nbx) + " x " + std::to_string(nby) +
               " cells, " + std::to_string(active_cell_count) + " counted");
        }
        NODE_2D_FD* node = block_node(number_at[c]);
        node->status = kind[c] != 2 ? 0 : 1;
        place(node, i, j);
      }
    }
  }
  // Every holder takes its node before any link is read through node_numbers (each node is
  // marked as the block's when it is set up, before any holder lets go of it).
  for (int32_t e = 1; e <= n; ++e) grid_nodes(e) = GRID_NODE_HOLDER(block_node(e));
  all_node_total = n;
  // Each node is set up whole in one visit, in the order of the numbering (the border cells'
  // nodes from the back): made, cleared, owned, numbered, placed, and for an interior cell
  // linked. The block makes its nodes a few megabytes at a time as the visit reaches them, so
  // that the visit writes them while their lines are at hand.
  // A cell on the outer ring keeps code 0 but has sides outside the grid, and a border cell
  // has sides it may not cross: those take the tested linking once every node is placed,
  // which writes the same links whenever it runs.
  // The node of cell (i, j), of number e in the visit's numbering (0 none): a cell that has no
  // node (an inactive one) is read from node_numbers.
  const auto node_at = [&](int32_t e, int32_t i, int32_t j) {
    return e != 0 ? block_node(e) : node_of_cell(*this, i, j);
  };
  // With the counts of the node arrays handed over, each node gets its arrays as it is set up,
  // those init_all_node_arrays_2d_fd gives the nodes 1 .. min(node_count, n) of the block.
  const int64_t laid_out = arrays_due ? std::min<int64_t>(node_count, n) : 0;
  std::optional<BLOCK_NODE_ARRAYS> arrays;
  if (laid_out > 0) {
    arrays.emplace(grid_node_block.get(), laid_out, arrays_due->value_count,
                   arrays_due->integer_count);
    if (arrays->lays_any()) {
      set_fd_block_arrays(link_number(),
                          arrays->layout(block_node(1), static_cast<int64_t>(node_bytes)));
    }
  }
  // Node e is the block's node at place e - 1: it reads the grid's layout. A fresh node is
  // set up first and laid out after: the set-up writes the node's two marks in one store, which
  // a read of them just after the narrower store of the layout's mark would wait for (the
  // reset of a fresh node, which has no record, reads neither mark).
  const auto lay_out = [&arrays, laid_out](NODE_2D_FD* node, int32_t e) {
    if (e <= laid_out) arrays->take(*node);
  };
  // Where the nodes keep links to their diagonal cells, each node marks them as it is set up,
  // the kinds of its three columns at hand: those of the interior kind. Off the frame every
  // diagonal cell lies in the grid.
  uint8_t* const marks = n > 0 ? diagonal_marks_of_block_nodes() : nullptr;
  const auto edge_marks = [&kind, this](int32_t i, int32_t j) {
    return interior_diagonal_marks(kind, nbx, nby, i, j);
  };
  // (The four cells read at once: a loop over the offsets costs the visit a fifth of its time.)
  static_assert(diagonal_cell_offsets.size() == 4);
  const auto inner_marks = [&kind, columns](size_t c) {
    const auto interior = [&](size_t k) {
      const size_t at = c + static_cast<size_t>(diagonal_cell_offsets[k][1]) +
                        columns * static_cast<size_t>(diagonal_cell_offsets[k][0]);
      return static_cast<unsigned>(kind[at] == 1) << k;
    };
    return static_cast<uint8_t>(interior(0) | interior(1) | interior(2) | interior(3));
  };
  std::vector<std::pair<int32_t, int32_t>> tested;
  // The nodes made: 1 .. made_front, made_back + 1 .. n.
  int64_t made_front = 0;
  int64_t made_back = n;
  int32_t inner = 0;
  int32_t next_front = 1;
  int32_t next_back = n;
  // Where each column and each row of the grid has a cell of its own in the numbering's block
  // (the numbering of the grid's own cells), the visit's numbers are written sixteen columns
  // at a time, row by row, the order they are stored in: a column's cells lie a row of the
  // block apart, a page apart on a large grid. No number is read before it is written: the
  // visit reads the numbering for cells without a node alone.
  const auto one_cell_each = [](const std::vector<int32_t>& cells) {
    int32_t last = 0;
    for (const int32_t c : cells) {
      if (c <= 0) continue;
      if (c <= last) return false;
      last = c;
    }
    return true;
  };
  constexpr int32_t band_width = 16;
  const bool by_bands = numbers != nullptr && one_cell_each(number_columns) && one_cell_each(number_rows);
  std::vector<int32_t> band(by_bands ? band_width * columns : 0);
  const auto place_by_band = [&](NODE_2D_FD* node, int32_t i, int32_t j) {
    if (!by_bands) return place(node, i, j);
    band[static_cast<size_t>((i - 1) % band_width) * columns + static_cast<size_t>(j - 1)] = node->number;
    node->i = i;
    node->j = j;
  };
  // The numbers of the band that ends with column i (the nodes' numbers are 1 or more; 0 none).
  const auto write_band = [&](int32_t i) {
    const int32_t from = (i - 1) / band_width * band_width + 1;
    for (int32_t j = 1; j <= nby; ++j) {
      const int32_t rj = number_rows[static_cast<size_t>(j - 1)];
      for (int32_t c = from; c <= i; ++c) {
        int32_t& e = band[static_cast<size_t>((c - 1) % band_width) * columns + static_cast<size_t>(j - 1)];
        const int32_t ci = number_columns[static_cast<size_t>(c - 1)];
        if (e != 0 && ci > 0 && rj > 0) (*numbers)(ci, rj) = e;
        e = 0;
      }
    }
  };
  if (nbx >= 1) number_column(1);
  for (int32_t i = 1; i <= nbx; ++i) {
    if (i < nbx) number_column(i + 1);
    // What the visit of the column reads, held here: the stores of single bytes into the nodes
    // below could reach any object whose address is known, which would be read again.
    const int32_t* const numbers_here = column_numbers(i);
    const int32_t* const numbers_west = column_numbers(i + 2);  // (i - 1) % 3
    const int32_t* const numbers_east = column_numbers(i + 1);
    const uint8_t* const kinds_here = kind.data() + columns * static_cast<size_t>(i - 1);
    const bool frame_column = i == 1 || i == nbx;
    // A node of an interior cell off the frame: its four neighbours' nodes.
    const auto link_inner = [&](NODE_2D_FD* node, int32_t j) {
      const size_t at = static_cast<size_t>(j - 1);
      const int32_t w = numbers_west[at], e = numbers_east[at], s = numbers_here[at - 1],
                    m = numbers_here[at + 1];
      node->west = node_at(w, i - 1, j);
      node->east = node_at(e, i + 1, j);
      node->south = node_at(s, i, j - 1);
      node->north = node_at(m, i, j + 1);
    };
    for (int32_t j = 1; j <= nby; ++j) {
      const size_t c = static_cast<size_t>(j - 1) + columns * static_cast<size_t>(i - 1);
      const uint8_t k = kinds_here[j - 1];
      if (k == 0) continue;
      const int32_t e = numbers_here[j - 1];
      NODE_2D_FD* node = block_node(e);
      if (k != 2) {
        if (e > made_front) {
          grid_node_block->make_nodes_up_to(e);
          made_front = grid_node_block->front_made();
        }
        set_up(node, next_front);
        lay_out(node, next_front++);
        node->status = 0;
        ++inner;
      } else {
        if (e <= made_back) {
          grid_node_block->make_nodes_from(e - 1);
          made_back = grid_node_block->back_made();
        }
        set_up(node, next_back);
        lay_out(node, next_back--);
        node->status = 1;
      }
      place_by_band(node, i, j);
      const bool frame = frame_column || j == 1 || j == nby;
      if (marks != nullptr) marks[e - 1] |= frame ? edge_marks(i, j) : inner_marks(c);
      if (k == 2 || frame) {
        tested.emplace_back(i, j);
      } else {
        link_inner(node, j);
      }
    }
    if (by_bands && (i == nbx || i % band_width == 0)) write_band(i);
  }
  // The nodes of no cell (a mask of fewer active cells than counted) between the two ends.
  if (grid_node_block) grid_node_block->make_all_nodes();
  for (int32_t e = next_front; e <= next_back; ++e) {
    NODE_2D_FD* node = grid_node_block->block_node(e - 1);
    set_up(node, e);
    lay_out(node, e);
    if (marks != nullptr) marks[e - 1] |= edge_marks(node->i, node->j);
  }
  interior_cell_count = inner;
  for (const auto& [i, j] : tested) link_node_neighbours_2d_fd(i, j);
  if (arrays_due) {
    node_arrays_laid_out_ = NODE_ARRAY_LAYOUT{arrays_due->value_count, arrays_due->integer_count,
                                              grid_node_block.get(), laid_out};
  }
  if (marks != nullptr) diagonal_marks_ = DIAGONAL_MARKS{grid_node_block.get(), n, std::move(kind)};
}

bool MESH_2D_FD::diagonal_marks_hold(const std::vector<uint8_t>& kinds, bool holders_in_order) {
  const std::optional<DIAGONAL_MARKS> marks = std::exchange(diagonal_marks_, std::nullopt);
  if (!marks || !grid_node_block || marks->block != grid_node_block.get()) return false;
  if (holders_in_order && marks->nodes == grid_nodes.size() && marks->kinds == kinds) return true;
  // The walk that follows must find the nodes as a mesher without marks left them: the marks
  // the visit gave are taken back, each node of the block found again by the numbering the
  // kinds gave it (those of a cell from the front or the back, those of no cell between).
  uint8_t* const byte = diagonal_marks_of_block_nodes();
  const std::vector<uint8_t>& kind = marks->kinds;
  const auto columns = static_cast<size_t>(std::max(nby, 0));
  if (byte == nullptr || kind.size() != columns * static_cast<size_t>(std::max(nbx, 0))) return false;
  const auto marks_at = [&kind, this](int32_t i, int32_t j) {
    return static_cast<uint8_t>(~interior_diagonal_marks(kind, nbx, nby, i, j));
  };
  int64_t front = 1;
  int64_t back = marks->nodes;
  for (size_t c = 0; c < kind.size() && front <= back; ++c) {
    if (kind[c] == 0) continue;
    const int64_t e = kind[c] != 2 ? front++ : back--;
    byte[e - 1] &=
        marks_at(static_cast<int32_t>(c / columns) + 1, static_cast<int32_t>(c % columns) + 1);
  }
  for (int64_t e = front; e <= back; ++e) byte[e - 1] &= marks_at(0, 0);
  return false;
}

namespace {

#if defined(__x86_64__) && defined(__SSE2__)
// The kinds of cell_kinds_by_column of the cells (1 .. ni, 1 .. nj), both counts multiples of
// 16, of a mask and border codes whose cells (i, j) lie at (i - 1) + (j - 1) * stride: as the
// scalar rule, 0 where the mask is 0, else 1 for a positive mask without a border code, 2 for
// a border code, 3 otherwise.
void kinds_by_squares_of_16(const int8_t* mask, int64_t mask_stride, const int8_t* codes,
                            int64_t code_stride, int32_t ni, int32_t nj, size_t columns,
                            uint8_t* kind) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi8(1);
  const __m128i two = _mm_set1_epi8(2);
  const __m128i three = _mm_set1_epi8(3);
  // Four rounds of interleaving rows k and k + 1 into rows k / 2 and k / 2 + 8 turn a square
  // of 16 x 16 bytes whose rows were taken in bit-reversed order into its transpose, with the
  // columns in bit-reversed order.
  static constexpr std::array<int, 16> reversed{0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  __m128i rows[16], next[16];
  for (int32_t i0 = 0; i0 < ni; i0 += 16) {
    for (int32_t j0 = 0; j0 < nj; j0 += 16) {
      for (int r = 0; r < 16; ++r) {
        const int64_t j = j0 + reversed[static_cast<size_t>(r)];
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i0 + j * mask_stride));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + i0 + j * code_stride));
        const __m128i open = _mm_cmpeq_epi8(b, zero);
        const __m128i positive = _mm_cmpgt_epi8(m, zero);
        const __m128i unmasked = _mm_or_si128(_mm_and_si128(positive, one), _mm_andnot_si128(positive, three));
        const __m128i k = _mm_or_si128(_mm_and_si128(open, unmasked), _mm_andnot_si128(open, two));
        rows[r] = _mm_andnot_si128(_mm_cmpeq_epi8(m, zero), k);
      }
      for (int round = 0; round < 4; ++round) {
        for (int r = 0; r < 8; ++r) {
          next[r] = _mm_unpacklo_epi8(rows[2 * r], rows[2 * r + 1]);
          next[r + 8] = _mm_unpackhi_epi8(rows[2 * r], rows[2 * r + 1]);
        }
        std::copy(std::begin(next), std::end(next), std::begin(rows));
      }
      for (int c = 0; c < 16; ++c) {
        uint8_t* to = kind + static_cast<size_t>(j0) + columns * static_cast<size_t>(i0 + c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), rows[reversed[static_cast<size_t>(c)]]);
      }
    }
  }
}
#endif

}  // namespace

std::vector<uint8_t> MESH_2D_FD::cell_kinds_by_column() const {
  const auto columns = static_cast<size_t>(std::max(nby, 0));
  std::vector<uint8_t> kind(static_cast<size_t>(std::max(nbx, 0)) * columns);
  const auto kind_of = [](int8_t mask, int8_t code) -> uint8_t {
    return mask == 0 ? 0 : takes_diagonal_inflow(mask, code) ? 1 : code != 0 ? 2 : 3;
  };
  const MatrixView<int8_t>& mask = MESH_2D::nap;
  const MatrixView<int8_t>& codes = MESH_2D::border_codes;
  if (mask.rows() < nbx || mask.columns() < nby || codes.rows() < nbx || codes.columns() < nby) {
    for (int32_t i = 1; i <= nbx; ++i) {
      for (int32_t j = 1; j <= nby; ++j) {
        kind[static_cast<size_t>(j - 1) + columns * static_cast<size_t>(i - 1)] = kind_of(mask(i, j), codes(i, j));
      }
    }
    return kind;
  }
#if defined(__x86_64__) && defined(__SSE2__)
  // Where both arrays keep a row's cells side by side, sixteen rows of sixteen cells at a
  // time: their kinds worked out together, the square turned and written as sixteen columns.
  if (mask.row_stride() == 1 && codes.row_stride() == 1) {
    const int32_t whole_i = nbx / 16 * 16;
    const int32_t whole_j = nby / 16 * 16;
    kinds_by_squares_of_16(mask.data(), mask.column_stride(), codes.data(), codes.column_stride(),
                           whole_i, whole_j, columns, kind.data());
    // The cells beyond the whole squares: the last columns, then the top of the others.
    for (int32_t i = 1; i <= nbx; ++i) {
      for (int32_t j = i > whole_i ? 1 : whole_j + 1; j <= nby; ++j) {
        kind[static_cast<size_t>(j - 1) + columns * static_cast<size_t>(i - 1)] = kind_of(mask(i, j), codes(i, j));
      }
    }
    return kind;
  }
#endif
  // A square of cells at a time: its rows read in the order the grid's arrays are stored in,
  // its columns written whole along the kinds.
  constexpr int32_t side = 64;
  uint8_t square[side][side];
  const int8_t* const m = mask.data();
  const int8_t* const b = codes.data();
  const int64_t m_i = mask.row_stride(), m_j = mask.column_stride();
  const int64_t b_i = codes.row_stride(), b_j = codes.column_stride();
  for (int32_t i0 = 1; i0 <= nbx; i0 += side) {
    const int32_t width = std::min(nbx - i0 + 1, side);
    for (int32_t j0 = 1; j0 <= nby; j0 += side) {
      const int32_t height = std::min(nby - j0 + 1, side);
      for (int32_t dj = 0; dj < height; ++dj) {
        const int8_t* mr = m + (i0 - 1) * m_i + (j0 - 1 + dj) * m_j;
        const int8_t* br = b + (i0 - 1) * b_i + (j0 - 1 + dj) * b_j;
        for (int32_t di = 0; di < width; ++di) square[di][dj] = kind_of(mr[di * m_i], br[di * b_i]);
      }
      for (int32_t di = 0; di < width; ++di) {
        std::copy_n(&square[di][0], height,
                    kind.data() + static_cast<size_t>(j0 - 1) + columns * static_cast<size_t>(i0 - 1 + di));
      }
    }
  }
  return kind;
}

std::unique_ptr<GRID_NODE_BLOCK> MESH_2D_FD::make_grid_node_block_2d_fd(int32_t n) {
  return std::make_unique<GRID_NODE_BLOCK_OF<NODE_2D_FD>>(n);
}

void MESH_2D_FD::build_node_lists_2d_fd() {
  all_nodes.init_list_of_nodes_2d_fd();
  all_nodes.increment = 50000;
  border_node_store.init_list_of_nodes_2d_fd();
  border_node_store.increment = 2000;
  free_border_nodes.init_list_of_nodes_2d_fd();
  for (int32_t i = 1; i <= nbx; ++i) {
    for (int32_t j = 1; j <= nby; ++j) {
      if (MESH_2D::nap(i, j) == 0) continue;
      NODE_2D_FD* node = node_of_cell(*this, i, j);
      if (node == nullptr) continue;
      all_nodes.add_node_to_list_2d_fd(*node);
      node->number = all_nodes.count;
    }
  }
  nb_cell_nodes = active_cell_count;
  all_node_total = all_nodes.count;
  create_border_nodes_2d_fd();
}

void MESH_2D_FD::init_node_numbering_2d_fd() {
  node_numbers.release();
  node_numbers.init_header_values(9, nbx, nby, dx, dy, origin.x, origin.y, translation.x,
                                  translation.y);
  node_numbers.nb_blocks = 1;
  node_numbers.allocate_blocks_integer_mb_2d();
  node_numbers.blocks(1)->init_header_values(6, nbx, nby, dx, dy, 0.0, 0.0, translation.x,
                                             translation.y);
  node_numbers.allocate_integer_mb_2d();
}

void MESH_2D_FD::number_nodes_2d_fd() {
  const int64_t n = std::min<int64_t>(all_node_total, grid_nodes.size());
  for (int64_t e = 1; e <= n; ++e) {
    if (grid_nodes(e)) grid_nodes(e)->number = static_cast<int32_t>(e);
  }
}

void MESH_2D_FD::link_node_neighbours_2d_fd(int32_t i, int32_t j, std::optional<bool> skip_west,
                                            std::optional<bool> skip_east,
                                            std::optional<bool> skip_north,
                                            std::optional<bool> skip_south) {
  NODE_2D_FD* q = node_of_cell(*this, i, j);
  if (q == nullptr) return;
  struct Side {
    std::optional<bool> skip;
    int32_t di, dj;
    NODE_FD* NODE_FD::*own;
    NODE_FD* NODE_FD::*back;
    int8_t forbidding_bit;
  };
  const std::array<Side, 4> sides{{{skip_west, -1, 0, &NODE_FD::west, &NODE_FD::east, 2},
                                   {skip_east, 1, 0, &NODE_FD::east, &NODE_FD::west, 1},
                                   {skip_north, 0, 1, &NODE_FD::north, &NODE_FD::south, 4},
                                   {skip_south, 0, -1, &NODE_FD::south, &NODE_FD::north, 8}}};
  for (const Side& side : sides) {
    if (side.skip.value_or(false)) continue;
    const int32_t ni = i + side.di;
    const int32_t nj = j + side.dj;
    if (ni < 1 || nj < 1 || ni > nbx || nj > nby) continue;  // outside the grid: stays unset
    if (MESH_2D::nap(ni, nj) <= 0) continue;
    NODE_2D_FD* m = node_of_cell(*this, ni, nj);
    if (m == nullptr) continue;
    if ((MESH_2D::border_codes(ni, nj) & side.forbidding_bit) != 0) continue;
    q->*side.own = m;
    m->*side.back = q;
  }
}

double MESH_2D_FD::find_nearest_valid_value_2d_fd(NODE_2D_FD& node, int32_t which) {
  DYNAMIC_LIST_OF_NODES_2D_FD list;
  list.init_list_of_nodes_2d_fd();
  list.add_node_to_list_2d_fd(node);
  // Each node is examined once at most, so that the search ends on any linked set.
  std::unordered_set<const NODE_FD*> seen{&node};
  for (int32_t p = 1; p <= list.count; ++p) {
    NODE_2D_FD& current = list.at(p);
    for (NODE_FD* link : {current.west, current.east, current.north, current.south}) {
      if (link == nullptr || !link->values.is_allocated()) continue;
      if (!seen.insert(link).second) continue;
      const double v = link->values(which);
      if (!(v == 99999.0)) return v;
      // Links of a 2D grid join 2D nodes only.
      list.add_node_to_list_2d_fd(static_cast<NODE_2D_FD&>(*link));
    }
  }
  return 0.0;
}

void MESH_2D_FD::fill_nodes_from_array_2d_fd(const NOLT_ARRAY& array, int32_t which) {
  if (typeid(array) == typeid(NOLT_DOUBLE_2D)) {
    fill_nodes_from_double_array_2d_fd(static_cast<const NOLT_DOUBLE_2D&>(array), which);
  } else if (typeid(array) == typeid(NOLT_REAL_2D)) {
    const auto& a = static_cast<const NOLT_REAL_2D&>(array);
    require_cover(*this, array, a.values.size(1), a.values.size(2));
    const bool marked = diagonal_marks_ && diagonal_marks_->block == grid_node_block.get();
    fill_cell_nodes(*this, a.values, which, marked ? &diagonal_marks_->kinds : nullptr,
                    marked ? diagonal_marks_->nodes : 0);
  }
}

bool MESH_2D_FD::check_nodes_2d_fd(int32_t test) {
  const int32_t n = std::min(all_node_total, all_nodes.count);
  const auto cell_kind = [](const NODE_FD& node) { return node.status == 0 || node.status == 1; };
  switch (test) {
    case 1:
      for (int32_t p = 1; p <= n; ++p) {
        const NODE_FD& a = all_nodes.at(p);
        const NODE_FD* previous = a.neighbour_5();
        const NODE_FD* next = a.neighbour_6();
        if ((a.east && a.east->west != &a) || (a.west && a.west->east != &a) ||
            (a.north && a.north->south != &a) || (a.south && a.south->north != &a) ||
            (previous && previous->neighbour_6() != &a) || (next && next->neighbour_5() != &a)) {
          return false;
        }
      }
      return true;
    case 2: {
      // Buckets four cells wide, placed from the grid origin; a node beyond the bucket grid is
      // clamped into its edge buckets, so that every close pair is still compared. A node at
      // no number is near no node: it takes the first bucket.
      const double side = 4.0 * dx;
      const int32_t nc = std::max<int32_t>(1, static_cast<int32_t>(std::lround(nbx * dx / side)));
      const int32_t nr = std::max<int32_t>(1, static_cast<int32_t>(std::lround(nby * dy / side)));
      Array2<std::vector<const NODE_FD*>> buckets(nc, nr);
      const auto bucket = [&](double value, double from, int32_t count) {
        const double c = std::ceil((value - from) / side);
        if (!(c >= 1.0)) return 1;
        return static_cast<int32_t>(std::min(c, static_cast<double>(count)));
      };
      for (int32_t p = 1; p <= n; ++p) {
        const NODE_FD& a = all_nodes.at(p);
        buckets(bucket(a.place().x, origin.x, nc), bucket(a.place().y, origin.y, nr))
            .push_back(&a);
      }
      for (int32_t c = 1; c <= nc; ++c) {
        for (int32_t r = 1; r <= nr; ++r) {
          for (const NODE_FD* a : buckets(c, r)) {
            for (int32_t oc = std::max(1, c - 1); oc <= std::min(nc, c + 1); ++oc) {
              for (int32_t orow = std::max(1, r - 1); orow <= std::min(nr, r + 1); ++orow) {
                for (const NODE_FD* b : buckets(oc, orow)) {
                  if (b != a && vertex_distance(a->place(), b->place(), 2) <= 1e-8) return false;
                }
              }
            }
          }
        }
      }
      return true;
    }
    case 3:
      for (int32_t p = 1; p <= n; ++p) {
        const NODE_FD& a = all_nodes.at(p);
        if (cell_kind(a) && !(a.west && a.east && a.north && a.south)) return false;
      }
      return true;
    case 4: {
      if (all_node_total != all_nodes.count) return false;
      if (nb_cell_nodes >= 1 && (nb_cell_nodes > all_nodes.count || all_nodes.at(nb_cell_nodes).i == 0)) {
        return false;
      }
      // Without a border node only the cell-node side is checked.
      return nb_cell_nodes + 1 > all_nodes.count || all_nodes.at(nb_cell_nodes + 1).i == 0;
    }
    case 5:
      for (int32_t p = 1; p <= all_nodes.count; ++p) {
        if (all_nodes.at(p).number != p) return false;
      }
      return true;
    case 6:
      for (int32_t p = 1; p <= n; ++p) {
        const NODE_FD& a = all_nodes.at(p);
        if (cell_kind(a)) continue;
        const NODE_FD* previous = a.neighbour_5();
        const NODE_FD* next = a.neighbour_6();
        if (previous == nullptr || next == nullptr || cell_kind(*previous) || cell_kind(*next)) {
          return false;
        }
      }
      return true;
    default:
      return true;
  }
}

void MESH_2D_FD::fill_nodes_from_double_array_2d_fd(const NOLT_DOUBLE_2D& array, int32_t which) {
  require_cover(*this, array, array.values.size(1), array.values.size(2));
  const bool marked = diagonal_marks_ && diagonal_marks_->block == grid_node_block.get();
  fill_cell_nodes(*this, array.values, which, marked ? &diagonal_marks_->kinds : nullptr,
                  marked ? diagonal_marks_->nodes : 0);
}

FD_GRID_RESULT_OPERATIONS& fd_grid_result_operations() {
  static FD_GRID_RESULT_OPERATIONS operations;
  return operations;
}

void MESH_2D_FD::init_result_files_2d_fd() {
  const auto run = fd_grid_result_operations().init_result_files;
  if (run == nullptr) stop("The result files of finite-difference grids are not installed");
  run(*this);
}

void MESH_2D_FD::write_result_step_2d_fd() {
  const auto run = fd_grid_result_operations().write_result_step;
  if (run == nullptr) stop("The result files of finite-difference grids are not installed");
  run(*this);
}

void MESH_2D_FD::init_all_node_arrays_2d_fd(int32_t value_count, int32_t integer_count) {
  const int64_t n = std::min<int64_t>(node_count, grid_nodes.size());
  // The nodes that create_nodes_2d_fd made in the block are all marked as the block's, and
  // no other node is: a holder holds one of them when its address lies in the block, which is
  // found without reading the node.
  const char* const block_begin =
      grid_node_block && grid_node_block->size() > 0
          ? reinterpret_cast<const char*>(grid_node_block->block_node(0))
          : nullptr;
  const char* const block_end =
      block_begin == nullptr
          ? nullptr
          : reinterpret_cast<const char*>(grid_node_block->block_node(grid_node_block->size() - 1)) + 1;
  const auto in_block = [&](int64_t e) {
    const char* at = reinterpret_cast<const char*>(grid_nodes(e).get());
    return at != nullptr && block_begin != nullptr && at >= block_begin && at < block_end;
  };
  // The nodes of the block take their zeros from one buffer of each kind; any other node gets
  // arrays of its own.
  int64_t block_nodes = 0;
  for (int64_t e = 1; e <= n; ++e) block_nodes += in_block(e) ? 1 : 0;
  const BLOCK_NODE_ARRAYS arrays(grid_node_block.get(), block_nodes, value_count, integer_count);
  // The b-th of the block's nodes among the holders reads the grid's layout when it is the
  // block's node at place b (the holders in the block's order, as create_nodes_2d_fd leaves
  // them); any other refers to its elements from its record. The layout replaces the grid's
  // last one: a node that read that one keeps from it, in its record, the arrays of the kinds
  // this one does not give it, as an init_node_2d_fd or a refer of its arrays would.
  const FD_BLOCK_ARRAYS layout =
      arrays.lays_any()
          ? arrays.layout(grid_node_block->block_node(0),
                          grid_node_block->size() > 1
                              ? reinterpret_cast<const char*>(grid_node_block->block_node(1)) -
                                    block_begin
                              : 1)
          : FD_BLOCK_ARRAYS{};
  // (A node given another owner reads no layout of this grid.)
  const auto in_place = [&](const NODE_2D_FD* node, int64_t b) {
    return layout.place_of(node) == b && node->owner_grid.number() == link_number();
  };
  const FD_BLOCK_ARRAYS& last = fd_block_arrays_by_grid[link_number()];
  if (arrays.lays_any() && (last.values != nullptr || last.integers != nullptr)) {
    std::vector<uint8_t> relaid(static_cast<size_t>(grid_node_block->size()), 0);
    for (int64_t e = 1, b = 0; e <= n; ++e) {
      if (!in_block(e)) continue;
      if (in_place(grid_nodes(e).get(), b)) relaid[static_cast<size_t>(b)] = 1;
      ++b;
    }
    const auto keep_from_last = [&](int64_t q) {
      NODE_2D_FD* node = grid_node_block->block_node(q);
      if (!node->in_node_block.arrays_laid) return;
      if (relaid[static_cast<size_t>(q)] != 0) {
        node->refer_laid_arrays_in_record(last, !arrays.lays_values(), !arrays.lays_integers());
      } else {
        node->keep_arrays_apart();
      }
    };
    for (int64_t q = 0; q < grid_node_block->front_made(); ++q) keep_from_last(q);
    for (int64_t q = grid_node_block->back_made(); q < grid_node_block->size(); ++q) keep_from_last(q);
  }
  if (arrays.lays_any()) set_fd_block_arrays(link_number(), layout);
  int64_t b = 0;  // the node's place among the block's nodes
  for (int64_t e = 1; e <= n; ++e) {
    NODE_2D_FD* node = grid_nodes(e).get();
    if (node == nullptr) continue;
    if (!in_block(e)) {
      node->init_node_2d_fd(value_count, integer_count);
      continue;
    }
    if (arrays.lays_any() && in_place(node, b)) {
      arrays.take(*node);
    } else {
      arrays.refer(*node, b);
    }
    ++b;
  }
}

// ---- MESH_3D_FD ----------------------------------------------------------------------------

MESH_3D_FD::~MESH_3D_FD() {
  free_grid_nodes(grid_nodes);
  if (node_index.is_allocated()) node_index.deallocate();
  nap = {};
  border_codes = {};
  deallocate_mesh_2d();
}

void MESH_3D_FD::initialise_model() {}
void MESH_3D_FD::impose_model_parameters() { node_model = 3; }

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_3D_FD::get_exchange_coordinates(
    int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter) {
  return get_exchange_coordinates_3d_fd(location_code, filter);
}

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_3D_FD::get_exchange_coordinates_3d_fd(
    int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter) {
  if (location_code != 4) return node_positions(grid_nodes, active_cell_count);
  auto list = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
  if (filter != nullptr && filter->vector == nullptr) return list;
  // The top surface: the last active cell of each interior column; the border columns never
  // offer a point.
  const auto top_cell = [&](int32_t i, int32_t j) {
    const int32_t k = last_active_cell_3d(i, j, 0);
    return k > 0 && node_index.is_allocated() && node_index(i, j, k) > 0 ? k : 0;
  };
  if (filter == nullptr) {
    int32_t count = 0;
    for (int32_t i = 2; i <= nbx - 1; ++i) {
      for (int32_t j = 2; j <= nby - 1; ++j) count += top_cell(i, j) > 0;
    }
    if (count == 0) return list;
    list->resize_exchange_list_of_vertex(count);
    int32_t p = 0;
    for (int32_t i = 2; i <= nbx - 1; ++i) {
      for (int32_t j = 2; j <= nby - 1; ++j) {
        if (const int32_t k = top_cell(i, j); k > 0) {
          list->vertices(++p) = grid_nodes(node_index(i, j, k))->place();
        }
      }
    }
    return list;
  }
  // With a polygon: the centres inside it of the interior columns that have an active cell.
  Array2<int32_t> columns(std::max(nbx, 0), std::max(nby, 0));
  columns.fill(0);
  for (int32_t i = 2; i <= nbx - 1; ++i) {
    for (int32_t j = 2; j <= nby - 1; ++j) columns(i, j) = last_active_cell_3d(i, j, 0) > 0 ? -1 : 0;
  }
  const HEADER_NOLT_ARRAY header = get_mesh_header();
  DYNAMIC_LIST_OF_VERTEX centres;
  centres.init_vertex_list();
  filter->vector->get_cell_centres_inside_vector(header, centres, nullptr, &columns);
  if (centres.count > 0) {
    list->resize_exchange_list_of_vertex(centres.count);
    for (int32_t p = 1; p <= centres.count; ++p) list->vertices(p) = centres.vertex(p);
  }
  release_listed_vertices(centres);
  return list;
}

double* MESH_3D_FD::get_value_pointer_by_kind(int32_t kind, std::optional<int32_t> i,
                                              std::optional<int32_t> j, double x, double y,
                                              double) {
  return reference_at_indices_or_point(i, j, x, y,
                                       [&](double*& r, const VERTEX* p, auto ci, auto cj) {
                                         get_value_pointer_by_kind_3d_fd(r, kind, p, ci, cj);
                                       });
}

void MESH_3D_FD::get_value_pointer_by_kind_3d_fd(double*& reference, int32_t kind,
                                                 const VERTEX* point, std::optional<int32_t> i,
                                                 std::optional<int32_t> j) {
  int32_t column = 0;
  int32_t row = 0;
  if (kind == 1 || kind == 2) {
    if (point != nullptr) {
      column = coordinate_to_index(point->x, origin.x, dx);
      row = coordinate_to_index(point->y, origin.y, dy);
    } else if (kind == 1 && i && j) {
      column = *i;
      row = *j;
    }
  }
  // The top active layer of the column; a column outside the grid has none.
  const int32_t layer = column >= 1 && row >= 1 ? last_active_cell_3d(column, row, 0) : 0;
  if (layer < 1 || !node_index.is_allocated() || column > node_index.size(1) ||
      row > node_index.size(2) || layer > node_index.size(3)) {
    return;
  }
  const int32_t number = node_index(column, row, layer);
  if (number < 1 || number > grid_nodes.size() || !grid_nodes(number)) return;
  NODE_3D_FD& node = *grid_nodes(number);
  if (!node.values.is_allocated() || node.values.size() < kind) return;
  reference = &node.values(kind);
  if (!node.active) {
    listed_nodes.add_node_to_list_3d_fd(node);
    node.active = true;
  }
}

void MESH_3D_FD::create_nodes_3d_fd() {
  free_grid_nodes(grid_nodes);
  if (node_index.is_allocated()) node_index.deallocate();
  const int32_t n = std::max<int32_t>(active_cell_count, 0);
  node_count = n;
  node_index.allocate(std::max(nbx, 0), std::max(nby, 0), std::max(nbz, 0));
  node_index.fill(0);
  if (n > 0) grid_nodes.allocate(n);
  for (int32_t e = 1; e <= n; ++e) {
    grid_nodes(e) = std::make_unique<NODE_3D_FD>();
    grid_nodes(e)->owner_grid = this;
  }
  number_nodes_3d_fd();
  associate_mask_views();
  // Only the cells the mask holds have nodes: a grid whose mask was never filled has none,
  // and one whose geometry grew after the filling keeps the nodes of its filled cells.
  const int32_t cx = std::min<int32_t>(nbx, static_cast<int32_t>(MESH_3D::nap.size(1)));
  const int32_t cy = std::min<int32_t>(nby, static_cast<int32_t>(MESH_3D::nap.size(2)));
  const int32_t cz = std::min<int32_t>(nbz, static_cast<int32_t>(MESH_3D::nap.size(3)));
  const bool coded = MESH_3D::border_codes.size(1) >= cx && MESH_3D::border_codes.size(2) >= cy &&
                     MESH_3D::border_codes.size(3) >= cz;
  // A grid with no row, column or layer has no cell to place, however long its other sides.
  if (cx < 1 || cy < 1 || cz < 1 || !coded) {
    interior_cell_count = 0;
    return;
  }
  int32_t front = 1;
  int32_t back = n;
  int32_t inner = 0;
  for (int32_t x = 1; x <= cx; ++x) {
    for (int32_t y = 1; y <= cy; ++y) {
      for (int32_t z = 1; z <= cz; ++z) {
        if (MESH_3D::nap(x, y, z) == 0) continue;
        if (front > back) {
          int64_t active_cells = 0;
          for (int32_t a = 1; a <= cx; ++a)
            for (int32_t b = 1; b <= cy; ++b)
              for (int32_t c = 1; c <= cz; ++c) active_cells += MESH_3D::nap(a, b, c) != 0;
          stop("More active cells than counted in the mask: " + std::to_string(active_cells) +
               " active cells among its " + std::to_string(nbx) + " x " + std::to_string(nby) +
               " x " + std::to_string(nbz) + " cells, " + std::to_string(active_cell_count) +
               " counted");
        }
        NODE_3D_FD* node = nullptr;
        if (MESH_3D::border_codes(x, y, z) == 0) {
          node = grid_nodes(front++).get();
          node->status = 0;
          ++inner;
        } else {
          node = grid_nodes(back--).get();
          node->status = 1;
        }
        node_index(x, y, z) = node->number;
        node->set_place((x - 0.5) * dx + origin.x, (y - 0.5) * dy + origin.y,
                                  (z - 0.5) * dz + origin.z);
        node->i = x;
        node->j = y;
        node->set_k(z);
      }
    }
  }
  interior_cell_count = inner;
  const auto node_at = [&](int32_t x, int32_t y, int32_t z) -> NODE_FD* {
    if (x < 1 || y < 1 || z < 1 || x > cx || y > cy || z > cz) return nullptr;
    const int32_t p = node_index(x, y, z);
    return p > 0 ? grid_nodes(p).get() : nullptr;
  };
  for (int32_t x = 1; x <= cx; ++x) {
    for (int32_t y = 1; y <= cy; ++y) {
      for (int32_t z = 1; z <= cz; ++z) {
        if (MESH_3D::nap(x, y, z) == 0) continue;
        NODE_FD* node = node_at(x, y, z);
        const bool outer = x == 1 || y == 1 || z == 1 || x == cx || y == cy || z == cz;
        // A cell of the outer layer keeps code 0 but has faces outside the grid.
        if (MESH_3D::border_codes(x, y, z) != 0 || outer) {
          link_node_neighbours_3d_fd(x, y, z);
        } else {
          node->west = node_at(x - 1, y, z);
          node->east = node_at(x + 1, y, z);
          node->north = node_at(x, y - 1, z);
          node->south = node_at(x, y + 1, z);
          node->set_neighbour_5(node_at(x, y, z - 1));
          node->set_neighbour_6(node_at(x, y, z + 1));
        }
      }
    }
  }
}

void MESH_3D_FD::number_nodes_3d_fd() {
  const int64_t n = std::min<int64_t>(node_count, grid_nodes.size());
  for (int64_t e = 1; e <= n; ++e) {
    if (grid_nodes(e)) grid_nodes(e)->number = static_cast<int32_t>(e);
  }
}

void MESH_3D_FD::link_node_neighbours_3d_fd(int32_t x, int32_t y, int32_t z,
                                            std::array<std::optional<bool>, 6> skip) {
  if (!node_index.is_allocated() || node_index(x, y, z) < 1) return;
  NODE_FD* q = grid_nodes(node_index(x, y, z)).get();
  struct Side {
    int32_t dx, dy, dz;
    int32_t own;   // the links by number (NODE_FD::neighbour)
    int32_t back;
    int32_t facing_bit;  // the neighbour's closed side towards (x, y, z)
  };
  // Flag order x-1, x+1, y+1, y-1, z+1, z-1; the y-1 slot is `north` and y+1 `south`.
  const std::array<Side, 6> sides{{{-1, 0, 0, node_link_west, node_link_east, 2},
                                   {1, 0, 0, node_link_east, node_link_west, 1},
                                   {0, 1, 0, node_link_south, node_link_north, 4},
                                   {0, -1, 0, node_link_north, node_link_south, 8},
                                   {0, 0, 1, node_link_6, node_link_5, 16},
                                   {0, 0, -1, node_link_5, node_link_6, 32}}};
  for (size_t s = 0; s < sides.size(); ++s) {
    const Side& side = sides[s];
    if (skip[s].value_or(false)) continue;
    const int32_t nx = x + side.dx;
    const int32_t ny = y + side.dy;
    const int32_t nz = z + side.dz;
    if (nx < 1 || ny < 1 || nz < 1 || nx > nbx || ny > nby || nz > nbz) continue;
    // A cell beyond the mask (geometry grown since the filling) is inactive.
    if (nx > MESH_3D::nap.size(1) || ny > MESH_3D::nap.size(2) || nz > MESH_3D::nap.size(3) ||
        nx > MESH_3D::border_codes.size(1) || ny > MESH_3D::border_codes.size(2) ||
        nz > MESH_3D::border_codes.size(3)) {
      continue;
    }
    if (MESH_3D::nap(nx, ny, nz) <= 0 || node_index(nx, ny, nz) < 1) continue;
    if ((MESH_3D::border_codes(nx, ny, nz) & side.facing_bit) != 0) continue;
    NODE_FD* m = grid_nodes(node_index(nx, ny, nz)).get();
    q->set_neighbour(side.own, m);
    m->set_neighbour(side.back, q);
  }
}

void MESH_3D_FD::fill_nodes_from_array_3d_fd(const NOLT_ARRAY& array, int32_t v, int32_t mode) {
  if (mode != 1 && mode != 3 && mode != 4) return;
  const auto* integers =
      typeid(array) == typeid(NOLT_INTEGER_2D) ? static_cast<const NOLT_INTEGER_2D*>(&array) : nullptr;
  const auto* reals =
      typeid(array) == typeid(NOLT_REAL_2D) ? static_cast<const NOLT_REAL_2D*>(&array) : nullptr;
  const auto* box =
      typeid(array) == typeid(NOLT_REAL_3D) ? static_cast<const NOLT_REAL_3D*>(&array) : nullptr;
  if (!integers && !reals && !box) return;
  const int64_t n1 = integers ? integers->values.size(1) : reals ? reals->values.size(1) : box->values.size(1);
  const int64_t n2 = integers ? integers->values.size(2) : reals ? reals->values.size(2) : box->values.size(2);
  const bool short_in_z = box && box->values.size(3) < nbz;
  if (n1 < nbx || n2 < nby || short_in_z) {
    stop("The array " + array.file_name + " does not cover the grid");
  }
  const int64_t n = std::min<int64_t>(active_cell_count, grid_nodes.size());
  for (int64_t e = 1; e <= n; ++e) {
    NODE_3D_FD* node = grid_nodes(e).get();
    if (node == nullptr) continue;
    const double value = integers ? static_cast<double>(integers->values(node->i, node->j))
                         : reals  ? static_cast<double>(reals->values(node->i, node->j))
                                  : static_cast<double>(box->values(node->i, node->j, node->k()));
    if (mode == 1) {
      if (double* designated = node->value_ref()) *designated = value;
    } else if (mode == 3) {
      node->values(v) = value;
    } else {
      node->int_values(v) =
          integers ? integers->values(node->i, node->j) : detail::nearest_int32(value);
    }
  }
}

void MESH_3D_FD::init_node_values_3d_fd(int32_t n) {
  const int64_t count = std::min<int64_t>(node_count, grid_nodes.size());
  for (int64_t e = 1; e <= count; ++e) {
    if (grid_nodes(e)) grid_nodes(e)->init_node_2d_fd(n, 0, false);
  }
}

void MESH_3D_FD::copy_node_values_to_array_3d_fd(NOLT_REAL_3D& array, int32_t which) {
  const int64_t n = std::min<int64_t>(node_count, grid_nodes.size());
  // Every cell and value is checked before the first is written: an array that misses a
  // node's cell, or a value the nodes do not hold, would be written or read outside its
  // storage.
  for (int64_t e = 1; e <= n; ++e) {
    const NODE_3D_FD* node = grid_nodes(e).get();
    if (node == nullptr || (which < 0 && node->value_ref() == nullptr)) continue;
    if (node->i < 1 || node->j < 1 || node->k() < 1 || node->i > array.values.size(1) ||
        node->j > array.values.size(2) || node->k() > array.values.size(3)) {
      stop("The array " + array.file_name + " does not cover the cell (" +
           std::to_string(node->i) + ", " + std::to_string(node->j) + ", " +
           std::to_string(node->k()) + ") of node " + std::to_string(e));
    }
    if (which >= 0 && (which < 1 || which > node->values.size())) {
      stop("Node " + std::to_string(e) + " holds " + std::to_string(node->values.size()) +
           " values, not a value " + std::to_string(which) + " to copy into the array " +
           array.file_name);
    }
  }
  for (int64_t e = 1; e <= n; ++e) {
    const NODE_3D_FD* node = grid_nodes(e).get();
    // A node that designates no value leaves its cell as it is.
    if (node == nullptr || (which < 0 && node->value_ref() == nullptr)) continue;
    const double v = which >= 0 ? node->values(which) : *node->value_ref();
    array.values(node->i, node->j, node->k()) = static_cast<float>(v);
  }
}

}  // namespace nolt
