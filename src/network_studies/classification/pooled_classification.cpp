#include "network_studies/classification/pooled_classification.hpp"

#include <algorithm>
#include <string>

#include "core/console/stop.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"

namespace nolt {

Array1<int32_t> compute_group_bounds(int32_t group_count, int32_t total, std::string_view origin) {
  if (group_count < 1) {
    stop("The classification needs at least one group, not " + integer_to_text(group_count) +
         (origin.empty() ? std::string() : " (" + std::string(origin) + ")"));
  }
  Array1<int32_t> bounds(group_count);
  // Single precision, as the groups have always been cut.
  for (int32_t k = 1; k <= group_count; ++k) {
    const float share = static_cast<float>(k) / static_cast<float>(group_count);
    bounds(k) = static_cast<int32_t>(share * static_cast<float>(total));
  }
  return bounds;
}

void classify_pooled_samples(SAMPLE_POOL& pool, int32_t group_count, POOLED_CLASSIFICATION& c) {
  const int32_t total = pool.total;
  c.bounds = compute_group_bounds(group_count, total);
  c.boundaries.init_set_of_double();
  c.boundaries.add_list_to_set_of_double(std::max(group_count + 1, 1));
  c.boundaries.add_list_to_set_of_double(std::max(group_count + 1, 1));
  const int32_t n_networks = pool.network_sample_counts.count;
  for (int32_t g = 1; g <= 2; ++g) {
    for (int32_t s = 1; s <= total; ++s) {
      pool.working_networks.values(s) = pool.networks.values(s);
      pool.working_samples.values(s) = pool.samples.values(s);
    }
    DYNAMIC_LIST_OF_DOUBLE& values = pool.values.members(g);
    if (total > 0) {
      quicksort_doubles_with_two_integers(1, total, values.values.data(),
                                          pool.working_networks.values.data(),
                                          pool.working_samples.values.data(), total, total, total);
    }
    DYNAMIC_SET_OF_INTEGERS& groups = c.groups[g - 1];
    groups.init_set_of_integers();
    for (int32_t n = 1; n <= n_networks; ++n) {
      const int32_t count = pool.network_sample_counts.values(n);
      groups.add_list_to_set_of_integers(std::max(count, 1));
      groups.members(n).increase_list_of_integer(count);
    }
    if (total < 1) continue;
    DYNAMIC_LIST_OF_DOUBLE& bounds_list = c.boundaries.members(g);
    bounds_list.add_to_list_of_double(values.values(1));
    // A new group opens at each position that reaches the current group's bound, with the
    // value there as its boundary value (one step at most a position): positions 1 to b1 - 1
    // are group 1, b(k-1) to bk - 1 group k, and the largest sample, at bK = P, group K + 1 on
    // its own, as the study's group and boundary files hold them.
    int32_t k = 1;
    for (int32_t q = 1; q <= total; ++q) {
      if (k <= group_count && q >= c.bounds(k)) {
        ++k;
        bounds_list.add_to_list_of_double(values.values(q));
      }
      groups.members(pool.working_networks.values(q)).values(pool.working_samples.values(q)) = k;
    }
  }
}

}  // namespace nolt
