// The nearest-node search against a brute-force search and against scipy's k-d tree
// (scipy.spatial.cKDTree) on random networks, and its edge cases.

#include "network_studies/client_shapefiles/node_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "allocation_count.hpp"
#include "core/process/run_command.hpp"
#include "network_studies/client_shapefiles/client_shapefiles_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NODE_AT;

struct FOUND {
  int32_t number = -1;
  double distance = 0.0;
};

FOUND search(const VERTEX& p, double radius, const Array1<double>& x, const Array1<double>& y,
             const Array1<int32_t>& numbers) {
  Array1<double> z(x.size());
  z.fill(0.0);
  FOUND f;
  find_nearest_node(p, radius, f.distance, f.number, x, y, z, numbers);
  return f;
}

VERTEX point(double x, double y) {
  VERTEX v;
  v.set_vertex(x, y);
  return v;
}

// The nearest chamber of first..last strictly within the radius, by looking at all of them;
// of coincident chambers the lower number.
FOUND brute_force(const NETWORK_BERNOULLI& net, int32_t first, int32_t last, double px, double py,
                  double radius) {
  FOUND f{-1, radius};
  for (int32_t k = first; k <= last; ++k) {
    const VERTEX& c = net.chamber_slots(k)->position;
    const double d = std::hypot(c.x - px, c.y - py);
    if (d < f.distance) f = {k, d};
  }
  return f;
}

class ClientNearestNode : public ::testing::Test {
 protected:
  // 20 reservoirs, 4 closed chambers and 300 junctions on [0, 1000]^2; every tenth junction
  // repeats the position of the one before it.
  void SetUp() override {
    std::mt19937_64 random(113);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    std::vector<NODE_AT> reservoirs, closed, junctions;
    for (int k = 0; k < 20; ++k)
      reservoirs.push_back({"R" + std::to_string(k), u(random), u(random)});
    for (int k = 0; k < 4; ++k) closed.push_back({"C" + std::to_string(k), u(random), u(random)});
    for (int k = 0; k < 300; ++k) {
      if (k % 10 == 9) {
        junctions.push_back(junctions.back());
        junctions.back().name = "J" + std::to_string(k);
      } else {
        junctions.push_back({"J" + std::to_string(k), u(random), u(random)});
      }
    }
    test::build_located_network(net, reservoirs, closed, junctions);
    std::uniform_real_distribution<double> q(-200.0, 1200.0);
    for (int k = 0; k < 500; ++k) queries.push_back({q(random), q(random)});
    // Queries right on coincident junctions.
    for (int32_t k = 24 + 10; k <= 24 + 40; k += 10) {
      queries.push_back({net.chamber(k).position.x, net.chamber(k).position.y});
    }
    sort_node_coordinates(net, rx, ry, rn, ox, oy, on);
  }

  NETWORK_BERNOULLI net;
  std::vector<std::pair<double, double>> queries;
  Array1<double> rx, ry, ox, oy;
  Array1<int32_t> rn, on;
};

TEST_F(ClientNearestNode, TablesHoldTheirNodesSortedByXThenY) {
  ASSERT_EQ(rx.size(), 20);
  ASSERT_EQ(ox.size(), 304);
  for (const auto& [x, y, numbers, first] :
       {std::tuple{&rx, &ry, &rn, 1}, std::tuple{&ox, &oy, &on, 21}}) {
    std::vector<int32_t> seen;
    for (int32_t i = 1; i <= x->size(); ++i) {
      const int32_t k = (*numbers)(i);
      seen.push_back(k);
      EXPECT_EQ((*x)(i), net.chamber(k).position.x);
      EXPECT_EQ((*y)(i), net.chamber(k).position.y);
      if (i > 1) {
        const bool ordered =
            (*x)(i - 1) < (*x)(i) || ((*x)(i - 1) == (*x)(i) && (*y)(i - 1) <= (*y)(i));
        EXPECT_TRUE(ordered) << "row " << i;
      }
    }
    std::sort(seen.begin(), seen.end());
    for (size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], first + int32_t(k));
  }
}

TEST_F(ClientNearestNode, FindsTheBruteForceNearestWithinTheRadius) {
  int32_t found = 0, none = 0;
  for (const double radius : {60.0, 250.0}) {
    for (const auto& [px, py] : queries) {
      const FOUND a = search(point(px, py), radius, ox, oy, on);
      const FOUND b = brute_force(net, 21, net.chamber_count, px, py, radius);
      ASSERT_EQ(a.number, b.number) << px << " " << py << " radius " << radius;
      EXPECT_TRUE(test::close(a.distance, b.distance, 1e-9, 1e-12));
      (a.number > 0 ? found : none) += 1;
      const FOUND r = search(point(px, py), radius, rx, ry, rn);
      const FOUND s = brute_force(net, 1, 20, px, py, radius);
      ASSERT_EQ(r.number, s.number) << px << " " << py;
    }
  }
  // Both outcomes are met often.
  EXPECT_GT(found, 300);
  EXPECT_GT(none, 100);
}

