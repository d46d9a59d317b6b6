#include "network/nlp/nlp_structure.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/equations/equations.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_fixture.hpp"
#include "network/nlp/nlp_positions.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/numbering/network_fixtures.hpp"
#include "network/numbering/newton_structure.hpp"
#include "network/numbering/numbering.hpp"
#include "numerics/ad/auto_deriv.hpp"
#include "numerics/optimisation/ad_problem_definition.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using PAIR = std::pair<int32_t, int32_t>;

// The entries again, recorded by the same operations after the set-up, with the problem's
// own arrays for start values and bounds.
// An empty record for the network's program, writing starts and bounds into the arrays given.
NLP_STRUCTURE structure_on(NETWORK_BERNOULLI& net, Array1<double>& lo, Array1<double>& x,
                           Array1<double>& hi, Array1<double>* glo = nullptr,
                           Array1<double>* ghi = nullptr) {
  const IPOPT_PROBLEM& p = *net.optimisation_problem;
  NLP_STRUCTURE a;
  a.network = &net;
  a.time_step = net.time_step;
  a.lower_bounds = &lo;
  a.start_point = &x;
  a.upper_bounds = &hi;
  a.constraint_lower_bounds = glo;
  a.constraint_upper_bounds = ghi;
  a.reset(p.n, p.m);
  return a;
}

NLP_STRUCTURE recorded(NETWORK_BERNOULLI& net) {
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  static Array1<double> lo, x, hi, glo, ghi;
  lo = p.x_lower;
  x = p.x;
  hi = p.x_upper;
  glo = p.g_lower;
  ghi = p.g_upper;
  NLP_STRUCTURE a = structure_on(net, lo, x, hi, &glo, &ghi);
  record_network_nlp_entries(net, a);
  return a;
}

std::set<PAIR> jacobian_pattern(const IPOPT_PROBLEM& p) {
  std::set<PAIR> s;
  for (int32_t k = 1; k <= p.nele_jac; ++k) s.insert({p.jac_index(k, 2), p.jac_index(k, 1)});
  return s;
}

std::set<PAIR> hessian_pattern(const IPOPT_PROBLEM& p) {
  std::set<PAIR> s;
  for (int32_t k = 1; k <= p.nele_hess; ++k) s.insert({p.hess_index(k, 1), p.hess_index(k, 2)});
  return s;
}

class NetworkNlpStructure : public ::testing::Test {
 protected:
  void SetUp() override { f.net.optimisation_problem->setup_optimisation_problem(); }
  IPOPT_PROBLEM& problem() { return *f.net.optimisation_problem; }
  test::NLP_NETWORK f;
};

TEST_F(NetworkNlpStructure, JacobianRowsAreGroupedByConstraint) {
  const IPOPT_PROBLEM& p = problem();
  ASSERT_EQ(p.jac_row_start.size(), p.m + 1);
  EXPECT_EQ(p.jac_row_start(1), 1);
  EXPECT_EQ(p.jac_row_start(p.m + 1), p.nele_jac + 1);
  for (int32_t c = 1; c <= p.m; ++c) {
    EXPECT_LT(p.jac_row_start(c), p.jac_row_start(c + 1)) << "constraint " << c << " is empty";
    for (int32_t k = p.jac_row_start(c); k < p.jac_row_start(c + 1); ++k) {
      EXPECT_EQ(p.jac_index(k, 2), c);
      EXPECT_GE(p.jac_index(k, 1), 1);
      EXPECT_LE(p.jac_index(k, 1), p.n);
    }
  }
  for (int32_t k = 1; k <= p.nele_jac; ++k) EXPECT_EQ(p.jac_position(k), k);
  // Within a constraint the production order is kept: C1's water row at step 2 lists its own
  // volume (17), then the previous step's (1), then its links P1 (18) and U1 (19).
  const int32_t c = global_constraint_index(f.net, 1, 2);
  std::vector<int32_t> columns;
  for (int32_t k = p.jac_row_start(c); k < p.jac_row_start(c + 1); ++k) {
    columns.push_back(p.jac_index(k, 1));
  }
  EXPECT_EQ(columns, (std::vector<int32_t>{17, 1, 18, 19}));
}

TEST_F(NetworkNlpStructure, HessianKeysAreDistinctAscendingAndEveryEntryFindsItsSlot) {
  NETWORK_BERNOULLI& net = f.net;
  const IPOPT_PROBLEM& p = problem();
  const NLP_STRUCTURE a = recorded(net);
  ASSERT_EQ(a.hessian_entry_count, p.n_hess_entries);
  ASSERT_GT(p.n_hess_entries, p.nele_hess);  // the fixture produces duplicates
  // Distinct keys (j - 1) n + i in ascending order, j <= i: the upper triangle.
  int64_t last = 0;
  for (int32_t s = 1; s <= p.nele_hess; ++s) {
    const int32_t j = p.hess_index(s, 1), i = p.hess_index(s, 2);
    EXPECT_LE(j, i);
    const int64_t key = linear_index_2d_long(i, j, p.n);
    EXPECT_GT(key, last);
    last = key;
  }
  // Owner order, worked from the recorded owners: the objective's entries first, then each
  // constraint's in production order.
  std::vector<int32_t> order(static_cast<size_t>(a.hessian_entry_count));
  for (int32_t e = 0; e < a.hessian_entry_count; ++e) order[e] = e;
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t x, int32_t y) { return a.hessian_owners[x] < a.hessian_owners[y]; });
  int32_t objective = 0;
  for (const int32_t o : a.hessian_owners) objective += o == 0 ? 1 : 0;
  EXPECT_GT(objective, 0);
  EXPECT_EQ(p.hess_function_start(1), objective + 1);
  EXPECT_EQ(p.hess_function_start(p.m + 1), p.n_hess_entries + 1);
  for (int32_t k = 1; k <= p.n_hess_entries; ++k) {
    const int32_t e = order[k - 1];
    const int32_t owner = a.hessian_owners[e];
    if (owner == 0) {
      EXPECT_LT(k, p.hess_function_start(1));
    } else {
      EXPECT_GE(k, p.hess_function_start(owner));
      EXPECT_LT(k, p.hess_function_start(owner + 1));
    }
    int32_t i = 0, j = 0;
    split_linear_index_2d_long(a.hessian_keys[e], p.n, i, j);
    const int32_t slot = p.hess_position(k);
    ASSERT_GE(slot, 1);
    ASSERT_LE(slot, p.nele_hess);
    EXPECT_EQ(p.hess_index(slot, 1), j) << "entry " << k;
    EXPECT_EQ(p.hess_index(slot, 2), i) << "entry " << k;
    EXPECT_EQ(net.long_structure_lists(2).values(k), slot);
    EXPECT_EQ(net.long_structure_lists(1).values(e + 1), owner);
  }
}

// The optimiser's Hessian through the wrapper: every entry's value lands in the slot of its
// pair in the upper triangle, duplicates summed with their multipliers.
TEST_F(NetworkNlpStructure, TheWrapperSumsEntriesIntoTheUpperTriangle) {
  IPOPT_PROBLEM& p = problem();
  std::vector<int32_t> rows(p.nele_hess), columns(p.nele_hess);
  p.get_problem_hessian(nullptr, nullptr, 1.0, rows.data(), columns.data(), 0);
  for (int32_t s = 0; s < p.nele_hess; ++s) EXPECT_LE(rows[s], columns[s]);
  for (int32_t k = 1; k <= p.n_hess_entries; ++k) p.hess_values(k) = k;
  std::vector<double> multipliers(p.m, 2.0), values(p.nele_hess);
  p.get_problem_hessian(values.data(), multipliers.data(), 1.0, nullptr, nullptr, 1);
  std::vector<double> expected(p.nele_hess, 0.0);
  for (int32_t k = 1; k <= p.n_hess_entries; ++k) {
    expected[p.hess_position(k) - 1] += (k < p.hess_function_start(1) ? 1.0 : 2.0) * k;
  }
  EXPECT_EQ(values, expected);
}

TEST_F(NetworkNlpStructure, BoundsAndStartValues) {
  const IPOPT_PROBLEM& p = problem();
  const NETWORK_BERNOULLI& net = f.net;
  // The opening factor of every step in [0, 1] from its own start, Qbep once with its ratio
  // bounds, volumes from 0, the pump's constraint bounds.
  for (int32_t r = 1; r <= 3; ++r) {
    const int32_t o = global_unknown_index(net, 5, r);
    EXPECT_EQ(p.x(o), 0.8);
    EXPECT_EQ(p.x_lower(o), 0.0);
    EXPECT_EQ(p.x_upper(o), 1.0);
    const int32_t v = global_unknown_index(net, 1, r);
    EXPECT_EQ(p.x(v), net.chamber_slots(1)->volume(r));
    EXPECT_EQ(p.x_lower(v), 0.0);
    const int32_t q = global_unknown_index(net, 16, r);
    EXPECT_EQ(p.x(q), net.pipes(3).discharge(r));
    EXPECT_EQ(p.x_lower(q), -1e40);
    const int32_t s2 = global_constraint_index(net, 4, r);
    EXPECT_EQ(p.g_lower(s2), 0.0);
    EXPECT_EQ(p.g_upper(s2), 2.0);
  }
  EXPECT_EQ(p.x(6), 0.05);
  EXPECT_EQ(p.x_lower(6), 1e-40);
  EXPECT_EQ(p.x_upper(6), 1e40);
  EXPECT_EQ(p.x(3), 5e-3);  // the roughness of P1
  // The Qbep constraint: one entry, in Qbep's column, in step 1's block only.
  const int32_t s3 = global_constraint_index(net, 5, 1);
  ASSERT_EQ(p.jac_row_start(s3 + 1) - p.jac_row_start(s3), 1);
  EXPECT_EQ(p.jac_index(p.jac_row_start(s3), 1), 6);
}

// ---- Sparsity against the element operations ----

// The fixture's unknowns set from a point and its constraints evaluated by the element rows.
struct PROGRAM_VALUES {
  NETWORK_BERNOULLI& net;
  int32_t n, m;
  explicit PROGRAM_VALUES(NETWORK_BERNOULLI& network)
      : net(network), n(network.optimisation_problem->n), m(network.optimisation_problem->m) {}

  void load(const std::vector<double>& x) {
    const auto at = [&](int32_t q, int32_t r) { return x[global_unknown_index(net, q, r) - 1]; };
    for (int32_t r = 1; r <= net.step_count; ++r) {
      for (int32_t k = 1; k <= net.chamber_count; ++k) {
        CHAMBER& c = net.chamber(k);
        if (k > net.plain_chamber_count) {
          c.head(r) = at(c.unknown_number, r);
          continue;
        }
        c.volume(r) = at(c.unknown_number, r);
        if (c.has_air_cushion) {
          c.air_mass(r) = at(c.air_unknown_number, r);
          c.air_volume(r) = c.total_volume - c.volume(r);
          c.compute_chamber_air_pressure(r);
        }
        c.compute_chamber_level(r);
      }
      for (PIPE& p : net.pipes) p.discharge(r) = at(p.unknown_number, r);
      for (VALVE& v : net.valves) v.discharge(r) = at(v.unknown_number, r);
      PUMP_LINEAR& u = net.pumps(1);
      u.discharge(r) = at(u.discharge_unknown, r);
      u.opening_factor(r) = at(u.opening_unknown, r);
    }
    net.pipes(1).roughness = x[net.pipes(1).parameter_unknown - 1];
    net.pumps(1).bep_discharge = x[net.pumps(1).bep_unknown - 1];
  }

