#pragma once
// Small operations of a network's program around its numbering: the form in which the chamber
// and pipe rows are written, the exchange values of a series' member chambers, a pair of
// values at every step's position of one unknown, the values of the series between two
// evaluated steps, and the release of the per-step work lists.

#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"
#include "core/tables/tabular_values.hpp"
#include "network/model/network.hpp"

namespace nolt {

// The network's evaluation_mode = a; every chamber takes form b (a when absent) and every
// plain pipe form a. The widths are 4 (a pipe in a form of 2 or more: 19); a pipe's width, the
// size of its rows, never falls below what it already holds (a shorter row would lose entries).
void set_network_evaluation_mode(NETWORK_BERNOULLI& network, int32_t a,
                                 std::optional<int32_t> b = std::nullopt);

// Appends from values(p) one value per member chamber of series k: in evaluation mode 1 the
// time step over the chamber's area, in mode 2 minus the inverse of its level-form
// coefficient; nothing in another mode. p and the result are the position after the last
// value written.
int32_t get_exchange_values(const NETWORK_BERNOULLI& network, Array1<double>& values, int32_t& p,
                            int32_t k);

// X and Y take x and y at the position of unknown q in every evaluated step, for every chamber
// and then every plain pipe that holds q as its unknown.
void store_unknown_values_over_steps(const NETWORK_BERNOULLI& network, int32_t q,
                                     Array1<double>& X, Array1<double>& Y, double x, double y);

// Column 2 of rows v + 1 .. v + H - 1 of a table, interpolated in column 1 between rows v and
// w. Only rows strictly between v and w are rewritten; nothing where w <= v + 1, H < 2, the
// rows are missing or rows v and w share their abscissa.
void interpolate_series_rows(TABULAR_VALUES& table, int32_t v, int32_t w, int32_t H);

// Every series that controls an unknown: the rows between each pair of consecutive evaluated
// steps (time_step_index of steps i and i + 1) by interpolate_series_rows with the period's
// steps_per_period.
void interpolate_series_between_steps(NETWORK_BERNOULLI& network);

// Releases step_counts and the structure key lists.
void free_network_work_lists(NETWORK_BERNOULLI& network);

}  // namespace nolt
