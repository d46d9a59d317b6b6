// Set-up, strong conditions, end of life and dumps of a cell: the merging neighbour of a small
// cut cell, the lengths of its multiple sides, the imposed values of a strong condition.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "core/tables/tabular_values.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"

namespace nolt {

namespace {

// Dumps of the process, counted from the load of the library.
std::atomic<int32_t>& dump_counter() {
  static std::atomic<int32_t> counter{0};
  return counter;
}

template <class F>
void for_each_component(const BORDER_FV_2D* border, F&& f) {
  if (!border || !border->multiple) return;
  const auto* m = static_cast<const MULTIPLE_BORDER_2D_FV*>(border);
  if (!m->components.is_allocated()) return;
  const int32_t n =
      std::min<int32_t>(m->component_count, static_cast<int32_t>(m->components.size()));
  for (int32_t k = 1; k <= n; ++k)
    if (m->components(k)) f(border_values(*m->components(k)));
}

double length_of(const BORDER_VALUES_2D& b) { return b.length() ? *b.length() : 0.0; }

double component_length_sum(const BORDER_FV_2D* border) {
  double sum = 0.0;
  for_each_component(border, [&](const BORDER_VALUES_2D& b) { sum += length_of(b); });
  return sum;
}

// Open length of a side towards a merging neighbour; negative when the side does not count.
double open_side_length(const BORDER_FV_2D* border) {
  if (!border) return -1.0;
  const BORDER_VALUES_2D& v = border_values(*border);
  if (v.bc_values().is_allocated() || v.status == 14 || v.status == 15) return -1.0;
  if (!border->multiple) return length_of(v);
  double sum = 0.0;
  bool any = false;
  for_each_component(border, [&](const BORDER_VALUES_2D& b) {
    if (b.status == 1) {
      sum += length_of(b);
      any = true;
    }
  });
  return any ? sum : -1.0;
}

}  // namespace

std::array<bool, 4> NODE_2D_PURE_WATER::choose_merge_neighbour(BLOCK_CONTEXT& b, int32_t i,
                                                               int32_t j) const {
  std::array<bool, 4> flags{};
  double best_length = 0.0;
  double best_area = b.dx * b.dy;
  struct Side {
    int32_t di, dj;
  };
  const std::array<Side, 4> sides{{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};  // left right down up
  const CELL_NUMBERS numbers(b.node_numbers, b);
  for (size_t s = 0; s < sides.size(); ++s) {
    const int32_t ni = i + sides[s].di;
    const int32_t nj = j + sides[s].dj;
    if (ni < 1 || nj < 1 || ni > b.nbx || nj > b.nby || b.nap(ni, nj) == 0) continue;
    const int32_t number = numbers.get(ni, nj);
    if (number < 1 || number > b.block_nodes.size() || !b.block_nodes(number)) continue;
    const NODE_2D_PURE_WATER& n = *b.block_nodes(number);
    // A cell left out of the computation (no open area, or too small itself) takes no water.
    if (!n.used) continue;
    // The neighbour's border on the side it shares with this cell.
    const BORDER_FV_2D* shared = s == 0   ? n.right_border()
                                 : s == 1 ? n.left_border()
                                 : s == 2 ? n.up_border()
                                          : n.down_border();
    const double length = open_side_length(shared);
    if (length < 0.0) continue;
    const bool replace =
        s == 0 || length > best_length || (length == best_length && n.area() < best_area);
    if (replace) {
      flags = {};
      flags[s] = true;
      best_length = length;
      best_area = n.area();
    } else if (length == best_length && n.area() == best_area) {
      flags[s] = true;  // ties keep every side
    }
  }
  return flags;
}

void NODE_2D_PURE_WATER::compute_node_neighbour_geometry(std::array<int8_t, 4>& flags, int32_t i,
                                                         int32_t j) const {
  const std::array<bool, 4> chosen = choose_merge_neighbour(*block, i, j);
  for (size_t s = 0; s < flags.size(); ++s) flags[s] = chosen[s] ? 1 : 0;
}

void NODE_2D_PURE_WATER::accumulate_node_border_values() {
  if (has_side_values()) own_side_values().longest_multiple_side = 0.0;
  for (const BORDER_FV_2D* side : {left_border(), right_border(), down_border(), up_border()})
    if (side && side->multiple) {
      double& longest = own_side_values().longest_multiple_side;
      longest = std::max(longest, component_length_sum(side));
    }
}

double NODE_2D_PURE_WATER::compute_node_border_weights() {
  const double phi = area() / (block->dx * block->dy);
  const std::array<std::pair<BORDER_FV_2D*, double>, 4> sides{{{left_border(), block->dx},
                                                               {right_border(), block->dx},
                                                               {down_border(), block->dy},
                                                               {up_border(), block->dy}}};
  for (const auto& [side, divisor] : sides) {
    if (!side || !side->multiple) continue;
    const double d = component_length_sum(side) / divisor;
    if (!(d > phi)) continue;
    auto* m = static_cast<MULTIPLE_BORDER_2D_FV*>(side);
    const int32_t n =
        std::min<int32_t>(m->component_count, static_cast<int32_t>(m->components.size()));
    for (int32_t k = 1; k <= n; ++k) {
      if (!m->components(k)) continue;
      // A sub-border keeps a length of its own once rescaled: the shared cell sizes stay.
      BORDER_VALUES_2D& v = border_values(*m->components(k));
      v.own_side_links().own_length = length_of(v) * (d / phi);
      v.set_length_to_own_length();
    }
  }
  return phi;
}

void NODE_2D_PURE_WATER::evaluate_node_strong_bc() {
  int32_t unknown = 0;
  switch (strong_bc_type) {
    case 1:
    case 11:
    case 2:
    case 21:
      unknown = unknown_depth;
      break;
    case 3:
    case 4:
      unknown = 5;
      break;
    case 5:
      unknown = 6;
      break;
    default:
      return;
  }
  // An unknown the cell does not carry is never written (the block set-up refuses such a
  // condition): its place holds another cell's values.
  if (unknown > values().count()) return;
  if (strong_bc_tabulated && side_values().strong_bc_series) {
    // Stages after the first estimate the end of the step.
    const double t =
        block->rk_stage == 1 ? block->current_time : block->current_time + block->time_step;
    TABULAR_VALUES& series = *side_values().strong_bc_series;
    interpolate_series_at_time(series, t);
    own_side_values().strong_bc_value = series.row(series.abscissa_column == 1 ? 2 : 1);
  }
  double v = side_values().strong_bc_value;
  if (strong_bc_type == 2 || strong_bc_type == 21) v -= values().previous(unknown_bed);
  // A series carried on past its last record, or a level below the bed, gives no water rather
  // than a depth below 0.
  if (unknown == unknown_depth) v = std::max(v, 0.0);
  values().estimation(unknown) = v;
  values().next(unknown) = values().estimation(unknown);
}

void NODE_2D_PURE_WATER::reset_node_fv_2d() {
  if (block != nullptr) block->note_relinked(this);
  block = nullptr;
  set_left_border(nullptr);
  set_right_border(nullptr);
  set_up_border(nullptr);
  set_down_border(nullptr);
  release_node_arrays_fv_2d();
}

void NODE_2D_PURE_WATER::release_node_arrays_fv_2d() {
  taken_runs &= static_cast<uint8_t>(~(CELL_RUN_UNKNOWNS | CELL_RUN_WORK | CELL_RUN_SLOPES));
  if (has_side_values()) {
    NODE_SIDE_VALUES_2D& side = own_side_values();
    side.macro_relation = nullptr;
    if (side.macro_values.is_allocated()) {
      side.macro_values.fill(nullptr);
      side.macro_values.deallocate();
    }
  }
}

std::string numbered_dump_label(std::string_view label, int32_t i) {
  return concatenate_texts(label, integer_to_text(i));
}

void dump_value_run(DYNAMIC_LIST_OF_GROUP& set, std::string_view label, const VALUE_RUN& run) {
  for (int32_t i = 1; i <= run.size(); ++i) {
    set.add_double_parameter(run(i), numbered_dump_label(label, i));
  }
}

void NODE_2D_PURE_WATER::dump_node_fv_2d(DYNAMIC_LIST_OF_GROUP& set,
                                         std::optional<bool> numbered_group) {
  const int32_t counter = ++dump_counter();
  own_side_values().last_dump_number = counter;
  set.add_group(numbered_group.value_or(true) ? numbered_dump_label("node", counter)
                                              : std::string("node"));
  set.add_integer_parameter(list_position, "computed position");
  set.add_double_parameter(wave_speed(), "celerity");
  set.add_integer_parameter(position_number(), "position number");
  set.add_integer_parameter(rcm_position(), "rcm position");
  set.add_double_parameter(diffusion_speed(), "celerity conc");
  set.add_integer1_parameter(static_cast<int8_t>(status), "status");
  set.add_integer1_parameter(static_cast<int8_t>(strong_bc_type), "type of strong bc");
  set.add_integer_parameter(cut_cell, "cut cell");
  set.add_integer_parameter(has_source, "has source");
  set.add_integer_parameter(in_strip, "in strip");
  set.add_integer_parameter(locked, "locked");
  set.add_integer_parameter(merged, "merged");
  set.add_integer1_parameter(nb_borders, "nb borders");
  set.add_integer_parameter(to_compute, "to compute");
  set.add_integer_parameter(used, "used");
  set.add_integer_parameter(wet, "wet");
  set.add_integer1_parameter(static_cast<int8_t>(which_update_prop), "which_update_prop");
  for (int32_t i = 1; i <= values().count(); ++i) {
    set.add_double_parameter(values().estimation(i), numbered_dump_label("estimation unk ", i));
    set.add_double_parameter(values().next(i), numbered_dump_label("next value unk ", i));
    set.add_double_parameter(values().previous(i), numbered_dump_label("previous value unk ", i));
  }
  dump_value_run(set, "source", source());
  dump_value_run(set, "rhs", rhs());
  dump_value_run(set, "risk values ", risk_values());
  dump_value_run(set, "derivative value x ", derivative_x());
  dump_value_run(set, "derivative value y ", derivative_y());
}

void NODE_2D_PURE_WATER::dump_node_with_borders(DYNAMIC_LIST_OF_GROUP& set,
                                                std::optional<bool> numbered_group) {
  dump_node_fv_2d(set, numbered_group);
  const bool with_number = numbered_group.value_or(true);
  const std::array<std::pair<BORDER_FV_2D*, const char*>, 4> sides{{{left_border(), "left border"},
                                                                    {right_border(), "right border"},
                                                                    {up_border(), "up border"},
                                                                    {down_border(), "down border"}}};
  for (const auto& [border, name] : sides) {
    set.add_group(with_number ? numbered_dump_label(name, side_values().last_dump_number) : std::string(name));
    if (border && !border->multiple)
      static_cast<BORDER_PURE_WATER*>(border)->dump_border_fv_2d(set);
  }
}

}  // namespace nolt
