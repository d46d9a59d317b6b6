// A straight horizontal trapezoidal channel taken from its terrain model: bottom width b =
// 10 m at the invert z0 = 2 m, side slopes of m = 2 horizontal for 1 vertical, cells of 0.1 m.
// A node's section relation integrates the cells under its zone of influence level by level;
// its wetted area at depth h is the trapezoid's
//     A(h) = (b + m h) h = (10 + 2 h) h,
// within 2 % above h = 0.5 m (the cells' elevations are those of their centres), its top width
//     B(h) = b + 2 m h = 10 + 4 h
// to 0.2 m, and its bed level is the invert.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "fv1d/zones/zones_of_influence.hpp"
#include "fv1d/zones/zones_test_support.hpp"

namespace nolt {
namespace {

TEST(TopographyRelations1d, TrapezoidalChannelAreas) {
  const std::filesystem::path folder = test::temp_dir() / "trapezoid";
  std::filesystem::create_directories(folder);
  NETWORK_1D_FV_PW network;
  network.impose_model_parameters();
  test::mesh_river(network, {{{0, 0, 4}, {10, 0, 3}, {20, 0, 2}, {30, 0, 1}, {40, 0, 0}}}, 12.0);
  network.merge_crossing_influence_lines_1d();
  network.build_zones_of_influence_1d();
  NETWORK_TOPOGRAPHY_1D topography;
  topography.topography_files.allocate(1);
  topography.topography_files(1) = test::write_grid(folder, "channel.bin", 400, 300, 0.1, 0.0, -15.0,
                                                   [](double, double y) {
                                                     const double a = std::fabs(y);
                                                     return 2.0 + (a > 5.0 ? (a - 5.0) / 2.0 : 0.0);
                                                   });
  ConsoleCapture capture;
  initialise_unk_topo_and_tabrel_from_topo_array(network, topography);
  EXPECT_EQ(capture.text().find("CAUTION"), std::string::npos);
  for (int32_t i = 1; i <= network.node_count; ++i) {
    const NODE_1D_FV& node = *network.nodes(i);
    ASSERT_TRUE(node.relation) << i;
    EXPECT_EQ(node.unknowns(1).start_value, 2.0) << i;
    int32_t checked = 0;
    for (int32_t row = 1; row <= node.relation->row_count; ++row) {
      const double h = node.relation->values(row, 1);
      const double area = node.relation->values(row, 2);
      // The polygons reach 12 m from the axis: the banks stand up to a depth of 3.5 m.
      if (h < 0.5 || h > 3.0) continue;
      EXPECT_TRUE(test::close(area, (10.0 + 2.0 * h) * h, 0.0, 0.02)) << i << " h " << h;
      // The top width b + 2 m h, to the half cell on each bank that a level group spans.
      EXPECT_TRUE(test::close(node.relation->values(row, 3), 10.0 + 4.0 * h, 0.2, 0.0))
          << i << " h " << h;
      ++checked;
    }
    EXPECT_GE(checked, 20) << i;
  }
}

}  // namespace
}  // namespace nolt
