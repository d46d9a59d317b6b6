#include "core/log/log_file.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "core/process/run_command.hpp"
#include "core/variant/library_variant.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

TEST(LogFile, TextFormByteForByte) {
  LOG_FILE log;
  EXPECT_EQ(log.unit, 0);
  ConsoleCapture cap;
  log.open_log_file("run", 0);
  EXPECT_NE(log.unit, 0);
  EXPECT_EQ(log.base_name, "run");
  log.write_to_file("Iteration done   ", 12, 2.5);
  log.write_to_file("no values");
  log.write_to_file("only real", std::nullopt, -0.25);
  log.write_warning_block("check mesh");
  log.write_stop_block("fatal");
  log.close_log_file();
  EXPECT_EQ(log.unit, 0);
  EXPECT_EQ(test::read_file("run.log"),
            " fichier_log\n"
            "Iteration done\t          12\t        2.5000\n"
            "no values\t\t\n"
            "only real\t\t       -0.2500\n"
            ">>>> warning\t\t\n"
            "check mesh\t\t\n"
            "<<<< warning\t\t\n"
            ">>>> stop\t\t\n"
            "fatal\t\t\n"
            "<<<< stop\t\t\n");
  EXPECT_EQ(cap.text(),
            " Iteration done          12        2.5000\n"
            " no values\n"
            " only real       -0.2500\n"
            " >>>> warning\n"
            " check mesh\n"
            " <<<< warning\n"
            " >>>> stop\n"
            " fatal\n"
            " <<<< stop\n");
}

TEST(LogFile, RealValuesFillTheirFourteenCharacters) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {123456789.1234, "123456789.1234"},  // nine digits before the point fit exactly
      {1.0e10, "**************"},
      {-123456789.0, "**************"},
      {0.00005, "        0.0001"},  // ties away from zero
  };
  for (const Case& c : cases) {
    LOG_FILE log;
    ConsoleCapture cap;
    log.open_log_file("r", 0);
    log.write_to_file("v", std::nullopt, c.value, false, false);
    log.close_log_file();
    EXPECT_EQ(test::read_file("r.log"), std::string(" fichier_log\nv\t\t") + c.text + "\n");
    EXPECT_EQ(cap.text(), "");
  }
}

TEST(LogFile, AppendAddsAHeadLineAtEveryOpening) {
  {
    LOG_FILE log;
    ConsoleCapture cap;
    log.open_log_file("run", 0, ".hist", true);
    log.write_to_file("first", 1);
    log.close_log_file();
    log.close_log_file();  // closing twice does nothing
    log.open_log_file("run", 0, ".hist", true);
    log.write_to_file("second", 2);
  }  // closed at the end of its life
  EXPECT_EQ(test::read_file("run.hist"),
            " fichier_log\nfirst\t           1\t\n fichier_log\nsecond\t           2\t\n");
  // Without append the file is replaced.
  LOG_FILE log;
  ConsoleCapture cap;
  log.open_log_file("run", 0, ".hist");
  log.close_log_file();
  EXPECT_EQ(test::read_file("run.hist"), " fichier_log\n");
}

TEST(LogFile, ExtensionIsCutToSixCharacters) {
  LOG_FILE log;
  log.open_log_file("run", 0, ".history");
  log.close_log_file();
  EXPECT_TRUE(fs::exists("run.histo"));
}

TEST(LogFile, TextEntryWithDate) {
  LOG_FILE log;
  ConsoleCapture cap;
  log.open_log_file("dated", 0);
  const std::time_t before = std::time(nullptr);
  log.write_to_file("Iteration done", 12, 2.5, true);
  log.write_to_file("bare", std::nullopt, std::nullopt, true);
  const std::time_t after = std::time(nullptr);
  log.close_log_file();
  const std::string text = test::read_file("dated.log");
  // Day and month in two digits, year, hour, minutes and seconds right-aligned, elapsed
  // seconds in 8 characters.
  const std::string head = " fichier_log\n";
  const std::string date = "##/##/~~~~  at ~~:~~:~~,~~~~~~~~,";
  ASSERT_TRUE(test::fits_layout(
      text, head + date + "Iteration done,          12,        2.5000\n" + date + "bare,,\n"));
  // The date is the local date of the entry.
  const auto field = [&](size_t at, size_t width) {
    return std::stoi(text.substr(head.size() + at, width));
  };
  bool matched = false;
  for (const std::time_t t : {before, after}) {
    std::tm local{};
    localtime_r(&t, &local);
    matched = matched || (field(0, 2) == local.tm_mday && field(3, 2) == local.tm_mon + 1 &&
                          field(6, 4) == local.tm_year + 1900 && field(15, 2) == local.tm_hour);
  }
  EXPECT_TRUE(matched) << text;
}