  std::vector<double> constraints(const std::vector<double>& x) {
    load(x);
    std::vector<double> g(static_cast<size_t>(m), 0.0);
    NETWORK_EQUATION_ROW row;
    row.size_row(16);
    const double dt = net.time_step;
    const int32_t mode = net.equation_mode;
    const auto put = [&](int32_t local, int32_t r, double value) {
      g[global_constraint_index(net, local, r) - 1] = value;
    };
    for (int32_t r = 1; r <= net.step_count; ++r) {
      for (int32_t k = 1; k <= net.chamber_count; ++k) {
        CHAMBER& c = net.chamber(k);
        row.count = 0;
        if (k > net.plain_chamber_count) {
          evaluate_junction_equation(c, row, dt, r, 0, mode);
        } else {
          evaluate_chamber_equation(c, row, dt, r, 0, mode);
        }
        put(c.constraint_number, r, -row.residual);
        if (c.has_air_cushion) {
          row.count = 0;
          evaluate_air_mass_equation(c, row, dt, r, mode);
          put(c.air_constraint_number, r, -row.residual);
        }
      }
      for (PIPE& p : net.pipes) {
        row.count = 0;
        evaluate_pipe_equation(p, row, dt, r, mode);
        put(p.constraint_number, r, -row.residual);
      }
      for (VALVE& v : net.valves) {
        row.count = 0;
        evaluate_valve_equation(v, row, dt, r, mode);
        put(v.constraint_number, r, -row.residual);
      }
      PUMP_LINEAR& u = net.pumps(1);
      row.count = 0;
      evaluate_pump_equation(u, row, dt, r, mode);
      put(u.constraint_number, r, -row.residual);
      Array1<double> gradient(8);
      Array1<int32_t> columns(8);
      int32_t count = 0;
      double value = 0.0;
      u.relative_discharge_gradient(value, count, gradient, columns, r);
      put(u.operating_range_constraint, r, -value);
      if (r == 1) put(u.bep_range_constraint, 1, u.bep_discharge);
    }
    return g;
  }
};

TEST_F(NetworkNlpStructure, EveryDerivativeOfTheElementRowsIsInTheStructure) {
  NETWORK_BERNOULLI& net = f.net;
  IPOPT_PROBLEM& p = problem();
  PROGRAM_VALUES program(net);
  std::mt19937 random(20261227);
  std::uniform_real_distribution<double> spread(-0.05, 0.05);
  std::vector<double> x(p.x.begin(), p.x.end());
  for (double& v : x) v *= 1.0 + spread(random);
  const std::vector<double> start = x;
  const auto step = [&](int32_t k) { return 1e-3 * std::max(std::fabs(start[k]), 1.0); };
  const std::set<PAIR> jacobian = jacobian_pattern(p);
  int32_t found = 0;
  for (int32_t k = 0; k < p.n; ++k) {
    x = start;
    x[k] += step(k);
    const std::vector<double> up = program.constraints(x);
    x[k] = start[k] - step(k);
    const std::vector<double> down = program.constraints(x);
    for (int32_t c = 0; c < p.m; ++c) {
      if (std::fabs((up[c] - down[c]) / (2.0 * step(k))) <= 1e-8) continue;
      ++found;
      EXPECT_TRUE(jacobian.count({c + 1, k + 1})) << "constraint " << c + 1 << " unknown " << k + 1;
    }
  }
  EXPECT_GT(found, p.m);
  // The Lagrangian with random multipliers: second differences in every pair.
  std::vector<double> lambda(static_cast<size_t>(p.m));
  for (double& l : lambda) l = 1.0 + spread(random) * 10.0;
  const auto lagrangian = [&](const std::vector<double>& at) {
    const std::vector<double> g = program.constraints(at);
    double sum = 0.0;
    for (int32_t c = 0; c < p.m; ++c) sum += lambda[c] * g[c];
    return sum;
  };
  const std::set<PAIR> hessian = hessian_pattern(p);
  int32_t curved = 0;
  for (int32_t i = 0; i < p.n; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      double value = 0.0;
      for (const double si : {1.0, -1.0}) {
        for (const double sj : {1.0, -1.0}) {
          x = start;
          x[i] += si * step(i);
          x[j] += sj * step(j);
          value += si * sj * lagrangian(x);
        }
      }
      value /= 4.0 * step(i) * step(j);
      if (std::fabs(value) <= 1e-6) continue;
      ++curved;
      EXPECT_TRUE(hessian.count({j + 1, i + 1}))
          << "pair " << j + 1 << ", " << i + 1 << ": " << value;
    }
  }
  EXPECT_GT(curved, 0);
}

// ---- One step ----

// The element that holds each unknown (or, with `constraints`, each equation) of one step.
std::map<int32_t, std::string> owners(NETWORK_BERNOULLI& net, bool constraints) {
  std::map<int32_t, std::string> owner;
  const auto put = [&](int32_t unknown, int32_t equation, const std::string& name) {
    owner[constraints ? equation : unknown] = name;
  };
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    const CHAMBER& c = net.chamber(k);
    put(c.unknown_number, c.constraint_number, "chamber " + std::to_string(k));
    if (c.has_air_cushion) {
      put(c.air_unknown_number, c.air_constraint_number, "air " + std::to_string(k));
    }
  }
  for (int32_t j = 1; j <= net.pipe_count; ++j) {
    put(net.pipes(j).unknown_number, net.pipes(j).constraint_number, "pipe " + std::to_string(j));
  }
  put(net.valves(1).unknown_number, net.valves(1).constraint_number, "valve 1");
  put(net.pumps(1).discharge_unknown, net.pumps(1).constraint_number, "pump 1");
  return owner;
}

// A horizon of no step: no count row, the largest counts at the smallest integer, and a
// program without unknowns or entries.
TEST(NetworkNlpStructureOneStep, AHorizonOfNoStepGivesAnEmptyProgram) {
  test::NLP_NETWORK f(1, false, false);
  NETWORK_BERNOULLI& net = f.net;
  net.step_count = 0;
  build_network_nlp(net);
  const IPOPT_PROBLEM& p = *net.optimisation_problem;
  EXPECT_EQ(net.step_counts.size(1), 0);
  EXPECT_EQ(net.max_step_unknowns, -2147483647 - 1);
  EXPECT_EQ(net.max_step_constraints, -2147483647 - 1);
  EXPECT_EQ(p.n, 0);
  EXPECT_EQ(p.m, 0);
  EXPECT_EQ(p.nele_jac, 0);
  EXPECT_EQ(p.nele_hess, 0);
  EXPECT_EQ(net.current_step_index, 1);
}

TEST(NetworkNlpStructureOneStep, TheProgramOfOneStepIsTheNewtonSystem) {
  test::NLP_NETWORK f(3, false, false);
  NETWORK_BERNOULLI& net = f.net;
  net.current_time = 0.0;
  net.equation_mode = 1;
  net.single_step = 1;
  build_network_nlp(net);
  const IPOPT_PROBLEM& p = *net.optimisation_problem;
  EXPECT_EQ(net.step_count, 1);
  EXPECT_EQ(net.used_step_count, 3);
  std::set<std::pair<std::string, std::string>> program;
  {
    const auto rows = owners(net, true);
    const auto columns = owners(net, false);
    for (int32_t k = 1; k <= p.nele_jac; ++k) {
      program.insert({rows.at(p.jac_index(k, 2)), columns.at(p.jac_index(k, 1))});
    }
  }
  // The time loop's numbering and structure on the same network.
  net.use_sparse_solver = true;
  net.add_dry_chamber_rows = false;
  net.step_coupling_mode = 0;
  SPARSE_CSR_MATRIX matrix;
  Array1<int32_t> positions, starts;
  int32_t equations = 0;
  build_newton_structure(net, matrix, positions, starts, equations);
  EXPECT_EQ(matrix.n, p.n);
  EXPECT_EQ(p.n, p.m);
  const auto owner = owners(net, false);
  std::set<std::pair<std::string, std::string>> newton;
  for (int32_t r = 1; r <= matrix.n; ++r) {
    for (int32_t k = matrix.rows(r); k < matrix.rows(r + 1); ++k) {
      newton.insert({owner.at(r), owner.at(matrix.columns(k))});
    }
  }
  EXPECT_EQ(program, newton);
}

// The set-up puts every active exchange series on the program's time grid, (r - 1) x time step
// for r = 1..max(its rows, the used steps), into the network's copy of it; the series keeps its
// interpolation mode and the value its chambers read, and an inactive exchange keeps its copy.
TEST(NetworkNlpSetUp, ExchangeSeriesGoOntoTheTimeGridAndKeepTheirValues) {
  test::NLP_NETWORK f(3);
  NETWORK_BERNOULLI& net = f.net;
  TABULAR_VALUES demand, idle;
  const auto table = [](TABULAR_VALUES& t, int32_t tag, const char* name) {
    t.init_tabular_values();
    t.allocate_tabular_values(2, 2);
    t.row_count = 2;
    t.values(1, 1) = 0.0;
    t.values(1, 2) = 0.01;
    t.values(2, 1) = 25.0;
    t.values(2, 2) = 0.035;
    t.sort_tabular_values();
    t.tag = tag;
    t.name = name;
    t.interpolation_mode = 1;
  };
  table(demand, 1, "D1");
  table(idle, 2, "D2");
  net.exchange_count = 2;
  net.exchange_series.allocate(2);
  net.exchange_series(1) = &demand;
  net.exchange_series(2) = &idle;
  net.exchange_chambers.allocate(2);
  net.exchange_unknowns.allocate(2);
  net.exchange_unknowns(1) = 0;
  net.exchange_unknowns(2) = -1;
  net.exchange_series_copies.allocate(2);
  net.exchange_series_copies(2).init_tabular_values();
  net.exchange_series_copies(2).name = "kept";
  connect_chamber_exchanges(net, net.chamber(3), demand);
  demand.interpolate_tabular_values(15.0);
  const double read = demand.row(2);
  ASSERT_NEAR(read, 0.025, 1e-15);
  build_network_nlp(net);
  const TABULAR_VALUES& r = net.exchange_series_copies(1);
  ASSERT_EQ(r.row_count, 3);
  ASSERT_EQ(r.column_count, 2);
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(r.values(i, 1), (i - 1) * 10.0);
    EXPECT_NEAR(r.values(i, 2), 0.01 + 0.01 * (i - 1), 1e-15) << i;
  }
  EXPECT_EQ(demand.interpolation_mode, 1);
  EXPECT_EQ(demand.row(2), read);
  EXPECT_EQ(net.exchange_series_copies(2).name, "kept");
  net.exchange_series.fill(nullptr);
}

