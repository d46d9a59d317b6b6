// The combination study of sets of stored samples: the combination table, the set errors of a
// hand-worked case, the worst and best files and their names.
#include "network_studies/synthetic_tests/combination_study.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "core/text/text.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

DYNAMIC_LIST_OF_GROUP general(int32_t sets, int32_t method, int32_t basis) {
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  p.add_group("General");
  p.add_parameter_to_group(integer_to_text(sets), "Number of sets for simulations", std::nullopt,
                           "General");
  p.add_parameter_to_group(integer_to_text(method), "Combine method construction", std::nullopt,
                           "General");
  p.add_parameter_to_group(integer_to_text(basis), "Eval. according to hours or days",
                           std::nullopt, "General");
  return p;
}

// Element lists whose sample i holds 24 hourly values value(e, i, h).
template <class F>
void store_elements(Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& lists, int32_t q, int32_t n, F value) {
  lists.allocate(q);
  for (int32_t e = 1; e <= q; ++e) {
    lists(e).init_extracted_result_list(std::nullopt, std::nullopt, 0, "");
    for (int32_t i = 1; i <= n; ++i) {
      lists(e).set_extracted_result_entry(i, 1);
      std::vector<double> data(48, 0.0);
      for (int32_t h = 1; h <= 24; ++h) data[h - 1] = value(e, i, h);
      lists(e).set_extracted_result_values(24, data.data());
    }
  }
}

// The two numbers of each line "a\tb" of a worst or best file.
std::vector<double> pairs_of(const std::string& file) {
  std::istringstream in(test::read_file(file));
  std::vector<double> out;
  std::string a, b;
  while (in >> a >> b) out.push_back(std::stod(a)), out.push_back(std::stod(b));
  return out;
}

Array1<int32_t> sizes_of(std::vector<int32_t> v) {
  Array1<int32_t> a(static_cast<int64_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a(static_cast<int64_t>(i) + 1) = v[i];
  return a;
}

TEST(CombinationSetsStudy, HandWorkedSetErrorsOfFourSamples) {
  fs::create_directories("Sensibility_Network");
  // Samples 1, 2, 3, 5 (every hour); sets {1, 2} and {3, 4} from the combination file.
  test::write_file("Combin_2_2.txt", "1\n2\n3\n4\n");
  const double x[5] = {0, 1, 2, 3, 5};
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> lists;
  store_elements(lists, 1, 4, [&](int32_t, int32_t i, int32_t) { return x[i]; });
  DYNAMIC_LIST_OF_EXTRACTED_RESULT shared;
  Array1<std::string> names(1);
  names(1) = "C1";
  DYNAMIC_LIST_OF_GROUP p = general(2, 2, 1);
  compare_mc_simulation_sets(p, lists, shared, 1, names, 1, sizes_of({2}), 4, 0, 2.0, 6, false);
  // By hand: mean 2.75 and deviation d = sqrt(8.75 / 4); set 1 has mean 1.5 and deviation
  // 0.5, set 2 mean 4 and deviation 1. Both mean errors are 1.25 / 2.75; set 1 has the larger
  // deviation error, so it is the worst and set 2 the best.
  const double d = std::sqrt(8.75 / 4.0);
  const double em = 1.25 / 2.75;
  const std::vector<double> worst{em, (d - 0.5) / d}, best{em, (d - 1.0) / d};
  const std::vector<double> w = pairs_of("Sensibility_Network/Compare_MC_ConfigWorst_6_2_1_2_4.txt");
  const std::vector<double> b = pairs_of("Sensibility_Network/Compare_MC_ConfigBest_6_2_1_2_4.txt");
  ASSERT_EQ(w.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_TRUE(test::close(w[k], worst[k], 0.0, 1e-7)) << k;
    EXPECT_TRUE(test::close(b[k], best[k], 0.0, 1e-7)) << k;
  }
  // The head file: the name, then per hour d, and the errors of the worst set.
  const std::string head = test::read_file("Sensibility_Network/Small_Net_Head_6_2_4.txt");
  EXPECT_EQ(head.substr(0, 4), " C1\n");
  EXPECT_EQ(std::count(head.begin(), head.end(), '\n'), 25);
  // Pipes name their files apart; a moment order of 2.5 enters the names as 2.
  p = general(2, 2, 1);
  compare_mc_simulation_sets(p, lists, shared, 1, names, 2, sizes_of({2}), 4, 0, 2.5, 6, false);
  EXPECT_TRUE(fs::exists("Sensibility_Network/Compare_MC_Pipes_ConfigWorst_6_2_1_2_4.txt"));
  EXPECT_EQ(combination_set_file_name(true, 1, 6, 2.0, 1, 100, 1000),
            "Sensibility_Network\\Compare_MC_ConfigWorst_6_2_1_100_1000.txt");
}

TEST(CombinationSetsStudy, OneSetIsWorstAndBestAndNoElementWritesEmptyFiles) {
  fs::create_directories("Sensibility_Network");
  set_minimal_standard_state(17);
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> lists;
  store_elements(lists, 3, 20, [](int32_t e, int32_t i, int32_t h) {
    return 10.0 * e + std::sin(0.7 * i + 0.2 * h * e);
  });
  DYNAMIC_LIST_OF_EXTRACTED_RESULT shared;
  Array1<std::string> names(3);
  for (int32_t e = 1; e <= 3; ++e) names(e) = "E" + std::to_string(e);
  for (int32_t basis : {1, 2}) {
    DYNAMIC_LIST_OF_GROUP p = general(1, 0, basis);
    compare_mc_simulation_sets(p, lists, shared, 3, names, 1, sizes_of({4, 8}), 20, 0, 2.0, 3,
                               false);
    for (int32_t n : {4, 8}) {
      const std::string tail = "3_2_" + std::to_string(basis) + "_" + std::to_string(n) + "_20.txt";
      const std::string w = test::read_file("Sensibility_Network/Compare_MC_ConfigWorst_" + tail);
      EXPECT_EQ(w, test::read_file("Sensibility_Network/Compare_MC_ConfigBest_" + tail));
      EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 3);
    }
    // In the days basis only the last size has a head file with lines.
    const std::string head4 = test::read_file("Sensibility_Network/Small_Net_Head_3_4_20.txt");
    EXPECT_EQ(head4.empty(), basis == 2);
    EXPECT_EQ(std::count(head4.begin(), head4.end(), '\n'), basis == 1 ? 75 : 0);
    const std::string head8 = test::read_file("Sensibility_Network/Small_Net_Head_3_8_20.txt");
    EXPECT_EQ(std::count(head8.begin(), head8.end(), '\n'), basis == 1 ? 75 : 6);
  }
  DYNAMIC_LIST_OF_GROUP p = general(2, 0, 1);
  compare_mc_simulation_sets(p, lists, shared, 0, names, 1, sizes_of({4}), 20, 0, 2.0, 9, false);
  for (const char* f : {"Small_Net_Head_9_4_20.txt", "Compare_MC_ConfigWorst_9_2_1_4_20.txt",
                        "Compare_MC_ConfigBest_9_2_1_4_20.txt"})
    EXPECT_EQ(test::read_file(std::string("Sensibility_Network/") + f), "") << f;
}

