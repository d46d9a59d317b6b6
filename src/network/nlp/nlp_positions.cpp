#include "network/nlp/nlp_positions.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/numerics/grid_geometry.hpp"
#include "network/numbering/numbering.hpp"

namespace nolt {
namespace {

// Every link array of the network, in the set-up's order.
template <class F>
void for_each_link(NETWORK_BERNOULLI& net, const F& f) {
  for (PIPE& p : net.pipes) f(p);
  for (VALVE& v : net.valves) f(v);
  for (VALVE_REGULATED& v : net.regulated_valves) f(v);
  for (DEVERSOIR& w : net.weirs) f(w);
  for (PIPE_RIVER& r : net.river_links) f(r);
}
template <class F>
void for_each_link(const NETWORK_BERNOULLI& net, const F& f) {
  for_each_link(const_cast<NETWORK_BERNOULLI&>(net), [&](const PIPE& p) { f(p); });
}

template <class F>
void for_each_pump(NETWORK_BERNOULLI& net, const F& f) {
  for (PUMP_LINEAR& p : net.pumps) f(p);
  for (PUMP_REGULATED& p : net.regulated_pumps) f(p);
}
template <class F>
void for_each_pump(const NETWORK_BERNOULLI& net, const F& f) {
  for_each_pump(const_cast<NETWORK_BERNOULLI&>(net), [&](const PUMP_LINEAR& p) { f(p); });
}

bool pump_connected(const PUMP_LINEAR& p) { return p.first_chamber && p.second_chamber; }

// A pump out of operation joins its chambers, one chamber unknown and row fewer, unless one of
// them holds its head (the numbering then merges nothing).
bool pump_joins_chambers(const PUMP_LINEAR& p) {
  return !p.in_operation && !p.first_chamber->imposed_head && !p.second_chamber->imposed_head;
}

int32_t steps_of(const NETWORK_BERNOULLI& net) { return std::max<int32_t>(net.step_count, 0); }

int32_t sum_before(const NETWORK_BERNOULLI& net, int32_t r, int32_t column) {
  int32_t s = 0;
  const int32_t last = std::min<int32_t>(r - 1, static_cast<int32_t>(net.step_counts.size(1)));
  for (int32_t i = 1; i <= last; ++i) s += net.step_counts(i, column);
  return s;
}

int32_t count_at(const NETWORK_BERNOULLI& net, int32_t r, int32_t column) {
  return r >= 1 && r <= net.step_counts.size(1) ? net.step_counts(r, column) : 0;
}

// Column 3 of series table t at row r, truncated; 0 where the table has no such cell.
int32_t series_code(const TABULAR_VALUES* t, int32_t r) {
  if (!t || t->column_count < 3 || !t->values.is_allocated() || r < 1 || r > t->values.size(1) ||
      t->values.size(2) < 3) {
    return 0;
  }
  return truncated_step_code(t->values(r, 3));
}

// The smallest and largest globally placed series position within step d's range.
bool globally_placed_range(const NETWORK_BERNOULLI& net, int32_t d, int32_t& o, int32_t& t) {
  o = 1000000000;
  t = 0;
  // The positions of step d: S(d) + 1 .. S(d) + U(d).
  const int32_t lo = sum_before(net, d, 1);
  const int32_t hi = lo + count_at(net, d, 1);
  for (int32_t k = 1; k <= net.n_series && k <= net.series_unknown.size(); ++k) {
    const TABULAR_VALUES* table = k <= net.series_tables.size() ? net.series_tables(k) : nullptr;
    if (net.series_unknown(k) <= 0 || !table || table->column_count != 3) continue;
    for (int32_t i = 1; i <= steps_of(net); ++i) {
      const int32_t v = series_code(table, i);
      if (v > lo && v <= hi) {
        o = std::min(o, v);
        t = std::max(t, v);
      }
    }
  }
  return t > 0;
}

// A chamber's water unknown and equation unless its head is imposed, its air mass's when it
// has a free air cushion (any slot: the step numbering numbers them all).
int32_t chamber_rows(const NETWORK_BERNOULLI& net) {
  int32_t f = 0;
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    const CHAMBER& c = *net.chamber_slots(k);
    if (!c.imposed_head) ++f;
    if (c.has_air_cushion && !c.air_mass_imposed) ++f;
  }
  return f;
}

}  // namespace

