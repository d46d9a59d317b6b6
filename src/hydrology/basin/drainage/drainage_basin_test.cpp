#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <fstream>
#include <tuple>
#include <vector>

#include "core/console/console.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/basin_test_support.hpp"

namespace nolt {
namespace {

using test::ScratchFolder;

// A DEM of 14 x 11 cells of 25 m at (1000, 2000): a tilted plane with a pit and a flat.
double terrain(int32_t i, int32_t j) {
  if (i == 6 && j == 5) return 90.0;
  if (i >= 9 && i <= 11 && j >= 7 && j <= 8) return 104.0;
  return 100.0 + 0.5 * i + 0.3 * j + 0.001 * ((7 * i + 3 * j) % 5);
}

void write_dem(const ScratchFolder& folder, int32_t nx = 14, int32_t ny = 11, double d = 25.0) {
  const HEADER_NOLT_ARRAY h = test::grid_header(nx, ny, d, d, 1000.0, 2000.0);
  NOLT_REAL_2D dem;
  dem.init_from_header_real_2d(h);
  for (int32_t i = 1; i <= nx; ++i) {
    for (int32_t j = 1; j <= ny; ++j) dem.values(i, j) = static_cast<float>(terrain(i, j));
  }
  dem.write_array_within_size(folder.file("basin.b"));
}

void write_parameters(const ScratchFolder& folder,
                      const std::vector<std::tuple<std::string, std::string, std::string>>& keys) {
  DYNAMIC_LIST_OF_GROUP set;
  set.init_parameter_groups();
  for (const auto& [group, key, value] : keys) {
    set.add_group(group);
    set.add_parameter_to_group(value, key, "", group);
  }
  set.write_parameters_to_file(folder.file("basin.param"));
}

void initialise(DRAINAGE_BASIN& basin, const ScratchFolder& folder) {
  basin.set_simulation_paths(folder.dir(), "basin");
  ConsoleCapture quiet;
  basin.initialise_drainage_basin();
}

std::vector<char> bytes_of(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DrainageBasinInitialisation : public ::testing::Test {
 protected:
  void SetUp() override { set_library_variant(LibraryVariant::nolt_hydrology); }
  void TearDown() override { set_library_variant(LibraryVariant::unset); }
  ScratchFolder folder;
};

TEST_F(DrainageBasinInitialisation, AFolderWithTheDemAndItsParametersOnly) {
  set_library_variant(LibraryVariant::nolt_tools);
  write_dem(folder);
  write_parameters(folder, {{"Preprocessing DEM", "nb Neighbors", "8"},
                            {"Preprocessing DEM", "type of DEM correction", "1"},
                            {"Preprocessing Flux", "threshold convergence", "0.01"}});
  DRAINAGE_BASIN basin;
  initialise(basin, folder);
  // The mask: every cell but a one-cell ring, with its GeoTIFF twin.
  EXPECT_TRUE(std::filesystem::exists(folder.file("basin.nap")));
  EXPECT_TRUE(std::filesystem::exists(folder.file("basin.nap.tif")));
  EXPECT_TRUE(std::filesystem::exists(folder.file("basin.param.default")));
  EXPECT_EQ(basin.dx, 25.0);
  EXPECT_EQ(basin.nbx, 14);
  ASSERT_EQ(basin.basin_node_count(), 12 * 9);
  EXPECT_EQ(basin.nb_neighbours, 8);
  EXPECT_EQ(basin.correction_type, 0);  // breaching only in the first cycle
  EXPECT_EQ(basin.node_order_state, 4);

  NOLT_DOUBLE_2D corrected, difference;
  corrected.read_array(folder.file("basincorr.b"));
  difference.read_array(folder.file("basindiff.b"));
  double total = 0.0;
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
    const NODE_2D_FD_BASIN& n = basin.node(p);
    EXPECT_EQ(n.values(1), corrected.values(n.i, n.j));
    EXPECT_NEAR(difference.values(n.i, n.j),
                corrected.values(n.i, n.j) - static_cast<float>(terrain(n.i, n.j)), 1e-9);
    EXPECT_GE(n.values(5), 625.0 / 1e6 * (1 - 1e-12));
    // Cells inside the border ring drain somewhere.
    if (n.kind() == 0 && n.i > 3 && n.j > 3 && n.i < 12 && n.j < 9) {
      EXPECT_NE(n.downstream, nullptr) << n.i << " " << n.j;
    }
    total += n.downstream == nullptr ? n.values(5) : 0.0;
  }
  EXPECT_GT(corrected.values(6, 5), 90.0);  // the pit was filled or breached
  EXPECT_EQ(std::filesystem::file_size(folder.file("basin.tmp_flux")),
            16u * static_cast<uintmax_t>(basin.basin_node_count()));
  EXPECT_EQ(std::filesystem::file_size(folder.file("basin.tmp_cnv")),
            8u * static_cast<uintmax_t>(basin.basin_node_count()));
  EXPECT_TRUE(std::filesystem::exists(folder.file("basin.cnv")));
  EXPECT_TRUE(std::filesystem::exists(folder.file("basin.cnv.tif")));
}

// Without its parameter file the basin runs on its defaults and says which file it missed.
TEST_F(DrainageBasinInitialisation, AMissingParameterFileIsNamed) {
  write_dem(folder);
  DRAINAGE_BASIN basin;
  basin.set_simulation_paths(folder.dir(), "basin");
  ConsoleCapture console;
  EXPECT_EQ(test::stop_message([&] { basin.initialise_drainage_basin(); }), "no stop");
  EXPECT_NE(console.text().find(" Missing file : " + folder.file("basin") + ".param (the defaults of " +
                                folder.file("basin") + ".param.default are used)\n"),
            std::string::npos)
      << console.text().substr(0, 400);
}

TEST_F(DrainageBasinInitialisation, WithoutFluxComputationTheTemporaryFilesAreReloaded) {
  write_dem(folder);
  write_parameters(folder, {{"Preprocessing DEM", "nb Neighbors", "8"},
                            {"Preprocessing Flux", "threshold convergence", "0.05"}});
  DRAINAGE_BASIN first;
  initialise(first, folder);
  const std::vector<char> flux = bytes_of(folder.file("basin.tmp_flux"));
  write_parameters(folder, {{"Preprocessing DEM", "nb Neighbors", "8"},
                            {"Preprocessing DEM", "Todo DEM correction", "0"},
                            {"Preprocessing Flux", "Todo compute flux", "0"}});
  // The reloaded values must come from the files, not from a new computation.
  DRAINAGE_BASIN second;
  initialise(second, folder);
  EXPECT_FALSE(second.compute_flux);
  ASSERT_EQ(second.basin_node_count(), first.basin_node_count());
  for (int32_t p = 1; p <= first.basin_node_count(); ++p) {
    for (const int32_t k : {1, 3, 4, 5}) {
      const double a = first.node(p).values(k);
      const double b = second.node(p).values(k);
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << p << " " << k;
    }
  }
  EXPECT_EQ(bytes_of(folder.file("basin.tmp_flux")), flux);

  // A file shorter than the nodes is refused.
  std::filesystem::resize_file(folder.file("basin.tmp_cnv"), 8u * 10u);
  DRAINAGE_BASIN third;
  const std::string message = test::stop_message([&] { initialise(third, folder); });
  EXPECT_NE(message.find("basin.tmp_cnv holds 10 values for 108 expected"), std::string::npos)
      << message;
}

TEST_F(DrainageBasinInitialisation, ParametersDefaultsAndSwitches) {
  DRAINAGE_BASIN basin;
  basin.set_simulation_paths(folder.dir(), "basin");
  basin.landuse_already_computed = true;
  basin.read_parameters_drainage_basin();
  EXPECT_EQ(basin.time_step, 600.0);
  EXPECT_TRUE(basin.verbose);
  EXPECT_TRUE(basin.dem_correction);
  EXPECT_TRUE(basin.compute_flux);
  EXPECT_EQ(basin.threshold_convergence, 175.0);
  EXPECT_EQ(basin.nb_neighbours, 4);
  EXPECT_EQ(basin.total_precision, 6);
  EXPECT_EQ(basin.nb_digits, 3);
  EXPECT_EQ(basin.indeterminate_value, 0.0);
  EXPECT_TRUE(basin.use_external_mask);
  EXPECT_TRUE(basin.landuse_already_computed);  // no file: nothing read
  EXPECT_TRUE(std::filesystem::exists(folder.file("basin.param.default")));

  write_parameters(folder, {{"Verbosity", "Code Verbosity", "2"},
                            {"Preprocessing DEM", "Import flt", "1"},
                            {"Preprocessing DEM", "nb digits", "2"},
                            {"Time", "Timestep", "3600"}});
  std::filesystem::remove(folder.file("basin.param.default"));
  basin.read_parameters_drainage_basin();
  // The defaults' file is written again beside an existing parameter file.
  EXPECT_TRUE(std::filesystem::exists(folder.file("basin.param.default")));
  EXPECT_TRUE(basin.verbose);       // 2 leaves the switch
  EXPECT_TRUE(basin.import_flt);
  EXPECT_EQ(basin.nb_digits, 2);
  EXPECT_EQ(basin.time_step, 3600.0);
  EXPECT_FALSE(basin.landuse_already_computed);  // "already exist" absent reads 0
  EXPECT_TRUE(basin.compute_flux);
}

TEST_F(DrainageBasinInitialisation, SlopeCorrectionsOverwriteTheSlopes) {
  write_dem(folder);
  write_parameters(folder, {{"Preprocessing DEM", "nb Neighbors", "4"}});
  const HEADER_NOLT_ARRAY h = test::grid_header(14, 11, 25.0, 25.0, 1000.0, 2000.0);
  NOLT_REAL_2D slopes;
  slopes.init_from_header_real_2d(h);
  for (int32_t i = 1; i <= 14; ++i) {
    for (int32_t j = 1; j <= 11; ++j) slopes.values(i, j) = 0.001f * static_cast<float>(i + 100 * j);
  }
  slopes.write_array_within_size(folder.file("basin.slope_corr"));
  DRAINAGE_BASIN basin;
  initialise(basin, folder);
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
    const NODE_2D_FD_BASIN& n = basin.node(p);
    EXPECT_EQ(n.values(2), static_cast<double>(0.001f * static_cast<float>(n.i + 100 * n.j)));
  }
}

// One cell of the corrections takes each value: slopes of 0 or more are taken as they stand,
// the rest stops naming the file, the cell and the value.
TEST_F(DrainageBasinInitialisation, SlopeCorrectionsOfEveryKindOfValue) {
  write_dem(folder);
  write_parameters(folder, {{"Preprocessing DEM", "nb Neighbors", "4"}});
  const HEADER_NOLT_ARRAY h = test::grid_header(14, 11, 25.0, 25.0, 1000.0, 2000.0);
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    bool stops;
  };
  for (const Case c : std::vector<Case>{{0.0f, false},
                                        {-0.0f, false},
                                        {std::numeric_limits<float>::denorm_min(), false},
                                        {3.0e38f, false},
                                        {std::numeric_limits<float>::quiet_NaN(), true},
                                        {inf, true},
                                        {-inf, true},
                                        {-0.02f, true},
                                        {-std::numeric_limits<float>::denorm_min(), true},
                                        {-99999.0f, true}}) {
    SCOPED_TRACE(c.value);
    NOLT_REAL_2D slopes;
    slopes.init_from_header_real_2d(h);
    slopes.values.fill(0.01f);
    slopes.values(5, 4) = c.value;
    slopes.write_array_within_size(folder.file("basin.slope_corr"));
    DRAINAGE_BASIN basin;
    const std::string message = test::stop_message([&] { initialise(basin, folder); });
    if (c.stops) {
      EXPECT_NE(message.find("The slope correction " +
                             clean_text(list_directed_double(static_cast<double>(c.value))) +
                             " of the cell (5, 4) in " + folder.file("basin") + ".slope_corr"),
                std::string::npos)
          << message;
      continue;
    }
    EXPECT_EQ(message, "no stop");
    for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
      const NODE_2D_FD_BASIN& n = basin.node(p);
      const double expected = n.i == 5 && n.j == 4 ? static_cast<double>(c.value) : static_cast<double>(0.01f);
      EXPECT_EQ(std::bit_cast<uint64_t>(n.values(2)), std::bit_cast<uint64_t>(expected));
    }
  }
}

