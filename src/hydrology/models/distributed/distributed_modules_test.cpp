#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/distributed/distributed_production.hpp"
#include "hydrology/models/distributed/distributed_transfer.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/base/convergence_test_support.hpp"
#include "hydrology/models/distributed/distributed_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A distributed production module of code 7 on a 2 x 2 node grid of unit cells, hourly steps
// over 10 hours, its surface 3.6e6 m² so that a lumped rate is the plain sum of the cells.
struct Production {
  explicit Production(const std::string& param = "", int32_t code = 7) {
    if (!param.empty()) std::ofstream("soil.param") << param;
    basin.rain_grid = Array2<double>(2, 2);
    basin.evaporation_grid = Array2<double>(2, 2);
    basin.runoff_coefficients = Array2<float>(2, 2);
    basin.runoff_coefficients.fill(1.0f);
    basin.subbasin_area = 3.6e6;
    p.simulation_path = "./soil";
    p.output_path = "./soil";
    p.model_code = code;
    p.time_step = 3600.0;
    p.simulation_end = 9 * 3600;
    p.cell_measure = 1.0;
    p.initialise_model();
    for (int32_t kind : {2, 4, 17, 18}) p.connect(basin, kind);
    p.prepare_simulation_start();
  }
  // One step at step k (time (k - 1) hours) with the same rain on every cell.
  void step(int32_t k, double rain) {
    basin.rain_grid.fill(rain);
    p.current_step = k;
    p.current_time = (k - 1) * 3600.0;
    p.compute_one_time_step();
  }
  ConsoleCapture quiet;
  HYDRO_MODEL basin;
  DISTRIBUTED_PRODUCTION_MODEL p;
};

TEST(DistributedProduction, HortonFractionForGivenSoilDepths) {
  DYNAMIC_LIST_OF_DOUBLE horton;
  horton.init_list_of_double();
  for (double v : {0.8, 0.2, 1.5}) horton.add_to_list_of_double(v);  // F0, Fc, k
  const double umax = 50.0;
  for (const double depth : {0.0, 10.0, 50.0, 400.0}) {
    // Fc + (F0 - Fc) e^(-k D / Umax): F0 on a dry soil, towards Fc as the soil fills.
    const double expected = 0.2 + 0.6 * std::exp(-1.5 * depth / umax);
    EXPECT_TRUE(test::close(horton_infiltration(depth, umax, horton), expected, 1e-15, 1e-14))
        << depth;
  }
  EXPECT_EQ(no_infiltration(10.0, umax, horton), 0.0);
}

TEST(DistributedProduction, StorageReservoirDrainsAtHsOverTs) {
  // hs = 20 mm emptied in Ts = 10 h: 2 mm/h; the reservoir starts at 5 mm.
  Production f(
      " Distributed production model parameters :\nType of infiltration\t0\t\nStorage "
      "reservoir\t1\t\n Storage reservoir parameters :\nTs\t10\t\nhs\t20\t\n Initial "
      "conditions :\nh storage reservoir\t5\t\n");
  EXPECT_EQ(f.p.emptying_rate, 2.0);
  EXPECT_EQ(f.p.reservoir_level_new, 5.0);
  // 4 mm/h over the 4 cells: 16 mm/h lumped, c = 5 + (16 - 2) = 19 mm, below hs: no spill.
  f.step(1, 4.0);
  EXPECT_EQ(f.p.reservoir_level_new, 19.0);
  EXPECT_EQ(f.p.reservoir_outflow_ratio, 0.0);
  EXPECT_EQ(f.p.first_work_matrix(1, 1), 0.0);
  // c = 19 + 14 = 33 mm: 13 mm spill in the hour, a ratio 13 / 16, the level at hs.
  f.step(2, 4.0);
  EXPECT_EQ(f.p.reservoir_level_new, 20.0);
  EXPECT_DOUBLE_EQ(f.p.reservoir_outflow_ratio, 13.0 / 16.0);
  EXPECT_DOUBLE_EQ(f.p.first_work_matrix(2, 2), 4.0 * 13.0 / 16.0);
  // No rain: the level falls by 2 mm and the ratio is 0, not 0 / 0.
  f.step(3, 0.0);
  EXPECT_EQ(f.p.reservoir_level_new, 18.0);
  EXPECT_EQ(f.p.reservoir_outflow_ratio, 0.0);
}

// A law that gives the number of its call over 100, so that the lag shows whose fraction is used.
int32_t fraction_calls = 0;
double step_number_fraction(double, double, const DYNAMIC_LIST_OF_DOUBLE&) {
  return ++fraction_calls / 100.0;
}

TEST(DistributedProduction, TimeLagRingReturnsTheFractionPushedNMinusOneStepsBefore) {
  struct Case {
    double lag_hours;
    int32_t ring;  // floor(lag / dt) + 1
  };
  for (const Case c : {Case{0.0, 1}, Case{2.5, 3}, Case{-1.0, 1}}) {
    Production f(
        " Distributed production model parameters :\nType of infiltration\t1\t\nTime "
        "lag\t" +
        std::to_string(c.lag_hours) + "\t\n");
    f.basin.runoff_coefficients.fill(0.5f);
    ASSERT_EQ(f.p.lag_memory.count, c.ring) << c.lag_hours;
    f.p.infiltration_law = step_number_fraction;
    fraction_calls = 0;
    for (int32_t k = 1; k <= 6; ++k) {
      f.step(k, 1.0);
      // runoff = 0.5 (1 - a): a is the fraction of step k - (n - 1), 0 before the first.
      const double a = 1.0 - 2.0 * f.p.first_work_matrix(1, 1);
      const int32_t source = k - (c.ring - 1);
      const double expected = source >= 1 ? source / 100.0 : 0.0;
      EXPECT_TRUE(test::close(a, expected, 1e-12, 0.0)) << "ring " << c.ring << " step " << k;
    }
  }
}

TEST(DistributedProduction, EveryNodeKeepsMinOfOneAndCOneMinusAOfItsRain) {
  // Horton with F0 = Fc = 0.5: the fraction is 0.5 whatever the soil; no lag.
  Production f(
      " Distributed production model parameters :\nType of infiltration\t2\t\nUmax\t10\t\n "
      "Horton parameters :\nF0\t0.5\t\nFc\t0.5\t\nk\t1\t\n");
  f.basin.runoff_coefficients(1, 1) = 0.4f;  // 0.2 of the rain
  f.basin.runoff_coefficients(2, 1) = 3.0f;  // 1.5: all the rain
  f.basin.runoff_coefficients(1, 2) = 2.0f;  // exactly 1: all the rain
  f.basin.runoff_coefficients(2, 2) = 0.0f;
  f.step(1, 2.0);
  EXPECT_TRUE(test::close(f.p.first_work_matrix(1, 1), 0.4f * 0.5 * 2.0, 1e-15, 0.0));
  EXPECT_EQ(f.p.first_work_matrix(2, 1), 2.0);
  EXPECT_EQ(f.p.first_work_matrix(1, 2), 2.0);
  EXPECT_EQ(f.p.first_work_matrix(2, 2), 0.0);
  // Code 7: the lumped infiltrated flow is the soil input less the lumped runoff.
  EXPECT_TRUE(test::close(f.p.soil_state, 8.0 - (0.4f * 0.5 * 2.0 + 4.0), 1e-12, 0.0));
  EXPECT_EQ(f.p.get_outflow_pointer_distributed_production(7), &f.p.soil_state);
  EXPECT_EQ(f.p.get_outflow_pointer_distributed_production(6), nullptr);
}

