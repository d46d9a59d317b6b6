// A dam break beside a district of locked cells given as two polygons in "lockedcells.vec"
// (world coordinates; the block has a translation): the cells locked are exactly those whose
// centre shapely finds inside either polygon, the console counts them, and over 10^4 steps
// no water enters or leaves the district, dry or wet, while the walled block keeps its volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/text/text.hpp"
#include "vectors/model/vector_model.hpp"

#include "problem_block.hpp"
#include "python_script.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

using POLYGON = std::vector<std::array<double, 2>>;

constexpr double world_x = 250000.0, world_y = 130000.0;  // the block's translation

// Whether each centre ("centres.txt", x y per line) lies inside one of the polygons
// ("polygons.txt", one ring of x y pairs per line), as 1 or 0 per line of "inside.txt".
const char* const shapely_script = R"(
from shapely.geometry import Polygon, Point
from shapely.ops import unary_union
rings = [[float(v) for v in l.split()] for l in open('polygons.txt') if l.strip()]
district = unary_union([Polygon(list(zip(r[0::2], r[1::2]))) for r in rings])
with open('inside.txt', 'w') as out:
    for l in open('centres.txt'):
        x, y = map(float, l.split())
        out.write('1\n' if district.contains(Point(x, y)) else '0\n')
)";

// A rotated rectangle and a pentagon that overlap it, in the block's own frame.
std::vector<POLYGON> district_polygons() {
  POLYGON rectangle, pentagon;
  const double a = 0.4, c = std::cos(a), s = std::sin(a);
  for (const auto& [u, v] :
       std::vector<std::array<double, 2>>{{-4.1, -2.3}, {4.1, -2.3}, {4.1, 2.3}, {-4.1, 2.3}})
    rectangle.push_back({29.3 + c * u - s * v, 8.7 + s * u + c * v});
  for (int k = 0; k < 5; ++k) {
    const double t = 0.3 + 2.0 * M_PI * k / 5;
    pentagon.push_back({33.6 + 3.7 * std::cos(t), 12.4 + 3.7 * std::sin(t)});
  }
  return {rectangle, pentagon};
}

void write_district(const std::string& file, const std::vector<POLYGON>& polygons) {
  ZONES set;
  auto* zone = new ZONE;
  set.zones.add_zone_to_list(zone);
  for (const POLYGON& p : polygons) {
    auto* v = new VECTOR;
    for (const auto& [x, y] : p) v->add_point_to_vector(world_x + x, world_y + y);
    v->add_point_to_vector(world_x + p.front()[0], world_y + p.front()[1]);
    v->closed = true;
    zone->vectors.add_vector_to_list(v);
  }
  set.write_zones_file(file);
}

// The cells of the active grid, row by row from the bottom, whose centre shapely
// finds inside the polygons of the vector file as the block reads it (the file keeps fewer
// digits); false when python3 with shapely cannot be run.
bool shapely_district(const std::string& dir, int32_t nbx, int32_t nby,
                      std::vector<bool>& district) {
  {
    ZONES set;
    set.read_zones_file(dir + "lockedcells.vec");
    std::ofstream out(dir + "polygons.txt");
    out.precision(17);
    ZONE& zone = set.zones.zone(1);
    for (int32_t k = 1; k <= zone.vectors.count; ++k) {
      const VECTOR& v = zone.vectors.vector(k);
      const SEGMENT_PTR* r = v.first_segment;
      for (int32_t n = 1; n <= v.nb_segments; ++n, r = r->next)
        out << r->vertex->x << ' ' << r->vertex->y << ' ';
      out << '\n';
    }
    std::ofstream centres(dir + "centres.txt");
    centres.precision(17);
    for (int32_t j = 1; j <= nby; ++j)
      for (int32_t i = 1; i <= nbx; ++i)
        centres << world_x + (i - 0.5) << ' ' << world_y + (j - 0.5) << '\n';
  }
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::string output;
  const int status = test::run_python_script(shapely_script, output);
  std::filesystem::current_path(here);
  if (status != 0) return false;
  std::ifstream inside(dir + "inside.txt");
  district.clear();
  for (int flag = -1; inside >> flag;) district.push_back(flag == 1);
  return static_cast<int32_t>(district.size()) == nbx * nby;
}

