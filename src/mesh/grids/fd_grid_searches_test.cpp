// Flood fills, the neighbourhood within a distance and the integral along a grid line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "mesh/grids/fd_grid_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// Union-find over cell numbers.
struct Components {
  explicit Components(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), size_t{0}); }
  size_t find(size_t a) {
    while (parent[a] != a) a = parent[a] = parent[parent[a]];
    return a;
  }
  void join(size_t a, size_t b) { parent[find(a)] = find(b); }
  std::vector<size_t> parent;
};

// A grid of unit cells from a random mask (cells active with probability p), its nodes made
// and listed in all_nodes.
void random_grid(MESH_2D_FD& grid, std::vector<char>& mask, int32_t nx, int32_t ny, double p,
                 unsigned seed) {
  std::mt19937 random(seed);
  std::bernoulli_distribution active(p);
  mask.assign(static_cast<size_t>(nx * ny), 0);
  for (char& m : mask) m = active(random);
  test::mask_grid(grid, test::grid_header(nx, ny, 1.0, 1.0, 0.0, 0.0), [&](int32_t i, int32_t j) {
    return mask[static_cast<size_t>((j - 1) * nx + i - 1)] ? 1.0f : 0.0f;
  });
}

TEST(GridSearches, FillCountsTheSeedsComponentOnRandomMasks) {
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    const int32_t nx = 37, ny = 23;
    MESH_2D_FD grid;
    std::vector<char> mask;
    random_grid(grid, mask, nx, ny, 0.6, seed);
    Components c(mask.size());
    const auto at = [&](int32_t i, int32_t j) { return static_cast<size_t>((j - 1) * nx + i - 1); };
    for (int32_t j = 1; j <= ny; ++j) {
      for (int32_t i = 1; i <= nx; ++i) {
        if (!mask[at(i, j)]) continue;
        if (i < nx && mask[at(i + 1, j)]) c.join(at(i, j), at(i + 1, j));
        if (j < ny && mask[at(i, j + 1)]) c.join(at(i, j), at(i, j + 1));
      }
    }
    for (int32_t trial = 1; trial <= grid.all_nodes.count; trial += 17) {
      NODE_2D_FD& start = grid.all_nodes.at(trial);
      int32_t count = -1;
      const int32_t n = grid.flood_fill_from_node_2d_fd(start, &count);
      size_t expected = 0;
      for (size_t k = 0; k < mask.size(); ++k) {
        expected += mask[k] && c.find(k) == c.find(at(start.i, start.j));
      }
      EXPECT_EQ(n, static_cast<int32_t>(expected)) << seed << " " << trial;
      EXPECT_EQ(count, n);
      ASSERT_EQ(grid.work_list.count, n);
      // Numbered from the last node reached (1) back to the seed (n); nodes outside: 0.
      EXPECT_EQ(start.region(), n);
      EXPECT_EQ(grid.work_list.at(n).region(), 1);
      int32_t reached = 0;
      for (int32_t p = 1; p <= grid.all_nodes.count; ++p) reached += grid.all_nodes.at(p).region() > 0;
      EXPECT_EQ(reached, n);
    }
  }
}

