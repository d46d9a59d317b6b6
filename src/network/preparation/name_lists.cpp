#include "network/preparation/name_lists.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/files/paths.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network/input/line_splitter.hpp"
#include "network/preparation/chamber_attribute_files.hpp"

namespace nolt {

namespace {

const std::string none_text = "X";

void append_text(DYNAMIC_LIST_OF_CHARACTER& table, std::string_view text) {
  const std::array<std::string, 1> row{std::string(text)};
  table.add_row_to_list_of_character(row);
}

// A new member table of a set of texts, growing by 100 rows at a time so that a junction of
// many records is not copied row by row.
void add_text_table(DYNAMIC_SET_OF_CHARACTER& set) {
  set.add_table_to_set_of_character();
  set.members(set.count).increment = 100;
}

// The files of `folder` whose name without folder and extension is `base` (exact).
std::vector<std::string> files_named(const std::string& folder, std::string_view base) {
  std::vector<std::string> names, found;
  list_folder_files(folder, names);
  for (const std::string& n : names) {
    if (get_base_name_of_path(remove_file_extension(n)) == base)
      found.push_back(join_path(folder, n));
  }
  return found;
}

// The numbers of a cell of a read table; a cell that holds no number says so and counts as
// the sentinel. A value left empty ("J2,") says so too and counts as none (0), not as the blank
// sentinel -99999, which would enter the junction's sums.
bool blank_cell(const std::string& cell) {
  if (!trim_blanks(cell).empty()) return false;
  write_list() << "WARNING: a record without its value; 0 is used";
  return true;
}
int32_t table_integer(const std::string& cell) {
  if (blank_cell(cell)) return 0;
  bool ok = true;
  const int32_t v = word_to_integer(cell, &ok);
  if (!ok) write_list() << "WARNING: \"" << cell << "\" is not an integer; 0 is used";
  return v;
}
double table_double(const std::string& cell) {
  if (blank_cell(cell)) return 0.0;
  bool ok = true;
  const double v = word_to_double(cell, &ok);
  if (!ok) write_list() << "WARNING: \"" << cell << "\" is not a number; -99999 is used";
  return v;
}

// The number of meters behind a meter record, as a real number. A count that is no number of 0
// or more (-9999 or -99999 marking an unknown count, NaN, a word) is no meter: in the junction's
// sum it would take away the meters of its other records, or make the sum NaN, and the
// junction's demand with it.
double table_meter_count(const std::string& cell) {
  if (blank_cell(cell)) return 0.0;
  bool ok = true;
  const double v = word_to_double(cell, &ok);
  if (ok && std::isfinite(v) && v >= 0.0) return v;
  write_list() << "WARNING: \"" << cell << "\" is no count of meters; 0 is used";
  return 0.0;
}

// The node-side vertex and record of an end index, and the far ones.
SEGMENT_PTR* node_side_record(VECTOR& v, int32_t k) { return k > 0 ? v.first_segment : v.last_segment; }
SEGMENT_PTR* far_record(VECTOR& v, int32_t k) { return k > 0 ? v.last_segment : v.first_segment; }
TREE_NODE* far_node(const VECTOR& v, int32_t k) { return k > 0 ? v.end_node : v.start_node; }

// The record through which a tree node is found: the node-side record of its first end;
// nullptr for a node without ends or a record without vertex.
SEGMENT_PTR* node_record(const TREE_ZONES& tree, const TREE_NODE& node) {
  if (node.nb_ends < 1) return nullptr;
  SEGMENT_PTR* r = node_side_record(tree.get_tree(node.ends(1)), node.ends(1));
  return r != nullptr && r->vertex != nullptr ? r : nullptr;
}

// The run rule: the first non-zero count of the first run of lines of that name. A count below
// 1 is no meter and counts 0: a line marked -9999 or -99999 (no count known) would otherwise
// stand on the point as a count, which the later steps, that tell a meter-free point by its 0,
// would read as meters.
int32_t run_rule_count(const NAME_LIST_TABLE& meters, std::string_view name) {
  int32_t result = 0;
  bool in_run = false;
  for (int32_t r = 1; r <= meters.records; ++r) {
    if (meters.cell(r, 1) == name) {
      in_run = true;
      if (result == 0) result = std::max(table_integer(meters.cell(r, 2)), 0);
    } else if (in_run) {
      break;
    }
  }
  return result;
}

// The first-row rule: true when the name is absent or its first line carries fewer than 1.
bool first_row_free(const NAME_LIST_TABLE& meters, std::string_view name) {
  for (int32_t r = 1; r <= meters.records; ++r) {
    if (meters.cell(r, 1) == name) return table_integer(meters.cell(r, 2)) < 1;
  }
  return true;
}

// The fields of a record line: the line left-adjusted and cut at its commas, a field of no
// character (two commas in a row, a leading comma) dropped, each field without its trailing
// blanks. The last field runs to column 255, so that after a final comma it is a field of
// blanks: "J5," is the record of J5 with its value left empty, and the rows of a meter file keep
// their places beside those of the exchange file read with it. A line longer than 255 columns
// is taken whole, as the network files' line source takes it.
std::vector<std::string> record_fields(std::string_view line) {
  std::string text(trim_leading_blanks(line));
  text.resize(std::max(line.size(), network_line_width), ' ');
  std::vector<std::string> fields;
  size_t s = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ',') continue;
    if (i > s) fields.emplace_back(trim_trailing_blanks(std::string_view(text).substr(s, i - s)));
    s = i + 1;
  }
  return fields;
}

