#include "network_studies/client_network/reservoir_series.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/client_network/client_network_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

const std::string end_line = " Fin de fichier\n";

std::vector<std::vector<double>> rows_of(const Array2<double>& a) {
  std::vector<std::vector<double>> rows;
  for (int64_t i = 1; i <= a.size(1); ++i) {
    rows.emplace_back();
    for (int64_t j = 1; j <= a.size(2); ++j) rows.back().push_back(a(i, j));
  }
  return rows;
}

TEST(ReservoirSeriesFile, BlocksGoToTheRowsOfTheirReservoirs) {
  NETWORK_BERNOULLI n;
  test::build_client_network(n, {{"ResB", "ResA"}, {"J"}, {"P"}, 0, 0, 1});
  struct ROW {
    std::string file;
    std::vector<std::vector<double>> series;
    std::string console;
  };
  const std::vector<ROW> rows{
      {"2\n3\nResA\n10\n11\n12\nResB\n20\n21\n22\n", {{20, 21, 22}, {10, 11, 12}}, end_line},
      // Tokens: first word, quotes, commas; CRLF lines.
      {" 2 rows\r\n3,values\r\n'ResA' x\r\n1\r\n2\r\n3\r\nResB/\r\n4\r\n5\r\n6\r\n",
       {{4, 5, 6}, {1, 2, 3}},
       end_line},
      // An unknown name: its values are read as names and passed over, one line each.
      {"2\n2\nOther\n7\n8\nResA\n1\n2\n", {{0, 0}, {1, 2}}, end_line},
      // A block cut by the end of the file keeps what it read; an empty value line is the
      // sentinel of an empty text.
      {"2\n3\nResB\n5\n\n", {{5, -99999.0, 0}, {0, 0, 0}}, end_line},
      {"0\n3\nResA\n1\n2\n3\n", {}, ""},
      // An unquoted name ends at a slash; a quoted one keeps it.
      {"2\n1\nResA/old\n7\n'ResB/x'\n8\n", {{0}, {7}}, end_line},
      // A blank count line counts 0, as a blank text reads: no row, or no value per block.
      {"\n3\nResA\n1\n2\n3\n", {}, ""},
      {"2\n  \nResA\n1\n", {{}, {}}, end_line},
      {"2\n", {}, end_line},
  };
  for (const ROW& r : rows) {
    const auto file = test::temp_dir() / "series.txt";
    test::write_file(file, r.file);
    Array2<double> series;
    ConsoleCapture console;
    read_reservoir_series_file(n, file.string(), series);
    EXPECT_EQ(rows_of(series), r.series) << r.file;
    EXPECT_EQ(console.text(), r.console) << r.file;
  }
}

TEST(ReservoirSeriesFile, MissingFileLeavesTheSeriesAndShortFileStops) {
  NETWORK_BERNOULLI n;
  test::build_client_network(n, {{"A", "B", "C"}, {"J"}, {"P"}, 0, 0, 1});
  Array2<double> series(1, 1);
  series(1, 1) = 4.0;
  ConsoleCapture console;
  read_reservoir_series_file(n, (test::temp_dir() / "none.txt").string(), series);
  EXPECT_EQ(rows_of(series), (std::vector<std::vector<double>>{{4.0}}));
  EXPECT_EQ(console.text(), "");
  // Two rows for three reservoirs.
  test::write_file(test::temp_dir() / "short.txt", "2\n1\nC\n9\n");
  EXPECT_THROW(read_reservoir_series_file(n, (test::temp_dir() / "short.txt").string(), series),
               ProcessStop);
  EXPECT_EQ(rows_of(series), (std::vector<std::vector<double>>{{4.0}}));
  EXPECT_EQ(console.text().find("Fin de fichier"), std::string::npos);
  // Counts of a damaged file are refused rather than allocated.
  test::write_file(test::temp_dir() / "huge.txt", "400000\n400000\nA\n1\n");
  EXPECT_THROW(read_reservoir_series_file(n, (test::temp_dir() / "huge.txt").string(), series),
               ProcessStop);
  EXPECT_EQ(rows_of(series), (std::vector<std::vector<double>>{{4.0}}));
  // A count or a value that is no number, or a value that is not finite, stops naming the file
  // and its line; the series keeps what it held.
  for (const auto& [text, message] : {std::pair<std::string, std::string>{
                                          "three\n1\nA\n1\n", "at line 1 the count \"three\""},
                                      {"3\n1\nA\nnan\n", "at line 4 the value \"nan\""},
                                      {"3\n2\nA\n1\nlots\n", "at line 5 the value \"lots\""}}) {
    SCOPED_TRACE(text);
    test::write_file(test::temp_dir() / "bad.txt", text);
    ConsoleCapture stopped;
    EXPECT_THROW(read_reservoir_series_file(n, (test::temp_dir() / "bad.txt").string(), series),
                 ProcessStop);
    EXPECT_NE(stopped.text().find("bad.txt holds " + message), std::string::npos)
        << stopped.text();
    EXPECT_EQ(rows_of(series), (std::vector<std::vector<double>>{{4.0}}));
  }
}

