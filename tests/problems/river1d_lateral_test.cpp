// Lateral inflows of river networks through infiltration zones, run by the river application
// driver.
//
// Lateral inflow volume: a 10 km reach in 50 m cells (width 10 m, Manning 0.03, bed slope
// 0.002, outlet level held, closed upstream); a cell-table zone over km 2 to 4 brings Q(t):
// 5 m3/s, then a triangle 5 -> 25 -> 5 m3/s between 1 h and 3 h, then 5 m3/s again. From the
// steady state of 5 m3/s the host advances the network every 10 minutes for 12 h. Mass
// conservation of the finite volumes gives, over the run,
//     V_in = sum over steps of dt (w1 Q_start + w2 Q_end)          (the stages' inflows)
//          = sum over host intervals of dT (Q(Tn) + Q(Tn+1)) / 2   (Q linear on each interval)
//     V_in = V_out + (V(end) - V(start)),   V = sum of A L over the nodes,
// and the exact integral of Q is 5 x 12 h + 20 x 3600 (the triangle above the base flow);
// the host's trapezoid sum differs from it by at most max|Q''| dT^2 T / 12, here 0 since the
// breakpoints fall on host times. After 9 h of constant inflow the reach is back at the
// steady state of 5 m3/s.
//
// Kinematic lateral inflow: 10 km, width 50 m, Manning 0.035, slope 0.01, 10 m3/s upstream and
// a zone over the whole reach bringing 0 -> 40 -> 0 m3/s over 3 h. The kinematic-wave number
// S0 L / (h0 F0^2) is about 1000, far above the 20 beyond which the kinematic wave describes
// the flood (Woolhiser and Liggett); the reference is the kinematic wave solved along its
// characteristics dx/dt = dQ/dA, dA/dt = q(t) with Manning's Q(A), by
// tests/problems/kinematic_lateral.py (scipy), whose answer file holds the outlet hydrograph.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/text/text.hpp"
#include "fv1d/driver/river_driver.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// The network whose every step notes the volume the zones brought and the outlet let out.
class MeteredNetwork : public NETWORK_1D_FV_PW {
 public:
  void iterate_onlyone_step_mesh_1d_fv() override {
    // The zones' start-of-step spreading is the end-of-step spreading of the step before (the
    // series is continuous); the stages take the start and then the end values.
    const double before = lateral_inflow();
    NETWORK_1D_FV_PW::iterate_onlyone_step_mesh_1d_fv();
    injected += time_step * (rk_coefficients(1) * before + rk_coefficients(2) * lateral_inflow());
  }
  double lateral_inflow() const {
    double q = 0.0;
    for (int32_t i = 1; i <= node_count; ++i)
      if (nodes(i)->source_terms.is_allocated()) q += nodes(i)->source_terms(1) * nodes(i)->length;
    return q;
  }
  double storage() const {
    double v = 0.0;
    for (int32_t i = 1; i <= node_count; ++i)
      v += nodes(i)->unknowns(2).start_value * nodes(i)->length;
    return v;
  }
  double injected = 0.0;
};

struct Creator {
  Creator() {
    river_driver_module().creator = [](bool) -> std::unique_ptr<NETWORK_1D_FV_PW> {
      return std::make_unique<MeteredNetwork>();
    };
  }
  ~Creator() { river_driver_module() = RIVER_DRIVER_MODULE{}; }
};

std::string text(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// The lateral-inflow reach: 200 cells from (0, 0) at bed 30 m to the outlet at (10000, 0).
test::RiverFolder lateral_reach(const std::filesystem::path& folder, double outlet_level) {
  test::RiverFolder f;
  f.folder = folder;
  f.name = "simul";
  f.reaches = {test::straight_reach(0, 0, 30.0, 10000.0, 0, 10.0, 200)};
  f.write_channel(1e9, 0.5, 10.0, 0.03, std::nullopt);
  // Upstream of the zone the bed stays dry: no water reaches it.
  f.write_values(".hini",
                 [](int32_t, int32_t, double x, double) { return x < 2000.0 ? 0.0 : 0.6; });
  f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 2, outlet_level}});
  f.write(".infil", "1\nzone.txt\n");
  test::write_file(folder / "zone.txt", "2\n0 5.0\n1e8 5.0\n");
  std::string rows = "40\n";
  for (int s = 41; s <= 80; ++s) rows += "1 1 " + std::to_string(s) + " 1\n";
  f.write(".inf", rows);
  return f;
}

