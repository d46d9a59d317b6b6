// The step plan: flat tables of the storage slots of a block's computed cells and borders.
#include "fv2d/kernels/step_plan.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <typeinfo>
#include <vector>

#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

namespace {

// The most slots' positions a plan keeps in a table of its own between two uses, and the most
// fused cells it keeps from one step to the next: a small block whose front moves makes them
// again at nearly every step, where a few hundred kilobytes kept save the system's work of
// giving and taking back their pages.
constexpr size_t kept_table_entries = size_t{1} << 16;

// A zeroed table of n + 1 slots' positions. A small one is the vector `kept` (zeroed), which
// stays for the next; a larger one is taken from the system and given back to it when done:
// made for a moment while the fused cells are made, it leaves no resident pages in the
// allocator's free memory (which a thread's own heap may keep).
class POSITION_TABLE {
 public:
  POSITION_TABLE(int32_t n, std::vector<int32_t>& kept) {
    const size_t entries = static_cast<size_t>(std::max(n, 0)) + 1;
    if (entries <= kept_table_entries) {
      kept.assign(entries, 0);
      data_ = kept.data();
      return;
    }
    bytes_ = entries * sizeof(int32_t);
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<int32_t*>(p);
  }
  POSITION_TABLE(const POSITION_TABLE&) = delete;
  POSITION_TABLE& operator=(const POSITION_TABLE&) = delete;
  ~POSITION_TABLE() {
    if (bytes_ != 0) munmap(data_, bytes_);
  }
  int32_t& operator[](size_t i) { return data_[i]; }

 private:
  size_t bytes_ = 0;  // 0 for a kept table
  int32_t* data_ = nullptr;
};

// The position (1..count) of each slot of a plan's column of slots by position, 0 for a slot no
// position holds: reckoned from the first slot when the slots follow the positions (the column
// then empty), else read from a table of every slot made from the column.
class SLOT_POSITIONS {
 public:
  SLOT_POSITIONS(const std::vector<int32_t>& slots, int32_t first_slot, int32_t count,
                 int32_t capacity, std::vector<int32_t>& kept)
      : first_(first_slot), count_(count) {
    if (first_slot != 0) return;
    table_.emplace(capacity, kept);
    for (int32_t q = 1; q <= count; ++q) {
      const int32_t slot = slots[static_cast<size_t>(q - 1)];
      if (slot >= 1 && slot <= capacity) (*table_)[static_cast<size_t>(slot)] = q;
    }
  }
  // Slot s, 0 to the capacity.
  int32_t operator[](int32_t s) const {
    if (table_) return (*table_)[static_cast<size_t>(s)];
    const int32_t q = s - first_ + 1;
    return q >= 1 && q <= count_ ? q : 0;
  }