void read_meter_table(std::string_view directory, NAME_LIST_TABLE& table) {
  read_named_list(concatenate_texts(directory, "Extra_data_Junctions"), "ConsMeters", table);
}

}  // namespace

// The first file of that base name read with names as written. A second file of the same
// name is not read: the table can be filled once.
std::string named_list_file(const std::string& folder, std::string_view base) {
  const std::vector<std::string> files = files_named(folder, base);
  return files.empty() ? std::string() : files.front();
}

void read_named_list(const std::string& folder, std::string_view base, NAME_LIST_TABLE& table) {
  const std::vector<std::string> files = files_named(folder, base);
  if (files.empty()) return;
  if (files.size() > 1) {
    write_list() << "WARNING: several files named " << std::string(base) << " in " << folder
                 << "; only " << files.front() << " is read";
  }
  // Names are taken as written: the network is not searched.
  const NETWORK_BERNOULLI no_network;
  int32_t count = 0;
  read_name_list_file(no_network, files.front(), 2, table, count, true);
}

void read_name_list_file(const NETWORK_BERNOULLI& network, std::string_view file_name, int32_t kind,
                         NAME_LIST_TABLE& table, int32_t& count, bool keep_names) {
  count = 0;
  table = NAME_LIST_TABLE{};
  if (!file_exists(file_name)) return;
  NETWORK_TEXT_FILE in(file_name);
  std::string line;
  // The count: the first value of the first line that is not blank, up to its first blank,
  // comma or slash.
  bool found = false;
  while (!found && in.read_line(line)) found = !trim_blanks(line).empty();
  if (!found) return;
  std::string first = clean_text(line);
  first = first.substr(0, first.find_first_of(" ,/"));
  const int32_t n = std::max(in.to_integer(first), 0);
  table.allocated = true;
  table.rows = n;
  // A count of 0 or less reads no record; records that follow it are told, as any beyond the
  // count are.
  int32_t first_chamber = 1, last_chamber = 0;
  chamber_kind_range(network, kind, first_chamber, last_chamber);
  while (in.read_line(line)) {
    const std::vector<std::string> words = record_fields(line);
    if (words.size() < 2) continue;
    if (count == n) {
      in.warn("records beyond the announced count are not read");
      return;
    }
    ++count;
    std::array<std::string, 3>& row = table.filled.emplace_back();
    row = {none_text, words[1], words.size() >= 3 ? words[2] : none_text};
    table.records = count;
    const std::string& name = words[0];
    if (keep_names) {
      row[0] = name;
      continue;
    }
    for (int32_t k = first_chamber; k <= last_chamber; ++k) {
      const CHAMBER* c = network.chamber_slots(k).get();
      if (c != nullptr && trim_trailing_blanks(c->name) == name) row[0] = name;
    }
  }
  if (count < n) warn_count_beyond_end(in, n, count);
}

