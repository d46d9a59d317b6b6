#include "network/series/network_series.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "test_support.hpp"

namespace nolt {
namespace {

// 3 chambers (slot k with head 100 k + t at step t) and 2 pipes (discharge p + t / 100) over
// `steps` steps of an hour.
void build_network(NETWORK_BERNOULLI& net, int32_t steps) {
  net.reset_network_lists();
  net.time_step = 3600.0;
  net.step_count = net.used_step_count = steps;
  net.allocate_network_elements(3, 0, 2, 0, 0, 0, 0);
  for (int32_t k = 1; k <= 3; ++k) {
    CHAMBER& c = net.chamber(k);
    c.initialise_chamber(4, VERTEX{double(k), 0.0, 0.0}, false, 0.0);
    c.build_chamber_volume_relation(10.0, 20.0);
    for (int32_t t = 1; t <= steps; ++t) c.head(t) = 100.0 * k + t;
  }
  for (int32_t p = 1; p <= 2; ++p) {
    PIPE& l = net.pipes(p);
    l.initialise_pipe(0.3, 100.0, 0.001, 0.0, 0.0, net.fluid, VERTEX{}, VERTEX{}, 2);
    for (int32_t t = 1; t <= steps; ++t) l.discharge(t) = p + t / 100.0;
    l.connect_pipe_to_chambers(net.chamber(p), net.chamber(p + 1));
  }
}

TEST(NetworkSeriesTransfer, StatesGoToMatricesAndBackEntryByEntry) {
  NETWORK_BERNOULLI net;
  build_network(net, 24);
  Array2<double> heads, discharges;
  transfer_state_matrices(net, heads, discharges, 1);
  ASSERT_EQ(heads.size(1), 3);
  ASSERT_EQ(heads.size(2), 24);
  ASSERT_EQ(discharges.size(1), 2);
  ASSERT_EQ(discharges.size(2), 24);
  for (int32_t t = 1; t <= 24; ++t) {
    for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(heads(k, t), 100.0 * k + t);
    for (int32_t p = 1; p <= 2; ++p) EXPECT_EQ(discharges(p, t), p + t / 100.0);
  }
  // One entry of each matrix changed: exactly that head and that discharge change.
  heads(2, 7) = -5.0;
  discharges(1, 24) = 9.0;
  transfer_state_matrices(net, heads, discharges, 2);
  for (int32_t t = 1; t <= 24; ++t) {
    for (int32_t k = 1; k <= 3; ++k) {
      EXPECT_EQ(net.chamber(k).head(t), k == 2 && t == 7 ? -5.0 : 100.0 * k + t) << k << " " << t;
    }
    for (int32_t p = 1; p <= 2; ++p) {
      EXPECT_EQ(net.pipes(p).discharge(t), p == 1 && t == 24 ? 9.0 : p + t / 100.0);
    }
  }
  // Matrices given already allocated are used as they stand.
  Array2<double> big(5, 30), other(4, 30);
  big.fill(-1.0);
  transfer_state_matrices(net, big, other, 1);
  EXPECT_EQ(big.size(1), 5);
  EXPECT_EQ(big(3, 1), 301.0);
  EXPECT_EQ(big(4, 1), -1.0);
  EXPECT_EQ(big(1, 25), -1.0);
}

TEST(NetworkSeriesTransfer, NoStepsCopiesNothing) {
  NETWORK_BERNOULLI net;
  build_network(net, 24);
  net.step_count = 0;
  Array2<double> heads, discharges;
  transfer_state_matrices(net, heads, discharges, 1);
  EXPECT_EQ(heads.size(1), 3);
  EXPECT_EQ(heads.size(2), 0);
  EXPECT_EQ(discharges.size(2), 0);
  transfer_state_matrices(net, heads, discharges, 2);
  EXPECT_EQ(net.chamber(1).head(1), 101.0);
}

TEST(NetworkSeriesTransfer, OutputTablesOfTheListedChambersOnly) {
  NETWORK_BERNOULLI net;
  build_network(net, 24);
  Array2<double> values(3, 24);
  for (int32_t k = 1; k <= 3; ++k) {
    for (int32_t t = 1; t <= 24; ++t) values(k, t) = 10.0 * k + t;
  }
  Array1<int32_t> listed(2);
  listed(1) = 3, listed(2) = 1;
  build_chamber_output_series(net, listed, values);
  for (const int32_t k : {1, 3}) {
    const CHAMBER& c = net.chamber(k);
    ASSERT_TRUE(c.has_output_table);
    ASSERT_EQ(c.output_table.size(), 1);
    const TABULAR_VALUES& t = c.output_table(1);
    ASSERT_EQ(t.row_count, 24);
    ASSERT_EQ(t.column_count, 2);
    for (int32_t r = 1; r <= 24; ++r) {
      EXPECT_EQ(t.values(r, 1), 3600.0 * r);
      EXPECT_EQ(t.values(r, 2), 10.0 * k + r);
    }
  }
  EXPECT_FALSE(net.chamber(2).has_output_table);
  // An empty list only releases the tables, and their flags with them.
  build_chamber_output_series(net, Array1<int32_t>(), values);
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_FALSE(net.chamber(k).has_output_table);
    EXPECT_EQ(net.chamber(k).output_table.size(), 0);
  }
}

// A sorted table of rows (x, columns...).
void fill_table(TABULAR_VALUES& t, const std::vector<std::vector<double>>& rows) {
  t.init_tabular_values();
  t.allocate_tabular_values(static_cast<int32_t>(rows.size()),
                            static_cast<int32_t>(rows.front().size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t j = 0; j < rows[i].size(); ++j) {
      t.values(static_cast<int32_t>(i) + 1, static_cast<int32_t>(j) + 1) = rows[i][j];
    }
  }
  t.sort_tabular_values();
}

// The linear interpolant of the rows at x (x inside their range).
double interpolate(const std::vector<std::vector<double>>& rows, size_t column, double x) {
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    if (x >= rows[i][0] && x <= rows[i + 1][0]) {
      const double w = (x - rows[i][0]) / (rows[i + 1][0] - rows[i][0]);
      return rows[i][column] + w * (rows[i + 1][column] - rows[i][column]);
    }
  }
  ADD_FAILURE() << "outside the table: " << x;
  return 0.0;
}

