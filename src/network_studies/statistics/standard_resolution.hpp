#pragma once
// The standard resolution of the progressive-statistics study: every demand configuration of
// the share sample solved once on one of T network copies (thread t on copy t + 1, through the
// problem that copy owns), one result per reservoir (the population standard deviation of its
// 24 hourly heads of the last simulated day), optionally spilled to the chamber spill files.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "core/params/generic_parameters.hpp"
#include "network/model/network.hpp"
#include "network_studies/shares/site_shares.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {

// What a configuration's solve changes on a copy, as the copy held it before its first
// configuration: the discharges of pipes, valves and pumps, every chamber's heads, the
// reservoirs' volumes, start volumes and air state, the pipes' previous discharges, the
// network's own copies of its exchange series, the demands the carry-over turns (column 2 of
// the tables of the exchange patterns and of the exchange series, by slot, and every
// chamber's demand multipliers), so that every configuration starts from the same demands,
// and the count of optimisation steps, which places each step's results in the series.
struct STUDY_COPY_STATE {
  Array2<double> pipes, heads, pumps;
  int32_t solve_counter = 0;
  std::vector<Array1<double>> valves, previous_discharges;
  std::vector<std::array<Array1<double>, 6>> reservoirs;
  Array1<TABULAR_VALUES> exchange_copies;
  std::vector<Array1<double>> pattern_values, series_values;  // empty for an empty slot
  std::vector<Array2<double>> demand_multipliers;
};
STUDY_COPY_STATE keep_study_copy_state(const NETWORK_BERNOULLI& network);
void restore_study_copy_state(NETWORK_BERNOULLI& network, const STUDY_COPY_STATE& state);

// The network copies of a study, one per thread, with the pattern entries of each and the
// state each held before it solved its first configuration.
struct STUDY_NETWORK_COPIES {
  std::vector<std::unique_ptr<NETWORK_BERNOULLI>> networks;
  std::vector<SITE_PATTERN_ENTRIES> entries;
  std::vector<STUDY_COPY_STATE> prepared;
  int32_t size() const { return static_cast<int32_t>(networks.size()); }
  NETWORK_BERNOULLI& copy(int32_t i) { return *networks[static_cast<size_t>(i - 1)]; }
};

using STUDY_INDEX_ARRAY = std::array<int32_t, 12>;

// Appends `count` copies imported from the folder with the options (none when null).
void import_study_copies(STUDY_NETWORK_COPIES& copies, std::string_view folder, int32_t count,
                         DYNAMIC_LIST_OF_GROUP* options);
// The first-state values: the first stored volume of every reservoir (0 when it has none).
Array1<double> reservoir_first_states(const NETWORK_BERNOULLI& network);

// The draw step of a sampling method: 11 for method 1, 6 above it, 0 at or below 0.
int32_t share_draw_step(int32_t method);

// The population standard deviation of entries 1 to 24 of the series, accumulated term by term.
double chamber_head_deviation(const Array1<double>& heads);

// Every chamber's pattern entries, one per exchange link in slot order, with no flag set and
// share 1.0.
void build_site_pattern_entries(const NETWORK_BERNOULLI& network, SITE_PATTERN_ENTRIES& entries);
// The shares of the pattern entries become the base demands of the exchange links they stand
// for (the n-th exchange link of a chamber takes the share of its n-th entry).
void apply_site_pattern_entries(NETWORK_BERNOULLI& network, const SITE_PATTERN_ENTRIES& entries);

// Solves configurations 1 .. N (configuration k reads the index entries plus (k - 1) s) on T
// threads; results is NR x N (allocated here); the index array is advanced by N s. Save
// strategy 1 writes the chamber spill files, record k of each being configuration k. Fewer
// than 24 used steps stop. Every configuration starts from its copy's prepared state (taken
// at the copy's first configuration), so that no result depends on which configurations a
// copy solved before, nor on T. A configuration whose solve ends with a status other than
// 0, 1 or 3 holds in its column the state the solver stopped at, which is no result: it is
// counted in one WARNING line, flagged 0 in the spill files and, with `solved`, marked 0 at
// entry k - 1 (1 for a configuration that solved), so that the statistics leave it out.
void standard_resolution(STUDY_NETWORK_COPIES& copies, int32_t threads, int32_t n,
                         SAMPLE& point_sample, SAMPLE& weight_sample, STUDY_INDEX_ARRAY& index,
                         const Array1<double>& pipe_starts, const Array1<double>& node_starts,
                         const Array1<double>& first_states, const Array1<std::string>& names,
                         const Array1<double>& values, std::string_view linear_solver,
                         Array2<double>& results, int32_t method, int32_t save_strategy,
                         std::vector<char>* solved = nullptr);

// The configurations that solved, in configuration order (all of 1 .. N when no flag is
// given); and the columns of those configurations, the kept results.
std::vector<int32_t> solved_configurations(int32_t n, const std::vector<char>* solved);
Array2<double> solved_columns(const Array2<double>& results, const std::vector<int32_t>& kept);

}  // namespace nolt
