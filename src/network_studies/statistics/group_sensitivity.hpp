#pragma once
// First-order variance shares of the site groups: for each sensitivity configuration g the
// network is solved again with group g kept at the reference draws and the other groups on
// shifted draws; V(g) = |mean(z y) - mean(y)^2| per chamber, normalised per chamber and
// averaged over the chambers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "network_studies/statistics/standard_resolution.hpp"

namespace nolt {

// The layout of a sampling method: entries used per group and the number of sensitivity
// configurations (method 1 or below: 4 and 11; above: 2 and 3).
struct GROUP_SENSITIVITY_LAYOUT {
  int32_t count = 4;
  int32_t configurations = 11;
};
GROUP_SENSITIVITY_LAYOUT group_sensitivity_layout(int32_t method);

// The base table: entry e of group g is e + (g - 1) count, entries beyond count 0.
STUDY_INDEX_ARRAY group_sensitivity_base(int32_t method);

// The index array of sensitivity configuration g: the base shifted by E = 2 count N, except
// the entries kept at their base values: group g for g <= 3; for method 1 and g = 4 .. 11
// entry g - 3 of the eleven used per configuration.
STUDY_INDEX_ARRAY group_sensitivity_index(int32_t method, int32_t n, int32_t g);

// The shares from the reference results (NR x N) and the frozen results (NR x N x G). With
// `usable` (G x N flags, entry (g - 1) N + k - 1 for configuration k of group g), the means of
// group g run over its usable configurations only: those whose reference and frozen solves
// both succeeded; a group without one adds nothing. `still`, when given, receives the number
// of chambers that add nothing (variances all 0, or not numbers).
std::vector<double> group_variance_shares(const Array2<double>& reference,
                                          const Array3<double>& frozen, int32_t chambers, int32_t n,
                                          int32_t groups,
                                          const std::vector<char>* usable = nullptr,
                                          int32_t* still = nullptr);

// The whole export: G standard resolutions, the shares written one per line to "<network
// name>Sensitivity_<N>_<G>.txt"; the index array is left holding the base table. The grid
// methods 2 and 4 stop (their shifted draws would leave the sample). `reference_solved`
// flags the reference configurations that solved (all when null); a configuration that did
// not solve, in the reference or in a sensitivity resolution, is left out of that group's
// means, with a WARNING giving the configurations each group keeps. Chambers whose results do
// not vary add nothing to the shares: a WARNING counts them (every share is then 0 when no
// chamber varies).
void export_group_sensitivity(STUDY_NETWORK_COPIES& copies, int32_t threads, SAMPLE& point_sample,
                              SAMPLE& weight_sample, int32_t n, STUDY_INDEX_ARRAY& index,
                              const Array1<double>& pipe_starts, const Array1<double>& node_starts,
                              const Array1<double>& first_states,
                              const Array1<std::string>& names, const Array1<double>& values,
                              std::string_view linear_solver, const Array2<double>& reference,
                              int32_t method, const std::vector<char>* reference_solved = nullptr);

}  // namespace nolt