TEST(DistributedProduction, ReducedRunoffIsRainTimesRatioTimesCoefficientTimesOneMinusA) {
  // a = 0.3 whatever the soil (F0 = Fc); with rain 1.7 these coefficients give a product that
  // rounds otherwise when c (1 - a) is taken first.
  Production f(
      " Distributed production model parameters :\nType of infiltration\t2\t\nUmax\t10\t\n "
      "Horton parameters :\nF0\t0.3\t\nFc\t0.3\t\nk\t1\t\n");
  const float coefficients[] = {0.4f, 0.7f, 0.35f, 0.65f};
  for (int32_t m = 0; m < 4; ++m) f.basin.runoff_coefficients.data()[m] = coefficients[m];
  f.step(1, 1.7);
  for (int32_t m = 0; m < 4; ++m) {
    const double c = coefficients[m];
    EXPECT_EQ(f.p.first_work_matrix.data()[m], 1.7 * 1.0 * c * (1.0 - 0.3)) << c;
  }
}

// A map released (a file that gave no values) leaves the cells none: the whole rain runs.
void expect_a_released_map_runs_the_whole_rain() {
  Production released(" Distributed production model parameters :\nType of infiltration\t1\t\n");
  released.p.connect(released.basin, 18);
  released.basin.runoff_coefficients = Array2<float>(0, 0);
  released.step(1, 1.5);
  for (const double r : released.p.first_work_matrix) EXPECT_EQ(r, 1.5);
}

TEST(DistributedProduction, InfiltrationTypeZeroRunsOffAllRainAndCodeEightKeepsTheRest) {
  expect_a_released_map_runs_the_whole_rain();
  Production none(" Distributed production model parameters :\nType of infiltration\t0\t\n");
  none.basin.runoff_coefficients.fill(0.3f);  // not used: type 0 has its own coefficients 1
  none.step(1, 1.5);
  for (const double r : none.p.first_work_matrix) EXPECT_EQ(r, 1.5);
  Production eight(" Distributed production model parameters :\nType of infiltration\t1\t\n", 8);
  eight.basin.runoff_coefficients.fill(0.25f);
  eight.step(1, 2.0);
  for (const double x : eight.p.second_work_matrix) EXPECT_EQ(x, 1.5);  // rain x ratio - runoff
}

// The sub-basin's coefficient map is read cell for cell with the rain grid: a map of another
// shape stops the step naming the file and both sizes, where it gave the rain grid's cells the
// coefficient 1 or a neighbour's. A map released because its file gave no values lets the
// whole rain run, and type 0 keeps its own coefficients and runs.
TEST(DistributedProduction, ACoefficientMapThatDoesNotCoverTheRainGridStops) {
  struct Case {
    const char* what;
    int32_t nx, ny;
    const char* sizes;
  };
  const Case cases[] = {
      {"smaller", 1, 2, "cover 1 x 2 cells, the rain grid of the sub-basin 2 x 2"},
      {"of another shape", 4, 1, "cover 4 x 1 cells"}};
  for (const Case& c : cases) {
    Production f(" Distributed production model parameters :\nType of infiltration\t1\t\n");
    f.basin.simulation_path = "./cover";
    f.p.connect(f.basin, 18);
    f.basin.runoff_coefficients = Array2<float>(c.nx, c.ny);
    f.basin.runoff_coefficients.fill(0.5f);
    const std::string text = test::stop_text([&] { f.step(1, 1.0); });
    EXPECT_NE(text.find("./cover.subbasin_coeff"), std::string::npos) << c.what << ": " << text;
    EXPECT_NE(text.find(c.sizes), std::string::npos) << c.what << ": " << text;
  }
  expect_a_released_map_runs_the_whole_rain();
  Production none(" Distributed production model parameters :\nType of infiltration\t0\t\n");
  none.basin.runoff_coefficients = Array2<float>(1, 2);
  none.step(1, 1.5);
  for (const double r : none.p.first_work_matrix) EXPECT_EQ(r, 1.5);
}

// Horton with Umax 0 gives no number on a dry soil (0 / 0) and with it every cell's runoff:
// the step stops naming the key, the file and the value, also when a calibration set it.
TEST(DistributedProduction, HortonWithoutAPositiveUmaxStopsTheStep) {
  Production f(
      " Distributed production model parameters :\nType of infiltration\t2\t\n "
      "Horton parameters :\nF0\t0.5\t\nFc\t0.2\t\nk\t1\t\n");
  EXPECT_EQ(test::stop_text([&] { f.step(1, 0.0); }),
            "ERROR : \"Umax\" must be above 0 in ./soil.param : 0");
  // A positive Umax set afterwards runs the step.
  f.p.umax = 10.0;
  f.step(1, 1.0);
  EXPECT_TRUE(std::isfinite(f.p.first_work_matrix(1, 1)));
  f.p.umax = -1.0;
  EXPECT_NE(test::stop_text([&] { f.step(2, 1.0); }).find("\"Umax\" must be above 0"),
            std::string::npos);
}

TEST(DistributedProduction, ExchangedRowOfSevenValuesPutThenGot) {
  Production f(" Distributed production model parameters :\nType of infiltration\t2\t\n");
  // Umax, time span (h), F0, Fc, k, hs, Ts in a row of 14 columns (nrow 1).
  double row[14] = {30.0, 3.0, 0.9, 0.1, 2.0, 40.0, 8.0, -1, -1, -1, -1, -1, -1, -1};
  f.p.put_values_from_exchange(row, 1, 14, 0);
  EXPECT_EQ(f.p.emptying_rate, 5.0);
  // The soil-input stack starts again over the new span: floor(3 / 1) + 1 records.
  EXPECT_EQ(f.p.soil_memory.count, 4);
  EXPECT_EQ(f.p.soil_memory.top->value, 0.0);
  double back[14];
  std::fill(std::begin(back), std::end(back), -7.0);
  f.p.get_values_for_exchange(back, 1, 14, 0);
  for (int32_t c = 0; c < 7; ++c) EXPECT_DOUBLE_EQ(back[c], row[c]) << c + 1;
  for (int32_t c = 7; c < 14; ++c) EXPECT_EQ(back[c], -7.0) << c + 1;
}

