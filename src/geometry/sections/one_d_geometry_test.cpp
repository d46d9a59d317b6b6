// The geometry files of a 1D model built from an axis and two sections: elevations along the
// axis, the relation file of every segment, the three lists and the final section file.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/tables/tabular_values.hpp"
#include "geometry/sections/cross_sections.hpp"
#include "geometry/sections/cross_sections_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::trapezoid;
using test::write_axis;
using test::write_sections;

std::vector<double> elevations(const std::string& name) {
  ZONES set;
  set.read_zones_file(name);
  std::vector<double> z;
  const VECTOR& v = set.zones.zone(1).vectors.vector(1);
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 0; k < v.nb_vertices; ++k, r = r->next) z.push_back(r->vertex->z);
  return z;
}

// Rows of a relation file: depth, area, perimeter, width.
std::vector<std::vector<double>> relation_rows(const std::string& name) {
  TABULAR_VALUES t;
  t.set_tabular_file(name, 4);
  std::vector<std::vector<double>> rows;
  for (int32_t i = 1; i <= t.row_count; ++i) {
    rows.push_back({t.values(i, 1), t.values(i, 2), t.values(i, 3), t.values(i, 4)});
  }
  return rows;
}

// A trapezoid blended at t between bottoms 10 and 20, at depths 0 and 10.
std::vector<std::vector<double>> blended_trapezoid(double t) {
  const double b = 10 + 10 * t;
  return {{0, 0, b, b}, {10, (b + 10) * 10, b + 20 * std::sqrt(2.0), b + 20}};
}

void expect_rows(const std::vector<std::vector<double>>& got,
                 const std::vector<std::vector<double>>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_TRUE(test::all_close(got[i], want[i], 1e-12, 1e-8)) << what << " row " << i + 1;
  }
}

TEST(OneDimensionalGeometry, TwoSectionsOnAnAxisResampledEvery50) {
  write_axis("axis.vec", 300.0);
  write_sections("surveyed.sxy", {trapezoid(20, 1, 200, no_bank_value, 6.2),
                                  trapezoid(10, 2, 100, 3.5, 4.2)});
  std::filesystem::create_directory("out");
  CROSS_SECTIONS set;
  set.create_1d_geometry("out", "river", "surveyed.sxy", "axis.vec", 50.0, 0.0, 4, 0.0, 0.0);

  // Bed levels 2 up to the first section, 1 from the second, halfway between.
  EXPECT_TRUE(test::all_close(elevations("out/river.vecz"),
                              std::vector<double>{2, 2, 2, 1.5, 1, 1, 1}, 1e-12, 0));
  EXPECT_TRUE(test::all_close(elevations("out/river_lengths.vecz"),
                              std::vector<double>{2, 2, 2, 1.5, 1, 1, 1}, 1e-12, 0));

  const double t[6] = {0, 0, 0.25, 0.75, 1, 1};
  for (int k = 1; k <= 6; ++k) {
    const std::string name = "tv_1_1_" + std::to_string(k) + ".tv";
    expect_rows(relation_rows("out/" + name), blended_trapezoid(t[k - 1]), name);
  }
  std::string gtv = "           6\n", ptv = gtv;
  for (int k = 1; k <= 6; ++k) {
    const std::string n = "           " + std::to_string(k);
    gtv += n + "\ttv_1_1_" + std::to_string(k) + ".tv\n";
    ptv += "           1\t           1\t" + n + "\t" + n + "\n";
  }
  EXPECT_EQ(test::read_file("out/river.gtv"), gtv);
  EXPECT_EQ(test::read_file("out/river.ptv"), ptv);
  // A bank value unset on one of two sections stays unset between them.
  const char* banks[6] = {"    3.500\t    4.200", "    3.500\t    4.200",
                          "99999.000\t    4.700", "99999.000\t    5.700",
                          "99999.000\t    6.200", "99999.000\t    6.200"};
  std::string want_banks = "           6\n";
  for (int k = 1; k <= 6; ++k) {
    const std::string n = "           " + std::to_string(k);
    want_banks += "           1\t           1\t" + n + "\t" + n + "\t" + banks[k - 1] + "\t\n";
  }
  EXPECT_EQ(test::read_file("out/river.banks"), want_banks);

  // The sections in use as they now are: sorted, renumbered, located on the axis.
  const std::string sxy =
      "           2\n"
      "       4\n"
      "       0.000000      12.000000\n      10.000000       2.000000\n"
      "      20.000000       2.000000\n      30.000000      12.000000\n"
      "       4\n"
      "       0.000000      11.000000\n      10.000000       1.000000\n"
      "      30.000000       1.000000\n      40.000000      11.000000\n"
      "           2\n"
      "           0,           0,     0.00000000,#FALSE#,#TRUE# ,           1,"
      "   100.00000000,   -20.00000000,   100.00000000,    20.00000000,"
      "   100.00000000,     0.00000000, 99999.00000000,     3.50000000,"
      " 99999.00000000,     4.20000000,#FALSE#\n"
      "           0,           0,     0.00000000,#FALSE#,#TRUE# ,           2,"
      "   200.00000000,   -20.00000000,   200.00000000,    20.00000000,"
      "   200.00000000,     0.00000000, 99999.00000000, 99999.00000000,"
      " 99999.00000000,     6.20000000,#FALSE#\n";
  EXPECT_EQ(test::read_file("out/river.sxy"), sxy);
}

