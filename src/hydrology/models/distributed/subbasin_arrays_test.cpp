#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/hydrographs/unit_hydrograph.hpp"
#include "hydrology/models/base/result_files.hpp"
#include "hydrology/models/distributed/distributed_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::string file_text(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool all_cells(int32_t, int32_t) { return true; }

// ---- travel-time and coefficient arrays -------------------------------------------------------

// One row of cells with the given travel times (dt 3600 s), all in the sub-basin.
struct Row {
  explicit Row(const std::vector<float>& times, int32_t type = 7) {
    m.model_code = type;
    const auto n = static_cast<int32_t>(times.size());
    test::make_sub_basin(
        m, n, 1, 10.0, 3600.0, 5, all_cells, [&](int32_t i, int32_t) { return times[i - 1]; },
        [](int32_t i, int32_t) { return 0.1f * i; });
    m.read_sub_basin_time_and_coeff();
  }
  // The class holding cell i of the row.
  int32_t class_of(int32_t i) const {
    for (int32_t c = 1; c <= m.isochrone_classes->count; ++c) {
      const DYNAMIC_LIST_OF_INTEGER& cells = m.isochrone_classes->members(c);
      for (int32_t l = 1; l <= cells.count; ++l) {
        if (cells.values(l) == i) return c;
      }
    }
    return 0;
  }
  HYDRO_MODEL m;
};

TEST(IsochroneRouting, TravelTimesRoundToStepsAndClassesCountFromTheQuickestCell) {
  struct Case {
    const char* name;
    std::vector<float> times;
    std::vector<int32_t> steps;
    int32_t classes;
    std::vector<int32_t> class_of;
  };
  const Case cases[] = {
      {"halves round up", {5400.0f, 1799.0f, 1800.0f}, {2, 0, 1}, 2, {2, 1, 1}},
      {"from zero", {0.0f, 3599.0f, 3600.0f, 7200.0f}, {0, 1, 1, 2}, 3, {1, 1, 2, 3}},
      {"from the quickest", {1000.0f, 4600.0f, 4700.0f}, {0, 1, 1}, 2, {1, 2, 2}},
  };
  for (const Case& c : cases) {
    Row r(c.times);
    for (size_t i = 0; i < c.times.size(); ++i) {
      EXPECT_EQ(r.m.travel_time_steps(static_cast<int32_t>(i + 1), 1), c.steps[i]) << c.name;
      EXPECT_EQ(r.class_of(static_cast<int32_t>(i + 1)), c.class_of[i]) << c.name << " " << i;
      EXPECT_EQ(r.m.runoff_coefficients(static_cast<int32_t>(i + 1), 1), 0.1f * (i + 1));
    }
    EXPECT_EQ(r.m.isochrone_classes->count, c.classes) << c.name;
  }
}

