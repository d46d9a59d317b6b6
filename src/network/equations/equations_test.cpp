#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "network/connections/connections.hpp"
#include "network/links/colebrook_reference.hpp"
#include "network/equations/equations.hpp"
#include "network/model/network.hpp"
#include "network/numbering/network_fixtures.hpp"
#include "network/numbering/newton_structure.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr double h_atm = 10.326197757390418;

// A network with every node kind and one link of every kind, numbered by hand:
//   slots 1, 2 open chambers (50 m2 at z 0, 20 m2 at z -2), 3, 4 closed chambers (10 m2, 5 m
//   high, air at 2 bar), 5, 6 junctions at z 1;
//   water unknowns 1..6, air unknowns 7, 8; pipe 1 (1 -> 2) 9, pipe 2 (1 -> 5) 10, the air
//   link pipe 3 (3 -> 4) 11, valve (5 -> 6) 12, weir (1 -> 2) 13, pump (2 -> 1) 14, reach (1 -> 2) 16;
//   15 the roughness unknown of pipe 1.
struct ROW_NETWORK {
  NETWORK_BERNOULLI net;
  double exchange_value = 0.002;  // m3/s of the chambers' exchange positions

  explicit ROW_NETWORK(int32_t steps = 1) {
    net.reset_network_lists();
    net.used_step_count = steps;
    net.time_step = 2.0;
    net.allocate_network_elements(2, 2, 3, 1, 0, 1, 2, std::nullopt, nullptr, nullptr,
                                  std::nullopt, std::nullopt, std::nullopt, 1, 1);
    net.outflow_limiting_steps.allocate(steps);
    net.outflow_limiting_steps.fill(false);
    net.step_exchange_volumes.allocate(steps);
    net.step_exchange_volumes.fill(0.0);
    net.step_leakage_volumes.allocate(steps);
    net.step_leakage_volumes.fill(0.0);
    const double areas[4] = {50.0, 20.0, 10.0, 10.0};
    const double bottoms[6] = {0.0, -2.0, 0.5, 0.0, 1.0, 1.0};
    const double heights[4] = {3.0, 2.0, 2.0, 1.5};
    for (int32_t k = 1; k <= 6; ++k) {
      CHAMBER& c = net.chamber(k);
      c.chamber_number = k;
      c.initialise_chamber(8, VERTEX{double(k), 0.0, bottoms[k - 1]}, false, 0.0);
      if (k <= 4) {
        c.build_chamber_volume_relation(areas[k - 1], 5.0, 0, k > 2);
        c.load_chamber_initial_state(heights[k - 1], k > 2 ? std::optional<double>(2e5)
                                                           : std::nullopt);
      } else {
        c.volume.fill(3.0);
        for (int32_t s = 1; s <= steps; ++s) c.compute_chamber_level(s);
      }
      c.unknown_number = k;
    }
    net.chamber(3).air_unknown_number = 7;
    net.chamber(4).air_unknown_number = 8;
    const auto pipe = [&](PIPE& p, int32_t number, double q) {
      p.initialise_pipe(0.3, 200.0, 1e-4, 0.5, q, net.fluid, VERTEX{0, 0, 0.0},
                        VERTEX{0, 0, -1.0}, 2);
      p.unknown_number = number;
      p.element_number = number;
    };
    pipe(net.pipes(1), 9, 0.08);
    net.pipes(1).connect_pipe_to_chambers(net.chamber(1), net.chamber(2));
    pipe(net.pipes(2), 10, 0.05);
    net.pipes(2).connect_pipe_to_chambers(net.chamber(1), net.chamber(5));
    PIPE& air = net.pipes(3);
    air.initialise_pipe(0.1, 30.0, 1e-4, 0.0, 0.02, net.air_properties, VERTEX{0, 0, 5.0},
                        VERTEX{0, 0, 5.0}, 2);
    air.carries_air = true;
    air.unknown_number = 11;
    air.connect_pipe_to_chambers(net.chamber(3), net.chamber(4));
    VALVE& v = net.valves(1);
    v.allocate_valve_arrays(0.3, 0.3, false, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt, 40.0, std::nullopt);
    Array1<double> open(steps);
    open.fill(0.7);
    v.initialise_pipe(0.3, 20.0, 1e-4, 0.0, 0.04, net.fluid, VERTEX{0, 0, 0.0},
                      VERTEX{0, 0, 0.0}, 2, true, std::string("vanne_papillon"), 0, &open);
    v.relative_opening = open;
    v.unknown_number = 12;
    v.connect_pipe_to_chambers(net.chamber(5), net.chamber(6));
    DEVERSOIR& w = net.weirs(1);
    w.initialise_pipe(1.0, 1.0, 0.0, 0.0, 0.1, net.fluid, VERTEX{}, VERTEX{}, -1);
    w.unknown_number = 13;
    w.crest_level = 1.0;
    w.connect_pipe_to_chambers(net.chamber(1), net.chamber(2));
    PUMP_LINEAR& u = net.pumps(1);
    u.initialise_pump(0.03, {0, 0, 0}, 0.0, 100.0);
    u.discharge_unknown = 14;
    u.pump_number = 1;
    connect_pump_to_chambers(u, net.chamber(2), net.chamber(1));
    PIPE_RIVER& reach = net.river_links(1);
    reach.initialise_pipe(1.0, 150.0, 30.0, 0.0, 0.3, net.fluid, VERTEX{}, VERTEX{}, -1);
    reach.unknown_number = 16;
    reach.link_logistic.logistic1_initialise(1.0);
    reach.connect_pipe_to_chambers(net.chamber(1), net.chamber(2));
    net.chamber(1).section_width = 3.0;
    net.chamber(2).section_width = 2.0;
    net.river_implicit_weight = 0.7;
    net.river_reference_factor = 4.0;
    net.river_reference_discharge = 0.5;
    net.river_reference_area = 6.0;
    // An exchange position after the links of chamber 1 and of junction 5.
    for (int32_t k : {1, 5}) add_exchange(net.chamber(k), 0.5);
  }

  void add_exchange(CHAMBER& c, double base) {
    const int32_t k = ++c.link_count;
    for (int32_t t = 1; t <= c.link_values.size(2); ++t) c.link_values(k, t) = &exchange_value;
    c.link_sign(k) = -1.0;
    c.link_kind(k) = 0;
    c.exchange_base(k) = base;
    c.exchange_count = 1;
    c.exchange_factor.allocate(2);
    c.exchange_factor.fill(1.0);
  }

  // The value of unknown q at step s and its setter, which rebuilds the state that depends on
  // it as the Newton update does.
  double get(int32_t q, int32_t s) {
    if (q <= 6) {
      CHAMBER& c = net.chamber(q);
      if (q >= 5) return c.head(s);
      return c.evaluation_mode == 2 ? c.level(s) : c.volume(s);
    }
    if (q <= 8) return net.chamber(q - 4).air_mass(s);
    if (q == 15) return net.pipes(1).roughness;
    return discharge(q)(s);
  }
  void set(int32_t q, int32_t s, double x) {
    if (q <= 6) {
      CHAMBER& c = net.chamber(q);
      if (q >= 5) {
        c.head(s) = x;
        return;
      }
      if (c.evaluation_mode == 2) {
        c.volume(s) = (x - c.position.z) * c.area;
      } else {
        c.volume(s) = x;
      }
      refresh(c, s);
      return;
    }
    if (q <= 8) {
      CHAMBER& c = net.chamber(q - 4);
      c.air_mass(s) = x;
      refresh(c, s);
      return;
    }
    if (q == 15) {
      net.pipes(1).roughness = x;
      return;
    }
    discharge(q)(s) = x;
  }
  void refresh(CHAMBER& c, int32_t s) {
    if (c.has_air_cushion) {
      c.air_volume(s) = c.total_volume - c.volume(s);
      c.compute_chamber_air_pressure(s);
    }
    c.compute_chamber_level(s);
  }
  Array1<double>& discharge(int32_t q) {
    switch (q) {
      case 9: return net.pipes(1).discharge;
      case 10: return net.pipes(2).discharge;
      case 11: return net.pipes(3).discharge;
      case 12: return net.valves(1).discharge;
      case 13: return net.weirs(1).discharge;
      case 16: return net.river_links(1).discharge;
      default: return net.pumps(1).discharge;
    }
  }
};

