#include "network_studies/shares/site_shares.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::vector<double> values_of(const SAMPLE& s) {
  std::vector<double> v;
  for (int64_t i = 1; i <= s.sample_values.size(); ++i) v.push_back(s.sample_values(i));
  return v;
}

std::vector<double> configuration(const SAMPLE& s, int32_t k) {
  const std::vector<double> v = values_of(s);
  return {v.begin() + 6 * (k - 1), v.begin() + 6 * k};
}

constexpr std::array<int32_t, 12> pair_index{1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0};

TEST(SiteShares, RegularGridsOfMethodTwo) {
  const NETWORK_BERNOULLI network;
  SITE_PATTERN_ENTRIES entries;
  struct CASE {
    double step;
    int32_t count;
    std::vector<double> last;
  } cases[] = {{0.5, 27, {1, 0, 1, 0, 1, 0}}, {0.3, 64, {0.9, 0.1, 0.9, 0.1, 0.9, 0.1}}};
  for (const CASE& c : cases) {
    SAMPLE points, weights;
    int32_t count = 5;
    set_site_pattern_shares(network, entries, count, points, weights, true, pair_index, 2, c.step);
    EXPECT_EQ(count, c.count) << c.step;
    EXPECT_EQ(configuration(points, 1), (std::vector<double>{0, 1, 0, 1, 0, 1}));
    EXPECT_TRUE(test::all_close(configuration(points, count), c.last, 1e-15, 0.0)) << c.step;
    // k varies fastest: configuration 2 moves the third group only.
    EXPECT_TRUE(test::all_close(configuration(points, 2),
                                std::vector<double>{0, 1, 0, 1, c.step, 1 - c.step}, 1e-15, 0.0));
    EXPECT_EQ(values_of(weights), std::vector<double>(6 * static_cast<size_t>(count), 1.0));
  }
  SAMPLE points, weights;
  int32_t count = 1;
  ConsoleCapture console;
  EXPECT_THROW(set_site_pattern_shares(network, entries, count, points, weights, true,
                                       pair_index, 2, 0.0),
               ProcessStop);
}

// A grid whose 6 M^3 values no 32-bit count holds (M above 710 points per group: 6 x 711^3
// passes 2^31 - 1) stops naming its step instead of drawing a sample it cannot count.
TEST(SiteShares, GridsBeyondACountStopNamingTheStep) {
  const NETWORK_BERNOULLI network;
  SITE_PATTERN_ENTRIES entries;
  const struct {
    int32_t method;
    double step;
    std::string text;
  } cases[] = {{2, 1e-3, "The regular share grid of step"},
               {2, 1e-300, "The regular share grid of step"},
               {4, 711.0, "The Gauss share grid of step"},
               {4, 1e12, "The Gauss share grid of step"}};
  for (const auto& c : cases) {
    SAMPLE points, weights;
    int32_t count = 1;
    ConsoleCapture console;
    try {
      set_site_pattern_shares(network, entries, count, points, weights, true, pair_index,
                              c.method, c.step);
      ADD_FAILURE() << c.method << " " << c.step << " did not stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message().rfind(c.text, 0), 0u) << e.message();
      EXPECT_NE(e.message().find("710 points per group"), std::string::npos) << e.message();
    }
    EXPECT_EQ(count, 1);
  }
}

TEST(SiteShares, GaussGridOfMethodFourCarriesItsWeights) {
  const NETWORK_BERNOULLI network;
  SITE_PATTERN_ENTRIES entries;
  SAMPLE points, weights;
  int32_t count = 0;
  set_site_pattern_shares(network, entries, count, points, weights, true, pair_index, 4, 3.0);
  ASSERT_EQ(count, 27);
  const double r = std::sqrt(0.6);
  const std::vector<double> nodes{(1 - r) / 2, 0.5, (1 + r) / 2};
  const std::vector<double> gauss{5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t j = 0; j < 3; ++j) {
      for (int32_t k = 0; k < 3; ++k) {
        const int32_t c = 9 * i + 3 * j + k + 1;
        const std::vector<double> x = configuration(points, c), w = configuration(weights, c);
        EXPECT_TRUE(test::all_close(std::vector<double>{x[0], x[2], x[4]},
                                    std::vector<double>{nodes[i], nodes[j], nodes[k]}, 1e-15,
                                    0.0));
        EXPECT_NEAR(w[0] * w[2] * w[4], gauss[i] * gauss[j] * gauss[k], 1e-15) << c;
      }
    }
  }
  // A step below 1 gives no configuration.
  set_site_pattern_shares(network, entries, count, points, weights, true, pair_index, 4, 0.5);
  EXPECT_EQ(count, 0);
}