TEST(IsochroneRouting, CellsOutsideKeepZeroAndEveryReadingClearsTheSeries) {
  for (const int32_t type : {4, 7}) {
    HYDRO_MODEL m;
    m.model_code = type;
    test::make_sub_basin(
        m, 3, 1, 10.0, 3600.0, 4, [](int32_t i, int32_t) { return i != 2; },
        [](int32_t, int32_t) { return 7200.0f; }, [](int32_t, int32_t) { return 0.5f; });
    m.effective_rain = Array1<double>(4);
    m.effective_rain.fill(9.0);
    for (int32_t pass = 1; pass <= 2; ++pass) {
      m.read_sub_basin_time_and_coeff();
      m.net_transmitted_rain.fill(3.0);  // what a routing pass leaves
    }
    m.read_sub_basin_time_and_coeff();
    EXPECT_EQ(m.travel_time_steps(2, 1), 0);
    EXPECT_EQ(m.runoff_coefficients(2, 1), 0.0f);
    EXPECT_EQ(m.travel_time_steps(3, 1), 2);
    EXPECT_EQ(m.isochrone_classes->count, 1);
    EXPECT_EQ(m.isochrone_classes->members(1).count, 2);
    for (const double v : m.net_transmitted_rain) EXPECT_EQ(v, 0.0);
    for (const double v : m.effective_rain) EXPECT_EQ(v, type == 4 ? 0.0 : 9.0) << type;
  }
  // A missing array file stops in the header reader.
  HYDRO_MODEL missing;
  missing.model_code = 7;
  test::make_sub_basin(
      missing, 2, 1, 10.0, 3600.0, 4, all_cells, [](int32_t, int32_t) { return 0.0f; },
      [](int32_t, int32_t) { return 1.0f; });
  std::filesystem::remove("sb.subbasin_coeff.txt");
  {
    ConsoleCapture quiet;
    EXPECT_EQ(test::stop_text([&] { missing.read_sub_basin_time_and_coeff(); }),
              "File not found -- Retry!");
  }
  HYDRO_MODEL empty;
  empty.model_code = 7;
  empty.subbasin_number = 5;
  test::make_sub_basin(
      empty, 2, 1, 10.0, 3600.0, 4, [](int32_t, int32_t) { return false; },
      [](int32_t, int32_t) { return 0.0f; }, [](int32_t, int32_t) { return 1.0f; });
  empty.subbasin_number = 5;
  EXPECT_NE(test::stop_text([&] { empty.read_sub_basin_time_and_coeff(); }).find("sub-basin 5"),
            std::string::npos);
}

// NoltHydrology and NoltDll keep the travel times in memory: a map the sub-basin holds is used
// in place of the file, and the isochrone classes follow every rebuild of the map's classes;
// Nolt_tools reads the file at every call.
TEST(IsochroneRouting, HydrologyLibrariesClassifyTheTravelTimesHeldInMemory) {
  for (const LibraryVariant variant :
       {LibraryVariant::nolt_tools, LibraryVariant::nolt_hydrology, LibraryVariant::nolt_dll}) {
    VariantScope scope(variant);
    const bool held = variant != LibraryVariant::nolt_tools;
    HYDRO_MODEL m;
    m.model_code = 7;
    // The file: 1 h and 2 h; the map in memory: 3 h and 3 h, one class.
    test::make_sub_basin(
        m, 2, 1, 10.0, 3600.0, 6, all_cells, [](int32_t i, int32_t) { return 3600.0f * i; },
        [](int32_t, int32_t) { return 0.5f; });
    m.travel_time_map = std::make_unique<NOLT_REAL_2D>();
    m.travel_time_map->read_array("./sb.subbasin_time");
    m.travel_time_map->values.fill(10800.0f);
    m.read_sub_basin_time_and_coeff();
    const char* name = library_variant_name(variant);
    EXPECT_EQ(m.travel_time_steps(1, 1), held ? 3 : 1) << name;
    EXPECT_EQ(m.travel_time_steps(2, 1), held ? 3 : 2) << name;
    ASSERT_TRUE(m.isochrone_classes) << name;
    EXPECT_EQ(m.isochrone_classes->count, held ? 1 : 2) << name;
    EXPECT_EQ(m.runoff_coefficients(2, 1), 0.5f) << name;
    if (!held) continue;
    // A rebuild of the map's classes (new routing values) reaches the isochrone classes.
    m.travel_time_map->values(2, 1) = 18000.0f;
    m.build_travel_time_classes_subbasin();
    EXPECT_EQ(m.isochrone_classes->count, 3) << name;
    EXPECT_EQ(m.isochrone_classes->members(3).count, 1) << name;
    EXPECT_EQ(m.isochrone_classes->members(3).values(1), 2) << name;
  }
}

