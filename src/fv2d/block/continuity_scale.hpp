#pragma once
// Coefficient 2 of the cells of model codes 6 and 7. Their residual code (13) scales each
// cell's continuity rate by coefficient 2 / g, so a cell whose coefficient 2 is 0 keeps its
// depth whatever its discharges do: every road to a first computed step must give it.

namespace nolt {

class MESH_2D_FV;

// Model code 6 without an array of its own: coefficient 2 of every cell.
inline constexpr double model_6_default_coefficient_2 = 1.0;

// Model code 6: every cell takes coefficient 2 = model_6_default_coefficient_2 and
// coefficient 3 = 0.0, as the set-up from a description gives them without an array.
void set_model_6_default_coefficients(MESH_2D_FV& block);

// Model code 7: every cell takes coefficient 2 = g, which makes the scaled continuity rate the
// plain one. The first step gives it before its projection; a start from a non-zero time,
// which skips the first step, gives it too.
void set_plain_continuity_scale(MESH_2D_FV& block);

}  // namespace nolt