 private:
  int32_t first_ = 0;
  int32_t count_ = 0;
  mutable std::optional<POSITION_TABLE> table_;
};

// The class every cell of a block of this node model is made of; null when the model names
// no class of its own.
const std::type_info* node_class_of(int8_t node_model) {
  switch (node_model) {
    case 21:
      return &typeid(NODE_2D_PURE_WATER);
    case 22:
      return &typeid(NODE_2D_FV_MACRO);
    case 23:
      return &typeid(NODE_2D_CONVECTION);
    case 24:
      return &typeid(NODE_2D_DIFFUSIVE_WAVE);
    case 25:
      return &typeid(NODE_2D_VERTICAL);
    default:
      return nullptr;
  }
}

// The storage slot of a border whose states' chosen values, coefficients and fluxes are those
// of its slot in the block storage; 0 for a multiple border or one that keeps its values
// elsewhere. The states' links lie at the slot too, except for an inner-boundary border that
// shares those runs with the border it stands for (at the slot of that border) and keeps its
// links apart.
int32_t storage_border_slot(BLOCK_CONTEXT& block, const BORDER_FV_2D* border) {
  if (border == nullptr || border->multiple) return 0;
  const auto& b = static_cast<const BORDER_PURE_WATER&>(*border);
  BLOCK_STORAGE_2D_FV& store = block.storage;
  const int32_t s = b.storage_slot;
  if (s < 1 || s > store.border_capacity()) return 0;
  if ((b.taken_runs & BORDER_RUN_STATES) == 0 &&
      (b.side_links().state_links == nullptr || b.side_links().state_values == nullptr ||
       b.side_links().state_values != store.border_state_values(s)))
    return 0;
  if (b.state_count != store.sizes().unknown_count) return 0;
  // The cells read the states' chosen values from the storage's value array: a border whose
  // states lie at its slot keeps their values at that slot of its owner's storage.
  if (b.owner() != &block) return 0;
  if (b.coefficients().data() != store.border_coefficients(s).data()) return 0;
  if (b.flux_values().data() != store.border_fluxes(s).data()) return 0;
  return s;
}

// True when the cell's unknowns are those of its slot in the block storage.
bool unknowns_at_slot(BLOCK_CONTEXT& block, const NODE_2D_PURE_WATER& c) {
  BLOCK_STORAGE_2D_FV& store = block.storage;
  const int32_t s = c.storage_slot;
  if (s < 1 || s > store.node_capacity()) return false;
  // The same place, count and level stride: every level of every unknown where the plan looks.
  return c.values().is_allocated() && c.values() == store.cell_unknowns(s);
}

// True when the cell's unknowns and coefficients are those of its slot.
bool values_at_slot(BLOCK_CONTEXT& block, const NODE_2D_PURE_WATER& c) {
  return unknowns_at_slot(block, c) &&
         c.coefficients().data() == block.storage.cell_coefficients(c.storage_slot).data();
}

// True when the cell's slopes are those of its slot, at least four of them in each direction.
bool slopes_at_slot(BLOCK_CONTEXT& block, const NODE_2D_PURE_WATER& c) {
  BLOCK_STORAGE_2D_FV& store = block.storage;
  const int32_t s = c.storage_slot;
  const VALUE_RUN x = c.derivative_x();
  return x.size() >= unknown_qy && x.data() == store.cell_slopes_x(s).data() &&
         c.derivative_y().data() == store.cell_slopes_y(s).data();
}

// True when the sides of the border's states are its own states at its slot, which a linear
// reconstruction of status 1 or 2 extrapolates from its two cells' values and slopes at their
// slots, and its derivative values, of the plain kind, lie at its slot.
bool linear_sides_at_slot(BLOCK_CONTEXT& block, const BORDER_PURE_WATER& b, int32_t s,
                          const NODE_2D_PURE_WATER& first, const NODE_2D_PURE_WATER& second) {
  BLOCK_STORAGE_2D_FV& store = block.storage;
  if (b.status != 1 && b.status != 2) return false;
  if (b.state_count != unknown_qy) return false;
  if ((b.taken_runs & BORDER_RUN_OWN_STATES) == 0) return false;
  double* const own = store.border_own_states(s).data();
  for (int32_t k = 1; k <= b.state_count; ++k) {
    const BORDER_STATE st = b.state(k);
    if (st.left != own + 2 * (k - 1) || st.right != own + 2 * (k - 1) + 1) return false;
  }
  if (!slopes_at_slot(block, first) || !slopes_at_slot(block, second)) return false;
  const DERIVATIVES_BORDER& d = b.derivatives();
  const VALUE_RUN values = b.derivative_values();
  return d.border == &b && d.kind == 1 && values.size() >= unknown_qy &&
         values.data() == store.border_derivatives(s, values.size()).data();
}

// True when the discharge `normal` (unknown_qx or unknown_qy) is the border's normal state,
// and so the other its tangential state.
bool normal_state_is(const BORDER_VALUES_2D& b, int32_t normal) {
  if (!b.has_states()) return false;
  const int32_t selected = (b.taken_runs & BORDER_NORMAL_QX)   ? unknown_qx
                           : (b.taken_runs & BORDER_NORMAL_QY) ? unknown_qy
                                                               : 0;
  return selected == normal;
}

// The entry of a computed cell, in `slot` the storage slot of its unknowns (0 none) and in
// `flat` its flat mark.
// The storage slot of a computed cell's unknowns as plan_cell gives it (0 none).
int32_t planned_cell_slot(BLOCK_CONTEXT& block, NODE_2D_FV* node) {
  if (node == nullptr) return 0;
  const auto& c = static_cast<const NODE_2D_PURE_WATER&>(*node);
  return unknowns_at_slot(block, c) ? c.storage_slot : 0;
}

PLAN_CELL plan_cell(BLOCK_CONTEXT& block, const std::type_info* node_class, NODE_2D_FV* node,
                    int32_t& slot, uint8_t& flat) {
  PLAN_CELL p;
  slot = 0;
  flat = 0;
  if (node == nullptr) return p;
  const auto& c = static_cast<const NODE_2D_PURE_WATER&>(*node);
  BLOCK_STORAGE_2D_FV& store = block.storage;
  const BORDER_FV_2D* sides[4] = {c.left_border(), c.right_border(), c.down_border(), c.up_border()};
  bool all_sides = true;
  for (int32_t d = 0; d < 4; ++d) {
    p.border_slot[d] = storage_border_slot(block, sides[d]);
    all_sides = all_sides && p.border_slot[d] != 0;
  }
  if (!unknowns_at_slot(block, c)) return p;
  slot = c.storage_slot;
  const bool own_class = node_class != nullptr && typeid(*node) == *node_class;
  const bool runs_at_slot = c.coefficients().data() == store.cell_coefficients(slot).data() &&
                            c.rhs().data() == store.cell_rhs(slot).data() &&
                            c.source().data() == store.cell_source(slot).data();
  // The flat passes take the block's cell area for every flat cell.
  const bool plain_area = c.area() == block.dx * block.dy;
  flat = own_class && runs_at_slot && all_sides && plain_area ? 1 : 0;
  if (flat && block.reconstruction == 2 && c.reconstruction_kind == 1 && slopes_at_slot(block, c))
    flat |= cell_slopes_flat;
  return p;
}

PLAN_BORDER plan_border(BLOCK_CONTEXT& block, BORDER_FV_2D* border) {
  PLAN_BORDER p;
  const int32_t s = storage_border_slot(block, border);
  if (s == 0) return p;
  const auto& b = static_cast<const BORDER_PURE_WATER&>(*border);
  p.slot = s;
  p.orientation = b.orientation;
  const auto* first = static_cast<const NODE_2D_PURE_WATER*>(b.first_node());
  const auto* second = static_cast<const NODE_2D_PURE_WATER*>(b.second_node());
  if (first != nullptr && values_at_slot(block, *first)) p.first_slot = first->storage_slot;
  if (second != nullptr && values_at_slot(block, *second)) p.second_slot = second->storage_slot;
  if (typeid(*border) != typeid(BORDER_PURE_WATER)) return p;
  if (p.first_slot == 0 || p.second_slot == 0) return p;
  const int32_t n = b.state_count;
  if (n < unknown_qy) return p;
  if (block.storage.sizes().border_coefficient_count < 1 || block.storage.sizes().flux_count < 6)
    return p;
  if (block.reconstruction == 2) {
    if (!linear_sides_at_slot(block, b, s, *first, *second)) return p;
  } else {
    // Both sides read the estimations of the two cells' unknowns.
    for (int32_t k = 1; k <= n; ++k) {
      const BORDER_STATE st = b.state(k);
      if (st.left != &first->values().estimation(k) || st.right != &second->values().estimation(k))
        return p;
    }
  }
  const bool along_x = b.orientation == 1;
  const bool along_y = b.orientation == 2;
  if (!along_x && !along_y) return p;
  if (!normal_state_is(b, along_x ? unknown_qx : unknown_qy)) return p;
  if (b.length() != (along_x ? &block.dy : &block.dx)) return p;
  if ((b.taken_runs & BORDER_RUN_SPLITTING) == 0) return p;
  p.flat = 1;
  return p;
}

// The flat boundary of a computed border that the plan leaves to its object: a wall (an outer
// border of condition kind 99 or 0) or a free border, of four unknowns, each state with its
// sides and chosen value placed, the normal state that of its orientation; kind boundary_none
// for any other.
PLAN_BOUNDARY plan_boundary(BORDER_FV_2D* border) {
  PLAN_BOUNDARY w;
  if (border == nullptr || border->multiple) return w;
  const std::type_info& type = typeid(*border);
  uint8_t kind = boundary_none;
  if (type == typeid(BORDER_OUTER_BC_PURE_WATER))
    kind = boundary_wall;
  else if (type == typeid(BORDER_FREE_BC_PURE_WATER))
    kind = boundary_free;
  else
    return w;
  auto& b = static_cast<BORDER_PURE_WATER&>(*border);
  if (kind == boundary_wall && b.type_of_bc != 0 && b.type_of_bc != 99) return w;
  if (b.state_count != unknown_qy || !b.has_states()) return w;
  if (b.orientation != 1 && b.orientation != 2) return w;
  const int32_t normal = b.orientation == 1 ? unknown_qx : unknown_qy;
  if (!normal_state_is(b, normal)) return w;
  for (int32_t k = 1; k <= unknown_qy; ++k) {
    const BORDER_STATE st = b.state(k);
    // A wall reads its computed side alone.
    if (st.left == nullptr || (kind == boundary_free && st.right == nullptr) ||
        !st.value.is_placed())
      return w;
    w.left[k - 1] = st.left;
    w.right[k - 1] = st.right;
    w.value[k - 1] = const_cast<double*>(st.value.place());
  }
  const VALUE_RUN coefficients = b.coefficients();
  const VALUE_RUN fluxes = b.flux_values();
  if (coefficients.size() < 1 || fluxes.size() < 6 || b.length() == nullptr) return w;
  w.velocity_depth = coefficients.data();
  w.fluxes = fluxes.data();
  w.length = b.length();
  w.splitting = &b.splitting_index();
  w.normal = static_cast<int8_t>(normal - 1);
  w.type_of_bc = b.type_of_bc;
  w.inner_node = b.inner_node;
  if (kind == boundary_wall) {
    const auto& wall = static_cast<const BORDER_OUTER_BC_PURE_WATER&>(b);
    w.cut_wall = wall.cut_wall_normal(w.cut_normal[0], w.cut_normal[1]);
  }
  w.border = border;
  w.kind = kind;
  return w;
}

}  // namespace

