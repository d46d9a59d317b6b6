// Phases 16 to 21 of the distributed model's initialisation: the lumped input files of a
// sub-basin read over its window, with their stops, the sub-basin access from basin zones read
// back from the common folder, and the output tables by model type.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/base/result_files.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/inputs/inputs_test_support.hpp"
#include "hydrology/models/setup/distributed_initialisation.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

constexpr int64_t start = 1704067200;  // 2024-01-01 00:00:00
constexpr double step = 3600.0;
constexpr int32_t window_steps = 5;

// Records of value 10 k + offset from the date `first` on, one per step.
std::string series_file(int64_t first, int32_t records, double offset, int32_t counted = -1) {
  Array1<double> values(records);
  for (int32_t k = 1; k <= records; ++k) values(k) = 10.0 * k + offset;
  std::string bytes = dated_series_stream(first, static_cast<int64_t>(step), values, true);
  if (counted >= 0) std::memcpy(bytes.data(), &counted, 4);
  return bytes;
}

struct LumpedSubBasin {
  ConsoleCapture console;
  fs::path folder = test::temp_dir() / "Subbasin_1";
  HYDRO_MODEL sub;
  LumpedSubBasin() {
    fs::create_directories(folder);
    sub.simulation_path = (folder / "simul").string();
    sub.simulation_start = start;
    sub.simulation_end = start + static_cast<int64_t>((window_steps - 1) * step);
    sub.time_step = step;
    sub.cell_measure = 100.0;
  }
  void write(const std::string& suffix, const std::string& bytes) {
    test::write_file(folder / ("simul" + suffix), bytes);
  }
};

TEST(DistributedInitialisation, LumpedInputFilesReadOverTheWindow) {
  struct Case {
    std::string name;
    double lead_steps;  // the first record this many steps before the start
    int32_t rain_records, evaporation_records;
    int32_t first_record;  // the record of the start; 0: the stop below
    std::string stop;
  };
  const std::vector<Case> cases = {
      {"at the start", 0, 5, 5, 1, ""},
      {"one record short", 0, 5, 4, 0, "nb_records ="},
      {"three steps before", 3, 8, 8, 4, ""},
      {"three steps before, evaporation short", 3, 8, 7, 0, "nb_records ="},
      {"a step and a half before", 1.5, 7, 7, 2, ""},
      {"rain counting fewer than evaporation", 0, 5, 9, 1, ""},
      {"rain ending in the window", 3, 6, 8, 0,
       "ends before the simulation window"},
      {"after the start", -1, 8, 8, 0, "does not begin at or whole steps before"},
  };
  for (const Case& c : cases) {
    LumpedSubBasin b;
    const auto first = start - static_cast<int64_t>(c.lead_steps * step);
    b.write("_lumped_rain.dat", series_file(first, c.rain_records, 0.0));
    b.write("_lumped_evap.dat", series_file(first, c.evaporation_records, 0.5));
    try {
      read_lumped_inputs(b.sub);
      ASSERT_TRUE(c.stop.empty()) << c.name;
      ASSERT_EQ(b.sub.lumped_rain.size(), window_steps) << c.name;
      // The sub-basin counts the window's steps, as after writing these files itself: its
      // outputs have a row per step.
      EXPECT_EQ(b.sub.nb_time_steps, window_steps) << c.name;
      EXPECT_EQ(b.sub.get_model_outputs().size(1), window_steps) << c.name;
      for (int32_t i = 1; i <= window_steps; ++i) {
        EXPECT_EQ(b.sub.lumped_rain(i), 10.0 * (c.first_record + i - 1)) << c.name << " " << i;
        EXPECT_EQ(b.sub.lumped_evaporation(i), 10.0 * (c.first_record + i - 1) + 0.5) << c.name;
      }
    } catch (const ProcessStop& s) {
      EXPECT_EQ(s.status(), 128) << c.name;
      EXPECT_NE(b.console.text().find(c.stop), std::string::npos) << c.name;
      ASSERT_FALSE(c.stop.empty()) << c.name << ": " << s.message();
    }
  }
  // The check of the evaporation count prints t_end and the count.
  LumpedSubBasin b;
  b.write("_lumped_rain.dat", series_file(start, 5, 0.0));
  b.write("_lumped_evap.dat", series_file(start, 4, 0.0));
  EXPECT_THROW(read_lumped_inputs(b.sub), ProcessStop);
  EXPECT_NE(b.console.text().find(" ERROR: the simulation time interval does not coincide with "
                                  "rain or evap data read in .dat files!\n t_end ="
                                  "           5\n nb_records =           4\n"),
            std::string::npos);
}