TEST(OneDimensionalGeometry, OneSectionServesEverySegment) {
  write_axis("axis.vec", 100.0);
  // A bank value too wide for its 9 characters is written whole.
  write_sections("one.sxy", {trapezoid(10, 0, 40, -1234567.125, 2.0)});
  CROSS_SECTIONS set;
  set.create_1d_geometry("", "one", "one.sxy", "axis.vec", 10.0, 0.0, 4, 0.0, 0.0);
  EXPECT_TRUE(test::all_close(elevations("one.vecz"), std::vector<double>(11, 0.0), 0, 0));
  std::string ptv = "          10\n";
  for (int k = 1; k <= 10; ++k) {
    const std::string n = (k < 10 ? "           " : "          ") + std::to_string(k);
    ptv += "           1\t           1\t" + n + "\t" + n + "\n";
    expect_rows(relation_rows("tv_1_1_" + std::to_string(k) + ".tv"), blended_trapezoid(0), "");
  }
  EXPECT_EQ(test::read_file("one.ptv"), ptv);
  const std::string banks = test::read_file("one.banks");
  EXPECT_NE(banks.find("           1\t           1\t           1\t           1\t-1234567.125\t"
                       "    2.000\t\n"),
            std::string::npos)
      << banks;
}

// Axis polylines that carry no section keep the elevations of the resampling and get no
// relation file; with no section in use at all, the three lists hold the count 0 and the
// final section file no section.
TEST(OneDimensionalGeometry, PolylinesWithoutSectionsGetNoRelationFiles) {
  {
    ZONES axis;
    auto* zone = new ZONE;
    zone->parent = &axis;
    axis.zones.add_zone_to_list(zone);
    for (const double y : {0.0, 100.0}) {
      auto* v = new VECTOR;
      v->add_point_to_vector(0.0, y);
      v->add_point_to_vector(300.0, y);
      zone->vectors.add_vector_to_list(v);
    }
    axis.write_zones_file("two.vec");
  }
  struct CASE {
    const char* what;
    std::vector<double> positions;  // where the sections cross y = 0
    int32_t rows;
  };
  for (const CASE& c : {CASE{"two sections on the first polyline", {100, 200}, 6},
                        CASE{"a section at the first vertex of the axis", {0}, 6},
                        CASE{"a section at the last vertex of the axis", {300}, 6},
                        CASE{"sections at both ends of the axis", {300, 0}, 6},
                        CASE{"no section on the axis", {500}, 0}}) {
    for (const auto& f : std::filesystem::directory_iterator(".")) {
      if (f.path().extension() == ".tv") std::filesystem::remove(f.path());
    }
    std::vector<CROSS_SECTION*> sections;
    for (const double x : c.positions) sections.push_back(trapezoid(10, 3, x, 1.0, 2.0));
    write_sections("two.sxy", sections);
    CROSS_SECTIONS set;
    set.create_1d_geometry("", "two", "two.sxy", "two.vec", 50.0, 0.0, 4, 0.0, 0.0);
    ZONES written;
    written.read_zones_file("two.vecz");
    ASSERT_EQ(written.zones.zone(1).vectors.count, 2) << c.what;
    for (int32_t iv = 1; iv <= 2; ++iv) {
      const VECTOR& v = written.zones.zone(1).vectors.vector(iv);
      const SEGMENT_PTR* r = v.first_segment;
      for (int32_t k = 0; k < v.nb_vertices; ++k, r = r->next) {
        EXPECT_EQ(r->vertex->z, iv == 1 && c.rows > 0 ? 3.0 : 0.0) << c.what << " " << iv << " " << k;
      }
    }
    int32_t relation_files = 0;
    for (const auto& f : std::filesystem::directory_iterator(".")) {
      if (f.path().extension() != ".tv") continue;
      ++relation_files;
      EXPECT_EQ(f.path().filename().string().rfind("tv_1_1_", 0), 0u) << c.what << " " << f.path();
    }
    EXPECT_EQ(relation_files, c.rows) << c.what;
    const std::string count = (c.rows == 0 ? "           0" : "           6") + std::string("\n");
    for (const char* list : {"two.gtv", "two.ptv", "two.banks"}) {
      EXPECT_EQ(test::read_file(list).rfind(count, 0), 0u) << c.what << " " << list;
    }
    if (c.rows == 0) {
      EXPECT_EQ(test::read_file("two.gtv"), count);
      EXPECT_EQ(test::read_file("two.sxy"), "           0\n           0\n");
    }
  }
}

