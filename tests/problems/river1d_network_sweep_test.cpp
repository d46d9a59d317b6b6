// River networks of the shapes users build, drawn from a seeded generator: 1 to 50 reaches of 2
// to 500 cells meeting at confluences (two or three tributaries) and bifurcations (a branch
// that leaves a junction for an outlet of its own), rectangular, trapezoidal, compound and
// irregular sections, bed slopes of 1e-5 to 1e-2, Manning coefficients of 0.01 to 0.1, every
// outer border law that a free reach end takes, lateral inflows.
//
// - Still water: the network at the level eta above every bed, each free end under a law that
//   holds eta at rest (closed, no discharge, the level, its series, the depth eta - z, the free
//   end, a rating law of depth eta - z at no discharge), stays at rest: every
//   velocity at round-off, every level eta, the volume sum(A dx) unchanged.
// - The volume: with inflows at the upstream ends and laterally, and outflows through every
//   outlet law (an imposed Froude number among them: it draws still water out, as a fall
//   does), V(t) = V(0) + sum(in) - sum(out) to round-off.
// - One and four threads give the same bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "balanced_reach.hpp"
#include "core/console/console.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "river1d_sections.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// Uniform numbers of a seeded stream, the same on every platform.
struct Draw {
  explicit Draw(uint64_t seed) : engine(seed) {}
  double uniform(double a, double b) { return a + (b - a) * (static_cast<double>(engine() >> 11) * 0x1.0p-53); }
  double log_uniform(double a, double b) { return std::exp(uniform(std::log(a), std::log(b))); }
  int32_t integer(int32_t a, int32_t b) { return a + static_cast<int32_t>(engine() % uint64_t(b - a + 1)); }
  bool chance(double p) { return uniform(0.0, 1.0) < p; }
  std::mt19937_64 engine;
};

// One reach: water runs from its upstream point to its downstream point.
struct SweepReach {
  int up = 0, down = 0;
  int32_t cells = 2;
  double manning = 0.03;
  double width = 10.0;  // of the width file's rectangle
  int section = 0;      // 0 the width file, else a table code (river1d_sections.hpp)
  bool from_up = true;  // the vector's first vertex is the upstream point
};

// A free reach end: the reach (1-based), the end of its vector (1 first vertex, -1 last), and
// whether water leaves the network there.
struct FreeEnd {
  int32_t reach;
  int32_t end;
  bool outlet;
};

struct SweepNetwork {
  std::vector<std::array<double, 3>> points;  // x, y, bed
  std::vector<SweepReach> reaches;
  std::vector<FreeEnd> ends;
  int32_t node_count = 0;

  // The bed of a reach's segment s (1-based along its vector), linear between its points.
  double bed(int32_t r, int32_t s) const {
    const SweepReach& reach = reaches[size_t(r - 1)];
    const double t = (s - 0.5) / reach.cells;
    const double z0 = points[size_t(reach.from_up ? reach.up : reach.down)][2];
    const double z1 = points[size_t(reach.from_up ? reach.down : reach.up)][2];
    return z0 + t * (z1 - z0);
  }
  // The bed of the segment at a free end.
  double end_bed(const FreeEnd& e) const {
    return bed(e.reach, e.end == 1 ? 1 : reaches[size_t(e.reach - 1)].cells);
  }
  double top() const {
    double z = -1e300;
    for (const auto& p : points) z = std::max(z, p[2]);
    return z;
  }
  std::vector<test::Reach> skeleton() const {
    std::vector<test::Reach> out;
    for (const SweepReach& r : reaches) {
      const auto& a = points[size_t(r.from_up ? r.up : r.down)];
      const auto& b = points[size_t(r.from_up ? r.down : r.up)];
      out.push_back(test::straight_reach(a[0], a[1], a[2], b[0], b[1], b[2], r.cells));
    }
    return out;
  }
};

