// Malformed header and data files: each one ends in a stop with a message, never in a crash,
// a read outside an array, an absurd allocation or an array read as if the file were sound.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::write_file;

// The lines of the own text header with the given fields, as the writer lays them out.
std::string text_header(const std::string& nbx, const std::string& nby,
                        const std::string& dx = "1.0", const std::string& type = "1") {
  return "NbX : " + nbx + "\nNbY : " + nby + "\nOrigX : 0.0\nOrigY : 0.0\ndX : " + dx +
         "\ndY : 1.0\nTypeEnregistrement : " + type + "\nTranslX : 0.0\nTranslY : 0.0\n";
}
std::string block_lines(const std::string& nbx, const std::string& nby) {
  return "NbX : " + nbx + "\nNbY : " + nby + "\nOrigX :   0.0\nOrigY :   0.0\ndX : 1.0\ndY : 1.0\n";
}
std::string blocks_header(const std::string& nb_blocks, const std::string& sections,
                          const std::string& type = "3") {
  return text_header("1", "1", "1.0", type) + "NbBlocs : " + nb_blocks + "\n" + sections;
}
std::string bytes(size_t n) { return std::string(n, '\0'); }

using Files = std::vector<std::pair<std::string, std::string>>;

struct MalformedCase {
  const char* what;
  Files files;
  std::function<std::unique_ptr<NOLT_ARRAY>()> make;
  const char* read_name;
  // A text the stop message must hold.
  const char* message;
};

template <class A>
std::function<std::unique_ptr<NOLT_ARRAY>()> of() {
  return [] { return std::make_unique<A>(); };
}