TEST(DistributedInitialisation, LumpedInputFilesMissingOrShorterThanTheirHeaderStop) {
  {
    LumpedSubBasin b;
    b.write("_lumped_rain.dat", series_file(start, 5, 0.0));
    try {
      read_lumped_inputs(b.sub);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& s) {
      EXPECT_EQ(s.status(), 128);
      EXPECT_EQ(s.message(), "Error: the rain or/and the Evapotranspiration file(s) is/are not "
                             "present! Please execute the preprocessing!");
    }
  }
  {
    LumpedSubBasin b;
    b.write("_lumped_rain.dat", series_file(start, 5, 0.0, 9));
    b.write("_lumped_evap.dat", series_file(start, 5, 0.0));
    try {
      read_lumped_inputs(b.sub);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& s) {
      EXPECT_EQ(s.status(), 128);
      EXPECT_NE(s.message().find("holds fewer records than its header counts"), std::string::npos);
    }
  }
}

TEST(DistributedInitialisation, NetTransmittedRainIsDividedByTheCellArea) {
  LumpedSubBasin b;
  b.sub.model_code = 4;
  for (const char* suffix : {"_lumped_rain.dat", "_lumped_evap.dat"}) {
    b.write(suffix, series_file(start, 5, 0.0));
  }
  EXPECT_THROW(read_lumped_inputs(b.sub), ProcessStop);
  EXPECT_NE(b.console.text().find("Please execute the preprocessing with VHMmodif!"),
            std::string::npos);
  b.write("_net_trans_rain.dat", series_file(start, 5, 0.0));
  b.write("_effective_rain.dat", series_file(start, 5, 1.0));
  read_lumped_inputs(b.sub);
  for (int32_t i = 1; i <= window_steps; ++i) {
    EXPECT_DOUBLE_EQ(b.sub.net_transmitted_rain(i), 10.0 * i / 100.0);
    EXPECT_EQ(b.sub.effective_rain(i), 10.0 * i + 1.0);
  }
}

// Files that an earlier run wrote over a longer window begin before this window, each at its
// own date: every file is read from its own record of the start.
TEST(DistributedInitialisation, FilesOfAnEarlierLongerRunAreReadFromTheirOwnRecordOfTheStart) {
  LumpedSubBasin b;
  b.sub.model_code = 4;
  b.write("_lumped_rain.dat", series_file(start - 3 * static_cast<int64_t>(step), 9, 0.0));
  b.write("_lumped_evap.dat", series_file(start - static_cast<int64_t>(step), 7, 0.5));
  b.write("_net_trans_rain.dat", series_file(start - 2 * static_cast<int64_t>(step), 8, 0.0));
  b.write("_effective_rain.dat", series_file(start, 5, 1.0));
  read_lumped_inputs(b.sub);
  for (int32_t i = 1; i <= window_steps; ++i) {
    EXPECT_EQ(b.sub.lumped_rain(i), 10.0 * (3 + i)) << i;
    EXPECT_EQ(b.sub.lumped_evaporation(i), 10.0 * (1 + i) + 0.5) << i;
    EXPECT_DOUBLE_EQ(b.sub.net_transmitted_rain(i), 10.0 * (2 + i) / 100.0) << i;
    EXPECT_EQ(b.sub.effective_rain(i), 10.0 * i + 1.0) << i;
  }
  // A net rain file beginning after the start has no record of it.
  b.write("_net_trans_rain.dat", series_file(start + static_cast<int64_t>(step), 8, 0.0));
  EXPECT_THROW(read_lumped_inputs(b.sub), ProcessStop);
  EXPECT_NE(b.console.text().find("_net_trans_rain.dat does not begin at or whole steps before"),
            std::string::npos);
}

