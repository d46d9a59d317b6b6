// Outlets and bifurcations of river networks against their closed forms.
//
// - Still water at the level eta behind rating laws Q = a (h - h0)^b with h0 = eta - z:
//   no discharge, so the water stays at rest, for exponents b of 0.5 to 3.
// - A reach fed with Q drains through a rating outlet to the law's depth h0 + (Q/a)^(1/b) at
//   the outlet, Q in every node; far from the outlet of a steep reach the depth is Manning's
//   normal depth of Q, Q = A R^(2/3) S^(1/2) / n.
// - Uniform flow at the normal depth hn through an outlet that imposes hn (a depth, a rating,
//   a Froude number, a level): the outlet's border takes its node's bed, so the outlet cell
//   has no fall of its own and stands above hn by about its fall S dx (S dx for a depth
//   outlet on mild slopes, less where the flow is steeper): the scheme's one-cell layer,
//   which shrinks with the cell.
// - A bifurcation: a reach at the normal depth d splitting into two branches whose outlets
//   impose d divides its discharge as Manning's discharges of the branches at the depth d,
//   their levels equal at the junction; the split is exact for equal branches and within the
//   outlets' layer otherwise; the volume is what came in less what went out to 1e-10 over
//   6 10^4 steps; still water rests behind every law of the branch ends (kinds 1, 2, 5, 8,
//   51, 99 and 127).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "balanced_reach.hpp"
#include "core/console/console.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr double g = 9.81;

bool long_runs() { return std::getenv("NOLT_LONG_RUNS") != nullptr; }

// The text of an outlet condition on the reach end (vector, end) and the records after it.
std::string outlet_record(int32_t vector, int32_t end, const std::string& law) {
  return "1 " + std::to_string(vector) + " " + std::to_string(end) + " " + law + "\n";
}

std::string number(double v, int digits = 17) {
  std::ostringstream s;
  s.precision(digits);
  s << v;
  return s.str();
}

// A row's value in a folder or trace name.
std::string tag(double v) { return number(v, 6); }

// The nodes of a network ordered along x.
std::vector<const NODE_1D_FV*> nodes_along_x(const NETWORK_1D_FV_PW& network) {
  std::vector<const NODE_1D_FV*> out;
  for (int32_t i = 1; i <= network.node_count; ++i) out.push_back(network.nodes(i).get());
  std::sort(out.begin(), out.end(), [](const NODE_1D_FV* a, const NODE_1D_FV* b) { return a->x < b->x; });
  return out;
}

double depth_of(const NODE_1D_FV& node) { return *node.section_values(2); }

// A reach of slope `slope` and 100 cells of `dx` on a 10 m rectangle of Manning 0.03, fed
// with `q` at its first vertex and started at the depth `start` with q everywhere; `law` the
// outlet at its last vertex; the bed of that vertex at 10 m.
std::unique_ptr<BALANCED_REACH> fed_reach(const std::string& name, double slope, double dx, double q, double start,
                                          const std::string& law, int32_t steps) {
  constexpr int32_t cells = 100;
  const double length = cells * dx;
  test::RiverFolder f;
  f.folder = test::temp_dir() / name;
  f.reaches = {test::straight_reach(0, 0, 10.0 + slope * length, length, 0, 10.0, cells)};
  f.write_skeleton();
  f.write_parameters(test::run_parameters(1e15, 1e15, 2, 0.4, steps));
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.03);
  f.write_uniform(".hini", start);
  f.write_uniform(".qini", q);
  f.write(".cl", "2\n" + outlet_record(1, 1, "3 " + number(q)) + outlet_record(1, -1, law));
  return test::read_folder_network<BALANCED_REACH>(f);
}