// A network of `reach_count` reaches of up to `max_cells` cells, its beds scaled so that they
// rise at most `relief` above the lowest outlet.
SweepNetwork generate_network(uint64_t seed, int32_t reach_count, int32_t max_cells, double relief) {
  Draw d(seed);
  SweepNetwork n;
  n.points.push_back({0.0, 0.0, 0.0});
  std::vector<double> slopes;
  std::vector<int> leaves;
  const int sections[] = {0, 0, 12, 22, 13, 23, 14, 24, 11, 21};
  // A reach from point `at`, upstream of it (a tributary) or downstream (a branch to an outlet).
  const auto add = [&](int at, bool branch) {
    SweepReach r;
    r.cells = static_cast<int32_t>(std::lround(d.log_uniform(2.0, max_cells + 0.49)));
    r.cells = std::clamp(r.cells, 2, max_cells);
    const double slope = d.log_uniform(1e-5, 1e-2);
    r.manning = d.log_uniform(0.01, 0.1);
    r.width = d.uniform(2.0, 40.0);
    r.section = sections[d.integer(0, 9)];
    r.from_up = d.chance(0.5);
    const double angle = d.uniform(0.0, 2.0 * M_PI);
    const double length = r.cells;  // one metre a cell until the beds are scaled
    const auto& p = n.points[size_t(at)];
    n.points.push_back({p[0] + length * std::cos(angle), p[1] + length * std::sin(angle),
                        p[2] + (branch ? -1.0 : 1.0) * slope * length});
    const int q = static_cast<int>(n.points.size()) - 1;
    r.up = branch ? at : q;
    r.down = branch ? q : at;
    n.reaches.push_back(r);
    slopes.push_back(slope);
    const auto index = static_cast<int32_t>(n.reaches.size());
    const int32_t up_end = r.from_up ? 1 : -1;
    if (branch) {
      n.ends.push_back({index, -up_end, true});
    } else {
      leaves.push_back(q);
    }
  };
  add(0, false);
  n.ends.push_back({1, n.reaches[0].from_up ? -1 : 1, true});
  while (static_cast<int32_t>(n.reaches.size()) < reach_count && !leaves.empty()) {
    const size_t k = static_cast<size_t>(d.integer(0, static_cast<int32_t>(leaves.size()) - 1));
    const int at = leaves[k];
    leaves.erase(leaves.begin() + static_cast<std::ptrdiff_t>(k));
    const int32_t left = reach_count - static_cast<int32_t>(n.reaches.size());
    const int32_t children = std::min(left, d.chance(0.2) ? 3 : 2);
    // The first one a tributary, so that water comes to every junction.
    for (int32_t c = 0; c < children; ++c) add(at, c > 0 && d.chance(0.3));
  }
  // The upstream ends of the leaves.
  for (int leaf : leaves)
    for (size_t r = 0; r < n.reaches.size(); ++r)
      if (n.reaches[r].up == leaf)
        n.ends.push_back({static_cast<int32_t>(r + 1), n.reaches[r].from_up ? 1 : -1, false});
  // The cells' length: the beds rise at most `relief` over the network (and cells of 1 to
  // 50 m), the slopes kept.
  double low = 1e300, high = -1e300;
  for (const auto& p : n.points) {
    low = std::min(low, p[2]);
    high = std::max(high, p[2]);
  }
  const double dx = std::min(d.uniform(1.0, 50.0), relief / std::max(high - low, 1e-300));
  for (auto& p : n.points) {
    p[0] *= dx;
    p[1] *= dx;
    p[2] = (p[2] - low) * dx;
  }
  for (const SweepReach& r : n.reaches) n.node_count += r.cells;
  return n;
}

using Condition = std::tuple<int32_t, int32_t, int32_t, double>;

// The skeleton, sections, roughness, beds and start depth(reach, segment) of the network in
// its own folder, and its conditions: kind-51 records are followed by their coefficients.
test::RiverFolder write_network(const std::string& name, const SweepNetwork& n,
                                const std::function<double(int32_t, int32_t)>& depth,
                                const std::vector<Condition>& conditions,
                                const std::vector<std::array<double, 3>>& rating, double end_time,
                                int32_t steps, const std::string& series) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / name;
  f.reaches = n.skeleton();
  f.write_skeleton();
  f.write_parameters(test::run_parameters(end_time, 1e15, 2, 0.4, steps));
  const auto reach = [&](int32_t r) -> const SweepReach& { return n.reaches[size_t(r - 1)]; };
  f.write_values(".width", [&](int32_t r, int32_t, double, double) { return reach(r).width; });
  f.write_values(".rough", [&](int32_t r, int32_t, double, double) { return reach(r).manning; });
  f.write_values(".top", [&](int32_t r, int32_t s, double, double) { return n.bed(r, s); });
  f.write_values(".hini", [&](int32_t r, int32_t s, double, double) { return depth(r, s); });
  f.write_uniform(".qini", 0.0);
  test::write_section_tables(f, [&](int32_t r, int32_t) { return reach(r).section; });
  std::ostringstream s;
  s.precision(17);
  s << conditions.size() << "\n";
  size_t k = 0;
  for (const auto& [vector, end, kind, value] : conditions) {
    s << "1 " << vector << " " << end << " " << kind << " " << value << "\n";
    if (kind == 51) {
      const auto& c = rating[k++];
      s << c[0] << " " << c[1] << " " << c[2] << "\n";
    }
  }
  f.write(".cl", s.str());
  if (!series.empty()) f.write(".evolcl", series);
  return f;
}

std::vector<double> final_state(const NETWORK_1D_FV_PW& network) {
  std::vector<double> state;
  for (int32_t i = 1; i <= network.node_count; ++i) {
    state.push_back(network.nodes(i)->unknowns(2).start_value);
    state.push_back(network.nodes(i)->unknowns(3).start_value);
  }
  return state;
}

