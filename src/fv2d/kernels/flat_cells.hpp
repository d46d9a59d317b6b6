#pragma once
// The node work of a step on the block storage itself: for a pure-water cell whose values and
// whose four borders' values all lie in the block storage, the friction, rates, update, Froude
// limit, Runge-Kutta accumulation and level copy read and write the storage runs by slot,
// without reaching the cell or border objects. Each function does the floating-point
// operations of the cell operation it stands for, in the same order, so the states are the
// same to the bit; the node passes use them only for the codes they know
// (`flat_node_codes`) and go through the objects otherwise.
//
// Slots: a cell's storage slot and the storage slots of its left, right, down and up borders.
// Runs: unknown k of cell s at place p (1 next, 2 previous, 3 estimation) is
// unknowns[(p - 1) level_stride + n (s - 1) + k - 1], one array per level; rates, sources,
// coefficients and fluxes are runs of their widths by slot; the border states' chosen values
// are n doubles per border.

#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "core/numerics/interpolation.hpp"
#include "fv2d/cells/cell_arithmetic.hpp"
#include "fv2d/cells/cell_storage.hpp"
#include "fv2d/domain/drying_marks.hpp"
#include "fv2d/kernels/step_plan.hpp"

namespace nolt {

class BLOCK_CONTEXT;
class NODE_2D_PURE_WATER;
template <class Cell, bool Direct>
struct NODE_CALLS;

// The storage runs of a block's cells and borders and the block values the node work reads.
struct FLAT_CELL_ARRAYS {
  int32_t unknown_count = 0;   // n
  double* unknowns = nullptr;  // the next values; the previous values and estimations follow
  int64_t level_stride = 0;    // doubles from one level's array to the next
  double* coefficients = nullptr;
  int32_t coefficient_width = 0;
  double* rhs = nullptr;
  int32_t rhs_width = 0;
  double* source = nullptr;
  int32_t source_width = 0;
  const double* state_values = nullptr;  // the border states' chosen values
  const double* fluxes = nullptr;
  int32_t flux_width = 0;
  double area = 0.0;  // dx dy: the area of every flat cell
  double time_step = 0.0;
  double dy = 0.0;
  double max_froude = 0.0;
  int32_t friction_law = 0;
};

// The block's runs and values for its stage; nullopt when the storage lacks a run the node work
// reads (fewer than four unknowns, three rates, four sources, one coefficient or six fluxes, or
// no border states), so that the passes go through the objects.
std::optional<FLAT_CELL_ARRAYS> flat_cell_arrays(BLOCK_CONTEXT& block);

// What the node work of one pass computes, from its friction and residual codes.
struct FLAT_NODE_CODES {
  bool friction = false;      // friction code 1: the factors of "Friction Law" (2 to 7)
  bool manning = false;       // the law is Manning's (3)
  bool continuity = false;    // depth rate from the fluxes and sources 1 and 4
  bool sources_only = false;  // depth rate from sources 1 and 4 alone
  bool momentum = false;      // discharge rates and the scaled friction factors
  bool depth = false;         // explicit depth update
  bool discharges = false;    // semi-implicit discharge update
  bool accumulate = false;    // the flow's Runge-Kutta accumulation
  bool operator==(const FLAT_NODE_CODES&) const = default;
};

// The work of residual (and update, accumulation) code 1, 2, 3 or 5 without friction; nothing
// for any other code.
constexpr FLAT_NODE_CODES flat_residual_work(int32_t residual) {
  FLAT_NODE_CODES c;
  switch (residual) {
    case 1:
      c.continuity = c.momentum = c.depth = c.discharges = c.accumulate = true;
      break;
    case 2:
      c.continuity = c.depth = true;
      break;
    case 3:
      c.momentum = c.discharges = c.accumulate = true;
      break;
    case 5:
      c.sources_only = c.depth = c.accumulate = true;
      break;
    default:
      break;
  }
  return c;
}

// The node work of residual (and update, accumulation) code `residual` after friction code
// `friction` under `law`; nullopt for codes the flat work does not do (the pass then goes through
// the objects): residual codes other than 1, 2, 3 and 5, friction codes 2, 4 and 5, and law 1,
// which stops.
std::optional<FLAT_NODE_CODES> flat_node_codes(int32_t friction, int32_t law, int32_t residual);

// The codes of a node loop as a type, so that the loop is compiled for them alone.
template <FLAT_NODE_CODES C>
struct FLAT_CODES {
  static constexpr FLAT_NODE_CODES codes = C;
};

namespace flat_cell_detail {
constexpr FLAT_NODE_CODES with_friction(FLAT_NODE_CODES c, bool manning) {
  c.friction = true;
  c.manning = manning;
  return c;
}
// The same codes without their friction (a factor the caller gives the cell).
constexpr FLAT_NODE_CODES without_friction(FLAT_NODE_CODES c) {
  c.friction = false;
  c.manning = false;
  return c;
}
template <int32_t Residual, class F>
bool call_with_codes_of(const FLAT_NODE_CODES& c, F& f) {
  constexpr FLAT_NODE_CODES work = flat_residual_work(Residual);
  if (c == work) {
    f(FLAT_CODES<work>{});
  } else if (c == with_friction(work, true)) {
    f(FLAT_CODES<with_friction(work, true)>{});
  } else if (c == with_friction(work, false)) {
    f(FLAT_CODES<with_friction(work, false)>{});
  } else {
    return false;
  }
  return true;
}
}  // namespace flat_cell_detail

// Calls f(FLAT_CODES<c>{}) with the codes c of flat_node_codes (any friction, residual code 1, 2,
// 3 or 5) or of nothing to compute (the level copy's), so that a pass runs one loop compiled
// for its codes; false, without calling f, for any other codes.
template <class F>
bool with_flat_codes(const FLAT_NODE_CODES& c, F&& f) {
  using namespace flat_cell_detail;
  if (call_with_codes_of<1>(c, f) || call_with_codes_of<2>(c, f) || call_with_codes_of<3>(c, f) ||
      call_with_codes_of<5>(c, f))
    return true;
  if (c != FLAT_NODE_CODES{}) return false;
  f(FLAT_CODES<FLAT_NODE_CODES{}>{});
  return true;
}

// True when level copy mode `mode` is the general copy (neither 'F' nor a carriage return).
inline bool flat_copy_mode(int32_t mode) { return mode != 'F' && mode != 13; }

// The flat work of one node pass over the computed cells: the plan's cells, the runs and the
// pass's codes. A position goes through the storage when its plan cell is flat, and through
// the cell's own operations otherwise.
struct FLAT_NODE_PASS {
  const PLAN_CELL* cells = nullptr;  // null: every position through the objects
  const uint8_t* flat = nullptr;     // the flat marks of the plan's cells
  // The storage slots of the plan's cells; null when they follow the positions from first_slot.
  const int32_t* slots = nullptr;
  int32_t first_slot = 0;
  FLAT_CELL_ARRAYS arrays;
  FLAT_NODE_CODES codes;
};

// True for the cell calls of the pure-water class, the one class whose loops have flat forms:
// the flat passes are made for pure-water blocks only.
template <class Calls>
inline constexpr bool flat_cell_class =
    std::is_same_v<Calls, NODE_CALLS<NODE_2D_PURE_WATER, true>> ||
    std::is_same_v<Calls, NODE_CALLS<NODE_2D_PURE_WATER, false>>;

// The pass of the plan (null: none) for a block of node model `node_model`: flat only for
// pure-water cells (node model 21) with the runs and codes the flat work needs.
FLAT_NODE_PASS flat_node_pass(const STEP_PLAN* plan, int32_t node_model,
                              const std::optional<FLAT_CELL_ARRAYS>& arrays,
                              const std::optional<FLAT_NODE_CODES>& codes);
// The same for the end of a step, the Froude limit of the next values and the level copy by
// mode `mode`: flat for the general copy only.
FLAT_NODE_PASS flat_level_copy_pass(const STEP_PLAN* plan, int32_t node_model,
                                    const std::optional<FLAT_CELL_ARRAYS>& arrays, int32_t mode);

// The flat work of the end of a step (Froude limit of the next values, level copy, drying
// marks): its pass, and the marks to record into when the flat cells may end the step inside
// the node pass of the block's last stage, right after each cell's accumulation (null
// otherwise). They may when nothing between that pass and the end reads or writes the cells
// (no strong condition, no convergence record, no age integral): the end of a cell reads that
// cell alone, so each cell ends with the same values. The stages before the last leave their
// accumulations in the next values, which the last stage's accumulation reads.
struct FLAT_STEP_END {
  FLAT_NODE_PASS pass;
  DRYING_MARKS* in_last_stage = nullptr;
};
FLAT_STEP_END flat_step_end(BLOCK_CONTEXT& block, DRYING_MARKS& drying_marks,
                            const STEP_PLAN* plan, const std::optional<FLAT_CELL_ARRAYS>& arrays);

// ---- the work of one cell

namespace flat_cell_detail {
inline constexpr double gravity = pure_water_gravity;
inline constexpr double dry_depth = pure_water_dry_depth;

// The Froude limit of a wet level's depth h and discharges qx, qy, once the bound below says
// the discharges may have to be scaled: whether they are, and by what factor.
struct FROUDE_SCALE {
  bool scale = false;
  double factor = 1.0;
};
// Out of line (flat_cells.cpp): every build of the loops calls the one copy.
[[gnu::noinline]] FROUDE_SCALE froude_scale(double h, double qx, double qy, double max_froude);
}  // namespace flat_cell_detail

// limit_node_froude_number on a wet level (depth h at least dry_depth): the discharges qx, qy
// scaled down to the block's "Maximum Froude". Where the bound below does not settle it,
// `numbers()` is asked first whether the values may be scaled: false leaves qx and qy as they
// are and is returned.
template <class Numbers>
[[gnu::always_inline]] inline bool flat_scale_to_froude(double h, double& qx, double& qy,
                                                        double max_froude, Numbers&& numbers) {
  using namespace flat_cell_detail;
  // |qx| + |qy| bounds the discharge norm from above: a cell whose bound leaves it clearly
  // below the limit is not scaled, which the exact Froude number would decide the same way.
  // The test compares the squares, (|qx| + |qy|)^2 against max_froude^2 g h^3, without the
  // quotient and root of the Froude number: the margin of 1e-8 covers the rounding of both
  // sides many times over, and a right side that is not a clearly normal number (an
  // underflow, a negative or NaN limit) passes no cell, so that a cell passed is one the
  // exact test leaves too. A bound found below the limit is a number, and so are h, qx and qy.
  const double sum = std::fabs(qx) + std::fabs(qy);
  const double limit =
      max_froude >= 0.0 ? max_froude * max_froude * gravity * (h * h * h) : 0.0;
  if (limit >= 0x1p-960 && sum * sum * (1.0 + 1e-8) < limit) [[likely]]
    return true;
  if (!numbers()) return false;
  const FROUDE_SCALE s = froude_scale(h, qx, qy, max_froude);
  if (s.scale) {
    qx *= s.factor;
    qy *= s.factor;
  }
  return true;
}
[[gnu::always_inline]] inline void flat_scale_to_froude(double h, double& qx, double& qy,
                                                        double max_froude) {
  flat_scale_to_froude(h, qx, qy, max_froude, [] { return true; });
}

// The depth and discharges of one level of a cell.
struct FLAT_LEVEL {
  double h, qx, qy;
};

// True when the two levels hold the same bits (a sign of zero and a NaN's payload count).
[[gnu::always_inline]] inline bool same_level_bits(const FLAT_LEVEL& a, const FLAT_LEVEL& b) {
  using std::bit_cast;
  return ((bit_cast<uint64_t>(a.h) ^ bit_cast<uint64_t>(b.h)) |
          (bit_cast<uint64_t>(a.qx) ^ bit_cast<uint64_t>(b.qx)) |
          (bit_cast<uint64_t>(a.qy) ^ bit_cast<uint64_t>(b.qy))) == 0;
}

// One cell in a node loop: its unknowns at the three levels, its rates and sources, and the
// depth and discharges of its estimation as the work so far left them (stored when the work
// says so, so that none is read back from the storage).
struct FLAT_CELL {
  double* next = nullptr;  // unknown 1 at each level
  double* previous = nullptr;
  double* estimation = nullptr;
  double* rhs = nullptr;
  double* source = nullptr;
  double h = 0.0;
  double qx = 0.0;
  double qy = 0.0;
  // The friction factor, and the rates and scaled factors to store.
  double friction = 0.0;
  double depth_rate = 0.0;
  double qx_rate = 0.0;
  double qy_rate = 0.0;
  double qx_factor = 0.0;
  double qy_factor = 0.0;
};

// The node work of one cell on the storage runs, one operation after another. A loop keeps one of
// these as a local copy of the block's runs and values, so that the stores into the runs (doubles,
// which may alias the values of arrays held elsewhere) force no reloads of them. The widths of
// the unknown, rate, source, coefficient and flux runs are fixed at compile time where the
// template gives them (the slot arithmetic then folds into the addresses), else read from the
// arrays (0).
template <int32_t Unknowns = 0, int32_t Rates = 0, int32_t Sources = 0, int32_t Coefficients = 0,
          int32_t Fluxes = 0>
class FLAT_CELL_WORK_OF {
 public:
  explicit FLAT_CELL_WORK_OF(const FLAT_CELL_ARRAYS& a)
      : next_(a.unknowns),
        level_stride_(a.level_stride),
        unknown_count_(a.unknown_count),
        rhs_(a.rhs),
        rhs_width_(a.rhs_width),
        source_(a.source),
        source_width_(a.source_width),
        coefficients_(a.coefficients),
        coefficient_width_(a.coefficient_width),
        fluxes_(a.fluxes),
        flux_width_(a.flux_width),
        state_values_(a.state_values),
        area_(a.area),
        inverse_area_(exact_inverse(a.area)),
        time_step_(a.time_step),
        dy_(a.dy),
        max_froude_(a.max_froude),
        friction_law_(a.friction_law) {}