// The through-flow of a reach runs to the rating's depth: b from 0.5 to 3, the law's depth
// at the inflow above and below the normal depth and at it, h0 of 0 and 0.5 m.
TEST(River1dOutletSweep, ThroughFlowDrainsToTheRatingDepth) {
  constexpr double q = 10.0, slope = 1e-2, dx = 10.0;
  const double hn = normal_depth(q, 10.0, 0.03, slope);
  test::RiverThreads threads(1);
  for (const double b : {0.5, 1.0, 1.5, 2.0, 3.0})
    for (const double h0 : {0.0, 0.5})
      for (const double excess : {0.6, 1.0, 1.5}) {
        // The suite takes the extreme exponents and excesses.
        if (!long_runs() && (b == 1.0 || b == 2.0 || excess == 1.0)) continue;
        // The law's depth at q lies excess hn above its h0.
        const double law_depth = h0 + excess * hn;
        const double a = q / std::pow(law_depth - h0, b);
        const std::string name = "through_" + tag(b) + "_" + tag(h0) + "_" + tag(excess);
        SCOPED_TRACE(name);
        ConsoleCapture quiet;
        auto network = fed_reach(name, slope, dx, q, hn, "51 0\n" + number(a) + " " + number(h0) + " " + number(b), 20000);
        network->inflow = 0.0;
        network->prepare_time_loop();
        const double start = network->volume();
        ASSERT_NO_THROW(network->run_time_loop()) << quiet.text();
        const double end = network->volume();
        EXPECT_TRUE(test::close(end - start, network->volume_in - network->volume_out, 1e-10 * network->volume_in, 0.0))
            << (end - start) - (network->volume_in - network->volume_out);
        const auto along = nodes_along_x(*network);
        for (const NODE_1D_FV* node : along) EXPECT_TRUE(test::close(node->unknowns(3).start_value, q, 0.0, 1e-9));
        const BORDER_FV_1D& outlet = *along.back()->second_border;
        EXPECT_TRUE(test::close(outlet.work_values(1), q, 0.0, 1e-9));
        EXPECT_TRUE(test::close(outlet.section_states(2).value, law_depth, 1e-9, 0.0)) << "the law's depth at q";
        // Thirty cells upstream the outlet's disturbance has died out on this steep reach.
        for (size_t k = 0; k + 30 < along.size(); ++k)
          EXPECT_TRUE(test::close(depth_of(*along[k]), hn, 1e-6, 0.0)) << "node " << k + 1;
      }
}

// A reach at rest 0.5 m above the crest h0 of a rating of b > 1 drains through it: as the
// outflow falls to 0 the law's dh/dQ grows without bound, which stopped the run once the step
// it asked for fell below 1/100 of the Courant step; the water now runs out towards the crest
// level, never below it, its volume what went out.
TEST(River1dOutletSweep, AReachDrainsToTheCrestOfARatingLaw) {
  test::RiverThreads threads(1);
  for (const double b : {1.5, 2.0, 3.0})
    for (const double a : {1.0, 20.0}) {
      const std::string name = "drain_" + tag(b) + "_" + tag(a);
      SCOPED_TRACE(name);
      constexpr double slope = 1e-4, dx = 10.0, h0 = 0.5;
      ConsoleCapture quiet;
      auto network = fed_reach(name, slope, dx, 0.0, 1.0, "51 0\n" + number(a) + " " + number(h0) + " " + number(b),
                               long_runs() ? 100000 : 10000);
      network->prepare_time_loop();
      const double start = network->volume();
      ASSERT_NO_THROW(network->run_time_loop()) << quiet.text();
      const double end = network->volume();
      EXPECT_LT(end, start);
      EXPECT_TRUE(test::close(end - start, -network->volume_out, 1e-10 * start, 0.0))
          << (end - start) + network->volume_out;
      EXPECT_EQ(network->volume_in, 0.0);
      const auto along = nodes_along_x(*network);
      const double crest = along.back()->unknowns(1).start_value + h0;
      for (const NODE_1D_FV* node : along)
        EXPECT_GE(node->unknowns(1).start_value + depth_of(*node), crest - 1e-9) << node->x;
    }
}

