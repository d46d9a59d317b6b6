#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "network/preparation/network_graph_fixture.hpp"
#include "core/sorting/sorting.hpp"
#include "network/preparation/shortest_paths.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::GRAPH_LINK;

// Every chamber starts with `code` at each step, so that the unreached ones show.
void preset_codes(NETWORK_BERNOULLI& net, int32_t code) {
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    net.chamber(k).supply_source.allocate(std::max(net.used_step_count, 1));
    net.chamber(k).supply_source.fill(code);
  }
}

struct GRAPH_CASE {
  int32_t number = 0, chambers = 0, offset = 0;
  std::vector<int32_t> sources, expected;
  std::vector<GRAPH_LINK> links;
};

std::vector<GRAPH_CASE> read_cases(const std::string& path) {
  std::ifstream in(path);
  std::vector<GRAPH_CASE> cases;
  std::string word;
  while (in >> word) {
    GRAPH_CASE c;
    in >> c.number >> c.chambers >> c.offset >> word;
    for (int32_t k = 0, s = 0; k < 3 && in >> s; ++k) c.sources.push_back(s);
    int32_t n = 0;
    in >> word >> n;
    for (int32_t k = 0; k < n; ++k) {
      GRAPH_LINK l;
      in >> l.kind >> l.upstream >> l.downstream >> l.length;
      c.links.push_back(l);
    }
    in >> word;
    for (int32_t k = 0, e = 0; k < c.chambers && in >> e; ++k) c.expected.push_back(e);
    cases.push_back(c);
  }
  return cases;
}

// Nearest-source codes equal to networkx's Dijkstra lengths on the graph without the other
// sources (pumps 0.5, ties to the earlier source, unreached chambers keeping 99), over a
// fixed looped lattice with an offset of 12 and 100 random looped networks of 40 chambers.
TEST(NetworkShortestPaths, NearestSourcesMatchNetworkxOnLoopedNetworks) {
  const std::vector<GRAPH_CASE> cases = read_cases(NOLT_SHORTEST_PATH_CASES);
  ASSERT_EQ(cases.size(), 101u);
  for (const GRAPH_CASE& c : cases) {
    NETWORK_BERNOULLI net;
    test::build_graph_network(net, c.chambers, c.links, 2);
    preset_codes(net, 99);
    compute_shortest_paths(net, test::integer_list(c.sources), 1, c.offset);
    std::vector<int32_t> got, second_step;
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      got.push_back(net.chamber(k).supply_source(1));
      second_step.push_back(net.chamber(k).supply_source(2));
    }
    EXPECT_EQ(got, c.expected) << "case " << c.number;
    EXPECT_EQ(second_step, c.expected) << "case " << c.number;
  }
}

// 1 -(100)- 2 -(50)- 3 -pump- 4, and a valve 4 -(7)- 5.
std::vector<GRAPH_LINK> chain_links() {
  return {{'P', 1, 2, 100.0}, {'P', 2, 3, 50.0}, {'U', 3, 4, 0.0}, {'V', 4, 5, 7.0}};
}

TEST(NetworkShortestPaths, PathWeightsByOption) {
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 5, chain_links());
  net.pipes(1).path_weight = 3.0;
  net.pipes(2).path_weight = 4.0;
  net.valves(1).path_weight = 5.0;
  // Entries: pipes 1, 2; the pump as -1; the valve as pipe count + 1 = 3.
  const DYNAMIC_LIST_OF_INTEGER path = test::integer_list({1, 2, -1, 3});
  struct CASE {
    int32_t option;
    double weight;
  };
  for (const CASE& k : {CASE{1, 157.5}, CASE{2, 12.5}, CASE{3, 0.5}}) {
    EXPECT_EQ(compute_path_weight(net, path, k.option), k.weight) << k.option;
  }
  EXPECT_EQ(compute_path_weight(net, test::integer_list({1, 2, -1}), 1), 150.5);
}