using EVALUATE = std::function<void(ROW_NETWORK&, NETWORK_EQUATION_ROW&)>;

NETWORK_EQUATION_ROW fresh_row() {
  NETWORK_EQUATION_ROW row;
  row.size_row(12);
  return row;
}

// Every coefficient (summed by column) against the central difference of F = -residual with
// respect to its column's unknown, refined by one Richardson step.
void expect_row_is_derivative(ROW_NETWORK& f, const EVALUATE& evaluate, int32_t s,
                              const std::string& label) {
  NETWORK_EQUATION_ROW row = fresh_row();
  evaluate(f, row);
  std::map<int32_t, double> by_column;
  for (int32_t j = 1; j <= row.count; ++j) by_column[row.columns(j)] += row.coefficients(j);
  ASSERT_GT(row.count, 0) << label;
  double largest = 0.0;
  for (const auto& [c, a] : by_column) largest = std::max(largest, std::fabs(a));
  for (const auto& [column, coefficient] : by_column) {
    if (column == 0) continue;
    const int32_t q = std::abs(column);
    const int32_t step = column < 0 ? s - 1 : s;
    const double x = f.get(q, step);
    const auto value = [&](double y) {
      f.set(q, step, y);
      NETWORK_EQUATION_ROW r = fresh_row();
      evaluate(f, r);
      f.set(q, step, x);
      return -r.residual;
    };
    const auto difference = [&](double h) { return (value(x + h) - value(x - h)) / (2.0 * h); };
    const double h = 1e-4 * std::max(std::fabs(x), 1e-2);
    const double d = (4.0 * difference(h / 2.0) - difference(h)) / 3.0;
    EXPECT_TRUE(test::close(coefficient, d, 1e-9 * largest, 1e-6))
        << label << " column " << column;
  }
}

struct ROW_CASE {
  std::string name;
  std::function<void(ROW_NETWORK&, int32_t state)> configure;
  EVALUATE evaluate;
  int32_t steps = 1;
  int32_t s = 1;
};

// Five states: discharges of both signs and sizes, chamber levels moved up and down.
void vary(ROW_NETWORK& f, int32_t i, int32_t s = 1) {
  const double signs[5] = {1.0, -1.0, 1.0, 1.0, -1.0};
  const double sizes[5] = {1.0, 0.6, 2.5, 0.15, 1.7};
  for (int32_t q : {9, 10, 11, 12, 13, 14, 16}) {
    for (int32_t t = 1; t <= s; ++t) {
      f.discharge(q)(t) = signs[(i + q) % 5] * sizes[(i + 2 * q) % 5] * 0.04 * (1.0 + 0.1 * t);
    }
  }
  for (int32_t k = 1; k <= 4; ++k) {
    for (int32_t t = 1; t <= s; ++t) {
      CHAMBER& c = f.net.chamber(k);
      c.volume(t) = c.area * (2.0 + 0.3 * i * (k % 2 ? 1.0 : -0.5) + 0.05 * t);
      c.air_mass(t) = c.has_air_cushion ? (1.0 + 0.05 * i) * c.air_mass(t) : 0.0;
      f.refresh(c, t);
    }
  }
  for (int32_t k = 5; k <= 6; ++k) {
    for (int32_t t = 1; t <= s; ++t) f.net.chamber(k).head(t) = 14.0 + 0.7 * i + 0.4 * k;
  }
}

using CONFIGURE = std::function<void(ROW_NETWORK&, int32_t state)>;

// The weir's chambers at levels `up` and `down`, moved by `shift` from state to state.
CONFIGURE weir_levels(double up, double down, int32_t law, double shift = 0.07) {
  return [=](ROW_NETWORK& f, int32_t i) {
    DEVERSOIR& w = f.net.weirs(1);
    w.weir_law = law;
    for (int32_t k : {1, 2}) {
      CHAMBER& c = f.net.chamber(k);
      const double level = (k == 1 ? up : down) + shift * i;
      c.volume(1) = (level - c.position.z) * c.area;
      f.refresh(c, 1);
    }
  };
}

// The pump on a curve of the given type, its discharge of either sign by state.
CONFIGURE pump_curve(int32_t type) {
  return [=](ROW_NETWORK& f, int32_t i) {
    PUMP_LINEAR& u = f.net.pumps(1);
    u.curve_type = type;
    u.cubic_coefficients = {-800.0, -60.0, -4.0, 30.0};
    u.head_coefficients.allocate(4);
    if (type == 2) {
      u.head_coefficients(1) = 2.0;
      u.head_coefficients(2) = 1e-4;
      u.head_coefficients(3) = 40.0;
    } else {
      u.head_coefficients(1) = 30.0;
      u.head_coefficients(2) = -2.0;
      u.head_coefficients(3) = -5.0;
      u.head_coefficients(4) = 1.5;
      u.head_coefficient_count = 4;
      u.size_coefficients.allocate(2);
      u.size_coefficients(1) = 0.5;
      u.size_coefficients(2) = 0.5;
      u.size_coefficient_count = 2;
      u.bep_discharge = 0.08;
      u.opening_factor.fill(0.9);
    }
    u.discharge(1) = (i % 2 ? -1.0 : 1.0) * (0.01 + 0.02 * i);
  };
}

