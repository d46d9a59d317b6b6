// The text and binary surface files: round trips, their layouts, and malformed files.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <deque>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "geometry/triangles/triangles.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// Two triangles over four vertices at map coordinates.
struct SQUARE {
  std::deque<VERTEX> points;
  SURFACE surface;
  SQUARE() {
    const double xyz[4][3] = {{251000.25, 150000.5, 1.5},
                              {251010.75, 150000.5, 2.25},
                              {251010.75, 150010, -3},
                              {251000.25, 150010, 4}};
    surface.vertices.init_vertex_list();
    for (const auto& c : xyz) {
      points.emplace_back();
      points.back().set_vertex(c[0], c[1], c[2]);
      surface.vertices.add_vertex_to_list(points.back());
    }
    init_list_of_triangles_default(surface.triangles);
    auto& v = surface.vertices;
    surface.triangles.append_new_triangle(v.vertex(1), v.vertex(2), v.vertex(3));
    surface.triangles.append_new_triangle(v.vertex(1), v.vertex(3), v.vertex(4));
  }
};

std::vector<std::array<int32_t, 3>> corner_positions(const SURFACE& s) {
  std::vector<std::array<int32_t, 3>> out;
  for (int32_t j = 1; j <= s.triangles.nb; ++j) {
    const TRIANGLE& t = s.triangles.triangle(j);
    int32_t k[3] = {0, 0, 0};
    const VERTEX* c[3] = {t.corner1, t.corner2, t.corner3};
    for (int m = 0; m < 3; ++m) {
      for (int32_t i = 1; i <= s.vertices.count; ++i) {
        if (&s.vertices.vertex(i) == c[m]) k[m] = i;
      }
    }
    out.push_back({k[0], k[1], k[2]});
  }
  return out;
}

TEST(SurfaceFiles, TextRoundTripKeepsCoordinatesTrianglesAndUseCounts) {
  SQUARE sq;
  sq.surface.filename = "square.txt   ";
  sq.surface.write_surface_text();
  EXPECT_EQ(test::read_file("square.txt"),
            "           4\n"
            " 251000.25 150000.5 1.5\n 251010.75 150000.5 2.25\n 251010.75 150010 -3\n"
            " 251000.25 150010 4\n"
            "           2\n"
            "           1           2           3\n           1           3           4\n");
  SURFACE back;
  back.filename = "square.txt";
  back.read_surface_text();
  ASSERT_EQ(back.vertices.count, 4);
  for (int32_t k = 1; k <= 4; ++k) {
    const VERTEX& v = back.vertices.vertex(k);
    EXPECT_EQ(v.x, sq.points[k - 1].x);
    EXPECT_EQ(v.y, sq.points[k - 1].y);
    EXPECT_EQ(v.z, sq.points[k - 1].z);
    EXPECT_EQ(v.nb_coords, 3);
    EXPECT_EQ(v.id, 0);  // not numbered by the reader
  }
  EXPECT_EQ(back.vertices.vertex(1).use_count, 2);
  EXPECT_EQ(back.vertices.vertex(2).use_count, 1);
  EXPECT_EQ(back.vertices.vertex(3).use_count, 2);
  EXPECT_EQ(corner_positions(back), corner_positions(sq.surface));
  // Reading again replaces the surface: its old triangles give their users back.
  back.read_surface_text();
  EXPECT_EQ(back.triangles.nb, 2);
  EXPECT_EQ(back.vertices.vertex(1).use_count, 2);
}

TEST(SurfaceFiles, NumbersAlreadySetAreWrittenAsTheyStand) {
  SQUARE sq;
  for (int32_t k = 1; k <= 4; ++k) sq.points[k - 1].id = 10 * k;
  sq.surface.filename = "numbered.txt";
  sq.surface.write_surface_text();
  const std::string text = test::read_file("numbered.txt");
  EXPECT_NE(text.find("          10          20          30\n"), std::string::npos) << text;
}

