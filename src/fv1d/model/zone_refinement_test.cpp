#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv1d/zones/zones_of_influence.hpp"
#include "fv1d/zones/zones_test_support.hpp"

namespace nolt {
namespace {

using Rectangle = std::array<double, 4>;  // xmin, ymin, xmax, ymax

// The node whose segment starts at x (its upstream border), on a reach along x.
NODE_1D_FV& node_from(NETWORK_1D_FV_PW& network, double x) {
  for (int32_t i = 1; i <= network.node_count; ++i) {
    NODE_1D_FV& n = *network.nodes(i);
    if (std::min(n.first_border->x, n.second_border->x) == x) return n;
  }
  throw std::runtime_error("no node");
}

// Polygon k of the zone for the node starting at starts[k - 1].
void set_polygons(NETWORK_1D_FV_PW& network, const std::vector<double>& starts,
                  const std::vector<Rectangle>& rectangles) {
  network.zones_of_influence = std::make_unique<ZONES>();
  auto* zone = new ZONE;
  for (size_t k = 0; k < rectangles.size(); ++k) {
    const Rectangle& r = rectangles[k];
    VECTOR* p = test::rectangle_polygon(r[0], r[1], r[2], r[3]);
    p->parent_zone = zone;
    zone->vectors.add_vector_to_list(p);
  }
  network.zones_of_influence->zones.add_zone_to_list(zone);
  for (int32_t i = 1; i <= network.node_count; ++i) network.nodes(i)->influence_zone_index = 0;
  for (size_t k = 0; k < starts.size(); ++k)
    node_from(network, starts[k]).influence_zone_index = static_cast<int32_t>(k) + 1;
}

VECTOR& polygon(NETWORK_1D_FV_PW& network, int32_t k) {
  return network.zones_of_influence->zones.zone(1).vectors.vector(k);
}

std::array<double, 5> bounds_and_area(VECTOR& p) {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  p.get_vector_bounds(x0, x1, y0, y1);
  p.compute_area_and_orientation();
  return {x0, y0, x1, y1, std::fabs(p.area)};
}

const char* const no_file =
    " ATTENTION: no relevant topofile in update_zones_of_influence_nodes_1D_FV_pw\n";
const char* const several_files =
    " ATTENTION: more than one relevant topofile in update_zones_of_influence_nodes_1D_FV_pw\n";

// Two nodes along y = 0.3, from x = 0 to 10 and 10 to 20, whose polygons overlap between
// x = 6 and 14, over 1 m cells.
class TwoOverlappingZones : public ::testing::Test {
 protected:
  void SetUp() override {
    network.impose_model_parameters();
    test::mesh_river(network, {{{0, 0.3, 2}, {10, 0.3, 1}, {20, 0.3, 0}}}, 5.0);
    set_polygons(network, {0.0, 10.0}, {{0, -4, 14, 4}, {6, -5, 20, 5}});
    folder = test::temp_dir() / "two_zones";
    std::filesystem::create_directories(folder);
  }
  std::string grid(const std::string& name, double x0, float value) {
    return test::write_grid(folder, name, 24, 12, 1.0, x0, -6.0,
                            [value](double, double) { return value; });
  }
  NETWORK_TOPOGRAPHY_1D files(const std::vector<std::string>& names) {
    NETWORK_TOPOGRAPHY_1D t;
    t.topography_files.allocate(static_cast<int32_t>(names.size()));
    for (size_t k = 0; k < names.size(); ++k) t.topography_files(int32_t(k) + 1) = names[k];
    return t;
  }
  bool unchanged() {
    return bounds_and_area(polygon(network, 1)) == std::array<double, 5>{0, -4, 14, 4, 112} &&
           bounds_and_area(polygon(network, 2)) == std::array<double, 5>{6, -5, 20, 5, 140};
  }

