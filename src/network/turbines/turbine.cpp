#include "network/turbines/turbine.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>

#include "core/console/stop.hpp"

namespace nolt {
namespace {

// Member q of the group; a position outside the group stops.
NETWORK_ELEMENT_REFERENCE& member(TURBINE_MEMBER_GROUP& group, int32_t q, const char* operation) {
  if (q < 1 || q > group.count) {
    stop(std::string("Error in ") + operation + " : member " + std::to_string(q) +
         " outside a group of " + std::to_string(group.count));
  }
  return group.members(q);
}

void size_group(TURBINE_MEMBER_GROUP& group, int32_t count) {
  group.count = count;
  if (count <= 0) return;
  group.numbers.allocate(count);
  group.numbers.fill(0);
  group.members.allocate(count);
  group.members.fill(std::monostate{});
}

}  // namespace

void COMPLEXE_TURBINE::initialise_turbine() {
  if (typeid(*this) == typeid(TURBINE_BYPASS_INTERN)) {
    size_group(turbine_valves, 2);
    size_group(turbine_unit, 1);
    size_group(five_member_group, 5);
    size_group(four_member_group, 4);
  } else {
    size_group(turbine_valves, 0);
    size_group(turbine_unit, 1);
    size_group(five_member_group, 0);
    size_group(four_member_group, 0);
  }
}

void COMPLEXE_TURBINE::number_turbine_unknowns(const Array1<int32_t>& valves,
                                               const Array1<int32_t>& pump,
                                               const Array1<int32_t>& junctions,
                                               const Array1<int32_t>& pipes) {
  const auto number = [](TURBINE_MEMBER_GROUP& g, const Array1<int32_t>& values) {
    for (int32_t i = 1; i <= g.count && i <= g.numbers.size() && i <= values.size(); ++i) {
      g.numbers(i) = g.count + values(i);
    }
  };
  number(turbine_valves, valves);
  number(turbine_unit, pump);
  number(five_member_group, junctions);
  number(four_member_group, pipes);
}

void COMPLEXE_TURBINE::assign_turbine_connection_a(NETWORK_ELEMENT_REFERENCE element, int32_t q) {
  member(turbine_unit, q, "assign_turbine_connection_a") = element;
}

void COMPLEXE_TURBINE::assign_turbine_connection_b(NETWORK_ELEMENT_REFERENCE element, int32_t q) {
  member(turbine_valves, q, "assign_turbine_connection_b") = element;
}

void COMPLEXE_TURBINE::assign_turbine_pair(NETWORK_ELEMENT_REFERENCE first,
                                           NETWORK_ELEMENT_REFERENCE second) {
  first_end_chamber = first;
  second_end_chamber = second;
}

void COMPLEXE_TURBINE::assign_turbine_connection_d(NETWORK_ELEMENT_REFERENCE element, int32_t q) {
  member(five_member_group, q, "assign_turbine_connection_d") = element;
}

void COMPLEXE_TURBINE::assign_turbine_connection_e(NETWORK_ELEMENT_REFERENCE element, int32_t q) {
  member(four_member_group, q, "assign_turbine_connection_e") = element;
}

void COMPLEXE_TURBINE::assign_turbine_connection_c() {
  // A turbine without its valve pair copies unset references.
  first_valve = turbine_valves.count >= 1 ? turbine_valves.members(1) : NETWORK_ELEMENT_REFERENCE{};
  second_valve = turbine_valves.count >= 2 ? turbine_valves.members(2) : NETWORK_ELEMENT_REFERENCE{};
}

void COMPLEXE_TURBINE::evaluate_turbine_bypass(double, double) {}

namespace {

// The atmospheric pressure head, m: the double nearest to 101300 / 9810.
constexpr double atmospheric_head = 10.326197757390418;

template <class T>
T* referenced(const NETWORK_ELEMENT_REFERENCE& r) {
  if (const auto* p = std::get_if<PIPE*>(&r)) return dynamic_cast<T*>(*p);
  if (const auto* p = std::get_if<PUMP_LINEAR*>(&r)) return dynamic_cast<T*>(*p);
  if (const auto* p = std::get_if<CHAMBER*>(&r)) return dynamic_cast<T*>(*p);
  return nullptr;
}

// The clock rate toggles at each reversal: 0 when it was exactly 1, else 1.
void toggle_rate(VALVE& v) { v.clock_rate = v.clock_rate == 1.0 ? 0.0 : 1.0; }

// A closing turned into an opening from the mirrored clock, and the converse.
void reverse_to_opening(VALVE& v) {
  v.clock_reference = v.closing_duration - v.clock_reference;
  v.clock_gain = 1.0;
  v.closing = false;
  v.opening = true;
  toggle_rate(v);
}

void reverse_to_closing(VALVE& v) {
  v.clock_reference = v.opening_duration - v.clock_reference;
  v.clock_gain = 1.0;
  v.closing = true;
  v.opening = false;
  toggle_rate(v);
}

// The valve's relative opening, from its section, at every step.
void record_opening(VALVE& v) {
  v.relative_opening.fill(v.area / v.valve_height / v.valve_width);
}

// The clock of the step from its reference, with the gain or without it.
void advance_clock(VALVE& v, double dt, bool with_gain) {
  v.clock = dt * v.clock_rate * (with_gain ? v.clock_gain : 1.0) + v.clock_reference;
}

// A closing from an opening under way reverses it; otherwise one starts. The same for an
// opening from a closing.
void close_valve(VALVE& v) {
  if (v.opening) {
    reverse_to_closing(v);
  } else {
    v.start_valve_closing();
  }
}

void open_valve(VALVE& v) {
  if (v.closing) {
    reverse_to_opening(v);
  } else {
    v.start_valve_opening();
  }
}

// The second valve's step under a request: its clock at the full rate, its opening of step s;
// a timer at its limit ends the request, the valve's clock at 0 and its recorded opening at
// `completed`.
void follow_request(VALVE& v, double dt, int32_t s, double& timer, double limit, bool& request,
                    double completed) {
  advance_clock(v, dt, false);
  v.clock_gain = 1.0;
  v.update_valve_opening(s);
  if (timer >= limit) {
    timer = 0.0;
    v.clock = 0.0;
    request = false;
    v.relative_opening.fill(completed);
  } else {
    record_opening(v);
  }
}

enum class BYPASS_STATE { normal, first_chamber_low, second_chamber_low };

}  // namespace

void TURBINE_BYPASS_INTERN::evaluate_turbine_bypass(double, double dt) {
  auto* machine = turbine_unit.count >= 1 ? referenced<PUMP_REGULATED>(turbine_unit.members(1))
                                          : nullptr;
  auto* v1 = referenced<VALVE>(first_valve);
  auto* v2 = referenced<VALVE>(second_valve);
  auto* c1 = referenced<CHAMBER>(first_end_chamber);
  auto* c2 = referenced<CHAMBER>(second_end_chamber);
  if (!machine || !v1 || !v2 || !c1 || !c2) return;
  PUMP_REGULATED& p = *machine;
  const int32_t s = network ? network->current_step_index : 1;
  const double q = p.discharge(std::clamp<int32_t>(s, 1, static_cast<int32_t>(p.discharge.size())));

  BYPASS_STATE state = BYPASS_STATE::normal;
  if (c1->head(s) < c1->level_bound + atmospheric_head) {
    state = BYPASS_STATE::first_chamber_low;
  } else if (c2->head(s) < c2->level_bound + atmospheric_head) {
    state = BYPASS_STATE::second_chamber_low;
  }
  const bool first_low = state == BYPASS_STATE::first_chamber_low;

  // The first valve.
  bool first_driven = true;
  if (q > p.maximum_discharge || state == BYPASS_STATE::second_chamber_low) {
    p.open_request = false;
    if (!v2->closed) p.close_request = true;
    if (!first_low) {
      if (v1->closed) {
        v1->start_valve_opening();
      } else if (v1->closing) {
        reverse_to_opening(*v1);
      }
    }
    if (v1->opening) {
      advance_clock(*v1, dt, false);
      v1->clock_gain = 1.0;
    }
  } else if (std::fabs(q) < p.minimum_discharge || first_low) {
    if (!first_low) {
      if (v2->closed) {
        if (v1->closing) {
          reverse_to_opening(*v1);
        } else {
          p.open_request = true;
          if (!v1->closed && !v1->opening) v1->start_valve_opening();
        }
      } else {
        if (v1->closed && v1->opening) reverse_to_closing(*v1);
        if (!v1->closed && !v1->closing) close_valve(*v1);
        p.open_request = true;
      }
      p.close_request = false;
      p.control_engaged = true;
    } else {
      if (!v2->closed) {
        p.open_request = false;
        p.close_request = true;
      }
      // A bypass already shut stays shut: a closing started on it would count from a full
      // gate and open it to draw on the low chamber.
      if (!v1->closing && !(v1->closed && !v1->opening)) close_valve(*v1);
    }
    v1->clock_gain = 1.0;
    advance_clock(*v1, dt, true);
  } else if (p.control_engaged) {
    p.close_request = false;
    p.open_request = false;
    advance_clock(*v1, dt, true);
  } else {
    first_driven = false;
  }
  if (first_driven) {
    v1->update_valve_opening(s);
    record_opening(*v1);
    update_local_loss(*v1, s);
  }

  if (v2->to_close) {
    p.close_request = true;
    p.open_request = false;
  }

  // The second valve follows the requests.
  if (p.close_request || p.control_engaged) {
    if (p.open_request) {
      if (!v2->closed && !v2->opening) open_valve(*v2);
      if (v2->closed) v2->start_valve_opening();
      p.manoeuvre_timer = v2->clock;
      follow_request(*v2, dt, s, p.manoeuvre_timer, p.opening_time_limit, p.open_request, 1.0);
    } else if (p.close_request) {
      if (!v2->closed && !v2->closing) close_valve(*v2);
      p.manoeuvre_timer = p.manoeuvre_timer_reference + dt;
      follow_request(*v2, dt, s, p.manoeuvre_timer, p.closing_time_limit, p.close_request, 0.0);
    } else if (v2->opening) {
      if (v2->closing) reverse_to_opening(*v2);
      advance_clock(*v2, dt, false);
      v2->clock_gain = 1.0;
      v2->update_valve_opening(s);
      if (p.manoeuvre_timer >= p.opening_time_limit) {
        p.manoeuvre_timer = v2->clock;
        p.open_request = false;
        v2->relative_opening.fill(1.0);
      } else {
        record_opening(*v2);
      }
    } else {
      advance_clock(*v2, dt, true);
      v2->update_valve_opening(s);
      record_opening(*v2);
    }
    update_local_loss(*v2, s);
  }

  if (v2->closed) p.running = false;
  for (double& d : p.discharge) d = std::max(std::min(d, p.discharge_ceiling), p.discharge_floor);
}

void add_discharge_increment(PUMP_LINEAR& pump, const Array1<double>& increments) {
  const int32_t q = pump.discharge_unknown;
  if (q < 1 || q > increments.size()) return;
  for (double& d : pump.discharge) d += increments(q);
}

}  // namespace nolt
