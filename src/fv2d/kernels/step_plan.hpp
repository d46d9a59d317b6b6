#pragma once
// The step plan of a block: its computed cells and borders by position as flat tables of
// storage slots, so that the passes of a step read and write the block storage directly
// instead of going through the cell and border objects.
//
// Per computed cell position: the cell's storage slot, the storage slots of its left, right,
// down and up borders, and whether the cell is flat. Per computed border position: its slot,
// the slots of its first and second cells, its orientation and whether it is flat. "Flat"
// means the storage at those slots is what the objects themselves read and write (checked
// pointer by pointer when the plan is built), so a pass may work on the slots and obtain
// what the object's own operations obtain; every other position goes through the objects.
//
// The plan follows the lists: `refresh_step_plan` plans again the positions that the lists
// have written since it last read them (each list notes them), and those of the cells and
// borders whose links changed (BLOCK_CONTEXT::note_relinked); a change of storage or setting
// builds it anew. It is never stale at the start of a step.

#include <cstdint>
#include <vector>

#include "fv2d/cells/cell_storage.hpp"

namespace nolt {

class BLOCK_CONTEXT;
class DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT;
class NODE_2D_FV;
class BORDER_FV_2D;

// The mark cell_flat adds for a cell whose slopes the flat reconstruction may compute.
inline constexpr uint8_t cell_slopes_flat = 2;

// Sides of a cell in the plan, in the order of the cell's border links.
inline constexpr int32_t plan_left = 0;
inline constexpr int32_t plan_right = 1;
inline constexpr int32_t plan_down = 2;
inline constexpr int32_t plan_up = 3;

// A computed cell's entry beside its storage slot (the plan's column cell_slots) and its flat
// mark (the column cell_flat).
struct PLAN_CELL {
  // The storage slots of the left, right, down and up borders; 0 where the side has no
  // border or its border keeps its values outside the block storage (multiple borders,
  // inner-boundary borders made during the run).
  int32_t border_slot[4] = {0, 0, 0, 0};
  bool operator==(const PLAN_CELL&) const = default;
};

// A computed border as the passes read it.
struct PLAN_BORDER {
  int32_t slot = 0;         // the border's storage slot
  int32_t first_slot = 0;   // the first (left or lower) cell's slot; 0 none
  int32_t second_slot = 0;  // the second cell's slot; 0 none
  int8_t orientation = 0;   // 1 normal to x, 2 normal to y; 0 for any other
  // 1: a plain border (exactly of the plain class, no multiple side) whose states and their
  // chosen values, coefficients, fluxes and splitting index lie at its slot, whose sides are the
  // estimations of its two cells' unknowns (in a plan of linear sides: its own states at its
  // slot, of status 1 or 2, with four unknowns, its cells' slopes at their slots and its
  // derivative values at its slot, of the plain derivative kind) and whose length is the
  // block's cell size; 0 otherwise.
  uint8_t flat = 0;
  bool operator==(const PLAN_BORDER&) const = default;
};

// The plan keeps a border's cell slots in one table, its orientation and flat mark in a byte of
// another and its own slot in a third, which it leaves empty while the slots follow the
// positions (8, 1 and 0 or 4 bytes a border, where one entry of all five would take 16).
struct PLAN_BORDER_CELLS {
  int32_t first_slot = 0;
  int32_t second_slot = 0;
  bool operator==(const PLAN_BORDER_CELLS&) const = default;
};
inline constexpr uint8_t plan_border_kind(const PLAN_BORDER& e) {
  const uint8_t o = e.orientation == 1 || e.orientation == 2 ? e.orientation : 0;
  return static_cast<uint8_t>(o | (e.flat != 0 ? 4 : 0));
}
inline constexpr PLAN_BORDER plan_border_of(int32_t slot, const PLAN_BORDER_CELLS& c,
                                            uint8_t kind) {
  return {slot, c.first_slot, c.second_slot, static_cast<int8_t>(kind & 3),
          static_cast<uint8_t>(kind >> 2)};
}

// Kinds of the boundary borders the passes work flat (PLAN_BOUNDARY).
inline constexpr uint8_t boundary_none = 0;
inline constexpr uint8_t boundary_wall = 1;  // outer border, a wall (99) or without condition (0)
inline constexpr uint8_t boundary_free = 2;  // free border where the computed domain ends

// A wall or free border among the plan's object borders, by the places its operations read
// and write: each state's sides and chosen value, its velocity depth, fluxes, length and
// splitting index, taken from the border itself when the plan was made. The passes choose its
// states and compute its fluxes on those places with the operations of its class, in their
// order, so with the same bits; a border whose condition kind or computed side changed since
// goes through its object.
struct PLAN_BOUNDARY {
  uint8_t kind = boundary_none;
  uint8_t type_of_bc = 0;
  int8_t inner_node = 0;
  int8_t normal = 0;  // 0-based unknown of the normal discharge (2 across x, 3 across y)
  // A wall of a cut cell's multiple side: the normal of the cell's cut wall (cut_wall_normal).
  bool cut_wall = false;
  double cut_normal[2] = {0.0, 0.0};
  const BORDER_FV_2D* border = nullptr;
  const double* left[4] = {nullptr, nullptr, nullptr, nullptr};
  const double* right[4] = {nullptr, nullptr, nullptr, nullptr};
  double* value[4] = {nullptr, nullptr, nullptr, nullptr};
  double* velocity_depth = nullptr;
  double* fluxes = nullptr;
  const double* length = nullptr;
  uint8_t* splitting = nullptr;
  bool operator==(const PLAN_BOUNDARY&) const = default;
};

// A computed cell's neighbours for a stage that chooses the values of the plain borders in the
// cells that read them (fused_cells): across each side (left, right, down, up) the storage
// slot of the cell on the other side of a flat border, and which sides have one.
struct FUSED_CELL {
  // The neighbour's slot less the cell's own; fused_far_neighbour where the difference does not
  // fit, the slot then in the table's far neighbours.
  int16_t neighbour_offset[4] = {0, 0, 0, 0};
  // Bit d: side d's border is flat, this cell on its side d. Bits fused_keeps_left and
  // fused_keeps_down: the cell writes the splitting index of its flat left or down border, its
  // neighbour there not being a computed cell (each flat border's index has one writer: the
  // first of its cells that is computed). Bits fused_behind_left and fused_behind_down: the
  // cell whose right border is this cell's flat left border (whose up border is its flat down
  // border) lies back in the positions, less than fused_longest_line back (FUSED_BEHIND).
  uint8_t plain_sides = 0;
};
static_assert(sizeof(FUSED_CELL) == 10);
inline constexpr int32_t fused_keeps_left = 4;
inline constexpr int32_t fused_keeps_down = 5;
inline constexpr int32_t fused_behind_left = 6;
inline constexpr int32_t fused_behind_down = 7;
inline constexpr int16_t fused_far_neighbour = INT16_MIN;

// How far back (in positions) lie the cells of a fused cell's behind bits, left and down. Where
// the cells' slots follow their positions (the plan's first_cell_slot) the distance is the
// negated offset of that side, and the fused cells keep no table of them (10 bytes a cell
// where 14 would keep both distances in each); else the table's `behind` holds them.
struct FUSED_BEHIND {
  int16_t left = 0;
  int16_t down = 0;
};

// The neighbour slot of a side whose offset is fused_far_neighbour.
struct FUSED_FAR_NEIGHBOUR {
  int32_t position = 0;
  int32_t side = 0;
  int32_t slot = 0;
};

// The fused cells of a plan by position, and whether they take the plan whole: every cell
// flat, every side's border listed, a flat side's border of the side's orientation with the
// cell on that side. Each other border goes through its object and keeps its values.
struct FUSED_CELLS {
  std::vector<FUSED_CELL> cells;
  std::vector<FUSED_FAR_NEIGHBOUR> far_neighbours;  // by position, then side
  // By position, only when the cells' slots do not follow their positions (FUSED_BEHIND).
  std::vector<FUSED_BEHIND> behind;
  bool whole = false;
  int64_t made_for = -1;  // the plan's builds and updates when made
  // Powers of 2 above every left and above every down distance behind, plus a batch of
  // positions less one (fused_batch): the lengths of each thread's line of right borders and
  // of its line of up borders (in a block's numbering one neighbour of a cell lies a position
  // or a few back, the other a row of cells back: each line is as long as its own side asks).
  int32_t right_line_length = 1;
  int32_t up_line_length = 1;
  // The threads' lines, two per thread (right borders, then up borders), of right_line_length
  // and up_line_length entries of fused_line_width doubles each, made by the stage for its
  // thread count.
  std::vector<double> lines;
  // By thread, the runs of positions whose cells a stage that ends the step wrote into their
  // previous level (fused_cells.hpp), so that a stage sent back gives them their values back:
  // each thread's count of runs, then its runs' first and last positions, in
  // 1 + 2 written_run_capacity entries.
  std::vector<int32_t> written_runs;
  int32_t written_run_capacity = 0;
  // Stages run fused to their end, and stages a cell sent back to the border passes.
  int64_t stages_through = 0;
  int64_t stages_sent_back = 0;
  // True until a stage that ends the step finds a cell whose next values are not +0.0, or whose
  // previous values are apart from its estimation's: the stages that end a step accumulate
  // each cell as soon as it is computed (fused_cells.hpp).
  bool accumulates_at_once = true;

