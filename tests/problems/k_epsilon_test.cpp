// The k-epsilon model of a 2D block against the exact solutions it must reach.
//
// Decaying turbulence in still water of depth h: the depth-averaged sinks divide by h, so
// that dk/dt = -epsilon / h and depsilon/dt = -1.92 epsilon^2 / (k h), whose solution is
//   k(t) = k0 (1 + t / (n tau0 h))^(-n),  epsilon(t) = epsilon0 (1 + t / (n tau0 h))^(-(n + 1)),
// n = 1 / (1.92 - 1), tau0 = k0 / epsilon0.
//
// A parallel shear flow of constant eddy viscosity nu between two walls without slip a
// distance W apart: its amplitude decays as exp(-nu (pi / W)^2 t).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "problem_block.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

constexpr double k0 = 1e-2;
constexpr double epsilon0 = 1e-3;
constexpr double tau0 = k0 / epsilon0;
constexpr double decay_n = 1.0 / (1.92 - 1.0);

// The exact solution from k_start, epsilon_start.
double exact_k(double t, double h, double k_start, double e_start) {
  const double tau = k_start / e_start;
  return k_start * std::pow(1.0 + t / (decay_n * tau * h), -decay_n);
}
double exact_epsilon(double t, double h, double k_start, double e_start) {
  const double tau = k_start / e_start;
  return e_start * std::pow(1.0 + t / (decay_n * tau * h), -(decay_n + 1.0));
}

// Still water of depth h in one walled cell of 1 km, k-epsilon with its viscosity held at 0,
// run with the fixed step dt to t. One cell: the walls' k (0 in water at rest) pushes the
// water of the cells beside them, and a larger basin sloshes by k / (g h), which the k of its
// cells follows (about 1e-3 here); the four walls of one cell balance. The wall term of k h
// falls with the square of the cell size, 4e-10 of k here.
struct DECAY_RUN {
  double k_error = 0.0;  // relative errors at the end
  double epsilon_error = 0.0;
};

DECAY_RUN run_decay(double h, double dt, int32_t stages, double t) {
  PROBLEM_SETUP setup;
  setup.folder = (test::temp_dir() / "k_epsilon_decay").string();
  setup.nbx = 1;
  setup.nby = 1;
  setup.dx = setup.dy = 1000.0;
  setup.model_code = 202;
  setup.stages = stages;
  setup.level = [h](double, double) { return h; };
  setup.parameters = [](BLOCKS_2D_FV_PW& b) {
    b.turbulence_model = 4;
    b.turbulence_viscosity_max = 0.0;
  };
  setup.inputs = [&](BLOCKS_2D_FV_PW& b) {
    NOLT_REAL_2D k, e;
    k.init_from_header_real_2d(b.get_mesh_header());
    e.init_from_header_real_2d(b.get_mesh_header());
    k.values.fill(static_cast<float>(k0));
    e.values.fill(static_cast<float>(epsilon0));
    b.put_array_values_into_nodes(k, 5, 1);
    b.put_array_values_into_nodes(e, 6, 1);
  };
  PROBLEM p(setup);
  p.block->variable_time_step = false;
  p.block->time_step = dt;
  const auto steps = static_cast<int32_t>(std::lround(t / dt));
  p.run(steps);
  const double time = p.block->current_time;
  // k0 and epsilon0 reach the cells in single precision.
  const double ks = static_cast<float>(k0), es = static_cast<float>(epsilon0);
  const UNKNOWN_TRIPLES v = p.cell(1, 1).values();
  DECAY_RUN r;
  r.k_error = std::fabs(v.previous(5) / exact_k(time, h, ks, es) - 1.0);
  r.epsilon_error = std::fabs(v.previous(6) / exact_epsilon(time, h, ks, es) - 1.0);
  return r;
}

// One stage is Euler's method, two Heun's: halving the step halves the error of the first
// and quarters that of the second.
TEST(KEpsilon, DecayFollowsThePowerLaw) {
  for (double h : {0.5, 1.0, 2.0}) {
    for (int32_t stages : {1, 2}) {
      const DECAY_RUN a = run_decay(h, tau0 / 1000.0, stages, 5.0 * tau0);
      const DECAY_RUN b = run_decay(h, tau0 / 2000.0, stages, 5.0 * tau0);
      const std::string what = "depth " + std::to_string(h) + ", " + std::to_string(stages) +
                               " stages";
      EXPECT_LT(a.k_error, 1e-3) << what;
      EXPECT_LT(a.epsilon_error, 1e-3) << what;
      const double order = stages == 1 ? 2.0 : 4.0;
      // The error of the run: the larger of the two (the error of k changes sign near
      // depth 2, where its higher orders show).
      const double error_a = std::max(a.k_error, a.epsilon_error);
      const double error_b = std::max(b.k_error, b.epsilon_error);
      EXPECT_TRUE(test::close(error_a / error_b, order, 0.0, 0.05)) << what;
    }
  }
}