// An active cell of the mask's frame stops naming the mask file, the cell and its value.
TEST_F(DrainageBasinInitialisation, ActiveCellOnTheMasksFrame) {
  write_dem(folder);
  write_parameters(folder, {});
  NOLT_REAL_2D nap;
  nap.init_from_header_real_2d(test::grid_header(14, 11, 25.0, 25.0, 1000.0, 2000.0));
  nap.values.fill(0.0f);
  for (int32_t i = 2; i <= 13; ++i) {
    for (int32_t j = 2; j <= 10; ++j) nap.values(i, j) = 1.0f;
  }
  nap.values(1, 6) = 1.0f;
  nap.write_array_within_size(folder.file("basin.nap"));
  DRAINAGE_BASIN basin;
  const std::string message = test::stop_message([&] { initialise(basin, folder); });
  EXPECT_NE(message.find("Active cell (1, 6) on the outer frame of the basin mask " +
                         folder.file("basin") + ".nap (value 1)"),
            std::string::npos)
      << message;
}

TEST_F(DrainageBasinInitialisation, RefusedSettings) {
  write_dem(folder);
  write_parameters(folder, {{"Preprocessing DEM", "nb Neighbors", "6"}});
  DRAINAGE_BASIN basin;
  EXPECT_NE(test::stop_message([&] { initialise(basin, folder); }).find("nb Neighbors must be 4 or 8, not 6"),
            std::string::npos);

  // Types of correction beyond filling and the two breachings; unread without a correction.
  for (const auto& [type, correct, stops] : std::vector<std::tuple<std::string, std::string, bool>>{
           {"3", "1", true}, {"-1", "1", true}, {"2", "1", false}, {"3", "0", false}}) {
    SCOPED_TRACE("type " + type + ", correction " + correct);
    write_parameters(folder, {{"Preprocessing DEM", "type of DEM correction", type},
                              {"Preprocessing DEM", "Todo DEM correction", correct}});
    DRAINAGE_BASIN typed;
    const std::string message = test::stop_message([&] { initialise(typed, folder); });
    const std::string refused = "type of DEM correction must be 0, 1 or 2, not " + type + " (" + folder.file("basin") + ".param)";
    EXPECT_EQ(message == refused, stops) << message;
  }
  std::filesystem::remove(folder.file("basin.nap"));  // made by the runs that went on

  // A threshold of no number between hillslope and river, refused before any file is made.
  write_parameters(folder, {{"Preprocessing Flux", "threshold convergence", "NaN"}});
  DRAINAGE_BASIN unthresholded;
  EXPECT_EQ(test::stop_message([&] { initialise(unthresholded, folder); }),
            "threshold convergence must be a number of km2, not NaN (" + folder.file("basin") +
                ".param)");
  EXPECT_FALSE(std::filesystem::exists(folder.file("basin.nap")));

  write_parameters(folder, {});
  DRAINAGE_BASIN coarse;
  coarse.dx = 10.0;  // a grid width set below the DEM's 25 m cells
  const std::string message = test::stop_message([&] { initialise(coarse, folder); });
  EXPECT_NE(message.find("smaller than the DEM cells"), std::string::npos) << message;
}