double node_volume(const NETWORK_1D_FV_PW& network) {
  double v = 0.0;
  for (int32_t i = 1; i <= network.node_count; ++i)
    v += network.nodes(i)->unknowns(2).start_value * network.nodes(i)->length;
  return v;
}

struct SweepRow {
  uint64_t seed;
  int32_t reaches;
  int32_t max_cells;
  int32_t steps;
  bool long_row;
};

std::string row_name(const SweepRow& row, const char* what) {
  return std::string(what) + "_" + std::to_string(row.seed) + "_" + std::to_string(row.reaches) + "x" +
         std::to_string(row.max_cells);
}

bool long_runs() { return std::getenv("NOLT_LONG_RUNS") != nullptr; }

// Still water at the level eta over the network, each free end holding eta at rest.
struct StillRun {
  std::vector<double> state;
};

StillRun run_still(const SweepRow& row, int threads) {
  test::RiverThreads t(threads);
  const SweepNetwork n = generate_network(row.seed, row.reaches, row.max_cells, 5.0);
  Draw d(row.seed ^ 0x5157494cULL);
  const double eta = n.top() + d.uniform(0.3, 2.0);
  std::vector<Condition> conditions;
  std::vector<std::array<double, 3>> rating;
  for (const FreeEnd& e : n.ends) {
    const double depth = eta - n.end_bed(e);
    switch (d.integer(0, 6)) {
      case 0: conditions.push_back({e.reach, e.end, 99, 0.0}); break;
      case 1: conditions.push_back({e.reach, e.end, 3, 0.0}); break;
      case 2: conditions.push_back({e.reach, e.end, 2, eta}); break;
      case 3: conditions.push_back({e.reach, e.end, 21, 0.0}); break;
      case 4: conditions.push_back({e.reach, e.end, 1, depth}); break;
      case 5: conditions.push_back({e.reach, e.end, 5, 0.0}); break;
      default:
        conditions.push_back({e.reach, e.end, 51, 0.0});
        rating.push_back({d.uniform(1.0, 50.0), depth, d.uniform(0.6, 1.0)});
        break;
    }
  }
  std::ostringstream series;
  series.precision(17);
  series << "2\n0 " << eta << "\n1e15 " << eta << "\n";
  const test::RiverFolder f =
      write_network(row_name(row, "still") + "_" + std::to_string(threads), n,
                    [&](int32_t r, int32_t s) { return eta - n.bed(r, s); }, conditions, rating, 1e15,
                    row.steps, series.str());
  ConsoleCapture quiet;
  auto network = test::read_folder_network<NETWORK_1D_FV_PW>(f);
  EXPECT_EQ(network->node_count, n.node_count);
  const double start = node_volume(*network);
  network->compute_model_1d_fv();
  EXPECT_EQ(network->iteration, row.steps);
  double worst_velocity = 0.0, worst_level = 0.0;
  for (int32_t i = 1; i <= network->node_count; ++i) {
    const NODE_1D_FV& node = *network->nodes(i);
    const double area = node.unknowns(2).start_value;
    worst_velocity = std::max(worst_velocity, std::fabs(node.unknowns(3).start_value / area));
    worst_level = std::max(worst_level, std::fabs(node.unknowns(1).start_value + *node.section_values(2) - eta));
  }
  EXPECT_LT(worst_velocity, 1e-10);
  EXPECT_LT(worst_level, 1e-10);
  EXPECT_TRUE(test::close(node_volume(*network), start, 0.0, 1e-12)) << node_volume(*network) - start;
  return {final_state(*network)};
}

// Inflows at the upstream ends and on nodes, every outlet law: the volume balance.
struct FlowRun {
  std::vector<double> state;
};