  // True when the arrays' runs have the widths the template fixes.
  static bool fits(const FLAT_CELL_ARRAYS& a) {
    return (Unknowns == 0 || a.unknown_count == Unknowns) && (Rates == 0 || a.rhs_width == Rates) &&
           (Sources == 0 || a.source_width == Sources) &&
           (Coefficients == 0 || a.coefficient_width == Coefficients) &&
           (Fluxes == 0 || a.flux_width == Fluxes);
  }

  // The cell at slot s, with the depth and discharges of its estimation.
  [[gnu::always_inline]] FLAT_CELL cell(int32_t s) const {
    FLAT_CELL c;
    c.next = slot_run(next_, s, unknowns());
    c.previous = c.next + level_stride_;
    c.estimation = c.previous + level_stride_;
    c.rhs = slot_run(rhs_, s, Rates > 0 ? Rates : rhs_width_);
    c.source = slot_run(source_, s, Sources > 0 ? Sources : source_width_);
    c.h = c.estimation[1];
    c.qx = c.estimation[2];
    c.qy = c.estimation[3];
    return c;
  }

  // Friction, rates and update of the cell at slot s with border slots sides[0..3] (left,
  // right, down, up), as compute_node_friction_pure_water, compute_node_residual_pure_water and
  // update_node_unknowns_pure_water of the codes. The friction factors are stored (the cell's
  // own operation would store the same again); the rates and the estimation are left in c.
  template <FLAT_NODE_CODES C>
  [[gnu::always_inline]] void rates_and_update(FLAT_CELL& c, int32_t s,
                                               const int32_t* sides) const {
    const double* const fluxes[4] = {flux(sides[0]), flux(sides[1]), flux(sides[2]),
                                     flux(sides[3])};
    rates_and_update_from<C>(c, s, fluxes, [&](int32_t d) { return depth(sides[d]); });
  }

