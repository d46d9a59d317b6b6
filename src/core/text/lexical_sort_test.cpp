#include "core/text/lexical_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace nolt {
namespace {

TEST(LexicalSort, EmptyAndSingle) {
  std::vector<std::string> none;
  std::vector<int32_t> no_index;
  LexicalSort::sort(none, no_index, true);
  EXPECT_TRUE(none.empty());

  std::vector<std::string> one = {"only"};
  std::vector<int32_t> index = {-5};
  LexicalSort::sort(one, index, true);
  EXPECT_EQ(one, std::vector<std::string>{"only"});
  EXPECT_EQ(index, std::vector<int32_t>{1});
}

TEST(LexicalSort, OrderAndPermutationByMode) {
  struct Case {
    bool ignore_case;
    std::vector<std::string> sorted;
    std::vector<int32_t> index;
  };
  const Case cases[] = {
      {true, {"Alpha", "ALPHA", "alpha_2", "beta"}, {2, 4, 3, 1}},
      {false, {"ALPHA", "Alpha", "alpha_2", "beta"}, {4, 2, 3, 1}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> texts = {"beta", "Alpha", "alpha_2", "ALPHA"};
    std::vector<int32_t> index(4, 0);
    LexicalSort::sort(texts, index, c.ignore_case);
    EXPECT_EQ(texts, c.sorted) << c.ignore_case;
    EXPECT_EQ(index, c.index) << c.ignore_case;
  }
}

TEST(LexicalSort, Comparison) {
  struct Case {
    std::string a, b;
    bool case_sensitive;
    bool precedes;
  };
  const Case cases[] = {
      {"Zeta", "alpha", true, true},                               // upper case before lower case
      {"Zeta", "alpha", false, false}, {"a_b", "ab", true, true},  // '_' between the two cases
      {"ab", "a_b", false, true},                                  // '_' after every letter
      {"abc", "abcd", true, true},     {"abc", "abcd", false, true},
      {"abcd", "abc", false, false},   {"abc", "abc   ", true, false},
      {"abc   ", "abc", false, false}, {"", "", true, false},
      {"ab\t", "ab", true, true},      // the shorter text counts as padded with blanks
      {"\xc3\xa9", "z", true, false},  // bytes compare unsigned
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LexicalSort::lexically_precedes(c.a, c.b, c.case_sensitive), c.precedes)
        << "[" << c.a << "] [" << c.b << "] " << c.case_sensitive;
  }
}

TEST(LexicalSort, LongTextsAreCutAndTiesDoNotCrash) {
  std::vector<std::string> texts = {std::string(300, 'b'), "a"};
  std::vector<int32_t> index(2);
  LexicalSort::sort(texts, index, true);
  EXPECT_EQ(texts[0], "a");
  EXPECT_EQ(texts[1], std::string(255, 'b'));
  EXPECT_EQ(index, (std::vector<int32_t>{2, 1}));

  std::vector<std::string> same(2000, "x");
  std::vector<int32_t> perm(2000);
  LexicalSort::sort(same, perm, true);
  std::vector<int32_t> sorted = perm;
  std::sort(sorted.begin(), sorted.end());
  for (int32_t k = 0; k < 2000; ++k) ASSERT_EQ(sorted[k], k + 1);  // a permutation
}

}  // namespace
}  // namespace nolt
