#pragma once
// The attribute-transfer study: the points of a point shapefile tied to the chambers of one
// network, their correspondence tables written.

#include "core/params/generic_parameters.hpp"

namespace nolt {

// Reads "Type of network", "Attribute file" ("X": nothing to do), "Maximum distance between
// elem in network and attribute" (100), "Definition of the distance for the cut of the domain"
// (300), "Exit file" and "Special parameter" ("X") from group "General" and runs the
// correspondence. With an attribute file, a missing "Type of network" or "Exit file" stops
// with a message naming the key.
void read_attribute_transfer_study(DYNAMIC_LIST_OF_GROUP& parameters);

}  // namespace nolt
