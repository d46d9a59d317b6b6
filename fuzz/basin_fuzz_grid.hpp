#pragma once
// The small drainage basin that the basin fuzz programs read their files onto: 8 x 6 cells of
// 25 m at (1000, 2000), every cell active but the outer ring, elevations falling towards
// (2, 2).

#include "hydrology/basin/basin_test_support.hpp"

namespace nolt::fuzz {

inline void make_fuzz_basin(DRAINAGE_BASIN& basin, const std::string& folder) {
  basin.set_simulation_paths(folder, "basin");
  test::make_basin(basin, 8, 6, 25.0, [](int32_t i, int32_t j) { return test::inner_cells(i, j, 8, 6); },
                   [](int32_t i, int32_t j) { return 10.0 * (i + j); }, 1000.0, 2000.0);
}

}  // namespace nolt::fuzz
