// The evaluations of stored results: the original-network table, the comparison of stored
// chamber results, and the re-reading of stored element results by export strategy.
#include "network_studies/synthetic_tests/stored_results_evaluation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "network/preparation/network_graph_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// The values of a free-form file, in order (names skipped).
std::vector<double> numbers_of(const std::string& file) {
  std::istringstream in(test::read_file(file));
  std::vector<double> out;
  std::string word;
  while (in >> word) {
    try {
      size_t used = 0;
      const double v = std::stod(word, &used);
      if (used == word.size()) out.push_back(v);
    } catch (...) {
    }
  }
  return out;
}

void expect_numbers(const std::string& file, const std::vector<double>& expected) {
  const std::vector<double> got = numbers_of(file);
  ASSERT_EQ(got.size(), expected.size()) << file << ":\n" << test::read_file(file);
  for (size_t k = 0; k < got.size(); ++k)
    EXPECT_TRUE(test::close(got[k], expected[k], 1e-12, 1e-12)) << file << " value " << k + 1;
}

// A stored list holding one result per series in memory: column 1 the series.
void store_series(DYNAMIC_LIST_OF_EXTRACTED_RESULT& list,
                  const std::vector<std::vector<double>>& series) {
  list.init_extracted_result_list(std::nullopt, std::nullopt, 0, "");
  int32_t id = 0;
  for (const std::vector<double>& s : series) {
    list.set_extracted_result_entry(++id, 1);
    std::vector<double> data(s);
    data.resize(2 * s.size(), 0.0);
    list.set_extracted_result_values(static_cast<int32_t>(s.size()), data.data());
  }
}

std::vector<double> constant(int32_t n, double v) { return std::vector<double>(n, v); }

int32_t open_for_writing(const std::string& name) {
  const int32_t unit = get_free_unit();
  EXPECT_TRUE(open_unit(unit, name, "w"));
  return unit;
}

TEST(StoredResultsEvaluation, OriginalNetworkTableAveragesDailyStatisticsOverTheirRows) {
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> stored(2);
  // Chamber 1: 24 rows of 3 (mean 3, deviation 0), then 48 rows of 1 (mean 1, deviation 0:
  // the rows of a result are its divisor, not 24 whatever they are).
  store_series(stored(1), {constant(24, 3.0), constant(48, 1.0)});
  // Chamber 2: daily means 1 and 3, deviations 0 and 2 (24 rows alternating 1 and 5).
  std::vector<double> alternating;
  for (int32_t h = 1; h <= 24; ++h) alternating.push_back(h % 2 ? 1.0 : 5.0);
  store_series(stored(2), {constant(24, 1.0), alternating});
  Array1<int32_t> statuses(2);
  write_original_network_results(open_for_writing("orig.txt"), stored, 2, 2, 2, statuses);
  expect_numbers("orig.txt", {2.0, 0.0, 2.0, 1.0});
  // No chamber: an empty table, and the handle is closed all the same.
  const int32_t unit = open_for_writing("empty.txt");
  write_original_network_results(unit, stored, 0, 2, 2, statuses);
  EXPECT_FALSE(unit_is_open(unit));
  EXPECT_EQ(test::read_file("empty.txt"), "");
  // More chambers than stored lists (none are held when the results were stored as text):
  // a stop naming both counts, the handle closed, no line written.
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> none;
  for (auto* lists : {&stored, &none}) {
    const int32_t more = open_for_writing("more.txt");
    try {
      write_original_network_results(more, *lists, 3, 2, 2, statuses);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& stop) {
      EXPECT_NE(std::string(stop.what()).find("stored results of 3 chambers; " +
                                              std::to_string(lists->size()) + " are held"),
                std::string::npos)
          << stop.what();
    }
    EXPECT_FALSE(unit_is_open(more));
    EXPECT_EQ(test::read_file("more.txt"), "");
  }
}