TEST(CombinationSetsStudy, CombinationTablesByMethod) {
  set_minimal_standard_state(5);
  Array2<int32_t> t;
  // Method 1 with sizes (10, 50): the sets of 10 are the first set of 50 cut in five.
  build_combination_table(1, sizes_of({10, 50}), 1000, 3, t);
  ASSERT_EQ(t.size(1), 150);
  for (int32_t r = 1; r <= 150; ++r) EXPECT_EQ(t(r, 1), t(r, 2));
  std::vector<int32_t> first(50);
  for (int32_t r = 1; r <= 50; ++r) first[r - 1] = t(r, 2);
  std::sort(first.begin(), first.end());
  EXPECT_EQ(std::adjacent_find(first.begin(), first.end()), first.end());
  // Method 0: distinct samples inside every set of every column.
  build_combination_table(0, sizes_of({3, 6}), 8, 4, t);
  for (int32_t j = 1; j <= 2; ++j) {
    const int32_t n = j == 1 ? 3 : 6;
    for (int32_t k = 0; k < 4; ++k) {
      std::vector<int32_t> s;
      for (int32_t r = 1; r <= n; ++r) s.push_back(t(k * n + r, j));
      std::sort(s.begin(), s.end());
      EXPECT_EQ(std::adjacent_find(s.begin(), s.end()), s.end());
    }
  }
  EXPECT_THROW(build_combination_table(3, sizes_of({3}), 8, 1, t), ProcessStop);
  EXPECT_THROW(build_combination_table(2, sizes_of({3}), 8, 1, t), ProcessStop);  // no file
  test::write_file("Combin_3_1.txt", "1\n2\n");  // fewer than 3 numbers
  EXPECT_THROW(build_combination_table(2, sizes_of({3}), 8, 1, t), ProcessStop);
}

