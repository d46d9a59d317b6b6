#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/patches/patch_test_support.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {
namespace {

using namespace patch_test;

// Signed area of a ring by the shoelace formula: negative when clockwise.
double signed_area(const VECTOR& v) {
  double a = 0.0;
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 1; k <= v.nb_vertices; ++k, r = r->next) {
    a += r->vertex->x * r->next->vertex->y - r->next->vertex->x * r->vertex->y;
  }
  return a / 2;
}

std::array<double, 4> bounds(const VECTOR& v) {
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  v.get_vector_bounds(xmin, xmax, ymin, ymax);
  return {xmin, xmax, ymin, ymax};
}

NOLT_REAL_2D grid_with(int32_t nbx, int32_t nby, const Patches& patches) {
  NOLT_REAL_2D a = real(nbx, nby, std::vector<float>(size_t(nbx) * nby, 0.0f), 2.0, 1.0);
  a.origx = 10.0;
  a.translx = 100.0;
  a.transly = 200.0;
  set_patches(a, patches);
  return a;
}

TEST(PatchZones, EachPatchGivesOneZoneOfClosedOutlines) {
  struct Case {
    const char* what;
    std::vector<int32_t> patch;
    size_t rings;
    std::array<double, 4> outer;  // xmin, xmax, ymin, ymax
    double area;                  // of the outer ring, positive
  };
  // Cells of 2 x 1 from x = 10 on a 5 x 5 grid.
  const Case cases[] = {
      {"one cell", {13}, 1, {14, 16, 2, 3}, 2},
      {"two cells side by side", {12, 13}, 1, {12, 16, 2, 3}, 4},
      {"a ring around a hole", {7, 8, 9, 12, 14, 17, 18, 19}, 2, {12, 18, 1, 4}, 18},
      {"along the grid edge", {1, 2}, 1, {10, 14, 0, 1}, 4},
  };
  for (const Case& c : cases) {
    NOLT_REAL_2D a = grid_with(5, 5, {c.patch});
    std::unique_ptr<ZONES> zones = a.patches_to_zones();
    ASSERT_EQ(zones->zones.count, 1) << c.what;
    ZONE& zone = zones->zones.zone(1);
    ASSERT_EQ(size_t(zone.vectors.count), c.rings) << c.what;
    VECTOR& outer = zone.vectors.vector(1);
    EXPECT_TRUE(outer.closed) << c.what;
    EXPECT_EQ(bounds(outer), c.outer) << c.what;
    EXPECT_DOUBLE_EQ(signed_area(outer), -c.area) << c.what;  // clockwise
    if (c.rings == 2) {
      VECTOR& hole = zone.vectors.vector(2);
      EXPECT_EQ(bounds(hole), (std::array<double, 4>{14, 16, 2, 3})) << c.what;
      EXPECT_DOUBLE_EQ(signed_area(hole), 2.0) << c.what;  // counter-clockwise
    }
  }
  // A one-cell outline runs through the four corners of the cell.
  NOLT_REAL_2D one = grid_with(5, 5, {{13}});
  EXPECT_EQ(one.patches_to_zones()->zones.zone(1).vectors.vector(1).nb_vertices, 4);
}

using Ring = std::vector<std::array<double, 2>>;

Ring points_of(const VECTOR& v) {
  Ring p;
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 0; k < v.nb_vertices; ++k, r = r->next)
    p.push_back({r->vertex->x, r->vertex->y});
  return p;
}

double twice_area(const Ring& p) {
  double s = 0.0;
  for (size_t k = 0; k < p.size(); ++k) {
    const auto& a = p[k];
    const auto& b = p[(k + 1) % p.size()];
    s += a[0] * b[1] - b[0] * a[1];
  }
  return s;
}

