// The statistics and indices of the demand sensitivity study on hand-made hourly results, and
// the whole set of its files read back.

#include "network_studies/sensitivity/network_sensitivity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/sensitivity/sensitivity_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// Hourly results of a study: base values f(element, t, s), variant v adds v * g(element, t, s).
struct STUDY_INPUT {
  Array3<double> discharge_base, pressure_base;
  Array4<double> discharge_variants, pressure_variants;
};

STUDY_INPUT make_input(int32_t nc, int32_t np, int32_t ns, int32_t nv, int32_t hours = 24,
                       double shift = 0.0) {
  STUDY_INPUT in;
  in.pressure_base.allocate(nc, hours, ns);
  in.pressure_variants.allocate(nc, hours, ns, nv);
  in.discharge_base.allocate(np, hours, ns);
  in.discharge_variants.allocate(np, hours, ns, nv);
  for (int32_t s = 1; s <= ns; ++s) {
    for (int32_t t = 1; t <= hours; ++t) {
      for (int32_t c = 1; c <= nc; ++c) {
        const double base = 30.0 + c + std::sin(0.3 * t * c + s) + shift;
        in.pressure_base(c, t, s) = base;
        for (int32_t v = 1; v <= nv; ++v) {
          in.pressure_variants(c, t, s, v) = base - 0.1 * v * c * (1.0 + std::cos(0.2 * t + c));
        }
      }
      for (int32_t p = 1; p <= np; ++p) {
        const double base = 0.01 * p * (1.5 + std::cos(0.25 * t * p - s));
        in.discharge_base(p, t, s) = base;
        for (int32_t v = 1; v <= nv; ++v) {
          in.discharge_variants(p, t, s, v) = base * (1.0 + 0.05 * v * p) + 0.001 * v * t / 24.0;
        }
      }
    }
  }
  return in;
}

// The Pearson correlation of two daily series, computed the textbook way.
double pearson(const std::vector<double>& a, const std::vector<double>& b) {
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
  ma /= static_cast<double>(a.size()), mb /= static_cast<double>(b.size());
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb), saa += (a[i] - ma) * (a[i] - ma),
        sbb += (b[i] - mb) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

std::vector<double> series(const Array3<double>& a, int32_t e, int32_t s) {
  std::vector<double> x;
  for (int32_t t = 1; t <= 24; ++t) x.push_back(a(e, t, s));
  return x;
}

void statistics_of(NETWORK_BERNOULLI& net, const STUDY_INPUT& in, int32_t ns, int32_t nv,
                   SENSITIVITY_STATISTICS& st) {
  compute_sensitivity_statistics(net, ns, nv, in.discharge_base, in.discharge_variants,
                                 in.pressure_base, in.pressure_variants, st);
}