  // Asks for the lines of the cell at slot s: its three levels, sources and coefficients.
  [[gnu::always_inline]] void prefetch(int32_t s) const {
    const double* const n = slot_run(next_, s, unknowns());
    __builtin_prefetch(n);
    __builtin_prefetch(n + level_stride_);
    __builtin_prefetch(n + 2 * level_stride_);
    __builtin_prefetch(slot_run(source_, s, Sources > 0 ? Sources : source_width_));
    __builtin_prefetch(
        slot_run(coefficients_, s, Coefficients > 0 ? Coefficients : coefficient_width_));
  }

  // The first coefficient of the cell at slot s (the roughness of the friction laws).
  [[gnu::always_inline]] double roughness(int32_t s) const {
    return *slot_run(coefficients_, s, Coefficients > 0 ? Coefficients : coefficient_width_);
  }

  // The same from the fluxes of the four sides (fluxes[d], by the width of the pure-water
  // fluxes) and their chosen depths (`side_depth(d)`, asked only where the momentum rates
  // read them), wherever they lie. Without InSources the friction factor stays in c: it is
  // not stored into sources 2 and 3, and the momentum rates take c.friction for both, which
  // is what they read there after the friction of a law of 2 to 7 (the laws of the friction
  // codes) stored it.
  template <FLAT_NODE_CODES C, bool InSources = true, class SideDepth>
  [[gnu::always_inline]] void rates_and_update_from(FLAT_CELL& c, int32_t s,
                                                    const double* const* fluxes,
                                                    SideDepth&& side_depth) const {
    using namespace flat_cell_detail;
    double* const src = c.source;
    if constexpr (C.friction) {
      const double qm = plain_discharge_norm(c.qx, c.qy);
      const double k = roughness(s);
      if constexpr (C.manning) {
        c.friction = manning_friction_factor(c.h, qm, k);
        if constexpr (InSources) src[1] = src[2] = c.friction;
      } else {
        double f = 0.0;
        if (friction_factor_by_law(friction_law_, c.h, qm, k, dy_, f) && InSources)
          src[1] = src[2] = f;
        c.friction = f;
      }
    }
    double& depth_rate = c.depth_rate;
    double& qx_rate = c.qx_rate;
    double& qy_rate = c.qy_rate;
    double& qx_factor = c.qx_factor;
    double& qy_factor = c.qy_factor;
    if constexpr (C.continuity || C.momentum) {
      const double* const fl = fluxes[0];
      const double* const fr = fluxes[1];
      const double* const fd = fluxes[2];
      const double* const fu = fluxes[3];
      if constexpr (C.continuity) {
        depth_rate = src[0] + src[3] - per_area((fr[0] - fl[0]) + (fu[0] - fd[0]));
      }
      if constexpr (C.momentum) {
        double hx, px, hy, py;
        // The borders' depths are read only where flux 4 does not change across the cell.
        const double d5x = fr[4] - fl[4];
        const double d5y = fu[4] - fd[4];
        // No mass through any of the four sides.
        const bool still = fl[0] == 0.0 && fr[0] == 0.0 && fd[0] == 0.0 && fu[0] == 0.0;
        hydrostatic_pair(
            fl[3], fl[4], fl[5], fr[3], fr[4], fr[5], still,
            [&] { return 0.5 * (side_depth(0) + side_depth(1)); }, hx, px);
        hydrostatic_pair(
            fd[3], fd[4], fd[5], fu[3], fu[4], fu[5], still,
            [&] { return 0.5 * (side_depth(2) + side_depth(3)); }, hy, py);
        if constexpr (InSources) {
          qx_factor = gravity * hx * src[1];
          qy_factor = gravity * hy * src[2];
        } else {
          qx_factor = gravity * hx * c.friction;
          qy_factor = gravity * hy * c.friction;
        }
        qx_rate = -per_area((fr[1] - fl[1]) + (fu[2] - fd[2]) + gravity * (0.5 * d5x + px));
        qy_rate = -per_area((fr[2] - fl[2]) + (fu[1] - fd[1]) + gravity * (0.5 * d5y + py));
        // A mass source carries momentum at the cell's velocity.
        const double mass = src[0];
        if (mass != 0.0 && c.h > 0.0) {
          qx_rate += mass * c.qx / c.h;
          qy_rate += mass * c.qy / c.h;
        }
      }
    } else if constexpr (C.sources_only) {
      depth_rate = src[0] + src[3];
    }
    const double dt = time_step_;
    if constexpr (C.depth) c.h = c.previous[1] + dt * depth_rate;
    if constexpr (C.discharges) {
      c.qx = (c.previous[2] + dt * qx_rate) / (1.0 + dt * qx_factor);
      c.qy = (c.previous[3] + dt * qy_rate) / (1.0 + dt * qy_factor);
    }
  }

