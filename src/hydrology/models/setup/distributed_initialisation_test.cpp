// The first phases of the distributed model's initialisation on a small model folder: the
// default file and its fallback values, "Main_model.param", the stations, the outlet, the
// mesh, the model type and the Runge-Kutta scheme, and the stops with their exit statuses.

#include "hydrology/models/setup/distributed_initialisation.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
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
  // The stop of the phases, its status and message.
  ProcessStop expect_stop() {
    DISTRIBUTED_INITIALISATION init;
    try {
      run_to_calculation_method(init);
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
       outlet_xy + " Measuring stations ZPH :\nDirectory\t./Nowhere/deeper\nFilename\tStations_ZPH.txt\n",
       false, "Hydrology simulation aborted!", 128},
      {"RK order 5", outlet_xy + " Calculation method :\nRK order\t5\n", true,
       "Error on Soil Compartment Runge-Kutta Scheme --> stop", 1},
      {"unknown station code", " Outlet Coordinates :\nStation Code\t7\n", true,
       "The outlet station of code 7 is not in the station description file", 1},
      {"unknown station name",
       " Outlet Coordinates :\nStation Name\tOutlet\nRiver Name\tMeuse\nX\t1.0\nY\t2.0\n", true,
       "The outlet station Outlet on the river Meuse is not in the station description file", 1},
      {"no station and no Y", " Outlet Coordinates :\nX\t1.0\n", true,
       "The outlet has no station and no \"X\" and \"Y\" in \"Outlet Coordinates\"", 1},
  };
  for (const Case& c : cases) {
    ModelFolder f;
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

}  // namespace
}  // namespace nolt
