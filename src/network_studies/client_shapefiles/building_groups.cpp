#include "network_studies/client_shapefiles/building_groups.hpp"

#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "network/input/line_splitter.hpp"
#include "network/tools/value_lookup.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {

namespace {

// The text of value `position` of the building's attributes; false beyond them.
bool building_value(const VECTOR_WITH_VALUES& building, int32_t position, std::string& text) {
  if (position < 1 || !building.values.is_allocated() || building.values.size() < 1) return false;
  const DYNAMIC_LIST_OF_PARAM& values = building.values(1);
  if (position > std::min<int32_t>(values.count, values.params.size())) return false;
  text = values.params(position).value;
  return true;
}

std::string building_label(const ZONE& zone, int32_t vector) {
  return zone.name + " (vector " + integer_to_text(vector) + ")";
}

}  // namespace

std::vector<BUILDING_GROUP_ROW> read_building_group_table(std::string_view file_name) {
  NETWORK_TEXT_FILE file(file_name);
  if (!file.is_open()) {
    stop("assign_building_groups: the group table " + std::string(file_name) + " cannot be opened");
  }
  std::vector<BUILDING_GROUP_ROW> rows;
  DYNAMIC_LIST_OF_CHARACTER words;
  std::string line;
  while (file.read_line(line)) {
    clear_words(words);
    parse_line_into_words(line, ',', words);
    if (words.count < 3) {
      stop("assign_building_groups: line " + std::to_string(file.line_number()) + " of " +
           file.path() + " holds fewer than three words (code, group name, group index)");
    }
    rows.push_back({word_of(words, 1), word_of(words, 2), word_of(words, 3)});
  }
  return rows;
}

void assign_building_groups(std::string_view buildings_shapefile, std::string_view group_table_file,
                            std::string_view output_shapefile) {
  ZONES buildings;
  import_zones_from_shapefile(buildings, buildings_shapefile, true);
  const std::vector<BUILDING_GROUP_ROW> rows = read_building_group_table(group_table_file);
  const int32_t n = static_cast<int32_t>(rows.size());
  std::vector<int32_t> counts(rows.size(), 0), order(rows.size());
  for (int32_t r = 1; r <= n; ++r) order[size_t(r - 1)] = r;
  const int32_t gfk = find_element_by_name_in_list("GFK", buildings);
  std::string first_building;
  int32_t first_matched = 0;
  for (int32_t z = 1; z <= buildings.zones.count; ++z) {
    const ZONE& zone = buildings.zones.zone(z);
    for (int32_t v = 1; v <= zone.vectors_with_values.count; ++v) {
      VECTOR_WITH_VALUES& building = zone.vectors_with_values.vector_with_values(v);
      if (building.vector != nullptr) {
        building.vector->translate_vector(building_shift_x, building_shift_y, 0.0);
      }
      std::string code;
      if (!building_value(building, gfk, code)) {
        stop("assign_building_groups: the building " + building_label(zone, v) + " of " +
             std::string(buildings_shapefile) + " carries no \"GFK\" value");
      }
      // A numeric dBASE field holds its number right-aligned: the blanks before it are
      // padding, as those before a line of the table are.
      const std::string_view padded_code = trim_leading_blanks(code);
      int32_t matched = 0;
      for (int32_t r = 1; r <= n; ++r) {
        const BUILDING_GROUP_ROW& row = rows[size_t(r - 1)];
        if (!network_names_match(row.code, padded_code)) continue;
        ++matched;
        building.values(1).add_parameter(row.name, "Name_Gr", std::nullopt, true);
        building.values(1).add_parameter(row.index, "Ind_Gr", std::nullopt, true);
        ++counts[size_t(r - 1)];
      }
      // The attribute table takes one column per value name: a code in two rows would name
      // two columns alike, and a building labelled where another is not leaves the columns
      // uneven. A table that labels no building leaves the attributes as they were read.
      if (matched > 1) {
        stop("assign_building_groups: the building " + building_label(zone, v) + " of code \"" +
             std::string(padded_code) + "\" matches " + integer_to_text(matched) +
             " rows of the group table instead of one");
      }
      if (first_building.empty()) {
        first_building = building_label(zone, v);
        first_matched = matched;
      } else if (matched != first_matched) {
        stop("assign_building_groups: the building " + building_label(zone, v) + " of code \"" +
             std::string(padded_code) + "\" matches " + integer_to_text(matched) +
             " rows of the group table, the building " + first_building + " " +
             integer_to_text(first_matched) + ": every building needs the same labels");
      }
    }
  }
  export_zones_to_shapefile(buildings, output_shapefile, true);
  quicksort_integers_with_integers(1, n, counts.data(), order.data(), n, n);
  std::string lines;
  for (int32_t m = 1; m <= n; ++m) {
    lines += " " + std::string(trim_trailing_blanks(rows[size_t(order[size_t(m - 1)] - 1)].name)) +
             "," + integer_to_text(counts[size_t(m - 1)]) + "\n";
  }
  if (!write_whole_file(building_occurrence_file, lines)) {
    stop("Error writing file: " + std::string(building_occurrence_file));
  }
}

}  // namespace nolt