  NETWORK_1D_FV_PW network;
  std::filesystem::path folder;
};

// Every shared cell goes to the node whose segment is nearer: the split falls at x = 10,
// where the segments meet. Node 2 keeps the cells that only its polygon held.
TEST_F(TwoOverlappingZones, SharedCellsGoToTheNearerSegment) {
  ConsoleCapture capture;
  update_zones_of_influence_nodes_1D_FV_pw(network, files({grid("one.bin", -2.0, 1.0f)}));
  EXPECT_EQ(capture.text(), "");
  const auto a = bounds_and_area(polygon(network, 1));
  const auto b = bounds_and_area(polygon(network, 2));
  for (int k = 0; k < 5; ++k) {
    EXPECT_TRUE(test::close(a[k], std::array<double, 5>{0, -4, 10, 4, 80}[k], 1e-9, 0)) << k;
    EXPECT_TRUE(test::close(b[k], std::array<double, 5>{6, -5, 20, 5, 108}[k], 1e-9, 0)) << k;
  }
  // Split once, the pair no longer shares a cell: a second pass changes nothing.
  update_onlytwo_zones_of_influence_1D_FV(network, 1, 2, (folder / "one.bin").string(), -99999.0f);
  EXPECT_EQ(bounds_and_area(polygon(network, 1)), a);
  EXPECT_EQ(bounds_and_area(polygon(network, 2)), b);
}

TEST_F(TwoOverlappingZones, SharedCellsWithoutDataChangeNothing) {
  update_onlytwo_zones_of_influence_1D_FV(network, 1, 2, grid("null.bin", -2.0, -99999.0f),
                                          -99999.0f);
  EXPECT_TRUE(unchanged());
}

// The file of a pair: the one whose extent holds the first vertex (0, -4) of the lower
// polygon, or among several the one with data under it; none or several is a warning and a
// pause, and the pair stays.
TEST_F(TwoOverlappingZones, TheRelevantFileOrAWarning) {
  const std::string data = grid("data.bin", -2.0, 1.0f);
  const std::string other = grid("other.bin", -1.0, 2.0f);
  const std::string empty = grid("empty.bin", -1.0, -99999.0f);
  const std::string away = grid("away.bin", 1.0, 1.0f);  // x from 1: (0, -4) outside
  // x from -24 to 0: (0, -4) on its outer edge, a candidate, but no cell under the overlap.
  const std::string edge = grid("edge.bin", -24.0, 1.0f);
  struct Case {
    std::vector<std::string> names;
    std::string message;
    bool split;
  };
  const std::vector<Case> cases = {
      {{}, no_file, false},
      {{away}, no_file, false},
      {{data, other}, several_files, false},
      {{empty, data}, "", true},
      {{away, data}, "", true},
      {{edge}, "", false},
  };
  for (const Case& c : cases) {
    set_polygons(network, {0.0, 10.0}, {{0, -4, 14, 4}, {6, -5, 20, 5}});
    ConsoleCapture capture;
    update_zones_of_influence_nodes_1D_FV_pw(network, files(c.names));
    EXPECT_EQ(capture.text(), c.message) << c.names.size();
    EXPECT_EQ(unchanged(), !c.split) << c.names.size();
  }
}

// A null value that is no number marks the cells without data as a numeric one does: the
// same split, the same pair left alone over cells without data, the same file chosen among
// two, and a polygon over no data covers none.
TEST_F(TwoOverlappingZones, ANullValueThatIsNoNumberMarksTheCellsWithoutData) {
  const float nan = std::nanf("");
  const std::array<double, 5> kept_1{0, -4, 10, 4, 80};
  const std::array<double, 5> kept_2{6, -5, 20, 5, 108};
  // The outlines follow cell edges: bounds and areas to rounding.
  const auto near = [](const std::array<double, 5>& a, const std::array<double, 5>& b) {
    for (size_t k = 0; k < a.size(); ++k) {
      if (!test::close(a[k], b[k], 1e-9, 0)) return false;
    }
    return true;
  };
  for (const float null : {-99999.0f, nan}) {
    const std::string tag = std::isnan(null) ? "nan" : "numeric";
    const std::string data = grid(tag + "_data.bin", -2.0, 1.0f);
    const std::string empty = grid(tag + "_empty.bin", -1.0, null);
    update_onlytwo_zones_of_influence_1D_FV(network, 1, 2, data, null);
    EXPECT_TRUE(near(bounds_and_area(polygon(network, 1)), kept_1)) << tag;
    EXPECT_TRUE(near(bounds_and_area(polygon(network, 2)), kept_2)) << tag;

    set_polygons(network, {0.0, 10.0}, {{0, -4, 14, 4}, {6, -5, 20, 5}});
    update_onlytwo_zones_of_influence_1D_FV(network, 1, 2, empty, null);
    EXPECT_TRUE(unchanged()) << tag;

    NETWORK_TOPOGRAPHY_1D both = files({empty, data});
    both.topography_null_value = null;
    ConsoleCapture capture;
    update_zones_of_influence_nodes_1D_FV_pw(network, both);
    EXPECT_EQ(capture.text(), "") << tag;
    EXPECT_TRUE(near(bounds_and_area(polygon(network, 1)), kept_1)) << tag;

    NOLT_REAL_2D scratch;
    scratch.file_name = empty;
    EXPECT_FALSE(vector_covers_data_real_2d(scratch, polygon(network, 2), null)) << tag;
    scratch.release();
    scratch.file_name = data;
    EXPECT_TRUE(vector_covers_data_real_2d(scratch, polygon(network, 2), null)) << tag;
    set_polygons(network, {0.0, 10.0}, {{0, -4, 14, 4}, {6, -5, 20, 5}});
  }
}

// The network's own update step between building and writing its zones: without a topography
// file the crossing pair is reported as left unrefined, not passed over without a word.
TEST_F(TwoOverlappingZones, TheNetworkWithoutTopographyReportsTheCrossingPair) {
  ASSERT_EQ(network.topography.count(), 0);
  ConsoleCapture capture;
  network.skip_zones_of_influence_update_1d();
  EXPECT_EQ(capture.text(), no_file);
  EXPECT_TRUE(unchanged());
}

TEST_F(TwoOverlappingZones, NestedOrSingleZonesAreLeftAlone) {
  const std::string data = grid("nested.bin", -2.0, 1.0f);
  set_polygons(network, {0.0, 10.0}, {{0, -4, 20, 4}, {2, -2, 18, 2}});
  ConsoleCapture capture;
  update_zones_of_influence_nodes_1D_FV_pw(network, files({data}));
  EXPECT_EQ(bounds_and_area(polygon(network, 2)), (std::array<double, 5>{2, -2, 18, 2, 64}));
  set_polygons(network, {0.0}, {{0, -4, 20, 4}});
  update_zones_of_influence_nodes_1D_FV_pw(network, files({}));
  EXPECT_EQ(capture.text(), "");
}

// Polygons reaching so far beyond the grid that their window holds more cells than a signed
// 32-bit count stop, naming the topography file and the two zones, and leave the polygons.
TEST_F(TwoOverlappingZones, AWindowBeyondA32BitCountStops) {
  const std::string data = grid("far.bin", -2.0, 1.0f);
  for (const Rectangle& far : {Rectangle{-1e12, -4, 14, 4}, Rectangle{0, -1e12, 14, 4},
                               Rectangle{-1e300, -1e300, 14, 4}}) {
    set_polygons(network, {0.0, 10.0}, {far, {6, -5, 20, 5}});
    ConsoleCapture capture;
    try {
      update_onlytwo_zones_of_influence_1D_FV(network, 1, 2, data, -99999.0f);
      ADD_FAILURE() << far[0] << " " << far[1] << ": no stop";
    } catch (const ProcessStop& s) {
      EXPECT_NE(s.message().find(data + ": the cells under the zones of influence 1 and 2"),
                std::string::npos)
          << s.message();
    }
    EXPECT_EQ(bounds_and_area(polygon(network, 2)), (std::array<double, 5>{6, -5, 20, 5, 140}));
  }
}

// A territory cut in two by the other node's cells keeps its first piece in row order, with
// the warning: node 1's cells (x 0 to 10) run across node 2's polygon from side to side.
TEST_F(TwoOverlappingZones, ATerritoryInTwoPiecesKeepsTheFirst) {
  set_polygons(network, {0.0, 10.0}, {{0, -6, 10, 6}, {-2, -6, 22, 6}});
  ConsoleCapture capture;
  update_onlytwo_zones_of_influence_1D_FV(network, 1, 2, grid("pieces.bin", -2.0, 1.0f), -99999.0f);
  EXPECT_EQ(capture.text(), " ATTENTION: plusieurs zones dans update_onlytwo_zones_of_influence_1D_FV\n");
  EXPECT_EQ(bounds_and_area(polygon(network, 1)), (std::array<double, 5>{0, -6, 10, 6, 120}));
  // The strip west of node 1 comes first in the scan from column 1.
  EXPECT_EQ(bounds_and_area(polygon(network, 2)), (std::array<double, 5>{-2, -6, 0, 6, 24}));
}

// Two pieces of node 1's cells that touch only at a corner are one patch: a staircase of cells
// without data (x 2 to 3 below y = 1, x 3 to 4 above it) crosses node 1's segment, and both
// pieces hold part of it. The node keeps both pieces (the 19 cells west of the staircase and the
// 53 east of it, up to x = 10) without a warning, in one polygon through their shared corner
// (3, 1); the outline of one piece alone dropped the other from the node's zone.
TEST_F(TwoOverlappingZones, PiecesMeetingAtACornerStayInTheNodesZone) {
  const std::string file = test::write_grid(folder, "corner.bin", 24, 12, 1.0, -2.0, -6.0, [](double x, double y) {
    const bool stair = (x > 2 && x < 3 && y < 1) || (x > 3 && x < 4 && y > 1);
    return stair ? -99999.0f : 1.0f;
  });
  ConsoleCapture capture;
  update_onlytwo_zones_of_influence_1D_FV(network, 1, 2, file, -99999.0f);
  EXPECT_EQ(capture.text(), "");
  const auto a = bounds_and_area(polygon(network, 1));
  const auto b = bounds_and_area(polygon(network, 2));
  for (int k = 0; k < 5; ++k) {
    EXPECT_TRUE(test::close(a[k], std::array<double, 5>{0, -4, 10, 4, 72}[k], 1e-9, 0)) << k;
    EXPECT_TRUE(test::close(b[k], std::array<double, 5>{6, -5, 20, 5, 108}[k], 1e-9, 0)) << k;
  }
  // Every cell with data of either piece lies inside the polygon, no cell of the staircase does.
  NOLT_REAL_2D cells;
  cells.init_header_values(1, 24, 12, 1.0, 1.0, -2.0, -6.0, 0.0, 0.0);
  cells.allocate_real_2d();
  cells.reset_mask();
  cells.list_cells_inside_vector(polygon(network, 1));
  int32_t inside = 0;
  for (int32_t j = 1; j <= 12; ++j)
    for (int32_t i = 1; i <= 24; ++i) {
      if (!mask_flag(cells.mask(i, j, 1))) continue;
      ++inside;
      const double x = -2.5 + i, y = -6.5 + j;
      EXPECT_FALSE((x > 2 && x < 3 && y < 1) || (x > 3 && x < 4 && y > 1)) << x << " " << y;
    }
  EXPECT_EQ(inside, 72);
}

// A river network whose zones of influence are refined on its topography (the network's own
// step between building the polygons and writing them), or not.
class RefinedNetwork : public NETWORK_1D_FV_PW {
 public:
  void skip_zones_of_influence_update_1d() override {
    if (refine) NETWORK_1D_FV_PW::skip_zones_of_influence_update_1d();
  }
  bool refine = true;
};

// A bend of the second reach (never merged), whose polygons cross, set up from the skeleton
// and refined over its grid: in the file written, no cell with data lies inside two polygons,
// and a cell that two polygons shared near the axis lies inside one.
TEST(ZoneRefinement, BendOfTheSecondReach) {
  const std::filesystem::path folder = test::temp_dir() / "bend";
  std::filesystem::create_directories(folder);
  const std::string grid_file =
      test::write_grid(folder, "bend.bin", 100, 100, 0.5, 90.0, -20.0,
                       [](double x, double y) { return 1.0 + 0.01 * x + 0.02 * y; });
  // The cells inside each polygon of the written zones, counted per cell.
  NOLT_REAL_2D grid;
  grid.read_array(grid_file);
  const auto set_up = [&](bool refine) {
    RefinedNetwork network;
    network.refine = refine;
    network.topography.topography_files.allocate(1);
    network.topography.topography_files(1) = grid_file;
    network.set_simulation_paths(folder.string() + "/", "river");
    test::add_zone(network.skeleton,
                   {{{-100, 0, 9}, {-90, 0, 8}, {-80, 0, 7}},
                    {{100, 0, 4}, {110, 0, 3}, {120, 0, 2}, {120, 10, 1}, {120, 20, 0}}});
    network.influence_distance = 15.0;
    ConsoleCapture capture;
    network.write_zones_of_influence_1d();
    ZONES written;
    written.read_zones_file((folder / "river_zoneof_influence.vec").string());
    EXPECT_EQ(written.zones.zone(1).vectors.count, network.zones_of_influence->zones.zone(1).vectors.count);
    Array2<int32_t> count(grid.nbx, grid.nby);
    count.fill(0);
    ZONE& zone = written.zones.zone(1);
    for (int32_t k = 1; k <= zone.vectors.count; ++k) {
      grid.mask_cells_inside_vector(zone.vectors.vector(k));
      for (int32_t j = 1; j <= grid.nby; ++j)
        for (int32_t i = 1; i <= grid.nbx; ++i) count(i, j) += mask_flag(grid.mask(i, j, 1)) ? 1 : 0;
    }
    return count;
  };
  const Array2<int32_t> before = set_up(false);
  int32_t shared = 0;
  for (int64_t c = 0; c < before.size(); ++c) shared += before.data()[c] >= 2 ? 1 : 0;
  ASSERT_GT(shared, 10);
  const Array2<int32_t> after = set_up(true);
  int32_t near_axis = 0;
  for (int32_t j = 1; j <= grid.nby; ++j) {
    for (int32_t i = 1; i <= grid.nbx; ++i) {
      EXPECT_LE(after(i, j), 1) << i << ", " << j;
      double x = 0, y = 0;
      grid.get_xy_from_ij(i, j, x, y);
      // Distance to the axis: along y = 0 from x = 100 to 120, then along x = 120 to y = 20.
      const double along_x = std::hypot(x - std::clamp(x, 100.0, 120.0), y);
      const double along_y = std::hypot(x - 120.0, y - std::clamp(y, 0.0, 20.0));
      if (before(i, j) >= 2 && std::min(along_x, along_y) < 2.0) {
        EXPECT_EQ(after(i, j), 1) << i << ", " << j;
        ++near_axis;
      }
    }
  }
  EXPECT_GT(near_axis, 0);
}

}  // namespace
}  // namespace nolt
