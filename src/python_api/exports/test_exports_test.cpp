// The test exports as a host calls them: the matrices' fixed element, the object table's slots
// and the arrays whose cells are read in place; what lies outside them is refused.

#include <gtest/gtest.h>

#include <string>

#include "core/console/console.hpp"
#include "python_api/exports/nolt_dll_exports.hpp"

namespace {

TEST(TestExports, MatricesPrintTheirFixedElementAndStoreTheValue) {
  nolt::ConsoleCapture console;
  const int32_t six = 6, seven = 7, one = 1, eleven = 11, value = 42;
  EXPECT_EQ(changeval(&six, &seven, &value), 1);
  const int32_t next = 5;
  EXPECT_EQ(changeval(&one, &one, &next), 1);
  EXPECT_EQ(console.text(), "           0\n          42\n          42\n           5\n");
  const double x = 2.5;
  EXPECT_EQ(changevaldbl(&six, &seven, &x), 1.0f);
  console.clear();
  EXPECT_EQ(changevaldbl(&eleven, &one, &x), 1.0f);
  const std::string text = console.text();
  EXPECT_EQ(text.rfind("   2.5", 0), std::string::npos);  // element (6, 7) first
  EXPECT_NE(text.find("2.5"), std::string::npos);
  EXPECT_NE(text.find(" ERROR : changevaldbl: no element (11, 1)"), std::string::npos);
}

TEST(TestExports, ObjectsTakeTheNextSlotAndPrintByIt) {
  nolt::ConsoleCapture console;
  EXPECT_EQ(createobj(7), 1);
  EXPECT_EQ(createobj(8), 2);
  EXPECT_EQ(createobj(9), 3);
  console.clear();
  EXPECT_EQ(printobj(2), 1);
  EXPECT_EQ(console.text(), "           8\n");
  for (int32_t k = 4; k <= 16; ++k) EXPECT_EQ(createobj(k), k);
  console.clear();
  EXPECT_EQ(createobj(17), -1);
  EXPECT_EQ(printobj(17), 1);
  EXPECT_EQ(printobj(0), 1);
  const std::string text = console.text();
  EXPECT_NE(text.find(" ERROR : createobj"), std::string::npos);
  EXPECT_NE(text.find(" ERROR : printobj: no slot 17 of 16"), std::string::npos);
}

TEST(TestExports, ArraysAreFreshBlocksOfTwoHundredCellsReadInPlace) {
  nolt::ConsoleCapture console;
  float* first = nullptr;
  float* second = nullptr;
  EXPECT_EQ(create_noltarray(&first), 1);
  EXPECT_EQ(create_noltarray(&second), 2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_NE(console.text().find(" loc ok"), std::string::npos);
  // Cell (i, j) of the 10 x 20 cells is element (j - 1) 10 + i - 1, X fastest.
  first[0] = 1.5f;
  first[11] = 2.5f;
  second[199] = 3.0f;
  console.clear();
  EXPECT_EQ(print_noltarray(1), 1);
  EXPECT_EQ(console.text(), "           1 1.5\n           1 2.5\n");
  console.clear();
  EXPECT_EQ(print_noltarray(3), 1);
  EXPECT_NE(console.text().find(" ERROR : print_noltarray"), std::string::npos);
}

}  // namespace