// A held chamber whose volume a series gives takes, at the set-up, the series' value of every
// step: at m x time step for step m of a horizon (the first at one time step), at the current
// time for a one-step program; its heads follow.
TEST(NetworkNlpSetUp, HeldChamberFedByASeriesTakesItsVolumeOfEveryStep) {
  struct CASE {
    int32_t steps;
    std::vector<double> volumes;
  };
  // The series: 100 m3 at t = 0 to 140 m3 at t = 40 s; time step 10 s, current time 10 s.
  for (const CASE& k : std::vector<CASE>{{3, {110.0, 120.0, 130.0}}, {1, {110.0}}}) {
    test::NLP_NETWORK f(k.steps);
    NETWORK_BERNOULLI& net = f.net;
    TABULAR_VALUES series;
    series.init_tabular_values();
    series.allocate_tabular_values(2, 2);
    series.values(1, 1) = 0.0;
    series.values(1, 2) = 100.0;
    series.values(2, 1) = 40.0;
    series.values(2, 2) = 140.0;
    series.sort_tabular_values();
    series.name = "Held";
    CHAMBER& c = net.chamber(1);
    link_chamber_exchange_record(c, series);
    c.imposed_head = true;
    build_network_nlp(net);
    for (int32_t m = 1; m <= k.steps; ++m) {
      EXPECT_NEAR(c.volume(m), k.volumes[m - 1], 1e-12) << k.steps << " step " << m;
      // Its head follows: 50 m2 over a bottom at 0.
      EXPECT_NEAR(c.head(m), k.volumes[m - 1] / 50.0 + 10.326197757390418, 1e-12) << m;
    }
  }
}

// A run started later places its horizon after its own start: step m of a horizon takes the
// held volume of m time steps after the start (the series' times are those of the time loop),
// as its one-step program takes that of the current time, the first step under way. The
// series: 100 m3 at 0 s rising by 1 m3/s to 180 m3 at 80 s; time step 10 s.
TEST(NetworkNlpSetUp, AHorizonStartedLaterTakesTheHeldVolumesOfItsOwnSteps) {
  struct CASE {
    double start;
    int32_t steps;
    std::vector<double> volumes;
  };
  for (const CASE& k : std::vector<CASE>{{0.0, 3, {110.0, 120.0, 130.0}},
                                         {30.0, 3, {140.0, 150.0, 160.0}},
                                         {25.0, 2, {135.0, 145.0}},
                                         {30.0, 1, {140.0}}}) {
    test::NLP_NETWORK f(k.steps);
    NETWORK_BERNOULLI& net = f.net;
    net.start_time = k.start;
    net.current_time = k.start + net.time_step;
    TABULAR_VALUES series;
    series.init_tabular_values();
    series.allocate_tabular_values(2, 2);
    series.values(1, 1) = 0.0;
    series.values(1, 2) = 100.0;
    series.values(2, 1) = 80.0;
    series.values(2, 2) = 180.0;
    series.sort_tabular_values();
    series.name = "Held";
    CHAMBER& c = net.chamber(1);
    link_chamber_exchange_record(c, series);
    c.imposed_head = true;
    build_network_nlp(net);
    for (int32_t m = 1; m <= k.steps; ++m) {
      EXPECT_NEAR(c.volume(m), k.volumes[m - 1], 1e-12)
          << k.start << " " << k.steps << " step " << m;
    }
  }
}

// Outside its rows a series holds its end value on the program's grid: carried on along its
// end slope, a demand falling from 0.02 at 0 s to 0.005 at 10 s would become an inflow of
// 0.01 at 20 s, and one rising from 0.01 at 20 s to 0.03 at 30 s an inflow of 0.03 at 0 s.
// Inside its rows the grid takes the interpolated values.
TEST(NetworkNlpSetUp, ExchangeSeriesHoldTheirEndRowsOnTheTimeGrid) {
  struct CASE {
    std::pair<double, double> first, last;  // time (s), demand (m3/s) of the two rows
    std::vector<double> grid;               // the copy's values at 0, 10 and 20 s
  };
  for (const CASE& k : {CASE{{0.0, 0.02}, {10.0, 0.005}, {0.02, 0.005, 0.005}},
                        CASE{{20.0, 0.01}, {30.0, 0.03}, {0.01, 0.01, 0.01}},
                        CASE{{0.0, 0.01}, {40.0, 0.03}, {0.01, 0.015, 0.02}}}) {
    test::NLP_NETWORK f(3);
    NETWORK_BERNOULLI& net = f.net;
    TABULAR_VALUES demand;
    demand.init_tabular_values();
    demand.allocate_tabular_values(2, 2);
    demand.row_count = 2;
    demand.values(1, 1) = k.first.first;
    demand.values(1, 2) = k.first.second;
    demand.values(2, 1) = k.last.first;
    demand.values(2, 2) = k.last.second;
    demand.sort_tabular_values();
    demand.name = "D1";
    demand.interpolation_mode = 1;
    net.exchange_count = 1;
    net.exchange_series.allocate(1);
    net.exchange_series(1) = &demand;
    net.exchange_chambers.allocate(1);
    net.exchange_unknowns.allocate(1);
    net.exchange_unknowns(1) = 0;
    net.exchange_series_copies.allocate(1);
    connect_chamber_exchanges(net, net.chamber(3), demand);
    build_network_nlp(net);
    const TABULAR_VALUES& r = net.exchange_series_copies(1);
    ASSERT_EQ(r.row_count, 3);
    for (int32_t i = 1; i <= 3; ++i) {
      EXPECT_EQ(r.values(i, 1), (i - 1) * 10.0);
      EXPECT_NEAR(r.values(i, 2), k.grid[i - 1], 1e-15) << k.first.first << " row " << i;
    }
    net.exchange_series.fill(nullptr);
  }
}

// A held chamber's volume series that ends before the horizon (100 m3 at 0 s, 60 m3 at 10 s)
// or starts after it (60 m3 at 30 s, 100 m3 at 40 s) gives the volume of its end row on the
// steps outside its rows, never the -20 m3 its end slope leads to; the one-step program reads
// it at the current time (10 s), before a series starting at 20 s.
TEST(NetworkNlpSetUp, HeldChamberSeriesHoldsItsEndVolumesOutsideItsRows) {
  struct CASE {
    int32_t steps;
    std::pair<double, double> first, last;  // time (s), volume (m3)
    std::vector<double> volumes;
  };
  for (const CASE& k : std::vector<CASE>{{3, {0.0, 100.0}, {10.0, 60.0}, {60.0, 60.0, 60.0}},
                                         {3, {30.0, 60.0}, {40.0, 100.0}, {60.0, 60.0, 60.0}},
                                         {1, {20.0, 100.0}, {60.0, 140.0}, {100.0}}}) {
    test::NLP_NETWORK f(k.steps);
    NETWORK_BERNOULLI& net = f.net;
    TABULAR_VALUES series;
    series.init_tabular_values();
    series.allocate_tabular_values(2, 2);
    series.values(1, 1) = k.first.first;
    series.values(1, 2) = k.first.second;
    series.values(2, 1) = k.last.first;
    series.values(2, 2) = k.last.second;
    series.sort_tabular_values();
    series.name = "Held";
    CHAMBER& c = net.chamber(1);
    link_chamber_exchange_record(c, series);
    c.imposed_head = true;
    build_network_nlp(net);
    for (int32_t m = 1; m <= k.steps; ++m) {
      EXPECT_NEAR(c.volume(m), k.volumes[m - 1], 1e-12) << k.first.first << " step " << m;
    }
  }
}

// A one-step program reads its series at one time step (10 s): a series that ends before
// (0.02 at 0 s, 0.015 at 5 s) holds its last row, one that starts after (0.01 at 20 s, 0.03
// at 30 s) its first, where their end slopes would give 0.01 and -0.01.
TEST(NetworkNlpSetUp, SeriesOfAOneStepProgramHoldTheirEndRows) {
  struct CASE {
    std::pair<double, double> first, last;
    double value;
  };
  for (const CASE& k : {CASE{{0.0, 0.02}, {5.0, 0.015}, 0.015},
                        CASE{{20.0, 0.01}, {30.0, 0.03}, 0.01},
                        CASE{{0.0, 0.02}, {20.0, 0.01}, 0.015}}) {
    test::NLP_NETWORK f(1);
    NETWORK_BERNOULLI& net = f.net;
    TABULAR_VALUES series;
    series.init_tabular_values();
    series.allocate_tabular_values(2, 2);
    series.values(1, 1) = k.first.first;
    series.values(1, 2) = k.first.second;
    series.values(2, 1) = k.last.first;
    series.values(2, 2) = k.last.second;
    series.sort_tabular_values();
    series.interpolation_mode = 1;
    net.n_series = 1;
    net.series_tables.deallocate();
    net.series_tables.allocate(1);
    net.series_tables(1) = &series;
    refresh_series_of_one_step(net);
    EXPECT_NEAR(series.row(2), k.value, 1e-15) << k.first.first;
    net.series_tables(1) = nullptr;
  }
}

// A one-step program of a run started later reads its series one time step after the run's
// start, where a stepwise run's first solve lies: the series falls from 0.02 at 0 s to 0.01
// at 20 s and rises to 0.03 at 40 s, so that a start at 5 s reads 0.0125 (at 15 s), one at
// 10 s 0.01 and one at 25 s 0.025. By its window
// mean too, the run started at s reads what a run from 0 reads of the series moved s earlier.
TEST(NetworkNlpSetUp, AOneStepProgramStartedLaterReadsItsSeriesAfterItsStart) {
  const auto read = [](int32_t mode, double start, double shift) {
    test::NLP_NETWORK f(1);
    NETWORK_BERNOULLI& net = f.net;
    net.start_time = start;
    TABULAR_VALUES series;
    series.init_tabular_values();
    series.allocate_tabular_values(3, 2);
    const double rows[3][2] = {{0.0, 0.02}, {20.0, 0.01}, {40.0, 0.03}};
    for (int32_t r = 1; r <= 3; ++r) {
      series.values(r, 1) = rows[r - 1][0] - shift;
      series.values(r, 2) = rows[r - 1][1];
    }
    series.sort_tabular_values();
    series.interpolation_mode = mode;
    net.n_series = 1;
    net.series_tables.deallocate();
    net.series_tables.allocate(1);
    net.series_tables(1) = &series;
    refresh_series_of_one_step(net);
    net.series_tables(1) = nullptr;
    return series.row(2);
  };
  for (const auto& [start, value] : {std::pair{0.0, 0.015}, std::pair{5.0, 0.0125},
                                     std::pair{10.0, 0.01}, std::pair{25.0, 0.025}}) {
    EXPECT_NEAR(read(1, start, 0.0), value, 1e-15) << start;
    EXPECT_EQ(read(0, start, 0.0), read(0, 0.0, start)) << start;
  }
  // The window means differ along the series: the second check compares different times.
  EXPECT_NE(read(0, 25.0, 0.0), read(0, 0.0, 0.0));
}

