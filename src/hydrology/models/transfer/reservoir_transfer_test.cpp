#include "hydrology/models/transfer/reservoir_transfer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/base/convergence_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A reservoir of `steps` steps of dt hours fed by the rain of a sub-basin model.
struct Fed {
  Fed(int32_t method, int32_t stages, double k, double dt, int32_t steps) {
    r.calculation_method = method;
    r.rk_stage_count = stages;
    if (stages >= 1) {
      r.rk_coefficients.allocate(stages);
      r.rk_coefficients.fill(1.0 / stages);
    }
    r.recession_constant = k;
    r.time_step = dt;
    r.simulation_end = static_cast<int64_t>((steps - 1) * dt * 3600.0);
    r.impose_model_parameters();
    r.install_procedures();
    r.extra_outputs_hook(&basin, 1);
  }
  void step(int32_t k, double inflow) {
    basin.current_rain = inflow;
    r.current_step = k;
    r.compute_one_time_step();
  }
  // Stage s of the current step, as a sub-basin that drives the stages calls it.
  void stage(int32_t s, double inflow) {
    basin.current_rain = inflow;
    r.rk_stage = s;
    r.compute_one_time_step();
  }
  ConsoleCapture quiet;
  HYDRO_MODEL basin;
  RESERVOIR_TRANSFER_MODEL r;
};

// Q = I (1 - exp(-t / k)) from Q = 0 under a constant inflow I, at t = 10 h for k = 2 h.
double error_at_ten_hours(int32_t method, int32_t stages, double dt) {
  const double k = 2.0;
  const double inflow = 3.0;
  const auto steps = static_cast<int32_t>(std::lround(10.0 / dt));
  Fed f(method, stages, k, dt, steps + 1);
  f.r.inflow_end = inflow;  // the inflow is already I at t = 0
  for (int32_t s = 1; s <= steps; ++s) f.step(s, inflow);
  return std::fabs(f.r.outflow_new - inflow * (1.0 - std::exp(-10.0 / k)));
}

TEST(LinearReservoirModule, ConstantInflowConvergesWithTheOrderOfEachScheme) {
  for (const test::SchemeOrder& c : test::scheme_orders) {
    test::expect_convergence_order(
        [&](double dt) { return error_at_ten_hours(c.method, c.stages, dt); }, 0.1, c.order,
        c.name);
  }
}

TEST(LinearReservoirModule, OneStepOfEachSchemeFromItsStartValues) {
  struct Case {
    const char* name;
    int32_t method;
    int32_t stages;
    double k;
    double dt;
    double expected;  // from I0 = 2, I1 = 6 and Q0 = 4
  };
  const double i0 = 2.0, i1 = 6.0, q0 = 4.0;
  const Case cases[] = {
      // Q0 + dt (I0 - Q0) / k: the start inflow, not the end one.
      {"explicit order 1", 1, 1, 4.0, 1.0, q0 + 1.0 * (i0 - q0) / 4.0},
      // Heun: Y1 = Q0 + dt (I0 - Q0) / k, Y2 = Q0 + dt (I1 - Y1) / k.
      {"explicit order 2", 1, 2, 4.0, 1.0, 0.5 * 3.5 + 0.5 * (4.0 + (6.0 - 3.5) / 4.0)},
      // Stages with I0, (I0 + I1) / 2 and I1, each from Q0 with the stage before.
      {"explicit order 3", 1, 3, 4.0, 1.0,
       (3.5 + (4.0 + (4.0 - 3.5) / 4.0) + (4.0 + (6.0 - 4.125) / 4.0)) / 3.0},
      {"implicit", 2, 1, 4.0, 1.0, 1.0 / 5.0 * i1 + 4.0 / 5.0 * q0},
      {"implicit, k = 0", 2, 1, 0.0, 1.0, i1},
      {"mixed, dt = 2k", 3, 1, 0.5, 1.0, (i0 + i1) / 2.0},
      {"explicit, k = 0", 1, 2, 0.0, 1.0, i1},
      {"mixed, k = 0", 3, 1, 0.0, 1.0, i1},
  };
  for (const Case& c : cases) {
    Fed f(c.method, c.stages, c.k, c.dt, 3);
    f.r.inflow_end = i0;
    f.r.outflow_new = q0;
    f.step(1, i1);
    EXPECT_TRUE(test::close(f.r.outflow_new, c.expected, 0, 1e-14)) << c.name;
    EXPECT_EQ(f.r.outflow_series(1), f.r.outflow_new) << c.name;
    // The explicit loop leaves its stage counter one past the last stage.
    if (c.method == 1 && c.k != 0.0) {
      EXPECT_EQ(f.r.rk_stage, c.stages + 1) << c.name;
    }
  }
}

