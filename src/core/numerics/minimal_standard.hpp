#pragma once
// The process-wide pseudo-random state: one 32-bit integer, 1 when the library is loaded and
// never reseeded by the system, advanced by the minimal standard generator
// x <- 48271 x mod (2^31 - 1). Seeds of the statistical streams and the plain uniform numbers
// of the other subsystems are taken from this one sequence, under a lock.

#include <cstdint>

namespace nolt {

// Advances the state and returns the new value, in [1, 2^31 - 2].
int32_t minimal_standard_next();

// The new state times 2^-31, in double precision: in (0, 1).
double minimal_standard_uniform();

// The new state times 2^-31 in single precision; where that product rounds to 1.0 the largest
// single value below 1 is returned, so the result is always in [0, 1).
float minimal_standard_uniform_float();

// The current state, without advancing it.
int32_t minimal_standard_state();

// Sets the state (tests only; the system never reseeds). A value outside [1, 2^31 - 2] is
// reduced into that range.
void set_minimal_standard_state(int32_t state);

}  // namespace nolt
