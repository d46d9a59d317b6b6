#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/process/run_command.hpp"
#include "fv1d/fast_marching/fast_marching.hpp"
#include "fv1d/fast_marching/fmm_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::node_at;

struct Segment {
  double x1, y1, x2, y2;
};

// The segments of an ".iso" file: four fields of 10 characters per line.
std::vector<Segment> read_iso(const std::string& text) {
  std::vector<Segment> segments;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    EXPECT_EQ(line.size(), 40u) << line;
    if (line.size() != 40) continue;
    double v[4];
    for (int k = 0; k < 4; ++k) v[k] = std::stod(line.substr(static_cast<size_t>(10 * k), 10));
    segments.push_back({v[0], v[1], v[2], v[3]});
  }
  return segments;
}

// A grid of n x m cells of size h at (ox, oy) whose nodes hold level(x, y) of their centres.
std::unique_ptr<FAST_MARCHING> level_grid(int32_t n, int32_t m, double h, double ox, double oy,
                                          const std::function<double(double, double)>& level) {
  auto grid = std::make_unique<FAST_MARCHING>();
  grid->initialise_fast_marching(test::code_array(n, m, h, [](int, int) { return 1; }, ox, oy));
  grid->create_links();
  for (int32_t p = 1; p <= grid->nb_nodes; ++p) {
    FMM_NODE& node = *grid->nodes_by_code(1)(p);
    node.values(3) = level(node.place().x, node.place().y);
  }
  return grid;
}

TEST(FastMarchingIsolines, MatchGdalContour) {
  if (!program_available("gdal_contour")) GTEST_SKIP() << "gdal_contour is not installed";
  // An ellipse of level 6 well inside the grid, no saddle.
  const int32_t n = 40;
  const int32_t m = 30;
  const double h = 0.25;
  const auto level = [](double x, double y) {
    return (x - 5.1) * (x - 5.1) + 2.0 * (y - 3.7) * (y - 3.7) + 0.3 * x * y;
  };
  auto grid = level_grid(n, m, h, 0.0, 0.0, level);
  const std::string base = (test::temp_dir() / "front").string();
  grid->write_isolines_iso(6.0, base);
  const auto segments = read_iso(test::read_file(base + ".iso"));
  ASSERT_GT(segments.size(), 20u);

  // The same nodes as an ESRI ASCII grid (rows from the top), cell centres on the nodes.
  std::ostringstream asc;
  asc.precision(17);
  asc << "ncols " << n << "\nnrows " << m << "\nxllcorner 0\nyllcorner 0\ncellsize " << h << "\n";
  for (int32_t j = m; j >= 1; --j) {
    for (int32_t i = 1; i <= n; ++i) asc << node_at(*grid, i, j)->values(3) << (i < n ? " " : "\n");
  }
  const std::string asc_name = (test::temp_dir() / "level.asc").string();
  const std::string csv_name = (test::temp_dir() / "contour.csv").string();
  test::write_file(asc_name, asc.str());
  ASSERT_EQ(run_command("gdal_contour", {"-q", "-fl", "6", "-f", "CSV", "-lco", "GEOMETRY=AS_WKT",
                                         asc_name, csv_name}),
            0);
  const std::string csv = test::read_file(csv_name);
  std::vector<std::array<double, 2>> vertices;
  double gdal_length = 0.0;
  const std::regex line_re("LINESTRING \\(([^)]*)\\)");
  for (auto it = std::sregex_iterator(csv.begin(), csv.end(), line_re); it != std::sregex_iterator();
       ++it) {
    std::istringstream points((*it)[1].str());
    std::string pair;
    bool first = true;
    std::array<double, 2> previous{};
    while (std::getline(points, pair, ',')) {
      std::istringstream xy(pair);
      std::array<double, 2> v{};
      xy >> v[0] >> v[1];
      if (!first) gdal_length += std::hypot(v[0] - previous[0], v[1] - previous[1]);
      vertices.push_back(v);
      previous = v;
      first = false;
    }
  }
  ASSERT_FALSE(vertices.empty()) << csv;
  double length = 0.0;
  for (const Segment& s : segments) {
    length += std::hypot(s.x2 - s.x1, s.y2 - s.y1);
    for (const auto& end : {std::array<double, 2>{s.x1, s.y1}, std::array<double, 2>{s.x2, s.y2}}) {
      double nearest = 1e30;
      for (const auto& v : vertices) nearest = std::min(nearest, std::hypot(v[0] - end[0], v[1] - end[1]));
      EXPECT_LE(nearest, 1e-5) << end[0] << " " << end[1];
    }
  }
  EXPECT_TRUE(test::close(length, gdal_length, 0, 1e-4));
}

