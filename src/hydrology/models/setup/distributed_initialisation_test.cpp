// The first phases of the distributed model's initialisation on a small model folder: the
// default file and its fallback values, "Main_model.param", the stations, the outlet, the
// mesh, the model type and the Runge-Kutta scheme, and the stops with their exit statuses.

#include "hydrology/models/setup/distributed_initialisation.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/base/convergence_test_support.hpp"
#include "hydrology/models/distributed_model/installation_directories.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// Two stations: the outlet and an upstream gauge.
const char* const station_description =
    "1, \"out\", 6001, \"Outlet\", \"Brook\", 1, 1, 2000, 1550.0, 2450.0, 90.0\n"
    "2, \"up\", 6002, \"Upper\", \"Brook\", 1, 1, 2000, 3050.0, 1250.0, 120.0\n";

// A model folder: its station folder, and "Main_model.param" made of the given groups plus
// the station group pointing at the station folder (unless left out).
struct ModelFolder {
  VariantScope variant{LibraryVariant::nolt_hydrology};
  ConsoleCapture console;
  fs::path root = test::temp_dir() / "model";
  DISTRIBUTED_HYDRO_MODEL model;

  ModelFolder() {
    fs::create_directories(root / "Stations");
    test::write_file(root / "Stations" / "Stations_ZPH.txt", station_description);
    model.set_simulation_paths(root.string() + "/", "run");
  }
  void write_main(const std::string& groups, bool station_group = true) {
    std::string text = groups;
    if (station_group) {
      text += " Measuring stations ZPH :\nDirectory\t./Stations\nFilename\tStations_ZPH.txt\n"
              "To read\t0\n";
    }
    test::write_file(root / "Main_model.param", text);
  }
  // Phases 1 to 10 on the model, with the record kept for the checks.
  void run_to_calculation_method(DISTRIBUTED_INITIALISATION& init) {
    log_initialisation_entry(model);
    resolve_working_directory(model);
    write_default_parameters_phase(model);
    read_fallback_values(model, init);
    read_main_parameter_file(model, init);
    read_measuring_stations(model, init);
    read_outlet(init);
    read_topographical_mesh(model, init);
    read_model_type(model, init);
    read_calculation_method(model, init);
  }
  // On to the time window and the input sources.
  void run_to_time_window(DISTRIBUTED_INITIALISATION& init) {
    run_to_calculation_method(init);
    read_time_window_and_sources(model, init);
  }
  // The stop of the phases, its status and message.
  ProcessStop expect_stop() {
    DISTRIBUTED_INITIALISATION init;
    try {
      run_to_time_window(init);
    } catch (const ProcessStop& s) {
      return s;
    }
    ADD_FAILURE() << "no stop";
    return ProcessStop("", -1);
  }
};

const std::string outlet_xy = " Outlet Coordinates :\nX\t10.0\nY\t20.0\n";

TEST(DistributedInitialisation, KeysMissingFromTheMainFileKeepTheDefaultFileAndWriterValues) {
  ModelFolder f;
  f.write_main(outlet_xy);
  f.model.verbose = true;  // the log entry echoes on the console
  DISTRIBUTED_INITIALISATION init;
  f.run_to_calculation_method(init);
  EXPECT_TRUE(fs::exists(f.root / "Main_model.param.default"));
  EXPECT_EQ(init.parameters, &f.model.main_parameters);
  EXPECT_DOUBLE_EQ(f.model.space_step, 250.0);
  EXPECT_EQ(f.model.spatial_distribution, 1);
  EXPECT_EQ(f.model.hydrological_model_type, 1);
  EXPECT_EQ(f.model.hydraulic_model_type, 1);
  EXPECT_EQ(f.model.rk_stage_count, 0);
  EXPECT_FALSE(f.model.rk_coefficients.is_allocated());
  // Fallback values of the default file.
  EXPECT_EQ(init.runoff_speed_method, 3);
  EXPECT_EQ(init.runoff_time_step, 300);
  EXPECT_EQ(init.interior_point_count, 0);
  EXPECT_EQ(init.compute_all_interior_points, -1);
  EXPECT_EQ(init.qdf_return_period, 25);
  EXPECT_DOUBLE_EQ(init.qdf_max_time, 86400.0);
  EXPECT_EQ(init.topography_filename, "mnt.flt");
  EXPECT_EQ(init.qdf_pluvio_filename, "pluvio.ini");
  EXPECT_DOUBLE_EQ(init.crop_x_min, 42000.0);
  // The station folder counts from the model's folder; both are absolute now.
  EXPECT_EQ(fs::path(init.station_directory).lexically_normal(),
            fs::path(f.root / "Stations").lexically_normal());
  EXPECT_TRUE(fs::path(f.model.directory).is_absolute());
  EXPECT_EQ(init.measuring_stations.station_count, 2);
  EXPECT_DOUBLE_EQ(init.outlet_x, 10.0);
  EXPECT_DOUBLE_EQ(init.outlet_y, 20.0);
  const std::string text = f.console.text();
  EXPECT_NE(text.find("Read Main Hydrological Model Parameters"), std::string::npos);
  EXPECT_EQ(text.find("WARNING : So far"), std::string::npos);
}

TEST(DistributedInitialisation, MainFileValuesReplaceTheDefaults) {
  ModelFolder f;
  f.write_main(outlet_xy +
               " Topographical mesh :\nSpace step\t100.0\n"
               " Model Type :\nSpatial distribution\t2\nType of hydrological model\t9\n"
               "Type of hydraulic model\t1\n"
               " Semi distributed model :\nHow many?\t2\n"
               " Runoff :\nTime step\t600\n");
  DISTRIBUTED_INITIALISATION init;
  f.run_to_calculation_method(init);
  EXPECT_DOUBLE_EQ(f.model.space_step, 100.0);
  EXPECT_EQ(f.model.spatial_distribution, 2);
  EXPECT_EQ(f.model.hydrological_model_type, 9);
  // The fallback values come from the default file only; the main file's are read later.
  EXPECT_EQ(init.interior_point_count, 0);
  EXPECT_EQ(init.runoff_time_step, 300);
}

// The model's share of the one thread setting: "Number of threads" of "Temporal Parameters".
TEST(ThreadSetting, MainFileKeyIsTheHydrologyModelsCount) {
  struct CASE {
    const char* line;  // the key's line, empty: none
    std::optional<int32_t> expected;
    bool stops;
    const char* shown = "is -4";
  };
  for (const CASE& c : {CASE{"", std::nullopt, false}, CASE{"Number of threads\t3\n", 3, false},
                        CASE{"Number of threads\t0\n", 0, false},
                        CASE{"Number of threads\t-4\n", std::nullopt, true},
                        // More threads than a run may ask for on any machine.
                        CASE{"Number of threads\t1000000\n", std::nullopt, true,
                             "is 1000000, which is more than the "}}) {
    ModelFolder f;
    f.write_main(outlet_xy + " Temporal Parameters :\n" + c.line);
    DISTRIBUTED_INITIALISATION init;
    if (c.stops) {
      EXPECT_THROW(f.run_to_calculation_method(init), ProcessStop) << c.line;
      EXPECT_NE(f.console.text().find("\"Number of threads\" of group \"Temporal Parameters\" " +
                                      std::string(c.shown)),
                std::string::npos)
          << f.console.text();
      continue;
    }
    f.run_to_calculation_method(init);
    EXPECT_EQ(f.model.thread_key, c.expected) << c.line;
  }
}