void STEP_PLAN::plan_boundaries(BLOCK_CONTEXT& block, const std::vector<int32_t>* kept_objects,
                                std::vector<PLAN_BOUNDARY>* kept,
                                const std::vector<int32_t>* replanned) {
  const auto n = static_cast<int32_t>(object_borders.size());
  std::vector<PLAN_BOUNDARY> made(static_cast<size_t>(n));
  int32_t flat = 0;
  const DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& listed = block.computed_borders;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t p = object_borders[static_cast<size_t>(i)];
    PLAN_BOUNDARY& w = made[static_cast<size_t>(i)];
    // A position planned before and not since keeps its border and that border's links.
    bool reused = false;
    if (kept_objects != nullptr && !std::binary_search(replanned->begin(), replanned->end(), p)) {
      const auto at = std::lower_bound(kept_objects->begin(), kept_objects->end(), p);
      if (at != kept_objects->end() && *at == p) {
        w = (*kept)[static_cast<size_t>(at - kept_objects->begin())];
        reused = true;
      }
    }
    if (!reused) w = plan_boundary(listed.items(p));
    if (w.kind != boundary_none) ++flat;
  }
  boundaries = std::move(made);
  flat_boundaries = flat;
}

const PLAN_BOUNDARY* STEP_PLAN::boundary_at(int32_t p) const {
  if (flat_boundaries == 0) return nullptr;
  const auto at = std::lower_bound(object_borders.begin(), object_borders.end(), p);
  if (at == object_borders.end() || *at != p) return nullptr;
  const PLAN_BOUNDARY& w = boundaries[static_cast<size_t>(at - object_borders.begin())];
  return w.kind != boundary_none ? &w : nullptr;
}