// A mask whose cell counts differ from the DEM's (at the basin's cell size) stops with both
// files, the cell size and the setting, whether the mask is used or not: the correction's
// diagonal steps follow the mask's cells and the nodes take the corrected DEM cell by cell.
// With the mask not used, the run went on with a correction that knew none of the basin's
// cells.
TEST_F(DrainageBasinInitialisation, AMaskOfOtherCellCountsThanTheDemStops) {
  struct Row {
    int32_t nx, ny;
    const char* use;
    const char* stop;  // nullptr: no stop
  };
  const Row rows[] = {
      {14, 11, "0", nullptr},
      {14, 11, "1", nullptr},
      {13, 11, "0", "External mask of 13 x 11 cells for a DEM of 14 x 11 cells"},
      {13, 11, "1", "External mask of 13 x 11 cells for a DEM of 14 x 11 cells"},
      {14, 9, "0", "External mask of 14 x 9 cells for a DEM of 14 x 11 cells"},
      {16, 12, "0", "External mask of 16 x 12 cells for a DEM of 14 x 11 cells"},
      {16, 12, "1", "External mask of 16 x 12 cells for a DEM of 14 x 11 cells"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.nx) + " x " + std::to_string(r.ny) + ", used " + r.use);
    write_dem(folder);
    write_parameters(folder, {{"Preprocessing DEM", "use external mask array", r.use},
                              {"Preprocessing Flux", "threshold convergence", "0.01"}});
    NOLT_REAL_2D mask;
    mask.init_from_header_real_2d(test::grid_header(r.nx, r.ny, 25.0, 25.0, 1000.0, 2000.0));
    for (int32_t j = 1; j <= r.ny; ++j) {
      for (int32_t i = 1; i <= r.nx; ++i) {
        mask.values(i, j) = test::inner_cells(i, j, std::min(r.nx, 14), std::min(r.ny, 11)) ? 1.0f : 0.0f;
      }
    }
    mask.write_array_within_size(folder.file("basin.nap"));
    DRAINAGE_BASIN basin;
    const std::string message = test::stop_message([&] { initialise(basin, folder); });
    if (r.stop == nullptr) {
      EXPECT_EQ(message, "no stop");
      EXPECT_EQ(basin.basin_node_count(), 12 * 9);
      continue;
    }
    const std::string base = folder.file("basin");
    EXPECT_EQ(message, std::string(r.stop) + ": " + base + ".nap for " + base + ".b at cells of 25, \"use external mask array\" " +
                           r.use + " in " + base + ".param");
  }
}