TEST(NetworkShortestPaths, TiesSourcesAndLinkNumbers) {
  // Chamber 3 lies at 10 from both sources 1 and 5: it stays with the first listed source.
  // Source 5 is reached through chamber 4 from source 1 but keeps its own code, and the search
  // does not go through it to chamber 6.
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 7,
                            {{'P', 1, 2, 4.0}, {'P', 2, 3, 6.0}, {'P', 3, 4, 6.0},
                             {'P', 4, 5, 4.0}, {'P', 5, 6, 1.0}, {'V', 7, 7, 1.0}});
  preset_codes(net, 99);
  net.pipes(3).link_number = 42;
  net.valves(1).link_number = 42;
  net.weirs.allocate(1);
  net.weirs(1).link_number = 42;
  compute_shortest_paths(net, test::integer_list({1, 5}), 1, 0);
  std::vector<int32_t> got;
  for (int32_t k = 1; k <= 7; ++k) got.push_back(net.chamber(k).supply_source(1));
  EXPECT_EQ(got, (std::vector<int32_t>{-1, 1, 1, 2, -2, 2, 99}));
  EXPECT_EQ(net.pipes(3).link_number, 3);
  EXPECT_EQ(net.valves(1).link_number, 1);
  EXPECT_EQ(net.weirs(1).link_number, 42);  // not a link of the search
  // The marks are those of the last search: source 5 reaches 6 and 4 and, through 4, chamber 3,
  // which it does not take over (10 is not below 10); links 3, 4 and 5 were taken.
  std::vector<int32_t> marks;
  for (int32_t k = 1; k <= 7; ++k) marks.push_back(net.chamber(k).search_mark);
  EXPECT_EQ(marks, (std::vector<int32_t>{-1, -1, 0, 0, 0, 0, -1}));
  marks.clear();
  for (int32_t i = 1; i <= 5; ++i) marks.push_back(net.pipes(i).search_mark);
  marks.push_back(net.valves(1).search_mark);
  EXPECT_EQ(marks, (std::vector<int32_t>{-1, -1, 0, 0, 0, -1}));

  // Under an option that weighs pipes nothing, the first source takes its whole pump-free part.
  preset_codes(net, 99);
  compute_shortest_paths(net, test::integer_list({1, 6}), 7, 0);
  got.clear();
  for (int32_t k = 1; k <= 7; ++k) got.push_back(net.chamber(k).supply_source(1));
  EXPECT_EQ(got, (std::vector<int32_t>{-1, 1, 1, 1, 1, -2, 99}));

  // An empty source list changes no code; the links are numbered all the same.
  preset_codes(net, 5);
  net.pipes(2).link_number = 42;
  net.valves(1).link_number = 42;
  compute_shortest_paths(net, test::integer_list({}), 1, 0);
  for (int32_t k = 1; k <= 7; ++k) EXPECT_EQ(net.chamber(k).supply_source(1), 5);
  EXPECT_EQ(net.pipes(2).link_number, 2);
  EXPECT_EQ(net.valves(1).link_number, 1);

  // A source that is no chamber stops and leaves every code as it was.
  for (const int32_t bad : {0, 8, -3}) {
    EXPECT_THROW(compute_shortest_paths(net, test::integer_list({1, bad}), 1, 0), ProcessStop)
        << bad;
    for (int32_t k = 1; k <= 7; ++k) EXPECT_EQ(net.chamber(k).supply_source(1), 5) << bad;
  }
}

// The search as its steps stand, on the link list of build_graph_network (slots in link order,
// each link in its upstream then its downstream chamber): candidate paths as lists of signed
// links, weights summed over the whole path when a candidate first stands in the window, the
// window re-sorted with quicksort_doubles_with_two_integers (chambers and former positions
// along) and the paths reordered after it. Codes start at 99; marks of the last search.
struct LITERAL_RESULT {
  std::vector<int32_t> codes, chamber_marks, link_marks, pump_marks;
};

