#pragma once
// The first step of a network import: the network vector file with its attributes and its
// trees, the fixed vectors, the counts of the "Patterns" folder, and the reservoir and junction
// node files read into two node lists; with the checks run on what was read (attributes per
// zone, disconnected elements, nodes at the same place).
//
// Node lists: list 1 the reservoirs (kind 1), list 2 the junctions (kind 2); the kind of a list
// is its position. A node is a vertex with values whose vertex holds x, y, z (three
// coordinates), the name, the node number in `key` (0 until the name transfer numbers it) and
// its 1-based position in its node file in `group`.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/text_table.hpp"
#include "core/params/generic_parameters.hpp"
#include "network/model/network.hpp"
#include "vectors/trees/zone_trees.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {

// One ".vecr" or ".jun" node file: a header line, then "x,y", "x,y,name" or "x,y,z,name" per
// line (name "NoName" with two fields); a line of fewer fields ends the list, one of five or
// more prints the file message and ends it. A coordinate or an elevation that is no number, or
// a field of blanks in its place, stops with the node (`node_kind` and its name), the value
// named `elevation` or the coordinate, the file and the line. The list is emptied first
// (increment 1); its vertices with values are the caller's to free
// (deallocate_vertices_with_values).
void read_node_file(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& nodes, std::string_view file,
                    const char* node_kind, const char* elevation);

// "Fixed_Vec.FV" of the folder "Network_Vectors": a count line, then one name per line.
void read_fixed_vectors(DYNAMIC_LIST_OF_CHARACTER& names, std::string_view directory);

// The sub-folders of "Patterns" that are not saved patterns, less the ".vimp" files they hold,
// and the number of those files.
void count_pattern_folders(std::string_view directory, int32_t& exchange_count,
                           int32_t& imposed_volume_count);

// The import step; `directory` and `vectors_name` are replaced by their cleaned forms.
// `success` false: the vector file is missing, or its elements form more than one tree.
void import_reservoirs_and_junctions(TREE_ZONES& network_vectors, DYNAMIC_LIST_OF_GROUP& parameters,
                                     NETWORK_BERNOULLI& network, std::string& directory,
                                     DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                                     DYNAMIC_LIST_OF_CHARACTER& fixed_vectors, bool& success,
                                     int32_t& exchange_count, int32_t& imposed_volume_count,
                                     int32_t& exchanges_imposed, std::string& vectors_name);

// ---- Checks ----

// Lists in `check_file` ("zone,index,name of the vector lacking it,attribute") every attribute
// of the richer of vector 1 and vector i that the other lacks, for each vector whose attribute
// count differs from vector 1's. No file when none differs.
void check_zone_attributes(const ZONE& zone, std::string_view check_file);
// "Disco_elems.txt" in `folder` (cleaned and ended with a separator in place): every tree but
// the main one (the first of the most elements), "Arbre n*" and its number, then one
// "zone,vector" line per element.
void write_disconnected_elements(TREE_ZONES& network_vectors, std::string& folder);
// Numbers each node by its file position, sorts each list by x then y, clears the node numbers
// and reports nodes closer than 1e-5 within a list and across lists.
void check_duplicate_node_coordinates(DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists);

// True for a file of the network vector file's attribute folder that holds attribute values:
// its extension is one kind letter (".D", ".I", ".S"); the folder's other files belong to
// the network readers.
bool is_network_attribute_file(std::string_view file_name);

// The attribute table of a vector of the network vector set: the first value set of its
// vector with values; nullptr for a plain vector.
const DYNAMIC_LIST_OF_PARAM* vector_attributes(const ZONE& zone, int32_t position);

}  // namespace nolt