// A calibrated or exchanged soil span of more hourly steps than a memory counts, or no number,
// stops as the reader does, and the module keeps its span and its memory.
TEST(DistributedProduction, ExchangedAndSetSpansOfUncountableStepsStop) {
  const double huge = 3e9;  // hours: 3e9 + 1 records
  const double spans[] = {huge, std::nan("")};
  for (const bool exchange : {true, false}) {
    for (const double span : spans) {
      SCOPED_TRACE(std::string(exchange ? "exchange" : "parameter set") + " " +
                   list_directed_double(span));
      Production f(" Distributed production model parameters :\nTime span soil\t7200\t\n");
      ASSERT_EQ(f.p.soil_memory.count, 3);
      double row[14] = {30.0, span, 0.9, 0.1, 2.0, 40.0, 8.0, -1, -1, -1, -1, -1, -1, -1};
      const std::string text = test::stop_text([&] {
        if (exchange) {
          f.p.put_values_from_exchange(row, 1, 14, 0);
        } else {
          f.p.set_parameter_values(row, 1, 2, 0);
        }
      });
      EXPECT_EQ(text,
                std::string("ERROR : \"Time span soil\" must be a number of at most "
                            "2147483646 time steps ") +
                    (exchange ? "in the exchanged values (h)" : "in the parameter values set (h)") +
                    " :" + list_directed_double(span));
      EXPECT_EQ(f.p.soil_time_span, 2.0);
      EXPECT_EQ(f.p.soil_memory.count, 3);
    }
  }
  // A countable span still sizes the memory: floor(5 / 1) + 1 records.
  Production f;
  const double row[2] = {30.0, 5.0};
  f.p.set_parameter_values(row, 1, 2, 0);
  EXPECT_EQ(f.p.soil_time_span, 5.0);
  EXPECT_EQ(f.p.soil_memory.count, 6);
}

TEST(DistributedProduction, ReaderAndConnectionErrorsStop) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {" Distributed production model parameters :\nType of infiltration\t3\t\n",
       "ERROR : this model is not known or implemented yet!"},
      {" Distributed production model parameters :\nType of infiltration\t2\t\nStorage "
       "reservoir\t2\t\n",
       "ERROR : wrong argument in soil file param. for Storage reservoir! It should be a 1 or 0 "
       "only!"}};
  for (const Case& c : cases) {
    EXPECT_EQ(test::stop_text([&] { Production f(c.file); }), c.message);
  }
  std::remove("soil.param");
  Production f;
  DISTRIBUTED_TRANSFER_MODEL other;
  EXPECT_EQ(test::stop_text([&] { f.p.connect(other, 2); }),
            "ERROR: trying to connect to an unknown or not implemented yet type! ");
  // Without a file: the defaults, written as the default file.
  std::ifstream in("soil.param.default");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Type of infiltration\t1"), std::string::npos) << text;
}

// The step start: the areal rain and evaporation are the cell sums x cell area x 3.6e6 / the
// linked surface, the previous ones move to the start and stage values, and the rain is
// returned.
TEST(DistributedProduction, StepStartMakesTheArealRainAndEvaporationAndReturnsTheRain) {
  Production f(" Distributed production model parameters :\nType of infiltration\t0\t\n");
  f.p.cell_measure = 250.0;
  f.basin.subbasin_area = 4.5e6;  // 3.6e6 x 250 / 4.5e6 = 200
  double rain = 0.25;
  for (double& r : f.basin.rain_grid) r = (rain += 0.25);  // 0.5, 0.75, 1, 1.25: sum 3.5
  f.basin.evaporation_grid.fill(0.01);
  f.p.rain_end = 9.0;
  f.p.evaporation_end = 0.5;
  EXPECT_TRUE(test::close(f.p.begin_step_distributed_production(), 700.0, 0.0, 1e-14));
  EXPECT_TRUE(test::close(f.p.rain_end, 700.0, 0.0, 1e-14));
  EXPECT_EQ(f.p.rain_start, 9.0);
  EXPECT_EQ(f.p.rain_stage, 9.0);
  EXPECT_TRUE(test::close(f.p.evaporation_end, 8.0, 0.0, 1e-14));
  EXPECT_EQ(f.p.evaporation_start, 0.5);
  EXPECT_EQ(f.p.evaporation_stage, 0.5);
}

// The areal rates are (cell sum x cell area) x (3.6e6 / surface), the ratio taken first as the
// sub-basin's own lumped inputs take it, to the last bit: cases where the left-to-right product
// rounds otherwise. An all-runoff step of code 7 then infiltrates exactly nothing.
TEST(DistributedProduction, ArealRatesTakeTheSurfaceRatioFirst) {
  const struct {
    double cell_area, surface;
  } cases[] = {{250.0, 7.0e6}, {25.0, 1.1e6}, {25.0, 2.7e6}, {100.0, 1.3e7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cell_area) + " m² cells, surface " + std::to_string(c.surface));
    Production f(" Distributed production model parameters :\nType of infiltration\t0\t\n");
    f.p.cell_measure = c.cell_area;
    f.basin.subbasin_area = c.surface;
    const double cells[] = {0.1, 0.2, 0.3, 0.4};
    int k = 0;
    for (double& r : f.basin.rain_grid) r = cells[k++];
    f.basin.evaporation_grid.fill(0.3);
    const double ratio = 1000.0 * 3600.0 / c.surface;
    const double rain = (((0.1 + 0.2) + 0.3) + 0.4) * c.cell_area * ratio;
    const double evaporation = (((0.3 + 0.3) + 0.3) + 0.3) * c.cell_area * ratio;
    EXPECT_EQ(f.p.begin_step_distributed_production(), rain);
    EXPECT_EQ(f.p.rain_end, rain);
    EXPECT_EQ(f.p.evaporation_end, evaporation);
    f.p.distributed_production_step();
    EXPECT_EQ(f.p.soil_state, 0.0);
  }
}