LITERAL_RESULT literal_search(int32_t chambers, const std::vector<GRAPH_LINK>& links,
                              const std::vector<int32_t>& sources, int32_t option) {
  struct LINK {
    int32_t entry, up, down;
  };
  int32_t np = 0, nv = 0, nu = 0;
  for (const GRAPH_LINK& l : links) np += l.kind == 'P', nv += l.kind == 'V', nu += l.kind == 'U';
  std::vector<double> length(size_t(np + nv) + 1, 0.0);
  std::vector<std::vector<LINK>> slots(size_t(chambers) + 1);
  int32_t p = 0, v = 0, u = 0;
  for (const GRAPH_LINK& l : links) {
    int32_t e = 0;
    if (l.kind == 'P') e = ++p, length[size_t(e)] = l.length;
    if (l.kind == 'V') e = np + ++v, length[size_t(e)] = l.length;
    if (l.kind == 'U') e = -++u;
    slots[size_t(l.upstream)].push_back({e, l.upstream, l.downstream});
    slots[size_t(l.downstream)].push_back({e, l.upstream, l.downstream});
  }
  const auto path_weight = [&](const std::vector<int32_t>& path) {
    double w = 0.0;
    for (int32_t e : path) w += e < 1 ? 0.5 : (option == 1 ? length[size_t(e)] : 0.0);
    return w;
  };
  LITERAL_RESULT r;
  r.codes.assign(size_t(chambers), 99);
  std::vector<double> best(size_t(chambers) + 1, 1e41);
  std::vector<int32_t> cmark, lmark, umark;
  for (size_t k = 1; k <= sources.size(); ++k) {
    const int32_t src = sources[k - 1];
    cmark.assign(size_t(chambers) + 1, -1);
    lmark.assign(size_t(np + nv) + 1, -1);
    umark.assign(size_t(nu) + 1, -1);
    r.codes[size_t(src - 1)] = -static_cast<int32_t>(k);
    cmark[size_t(src)] = 0;
    std::vector<std::vector<int32_t>> paths;
    std::vector<double> weights;
    std::vector<int32_t> targets;
    int32_t pending = 0;
    std::vector<int32_t> current;
    const auto add = [&](int32_t n) {
      for (const LINK& l : slots[size_t(n)]) {
        const int32_t target = cmark[size_t(l.up)] == -1     ? l.up
                               : cmark[size_t(l.down)] == -1 ? l.down
                                                             : 0;
        if (target == 0) continue;
        ++pending;
        paths.push_back(current);
        paths.back().push_back(l.entry);
        weights.push_back(1e41);
        targets.push_back(target);
      }
    };
    add(src);
    int32_t q = 1;
    while (pending > 0) {
      const auto size = static_cast<int32_t>(paths.size());
      for (int32_t i = q; i <= size; ++i) {
        if (weights[size_t(i - 1)] == 1e41) weights[size_t(i - 1)] = path_weight(paths[size_t(i - 1)]);
      }
      std::vector<int32_t> former(size_t(size), 0);
      for (int32_t i = q; i <= size; ++i) former[size_t(i - 1)] = i;
      quicksort_doubles_with_two_integers(q, q + pending - 1, weights.data(), targets.data(),
                                          former.data(), size, size, size);
      std::vector<std::vector<int32_t>> copy = paths;
      for (int32_t i = q; i <= size; ++i) copy[size_t(i - 1)] = paths[size_t(former[size_t(i - 1)] - 1)];
      paths = copy;
      const int32_t n = targets[size_t(q - 1)];
      const double d = weights[size_t(q - 1)];
      const int32_t last = paths[size_t(q - 1)].back();
      cmark[size_t(n)] = 0;
      (last < 1 ? umark[size_t(-last)] : lmark[size_t(last)]) = 0;
      const bool is_source = std::find(sources.begin(), sources.end(), n) != sources.end();
      if (!is_source && d < best[size_t(n)]) {
        best[size_t(n)] = d;
        r.codes[size_t(n - 1)] = static_cast<int32_t>(k);
        current = paths[size_t(q - 1)];
        add(n);
      }
      --pending;
      ++q;
    }
  }
  if (!sources.empty()) {
    r.chamber_marks.assign(cmark.begin() + 1, cmark.end());
    r.link_marks.assign(lmark.begin() + 1, lmark.end());
    r.pump_marks.assign(umark.begin() + 1, umark.end());
  }
  return r;
}

