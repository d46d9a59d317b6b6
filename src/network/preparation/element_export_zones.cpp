#include "network/preparation/element_export_zones.hpp"

#include <string>
#include <vector>

#include "core/text/text.hpp"
#include "network/preparation/element_passes.hpp"
#include "network/chambers/network_settings.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {

namespace {

// A new vector through the vertices (marked three-dimensional, shared) in a new vector with
// values of one empty value set, appended to the zone; returns its value set.
DYNAMIC_LIST_OF_PARAM& append_element_vector(ZONE& zone, const std::string& name,
                                             const std::vector<VERTEX*>& vertices) {
  auto* vector = new VECTOR();
  vector->init_vector();
  for (VERTEX* v : vertices) {
    v->nb_coords = 3;
    vector->add_vertex_to_vector(*v);
  }
  vector->name = name;
  vector->parent_zone = &zone;
  auto* with_values = new VECTOR_WITH_VALUES();
  with_values->init_vector_with_values(vector, true, true);
  zone.vectors_with_values.add_vector_with_values_to_list(with_values);
  return with_values->values(1);
}

void add_column(DYNAMIC_LIST_OF_PARAM& values, std::string_view name, std::string_view value,
                char kind) {
  values.add_parameter(value, name, std::nullopt, true, kind);
}

// The pipe's polyline, or its two end points when it has none.
std::vector<VERTEX*> pipe_vertices(PIPE& pipe) {
  std::vector<VERTEX*> out;
  if (pipe.route_vertices.count < 1) {
    out = {&pipe.upstream_point, &pipe.downstream_point};
  } else {
    for (int32_t j = 1; j <= pipe.route_vertices.count; ++j) {
      out.push_back(&pipe.route_vertices.vertex(j));
    }
  }
  return out;
}

double first_of(const Array1<double>& series) { return series.size() >= 1 ? series(1) : 0.0; }

// The element's file stem with its extension, or "X" without points.
std::string file_with_extension(const std::string& stem, int32_t points, const char* extension) {
  if (points < 1) return "X";
  return concatenate_texts(std::string(trim_trailing_blanks(stem)), extension);
}

int32_t table_rows(const TABULAR_VALUES& t) { return t.row_count; }

}  // namespace

void add_pipe_to_attribute_zone(PIPE& pipe, ZONE& zone, const PIPE_COLUMN_FLAGS* flags,
                                std::optional<bool> with_attributes) {
  DYNAMIC_LIST_OF_PARAM& v = append_element_vector(zone, pipe.name, pipe_vertices(pipe));
  add_column(v, "Index_Pos", pipe.name, 'S');
  add_column(v, "Diameter", double_to_text(pipe.diameter), 'D');
  add_column(v, "Rugosity", double_to_text(pipe.roughness), 'D');
  add_column(v, "Length", double_to_text(pipe.length), 'D');
  add_column(v, "IC_Vector", double_to_text(first_of(pipe.discharge)), 'D');
  const bool on = with_attributes.value_or(true);
  const auto flag = [&](int32_t i) { return on && (flags == nullptr || (*flags)[size_t(i - 1)]); };
  if (flag(2)) add_column(v, "Material", pipe.material, 'S');
  if (flag(3)) {
    const std::string group = !pipe.has_parameter_unknown ? "X"
                              : pipe.parameter_group <= 0 ? "0"
                                                          : integer_to_text(pipe.parameter_group);
    add_column(v, "Rgh_Opti", group, 'I');
    add_column(v, "RBUp_Opti", double_to_text(pipe.roughness_upper_bound), 'D');
    add_column(v, "RBDo_Opti", double_to_text(pipe.roughness_lower_bound), 'D');
  }
  if (flag(4)) add_column(v, "Subv", integer_to_text(pipe.below_invert_rule), 'I');
  if (flag(5)) add_column(v, "Type_Head", integer_to_text(pipe.type_head), 'I');
  pipe.link_number = zone.vectors_with_values.count;
}

