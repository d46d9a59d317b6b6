// The mask a 2D mesh fills from the crossings of its boundary polygon, against gdal_rasterize
// burning the same polygon into the same grid.

#include "mesh/regular/nap_masks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/grid/grid_header_test_support.hpp"
#include "core/process/run_command.hpp"
#include "mesh/regular/polygon_test_support.hpp"
#include "mesh/regular/regular_meshes.hpp"
#include "mesh/root/mesh_gen_test_support.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

using Mesh2 = test::ConcreteModel<MESH_2D>;
using test::circle_ring;
using test::distance_to_rings;
using test::Ring;

// 70 x 60 cells of 1.5 m at (200, 100).
HEADER_NOLT_ARRAY test_grid() { return test::grid_header(70, 60, 1.5, 1.5, 200.0, 100.0); }

// The rings in one chain, each behind a ring jump.
std::unique_ptr<VECTOR> polygon_of(const std::vector<Ring>& rings) {
  auto v = std::make_unique<VECTOR>();
  for (const Ring& ring : rings) {
    for (const auto& [x, y] : ring) v->add_point_to_vector(x, y);
    v->add_point_to_vector(ring.front().first, ring.front().second);
    if (rings.size() > 1) v->last_segment->edge_valid = false;
  }
  v->close_vector();
  return v;
}

// Cell (i, j) burnt by gdal_rasterize (its default rule: the cell centre inside), row 1 at the
// bottom as the mesh counts rows.
std::vector<std::vector<int>> gdal_cells(const std::vector<Ring>& rings, const HEADER_NOLT_ARRAY& g) {
  std::ostringstream wkt;
  wkt << std::setprecision(17) << "POLYGON(";
  for (size_t r = 0; r < rings.size(); ++r) {
    wkt << (r ? ",(" : "(");
    for (const auto& [x, y] : rings[r]) wkt << x << " " << y << ",";
    wkt << rings[r].front().first << " " << rings[r].front().second << ")";
  }
  wkt << ")";
  const std::string csv = (test::temp_dir() / "polygon.csv").string();
  test::write_file(csv, "id,WKT\n1,\"" + wkt.str() + "\"\n");
  const std::string raster = (test::temp_dir() / "burnt.raw").string();
  const auto number = [](double v) {
    std::ostringstream s;
    s << std::setprecision(17) << v;
    return s.str();
  };
  std::string out;
  EXPECT_EQ(run_command_capture(
                "gdal_rasterize",
                {"-q", "-l", "polygon", "-burn", "1", "-ot", "Byte", "-of", "ENVI", "-init", "0",
                 "-te", number(g.origx), number(g.origy), number(g.origx + g.nbx * g.dx),
                 number(g.origy + g.nby * g.dy), "-ts", std::to_string(g.nbx),
                 std::to_string(g.nby), csv, raster},
                out),
            0)
      << out;
  const std::string bytes = test::read_file(raster);
  std::vector<std::vector<int>> cells(size_t(g.nbx), std::vector<int>(size_t(g.nby)));
  EXPECT_EQ(bytes.size(), size_t(g.nbx) * size_t(g.nby));
  if (bytes.size() != size_t(g.nbx) * size_t(g.nby)) return cells;
  for (int32_t row = 0; row < g.nby; ++row) {
    for (int32_t i = 0; i < g.nbx; ++i) {
      cells[size_t(i)][size_t(g.nby - 1 - row)] = bytes[size_t(row) * g.nbx + i];
    }
  }
  return cells;
}

// The mesh's mask from the crossings of the polygon, compared with gdal_rasterize: only cells
// whose centre lies within 1e-8 of an edge may differ.
void expect_mask_as_gdal(Mesh2& mesh, const std::vector<Ring>& rings) {
  const HEADER_NOLT_ARRAY g = test_grid();
  mesh.set_mesh_from_header(g);
  const auto polygon = polygon_of(rings);
  const auto outline = polygon->intersect_vectors(mesh.get_mesh_header(), mesh.row_crossings,
                                                  mesh.column_crossings);
  mesh.fill_nap_mask();
  const auto burnt = gdal_cells(rings, g);
  int32_t active = 0, burnt_count = 0;
  for (int32_t i = 1; i <= g.nbx; ++i) {
    for (int32_t j = 1; j <= g.nby; ++j) {
      const int ours = mesh.MESH_2D::nap(i, j) != 0;
      const int theirs = burnt[size_t(i - 1)][size_t(j - 1)] != 0;
      active += ours;
      burnt_count += theirs;
      if (ours == theirs) continue;
      const double x = g.origx + (i - 0.5) * g.dx, y = g.origy + (j - 0.5) * g.dy;
      EXPECT_LE(distance_to_rings(rings, x, y), 1e-8) << "cell " << i << ", " << j;
    }
  }
  EXPECT_EQ(mesh.active_cell_count, active);
  EXPECT_GT(burnt_count, 500);
}