TEST(NetworkRowJacobians, EveryRowIsItsEquationsDerivative) {
  const auto pipe_row = [](int32_t p, int32_t form, int32_t s) -> EVALUATE {
    return [=](ROW_NETWORK& f, NETWORK_EQUATION_ROW& r) {
      evaluate_pipe_equation(f.net.pipes(p), r, f.net.time_step, s, form);
    };
  };
  const EVALUATE valve_row = [](ROW_NETWORK& f, NETWORK_EQUATION_ROW& r) {
    evaluate_valve_equation(f.net.valves(1), r, f.net.time_step, 1);
  };
  const EVALUATE weir_row = [](ROW_NETWORK& f, NETWORK_EQUATION_ROW& r) {
    evaluate_weir_equation(f.net.weirs(1), r, f.net.time_step);
  };
  const EVALUATE pump_row = [](ROW_NETWORK& f, NETWORK_EQUATION_ROW& r) {
    evaluate_pump_equation(f.net.pumps(1), r, f.net.time_step, 1);
  };
  const auto chamber_row = [](int32_t k, int32_t s, int32_t mode) -> EVALUATE {
    return [=](ROW_NETWORK& f, NETWORK_EQUATION_ROW& r) {
      evaluate_chamber_equation(f.net.chamber(k), r, f.net.time_step, s, 0, mode);
    };
  };
  const auto nothing = [](ROW_NETWORK&, int32_t) {};
  const std::vector<ROW_CASE> cases = {
      {"pipe form 1", nothing, pipe_row(1, 1, 1)},
      {"pipe into a junction", nothing, pipe_row(2, 1, 1)},
      {"pipe form 2, step 2",
       [](ROW_NETWORK& f, int32_t) { f.net.current_step_index = 2; }, pipe_row(1, 2, 2), 2, 2},
      {"pipe, Hazen-Williams with its roughness unknown",
       [](ROW_NETWORK& f, int32_t) {
         PIPE& p = f.net.pipes(1);
         p.friction_law = 8;
         p.roughness = 120.0;
       },
       pipe_row(1, 1, 1)},
      {"air link", nothing, pipe_row(3, 1, 1)},
      {"valve PRV inactive",
       [](ROW_NETWORK& f, int32_t) { f.net.valves(1).fitting_name = "PRV"; }, valve_row},
      {"valve PRV active",
       [](ROW_NETWORK& f, int32_t) {
         f.net.valves(1).fitting_name = "PRV";
         f.net.valves(1).control_state.fill(1);
       },
       valve_row},
      {"valve PSV", [](ROW_NETWORK& f, int32_t) { f.net.valves(1).fitting_name = "PSV"; },
       valve_row},
      {"valve butterfly", nothing, valve_row},
      {"weir law 1 free", weir_levels(2.5, 0.5, 1), weir_row},
      {"weir law 1 drowned", weir_levels(2.5, 1.6, 1), weir_row},
      {"weir law 1 reversed", weir_levels(1.6, 2.5, 1), weir_row},
      {"weir law 2", weir_levels(2.5, 1.6, 2), weir_row},
      {"weir law 2, tail below the crest", weir_levels(2.5, 0.5, 2), weir_row},
      {"weir nearly level", weir_levels(1.8, 1.8004, 1, 1e-5), weir_row},
      {"weir nearly level, dry tail", weir_levels(1.0005, 0.2, 1, 1e-5), weir_row},
      {"reach", nothing,
       [](ROW_NETWORK& f, NETWORK_EQUATION_ROW& r) {
         evaluate_river_pipe_equation(f.net.river_links(1), r, f.net.time_step, 1);
       }},
      {"reach, step 2 of a horizon",
       [](ROW_NETWORK& f, int32_t) {
         f.net.river_links(1).step_count = 2;
         f.net.current_step_index = 2;
       },
       [](ROW_NETWORK& f, NETWORK_EQUATION_ROW& r) {
         evaluate_river_pipe_equation(f.net.river_links(1), r, f.net.time_step, 2);
       },
       2, 2},
      {"pump cubic", pump_curve(3), pump_row},
      {"pump power law", pump_curve(2), pump_row},
      {"pump polynomial", pump_curve(4), pump_row},
      {"pump fitted",
       [&](ROW_NETWORK& f, int32_t i) {
         pump_curve(-1)(f, i);
         // Sign smoothing steep enough to matter over the states' discharges of both signs.
         f.net.pumps(1).head_steepness = 12.0;
         f.net.pumps(1).size_steepness = 25.0;
       },
       pump_row},
      {"chamber volume row",
       [](ROW_NETWORK& f, int32_t) { f.net.chamber(1).has_leakage = true; },
       chamber_row(1, 1, 1)},
      {"chamber volume row, step 2 mode 2", nothing, chamber_row(1, 2, 2), 2, 2},
      {"chamber level row",
       [](ROW_NETWORK& f, int32_t) {
         CHAMBER& c = f.net.chamber(2);
         c.evaluation_mode = 2;
         c.level_row_storage = 5.0;
         c.level_row_flow_scale = 2.0;
         c.has_leakage = true;
       },
       chamber_row(2, 1, 1)},
      {"closed chamber volume row", nothing, chamber_row(3, 1, 1)},
      {"air-mass row", nothing,
       [](ROW_NETWORK& f, NETWORK_EQUATION_ROW& r) {
         evaluate_air_mass_equation(f.net.chamber(3), r, f.net.time_step, 1);
       }},
      {"junction row with demand and leakage",
       [](ROW_NETWORK& f, int32_t) {
         CHAMBER& j = f.net.chamber(5);
         j.has_leakage = true;
         j.leakage_coefficient = 1e-6;
         j.attached_half_length = 100.0;
         j.demand_coefficient = 0.8;
         j.area = 1.0;
         // A second exchange, the leakage one, after the demand.
         f.add_exchange(j, 1.0);
         j.exchange_count = 2;
         j.special_exchange = 2;
       },
       [](ROW_NETWORK& f, NETWORK_EQUATION_ROW& r) {
         evaluate_junction_equation(f.net.chamber(5), r, f.net.time_step, 1);
       }},
  };
  for (const ROW_CASE& c : cases) {
    for (int32_t i = 0; i < 5; ++i) {
      ROW_NETWORK f(c.steps);
      f.net.pipes(1).has_parameter_unknown = c.name.find("roughness") != std::string::npos;
      f.net.pipes(1).parameter_unknown = 15;
      vary(f, i, c.s);
      c.configure(f, i);
      expect_row_is_derivative(f, c.evaluate, c.s, c.name + " state " + std::to_string(i));
    }
  }
}