FlowRun run_flow(const SweepRow& row, int threads) {
  test::RiverThreads t(threads);
  const SweepNetwork n = generate_network(row.seed, row.reaches, row.max_cells, 5.0);
  Draw d(row.seed ^ 0x464c4f57ULL);
  const double start_depth = d.uniform(0.5, 2.0);
  std::vector<Condition> conditions;
  std::vector<std::array<double, 3>> rating;
  for (const FreeEnd& e : n.ends) {
    // A discharge above 0 runs along the vector: into the reach at its first vertex.
    const double into = e.end == 1 ? 1.0 : -1.0;
    const double h = d.uniform(0.3, 2.5);
    if (!e.outlet) {
      if (d.chance(0.8)) {
        conditions.push_back({e.reach, e.end, 3, into * d.log_uniform(0.05, 20.0)});
      } else {
        conditions.push_back({e.reach, e.end, 99, 0.0});
      }
      continue;
    }
    switch (d.integer(0, 6)) {
      case 0: conditions.push_back({e.reach, e.end, 2, n.end_bed(e) + h}); break;
      case 1: conditions.push_back({e.reach, e.end, 1, h}); break;
      case 2: conditions.push_back({e.reach, e.end, 11, 0.0}); break;
      case 3: conditions.push_back({e.reach, e.end, 4, d.uniform(0.2, 0.9)}); break;
      case 4: conditions.push_back({e.reach, e.end, 5, 0.0}); break;
      case 5: conditions.push_back({e.reach, e.end, 3, -into * d.log_uniform(0.05, 5.0)}); break;
      default:
        conditions.push_back({e.reach, e.end, 51, 0.0});
        // Exponents up to 1: above 1 the law stiffens without bound as an outflow falls to 0,
        // and below the discharge where no step of 1/100 of the Courant step could follow it
        // its chord cuts the step to 1/(100 b) (the outlet tables sweep b to 3).
        rating.push_back({d.uniform(1.0, 50.0), d.uniform(0.0, 0.5), d.uniform(0.6, 1.0)});
        break;
    }
  }
  // The depth series of kind 11: rising and falling over the run.
  const std::string series = "4\n0 0.6\n200 1.8\n600 0.4\n1e15 1.0\n";
  const test::RiverFolder f =
      write_network(row_name(row, "flow") + "_" + std::to_string(threads), n,
                    [&](int32_t, int32_t) { return start_depth; }, conditions, rating, 1e15, row.steps,
                    series);
  ConsoleCapture quiet;
  auto network = test::read_folder_network<BALANCED_REACH>(f);
  EXPECT_EQ(network->node_count, n.node_count);
  // Lateral inflows on up to five nodes.
  std::vector<std::pair<NODE_1D_FV*, double>> lateral;
  const int32_t fed = d.integer(0, 5);
  for (int32_t k = 0; k < fed; ++k) {
    NODE_1D_FV* node = network->nodes(d.integer(1, network->node_count)).get();
    const double q = d.log_uniform(0.01, 5.0);
    // A node drawn twice takes both inflows through its one zone.
    auto at = std::find_if(lateral.begin(), lateral.end(), [&](const auto& l) { return l.first == node; });
    if (at == lateral.end()) {
      lateral.push_back({node, q});
    } else {
      at->second += q;
    }
    network->inflow += q;
  }
  if (!lateral.empty()) test::feed_nodes(*network, lateral);
  network->prepare_time_loop();
  const double start = network->volume();
  network->run_time_loop();
  EXPECT_EQ(network->iteration, row.steps);
  const double end = network->volume();
  const double scale = std::max({network->volume_in, network->volume_out, start, end});
  EXPECT_TRUE(test::close(end - start, network->volume_in - network->volume_out, 1e-10 * scale, 0.0))
      << "start " << start << ", end " << end << ", in " << network->volume_in << ", out "
      << network->volume_out << ", error " << (end - start) - (network->volume_in - network->volume_out);
  for (int32_t i = 1; i <= network->node_count; ++i) {
    const double a = network->nodes(i)->unknowns(2).start_value;
    const double q = network->nodes(i)->unknowns(3).start_value;
    EXPECT_TRUE(std::isfinite(a) && a >= 0.0 && std::isfinite(q)) << "node " << i << " area " << a << " q " << q;
  }
  return {final_state(*network)};
}

void expect_same_bits(const std::vector<double>& one, const std::vector<double>& four) {
  ASSERT_EQ(one.size(), four.size());
  for (size_t k = 0; k < one.size(); ++k)
    if (std::memcmp(&one[k], &four[k], sizeof(double)) != 0) {
      ADD_FAILURE() << "value " << k << ": " << one[k] << " on one thread, " << four[k] << " on four";
      return;
    }
}

// A network drawn by hand: points (x, y, bed) and reaches (upstream point, downstream point)
// of 10 cells, Manning 0.03, 10 m wide or of the section table `section`, the vector of reach
// k running up its bed where bit k of `reversed` is set; the points that one reach alone
// touches are its free ends, those at the foot of their reach outlets.
SweepNetwork drawn_network(const std::vector<std::array<double, 3>>& points,
                           const std::vector<std::pair<int, int>>& reaches, int section, uint32_t reversed) {
  SweepNetwork n;
  n.points = points;
  for (const auto& [up, down] : reaches) {
    SweepReach r;
    r.up = up;
    r.down = down;
    r.cells = 10;
    r.section = section;
    r.from_up = ((reversed >> n.reaches.size()) & 1u) == 0;
    n.reaches.push_back(r);
    n.node_count += r.cells;
  }
  for (size_t p = 0; p < points.size(); ++p) {
    int32_t touching = 0, reach = 0;
    bool foot = false;
    for (size_t r = 0; r < reaches.size(); ++r)
      for (const int end : {reaches[r].first, reaches[r].second})
        if (end == static_cast<int>(p)) {
          ++touching;
          reach = static_cast<int32_t>(r + 1);
          foot = end == reaches[r].second;
        }
    const bool first_vertex = foot != n.reaches[size_t(reach - 1)].from_up;
    if (touching == 1) n.ends.push_back({reach, first_vertex ? 1 : -1, foot});
  }
  return n;
}