void add_junction_entry(std::string_view junction_name, const NAME_LIST_TABLE& meters,
                        const NAME_LIST_TABLE& merged, const NAME_LIST_TABLE& exchanges,
                        DYNAMIC_SET_OF_DOUBLE& meter_values,
                        DYNAMIC_SET_OF_CHARACTER& exchange_names,
                        DYNAMIC_SET_OF_CHARACTER& merged_names,
                        DYNAMIC_SET_OF_DOUBLE& merged_values, int32_t& entry,
                        int32_t nb_meter_records) {
  entry = 0;
  // Names compare as blank-padded texts: a name handed over padded still finds its records.
  const std::string_view name = trim_trailing_blanks(junction_name);
  double sum = 0.0;
  bool started = false;
  // The rows a count line declares beyond the records read are no records: they match no
  // junction, not even one named "X".
  const int32_t last = std::min(nb_meter_records, meters.records);
  for (int32_t i = 1; i <= last; ++i) {
    if (meters.cell(i, 1) != name) {
      if (started) break;
      continue;
    }
    if (!started) {
      started = true;
      meter_values.add_list_to_set_of_double(20);
      add_text_table(exchange_names);
      if (!merged.allocated) {
        add_text_table(merged_names);
        merged_values.add_list_to_set_of_double(20);
      }
    }
    const double v = table_meter_count(meters.cell(i, 2));
    meter_values.members(meter_values.count).add_to_list_of_double(v);
    sum += v;
    const std::string exchange = remove_file_extension(exchanges.cell(i, 2));
    append_text(exchange_names.members(exchange_names.count), exchange);
  }
  if (!started) return;
  entry = meter_values.count;
  // The group stands in the chamber sets under the same number, with chambers or none: groups
  // added later are numbered by the meter sets, and their chambers go under that number.
  while (merged.allocated && merged_values.count < meter_values.count) {
    merged_values.add_list_to_set_of_double(20);
    add_text_table(merged_names);
  }
  if (!merged.allocated) {
    merged_values.members(merged_values.count).add_to_list_of_double(sum);
    append_text(merged_names.members(merged_names.count), name);
    return;
  }
  bool in_run = false;
  for (int32_t i = 1; i <= merged.records; ++i) {
    if (merged.cell(i, 1) != name) {
      if (in_run) break;
      continue;
    }
    if (!in_run) {
      in_run = true;
      while (merged_values.count < meter_values.count) {
        merged_values.add_list_to_set_of_double(20);
        add_text_table(merged_names);
      }
    }
    merged_values.members(entry).add_to_list_of_double(table_double(merged.cell(i, 3)));
    append_text(merged_names.members(entry), merged.cell(i, 2));
  }
}