// The lean rows of plain pipes and junctions are the general rows bit for bit (coefficients,
// columns, residual, value, and what the rows store on the way), in the states that take each
// of their branches; an element they do not cover is left to the general row.
TEST(NetworkLeanRows, PlainPipeAndJunctionRowsAreTheGeneralRowsBitForBit) {
  using CONFIGURE = std::function<void(ROW_NETWORK&)>;
  const auto same_bits = [](double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
  };
  const auto expect_same = [&](const NETWORK_EQUATION_ROW& general, const SHORT_ROW& lean,
                               const std::string& label) {
    ASSERT_EQ(general.count, lean.count) << label;
    for (int32_t j = 1; j <= general.count; ++j) {
      EXPECT_EQ(general.columns(j), lean.columns[j - 1]) << label << " entry " << j;
      EXPECT_TRUE(same_bits(general.coefficients(j), lean.coefficients[j - 1]))
          << label << " entry " << j << ": " << general.coefficients(j) << " "
          << lean.coefficients[j - 1];
    }
    EXPECT_TRUE(same_bits(general.residual, lean.residual)) << label;
    EXPECT_TRUE(same_bits(general.value, lean.value)) << label;
  };
  // Pipes under Hazen-Williams; the states move the chambers' levels about the pipes' ends.
  const auto level_at = [](ROW_NETWORK& f, int32_t k, double above_end) {
    CHAMBER& c = f.net.chamber(k);
    c.volume(1) = c.area * (above_end - c.position.z);
    f.refresh(c, 1);
  };
  const std::vector<std::pair<std::string, CONFIGURE>> pipe_cases = {
      {"plain", [](ROW_NETWORK&) {}},
      {"with inertia",
       [](ROW_NETWORK& f) { f.net.pipes(1).with_inertia = f.net.pipes(2).with_inertia = true; }},
      {"without the friction factor's derivative",
       [](ROW_NETWORK& f) { f.net.friction_discharge_derivative = false; }},
      {"without friction",
       [](ROW_NETWORK& f) { f.net.pipes(1).with_friction = f.net.pipes(2).with_friction = false; }},
      // The pipes' ends are at 0 (chamber 1, bottom 0) and -1 (chamber 2, bottom -2).
      {"levels near both ends",
       [&](ROW_NETWORK& f) {
         level_at(f, 1, 0.05);
         level_at(f, 2, -0.92);
       }},
      {"level below the end, held at it",
       [&](ROW_NETWORK& f) {
         level_at(f, 2, -1.5);
         f.net.pipes(1).below_invert_rule = f.net.pipes(2).below_invert_rule = 1;
       }},
      {"level below the end, smoothed",
       [&](ROW_NETWORK& f) {
         level_at(f, 1, 0.1);
         level_at(f, 2, -1.5);
       }},
      {"blocked",
       [](ROW_NETWORK& f) {
         for (int32_t p : {1, 2}) {
           f.net.pipes(p).blocked.allocate(1);
           f.net.pipes(p).blocked(1) = true;
         }
       }},
      {"at rest between constant chambers",
       [](ROW_NETWORK& f) {
         for (int32_t k : {1, 2, 5}) f.net.chamber(k).volume_constant = true;
         f.net.pipes(1).discharge(1) = f.net.pipes(2).discharge(1) = 0.0;
       }},
      {"zero discharge",
       [](ROW_NETWORK& f) { f.net.pipes(1).discharge(1) = f.net.pipes(2).discharge(1) = 0.0; }},
  };
  for (const auto& [name, configure] : pipe_cases) {
    for (int32_t i = 0; i < 5; ++i) {
      for (int32_t p : {1, 2}) {
        const std::string label =
            name + " state " + std::to_string(i) + " pipe " + std::to_string(p);
        ROW_NETWORK g, l;
        for (ROW_NETWORK* f : {&g, &l}) {
          vary(*f, i);
          for (int32_t q : {1, 2}) {
            f->net.pipes(q).friction_law = 8;
            f->net.pipes(q).roughness = 120.0 + 10.0 * q;
          }
          configure(*f);
        }
        NETWORK_EQUATION_ROW general = fresh_row();
        evaluate_pipe_equation(g.net.pipes(p), general, g.net.time_step, 1);
        SHORT_ROW lean;
        ASSERT_TRUE(evaluate_plain_pipe_equation(l.net.pipes(p), lean, l.net.time_step, 1))
            << label;
        expect_same(general, lean, label);
        EXPECT_TRUE(same_bits(g.net.pipes(p).friction_coefficient(1),
                              l.net.pipes(p).friction_coefficient(1)))
            << label;
      }
    }
  }
  // Junction 5: its pipe, the valve, and a demand exchange, supplied by chamber 1 or not (the
  // chamber dry).
  const auto supplied_by_1 = [](ROW_NETWORK& f, bool dry) {
    CHAMBER& j = f.net.chamber(5);
    j.supply_chambers.init_list_of_integer(2);
    j.supply_chambers.add_to_list_of_integer(1);
    f.net.chamber(1).is_dry = dry;
    j.demand_coefficient = 0.8;
    j.area = 2.0;
  };
  const std::vector<std::pair<std::string, CONFIGURE>> junction_cases = {
      {"demand", [&](ROW_NETWORK& f) { supplied_by_1(f, false); }},
      {"demand with multipliers",
       [&](ROW_NETWORK& f) {
         supplied_by_1(f, false);
         CHAMBER& j = f.net.chamber(5);
         j.demand_multipliers.allocate(j.link_count, 1);
         j.demand_multipliers.fill(0.25);
       }},
      {"not supplied", [&](ROW_NETWORK& f) { supplied_by_1(f, true); }},
      {"no supplying chamber", [](ROW_NETWORK&) {}},
  };
  for (const auto& [name, configure] : junction_cases) {
    for (int32_t i = 0; i < 5; ++i) {
      const std::string label = name + " state " + std::to_string(i);
      ROW_NETWORK g, l;
      for (ROW_NETWORK* f : {&g, &l}) {
        vary(*f, i);
        f->exchange_value = (i % 2 ? -1.0 : 1.0) * (0.001 + 0.002 * i);
        configure(*f);
      }
      NETWORK_EQUATION_ROW general = fresh_row();
      evaluate_junction_equation(g.net.chamber(5), general, g.net.time_step, 1);
      SHORT_ROW lean;
      ASSERT_TRUE(evaluate_plain_junction_equation(l.net.chamber(5), lean, 1)) << label;
      expect_same(general, lean, label);
      EXPECT_TRUE(same_bits(g.net.step_exchange_volumes(1), l.net.step_exchange_volumes(1)))
          << label;
    }
  }
  // A junction's row planned at step 1 and moved to the later steps is each step's general row:
  // the discharges, demands, multipliers and head of the step, the supplying chamber's dry
  // flag read at every row (it turns after the plan in the last case).
  std::vector<std::pair<std::string, CONFIGURE>> stepped_cases = junction_cases;
  stepped_cases.push_back({"multipliers by step", [&](ROW_NETWORK& f) {
                             supplied_by_1(f, false);
                             CHAMBER& j = f.net.chamber(5);
                             j.demand_multipliers.allocate(j.link_count, 3);
                             for (int32_t t = 1; t <= 3; ++t) {
                               for (int32_t k = 1; k <= j.link_count; ++k) {
                                 j.demand_multipliers(k, t) = 0.1 * t - 0.05 * k;
                               }
                             }
                           }});
  stepped_cases.push_back({"dry after the plan", [&](ROW_NETWORK& f) { supplied_by_1(f, false); }});
  for (const auto& [name, configure] : stepped_cases) {
    ROW_NETWORK g(3), l(3);
    std::array<double, 3> demands_g{}, demands_l{};
    for (ROW_NETWORK* f : {&g, &l}) {
      vary(*f, 3, 3);
      configure(*f);
      CHAMBER& j = f->net.chamber(5);
      std::array<double, 3>& demands = f == &g ? demands_g : demands_l;
      for (int32_t t = 1; t <= 3; ++t) {
        demands[static_cast<size_t>(t - 1)] = 0.001 * (1.0 + 0.7 * t);
        j.link_values(j.link_count, t) = &demands[static_cast<size_t>(t - 1)];
        j.head(t) = 2.5 + 0.125 * t;
      }
    }
    PLAIN_JUNCTION_ROWS plan;
    ASSERT_TRUE(plan_plain_junction_row(l.net.chamber(5), 1, plan)) << name;
    for (int32_t t = 1; t <= 3; ++t) {
      const std::string label = name + " step " + std::to_string(t);
      if (name == "dry after the plan" && t == 2) {
        for (ROW_NETWORK* f : {&g, &l}) f->net.chamber(1).is_dry = true;
      }
      move_planned_junction_rows(plan, t);
      NETWORK_EQUATION_ROW general = fresh_row();
      evaluate_junction_equation(g.net.chamber(5), general, g.net.time_step, t);
      SHORT_ROW lean;
      evaluate_planned_junction_row(plan, 0, lean);
      expect_same(general, lean, label);
      EXPECT_TRUE(same_bits(g.net.step_exchange_volumes(t), l.net.step_exchange_volumes(t)))
          << label;
    }
  }
  // A pipe's row planned at step 1 and moved to the later steps is each step's general row:
  // the discharges, the ends' levels and heads, the friction factor written at the step; pipe
  // 2 also between the two junctions (whose row keeps its time step's terms), with a loss, a
  // time step and a discharge that change between iterations (or only turn about).
  for (int32_t i : {1, 3}) {
    for (int32_t p : {1, 2, 3}) {
      ROW_NETWORK g(3), l(3);
      const int32_t pipe = p == 3 ? 2 : p;
      for (ROW_NETWORK* f : {&g, &l}) {
        vary(*f, i, 3);
        for (int32_t q : {1, 2}) {
          f->net.pipes(q).friction_law = 8;
          f->net.pipes(q).roughness = 120.0 + 10.0 * q;
        }
        if (p == 3) {
          disconnect_pipe_from_chambers(f->net.pipes(2));
          f->net.pipes(2).connect_pipe_to_chambers(f->net.chamber(5), f->net.chamber(6));
          for (int32_t t = 1; t <= 3; ++t) {
            f->net.chamber(5).head(t) = 3.0 + 0.25 * t;
            f->net.chamber(6).head(t) = 2.0 - 0.125 * t;
          }
        }
      }
      std::vector<PLAIN_PIPE_ROW> rows;
      ASSERT_TRUE(plan_plain_pipe_row(l.net.pipes(pipe), 1, rows));
      for (int32_t t = 1; t <= 3; ++t) {
        move_planned_pipe_rows(rows, t);
        for (int32_t k = 1; k <= 3; ++k) {
          const std::string label = "planned pipe " + std::to_string(p) + " state " +
                                    std::to_string(i) + " step " + std::to_string(t) +
                                    " iteration " + std::to_string(k);
          const double dt = k == 3 ? 0.5 * g.net.time_step : g.net.time_step;
          for (ROW_NETWORK* f : {&g, &l}) {
            f->net.pipes(pipe).singular_loss(t) = k == 2 ? 0.75 : 0.5;
            // The second iteration turns the discharge about: the same |Q|.
            f->net.pipes(pipe).discharge(t) *= k == 2 ? -1.0 : 1.0 + 0.01 * k;
          }
          NETWORK_EQUATION_ROW general = fresh_row();
          evaluate_pipe_equation(g.net.pipes(pipe), general, dt, t);
          SHORT_ROW lean;
          evaluate_planned_pipe_row(rows.front(), lean, dt);
          expect_same(general, lean, label);
          EXPECT_TRUE(same_bits(g.net.pipes(pipe).friction_coefficient(t),
                                l.net.pipes(pipe).friction_coefficient(t)))
              << label;
        }
      }
    }
  }
  // Left to the general rows: another friction law, a roughness unknown, an air link, a
  // junction with leakage.
  ROW_NETWORK f;
  SHORT_ROW lean;
  EXPECT_FALSE(evaluate_plain_pipe_equation(f.net.pipes(1), lean, f.net.time_step, 1));
  EXPECT_FALSE(evaluate_plain_pipe_equation(f.net.pipes(3), lean, f.net.time_step, 1));
  PIPE& p = f.net.pipes(2);
  p.friction_law = 8;
  p.has_parameter_unknown = true;
  p.parameter_unknown = 15;
  EXPECT_FALSE(evaluate_plain_pipe_equation(p, lean, f.net.time_step, 1));
  f.net.chamber(5).has_leakage = true;
  EXPECT_FALSE(evaluate_plain_junction_equation(f.net.chamber(5), lean, 1));
}