bool STEP_PLAN::same_setting(BLOCK_CONTEXT& block) const {
  BLOCK_STORAGE_2D_FV& store = block.storage;
  return block_ == &block && block.node_model == node_model_ &&
         block.reconstruction == reconstruction_ &&
         block.link_discharges_only == link_discharges_only_ && block.dx == dx_ &&
         block.dy == dy_ && store.node_capacity() == node_capacity_ &&
         store.border_capacity() == border_capacity_ && store.unknown_data() == storage_unknowns_ &&
         store.unknown_level_stride() == unknown_level_stride;
}

namespace {

// The positions of a list of n entries to plan again, ascending: those the list has written
// since `mark` (every position when it no longer knows them) and those past the `known`
// positions the plan holds.
template <class List>
std::vector<int32_t> changed_positions(const List& list, uint64_t mark, int32_t n, int32_t known) {
  std::vector<int32_t> written;
  std::vector<int32_t> all;
  if (!list.changes_since(mark, written)) known = 0;
  for (const int32_t q : written)
    if (q >= 1 && q <= std::min(n, known)) all.push_back(q);
  for (int32_t q = std::max(known, 0) + 1; q <= n; ++q) all.push_back(q);
  return all;
}

// Adds the listed positions of the objects, then sorts the positions and drops repeats.
template <class T, class List>
void add_listed(std::vector<int32_t>& positions, const std::vector<T*>& objects, const List& list,
                int32_t count) {
  for (T* o : objects) {
    const int32_t p = o->list_position;
    if (p >= 1 && p <= count && list.items(p) == o) positions.push_back(p);
  }
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
}

}  // namespace

void STEP_PLAN::update(BLOCK_CONTEXT& block, int32_t threads) {
  const int32_t n = std::max(block.computed_nodes.count, 0);
  const int32_t b = std::max(block.computed_borders.count, 0);
  const DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT& nodes = block.computed_nodes;
  const DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& listed = block.computed_borders;
  std::vector<int32_t> cell_positions = changed_positions(
      block.computed_nodes, node_mark_, n, static_cast<int32_t>(cells.size()));
  std::vector<int32_t> border_positions = changed_positions(
      block.computed_borders, border_mark_, b, static_cast<int32_t>(borders.size()));
  mark_lists(block);
  add_listed(cell_positions, block.relinked_cells, nodes, n);
  add_listed(border_positions, block.relinked_borders, listed, b);
  const bool resized =
      n != static_cast<int32_t>(cells.size()) || b != static_cast<int32_t>(borders.size());
  if (cell_positions.empty() && border_positions.empty() && !resized) return;
  // The slots as columns again while positions are planned.
  if (cell_slots.empty()) {
    cell_slots.resize(cells.size());
    for (size_t q = 0; q < cell_slots.size(); ++q)
      cell_slots[q] = first_cell_slot + static_cast<int32_t>(q);
  }
  cells.resize(static_cast<size_t>(n));
  cell_flat.resize(static_cast<size_t>(n));
  cell_slots.resize(static_cast<size_t>(n));
  if (border_slots.empty()) {
    border_slots.resize(borders.size());
    for (size_t q = 0; q < border_slots.size(); ++q)
      border_slots[q] = first_border_slot + static_cast<int32_t>(q);
  }
  border_slots.resize(static_cast<size_t>(b));
  borders.resize(static_cast<size_t>(b));
  border_kinds.resize(static_cast<size_t>(b));
  const std::type_info* node_class = node_class_of(block.node_model);
  const auto cell_changes = static_cast<int64_t>(cell_positions.size());
  const auto border_changes = static_cast<int64_t>(border_positions.size());
#pragma omp parallel num_threads(std::max(1, threads))
  {
#pragma omp for schedule(static) nowait
    for (int64_t i = 0; i < cell_changes; ++i) {
      const auto q = static_cast<size_t>(cell_positions[static_cast<size_t>(i)] - 1);
      cells[q] = plan_cell(block, node_class, nodes.items(static_cast<int32_t>(q) + 1), cell_slots[q], cell_flat[q]);
    }
#pragma omp for schedule(static)
    for (int64_t i = 0; i < border_changes; ++i) {
      const auto q = static_cast<size_t>(border_positions[static_cast<size_t>(i)] - 1);
      set_border(q, plan_border(block, listed.items(static_cast<int32_t>(q) + 1)));
    }
  }
  std::vector<int32_t> kept_objects = object_borders;
  std::vector<PLAN_BOUNDARY> kept = std::move(boundaries);
  count_flat();
  plan_boundaries(block, &kept_objects, &kept, &border_positions);
  ++updates;
}