// A parallel shear flow across a channel 20 m wide, depth 1, no bed friction, whose cells of
// 1 m across hold k0 = 1e-4 and epsilon0 = 1e-10, so that 0.09 k^2 / epsilon stays far above
// the cap nu = 0.01 m2/s ("Turbulence viscosity 2D max"). The channel is one cell of 200 m
// along the flow: the flow is the same all along it, and the walls across its ends hold
// nothing back. The two wall cells hold no turbulence (k = epsilon = 0, so viscosity 0) and
// no flow: the flow between their centres, qx = q0 sin(pi (y - 0.5) / W'), W' = 19 m, then
// decays as exp(-nu (pi / W')^2 t), the exact solution of a parallel flow of constant
// viscosity without slip. (Cells of a wall beside a flowing cell take the log-law epsilon of
// the wall's tangential velocity, and their viscosity falls far below the cap.)
constexpr double channel_cells = 20;
constexpr double shear_span = channel_cells - 1.0;
constexpr double shear_q0 = 0.1;
constexpr double shear_nu = 0.01;

double shear_profile(double y) { return std::sin(M_PI * (y - 0.5) / shear_span); }

// The amplitude of qx on the profile at each of the times.
std::vector<double> shear_amplitudes(int32_t model_code, int8_t turbulence,
                                     const std::vector<double>& times) {
  PROBLEM_SETUP setup;
  setup.folder = (test::temp_dir() / "shear_flow").string();
  setup.nbx = 1;
  setup.nby = static_cast<int32_t>(channel_cells);
  setup.dx = 200.0;
  setup.model_code = model_code;
  setup.wet_and_dry = false;
  setup.level = [](double, double) { return 1.0; };
  setup.qx = [](double, double y) { return shear_q0 * shear_profile(y); };
  setup.parameters = [turbulence](BLOCKS_2D_FV_PW& b) {
    b.turbulence_model = turbulence;
    b.turbulence_viscosity_max = shear_nu;
  };
  setup.inputs = [&](BLOCKS_2D_FV_PW& b) {
    if (turbulence == 0) return;
    NOLT_REAL_2D k, e;
    k.init_from_header_real_2d(b.get_mesh_header());
    e.init_from_header_real_2d(b.get_mesh_header());
    // Rows 2 and nby + 1 of the grid are the wall cells (row 1 and the last the ring).
    for (int32_t j = 3; j <= k.nby - 2; ++j) {
      k.values(2, j) = 1e-4f;
      e.values(2, j) = 1e-10f;
    }
    b.put_array_values_into_nodes(k, 5, 1);
    b.put_array_values_into_nodes(e, 6, 1);
  };
  PROBLEM p(setup);
  std::vector<double> amplitudes;
  for (double t : times) {
    p.run_until(t);
    double along = 0.0, norm = 0.0;
    for (int32_t j = 1; j <= setup.nby; ++j) {
      const double s = shear_profile(p.y_of(j + 1));
      along += s * p.cell(1, j).values().previous(unknown_qx);
      norm += s * s;
    }
    amplitudes.push_back(along / norm);
  }
  return amplitudes;
}

TEST(EddyViscosity, ShearFlowDecaysAtTheViscousRate) {
  const std::vector<double> times = {500.0, 1000.0, 1500.0, 2000.0};
  const std::vector<double> turbulent = shear_amplitudes(202, 4, times);
  const std::vector<double> plain = shear_amplitudes(20, 0, times);
  const double rate = shear_nu * std::pow(M_PI / shear_span, 2);
  for (size_t n = 0; n < times.size(); ++n) {
    EXPECT_TRUE(test::close(turbulent[n] / shear_q0, std::exp(-rate * times[n]), 0.0, 0.02))
        << times[n] << " s";
    // Without the turbulence model the flow keeps its amplitude.
    EXPECT_TRUE(test::close(plain[n] / shear_q0, 1.0, 0.0, 0.01)) << times[n] << " s";
  }
}

}  // namespace
}  // namespace nolt::problems
