#pragma once
// The logarithmic wall law of the k-epsilon model: u / u* = ln(E y+) / 0.41, with the
// smooth-wall constant E = 9, the wall coordinate y+ = 65 of the first computed point and the
// kinematic viscosity 1e-6 m2/s.

#include <cstdint>

namespace nolt {

inline constexpr double von_karman_constant = 0.41;
inline constexpr double wall_coordinate = 65.0;
inline constexpr double wall_kinematic_viscosity = 1e-6;

// The friction velocity u* (m/s) of the log law u* = 0.41 U / ln(u* y / 1e-6) at a height y
// (m) above the wall for the velocity U (m/s): Newton's method from `start` + 1, stopped when
// two successive values differ by at most 1e-6, or after 100 steps.
double solve_log_law_friction_velocity(double y, double velocity, double start);

// The friction velocity of the wall law at y+ = 65, u* = 0.41 U / ln(585), and the wall
// distance 65 x 1e-6 / u* it stands at, for U > 0; for U <= 0 the distance 1 and u* as it was.
void compute_rough_wall_friction_velocity(double velocity, double& friction_velocity,
                                          double& distance);

}  // namespace nolt
