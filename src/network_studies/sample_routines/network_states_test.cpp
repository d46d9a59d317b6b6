#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "network_studies/sample_routines/sample_routines_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::column;
using test::TableNetwork;

std::vector<double> values(const Array1<double>& a) {
  std::vector<double> v;
  for (int64_t i = 1; i <= a.size(); ++i) v.push_back(a(i));
  return v;
}

// Two prismatic reservoirs (plan area 4 m2, bottom 10 m) and three junctions joined by four
// pipes, with a pump, over three steps; tables "Q1", "Q2" and "Other".
struct StateFixture : TableNetwork {
  StateFixture() : TableNetwork(2, 3, 4, 3, 1) {
    for (int32_t k = 1; k <= network.chamber_count; ++k) {
      CHAMBER& c = network.chamber(k);
      VERTEX bottom;
      bottom.z = 10.0;
      c.initialise_chamber(2, bottom, false, 0.0, std::nullopt, std::nullopt, std::nullopt, c.name);
      if (k <= 2) c.build_chamber_volume_relation(4.0, 50.0);
      for (Array1<double>* s : {&c.volume, &c.volume_start, &c.level, &c.height, &c.head}) {
        s->fill(-1.0);
      }
      c.has_output_table = true;
    }
    for (int32_t p = 1; p <= 4; ++p) {
      network.pipes(p).discharge.allocate(3);
      network.pipes(p).discharge.fill(-1.0);
    }
    network.pumps(1).discharge.allocate(3);
    add_table("Q1", 30, 2, 0.0, 2);
    add_table("Q2", 5, 2, 0.0, 0);
    add_table("Other", 5, 2, 50.0, 1);
  }
};

struct SAMPLE_DATA {
  Array1<double> pressures{5};
  Array2<double> volumes{2, 2};
  Array1<double> discharges{4};
  Array3<double> exchanges{3, 24, 2};
  SAMPLE_DATA() {
    for (int32_t i = 1; i <= 5; ++i) pressures(i) = 100.0 + i;
    for (int32_t p = 1; p <= 4; ++p) discharges(p) = 0.01 * p;
    volumes(1, 1) = 8.0;
    volumes(2, 1) = 9.0;
    volumes(1, 2) = 20.0;
    volumes(2, 2) = 40.0;
    for (int32_t n = 1; n <= 3; ++n) {
      for (int32_t h = 1; h <= 24; ++h) {
        exchanges(n, h, 1) = 1.0;
        exchanges(n, h, 2) = n * h;  // mean n 300 / 24 = 12.5 n
      }
    }
  }
};

