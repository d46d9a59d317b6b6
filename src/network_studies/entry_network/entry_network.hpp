#pragma once
// The entry network of the second client network: the network that carries the demand of a
// complete reference network through its two inlet nodes, its preparation from a reference
// network, the demand configuration of one of its simulations and its Monte Carlo run.
//
// How the exchanges of a chamber sit in the network model: the chamber's exchange names
// (exchange_names, 1 to exchange_name_count) name the pattern tables attached to it, with one
// weight each in exchange_factor (a client group's weight is its client count); its link
// positions 1 to link_count are its exchanges as the equations read them, a position being
// free when it holds neither a pipe nor a pump; the share of free position e is
// exchange_base(e), its multiplier at step t *link_values(e, t), and the chamber's base demand
// its demand_coefficient. The network's pattern tables are its exchange series (1 to
// exchange_count), of which a table's tag is its position and user_code 2 its kind.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/params/generic_parameters.hpp"
#include "network/model/network.hpp"

namespace nolt {

// ---- The entry network ----

// The scale of the inlet patterns: the client total of the network the patterns were made for.
inline constexpr double entry_network_client_total = 16646.0;

// What the preparation takes from the study file (presets in place).
struct ENTRY_NETWORK_SETTINGS {
  std::string reference_network = "Brindel_Original";
  std::string entry_network = "Ostmere_Rough";
  std::string export_network = "Ostmere";
  std::array<std::string, 2> inlet_nodes{"X", "X"};
  int32_t special_leakages = 0;  // exactly 1 adds the leakage pattern
};

// Reads the six keys (group "General" for the reference network, "Ostmere" for the others).
ENTRY_NETWORK_SETTINGS read_entry_network_settings(DYNAMIC_LIST_OF_GROUP& parameters);

// The four options the entry network is imported with, written into the set: its first group
// becomes the only one, named "Active options", with the parameters it held, and
// "Number of imposed exchanges for each junction" is N + 1 for N reference pattern tables.
void set_entry_network_options(DYNAMIC_LIST_OF_GROUP& parameters, int32_t pattern_tables);

// Steps 5 to 11 on two imported networks: the reference pattern tables copied into the entry
// network (column 3 the row number), the leakage pattern when asked for, every chamber's
// exchanges rebuilt from its namesakes in the reference network (the inlet nodes from the
// chambers "Brindel" and "Orlhain"), and the patterns of the inlet nodes scaled by the copied
// client total D over 16646. Returns D. An inlet node or client chamber that is not found
// takes part in nothing.
double build_entry_network(NETWORK_BERNOULLI& reference, NETWORK_BERNOULLI& entry,
                           const ENTRY_NETWORK_SETTINGS& settings);

// Study code 20: both networks imported, the entry network built and written as the folder
// "Export Ostmere network" (whole: the earlier folder stays until the new one is complete).
// The study parameter set keeps the options written into it.
void prepare_ostmere_entry_network(DYNAMIC_LIST_OF_GROUP& parameters);

// ---- One simulation's demand ----

// The shares of every chamber but the inlets (i1, i2) among the free exchanges that follow
// its first free one, drawn from `sample` at `position`, the network's demand per step summed
// into Q(1..n), and -r Q(t), -(1 - r) Q(t) put into rows 1..n of column 2 of the entry tables
// p1 and p2 (r the next sample value of each step); `position` ends past the values read.
// A draw that would read past the sample, or leaves fewer than 5 of its 3 M N values, starts
// again from position 1 (also before the split of step 3); F values that sum to 0 give equal
// shares 1/F. Entry tables that are not set, or shorter than n rows, and a sample shorter
// than n values stop with a message naming them.
void draw_demand_configuration(NETWORK_BERNOULLI& network, const Array1<double>& sample,
                               int32_t simulations, int32_t& position, int32_t n, int32_t i1,
                               int32_t i2, int32_t p1, int32_t p2);

// ---- The Monte Carlo run ----

// The stored results of the simulations, by memory directory: 1 chamber heads (24 x N x M),
// 2 pipe discharges (24 x P x M), 3 exchange coefficients (3 x N x M), 4 reservoir start
// volumes (R x M). A directory that is not present keeps its array empty.
struct ENTRY_NETWORK_RESULTS {
  std::array<int32_t, 4> present{0, 0, 0, 0};
  Array3<double> heads, discharges, coefficients;
  Array2<double> start_volumes;
};

// The results of the simulations are stored, written and collected by the phased study's
// routines (src/network_studies/phased): `store_chamber_results_of_sample`,
// `close_study_result_files` and `collect_phase_results`, on these arrays.

// The four memory directories of an entry network: its directory text followed directly by
// "Memory_Directory\", "Memory_Directory_Pipe\", "Memory_Directory_Exch\" and
// "Mem_Dir_Prev_Chmbrs\".
std::array<std::string, 4> entry_memory_directories(std::string_view prefix);

// The load day of a simulation by the reservoir heads: for every reservoir the first day k + 1
// (k = 1 .. d - 1) whose head at step 24 (k + 1) is within 0.02 of the head at step 24 k,
// 5000 when none; the largest over the reservoirs (INT32_MIN without reservoirs).
int32_t verified_load_day(const NETWORK_BERNOULLI& network, int32_t d,
                          Array1<int32_t>& reservoir_days);

// Days 2 to D made copies of day d (d from 2 to D, D the whole days of the horizon): the
// reservoirs' volumes (levels recomputed, stored volume the volume at the end of day d - 1),
// every chamber's heads and the pipes' discharges (previous discharge the one at the end of
// day d - 1). Steps past 24 D keep their values.
void extend_from_load_day(NETWORK_BERNOULLI& network, int32_t d, int32_t days);

// Study code 21: M = "Number of Ostmere simulations" simulations of the entry network, each
// with its demand configuration, solved, made periodic from its load day and stored; the
// results written into the memory directories that exist. Stops, naming key and value, for an
// absent inlet node name or one that no chamber bears, and for a network without optimisation
// problem.
void test_monte_carlo_ostmere_network(DYNAMIC_LIST_OF_GROUP& parameters);
// The same study under its name in the study table.
inline void run_ostmere_phased_simulations(DYNAMIC_LIST_OF_GROUP& parameters) {
  test_monte_carlo_ostmere_network(parameters);
}

}  // namespace nolt