// The weir's and the pump's second derivatives are the derivatives of their rows' own
// coefficients: at five states, for every pair (a, b) of a row's columns, the entries that
// name it (either way round, 0 where none does) equal the central difference of the
// coefficient at column a in unknown b.
// A junction's demand is taken when the network switches the supply test off, when it has no
// storage chambers, or when a chamber listed as supplying the junction holds water; each
// exchange taken so (the leakage exchange too) counts one evaluated demand, in the general row
// and in the lean one. A demand not taken draws at most what the balance holds.
TEST(JunctionRows, EvaluatedDemandsAndTheSupplySwitch) {
  struct CASE {
    const char* name;
    bool storage_chambers;  // the network has plain chambers
    bool listed;            // chamber 1 is listed as supplying the junction
    bool dry;               // chamber 1 is dry
    bool switch_off;        // the supply test is switched off
    bool leakage_exchange;  // a second exchange, the junction's fixed leakage
    bool taken;
    int64_t counted;
  };
  const CASE cases[] = {
      {"wet supplier", true, true, false, false, false, true, 1},
      {"dry supplier", true, true, true, false, false, false, 0},
      {"dry supplier, test switched off", true, true, true, true, false, true, 1},
      {"no supplier listed", true, false, false, false, false, false, 0},
      {"no supplier listed, test switched off", true, false, false, true, false, true, 1},
      {"no storage chamber", false, true, true, false, false, true, 1},
      {"wet supplier, leakage exchange", true, true, false, false, true, true, 2},
      {"dry supplier, leakage exchange", true, true, true, false, true, false, 0},
  };
  // Demand m b f dc = 0.002 x 0.5 x 1 x 0.8 withdrawn (sign -1); the junction's area is 2 m2.
  const double demand = 0.002 * 0.5 * 0.8;
  for (const CASE& c : cases) {
    ROW_NETWORK f, lean, still;
    for (ROW_NETWORK* n : {&f, &lean, &still}) {
      vary(*n, 2);
      CHAMBER& j = n->net.chamber(5);
      j.demand_coefficient = 0.8;
      j.area = 2.0;
      j.supply_chambers.init_list_of_integer(2);
      if (c.listed) j.supply_chambers.add_to_list_of_integer(1);
      n->net.chamber(1).is_dry = c.dry;
      if (!c.storage_chambers) n->net.plain_chamber_count = 0;
      n->net.supply_test_off = c.switch_off;
      n->net.accumulated_count = 0;
    }
    // The same row without a demand (its exchange at zero).
    still.exchange_value = 0.0;
    NETWORK_EQUATION_ROW row0 = fresh_row();
    evaluate_junction_equation(still.net.chamber(5), row0, still.net.time_step, 1);
    const double r0 = -row0.residual;
    if (!c.leakage_exchange) {
      SHORT_ROW short_row;
      ASSERT_TRUE(evaluate_plain_junction_equation(lean.net.chamber(5), short_row, 1)) << c.name;
      EXPECT_EQ(lean.net.accumulated_count, c.counted) << c.name << " (lean row)";
    }
    double leak = 0.0;
    if (c.leakage_exchange) {
      f.add_exchange(f.net.chamber(5), 0.0);
      CHAMBER& j = f.net.chamber(5);
      j.exchange_count = 2;
      j.special_exchange = 2;
      j.fixed_leakage = 0.003;
      if (c.taken) leak = 0.003;
    }
    NETWORK_EQUATION_ROW row = fresh_row();
    evaluate_junction_equation(f.net.chamber(5), row, f.net.time_step, 1);
    EXPECT_EQ(f.net.accumulated_count, c.counted) << c.name;
    if (c.taken) {
      EXPECT_NEAR(f.net.step_exchange_volumes(1), demand, 1e-15) << c.name;
      EXPECT_NEAR(-row.residual, r0 + demand + leak, 1e-14) << c.name;
    } else {
      // What the balance holds: the withdrawal -0.0005 m3/s per m2, or the accumulated residual
      // when that is smaller, and nothing when the balance gains.
      const double e = r0 <= 0.0 ? std::max(r0, -0.002 * 0.5 / 2.0) : 0.0;
      EXPECT_EQ(f.net.step_exchange_volumes(1), 0.0) << c.name;
      EXPECT_NEAR(-row.residual, r0 - e, 1e-14) << c.name;
    }
  }
}

// An unsupplied junction without plan area (an imported junction has none): a step where its
// exchange is nothing adds nothing, and a withdrawal takes what reaches the junction, in the
// general and the lean row alike.
TEST(JunctionRows, UnsuppliedJunctionWithoutPlanArea) {
  for (const double exchange : {0.0, 0.002}) {
    ROW_NETWORK f, lean, still;
    for (ROW_NETWORK* n : {&f, &lean, &still}) {
      vary(*n, 2);
      CHAMBER& j = n->net.chamber(5);
      j.area = 0.0;
      j.supply_chambers.init_list_of_integer(2);
      j.supply_chambers.add_to_list_of_integer(1);
      n->net.chamber(1).is_dry = true;
      n->exchange_value = exchange;
    }
    still.exchange_value = 0.0;
    still.net.chamber(5).area = 2.0;
    NETWORK_EQUATION_ROW row0 = fresh_row();
    evaluate_junction_equation(still.net.chamber(5), row0, still.net.time_step, 1);
    const double r0 = -row0.residual;
    const double expected = exchange == 0.0 ? r0 : (r0 <= 0.0 ? 0.0 : r0);
    NETWORK_EQUATION_ROW row = fresh_row();
    evaluate_junction_equation(f.net.chamber(5), row, f.net.time_step, 1);
    EXPECT_EQ(-row.residual, expected) << exchange;
    SHORT_ROW short_row;
    ASSERT_TRUE(evaluate_plain_junction_equation(lean.net.chamber(5), short_row, 1)) << exchange;
    EXPECT_EQ(-short_row.residual, expected) << exchange;
  }
}

