#include "geometry/triangles/triangles.hpp"

namespace nolt {

void SURFACE::build_voronoi_diagram(const HEADER_NOLT_ARRAY&, ZONE*, ZONES*) {}

}  // namespace nolt
