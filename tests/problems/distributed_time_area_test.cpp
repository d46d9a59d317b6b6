// A distributed sub-basin of type 3 (distributed production, distributed transfer) run by the
// distributed model, against the time-area method. On an 8 x 8 sub-basin whose travel time
// grows by one step per cell from the outlet, class c (c = 1 .. 15) holds a(c) = min(c, 16 - c)
// of the N = 64 cells. Under a rain p (m/s) that starts at step 1 on cells of coefficient 1,
// with a time scale W = 1, the outflow (mm/h over the sub-basin) is the S-curve
//   Q(t) = 3.6e6 p / N x sum_{c <= t} a(c),
// which reaches 3.6e6 p at t = 15 and stays there. A pulse of r steps gives the S-curve minus
// itself r steps later, and over a run long enough for the last class to arrive every drop
// leaves: sum Q dt = sum P dt.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>

#include "core/console/console.hpp"
#include "hydrology/models/distributed/distributed_production.hpp"
#include "hydrology/models/distributed/distributed_test_support.hpp"
#include "hydrology/models/distributed/distributed_transfer.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr int32_t steps = 60;
constexpr double dt = 3600.0;
constexpr double p = 2e-6;  // m/s: 7.2 mm/h
int32_t rain_steps = steps;
// The rain of a step (m/s); by default p over the first rain_steps steps.
std::function<double(int32_t)> rain_of_step = [](int32_t k) { return k <= rain_steps ? p : 0.0; };

void fill_step_rain(HYDRO_MODEL& m) { m.rain_grid.fill(rain_of_step(m.time_index)); }

double class_size(int32_t c) { return c >= 1 && c <= 15 ? std::min(c, 16 - c) : 0.0; }

// The S-curve of a rain that starts at step 1.
double s_curve(int32_t t) {
  double area = 0.0;
  for (int32_t c = 1; c <= std::min(t, 15); ++c) area += class_size(c);
  return 3.6e6 * p * area / 64.0;
}

struct SubBasinRun {
  explicit SubBasinRun(int32_t time_scale, int32_t steps = nolt::steps) {
    auto m = std::make_unique<HYDRO_MODEL>();
    m->model_code = 3;
    test::make_sub_basin(
        *m, 8, 8, 25.0, dt, steps, [](int32_t, int32_t) { return true; },
        [](int32_t i, int32_t j) { return static_cast<float>(dt * (i + j - 2)); },
        [](int32_t, int32_t) { return 1.0f; });
    m->read_sub_basin_time_and_coeff();
    m->subbasin_area = 64 * 625.0;
    m->rain_grid = Array2<double>(8, 8);
    m->evaporation_grid = Array2<double>(8, 8);
    m->rain_updater = fill_step_rain;
    std::ofstream("sb_soil.param") << " Distributed production model parameters :\n"
                                      "Type of infiltration\t1\t\n";
    std::ofstream("sb_of.param") << " UH distributed parameters :\nTime scale\t" << time_scale
                                 << "\t\n";
    auto production = std::make_unique<DISTRIBUTED_PRODUCTION_MODEL>();
    auto transfer = std::make_unique<DISTRIBUTED_TRANSFER_MODEL>();
    for (MESH_GEN_HYDROLOGY* module :
         std::initializer_list<MESH_GEN_HYDROLOGY*>{production.get(), transfer.get()}) {
      module->model_code = 3;
      module->time_step = dt;
      module->simulation_end = static_cast<int64_t>((steps - 1) * dt);
      module->cell_measure = m->cell_measure;
    }
    production->simulation_path = "./sb_soil";
    transfer->simulation_path = "./sb_of";
    production->initialise_model();
    transfer->initialise_model();
    for (int32_t kind : {2, 4, 17, 18}) production->connect(*m, kind);
    transfer->connect(*production, 15);
    transfer->connect(*m, 16);
    transfer->connect(*m, 17);
    m->production_models.allocate(1);
    m->transfer_models.allocate(1);
    m->output_references.allocate(1);
    m->output_references(1) = transfer->get_outflow_pointer_distributed_transfer(6);
    m->production_models(1) = std::move(production);
    m->transfer_models(1) = std::move(transfer);
    m->nb_production_models = 1;
    m->nb_transfer_models = 1;
    d.hydrological_model_type = 3;
    d.nb_subbasins = 1;
    d.time_step_count = steps;
    d.time_step = dt;
    d.subbasin_models.allocate(1);
    d.active_output_pointers = Array2<double*>(1, 1);
    d.active_output_pointers(1, 1) = m->get_value_pointer_hydro_model(6, 0.0, 0.0);
    d.subbasin_models(1) = std::move(m);
    d.computation_order.init_list_of_integer();
    d.computation_order.add_to_list_of_integer(1);
    d.outflows = Array3<double>(steps, 1, 1);
    d.set_initial_conditions_distributed_hydro_model();
    for (int32_t k = 1; k <= steps; ++k) {
      d.time_index = k;
      d.current_time = (k - 1) * dt;
      d.compute_time_step_distributed_hydro_model();
    }
  }
  ConsoleCapture quiet;
  DISTRIBUTED_HYDRO_MODEL d;
};

