// Dam breaks on a flat frictionless reach 1 km long, the gate at x0 = 500 m removed at t = 0,
// compared at t = 30 s, before any wave reaches the closed ends.
//
// On a wet bed (1 m against 0.1 m) the pure-water network is compared with Stoker's solution
// (stoker_dam_break.hpp). On a dry bed the wet-and-dry network is compared with Ritter's: with
// c0 = sqrt(g h0) the depth in the rarefaction is
//
//   h = (2 c0 - (x - x0) / t)^2 / (9 g),   -c0 t <= x - x0 <= 2 c0 t,
//
// compared over |x - x0| <= c0 t, away from the wet-dry front whose thin tip no first-order
// scheme resolves. Each case is run in 100, 200 and 400 cells: the L1 depth error falls at
// each refinement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "stoker_dam_break.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr double g = 9.81;
constexpr double x0 = 500.0;
constexpr double t_end = 30.0;

// A wet-and-dry network that checks its lists after every rebuild and its areas after every
// stage.
class CheckedWetAndDry : public NETWORK_1D_FV_PW_WETANDDRY {
 public:
  void build_computed_lists_1d() override {
    NETWORK_1D_FV_PW_WETANDDRY::build_computed_lists_1d();
    check_network_consistency_1d(4);
    ++rebuilds;
  }
  void finish_stage_1d() override {
    for (int32_t i = 1; i <= computed_nodes.count; ++i)
      if (computed_nodes.at(i).unknowns(2).current_value < 0.0) ++negative_areas;
    NETWORK_1D_FV_PW_WETANDDRY::finish_stage_1d();
  }
  int32_t rebuilds = 0;
  int32_t negative_areas = 0;
};

test::RiverFolder dam_break_folder(const std::string& name, int32_t cells, double hl, double hr) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / (name + std::to_string(cells));
  f.reaches = {test::straight_reach(0, 0, 0.0, 1000, 0, 0.0, cells)};
  f.write_skeleton();
  f.write_parameters(test::run_parameters(t_end, 1e9, 2, 0.5));
  f.write_uniform(".width", 1.0);
  f.write_uniform(".rough", 0.0);
  f.write_values(".hini", [&](int32_t, int32_t, double x, double) { return x < x0 ? hl : hr; });
  f.write_uniform(".qini", 0.0);
  f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 99, 0.0}});
  return f;
}

void expect_falling(const std::vector<double>& errors, const char* name) {
  for (size_t k = 1; k < errors.size(); ++k) EXPECT_LT(errors[k], errors[k - 1]) << name << " " << k;
  std::printf("%s L1 errors %.6g %.6g %.6g, observed orders %.3f %.3f\n", name, errors[0], errors[1],
              errors[2], std::log2(errors[0] / errors[1]), std::log2(errors[1] / errors[2]));
}

TEST(River1dProblems, StokerDamBreak) {
  test::RiverThreads threads(2);
  const problems::STOKER_DAM_BREAK exact = problems::stoker_dam_break(1.0, 0.1, g, x0);
  std::vector<double> errors;
  for (int32_t cells : {100, 200, 400}) {
    const test::RiverFolder f = dam_break_folder("stoker", cells, 1.0, 0.1);
    NETWORK_1D_FV_PW network;
    run_network_simulation_1d(network, f.folder.string() + "/", f.name);
    ASSERT_TRUE(test::close(network.current_time, t_end, 1e-9, 0.0));
    errors.push_back(problems::l1_error(
        network, 0.0, 1000.0, [&](double x) { return exact.depth(x, t_end); }, 64));
  }
  expect_falling(errors, "Stoker");
}

TEST(River1dProblems, RitterDamBreak) {
  test::RiverThreads threads(2);
  const double h0 = 1.0;
  const double c0 = std::sqrt(g * h0);
  const auto ritter = [&](double x) {
    const double xi = (x - x0) / t_end;
    if (xi <= -c0) return h0;
    if (xi >= 2.0 * c0) return 0.0;
    return (2.0 * c0 - xi) * (2.0 * c0 - xi) / (9.0 * g);
  };
  std::vector<double> errors;
  for (int32_t cells : {100, 200, 400}) {
    const test::RiverFolder f = dam_break_folder("ritter", cells, h0, 0.0);
    CheckedWetAndDry network;
    run_network_simulation_1d(network, f.folder.string() + "/", f.name);
    ASSERT_TRUE(test::close(network.current_time, t_end, 1e-9, 0.0));
    EXPECT_GT(network.rebuilds, 10);
    EXPECT_EQ(network.negative_areas, 0);
    // The front has moved into the dry bed.
    int32_t wet_beyond_gate = 0;
    for (int32_t i = 1; i <= network.node_count; ++i)
      if (network.nodes(i)->x > x0 + c0 * t_end && *network.nodes(i)->section_values(2) > 1e-3) ++wet_beyond_gate;
    EXPECT_GT(wet_beyond_gate, 0);
    errors.push_back(problems::l1_error(network, x0 - c0 * t_end, x0 + c0 * t_end, ritter, 64));
  }
  expect_falling(errors, "Ritter");
}

}  // namespace
}  // namespace nolt