// A steep outlet reach below a flat one drains the nodes beside their junction. What a drained
// node can still pass into the junction is all that the junction passes on: cut on its
// incoming side alone, the junction went on feeding its other reaches with water that never
// came (seeds 1, 3 and 7 of the sweep, 0.1 to 3 % of the outflow). A node fallen dry leaves
// the step, and its reach end with it: the junction balanced that end's last discharge and
// levelled the others on its last level, so that it drew the water of the last stage out of
// an empty node for good (the bifurcation made 8800 m3 in 3000 steps, nine tenths of the
// volume it started with). Reaches in
// line, a confluence and a bifurcation in three orientations of their vectors, with
// rectangular nodes and nodes of a trapezoidal table (the step's two paths), on one thread and
// four.
TEST(River1dNetworkSweep, ADrainedJunctionPassesOnNoMoreThanItReceives) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 3>> points;
    std::vector<std::pair<int, int>> reaches;
    std::vector<double> manning;  // per reach
    std::vector<double> values;   // per free end: an inflow, or an outlet's outflow
  };
  const std::vector<Case> cases = {
      {"in_line", {{0, 0, 0}, {500, 0, 5}, {1000, 0, 5.5}}, {{2, 1}, {1, 0}}, {0.04, 0.013}, {1.0, 0.5}},
      {"confluence", {{0, 0, 0}, {500, 0, 5}, {1000, 300, 5.5}, {1000, -300, 5.5}},
       {{1, 0}, {2, 1}, {3, 1}}, {0.013, 0.04, 0.04}, {1.0, 0.5, 0.2}},
      {"bifurcation", {{0, 0, 0}, {500, 0, 5}, {1000, 0, 5.5}, {0, 400, 0.1}},
       {{2, 1}, {1, 0}, {1, 3}}, {0.04, 0.013, 0.013}, {1.0, 0.4, 0.3}},
  };
  for (const Case& c : cases)
    for (const int section : {0, 12}) {
    // The same network whichever way its vectors run: what it holds and what left it.
    double drawn_down[2] = {0.0, 0.0};
    for (const uint32_t reversed : {0u, 1u, (1u << c.reaches.size()) - 1u}) {
      std::vector<double> states[2];
      for (const int threads : {1, 4}) {
        const std::string name = std::string(c.name) + "_" + std::to_string(reversed) + "_" + std::to_string(section);
        SCOPED_TRACE(name + ", threads " + std::to_string(threads));
        test::RiverThreads t(threads);
        SweepNetwork n = drawn_network(c.points, c.reaches, section, reversed);
        for (size_t r = 0; r < n.reaches.size(); ++r) n.reaches[r].manning = c.manning[r];
        ASSERT_EQ(n.ends.size(), c.values.size());
        std::vector<Condition> conditions;
        for (size_t k = 0; k < n.ends.size(); ++k) {
          const FreeEnd& e = n.ends[k];
          // A discharge above 0 runs along the vector: into the reach at its first vertex.
          const double into = e.end == 1 ? 1.0 : -1.0;
          conditions.push_back({e.reach, e.end, 3, (e.outlet ? -into : into) * c.values[k]});
        }
        const test::RiverFolder f = write_network(
            "drained_junction_" + name + "_" + std::to_string(threads),
            n, [](int32_t, int32_t) { return 0.6; }, conditions, {}, 1e15, 3000, "");
        ConsoleCapture quiet;
        auto network = test::read_folder_network<BALANCED_REACH>(f);
        network->prepare_time_loop();
        const double start = network->volume();
        network->run_time_loop();
        EXPECT_EQ(network->iteration, 3000);
        const double end = network->volume();
        EXPECT_TRUE(test::close(end - start, network->volume_in - network->volume_out,
                                1e-10 * std::max(network->volume_out, start), 0.0))
            << "start " << start << ", end " << end << ", in " << network->volume_in << ", out "
            << network->volume_out;
        for (int32_t i = 1; i <= network->node_count; ++i)
          EXPECT_GE(network->nodes(i)->unknowns(2).start_value, 0.0) << i;
        states[threads == 4] = final_state(*network);
        if (reversed == 0) {
          drawn_down[0] = end;
          drawn_down[1] = network->volume_out;
        } else {
          EXPECT_NEAR(end, drawn_down[0], 1e-9 * drawn_down[0]) << "volume, reversed " << reversed;
          EXPECT_NEAR(network->volume_out, drawn_down[1], 1e-9 * drawn_down[1])
              << "outflow, reversed " << reversed;
        }
      }
      expect_same_bits(states[0], states[1]);
    }
    }
}