TEST(LinearReservoirModule, BeginStepShiftsTheInflowsAndTheOutflow) {
  Fed f(1, 2, 1.0, 1.0, 3);
  f.r.inflow_end = 2.0;
  f.r.outflow_new = 5.0;
  f.basin.current_rain = 3.0;
  f.r.begin_step_reservoir_transfer();
  EXPECT_EQ(f.r.inflow_start, 2.0);
  EXPECT_EQ(f.r.inflow_end, 3.0);
  EXPECT_EQ(f.r.inflow_stage, 2.0);
  EXPECT_EQ(f.r.outflow_start, 5.0);
  EXPECT_EQ(f.r.outflow_stage, 5.0);
  EXPECT_EQ(f.r.outflow_new, 0.0);
}

TEST(LinearReservoirModule, InitialConditionsTakeTheLargerOfStoreAndOutflow) {
  for (const auto& [outflow, expected] : {std::pair{3.0, 5.0}, std::pair{8.0, 8.0}}) {
    Fed f(1, 2, 2.0, 1.0, 3);
    f.r.parameters.add_group("Initial conditions");
    f.r.parameters.add_double_parameter(10.0, "Height");
    f.r.parameters.add_double_parameter(outflow, "Outflow");
    f.r.inflow_end = 7.0;
    f.r.prepare_simulation_start();
    EXPECT_EQ(f.r.outflow_new, expected);
    EXPECT_EQ(f.r.outflow_start, 0.0);
    // The inflows start again too: a kept last inflow would flow out again at the first step.
    EXPECT_EQ(f.r.inflow_end, 0.0);
    EXPECT_EQ(f.r.inflow_start, 0.0);
  }
  // Without a recession constant nothing is stored: only the outflow counts.
  Fed f(2, 1, 0.0, 1.0, 3);
  f.r.prepare_simulation_start();
  EXPECT_EQ(f.r.outflow_new, 0.0);
}

TEST(LinearReservoirModule, SurfaceConnectionDerivesTheRecessionConstantOnlyWhenZero) {
  for (const double k : {0.0, 4.0}) {
    Fed f(1, 2, k, 1.0, 3);
    f.basin.subbasin_area = 7.2e6;
    f.r.parameters.add_group("Time Parameters");
    f.r.parameters.add_double_parameter(500.0, "Specific flow rate");
    f.r.extra_outputs_hook(&f.basin, 17);
    EXPECT_EQ(f.r.surface_link, &f.basin.subbasin_area);
    EXPECT_DOUBLE_EQ(f.r.recession_constant, k == 0.0 ? 7.2e6 / 500.0 / 3600.0 : 4.0);
    EXPECT_EQ(f.r.inflow_link, &f.basin.current_rain);  // kind 17 leaves the inflow
  }
}

TEST(LinearReservoirModule, ExchangesItsConstantAtTheColumnOfItsCode) {
  for (const auto& [code, column] :
       {std::pair{2, 12}, {3, 11}, {10, 11}, {4, 10}, {11, 10}, {7, 8}, {1, 0}}) {
    ConsoleCapture quiet;
    RESERVOIR_TRANSFER_MODEL r;
    r.model_code = code;
    r.recession_constant = 6.5;
    double row[2 * 12];
    for (double& v : row) v = -1.0;
    r.get_values_for_exchange(row, 2, 12, 0);
    for (int32_t c = 1; c <= 12; ++c) {
      EXPECT_EQ(row[(c - 1) * 2], c == column ? 6.5 : -1.0) << "code " << code << " col " << c;
    }
    for (double& v : row) v = 9.0;
    r.put_values_from_exchange(row, 2, 12, 0);
    EXPECT_EQ(r.recession_constant, column == 0 ? 6.5 : 9.0) << "code " << code;
  }
}

