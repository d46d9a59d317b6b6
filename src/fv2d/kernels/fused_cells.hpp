#pragma once
// The fused node work of a wet-and-dry stage: each flat cell chooses the states of its plain
// borders and computes their fluxes itself, from its own and its neighbours' estimations, and
// reads them from registers in its predictor and corrector rates, so that those values are
// kept nowhere. A plain border is then chosen twice, once by each of its cells, with the same
// operations on the same values: the same bits. The borders that go through their objects
// keep their values in the storage, and the cells read them there.
//
// A cell's update writes its estimation, which its neighbours read for their borders: the
// stage computes every cell's new estimation first, with its rates and friction factor in
// registers, and keeps only the estimation, in the cell's three rates (which nothing reads
// after the stage); once every cell has been computed, each cell takes its estimation from
// there, then the Froude limit and the accumulation. The stage is fused only while no cell
// needs the work between its predictor and corrector: a cell whose predicted depth turns
// negative (its outflow is limited through its borders' stored values) or whose new values
// are not numbers (left to its object) sends the whole stage back to the passes that keep the
// borders' values. The first loop writes none of the levels the passes read, so they start
// from the same values, and they write again the rates that it wrote.
//
// A stage that ends the step keeps no estimation either: each cell's Froude limit and
// accumulation follow its rates at once, into its previous level, which only the cell itself
// reads in the stage (its neighbours read its estimation), and the end of the step takes the
// cell's new values from there. The cell's next depth and discharges must be +0.0 before (as
// the end of the step before left them), and its previous depth and discharges the bits of its
// estimation's (as the end of the step before left them too), which the cell checks: the end
// of the step then leaves the next values as they are, the +0.0 it would write, and a stage
// sent back gives every cell it wrote its previous values back from its estimation, so that the
// passes start from the levels as they were. The loop writes no other level. A stage that finds
// next values other than +0.0, or a previous level apart from the estimation (a host that wrote
// one level), is sent back and makes the stages after it keep their estimations.

#include <omp.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>

#include "fv2d/kernels/flat_borders.hpp"
#include "fv2d/kernels/flat_cells.hpp"