// Even-odd inclusion by the edges crossing the half-line to the right of the point.
bool inside(const Ring& p, double x, double y) {
  bool in = false;
  for (size_t k = 0, l = p.size() - 1; k < p.size(); l = k++) {
    const auto& a = p[k];
    const auto& b = p[l];
    if ((a[1] > y) != (b[1] > y) && x < a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1])) {
      in = !in;
    }
  }
  return in;
}

// What a ring along cell sides encloses, told by the cells beside its sides: 1 when every
// side has a cell of the patch on its inner side (an outline), 0 when none has (a hole), -1
// when the sides disagree (a ring that passes a corner twice with its two loops turning
// opposite ways, which no orientation makes right).
int ring_kind(const Ring& p, const std::vector<uint8_t>& member, int32_t nx, int32_t ny,
              double d, double o) {
  const bool counter_clockwise = twice_area(p) > 0.0;
  int kind = -2;
  for (size_t k = 0; k < p.size(); ++k) {
    const auto& a = p[k];
    const auto& b = p[(k + 1) % p.size()];
    const double tx = b[0] - a[0], ty = b[1] - a[1], length = std::hypot(tx, ty);
    if (length < 1e-8) continue;  // a vertex repeated, to rounding
    const double side = counter_clockwise ? 0.5 * d : -0.5 * d;
    const double x = 0.5 * (a[0] + b[0]) - side * ty / length;
    const double y = 0.5 * (a[1] + b[1]) + side * tx / length;
    const auto i = int32_t(std::floor((x - o) / d)), j = int32_t(std::floor((y - o) / d));
    const int in = i >= 0 && j >= 0 && i < nx && j < ny && member[size_t(j) * nx + i];
    if (kind == -2) kind = in;
    if (kind != in) return -1;
  }
  return kind;
}

// The rings of each Polygon record of a shapefile, as written (each ring's closing point
// dropped); nothing when the file holds another shape type.
std::vector<std::vector<Ring>> polygon_records(const std::string& shp) {
  const std::string b = test::read_file(shp);
  const auto i32 = [&](size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  const auto f64 = [&](size_t at) {
    double v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
  };
  const auto big_endian = [&](size_t at) {
    return int32_t(uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
                   uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3])));
  };
  std::vector<std::vector<Ring>> records;
  if (b.size() < 100 || i32(32) != 5) return records;
  for (size_t at = 100; at + 8 <= b.size(); at += 8 + 2 * size_t(big_endian(at + 4))) {
    const size_t c = at + 8;
    const int32_t parts = i32(c + 36), points = i32(c + 40);
    const size_t xy = c + 44 + 4 * size_t(parts);
    std::vector<Ring> rings;
    for (int32_t k = 0; k < parts; ++k) {
      const int32_t end = k + 1 < parts ? i32(c + 44 + 4 * size_t(k + 1)) : points;
      Ring ring;
      for (int32_t m = i32(c + 44 + 4 * size_t(k)); m + 1 < end; ++m)
        ring.push_back({f64(xy + 16 * size_t(m)), f64(xy + 16 * size_t(m) + 8)});
      rings.push_back(ring);
    }
    records.push_back(rings);
  }
  return records;
}

// A random grid of cells and its patches: the 8-connected groups of its cells (cells meeting
// only at a corner, holes, islands in holes), each listed from its first cell in row order.
struct RandomGrid {
  int32_t nx = 0, ny = 0;
  std::vector<uint8_t> on;
  Patches patches;
};