TEST(StoredResultsEvaluation, DailyStatisticsOfResultsOfAnyLength) {
  // Mean and population variance over the rows of the result, against their closed forms.
  struct Case {
    std::vector<double> values;
    double mean, variance;
  };
  std::vector<double> hours, two_days, alternating;
  for (int32_t h = 1; h <= 24; ++h) hours.push_back(h);
  for (int32_t h = 1; h <= 48; ++h) two_days.push_back(h <= 24 ? 2.0 : 4.0);
  for (int32_t h = 1; h <= 48; ++h) alternating.push_back(h % 2 ? 1.0 : 5.0);
  const Case cases[] = {
      {hours, 12.5, (24.0 * 24.0 - 1.0) / 12.0},  // 1 .. 24: (n^2 - 1) / 12
      {constant(48, 1.0), 1.0, 0.0},
      {two_days, 3.0, 1.0},
      {alternating, 3.0, 4.0},
      {{7.5}, 7.5, 0.0},
      {{}, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.values.size()) + " rows");
    DOUBLE_ARRAY result;
    result.values = Array2<double>(static_cast<int64_t>(c.values.size()), 2);
    for (size_t k = 0; k < c.values.size(); ++k) {
      result.values(static_cast<int64_t>(k + 1), 1) = c.values[k];
      result.values(static_cast<int64_t>(k + 1), 2) = -99.0;  // column 2 is not read
    }
    double mean = -1.0, variance = -1.0;
    stored_daily_statistics(result, mean, variance);
    EXPECT_NEAR(mean, c.mean, 1e-14 * std::abs(c.mean));
    EXPECT_NEAR(variance, c.variance, 1e-13 * c.variance);
  }
}

TEST(StoredResultsEvaluation, StoredSpillFilesAreReadInPlaceAndKept) {
  // A spill file as an earlier run leaves it: samples 2 and 1 in that order.
  std::string bytes;
  for (int32_t id : {2, 1}) {
    EXTRACTED_RESULT r;
    r.identifier = id;
    r.kind = 1;
    r.nb_values = 3;
    r.has_values = true;
    r.values = Array2<double>(3, 2);
    for (int32_t k = 1; k <= 3; ++k) r.values(k, 1) = 10.0 * id + k, r.values(k, 2) = 0.0;
    bytes += encode_extracted_result(r);
  }
  fs::create_directories("mem");
  test::write_file("mem/swap_1.bin", bytes);
  {
    DYNAMIC_LIST_OF_EXTRACTED_RESULT list;
    list.swap_filename = "mem/swap_1.bin";
    Array1<DOUBLE_ARRAY> results;
    Array1<int32_t> statuses(2);
    read_extracted_results(list, 2, results, statuses);
    // In the order stored, not by identifier.
    EXPECT_EQ(results(1).values(1, 1), 21.0);
    EXPECT_EQ(results(2).values(3, 1), 13.0);
    EXPECT_EQ(list.swap_unit, 0);
  }
  EXPECT_TRUE(fs::exists("mem/swap_1.bin"));
}

struct SMALL_NETWORK {
  NETWORK_BERNOULLI net;
  explicit SMALL_NETWORK(int32_t chambers, int32_t plain) {
    std::vector<test::GRAPH_LINK> links;
    for (int32_t k = 1; k < chambers; ++k) links.push_back({'P', k, k + 1, 1.0});
    test::build_graph_network(net, chambers, links, 24, plain);
    for (int32_t k = 1; k <= chambers; ++k) {
      net.chamber(k).name = "C" + std::to_string(k);
      net.chamber(k).position = VERTEX{10.0 * k, 0.0, 1.5};
    }
    for (int32_t p = 1; p <= net.pipe_count; ++p) net.pipes(p).name = "P" + std::to_string(p);
    net.directory = "net/";
    fs::create_directories("net");
  }
};

