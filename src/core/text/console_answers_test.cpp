#include "core/text/console_answers.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/console/console.hpp"

namespace nolt {
namespace {

// One question asked on a script of answer lines: the value given (or "end" at the end of
// input), what the console shows, and the line that the next question would read.
struct Case {
  const char* kind;  // "char", "int", "real" or "text"
  const char* script;
  const char* answer;
  const char* console;
  const char* left;  // the next line of the script after the answer ("" at its end)
};

std::string ask(CONSOLE_ANSWERS& answers, const std::string& kind) {
  if (kind == "char") {
    const auto c = answers.ask_character("Q?");
    return c ? std::string(1, *c) : "end";
  }
  if (kind == "int") {
    const auto v = answers.ask_integer("Q?");
    return v ? std::to_string(*v) : "end";
  }
  if (kind == "real") {
    const auto v = answers.ask_real("Q?");
    if (!v) return "end";
    std::ostringstream s;
    s << *v;
    return s.str();
  }
  const auto t = answers.read_text();
  return t ? "[" + *t + "]" : "end";
}

TEST(ConsoleAnswers, AnswersAreTheFirstItemOfTheNextLineThatHoldsOne) {
  const Case cases[] = {
      // One-character answers: first character of the first item; empty lines skipped.
      {"char", "yes please\nnext\n", "y", " Q?\n", "next"},
      {"char", "\n   \n\t\n0\nnext\n", "0", " Q?\n", "next"},
      {"char", "'1x' 2\n", "1", " Q?\n", ""},
      {"char", ",1\n", " ", " Q?\n", ""},
      {"char", "", "end", " Q?\n", ""},
      {"char", "\n\n", "end", " Q?\n", ""},
      // Numbers: the first item; an item that is no number of that type asks again.
      {"int", "20 1\nnext\n", "20", " Q?\n", "next"},
      {"int", "two\n\n2.5\n-3,4\nnext\n", "-3", " Q?\n Q?\n Q?\n", "next"},
      {"int", "99999999999\n7\n", "7", " Q?\n Q?\n", ""},
      {"int", "abc\n", "end", " Q?\n Q?\n", ""},
      {"real", "1.5D2\n", "150", " Q?\n", ""},
      {"real", "x\n,\n-2e-1\n", "-0.2", " Q?\n Q?\n Q?\n", ""},
      {"real", "  12  \r\n", "12", " Q?\n", ""},
      // Texts: no question; quotes removed; a text unquoted ends at a blank or comma and keeps
      // its slashes (a path of this platform).
      {"text", "\n pts.xyz other\n", "[pts.xyz]", "", ""},
      {"text", "'my dir/pts 1.xyz'\n", "[my dir/pts 1.xyz]", "", ""},
      {"text", "dir/pts.xyz\n", "[dir/pts.xyz]", "", ""},
      {"text", "/data/pts.xyz other\n", "[/data/pts.xyz]", "", ""},
      {"text", "..\\myfile.xyz\n", "[..\\myfile.xyz]", "", ""},
      {"text", "", "end", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " on \"" + c.script + "\"");
    std::istringstream input(c.script);
    CONSOLE_ANSWERS answers(input);
    ConsoleCapture cap;
    EXPECT_EQ(ask(answers, c.kind), c.answer);
    EXPECT_EQ(cap.text(), c.console);
    std::string rest;
    std::getline(input, rest);
    EXPECT_EQ(rest, c.left);
  }
}

}  // namespace
}  // namespace nolt