// The combination file is read one number a line, as the first value of each line holding
// one: what follows it on the line is not a further number of the table.
TEST(CombinationSetsStudy, CombinationFileGivesTheFirstNumberOfEachLine) {
  Array2<int32_t> t;
  test::write_file("Combin_3_1.txt", "2 7\n3,8\n\n1\n");
  build_combination_table(2, sizes_of({2, 3}), 8, 1, t);
  ASSERT_EQ(t.size(1), 3);
  ASSERT_EQ(t.size(2), 2);
  for (int32_t j = 1; j <= 2; ++j) {
    EXPECT_EQ(t(1, j), 2);
    EXPECT_EQ(t(2, j), 3);
    EXPECT_EQ(t(3, j), 1);
  }
  // A line whose first value is no integer stops, naming the file.
  test::write_file("Combin_3_1.txt", "2\nx\n1\n");
  ConsoleCapture console;
  EXPECT_THROW(build_combination_table(2, sizes_of({3}), 8, 1, t), ProcessStop);
  EXPECT_NE(console.text().find("Combin_3_1.txt"), std::string::npos) << console.text();
}

TEST(CombinationSetsStudy, MissingStudyFolderStopsNamingIt) {
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> lists;
  DYNAMIC_LIST_OF_EXTRACTED_RESULT shared;
  Array1<std::string> names;
  DYNAMIC_LIST_OF_GROUP p = general(1, 0, 1);
  try {
    compare_mc_simulation_sets(p, lists, shared, 0, names, 1, sizes_of({2}), 4, 0, 2.0, 1, false);
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& stop) {
    EXPECT_NE(std::string(stop.what()).find("Sensibility_Network"), std::string::npos);
  }
}

TEST(CombinationSetsStudy, SetSizesOutsideTheLastSizeOrTooFewNamesStop) {
  const fs::path folder = "Sensibility_Network";
  fs::create_directories(folder);
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> lists;
  store_elements(lists, 2, 4, [](int32_t e, int32_t i, int32_t h) { return e + i + 0.1 * h; });
  DYNAMIC_LIST_OF_EXTRACTED_RESULT shared;
  Array1<std::string> two_names(2), one_name(1);
  two_names(1) = "N1", two_names(2) = "N2", one_name(1) = "N1";
  struct CASE {
    std::vector<int32_t> sizes;
    int32_t method;
    const Array1<std::string>* names;
    std::string text;
  };
  // The combination table holds S sets of the last size only.
  const std::vector<CASE> cases{
      {{4, 2}, 1, &two_names, "The set size 4 (entry 1)"},
      {{4, 2}, 0, &two_names, "The set size 4 (entry 1)"},
      {{0, 2}, 1, &two_names, "The set size 0 (entry 1)"},
      {{2}, 0, &one_name, "2 elements is given 1 names"},
  };
  for (const CASE& c : cases) {
    set_minimal_standard_state(3);
    DYNAMIC_LIST_OF_GROUP p = general(1, c.method, 1);
    try {
      compare_mc_simulation_sets(p, lists, shared, 2, *c.names, 1, sizes_of(c.sizes), 4, 0, 2.0,
                                 1, false);
      ADD_FAILURE() << "no stop for " << c.text;
    } catch (const ProcessStop& stop) {
      EXPECT_NE(std::string(stop.what()).find(c.text), std::string::npos) << stop.what();
    }
  }
}

// S sets of the last size n_L are S n_L rows of 32-bit numbers: a product past 2^31 - 1 stops
// before any table is drawn or read.
TEST(CombinationSetsStudy, CombinationTablePast32BitRowsStops) {
  const fs::path folder = "Sensibility_Network";
  fs::create_directories(folder);
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> lists;
  store_elements(lists, 1, 4, [](int32_t, int32_t i, int32_t h) { return i + 0.1 * h; });
  DYNAMIC_LIST_OF_EXTRACTED_RESULT shared;
  Array1<std::string> names(1);
  names(1) = "N1";
  for (const int32_t method : {0, 1, 2}) {
    DYNAMIC_LIST_OF_GROUP p = general(3, method, 1);
    try {
      compare_mc_simulation_sets(p, lists, shared, 1, names, 1, sizes_of({1073741824}), 4, 0,
                                 2.0, 1, false);
      ADD_FAILURE() << "no stop for method " << method;
    } catch (const ProcessStop& stop) {
      EXPECT_NE(std::string(stop.what()).find("needs 3221225472 rows"), std::string::npos)
          << stop.what();
    }
  }
}

TEST(CombinationSetsStudy, PowersKeepTheSignOfANegativeBase) {
  EXPECT_EQ(signed_power(-2.0, 3.0), -8.0);
  EXPECT_EQ(signed_power(-2.0, 2.0), 4.0);
  EXPECT_EQ(signed_power(-4.0, 0.5), -2.0);  // not NaN
  EXPECT_EQ(signed_power(3.0, 2.5), std::pow(3.0, 2.5));
}

}  // namespace
}  // namespace nolt