// The rows: small networks in the suite, every size up to 50 reaches of 500 cells under the
// label long (NOLT_LONG_RUNS).
std::vector<SweepRow> sweep_rows(int32_t suite_steps, int32_t long_steps) {
  std::vector<SweepRow> rows;
  for (uint64_t seed = 1; seed <= 12; ++seed)
    rows.push_back({seed, static_cast<int32_t>(1 + (seed * 7) % 12), 12, suite_steps, false});
  for (uint64_t seed = 101; seed <= 116; ++seed)
    rows.push_back({seed, static_cast<int32_t>(1 + (seed * 13) % 50), seed % 2 ? 500 : 60, long_steps, true});
  return rows;
}

TEST(River1dNetworkSweep, StillWaterStaysAtRest) {
  for (const SweepRow& row : sweep_rows(2000, 100000)) {
    if (row.long_row != long_runs()) continue;
    SCOPED_TRACE(row_name(row, "still"));
    const StillRun one = run_still(row, 1);
    const StillRun four = run_still(row, 4);
    expect_same_bits(one.state, four.state);
  }
}

TEST(River1dNetworkSweep, VolumeIsWhatCameInLessWhatWentOut) {
  for (const SweepRow& row : sweep_rows(2000, 10000)) {
    if (row.long_row != long_runs()) continue;
    SCOPED_TRACE(row_name(row, "flow"));
    const FlowRun one = run_flow(row, 1);
    const FlowRun four = run_flow(row, 4);
    expect_same_bits(one.state, four.state);
  }
}

// Joints the sweep does not draw: four reaches at one confluence (three tributaries, or two
// in and two out), a reach split round an island into a loop, and tributaries of two cells.
// Inflows at the upstream ends, levels held at the outlets; over 10^4 steps the volume changes
// by what came in less what went out, and whichever way the vectors run (each alone, every
// other one, all) every node holds the same water and carries the same flow, turned.
TEST(River1dNetworkSweep, FourReachJunctionsLoopsAndShortReachesKeepTheirVolumeAndMirror) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 3>> points;
    std::vector<std::pair<int, int>> reaches;
    std::vector<int32_t> cells;
    std::vector<double> values;  // per upstream free end, in the order drawn_network finds them
  };
  const std::vector<Case> cases = {
      {"three_in_one_out", {{0, 0, 0}, {500, 0, 0.5}, {1000, 300, 1.0}, {1000, -300, 1.0}, {1000, 0, 1.0}},
       {{1, 0}, {2, 1}, {3, 1}, {4, 1}}, {10, 10, 10, 10}, {0.2, 0.3, 0.4}},
      {"two_in_two_out", {{0, 0, 0}, {500, 0, 0.5}, {1000, 300, 1.0}, {1000, -300, 1.0}, {0, 300, 0.0}},
       {{1, 0}, {2, 1}, {3, 1}, {1, 4}}, {10, 10, 10, 10}, {0.5, 0.2}},
      {"island_loop", {{0, 0, 0}, {300, 0, 0.3}, {600, 200, 0.6}, {600, -200, 0.6}, {900, 0, 0.9}, {1200, 0, 1.2}},
       {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {4, 3}, {5, 4}}, {10, 10, 10, 10, 10, 10}, {1.0}},
      {"two_cell_tributaries", {{0, 0, 0}, {500, 0, 0.5}, {1000, 300, 1.0}, {1000, -300, 1.0}},
       {{1, 0}, {2, 1}, {3, 1}}, {10, 2, 2}, {0.2, 0.3}},
  };
  for (const Case& c : cases)
    for (const int section : {0, 12}) {
      const uint32_t all = (1u << c.reaches.size()) - 1u;
      std::vector<double> drawn_down;
      for (const uint32_t reversed : {0u, 1u, 2u, 0x55u & all, all}) {
        const std::string name = std::string("joints_") + c.name + "_" + std::to_string(reversed) + "_" + std::to_string(section);
        SCOPED_TRACE(name);
        SweepNetwork n = drawn_network(c.points, c.reaches, section, reversed);
        n.node_count = 0;
        for (size_t r = 0; r < n.reaches.size(); ++r) {
          n.reaches[r].cells = c.cells[r];
          n.node_count += c.cells[r];
        }
        std::vector<Condition> conditions;
        size_t fed = 0;
        for (const FreeEnd& e : n.ends) {
          const double into = e.end == 1 ? 1.0 : -1.0;
          if (e.outlet) {
            conditions.push_back({e.reach, e.end, 2, 0.5 + n.end_bed(e)});
          } else {
            ASSERT_LT(fed, c.values.size());
            conditions.push_back({e.reach, e.end, 3, into * c.values[fed++]});
          }
        }
        ASSERT_EQ(fed, c.values.size());
        const test::RiverFolder f =
            write_network(name, n, [](int32_t, int32_t) { return 0.5; }, conditions, {}, 1e15, 10000, "");
        ConsoleCapture quiet;
        auto network = test::read_folder_network<BALANCED_REACH>(f);
        network->prepare_time_loop();
        const double start = network->volume();
        network->run_time_loop();
        ASSERT_EQ(network->iteration, 10000);
        const double end = network->volume();
        EXPECT_TRUE(test::close(end - start, network->volume_in - network->volume_out,
                                1e-10 * std::max(network->volume_out, start), 0.0))
            << "start " << start << ", end " << end << ", in " << network->volume_in << ", out "
            << network->volume_out;
        // Node by node along each reach drawn down its bed: area and downstream discharge.
        std::vector<double> state;
        for (int32_t r = 1; r <= static_cast<int32_t>(n.reaches.size()); ++r) {
          const SweepReach& reach = n.reaches[size_t(r - 1)];
          for (int32_t s = 1; s <= reach.cells; ++s) {
            const NODE_1D_FV& node = network->node_of_segment(1, r, reach.from_up ? s : reach.cells + 1 - s);
            EXPECT_GE(node.unknowns(2).start_value, 0.0) << "reach " << r << ", segment " << s;
            state.push_back(node.unknowns(2).start_value);
            state.push_back((reach.from_up ? 1.0 : -1.0) * node.unknowns(3).start_value);
          }
        }
        if (reversed == 0) {
          drawn_down = state;
          continue;
        }
        ASSERT_EQ(state.size(), drawn_down.size());
        for (size_t k = 0; k < state.size(); ++k)
          EXPECT_NEAR(state[k], drawn_down[k], 1e-8 * std::max(1.0, std::abs(drawn_down[k])))
              << (k % 2 ? "discharge" : "area") << " of value " << k / 2;
      }
    }
}

