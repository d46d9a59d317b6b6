// The M1 backwater curve: the channel of the uniform-flow case (b 10 m, n 0.03, S0 0.001,
// Q 20 m3/s), 5 km long, held at 3.0 m at its outlet. The steady depths obey
//
//   dh/dx = (S0 - Sf) / (1 - Fr^2),
//
// integrated by scipy's solve_ivp (backwater_m1.py writes backwater_m1.txt beside this file:
// the depth at every node centre of cells of 50, 25 and 12.5 m, solved to rtol 1e-11, so its
// error is far below the scheme's). The first-order scheme's largest depth error stays below
// 0.0007 x the cell size and falls as the cell size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "backwater_answers.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

TEST(River1dProblems, BackwaterAgainstScipy) {
  test::RiverThreads threads(2);
  const auto answers = test::read_backwater_answers(RIVER1D_BACKWATER_ANSWERS);
  ASSERT_EQ(answers.size(), 3u);
  const double length = 5000.0, slope = 0.001;
  std::vector<double> dxs, errors;
  for (int32_t cells : {100, 200, 400}) {
    const std::map<double, double>& exact = answers.at(cells);
    ASSERT_EQ(exact.size(), static_cast<size_t>(cells));
    test::RiverFolder f;
    f.folder = test::temp_dir() / ("backwater" + std::to_string(cells));
    f.reaches = {test::straight_reach(0, 0, 10.0, length, 0, 10.0 - slope * length, cells)};
    f.write_skeleton();
    f.write_parameters(test::run_parameters(60000.0, 1e9, 2, 0.4));
    f.write_uniform(".width", 10.0);
    f.write_uniform(".rough", 0.03);
    f.write_uniform(".hini", 2.0);
    f.write_uniform(".qini", 20.0);
    f.write_conditions({{1, 1, 3, 20.0}, {1, -1, 1, 3.0}});
    NETWORK_1D_FV_PW network;
    run_network_simulation_1d(network, f.folder.string() + "/", f.name);
    double worst = 0.0;
    for (int32_t i = 1; i <= network.node_count; ++i) {
      const NODE_1D_FV& node = *network.nodes(i);
      const auto at = exact.lower_bound(node.x - 1e-6);
      ASSERT_NE(at, exact.end());
      ASSERT_NEAR(at->first, node.x, 1e-6);
      worst = std::max(worst, std::fabs(*node.section_values(2) - at->second));
    }
    const double dx = length / cells;
    EXPECT_LT(worst, 0.0007 * dx) << cells;
    dxs.push_back(dx);
    errors.push_back(worst);
  }
  for (size_t k = 1; k < errors.size(); ++k) {
    const double order = std::log(errors[k - 1] / errors[k]) / std::log(dxs[k - 1] / dxs[k]);
    EXPECT_GE(order, 0.9) << k;
    EXPECT_LE(order, 1.1) << k;
    std::printf("Backwater largest errors %.6g -> %.6g m, observed order %.3f\n", errors[k - 1],
                errors[k], order);
  }
}

}  // namespace
}  // namespace nolt
