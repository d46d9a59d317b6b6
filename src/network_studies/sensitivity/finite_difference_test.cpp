// The sensitivity index of the mean pressure against the exact derivative of a branched
// network of Darcy pipes solved by the network model.
//
// With a friction factor that does not depend on the discharge (walls rough enough for the
// macro-roughness factor), each pipe loses dH_p = r_p Q_p |Q_p|. In a tree fed by one
// reservoir the discharge of a pipe is the sum of the demands below it, so raising the demand
// of junction k by q lowers the head of junction j by the losses of the pipes on both paths
// from the reservoir:
//     dH_j / dq_k = - sum over p in path(j) and path(k) of 2 r_p |Q_p|,
// with r_p = dH_p / Q_p^2 taken from the base solution. With one sample of steady hours the
// index is 0.5 (H_base - H_variant)^2, so sqrt(2 index) / delta is the one-sided difference
// quotient, whose error is first order in delta.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "network_studies/sensitivity/network_sensitivity.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

// Reservoir 1 (chamber 1) feeds J1 (2); J1 feeds J2 (3) and J4 (5); J2 feeds J3 (4).
NETWORK_CASE branched_case(int32_t raised_junction, double delta) {
  NETWORK_CASE c;
  c.stores = {{0.0, 80.0}};
  const double demands[4] = {0.010, 0.020, 0.030, 0.025};
  for (int32_t j = 1; j <= 4; ++j) {
    c.junctions.push_back({0.0, demands[j - 1] + (j == raised_junction ? delta : 0.0), 60.0});
  }
  // Law 2 (Colebrook) with a relative roughness above 0.0125: a constant friction factor.
  c.links = {{1, 2, 0.30, 400.0, 0.006, 2, 0.085},
             {2, 3, 0.25, 300.0, 0.005, 2, 0.050},
             {3, 4, 0.20, 350.0, 0.004, 2, 0.030},
             {2, 5, 0.20, 250.0, 0.004, 2, 0.025}};
  return c;
}

// Steady heads of the chambers after one step of the network model.
std::vector<double> solve_heads(const NETWORK_CASE& c, std::vector<double>* discharges = nullptr) {
  NETWORK_HOLDER h;
  test::build_case(h, c);
  h.net.model_code = 402;
  h.net.end_time = c.time_step;
  h.net.change_tolerance = 1e-14;
  for (PIPE& p : h.net.pipes) p.with_inertia = false;
  run_network_simulation(h.net);
  std::vector<double> heads;
  for (int32_t k = 1; k <= h.net.chamber_count; ++k) heads.push_back(h.net.chamber(k).head(1));
  if (discharges != nullptr) {
    for (int32_t p = 1; p <= h.net.pipe_count; ++p)
      discharges->push_back(h.net.pipes(p).discharge(1));
  }
  return heads;
}

TEST(SensitivityFiniteDifference, IndexGivesTheHeadDerivativeToFirstOrder) {
  install_network_run_operations();
  constexpr int32_t raised = 3;  // junction J3, chamber 4
  const double deltas[3] = {4e-5, 2e-5, 1e-5};
  std::vector<double> q;
  const std::vector<double> base = solve_heads(branched_case(0, 0.0), &q);
  const int32_t nc = static_cast<int32_t>(base.size());

  // Pipes 1..4 join chambers (1,2), (2,3), (3,4), (2,5); the path of each chamber by pipe.
  const int32_t ends[4][2] = {{1, 2}, {2, 3}, {3, 4}, {2, 5}};
  const std::vector<std::vector<int32_t>> path = {{}, {1}, {1, 2}, {1, 2, 3}, {1, 4}};
  std::vector<double> slope(4);  // 2 r_p |Q_p| = 2 dH_p / |Q_p|
  for (int32_t p = 0; p < 4; ++p) {
    const double loss = base[size_t(ends[p][0] - 1)] - base[size_t(ends[p][1] - 1)];
    ASSERT_GT(q[size_t(p)], 0.0);
    slope[size_t(p)] = 2.0 * loss / q[size_t(p)];
  }

  // The study's input: one sample of 24 equal hours, one variant per delta.
  NETWORK_HOLDER holder;
  test::build_case(holder, branched_case(0, 0.0));
  Array3<double> pb(nc, 24, 1), qb(4, 24, 1);
  Array4<double> pv(nc, 24, 1, 3), qv(4, 24, 1, 3);
  qb.fill(0.0);
  qv.fill(0.0);
  for (int32_t v = 1; v <= 3; ++v) {
    const std::vector<double> heads = solve_heads(branched_case(raised, deltas[v - 1]));
    for (int32_t t = 1; t <= 24; ++t) {
      for (int32_t c = 1; c <= nc; ++c) {
        pb(c, t, 1) = base[size_t(c - 1)];
        pv(c, t, 1, v) = heads[size_t(c - 1)];
      }
    }
  }
  SENSITIVITY_STATISTICS st;
  compute_sensitivity_statistics(holder.net, 1, 3, qb, qv, pb, pv, st);

  for (int32_t j = 3; j <= nc; ++j) {
    double exact = 0.0;
    for (int32_t p : path[size_t(j - 1)]) {
      for (int32_t p2 : path[size_t(raised)]) exact += p == p2 ? slope[size_t(p - 1)] : 0.0;
    }
    double error[3];
    for (int32_t v = 1; v <= 3; ++v) {
      const double quotient = std::sqrt(2.0 * st.index_mean_pressure(j, v)) / deltas[v - 1];
      error[v - 1] = std::fabs(quotient - exact) / exact;
      std::printf("chamber %d delta %.1e: |dH/dq| %.9f, exact %.9f, relative error %.3e\n", j,
                  deltas[v - 1], quotient, exact, error[v - 1]);
    }
    EXPECT_LT(error[2], 1e-3) << j;
    for (int32_t v = 1; v <= 2; ++v) {
      EXPECT_TRUE(test::close(error[v] / error[v - 1], 0.5, 0.05, 0.0))
          << "chamber " << j << " ratio " << error[v] / error[v - 1];
    }
  }
}

}  // namespace
}  // namespace nolt
