#include "network/nlp/horizon_simulation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "network/model/network_equations.hpp"
#include "network/nlp/nlp_positions.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

class NetworkHorizonBySimulation : public ::testing::Test {
 protected:
  void SetUp() override { install_network_run_operations(); }
};

// Two tanks at different levels joined through a junction, over `periods` hours.
NETWORK_CASE tanks_case(int32_t periods) {
  NETWORK_CASE c;
  c.stores = {{0.0, 12.0, 200.0, 100.0, false}, {0.0, 6.0, 150.0, 100.0, false}};
  c.junctions = {{1.0, 0.0, 1.0}};
  c.links = {{1, 3, 0.3, 900.0, 120.0, 8, 0.01}, {3, 2, 0.25, 700.0, 110.0, 8, 0.01}};
  c.time_step = 60.0;
  c.periods = periods;
  return c;
}

// The program's layout of the case: the run's unknowns in every step.
void size_program(NETWORK_BERNOULLI& net, int32_t unknowns) {
  net.step_counts.allocate(net.step_count, 2);
  net.step_counts.fill(unknowns);
}

// Step-entry tables of `rows` rows by `steps` steps, every cell -7 (unwritten), entry i in row
// i (or rows + 1 - i), then the fill, without a point to copy into.
void fill_entries(NETWORK_BERNOULLI& net, int32_t rows, int32_t steps, bool reversed = false) {
  net.entry_slot.allocate(rows);
  for (int32_t i = 1; i <= rows; ++i) net.entry_slot(i) = reversed ? rows + 1 - i : i;
  net.step_entry_values.allocate(rows, steps);
  net.step_entry_chained.allocate(rows, steps);
  net.step_entry_values.fill(-7.0);
  net.step_entry_chained.fill(-7.0);
  Array1<double> x;
  fill_step_entry_values(net, x, 0);
}

TEST_F(NetworkHorizonBySimulation, WholeHorizonRunsTheTimeLoopAndCopiesItsTrajectory) {
  constexpr int32_t periods = 4;
  NETWORK_HOLDER reference, simulated;
  for (NETWORK_HOLDER* h : {&reference, &simulated}) {
    test::build_case(*h, tanks_case(periods));
    h->net.model_code = 402;
    h->net.end_time = periods * 60.0;
  }
  run_network_simulation(reference.net);
  NETWORK_BERNOULLI& net = simulated.net;
  net.pipes(1).equations_suppressed = true;
  net.chamber(2).volume_constant = true;
  net.run_whole_horizon = true;
  net.copy_simulation_to_point = true;
  const int32_t unknowns = 5;
  size_program(net, unknowns);
  Array1<double> x(periods * unknowns);
  x.fill(-1.0);
  fill_step_entry_values(net, x, x.size());
  EXPECT_TRUE(net.solved_by_optimisation);
  EXPECT_TRUE(net.pipes(1).equations_suppressed);
  EXPECT_TRUE(net.chamber(2).volume_constant);
  EXPECT_DOUBLE_EQ(net.current_time, reference.net.current_time);
  // The elements hold the time loop's trajectory at every step, and the point holds it at its
  // unknowns.
  for (int32_t k = 1; k <= periods; ++k) {
    for (int32_t m = 1; m <= net.chamber_count; ++m) {
      EXPECT_EQ(net.chamber(m).level(k), reference.net.chamber(m).level(k)) << m << " " << k;
      EXPECT_EQ(net.chamber(m).head(k), reference.net.chamber(m).head(k)) << m << " " << k;
    }
    for (int32_t i = 1; i <= net.pipe_count; ++i) {
      EXPECT_EQ(net.pipes(i).discharge(k), reference.net.pipes(i).discharge(k)) << i << " " << k;
    }
  }
  EXPECT_NE(net.chamber(1).level(periods), net.chamber(1).level(1));
  int32_t copied = 0;
  for (int32_t s = 1; s <= periods; ++s) {
    const int32_t k = time_step_index(net, s);
    for (int32_t m = 1; m <= net.chamber_count; ++m) {
      const CHAMBER& c = net.chamber(m);
      EXPECT_EQ(c.level(k), reference.net.chamber(m).level(k)) << m;
      if (c.unknown_number > 0) {
        EXPECT_EQ(x(global_unknown_index(net, c.unknown_number, s)),
                  reference.net.chamber(m).level(k));
        ++copied;
      }
    }
    for (int32_t i = 1; i <= net.pipe_count; ++i) {
      const PIPE& p = net.pipes(i);
      EXPECT_EQ(p.discharge(k), reference.net.pipes(i).discharge(k)) << i;
      ASSERT_GT(p.unknown_number, 0);
      EXPECT_EQ(x(global_unknown_index(net, p.unknown_number, s)),
                reference.net.pipes(i).discharge(k));
      ++copied;
    }
  }
  EXPECT_EQ(copied, periods * unknowns);
  // Without the copy flag the point is left as it is.
  net.copy_simulation_to_point = false;
  x.fill(-1.0);
  fill_step_entry_values(net, x, x.size());
  for (const double v : x) EXPECT_EQ(v, -1.0);
}

