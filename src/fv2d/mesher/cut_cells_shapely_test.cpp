// The open lengths and areas of cut cells against shapely's geometry: the sides of a 1 m grid
// cut by buildings given as polygons, or by the same buildings drawn on a fine source array.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/cells/cut_borders.hpp"
#include "fv2d/mesher/cut_cells_test_support.hpp"
#include "python_script.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

using POLYGON = std::vector<std::array<double, 2>>;

// The lengths of the sides inside the water (also with the side moved one fine cell across
// either way) and the areas of the cells in it, by shapely:
// "polygons.txt" holds the domain then the buildings (one per line, x y pairs), "sides.txt"
// x1 y1 x2 y2 per line, "cells.txt" x1 y1 x2 y2 per line; "fine.txt" asks for the fine grid
// (nx ny ox oy d) whose cells are 0 in the water (centre inside) and 1 elsewhere.
const char* const shapely_script = R"(
import sys
from shapely.geometry import Polygon, LineString, box, Point
from shapely.prepared import prep
rings = [[float(v) for v in l.split()] for l in open('polygons.txt') if l.strip()]
pts = [list(zip(r[0::2], r[1::2])) for r in rings]
water = Polygon(pts[0], pts[1:])
out = open('shapely.txt', 'w')
nx, ny, ox, oy, d = open('fine.txt').read().split()
nx, ny, ox, oy, d = int(nx), int(ny), float(ox), float(oy), float(d)
def inside(x1, y1, x2, y2):
    return water.intersection(LineString([(x1, y1), (x2, y2)])).length
for l in open('sides.txt'):
    x1, y1, x2, y2 = map(float, l.split())
    # The side, then the side moved by one fine cell to either side across it.
    sx, sy = (d, 0.0) if x1 == x2 else (0.0, d)
    out.write(' '.join(repr(inside(x1 + k * sx, y1 + k * sy, x2 + k * sx, y2 + k * sy))
                       for k in (0, -1, 1)) + '\n')
for l in open('cells.txt'):
    x1, y1, x2, y2 = map(float, l.split())
    out.write(repr(water.intersection(box(x1, y1, x2, y2)).area) + '\n')
w = prep(water)
for j in range(ny):
    out.write(''.join('0' if w.contains(Point(ox + (i + 0.5) * d, oy + (j + 0.5) * d)) else '1'
                      for i in range(nx)) + '\n')
out.close()
)";

struct SHAPES {
  const char* name;
  std::vector<POLYGON> buildings;  // clockwise
};

