// Drawing of arrays, checked on the calls recorded by the drawing layer.

#include <gtest/gtest.h>

#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "platform/gl/gl.hpp"
#include "platform/gl/gl_test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

using gl::GL_CALL;
using gl::recorded;

class ArrayDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    recorded().clear();
    view_header().reset_header();
    given.init_palette_four_classes();
  }
  void TearDown() override { view_header().reset_header(); }

  // Draws with the palette `given` (unless the options name another or ask for the array's
  // own), the console kept out of the test's output.
  void draw(NOLT_ARRAY& a, PLOT_OPTIONS o = {}, bool own_palette = false) {
    if (o.palette == nullptr && !own_palette) o.palette = &given;
    ConsoleCapture capture;
    a.plot(o);
  }

  NOLT_PALETTE given;
};

// The group size stored by the last drawing.
void expect_groups(const NOLT_ARRAY& a, int32_t sx, int32_t sy, double wx, double wy) {
  EXPECT_EQ(a.plot_step_x, sx);
  EXPECT_EQ(a.plot_step_y, sy);
  EXPECT_EQ(a.plot_cell_dx, wx);
  EXPECT_EQ(a.plot_cell_dy, wy);
}

// n x m cells of 1 x 2 from (10, 20); cell (i, j) holds 10 i + j.
NOLT_REAL_2D real_grid(int32_t n, int32_t m) {
  NOLT_REAL_2D a;
  a.init_header_values(1, n, m, 1.0, 2.0, 10.0, 20.0, 0.0, 0.0);
  a.allocate();
  for (int32_t j = 1; j <= m; ++j)
    for (int32_t i = 1; i <= n; ++i) a.values(i, j) = static_cast<float>(10 * i + j);
  return a;
}

// A view from the grids' corner (10, 20) over a large area, with pixels of the given size.
void view_covering(double pixel_x, double pixel_y) {
  HEADER_NOLT_ARRAY& v = view_header();
  v.reset_header();
  v.origx = 10.0;
  v.origy = 20.0;
  v.dx = pixel_x;
  v.dy = pixel_y;
  v.nbx = static_cast<int32_t>(1.0e4 / pixel_x);
  v.nby = static_cast<int32_t>(1.0e4 / pixel_y);
}

std::vector<GL_CALL> quad(double x0, double y0, double w, double h, double z,
                          const std::vector<double>* rgb) {
  std::vector<GL_CALL> c{{"glBegin", {7}}};
  if (rgb != nullptr) c.push_back({"glColor3ub", *rgb});
  c.push_back({"glVertex3d", {x0, y0, z}});
  c.push_back({"glVertex3d", {x0 + w, y0, z}});
  c.push_back({"glVertex3d", {x0 + w, y0 + h, z}});
  c.push_back({"glVertex3d", {x0, y0 + h, z}});
  c.push_back({"glNormal3f", {0.0, 0.0, 1.0}});
  c.push_back({"glEnd", {}});
  return c;
}

int count_calls(const std::string& name) {
  int n = 0;
  for (const GL_CALL& c : recorded()) n += c.name == name;
  return n;
}

TEST_F(ArrayDrawing, OneQuadPerCellCentredAndRaisedByItsValue) {
  NOLT_REAL_2D a = real_grid(2, 1);
  view_covering(0.5, 0.5);  // pixels smaller than the cells: one cell per quad
  PLOT_OPTIONS o;
  o.palette = &given;
  o.vertical_scale = 0.5;
  std::string console;
  {
    ConsoleCapture capture;
    a.plot(o);
    console = capture.text();
  }
  // The colours come from the palette given, not from the array's own.
  const auto colour = [&](double v) {
    const std::array<uint8_t, 3> c = given.get_palette_color(v);
    return std::vector<double>{double(c[0]), double(c[1]), double(c[2])};
  };
  const std::vector<double> first_colour = colour(11.0);
  const std::vector<double> second_colour = colour(21.0);
  std::vector<GL_CALL> expected = quad(10.0, 20.0, 1.0, 2.0, 11 * 0.5, &first_colour);
  const std::vector<GL_CALL> second = quad(11.0, 20.0, 1.0, 2.0, 21 * 0.5, &second_colour);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(recorded(), expected);
  EXPECT_EQ(console, " Painting...\n Drying!\n");
  expect_groups(a, 1, 1, 1.0, 2.0);
  EXPECT_EQ(a.plot_window[0], 1);
  EXPECT_EQ(a.plot_window[1], 2);
}

