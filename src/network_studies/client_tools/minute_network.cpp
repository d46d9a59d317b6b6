#include "network_studies/client_tools/minute_network.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "core/text/text.hpp"
#include "network/connections/connections.hpp"
#include "network/export/network_export.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/input/chamber_states.hpp"
#include "network_studies/client_tools/client_demand.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {

namespace {

constexpr double minute = 60.0;
constexpr double hour = 3600.0;
constexpr float variation_amplitude = 0.1f;
constexpr float sign_threshold = 0.5f;

[[noreturn]] void refuse(const std::string& what) {
  stop("The minute network cannot be built: " + what);
}

std::string trimmed(std::string_view s) { return std::string(trim_trailing_blanks(s)); }

// Every history the copy reads must hold the H hours.
void check_source(const NETWORK_BERNOULLI& source, int32_t hours) {
  if (hours < 1 || source.chamber_count < 1) {
    refuse("the hourly network has " + integer_to_text(source.chamber_count) + " nodes and " +
           integer_to_text(hours) + " steps");
  }
  const auto check = [&](const Array1<double>& s, const std::string& name) {
    if (s.size() < hours) {
      refuse("the histories of '" + trimmed(name) + "' hold " +
             integer_to_text(static_cast<int32_t>(s.size())) + " of the " +
             integer_to_text(hours) + " hourly steps");
    }
  };
  for (int32_t k = 1; k <= source.chamber_count; ++k) {
    const CHAMBER& c = *source.chamber_slots(k);
    for (const Array1<double>* s : {&c.volume, &c.head, &c.height}) check(*s, c.name);
  }
  for (int32_t i = 1; i <= source.pipe_count; ++i) {
    check(source.pipes(i).discharge, source.pipes(i).name);
    check(source.pipes(i).previous_discharge, source.pipes(i).name);
  }
  for (int32_t i = 1; i <= source.valve_count; ++i) {
    check(source.valves(i).discharge, source.valves(i).name);
    check(source.valves(i).previous_discharge, source.valves(i).name);
  }
  const int32_t slots = std::min<int32_t>(source.exchange_count,
                                          static_cast<int32_t>(source.exchange_series.size()));
  for (int32_t e = 1; e <= slots; ++e) {
    const TABULAR_VALUES* s = source.exchange_series(e);
    if (s != nullptr && (s->values.size(1) < 1 || s->values.size(2) < 2)) {
      refuse("the demand pattern '" + trimmed(s->name) + "' holds no value column");
    }
  }
}

// The hour that minute step t holds: it rises by one when t dt reaches its end, up to H.
struct HOUR_OF_STEP {
  int32_t hours;
  int32_t i = 1;
  int32_t at(int32_t t) {
    if (t * minute >= i * hour && i < hours) ++i;
    return i;
  }
};

// The minute pattern of an hourly one: row r holds the time (r - 1) dt and the hourly values
// read linearly at r dt; hour i + 1 beyond the table's last row reads that row.
void fill_minute_pattern(TABULAR_VALUES& target, const TABULAR_VALUES& source, int32_t hours,
                         int32_t steps) {
  const int32_t rows = static_cast<int32_t>(source.values.size(1));
  const auto value = [&](int32_t i) { return source.values(std::min(i, rows), 2); };
  target.allocate_tabular_values(steps, static_cast<int32_t>(source.values.size(2)));
  target.values.fill(0.0);
  int32_t i = 1, g = 0;
  for (int32_t r = 1; r <= steps; ++r) {
    if (i * hour < r * minute && i < hours) {
      ++i;
      g = 0;
    }
    ++g;
    target.values(r, 1) = (r - 1) * minute;
    target.values(r, 2) = ((hour - minute * g) * value(i)) / hour + (value(i + 1) * g * minute) / hour;
  }
}

void copy_link(PIPE& target, const PIPE& source, const NETWORK_BERNOULLI& network,
               std::optional<std::string> fitting = std::nullopt) {
  const auto first = [](const Array1<double>& s) { return s.size() >= 1 ? s(1) : 0.0; };
  target.initialise_pipe(source.diameter, source.length, source.roughness,
                         first(source.singular_loss), first(source.discharge), network.fluid,
                         source.upstream_point, source.downstream_point, source.friction_law,
                         source.with_inertia, fitting, std::nullopt, nullptr, 0, std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt, std::nullopt, source.name);
  target.name = source.name;
}

}  // namespace