void read_junction_extra_data(TREE_ZONES& tree, int32_t kind, DYNAMIC_SET_OF_DOUBLE& meter_values,
                              DYNAMIC_SET_OF_CHARACTER& exchange_names,
                              DYNAMIC_SET_OF_CHARACTER& merged_names,
                              DYNAMIC_SET_OF_DOUBLE& merged_values, std::string_view directory,
                              std::string_view meter_file, std::string_view exchange_file,
                              std::string_view merged_file) {
  const std::string folder =
      concatenate_texts(directory, kind == 1 ? "Reservoirs" : "Extra_data_Junctions");
  if (meter_values.count == 0) {
    meter_values.init_set_of_double(20);
    exchange_names.init_set_of_character(20);
    merged_names.init_set_of_character(20);
    merged_values.init_set_of_double(20);
  }
  NAME_LIST_TABLE meters, exchanges, merged;
  read_named_list(folder, trim_trailing_blanks(meter_file), meters);
  read_named_list(folder, trim_trailing_blanks(exchange_file), exchanges);
  read_named_list(folder, trim_trailing_blanks(merged_file), merged);
  if (!meters.allocated || !exchanges.allocated) return;
  if (meters.rows != exchanges.rows) {
    write_list() << unequal_meter_pair_counts;
    return;
  }
  if (tree.nb_trees < 1) return;
  DYNAMIC_LIST_OF_TREE_NODES& nodes = tree.trees(1).nodes;
  for (int32_t k = 1; k <= nodes.count; ++k) {
    const TREE_NODE& node = nodes.node(k);
    SEGMENT_PTR* r1 = node_record(tree, node);
    if (r1 == nullptr) continue;
    int32_t entry = 0;
    if (r1->vertex->mark == 0) {
      add_junction_entry(r1->vertex->name, meters, merged, exchanges, meter_values, exchange_names,
                         merged_names, merged_values, entry, meters.rows);
    }
    for (int32_t p = 1; p <= node.nb_ends; ++p) {
      VECTOR& v = tree.get_tree(node.ends(p));
      SEGMENT_PTR* r = node_side_record(v, node.ends(p));
      if (r != nullptr && r->vertex != nullptr && r->vertex->mark == 0) r->vertex->mark = entry;
    }
    for (int32_t p = 1; p <= node.nb_ends; ++p) {
      VECTOR& v = tree.get_tree(node.ends(p));
      SEGMENT_PTR* r = far_record(v, node.ends(p));
      if (far_node(v, node.ends(p)) != nullptr || r == nullptr || r->vertex == nullptr ||
          r->vertex->mark != 0) {
        continue;
      }
      int32_t far_entry = 0;
      add_junction_entry(r->vertex->name, meters, merged, exchanges, meter_values, exchange_names,
                         merged_names, merged_values, far_entry, meters.rows);
      r->vertex->mark = far_entry;
    }
  }
}

void read_consumption_meters(TREE_ZONES& zones, std::string_view directory) {
  NAME_LIST_TABLE meters;
  read_meter_table(directory, meters);
  if (!meters.allocated || zones.nb_trees < 1) return;
  DYNAMIC_LIST_OF_TREE_NODES& nodes = zones.trees(1).nodes;
  for (int32_t k = 1; k <= nodes.count; ++k) {
    const TREE_NODE& node = nodes.node(k);
    SEGMENT_PTR* r1 = node_record(zones, node);
    if (r1 == nullptr) continue;
    const int32_t a = run_rule_count(meters, r1->vertex->name);
    for (int32_t p = 1; p <= node.nb_ends; ++p) {
      VECTOR& v = zones.get_tree(node.ends(p));
      SEGMENT_PTR* r = node_side_record(v, node.ends(p));
      if (r != nullptr && r->vertex != nullptr) r->vertex->mark = a;
      SEGMENT_PTR* f = far_record(v, node.ends(p));
      if (far_node(v, node.ends(p)) == nullptr && f != nullptr && f->vertex != nullptr) {
        f->vertex->mark = run_rule_count(meters, f->vertex->name);
      }
    }
  }
}

void check_node_consumption_meter(const TREE_ZONES& zones,
                                  const DYNAMIC_SET_OF_VERTEX_WITH_VALUES& point_lists,
                                  const TREE_NODE& node, bool& free_of_meter,
                                  NAME_LIST_TABLE& meter_table, std::string_view directory,
                                  bool& must_read) {
  SEGMENT_PTR* s = node_record(zones, node);
  if (s == nullptr || s->second_number != 2) return;
  if (point_lists.count < 2) return;
  const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& junctions = point_lists.members(2);
  for (int32_t i = 1; i <= junctions.count; ++i) {
    if (junctions.vertex_with_values(i).vertex->id != s->vertex->id) continue;
    if (must_read) {
      read_meter_table(directory, meter_table);
      must_read = false;
    }
    free_of_meter = !meter_table.allocated || first_row_free(meter_table, s->vertex->name);
    return;
  }
}