void STEP_PLAN::count_flat() {
  int32_t flat = 0;
  for (const uint8_t f : cell_flat) flat += f & 1;
  flat_cells = flat;
  object_borders.clear();
  const auto b = static_cast<int32_t>(borders.size());
  for (int32_t p = 1; p <= b; ++p)
    if (!border(p).flat) object_borders.push_back(p);
  flat_borders = b - static_cast<int32_t>(object_borders.size());
  // The first of the slots of a column when they follow one another in position order; 0
  // otherwise or for an empty column.
  auto first_in_order = [](const std::vector<int32_t>& slots) {
    const int32_t first = slots.empty() ? 0 : slots.front();
    bool in_order = first != 0;
    const auto n = static_cast<int32_t>(slots.size());
    for (int32_t p = 0; p < n && in_order; ++p)
      in_order = slots[static_cast<size_t>(p)] == first + p;
    return in_order ? first : 0;
  };
  // A column left empty for positions (the build's, its slots in order) keeps its first slot.
  if (!cell_slots.empty() || cells.empty()) {
    first_cell_slot = first_in_order(cell_slots);
    if (first_cell_slot != 0) std::vector<int32_t>().swap(cell_slots);
  }
  if (!border_slots.empty() || borders.empty()) {
    first_border_slot = first_in_order(border_slots);
    if (first_border_slot != 0) std::vector<int32_t>().swap(border_slots);
  }
}

