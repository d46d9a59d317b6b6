#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/basin_test_support.hpp"
#include "hydrology/models/distributed/distributed_test_support.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/inputs/input_access.hpp"
#include "hydrology/models/inputs/inputs_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// 2024-01-01 00:00:00.
constexpr int64_t y2024 = 1704067200;

// A transfer module that notes the steps it computes and the first step of each clearing, and
// offers one parameter and a recompute switch.
class NOTING_MODULE : public MESH_GEN_HYDROLOGY {
 public:
  void impose_model_parameters() override {}
  void install_procedures() override {}
  void compute_one_time_step() override { steps.push_back(current_step); }
  void clear_results(std::optional<int32_t> first) override { clears.push_back(first.value_or(1)); }
  void list_parameters(Array1<int32_t>& ids, int32_t& rows, int32_t& n) override {
    ids.deallocate();
    ids.allocate(2);
    ids(1) = 501;
    ids(2) = 0;
    rows = 1;
    n = 2;
  }
  void get_parameter_values(double* values, int32_t, int32_t, int32_t) override {
    values[0] = 0.5;
    values[1] = flag;
  }
  void set_parameter_values(const double* values, int32_t, int32_t, int32_t) override {
    flag = values[1];
    ++sets;
  }
  void prepare_simulation_start() override {}
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double*, int32_t&, int32_t&, int32_t) override {}
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double*, int32_t&, int32_t&, int32_t) override {}
  void close_results() override {}
  double* get_value_pointer_by_kind(int32_t, std::optional<int32_t>, std::optional<int32_t>, double,
                                    double, double) override {
    return &out;
  }
  double out = 0.0;
  std::vector<int32_t> steps;
  std::vector<int32_t> clears;
  double flag = 0.0;
  int32_t sets = 0;
};

// A model of `n` sub-basins of type `type`, each with one noting module, computed in order,
// hourly from 2024-01-01 00:00 to `end` seconds later.
struct Basin {
  Basin(int32_t type, int32_t n, int64_t end) {
    d.directory = "./";
    d.hydrological_model_type = type;
    d.time_step = 3600.0;
    d.start_date.seconds_since_1970 = y2024;
    d.end_date.seconds_since_1970 = y2024 + end;
    d.nb_subbasins = n;
    d.subbasin_models.allocate(n);
    d.computation_order.init_list_of_integer(4);
    for (int32_t s = 1; s <= n; ++s) {
      auto m = std::make_unique<HYDRO_MODEL>();
      m->model_code = type;
      m->nb_transfer_models = 1;
      m->transfer_models.allocate(1);
      auto module = std::make_unique<NOTING_MODULE>();
      modules.push_back(module.get());
      m->transfer_models(1) = std::move(module);
      d.subbasin_models(s) = std::move(m);
      d.computation_order.add_to_list_of_integer(s);
    }
  }
  void interval(int64_t begin, int64_t end) {
    INTERVAL in;
    in.begin.seconds_since_1970 = y2024 + begin;
    in.end.seconds_since_1970 = y2024 + end;
    d.simulation_intervals.add_interval(in);
  }
  // Lists every sub-basin's parameters, as the calibration does before a run.
  void list_parameters() {
    d.nb_parameters_by_subbasin.allocate(d.nb_subbasins);
    for (int32_t s = 1; s <= d.nb_subbasins; ++s) {
      Array1<int32_t> ids;
      int32_t rows = 0;
      int32_t n = 0;
      d.subbasin_model(s)->list_parameters_subbasin(ids, rows, n);
      d.nb_parameters_by_subbasin(s) = n;
    }
  }
  ConsoleCapture quiet;
  DISTRIBUTED_HYDRO_MODEL d;
  std::vector<NOTING_MODULE*> modules;
};

TEST(DistributedRun, StepIndexesStartFromTheModelsStart) {
  Basin r(3, 1, 3 * 86400);
  r.interval(86400, 86400 + 6 * 3600);
  r.d.run_distributed_hydro_model();
  EXPECT_EQ(r.modules[0]->steps, (std::vector<int32_t>{25, 26, 27, 28, 29, 30}));
  // The initial clearing, then the clearing after the interval from index 31.
  EXPECT_EQ(r.modules[0]->clears, (std::vector<int32_t>{1, 31}));
}

