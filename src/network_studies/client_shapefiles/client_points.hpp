#pragma once
// The point lists of the client shapefiles: a list that releases its points when it goes (also
// when a stop unwinds past it), points made from node positions, and named text values
// appended to a point.

#include <string_view>

#include "core/vertex/vertex.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

// A list of points that it owns: each point owns its vertex and its values.
struct OWNED_POINTS {
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES list;
  OWNED_POINTS();
  ~OWNED_POINTS();
  OWNED_POINTS(const OWNED_POINTS&) = delete;
  OWNED_POINTS& operator=(const OWNED_POINTS&) = delete;
  // A new point at the end with a copy of `position` and no value; returned.
  VERTEX_WITH_VALUES& add_point(const VERTEX& position);
};

// Appends the value `text` named `name` to the point's values, never replacing one.
void append_point_value(VERTEX_WITH_VALUES& point, std::string_view text, std::string_view name);

}  // namespace nolt