namespace {

// A step-link code of a series: the first step that met it, and the sum and the number of
// the steps that met it.
struct SERIES_CODE {
  int32_t code = 0, first = 0, sum = 0, steps = 0;
};

bool owned_linked_series(const NETWORK_BERNOULLI& net, int32_t k) {
  const TABULAR_VALUES* t = k <= net.series_tables.size() ? net.series_tables(k) : nullptr;
  return t && k <= net.series_unknown.size() && net.series_unknown(k) >= 0 && t->column_count >= 3;
}

// The unknown numbers the numbering gives the exchanges of series groups, f(number): the
// first exchange of a group numbered (the first entry of the group's list) the entries 2 on,
// at least its own number; every other exchange of a group its own number.
template <class F>
void each_group_exchange_number(const NETWORK_BERNOULLI& net, const F& f) {
  for (int32_t k = 1; k <= net.exchange_count && k <= net.exchange_unknowns.size(); ++k) {
    const int32_t g = exchange_group_index(net, k);
    const int32_t d = net.exchange_unknowns(k);
    if (g == 0 || d <= 0) continue;
    const DYNAMIC_LIST_OF_INTEGER& list = net.group_unknowns()(g);
    if (list.count >= 2 && list.values(1) == d) {
      for (int32_t j = 2; j <= list.count; ++j) f(list.values(j));
    } else {
      f(d);
    }
  }
}

int32_t group_unknowns_below(const NETWORK_BERNOULLI& net, int32_t q) {
  if (net.group_unknowns().size() == 0) return 0;
  int32_t below = 0;
  each_group_exchange_number(net, [&](int32_t v) { below += v > 0 && v < q ? 1 : 0; });
  return below;
}

// The unknowns the series groups bring to step 1, as the numbering gives them: a group of n
// unknowns n - 1 (at least one) with its first exchange, each further exchange of it one.
int32_t group_exchange_unknowns(const NETWORK_BERNOULLI& net) {
  int32_t f = 0;
  std::vector<bool> seen(static_cast<size_t>(net.group_unknowns().size()) + 1, false);
  for (int32_t k = 1; k <= net.exchange_count && k <= net.exchange_unknowns.size(); ++k) {
    const int32_t g = exchange_group_index(net, k);
    if (g == 0) continue;
    if (seen[static_cast<size_t>(g)]) {
      ++f;
      continue;
    }
    seen[static_cast<size_t>(g)] = true;
    const int32_t n = g <= net.series_groups.size() ? net.series_groups(g).n_group_unknowns : 1;
    f += std::max(n - 1, 1);
  }
  return f;
}

// The step whose block holds the roughness unknowns: the middle step n / 2 + 1 when they are
// placed in the centre of the matrix over a horizon of two steps or more, else step 1.
int32_t roughness_step(const NETWORK_BERNOULLI& net) {
  const int32_t middle = steps_of(net) / 2 + 1;
  return net.roughness_in_centre && middle > 1 ? middle : 1;
}

// A link whose roughness is an unknown of the program. A link whose discharge is imposed is in
// no equation, and the numbering gives it no roughness number either.
bool carries_roughness(const PIPE& p) { return p.has_parameter_unknown && !p.not_an_unknown; }

// The roughness unknowns of the links in the block of step s; the links of a group share one
// (a group beyond the mark list has none). In step 1 the numbering numbers them; in the
// middle step each link that takes a new one is given its place in `slots`: the j-th new
// unknown of the step becomes position S(s) + j once the counts of the steps are final.
int32_t count_roughness_unknowns(NETWORK_BERNOULLI& net, int32_t s,
                                 std::vector<std::pair<PIPE*, int32_t>>& slots) {
  DYNAMIC_LIST_OF_INTEGER& marks = net.roughness_group_unknowns;
  const bool centred = s > 1;
  int32_t given = 0;
  for_each_link(net, [&](PIPE& p) {
    // A position from an earlier set-up must not survive: the numbering leaves the numbers of
    // the middle step alone, and the middle step's room is the largest of them.
    if (centred) p.parameter_unknown = 0;
    if (!carries_roughness(p)) return;
    net.roughness_unknowns = true;
    const int32_t g = p.parameter_group;
    if (g > marks.count) return;
    if (g <= 0 || marks.values(g) == 0) {
      ++given;
      if (g >= 1) marks.values(g) = given;
    }
    if (centred) slots.emplace_back(&p, g <= 0 ? given : marks.values(g));
  });
  return given;
}

// The middle step's roughness positions, S(s) + j, written into the links and the group marks;
// every position given joins `taken`.
void place_roughness_unknowns(NETWORK_BERNOULLI& net, int32_t s,
                              const std::vector<std::pair<PIPE*, int32_t>>& slots,
                              std::vector<int32_t>& taken) {
  const int32_t base = sum_before(net, s, 1);
  DYNAMIC_LIST_OF_INTEGER& marks = net.roughness_group_unknowns;
  for (const auto& [link, j] : slots) {
    link->parameter_unknown = base + j;
    const int32_t g = link->parameter_group;
    if (g >= 1 && g <= marks.count && marks.values(g) == j) marks.values(g) = base + j;
    if (std::find(taken.begin(), taken.end(), base + j) == taken.end()) taken.push_back(base + j);
  }
}

// Each code's mean step over the steps that met it, which gets one more unknown.
std::vector<int32_t> count_series_codes(NETWORK_BERNOULLI& net,
                                        const std::vector<std::vector<SERIES_CODE>>& codes,
                                        int32_t& n) {
  std::vector<int32_t> mean_steps;
  for (const auto& series : codes) {
    for (const SERIES_CODE& c : series) {
      const int32_t m = c.sum / std::max(c.steps, 1);
      mean_steps.push_back(m);
      ++net.step_counts(m, 1);
      ++n;
    }
  }
  return mean_steps;
}

// Each code's unknown in its mean step, its position written into column 3 at the row of the
// code's first step. The search starts in the middle of the step's block and takes the first
// position not taken (by the roughness unknowns or an earlier code); a code of step 1 takes
// the last positions of step 1, behind the unknowns that serve the whole horizon at their
// numbers.
void place_series_codes(NETWORK_BERNOULLI& net, const std::vector<std::vector<SERIES_CODE>>& codes,
                        const std::vector<int32_t>& mean_steps, std::vector<int32_t>& taken) {
  int32_t first_step_codes = 0;
  for (int32_t m : mean_steps) first_step_codes += m == 1 ? 1 : 0;
  size_t i = 0;
  int32_t first_step_placed = 0;
  for (int32_t k = 1; k <= static_cast<int32_t>(codes.size()); ++k) {
    for (const SERIES_CODE& c : codes[static_cast<size_t>(k - 1)]) {
      const int32_t m = mean_steps[i++];
      int32_t p = m == 1 ? count_at(net, 1, 1) - first_step_codes + 1 + first_step_placed++
                         : sum_before(net, m, 1) + count_at(net, m, 1) / 2;
      while (std::find(taken.begin(), taken.end(), p) != taken.end()) ++p;
      taken.push_back(p);
      net.series_tables(k)->values(c.first, 3) = p;
    }
  }
}

}  // namespace