// Every lumped rate is per unit of the sub-basin's surface. Where a lumped rate reaches a
// result (the storage reservoir, the Horton law on a dry first step, the lumped infiltrated
// flow of code 7, a saved series), a surface that is none stops the step, naming the module's
// file and the surface, before any rate or runoff is made; without those, the cells' runoff
// needs no surface and the step runs.
TEST(DistributedProduction, SurfacesOfNoAreaStopTheStepsThatReadLumpedRates) {
  const std::string reads[] = {
      " Distributed production model parameters :\nType of infiltration\t2\t\nUmax\t10\t\n"
      " Horton parameters :\nF0\t0.5\t\nFc\t0.1\t\nk\t1\t\n",
      " Distributed production model parameters :\nType of infiltration\t0\t\n"
      "Storage reservoir\t1\t\n Storage reservoir parameters :\nTs\t10\t\nhs\t20\t\n",
      " Distributed production model parameters :\nType of infiltration\t0\t\n"
      " Internal variables to save :\nU\t1\t\n"};
  for (const double area : {0.0, -3.6e6, std::nan(""), HUGE_VAL}) {
    for (const auto& [param, code] : std::vector<std::pair<std::string, int32_t>>{
             {reads[0], 8}, {reads[1], 8}, {reads[2], 8}, {"", 7}}) {
      SCOPED_TRACE(std::to_string(area) + " code " + std::to_string(code) + " " + param);
      std::remove("soil.param");
      Production f(param, code);
      f.basin.subbasin_area = area;
      f.p.first_work_matrix.fill(7.0);
      const std::string text = test::stop_text([&] { f.step(1, 0.0); });
      EXPECT_NE(text.find("ERROR : the surface of the sub-basin produced by ./soil.param must be "
                          "above 0 and finite :"),
                std::string::npos)
          << text;
      EXPECT_EQ(f.p.rain_end, 0.0);
      EXPECT_EQ(f.p.first_work_matrix(1, 1), 7.0);
    }
  }
  // Constant infiltration on code 8 reads no lumped rate: the runoff is the rain times the
  // coefficients, surface or none.
  std::remove("soil.param");
  Production plain(" Distributed production model parameters :\nType of infiltration\t1\t\n", 8);
  plain.basin.subbasin_area = 0.0;
  plain.basin.runoff_coefficients.fill(0.5f);
  plain.step(1, 2.0);
  EXPECT_EQ(plain.p.first_work_matrix(2, 2), 1.0);
  EXPECT_EQ(plain.p.second_work_matrix(2, 2), 1.0);
}

// A module read again once its rain matrix is linked makes its work matrices anew, zeroed and
// of the rain matrix's shape: the first for module codes 3 and 7, both for 8; any other code
// leaves them as they were.
TEST(DistributedProductionParameters, ReadingAfterTheRainLinkMakesTheWorkMatricesByCode) {
  struct Case {
    int32_t code;
    bool first_made, second_made;
  };
  for (const Case c :
       {Case{3, true, false}, Case{7, true, false}, Case{8, true, true}, Case{5, false, false}}) {
    Production f(" Distributed production model parameters :\nType of infiltration\t1\t\n", c.code);
    f.p.first_work_matrix.fill(9.0);
    if (f.p.second_work_matrix.is_allocated()) f.p.second_work_matrix.fill(9.0);
    f.basin.rain_grid = Array2<double>(3, 5);  // the linked matrix takes another shape
    f.p.read_parameters();
    SCOPED_TRACE(c.code);
    if (c.first_made) {
      ASSERT_EQ(f.p.first_work_matrix.size(1), 3);
      ASSERT_EQ(f.p.first_work_matrix.size(2), 5);
      for (const double v : f.p.first_work_matrix) EXPECT_EQ(v, 0.0);
    } else {
      EXPECT_EQ(f.p.first_work_matrix.size(), 4);  // as connected: 2 x 2
      EXPECT_EQ(f.p.first_work_matrix(1, 1), 9.0);
    }
    EXPECT_EQ(f.p.second_work_matrix.is_allocated(), c.code == 8);
    if (c.second_made) {
      ASSERT_EQ(f.p.second_work_matrix.size(1), 3);
      ASSERT_EQ(f.p.second_work_matrix.size(2), 5);
      for (const double v : f.p.second_work_matrix) EXPECT_EQ(v, 0.0);
    }
  }
}

// Water balance of a long run: 20 000 hourly steps of intermittent storms on four cells of
// different runoff coefficients, through the storage reservoir (hs 30 mm emptied in 15 h), a
// Horton infiltration over a 10-hour soil memory and a 3-hour lag. Over the run
//   sum P dt = (level at the end - level at the start) + sum E dt + sum Q dt,
// E being the emptying (2 mm/h, or what is left when the reservoir runs dry) and Q the spill,
// which the cells share out: runoff + infiltrated part = spill (code 8 per cell, code 7 through
// the soil state). The soil moisture is the sum of the last 11 spills times dt, and the
// infiltration fraction the Horton law of the soil moisture 3 steps before.
TEST(DistributedProduction, LongRunClosesTheReservoirAndTheCellBalances) {
  for (const int32_t code : {7, 8}) {
    SCOPED_TRACE(code);
    Production f(
        " Distributed production model parameters :\nType of infiltration\t2\t\nUmax\t40\t\n"
        "Time lag\t3\t\nTime span soil\t36000\t\nStorage reservoir\t1\t\n Horton parameters :\n"
        "F0\t0.8\t\nFc\t0.15\t\nk\t2\t\n Storage reservoir parameters :\nTs\t15\t\nhs\t30\t\n"
        " Initial conditions :\nh storage reservoir\t10\t\n",
        code);
    const float coefficients[] = {0.4f, 3.0f, 1.0f, 0.7f};
    for (int32_t m = 0; m < 4; ++m) f.basin.runoff_coefficients.data()[m] = coefficients[m];
    ASSERT_EQ(f.p.soil_memory.count, 11);
    ASSERT_EQ(f.p.lag_memory.count, 4);
    const int32_t steps = 20000;
    uint64_t seed = 12345;
    const auto uniform = [&seed] {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<double>(seed >> 11) / 9007199254740992.0;
    };
    const double level0 = f.p.reservoir_level_new;
    double rain_sum = 0.0, emptied_sum = 0.0, spill_sum = 0.0, shared_sum = 0.0;
    std::vector<double> spills, moistures;
    int32_t spilling_steps = 0;
    for (int32_t k = 1; k <= steps; ++k) {
      const bool storm = uniform() < 0.25;
      for (double& r : f.basin.rain_grid) r = storm ? 6.0 * uniform() : 0.0;
      f.p.current_step = k;
      f.p.current_time = (k - 1) * 3600.0;
      const double start = f.p.reservoir_level_new;
      f.p.compute_one_time_step();
      const double p = f.p.rain_end;
      double cells = 0.0;
      for (const double r : f.basin.rain_grid) cells += r;
      ASSERT_TRUE(test::close(p, cells, 1e-15, 1e-15)) << k;
      const double level = f.p.reservoir_level_new;
      ASSERT_GE(level, 0.0) << k;
      ASSERT_LE(level, 30.0) << k;
      const double emptied = std::min(2.0, start + p);  // mm in the hour
      const double spill = start + p - emptied - level;
      ASSERT_GE(spill, -1e-12) << k;
      ASSERT_TRUE(test::close(f.p.reservoir_outflow_ratio * p, spill, 1e-12, 1e-12)) << k;
      rain_sum += p;
      emptied_sum += emptied;
      spill_sum += f.p.reservoir_outflow_ratio * p;
      if (spill > 1e-9) ++spilling_steps;
      // What the cells keep as runoff and what infiltrates add up to the spill.
      double runoff = 0.0, infiltrated = 0.0;
      for (int64_t m = 0; m < 4; ++m) {
        const double share = f.basin.rain_grid.data()[m] * f.p.reservoir_outflow_ratio;
        const double r = f.p.first_work_matrix.data()[m];
        ASSERT_GE(r, 0.0) << k;
        ASSERT_LE(r, share * (1.0 + 1e-15)) << k;
        runoff += r;
        infiltrated += code == 8 ? f.p.second_work_matrix.data()[m] : 0.0;
      }
      if (code == 7) infiltrated = f.p.soil_state;
      ASSERT_TRUE(test::close(runoff + infiltrated, f.p.reservoir_outflow_ratio * p, 1e-12, 1e-12))
          << k;
      shared_sum += runoff + infiltrated;
      // The soil memory: the spills of the last 11 steps (zeros before the first).
      spills.push_back(f.p.reservoir_outflow_ratio * p);
      double memory = 0.0;
      for (size_t i = spills.size() > 11 ? spills.size() - 11 : 0; i < spills.size(); ++i) {
        memory += spills[i];
      }
      ASSERT_TRUE(test::close(f.p.soil_moisture_new, memory, 1e-11, 1e-12)) << k;
      moistures.push_back(memory);
      // The fraction in use is the one of 3 steps before (F0 before the lag is filled).
      const double lagged = k > 3 ? 0.15 + 0.65 * std::exp(-2.0 * moistures[k - 4] / 40.0) : 0.8;
      const double c0 = coefficients[0] * (1.0 - lagged);
      ASSERT_TRUE(test::close(f.p.first_work_matrix.data()[0],
                              f.basin.rain_grid.data()[0] * f.p.reservoir_outflow_ratio * c0, 1e-13,
                              1e-12))
          << k;
    }
    // The reservoir spilled often and ran dry often enough for both bounds to matter.
    EXPECT_GT(spilling_steps, 500);
    EXPECT_GT(steps * 2.0 - emptied_sum, 100.0);
    const double closure = rain_sum - (f.p.reservoir_level_new - level0) - emptied_sum - spill_sum;
    EXPECT_TRUE(test::close(closure, 0.0, 1e-12 * rain_sum, 0.0)) << rain_sum;
    EXPECT_TRUE(test::close(shared_sum, spill_sum, 0.0, 1e-12));
  }
}

