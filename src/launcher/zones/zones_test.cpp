#include "launcher/zones/zones.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "launcher/launcher/launcher_test_support.hpp"
#include "launcher/zones/zone_geometry.hpp"

namespace nolt {
namespace {

using test::analytic;
using test::LauncherFolder;

class LauncherZones : public LauncherFolder {
 protected:
  void SetUp() override {
    LauncherFolder::SetUp();
    test::give_analytic_instances(launcher, 2, folder());
    launcher.nb_simulations = 5;
  }
  LAUNCHER launcher;
};

TEST_F(LauncherZones, PointsFromTheFirstInstanceRegisteredOnEveryInstance) {
  PARAMETER_ZONE zone;
  zone.init_parameter_zone("", "", 0, 1, 13, launcher);
  EXPECT_EQ(zone.exchange_points.vertex_count, test::AnalyticModel::place_count);
  EXPECT_EQ(zone.exchange_points.vertices(3).key, 3);
  EXPECT_EQ(zone.exchange_points.vertices(3).y, 30.0);
  EXPECT_EQ(analytic(launcher, 1).coordinate_requests, 1);
  EXPECT_EQ(analytic(launcher, 2).coordinate_requests, 0);
  for (int32_t i : {1, 2}) {
    ASSERT_EQ(analytic(launcher, i).registered_kinds.size(), 1u);
    EXPECT_EQ(analytic(launcher, i).registered_kinds[0], std::make_pair(13, 1));
  }
  EXPECT_EQ(zone.exchange_handle.list_index, 1);
  EXPECT_EQ(zone.exchange_handle.nb_values_per_point, 16);
  // Exchange kind 4 registers nothing and keeps one infiltration reference per instance.
  PARAMETER_ZONE infiltration;
  write("zone.txt", "3\n");
  infiltration.init_parameter_zone(path("zone.txt"), "", 4, 4, 41, launcher);
  EXPECT_EQ(infiltration.exchange_points.vertex_count, 0);
  EXPECT_EQ(infiltration.infiltration_zones.size(), 2);
  EXPECT_EQ(analytic(launcher, 1).registered_kinds.size(), 1u);
}

TEST_F(LauncherZones, ValuesAddedAndReplaced) {
  PARAMETER_ZONE zone;
  zone.add_parameter_zone_values({});
  EXPECT_EQ(zone.values.count, 0);
  const double three[] = {1, 2, 3};
  const bool flags[] = {true, false, true};
  zone.add_parameter_zone_values(three, std::span<const bool>(flags));
  zone.add_parameter_zone_values(three);
  EXPECT_EQ(zone.values.count, 6);
  EXPECT_EQ(zone.value_flags.count, 3);
  EXPECT_EQ(zone.value_flags.values(2), 0);
  const double replacement[] = {7, 8, 9};
  zone.replace_parameter_zone_values(replacement, 4);
  ASSERT_EQ(zone.values.count, 12);
  EXPECT_EQ(zone.values.values(6), 3.0);
  EXPECT_EQ(zone.values.values(9), 0.0);
  EXPECT_EQ(zone.values.values(10), 7.0);
  EXPECT_EQ(zone.values.values(12), 9.0);
}

TEST_F(LauncherZones, GeometryKinds) {
  write("segments.txt", "2\n2 0\n0 0\n5 1 1 1 extra\n");
  write("empty.txt", "0\n");
  const struct {
    int8_t kind;
    std::string file;
    std::vector<int32_t> keys;
  } cases[] = {
      {0, "", {1, 2, 3, 4, 5, 6}},
      {1, "segments.txt", {2, 5}},
      {1, "empty.txt", {}},
      {7, "segments.txt", {}},
  };
  for (const auto& c : cases) {
    PARAMETER_ZONE zone;
    zone.init_parameter_zone(c.file.empty() ? "" : path(c.file), "", c.kind, 1, 7, launcher);
    ASSERT_EQ(zone.exchange_points.vertex_count, static_cast<int32_t>(c.keys.size())) << c.file;
    for (size_t p = 0; p < c.keys.size(); ++p) {
      EXPECT_EQ(zone.exchange_points.vertices(static_cast<int64_t>(p) + 1).key, c.keys[p]);
    }
  }
}

TEST_F(LauncherZones, ASegmentTableWithABadRecordStopsNamingIt) {
  write("bad.txt", "2\n1 2 3 4\n1 x\n");
  PARAMETER_ZONE zone;
  ConsoleCapture console;
  EXPECT_THROW(zone.init_parameter_zone(path("bad.txt"), "", 1, 1, 7, launcher), ProcessStop);
  EXPECT_NE(console.text().find("bad.txt at record 3"), std::string::npos);
}

TEST_F(LauncherZones, AShorterVertexListKeepsTheLargerArray) {
  EXCHANGE_ZONE zone;
  zone.set_nb_exchange_points(5);
  DYNAMIC_LIST_OF_VERTEX list;
  list.init_vertex_list();
  VERTEX a, b;
  a.set_vertex(1.5, 2.5);
  a.key = 8;
  b.set_vertex(3, 4);
  list.add_vertex_to_list(a);
  list.add_vertex_to_list(b);
  zone.set_exchange_points_from_vertices(list);
  EXPECT_EQ(zone.exchange_points.vertex_count, 2);
  EXPECT_EQ(zone.exchange_points.vertices.size(), 5);
  EXPECT_EQ(zone.exchange_points.vertices(1).key, 8);
  EXPECT_EQ(zone.exchange_points.vertices(1).y, 2.5);
  list.deallocate_vertex_list();
}

TEST_F(LauncherZones, ExtractionListsAndSortedPointValues) {
  EXTRACT_ZONE zone;
  write("segments.txt", "3\n1 0 0 0\n2 0 0 0\n3 0 0 0\n");
  zone.init_extract_zone(path("segments.txt"), "ignored", 1, 1, 7, launcher);
  ASSERT_EQ(zone.nb_extracted_points, 3);
  test::AnalyticModel& model = analytic(launcher, 1);
  for (int32_t k : {5, 2}) {
    // The model's values at the three points: 10 k + p in column 1.
    for (int64_t p = 1; p <= 3; ++p) model.lists[0](p, 1) = 10.0 * k + p;
    zone.record_extract_zone_values(model, k);
  }
  EXPECT_EQ(zone.extracted_values(1).count, 2);
  EXPECT_EQ(zone.extracted_simulations.values(1), 5);
  EXPECT_EQ(zone.extracted_simulations.values(2), 2);
  Array1<double> sorted;
  zone.get_sorted_point_values(sorted, 2, 3);
  EXPECT_EQ(sorted(1), 23.0);
  EXPECT_EQ(sorted(2), 53.0);
  // An extraction zone without point has no list.
  EXTRACT_ZONE none;
  none.init_extract_zone("", "", 9, 1, 7, launcher);
  EXPECT_EQ(none.nb_extracted_points, 0);
}

}  // namespace
}  // namespace nolt