TEST(MalformedFiles, EveryCaseStopsWithItsMessage) {
  const std::string huge = "2000000000";
  const MalformedCase cases[] = {
      // ---- the own text header ----
      {"empty header",
       {{"g.bin.txt", ""}, {"g.bin", bytes(0)}},
       of<NOLT_REAL_2D>(),
       "g.bin",
       "End of file while reading g.bin.txt"},
      {"header cut after NbY",
       {{"g.bin.txt", "NbX : 3\nNbY : 2\n"}, {"g.bin", bytes(24)}},
       of<NOLT_REAL_2D>(),
       "g.bin",
       "End of file while reading g.bin.txt"},
      {"non-numeric NbX",
       {{"g.bin.txt", text_header("abc", "2")}, {"g.bin", bytes(24)}},
       of<NOLT_REAL_2D>(),
       "g.bin",
       "no integer can be read"},
      {"NbX past 32 bits",
       {{"g.bin.txt", text_header("99999999999", "2")}, {"g.bin", bytes(8)}},
       of<NOLT_REAL_2D>(),
       "g.bin",
       "no integer can be read"},
      {"NbX with a fraction",
       {{"g.bin.txt", text_header("20.5", "2")}, {"g.bin", bytes(160)}},
       of<NOLT_REAL_2D>(),
       "g.bin",
       "The header of g.bin.txt gives NbX = \"20.5\": it must be a whole number"},
      {"NbX with an exponent, which the integer conversion does not read",
       {{"g.bin.txt", text_header("2e1", "2")}, {"g.bin", bytes(160)}},
       of<NOLT_REAL_2D>(),
       "g.bin",
       "The header of g.bin.txt gives NbX = \"2e1\": no integer can be read from it"},
      {"NbY not a number",
       {{"g.bin.txt", text_header("3", "NaN")}, {"g.bin", bytes(24)}},
       of<NOLT_REAL_2D>(),
       "g.bin",
       "The header of g.bin.txt gives NbY = \"NaN\": no integer can be read from it"},
      {"storage type with a fraction",
       {{"g.bin.txt", text_header("3", "2", "1.0", "1.5")}, {"g.bin", bytes(24)}},
       of<NOLT_REAL_2D>(),
       "g.bin",
       "The header of g.bin.txt gives TypeEnregistrement = \"1.5\": it must be a whole number"},
      {"cell size a word",
       {{"g.bin.txt", text_header("3", "2", "one")}, {"g.bin", bytes(24)}},
       of<NOLT_REAL_2D>(),
       "g.bin",
       "The header of g.bin.txt gives dX = \"one\": no real value can be read from it"},
      {"non-numeric dX",
       {{"g.bin.txt", text_header("3", "2", "x")}, {"g.bin", bytes(24)}},
       of<NOLT_REAL_2D>(),
       "g.bin",
       "no real value can be read"},
      {"negative NbX",
       {{"g.bin.txt", text_header("-5", "3")}, {"g.bin", bytes(0)}},
       of<NOLT_REAL_2D>(),
       "g.bin",
       "negative"},
      {"data shorter than the header",
       {{"g.bin.txt", text_header("3", "2")}, {"g.bin", bytes(20)}},
       of<NOLT_REAL_2D>(),
       "g.bin",
       "End of file while reading g.bin"},
      {"huge real grid",
       {{"g.bin.txt", text_header(huge, huge)}, {"g.bin", bytes(16)}},
       of<NOLT_REAL_2D>(),
       "g.bin",
       "End of file while reading g.bin"},
      {"huge real row",
       {{"g.bin.txt", text_header(huge, "1")}, {"g.bin", bytes(16)}},
       of<NOLT_REAL_2D>(),
       "g.bin",
       "End of file while reading g.bin"},
      {"huge double grid",
       {{"g.bin.txt", text_header(huge, "3", "1.0", "2")}, {"g.bin", bytes(16)}},
       of<NOLT_DOUBLE_2D>(),
       "g.bin",
       "End of file while reading g.bin"},
      {"huge integer grid",
       {{"g.bin.txt", text_header("70000", "70000", "1.0", "6")}, {"g.bin", bytes(16)}},
       of<NOLT_INTEGER_2D>(),
       "g.bin",
       "End of file while reading g.bin"},
      {"huge 3D layer count",
       {{"g.bin.txt", text_header("2", "2", "1.0", "7") +
                          "NbZ : 2000000000\nOrigZ : 0.0\ndZ : 1.0\nTranslZ : 0.0\n"},
        {"g.bin", bytes(16)}},
       of<NOLT_REAL_3D>(),
       "g.bin",
       "End of file while reading g.bin"},
      {"3D layer count a word",
       {{"g.bin.txt",
         text_header("2", "2", "1.0", "7") + "NbZ : two\nOrigZ : 0.0\ndZ : 1.0\nTranslZ : 0.0\n"},
        {"g.bin", bytes(32)}},
       of<NOLT_REAL_3D>(),
       "g.bin",
       "The header of g.bin.txt gives NbZ = \"two\": no integer can be read from it"},
      {"3D layer size a word",
       {{"g.bin.txt",
         text_header("2", "2", "1.0", "7") + "NbZ : 2\nOrigZ : 0.0\ndZ : thick\nTranslZ : 0.0\n"},
        {"g.bin", bytes(32)}},
       of<NOLT_REAL_3D>(),
       "g.bin",
       "The header of g.bin.txt gives dZ = \"thick\": no real value can be read from it"},
      {"text rows with a huge row count",
       {{"g.bin.txt", text_header("1", huge, "1.0", "0")}, {"g.bin", "1.0\n"}},
       of<NOLT_REAL_2D>(),
       "g.bin",
       "End of file while reading g.bin"},
      // ---- multi-block headers ----
      {"fewer block sections than NbBlocs",
       {{"m.bin.txt", blocks_header("3", block_lines("2", "2"))}, {"m.bin", bytes(16)}},
       of<NOLT_REAL_MB_2D>(),
       "m.bin",
       "End of file while reading m.bin.txt"},
      {"NbBlocs past 32 bits",
       {{"m.bin.txt", blocks_header("99999999999", block_lines("1", "1"))}, {"m.bin", bytes(4)}},
       of<NOLT_REAL_MB_2D>(),
       "m.bin",
       "The header of m.bin.txt gives NbBlocs = \"99999999999\": no integer can be read"},
      {"block count a word",
       {{"m.bin.txt", blocks_header("1", block_lines("2", "many"))}, {"m.bin", bytes(16)}},
       of<NOLT_REAL_MB_2D>(),
       "m.bin",
       "The header of m.bin.txt gives NbY = \"many\": no integer can be read from it"},
      {"negative NbBlocs",
       {{"m.bin.txt", blocks_header("-1", "")}, {"m.bin", bytes(0)}},
       of<NOLT_REAL_MB_2D>(),
       "m.bin",
       "negative"},
      {"huge NbBlocs",
       {{"m.bin.txt", blocks_header(huge, block_lines("1", "1"))}, {"m.bin", bytes(4)}},
       of<NOLT_REAL_MB_2D>(),
       "m.bin",
       "End of file while reading m.bin.txt"},
      {"huge NbBlocs of integers",
       {{"m.bin.txt", blocks_header(huge, block_lines("1", "1"), "9")}, {"m.bin", bytes(4)}},
       of<NOLT_INTEGER_MB_2D>(),
       "m.bin",
       "End of file while reading m.bin.txt"},
      {"huge block",
       {{"m.bin.txt", blocks_header("1", block_lines(huge, huge))}, {"m.bin", bytes(4)}},
       of<NOLT_REAL_MB_2D>(),
       "m.bin",
       "End of file while reading m.bin"},
      {"negative block count",
       {{"m.bin.txt", blocks_header("1", block_lines("-2", "3"))}, {"m.bin", bytes(0)}},
       of<NOLT_REAL_MB_2D>(),
       "m.bin",
       "negative"},
      {"block data shorter than the header",
       {{"m.bin.txt", blocks_header("2", block_lines("2", "2") + block_lines("1", "1"))},
        {"m.bin", bytes(16)}},
       of<NOLT_REAL_MB_2D>(),
       "m.bin",
       "End of file while reading m.bin"},
      // ---- EHdr ----
      {"keyed EHdr with huge counts",
       {{"e.hdr", "BYTEORDER I\nNROWS " + huge + "\nNCOLS " + huge + "\nXDIM 1.0\n"},
        {"e.flt", bytes(16)}},
       of<NOLT_REAL_2D>(),
       "e.flt",
       "End of file while reading e.flt"},
      {"keyed EHdr with a negative count",
       {{"e.hdr", "BYTEORDER I\nNROWS -3\nNCOLS 2\nXDIM 1.0\n"}, {"e.flt", bytes(0)}},
       of<NOLT_REAL_2D>(),
       "e.flt",
       "negative"},
      {"keyed EHdr with a non-numeric count",
       {{"e.hdr", "BYTEORDER I\nNROWS two\nNCOLS 2\n"}, {"e.flt", bytes(16)}},
       of<NOLT_REAL_2D>(),
       "e.flt",
       "no integer can be read"},
      {"ESRI-style EHdr cut after three lines",
       {{"e.hdr", "ncols 2\nnrows 2\nxllcorner 0.0\n"}, {"e.flt", bytes(16)}},
       of<NOLT_REAL_2D>(),
       "e.flt",
       "The header e.hdr gives no yllcorner line"},
      {"ESRI-style EHdr with a non-numeric cell size",
       {{"e.hdr", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize abc\nnodata 0\n"},
        {"e.flt", bytes(16)}},
       of<NOLT_REAL_2D>(),
       "e.flt",
       "Bad header value in e.hdr"},
      {"ESRI-style EHdr with huge counts",
       {{"e.hdr", "ncols " + huge + "\nnrows " + huge +
                      "\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata 0\nbyteorder LSBFIRST\n"},
        {"e.flt", bytes(16)}},
       of<NOLT_REAL_2D>(),
       "e.flt",
       "End of file while reading e.flt"},
      // ---- ESRI ASCII ----
      {"ASCII grid cut in its header",
       {{"a.asc", "ncols 2\nnrows 2\n"}},
       of<NOLT_REAL_2D>(),
       "a.asc",
       "End of file while reading a.asc"},
      {"ASCII grid with a non-numeric count",
       {{"a.asc", "ncols x\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata 0\n"}},
       of<NOLT_REAL_2D>(),
       "a.asc",
       "Bad header value in a.asc"},
      {"ASCII grid with fewer rows than nrows",
       {{"a.asc", "ncols 2\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata 0\n1 2\n"}},
       of<NOLT_REAL_2D>(),
       "a.asc",
       "End of file while reading a.asc"},
      {"ASCII grid with a bad value",
       {{"a.asc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata 0\n1 x\n"}},
       of<NOLT_REAL_2D>(),
       "a.asc",
       "Bad number in a.asc"},
      {"keyed EHdr with a count past 32 bits",
       {{"e.hdr", "BYTEORDER I\nNROWS 2\nNCOLS 99999999999\nXDIM 1.0\n"}, {"e.flt", bytes(16)}},
       of<NOLT_REAL_2D>(),
       "e.flt",
       "The header e.hdr gives NCOLS = \"99999999999\": no integer can be read from it"},
      {"keyed EHdr with a cell size that is a word",
       {{"e.hdr", "BYTEORDER I\nNROWS 2\nNCOLS 2\nXDIM wide\n"}, {"e.flt", bytes(16)}},
       of<NOLT_REAL_2D>(),
       "e.flt",
       "The header e.hdr gives XDIM = \"wide\": no real value can be read from it"},
      {"ASCII grid with huge counts",
       {{"a.asc", "ncols " + huge + "\nnrows " + huge +
                      "\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata 0\n1 2\n"}},
       of<NOLT_REAL_2D>(),
       "a.asc",
       "End of file while reading a.asc"},
      {"ASCII grid with a huge row length",
       {{"a.asc",
         "ncols " + huge + "\nnrows 40\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata 0\n1 2\n"}},
       of<NOLT_REAL_2D>(),
       "a.asc",
       "End of file while reading a.asc"},
      {"ASCII grid whose cells only repeat counts could fill",
       {{"a.asc", std::string("NCOLS 247483647\nXLLCENTESIZE 1\r\nNO\xc4\0\0\0ATA_VALUEE 1\r\n"
                              "NO\xc4\0\0\0ATA_VALUE -9999\r\xff\xff\xff\xff\xff\xff\xff\n"
                              "1 2\r\nOLS 2\r\n*NROWS 3 4\r\n",
                              106)}},
       of<NOLT_REAL_2D>(),
       "a.asc",
       "End of file while reading a.asc"},
      {"text rows with a huge row length",
       {{"g.bin.txt", text_header(huge, "100", "1.0", "0")}, {"g.bin", std::string(100, '1')}},
       of<NOLT_REAL_2D>(),
       "g.bin",
       "End of file while reading g.bin"},
      {"text rows of one huge row within the machine's memory",
       {{"g.bin.txt", text_header(huge, "1", "1.0", "0")}, {"g.bin", std::string(36, '\x01')}},
       of<NOLT_REAL_2D>(),
       "g.bin",
       "End of file while reading g.bin"},
      {"ASCII grid with a negative count",
       {{"a.asc", "ncols 2\nnrows -1\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata 0\n"}},
       of<NOLT_REAL_2D>(),
       "a.asc",
       "negative"},
      // A cell size or an origin that is no finite number places no cell anywhere.
      {"cell size not a number",
       {{"g.bin.txt", text_header("3", "2", "NaN")}, {"g.bin", bytes(24)}},
       of<NOLT_REAL_2D>(),
       "g.bin",
       "The header of g.bin.txt gives dX = \"NaN\": it is no finite number"},
      {"block origin infinite",
       {{"m.bin.txt", blocks_header("1",
                                    "NbX : 1\nNbY : 1\nOrigX : inf\nOrigY : 0.0\n"
                                    "dX : 1.0\ndY : 1.0\n")},
        {"m.bin", bytes(4)}},
       of<NOLT_REAL_MB_2D>(),
       "m.bin",
       "The header of m.bin.txt gives OrigX = \"inf\": it is no finite number"},
      {"ASCII grid origin not a number",
       {{"a.asc", "ncols 2\nnrows 1\nxllcorner nan\nyllcorner 0\ncellsize 1\nnodata 0\n1 2\n"}},
       of<NOLT_REAL_2D>(),
       "a.asc",
       "The header a.asc gives the x origin = NaN: it is no finite number"},
      {"EHdr cell size infinite",
       {{"e.hdr", "BYTEORDER I\nNROWS 2\nNCOLS 2\nXDIM Infinity\n"}, {"e.flt", bytes(16)}},
       of<NOLT_REAL_2D>(),
       "e.flt",
       "The header e.hdr gives the cell width = Infinity: it is no finite number"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, content] : c.files) write_file(name, content);
    std::unique_ptr<NOLT_ARRAY> a = c.make();
    ConsoleCapture cap;
    try {
      a->read_array(c.read_name);
      ADD_FAILURE() << "read as if sound";
    } catch (const ProcessStop&) {
      EXPECT_NE(cap.text().find(c.message), std::string::npos) << cap.text();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "exception " << e.what();
    }
    for (const auto& f : c.files) std::filesystem::remove(f.first);
  }
}

