// The small basin initialised through NoltHydrology's entry points by a C host and by a Python
// ctypes host: a preprocessing initialisation (delimiting, whole-basin and sub-basin inputs,
// lumped inputs written), then a simulation initialisation on what it wrote (switches 0),
// over one year of hourly gauge rain with HBV sub-basins (model type 9). Then what they left:
// three sub-basins of exactly the cells whose descent path reaches their outlet first, their
// files, their lumped rain against the areal mean of the gauges computed here, and a model
// initialised from the folder in this process, which holds its HBV modules and runs its
// intervals.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/process/run_command.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology_models/factory/subbasin_module_factory.hpp"
#include "small_basin.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
namespace sb = test::small_basin;

constexpr int32_t hours = 8760;  // the hours of 2023
const std::string start = "20230101-000000";
const std::string end = "20231231-230000";
const std::string closing = " We are outside the hydrological model initialization subroutine.\n";

// The model folder of the hosts: "Main_model.param" asks for the preprocessing, and
// "Main_model_simulation.param" for the simulation the host runs after it.
fs::path write_folder() {
  const fs::path root = test::temp_dir() / "small_basin";
  sb::write_model_folder(root, sb::gauge_run_groups(1, 9, start, end));
  sb::write_rain_gauges(root / "rain", hours, 23);
  std::string text = test::read_file(root / "Main_model.param");
  text.replace(text.find(" Atmospheric data :"), std::string::npos,
               sb::gauge_run_groups(0, 9, start, end));
  test::write_file(root / "Main_model_simulation.param", text);
  return root;
}

std::string tail_of(const std::string& output) {
  return output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
}

