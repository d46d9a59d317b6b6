// The data files of a residence-time block on a channel of four cells: which file each
// quantity comes from, and the grid every file is read on.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/transport/residence_time_test_support.hpp"
#include "mesh/root/infiltration_zones.hpp"

namespace nolt {
namespace {

using test::CHANNEL;

TEST(ResidenceTimeDataFiles, EachQuantityFromItsFile) {
  struct Case {
    const char* name;
    std::function<void(const std::string& dir, const CHANNEL& c)> files;
    double bed, depth, qx, qy, fifth, coefficient;
  };
  const auto uniform = [](const CHANNEL& c, float v, const std::string& file) {
    test::channel_array(c, [&](int32_t i, int32_t j) { return test::in_channel(c, i, j) ? v : 0.0f; })
        .write_array_within_size(file);
  };
  const Case cases[] = {
      // Without ".conc" unknown 5 starts as the depth; coefficient 3 is left as it was (0).
      {"stored flow", [](const std::string&, const CHANNEL&) {}, 0.0, 1.0, 0.5, 0.0, 1.0, 0.0},
      {"b files first",
       [&](const std::string& dir, const CHANNEL& c) {
         uniform(c, 3.0f, dir + "simul.hbinb");
         uniform(c, 0.25f, dir + "simul.qxbinb");
         uniform(c, 0.125f, dir + "simul.qybinb");
       },
       0.0, 3.0, 0.25, 0.125, 3.0, 0.0},
      {"transported quantity",
       [&](const std::string& dir, const CHANNEL& c) { uniform(c, 7.0f, dir + "simul.conc"); },
       0.0, 1.0, 0.5, 0.0, 7.0, 0.0},
      {"coefficient",
       [&](const std::string& dir, const CHANNEL& c) { uniform(c, 0.75f, dir + "simul.coeff"); },
       0.0, 1.0, 0.5, 0.0, 1.0, 0.75},
      // No header beside the bed: the grid is the mask's, the values still the bed file's,
      // and the raw values of every file are read on it (their own headers unread).
      {"grid of the mask",
       [&](const std::string& dir, const CHANNEL& c) {
         uniform(c, 0.5f, dir + "simul.top");
         std::filesystem::remove(dir + "simul.top.txt");
         test::write_file(dir + "simul.hbin.txt", "not a header\n");
       },
       0.5, 1.0, 0.5, 0.0, 1.0, 0.0},
  };
  ConsoleCapture quiet;
  for (const Case& k : cases) {
    CHANNEL c;
    c.length = 4;
    const std::string dir = test::channel_folder(k.name, c);
    k.files(dir, c);
    std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block = test::residence_time_block(dir);
    for (int32_t i = 2; i <= 5; ++i) {
      const NODE_2D_PURE_WATER& cell =
          *block->block_nodes(CELL_NUMBERS(block->node_numbers, *block).get(i, 2));
      const UNKNOWN_TRIPLES u = cell.values();
      EXPECT_EQ(u.previous(1), k.bed) << k.name;
      EXPECT_EQ(u.previous(2), k.depth) << k.name;
      EXPECT_EQ(u.previous(3), k.qx) << k.name;
      EXPECT_EQ(u.previous(4), k.qy) << k.name;
      EXPECT_EQ(u.previous(5), k.fifth) << k.name;
      EXPECT_EQ(cell.coefficients()(3), k.coefficient) << k.name;
    }
    EXPECT_EQ(block->infiltration_zones.nb_zones, 0) << k.name;
  }
  // No message of its own: nothing beyond what the rest of the initialisation writes.
  EXPECT_EQ(quiet.text().find("Missing file"), std::string::npos) << quiet.text();
}

TEST(ResidenceTimeDataFiles, ZonesFromTheTableBeforeTheList) {
  CHANNEL c;
  c.length = 4;
  const std::string dir = test::channel_folder("zones", c);
  test::channel_array(c, [](int32_t i, int32_t j) { return j == 2 && i == 3 ? 1.0f : 0.0f; })
      .write_array_within_size(dir + "simul.inf");
  test::write_file(dir + "simul.infil", "1\nzone.txt\n");
  test::write_file(dir + "zone.txt", "2\n0 -0.25\n100 -0.25\n");
  ConsoleCapture quiet;
  {
    std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block = test::residence_time_block(dir);
    ASSERT_EQ(block->infiltration_zones.nb_zones, 1);
    EXPECT_EQ(block->infiltration_zones.zone(1).values(1, 2), -0.25);
  }
  test::write_file(dir + "simul.fil", "1\n0 -0.5\n100 -0.5\n");
  std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block = test::residence_time_block(dir);
  ASSERT_EQ(block->infiltration_zones.nb_zones, 1);
  EXPECT_EQ(block->infiltration_zones.zone(1).values(1, 2), -0.5);
  // A missing stored-flow file ends the run at its reading.
  std::filesystem::remove(dir + "simul.qybin");
  EXPECT_THROW(test::residence_time_block(dir), ProcessStop);
}

// A zone of water that the zone grid gives no cell would bring it into none: the set-up stops
// naming the grid, the zone and the series file.
TEST(ResidenceTimeDataFiles, AZoneOfDischargeOnNoCellStops) {
  CHANNEL c;
  c.length = 4;
  const std::string dir = test::channel_folder("zone_off_grid", c);
  test::channel_array(c, [](int32_t, int32_t) { return 0.0f; })
      .write_array_within_size(dir + "simul.inf");
  test::write_file(dir + "simul.fil", "1\n0 -0.5\n100 -0.5\n");
  ConsoleCapture quiet;
  try {
    test::residence_time_block(dir);
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_EQ(e.message(), "Error in the file " + dir + "simul.inf" +
                               " : no cell of the model takes the infiltration zone 1 of " + dir +
                               "simul.fil, whose discharge would enter no cell");
  }
}

// A model code whose cells, borders or border states cannot carry the computation stops the
// set-up with a message naming it, before any value is read past a cell's arrays; 202 runs.
TEST(ResidenceTimeDataFiles, ModelCodesItCannotRunStopAtSetUp) {
  struct Case {
    int32_t model;
    const char* reason;  // empty: the block is made
  };
  const Case cases[] = {
      {202, ""},
      // The convection-diffusion codes choose the transported quantity alone at the borders.
      {4, "its border scheme code 120 puts no stored discharge on the borders"},
      {5, "its border scheme code 121 puts no stored discharge on the borders"},
      // Five unknowns and upwind discharges, but five fluxes where residual code 1 reads six.
      {270, "its cells have 6 sources and 3 rates, its borders 5 fluxes"},
      {23, "its cells have 1 sources and 1 rates, its borders 6 fluxes"},
      {20, "its cells have no unknown 5 to hold the age (4 unknowns)"},
  };
  ConsoleCapture quiet;
  for (const Case& k : cases) {
    CHANNEL c;
    c.length = 4;
    const std::string dir = test::channel_folder("model " + std::to_string(k.model), c);
    const std::string prefix =
        "The residence-time block cannot run model code " + std::to_string(k.model) + ": ";
    try {
      std::unique_ptr<BLOCKS_2D_FV_PW> b =
          initialise_simulation_folder(dir, "simul", block_type_residence_time, k.model);
      EXPECT_STREQ(k.reason, "") << k.model << " was made";
    } catch (const ProcessStop& stop) {
      EXPECT_EQ(stop.message().rfind(prefix, 0), 0u) << stop.message();
      EXPECT_NE(std::string(k.reason), "") << stop.message();
      EXPECT_NE(stop.message().find(k.reason), std::string::npos) << stop.message();
    }
  }
}

}  // namespace
}  // namespace nolt