void STEP_PLAN::build(BLOCK_CONTEXT& block, int32_t threads) {
  BLOCK_STORAGE_2D_FV& store = block.storage;
  const CELL_VALUE_SIZES& sizes = store.sizes();
  block_ = &block;
  node_model_ = block.node_model;
  reconstruction_ = block.reconstruction;
  link_discharges_only_ = block.link_discharges_only;
  dx_ = block.dx;
  dy_ = block.dy;
  dx = block.dx;
  dy = block.dy;
  cell_area = block.dx * block.dy;
  node_capacity_ = store.node_capacity();
  border_capacity_ = store.border_capacity();
  storage_unknowns_ = store.unknown_data();

  unknown_count = sizes.unknown_count;
  const bool has_cells = node_capacity_ > 0;
  const bool has_borders = border_capacity_ > 0;
  unknowns = has_cells ? store.cell_unknowns(1).data() : nullptr;
  unknown_level_stride = store.unknown_level_stride();
  cell_coefficients = has_cells ? store.cell_coefficients(1).data() : nullptr;
  cell_coefficient_width = sizes.coefficient_count;
  cell_rhs = has_cells ? store.cell_rhs(1).data() : nullptr;
  cell_rhs_width = sizes.rhs_count;
  cell_source = has_cells ? store.cell_source(1).data() : nullptr;
  cell_wave_speeds = has_cells ? store.wave_speed_data() : nullptr;
  cell_source_width = sizes.source_count;
  state_values = has_borders ? store.border_state_values(1) : nullptr;
  border_coefficients = has_borders ? store.border_coefficients(1).data() : nullptr;
  border_coefficient_width = sizes.border_coefficient_count;
  fluxes = has_borders ? store.border_fluxes(1).data() : nullptr;
  splitting = has_borders ? store.border_splitting(1) : nullptr;
  flux_width = sizes.flux_count;
  linear_sides = block.reconstruction == 2;
  cell_slopes_x = linear_sides && has_cells ? store.cell_slopes_x(1).data() : nullptr;
  cell_slopes_y = linear_sides && has_cells ? store.cell_slopes_y(1).data() : nullptr;
  slope_width = sizes.slope_count;
  own_states = linear_sides && has_borders ? store.border_own_states(1).data() : nullptr;
  const int32_t derivatives_per_slot = store.border_derivative_width();
  const VALUE_RUN derivative_run = linear_sides && has_borders && derivatives_per_slot > 0
                                       ? store.border_derivatives(1, derivatives_per_slot)
                                       : VALUE_RUN{};
  border_derivatives = derivative_run.size() > 0 ? derivative_run.data() : nullptr;
  derivative_width = derivative_run.size();

  const int32_t n = std::max(block.computed_nodes.count, 0);
  const int32_t b = std::max(block.computed_borders.count, 0);
  const DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT& nodes = block.computed_nodes;
  const DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& listed = block.computed_borders;
  mark_lists(block);
  cells.assign(static_cast<size_t>(n), PLAN_CELL{});
  cell_flat.assign(static_cast<size_t>(n), 0);
  borders.assign(static_cast<size_t>(b), PLAN_BORDER_CELLS{});
  border_kinds.assign(static_cast<size_t>(b), 0);
  // The columns of slots are made only when the slots do not follow the positions: the plan
  // tries the slots of the first cell and border as the first of a run in order (the columns
  // that count_flat would drop again cost a moment of 4 bytes a cell and a border).
  std::vector<int32_t>().swap(cell_slots);
  std::vector<int32_t>().swap(border_slots);
  first_cell_slot = n > 0 ? planned_cell_slot(block, nodes.items(1)) : 0;
  first_border_slot = b > 0 ? storage_border_slot(block, listed.items(1)) : 0;
  bool cells_in_order = first_cell_slot != 0;
  bool borders_in_order = first_border_slot != 0;
  const std::type_info* node_class = node_class_of(block.node_model);
#pragma omp parallel num_threads(std::max(1, threads)) reduction(&& : cells_in_order, borders_in_order)
  {
#pragma omp for schedule(static) nowait
    for (int32_t p = 0; p < n; ++p) {
      const auto q = static_cast<size_t>(p);
      int32_t slot = 0;
      cells[q] = plan_cell(block, node_class, nodes.items(p + 1), slot, cell_flat[q]);
      cells_in_order = cells_in_order && slot == first_cell_slot + p;
    }
#pragma omp for schedule(static)
    for (int32_t p = 0; p < b; ++p) {
      const auto q = static_cast<size_t>(p);
      const PLAN_BORDER e = plan_border(block, listed.items(p + 1));
      borders[q] = {e.first_slot, e.second_slot};
      border_kinds[q] = plan_border_kind(e);
      borders_in_order = borders_in_order && e.slot == first_border_slot + p;
    }
  }
  // Slots out of order: their columns, the same slots again.
  if (!cells_in_order) {
    first_cell_slot = 0;
    cell_slots.assign(static_cast<size_t>(n), 0);
  }
  if (!borders_in_order) {
    first_border_slot = 0;
    border_slots.assign(static_cast<size_t>(b), 0);
  }
  if (!cells_in_order || !borders_in_order) {
#pragma omp parallel num_threads(std::max(1, threads))
    {
      if (!cells_in_order) {
#pragma omp for schedule(static) nowait
        for (int32_t p = 0; p < n; ++p)
          cell_slots[static_cast<size_t>(p)] = planned_cell_slot(block, nodes.items(p + 1));
      }
      if (!borders_in_order) {
#pragma omp for schedule(static) nowait
        for (int32_t p = 0; p < b; ++p)
          border_slots[static_cast<size_t>(p)] = storage_border_slot(block, listed.items(p + 1));
      }
    }
  }
  count_flat();
  plan_boundaries(block);
  ++builds;
}

namespace {
// The least power of 2 above n (n >= 0).
int32_t line_above(int32_t n) {
  int32_t length = 1;
  while (length <= n) length *= 2;
  return length;
}
}  // namespace

