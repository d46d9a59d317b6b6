// The river bed gridded from two sections between straight banks: the plane through the
// sections inside the reach, the cells outside untouched, the output files, and the stop on a
// section that misses a bank.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "geometry/sections/cross_sections.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// The bed: 10 + 0.1 x at y = 5, 2 lower at y = 35, linear in between.
double bed(double x, double y) { return 10.0 + 0.1 * x - 2.0 * (y - 5.0) / 30.0; }

VECTOR* line(std::initializer_list<std::array<double, 3>> points) {
  auto* v = new VECTOR;
  for (const auto& p : points) v->add_point_to_vector(p[0], p[1], p[2]);
  return v;
}

VECTOR* section_polyline(double y, double x_end = 20.0) {
  return line({{0, y, bed(0, y)}, {10, y, bed(10, y)}, {x_end, y, bed(x_end, y)}});
}

struct REACH {
  ZONE source;
  std::unique_ptr<VECTOR> left{line({{3, 0, 0}, {3, 45, 0}})};
  std::unique_ptr<VECTOR> right{line({{17, 0, 0}, {17, 45, 0}})};
  std::unique_ptr<VECTOR> axis{line({{10, 0, 0}, {10, 45, 0}})};
  NOLT_REAL_2D array;
  CROSS_SECTIONS set;
  REACH() {
    // Given downstream first: the sorting along the axis puts them in order.
    source.vectors.add_vector_to_list(section_polyline(35));
    source.vectors.add_vector_to_list(section_polyline(5));
    HEADER_NOLT_ARRAY h;
    h.nbx = 20;
    h.nby = 30;
    h.dx = 1.0;
    h.dy = 1.5;
    h.translx = 1000;
    h.transly = 2000;
    array.init_from_header_real_2d(h);
    array.values.fill(-99.0f);
  }
  void grid(std::optional<std::string_view> base) {
    set.grid_river_bed_from_sections(source, *left, *axis, *right, array, base);
  }
};

TEST(RiverBedGridding, TheReachTakesThePlaneThroughItsSections) {
  REACH r;
  r.grid("bed");
  int32_t inside = 0;
  for (int32_t i = 1; i <= 20; ++i) {
    for (int32_t j = 1; j <= 30; ++j) {
      const double x = i - 0.5, y = (j - 0.5) * 1.5;
      if (x > 3 && x < 17 && y > 5 && y < 35) {
        ++inside;
        EXPECT_TRUE(test::close(r.array.values(i, j), bed(x, y), 0, 1e-6)) << i << " " << j;
      } else {
        EXPECT_EQ(r.array.values(i, j), -99.0f) << i << " " << j;
      }
    }
  }
  EXPECT_EQ(inside, 14 * 20);
  // The section lines densified at min(dx, dy) = 1 (15 points across, 31 along the banks).
  const int64_t n = 15 * 31, t = 2 * 14 * 30;
  EXPECT_EQ(std::filesystem::file_size("bed1.tri"), static_cast<uintmax_t>(4 + 26 * n + 4 + 12 * t));
  EXPECT_FALSE(std::filesystem::exists("bed2.tri"));
  CROSS_SECTIONS back;
  back.read_cross_sections("bed.sxy");
  EXPECT_EQ(back.nb_sections, 2);
  EXPECT_EQ(back.get_section_by_index(1)->start_point->y, 5.0);
  const auto doc = nlohmann::json::parse(test::read_file("bed.json"));
  EXPECT_EQ(doc["sect1"]["x"][0].get<double>(), 1003.0);
  EXPECT_EQ(doc["sect2"]["y"][0].get<double>(), 2035.0);
}

TEST(RiverBedGridding, ASectionMissingABankStopsAfterTheFiles) {
  REACH r;
  r.source.vectors.add_vector_to_list(section_polyline(40, 12));
  ConsoleCapture console;
  EXPECT_THROW(r.grid("miss"), ProcessStop);
  EXPECT_EQ(console.text(),
            " Section            3 does not intersect right bank\n"
            " Problems encountered, please fix and retry !\n");
  EXPECT_TRUE(std::filesystem::exists("miss.sxy"));
  EXPECT_TRUE(std::filesystem::exists("miss.json"));
  EXPECT_FALSE(std::filesystem::exists("miss1.tri"));
  EXPECT_EQ(r.array.values(10, 10), -99.0f);
}

TEST(RiverBedGridding, OneSectionGivesNoReach) {
  REACH r;
  r.source.vectors.vector(1).used = false;
  r.grid("single");
  EXPECT_TRUE(std::filesystem::exists("single.sxy"));
  EXPECT_TRUE(std::filesystem::exists("single.json"));
  EXPECT_FALSE(std::filesystem::exists("single1.tri"));
  EXPECT_EQ(r.array.values(10, 10), -99.0f);
}