// Storage beyond the machine's memory is refused even where the data file's size is unknown
// (a pipe), before the file is opened.
TEST(MalformedFiles, HugeCountsOverADataFileOfUnknownSize) {
  write_file("p.bin.txt", text_header("2000000000", "100", "1.0", "0"));
  ASSERT_EQ(mkfifo("p.bin", 0600), 0);
  NOLT_REAL_2D a;
  ConsoleCapture cap;
  EXPECT_THROW(a.read_array("p.bin"), ProcessStop);
  EXPECT_NE(cap.text().find("need more memory than this machine has"), std::string::npos)
      << cap.text();
}

// Text rows may repeat values ("r*value") as long as the file's size backs the cells.
TEST(MalformedFiles, RepeatedValuesWithinTheFileSizeRead) {
  write_file("r.asc",
             "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -9999\n"
             "3*1.5\n2*2.5 4\n");
  NOLT_REAL_2D a;
  a.read_array("r.asc");
  ASSERT_EQ(a.values.size(), 6);
  EXPECT_EQ((std::vector<float>(a.values.begin(), a.values.end())),
            (std::vector<float>{2.5f, 2.5f, 4.0f, 1.5f, 1.5f, 1.5f}));
}

// A window is placed on the file's grid through its cell sizes; a cell size that is no finite
// number already stops the reading of the header.
TEST(MalformedFiles, WindowOnAGridWithoutCellSize) {
  struct Step {
    const char* dx;
    const char* message;
  };
  const Step steps[] = {{"0.0", "no usable cell size"},
                        {"nan", "gives dX = \"nan\": it is no finite number"},
                        {"-inf", "gives dX = \"-inf\": it is no finite number"}};
  for (const auto& [dx, message] : steps) {
    SCOPED_TRACE(dx);
    for (const char* name : {"w.bin", "w.bin.txt"}) std::filesystem::remove(name);
    write_file("w.bin.txt", text_header("4", "4", dx));
    write_file("w.bin", bytes(64));
    HEADER_NOLT_ARRAY window;
    window.nbx = window.nby = 2;
    window.dx = window.dy = 1.0;
    window.origx = window.origy = 1.0;
    NOLT_REAL_2D a;
    ConsoleCapture cap;
    try {
      a.read_array("w.bin", &window);
      ADD_FAILURE() << "read as if sound";
    } catch (const ProcessStop&) {
      EXPECT_NE(cap.text().find(message), std::string::npos) << cap.text();
    }
  }
}