FUSED_CELLS& STEP_PLAN::fused_cells() {
  const int64_t version = builds + updates;
  if (fused_.made_for == version) return fused_;
  fused_.made_for = version;
  fused_.whole = false;
  fused_.cells.assign(cells.size(), FUSED_CELL{});
  fused_.far_neighbours.clear();
  std::vector<FUSED_BEHIND>().swap(fused_.behind);
  const auto n = static_cast<int32_t>(cells.size());
  if (n == 0 || flat_cells != n) return fused_;
  // The listed position of each border slot, and the position of each cell slot.
  const auto b = static_cast<int32_t>(borders.size());
  const SLOT_POSITIONS position_of(border_slots, first_border_slot, b, border_capacity_,
                                   kept_border_positions_);
  const SLOT_POSITIONS cell_position(cell_slots, first_cell_slot, n, node_capacity_,
                                     kept_cell_positions_);
  for (int32_t p = 0; p < n; ++p) {
    const PLAN_CELL& c = cells[static_cast<size_t>(p)];
    const int32_t self = cell_slot(p + 1);
    FUSED_CELL& f = fused_.cells[static_cast<size_t>(p)];
    for (int32_t d = 0; d < 4; ++d) {
      const int32_t slot = c.border_slot[d];
      const int32_t q = slot >= 1 && slot <= border_capacity_ ? position_of[slot] : 0;
      if (q == 0) return fused_;
      const PLAN_BORDER e = border(q);
      if (!e.flat) continue;
      // The left and down borders have the cell second, the right and up ones first.
      const bool second = d == plan_left || d == plan_down;
      const int8_t orientation = d == plan_left || d == plan_right ? 1 : 2;
      if (e.orientation != orientation || (second ? e.second_slot : e.first_slot) != self)
        return fused_;
      const int32_t neighbour = second ? e.first_slot : e.second_slot;
      const int64_t offset = int64_t{neighbour} - self;
      if (offset > INT16_MIN && offset <= INT16_MAX) {
        f.neighbour_offset[d] = static_cast<int16_t>(offset);
      } else {
        f.neighbour_offset[d] = fused_far_neighbour;
        fused_.far_neighbours.push_back({p + 1, d, neighbour});
      }
      f.plain_sides = static_cast<uint8_t>(f.plain_sides | (1 << d));
    }
  }
  // The left and down borders that a cell further back computed as its right or up border.
  const bool slots_in_order = first_cell_slot != 0;
  if (!slots_in_order) fused_.behind.assign(static_cast<size_t>(n), FUSED_BEHIND{});
  int32_t longest_left = 0;
  int32_t longest_down = 0;
  for (int32_t p = 1; p <= n; ++p) {
    FUSED_CELL& f = fused_.cells[static_cast<size_t>(p - 1)];
    const PLAN_CELL& c = cells[static_cast<size_t>(p - 1)];
    const int32_t self = cell_slot(p);
    auto behind = [&](int32_t d, int32_t other_side) {
      if ((f.plain_sides & (1 << d)) == 0) return 0;
      const int32_t q = cell_position[fused_.neighbour_slot(f, p, d, self)];
      if (q < 1 || q >= p) return 0;
      const FUSED_CELL& g = fused_.cells[static_cast<size_t>(q - 1)];
      const bool same =
          (g.plain_sides & (1 << other_side)) != 0 &&
          cells[static_cast<size_t>(q - 1)].border_slot[other_side] == c.border_slot[d];
      return same ? p - q : 0;
    };
    // A distance the offset would not give back is dropped: the stage then computes that
    // border again, to the same values.
    auto kept = [&](int32_t back, int32_t d, int32_t bit) {
      if (back <= 0 || back >= fused_longest_line) return 0;
      if (slots_in_order && back != -int32_t{f.neighbour_offset[d]}) return 0;
      f.plain_sides = static_cast<uint8_t>(f.plain_sides | (1 << bit));
      return back;
    };
    const int32_t left = kept(behind(plan_left, plan_right), plan_left, fused_behind_left);
    const int32_t down = kept(behind(plan_down, plan_up), plan_down, fused_behind_down);
    if (!slots_in_order)
      fused_.behind[static_cast<size_t>(p - 1)] = {static_cast<int16_t>(left),
                                                  static_cast<int16_t>(down)};
    longest_left = std::max(longest_left, left);
    longest_down = std::max(longest_down, down);
    for (const auto& [d, bit] :
         {std::pair{plan_left, fused_keeps_left}, std::pair{plan_down, fused_keeps_down}})
      if ((f.plain_sides & (1 << d)) != 0 &&
          cell_position[fused_.neighbour_slot(f, p, d, self)] == 0)
        f.plain_sides = static_cast<uint8_t>(f.plain_sides | (1 << bit));
  }
  fused_.right_line_length = line_above(longest_left + fused_batch - 1);
  fused_.up_line_length = line_above(longest_down + fused_batch - 1);
  fused_.whole = true;
  return fused_;
}

bool STEP_PLAN::wall_side(const NODE_2D_FV* node, int32_t d, int32_t slot) const {
  if (node == nullptr || slot < 1) return false;
  const BORDER_FV_2D* b = d == plan_left    ? node->left_border()
                          : d == plan_right ? node->right_border()
                          : d == plan_down  ? node->down_border()
                                            : node->up_border();
  if (b == nullptr || b->multiple) return false;
  const NODE_2D_FV* other = d == plan_left || d == plan_down ? b->first_node() : b->second_node();
  // A wall links the cell on both of its sides; an open edge links none there.
  if (other != nullptr && other != node) return false;
  const VALUE_RUN values = border_values(*b).derivative_values();
  return values.size() >= unknown_qy &&
         values.data() == border_derivatives + int64_t{slot - 1} * derivative_width;
}