POLYGON regular(double cx, double cy, double r, int n, double turn_degrees) {
  POLYGON p;
  // Clockwise: decreasing angles.
  for (int k = 0; k < n; ++k) {
    const double a = (turn_degrees - 360.0 * k / n) * M_PI / 180.0;
    p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return p;
}
POLYGON rotated_rectangle(double cx, double cy, double w, double h, double degrees) {
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  POLYGON p;
  for (const auto& [u, v] : std::vector<std::array<double, 2>>{
           {-w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}, {w / 2, -h / 2}}) {
    p.push_back({cx + c * u - s * v, cy + s * u + c * v});
  }
  return p;
}

VECTOR* vector_of(const POLYGON& p) {
  auto* v = new VECTOR;
  for (const auto& [x, y] : p) v->add_point_to_vector(x, y);
  v->add_point_to_vector(p.front()[0], p.front()[1]);
  v->closed = true;
  return v;
}

constexpr int32_t grid_cells = 42;  // the active cells 2..41 cover [1, 41] x [1, 41]
constexpr int32_t fine_per_cell = 10;

std::vector<std::string> full_mask() {
  std::vector<std::string> rows(grid_cells, std::string(grid_cells, '1'));
  rows.front() = rows.back() = std::string(grid_cells, '.');
  for (std::string& r : rows) r.front() = r.back() = '.';
  return rows;
}

// The block's folder with the geometry files for the script, and the script's answers: one
// value per side of the block's borders in border order, one per cell (i outer, j inner),
// and the fine grid's rows from the bottom.
struct REFERENCE {
  std::vector<double> side_lengths;
  std::vector<std::array<double, 2>> moved_side_lengths;
  std::vector<double> cell_areas;
  std::vector<std::string> fine_rows;
};

bool shapely_reference(CUT_TEST_BLOCK& block, const std::string& dir, REFERENCE& ref) {
  {
    // The polygons as the block reads them from its file (the file keeps fewer digits).
    ZONES set;
    set.read_zones_file(dir + "cutcell.vec");
    std::ofstream out(dir + "polygons.txt");
    out.precision(17);
    ZONE& zone = set.zones.zone(1);
    for (int32_t k = 1; k <= zone.vectors.count; ++k) {
      const VECTOR& v = zone.vectors.vector(k);
      const SEGMENT_PTR* r = v.first_segment;
      for (int32_t n = 1; n <= v.nb_segments; ++n, r = r->next) {
        out << r->vertex->x << ' ' << r->vertex->y << ' ';
      }
      out << '\n';
    }
  }
  {
    std::ofstream out(dir + "sides.txt");
    out.precision(17);
    for (int32_t k = 1; k <= block.nb_borders; ++k) {
      const BORDER_VALUES_2D& b = border_values(*block.block_borders(k));
      const double h = (b.orientation == 1 ? block.dy : block.dx) / 2;
      if (b.orientation == 1) {
        out << b.x() << ' ' << b.y() - h << ' ' << b.x() << ' ' << b.y() + h << '\n';
      } else {
        out << b.x() - h << ' ' << b.y() << ' ' << b.x() + h << ' ' << b.y() << '\n';
      }
    }
  }
  {
    std::ofstream out(dir + "cells.txt");
    for (int32_t i = 1; i <= grid_cells; ++i)
      for (int32_t j = 1; j <= grid_cells; ++j)
        out << i - 1 << ' ' << j - 1 << ' ' << i << ' ' << j << '\n';
  }
  {
    std::ofstream out(dir + "fine.txt");
    out << grid_cells * fine_per_cell << ' ' << grid_cells * fine_per_cell << " 0 0 "
        << 1.0 / fine_per_cell << '\n';
  }
  const std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(dir);
  std::string output;
  const int status = test::run_python_script(shapely_script, output);
  std::filesystem::current_path(here);
  if (status != 0) return false;
  std::ifstream in(dir + "shapely.txt");
  ref.side_lengths.resize(static_cast<size_t>(block.nb_borders));
  ref.moved_side_lengths.resize(static_cast<size_t>(block.nb_borders));
  for (size_t k = 0; k < ref.side_lengths.size(); ++k) {
    in >> ref.side_lengths[k] >> ref.moved_side_lengths[k][0] >> ref.moved_side_lengths[k][1];
  }
  ref.cell_areas.resize(static_cast<size_t>(grid_cells * grid_cells));
  for (double& v : ref.cell_areas) in >> v;
  std::string row;
  while (in >> row) ref.fine_rows.push_back(row);
  return static_cast<bool>(in.eof()) || !ref.fine_rows.empty();
}

void prepare_block(CUT_TEST_BLOCK& block, const std::string& dir) {
  place_block_in_folder(block, dir);
  set_block_mask(block, full_mask());
  block.minimum_conveyance_porosity = 0.1;
  block.impervious_treatment = 1.0;  // the parameter's default
}

// Every side's open length is shapely's length of the side in the water; a side open below
// "Minimum conveyance porosity" is closed; the storage porosity holds shapely's open areas; the
// same buildings on a source array ten times finer ("Cutcell border" 0) give the open lengths
// within one fine cell.
TEST(CutCells, OpenLengthsMatchShapely) {
  const POLYGON domain = {{1, 1}, {41, 1}, {41, 41}, {1, 41}};
  const std::vector<SHAPES> cases = {
      {"circle of radius 7.3 off the nodes", {regular(20.37, 19.61, 7.3, 120, 3.0)}},
      {"rectangle at 30 degrees", {rotated_rectangle(21.3, 20.8, 17.0, 6.4, 30.0)}},
      {"two buildings",
       {rotated_rectangle(12.4, 13.7, 6.3, 5.1, 15.0), regular(28.6, 27.3, 4.45, 5, 17.0)}},
  };
  for (const SHAPES& shapes : cases) {
    const std::string dir = (test::temp_dir() / "cut_shapely").string() + "/";
    // Polygons.
    CUT_TEST_BLOCK block;
    prepare_block(block, dir);
    {
      ZONES set;
      auto* zone = new ZONE;
      set.zones.add_zone_to_list(zone);
      POLYGON ccw = domain;
      zone->vectors.add_vector_to_list(vector_of(ccw));
      for (const POLYGON& b : shapes.buildings) zone->vectors.add_vector_to_list(vector_of(b));
      set.write_zones_file(dir + "cutcell.vec");
    }
    block.set_cutcell_options(1, 0);
    ConsoleCapture console;
    block.mesher_2D_FV();
    REFERENCE ref;
    if (!shapely_reference(block, dir, ref)) {
      GTEST_SKIP() << "python3 with shapely is not available";
    }
    int32_t cut = 0, closed = 0;
    for (int32_t k = 1; k <= block.nb_borders; ++k) {
      const BORDER_VALUES_2D& b = border_values(*block.block_borders(k));
      const double full = b.orientation == 1 ? block.dy : block.dx;
      const double water = ref.side_lengths[static_cast<size_t>(k - 1)];
      const bool is_closed = b.type_code == 14 || b.type_code == 15;
      if (water < 0.1 * full - 1e-9) {
        EXPECT_TRUE(is_closed) << shapes.name << " border " << k << " water " << water;
        ++closed;
      } else if (water > 0.1 * full + 1e-9) {
        EXPECT_FALSE(is_closed) << shapes.name << " border " << k;
        EXPECT_TRUE(test::close(*b.length(), water, 1e-8, 0.0)) << shapes.name << " border " << k;
        if (water < full - 1e-9) ++cut;
      }
    }
    EXPECT_GT(cut, 20) << shapes.name;
    EXPECT_GT(closed, 10) << shapes.name;
    // Open areas of the storage porosity.
    NOLT_REAL_2D porosity;
    porosity.read_array(block.simulation_path + "_storageporosity.nap");
    for (int32_t i = 1; i <= grid_cells; ++i) {
      for (int32_t j = 1; j <= grid_cells; ++j) {
        const double area =
            ref.cell_areas[static_cast<size_t>((i - 1) * grid_cells + (j - 1))];
        const bool active = i > 1 && j > 1 && i < grid_cells && j < grid_cells;
        if (!active) continue;
        EXPECT_TRUE(test::close(porosity.values(i, j), area, 0.0, 1e-6) ||
                    std::fabs(porosity.values(i, j) - area) <= 1e-6)
            << shapes.name << " cell " << i << ", " << j;
      }
    }
    // The fine source array of the same buildings.
    CUT_TEST_BLOCK raster;
    prepare_block(raster, dir);
    {
      HEADER_NOLT_ARRAY h;
      h.reset_header();
      h.nbx = h.nby = grid_cells * fine_per_cell;
      h.dx = h.dy = 1.0 / fine_per_cell;
      NOLT_REAL_2D top;
      top.init_from_header_real_2d(h);
      ASSERT_EQ(ref.fine_rows.size(), static_cast<size_t>(h.nby));
      for (int32_t j = 1; j <= h.nby; ++j) {
        for (int32_t i = 1; i <= h.nbx; ++i) {
          // "Cutcell node" 3: the topography open where it is not exactly 0.
          top.values(i, j) = ref.fine_rows[static_cast<size_t>(j - 1)][static_cast<size_t>(i - 1)] == '0'
                                 ? 1.0f
                                 : 0.0f;
        }
      }
      top.write_array_within_size(raster.simulation_path + ".top");
    }
    raster.set_cutcell_options(0, 3);
    raster.mesher_2D_FV();
    ASSERT_EQ(raster.nb_borders, block.nb_borders);
    // The sides the scan listed as cut, by their borders.
    std::vector<bool> listed(static_cast<size_t>(raster.nb_borders) + 1, false);
    for (int32_t c = 1; c <= raster.cut_borders.count; ++c) {
      int32_t side = 0, n = 0;
      split_cut_border_code(raster.cut_borders.values(c), side, n);
      NODE_2D_PURE_WATER& node = *raster.block_nodes(n);
      BORDER_FV_2D* const links[4] = {node.left_border(), node.right_border(), node.down_border(),
                                      node.up_border()};
      BORDER_FV_2D* b = links[side - 1];
      if (b->multiple) b = static_cast<MULTIPLE_BORDER_2D_FV*>(b)->components(1);
      listed[static_cast<size_t>(border_values(*b).storage_slot)] = true;
    }
    const double fine = 1.0 / fine_per_cell;
    // The cut cells are numbered first among their class: the sides of the two blocks are
    // matched by place (twice the midpoint's coordinates are whole numbers on a 1 m grid).
    std::map<std::array<int64_t, 3>, size_t> reference_of;
    const auto place = [](const BORDER_VALUES_2D& b) {
      return std::array<int64_t, 3>{b.orientation, std::llround(2 * b.x()), std::llround(2 * b.y())};
    };
    for (int32_t k = 1; k <= block.nb_borders; ++k) {
      reference_of[place(border_values(*block.block_borders(k)))] = static_cast<size_t>(k - 1);
    }
    int32_t measured = 0;
    for (int32_t k = 1; k <= raster.nb_borders; ++k) {
      const BORDER_VALUES_2D& b = border_values(*raster.block_borders(k));
      const double full = b.orientation == 1 ? raster.dy : raster.dx;
      // The fine cells place the buildings' edges within one fine cell across the side and
      // along it.
      ASSERT_EQ(reference_of.count(place(b)), 1u);
      const size_t r = reference_of[place(b)];
      const auto& moved = ref.moved_side_lengths[r];
      const double water = ref.side_lengths[r];
      const double low = std::min({water, moved[0], moved[1]}) - fine - 1e-9;
      const double high = std::max({water, moved[0], moved[1]}) + fine + 1e-9;
      const bool is_closed = b.type_code == 14 || b.type_code == 15;
      if (!listed[static_cast<size_t>(k)]) {
        // Not cut: open over its length, or without value (the fine cells on one side of it
        // all closed: within a fine cell of it, the side is in an obstacle).
        const double least = low + fine;
        EXPECT_TRUE(water >= full - fine - 1e-9 || least <= fine + 1e-9)
            << shapes.name << " raster border " << k;
        EXPECT_FALSE(is_closed) << shapes.name << " raster border " << k;
      } else if (is_closed) {
        ++measured;
        EXPECT_LT(low, 0.1 * full) << shapes.name << " raster border " << k;
      } else {
        ++measured;
        EXPECT_TRUE(*b.length() >= low && *b.length() <= high)
            << shapes.name << " raster border " << k << " " << *b.length() << " " << water;
      }
    }
    EXPECT_GT(measured, 20) << shapes.name;
  }
}

}  // namespace
}  // namespace nolt