  // True when the new estimation or friction factor of c is not a number. The sign and payload
  // a sum of two NaNs takes depend on the order in which the machine code adds them, which the
  // compiler chooses for each loop on its own: such a cell is left to its object, which gives
  // the cell operations' own. Nothing but the friction factors is stored by then.
  template <FLAT_NODE_CODES C>
  [[gnu::always_inline]] static bool not_a_number(const FLAT_CELL& c) {
    double t = c.h;
    if constexpr (C.discharges) t = t + c.qx + c.qy;
    if constexpr (C.friction) t = t + c.friction;
    return t != t;
  }

  // Stores the rates and scaled friction factors of c.
  template <FLAT_NODE_CODES C>
  [[gnu::always_inline]] static void store_rates(const FLAT_CELL& c) {
    if constexpr (C.continuity || C.sources_only) c.rhs[0] = c.depth_rate;
    if constexpr (C.momentum) {
      c.source[1] = c.qx_factor;
      c.source[2] = c.qy_factor;
      c.rhs[1] = c.qx_rate;
      c.rhs[2] = c.qy_rate;
    }
  }

  // Stores the estimation's depth (`depth`) and discharges (`discharges`) from c.
  template <bool depth, bool discharges>
  [[gnu::always_inline]] static void store_estimation(const FLAT_CELL& c) {
    if constexpr (depth) c.estimation[1] = c.h;
    if constexpr (discharges) {
      c.estimation[2] = c.qx;
      c.estimation[3] = c.qy;
    }
  }

  // limit_node_froude_number at the estimation, on c: a dry estimation is reset (its unknowns
  // beyond the discharges in the storage), otherwise the discharges are scaled down to the
  // block's "Maximum Froude". False, with nothing changed, when not_a_number<C> holds for c:
  // the limit tells that on its way, the bound of a wet cell being a number only when the depth
  // and discharges are.
  template <FLAT_NODE_CODES C>
  [[gnu::always_inline]] bool limit_froude_estimation(FLAT_CELL& c) const {
    using namespace flat_cell_detail;
    if (c.h < dry_depth) [[unlikely]] {
      if (not_a_number<C>(c)) return false;
      c.h = c.qx = c.qy = 0.0;
      for (int64_t k = 5; k <= unknowns(); ++k) c.estimation[k - 1] = 0.0;
      return true;
    }
    if constexpr (C.friction && !C.discharges) {
      // A friction factor that the discharges do not take up is tested on its own.
      if (c.friction != c.friction) [[unlikely]]
        return false;
    }
    return flat_scale_to_froude(c.h, c.qx, c.qy, max_froude_, [&] { return !not_a_number<C>(c); });
  }

  // accumulate_rk_stage_flow with the stage weight w: the next depth and discharges, from the
  // storage's and c's estimation, unknown by unknown as the cell's own loop computes them. (The
  // loops leave a cell whose estimation is not a number to its object, so that a sum here never
  // meets two NaNs, whose order would decide the one kept.)
  using LEVEL = FLAT_LEVEL;
  [[gnu::always_inline]] static LEVEL accumulated(const FLAT_CELL& c, double w) {
    return {c.next[1] + w * c.h, c.next[2] + w * c.qx, c.next[3] + w * c.qy};
  }
  [[gnu::always_inline]] static void store_next(const FLAT_CELL& c, const LEVEL& n) {
    c.next[1] = n.h;
    c.next[2] = n.qx;
    c.next[3] = n.qy;
  }

  // The next depth and discharges n as the end of a step leaves them: reset to 0 where the
  // depth is below dry_depth (the cell is then left dry: true), else limited to the block's
  // "Maximum Froude".
  [[gnu::always_inline]] bool end_of_step_values(LEVEL& n) const {
    using namespace flat_cell_detail;
    // A cell reset here is left dry; one whose depth stays is not.
    const bool dry = n.h < dry_depth;
    if (dry) [[unlikely]]
      n.h = n.qx = n.qy = 0.0;
    else
      flat_scale_to_froude(n.h, n.qx, n.qy, max_froude_);
    return dry;
  }

  // The end of a step in two parts, for cells of four unknowns whose next depth and
  // discharges are +0.0 and stay so (end_of_step<false>): first the accumulated values n into
  // the previous level alone (store_previous), which no other cell reads, while the neighbours
  // still read the estimation; then, once every cell has its values there, their limits of the
  // end of the step (end_of_step_values) and the level copy, previous and estimation, with
  // whether the cell is left dry. The previous level is written again only where the limits
  // change a value. The two give end_of_step<false>'s values.
  [[gnu::always_inline]] static void store_previous(const FLAT_CELL& c, const LEVEL& n) {
    c.previous[1] = n.h;
    c.previous[2] = n.qx;
    c.previous[3] = n.qy;
  }
  [[gnu::always_inline]] bool end_of_step_from_previous(const FLAT_CELL& c) const {
    static_assert(Unknowns == 4);
    LEVEL n{c.previous[1], c.previous[2], c.previous[3]};
    const LEVEL before = n;
    const bool dry = end_of_step_values(n);
    if (!same_level_bits(n, before)) [[unlikely]]
      store_previous(c, n);
    c.estimation[1] = n.h;
    c.estimation[2] = n.qx;
    c.estimation[3] = n.qy;
    return dry;
  }