TEST(SensitivityIndices, WorkedDailyStatisticsAndIndex) {
  NETWORK_BERNOULLI net;
  test::build_study_network(net, 3, {{1, 2}, {2, 3}});
  // Hours 25 to 30 hold values that the study must not read.
  STUDY_INPUT in = make_input(3, 2, 2, 1, 30);
  for (int32_t s = 1; s <= 2; ++s) {
    for (int32_t t = 1; t <= 30; ++t) {
      const double hour = t <= 24 ? t : 1e6;
      in.pressure_base(1, t, s) = hour;
      in.pressure_variants(1, t, s, 1) = hour + s;  // daily means 13.5 and 14.5
      in.discharge_base(2, t, s) = hour;
      in.discharge_variants(2, t, s, 1) = hour;  // the same series: index 0
    }
  }
  SENSITIVITY_STATISTICS st;
  statistics_of(net, in, 2, 1, st);
  EXPECT_EQ(net.used_step_count, 24);
  for (int32_t s = 1; s <= 2; ++s) {
    EXPECT_TRUE(test::close(st.mean_pressure_base(1, s), 12.5, 0.0, 1e-15));
    EXPECT_TRUE(test::close(st.spread_pressure_base(1, s), std::sqrt(1150.0), 0.0, 1e-14));
    EXPECT_TRUE(test::close(st.spread_discharge_base(2, s), std::sqrt(1150.0), 0.0, 1e-14));
    // Every chamber against the first: the Pearson coefficient; the reference against itself 1.
    for (int32_t c = 1; c <= 3; ++c) {
      EXPECT_TRUE(test::close(
          st.correlation_base(1, c, s),
          pearson(series(in.pressure_base, 1, s), series(in.pressure_base, c, s)), 1e-13, 0.0))
          << c;
    }
    EXPECT_TRUE(test::close(st.correlation_base(2, 2, s), 1.0, 1e-12, 0.0));
  }
  // 0.5 (1^2 + 2^2) / 2; the spreads of base and variant are equal.
  EXPECT_TRUE(test::close(st.index_mean_pressure(1, 1), 1.25, 0.0, 1e-13));
  EXPECT_TRUE(test::close(st.index_spread_pressure(1, 1), 0.0, 1e-12, 0.0));
  EXPECT_EQ(st.index_mean_discharge(2, 1), 0.0);
  EXPECT_EQ(st.index_spread_discharge(2, 1), 0.0);
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_TRUE(test::close(st.index_correlation(k, k, 1), 0.0, 1e-12, 0.0)) << k;
  }
  // The averages over the samples.
  EXPECT_TRUE(test::close(st.average_mean_pressure(1), 12.5, 0.0, 1e-15));
  EXPECT_TRUE(test::close(st.average_correlation(1, 2),
                          0.5 * (st.correlation_base(1, 2, 1) + st.correlation_base(1, 2, 2)),
                          1e-15, 0.0));
}

TEST(SensitivityIndices, NoSampleOrNoVariant) {
  NETWORK_BERNOULLI net;
  test::build_study_network(net, 4, {{1, 2}, {2, 3}, {3, 4}});
  {
    // No sample: nothing is computed, every average and index stays 0.
    const STUDY_INPUT in = make_input(4, 3, 0, 2);
    SENSITIVITY_STATISTICS st;
    statistics_of(net, in, 0, 2, st);
    for (double x : st.index_mean_pressure) EXPECT_EQ(x, 0.0);
    for (double x : st.index_correlation) EXPECT_EQ(x, 0.0);
    for (double x : st.average_correlation) EXPECT_EQ(x, 0.0);
    EXPECT_EQ(st.index_spread_discharge.size(2), 2);
    // The output phase runs all the same.
    compute_network_sensitivity(net, 0, 4, 2, in.discharge_base, in.discharge_variants,
                                in.pressure_base, in.pressure_variants);
    EXPECT_EQ(test::read_file("Sensibility_Network/Var_ExportValues_4_0.txt"),
              " 1\n 0.0000000000000000E+00\n 0.0000000000000000E+00\n 0.0000000000000000E+00\n"
              " 2\n 0.0000000000000000E+00\n 0.0000000000000000E+00\n 0.0000000000000000E+00\n");
  }
  {
    // No variant: base statistics only, index tables without columns.
    const STUDY_INPUT in = make_input(4, 3, 2, 0);
    SENSITIVITY_STATISTICS st;
    statistics_of(net, in, 2, 0, st);
    EXPECT_EQ(st.index_mean_pressure.size(2), 0);
    EXPECT_EQ(st.index_correlation.size(3), 0);
    EXPECT_GT(st.spread_pressure_base(4, 2), 0.0);
    EXPECT_TRUE(test::close(st.correlation_base(3, 3, 1), 1.0, 1e-12, 0.0));
    // No variant column anywhere: empty threshold tables and index lists.
    compute_network_sensitivity(net, 2, 5, 0, in.discharge_base, in.discharge_variants,
                                in.pressure_base, in.pressure_variants);
    EXPECT_EQ(test::read_file("Sensibility_Network/Var_ExportValues_5_2.txt"), "");
    EXPECT_EQ(test::read_file("Sensibility_Network/Param_Pressure_5_2.txt"), "");
    EXPECT_TRUE(fs::exists("Sensibility_Network/Par_Disc_5_2.shp"));
  }
}

