// The small network operations the time loop relies on: start time, unknown capacity, clamp
// list, restore of a failed attempt, level-difference bounds, storage of an accepted step and
// the removal of a turbine branch.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "core/console/stop.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "network/connections/connections.hpp"
#include "network/equations/equations.hpp"
#include "network/parameters/network_parameters.hpp"
#include "network/run/network_run.hpp"

namespace nolt {

void read_network_start_time(NETWORK_BERNOULLI& network) {
  network.current_time = 0.0;
  DYNAMIC_LIST_OF_GROUP& p = network.parameters;
  if (p.find_parameter("Start Time", "Time") >= 1) {
    // A start that is no finite number would give a run that never steps or never ends.
    const std::string text(trim_blanks(p.get_text_value("Start Time", "Time")));
    // The parameter reader takes a double-precision exponent (3.6D3) as its reals do: so does
    // the check, else a start it reads would stop as no number.
    std::string number = text;
    std::replace_if(
        number.begin(), number.end(), [](char ch) { return ch == 'D' || ch == 'd'; }, 'e');
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (number.empty() || end == nullptr || *end != '\0' || !std::isfinite(value)) {
      stop("The network parameter file " + network_parameter_file(network.directory) +
           " holds for \"Start Time\" of the group \"Time\" no finite number : " + text);
    }
    p.get_double_parameter("Start Time", "Time", network.current_time);
    // The runs start from start_time: the start time read is theirs, else the key would set a
    // current time that the next run puts back to 0 at once.
    network.start_time = network.current_time;
  }
  network.iteration = 0;
}

int32_t count_network_unknowns(const NETWORK_BERNOULLI& network) {
  return network.chamber_count + 3 * network.plain_chamber_count + network.pipe_count +
         network.pump_count + network.valve_count + network.weir_count + network.river_link_count;
}

void collect_clamped_unknowns(NETWORK_BERNOULLI& network, int32_t& m, Array1<int32_t>& positions,
                              Array1<double>& values) {
  m = 0;
  positions.fill(0);
  const int32_t p = network.current_step_index;
  const auto add = [&](int32_t unknown, double value) {
    if (m >= values.size()) return;
    ++m;
    values(m) = value;
    for (int32_t i = 1; i <= positions.size(); ++i) {
      if (positions(i) == 0) {
        positions(i) = unknown;
        break;
      }
    }
  };
  const int32_t reservoirs = network.plain_chamber_count + network.pressurised_chamber_count;
  for (int32_t k = 1; k <= reservoirs; ++k) {
    CHAMBER& c = network.chamber(k);
    if (c.volume(p) <= 0.0 && !c.volume_constant) add(c.unknown_number, c.volume(p));
    if (c.has_air_cushion && c.air_mass(p) < 0.0 && !c.mass_constant) {
      add(c.air_unknown_number, c.air_mass(p));
    }
  }
  if (m > 1) quicksort_doubles_with_integers(1, m, values.data(), positions.data(), m, m);
}

void update_chamber_series(NETWORK_BERNOULLI& network, int32_t s) {
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    network.chamber(k).advance_chamber_history(s);
  }
}

void restore_previous_step_state(NETWORK_BERNOULLI& network, int32_t s) {
  update_chamber_series(network, s);
  for (PIPE& p : network.pipes) restore_pipe_previous_state(p, s);
}

void store_pipe_step_state(PIPE& link, int32_t t) {
  link.previous_discharge(t) = link.discharge(t);
  // A stored step starts with its link states cleared (the outflow limiter marks them anew).
  if (t <= link.step_states.size()) link.step_states(t) = 0;
}

void compute_level_difference_bounds(NETWORK_BERNOULLI& network) {
  Array2<double>& b = network.level_difference_bounds;
  for (int32_t k = 1; k + 1 <= network.chamber_count && k <= b.size(1); ++k) {
    const double d = std::fabs(network.chamber(k).level(1) - network.chamber(k + 1).level(1));
    b(k, 1) = std::min(b(k, 1), d);
    b(k, 2) = std::max(b(k, 2), d);
  }
}

