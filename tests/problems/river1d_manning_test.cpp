// Uniform flow in a prismatic rectangular channel: width b, Manning coefficient n, bed slope
// S0, discharge Q. Far from the outlet the flow is at Manning's normal depth hn, the depth at
// which the friction slope equals the bed slope:
//
//   Q = (1 / n) A R^(2/3) sqrt(S0),   A = b hn,   R = A / (b + 2 hn).
//
// The channel, 10 km in 50 m cells, b = 10 m, n = 0.03, S0 = 0.001, takes Q = 20 m3/s at its
// upstream end and the depth 1.645567 m at its outlet; started from a still deeper state it
// runs from its files to steady state.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "results/set_1d/nolt_results_1d.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// Manning's normal depth by bisection on the discharge it carries.
double manning_normal_depth(double q, double b, double n, double slope) {
  double low = 1e-6, high = 100.0;
  for (int k = 0; k < 200; ++k) {
    const double h = 0.5 * (low + high);
    const double area = b * h;
    const double carried = area * std::pow(area / (b + 2.0 * h), 2.0 / 3.0) * std::sqrt(slope) / n;
    (carried < q ? low : high) = h;
  }
  return 0.5 * (low + high);
}

TEST(River1dProblems, ManningNormalDepth) {
  test::RiverThreads threads(2);
  const double q = 20.0, b = 10.0, n = 0.03, slope = 0.001, length = 10000.0;
  const int32_t cells = 200;
  const double hn = manning_normal_depth(q, b, n, slope);
  ASSERT_TRUE(test::close(hn, 1.645567, 1e-6, 0.0)) << hn;

  test::RiverFolder f;
  f.folder = test::temp_dir() / "manning";
  f.reaches = {test::straight_reach(0, 0, 20.0, length, 0, 20.0 - slope * length, cells)};
  f.write_skeleton();
  f.write_parameters(test::run_parameters(100000.0, 25000.0, 2, 0.8));
  f.write_uniform(".width", b);
  f.write_uniform(".rough", n);
  f.write_uniform(".hini", 2.5);
  f.write_uniform(".qini", 0.0);
  f.write_conditions({{1, 1, 3, q}, {1, -1, 1, 1.645567}});
  const std::unique_ptr<NETWORK_1D_FV_PW> network = create_network_by_kind_1d(network_kind_pure_water);
  run_network_simulation_1d(*network, f.folder.string() + "/", f.name);
  ASSERT_EQ(network->node_count, cells);
  for (int32_t i = 1; i <= cells / 2; ++i)
    EXPECT_TRUE(test::close(*network->nodes(i)->section_values(2), hn, 0.0, 1e-5)) << i;
  for (int32_t i = 1; i <= cells; ++i)
    EXPECT_TRUE(test::close(network->nodes(i)->unknowns(3).start_value, q, 0.0, 1e-8)) << i;

  // The stored last step holds the same state in single precision.
  NOLT_RESULTS_1D results;
  results.read_header_1d((f.folder / "network1").string());
  ASSERT_GE(results.nb_steps, 2);
  double time = 0.0;
  Array1<double> a, qs, h;
  results.read_time_step_1d(results.nb_steps, time, a, qs, h);
  EXPECT_TRUE(test::close(time, 100000.0, 1e-6, 0.0)) << time;
  ASSERT_EQ(h.size(), cells);
  for (int32_t i = 1; i <= cells; ++i) {
    EXPECT_TRUE(test::close(h(i), *network->nodes(i)->section_values(2), 0.0, 1e-6)) << i;
    EXPECT_TRUE(test::close(qs(i), q, 0.0, 1e-6)) << i;
  }
}

}  // namespace
}  // namespace nolt