// Reservoirs "A" and "B"; patterns on a 6-hour grid over two days.
struct BALANCE_DATA {
  NETWORK_BERNOULLI network;
  TABULAR_VALUES in_a, in_b, out, use;
};

TABULAR_VALUES six_hourly(const std::string& name, const std::vector<double>& v) {
  std::vector<double> t;
  for (size_t i = 0; i < v.size(); ++i) t.push_back(21600.0 * static_cast<double>(i));
  return test::make_table(name, t, v);
}

TEST(ReservoirSeriesFile, ConsumptionIsRescaledSoThatEveryPeriodClosesItsBalance) {
  BALANCE_DATA d;
  test::build_client_network(d.network, {{"A", "B"}, {"J"}, {"P"}, 0, 0, 1});
  // Nine rows: eight 6-hour intervals, four in each day; the last row closes the last one.
  d.in_a = six_hourly("a", {0.01, -0.02, 0.01, 0.03, 0.02, 0.02, 0.01, 0.01, 9});
  d.in_b = six_hourly("b", {0.005, 0.005, 0.005, 0.005, 0, 0, 0, 0, 9});
  d.out = six_hourly("o", {0.001, 0.001, 0, 0, -0.002, 0, 0, 0, 9});
  d.use = six_hourly("c", {1, 2, 3, 4, 2, 2, 1, 1, 5});
  // Volumes at 0, 1 and 2 days: storage changes +100 + 50 and -20 + 10 m3.
  const auto file = test::temp_dir() / "volumes.txt";
  test::write_file(file, "2\n3\nA\n500\n600\n580\nB\n300\n350\n360\n");
  const double coefficient = -0.5;
  const int32_t count = 40;
  ConsoleCapture console;
  balance_consumption_pattern(d.network, d.in_a, d.in_b, d.out, d.use, file.string(), 86400.0,
                              coefficient, count);
  EXPECT_EQ(console.text(), end_line);
  const double h = 21600.0;
  const double storage[2] = {150.0, -10.0};
  for (int32_t p = 0; p < 2; ++p) {
    double inflow = 0.0, outflow = 0.0, used = 0.0;
    for (int32_t j = 4 * p + 1; j <= 4 * p + 4; ++j) {
      inflow += h * (std::abs(d.in_a.values(j, 2)) + std::abs(d.in_b.values(j, 2)));
      outflow += h * std::abs(d.out.values(j, 2));
      used += 0.5 * count * h * d.use.values(j, 2);
    }
    EXPECT_TRUE(test::close(used, inflow - outflow - storage[p], 1e-9, 1e-12)) << p;
  }
  // The ratios inside a period are kept; the row closing the table is left alone.
  EXPECT_TRUE(test::close(d.use.values(2, 2) / d.use.values(1, 2), 2.0, 0.0, 1e-14));
  EXPECT_EQ(d.use.values(9, 2), 5.0);
}

TEST(ReservoirSeriesFile, BalanceEdgeCases) {
  BALANCE_DATA d;
  test::build_client_network(d.network, {{"A"}, {"J"}, {"P"}, 0, 0, 1});
  const auto file = test::temp_dir() / "v.txt";
  // Inflow 100, outflow 20, storage rise 30, consumption integral 25: a factor of 2.
  d.in_a = test::make_table("a", {0, 10, 20}, {10, 0, 0});
  d.in_b = test::make_table("b", {0, 20}, {0, 0});
  d.out = test::make_table("o", {0, 10}, {-2, 0});
  d.use = test::make_table("c", {0, 10, 20}, {2.5, 7, 7});
  // The consumption values after a balance of `use` over periods of 10 against `series`.
  const auto balanced = [&](const std::string& series, const std::vector<double>& t,
                            const std::vector<double>& v) {
    test::write_file(file, series);
    d.use = test::make_table("c", t, v);
    ConsoleCapture console;
    balance_consumption_pattern(d.network, d.in_a, d.in_b, d.out, d.use, file.string(), 10.0,
                                1.0, 1);
    std::vector<double> after;
    for (int32_t j = 1; j <= d.use.row_count; ++j) after.push_back(d.use.values(j, 2));
    return after;
  };
  struct CASE {
    std::string series;
    std::vector<double> t, v, expected;
  };
  const std::vector<CASE> cases{
      // Second period [10, 20): inflow 0, outflow 0, no storage change: a factor of 0.
      {"1\n3\nA\n0\n30\n30\n", {0, 10, 20}, {2.5, 7, 7}, {5, 0, 7}},
      // A period whose consumption integral is 0 keeps its values; a row at the period's end
      // belongs to the next period.
      {"1\n3\nA\n0\n30\n30\n", {0, 10, 20}, {0, 3, 3}, {0, 0, 3}},
      // Rows before time 0 and rows past the last period (M2 - 2 = 1) keep their values.
      {"1\n3\nA\n0\n30\n30\n", {-5, 0, 10, 20, 30}, {4, 2.5, 7, 9, 1}, {4, 5, 0, 9, 1}},
      // One value per reservoir: no period, nothing changes.
      {"1\n1\nA\n0\n", {0, 10}, {2.5, 7}, {2.5, 7}},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(balanced(c.series, c.t, c.v), c.expected) << c.series << " rows " << c.t.size();
  }
}