TEST(LinearReservoirModule, ClearingKeepsTheEarlierSteps) {
  Fed f(2, 1, 1.0, 1.0, 8);
  for (int32_t k = 1; k <= 8; ++k) f.step(k, 1.0);
  f.r.clear_results(5);
  for (int32_t k = 1; k <= 8; ++k) EXPECT_EQ(f.r.outflow_series(k) == 0.0, k >= 5) << k;
  // A step past the series stores nothing.
  f.step(9, 1.0);
  EXPECT_EQ(f.r.outflow_series.size(), 8);
}

TEST(LinearReservoirModule, HydrologyLibrariesGuardNegativeStagesAndDriveTheStages) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  {
    Fed f(1, 2, 1.0, 1.0, 3);
    f.r.outflow_new = 1.0;
    f.r.inflow_end = 4.0;
    // Under an inflow falling from 4 to 0, stage 1 gives Y1 = 1 + (4 - 1) = 4 and stage 2, with
    // I1, Y2 = 1 + (0 - 4) = -3 < 0: the warning, and the stage kept, so that the step gives
    // Heun's 0.5 (4 - 3) = 0.5 (cut to 0, the stage made the outflow 2, water no inflow brought).
    f.step(1, 0.0);
    EXPECT_NE(f.quiet.text().find(" WARNING : the flow in the reservoir is negative! This might "
                                  "be come from a recession constant that is too low!"),
              std::string::npos);
    EXPECT_EQ(f.r.rk_stage, 1);
    EXPECT_DOUBLE_EQ(f.r.outflow_new, 0.5 * 4.0 + 0.5 * -3.0);
    // A stage other than the first does not shift the inflows again.
    f.r.rk_stage = 2;
    f.r.inflow_end = 5.0;
    f.basin.current_rain = 7.0;
    f.r.compute_time_step_reservoir_transfer();
    EXPECT_EQ(f.r.inflow_end, 5.0);
  }
  set_library_variant(LibraryVariant::unset);
}

TEST(LinearReservoirModule, UnderItsSubBasinsStagesEachStageTakesItsOwnWeight) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  {
    // Stage count 0 and the sub-basin's weights 0.2, 0.3, 0.5; Q0 = 1, I = 3, k = 2 h, dt = 1 h:
    // Y1 = 1 + (3 - 1) / 2 = 2, Y2 = 1 + (3 - 2) / 2 = 1.5, Y3 = 1 + (3 - 1.5) / 2 = 1.75, and
    // Q = 0.2 x 2 + 0.3 x 1.5 + 0.5 x 1.75 = 1.725 (all three with the first weight: 1.05).
    Fed f(1, 0, 2.0, 1.0, 3);
    f.r.rk_coefficients = Array1<double>(3);
    f.r.rk_coefficients(1) = 0.2;
    f.r.rk_coefficients(2) = 0.3;
    f.r.rk_coefficients(3) = 0.5;
    f.r.outflow_new = 1.0;
    f.r.inflow_end = 3.0;  // the inflow at the step's start
    f.basin.current_rain = 3.0;
    f.r.current_step = 1;
    for (int32_t s = 1; s <= 3; ++s) {
      f.r.rk_stage = s;
      f.r.compute_time_step_reservoir_transfer();
      EXPECT_EQ(f.r.rk_stage, s);  // the sub-basin's counter is left as it set it
    }
    EXPECT_NEAR(f.r.outflow_new, 1.725, 1e-15);
    EXPECT_NEAR(f.r.outflow_stage, 1.75, 1e-15);
    EXPECT_EQ(f.r.outflow_series(1), f.r.outflow_new);
  }
  set_library_variant(LibraryVariant::unset);
}

TEST(LinearReservoirModule, ReleasePrintsItsLineEveryTimeAndDropsItsLinks) {
  ConsoleCapture capture;
  {
    HYDRO_MODEL basin;
    RESERVOIR_TRANSFER_MODEL r;
    r.time_step = 1.0;
    r.impose_model_parameters();
    r.install_procedures();
    r.extra_outputs_hook(&basin, 1);
    r.destroy_reservoir_transfer_model();
    EXPECT_EQ(r.inflow_link, nullptr);
    EXPECT_EQ(r.scheme_step, nullptr);
    EXPECT_EQ(r.outflow_law, nullptr);
    EXPECT_FALSE(r.outflow_series.is_allocated());
    // Released again by its destructor: harmless, the line comes again.
  }
  EXPECT_EQ(capture.text(),
            " Destructing the reservoir_transfer_model object ...\n"
            " Destructing the reservoir_transfer_model object ...\n"
            " Destructing the hydro_model object ...\n");
}