// A 10 x 10 sub-basin whose travel times grow by one hourly step per cell from the outlet at
// (1, 1): class c holds the min(c, 20 - c) cells with i + j - 2 = c - 1, 19 classes.
struct Square {
  explicit Square(float coefficient) {
    m.model_code = 7;
    test::make_sub_basin(
        m, 10, 10, 10.0, 3600.0, steps, all_cells,
        [](int32_t i, int32_t j) { return 3600.0f * static_cast<float>(i + j - 2); },
        [&](int32_t, int32_t) { return coefficient; });
    m.read_sub_basin_time_and_coeff();
    m.rain_grid = Array2<double>(10, 10);
    m.cumulative_rain = Array1<double>(steps);
  }
  static int32_t size_of_class(int32_t c) { return std::min(c, 20 - c); }
  static constexpr int32_t steps = 30;
  HYDRO_MODEL m;
};

TEST(IsochroneRouting, UniformRainOnCoefficientOneIsTheTimeAreaConvolution) {
  Square s(1.0f);
  ASSERT_EQ(s.m.isochrone_classes->count, 19);
  for (int32_t c = 1; c <= 19; ++c)
    ASSERT_EQ(s.m.isochrone_classes->members(c).count, Square::size_of_class(c));
  const double p = 2e-6;  // m/s on every cell, no antecedent factor at coefficient 1
  s.m.rain_grid.fill(p);
  for (int32_t k = 1; k <= Square::steps; ++k) s.m.route_rain_by_isochrones_hydro_model(k);
  double routed_cells = 0.0;  // cell-steps of rain that reach the outlet within the window
  for (int32_t k = 1; k <= Square::steps; ++k) {
    for (int32_t c = 1; c <= 19; ++c) {
      if (k + c - 1 <= Square::steps) routed_cells += Square::size_of_class(c);
    }
  }
  double sum = 0.0;
  for (int32_t m = 1; m <= Square::steps; ++m) {
    double area = 0.0;  // cells whose rain of some step arrives at step m
    for (int32_t c = 1; c <= std::min(m, 19); ++c) area += Square::size_of_class(c);
    EXPECT_TRUE(test::close(s.m.net_transmitted_rain(m), p * area, 1e-20, 1e-13)) << m;
    sum += s.m.net_transmitted_rain(m);
  }
  const double cell_area = 100.0;
  EXPECT_TRUE(test::close(sum * cell_area, p * cell_area * routed_cells, 1e-18, 1e-13));
}

TEST(IsochroneRouting, CoefficientsBelowOneTakeTheAntecedentFactor) {
  Square s(0.5f);
  // The window's rain falls by step 5: S_total = 10 mm; six hours before step 20 it had all
  // fallen, before step 3 none of it.
  for (int32_t k = 1; k <= Square::steps; ++k) s.m.cumulative_rain(k) = k <= 5 ? 0.0 : 10.0;
  const double p = 1e-6;
  s.m.rain_grid(1, 1) = p;  // the outlet cell: class 1, arrives in its own step
  const double f_none = (1.0 + 0.055) + (-0.055 - 0.93);
  const double f_all = (1.0 + 0.055) + (-0.055 - 0.93) * std::exp(-5.2832);
  for (const auto& [k, f] : {std::pair{3, f_none}, std::pair{20, f_all}}) {
    s.m.route_rain_by_isochrones_hydro_model(k);
    EXPECT_TRUE(test::close(s.m.net_transmitted_rain(k), p * 0.5 * f, 1e-22, 1e-14)) << k;
  }
  EXPECT_TRUE(test::close(f_none, 0.07, 1e-12, 0.0));
  // A window without rain routes nothing through the factor.
  s.m.cumulative_rain.fill(0.0);
  s.m.net_transmitted_rain.fill(0.0);
  s.m.route_rain_by_isochrones_hydro_model(8);
  EXPECT_EQ(s.m.net_transmitted_rain(8), 0.0);
}