// Uniform flow of 10 m3/s at Manning's normal depth hn through outlets that impose hn: the
// depth hn, a rating through (q, hn) of the wide channel's exponent 5/3, the Froude number of
// the uniform flow, and the level of the outlet's vertex bed plus hn (whose outlet node lies
// half a cell higher, so that it imposes hn - S dx / 2). The outlet node stands above hn by
// its missing fall; halving the cell at least a quarter less.
TEST(River1dOutletSweep, TheOutletCellStandsAboveNormalDepthByItsMissingFall) {
  constexpr double q = 10.0;
  struct Law {
    const char* name;
    double bound;  // the excess over hn stays within bound S dx
  };
  const Law laws[] = {{"depth", 1.0}, {"rating", 1.0}, {"froude", 1.35}, {"level", 0.5}};
  test::RiverThreads threads(1);
  for (const Law& law : laws)
    for (const double slope : {1e-4, 1e-3, 1e-2}) {
      const double hn = normal_depth(q, 10.0, 0.03, slope);
      double coarser = -1.0;
      for (const double dx : {20.0, 10.0, 5.0}) {
        const bool long_row = !(slope >= 1e-2 && dx >= 10.0);
        if (long_row && !long_runs()) continue;
        const std::string name = std::string("uniform_") + law.name + "_" + tag(slope) + "_" + tag(dx);
        SCOPED_TRACE(name);
        std::string record;
        if (std::string(law.name) == "depth") record = "1 " + number(hn);
        if (std::string(law.name) == "rating") record = "51 0\n" + number(q / std::pow(hn, 5.0 / 3.0)) + " 0 " + number(5.0 / 3.0);
        if (std::string(law.name) == "froude") record = "4 " + number(q / (10.0 * hn * std::sqrt(g * hn)));
        if (std::string(law.name) == "level") record = "2 " + number(10.0 + hn);
        ConsoleCapture quiet;
        auto network = fed_reach(name, slope, dx, q, hn, record, 40000);
        network->prepare_time_loop();
        const double start = network->volume();
        ASSERT_NO_THROW(network->run_time_loop()) << quiet.text();
        const double end = network->volume();
        EXPECT_TRUE(test::close(end - start, network->volume_in - network->volume_out, 1e-10 * network->volume_in, 0.0));
        const auto along = nodes_along_x(*network);
        for (const NODE_1D_FV* node : along) EXPECT_TRUE(test::close(node->unknowns(3).start_value, q, 0.0, 1e-5));
        const double excess = depth_of(*along.back()) - hn;
        EXPECT_GT(excess, 0.0);
        EXPECT_LT(excess, law.bound * slope * dx);
        // On a mild slope the depth outlet's cell stands its whole fall above hn.
        if (slope <= 1e-4 && std::string(law.name) == "depth") {
          EXPECT_TRUE(test::close(excess, slope * dx, 0.0, 0.01));
        }
        if (coarser > 0.0) {
          EXPECT_LT(excess, 0.75 * coarser) << "coarser cells " << coarser;
        }
        coarser = excess;
      }
    }
}

// A branch of a bifurcation: its rectangle's width, Manning coefficient, slope and the law of
// its outlet.
struct Branch {
  double width, manning, slope;
  int kind;
  double rating_a = 3.0, rating_b = 2.0;  // the rating at rest: a (h - h0)^b, h0 the outlet's depth
};

struct SplitRun {
  double q[3];       // discharge of the main reach and the two branches at their middle nodes
  double spread[3];  // the largest difference of discharges along each reach
  double level_gap;  // the largest difference of the levels of the junction's borders
  double balance;    // volume error: stored change less what came in and went out
  double scale;      // the volume that came in, or that was stored at the start
  double worst_velocity, worst_level;  // at rest: the largest |Q/A| and |level|
  std::vector<double> state;           // every node's area and discharge
};