// A negative stage value of the reservoir's own scheme says so and is kept, whatever the
// recession constant: it is a predictor of the scheme, and no guard refills it.
TEST(ModuleFluxLaws, NegativeStageOutflowIsKeptWithItsWarning) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  for (const double k : {1.0, 10.0}) {
    ConsoleCapture console;
    RESERVOIR_TRANSFER_MODEL r;
    r.outflow_start = 2.0;
    r.derivative_stage = -3.0;
    r.time_step = 1.0;
    r.recession_constant = k;
    r.stage_value_reservoir_transfer();
    EXPECT_EQ(r.outflow_stage, -1.0) << "K " << k;
    EXPECT_EQ(console.text(), " WARNING : the flow in the reservoir is negative! This might be "
                              "come from a recession constant that is too low!\n");
  }
  set_library_variant(LibraryVariant::unset);
}

// A reservoir on its own scheme under showers with dry spells, 10^4 steps on steps of a
// quarter to the whole of its constant k and beyond it, one to four stages, in every library:
// what it lets out (its outflow of every step) is what came in, to round-off, once the dry
// spell at the end has drained it, and its outflow never falls below 0. Its second stage, negative at the end of
// each shower when dt = k, was cut to 0: with two stages and dt = k that made 44 % more
// water than the rain.
TEST(LinearReservoirModule, OwnSchemeLetsOutWhatCameInUnderShowers) {
  const int32_t steps = 10000;
  std::vector<double> rain(steps + 1, 0.0);
  for (int32_t k = 1; k <= steps; ++k) {
    rain[k] = k > 8000 ? 0.0 : k % 7 == 0 ? 25.0 : k % 5 == 0 ? 1.5 : 0.0;
  }
  for (const LibraryVariant variant : {LibraryVariant::unset, LibraryVariant::nolt_hydrology}) {
    set_library_variant(variant);
    for (const int32_t stages : {1, 2, 3, 4}) {
      for (const double ratio : {0.25, 0.5, 1.0, 4.0}) {
        SCOPED_TRACE(std::to_string(stages) + " stages, dt/k " + std::to_string(ratio) +
                     (variant == LibraryVariant::unset ? "" : ", hydrology libraries"));
        const double k = 1.0 / ratio;
        Fed f(1, stages, k, 1.0, steps);
        long double in = 0, out = 0;
        int32_t negative = 0;
        for (int32_t n = 1; n <= steps; ++n) {
          f.step(n, rain[n]);
          in += rain[n];
          out += f.r.outflow_new;
          negative += f.r.outflow_new < 0.0;
        }
        EXPECT_EQ(negative, 0);
        // The store drains in the dry spell at the end (k Q below 1e-30 mm).
        EXPECT_NEAR(static_cast<double>(out), static_cast<double>(in), 1e-12 * in);
      }
    }
  }
  set_library_variant(LibraryVariant::unset);
}