// One cell of class 1 (its rain arrives in its own step) with the cumulated rain k² mm at step
// k: the factor of step k takes the depth q = floor(21600 / dt) steps before, that of step 1
// until then; a coefficient of exactly 1 takes no factor; a negative or NaN rain adds nothing.
TEST(IsochroneRouting, AntecedentFactorLooksBackSixHoursInWholeSteps) {
  ConsoleCapture quiet;
  constexpr int32_t steps = 12;
  const auto cell = [](double dt, float coefficient, HYDRO_MODEL& m) {
    m.model_code = 7;
    test::make_sub_basin(
        m, 1, 1, 10.0, dt, steps, all_cells, [](int32_t, int32_t) { return 0.0f; },
        [&](int32_t, int32_t) { return coefficient; });
    m.read_sub_basin_time_and_coeff();
    m.rain_grid = Array2<double>(1, 1);
    m.cumulative_rain = Array1<double>(steps);
    for (int32_t k = 1; k <= steps; ++k) m.cumulative_rain(k) = 1.0 * k * k;
  };
  // 1.055 - 0.985 exp(-5.2832 S / S_total), S_total = 144 mm.
  const auto factor = [](int32_t looked_at) {
    return (1.0 + 0.055) + (-0.055 - 0.93) * std::exp(-5.2832 * looked_at * looked_at / 144.0);
  };
  const double p = 2e-6;
  struct Case {
    double dt;
    int32_t k;
    int32_t looked_at;  // the step whose cumulated rain the factor takes
  };
  // q = 6 at 3600 s, 3 at 7000 s (3.09 floored), 2 at 8000 s (2.7 floored), 0 at 30000 s;
  // steps of 1e-6 s and 1e-9 s hold more steps in six hours than 32 bits count: step 1.
  for (const Case c :
       {Case{3600.0, 6, 1}, Case{3600.0, 7, 1}, Case{3600.0, 10, 4}, Case{7000.0, 3, 1},
        Case{7000.0, 4, 1}, Case{7000.0, 5, 2}, Case{8000.0, 5, 3}, Case{30000.0, 5, 5},
        Case{1e-6, 5, 1}, Case{1e-6, 12, 1}, Case{1e-9, 7, 1}}) {
    SCOPED_TRACE(std::to_string(c.dt) + " s, step " + std::to_string(c.k));
    HYDRO_MODEL m;
    cell(c.dt, 0.5f, m);
    m.rain_grid(1, 1) = p;
    m.route_rain_by_isochrones_hydro_model(c.k);
    EXPECT_TRUE(test::close(m.net_transmitted_rain(c.k), p * 0.5 * factor(c.looked_at), 1e-22, 1e-13));
    EXPECT_EQ(m.net_transmitted_rain(c.k == 1 ? 2 : 1), 0.0);
  }
  struct Rain {
    float coefficient;
    double rain;
    double expected;
  };
  const double f10 = factor(4);
  for (const Rain r : {Rain{1.0f, p, p}, Rain{0.999f, p, p * static_cast<double>(0.999f) * f10},
                       Rain{0.5f, -p, 0.0}, Rain{1.0f, -p, 0.0},
                       Rain{0.5f, std::numeric_limits<double>::quiet_NaN(), 0.0}}) {
    SCOPED_TRACE(std::to_string(r.coefficient) + " " + std::to_string(r.rain));
    HYDRO_MODEL m;
    cell(3600.0, r.coefficient, m);
    m.rain_grid(1, 1) = r.rain;
    m.route_rain_by_isochrones_hydro_model(10);
    EXPECT_TRUE(test::close(m.net_transmitted_rain(10), r.expected, 1e-22, 1e-13));
  }
}