// Hourly steps over three hours; intervals in hours from the model's start.
TEST(DistributedRun, StepsAndClearingsOfEachVariantAndInterval) {
  struct CASE {
    LibraryVariant variant;
    std::vector<std::array<int64_t, 2>> intervals;
    std::vector<int32_t> steps;
    std::vector<int32_t> clears;
  };
  const LibraryVariant hydrology = LibraryVariant::nolt_hydrology;
  const CASE cases[] = {
      {hydrology, {}, {}, {1}},                       // no interval: the first clearing only
      {hydrology, {{2, 1}}, {}, {1, 3}},              // ends before it starts
      {hydrology, {{5, 6}}, {}, {1, 6}},              // starts after the model's end
      {hydrology, {{0, 1}, {1, 3}}, {1, 2, 3}, {1, 2, 4}},
      {LibraryVariant::nolt_dll, {{1, 2}}, {2}, {1, 3}},
      // What was saved before the first interval is kept.
      {LibraryVariant::nolt_tools, {{1, 2}}, {2}, {2, 3}},
      {LibraryVariant::nolt_tools, {{2, 3}, {0, 1}}, {3, 1}, {1, 4, 2}},
      {LibraryVariant::nolt_tools, {}, {}, {}},
  };
  for (const CASE& c : cases) {
    VariantScope scope(c.variant);
    Basin r(3, 1, 3 * 3600);
    for (const auto& [begin, end] : c.intervals) r.interval(begin * 3600, end * 3600);
    r.d.run_distributed_hydro_model();
    const std::string what = std::to_string(static_cast<int>(c.variant)) + ", " +
                             std::to_string(c.intervals.size()) + " intervals";
    EXPECT_EQ(r.modules[0]->steps, c.steps) << what;
    EXPECT_EQ(r.modules[0]->clears, c.clears) << what;
  }
}

// 1 mm/h on every node of a sub-basin, in m/s.
void one_millimetre_an_hour(HYDRO_MODEL& m) { m.rain_grid.fill(1.0 / 3.6e6); }

// A basin of one type-3 sub-basin whose nodes reach the outlet none to two steps late, run
// twice as a launcher runs its simulations: the second run gives what the first gave, in
// every library. The routing adds each node's flow into the steps ahead of its own; a run
// that kept the first run's outflows added the second run's on top of them (2 mm/h of a rain
// of 1).
TEST(DistributedRun, ASecondRunRoutesItsRainOnceOnly) {
  for (const LibraryVariant variant :
       {LibraryVariant::nolt_hydrology, LibraryVariant::nolt_tools}) {
    VariantScope scope(variant);
    SCOPED_TRACE(variant == LibraryVariant::nolt_tools ? "Nolt_tools" : "NoltHydrology");
    ConsoleCapture quiet;
    constexpr int32_t steps = 24;
    DISTRIBUTED_HYDRO_MODEL d;
    d.directory = "./";
    d.hydrological_model_type = 3;
    d.time_step = 3600.0;
    d.start_date.seconds_since_1970 = y2024;
    d.end_date.seconds_since_1970 = y2024 + (steps - 1) * 3600;
    d.nb_subbasins = 1;
    d.subbasin_models.allocate(1);
    d.computation_order.init_list_of_integer(4);
    d.computation_order.add_to_list_of_integer(1);
    auto sub = std::make_unique<HYDRO_MODEL>();
    HYDRO_MODEL& m = *sub;
    d.subbasin_models(1) = std::move(sub);
    test::make_sub_basin(
        m, 3, 1, 10.0, 3600.0, steps, [](int32_t, int32_t) { return true; },
        [](int32_t i, int32_t) { return static_cast<float>(i * 3600.0); },
        [](int32_t, int32_t) { return 1.0f; });
    m.simulation_start = y2024;
    m.simulation_end = y2024 + (steps - 1) * 3600;
    m.model_code = 3;
    m.output_directory = "./";
    m.output_path = "./out";
    m.subbasin_area = 300.0;
    m.read_sub_basin_time_and_coeff();
    m.initialise_model();
    m.rain_updater = one_millimetre_an_hour;
    d.time_step_count = steps;
    d.outflows = Array3<double>(steps, 1, 1);
    d.active_output_pointers = Array2<double*>(1, 1);
    d.active_output_pointers(1, 1) = m.output_references(1);
    INTERVAL whole;
    whole.begin.seconds_since_1970 = y2024;
    whole.end.seconds_since_1970 = y2024 + steps * 3600;
    d.simulation_intervals.add_interval(whole);
    std::vector<double> first;
    for (int32_t run = 1; run <= 2; ++run) {
      d.prepare_simulation_start();
      d.run_distributed_hydro_model();
      for (int32_t k = 1; k <= steps; ++k) {
        // Steps 3 on: every node's rain arrives, 1 mm/h in all (the model's last instant
        // ends the run).
        if (k >= 3 && k < steps) {
          EXPECT_TRUE(test::close(d.outflows(k, 1, 1), 1.0, 1e-12, 1e-12))
              << "run " << run << " step " << k << ": " << d.outflows(k, 1, 1);
        }
        if (run == 1) {
          first.push_back(d.outflows(k, 1, 1));
        } else {
          EXPECT_EQ(d.outflows(k, 1, 1), first[static_cast<size_t>(k - 1)]) << k;
        }
      }
    }
  }
}