// Codes and the chambers' marks as the literal search leaves them, over random networks whose
// short lengths (and, under option 3, weightless pipes and valves) give many equal weights.
TEST(NetworkShortestPaths, CodesMatchTheLiteralSearchWithManyEqualWeights) {
  std::mt19937 rng(4417);
  int32_t cases = 0;
  for (int32_t c = 0; c < 400; ++c) {
    const int32_t chambers = 4 + static_cast<int32_t>(rng() % 9);
    std::vector<GRAPH_LINK> links;
    const int32_t link_count = chambers + static_cast<int32_t>(rng() % uint32_t(chambers + 1));
    for (int32_t j = 0; j < link_count; ++j) {
      const uint32_t r = rng() % 10;
      const char kind = r < 7 ? 'P' : (r < 9 ? 'V' : 'U');
      const int32_t a = 1 + static_cast<int32_t>(rng() % uint32_t(chambers));
      const int32_t b = 1 + static_cast<int32_t>(rng() % uint32_t(chambers));
      // One case in eight has lengths of -0.5 to 1: links of no weight and below 0.
      const double shift = c % 8 == 5 ? 1.0 : 0.0;
      links.push_back({kind, a, b, kind == 'U' ? 0.0 : 0.5 * (1 + rng() % 4) - shift});
    }
    std::vector<int32_t> sources;
    const int32_t source_count = 1 + static_cast<int32_t>(rng() % 3);
    for (int32_t k = 0; k < source_count; ++k) {
      sources.push_back(1 + static_cast<int32_t>(rng() % uint32_t(chambers)));
    }
    const int32_t option = c % 4 == 3 ? 3 : 1;
    NETWORK_BERNOULLI net;
    test::build_graph_network(net, chambers, links);
    preset_codes(net, 99);
    compute_shortest_paths(net, test::integer_list(sources), option, 0);
    const LITERAL_RESULT want = literal_search(chambers, links, sources, option);
    LITERAL_RESULT got;
    for (int32_t k = 1; k <= chambers; ++k) {
      got.codes.push_back(net.chamber(k).supply_source(1));
      got.chamber_marks.push_back(net.chamber(k).search_mark);
    }
    for (int32_t i = 1; i <= net.pipe_count; ++i) got.link_marks.push_back(net.pipes(i).search_mark);
    for (int32_t i = 1; i <= net.valve_count; ++i) got.link_marks.push_back(net.valves(i).search_mark);
    for (int32_t i = 1; i <= net.pump_count; ++i) got.pump_marks.push_back(net.pumps(i).search_mark);
    EXPECT_EQ(got.codes, want.codes) << "case " << c;
    EXPECT_EQ(got.chamber_marks, want.chamber_marks) << "case " << c;
    // The links' marks are the searches' scratch: the candidates of one weight are taken in
    // heap order, not in the order the Part's re-sorted window reverses them into, and a link
    // between two chambers reached at one weight may be marked where the window leaves it
    // unmarked. The codes and the chambers' and pumps' marks do not depend on it.
    EXPECT_EQ(got.pump_marks, want.pump_marks) << "case " << c;
    ++cases;
  }
  EXPECT_EQ(cases, 400);
}