TEST_F(NetworkHorizonBySimulation, RawEntriesAreTheDerivativesOfTheLinkResidual) {
  // One pipe between two tanks over 24 steps, with inertia: its row couples each step to the
  // one before.
  NETWORK_CASE c;
  c.stores = {{0.0, 12.0, 200.0, 100.0, false}, {0.0, 6.0, 150.0, 100.0, false}};
  c.links = {{1, 2, 0.3, 900.0, 120.0, 8, 0.05}};
  c.time_step = 60.0;
  c.periods = 24;
  NETWORK_HOLDER h;
  test::build_case(h, c);
  NETWORK_BERNOULLI& net = h.net;
  PIPE& pipe = net.pipes(1);
  pipe.with_inertia = true;
  net.equation_mode = 2;
  net.model_code = 402;
  net.end_time = 24 * 60.0;
  net.steps_per_period = 6;
  constexpr int32_t rows = 8;
  // The tanks' entries come first: the pipe's follow them, in rows 1 to 8.
  double dt0 = net.time_step;
  int32_t first = 1;
  for (int32_t m = 1; m <= 2; ++m) evaluate_chamber_jacobian(net, net.chamber(m), dt0, first);
  net.entry_slot.allocate(first - 1 + rows);
  for (int32_t i = 1; i <= first - 1 + rows; ++i) net.entry_slot(i) = std::max(i - first + 1, 0);
  net.step_entry_values.allocate(rows, 24);
  net.step_entry_chained.allocate(rows, 24);
  net.step_entry_values.fill(0.0);
  net.step_entry_chained.fill(0.0);
  Array1<double> x;
  fill_step_entry_values(net, x, 0);
  // The row of each step o, and central differences of its residual in each unknown.
  NETWORK_EQUATION_ROW row;
  row.size_row(pipe.equation_capacity);
  double dt = net.time_step;
  int32_t checked = 0;
  for (int32_t o = 2; o <= 24; ++o) {
    network_equations().pipe_equation(pipe, row, dt, o);
    const int32_t count = row.count;
    std::vector<int32_t> columns(row.columns.begin(), row.columns.begin() + count);
    for (int32_t k = 1; k <= count; ++k) {
      EXPECT_EQ(net.step_entry_values(k, o), row.coefficients(k)) << o << " " << k;
      const int32_t q = columns[static_cast<size_t>(k - 1)];
      // The variable behind the column: the discharge of this or the previous step, or a
      // tank's volume.
      double* v = nullptr;
      CHAMBER* tank = nullptr;
      if (q == pipe.unknown_number) v = &pipe.discharge(o);
      if (q == -pipe.unknown_number) v = &pipe.discharge(o - 1);
      for (int32_t m = 1; m <= 2; ++m) {
        if (q == net.chamber(m).unknown_number) tank = &net.chamber(m), v = &tank->volume(o);
      }
      ASSERT_NE(v, nullptr) << q;
      const double v0 = *v;
      const double step = 1e-6 * std::max(std::fabs(v0), 1.0);
      const auto residual = [&](double value) {
        *v = value;
        if (tank) tank->compute_chamber_level(o);
        network_equations().pipe_equation(pipe, row, dt, o);
        return -row.residual;
      };
      const double fd = (residual(v0 + step) - residual(v0 - step)) / (2.0 * step);
      residual(v0);
      EXPECT_TRUE(test::close(net.step_entry_values(k, o), fd, 1e-12, 1e-6)) << o << " " << k;
      ++checked;
    }
  }
  EXPECT_GE(checked, 23 * 3);
}