const RECONSTRUCTION_CELLS& STEP_PLAN::reconstruction_cells(
    const DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT& nodes) {
  const int64_t version = builds + updates;
  RECONSTRUCTION_CELLS& r = reconstruction_cells_;
  if (r.made_for == version) return r;
  r.made_for = version;
  const auto n = static_cast<int32_t>(cells.size());
  r.cells.assign(static_cast<size_t>(n), RECONSTRUCTION_CELL{});
  r.flat.assign(static_cast<size_t>(n), 0);
  r.flat_count = 0;
  if (!linear_sides || n == 0 || cell_slopes_x == nullptr || border_derivatives == nullptr)
    return r;
  // The listed position of each border slot.
  const auto b = static_cast<int32_t>(borders.size());
  const SLOT_POSITIONS position_of(border_slots, first_border_slot, b, border_capacity_,
                                   kept_border_positions_);
  int32_t count = 0;
  for (int32_t p = 0; p < n; ++p) {
    if ((cell_flat[static_cast<size_t>(p)] & cell_slopes_flat) == 0) continue;
    const PLAN_CELL& c = cells[static_cast<size_t>(p)];
    const int32_t self = cell_slot(p + 1);
    RECONSTRUCTION_CELL& f = r.cells[static_cast<size_t>(p)];
    bool whole = true;
    for (int32_t d = 0; d < 4 && whole; ++d) {
      const int32_t slot = c.border_slot[d];
      const int32_t q = slot >= 1 && slot <= border_capacity_ ? position_of[slot] : 0;
      // The left and down borders have the cell second, the right and up ones first.
      const bool second = d == plan_left || d == plan_down;
      const int8_t orientation = d == plan_left || d == plan_right ? 1 : 2;
      if (q != 0) {
        const PLAN_BORDER e = border(q);
        if (e.flat && e.orientation == orientation &&
            (second ? e.second_slot : e.first_slot) == self) {
          f.neighbour_slot[d] = second ? e.first_slot : e.second_slot;
          continue;
        }
      }
      whole = wall_side(nodes.items(p + 1), d, slot);
      f.neighbour_slot[d] = self;
    }
    if (!whole) continue;
    r.flat[static_cast<size_t>(p)] = 1;
    ++count;
  }
  r.flat_count = count;
  return r;
}

void FUSED_CELLS::release() {
  std::vector<FUSED_CELL>().swap(cells);
  std::vector<FUSED_FAR_NEIGHBOUR>().swap(far_neighbours);
  std::vector<FUSED_BEHIND>().swap(behind);
  std::vector<double>().swap(lines);
  std::vector<int32_t>().swap(written_runs);
  written_run_capacity = 0;
  whole = false;
  made_for = -1;
}

void STEP_PLAN::step_ended() {
  const int64_t version = builds + updates;
  if (stepped_version_ >= 0 && version != stepped_version_ &&
      fused_.cells.size() > kept_table_entries)
    fused_.release();
  stepped_version_ = version;
}

void STEP_PLAN::release_stage_tables() {
  fused_.release();
  std::vector<RECONSTRUCTION_CELL>().swap(reconstruction_cells_.cells);
  std::vector<uint8_t>().swap(reconstruction_cells_.flat);
  reconstruction_cells_.flat_count = 0;
  reconstruction_cells_.made_for = -1;
}

int32_t FUSED_CELLS::far_neighbour(int32_t p, int32_t d) const {
  const auto at = std::lower_bound(
      far_neighbours.begin(), far_neighbours.end(), std::pair{p, d},
      [](const FUSED_FAR_NEIGHBOUR& a, const std::pair<int32_t, int32_t>& key) {
        return a.position != key.first ? a.position < key.first : a.side < key.second;
      });
  return at != far_neighbours.end() && at->position == p && at->side == d ? at->slot : 0;
}

void STEP_PLAN::mark_lists(BLOCK_CONTEXT& block) {
  block.computed_nodes.watch_changes();
  block.computed_borders.watch_changes();
  node_mark_ = block.computed_nodes.change_mark();
  border_mark_ = block.computed_borders.change_mark();
  block.computed_nodes.forget_changes_to(node_mark_);
  block.computed_borders.forget_changes_to(border_mark_);
}

PLANNED_CELL_SLOTS STEP_PLAN::planned_cell_slots(BLOCK_CONTEXT& block) const {
  if (!same_setting(block)) return {};
  const int32_t first_change = block.computed_nodes.first_change_since(node_mark_);
  if (first_change < 0) return {};
  int32_t count = static_cast<int32_t>(cells.size());
  if (first_change > 0) count = std::min(count, first_change - 1);
  return {cell_slots.empty() ? nullptr : cell_slots.data(), count, first_cell_slot};
}

STEP_PLAN& refresh_step_plan(BLOCK_CONTEXT& block, int32_t threads) {
  if (!block.step_plan) block.step_plan = std::make_shared<STEP_PLAN>();
  STEP_PLAN& plan = *block.step_plan;
  if (!plan.same_setting(block) || block.relinked_many)
    plan.build(block, threads);
  else
    plan.update(block, threads);
  block.relinked_cells.clear();
  block.relinked_borders.clear();
  block.relinked_many = false;
  return plan;
}

}  // namespace nolt