TEST(SiteShares, RandomDrawsOfMethodsOneAndFive) {
  const NETWORK_BERNOULLI network;
  SITE_PATTERN_ENTRIES entries;
  SAMPLE a, b, wa, wb;
  int32_t count = 3;
  set_minimal_standard_state(1);
  set_site_pattern_shares(network, entries, count, a, wa, true, pair_index, 1, 0.0);
  set_minimal_standard_state(1);
  set_site_pattern_shares(network, entries, count, b, wb, true, pair_index, 1, 0.0);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(a.sample_values.size(), 72);
  EXPECT_EQ(values_of(a), values_of(b));
  EXPECT_EQ(values_of(wa), std::vector<double>(72, 1.0));
  for (const double v : values_of(a)) {
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 1.0);
  }
  SAMPLE five, w5;
  set_site_pattern_shares(network, entries, count, five, w5, true, pair_index, 5, 0.0);
  const std::vector<double> v = values_of(five);
  ASSERT_EQ(v.size(), 36u);
  for (size_t k = 0; k < v.size(); k += 2) EXPECT_EQ(v[k] + v[k + 1], 1.0);
}

// A count whose draw passes the 32-bit values of a sample stops before drawing, naming it.
TEST(SiteShares, DrawsBeyondThirtyTwoBitsStopNamingTheCount) {
  const NETWORK_BERNOULLI network;
  SITE_PATTERN_ENTRIES entries;
  const struct {
    int32_t method;
    int32_t count;
    std::string text;
  } cases[] = {
      {1, 89478486, "The share sample of 89478486 configurations of method 1 needs 2147483664"},
      {3, 178956971, "The share sample of 178956971 configurations of method 3 needs 2147483652"},
      {5, 2147483647,
       "The share sample of 2147483647 configurations of method 5 needs 25769803764"}};
  for (const auto& c : cases) {
    SAMPLE points, weights;
    int32_t count = c.count;
    try {
      set_site_pattern_shares(network, entries, count, points, weights, true, pair_index,
                              c.method, 0.0);
      ADD_FAILURE() << c.method << " " << c.count << " did not stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message().rfind(c.text, 0), 0u) << e.message();
    }
    EXPECT_EQ(points.sample_values.size(), 0);
  }
}

// Chambers of the given names.
void name_chambers(NETWORK_BERNOULLI& network, const std::vector<std::string>& names) {
  network.chamber_slots.allocate(static_cast<int32_t>(names.size()));
  for (size_t k = 0; k < names.size(); ++k) {
    auto c = std::make_unique<CHAMBER>();
    c->name = names[k];
    network.chamber_slots(static_cast<int32_t>(k) + 1) = std::move(c);
  }
  network.chamber_count = static_cast<int32_t>(names.size());
}

TEST(SiteShares, ApplyModeWritesEachGroupsSharesOnItsEligibleEntries) {
  NETWORK_BERNOULLI network;
  name_chambers(network, {"Brindel", "Orlhain", "Vossdal", "Tk1"});
  // The second configuration of a sample: values 7 to 12.
  std::vector<double> flat{9, 9, 9, 9, 9, 9, 0.2, 0.8, 0.5, 0.5, 0.0, 0.0};
  SAMPLE points, weights;
  points.initsample_1D(VectorView<double>(flat.data(), 12));
  std::array<int32_t, 12> index = pair_index;
  for (int32_t& i : index) {
    if (i > 0) i += 6;
  }
  SITE_PATTERN_ENTRIES entries(4, std::vector<SITE_PATTERN_ENTRY>(3));
  entries[0][1].second_flag = true;  // flagged: keeps its share
  entries[0][1].share = 0.7;
  entries[2].resize(5);
  int32_t count = 2;
  ConsoleCapture console;
  set_site_pattern_shares(network, entries, count, points, weights, false, index, 2, 0.0);
  const auto shares = [&](size_t c) {
    std::vector<double> s;
    for (const SITE_PATTERN_ENTRY& e : entries[c]) s.push_back(e.share);
    return s;
  };
  // Brindel: a / (a + b), flagged, b / (a + b), then nothing beyond the group of two.
  EXPECT_TRUE(test::all_close(shares(0), std::vector<double>{0.2, 0.7, 0.8}, 1e-15, 0.0));
  EXPECT_TRUE(test::all_close(shares(1), std::vector<double>{0.5, 0.5, 0.0}, 1e-15, 0.0));
  EXPECT_EQ(shares(2), std::vector<double>(5, 1.0 / 3.0));
  // The other sites' values sum to 0: equal shares, and the WARNING.
  EXPECT_TRUE(test::all_close(shares(3), std::vector<double>{0.5, 0.5, 0.0}, 1e-15, 0.0));
  EXPECT_NE(console.text().find("WARNING: a site group's selected share values sum to 0"),
            std::string::npos);
  // Index entries past the sample stop with the position and the size.
  for (int32_t& i : index) {
    if (i > 0) i += 6;
  }
  try {
    set_site_pattern_shares(network, entries, count, points, weights, false, index, 2, 0.0);
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_EQ(e.message(), "The share configuration reads position 13 of a sample of 12 values");
  }
}

}  // namespace
}  // namespace nolt