// A reservoir left alone: from Q0 with no inflow each scheme multiplies the outflow by its own
// factor g of h = dt / k in every step (explicit stages of weights 1/n, Y0 = 1,
// Ys = max(0, 1 - h Ys-1), g their mean, and exp(-h) beyond h = 1; implicit 1 / (1 + h); mixed
// (2 - h) / (2 + h), and exp(-h) beyond h = 2), a recession that follows exp(-t / k) as h
// falls, never turns negative nor grows, and one that starts empty stays at 0. Ten years of
// steps, in every library. With a step of three times the constant the mixed outflow
// alternated in sign (5, -1, 0.2, ...), and the explicit one too (5, -10, 20, ...) or, with two
// stages, grew by 2.5 a step, where the stage values were not cut at 0.
TEST(LinearReservoirModule, RecessionsFollowTheirClosedFormsOverYears) {
  struct Case {
    const char* name;
    int32_t method, stages;
    double k, dt;  // hours
  };
  const Case cases[] = {
      {"explicit order 1", 1, 1, 10.0, 1.0},    {"explicit order 2", 1, 2, 10.0, 1.0},
      {"explicit order 4", 1, 4, 240.0, 1.0},   {"implicit", 2, 1, 10.0, 1.0},
      {"mixed", 3, 1, 10.0, 1.0},               {"implicit, dt 3 k", 2, 1, 1.0, 3.0},
      {"mixed, dt 3 k", 3, 1, 1.0, 3.0},        {"explicit order 1, dt 3 k", 1, 1, 1.0, 3.0},
      {"explicit order 2, dt 3 k", 1, 2, 1.0, 3.0},
  };
  const int32_t steps = 87600;
  const double q0 = 5.0;
  for (const LibraryVariant variant : {LibraryVariant::unset, LibraryVariant::nolt_hydrology}) {
    set_library_variant(variant);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) +
                   (variant == LibraryVariant::unset ? "" : ", hydrology libraries"));
      const double h = c.dt / c.k;
      double g = 1.0 / (1.0 + h);
      if (c.method == 3) g = h > 2.0 ? std::exp(-h) : (2.0 - h) / (2.0 + h);
      if (c.method == 1 && h > 1.0) {
        g = std::exp(-h);
      } else if (c.method == 1) {
        double y = 1.0;
        g = 0.0;
        for (int32_t s = 1; s <= c.stages; ++s) {
          y = std::max(0.0, 1.0 - h * y);
          g += y / c.stages;
        }
      }
      Fed f(c.method, c.stages, c.k, c.dt, steps);
      Fed rest(c.method, c.stages, c.k, c.dt, steps);
      f.r.outflow_new = q0;
      double expected = q0, previous = q0;
      int32_t failures = 0;
      for (int32_t k = 1; k <= steps && failures < 3; ++k) {
        f.step(k, 0.0);
        rest.step(k, 0.0);
        expected *= g;
        const double q = f.r.outflow_new;
        if (!(q >= 0.0 && q <= previous && rest.r.outflow_new == 0.0)) {
          ADD_FAILURE() << "step " << k << ": Q " << q << " after " << previous << ", at rest "
                        << rest.r.outflow_new;
          ++failures;
        }
        // Round-off of one part in 1e16 a step, while the outflow is a normal number.
        const bool off = expected == 0.0 ? q != 0.0
                                         : expected > 1e-290 &&
                                               !(std::fabs(q - expected) <= 1e-15 * k * expected);
        if (off) {
          ADD_FAILURE() << "step " << k << ": Q " << q << ", closed form " << expected;
          ++failures;
        }
        previous = q;
      }
      if (h <= 0.1) {  // a day in: exp(-t / k) within h / 2e, the first order's global error
        Fed day(c.method, c.stages, c.k, c.dt, 24);
        day.r.outflow_new = q0;
        for (int32_t k = 1; k <= 24; ++k) day.step(k, 0.0);
        EXPECT_NEAR(day.r.outflow_new, q0 * std::exp(-24.0 / c.k), 0.2 * q0 * h) << c.name;
      }
    }
  }
  set_library_variant(LibraryVariant::unset);
}