RandomGrid random_grid(std::mt19937& random, int32_t sizes) {
  RandomGrid g;
  g.nx = 3 + int32_t(random() % sizes);
  g.ny = 3 + int32_t(random() % sizes);
  const int32_t nx = g.nx, ny = g.ny;
  const unsigned fill = 300 + random() % 400;  // per thousand
  g.on.resize(size_t(nx) * ny);
  for (auto& c : g.on) c = random() % 1000 < fill;
  std::vector<uint8_t> seen(g.on.size(), 0);
  for (size_t s = 0; s < g.on.size(); ++s) {
    if (!g.on[s] || seen[s]) continue;
    std::vector<size_t> stack{s};
    std::vector<int32_t> cells;
    seen[s] = 1;
    while (!stack.empty()) {
      const size_t c = stack.back();
      stack.pop_back();
      cells.push_back(int32_t(c) + 1);
      const int32_t i = int32_t(c) % nx, j = int32_t(c) / nx;
      for (int32_t a = i - 1; a <= i + 1; ++a) {
        for (int32_t b = j - 1; b <= j + 1; ++b) {
          if (a < 0 || b < 0 || a >= nx || b >= ny) continue;
          const size_t q = size_t(b) * nx + a;
          if (g.on[q] && !seen[q]) seen[q] = 1, stack.push_back(q);
        }
      }
    }
    g.patches.push_back(cells);
  }
  return g;
}

// Random patches (the 8-connected groups of cells of a random grid: cells meeting only at a
// corner, holes, islands in holes) on grids of several cell sizes and origins, checked against
// the cells themselves: each ring runs the way its outline or hole wants, the first one is an
// outline of the largest area, every cell centre lies inside the zone (even-odd over its
// rings) exactly when the cell is in the patch, and the shapefile export writes outlines
// clockwise and holes counter-clockwise.
TEST(PatchZones, RingsOfRandomPatchesAreOutlinesOrHolesAsTheirCellsSay) {
  std::mt19937 random(4390);
  for (const double d : {0.3, 1.0, 25.0}) {
    for (const double o : {0.0, 123456.7}) {
      for (int trial = 0; trial < 60; ++trial) {
        const RandomGrid g = random_grid(random, 10);
        const int32_t nx = g.nx, ny = g.ny;
        const std::vector<uint8_t>& on = g.on;
        const Patches& patches = g.patches;
        NOLT_REAL_2D a = real(nx, ny, std::vector<float>(on.size(), 0.0f), d, d);
        a.origx = o;
        a.origy = o;
        set_patches(a, patches);
        for (const bool outer_clockwise : {true, false}) {
          std::unique_ptr<ZONES> zones = a.patches_to_zones(false, outer_clockwise);
          ASSERT_EQ(size_t(zones->zones.count), patches.size());
          for (int32_t z = 1; z <= zones->zones.count; ++z) {
            const std::string what = "cell " + std::to_string(d) + ", origin " +
                                     std::to_string(o) + ", grid " + std::to_string(trial) +
                                     ", patch " + std::to_string(z) +
                                     (outer_clockwise ? "" : ", outlines counter-clockwise");
            std::vector<uint8_t> member(on.size(), 0);
            for (int32_t c : patches[size_t(z - 1)]) member[size_t(c - 1)] = 1;
            ZONE& zone = zones->zones.zone(z);
            std::vector<Ring> rings;
            double largest = 0.0, first = -1.0;
            for (int32_t k = 1; k <= zone.vectors.count; ++k) {
              rings.push_back(points_of(zone.vectors.vector(k)));
              const int kind = ring_kind(rings.back(), member, nx, ny, d, o);
              if (kind < 0) {
                ADD_FAILURE() << what << ", ring " << k << ": its loops turn opposite ways";
                continue;
              }
              const bool clockwise = twice_area(rings.back()) < 0.0;
              EXPECT_EQ(clockwise, kind == 1 ? outer_clockwise : !outer_clockwise)
                  << what << ", ring " << k << (kind == 1 ? " (outline)" : " (hole)");
              const double cells =
                  kind == 1 ? std::round(std::fabs(twice_area(rings.back())) / (2 * d * d)) : 0.0;
              if (k == 1) first = cells;
              largest = std::max(largest, cells);
            }
            EXPECT_EQ(first, largest) << what << ": the first ring is not the largest outline";
            for (int32_t j = 0; j < ny; ++j) {
              for (int32_t i = 0; i < nx; ++i) {
                int in = 0;
                for (const Ring& r : rings) in += inside(r, o + (i + 0.5) * d, o + (j + 0.5) * d);
                EXPECT_EQ(in % 2 == 1, member[size_t(j) * nx + i] == 1)
                    << what << ", cell " << i << " " << j;
              }
            }
          }
          if (!outer_clockwise) continue;
          export_zones_to_shapefile(*zones, "patches");
          const std::vector<std::vector<Ring>> records = polygon_records("patches.shp");
          for (size_t z = 0; z < records.size(); ++z) {
            std::vector<uint8_t> member(on.size(), 0);
            for (int32_t c : patches[z]) member[size_t(c - 1)] = 1;
            for (size_t k = 0; k < records[z].size(); ++k) {
              const int kind = ring_kind(records[z][k], member, nx, ny, d, o);
              EXPECT_GE(kind, 0) << "shapefile, cell " << d << ", origin " << o << ", grid "
                                 << trial << ", patch " << z + 1 << ", ring " << k + 1;
              if (kind < 0) continue;
              EXPECT_EQ(twice_area(records[z][k]) < 0.0, kind == 1)
                  << "shapefile, cell " << d << ", origin " << o << ", grid " << trial << ", patch "
                  << z + 1 << ", ring " << k + 1 << (kind == 1 ? " (outline)" : " (hole)");
            }
          }
        }
      }
    }
  }
}

