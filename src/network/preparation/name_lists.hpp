#pragma once
// The per-element record files of a network directory and the small file and listing
// utilities of the network preparation.
//
// A name-list file is a count line, then one record per line of two or three comma-separated
// fields, the first naming an element. Junction extra data and consumption meters are such
// files in the folder "Extra_data_Junctions". A vertex's meter field (a meter count, or the
// number of its junction's entry in the four per-junction sets; 0 for none) is its `mark`; the
// node kind of an element end is `second_number` of its end record and a point's number its
// vertex's `key` (the name transfer sets both).

#include <array>
#include <cstdint>
#include <vector>
#include <span>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/containers/sets.hpp"
#include "core/containers/text_table.hpp"
#include "network/model/network.hpp"
#include "vectors/trees/zone_trees.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {

// The table of a name-list file: `rows` rows (the declared count) of three texts without
// trailing blanks, every cell "X" until a record fills it. Only the rows of the records read
// are stored, so that a count line cannot make the table larger than its file; `records` of
// them. Not allocated when the file is missing or empty.
struct NAME_LIST_TABLE {
  bool allocated = false;
  int32_t rows = 0;
  int32_t records = 0;
  std::vector<std::array<std::string, 3>> filled;
  const std::string& cell(int32_t r, int32_t c) const {
    static const std::string none = "X";
    if (r < 1 || r > records || c < 1 || c > 3) return none;
    return filled[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
  }
};

// Reads the file into `table` (its declared count of rows); `count` the records stored. With
// keep_names false, column 1 holds the network chamber of `kind` (1 reservoirs, 3 closed
// reservoirs, other junctions) that the first field names, or "X". A line of fewer than two
// fields is no record. Records beyond the declared count are not stored (a WARNING says so); a
// file that ends before its count says so too.
void read_name_list_file(const NETWORK_BERNOULLI& network, std::string_view file_name, int32_t kind,
                         NAME_LIST_TABLE& table, int32_t& count, bool keep_names);

// The first file of `folder` whose name without extension is `base`, names as written (a
// WARNING when several files carry that name); the table stays unallocated when none does.
void read_named_list(const std::string& folder, std::string_view base, NAME_LIST_TABLE& table);
// The path of the file read_named_list reads for `base`; empty when the folder has none.
std::string named_list_file(const std::string& folder, std::string_view base);

// The line both readers of the junctions' meter pair write when its two files hold unequal
// record counts; the pair is then not read.
inline constexpr std::string_view unequal_meter_pair_counts =
    "The number of entries concerning number of elements connected to exchanges and exchanges "
    "are not the same";

// The meter, exchange and merged-chamber files of "Extra_data_Junctions" (or "Reservoirs"
// with kind 1), found by their names without extension, into four sets, one entry per
// junction of the first tree that has meter records; the junction's vertices take the entry
// number in their meter field.
void read_junction_extra_data(TREE_ZONES& tree, int32_t kind, DYNAMIC_SET_OF_DOUBLE& meter_values,
                              DYNAMIC_SET_OF_CHARACTER& exchange_names,
                              DYNAMIC_SET_OF_CHARACTER& merged_names,
                              DYNAMIC_SET_OF_DOUBLE& merged_values, std::string_view directory,
                              std::string_view meter_file, std::string_view exchange_file,
                              std::string_view merged_file);
// One junction's entry, from the first run of meter records that name it; `entry` 0 when none.
void add_junction_entry(std::string_view junction_name, const NAME_LIST_TABLE& meters,
                        const NAME_LIST_TABLE& merged, const NAME_LIST_TABLE& exchanges,
                        DYNAMIC_SET_OF_DOUBLE& meter_values,
                        DYNAMIC_SET_OF_CHARACTER& exchange_names,
                        DYNAMIC_SET_OF_CHARACTER& merged_names,
                        DYNAMIC_SET_OF_DOUBLE& merged_values, int32_t& entry,
                        int32_t nb_meter_records);

// The meter counts of "ConsMeters" onto the vertices of the first tree (the first non-zero
// count of the first run of lines of the node's first name, a count below 1 counting 0; free
// ends their own).
void read_consumption_meters(TREE_ZONES& zones, std::string_view directory);
// Whether the junction at a tree node serves no meter (its first line carries fewer than 1);
// the meter file is read into `meter_table` at the first junction that needs it.
void check_node_consumption_meter(const TREE_ZONES& zones,
                                  const DYNAMIC_SET_OF_VERTEX_WITH_VALUES& point_lists,
                                  const TREE_NODE& node, bool& free_of_meter,
                                  NAME_LIST_TABLE& meter_table, std::string_view directory,
                                  bool& must_read);
bool has_no_consumption_meter(std::string_view name, std::string_view directory, bool& must_read,
                              NAME_LIST_TABLE& meter_table);

// Puts the last entry whose base name is `name` at `position` (the two entries swap places).
void move_file_to_position(Array1<std::string>& files, std::string_view name, int32_t position);
// Deletes folder + name + extension when it is a regular file inside the folder: the status of
// the deletion, 0 when there is no such file (a name that would leave the folder included).
int32_t delete_file_if_present(std::string_view folder, std::string_view name,
                               std::string_view extension);

// Mode 1: one name per line of the file; 2: the first half of the pipes; 3: the listed pipes.
void build_pipe_name_list(const NETWORK_BERNOULLI& network, DYNAMIC_LIST_OF_CHARACTER& list,
                          std::string_view file, std::span<const int32_t> pipe_numbers,
                          int32_t mode);
// "compare_length.txt" of the directory: one line " a,b" per row of the first two columns; a
// table without two columns of `rows` rows stops.
void write_length_comparison(const Array2<double>& table, int32_t rows, std::string_view directory);
// The text without its leading "0" characters; "0" for a blank text or one of zeros only.
std::string strip_leading_zeros(std::string_view text);

}  // namespace nolt