TEST_F(NetworkHorizonBySimulation, PreviousStepEntriesAreChainedInsideEachPeriod) {
  // A link row of three entries by step o: the link's own unknown (2 + o, zero at step 5), its
  // previous step's unknown (0.5 o) and a place without an unknown (3), which is chained as a
  // previous-step entry.
  NETWORK_EQUATIONS kept = network_equations();
  const auto own = [](int32_t o) { return o == 5 ? 0.0 : 2.0 + o; };
  network_equations().pipe_equation = [&](PIPE&, NETWORK_EQUATION_ROW& row, double, int32_t o) {
    row.count = 3;
    row.columns(1) = 1, row.coefficients(1) = own(o);
    row.columns(2) = -1, row.coefficients(2) = 0.5 * o;
    row.columns(3) = 0, row.coefficients(3) = 3.0;
  };
  network_equations().chamber_equation = nullptr;  // the link's entries alone
  NETWORK_HOLDER h;
  test::build_case(h, tanks_case(9));
  NETWORK_BERNOULLI& net = h.net;
  net.run_whole_horizon = true;
  net.model_code = 0;  // no run: only the entries
  net.steps_per_period = 3;
  net.pipes(2).link_active = false;  // keeps the row counter where it was
  fill_entries(net, 6, 9, true);
  network_equations() = kept;
  // Entries 1 to 3 of pipe 1 sit in rows 6, 5 and 4; the inactive pipe wrote nothing.
  std::vector<double> previous(10, 0.0), placeless(10, 0.0);
  previous[1] = 0.5;
  placeless[1] = 3.0;
  for (int32_t o = 1; o <= 9; ++o) {
    EXPECT_EQ(net.step_entry_values(6, o), own(o)) << o;
    EXPECT_EQ(net.step_entry_chained(6, o), own(o)) << o;
    EXPECT_EQ(net.step_entry_values(5, o), 0.5 * o) << o;
    EXPECT_EQ(net.step_entry_values(4, o), 3.0) << o;
    // Periods start at steps 1, 4 and 7: their second steps take the raw values, the later
    // ones carry the previous chained value by the ratio of a raw entry over the step: the
    // first chained entry by the own entry's, the next by the following entry's.
    if (o >= 2) {
      const bool second = o == 2 || o == 5 || o == 8;
      previous[o] = second              ? 0.5 * o
                    : own(o - 1) == 0.0 ? 0.0
                                        : own(o) * previous[o - 1] / own(o - 1);
      placeless[o] = second ? 3.0 : o * placeless[o - 1] / (o - 1.0);
    }
    EXPECT_TRUE(std::isfinite(net.step_entry_chained(5, o))) << o;
    EXPECT_TRUE(test::close(net.step_entry_chained(5, o), previous[o], 1e-15, 1e-14)) << o;
    EXPECT_TRUE(test::close(net.step_entry_chained(4, o), placeless[o], 1e-15, 1e-14)) << o;
    for (const int32_t r : {1, 2, 3}) EXPECT_EQ(net.step_entry_values(r, o), -7.0);
  }
}