// A withdrawal along a confluence: a lateral zone drawing 0.1, 0.6 or 5 m3/s (the reaches
// bring 0.5) from the outlet reach's node beside the junction, a tributary's last node before
// it, a node inside the outlet reach or the outlet's node, over 10^4 steps to a free outlet.
// The zone's record holds what was taken, never more than asked (never water given), the
// volume changes by what came in less what left, was taken or cleared, no node holds less
// than nothing, and the vectors drawn up their beds give the same volumes.
TEST(River1dNetworkSweep, AWithdrawalBesideAJunctionTakesNoMoreThanTheWaterThere) {
  const std::vector<std::array<double, 3>> points = {{0, 0, 0}, {500, 0, 0.5}, {1000, 300, 1.0}, {1000, -300, 1.0}};
  const std::vector<std::pair<int, int>> reaches = {{1, 0}, {2, 1}, {3, 1}};
  struct Place {
    int32_t reach;
    int32_t segment;  // counted down the bed, of 10
  };
  for (const double take : {0.1, 0.6, 5.0})
    for (const Place place : {Place{1, 1}, Place{2, 10}, Place{1, 5}, Place{1, 10}})
      for (const int section : {0, 12}) {
        std::vector<double> drawn_down;
        for (const uint32_t reversed : {0u, 1u, 2u, 7u}) {
          const std::string name = "withdrawal_" + std::to_string(take) + "_" + std::to_string(place.reach) + "_" +
                                   std::to_string(place.segment) + "_" + std::to_string(reversed) + "_" +
                                   std::to_string(section);
          SCOPED_TRACE(name);
          SweepNetwork n = drawn_network(points, reaches, section, reversed);
          std::vector<Condition> conditions;
          const double inflows[] = {0.2, 0.3};
          size_t fed = 0;
          for (const FreeEnd& e : n.ends) {
            const double into = e.end == 1 ? 1.0 : -1.0;
            if (e.outlet) {
              conditions.push_back({e.reach, e.end, 5, 0.0});
            } else {
              ASSERT_LT(fed, 2u);
              conditions.push_back({e.reach, e.end, 3, into * inflows[fed++]});
            }
          }
          const test::RiverFolder f =
              write_network(name, n, [](int32_t, int32_t) { return 0.3; }, conditions, {}, 1e15, 10000, "");
          ConsoleCapture quiet;
          auto network = test::read_folder_network<BALANCED_REACH>(f);
          const SweepReach& reach = n.reaches[size_t(place.reach - 1)];
          NODE_1D_FV* node =
              &network->node_of_segment(1, place.reach, reach.from_up ? place.segment : reach.cells + 1 - place.segment);
          test::feed_nodes(*network, {{node, -take}});
          network->find_computed_nodes_and_borders_1d();
          network->prepare_time_loop();
          const double start = network->volume();
          const double cleared_start = network->cleared_volume_1d();
          network->run_time_loop();
          ASSERT_EQ(network->iteration, 10000);
          const double end = network->volume();
          const double taken = recorded_volume(network->variable_infiltration_zones(1));
          const double cleared = network->cleared_volume_1d() - cleared_start;
          const double error = (end - start) - (network->volume_in - network->volume_out + taken - cleared);
          EXPECT_LE(std::abs(error), 1e-10 * (start + network->volume_in))
              << "start " << start << ", end " << end << ", in " << network->volume_in << ", out "
              << network->volume_out << ", taken " << taken << ", cleared " << cleared;
          EXPECT_LE(taken, 0.0);
          EXPECT_GE(taken, -take * network->current_time * (1.0 + 1e-12));
          for (int32_t i = 1; i <= network->node_count; ++i)
            EXPECT_GE(network->nodes(i)->unknowns(2).start_value, 0.0) << "node " << i;
          const std::vector<double> state = {end, network->volume_out, taken};
          if (reversed == 0) {
            drawn_down = state;
            continue;
          }
          for (size_t k = 0; k < state.size(); ++k)
            EXPECT_NEAR(state[k], drawn_down[k], 1e-8 * std::max(1.0, std::abs(drawn_down[k]))) << "value " << k;
        }
      }
}