// Head-loss weights: every link is evaluated at the mean absolute discharge over all pipes,
// valves and steps.
TEST(NetworkShortestPaths, HeadLossWeightsUseTheNetworkMeanDischarge) {
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 3, {{'P', 1, 2, 100.0}, {'P', 2, 3, 300.0}, {'V', 3, 1, 2.0}},
                            2);
  const double q[3][2] = {{0.01, -0.03}, {0.02, 0.02}, {-0.03, 0.01}};
  for (int32_t t = 1; t <= 2; ++t) {
    net.pipes(1).discharge(t) = q[0][t - 1];
    net.pipes(2).discharge(t) = q[1][t - 1];
    net.valves(1).discharge(t) = q[2][t - 1];
  }
  // The graph leaves the valve's section unset: give it that of its diameter, or its weight
  // would be infinite whatever the formula.
  net.valves(1).area = 0.25 * 3.141592653589793 * net.valves(1).diameter * net.valves(1).diameter;
  ASSERT_GT(net.valves(1).area, 0.0);
  // (0.06 / 3 + 0.06 / 3) / 2
  const double mean = compute_head_loss_weights(net);
  EXPECT_TRUE(test::close(mean, 0.02, 1e-15, 1e-12));
  const double lambda = net.pipes(1).compute_pipe_friction_coefficient(0.02);
  EXPECT_GT(lambda, 0.0);
  EXPECT_TRUE(test::close(net.pipes(1).path_weight, lambda * 100.0 / std::pow(0.2, 5), 0, 1e-12));
  // The fifth power is an integer power, d (d^2)^2, which for 0.2 differs from pow(0.2, 5) in
  // its last bit: equal weights of two sources must stay equal to the bit.
  ASSERT_EQ(net.pipes(1).diameter, 0.2);
  EXPECT_EQ(net.pipes(1).path_weight, lambda * 100.0 / (0.2 * ((0.2 * 0.2) * (0.2 * 0.2))));
  // Same diameter and roughness: the weights stand as the lengths.
  EXPECT_TRUE(test::close(net.pipes(2).path_weight, 3.0 * net.pipes(1).path_weight, 0, 1e-12));
  VALVE& v = net.valves(1);
  const double lv = v.compute_pipe_friction_coefficient(0.02);
  EXPECT_TRUE(test::close(v.path_weight, lv * 2.0 / v.diameter * 0.02 * 0.02 / (v.area * v.area),
                          0, 1e-12));
  EXPECT_TRUE(std::isfinite(v.path_weight));
  // Option 2 then gives chamber 2 to source 3 only when its weight is strictly lower.
  preset_codes(net, 99);
  compute_shortest_paths(net, test::integer_list({1, 3}), 2, 0);
  const int32_t nearer = net.pipes(1).path_weight < net.pipes(2).path_weight ? 1 : 2;
  EXPECT_EQ(net.chamber(2).supply_source(1), nearer);
}

// A source writes -(offset + k) whatever that number is: with the offset -1 the first source's
// code is 0, which replaces the code the chamber held, and the second's is -1.
TEST(NetworkShortestPaths, SourceCodeOfZeroIsWritten) {
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 4, {{'P', 1, 2, 1.0}, {'P', 3, 4, 1.0}});
  preset_codes(net, 99);
  compute_shortest_paths(net, test::integer_list({1, 3}), 1, -1);
  std::vector<int32_t> got;
  for (int32_t k = 1; k <= 4; ++k) got.push_back(net.chamber(k).supply_source(1));
  EXPECT_EQ(got, (std::vector<int32_t>{0, 1, -1, 2}));
}

// The valve weight squares the mean discharge before it multiplies: lambda L / D Q^2 / A^2 with
// Q^2 = Q Q, so that equal valves of two sources keep equal weights to the bit.
TEST(NetworkShortestPaths, ValveHeadLossWeightSquaresTheMeanFirst) {
  for (const double q : {0.0114, 0.0142, 0.0149, 0.0233, 0.0371}) {
    NETWORK_BERNOULLI net;
    test::build_graph_network(net, 2, {{'V', 1, 2, 2.0}}, 1);
    net.valves(1).discharge(1) = q;
    net.valves(1).area = 0.0314159;
    const double mean = compute_head_loss_weights(net);
    ASSERT_EQ(mean, q);
    VALVE& v = net.valves(1);
    const double lv = v.compute_pipe_friction_coefficient(mean);
    EXPECT_EQ(v.path_weight, lv * 2.0 / v.diameter * (mean * mean) / (v.area * v.area)) << q;
  }
}

}  // namespace
}  // namespace nolt
