#include "network/input/element_attributes.hpp"

#include <cstdlib>
#include <limits>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/paths.hpp"
#include "core/text/text.hpp"
#include "network/input/element_files.hpp"
#include "network/input/line_splitter.hpp"

namespace nolt {
namespace {

// One attribute record of a vector, its name and value trimmed.
struct ATTRIBUTE {
  std::string_view name;
  std::string_view value;
  char kind = ' ';
  int32_t zone = 0;      // the element kind: 1 pipes, 2 pumps, 3 valves, 4 weirs
  int32_t position = 0;  // of the vector in its zone
};

// A value text that holds no number stops, naming the vector, the attribute and the text (an
// empty text gives the sentinels, -99999.0 for a real and 0 for an integer).
[[noreturn]] void stop_on_attribute_value(const ATTRIBUTE& a, std::string_view what) {
  static constexpr const char* kinds[] = {"pipe", "pump", "valve", "weir"};
  const char* kind = a.zone >= 1 && a.zone <= 4 ? kinds[a.zone - 1] : "element";
  stop("The attribute \"" + std::string(a.name) + "\" of the " + kind + " vector " +
       std::to_string(a.position) + " of the network vectors holds the value \"" +
       std::string(trim_blanks(a.value)) + "\", not " + std::string(what));
}
double real_of(const ATTRIBUTE& a) {
  bool ok = true;
  const double v = word_to_double(a.value, &ok);
  if (!ok) stop_on_attribute_value(a, "a number");
  return v;
}
int32_t integer_of(const ATTRIBUTE& a) {
  bool ok = true;
  const int32_t v = word_to_integer(a.value, &ok);
  if (!ok) stop_on_attribute_value(a, "an integer");
  return v;
}

// Calls `take` for every attribute record of the vector at `position` of zone `z`.
template <class TAKE>
void for_each_attribute(const ZONES& vectors, int32_t z, int32_t position, TAKE&& take) {
  const ZONE& zone = vectors.zones.zone(z);
  if (position > zone.vectors_with_values.count) return;
  const VECTOR_WITH_VALUES& o = zone.vectors_with_values.vector_with_values(position);
  if (o.values.size() < 1) return;
  const DYNAMIC_LIST_OF_PARAM& set = o.values(1);
  for (int32_t k = 1; k <= set.in_use(); ++k) {
    const ONE_PARAM& r = set.params(k);
    take(ATTRIBUTE{trim_trailing_blanks(r.name), trim_trailing_blanks(r.value), r.type_letter, z,
                   position});
  }
}

int32_t zone_vector_count(const ZONE& zone) {
  return zone.vectors_with_values.count > 0 ? zone.vectors_with_values.count
                                            : zone.vectors.count;
}

// A check of the kind letter: false (and the kind's message with the position) when it
// differs.
bool kind_matches(const ATTRIBUTE& a, char expected, bool pump, int32_t position) {
  if (a.kind == expected) return true;
  write_list() << (pump ? "Incohérence dans attributs lus pour pump"
                        : "Incohérence dans attributs lus pour pipe")
               << position;
  return false;
}

// The value of a record of the expected kind into `field`; false (the kind's message printed)
// when the kind differs.
bool take_real(const ATTRIBUTE& a, bool pump, int32_t position, double& field) {
  if (!kind_matches(a, 'D', pump, position)) return false;
  field = real_of(a);
  return true;
}
bool take_integer(const ATTRIBUTE& a, bool pump, int32_t position, int32_t& field) {
  if (!kind_matches(a, 'I', pump, position)) return false;
  field = integer_of(a);
  return true;
}

void set_first(Array1<double>& series, double v) {
  if (series.size() >= 1) series(1) = v;
}

// "Rgh_Opti": the pipe's roughness group, the groups it needs created with its roughness.
void take_roughness_group(NETWORK_BERNOULLI& network, PIPE& p, const ATTRIBUTE& a) {
  if (a.value == "X") return;
  const int32_t g = integer_of(a);
  if (g == std::numeric_limits<int32_t>::min()) return;
  const int32_t m = std::abs(g);
  p.parameter_group = m;
  if (g >= 0) p.has_parameter_unknown = true;
  while (network.roughness_group_unknowns.count < m) {
    network.roughness_group_unknowns.add_to_list_of_integer(0);
    network.roughness_group_values.add_to_list_of_double(p.roughness);
  }
}

void read_one_pipe(NETWORK_BERNOULLI& network, PIPE& p, const ATTRIBUTE& a, int32_t position) {
  const auto real = [&](double& field) { take_real(a, false, position, field); };
  const auto integer = [&](int32_t& field) { take_integer(a, false, position, field); };
  if (a.name == "Diameter") {
    real(p.diameter);
    if (a.kind == 'D') p.compute_pipe_section();
  } else if (a.name == "Rugosity") {
    real(p.roughness);
  } else if (a.name == "Length") {
    real(p.length);
  } else if (a.name == "IC_Vector") {
    if (kind_matches(a, 'D', false, position)) set_first(p.discharge, real_of(a));
  } else if (a.name == "Material") {
    if (kind_matches(a, 'S', false, position)) p.material = std::string(a.value);
  } else if (a.name == "Type_Head") {
    // The key selects the pipe's equation (1 the energy equation, 701 none), which the
    // equations and the numbering read as the link's equation form: one setting.
    integer(p.type_head);
    p.equation_form = p.type_head;
  } else if (a.name == "Rgh_Opti") {
    if (kind_matches(a, 'I', false, position)) take_roughness_group(network, p, a);
  } else if (a.name == "RBUp_Opti") {
    real(p.roughness_upper_bound);
  } else if (a.name == "RBDo_Opti") {
    real(p.roughness_lower_bound);
  } else if (a.name == "Subv") {
    integer(p.below_invert_rule);
  }
}

void read_one_pump(PUMP_LINEAR& u, const ATTRIBUTE& a, int32_t position) {
  const auto real = [&](double& field) { return take_real(a, true, position, field); };
  const auto integer = [&](int32_t& field) { return take_integer(a, true, position, field); };
  const auto text = [&](std::string& field) {
    if (kind_matches(a, 'S', true, position)) field = std::string(a.value);
  };
  if (a.name == "Pattern_Pump_Curve") {
    text(u.pattern_file_name);
  } else if (a.name == "Pump_Curve") {
    text(u.curve_file_name);
  } else if (a.name == "IC_Vector") {
    if (kind_matches(a, 'D', true, position)) {
      set_first(u.initial_condition, real_of(a));
      set_first(u.discharge, real_of(a));
    }
  } else if (a.name == "Pump_Open_Coef") {
    // The program's unknown and constraint numbers (0: to be numbered, negative: none), each
    // also kept as read for the exports.
    if (integer(u.opening_unknown)) u.open_coef = u.opening_unknown;
  } else if (a.name == "Pump_BEP_Coef") {
    if (integer(u.bep_unknown)) u.bep_coef = u.bep_unknown;
  } else if (a.name == "Pump_Q_bep") {
    real(u.bep_discharge);
  } else if (a.name == "Pump_QbepL") {
    if (real(u.bep_ratio_bounds[0])) u.q_bep_lower = u.bep_ratio_bounds[0];
  } else if (a.name == "Pump_QbepU") {
    if (real(u.bep_ratio_bounds[1])) u.q_bep_upper = u.bep_ratio_bounds[1];
  } else if (a.name == "Pump_OF_Fix") {
    // 0: one opening factor serves every step; any other value changes nothing.
    if (kind_matches(a, 'I', true, position) && integer_of(a) == 0) {
      u.single_opening_factor = u.opening_factor_free = true;
    }
  } else if (a.name == "Pump_Intrcm") {
    if (integer(u.operating_range_constraint)) u.intrcm = u.operating_range_constraint;
  } else if (a.name == "Pump_O_Fac1") {
    if (kind_matches(a, 'D', true, position)) set_first(u.opening_factor, real_of(a));
  } else if (a.name == "Pump_IntDo") {
    if (kind_matches(a, 'D', true, position)) u.range_lower_bounds.fill(real_of(a));
  } else if (a.name == "Pump_IntUp") {
    if (kind_matches(a, 'D', true, position)) u.range_upper_bounds.fill(real_of(a));
  } else if (a.name == "Pump_Type") {
    if (kind_matches(a, 'I', true, position)) u.curve_type = integer_of(a);
  }
}

void read_one_valve(VALVE& v, const ATTRIBUTE& a, int32_t position) {
  const auto real = [&](double& field) { take_real(a, false, position, field); };
  if (a.name == "Type_of_Valve") {
    if (kind_matches(a, 'S', false, position)) v.fitting_name = std::string(a.value);
  } else if (a.name == "To_close") {
    if (kind_matches(a, 'I', false, position)) v.to_close = integer_of(a) == 1;
  } else if (a.name == "IC_Vector") {
    if (kind_matches(a, 'D', false, position)) set_first(v.discharge, real_of(a));
  } else if (a.name == "Width" || a.name == "Height") {
    real(a.name == "Width" ? v.valve_width : v.valve_height);
    if (a.kind == 'D') v.update_valve_opening();
  } else if (a.name == "Setting_valve") {
    // The set point the valve equation and the pressure control read; the exports write the
    // value as it was read.
    real(v.pressure_setting);
    if (a.kind == 'D') v.pressure_set_point = v.pressure_setting;
  } else if (a.name == "Length_valve") {
    real(v.length);
  } else if (a.name == "Rugosity_valve") {
    real(v.roughness);
  } else if (a.name == "Closed_valve") {
    if (kind_matches(a, 'S', false, position)) parse_closed_valve_text(v, a.value);
  } else if (a.name == "Material") {
    if (kind_matches(a, 'S', false, position)) v.material = std::string(a.value);
  } else if (a.name == "In_FacLoc") {
    if (kind_matches(a, 'D', false, position)) {
      v.local_loss_input = v.local_loss_input_b = real_of(a);
    }
  }
}

void read_one_weir(DEVERSOIR& w, const ATTRIBUTE& a, int32_t position) {
  const auto real = [&](double& field) { take_real(a, false, position, field); };
  if (a.name == "Cf_Dever") {
    real(w.weir_coefficient);
  } else if (a.name == "W_Dever") {
    real(w.weir_width);
  } else if (a.name == "Seuil_Dever") {
    real(w.crest_level);
  } else if (a.name == "IC_Vector") {
    if (kind_matches(a, 'D', false, position)) set_first(w.discharge, real_of(a));
  } else if (a.name == "Law_Dever") {
    if (kind_matches(a, 'I', false, position)) w.weir_law = integer_of(a);
  }
}

bool listed(const DYNAMIC_LIST_OF_CHARACTER* names, const std::string& name) {
  if (names == nullptr) return false;
  const std::string_view wanted = trim_trailing_blanks(name);
  for (int32_t r = 1; r <= names->count; ++r) {
    if (trim_trailing_blanks(names->cells(r, 1).text) == wanted) return true;
  }
  return false;
}

// The named pipe's values carried over to the pipe after its pump.
void copy_to_continuation(PIPE& p, PIPE& q) {
  q.diameter = p.diameter;
  p.compute_pipe_section();
  p.length *= 0.5;
  q.roughness = p.roughness;
  q.length = p.length;
  if (p.discharge.size() >= 1 && q.discharge.size() >= 1) q.discharge(1) = p.discharge(1);
  q.singular_loss = p.singular_loss;
  q.material = p.material;
  q.type_head = p.type_head;
  q.equation_form = p.equation_form;
  q.roughness_upper_bound = p.roughness_upper_bound;
  q.roughness_lower_bound = p.roughness_lower_bound;
  q.parameter_group = p.parameter_group;
  q.compute_pipe_section();
}

std::string kind_folder(const NETWORK_BERNOULLI& network, std::optional<std::string_view> o) {
  if (o) return clean_text(*o, true);
  return clean_text(concatenate_texts(network.directory, "Network_Vectors"), true);
}

}  // namespace

PIPE* find_continuation_pipe(PIPE& pipe) {
  CHAMBER* c1 = pipe.downstream_chamber;
  if (c1 == nullptr || c1->link_count < 2 || c1->pumps.size() < 2) return nullptr;
  PUMP_LINEAR* u = c1->pumps(2);
  if (u == nullptr || u->second_chamber == nullptr) return nullptr;
  CHAMBER* c2 = u->second_chamber;
  if (c2->link_count < 1 || c2->pipes.size() < 1) return nullptr;
  return c2->pipes(1);
}

void read_pipe_attributes(NETWORK_BERNOULLI& network, const ZONES& network_vectors,
                          const DYNAMIC_LIST_OF_CHARACTER* inserted_pipes,
                          std::optional<std::string_view> pipe_folder,
                          std::optional<std::string_view> pump_folder,
                          std::optional<std::string_view> valve_folder,
                          std::optional<int32_t> mode_in) {
  const int32_t mode = mode_in.value_or(1);
  if (network_vectors.zones.count < 1) return;
  for (int32_t z = 1; z <= network_vectors.zones.count && z <= 4; ++z) {
    if (z == 2 && network.pump_count < 1) continue;
    if (z == 3 && network.valve_count < 1) continue;
    if (z == 4 && network.weir_count < 1) continue;
    const ZONE& zone = network_vectors.zones.zone(z);
    for (int32_t p = 1; p <= zone_vector_count(zone); ++p) {
      const int32_t e = network_element_number(network_vectors, z, p);
      const VECTOR* v = network_vector_at(network_vectors, z, p);
      if (e < 1 || v == nullptr) continue;
      if (z == 1) {
        if (e > network.pipe_count || !v->used) continue;
        PIPE& pipe = network.pipes(e);
        PIPE* continuation = listed(inserted_pipes, pipe.name) ? find_continuation_pipe(pipe)
                                                               : nullptr;
        for_each_attribute(network_vectors, z, p,
                           [&](const ATTRIBUTE& a) { read_one_pipe(network, pipe, a, p); });
        if (continuation != nullptr) copy_to_continuation(pipe, *continuation);
        const int32_t g = pipe.parameter_group;
        if (g >= 1 && g <= network.roughness_group_values.count) {
          network.roughness_group_values.values(g) = pipe.roughness;
        }
      } else if (z == 2 && e <= network.pump_count) {
        for_each_attribute(network_vectors, z, p,
                           [&](const ATTRIBUTE& a) { read_one_pump(network.pumps(e), a, p); });
      } else if (z == 3 && e <= network.valve_count) {
        for_each_attribute(network_vectors, z, p,
                           [&](const ATTRIBUTE& a) { read_one_valve(network.valves(e), a, p); });
      } else if (z == 4 && e <= network.weir_count) {
        for_each_attribute(network_vectors, z, p,
                           [&](const ATTRIBUTE& a) { read_one_weir(network.weirs(e), a, p); });
      }
    }
    if (z == 1) {
      const std::string folder = kind_folder(network, pipe_folder);
      if (mode == 1) {
        read_element_first_values(network, network_vectors, folder + "PIPE_FIRST_DIS.pidb", 1);
      } else {
        for (int32_t i = 1; i <= network.pipe_count; ++i) {
          PIPE& pipe = network.pipes(i);
          if (pipe.first_values.size() < 1) pipe.first_values.allocate(network.used_step_count);
          pipe.first_values.fill(pipe.discharge.size() >= 1 ? pipe.discharge(1) : 0.0);
        }
      }
      // A named pipe may lie anywhere in the pipe array (the import numbers the pipes by its
      // trees and appends the continuation pipes, which bear other names): every pipe is looked at.
      for (int32_t i = 1; i <= network.pipe_count; ++i) {
        if (!listed(inserted_pipes, network.pipes(i).name)) continue;
        PIPE* q = find_continuation_pipe(network.pipes(i));
        if (q != nullptr) q->first_values = network.pipes(i).first_values;
      }
    } else if (z == 2) {
      read_pump_files(network, network_vectors, kind_folder(network, pump_folder), inserted_pipes);
    } else if (z == 3) {
      const std::string folder = kind_folder(network, valve_folder);
      read_element_first_values(network, network_vectors, folder + "VALVE_FIRST_DIS.vadb", 3);
      // A valve whose opening no file gives is fully open (a zero opening would close its
      // gate, and a pressure-reducing valve would throttle while it is to be open).
      for (VALVE& v : network.valves) {
        if (v.relative_opening.is_allocated()) v.relative_opening.fill(1.0);
      }
      read_element_first_values(network, network_vectors, folder + "VALVE_OPEN.vaop", 3, nullptr,
                                1);
      read_valve_coefficient_file(network, network_vectors, folder + "VALVE_COEF.vaco");
      read_element_first_values(network, network_vectors, folder + "Loc_Loss.vloc", 3, nullptr,
                                2);
    } else if (z == 4) {
      const std::string folder = kind_folder(network, valve_folder);
      read_element_first_values(network, network_vectors, folder + "DEVER_FIRST_DIS.dvdb", 4);
      read_weir_coefficient_file(network, folder + "K_Coeff.kcd");
    }
  }
}

}  // namespace nolt