// A window over text rows reads the whole file first: its cells must be in the file before
// storage is made for them.
TEST(MalformedFiles, WindowOnTextRowsTheFileCannotHold) {
  write_file(
      "w.asc",
      std::string("ncol{       2147483647  4\nnr\x00\xea\x90\x88\x8c\xdf\xdf\xdf\xe4     3\nxll"
                  "corner     0.0\nyllcorner     0.0\ncellsize      1.0\nnodata_value YDIM9\n\n4"
                  "444444\n5        3\n\xf5\xf5\xf5"
                  "444;4444/4444\n\n4444444\n5 4444444/444444"
                  "4444444444\n444NbX :44444444444/444444444444444442$3 4\n5 6 7\"8\n 0.0 1.0 1"
                  "/0 1\"\xde 1 30 10 12\n",
                  269));
  HEADER_NOLT_ARRAY window;
  window.nbx = 2;
  window.nby = 5;
  window.dx = window.dy = 1.0;
  window.origx = 0.0;
  window.origy = 1.0;
  NOLT_REAL_2D a;
  ConsoleCapture cap;
  EXPECT_THROW(a.read_array("w.asc", &window), ProcessStop);
  EXPECT_NE(cap.text().find("End of file while reading w.asc"), std::string::npos) << cap.text();
}