TEST_F(NetworkHorizonBySimulation, TheChainOfALinkReadsOnlyItsOwnEntries) {
  // Pipe 1's row: its own unknown (2) and two previous-step entries (o and o squared); pipe
  // 2's row, which follows it in the tables, one entry. The running entry of the chain moves
  // on at every previous-step entry of every chained entry: for the third entry it reaches
  // past pipe 1's last entry, where it stops, instead of reading pipe 2's rows (not yet
  // written for this step).
  NETWORK_EQUATIONS kept = network_equations();
  NETWORK_HOLDER h;
  test::build_case(h, tanks_case(6));
  NETWORK_BERNOULLI& net = h.net;
  const PIPE* first = &net.pipes(1);
  network_equations().pipe_equation = [&](PIPE& p, NETWORK_EQUATION_ROW& row, double,
                                          int32_t o) {
    if (&p != first) {
      row.count = 1;
      row.columns(1) = 1, row.coefficients(1) = 100.0 * o;
      return;
    }
    row.count = 3;
    row.columns(1) = 1, row.coefficients(1) = 2.0;
    row.columns(2) = -1, row.coefficients(2) = o;
    row.columns(3) = -2, row.coefficients(3) = double(o) * o;
  };
  network_equations().chamber_equation = nullptr;
  net.run_whole_horizon = true;
  net.model_code = 0;
  net.steps_per_period = 6;  // one period: step 2 raw, the later steps chained
  fill_entries(net, 4, 6);
  network_equations() = kept;
  double second = 2.0, third = 4.0;  // the raw values of step 2
  for (int32_t o = 3; o <= 6; ++o) {
    // Entry 2 by the ratios of entries 1 and 2, entry 3 by the ratio of entry 3 alone.
    second *= 1.0 + o / (o - 1.0);
    third *= double(o) * o / ((o - 1.0) * (o - 1.0));
    EXPECT_EQ(net.step_entry_chained(1, o), 2.0) << o;
    EXPECT_TRUE(test::close(net.step_entry_chained(2, o), second, 0.0, 1e-14)) << o;
    EXPECT_TRUE(test::close(net.step_entry_chained(3, o), third, 0.0, 1e-14)) << o;
    EXPECT_EQ(net.step_entry_chained(4, o), 100.0 * o) << o;
  }
}

TEST_F(NetworkHorizonBySimulation, ChamberEntriesOfEveryStepFollowOneAnother) {
  // A chamber row of two entries by step s: an unknown (1 + s) and a place
  // without an unknown (10 s). The row counter moves past the row at every step, so step s
  // fills entries 2s - 1 and 2s; a place without an unknown is chained only on the step after
  // a period's first step, where it takes its raw value.
  NETWORK_EQUATIONS kept = network_equations();
  network_equations().chamber_equation = [](CHAMBER& c, NETWORK_EQUATION_ROW& row, double,
                                            int32_t s) {
    row.count = 2;
    row.columns(1) = c.chamber_number, row.coefficients(1) = 1.0 + s;
    row.columns(2) = 0, row.coefficients(2) = 10.0 * s;
  };
  network_equations().pipe_equation = nullptr;
  NETWORK_HOLDER h;
  test::build_case(h, tanks_case(6));
  NETWORK_BERNOULLI& net = h.net;
  net.run_whole_horizon = true;
  net.model_code = 0;  // no run: only the entries
  net.steps_per_period = 3;
  ASSERT_EQ(net.used_step_count, 6);
  net.chamber(2).volume_constant = true;  // held chambers too give their entries here
  net.chamber(3).is_computed = false;     // a chamber outside the equations gives none
  constexpr int32_t rows = 26;
  fill_entries(net, rows, 6);
  EXPECT_TRUE(net.chamber(2).volume_constant);
  // Chamber 1 in entries 1..12, chamber 2 in 13..24; chamber 3 nothing.
  for (int32_t m = 0; m < 2; ++m) {
    for (int32_t s = 1; s <= 6; ++s) {
      const int32_t own = 12 * m + 2 * s - 1, place = own + 1;
      const bool copies = s == 2 || s == 5;  // periods start at steps 1 and 4
      for (int32_t t = 1; t <= 6; ++t) {
        EXPECT_EQ(net.step_entry_values(own, t), t == s ? 1.0 + s : -7.0) << m << s << t;
        EXPECT_EQ(net.step_entry_chained(own, t), t == s ? 1.0 + s : -7.0) << m << s << t;
        EXPECT_EQ(net.step_entry_values(place, t), t == s ? 10.0 * s : -7.0) << m << s << t;
        EXPECT_EQ(net.step_entry_chained(place, t), t != s ? -7.0 : copies ? 10.0 * s : 0.0)
            << m << " " << s << " " << t;
      }
    }
  }
  for (int32_t t = 1; t <= 6; ++t) {
    EXPECT_EQ(net.step_entry_values(25, t), -7.0);
    EXPECT_EQ(net.step_entry_values(26, t), -7.0);
  }
  // The counter ends past the last chamber entry; a chamber held outside the fill writes
  // nothing and leaves it.
  double dt = net.time_step;
  int32_t c = 5;
  evaluate_chamber_jacobian(net, net.chamber(1), dt, c);
  EXPECT_EQ(c, 17);
  evaluate_chamber_jacobian(net, net.chamber(2), dt, c);
  EXPECT_EQ(c, 17);
  network_equations() = kept;
}