// Under a constant inflow I from Q0 the linear store's outflow is I + (Q0 - I) exp(-t / k). Over
// steps of 0.1 to 100 times the constant, on a rising and a falling limb, every scheme's outflow
// stays between Q0 and I, with no negative stage (the implicit one always did); the explicit
// stages on steps longer than k and the mixed step on steps longer than 2 k follow the exact
// solution to round-off, the shorter steps to their scheme's own error. On a daily step with k
// of 1 h the explicit stage let out 24 I at the first step from an empty store and cut a
// negative stage to 0 on the step after; the mixed one let out 1.85 I.
TEST(LinearReservoirModule, ConstantInflowFollowsTheExactStoreOnStepsFromATenthToAHundredK) {
  struct Scheme {
    const char* name;
    int32_t method, stages;
    int32_t order;
    double exact_beyond;  // dt / k beyond which the step is the exact solution
  };
  const Scheme schemes[] = {{"explicit order 1", 1, 1, 1, 1.0},
                            {"explicit order 2", 1, 2, 2, 1.0},
                            {"mixed", 3, 1, 2, 2.0},
                            {"implicit", 2, 1, 1, HUGE_VAL}};
  const double ratios[] = {0.1, 0.25, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 5.0, 10.0, 24.0, 100.0};
  const double k = 2.0, inflow = 3.0;
  for (const LibraryVariant variant : {LibraryVariant::unset, LibraryVariant::nolt_hydrology}) {
    set_library_variant(variant);
    for (const Scheme& c : schemes) {
      for (const double ratio : ratios) {
        for (const double q0 : {0.0, 8.0}) {
          SCOPED_TRACE(std::string(c.name) + ", dt/k " + std::to_string(ratio) + ", Q0 " +
                       std::to_string(q0) +
                       (variant == LibraryVariant::unset ? "" : ", hydrology libraries"));
          const double dt = ratio * k;
          const int32_t steps = std::max(30, static_cast<int32_t>(std::ceil(20.0 / ratio)));
          Fed f(c.method, c.stages, k, dt, steps);
          f.r.outflow_new = q0;
          f.r.inflow_end = inflow;  // the inflow is already I at t = 0
          const double span = std::fabs(q0 - inflow);
          const double tolerance = ratio > c.exact_beyond ? 1e-12 * std::max(q0, inflow)
                                   : c.order == 1     ? 0.4 * ratio * span
                                                      : 0.2 * ratio * ratio * span;
          double worst = 0.0;
          for (int32_t s = 1; s <= steps; ++s) {
            f.step(s, inflow);
            const double q = f.r.outflow_new;
            ASSERT_GE(q, std::min(q0, inflow)) << "step " << s;
            ASSERT_LE(q, std::max(q0, inflow)) << "step " << s;
            const double exact = inflow + (q0 - inflow) * std::exp(-s * dt / k);
            worst = std::max(worst, std::fabs(q - exact));
          }
          EXPECT_LE(worst, tolerance);
          EXPECT_EQ(f.quiet.text().find("WARNING"), std::string::npos);
        }
      }
    }
  }
  set_library_variant(LibraryVariant::unset);
}

// The law of the NAM reservoir quickens the recession above an outflow of 0.4: on a daily step
// with k of 1 h its explicit stage from 5 with no inflow was -544 and cut to 0, and from 0
// under an inflow of 5 it let out 120. On steps longer than k each stage takes the exact linear
// solution at the stage's own constant: the outflow stays between its start and the inflow.
TEST(LinearReservoirModule, NamLawOnStepsLongerThanItsConstantStaysBetweenStartAndInflow) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  for (const double ratio : {1.5, 24.0}) {
    for (const auto& [q0, inflow] : {std::pair{5.0, 0.0}, std::pair{0.0, 5.0},
                                     std::pair{0.3, 2.0}}) {
      SCOPED_TRACE("dt/k " + std::to_string(ratio) + ", Q0 " + std::to_string(q0) + ", I " +
                   std::to_string(inflow));
      Fed f(1, 2, 1.0, ratio, 40);
      f.r.outflow_law = compute_nam_reservoir_outflow;
      f.r.outflow_new = q0;
      f.r.inflow_end = inflow;
      double previous = q0;
      for (int32_t s = 1; s <= 40; ++s) {
        f.step(s, inflow);
        const double q = f.r.outflow_new;
        ASSERT_GE(q, std::min(previous, inflow)) << "step " << s;
        ASSERT_LE(q, std::max(previous, inflow)) << "step " << s;
        previous = q;
      }
      EXPECT_NEAR(f.r.outflow_new, inflow, 1e-9 * (q0 + inflow));
      EXPECT_EQ(f.quiet.text().find("WARNING"), std::string::npos);
    }
  }
  set_library_variant(LibraryVariant::unset);
}

// Hourly showers over `years` years of 365 days: a shower starts in one hour of twenty, lasts one
// to six hours at 1 to 20 mm/h and stops at once, so that the inflow falls sharply.
std::vector<double> showers(int32_t years) {
  std::vector<double> rain(static_cast<size_t>(years) * 8760 + 1, 0.0);
  uint64_t seed = 20270101;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  for (size_t n = 1; n < rain.size();) {
    if (next() < 0.05) {
      const auto hours = static_cast<size_t>(1 + 6 * next());
      const double rate = 1.0 + 19.0 * next();
      for (size_t h = 0; h < hours && n < rain.size(); ++h) rain[n++] = rate;
    } else {
      ++n;
    }
  }
  return rain;
}