// Without "Measuring stations ZPH" in the main file the default file's station folder (the
// installation's), file name and "To read" 1 hold, and the folder is checked all the same.
TEST(DistributedInitialisation, StationGroupMissingFromTheMainFileTakesTheDefaultFilesAndChecksIt) {
  struct Case {
    const char* folder;  // the installation's station folder, under the model folder
    bool exists;
  };
  for (const Case& c : {Case{"Gauges", true}, Case{"Nowhere/deeper", false}}) {
    ModelFolder f;
    INSTALLATION_DIRECTORIES& installed = installation_directories();
    const INSTALLATION_DIRECTORIES saved = installed;
    installed.station_measurements = (f.root / c.folder).string();
    if (c.exists) {
      fs::create_directories(f.root / c.folder);
      test::write_file(f.root / c.folder / "Stations_ZPH.txt", "");
    }
    f.write_main(outlet_xy, false);
    DISTRIBUTED_INITIALISATION init;
    std::optional<ProcessStop> stopped;
    try {
      f.run_to_calculation_method(init);
    } catch (const ProcessStop& s) {
      stopped = s;
    }
    installed = saved;
    if (!c.exists) {
      ASSERT_TRUE(stopped.has_value()) << c.folder;
      EXPECT_EQ(stopped->status(), 128);
      EXPECT_NE(f.console.text().find(" ERROR : in the definition of the directory for Measuring "
                                      "stations ZPH!\n Hydrology simulation aborted!\n"),
                std::string::npos)
          << f.console.text();
      continue;
    }
    ASSERT_FALSE(stopped.has_value()) << stopped->message();
    EXPECT_EQ(fs::path(init.station_directory).lexically_normal(),
              fs::path(f.root / c.folder).lexically_normal());
    EXPECT_EQ(init.station_filename, "Stations_ZPH.txt");
    EXPECT_EQ(init.stations_to_read, 1);
    EXPECT_EQ(init.measuring_stations.station_count, 0);
  }
}

TEST(DistributedInitialisation, FallbackFoldersDeeperThan255CharactersAreKeptWhole) {
  ModelFolder f;
  const fs::path deep = f.root / std::string(200, 'a') / std::string(100, 'b');
  fs::create_directories(deep / "Stations");
  test::write_file(deep / "Stations" / "Stations_ZPH.txt", station_description);
  ASSERT_GT(deep.string().size(), 256u);
  // No station or land-use group in the main file: the fallbacks, resolved, stay.
  f.write_main(outlet_xy, false);
  DISTRIBUTED_INITIALISATION init;
  log_initialisation_entry(f.model);
  resolve_working_directory(f.model);
  write_default_parameters_phase(f.model);
  read_fallback_values(f.model, init);
  read_main_parameter_file(f.model, init);
  init.station_directory = (deep / "Stations").string() + "  ";
  read_measuring_stations(f.model, init);
  EXPECT_EQ(fs::path(init.station_directory).lexically_normal(),
            (deep / "Stations").lexically_normal());
  EXPECT_EQ(init.measuring_stations.station_count, 2);
  read_outlet(init);
  read_topographical_mesh(f.model, init);
  read_model_type(f.model, init);
  read_calculation_method(f.model, init);
  init.landuse_directory = deep.string() + "  ";
  read_time_window_and_sources(f.model, init);
  EXPECT_EQ(fs::path(init.landuse_directory).lexically_normal(), deep.lexically_normal());
  EXPECT_EQ(f.console.text().find("directory for LandUse!"), std::string::npos) << f.console.text();
}

TEST(DistributedInitialisation, OutletFromStationCodeThenNameAndRiverThenCoordinates) {
  struct Case {
    std::string group;
    double x, y;
  };
  const std::vector<Case> cases{
      {" Outlet Coordinates :\nStation Code\t6002\nStation Name\tOutlet\nRiver Name\tBrook\n"
       "X\t1.0\nY\t2.0\n",
       3050.0, 1250.0},
      {" Outlet Coordinates :\nStation Code\t-1\nStation Name\tOutlet\nRiver Name\tBrook\n"
       "X\t1.0\nY\t2.0\n",
       1550.0, 2450.0},
      // A name without a river looks nothing up.
      {" Outlet Coordinates :\nStation Code\t-1\nStation Name\tOutlet\nX\t1.0\nY\t2.0\n", 1.0,
       2.0},
  };
  for (const Case& c : cases) {
    ModelFolder f;
    f.write_main(c.group);
    DISTRIBUTED_INITIALISATION init;
    f.run_to_calculation_method(init);
    EXPECT_DOUBLE_EQ(init.outlet_x, c.x) << c.group;
    EXPECT_DOUBLE_EQ(init.outlet_y, c.y) << c.group;
  }
}

TEST(DistributedInitialisation, RungeKuttaCoefficientsByStageCount) {
  struct Case {
    std::string keys;
    std::vector<double> expected;
  };
  const std::vector<Case> cases{
      {"RK order\t1\n", {1.0}},
      {"RK order\t2\n", {0.5, 0.5}},
      {"RK order\t2\nRK Coeff (1)\t0.3\n", {0.3, 0.7}},
      {"RK order\t3\nRK Coeff (1)\t0.2\nRK Coeff (2)\t0.5\n", {0.2, 0.5, 1.0 - (0.2 + 0.5)}},
      {"RK order\t4\n", {1.0 / 6.0, 1.0 / 3.0, 1.0 / 3.0, 1.0 - (1.0 / 6.0 + 1.0 / 3.0 + 1.0 / 3.0)}},
      {"RK order\t4\nRK Coeff (1)\t0.25\nRK Coeff (2)\t0.25\nRK Coeff (3)\t0.25\n",
       {0.25, 0.25, 0.25, 0.25}},
  };
  for (const Case& c : cases) {
    ModelFolder f;
    f.write_main(outlet_xy + " Calculation method :\n" + c.keys);
    DISTRIBUTED_INITIALISATION init;
    f.run_to_calculation_method(init);
    ASSERT_EQ(f.model.rk_stage_count, static_cast<int32_t>(c.expected.size())) << c.keys;
    ASSERT_EQ(f.model.rk_coefficients.size(), static_cast<int64_t>(c.expected.size()));
    for (size_t k = 0; k < c.expected.size(); ++k) {
      EXPECT_NEAR(f.model.rk_coefficients(static_cast<int64_t>(k + 1)), c.expected[k], 1e-15)
          << c.keys << " coefficient " << k + 1;
    }
  }
}