// A run that ends before the end of the step under way gives the horizon no row of its
// series to start from: the set-up stops naming the times instead of reading before row 1.
// The end lies before a later start, or the maximum time within the first step.
TEST(NetworkNlpSetUp, ARunEndingWithinItsFirstStepStopsTheSetUp) {
  struct Case {
    double start, current, end, maximum;
  };
  for (const Case& c : std::vector<Case>{{300.0, 310.0, 60.0, 0.0},
                                         {300.0, 310.0, 305.0, 0.0},
                                         {0.0, 10.0, 80.0, 5.0}}) {
    for (const int32_t single : {0, 1}) {
      test::NLP_NETWORK f(3);
      NETWORK_BERNOULLI& net = f.net;
      net.start_time = c.start;
      net.current_time = c.current;
      net.end_time = c.end;
      net.maximum_time = c.maximum;
      net.single_step = single;
      try {
        build_network_nlp(net);
        ADD_FAILURE() << "no stop for start " << c.start << ", end " << c.end;
      } catch (const ProcessStop& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("before the end of the step under way"), std::string::npos) << text;
        EXPECT_NE(text.find(double_to_text(c.end)), std::string::npos) << text;
      }
      // The counts are those from before the call.
      EXPECT_EQ(net.step_count, 3);
      EXPECT_EQ(net.used_step_count, 3);
    }
  }
  // A program of one step over a horizon of none has that step all the same.
  test::NLP_NETWORK g(1);
  g.net.step_count = 0;
  g.net.single_step = 1;
  g.net.maximum_time = 5.0;
  EXPECT_THROW(build_network_nlp(g.net), ProcessStop);
  // An end at the end of the first step leaves it its row.
  test::NLP_NETWORK f(1);
  f.net.start_time = 300.0;
  f.net.current_time = 310.0;
  f.net.end_time = 310.0;
  EXPECT_NO_THROW(build_network_nlp(f.net));
}

// The element series hold the 3 used steps of the fixture while its end time (80 s) lets the
// rows run on to 8: a horizon that starts past the used steps, or runs past them, would read
// past every element's series. The set-up stops naming the count and the row instead; a
// horizon within them, or a one-step program at the last used step, is built.
TEST(NetworkNlpSetUp, AHorizonPastTheUsedStepsStopsTheSetUp) {
  struct Case {
    double current;
    int32_t single, row;  // row 0: the set-up goes through
  };
  for (const Case& c : std::vector<Case>{{40.0, 0, 6},   // starts at row 4
                                         {100.0, 0, 8},  // starts at row 10, held at 8
                                         {20.0, 0, 4},   // rows 2, 3, 4
                                         {40.0, 1, 4},   // one step at row 4
                                         {30.0, 1, 0},   // one step at row 3
                                         {10.0, 0, 0}}) {
    test::NLP_NETWORK f(3);
    NETWORK_BERNOULLI& net = f.net;
    net.current_time = c.current;
    net.single_step = c.single;
    if (c.row == 0) {
      EXPECT_NO_THROW(build_network_nlp(net)) << c.current << " " << c.single;
      continue;
    }
    try {
      build_network_nlp(net);
      ADD_FAILURE() << "no stop at " << c.current << " s, one step " << c.single;
    } catch (const ProcessStop& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("reads row " + std::to_string(c.row) +
                          " of the series, past the \"Number of time used steps\" 3"),
                std::string::npos)
          << text;
      EXPECT_NE(text.find(double_to_text(c.current) + " s"), std::string::npos) << text;
    }
    EXPECT_EQ(net.step_count, 3);
    EXPECT_EQ(net.used_step_count, 3);
  }
}

// ---- Elements ----

// Water unknowns: a positive fixed value of a step pins the unknown there, a zero or negative
// one leaves minimum_value (0 and up) as its only bound, a negative minimum none; the air mass
// needs a positive minimum. A junction starts from its head even in volume form.
TEST(NetworkNlpElements, ChamberUnknownsTakeTheirFixedAndMinimumBounds) {
  test::NLP_NETWORK f(4);
  NETWORK_BERNOULLI& net = f.net;
  CHAMBER& c1 = net.chamber(1);
  c1.fixed_values.allocate(4);
  c1.fixed_values.fill(0.0);
  c1.fixed_values(2) = -1.0;
  c1.fixed_values(3) = 12.5;
  net.chamber(2).minimum_value = 0.0;
  CHAMBER& j3 = net.chamber(3);
  j3.evaluation_mode = 1;
  for (int32_t s = 1; s <= j3.head.size(); ++s) j3.head(s) = 20.0 + s;
  net.chamber(4).minimum_value = -1.0;
  net.optimisation_problem->setup_optimisation_problem();
  const IPOPT_PROBLEM& p = *net.optimisation_problem;
  for (int32_t r = 1; r <= 4; ++r) {
    const int32_t v = global_unknown_index(net, c1.unknown_number, r);
    EXPECT_EQ(p.x_lower(v), r == 3 ? 12.5 : 0.0) << r;
    EXPECT_EQ(p.x_upper(v), r == 3 ? 12.5 : 1e40) << r;
    if (r == 3) {
      EXPECT_EQ(p.x(v), 12.5);
    }
    const int32_t w = global_unknown_index(net, net.chamber(2).unknown_number, r);
    EXPECT_EQ(p.x_lower(w), 0.0) << r;
    const int32_t m = global_unknown_index(net, net.chamber(2).air_unknown_number, r);
    EXPECT_EQ(p.x_lower(m), -1e40) << r;
    const int32_t j = global_unknown_index(net, j3.unknown_number, r);
    EXPECT_EQ(p.x(j), j3.head(time_step_index(net, r))) << r;
    EXPECT_EQ(p.x_lower(global_unknown_index(net, net.chamber(4).unknown_number, r)), -1e40);
  }
}

TEST(NetworkNlpElements, APumpWithoutChambersAddsNothing) {
  test::NLP_NETWORK with(2);
  build_network_nlp(with.net);
  test::NLP_NETWORK f(2);
  PUMP_LINEAR& u = f.net.pumps(1);
  // Numbered as usual, but not connected when the program is built.
  build_network_nlp(f.net);
  u.connected = false;
  NLP_STRUCTURE a = recorded(f.net);
  const NLP_STRUCTURE b = recorded(with.net);
  EXPECT_LT(a.jacobian_entry_count, b.jacobian_entry_count);
  for (const int32_t r : a.jacobian_rows) {
    EXPECT_NE(r, global_constraint_index(f.net, u.constraint_number, 1));
  }
}