  // The slot of the neighbour across flat side d of the cell at position p and slot `self`,
  // its fused cell u.
  int32_t neighbour_slot(const FUSED_CELL& u, int32_t p, int32_t d, int32_t self) const {
    const int16_t offset = u.neighbour_offset[d];
    return offset != fused_far_neighbour ? self + offset : far_neighbour(p, d);
  }
  int32_t far_neighbour(int32_t p, int32_t d) const;
  // Gives back the cells, far neighbours, lines and written runs; the counts and
  // accumulates_at_once stay.
  // The next request makes them again.
  void release();
};
// A border's entry in the lines: its six fluxes, its chosen depth, and the slow-flow value of
// its second side (the cell that reads the border back).
inline constexpr int32_t fused_line_width = 8;
inline constexpr int32_t fused_line_depth = 6;
inline constexpr int32_t fused_line_slow = 7;
// The longest line a thread keeps: a border computed further back is computed again.
inline constexpr int32_t fused_longest_line = 1 << 12;
// The positions of a batch of the fused stage's rates loop, which computes the right and up
// borders of every cell of the batch before the cells' rates: each line holds the borders of a
// batch beyond its longest distance behind.
inline constexpr int32_t fused_batch = 32;

// The neighbours of the computed cells of a block that reconstructs its values linearly, for
// the cells whose slopes the flat reconstruction computes (RECONSTRUCTION_CELLS::flat): the
// slots of the cells towards i - 1, i + 1, j - 1 and j + 1 (the other cells of its left,
// right, down and up borders), the cell's own slot across a border with no other cell on the
// other side (a wall, or an open edge: the cell's own value stands for the missing neighbour). Made again after each build
// or update of the plan.
struct RECONSTRUCTION_CELL {
  int32_t neighbour_slot[4] = {0, 0, 0, 0};
};
struct RECONSTRUCTION_CELLS {
  std::vector<RECONSTRUCTION_CELL> cells;  // by position
  // 1 where the cell is flat with its slopes at its slot, of the plain reconstruction kind,
  // and each of its four borders is a flat border of the plan (of its side's orientation, the
  // cell on that side) or a border without a cell on the other side whose derivative values lie
  // at its slot; 0: the cell computes its slopes through its object.
  std::vector<uint8_t> flat;
  int32_t flat_count = 0;
  int64_t made_for = -1;  // the plan's builds and updates when made
};

// The storage slots of the computed cells by position, as the plan holds them. Between steps,
// where the lists may have changed since the plan was brought up to date, the unknowns of
// computed cell p lie at slots[p - 1] (first_slot + p - 1 without slots) for p <= count: the
// count stops before the first position the cell list has written since (and at 0 when the
// list no longer knows what it wrote, or the block's storage and setting are not those of the
// plan). The cells from there on are reached through their objects.
struct PLANNED_CELL_SLOTS {
  // 0 where the cell's unknowns are not at a slot; null when first_slot is given.
  const int32_t* slots = nullptr;
  int32_t count = 0;
  // When the slots follow one another in position order (the slot of cell p is
  // first_slot + p - 1 for every p), the first of them, so that a loop may reach a cell's values
  // from its position alone; 0 otherwise.
  int32_t first_slot = 0;
};

class STEP_PLAN {
 public:
  std::vector<PLAN_CELL> cells;  // cells[p - 1]: computed cell p
  // cell_flat[p - 1]: 1 when computed cell p is exactly of the class of the block's node model,
  // its area is the plan's cell_area, its unknowns, coefficients, rates and sources lie at its
  // slot, and all four sides have storage borders; 0 otherwise. In a plan of linear sides, a
  // flat cell of the plain reconstruction kind whose slopes lie at its slot adds
  // cell_slopes_flat.
  std::vector<uint8_t> cell_flat;
  // cell_slot(p): the storage slot of computed cell p's unknowns; 0 where they do not lie at a
  // slot (the cell is then not flat either). A column of its own (the time-step rule reads the
  // slots alone), empty while the slots follow one another in position order.
  std::vector<int32_t> cell_slots;
  // The first of the cell slots when they follow one another in position order (the slot of
  // cell p is first_cell_slot + p - 1 for every p); 0 otherwise or without cells.
  int32_t first_cell_slot = 0;
  // borders[p - 1], border_kinds[p - 1] (plan_border_kind) and border_slot(p): computed
  // border p.
  std::vector<PLAN_BORDER_CELLS> borders;
  std::vector<uint8_t> border_kinds;
  // The storage slots of the computed borders by position; empty when they follow one another
  // in position order (the slot of border p is then first_border_slot + p - 1).
  std::vector<int32_t> border_slots;
  int32_t first_border_slot = 0;
  int32_t flat_cells = 0;
  int32_t flat_borders = 0;
  // The positions of the borders that are not flat, in order: the passes that leave the flat
  // borders alone visit only these.
  std::vector<int32_t> object_borders;
  // boundaries[i]: object_borders[i] as a boundary the passes work flat; kind boundary_none
  // for the others.
  std::vector<PLAN_BOUNDARY> boundaries;
  int32_t flat_boundaries = 0;
  int64_t builds = 0;   // times the plan was built anew
  int64_t updates = 0;  // times positions of it were planned again
  // The block's cell sizes when the plan was built: a flat border's length is dy across x and
  // dx across y.
  double dx = 0.0;
  double dy = 0.0;
  double cell_area = 0.0;  // dx dy, the area of every flat cell