void add_pump_to_attribute_zone(PUMP_LINEAR& pump, ZONE& zone, const PUMP_COLUMN_FLAGS& flags) {
  DYNAMIC_LIST_OF_PARAM& v =
      append_element_vector(zone, pump.name, {&pump.start_point, &pump.end_point});
  const auto flag = [&](int32_t i) { return flags[size_t(i - 1)] == 1; };
  add_column(v, "Index_Pos", pump.name, 'S');
  add_column(v, "IC_Vector", double_to_text(first_of(pump.initial_condition)), 'D');
  add_column(v, "Pump_Open_Coef", integer_to_text(pump.open_coef), 'I');
  add_column(v, "Pump_BEP_Coef", integer_to_text(pump.bep_coef), 'I');
  add_column(v, "Pump_Type", integer_to_text(pump.curve_type), 'I');
  add_column(v, "Pump_Q_bep", double_to_text(pump.bep_discharge), 'D');
  add_column(v, "Pump_O_Fac1", double_to_text(first_of(pump.opening_factor)), 'D');
  if (flag(1)) add_column(v, "Pump_QbepL", double_to_text(pump.q_bep_lower), 'D');
  if (flag(2)) add_column(v, "Pump_QbepU", double_to_text(pump.q_bep_upper), 'D');
  if (flag(3)) add_column(v, "Pump_OF_Fix", pump.opening_factor_free ? "0" : "1", 'I');
  if (flag(4)) add_column(v, "Pump_IntDo", double_to_text(pump.range_lower_bounds[0]), 'D');
  if (flag(5)) add_column(v, "Pump_IntUp", double_to_text(pump.range_upper_bounds[0]), 'D');
  if (flag(6)) add_column(v, "Pump_QbtDo", double_to_text(pump.range_lower_bounds[1]), 'D');
  if (flag(7)) add_column(v, "Pump_QbtUp", double_to_text(pump.range_upper_bounds[1]), 'D');
  if (flag(8)) add_column(v, "Pump_Intrcm", integer_to_text(pump.intrcm), 'I');
  add_column(v, "Pump_Curve",
             file_with_extension(pump.curve_file_name, table_rows(pump.curve_points), ".pcrv"), 'S');
  add_column(v, "Pattern_Pump_Curve",
             file_with_extension(pump.pattern_file_name, table_rows(pump.pattern_table), ".ptrn"),
             'S');
  pump.link_number = zone.vectors_with_values.count;
}

void add_valve_to_attribute_zone(VALVE& valve, ZONE& zone, const VALVE_COLUMN_FLAGS& flags) {
  std::vector<VERTEX*> ends;
  for (CHAMBER* c : {valve.upstream_chamber, valve.downstream_chamber}) {
    if (c != nullptr) ends.push_back(&c->position);
  }
  // Every text is ready before the first column goes in.
  std::string closure;
  format_valve_closure_code(valve, closure);
  const std::string to_close = valve.to_close ? "1" : "0";
  const std::string in_fac_loc = double_to_text(valve.local_loss_input);
  DYNAMIC_LIST_OF_PARAM& v = append_element_vector(zone, valve.name, ends);
  const auto flag = [&](int32_t i) { return flags[size_t(i - 1)]; };
  add_column(v, "Index_Pos", valve.name, 'S');
  add_column(v, "IC_Vector", double_to_text(first_of(valve.discharge)), 'D');
  add_column(v, "Width", double_to_text(valve.valve_width), 'D');
  add_column(v, "Height", double_to_text(valve.valve_height), 'D');
  add_column(v, "Length_valve", double_to_text(valve.length), 'D');
  if (flag(1)) add_column(v, "To_close", to_close, 'I');
  if (flag(2)) add_column(v, "Setting_valve", double_to_text(valve.pressure_setting), 'D');
  if (flag(3)) add_column(v, "Rugosity_valve", double_to_text(valve.roughness), 'D');
  if (flag(4)) add_column(v, "Material", valve.material, 'S');
  if (flag(5)) add_column(v, "Type_of_Valve", valve.fitting_name, 'S');
  if (flag(6)) add_column(v, "Closed_valve", closure, 'S');
  if (flag(7)) add_column(v, "In_FacLoc", in_fac_loc, 'D');
  valve.link_number = zone.vectors_with_values.count;
}

void compute_pump_column_flags(const NETWORK_BERNOULLI& network, PUMP_COLUMN_FLAGS& flags) {
  flags.fill(0);
  for (int32_t i = 1; i <= network.pump_count; ++i) {
    const PUMP_LINEAR& u = network.pumps(i);
    const bool raised[8] = {u.q_bep_lower > -1e40,          u.q_bep_upper < 1e40,
                            u.opening_factor_free,          u.range_lower_bounds[0] != 0.0,
                            u.range_upper_bounds[0] != 2.0, u.range_lower_bounds[1] != 0.0,
                            u.range_upper_bounds[1] != 2.0, u.intrcm != 2};
    for (size_t k = 0; k < 8; ++k) {
      if (raised[k]) flags[k] = 1;
    }
  }
}

void compute_valve_column_flags(const NETWORK_BERNOULLI& network, VALVE_COLUMN_FLAGS& flags) {
  flags.fill(false);
  for (int32_t i = 1; i <= network.valve_count; ++i) {
    const VALVE& v = network.valves(i);
    flags[0] = flags[0] || v.to_close;
    flags[1] = flags[1] || v.pressure_setting != 0.0;
    flags[2] = flags[2] || v.roughness != 0.001;
    flags[3] = flags[3] || !network_names_match(v.material, "X");
    flags[4] = flags[4] || !network_names_match(v.fitting_name, "PRV");
    flags[6] = flags[6] || v.local_loss_input != 0.0;
  }
}