double triangle(double t) {
  const double a = 3600.0, b = 7200.0, c = 10800.0;
  if (t <= a || t >= c) return 5.0;
  return t <= b ? 5.0 + 20.0 * (t - a) / (b - a) : 5.0 + 20.0 * (c - t) / (c - b);
}

TEST(River1dProblems, LateralInflowVolume) {
  test::RiverThreads threads(4);
  ConsoleCapture quiet;
  Creator creator;
  const auto folder = test::temp_dir() / "lateral_volume";
  // Level of the outlet: normal depth of 5 m3/s (b 10, n 0.03, S0 0.002) above the bed at 10 m.
  double h = 0.5;
  for (int k = 0; k < 200; ++k) {
    const double a = 10.0 * h, r = a / (10.0 + 2.0 * h);
    const double q = a * std::pow(r, 2.0 / 3.0) * std::sqrt(0.002) / 0.03;
    h *= std::pow(5.0 / q, 0.6);
  }
  const double level = 10.0 + h;
  lateral_reach(folder, level);
  // The same reach for the steady-state driver of the comparison, before any file is written.
  const auto reference = test::temp_dir() / "lateral_volume_steady";
  lateral_reach(reference, level);
  test::CurrentFolder here(test::temp_dir() / "lateral_volume_cwd");
  test::write_file("emplacement.ini", "'" + folder.string() + "/'\n'simul'\n");

  RIVER_APPLICATION app;
  const std::vector<int32_t> which = {1};
  init_river_steady_state(app, std::vector<double>{5.0}, which, 1, level);
  auto& n = dynamic_cast<MeteredNetwork&>(*app.model);
  const double v_start = n.storage();
  NODE_1D_FV& outlet_node = *n.reaches(1).last_node;
  // The outlet's discharge integrated over the stages of every step.
  BORDER_FV_1D& outlet = *n.outlet_border();
  n.averaged_borders.append_border_to_average_list_1d(&outlet, 4);

  const double host_dt = 600.0;
  double host_sum = 0.0, v_out = 0.0;
  for (int k = 1; k <= 72; ++k) {
    const double t = k * host_dt;
    advance_river_to_time(app, t, std::vector<double>{triangle(t)}, which, 1, level);
    host_sum += host_dt * (triangle(t - host_dt) + triangle(t)) / 2.0;
    v_out += outlet.first_scalar_accumulator.value_or(0.0);
  }
  const double exact = 5.0 * 43200.0 + 20.0 * 3600.0;
  EXPECT_TRUE(test::close(host_sum, exact, 0.0, 1e-12));
  EXPECT_TRUE(test::close(n.injected, host_sum, 0.0, 1e-10)) << n.injected << " " << host_sum;
  const double v_end = n.storage();
  EXPECT_TRUE(test::close(v_out + (v_end - v_start), n.injected, 0.0, 1e-10))
      << v_out << " " << v_end - v_start << " " << n.injected;
  EXPECT_TRUE(test::close(n.current_time, 43200.0, 1e-6, 0.0));
  // Back at rest: the outlet carries the inflow, the state that of the steady-state driver.
  EXPECT_TRUE(test::close(outlet_node.unknowns(3).start_value, 5.0, 0.0, 1e-8))
      << outlet_node.unknowns(3).start_value;
  NETWORK_1D_FV_PW steady;
  steady.set_simulation_paths(reference.string() + "/", "simul");
  steady.read_skeleton_vecz_1d();
  steady.read_steady_state_conditions_1d();
  // The driver ends its passes at the wet front above km 2 (a wetted area below 1e-4): the
  // first cells below the front keep a partial state there, so the comparison covers the reach
  // from 200 m below the front, and upstream of it the bed stays dry in both.
  EXPECT_EQ(steady.steady_state_status, 2);
  double worst = 0.0;
  for (int32_t i = 1; i <= n.node_count; ++i) {
    const NODE_1D_FV& a = *n.nodes(i);
    const NODE_1D_FV& b = *steady.nodes(i);
    if (a.x < 2000.0) {
      EXPECT_EQ(a.unknowns(2).start_value, 0.0) << a.x;
      EXPECT_EQ(b.unknowns(2).start_value, 0.0) << b.x;
    } else if (a.x > 2200.0) {
      worst = std::max(worst, std::fabs(*a.section_values(2) - *b.section_values(2)));
    }
  }
  EXPECT_LT(worst, 1e-5);
}