Array1<std::string> names(const std::vector<std::string>& v) {
  Array1<std::string> a(static_cast<int64_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a(static_cast<int64_t>(i) + 1) = v[i];
  return a;
}

TEST(ImposeSample, SampleSetsStartStateAndDailyMeans) {
  StateFixture f;
  SAMPLE_DATA d;
  for (int pass = 0; pass < 2; ++pass) {  // a second call leaves the same state
    impose_sample_on_network(f.network, 2, d.pressures, d.volumes, d.discharges,
                             names({"Q1", "Q2 ", "Q1"}), d.exchanges);
    for (int32_t p = 1; p <= 4; ++p) {
      EXPECT_EQ(values(f.network.pipes(p).discharge), std::vector<double>(3, 0.01 * p));
    }
    for (int32_t i = 1; i <= 5; ++i) {
      const CHAMBER& c = f.network.chamber(i);
      if (i <= 2) {
        const double v = i == 1 ? 20.0 : 40.0;
        EXPECT_EQ(values(c.volume), std::vector<double>(3, v));
        EXPECT_EQ(c.volume_start(1), v);
        EXPECT_TRUE(
            test::all_close(values(c.level), std::vector<double>(3, 10.0 + v / 4.0), 1e-12, 0.0));
        EXPECT_FALSE(c.has_output_table);
      } else {
        EXPECT_EQ(values(c.head), std::vector<double>(3, 100.0 + i));
        EXPECT_EQ(values(c.volume), std::vector<double>(3, -1.0));
        EXPECT_TRUE(c.has_output_table);
      }
    }
    // Every row of a named table takes the mean over 24 hours, rows past the horizon too.
    EXPECT_EQ(column(f.tables[0], 2), std::vector<double>(30, 12.5));
    EXPECT_EQ(column(f.tables[1], 2), std::vector<double>(5, 25.0));
    EXPECT_EQ(column(f.tables[2], 2), (std::vector<double>{51, 52, 53, 54, 55}));
    for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(f.network.exchange_unknowns(k), -1);
  }
}

TEST(ImposeSample, EmptyListAndNetworkWithoutReservoirs) {
  TableNetwork f(0, 2, 1, 3);
  f.network.pipes(1).discharge.allocate(3);
  for (int32_t k = 1; k <= 2; ++k) f.network.chamber(k).head.allocate(3);
  f.add_table("Q1", 4, 2, 0.0, 0);
  SAMPLE_DATA d;
  impose_sample_on_network(f.network, 1, d.pressures, Array2<double>(), d.discharges,
                           Array1<std::string>(), Array3<double>());
  EXPECT_EQ(column(f.tables[0], 2), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(f.network.exchange_unknowns(1), -1);
  EXPECT_EQ(values(f.network.chamber(2).head), std::vector<double>(3, 102.0));
}

TEST(ImposeSample, ArraysTooSmallStopBeforeAnyChange) {
  StateFixture f;
  SAMPLE_DATA d;
  ConsoleCapture console;
  EXPECT_THROW(impose_sample_on_network(f.network, 3, d.pressures, d.volumes, d.discharges,
                                        names({"Q1"}), d.exchanges),
               ProcessStop);
  EXPECT_THROW(impose_sample_on_network(f.network, 1, Array1<double>(4), d.volumes, d.discharges,
                                        names({"Q1"}), d.exchanges),
               ProcessStop);
  EXPECT_EQ(values(f.network.pipes(1).discharge), std::vector<double>(3, -1.0));
  EXPECT_EQ(f.network.exchange_unknowns(1), 2);
}

TEST(RestoreChamberStates, SavedSeriesComeBackExactly) {
  StateFixture f;
  SAMPLE_DATA d;
  impose_sample_on_network(f.network, 1, d.pressures, d.volumes, d.discharges, names({}),
                           d.exchanges);
  // Save, change everything, restore.
  Array2<double> pipes(4, 3), heads(5, 3), pumps(1, 3);
  for (int32_t t = 1; t <= 3; ++t) {
    for (int32_t p = 1; p <= 4; ++p) pipes(p, t) = 0.1 * p + 0.01 * t;
    for (int32_t k = 1; k <= 5; ++k) heads(k, t) = 200.0 + k + 0.5 * t;
    pumps(1, t) = 0.3 * t;
  }
  for (int32_t k = 1; k <= 5; ++k) f.network.chamber(k).is_computed = false;
  copy_chamber_state_arrays(f.network, pipes, heads, pumps);
  for (int32_t t = 1; t <= 3; ++t) {
    for (int32_t p = 1; p <= 4; ++p) EXPECT_EQ(f.network.pipes(p).discharge(t), pipes(p, t));
    EXPECT_EQ(f.network.pumps(1).discharge(t), pumps(1, t));
    for (int32_t k = 3; k <= 5; ++k) EXPECT_EQ(f.network.chamber(k).head(t), heads(k, t));
    // The reservoirs' heads follow from their volumes (8 and 9 m3 over 4 m2 above 10 m).
    EXPECT_TRUE(test::close(f.network.chamber(1).head(t), 12.0, 1e-12, 0.0));
    EXPECT_TRUE(test::close(f.network.chamber(2).head(t), 12.25, 1e-12, 0.0));
  }
  for (int32_t k = 1; k <= 5; ++k) EXPECT_TRUE(f.network.chamber(k).is_computed);
  // No steps: only the flags change.
  f.network.used_step_count = 0;
  for (int32_t k = 1; k <= 5; ++k) f.network.chamber(k).is_computed = false;
  copy_chamber_state_arrays(f.network, Array2<double>(), Array2<double>(), Array2<double>());
  EXPECT_TRUE(f.network.chamber(4).is_computed);
  EXPECT_EQ(f.network.chamber(4).head(2), heads(4, 2));
  // A matrix without the steps stops.
  f.network.used_step_count = 3;
  ConsoleCapture console;
  EXPECT_THROW(copy_chamber_state_arrays(f.network, pipes, Array2<double>(5, 2), pumps),
               ProcessStop);
  EXPECT_NE(console.text().find("the chamber matrix's step extent holds 2 where 3 are needed"),
            std::string::npos);
}

// A network without pipes, or without pumps, takes back the series of the other kinds; the
// matrix of the missing kind may be empty.
TEST(RestoreChamberStates, NetworkWithoutPipesOrWithoutPumps) {
  for (const auto& [pipe_count, pump_count] : {std::pair{0, 1}, std::pair{2, 0}}) {
    TableNetwork f(0, 2, pipe_count, 3, pump_count);
    for (int32_t p = 1; p <= pipe_count; ++p) f.network.pipes(p).discharge.allocate(3);
    for (int32_t u = 1; u <= pump_count; ++u) f.network.pumps(u).discharge.allocate(3);
    for (int32_t k = 1; k <= 2; ++k) {
      f.network.chamber(k).head.allocate(3);
      f.network.chamber(k).is_computed = false;
    }
    Array2<double> pipes(pipe_count, 3), heads(2, 3), pumps(pump_count, 3);
    for (int32_t t = 1; t <= 3; ++t) {
      for (int32_t p = 1; p <= pipe_count; ++p) pipes(p, t) = 0.1 * p + 0.01 * t;
      for (int32_t u = 1; u <= pump_count; ++u) pumps(u, t) = 0.3 * t;
      for (int32_t k = 1; k <= 2; ++k) heads(k, t) = 50.0 + k + t;
    }
    copy_chamber_state_arrays(f.network, pipe_count > 0 ? pipes : Array2<double>(), heads,
                              pump_count > 0 ? pumps : Array2<double>());
    for (int32_t t = 1; t <= 3; ++t) {
      for (int32_t p = 1; p <= pipe_count; ++p) {
        EXPECT_EQ(f.network.pipes(p).discharge(t), pipes(p, t));
      }
      for (int32_t u = 1; u <= pump_count; ++u) {
        EXPECT_EQ(f.network.pumps(u).discharge(t), pumps(u, t));
      }
      for (int32_t k = 1; k <= 2; ++k) EXPECT_EQ(f.network.chamber(k).head(t), heads(k, t));
    }
    for (int32_t k = 1; k <= 2; ++k) EXPECT_TRUE(f.network.chamber(k).is_computed);
  }
}

}  // namespace
}  // namespace nolt