namespace {

// A plain chamber's stored state at step t: its level from the volume of t, the start copy of
// the volume, and for a closed chamber the air of the step before (its own at step 1), which
// the next step starts from; the discharges of its pipes and pumps at t are kept.
void store_chamber_step_state(CHAMBER& c, int32_t t) {
  c.compute_chamber_level(t);
  c.volume_start(t) = c.volume(t);
  if (t <= c.link_values.size(2)) {
    const int64_t n = std::min<int64_t>(c.link_count, c.connected_discharges.size());
    for (int32_t k = 1; k <= n; ++k) {
      const bool pipe = k <= c.pipes.size() && c.pipes(k);
      const bool link = pipe || (k <= c.pumps.size() && c.pumps(k));
      if (link && c.link_values(k, t)) c.connected_discharges(k) = *c.link_values(k, t);
    }
  }
  if (!c.has_air_cushion) return;
  const int32_t p = t > 1 ? t - 1 : t;
  c.air_mass(t) = c.previous_air_mass(t) = c.air_mass(p);
  c.air_pressure(t) = c.previous_air_pressure(t) = c.air_pressure(p);
  c.air_volume(t) = c.previous_air_volume(t) = c.air_volume(p);
  if (t <= c.initial_air_mass.size()) c.initial_air_mass(t) = c.air_mass(t);
}

// Step s's discharge handed to step s + 1, where the series has one.
template <class T>
bool hand_discharge_on(T& l, int32_t s) {
  if (s + 1 > l.discharge.size()) return false;
  l.discharge(s + 1) = l.discharge(s);
  return true;
}

// The links of one array: step s's discharge goes on to s + 1 and is stored there when
// `next`, else it is stored at s; nothing is stored when `store` is false.
template <class T>
void store_links(Array1<T>& links, int32_t s, bool next, bool store) {
  for (T& l : links) {
    const int32_t t = next && hand_discharge_on(l, s) ? s + 1 : s;
    if (store) store_pipe_step_state(l, t);
  }
}

template <class T>
void store_pump_step_state(T& u, int32_t t) {
  if (t <= u.initial_condition.size()) u.initial_condition(t) = u.discharge(t);
  u.previous_ramp_clock = u.ramp_clock;
  if constexpr (std::is_same_v<T, PUMP_REGULATED>) {
    u.manoeuvre_timer_reference = u.manoeuvre_timer;
  }
}

template <class T>
void store_pumps(Array1<T>& pumps, int32_t s, bool next, bool solved) {
  for (T& u : pumps) {
    if (next && hand_discharge_on(u, s)) {
      store_pump_step_state(u, s + 1);
    } else if (!solved) {
      store_pump_step_state(u, s);
    }
  }
}

}  // namespace

void store_time_step_states(NETWORK_BERNOULLI& network, int32_t s, bool stored) {
  // Within a horizon step s prepares step s + 1 when the step is stored (a step computed in
  // parts stores each part at s, which the next part starts from). After a solve by
  // optimisation its last step is the solve's own: chambers, pipes and valves are stored
  // there only short of the run's last step, pumps, weirs and river links not at all.
  const bool next = stored && s < network.step_count;
  const bool solved = network.solved_by_optimisation;
  const bool keep = !solved || s < network.used_step_count;
  for (int32_t k = 1; k <= network.plain_chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    int32_t t = s;
    if (next && s + 1 <= c.volume.size()) {
      c.volume(s + 1) = c.volume(s);
      t = s + 1;
    }
    if (keep) store_chamber_step_state(c, t);
  }
  store_links(network.pipes, s, next, keep);
  store_links(network.valves, s, next, keep);
  // The next step's valves start in the states this step ended with (their controls then
  // change only what the new demands ask); a step stored onto itself keeps its own.
  if (next) {
    for (VALVE& v : network.valves) {
      for (Array1<int32_t>* states : {&v.control_state, &v.saved_control_state}) {
        if (s + 1 <= states->size()) (*states)(s + 1) = (*states)(s);
      }
    }
  }
  store_links(network.regulated_valves, s, next, keep);
  store_links(network.weirs, s, next, next || !solved);
  store_links(network.river_links, s, next, next || !solved);
  store_pumps(network.pumps, s, next, solved);
  store_pumps(network.regulated_pumps, s, next, solved);
  // The other chamber slots carry their head only.
  for (int32_t k = network.plain_chamber_count + 1; k <= network.chamber_count; ++k) {
    Array1<double>& head = network.chamber(k).head;
    if (next && s + 1 <= head.size()) head(s + 1) = head(s);
  }
  // Each stored step fills one more row of the histories (a horizon's step s prepares row
  // s + 1), up to the rows they have.
  if (stored) {
    network.stored_step_count =
        std::min(network.used_step_count,
                 std::max(network.stored_step_count + 1, next ? s + 1 : s));
  }
}

void remove_turbine_branch(NETWORK_BERNOULLI& network, int32_t q, int32_t r) {
  const int32_t p = network.pipe_count;
  const int32_t v = network.valve_count;
  const int32_t n = network.pump_count;
  if (q < 1 || q > p || r < 1 || p - 4 * r + 1 < 1 || v - 2 * r + 1 < 1 || n - r + 1 < 1) return;
  PIPE& pipe = network.pipes(q);
  CHAMBER* upstream = pipe.upstream_chamber;
  CHAMBER* downstream = network.pipes(p - 4 * r + 4).downstream_chamber;
  disconnect_pipe_from_chambers(pipe);
  for (int32_t i = 1; i <= 4; ++i) disconnect_pipe_from_chambers(network.pipes(p - 4 * r + i));
  if (upstream && downstream) pipe.connect_pipe_to_chambers(*upstream, *downstream);
  pipe.length += 4.0;
  for (PIPE* l : {static_cast<PIPE*>(&network.pipes(p - 4 * r + 1)),
                  static_cast<PIPE*>(&network.valves(v - 2 * r + 1)),
                  static_cast<PIPE*>(&network.valves(v - 2 * r + 2))}) {
    l->upstream_chamber = nullptr;
    l->downstream_chamber = nullptr;
  }
  PUMP_LINEAR& pump = network.pumps(n - r + 1);
  disconnect_pump_from_chambers(pump);
  reset_pump_connections(pump);
}

}  // namespace nolt