  // The block storage the slots refer to, with the width of each value run.
  int32_t unknown_count = 0;         // a cell's unknowns at each level
  double* unknowns = nullptr;        // the next values; the previous values and estimations follow
  int64_t unknown_level_stride = 0;  // doubles from one level's array to the next
  double* cell_coefficients = nullptr;
  int32_t cell_coefficient_width = 0;
  double* cell_rhs = nullptr;
  int32_t cell_rhs_width = 0;
  double* cell_source = nullptr;
  int32_t cell_source_width = 0;
  double* cell_wave_speeds = nullptr;  // one per cell slot
  // With linear reconstruction (linear_sides): the flat borders' sides are their own states,
  // extrapolated from their cells' values and slopes, instead of the cells' values. The runs
  // below are then those of the cells' slopes (along x and y, slope_width per slot), of the
  // borders' own states (left and right of each unknown in turn, 2 unknown_count per slot)
  // and of their derivative values (derivative_width per slot, the first four the gradients
  // of the unknowns across the border, which the flat derivative pass writes).
  bool linear_sides = false;
  double* cell_slopes_x = nullptr;
  double* cell_slopes_y = nullptr;
  int32_t slope_width = 0;
  double* own_states = nullptr;
  double* border_derivatives = nullptr;
  int32_t derivative_width = 0;
  double* state_values = nullptr;      // the states' chosen values: unknown_count per border
  double* border_coefficients = nullptr;
  int32_t border_coefficient_width = 0;
  double* fluxes = nullptr;
  int32_t flux_width = 0;
  uint8_t* splitting = nullptr;  // the borders' splitting indices, one byte per slot