TEST(NetworkRowHessians, WeirAndPumpEntriesAreTheirRowsDerivatives) {
  using SECOND = std::function<bool(ROW_NETWORK&, Array1<double>&, Array1<int32_t>&,
                                    Array1<int32_t>&, int32_t&)>;
  const EVALUATE weir_row = [](ROW_NETWORK& f, NETWORK_EQUATION_ROW& r) {
    evaluate_weir_equation(f.net.weirs(1), r, f.net.time_step);
  };
  const EVALUATE pump_row = [](ROW_NETWORK& f, NETWORK_EQUATION_ROW& r) {
    evaluate_pump_equation(f.net.pumps(1), r, f.net.time_step, 1);
  };
  const SECOND weir = [](ROW_NETWORK& f, Array1<double>& v, Array1<int32_t>& a,
                         Array1<int32_t>& b, int32_t& n) {
    double scalar = 0.0;
    evaluate_weir_hessian(f.net.weirs(1), v, a, b, n, scalar, f.net.time_step);
    return true;
  };
  const SECOND pump = [](ROW_NETWORK& f, Array1<double>& v, Array1<int32_t>& a,
                         Array1<int32_t>& b, int32_t& n) {
    return evaluate_pump_hessian(f.net.pumps(1), v, a, b, n, 1);
  };
  // The pump from the closed chamber 3 to chamber 1: the cushion bends the head in the volume.
  const auto from_closed_chamber = [](int32_t type) -> CONFIGURE {
    return [=](ROW_NETWORK& f, int32_t i) {
      pump_curve(type)(f, i);
      f.net.pumps(1).first_chamber = &f.net.chamber(3);
    };
  };
  struct CASE {
    std::string name;
    CONFIGURE configure;
    EVALUATE row;
    SECOND second;
  };
  const std::vector<CASE> cases = {
      {"weir law 1 free", weir_levels(2.5, 0.5, 1), weir_row, weir},
      {"weir law 1 drowned", weir_levels(2.5, 1.6, 1), weir_row, weir},
      {"weir law 1 reversed", weir_levels(1.6, 2.5, 1), weir_row, weir},
      {"weir law 2", weir_levels(2.5, 1.6, 2), weir_row, weir},
      {"weir law 2, tail below the crest", weir_levels(2.5, 0.5, 2), weir_row, weir},
      {"weir nearly level", weir_levels(1.8, 1.8004, 1, 1e-5), weir_row, weir},
      {"pump cubic", pump_curve(3), pump_row, pump},
      {"pump power law", pump_curve(2), pump_row, pump},
      {"pump polynomial", pump_curve(4), pump_row, pump},
      {"pump fitted",
       [](ROW_NETWORK& f, int32_t i) {
         pump_curve(-1)(f, i);
         f.net.pumps(1).head_steepness = 12.0;
         f.net.pumps(1).size_steepness = 25.0;
       },
       pump_row, pump},
      {"pump power law from a closed chamber", from_closed_chamber(2), pump_row, pump},
      {"pump cubic from a closed chamber, reversed row",
       [&](ROW_NETWORK& f, int32_t i) {
         from_closed_chamber(3)(f, i);
         f.net.pumps(1).negate_when_reversed = true;
       },
       pump_row, pump},
  };
  for (const CASE& c : cases) {
    for (int32_t i = 0; i < 5; ++i) {
      const std::string label = c.name + " state " + std::to_string(i);
      ROW_NETWORK f;
      vary(f, i);
      c.configure(f, i);
      Array1<double> values(12);
      Array1<int32_t> first(12), second(12);
      int32_t count = 0;
      ASSERT_TRUE(c.second(f, values, first, second, count)) << label;
      NETWORK_EQUATION_ROW row = fresh_row();
      c.row(f, row);
      std::vector<int32_t> columns;
      for (int32_t j = 1; j <= row.count; ++j) {
        const int32_t q = row.columns(j);
        if (q > 0 && std::find(columns.begin(), columns.end(), q) == columns.end()) {
          columns.push_back(q);
        }
      }
      const auto coefficient = [&](int32_t a) {
        NETWORK_EQUATION_ROW r = fresh_row();
        c.row(f, r);
        double sum = 0.0;
        for (int32_t j = 1; j <= r.count; ++j) sum += r.columns(j) == a ? r.coefficients(j) : 0.0;
        return sum;
      };
      std::map<std::pair<int32_t, int32_t>, double> expected, exact;
      double largest = 0.0;
      for (int32_t a : columns) {
        for (int32_t b : columns) {
          const double x = f.get(b, 1);
          const auto at = [&](double y) {
            f.set(b, 1, y);
            const double v = coefficient(a);
            f.set(b, 1, x);
            return v;
          };
          const auto difference = [&](double h) { return (at(x + h) - at(x - h)) / (2.0 * h); };
          const double h = 1e-4 * std::max(std::fabs(x), 1e-2);
          expected[{a, b}] = (4.0 * difference(h / 2.0) - difference(h)) / 3.0;
          largest = std::max(largest, std::fabs(expected[{a, b}]));
          double e = 0.0;
          for (int32_t k = 1; k <= count; ++k) {
            if ((first(k) == a && second(k) == b) || (first(k) == b && second(k) == a)) {
              e += values(k);
            }
          }
          exact[{a, b}] = e;
        }
      }
      for (const auto& [pair, d] : expected) {
        EXPECT_TRUE(test::close(exact[pair], d, 1e-7 * largest + 1e-12, 1e-5))
            << label << " (" << pair.first << ", " << pair.second << ") " << exact[pair] << " "
            << d;
      }
    }
  }
}

// Head loss (f L/D + K) V|V| / (2 g) of a circular pipe of water (1e-6 m2/s).
double pipe_loss(double q, double d, double l, double k, double roughness) {
  const double a = M_PI * d * d / 4.0;
  const double v = q / a;
  const double f = test::reference_friction_factor(roughness / d, std::fabs(v) * d / 1e-6);
  return (f * l / d + k) * v * std::fabs(v) / 19.62;
}

// Chambers that hold their level: a large area and their own water.
NETWORK_BERNOULLI& fixed_head_network(NETWORK_BERNOULLI& net, int32_t junctions,
                                      const std::vector<double>& levels) {
  net.reset_network_lists();
  net.time_step = 10.0;
  net.allocate_network_elements(2, 0, 1, 1, 0, 0, junctions);
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    CHAMBER& c = net.chamber(k);
    c.initialise_chamber(4, VERTEX{double(k), 0.0, 0.0}, false, 0.0);
    if (k <= 2) {
      c.build_chamber_volume_relation(1e4, 100.0);
      c.load_chamber_initial_state(levels[k - 1]);
    } else {
      c.volume.fill(5.0);
      c.compute_chamber_level(1);
    }
  }
  return net;
}

// Increments that fall quadratically: from the third on, each below 10 times the square of
// the one before, while the one before is above the rounding floor.
void expect_quadratic(const std::vector<double>& increments, double scale) {
  ASSERT_GE(increments.size(), 3u);
  for (size_t n = 2; n < increments.size(); ++n) {
    const double before = increments[n - 1] / scale;
    if (before < 1e-7) break;
    EXPECT_LE(increments[n] / scale, 10.0 * before * before) << "iteration " << n;
  }
}

TEST(NetworkSteadyFlow, PipeBetweenFixedHeadsReachesTheColebrookDischarge) {
  const double d = 0.3, l = 1000.0, k = 2.0, rough = 1e-4, dh = 15.0;
  NETWORK_BERNOULLI net;
  fixed_head_network(net, 0, {20.0, 5.0});
  PIPE& p = net.pipes(1);
  p.initialise_pipe(d, l, rough, k, 0.01, net.fluid, VERTEX{0, 0, 0.0}, VERTEX{0, 0, 0.0}, 2,
                    false);
  p.unknown_number = 1;
  p.connect_pipe_to_chambers(net.chamber(1), net.chamber(2));
  const double expected = test::bisect_root(
      [&](double q) { return pipe_loss(q, d, l, k, rough) - dh; }, 1e-6, 2.0);
  NETWORK_EQUATION_ROW row = fresh_row();
  std::vector<double> increments;
  for (int it = 0; it < 30; ++it) {
    evaluate_pipe_equation(p, row, net.time_step, 1);
    ASSERT_EQ(row.columns(1), 1);
    Array1<double> x(1);
    x(1) = row.residual / row.coefficients(1);
    apply_pipe_newton_update(p, x, 0.0, 1);
    increments.push_back(std::fabs(x(1)));
    if (std::fabs(x(1)) <= 1e-15 * std::fabs(p.discharge(1))) break;
  }
  EXPECT_TRUE(test::close(p.discharge(1), expected, 0.0, 1e-10));
  expect_quadratic(increments, expected);
}

// Dense Gaussian elimination with partial pivoting: a x = b.
std::vector<double> solve_dense(std::vector<std::vector<double>> a, std::vector<double> b) {
  const size_t n = b.size();
  for (size_t c = 0; c < n; ++c) {
    size_t pivot = c;
    for (size_t r = c + 1; r < n; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    }
    std::swap(a[c], a[pivot]);
    std::swap(b[c], b[pivot]);
    for (size_t r = c + 1; r < n; ++r) {
      const double m = a[r][c] / a[c][c];
      for (size_t j = c; j < n; ++j) a[r][j] -= m * a[c][j];
      b[r] -= m * b[c];
    }
  }
  std::vector<double> x(n);
  for (size_t r = n; r-- > 0;) {
    double s = b[r];
    for (size_t j = r + 1; j < n; ++j) s -= a[r][j] * x[j];
    x[r] = s / a[r][r];
  }
  return x;
}

