#include "network/export/network_export.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/files/folders.hpp"
#include "core/files/paths.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network/parameters/network_parameters.hpp"
#include "network/preparation/chamber_attribute_files.hpp"
#include "network/preparation/directory_emptying.hpp"
#include "network/preparation/element_passes.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

// One element vector of a zone: the polyline between its end chambers, with its attributes.
class ZONE_BUILDER {
 public:
  ZONE_BUILDER(ZONES& set, std::string_view name) {
    zone_ = new ZONE;
    zone_->parent = &set;
    zone_->position = set.zones.count + 1;
    zone_->name = std::string(name);
    zone_->vectors_with_values.init_vector_with_values_list();
    set.zones.add_zone_to_list(zone_);
  }
  DYNAMIC_LIST_OF_PARAM& add(const std::string& name, const CHAMBER* from, const CHAMBER* to) {
    auto* v = new VECTOR;
    v->init_vector();
    v->parent_zone = zone_;
    v->position = zone_->vectors_with_values.count + 1;
    v->name = name;
    for (const CHAMBER* c : {from, to}) {
      if (c != nullptr) v->add_point_to_vector(c->position.x, c->position.y, c->position.z);
    }
    auto* o = new VECTOR_WITH_VALUES;
    o->init_vector_with_values(v, true, true);
    zone_->vectors_with_values.add_vector_with_values_to_list(o);
    return o->values(1);
  }

 private:
  ZONE* zone_ = nullptr;
};

void put(DYNAMIC_LIST_OF_PARAM& a, std::string_view name, double v) {
  a.add_parameter(double_to_text(v), name, std::nullopt, false, 'D');
}
void put(DYNAMIC_LIST_OF_PARAM& a, std::string_view name, int32_t v) {
  a.add_parameter(integer_to_text(v), name, std::nullopt, false, 'I');
}
void put(DYNAMIC_LIST_OF_PARAM& a, std::string_view name, const std::string& v) {
  if (trim_blanks(v).empty()) return;
  a.add_parameter(v, name, std::nullopt, false, 'S');
}

void write_or_warn(const std::string& path, const std::string& text) {
  if (!write_whole_file(path, text)) write_list() << "WARNING: cannot write the file " << path;
}

// The node lines of the chambers first .. last: "x,y,z,name".
std::string node_file(const NETWORK_BERNOULLI& n, int32_t first, int32_t last) {
  std::string out = integer_to_text(last - first + 1) + "\n";
  for (int32_t k = first; k <= last; ++k) {
    const CHAMBER& c = *n.chamber_slots(k);
    out += double_to_text(c.position.x) + "," + double_to_text(c.position.y) + "," +
           double_to_text(c.position.z) + "," + std::string(trim_trailing_blanks(c.name)) + "\n";
  }
  return out;
}

// One pattern group: the table as one day file (absolute times, so that no shift applies) and
// its link file. The group's exchange number is the table's user code unless one is given.
void write_pattern_group(const TABULAR_VALUES& t, const std::string& patterns, bool saved,
                         std::optional<int32_t> exchange = std::nullopt) {
  const std::string label(trim_trailing_blanks(t.name));
  const std::string group = (saved ? "Saved," : "") + label + "," +
                            integer_to_text(exchange.value_or(t.user_code));
  const std::string folder = patterns + group + "/";
  if (!folder_exists_or_create(folder)) {
    write_list() << "WARNING: the pattern folder " << folder << " cannot be created";
    return;
  }
  const std::string day = label + ".prrn";
  write_or_warn(folder + "Prtn_Link.I", "1," + day + "\n");
  TABULAR_VALUES copy;
  copy.copy_tabular_values(t);
  copy.write_tabular_values(folder + day, 1, std::nullopt, true);
}

}  // namespace