// Without a custom source chosen, the whole-basin step of the custom inputs says so; the full
// toolkit has no such step and says nothing.
TEST(DistributedInitialisation, CustomInputsOfTheWholeBasinByLibrary) {
  for (const LibraryVariant v : {LibraryVariant::nolt_hydrology, LibraryVariant::nolt_tools}) {
    VariantScope variant(v);
    ConsoleCapture console;
    DISTRIBUTED_HYDRO_MODEL model;
    model.set_simulation_paths(test::temp_dir().string() + "/", "run");
    model.source_type = 0;
    model.whole_basin_preprocessing = 1;
    model.subbasin_preprocessing = 0;
    DISTRIBUTED_INITIALISATION init;
    prepare_meteorological_inputs(model, init);
    const bool said = v == LibraryVariant::nolt_hydrology;
    EXPECT_EQ(console.text().find(" No data selected for rain!\n No data selected for evap!\n") !=
                  std::string::npos,
              said)
        << console.text();
    EXPECT_TRUE(fs::is_directory(test::temp_dir() / "Whole_basin"));
  }
}

// Without the whole-basin step the sub-basin step reads the basin zones back from the common
// folder; they are named by their ids, and the access files list each zone's own series.
TEST(DistributedInitialisation, SubBasinAccessFromReadBackBasinZonesNamesTheirOwnSeries) {
  struct Case {
    LibraryVariant variant;
    int32_t source_type, rain_source, evaporation_source;
    std::string rain_access, evaporation_access;  // "" when not written
  };
  const std::string rain = "       2\n\"{W}/1234rain.hyeto\"\n\"{W}/55rain.hyeto\"\n";
  const std::string evaporation = "       1\n\"{W}/77evap.hyeto\"\n";
  const std::string grid_evaporation = "       2\n\"{W}/1234evap.hyeto\"\n\"{W}/55evap.hyeto\"\n";
  const std::vector<Case> cases = {
      {LibraryVariant::nolt_hydrology, 2, -1, -1, rain, grid_evaporation},
      {LibraryVariant::nolt_tools, 3, -1, -1, rain, grid_evaporation},
      {LibraryVariant::nolt_hydrology, 0, 2, 6, rain, evaporation},
      {LibraryVariant::nolt_hydrology, 0, -1, 2, "", evaporation},
      {LibraryVariant::nolt_tools, 0, -1, -1, rain, evaporation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.variant)) + " source " +
                 std::to_string(c.source_type) + " rain " + std::to_string(c.rain_source) +
                 " evap " + std::to_string(c.evaporation_source));
    VariantScope variant(c.variant);
    ConsoleCapture console;
    test::WORKING_FOLDER work("read_back_basin_zones");
    DISTRIBUTED_HYDRO_MODEL model;
    model.set_simulation_paths(fs::current_path().string() + "/", "run");
    const std::string common = join_path(model.directory, "Whole_basin");
    fs::create_directories(common);
    // Zones 1234 and 55 reach the sub-basin over 0..50 m, zone 66 lies elsewhere.
    test::write_rectangle_zones(join_path(common, "Rain_basin_geom.vec"),
                                {{500, 500, 600, 600}, {10, 10, 20, 20}, {30, 30, 60, 60}},
                                {"66", "1234", "55"});
    test::write_rectangle_zones(join_path(common, "Evap_basin_geom.vec"), {{0, 0, 100, 100}},
                                {"77"});
    model.nb_subbasins = 1;
    model.subbasin_models.allocate(1);
    model.subbasin_models(1) = std::make_unique<HYDRO_MODEL>();
    test::make_input_sub_basin(*model.subbasin_model(1), 1, 5, 5, 10.0, 0.0, 0.0,
                               [](int32_t, int32_t) { return 1.0f; });
    model.source_type = c.source_type;
    model.whole_basin_preprocessing = 0;
    model.subbasin_preprocessing = 1;
    DISTRIBUTED_INITIALISATION init;
    init.custom_rain_source = c.rain_source;
    init.custom_evaporation_source = c.evaporation_source;
    prepare_meteorological_inputs(model, init);
    const auto expected = [&](std::string text) {
      for (size_t at = text.find("{W}"); at != std::string::npos; at = text.find("{W}")) {
        text.replace(at, 3, common);
      }
      return text;
    };
    EXPECT_EQ(test::read_file("Subbasin_1/simul_rain_access.infil"), expected(c.rain_access));
    EXPECT_EQ(test::read_file("Subbasin_1/simul_evap_access.infil"),
              expected(c.evaporation_access));
  }
}