  // The end of a step for cell c whose next depth and discharges are `n`: the Froude limit of
  // the next values, the general level copy of copy_node_levels_by_mode (previous = next,
  // next = 0, estimation = previous), and whether the cell is left dry (is_node_dry at the
  // previous level). Without ClearNext the next depth and discharges are +0.0 already and are
  // not written again.
  template <bool ClearNext = true>
  [[gnu::always_inline]] bool end_of_step(const FLAT_CELL& c, LEVEL n) const {
    const int64_t count = unknowns();
    const bool dry = end_of_step_values(n);
    if (dry) [[unlikely]] {
      // A dry cell's next values and estimation are reset: the copy leaves every level 0.
      for (int64_t k = 5; k <= count; ++k) c.estimation[k - 1] = c.next[k - 1] = 0.0;
    }
    c.previous[1] = c.estimation[1] = n.h;
    c.previous[2] = c.estimation[2] = n.qx;
    c.previous[3] = c.estimation[3] = n.qy;
    if constexpr (ClearNext) c.next[1] = c.next[2] = c.next[3] = 0.0;
    for (int64_t k = 5; k <= count; ++k) {
      c.previous[k - 1] = c.next[k - 1];
      c.next[k - 1] = 0.0;
      c.estimation[k - 1] = c.previous[k - 1];
    }
    return dry;
  }

 private:
  int64_t unknowns() const { return Unknowns > 0 ? Unknowns : unknown_count_; }
  // The run of slot s (1 to the capacity) in an array of runs of `width` doubles, written so
  // that the step back to slot 1 folds into the addresses.
  template <class T>
  static T* slot_run(T* runs, int32_t s, int64_t width) {
    return (runs + int64_t{s} * width) - width;
  }
  const double* flux(int32_t b) const {
    return slot_run(fluxes_, b, Fluxes > 0 ? Fluxes : flux_width_);
  }
  double depth(int32_t b) const { return slot_run(state_values_, b, unknowns())[1]; }
  // The inverse of a power of two whose inverse is a normal number too, 0 for any other value:
  // a quotient by such a value is the product by its inverse, to the bit (both are the one
  // rounding of the same real number), and a product is several times cheaper.
  static double exact_inverse(double v) {
    int e = 0;
    if (!(std::fabs(v) >= 0x1p-1021 && std::fabs(v) <= 0x1p1021)) return 0.0;
    if (std::fabs(std::frexp(v, &e)) != 0.5) return 0.0;
    return 1.0 / v;
  }
  // x over the cell area.
  [[gnu::always_inline]] double per_area(double x) const {
    return inverse_area_ != 0.0 ? x * inverse_area_ : x / area_;
  }

  // The runs, with their widths and the unknowns' level stride as 64-bit offsets, and the
  // block values.
  double* const next_;
  const int64_t level_stride_;
  const int64_t unknown_count_;
  double* const rhs_;
  const int64_t rhs_width_;
  double* const source_;
  const int64_t source_width_;
  const double* const coefficients_;
  const int64_t coefficient_width_;
  const double* const fluxes_;
  const int64_t flux_width_;
  const double* const state_values_;
  const double area_;
  const double inverse_area_;  // exact_inverse(area_)
  const double time_step_;
  const double dy_;
  const double max_froude_;
  const int32_t friction_law_;
};

// The work of runs of any width, and that of the pure-water blocks' runs (4 unknowns, 3 rates,
// 6 sources, 3 coefficients, 6 fluxes).
using FLAT_CELL_WORK = FLAT_CELL_WORK_OF<>;
using PURE_WATER_CELL_WORK = FLAT_CELL_WORK_OF<4, 3, 6, 3, 6>;

// Calls f(std::type_identity<WORK>{}) with the cell work that fits the arrays' runs.
template <class F>
void with_cell_work(const FLAT_CELL_ARRAYS& a, F&& f) {
  if (PURE_WATER_CELL_WORK::fits(a))
    f(std::type_identity<PURE_WATER_CELL_WORK>{});
  else
    f(std::type_identity<FLAT_CELL_WORK>{});
}

// The cell work above as single operations on the storage, for the cell at slot s (checks
// against the cell operations).

// Friction, rates and update of the codes (those of flat_node_codes), with the estimation
// stored.
inline void flat_node_rates_and_update(const FLAT_CELL_ARRAYS& a, const FLAT_NODE_CODES& codes,
                                       int32_t s, const int32_t* sides) {
  with_flat_codes(codes, [&](auto k) {
    constexpr FLAT_NODE_CODES c = decltype(k)::codes;
    const FLAT_CELL_WORK work(a);
    FLAT_CELL cell = work.cell(s);
    work.rates_and_update<c>(cell, s, sides);
    FLAT_CELL_WORK::store_rates<c>(cell);
    FLAT_CELL_WORK::store_estimation<c.depth, c.discharges>(cell);
  });
}

// is_new_value_negative of the depth.
inline bool flat_new_depth_negative(const FLAT_CELL_ARRAYS& a, int32_t s) {
  return FLAT_CELL_WORK(a).cell(s).h < 0.0;
}

// limit_node_froude_number at the estimation (level 2) or the next value (level 3): a dry
// level is reset, otherwise the discharges are scaled down to the block's "Maximum Froude".
inline void flat_limit_froude(const FLAT_CELL_ARRAYS& a, int32_t s, int32_t level_code) {
  using namespace flat_cell_detail;
  const FLAT_CELL c = FLAT_CELL_WORK(a).cell(s);
  const int32_t place = slot_of_level(level_code);
  if (place == slot_estimation) {
    FLAT_CELL e = c;
    FLAT_CELL_WORK(a).limit_froude_estimation<FLAT_NODE_CODES{}>(e);
    FLAT_CELL_WORK::store_estimation<true, true>(e);
    return;
  }
  // The depth and discharges of the level, side by side in its array.
  double* const level = c.next + int64_t{place - 1} * a.level_stride;
  if (level[1] < dry_depth) {
    for (int32_t k = 2; k <= a.unknown_count; ++k) {
      c.estimation[k - 1] = 0.0;
      if (place == slot_next) c.next[k - 1] = 0.0;
    }
    return;
  }
  flat_scale_to_froude(level[1], level[2], level[3], a.max_froude);
}

// accumulate_rk_stage_flow with the stage weight w.
inline void flat_accumulate_flow(const FLAT_CELL_ARRAYS& a, int32_t s, double w) {
  const FLAT_CELL c = FLAT_CELL_WORK(a).cell(s);
  FLAT_CELL_WORK::store_next(c, FLAT_CELL_WORK::accumulated(c, w));
}

// The general level copy of copy_node_levels_by_mode: previous = next, next = 0,
// estimation = previous.
inline void flat_copy_levels(const FLAT_CELL_ARRAYS& a, int32_t s) {
  const FLAT_CELL c = FLAT_CELL_WORK(a).cell(s);
  for (int32_t k = 2; k <= a.unknown_count; ++k) {
    c.previous[k - 1] = c.next[k - 1];
    c.next[k - 1] = 0.0;
    c.estimation[k - 1] = c.previous[k - 1];
  }
}

// ---- the limited slopes of a linear reconstruction

// compute_limited_slope(limiter, ul, uc, ur, size, size, tolerance) along one direction of
// cell size `size`, for the slopes of a whole pass. Venkatakrishnan's limiter (7), the blocks'
// default, is computed here inline with the same operations in the same order, without the
// two ratios room / h that it reads only where its denominator vanishes (computed then), and
// with the quotient by the size taken as the product by its inverse where that is exact (a
// power of two): the same bits for two divisions and a call fewer. Every other limiter goes
// to compute_limited_slope.
class FLAT_SLOPE_LIMITER {
 public:
  FLAT_SLOPE_LIMITER(int8_t limiter, double tolerance, double size)
      : limiter_(limiter),
        tolerance_(tolerance),
        size_(size),
        inverse_size_(exact_power_of_two_inverse(size)),
        eps_(interpolation_detail::cube_of(tolerance * size)) {}