// The code of a real mask value is the low byte of its truncation's remainder by 256, on both
// sides of zero, of 2^31, 2^53 and 2^62, on halves and on what is no number.
TEST(NodeNumbering, NumbersAtIndicesAndAtPointsAreTheNumberingsOwn) {
  NOLT_NODES_MB_2D numbers;
  copy_node_grid_geometry(numbers, test::grid_header(3, 2, 10.0, 5.0, 100.0, 200.0));
  numbers.set_value_at_ij_nodes_mb_2d(1, 1, 4);
  set_node_number_at_cell(numbers, 3, 2, 7);
  numbers.set_value_at_ij_nodes_mb_2d(2, 2, -1);
  set_node_number_at_cell(numbers, 5, 1, 9);  // off the grid: nothing stored
  const struct {
    int32_t i, j;
    int32_t number;
  } cells[] = {{1, 1, 4}, {3, 2, 7}, {2, 2, -1}, {2, 1, 0}, {0, 1, 0}, {4, 2, 0}};
  for (const auto& c : cells) {
    SCOPED_TRACE(::testing::Message() << "cell " << c.i << ", " << c.j);
    EXPECT_EQ(node_number_at_indices(numbers, c.i, c.j), c.number);
    EXPECT_EQ(node_number_at_indices(numbers, c.i, c.j),
              numbers.get_value_at_ij_nodes_mb_2d(c.i, c.j));
    EXPECT_EQ(get_node_number_at_cell(numbers, c.i, c.j), c.number);
  }
  const struct {
    double x, y;
  } points[] = {{105.0, 202.5}, {129.9, 209.9}, {115.0, 207.0}, {95.0, 202.5}, {131.0, 202.5}};
  for (const auto& p : points) {
    SCOPED_TRACE(::testing::Message() << "point " << p.x << ", " << p.y);
    EXPECT_EQ(node_number_at_point(numbers, p.x, p.y),
              numbers.get_value_at_xy_nodes_mb_2d(p.x, p.y));
    EXPECT_EQ(get_node_number_at_point(numbers, p.x, p.y),
              numbers.get_value_at_xy_nodes_mb_2d(p.x, p.y));
  }
  EXPECT_EQ(node_number_at_point(numbers, 105.0, 202.5), 4);
  EXPECT_EQ(node_number_at_point(numbers, 95.0, 202.5), 0);
}

TEST(NapMaskCodes, CodeOfARealValueIsTheLowByteOfItsTruncation) {
  const auto by_remainder = [](double v) {
    if (!std::isfinite(v)) return int8_t{0};
    const auto low = static_cast<int32_t>(std::fmod(std::trunc(v), 256.0));
    return static_cast<int8_t>(static_cast<uint8_t>(low & 0xff));
  };
  std::vector<double> values{0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 2.75, -2.75, 127.9, 128.0, -128.0,
                             -129.5, 255.0, 256.0, -256.0, 257.3, 1000.0, -1000.0, 0x1p31,
                             -0x1p31, 0x1p31 + 3.0, 0x1p53 + 2.0, -0x1p53 - 6.0,
                             0x1p62 - 1024.0, -0x1p62 + 2048.0, 0x1p62, -0x1p62, 0x1p63 + 4096.0,
                             1e300, -1e300, std::nan(""), INFINITY, -INFINITY};
  for (int32_t k = -3000; k <= 3000; ++k) values.push_back(k * 0.37);
  for (const double v : values) EXPECT_EQ(mask_code_of_value(v), by_remainder(v)) << v;
  EXPECT_EQ(mask_code_of_value(-1.0), int8_t{-1});
  EXPECT_EQ(mask_code_of_value(300.0), int8_t{44});
}

TEST(NapMaskFromCrossings, StarWithAHoleGivesTheCellsGdalBurns) {
  // Ten points alternating between 45 m and 18 m, around a hole of 12 sides.
  Ring star;
  for (int32_t k = 0; k < 20; ++k) {
    const double t = std::numbers::pi * k / 10.0 + 0.05;
    const double r = k % 2 == 0 ? 45.0 : 18.0;
    star.emplace_back(252.3 + r * std::cos(t), 144.1 + r * std::sin(t));
  }
  Mesh2 mesh;
  expect_mask_as_gdal(mesh, {star, circle_ring(252.3, 144.1, 7.7, 12, true)});
  // The hole is empty.
  EXPECT_EQ(mesh.MESH_2D::nap(35, 30), 0);
  EXPECT_NE(mesh.MESH_2D::nap(35, 38), 0);
}

TEST(NapMaskFromCrossings, DiscOfTwoHundredVerticesGivesTheCellsGdalBurnsAndItsClosedSides) {
  Mesh2 mesh;
  expect_mask_as_gdal(mesh, {circle_ring(252.3, 144.1, 40.2, 200)});
  // Convex: every run along a row or a column is one interval, so the codes are the inactive
  // neighbours recounted from the mask.
  const HEADER_NOLT_ARRAY g = test_grid();
  const auto active = [&](int32_t i, int32_t j) {
    return i >= 1 && j >= 1 && i <= g.nbx && j <= g.nby && mesh.MESH_2D::nap(i, j) != 0;
  };
  for (int32_t i = 1; i <= g.nbx; ++i) {
    for (int32_t j = 1; j <= g.nby; ++j) {
      if (!active(i, j)) continue;
      const int expected = (active(i - 1, j) ? 0 : 1) + (active(i + 1, j) ? 0 : 2) +
                           (active(i, j - 1) ? 0 : 4) + (active(i, j + 1) ? 0 : 8);
      EXPECT_EQ(mesh.MESH_2D::border_codes(i, j), expected) << "cell " << i << ", " << j;
    }
  }
}

}  // namespace
}  // namespace nolt