void count_horizon_unknowns(NETWORK_BERNOULLI& net, int32_t& n) {
  n = 0;
  const int32_t steps = steps_of(net);
  // By series: the step-link codes met so far.
  std::vector<std::vector<SERIES_CODE>> codes(static_cast<size_t>(std::max(net.n_series, 0)));
  DYNAMIC_LIST_OF_INTEGER& marks = net.roughness_group_unknowns;
  for (int32_t g = 1; g <= marks.count; ++g) marks.values(g) = 0;
  const int32_t rough = roughness_step(net);
  std::vector<std::pair<PIPE*, int32_t>> roughness_slots;
  for (int32_t s = 1; s <= steps; ++s) {
    int32_t f = chamber_rows(net);
    for_each_link(net, [&](PIPE& p) {
      p.link_active = true;
      // A valve whose discharge is imposed is in no equation: its opening is left as it is.
      if (auto* v = dynamic_cast<VALVE*>(&p); v && !p.not_an_unknown) {
        v->update_valve_opening(net.current_step_index);
      }
      if (!p.not_an_unknown) ++f;
      if (s == 1) p.step_count = std::max(steps, 1);
    });
    if (s == rough) f += count_roughness_unknowns(net, s, roughness_slots);
    for_each_pump(net, [&](PUMP_LINEAR& p) {
      if (s == 1) p.program_step_count = std::max(steps, 1);
      if (!pump_connected(p)) return;
      // A pump out of operation joins its chambers: one chamber unknown fewer.
      if (!p.in_operation) {
        if (pump_joins_chambers(p)) --f;
        return;
      }
      ++f;
      if (p.opening_unknown == 0 && (s == 1 || !p.single_opening_factor)) ++f;
      if (p.bep_unknown == 0 && s == 1) ++f;
    });
    // A series that controls an unknown: one a step, or, with a step-link column, one for each
    // new code; a step whose code was met before takes the unknown of the code's first step.
    for (int32_t k = 1; k <= net.n_series && k <= net.series_unknown.size(); ++k) {
      TABULAR_VALUES* t = k <= net.series_tables.size() ? net.series_tables(k) : nullptr;
      if (!t || net.series_unknown(k) < 0) continue;
      if (t->column_count < 3) {
        ++f;
        continue;
      }
      const int32_t c = series_code(t, s);
      auto& met = codes[static_cast<size_t>(k - 1)];
      const auto seen = std::find_if(met.begin(), met.end(),
                                     [&](const SERIES_CODE& e) { return e.code == std::abs(c); });
      if (seen != met.end()) {
        if (s <= t->values.size(1)) t->values(s, 3) = -seen->first;
        seen->sum += s;
        ++seen->steps;
        continue;
      }
      met.push_back({c, s, s, 1});
      if (!net.series_global_positions) ++f;
    }
    // Series whose unknowns are placed over the horizon are marked in step 1 from the middle
    // of its unknowns on; their step numbering leaves them out.
    if (s == 1 && net.series_global_positions) {
      int32_t plain = 0;
      for (int32_t k = 1; k <= net.n_series && k <= net.series_unknown.size(); ++k) {
        const TABULAR_VALUES* t = k <= net.series_tables.size() ? net.series_tables(k) : nullptr;
        if (t && net.series_unknown(k) >= 0 && t->column_count < 3) ++plain;
      }
      int32_t mark = f / 2 - plain / 2;
      for (int32_t k = 1; k <= net.n_series; ++k) {
        if (owned_linked_series(net, k)) net.series_unknown(k) = std::max(mark++, 1);
      }
    }
    // An exchange that asks for an unknown has one at every step but those whose step-link
    // column names an earlier step.
    for (int32_t k = 1; k <= net.exchange_count && k <= net.exchange_unknowns.size(); ++k) {
      const TABULAR_VALUES* t = k <= net.exchange_series.size() ? net.exchange_series(k) : nullptr;
      if (exchange_group_index(net, k) > 0) continue;
      if (net.exchange_unknowns(k) >= 0 && t && series_code(t, s) >= 0) ++f;
    }
    // The exchanges of a series group have the group's unknowns instead, which serve the
    // whole horizon: they have their places in step 1.
    if (s == 1) f += group_exchange_unknowns(net);
    // A junction's demand unknowns serve the whole horizon: they have their places in step 1.
    if (s == 1) {
      for (int32_t k = 1; k <= net.chamber_count; ++k) {
        const CHAMBER& c = *net.chamber_slots(k);
        // Counted before the numbering: every chamber with an unknown will have them.
        const int32_t d = c.demand_unknown_mode > 0 && !c.imposed_head ? c.exchange_count : 0;
        f += d;
        if (d > 0) net.demand_unknowns = true;
      }
    }
    net.step_counts(s, 1) = f;
    n += f;
  }
  // Once the counts of the steps are final: the roughness positions of the middle step, then
  // the series codes around them.
  std::vector<int32_t> mean_steps;
  if (net.series_global_positions && steps >= 1) mean_steps = count_series_codes(net, codes, n);
  std::vector<int32_t> taken;
  if (rough > 1) place_roughness_unknowns(net, rough, roughness_slots, taken);
  if (net.series_global_positions && steps >= 1) place_series_codes(net, codes, mean_steps, taken);
  // The positions follow the series' step-link columns under this switch. A run of one or two
  // steps holds series of fewer than three rows, whose step-link column moves the positions
  // all the same: a step that takes an earlier step's unknown has one place fewer.
  for (int32_t k = 1; k <= net.n_series && k <= net.series_tables.size(); ++k) {
    const TABULAR_VALUES* t = net.series_tables(k);
    if (t && k <= net.series_unknown.size() && net.series_unknown(k) >= 0 &&
        (t->row_count >= 3 || t->column_count >= 3)) {
      net.series_controlled_unknowns = true;
    }
  }
}

