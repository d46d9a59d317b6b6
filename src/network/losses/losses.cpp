#include "network/losses/losses.hpp"

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "core/console/console.hpp"

namespace nolt {
namespace {

// The atmospheric head of the set point tests (m).
constexpr double atmosphere = network_atmospheric_head;
constexpr double tolerance = 1e-5;

bool is_pressure_reducing(const VALVE& v) {
  const std::string& t = v.fitting_name;
  return t.substr(0, t.find_last_not_of(' ') + 1) == "PRV";
}

}  // namespace

double compute_pipe_friction_derivative(const PIPE& link, double q, int32_t selector) {
  if (link.friction_law != 8) return 0.0;
  const double qa = std::fabs(q) < 1e-9 ? 1e-9 : q;
  const double c = std::fabs(link.roughness);
  const PIPE::HAZEN_WILLIAMS_FACTORS& factors = hazen_williams_factors(link);
  const double k = factors.darcy_constant;
  switch (selector) {
    case 1:
      return -0.148 * k / (factors.roughness_power * std::pow(qa, 1.0 + 0.148));
    case 2: {
      // The factor 1.852 x 2g of this derivative is formed as (1.852 + 1.852) g, not from K.
      const double pi_squared = std::numbers::pi * std::numbers::pi;
      return -(1.852 + 1.852) * network_gravity * pi_squared * 10.67 *
             std::pow(link.diameter, 0.1296) * 0.0625 /
             (std::pow(c, 1.0 + 1.852) * std::pow(qa, 0.148));
    }
    case 3:
      return 0.148 * 1.852 * k / (std::pow(c, 1.0 + 1.852) * std::pow(qa, 1.0 + 0.148));
    case 4:
      return 1.852 * 2.852 * k / (std::pow(c, 2.0 + 1.852) * std::pow(qa, 0.148));
    case 5:
      return 0.148 * 1.148 * k / (factors.roughness_power * std::pow(qa, 2.0 + 0.148));
    default:
      return 0.0;
  }
}

void check_pressure_valve_state(VALVE& valve, bool& settled, int32_t& code, double& violation,
                                int32_t s, int32_t k) {
  const double q = valve.discharge(s);
  const double hu = valve.upstream_chamber->head(s);
  const double hd = valve.downstream_chamber->head(s);
  const double set = valve.pressure_set_point;
  const double z = valve.setting_offset;
  const int32_t state = valve.control_state(k);
  // A step whose discharge or heads are not numbers says nothing of the valve's state: no
  // test below may find it in order. The valve is out of order in the state it has, with a
  // violation that never wins the choice of the valve to change.
  if (std::isnan(q) || std::isnan(hu) || std::isnan(hd)) {
    settled = false;
    code = state == 0 || state == 1 ? state : -1;
    violation = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  if (state == 0) {
    if (q < -tolerance) {
      settled = false;
      code = -1;
      violation = std::fabs(q);
    } else if (!(set > z + hd - atmosphere) && !valve.set_point_unheld) {
      // (A valve that cannot hold its set point in this step stays open.)
      settled = false;
      code = 1;
      violation = z + hd - atmosphere - set;
    }
  } else if (state == 1) {
    // The valve regulates only while its upstream head, less the loss of the open valve at
    // the discharge it passes, is above the setting: below, holding the downstream head at
    // the setting would take a head gain, and the valve opens.
    const double area = valve.area > 0.0 ? valve.area : 1e-10;
    const double velocity = q / area;
    const double open_loss =
        s <= valve.singular_loss.size()
            ? valve.singular_loss(s) * velocity * std::fabs(velocity) / (2.0 * network_gravity)
            : 0.0;
    if (q < -tolerance) {
      settled = false;
      code = -1;
      violation = std::fabs(q);
    } else if (z + hu - open_loss - atmosphere < set - tolerance) {
      settled = false;
      code = 0;
      violation = set - (z + hu - open_loss - atmosphere);
    } else if (!(std::fabs(z + hd - atmosphere - set) < tolerance)) {
      settled = false;
      code = 0;
      violation = set - hd + atmosphere + z;
    }
  } else if (q < -tolerance) {
    settled = true;
    code = -1;
  } else if (!(hu > hd + tolerance)) {
    // A closed valve whose downstream head is not below its upstream one would pass reverse
    // flow once open: it stays closed.
    settled = true;
    code = -1;
  } else if (set > z + hu - atmosphere) {
    settled = false;
    code = 1;
    violation = set - hu + atmosphere - z;
  } else if (set > hd - atmosphere) {
    settled = false;
    code = 0;
    violation = set - hd + atmosphere;
  } else {
    settled = true;
    code = -1;
  }
}

void update_pressure_valves(NETWORK_BERNOULLI& network, std::optional<int32_t> k_in) {
  const int32_t k = k_in.value_or(1);
  const int32_t s = network.current_step_index;
  const double dt = network.time_step;
  const auto considered = [](const VALVE& v) {
    return is_pressure_reducing(v) && v.link_active && v.upstream_chamber && v.downstream_chamber;
  };
  // Each valve is checked on a flag of its own, and the network is settled when all are: a
  // closed valve found in order sets its flag, which must not hide a valve checked before it
  // that is not.
  if (network.pressure_valve_pass == 0) {
    int32_t code = 0;
    double violation = 0.0;
    for (VALVE& v : network.valves) {
      v.control_switches = 0;
      if (considered(v)) {
        bool in_order = true;
        check_pressure_valve_state(v, in_order, code, violation, s, k);
        network.pressure_valves_settled = network.pressure_valves_settled && in_order;
      }
    }
    if (network.pressure_valves_settled) return;
    network.pressure_valve_pass = 1;
    for (VALVE& v : network.valves) {
      if (considered(v) && !v.set_point_unheld) v.control_state(k) = v.saved_control_state(k);
    }
    return;
  }

  // Later passes: every considered valve records a code and a violation.
  const int32_t n = network.valve_count;
  std::vector<int32_t> codes(static_cast<size_t>(n) + 1, 2);
  std::vector<double> violations(static_cast<size_t>(n) + 1, 0.0);
  std::vector<bool> taking_part(static_cast<size_t>(n) + 1, false);
  int32_t code = 0;
  double violation = 0.0;
  for (int32_t j = 1; j <= n; ++j) {
    VALVE& v = network.valves(j);
    if (!considered(v)) continue;
    violation = 0.0;
    bool in_order = true;
    check_pressure_valve_state(v, in_order, code, violation, s, k);
    network.pressure_valves_settled = network.pressure_valves_settled && in_order;
    taking_part[j] = true;
    if (in_order) {
      codes[j] = 2;
      violations[j] = 0.0;
      v.control_settled = true;
    } else {
      codes[j] = code;
      violations[j] = violation;
    }
    // A valve that has used up its changes in this step no longer competes.
    if (v.control_switches >= network.pressure_valve_retry_limit) taking_part[j] = false;
  }

  int32_t chosen = 0;
  bool closing_choice = false;
  double largest = -1.0;
  for (int32_t j = 1; j <= n; ++j) {
    if (taking_part[j] && codes[j] < 0 && violations[j] > largest) {
      largest = violations[j];
      chosen = j;
      closing_choice = true;
    }
  }
  if (!closing_choice) {
    largest = -1.0;
    for (int32_t j = 1; j <= n; ++j) {
      if (taking_part[j] && violations[j] > largest) {
        largest = violations[j];
        chosen = j;
      }
    }
    if (chosen == 0 || !(largest > 0.0)) return;
  }
  VALVE& v = network.valves(chosen);
  if (closing_choice) {
    v.control_state(k) = -1;
    if (v.opening) {
      // The opening turns back into a closing from the mirrored clock.
      const double t = v.closing_duration - v.clock_offset + 2.0 * dt;
      v.closing = true;
      v.opening = false;
      v.clock_offset = t;
      v.clock = t;
    }
    v.to_close = true;
  } else {
    v.control_state(k) = v.control_state(k) == 0 ? 1 : 0;
    if (v.to_close) {
      v.to_close = false;
      const double t = v.opening_duration - v.clock_offset + 2.0 * dt;
      v.closing = false;
      v.opening = true;
      v.clock_offset = t;
      v.clock = t;
    }
  }
  if (++v.control_switches == network.pressure_valve_retry_limit) {
    write_list() << "WARNING : the pressure valve " << v.name << " keeps its state after "
                 << std::to_string(v.control_switches) << " changes within one step";
  }
  v.update_valve_opening(k);
}

}  // namespace nolt