// A pump or a link of the program without discharge values stops, naming the element: its
// discharge unknowns have no value to start from.
TEST(NetworkNlpElements, ElementsWithoutDischargeValuesStop) {
  const struct {
    bool pump;
    const char* message;
  } cases[] = {
      {true,
       "Error in build_network_nlp : pump 1 (P_station) has no discharge value to start its "
       "discharge unknowns from"},
      {false,
       "Error in build_network_nlp : link 2 (P_main) has no discharge value to start its "
       "discharge unknowns from"},
  };
  for (const auto& c : cases) {
    test::NLP_NETWORK f(2);
    if (c.pump) {
      f.net.pumps(1).name = "P_station";
      f.net.pumps(1).discharge.deallocate();
    } else {
      f.net.pipes(2).name = "P_main";
      f.net.pipes(2).discharge.deallocate();
    }
    ConsoleCapture console;
    try {
      build_network_nlp(f.net);
      ADD_FAILURE() << "no stop: " << c.message;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

// A roughness group's unknown starts from the group's value only when every group holds one;
// otherwise from the roughness of its links.
TEST(NetworkNlpElements, RoughnessGroupStartsFromItsValueWhenEveryGroupHoldsOne) {
  const struct {
    int32_t groups;
    double start;
  } cases[] = {{1, 5e-3}, {2, 2e-3}};
  for (const auto& c : cases) {
    test::NLP_NETWORK f(2);
    NETWORK_BERNOULLI& net = f.net;
    for (int32_t g = 1; g <= c.groups; ++g) net.roughness_group_unknowns.add_to_list_of_integer(0);
    net.roughness_group_values.add_to_list_of_double(5e-3);
    test::group_pipes_one_and_four(net, 2e-3);
    build_network_nlp(net);
    const int32_t k = net.pipes(1).parameter_unknown;
    ASSERT_GT(k, 0) << c.groups;
    EXPECT_EQ(net.pipes(4).parameter_unknown, k);
    EXPECT_EQ(net.optimisation_problem->x(k), c.start) << c.groups << " groups";
  }
}

// A pump out of operation merges junction J5 into chamber C1: loading a point gives J5 the
// heads of C1, whose unknown it shares, and the pump the discharges of J5's first link (P4) in
// its own direction: P4 runs into J5 as the pump (C1 -> J5) does, so the pump carries the
// reverse of P4's discharge.
TEST(NetworkNlpPoint, MergedJunctionTakesItsNeighboursHeadsAndThePumpItsFirstLinksDischarge) {
  test::NLP_NETWORK f(3);
  NETWORK_BERNOULLI& net = f.net;
  PUMP_LINEAR& u = net.pumps(1);
  // Out of operation and so out of the program's rows.
  u.in_operation = u.connected = false;
  build_network_nlp(net);
  CHAMBER& c1 = net.chamber(1);
  CHAMBER& j5 = net.chamber(5);
  ASSERT_GT(c1.unknown_number, 0);
  ASSERT_EQ(j5.unknown_number, -c1.unknown_number);
  ASSERT_FALSE(j5.is_computed);
  ASSERT_EQ(j5.pipes(1), &net.pipes(4));
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  for (int32_t r = 1; r <= 3; ++r) {
    p.x(global_unknown_index(net, c1.unknown_number, r)) += 0.25 * r;
    p.x(global_unknown_index(net, net.pipes(4).unknown_number, r)) = 0.05 + 0.01 * r;
  }
  load_optimisation_point(net);
  for (int32_t r = 1; r <= 3; ++r) {
    const int32_t w = time_step_index(net, r);
    EXPECT_EQ(j5.head(w), c1.head(w)) << "step " << r;
    EXPECT_EQ(u.discharge(w), -(0.05 + 0.01 * r)) << "step " << r;
  }
}

// The program network's pump made anew with one opening factor for the horizon (0.6), the
// head curve of `source`, an opening and a Qbep unknown and both range constraints.
PUMP_LINEAR& single_opening_factor_pump(test::NLP_NETWORK& g, const PUMP_LINEAR& source) {
  PUMP_LINEAR& s = g.net.pumps(1);
  s.initialise_pump(0.03, {0, 0, 0}, 0.0, 100.0, std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, nullptr, nullptr, true);
  s.curve_type = 2;
  s.head_coefficients = source.head_coefficients;
  s.opening_unknown = s.bep_unknown = 0;
  s.bep_discharge = 0.05;
  s.operating_range_constraint = s.bep_range_constraint = 0;
  s.opening_factor.fill(0.6);
  return s;
}

TEST(NetworkNlpElements, PumpOpeningBoundsAndStartValues) {
  test::NLP_NETWORK f(3);
  PUMP_LINEAR& u = f.net.pumps(1);
  u.opening_factor.fill(1.2);
  build_network_nlp(f.net);
  const IPOPT_PROBLEM& p = *f.net.optimisation_problem;
  // Not clamped into its bounds.
  EXPECT_EQ(p.x(global_unknown_index(f.net, 5, 2)), 1.2);
  EXPECT_EQ(p.x_upper(global_unknown_index(f.net, 5, 2)), 1.0);
  // A single opening factor: one unknown for the horizon, in step 1's block, the same column
  // in every step's head-equation and relative-discharge rows.
  test::NLP_NETWORK g(3);
  PUMP_LINEAR& s = single_opening_factor_pump(g, f.net.pumps(1));
  build_network_nlp(g.net);
  const IPOPT_PROBLEM& q = *g.net.optimisation_problem;
  EXPECT_EQ(q.n, 16 + 13 + 13);
  EXPECT_EQ(q.x(s.opening_unknown), 0.6);
  EXPECT_EQ(q.x_upper(s.opening_unknown), 1.0);
  for (int32_t r = 1; r <= 3; ++r) {
    const int32_t c = global_constraint_index(g.net, s.operating_range_constraint, r);
    bool found = false;
    for (int32_t k = q.jac_row_start(c); k < q.jac_row_start(c + 1); ++k) {
      found = found || q.jac_index(k, 1) == s.opening_unknown;
    }
    EXPECT_TRUE(found) << "step " << r;
  }
}

// The objective's Hessian places in their recording order, each pair as its linear index
// splits.
std::vector<PAIR> objective_pairs(NETWORK_BERNOULLI& net) {
  NLP_STRUCTURE a = recorded(net);
  std::vector<PAIR> objective;
  for (int32_t e = 0; e < a.hessian_entry_count; ++e) {
    if (a.hessian_owners[e] != 0) continue;
    int32_t i = 0, j = 0;
    split_linear_index_2d_long(a.hessian_keys[e], a.unknown_count, i, j);
    objective.emplace_back(j, i);
  }
  return objective;
}

TEST(NetworkNlpElements, ObjectivePumpEntriesInTheirOrder) {
  test::NLP_NETWORK f(3);
  build_network_nlp(f.net);
  const std::vector<PAIR> objective = objective_pairs(f.net);
  // Per step r: (Qr, Qr), (Or, Or), (Qr, Or), then (B, B) at step 1, (Qr, B), (Or, B); each
  // pair as (smaller, larger). Q 4, 19, 33; O 5, 20, 34; B 6.
  const std::vector<PAIR> expected = {{4, 4},   {5, 5},   {4, 5},   {6, 6},  {4, 6},  {5, 6},
                                      {19, 19}, {20, 20}, {19, 20}, {6, 19}, {6, 20}, {33, 33},
                                      {34, 34}, {33, 34}, {6, 33},  {6, 34}};
  EXPECT_EQ(objective, expected);
  // A single opening factor: its step-1 column O serves every step, and (O, O) and (O, B)
  // come at step 1 only.
  test::NLP_NETWORK g(3);
  PUMP_LINEAR& u = single_opening_factor_pump(g, f.net.pumps(1));
  build_network_nlp(g.net);
  const int32_t o = u.opening_unknown, b = u.bep_unknown;
  const auto pair = [](int32_t i, int32_t j) { return PAIR{std::min(i, j), std::max(i, j)}; };
  std::vector<PAIR> single;
  for (int32_t r = 1; r <= 3; ++r) {
    const int32_t q = global_unknown_column(g.net, u.discharge_unknown, r);
    single.push_back(pair(q, q));
    if (r == 1) single.push_back(pair(o, o));
    single.push_back(pair(q, o));
    if (r == 1) single.push_back(pair(b, b));
    single.push_back(pair(q, b));
    if (r == 1) single.push_back(pair(o, b));
  }
  EXPECT_EQ(single.size(), 12u);
  EXPECT_EQ(objective_pairs(g.net), single);
}

// A chamber target puts its unknown of every step into the objective; a measurement table
// its unknown at each step of column 1 within the horizon, a repeated step twice; the pump's
// diagonal and cross terms follow, each per step.
TEST(NetworkNlpElements, ObjectiveDiagonalsOfTargetsAndMeasuredSteps) {
  struct Case {
    const char* name;
    bool target;
    std::vector<double> measured_steps;  // of pipe P2; empty: no table
  };
  for (const Case& c :
       std::vector<Case>{{"target", true, {}},
                         {"measured", false, {0.0, 3.0, 3.0, 30.0, -1.0}},
                         {"both", true, {2.7}},
                         // Steps that are no number or past 32 bits name none.
                         {"no step", false, {std::nan(""), 1e12, -1e12, 4294967298.0, 2.0}}}) {
    test::NLP_NETWORK plain(3);
    build_network_nlp(plain.net);
    const std::vector<PAIR> pump_terms = objective_pairs(plain.net);
    test::NLP_NETWORK f(3);
    NETWORK_BERNOULLI& net = f.net;
    if (c.target) {
      net.chamber(1).objective_target.deallocate();
      net.chamber(1).objective_target.allocate(3);
      net.chamber(1).objective_target.fill(100.0);
      net.chamber(1).target_objective = true;
    }
    PIPE& p = net.pipes(2);
    if (!c.measured_steps.empty()) {
      p.measured_series = Array1<TABULAR_VALUES>(1);
      TABULAR_VALUES& t = p.measured_series(1);
      t.init_tabular_values();
      t.allocate_tabular_values(static_cast<int32_t>(c.measured_steps.size()), 2);
      t.row_count = static_cast<int32_t>(c.measured_steps.size());
      for (int32_t i = 1; i <= t.row_count; ++i) {
        t.values(i, 1) = c.measured_steps[i - 1];
        t.values(i, 2) = 0.05;
      }
      p.measured_series_set = true;
    }
    build_network_nlp(net);
    std::vector<PAIR> expected;
    const auto diagonal = [&](int32_t q, int32_t r) {
      const int32_t col = global_unknown_column(net, q, r);
      expected.emplace_back(col, col);
    };
    if (c.target) {
      for (int32_t r = 1; r <= 3; ++r) diagonal(net.chamber(1).unknown_number, r);
    }
    for (double s : c.measured_steps) {
      if (std::trunc(s) >= 1.0 && std::trunc(s) <= 3.0) {
        diagonal(p.unknown_number, static_cast<int32_t>(s));
      }
    }
    expected.insert(expected.end(), pump_terms.begin(), pump_terms.end());
    EXPECT_EQ(objective_pairs(net), expected) << c.name;
  }
}

TEST(NetworkNlpElements, ALinkBetweenImposedHeadsLeavesTheProgram) {
  test::NLP_NETWORK f(2, false, false);
  NETWORK_BERNOULLI& net = f.net;
  build_network_nlp(net);
  // P3 joins J4 and C2: both imposed for this call, it records nothing.
  net.chamber(4).imposed_head = net.chamber(2).imposed_head = true;
  NLP_STRUCTURE a = recorded(net);
  const int32_t before = a.jacobian_entry_count;
  PIPE& p3 = net.pipes(3);
  EXPECT_FALSE(p3.in_program);
  a.reset(a.unknown_count, a.constraint_count);
  add_pipe_jacobian_structure(p3, a);
  EXPECT_EQ(a.jacobian_entry_count, 0);
  EXPECT_EQ(a.hessian_entry_count, 0);
  EXPECT_GT(before, 0);
}

// A link's discharge starts from its series value moved into its bounds at every step; a
// link between two held heads leaves its unknowns' start and bounds as they were.
TEST(NetworkNlpElements, LinkDischargeStartsInsideItsBounds) {
  struct Case {
    const char* what;
    double lower, upper, discharge;
    bool held_ends;
    double start, expected_lower, expected_upper;
  } cases[] = {
      {"above the bounds: the upper", 0.0, 2.0, 5.0, false, 2.0, 0.0, 2.0},
      {"below the bounds: the lower", 3.0, 4.0, -1.0, false, 3.0, 3.0, 4.0},
      {"default bounds: unchanged", -1e40, 1e40, 5.0, false, 5.0, -1e40, 1e40},
      {"between held heads: untouched", 0.0, 2.0, 5.0, true, 0.0, -1e40, 1e40},
  };
  for (const Case& c : cases) {
    test::NLP_NETWORK f(2, false, false);
    NETWORK_BERNOULLI& net = f.net;
    build_network_nlp(net);
    PIPE& p3 = net.pipes(3);
    p3.discharge_lower_bound = c.lower;
    p3.discharge_upper_bound = c.upper;
    p3.discharge.fill(c.discharge);
    net.chamber(4).imposed_head = net.chamber(2).imposed_head = c.held_ends;
    const int32_t n = net.optimisation_problem->n;
    Array1<double> lo(n), x(n), hi(n);
    lo.fill(-1e40);
    x.fill(0.0);
    hi.fill(1e40);
    NLP_STRUCTURE a = structure_on(net, lo, x, hi);
    add_pipe_jacobian_structure(p3, a);
    for (int32_t r = 1; r <= 2; ++r) {
      const int32_t q = global_unknown_index(net, p3.unknown_number, r);
      EXPECT_EQ(x(q), c.start) << c.what << ", step " << r;
      EXPECT_EQ(lo(q), c.expected_lower) << c.what << ", step " << r;
      EXPECT_EQ(hi(q), c.expected_upper) << c.what << ", step " << r;
    }
  }
}

// A held reservoir feeding two tanks, one over a weir and one through a pump, over three
// steps: the reservoir holds no unknown, and neither row has a column for it at any step (its
// number, read as an unknown of the step before, stopped the set-up from the second step).
TEST(NetworkNlpElements, AHeldReservoirHasNoColumnInWeirAndPumpRows) {
  install_network_equations();
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.step_count = net.used_step_count = 3;
  net.time_step = 10.0;
  net.current_time = 10.0;
  net.end_time = 80.0;
  net.equation_mode = 2;
  net.allocate_network_elements(3, 0, 0, 1, 0, 0, 0, std::nullopt, nullptr, nullptr,
                                std::nullopt, std::nullopt, std::nullopt, 1);
  for (int32_t k = 1; k <= 3; ++k) {
    CHAMBER& c = net.chamber(k);
    c.chamber_number = k;
    c.initialise_chamber(3, VERTEX{double(k), 0.0, 0.0}, false, 0.0);
    c.build_chamber_volume_relation(20.0, 5.0);
    c.load_chamber_initial_state(k == 1 ? 3.0 : 1.0);
  }
  net.chamber(1).imposed_head = true;
  test::connect_test_weir(net, net.weirs(1), 1, 0.5, 1.5, net.chamber(1), net.chamber(2));
  test::connect_test_pump(net.pumps(1), net.chamber(1), net.chamber(3));
  net.pumps(1).curve_type = 3;
  net.pumps(1).cubic_coefficients = {0.0, -100.0, 0.0, 5.0};
  net.create_model_optimisation_problem(1);
  install_network_nlp();
  build_network_nlp(net);
  const IPOPT_PROBLEM& p = *net.optimisation_problem;
  const auto columns_of = [&](int32_t constraint, int32_t r) {
    std::set<int32_t> columns;
    const int32_t row = global_constraint_index(net, constraint, r);
    for (int32_t k = p.jac_row_start(row); k < p.jac_row_start(row + 1); ++k) {
      columns.insert(p.jac_index(k, 1));
    }
    return columns;
  };
  const auto at = [&](int32_t q, int32_t r) { return global_unknown_index(net, q, r); };
  const DEVERSOIR& w = net.weirs(1);
  const PUMP_LINEAR& u = net.pumps(1);
  for (int32_t r = 1; r <= 3; ++r) {
    EXPECT_EQ(columns_of(w.constraint_number, r),
              (std::set<int32_t>{at(w.unknown_number, r), at(net.chamber(2).unknown_number, r)}))
        << "weir, step " << r;
    EXPECT_EQ(columns_of(u.constraint_number, r),
              (std::set<int32_t>{at(u.discharge_unknown, r), at(net.chamber(3).unknown_number, r)}))
        << "pump, step " << r;
  }
}

// Two separate parts, each a reservoir whose head the program holds feeding one chamber: the
// second part is numbered too, and a held reservoir has no column in its pipe's rows, whatever
// the equation form.
TEST(NetworkNlpElements, HeldReservoirsOfSeparatePartsGiveNoColumn) {
  install_network_equations();
  for (const int32_t form : {1, 2}) {
    NETWORK_BERNOULLI net;
    test::build_network(net, 4, 0, {{1, 2}, {3, 4}}, 0, 3);
    net.time_step = 10.0;
    net.current_time = 10.0;
    net.end_time = 80.0;
    net.equation_mode = form;
    net.chamber(1).imposed_head = net.chamber(3).imposed_head = true;
    // Without inertia no row refers to the previous step.
    for (PIPE& pipe : net.pipes) pipe.with_inertia = false;
    net.create_model_optimisation_problem(1);
    install_network_nlp();
    build_network_nlp(net);
    const IPOPT_PROBLEM& p = *net.optimisation_problem;
    // Per step two chambers and two pipes.
    ASSERT_EQ(p.n, 3 * 4) << form;
    for (int32_t j = 1; j <= 2; ++j) {
      const PIPE& pipe = net.pipes(j);
      const CHAMBER& end = net.chamber(2 * j);
      for (int32_t r = 1; r <= 3; ++r) {
        const int32_t row = global_constraint_index(net, pipe.constraint_number, r);
        std::set<int32_t> columns;
        for (int32_t k = p.jac_row_start(row); k < p.jac_row_start(row + 1); ++k) {
          columns.insert(p.jac_index(k, 1));
        }
        const std::set<int32_t> expected{global_unknown_index(net, pipe.unknown_number, r),
                                         global_unknown_index(net, end.unknown_number, r)};
        EXPECT_EQ(columns, expected) << "form " << form << " pipe " << j << " step " << r;
      }
    }
  }
}

TEST(NetworkNlpElements, AnEntryOutsideTheProgramStopsNamingItsElement) {
  test::NLP_NETWORK f(2);
  build_network_nlp(f.net);
  NLP_STRUCTURE a = recorded(f.net);
  f.net.pipes(2).unknown_number = 40;
  a.reset(a.unknown_count, a.constraint_count);
  try {
    add_pipe_jacobian_structure(f.net.pipes(2), a);
    FAIL() << "no stop";
  } catch (const ProcessStop&) {
  }
  f.net.pipes(2).unknown_number = 9;
  f.net.pipes(2).constraint_number = 40;
  EXPECT_THROW(add_pipe_jacobian_structure(f.net.pipes(2), a), ProcessStop);
}

TEST(NetworkNlpElements, ASecondSetUpGivesTheSameProgram) {
  test::NLP_NETWORK f(3);
  IPOPT_PROBLEM& p = *f.net.optimisation_problem;
  build_network_nlp(f.net);
  const std::set<PAIR> jacobian = jacobian_pattern(p);
  const std::set<PAIR> hessian = hessian_pattern(p);
  const int32_t n = p.n, m = p.m;
  build_network_nlp(f.net);
  EXPECT_EQ(p.n, n);
  EXPECT_EQ(p.m, m);
  EXPECT_EQ(jacobian_pattern(p), jacobian);
  EXPECT_EQ(hessian_pattern(p), hessian);
}

TEST(NetworkNlpElements, TheLinearSolverKeepsItsRequestedName) {
  test::NLP_NETWORK f(1);
  build_network_nlp(f.net);
  EXPECT_EQ(f.net.optimisation_problem->linear_solver, "ma27");
  EXPECT_EQ(ipopt_linear_solver_sent(f.net.optimisation_problem->linear_solver), "mumps");
}

// ---- Dumps ----

class NetworkNlpDumps : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    dir_ = nolt::test::temp_dir() / "nlp_dumps";
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(saved_);
    std::filesystem::remove_all(dir_);
  }
  static std::vector<std::string> lines(const std::string& name) {
    std::ifstream in(name);
    std::vector<std::string> out;
    for (std::string s; std::getline(in, s);) out.push_back(s);
    return out;
  }
  std::filesystem::path saved_, dir_;
};

TEST_F(NetworkNlpDumps, PositionFilesListTheStructureArrays) {
  test::NLP_NETWORK f(3);
  f.net.dump_structure_positions = true;
  f.net.dump_effective_connections = true;
  build_network_nlp(f.net);
  const IPOPT_PROBLEM& p = *f.net.optimisation_problem;
  const auto check = [&](const std::string& name, const Array2<int32_t>& a, int32_t rows) {
    const std::vector<std::string> got = lines(name);
    ASSERT_EQ(static_cast<int32_t>(got.size()), rows) << name;
    for (int32_t k = 1; k <= rows; ++k) {
      EXPECT_EQ(got[k - 1], std::to_string(a(k, 1)) + "," + std::to_string(a(k, 2)));
    }
  };
  check("Jacobian_Position.txt", p.jac_index, p.nele_jac);
  check("Hessian_Position.txt", p.hess_index, p.nele_hess);
  // C1: P1, U1; C2: P3, P5; J3: P1, P2, P4; J4: P2, P3, V1; J5: P4, P5, V1, U1.
  EXPECT_EQ(lines("Nb_effec_connec.txt"),
            (std::vector<std::string>{"1,2", "2,2", "3,3", "4,3", "5,4"}));
  // Without the switches nothing is written.
  std::filesystem::remove("Nb_effec_connec.txt");
  std::filesystem::remove("Jacobian_Position.txt");
  test::NLP_NETWORK g(2);
  build_network_nlp(g.net);
  EXPECT_FALSE(std::filesystem::exists("Nb_effec_connec.txt"));
  EXPECT_FALSE(std::filesystem::exists("Jacobian_Position.txt"));
}

TEST_F(NetworkNlpDumps, LayoutAndEmptyHessian) {
  Array2<int32_t> jac(1, 2), hess;
  jac(1, 1) = 12;
  jac(1, 2) = 345;
  hess.allocate(0, 2);
  EXPECT_EQ(write_structure_positions(jac, hess), 0);
  std::ifstream in("Jacobian_Position.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "12,345\n");
  EXPECT_TRUE(std::filesystem::exists("Hessian_Position.txt"));
  EXPECT_TRUE(lines("Hessian_Position.txt").empty());
  // A file that cannot be deleted (a non-empty folder of that name) writes nothing.
  std::filesystem::remove("Hessian_Position.txt");
  std::filesystem::create_directories("Hessian_Position.txt/x");
  jac(1, 1) = 7;
  EXPECT_NE(write_structure_positions(jac, hess), 0);
  EXPECT_EQ(lines("Jacobian_Position.txt"), std::vector<std::string>{});
  // The Jacobian file alone and undeletable: its status holds, and neither file is written.
  std::filesystem::remove_all("Hessian_Position.txt");
  std::filesystem::remove("Jacobian_Position.txt");
  std::filesystem::create_directories("Jacobian_Position.txt/x");
  EXPECT_NE(write_structure_positions(jac, hess), 0);
  EXPECT_FALSE(std::filesystem::exists("Hessian_Position.txt"));
  EXPECT_TRUE(std::filesystem::is_directory("Jacobian_Position.txt"));
}

// A named chamber's line is its name without trailing blanks, a comma and its link count.
TEST_F(NetworkNlpDumps, ConnectionLinesCarryTheChamberNames) {
  test::NLP_NETWORK f(1);
  f.net.chamber(1).name = "R1";
  f.net.chamber(3).name = "J 3   ";
  EXPECT_EQ(write_effective_connections(f.net, "Nb_effec_connec.txt"), 0);
  const std::vector<std::string> got = lines("Nb_effec_connec.txt");
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], "R1,2");
  EXPECT_EQ(got[2], "J 3,3");
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// ---- The same program through automatic differentiation ----

// C1 -P1-> J3 -P2-> C2 over two steps: five unknowns and five constraints a step.
NETWORK_BERNOULLI* ad_network = nullptr;

FUNC constant_of(double s) {
  FUNC f;
  f = s;
  return f;
}

// With `weir_and_pump`, a weir W C1 -> C2 and a pump U C2 -> C1 as well.
void build_small_network(NETWORK_BERNOULLI& net, bool weir_and_pump = false) {
  install_network_equations();
  net.reset_network_lists();
  net.step_count = net.used_step_count = 2;
  net.time_step = 10.0;
  net.current_time = 10.0;
  net.end_time = 100.0;
  net.equation_mode = 2;
  const int32_t extra = weir_and_pump ? 1 : 0;
  net.allocate_network_elements(2, 0, 2, extra, 0, 0, 1, std::nullopt, nullptr, nullptr,
                                std::nullopt, std::nullopt, std::nullopt, extra);
  for (Array1<double>* a : {&net.step_exchange_volumes, &net.step_leakage_volumes}) {
    a->allocate(2);
    a->fill(0.0);
  }
  net.outflow_limiting_steps.allocate(2);
  net.outflow_limiting_steps.fill(false);
  for (int32_t k = 1; k <= 3; ++k) {
    CHAMBER& c = net.chamber(k);
    c.chamber_number = k;
    c.initialise_chamber(4, VERTEX{double(k), 0.0, k == 3 ? 1.0 : 0.0}, false, 0.0);
    c.air_rows_in_program = true;
    if (k <= 2) {
      c.build_chamber_volume_relation(20.0, 5.0);
      c.load_chamber_initial_state(k == 1 ? 3.0 : 1.0);
    } else {
      c.volume.fill(3.5);
      for (int32_t s = 1; s <= 2; ++s) c.compute_chamber_level(s);
    }
  }
  const int32_t ends[2][2] = {{1, 3}, {3, 2}};
  for (int32_t j = 1; j <= 2; ++j) {
    PIPE& p = net.pipes(j);
    p.initialise_pipe(0.3, 150.0, 1e-4, 0.5, 0.02 * j, net.fluid, VERTEX{}, VERTEX{}, 2);
    p.element_number = j;
    p.connect_pipe_to_chambers(net.chamber(ends[j - 1][0]), net.chamber(ends[j - 1][1]));
  }
  if (weir_and_pump) {
    test::connect_test_weir(net, net.weirs(1), 3, 0.5, 1.5, net.chamber(1), net.chamber(2));
    test::connect_test_pump(net.pumps(1), net.chamber(2), net.chamber(1));
  }
  net.create_model_optimisation_problem(1);
}

// The program over FUNC values at the network's positions: chamber volume balances, the
// junction's flow balance, and pipe rows a (Q - Q') + k |Q| Q + H(down) - H(up), with the
// open chambers' heads z + V / A + H_atm and the junction's head its unknown.
void small_network_program(int32_t n, int32_t m, FUNC& objective, Array1<FUNC>& g, Array1<FUNC>& v,
                           const Array1<double>* x) {
  NETWORK_BERNOULLI& net = *ad_network;
  for (int32_t k = 1; k <= n; ++k) indep_scalar(k, v(k), x ? (*x)(k) : 0.0);
  objective = 0.0;
  for (int32_t c = 1; c <= m; ++c) g(c) = 0.0;
  const double dt = net.time_step;
  const auto unknown = [&](int32_t q, int32_t r) -> FUNC {
    return v(global_unknown_index(net, q, r));
  };
  const auto row = [&](int32_t c, int32_t r) -> FUNC& {
    return g(global_constraint_index(net, c, r));
  };
  for (int32_t r = 1; r <= net.step_count; ++r) {
    const auto head = [&](int32_t k) -> FUNC {
      const CHAMBER& c = net.chamber(k);
      if (k == 3) return unknown(c.unknown_number, r);
      return c.position.z + unknown(c.unknown_number, r) / c.area + network_atmospheric_head;
    };
    for (int32_t k = 1; k <= 3; ++k) {
      const CHAMBER& c = net.chamber(k);
      FUNC balance;
      balance = 0.0;
      for (int32_t j = 1; j <= 2; ++j) {
        const PIPE& p = net.pipes(j);
        const FUNC q = unknown(p.unknown_number, r);
        if (p.upstream_chamber == &c) balance = balance + q;
        if (p.downstream_chamber == &c) balance = balance - q;
      }
      if (k == 3) {
        row(c.constraint_number, r) = balance;
      } else {
        const FUNC before = r == 1 ? constant_of(c.volume_start(1)) : unknown(c.unknown_number, 1);
        row(c.constraint_number, r) = unknown(c.unknown_number, r) - before + dt * balance;
      }
    }
    for (int32_t j = 1; j <= 2; ++j) {
      const PIPE& p = net.pipes(j);
      const FUNC q = unknown(p.unknown_number, r);
      const FUNC before =
          r == 1 ? constant_of(p.previous_discharge(1)) : unknown(p.unknown_number, 1);
      const int32_t up = p.upstream_chamber->chamber_number;
      const int32_t down = p.downstream_chamber->chamber_number;
      row(p.constraint_number, r) = 3.0 * (q - before) + 20.0 * abs(q) * q + head(down) - head(up);
    }
  }
}

TEST(NetworkNlpStructureAd, TheProgramThroughAutomaticDifferentiationHasOurPattern) {
  NETWORK_BERNOULLI net;
  build_small_network(net);
  build_network_nlp(net);
  const IPOPT_PROBLEM& ours = *net.optimisation_problem;
  ASSERT_EQ(ours.n, 10);
  ASSERT_EQ(ours.m, 10);
  ad_network = &net;
  AD_PROBLEM_DEFINITION d;
  std::vector<double> start(ours.x.begin(), ours.x.end());
  const std::vector<double> lo(10, -1e40), hi(10, 1e40), zero(10, 0.0);
  init_problem_definition(d, 10, 10, start, lo, hi, zero, zero, small_network_program);
  IPOPT_PROBLEM ad;
  ad.definition = &d;
  ad.setup_optimisation_problem();
  EXPECT_EQ(jacobian_pattern(ad), jacobian_pattern(ours));
  const std::set<PAIR> hessian = hessian_pattern(ours);
  const std::set<PAIR> curved = hessian_pattern(ad);
  EXPECT_FALSE(curved.empty());
  for (const PAIR& e : curved) {
    EXPECT_TRUE(hessian.count(e)) << e.first << ", " << e.second;
  }
  ad_network = nullptr;
}

// The same network with Hazen-Williams pipes (C 120), their rows written out in full: the
// inertia term, the friction and singular loss c (lambda / D + xi / L) |Q| Q with
// c = dt / (2 A) and lambda = K / (C^1.852 |Q|^0.148), and the head term g dt A / L (H(down) -
// H(up)). The chamber rows are linear: any linear form leaves the Hessian as it is.
void hazen_williams_program(int32_t n, int32_t m, FUNC& objective, Array1<FUNC>& g,
                            Array1<FUNC>& v, const Array1<double>* x) {
  NETWORK_BERNOULLI& net = *ad_network;
  small_network_program(n, m, objective, g, v, x);
  const double dt = net.time_step;
  const auto unknown = [&](int32_t q, int32_t r) -> FUNC {
    return v(global_unknown_index(net, q, r));
  };
  for (int32_t r = 1; r <= net.step_count; ++r) {
    const auto head = [&](int32_t k) -> FUNC {
      const CHAMBER& c = net.chamber(k);
      if (k == 3) return unknown(c.unknown_number, r);
      return c.position.z + unknown(c.unknown_number, r) / c.area + network_atmospheric_head;
    };
    for (int32_t j = 1; j <= 2; ++j) {
      const PIPE& p = net.pipes(j);
      const FUNC q = unknown(p.unknown_number, r);
      const FUNC before =
          r == 1 ? constant_of(p.previous_discharge(1)) : unknown(p.unknown_number, 1);
      const double c = dt / (2.0 * p.area);
      const double o = 9.81 * dt * p.area / p.length;
      const FUNC lambda = hazen_williams_darcy_constant(p.diameter) /
                          std::pow(p.roughness, 1.852) * power_func_real(abs(q), -0.148);
      const int32_t up = p.upstream_chamber->chamber_number;
      const int32_t down = p.downstream_chamber->chamber_number;
      g(global_constraint_index(net, p.constraint_number, r)) =
          (q - before) + c * (lambda / p.diameter + p.singular_loss(r) / p.length) * abs(q) * q +
          o * (head(down) - head(up));
    }
  }
}

// Dense symmetric Lagrangian Hessian of a set-up problem at its point.
std::vector<std::vector<double>> dense_hessian(IPOPT_PROBLEM& p, const std::vector<double>& l,
                                               double sigma) {
  std::vector<double> values(p.nele_hess);
  std::vector<int32_t> rows(p.nele_hess), cols(p.nele_hess);
  p.get_problem_hessian(values.data(), l.data(), sigma, rows.data(), cols.data(), 0);
  p.get_problem_hessian(values.data(), l.data(), sigma, rows.data(), cols.data(), 1);
  std::vector<std::vector<double>> h(p.n + 1, std::vector<double>(p.n + 1, 0.0));
  for (int32_t k = 0; k < p.nele_hess; ++k) {
    h[rows[k]][cols[k]] += values[k];
    if (rows[k] != cols[k]) h[cols[k]][rows[k]] += values[k];
  }
  return h;
}

TEST(NetworkNlpValuesAd, HazenWilliamsRowsAgreeWithAutomaticDifferentiation) {
  NETWORK_BERNOULLI net;
  build_small_network(net);
  for (int32_t j = 1; j <= 2; ++j) {
    PIPE& p = net.pipes(j);
    p.friction_law = 8;
    p.roughness = 120.0;
  }
  install_network_nlp_values();
  IPOPT_PROBLEM& ours = *net.optimisation_problem;
  ours.setup_optimisation_problem();
  // A point off the start, one discharge reversed.
  Array1<double> point = ours.x;
  for (int32_t j = 1; j <= ours.n; ++j) point(j) *= 1.0 + 0.01 * j;
  point(global_unknown_index(net, net.pipes(2).unknown_number, 2)) = -0.013;
  ours.x = point;
  net.evaluate_optimiser_derivatives();
  ad_network = &net;
  AD_PROBLEM_DEFINITION d;
  std::vector<double> start(point.begin(), point.end());
  const std::vector<double> lo(10, -1e40), hi(10, 1e40), zero(10, 0.0);
  init_problem_definition(d, 10, 10, start, lo, hi, zero, zero, hazen_williams_program);
  IPOPT_PROBLEM ad;
  ad.definition = &d;
  ad.setup_optimisation_problem();
  ad.x = point;
  ad.evaluate_problem_at_point();
  // The pipe rows: the same values and first derivatives.
  std::vector<std::vector<double>> ja(11, std::vector<double>(11, 0.0)), jo = ja;
  for (int32_t k = 1; k <= ad.nele_jac; ++k) ja[ad.jac_index(k, 2)][ad.jac_index(k, 1)] += ad.jac_values(k);
  for (int32_t k = 1; k <= ours.nele_jac; ++k) {
    jo[ours.jac_index(k, 2)][ours.jac_index(k, 1)] += ours.jac_values(k);
  }
  for (int32_t r = 1; r <= 2; ++r) {
    for (int32_t j = 1; j <= 2; ++j) {
      const int32_t i = global_constraint_index(net, net.pipes(j).constraint_number, r);
      EXPECT_TRUE(test::close(ours.g(i), ad.g(i), 1e-14, 1e-10)) << "row " << i;
      for (int32_t c = 1; c <= 10; ++c) {
        EXPECT_TRUE(test::close(jo[i][c], ja[i][c], 1e-14, 1e-10)) << "row " << i << " column " << c;
      }
    }
  }
  // The Lagrangian Hessians at random multipliers and objective factor 0.7.
  std::mt19937 random(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> lambda(10);
  for (double& l : lambda) l = u(random);
  const auto ho = dense_hessian(ours, lambda, 0.7);
  const auto ha = dense_hessian(ad, lambda, 0.7);
  int32_t curved = 0;
  for (int32_t i = 1; i <= 10; ++i) {
    for (int32_t j = 1; j <= 10; ++j) {
      EXPECT_TRUE(test::close(ho[i][j], ha[i][j], 1e-14, 1e-10))
          << "(" << i << ", " << j << ") " << ho[i][j] << " " << ha[i][j];
      if (ha[i][j] != 0.0) ++curved;
    }
  }
  EXPECT_EQ(curved, 4);  // the discharge of each pipe at each step
  ad_network = nullptr;
}

// The weir's and the pump's rows written out as well: the weir Q - kw s F(hmax, hmin), the
// levels over the crest V / A + z - crest, kw = Cd w sqrt(2 g), F = (1 - r^a)^b hmax^1.5 with
// r = hmin / hmax (law 1) or hmax sqrt(hmax - hmin) (law 2); the pump, on the power law
// (c1, c2, c3) or the cubic (a, b, c, d), its head gain less the heads' rise from its first
// chamber to its second.
struct WEIR_PUMP_CASE {
  const char* name;
  int32_t weir_law;
  int32_t curve_type;
  double pump_discharge;
};
const WEIR_PUMP_CASE* weir_pump_case = nullptr;

void weir_pump_program(int32_t n, int32_t m, FUNC& objective, Array1<FUNC>& g, Array1<FUNC>& v,
                       const Array1<double>* x) {
  NETWORK_BERNOULLI& net = *ad_network;
  hazen_williams_program(n, m, objective, g, v, x);
  const auto unknown = [&](int32_t q, int32_t r) -> FUNC {
    return v(global_unknown_index(net, q, r));
  };
  DEVERSOIR& w = net.weirs(1);
  PUMP_LINEAR& u = net.pumps(1);
  for (int32_t r = 1; r <= net.step_count; ++r) {
    const auto level = [&](int32_t k) -> FUNC {
      const CHAMBER& c = net.chamber(k);
      return c.position.z + unknown(c.unknown_number, r) / c.area;
    };
    const FUNC hu = level(1) - w.crest_level, hd = level(2) - w.crest_level;
    const FUNC q = unknown(w.unknown_number, r);
    const double kw = w.weir_coefficient * w.weir_width * std::sqrt(2.0 * network_gravity);
    FUNC f;
    if (w.weir_law == 1) {
      const FUNC ratio = hd / hu;
      f = power_func_real(1.0 - power_func_real(ratio, w.submergence_exponent_inner),
                          w.submergence_exponent_outer) *
          power_func_real(hu, 1.5);
    } else {
      f = hu * power_func_real(hu - hd, 0.5);
    }
    g(global_constraint_index(net, w.constraint_number, r)) = q - kw * f;
    const FUNC qp = unknown(u.discharge_unknown, r);
    const FUNC rise = level(1) - level(2);
    FUNC gain;
    if (u.curve_type == 2) {
      const Array1<double>& c = u.head_coefficients;
      gain = c(3) - c(2) * power_func_real(abs(3600.0 * qp), c(1));
    } else {
      // The cubic's even term turns with the sign of the discharge.
      const auto& [a, b, c, d] = u.cubic_coefficients;
      gain = a * qp * qp * qp + b * qp * abs(qp) + c * qp + d;
    }
    g(global_constraint_index(net, u.constraint_number, r)) = gain - rise;
  }
}

// The weir's and the pump's second derivatives are exact: with both in a one-step program
// (its seven unknowns within reach of the differentiation's ten), every row's values and
// first derivatives and the Lagrangian Hessian equal those of automatic differentiation to
// 1e-10.
TEST(NetworkNlpValuesAd, WeirAndPumpRowsAgreeWithAutomaticDifferentiation) {
  const WEIR_PUMP_CASE cases[] = {
      {"submerged weir, power-law pump", 1, 2, 0.021},
      {"drowned weir, cubic pump reversed", 2, 3, -0.017},
  };
  for (const WEIR_PUMP_CASE& c : cases) {
    NETWORK_BERNOULLI net;
    build_small_network(net, true);
    net.step_count = net.used_step_count = 1;
    for (int32_t j = 1; j <= 2; ++j) {
      net.pipes(j).friction_law = 8;
      net.pipes(j).roughness = 120.0;
    }
    DEVERSOIR& w = net.weirs(1);
    w.weir_law = c.weir_law;
    PUMP_LINEAR& u = net.pumps(1);
    u.curve_type = c.curve_type;
    u.head_coefficients.allocate(3);
    u.head_coefficients(1) = 1.7;
    u.head_coefficients(2) = 2e-4;
    u.head_coefficients(3) = 25.0;
    u.cubic_coefficients = {-300.0, 40.0, -2.0, 12.0};
    install_network_nlp_values();
    IPOPT_PROBLEM& ours = *net.optimisation_problem;
    ours.setup_optimisation_problem();
    constexpr int32_t n = 7;
    ASSERT_EQ(ours.n, n) << c.name;
    ASSERT_EQ(ours.m, n) << c.name;
    Array1<double> point = ours.x;
    for (int32_t j = 1; j <= ours.n; ++j) point(j) *= 1.0 + 0.01 * j;
    point(u.discharge_unknown) = c.pump_discharge;
    ours.x = point;
    net.evaluate_optimiser_derivatives();
    ad_network = &net;
    weir_pump_case = &c;
    AD_PROBLEM_DEFINITION d;
    std::vector<double> start(point.begin(), point.end());
    const std::vector<double> lo(n, -1e40), hi(n, 1e40), zero(n, 0.0);
    init_problem_definition(d, n, n, start, lo, hi, zero, zero, weir_pump_program);
    IPOPT_PROBLEM ad;
    ad.definition = &d;
    ad.setup_optimisation_problem();
    ad.x = point;
    ad.evaluate_problem_at_point();
    std::vector<std::vector<double>> ja(n + 1, std::vector<double>(n + 1, 0.0)), jo = ja;
    for (int32_t k = 1; k <= ad.nele_jac; ++k) ja[ad.jac_index(k, 2)][ad.jac_index(k, 1)] += ad.jac_values(k);
    for (int32_t k = 1; k <= ours.nele_jac; ++k) {
      jo[ours.jac_index(k, 2)][ours.jac_index(k, 1)] += ours.jac_values(k);
    }
    for (const int32_t i : {w.constraint_number, u.constraint_number, net.pipes(1).constraint_number}) {
      EXPECT_TRUE(test::close(ours.g(i), ad.g(i), 1e-14, 1e-10)) << c.name << " row " << i;
      for (int32_t k = 1; k <= n; ++k) {
        EXPECT_TRUE(test::close(jo[i][k], ja[i][k], 1e-14, 1e-10))
            << c.name << " row " << i << " column " << k << " " << jo[i][k] << " " << ja[i][k];
      }
    }
    std::mt19937 random(9);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> lambda(n);
    for (double& l : lambda) l = uniform(random);
    const auto ho = dense_hessian(ours, lambda, 0.7);
    const auto ha = dense_hessian(ad, lambda, 0.7);
    int32_t curved = 0;
    for (int32_t i = 1; i <= n; ++i) {
      for (int32_t j = 1; j <= n; ++j) {
        EXPECT_TRUE(test::close(ho[i][j], ha[i][j], 1e-18, 1e-10))
            << c.name << " (" << i << ", " << j << ") " << ho[i][j] << " " << ha[i][j];
        if (ha[i][j] != 0.0) ++curved;
      }
    }
    // The pipes' and the pump's discharges, the weir's three head pairs (four places).
    EXPECT_EQ(curved, 3 + 4) << c.name;
    ad_network = nullptr;
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// ---- Pump connection and copy ----

TEST(NetworkPumpSetUp, ConnectionRefersToTheHeadsOfItsStep) {
  test::NLP_NETWORK f(3);
  NETWORK_BERNOULLI& net = f.net;
  PUMP_LINEAR& u = net.pumps(1);
  net.current_step_index = 2;
  disconnect_pump_from_chambers(u);
  connect_pump_to_chambers(u, net.chamber(1), net.chamber(5));
  EXPECT_EQ(u.first_chamber_head, &net.chamber(1).head(1));
  EXPECT_EQ(u.second_chamber_head, &net.chamber(5).head(1));
  disconnect_pump_from_chambers(u);
  u.link_at_current_step = true;
  connect_pump_to_chambers(u, net.chamber(1), net.chamber(5));
  EXPECT_EQ(u.first_chamber_head, &net.chamber(1).head(2));
  // A positive discharge leaves the first chamber and enters the second.
  const CHAMBER& first = net.chamber(1);
  const CHAMBER& second = net.chamber(5);
  EXPECT_EQ(first.link_sign(first.link_count), -1.0);
  EXPECT_EQ(second.link_sign(second.link_count), 1.0);
}

TABULAR_VALUES curve_points(const std::vector<std::pair<double, double>>& points) {
  TABULAR_VALUES t;
  t.init_tabular_values();
  t.allocate_tabular_values(static_cast<int32_t>(points.size()), 2);
  for (size_t i = 0; i < points.size(); ++i) {
    t.values(static_cast<int64_t>(i + 1), 1) = points[i].first;
    t.values(static_cast<int64_t>(i + 1), 2) = points[i].second;
  }
  return t;
}

TEST(NetworkPumpSetUp, CopiesTakeTheSourcesSettingsAndRefitItsCurve) {
  PUMP_LINEAR source;
  source.initialise_pump(0.07, {1, 2, 3}, 4.0, 90.0, 2, 20.0, 30.0, false);
  source.curve_type = 3;
  source.head_coefficients = Array1<double>(2);
  source.set_pump_curve(curve_points({{1, 40}, {2, 39}, {3, 37}, {4, 30}}));
  PUMP_LINEAR copy;
  copy.copy_pump_to_subnetwork(source);
  EXPECT_EQ(copy.discharge(1), 0.07);
  EXPECT_EQ(copy.network_constants, source.network_constants);
  EXPECT_EQ(copy.lower_switch_head, 4.0);
  EXPECT_EQ(copy.upper_switch_head, 90.0);
  EXPECT_EQ(copy.operation_setting, 2);
  EXPECT_EQ(copy.start_ramp_time, 20.0);
  EXPECT_EQ(copy.stop_ramp_time, 30.0);
  EXPECT_FALSE(copy.running);
  // Four points: the polynomial form, without the source's head coefficients.
  EXPECT_EQ(copy.curve_type, 1);
  EXPECT_FALSE(copy.head_coefficients.is_allocated());
  // Three points on H = 50 - 0.0125 q^2: the power law through them.
  source.set_pump_curve(curve_points({{10, 48.75}, {20, 45}, {40, 30}}));
  PUMP_LINEAR fitted;
  fitted.copy_pump_to_subnetwork(source);
  EXPECT_EQ(fitted.curve_type, 2);
  ASSERT_EQ(fitted.head_coefficients.size(), 3);
  for (int32_t i = 1; i <= 3; ++i) {
    const double q = fitted.curve_points.values(i, 1);
    const double h = fitted.head_coefficients(3) -
                     fitted.head_coefficients(2) * std::pow(q, fitted.head_coefficients(1));
    EXPECT_NEAR(h, fitted.curve_points.values(i, 2), 1e-12);
  }
}

}  // namespace
}  // namespace nolt