// Above its threshold of 0.4 the NAM law quickens the recession by (5/3) (Q / 0.4)^(2/5), so the
// stage's own constant k / that factor is shorter than the step well below dt = k: from 5 mm/h
// (factor 4.6) the explicit stage at dt = k / 4 already overshot. Over steps of a quarter to one
// k, from above and below the inflow, each law's outflow stays between its start and the
// inflow, reaches the inflow and cuts nothing. The NAM explicit stage at dt = 0.75 k gave -12 from
// 5 with no inflow, cut to 0 with the warning, and 13.5 from 0.5 under an inflow of 10.
TEST(LinearReservoirModule, NamLawOnStepsBelowItsConstantStaysBetweenStartAndInflow) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  for (const bool nam_law : {false, true}) {
    for (const int32_t stages : {1, 2}) {
      for (const double ratio : {0.25, 0.5, 0.75, 0.9, 1.0}) {
        for (const auto& [q0, inflow] : {std::pair{5.0, 0.0}, std::pair{0.5, 10.0},
                                         std::pair{2.0, 0.3}, std::pair{0.0, 5.0}}) {
          SCOPED_TRACE(std::string(nam_law ? "NAM law" : "linear law") + ", " +
                       std::to_string(stages) + " stages, dt/k " + std::to_string(ratio) +
                       ", Q0 " + std::to_string(q0) + ", I " + std::to_string(inflow));
          const auto steps = static_cast<int32_t>(60.0 / ratio);
          Fed f(1, stages, 2.0, 2.0 * ratio, steps);
          if (nam_law) f.r.outflow_law = compute_nam_reservoir_outflow;
          f.r.outflow_new = q0;
          f.r.inflow_end = inflow;
          double previous = q0;
          for (int32_t s = 1; s <= steps; ++s) {
            f.step(s, inflow);
            const double q = f.r.outflow_new;
            ASSERT_GE(q, std::min(previous, inflow)) << "step " << s;
            ASSERT_LE(q, std::max(previous, inflow)) << "step " << s;
            previous = q;
          }
          EXPECT_NEAR(f.r.outflow_new, inflow, 1e-6 * (q0 + inflow));
          EXPECT_EQ(f.quiet.text().find("WARNING"), std::string::npos);
        }
      }
    }
  }
  set_library_variant(LibraryVariant::unset);
}

// Thirty years of hourly showers through a NAM-law reservoir of k from 1 to 4 h: the outflow
// never falls below 0 and never passes the largest of its start and the step's inflows, whether
// the reservoir runs its two stages or its sub-basin drives them; with k up to 2 h no stage is
// cut. (What is cut with k of 4 h is a later stage under a sharply falling inflow, the guard of
// the test below.) The explicit stage of a factor past 1 let the outflow pass its inflows.
TEST(LinearReservoirModule, NamLawOverThirtyYearsOfShowersStaysWithinItsInflows) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  const std::vector<double> rain = showers(30);
  const auto steps = static_cast<int32_t>(rain.size() - 1);
  for (const double k : {1.0, 1.5, 2.0, 4.0}) {
    for (const bool driven : {false, true}) {
      SCOPED_TRACE("k " + std::to_string(k) + (driven ? " h, stages of the sub-basin" : " h"));
      Fed f(1, driven ? 0 : 2, k, 1.0, steps);
      if (driven) {
        f.r.rk_coefficients.allocate(2);
        f.r.rk_coefficients.fill(0.5);
      }
      f.r.outflow_law = compute_nam_reservoir_outflow;
      int32_t failures = 0;
      for (int32_t n = 1; n <= steps && failures < 3; ++n) {
        const double start = f.r.outflow_new;
        if (driven) {
          f.r.current_step = n;
          for (int32_t s = 1; s <= 2; ++s) f.stage(s, s == 1 ? rain[n - 1] : rain[n]);
        } else {
          f.step(n, rain[n]);
        }
        const double q = f.r.outflow_new;
        if (!(q >= 0.0 && q <= std::max({start, rain[n - 1], rain[n]}))) {
          ADD_FAILURE() << "step " << n << ": Q " << q << " from " << start << " under "
                        << rain[n - 1] << ", " << rain[n];
          ++failures;
        }
      }
      if (k <= 2.0) {
        EXPECT_EQ(f.quiet.text().find("WARNING"), std::string::npos);
      }
    }
  }
  set_library_variant(LibraryVariant::unset);
}