void count_horizon_constraints(NETWORK_BERNOULLI& net, int32_t& m) {
  m = 0;
  const int32_t steps = steps_of(net);
  for (int32_t s = 1; s <= steps; ++s) {
    int32_t f = chamber_rows(net);
    for_each_link(net, [&](const PIPE& p) {
      if (!p.not_an_unknown && p.equation_form != 701) ++f;
    });
    for_each_pump(net, [&](const PUMP_LINEAR& p) {
      if (!pump_connected(p)) return;
      if (!p.in_operation) {
        if (pump_joins_chambers(p)) --f;
        return;
      }
      ++f;
      // The relative-discharge row is numbered only beside a new Qbep unknown: an opening
      // unknown alone gives no such row, and counting one would leave an empty row per step.
      if (p.bep_unknown == 0 && p.operating_range_constraint == 0) ++f;
      if (s == 1 && p.bep_unknown == 0 && p.bep_range_constraint == 0) ++f;
    });
    net.step_counts(s, 2) = f;
    m += f;
  }
}

bool is_group_unknown(const NETWORK_BERNOULLI& net, int32_t q) {
  if (q < 1 || net.group_unknowns().size() == 0) return false;
  bool found = false;
  each_group_exchange_number(net, [&](int32_t v) { found = found || v == q; });
  return found;
}