void build_minute_network_with_total_demand(std::string_view directory) {
  NETWORK_BERNOULLI source;
  std::string folder(directory);
  IMPORT_SIMPLIFICATION_LISTS exports;
  exports.node_export_name = "Nodes_Network";
  import_pipe_network(source, folder, std::nullopt, nullptr, std::nullopt, std::nullopt, nullptr,
                      &exports);
  build_minute_network_from_hourly(source);
}

void set_up_minute_network(NETWORK_BERNOULLI& target, const NETWORK_BERNOULLI& source) {
  const int32_t hours = source.used_step_count;
  check_source(source, hours);
  const int32_t n = 60 * hours + 1;
  target.reset_network_lists();
  target.model_code = 402;
  target.time_step = minute;
  target.used_step_count = n;
  target.step_count = n;
  const int32_t storage = source.plain_chamber_count;
  target.allocate_network_elements(storage, 0, source.pipe_count, source.pump_count, 0,
                                   source.valve_count, source.chamber_count - storage, 0);

  // Nodes by position; a link's ends are found again through the source node's position.
  std::unordered_map<const CHAMBER*, int32_t> position;
  for (int32_t j = 1; j <= source.chamber_count; ++j) {
    const CHAMBER& s = *source.chamber_slots(j);
    copy_chamber_from(target, j, s);
    CHAMBER& c = target.chamber(j);
    c.name = s.name;
    c.exchange_factor = Array1<double>(1);
    c.exchange_factor(1) = chamber_base_demand(s);
    position[&s] = j;
  }
  const auto node = [&](const CHAMBER* s) -> CHAMBER* {
    const auto found = position.find(s);
    return found == position.end() ? nullptr : &target.chamber(found->second);
  };

  for (int32_t i = 1; i <= source.pipe_count; ++i) copy_link(target.pipes(i), source.pipes(i), target);
  for (int32_t i = 1; i <= source.pump_count; ++i) {
    target.pumps(i).copy_pump_to_subnetwork(source.pumps(i));
    target.pumps(i).name = source.pumps(i).name;
  }
  for (int32_t i = 1; i <= source.valve_count; ++i) {
    const VALVE& s = source.valves(i);
    target.valves(i).allocate_valve_arrays(s.valve_width, s.valve_height, std::nullopt,
                                           std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt, std::nullopt, s.pressure_set_point,
                                           std::nullopt);
    copy_link(target.valves(i), s, target, s.fitting_name);
  }
  const auto connect = [&](PIPE& link, const PIPE& s) {
    CHAMBER* up = node(s.upstream_chamber);
    CHAMBER* down = node(s.downstream_chamber);
    if (up != nullptr && down != nullptr) link.connect_pipe_to_chambers(*up, *down);
  };
  for (int32_t i = 1; i <= source.pipe_count; ++i) connect(target.pipes(i), source.pipes(i));
  for (int32_t i = 1; i <= source.pump_count; ++i) {
    CHAMBER* first = node(source.pumps(i).first_chamber);
    CHAMBER* second = node(source.pumps(i).second_chamber);
    if (first != nullptr && second != nullptr) connect_pump_to_chambers(target.pumps(i), *first, *second);
  }
  for (int32_t i = 1; i <= source.valve_count; ++i) connect(target.valves(i), source.valves(i));

  // The demand patterns, slot by slot; the network owns them.
  const int32_t slots = std::min<int32_t>(source.exchange_count,
                                          static_cast<int32_t>(source.exchange_series.size()));
  target.exchange_count = slots;
  target.exchange_series.allocate(slots);
  target.exchange_series.fill(nullptr);
  target.exchange_chambers.allocate(slots);
  target.exchange_unknowns.allocate(slots);
  target.exchange_unknowns.fill(-1);
  for (int32_t e = 1; e <= slots; ++e) {
    const TABULAR_VALUES* s = source.exchange_series(e);
    if (s == nullptr) continue;
    auto t = std::make_unique<TABULAR_VALUES>();
    t->copy_tabular_values(*s);
    fill_minute_pattern(*t, *s, hours, n);
    t->name = s->name;
    t->tag = e;
    // Read at the current time by linear interpolation.
    t->user_code = 2;
    target.exchange_series(e) = t.get();
    target.built_patterns.push_back(std::move(t));
  }

  // Patterns attached by name, then the random variations of every minute.
  for (int32_t j = 1; j <= target.chamber_count; ++j) {
    const CHAMBER& s = *source.chamber_slots(j);
    CHAMBER& c = target.chamber(j);
    const int32_t names = std::min<int32_t>(s.exchange_name_count, static_cast<int32_t>(s.exchange_names.size()));
    for (int32_t e = 1; e <= slots; ++e) {
      TABULAR_VALUES* pattern = target.exchange_series(e);
      if (pattern == nullptr) continue;
      for (int32_t m = 1; m <= names; ++m) {
        if (network_names_match(s.exchange_names(m), pattern->name)) {
          connect_chamber_exchanges(target, c, *pattern);
        }
      }
    }
    if (is_client_reservoir_name(s.name)) continue;
    for (int32_t t = 1; t <= n; ++t) {
      const float u1 = minimal_standard_uniform_float();
      const float u2 = minimal_standard_uniform_float();
      const float x = u1 >= sign_threshold ? -variation_amplitude * u2 : variation_amplitude * u2;
      for (int64_t p = 1; p <= c.demand_multipliers.size(1); ++p) c.demand_multipliers(p, t) = x;
    }
  }

  // Per-step series: each hourly value held over the minutes of its hour.
  const auto hold_discharges = [&](PIPE& link, const PIPE& s) {
    link.with_inertia = true;
    HOUR_OF_STEP h{hours};
    for (int32_t t = 1; t <= n; ++t) {
      const int32_t i = h.at(t);
      link.discharge(t) = s.discharge(i);
      link.previous_discharge(t) = s.previous_discharge(i);
    }
  };
  for (int32_t i = 1; i <= source.pipe_count; ++i) hold_discharges(target.pipes(i), source.pipes(i));
  for (int32_t i = 1; i <= source.valve_count; ++i) hold_discharges(target.valves(i), source.valves(i));
  for (int32_t j = 1; j <= target.chamber_count; ++j) {
    const CHAMBER& s = *source.chamber_slots(j);
    CHAMBER& c = target.chamber(j);
    if (s.volume_start.size() >= 1 && c.volume_start.size() >= 1) c.volume_start(1) = s.volume_start(1);
    HOUR_OF_STEP h{hours};
    for (int32_t t = 1; t <= n; ++t) {
      const int32_t i = h.at(t);
      c.volume(t) = s.volume(i);
      c.compute_chamber_level(t);
      c.head(t) = s.head(i);
    }
  }

}