// Counts that each fit 32 bits but whose cells no grid may have (more than 2^31 - 1 cells, or
// more bytes than the machine holds): every element type stops before its values are made,
// naming the file and its counts, over a data file whose size cannot refuse them (a pipe).
TEST(MalformedFiles, HeaderCountsOfMoreCellsThanAGridMayHaveStop) {
  struct Counts {
    const char* nbx;
    const char* nby;
  };
  const Counts counts[] = {{"2147483647", "2"}, {"65536", "65536"}, {"100000", "100000"},
                           {"2", "2147483647"}};
  struct Type {
    const char* code;
    std::function<std::unique_ptr<NOLT_ARRAY>()> make;
  };
  const Type types[] = {{"1", of<NOLT_REAL_2D>()},    {"2", of<NOLT_DOUBLE_2D>()},
                        {"4", of<NOLT_LOGICAL4_2D>()}, {"6", of<NOLT_INTEGER_2D>()},
                        {"8", of<NOLT_INTEGER8_2D>()}};
  ASSERT_EQ(mkfifo("h.bin", 0600), 0);
  for (const Counts& c : counts) {
    for (const Type& t : types) {
      SCOPED_TRACE(std::string(c.nbx) + " x " + c.nby + ", type " + t.code);
      write_file("h.bin.txt", text_header(c.nbx, c.nby, "1.0", t.code));
      std::unique_ptr<NOLT_ARRAY> a = t.make();
      ConsoleCapture cap;
      try {
        a->read_array("h.bin");
        ADD_FAILURE() << "read as if sound";
      } catch (const ProcessStop& s) {
        EXPECT_NE(s.message().find("The values of the array h.bin (nbx = " + std::string(c.nbx) +
                                   ", nby = " + c.nby + "): its " + c.nbx + " x " + c.nby +
                                   " cells"),
                  std::string::npos)
            << s.message();
        EXPECT_NE(s.message().find(": nothing is allocated"), std::string::npos);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "exception " << e.what();
      }
    }
    SCOPED_TRACE(std::string(c.nbx) + " x " + c.nby + ", EHdr pair");
    std::filesystem::remove("e.flt");
    ASSERT_EQ(mkfifo("e.flt", 0600), 0);
    write_file("e.hdr", std::string("ncols ") + c.nbx + "\nnrows " + c.nby +
                            "\nxllcorner 0\nyllcorner 0\ncellsize 1\nbyteorder LSBFIRST\n");
    NOLT_REAL_2D a;
    ConsoleCapture cap;
    try {
      a.read_array("e.flt");
      ADD_FAILURE() << "read as if sound";
    } catch (const ProcessStop& s) {
      EXPECT_NE(s.message().find("The values of the array e.flt (nbx = " + std::string(c.nbx) +
                                 ", nby = " + c.nby + ")"),
                std::string::npos)
          << s.message();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "exception " << e.what();
    }
  }
}