TEST(DistributedInitialisation, NonPositiveStageCountLeavesTheCoefficientsAndSchemeWarns) {
  for (const char* order : {"0", "-2"}) {
    ModelFolder f;
    f.model.rk_coefficients.allocate(2);
    f.model.rk_coefficients(1) = 0.125;
    f.write_main(outlet_xy + " Calculation method :\nTemporal Scheme\t3\nRK order\t" + order +
                 "\n");
    DISTRIBUTED_INITIALISATION init;
    f.run_to_calculation_method(init);
    ASSERT_EQ(f.model.rk_coefficients.size(), 2);
    EXPECT_DOUBLE_EQ(f.model.rk_coefficients(1), 0.125);
    const std::string text = f.console.text();
    EXPECT_NE(text.find(" WARNING : So far, only explicit scheme is implemented in the subbasin "
                        "solver!\n The explicit scheme will be applied whatever the user's "
                        "choice.\n"),
              std::string::npos);
  }
}

TEST(DistributedInitialisation, ToolsVariantRules) {
  // The default file names the installation's station and DEM folders (the model folder here),
  // a municipality folder that does not exist and "DirNetCDF"; the rain folders are ".".
  const std::string warning = " WARNING : in the definition of the directory for ";
  for (LibraryVariant variant : {LibraryVariant::nolt_tools, LibraryVariant::nolt_hydrology}) {
    ModelFolder f;
    VariantScope scope(variant);
    INSTALLATION_DIRECTORIES& installed = installation_directories();
    const INSTALLATION_DIRECTORIES saved = installed;
    installed.station_measurements = f.root.string();
    installed.municipality_data = "./missing/deeper";
    installed.dem = f.root.string();
    // The full toolkit also reads the stations' reference levels: none here.
    test::write_file(f.root / "Stations" / "Stations_ZPH_refZ.txt", "");
    f.write_main(outlet_xy + " Calculation method :\nTemporal Scheme\t3\nRK order\t2\n");
    DISTRIBUTED_INITIALISATION init;
    log_initialisation_entry(f.model);
    resolve_working_directory(f.model);
    write_default_parameters_phase(f.model);
    read_fallback_values(f.model, init);
    const std::string fallback = f.console.text();
    f.run_to_calculation_method(init);
    const std::string text = f.console.text();
    f.model.quit_after_preprocessing = 1;
    const bool quits = quit_after_preprocessing_phase(f.model);
    installed = saved;
    if (variant == LibraryVariant::nolt_tools) {
      // Phase 4 warns of the two missing folders, and of them only; phases 10 and 14 do not
      // exist: no scheme warning, no stages, no early end.
      EXPECT_NE(fallback.find(warning + "Municipality QDF!\n"), std::string::npos) << fallback;
      EXPECT_NE(fallback.find(warning + "NetCDF!\n"), std::string::npos) << fallback;
      for (const char* found : {"Measuring stations ZPH!", "ZPH Rain!", "TKV Rain!", "Topography!"}) {
        EXPECT_EQ(fallback.find(warning + found), std::string::npos) << found;
      }
      EXPECT_EQ(text.find("only explicit scheme"), std::string::npos) << text;
      EXPECT_EQ(f.model.rk_stage_count, 0);
      EXPECT_FALSE(quits);
    } else {
      EXPECT_EQ(fallback.find(warning), std::string::npos) << fallback;
      EXPECT_NE(text.find("only explicit scheme"), std::string::npos) << text;
      EXPECT_EQ(f.model.rk_stage_count, 2);
      EXPECT_TRUE(quits);
    }
  }
}

// Only NoltHydrology ends its initialisation after the preprocessing, and only on the lowest
// bit of "Quit immediatly after".
TEST(DistributedInitialisation, OnlyTheHydrologyLibraryQuitsAfterThePreprocessing) {
  struct Case {
    LibraryVariant variant;
    int32_t quit;
    bool quits;
  };
  const Case cases[] = {{LibraryVariant::nolt_hydrology, 1, true},
                        {LibraryVariant::nolt_hydrology, 3, true},
                        {LibraryVariant::nolt_hydrology, 2, false},
                        {LibraryVariant::nolt_dll, 1, false},
                        {LibraryVariant::nolt_tools, 1, false}};
  for (const Case& c : cases) {
    VariantScope scope(c.variant);
    ConsoleCapture console;
    DISTRIBUTED_HYDRO_MODEL model;
    model.quit_after_preprocessing = c.quit;
    EXPECT_EQ(quit_after_preprocessing_phase(model), c.quits)
        << static_cast<int>(c.variant) << " " << c.quit;
    EXPECT_EQ(console.text().find("deallocation") != std::string::npos, c.quits);
  }
}

TEST(DistributedInitialisation, StopsWithTheirMessagesAndStatuses) {
  struct Case {
    const char* name;
    std::string main;  // empty: no "Main_model.param"
    bool station_group;
    std::string message;
    int status;
  };
  const std::vector<Case> cases{
      {"no main file", "", true, "Please provide a parameters file ! -- Try again", 1},
      {"station folder missing",
       outlet_xy +
           " Measuring stations ZPH :\nDirectory\t./Nowhere/deeper\nFilename\tStations_ZPH.txt\n",
       false, "Hydrology simulation aborted!", 128},
      {"RK order 5", outlet_xy + " Calculation method :\nRK order\t5\n", true,
       "Error on Soil Compartment Runge-Kutta Scheme --> stop", 1},
      // The outlet's stops name the station file, the keys, their group and the main file.
      {"unknown station code", " Outlet Coordinates :\nStation Code\t7\n", true,
       "The outlet station of code 7 is not in the station description file @Stations/"
       "Stations_ZPH.txt (\"Station Code\" in the group \"Outlet Coordinates\" of @"
       "Main_model.param)",
       1},
      {"unknown station name",
       " Outlet Coordinates :\nStation Name\tOutlet\nRiver Name\tMeuse\nX\t1.0\nY\t2.0\n", true,
       "The outlet station Outlet on the river Meuse is not in the station description file "
       "@Stations/Stations_ZPH.txt (\"Station Name\" and \"River Name\" in the group "
       "\"Outlet Coordinates\" of @Main_model.param)",
       1},
      {"no station and no Y", " Outlet Coordinates :\nX\t1.0\n", true,
       "The outlet has no station and no \"X\" and \"Y\" in the group \"Outlet Coordinates\" "
       "of @Main_model.param",
       1},
  };
  for (Case c : cases) {
    ModelFolder f;
    // "@" stands for the model's folder.
    for (size_t at = c.message.find('@'); at != std::string::npos; at = c.message.find('@')) {
      c.message.replace(at, 1, fs::weakly_canonical(f.root).string() + "/");
    }
    if (!c.main.empty() || !c.station_group) f.write_main(c.main, c.station_group);
    if (c.main.empty() && c.station_group) fs::remove(f.root / "Main_model.param");
    const ProcessStop s = f.expect_stop();
    EXPECT_EQ(s.message(), c.message) << c.name;
    EXPECT_EQ(s.status(), c.status) << c.name;
    EXPECT_NE(f.console.text().find(c.message), std::string::npos) << c.name;
  }
}