// A main reach of 50 cells of dx from the upstream inflow to the junction, two branches of 50
// cells to their outlets, beds falling by the reaches' slopes, the outlet of the first branch
// at -d, so that a level of 0 is the depth d there; every node started at d with the split
// of `start` and each branch's law drawn through (its discharge, d), or with `rest` still
// water at the level 0 and laws that hold it; run for `steps`.
SplitRun run_split(const std::string& name, const Branch& b1, const Branch& b2, double d, double dx, double inflow,
                   const double (&start)[3], int32_t steps, double main_width, double main_slope, bool rest,
                   int threads) {
  test::RiverThreads t(threads);
  constexpr int32_t cells = 50;
  const double length = cells * dx;
  const double zj = -d + b1.slope * length;
  test::RiverFolder f;
  f.folder = test::temp_dir() / name;
  f.reaches = {test::straight_reach(-length, 0, zj + main_slope * length, 0, 0, zj, cells),
               test::straight_reach(0, 0, zj, 0.8 * length, 0.6 * length, zj - b1.slope * length, cells),
               test::straight_reach(0, 0, zj, 0.8 * length, -0.6 * length, zj - b2.slope * length, cells)};
  const double slopes[] = {main_slope, b1.slope, b2.slope};
  // The bed of a segment's centre (x, y): the main reach rises upstream of the junction at
  // the origin, the branches fall away from it.
  const auto bed = [&](int32_t r, double x, double y) {
    return r == 1 ? zj - main_slope * x : zj - slopes[r - 1] * std::hypot(x, y);
  };
  f.write_skeleton();
  f.write_parameters(test::run_parameters(1e15, 1e15, 2, 0.4, steps));
  const double widths[] = {main_width, b1.width, b2.width}, manning[] = {0.03, b1.manning, b2.manning};
  f.write_values(".width", [&](int32_t r, int32_t, double, double) { return widths[r - 1]; });
  f.write_values(".rough", [&](int32_t r, int32_t, double, double) { return manning[r - 1]; });
  f.write_values(".hini", [&](int32_t r, int32_t, double x, double y) { return rest ? -bed(r, x, y) : d; });
  f.write_values(".qini", [&](int32_t r, int32_t, double, double) { return start[r - 1]; });
  std::string cl = outlet_record(1, 1, inflow > 0.0 ? "3 " + number(inflow) : "99 0");
  const Branch* branches[] = {&b1, &b2};
  for (int k = 0; k < 2; ++k) {
    const Branch& b = *branches[k];
    const double q = start[k + 1];
    const double end_bed = zj - b.slope * length;
    // The depth of the outlet node at the level 0.
    const double rest_depth = -(end_bed + 0.5 * b.slope * dx);
    std::string law;
    switch (b.kind) {
      case 1: law = "1 " + number(rest ? rest_depth : d); break;
      case 2: law = "2 " + number(rest ? 0.0 : end_bed + d); break;
      case 4: law = "4 " + number(q / (b.width * d * std::sqrt(g * d))); break;
      case 5: law = "5 0"; break;
      case 8: law = "8 1"; break;  // no controller of that identifier: the node's own states
      case 99: law = "99 0"; break;
      case 127: law = "127 0"; break;  // the level 0
      default:  // a rating through (q, d) of the wide channel's exponent; at rest one of b = 2
        law = rest ? "51 0\n" + number(b.rating_a) + " " + number(rest_depth) + " " + number(b.rating_b)
                   : "51 0\n" + number(q / std::pow(d, 5.0 / 3.0)) + " 0 " + number(5.0 / 3.0);
        break;
    }
    cl += outlet_record(k + 2, -1, law);
  }
  f.write(".cl", "3\n" + cl);
  ConsoleCapture quiet;
  auto network = test::read_folder_network<BALANCED_REACH>(f);
  network->prepare_time_loop();
  const double v0 = network->volume();
  EXPECT_NO_THROW(network->run_time_loop()) << quiet.text();
  EXPECT_EQ(network->iteration, steps);
  SplitRun run{};
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (int32_t i = 1; i <= network->node_count; ++i) {
    const NODE_1D_FV& node = *network->nodes(i);
    const int r = node.y > 1e-9 ? 1 : (node.y < -1e-9 ? 2 : 0);
    const double qn = node.unknowns(3).start_value, an = node.unknowns(2).start_value;
    lo[r] = std::min(lo[r], qn);
    hi[r] = std::max(hi[r], qn);
    if (node.skeleton_position == cells / 2) run.q[r] = qn;
    run.worst_velocity = std::max(run.worst_velocity, std::fabs(qn / an));
    run.worst_level = std::max(run.worst_level, std::fabs(node.unknowns(1).start_value + depth_of(node)));
    run.state.push_back(an);
    run.state.push_back(qn);
  }
  for (int r = 0; r < 3; ++r) run.spread[r] = hi[r] - lo[r];
  const JUNCTION_1D_FV& junction = *network->junctions(1);
  double low = 1e300, high = -1e300;
  for (int32_t k = 1; k <= junction.nb_connected_borders; ++k) {
    low = std::min(low, junction.connected_borders(k)->work_values(5));
    high = std::max(high, junction.connected_borders(k)->work_values(5));
  }
  run.level_gap = high - low;
  run.balance = (network->volume() - v0) - (network->volume_in - network->volume_out);
  run.scale = std::max({network->volume_in, v0});
  return run;
}