TEST_F(DrainageBasinInitialisation, MaskCellsAreAtLeastTenMetresInNoltTools) {
  set_library_variant(LibraryVariant::nolt_tools);
  write_dem(folder, 20, 15, 2.0);
  write_parameters(folder, {{"Preprocessing DEM", "Todo DEM correction", "0"}});
  DRAINAGE_BASIN basin;
  basin.set_simulation_paths(folder.dir(), "basin");
  ConsoleCapture quiet;
  // Without "corr.b" no elevation can be loaded: the mask is made before that.
  test::stop_message([&] { basin.initialise_drainage_basin(); });
  NOLT_REAL_2D mask;
  mask.read_array(folder.file("basin.nap"));
  EXPECT_EQ(mask.nbx, 4);
  EXPECT_EQ(mask.nby, 3);
  EXPECT_EQ(mask.dx, 10.0);
}

// The mask made from the header of ".b": its cell width and counts per library, its GeoTIFF
// twin in Nolt_tools only; a mask on disk is never made again, whatever ".b" holds now.
TEST_F(DrainageBasinInitialisation, TheMaskOfEachLibraryIsMadeOnceFromTheDem) {
  struct Row {
    LibraryVariant variant;
    double dem_cell;
    int32_t nbx, nby;
    double mask_cell;
    bool twin;
  };
  const Row rows[] = {
      {LibraryVariant::nolt_hydrology, 2.0, 20, 15, 2.0, false},
      {LibraryVariant::nolt_dll, 2.0, 20, 15, 2.0, false},
      {LibraryVariant::nolt_tools, 2.0, 4, 3, 10.0, true},
      {LibraryVariant::nolt_hydrology, 25.0, 20, 15, 25.0, false},
      {LibraryVariant::nolt_tools, 25.0, 20, 15, 25.0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(static_cast<int>(r.variant)) + ", DEM cells of " + std::to_string(r.dem_cell));
    set_library_variant(r.variant);
    ScratchFolder here;
    write_dem(here, 20, 15, r.dem_cell);
    write_parameters(here, {{"Preprocessing DEM", "Todo DEM correction", "0"}});
    DRAINAGE_BASIN basin;
    // Without "corr.b" no elevation can be loaded: the mask is made before that.
    test::stop_message([&] { initialise(basin, here); });
    NOLT_REAL_2D mask;
    mask.read_array(here.file("basin.nap"));
    EXPECT_EQ(mask.nbx, r.nbx);
    EXPECT_EQ(mask.nby, r.nby);
    EXPECT_EQ(mask.dx, r.mask_cell);
    EXPECT_EQ(mask.dy, r.mask_cell);
    EXPECT_EQ(std::filesystem::exists(here.file("basin.nap.tif")), r.twin);

    const std::vector<char> made = bytes_of(here.file("basin.nap"));
    write_dem(here, 30, 24, r.dem_cell);
    DRAINAGE_BASIN again;
    test::stop_message([&] { initialise(again, here); });
    EXPECT_EQ(bytes_of(here.file("basin.nap")), made);
  }

  // An EHdr float grid is no source of a mask: only the header of ".b" is.
  set_library_variant(LibraryVariant::nolt_hydrology);
  ScratchFolder flt;
  write_dem(flt);
  std::filesystem::rename(flt.file("basin.b"), flt.file("basin.flt"));
  write_parameters(flt, {{"Preprocessing DEM", "Import flt", "1"}});
  DRAINAGE_BASIN from_flt;
  test::stop_message([&] { initialise(from_flt, flt); });
  EXPECT_FALSE(std::filesystem::exists(flt.file("basin.nap")));
}