TEST(DistributedInitialisation, UnresolvableWorkingDirectoryEndsWithStatus128) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  ConsoleCapture console;
  DISTRIBUTED_HYDRO_MODEL model;
  model.set_simulation_paths((test::temp_dir() / "absent" / "deeper").string() + "/", "run");
  try {
    model.init_distributed_hydro_model();
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& s) {
    EXPECT_EQ(s.status(), 128);
    EXPECT_NE(console.text().find(" ERROR : in the definition of the working directory for "
                                  "distributed_hydro_model\n Hydrological simulation aborted!\n"),
              std::string::npos);
  }
}

TEST(DistributedInitialisation, MissingMainFileLeavesTheDefaultFileAndStopsAsAFailure) {
  ModelFolder f;
  try {
    f.model.init_distributed_hydro_model();
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& s) {
    EXPECT_EQ(s.status(), 1);
  }
  EXPECT_TRUE(fs::exists(f.root / "Main_model.param.default"));
}

// Seconds since 1970 of a UTC date, from the C library.
int64_t seconds_of(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<int64_t>(timegm(&t));
}

// "To read" 1, and no other value, reads the stations' series after their descriptions, over
// the default writer's window 1971-2019 whatever "Temporal Parameters" gives: the station has
// an hourly series file of one step in 2059.
TEST(DistributedInitialisation, OnlyToReadOneReadsTheStationSeriesOverTheWritersWindow) {
  for (const int32_t to_read : {0, 1, 2}) {
    ModelFolder f;
    test::write_file(
        f.root / "Stations" / "Stations_ZPH.txt",
        "1, \"out\", 6001, \"Outlet\", \"Brook\", 1, 12, 2059, 1550.0, 2450.0, 90.0\n");
    {
      STATION station;
      station.code = 6001;
      HOURLY_VALUES file;
      const int64_t first = seconds_of(2059, 12, 1);
      file.initialise((f.root / "Stations").string() + "/", 1, station, first, first + 3600);
      file.values(1) = 2.5f;
      ConsoleCapture quiet;
      file.write_station_series_file();
    }
    f.write_main(outlet_xy + " Temporal Parameters :\nStart date time\t20200101-000000\n" +
                     "End date time\t20200201-000000\n Measuring stations ZPH :\nDirectory\t"
                     "./Stations\nFilename\tStations_ZPH.txt\nTo read\t" +
                     std::to_string(to_read) + "\n",
                 false);
    DISTRIBUTED_INITIALISATION init;
    f.run_to_calculation_method(init);
    ASSERT_EQ(init.measuring_stations.station_count, 1) << to_read;
    const HOURLY_VALUES& hourly = init.measuring_stations.hourly_series(1);
    if (to_read != 1) {
      EXPECT_EQ(hourly.step_count, 0) << to_read;
      continue;
    }
    EXPECT_EQ(hourly.start, seconds_of(1971, 1, 1));
    EXPECT_EQ(hourly.step_count, (seconds_of(2019, 1, 1) - seconds_of(1971, 1, 1)) / 3600);
  }
}

TEST(DistributedInitialisation, DateTextsAreReadAtTheirFixedPositions) {
  struct Case {
    std::string text;
    int64_t expected;
  };
  const std::vector<Case> cases{
      {"20200315-061530", seconds_of(2020, 3, 15, 6, 15, 30)},
      {"20200315", seconds_of(2020, 3, 15)},  // no time part: midnight
      {"20200315T061530 and more", seconds_of(2020, 3, 15, 6, 15, 30)},
      {"2020 315- 6 5 1", seconds_of(2020, 3, 15, 6, 5, 1)},  // blanks read as nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_date_text(c.text, "Start date time").seconds_since_1970, c.expected) << c.text;
  }
  ConsoleCapture console;
  try {
    read_date_text("2020O315-000000", "Date begin 2");
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& s) {
    EXPECT_EQ(s.message(),
              "The date of \"Date begin 2\" is not a date YYYYMMDD-HHMMSS: 2020O315-000000");
  }
}

const std::string window_2020 =
    " Temporal Parameters :\nStart date time\t20200101-000000\nEnd date time\t20200111-000000\n"
    "Time step\t3600.0\n";

TEST(DistributedInitialisation, WindowAndSimulationIntervals) {
  struct Case {
    const char* name;
    std::string groups;
    std::vector<std::array<int64_t, 2>> intervals;
    int32_t errors;  // ERRROR lines
    int32_t steps;
  };
  const int64_t s2020 = seconds_of(2020, 1, 1), e2020 = seconds_of(2020, 1, 11);
  const int64_t a = seconds_of(2020, 1, 2), b = seconds_of(2020, 1, 3);
  const int64_t c = seconds_of(2020, 1, 5), d = seconds_of(2020, 1, 6);
  const std::vector<Case> cases{
      {"default window", "", {{seconds_of(1971, 1, 1), seconds_of(2019, 1, 1)}}, 0, 17533},
      {"Nb 0", window_2020 + " Simulation intervals :\nNb\t0\n", {{s2020, e2020}}, 0, 241},
      {"at the window's start",
       window_2020 + " Simulation intervals :\nNb\t1\nDate begin 1\t20200101-000000\n"
                     "Date end 1\t20200103-000000\n",
       {{s2020, e2020}}, 1, 241},
      {"second repeats the first",
       window_2020 + " Simulation intervals :\nNb\t2\nDate begin 1\t20200102\n"
                     "Date end 1\t20200103\n",
       {{a, b}, {a, b}}, 0, 241},
      {"latest first",
       window_2020 + " Simulation intervals :\nNb\t3\nDate begin 1\t20200105\n"
                     "Date end 1\t20200106\nDate begin 2\t20200102\nDate end 2\t20200103\n"
                     "Date begin 3\t20200102\nDate end 3\t20200111\n",
       {{a, b}, {c, d}}, 1, 241},
      {"86401 s by 3600 s",
       " Temporal Parameters :\nStart date time\t20200101-000000\n"
       "End date time\t20200102-000001\nTime step\t3600.0\n",
       {{s2020, seconds_of(2020, 1, 2, 0, 0, 1)}}, 0, 25},
  };
  for (const Case& k : cases) {
    ModelFolder f;
    f.write_main(outlet_xy + k.groups);
    DISTRIBUTED_INITIALISATION init;
    f.run_to_time_window(init);
    const DYNAMIC_LIST_OF_INTERVALS& list = f.model.simulation_intervals;
    ASSERT_EQ(list.count, static_cast<int32_t>(k.intervals.size())) << k.name;
    for (int32_t i = 1; i <= list.count; ++i) {
      EXPECT_EQ(list.intervals(i).begin.seconds_since_1970, k.intervals[i - 1][0]) << k.name;
      EXPECT_EQ(list.intervals(i).end.seconds_since_1970, k.intervals[i - 1][1]) << k.name;
    }
    EXPECT_EQ(f.model.time_step_count, k.steps) << k.name;
    // The model's outputs are timed from the window's start, one time step apart (the
    // calibration's reference series are written in these times).
    const Array2<double> outputs = f.model.get_model_outputs();
    ASSERT_EQ(outputs.size(1), k.steps) << k.name;
    EXPECT_EQ(outputs(1, 1), 0.0) << k.name;
    EXPECT_EQ(outputs(2, 1), f.model.time_step) << k.name;
    const std::string text = f.console.text();
    int32_t errors = 0;
    const std::string line =
        " ERRROR : this interval is not within the global simulation interval!\n";
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
      ++errors;
    }
    EXPECT_EQ(errors, k.errors) << k.name;
  }
}

