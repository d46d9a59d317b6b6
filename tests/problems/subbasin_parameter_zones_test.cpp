// A launcher's parameter zone acting on one sub-basin of a distributed hydrological model: the
// columns of the model's parameter matrix that the zone writes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hbv_chain.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "launcher/launcher/launcher.hpp"
#include "launcher/zones/zones.hpp"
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

}  // namespace
}  // namespace nolt
