#pragma once
// Lists of switched-off elements kept beside a network directory ("Unused_M", "Unused_MC"): a
// count line, then one "zone,position" line per element whose in-use flag is clear. A later
// import finds the list by its name without extension and replays it instead of evaluating the
// network again.

#include <cstdint>
#include <string>
#include <string_view>

#include "network/preparation/name_lists.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

// The folder of a network directory: the text before its last "/", else before its last "\".
std::string network_directory_folder(std::string_view directory);

// Reads every file of the directory's folder whose name without extension is `base_name` into
// `table` (plain names); the records read, 0 when there is none. `file` names the last read.
int32_t read_unused_list(std::string_view directory, std::string_view base_name,
                         NAME_LIST_TABLE& table, std::string& file);

// Clears the in-use flag of every listed element; a row naming no element of the set prints a
// WARNING naming the file and the line and is skipped.
void apply_unused_list(ZONES& vectors, const NAME_LIST_TABLE& table, std::string_view file);

// Writes the list of the elements not in use, zones in order and positions in order, through a
// temporary file renamed over `path`. Returns the number of elements listed.
int32_t write_unused_list(const ZONES& vectors, std::string_view path);

}  // namespace nolt
