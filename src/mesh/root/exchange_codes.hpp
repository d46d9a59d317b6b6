#pragma once
// The exchange codes every model shares: where the points of an exchange list lie and which
// quantity moves through it. A model acts on the codes it knows and keeps a default of its own
// for the others; the launcher's parameter file names this set ("voir cst_exchange").

#include <cstdint>

namespace nolt::cst_exchange {

// Location codes of a 2D block (the 1D network reads them as its nodes and borders).
inline constexpr int32_t location_cells = -1;    // one point per cell, its centre
inline constexpr int32_t location_borders = -2;  // one point per border, its middle

// Exchange types.
inline constexpr int32_t exchange_unknowns = 1;              // current values of the unknowns
inline constexpr int32_t exchange_infiltration_zones = 3;    // variable-infiltration zones
inline constexpr int32_t exchange_unknowns_in_polygon = 4;   // unknowns, points in a polygon
inline constexpr int32_t exchange_auxiliary_values = 5;      // auxiliary values of the cells
inline constexpr int32_t exchange_unknowns_on_mask = 6;      // unknowns, points on the mask
inline constexpr int32_t exchange_border_values = 7;         // boundary values of the borders
inline constexpr int32_t exchange_auxiliary_values_bis = 8;  // auxiliary values, second use
inline constexpr int32_t exchange_shields_values = 10;       // the four Shields values
inline constexpr int32_t exchange_shields_values_bis = 11;
inline constexpr int32_t exchange_shields_values_ter = 12;
inline constexpr int32_t exchange_tabulated_value = 13;  // the cell's tabulated value
inline constexpr int32_t exchange_shields_values_quater = 14;

inline constexpr bool is_auxiliary_exchange(int32_t type) {
  return type == exchange_auxiliary_values || type == exchange_auxiliary_values_bis;
}
inline constexpr bool is_shields_exchange(int32_t type) {
  return type == exchange_shields_values || type == exchange_shields_values_bis ||
         type == exchange_shields_values_ter || type == exchange_shields_values_quater;
}

}  // namespace nolt::cst_exchange