TEST_F(ArrayDrawing, QuadsGroupTheCellsOfOneScreenPixel) {
  // A pixel of 3.7 cells along x and 2 along y: every third column and every second row, each
  // quad 3 x 4 centred on the centre of its first cell.
  NOLT_REAL_2D a = real_grid(7, 4);
  a.origx = 0.0;  // on the view's pixel edges: the window starts at column 1
  view_covering(3.7, 4.0);
  view_header().origx = 0.0;
  draw(a);
  expect_groups(a, 3, 2, 3.0, 4.0);
  std::vector<std::vector<double>> corners;
  for (const GL_CALL& c : recorded()) {
    if (c.name == "glBegin") corners.push_back({});
    if (c.name == "glVertex3d" && corners.back().empty()) corners.back() = c.arguments;
  }
  // Columns 1, 4, 7 (centres 0.5, 3.5, 6.5) by rows 1, 3 (centres 21, 25).
  std::vector<std::vector<double>> expected;
  for (int32_t i : {1, 4, 7})
    for (int32_t j : {1, 3})
      expected.push_back({i - 0.5 - 1.5, 21.0 + 2.0 * (j - 1) - 2.0, double(10 * i + j)});
  EXPECT_EQ(corners, expected);
}

TEST_F(ArrayDrawing, AGroupIsDrawnOnItsFirstCellsFlag) {
  NOLT_REAL_2D a = real_grid(4, 1);
  a.allocate_mask();  // every flag false
  a.mask(1, 1, 1) = mask_true;
  a.mask(4, 1, 1) = mask_true;  // not the first cell of a group: not drawn
  view_covering(2.0, 1.0);      // groups (1, 2) and (3, 4)
  draw(a);
  EXPECT_EQ(count_calls("glBegin"), 1);
  ASSERT_GE(recorded().size(), 3u);
  EXPECT_EQ(recorded()[2].arguments, (std::vector<double>{9.5, 20.0, 11.0}));
}

TEST_F(ArrayDrawing, LightingSetsTheMaterialAndLeavesTheColourToIt) {
  NOLT_REAL_2D a = real_grid(1, 1);
  view_covering(0.5, 0.5);
  PLOT_OPTIONS o;
  o.lighting = true;
  o.diffuse = {0.1f, 0.2f, 0.3f, 1.0f};
  o.ambient = {0.4f, 0.5f, 0.6f, 1.0f};
  o.specular = {0.7f, 0.8f, 0.9f, 1.0f};
  o.shininess = 12.0f;
  draw(a, o);
  std::vector<GL_CALL> expected{
      {"glMaterialfv", {0x0408, 0x1201, 0.1f, 0.2f, 0.3f, 1.0}},
      {"glMaterialfv", {0x0408, 0x1200, 0.4f, 0.5f, 0.6f, 1.0}},
      {"glMaterialfv", {0x0408, 0x1202, 0.7f, 0.8f, 0.9f, 1.0}},
      {"glMaterialf", {0x0408, 0x1601, 12.0}},
      {"glEnable", {0x0B57}},
      {"glEnable", {0x0B50}},
  };
  const std::vector<GL_CALL> q = quad(10.0, 20.0, 1.0, 2.0, 11.0, nullptr);
  expected.insert(expected.end(), q.begin(), q.end());
  expected.push_back({"glDisable", {0x0B57}});
  expected.push_back({"glDisable", {0x0B50}});
  EXPECT_EQ(recorded(), expected);
}

TEST_F(ArrayDrawing, TheOwnPaletteIsUpdatedOnRequestFromTheDrawnCells) {
  NOLT_REAL_2D a = real_grid(5, 4);
  view_covering(0.5, 0.5);
  PLOT_OPTIONS o;
  o.update_palette = true;
  draw(a, o, true);
  ASSERT_EQ(a.palette.class_count, 16);
  EXPECT_EQ(a.palette.class_values(1), 11.0);
  EXPECT_EQ(a.palette.class_values(16), 54.0);
  EXPECT_FALSE(a.palette.needs_update);
  // The lowest cell is drawn in the palette's first colour.
  EXPECT_EQ(recorded()[1], (GL_CALL{"glColor3ub", {128, 255, 255}}));
}

TEST_F(ArrayDrawing, ARedrawIsAskedForOnlyWhenTheViewMovesOrZooms) {
  NOLT_REAL_2D a = real_grid(6, 6);
  view_covering(1.0, 1.0);
  EXPECT_TRUE(a.plot_needs_update());  // never drawn
  draw(a);
  EXPECT_FALSE(a.plot_needs_update());
  a.plot_window[4] = 5;  // layers are not compared
  a.plot_window[5] = 9;
  EXPECT_FALSE(a.plot_needs_update());
  view_covering(2.5, 1.0);  // zoomed out: two cells per quad
  EXPECT_TRUE(a.plot_needs_update());
  view_covering(1.0, 1.0);
  view_header().origx = 13.0;  // the left part of the grid leaves the view
  EXPECT_TRUE(a.plot_needs_update());
}