TEST(StoredResultsEvaluation, ChamberComparisonTablesLinesComparisonAndSpecialSample) {
  SMALL_NETWORK s(3, 1);
  NETWORK_BERNOULLI& net = s.net;
  net.chamber(1).area = 2.0;
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> a(2), b(2);
  // Chamber 1 (list 1): A 24 rows of 2, B 24 rows of 5 in every sample: mean error 3,
  // deviation error 0. Chamber 2 (list 2): A 0, B j in sample j: mean errors 1, 2, 3.
  store_series(a(1), {constant(24, 2.0), constant(24, 2.0), constant(24, 2.0)});
  store_series(b(1), {constant(24, 5.0), constant(24, 5.0), constant(24, 5.0)});
  store_series(a(2), {constant(24, 0.0), constant(24, 0.0), constant(24, 0.0)});
  store_series(b(2), {constant(24, 1.0), constant(24, 2.0), constant(24, 3.0)});
  Array1<int32_t> index(3);
  index(1) = 1;
  index(2) = 2;
  index(3) = -1;  // not extracted
  Array2<double> mean_errors(3, 3), deviation_errors(3, 3);
  mean_errors.fill(-9.0);
  deviation_errors.fill(-9.0);
  Array1<int32_t> codes(2), statuses(3), filter;
  codes(1) = 8;
  codes(2) = 4;
  Array1<std::string> names(2);
  const int32_t results = open_for_writing("results.txt");
  const int32_t comparison = open_for_writing("comparison.txt");
  evaluate_stored_chamber_results(net, a, b, 3, index, names, 2, 1, mean_errors,
                                  deviation_errors, 1, 3, 3, "net/", 2, results, comparison, 2,
                                  filter, 3, statuses, codes);
  close_unit(results);
  close_unit(comparison);
  // 1 3 mean errors and variance 0; 2 with mean errors 1, 2, 3: mean 2, variance 2/3.
  expect_numbers("results.txt", {3.0, 0.0, 2.0, 2.0 / 3.0});
  for (int32_t j = 1; j <= 3; ++j) {
    EXPECT_EQ(mean_errors(1, j), 3.0);
    EXPECT_EQ(deviation_errors(1, j), 0.0);
    EXPECT_EQ(mean_errors(2, j), j);
    EXPECT_EQ(mean_errors(3, j), -9.0);  // untouched
  }
  // Gap 2: only sample 2 writes the daily mean of B, for chambers 1 and 2.
  expect_numbers("comparison.txt", {5.0, 2.0});
  EXPECT_TRUE(fs::exists("net/Bound_Groups_Rel_4_3.txt"));
  // Special sample 2: the volumes (y - air head - bottom) x area of the storage chamber.
  const CHAMBER& c = net.chamber(1);
  std::vector<double> volumes;
  for (int32_t h = 1; h <= 24; ++h) {
    const double air = c.get_chamber_air_pressure_head(net.fluid, h);
    volumes.push_back((2.0 - air - 1.5) * 2.0);
    volumes.push_back((5.0 - air - 1.5) * 2.0);
  }
  expect_numbers("net/Spec_Simul_2_2.txt", volumes);

  // No comparison file, no special sample.
  const int32_t again = open_for_writing("results2.txt");
  fs::remove("net/Spec_Simul_2_2.txt");
  evaluate_stored_chamber_results(net, a, b, 3, index, names, 0, 1, mean_errors,
                                  deviation_errors, 1, 3, 3, "net/", 2, again, 0, 5, filter, 3,
                                  statuses, codes);
  close_unit(again);
  EXPECT_FALSE(fs::exists("net/Spec_Simul_2_2.txt"));
}

// Error tables shorter than the samples or the chambers, and list entries past the stored
// lists, stop before any table or file is written.
TEST(StoredResultsEvaluation, ShortTablesAndListsStopBeforeAnyWrite) {
  SMALL_NETWORK s(3, 1);
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> a(2), b(2);
  for (int32_t e = 1; e <= 2; ++e) {
    store_series(a(e), {constant(24, 2.0), constant(24, 2.0), constant(24, 2.0)});
    store_series(b(e), {constant(24, 5.0), constant(24, 5.0), constant(24, 5.0)});
  }
  const struct {
    int32_t rows, columns, third_entry;
    const char* message;
  } cases[] = {
      {3, 2, -1, "error tables of chamber 1 and 3 samples; they hold 3 by 2"},
      {1, 3, -1, "error tables of chamber 2 and 3 samples; they hold 1 by 3"},
      {3, 3, 3, "gives chamber 3 the list 3; the stored results hold 2 and 2 lists"},
  };
  for (const auto& c : cases) {
    Array1<int32_t> index(3);
    index(1) = 1;
    index(2) = 2;
    index(3) = c.third_entry;
    Array2<double> mean_errors(c.rows, c.columns), deviation_errors(c.rows, c.columns);
    mean_errors.fill(-9.0);
    deviation_errors.fill(-9.0);
    Array1<int32_t> codes(2), statuses(3), filter;
    Array1<std::string> names(2);
    const int32_t results = open_for_writing("short_results.txt");
    std::string message;
    try {
      ConsoleCapture quiet;
      evaluate_stored_chamber_results(s.net, a, b, 3, index, names, 0, 1, mean_errors,
                                      deviation_errors, 1, 3, 3, "net/", 2, results, 0, 1, filter,
                                      3, statuses, codes);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& stop) {
      message = stop.what();
    }
    close_unit(results);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(mean_errors(1, 1), -9.0) << message;
    EXPECT_EQ(test::read_file("short_results.txt"), "") << message;
  }
}