TEST(LockedCells, PolygonSelectionMatchesShapely) {
  PROBLEM_SETUP setup;
  setup.folder = (test::temp_dir() / "locked_district").string();
  setup.nbx = 44;
  setup.nby = 20;
  const std::string dir = setup.folder + "/";
  std::filesystem::create_directories(dir);
  write_district(dir + "lockedcells.vec", district_polygons());
  std::vector<bool> district;
  if (!shapely_district(dir, setup.nbx, setup.nby, district))
    GTEST_SKIP() << "python3 with shapely is not available";
  const auto in_district = [&](int32_t i, int32_t j) {
    return district[static_cast<size_t>((j - 1) * setup.nbx + (i - 1))];
  };

  // A reservoir 2 m deep behind x = 16 on a bed under 0.5 m of water: no cell dries or wets,
  // so the volume changes only by round-off. The district starts dry, or under the 0.5 m of
  // its surroundings (it is then counted wet and keeps that water, still).
  for (const double district_depth : {0.0, 0.5}) {
    SCOPED_TRACE(district_depth);
    setup.level = [&](double x, double y) {
      const int32_t i = static_cast<int32_t>(std::floor(x)) + 1;
      const int32_t j = static_cast<int32_t>(std::floor(y)) + 1;
      if (i >= 1 && i <= setup.nbx && j >= 1 && j <= setup.nby && in_district(i, j))
        return district_depth;
      return x < 16.0 ? 2.0 : 0.5;
    };
    setup.manning = 0.02;
    std::string counts;
    setup.inputs = [&](BLOCKS_2D_FV_PW& b) {
      b.translation.x = world_x;
      b.translation.y = world_y;
      ConsoleCapture console;
      b.lock_cells_from_vectors(join_path(b.directory, "lockedcells.vec"));
      counts = console.text();
    };
    PROBLEM p(setup);

    int32_t expected = 0;
    for (int32_t j = 1; j <= setup.nby; ++j) {
      for (int32_t i = 1; i <= setup.nbx; ++i) {
        expected += in_district(i, j);
        EXPECT_EQ(p.cell(i, j).locked, in_district(i, j)) << "cell " << i << " " << j;
      }
    }
    ASSERT_GT(expected, 40) << "the district must hold a fair number of cells";
    const std::string n = std::to_string(expected);
    const std::string wet = district_depth > 0.0 ? n : "0";
    EXPECT_EQ(counts, " Total number of locked nodes :" + std::string(12 - n.size(), ' ') + n +
                          "\n whose " + std::string(12 - wet.size(), ' ') + wet +
                          " of wet nodes\n");

    const double volume0 = p.volume();
    double worst = 0.0;
    for (int32_t k = 0; k < 10000; ++k) {
      p.step();
      worst = std::max(worst, std::fabs(p.volume() - volume0) / volume0);
    }
    ASSERT_EQ(p.block->iteration, 10000);
    EXPECT_LE(worst, 1e-12);
    // The flood has risen around the district, which kept its water and stayed still.
    EXPECT_GT(p.cell(36, 3).values().previous(2), 0.6);
    for (int32_t j = 1; j <= setup.nby; ++j) {
      for (int32_t i = 1; i <= setup.nbx; ++i) {
        if (!in_district(i, j)) continue;
        const UNKNOWN_TRIPLES u = p.cell(i, j).values();
        EXPECT_EQ(u.previous(2), district_depth) << i << " " << j;
        EXPECT_EQ(u.previous(3), 0.0) << i << " " << j;
        EXPECT_EQ(u.previous(4), 0.0) << i << " " << j;
      }
    }
  }
}

}  // namespace
}  // namespace nolt::problems