  [[gnu::always_inline]] double operator()(double u_left, double u_centre, double u_right) const {
    if (limiter_ != 7) [[unlikely]]
      return compute_limited_slope(limiter_, u_left, u_centre, u_right, size_, size_, tolerance_);
    const double change = u_right - u_left;
    const double d = per_size(change, inverse_size_, size_);
    if (std::fabs(d) <= 1e-100) return 0.0;
    const double room_up = std::max({u_left, u_centre, u_right}) - u_centre;
    const double room_down = u_centre - std::min({u_left, u_centre, u_right});
    const double h = std::fabs(size_ * d / 2.0);
    const double eps = eps_;
    auto q = [h, eps](double room) {
      const double denominator = room * room + room * h + 2.0 * h * h + eps;
      if (denominator == 0.0) [[unlikely]]
        return room / h;
      return (room * room + 2.0 * room * h + eps) / denominator;
    };
    const double phi = std::min(q(room_down), q(room_up));
    return std::max(phi, 0.0) * d;
  }

  // The slope a cell keeps from its centred slope `mean` and the limited slope of the values:
  // the limited slope where it is the smaller in magnitude, `mean` otherwise (a NaN mean kept),
  // as `|mean| > |limited| ? limited : mean` with the limited slope of operator(). Most cells of
  // a smooth flow keep their mean: Venkatakrishnan's factor is then found above a half by
  // products, without its two quotients, and the mean at most about half the difference slope
  // d. With the factor's quotients q >= (1/2 + 2^-31) (1 - u)^2 (u = 2^-53, their roundings
  // and that of the threshold's product), the limited slope is at least (1/2 + 2^-31)
  // (1 - u)^3 |d|, more than the bound (1/2 + 2^-32) (1 + u) |d| of the mean: the comparison
  // keeps the mean, as it would after the quotients. Where either test fails (an extremum,
  // a steep change, values out of the normal range), the limited slope is computed as above.
  [[gnu::always_inline]] double kept_slope(double mean, double u_left, double u_centre,
                                           double u_right) const {
    if (limiter_ == 7) [[likely]] {
      const double change = u_right - u_left;
      const double d = per_size(change, inverse_size_, size_);
      if (std::fabs(d) > 1e-100) {
        const double room_up = std::max({u_left, u_centre, u_right}) - u_centre;
        const double room_down = u_centre - std::min({u_left, u_centre, u_right});
        const double h = std::fabs(size_ * d / 2.0);
        const double eps = eps_;
        // The numerator and denominator of operator()'s factor, the same operations.
        auto numerator = [h, eps](double room) { return room * room + 2.0 * room * h + eps; };
        auto denominator = [h, eps](double room) {
          return room * room + room * h + 2.0 * h * h + eps;
        };
        const double down = denominator(room_down);
        const double up = denominator(room_up);
        if (down >= normal && down <= large && up >= normal && up <= large &&
            numerator(room_down) >= factor_above * down &&
            numerator(room_up) >= factor_above * up &&
            std::fabs(mean) <= mean_below * std::fabs(d)) [[likely]]
          return mean;
      }
    }
    const double limited = (*this)(u_left, u_centre, u_right);
    return std::fabs(mean) > std::fabs(limited) ? limited : mean;
  }

  // The slopes a cell keeps along x and along y, mean_x and mean_y replaced by
  // x.kept_slope(mean_x, west, centre, east) and y.kept_slope(mean_y, south, centre, north),
  // for two limiters of the same kind. kept_slope's test of its mean is made for both
  // directions at once, one in each lane of a pair of doubles, with kept_slope's operations in
  // each lane (the largest and smallest value picked first to last as std::max and std::min
  // pick them), so with its values: a lane that passes it keeps its mean, a lane whose values
  // are flat across the cell has its slope settled at once, and only a lane left takes its
  // limited slope (out of line). Limiters of another kind, or one size a power of two and the
  // other not, go through kept_slope.
  [[gnu::always_inline]] static void kept_slopes(const FLAT_SLOPE_LIMITER& x,
                                                 const FLAT_SLOPE_LIMITER& y, double& mean_x,
                                                 double& mean_y, double west, double centre,
                                                 double east, double south, double north) {
    const bool multiplied = x.inverse_size_ != 0.0;
    if (x.limiter_ == 7 && y.limiter_ == 7 && multiplied == (y.inverse_size_ != 0.0))
        [[likely]] {
      using pair = double __attribute__((vector_size(16)));
      using bits = int64_t __attribute__((vector_size(16)));
      constexpr bits magnitude = {INT64_MAX, INT64_MAX};
      auto fabs = [](pair v) { return reinterpret_cast<pair>(reinterpret_cast<bits>(v) & magnitude); };
      const pair left = {west, south};
      const pair right = {east, north};
      const pair u_centre = {centre, centre};
      const pair size = {x.size_, y.size_};
      const pair change = right - left;
      const pair d = multiplied ? change * pair{x.inverse_size_, y.inverse_size_} : change / size;
      const pair mean = {mean_x, mean_y};
      bits kept;
      bits flat;
      kept_or_flat(left, u_centre, right, size, d, pair{x.eps_, y.eps_}, mean, kept, flat);
      if ((kept[0] & kept[1]) != 0) [[likely]]
        return;
      // Where the values are flat across the cell (a flat bed, a level surface) the limited
      // slope is 0, and kept_slope keeps a zero or NaN mean there and 0 for any other.
      const bits settled = kept | flat;
      const pair zero = {0.0, 0.0};
      const pair on_flat = fabs(mean) > 0.0 ? zero : mean;
      const pair slopes = flat ? on_flat : mean;
      mean_x = slopes[0];
      mean_y = slopes[1];
      // A lane that failed the test fails kept_slope's too: its limited slope is computed.
      if ((settled[0] & settled[1]) == 0)
        limited_where_smaller(x, y, mean_x, mean_y, settled[0] == 0, settled[1] == 0, west,
                              centre, east, south, north);
      return;
    }
    kept_slopes_one_by_one(x, y, mean_x, mean_y, west, centre, east, south, north);
  }