// A sample stored as failed reads back as one row of 0; taken as a day it pulled the averages
// towards 0 (24 rows of 3 and a failed sample gave the table line "1.5 0"). Every evaluation
// stops naming the element and the sample instead.
TEST(StoredResultsEvaluation, AFailedStoredSampleStopsEveryEvaluation) {
  SMALL_NETWORK s(2, 1);
  const auto with_failure = [](DYNAMIC_LIST_OF_EXTRACTED_RESULT& list) {
    store_series(list, {constant(24, 3.0)});
    list.set_extracted_result_entry(2, 1);
    list.set_extracted_result_failure(4);
  };
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> failed(1), good(1);
  with_failure(failed(1));
  store_series(good(1), {constant(24, 3.0), constant(24, 3.0)});
  Array1<int32_t> index(2), codes(1), statuses(2), filter, order(2), units;
  index(1) = 1;
  index(2) = -1;
  codes(1) = 4;
  order(1) = 1;
  order(2) = 2;
  Array2<double> mean_errors(2, 2), deviation_errors(2, 2), mean(2, 2), deviation(2, 2);
  mean.fill(1.0);
  deviation.fill(1.0);
  Array1<std::string> names(1);
  STORED_ELEMENT_SOURCES src;
  src.direct_save_on_memory = 1;
  src.mean_table = &mean;
  src.deviation_table = &deviation;
  src.order = &order;
  const auto stop_of = [](auto&& run) {
    try {
      ConsoleCapture quiet;
      run();
    } catch (const ProcessStop& stop) {
      return std::string(stop.what());
    }
    return std::string("no stop");
  };
  const std::string expected = "hold a failed result for sample 2 (status 4)";
  {
    const int32_t unit = open_for_writing("orig.txt");
    const std::string m =
        stop_of([&] { write_original_network_results(unit, failed, 1, 2, 2, statuses); });
    EXPECT_NE(m.find("chamber 1 " + expected), std::string::npos) << m;
    EXPECT_EQ(test::read_file("orig.txt"), "");
    close_unit(unit);
  }
  // The stored run (A) or the current one (B) may hold the failure.
  for (bool stored_fails : {true, false}) {
    const int32_t unit = open_for_writing("results.txt");
    const std::string m = stop_of([&] {
      evaluate_stored_chamber_results(s.net, stored_fails ? failed : good,
                                      stored_fails ? good : failed, 2, index, names, 0, 1,
                                      mean_errors, deviation_errors, 1, 2, 2, "net/", 1, unit, 0, 1,
                                      filter, 2, statuses, codes);
    });
    EXPECT_NE(m.find(std::string(stored_fails ? "C1 (stored) " : "C1 ") + expected),
              std::string::npos) << m;
    close_unit(unit);
  }
  // Strategies that reduce the stored series stop; those of the recorded pairs read no series.
  for (int32_t strategy : {0, 1, 5, 2}) {
    const int32_t first = open_for_writing("t12.txt");
    const int32_t second = open_for_writing("t3.txt");
    const std::string m = stop_of([&] {
      reread_stored_element_results(s.net, {1, 0, 0, 0}, failed, failed, 2, "net/", first, second,
                                    codes, 1, 2, index, index, statuses, src, strategy, units,
                                    units);
    });
    close_unit(first);
    close_unit(second);
    if (strategy == 2) {
      EXPECT_EQ(m, "no stop");
    } else {
      EXPECT_NE(m.find("C1 " + expected), std::string::npos)
          << "strategy " << strategy << ": " << m;
    }
  }
}