void build_minute_network_from_hourly(NETWORK_BERNOULLI& source) {
  check_source(source, source.used_step_count);
  // The process-wide list starts empty; its former entries are neither solved nor released.
  DYNAMIC_LIST_OF_PROBLEM& problems = problem_list();
  problems.clear_list_of_problems();
  NETWORK_BERNOULLI target;
  set_up_minute_network(target, source);
  const int32_t n = target.used_step_count;

  // One solve per minute step, from the start of the run to the source's end.
  target.create_model_optimisation_problem();
  IPOPT_PROBLEM& problem = *target.optimisation_problem;
  target.step_count = 1;
  problem.solve_mode = 1;
  target.network_label = "Orlhain";
  target.network_label_b = "L6219";
  target.evaluation_setting_1 = 6806;
  problem.print_report = false;
  target.end_time = source.end_time;
  problems.solve_problems_in_list();
  carry_over_chamber_states(target, true, true);

  const Array1<double> totals = total_client_demand(target, n);
  std::vector<std::string> lines{integer_to_text(target.chamber_count - 3)};
  for (int32_t t = 1; t <= n; ++t) lines.push_back(double_to_text(totals(t)));
  write_text_lines("Total_demand.txt", lines);
  export_pipe_network(target, "Export_Brindel/", 1, true);

  // The entry stays in the list, but the problem goes with the minute network: the entry is
  // left referring to nothing, so that no later solve of the list reaches a freed problem.
  if (IPOPT_PROBLEM* first = listed_problem(1)) {
    first->free_optimisation_problem();
    if (first == &problem) problems.items(1).problem = nullptr;
  }
}

}  // namespace nolt