// An empty value line reads as the sentinel of an empty text: it is no volume, and a balance
// whose period needs it stops naming the file, the reservoir and the value, the consumption
// untouched (taken as a volume, it would scale the period by (100 - 20 + 99999) / 25).
TEST(ReservoirSeriesFile, BalanceRefusesAVolumeLineLeftEmpty) {
  BALANCE_DATA d;
  test::build_client_network(d.network, {{"A"}, {"J"}, {"P"}, 0, 0, 1});
  d.in_a = test::make_table("a", {0, 10, 20}, {10, 0, 0});
  d.in_b = test::make_table("b", {0, 20}, {0, 0});
  d.out = test::make_table("o", {0, 10}, {-2, 0});
  d.use = test::make_table("c", {0, 10, 20}, {2.5, 7, 7});
  const auto file = test::temp_dir() / "gap.txt";
  test::write_file(file, "1\n3\nA\n0\n\n30\n");
  ConsoleCapture console;
  try {
    balance_consumption_pattern(d.network, d.in_a, d.in_b, d.out, d.use, file.string(), 10.0,
                                1.0, 1);
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_NE(e.message().find("gap.txt gives the reservoir A no volume at its value 2"),
              std::string::npos)
        << e.message();
  }
  EXPECT_EQ(d.use.values(1, 2), 2.5);
  EXPECT_EQ(d.use.values(2, 2), 7.0);
}

TEST(ReservoirSeriesFile, StartRampAndScaledMean) {
  TABULAR_VALUES ramp = test::make_table("r", {0, 10, 20, 30}, {2, 5, 6, 7});
  ramp.interpolation_mode = 0;
  set_start_ramp_pattern(ramp, 3600.0, 0.5);
  const std::vector<std::pair<double, double>> expected{{0, 1}, {3600, 2}, {7200, 2}, {7200, 2}};
  for (int32_t j = 1; j <= 4; ++j) {
    EXPECT_EQ(ramp.values(j, 1), expected[j - 1].first);
    EXPECT_EQ(ramp.values(j, 2), expected[j - 1].second);
  }
  // The ramp is read by linear interpolation, whatever mode the pattern had.
  EXPECT_EQ(ramp.interpolation_mode, 1);
  TABULAR_VALUES to_end = test::make_table("r", {0, 50}, {4, 1});
  to_end.interpolation_mode = 2;
  set_start_ramp_pattern(to_end, std::nullopt, 2.0);
  EXPECT_EQ(to_end.interpolation_mode, 1);
  EXPECT_EQ(to_end.values(1, 2), 8.0);
  EXPECT_EQ(to_end.values(2, 1), 50.0);
  EXPECT_EQ(to_end.values(2, 2), 4.0);
  TABULAR_VALUES one = test::make_table("r", {0}, {1});
  EXPECT_THROW(set_start_ramp_pattern(one, 1.0, 1.0), ProcessStop);

  TABULAR_VALUES p = test::make_table("s", {0, 10, 20}, {2, 4, 6});
  double remainder = 1.0;
  EXPECT_EQ(scale_pattern_and_mean(remainder, p, 1, 2), 0.75);
  EXPECT_EQ(remainder, 0.25);
  EXPECT_EQ(p.values(1, 2), 1.0);
  EXPECT_EQ(p.values(2, 2), 2.0);
  EXPECT_EQ(p.values(3, 2), 3.0);
  EXPECT_THROW(scale_pattern_and_mean(remainder, p, 1, 0), ProcessStop);
}

}  // namespace
}  // namespace nolt
