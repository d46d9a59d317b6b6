#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/entry_network/entry_network.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// Junctions with `free[k]` free exchange positions each (chamber k + 1), every position's
// multiplier 1 at every step, base demand B; the two entry tables in slots 1 and 2.
struct DEMAND_NETWORK {
  NETWORK_BERNOULLI net;
  std::deque<double> multipliers;
  TABULAR_VALUES osm, kvl;

  DEMAND_NETWORK(const std::vector<int32_t>& free, int32_t steps, double dt = 1.0,
                 double base = 1.0) {
    net.step_count = net.used_step_count = steps;
    net.time_step = dt;
    net.allocate_network_elements(0, 0, 0, 0, 0, 0, static_cast<int32_t>(free.size()));
    for (size_t k = 0; k < free.size(); ++k) {
      CHAMBER& c = net.chamber(static_cast<int32_t>(k) + 1);
      c.initialise_chamber(free[k] + 1, VERTEX{}, false, 0.0);
      c.link_count = free[k];
      // The base demand is the first value of the demand array; the demand factor, which a
      // study scales, is set apart so that a draw reading it shows.
      c.exchange_factor = Array1<double>(free[k] + 1);
      c.exchange_factor.fill(0.0);
      c.exchange_factor(1) = base;
      c.demand_coefficient = 7.0;
      c.exchange_base.fill(0.5);
      for (int32_t e = 1; e <= free[k]; ++e) {
        for (int32_t t = 1; t <= steps; ++t) {
          multipliers.push_back(1.0);
          c.link_values(e, t) = &multipliers.back();
        }
      }
    }
    for (TABULAR_VALUES* t : {&osm, &kvl}) {
      t->allocate_tabular_values(steps, 3);
      t->values.fill(9.0);
    }
    osm.name = "Osm_Entry";
    kvl.name = "Kvl_Entry";
    net.exchange_series = Array1<TABULAR_VALUES*>(2);
    net.exchange_series(1) = &osm;
    net.exchange_series(2) = &kvl;
    net.exchange_count = 2;
  }
  double share(int32_t chamber, int32_t e) { return net.chamber(chamber).exchange_base(e); }
};

Array1<double> values_of(const std::vector<double>& v) {
  Array1<double> a(static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a(static_cast<int32_t>(i) + 1) = v[i];
  return a;
}

// n sample values rising by `step`: value i is step x i, so a value read tells its position.
std::vector<double> rising_values(size_t n, double step) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = step * static_cast<double>(i + 1);
  return v;
}

TEST(DemandConfiguration, SharesAreTheSampleValuesOverTheirSum) {
  // F = 3 with 0.2, 0.3 and 0.5 at the position: those are the shares (they sum to 1); the
  // position advances by 3 for the chamber and by n = 1 for the split.
  DEMAND_NETWORK d({3, 0, 0, 0}, 1);
  Array1<double> sample = values_of({0.9, 0.2, 0.3, 0.5, 0.4, 0, 0, 0, 0, 0, 0, 0});
  int32_t position = 2;
  draw_demand_configuration(d.net, sample, 1, position, 1, 0, 0, 1, 2);
  EXPECT_TRUE(test::close(d.share(1, 1), 0.2, 0.0, 1e-15));
  EXPECT_TRUE(test::close(d.share(1, 2), 0.3, 0.0, 1e-15));
  EXPECT_TRUE(test::close(d.share(1, 3), 0.5, 0.0, 1e-15));
  EXPECT_EQ(position, 6);
  // The network's demand B x share x multiplier x dt summed is 1; split by r = 0.4.
  EXPECT_TRUE(test::close(d.osm.values(1, 2), -0.4, 0.0, 1e-15));
  EXPECT_TRUE(test::close(d.kvl.values(1, 2), -0.6, 0.0, 1e-15));
}

