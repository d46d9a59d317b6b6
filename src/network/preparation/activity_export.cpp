#include "network/preparation/activity_export.hpp"

#include "core/text/text.hpp"
#include "network/chambers/network_settings.hpp"
#include "network/tools/value_lookup.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {

void set_element_attribute(VECTOR_WITH_VALUES& element, std::string_view name,
                           std::string_view value) {
  if (element.values.size() < 1)
    element.init_vector_with_values(element.vector, true, element.owns_vector);
  element.values(1).add_parameter(value, name);
}

std::string element_attribute(const VECTOR_WITH_VALUES& element, int32_t column) {
  if (element.values.size() < 1 || column < 1 || column > element.values(1).count) return "";
  return std::string(trim_trailing_blanks(element.values(1).params(column).value));
}

double element_value(const VECTOR_WITH_VALUES& element, int32_t column) {
  return text_to_double(element_attribute(element, column));
}

void export_zone_vectors_one_per_record(const ZONES& vectors, int32_t zone,
                                        std::string_view file_name) {
  ZONES out;
  out.zones.init_zone_list();
  if (zone >= 1 && zone <= vectors.zones.count) {
    const ZONE& source = vectors.zones.zone(zone);
    for (int32_t k = 1; k <= source.vectors_with_values.count; ++k) {
      VECTOR_WITH_VALUES* w = source.vectors_with_values.items(k);
      if (w == nullptr || w->vector == nullptr) continue;
      auto* z = new ZONE;
      z->name = w->vector->name;
      z->parent = &out;
      // The record shares the element: the zone set holds it while the file is written.
      z->vectors_with_values.add_vector_with_values_to_list(w);
      out.zones.add_zone_to_list(z);
    }
  }
  export_zones_to_shapefile(out, file_name, true);
}

void export_selected_vectors_to_shapefile(TREE_ZONES& vectors, std::string_view file_name,
                                          int32_t zone, const std::array<std::string, 2>& texts,
                                          int32_t export_flag,
                                          const std::vector<std::string>* special_names,
                                          std::optional<int32_t> source_switch,
                                          std::optional<int32_t> skip_attributes,
                                          const ELEMENT_MARKS* marks) {
  if (trim_trailing_blanks(file_name) == "X") return;
  if (zone < 1 || zone > vectors.zones.count) return;
  ZONE& z = vectors.zones.zone(zone);
  if (skip_attributes.value_or(0) == 0) {
    const int32_t column = find_element_by_name_in_list("Activ", vectors, zone);
    for (int32_t k = 1; k <= z.vectors_with_values.count; ++k) {
      VECTOR_WITH_VALUES* w = z.vectors_with_values.items(k);
      if (w == nullptr || w->vector == nullptr) continue;
      std::string value;
      if (source_switch.value_or(0) >= 1) {
        value = integer_to_text(marks != nullptr ? marks->source_of(*w->vector) : 0);
      } else {
        value = w->vector->used ? texts[0] : texts[1];
      }
      if (column >= 1 && w->values.size() >= 1 && column <= w->values(1).count) {
        w->values(1).params(column).value = value;
      } else {
        set_element_attribute(*w, "Activ", value);
      }
      if (special_names != nullptr && !special_names->empty()) {
        bool special = false;
        for (const std::string& s : *special_names) {
          special = special || network_names_match(w->vector->name, s);
        }
        set_element_attribute(*w, "SpecVec", special ? "1" : "0");
      }
    }
  }
  if (export_flag == 1) export_zone_vectors_one_per_record(vectors, zone, file_name);
}

}  // namespace nolt
