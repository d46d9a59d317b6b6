#include "mesh/nodes/nodes.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "core/console/stop.hpp"
#include "core/containers/record_table.hpp"
#include "core/tables/tabular_values.hpp"
#include "mesh/root/mesh_gen.hpp"

namespace nolt {

FV_BLOCK_COUNTS block_counts_of(const MESH_GEN* block) {
  const auto* counts = dynamic_cast<const FV_BLOCK_COUNTS*>(block);
  return counts ? *counts : FV_BLOCK_COUNTS{};
}

namespace {

// An array sized to n: fresh zeros, or with keep the first min(old, n) entries kept.
template <class T>
void size_node_array(SmallArray1<T>& a, int32_t n, bool keep) {
  if (n < 1) return;
  SmallArray1<T> fresh(n);
  if (keep && a.is_allocated()) {
    const int64_t kept = std::min<int64_t>(n, a.size());
    std::copy(a.begin(), a.begin() + kept, fresh.begin());
  }
  a = std::move(fresh);
}

// The records of the grid nodes that have one, never destroyed: nodes destroyed at the end
// of the process still give their records back.
RECORD_TABLE<NODE_FD_RECORD>& fd_node_records() {
  static auto* const table =
      new RECORD_TABLE<NODE_FD_RECORD>("More grid node records than the table holds");
  return *table;
}

}  // namespace

NODE_FD_RECORD_NUMBER::NODE_FD_RECORD_NUMBER(const NODE_FD_RECORD_NUMBER& other) {
  if (!other.has_record()) return;
  NODE_FD_RECORD& own = own_record();
  own = other.record();
  own.class_record = 0;
}

NODE_FD_RECORD_NUMBER& NODE_FD_RECORD_NUMBER::operator=(const NODE_FD_RECORD_NUMBER& other) {
  if (this == &other) return *this;
  const uint32_t kept = record().class_record;
  if (other.has_record() || kept != 0) {
    NODE_FD_RECORD& own = own_record();
    own = other.record();
    own.class_record = kept;
  } else if (has_record()) {
    fd_node_records().remove(number_);
    number_ = 0;
  }
  return *this;
}

NODE_FD_RECORD_NUMBER::~NODE_FD_RECORD_NUMBER() { fd_node_records().give_back(number_); }

const NODE_FD_RECORD& NODE_FD_RECORD_NUMBER::record() const {
  return fd_node_records().find(number_);
}

NODE_FD_RECORD& NODE_FD_RECORD_NUMBER::own_record() {
  return fd_node_records().own(number_, [] { return std::make_unique<NODE_FD_RECORD>(); });
}

void NODE_FD::init_node_2d_fd(int32_t n_values, std::optional<int32_t> n_integers, bool keep) {
  // Arrays sized here are the node's own, in its record.
  if (n_values < 1 && (!n_integers || *n_integers < 1)) return;
  keep_arrays_apart();
  NODE_FD_RECORD& r = record_.own_record();
  size_node_array(r.values, n_values, keep);
  if (n_integers) size_node_array(r.int_values, *n_integers, keep);
}

FD_BLOCK_ARRAYS fd_block_arrays_by_grid[65536];

FD_BLOCK_ARRAYS FD_BLOCK_ARRAYS::of_block(const NODE_FD* first, int64_t node_bytes) {
  FD_BLOCK_ARRAYS a;
  a.first = reinterpret_cast<const char*>(first);
  auto bytes = static_cast<uint64_t>(std::max<int64_t>(node_bytes, 1));
  a.shift = static_cast<uint32_t>(std::countr_zero(bytes));
  const uint64_t odd = bytes >> a.shift;
  // Newton's steps double the bits of the inverse that are right: 3 (odd * odd = 1 mod 8),
  // then 6, 12, 24, 48, 96.
  uint64_t x = odd;
  for (int step = 0; step < 5; ++step) x *= 2 - odd * x;
  a.inverse = x;
  return a;
}

void set_fd_block_arrays(uint16_t grid_link, const FD_BLOCK_ARRAYS& arrays) {
  if (grid_link != 0) fd_block_arrays_by_grid[grid_link] = arrays;
}

void clear_fd_block_arrays(uint16_t grid_link) {
  if (grid_link != 0) fd_block_arrays_by_grid[grid_link] = FD_BLOCK_ARRAYS{};
}

void NODE_FD::refer_laid_arrays_in_record(const FD_BLOCK_ARRAYS& layout, bool values_kind,
                                          bool integers_kind) {
  const bool laid_values = values_kind && layout.values != nullptr;
  const bool laid_integers = integers_kind && layout.integers != nullptr;
  if (!laid_values && !laid_integers) return;
  const int64_t b = layout.place_of(this);
  NODE_FD_RECORD& r = record_.own_record();
  if (laid_values) r.values.refer(layout.values + b, layout.value_count, layout.value_stride);
  if (laid_integers) {
    r.int_values.refer(layout.integers + b, layout.integer_count, layout.integer_stride);
  }
}

void NODE_FD::keep_arrays_apart() {
  if (!in_node_block.arrays_laid) return;
  refer_laid_arrays_in_record(fd_block_arrays_by_grid[owner_grid.number()], true, true);
  in_node_block.arrays_laid = false;
}

void NODE_FD::take_block_arrays(bool values_kind, bool integers_kind) {
  if (!values_kind && !integers_kind) return;
  in_node_block.arrays_laid = true;
  if (!record_.has_record()) return;
  NODE_FD_RECORD& r = record_.own_record();
  if (values_kind) r.values.deallocate();
  if (integers_kind) r.int_values.deallocate();
}

namespace {

// The frames of the grids' node blocks, by the grid's link number: chunks of 256 that never
// move once made, so that a node reads its grid's frame while another grid sets its own.
struct FRAME_SLOT {
  FD_BLOCK_FRAME frame;
  bool set = false;
};
constexpr size_t frame_chunk = 256;
std::array<std::atomic<FRAME_SLOT*>, 65536 / frame_chunk>& frame_chunks() {
  static std::array<std::atomic<FRAME_SLOT*>, 65536 / frame_chunk> chunks{};
  return chunks;
}

bool same_place(const NODE_POSITION& a, const NODE_POSITION& b) {
  return std::bit_cast<uint64_t>(a.x) == std::bit_cast<uint64_t>(b.x) &&
         std::bit_cast<uint64_t>(a.y) == std::bit_cast<uint64_t>(b.y) &&
         std::bit_cast<uint64_t>(a.z) == std::bit_cast<uint64_t>(b.z) &&
         a.nb_coordinates == b.nb_coordinates;
}

}  // namespace

void set_fd_block_frame(uint16_t grid_link, const FD_BLOCK_FRAME& frame) {
  if (grid_link == 0) return;
  static std::mutex making;
  std::atomic<FRAME_SLOT*>& chunk = frame_chunks()[grid_link / frame_chunk];
  FRAME_SLOT* slots = chunk.load(std::memory_order_acquire);
  if (slots == nullptr) {
    const std::lock_guard<std::mutex> lock(making);
    slots = chunk.load(std::memory_order_acquire);
    if (slots == nullptr) {
      slots = new FRAME_SLOT[frame_chunk];  // kept for the program's life
      chunk.store(slots, std::memory_order_release);
    }
  }
  slots[grid_link % frame_chunk] = {frame, true};
}

const FD_BLOCK_FRAME* fd_block_frame(uint16_t grid_link) {
  const FRAME_SLOT* slots = frame_chunks()[grid_link / frame_chunk].load(std::memory_order_acquire);
  if (slots == nullptr || !slots[grid_link % frame_chunk].set) return nullptr;
  return &slots[grid_link % frame_chunk].frame;
}

NODE_FD::NODE_FD(const NODE_FD& other)
    : NODE(other),
      visited(other.visited),
      status(other.status),
      border_flag(other.border_flag),
      i(other.i),
      in_node_block(other.in_node_block),
      placed_by_frame(other.placed_by_frame),
      owner_grid(other.owner_grid),
      j(other.j),
      number(other.number),
      record_(other.record_),
      west(other.west),
      east(other.east),
      north(other.north),
      south(other.south) {
  // The copy owns copies of the arrays the node copied reads from its block (those of its
  // record came with the record).
  copy_laid_arrays(other);
  set_place(other.place());
}

void NODE_FD::copy_laid_arrays(const NODE_FD& other) {
  if (!other.in_node_block.arrays_laid) return;
  const FD_BLOCK_ARRAYS& a = fd_block_arrays_by_grid[other.owner_grid.number()];
  if (a.values == nullptr && a.integers == nullptr) return;
  NODE_FD_RECORD& r = record_.own_record();
  // (Copies of the views, which only refer to the elements.)
  if (a.values != nullptr) {
    const SmallArray1<double> laid = other.values.view();
    r.values = laid;
  }
  if (a.integers != nullptr) {
    const SmallArray1<int32_t> laid = other.int_values.view();
    r.int_values = laid;
  }
}

NODE_FD& NODE_FD::operator=(const NODE_FD& other) {
  if (this == &other) return *this;
  const NODE_POSITION p = other.place();
  NODE::operator=(other);
  visited = other.visited;
  status = other.status;
  border_flag = other.border_flag;
  i = other.i;
  owner_grid = other.owner_grid;
  j = other.j;
  number = other.number;
  // The node's arrays become copies of the other's: none is read from a block any more.
  in_node_block.arrays_laid = false;
  record_ = other.record_;
  copy_laid_arrays(other);
  west = other.west;
  east = other.east;
  north = other.north;
  south = other.south;
  // The node lies where the node copied lies, in its record where its frame does not give it.
  set_place(p);
  return *this;
}

NODE_POSITION NODE_FD::unkept_place() const {
  NODE_POSITION p;
  // A node that was given no cell (a block of more nodes than cells) lies nowhere.
  if (!placed_by_frame || i < 1 || j < 1) return p;
  const FD_BLOCK_FRAME* f = fd_block_frame(owner_grid.number());
  if (f == nullptr) return p;
  // The grids' own arithmetic, so that the place has the bits they gave.
  p.x = f->x0 + (i - 0.5) * f->dx;
  p.y = f->y0 + (j - 0.5) * f->dy;
  p.nb_coordinates = f->nb_coordinates;
  return p;
}

void NODE_FD::keep_place() {
  if (!placed_by_frame || (record_.has_record() && record_.record().place_kept)) return;
  const NODE_POSITION p = unkept_place();
  NODE_FD_RECORD& r = record_.own_record();
  r.place = p;
  r.place_kept = true;
}

void NODE_FD::set_place(const NODE_POSITION& p) {
  if (!record_.has_record() || !record_.record().place_kept) {
    if (same_place(p, unkept_place())) return;
  }
  NODE_FD_RECORD& r = record_.own_record();
  r.place = p;
  r.place_kept = true;
}

void NODE_FD::clear_node_flags_fv(MESH_GEN*) {
  visited = 0;
  border_flag = 0;
  active = false;
  set_region(0);
}

void NODE_2D_FD::clear_node_flags_fv(MESH_GEN* owner) {
  // The indices (and maybe the owner) that give a block node its place go: it keeps the place.
  if (i != 0 || j != 0 || (owner != nullptr && owner != owner_grid.get())) keep_place();
  // The layout the node reads its arrays from is its owner's: another owner gives none.
  if (owner != nullptr && owner != owner_grid.get()) keep_arrays_apart();
  i = 0;
  j = 0;
  set_k(0);
  number = 0;
  set_equation_number(0);
  set_region(0);
  visited = 0;
  border_flag = 0;
  active = false;
  status = 2;
  if (owner) owner_grid = owner;
}

void NODE_FV::set_node_list_position(int32_t k) { list_position = k; }

void NODE_FV::allocate_node_work_arrays_2d_fv() {}


std::unique_ptr<NODE_2D_FV_ARRAYS> NODE_2D_FV::make_arrays() const {
  return std::make_unique<NODE_2D_FV_ARRAYS>();
}

void NODE_2D_FV::compute_node_wave_speed() {}

void NODE_2D_FV::compute_node_diffusive_speed() {}

double NODE_2D_FV::compute_node_speed_scheme_6() {
  double a = 0.0;
  double depth = 0.0;
  get_node_discharge_norm(2, a, depth);
  const double speed = a + 2.0 * std::sqrt(a * a + arrays().auxiliary_values(2));
  set_wave_speed(speed);
  return speed;
}

double NODE_2D_FV::get_node_friction_factor_default(double, double, int32_t) { return -1.0; }

double NODE_2D_FV::get_node_tabulated_value(double first_shields, double second_shields,
                                            int32_t friction_law, TABULAR_VALUES& relation) {
  if (!active) return 0.0;
  const double factor =
      get_node_friction_factor_default(first_shields, second_shields, friction_law);
  relation.select_tabular_abscissa_column(1);
  relation.interpolate_tabular_values(factor);
  return relation.row(2);
}

void NODE_2D_FV::get_node_discharge_norm(int32_t level_code, double& norm, double& depth) const {
  int32_t level = 0;
  if (level_code == 1) level = 2;
  if (level_code == 2) level = 3;
  if (level_code == 3) level = 1;
  if (level == 0) {
    norm = 0.0;
    return;
  }
  const BoxedArray2<double>& unknowns = arrays().unknowns;
  norm = std::hypot(unknowns(level, 3), unknowns(level, 4));
  depth = unknowns(level, 2);
}

void DERIVATIVES_BORDER::init_derivatives_border(int32_t n, std::optional<int32_t> which) {
  count = static_cast<int8_t>(n);
  kind = which.value_or(1);
  values.allocate(std::max(n, 0));
}

void DERIVATIVES_BORDER::zero_border_derivatives() {
  const int64_t n = std::min<int64_t>(count, values.size());
  for (int64_t k = 1; k <= n; ++k) values(k) = 0.0;
}

void DERIVATIVES_BORDER::free_border_derivatives() {
  if (values.is_allocated()) values.deallocate();
  border = nullptr;
}

void DERIVATIVES_NODE::init_derivatives_node(int32_t n, int32_t which) {
  count = static_cast<int8_t>(n);
  kind = which;
  x_derivatives.allocate(std::max(n, 0));
  y_derivatives.allocate(std::max(n, 0));
}

void DERIVATIVES_NODE::compute_node_derivatives_from_borders(int32_t k) {
  const NODE_2D_FV& c = *cell;
  auto value = [k](const BORDER_FV_2D* b) { return b->derivatives().values(k); };
  x_derivatives(k) = (value(c.left_border()) + value(c.right_border())) / 2.0;
  y_derivatives(k) = (value(c.up_border()) + value(c.down_border())) / 2.0;
}

void DERIVATIVES_NODE::free_node_derivatives() {
  if (x_derivatives.is_allocated()) x_derivatives.deallocate();
  if (y_derivatives.is_allocated()) y_derivatives.deallocate();
  cell = nullptr;
}


namespace {

// The operations on the arrays of BORDER_FV_ARRAYS (the 1D border itself, the record of a
// 2D border).
void allocate_values_of(BORDER_FV_ARRAYS& a, int8_t nb_refs) {
  if (!a.value_refs.is_allocated() && nb_refs > 0) a.value_refs.allocate(nb_refs);
}

void allocate_relations_of(BORDER_FV_ARRAYS& a, int8_t nb_relations) {
  if (!a.relations.is_allocated() && nb_relations > 0) {
    a.relations.allocate(nb_relations);
    for (BORDER_RELATION_PAIR& pair : a.relations) {
      pair.first = std::make_unique<TABULAR_VALUES>();
      pair.second = std::make_unique<TABULAR_VALUES>();
    }
  }
}

void zeroed_accumulator(BoxedArray1<double>& a, int32_t n) {
  if (!a.is_allocated()) a.allocate(std::max(n, 0));
  a.fill(0.0);
}

void prepare_accumulators_of(BORDER_FV_ARRAYS& a, int32_t mode, int32_t flux_count,
                             int32_t unknown_count) {
  switch (mode) {
    case 1:
      zeroed_accumulator(a.value_accumulator, unknown_count);
      break;
    case 2:
      zeroed_accumulator(a.flux_accumulator, flux_count);
      break;
    case 3:
      zeroed_accumulator(a.flux_accumulator, flux_count);
      zeroed_accumulator(a.value_accumulator, unknown_count);
      break;
    case 4:
      a.first_scalar_accumulator = 0.0;
      break;
    case 5:
      a.first_scalar_accumulator = 0.0;
      a.second_scalar_accumulator = 0.0;
      break;
    default:
      break;
  }
}

// Modes 1 to 5 prepare accumulators; any other prepares nothing.
bool mode_accumulates(int32_t mode) { return mode >= 1 && mode <= 5; }

}  // namespace

// The arrays are asked for only where one is to be made or set, so that a 2D border makes its
// record for nothing else.
void BORDER_FV_BASE::set_border_list_position(int32_t k) { list_position = k; }

void BORDER_FV_BASE::allocate_border_arrays(int8_t nb_refs, int8_t nb_relations) {
  if (nb_relations > 0) allocate_relations_of(arrays_to_set(), nb_relations);
  allocate_border_values(nb_refs);
}

void BORDER_FV_BASE::allocate_border_values(int8_t nb_refs) {
  if (nb_refs > 0) allocate_values_of(arrays_to_set(), nb_refs);
}

void BORDER_FV_BASE::set_border_averaging_mode(int32_t mode, int32_t flux_count,
                                               int32_t unknown_count) {
  averaging_mode = static_cast<int8_t>(mode);
  if (mode_accumulates(mode))
    prepare_accumulators_of(arrays_to_set(), mode, flux_count, unknown_count);
}

void BORDER_FV_BASE::zero_border_fluxes() {
  zeroed_accumulator(arrays_to_set().fluxes, block_counts_of(block).flux_count);
}

void BORDER_FV_BASE::allocate_border_fluxes() {
  BoxedArray1<double>& fluxes = arrays_to_set().fluxes;
  if (!fluxes.is_allocated()) zeroed_accumulator(fluxes, block_counts_of(block).flux_count);
}

namespace {

// The module's tables, never destroyed (nor their chunks): cells and borders destroyed at the
// end of the process (by the destructors of other module-level objects) still give their
// records back to them.
RECORD_TABLE<BORDER_FV_2D_RECORD>& border_records() {
  static auto* const table =
      new RECORD_TABLE<BORDER_FV_2D_RECORD>("More 2D border records than the table holds");
  return *table;
}
RECORD_TABLE<NODE_2D_FV_ARRAYS>& cell_records() {
  static auto* const table =
      new RECORD_TABLE<NODE_2D_FV_ARRAYS>("More 2D cell records than the table holds");
  return *table;
}

}  // namespace

NODE_2D_FV::~NODE_2D_FV() { cell_records().give_back(record_number_); }

const NODE_2D_FV_ARRAYS& NODE_2D_FV::arrays() const { return cell_records().find(record_number_); }

BORDER_FV_2D* NODE_2D_FV::side_border(int32_t side) const {
  const int32_t link = border_links_[static_cast<size_t>(side)];
  if (link > 0) {
    const MESH_GEN* model = border_model();
    return model != nullptr ? model->fv_border_at_slot(link) : nullptr;
  }
  return link < 0 ? arrays().borders_apart[static_cast<size_t>(side)] : nullptr;
}

void NODE_2D_FV::set_side_border(int32_t side, BORDER_FV_2D* border) {
  int32_t& link = border_links_[static_cast<size_t>(side)];
  if (link < 0) own_arrays().borders_apart[static_cast<size_t>(side)] = nullptr;
  link = 0;
  if (border == nullptr) return;
  const MESH_GEN* model = border_model();
  const int32_t slot = model != nullptr ? model->fv_border_slot(border) : 0;
  if (slot > 0) {
    link = slot;
  } else {
    own_arrays().borders_apart[static_cast<size_t>(side)] = border;
    link = -1;
  }
}

NODE_2D_FV_ARRAYS& NODE_2D_FV::own_arrays() {
  return cell_records().own(record_number_, [this] { return make_arrays(); });
}

BORDER_FV_2D::~BORDER_FV_2D() { border_records().give_back(record_number_); }

const BORDER_FV_2D_RECORD& BORDER_FV_2D::record() const {
  return border_records().find(record_number_);
}

BORDER_FV_2D_RECORD& BORDER_FV_2D::own_record() {
  return border_records().own(record_number_, [this] { return make_record(); });
}

NODE_2D_FV* BORDER_FV_2D::linked_cell(int32_t side) const {
  const int32_t link = cell_links_[static_cast<size_t>(side)];
  if (link > 0) return block != nullptr ? block->fv_cell_at_slot(link) : nullptr;
  return link < 0 ? record().cells_apart[static_cast<size_t>(side)] : nullptr;
}

void BORDER_FV_2D::link_cell(int32_t side, NODE_2D_FV* cell) {
  int32_t& link = cell_links_[static_cast<size_t>(side)];
  if (link < 0) own_record().cells_apart[static_cast<size_t>(side)] = nullptr;
  link = 0;
  if (cell == nullptr) return;
  const int32_t slot = block != nullptr ? block->fv_cell_slot(cell) : 0;
  if (slot > 0) {
    link = slot;
  } else {
    own_record().cells_apart[static_cast<size_t>(side)] = cell;
    link = -1;
  }
}

std::unique_ptr<BORDER_FV_2D_RECORD> BORDER_FV_2D::make_record() const {
  return std::make_unique<BORDER_FV_2D_RECORD>();
}

DERIVATIVES_BORDER& BORDER_FV_2D::derivatives() {
  std::unique_ptr<DERIVATIVES_BORDER>& d = own_record().derivatives;
  if (!d) d = std::make_unique<DERIVATIVES_BORDER>();
  return *d;
}

const DERIVATIVES_BORDER& BORDER_FV_2D::derivatives() const {
  static const DERIVATIVES_BORDER none;
  return has_derivatives() ? *record().derivatives : none;
}

bool BORDER_FV_2D::has_derivatives() const {
  return has_arrays() && record().derivatives != nullptr;
}

void BORDER_FV_2D::border_empty_hook_32() {}
void BORDER_FV_2D::border_empty_hook_42() {}
void BORDER_FV_2D::border_empty_hook_43() {}

}  // namespace nolt
