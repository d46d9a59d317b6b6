#include <gtest/gtest.h>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"

namespace nolt {
namespace {

// Three chambers: the first with two exchange positions, the second with a pipe and one
// exchange position, the third without links: F = 3 free positions, E = 3 chambers.
void build_network(NETWORK_BERNOULLI& n) {
  n.reset_network_lists();
  n.allocate_network_elements(1, 0, 1, 0, 0, 0, 2);
  const int32_t links[] = {2, 2, 0};
  for (int32_t k = 1; k <= 3; ++k) {
    CHAMBER& c = n.chamber(k);
    c.link_count = links[k - 1];
    c.pipes = Array1<PIPE*>(c.link_count);
    c.pipes.fill(nullptr);
    c.pumps = Array1<PUMP_LINEAR*>(c.link_count);
    c.pumps.fill(nullptr);
    c.exchange_base = Array1<double>(c.link_count);
    c.exchange_base.fill(-7.0);
  }
  n.chamber(2).pipes(1) = &n.pipes(1);
}

TEST(RandomDemandSample, DrawThenAssignFromTheCursor) {
  NETWORK_BERNOULLI n;
  build_network(n);
  EXPECT_EQ(count_free_exchange_positions(n), 3);
  SAMPLE sample;
  int32_t cursor = 1;
  // Three values per chamber and configuration: 2 x 3 x 3; the draw gives no demand.
  draw_random_demand_sample(n, 1, 2, cursor, sample, true);
  ASSERT_EQ(sample.n_values, 18);
  EXPECT_EQ(cursor, 1);
  EXPECT_EQ(n.chamber(1).exchange_base(1), -7.0);
  for (int32_t i = 1; i <= 18; ++i) {
    EXPECT_GE(sample.sample_values(i), 0.0);
    EXPECT_LT(sample.sample_values(i), 1.0);
  }
  // Cursors met in turn: the values read from each and the cursor after; 16 would leave three
  // values, fewer than five, so the cursor goes back to 1; 17 cannot take three values.
  const struct {
    int32_t from, read, after;
  } steps[] = {{1, 1, 4}, {4, 4, 7}, {13, 13, 1}, {17, 1, 4}, {0, 1, 4}};
  for (const auto& s : steps) {
    cursor = s.from;
    draw_random_demand_sample(n, 1, 2, cursor, sample, false);
    EXPECT_EQ(n.chamber(1).exchange_base(1), sample.sample_values(s.read)) << s.from;
    EXPECT_EQ(n.chamber(1).exchange_base(2), sample.sample_values(s.read + 1)) << s.from;
    EXPECT_EQ(n.chamber(2).exchange_base(1), -7.0) << "the pipe's position keeps its demand";
    EXPECT_EQ(n.chamber(2).exchange_base(2), sample.sample_values(s.read + 2)) << s.from;
    EXPECT_EQ(cursor, s.after) << s.from;
    int32_t same = s.from;
    EXPECT_EQ(advance_demand_sample_cursor(same, 3, 18), s.after) << s.from;
    EXPECT_EQ(same, s.read) << s.from;
  }
  // Only mode 1 exists.
  cursor = 4;
  n.chamber(1).exchange_base.fill(-7.0);
  draw_random_demand_sample(n, 2, 2, cursor, sample, false);
  EXPECT_EQ(cursor, 4);
  EXPECT_EQ(n.chamber(1).exchange_base(1), -7.0);
}

TEST(RandomDemandSample, NetworkWithManyPositionsDrawsWhatAConfigurationReads) {
  NETWORK_BERNOULLI n;
  build_network(n);
  CHAMBER& c = n.chamber(3);
  c.link_count = 12;
  c.pipes = Array1<PIPE*>(12);
  c.pipes.fill(nullptr);
  c.pumps = Array1<PUMP_LINEAR*>(12);
  c.pumps.fill(nullptr);
  c.exchange_base = Array1<double>(12);
  ConsoleCapture console;
  SAMPLE sample;
  int32_t cursor = 1;
  draw_random_demand_sample(n, 1, 4, cursor, sample, true);
  EXPECT_EQ(sample.n_values, 4 * 15);
  // A count of configurations whose values pass a sample's count stops, naming the counts,
  // and leaves the sample as it was.
  try {
    draw_random_demand_sample(n, 1, 143165577, cursor, sample, true);
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop&) {
  }
  EXPECT_NE(console.text().find("The random demand sample of 143165577 configurations of 15 "
                                "values each holds 2147483655 values, more than a sample holds "
                                "(2147483647)"),
            std::string::npos);
  EXPECT_EQ(sample.n_values, 4 * 15);
}

}  // namespace
}  // namespace nolt
