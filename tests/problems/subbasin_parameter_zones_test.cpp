// A launcher's parameter zone acting on one sub-basin of a distributed hydrological model: the
// columns of the model's parameter matrix that the zone writes.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hbv_chain.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "launcher/launcher/launcher.hpp"
#include "launcher/zones/zones.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using hbv_problem::VariantScope;

// A distributed model of `count` VHM sub-basins (12 columns each: identifiers 20 to 28, then
// 31, 30, 29), computed in their numbering order.
std::unique_ptr<DISTRIBUTED_HYDRO_MODEL> vhm_basin(int32_t count) {
  auto d = std::make_unique<DISTRIBUTED_HYDRO_MODEL>();
  d->subbasin_models.allocate(count);
  d->computation_order.init_list_of_integer();
  for (int32_t j = 1; j <= count; ++j) {
    auto m = std::make_unique<HYDRO_MODEL>();
    m->set_simulation_paths(test::temp_dir().string() + "/", "basin" + std::to_string(j));
    m->model_code = 2;
    m->time_step = 3600.0;
    m->simulation_end = 3 * 3600;
    m->nb_time_steps = 4;
    m->initialise_model();
    d->subbasin_models(j) = std::move(m);
    d->computation_order.add_to_list_of_integer(j);
  }
  return d;
}

std::vector<int32_t> positions(const PARAMETER_ZONE& zone) {
  return std::vector<int32_t>(zone.vertex_indices.begin(), zone.vertex_indices.end());
}

const std::string warning =
    " WARNING : So far this function were particularly built for nb_vertex = 1. Please check if "
    "everything is behaving correctly\n If nb_vertex \n";

TEST(SubbasinParameterZones, ASubbasinNumberKeepsThatSubbasinsPositionsOnly) {
  VariantScope variant(LibraryVariant::nolt_dll);
  ConsoleCapture console;
  LAUNCHER launcher;
  launcher.instances.allocate(1);
  launcher.instances(1).model = vhm_basin(3);
  PARAMETER_ZONE zone;
  zone.launcher = &launcher;
  zone.type_of_data = 21;  // "Uevap", carried by every sub-basin
  collect_subbasin_vertex_indices(zone);
  EXPECT_EQ(positions(zone), (std::vector<int32_t>{2, 14, 26}));
  // A second selection replaces the first.
  int32_t second = 2;
  collect_subbasin_vertex_indices(zone, second);
  EXPECT_EQ(positions(zone), std::vector<int32_t>{14});
  EXPECT_EQ(second, 2);
  collect_subbasin_vertex_indices(zone, 0);
  EXPECT_EQ(positions(zone), (std::vector<int32_t>{2, 14, 26}));
  // No sub-basin of that number, or no column of that kind: nothing, and nothing said.
  console.clear();
  collect_subbasin_vertex_indices(zone, 4);
  EXPECT_EQ(zone.vertex_indices.size(), 0);
  zone.type_of_data = 7;
  collect_subbasin_vertex_indices(zone);
  EXPECT_EQ(zone.vertex_indices.size(), 0);
  EXPECT_EQ(console.text(), "");
}

TEST(SubbasinParameterZones, InstancesWithoutOneRowWarnAndPositionsComeFromTheFirst) {
  VariantScope variant(LibraryVariant::nolt_dll);
  ConsoleCapture console;
  {
    // Two instances of a model without parameters: a warning each, no position.
    LAUNCHER launcher;
    launcher.instances.allocate(2);
    for (int32_t i = 1; i <= 2; ++i) launcher.instances(i).model = vhm_basin(0);
    PARAMETER_ZONE zone;
    zone.launcher = &launcher;
    zone.type_of_data = 21;
    console.clear();
    collect_subbasin_vertex_indices(zone);
    EXPECT_EQ(console.text(), warning + warning);
    EXPECT_EQ(zone.vertex_indices.size(), 0);
  }
  {
    // The second instance warns; the positions are the first instance's.
    LAUNCHER launcher;
    launcher.instances.allocate(2);
    launcher.instances(1).model = vhm_basin(2);
    launcher.instances(2).model = vhm_basin(0);
    PARAMETER_ZONE zone;
    zone.launcher = &launcher;
    zone.type_of_data = 29;
    console.clear();
    collect_subbasin_vertex_indices(zone, 2);
    EXPECT_EQ(console.text(), warning);
    EXPECT_EQ(positions(zone), std::vector<int32_t>{24});
  }
}

// The values of the model's parameter matrix: row 1 of its listed columns.
std::vector<double> parameter_row(DISTRIBUTED_HYDRO_MODEL& d, int32_t n) {
  std::vector<double> row(static_cast<size_t>(n), -1.0);
  d.get_parameter_values_distributed_hydro_model(row.data(), 1, n);
  return row;
}

TEST(SubbasinParameterZones, AZoneValueReachesItsSubbasinThroughTheParameterMatrix) {
  // In the hydrology libraries the basin's exchange list counts the listed columns and its
  // exchanged values are the parameter matrix, row 1, the sub-basins' columns one after the
  // other.
  for (const LibraryVariant v : {LibraryVariant::nolt_dll, LibraryVariant::nolt_hydrology}) {
    VariantScope variant(v);
    ConsoleCapture console;
    std::unique_ptr<DISTRIBUTED_HYDRO_MODEL> d = vhm_basin(3);
    std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> points = d->get_exchange_coordinates(0);
    std::array<int32_t, 2> handle{};
    d->make_exchange_lists(1, 0, *points, handle);
    ASSERT_EQ(handle[1], 36);
    const std::vector<double> before = parameter_row(*d, 36);
    std::vector<double> got(36, -1.0);
    d->get_values_for_exchange(got.data(), 1, 36, handle[0]);
    EXPECT_EQ(got, before);
    // "Uevap" of sub-basin 3 changed through a put, the other columns put back as they were.
    got[25] += 0.5;
    d->put_values_from_exchange(got.data(), 1, 36, handle[0]);
    EXPECT_EQ(parameter_row(*d, 36), got);
    if (v != LibraryVariant::nolt_dll) continue;
    // NoltDll's launcher: a zone of "Uevap" on sub-basin 2 changes column 14 and no other.
    PARAMETER_ZONE zone;
    zone.type_of_data = 21;
    zone.type_of_exchange = 1;
    zone.set_nb_exchange_points(1);
    zone.exchange_handle.list_index = handle[0];
    zone.exchange_handle.nb_values_per_point = handle[1];
    zone.vertex_indices.allocate(1);
    zone.vertex_indices(1) = 14;
    zone.values.init_list_of_double(2);
    const double uevap = before[13] + 0.25;
    zone.add_parameter_zone_values(std::vector<double>{uevap});
    zone.impose_parameter_zone_value(1, 1, *d);
    std::vector<double> expected = got;
    expected[13] = uevap;
    EXPECT_EQ(parameter_row(*d, 36), expected);
  }
}

}  // namespace
}  // namespace nolt