void export_pipe_network(NETWORK_BERNOULLI& network, std::string_view folder_in, int32_t option,
                         bool create_subfolders) {
  const std::string folder = clean_text(folder_in, true);
  if (create_subfolders) {
    folder_exists_or_create(folder);
    for (const std::string_view sub : network_subfolders) {
      folder_exists_or_create(concatenate_texts(folder, sub));
    }
  }
  if (option == 1) empty_network_subfolders(network, folder);

  ZONES set;
  set.zones.init_zone_list();
  set.with_z = true;
  {
    ZONE_BUILDER z(set, "pipes");
    for (int32_t i = 1; i <= network.pipe_count; ++i) {
      const PIPE& p = network.pipes(i);
      DYNAMIC_LIST_OF_PARAM& a = z.add(p.name, p.upstream_chamber, p.downstream_chamber);
      put(a, "Diameter", p.diameter);
      put(a, "Rugosity", p.roughness);
      put(a, "Length", p.length);
      if (p.discharge.size() >= 1) put(a, "IC_Vector", p.discharge(1));
      put(a, "Material", p.material);
      put(a, "Type_Head", p.type_head);
      put(a, "RBUp_Opti", p.roughness_upper_bound);
      put(a, "RBDo_Opti", p.roughness_lower_bound);
      put(a, "Subv", p.below_invert_rule);
      if (p.parameter_group >= 1) {
        put(a, "Rgh_Opti", p.has_parameter_unknown ? p.parameter_group : -p.parameter_group);
      }
    }
  }
  {
    ZONE_BUILDER z(set, "pumps");
    for (int32_t i = 1; i <= network.pump_count; ++i) {
      const PUMP_LINEAR& u = network.pumps(i);
      DYNAMIC_LIST_OF_PARAM& a = z.add(u.name, u.first_chamber, u.second_chamber);
      if (u.curve_file_name != "X") put(a, "Pump_Curve", u.curve_file_name);
      if (u.pattern_file_name != "X") put(a, "Pattern_Pump_Curve", u.pattern_file_name);
      // The curve and pattern tables go with their names into the element folder.
      const std::string elements = concatenate_texts(folder, "Network_Vectors") + "/";
      const auto table = [&](const TABULAR_VALUES& t, const std::string& file) {
        if (file == "X" || t.row_count < 1) return;
        folder_exists_or_create(elements);
        TABULAR_VALUES copy;
        copy.copy_tabular_values(t);
        copy.write_tabular_values(elements + std::string(trim_trailing_blanks(file)), 1,
                                  std::nullopt, true);
      };
      table(u.curve_points, u.curve_file_name);
      table(u.pattern_table, u.pattern_file_name);
      put(a, "Pump_Type", u.curve_type);
      put(a, "Pump_Q_bep", u.bep_discharge);
    }
    // The laws' coefficients of the pumps that no curve file gives them, by name: without
    // them the import finds a pump of the power law or of the polynomial without its law.
    std::string coefficients;
    for (int32_t i = 1; i <= network.pump_count; ++i) {
      const PUMP_LINEAR& u = network.pumps(i);
      const std::string curve(trim_trailing_blanks(u.curve_file_name));
      const bool curve_file = u.curve_points.row_count >= 1 && curve != "X" &&
                              trim_trailing_blanks(get_file_extension(curve)) == ".pcrv";
      if (curve_file || u.head_coefficients.size() < 1) continue;
      // The name as the vector file gives it back to the pump (without its leading blanks).
      coefficients += clean_text(u.name) + "\n" +
                      integer_to_text(static_cast<int32_t>(u.head_coefficients.size())) + "\n";
      for (int64_t k = 1; k <= u.head_coefficients.size(); ++k) {
        coefficients += double_to_text(u.head_coefficients(k)) + "\n";
      }
    }
    if (!coefficients.empty()) {
      const std::string elements = concatenate_texts(folder, "Network_Vectors") + "/";
      folder_exists_or_create(elements);
      write_or_warn(elements + "Coeff_Pumps.coef", coefficients);
    }
    // The pump-turbine sets, a block for each pump that holds one, designated by the pump's
    // position in zone 2: the steepness pairs, the counts (head, size, aux, aux size) and the
    // values in the order the import reads them (head, aux, size, aux size).
    std::string turbine;
    for (int32_t i = 1; i <= network.pump_count; ++i) {
      const PUMP_LINEAR& u = network.pumps(i);
      const bool held = u.size_coefficients.is_allocated() || u.aux_coefficients.is_allocated() ||
                        u.aux_size_coefficients.is_allocated() || u.head_steepness != 0.0 ||
                        u.aux_steepness != 0.0 || u.size_steepness != 0.0 ||
                        u.aux_size_steepness != 0.0;
      if (!held) continue;
      // As many values of a series as its count gives and it holds.
      const auto count = [](const Array1<double>& a, int32_t n) {
        return static_cast<int32_t>(std::clamp<int64_t>(n, 0, a.is_allocated() ? a.size() : 0));
      };
      const int32_t counts[4] = {count(u.head_coefficients, u.head_coefficient_count),
                                 count(u.size_coefficients, u.size_coefficient_count),
                                 count(u.aux_coefficients, u.aux_coefficient_count),
                                 count(u.aux_size_coefficients, u.aux_size_coefficient_count)};
      turbine += "2," + integer_to_text(i) + "," + clean_text(u.name) + "\n" +
                 double_to_text(u.head_steepness) + "," + double_to_text(u.aux_steepness) + "\n" +
                 double_to_text(u.size_steepness) + "," + double_to_text(u.aux_size_steepness) +
                 "\n";
      for (int k = 0; k < 4; ++k) turbine += (k > 0 ? "," : "") + integer_to_text(counts[k]);
      turbine += "\n";
      const std::pair<const Array1<double>*, int32_t> order[4] = {
          {&u.head_coefficients, counts[0]},
          {&u.aux_coefficients, counts[2]},
          {&u.size_coefficients, counts[1]},
          {&u.aux_size_coefficients, counts[3]}};
      for (const auto& [series, n] : order) {
        for (int32_t k = 1; k <= n; ++k) turbine += double_to_text((*series)(k)) + "\n";
      }
    }
    if (!turbine.empty()) {
      const std::string elements = concatenate_texts(folder, "Network_Vectors") + "/";
      folder_exists_or_create(elements);
      write_or_warn(elements + "Pu_Tu_coeff.tcef", turbine);
    }
  }
  {
    ZONE_BUILDER z(set, "valves");
    for (int32_t i = 1; i <= network.valve_count; ++i) {
      const VALVE& v = network.valves(i);
      DYNAMIC_LIST_OF_PARAM& a = z.add(v.name, v.upstream_chamber, v.downstream_chamber);
      put(a, "Type_of_Valve", v.fitting_name);
      put(a, "To_close", v.to_close ? 1 : 0);
      put(a, "Width", v.valve_width);
      put(a, "Height", v.valve_height);
      // The set point the valve runs with (a network built by a host sets no value read).
      put(a, "Setting_valve", v.pressure_set_point);
      put(a, "Length_valve", v.length);
      put(a, "Rugosity_valve", v.roughness);
      std::string code;
      format_valve_closure_code(v, code);
      put(a, "Closed_valve", code);
      put(a, "Material", v.material);
    }
    // The valves' relative openings by step, a block of "Number of time save steps" lines a
    // valve as the import reads them (the last opening held beyond the valve's series).
    std::string openings;
    const int32_t saved = std::max(network.n_saved_steps, 0);
    for (int32_t i = 1; i <= network.valve_count; ++i) {
      const VALVE& v = network.valves(i);
      openings += "3," + integer_to_text(i) + "," + std::string(trim_trailing_blanks(v.name)) + "\n";
      const int64_t held = v.relative_opening.size();
      for (int32_t k = 1; k <= saved; ++k) {
        openings += double_to_text(held >= 1 ? v.relative_opening(std::min<int64_t>(k, held)) : 1.0) +
                    "\n";
      }
    }
    if (!openings.empty()) {
      const std::string elements = concatenate_texts(folder, "Network_Vectors") + "/";
      folder_exists_or_create(elements);
      write_or_warn(elements + "VALVE_OPEN.vaop", openings);
    }
  }
  {
    ZONE_BUILDER z(set, "weirs");
    for (int32_t i = 1; i <= network.weir_count; ++i) {
      const DEVERSOIR& w = network.weirs(i);
      DYNAMIC_LIST_OF_PARAM& a = z.add(w.name, w.upstream_chamber, w.downstream_chamber);
      put(a, "Cf_Dever", w.weir_coefficient);
      put(a, "W_Dever", w.weir_width);
      put(a, "Seuil_Dever", w.crest_level);
      put(a, "Law_Dever", w.weir_law);
    }
  }
  set.write_zones_file(folder + "Network_Vectors.vecz", 0.0, 0.0, false, true);

  write_or_warn(folder + "Reservoirs.vecr", node_file(network, 1, network.plain_chamber_count));
  write_or_warn(folder + "Extra_data_Junctions.jun",
                node_file(network, network.plain_chamber_count + network.pressurised_chamber_count + 1,
                          network.chamber_count));
  for (const int32_t kind : {1, 2}) {
    const std::string nodes = concatenate_texts(folder, chamber_kind_folder(kind));
    if (!write_chamber_attribute_files(network, kind, nodes)) {
      write_list() << "WARNING: cannot write the attribute files of " << nodes;
    }
  }
  if (network.parameters.count > 0) {
    network.parameters.write_parameters_to_file(network_parameter_file(folder));
  }
  const std::string patterns = folder + "Patterns/";
  const auto any = [](const Array1<TABULAR_VALUES*>& list) {
    for (int32_t k = 1; k <= list.size(); ++k) {
      if (list(k) != nullptr) return true;
    }
    return false;
  };
  // The tables of the exchange slots that are not patterns of the folder the network was read
  // from (tables bound to the slots since) are written as exchange patterns too.
  std::vector<std::pair<const TABULAR_VALUES*, int32_t>> slot_tables;  // with their slots
  const auto listed = [](const Array1<TABULAR_VALUES*>& list, const TABULAR_VALUES* t) {
    for (int32_t k = 1; k <= list.size(); ++k) {
      if (list(k) == t) return true;
    }
    return false;
  };
  const int32_t slots = std::min<int32_t>(network.exchange_count, network.exchange_series.size());
  for (int32_t e = 1; e <= slots; ++e) {
    const TABULAR_VALUES* t = network.exchange_series(e);
    const bool written = std::any_of(slot_tables.begin(), slot_tables.end(),
                                     [t](const auto& s) { return s.first == t; });
    if (t == nullptr || written || listed(network.exchange_patterns, t) ||
        listed(network.saved_patterns, t)) {
      continue;
    }
    slot_tables.emplace_back(t, e);
  }
  if (!any(network.exchange_patterns) && !any(network.saved_patterns) && slot_tables.empty()) {
    return;
  }
  if (!folder_exists_or_create(patterns)) return;
  // A pattern of the folder whose name a table bound to a slot since bears gives way to that
  // table, the one the network uses: the folder holds one group of each name.
  const auto replaced = [&](const TABULAR_VALUES& t) {
    return std::any_of(slot_tables.begin(), slot_tables.end(), [&](const auto& s) {
      return trim_trailing_blanks(s.first->name) == trim_trailing_blanks(t.name);
    });
  };
  for (int32_t k = 1; k <= network.exchange_patterns.size(); ++k) {
    if (network.exchange_patterns(k) != nullptr && !replaced(*network.exchange_patterns(k))) {
      write_pattern_group(*network.exchange_patterns(k), patterns, false);
    }
  }
  for (const auto& [t, e] : slot_tables) write_pattern_group(*t, patterns, false, e);
  for (int32_t k = 1; k <= network.saved_patterns.size(); ++k) {
    if (network.saved_patterns(k) != nullptr) {
      write_pattern_group(*network.saved_patterns(k), patterns, true);
    }
  }
}

void write_reservoir_files(const NETWORK_BERNOULLI& network, int32_t code, int32_t kind) {
  if (code != assigned_reservoir_code) {
    write_list() << "WARNING: no attribute file of code " << integer_to_text(code)
                 << " is written for the chambers";
    return;
  }
  const std::string folder = network_attribute_folder(network);
  if (!write_assigned_reservoir_file(network, kind, folder)) {
    write_list() << "WARNING: cannot write the file " << folder << assigned_reservoir_attribute
                 << ".I";
  }
}

}  // namespace nolt