// The main reach's width that carries q1 + q2 at the depth d on the slope 1e-3.
double main_width(double q, double d) {
  double lo = 0.1, hi = 1000.0;
  for (int k = 0; k < 200; ++k) {
    const double w = 0.5 * (lo + hi);
    (manning_discharge(d, w, 0.03, 1e-3) > q ? hi : lo) = w;
  }
  return 0.5 * (lo + hi);
}

TEST(River1dOutletSweep, ABifurcationSplitsAsManningAtEqualLevels) {
  constexpr double d = 1.0, dx = 10.0;
  struct Row {
    const char* name;
    Branch b1, b2;
    bool long_row;
  };
  const std::vector<Row> rows = {
      {"equal_depths", {10, 0.03, 1e-3, 1}, {10, 0.03, 1e-3, 1}, false},
      {"equal_ratings", {6, 0.04, 2e-3, 51}, {6, 0.04, 2e-3, 51}, true},
      {"unequal_depths", {10, 0.03, 1e-3, 1}, {5, 0.05, 2e-3, 1}, true},
      {"unequal_level_rating", {10, 0.03, 1e-3, 2}, {5, 0.05, 2e-3, 51}, false},
      {"unequal_level0_froude", {10, 0.03, 1e-3, 127}, {5, 0.05, 2e-3, 4}, false},
      {"unequal_mild", {10, 0.03, 1e-4, 1}, {5, 0.05, 1e-4, 1}, true},
      {"unequal_steep", {10, 0.03, 1e-2, 1}, {5, 0.05, 1e-2, 1}, true},
  };
  for (const Row& row : rows) {
    if (row.long_row != long_runs()) continue;
    SCOPED_TRACE(row.name);
    const double q1 = manning_discharge(d, row.b1.width, row.b1.manning, row.b1.slope);
    const double q2 = manning_discharge(d, row.b2.width, row.b2.manning, row.b2.slope);
    const double start[3] = {q1 + q2, q1, q2};
    const SplitRun run = run_split(std::string("split_") + row.name, row.b1, row.b2, d, dx, q1 + q2, start, 60000,
                                   main_width(q1 + q2, d), 1e-3, false, 1);
    EXPECT_TRUE(test::close(run.balance, 0.0, 1e-10 * run.scale, 0.0)) << run.balance;
    for (int r = 0; r < 3; ++r) EXPECT_LT(run.spread[r], 1e-9 * (q1 + q2)) << "steady along reach " << r;
    EXPECT_TRUE(test::close(run.q[0], q1 + q2, 0.0, 1e-12));
    EXPECT_TRUE(test::close(run.q[1] + run.q[2], q1 + q2, 0.0, 1e-12));
    EXPECT_LT(run.level_gap, 1e-8);
    // The outlets' cells stand above d by a share of their fall S dx, more on the steeper
    // branch, which takes a little more than its share; equal branches split exactly.
    const double layer = 0.5 * std::max(row.b1.slope, row.b2.slope) * dx / d;
    const bool equal = row.b1.width == row.b2.width && row.b1.slope == row.b2.slope;
    EXPECT_TRUE(test::close(run.q[1], q1, 0.0, equal ? 1e-12 : layer)) << run.q[1] / q1 - 1.0;
    EXPECT_TRUE(test::close(run.q[2], q2, 0.0, equal ? 1e-12 : layer)) << run.q[2] / q2 - 1.0;
  }
}