TEST(SurfaceFiles, BinaryFileHasItsLayoutAndReadsBack) {
  SQUARE sq;
  sq.surface.write_surface_binary("square.tri");
  EXPECT_EQ(sq.surface.filename, "square.tri");
  const std::string bytes = test::read_file("square.tri");
  ASSERT_EQ(bytes.size(), 4u + 26 * 4 + 4 + 12 * 2);
  const auto i32 = [&](size_t at) {
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  const auto i16 = [&](size_t at) {
    int16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
  };
  const auto f32 = [&](size_t at) {
    float v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  EXPECT_EQ(i32(0), 4);
  const size_t second = 4 + 26;
  EXPECT_EQ(f32(second), 251010.75f);
  EXPECT_EQ(f32(second + 8), 2.25f);
  EXPECT_EQ(f32(second + 12), 0.0f);
  EXPECT_EQ(i16(second + 16), 0);
  EXPECT_EQ(i16(second + 18), 0);
  EXPECT_EQ(i32(second + 20), 2);
  EXPECT_EQ(i16(second + 24), -1);
  EXPECT_EQ(i32(4 + 26 * 4), 2);
  EXPECT_EQ(i32(4 + 26 * 4 + 4 + 12), 1);
  EXPECT_EQ(i32(4 + 26 * 4 + 4 + 20), 4);

  SURFACE back;
  back.read_surface_binary("square.tri");
  ASSERT_EQ(back.vertices.count, 4);
  EXPECT_EQ(corner_positions(back), corner_positions(sq.surface));
  // Single precision: map coordinates keep what a float holds of them.
  EXPECT_EQ(back.vertices.vertex(1).x, static_cast<double>(251000.25f));
  EXPECT_EQ(back.vertices.vertex(1).y, 150000.5);
  EXPECT_EQ(back.vertices.vertex(3).use_count, 2);
}

std::string stop_message(const std::function<void()>& f) {
  ConsoleCapture cap;
  try {
    f();
  } catch (const ProcessStop&) {
    return cap.text();
  }
  return "no stop";
}

TEST(SurfaceFiles, TextRecordsAreReadInFreeForm) {
  // Blank lines are passed over, a record short of values goes on on the next line, and what
  // follows the last value of a record on its line is ignored.
  struct CASE {
    const char* text;
  };
  const CASE cases[] = {
      {"3\n0 0 1.5\n2 0 2\n0 2 3\n1\n1 2 3\n"},
      {"\n  3   vertices\n\n0 0\n 1.5\n2,0,2 second\n\n0\n2\n3\n1\n\n1\n2 3 first\n"},
      {"3\r\n0 0 1.5\r\n2 0 2\r\n0 2 3\r\n\r\n1\r\n1 2 3"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.text);
    test::write_file("free.txt", c.text);
    SURFACE s;
    s.filename = "free.txt";
    s.read_surface_text();
    ASSERT_EQ(s.vertices.count, 3);
    const double xyz[3][3] = {{0, 0, 1.5}, {2, 0, 2}, {0, 2, 3}};
    for (int32_t k = 1; k <= 3; ++k) {
      EXPECT_EQ(s.vertices.vertex(k).x, xyz[k - 1][0]);
      EXPECT_EQ(s.vertices.vertex(k).y, xyz[k - 1][1]);
      EXPECT_EQ(s.vertices.vertex(k).z, xyz[k - 1][2]);
      EXPECT_EQ(s.vertices.vertex(k).use_count, 1);
    }
    EXPECT_EQ(corner_positions(s), (std::vector<std::array<int32_t, 3>>{{1, 2, 3}}));
  }
}

TEST(SurfaceFiles, MalformedFilesStopNamingTheFileAndRecord) {
  struct CASE {
    const char* text;
    const char* message;
  };
  const CASE cases[] = {
      {"", " ERROR in the file bad.txt at line 1: expected a vertex count\n"},
      {"x\n", " ERROR in the file bad.txt at line 1: expected a vertex count\n"},
      {"-2\n", " ERROR in the file bad.txt at line 1: expected a vertex count\n"},
      {"2000000000\n0 0 0\n", " ERROR in the file bad.txt at line 1: expected a vertex count\n"},
      {"2\n0 0 0\n", " ERROR in the file bad.txt at line 3: expected a vertex line x y z\n"},
      {"1\n0 0\n", " ERROR in the file bad.txt at line 3: expected a vertex line x y z\n"},
      {"1\n0 x 0\n", " ERROR in the file bad.txt at line 2: expected a vertex line x y z\n"},
      {"1\n0 0 0\n", " ERROR in the file bad.txt at line 3: expected a triangle count\n"},
      {"1\n0 0 0\n1\n1 1\n",
       " ERROR in the file bad.txt at line 5: expected a triangle line of three vertex "
       "positions\n"},
      {"1\n0 0 0\n1\n1 2 1\n",
       " ERROR in the file bad.txt at record 4: vertex position 2 not in 1..1\n"},
      {"1\n0 0 0\n1\n0 1 1\n",
       " ERROR in the file bad.txt at record 4: vertex position 0 not in 1..1\n"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.text);
    test::write_file("bad.txt", c.text);
    SURFACE s;
    s.filename = "bad.txt";
    EXPECT_EQ(stop_message([&] { s.read_surface_text(); }), c.message);
  }
  SURFACE s;
  s.filename = "none.txt";
  EXPECT_EQ(stop_message([&] { s.read_surface_text(); }), " Missing file : none.txt\n");
  EXPECT_EQ(stop_message([&] { s.read_surface_binary(); }), " Missing file : none.txt\n");
}

TEST(SurfaceFiles, BinaryFilesWhoseCountsMissTheirSizeStop) {
  SQUARE sq;
  sq.surface.write_surface_binary("good.tri");
  const std::string good = test::read_file("good.tri");
  std::string corner_out = good;
  const int32_t five = 5;
  std::memcpy(corner_out.data() + good.size() - 4, &five, 4);
  std::string huge = good;
  const int32_t many = 1 << 30;
  std::memcpy(huge.data(), &many, 4);
  struct CASE {
    std::string bytes;
    const char* message;
  };
  const CASE cases[] = {
      {"", " ERROR in the file bad.tri: no vertex count\n"},
      {good.substr(0, good.size() - 1),
       " ERROR in the file bad.tri: the triangle count 2 does not fit the file's size\n"},
      {good + "x",
       " ERROR in the file bad.tri: the triangle count 2 does not fit the file's size\n"},
      {huge,
       " ERROR in the file bad.tri: the vertex count 1073741824 does not fit the file's size\n"},
      {corner_out, " ERROR in the file bad.tri at record 8: vertex position 5 not in 1..4\n"},
  };
  for (const CASE& c : cases) {
    test::write_file("bad.tri", c.bytes);
    SURFACE s;
    EXPECT_EQ(stop_message([&] { s.read_surface_binary("bad.tri"); }), c.message);
  }
}

TEST(SurfaceFiles, AFailedWriteLeavesThePreviousFileWhole) {
  SQUARE sq;
  test::write_file("old.txt", "previous");
  test::write_file("old.tri", "previous");
  sq.surface.filename = "old.txt";
  redirect_whole_file_writes("/dev/full");
  EXPECT_EQ(stop_message([&] { sq.surface.write_surface_text(); }),
            " Error writing file: old.txt (No space left on device)\n");
  EXPECT_EQ(stop_message([&] { sq.surface.write_surface_binary("old.tri"); }),
            " Error writing file: old.tri (No space left on device)\n");
  redirect_whole_file_writes("");
  EXPECT_EQ(test::read_file("old.txt"), "previous");
  EXPECT_EQ(test::read_file("old.tri"), "previous");
}

}  // namespace
}  // namespace nolt