bool has_no_consumption_meter(std::string_view name, std::string_view directory, bool& must_read,
                              NAME_LIST_TABLE& meter_table) {
  if (must_read) {
    read_meter_table(directory, meter_table);
    must_read = false;
  }
  return !meter_table.allocated || first_row_free(meter_table, trim_trailing_blanks(name));
}

void move_file_to_position(Array1<std::string>& files, std::string_view name, int32_t position) {
  const int64_t n = files.size();
  if (position > n) {
    write_list() << "Demande invalide pour changer ordre fichiers";
    return;
  }
  if (position < 1) return;
  const std::string kept = files(position);
  int64_t found = 0;
  const std::string_view wanted = trim_trailing_blanks(name);
  for (int64_t i = 1; i <= n; ++i) {
    if (get_base_name_of_path(remove_file_extension(files(i))) == wanted) found = i;
  }
  if (found == 0 || found == position) return;
  files(position) = files(found);
  files(found) = kept;
}

int32_t delete_file_if_present(std::string_view folder, std::string_view name,
                               std::string_view extension) {
  const std::string leaf = concatenate_texts(name, extension);
  // The name stays inside the folder: no absolute name and no step up.
  if (leaf.empty() || leaf.front() == '/' || leaf.front() == '\\') return 0;
  size_t start = 0;
  while (start <= leaf.size()) {
    const size_t end = leaf.find_first_of("/\\", start);
    const std::string_view part = std::string_view(leaf).substr(
        start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return 0;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const std::string path = concatenate_texts(folder, leaf);
  // A link to a file is a file of the folder: the link goes, what it points to stays.
  if (!file_exists(path)) return 0;
  return delete_file(path);
}

void build_pipe_name_list(const NETWORK_BERNOULLI& network, DYNAMIC_LIST_OF_CHARACTER& list,
                          std::string_view file, std::span<const int32_t> pipe_numbers,
                          int32_t mode) {
  init_name_table(list);
  if (mode == 1) {
    const std::string name(trim_trailing_blanks(file));
    if (!file_exists(name)) stop("Missing file : " + name);
    append_file_lines(list, name);
  } else if (mode == 2) {
    for (int32_t i = 1; i <= network.pipe_count / 2 && i <= network.pipes.size(); ++i) {
      list.add_text_to_list_of_character(network.pipes(i).name);
    }
  } else if (mode == 3) {
    for (const int32_t i : pipe_numbers) {
      if (i < 1 || i > network.pipe_count || i > network.pipes.size()) {
        write_list() << "WARNING: no pipe numbered " << std::to_string(i);
        continue;
      }
      list.add_text_to_list_of_character(network.pipes(i).name);
    }
  }
}

void write_length_comparison(const Array2<double>& table, int32_t rows,
                             std::string_view directory) {
  // The rows written are rows of the table: a table narrower than two columns, or shorter than
  // the rows asked for, has no values to write there.
  if (rows > 0 && (table.size(2) < 2 || table.size(1) < rows)) {
    stop("The length table of " + std::to_string(table.size(1)) + " rows and " +
         std::to_string(table.size(2)) + " columns has no two columns of " +
         std::to_string(rows) + " rows to compare");
  }
  std::string out;
  for (int32_t i = 1; i <= rows; ++i) {
    out += " " + std::string(trim_trailing_blanks(double_to_text(table(i, 1)))) + "," +
           std::string(trim_trailing_blanks(double_to_text(table(i, 2)))) + "\n";
  }
  // A blank directory is the working folder: a name joined as "/compare_length.txt" would put
  // the file at the root of the file system.
  const std::string path(trim_trailing_blanks(join_path(directory, "compare_length.txt")));
  if (!write_whole_file(path, out)) stop("ERROR: the file " + path + " cannot be written");
}

std::string strip_leading_zeros(std::string_view text) {
  const std::string_view t = trim_trailing_blanks(text);
  size_t k = 0;
  while (k < t.size() && t[k] == '0') ++k;
  if (k == t.size()) return "0";
  return std::string(t.substr(k));
}

}  // namespace nolt
