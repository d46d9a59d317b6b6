#include "network/input/line_splitter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::vector<std::string> words_of(const DYNAMIC_LIST_OF_CHARACTER& t, int32_t from = 1) {
  std::vector<std::string> out;
  for (int32_t r = from; r <= t.count; ++r) out.push_back(word_of(t, r));
  return out;
}

TEST(NetworkReaders, LineSplitterCutsWordsByTheOneRule) {
  const std::string sep255 = std::string(200, 'a') + "," + std::string(53, 'b') + ",";
  ASSERT_EQ(sep255.size(), 255u);
  struct Case {
    const char* what;
    std::string line;
    char separator;
    std::vector<std::string> words;
  } cases[] = {
      {"three words", "1,2,3", ',', {"1", "2", "3"}},
      {"empty fields dropped", ",1,,2,", ',', {"1", "2"}},
      {"leading blanks adjusted away", "   3,,7", ',', {"3", "7"}},
      {"a blank after a comma stays", "3, 7", ',', {"3", " 7"}},
      {"a blank line is one blank word", "     ", ',', {""}},
      {"an empty line is one blank word", "", ',', {""}},
      {"no separator: one word", "abc def", ',', {"abc def"}},
      {"quotes are ordinary", "\"a,b\",c", ',', {"\"a", "b\"", "c"}},
      {"underscore separator", "a_b_3", '_', {"a", "b", "3"}},
      {"separator in column 255", sep255, ',', {std::string(200, 'a'), std::string(53, 'b')}},
      {"a line of 300 is not cut", std::string(150, 'x') + "," + std::string(149, 'y'), ',',
       {std::string(150, 'x'), std::string(149, 'y')}},
  };
  for (const Case& c : cases) {
    DYNAMIC_LIST_OF_CHARACTER t;
    std::string line = c.line;
    parse_line_into_words(line, c.separator, t);
    EXPECT_EQ(words_of(t), c.words) << c.what;
    // Every word is stored blank-filled to at least 255 columns.
    for (int32_t r = 1; r <= t.count; ++r) {
      EXPECT_GE(t.cells(r, 1).text.size(), 255u) << c.what;
    }
  }
}

TEST(NetworkReaders, LineSplitterAppendsAndAdjustsInPlace) {
  DYNAMIC_LIST_OF_CHARACTER t;
  std::string a = "  1,2";
  parse_line_into_words(a, ',', t);
  EXPECT_EQ(a, "1,2  ");  // left-adjusted, width kept
  std::string b = "3";
  parse_line_into_words(b, ',', t);
  EXPECT_EQ(words_of(t), (std::vector<std::string>{"1", "2", "3"}));
  clear_words(t);
  std::string c = "4,5";
  parse_line_into_words(c, ',', t);
  EXPECT_EQ(words_of(t), (std::vector<std::string>{"4", "5"}));
}

TEST(NetworkReaders, TextFileDropsCarriageReturnsAndNamesLongLines) {
  test::write_file("lines.txt", "a,b\r\n" + std::string(300, 'z') + "\nlast");
  ConsoleCapture console;
  NETWORK_TEXT_FILE f("lines.txt");
  std::string line;
  ASSERT_TRUE(f.read_line(line));
  EXPECT_EQ(line, "a,b");
  ASSERT_TRUE(f.read_line(line));
  EXPECT_EQ(line.size(), 300u);
  EXPECT_NE(console.text().find("lines.txt, line 2"), std::string::npos) << console.text();
  ASSERT_TRUE(f.read_line(line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(f.read_line(line));
}

TEST(NetworkReadersBadInput, ConversionsGiveSentinelsAndNameTheLine) {
  test::write_file("n.txt", "x\n");
  NETWORK_TEXT_FILE f("n.txt");
  std::string line;
  ASSERT_TRUE(f.read_line(line));
  struct Case {
    std::string word;
    double real;
    int32_t integer;
    bool ok;
  } cases[] = {
      {"  2.5 ", 2.5, 2, true}, {"", -99999.0, 0, true}, {"12.7", 12.7, 12, true},
      {"abc", -99999.0, 0, false}, {"1e400x", -99999.0, 0, false}};
  for (const Case& c : cases) {
    ConsoleCapture console;
    bool ok_real = true, ok_integer = true;
    EXPECT_EQ(f.to_double(c.word, &ok_real), c.real) << c.word;
    EXPECT_EQ(f.to_integer(c.word, &ok_integer), c.integer) << c.word;
    EXPECT_EQ(ok_real && ok_integer, c.ok) << c.word;
    if (!c.ok) {
      EXPECT_NE(console.text().find("n.txt, line 1"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace nolt