TEST(LogFile, XmlFormByteForByteAndWellFormed) {
  LOG_FILE log;
  ConsoleCapture cap;
  log.open_log_file("run", 1, ".ignored", true);
  log.write_to_file("Iteration done", 12, 2.5);
  log.write_to_file("file <a&b>.txt");
  log.write_warning_block("débit \xE9lev\xE9\x01!", false);
  log.write_stop_block("fatal");
  log.close_log_file();
  EXPECT_FALSE(fs::exists("run.ignored"));
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      " <fichier_log>\n"
      " <message>\n <log>Iteration done</log>\n <value1>          12</value1>\n"
      " <value2>        2.5000</value2>\n </message>\n"
      " <message>\n <log>file &lt;a&amp;b&gt;.txt</log>\n <value1></value1>\n"
      " <value2></value2>\n </message>\n"
      " <message>\n <log>&gt;&gt;&gt;&gt; warning</log>\n <value1></value1>\n"
      " <value2></value2>\n </message>\n"
      " <message>\n <log>débit élevé\xEF\xBF\xBD!</log>\n <value1></value1>\n"
      " <value2></value2>\n </message>\n"
      " <message>\n <log>&lt;&lt;&lt;&lt; warning</log>\n <value1></value1>\n"
      " <value2></value2>\n </message>\n"
      " <message>\n <log>&gt;&gt;&gt;&gt; stop</log>\n <value1></value1>\n"
      " <value2></value2>\n </message>\n"
      " <message>\n <log>fatal</log>\n <value1></value1>\n"
      " <value2></value2>\n </message>\n"
      " <message>\n <log>&lt;&lt;&lt;&lt; stop</log>\n <value1></value1>\n"
      " <value2></value2>\n </message>\n"
      " </fichier_log>\n";
  EXPECT_EQ(test::read_file("run.xml"), expected);
  // The console echo keeps the message as it is.
  EXPECT_EQ(cap.text(),
            " Iteration done          12        2.5000\n"
            " file <a&b>.txt\n"
            " >>>> stop\n fatal\n <<<< stop\n");
  ASSERT_TRUE(program_available("xmllint"));
  EXPECT_EQ(run_command("xmllint", {"--noout", "run.xml"}), 0);
}

TEST(LogFile, XmlEntryWithDate) {
  LOG_FILE log;
  ConsoleCapture cap;
  log.open_log_file("dated", 1);
  log.write_to_file("step", 3, std::nullopt, true);
  log.write_to_file("plain");
  log.close_log_file();
  const std::string text = test::read_file("dated.xml");
  const std::string f12(12, '~');
  EXPECT_TRUE(test::fits_layout(
      text,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n <fichier_log>\n"
      " <message>\n <date>" +
          f12 + "/" + f12 + "/" + f12 + " at " + f12 + ":" + f12 + ":" + f12 +
          "</date>\n <temps_ecoule>" + f12 +
          "</temps_ecoule>\n <log>step</log>\n"
          " <value1>           3</value1>\n <value2></value2>\n </message>\n"
          " <message>\n <log>plain</log>\n <value1></value1>\n <value2></value2>\n"
          " </message>\n"
          " </fichier_log>\n"));
  const size_t date = text.find("<date>");
  ASSERT_NE(date, std::string::npos);
  EXPECT_EQ(text.find("</date>") - date - 6, 6u * 12u + 2u + 4u + 2u);  // six I12 fields
  EXPECT_EQ(run_command("xmllint", {"--noout", "dated.xml"}), 0);
}

TEST(LogFile, ClosedLogAndOtherFormatsOnlyReachTheConsole) {
  ConsoleCapture cap;
  LOG_FILE closed;
  closed.write_warning_block("quiet", false);
  EXPECT_EQ(cap.text(), "");
  closed.write_warning_block("loud");
  closed.write_stop_block("stopped");
  EXPECT_EQ(cap.text(), " >>>> warning\n loud\n <<<< warning\n >>>> stop\n stopped\n <<<< stop\n");

  cap.clear();
  LOG_FILE other;
  other.unit = 0;
  other.open_log_file("none", 2);
  EXPECT_EQ(other.unit, 0);
  other.write_to_file("hello", 5);
  other.close_log_file();
  EXPECT_EQ(cap.text(), " hello           5\n");
  EXPECT_TRUE(fs::is_empty(test::temp_dir()));
}