// NoltHydrology names the two stages of the DEM on the console when verbose, the correction's
// line also when the DEM is not corrected; the other libraries print neither.
TEST_F(DrainageBasinInitialisation, NoltHydrologyNamesTheDemStagesWhenVerbose) {
  struct Row {
    LibraryVariant variant;
    const char* correct;
    const char* verbosity;
    bool lines;
  };
  const Row rows[] = {
      {LibraryVariant::nolt_hydrology, "1", "1", true},
      {LibraryVariant::nolt_hydrology, "0", "1", true},
      {LibraryVariant::nolt_hydrology, "1", "0", false},
      {LibraryVariant::nolt_tools, "1", "1", false},
      {LibraryVariant::nolt_dll, "1", "1", false},
  };
  write_dem(folder);
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(static_cast<int>(r.variant)) + ", correction " + r.correct + ", verbosity " +
                 r.verbosity);
    set_library_variant(r.variant);
    write_parameters(folder, {{"Verbosity", "Code Verbosity", r.verbosity},
                              {"Preprocessing DEM", "Todo DEM correction", r.correct}});
    DRAINAGE_BASIN basin;
    basin.set_simulation_paths(folder.dir(), "basin");
    ConsoleCapture console;
    ASSERT_EQ(test::stop_message([&] { basin.initialise_drainage_basin(); }), "no stop");
    const std::string text = console.text();
    const size_t correction = text.find(" Topography correction\n");
    const size_t reading = text.find(" Reading topography\n");
    EXPECT_EQ(correction != std::string::npos, r.lines) << text.substr(0, 600);
    EXPECT_EQ(reading != std::string::npos, r.lines);
    if (r.lines) {
      EXPECT_LT(correction, reading);
    }
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