TEST(DistributedInitialisation, RainSettingsFollowTheSelectedSource) {
  struct Case {
    std::string groups;
    int32_t lag, step;
    double position;
  };
  const std::string atmospheric = " Atmospheric data :\nTime step\t900\nType of source\t";
  const std::vector<Case> cases{
      {atmospheric + "4\n ZPH Rain :\nLag\t3600\n", 3600, 900, 1.0},
      {atmospheric + "2\n TKV Rain :\nTime step\t3600\n", 0, 3600, 0.0},
      {atmospheric + "2\n", 0, 900, 0.0},
      {atmospheric + "3\n ZPH Rain :\nLag\t3600\n", 0, 900, 1.0},
      {atmospheric + "3\n Municipality QDF :\nRelative position\t0.25\n", 0, 900, 0.25},
      {atmospheric + "1\n NetCDF :\nLag\t60\nRelative position\t0.5\n", 60, 900, 0.5},
      {atmospheric + "0\n Custom inputs :\nRain data\t4\n ZPH Rain :\nTime step\t300\n", 0,
       300, 1.0},
      {atmospheric + "0\n Custom inputs :\nRain data\t6\n Dist Rain :\nLag\t120\n", 120, 900,
       0.0},
  };
  for (const Case& c : cases) {
    ModelFolder f;
    f.write_main(outlet_xy + c.groups);
    DISTRIBUTED_INITIALISATION init;
    f.run_to_time_window(init);
    EXPECT_EQ(init.rain_lag, c.lag) << c.groups;
    EXPECT_EQ(f.model.rain_time_step, c.step) << c.groups;
    EXPECT_DOUBLE_EQ(init.rain_relative_position, c.position) << c.groups;
  }
}

TEST(DistributedInitialisation, RelativePositionThatIsNoNumberStops) {
  // Blended with no number, every step's rain would be no number; the evaporation's sets the
  // zones' windows.
  struct Case {
    std::string group, source;
  };
  const std::string atmospheric = " Atmospheric data :\nTime step\t900\nType of source\t";
  const std::string custom = atmospheric + "0\n Custom inputs :\n";
  const std::vector<Case> cases{
      {"NetCDF", atmospheric + "1\n"},         {"Municipality QDF", atmospheric + "3\n"},
      {"TKV Rain", atmospheric + "2\n"},       {"TKV Evap", custom + "Evap data\t2\n"},
      {"ZPH Evap", custom + "Evap data\t4\n"}, {"Dist Evap", custom + "Evap data\t6\n"},
  };
  for (const Case& c : cases) {
    ModelFolder f;
    f.write_main(outlet_xy + c.source + " " + c.group + " :\nRelative position\tnan\n");
    const ProcessStop s = f.expect_stop();
    EXPECT_EQ(s.message().rfind(
                  "The value of \"Relative position\" in the group \"" + c.group + "\" of ", 0),
              0u)
        << s.message();
    EXPECT_NE(s.message().find("Main_model.param must be a number: "), std::string::npos)
        << s.message();
  }
}

TEST(DistributedInitialisation, EveryCheckedDirectoryWarnsWithItsGroup) {
  // Each case leaves one group's directory missing (all the others point at the model folder)
  // and selects the sources that read it.
  const std::vector<std::string> always{"LandUse", "ZPH Rain", "TKV Rain", "Topography",
                                        "Forced Exchanges"};
  struct Case {
    std::string group;
    std::string source;  // the "Atmospheric data" and "Custom inputs" that read the group
    std::string key = "Directory";
  };
  const std::string custom = " Atmospheric data :\nType of source\t0\n Custom inputs :\n";
  std::vector<Case> cases;
  for (const std::string& g : always) cases.push_back({g, ""});
  cases.push_back({"Municipality QDF", " Atmospheric data :\nType of source\t3\n"});
  cases.push_back({"NetCDF", " Atmospheric data :\nType of source\t1\n"});
  cases.push_back({"Dist Rain", custom + "Rain data\t6\n"});
  cases.push_back({"TKV Evap", custom + "Evap data\t2\n", "Filename"});
  cases.push_back({"ZPH Evap", custom + "Evap data\t4\n"});
  cases.push_back({"Dist Evap", custom + "Evap data\t6\n"});
  ASSERT_EQ(cases.size(), 11u);
  for (const Case& c : cases) {
    std::string groups = outlet_xy + c.source;
    for (const Case& other : cases) {
      const std::string directory = other.group == c.group ? "./missing/deeper" : ".";
      groups += " " + other.group + " :\n" + other.key + "\t" + directory + "\n";
    }
    ModelFolder f;
    f.write_main(groups);
    DISTRIBUTED_INITIALISATION init;
    f.run_to_time_window(init);
    const std::string text = f.console.text();
    const std::string warning = " WARNING : in the definition of the directory for ";
    EXPECT_NE(text.find(warning + c.group + "!\n"), std::string::npos) << c.group;
    // Only that one: "." is the model's folder.
    EXPECT_EQ(text.find(warning), text.rfind(warning)) << c.group << "\n" << text;
  }
}