// Strategy cases on one chamber of a two-chamber network, in memory: (a, b) of each sample in
// the tables, the stored series in the lists.
TEST(StoredResultsEvaluation, ElementStatisticsByStrategy) {
  struct Case {
    int32_t strategy;
    std::vector<double> a, b;
    double stored_value;  // each stored series: 24 rows of it
    double t1, t2, t3;
  };
  const double r = std::sqrt(2.0 / 3.0);
  const double t3_of_123 =
      std::sqrt(((1 - r) * (1 - r) + (2 - r) * (2 - r) + (3 - r) * (3 - r)) / 3.0);
  const std::vector<Case> cases = {
      {2, {4, 4, 4}, {1, 1, 1}, 0.0, 4.0, 1.0, 0.0},
      {4, {0, 0, 0}, {1, 2, 3}, 0.0, 2.0, r, t3_of_123},
      {0, {7, 7, 7}, {0, 0, 0}, 5.0, 2.0, 0.0, 0.0},  // daily means 5: D = 2 everywhere
      {1, {0, 0, 0}, {0, 0, 0}, 3.0, 3.0, 0.0, 0.0},  // mean of M, mean of S
  };
  for (const Case& c : cases) {
    SMALL_NETWORK s(2, 0);
    Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> stored(1);
    store_series(stored(1), {constant(24, c.stored_value), constant(24, c.stored_value),
                             constant(24, c.stored_value)});
    Array2<double> mean(3, 2), deviation(3, 2);
    for (int32_t p = 1; p <= 3; ++p) {
      mean(p, 1) = c.a[p - 1];
      deviation(p, 1) = c.b[p - 1];
    }
    Array1<int32_t> order(3), index(2), codes(1), statuses(3), units;
    for (int32_t p = 1; p <= 3; ++p) order(p) = p;
    index(1) = 1;
    index(2) = -1;
    codes(1) = 5;
    STORED_ELEMENT_SOURCES src;
    src.direct_save_on_memory = 1;
    src.mean_table = &mean;
    src.deviation_table = &deviation;
    src.order = &order;
    const int32_t first = open_for_writing("t12.txt");
    const int32_t second = open_for_writing("t3.txt");
    reread_stored_element_results(s.net, {1, 0, 0, 0}, stored, stored, 3, "net/", first, second,
                                  codes, 1, 3, index, index, statuses, src, c.strategy, units,
                                  units);
    close_unit(first);
    close_unit(second);
    SCOPED_TRACE("strategy " + std::to_string(c.strategy));
    expect_numbers("t12.txt", {c.t1, c.t2});
    EXPECT_EQ(test::read_file("t12.txt").substr(0, 4), " C1 ");
    expect_numbers("t3.txt", {c.t3});
    EXPECT_TRUE(fs::exists("net/" + std::string(c.strategy >= 1 ? "Bound_Groups_Val_5_3_1.txt"
                                                                : "Bound_Groups_Rel_5_3_1.txt")));
  }
}

TEST(StoredResultsEvaluation, PipesReadTheirBinaryFilesByTheSampleNumberStored) {
  // Only the pipe flag: the pipes use bookkeeping table 1. The file gives samples 3, 1, 2 with
  // a equal to their daily means 7, 5, 6: placed by the stored number, D is 0 everywhere (by
  // the order 1, 2, 3 it would be 2, 1, 1).
  SMALL_NETWORK s(2, 0);
  ASSERT_EQ(s.net.pipe_count, 1);
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> stored(1);
  store_series(stored(1), {constant(24, 5.0), constant(24, 6.0), constant(24, 7.0)});
  {
    std::ofstream out("pipe_1.bin", std::ios::binary);
    for (int32_t p : {3, 1, 2}) {
      const double ab[2] = {4.0 + p, 0.5};
      out.write(reinterpret_cast<const char*>(&p), 4);
      out.write(reinterpret_cast<const char*>(ab), 16);
    }
  }
  SIMULATION_BOOKKEEPING b;
  b.units.allocate(1);
  b.units(1).allocate(1);
  b.units(1)(1) = get_free_unit();
  ASSERT_TRUE(open_unit(b.units(1)(1), "pipe_1.bin", "rb"));
  const int32_t opened = b.units(1)(1);
  Array1<int32_t> order(3), index(1), codes(1), statuses(3), units;
  for (int32_t p = 1; p <= 3; ++p) order(p) = p;
  index(1) = 1;
  codes(1) = 5;
  STORED_ELEMENT_SOURCES src;
  src.bookkeeping = &b;
  src.text_or_binary = 1;
  src.order = &order;
  const int32_t first = open_for_writing("t12.txt");
  reread_stored_element_results(s.net, {0, 1, 0, 0}, stored, stored, 3, "net/", first, 0, codes,
                                1, 3, index, index, statuses, src, 0, units, units);
  close_unit(first);
  expect_numbers("t12.txt", {0.0, 0.0});
  EXPECT_EQ(test::read_file("t12.txt").substr(0, 4), " P1 ");
  EXPECT_FALSE(unit_is_open(opened));  // each element's file is closed once read
  EXPECT_TRUE(fs::exists("net/Bound_Groups_Rel_5_3_2.txt"));
}

