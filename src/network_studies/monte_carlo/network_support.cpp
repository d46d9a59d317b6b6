// The shared pieces of the Monte Carlo test: the check of an imported copy,
// the random demand draw, the warm-start solve and the problem bookkeeping of the copies.

#include <array>
#include <cstdio>
#include <mutex>
#include <queue>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/connections/connections.hpp"
#include "network/export/network_setup.hpp"
#include "network_studies/sample_routines/exchange_tables.hpp"
#include "network_studies/monte_carlo/monte_carlo.hpp"
#include "network_studies/monte_carlo/monte_carlo_support.hpp"
#include "network/nlp/nlp_values.hpp"
#include "numerics/optimisation/ipopt_call_interface.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {

namespace {

// A length as a reader would write it: the shortest form that gives the value back.
std::string length_text(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", x);
  return text;
}

}  // namespace

void check_network_copy(const NETWORK_BERNOULLI& network) {
  const int32_t entries = network.chamber_count;
  std::unordered_map<const CHAMBER*, int32_t> slot;
  for (int32_t k = 1; k <= entries; ++k) slot[network.chamber_slots(k).get()] = k;
  std::vector<std::vector<int32_t>> next(static_cast<size_t>(entries) + 1);
  const auto join = [&](const CHAMBER* a, const CHAMBER* b) {
    const auto i = slot.find(a), j = slot.find(b);
    if (i == slot.end() || j == slot.end()) return;
    next[static_cast<size_t>(i->second)].push_back(j->second);
    next[static_cast<size_t>(j->second)].push_back(i->second);
  };
  for (int32_t p = 1; p <= network.pipe_count; ++p) {
    const PIPE& pipe = network.pipes(p);
    if (!(pipe.diameter > 0.0)) {
      stop("Pipe " + pipe.name + " has a non-positive diameter : " + length_text(pipe.diameter));
    }
    if (!(pipe.length > 0.0)) {
      stop("Pipe " + pipe.name + " has a non-positive length : " + length_text(pipe.length));
    }
    join(pipe.upstream_chamber, pipe.downstream_chamber);
  }
  for (int32_t p = 1; p <= network.valve_count; ++p) {
    join(network.valves(p).upstream_chamber, network.valves(p).downstream_chamber);
  }
  for (int32_t p = 1; p <= network.pump_count; ++p) {
    join(network.pumps(p).first_chamber, network.pumps(p).second_chamber);
  }
  // Every entry reached from a reservoir through the links.
  std::vector<bool> reached(static_cast<size_t>(entries) + 1, false);
  std::queue<int32_t> front;
  for (int32_t k = 1; k <= std::min(network.plain_chamber_count, entries); ++k) {
    reached[static_cast<size_t>(k)] = true;
    front.push(k);
  }
  while (!front.empty()) {
    const int32_t k = front.front();
    front.pop();
    for (int32_t j : next[static_cast<size_t>(k)]) {
      if (!reached[static_cast<size_t>(j)]) {
        reached[static_cast<size_t>(j)] = true;
        front.push(j);
      }
    }
  }
  for (int32_t k = network.plain_chamber_count + 1; k <= entries; ++k) {
    if (!reached[static_cast<size_t>(k)]) {
      stop("Junction " + network.chamber_slots(k)->name + " is not connected to any reservoir");
    }
  }
}

void record_drawn_exchange_values(const NETWORK_BERNOULLI& network, DYNAMIC_SET_OF_DOUBLE& drawn,
                                  int32_t sample) {
  for (int32_t j = 1; j <= std::min(network.chamber_count, drawn.count); ++j) {
    const CHAMBER& c = *network.chamber_slots(j);
    const int32_t f = count_free_chamber_positions(c);
    DYNAMIC_LIST_OF_DOUBLE& list = drawn.members(j);
    while (list.count < sample * f) list.add_to_list_of_double(0.0);
    int32_t k = (sample - 1) * f;
    for (int32_t e = 1; e <= c.link_count; ++e) {
      if (free_exchange_position(c, e)) list.values(++k) = c.exchange_base(e);
    }
  }
}

void restore_drawn_exchange_values(NETWORK_BERNOULLI& network, const DYNAMIC_SET_OF_DOUBLE& drawn,
                                   int32_t sample) {
  for (int32_t j = 1; j <= std::min(network.chamber_count, drawn.count); ++j) {
    CHAMBER& c = network.chamber(j);
    const int32_t f = count_free_chamber_positions(c);
    const DYNAMIC_LIST_OF_DOUBLE& list = drawn.members(j);
    if (f < 1) continue;
    if (list.count < sample * f) {
      stop("The drawn exchange values of " + c.name + " hold " + integer_to_text(list.count) +
           " values where sample " + integer_to_text(sample) + " needs " +
           integer_to_text(sample * f));
    }
    int32_t k = (sample - 1) * f;
    for (int32_t e = 1; e <= c.link_count; ++e) {
      if (free_exchange_position(c, e)) c.exchange_base(e) = list.values(++k);
    }
  }
}