// Once the window's rain has fallen the antecedent factor is 1.05: a cell never sends on more
// than its rain (a coefficient of 0.97 gave 1.018 of it, one of 3 from the file 3.15), nor
// less than none (a negative coefficient took water from the outlet), and every share below
// 1 keeps its factor.
TEST(IsochroneRouting, ACellSendsOnBetweenNoneAndAllOfItsRain) {
  ConsoleCapture quiet;
  constexpr int32_t steps = 12;
  const double f = (1.0 + 0.055) + (-0.055 - 0.93) * std::exp(-5.2832);
  ASSERT_GT(f, 1.04);
  const double p = 2e-6;
  struct Case {
    float coefficient;
    double expected;
  };
  for (const Case c : {Case{0.97f, p}, Case{0.95f, p * static_cast<double>(0.95f) * f},
                       Case{1.5f, p}, Case{3.0f, p}, Case{-0.5f, 0.0}, Case{0.0f, 0.0}}) {
    SCOPED_TRACE(std::to_string(c.coefficient));
    HYDRO_MODEL m;
    m.model_code = 7;
    test::make_sub_basin(
        m, 1, 1, 10.0, 3600.0, steps, all_cells, [](int32_t, int32_t) { return 0.0f; },
        [&](int32_t, int32_t) { return c.coefficient; });
    m.read_sub_basin_time_and_coeff();
    m.rain_grid = Array2<double>(1, 1);
    m.cumulative_rain = Array1<double>(steps);
    m.cumulative_rain.fill(10.0);  // all the window's rain fell in step 1
    m.rain_grid(1, 1) = p;
    m.route_rain_by_isochrones_hydro_model(10);
    EXPECT_TRUE(test::close(m.net_transmitted_rain(10), c.expected, 1e-22, 1e-13))
        << m.net_transmitted_rain(10);
  }
}

TEST(IsochroneRouting, UnitHydrographIsTheSmoothedNormalisedClassHistogram) {
  ConsoleCapture quiet;
  Square s(1.0f);
  s.m.subbasin_area = 1e4;
  s.m.build_unit_hydrograph_hydro_model();
  UNIT_HYDROGRAPH uh;
  uh.read_unit_hydrograph("./");
  EXPECT_EQ(uh.uh_type, 4);
  ASSERT_EQ(uh.nb_ordinates, 19);
  std::vector<double> expected(19);
  double total = 0.0;
  for (int32_t c = 1; c <= 19; ++c) {
    expected[c - 1] = c == 1 || c == 19 ? Square::size_of_class(c)
                                        : (Square::size_of_class(c - 1) + Square::size_of_class(c) +
                                           Square::size_of_class(c + 1)) /
                                              3.0;
    total += expected[c - 1];
  }
  for (int32_t c = 1; c <= 19; ++c) {
    EXPECT_TRUE(test::close(uh.ordinates(c), expected[c - 1] / total, 1e-15, 1e-12)) << c;
  }
}

// ---- lumped inputs ----------------------------------------------------------------------------

// 1e-6 m/s on every sub-basin cell.
void uniform_rain(HYDRO_MODEL& m) {
  for (int32_t j = 1; j <= m.rain_grid.size(2); ++j) {
    for (int32_t i = 1; i <= m.rain_grid.size(1); ++i) {
      m.rain_grid(i, j) = m.nap_storage(i, j, 1) == 1 ? 1e-6 : 0.0;
    }
  }
}