// Without a base name nothing is written and the reach is still gridded; a base name with
// blanks, tabs and quotes round it is cleaned before the names are made; a source zone with no selected polyline
// gives no section and leaves the array as it was.
TEST(RiverBedGridding, BaseNameAndEmptySource) {
  {
    REACH r;
    r.grid(std::nullopt);
    EXPECT_TRUE(test::close(r.array.values(10, 10), bed(9.5, 14.25), 0, 1e-6));
    for (const char* f : {".sxy", ".json", "1.tri"}) EXPECT_FALSE(std::filesystem::exists(f)) << f;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                            std::filesystem::directory_iterator()),
              0);
  }
  {
    REACH r;
    r.grid("  \"quoted\"\t");
    for (const char* f : {"quoted.sxy", "quoted.json", "quoted1.tri"}) {
      EXPECT_TRUE(std::filesystem::exists(f)) << f;
    }
  }
  {
    REACH r;
    r.source.vectors.vector(1).used = false;
    r.source.vectors.vector(2).used = false;
    r.grid("none");
    EXPECT_EQ(r.set.nb_sections, 0);
    EXPECT_FALSE(std::filesystem::exists("none1.tri"));
    for (int32_t i = 1; i <= 20; ++i) {
      for (int32_t j = 1; j <= 30; ++j) EXPECT_EQ(r.array.values(i, j), -99.0f);
    }
  }
}

// A bank drawn the other way round gives no bank piece: the reach is left as it was and the
// console says which bank, not a silent empty bed.
// A bank drawn against the order of the sections (or both) grids the reach as the banks drawn
// the right way do, bit for bit, with no warning.
TEST(RiverBedGridding, ABankDrawnTheOtherWayRoundGridsTheSameReach) {
  REACH forward;
  forward.grid(std::nullopt);
  const struct { bool left, right; } cases[] = {{true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    REACH r;
    if (c.left) r.left = std::unique_ptr<VECTOR>(line({{3, 45, 0}, {3, 0, 0}}));
    if (c.right) r.right = std::unique_ptr<VECTOR>(line({{17, 45, 0}, {17, 0, 0}}));
    ConsoleCapture console;
    r.grid(std::nullopt);
    EXPECT_EQ(console.text().find("WARNING"), std::string::npos) << console.text();
    int32_t gridded = 0;
    for (int32_t i = 1; i <= 20; ++i) {
      for (int32_t j = 1; j <= 30; ++j) {
        EXPECT_EQ(r.array.values(i, j), forward.array.values(i, j)) << c.left << c.right << " " << i << " " << j;
        gridded += r.array.values(i, j) != -99.0f;
      }
    }
    EXPECT_EQ(gridded, 14 * 20);
  }
}

// Plane beds gridded from two sections drawn from the left bank to the right or from the right
// to the left, between banks at several places: every cell inside the reach takes the plane,
// and the two drawings grid the same cells with the same values.
TEST(RiverBedGridding, ASectionDrawnEitherWayGridsThePlane) {
  const struct { double a, bx, by; } planes[] = {{10, 0.1, -0.05}, {0, -0.2, 0.03}, {5, 0.3, 0.1}};
  const struct { double left, right; } banks[] = {{3, 17}, {1, 12}, {8, 19}, {9, 11}};
  // Interior vertices off the cell borders and off the banks.
  const double xs[] = {0.0, 4.25, 10.0, 15.5, 20.0};
  for (const auto& p : planes) {
    const auto plane = [&](double x, double y) { return p.a + p.bx * x + p.by * y; };
    for (const auto& b : banks) {
      std::vector<float> gridded[2];
      for (const bool right_to_left : {false, true}) {
        REACH r;
        r.source.vectors.vector(1).used = false;
        r.source.vectors.vector(2).used = false;
        for (const double y : {35.0, 5.0}) {
          auto* v = new VECTOR;
          for (int k = 0; k < 5; ++k) {
            const double x = xs[right_to_left ? 4 - k : k];
            v->add_point_to_vector(x, y, plane(x, y));
          }
          r.source.vectors.add_vector_to_list(v);
        }
        r.left = std::unique_ptr<VECTOR>(line({{b.left, 0, 0}, {b.left, 45, 0}}));
        r.right = std::unique_ptr<VECTOR>(line({{b.right, 0, 0}, {b.right, 45, 0}}));
        r.grid(std::nullopt);
        int32_t inside = 0;
        for (int32_t i = 1; i <= 20; ++i) {
          for (int32_t j = 1; j <= 30; ++j) {
            const double x = i - 0.5, y = (j - 0.5) * 1.5;
            if (x > b.left && x < b.right && y > 5 && y < 35) {
              ++inside;
              EXPECT_TRUE(test::close(r.array.values(i, j), plane(x, y), 1e-5, 1e-6))
                  << p.a << " " << b.left << " " << b.right << " " << right_to_left << " " << i
                  << " " << j << " " << r.array.values(i, j);
            } else {
              EXPECT_EQ(r.array.values(i, j), -99.0f) << right_to_left << " " << i << " " << j;
            }
          }
        }
        EXPECT_EQ(inside, static_cast<int32_t>(b.right - b.left) * 20);
        for (int32_t i = 1; i <= 20; ++i) {
          for (int32_t j = 1; j <= 30; ++j) gridded[right_to_left ? 1 : 0].push_back(r.array.values(i, j));
        }
      }
      ASSERT_EQ(gridded[0].size(), gridded[1].size());
      for (size_t k = 0; k < gridded[0].size(); ++k) {
        EXPECT_TRUE(test::close(gridded[1][k], gridded[0][k], 1e-5, 1e-6)) << p.a << " " << b.left << " " << k;
      }
    }
  }
}

}  // namespace
}  // namespace nolt