// Still water at the level 0 over the bifurcation behind rating laws at both branch ends,
// h0 the depth of their outlet nodes: a discharge of round-off size that the junction leaves
// at rest, read by a law of b > 1 whose dh/dQ is unbounded at no flow, stopped the run at its
// first steps (the sweep's networks: dh/dQ 3e20 s/m2 at a discharge of -1e-32 m3/s), and,
// uncut, swung the outlet nodes ever further.
TEST(River1dOutletSweep, StillWaterRestsBehindEveryRatingLaw) {
  constexpr double d = 1.0, dx = 10.0;
  const int32_t steps = long_runs() ? 100000 : 2000;
  for (const double b : {0.5, 0.8, 1.0, 1.5, 2.0, 3.0})
    for (const double a : {0.5, 20.0}) {
      const std::string name = "still_rating_" + tag(b) + "_" + tag(a);
      SCOPED_TRACE(name);
      Branch b1{10, 0.03, 1e-3, 51}, b2{5, 0.05, 1e-3, 51};
      b1.rating_a = a;
      b1.rating_b = b;
      b2.rating_a = 2.0 * a;
      b2.rating_b = b;
      const double start[3] = {0.0, 0.0, 0.0};
      const SplitRun run = run_split(name, b1, b2, d, dx, 0.0, start, steps, 10.0, 1e-4, true, 1);
      EXPECT_LT(run.worst_velocity, 1e-10);
      EXPECT_LT(run.worst_level, 1e-10);
      EXPECT_TRUE(test::close(run.balance, 0.0, 1e-12 * run.scale, 0.0)) << run.balance;
    }
}

// Still water over the bifurcation at the level 0 (both branch outlets d below it) behind
// every law of the branch ends that holds a level at rest, on one thread and four: every
// velocity at round-off, every level 0, the volume kept, the same bits.
TEST(River1dOutletSweep, StillWaterRestsInABifurcationBehindEveryOutletLaw) {
  constexpr double d = 1.0, dx = 10.0;
  const int32_t steps = long_runs() ? 100000 : 3000;
  const int second[] = {127, 8, 51};
  const int first[] = {1, 2, 5, 8, 51, 99, 127};
  for (size_t i = 0; i < std::size(first); ++i)
    for (const int k2 : second) {
      const int k1 = first[i];
      // The suite pairs each law with one of the second branch's.
      if (!long_runs() && second[i % 3] != k2) continue;
      const std::string name = "still_split_" + std::to_string(k1) + "_" + std::to_string(k2);
      SCOPED_TRACE(name);
      const Branch b1{10, 0.03, 1e-3, k1}, b2{5, 0.05, 1e-3, k2};
      const double start[3] = {0.0, 0.0, 0.0};
      SplitRun runs[2];
      for (const int threads : {1, 4})
        runs[threads == 4] = run_split(name + "_" + std::to_string(threads), b1, b2, d, dx, 0.0, start, steps, 10.0,
                                       1e-4, true, threads);
      EXPECT_LT(runs[0].worst_velocity, 1e-10);
      EXPECT_LT(runs[0].worst_level, 1e-10);
      EXPECT_TRUE(test::close(runs[0].balance, 0.0, 1e-12 * runs[0].scale, 0.0)) << runs[0].balance;
      ASSERT_EQ(runs[0].state.size(), runs[1].state.size());
      EXPECT_EQ(0, std::memcmp(runs[0].state.data(), runs[1].state.data(), runs[0].state.size() * sizeof(double)))
          << "one thread and four";
    }
}

}  // namespace
}  // namespace nolt