TEST(StoredResultsEvaluation, RecordedDayStatisticsReadBackAndStrategy6WritesNoBounds) {
  // The day statistics the sample loop records in text files, re-read with strategy 2: T1 the
  // mean of the daily means, T2 the mean of the daily deviations.
  SMALL_NETWORK s(3, 0);
  fs::create_directories("export");
  SIMULATION_BOOKKEEPING b;
  const STORE_FLAGS flags{1, 0, 0, 0};
  prepare_simulation_bookkeeping(s.net, "export/", flags, b, 7, 0, 0, "write");
  Array2<double> unused;
  std::vector<double> mean_sum(4, 0.0), dev_sum(4, 0.0);
  for (int32_t p = 1; p <= 4; ++p) {
    for (int32_t c = 1; c <= 3; ++c) {
      Array1<double>& head = s.net.chamber(c).head;
      double sum = 0.0;
      for (int32_t h = 1; h <= 24; ++h) sum += head(h) = c * p + std::sin(0.3 * h * c + p);
      const double m = sum / 24.0;
      double q = 0.0;
      for (int32_t h = 1; h <= 24; ++h) q += (head(h) - m) * (head(h) - m);
      mean_sum[c] += m;
      dev_sum[c] += std::sqrt(q / 24.0);
    }
    record_daily_statistics(s.net, flags, b, p, unused, unused, 0, 0);
  }
  b.close_files();
  prepare_simulation_bookkeeping(s.net, "export/", flags, b, 7, 0, 0, "read");
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> stored(3);
  Array1<int32_t> order(4), index(3), codes(1), statuses(4), units;
  for (int32_t p = 1; p <= 4; ++p) order(p) = p;
  for (int32_t c = 1; c <= 3; ++c) index(c) = c;
  codes(1) = 3;
  STORED_ELEMENT_SOURCES src;
  src.bookkeeping = &b;
  src.order = &order;
  for (int32_t strategy : {2, 6}) {
    const int32_t first = open_for_writing("t12.txt");
    const int32_t second = open_for_writing("t3.txt");
    reread_stored_element_results(s.net, flags, stored, stored, 4, "net/", first, second, codes,
                                  1, 4, index, index, statuses, src, strategy, units, units);
    close_unit(first);
    close_unit(second);
    if (strategy == 2) {
      expect_numbers("t12.txt", {mean_sum[1] / 4, dev_sum[1] / 4, mean_sum[2] / 4, dev_sum[2] / 4,
                                 mean_sum[3] / 4, dev_sum[3] / 4});
      EXPECT_TRUE(fs::exists("net/Bound_Groups_Val_3_4_1.txt"));
      fs::remove("net/Bound_Groups_Val_3_4_1.txt");
      b.close_files();
      prepare_simulation_bookkeeping(s.net, "export/", flags, b, 7, 0, 0, "read");
    } else {
      EXPECT_EQ(numbers_of("t12.txt").size(), 6u);  // the lines, with undefined codes as 0
      EXPECT_FALSE(fs::exists("net/Bound_Groups_Val_3_4_1.txt"));
    }
  }
  b.close_files();
}

}  // namespace
}  // namespace nolt