// The source groups by library. Nolt_tools reads and checks the municipality and netCDF
// groups whatever the source, and no custom inputs, rain time step, relative position or input
// matrices; NoltDll reads a rain group only for its source, and its "ZPH Rain" names a balance
// file, an hour later by default.
TEST(DistributedInitialisation, SourceGroupsByLibrary) {
  const std::string warning = " WARNING : in the definition of the directory for ";
  const std::string groups =
      " Municipality QDF :\nDirectory\t./missing/deeper\n NetCDF :\nDirectory\t./missing/deeper\n"
      "First filename\tgrid.nc\nLag\t60\n TKV Rain :\nTime step\t3600\nRelative position\t0.5\n"
      " Save additionnal information :\nInput matrices\t1\n";
  struct Case {
    LibraryVariant variant;
    std::string source;  // "Type of source" and what goes with it
    bool source_group_warnings;  // of "Municipality QDF" and "NetCDF"
    bool zph_warning;            // of the missing "ZPH Rain" folder
    int32_t lag, step;
    double position;
    int32_t custom_rain, input_matrices;
    std::string line;  // a line of the block, or none
  };
  const std::string zph_missing = " ZPH Rain :\nDirectory\t./missing/deeper\n";
  const std::vector<Case> cases{
      {LibraryVariant::nolt_hydrology, "2\n" + zph_missing, false, true, 0, 3600, 0.5, -1, 1, ""},
      {LibraryVariant::nolt_tools, "2\n" + zph_missing, true, true, 0, 900, 0.0, -1, 0, ""},
      {LibraryVariant::nolt_tools, "0\n Custom inputs :\nRain data\t4\n", true, false, 0, 900,
       1.0, -1, 0, ""},
      {LibraryVariant::nolt_dll, "2\n" + zph_missing, false, false, 0, 3600, 0.5, -1, 1, ""},
      {LibraryVariant::nolt_dll, "4\n", false, false, 7200, 900, 1.0, -1, 1,
       "WARNING : the relative position of \"ZPH Rain\" is not 0 for Bilan_Phor.txt!"},
      {LibraryVariant::nolt_dll, "4\n ZPH Rain :\nLag\t3600\nRelative position\t0.0\n", false,
       false, 3600, 900, 0.0, -1, 1,
       "WARNING : the lag of \"ZPH Rain\" is not 7200 s for Bilan_Phor.txt!"},
      {LibraryVariant::nolt_dll, "0\n Custom inputs :\nRain data\t4\n" + zph_missing, false, true,
       7200, 900, 1.0, 4, 1,
       "WARNING : the relative position of \"ZPH Rain\" is not 0 for Bilan_Phor.txt!"},
  };
  for (const Case& c : cases) {
    ModelFolder f;
    VariantScope scope(c.variant);
    const std::string what = std::to_string(static_cast<int>(c.variant)) + " " + c.source;
    // The full toolkit also reads the stations' reference levels: none here.
    test::write_file(f.root / "Stations" / "Stations_ZPH_refZ.txt", "");
    f.write_main(outlet_xy + " Atmospheric data :\nTime step\t900\nType of source\t" + c.source +
                 groups);
    DISTRIBUTED_INITIALISATION init;
    f.run_to_calculation_method(init);
    const size_t before = f.console.text().size();
    read_time_window_and_sources(f.model, init);
    const std::string text = f.console.text().substr(before);
    for (const char* group : {"Municipality QDF!", "NetCDF!"}) {
      EXPECT_EQ(text.find(warning + group) != std::string::npos, c.source_group_warnings)
          << what << " " << group;
    }
    EXPECT_EQ(text.find(warning + "ZPH Rain!") != std::string::npos, c.zph_warning) << what;
    EXPECT_EQ(init.netcdf_first_filename == "grid.nc", c.source_group_warnings) << what;
    EXPECT_EQ(init.rain_lag, c.lag) << what;
    EXPECT_EQ(f.model.rain_time_step, c.step) << what;
    EXPECT_DOUBLE_EQ(init.rain_relative_position, c.position) << what;
    EXPECT_EQ(init.custom_rain_source, c.custom_rain) << what;
    EXPECT_EQ(init.save_input_matrices, c.input_matrices) << what;
    if (!c.line.empty()) {
      EXPECT_NE(text.find(" " + c.line + "\n"), std::string::npos) << what;
    }
    EXPECT_EQ(text.find("for Bilan_Phor.txt!") != std::string::npos, !c.line.empty()) << what;
  }
}

// NoltDll reads the rain group of a custom source with the custom groups, after the topography
// and the forced exchanges: its lines come after theirs.
TEST(DistributedInitialisation, NoltDllReadsTheCustomRainGroupWithTheCustomGroups) {
  struct Case {
    std::string code, group;
    int32_t step;  // the group's "Time step", s
  };
  const std::vector<Case> cases{{"2", "TKV Rain", 600}, {"4", "ZPH Rain", 1200}};
  const std::string warning = " WARNING : in the definition of the directory for ";
  for (const Case& c : cases) {
    ModelFolder f;
    VariantScope scope(LibraryVariant::nolt_dll);
    f.write_main(outlet_xy + " Atmospheric data :\nTime step\t900\nType of source\t0\n" +
                 " Custom inputs :\nRain data\t" + c.code + "\n " + c.group +
                 " :\nDirectory\t./missing/deeper\nTime step\t" + std::to_string(c.step) +
                 "\n Topography :\nDirectory\t./missing/deeper\n");
    DISTRIBUTED_INITIALISATION init;
    f.run_to_calculation_method(init);
    const size_t before = f.console.text().size();
    read_time_window_and_sources(f.model, init);
    const std::string text = f.console.text().substr(before);
    const size_t topography = text.find(warning + "Topography!");
    const size_t exchanges = text.find(warning + "Forced Exchanges!");
    const size_t rain = text.find(warning + c.group + "!");
    ASSERT_NE(topography, std::string::npos) << text;
    ASSERT_NE(rain, std::string::npos) << text;
    EXPECT_LT(topography, exchanges) << text;
    EXPECT_LT(exchanges, rain) << c.group << "\n" << text;
    if (c.code == "4") {
      // The balance file's warning of the default relative position comes with its group.
      EXPECT_LT(rain, text.find("for Bilan_Phor.txt!")) << text;
    }
    EXPECT_EQ(f.model.rain_time_step, c.step) << c.group;
    EXPECT_NE(init.custom_rain_directory.find("missing/deeper"), std::string::npos) << c.group;
  }
}

TEST(DistributedInitialisation, CustomSourcesTheBlockDoesNotServeAreReported) {
  const std::string custom = " Atmospheric data :\nType of source\t0\n Custom inputs :\n";
  struct Case {
    std::string groups;
    std::string line;
  };
  const std::vector<Case> cases{
      {custom + "Rain data\t1\n",
       " ERROR : this type of rain source is not made available in custom data source!\n"},
      {custom + "Rain data\t3\n",
       " ERROR : this type of rain source is not made available in custom data source!\n"},
      {custom + "Evap data\t5\n",
       " ERROR : this type of evap source is not made available in custom data source!\n"},
      // "TKV Evap" names its folder by "Filename": a "Directory" alone leaves it blank.
      {custom + "Evap data\t2\n TKV Evap :\nDirectory\t.\n",
       " WARNING : in the definition of the directory for TKV Evap!\n"},
  };
  for (const Case& c : cases) {
    ModelFolder f;
    f.write_main(outlet_xy + c.groups);
    DISTRIBUTED_INITIALISATION init;
    f.run_to_time_window(init);
    EXPECT_NE(f.console.text().find(c.line), std::string::npos) << c.groups;
    EXPECT_TRUE(init.custom_rain_directory.empty()) << c.groups;
  }
}