int32_t exchange_group_index(const NETWORK_BERNOULLI& net, int32_t k) {
  const TABULAR_VALUES* t = k <= net.exchange_series.size() ? net.exchange_series(k) : nullptr;
  if (!t || k > net.exchange_unknowns.size() || net.exchange_unknowns(k) < 0) return 0;
  const int32_t g = t->series_group;
  return g >= 1 && g <= net.group_unknowns().size() ? g : 0;
}

int32_t middle_step_shift(const NETWORK_BERNOULLI& net, int32_t r) {
  if (!net.roughness_in_centre || r <= 1 || r != steps_of(net) / 2 + 1) return 0;
  // The largest roughness position of the links (valves as well: the counting places theirs
  // in the same block).
  int32_t largest = 0;
  bool any = false;
  for_each_link(net, [&](const PIPE& p) {
    largest = any ? std::max(largest, p.parameter_unknown) : p.parameter_unknown;
    any = true;
  });
  if (!any) return 0;
  return std::max(0, largest - sum_before(net, r, 1));
}

int32_t first_unknown_of_step(const NETWORK_BERNOULLI& net, int32_t q) {
  return global_unknown_index(net, 1, q);
}

int32_t global_unknown_index(const NETWORK_BERNOULLI& net, int32_t q, int32_t r) {
  if (net.single_unknown_layout) return r + q - 1;
  if (r == 1) return q;
  int32_t e = q;
  if (net.series_controlled_unknowns && !net.series_global_positions) {
    for (int32_t k = 1; k <= net.n_series && k <= net.series_unknown.size(); ++k) {
      const int32_t u = net.series_unknown(k);
      const TABULAR_VALUES* t = k <= net.series_tables.size() ? net.series_tables(k) : nullptr;
      if (u > 0 && u < q && series_code(t, r) < 0) --e;
    }
  }
  // An exchange unknown of a step that takes an earlier step's has no place in this step.
  for (int32_t k = 1; k <= net.exchange_count && k <= net.exchange_unknowns.size(); ++k) {
    const int32_t u = net.exchange_unknowns(k);
    const TABULAR_VALUES* t = k <= net.exchange_series.size() ? net.exchange_series(k) : nullptr;
    if (u > 0 && u < q && series_code(t, r) < 0 && exchange_group_index(net, k) == 0) --e;
  }
  // The unknowns of the series groups serve the whole horizon.
  e -= group_unknowns_below(net, q);
  if (net.roughness_unknowns) {
    for_each_link(net, [&](const PIPE& p) {
      const int32_t rho = p.parameter_unknown;
      if (p.has_parameter_unknown && rho > 0 && rho < q && rho > p.unknown_number) --e;
    });
  }
  for_each_pump(net, [&](const PUMP_LINEAR& p) {
    if (p.single_opening_factor && p.opening_unknown > 0 && p.opening_unknown < q) --e;
    if (p.bep_unknown > 0 && p.bep_unknown < q) --e;
  });
  if (net.demand_unknowns) {
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      const CHAMBER& c = *net.chamber_slots(k);
      const int32_t d = c.demand_unknown_count();
      if (d > 0 && c.unknown_number < q) e -= std::min(d, q - 1 - c.unknown_number);
    }
  }
  int32_t p = sum_before(net, r, 1) + e + middle_step_shift(net, r);
  if (net.series_controlled_unknowns && net.series_global_positions) {
    int32_t o = 0, t = 0;
    if (globally_placed_range(net, r, o, t) && p >= o) p += t - o + 1;
  }
  return p;
}