TEST(GridSearches, ThreeDimensionalFillCountsTheSixConnectedComponent) {
  const int32_t nx = 9, ny = 8, nz = 7;
  HEADER_NOLT_ARRAY h = test::grid_header(nx, ny, 1.0, 1.0, 0.0, 0.0);
  h.nbz = nz;
  h.dz = 1.0;
  NOLT_REAL_3D values;
  values.init_from_header_real_3d(h);
  std::mt19937 random(11);
  std::bernoulli_distribution active(0.45);
  const auto at = [&](int32_t x, int32_t y, int32_t z) {
    return static_cast<size_t>(((z - 1) * ny + (y - 1)) * nx + x - 1);
  };
  std::vector<char> mask(static_cast<size_t>(nx * ny * nz));
  for (int32_t z = 1; z <= nz; ++z)
    for (int32_t y = 1; y <= ny; ++y)
      for (int32_t x = 1; x <= nx; ++x) {
        mask[at(x, y, z)] = active(random);
        values.values(x, y, z) = mask[at(x, y, z)] ? 1.0f : 0.0f;
      }
  MESH_3D_FD box;
  box.set_mesh_from_header(h);
  box.fill_nap_from_array_3d(values);
  box.create_nodes_3d_fd();
  Components c(mask.size());
  for (int32_t z = 1; z <= nz; ++z)
    for (int32_t y = 1; y <= ny; ++y)
      for (int32_t x = 1; x <= nx; ++x) {
        if (!mask[at(x, y, z)]) continue;
        if (x < nx && mask[at(x + 1, y, z)]) c.join(at(x, y, z), at(x + 1, y, z));
        if (y < ny && mask[at(x, y + 1, z)]) c.join(at(x, y, z), at(x, y + 1, z));
        if (z < nz && mask[at(x, y, z + 1)]) c.join(at(x, y, z), at(x, y, z + 1));
      }
  std::set<size_t> tried;
  for (int64_t e = 1; e <= box.grid_nodes.size(); e += 7) {
    NODE_3D_FD& seed = *box.grid_nodes(e);
    const size_t root = c.find(at(seed.i, seed.j, seed.k()));
    size_t expected = 0;
    for (size_t k = 0; k < mask.size(); ++k) expected += mask[k] && c.find(k) == root;
    EXPECT_EQ(flood_fill_from_node_3d_fd(box, seed), static_cast<int32_t>(expected));
    EXPECT_EQ(seed.region(), static_cast<int32_t>(expected));
    EXPECT_EQ(box.work_list.increment,
              static_cast<int32_t>(std::ceil(box.active_cell_count / 6.0)));
    tried.insert(root);
  }
  EXPECT_GT(tried.size(), 2u);
}

// Nodes laid by hand on a grid of 2 x 1 m cells.
struct Line {
  MESH_2D_FD grid;
  std::vector<std::unique_ptr<NODE_2D_FD>> nodes;

  Line() {
    grid.dx = 2.0;
    grid.dy = 1.0;
  }
  NODE_2D_FD& add(double x, double y, uint8_t status = 0) {
    nodes.push_back(std::make_unique<NODE_2D_FD>());
    NODE_2D_FD& n = *nodes.back();
    n.set_place(x, y);
    n.status = status;
    n.init_node_2d_fd(3);
    grid.all_nodes.add_node_to_list_2d_fd(n);
    grid.all_node_total = grid.all_nodes.count;
    return n;
  }
};

using test::link_x;
using test::link_y;

TEST(GridSearches, FillsOfTheParts) {
  Line l;
  l.grid.all_nodes.init_list_of_nodes_2d_fd();
  NODE_2D_FD& a = l.add(1, 0);
  NODE_2D_FD& b = l.add(3, 0);
  NODE_2D_FD& c = l.add(5, 0);
  NODE_2D_FD& lone = l.add(9, 9);
  link_x(a, b);
  link_x(b, c);
  EXPECT_EQ(l.grid.flood_fill_from_node_2d_fd(lone), 1);
  EXPECT_EQ(lone.region(), 1);
  EXPECT_EQ(a.region(), 0);
  EXPECT_EQ(l.grid.flood_fill_from_node_2d_fd(a), 3);
  EXPECT_EQ(std::vector<int32_t>({a.region(), b.region(), c.region(), lone.region()}),
            (std::vector<int32_t>{3, 2, 1, 0}));
  EXPECT_EQ(l.grid.work_list.increment, 1);  // ceil(0.25 x 4)
  // The filtered fill never enters a node of status 2; the seed is taken whatever its status.
  a.status = 2;
  c.status = 2;
  EXPECT_EQ(l.grid.flood_fill_from_node_filtered_2d_fd(b), 1);
  EXPECT_EQ(l.grid.flood_fill_from_node_filtered_2d_fd(a), 2);
  EXPECT_EQ(l.grid.flood_fill_from_node_2d_fd(b), 3);
}