// The kinematic reach: 200 cells of 50 m from (0, 0) at bed 100 m, closed upstream, the outlet
// depth by the rating of uniform flow; zone 1 brings the 10 m3/s of upstream on the first cell,
// zone 2 the lateral inflow on every cell.
void kinematic_reach(const std::filesystem::path& folder) {
  test::RiverFolder f;
  f.folder = folder;
  f.name = "simul";
  f.reaches = {test::straight_reach(0, 0, 100.0, 10000.0, 0, 0.0, 200)};
  f.write_channel(1e9, 0.5, 50.0, 0.035, 0.2);
  // The outlet depth follows the wide-channel rating of uniform flow, Q = b S0^(1/2) h^(5/3) / n.
  f.write(".cl", "2\n1 1 1 99 0\n1 1 -1 51 0\n" + text(50.0 * 0.1 / 0.035) + " 0 " +
                     text(5.0 / 3.0) + "\n");
  f.write(".infil", "2\nupstream.txt\nlateral.txt\n");
  test::write_file(folder / "upstream.txt", "2\n0 10.0\n1e8 10.0\n");
  test::write_file(folder / "lateral.txt", "2\n0 0.0\n1e8 0.0\n");
  std::string rows = "201\n1 1 1 1\n";
  for (int s = 1; s <= 200; ++s) rows += "1 1 " + std::to_string(s) + " 2\n";
  f.write(".inf", rows);
}

double lateral(double t) {
  if (t <= 0.0 || t >= 10800.0) return 0.0;
  return t <= 5400.0 ? 40.0 * t / 5400.0 : 40.0 * (10800.0 - t) / 5400.0;
}

// The time of the largest of samples (t, Q) taken every dt, refined by the parabola through
// it and its two neighbours.
double peak_time(const std::vector<std::pair<double, double>>& samples) {
  size_t k = 0;
  for (size_t i = 1; i < samples.size(); ++i)
    if (samples[i].second > samples[k].second) k = i;
  if (k == 0 || k + 1 == samples.size()) return samples[k].first;
  const double a = samples[k - 1].second, b = samples[k].second, c = samples[k + 1].second;
  const double dt = samples[k + 1].first - samples[k].first;
  return samples[k].first + 0.5 * dt * (a - c) / (a - 2.0 * b + c);
}

TEST(River1dProblems, KinematicLateralInflow) {
  test::RiverThreads threads(4);
  ConsoleCapture quiet;
  std::vector<std::pair<double, double>> reference;
  {
    std::ifstream in(RIVER1D_KINEMATIC_ANSWERS);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream s(line);
      double t = 0.0, q = 0.0;
      s >> t >> q;
      reference.emplace_back(t, q);
    }
  }
  ASSERT_EQ(reference.size(), 73u);
  const auto folder = test::temp_dir() / "kinematic_lateral";
  kinematic_reach(folder);
  test::CurrentFolder here(test::temp_dir() / "kinematic_lateral_cwd");
  test::write_file("emplacement.ini", "'" + folder.string() + "/'\n'simul'\n");
  RIVER_APPLICATION app;
  const std::vector<int32_t> which = {1, 2};
  init_river_steady_state(app, std::vector<double>{10.0, 0.0}, which, 2, 1.0);
  auto& n = dynamic_cast<NETWORK_1D_FV_PW&>(*app.model);
  const NODE_1D_FV& last = *n.reaches(1).last_node;
  // The kinematic-wave number S0 L / (h0 F0^2) of the initial flow in mid-reach.
  const NODE_1D_FV& middle = n.node_of_segment(1, 1, 100);
  const double h0 = *middle.section_values(2),
               v0 = middle.unknowns(3).start_value / middle.unknowns(2).start_value;
  const double number = 0.01 * 10000.0 / (h0 * v0 * v0 / (9.81 * h0));
  EXPECT_GT(number, 900.0);
  EXPECT_LT(number, 1100.0);
  std::vector<std::pair<double, double>> outlet = {{0.0, last.unknowns(3).start_value}};
  for (size_t k = 1; k < reference.size(); ++k) {
    const double t = reference[k].first;
    advance_river_to_time(app, t, std::vector<double>{10.0, lateral(t)}, which, 2, 1.0);
    outlet.emplace_back(t, last.unknowns(3).start_value);
  }
  double peak = 0.0;
  for (const auto& [t, q] : reference) peak = std::max(peak, q);
  for (size_t k = 0; k < reference.size(); ++k)
    EXPECT_LE(std::fabs(outlet[k].second - reference[k].second), 0.02 * peak)
        << "t " << reference[k].first << ": " << outlet[k].second << " against "
        << reference[k].second;
  const double t_ref = peak_time(reference), t_model = peak_time(outlet);
  EXPECT_LE(std::fabs(t_model - t_ref), 0.02 * t_ref) << t_model << " against " << t_ref;
}

}  // namespace
}  // namespace nolt