TEST(FastMarchingIsolines, SquareCasesAndTheirSegments) {
  struct Case {
    const char* name;
    std::array<double, 4> corners;  // d0 (P), d1 (E), d2 (NE), d3 (N) at level 0
    std::string expected;
  };
  // One square of 1 m whose lower-left node is at (0.5, 0.5).
  const std::vector<Case> cases{
      {"all above", {1, 0, 2, 3}, ""},
      {"all below", {-1, -2, -3, -4}, ""},
      {"P on the level", {0, -1, -1, -1}, "   0.50000   0.50000   0.50000   0.50000\n"},
      {"K 6", {-1, 1, 1, -1}, "   1.00000   0.50000   1.00000   1.50000\n"},
      {"saddle Z > 0", {2, -1, 1, -1},
       "   0.50000   1.16667   1.16667   0.50000\n   1.50000   1.00000   1.00000   1.50000\n"},
      {"saddle Z < 0", {-1, 2, -1, 2},
       "   0.50000   0.83333   1.16667   1.50000\n   1.50000   1.16667   0.83333   0.50000\n"},
      {"saddle Z = 0", {1, -1, 1, -1},
       "   0.50000   1.00000   1.00000   0.50000\n   1.50000   1.00000   1.00000   1.50000\n"},
  };
  for (const Case& c : cases) {
    auto grid = level_grid(2, 2, 1.0, 0.0, 0.0, [](double, double) { return 0.0; });
    node_at(*grid, 1, 1)->values(3) = c.corners[0];
    node_at(*grid, 2, 1)->values(3) = c.corners[1];
    node_at(*grid, 2, 2)->values(3) = c.corners[2];
    node_at(*grid, 1, 2)->values(3) = c.corners[3];
    const std::string base = (test::temp_dir() / "square").string();
    grid->write_isolines_iso(0.0, base + "   ");  // trailing blanks are dropped
    EXPECT_EQ(test::read_file(base + ".iso"), c.expected) << c.name;
  }
}

TEST(FastMarchingIsolines, FieldsOverflowIntoAsterisksAndSquaresNeedFourLinkedNodes) {
  // Nodes at x = 1000.5 .. and y = 10000.5 ..: ten characters each, y all asterisks.
  auto grid = level_grid(3, 2, 1.0, 1000.0, 10000.0, [](double x, double) { return x - 1001.0; });
  // The last column starts no square; a gap cuts (2, 2) from (3, 2).
  grid->write_isolines_iso(0.0, (test::temp_dir() / "far").string());
  EXPECT_EQ(test::read_file((test::temp_dir() / "far.iso").string()),
            "1001.00000**********1001.00000**********\n");
  node_at(*grid, 2, 2)->east->west = nullptr;
  node_at(*grid, 2, 2)->east = nullptr;
  grid->write_isolines_iso(0.0, (test::temp_dir() / "far").string());
  EXPECT_EQ(test::read_file((test::temp_dir() / "far.iso").string()),
            "1001.00000**********1001.00000**********\n");
  node_at(*grid, 1, 2)->east->west = nullptr;
  node_at(*grid, 1, 2)->east = nullptr;  // N of (1, 1) has no east neighbour
  grid->write_isolines_iso(0.0, (test::temp_dir() / "far").string());
  EXPECT_EQ(test::read_file((test::temp_dir() / "far.iso").string()), "");
}

TEST(FastMarchingIsolines, WithoutPathTheBaseNameIsUsed) {
  auto grid = level_grid(2, 2, 1.0, 0.0, 0.0, [](double x, double) { return x - 1.0; });
  grid->set_simulation_paths(test::temp_dir().string(), "valley");
  grid->write_isolines_iso(0.0);
  EXPECT_EQ(test::read_file((test::temp_dir() / "valley.iso").string()),
            "   1.00000   0.50000   1.00000   1.50000\n");
}

}  // namespace
}  // namespace nolt