namespace nolt {

// What the fused loops read beside the node passes: the plan's fused cells, the choice method
// and slow-flow damping of the borders' states, and the threads' lines of up borders
// (FUSED_CELLS).
struct FUSED_STAGE {
  const FUSED_CELL* cells = nullptr;
  // The distances behind by position; null where the cells' slots follow their positions.
  const FUSED_BEHIND* behind = nullptr;
  int32_t choice_method = 0;
  double slow_strength = 0.0;
  double* lines = nullptr;
  int32_t right_line_length = 1;
  int32_t up_line_length = 1;
  FUSED_CELLS* table = nullptr;  // the plan's, which counts the stages
  // The borders' sides reconstructed linearly from the cells' slopes (flat_linear_sides), not
  // kept.
  bool linear_sides = false;
  // The table's accumulates_at_once when the stage began.
  bool accumulate_at_once = false;
  // The threads' runs of written positions (FUSED_CELLS::written_runs), and the most runs a
  // thread records.
  int32_t* written_runs = nullptr;
  int32_t written_run_capacity = 0;
  // The count and runs of thread t.
  int32_t* written_runs_of(int32_t t) const {
    return written_runs + int64_t{t} * (1 + 2 * int64_t{written_run_capacity});
  }
};

namespace fused_detail {

// The slow-flow value (slow_side_froude) of the cell at slot `slot` along orientation O, or 0
// without the damping (none is read then).
template <int8_t O, class Runs>
[[gnu::always_inline]] inline double slow_value(const Runs& r, int32_t slot, double slow_strength) {
  if (slow_strength == 0.0) return 0.0;
  const double* const c = r.cell(slot);
  return slow_side_froude(c[unknown_depth - 1], c[(O == 1 ? unknown_qx : unknown_qy) - 1]);
}

// The values and fluxes of side D of the cell at position p and slot `self` (its fused cell u
// of the table) into flux (the plain border's: the mass flux and the components by the
// velocity depth) and depth, and its splitting index into s. own_slow is the cell's slow-flow
// value along D's orientation, and the neighbour's is computed into other_slow: the slow-flow
// damping of the border from the two, as flat_border_choice damps it. With Linear the sides
// are those of flat_linear_sides, made here and kept nowhere, and damped from themselves
// (other_slow 0, own_slow not read).
template <int32_t D, bool Linear, class Runs>
[[gnu::always_inline]] inline void plain_side(const Runs& r, const PLAN_CELL& f,
                                              const FUSED_CELL& u, const FUSED_CELLS& table,
                                              int32_t p, int32_t self, int32_t m,
                                              double slow_strength, double own_slow,
                                              double& other_slow, double* flux, double& depth,
                                              uint8_t& s) {
  constexpr int8_t O = D == plan_left || D == plan_right ? 1 : 2;
  constexpr bool second = D == plan_left || D == plan_down;
  const int32_t other = table.neighbour_slot(u, p, D, self);
  PLAN_BORDER e;
  e.slot = f.border_slot[D];
  e.first_slot = second ? other : self;
  e.second_slot = second ? self : other;
  e.orientation = O;
  e.flat = 1;
  // The methods of the fused stage set every value of the splitting indices beyond 2.
  const auto none = [] { return FLAT_CHOICE{}; };
  FLAT_CHOICE c;
  if constexpr (Linear) {
    double left[unknown_qy];
    double right[unknown_qy];
    flat_linear_sides<O, false>(r, e, left, right);
    c = flat_border_choice_from<true, O>(r, e, left, right, m, slow_strength, s, none);
    (void)own_slow;
    other_slow = 0.0;
  } else {
    c = flat_border_choice<true, O>(r, e, m, 0.0, s, none);
    other_slow = slow_value<O>(r, other, slow_strength);
    if (slow_strength != 0.0 && s >= 1 && s <= 5) {
      constexpr int32_t kd = unknown_depth - 1;
      constexpr int32_t kn = O == 1 ? unknown_qx - 1 : unknown_qy - 1;
      const double* const left = r.cell(e.first_slot);
      const double* const right = r.cell(e.second_slot);
      c.depth = c.depth - slow_border_change(left[kd], left[kn], second ? other_slow : own_slow,
                                             right[kd], right[kn], second ? own_slow : other_slow,
                                             slow_strength);
    }
  }
  flat_fluxes<true, flat_components>(c, O, r.length[O - 1], flux);
  depth = c.depth;
}

// The new estimation's depth and discharges of c kept in its rates between the fused loops, and
// taken back into c.
[[gnu::always_inline]] inline void store_new_estimation(const FLAT_CELL& c) {
  c.rhs[0] = c.h;
  c.rhs[1] = c.qx;
  c.rhs[2] = c.qy;
}
[[gnu::always_inline]] inline void kept_new_estimation(FLAT_CELL& c) {
  c.h = c.rhs[0];
  c.qx = c.rhs[1];
  c.qy = c.rhs[2];
}

// True when the previous depth and discharges of c hold the bits of its estimation's.
[[gnu::always_inline]] inline bool previous_is_estimation(const FLAT_CELL& c) {
  return same_level_bits({c.previous[1], c.previous[2], c.previous[3]},
                         {c.estimation[1], c.estimation[2], c.estimation[3]});
}

// The previous depth and discharges of the cells of the runs `runs` (a count, then each run's
// first and last positions) given back from their estimations, which held the same bits when
// the rates loop wrote the new values there.
template <class Work, class Build>
void restore_previous_levels(const FLAT_NODE_PASS& flat, const int32_t* runs) {
  const Work work(flat.arrays);
  for (int32_t r = 1; r <= runs[0]; ++r)
    for (int32_t p = runs[2 * r - 1]; p <= runs[2 * r]; ++p) {
      const FLAT_CELL c = work.cell(flat.slots ? flat.slots[p - 1] : flat.first_slot + p - 1);
      c.previous[1] = c.estimation[1];
      c.previous[2] = c.estimation[2];
      c.previous[3] = c.estimation[3];
    }
}

// The Manning factors of n cells (manning_friction_factors), four at a time in the AVX2 build.
template <class Build>
[[gnu::always_inline]] inline void manning_factors(const double* h, const double* qx,
                                                   const double* qy, const double* k, double* f,
                                                   int32_t n) {
  if constexpr (std::is_void_v<Build>)
    manning_friction_factors(h, qx, qy, k, f, n);
  else
    manning_friction_factors_quads(h, qx, qy, k, f, n);
}

// Marks the stage sent back, for this thread and, before the loop's barrier, for all.
[[gnu::always_inline]] inline void sent_back(bool& through, bool& fused_through) {
  through = false;
#pragma omp atomic write
  fused_through = false;
}

}  // namespace fused_detail

// True when a wet-and-dry stage of these codes may run fused: the states of code 4 (the flow
// direction first) by a choice method that sets every value of a splitting index beyond 2 (1,
// 4, or 5 when the cells have a coefficient 2); the mass flux first and the components by the
// velocity depth ahead of the predictor, the follow-up code being the ahead code; a predictor
// with friction and the depth update alone; a corrector of the momentum rates, discharge
// update and accumulation without friction.
inline bool fused_wetanddry_codes(int32_t state_code, int32_t method,
                                  int32_t cell_coefficient_width, int32_t predictor_border_code,
                                  int32_t ahead_code, int32_t follow_up_code,
                                  const FLAT_NODE_CODES& predictor,
                                  const FLAT_NODE_CODES& corrector) {
  const FLAT_FLUX_WORK w = flat_flux_work(predictor_border_code, ahead_code);
  const FLAT_FLUX_WORK first = flat_flux_work(predictor_border_code);
  return state_code == 4 &&
         (method == 1 || method == 4 || (method == 5 && cell_coefficient_width >= 2)) &&
         first.mass && ahead_code != 0 && follow_up_code == ahead_code && w.mass &&
         w.components == flat_components && predictor.friction && predictor.depth &&
         !predictor.momentum && !predictor.discharges && !predictor.accumulate &&
         corrector == flat_residual_work(3);
}

// The new estimation of every cell of positions 1 to n with its plain borders chosen in it: the
// predictor's friction, rates and depth (codes P), then the corrector's rates and discharges
// (codes C) from that depth, as the node passes compute them; the depth and discharges stored
// in the cell's rates 1 to 3, the rates and friction factors not. False on some thread (in
// `fused`) when a cell's predicted depth is negative or its values are not numbers.
//
// With InNext (a stage that ends the step) the estimation is not kept: the cell's Froude limit
// and accumulation with the stage weight follow at once, into its previous depth and
// discharges, from its next values, which the loop reads for that cell alone and which must be
// +0.0, its previous values holding the bits of its estimation's (else the stage is sent back,
// and the table's accumulates_at_once cleared); each thread records the runs of positions it
// wrote so (`fused.written_runs`). With Linear the plain borders' sides are reconstructed
// linearly.
template <FLAT_NODE_CODES P, FLAT_NODE_CODES C, bool InNext, bool Linear, class Runs,
          class Build = void>
void fused_rates_loop(const FLAT_NODE_PASS& flat, const FUSED_STAGE& fused, const Runs& r,
                      int32_t n, int32_t chunk, double weight, bool& fused_through) {
  using namespace fused_detail;
  using Work = PURE_WATER_CELL_WORK;
  const Work work(flat.arrays);
  const PLAN_CELL* const cells = flat.cells;
  const int32_t* const slots = flat.slots;
  const int32_t first_slot = flat.first_slot;
  const FUSED_CELL* const sides = fused.cells;
  const FUSED_BEHIND* const distances = fused.behind;
  const int32_t m = fused.choice_method;
  const double slow = fused.slow_strength;
  // The thread's lines: the right and the up border of position q at entry q mod the length
  // of its line, written in this thread's current run of positions.
  constexpr int32_t width = fused_line_width;
  const int32_t right_mask = fused.right_line_length - 1;
  const int32_t up_mask = fused.up_line_length - 1;
  double* const rights =
      fused.lines + int64_t{omp_get_thread_num()} *
                        (int64_t{fused.right_line_length} + fused.up_line_length) * width;
  double* const ups = rights + int64_t{fused.right_line_length} * width;
  int32_t last = -1;      // the position this thread worked last
  int32_t run_start = 0;  // the first of the run of positions that ends at `last`
  bool through = true;    // this thread found no cell that sends the stage back
  // With InNext, the count and runs of positions whose previous levels this thread wrote: the
  // run being written ends at written_last.
  int32_t* const written = InNext ? fused.written_runs_of(omp_get_thread_num()) : nullptr;
  const int32_t written_capacity = fused.written_run_capacity;
  int32_t runs = 0;
  int32_t written_last = 0;
  auto slot_of = [&](int32_t p) { return slots ? slots[p - 1] : first_slot + p - 1; };
  // How far back lie the cells that computed the left and down borders of the cell at
  // position p, its fused cell u; 0 none.
  const auto back = [&](const FUSED_CELL& u, int32_t p, int32_t bit, int32_t d,
                        int16_t FUSED_BEHIND::*distance) -> int32_t {
    if ((u.plain_sides & (1 << bit)) == 0) return 0;
    return distances ? distances[p - 1].*distance : -int32_t{u.neighbour_offset[d]};
  };
  // The entry of the line `line` for the border computed `offset` positions back from p, in
  // this thread's run; null where that cell did not compute it.
  const auto entry_behind = [&](int32_t p, int32_t offset, double* line, int32_t mask) -> double* {
    const int32_t q = p - offset;
    if (offset != 0 && q >= run_start) [[likely]]
      return line + int64_t{q & mask} * width;
    return nullptr;
  };
  // The cells go by batches of fused_batch positions: the right and up borders of each cell of
  // the batch into the lines, then the predictor of each, then the corrector of each. Each of
  // the three loops holds one part of a cell's work, whose chains of quotients and roots then
  // run beside those of the next cells. A cell's own slow-flow values along x and y come with
  // the border read from the lines, else are computed. The bits are those of a cell worked
  // whole: the same operations on the same values.
  const int32_t batches = (n + fused_batch - 1) / fused_batch;
  // At least `chunk` positions a chunk: a thread's runs stay as few as the room made for them.
  const int32_t batch_chunk = (chunk + fused_batch - 1) / fused_batch;
#pragma omp for schedule(guided, batch_chunk)
  for (int32_t k = 1; k <= batches; ++k) {
    // Once sent back, the thread's other cells are worked again by the passes.
    if (!through) [[unlikely]]
      continue;
    const int32_t first = (k - 1) * fused_batch + 1;
    const int32_t end = std::min(n, k * fused_batch);
    if (first != last + 1) {
      run_start = first;
      if constexpr (InNext) {
        if (runs > 0) written[2 * runs] = written_last;
        // A run the thread cannot record sends the stage back before it writes.
        if (runs == written_capacity) [[unlikely]] {
          sent_back(through, fused_through);
          continue;
        }
        ++runs;
        written[2 * runs - 1] = first;
        written_last = first - 1;
      }
    }
    last = end;
    // The lines of the next batch's cells (two cells' runs of four a line) are asked for
    // while this one is worked.
    for (int32_t q = end + 1; q <= std::min(n, end + fused_batch); q += 2)
      work.prefetch(slot_of(q));
    // The splitting indices of the batch's right and up borders.
    uint8_t batch_splitting[fused_batch][2];
    for (int32_t p = first; p <= end; ++p) {
      const PLAN_CELL& f = cells[p - 1];
      const FUSED_CELL& u = sides[p - 1];
      const int32_t s = slot_of(p);
      auto compute = [&](auto d, const double* own_entry, double* e, uint8_t& split) {
        constexpr int32_t D = decltype(d)::value;
        constexpr int32_t O = D == plan_right ? 0 : 1;
        const double own_slow = own_entry ? own_entry[fused_line_slow]
                                : Linear  ? 0.0
                                          : slow_value<O + 1>(r, s, slow);
        double other_slow;
        double depth;
        plain_side<D, Linear>(r, f, u, *fused.table, p, s, m, slow, own_slow, other_slow, e, depth,
                              split);
        e[fused_line_depth] = depth;
        e[fused_line_slow] = other_slow;
      };
      uint8_t* const split = batch_splitting[p - first];
      split[0] = split[1] = 0;
      if (u.plain_sides & (1 << plan_right)) [[likely]]
        compute(std::integral_constant<int32_t, plan_right>{},
                entry_behind(p, back(u, p, fused_behind_left, plan_left, &FUSED_BEHIND::left),
                             rights, right_mask),
                rights + int64_t{p & right_mask} * width, split[0]);
      if (u.plain_sides & (1 << plan_up)) [[likely]]
        compute(std::integral_constant<int32_t, plan_up>{},
                entry_behind(p, back(u, p, fused_behind_down, plan_down, &FUSED_BEHIND::down), ups,
                             up_mask),
                ups + int64_t{p & up_mask} * width, split[1]);
    }
    // A byte store may alias every value the cells read: after the borders. Each flat
    // border's index has one writer.
    uint8_t* const split = r.splitting - 1;
    for (int32_t p = first; p <= end; ++p) {
      const PLAN_CELL& f = cells[p - 1];
      const uint8_t sides_of = sides[p - 1].plain_sides;
      if (sides_of & (1 << plan_right))
        split[f.border_slot[plan_right]] = batch_splitting[p - first][0];
      if (sides_of & (1 << plan_up)) split[f.border_slot[plan_up]] = batch_splitting[p - first][1];
    }
    // The predictor of each cell of the batch, then the corrector of each: the borders' fluxes
    // and depths, and the predicted depth and friction factor, kept between the two.
    struct BATCH_CELL {
      const double* fluxes[4];
      double side_depths[4];
      double h;
      double friction;
    };
    BATCH_CELL batch[fused_batch];
    // The left and down borders computed here where no cell before computed them.
    double side_fluxes[fused_batch][2][width];
    // With Manning's law the predictors' friction factors come first, from the estimations,
    // for the whole batch at once; the predictors then take them.
    constexpr bool manning_ahead = P.friction && P.manning;
    constexpr FLAT_NODE_CODES predictor_codes =
        manning_ahead ? flat_cell_detail::without_friction(P) : P;
    double batch_friction[fused_batch];
    if constexpr (manning_ahead) {
      double depth[fused_batch];
      double qx[fused_batch];
      double qy[fused_batch];
      double roughness[fused_batch];
      for (int32_t p = first; p <= end; ++p) {
        const int32_t s = slot_of(p);
        const double* const e = work.cell(s).estimation;
        depth[p - first] = e[1];
        qx[p - first] = e[2];
        qy[p - first] = e[3];
        roughness[p - first] = work.roughness(s);
      }
      manning_factors<Build>(depth, qx, qy, roughness, batch_friction, end - first + 1);
    }
    for (int32_t p = first; p <= end; ++p) {
      const PLAN_CELL& f = cells[p - 1];
      const FUSED_CELL& u = sides[p - 1];
      const int32_t s = slot_of(p);
      BATCH_CELL& b = batch[p - first];
      uint8_t splitting[2] = {0, 0};
      auto stored = [&](int32_t d) {
        b.fluxes[d] = r.fluxes_of(f.border_slot[d]);
        b.side_depths[d] = r.values_of(f.border_slot[d])[unknown_depth - 1];
      };
      auto ahead = [&](int32_t d, const double* e) {
        b.fluxes[d] = e;
        b.side_depths[d] = e[fused_line_depth];
      };
      auto behind = [&](auto d, int32_t offset, double* line, int32_t mask, double* here,
                        uint8_t& split) {
        constexpr int32_t D = decltype(d)::value;
        constexpr int32_t O = D == plan_left ? 0 : 1;
        if (const double* e = entry_behind(p, offset, line, mask)) [[likely]] {
          ahead(D, e);
        } else if (u.plain_sides & (1 << D)) [[likely]] {
          const double own_slow = Linear ? 0.0 : slow_value<O + 1>(r, s, slow);
          double other_slow;
          plain_side<D, Linear>(r, f, u, *fused.table, p, s, m, slow, own_slow, other_slow, here,
                                b.side_depths[D], split);
          b.fluxes[D] = here;
        } else {
          stored(D);
        }
      };
      // The two sides along one orientation o: the lower one (left, down) behind or here, the
      // upper one (right, up) from this position's entry of the line.
      auto along = [&](auto lower, int32_t upper, int32_t offset, double* line, int32_t mask,
                       int32_t o) {
        behind(lower, offset, line, mask, side_fluxes[p - first][o], splitting[o]);
        if (u.plain_sides & (1 << upper)) [[likely]]
          ahead(upper, line + int64_t{p & mask} * width);
        else
          stored(upper);
      };
      along(std::integral_constant<int32_t, plan_left>{}, plan_right,
            back(u, p, fused_behind_left, plan_left, &FUSED_BEHIND::left), rights, right_mask, 0);
      along(std::integral_constant<int32_t, plan_down>{}, plan_up,
            back(u, p, fused_behind_down, plan_down, &FUSED_BEHIND::down), ups, up_mask, 1);
      auto side_depth = [&](int32_t d) { return b.side_depths[d]; };
      FLAT_CELL predicted = work.cell(s);
      if constexpr (manning_ahead) predicted.friction = batch_friction[p - first];
      work.template rates_and_update_from<predictor_codes, false>(predicted, s, b.fluxes,
                                                                  side_depth);
      if (Work::template not_a_number<P>(predicted) || predicted.h < 0.0) [[unlikely]] {
        sent_back(through, fused_through);
        break;
      }
      b.h = predicted.h;
      b.friction = predicted.friction;
      // Last: a byte store may alias every value the cell read.
      const uint8_t sides_of = u.plain_sides;
      if (sides_of & (1 << fused_keeps_left)) split[f.border_slot[plan_left]] = splitting[0];
      if (sides_of & (1 << fused_keeps_down)) split[f.border_slot[plan_down]] = splitting[1];
    }
    if (!through) [[unlikely]]
      continue;
    for (int32_t p = first; p <= end; ++p) {
      const int32_t s = slot_of(p);
      const BATCH_CELL& b = batch[p - first];
      auto side_depth = [&](int32_t d) { return b.side_depths[d]; };
      // The corrector reads the predicted depth with the discharges of the estimation, and the
      // predictor's friction factor.
      FLAT_CELL c = work.cell(s);
      c.h = b.h;
      c.friction = b.friction;
      work.template rates_and_update_from<C, false>(c, s, b.fluxes, side_depth);
      // The corrector leaves to the objects the cells whose Froude limit finds them not numbers:
      // without friction in its codes, exactly those of not_a_number.
      static_assert(!C.friction);
      if (Work::template not_a_number<C>(c)) [[unlikely]] {
        sent_back(through, fused_through);
        break;
      }
      if constexpr (InNext) {
        // The next values must be +0.0; the previous level takes the cell's new values, and a
        // stage sent back gives the cell its values back from the estimation: both must hold
        // the same bits.
        if ((std::bit_cast<uint64_t>(c.next[1]) | std::bit_cast<uint64_t>(c.next[2]) |
             std::bit_cast<uint64_t>(c.next[3])) != 0 ||
            !previous_is_estimation(c)) [[unlikely]] {
          sent_back(through, fused_through);
#pragma omp atomic write
          fused.table->accumulates_at_once = false;
          break;
        }
        // The values are numbers: the limit finds them so.
        work.template limit_froude_estimation<C>(c);
        Work::store_previous(c, Work::accumulated(c, weight));
        written_last = p;
      } else {
        store_new_estimation(c);
      }
    }
  }
  if constexpr (InNext) {
    if (runs > 0) written[2 * runs] = written_last;
    written[0] = runs;
  }
}

// The update of every cell of positions 1 to n to the estimation the rates loop kept, then as
// the corrector (codes C): the Froude limit of the estimation, the accumulation with the stage
// weight, and with End the end of the step, marking the cells left dry in `step_end`. With
// InNext (and End) the rates loop has done all but the end of the step, whose next values it
// left in the previous level, and the next values in the storage at +0.0.
template <FLAT_NODE_CODES C, bool End, bool InNext = false, class Build = void>
void fused_update_loop(const FLAT_NODE_PASS& flat, int32_t n, int32_t chunk, double weight,
                       DRYING_MARKS* step_end) {
  static_assert(End || !InNext);
  using Work = PURE_WATER_CELL_WORK;
  const Work work(flat.arrays);
  const int32_t* const slots = flat.slots;
  const int32_t first_slot = flat.first_slot;
  const int32_t thread = omp_get_thread_num();
#pragma omp for schedule(guided, chunk)
  for (int32_t p = 1; p <= n; ++p) {
    FLAT_CELL c = work.cell(slots ? slots[p - 1] : first_slot + p - 1);
    if constexpr (InNext) {
      if (work.end_of_step_from_previous(c)) [[unlikely]]
        step_end->record(thread, p);
      continue;
    }
    fused_detail::kept_new_estimation(c);
    // The rates loop found these values numbers: the limit finds them so again.
    work.template limit_froude_estimation<C>(c);
    if constexpr (End) {
      if (work.end_of_step(c, Work::accumulated(c, weight))) [[unlikely]]
        step_end->record(thread, p);
    } else {
      Work::template store_estimation<true, true>(c);
      Work::store_next(c, Work::accumulated(c, weight));
    }
  }
}

// The codes of the predictor and corrector passes as types, for the fused loops: calls
// f(FLAT_CODES<P>{}, FLAT_CODES<C>{}) for the codes fused_wetanddry_codes accepts (either
// friction law); false, without calling f, otherwise.
template <class F>
bool with_fused_codes(const FLAT_NODE_CODES& predictor, const FLAT_NODE_CODES& corrector, F&& f) {
  using namespace flat_cell_detail;
  static constexpr FLAT_NODE_CODES c = flat_residual_work(3);
  if (corrector != c) return false;
  bool called = false;
  auto with = [&](auto p) {
    if (predictor == decltype(p)::codes) {
      f(p, FLAT_CODES<c>{});
      called = true;
    }
  };
  with(FLAT_CODES<with_friction(flat_residual_work(2), true)>{});
  with(FLAT_CODES<with_friction(flat_residual_work(2), false)>{});
  with(FLAT_CODES<with_friction(flat_residual_work(5), true)>{});
  with(FLAT_CODES<with_friction(flat_residual_work(5), false)>{});
  return called;
}

// The fused stage over positions 1 to n: the rates of every cell, then, unless a cell sent
// the stage back (false returned, in every thread), their updates and with `step_end` the end
// of the step. A stage that ends the step while the table lets it accumulates each cell as it
// goes. Build tells apart the copies of the loops compiled for another instruction set
// (fused_wetanddry_range_avx2): each of its values instantiates loops of their own.
template <class Build = void>
bool fused_wetanddry_range(const FLAT_NODE_PASS& predictor, const FLAT_NODE_PASS& corrector,
                           const FUSED_STAGE& fused, const STEP_PLAN& plan, int32_t n,
                           int32_t chunk, double weight, DRYING_MARKS* step_end,
                           bool& fused_through) {
  const bool in_next = step_end && fused.accumulate_at_once;
  with_fused_codes(predictor.codes, corrector.codes, [&](auto p, auto c) {
    constexpr FLAT_NODE_CODES P = decltype(p)::codes;
    constexpr FLAT_NODE_CODES C = decltype(c)::codes;
    const PURE_WATER_BORDER_RUNS r(plan);
    auto rates = [&](auto in_next_values, auto linear) {
      fused_rates_loop<P, C, decltype(in_next_values)::value, decltype(linear)::value,
                       PURE_WATER_BORDER_RUNS, Build>(predictor, fused, r, n, chunk, weight,
                                                      fused_through);
    };
    using yes = std::true_type;
    using no = std::false_type;
    if (fused.linear_sides)
      in_next ? rates(yes{}, yes{}) : rates(no{}, yes{});
    else
      in_next ? rates(yes{}, no{}) : rates(no{}, no{});
    // After the loop's barrier every thread reads the same outcome.
    bool through;
#pragma omp atomic read
    through = fused_through;
    if (!through) {
      // Every thread gives back the previous levels it wrote before the passes read them.
      if (in_next) {
        fused_detail::restore_previous_levels<PURE_WATER_CELL_WORK, Build>(
            predictor, fused.written_runs_of(omp_get_thread_num()));
#pragma omp barrier
      }
      return;
    }
    if (in_next)
      fused_update_loop<C, true, true, Build>(corrector, n, chunk, weight, step_end);
    else if (step_end)
      fused_update_loop<C, true, false, Build>(corrector, n, chunk, weight, step_end);
    else
      fused_update_loop<C, false, false, Build>(corrector, n, chunk, weight, step_end);
  });
  bool through;
#pragma omp atomic read
  through = fused_through;
  return through;
}

// fused_wetanddry_range compiled for processors with AVX2 (fused_cells_avx2.cpp): the same
// operations on the same values, each IEEE operation rounded as in the default build (no
// fused multiply-add), so the same bits; the three-operand forms of the instructions leave the
// loops' long chains fewer moves between registers.
bool fused_wetanddry_range_avx2(const FLAT_NODE_PASS& predictor, const FLAT_NODE_PASS& corrector,
                                const FUSED_STAGE& fused, const STEP_PLAN& plan, int32_t n,
                                int32_t chunk, double weight, DRYING_MARKS* step_end,
                                bool& fused_through);

// Whether the fused stage, and the slopes of a linear reconstruction before it
// (flat_gradients.hpp), may take their AVX2 builds where the processor has it (true unless a
// test asks for the default builds).
inline bool& fused_stage_avx2_allowed() {
  static bool allowed = true;
  return allowed;
}

// The fused stage in the build the processor runs best.
inline bool run_fused_wetanddry_range(const FLAT_NODE_PASS& predictor,
                                      const FLAT_NODE_PASS& corrector, const FUSED_STAGE& fused,
                                      const STEP_PLAN& plan, int32_t n, int32_t chunk,
                                      double weight, DRYING_MARKS* step_end, bool& fused_through) {
  if (fused_stage_avx2_allowed() && processor_runs_avx2())
    return fused_wetanddry_range_avx2(predictor, corrector, fused, plan, n, chunk, weight, step_end,
                                      fused_through);
  return fused_wetanddry_range(predictor, corrector, fused, plan, n, chunk, weight, step_end,
                               fused_through);
}

}  // namespace nolt