TEST_F(NetworkHorizonBySimulation, PeriodsRunFromTheirKeptStartStates) {
  // A stand-in for the time loop records the start state of each run and writes run r's
  // values into the first rows of the per-step arrays.
  NETWORK_RUN_OPERATIONS kept = network_run_operations();
  struct START {
    double discharge, volume, height, series, maximum_time;
  };
  std::vector<START> starts;
  NETWORK_HOLDER h;
  test::build_case(h, tanks_case(8));
  NETWORK_BERNOULLI& net = h.net;
  TABULAR_VALUES series;
  series.init_tabular_values();
  series.allocate_tabular_values(8, 2);
  for (int32_t r = 1; r <= 8; ++r) {
    series.values(r, 1) = (r - 1) * 60.0;
    series.values(r, 2) = 10.0 * r;
  }
  net.n_series = 1;
  net.series_tables.allocate(1);
  net.series_tables(1) = &series;
  network_run_operations().compute = [&](NETWORK_BERNOULLI& n) {
    CHAMBER& c = n.chamber(1);
    starts.push_back(
        {n.pipes(1).discharge(1), c.volume(1), c.height(1), series.values(1, 2), n.maximum_time});
    const double r = static_cast<double>(starts.size());
    for (int32_t m = 1; m <= 8; ++m) {
      n.pipes(1).discharge(m) = 100.0 * r + m;
      c.volume(m) = 1000.0 * r + m;
      c.height(m) = 10.0 * r + m;
    }
    series.values(1, 2) = -1.0;  // the runs may change the series; they are put back
  };
  for (int32_t m = 1; m <= 8; ++m) {
    net.pipes(1).discharge(m) = m;
    net.chamber(1).volume(m) = 1000.0 + m;
    net.chamber(1).height(m) = 0.5 * m;
  }
  net.run_whole_horizon = false;
  net.steps_per_period = 3;
  net.maximum_time = 480.0;
  net.current_time = 60.0;  // step r of the horizon reads row r
  Array1<double> x;
  // One evaluated step: no period to simulate.
  net.step_count = 1;
  fill_step_entry_values(net, x, 0);
  EXPECT_TRUE(starts.empty());
  net.step_count = 3;
  fill_step_entry_values(net, x, 0);
  network_run_operations() = kept;
  ASSERT_EQ(starts.size(), 2u);
  // Run 1 starts at row 1 of the horizon, run 2 at row 2 (kept from run 1's first result).
  EXPECT_EQ(starts[0].discharge, 1.0);
  EXPECT_EQ(starts[0].volume, 1001.0);
  EXPECT_EQ(starts[0].height, 0.5);
  EXPECT_EQ(starts[0].series, 10.0);
  EXPECT_EQ(starts[0].maximum_time, 180.0);  // one period
  EXPECT_EQ(starts[1].discharge, 101.0);
  EXPECT_EQ(starts[1].volume, 1001.0);
  EXPECT_EQ(starts[1].height, 11.0);
  EXPECT_EQ(starts[1].series, 20.0);  // re-based on the period's first row
  // Rows v + 1 .. v + 2 hold each run's steps 1 and 2; the rest keeps the horizon.
  const std::vector<double> discharge = {1, 101, 201, 202, 5, 6, 7, 8};
  for (int32_t m = 1; m <= 8; ++m) {
    EXPECT_EQ(net.pipes(1).discharge(m), discharge[static_cast<size_t>(m - 1)]) << m;
  }
  EXPECT_EQ(series.values(1, 2), 10.0);
  EXPECT_EQ(series.values(2, 2), 20.0);
  EXPECT_EQ(net.maximum_time, 480.0);
  net.series_tables(1) = nullptr;
}

}  // namespace
}  // namespace nolt
