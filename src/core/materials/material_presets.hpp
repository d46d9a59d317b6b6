#pragma once
// The 24 numbered lighting materials of drawn surfaces, in the form the immediate-mode
// material calls take: ambient, diffuse and specular colours (red, green, blue, alpha in
// 0..1) and a shininess exponent in 0..128.

#include <cstdint>

namespace nolt {

// Fills the three colours and the shininess of preset 1..24 and returns the shininess. The
// alpha components stay 0. A number outside 1..24 leaves every output at 0.
float get_material_preset(int32_t preset, float ambient[4], float diffuse[4], float specular[4],
                          float& shininess);

}  // namespace nolt