// A linear reservoir draining from Q0 through the sub-basin's stages with the weights the
// initialisation reads. With z = -dt / k, stage s gives Ys = Q0 (1 + z + ... + z^s) and the
// step w(1) Y1 + ... + w(m) Ym; against the exact decay Q0 exp(-t / k) weights that match
// 1, 1/2, 1/6 ... of exp(z) up to z^p converge with order p. The keys are stage weights, not
// a tableau: Kutta's third-order weights (1/6, 2/3, 1/6) run here, of first order.
TEST(DistributedInitialisation, RungeKuttaWeightsRunTheirSchemeOnALinearReservoir) {
  struct Case {
    std::string keys;
    std::vector<double> weights;
    double order;
    double first_step = 0.25;  // hours; the halvings start there
  };
  const std::vector<Case> cases{
      {"RK order\t2\n", {0.5, 0.5}, 2.0},
      {"RK order\t3\nRK Coeff (1)\t0.5\nRK Coeff (2)\t0.33333333333333331\n",
       {0.5, 1.0 / 3.0, 1.0 / 6.0},
       3.0},
      {"RK order\t4\nRK Coeff (1)\t0.5\nRK Coeff (2)\t0.33333333333333331\n"
       "RK Coeff (3)\t0.125\n",
       {0.5, 1.0 / 3.0, 0.125, 1.0 / 24.0},
       4.0},
      {"RK order\t3\nRK Coeff (1)\t0.16666666666666666\nRK Coeff (2)\t0.66666666666666663\n",
       {1.0 / 6.0, 2.0 / 3.0, 1.0 / 6.0},
       1.0,
       0.0625},
  };
  constexpr double k = 2.0;   // hours
  constexpr double q0 = 1.0;  // mm/h
  constexpr double span = 4.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ModelFolder f;
    f.write_main(outlet_xy + " Calculation method :\n" + c.keys);
    DISTRIBUTED_INITIALISATION init;
    f.run_to_calculation_method(init);
    const Array1<double>& w = f.model.rk_coefficients;
    ASSERT_EQ(w.size(), static_cast<int64_t>(c.weights.size()));
    for (size_t s = 0; s < c.weights.size(); ++s) {
      EXPECT_NEAR(w(static_cast<int64_t>(s + 1)), c.weights[s], 1e-15);
    }
    const auto drain = [&](double dt, int32_t steps) {
      HYDRO_MODEL basin;
      RESERVOIR_TRANSFER_MODEL r;
      r.calculation_method = 1;
      r.rk_stage_count = 0;  // the sub-basin drives the stages
      r.rk_coefficients = w;
      r.recession_constant = k;
      r.time_step = dt;
      r.simulation_end = static_cast<int64_t>(steps * dt * 3600.0);
      r.impose_model_parameters();
      r.install_procedures();
      r.extra_outputs_hook(&basin, 1);
      r.outflow_new = q0;
      for (int32_t n = 1; n <= steps; ++n) {
        r.current_step = n;
        for (int32_t s = 1; s <= static_cast<int32_t>(w.size()); ++s) {
          r.rk_stage = s;
          r.compute_one_time_step();
        }
      }
      return r.outflow_new;
    };
    // One step against the stages' polynomial.
    const double z = -0.5 / k;
    double stage = 1.0, power = 1.0, step = 0.0;
    for (int64_t s = 1; s <= w.size(); ++s) {
      power *= z;
      stage += power;
      step += w(s) * stage;
    }
    EXPECT_NEAR(drain(0.5, 1), q0 * step, 1e-15);
    test::expect_convergence_order(
        [&](double dt) {
          return std::fabs(drain(dt, static_cast<int32_t>(std::lround(span / dt))) -
                           q0 * std::exp(-span / k));
        },
        c.first_step, c.order, c.keys);
  }
}

// A number key written with nothing after its tab is no number: read, it took the readers'
// sentinel of an empty text, so that an empty "Type of source" chose the custom source (0)
// and an empty "Space step" gave cells of -99999 m. It stops naming the key; a key left
// empty that the initialisation does not read, and an empty date, change nothing.
TEST(DistributedInitialisation, NumberKeysLeftEmptyStopNamingTheKey) {
  struct Case {
    std::string groups, key, group;
  };
  const std::vector<Case> cases{
      {" Atmospheric data :\nType of source\t\n", "Type of source", "Atmospheric data"},
      {" Atmospheric data :\nTime step\t \n", "Time step", "Atmospheric data"},
      {" Topographical mesh :\nSpace step\t\n", "Space step", "Topographical mesh"},
      {" Model Type :\nType of hydrological model\t\n", "Type of hydrological model",
       "Model Type"},
      {" Calculation method :\nRK order\t2\nRK Coeff (1)\t\n", "RK Coeff (1)",
       "Calculation method"},
      {" Runoff :\nHow to compute local runoff speed?\t\n", "How to compute local runoff speed?",
       "Runoff"},
      {" Simulation intervals :\nNb\t\n", "Nb", "Simulation intervals"},
      {" Atmospheric data :\nType of source\t4\n ZPH Rain :\nRelative position\t\n",
       "Relative position", "ZPH Rain"},
      {" Atmospheric data :\nType of source\t0\n Custom inputs :\nEvap data\t2\n"
       " TKV Evap :\nLag\t\n",
       "Lag", "TKV Evap"},
  };
  for (const Case& c : cases) {
    ModelFolder f;
    f.write_main(outlet_xy + c.groups);
    const ProcessStop s = f.expect_stop();
    EXPECT_EQ(s.message(), "The value of \"" + c.key + "\" in the group \"" + c.group + "\" of " +
                               join_path(f.model.directory, "Main_model.param") +
                               " is empty: give a number, or leave the key out")
        << c.groups;
    EXPECT_EQ(s.status(), 1);
  }
  {
    // Outlet coordinates of no text would place the outlet at -99999 m.
    ModelFolder f;
    f.write_main(" Outlet Coordinates :\nX\t\nY\t20.0\n");
    EXPECT_EQ(f.expect_stop().message(),
              "The value of \"X\" in the group \"Outlet Coordinates\" of " +
                  join_path(f.model.directory, "Main_model.param") +
                  " is empty: give a number, or leave the key out");
  }
  ModelFolder f;
  f.write_main(outlet_xy +
               " Atmospheric data :\nType of source\t3\n NetCDF :\nLag\t\n"
               " Temporal Parameters :\nStart date time\t\nEnd date time\t\n");
  DISTRIBUTED_INITIALISATION init;
  f.run_to_time_window(init);
  EXPECT_EQ(f.model.source_type, 3);
  EXPECT_EQ(f.model.start_date.seconds_since_1970, seconds_of(1971, 1, 1));
  EXPECT_EQ(f.model.end_date.seconds_since_1970, seconds_of(2019, 1, 1));
}

