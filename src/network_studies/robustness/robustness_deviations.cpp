// The deviations of the free exchanges from their reference series, the state save of a copy
// and the perturbation of its sensor nodes one by one.

#include <algorithm>
#include <cmath>
#include <mutex>

#include "network_studies/common/study_files.hpp"
#include "network_studies/robustness/robustness.hpp"
#include "network_studies/common/copy_problems.hpp"
#include "network_studies/statistics/standard_resolution.hpp"
#include "numerics/optimisation/ipopt_call_interface.hpp"

namespace nolt {
namespace {

int32_t rows_of(const TABULAR_VALUES* t) {
  return t == nullptr ? 0 : static_cast<int32_t>(t->values.size(1));
}

bool holds_value_column(const TABULAR_VALUES* t) { return t != nullptr && t->values.size(2) >= 2; }

// The deviation of every compared exchange element, in slot order.
template <class Visit>
void visit_compared_deviations(const NETWORK_BERNOULLI& network, const Array2<double>& reference,
                               Visit visit) {
  int32_t k = 0;
  for (int32_t e = 1; e <= network.exchange_count && e <= network.exchange_unknowns.size() &&
                      e <= network.exchange_series.size();
       ++e) {
    if (network.exchange_unknowns(e) <= 0) continue;
    ++k;
    // Elements beyond the reference columns have nothing to be compared with.
    if (k > reference.size(2)) continue;
    const TABULAR_VALUES* t = network.exchange_series(e);
    if (!holds_value_column(t)) continue;
    const int32_t steps =
        std::min({network.used_step_count, rows_of(t), static_cast<int32_t>(reference.size(1))});
    double deviation = 0.0;
    for (int32_t r = 1; r <= steps; ++r) deviation += std::abs(t->values(r, 2) - reference(r, k));
    visit(deviation);
  }
}

}  // namespace

std::vector<int32_t> group_exchange_elements(const NETWORK_BERNOULLI& network,
                                             const Array1<std::string>& names, int32_t count) {
  std::vector<int32_t> elements;
  for (int32_t e = 1; e <= network.exchange_count && e <= network.exchange_series.size(); ++e) {
    const TABULAR_VALUES* t = network.exchange_series(e);
    if (t == nullptr) continue;
    for (int32_t i = 1; i <= count && i <= names.size(); ++i) {
      if (network_names_match(t->name, names(i))) elements.push_back(e);
    }
  }
  return elements;
}

void update_maximum_deviation(const IPOPT_PROBLEM& problem, double& maximum_objective,
                              const NETWORK_BERNOULLI& network, const Array2<double>& reference,
                              double& maximum_deviation) {
  if (problem.objective > maximum_objective) maximum_objective = problem.objective;
  visit_compared_deviations(network, reference, [&](double d) {
    if (d > maximum_deviation) maximum_deviation = d;
  });
}

void save_or_restore_network_state(NETWORK_BERNOULLI& network, Array2<double>& nodes,
                                   Array2<double>& pipes, Array2<double>& exchanges,
                                   int32_t mode) {
  const bool save = mode == 1;
  // A copy between one series and one table column over n entries, each bounded by both.
  const auto move = [save](Array1<double>& series, Array2<double>& table, int32_t column,
                           int32_t n) {
    if (column > table.size(2)) return;
    n = std::min({n, static_cast<int32_t>(series.size()), static_cast<int32_t>(table.size(1))});
    for (int32_t r = 1; r <= n; ++r) {
      if (save) {
        table(r, column) = series(r);
      } else {
        series(r) = table(r, column);
      }
    }
  };
  const auto count = [&](const Array2<double>& table) {
    return save ? static_cast<int32_t>(table.size(1)) : network.used_step_count;
  };
  for (int32_t p = 1; p <= network.pipe_count; ++p) {
    move(network.pipes(p).discharge, pipes, p, count(pipes));
  }
  for (int32_t n = 1; n <= network.chamber_count; ++n) {
    CHAMBER& c = network.chamber(n);
    move(n <= network.plain_chamber_count ? c.volume : c.head, nodes, n, count(nodes));
  }
  for (int32_t e = 1; e <= network.exchange_count && e <= network.exchange_series.size(); ++e) {
    TABULAR_VALUES* t = network.exchange_series(e);
    if (!holds_value_column(t) || e > exchanges.size(2)) continue;
    const int32_t n = std::min({count(exchanges), rows_of(t), static_cast<int32_t>(exchanges.size(1))});
    for (int32_t r = 1; r <= n; ++r) {
      if (save) {
        exchanges(r, e) = t->values(r, 2);
      } else {
        t->values(r, 2) = exchanges(r, e);
      }
    }
  }
}

void analyse_sensor_perturbations(NETWORK_BERNOULLI& network, Array2<double>& nodes,
                                  Array2<double>& pipes, Array2<double>& exchanges,
                                  const Array2<double>& reference,
                                  const DYNAMIC_LIST_OF_INTEGER& sensors,
                                  std::string_view linear_solver, Array1<double>& objective_sums,
                                  Array1<double>& deviation_sums) {
  double objective = 0.0, deviation = 0.0;
  for (int32_t k = 1; k <= sensors.count; ++k) {
    const int32_t v = sensors.values(k);
    if (v <= 0 || v > network.chamber_count) continue;
    save_or_restore_network_state(network, nodes, pipes, exchanges, 2);
    network.chamber(v).is_computed = true;
    if (!network.optimisation_problem) create_copy_problem(network);
    IPOPT_PROBLEM& problem = *network.optimisation_problem;
    configure_network_solver_options(problem, linear_solver);
    {
      // The optimiser's callbacks find the problem through the shared list.
      std::lock_guard<std::recursive_mutex> lock(ipopt_call_mutex());
      problem.solve_optimisation_problem();
    }
    network.chamber(v).is_computed = false;
    // The status is not examined: a failed solve still counts with what it left.
    objective = std::max(objective, problem.objective);
    visit_compared_deviations(network, reference,
                              [&](double d) { deviation = std::max(deviation, d); });
    {
      // The sums are shared by the threads of the case.
      std::lock_guard<std::recursive_mutex> lock(ipopt_call_mutex());
      if (k <= objective_sums.size()) objective_sums(k) += objective;
      if (k <= deviation_sums.size()) deviation_sums(k) += deviation;
    }
    release_copy_problem(network);
    create_copy_problem(network);
  }
}

}  // namespace nolt