TEST(DistributedRun, IntervalsStopAtTheModelsEndAndStartNoEarlierThanItsStart) {
  Basin r(3, 1, 3 * 3600);
  r.interval(3600, 10 * 3600);  // beyond the end: steps 2 and 3
  r.interval(-2 * 3600, 3600);  // before the start: clipped, step 1
  ConsoleCapture capture;
  r.d.run_distributed_hydro_model();
  EXPECT_EQ(r.modules[0]->steps, (std::vector<int32_t>{2, 3, 1})) << capture.text();
  EXPECT_NE(capture.text().find("WARNING : the simulation interval            2 starts before the "
                                "start of the model"),
            std::string::npos)
      << capture.text();
  // Far beyond 2038 the 64-bit second counts keep the index.
  Basin late(3, 1, int64_t{40} * 365 * 86400);
  late.interval(int64_t{30} * 365 * 86400, int64_t{30} * 365 * 86400 + 3600);
  late.d.run_distributed_hydro_model();
  EXPECT_EQ(late.modules[0]->steps, (std::vector<int32_t>{30 * 365 * 24 + 1}));
}

// A module offering given identifiers with given values (a 0 identifier is a recompute switch).
class LISTING_MODULE : public NOTING_MODULE {
 public:
  LISTING_MODULE(std::vector<int32_t> ids_in, std::vector<double> values_in)
      : ids(std::move(ids_in)), values(std::move(values_in)) {}
  void list_parameters(Array1<int32_t>& out, int32_t& rows, int32_t& n) override {
    out.deallocate();
    out.allocate(static_cast<int32_t>(ids.size()));
    for (size_t j = 0; j < ids.size(); ++j) out(static_cast<int32_t>(j) + 1) = ids[j];
    rows = 1;
    n = static_cast<int32_t>(ids.size());
  }
  void get_parameter_values(double* out, int32_t, int32_t, int32_t) override {
    for (size_t j = 0; j < values.size(); ++j) out[j] = values[j];
  }
  std::vector<int32_t> ids;
  std::vector<double> values;
};