void build_network_element_zones(NETWORK_BERNOULLI& network, ZONES& zones) {
  const auto append = [&](ZONE* zone, int32_t index, bool keep) {
    if (!keep) {
      delete zone;
      return;
    }
    zone->position = index;
    zone->parent = &zones;
    zones.zones.add_zone_to_list(zone);
  };
  auto* pipes = new ZONE();
  PIPE_COLUMN_FLAGS pipe_flags{};
  for (const PIPE& p : network.pipes) {
    pipe_flags[1] = pipe_flags[1] || !network_names_match(p.material, "X");
    pipe_flags[2] = pipe_flags[2] || p.has_parameter_unknown;
    pipe_flags[3] = pipe_flags[3] || p.below_invert_rule == 1;
    pipe_flags[4] = pipe_flags[4] || p.type_head != 1;
  }
  for (int32_t i = 1; i <= network.pipe_count; ++i) {
    add_pipe_to_attribute_zone(network.pipes(i), *pipes, &pipe_flags);
  }
  append(pipes, 1, pipes->vectors_with_values.count > 0);

  auto* pumps = new ZONE();
  PUMP_COLUMN_FLAGS pump_flags{};
  compute_pump_column_flags(network, pump_flags);
  for (int32_t i = 1; i <= network.pump_count; ++i) {
    add_pump_to_attribute_zone(network.pumps(i), *pumps, pump_flags);
  }
  append(pumps, 2, network.pump_count > 0 || network.valve_count > 0);

  auto* valves = new ZONE();
  VALVE_COLUMN_FLAGS valve_flags{};
  compute_valve_column_flags(network, valve_flags);
  for (int32_t i = 1; i <= network.valve_count; ++i) {
    add_valve_to_attribute_zone(network.valves(i), *valves, valve_flags);
  }
  append(valves, 3, valves->vectors_with_values.count > 0);
}

void export_network_elements_to_shapefile(NETWORK_BERNOULLI& network, std::string_view file_path) {
  ZONES elements;
  build_network_element_zones(network, elements);

  // The columns of the table, in the order first met over pipes, pumps and valves.
  std::vector<std::string> columns;
  for (int32_t z = 1; z <= elements.zones.count; ++z) {
    const ZONE& zone = elements.zones.zone(z);
    for (int32_t j = 1; j <= zone.vectors_with_values.count; ++j) {
      const DYNAMIC_LIST_OF_PARAM& v = zone.vectors_with_values.vector_with_values(j).values(1);
      for (int32_t k = 1; k <= v.count; ++k) {
        const std::string name(trim_trailing_blanks(v.params(k).name));
        bool known = false;
        for (const std::string& c : columns) known = known || c == name;
        if (!known) columns.push_back(name);
      }
    }
  }

  // One zone per element for the writer, whose vector is the element's own and whose values
  // hold every column as text. The table writer keeps the first 11 characters of a longer
  // column name, as it does for every table.
  ZONES table;
  for (int32_t z = 1; z <= elements.zones.count; ++z) {
    const ZONE& zone = elements.zones.zone(z);
    for (int32_t j = 1; j <= zone.vectors_with_values.count; ++j) {
      const VECTOR_WITH_VALUES& element = zone.vectors_with_values.vector_with_values(j);
      auto* record = new ZONE();
      record->name = element.vector->name;
      record->position = table.zones.count + 1;
      record->parent = &table;
      auto* row = new VECTOR_WITH_VALUES();
      row->copy_vector_with_values(element);
      DYNAMIC_LIST_OF_PARAM& values = row->values(1);
      values.init_parameter_list();
      const DYNAMIC_LIST_OF_PARAM& own = element.values(1);
      for (const std::string& c : columns) {
        std::string value;
        for (int32_t k = 1; k <= own.count; ++k) {
          if (trim_trailing_blanks(own.params(k).name) == c) value = own.params(k).value;
        }
        values.add_parameter(value, c, std::nullopt, true, 'C');
      }
      record->vectors_with_values.add_vector_with_values_to_list(row);
      table.zones.add_zone_to_list(record);
    }
  }
  export_zones_to_shapefile(table, file_path, true);
}

void build_pipe_attribute_zones(TREE_ZONES& zones, NETWORK_BERNOULLI& network) {
  zones.zones.init_zone_list();
  for (int32_t i = 1; i <= network.pipe_count; ++i) {
    PIPE& pipe = network.pipes(i);
    auto* zone = new ZONE();
    zone->parent = &zones;
    zone->position = i;
    zones.zones.add_zone_to_list(zone);
    zone->name = pipe.name;
    append_element_vector(*zone, pipe.name, pipe_vertices(pipe));
    zone->vectors_with_values.vector_with_values(1).vector->position = i;
  }
  for (int32_t i = 1; i <= zones.zones.count; ++i) {
    ZONE& zone = zones.zones.zone(i);
    const PIPE& pipe = network.pipes(i);
    for (int32_t j = 1; j <= zone.vectors_with_values.count; ++j) {
      DYNAMIC_LIST_OF_PARAM& v = zone.vectors_with_values.vector_with_values(j).values(1);
      add_column(v, "Name", pipe.name, 'C');
      add_column(v, "Diameter", double_to_text(pipe.diameter), 'C');
      add_column(v, "Rugosity", double_to_text(pipe.roughness), 'C');
      add_column(v, "Length", double_to_text(pipe.length), 'C');
    }
  }
}

}  // namespace nolt
