#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "network/preparation/dominant_sources.hpp"
#include "network/preparation/network_graph_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::GRAPH_LINK;

void set_discharges(NETWORK_BERNOULLI& net, const std::vector<std::vector<double>>& q) {
  for (size_t p = 0; p < q.size(); ++p) {
    for (size_t t = 0; t < q[p].size(); ++t) {
      net.pipes(int32_t(p) + 1).discharge(int32_t(t) + 1) = q[p][t];
    }
  }
}

std::vector<int32_t> codes_at(const NETWORK_BERNOULLI& net, int32_t t) {
  std::vector<int32_t> out;
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    out.push_back(net.chamber_slots(k)->supply_source(t));
  }
  return out;
}

// Reservoirs 1 and 2 feed junctions 3 to 6:
//   p1 1->3, p2 2->3, p3 3->4, p4 4->5, p5 2->5, p6 5->6 (positive from upstream to downstream).
// Step 1: 3 from 1 and 1 from 2 mix 0.75 / 0.25 in 3 and 4; 5 takes 4 of that water and 8 from 2
//   (shares 0.25 / 0.75); 6 receives nothing.
// Step 2: 2 and 2 into 3, a tie that the first listed source wins; 5 takes 4 at 0.5 / 0.5 and
//   1 from 2 (0.4 / 0.6), and passes it to 6.
// Step 3: 3 is fed by 1 alone; 5 takes water from 6, which holds no known water, so 5 stays
//   undecided, and so does 4, fed from 5.
TEST(NetworkDominantSources, HandTableOfSixChambers) {
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 6,
                            {{'P', 1, 3, 1.0}, {'P', 2, 3, 1.0}, {'P', 3, 4, 1.0},
                             {'P', 4, 5, 1.0}, {'P', 2, 5, 1.0}, {'P', 5, 6, 1.0}},
                            3, 2);
  set_discharges(net, {{3, 2, 1}, {1, 2, 0}, {4, 4, 0}, {4, 4, -2}, {8, 1, 1}, {0, 5, -1}});
  for (int32_t k = 1; k <= 6; ++k) {
    net.chamber(k).supply_source.allocate(3);
    net.chamber(k).supply_source.fill(77);
  }
  trace_dominant_sources(net, test::integer_list({1, 2}), 5);
  EXPECT_EQ(codes_at(net, 1), (std::vector<int32_t>{-6, -7, 1, 1, 2, 0}));
  EXPECT_EQ(codes_at(net, 2), (std::vector<int32_t>{-6, -7, 1, 1, 2, 2}));
  EXPECT_EQ(codes_at(net, 3), (std::vector<int32_t>{-6, -7, 1, 0, 0, 0}));
  // Links numbered pipes, then valves, then pumps.
  EXPECT_EQ(net.pipes(6).link_number, 6);

  // Sources listed the other way: the tie of step 2 goes to reservoir 2.
  trace_dominant_sources(net, test::integer_list({2, 1}));
  EXPECT_EQ(codes_at(net, 2), (std::vector<int32_t>{-2, -1, 2, 2, 2, 2}));

  // Without sources nothing is reached.
  trace_dominant_sources(net, test::integer_list({}));
  for (int32_t t = 1; t <= 3; ++t) EXPECT_EQ(codes_at(net, t), std::vector<int32_t>(6, 0));

  // A source that is no chamber of the network stops, naming its place in the list, before
  // anything is changed: the codes of the trace before stay.
  trace_dominant_sources(net, test::integer_list({1, 2}), 5);
  for (const int32_t position : {0, 7, -1}) {
    std::string message;
    try {
      trace_dominant_sources(net, test::integer_list({1, position}));
    } catch (const ProcessStop& e) {
      message = e.what();
    }
    EXPECT_NE(message.find("The source 2 of the list is the chamber position " +
                           std::to_string(position) + ", outside the network's 6 chambers"),
              std::string::npos)
        << position << message;
    EXPECT_EQ(codes_at(net, 1), (std::vector<int32_t>{-6, -7, 1, 1, 2, 0})) << position;
  }
}

// A loop of flows (2 -> 3 -> 4 -> 2 fed from reservoir 1 at 2) never gets all its inflows known:
// the sweeps end and the loop stays at 0; a pump and a valve carry shares like pipes.
TEST(NetworkDominantSources, LoopsOfFlowEndAndEveryLinkKindCarriesWater) {
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 6,
                            {{'P', 1, 2, 1.0}, {'P', 2, 3, 1.0}, {'P', 3, 4, 1.0},
                             {'P', 4, 2, 1.0}, {'U', 1, 5, 0.0}, {'V', 5, 6, 1.0}},
                            1, 1);
  set_discharges(net, {{1}, {2}, {2}, {1}});
  net.pumps(1).discharge(1) = 0.5;
  net.valves(1).discharge(1) = 0.5;
  trace_dominant_sources(net, test::integer_list({1}));
  EXPECT_EQ(codes_at(net, 1), (std::vector<int32_t>{-1, 0, 0, 0, 1, 1}));
}

TEST(NetworkDominantSources, LinkListsAndLinkEnds) {
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 3, {{'P', 1, 2, 1.0}, {'U', 3, 2, 0.0}, {'V', 2, 3, 1.0}});
  trace_dominant_sources(net, test::integer_list({}));  // numbers the links: pipe 1, valve 2, pump 3
  DYNAMIC_SET_OF_INTEGERS lists;
  build_chamber_link_lists(net, lists);
  ASSERT_EQ(lists.count, 3);
  const std::vector<std::vector<int32_t>> expected{{-1}, {1, 3, -2}, {-3, 2}};
  for (int32_t c = 1; c <= 3; ++c) {
    std::vector<int32_t> got;
    for (int32_t i = 1; i <= lists.members(c).count; ++i) got.push_back(lists.members(c).values(i));
    std::sort(got.begin(), got.end(), [](int32_t a, int32_t b) { return std::abs(a) < std::abs(b); });
    std::vector<int32_t> want = expected[size_t(c - 1)];
    std::sort(want.begin(), want.end(), [](int32_t a, int32_t b) { return std::abs(a) < std::abs(b); });
    EXPECT_EQ(got, want) << "chamber " << c;
  }
  // The negated entry of a chamber's list gives the chamber at the link's other end.
  EXPECT_EQ(chamber_at_link_end(net, -1), 1);
  EXPECT_EQ(chamber_at_link_end(net, 1), 2);
  EXPECT_EQ(chamber_at_link_end(net, -3), 3);
  EXPECT_EQ(chamber_at_link_end(net, 2), 3);
}

}  // namespace
}  // namespace nolt