  const PLAN_CELL& cell(int32_t p) const { return cells[static_cast<size_t>(p - 1)]; }
  bool cell_is_flat(int32_t p) const { return cell_flat[static_cast<size_t>(p - 1)] != 0; }
  int32_t cell_slot(int32_t p) const {
    return cell_slots.empty() ? first_cell_slot + p - 1 : cell_slots[static_cast<size_t>(p - 1)];
  }
  int32_t border_slot(int32_t p) const {
    return border_slots.empty() ? first_border_slot + p - 1
                                : border_slots[static_cast<size_t>(p - 1)];
  }
  // The flat boundary at computed border position p (an object border); null for none.
  const PLAN_BOUNDARY* boundary_at(int32_t p) const;
  PLAN_BORDER border(int32_t p) const {
    const auto q = static_cast<size_t>(p - 1);
    return plan_border_of(border_slot(p), borders[q], border_kinds[q]);
  }
  // Unknown k (1-based) of the cell at slot s at place `place` (slot_next, slot_previous,
  // slot_estimation).
  double* unknown(int32_t s, int32_t place, int32_t k) const {
    return unknowns + (place - 1) * unknown_level_stride + int64_t{s - 1} * unknown_count + (k - 1);
  }

  // The plan of the block's lists, made anew.
  void build(BLOCK_CONTEXT& block, int32_t threads);