TEST(DemandConfiguration, TheTotalDemandGoesThroughBothEntriesSplitByTheDraw) {
  // One chamber of one free exchange, base demand 4 and dt 2: Q(t) = 8 at each step; with
  // r = 0.25 the entries receive -2 and -6, with r = 1 all of it and 0.
  DEMAND_NETWORK d({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 2.0, 4.0);
  std::vector<double> v(30, 0.0);
  v[0] = 0.7;
  v[1] = 0.25;
  v[2] = 1.0;
  Array1<double> sample = values_of(v);
  int32_t position = 1;
  draw_demand_configuration(d.net, sample, 1, position, 2, 0, 0, 1, 2);
  EXPECT_EQ(d.share(1, 1), 1.0);
  EXPECT_EQ(d.osm.values(1, 2), -2.0);
  EXPECT_EQ(d.kvl.values(1, 2), -6.0);
  EXPECT_EQ(d.osm.values(2, 2), -8.0);
  EXPECT_EQ(d.kvl.values(2, 2), 0.0);
  EXPECT_EQ(d.osm.values(1, 1), 9.0);  // the times are not touched
  EXPECT_EQ(position, 4);
}

TEST(DemandConfiguration, InletsAndChambersWithoutFreeExchangeTakeNoPart) {
  // Chamber 1 is the inlet, chamber 2 has only a pipe position, chamber 3 draws.
  DEMAND_NETWORK d({2, 1, 1}, 1);
  PIPE pipe;
  d.net.chamber(2).pipes(1) = &pipe;
  Array1<double> sample = values_of({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
  int32_t position = 1;
  draw_demand_configuration(d.net, sample, 1, position, 1, 1, 0, 1, 2);
  EXPECT_EQ(d.share(1, 1), 0.5);  // kept
  EXPECT_EQ(d.share(1, 2), 0.5);
  EXPECT_EQ(d.share(2, 1), 0.5);
  EXPECT_EQ(d.share(3, 1), 1.0);
  EXPECT_EQ(position, 3);  // one value drawn, one for the split
  EXPECT_EQ(d.osm.values(1, 2), -0.5);
  d.net.chamber(2).pipes(1) = nullptr;
}

TEST(DemandConfiguration, ADrawLeavingFewerThanFiveValuesStartsAgain) {
  // M = 1 and N = 10 chambers: 30 values. One chamber draws 5 from position 21 (j = 26
  // wraps to 1) or from 20 (j = 25 stays); the others have no free exchange.
  struct CASE {
    int32_t start, after;
  };
  for (const CASE& c : {CASE{21, 1 + 1}, CASE{20, 25 + 1}}) {
    DEMAND_NETWORK d({5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1);
    const std::vector<double> v = rising_values(30, 0.01);
    Array1<double> sample = values_of(v);
    int32_t position = c.start;
    draw_demand_configuration(d.net, sample, 1, position, 1, 0, 0, 1, 2);
    EXPECT_EQ(position, c.after) << c.start;
    // The split read its value where the draw left the position.
    const double r = v[static_cast<size_t>(c.after - 2)];
    EXPECT_TRUE(test::close(d.osm.values(1, 2), -r, 0.0, 1e-12)) << c.start;
  }
}

TEST(DemandConfiguration, ReadsPastTheSampleWrapAndZeroDrawsShareEqually) {
  // A draw of 3 from position 29 of 30 values would pass the end: it starts from 1. Values
  // 0, 0, 0 there give equal shares 1/3.
  DEMAND_NETWORK d({3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1);
  std::vector<double> v(30, 0.6);
  v[0] = v[1] = v[2] = 0.0;
  Array1<double> sample = values_of(v);
  int32_t position = 29;
  draw_demand_configuration(d.net, sample, 1, position, 1, 0, 0, 1, 2);
  for (int32_t e = 1; e <= 3; ++e) EXPECT_TRUE(test::close(d.share(1, e), 1.0 / 3.0, 0.0, 1e-15));
  EXPECT_EQ(position, 5);
  // A split of n steps past the end starts from 1 too.
  DEMAND_NETWORK s({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4);
  position = 28;
  draw_demand_configuration(s.net, sample, 1, position, 4, 0, 0, 1, 2);
  EXPECT_EQ(position, 5);
}

TEST(DemandConfiguration, BaseDemandIsTheFirstDemandValue) {
  // Two free exchanges, demand array (3, 5), demand factor 7, dt 2, shares 0.25 and 0.75 of
  // multipliers 1: Q = 3 x (0.25 + 0.75) x 2 = 6, all of it through the first entry (r = 1).
  DEMAND_NETWORK d({2}, 1, 2.0, 3.0);
  d.net.chamber(1).exchange_factor(2) = 5.0;
  // Four simulations: 12 values, so the draw leaves j = 3 without the wrap.
  Array1<double> sample = values_of({0.25, 0.75, 1.0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  int32_t position = 1;
  draw_demand_configuration(d.net, sample, 4, position, 1, 0, 0, 1, 2);
  EXPECT_EQ(d.osm.values(1, 2), -6.0);
  EXPECT_EQ(d.kvl.values(1, 2), 0.0);
  EXPECT_EQ(position, 4);
}

TEST(DemandConfiguration, OnlyADrawWrapsThePosition) {
  // No chamber draws (none has a free exchange): the split reads at the position as it stands,
  // 26 of 30 values, where the draws' margin of 5 would have sent it back to 1.
  DEMAND_NETWORK d({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1);
  Array1<double> sample = values_of(rising_values(30, 0.01));
  int32_t position = 26;
  draw_demand_configuration(d.net, sample, 1, position, 1, 0, 0, 1, 2);
  EXPECT_EQ(position, 27);
}

TEST(DemandConfiguration, APositionBelowTheSampleStartsFromItsFirstValue) {
  // A position of 0 or below reads no value outside the sample: with a chamber that draws
  // (the draw starts from 1) and with none (the split starts from 1).
  struct CASE {
    std::vector<int32_t> free;
    int32_t start, after;
    double r;
  };
  const CASE cases[] = {{{1, 0, 0, 0}, 0, 3, 0.2},
                        {{1, 0, 0, 0}, -4, 3, 0.2},
                        {{0, 0, 0, 0}, 0, 2, 0.1},
                        {{0, 0, 0, 0}, -7, 2, 0.1}};
  for (const CASE& c : cases) {
    DEMAND_NETWORK d(c.free, 1);
    Array1<double> sample = values_of(rising_values(12, 0.1));
    int32_t position = c.start;
    draw_demand_configuration(d.net, sample, 1, position, 1, 0, 0, 1, 2);
    EXPECT_EQ(position, c.after) << c.start;
    // One drawing chamber of base demand 1 gives Q = 1; none gives Q = 0 (the entries -0).
    const double q = c.free[0] > 0 ? 1.0 : 0.0;
    EXPECT_TRUE(test::close(d.osm.values(1, 2), -(c.r * q), 0.0, 1e-15)) << c.start;
    EXPECT_TRUE(test::close(d.kvl.values(1, 2), -((1.0 - c.r) * q), 0.0, 1e-15)) << c.start;
  }
}

TEST(DemandConfiguration, APositionAtTheLargestCountStartsFromTheFirstValue) {
  // The largest 32-bit position: a draw of 2, or a split of 2 steps, from there would pass the
  // end of the sample, so each starts from 1 (no sum of the position overflows first).
  struct CASE {
    std::vector<int32_t> free;
    int32_t n, after;
  };
  const CASE cases[] = {{{2, 0, 0, 0}, 1, 4}, {{0, 0, 0, 0}, 2, 3}};
  for (const CASE& c : cases) {
    DEMAND_NETWORK d(c.free, c.n);
    Array1<double> sample = values_of(rising_values(12, 0.1));
    int32_t position = std::numeric_limits<int32_t>::max();
    draw_demand_configuration(d.net, sample, 1, position, c.n, 0, 0, 1, 2);
    EXPECT_EQ(position, c.after) << c.n;
    if (c.free[0] > 0) {
      // Shares 0.1 / 0.3 and 0.2 / 0.3 of Q = 1, split by r = 0.3.
      EXPECT_TRUE(test::close(d.share(1, 1), 1.0 / 3.0, 0.0, 1e-15));
      EXPECT_TRUE(test::close(d.osm.values(1, 2), -0.3, 0.0, 1e-15));
    }
  }
}

TEST(DemandConfiguration, MissingOrShortEntryTablesStop) {
  DEMAND_NETWORK d({1}, 2);
  Array1<double> sample = values_of({0.5, 0.5, 0.5});
  struct CASE {
    int32_t p1, p2, n;
    std::string message;
  };
  const CASE cases[] = {{0, 2, 2, "no first entry table"},
                        {1, 3, 2, "no second entry table"},
                        {1, 2, 3, "The entry table Osm_Entry holds 2 rows"}};
  for (const CASE& c : cases) {
    int32_t position = 1;
    ConsoleCapture console;
    EXPECT_THROW(draw_demand_configuration(d.net, sample, 1, position, c.n, 0, 0, c.p1, c.p2),
                 ProcessStop);
    EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
  }
}

}  // namespace
}  // namespace nolt
