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
      {0.5, 1.5, 0.0, -0.25},  // r = -0.25: no runoff (Nolt_tools keeps the negative product)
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
    r.is = 1.0;
    r.y = c.q;
    r.recession_constant = 10.0;
    EXPECT_NEAR(compute_nam_reservoir_outflow(r), c.expected, 1e-15) << "Q " << c.q;
  }
}

TEST(ModuleFluxLaws, StageUpdateToExactlyZeroGivesNoWarning) {
  VariantScope v(LibraryVariant::nolt_hydrology);
  ConsoleCapture console;
  RESERVOIR_TRANSFER_MODEL r;
  r.q0 = 2.0;
  r.d = -2.0;
  r.time_step = 1.0;
  r.recession_constant = 1.0;
  r.stage_value_reservoir_transfer();
  EXPECT_EQ(r.y, 0.0);
  EXPECT_EQ(console.text().find("negative"), std::string::npos);
}

}  // namespace
}  // namespace nolt