// The routing values are found by their identifiers wherever the modules place them: here the
// Froude module comes before a reservoir, so they are not the last columns before the switch.
TEST(DistributedRun, FroudeParametersAreFoundByTheirIdentifiers) {
  ConsoleCapture quiet;
  struct Case {
    std::vector<int32_t> froude_ids;
    std::vector<std::optional<double>> expected;
  };
  const Case cases[] = {
      {{101, 102, 103, 104, 105, 0}, {0.2, 1.5, 1.8, 15.0, 90.0}},
      {{105, 101, 102, 103, 104, 0}, {1.5, 1.8, 15.0, 90.0, 0.2}},   // any order
      {{101, 102, 103, 0, 0, 0}, {0.2, 1.5, 1.8, std::nullopt, std::nullopt}},  // two absent
  };
  for (const Case& c : cases) {
    DISTRIBUTED_HYDRO_MODEL d;
    d.nb_subbasins = 1;
    d.subbasin_models.allocate(1);
    auto m = std::make_unique<HYDRO_MODEL>();
    m->nb_transfer_models = 2;
    m->transfer_models.allocate(2);
    m->transfer_models(1) =
        std::make_unique<LISTING_MODULE>(c.froude_ids, std::vector<double>{0.2, 1.5, 1.8, 15.0, 90.0, 1.0});
    m->transfer_models(2) = std::make_unique<LISTING_MODULE>(std::vector<int32_t>{31},
                                                             std::vector<double>{7.0});
    d.subbasin_models(1) = std::move(m);
    std::array<std::optional<double>, 5> got;
    d.get_froude_parameters_distributed_hydro_model(got, 1);
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(got[k], c.expected[k]) << "value " << k + 1;
    // A given matrix is read instead of the sub-basin's parameters.
    const double matrix[7] = {1, 2, 3, 4, 5, 6, 0};
    std::array<std::optional<double>, 5> from_matrix;
    d.get_froude_parameters_distributed_hydro_model(from_matrix, 1, matrix);
    if (c.froude_ids[0] == 101 && c.froude_ids[3] == 104) {
      EXPECT_EQ(from_matrix[0], 1.0);
      EXPECT_EQ(from_matrix[4], 5.0);
    }
    std::array<std::optional<double>, 5> none;
    d.get_froude_parameters_distributed_hydro_model(none, 2);  // no such sub-basin
    EXPECT_FALSE(none[0].has_value());
  }
}

TEST(DistributedRun, VhmModif2RecomputesOnceAndClearsTheSwitch) {
  Basin r(5, 2, 3600);
  r.interval(0, 3600);
  r.modules[1]->flag = 1.0;
  r.list_parameters();
  r.d.run_distributed_hydro_model();
  EXPECT_EQ(r.modules[1]->flag, 0.0);
  EXPECT_EQ(r.modules[1]->sets, 1);
  EXPECT_EQ(r.modules[0]->sets, 0);  // a switch of 0 leaves the sub-basin alone
  r.d.run_distributed_hydro_model();
  EXPECT_EQ(r.modules[1]->sets, 1);
  // Other types never look at the columns.
  Basin other(3, 1, 3600);
  other.interval(0, 3600);
  other.modules[0]->flag = 1.0;
  other.list_parameters();
  other.d.run_distributed_hydro_model();
  EXPECT_EQ(other.modules[0]->sets, 0);
}

// Two sub-basins of the two-layer type, both with their recompute switch on, their outlets in
// cells (2, 1) and (3, 1) of 10 m cells, and the time-delay map file of 4 x 1 cells holding
// 100 i in cell i.
void flag_two_layer_sub_basins(Basin& r) {
  r.interval(0, 3600);
  std::filesystem::create_directories("Characteristic_maps");
  r.d.characteristic_maps_directory = "Characteristic_maps";
  test::write_real_grid("Characteristic_maps/Drainage_basin.time", 4, 1, 10.0, 0.0, 0.0,
                        [](int32_t i, int32_t) { return 100.0f * i; });
  for (int32_t s = 1; s <= 2; ++s) {
    HYDRO_MODEL& m = *r.d.subbasin_model(s);
    test::make_input_sub_basin(m, s, 4, 1, 10.0, 0.0, 0.0, [](int32_t, int32_t) { return 1.0f; });
    m.outlet = {s * 10.0 + 5.0, 5.0};
    r.modules[s - 1]->flag = 1.0;
  }
  r.list_parameters();
}

TEST(DistributedRun, TwoLayerTypeReadsTheTimeDelayMapOnce) {
  Basin r(7, 2, 3600);
  flag_two_layer_sub_basins(r);
  r.d.run_distributed_hydro_model();
  ASSERT_TRUE(r.d.time_delay_map);
  EXPECT_EQ(r.d.subbasin_time_delays(1), 200.0);
  EXPECT_EQ(r.d.subbasin_time_delays(2), 300.0);
  for (NOTING_MODULE* module : r.modules) EXPECT_EQ(module->flag, 0.0);
  // The map is read only while absent: a second run keeps the one in memory.
  std::filesystem::remove("Characteristic_maps/Drainage_basin.time");
  r.modules[0]->flag = 1.0;
  r.d.run_distributed_hydro_model();
  EXPECT_EQ(r.modules[0]->flag, 0.0);
}