int32_t global_constraint_index(const NETWORK_BERNOULLI& net, int32_t q, int32_t r) {
  if (r == 1) return q;
  // A pump's Qbep constraint has a local number in every step but a row in step 1 only: the
  // constraints numbered after it move down by one in the later steps.
  int32_t e = q;
  for_each_pump(net, [&](const PUMP_LINEAR& p) {
    if (p.bep_range_constraint > 0 && p.bep_range_constraint < q) --e;
  });
  return sum_before(net, r, 2) + e;
}

int32_t first_time_step_of_period(const NETWORK_BERNOULLI& net, int32_t q) {
  return (q - 1) * net.steps_per_period + 1;
}

int32_t time_step_index(const NETWORK_BERNOULLI& net, int32_t r) {
  // Without a time step every step of the horizon reads the first row.
  if (!(net.time_step > 0.0)) return 1;
  // The series hold the run's steps from its start time on (row 1 is the first step after
  // it), so the steps are counted from the step in which the run starts: a run started later
  // reads its own rows as one started at 0 does, not rows past its series. Truncated toward
  // zero and held within 32 bits: a time far past any step count (or no number) gives the
  // last step or the first, not an undefined conversion.
  const int64_t first = detail::truncate_int32(net.start_time / net.time_step);
  const auto within = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  int32_t k = within(detail::truncate_int32(net.current_time / net.time_step + r - 1.0) - first);
  if (k <= 1) k = 1;
  // A maximum time is a time of the series themselves (each setter gives it as rows times the
  // time step); the end time is a time of the run, whose rows count from its start.
  const int32_t last =
      net.maximum_time > 0.0
          ? detail::truncate_int32(net.maximum_time / net.time_step)
          : within(detail::truncate_int32(net.end_time / net.time_step) - first);
  return std::min(k, last);
}

int32_t globally_placed_series_shift(const NETWORK_BERNOULLI& net, int32_t p, int32_t d) {
  // Without globally placed series, column 3 holds group codes, not positions: no block.
  if (!net.series_controlled_unknowns || !net.series_global_positions) return 0;
  int32_t o = 0, t = 0;
  if (!globally_placed_range(net, d, o, t)) return 0;
  return p >= o ? t - o + 1 : 0;
}

int32_t global_unknown_index_with_previous(const NETWORK_BERNOULLI& net, int32_t h, int32_t g) {
  if (net.single_unknown_layout) {
    if (g == 1) return h;
    if (h >= 1) return g + h - 1;
    // Unknown |h| of step g - 1 sits at (g - 1) + |h| - 1, as every step of an unknown does.
    return g + std::abs(h) - 2;
  }
  if (g == 1) {
    int32_t p = h;
    if (net.series_controlled_unknowns && net.series_global_positions) {
      p += globally_placed_series_shift(net, h, 1);
    }
    return p;
  }
  if (h >= 1) return global_unknown_index(net, h, g);
  if (g >= 3) return global_unknown_index(net, std::abs(h), g - 1);
  // From step 2 an unknown of step 1 sits at its local number, as global_unknown_index puts
  // every unknown of step 1.
  return std::abs(h);
}

int32_t global_unknown_column(const NETWORK_BERNOULLI& net, int32_t q, int32_t r) {
  if (q == 0) return 0;
  if (q > 0) return global_unknown_index(net, q, r);
  if (r <= 1) return 0;
  // A fixed code (a link whose discharge is imposed, a held chamber) is no unknown of the step
  // before: its value is data.
  if (q <= -fixed_code_multiplier(net)) return 0;
  return global_unknown_index_with_previous(net, q, r);
}

}  // namespace nolt
