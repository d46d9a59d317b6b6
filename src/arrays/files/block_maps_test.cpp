// Block maps of a 2D simulation: the translation, global grid and block map read from G.trl,
// G.par and G.mnap, and the ".mnap" form written back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::read_file;
using test::write_file;

// A parameter file whose records 8 to 13 give the global grid (each record begins with its
// number and goes on with a comment, as the simulations' files do).
std::string par_file(double dx, double dy, int nbx, int nby, double ox, double oy) {
  std::string s;
  for (int k = 1; k <= 7; ++k) s += std::to_string(k) + "  record " + std::to_string(k) + "\n";
  s += std::to_string(dx) + "  dx\n" + std::to_string(dy) + "  dy\n";
  s += std::to_string(nbx) + "  nbx\n" + std::to_string(nby) + "  nby\n";
  s += std::to_string(ox) + "  origx\n" + std::to_string(oy) + "  origy\n";
  return s + "99 not read\n";
}

void write_simulation(const std::string& g, const std::string& trl, const std::string& par,
                      const std::string& mnap) {
  write_file(g + ".trl", trl);
  write_file(g + ".par", par);
  write_file(g + ".mnap", mnap);
}

// A block of nbx x nby cells of size d at offset (ox, oy); cell (i, j) holds (i + 2 j) % 3.
void add_block(NOLT_INTEGER_MNAP_2D& w, int32_t b, int32_t nbx, int32_t nby, double d, double ox,
               double oy) {
  NOLT_INTEGER_2D& B = w.integer_blocks(b);
  B.nbx = nbx;
  B.nby = nby;
  B.dx = d;
  B.dy = d;
  B.origx = ox;
  B.origy = oy;
  B.allocate_integer_2d();
  for (int32_t j = 1; j <= nby; ++j)
    for (int32_t i = 1; i <= nbx; ++i) B.values(i, j) = (i + 2 * j) % 3;
}

TEST(BlockMaps, WrittenMapReadsBackWhateverTheGlobalOrigin) {
  NOLT_INTEGER_MNAP_2D w;
  w.origx = 150000.0;
  w.origy = 90000.5;
  w.translx = 1000.0;
  w.transly = -250.0;
  w.nb_blocks = 2;
  w.allocate_blocks();
  add_block(w, 1, 4, 3, 2.5, 10.0, 20.0);
  add_block(w, 2, 2, 5, 0.1, 0.3, 0.7);
  w.write_mnap_file("sim.mnap");

  write_file("sim.trl", "translation\n1000.0\n-250.0\n");
  write_file("sim.par", par_file(2.5, 2.5, 40, 30, 150000.0, 90000.5));
  NOLT_INTEGER_MNAP_2D r;
  r.read_array("sim");
  EXPECT_EQ(r.file_name, "sim.mnap");
  EXPECT_EQ(r.origx, 150000.0);
  EXPECT_EQ(r.origy, 90000.5);
  EXPECT_EQ(r.nbx, 40);
  EXPECT_EQ(r.nby, 30);
  EXPECT_EQ(r.translx, 1000.0);
  EXPECT_EQ(r.transly, -250.0);
  ASSERT_EQ(r.nb_blocks, 2);
  ASSERT_EQ(r.blocks(2), &r.integer_blocks(2));
  ASSERT_EQ(r.block_contours.count, 2);
  for (int32_t b = 1; b <= 2; ++b) {
    const NOLT_INTEGER_2D& in = w.integer_blocks(b);
    const NOLT_INTEGER_2D& out = r.integer_blocks(b);
    EXPECT_EQ(out.nbx, in.nbx);
    EXPECT_EQ(out.nby, in.nby);
    EXPECT_EQ(out.dx, in.dx);
    EXPECT_EQ(out.dy, in.dy);
    // The offsets come back through W's origin: exact only to its rounding.
    EXPECT_TRUE(test::close(out.origx, in.origx, 1e-9, 0.0));
    EXPECT_TRUE(test::close(out.origy, in.origy, 1e-9, 0.0));
    EXPECT_EQ(out.translx, 151000.0);
    EXPECT_EQ(out.transly, 89750.5);
    EXPECT_TRUE(test::all_close(out.values.span(), in.values.span(), 0.0, 0.0));
    EXPECT_EQ(r.block_contours.vector(b).nb_vertices, 0);
  }
}