// The outlines of random patches against the cells' own corners, exactly: on grids whose
// corners neighbouring cells give to rounding (0.3, 0.1 and 0.7 m, also far from the origin) as
// on grids where they agree (1 and 25 m), every ring is closed, runs from corner to
// neighbouring corner, passes a corner twice only turning the same way both times (touching
// itself there, never crossing), the cell centres inside the zone (even-odd over all its rings)
// are the patch's cells, and the shapefile written of the zones is a Polygon file.
TEST(PatchZones, OutlinesOfRandomPatchesAreClosedRingsThatNeverCrossThemselves) {
  std::mt19937 random(2027);
  for (const double d : {0.3, 0.1, 0.7, 1.0, 25.0}) {
    for (const double o : {0.0, 123456.7}) {
      for (int trial = 0; trial < 120; ++trial) {
        const RandomGrid g = random_grid(random, 14);
        NOLT_REAL_2D a = real(g.nx, g.ny, std::vector<float>(g.on.size(), 0.0f), d, d);
        a.origx = o;
        a.origy = o;
        set_patches(a, g.patches);
        std::unique_ptr<ZONES> zones = a.patches_to_zones();
        ASSERT_EQ(size_t(zones->zones.count), g.patches.size());
        for (int32_t z = 1; z <= zones->zones.count; ++z) {
          std::vector<uint8_t> member(g.on.size(), 0);
          for (int32_t c : g.patches[size_t(z - 1)]) member[size_t(c - 1)] = 1;
          const ZONE& zone = zones->zones.zone(z);
          std::string fault;
          // Each ring as corner numbers (i, j): the corner at o + i d, o + j d.
          std::vector<std::vector<std::array<int64_t, 2>>> rings;
          for (int32_t k = 1; k <= zone.vectors.count && fault.empty(); ++k) {
            const VECTOR& v = zone.vectors.vector(k);
            const std::string ring = "ring " + std::to_string(k);
            if (!v.closed) fault = ring + " is open";
            std::vector<std::array<int64_t, 2>> corners;
            for (const auto& [x, y] : points_of(v)) {
              const double fi = (x - o) / d, fj = (y - o) / d;
              const std::array<int64_t, 2> c{std::llround(fi), std::llround(fj)};
              if (std::fabs(fi - double(c[0])) > 1e-6 || std::fabs(fj - double(c[1])) > 1e-6) {
                fault = ring + " has a vertex off the cell corners";
              }
              corners.push_back(c);
            }
            const size_t n = corners.size();
            std::map<std::array<int64_t, 2>, std::vector<int64_t>> turns;
            for (size_t m = 0; m < n && fault.empty(); ++m) {
              const auto& p = corners[(m + n - 1) % n];
              const auto& c = corners[m];
              const auto& q = corners[(m + 1) % n];
              const int64_t ax = c[0] - p[0], ay = c[1] - p[1], bx = q[0] - c[0], by = q[1] - c[1];
              if (std::llabs(bx) + std::llabs(by) != 1) {
                fault = ring + " leaves a corner but by a cell side";
              }
              turns[c].push_back(ax * by - ay * bx);  // +1 left, -1 right, 0 straight on
            }
            for (const auto& [c, t] : turns) {
              const auto other_turn = [&t](int64_t u) { return u != t[0] || u == 0; };
              if (t.size() > 1 && std::any_of(t.begin(), t.end(), other_turn)) {
                fault = ring + " crosses itself at corner " + std::to_string(c[0]) + " " +
                        std::to_string(c[1]);
              }
            }
            rings.push_back(corners);
          }
          for (int64_t j = 0; j < g.ny && fault.empty(); ++j) {
            for (int64_t i = 0; i < g.nx && fault.empty(); ++i) {
              // Sides i + 1 .. crossed by the half-line from the centre towards +x.
              int64_t crossings = 0;
              for (const auto& r : rings) {
                for (size_t m = 0; m < r.size(); ++m) {
                  const auto& p = r[m];
                  const auto& q = r[(m + 1) % r.size()];
                  crossings += p[0] == q[0] && p[0] > i && std::min(p[1], q[1]) == j &&
                               std::max(p[1], q[1]) == j + 1;
                }
              }
              if ((crossings % 2 == 1) != (member[size_t(j) * g.nx + i] == 1)) {
                fault = "cell " + std::to_string(i) + " " + std::to_string(j) +
                        (crossings % 2 == 1 ? " is inside but not in the patch"
                                            : " is in the patch but not inside");
              }
            }
          }
          EXPECT_EQ(fault, "") << "cell " << d << ", origin " << o << ", grid " << trial
                               << ", patch " << z;
        }
        if (zones->zones.count == 0) continue;
        export_zones_to_shapefile(*zones, "outlines");
        const std::string shp = test::read_file("outlines.shp");
        ASSERT_GE(shp.size(), 100u);
        int32_t shape_type = 0;
        std::memcpy(&shape_type, shp.data() + 32, 4);
        EXPECT_EQ(shape_type, 5) << "cell " << d << ", origin " << o << ", grid " << trial;
      }
    }
  }
}