  // The slots of the block's computed cells that the plan still holds at their positions.
  PLANNED_CELL_SLOTS planned_cell_slots(BLOCK_CONTEXT& block) const;
  // True when the block's storage and setting are those the plan was made for.
  bool made_for(BLOCK_CONTEXT& block) const { return same_setting(block); }
  // The fused cells of the plan as it stands, made again after each build or update of it.
  FUSED_CELLS& fused_cells();
  // The neighbours of the flat reconstruction as the plan stands, likewise; `nodes` the
  // block's computed cells (their sides at a wall are read from their objects).
  const RECONSTRUCTION_CELLS& reconstruction_cells(
      const DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT& nodes);
  // The end of a step that ran on the plan. Fused cells made for a plan that changed since the
  // step before are given back: a block whose lists change at every step (a moving wet front)
  // makes them again for the next step anyway, and between steps (result writing, the domain
  // update) they would only hold memory. A plan that stays the same keeps them, and so does a
  // small one (the few hundred kilobytes of its fused cells are made again in place).
  void step_ended();
  // The fused cells and the reconstruction's neighbours given back (the time loop is over: while
  // the last results are written and the block is closed they would only hold memory). A step
  // that asks for them again makes them anew, the same.
  void release_stage_tables();

 private:
  friend STEP_PLAN& refresh_step_plan(BLOCK_CONTEXT& block, int32_t threads);
  // True when the block's storage and setting are those the plan was made for.
  bool same_setting(BLOCK_CONTEXT& block) const;
  // Plans again the positions whose list entries changed and those of the block's relinked
  // cells and borders.
  void update(BLOCK_CONTEXT& block, int32_t threads);
  // True when side d of the cell (plan_left to plan_up), its border at storage slot `slot`, has
  // no other cell on the other side (none, or the cell itself at a wall) and its derivative
  // values at that slot.
  bool wall_side(const NODE_2D_FV* node, int32_t d, int32_t slot) const;
  // The flat counts, the list of the other borders and the first cell slot, from the tables.
  void count_flat();
  // The boundaries of the object borders, after count_flat; with `kept` those of the
  // positions `kept_objects` before, which the positions not `replanned` (ascending) keep.
  void plan_boundaries(BLOCK_CONTEXT& block, const std::vector<int32_t>* kept_objects = nullptr,
                       std::vector<PLAN_BOUNDARY>* kept = nullptr,
                       const std::vector<int32_t>* replanned = nullptr);
  // The table entries of border position q + 1, the column of border slots made.
  void set_border(size_t q, const PLAN_BORDER& e) {
    border_slots[q] = e.slot;
    borders[q] = {e.first_slot, e.second_slot};
    border_kinds[q] = plan_border_kind(e);
  }

  // Takes the change marks of the block's computed lists: the plan holds their entries as
  // they stand.
  void mark_lists(BLOCK_CONTEXT& block);

  // What the plan was made from. The entries of the computed lists are not copied: the lists
  // note the positions they write, and the plan reads those written since its marks.
  const BLOCK_CONTEXT* block_ = nullptr;
  uint64_t node_mark_ = 0;
  uint64_t border_mark_ = 0;
  const double* storage_unknowns_ = nullptr;
  int32_t node_capacity_ = 0;
  int32_t border_capacity_ = 0;
  int8_t node_model_ = 0;
  int8_t reconstruction_ = 0;
  bool link_discharges_only_ = false;
  double dx_ = 0.0;
  double dy_ = 0.0;
  FUSED_CELLS fused_;
  RECONSTRUCTION_CELLS reconstruction_cells_;
  // The tables of the positions of the border and cell slots of a small block, kept from one
  // making of the fused cells or reconstruction cells to the next.
  std::vector<int32_t> kept_border_positions_;
  std::vector<int32_t> kept_cell_positions_;
  int64_t stepped_version_ = -1;  // builds + updates at the end of the last step
};

// The block's plan, made on first use and brought up to date with the block's computed lists
// and links (built anew when the storage, node model, reconstruction or cell sizes changed).
STEP_PLAN& refresh_step_plan(BLOCK_CONTEXT& block, int32_t threads);

}  // namespace nolt