// The area of influence of the unit hydrograph's header becomes the sub-basin's area, which
// its flows are divided by: an area that is no positive number stops, naming the header, the
// sub-basin, the key and the value; a header without the key leaves the area as it was.
TEST(DistributedInitialisation, SubBasinAreasThatAreNoPositiveNumberStop) {
  const fs::path maps = test::temp_dir() / "Characteristic_maps";
  fs::create_directories(maps);
  const std::string header = (maps / "unit_hydro.hdr").string();
  const std::string stop = "ERROR: " + header + ": the area of the sub-basin 1 (key \"Areas of "
                           "influence\" of group \"My UH Header\") is ";
  const struct {
    std::string key;  // the header's line of the key; empty: no such line
    double area;      // the sub-basin's area after the reading
    std::string message;
  } cases[] = {
      {"Areas of influence\t600", 600.0, ""},
      {"", 42.0, ""},
      {"Areas of influence\t0", 0.0, stop + "0.0000000000000000E+00, not a positive area"},
      {"Areas of influence\t-600", 0.0, stop + "-6.0000000000000000E+02, not a positive area"},
      {"Areas of influence\tnan", 0.0, stop + "NaN, not a positive area"},
      {"Areas of influence\tinf", 0.0, stop + "Infinity, not a positive area"},
  };
  for (const auto& c : cases) {
    LumpedSubBasin b;
    b.write("_lumped_rain.dat", series_file(start, window_steps, 0.0));
    b.write("_lumped_evap.dat", series_file(start, window_steps, 0.5));
    test::write_file(header, " My UH Header :\n" + c.key + "\nOther key\t1\n");
    DISTRIBUTED_HYDRO_MODEL model;
    model.directory = test::temp_dir().string() + "/";
    model.hydrological_model_type = 1;
    model.nb_subbasins = 1;
    model.subbasin_models.allocate(1);
    model.subbasin_models(1) = std::make_unique<HYDRO_MODEL>();
    HYDRO_MODEL& sub = *model.subbasin_models(1);
    sub.simulation_path = b.sub.simulation_path;
    sub.simulation_start = b.sub.simulation_start;
    sub.simulation_end = b.sub.simulation_end;
    sub.time_step = b.sub.time_step;
    sub.cell_measure = b.sub.cell_measure;
    sub.subbasin_area = 42.0;
    DISTRIBUTED_INITIALISATION init;
    std::string message;
    try {
      read_subbasin_inputs(model, init);
    } catch (const ProcessStop& s) {
      message = s.message();
    }
    EXPECT_EQ(message, c.message) << c.key;
    if (c.message.empty()) {
      EXPECT_EQ(sub.subbasin_area, c.area) << c.key;
    }
  }
}

TEST(DistributedInitialisation, OutputTablesByModelType) {
  struct Case {
    int32_t type;
    std::vector<int32_t> codes;
  };
  const std::vector<Case> cases = {{1, {5}},     {3, {6}},       {9, {6}},       {12, {6}},
                                   {7, {6, 7}},  {6, {6, 7, 8}}, {0, {}},        {13, {}}};
  for (const Case& c : cases) {
    const std::span<const int32_t> codes = output_codes_of_model_type(c.type);
    EXPECT_EQ(std::vector<int32_t>(codes.begin(), codes.end()), c.codes) << c.type;
    DISTRIBUTED_HYDRO_MODEL model;
    DISTRIBUTED_INITIALISATION init;
    model.hydrological_model_type = c.type;
    model.time_step_count = 100;
    model.computation_order.init_list_of_integer();
    for (int32_t s = 1; s <= 3; ++s) model.computation_order.add_to_list_of_integer(s);
    create_output_tables(model, init);
    if (c.codes.empty()) {
      EXPECT_FALSE(model.active_output_pointers.is_allocated()) << c.type;
      EXPECT_FALSE(model.outflows.is_allocated()) << c.type;
      continue;
    }
    EXPECT_EQ(model.active_output_pointers.size(1), 3);
    EXPECT_EQ(model.active_output_pointers.size(2), static_cast<int64_t>(c.codes.size()));
    EXPECT_EQ(model.outflows.size(), static_cast<int64_t>(300 * c.codes.size()));
  }
}

}  // namespace
}  // namespace nolt