TEST(BlockMaps, WrittenLayoutWithAndWithoutTranslation) {
  NOLT_INTEGER_MNAP_2D w;
  w.origx = 1.0;
  w.origy = 2.0;
  w.translx = 100.0;
  w.transly = 200.0;
  w.nb_blocks = 1;
  w.allocate_blocks();
  add_block(w, 1, 3, 2, 0.5, 4.0, 8.0);
  w.integer_blocks(1).values(1, 1) = -4;  // does not fit one character: 1
  w.integer_blocks(1).values(3, 2) = 12;  // 9
  {
    ConsoleCapture console;
    w.write_mnap_file("plain.mnap ");
    EXPECT_EQ(console.text(),
              " WARNING: cell values outside 0 to 9 written as 1 (below 0) or 9 (above 9) in "
              "plain.mnap\n");
  }
  // Rows north first: j = 2 holds 2 0 12, j = 1 holds -4 1 2.
  EXPECT_EQ(read_file("plain.mnap"),
            "  1\n 0.5 0.5\n 5 6.5\n 10 11\n 3 2\n2\t0\t9\t\n1\t1\t2\t\n0\n");
  ConsoleCapture console;
  w.write_mnap_file("moved.mnap", std::nullopt, std::nullopt, std::nullopt, true);
  EXPECT_EQ(read_file("moved.mnap"),
            "  1\n 0.5 0.5\n 105 106.5\n 210 211\n 3 2\n2\t0\t9\t\n1\t1\t2\t\n0\n");
}

TEST(BlockMaps, CountAbove999IsWrittenWhole) {
  NOLT_INTEGER_MNAP_2D w;
  w.nb_blocks = 1000;
  w.allocate_blocks();
  w.write_mnap_file("many.mnap");
  const std::string text = read_file("many.mnap");
  EXPECT_EQ(text.substr(0, text.find('\n')), "1000");
}

TEST(BlockMaps, TranslationIsTheLastValueOfEachCoordinate) {
  struct Case {
    const char* trl;
    double x, y;
  };
  const Case cases[] = {
      {"first\n1.5\n2.5\nsecond\n3.5\n4.5\n", 3.5, 4.5},
      {"first\n1.5 9\n2.5\nsecond\n3.5\n", 3.5, 2.5},
      {"first\n1.5\n2.5\nsecond\n", 1.5, 2.5},
      {"first\n\n1.5\n\n2.5\n", 1.5, 2.5},  // a value read over an empty line
      {"", 0.0, 0.0},
  };
  const std::string mnap = "1\n1 1\n0 1\n0 1\n1 1\n1\n0\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trl);
    write_simulation("g", c.trl, par_file(1, 1, 1, 1, 0, 0), mnap);
    NOLT_INTEGER_MNAP_2D r;
    r.translx = 77.0;
    r.read_mnap_and_translation("g");
    EXPECT_EQ(r.translx, c.x);
    EXPECT_EQ(r.transly, c.y);
    EXPECT_EQ(r.integer_blocks(1).translx, c.x);
    EXPECT_EQ(r.integer_blocks(1).transly, c.y);
  }
}

TEST(BlockMaps, FreeFormatRowsContoursAndOffsets) {
  // A row of four cells over two lines with text after its last value; reals in the forms
  // free-format reading takes; a contour of three vertices.
  const std::string mnap =
      " 1\n"
      "2.0, 4.0\n"
      "12.0\t20.0\n"
      "25.0\n27.0 trailing\n"
      "4 2\n"
      "1 0\n1 1 rest\n"
      "0 1 1 1\n"
      "3\n"
      "12 25\n20.0,25\n1.6D1 29\n";
  write_simulation("g", "t\n0\n0\n", par_file(1, 1, 10, 10, 2.0, 5.0), mnap);
  NOLT_INTEGER_MNAP_2D r;
  r.read_array("g");
  ASSERT_EQ(r.nb_blocks, 1);
  const NOLT_INTEGER_2D& B = r.integer_blocks(1);
  EXPECT_EQ(B.dx, 2.0);
  EXPECT_EQ(B.dy, 4.0);
  EXPECT_EQ(B.origx, 10.0);
  EXPECT_EQ(B.origy, 20.0);
  ASSERT_EQ(B.nbx, 4);
  ASSERT_EQ(B.nby, 2);
  const std::vector<int32_t> expected{0, 1, 1, 1, 1, 0, 1, 1};  // j = 1 first
  EXPECT_TRUE(test::all_close(B.values.span(), expected, 0.0, 0.0));
  const VECTOR& contour = r.block_contours.vector(1);
  ASSERT_EQ(contour.nb_vertices, 3);
  std::vector<double> xy;
  for (const SEGMENT_PTR* s = contour.first_segment; s != nullptr; s = s->next) {
    xy.push_back(s->vertex->x);
    xy.push_back(s->vertex->y);
  }
  EXPECT_TRUE(test::all_close(xy, std::vector<double>{12, 25, 20, 25, 16, 29}, 0.0, 0.0));
}

