// Mean age and residence time on a plug flow: water entering a straight channel at its
// upstream end has, in cell k, crossed k cells at the speed u = q / h, so its mean age at the
// downstream side of the cell is k dx / u; on the reversed flow cell k is N - k + 1 cells from
// the outlet, so the residence time (N + 1) dx / u is the same in every cell.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/transport/residence_time_test_support.hpp"
#include "mesh/root/infiltration_zones.hpp"
#include "numerics/sparse/ilut_gmres.hpp"

namespace nolt {
namespace {

using test::CHANNEL;

const NODE_2D_PURE_WATER& cell_at(MESH_2D_FV& block, int32_t i, int32_t j) {
  return *block.block_nodes(CELL_NUMBERS(block.node_numbers, block).get(i, j));
}

// The minimum and maximum that gdalinfo -stats gives of a raw 4-byte grid, read through a VRT
// of its raw layout.
std::pair<double, double> gdal_range(const std::string& bin, int32_t nbx, int32_t nby) {
  const std::string vrt = bin + ".vrt";
  std::ostringstream text;
  text << "<VRTDataset rasterXSize=\"" << nbx << "\" rasterYSize=\"" << nby << "\">\n"
       << "  <VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
       << "    <SourceFilename relativeToVRT=\"0\">" << bin << "</SourceFilename>\n"
       << "    <ImageOffset>0</ImageOffset><PixelOffset>4</PixelOffset>\n"
       << "    <LineOffset>" << 4 * nbx << "</LineOffset><ByteOrder>LSB</ByteOrder>\n"
       << "  </VRTRasterBand>\n</VRTDataset>\n";
  test::write_file(vrt, text.str());
  std::string out;
  EXPECT_EQ(run_command_capture("gdalinfo", {"-stats", vrt}, out), 0);
  std::pair<double, double> range{0.0, 0.0};
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t p = line.find("STATISTICS_MINIMUM=");
    if (p != std::string::npos) range.first = std::stod(line.substr(p + 19));
    const size_t q = line.find("STATISTICS_MAXIMUM=");
    if (q != std::string::npos) range.second = std::stod(line.substr(q + 19));
  }
  return range;
}

TEST(MeanAge, PlugFlowAgeIsDistanceOverSpeed) {
  CHANNEL c;
  c.length = 25;
  const double u = c.discharge / c.depth;
  const std::string dir = test::channel_folder("plug", c);

  // One forward pass: "_mean_age.bin" holds k dx / u in cell k.
  {
    std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block = test::residence_time_block(dir);
    ASSERT_TRUE(block);
    block->compute_model();
    for (int32_t k = 1; k <= c.length; ++k) {
      const NODE_2D_PURE_WATER& cell = cell_at(*block, k + 1, 2);
      EXPECT_TRUE(test::close(cell.values().previous(5), k * c.dx / u, 0.0, 1e-9)) << k;
      EXPECT_EQ(cell.values().estimation(5), cell.values().previous(5));
    }
    const NOLT_REAL_2D ages = test::read_grid(dir + "simul_mean_age.bin");
    for (int32_t k = 1; k <= c.length; ++k)
      EXPECT_TRUE(test::close(ages.values(k + 1, 2), k * c.dx / u, 0.0, 1e-6)) << k;
    EXPECT_EQ(ages.values(1, 2), 0.0f);  // no cell there
    const auto [lowest, highest] = gdal_range(dir + "simul_mean_age.bin", c.length + 2, 3);
    EXPECT_EQ(lowest, 0.0);  // the positions without a cell
    EXPECT_TRUE(test::close(highest, c.length * c.dx / u, 0.0, 1e-6));
    for (const char* name : {"_before.fle", "_mean_age.bin"})
      EXPECT_TRUE(std::filesystem::exists(dir + "simul" + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(dir + "simul_residence_time.bin"));
  }

  // With the residence-time switch: the forward ages, those of the reversed flow, their sum.
  {
    std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block = test::residence_time_block(dir);
    block->compute_residence_time = true;
    block->compute_model();
    const NOLT_REAL_2D first = test::read_grid(dir + "simul_mean_age1.bin");
    const NOLT_REAL_2D second = test::read_grid(dir + "simul_mean_age2.bin");
    const NOLT_REAL_2D total = test::read_grid(dir + "simul_residence_time.bin");
    for (int32_t k = 1; k <= c.length; ++k) {
      EXPECT_TRUE(test::close(first.values(k + 1, 2), k * c.dx / u, 0.0, 1e-6)) << k;
      EXPECT_TRUE(test::close(second.values(k + 1, 2), (c.length - k + 1) * c.dx / u, 0.0, 1e-6))
          << k;
      EXPECT_TRUE(test::close(total.values(k + 1, 2), (c.length + 1) * c.dx / u, 0.0, 1e-6)) << k;
    }
  }
}

// Channels of one cell along the flow: each pass is a diagonal system of equal rows, whose
// Krylov space the first step of the solver exhausts. Both passes give dx / u, the residence
// time twice that, in every row (the reversed pass kept its start values, 0, before).
TEST(MeanAge, OneCellLongChannelsAgeInBothPasses) {
  struct Case {
    int32_t rows;
    bool along_y;
    double discharge;
  };
  for (const Case& k : {Case{3, false, 0.5}, Case{2, true, -0.5}, Case{1, false, 0.5}}) {
    CHANNEL c;
    c.length = 1;
    c.rows = k.rows;
    c.along_y = k.along_y;
    c.discharge = k.discharge;
    const double age = c.dx / std::fabs(c.discharge / c.depth);
    const std::string dir =
        test::channel_folder("short" + std::to_string(k.rows) + std::to_string(k.along_y), c);
    ConsoleCapture console;
    std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block = test::residence_time_block(dir);
    block->compute_residence_time = true;
    block->compute_model();
    EXPECT_EQ(console.text().find("WARNING"), std::string::npos) << console.text();
    const NOLT_REAL_2D first = test::read_grid(dir + "simul_mean_age1.bin");
    const NOLT_REAL_2D second = test::read_grid(dir + "simul_mean_age2.bin");
    const NOLT_REAL_2D total = test::read_grid(dir + "simul_residence_time.bin");
    for (int32_t r = 2; r <= k.rows + 1; ++r) {
      const int32_t i = k.along_y ? r : 2;
      const int32_t j = k.along_y ? 2 : r;
      EXPECT_TRUE(test::close(first.values(i, j), age, 0.0, 1e-6)) << k.rows << " " << r;
      EXPECT_TRUE(test::close(second.values(i, j), age, 0.0, 1e-6)) << k.rows << " " << r;
      EXPECT_TRUE(test::close(total.values(i, j), 2.0 * age, 0.0, 1e-6)) << k.rows << " " << r;
    }
  }
}

TEST(MeanAge, SolveStopsAtRoundOff) {
  CHANNEL c;
  c.length = 200;
  c.rows = 200;
  c.dx = 1.0;
  c.dy = 1.0;
  const double u = c.discharge / c.depth;
  const std::string dir = test::channel_folder("wide", c);
  std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block = test::residence_time_block(dir);
  ConsoleCapture console;
  block->compute_model();
  // Messages are on: a progress line at step 0 and every hundredth step.
  const std::string text = console.text();
  EXPECT_EQ(text.find("   its =   1000"), std::string::npos) << text;
  EXPECT_EQ(text.find("   its =    100"), std::string::npos) << text;  // in fact under 100
  EXPECT_EQ(text.find("WARNING"), std::string::npos) << text;
  EXPECT_NE(text.find(gmres_progress_line(0, 0.0).substr(0, 15)), std::string::npos) << text;
  for (int32_t j = 2; j <= c.rows + 1; j += 33) {
    for (int32_t k = 1; k <= c.length; ++k) {
      const NODE_2D_PURE_WATER& cell = cell_at(*block, k + 1, j);
      ASSERT_TRUE(test::close(cell.values().previous(5), k * c.dx / u, 0.0, 1e-9)) << k << " " << j;
    }
  }
}

// Row 2 flows; row 3 holds still water (every side closed); row 5 flows but is cut from the
// others by row 4, outside the mask, so the flood fill from the first computed cell never
// reaches it (or, seeded there, never reaches rows 2 and 3).
TEST(ResidenceTime, CellsOutsideTheSystemHoldMinusOneInEachPass) {
  CHANNEL c;
  c.length = 6;
  c.rows = 4;
  c.mask = [](int32_t, int32_t j) { return j != 4; };
  c.discharge_at = [](int32_t, int32_t j) { return j == 3 ? 0.0f : 0.5f; };
  const std::string dir = test::channel_folder("rows", c);
  ConsoleCapture quiet;
  std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block = test::residence_time_block(dir);
  block->compute_residence_time = true;
  block->compute_model();
  const NOLT_REAL_2D total = test::read_grid(dir + "simul_residence_time.bin");
  const NOLT_REAL_2D first = test::read_grid(dir + "simul_mean_age1.bin");
  const int32_t seed_row = block->computed_nodes.at(1).j;
  const int32_t cut_row = seed_row == 5 ? 2 : 5;
  for (int32_t i = 2; i <= 7; ++i) {
    EXPECT_EQ(total.values(i, 3), -2.0f) << i;
    EXPECT_EQ(total.values(i, cut_row), -2.0f) << i;
    EXPECT_TRUE(test::close(total.values(i, seed_row), 7 * c.dx / 0.5, 0.0, 1e-6)) << i;
    EXPECT_EQ(first.values(i, cut_row), -1.0f) << i;
    EXPECT_EQ(total.values(i, 4), 0.0f) << i;  // no cell
  }
}

// Zone 1 gives nothing, zone 2 adds water, zone 3 withdraws it: the forward pass keeps zones 1
// and 3 and switches zone 2 off; the reversed pass reads them again, reverses them and
// switches off zone 3, which now adds water.
TEST(ResidenceTime, ZonesThatAddWaterAreSwitchedOff) {
  CHANNEL c;
  c.length = 6;
  const std::string dir = test::channel_folder("zones", c);
  test::channel_array(c, [](int32_t i, int32_t j) {
    return j == 2 && i >= 3 && i <= 5 ? float(i - 2) : 0.0f;
  }).write_array_within_size(dir + "simul.inf");
  test::write_file(dir + "simul.fil", "3\n0 0 0.002 -0.001\n1e6 0 0.002 -0.001\n");
  // The list form names a file that does not exist: it is not read when ".fil" is there.
  test::write_file(dir + "simul.infil", "1\nabsent.txt\n");
  ConsoleCapture quiet;
  struct Case {
    bool residence;
    std::array<double, 3> kept;  // the second column of each zone afterwards
  };
  for (const Case& k : {Case{false, {0.0, 0.0, -0.001}}, Case{true, {0.0, -0.002, 0.0}}}) {
    std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block = test::residence_time_block(dir);
    ASSERT_EQ(block->infiltration_zones.nb_zones, 3);
    block->compute_residence_time = k.residence;
    block->compute_model();
    for (int32_t z = 1; z <= 3; ++z) {
      const INFILTRATION_ZONE& zone = block->infiltration_zones.zone(z);
      for (int32_t r = 1; r <= zone.row_count; ++r)
        EXPECT_EQ(zone.values(r, 2), k.kept[z - 1]) << k.residence << " zone " << z;
    }
  }
}

// The procedures that no operation calls: the reversed first step gives the ages of the
// reversed plug flow; the flux dump stops after its files.
TEST(ResidenceTime, ReversedFirstStepAndFluxDump) {
  CHANNEL c;
  c.length = 5;
  const double u = c.discharge / c.depth;
  const std::string dir = test::channel_folder("reversed", c);
  ConsoleCapture quiet;
  std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block = test::residence_time_block(dir);
  initialise_firststep_reversed_transport(*block);
  EXPECT_TRUE(block->local_time_stepping);
  block->flood_fill_from_node_2d_fv(block->computed_nodes.at(1));
  block->assemble_residence_time_system();
  for (int32_t k = 1; k <= c.length; ++k) {
    EXPECT_TRUE(test::close(cell_at(*block, k + 1, 2).values().previous(5),
                            (c.length - k + 1) * c.dx / u, 0.0, 1e-9)) << k;
  }

  std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> dumped = test::residence_time_block(dir);
  std::filesystem::remove(dir + "simul_before.fle");
  EXPECT_THROW(write_stored_fluxes_and_stop(*dumped), ProcessStop);
  EXPECT_FALSE(dumped->local_time_stepping);
  // One line of four 12-character fields per computed border, the stored flow as it stands.
  const std::string text = test::read_file(dir + "simul_before.fle");
  std::istringstream lines(text);
  int32_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_EQ(line.size(), 48u) << line;
    // Field 3, the discharge along x, is the stored 0.5 on the borders across the channel.
    const double qx = std::stod(line.substr(24, 12));
    EXPECT_TRUE(qx == 0.5 || qx == 0.0) << line;
  }
  EXPECT_EQ(count, dumped->computed_borders.count);
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

// The lists follow the residence-time zones: one seed cell alone, with the borders its water
// leaves through; two seeds grow by flood fill to every cell connected to them.
TEST(ResidenceTime, ListsGrowFromTheZones) {
  CHANNEL c;
  c.length = 5;
  const std::string dir = test::channel_folder("lists", c);
  ConsoleCapture quiet;
  std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> block = test::residence_time_block(dir);
  NODE_2D_PURE_WATER& seed = const_cast<NODE_2D_PURE_WATER&>(cell_at(*block, 3, 2));
  border_values(*seed.right_border()).flux_values()(1) = 0.5;   // leaves along +x
  border_values(*seed.left_border()).flux_values()(1) = 0.5;    // enters
  border_values(*seed.up_border()).flux_values()(1) = -0.25;    // enters from above
  border_values(*seed.down_border()).flux_values()(1) = -0.25;  // leaves downwards
  residence_time_zones() = {{&seed}};
  block->build_block_lists();
  ASSERT_EQ(block->computed_nodes.count, 1);
  EXPECT_EQ(&block->computed_nodes.at(1), &seed);
  ASSERT_EQ(block->computed_borders.count, 2);
  EXPECT_EQ(&block->computed_borders.at(1), seed.right_border());
  EXPECT_EQ(&block->computed_borders.at(2), seed.down_border());

  NODE_2D_PURE_WATER& other = const_cast<NODE_2D_PURE_WATER&>(cell_at(*block, 5, 2));
  residence_time_zones() = {{&seed}, {&other}};
  block->build_block_lists();
  EXPECT_EQ(block->computed_nodes.count, c.length);
  residence_time_zones() = {};
  block->build_block_lists();
  EXPECT_EQ(block->computed_nodes.count, 0);
  EXPECT_EQ(block->computed_borders.count, 0);
}

}  // namespace
}  // namespace nolt