TEST(DistributedInitialisation, WindowsThatCannotBeRunStop) {
  struct Case {
    std::string groups;
    std::string message;
  };
  const std::string main_file = "@";  // the main file's path, known once the run has begun
  const std::vector<Case> cases{
      {" Temporal Parameters :\nTime step\t0.0\n",
       "The value of \"Time step\" in the group \"Temporal Parameters\" of " + main_file +
           " must be above 0: 0.0000000000000000E+00"},
      {" Temporal Parameters :\nTime step\t-60\n",
       "The value of \"Time step\" in the group \"Temporal Parameters\" of " + main_file +
           " must be above 0: -0.6000000000000000E+02"},
      {" Temporal Parameters :\nTime step\tNaN\n",
       "The value of \"Time step\" in the group \"Temporal Parameters\" of " + main_file +
           " must be above 0: NaN"},
      // The sub-basins take the step in whole seconds of 32 bits.
      {" Temporal Parameters :\nTime step\t1e30\n",
       "The value of \"Time step\" in the group \"Temporal Parameters\" of " + main_file +
           " must be below 2147483648 s (whole seconds of 32 bits): 0.1000000000000000E+31"},
      {" Temporal Parameters :\nTime step\t2147483648\n",
       "The value of \"Time step\" in the group \"Temporal Parameters\" of " + main_file +
           " must be below 2147483648 s (whole seconds of 32 bits): 0.2147483648000000E+10"},
      {" Temporal Parameters :\nTime step\thourly\n",
       "The value of \"Time step\" in the group \"Temporal Parameters\" of " + main_file +
           " is not a number: \"hourly\""},
      // The sub-basins count their delays and unit hydrographs in runoff steps: a step of 0
      // reached an integer division far later, below 0 it counted backwards.
      {" Runoff :\nTime step\t0\n", "The value of \"Time step\" in the group \"Runoff\" of " +
                                        main_file + " must be above 0: 0"},
      {" Runoff :\nTime step\t-300\n", "The value of \"Time step\" in the group \"Runoff\" of " +
                                           main_file + " must be above 0: -300"},
      {" Runoff :\nTime step\tNaN\n", "The value of \"Time step\" in the group \"Runoff\" of " +
                                          main_file + " is not an integer: \"NaN\""},
      {" Runoff :\nTime step\t5 min\n", "The value of \"Time step\" in the group \"Runoff\" of " +
                                            main_file + " is not an integer: \"5 min\""},
      // Every module's step is a mean of its stage values under the sub-basin's weights: a
      // negative weight (here the last, 1 - 1.5) would take its stores below 0.
      {" Calculation method :\nRK order\t2\nRK Coeff (1)\t1.5\n",
       "The value of \"RK Coeff (1)\" in the group \"Calculation method\" of " + main_file +
           " must lie between 0 and 1: 1.5"},
      {" Calculation method :\nRK order\t3\nRK Coeff (1)\t-1\nRK Coeff (2)\t1\n",
       "The value of \"RK Coeff (1)\" in the group \"Calculation method\" of " + main_file +
           " must lie between 0 and 1: -1"},
      {" Calculation method :\nRK order\t2\nRK Coeff (1)\tNaN\n",
       "The value of \"RK Coeff (1)\" in the group \"Calculation method\" of " + main_file +
           " must lie between 0 and 1: nan"},
      {" Calculation method :\nRK order\t4\nRK Coeff (1)\t0.5\nRK Coeff (2)\t0.5\n",
       "The value of \"RK Coeff (1) + ... + RK Coeff (3)\" in the group \"Calculation method\" "
       "of " +
           main_file + " must be 1 or below: 1.3333333333333333"},
      // The delays' speeds come from the Froude law or one of the two velocity tables.
      {" Runoff :\nHow to compute local runoff speed?\t0\n",
       "The value of \"How to compute local runoff speed?\" in the group \"Runoff\" of " +
           main_file + " must be 1, 2 or 3: 0"},
      {" Runoff :\nHow to compute local runoff speed?\t4\n",
       "The value of \"How to compute local runoff speed?\" in the group \"Runoff\" of " +
           main_file + " must be 1, 2 or 3: 4"},
      {" Runoff :\nHow to compute local runoff speed?\t-1\n",
       "The value of \"How to compute local runoff speed?\" in the group \"Runoff\" of " +
           main_file + " must be 1, 2 or 3: -1"},
      {" Temporal Parameters :\nStart date time\t20200102\nEnd date time\t20200101\n",
       "The end of the simulation window lies before its start in the group \"Temporal "
       "Parameters\" of " +
           main_file + ": 20200101000000 before 20200102000000"},
      // 48 years of steps of 0.1 s: no series of the run could hold them.
      {" Temporal Parameters :\nStart date time\t19710101\nEnd date time\t20190101\nTime "
       "step\t0.1\n",
       "The simulation window from 19710101000000 to 20190101000000 in the group \"Temporal "
       "Parameters\" of " +
           main_file +
           " holds more steps of its \"Time step\" 0.1000000000000000E+00 than a run "
           "can count"},
      {" Simulation intervals :\nNb\t1001\n",
       "\"Nb\" in the group \"Simulation intervals\" of " + main_file + " is more than 1000: 1001"},
      {" Temporal Parameters :\nStart date time\t2020-01-01\n",
       "The date of \"Start date time\" in the group \"Temporal Parameters\" of " + main_file +
           " is not a date YYYYMMDD-HHMMSS: 2020-01-01"},
      {" Simulation intervals :\nNb\t1\nDate begin 1\t2000O101-000000\nDate end 1\t20010101\n",
       "The date of \"Date begin 1\" in the group \"Simulation intervals\" of " + main_file +
           " is not a date YYYYMMDD-HHMMSS: 2000O101-000000"},
  };
  for (const Case& c : cases) {
    ModelFolder f;
    f.write_main(outlet_xy + c.groups);
    const ProcessStop s = f.expect_stop();
    std::string message = c.message;
    if (const size_t at = message.find('@'); at != std::string::npos) {
      message.replace(at, 1, join_path(f.model.directory, "Main_model.param"));
    }
    EXPECT_EQ(s.message(), message);
    EXPECT_EQ(s.status(), 1);
  }
}

}  // namespace
}  // namespace nolt
