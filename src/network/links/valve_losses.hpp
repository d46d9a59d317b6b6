#pragma once
// Singular (local) loss coefficients xi of fittings as functions of their relative opening x;
// xi multiplies V|V| / (2g) in a link's head loss. The gate, butterfly and globe valves follow
// tabulated curves, interpolated linearly on x_i < x <= x_(i+1); x = 0 gives the valve's
// closed value and any other x outside (0, 1] gives 0.

#include <cstdint>

#include "core/containers/array.hpp"

namespace nolt {

// Concentric bends lose nothing at any opening.
double concentric_bend_loss_coefficient(int32_t section_kind, double x);
// Section kind -1 (a given area) has its own curve; closed value 10000.
double gate_valve_loss_coefficient(int32_t section_kind, double x);
// Section kind -1 has its own curve; closed value 0.
double butterfly_valve_loss_coefficient(int32_t section_kind, double x);
// One curve for every section kind; closed value 1000.
double globe_valve_loss_coefficient(int32_t section_kind, double x);
// a x^b with a, b the first two coefficients, for a circular section (kind 1); 0 otherwise.
double needle_valve_loss_coefficient(int32_t section_kind, const Array1<double>& coefficients,
                                     double x);

}  // namespace nolt