  // Whether kept_slopes_of_four takes this limiter (Venkatakrishnan's).
  bool keeps_four_at_once() const { return limiter_ == 7; }

  // The slopes four values keep along this limiter's direction, one in each lane of a quad of
  // doubles (the four unknowns of a cell): mean[k] replaced by kept_slope(mean[k], left[k],
  // centre[k], right[k]), with kept_slopes' operations in each lane (so with its values), in
  // every lane that passes kept_slope's test of its mean or whose values are flat across the
  // cell. Returns the bits of the lanes left, whose limited slope limited_where_smaller_of_four
  // computes. Only where keeps_four_at_once().
  [[gnu::always_inline]] uint32_t kept_slopes_of_four(double* mean, const double* left,
                                                      const double* centre,
                                                      const double* right) const {
    // No function here takes or returns a quad: the default build, which has no such
    // registers, compiles it too.
    using quad = double __attribute__((vector_size(32)));
    using bits = int64_t __attribute__((vector_size(32)));
    constexpr bits magnitude = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
    quad l, c, r, m;
    __builtin_memcpy(&l, left, sizeof l);
    __builtin_memcpy(&c, centre, sizeof c);
    __builtin_memcpy(&r, right, sizeof r);
    __builtin_memcpy(&m, mean, sizeof m);
    const quad change = r - l;
    const quad d = inverse_size_ != 0.0 ? change * inverse_size_ : change / size_;
    bits kept;
    bits flat;
    kept_or_flat(l, c, r, quad{} + size_, d, quad{} + eps_, m, kept, flat);
    const auto kept_lanes =
        static_cast<uint32_t>((kept[0] & 1) | (kept[1] & 2) | (kept[2] & 4) | (kept[3] & 8));
    if (kept_lanes == 15) [[likely]]
      return 0;
    // kept_slopes' flat lanes: a zero or NaN mean kept, 0 for any other.
    const quad abs_m = reinterpret_cast<quad>(reinterpret_cast<bits>(m) & magnitude);
    const quad zero = {0.0, 0.0, 0.0, 0.0};
    const quad on_flat = abs_m > 0.0 ? zero : m;
    const quad slopes = flat ? on_flat : m;
    __builtin_memcpy(mean, &slopes, sizeof slopes);
    const bits settled = kept | flat;
    const auto settled_lanes = static_cast<uint32_t>((settled[0] & 1) | (settled[1] & 2) |
                                                     (settled[2] & 4) | (settled[3] & 8));
    return ~settled_lanes & 15u;
  }

  // kept_slope's limited slope where it is the smaller, in the lanes `lanes` of
  // kept_slopes_of_four (flat_cells.cpp, out of the line of the loops that call it).
  [[gnu::cold]] static void limited_where_smaller_of_four(const FLAT_SLOPE_LIMITER& l,
                                                          uint32_t lanes, double* mean,
                                                          const double* left,
                                                          const double* centre,
                                                          const double* right);

  // kept_slopes by kept_slope in each direction, out of the line of the loops that call it.
  [[gnu::noinline, gnu::cold]] static void kept_slopes_one_by_one(
      const FLAT_SLOPE_LIMITER& x, const FLAT_SLOPE_LIMITER& y, double& mean_x, double& mean_y,
      double west, double centre, double east, double south, double north) {
    mean_x = x.kept_slope(mean_x, west, centre, east);
    mean_y = y.kept_slope(mean_y, south, centre, north);
  }

  // kept_slope's limited slope where it is the smaller along x (`along_x`) and along y
  // (`along_y`), out of the line of the loops that call it.
  [[gnu::noinline, gnu::cold]] static void limited_where_smaller(
      const FLAT_SLOPE_LIMITER& x, const FLAT_SLOPE_LIMITER& y, double& mean_x, double& mean_y,
      bool along_x, bool along_y, double west, double centre, double east, double south,
      double north) {
    if (along_x) {
      const double limited = x(west, centre, east);
      mean_x = std::fabs(mean_x) > std::fabs(limited) ? limited : mean_x;
    }
    if (along_y) {
      const double limited = y(south, centre, north);
      mean_y = std::fabs(mean_y) > std::fabs(limited) ? limited : mean_y;
    }
  }

  // 1 / v for a power of two v whose inverse is normal too (x / v is then x (1 / v) to the
  // bit: one rounding of the same real number); 0 for any other v.
  static double exact_power_of_two_inverse(double v) {
    int e = 0;
    if (!(std::fabs(v) >= 0x1p-1021 && std::fabs(v) <= 0x1p1021)) return 0.0;
    if (std::fabs(std::frexp(v, &e)) != 0.5) return 0.0;
    return 1.0 / v;
  }
  // change / size, as the product by `inverse` where that is exact (inverse not 0: from
  // exact_power_of_two_inverse(size)).
  [[gnu::always_inline]] static double per_size(double change, double inverse, double size) {
    return inverse != 0.0 ? change * inverse : change / size;
  }

 private:
  // kept_slope's test of its mean in each lane of the vectors of doubles V (of integers B): the
  // lanes that keep their means in `kept`, those whose values are flat across the cell (the
  // difference slope d at most 1e-100 in magnitude) in `flat`, from the values about the cell,
  // the cell size, d, the tolerance's eps and the mean, with kept_slope's operations in each
  // lane. The vectors go by reference: no register of the AVX2 build's widths crosses a call
  // of the default build.
  template <class V, class B>
  [[gnu::always_inline]] static void kept_or_flat(const V& left, const V& centre, const V& right,
                                                  const V& size, const V& d, const V& eps,
                                                  const V& mean, B& kept, B& flat) {
    const B magnitude = B{} + INT64_MAX;
    const V abs_d = reinterpret_cast<V>(reinterpret_cast<B>(d) & magnitude);
    const V abs_m = reinterpret_cast<V>(reinterpret_cast<B>(mean) & magnitude);
    // std::max({left, centre, right}) and std::min of the same, first to last.
    V largest = left;
    largest = largest < centre ? centre : largest;
    largest = largest < right ? right : largest;
    V smallest = left;
    smallest = centre < smallest ? centre : smallest;
    smallest = right < smallest ? right : smallest;
    const V room_up = largest - centre;
    const V room_down = centre - smallest;
    const V half = size * d / 2.0;
    const V h = reinterpret_cast<V>(reinterpret_cast<B>(half) & magnitude);
    // The denominators and numerators of operator()'s factor, the same operations.
    const V down = room_down * room_down + room_down * h + 2.0 * h * h + eps;
    const V up = room_up * room_up + room_up * h + 2.0 * h * h + eps;
    const V above_down = room_down * room_down + 2.0 * room_down * h + eps;
    const V above_up = room_up * room_up + 2.0 * room_up * h + eps;
    kept = (abs_d > 1e-100) & (down >= normal) & (down <= large) & (up >= normal) &
           (up <= large) & (above_down >= factor_above * down) & (above_up >= factor_above * up) &
           (abs_m <= mean_below * abs_d);
    flat = abs_d <= 1e-100;
  }

