#include "network/nlp/nlp_positions.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cmath>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_fixture.hpp"
#include "network/nlp/nlp_structure.hpp"
#include "network/numbering/numbering.hpp"

namespace nolt {
namespace {

// Counts and positions of the fixture's 3-step horizon, worked by hand from its numbering
// (nlp_fixture.hpp): step 1 has 16 unknowns and 15 constraints; steps 2 and 3 lose the
// roughness of P1, the pump's Qbep and its Qbep constraint: 14 and 14.
class NetworkNlpPositions : public ::testing::Test {
 protected:
  void SetUp() override { build_network_nlp(f.net); }
  test::NLP_NETWORK f;
};

TEST_F(NetworkNlpPositions, StepCountsAndSizesFollowTheElements) {
  const NETWORK_BERNOULLI& net = f.net;
  ASSERT_EQ(net.step_counts.size(1), 3);
  const int32_t expected[3][2] = {{16, 15}, {14, 14}, {14, 14}};
  for (int32_t r = 1; r <= 3; ++r) {
    EXPECT_EQ(net.step_counts(r, 1), expected[r - 1][0]) << "step " << r;
    EXPECT_EQ(net.step_counts(r, 2), expected[r - 1][1]) << "step " << r;
  }
  EXPECT_EQ(net.optimisation_problem->n, 44);
  EXPECT_EQ(net.optimisation_problem->m, 43);
  EXPECT_EQ(net.max_step_unknowns, 16);
  EXPECT_EQ(net.max_step_constraints, 15);
}

TEST_F(NetworkNlpPositions, TheNumberingIsTheOneWorkedByHand) {
  const NETWORK_BERNOULLI& net = f.net;
  const auto& c = [&](int32_t k) -> const CHAMBER& { return *net.chamber_slots(k); };
  EXPECT_EQ(c(1).unknown_number, 1);
  EXPECT_EQ(c(3).unknown_number, 7);
  EXPECT_EQ(c(5).unknown_number, 8);
  EXPECT_EQ(c(4).unknown_number, 13);
  EXPECT_EQ(c(2).unknown_number, 14);
  EXPECT_EQ(c(2).air_unknown_number, 15);
  EXPECT_EQ(c(2).air_constraint_number, 14);
  const int32_t pipes[5] = {2, 9, 16, 10, 11};
  for (int32_t j = 1; j <= 5; ++j) EXPECT_EQ(net.pipes(j).unknown_number, pipes[j - 1]) << j;
  EXPECT_EQ(net.pipes(1).parameter_unknown, 3);
  EXPECT_EQ(net.valves(1).unknown_number, 12);
  const PUMP_LINEAR& u = net.pumps(1);
  EXPECT_EQ(u.discharge_unknown, 4);
  EXPECT_EQ(u.opening_unknown, 5);
  EXPECT_EQ(u.bep_unknown, 6);
  EXPECT_EQ(u.constraint_number, 3);
  EXPECT_EQ(u.operating_range_constraint, 4);
  EXPECT_EQ(u.bep_range_constraint, 5);
}

TEST_F(NetworkNlpPositions, PositionsOfUnknownsAndConstraints) {
  const NETWORK_BERNOULLI& net = f.net;
  // (local number, step, position): step 1 as numbered; later steps skip the roughness (3)
  // and Qbep (6) numbers, S(2) = 16, S(3) = 30.
  const int32_t unknowns[][3] = {{1, 1, 1},  {16, 1, 16}, {1, 2, 17},  {2, 2, 18},
                                 {4, 2, 19}, {5, 2, 20},  {7, 2, 21},  {16, 2, 30},
                                 {1, 3, 31}, {4, 3, 33},  {15, 3, 43}, {16, 3, 44}};
  for (const auto& [q, r, p] : unknowns) {
    EXPECT_EQ(global_unknown_index(net, q, r), p) << "unknown " << q << " step " << r;
  }
  // Constraints: C(2) = 15, C(3) = 29; after the Qbep constraint (5) one lower.
  const int32_t constraints[][3] = {{1, 1, 1},  {15, 1, 15}, {1, 2, 16}, {4, 2, 19},
                                    {6, 2, 20}, {15, 2, 29}, {1, 3, 30}, {15, 3, 43}};
  for (const auto& [q, r, p] : constraints) {
    EXPECT_EQ(global_constraint_index(net, q, r), p) << "constraint " << q << " step " << r;
  }
  // Referred to from the next step: -h at step g is unknown h of step g - 1; from step 2 the
  // local number itself; at step 1 the given state, no column.
  const int32_t previous[][3] = {{-1, 2, 1},   {-7, 2, 7},   {-1, 3, 17}, {-4, 3, 19},
                                 {-16, 3, 30}, {-14, 3, 28}, {-1, 1, 0}};
  for (const auto& [h, g, p] : previous) {
    EXPECT_EQ(global_unknown_column(net, h, g), p) << "number " << h << " step " << g;
  }
  EXPECT_EQ(global_unknown_index_with_previous(net, 5, 3), global_unknown_index(net, 5, 3));
  EXPECT_EQ(global_unknown_index_with_previous(net, -5, 3), global_unknown_index(net, 5, 2));
  EXPECT_EQ(global_unknown_column(net, 0, 2), 0);
  // Each step's first unknown: S(r) + 1.
  for (const auto& [r, p] : {std::pair{1, 1}, std::pair{2, 17}, std::pair{3, 31}}) {
    EXPECT_EQ(first_unknown_of_step(net, r), p) << "step " << r;
    EXPECT_EQ(first_unknown_of_step(net, r), global_unknown_index(net, 1, r)) << "step " << r;
  }
}

// Every unknown of every step, the time-independent ones at step 1 only, takes one position
// of 1..n, and the step of each position reads its own row of the series.
TEST_F(NetworkNlpPositions, PositionsCoverTheHorizonOnceAndTheirStepsTheirRows) {
  const NETWORK_BERNOULLI& net = f.net;
  const int32_t n = net.optimisation_problem->n;
  std::vector<int32_t> step_of(static_cast<size_t>(n) + 1, 0);
  for (int32_t r = 1; r <= 3; ++r) {
    for (int32_t q = 1; q <= 16; ++q) {
      if (r > 1 && (q == 3 || q == 6)) continue;
      const int32_t p = global_unknown_index(net, q, r);
      ASSERT_GE(p, 1);
      ASSERT_LE(p, n);
      EXPECT_EQ(step_of[p], 0) << "position " << p << " given twice";
      step_of[p] = r;
    }
  }
  for (int32_t p = 1; p <= n; ++p) {
    ASSERT_NE(step_of[p], 0) << "position " << p << " given to no unknown";
    EXPECT_EQ(time_step_index(net, step_of[p]), step_of[p]);
  }
}

// Column 1 of a measurement row names a step, column 3 of a series row a step code: values
// that are no number or lie past 32 bits give no step, and a code keeps its sign.
TEST(NetworkNlpPositionRules, TableStepsAndCodesOfAnyValue) {
  const double nan = std::nan("");
  struct Case {
    double value;
    int32_t step, code;
  };
  for (const Case& c : std::vector<Case>{{3.9, 3, 3},
                                         {0.5, 0, 0},
                                         {-0.5, 0, 0},
                                         {-1.0, 0, -1},
                                         {2147483647.0, 2147483647, 2147483647},
                                         {1e12, 0, 2147483647},
                                         {-1e12, 0, -2147483647},
                                         {4294967298.0, 0, 2147483647},
                                         {nan, 0, 0}}) {
    EXPECT_EQ(measured_step(c.value), c.step) << c.value;
    EXPECT_EQ(truncated_step_code(c.value), c.code) << c.value;
  }
}

TEST(NetworkNlpPositionRules, TimeStepIndexAndPeriods) {
  test::NLP_NETWORK f(3);
  NETWORK_BERNOULLI& net = f.net;
  net.current_time = 0.0;
  // current / dt + r - 1 below 2 reads row 1.
  EXPECT_EQ(time_step_index(net, 1), 1);
  EXPECT_EQ(time_step_index(net, 2), 1);
  EXPECT_EQ(time_step_index(net, 3), 2);
  net.current_time = 50.0;
  EXPECT_EQ(time_step_index(net, 2), 6);
  net.end_time = 55.0;  // no row beyond the run's last step
  EXPECT_EQ(time_step_index(net, 3), 5);
  net.end_time = 5.0;
  EXPECT_EQ(time_step_index(net, 1), 0);
  // A time past any 32-bit step count reads the run's last step, one that is no number the
  // first; an end past 32 bits of steps bounds nothing.
  net.end_time = 55.0;
  net.current_time = 1e300;
  EXPECT_EQ(time_step_index(net, 1), 5);
  net.current_time = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(time_step_index(net, 2), 1);
  net.current_time = 50.0;
  net.end_time = 1e300;
  EXPECT_EQ(time_step_index(net, 2), 6);
  net.end_time = 5.0;
  net.steps_per_period = 24;
  EXPECT_EQ(first_time_step_of_period(net, 1), 1);
  EXPECT_EQ(first_time_step_of_period(net, 3), 49);
}

// A run started later holds its steps from row 1 on: its rows count from the step in which
// it starts, and its end time bounds them from there; a maximum time is a time of the series.
TEST(NetworkNlpPositionRules, TimeStepIndexCountsFromTheStartTime) {
  test::NLP_NETWORK f(3);
  NETWORK_BERNOULLI& net = f.net;  // time step 10 s
  struct Case {
    double start, current, end, maximum;
    int32_t r, row;
  };
  for (const Case& c : std::vector<Case>{
           {300.0, 310.0, 400.0, 0.0, 1, 1},    // the step under way after the start
           {300.0, 310.0, 400.0, 0.0, 3, 3},
           {300.0, 330.0, 400.0, 0.0, 2, 4},    // three steps on
           {300.0, 310.0, 320.0, 0.0, 3, 2},    // no row past the run's last step
           {300.0, 310.0, 305.0, 0.0, 1, 0},    // an end within the first step, as from 0
           {305.0, 315.0, 400.0, 0.0, 2, 2},    // a start within a step counts from that step
           {300.0, 300.0, 400.0, 0.0, 2, 1},    // at the start itself, as at time 0
           {300.0, 350.0, 400.0, 10.0, 2, 1},   // a maximum time of one step: row 1
           {300.0, 1e300, 400.0, 0.0, 1, 10},   // a time past 32 bits of steps: the last row
           {0.0, 50.0, 400.0, 0.0, 2, 6}}) {    // from 0 the rows are the run's steps
    net.start_time = c.start;
    net.current_time = c.current;
    net.end_time = c.end;
    net.maximum_time = c.maximum;
    EXPECT_EQ(time_step_index(net, c.r), c.row)
        << "start " << c.start << ", time " << c.current << ", step " << c.r;
  }
}

TEST(NetworkNlpPositionRules, UnknownMajorLayout) {
  test::NLP_NETWORK f(3);
  NETWORK_BERNOULLI& net = f.net;
  net.single_unknown_layout = true;
  // A previous-step number -x at step g is unknown x of step g - 1, at g + x - 2.
  const int32_t cases[][3] = {{3, 1, 3}, {2, 4, 5}, {-2, 2, 2}, {-1, 5, 4}, {-23, 3, 24}};
  for (const auto& [h, g, p] : cases) {
    EXPECT_EQ(global_unknown_index_with_previous(net, h, g), p) << h << " " << g;
  }
}

TEST(NetworkNlpPositionRules, MiddleStepShift) {
  test::NLP_NETWORK f(4);
  NETWORK_BERNOULLI& net = f.net;
  net.step_counts.allocate(4, 2);
  net.step_counts.fill(2);
  net.pipes(2).parameter_unknown = 9;
  EXPECT_EQ(middle_step_shift(net, 3), 0);  // not in the centre
  net.roughness_in_centre = true;
  EXPECT_EQ(middle_step_shift(net, 3), 5);  // middle step 4 / 2 + 1, S(3) = 4
  EXPECT_EQ(middle_step_shift(net, 2), 0);
  net.step_count = 5;
  EXPECT_EQ(middle_step_shift(net, 3), 5);
  net.step_count = 1;
  EXPECT_EQ(middle_step_shift(net, 1), 0);
}

TEST(NetworkNlpUnknownMajorLayout, EachUnknownTakesItsStepsInARow) {
  // The fixture's front numbering over 3 steps, then the same with the unknown-major layout:
  // x becomes 3 (x - 1) + 1 up to the roughness 3 of P1, which leaves out 2 positions, so 2
  // less above it, and the pump's Qbep 6 (first step only) 2 more; two series of three columns
  // whose steps 2 and 3 take an earlier step's value leave out 2 each above them.
  test::NLP_NETWORK f;
  NETWORK_BERNOULLI& net = f.net;
  build_network_nlp(net);
  TABULAR_VALUES tables[2];
  net.n_series = 2;
  net.series_unknown.deallocate();
  net.series_unknown.allocate(2);
  net.series_unknown.fill(0);
  net.series_tables.deallocate();
  net.series_tables.allocate(2);
  for (int32_t k = 1; k <= 2; ++k) {
    TABULAR_VALUES& t = tables[k - 1];
    t.init_tabular_values();
    t.allocate_tabular_values(4, 3);
    for (int32_t r = 1; r <= 4; ++r) {
      t.values(r, 1) = 10.0 * r;
      t.values(r, 3) = r == 1 ? 1.0 : -1.0;  // row 4 is past the used steps
    }
    net.series_tables(k) = &t;
  }
  // The pump's parameter numbers are given only where they are 0.
  PUMP_LINEAR& u1 = net.pumps(1);
  const auto renumber = [&] {
    u1.opening_unknown = u1.bep_unknown = 0;
    number_network_unknowns(net);
  };
  renumber();
  const int32_t s1 = net.series_unknown(1), s2 = net.series_unknown(2);
  ASSERT_EQ(s2, s1 + 1);
  const CHAMBER& c1 = net.chamber(1);
  const CHAMBER& j3 = net.chamber(3);
  const CHAMBER& c2 = net.chamber(2);
  const PIPE& p1 = net.pipes(1);
  const PIPE& p3 = net.pipes(3);
  // The numbering worked by hand (nlp_fixture.hpp).
  ASSERT_EQ(c1.unknown_number, 1);
  ASSERT_EQ(p1.unknown_number, 2);
  ASSERT_EQ(p1.parameter_unknown, 3);
  ASSERT_EQ(u1.discharge_unknown, 4);
  ASSERT_EQ(u1.opening_unknown, 5);
  ASSERT_EQ(j3.unknown_number, 7);
  ASSERT_EQ(net.valves(1).unknown_number, 12);
  ASSERT_EQ(c2.unknown_number, 14);
  ASSERT_EQ(c2.air_unknown_number, 15);
  ASSERT_EQ(p3.unknown_number, 16);
  ASSERT_EQ(s1, 17);
  net.single_unknown_layout = true;
  renumber();
  EXPECT_EQ(c1.unknown_number, 1);
  EXPECT_EQ(p1.unknown_number, 4);
  EXPECT_EQ(p1.parameter_unknown, 7);
  EXPECT_EQ(u1.discharge_unknown, 8);
  EXPECT_EQ(u1.opening_unknown, 11);
  EXPECT_EQ(u1.bep_unknown, 14);
  EXPECT_EQ(j3.unknown_number, 15);
  EXPECT_EQ(net.valves(1).unknown_number, 30);
  EXPECT_EQ(c2.unknown_number, 36);
  EXPECT_EQ(c2.air_unknown_number, 39);  // an air mass is an unknown of every step
  EXPECT_EQ(p3.unknown_number, 42);
  EXPECT_EQ(net.series_unknown(1), 45);
  EXPECT_EQ(net.series_unknown(2), 46);
  // Every step of an unknown sits at step + number - 1.
  EXPECT_EQ(global_unknown_index(net, j3.unknown_number, 3), 17);
  for (int32_t k = 1; k <= 2; ++k) net.series_tables(k) = nullptr;
  net.n_series = 0;
}

// Every unknown of the program by element and step: (kind, element, step) with kind 1 a water
// unknown, 2 an air mass, 3 a link discharge, 4 a roughness, 5 a pump discharge, 6 an opening
// factor, 7 a Qbep; the horizon-wide ones at step 0.
using UNKNOWN_ID = std::array<int32_t, 3>;

std::map<int32_t, UNKNOWN_ID> unknowns_by_position(NETWORK_BERNOULLI& net) {
  std::map<int32_t, UNKNOWN_ID> at;
  const int32_t steps = net.step_count;
  const auto put = [&](int32_t position, UNKNOWN_ID id) {
    EXPECT_TRUE(at.emplace(position, id).second)
        << "position " << position << " of (" << id[0] << ", " << id[1] << ", " << id[2]
        << ") is taken by (" << at[position][0] << ", " << at[position][1] << ", "
        << at[position][2] << ")";
  };
  const auto each_step = [&](int32_t q, int32_t kind, int32_t element) {
    if (q < 1) return;
    for (int32_t r = 1; r <= steps; ++r) put(global_unknown_index(net, q, r), {kind, element, r});
  };
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    each_step(net.chamber(k).unknown_number, 1, k);
    each_step(net.chamber(k).air_unknown_number, 2, k);
  }
  int32_t links = 0;
  visit_program_elements(
      net, [](CHAMBER&) {},
      [&](PIPE& l) {
        ++links;
        each_step(l.unknown_number, 3, links);
        if (l.has_parameter_unknown && l.parameter_unknown > 0) {
          put(l.parameter_unknown, {4, links, 0});
        }
      },
      [&](PUMP_LINEAR& u) {
        each_step(u.discharge_unknown, 5, u.pump_number);
        if (u.single_opening_factor && u.opening_unknown > 0) {
          put(u.opening_unknown, {6, u.pump_number, 0});
        } else {
          each_step(u.opening_unknown, 6, u.pump_number);
        }
        if (u.bep_unknown > 0) put(u.bep_unknown, {7, u.pump_number, 0});
      });
  return at;
}

// The program of one layout by unknown: its start values and bounds, its Jacobian and Hessian
// patterns.
struct PROGRAM_BY_UNKNOWN {
  std::map<UNKNOWN_ID, std::array<double, 3>> values;
  std::set<std::pair<int32_t, UNKNOWN_ID>> jacobian;
  std::set<std::pair<UNKNOWN_ID, UNKNOWN_ID>> hessian;
};

PROGRAM_BY_UNKNOWN program_by_unknown(NETWORK_BERNOULLI& net) {
  build_network_nlp(net);
  const IPOPT_PROBLEM& p = *net.optimisation_problem;
  const std::map<int32_t, UNKNOWN_ID> at = unknowns_by_position(net);
  // Every position of the program is one unknown of one step.
  EXPECT_EQ(static_cast<int32_t>(at.size()), p.n);
  if (!at.empty()) {
    EXPECT_EQ(at.begin()->first, 1);
    EXPECT_EQ(at.rbegin()->first, p.n);
  }
  const auto id = [&](int32_t position) {
    const auto i = at.find(position);
    return i == at.end() ? UNKNOWN_ID{0, 0, position} : i->second;
  };
  PROGRAM_BY_UNKNOWN out;
  for (int32_t j = 1; j <= p.n; ++j) out.values[id(j)] = {p.x(j), p.x_lower(j), p.x_upper(j)};
  for (int32_t k = 1; k <= p.nele_jac; ++k) {
    out.jacobian.insert({p.jac_index(k, 2), id(p.jac_index(k, 1))});
  }
  for (int32_t k = 1; k <= p.nele_hess; ++k) {
    const UNKNOWN_ID a = id(p.hess_index(k, 1)), b = id(p.hess_index(k, 2));
    out.hessian.insert({std::min(a, b), std::max(a, b)});
  }
  return out;
}

// The unknown-major layout orders the same program by unknown instead of by step: over three
// steps, with the closed chamber's air mass, the pump's Qbep (first step only) and its opening
// factor of every step or of the whole horizon, the roughness of P1 and a weir, every position
// holds one unknown of one step, and the constraints, their entries, the start values and the
// bounds are those of the step-major program.
TEST(NetworkNlpUnknownMajorLayout, TheLayoutOrdersTheSameProgramByUnknown) {
  for (const bool weir : {false, true}) {
    for (const bool single : {false, true}) {
      const auto program = [&](bool unknown_major) {
        test::NLP_NETWORK f(3, true, true, weir);
        f.net.pumps(1).single_opening_factor = single;
        f.net.single_unknown_layout = unknown_major;
        return program_by_unknown(f.net);
      };
      const PROGRAM_BY_UNKNOWN steps = program(false);
      const PROGRAM_BY_UNKNOWN unknowns = program(true);
      EXPECT_EQ(unknowns.values, steps.values) << "weir " << weir << ", single " << single;
      EXPECT_EQ(unknowns.jacobian, steps.jacobian) << "weir " << weir << ", single " << single;
      EXPECT_EQ(unknowns.hessian, steps.hessian) << "weir " << weir << ", single " << single;
    }
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// The roughness unknowns placed in the centre of the matrix: the numbering gives them no
// number (the fixture's step has 15 unknowns), and the middle step n / 2 + 1 opens with them,
// a group's links sharing one position.
struct CENTRED_CASE {
  const char* name;
  int32_t steps;
  std::vector<int32_t> group;     // pipes in roughness group 1 (besides P1's own roughness)
  std::vector<int32_t> own;       // further pipes with their own roughness unknown
  std::vector<int32_t> counts;    // unknowns of each step
  std::vector<int32_t> positions; // roughness positions of P1..P5 (0: none)
};

class NetworkNlpCentredRoughness : public ::testing::TestWithParam<CENTRED_CASE> {};

TEST_P(NetworkNlpCentredRoughness, TheMiddleStepOpensWithTheRoughnessUnknowns) {
  const CENTRED_CASE& c = GetParam();
  test::NLP_NETWORK f(c.steps);
  NETWORK_BERNOULLI& net = f.net;
  net.roughness_in_centre = true;
  if (!c.group.empty()) {
    net.roughness_group_unknowns.add_to_list_of_integer(0);
    net.roughness_group_values.add_to_list_of_double(5e-3);
    for (int32_t j : c.group) {
      net.pipes(j).has_parameter_unknown = true;
      net.pipes(j).parameter_group = 1;
    }
  }
  for (int32_t j : c.own) net.pipes(j).has_parameter_unknown = true;
  // A stale position from an earlier set-up must not survive.
  net.pipes(3).parameter_unknown = 99;
  build_network_nlp(net);
  ASSERT_EQ(net.step_counts.size(1), c.steps);
  int32_t n = 0;
  for (int32_t r = 1; r <= c.steps; ++r) {
    EXPECT_EQ(net.step_counts(r, 1), c.counts[r - 1]) << "step " << r;
    n += net.step_counts(r, 1);
  }
  ASSERT_EQ(net.optimisation_problem->n, n);
  // The numbering gives no roughness number: 15 unknowns of a step, the Qbep among them.
  const int32_t bep = net.pumps(1).bep_unknown;
  ASSERT_GE(bep, 1);
  ASSERT_LE(bep, 15);
  for (int32_t j = 1; j <= 5; ++j) {
    EXPECT_GE(net.pipes(j).unknown_number, 1);
    EXPECT_LE(net.pipes(j).unknown_number, 15);
  }
  for (int32_t j = 1; j <= 5; ++j) {
    EXPECT_EQ(net.pipes(j).has_parameter_unknown ? net.pipes(j).parameter_unknown : 0,
              c.positions[j - 1])
        << "pipe " << j;
  }
  // Every local unknown of every step (the Qbep at step 1 only) and every roughness unknown
  // take one position each, and together all of 1..n.
  std::vector<int32_t> owners(static_cast<size_t>(n) + 1, 0);
  const auto take = [&](int32_t p, const std::string& what) {
    ASSERT_GE(p, 1) << what;
    ASSERT_LE(p, n) << what;
    EXPECT_EQ(owners[p], 0) << "position " << p << " given twice, again to " << what;
    ++owners[p];
  };
  for (int32_t r = 1; r <= c.steps; ++r) {
    for (int32_t q = 1; q <= 15; ++q) {
      if (r > 1 && q == bep) continue;
      take(global_unknown_index(net, q, r), "unknown " + std::to_string(q) + " step " +
                                                std::to_string(r));
    }
  }
  std::set<int32_t> roughness;
  for (int32_t p : c.positions) {
    if (p > 0) roughness.insert(p);
  }
  for (int32_t p : roughness) take(p, "a roughness");
  for (int32_t p = 1; p <= n; ++p) EXPECT_EQ(owners[p], 1) << "position " << p;
  // The previous step's unknowns from the step after the middle one.
  const int32_t middle = c.steps / 2 + 1;
  if (middle < c.steps) {
    EXPECT_EQ(global_unknown_column(net, -1, middle + 1), global_unknown_index(net, 1, middle));
    EXPECT_EQ(global_unknown_index(net, 1, middle),
              *roughness.rbegin() + 1);
  }
}

// P1's roughness alone over 3 steps (middle step 2: 15 + 1) and 4 steps (middle step 3:
// 15 + 14 + 1); a group {P1, P2} read before P4's own roughness: the group takes the first
// position and P4 the next, the step growing by 2; the same over 3 steps with P5 behind.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkNlpCentredRoughness,
    ::testing::Values(
        CENTRED_CASE{"three", 3, {}, {}, {15, 15, 14}, {16, 0, 0, 0, 0}},
        CENTRED_CASE{"four", 4, {}, {}, {15, 14, 15, 14}, {30, 0, 0, 0, 0}},
        CENTRED_CASE{"group", 4, {1, 2}, {4}, {15, 14, 16, 14}, {30, 30, 0, 31, 0}},
        CENTRED_CASE{"group_three", 3, {2, 4}, {5}, {15, 17, 14}, {16, 17, 0, 17, 18}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Series 1..k of the program network, one row a step: time 10 s, value 0.1 s and, with a
// third column, the step-link code of the step.
struct TEST_SERIES {
  std::deque<TABULAR_VALUES> tables;

  TABULAR_VALUES& add(NETWORK_BERNOULLI& net, int32_t steps, const std::vector<double>& codes) {
    TABULAR_VALUES& t = tables.emplace_back();
    t.init_tabular_values();
    t.allocate_tabular_values(steps, codes.empty() ? 2 : 3);
    t.row_count = steps;
    for (int32_t s = 1; s <= steps; ++s) {
      t.values(s, 1) = 10.0 * s;
      t.values(s, 2) = 0.1 * s;
      if (!codes.empty()) t.values(s, 3) = codes[static_cast<size_t>(s - 1)];
    }
    const int32_t k = static_cast<int32_t>(tables.size());
    net.n_series = k;
    Array1<TABULAR_VALUES*> kept = net.series_tables;
    net.series_tables.deallocate();
    net.series_tables.allocate(k);
    for (int32_t j = 1; j < k; ++j) net.series_tables(j) = kept(j);
    net.series_tables(k) = &t;
    net.series_unknown.deallocate();
    net.series_unknown.allocate(k);
    net.series_unknown.fill(0);
    return t;
  }
};

struct COUNT_CASE {
  const char* name;
  int32_t steps;
  std::function<void(NETWORK_BERNOULLI&, TEST_SERIES&)> set;
  std::vector<int32_t> unknowns, constraints;
  std::vector<double> column_3;  // series 1's column 3 after the counting (empty: none)
  std::function<void(const NETWORK_BERNOULLI&)> check = nullptr;
};

// The counts of the steps, worked by hand from the fixture: step 1 has the 6 chamber
// unknowns (C2's air among them), the 6 links' discharges, P1's roughness and the pump's
// discharge, opening and Qbep (16); the later steps lose the roughness and Qbep (14). The
// constraints: 6 chamber rows, 6 link rows, the pump's row and relative-discharge row, and
// its Qbep row in step 1 (15, then 14).
class NetworkNlpStepCounts : public ::testing::TestWithParam<COUNT_CASE> {};

TEST_P(NetworkNlpStepCounts, EachStepCountsItsUnknownsAndConstraints) {
  const COUNT_CASE& c = GetParam();
  test::NLP_NETWORK f(c.steps);
  NETWORK_BERNOULLI& net = f.net;
  TEST_SERIES series;
  if (c.set) c.set(net, series);
  net.step_counts.allocate(c.steps, 2);
  net.step_counts.fill(0);
  int32_t n = 0, m = 0;
  count_horizon_unknowns(net, n);
  count_horizon_constraints(net, m);
  int32_t total_n = 0, total_m = 0;
  for (int32_t r = 1; r <= c.steps; ++r) {
    EXPECT_EQ(net.step_counts(r, 1), c.unknowns[r - 1]) << "unknowns of step " << r;
    EXPECT_EQ(net.step_counts(r, 2), c.constraints[r - 1]) << "constraints of step " << r;
    total_n += c.unknowns[r - 1];
    total_m += c.constraints[r - 1];
  }
  EXPECT_EQ(n, total_n);
  EXPECT_EQ(m, total_m);
  for (size_t i = 0; i < c.column_3.size(); ++i) {
    EXPECT_EQ(series.tables.front().values(static_cast<int32_t>(i) + 1, 3), c.column_3[i])
        << "row " << i + 1;
  }
  if (!series.tables.empty()) {
    EXPECT_TRUE(net.series_controlled_unknowns);
  }
  if (c.check) c.check(net);
}

// A run of one or two steps holds series of one or two rows. A step-link column still makes
// a step take an earlier step's unknown, so the positions of the later unknowns of the step
// move down past it: the program builds, and in the step numbering the two-column series
// read after it keeps the last place of step 2.
TEST(NetworkNlpShortSeries, StepLinkColumnsOfShortSeriesMoveThePositions) {
  for (bool placed : {false, true}) {
    for (int32_t steps : {1, 2}) {
      test::NLP_NETWORK f(steps);
      NETWORK_BERNOULLI& net = f.net;
      TEST_SERIES series;
      series.add(net, steps, std::vector<double>(static_cast<size_t>(steps), 1.0));
      series.add(net, steps, {});
      net.series_global_positions = placed;
      ASSERT_NO_THROW(build_network_nlp(net)) << "placed " << placed << ", " << steps << " steps";
      const IPOPT_PROBLEM& p = *net.optimisation_problem;
      int32_t n = 0;
      for (int32_t r = 1; r <= steps; ++r) n += net.step_counts(r, 1);
      EXPECT_EQ(p.n, n);
      if (!placed && steps == 2) {
        EXPECT_EQ(global_unknown_index(net, net.series_unknown(2), 2), n);
      }
    }
  }
}

// Over the pump's settings, the counted constraints are the rows the program fills: each has
// at least one Jacobian entry, and the totals are the sums of the steps.
TEST(NetworkNlpStepCountRows, EveryCountedConstraintHasEntries) {
  const std::function<void(PUMP_LINEAR&)> settings[] = {
      [](PUMP_LINEAR&) {},
      [](PUMP_LINEAR& u) { u.bep_unknown = -1; },
      [](PUMP_LINEAR& u) { u.opening_unknown = -1; },
      [](PUMP_LINEAR& u) { u.bep_range_constraint = -1; },
  };
  for (int32_t steps : {1, 3}) {
    for (size_t k = 0; k < std::size(settings); ++k) {
      test::NLP_NETWORK f(steps);
      settings[k](f.net.pumps(1));
      build_network_nlp(f.net);
      const IPOPT_PROBLEM& p = *f.net.optimisation_problem;
      int32_t m = 0;
      for (int32_t r = 1; r <= steps; ++r) m += f.net.step_counts(r, 2);
      EXPECT_EQ(p.m, m) << "setting " << k << ", " << steps << " steps";
      for (int32_t c = 1; c <= p.m; ++c) {
        EXPECT_GT(p.jac_row_start(c + 1), p.jac_row_start(c))
            << "row " << c << ", setting " << k << ", " << steps << " steps";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkNlpStepCounts,
    ::testing::Values(
        COUNT_CASE{"fixture", 3, nullptr, {16, 14, 14}, {15, 14, 14}, {}},
        // One lower than without the pump, in both counts of every step.
        COUNT_CASE{"pump_out_of_operation", 3,
                   [](NETWORK_BERNOULLI& net, TEST_SERIES&) { net.pumps(1).in_operation = false; },
                   {12, 11, 11}, {11, 11, 11}, {}},
        // An opening unknown without a Qbep unknown: the numbering gives the pump no
        // relative-discharge row, so no step counts one (nor the Qbep row of step 1).
        COUNT_CASE{"opening_without_qbep", 3,
                   [](NETWORK_BERNOULLI& net, TEST_SERIES&) { net.pumps(1).bep_unknown = -1; },
                   {15, 14, 14}, {13, 13, 13}, {}},
        COUNT_CASE{"equation_701", 3,
                   [](NETWORK_BERNOULLI& net, TEST_SERIES&) { net.pipes(2).equation_form = 701; },
                   {16, 14, 14}, {14, 13, 13}, {}},
        // Group 1 has its one unknown; group 2 is beyond the list of one mark.
        COUNT_CASE{"group_beyond_the_marks", 3,
                   [](NETWORK_BERNOULLI& net, TEST_SERIES&) {
                     net.roughness_group_unknowns.add_to_list_of_integer(7);
                     for (int32_t j : {2, 4}) {
                       net.pipes(j).has_parameter_unknown = true;
                       net.pipes(j).parameter_group = j / 2;
                     }
                   },
                   {17, 14, 14}, {15, 14, 14}, {}},
        // A link whose discharge is imposed has no roughness unknown either.
        COUNT_CASE{"imposed_discharge", 3,
                   [](NETWORK_BERNOULLI& net, TEST_SERIES&) { net.pipes(1).not_an_unknown = true; },
                   {14, 13, 13}, {14, 13, 13}, {}},
        // One step: the middle step is step 1, which keeps the roughness.
        COUNT_CASE{"one_step_centred", 1,
                   [](NETWORK_BERNOULLI& net, TEST_SERIES&) { net.roughness_in_centre = true; },
                   {16}, {15}, {}},
        COUNT_CASE{"four_steps_centred", 4,
                   [](NETWORK_BERNOULLI& net, TEST_SERIES&) { net.roughness_in_centre = true; },
                   {15, 14, 15, 14}, {15, 14, 14, 14}, {}},
        // The counting refreshes the valve's opening without a manoeuvre: a closed valve
        // stays shut, its section closed to 1e-10 m2, and keeps its unknown.
        COUNT_CASE{"closed_valve", 3,
                   [](NETWORK_BERNOULLI& net, TEST_SERIES&) {
                     net.valves(1).closed = true;
                     net.valves(1).shut = false;
                   },
                   {16, 14, 14}, {15, 14, 14}, {},
                   [](const NETWORK_BERNOULLI& net) {
                     EXPECT_TRUE(net.valves(1).shut);
                     EXPECT_TRUE(net.valves(1).closed);
                     EXPECT_EQ(net.valves(1).area, 1e-10);
                   }},
        // A valve whose discharge is imposed loses its unknown and row, and the counting
        // leaves its opening alone: the closed valve is not shut.
        COUNT_CASE{"valve_with_imposed_discharge", 3,
                   [](NETWORK_BERNOULLI& net, TEST_SERIES&) {
                     net.valves(1).closed = true;
                     net.valves(1).shut = false;
                     net.valves(1).not_an_unknown = true;
                   },
                   {15, 13, 13}, {14, 13, 13}, {},
                   [](const NETWORK_BERNOULLI& net) {
                     EXPECT_FALSE(net.valves(1).shut);
                     EXPECT_NE(net.valves(1).area, 1e-10);
                   }},
        COUNT_CASE{"two_columns", 3,
                   [](NETWORK_BERNOULLI& net, TEST_SERIES& s) { s.add(net, 3, {}); },
                   {17, 15, 15}, {15, 14, 14}, {}},
        // Equal codes: one unknown, in the first step; the later rows name it.
        COUNT_CASE{"codes_4_4_4", 3,
                   [](NETWORK_BERNOULLI& net, TEST_SERIES& s) { s.add(net, 3, {4, 4, 4}); },
                   {17, 14, 14}, {15, 14, 14}, {4, -1, -1}},
        // -4 joins the group of 4; 5 is a new code.
        COUNT_CASE{"codes_4_-4_5", 3,
                   [](NETWORK_BERNOULLI& net, TEST_SERIES& s) { s.add(net, 3, {4, -4, 5}); },
                   {17, 14, 15}, {15, 14, 14}, {4, -1, 5}},
        // Placed over the horizon: in the mean step 2, at S(2) + U(2) / 2 = 16 + 7.
        COUNT_CASE{"codes_4_4_4_placed", 3,
                   [](NETWORK_BERNOULLI& net, TEST_SERIES& s) {
                     s.add(net, 3, {4, 4, 4});
                     net.series_global_positions = true;
                   },
                   {16, 15, 14}, {15, 14, 14}, {23, -1, -1}}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', 'm');
      return name;
    });

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Positions by hand on counts of 10 unknowns and 10 constraints a step over 4 steps, with the
// numbers each case gives: (operation, number, step, position); operation 0 is
// global_unknown_index, 1 global_unknown_index_with_previous, 2 global_constraint_index.
struct POSITION_CASE {
  const char* name;
  std::function<void(NETWORK_BERNOULLI&, TEST_SERIES&)> set;
  std::vector<std::array<int32_t, 4>> checks;
};

class NetworkNlpPositionCases : public ::testing::TestWithParam<POSITION_CASE> {};

TEST_P(NetworkNlpPositionCases, PositionsFollowTheCorrections) {
  const POSITION_CASE& c = GetParam();
  test::NLP_NETWORK f(4);
  NETWORK_BERNOULLI& net = f.net;
  TEST_SERIES series;
  c.set(net, series);
  net.step_counts.allocate(4, 2);
  net.step_counts.fill(10);
  for (const auto& [operation, q, r, p] : c.checks) {
    const int32_t got = operation == 0   ? global_unknown_index(net, q, r)
                        : operation == 1 ? global_unknown_index_with_previous(net, q, r)
                                         : global_constraint_index(net, q, r);
    EXPECT_EQ(got, p) << "operation " << operation << " number " << q << " step " << r;
  }
}

// P1's discharge 2 and roughness 3, the pump's single opening factor 5 and Qbep 6.
void number_time_independent_unknowns(NETWORK_BERNOULLI& net) {
  net.roughness_unknowns = true;
  net.pipes(1).unknown_number = 2;
  net.pipes(1).parameter_unknown = 3;
  PUMP_LINEAR& u = net.pumps(1);
  u.single_opening_factor = true;
  u.opening_unknown = 5;
  u.bep_unknown = 6;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkNlpPositionCases,
    ::testing::Values(
        // Step 1 takes no correction whatever the flags.
        POSITION_CASE{"step_one",
                      [](NETWORK_BERNOULLI& net, TEST_SERIES& s) {
                        number_time_independent_unknowns(net);
                        s.add(net, 4, {-1, -1, -1, -1});
                        net.series_unknown(1) = 4;
                        net.series_controlled_unknowns = true;
                        net.roughness_in_centre = true;
                        net.pipes(2).parameter_unknown = 40;
                      },
                      {{0, 9, 1, 9}, {1, 9, 1, 9}, {2, 9, 1, 9}}},
        // Numbers 3, 5 and 6 have their places in step 1 only.
        POSITION_CASE{"time_independent",
                      [](NETWORK_BERNOULLI& net, TEST_SERIES&) {
                        number_time_independent_unknowns(net);
                      },
                      {{0, 8, 2, 15}, {0, 4, 3, 23}, {0, 2, 4, 32}, {1, -8, 3, 15},
                       {1, -8, 2, 8}}},
        // -0.5 truncates to 0 and keeps the series' unknown 4 of step 2; -1 removes that of
        // step 3.
        POSITION_CASE{"series_switch",
                      [](NETWORK_BERNOULLI& net, TEST_SERIES& s) {
                        s.add(net, 4, {1, -0.5, -1, 4});
                        net.series_unknown(1) = 4;
                        net.series_controlled_unknowns = true;
                      },
                      {{0, 6, 2, 16}, {0, 6, 3, 25}, {0, 4, 3, 24}, {0, 6, 4, 36}}},
        // Room for 2 roughness unknowns at positions 21 and 22 before the middle step 3; local
        // number 0 of step 3 from step 4 lies just before its first unknown.
        POSITION_CASE{"middle_step",
                      [](NETWORK_BERNOULLI& net, TEST_SERIES&) {
                        net.roughness_in_centre = true;
                        net.pipes(1).parameter_unknown = 21;
                        net.valves(1).parameter_unknown = 22;
                      },
                      {{0, 1, 3, 23}, {0, 8, 3, 30}, {0, 1, 2, 11}, {0, 1, 4, 31}, {1, 0, 4, 22},
                       {1, -1, 4, 23}, {1, 0, 3, 10}, {1, 7, 1, 7}}},
        // Codes placed over the horizon at 12 (step 2) and at 30, the last position of step 3:
        // step 2's unknowns from 12 on move past it; step 3's last but one stays at 29, and
        // step 4 is not moved (30 is no position of step 4's block 31..40).
        POSITION_CASE{"placed_codes",
                      [](NETWORK_BERNOULLI& net, TEST_SERIES& s) {
                        s.add(net, 4, {12, -1, 30, -3});
                        net.series_unknown(1) = 1;
                        net.series_controlled_unknowns = true;
                        net.series_global_positions = true;
                      },
                      {{0, 1, 2, 11}, {0, 2, 2, 13}, {0, 9, 3, 29}, {0, 1, 4, 31},
                       {1, -9, 4, 29}, {1, 1, 1, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The shift past the globally placed block: codes 12 (step 2) and 30 (step 3) are positions
// only when the series are placed globally; otherwise they are group codes and move nothing.
TEST(NetworkNlpPositionRules, PlacedSeriesShiftOnlyForGloballyPlacedCodes) {
  test::NLP_NETWORK f(4);
  NETWORK_BERNOULLI& net = f.net;
  TEST_SERIES series;
  series.add(net, 4, {12, -1, 30, -3});
  net.series_unknown(1) = 1;
  net.series_controlled_unknowns = true;
  net.step_counts.allocate(4, 2);
  net.step_counts.fill(10);
  // (position, step, shift when placed globally)
  const std::vector<std::array<int32_t, 3>> cases = {
      {11, 2, 0}, {12, 2, 1}, {20, 2, 1}, {29, 3, 0}, {30, 3, 1}, {35, 4, 0}, {5, 1, 0}};
  for (const bool placed : {true, false}) {
    net.series_global_positions = placed;
    for (const auto& [p, d, shift] : cases) {
      EXPECT_EQ(globally_placed_series_shift(net, p, d), placed ? shift : 0)
          << "position " << p << " step " << d << " placed " << placed;
    }
  }
  net.series_global_positions = true;
  net.series_controlled_unknowns = false;
  EXPECT_EQ(globally_placed_series_shift(net, 12, 2), 0);
}

}  // namespace
}  // namespace nolt