TEST(DistributedTimeArea, ConstantRainGivesTheSCurve) {
  rain_steps = steps;
  SubBasinRun r(1);
  for (int32_t t = 1; t <= steps; ++t) {
    EXPECT_TRUE(test::close(r.d.outflows(t, 1, 1), s_curve(t), 1e-12, 1e-12)) << t;
  }
  EXPECT_TRUE(test::close(r.d.outflows(steps, 1, 1), 7.2, 1e-12, 1e-12));
}

TEST(DistributedTimeArea, APulseIsTheSCurveLessItselfAndEveryDropLeaves) {
  rain_steps = 3;
  for (const int32_t w : {1, 3}) {
    SubBasinRun r(w);
    double out = 0.0;
    for (int32_t t = 1; t <= steps; ++t) {
      const double q = r.d.outflows(t, 1, 1);
      if (w == 1) {
        EXPECT_TRUE(test::close(q, s_curve(t) - s_curve(t - 3), 1e-12, 1e-12)) << t;
      }
      out += q;
    }
    // 3 hours of 7.2 mm/h, all of it out by step 2 + 15 W, within the 60 steps.
    EXPECT_TRUE(test::close(out, 3 * 7.2, 1e-11, 1e-12)) << w;
  }
}


// Five years of hourly showers, one hour in six, of seeded depths: with W = 1 the outflow of
// every step is the time-area convolution of the rain, 3.6e6 / N x sum_c a(c) P(t - c + 1), and
// over the run, W = 1 or 3, the rain that fell is what left plus what the classes still route.
TEST(DistributedTimeArea, YearsOfShowersFollowTheConvolutionAndKeepEveryDrop) {
  const int32_t hours = 5 * 8760;
  std::vector<double> rain(hours + 1, 0.0);
  uint64_t state = 20270104;
  for (int32_t k = 1; k <= hours; ++k) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double u = static_cast<double>(state >> 11) / 9007199254740992.0;
    rain[k] = u < 1.0 / 6.0 ? 6.0 * u * p * 6.0 : 0.0;
  }
  rain_of_step = [&rain](int32_t k) { return k >= 1 && k < static_cast<int32_t>(rain.size()) ? rain[k] : 0.0; };
  for (const int32_t w : {1, 3}) {
    SCOPED_TRACE("time scale " + std::to_string(w));
    SubBasinRun r(w, hours);
    double in = 0.0, out = 0.0, largest_gap = 0.0;
    for (int32_t t = 1; t <= hours; ++t) {
      in += 3.6e6 * rain[t];
      out += r.d.outflows(t, 1, 1);
      if (w == 1) {
        double expected = 0.0;
        for (int32_t c = 1; c <= 15 && c <= t; ++c) expected += class_size(c) * rain[t - c + 1];
        expected *= 3.6e6 / 64.0;
        largest_gap = std::max(largest_gap, std::fabs(r.d.outflows(t, 1, 1) - expected));
      }
    }
    EXPECT_LE(largest_gap, 1e-12);
    // Still on its way at the end: at most the rain of the last 15 W + 2 steps.
    double held = 0.0;
    for (int32_t t = std::max(1, hours - 15 * w - 2); t <= hours; ++t) held += 3.6e6 * rain[t];
    EXPECT_LE(out, in + 1e-9 * in);
    EXPECT_GE(out, in - held - 1e-9 * in);
  }
  rain_of_step = [](int32_t k) { return k <= rain_steps ? p : 0.0; };
}

}  // namespace
}  // namespace nolt