TEST(PatchZones, OrientationTranslationNamesAndOrder) {
  NOLT_REAL_2D a = grid_with(5, 5, {{7, 8, 9, 12, 14, 17, 18, 19}, {}, {25}});
  a.patches->members(1).name = "basin 3";
  a.patches->members(1).name.resize(50, ' ');
  std::unique_ptr<ZONES> zones = a.patches_to_zones(true, false);
  ASSERT_EQ(zones->zones.count, 3);
  ZONE& ring = zones->zones.zone(1);
  EXPECT_EQ(ring.name, "basin 3");
  EXPECT_GT(signed_area(ring.vectors.vector(1)), 0.0);  // outer counter-clockwise
  EXPECT_LT(signed_area(ring.vectors.vector(2)), 0.0);
  EXPECT_EQ(bounds(ring.vectors.vector(1)), (std::array<double, 4>{112, 118, 201, 204}));
  EXPECT_EQ(zones->zones.zone(2).name, "");
  EXPECT_EQ(zones->zones.zone(2).vectors.count, 0);  // an empty patch keeps its zone
  EXPECT_EQ(bounds(zones->zones.zone(3).vectors.vector(1)),
            (std::array<double, 4>{118, 120, 204, 205}));

  NOLT_REAL_2D none = grid_with(2, 2, {});
  EXPECT_EQ(none.patches_to_zones()->zones.count, 0);
}

}  // namespace
}  // namespace nolt