TEST(NetworkSteadyFlow, PowerLawPumpReachesItsOperatingPoint) {
  // Chamber 1 (10 m) -> pump -> junction 3 -> pipe -> chamber 2 (30 m): unknowns pump
  // discharge 1, junction head 2, pipe discharge 3.
  const double d = 0.3, l = 500.0, rough = 1e-4, c3 = 50.0, c2 = 20.0 / (360.0 * 360.0);
  NETWORK_BERNOULLI net;
  fixed_head_network(net, 1, {10.0, 30.0});
  CHAMBER& j = net.chamber(3);
  j.unknown_number = 2;
  j.head(1) = 40.0 + h_atm;
  PUMP_LINEAR& u = net.pumps(1);
  u.initialise_pump(0.05, {0, 0, 0}, 0.0, 100.0);
  u.curve_type = 2;
  u.head_coefficients.allocate(3);
  u.head_coefficients(1) = 2.0;
  u.head_coefficients(2) = c2;
  u.head_coefficients(3) = c3;
  u.discharge_unknown = 1;
  connect_pump_to_chambers(u, net.chamber(1), j);
  PIPE& p = net.pipes(1);
  p.initialise_pipe(d, l, rough, 0.0, 0.05, net.fluid, VERTEX{0, 0, 0.0}, VERTEX{0, 0, 0.0}, 2,
                    false);
  p.unknown_number = 3;
  p.connect_pipe_to_chambers(j, net.chamber(2));
  set_chamber_link_kinds(j);
  const double expected = test::bisect_root(
      [&](double q) { return c3 - c2 * 3600.0 * 3600.0 * q * q - 20.0 - pipe_loss(q, d, l, 0.0, rough); },
      1e-6, 0.19);
  std::vector<double> increments;
  for (int it = 0; it < 30; ++it) {
    std::vector<std::vector<double>> a(3, std::vector<double>(3, 0.0));
    std::vector<double> b(3);
    const auto put = [&](int32_t r, const NETWORK_EQUATION_ROW& row) {
      for (int32_t e = 1; e <= row.count; ++e) {
        if (row.columns(e) > 0) a[r - 1][row.columns(e) - 1] += row.coefficients(e);
      }
      b[r - 1] = row.residual;
    };
    NETWORK_EQUATION_ROW row = fresh_row();
    evaluate_pump_equation(u, row, net.time_step, 1);
    put(1, row);
    row = fresh_row();
    evaluate_junction_equation(j, row, net.time_step, 1);
    put(2, row);
    row = fresh_row();
    evaluate_pipe_equation(p, row, net.time_step, 1);
    put(3, row);
    const std::vector<double> s = solve_dense(a, b);
    Array1<double> x(3);
    for (int32_t i = 1; i <= 3; ++i) x(i) = s[i - 1];
    apply_pump_newton_update(u, x, 1);
    j.apply_chamber_newton_update(x, 1);
    apply_pipe_newton_update(p, x, 0.0, 1);
    increments.push_back(std::fabs(x(1)));
    if (std::fabs(x(1)) <= 1e-15 * expected) break;
  }
  EXPECT_TRUE(test::close(u.discharge(1), expected, 0.0, 1e-10));
  EXPECT_TRUE(test::close(p.discharge(1), expected, 0.0, 1e-10));
  expect_quadratic(increments, expected);
}

TEST(NetworkRowJacobians, InstalledRowsBuildTheSparseNewtonStructure) {
  const NETWORK_EQUATIONS saved = network_equations();
  install_network_equations();
  NETWORK_BERNOULLI net;
  test::build_network(net, 20, 0, test::lattice_links(5, 4), 2);
  net.use_sparse_solver = true;
  net.add_dry_chamber_rows = true;
  net.outflow_limiting_steps.allocate(1);
  net.outflow_limiting_steps.fill(false);
  SPARSE_CSR_MATRIX matrix;
  Array1<int32_t> positions, starts;
  int32_t equations = 0;
  build_newton_structure(net, matrix, positions, starts, equations);
  network_equations() = saved;
  // 20 chambers and 2 air masses with their dry rows, 31 pipes.
  EXPECT_EQ(matrix.n, 20 * 2 + 2 * 2 + 31);
  EXPECT_EQ(equations, 20 + 2 + 31 + 22);
  // Every chamber row holds its own unknown and its pipes, every pipe row its two chambers.
  for (int32_t j = 1; j <= net.pipe_count; ++j) {
    const PIPE& p = net.pipes(j);
    const int32_t r = p.constraint_number;
    std::vector<int32_t> columns;
    for (int32_t e = matrix.rows(r); e < matrix.rows(r + 1); ++e) columns.push_back(matrix.columns(e));
    for (const CHAMBER* c : {p.upstream_chamber, p.downstream_chamber}) {
      EXPECT_NE(std::find(columns.begin(), columns.end(), c->unknown_number), columns.end()) << j;
    }
  }
}

