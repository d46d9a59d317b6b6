#pragma once
// Operations on the zone sets of network vector files: the branches that touch each tree once,
// the classes of a numeric attribute, the comparison of sub-networks with a reference network,
// and one step of spreading an end point's identity along coinciding vector ends.
//
// An end point's identity is its vertex name and number (the vertex `key`) and the node kind of
// the segment record that holds it (`second_number`).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/containers/sets.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

// Member k lists, for tree k, the negated branch ends that its nodes list once: a branch met
// at both of its ends (or any even number of times) cancels out. The set is rebuilt.
void collect_unpaired_tree_branches(const TREE_ZONES& zones, DYNAMIC_SET_OF_INTEGERS& branches);

// Counts the vectors with values of zone 1 by the real read from their value at position p
// (values closer than 1e-6 are one class, and a value close to two classes counts in both) and
// writes "hydrogramme_diam" in the working folder: one line per class in increasing order, the
// value, a tab and the count.
void write_attribute_histogram(const ZONES& zones, int32_t p);

// The vector's index becomes the position of the last class value closer than 1e-6 to its
// value at position p; unchanged when none is.
void classify_vector_by_value(VECTOR_WITH_VALUES& receiver, int32_t p,
                              const Array1<double>& class_values);

// Appends to the zone a copy of the vector with values: a new vector through new vertices
// (coordinates, names and numbers of the source's) with the source's values.
void append_vector_with_values_copy(ZONE& zone, const VECTOR_WITH_VALUES& source);

// For every vector with values of each listed zone of the source (all zones when none are
// listed), a new zone of the target, named as its source zone, holding a copy of the vector
// (new vertices) with its values.
void create_zone_from_elements(const ZONES& source, ZONES& target,
                               std::optional<std::span<const int32_t>> zone_numbers = std::nullopt);

// Compares the "Network_Vectors.vecz" files of the sub-network directories with the reference
// network's by vector name (first zone only): sub-network i's vectors are written to the
// shapefile "Subnet_Comparisons_" + i in the working folder with one more column, 0 for a
// vector the reference lacks, d when all d sub-networks hold it, 1 otherwise. A sub-network
// whose file holds no zone is reported and gets no shapefile.
void compare_subnetworks(std::string_view reference_directory,
                         const std::vector<std::string>& subnetwork_directories);

// One step of the spreading: for each front reference (zone, signed vector: > 0 its first end,
// <= 0 its last), every other vector with an end point within 1e-5 of that end takes its
// identity there, and is appended to the reached lists as -j when reached at its first end, +j
// at its last (so that the next step starts from its far end). A vector whose in_use flag is set
// is never reached, nor a vector without points; vectors with values only with a filter, when
// one of its (name, value) pairs holds among their values. The front lists are emptied.
void propagate_end_point_names(ZONES& zones, DYNAMIC_LIST_OF_INTEGER& front_zones,
                               DYNAMIC_LIST_OF_INTEGER& front_vectors,
                               DYNAMIC_LIST_OF_INTEGER& reached_vectors,
                               DYNAMIC_LIST_OF_INTEGER& reached_zones,
                               std::optional<int32_t> filter_count = std::nullopt,
                               const std::vector<std::string>* filter_names = nullptr,
                               const std::vector<std::string>* filter_values = nullptr);

}  // namespace nolt