TEST(NodeFiles, TemporaryFilesAndMapsOfATwoNodeBasin) {
  set_library_variant(LibraryVariant::nolt_dll);
  test::ScratchFolder folder;
  DRAINAGE_BASIN basin;
  basin.set_simulation_paths(folder.dir(), "basin");
  {
    ConsoleCapture quiet;
    test::make_basin(basin, 4, 3, 10.0, [](int32_t i, int32_t j) { return j == 2 && (i == 2 || i == 3); });
  }
  ASSERT_EQ(basin.basin_node_count(), 2);
  const double x[] = {0.1, -0.7}, y[] = {1e-300, 3.5}, area[] = {0.25, 1.0 / 3.0};
  for (int32_t p = 1; p <= 2; ++p) {
    basin.node(p).values(3) = x[p - 1];
    basin.node(p).values(4) = y[p - 1];
    basin.node(p).values(5) = area[p - 1];
    basin.node(p).codes()(1) = 10 + p;
  }
  basin.write_flux_temp_file();
  basin.write_convergence_temp_file();
  basin.write_basin_temp_file();
  const std::vector<char> flux = bytes_of(folder.file("basin.tmp_flux"));
  ASSERT_EQ(flux.size(), 32u);
  double stored[4];
  std::memcpy(stored, flux.data(), 32);
  EXPECT_EQ(stored[0], x[0]);
  EXPECT_EQ(stored[1], x[1]);
  EXPECT_EQ(stored[2], y[0]);
  EXPECT_EQ(stored[3], y[1]);
  for (int32_t p = 1; p <= 2; ++p) {
    basin.node(p).values(3) = basin.node(p).values(4) = basin.node(p).values(5) = 0.0;
    basin.node(p).codes()(1) = 0;
  }
  ConsoleCapture output;
  basin.read_flux_temp_file();
  basin.read_convergence_temp_file();
  basin.read_basin_temp_file();
  for (int32_t p = 1; p <= 2; ++p) {
    EXPECT_EQ(basin.node(p).values(3), x[p - 1]);
    EXPECT_EQ(basin.node(p).values(4), y[p - 1]);
    EXPECT_EQ(basin.node(p).values(5), area[p - 1]);
    EXPECT_EQ(basin.node(p).codes()(1), 10 + p);
  }

  // Maps: the node cells hold the quantity, every other cell 0; trailing blanks of the
  // extension do not count.
  basin.write_node_value_map("cnv  ", 5);
  basin.write_node_code_map("sub", 1);
  EXPECT_NE(output.text().find(" Nb of nodes = "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder.file("basin.cnv.tif")));
  NOLT_REAL_2D map;
  map.read_array(folder.file("basin.cnv"));
  // Both are border cells, placed from the back: node 1 is (3, 2).
  EXPECT_EQ(map.values(3, 2), 0.25f);
  EXPECT_EQ(map.values(2, 2), static_cast<float>(1.0 / 3.0));
  EXPECT_EQ(map.values(1, 1), 0.0f);
  NOLT_INTEGER_2D codes;
  codes.read_array(folder.file("basin.sub"));
  EXPECT_EQ(codes.values(2, 2), 12);
  EXPECT_EQ(codes.values(4, 3), 0);
  set_library_variant(LibraryVariant::unset);
}

