// The flux laws of the lumped modules on their worked cases, in both library forms.

#include <gtest/gtest.h>

#include <cmath>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/distributed/distributed_production.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"

namespace nolt {
namespace {

TEST(ModuleFluxLaws, HortonRateFallsFromF0TowardsFc) {
  DYNAMIC_LIST_OF_DOUBLE law;
  law.init_list_of_double();
  for (double v : {0.8, 0.2, 3.0}) law.add_to_list_of_double(v);
  {
    VariantScope v(LibraryVariant::nolt_hydrology);
    EXPECT_DOUBLE_EQ(compute_horton_infiltration_rate(0.0, 50.0, law), 0.8);
    // k is read and left out: exp(-a / b) at a = b.
    EXPECT_DOUBLE_EQ(compute_horton_infiltration_rate(50.0, 50.0, law), 0.2 + 0.6 * std::exp(-1.0));
    EXPECT_NEAR(compute_horton_infiltration_rate(1e6, 50.0, law), 0.2, 1e-12);
  }
  VariantScope v(LibraryVariant::nolt_tools);
  EXPECT_DOUBLE_EQ(compute_horton_infiltration_rate(50.0, 50.0, law), 0.2 + 0.6 * std::exp(-3.0));
}

TEST(ModuleFluxLaws, ProductionKernelCellCases) {
  struct CASE {
    double coefficient;
    double s;
    double hydrology;  // output for input 2 and k 0.5
    double tools;
  };
  const CASE cases[] = {
      {1.0, 0.3, 1.0, 0.7},    // coefficient 1 passes its input whole (Nolt_tools: 1 - s)
      {0.5, 0.3, 0.35, 0.35},  // r = 0.35
      {0.5, 1.5, 0.0, 0.0},    // r = -0.25: no runoff, never a negative one
      {1.0, 1.5, 1.0, 0.0},    // coefficient 1 (Nolt_tools: r = -0.5, no runoff)
      {2.0, 0.0, 1.0, 1.0},    // r = 2: at most the input
  };
  for (const CASE& c : cases) {
    {
      VariantScope v(LibraryVariant::nolt_hydrology);
      EXPECT_DOUBLE_EQ(distributed_cell_output(2.0, 0.5, c.coefficient, c.s), c.hydrology)
          << c.coefficient << " " << c.s;
    }
    VariantScope v(LibraryVariant::nolt_tools);
    EXPECT_DOUBLE_EQ(distributed_cell_output(2.0, 0.5, c.coefficient, c.s), c.tools)
        << c.coefficient << " " << c.s;
  }
}

TEST(ModuleFluxLaws, NamReservoirQuickensAboveItsThreshold) {
  struct CASE {
    double q;
    double expected;  // I = 1, K = 10
  };
  const CASE cases[] = {
      {0.39, (1.0 - 0.39) / 10.0},
      {0.4, 5.0 / 3.0 * 0.06},
      {1.6, 5.0 / 3.0 * std::pow(4.0, 0.4) * (1.0 - 1.6) / 10.0},
  };
  for (const CASE& c : cases) {
    RESERVOIR_TRANSFER_MODEL r;
    r.inflow_stage = 1.0;
    r.outflow_stage = c.q;
    r.recession_constant = 10.0;
    EXPECT_NEAR(compute_nam_reservoir_outflow(r), c.expected, 1e-15) << "Q " << c.q;
  }
}

// Above the threshold the rate is taken in the law's own order, ((5/3) (Q/0.4)^(2/5) (I - Q)) / K:
// dividing I - Q by K first rounds differently in the last bits, and every run on the law with it.
TEST(ModuleFluxLaws, NamReservoirRateRoundsInTheLawsOrder) {
  struct CASE {
    double i, q, k;
  };
  const CASE cases[] = {
      {0.0, 0.4, 2.5}, {0.5, 0.7, 3.5}, {1.0, 1.1, 1.5},   {2.0, 1.7, 3.0},
      {3.0, 2.3, 5.0}, {5.5, 3.9, 7.0}, {1.0, 0.39, 10.0},
  };
  for (const CASE& c : cases) {
    RESERVOIR_TRANSFER_MODEL r;
    r.inflow_stage = c.i;
    r.outflow_stage = c.q;
    r.recession_constant = c.k;
    const double expected = c.q < 0.4
                                ? (c.i - c.q) / c.k
                                : 5.0 / 3.0 * std::pow(c.q / 0.4, 2.0 / 5.0) * (c.i - c.q) / c.k;
    EXPECT_EQ(compute_nam_reservoir_outflow(r), expected) << c.i << " " << c.q << " " << c.k;
  }
}

TEST(ModuleFluxLaws, StageUpdateToExactlyZeroGivesNoWarning) {
  VariantScope v(LibraryVariant::nolt_hydrology);
  ConsoleCapture console;
  RESERVOIR_TRANSFER_MODEL r;
  r.outflow_start = 2.0;
  r.derivative_stage = -2.0;
  r.time_step = 1.0;
  r.recession_constant = 1.0;
  r.stage_value_reservoir_transfer();
  EXPECT_EQ(r.outflow_stage, 0.0);
  EXPECT_EQ(console.text().find("negative"), std::string::npos);
}

// Stages that a sub-basin drives (two of weight 0.5, K = dt = 1 h, from Q0 = 1 with the step's
// inflows I0 and I1): stage 1 gives Y1 = Q0 + (I0 - Q0) and stage 2 Y2 = Q0 + (I1 - Y1). A
// stage that comes out negative is cut to 0 and says so, once per such stage; one that does
// not says nothing.
TEST(ModuleFluxLaws, SubbasinStagesWarnAtEveryNegativeStage) {
  VariantScope v(LibraryVariant::nolt_hydrology);
  struct CASE {
    double i0, i1;
    double y2;  // the second stage's value after the cut
    int warnings;
  };
  const CASE cases[] = {
      {4.0, 0.0, 0.0, 1},  // Y2 = 1 + (0 - 4) = -3
      {2.0, 1.0, 0.0, 0},  // Y2 = 1 + (1 - 2) = 0 exactly
      {1.0, 3.0, 3.0, 0},  // Y2 = 1 + (3 - 1) = 3
  };
  for (const CASE& c : cases) {
    ConsoleCapture console;
    RESERVOIR_TRANSFER_MODEL r;
    r.recession_constant = 1.0;
    r.time_step = 1.0;
    r.rk_stage_count = 0;
    r.rk_coefficients.allocate(2);
    r.rk_coefficients.fill(0.5);
    r.outflow_new = 1.0;
    r.outflow_start = r.outflow_stage = 1.0;
    r.inflow_start = r.inflow_end = 0.0;
    double inflow = c.i0;
    r.inflow_link = &inflow;
    r.rk_stage = 1;
    r.subbasin_stage_reservoir_transfer();
    inflow = c.i1;
    r.rk_stage = 2;
    r.subbasin_stage_reservoir_transfer();
    EXPECT_EQ(r.outflow_stage, c.y2) << c.i0 << " " << c.i1;
    const std::string line =
        " WARNING : the flow in the reservoir is negative! This might be come from a recession "
        "constant that is too low!\n";
    int n = 0;
    for (size_t at = console.text().find(line); at != std::string::npos;
         at = console.text().find(line, at + 1)) {
      ++n;
    }
    EXPECT_EQ(n, c.warnings) << c.i0 << " " << c.i1;
  }
}

}  // namespace
}  // namespace nolt
