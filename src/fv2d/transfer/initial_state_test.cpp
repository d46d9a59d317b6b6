#include <gtest/gtest.h>

#include <vector>

#include "core/console/console.hpp"
#include "fv2d/transfer/initial_state.hpp"
#include "fv2d/transfer/transfer_test_support.hpp"

namespace nolt {
namespace {

using namespace transfer_test;

TEST(InitialState, FilterClearsDryCellsButTheirBed) {
  struct Case {
    double depth;
    bool cleared;
  };
  const std::vector<Case> cases = {{1e-10, false}, {1e-11, true}, {-0.5, true}, {0.3, false}};
  Block k("filter", static_cast<int32_t>(cases.size()), 1);
  for (size_t c = 0; c < cases.size(); ++c) {
    NODE_2D_PURE_WATER& cell = k.at(static_cast<int32_t>(c) + 1, 1);
    cell.values()(slot_previous, 1) = 5.0;
    cell.values()(slot_previous, 2) = cases[c].depth;
    cell.values()(slot_previous, 3) = 0.7;
    cell.values()(slot_previous, 6) = 0.2;
    cell.values()(slot_estimation, 3) = 0.9;  // other levels stay
  }
  ConsoleCapture console;
  k.b.verbose = true;
  k.b.filter_initial_conditions();
  EXPECT_EQ(console.text(), " Filter initial conditions\n");
  for (size_t c = 0; c < cases.size(); ++c) {
    NODE_2D_PURE_WATER& cell = k.at(static_cast<int32_t>(c) + 1, 1);
    const bool cleared = cases[c].cleared;
    EXPECT_EQ(cell.values()(slot_previous, 1), 5.0) << cases[c].depth;
    EXPECT_EQ(cell.values()(slot_previous, 2), cleared ? 0.0 : cases[c].depth);
    EXPECT_EQ(cell.values()(slot_previous, 3), cleared ? 0.0 : 0.7) << cases[c].depth;
    EXPECT_EQ(cell.values()(slot_previous, 6), cleared ? 0.0 : 0.2) << cases[c].depth;
    EXPECT_EQ(cell.values()(slot_estimation, 3), 0.9);
  }
}

TEST(InitialState, DischargeOnlyStateOnTheDischargeGrid) {
  // The discharge grid covers the first 2 of 3 cells; the ".qybin" file is read on its grid.
  Block k("discharge_only", 3, 1);
  k.fill_unknown(1, 8.0);
  k.fill_unknown(2, 0.5);
  real_array(grid(2, 1, 1.0, 1.0), [](int i, int) {
    return 0.1f * i;
  }).write_array_within_size(k.b.simulation_path + ".qxbin");
  real_array(grid(2, 1, 1.0, 1.0), [](int i, int) {
    return -1.0f * i;
  }).write_array_within_size(k.b.simulation_path + ".qybin");
  read_initial_discharge_arrays(k.b);
  EXPECT_EQ(k.all(1), (std::vector<double>{0.0, 0.0, 8.0}));
  EXPECT_EQ(k.all(2), (std::vector<double>{1.0, 1.0, 0.5}));
  EXPECT_FLOAT_EQ(k.unknown(2, 1, 3), 0.2f);
  EXPECT_EQ(k.unknown(2, 1, 4), -2.0);
  EXPECT_EQ(k.unknown(3, 1, 4), 0.0);
}

TEST(MacroTransfer, IntegersByIndexCoefficientsAndWetIntegrals) {
  Block k("macro", 3, 1, 2.0, 1.0);
  k.b.macro_cells = true;
  // Integer arrays go by index whatever their grid; the last index inside is filled.
  NOLT_INTEGER_2D zones;
  zones.init_from_header_integer_2d(grid(2, 1, 5.0, 5.0, 40.0, 0.0));
  zones.values(1, 1) = 3;
  zones.values(2, 1) = 4;
  k.at(3, 1).coefficients()(2) = -1.0;
  k.b.put_array_values_into_nodes(zones, 2, 2);
  EXPECT_EQ(k.at(1, 1).coefficients()(2), 3.0);
  EXPECT_EQ(k.at(2, 1).coefficients()(2), 4.0);
  EXPECT_EQ(k.at(3, 1).coefficients()(2), -1.0);

  // Fine cells of 1 x 1, two per block cell; cell 3 dry.
  const float depth[] = {1.0f, 0.0f, 2.0f, 4.0f, 0.0f, 0.0f};
  const HEADER_NOLT_ARRAY g = grid(6, 1, 1.0, 1.0);
  const NOLT_REAL_2D h = real_array(g, [&](int i, int) { return depth[i - 1]; });
  NOLT_REAL_2D(h).write_array_within_size(k.b.simulation_path + ".hbin");
  k.b.put_array_values_into_nodes(h, 2, 1);
  EXPECT_EQ(k.all(2), (std::vector<double>{1.0, 6.0, 0.0}));
  const NOLT_REAL_2D q = real_array(g, [](int, int) { return 3.0f; });
  k.b.put_array_values_into_nodes(q, 3, 1);
  EXPECT_EQ(k.all(3), (std::vector<double>{3.0, 1.0, 0.0}));
  // Mode 2: the plain mean, 0 without data; the topography pair is not transferred here.
  NOLT_REAL_2D n = real_array(g, [](int i, int) { return float(i); });
  n.allocate_mask();
  for (int32_t i = 1; i <= 6; ++i) n.mask(i, 1, 1) = i <= 4 ? 1 : 0;
  k.b.put_array_values_into_nodes(n, 1, 2);
  EXPECT_EQ(k.at(1, 1).coefficients()(1), 1.5);
  EXPECT_EQ(k.at(3, 1).coefficients()(1), 0.0);
}

TEST(MacroTransfer, DepthWindowsShiftByTheTranslationDifferenceCoefficientWindowsNever) {
  Block k("macro_shift", 3, 1, 2.0, 1.0);
  k.b.macro_cells = true;
  k.b.translation.x = 3.0;
  // Fine cells of 1 x 1, translated 2 further than the block: every depth window moves one
  // block cell to the left on the fine grid.
  const float depth[] = {1.0f, 0.0f, 2.0f, 4.0f, 0.0f, 0.0f};
  NOLT_REAL_2D h = real_array(grid(6, 1, 1.0, 1.0), [&](int i, int) { return depth[i - 1]; });
  h.translx = 5.0;
  k.b.put_array_values_into_nodes(h, 2, 1);
  EXPECT_EQ(k.unknown(2, 1, 2), 1.0);
  EXPECT_EQ(k.unknown(3, 1, 2), 6.0);
  // Mode 2 takes the cell's own window whatever the translations.
  NOLT_REAL_2D n = real_array(grid(6, 1, 1.0, 1.0), [](int i, int) { return float(i); });
  n.translx = 5.0;
  k.b.put_array_values_into_nodes(n, 1, 2);
  EXPECT_EQ(k.at(1, 1).coefficients()(1), 1.5);
  EXPECT_EQ(k.at(3, 1).coefficients()(1), 5.5);
}

}  // namespace
}  // namespace nolt