// Ten cells of 100 m² (a 6 x 2 grid whose last column lies outside) over one day of hours.
struct Lumped {
  explicit Lumped(int64_t begin = 0, int64_t end = 86400, int32_t type = 3)
      : Lumped(0, {{begin, end}}, type) {}
  // The window start .. start + 86400 s, and intervals given from the start.
  Lumped(int64_t start, const std::vector<std::pair<int64_t, int64_t>>& intervals,
         int32_t type = 3) {
    m.model_code = type;
    test::make_sub_basin(
        m, 6, 2, 10.0, 3600.0, 25, [](int32_t i, int32_t) { return i <= 5; },
        [](int32_t, int32_t) { return 0.0f; }, [](int32_t, int32_t) { return 1.0f; });
    m.simulation_start += start;
    m.simulation_end += start;
    m.nap_storage.deallocate();  // the operation marks the cells from the extent file
    m.nb_time_steps = 0;
    m.rain_source = 4;
    m.rain_updater = uniform_rain;
    // Scenario tables without steps: the access reader builds no zone set.
    parent.directory = "./";
    m.parent_model = &parent;
    std::filesystem::create_directories("Whole_basin");
    std::ofstream("Whole_basin/unique.txt") << "0\n";
    std::ofstream("Whole_basin/scenarios.txt") << "0\n";
    for (const auto& [begin, end] : intervals) {
      INTERVAL interval;
      interval.begin.seconds_since_1970 = start + begin;
      interval.end.seconds_since_1970 = start + end;
      m.simulation_intervals.add_interval(interval);
    }
    m.write_lumped_inputs_hydro_model();
  }
  ConsoleCapture quiet;
  HYDRO_MODEL parent;  // the distributed model: its directory holds "Whole_basin"
  HYDRO_MODEL m;
};

// The expected text file: optional header, then "d\tm\tyyyy\th\tmi\ts\t" and %25.15f.
std::string expected_text(const std::vector<double>& values, bool header) {
  std::string text;
  char buffer[64];
  if (header) {
    std::snprintf(buffer, sizeof buffer, "%12d\n%12d\n", static_cast<int>(values.size()), 6);
    text += buffer;
  }
  for (size_t k = 0; k < values.size(); ++k) {
    const int day = k == 24 ? 2 : 1;
    const int hour = static_cast<int>(k % 24);
    std::snprintf(buffer, sizeof buffer, "%d\t1\t1970\t%d\t0\t0\t%25.15f\n", day, hour, values[k]);
    text += buffer;
  }
  return text;
}

// The expected stream file: optional count-and-6 header, then 15-byte dated records.
std::string expected_stream(const std::vector<double>& values, bool header) {
  std::string bytes;
  if (header) {
    const int32_t head[2] = {static_cast<int32_t>(values.size()), 6};
    bytes.append(reinterpret_cast<const char*>(head), 8);
  }
  for (size_t k = 0; k < values.size(); ++k) {
    const char date[7] = {static_cast<char>(k == 24 ? 2 : 1),
                          1,
                          static_cast<char>(1970 & 0xff),
                          static_cast<char>(1970 >> 8),
                          static_cast<char>(k % 24),
                          0,
                          0};
    bytes.append(date, 7);
    bytes.append(reinterpret_cast<const char*>(&values[k]), 8);
  }
  return bytes;
}

TEST(LumpedInputs, OneDayOfUniformRainGivesTheSixFiles) {
  Lumped f;
  EXPECT_EQ(f.m.nb_time_steps, 25);
  EXPECT_EQ(f.m.subbasin_area, 1000.0);
  std::vector<double> rain(25), zero(25, 0.0), net(25);
  for (int32_t k = 1; k <= 25; ++k) {
    // 1e-6 m/s is 3.6 mm/h; the depth grows by 3.6 mm per hour.
    EXPECT_TRUE(test::close(f.m.lumped_rain(k), 3.6, 1e-12, 0.0)) << k;
    EXPECT_TRUE(test::close(f.m.cumulative_rain(k), 3.6 * k, 1e-11, 0.0)) << k;
    rain[k - 1] = f.m.lumped_rain(k);
    // One class: every cell's rain arrives in its step, times the cell area: 10 x 1e-6 x 100.
    net[k - 1] = f.m.net_transmitted_rain(k) * 100.0;
    EXPECT_TRUE(test::close(net[k - 1], 1e-3, 1e-15, 1e-12)) << k;
  }
  EXPECT_EQ(file_text("sb_lumped_rain.txt"), expected_text(rain, true));
  EXPECT_EQ(file_text("sb_lumped_evap.txt"), expected_text(zero, true));
  EXPECT_EQ(file_text("sb_net_trans_rain.txt"), expected_text(net, false));
  EXPECT_EQ(file_text("sb_lumped_rain.dat"), expected_stream(rain, true));
  EXPECT_EQ(file_text("sb_lumped_evap.dat"), expected_stream(zero, true));
  EXPECT_EQ(file_text("sb_net_trans_rain.dat"), expected_stream(net, false));
  // Scenario rain writes the unit hydrograph and no effective rain below type 4.
  EXPECT_TRUE(std::filesystem::exists("unit_hydro.hdr"));
  EXPECT_FALSE(std::filesystem::exists("sb_effective_rain.txt"));
}