TEST(SensitivityIndices, ReferencesAreTheFirstChambersOfTheirNames) {
  NETWORK_BERNOULLI net;
  test::build_study_network(net, 4, {{1, 2}});
  net.chamber(2).name = "N1";  // shares the first chamber's name
  const STUDY_INPUT in = make_input(4, 1, 1, 1);
  SENSITIVITY_STATISTICS st;
  statistics_of(net, in, 1, 1, st);
  EXPECT_EQ(st.reference_chambers(1), 1);
  EXPECT_EQ(st.reference_chambers(2), 1);
  EXPECT_EQ(st.reference_chambers(3), 3);
  EXPECT_EQ(st.correlation_base(2, 4, 1), st.correlation_base(1, 4, 1));
}

// A constant day has no spread, whether its value survives the daily mean's 24 rounded terms
// (33, 40) or not (101.3 and 55.55, whose means differ from them in the last bits).
TEST(SensitivityIndices, ConstantDayGivesZeroCorrelationsAndOneWarning) {
  for (const auto& [variant, reference] : {std::pair{33.0, 40.0}, std::pair{101.3, 55.55}}) {
    SCOPED_TRACE(testing::Message() << variant << ", " << reference);
    NETWORK_BERNOULLI net;
    test::build_study_network(net, 4, {{1, 2}, {2, 3}, {3, 4}});
    STUDY_INPUT in = make_input(4, 3, 2, 1);
    for (int32_t t = 1; t <= 24; ++t) in.pressure_variants(4, t, 2, 1) = variant;
    SENSITIVITY_STATISTICS st;
    statistics_of(net, in, 2, 1, st);
    EXPECT_EQ(st.spread_pressure_variant(4, 2, 1), 0.0);
    for (int32_t k = 1; k <= 3; ++k) {
      EXPECT_EQ(st.correlation_variant(k, 4, 2, 1), 0.0);
      EXPECT_TRUE(std::isfinite(st.index_correlation(k, 4, 1)));
    }
    EXPECT_EQ(st.constant_series_chambers, 1);
    EXPECT_EQ(st.zero_correlation_chambers, 1);
    // A constant reference: every chamber's correlation with it is 0, while the chambers of a
    // constant day are that reference and chamber 4.
    for (int32_t t = 1; t <= 24; ++t) in.pressure_base(1, t, 1) = reference;
    statistics_of(net, in, 2, 1, st);
    for (int32_t c = 1; c <= 4; ++c) EXPECT_EQ(st.correlation_base(1, c, 1), 0.0) << c;
    EXPECT_NE(st.correlation_base(2, 3, 1), 0.0);
    EXPECT_EQ(st.constant_series_chambers, 2);
    EXPECT_EQ(st.zero_correlation_chambers, 4);
    ConsoleCapture console;
    compute_network_sensitivity(net, 2, 1, 1, in.discharge_base, in.discharge_variants,
                                in.pressure_base, in.pressure_variants);
    EXPECT_NE(console.text().find(" WARNING: 2 chambers have a constant daily pressure in a sample:"
                                  " the correlations of 4 chambers that divide by such a spread are"
                                  " taken as 0"),
              std::string::npos)
        << console.text();
  }
}

