#include "network/preparation/element_passes.hpp"

#include "core/text/text.hpp"

namespace nolt {

void flag_chamber_link_kinds(NETWORK_BERNOULLI& network) {
  for (int32_t c = 1; c <= network.chamber_count; ++c) {
    CHAMBER& ch = network.chamber(c);
    for (int32_t k = 1; k <= ch.link_count && k <= ch.link_kind.size(); ++k) {
      if (k <= ch.pipes.size() && ch.pipes(k) != nullptr) {
        ch.link_kind(k) = 1;
      } else if (k <= ch.pumps.size() && ch.pumps(k) != nullptr) {
        ch.link_kind(k) = 2;
      }
    }
  }
}

void apply_network_settings_to_elements(NETWORK_BERNOULLI& network) {
  for (int32_t i = 1; i <= network.pipe_count; ++i) {
    network.pipes(i).friction_law = network.roughness_law;
    if (network.inertia_effect == 0) network.pipes(i).with_inertia = false;
  }
  for (int32_t i = 1; i <= network.valve_count; ++i) {
    network.valves(i).friction_law = network.valve_roughness_law;
    if (network.inertia_effect == 0) network.valves(i).with_inertia = false;
  }
  if (network.leakage_presence != 1) return;
  for (int32_t c = 1; c <= network.chamber_count; ++c) network.chamber(c).has_leakage = true;
}

void format_valve_closure_code(const VALVE& valve, std::string& code) {
  const char* state = valve.closed ? "C" : "O";
  const char* manoeuvre = valve.closing ? "C" : (valve.opening ? "O" : "F");
  code = concatenate_texts(concatenate_texts(state, manoeuvre), double_to_text(valve.manoeuvre_value));
}

}  // namespace nolt