TEST_F(ClientNearestNode, MatchesScipyKdTree) {
  const char* python = "/usr/bin/python3";
  if (!program_available(python)) python = "python3";
  const std::string probe = "import scipy.spatial";
  if (run_command(python, {"-c", probe}) != 0) GTEST_SKIP() << "no python3 with scipy";
  {
    std::ofstream nodes("nodes.txt"), points("points.txt");
    nodes.precision(17);
    points.precision(17);
    for (int32_t k = 21; k <= net.chamber_count; ++k) {
      nodes << net.chamber(k).position.x << " " << net.chamber(k).position.y << "\n";
    }
    for (const auto& [px, py] : queries) points << px << " " << py << "\n";
  }
  const double radius = 60.0;
  const std::string script =
      "import sys, numpy as np\n"
      "from scipy.spatial import cKDTree\n"
      "nodes = np.loadtxt('nodes.txt'); points = np.loadtxt('points.txt')\n"
      "d, i = cKDTree(nodes).query(points, k=1, distance_upper_bound=float(sys.argv[1]))\n"
      "for a, b in zip(d, i):\n"
      "    print(repr(float(a)), -1 if np.isinf(a) else int(b))\n";
  std::string out;
  ASSERT_EQ(run_command_capture(python, {"-c", script, "60"}, out), 0);
  std::istringstream in(out);
  int32_t compared = 0;
  for (const auto& [px, py] : queries) {
    std::string d;
    int32_t row = 0;
    ASSERT_TRUE(in >> d >> row);
    const FOUND a = search(point(px, py), radius, ox, oy, on);
    if (row < 0) {
      EXPECT_EQ(a.number, -1) << px << " " << py;
      continue;
    }
    ASSERT_GT(a.number, 0) << px << " " << py;
    // scipy may pick either of two coincident nodes: the positions agree.
    const VERTEX& mine = net.chamber(a.number).position;
    const VERTEX& theirs = net.chamber(21 + row).position;
    EXPECT_EQ(mine.x, theirs.x);
    EXPECT_EQ(mine.y, theirs.y);
    EXPECT_TRUE(test::close(a.distance, std::stod(d), 1e-9, 1e-12));
    ++compared;
  }
  EXPECT_GT(compared, 150);
}

TEST_F(ClientNearestNode, CoincidentNodesGiveTheLowerNumber) {
  for (int32_t k = 24 + 10; k <= 24 + 40; k += 10) {
    const VERTEX& c = net.chamber(k).position;
    const FOUND a = search(point(c.x, c.y), 1.0, ox, oy, on);
    EXPECT_EQ(a.number, k - 1) << "junction " << k << " repeats " << k - 1;
    EXPECT_EQ(a.distance, 0.0);
  }
}

TEST_F(ClientNearestNode, AQueryAllocatesNothing) {
  if (!test::counting_allocations) GTEST_SKIP() << "allocations are not counted here";
  Array1<double> z(ox.size());
  z.fill(0.0);
  double distance = 0.0;
  int32_t number = -1;
  const VERTEX p = point(500.0, 500.0);
  const long before = test::allocation_count.load();
  for (int k = 0; k < 100; ++k) find_nearest_node(p, 250.0, distance, number, ox, oy, z, on);
  EXPECT_EQ(test::allocation_count.load(), before);
}

// Small tables of the edge cases: (x, y) of each node, the query and the radius, the chamber
// found (-1 none) and its distance.
struct EDGE_CASE {
  const char* what;
  std::vector<std::pair<double, double>> nodes;
  VERTEX query;
  double radius;
  int32_t number;
  double distance;
};

TEST(ClientNearestNodeEdges, SmallTables) {
  VERTEX above;
  above.set_vertex(2.0, 3.0, 5.0);
  const std::vector<EDGE_CASE> cases = {
      {"empty table", {}, point(0, 0), 7.0, -1, 7.0},
      {"node exactly at the radius", {{3.0, 4.0}}, point(0, 0), 5.0, -1, 5.0},
      {"far left node, nearer node to the right",
       {{-100.0, 0.0}, {0.5, 0.0}},
       point(0, 0),
       10.0,
       2,
       0.5},
      {"coincident nodes", {{1.0, 1.0}, {1.0, 1.0}}, point(1, 2), 10.0, 1, 1.0},
      {"three-coordinate point above a node", {{2.0, 3.0}}, above, 10.0, 1, 5.0},
      {"equal x, nearer y wins", {{0.0, 5.0}, {0.0, -1.0}}, point(0, 0), 10.0, 2, 1.0},
  };
  for (const EDGE_CASE& c : cases) {
    std::vector<NODE_AT> junctions;
    for (const auto& [x, y] : c.nodes) junctions.push_back({"J", x, y});
    NETWORK_BERNOULLI net;
    test::build_located_network(net, {}, {}, junctions);
    NODE_COORDINATE_TABLES tables(net);
    double distance = -1.0;
    const int32_t number = tables.nearest_other_node(c.query, c.radius, distance);
    EXPECT_EQ(number, c.number) << c.what;
    EXPECT_EQ(distance, c.distance) << c.what;
    EXPECT_EQ(tables.reservoir_x.size(), 0) << c.what << ": a network without reservoirs";
  }
}

TEST(ClientNearestNodeEdges, NetworkOfReservoirsOnly) {
  NETWORK_BERNOULLI net;
  test::build_located_network(net, {{"A", 0, 0}, {"B", 3, 0}}, {}, {});
  NODE_COORDINATE_TABLES tables(net);
  EXPECT_EQ(tables.other_x.size(), 0);
  double distance = 0.0;
  EXPECT_EQ(tables.nearest_other_node(point(0, 0), 10.0, distance), -1);
  EXPECT_EQ(distance, 10.0);
  EXPECT_EQ(tables.nearest_reservoir(point(2.5, 0), 10.0, distance), 2);
  EXPECT_EQ(distance, 0.5);
}

}  // namespace
}  // namespace nolt