TEST(SensitivityIndices, TooFewChambersOrShortArraysStop) {
  struct CASE {
    int32_t chambers;
    int32_t hours;
    const char* message;
  };
  const CASE cases[] = {{2, 24, "The sensitivity study needs at least 3 chambers"},
                        {3, 23, "the array chamber_pressure_base holds 23 entries along index 2"}};
  for (const CASE& c : cases) {
    NETWORK_BERNOULLI net;
    test::build_study_network(net, c.chambers, {{1, 2}});
    STUDY_INPUT in = make_input(c.chambers, 1, 1, 1);
    in.pressure_base.allocate(c.chambers, c.hours, 1);
    SENSITIVITY_STATISTICS st;
    try {
      statistics_of(net, in, 1, 1, st);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// ---- The files of the whole study ------------------------------------------------------------

// The values of a table line: 24-character fields, each followed by a tab.
std::vector<double> fields_of(const std::string& line) {
  std::vector<double> out;
  EXPECT_EQ(line.size() % 25, 0u) << line;
  for (size_t k = 0; k + 25 <= line.size(); k += 25) {
    EXPECT_EQ(line[k + 24], '\t');
    const std::string text = line.substr(k, 24);
    EXPECT_EQ(text.find_last_not_of(' ') + 1, text[0] == '-' ? 23u : 22u) << text;
    out.push_back(std::stod(text));
  }
  return out;
}

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(test::read_file(path));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The file's lines hold the 4 x variant tables first and second, one line per variant (the
// study here has four variants, so that each column fills one line).
void expect_two_tables(const std::string& path, const std::vector<std::vector<double>>& first,
                       const std::vector<std::vector<double>>& second) {
  const std::vector<std::string> lines = lines_of(path);
  ASSERT_EQ(lines.size(), first.size() + second.size()) << path;
  for (size_t v = 0; v < first.size(); ++v) {
    EXPECT_TRUE(test::all_close(fields_of(lines[v]), first[v], 0.0, 1e-15)) << path << " " << v;
    EXPECT_TRUE(test::all_close(fields_of(lines[first.size() + v]), second[v], 0.0, 1e-15))
        << path << " " << v;
  }
}

// Equal-width thresholds of the column, worked with the single-precision thirds.
std::vector<double> thresholds(const Array2<double>& a, int64_t n, int64_t v) {
  double lo = a(1, v), hi = a(1, v);
  for (int64_t i = 1; i <= n; ++i) lo = std::min(lo, a(i, v)), hi = std::max(hi, a(i, v));
  return {lo, lo + 0.3333333432674408 * (hi - lo), lo + 0.6666666865348816 * (hi - lo), hi};
}

// Quartile limits of n values (n = 3 or 5 here): trunc(n j / 4) gives the class ends.
std::vector<double> quartile_limits(std::vector<double> x) {
  std::sort(x.begin(), x.end());
  const size_t n = x.size();
  std::vector<double> out(4, 0.0);
  size_t g = 1, end = n / 4;
  for (size_t k = 1; k <= n; ++k) {
    if (k > end) {
      g = std::min<size_t>(g + 1, 4);
      out[g - 2] = x[k - 1];
      end = static_cast<size_t>(std::trunc(static_cast<double>(n) * static_cast<double>(g) / 4.0));
    }
  }
  out[3] = x.back();
  return out;
}

struct STUDY_RUN {
  NETWORK_BERNOULLI net;
  STUDY_INPUT in;
  SENSITIVITY_STATISTICS st;
  static constexpr int32_t nc = 5, np = 3, ns = 2, nv = 4;
  explicit STUDY_RUN(double shift) {
    test::build_study_network(net, nc, {{1, 2}, {2, 3}, {3, 4}}, {{}, {2.5}, {1, 1}, {4}, {0.5}});
    in = make_input(nc, np, ns, nv, 24, shift);
    statistics_of(net, in, ns, nv, st);
  }
  void run() {
    compute_network_sensitivity(net, ns, 1, nv, in.discharge_base, in.discharge_variants,
                                in.pressure_base, in.pressure_variants);
  }
};

TEST(SensitivityFiles, EveryFileOfTheStudyHoldsItsValues) {
  ASSERT_FALSE(fs::exists("Sensibility_Network"));
  STUDY_RUN r(0.0);
  r.run();
  const std::string d = "Sensibility_Network/";
  for (const char* name :
       {"Perc_Clients.txt", "Var_ExportValues_1_2.txt", "Clients_Eval.txt",
        "Par_Mean_Press_1_2.txt", "Param_Pressure_1_2.txt", "Param_Pressure__Values_1_2.vpar",
        "Param_Discharge_1_2.txt", "Param_Discharge__Values_1_2.vpar", "Param_CoPres_1_2.txt",
        "Params_Pressure_Perc_1_2.txt", "Params_Dis_Perc_1_2.txt", "Params_CoPres_Perc_1_2.txt",
        "Par_Perc_Disc_1_2.shp", "Par_Disc_1_2.shp", "Par_Disc_1_2.dbf"}) {
    EXPECT_TRUE(fs::exists(d + name)) << name;
  }
  for (const char* name :
       {"Par_Mean_Press_1_2.shp", "Par_Pressure_1_2.shp", "Par_CoPres_1_2.dbf"}) {
    EXPECT_TRUE(fs::exists("net/" + d + name)) << name;
  }

  // The spread-discharge indices by variant, in pipe order.
  std::string expected;
  for (int32_t v = 1; v <= r.nv; ++v) {
    expected += " " + std::to_string(v) + "\n";
    for (int32_t p = 1; p <= r.np; ++p)
      expected += " " + double_to_text(r.st.index_spread_discharge(p, v)) + "\n";
  }
  EXPECT_EQ(test::read_file(d + "Var_ExportValues_1_2.txt"), expected);
  EXPECT_EQ(test::read_file(d + "Clients_Eval.txt"), " 0\n 2\n 2\n 4\n 0\n");

  // Thresholds of the pressure and discharge indices; quartile limits of both discharge
  // indices (mean, then spread) in the discharge limits file.
  std::vector<std::vector<double>> mean_p, spread_p, mean_q, spread_q, lim_mean_q, lim_spread_q;
  for (int32_t v = 1; v <= r.nv; ++v) {
    mean_p.push_back(thresholds(r.st.index_mean_pressure, r.nc, v));
    spread_p.push_back(thresholds(r.st.index_spread_pressure, r.nc, v));
    mean_q.push_back(thresholds(r.st.index_mean_discharge, r.np, v));
    spread_q.push_back(thresholds(r.st.index_spread_discharge, r.np, v));
    std::vector<double> a, b;
    for (int32_t p = 1; p <= r.np; ++p) {
      a.push_back(r.st.index_mean_discharge(p, v));
      b.push_back(r.st.index_spread_discharge(p, v));
    }
    lim_mean_q.push_back(quartile_limits(a));
    lim_spread_q.push_back(quartile_limits(b));
  }
  expect_two_tables(d + "Param_Pressure_1_2.txt", mean_p, spread_p);
  expect_two_tables(d + "Param_Discharge_1_2.txt", mean_q, spread_q);
  expect_two_tables(d + "Params_Dis_Perc_1_2.txt", lim_mean_q, lim_spread_q);

  // The correlation thresholds: 4 values per (reference, variant), one line each.
  const std::vector<std::string> co = lines_of(d + "Param_CoPres_1_2.txt");
  ASSERT_EQ(co.size(), 12u);
  for (int32_t k = 1; k <= 3; ++k) {
    for (int32_t v = 1; v <= r.nv; ++v) {
      Array2<double> column(r.nc, 1);
      for (int32_t c = 1; c <= r.nc; ++c) column(c, 1) = r.st.index_correlation(k, c, v);
      EXPECT_TRUE(test::all_close(fields_of(co[size_t((k - 1) * r.nv + v - 1)]),
                                  thresholds(column, r.nc, 1), 0.0, 1e-15))
          << k << " " << v;
    }
  }
  // The limit file of the node classes: 5 limits for MM, MV and the three MCov columns.
  EXPECT_EQ(lines_of(d + "Par_Mean_Press_1_2.txt").size(), 25u);
}

TEST(SensitivityFiles, UnwritableFileStopsAndLeavesTheOthersWhole) {
  STUDY_RUN first(0.0);
  first.run();
  const std::string d = "Sensibility_Network/";
  const std::string later = test::read_file(d + "Params_CoPres_Perc_1_2.txt");
  // The pressure table's name taken by a folder: that file cannot be written.
  fs::remove(d + "Param_Pressure_1_2.txt");
  fs::create_directory(d + "Param_Pressure_1_2.txt");
  STUDY_RUN second(5.0);
  try {
    second.run();
    FAIL() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_NE(std::string(e.what()).find("Sensibility_Network/Param_Pressure_1_2.txt"),
              std::string::npos)
        << e.what();
  }
  // Written before the stop: the second run's values; after it: the first run's, whole.
  EXPECT_NE(test::read_file(d + "Var_ExportValues_1_2.txt")
                .find(double_to_text(second.st.index_spread_discharge(3, 4))),
            std::string::npos);
  EXPECT_EQ(test::read_file(d + "Params_CoPres_Perc_1_2.txt"), later);
  for (const auto& entry : fs::directory_iterator(d)) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << "temporary left: " << entry.path();
  }
}

}  // namespace
}  // namespace nolt