TEST(LumpedInputs, AnIntervalOfStepsThreeAndFourLeavesTheOthersAtZero) {
  Lumped f(7200, 10800);
  for (int32_t k = 1; k <= 25; ++k) {
    const bool visited = k == 3 || k == 4;
    EXPECT_EQ(f.m.lumped_rain(k) != 0.0, visited) << k;
    EXPECT_EQ(f.m.net_transmitted_rain(k) != 0.0, visited) << k;
  }
  EXPECT_TRUE(test::close(f.m.cumulative_rain(4), 7.2, 1e-12, 0.0));
  // Every step is still written, with its date.
  const std::string text = file_text("sb_lumped_rain.txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 27);
  EXPECT_NE(text.find("2\t1\t1970\t0\t0\t0\t"), std::string::npos);
}

// A window that starts 1000 hours after 1970: steps count from its start. Two intervals, the
// second overlapping the first at steps 5 and 6 and ending beyond the window: steps 1 and 2
// stay 0, the common steps route their rain twice, and the last step visited is the window's.
TEST(LumpedInputs, OverlappingIntervalsOfAWindowThatStartsLater) {
  Lumped f(3600000, {{7200, 18000}, {14400, 200000}});
  for (int32_t k = 1; k <= 25; ++k) {
    EXPECT_EQ(f.m.lumped_rain(k), k >= 3 ? f.m.lumped_rain(3) : 0.0) << k;
    EXPECT_TRUE(test::close(f.m.cumulative_rain(k), 3.6 * std::max(k - 2, 0), 1e-11, 0.0)) << k;
    const double routed = k == 5 || k == 6 ? 2e-3 : k >= 3 ? 1e-3 : 0.0;
    EXPECT_TRUE(test::close(f.m.net_transmitted_rain(k) * 100.0, routed, 1e-15, 1e-12)) << k;
  }
  EXPECT_TRUE(test::close(f.m.lumped_rain(3), 3.6, 1e-12, 0.0));
  // 3 600 000 s is 11 February 1970 at 16:00; the 25th record is a day later.
  const std::string text = file_text("sb_lumped_rain.txt");
  EXPECT_EQ(text.find("11\t2\t1970\t16\t0\t0\t"), 26u);
  EXPECT_NE(text.find("12\t2\t1970\t16\t0\t0\t"), std::string::npos);
  EXPECT_EQ(f.m.time_index, 26);
}

TEST(LumpedInputs, TypeFourWritesItsEffectiveRainPair) {
  Lumped f(0, 86400, 4);
  const std::string text = file_text("sb_effective_rain.txt");
  EXPECT_EQ(text, expected_text(std::vector<double>(25, 0.0), false));
  EXPECT_EQ(file_text("sb_effective_rain.dat"),
            expected_stream(std::vector<double>(25, 0.0), true));
}

// A source other than scenario rain: the evaporation is lumped too, a model of type 4 weights
// every cell's rain by its coefficient, and no unit hydrograph is written.
TEST(LumpedInputs, OtherSourcesLumpTheEvaporationAndTheEffectiveRain) {
  ConsoleCapture quiet;
  VariantScope scope(LibraryVariant::nolt_hydrology);
  for (const int32_t type : {3, 4}) {
    std::filesystem::remove("unit_hydro.hdr");
    HYDRO_MODEL m;
    m.model_code = type;
    // Ten cells of 100 m2 with the coefficient 0.25 and a cell outside the sub-basin.
    test::make_sub_basin(
        m, 6, 2, 10.0, 3600.0, 25, [](int32_t i, int32_t) { return i <= 5; },
        [](int32_t, int32_t) { return 0.0f; }, [](int32_t, int32_t) { return 0.25f; });
    m.nap_storage.deallocate();
    m.nb_time_steps = 0;
    m.rain_source = 1;  // gauges, without zone files in this form
    m.input_mode = 0;
    m.rain_updater = uniform_rain;
    m.evaporation_updater = [](HYDRO_MODEL& model) {
      model.evaporation_grid.fill(0.0);
      model.evaporation_grid(1, 1) = 2e-6;  // one cell: a tenth of it over the sub-basin
    };
    INTERVAL interval;
    interval.begin.seconds_since_1970 = 0;
    interval.end.seconds_since_1970 = 86400;
    m.simulation_intervals.add_interval(interval);
    m.write_lumped_inputs_hydro_model();
    for (int32_t k = 1; k <= 25; ++k) {
      EXPECT_TRUE(test::close(m.lumped_rain(k), 3.6, 1e-12, 0.0)) << k;
      EXPECT_TRUE(test::close(m.lumped_evaporation(k), 0.72, 1e-12, 0.0)) << k;
      if (type == 4) {
        EXPECT_TRUE(test::close(m.effective_rain(k), 0.9, 1e-12, 0.0)) << k;
      }
    }
    EXPECT_FALSE(std::filesystem::exists("unit_hydro.hdr")) << type;
    EXPECT_EQ(std::filesystem::exists("sb_effective_rain.txt"), type == 4) << type;
    std::filesystem::remove("sb_effective_rain.txt");
  }
}

// A model-3 sub-basin of two cells over three hourly steps, no travel time, coefficients 1.
void make_two_cell_sub_basin(HYDRO_MODEL& m) {
  m.model_code = 3;
  test::make_sub_basin(
      m, 2, 1, 10.0, 3600.0, 3, all_cells, [](int32_t, int32_t) { return 0.0f; },
      [](int32_t, int32_t) { return 1.0f; });
}

TEST(LumpedInputs, OtherRainSourcesAndEmptySubBasinsStop) {
  ConsoleCapture quiet;
  HYDRO_MODEL m;
  make_two_cell_sub_basin(m);
  // A series source reads its access files.
  m.rain_source = 1;
  m.input_mode = 1;
  EXPECT_NE(test::stop_text([&] { m.write_lumped_inputs_hydro_model(); }).find("_rain_access.infil"),
            std::string::npos);
  m.subbasin_number = 3;
  EXPECT_NE(test::stop_text([&] { m.write_lumped_inputs_hydro_model(); }).find("sub-basin 3"),
            std::string::npos);
}

// A time step of 0, or one that is no number, gives the window no count of instants: the
// lumped inputs stop naming the sub-basin before any series is sized.
TEST(LumpedInputs, AWindowWithoutACountOfStepsStops) {
  for (const double step : {0.0, std::numeric_limits<double>::quiet_NaN(), 1e-300}) {
    ConsoleCapture quiet;
    HYDRO_MODEL m;
    make_two_cell_sub_basin(m);
    m.time_step = step;
    EXPECT_NE(test::stop_text([&] {
                m.write_lumped_inputs_hydro_model();
              }).find("has no count of time steps over its window"),
              std::string::npos)
        << step;
  }
}

TEST(LumpedInputs, DatedLineOfARecord) {
  Array1<double> value(1);
  value(1) = 1.5;
  // 5 March 2021 at 06:00:00.
  EXPECT_EQ(dated_series_text(1614924000, 3600, value, 15, false),
            "5\t3\t2021\t6\t0\t0\t" + std::string(8, ' ') + "1.500000000000000\n");
}

}  // namespace
}  // namespace nolt
