#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

template <class T>
std::vector<T> as_values(const std::string& bytes) {
  std::vector<T> v(bytes.size() / sizeof(T));
  std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
  return v;
}

// A 2D real array whose cell (i, j) holds 10 j + i.
NOLT_REAL_2D real_grid(int32_t nbx, int32_t nby, double origx = 0.0, double origy = 0.0,
                       double dx = 1.0) {
  NOLT_REAL_2D a;
  a.init_header_values(1, nbx, nby, dx, dx, origx, origy, 0.0, 0.0);
  a.allocate();
  for (int32_t j = 1; j <= nby; ++j)
    for (int32_t i = 1; i <= nbx; ++i) a.values(i, j) = static_cast<float>(10 * j + i);
  return a;
}

// Two blocks of 2 x 3 and 4 x 1 cells, values numbered through both blocks.
void make_two_blocks(NOLT_ARRAY& a, int32_t code, int32_t block_code) {
  a.init_header_values(code, 1, 1, 10.0, 8.0, 1000.0, 500.0, 200.0, 300.0, 2);
  a.allocate_blocks();
  a.blocks(1)->init_header_values(block_code, 2, 3, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  a.blocks(2)->init_header_values(block_code, 4, 1, 0.5, 2.0, 50.0, -25.5, 0.0, 0.0);
  a.allocate();
}

// ---- the text header --------------------------------------------------------------------------

TEST(TextHeader, TwoDimensionalLinesByteForByte) {
  NOLT_REAL_2D a;
  a.init_header_values(1, 250, 3, 1.0, 0.5, 0.0, -12.5, 1000.25, 0.0);
  a.allocate();
  a.write_array_within_size("g.bin");
  EXPECT_EQ(read_file("g.bin.txt"),
            "NbX :   250\n"
            "NbY :     3\n"
            "OrigX :           0.000000\n"
            "OrigY :         -12.500000\n"
            "dX :     1.0000000000\n"
            "dY :     0.5000000000\n"
            "TypeEnregistrement : 1\n"
            "TranslX :      1000.25000000\n"
            "TranslY :         0.00000000\n");
  EXPECT_EQ(fs::file_size("g.bin"), 250u * 3u * 4u);
}

TEST(TextHeader, ARealArraysNoDataValueFollowsTheLinesReadByEveryReader) {
  struct Case {
    float nodata;       // 0: the array has none
    const char* line;   // the header's last line
  };
  const Case cases[] = {{-9999.0f, "NullValue : -9999"},
                        {-99.12345f, "NullValue : -99.12345"},
                        {-3.4028235e38f, "NullValue : -3.4028235e+38"},
                        {0.0f, "TranslY :         0.00000000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    NOLT_REAL_2D a = real_grid(3, 2);
    a.nullvalue = c.nodata;
    a.write_array_within_size("n.bin");
    const std::string header = read_file("n.bin.txt");
    EXPECT_TRUE(header.ends_with(std::string("\n") + c.line + "\n")) << header;
    NOLT_REAL_2D b;
    b.read_array("n.bin");
    EXPECT_EQ(b.nullvalue, c.nodata);
    EXPECT_TRUE(test::all_close(b.values.span(), a.values.span(), 0.0, 0.0));
    // Written again, the header is the same.
    b.write_array_within_size("again.bin");
    EXPECT_EQ(read_file("again.bin.txt"), header);
  }
  {
    SCOPED_TRACE("a value that is no number stops");
    real_grid(3, 2).write_array_within_size("bad.bin");
    test::write_file("bad.bin.txt", read_file("bad.bin.txt") + "NullValue : -99x\n");
    ConsoleCapture cap;
    NOLT_REAL_2D b;
    EXPECT_THROW(b.read_array("bad.bin"), ProcessStop);
    EXPECT_EQ(cap.text(),
              " The header file bad.bin.txt gives an unreadable no-data value: NullValue : -99x\n");
  }
}

TEST(TextHeader, ThreeDimensionalLinesByteForByte) {
  NOLT_REAL_3D a;
  a.init_header_values(7, 2, 3, 1.0, 1.0, 5.0, 6.0, 0.0, 0.0, std::nullopt, 4, 0.25, -2.0, 100.0);
  a.allocate();
  a.write_array_within_size("c.bin");
  EXPECT_EQ(read_file("c.bin.txt"),
            "NbX :     2\n"
            "NbY :     3\n"
            "OrigX :           5.000000\n"
            "OrigY :           6.000000\n"
            "dX :     1.0000000000\n"
            "dY :     1.0000000000\n"
            "TypeEnregistrement : 7\n"
            "TranslX :         0.00000000\n"
            "TranslY :         0.00000000\n"
            "NbZ :     4\n"
            "OrigZ :          -2.000000\n"
            "dZ :     0.2500000000\n"
            "TranslZ :       100.00000000\n");
}

TEST(TextHeader, MultiBlockLinesByteForByteAndFortyByteDataFile) {
  NOLT_REAL_MB_2D a;
  make_two_blocks(a, 3, 1);
  a.write_array_within_size("m.bin");
  EXPECT_EQ(read_file("m.bin.txt"),
            "NbX :     1\n"
            "NbY :     1\n"
            "OrigX :        1000.000000\n"
            "OrigY :         500.000000\n"
            "dX :    10.0000000000\n"
            "dY :     8.0000000000\n"
            "TypeEnregistrement : 3\n"
            "TranslX :       200.00000000\n"
            "TranslY :       300.00000000\n"
            "NbBlocs :     2\n"
            "NbX :     2\n"
            "NbY :     3\n"
            "OrigX :           0.000000\n"
            "OrigY :           0.000000\n"
            "dX :     1.0000000000\n"
            "dY :     1.0000000000\n"
            "NbX :     4\n"
            "NbY :     1\n"
            "OrigX :          50.000000\n"
            "OrigY :         -25.500000\n"
            "dX :     0.5000000000\n"
            "dY :     2.0000000000\n");
  // 24 bytes for block 1, then 16 for block 2.
  EXPECT_EQ(fs::file_size("m.bin"), 40u);
}

TEST(TextHeader, ValuesTooWideForTheirFieldsAreWrittenInFullAndReadBack) {
  NOLT_REAL_2D a;
  a.init_header_values(1, 1234567, 0, 1.0, 1.0, 123456789012345.0, 0.0, -1e12, 0.0);
  a.file_name = "wide.bin";
  a.write_header();
  const std::string text = read_file("wide.bin.txt");
  EXPECT_EQ(text.substr(0, text.find('\n')), "NbX :1234567");
  NOLT_REAL_2D b;
  b.file_name = "wide.bin";
  b.read_header();
  EXPECT_EQ(b.nbx, 1234567);
  EXPECT_EQ(b.origx, 123456789012345.0);
  EXPECT_EQ(b.translx, -1e12);
}

TEST(TextHeader, KeysAreNotComparedAndALineWithoutColonIsReadWhole) {
  write_file("k.bin.txt",
             "Columns here: 3\n"
             "2\n"
             "x origin :   10.5\n"
             "y: -4\n"
             "step :2\n"
             "step y: 2.5\n"
             "code: 1\n"
             "tx : 7\n"
             "ty :\n"
             "anything after line 9 is ignored\n");
  NOLT_REAL_2D a;
  a.file_name = "k.bin";
  a.read_header();
  EXPECT_EQ(a.nbx, 3);
  EXPECT_EQ(a.nby, 2);
  EXPECT_EQ(a.origx, 10.5);
  EXPECT_EQ(a.origy, -4.0);
  EXPECT_EQ(a.dx, 2.0);
  EXPECT_EQ(a.dy, 2.5);
  EXPECT_EQ(a.storage_type, 1);
  EXPECT_EQ(a.translx, 7.0);
  EXPECT_EQ(a.transly, -99999.0);  // an empty real value
}

// A tab between a key and its count is a blank as the integer conversion reads it: every count
// and code of the three header forms keeps its value (a tab read them as 0, no cells).
TEST(TextHeader, ATabBeforeACountOrCodeIsNoPartOfIt) {
  struct Case {
    const char* what;
    int32_t code;
    std::string text;
  };
  const std::string tail = "TranslX : 0\nTranslY : 0\n";
  const std::vector<Case> cases = {
      {"2D", 1,
       "NbX :\t3\nNbY :\t\t2\nOrigX : 0\nOrigY : 0\ndX : 1\ndY : 1\nTypeEnregistrement :\t1\n" +
           tail},
      {"3D", 7,
       "NbX :\t3\nNbY :\t2\nOrigX : 0\nOrigY : 0\ndX : 1\ndY : 1\nTypeEnregistrement :\t7\n" +
           tail + "NbZ :\t4\nOrigZ : 0\ndZ : 1\nTranslZ : 0\n"},
      {"blocks", 3,
       "NbX :\t3\nNbY :\t2\nOrigX : 0\nOrigY : 0\ndX : 1\ndY : 1\nTypeEnregistrement :\t3\n" +
           tail + "NbBlocs :\t1\nNbX :\t5\nNbY :\t6\nOrigX : 0\nOrigY : 0\ndX : 1\ndY : 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("t.bin.txt", c.text);
    write_file("t.bin", std::string(5 * 6 * 4, '\0'));
    std::unique_ptr<NOLT_ARRAY> a;
    if (c.code == 7) {
      a = std::make_unique<NOLT_REAL_3D>();
    } else if (c.code == 3) {
      a = std::make_unique<NOLT_REAL_MB_2D>();
    } else {
      a = std::make_unique<NOLT_REAL_2D>();
    }
    a->file_name = "t.bin";
    a->read_header();
    EXPECT_EQ(a->nbx, 3);
    EXPECT_EQ(a->nby, 2);
    EXPECT_EQ(a->storage_type, c.code);
    if (c.code == 7) {
      EXPECT_EQ(a->nbz, 4);
    }
    if (c.code == 3) {
      ASSERT_EQ(a->nb_blocks, 1);
      EXPECT_EQ(a->blocks(1)->nbx, 5);
      EXPECT_EQ(a->blocks(1)->nby, 6);
    }
  }
}

TEST(TextHeader, ThreeDimensionalLinesUseFixedColumns) {
  const std::string nine =
      "NbX : 1\nNbY : 1\nOrigX : 0\nOrigY : 0\ndX : 1\ndY : 1\nTypeEnregistrement : 7\n"
      "TranslX : 0\nTranslY : 0\n";
  // The value of "NbZ :" starts at column 6; one column to the left loses its first digit.
  write_file("z.bin.txt", nine + "NbZ :  12\nOrigZ :3.5\ndZ :0.5\nTranslZ :-8\n");
  NOLT_REAL_3D a;
  a.file_name = "z.bin";
  a.read_header();
  EXPECT_EQ(a.nbz, 12);
  EXPECT_EQ(a.origz, 3.5);
  EXPECT_EQ(a.dz, 0.5);
  EXPECT_EQ(a.translz, -8.0);
  write_file("z.bin.txt", nine + "NbZ 12\nOrigZ : 1\ndZ : 1\nTranslZ : 1\n");
  a.read_header();
  EXPECT_EQ(a.nbz, 2);
}

TEST(TextHeader, BlocksTakeTheArrayOriginAsTranslationAndTheBlockCode) {
  const std::string lines =
      "NbX : 1\nNbY : 1\nOrigX : 1000\nOrigY : 10\ndX : 1\ndY : 1\nTypeEnregistrement : {}\n"
      "TranslX : 200\nTranslY : 20\nNbBlocs :1\n"
      "NbX : 2\nNbY : 3\nOrigX : 50\nOrigY : -5\ndX : 0.5\ndY : 0.25\n";
  for (const int32_t code : {3, 9}) {
    SCOPED_TRACE(code);
    std::string text = lines;
    text.replace(text.find("{}"), 2, std::to_string(code));
    write_file("b.bin.txt", text);
    std::unique_ptr<NOLT_ARRAY> a;
    if (code == 3) {
      a = std::make_unique<NOLT_REAL_MB_2D>();
    } else {
      a = std::make_unique<NOLT_INTEGER_MB_2D>();
    }
    a->file_name = "b.bin";
    a->read_header();
    // The count starts in the first column of its field.
    ASSERT_EQ(a->nb_blocks, 1);
    const NOLT_ARRAY& block = *a->blocks(1);
    EXPECT_EQ(block.nbx, 2);
    EXPECT_EQ(block.nby, 3);
    EXPECT_EQ(block.origx, 50.0);
    EXPECT_EQ(block.origy, -5.0);
    EXPECT_EQ(block.dx, 0.5);
    EXPECT_EQ(block.dy, 0.25);
    EXPECT_EQ(block.translx, 1200.0);
    EXPECT_EQ(block.transly, 30.0);
    EXPECT_EQ(block.storage_type, code == 3 ? 1 : 6);
    EXPECT_EQ(block.parent, a.get());
  }
}

TEST(TextHeader, MultiBlockHeaderIntoASingleBlockArrayStops) {
  NOLT_REAL_MB_2D m;
  make_two_blocks(m, 3, 1);
  m.write_array_within_size("m.bin");
  NOLT_REAL_2D a;
  ConsoleCapture cap;
  EXPECT_THROW(a.read_array("m.bin"), ProcessStop);
  EXPECT_EQ(cap.text(),
            " The header file m.bin.txt describes a multi-block array (type 3) that this array "
            "cannot hold\n");
}

TEST(TextHeader, CodeZeroReadsTextRowsNorthFirstAndWritesCodeOne) {
  write_file("t.bin.txt",
             "NbX : 3\nNbY : 2\nOrigX : 0\nOrigY : 0\ndX : 1\ndY : 1\nTypeEnregistrement : 0\n"
             "TranslX : 0\nTranslY : 0\n");
  write_file("t.bin", "21 22 23\n11, 12\t13\n");
  NOLT_REAL_2D a;
  a.read_array("t.bin");
  EXPECT_EQ(a.storage_type, 1);
  EXPECT_TRUE(test::all_close(a.values.span(), real_grid(3, 2).values.span(), 0.0, 0.0));
  a.write_header();
  EXPECT_NE(read_file("t.bin.txt").find("TypeEnregistrement : 1\n"), std::string::npos);
}

// ---- round trips of every element type --------------------------------------------------------

struct RoundTrip {
  const char* type;
  std::function<std::unique_ptr<NOLT_ARRAY>()> make;  // empty array of the type
  std::function<void(NOLT_ARRAY&)> fill;              // header and values
  size_t bytes;
};

TEST(ArrayFiles, EveryElementTypeRoundTripsByteForByte) {
  const RoundTrip cases[] = {
      {"real 2D", [] { return std::make_unique<NOLT_REAL_2D>(); },
       [](NOLT_ARRAY& a) {
         auto& r = dynamic_cast<NOLT_REAL_2D&>(a);
         r = real_grid(3, 2, 10.0, 20.0, 0.5);
         r.values(2, 2) = -1.25e-30f;
       },
       24},
      {"double 2D", [] { return std::make_unique<NOLT_DOUBLE_2D>(); },
       [](NOLT_ARRAY& a) {
         auto& r = dynamic_cast<NOLT_DOUBLE_2D&>(a);
         r.init_header_values(2, 2, 2, 1.0, 1.0, 0.0, 0.0, 5.0, 6.0);
         r.allocate();
         r.values(1, 1) = 0.1;
         r.values(2, 2) = -1e300;
       },
       32},
      {"logical 2D", [] { return std::make_unique<NOLT_LOGICAL4_2D>(); },
       [](NOLT_ARRAY& a) {
         auto& r = dynamic_cast<NOLT_LOGICAL4_2D&>(a);
         r.init_header_values(4, 3, 1, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
         r.allocate();
         r.values(1, 1) = logical4_true;
         r.values(3, 1) = logical4_true;
       },
       12},
      {"integer 2D", [] { return std::make_unique<NOLT_INTEGER_2D>(); },
       [](NOLT_ARRAY& a) {
         auto& r = dynamic_cast<NOLT_INTEGER_2D&>(a);
         r.init_header_values(6, 2, 3, 2.0, 3.0, 1.0, 1.0, 0.0, 0.0);
         r.allocate();
         r.values(1, 1) = -2147483647 - 1;
         r.values(2, 3) = 77;
       },
       24},
      {"real 3D", [] { return std::make_unique<NOLT_REAL_3D>(); },
       [](NOLT_ARRAY& a) {
         auto& r = dynamic_cast<NOLT_REAL_3D&>(a);
         r.init_header_values(7, 2, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, std::nullopt, 3, 0.5, 1.0,
                              2.0);
         r.allocate();
         r.values(2, 1, 3) = 9.5f;
       },
       48},
      {"integer8 2D", [] { return std::make_unique<NOLT_INTEGER8_2D>(); },
       [](NOLT_ARRAY& a) {
         auto& r = dynamic_cast<NOLT_INTEGER8_2D&>(a);
         r.init_header_values(8, 1, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
         r.allocate();
         r.values(1, 2) = 9007199254740993;
       },
       16},
      {"real multi-block", [] { return std::make_unique<NOLT_REAL_MB_2D>(); },
       [](NOLT_ARRAY& a) {
         auto& r = dynamic_cast<NOLT_REAL_MB_2D&>(a);
         make_two_blocks(r, 3, 1);
         r.real_blocks(1).values(2, 3) = 4.5f;
         r.real_blocks(2).values(4, 1) = -7.0f;
       },
       40},
      {"integer multi-block", [] { return std::make_unique<NOLT_INTEGER_MB_2D>(); },
       [](NOLT_ARRAY& a) {
         auto& r = dynamic_cast<NOLT_INTEGER_MB_2D&>(a);
         make_two_blocks(r, 9, 6);
         r.integer_blocks(1).values(1, 1) = 5;
         r.integer_blocks(2).values(3, 1) = -6;
       },
       40},
      // A multi-block array of no blocks keeps its count line, which its reader takes.
      {"real multi-block of no blocks", [] { return std::make_unique<NOLT_REAL_MB_2D>(); },
       [](NOLT_ARRAY& a) {
         a.init_header_values(3, 1, 1, 10.0, 8.0, 1000.0, 500.0, 0.0, 0.0, 0);
         a.allocate_blocks();
         a.allocate();
       },
       0},
      {"integer multi-block of no blocks", [] { return std::make_unique<NOLT_INTEGER_MB_2D>(); },
       [](NOLT_ARRAY& a) {
         a.init_header_values(9, 2, 3, 1.0, 1.0, 0.0, 0.0, 5.0, 6.0, 0);
         a.allocate_blocks();
         a.allocate();
       },
       0},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.type);
    auto first = c.make();
    c.fill(*first);
    first->write_array_within_size("first.bin");
    ASSERT_EQ(fs::file_size("first.bin"), c.bytes);
    auto second = c.make();
    second->read_array("first.bin");
    EXPECT_EQ(second->storage_type, first->storage_type);
    EXPECT_EQ(second->file_name, "first.bin");
    second->write_array_within_size("second.bin");
    EXPECT_EQ(read_file("second.bin.txt"), read_file("first.bin.txt"));
    EXPECT_EQ(read_file("second.bin"), read_file("first.bin"));
  }
}

// Arrays whose storage code was never set (0: a copied header, a window cut from another array)
// are written with their type's code, so that their own files read back: code 0 would send a
// real array's reader to text rows, and would drop the 3D and block lines.
TEST(ArrayFiles, AnArrayWhoseCodeWasNeverSetReadsBackAsItsType) {
  struct Case {
    const char* type;
    std::function<std::unique_ptr<NOLT_ARRAY>()> make;
    std::function<void(NOLT_ARRAY&)> fill;
    int32_t code;
  };
  NOLT_REAL_2D source = real_grid(4, 3, 10.0, 20.0, 0.5);
  const Case cases[] = {
      {"real 2D, copied header", [] { return std::make_unique<NOLT_REAL_2D>(); },
       [&](NOLT_ARRAY& a) {
         auto& r = dynamic_cast<NOLT_REAL_2D&>(a);
         r.copy_header_from(source);
         r.allocate();
         r.values = source.values;
         r.values(2, 3) = -9999.0f;
         r.nullvalue = -9999.0f;
       },
       1},
      {"real 2D, window cut", [] { return std::make_unique<NOLT_REAL_2D>(); },
       [&](NOLT_ARRAY& a) {
         HEADER_NOLT_GENERIC w;
         w.origx = 10.5;
         w.origy = 20.5;
         w.dx = 1.0;
         w.dy = 1.0;
         auto& r = dynamic_cast<NOLT_REAL_2D&>(a);
         r = *source.init_like_real_2d(w);
       },
       1},
      {"double 2D", [] { return std::make_unique<NOLT_DOUBLE_2D>(); },
       [&](NOLT_ARRAY& a) {
         auto& r = dynamic_cast<NOLT_DOUBLE_2D&>(a);
         r.copy_header_from(source);
         r.allocate();
         r.values(4, 3) = -99999.0;
       },
       2},
      {"integer 2D", [] { return std::make_unique<NOLT_INTEGER_2D>(); },
       [&](NOLT_ARRAY& a) {
         auto& r = dynamic_cast<NOLT_INTEGER_2D&>(a);
         r.copy_header_from(source);
         r.allocate();
         r.values(1, 2) = 12;
       },
       6},
      {"real 3D", [] { return std::make_unique<NOLT_REAL_3D>(); },
       [](NOLT_ARRAY& a) {
         auto& r = dynamic_cast<NOLT_REAL_3D&>(a);
         r.init_header_values(0, 2, 1, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, std::nullopt, 3, 0.5, 1.0,
                              2.0);
         r.allocate();
         r.values(2, 1, 3) = 9.5f;
       },
       7},
      {"real multi-block", [] { return std::make_unique<NOLT_REAL_MB_2D>(); },
       [](NOLT_ARRAY& a) {
         auto& r = dynamic_cast<NOLT_REAL_MB_2D&>(a);
         make_two_blocks(r, 0, 1);
         r.real_blocks(2).values(4, 1) = -7.0f;
       },
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto first = c.make();
    c.fill(*first);
    ASSERT_EQ(first->storage_type, 0);
    first->write_array_within_size("never_set.bin");
    EXPECT_NE(read_file("never_set.bin.txt")
                  .find("TypeEnregistrement : " + std::to_string(c.code) + "\n"),
              std::string::npos);
    auto second = c.make();
    try {
      second->read_array("never_set.bin");
    } catch (const ProcessStop& e) {
      FAIL() << "its own file does not read back: " << e.what();
    }
    EXPECT_EQ(second->storage_type, c.code);
    EXPECT_EQ(second->nbx, first->nbx);
    EXPECT_EQ(second->nbz, first->nbz);
    EXPECT_EQ(second->nb_blocks, first->nb_blocks);
    second->write_array_within_size("again.bin");
    EXPECT_EQ(read_file("again.bin"), read_file("never_set.bin"));
  }
  // The no-data value of the real array travels with it.
  NOLT_REAL_2D copy;
  cases[0].fill(copy);
  copy.write_array_within_size("never_set.bin");
  NOLT_REAL_2D back;
  back.read_array("never_set.bin");
  EXPECT_EQ(back.nullvalue, -9999.0f);
  EXPECT_EQ(back.values(2, 3), -9999.0f);
}

TEST(ArrayFiles, RawStreamIsSouthRowFirstAndFltNorthRowFirst) {
  NOLT_REAL_2D a = real_grid(3, 2);
  a.write_array_within_size("g.bin");
  EXPECT_EQ(as_values<float>(read_file("g.bin")), (std::vector<float>{11, 12, 13, 21, 22, 23}));
  a.write_array_within_size("g.flt");
  EXPECT_EQ(as_values<float>(read_file("g.flt")), (std::vector<float>{21, 22, 23, 11, 12, 13}));
  NOLT_REAL_2D b;
  b.read_array("g.flt");
  EXPECT_EQ(b.file_name, "g.flt");
  EXPECT_TRUE(test::all_close(b.values.span(), a.values.span(), 0.0, 0.0));
}

// Only the presence of a mask request counts: false writes the mask file as true does.
TEST(ArrayFiles, AnyMaskRequestWritesTheMaskFile) {
  const struct {
    const char* name;
    std::optional<bool> request;
    bool mask_written;
  } cases[] = {{"none.bin", std::nullopt, false}, {"no.bin", false, true}, {"yes.bin", true, true}};
  for (const auto& c : cases) {
    NOLT_REAL_2D a = real_grid(3, 2);
    a.reset_mask();
    a.mask(2, 1, 1) = mask_true;
    a.write_array_within_size(c.name, c.request);
    EXPECT_TRUE(fs::exists(c.name)) << c.name;
    EXPECT_EQ(fs::exists(std::string(c.name) + ".napbino"), c.mask_written) << c.name;
  }
}

TEST(ArrayFiles, ReadingWithReallocateFollowsTheNewHeader) {
  real_grid(3, 2).write_array_within_size("small.bin");
  real_grid(4, 5).write_array_within_size("large.bin");
  NOLT_REAL_2D a;
  a.read_array("small.bin");
  a.read_array("large.bin", nullptr, true);
  EXPECT_EQ(a.values.size(1), 4);
  EXPECT_EQ(a.values.size(2), 5);
  EXPECT_EQ(a.values(4, 5), 54.0f);
}

// Storage kept from a smaller grid holds what it can of a most-significant-byte-first ".flt":
// its cells come out in their right byte order and no cell beyond the storage is touched.
TEST(ArrayFiles, KeptStorageOfABigEndianFltTakesOnlyItsOwnCells) {
  std::string bytes;  // north row first: 1.5 2.5 3 / 4 5 6.25, each value's bytes turned round
  for (const float v : {1.5f, 2.5f, 3.0f, 4.0f, 5.0f, 6.25f}) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 3; k >= 0; --k) bytes.push_back(static_cast<char>((bits >> (8 * k)) & 0xff));
  }
  write_file("big.hdr",
             "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nbyteorder MSBFIRST\n");
  write_file("big.flt", bytes);
  real_grid(2, 1).write_array_within_size("small.bin");
  NOLT_REAL_2D a;
  a.read_array("small.bin");
  {
    ConsoleCapture quiet;  // the byte-order warning
    a.read_array("big.flt");
  }
  ASSERT_EQ(a.values.size(1), 2);
  ASSERT_EQ(a.values.size(2), 1);
  EXPECT_EQ(a.values(1, 1), 1.5f);
  EXPECT_EQ(a.values(2, 1), 2.5f);
}

TEST(ArrayFiles, ReadArrayResetsPaletteAndIncludedArea) {
  real_grid(2, 2).write_array_within_size("p.bin");
  NOLT_REAL_2D a;
  a.palette.init_palette_default();
  a.included_area.i_first = 3;
  a.read_array("p.bin");
  EXPECT_EQ(a.palette.class_count, 0);
  EXPECT_EQ(a.included_area.i_first, 0);
  EXPECT_EQ(a.included_area.i_last, -1);
}

TEST(ArrayFiles, NamesAreCleanedButReadArrayCKeepsQuotes) {
  real_grid(2, 2).write_array_within_size("  'q.bin'  ");
  EXPECT_TRUE(fs::exists("q.bin"));
  EXPECT_TRUE(fs::exists("q.bin.txt"));
  NOLT_REAL_2D a;
  a.read_array_c("   q.bin                ");
  EXPECT_EQ(a.file_name, "q.bin");
  EXPECT_EQ(a.values(2, 2), 22.0f);
  NOLT_REAL_2D b;
  ConsoleCapture cap;
  // The header name is cleaned (q.bin.txt is found), the data file name is not.
  EXPECT_THROW(b.read_array_c("  'q.bin'  "), ProcessStop);
  EXPECT_EQ(b.file_name, "'q.bin'");
  EXPECT_EQ(cap.text(), " Error opening file: 'q.bin'\n");
}

TEST(ArrayFiles, MissingOrShortDataFileStops) {
  real_grid(3, 2).write_array_within_size("d.bin");
  fs::resize_file("d.bin", 20);
  NOLT_REAL_2D a;
  ConsoleCapture cap;
  EXPECT_THROW(a.read_array("d.bin"), ProcessStop);
  EXPECT_EQ(cap.text(), " End of file while reading d.bin\n");
  cap.clear();
  fs::remove("d.bin");
  NOLT_REAL_2D b;
  EXPECT_THROW(b.read_array("d.bin"), ProcessStop);
  EXPECT_EQ(cap.text(), " Error opening file: d.bin\n");
}

TEST(ArrayFiles, OverTheSizeLimitIsWrittenInTilesOrRefusedWithNothingWritten) {
  NOLT_REAL_2D a = real_grid(4, 3);
  a.write_array_within_size("big.bin", std::nullopt, 3, 3);
  // Two tiles of 3 and 1 columns: the multi-block header lists them, the data file holds
  // tile 1 then tile 2.
  EXPECT_EQ(as_values<float>(read_file("big.bin")),
            (std::vector<float>{11, 12, 13, 21, 22, 23, 31, 32, 33, 14, 24, 34}));
  NOLT_REAL_MB_2D back;
  back.read_array("big.bin");
  ASSERT_EQ(back.nb_blocks, 2);
  EXPECT_EQ(back.real_blocks(2).nbx, 1);
  EXPECT_EQ(back.real_blocks(2).origx, 3.0);
  // Only real arrays are tiled.
  NOLT_INTEGER_2D i;
  i.init_header_values(6, 4, 3, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  i.allocate();
  ConsoleCapture cap;
  EXPECT_THROW(i.write_array_within_size("int.bin", std::nullopt, 3, 3), ProcessStop);
  EXPECT_EQ(cap.text(),
            " The array int.bin of 4 x 3 cells exceeds the size limit of 3 x 3 cells: only real "
            "arrays are written in tiles, nothing is written\n");
  EXPECT_FALSE(fs::exists("int.bin"));
  EXPECT_FALSE(fs::exists("int.bin.txt"));
  // Exactly at the limits: written directly.
  a.write_array_within_size("fit.bin", std::nullopt, 4, 3);
  EXPECT_EQ(fs::file_size("fit.bin"), 48u);
}

TEST(ArrayFiles, StorageThatDoesNotHoldTheHeaderIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<NOLT_ARRAY>()> make;
    const char* message;
  };
  const Case cases[] = {
      {"header grown without reallocation",
       [] {
         auto a = std::make_unique<NOLT_REAL_2D>(real_grid(3, 2));
         a->nbx = 4;
         a->nby = 3;
         return a;
       },
       " The values of s.bin do not hold its 4 x 3 cells: nothing is written\n"},
      {"3D layers dropped without reallocation",
       [] {
         auto a = std::make_unique<NOLT_REAL_3D>();
         a->init_header_values(7, 2, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, std::nullopt, 3, 1.0, 0.0,
                               0.0);
         a->allocate();
         a->nbz = 2;
         return a;
       },
       " The values of s.bin do not hold its 2 x 2 x 2 cells: nothing is written\n"},
      {"assembled block without values",
       [] {
         std::vector<NOLT_REAL_2D> arrays(2);
         arrays[0] = real_grid(2, 2);
         arrays[1].init_header_values(1, 3, 1, 1.0, 1.0, 5.0, 0.0, 0.0, 0.0);
         auto a = std::make_unique<NOLT_REAL_MB_2D>();
         a->merge_blocks_real_mb_2d(&arrays);
         return a;
       },
       " The values of block 2 of s.bin do not hold its 3 x 1 cells: nothing is written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = c.make();
    ConsoleCapture cap;
    EXPECT_THROW(a->write_array_within_size("s.bin"), ProcessStop);
    EXPECT_EQ(cap.text(), c.message);
    EXPECT_FALSE(fs::exists("s.bin"));
    EXPECT_FALSE(fs::exists("s.bin.txt"));
  }
}

TEST(ArrayFiles, SizeInMegabytes) {
  NOLT_REAL_2D a;
  a.init_header_values(1, 1024, 1024, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  a.bytes_per_value = 4;
  EXPECT_EQ(a.get_size_in_megabytes(), 4);
  a.nbx = a.nby = 1000;
  EXPECT_EQ(a.get_size_in_megabytes(), 3);  // truncated
  a.bytes_per_value = 0;
  EXPECT_EQ(a.get_size_in_megabytes(), 0);
  NOLT_REAL_MB_2D m;  // the outer grid only
  m.init_header_values(3, 2048, 1024, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 5);
  m.bytes_per_value = 4;
  EXPECT_EQ(m.get_size_in_megabytes(), 8);
}

// ---- windows ----------------------------------------------------------------------------------

struct WindowCase {
  const char* name;
  double origx;
  double origy;
  int32_t nbx;
  int32_t nby;
  std::vector<float> expected;  // window values, x fastest
};

TEST(ArrayFiles, WindowReadsTheCellsUnderTheWindow) {
  // A 10 x 10 grid of unit cells at the origin; cell (i, j) holds 10 j + i.
  NOLT_REAL_2D whole = real_grid(10, 10);
  whole.write_array_within_size("w.bin");
  whole.write_array_within_size("w.flt");
  whole.write_array_within_size("w.asc");
  const WindowCase cases[] = {
      // The window's origin lies in file cell (3, 4).
      {"w.bin", 2.0, 3.0, 2, 2, {43, 44, 53, 54}},
      {"w.flt", 2.0, 3.0, 2, 2, {43, 44, 53, 54}},
      // Text rows are read whole, then the window is taken from them.
      {"w.asc", 2.0, 3.0, 2, 2, {43, 44, 53, 54}},
      // Starting one cell west and south of the file: the file's cells keep their places.
      {"w.bin", -0.5, -0.5, 2, 2, {0, 0, 0, 11}},
      // Reaching past the east edge.
      {"w.flt", 9.0, 0.0, 2, 1, {20, 0}},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.origx));
    HEADER_NOLT_ARRAY window;
    window.nbx = c.nbx;
    window.nby = c.nby;
    window.dx = window.dy = 1.0;
    window.origx = c.origx;
    window.origy = c.origy;
    NOLT_REAL_2D a;
    a.read_array(c.name, &window);
    EXPECT_EQ(a.nbx, c.nbx);
    EXPECT_EQ(a.origx, c.origx);
    EXPECT_EQ(a.storage_type, 1);
    EXPECT_TRUE(test::all_close(a.values.span(), c.expected, 0.0, 0.0));
  }
}

// A window cut from the file's own cells (its origin the file's origin plus whole cells, in
// sizes that binary fractions do not hold) reads those cells, whichever side of the cell edge
// the rounding of its origin falls: every window of 3 x 2 cells from every cell of the file.
TEST(ArrayFiles, AWindowOnTheFilesCellCornersReadsTheCellsItStartsAt) {
  for (const double dx : {0.3, 0.7, 1.1, 0.37}) {
    const double ox = -15.7, oy = 3.3;
    NOLT_REAL_2D whole = real_grid(9, 8, ox, oy, dx);
    whole.write_array_within_size("corners.bin");
    int32_t wrong = 0;
    for (int32_t c = 1; c <= 7; ++c) {
      for (int32_t r = 1; r <= 7; ++r) {
        HEADER_NOLT_ARRAY window = whole.get_header();
        window.nbx = 3;
        window.nby = 2;
        window.origx = ox + (c - 1) * dx;
        window.origy = oy + (r - 1) * dx;
        NOLT_REAL_2D a;
        a.read_array("corners.bin", &window);
        const std::vector<float> expected = {float(10 * r + c), float(10 * r + c + 1), float(10 * r + c + 2),
                                             float(10 * (r + 1) + c), float(10 * (r + 1) + c + 1),
                                             float(10 * (r + 1) + c + 2)};
        if (!test::all_close(a.values.span(), expected, 0.0, 0.0)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "cell size " << dx;
  }
}

// ---- EHdr and ESRI ASCII names ------------------------------------------------------------------

TEST(ArrayFiles, HeaderNamesFollowTheExtension) {
  struct Case {
    const char* name;
    const char* header;  // nullptr: no header file
  };
  const Case cases[] = {
      {"grid.asc", nullptr},        {"grid.hdr", nullptr},
      {"grid.flt", "grid.hdr"},     {"dem.tif", "dem.tif_tmp.hdr"},  // the GeoTIFF's working pair
      {"grid.FLT", "grid.FLT.txt"}, {"grid.bin", "grid.bin.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = std::distance(fs::directory_iterator("."), fs::directory_iterator());
    NOLT_REAL_2D a = real_grid(2, 2);
    a.file_name = c.name;
    a.write_header();
    const auto after = std::distance(fs::directory_iterator("."), fs::directory_iterator());
    EXPECT_EQ(after - before, c.header == nullptr ? 0 : 1);
    if (c.header != nullptr) {
      EXPECT_TRUE(fs::exists(c.header));
    }
  }
  EXPECT_FALSE(fs::exists("grid.flt.txt"));
}

TEST(ArrayFiles, EhdrHeaderLinesWithAndWithoutTranslation) {
  NOLT_REAL_2D a;
  a.init_header_values(1, 250, 3, 2.0, 5.0, 100.0, -50.0, 1000.0, 2000.0);
  a.file_name = "e.flt";
  a.write_header();
  EXPECT_EQ(read_file("e.hdr"),
            "ncols         250\n"
            "nrows           3\n"
            "xllcorner      100.00000\n"
            "yllcorner      -50.00000\n"
            "xdim        2.00000\n"  // cells of 2 x 5: the EHdr keys of both sizes
            "ydim        5.00000\n"
            "nodata_value        -999\n"
            "byteorder LSBFIRST\n"
            "nbits          32\n"
            "pixeltype float\n");
  a.write_header(true);
  const std::string shifted = read_file("e.hdr");
  EXPECT_NE(shifted.find("xllcorner     1100.00000\nyllcorner     1950.00000\n"),
            std::string::npos);
  // A corner too wide for its field is written in full, still apart from its keyword.
  a.origx = 12345678901.0;
  a.write_header();
  EXPECT_NE(read_file("e.hdr").find("\nxllcorner 12345678901.00000\n"), std::string::npos);
}

TEST(ArrayFiles, HeaderFormChoice) {
  NOLT_REAL_2D g = real_grid(3, 2, 100.0, 50.0, 2.0);
  g.write_array_within_size("grid.flt");  // grid.flt and grid.hdr
  {
    SCOPED_TRACE("own text header first");
    real_grid(1, 1).write_array_within_size("grid.bin");
    NOLT_REAL_2D a;
    a.read_array("grid.bin");
    EXPECT_EQ(a.nbx, 1);
    EXPECT_EQ(a.file_name, "grid.bin");
  }
  {
    SCOPED_TRACE("grid.flt keeps its name");
    NOLT_REAL_2D a;
    a.read_array("grid.flt");
    EXPECT_EQ(a.file_name, "grid.flt");
    EXPECT_EQ(a.nbx, 3);
    EXPECT_EQ(a.origx, 100.0);
    EXPECT_EQ(a.dy, 2.0);
    EXPECT_TRUE(test::all_close(a.values.span(), g.values.span(), 0.0, 0.0));
  }
  {
    SCOPED_TRACE("a .flt takes the header of its pair before its own");
    test::write_file("grid.flt.hdr",
                     "ncols 7\nnrows 1\nxllcorner 0\nyllcorner 0\n"
                     "cellsize 1\nnodata_value -999\nbyteorder LSBFIRST\n");
    NOLT_REAL_2D a;
    a.read_array("grid.flt");
    EXPECT_EQ(a.nbx, 3);
    fs::remove("grid.flt.hdr");
  }
  {
    SCOPED_TRACE("a name without extension becomes the .flt");
    NOLT_REAL_2D a;
    a.read_array("grid");
    EXPECT_EQ(a.file_name, "grid.flt");
    EXPECT_TRUE(test::all_close(a.values.span(), g.values.span(), 0.0, 0.0));
  }
  {
    SCOPED_TRACE("a named ASCII file is read before an EHdr pair of its stem");
    real_grid(1, 1).write_array_within_size("grid.asc");
    NOLT_REAL_2D a;
    a.read_array("grid.asc");
    EXPECT_EQ(a.nbx, 1);
    EXPECT_EQ(a.file_name, "grid.asc");
    // Without the ASCII file the EHdr pair of its stem is read.
    fs::remove("grid.asc");
    a.read_array("grid.asc");
    EXPECT_EQ(a.nbx, 3);
    EXPECT_EQ(a.file_name, "grid.flt");
  }
  {
    SCOPED_TRACE("ESRI ASCII");
    g.write_array_within_size("only.asc");
    NOLT_REAL_2D a;
    a.read_array("only.asc");
    EXPECT_EQ(a.file_name, "only.asc");
    EXPECT_EQ(a.nbx, 3);
    EXPECT_EQ(a.nby, 2);
    EXPECT_EQ(a.origy, 50.0);
    EXPECT_TRUE(test::all_close(a.values.span(), g.values.span(), 0.0, 0.0));
  }
  {
    SCOPED_TRACE("extensions are case-sensitive");
    fs::copy_file("only.asc", "other.ASC");
    NOLT_REAL_2D a;
    ConsoleCapture cap;
    std::string message;
    try {
      a.read_array("other.ASC");
    } catch (const ProcessStop& s) {
      message = s.message();
    }
    // The system's line, then the name looked for on a line of its own; the stop's own text
    // stays the system's line.
    EXPECT_EQ(cap.text(), " File not found -- Retry!\n other.ASC\n");
    EXPECT_EQ(message, "File not found -- Retry!");
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Every entry under `folder` with its bytes ("<folder>" for a folder): a stopped write must
// leave this as it was, with no temporary added.
std::map<std::string, std::string> folder_state(const fs::path& folder) {
  std::map<std::string, std::string> state;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    state[fs::relative(e.path(), folder).string()] =
        e.is_directory() ? std::string("<folder>") : read_file(e.path());
  }
  return state;
}

// A writer stopped part of the way through (its values cannot take their place, its input
// ends early, the disk is full) leaves the files it would have replaced, header and values,
// as they were, and no temporary beside them.
TEST(StoppedWrites, LeaveThePreviousFilesWhole) {
  struct Case {
    const char* what;
    // Makes the previous files and the conditions of the stop in `dir`.
    std::function<void(const std::string& dir)> before;
    std::function<void(const std::string& dir)> write;
    bool full_disk = false;
  };
  // The previous level of a mosaic step of factor 2 over dir/fine.bin, and that input with
  // n x m cells whose values file ends after `bytes`.
  const auto fine_input = [](const std::string& dir, int32_t n, int32_t m, uintmax_t bytes) {
    NOLT_REAL_2D old = real_grid(2, 1);
    old.write_array_within_size(dir + "fine_m_s2.bin");
    NOLT_REAL_2D fine = real_grid(n, m);
    fine.write_array_within_size(dir + "fine.bin");
    fs::resize_file(dir + "fine.bin", bytes);
  };
  const auto mosaic_step = [](int32_t limit) {
    return [limit](const std::string& dir) {
      NOLT_REAL_2D level;
      std::string output;
      level.build_mosaic_step(dir + "fine.bin", output, 2, limit, std::nullopt);
    };
  };
  const auto write_grid = [](const char* name) {
    return [name](const std::string& dir) {
      NOLT_REAL_2D a = real_grid(4, 3, 5.0, 6.0);
      a.write_array_within_size(dir + name);
    };
  };
  const auto previous_pair = [](const char* name, bool values_as_folder) {
    return [name, values_as_folder](const std::string& dir) {
      NOLT_REAL_2D old = real_grid(2, 2);
      old.write_array_within_size(dir + name);
      if (values_as_folder) {
        fs::remove(dir + name);
        fs::create_directory(dir + name);
      }
    };
  };
  const std::vector<Case> cases = {
      {"own pair, values cannot replace theirs", previous_pair("grid.bin", true),
       write_grid("grid.bin")},
      {"EHdr pair, values cannot replace theirs", previous_pair("dem.flt", true),
       write_grid("dem.flt")},
      {"own pair, full disk", previous_pair("grid.bin", false), write_grid("grid.bin"), true},
      {"mosaic step in memory, input ends early",
       [&](const std::string& dir) { fine_input(dir, 4, 4, 8); }, mosaic_step(500)},
      // 1024 x 512 cells are 2 MB: bands of 1 MB, the second past the end of the input.
      {"mosaic step in bands, input ends early",
       [&](const std::string& dir) { fine_input(dir, 1024, 512, 1024 * 300 * 4); },
       mosaic_step(1)},
      {"mosaic step, full disk", [&](const std::string& dir) { fine_input(dir, 4, 4, 64); },
       mosaic_step(500), true},
  };
  ConsoleCapture quiet;
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = "stopped_" + std::to_string(++k) + "/";
    fs::create_directory(dir);
    c.before(dir);
    const auto before = folder_state(dir);
    if (c.full_disk) redirect_whole_file_writes("/dev/full");
    EXPECT_THROW(c.write(dir), ProcessStop);
    redirect_whole_file_writes("");
    EXPECT_EQ(folder_state(dir), before);
  }
}

}  // namespace
}  // namespace nolt