// A window of the calling program's, made of counts that each fit 32 bits, stops before its
// storage is made in each file form, naming the file and the window's counts; a window of a
// few cells over the same files still reads.
TEST(MalformedFiles, WindowsOfMoreCellsThanAGridMayHaveStop) {
  const std::string cells(4 * 3 * 4, '\0');
  write_file("g.bin.txt", text_header("4", "3"));
  write_file("g.bin", cells);
  write_file("g.hdr", "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nbyteorder LSBFIRST\n");
  write_file("g.flt", cells);
  write_file("g.asc", "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -9\n"
                      "1 2 3 4\n5 6 7 8\n9 10 11 12\n");
  const int32_t huge[][2] = {{2147483647, 2}, {65536, 65536}, {100000, 100000}, {3, 2147483647}};
  for (const char* file : {"g.bin", "g.flt", "g.asc"}) {
    for (const auto& n : huge) {
      SCOPED_TRACE(std::string(file) + " " + std::to_string(n[0]) + " x " + std::to_string(n[1]));
      HEADER_NOLT_ARRAY window;
      window.nbx = n[0];
      window.nby = n[1];
      window.dx = window.dy = 1.0;
      window.origx = window.origy = 1.0;
      NOLT_REAL_2D a;
      ConsoleCapture cap;
      try {
        a.read_array(file, &window);
        ADD_FAILURE() << "read as if sound";
      } catch (const ProcessStop& s) {
        EXPECT_NE(s.message().find(std::string("The values of the array ") + file +
                                   " (nbx = " + std::to_string(n[0]) +
                                   ", nby = " + std::to_string(n[1]) + ")"),
                  std::string::npos)
            << s.message();
      } catch (const std::exception& e) {
        ADD_FAILURE() << "exception " << e.what();
      }
    }
    SCOPED_TRACE(std::string(file) + " 2 x 2");
    HEADER_NOLT_ARRAY window;
    window.nbx = window.nby = 2;
    window.dx = window.dy = 1.0;
    window.origx = window.origy = 1.0;
    NOLT_REAL_2D a;
    a.read_array(file, &window);
    EXPECT_EQ(a.values.size(), 4);
  }
}

