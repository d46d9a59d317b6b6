// The systematic tests on a star of 26 junctions fed by one reservoir, junction k drawing
// u_k Q (1 + 0.02 k sin(2 pi t / 24)) through its own pipe of loss r_k q^2: its head over the
// day is H0 - r_k (u_k Q f_k(t))^2, whose spread ranks the junctions by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <vector>

#include "core/console/console.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "network_studies/monte_carlo/mc_network_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

std::string run_folder(const std::string& name) { return test::mc_run_folder(test::temp_dir() / name); }

struct SYSTEMATIC_RUN {
  test::MC_COPIES copies;
  test::MC_RUN run;
  Array1<std::string> no_names;
  Array3<double> outcomes;

  SYSTEMATIC_RUN(const test::MC_CASE& c, int32_t threads, int32_t samples, const std::string& name)
      : copies(c, threads), run(copies, samples, run_folder(name)) {
    ConsoleCapture quiet;
    run_monte_carlo_samples(run.context);
  }
  void test(const Array1<int32_t>& marks, int32_t threads) {
    SYNTHETIC_SAMPLE_CONTEXT& c = run.context;
    ConsoleCapture quiet;
    systematic_tests(copies.networks, run.pipe_lists, run.node_lists, c.exchange_values,
                     c.initial_pipe_discharges, c.initial_node_pressures,
                     c.reservoir_start_volumes, no_names, c.sample_count, marks, threads,
                     outcomes, &c.drawn_exchange_values);
  }
};

// The junctions (chamber slots) in decreasing order of the spread of their heads in sample s.
std::vector<int32_t> ranked_by_hand(const test::MC_CASE& c, SYNTHETIC_SAMPLE_CONTEXT& ctx,
                                    int32_t s) {
  const int32_t junctions = static_cast<int32_t>(c.network.junctions.size());
  std::vector<double> key(static_cast<size_t>(junctions) + 1, 0.0);
  for (int32_t k = 1; k <= junctions; ++k) {
    const double q = c.network.junctions[static_cast<size_t>(k - 1)].demand *
                     ctx.drawn_exchange_values.members(1 + k).values(s);
    std::vector<double> loss;
    for (int32_t t = 1; t <= 24; ++t) loss.push_back(c.r(k) * std::pow(q * c.hourly_factor(k, t), 2));
    const double m = std::accumulate(loss.begin(), loss.end(), 0.0) / 24.0;
    for (double x : loss) key[static_cast<size_t>(k)] += (x - m) * (x - m) / 24.0;
  }
  std::vector<int32_t> order(static_cast<size_t>(junctions));
  std::iota(order.begin(), order.end(), 1);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return key[static_cast<size_t>(a)] > key[static_cast<size_t>(b)];
  });
  for (int32_t& k : order) k += 1;
  return order;
}