// A dry tributary wetted from its confluence and drained again: reach 3 dry and closed at its
// head, reach 2 bringing 0.2 m3/s, the outlet's level rising from 0.3 to 2.5 m over the
// tributary's bed (0.5 to 1 m) and falling to 0.05 m, over 10^4 steps. The volume changes by
// what came in (through the outlet too) less what left or was cleared, and whichever way the
// vectors run the network ends with the same water, the same outflow and the same water left
// in the tributary.
TEST(River1dNetworkSweep, ADryTributaryWettedFromItsJunctionAndDrainedKeepsItsVolume) {
  const std::vector<std::array<double, 3>> points = {{0, 0, 0}, {500, 0, 0.5}, {1000, 300, 1.0}, {1000, -300, 1.0}};
  const std::vector<std::pair<int, int>> reaches = {{1, 0}, {2, 1}, {3, 1}};
  for (const int section : {0, 12}) {
    std::vector<double> drawn_down;
    for (uint32_t reversed = 0; reversed < 8; ++reversed) {
      const std::string name = "rewet_" + std::to_string(reversed) + "_" + std::to_string(section);
      SCOPED_TRACE(name);
      SweepNetwork n = drawn_network(points, reaches, section, reversed);
      std::vector<Condition> conditions;
      for (const FreeEnd& e : n.ends) {
        const double into = e.end == 1 ? 1.0 : -1.0;
        if (e.outlet) {
          conditions.push_back({e.reach, e.end, 21, 0.0});
        } else if (e.reach == 2) {
          conditions.push_back({e.reach, e.end, 3, into * 0.2});
        } else {
          conditions.push_back({e.reach, e.end, 99, 0.0});
        }
      }
      const test::RiverFolder f =
          write_network(name, n, [](int32_t r, int32_t) { return r == 3 ? 0.0 : 0.3; }, conditions, {}, 1e15, 10000,
                        "4\n0 0.3\n10000 2.5\n30000 0.05\n1e15 0.05\n");
      ConsoleCapture quiet;
      auto network = test::read_folder_network<BALANCED_REACH>(f);
      network->prepare_time_loop();
      const double start = network->volume();
      const double cleared_start = network->cleared_volume_1d();
      network->run_time_loop();
      ASSERT_EQ(network->iteration, 10000);
      const double end = network->volume();
      const double cleared = network->cleared_volume_1d() - cleared_start;
      const double error = (end - start) - (network->volume_in - network->volume_out - cleared);
      EXPECT_LE(std::abs(error), 1e-10 * (start + network->volume_in + network->volume_out))
          << "start " << start << ", end " << end << ", in " << network->volume_in << ", out "
          << network->volume_out << ", cleared " << cleared;
      double tributary = 0.0;
      for (int32_t s = 1; s <= 10; ++s) {
        const NODE_1D_FV& node = network->node_of_segment(1, 3, s);
        EXPECT_GE(node.unknowns(2).start_value, 0.0) << "segment " << s;
        tributary += node.unknowns(2).start_value * node.length;
      }
      const std::vector<double> state = {end, network->volume_out, tributary};
      if (reversed == 0) {
        // The outlet's rise came in and reached the tributary, which started dry.
        EXPECT_GT(network->volume_in, 0.2 * network->current_time);
        EXPECT_GT(tributary, 0.0);
        drawn_down = state;
        continue;
      }
      for (size_t k = 0; k < state.size(); ++k)
        EXPECT_NEAR(state[k], drawn_down[k], 1e-8 * std::max(1.0, std::abs(drawn_down[k]))) << "value " << k;
    }
  }
}

}  // namespace
}  // namespace nolt
