#include "network/connections/connections.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "network/chambers/network_settings.hpp"

namespace nolt {

void connect_chamber_pipe(CHAMBER& chamber, PIPE& link, int8_t side) {
  chamber.add_link_position(&link, nullptr, link.discharge, side);
}

void connect_chamber_pump(CHAMBER& chamber, PUMP_LINEAR& pump, int8_t side) {
  chamber.add_link_position(nullptr, &pump, pump.discharge, side);
}

void connect_pump_to_chambers(PUMP_LINEAR& pump, CHAMBER& first, CHAMBER& second) {
  // The heads of the step under way when the pump links at the current step, else step 1.
  const int32_t h =
      pump.link_at_current_step && pump.network ? pump.network->current_step_index : 1;
  pump.first_chamber = &first;
  pump.second_chamber = &second;
  pump.first_chamber_attached = pump.second_chamber_attached = true;
  pump.first_chamber_head = &first.head(h);
  pump.second_chamber_head = &second.head(h);
  connect_chamber_pump(first, pump, 2);
  connect_chamber_pump(second, pump, 1);
  check_pump_connected(pump);
}

void check_pump_connected(PUMP_LINEAR& pump) {
  pump.connected = pump.first_chamber_attached && pump.second_chamber_attached &&
                   pump.first_chamber && pump.second_chamber;
  if (pump.connected) pump.in_operation = true;
}

void disconnect_pipe_from_chambers(PIPE& link) {
  for (CHAMBER* c : {link.upstream_chamber, link.downstream_chamber}) {
    if (c) c->remove_link_positions(&link, nullptr);
  }
}

void disconnect_pump_from_chambers(PUMP_LINEAR& pump) {
  for (CHAMBER* c : {pump.first_chamber, pump.second_chamber}) {
    if (c) c->remove_link_positions(nullptr, &pump);
  }
}

void reset_pipe_connections(PIPE& link) {
  link.upstream_chamber = link.downstream_chamber = nullptr;
}

void reset_pump_connections(PUMP_LINEAR& pump) {
  pump.first_chamber = pump.second_chamber = nullptr;
  pump.first_chamber_attached = pump.second_chamber_attached = false;
}

namespace {

bool is_free(const CHAMBER& c, int32_t k) { return !c.pipes(k) && !c.pumps(k); }

// The position of a name among the chamber's exchange names, 0 when absent.
int32_t find_exchange_name(const CHAMBER& c, const std::string& name) {
  for (int32_t m = 1; m <= c.exchange_name_count; ++m) {
    if (network_names_match(c.exchange_names(m), name)) return m;
  }
  return 0;
}

template <class T>
void grow(Array1<T>& a, int32_t n, const T& fill) {
  if (a.size() >= n) return;
  Array1<T> b(n);
  for (int32_t i = 1; i <= n; ++i) b(i) = i <= a.size() ? a(i) : fill;
  a = std::move(b);
}

void bind_exchange_position(CHAMBER& c, int32_t slot, TABULAR_VALUES& s) {
  for (int32_t p = 1; p <= c.link_values.size(2); ++p) {
    double* v = nullptr;
    if (s.user_code == 2 && s.column_count < 3) {
      if (p <= s.values.size(1)) v = &s.values(p, 2);
    } else if (s.user_code == 2) {
      // The row of column 3, by its magnitude; one beyond the table's rows (or no number) binds
      // nothing, and is not converted to an integer it does not fit.
      const double row = p <= s.values.size(1) ? std::fabs(s.values(p, 3)) : 0.0;
      const int32_t r = row >= 1.0 && row < double(s.values.size(1)) + 1.0 ? static_cast<int32_t>(row) : 0;
      if (r >= 1 && r <= s.values.size(1)) v = &s.values(r, 2);
    } else if (s.row.size() >= 2) {
      v = &s.row(2);
    }
    c.link_values(slot, p) = v;
  }
  c.link_kind(slot) = 0;
  // An exchange's value counts into the chamber: a demand is a negative value.
  c.link_sign(slot) = 1.0;
}

}  // namespace

void connect_chamber_exchanges(NETWORK_BERNOULLI& network, CHAMBER& chamber,
                               TABULAR_VALUES& series) {
  const int32_t id = series.tag;
  std::vector<int32_t> matches;
  for (int32_t i = 1; i <= network.exchange_count && i <= network.exchange_series.size(); ++i) {
    if (network.exchange_series(i) && network.exchange_series(i)->tag == id) matches.push_back(i);
  }
  for (const int32_t i : matches) {
    TABULAR_VALUES& m = *network.exchange_series(i);
    m.tag = i;
    if (m.name == "XXX") m.name = "Exchange" + std::to_string(i);
    if (i <= network.exchange_chambers.size()) {
      DYNAMIC_LIST_OF_INTEGER& list = network.exchange_chambers(i);
      if (list.capacity == 0) list.init_list_of_integer(4);
      if (list.find_in_list_of_integer(chamber.chamber_number) == 0) {
        list.add_to_list_of_integer(chamber.chamber_number);
      }
    }
  }
  // Free positions are paired in order with the exchange names.
  const auto free_positions = [&] {
    std::vector<int32_t> f;
    for (int32_t k = 1; k <= chamber.link_capacity; ++k) {
      if (is_free(chamber, k)) f.push_back(k);
    }
    return f;
  };
  const auto named = [&](int32_t j) {
    return j <= chamber.exchange_name_count ? chamber.exchange_names(j) : std::string();
  };
  const int32_t before = chamber.link_count;
  const int32_t exchanges_before = chamber.exchange_count;
  if (chamber.link_count + 1 <= chamber.link_capacity) {
    const int32_t k = ++chamber.link_count;
    // A free position already bound to an exchange (its name is paired with it, and came
    // before the names of the positions below it) keeps that exchange when the count reaches
    // it; only its link entries are emptied.
    bool bound = false;
    for (int32_t p = 1; p <= chamber.link_values.size(2); ++p) {
      bound = bound || (is_free(chamber, k) && chamber.link_values(k, p) != nullptr);
    }
    if (!bound) chamber.clear_link_position(k);
    // A new exchange position takes the whole of its exchange until a share is given.
    chamber.exchange_base(k) = 1.0;
    ++chamber.exchange_count;
    for (const int32_t i : matches) {
      const std::string& name = network.exchange_series(i)->name;
      int32_t m = find_exchange_name(chamber, name);
      if (m == 0) {
        m = ++chamber.exchange_name_count;
        grow(chamber.exchange_names, m, std::string());
        chamber.exchange_names(m) = name;
        grow(chamber.exchange_ids, m, 0);
        // The value of the new exchange is the last entry of the chamber's exchange values.
        grow(chamber.exchange_factor, m, 0.0);
        ++chamber.exchange_position_count;
      } else if (chamber.exchange_ids.size() < m || chamber.exchange_ids(m) == 0) {
        // A name read before any series came, or one whose series has not come yet (its entry
        // grown to make room for a later name's), takes its first position now.
        grow(chamber.exchange_ids, m, 0);
        ++chamber.exchange_position_count;
      } else {
        chamber.link_count = before;
      }
      chamber.exchange_ids(m) = i;
    }
    // A series already attached takes no new position, and so is not counted again.
    if (chamber.link_count == before) chamber.exchange_count = exchanges_before;
    int32_t slot = chamber.link_count;
    const std::vector<int32_t> f = free_positions();
    for (size_t j = 0; j < f.size() && static_cast<int32_t>(j) < chamber.exchange_name_count; ++j) {
      if (network_names_match(named(static_cast<int32_t>(j) + 1), series.name)) slot = f[j];
    }
    if (slot >= 1) bind_exchange_position(chamber, slot, series);
    return;
  }
  if (chamber.exchange_count == 0 || chamber.exchange_count > chamber.link_capacity) {
    write_list() << "Erreur : problème de connexion";
    return;
  }
  const std::vector<int32_t> f = free_positions();
  for (size_t j = 0; j < f.size(); ++j) {
    if (static_cast<int32_t>(j) + 1 > chamber.exchange_name_count) {
      write_list() << "Probleme connexion avec échanges";
      continue;
    }
    if (network_names_match(named(static_cast<int32_t>(j) + 1), series.name))
      bind_exchange_position(chamber, f[j], series);
  }
}

void link_chamber_exchange_record(CHAMBER& chamber, TABULAR_VALUES& series) {
  chamber.imposed_from_series = true;
  chamber.volume_constant = true;
  if (series.name != "XXX") {
    chamber.name = series.name;
  } else {
    series.name = chamber.name;
  }
  chamber.imposed_volume = series.row.size() >= 2 ? &series.row(2) : nullptr;
  chamber.imposed_series = &series;
}

void reset_chamber_exchange_history(CHAMBER& chamber) {
  int32_t cleared = 0;
  for (int32_t k = 1; k <= chamber.link_count; ++k) {
    if (!is_free(chamber, k)) continue;
    if (cleared >= chamber.exchange_position_count) break;
    for (int32_t p = 1; p <= chamber.link_values.size(2); ++p) chamber.link_values(k, p) = nullptr;
    ++cleared;
  }
  chamber.link_count -= cleared;
}

void set_chamber_link_kinds(CHAMBER& chamber) {
  for (int32_t k = 1; k <= chamber.link_count; ++k) {
    if (chamber.pipes(k)) {
      chamber.link_kind(k) = 1;
    } else if (chamber.pumps(k)) {
      chamber.link_kind(k) = 2;
    }
  }
}

bool any_listed_chamber_wet(const NETWORK_BERNOULLI& network, const CHAMBER& chamber) {
  for (int32_t i = 1; i <= chamber.supply_chambers.count; ++i) {
    const int32_t s = chamber.supply_chambers.values(i);
    if (s >= 1 && s <= network.chamber_count && !network.chamber_slots(s)->is_dry) return true;
  }
  return false;
}

void detect_pass_through_chamber(const CHAMBER& chamber, int32_t& result) {
  result = -1;
  if (chamber.link_count != 2) return;
  const PIPE* pipe = chamber.pipes(1);
  const PUMP_LINEAR* pump = chamber.pumps(2);
  if (!pipe || pipe->unknown_number <= 0 || !pump || pump->connected) return;
  const CHAMBER* far = pump->first_chamber;
  if (far) {
    const double d =
        std::hypot(far->position.x - chamber.position.x, far->position.y - chamber.position.y,
                   far->position.z - chamber.position.z);
    if (d <= 1e-6) far = pump->second_chamber;
  }
  if (far && far->unknown_number > 0) result = 0;
}

void copy_chamber_from(NETWORK_BERNOULLI& network, int32_t number, const CHAMBER& source) {
  CHAMBER& c = network.chamber(number);
  // The chamber is initialised before its level-volume relation is built: the initialisation
  // clears the air cushion, the slot and the total volume that the relation sets, so a copy
  // of a closed chamber would otherwise run open, without its slot and with no volume.
  c.initialise_chamber(source.link_capacity, source.position, source.has_leakage,
                       source.minimum_value, source.level_row_storage, source.level_row_flow_scale,
                       source.evaluation_mode);
  if (number <= network.plain_chamber_count) {
    c.build_chamber_volume_relation(source.area, source.roof_height, source.relation_kind,
                                    source.has_air_cushion, source.slot_area);
  }
  c.load_chamber_initial_state(source.height(1), source.reference_air_pressure);
  c.chamber_number = number;
}

void attach_chamber_object(CHAMBER& chamber, OPENGL_ITEM* object) {
  chamber.attached_object = object;
}

void install_valves(NETWORK_BERNOULLI& network, int32_t p, int32_t k) {
  const int32_t nc = network.chamber_count;
  const int32_t nv = network.valve_count;
  const int32_t np = network.pipe_count;
  const int32_t nu = network.pump_count;
  const int32_t nt = network.turbine_count;
  PIPE& pipe = network.pipes(p);
  CHAMBER& up = *pipe.upstream_chamber;
  CHAMBER& down = *pipe.downstream_chamber;
  disconnect_pipe_from_chambers(pipe);
  const auto node = [&](int32_t i) -> CHAMBER& { return network.chamber(nc - 6 * k + i); };
  for (int32_t i = 1; i <= 6; ++i) {
    node(i).initialise_chamber(i == 1 ? 3 : 2, VERTEX{}, false, 0.0);
    node(i).load_chamber_initial_state(down.height(1));
  }
  const auto valve = [&](VALVE& v, double length, double q, const char* fitting) {
    v.allocate_valve_arrays(0.06, 0.06, false, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, 1, std::nullopt, std::nullopt, std::nullopt);
    Array1<double> openings(std::max(network.used_step_count, 1));
    openings.fill(1.0);
    v.initialise_pipe(0.05, length, 0.01, 0.0, q, network.fluid, VERTEX{}, std::nullopt, 2, true,
                      std::string(fitting), 0, &openings);
  };
  VALVE& vg = network.valves(nv - 2 * k + 1);
  VALVE& vb = network.valves(nv - 2 * k + 2);
  valve(vg, 0.5, 2e-5, "vanne_levante");
  valve(vb, 0.2, 3e-5, "vanne_papillon");
  const double lengths[4] = {2.0, 5.0, 2.0, 5.0};
  const double flows[4] = {2e-6, 2e-5, 2e-6, 2e-5};
  const auto branch = [&](int32_t i) -> PIPE& { return network.pipes(np - 4 * k + i); };
  for (int32_t i = 1; i <= 4; ++i) {
    branch(i).initialise_pipe(0.05, lengths[i - 1], 0.01, 0.0, flows[i - 1], network.fluid,
                              VERTEX{}, std::nullopt, 2, true);
  }
  const int32_t t = nt - k + 1;
  if (t >= 1 && t <= nt && network.turbine_slots(t)) {
    network.turbine_slots(t)->assign_turbine_connection_b(static_cast<PIPE*>(&vg), 1);
  }
  vg.connect_pipe_to_chambers(node(5), node(6));
  vb.connect_pipe_to_chambers(node(2), node(3));
  connect_pump_to_chambers(network.pumps(nu - k + 1), node(3), node(4));
  branch(1).connect_pipe_to_chambers(node(1), node(2));
  branch(2).connect_pipe_to_chambers(node(1), node(5));
  branch(3).connect_pipe_to_chambers(node(4), down);
  branch(4).connect_pipe_to_chambers(node(6), down);
  pipe.connect_pipe_to_chambers(up, node(1));
  pipe.length -= 4.0;
}

void rebuild_element_connections(NETWORK_BERNOULLI& network) {
  for (PIPE& p : network.pipes) {
    if (!p.upstream_chamber || !p.downstream_chamber) continue;
    disconnect_pipe_from_chambers(p);
    p.connect_pipe_to_chambers(*p.upstream_chamber, *p.downstream_chamber);
  }
  for (PUMP_LINEAR& u : network.pumps) {
    if (!u.first_chamber || !u.second_chamber) continue;
    disconnect_pump_from_chambers(u);
    connect_pump_to_chambers(u, *u.first_chamber, *u.second_chamber);
  }
}

}  // namespace nolt