TEST(NetworkSeriesBoundary, ExchangeSeriesResampledOnTheTimeGrid) {
  // 10 irregular rows over a day, two value columns.
  std::vector<std::vector<double>> rows;
  const double xs[10] = {0, 5000, 9000, 20000, 31000, 43200, 50000, 64000, 80000, 86400};
  for (int i = 0; i < 10; ++i) {
    rows.push_back({xs[i], std::sin(i) * 3.0 + 1.0, 0.5 * i * i});
  }
  struct CASE {
    int32_t used_steps, rows;
  };
  for (const CASE k : {CASE{24, 24}, CASE{5, 10}}) {
    NETWORK_BERNOULLI net;
    build_network(net, k.used_steps);
    TABULAR_VALUES s, idle, single;
    fill_table(s, rows);
    fill_table(idle, rows);
    fill_table(single, {{0.0}, {3600.0}});
    net.exchange_count = 4;
    net.exchange_series.allocate(4);
    net.exchange_series(1) = &s;
    net.exchange_series(2) = &idle;
    net.exchange_series(3) = nullptr;
    net.exchange_series(4) = &single;
    net.exchange_unknowns.allocate(4);
    net.exchange_unknowns(1) = 0;
    net.exchange_unknowns(2) = -1;
    net.exchange_unknowns(3) = 2;
    net.exchange_unknowns(4) = 3;
    net.exchange_series_copies.allocate(4);
    net.exchange_series_copies(2).init_tabular_values();
    net.exchange_series_copies(2).name = "kept";
    build_boundary_series(net);
    const TABULAR_VALUES& r = net.exchange_series_copies(1);
    ASSERT_EQ(r.row_count, k.rows) << k.used_steps;
    ASSERT_EQ(r.column_count, 3);
    for (int32_t i = 1; i <= k.rows; ++i) {
      const double t = (i - 1) * 3600.0;
      EXPECT_EQ(r.values(i, 1), t);
      for (size_t c = 1; c <= 2; ++c) {
        EXPECT_TRUE(test::close(r.values(i, static_cast<int32_t>(c) + 1), interpolate(rows, c, t),
                                1e-12, 1e-12))
            << i << " " << c;
      }
    }
    EXPECT_EQ(r.values(k.rows, 1), (k.rows - 1) * 3600.0);
    // The inactive exchange and the one without a series keep their copies.
    EXPECT_EQ(net.exchange_series_copies(2).name, "kept");
    EXPECT_EQ(net.exchange_series_copies(3).row_count, TABULAR_VALUES().row_count);
    // A one-column series gives a table of abscissas only.
    const TABULAR_VALUES& a = net.exchange_series_copies(4);
    ASSERT_EQ(a.column_count, 1);
    ASSERT_EQ(a.row_count, std::max(2, k.used_steps));
    EXPECT_EQ(a.values(a.row_count, 1), (a.row_count - 1) * 3600.0);
    // The network does not own the exchange series: they are left as they were.
    EXPECT_EQ(s.row_count, 10);
    net.exchange_series.fill(nullptr);
  }
}

