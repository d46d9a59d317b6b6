#pragma once
// Operations across all the zones of a zone set: an exploded copy as a tree set, which vector
// list the set uses, the unflagging of vectors whose first segment repeats another's, and the
// vertex nearest to a point.

#include <cstdint>
#include <memory>
#include <optional>

#include "vectors/model/vector_model.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

// A new tree set (no tree built) with one zone per zone of the set, each made of the two-point
// pieces of the zone's vectors in use (ZONE::explode_zone_into_segments). The caller owns it.
std::unique_ptr<TREE_ZONES> copy_zones(const ZONES& set);

// True when the set is to be read through its vectors with values: it holds only those, or,
// holding both kinds (reported, with a pause), more of them than plain vectors.
bool check_zone_vector_kinds(const ZONES& set);

// In zone then vector order, a vector in use stays in use only when no other vector in use of
// the same kind has the same first segment (either way round, within 1e-8): of a group of such
// vectors the last one keeps its flag. Vectors need two vertices.
void unflag_duplicate_vectors(ZONES& set, bool with_values);
// Whether no other vector in use of the same kind shares the first segment of vector `vector`
// of zone `zone` (1-based positions in the zone list and the chosen list).
bool is_vector_first_segment_unique(const ZONES& set, int32_t zone, int32_t vector,
                                    bool with_values);

// Coincidence in a's dimension (x; x and y; x, y and z): exact, or within 1e-8 with the flag.
bool vertices_coincide(const VERTEX& a, const VERTEX& b, std::optional<bool> tolerance = {});

// The vertex from start (default first) to end (default last) nearest to x, or to (x, y); ties
// keep the earliest. `distance` receives the distance when given. The vector needs a vertex.
VERTEX* nearest_vertex_of_vector(VECTOR& vector, double x, std::optional<double> y = {},
                                 SEGMENT_PTR* start = nullptr, SEGMENT_PTR* end = nullptr,
                                 double* distance = nullptr);
// The vertex of the set nearest to x, or to (x, y), searched in each zone's plain vectors or,
// when it has none, its vectors with values; the object itself, shared. nullptr without vertex.
VERTEX* find_nearest_vertex_in_zones(const ZONES& set, double x, std::optional<double> y = {});

}  // namespace nolt
