#include <map>

#include "network/connections/connections.hpp"
#include "network_studies/turbines/turbine_study.hpp"

namespace nolt {

namespace {

// A pump taken out of service: its network and the slots of its end chambers.
struct PUMP_ENDS {
  const NETWORK_BERNOULLI* network = nullptr;
  int32_t first = 0;
  int32_t second = 0;
};

// The ends of the pumps that the study took out of service, until it puts them back. An entry
// counts only for a pump without chambers of the same network: a pump found attached is in
// service whatever an older entry says.
std::map<const PUMP_LINEAR*, PUMP_ENDS>& parked_pump_ends() {
  static std::map<const PUMP_LINEAR*, PUMP_ENDS> ends;
  return ends;
}

const PUMP_ENDS* parked_ends(const NETWORK_BERNOULLI& network, const PUMP_LINEAR& pump) {
  if (pump_in_service(pump)) return nullptr;
  const auto& parked = parked_pump_ends();
  const auto found = parked.find(&pump);
  if (found == parked.end() || found->second.network != &network) return nullptr;
  const PUMP_ENDS& e = found->second;
  const int32_t n = network.chamber_count;
  if (e.first < 1 || e.first > n || e.second < 1 || e.second > n) return nullptr;
  return &e;
}

}  // namespace

void set_pump_in_service(NETWORK_BERNOULLI& network, PUMP_LINEAR& pump, bool in_service) {
  auto& parked = parked_pump_ends();
  if (in_service) {
    const PUMP_ENDS* e = parked_ends(network, pump);
    if (e == nullptr) return;
    const PUMP_ENDS ends = *e;
    parked.erase(&pump);
    connect_pump_to_chambers(pump, network.chamber(ends.first), network.chamber(ends.second));
    return;
  }
  if (!pump_in_service(pump)) return;
  parked[&pump] = {&network, pump.first_chamber->chamber_number, pump.second_chamber->chamber_number};
  disconnect_pump_from_chambers(pump);
  reset_pump_connections(pump);
  pump.connected = false;
}

bool pump_in_service(const PUMP_LINEAR& pump) {
  return pump.first_chamber != nullptr && pump.second_chamber != nullptr;
}

const CHAMBER* pump_end_chamber(const NETWORK_BERNOULLI& network, const PUMP_LINEAR& pump,
                                bool second) {
  const CHAMBER* own = second ? pump.second_chamber : pump.first_chamber;
  if (own != nullptr) return own;
  const PUMP_ENDS* e = parked_ends(network, pump);
  if (e == nullptr) return nullptr;
  return network.chamber_slots(second ? e->second : e->first).get();
}

void set_storage_volume_imposed(CHAMBER& chamber, bool imposed) {
  chamber.imposed_head = imposed;
  chamber.volume_constant = imposed;
}

}  // namespace nolt