// Storage of an array's cells made from its header alone (its mask, the 3D values) is
// refused the same way.
TEST(MalformedFiles, MasksAndLayersOfMoreCellsThanAGridMayHaveStop) {
  struct Case {
    const char* what;
    int32_t nbx, nby, nbz;
    bool mask;
    const char* message;
  };
  const Case cases[] = {
      {"mask of 2^32 - 2 cells", 2147483647, 2, 0, true,
       "The mask of the array m.bin (nbx = 2147483647, nby = 2): its 2147483647 x 2 cells"},
      {"mask of 2^32 cells in layers", 65536, 32768, 2, true,
       "The mask of the array m.bin (nbx = 65536, nby = 32768, nbz = 2): its 65536 x 32768 x 2 "
       "cells"},
      {"3D values of 2^31 cells", 1024, 1024, 2048, false,
       "The values of the array m.bin (nbx = 1024, nby = 1024, nbz = 2048): its 1024 x 1024 x "
       "2048 cells"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NOLT_REAL_3D a;
    a.file_name = "m.bin";
    a.nbx = c.nbx;
    a.nby = c.nby;
    a.nbz = c.nbz;
    try {
      if (c.mask) {
        a.allocate_mask();
      } else {
        a.allocate();
      }
      ADD_FAILURE() << "made";
    } catch (const ProcessStop& s) {
      EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
      EXPECT_FALSE(a.mask.is_allocated());
      EXPECT_FALSE(a.values.is_allocated());
    }
  }
  // A small grid of layers gets both.
  NOLT_REAL_3D small;
  small.nbx = 3;
  small.nby = 2;
  small.nbz = 4;
  small.allocate();
  small.allocate_mask();
  EXPECT_EQ(small.mask.size(), 24);
  EXPECT_EQ(small.values.size(), 24);
}

// The size of a header's cells in megabytes is counted in 64 bits and never wraps, whatever
// its counts: the mosaic and the split compare it with their memory limits.
TEST(MalformedFiles, SizeInMegabytesOfHugeHeadersDoesNotWrap) {
  struct Case {
    int32_t nbx, nby, nbz, bytes, type;
    int64_t megabytes;
  };
  const Case cases[] = {
      {2147483647, 2147483647, 0, 4, 1, 17592186028032},  // (2^31 - 1)^2 x 4 / 2^20
      {2147483647, 2, 0, 8, 2, 32767},
      {65536, 65536, 1, 4, 1, 16384},
      {2147483647, 2147483647, 2147483647, 8, 7, INT64_MAX},  // past 64 bits
      {2147483647, 2147483647, 0, 4, 3, 17592186028032},      // the outer grid of blocks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    NOLT_REAL_2D a;
    a.nbx = c.nbx;
    a.nby = c.nby;
    a.nbz = c.nbz;
    a.bytes_per_value = c.bytes;
    a.storage_type = c.type;
    EXPECT_EQ(a.get_size_in_megabytes(), c.megabytes);
  }
}

}  // namespace
}  // namespace nolt