TEST(DistributedRun, TwoLayerTypeRefreshesAnExistingMapFromTheBasinsNodes) {
  VariantScope scope(LibraryVariant::nolt_hydrology);
  Basin r(7, 2, 3600);
  flag_two_layer_sub_basins(r);
  // A drainage basin of 5 x 3 cells of 10 m from (0, -10), other than the map file's grid:
  // nodes in cells (2, 2) and (3, 2), which hold the outlets, none in the frame nor in (4, 2);
  // travel times that single precision rounds.
  r.d.drainage_basin = std::make_unique<DRAINAGE_BASIN>();
  DRAINAGE_BASIN& basin = *r.d.drainage_basin;
  const auto has_node = [](int32_t i, int32_t j) { return j == 2 && (i == 2 || i == 3); };
  test::make_basin(basin, 5, 3, 10.0, has_node, {}, 0.0, -10.0);
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
    NODE_2D_FD_BASIN& n = basin.node(p);
    n.values(7) = 1000.1 * n.i + 7.3 * n.j;
  }
  ConsoleCapture capture;
  r.d.run_distributed_hydro_model();
  // Sub-basin 1 read the file; sub-basin 2 found the map and gathered the nodes into it: the
  // basin's grid, every node's value in its cell, the other cells as a fresh grid holds them.
  ASSERT_TRUE(r.d.time_delay_map);
  const NOLT_REAL_2D& map = *r.d.time_delay_map;
  ASSERT_EQ(map.nbx, 5);
  ASSERT_EQ(map.nby, 3);
  NOLT_REAL_2D fresh;
  fresh.init_from_header_real_2d(basin.get_mesh_header());
  for (int32_t j = 1; j <= 3; ++j) {
    for (int32_t i = 1; i <= 5; ++i) {
      const float expected = has_node(i, j) ? static_cast<float>(1000.1 * i + 7.3 * j)
                                            : fresh.values(i, j);
      EXPECT_EQ(map.values(i, j), expected) << i << " " << j;
    }
  }
  // The delays are those the basin's nodes give when no map is passed.
  Array1<double> gathered(2);
  r.d.compute_time_delays_distributed_hydro_model(gathered, nullptr);
  for (int32_t s = 1; s <= 2; ++s) {
    const float node_value = static_cast<float>(1000.1 * (s + 1) + 7.3 * 2);
    EXPECT_EQ(r.d.subbasin_time_delays(s), static_cast<double>(node_value));
    EXPECT_EQ(r.d.subbasin_time_delays(s), gathered(s));
  }
  for (NOTING_MODULE* module : r.modules) EXPECT_EQ(module->flag, 0.0);
  // The gathering is silent, unlike the basin's node value maps.
  EXPECT_EQ(capture.text().find("Nb of nodes"), std::string::npos) << capture.text();
}

// The basin's calibration columns: each computed sub-basin's in computation order, its switch
// last; a selector keeps the columns of the other sub-basins, with identifier 0.
TEST(DistributedCalibrationColumns, SubBasinsInComputationOrderAndTheSelector) {
  Basin r(5, 2, 3600);
  r.d.computation_order.init_list_of_integer(4);
  for (const int32_t s : {2, 1}) r.d.computation_order.add_to_list_of_integer(s);
  for (const int32_t selector : {0, 1, 2}) {
    Array1<int32_t> ids;
    int32_t rows = 0;
    int32_t n = 0;
    r.d.list_parameters_distributed_hydro_model(ids, rows, n, selector);
    ASSERT_EQ(n, 4) << selector;
    EXPECT_EQ(rows, 1);
    const std::vector<int32_t> of_two = selector == 1 ? std::vector<int32_t>{0, 0}
                                                      : std::vector<int32_t>{501, 0};
    const std::vector<int32_t> of_one = selector == 2 ? std::vector<int32_t>{0, 0}
                                                      : std::vector<int32_t>{501, 0};
    EXPECT_EQ((std::vector<int32_t>(ids.begin(), ids.end())),
              (std::vector<int32_t>{of_two[0], of_two[1], of_one[0], of_one[1]}))
        << selector;
  }
  r.modules[1]->flag = 1.0;  // sub-basin 2, computed first
  double got[4] = {};
  r.d.get_parameter_values_distributed_hydro_model(got, 1, 4, 0);
  EXPECT_EQ(std::vector<double>(got, got + 4), (std::vector<double>{0.5, 1.0, 0.5, 0.0}));
  double again[4] = {};  // the same columns under the calibration's name
  r.d.get_parameters_column_distributed_hydro_model(again, 1, 4, 0);
  EXPECT_EQ(std::vector<double>(again, again + 4), (std::vector<double>{0.5, 1.0, 0.5, 0.0}));
  const double put[4] = {0.5, 0.0, 0.5, 1.0};
  r.d.set_parameters_from_column_distributed_hydro_model(put, 1, 4, 0);
  EXPECT_EQ(r.modules[1]->flag, 0.0);  // cleared by its 0
  EXPECT_EQ(r.modules[0]->flag, 1.0);  // off at the get: its module is given 1
}

