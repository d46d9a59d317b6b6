#include <cmath>
#include <cstdlib>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/turbines/turbine_study.hpp"

namespace nolt {

namespace {

// The table's member count K and combination count T for the mode; builds what is missing.
void build_combination_table(int32_t np, int32_t& mode, Array1<double>& values,
                             Array2<int32_t>& table, int32_t& members, int32_t& combinations) {
  const int32_t q = mode;
  if (q == 1) {
    combinations = np;
    if (!values.is_allocated()) {
      values.allocate(np);
      values.fill(0.0);
    }
    if (!table.is_allocated()) {
      table.allocate(1, np);
      for (int32_t j = 1; j <= np; ++j) table(1, j) = j;
    }
  } else if (q == 2) {
    combinations = np * (np - 1) / 2;
    if (!table.is_allocated()) {
      table.allocate(2, std::max(combinations, 0));
      if (!values.is_allocated()) {
        values.allocate(std::max(combinations, 0));
        values.fill(0.0);
      }
      int32_t k = 0;
      for (int32_t i = 1; i <= np; ++i) {
        for (int32_t j = i + 1; j <= np; ++j) {
          ++k;
          table(1, k) = i;
          table(2, k) = j;
        }
      }
    }
  } else if (q < 0) {
    mode = std::abs(q);
    combinations = 1;
    if (!table.is_allocated()) {
      table.allocate(mode, 1);
      if (!values.is_allocated()) {
        values.allocate(1);
        values.fill(0.0);
      }
      for (int32_t m = 1; m <= mode; ++m) table(m, 1) = m;
    }
  } else if (q == 0 && !table.is_allocated()) {
    // No member and no table: nothing to evaluate (a network without pumps).
    combinations = 0;
  } else {
    combinations = 1;
  }
  members = mode;
  // A table or value array that the caller gives must hold what the mode reads.
  if (combinations >= 1 && (table.size(1) < members || table.size(2) < combinations ||
                            values.size() < combinations)) {
    stop("The evaluation of pump combinations in mode " + integer_to_text(q) +
         " needs a table of " + integer_to_text(members) + " members by " +
         integer_to_text(combinations) + " combinations and as many values");
  }
  for (int32_t k = 1; k <= combinations; ++k) {
    for (int32_t m = 1; m <= members; ++m) {
      if (table(m, k) < 1 || table(m, k) > np) {
        stop("The combination " + integer_to_text(k) + " names the pump " +
             integer_to_text(table(m, k)) + " of a network of " + integer_to_text(np) + " pumps");
      }
    }
  }
}

// Fixed point of the members' best-efficiency discharges: solved fully open at a fixed
// best-efficiency discharge until it agrees with the first-step discharge within 0.001.
void iterate_best_efficiency_discharges(NETWORK_BERNOULLI& network, const Array2<int32_t>& table,
                                        int32_t k, int32_t members) {
  for (int32_t pass = 1;; ++pass) {
    if (pass > combination_pass_limit) {
      std::string text;
      for (int32_t m = 1; m <= members; ++m) text += " " + integer_to_text(table(m, k));
      write_list() << "WARNING: the best-efficiency discharges of the pumps" << text
                   << " did not settle in " << integer_to_text(combination_pass_limit)
                   << " solves";
      network.optimisation_problem->status = -1;
      return;
    }
    for (int32_t m = 1; m <= members; ++m) {
      PUMP_LINEAR& u = network.pumps(table(m, k));
      u.opening_factor.fill(1.0);
      u.opening_unknown = -1;
      u.bep_unknown = -1;
    }
    set_chamber_minimum_heads(network, 0.0, 2);
    for (int32_t m = 1; m <= members; ++m) {
      PUMP_LINEAR& u = network.pumps(table(m, k));
      u.bep_discharge = u.discharge(1);
    }
    solve_study_problem(network, 0);
    double d = 0.0;
    for (int32_t m = 1; m <= members; ++m) {
      const PUMP_LINEAR& u = network.pumps(table(m, k));
      d += std::fabs(u.bep_discharge - u.discharge(1));
    }
    if (d <= 0.001) return;
  }
}

}  // namespace

void evaluate_pump_combinations(NETWORK_BERNOULLI& network, int32_t& combination_mode,
                                double filter_value, const Array1<double>& reference_pump_discharges,
                                const Array1<double>& reference_pipe_discharges,
                                const Array1<double>& reference_chamber_states,
                                bool iterate_best_efficiency, Array1<double>& combination_values,
                                Array2<int32_t>& combination_table, double& minimum_head_offset) {
  const int32_t np = network.pump_count;
  int32_t members = 0, combinations = 0;
  build_combination_table(np, combination_mode, combination_values, combination_table, members,
                          combinations);
  minimum_head_offset = 0.0;
  set_chamber_minimum_heads(network, minimum_head_offset, 1);
  if (combinations < 1) return;

  // The members of the combination evaluated last, taken out of service before the next one.
  Array1<int32_t> last(std::max(members, 1));
  last.fill(1);
  int32_t bad = 0, bad_threshold = 100, evaluation_threshold = 200;
  for (int32_t k = 1; k <= combinations; ++k) {
    if (filter_value != 0.0 && combination_values(k) != filter_value) continue;
    for (int32_t i = 1; i <= np; ++i) network.pumps(i).discharge(1) = reference_pump_discharges(i);
    bool valid = true;
    for (int32_t m = 1; m <= members && valid; ++m) {
      const int32_t p = combination_table(m, k);
      if (std::fabs(reference_pump_discharges(p)) < 0.005) {
        valid = false;
        break;
      }
      if (combinations > 1 && k > 1) {
        bool set_already = false;
        for (int32_t j = 1; j < m; ++j) set_already = set_already || combination_table(j, k) == last(m);
        if (!set_already) {
          PUMP_LINEAR& old = network.pumps(last(m));
          set_pump_in_service(network, old, false);
          old.bep_unknown = -1;
          old.operating_range_constraint = -1;
          old.opening_unknown = -1;
        }
      }
      PUMP_LINEAR& u = network.pumps(p);
      u.bep_discharge = reference_pump_discharges(p);
      set_pump_in_service(network, u, true);
      u.bep_unknown = -1;
      u.operating_range_constraint = -1;
      u.bep_ratio_bounds = {u.discharge(1) > 0.001 ? 1e-5 : -0.35, 0.35};
    }
    if (!valid) continue;

    for (int32_t i = 1; i <= network.pipe_count; ++i) {
      network.pipes(i).discharge(1) = reference_pipe_discharges(i);
    }
    for (int32_t i = 1; i <= network.chamber_count; ++i) {
      CHAMBER& c = network.chamber(i);
      if (i <= network.plain_chamber_count) {
        c.volume(1) = reference_chamber_states(i);
        c.compute_chamber_level(1);
      } else {
        c.head(1) = reference_chamber_states(i);
      }
    }
    for (int32_t i = 1; i <= np; ++i) network.pumps(i).negate_when_reversed = false;
    for (int32_t i = 1; i <= network.chamber_count; ++i) {
      CHAMBER& c = network.chamber(i);
      c.minimum_value = c.position.z;
    }
    for (int32_t m = 1; m <= members; ++m) {
      PUMP_LINEAR& u = network.pumps(combination_table(m, k));
      u.bep_discharge = u.discharge(1);
    }
    if (iterate_best_efficiency) {
      iterate_best_efficiency_discharges(network, combination_table, k, members);
    }
    if (filter_value == 0.0) {
      for (int32_t m = 1; m <= members; ++m) {
        PUMP_LINEAR& u = network.pumps(combination_table(m, k));
        u.single_opening_factor = true;
        u.bep_unknown = 0;
        u.operating_range_constraint = 0;
        u.range_upper_bounds = {1.2, 1.2};
        u.range_lower_bounds = {0.0, 0.0};
        u.bep_ratio_bounds = {-0.35, 0.35};
      }
      solve_study_problem(network, 0);
    }

    double value = 0.0;
    for (int32_t m = 1; m <= members; ++m) {
      const int32_t p = combination_table(m, k);
      value += pump_step_production(network, network.pumps(p), 1);
      last(m) = p;
    }
    if (study_solve_succeeded(network_problem_status(network))) {
      combination_values(k) = value;
    } else {
      combination_values(k) = -1.0;
      if (combinations > 1) {
        ++bad;
        if (bad > bad_threshold) {
          write_list() << "Nbr bad combin:" << bad;
          bad_threshold += 100;
        }
      }
    }
    if (combinations > 1 && k > evaluation_threshold) {
      write_list() << "Nbr eval combin:" << evaluation_threshold;
      evaluation_threshold += 100;
    }
  }
}

}  // namespace nolt