// Nolt_tools writes the value map with its ".tif" twin and fills the grid without the node-count
// line; the hydrology libraries print the line and write no twin.
TEST(NodeFiles, ValueMapTwinAndNodeCountLineByLibrary) {
  struct Case {
    LibraryVariant variant;
    bool twin_and_silent;
  };
  for (const Case& c : {Case{LibraryVariant::nolt_tools, true},
                        Case{LibraryVariant::nolt_hydrology, false}}) {
    set_library_variant(c.variant);
    test::ScratchFolder folder;
    DRAINAGE_BASIN basin;
    basin.set_simulation_paths(folder.dir(), "basin");
    {
      ConsoleCapture quiet;
      test::make_basin(basin, 4, 3, 10.0, [](int32_t i, int32_t j) { return j == 2 && (i == 2 || i == 3); });
    }
    for (int32_t p = 1; p <= basin.basin_node_count(); ++p) basin.node(p).values(7) = 2.5 * p;
    ConsoleCapture output;
    basin.write_node_value_map("time", 7);
    EXPECT_EQ(output.text().find("Nb of nodes = ") == std::string::npos, c.twin_and_silent);
    EXPECT_TRUE(std::filesystem::exists(folder.file("basin.time")));
    EXPECT_EQ(std::filesystem::exists(folder.file("basin.time.tif")), c.twin_and_silent);
  }
  set_library_variant(LibraryVariant::unset);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

TEST_F(DrainageBasinInitialisation, DemImportToExactIntegers) {
  const HEADER_NOLT_ARRAY h = test::grid_header(4, 3, 5.0, 5.0, 0.0, 0.0);
  NOLT_REAL_2D dem;
  dem.init_from_header_real_2d(h);
  dem.values.fill(12.3456f);
  dem.values(2, 2) = 0.004f;   // 0 once rounded to 2 decimals: excluded
  dem.values(3, 2) = -9999.f;  // no data
  dem.write_array_within_size(folder.file("basin.b"));
  Array2<int8_t> active(4, 3);
  active.fill(1);
  active(4, 3) = 0;
  TOPOGRAPHIC_CORRECTION t;
  t.import_dem(folder.file("basin"), 5.0, 2, 4, false, -9999.f, 8, &active);
  EXPECT_EQ(t.neighbourhood_size, 9);
  EXPECT_EQ(t.z(1, 1), 123500);
  EXPECT_EQ(t.max_elevation, 123500);
  EXPECT_EQ(t.min_elevation, 123500);
  EXPECT_FALSE(t.masked(1, 1));
  EXPECT_TRUE(t.masked(2, 2));
  EXPECT_TRUE(t.masked(3, 2));
  EXPECT_TRUE(t.masked(4, 3));  // outside the external mask
  EXPECT_EQ(t.nodata_value, 0.0);
  // The external mask not used excludes no cell, but the correction keeps the basin's cells:
  // water enters along a diagonal neither a cell beside the inactive one nor that one.
  TOPOGRAPHIC_CORRECTION unused;
  unused.import_dem(folder.file("basin"), 5.0, 2, 4, false, -9999.f, 8, &active, false);
  EXPECT_FALSE(unused.masked(4, 3));
  EXPECT_TRUE(unused.masked(3, 2));
  for (const auto& [i, j, enters] : std::vector<std::tuple<int32_t, int32_t, bool>>{
           {2, 2, true}, {3, 3, false}, {4, 2, false}, {4, 3, false}, {1, 1, true}}) {
    EXPECT_EQ(unused.basin_takes_diagonal_inflow(i, j), enters) << i << ", " << j;
  }

  Array2<int8_t> other(3, 3);
  other.fill(1);
  TOPOGRAPHIC_CORRECTION refused;
  const std::string message = test::stop_message(
      [&] { refused.import_dem(folder.file("basin"), 5.0, 2, 4, false, -9999.f, 8, &other); });
  EXPECT_NE(message.find("External mask of 3 x 3 cells for a DEM of 4 x 3 cells"), std::string::npos)
      << message;
}

// The hydrology library's import asks for its stages' lines (printed list-directed, one blank
// first); without the switch, or with it false, the import writes nothing, and the DEM is the
// same either way.
TEST_F(DrainageBasinInitialisation, DemImportWritesItsStagesOnlyWhenAsked) {
  const HEADER_NOLT_ARRAY h = test::grid_header(4, 3, 5.0, 5.0, 0.0, 0.0);
  NOLT_REAL_2D dem;
  dem.init_from_header_real_2d(h);
  dem.values.fill(7.25f);
  dem.values(3, 2) = -9999.f;
  dem.write_array_within_size(folder.file("basin.b"));
  const std::string stages = " Read DEM\n Fill in NAP\n Import array\n Convert int8\n Find extrema\n Invert NAP\n";
  for (const auto& [progress, expected] : std::vector<std::pair<std::optional<bool>, std::string>>{
           {std::nullopt, ""}, {false, ""}, {true, stages}}) {
    TOPOGRAPHIC_CORRECTION t;
    std::string said;
    {
      ConsoleCapture console;
      t.import_dem(folder.file("basin"), 5.0, 2, 4, false, -9999.f, 8, nullptr, std::nullopt, progress);
      said = console.text();
    }
    EXPECT_EQ(said, expected);
    EXPECT_EQ(t.z(1, 1), 72500);
    EXPECT_TRUE(t.masked(3, 2));
  }
}

// Elevations halfway between two kept decimals round away from zero (a DEM in steps of 1/16 m
// meets them at 3 digits); one whose integer leaves the range the corrections work in stops with
// its cell, unless that cell lies outside the mask or holds the no-data value; more decimals kept
// than the precision holds stop with both settings.
TEST_F(DrainageBasinInitialisation, DemImportRoundsHalvesAwayFromZeroAndStopsBeyondItsIntegers) {
  struct Row {
    float z;
    int32_t digits, precision;
    int64_t integer;  // 0: excluded
    bool outside;     // (2, 2) outside the external mask
    const char* stop; // part of the stop, when the import stops
  };
  const Row rows[] = {
      {2.5f, 0, 0, 3, false, nullptr},
      {-2.5f, 0, 2, -300, false, nullptr},
      {0.5f, 0, 2, 100, false, nullptr},  // not rounded to 0, so not excluded
      {100.0625f, 3, 6, 100063000, false, nullptr},
      {-100.0625f, 3, 6, -100063000, false, nullptr},
      {0.125f, 2, 4, 1300, false, nullptr},
      // Within 2^50 units, where the nodes' doubles keep every unit apart; beyond, a unit raise
      // was lost in them and the routing met pits the correction had filled.
      {1.0e9f, 3, 6, 1000000000000000, false, nullptr},
      {-1.0e9f, 3, 6, -1000000000000000, false, nullptr},
      {1125899906842624.0f, 0, 0, 1125899906842624, false, nullptr},  // 2^50 m in metres
      {2251799813685248.0f, 0, 0, 0, false, "Elevation 2.2517998136852480E+15 of cell (2, 2) of the DEM"},
      {2.0e9f, 3, 6, 0, false, "\"total precision\" 6 in "},
      {-2.0e9f, 3, 6, 0, false, "Elevation -2.0000000000000000E+09 of cell (2, 2) of the DEM"},
      {4398046511104.0f, 3, 6, 0, false, "beyond the integers of the correction at 6 decimals (+-2^50 units"},
      {8796093022208.0f, 3, 6, 0, false, "Elevation 8.7960930222080000E+12 of cell (2, 2) of the DEM"},
      {12.0f, 3, 22, 0, false, "beyond the integers of the correction at 22 decimals"},
      // More decimals kept than the integers hold made the corrected DEM 10^3 times the input.
      {12.0f, 6, 3, 0, false, "\"nb digits\" 6 above \"total precision\" 3 in "},
      {12.0f, 1, 0, 0, false, "\"nb digits\" 1 above \"total precision\" 0 in "},
      {12.25f, 3, 3, 12250, false, nullptr},
      {-12.25f, -1, 2, -1000, false, nullptr},
      {1.0e30f, 3, 6, 0, false, "beyond the integers of the correction at 6 decimals"},
      {-1.0e38f, 0, 0, 0, false, "of cell (2, 2)"},
      {1.0e30f, 3, 6, 0, true, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.z) + " at " + std::to_string(r.digits) + " of " + std::to_string(r.precision) +
                 " decimals");
    const HEADER_NOLT_ARRAY h = test::grid_header(4, 3, 5.0, 5.0, 0.0, 0.0);
    NOLT_REAL_2D dem;
    dem.init_from_header_real_2d(h);
    dem.values.fill(12.0f);
    dem.values(2, 2) = r.z;
    dem.values(3, 2) = -3.4e38f;  // the no-data value
    dem.write_array_within_size(folder.file("basin.b"));
    Array2<int8_t> active(4, 3);
    active.fill(1);
    if (r.outside) active(2, 2) = 0;
    TOPOGRAPHIC_CORRECTION t;
    const std::string message = test::stop_message(
        [&] { t.import_dem(folder.file("basin"), 5.0, r.digits, r.precision, false, -3.4e38f, 8, &active); });
    if (r.stop) {
      EXPECT_NE(message.find(r.stop), std::string::npos) << message;
      continue;
    }
    ASSERT_EQ(message, "no stop");
    EXPECT_TRUE(t.masked(3, 2));
    EXPECT_EQ(t.masked(2, 2), r.integer == 0);
    if (r.integer != 0) {
      EXPECT_EQ(t.z(2, 2), r.integer);
    }
  }
}