// A demand series of one record (a constant written as one line, its time after the start) is
// held on every step of the grid, before and after its record; the lookup has no interval there
// and left the row it was given (here -1, zeros after a read).
TEST(NetworkSeriesBoundary, SeriesOfOneRecordIsHeldOnTheWholeGrid) {
  NETWORK_BERNOULLI net;
  build_network(net, 6);
  TABULAR_VALUES s;
  fill_table(s, {{7200.0, 0.25}});
  s.row(2) = -1.0;
  net.exchange_count = 1;
  net.exchange_series.allocate(1);
  net.exchange_series(1) = &s;
  net.exchange_unknowns.allocate(1);
  net.exchange_unknowns(1) = 0;
  build_boundary_series(net);
  const TABULAR_VALUES& r = net.exchange_series_copies(1);
  ASSERT_EQ(r.row_count, 6);
  for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(r.values(i, 2), 0.25) << i;
  net.exchange_series.fill(nullptr);
}

TEST(NetworkSeriesBoundary, ReplacingByNameRepointsEveryHolderAndAttachesItsChambers) {
  NETWORK_BERNOULLI net;
  build_network(net, 3);
  TABULAR_VALUES demand_a, demand_b, other, fresh;
  fill_table(demand_a, {{0.0, 1.0}, {1e5, 1.0}});
  fill_table(demand_b, {{0.0, 2.0}, {1e5, 2.0}});
  fill_table(other, {{0.0, 3.0}, {1e5, 3.0}});
  fill_table(fresh, {{0.0, 4.0}, {1e5, 4.0}});
  demand_a.name = "Demand";
  demand_b.name = "Demand   ";  // trailing blanks do not count
  other.name = "Leak";
  fresh.name = "anything";
  fresh.tag = 77;
  demand_a.tag = 11;
  demand_b.tag = 12;
  net.exchange_count = 3;
  net.exchange_series.allocate(3);
  net.exchange_series(1) = &demand_a;
  net.exchange_series(2) = &other;
  net.exchange_series(3) = &demand_b;
  net.exchange_chambers.allocate(3);
  // Chambers 1 and 3 take "Demand", chamber 2 takes "Leak".
  for (int32_t k = 1; k <= 3; ++k) {
    CHAMBER& c = net.chamber(k);
    c.exchange_names.allocate(1);
    c.exchange_names(1) = k == 2 ? "Leak" : "Demand";
    c.exchange_name_count = 1;
  }
  const std::vector<int32_t> links_before = {net.chamber(1).link_count, net.chamber(2).link_count,
                                             net.chamber(3).link_count};
  replace_exchange_by_name(net, fresh, "Demand");
  EXPECT_EQ(net.exchange_series(1), &fresh);
  EXPECT_EQ(net.exchange_series(2), &other);
  EXPECT_EQ(net.exchange_series(3), &fresh);
  EXPECT_EQ(fresh.name, "Demand");
  EXPECT_EQ(demand_a.name, "Demand");  // the former series are only let go
  // Each holder of the name lists each chamber that names it, once.
  for (const int32_t e : {1, 3}) {
    ASSERT_EQ(net.exchange_chambers(e).count, 2) << e;
    EXPECT_EQ(net.exchange_chambers(e).values(1), 1);
    EXPECT_EQ(net.exchange_chambers(e).values(2), 3);
  }
  EXPECT_EQ(net.exchange_chambers(2).count, 0);
  // The attached chambers read the new series at an exchange position; chamber 2 is untouched.
  const auto reads_fresh = [&](const CHAMBER& c) {
    for (int32_t p = 1; p <= c.link_values.size(1); ++p) {
      if (c.link_values(p, 1) == &fresh.row(2)) return true;
    }
    return false;
  };
  EXPECT_TRUE(reads_fresh(net.chamber(1)));
  EXPECT_TRUE(reads_fresh(net.chamber(3)));
  EXPECT_FALSE(reads_fresh(net.chamber(2)));
  EXPECT_EQ(net.chamber(2).link_count, links_before[1]);
  // A name no holder carries changes nothing.
  TABULAR_VALUES unused;
  replace_exchange_by_name(net, unused, "Nothing");
  EXPECT_EQ(net.exchange_series(1), &fresh);
  EXPECT_EQ(net.exchange_series(2), &other);
  net.exchange_series.fill(nullptr);
}

}  // namespace
}  // namespace nolt