// ---- parameter files ------------------------------------------------------------------------

std::string text_of(const std::string& name) {
  std::ifstream in(name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DistributedProductionParameters, StacksSeriesAndChecksOfTheReader) {
  const std::string group = " Distributed production model parameters :\n";
  {
    SCOPED_TRACE("a soil span of 7200 s at hourly steps; Horton fills the lag ring with F0");
    Production f(group +
                 "Type of infiltration\t2\t\nTime span soil\t7200\t\nTime lag\t2.5\t\n"
                 " Horton parameters :\nF0\t0.7\t\nFc\t0.1\t\nk\t3\t\n"
                 " Internal variables to save :\nx\t1\t\nU\t0\t\n");
    EXPECT_EQ(f.p.soil_time_span, 2.0);
    EXPECT_EQ(f.p.soil_memory.count, 3);
    ASSERT_EQ(f.p.horton_parameters.count, 3);
    EXPECT_EQ(f.p.horton_parameters.values(3), 3.0);
    EXPECT_EQ(f.p.lag_memory.count, 3);
    EXPECT_EQ(f.p.lag_memory.top->next->value, 0.7);
    EXPECT_EQ(f.p.flow_ratio_series.size(), 10);
    EXPECT_FALSE(f.p.soil_moisture_series.is_allocated());
    EXPECT_FALSE(f.p.reservoir_level_series.is_allocated());
    f.p.close_results();
    EXPECT_TRUE(std::filesystem::exists("soil_xif.txt"));
    EXPECT_TRUE(std::filesystem::exists("soil_xif.dat"));
    EXPECT_FALSE(std::filesystem::exists("soil_U.txt"));
  }
  {
    SCOPED_TRACE("no file: the soil stack spans the whole simulation, the lag ring one record");
    std::remove("soil.param");
    Production f;
    EXPECT_EQ(f.p.infiltration_type, 1);
    EXPECT_EQ(f.p.soil_memory.count, 10);
    EXPECT_EQ(f.p.lag_memory.count, 1);
    EXPECT_EQ(text_of("soil.param.default").find("Time lag"), std::string::npos);
  }
  struct Stop {
    std::string file;
    std::string message;
  };
  const Stop stops[] = {
      {group + "Type of infiltration\t-1\t\n",
       "ERROR : this model is not known or implemented yet!"},
      // The reservoir's value is looked at before the type.
      {group + "Type of infiltration\t3\t\nStorage reservoir\t2\t\n",
       "ERROR : wrong argument in soil file param. for Storage reservoir! It should be a 1 or 0 "
       "only!"},
      // The file's own two checks come before the ranges of Umax and of the spans.
      {group + "Umax\t-9999\t\nTime span soil\t-1\t\nStorage reservoir\t2\t\n",
       "ERROR : wrong argument in soil file param. for Storage reservoir! It should be a 1 or 0 "
       "only!"},
      {group + "Type of infiltration\t4\t\nUmax\t-1\t\nTime lag\t1e12\t\n",
       "ERROR : this model is not known or implemented yet!"},
      {group + "Storage reservoir\t1\t\n Storage reservoir parameters :\nhs\t20\t\n",
       "ERROR : the time to empty the storage reservoir \"Ts\" of ./soil.param must be positive!"},
      // Spans of more hourly steps than a memory counts, where the memory took one record.
      {group + "Time lag\t1e12\t\n",
       "ERROR : \"Time lag\" must be a number of at most 2147483646 time steps in ./soil.param :" +
           list_directed_double(1e12)},
      {group + "Time span soil\t1e16\t\n",
       "ERROR : \"Time span soil\" must be a number of at most 2147483646 time steps in "
       "./soil.param :" +
           list_directed_double(1e16)}};
  for (const Stop& c : stops) EXPECT_EQ(test::stop_text([&] { Production f(c.file); }), c.message);
}

// A module read again once its parameter file is gone stands on the values of no file: no soil
// span (the soil memory spans the whole run) and no time lag, whatever the earlier file gave.
TEST(DistributedProductionParameters, ReadingAgainWithoutTheFileDropsTheEarlierSpanAndLag) {
  Production f(" Distributed production model parameters :\nTime span soil\t7200\t\n"
               "Time lag\t2.5\t\n");
  ASSERT_EQ(f.p.soil_memory.count, 3);
  ASSERT_EQ(f.p.lag_memory.count, 3);
  std::remove("soil.param");
  f.p.time_step = 3600.0;  // the reading takes the step in seconds again
  f.p.read_parameters();
  EXPECT_EQ(f.p.soil_time_span, 0.0);
  EXPECT_EQ(f.p.time_lag, 0.0);
  EXPECT_EQ(f.p.soil_memory.count, 10);
  EXPECT_EQ(f.p.lag_memory.count, 1);
}

// The three switches of the distributed production: "x" writes the single pair "_xif",
// "Reservoir" the pairs "_xp" and "_S", "U" the pair "_U"; a run that ends before it starts
// saves series of no entry, whose pairs hold the header alone.
TEST(DistributedProductionParameters, SavedSeriesWriteTheirPairsEvenWithoutEntries) {
  const std::string group = " Distributed production model parameters :\n";
  const struct { const char* switches; std::vector<std::string> written; } cases[] = {
      {"x\t1\t\nU\t0\t\nReservoir\t0\t\n", {"_xif"}},
      {"x\t2\t\nU\t1\t\nReservoir\t-1\t\n", {"_U"}},
      {"x\t0\t\nReservoir\t1\t\n", {"_xp", "_S"}},
      {"x\t1\t\nU\t1\t\nReservoir\t1\t\n", {"_U", "_xp", "_S", "_xif"}},
  };
  for (const auto& c : cases) {
    for (const char* suffix : {"_U", "_xp", "_S", "_xif"}) {
      std::remove(("soil" + std::string(suffix) + ".txt").c_str());
      std::remove(("soil" + std::string(suffix) + ".dat").c_str());
    }
    Production f(group + "Storage reservoir\t1\t\n Storage reservoir parameters :\nTs\t10\t\n"
                         "hs\t20\t\n Internal variables to save :\n" + c.switches);
    f.p.simulation_start = 7200;
    f.p.simulation_end = 0;
    f.p.read_parameters_distributed_production();
    f.p.close_results();
    for (const char* suffix : {"_U", "_xp", "_S", "_xif"}) {
      const bool expected =
          std::find(c.written.begin(), c.written.end(), suffix) != c.written.end();
      const std::string name = "soil" + std::string(suffix);
      ASSERT_EQ(std::filesystem::exists(name + ".txt"), expected) << c.switches << suffix;
      if (!expected) continue;
      EXPECT_EQ(text_of(name + ".txt"), "           0\n           6\n") << suffix;
      EXPECT_EQ(std::filesystem::file_size(name + ".dat"), 8u) << suffix;
    }
  }
}

// The saved series hold one value per step of the period, counted in the step's own seconds:
// a step whose hours times 3600 is not those seconds again (57 s) still gets its last step.
TEST(DistributedProductionParameters, SavedSeriesCountTheStepsInSeconds) {
  const struct {
    double step_seconds;
    int64_t steps;  // whole steps in the period
  } cases[] = {{57.0, 3}, {61.0, 5}, {59.0, 10}, {3600.0, 9}, {86400.0, 10}};
  std::ofstream("soil.param") << " Internal variables to save :\nx\t1\t\nU\t1\t\nReservoir\t1\t\n";
  for (const auto& c : cases) {
    ConsoleCapture quiet;
    DISTRIBUTED_PRODUCTION_MODEL p;
    p.simulation_path = "./soil";
    p.model_code = 7;
    p.time_step = c.step_seconds;
    p.simulation_start = 1000;
    p.simulation_end = 1000 + static_cast<int64_t>(c.step_seconds) * c.steps;
    p.initialise_model();
    for (const Array1<double>* series : {&p.flow_ratio_series, &p.soil_moisture_series,
                                         &p.reservoir_level_series,
                                         &p.reservoir_outflow_ratio_series}) {
      EXPECT_EQ(series->size(), c.steps + 1) << c.step_seconds << " s";
    }
  }
}

TEST(DistributedProductionParameters, HydrologyLibrariesWriteAndReadTheTimeLag) {
  const LibraryVariant before = library_variant();
  set_library_variant(LibraryVariant::nolt_hydrology);
  std::remove("soil.param");
  {
    Production f;
    EXPECT_EQ(f.p.time_lag, -1.0);
    EXPECT_EQ(f.p.lag_memory.count, 1);  // a negative lag: one record
    EXPECT_NE(text_of("soil.param.default").find("Time lag\t"), std::string::npos);
  }
  set_library_variant(before);
}

TEST(DistributedTransferParameters, DefaultsProceduresByKindAndUnknownKinds) {
  ConsoleCapture quiet;
  for (const int32_t kind : {3, 4}) {
    std::remove("of.param");
    HYDRO_MODEL basin;
    basin.current_net_rain = 5.0;
    DISTRIBUTED_TRANSFER_MODEL t;
    t.simulation_path = "./of";
    t.model_code = kind;
    t.time_step = 1800.0;
    t.simulation_end = 3 * 3600;
    t.initialise_model();
    EXPECT_EQ(t.time_step, 0.5);
    EXPECT_EQ(t.time_scale, 1);
    EXPECT_EQ(t.outflow_series.size(), 7);  // (end - start) / dt + 1
    EXPECT_NE(text_of("of.param.default").find("Time scale\t1"), std::string::npos);
    t.connect(basin, 10);
    t.inflow_end = 2.0;
    (t.*t.step_begin)();
    // Kind 4 shifts its inflow; kind 3 leaves it alone.
    EXPECT_EQ(t.inflow_end, kind == 4 ? 5.0 : 2.0);
    EXPECT_EQ(t.inflow_start, kind == 4 ? 2.0 : 0.0);
  }
  DISTRIBUTED_TRANSFER_MODEL odd;
  odd.simulation_path = "./of";
  odd.model_code = 5;
  odd.time_step = 3600.0;
  EXPECT_NE(test::stop_text([&] { odd.initialise_model(); }).find("kind 5"), std::string::npos);
}

// ---- distributed transfer ---------------------------------------------------------------------

// A routing module of code 7 over N = 12 hourly steps, unit cells and a surface of 3.6e6 m², so
// that a node value v of class g gives v / W to each of W steps from t + g W.
struct Transfer {
  explicit Transfer(int32_t w, int32_t code = 7) {
    std::ofstream("of.param") << " UH distributed parameters :\nTime scale\t" << w << "\t\n";
    basin.subbasin_area = 3.6e6;
    basin.rain_grid = Array2<double>(3, 1);
    basin.isochrone_classes = std::make_unique<DYNAMIC_SET_OF_INTEGERS>();
    basin.isochrone_classes->init_set_of_integers();
    for (int32_t c = 1; c <= 3; ++c) {
      basin.isochrone_classes->add_list_to_set_of_integers();
      DYNAMIC_LIST_OF_INTEGER& cells = basin.isochrone_classes->members(c);
      cells.row_length = 3;
      cells.add_to_list_of_integer(c);  // cell (c, 1)
    }
    t.simulation_path = "./of";
    t.output_path = "./of";
    t.model_code = code;
    t.time_step = 3600.0;
    t.simulation_end = 11 * 3600;
    t.cell_measure = 1.0;
    t.initialise_model();
    production.model_code = 7;
    production.first_work_matrix = Array2<double>(3, 1);
    if (code != 4) {
      t.connect(production, 15);
      t.connect(basin, 16);
    }
    t.connect(basin, 17);
  }
  ConsoleCapture quiet;
  HYDRO_MODEL basin;
  DISTRIBUTED_PRODUCTION_MODEL production;
  DISTRIBUTED_TRANSFER_MODEL t;
};

TEST(DistributedTransfer, UnitPulseOnClassGSpreadsOverWStepsFromGWAhead) {
  for (const int32_t w : {1, 3}) {
    for (int32_t g = 0; g <= 2; ++g) {
      Transfer f(w);
      ASSERT_EQ(f.t.step_count, 12);
      ASSERT_EQ(f.t.time_scale, w);
      f.production.first_work_matrix(g + 1, 1) = 6.0;
      f.t.current_step = 2;
      f.t.compute_one_time_step();
      for (int32_t s = 1; s <= 12; ++s) {
        const bool inside = s >= 2 + g * w && s <= 2 + g * w + w - 1;
        EXPECT_DOUBLE_EQ(f.t.outflow_series(s), inside ? 6.0 / w : 0.0)
            << "W " << w << " class " << g << " step " << s;
      }
      EXPECT_EQ(f.t.outflow_new, g == 0 ? 6.0 / w : 0.0);
    }
  }
}

// Each node's contribution is (v A / W) (3.6e6 / S), rounded in that order, for cells and
// surfaces of any size.
TEST(DistributedTransfer, ContributionsRoundAsTheRateOverTheWindowThenOverTheSurface) {
  struct Case {
    int32_t w;
    double cell;
    double surface;
  };
  for (const Case c : {Case{3, 625.0, 1.234567e7}, Case{1, 12.5 * 12.5, 9.87e5},
                       Case{7, 0.3, 3.3e4}}) {
    Transfer f(c.w);
    f.t.cell_measure = c.cell;
    f.basin.subbasin_area = c.surface;
    const double values[3] = {0.1, 1.0 / 3.0, 2.7e-3};
    for (int32_t g = 1; g <= 3; ++g) f.production.first_work_matrix(g, 1) = values[g - 1];
    f.t.current_step = 1;
    f.t.compute_one_time_step();
    for (int32_t g = 0; g <= 2; ++g) {
      const double expected = (values[g] * c.cell / c.w) * (3.6e6 / c.surface);
      const int32_t s0 = 1 + g * c.w;
      if (s0 > 12) continue;
      // Windows of the three classes do not overlap: each result holds one contribution.
      EXPECT_EQ(f.t.outflow_series(s0), expected) << "W " << c.w << " class " << g;
    }
  }
}

TEST(DistributedTransfer, WindowsAreCutAtTheLastStep) {
  Transfer f(3);
  f.production.first_work_matrix.fill(3.0);
  f.t.current_step = 10;  // class 0: 10-12; class 1: 13 and on, dropped; class 2 likewise
  f.t.compute_one_time_step();
  for (int32_t s = 1; s <= 12; ++s) EXPECT_EQ(f.t.outflow_series(s), s >= 10 ? 1.0 : 0.0) << s;
  // The same step routed twice counts twice.
  f.t.compute_one_time_step();
  EXPECT_EQ(f.t.outflow_series(12), 2.0);
}

TEST(DistributedTransfer, CodeFourPassesItsLumpedInputThrough) {
  Transfer f(1, 4);
  f.basin.current_net_rain = 2.5;
  f.t.connect(f.basin, 10);
  f.t.current_step = 4;
  f.t.compute_one_time_step();
  EXPECT_EQ(f.t.outflow_new, 2.5);
  EXPECT_EQ(f.t.outflow_series(4), 2.5);
}

TEST(DistributedTransfer, RecomputeFlagInColumnFourteen) {
  Transfer f(1);
  double row[14] = {};
  const auto flag = [&] {
    double out[14] = {};
    f.t.get_values_for_exchange(out, 1, 14, 0);
    return out[13];
  };
  f.t.get_values_for_exchange(row, 1, 14, 0);
  EXPECT_EQ(row[8], 0.1);
  EXPECT_EQ(row[12], 100.0);
  EXPECT_EQ(flag(), 0.0);
  row[13] = 1.0;
  f.t.put_values_from_exchange(row, 1, 14, 0);  // unchanged, flag 1: state kept
  EXPECT_EQ(flag(), 0.0);
  row[12] = 250.0;
  f.t.put_values_from_exchange(row, 1, 14, 0);  // a new discharge: travel times to recompute
  EXPECT_EQ(f.t.froude_discharge, 250.0);
  EXPECT_EQ(flag(), 1.0);
  f.t.put_values_from_exchange(row, 1, 14, 0);  // unchanged, flag 1: still pending
  EXPECT_EQ(flag(), 1.0);
  row[13] = 0.0;
  f.t.put_values_from_exchange(row, 1, 14, 0);  // the times were rewritten
  EXPECT_EQ(flag(), 0.0);
}

TEST(DistributedTransfer, BindingErrorsStop) {
  Transfer f(1);
  EXPECT_EQ(test::stop_text([&] { f.t.connect(f.basin, 15); }),
            "ERROR: this type is not one expected or implemented yet!");
  EXPECT_EQ(test::stop_text([&] { f.t.connect(f.production, 16); }),
            "ERROR: this type is not one expected or implemented yet!");
  EXPECT_EQ(test::stop_text([&] { f.t.connect(f.production, 19); }),
            "ERROR: the xif matrix is not allocated");
  f.production.second_work_matrix = Array2<double>(3, 1);
  f.production.second_work_matrix(1, 1) = 4.0;
  f.t.connect(f.production, 19);  // the infiltrated matrix now routed in place of the runoff
  f.t.current_step = 1;
  f.t.compute_one_time_step();
  EXPECT_EQ(f.t.outflow_new, 4.0);
}

// A window of no step and a sub-basin of no surface give no rate to route: both stop, naming
// the module's file and the value; a surface of 0 with no node to route is no fault.
TEST(DistributedTransfer, WindowsOfNoStepAndSurfacesOfNoAreaStop) {
  for (const int32_t w : {0, -2}) {
    const std::string text = test::stop_text([&] { Transfer f(w); });
    EXPECT_NE(text.find("\"Time scale\" must be above 0 in ./of.param :"), std::string::npos) << text;
  }
  // A key without a value is no window of 0 steps: the stop says the value is missing.
  {
    std::ofstream("of.param") << " UH distributed parameters :\nTime scale\t\t\n";
    DISTRIBUTED_TRANSFER_MODEL t;
    t.simulation_path = "./of";
    t.model_code = 3;
    t.time_step = 3600.0;
    t.simulation_end = 7200;
    const std::string text = test::stop_text([&] { t.initialise_model(); });
    EXPECT_NE(text.find("\"Time scale\" in the group \"UH distributed parameters\" of ./of.param is "
                        "empty"),
              std::string::npos)
        << text;
  }
  for (const double area : {0.0, -3.6e6, std::nan(""), HUGE_VAL}) {
    Transfer f(1);
    f.basin.subbasin_area = area;
    f.t.current_step = 1;
    const std::string text = test::stop_text([&] { f.t.compute_one_time_step(); });
    EXPECT_NE(text.find("ERROR : the surface of the sub-basin routed by ./of.param must be above 0"),
              std::string::npos)
        << area << ": " << text;
  }
  Transfer empty(1);
  empty.basin.subbasin_area = 0.0;
  for (int32_t c = 1; c <= 3; ++c) empty.basin.isochrone_classes->members(c).count = 0;
  empty.t.current_step = 1;
  empty.t.compute_one_time_step();
  EXPECT_EQ(empty.t.outflow_new, 0.0);
}

// Horton's law under a constant rain p on cells of runoff coefficient c, the soil depth summed
// over the whole run: after step n the soil holds S = p t_n exactly (t_n = n dt), so the
// fraction of the step is x(t_n) = Fc + (F0 - Fc) exp(-k p t_n / Umax) to round-off, k being 1
// in the hydrology libraries. The infiltrated water p (1 - c (1 - x)) summed over the steps is
// the right-hand rectangle rule of Horton's closed form
//   I(T) = p (1 - c) T + c p (Fc T + (F0 - Fc) (1 - exp(-a T)) / a),  a = k p / Umax,
// which converges at first order with the error dt c p (x(T) - x(0)) / 2 + O(dt^2): the law
// takes the soil depth at the end of the step it gives the fraction of.
TEST(DistributedProduction, HortonUnderConstantRainFollowsTheClosedFormAtFirstOrder) {
  const double hours = 20.0, p = 2.0, c = 0.5, f0 = 0.9, fc = 0.2, k = 1.5, umax = 30.0;
  for (const LibraryVariant library : {LibraryVariant::unset, LibraryVariant::nolt_hydrology}) {
    const LibraryVariant before = library_variant();
    set_library_variant(library);
    const double a = (library == LibraryVariant::unset ? k : 1.0) * p / umax;
    const auto fraction = [&](double t) { return fc + (f0 - fc) * std::exp(-a * t); };
    const double exact =
        p * (1.0 - c) * hours + c * p * (fc * hours + (f0 - fc) * (1.0 - std::exp(-a * hours)) / a);
    const auto error = [&](double dt) {
      std::ofstream("soil.param") << " Distributed production model parameters :\nType of "
                                     "infiltration\t2\t\nUmax\t30\t\n Horton parameters :\nF0\t0.9"
                                     "\t\nFc\t0.2\t\nk\t1.5\t\n";
      const int32_t n = static_cast<int32_t>(std::lround(hours / dt));
      ConsoleCapture quiet;
      HYDRO_MODEL basin;
      DISTRIBUTED_PRODUCTION_MODEL m;
      basin.rain_grid = Array2<double>(1, 1);
      basin.evaporation_grid = Array2<double>(1, 1);
      basin.runoff_coefficients = Array2<float>(1, 1);
      basin.runoff_coefficients.fill(static_cast<float>(c));
      basin.subbasin_area = 1.0;
      m.simulation_path = "./soil";
      m.output_path = "./soil";
      m.model_code = 7;
      m.time_step = dt * 3600.0;
      m.simulation_end = static_cast<int64_t>(std::lround((n - 1) * dt * 3600.0));
      m.cell_measure = 1.0 / 3.6e6;  // a lumped rate is the cell's
      m.initialise_model();
      for (int32_t kind : {2, 4, 17, 18}) m.connect(basin, kind);
      m.prepare_simulation_start();
      double infiltrated = 0.0;
      for (int32_t s = 1; s <= n; ++s) {
        basin.rain_grid.fill(p);
        m.current_step = s;
        m.current_time = (s - 1) * dt * 3600.0;
        m.compute_one_time_step();
        const double x = 1.0 - m.first_work_matrix(1, 1) / (c * p);
        EXPECT_TRUE(test::close(x, fraction(s * dt), 1e-13, 1e-12)) << "step " << s << ", dt " << dt;
        infiltrated += dt * (p - m.first_work_matrix(1, 1));
      }
      return infiltrated - exact;
    };
    SCOPED_TRACE(library == LibraryVariant::unset ? "Nolt_tools" : "hydrology libraries");
    test::expect_convergence_order(error, 1.0, 1.0, "Horton's law");
    const double dt = 1.0 / 64.0;
    const double leading = dt * c * p * (fraction(hours) - fraction(0.0)) / 2.0;
    EXPECT_TRUE(test::close(error(dt), leading, 0.0, 1e-2)) << leading;
    set_library_variant(before);
  }
}

// The two modules' releases say so on the console, every time, as the other modules' do.
TEST(DistributedModules, ReleasesPrintTheirLinesOnTheConsole) {
  ConsoleCapture capture;
  {
    DISTRIBUTED_PRODUCTION_MODEL p;
    p.destroy_distributed_production();
    EXPECT_FALSE(p.first_work_matrix.is_allocated());
  }
  { DISTRIBUTED_TRANSFER_MODEL t; }
  EXPECT_EQ(capture.text(),
            " Destructing the distributed_production_model object ...\n"
            " Destructing the distributed_production_model object ...\n"
            " Destructing the distributed_transfer_model object ...\n");
}

// A released routing module holds no series, no link and no step procedure: a step after the
// release leaves its outflow as it was, and a second release only prints its line again.
TEST(DistributedModules, ReleasedTransferDropsItsStepProceduresAndLinks) {
  for (const int32_t code : {7, 4}) {
    Transfer f(1, code);
    f.production.first_work_matrix.fill(6.0);
    f.basin.current_net_rain = 2.5;
    if (code == 4) f.t.connect(f.basin, 10);
    f.t.current_step = 1;
    f.t.compute_one_time_step();
    const double before = f.t.outflow_new;
    EXPECT_EQ(before, code == 4 ? 2.5 : 6.0);  // class 0 holds one cell
    f.t.destroy_distributed_transfer();
    EXPECT_FALSE(f.t.outflow_series.is_allocated());
    EXPECT_EQ(f.t.step_begin, nullptr);
    EXPECT_EQ(f.t.scheme_step, nullptr);
    EXPECT_EQ(f.t.travel_time_groups, nullptr);
    EXPECT_EQ(f.t.node_values, nullptr);
    f.t.current_step = 2;
    f.t.compute_one_time_step();
    EXPECT_EQ(f.t.outflow_new, before) << code;
    ConsoleCapture again;
    f.t.destroy_distributed_transfer();
    EXPECT_EQ(again.text(), " Destructing the distributed_transfer_model object ...\n");
  }
}

}  // namespace
}  // namespace nolt