// The window of the last drawing is its own record: emptying the included-area record, as a
// read of the array does, neither loses it nor asks for a redraw of an unchanged view.
TEST_F(ArrayDrawing, TheDrawingWindowIsKeptApartFromTheIncludedArea) {
  NOLT_REAL_2D a = real_grid(7, 4);
  EXPECT_EQ(a.plot_window, (std::array<int32_t, 6>{}));  // nothing drawn yet
  view_covering(1.0, 1.0);
  draw(a);
  EXPECT_EQ(a.plot_window[0], 1);
  EXPECT_EQ(a.plot_window[1], 7);
  EXPECT_EQ(a.plot_window[2], 1);
  EXPECT_EQ(a.plot_window[3], 4);
  reset_included_area(a.included_area);
  EXPECT_EQ(a.plot_window[1], 7);
  EXPECT_FALSE(a.plot_needs_update());
  const NOLT_REAL_2D copy = a;
  EXPECT_EQ(copy.plot_window, a.plot_window);
}

TEST_F(ArrayDrawing, AViewNeverSetDrawsOneQuadPerCell) {
  NOLT_REAL_2D a = real_grid(3, 2);
  (void)a.plot_needs_update();
  EXPECT_EQ(a.plot_step_x, 0);  // the test stores nothing
  draw(a);
  expect_groups(a, 1, 1, 1.0, 2.0);
}

TEST_F(ArrayDrawing, IntegerCellsShowThePackedColour) {
  NOLT_INTEGER_2D a;
  a.init_header_values(6, 2, 1, 2.0, 3.0, 1.0, 5.0, 0.0, 0.0);
  a.allocate();
  a.values(1, 1) = 65536 * 255 + 256 * 128;
  a.values(2, 1) = 200;
  a.plot(PLOT_OPTIONS{});
  const std::vector<GL_CALL> expected{
      {"glBegin", {7}},
      {"glColor3ub", {0, 128, 255}},
      {"glVertex3d", {1.0, 5.0, 0.0}},
      {"glVertex3d", {3.0, 5.0, 0.0}},
      {"glVertex3d", {3.0, 8.0, 0.0}},
      {"glVertex3d", {1.0, 8.0, 0.0}},
      {"glEnd", {}},
      {"glBegin", {7}},
      {"glColor3ub", {200, 0, 0}},
      {"glVertex3d", {3.0, 5.0, 0.0}},
      {"glVertex3d", {5.0, 5.0, 0.0}},
      {"glVertex3d", {5.0, 8.0, 0.0}},
      {"glVertex3d", {3.0, 8.0, 0.0}},
      {"glEnd", {}},
  };
  EXPECT_EQ(recorded(), expected);

  recorded().clear();
  a.allocate_mask();
  a.mask(2, 1, 1) = mask_true;
  a.plot(PLOT_OPTIONS{});
  EXPECT_EQ(count_calls("glBegin"), 1);
  EXPECT_EQ(recorded()[1], (GL_CALL{"glColor3ub", {200, 0, 0}}));
}

TEST_F(ArrayDrawing, APointIsInsideTheExtentOfTheFilesHeader) {
  // The files give 4 x 3 cells of 1 x 2 from (10, 20); the array in memory says otherwise.
  NOLT_REAL_2D written = real_grid(4, 3);
  written.write_array_within_size("t.bin");
  NOLT_INTEGER_2D a;
  a.file_name = "t.bin";
  a.nbx = 99;
  const auto inside = [&](double x, double y) {
    VECTOR v;
    v.add_point_to_vector(x, y);
    v.add_point_to_vector(1.0e9, 1.0e9);  // only the first vertex counts
    return a.is_point_inside(v);
  };
  EXPECT_TRUE(inside(14.0, 26.0));  // the upper-right corner
  EXPECT_TRUE(inside(10.0, 20.0));
  EXPECT_TRUE(inside(12.0, 23.0));
  EXPECT_FALSE(inside(14.0001, 23.0));
  EXPECT_FALSE(inside(12.0, 19.999));
  const VECTOR none;
  EXPECT_FALSE(a.is_point_inside(none));
  EXPECT_EQ(a.nbx, 99);  // the array keeps its own header
  EXPECT_FALSE(a.values.is_allocated());
}

}  // namespace
}  // namespace nolt