TEST(SystematicTests, VariantCountIsAFifteenthRoundedToTheThreads) {
  const int32_t cases[][3] = {{40, 4, 4}, {7, 2, 0}, {6, 1, 0}, {27, 4, 4}, {27, 1, 4},
                              {100, 4, 12}, {100, 3, 15}, {0, 2, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(systematic_variant_count(c[0], c[1]), c[2]) << c[0] << " " << c[1];
  }
}

TEST(SystematicTests, DailyKeyIsTheSpreadAroundTheFirstDaysMean) {
  Array1<double> x(24);
  for (int32_t t = 1; t <= 24; ++t) x(t) = t % 2 == 0 ? 3.0 : 1.0;
  EXPECT_TRUE(test::close(daily_variability_key(x, 24), 1.0, 1e-15, 0.0));
  x.fill(7.5);
  EXPECT_EQ(daily_variability_key(x, 24), 0.0);
}

// A junction whose head keeps one value over the day has key 0, as the reservoirs, whatever
// the rounding of the day's mean; one hour apart gives it a positive key.
TEST(SystematicTests, DailyKeyOfAHistoryOfOneValueIsZero) {
  for (const double c : {0.1, 52.3, 63.21, -3.3, 1e-7, 7.5}) {
    Array1<double> x(24);
    x.fill(c);
    EXPECT_EQ(daily_variability_key(x, 24), 0.0) << c;
    x(24) = c + 1.0;
    EXPECT_GT(daily_variability_key(x, 24), 0.0) << c;
  }
}

// The variants of the marked samples are the junctions of largest spread, in that order, and
// one or four threads give the same outcomes; an unmarked sample has none.
TEST(SystematicTests, MostVariableJunctionsAreSolvedAlikeOnOneAndFourThreads) {
  const test::MC_CASE c = test::star_case(26);
  Array1<int32_t> marks(3);
  marks(1) = 1;
  marks(2) = 2;  // a mark other than 1 is no failure: the sample is passed over
  marks(3) = 1;
  std::vector<std::vector<double>> outcomes;
  for (int32_t threads : {1, 4}) {
    set_minimal_standard_state(777);
    SYSTEMATIC_RUN r(c, threads, 3, "systematic_" + std::to_string(threads));
    r.test(marks, threads);
    ASSERT_EQ(r.outcomes.size(1), 4);
    for (int32_t s : {1, 3}) {
      const std::vector<int32_t> order = ranked_by_hand(c, r.run.context, s);
      for (int32_t v = 1; v <= 4; ++v) {
        EXPECT_EQ(r.outcomes(v, 3, s), order[static_cast<size_t>(v - 1)]) << "sample " << s << " variant " << v;
        EXPECT_GE(r.outcomes(v, 1, s), 0.0) << "the variant solve failed";
      }
    }
    for (int32_t v = 1; v <= 4; ++v) EXPECT_EQ(r.outcomes(v, 3, 2), 0.0);
    outcomes.emplace_back(r.outcomes.data(), r.outcomes.data() + r.outcomes.size());
  }
  EXPECT_EQ(outcomes[0], outcomes[1]);
}

// Without a marked sample only the set-up runs: every pipe and junction of every copy gets the
// first stored day as its series, switched off; the reservoir gets none.
TEST(SystematicTests, WithoutMarkedSamplesOnlyTheSeriesAreInstalled) {
  const test::MC_CASE c = test::three_junction_case();
  SYSTEMATIC_RUN r(c, 2, 2, "systematic_unmarked");
  Array1<int32_t> marks(2);
  marks.fill(0);
  const Array1<DOUBLE_ARRAY> first = read_swap_file_results(r.run.node_lists(3).swap_filename, 2, 24);
  // Bounds on every table of copy 1 at every step: after the set-up its tables are unbounded
  // above, their lower bounds stay.
  Array3<double>& bounds = r.copies.first().exchange_bounds;
  bounds.allocate(3, 2, 24);
  for (int64_t k = 1; k <= 3; ++k) {
    for (int64_t t = 1; t <= 24; ++t) {
      bounds(k, 1, t) = -0.5 * static_cast<double>(k + t);
      bounds(k, 2, t) = 0.25 * static_cast<double>(k * t);
    }
  }
  r.test(marks, 2);
  for (int64_t k = 1; k <= 3; ++k) {
    for (int64_t t = 1; t <= 24; ++t) {
      EXPECT_EQ(bounds(k, 2, t), 1e40) << "table " << k << " step " << t;
      EXPECT_EQ(bounds(k, 1, t), -0.5 * static_cast<double>(k + t)) << "table " << k << " step " << t;
    }
  }
  for (int32_t n = 1; n <= 2; ++n) {
    NETWORK_BERNOULLI& w = *r.copies.networks(n);
    for (int32_t p = 1; p <= w.pipe_count; ++p) {
      ASSERT_EQ(w.pipes(p).measured_series.size(), 1);
      EXPECT_FALSE(w.pipes(p).measured_series_set);
      EXPECT_EQ(w.pipes(p).measured_series(1).row_count, 24);
    }
    for (int32_t j = 2; j <= 4; ++j) {
      ASSERT_GE(w.chamber(j).output_table.size(), 1);
      EXPECT_FALSE(w.chamber(j).has_output_table);
    }
    const TABULAR_VALUES& series = w.chamber(3).output_table(1);
    for (int32_t h = 1; h <= 24; ++h) {
      EXPECT_EQ(series.values(h, 1), h * 3600.0);
      EXPECT_EQ(series.values(h, 2), first(1).values(h, 1));
    }
    EXPECT_EQ(w.chamber(1).output_table.size(), 0);
  }
}

// Every marked sample's reference solve finds its problem in the list, the second as the
// first (a problem that is not listed gives the optimiser no callbacks to call).
TEST(SystematicTests, EveryMarkedSampleGetsItsReferenceSolve) {
  const test::MC_CASE c = test::three_junction_case();
  SYSTEMATIC_RUN r(c, 1, 3, "systematic_references");
  Array1<int32_t> marks(3);
  marks.fill(1);
  r.test(marks, 1);
  // The last reference (sample 3) left copy 1 with the sample's solution: J2 at H0 minus the
  // losses of its path at its drawn demand.
  NETWORK_BERNOULLI& w = r.copies.first();
  const DYNAMIC_SET_OF_DOUBLE& u = r.run.context.drawn_exchange_values;
  const double q2 = 0.03 * u.members(3).values(3);
  const double q1 = 0.02 * u.members(2).values(3) + q2 + 0.01 * u.members(4).values(3);
  const double expected = w.chamber(1).head(1) - c.r(1) * q1 * q1 - c.r(2) * q2 * q2;
  for (int32_t h = 1; h <= 24; ++h) {
    EXPECT_TRUE(test::close(w.chamber(3).head(h), expected, 1e-6, 0.0)) << "hour " << h;
  }
}
}  // namespace
}  // namespace nolt
