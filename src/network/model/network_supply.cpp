// Supply areas, step start values, exchange copies and the balance of exchange demands.
#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/console/stop.hpp"
#include "network/model/network.hpp"

namespace nolt {
namespace {

bool is_plain(const CHAMBER* c) { return c && typeid(*c) == typeid(CHAMBER); }
bool is_junction(const CHAMBER* c) { return c && nolt::is_junction(*c); }

// A link position of a chamber as the walk sees it: a pipe-family link or a pump.
struct WALK_LINK {
  PIPE* pipe = nullptr;
  PUMP_LINEAR* pump = nullptr;
  int32_t& number() const { return pipe ? pipe->unknown_number : pump->discharge_unknown; }
  CHAMBER* first() const { return pipe ? pipe->upstream_chamber : pump->first_chamber; }
  CHAMBER* second() const { return pipe ? pipe->downstream_chamber : pump->second_chamber; }
};

void visit(CHAMBER& c, int32_t& k, int32_t start) {
  c.unknown_number = k++;
  c.supply_chambers.add_to_list_of_integer(start);
  c.visited = true;
}

}  // namespace

void NETWORK_BERNOULLI::partition_network() {
  for (int32_t k = 1; k <= chamber_count; ++k) {
    CHAMBER& c = chamber(k);
    if (c.supply_chambers.count == 0) c.supply_chambers.init_list_of_integer(1);
  }
  if (subnetwork_count >= 1) {
    for (int32_t i = 1; i <= subnetwork_count && i <= subnetworks.size(); ++i) {
      if (subnetworks(i)) subnetworks(i)->partition_network();
    }
    return;
  }
  for (int32_t k = 1; k <= plain_chamber_count; ++k) {
    if (chamber(k).supply_slots.is_allocated()) continue;
    for (int32_t j = 1; j <= chamber_count; ++j) {
      chamber(j).visited = false;
      chamber(j).unknown_number = 0;
    }
    for (PIPE& p : pipes) {
      p.in_subnetwork = false;
      p.unknown_number = 0;
    }
    for (PUMP_LINEAR& p : pumps) {
      p.in_subnetwork = false;
      p.discharge_unknown = 0;
    }
    for (VALVE& v : valves) v.unknown_number = 0;
    // The walk crosses every link a chamber holds: a mark left on a weir, a river reach or a
    // regulated element by the walk before (or by the numbering) would close it to this one.
    for (VALVE_REGULATED& v : regulated_valves) v.unknown_number = 0;
    for (DEVERSOIR& w : weirs) w.unknown_number = 0;
    for (PIPE_RIVER& r : river_links) r.unknown_number = 0;
    for (PUMP_REGULATED& p : regulated_pumps) p.discharge_unknown = 0;
    int32_t start = chamber(k).chamber_number;
    flag_connected_component(start);
    // The allocation marks the chamber as walked, even when its list is empty.
    chamber(k).supply_slots.allocate(Range{1, chamber(k).supply_chambers.count});
  }
}

void NETWORK_BERNOULLI::flag_connected_component(int32_t& start) {
  if (start < 1 || start > chamber_count) return;
  // Levels are held in explicit lists, so a long chain of junctions costs no stack. Every
  // plain chamber is walked from, however far down the slots it lies.
  int32_t k = 1;
  std::vector<CHAMBER*> level{&chamber(start)};
  visit(*level.front(), k, start);
  std::vector<WALK_LINK> crossing;
  while (!level.empty()) {
    crossing.clear();
    for (CHAMBER* c : level) {
      for (int32_t i = 1; i <= c->link_count; ++i) {
        WALK_LINK l;
        if (c->pipes.size() >= i && c->pipes(i)) {
          l.pipe = c->pipes(i);
        } else if (c->pumps.size() >= i && c->pumps(i)) {
          l.pump = c->pumps(i);
        } else {
          continue;
        }
        if (l.number() != 0) continue;
        CHAMBER* far = l.first() && l.first()->visited ? l.second() : l.first();
        if (is_junction(far)) {
          l.number() = k++;
          crossing.push_back(l);
        } else if (is_plain(far)) {
          l.number() = -k;
        }
      }
    }
    level.clear();
    for (const WALK_LINK& l : crossing) {
      CHAMBER* next = l.first() && l.first()->unknown_number == 0     ? l.first()
                      : l.second() && l.second()->unknown_number == 0 ? l.second()
                                                                      : nullptr;
      if (!next) continue;  // the link closes a loop
      visit(*next, k, start);
      level.push_back(next);
    }
  }
}

void NETWORK_BERNOULLI::initialise_step_values(std::optional<double> chamber_volume,
                                               std::optional<double> link_discharge,
                                               std::optional<double> pump_discharge,
                                               std::optional<double> valve_discharge,
                                               std::optional<double> node_head) {
  const int32_t n = step_count;
  if (chamber_volume) {
    for (int32_t c = 1; c <= plain_chamber_count; ++c) {
      CHAMBER& ch = chamber(c);
      for (int32_t k = 1; k <= n; ++k) {
        ch.volume(k) = ch.volume_start(k) = *chamber_volume;
        ch.compute_chamber_level(k);
      }
    }
  }
  const auto set_discharges = [n](auto& links, double q) {
    for (auto& l : links) {
      for (int32_t k = 1; k <= n; ++k) l.previous_discharge(k) = l.discharge(k) = q;
    }
  };
  if (link_discharge) set_discharges(pipes, *link_discharge);
  if (pump_discharge) {
    for (PUMP_LINEAR& p : pumps) {
      for (int32_t k = 1; k <= n; ++k) p.initial_condition(k) = p.discharge(k) = *pump_discharge;
    }
  }
  if (valve_discharge) set_discharges(valves, *valve_discharge);
  if (node_head) {
    for (int32_t c = plain_chamber_count + 1; c <= chamber_count; ++c) {
      for (int32_t k = 1; k <= n; ++k) chamber(c).head(k) = *node_head;
    }
  }
}

void NETWORK_BERNOULLI::update_time_dependent_inputs() {
  if (exchange_series_copies.size() < exchange_count) {
    Array1<TABULAR_VALUES> grown(exchange_count);
    for (int32_t j = 1; j <= exchange_series_copies.size(); ++j) {
      grown(j) = exchange_series_copies(j);
    }
    exchange_series_copies = std::move(grown);
  }
  for (int32_t j = 1; j <= exchange_count && j <= exchange_series.size(); ++j) {
    if (!exchange_series(j)) continue;
    TABULAR_VALUES fresh;
    fresh.init_tabular_values();
    free_tabular_values_storage(exchange_series_copies(j));
    fresh.copy_tabular_values(*exchange_series(j));
    exchange_series_copies(j) = std::move(fresh);
  }
}

void NETWORK_BERNOULLI::build_boundary_series(bool linear_lookup) {
  const int32_t n = std::min<int32_t>(exchange_count, exchange_series.size());
  if (exchange_series_copies.size() < n) {
    Array1<TABULAR_VALUES> grown(n);
    for (int32_t k = 1; k <= exchange_series_copies.size(); ++k) {
      grown(k) = std::move(exchange_series_copies(k));
    }
    exchange_series_copies = std::move(grown);
  }
  for (int32_t k = 1; k <= n; ++k) {
    if (k > exchange_unknowns.size() || exchange_unknowns(k) < 0) continue;
    TABULAR_VALUES* s = exchange_series(k);
    if (!s) continue;
    if (linear_lookup) s->interpolation_mode = 0;
    // The lookups move a table's current row, which the chambers attached to the series read
    // as the exchange's value: they run on a copy.
    TABULAR_VALUES probe;
    probe.init_tabular_values();
    probe.copy_tabular_values(*s);
    const int32_t rows = std::max(s->row_count, used_step_count);
    const int32_t columns = s->column_count;
    TABULAR_VALUES r;
    r.init_tabular_values();
    r.allocate_tabular_values(rows, columns);
    for (int32_t i = 1; i <= rows; ++i) {
      const double t = (i - 1) * time_step;
      r.values(i, 1) = t;
      // Grid times before the series' first row or past its last take its end row, as the
      // time loop's lookups do: its end slope would turn a falling demand into an inflow.
      interpolate_series_holding_ends(probe, t);
      for (int32_t c = 2; c <= columns; ++c) r.values(i, c) = probe.row(c);
    }
    free_tabular_values_storage(probe);
    free_tabular_values_storage(exchange_series_copies(k));
    exchange_series_copies(k) = std::move(r);
  }
}

void NETWORK_BERNOULLI::fill_step_work_arrays(int32_t /*selector*/) {}

void NETWORK_BERNOULLI::sum_attached_half_lengths() {
  for (int32_t c = 1; c <= chamber_count; ++c) {
    CHAMBER& ch = chamber(c);
    ch.attached_half_length = 0.0;
    for (int32_t p = 1; p <= ch.link_count && p <= ch.link_kind.size(); ++p) {
      const PIPE* link = ch.pipes(p);
      if (ch.link_kind(p) == 1 && link && link->link_active && !link->carries_air) {
        ch.attached_half_length += link->length / 2.0;
      }
    }
  }
}

void NETWORK_BERNOULLI::accumulate_chamber_exchange_volumes(int32_t number,
                                                            Array1<double>& volumes) {
  CHAMBER& c = chamber(number);
  const double u = c.leakage_coefficient * c.attached_half_length;
  const int32_t n = std::min<int32_t>(used_step_count, static_cast<int32_t>(volumes.size()));
  const double dt = time_step;
  // The first exchange position (after the links when the chamber lists none yet); the
  // exchanges matched take the positions from it on, in the order of the chamber's names, the
  // leakage exchange too.
  int32_t first = 1;
  while (first <= c.link_count && first <= c.link_kind.size() &&
         (c.link_kind(first) == 1 || c.link_kind(first) == 2)) {
    ++first;
  }
  int32_t matches = 0;
  const int32_t names =
      std::min<int32_t>(c.exchange_name_count, static_cast<int32_t>(c.exchange_names.size()));
  for (int32_t j = 1; j <= names; ++j) {
    for (int32_t e = 1; e <= exchange_series.size(); ++e) {
      const TABULAR_VALUES* series = exchange_series(e);
      if (series == nullptr || !network_names_match(series->name, c.exchange_names(j))) continue;
      if (j == c.special_exchange) {
        for (int32_t i = 1; i <= n; ++i) {
          volumes(i) -= leakage_rate(u, leakage_pressure_head(c.head(i), c.position.z)) * dt;
        }
      } else {
        const int32_t p = first + matches;
        if (p > c.exchange_base.size() || p > c.demand_multipliers.size(1) ||
            n > c.demand_multipliers.size(2) || j > c.exchange_factor.size() ||
            series->values.size(1) < n || series->values.size(2) < 2) {
          const std::string& name = c.exchange_names(j);
          stop("ERROR in the network: the exchange " +
               name.substr(0, name.find_last_not_of(' ') + 1) + " of chamber " +
               std::to_string(number) + " has no position or too few values");
        }
        const double f = c.exchange_factor(j), b = c.exchange_base(p);
        for (int32_t i = 1; i <= n; ++i) {
          volumes(i) += series->values(i, 2) * f * b * dt * (1.0 + c.demand_multipliers(p, i));
        }
      }
      ++matches;
    }
  }
}

void NETWORK_BERNOULLI::balance_exchange_demands(int32_t mode) {
  if (mode != 1) return;
  const int32_t k_count = demand_balance_chambers.count;
  if (k_count == 0) return;
  const int32_t t_count = used_step_count;
  constexpr double small = 1e-6;
  sum_attached_half_lengths();
  for (int32_t c = 1; c <= chamber_count; ++c) chamber(c).demand_multipliers.fill(0.0);

  // A: volumes of the listed chambers by step and entry; G: those of all the others.
  Array2<double> a(t_count, k_count);
  a.fill(0.0);
  Array1<double> g(t_count);
  g.fill(0.0);
  Array1<double> column(t_count);
  for (int32_t c = 1; c <= chamber_count; ++c) {
    bool listed = false;
    for (int32_t i = 1; i <= k_count; ++i) {
      if (demand_balance_chambers.values(i) != c) continue;
      listed = true;
      column.fill(0.0);
      accumulate_chamber_exchange_volumes(c, column);
      for (int32_t j = 1; j <= t_count; ++j) a(j, i) += column(j);
    }
    if (!listed) {
      column.fill(0.0);
      accumulate_chamber_exchange_volumes(c, column);
      for (int32_t j = 1; j <= t_count; ++j) g(j) += column(j);
    }
  }
  Array2<double> b = a;
  for (int32_t j = 1; j <= t_count; ++j) {
    const double s_total = g(j) + a(j, 1) + (k_count >= 2 ? a(j, 2) : 0.0);
    int32_t n_count = k_count;
    for (int32_t i = 1; i <= k_count; ++i) {
      if (std::fabs(a(j, i)) < small) --n_count;
    }
    if (n_count == 0) continue;  // nothing to share at this step
    // One share per listed entry: a negligible chamber hands its share to another, so the
    // listed chambers absorb S exactly once (S / N shares handed over as well would take
    // more than S).
    const double s = s_total / k_count;
    for (int32_t i = 1; i <= k_count; ++i) {
      if (std::fabs(a(j, i)) <= small) {
        // A negligible chamber's share goes to the first listed chamber (the second for the
        // first entry).
        const int32_t other = i == 1 ? 2 : 1;
        if (other <= k_count) b(j, other) -= s;
      } else {
        b(j, i) -= s;
      }
    }
  }
  for (int32_t i = 1; i <= k_count; ++i) {
    CHAMBER& ch = chamber(demand_balance_chambers.values(i));
    for (int32_t j = 1; j <= t_count && j <= ch.demand_multipliers.size(2); ++j) {
      const double m = std::fabs(a(j, i)) > small ? b(j, i) / a(j, i) - 1.0 : 0.0;
      for (int32_t p = 1; p <= ch.demand_multipliers.size(1); ++p) ch.demand_multipliers(p, j) = m;
    }
  }
}

}  // namespace nolt
