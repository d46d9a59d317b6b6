#pragma once
// Demand-pattern shares of the three client site groups: the share samples of the
// configurations (build mode) and the shares of one configuration written onto the chambers'
// pattern entries (apply mode). A configuration of methods 2 to 5 is six values, one (share,
// complement) pair per group: "Brindel", "Orlhain", then every other site.

#include <array>
#include <cstdint>
#include <vector>

#include "network/model/network.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {

// One pattern entry of a chamber: two flags (an entry with either set keeps its share) and the
// demand share (1.0 after initialisation).
struct SITE_PATTERN_ENTRY {
  bool first_flag = false;
  bool second_flag = false;
  double share = 1.0;
};
// The pattern entries of every chamber of the network, in chamber order.
using SITE_PATTERN_ENTRIES = std::vector<std::vector<SITE_PATTERN_ENTRY>>;

// The share values the point sample holds per configuration: 24 for method 1, 12 for methods
// 3 and 5, 6 for the grids of methods 2 and 4; 0 for any other method.
int32_t share_values_per_configuration(int32_t method);

// Build mode (`build` true): fills the point and weight samples for the method (1: 24 uniform
// values per configuration, 3: 12, 5: 12 in (t, 1 - t) pairs, 2: the regular grid of step
// `step`, 4: the floor(step)-point Gauss grid on [0, 1] with its weights), and for methods 2
// and 4 replaces `count` by the number of configurations. Apply mode: the shares of the
// configuration whose values the 12 index entries point at go to the eligible entries of
// every chamber ("Vossdal" takes 1/3 on each). A group whose selected values sum to 0 shares
// equally, with one WARNING; an index entry outside the point sample stops.
void set_site_pattern_shares(const NETWORK_BERNOULLI& network, SITE_PATTERN_ENTRIES& entries,
                             int32_t& count, SAMPLE& point_sample, SAMPLE& weight_sample,
                             bool build, const std::array<int32_t, 12>& index, int32_t method,
                             double step);
// The shares of the third group on one chamber's entries: index entries 9 onwards, `group`
// of them. True when the selected values summed to 0 (equal shares then).
bool set_other_site_pattern_shares(const SAMPLE& point_sample,
                                   std::vector<SITE_PATTERN_ENTRY>& chamber,
                                   const int32_t* index_from_9, int32_t group);
// The three-group grid of the points t_1 .. t_m: configuration (i - 1) m^2 + (j - 1) m + k
// holds t_i, 1 - t_i, t_j, 1 - t_j, t_k, 1 - t_k (k fastest).
void build_share_tensor_grid(SAMPLE& sample, const std::vector<double>& points,
                             int32_t pair_width, int32_t m);

}  // namespace nolt