// An axis that gives no place to put the points at, or more points than the model's nodes can
// be numbered, stops before the resampling with the skeleton file, the vertex and the value;
// nothing of the geometry is written.
TEST(OneDimensionalGeometry, AxisWithoutFinitePlacesStops) {
  struct CASE {
    const char* what;
    std::vector<std::string> vertices;  // "x y" as the file gives them
    double step;
    std::string message;
  };
  const std::vector<CASE> cases = {
      {"x no number", {"0 0", "nan 0", "300 0"}, 50.0,
       "vertex 2 of vector 1 of zone 1 lies at x nan, y 0, z 0, which are no finite numbers"},
      {"y infinite", {"0 -inf", "300 0"}, 50.0,
       "vertex 1 of vector 1 of zone 1 lies at x 0, y -inf, z 0"},
      {"vertices too far apart", {"0 0", "-1e308 0", "1e308 0"}, 50.0,
       "vertex 2 of vector 1 of zone 1 is inf from the next one, which is no finite length"},
      {"more steps than nodes", {"0 0", "300 0"}, 1e-7,
       "vector 1 of zone 1 is 300 long, more than 2147483647 steps of 1e-07"},
  };
  write_sections("bad_axis.sxy", {trapezoid(20, 1, 200, no_bank_value, 6.2)});
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("bad_axis.vecz");
    std::string axis = "0 0\n1\nzone\n1\naxis\n" + std::to_string(c.vertices.size()) + "\n";
    for (const std::string& v : c.vertices) axis += v + "\n";
    test::write_file("bad_axis.vec",
                     axis + "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
                            "\"...\",5,0.0,0.0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n");
    CROSS_SECTIONS sections;
    ConsoleCapture quiet;
    try {
      sections.create_1d_geometry("", "bad_axis", "bad_axis.sxy", "bad_axis.vec", c.step, 0.0, 4,
                                  0.0, 0.0);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("Error in the file bad_axis.vec : " + c.message), std::string::npos) << m;
    }
    EXPECT_FALSE(std::filesystem::exists("bad_axis.vecz"));
  }
}

}  // namespace
}  // namespace nolt
