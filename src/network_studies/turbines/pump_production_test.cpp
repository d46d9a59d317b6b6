// The production measure of the pumps and the choice rules of the combination search.

#include <gtest/gtest.h>

#include "network_studies/turbines/turbine_study_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::close;
using test::TURBINE_NETWORK;

TEST(PumpProduction, MatrixIsDischargeTimesMeanPressureHeadOfTheOuterChambers) {
  TURBINE_NETWORK f;
  // Outer chambers: R1 (slot 1) before every branch, D (slot 10) after it.
  f.net.chamber(10).position.z = 2.0;
  for (int32_t i = 1; i <= 4; ++i) f.net.pumps(i).discharge(1) = i % 2 == 0 ? -0.01 * i : 0.01 * i;
  Array2<double> m(3, 3);
  compute_pump_production_matrix(m, f.net);
  ASSERT_EQ(m.size(1), 4);
  ASSERT_EQ(m.size(2), 1);
  const double ha = f.net.chamber(1).head(1), hb = f.net.chamber(10).head(1);
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_TRUE(close(m(i, 1), 0.01 * i * ((hb - 2.0) + (ha - 0.0)) * 0.5, 1e-14, 1e-14));
  }
}

TEST(PumpProduction, NetworkWithoutPumpsGivesAnEmptyMatrix) {
  NETWORK_BERNOULLI net;
  net.used_step_count = 3;
  net.allocate_network_elements(1, 0, 0, 0, 0, 0, 1);
  Array2<double> m(2, 2);
  compute_pump_production_matrix(m, net);
  EXPECT_EQ(m.size(1), 0);
}

TEST(PumpProduction, StepProductionIsTheWaterPowerTakenFromTheFlow) {
  TURBINE_NETWORK f;
  PUMP_LINEAR& u = f.net.pumps(2);
  EXPECT_EQ(pump_step_production(f.net, u, 1), 0.0);  // out of service
  set_pump_in_service(f.net, u, true);
  u.discharge(1) = 0.02;
  u.first_chamber->head(1) = 80.0;
  u.second_chamber->head(1) = 72.5;
  EXPECT_TRUE(close(pump_step_production(f.net, u, 1), 1000.0 * 9.81 * 0.02 * 7.5 / 1000.0, 0.0,
                    1e-14));
  EXPECT_EQ(pump_production_sum(f.net, u), pump_step_production(f.net, u, 1));
}

TEST(PumpProduction, ChoiceTakesTheLargestEligibleValueAndTheLowestNumberOnTies) {
  TURBINE_NETWORK f;
  Array2<double> levels(10, 1), q(4, 1);
  levels.fill(0.0);
  levels(1, 1) = 60.0;
  levels(10, 1) = 40.0;  // every pump's outer chambers: mean level 50
  struct CASE {
    std::array<int32_t, 4> eligibility;
    std::array<double, 4> discharges;
    int32_t mode;
    int32_t expected;
  };
  const std::vector<CASE> cases = {
      {{0, 0, 0, 0}, {0.01, 0.03, 0.02, 0.03}, 2, 2},    // tie 2 and 4: the lower
      {{0, 1, 0, 0}, {0.01, 0.03, 0.02, 0.03}, 2, 4},
      {{0, 0, 0, 0}, {0.01, 0.02, -0.05, 0.03}, 1, 3},   // a negative mean by its size
      {{0, 0, 0, 0}, {0.01, 0.02, -0.05, 0.03}, 2, 3},
      {{1, 1, 1, 1}, {0.01, 0.02, 0.05, 0.03}, 2, 0},    // none eligible
      {{0, 1, 0, 1}, {0.0, 0.02, 0.0, 0.03}, 1, 0},      // eligible values all 0
      {{0, 0, 0, 0}, {0.01, 0.02, 0.05, 0.03}, 3, 0},    // no such mode
  };
  for (const CASE& c : cases) {
    Array1<int32_t> e(4);
    for (int32_t i = 1; i <= 4; ++i) {
      e(i) = c.eligibility[static_cast<size_t>(i - 1)];
      q(i, 1) = c.discharges[static_cast<size_t>(i - 1)];
    }
    EXPECT_EQ(choose_next_pump(f.net, e, levels, q, c.mode), c.expected)
        << "case " << (&c - cases.data());
  }
}

TEST(PumpProduction, IncreaseFlagsRiseAndPersistenceFlagsFallAtTheThreshold) {
  TURBINE_NETWORK f;
  Array2<double> reference(4, 1), current(4, 1);
  reference.fill(0.5);
  // Increases 2e-5, exactly 1e-5, 0 and -0.1 (in size).
  current(1, 1) = 0.5 + 2e-5;
  current(2, 1) = -(0.5 + 1e-5);
  current(3, 1) = 0.5;
  current(4, 1) = 0.4;
  Array1<int32_t> increase(4), persistence(4);
  increase.fill(0);
  persistence.fill(1);
  increase(4) = 1;  // never falls
  update_increase_flags(f.net, increase, reference, current, persistence, 2);
  EXPECT_EQ((std::vector<int32_t>(increase.begin(), increase.end())),
            (std::vector<int32_t>{1, 0, 0, 1}));
  EXPECT_EQ((std::vector<int32_t>(persistence.begin(), persistence.end())),
            (std::vector<int32_t>{1, 0, 0, 0}));
  // Mode 1 reads the discharges from the network, not the current matrix.
  for (int32_t i = 1; i <= 4; ++i) f.net.pumps(i).discharge(1) = 0.6;
  increase.fill(0);
  persistence.fill(1);
  update_increase_flags(f.net, increase, reference, current, persistence, 1);
  EXPECT_EQ((std::vector<int32_t>(increase.begin(), increase.end())),
            (std::vector<int32_t>{1, 1, 1, 1}));
}

}  // namespace
}  // namespace nolt