size_t count_of(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

// The values of a lumped input stream file: the record count and 6, then per step the date
// (day, month, year on 2 bytes, hour, minute, second) and the value.
std::vector<double> read_lumped_stream(const fs::path& name, int32_t& count) {
  const std::string bytes = test::read_file(name);
  std::vector<double> values;
  count = -1;
  if (bytes.size() < 8) return values;
  int32_t six = 0;
  std::memcpy(&count, bytes.data(), 4);
  std::memcpy(&six, bytes.data() + 4, 4);
  EXPECT_EQ(six, 6) << name;
  for (size_t at = 8; at + 15 <= bytes.size(); at += 15) {
    double v = 0.0;
    std::memcpy(&v, bytes.data() + at + 7, 8);
    values.push_back(v);
  }
  return values;
}

void check_what_the_host_left(const fs::path& root, const std::string& output) {
  // Each of the two initialisations ends with the closing line, once.
  EXPECT_EQ(count_of(output, closing), 2u) << tail_of(output);
  EXPECT_NE(output.find("done\n"), std::string::npos);
  const fs::path maps = root / "Characteristic_maps";
  // Three sub-basins, each of the cells whose steepest-descent path meets its outlet first.
  NOLT_REAL_2D map;
  map.read_array((maps / "Drainage_basin.sub").string());
  ASSERT_EQ(map.nbx, sb::nx);
  ASSERT_EQ(map.nby, sb::ny);
  for (int32_t j = 1; j <= sb::ny; ++j) {
    for (int32_t i = 1; i <= sb::nx; ++i) {
      ASSERT_EQ(map.values(i, j), sb::subbasin_of_cell(i, j)) << i << " " << j;
    }
  }
  EXPECT_TRUE(fs::exists(root / "run_sorted_interior_points.txt"));
  for (const char* suffix : {".sub", "_encode.sub", ".time", ".coeff", ".delimit.vec"}) {
    EXPECT_TRUE(fs::exists(maps / ("Drainage_basin" + std::string(suffix)))) << suffix;
  }
  for (const char* name : {"unique.txt", "scenarios.txt", "11rain.hyeto", "12rain.hyeto"}) {
    EXPECT_TRUE(fs::exists(root / "Whole_basin" / name)) << name;
  }
  // Both gauges report at every record, their zeros included: the year has one gauge
  // scenario, id 6 (bits 1 and 2), whose zones each sub-basin reads.
  std::istringstream unique(test::read_file(root / "Whole_basin" / "unique.txt"));
  int64_t scenario_count = 0, scenario_id = 0;
  unique >> scenario_count >> scenario_id;
  EXPECT_EQ(scenario_count, 1);
  EXPECT_EQ(scenario_id, 6);
  const auto g = sb::rain_gauge_positions();
  for (int32_t k = 1; k <= 3; ++k) {
    const fs::path folder = root / ("Subbasin_" + std::to_string(k));
    for (const char* suffix : {".subbasin_extent", ".subbasin_time", ".subbasin_coeff",
                               "_rain_access_6.infil", "_rain_geom_6.vec"}) {
      EXPECT_TRUE(fs::exists(folder / ("simul" + std::string(suffix)))) << k << suffix;
    }
    int32_t count = 0;
    const std::vector<double> rain = read_lumped_stream(folder / "simul_lumped_rain.dat", count);
    ASSERT_EQ(count, hours) << k;
    ASSERT_EQ(rain.size(), static_cast<size_t>(hours)) << k;
    // The areal mean over the sub-basin's own cells; the covered parts of the cells are kept
    // as 32-bit reals: 1e-6 relative.
    const std::array<double, 2> w = sb::areal_gauge_weights(k, g);
    for (int32_t t = 0; t < hours; ++t) {
      const double expected = w[0] * sb::gauge_rain(t, 0) + w[1] * sb::gauge_rain(t, 1);
      ASSERT_NEAR(rain[static_cast<size_t>(t)], expected, 1e-6 * expected + 1e-15) << k << " " << t;
    }
  }
}

// A model initialised from the folder here, as the hosts' second initialisation did: HBV
// sub-basins (soil, upper zone, base-flow reservoir, sum) of 8 parameters each, run over the
// year.
void check_the_model_runs(const fs::path& root) {
  VariantScope variant{LibraryVariant::nolt_hydrology};
  install_subbasin_module_factory();
  const std::string header = test::read_file(root / "Characteristic_maps" / "unit_hydro.hdr");
  const size_t key = header.find("\nAreas of influence\t");
  ASSERT_NE(key, std::string::npos) << header;
  const double header_area = std::strtod(header.c_str() + key + 20, nullptr);
  EXPECT_GT(header_area, 0.0) << header;
  ConsoleCapture console;
  DISTRIBUTED_HYDRO_MODEL model;
  model.set_simulation_paths(root.string() + "/", "run");
  model.init_distributed_hydro_model();
  ASSERT_EQ(model.nb_subbasins, 3);
  ASSERT_EQ(model.nb_parameters_by_subbasin.size(), 3);
  for (int32_t k = 1; k <= 3; ++k) {
    const HYDRO_MODEL& sub = *model.subbasin_models(k);
    EXPECT_EQ(sub.model_code, 9) << k;
    EXPECT_EQ(sub.nb_production_models, 2) << k;
    EXPECT_EQ(sub.nb_transfer_models, 1) << k;
    EXPECT_EQ(sub.nb_assessment_models, 1) << k;
    EXPECT_EQ(model.nb_parameters_by_subbasin(k), 8) << k;
    // The preprocessing wrote the unit-hydrograph header into "Characteristic_maps" (not into
    // the working folder), and every sub-basin takes its area from that one file.
    EXPECT_EQ(sub.subbasin_area, header_area) << k;
  }
  model.run_distributed_hydro_model();
  ASSERT_EQ(model.outflows.size(1), hours);
  double total = 0.0;
  for (int64_t c = 0; c < model.outflows.size(); ++c) {
    const double q = model.outflows.data()[c];
    ASSERT_TRUE(std::isfinite(q)) << c;
    ASSERT_GE(q, 0.0) << c;
    total += q;
  }
  EXPECT_GT(total, 0.0);
  // The year's water of each sub-basin: its outflow and its lumped rain, both in mm/h. The
  // upper zone's default rates (Kif + Kperc = 6 per hour) lie outside the stability of the
  // two-stage scheme at 1 h: the base-flow reservoir limits each stage's outflow to the water
  // there, and the outflow series holds the water the stages let out, so the basin lets out
  // the rain less what its stores keep at the end: less than the rain, by no more than the
  // soil's capacity (Fc 250 mm) and the upper zone's threshold (Su max 50 mm) hold
  // (hbv_subbasin_balance_test measures both).
  for (int32_t i = 1; i <= model.computation_order.count; ++i) {
    const HYDRO_MODEL& sub = *model.subbasin_models(model.computation_order.values(i));
    double rain = 0.0, outflow = 0.0;
    for (int32_t t = 1; t <= hours; ++t) {
      rain += sub.lumped_rain(t);
      outflow += model.outflows(t, 1, i);
    }
    std::printf("sub-basin %d: rain %.3f mm, outflow %.3f mm\n", sub.subbasin_number, rain,
                outflow);
    EXPECT_LT(outflow, rain) << sub.subbasin_number;
    EXPECT_GT(outflow, rain - 300.0) << sub.subbasin_number;
  }
}

// The folder of the examples is the small basin over January 2023, and the C host initialises
// a copy of it: its preprocessing, then a simulation on what that wrote.
TEST(HydrologySmallBasin, ExampleFolder) {
  const fs::path root = test::temp_dir() / "example_basin";
  const std::string first = "20230101-000000", last = "20230131-230000";
  sb::write_model_folder(root, sb::gauge_run_groups(1, 9, first, last));
  sb::write_rain_gauges(root / "rain", 744, 23);
  std::string text = test::read_file(root / "Main_model.param");
  text.replace(text.find(" Atmospheric data :"), std::string::npos,
               sb::gauge_run_groups(0, 9, first, last));
  test::write_file(root / "Main_model_simulation.param", text);
  int32_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const fs::path name = fs::relative(e.path(), root);
    EXPECT_EQ(test::read_file(fs::path(NOLT_EXAMPLE_BASIN) / name), test::read_file(e.path()))
        << name << " differs from the small basin";
    ++files;
  }
  int32_t stored = 0;
  for (const auto& e : fs::recursive_directory_iterator(NOLT_EXAMPLE_BASIN)) {
    if (e.is_regular_file()) ++stored;
  }
  EXPECT_EQ(stored, files);

  // The host runs from a folder of its own, as from the top of the source tree: the basin's
  // concentration-time grid goes beside the basin's other files, not into the current folder.
  const fs::path copy = fs::absolute(test::temp_dir() / "example_basin_run");
  fs::copy(NOLT_EXAMPLE_BASIN, copy, fs::copy_options::recursive);
  const fs::path elsewhere = fs::absolute(test::temp_dir() / "example_basin_caller");
  fs::create_directories(elsewhere);
  const fs::path previous = fs::current_path();
  fs::current_path(elsewhere);
  std::string output;
  const int status = run_command_capture(
      NOLT_HYDROLOGY_INIT_HOST,
      {NOLT_HYDROLOGY_LIBRARY, copy.string(), "run", "Main_model_simulation.param"}, output);
  fs::current_path(previous);
  ASSERT_EQ(status, 0) << tail_of(output);
  EXPECT_EQ(output.substr(output.size() - 5), "done\n") << tail_of(output);
  EXPECT_TRUE(fs::exists(copy / "Subbasin_3" / "simul_lumped_rain.txt"));
  for (const fs::path& folder : {elsewhere, copy}) {
    for (const auto& e : fs::directory_iterator(folder)) {
      EXPECT_EQ(e.path().filename().string().find("ctime"), std::string::npos)
          << e.path() << " written outside the basin's folder";
    }
  }
  const fs::path maps = copy / "Characteristic_maps";
  EXPECT_TRUE(fs::exists(maps / "Drainage_basin_ctime.map.txt"));
  NOLT_REAL_2D delays;
  delays.read_array((maps / "Drainage_basin_ctime.map").string());
  ASSERT_EQ(delays.nbx, sb::nx);
  ASSERT_EQ(delays.nby, sb::ny);
  // Every cell of the basin holds its delay to the outlet, the outlet's own cell 0 at least:
  // a grid of zeros only is not the basin's.
  float largest = 0.0f;
  for (int32_t j = 1; j <= sb::ny; ++j) {
    for (int32_t i = 1; i <= sb::nx; ++i) largest = std::max(largest, delays.values(i, j));
  }
  EXPECT_GT(largest, 0.0f);
}