TEST(DistributedRun, TopographyFileOfTheSpaceStep) {
  DISTRIBUTED_HYDRO_MODEL d;
  std::filesystem::create_directories("dem");
  test::write_text("dem/mnt_m_s10.bin", "");
  struct CASE {
    double step;
    bool found;
    std::string name;
  };
  const CASE cases[] = {{10.9, true, "dem/mnt_m_s10.bin"},
                        {9.99, false, "unchanged"},
                        {250.0, false, "dem/Eastmark_250.bin"},
                        {5000.0, false, "dem/mnt_m_s10_m_s2_m_s5_m_s5_m_s10.bin"},
                        {50.0, false, "unchanged"},
                        {std::numeric_limits<double>::quiet_NaN(), false, "unchanged"},
                        {1.0e300, false, "unchanged"}};
  for (const CASE& c : cases) {
    d.space_step = c.step;
    std::string name = "unchanged";
    EXPECT_EQ(d.find_topography_file("dem", name), c.found) << c.step;
    EXPECT_EQ(name, c.name) << c.step;
  }
}

// ---- a gauge-fed model of two sub-basins -----------------------------------------------------

// Four gauges at the centres of the quarters of a 100 m square (cells of 10 m): every scenario
// of the balance file shares it along cell edges (x = 50, y = 50), so that every cell takes
// the rain of its nearest active gauge whole.
const std::array<std::array<double, 2>, 4> gauge_xy{{{25, 25}, {75, 25}, {25, 75}, {75, 75}}};
// mm/h per window step and gauge; -999999 missing. Steps: all four; none; gauges 1 and 3;
// gauge 2; gauges 1 and 2; then the window's last record, which the run does not compute.
const double rain_mm[6][4] = {{3.6, 7.2, 10.8, 14.4},       {-999999, -999999, -999999, -999999},
                              {1.8, -999999, 5.4, -999999}, {-999999, 9.0, -999999, -999999},
                              {2.0, 4.0, -999999, -999999}, {1, 1, 1, 1}};

std::vector<std::vector<double>>& noted_rain() {
  static std::vector<std::vector<double>> rain;
  return rain;
}

// The real updater, then the area-weighted rain of the sub-basin noted per step.
void noting_updater(HYDRO_MODEL& m) {
  HYDRO_MODEL::update_inputs_at_timestamp(m);
  double sum = 0.0;
  for (int32_t j = 1; j <= m.rain_grid.size(2); ++j) {
    for (int32_t i = 1; i <= m.rain_grid.size(1); ++i) {
      if (m.nap_storage(i, j, 1) == 1) sum += m.rain_grid(i, j) * m.cell_measure;
    }
  }
  auto& rain = noted_rain();
  if (rain.size() < static_cast<size_t>(m.subbasin_number)) rain.resize(m.subbasin_number);
  rain[m.subbasin_number - 1].push_back(sum / m.subbasin_area);
}

