// The network's tabulated sections: the position-value files, the generic tables of ".gtv"
// attached to the nodes by ".ptv", the passes that bind the nodes' and borders' section
// references, and imposed depths or levels made wetted areas along the skeleton vectors.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "fv1d/mesher/segment_rows.hpp"
#include "fv1d/network/mesh_1d_fv.hpp"
#include "fv1d/sections/section_laws.hpp"

namespace nolt {

namespace {

struct POSITION_VALUE {
  int32_t zone = 0, vector = 0, segment = 0;
  double value = 0.0;
};

// A section table the laws can use: depth, area, perimeter and (when given) surface width, at
// least the first two columns and two rows, each value a finite number, the last three not below
// 0, and the depth and the area rising from row to row (the depth is looked up from the area). Anything else stops with the
// table's file, the list that names it, the row (record row + 1 of the file, after its count) and
// the value.
void check_section_table_1d(const TABULAR_VALUES& table, std::string_view list, int32_t index,
                            LOG_FILE& log) {
  static constexpr const char* names[] = {"depth", "area", "perimeter", "surface width"};
  const int32_t columns = std::min(table.column_count, 4);
  const auto fail = [&](int32_t row, const std::string& what) {
    stop("Error in the file " + table.file_name + " (table " + std::to_string(index) + " of " +
             std::string(list) + ") : row " + std::to_string(row) + " (record " + std::to_string(row + 1) +
             "), " + what,
         &log);
  };
  // A section is interpolated between two rows at least (a negative row count reads no column).
  if (table.row_count < 2) {
    stop("Error in the file " + table.file_name + " (table " + std::to_string(index) + " of " +
             std::string(list) + ") : " + std::to_string(table.row_count) +
             (table.row_count == 1 ? " row" : " rows") + ", where a section table holds two at least",
         &log);
  }
  // The laws look the depth up from the area (column 2), whatever their kind.
  if (table.column_count < 2) {
    stop("Error in the file " + table.file_name + " (table " + std::to_string(index) + " of " +
             std::string(list) + ") : " + std::to_string(table.column_count) +
             (table.column_count == 1 ? " column" : " columns") +
             ", where a section table holds the depth and the area at least",
         &log);
  }
  for (int32_t i = 1; i <= table.row_count; ++i) {
    for (int32_t j = 1; j <= columns; ++j) {
      const double v = table.values(i, j);
      const std::string name = names[j - 1];
      if (!std::isfinite(v)) fail(i, name + " " + format_shortest(v) + ", which is no finite number");
      if (j >= 2 && v < 0.0) fail(i, name + " " + format_shortest(v) + " must not be below 0");
    }
    // The rows go up in depth: the slopes of the laws divide by the depth step of a row.
    if (i > 1 && !(table.values(i, 1) > table.values(i - 1, 1)))
      fail(i, "depth " + format_shortest(table.values(i, 1)) + " must exceed the depth " +
                  format_shortest(table.values(i - 1, 1)) + " of the row before");
    if (columns >= 2 && i > 1 && !(table.values(i, 2) > table.values(i - 1, 2)))
      fail(i, "area " + format_shortest(table.values(i, 2)) + " must exceed the area " +
                  format_shortest(table.values(i - 1, 2)) + " of the row before");
  }
}

}  // namespace

void MESH_1D_FV::read_position_value_file_1d(std::string_view extension, Array2<int32_t>& positions,
                                             Array1<double>& values) {
  const std::string path = std::string(trim_trailing_blanks(simulation_path)) +
                           std::string(trim_trailing_blanks(extension));
  // Every record read before the tables are made: the count may announce more than the file
  // holds.
  ListRecordFile file(path);
  int32_t count = 0;
  file.read({&count});
  std::vector<POSITION_VALUE> rows;
  for (int32_t k = 1; k <= count; ++k) {
    POSITION_VALUE& r = rows.emplace_back();
    // The value is read as a word first, so that one that is no number is named.
    std::string word;
    file.read({&r.zone, &r.vector, &r.segment, &word});
    if (!parse_list_real(word, r.value))
      stop("Error in the file " + path + " : record " + std::to_string(k + 1) + " (zone " + std::to_string(r.zone) +
               ", vector " + std::to_string(r.vector) + ", segment " + std::to_string(r.segment) + "), the value \"" +
               word + "\" is not a number",
           &log);
  }
  warn_records_beyond_count_1d(file, std::max(count, 0), log);
  // Every row names a segment of the skeleton: a zone, one of its vectors and a segment no
  // further than the vector's last (a segment of 1 or less is the vector's first).
  for (size_t i = 0; i < rows.size(); ++i) {
    const POSITION_VALUE& r = rows[i];
    const VECTOR* v = nullptr;
    if (r.zone >= 1 && r.zone <= skeleton.zones.count) {
      const ZONE& z = skeleton.zones.zone(r.zone);
      if (r.vector >= 1 && r.vector <= z.vectors.count) v = z.vectors.items(r.vector);
    }
    if (v == nullptr || r.segment > v->nb_segments)
      stop("Error in the file " + path + " : record " + std::to_string(i + 2) + " (zone " +
               std::to_string(r.zone) + ", vector " + std::to_string(r.vector) + ", segment " +
               std::to_string(r.segment) + ") " +
               (v == nullptr ? std::string("names a vector that is not in the skeleton")
                             : "lies beyond the last segment " + std::to_string(v->nb_segments) +
                                   " of its vector"),
           &log);
  }
  // The placing sorts the records by position, not in the file's order: of two records of one
  // segment (a segment of 1 or less being the first) with different values, the one it keeps
  // would be neither said nor the file's last.
  std::map<std::tuple<int32_t, int32_t, int32_t>, size_t> first_of;
  for (size_t i = 0; i < rows.size(); ++i) {
    const POSITION_VALUE& r = rows[i];
    const auto [at, fresh] = first_of.emplace(std::make_tuple(r.zone, r.vector, std::max(r.segment, 1)), i);
    const double earlier = rows[at->second].value;
    if (fresh || earlier == r.value || (std::isnan(earlier) && std::isnan(r.value))) continue;
    stop("Error in the file " + path + " : record " + std::to_string(i + 2) + " (zone " + std::to_string(r.zone) +
             ", vector " + std::to_string(r.vector) + ", segment " + std::to_string(r.segment) + ") gives the value " +
             format_shortest(r.value) + ", where record " + std::to_string(at->second + 2) +
             " gives the same segment the value " + format_shortest(earlier),
         &log);
  }
  const auto n = static_cast<int64_t>(rows.size());
  positions.allocate(n, 3);
  values.allocate(n);
  for (int64_t i = 1; i <= n; ++i) {
    const POSITION_VALUE& r = rows[static_cast<size_t>(i - 1)];
    positions(i, 1) = r.zone;
    positions(i, 2) = r.vector;
    positions(i, 3) = r.segment;
    values(i) = r.value;
  }
}

void MESH_1D_FV::read_generic_tabular_values_1d() {
  const auto entry = [&](std::string_view message) {
    log.write_to_file(message, std::nullopt, std::nullopt, true, verbose);
  };
  const std::string stem(trim_trailing_blanks(simulation_path));
  entry("Reading generic tabular values");
  const std::string gtv = stem + ".gtv";
  if (file_exists(gtv)) {
    // Every record read before the tables are made: the count may announce more than the
    // file holds.
    struct NamedTable {
      int32_t index = 0;
      std::string name;
    };
    const std::vector<NamedTable> records =
        read_counted_records<NamedTable>(gtv, [](ListRecordFile& file, NamedTable& r) {
          file.read({&r.index, &r.name});
        });
    const auto n = static_cast<int32_t>(records.size());
    std::vector<int32_t> given_by(static_cast<size_t>(n) + 1, 0);
    for (int32_t r = 1; r <= n; ++r) {
      const int32_t index = records[static_cast<size_t>(r - 1)].index;
      if (index < 1 || index > n)
        stop("Error in the file " + gtv + " : the table index " + std::to_string(index) +
                 " of record " + std::to_string(r + 1) + " lies outside 1 to " + std::to_string(n),
             &log);
      // The later record of one index replaces the earlier, whose table no node then takes; an
      // index of no record stays a table of nothing, which ".ptv" may not name (below).
      if (int32_t& first = given_by[static_cast<size_t>(index)]; first != 0) {
        const std::string message = "WARNING: in the file " + gtv + ", record " + std::to_string(r + 1) +
                                    " gives the table index " + std::to_string(index) + " of record " +
                                    std::to_string(first + 1) + " again: its table replaces the earlier one";
        write_list() << message;
        log.write_to_file(message, std::nullopt, std::nullopt, false, false);
      } else {
        first = r;
      }
    }
    generic_tables.deallocate();
    generic_tables.allocate(n);
    for (auto& table : generic_tables) {
      table = std::make_unique<TABULAR_VALUES>();
      table->init_tabular_values();
    }
    has_generic_tables = true;
    for (const NamedTable& r : records) {
      TABULAR_VALUES& table = *generic_tables(r.index);
      table.set_tabular_file(join_path(trim_trailing_blanks(directory), r.name));
      check_section_table_1d(table, gtv, r.index, log);
    }
  } else {
    log.write_warning_block("Missing file : generic tabular values", verbose);
  }
  if (!has_generic_tables) return;
  entry("Reading position of tabular values");
  const std::string ptv = stem + ".ptv";
  if (!file_exists(ptv)) {
    log.write_warning_block("Missing file : position of tabular values", verbose);
    return;
  }
  Array2<int32_t> positions;
  Array1<double> values;
  read_position_value_file_1d(".ptv", positions, values);
  for (int64_t r = 1; r <= values.size(); ++r) {
    const double t = std::trunc(values(r));
    if (!(t >= 1.0 && t <= static_cast<double>(generic_tables.size())))
      stop("Error in the file " + ptv + " : the value " + format_shortest(values(r)) +
               " of record " + std::to_string(r + 1) + " names none of the " +
               std::to_string(generic_tables.size()) + " generic tables",
           &log);
    // A table no record of ".gtv" gave holds no row: the node would lose its section unsaid.
    if (generic_tables(static_cast<int32_t>(t))->file_name.empty())
      stop("Error in the file " + ptv + " : the value " + format_shortest(values(r)) + " of record " +
               std::to_string(r + 1) + " names the generic table " + format_shortest(t) +
               ", which no record of " + gtv + " gives",
           &log);
  }
  put_values_from_vector_by_kind_1d(positions, values, -100, 2);
}

void MESH_1D_FV::link_all_border_section_views_1d() {
  for (int32_t b = 1; b <= borders.size(); ++b)
    if (borders(b)) borders(b)->link_border_section_views_1d();
}

void MESH_1D_FV::link_all_node_section_references_1d() {
  for (int32_t i = 1; i <= nodes.size(); ++i)
    if (nodes(i)) nodes(i)->link_node_section_references_1d();
}

void MESH_1D_FV::put_values_from_array_along_vector_1d(int8_t kind, Array2<int32_t>& positions,
                                                       Array1<double>& values) {
  if (kind != 1 && kind != 2) return;
  const auto n = static_cast<int32_t>(std::min<int64_t>(values.size(), positions.size(1)));
  // A segment named by several rows holds the value of the last one applied: it is made an
  // area once, not once per row (a second pass would take the area for a depth or a level).
  std::unordered_set<const NODE_1D_FV*> converted;
  walk_sorted_segment_rows(*this, positions, n, [&](NODE_1D_FV& node, int32_t) {
    if (!converted.insert(&node).second) return;
    double& area = node.unknowns(2).start_value;
    SECTION_STATE_1D s;
    s.depth = kind == 1 ? area : area - node.unknowns(1).start_value;
    const double b = node.section_values.size() >= 4 ? *node.section_values(4) : 0.0;
    if (section_from_depth_1d(node.section_kind, node.relation.get(), b, s)) area = s.area;
    // The relation is looked up by area again in the run.
    if (is_tabulated_section_kind(node.section_kind) && node.relation)
      node.relation->select_tabular_abscissa_column(2);
  });
}

}  // namespace nolt