// A plane of 40 x 30 cells of 25 m rising from 5 to 20 m, with three cells that hold no
// elevation once rounded to the correction's 3 decimals: 0.3 mm, -0.4 mm and 0. The mask that
// the basin builds from its DEM and the import read them by one rule: built without a mask
// file, the mask leaves them out and the basin initialises, and again the same way from the
// mask file it wrote; a mask that holds them active stops naming every one of them.
TEST(BasinMask, NearZeroElevations) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  ScratchFolder folder;
  constexpr int32_t nx = 40, ny = 30;
  const HEADER_NOLT_ARRAY h = test::grid_header(nx, ny, 25.0, 25.0, 1000.0, 2000.0);
  NOLT_REAL_2D dem;
  dem.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) {
      dem.values(i, j) = static_cast<float>(5.0 + 15.0 * (i - 1) / (nx - 1) + 0.01 * j);
    }
  }
  dem.values(10, 10) = 0.0003f;
  dem.values(20, 15) = -0.0004f;
  dem.values(30, 20) = 0.0f;
  dem.write_array_within_size(folder.file("basin.b"));
  write_parameters(folder, {{"Preprocessing Flux", "threshold convergence", "0.01"}});
  const int32_t inner = (nx - 2) * (ny - 2);

  DRAINAGE_BASIN built;
  EXPECT_EQ(test::stop_message([&] { initialise(built, folder); }), "no stop");
  EXPECT_EQ(built.basin_node_count(), inner - 3);
  NOLT_REAL_2D mask;
  mask.read_array(folder.file("basin.nap"));
  for (const auto& [i, j] : std::vector<std::pair<int32_t, int32_t>>{{10, 10}, {20, 15}, {30, 20}}) {
    EXPECT_EQ(mask.values(i, j), 0.0f) << i << " " << j;
  }
  EXPECT_EQ(mask.values(11, 10), 1.0f);

  DRAINAGE_BASIN again;
  EXPECT_EQ(test::stop_message([&] { initialise(again, folder); }), "no stop");
  EXPECT_EQ(again.basin_node_count(), inner - 3);

  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) mask.values(i, j) = test::inner_cells(i, j, nx, ny) ? 1.0f : 0.0f;
  }
  mask.write_array_within_size(folder.file("basin.nap"));
  DRAINAGE_BASIN refused;
  const std::string message = test::stop_message([&] { initialise(refused, folder); });
  const std::string first_line = message.substr(0, message.find('\n'));
  EXPECT_EQ(first_line, "3 active cells of the mask " + folder.file("basin") + ".nap lie over no data of the DEM " +
                            folder.file("basin") + ".b, the first at (10, 10); the cells: (10, 10), (20, 15), (30, 20) "
                            "(no data, NaN or an elevation that is 0 at 3 decimals)");
  set_library_variant(LibraryVariant::unset);
}

}  // namespace
}  // namespace nolt
