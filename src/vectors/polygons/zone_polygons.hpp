#pragma once
// Outlines of a zone from an unordered set of straight segments: segment ends that coincide
// within a tolerance are matched, segments are chained end to end, chains that come back to
// their start become closed rings, and the open pieces left are joined where they meet: exactly
// first, then within the tolerance, as ends that neighbouring cells give to rounding do.
// A patch of grid cells becomes a zone this way, from the sides of its cells that face cells
// outside it.
//
// Also the releases of a zone's vectors and of all the zones of a set.

#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

// Appends to the zone's plain vectors the outlines built from n points, two per segment:
// points(i, 1..2) = x and y, ends(i, 1) = the segment number (1 to n / 2), ends(i, 2) = 1 for
// its start, 2 for its end. Each segment number must come once with each end number; a
// contract that is not kept stops with a message. Both arrays are sorted in place: x ascending,
// then y ascending within each run of x values equal within the tolerance (the x column itself
// is not carried by that second sort).
//
// Where every end has a partner (and force_open is not set) the chains come out as closed rings
// in the direction of their segments, and the pieces that meet at corners shared by several
// rings are joined into rings afterwards, never one piece against the direction of another that
// follows its segments; otherwise every chain is an open vector, one that comes back to its
// start ending on a copy of its first vertex. No point: the zone is left as it is; a single
// segment: one vector holding its first point only.
void build_zone_polygons(ZONE& zone, Array2<double>& points, Array2<int32_t>& ends, int32_t n,
                         double tolerance, std::optional<bool> force_open = std::nullopt);

// Releases the zone's vectors and vectors with values and empties both lists, unless the zone
// is held by more than one zone list. A vector another list still holds stays alive there.
void release_zone_vectors(ZONE& zone);

// Releases every zone of the set that no other set holds (with its vectors); a zone held
// elsewhere only loses this set's hold. The set is left empty, its sort grid released with the
// records it designated.
void release_all_zones(ZONES& set);
// The same release under the name the network preparation code uses.
inline void release_zone_list(ZONES& set) { release_all_zones(set); }

}  // namespace nolt