  // The bounds of kept_slope's test of its mean: the factor's quotients at least factor_above,
  // the mean at most mean_below times the difference slope, the denominators within [normal,
  // large].
  static constexpr double factor_above = 0.5 + 0x1p-31;
  static constexpr double mean_below = 0.5 + 0x1p-32;
  static constexpr double normal = 0x1p-900;
  static constexpr double large = 0x1p900;

  int8_t limiter_;
  double tolerance_;
  double size_;
  double inverse_size_;
  double eps_;
};

// ---- the node loops

// The cell of a pass that its flows drained below empty: its estimation's depth (or volume)
// came out below 0, which the Froude limit's dryness test then clears, making the water it
// lacked. Among the cells of one pass the first by computed position is kept, whatever thread
// met it first.
class DRAINED_CELL {
 public:
  void record(int32_t p, double value) {
#pragma omp critical(nolt_drained_cell)
    if (position_ == 0 || p < position_) {
      position_ = p;
      value_ = value;
    }
  }
  bool found() const { return position_ > 0; }
  int32_t position() const { return position_; }
  double value() const { return value_; }

 private:
  int32_t position_ = 0;
  double value_ = 0.0;
};

// The end of a step for cell c through its own operations, as the final pass does it: the
// relation (with `relation`) and Froude limit of the next values and the level copy by
// `mode`; whether the cell is left dry.
template <class Calls, class Cell>
bool end_step_through_object(Cell& c, int32_t mode, bool relation) {
  if (relation) Calls::relation(c, level_next);
  Calls::froude(c, level_next);
  Calls::copy_levels(c, mode);
  return Calls::dry(c, level_previous);
}

// The node work of positions first to last over the pass's cells, with the codes C: the rates
// and update, with `froude` the Froude limit of the estimation, the accumulation with the stage
// weight, and with End the end of the step, marking the cells left dry in `step_end`. A flat
// cell's relation is that of the pure-water class: nothing. The cells that are not flat go
// through `object(p)`, and so do those whose new values are not numbers, followed with End by
// `end_object(p)`, their end of the step. With `froude` and `drained`, a cell whose estimated
// depth is below 0 before its limit is recorded there. A loop shared by the team's threads in
// chunks of at least `chunk`.
template <FLAT_NODE_CODES C, bool froude, bool End, class Work, class Object, class EndObject>
void flat_node_loop(const FLAT_NODE_PASS& flat, int32_t first, int32_t last, int32_t chunk,
                    double weight, DRYING_MARKS* step_end, Object& object, EndObject& end_object,
                    DRAINED_CELL* drained) {
  const Work work(flat.arrays);
  const PLAN_CELL* const cells = flat.cells;
  const uint8_t* const marks = flat.flat;
  const int32_t* const slots = flat.slots;
  const int32_t first_slot = flat.first_slot;
  const int32_t thread = omp_get_thread_num();
#pragma omp for schedule(guided, chunk)
  for (int32_t p = first; p <= last; ++p) {
    const PLAN_CELL& f = cells[p - 1];
    if (!marks[p - 1]) [[unlikely]] {
      object(p);
      continue;
    }
    const int32_t s = slots ? slots[p - 1] : first_slot + p - 1;
    FLAT_CELL c = work.cell(s);
    work.template rates_and_update<C>(c, s, f.border_slot);
    bool numbers;
    if constexpr (froude) {
      if (c.h < 0.0 && drained) [[unlikely]]
        drained->record(p, c.h);
      numbers = work.template limit_froude_estimation<C>(c);
    } else
      numbers = !FLAT_CELL_WORK::not_a_number<C>(c);
    if (!numbers) [[unlikely]] {
      object(p);
      if constexpr (End) end_object(p);
      continue;
    }
    FLAT_CELL_WORK::store_rates<C>(c);
    if constexpr (End) {
      // The end of the step overwrites the estimation: it is not stored before.
      const FLAT_CELL_WORK::LEVEL next =
          C.accumulate ? FLAT_CELL_WORK::accumulated(c, weight)
                       : FLAT_CELL_WORK::LEVEL{c.next[1], c.next[2], c.next[3]};
      if (work.end_of_step(c, next)) [[unlikely]]
        step_end->record(thread, p);
    } else {
      FLAT_CELL_WORK::store_estimation<C.depth || froude, C.discharges || froude>(c);
      if constexpr (C.accumulate)
        FLAT_CELL_WORK::store_next(c, FLAT_CELL_WORK::accumulated(c, weight));
    }
  }
}

// flat_node_loop of the pass's codes, the end of the step in it when `step_end` is given;
// false, with nothing done, when the pass has no flat form (no plan cells, or codes without a
// loop), and the caller's loop goes through the objects.
template <bool froude, class Object, class EndObject>
bool flat_node_range(const FLAT_NODE_PASS& flat, int32_t first, int32_t last, int32_t chunk,
                     double weight, DRYING_MARKS* step_end, Object& object, EndObject& end_object,
                     DRAINED_CELL* drained = nullptr) {
  if (!flat.cells) return false;
  return with_flat_codes(flat.codes, [&](auto k) {
    constexpr FLAT_NODE_CODES c = decltype(k)::codes;
    with_cell_work(flat.arrays, [&](auto w) {
      using Work = typename decltype(w)::type;
      if (step_end)
        flat_node_loop<c, froude, true, Work>(flat, first, last, chunk, weight, step_end, object,
                                              end_object, drained);
      else
        flat_node_loop<c, froude, false, Work>(flat, first, last, chunk, weight, step_end, object,
                                               end_object, drained);
    });
  });
}

}  // namespace nolt
