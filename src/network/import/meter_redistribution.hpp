#pragma once
// Meter redistribution of a tree network before the network object is built: every pipe takes
// a class from its client count, pipes of a class above the minimum level are dropped where the
// tree allows it, and the meters and simplified-chamber records of the junctions they served
// move to the junction where the kept network continues. The outcome is the list "Unused_MC.I"
// and the alternative junction files "ConsMet_Alt.I", "BC_Wtr_Exch_Alt.S" and
// "SimplChmbrs_Alt.spl" under "Extra_data_Junctions"; a later import that finds the list
// replays it and reads the alternative files instead.
//
// A vertex's consumer group (its entry in the four junction sets, 0 for none) is its `mark`.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "network/preparation/consumer_groups.hpp"
#include "network/preparation/element_marks.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

void build_meter_exchange_files(TREE_ZONES& tree_set, std::string_view client_count_file,
                                std::vector<double>& class_thresholds, int32_t& minimum_level,
                                std::vector<double>& class_fractions, JUNCTION_EXTRA_DATA& data,
                                std::string_view network_directory, int32_t loop_option,
                                std::string_view special_pipe, std::string_view special_node,
                                int32_t special_index);

// One pipe: a leaf whose free end is a junction goes with its meters moved to its kept end; an
// inner pipe whose cut leaves a removable part (no reservoir, every class above the minimum
// level) goes with that part, whose meters are gathered at the junction on the kept side.
void remove_vector_and_move_meters(TREE_ZONES& tree_set, VECTOR& v, JUNCTION_EXTRA_DATA& data,
                                   int32_t minimum_level, int32_t special_index,
                                   std::string_view special_pipe, ELEMENT_MARKS& marks);
void remove_leaf_and_move_meters(TREE_ZONES& tree_set, VECTOR& v, VERTEX& from, VERTEX& to,
                                 const SEGMENT_PTR& free_end, TREE_NODE* kept_node,
                                 JUNCTION_EXTRA_DATA& data, int32_t minimum_level,
                                 int32_t special_index, std::string_view special_pipe,
                                 ELEMENT_MARKS& marks);
void merge_tree_meters_into_group(TREE_ZONES& tree_set, int32_t tree, JUNCTION_EXTRA_DATA& data,
                                  int32_t target, std::string_view special_pipe,
                                  int32_t special_index);

// The data lines of the kept junctions, tree by tree and node by node (mode 1 counts only,
// mode 2 also writes): " name,consumption", " name,exchange" and " name,chamber,value".
void write_junction_entries(const TREE_ZONES& tree_set, std::string& meter_file,
                            std::string& exchange_file, std::string& chamber_file,
                            const JUNCTION_EXTRA_DATA& data, int32_t& meter_lines,
                            int32_t& chamber_lines, int32_t mode, std::string_view special_pipe,
                            std::string_view special_node);

}  // namespace nolt
