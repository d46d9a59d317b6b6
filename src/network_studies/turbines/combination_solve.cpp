#include <cmath>
#include <string>

#include "core/console/console.hpp"
#include "core/text/text.hpp"
#include "network_studies/turbines/turbine_study.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {

void set_chamber_minimum_heads(NETWORK_BERNOULLI& network, double minimum_head_offset,
                               int32_t minimum_head_mode) {
  for (int32_t i = network.plain_chamber_count + 1; i <= network.chamber_count; ++i) {
    CHAMBER& c = network.chamber(i);
    c.minimum_value = minimum_head_mode == 1 ? c.position.z + minimum_head_offset : no_minimum_head;
  }
}

int32_t network_problem_status(const NETWORK_BERNOULLI& network) {
  return network.optimisation_problem ? network.optimisation_problem->status : -199;
}

void set_combination_solver_options(NETWORK_BERNOULLI& network, int32_t print_level) {
  IPOPT_PROBLEM& p = *network.optimisation_problem;
  p.print_report = false;
  p.print_level = print_level;
  p.linear_solver = "ma97";
  p.dual_inf_tol = 1e-7;
  p.constr_viol_tol = 1e-7;
  p.tol = 1e-7;
  p.acceptable_tol = 1e-6;
  p.acceptable_iter = 8;
}

int32_t solve_study_problem(NETWORK_BERNOULLI& network, int32_t print_level,
                            const std::function<void(NETWORK_BERNOULLI&)>& prepare) {
  if (network.optimisation_problem) network.optimisation_problem->free_optimisation_problem();
  problem_list().clear_list_of_problems();
  network.create_model_optimisation_problem();
  set_combination_solver_options(network, print_level);
  if (prepare) prepare(network);
  problem_list().solve_problems_in_list();
  return network_problem_status(network);
}

namespace {

// The members at their mean discharge, fully open, with neither an opening nor a
// best-efficiency variable; at most 2000 optimiser iterations.
void hold_members_at_mean_discharge(NETWORK_BERNOULLI& network,
                                    const DYNAMIC_LIST_OF_INTEGER& members, double factor) {
  const int32_t s = network.used_step_count;
  for (int32_t m = 1; m <= members.count; ++m) {
    PUMP_LINEAR& u = network.pumps(members.values(m));
    double mean = 0.0;
    for (int32_t k = 1; k <= s; ++k) mean += u.discharge(k) * factor / s;
    u.bep_discharge = s > 0 ? mean : 0.0;
  }
  network.optimisation_problem->max_iter = 2000;
  for (int32_t m = 1; m <= members.count; ++m) {
    PUMP_LINEAR& u = network.pumps(members.values(m));
    u.opening_unknown = -1;
    u.bep_unknown = -1;
    u.opening_factor.fill(1.0);
  }
}

std::string combination_text(const DYNAMIC_LIST_OF_INTEGER& members) {
  std::string text;
  for (int32_t m = 1; m <= members.count; ++m) {
    if (m > 1) text += ' ';
    text += integer_to_text(members.values(m));
  }
  return text;
}

}  // namespace

void solve_combination_at_mean_discharge(NETWORK_BERNOULLI& network, bool iterate_mean_discharge,
                                         const DYNAMIC_LIST_OF_INTEGER& combination_members,
                                         double discharge_factor, double discharge_tolerance,
                                         int32_t solver_print_level) {
  const int32_t n = combination_members.count;
  const int32_t print_level = n == 2 ? 5 : solver_print_level;
  double d = 100000.0;
  int32_t passes = 0;
  while (d > discharge_tolerance) {
    if (passes == combination_pass_limit) {
      // A combination whose mean discharges do not settle is no operating point.
      write_list() << "WARNING: the combination of pumps " << combination_text(combination_members)
                   << " found no steady mean discharge in " << integer_to_text(combination_pass_limit)
                   << " solves";
      network.optimisation_problem->status = -1;
      return;
    }
    ++passes;
    solve_study_problem(network, print_level, [&](NETWORK_BERNOULLI& n) {
      hold_members_at_mean_discharge(n, combination_members, discharge_factor);
    });
    d = 0.0;
    if (iterate_mean_discharge) {
      for (int32_t m = 1; m <= n; ++m) {
        const PUMP_LINEAR& u = network.pumps(combination_members.values(m));
        d += std::fabs(u.bep_discharge - u.discharge(1)) / n;
      }
    }
  }
}

}  // namespace nolt