TEST(BlockMaps, SecondReadReplacesBlocksAndContours) {
  write_simulation("a", "", par_file(1, 1, 1, 1, 0, 0),
                   "2\n1 1\n0 2\n0 1\n2 1\n1 1\n2\n0 0\n1 1\n1 1\n0 1\n0 1\n1 1\n5\n1\n3 3\n");
  write_simulation("b", "", par_file(1, 1, 1, 1, 0, 0), "1\n1 1\n0 1\n0 1\n1 1\n7\n0\n");
  NOLT_INTEGER_MNAP_2D r;
  r.read_array("a");
  ASSERT_EQ(r.nb_blocks, 2);
  EXPECT_EQ(r.block_contours.vector(1).nb_vertices, 2);
  r.read_array("b");
  ASSERT_EQ(r.nb_blocks, 1);
  EXPECT_EQ(r.integer_blocks.size(), 1);
  EXPECT_EQ(r.integer_blocks(1).values(1, 1), 7);
  ASSERT_EQ(r.block_contours.count, 1);
  EXPECT_EQ(r.block_contours.vector(1).nb_vertices, 0);
  EXPECT_EQ(r.file_name, "b.mnap");
}

TEST(BlockMaps, MissingShortOrImpossibleFilesStop) {
  const std::string par = par_file(1, 1, 1, 1, 0, 0);
  const std::string map = "1\n1 1\n0 1\n0 1\n1 1\n1\n0\n";
  struct Case {
    const char* what;
    const char* trl;  // nullptr: the file is missing
    std::string par;
    std::string mnap;
  };
  const Case cases[] = {
      {"no trl", nullptr, par, map},
      {"short par", "", "1\n2\n3\n4\n5\n6\n7\n1\n1\n1\n1\n0\n", map},
      {"bad par value", "", "1\n2\nx\n4\n5\n6\n7\n1\n1\n1\n1\n0\n0\n", map},
      {"bad trl value", "t\nabc\n", par, map},
      {"short rows", "", par, "1\n1 1\n0 1\n0 2\n2 2\n1 1\n"},
      {"short contour", "", par, "1\n1 1\n0 1\n0 1\n1 1\n1\n2\n0 0\n"},
      {"negative blocks", "", par, "-1\n"},
      {"too many blocks", "", par, "2000000000\n"},
      {"negative columns", "", par, "1\n1 1\n0 1\n0 1\n-2 1\n1\n0\n"},
      {"too many cells", "", par, "1\n1 1\n0 1\n0 1\n100000 100000\n1\n0\n"},
      {"negative vertices", "", par, "1\n1 1\n0 1\n0 1\n1 1\n1\n-3\n"},
      {"real count", "", par, "1.5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("g.trl");
    write_file("g.par", c.par);
    write_file("g.mnap", c.mnap);
    if (c.trl != nullptr) write_file("g.trl", c.trl);
    NOLT_INTEGER_MNAP_2D r;
    ConsoleCapture console;
    EXPECT_THROW(r.read_array("g"), ProcessStop);
  }
  // No ".mnap" at all.
  write_file("h.trl", "");
  write_file("h.par", par);
  NOLT_INTEGER_MNAP_2D r;
  ConsoleCapture console;
  EXPECT_THROW(r.read_array("h"), ProcessStop);
}

}  // namespace
}  // namespace nolt
