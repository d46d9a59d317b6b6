#pragma once
// Network points from outside files and vectors: the reader of named point files (a header
// line, then one point a line as x, y[, z][, name]), the numbering of points against a list of
// known points, and the geometry that links and chambers take from vectors and named points.
//
// A point's number is held in its vertex `id`. A chamber position whose x and y both lie
// within 1e-5 of -1e10 is unknown; a reference point is defined when x, y and z all exceed
// -1e10.

#include <cstdint>
#include <optional>
#include <string_view>

#include "network/model/network.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

// Replaces the list's content (growth increment 1) with the points of the file, each a new
// vertex of three coordinates and number 0 that belongs to the caller (release_listed_vertices):
// two fields x, y (named "NoName"), three x, y, name or four x, y, z, name, z 0 when absent. A
// line of another field count, or whose coordinates are not numbers (with a WARNING naming the
// file and the line), is reported and ends the reading; the points before it stay. A file that
// cannot be read prints "Missing file : " and leaves the list empty.
void read_named_points(DYNAMIC_LIST_OF_VERTEX& points, std::string_view file_name);

// The point takes the number and name of the listed vertex closer than 1e-5 in plan (the last
// such one); without one it is numbered `counter`, named -counter, a copy of it joins the list
// (the caller owns it) and the counter rises by one.
void find_or_add_point(DYNAMIC_LIST_OF_VERTEX& points, VERTEX& point, int32_t& counter);

// Reads the vector file with the attribute folder beside it, to let the reader report on it.
void check_vector_file(std::string_view file_name);

// Gives pipe (kind 1), pump (2) or valve (3) `element` the end points of vector `vector` of the
// zone (zone_id, default the kind), reversed when the reference points say the vector runs the
// other way; end chambers without a position take the ends; a pipe takes the vector's vertices
// as its polyline when it has more than two. A zone id below 1 prints "Problem with ID of zone
// to import coordinates" and changes nothing.
void import_link_geometry(NETWORK_BERNOULLI& network, ZONES& zones, int32_t kind,
                          int32_t vector_index, int32_t element, const VERTEX& start,
                          const VERTEX& end, std::optional<int32_t> zone_id = std::nullopt);

// Chambers take the end points of their links (pipes, then pumps, then valves), then the
// positions of the named points of their kind bearing their names (the last of a name wins);
// the levels of the reservoirs and closed reservoirs follow at every used step.
void place_chambers(NETWORK_BERNOULLI& network, const DYNAMIC_LIST_OF_VERTEX& reservoirs,
                    const DYNAMIC_LIST_OF_VERTEX& junctions,
                    const DYNAMIC_LIST_OF_VERTEX& closed_reservoirs);

// The listed point bearing the chamber's name (the last one), which also becomes the chamber's
// position; without one the unknown point (-1e10, -1e10, -1e10).
VERTEX locate_chamber_point(const DYNAMIC_LIST_OF_VERTEX& points, CHAMBER& chamber);

}  // namespace nolt