TEST(NetworkPipeHessian, EntriesAreTheDerivativesOfTheRowCoefficients) {
  // A pipe with its roughness an unknown (column 13), discharges of both signs, under
  // Colebrook-White (law 2, the factor's derivatives by differences) and Hazen-Williams (law
  // 8, in closed form): each entry equals the central difference of the row's coefficient
  // at its first column in its second column's unknown.
  struct CASE {
    int32_t law;
    double roughness, q, tolerance;
  };
  for (const CASE& c : std::vector<CASE>{{2, 1e-3, 0.08, 1e-5},
                                         {2, 1e-3, -0.06, 1e-5},
                                         {8, 120.0, 0.08, 1e-7},
                                         {8, 120.0, -0.06, 1e-7}}) {
    ROW_NETWORK f;
    PIPE& p = f.net.pipes(1);
    p.friction_law = c.law;
    p.roughness = c.roughness;
    p.discharge(1) = c.q;
    p.has_parameter_unknown = true;
    p.parameter_unknown = 13;
    NETWORK_EQUATION_ROW row;
    row.size_row(10);
    const auto coefficient = [&](int32_t column) {
      evaluate_pipe_equation(p, row, f.net.time_step, 1);
      double v = 0.0;
      for (int32_t k = 1; k <= row.count; ++k) {
        if (row.columns(k) == column) v += row.coefficients(k);
      }
      return v;
    };
    const auto difference = [&](int32_t column, double& unknown) {
      const double kept = unknown, h = 1e-6 * std::fabs(kept);
      unknown = kept + h;
      const double up = coefficient(column);
      unknown = kept - h;
      const double down = coefficient(column);
      unknown = kept;
      return (up - down) / (2.0 * h);
    };
    Array1<double> values(8);
    Array1<int32_t> first(8), second(8);
    int32_t count = 0;
    double scalar = 0.0;
    evaluate_pipe_hessian(p, values, first, second, count, scalar, f.net.time_step, 1);
    ASSERT_EQ(count, 3);
    const std::string at = "law " + std::to_string(c.law) + " q " + std::to_string(c.q);
    EXPECT_EQ(first(1), 9);
    EXPECT_EQ(second(1), 9);
    EXPECT_EQ(first(2), 9);
    EXPECT_EQ(second(2), 13);
    EXPECT_EQ(first(3), 13);
    EXPECT_EQ(second(3), 13);
    const double qq = difference(9, p.discharge(1));
    const double qr = difference(9, p.roughness);
    const double rr = difference(13, p.roughness);
    EXPECT_TRUE(test::close(values(1), qq, 0.0, c.tolerance)) << at << ": " << values(1) << " " << qq;
    EXPECT_TRUE(test::close(values(2), qr, 0.0, c.tolerance)) << at << ": " << values(2) << " " << qr;
    EXPECT_TRUE(test::close(values(3), rr, 0.0, c.tolerance)) << at << ": " << values(3) << " " << rr;
    // A negative discharge turns the curvature of |Q| Q.
    EXPECT_EQ(values(1) < 0.0, c.q < 0.0) << at;
  }
  // No equation: no entry, the values cleared; without friction (Q, Q) alone, 0.
  ROW_NETWORK f;
  PIPE& p = f.net.pipes(1);
  Array1<double> values(8);
  values.fill(5.0);
  Array1<int32_t> first(8), second(8);
  int32_t count = 7;
  double scalar = 0.0;
  p.equation_form = 701;
  evaluate_pipe_hessian(p, values, first, second, count, scalar, 2.0, 1);
  EXPECT_EQ(count, 0);
  for (double v : values) EXPECT_EQ(v, 0.0);
  p.equation_form = 1;
  p.with_friction = false;
  evaluate_pipe_hessian(p, values, first, second, count, scalar, 2.0, 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(values(1), 0.0);
  // Suppressed equations: no entry, the values cleared, with friction and a roughness unknown
  // as without them.
  for (const bool friction : {true, false}) {
    p.with_friction = friction;
    p.equations_suppressed = true;
    values.fill(5.0);
    count = 7;
    evaluate_pipe_hessian(p, values, first, second, count, scalar, 2.0, 1);
    EXPECT_EQ(count, 0) << friction;
    for (double v : values) EXPECT_EQ(v, 0.0) << friction;
  }
}

// The link family's second-derivative operation answers under its table names what the
// named operations of each link kind answer: the same pairs and values, bit for bit.
TEST(NetworkRowHessians, TableNamesGiveTheLinkKindsSecondDerivatives) {
  using SECOND = std::function<void(ROW_NETWORK&, bool, Array1<double>&, Array1<int32_t>&,
                                    Array1<int32_t>&, int32_t&, double&)>;
  struct CASE {
    const char* name;
    SECOND second;
  };
  const CASE cases[] = {
      {"pipe",
       [](ROW_NETWORK& f, bool table, Array1<double>& v, Array1<int32_t>& a, Array1<int32_t>& b,
          int32_t& n, double& scalar) {
         if (table) {
           evaluate_pipe_jacobian(f.net.pipes(1), v, a, b, n, scalar, f.net.time_step, 2);
         } else {
           evaluate_pipe_hessian(f.net.pipes(1), v, a, b, n, scalar, f.net.time_step, 2);
         }
       }},
      {"weir",
       [](ROW_NETWORK& f, bool table, Array1<double>& v, Array1<int32_t>& a, Array1<int32_t>& b,
          int32_t& n, double& scalar) {
         if (table) {
           evaluate_weir_jacobian(f.net.weirs(1), v, a, b, n, scalar, f.net.time_step);
         } else {
           evaluate_weir_hessian(f.net.weirs(1), v, a, b, n, scalar, f.net.time_step);
         }
       }},
      {"reach",
       [](ROW_NETWORK& f, bool table, Array1<double>& v, Array1<int32_t>& a, Array1<int32_t>& b,
          int32_t& n, double&) {
         PIPE_RIVER& reach = f.net.river_links(1);
         if (table) {
           evaluate_river_pipe_jacobian(reach, v, a, b, n, f.net.time_step, 2);
         } else {
           evaluate_river_pipe_hessian(reach, v, a, b, n, f.net.time_step, 2);
         }
       }},
  };
  for (const CASE& c : cases) {
    ROW_NETWORK f(2);
    vary(f, 1, 2);
    f.net.river_links(1).step_count = 2;
    f.net.current_step_index = 2;
    Array1<double> values[2] = {Array1<double>(19), Array1<double>(19)};
    Array1<int32_t> first[2] = {Array1<int32_t>(19), Array1<int32_t>(19)};
    Array1<int32_t> second[2] = {Array1<int32_t>(19), Array1<int32_t>(19)};
    int32_t count[2] = {0, 0};
    double scalar[2] = {0.0, 0.0};
    for (int i = 0; i < 2; ++i) {
      c.second(f, i == 1, values[i], first[i], second[i], count[i], scalar[i]);
    }
    ASSERT_GT(count[0], 0) << c.name;
    ASSERT_EQ(count[1], count[0]) << c.name;
    EXPECT_EQ(scalar[1], scalar[0]) << c.name;
    for (int32_t k = 1; k <= count[0]; ++k) {
      EXPECT_EQ(values[1](k), values[0](k)) << c.name << " " << k;
      EXPECT_EQ(first[1](k), first[0](k)) << c.name << " " << k;
      EXPECT_EQ(second[1](k), second[0](k)) << c.name << " " << k;
    }
  }
}

TEST(NetworkRiverHessian, EntriesAreTheDerivativesOfTheReachRowCoefficients) {
  // Step 2 of a two-step horizon, at five states: each entry (a, b) equals the central
  // difference of the row's coefficient at column a in the unknown of column b (a negative
  // column is the unknown of step 1).
  for (int32_t i = 0; i < 5; ++i) {
    ROW_NETWORK f(2);
    vary(f, i, 2);
    PIPE_RIVER& reach = f.net.river_links(1);
    reach.step_count = 2;
    f.net.current_step_index = 2;
    const auto coefficient = [&](int32_t column) {
      NETWORK_EQUATION_ROW row = fresh_row();
      evaluate_river_pipe_equation(reach, row, f.net.time_step, 2);
      double v = 0.0;
      for (int32_t k = 1; k <= row.count; ++k) {
        if (row.columns(k) == column) v += row.coefficients(k);
      }
      return v;
    };
    Array1<double> values(19);
    Array1<int32_t> first(19), second(19);
    int32_t count = 0;
    evaluate_river_pipe_hessian(reach, values, first, second, count, f.net.time_step, 2);
    // Every argument has its unknown: the reach, pipe 1 upstream, the chambers.
    ASSERT_GE(count, 15) << "state " << i;
    double largest = 0.0;
    for (int32_t k = 1; k <= count; ++k) largest = std::max(largest, std::fabs(values(k)));
    for (int32_t k = 1; k <= count; ++k) {
      const int32_t a = first(k), b = second(k);
      const int32_t q = std::abs(b), step = b < 0 ? 1 : 2;
      const double x = f.get(q, step);
      const double h = 1e-5 * std::max(std::fabs(x), 1e-2);
      f.set(q, step, x + h);
      const double up = coefficient(a);
      f.set(q, step, x - h);
      const double down = coefficient(a);
      f.set(q, step, x);
      const double d = (up - down) / (2.0 * h);
      EXPECT_TRUE(test::close(values(k), d, 1e-7 * largest, 1e-5))
          << "state " << i << " pair (" << a << ", " << b << "): " << values(k) << " " << d;
    }
  }
  // The first step gives no entry.
  ROW_NETWORK f;
  Array1<double> values(19);
  Array1<int32_t> first(19), second(19);
  int32_t count = 5;
  evaluate_river_pipe_hessian(f.net.river_links(1), values, first, second, count, 2.0, 1);
  EXPECT_EQ(count, 0);
}

// The rows of an air link and of a valve take the friction factor's change with the discharge,
// c Q^2 / D f'(|Q|), on entry 1 while the network's friction-derivative switch is on, and leave
// it out when the switch is off: the switch on, the rows are the derivatives of their equations
// (the program's Jacobian and the Newton system alike).
TEST(NetworkLinkRows, AirLinkAndValveRowsTakeTheFrictionChangeUnderTheSwitch) {
  struct CASE {
    std::string name;
    std::function<PIPE&(ROW_NETWORK&)> link;
    EVALUATE evaluate;
  };
  const std::vector<CASE> cases = {
      {"air link", [](ROW_NETWORK& f) -> PIPE& { return f.net.pipes(3); },
       [](ROW_NETWORK& f, NETWORK_EQUATION_ROW& r) {
         evaluate_pipe_equation(f.net.pipes(3), r, f.net.time_step, 1, 1);
       }},
      {"valve", [](ROW_NETWORK& f) -> PIPE& { return f.net.valves(1); },
       [](ROW_NETWORK& f, NETWORK_EQUATION_ROW& r) {
         evaluate_valve_equation(f.net.valves(1), r, f.net.time_step, 1);
       }},
  };
  for (const CASE& c : cases) {
    for (const double q : {0.03, -0.02}) {
      const std::string label = c.name + " Q " + std::to_string(q);
      ROW_NETWORK on, off;
      off.net.friction_discharge_derivative = false;
      for (ROW_NETWORK* f : {&on, &off}) {
        c.link(*f).discharge(1) = q;
        // The valve's gate section at its opening (its own section update is not run here).
        f->net.valves(1).area = 0.05;
        f->net.valves(1).no_pipe_friction = false;
      }
      NETWORK_EQUATION_ROW with = fresh_row(), without = fresh_row();
      c.evaluate(on, with);
      c.evaluate(off, without);
      // The friction factor's derivative in |Q| worked out apart from the friction code.
      const PIPE& l = c.link(on);
      const auto lambda = [&](double a) {
        return test::reference_friction_factor(l.roughness / l.diameter,
                                               a * l.diameter /
                                                   (l.area * l.fluid.kinematic_viscosity));
      };
      const double h = 1e-4 * std::fabs(q);
      const double slope = (lambda(std::fabs(q) + h) - lambda(std::fabs(q) - h)) / (2.0 * h);
      const double cf = on.net.time_step / (2.0 * l.area);
      const double change = cf * q * q / l.diameter * slope;
      ASSERT_EQ(with.count, without.count) << label;
      EXPECT_TRUE(test::close(with.coefficients(1) - without.coefficients(1), change, 0.0, 1e-4))
          << label << ": " << with.coefficients(1) << " " << without.coefficients(1);
      // The loss itself does not move with the switch.
      EXPECT_EQ(with.residual, without.residual) << label;
      for (int32_t j = 2; j <= with.count; ++j) {
        EXPECT_EQ(with.coefficients(j), without.coefficients(j)) << label << " entry " << j;
      }
    }
  }
}

}  // namespace
}  // namespace nolt
