#include "network_studies/classification/pooled_classification.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A pool of the given (head, deviation) samples, one vector per network.
void make_pool(SAMPLE_POOL& pool, const std::vector<std::vector<std::pair<double, double>>>& nets) {
  pool.values.init_set_of_double();
  pool.values.add_list_to_set_of_double(20);
  pool.values.add_list_to_set_of_double(20);
  for (auto* l : {&pool.networks, &pool.working_networks, &pool.samples, &pool.working_samples,
                  &pool.network_sample_counts}) {
    l->init_list_of_integer(10);
  }
  pool.total = 0;
  for (size_t n = 0; n < nets.size(); ++n) {
    int32_t s = 0;
    for (const auto& [h, d] : nets[n]) {
      pool.values.members(1).add_to_list_of_double(h);
      pool.values.members(2).add_to_list_of_double(d);
      pool.networks.add_to_list_of_integer(int32_t(n + 1));
      pool.working_networks.add_to_list_of_integer(-7);  // restored from the kept copy
      ++s;
      pool.samples.add_to_list_of_integer(s);
      pool.working_samples.add_to_list_of_integer(-7);
    }
    pool.network_sample_counts.add_to_list_of_integer(s);
    pool.total += s;
  }
}

std::vector<int32_t> member(const DYNAMIC_SET_OF_INTEGERS& set, int32_t n) {
  std::vector<int32_t> v;
  for (int32_t i = 1; i <= set.members(n).count; ++i) v.push_back(set.members(n).values(i));
  return v;
}
std::vector<double> member(const DYNAMIC_SET_OF_DOUBLE& set, int32_t n) {
  std::vector<double> v;
  for (int32_t i = 1; i <= set.members(n).count; ++i) v.push_back(set.members(n).values(i));
  return v;
}

// One network of P samples: sample s has the head 100 - s (sorted position P + 1 - s) and the
// deviation s / 10 (sorted position s), so that the two kinds sort in opposite orders.
TEST(PooledClassification, GroupsOfEqualSizeBySortedPosition) {
  struct CASE {
    int32_t p, k;
    std::vector<int32_t> bounds;
    std::vector<int32_t> groups_by_position;  // the group of sorted position 1 .. P
    std::vector<int32_t> boundary_positions;  // the sorted positions of the boundary values
  };
  const CASE cases[] = {
      // A group opens where a position reaches the bound; the largest sample is alone in
      // group K + 1.
      {10, 5, {2, 4, 6, 8, 10}, {1, 2, 2, 3, 3, 4, 4, 5, 5, 6}, {1, 2, 4, 6, 8, 10}},
      {4, 1, {4}, {1, 1, 1, 2}, {1, 4}},
      // P < K: group 1 stays empty and the smallest value opens the list twice.
      {3, 5, {0, 1, 1, 2, 3}, {2, 3, 4}, {1, 1, 2, 3}},
      {7, 3, {2, 4, 7}, {1, 2, 2, 3, 3, 3, 4}, {1, 2, 4, 7}},
  };
  for (const CASE& c : cases) {
    std::vector<std::pair<double, double>> samples;
    for (int32_t s = 1; s <= c.p; ++s) samples.emplace_back(100.0 - s, s / 10.0);
    SAMPLE_POOL pool;
    make_pool(pool, {samples});
    POOLED_CLASSIFICATION result;
    classify_pooled_samples(pool, c.k, result);
    const std::string label = "P " + std::to_string(c.p) + " K " + std::to_string(c.k);
    EXPECT_EQ(std::vector<int32_t>(result.bounds.begin(), result.bounds.end()), c.bounds) << label;
    std::vector<int32_t> head_groups(size_t(c.p)), deviation_groups(size_t(c.p));
    for (int32_t s = 1; s <= c.p; ++s) {
      head_groups[size_t(s - 1)] = c.groups_by_position[size_t(c.p - s)];
      deviation_groups[size_t(s - 1)] = c.groups_by_position[size_t(s - 1)];
    }
    EXPECT_EQ(member(result.groups[0], 1), head_groups) << label;
    EXPECT_EQ(member(result.groups[1], 1), deviation_groups) << label;
    std::vector<double> head_bounds, deviation_bounds;
    for (const int32_t q : c.boundary_positions) {
      head_bounds.push_back(100.0 - (c.p + 1 - q));
      deviation_bounds.push_back(q / 10.0);
    }
    EXPECT_EQ(member(result.boundaries, 1), head_bounds) << label;
    EXPECT_EQ(member(result.boundaries, 2), deviation_bounds) << label;
    // The pooled values stay sorted.
    EXPECT_EQ(pool.values.members(1).values(1), 100.0 - c.p) << label;
  }
}

TEST(PooledClassification, SinglePrecisionBounds) {
  const Array1<int32_t> b = compute_group_bounds(12, 108);
  EXPECT_EQ(b(7), 62);  // 7 / 12 in single precision times 108 lies just below 63
  EXPECT_EQ(b(12), 108);
  EXPECT_EQ(b(6), 54);
}

// Samples of three networks are pooled and classified together; each group lands at the
// network and sample it came from.
TEST(PooledClassification, GroupsGoBackToTheirNetworksAndSamples) {
  SAMPLE_POOL pool;
  make_pool(pool, {{{5.0, 0.6}, {1.0, 0.1}}, {{3.0, 0.5}}, {{6.0, 0.2}, {2.0, 0.4}, {4.0, 0.3}}});
  POOLED_CLASSIFICATION result;
  classify_pooled_samples(pool, 3, result);  // bounds 2, 4, 6
  // Heads in order 1, 2, 3, 4, 5, 6: groups 1, 2, 2, 3, 3, 4.
  EXPECT_EQ(member(result.groups[0], 1), (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(member(result.groups[0], 2), (std::vector<int32_t>{2}));
  EXPECT_EQ(member(result.groups[0], 3), (std::vector<int32_t>{4, 2, 3}));
  // Deviations 0.1 .. 0.6 belong to the samples (1,2), (3,1), (3,3), (3,2), (2,1), (1,1).
  EXPECT_EQ(member(result.groups[1], 1), (std::vector<int32_t>{4, 1}));
  EXPECT_EQ(member(result.groups[1], 2), (std::vector<int32_t>{3}));
  EXPECT_EQ(member(result.groups[1], 3), (std::vector<int32_t>{2, 3, 2}));
  EXPECT_EQ(member(result.boundaries, 1), (std::vector<double>{1.0, 2.0, 4.0, 6.0}));
  EXPECT_EQ(member(result.boundaries, 2), (std::vector<double>{0.1, 0.2, 0.4, 0.6}));
}

TEST(PooledClassification, NoSampleAndNoGroup) {
  SAMPLE_POOL pool;
  make_pool(pool, {{}});
  POOLED_CLASSIFICATION result;
  classify_pooled_samples(pool, 5, result);
  EXPECT_EQ(result.boundaries.members(1).count, 0);
  EXPECT_EQ(result.boundaries.members(2).count, 0);
  EXPECT_EQ(result.groups[0].members(1).count, 0);
  for (const int32_t k : {0, -2}) {
    try {
      classify_pooled_samples(pool, k, result);
      ADD_FAILURE() << "no stop for K " << k;
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find("at least one group"), std::string::npos) << e.message();
    }
  }
}

}  // namespace
}  // namespace nolt