// The negative-stage guard on steps no longer than k is the reservoir's own rule: under a
// sharply falling inflow a later stage, which lets out at the stage before it, drains more than
// the reservoir held at the step's start and receives over the stage, and its outflow is cut to
// that water (the stage value 0), with the warning of a negative stage at every such stage;
// the step accounts that water. It makes
// no water: over thirty years of hourly showers, with two to four stages of equal weights
// driven by the sub-basin and dt / k from a half to one, the store k Q changes in every year by
// the stage inflows less the stage outflows so cut, w(s) dt (Is - min(y(s-1), k Q0 / dt + Is))
// with dt = 1 h, to 1e-10 of the year's inflow; and the step's outflow, which takes the first
// stage's share one step later, lets out over the run what the stages did.
const std::string negative_stage_line =
    " WARNING : the flow in the reservoir is negative! This might be come from a recession "
    "constant that is too low!\n";

TEST(LinearReservoirModule, NegativeStagesBelowTheConstantAreCutWithoutMakingWater) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  const std::vector<double> rain = showers(30);
  const auto steps = static_cast<int32_t>(rain.size() - 1);
  for (const int32_t stages : {2, 3, 4}) {
    for (const double ratio : {0.5, 0.75, 1.0}) {
      SCOPED_TRACE(std::to_string(stages) + " stages, dt/k " + std::to_string(ratio));
      const double k = 1.0 / ratio;
      Fed f(1, 0, k, 1.0, steps);
      f.r.rk_coefficients.allocate(stages);
      f.r.rk_coefficients.fill(1.0 / stages);
      long double year_in = 0, year_net = 0;
      double year_start = k * f.r.outflow_new;
      const double first_q = f.r.outflow_new;
      long double all_in = 0, all_out = 0, step_outflows = 0;
      int32_t cuts = 0, silent_cuts = 0, stray_warnings = 0;
      for (int32_t n = 1; n <= steps; ++n) {
        f.r.current_step = n;
        const double q0 = f.r.outflow_new;
        for (int32_t s = 1; s <= stages; ++s) {
          const double is = s == 1 ? rain[n - 1] : rain[n];
          const double before = s == 1 ? q0 : f.r.outflow_stage;
          const long double w = f.r.rk_coefficients(s);
          f.stage(s, is);
          // A stage that came out negative says so once; one whose exact value is 0 may come
          // out below it by round-off.
          const std::string said = f.quiet.text();
          f.quiet.clear();
          const bool warned = !said.empty();
          EXPECT_TRUE(!warned || said == negative_stage_line) << said;
          const bool cut = f.r.outflow_stage == 0.0 && before > k * q0 + is;
          cuts += cut;
          silent_cuts += cut && !warned;
          stray_warnings +=
              warned && !(f.r.outflow_stage == 0.0 && before >= (k * q0 + is) * (1.0 - 1e-12));
          year_in += w * is;
          year_net += w * (is - std::min(before, k * q0 + is));
          all_in += w * is;
          all_out += w * std::min(before, k * q0 + is);
        }
        step_outflows += f.r.step_outflow;
        if (n % 8760 != 0) continue;
        const double change = k * f.r.outflow_new - year_start;
        EXPECT_NEAR(change, static_cast<double>(year_net), 1e-10 * static_cast<double>(year_in))
            << "year " << n / 8760;
        year_start = k * f.r.outflow_new;
        year_in = year_net = 0;
      }
      const long double pending = f.r.rk_coefficients(1) * (f.r.outflow_new - first_q);
      EXPECT_NEAR(static_cast<double>(step_outflows), static_cast<double>(all_out + pending),
                  1e-10 * static_cast<double>(all_in));
      EXPECT_GT(cuts, 0);
      EXPECT_EQ(silent_cuts, 0);
      EXPECT_EQ(stray_warnings, 0);
    }
  }
  set_library_variant(LibraryVariant::unset);
}

}  // namespace
}  // namespace nolt