void solve_optimisation_problem_warm_start(IPOPT_PROBLEM& p) {
  const Array1<double> lambda = p.constraint_multipliers;
  const Array1<double> lower = p.lower_bound_multipliers;
  const Array1<double> upper = p.upper_bound_multipliers;
  const int32_t n = p.n, m = p.m;
  p.setup_optimisation_problem();
  // The previous multipliers seed the solve only when the program kept its sizes.
  const bool warm = n > 0 && n == p.n && m == p.m && lower.size() == n && upper.size() == n &&
                    lambda.size() == m && p.lower_bound_multipliers.size() == n &&
                    p.upper_bound_multipliers.size() == n && p.constraint_multipliers.size() == m;
  if (warm) {
    p.constraint_multipliers = lambda;
    p.lower_bound_multipliers = lower;
    p.upper_bound_multipliers = upper;
  }
  p.warm_start_init_point = warm;
  p.create_ipopt_handle();
  p.set_ipopt_options();
  p.run_ipopt_solver();
  if (p.print_report) p.print_optimisation_report();
}

void export_pipe_series(PIPE& pipe, const TABULAR_VALUES& table, double time_step) {
  pipe.measured_series.allocate(1);
  pipe.measured_series(1) = table;
  pipe.measured_series(1).step = time_step;
  pipe.measured_series_set = true;
}

// True when one of the chamber's exchange positions already reads the table's values.
static bool chamber_reads_table(const CHAMBER& c, const TABULAR_VALUES& t) {
  if (t.values.size() == 0) return false;
  const double* first = t.values.data();
  const double* last = first + t.values.size();
  for (int32_t e = 1; e <= c.link_count && e <= c.link_values.size(1); ++e) {
    const double* v = c.link_values.size(2) >= 1 ? c.link_values(e, 1) : nullptr;
    if (v != nullptr && v >= first && v < last) return true;
  }
  return false;
}

// Every table named as one of a chamber's demand groups of positive multiplier is connected
// to it; a connection already made stays (the tables are rebuilt in place).
void connect_group_tables(NETWORK_BERNOULLI& w) {
  const int32_t tables = network_table_count(w);
  for (int32_t j = 1; j <= w.chamber_count; ++j) {
    CHAMBER& c = w.chamber(j);
    for (int32_t g = 1; g <= c.exchange_name_count && g <= c.exchange_names.size(); ++g) {
      const double multiplier = g <= c.exchange_factor.size() ? c.exchange_factor(g) : 0.0;
      if (!(multiplier > 0.0)) continue;
      for (int32_t m = 1; m <= tables; ++m) {
        TABULAR_VALUES* t = network_table(w, m);
        if (t == nullptr || !network_names_match(t->name, c.exchange_names(g))) continue;
        if (!chamber_reads_table(c, *t)) connect_chamber_exchanges(w, c, *t);
      }
    }
  }
}

void set_client_network_import_options(DYNAMIC_LIST_OF_GROUP& options, int32_t imposed) {
  options.init_parameter_groups();
  set_active_option(options, "Number of considered columns. Coeff 1", 3);
  set_active_option(options, "Number of considered columns. Coeff 2", 2);
  set_active_option(options, "Exchanges have to be imposed", imposed);
  set_active_option(options, "Number of imposed exchanges for each junction", imposed);
}

void list_copy_problems(Array1<NETWORK_BERNOULLI*>& copies) {
  std::lock_guard<std::recursive_mutex> lock(ipopt_call_mutex());
  DYNAMIC_LIST_OF_PROBLEM& list = problem_list();
  list.clear_list_of_problems();
  for (int32_t n = 1; n <= copies.size(); ++n) {
    NETWORK_BERNOULLI& copy = *copies(n);
    if (!copy.optimisation_problem) {
      copy.create_model_optimisation_problem();
      continue;
    }
    IPOPT_PROBLEM& p = *copy.optimisation_problem;
    list.extend_list_of_problems(1);
    list.items(list.count).problem = &p;
    p.list_slot = list.count;
    p.list_index = list.count;
    if (p.idat.size() >= 1) p.idat(1) = list.count;
  }
}

void solve_copy_problem(NETWORK_BERNOULLI& copy, bool warm) {
  IPOPT_PROBLEM& p = *copy.optimisation_problem;
  // Step r of the program reads position trunc(current time / dt) + r - 1 of the histories, up
  // to the end time over dt: the window of the whole horizon is (dt, used steps x dt).
  copy.current_time = copy.time_step;
  copy.end_time = copy.used_step_count * copy.time_step;
  if (warm) {
    solve_optimisation_problem_warm_start(p);
  } else {
    p.solve_optimisation_problem();
  }
  // The elements take the optimiser's final point.
  if (p.n > 0 && p.x.size() == p.n) p.evaluate_at_optimiser_point(p.x.data(), p.n, true);
}

double first_day_mean(const Array1<double>& x) {
  double sum = 0.0;
  for (int32_t h = 1; h <= std::min<int32_t>(24, static_cast<int32_t>(x.size())); ++h) sum += x(h);
  return sum / 24.0;
}

}  // namespace nolt