// The C host puts both parameter files back as they were, so that the folder can be
// initialised again; the model of its second initialisation is the simulation's.
TEST(HydrologySmallBasin, CHost) {
  const fs::path root = write_folder();
  const std::string first = test::read_file(root / "Main_model.param");
  const std::string next = test::read_file(root / "Main_model_simulation.param");
  std::string output;
  ASSERT_EQ(
      run_command_capture(
          NOLT_HYDROLOGY_INIT_HOST,
          {NOLT_HYDROLOGY_LIBRARY, root.string(), "run", "Main_model_simulation.param"}, output),
      0)
      << tail_of(output);
  // The library's lines are in the host's log, the host's own on the screen.
  check_what_the_host_left(root, test::read_file(root / "hydrology_init_host.log") + output);
  EXPECT_EQ(test::read_file(root / "Main_model.param"), first);
  EXPECT_EQ(test::read_file(root / "Main_model_simulation.param"), next);
  EXPECT_FALSE(fs::exists(root / "Main_model.param.tmp"));
  test::write_file(root / "Main_model.param", next);
  check_the_model_runs(root);
}

TEST(HydrologySmallBasin, PythonHost) {
  const fs::path root = write_folder();
  std::string output;
  ASSERT_EQ(run_command_capture(NOLT_PYTHON,
                                {NOLT_HYDROLOGY_INIT_SCRIPT, NOLT_HYDROLOGY_LIBRARY, root.string(),
                                 "run", "Main_model_simulation.param"},
                                output),
            0)
      << tail_of(output);
  check_what_the_host_left(root, output);
  check_the_model_runs(root);
}

}  // namespace
}  // namespace nolt
