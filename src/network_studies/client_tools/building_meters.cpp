#include "network_studies/client_tools/building_meters.hpp"

#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/quadtree.hpp"
#include "core/text/text.hpp"
#include "network/tools/value_lookup.hpp"
#include "network_studies/client_tools/client_demand.hpp"
#include "network_studies/client_tools/zone_centres.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {

namespace {

constexpr double smallest_building_area = 40.0;
constexpr double probe_offset = 1.0;
constexpr double cell_side = 250.0;
constexpr std::string_view type_attribute = "Name_Gr";

[[noreturn]] void refuse(const std::string& what) {
  stop("The meters cannot be assigned to the buildings: " + what);
}

// The centres own their points; they go when the routine ends, whatever way it ends.
struct OWNED_POINTS {
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES list;
  ~OWNED_POINTS() { deallocate_vertices_with_values(list); }
};

}  // namespace

void assign_meters_to_buildings(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& meters, ZONES& buildings,
                                std::optional<std::string_view> meters_path,
                                std::optional<std::string_view> buildings_path,
                                int32_t distance_method) {
  // Steps 1 and 4: the inputs, from their files when the lists are empty.
  if (buildings.zones.count < 1) {
    if (buildings_path) {
      // One outline per record, its rings joined: a building with a courtyard is then one
      // floor of its true area, not an outer ring that counts the courtyard in.
      read_zones_from_shapefile_z(buildings, *buildings_path, true, true);
    } else {
      write_list() << "Pas de données valides pour fichier surfaces";
    }
  }
  OWNED_POINTS centres;
  DYNAMIC_LIST_OF_DOUBLE areas;
  areas.init_list_of_double();
  compute_zone_centres_and_areas(centres.list, areas, buildings, false);
  if (meters.count < 1) {
    if (meters_path) {
      read_vertices_with_values_from_shapefile(meters, *meters_path, true);
    } else {
      write_list() << "Pas de données valides pour fichier noeuds";
    }
  }
  const int32_t nc = centres.list.count;
  const int32_t nm = meters.count;
  if (nc < 1) refuse("there is no building outline");
  if (nm < 1) refuse("there is no meter");
  const int32_t type_column = find_element_by_name(type_attribute, centres.list);
  if (type_column < 1) refuse("the first building has no attribute \"Name_Gr\"");

  // Step 3: the quadtree of the centres.
  Array1<VERTEX> points(nc);
  for (int32_t j = 1; j <= nc; ++j) points(j).copy_vertex(*centres.list.vertex_with_values(j).vertex);
  QUADTREE tree;
  tree.finest_size = cell_side;
  tree.init_quadtree_from_points(points, nc);
  tree.build_quadtree(points, nc);

  // Step 5: the building types, in order of first appearance.
  std::vector<std::string> types;
  for (int32_t j = 1; j <= nc; ++j) {
    const DYNAMIC_LIST_OF_PARAM& a = centres.list.vertex_with_values(j).values(1);
    if (type_column > a.count) continue;
    const std::string t(trim_trailing_blanks(a.params(type_column).value));
    bool listed = false;
    for (const std::string& u : types) listed = listed || network_names_match(u, t);
    if (!listed) types.push_back(t);
  }

  // Step 6: the assignment.
  Array1<int32_t> counts;
  Array1<double> distances;
  Array2<std::string> rows;
  assign_points_to_nearest_zone(tree, meters, buildings, areas, centres.list, distance_method,
                                smallest_building_area, probe_offset, counts, distances,
                                type_attribute, &rows);

  // Step 7: the meter count of every building.
  for (int32_t m = 1; m <= buildings.zones.count; ++m) {
    ZONE& zone = buildings.zones.zone(m);
    for (int32_t v = 1; v <= zone.vectors_with_values.count; ++v) {
      VECTOR_WITH_VALUES& w = zone.vectors_with_values.vector_with_values(v);
      if (w.values.size() < 1) w.values = Array1<DYNAMIC_LIST_OF_PARAM>(1);
      w.values(1).add_parameter(integer_to_text(counts(m)), "Nb_Cmtr", std::nullopt, true);
    }
  }

  // Steps 8 to 13: the outputs.
  const std::string n = integer_to_text(distance_method);
  export_zones_to_shapefile(buildings, concatenate_texts("New_Buildings3_", n), true);
  export_vertices_with_values_to_shapefile_z(meters, concatenate_texts("Meters_Type_Build3_", n));

  const int32_t meter_type = find_element_by_name(type_attribute, meters);
  std::vector<int32_t> per_type(types.size(), 0);
  for (int32_t i = 1; i <= nm; ++i) {
    const DYNAMIC_LIST_OF_PARAM& a = meters.vertex_with_values(i).values(1);
    if (meter_type < 1 || meter_type > a.count) continue;
    for (size_t t = 0; t < types.size(); ++t) {
      if (network_names_match(a.params(meter_type).value, types[t]) &&
          text_to_double(rows(i, 2)) >= smallest_building_area) {
        ++per_type[t];
      }
    }
  }
  std::vector<std::string> type_lines, distance_lines, surface_lines;
  for (size_t t = 0; t < types.size(); ++t) {
    type_lines.push_back(types[t] + "," + integer_to_text(per_type[t]));
  }
  for (int32_t i = 1; i <= nm; ++i) {
    distance_lines.push_back(double_to_text(distances(i)));
    surface_lines.push_back(std::string(trim_trailing_blanks(rows(i, 1))) + "," +
                            std::string(trim_trailing_blanks(rows(i, 2))));
  }
  write_text_lines(concatenate_texts(concatenate_texts("Nb_buildings_", n), ".txt"), type_lines);
  write_text_lines(concatenate_texts(concatenate_texts("Smallest_Distance_", n), ".txt"),
                   distance_lines);
  write_text_lines(concatenate_texts(concatenate_texts("Surface_Building_", n), ".txt"),
                   surface_lines);

  // Step 14.
  buildings.finalize_zones();
}

}  // namespace nolt