TEST(LogFile, StopWritesItsBlockIntoTheLog) {
  LOG_FILE log;
  ConsoleCapture cap;
  log.open_log_file("model", 0);
  EXPECT_THROW(stop("Missing mesh", &log), ProcessStop);
  log.close_log_file();
  EXPECT_EQ(test::read_file("model.log"),
            " fichier_log\n>>>> stop\t\t\nMissing mesh\t\t\n<<<< stop\t\t\n");
  EXPECT_EQ(cap.text(), " Missing mesh\n >>>> stop\n Missing mesh\n <<<< stop\n");
}

TEST(LogFile, UnopenableFileStopsTheProcess) {
  LOG_FILE log;
  ConsoleCapture cap;
  EXPECT_THROW(log.open_log_file("no/folder/run", 0), ProcessStop);
  EXPECT_EQ(cap.text(), " Error opening file: no/folder/run.log (No such file or directory)\n");
  EXPECT_EQ(log.unit, 0);
}

TEST(LogFile, MovedLogKeepsItsFile) {
  LOG_FILE a;
  a.open_log_file("moved", 0);
  LOG_FILE b(std::move(a));
  EXPECT_EQ(a.unit, 0);
  ConsoleCapture cap;
  b.write_to_file("kept", std::nullopt, std::nullopt, false, false);
  a.close_log_file();
  b.close_log_file();
  EXPECT_EQ(test::read_file("moved.log"), " fichier_log\nkept\t\t\n");
}

TEST(LogFile, HydrologyLogsOfTheSameNameGetNumberedExtensions) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  {
    LOG_FILE first, second, third, appended;
    first.open_log_file("basin", 0);
    second.open_log_file("basin", 0);
    third.open_log_file("basin", 0);
    EXPECT_EQ(unit_file_name(first.unit), "basin.log");
    EXPECT_EQ(unit_file_name(second.unit), "basin.log1");
    EXPECT_EQ(unit_file_name(third.unit), "basin.log12");
    LOG_FILE later;
    second.close_log_file();
    later.open_log_file("basin", 0);  // .log and .log1 free again? .log is open, .log1 not
    EXPECT_EQ(unit_file_name(later.unit), "basin.log1");

    // The extension is held in 16 characters; a full one that is open cannot grow.
    LOG_FILE wide, blocked;
    wide.open_log_file("basin", 0, ".abcdefghijklmnopq");
    EXPECT_EQ(unit_file_name(wide.unit), "basin.abcdefghijklmno");
    ConsoleCapture cap;
    EXPECT_THROW(blocked.open_log_file("basin", 0, ".abcdefghijklmno"), ProcessStop);
    EXPECT_EQ(cap.text(), " Error opening file: basin.abcdefghijklmno\n");
    // A file that cannot be opened: the same message, the name and the extension only.
    cap.clear();
    EXPECT_THROW(blocked.open_log_file("no/folder/basin", 0), ProcessStop);
    EXPECT_EQ(cap.text(), " Error opening file: no/folder/basin.log\n");
  }
  set_library_variant(LibraryVariant::unset);
  // In the other libraries a second log of the same name replaces the first one's file.
  LOG_FILE first, second;
  first.open_log_file("tools", 0);
  second.open_log_file("tools", 0);
  EXPECT_EQ(unit_file_name(second.unit), "tools.log");
}

TEST(LogFile, XmlEscapeOfTexts) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a<b>&c", "a&lt;b&gt;&amp;c"},
      {"tab\tkept", "tab\tkept"},
      {"nl\nx\r", "nl\xEF\xBF\xBDx\xEF\xBF\xBD"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},                // valid UTF-8 passes
      {"caf\xE9", "caf\xC3\xA9"},                    // a Latin-1 byte becomes its UTF-8 form
      {"\xC3", "\xC3\x83"},                          // a cut sequence
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},              // an overlong form is not UTF-8
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},  // nor is a surrogate
      {"\xF0\x9F\x8C\x8A", "\xF0\x9F\x8C\x8A"},      // four bytes
      {"\xEF\xBF\xBF", "\xEF\xBF\xBD"},              // U+FFFF is no XML character
  };
  for (const Case& c : cases) EXPECT_EQ(xml_escape_text(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace nolt