TEST(GridSearches, NodesWithinADistance) {
  // A 5 x 5 block of nodes 2 m apart in x and 1 m in y, linked; node (3, 3) at (4, 2).
  Line l;
  l.grid.all_nodes.init_list_of_nodes_2d_fd();
  NODE_2D_FD* block[6][6] = {};
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) block[i][j] = &l.add(2.0 * (i - 1), 1.0 * (j - 1));
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) {
      if (i < 5) link_x(*block[i][j], *block[i + 1][j]);
      if (j < 5) link_y(*block[i][j], *block[i][j + 1]);
    }
  NODE_2D_FD& centre = *block[3][3];
  const auto collect = [&](double d) {
    DYNAMIC_LIST_OF_NODES_2D_FD list;
    list.init_list_of_nodes_2d_fd();
    collect_nodes_within_distance_2d_fd(centre, list, d);
    std::set<const NODE_2D_FD*> found;
    for (int32_t p = 1; p <= list.count; ++p) {
      EXPECT_EQ(list.at(p).visited, 0);
      found.insert(&list.at(p));
    }
    EXPECT_EQ(found.size(), static_cast<size_t>(list.count));  // no node twice
    EXPECT_EQ(&list.at(1), &centre);
    return found;
  };
  EXPECT_EQ(collect(0.0).size(), 1u);
  // A distance that is no number holds no node within it: the node alone.
  EXPECT_EQ(collect(std::nan("")).size(), 1u);
  // Exactly at d: the four at one row or two columns, and the diagonal at sqrt(5).
  EXPECT_EQ(collect(1.0).size(), 3u);
  EXPECT_EQ(collect(2.0).size(), 7u);  // (3, 1..5) and (2, 3), (4, 3)
  EXPECT_EQ(collect(std::sqrt(5.0)).size(), 11u);
  // Border nodes are never included, and the search does not pass through them.
  block[3][4]->border_flag = 1;
  const std::set<const NODE_2D_FD*> without = collect(2.0);
  EXPECT_EQ(without.size(), 5u);
  EXPECT_EQ(without.count(block[3][4]), 0u);
  EXPECT_EQ(without.count(block[3][5]), 0u);
  // A node at the same position counts at d = 0.
  NODE_2D_FD& twin = l.add(4.0, 2.0);
  block[3][4]->border_flag = 0;
  centre.north = &twin;
  EXPECT_EQ(collect(0.0).size(), 2u);
}

TEST(GridSearches, IntegralAlongAGridLine) {
  // Four nodes along a row: a border node at x = 0.5, cell nodes at 2, 4, 6 (dx 2); values
  // 1 everywhere, then u = x.
  Line l;
  l.grid.all_nodes.init_list_of_nodes_2d_fd();
  NODE_2D_FD& border = l.add(0.5, 0.0, 255);
  NODE_2D_FD& a = l.add(2.0, 0.0, 1);
  NODE_2D_FD& b = l.add(4.0, 0.0, 0);
  NODE_2D_FD& c = l.add(6.0, 0.0, 1);
  link_x(border, a);
  link_x(a, b);
  link_x(b, c);
  for (auto& n : l.nodes) n->values(2) = 1.0;
  struct Case {
    NODE_2D_FD* start;
    int8_t direction;
    NODE_2D_FD* stop;
    double expected;
  };
  const std::vector<Case> cases = {
      {&border, 2, nullptr, 5.5 - 0.25},  // to the end of the line: its length
      {&border, 2, &b, 3.5 - 0.25},       // the stop node is the last integrated
      {&c, 1, nullptr, 5.5 - 0.25},
      {&a, 2, &b, 2.0 - 0.25},            // T the start's neighbour: one segment
      {&c, 2, nullptr, -0.25},            // no link that way
      {&a, 3, nullptr, -0.25},
      {&a, 7, nullptr, -0.25},            // no such direction
      {&a, 2, &c, 4.0 - 0.25},            // T without a next node: to the end
  };
  for (const Case& k : cases) {
    EXPECT_TRUE(test::close(
        l.grid.integrate_along_grid_direction_2d_fd(*k.start, 2, k.direction, 0.25, k.stop),
        k.expected, 1e-14, 1e-14));
  }
  for (auto& n : l.nodes) n->values(2) = n->place().x;
  // Trapezoids: exact for a linear value, (6^2 - 0.5^2) / 2.
  EXPECT_TRUE(test::close(l.grid.integrate_along_grid_direction_2d_fd(border, 2, 2, 0.0),
                          (36.0 - 0.25) / 2.0, 1e-13, 1e-14));
  // Along y with dy 1.
  NODE_2D_FD& up = l.add(4.0, 3.0, 255);
  link_y(b, up);
  for (auto& n : l.nodes) n->values(2) = 1.0;
  EXPECT_TRUE(test::close(l.grid.integrate_along_grid_direction_2d_fd(b, 2, 4, 0.0), 3.0, 1e-14, 0));
}

}  // namespace
}  // namespace nolt