TEST(DistributedRun, GaugeFedSubBasinsTakeTheirNearestGaugesRain) {
  VariantScope scope(LibraryVariant::nolt_hydrology);
  noted_rain().clear();
  Basin r(3, 2, 5 * 3600);
  std::filesystem::create_directories("data");
  std::filesystem::create_directories("Whole_basin");
  std::string balance = "6\n4\n11 12 13 14\n";
  for (int k = 0; k < 6; ++k) {
    balance += "01-01-24 " + std::to_string(k);
    for (int g = 0; g < 4; ++g) balance += " " + std::to_string(rain_mm[k][g]);
    balance += "\n";
  }
  test::write_text("data/Bilan_Phor.txt", balance);
  test::write_text("data/Pluviograph_code_coordinates.txt",
                   "4\n11 25 25\n12 75 25\n13 25 75\n14 75 75\n");
  r.d.atmospheric_time_step = 3600;
  r.d.source_type = 4;
  r.d.basin_sub_basins.allocate(1);
  r.d.basin_sub_basins(1) = std::make_unique<SUB_BASIN>();
  SUB_BASIN& first = *r.d.basin_sub_basins(1);
  first.nx = first.ny = 10;
  first.dx = first.dy = 10.0;
  // The access files name the series by absolute paths, as from a model directory given whole.
  r.d.directory = std::filesystem::current_path().string() + "/";
  const std::string common = r.d.directory + "Whole_basin";
  r.d.prepare_station_rain_inputs("data", common, test::grid_header(10, 10, 10.0, 10.0, 0, 0));
  // Sub-basin 1: columns 1 to 3 and rows 1 to 8; sub-basin 2: columns 4 to 10, all rows.
  const auto in1 = [](int32_t i, int32_t j) { return i <= 3 && j <= 8; };
  const auto in2 = [](int32_t i, int32_t) { return i >= 4; };
  for (int32_t s = 1; s <= 2; ++s) {
    HYDRO_MODEL& m = *r.d.subbasin_model(s);
    test::make_input_sub_basin(m, s, 10, 10, 10.0, 0.0, 0.0, [&](int32_t i, int32_t j) {
      return (s == 1 ? in1(i, j) : in2(i, j)) ? static_cast<float>(s) : 0.0f;
    });
    m.parent_model = &r.d;
    m.simulation_intervals.copy_list_of_intervals(r.d.simulation_intervals);
  }
  r.d.prepare_sub_basin_rain_access("data", common);
  r.interval(0, 5 * 3600);
  for (int32_t s = 1; s <= 2; ++s) {
    HYDRO_MODEL& m = *r.d.subbasin_model(s);
    m.simulation_intervals.copy_list_of_intervals(r.d.simulation_intervals);
    m.install_input_updaters_hydro_model(4);
    m.rain_updater = noting_updater;
  }
  r.d.prepare_distributed_simulation_distributed_hydro_model();
  ConsoleCapture capture;
  r.d.run_distributed_hydro_model();
  EXPECT_NE(capture.text().find("WARNING : No data available at this timestamp :  1704070800 at "
                                "timestep            2"),
            std::string::npos);
  // The nearest active gauge of every cell, found by brute force.
  ASSERT_EQ(noted_rain().size(), 2u);
  for (int32_t s = 1; s <= 2; ++s) {
    ASSERT_EQ(noted_rain()[s - 1].size(), 5u);
    for (int k = 0; k < 5; ++k) {
      double sum = 0.0;
      int cells = 0;
      for (int32_t j = 1; j <= 10; ++j) {
        for (int32_t i = 1; i <= 10; ++i) {
          if (!(s == 1 ? in1(i, j) : in2(i, j))) continue;
          ++cells;
          const double x = (i - 0.5) * 10.0;
          const double y = (j - 0.5) * 10.0;
          double best = 1e300;
          double value = 0.0;
          for (int g = 0; g < 4; ++g) {
            if (!(rain_mm[k][g] > -999999.0)) continue;
            const double dist = std::hypot(x - gauge_xy[g][0], y - gauge_xy[g][1]);
            if (dist < best) {
              best = dist;
              value = rain_mm[k][g] / 3600000.0;
            }
          }
          sum += value;
        }
      }
      EXPECT_TRUE(test::close(noted_rain()[s - 1][k], sum / cells, 0.0, 1e-12))
          << "sub-basin " << s << " step " << k + 1;
    }
  }
}

}  // namespace
}  // namespace nolt
