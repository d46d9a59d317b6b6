#pragma once
// A turbine installation: a composite element that carries no discharge law of its own but
// drives network elements that together form it (the machine, two valves, two further member
// groups, the two end chambers). COMPLEXE_TURBINE holds the machine only; TURBINE_BYPASS_INTERN
// adds the internal bypass. Every member reference is non-owning and keeps its target's
// dynamic type; it stays valid while the network's element arrays are not reallocated.

#include <cstdint>
#include <memory>
#include <variant>

#include "core/containers/array.hpp"
#include "network/chambers/chamber.hpp"
#include "network/links/pipe_family.hpp"
#include "network/turbines/pump.hpp"

namespace nolt {

// A reference to any element of the network, or none.
using NETWORK_ELEMENT_REFERENCE = std::variant<std::monostate, CHAMBER*, PIPE*, PUMP_LINEAR*>;

// A member group: its count, the members' numbers in the network and their references.
struct TURBINE_MEMBER_GROUP {
  int32_t count = 0;
  Array1<int32_t> numbers;
  Array1<NETWORK_ELEMENT_REFERENCE> members;
};

class COMPLEXE_TURBINE {
 public:
  NETWORK_SETTINGS* network = nullptr;
  TURBINE_MEMBER_GROUP turbine_valves;
  TURBINE_MEMBER_GROUP turbine_unit;
  TURBINE_MEMBER_GROUP five_member_group;
  TURBINE_MEMBER_GROUP four_member_group;
  NETWORK_ELEMENT_REFERENCE first_end_chamber;
  NETWORK_ELEMENT_REFERENCE second_end_chamber;
  NETWORK_ELEMENT_REFERENCE first_valve;
  NETWORK_ELEMENT_REFERENCE second_valve;

  virtual ~COMPLEXE_TURBINE() = default;

  // Operations in table order (the numbering and the step evaluation come with the network).

  // Sizes the member groups by the dynamic type (a plain turbine holds its machine only);
  // every reference starts unset.
  virtual void initialise_turbine();
  // The members' numbers from the given values, group by group (the valves, the machine, the
  // five junctions, the four pipes): number i becomes the group's count plus values(i). A
  // group without members is left alone.
  virtual void number_turbine_unknowns(const Array1<int32_t>& valves, const Array1<int32_t>& pump,
                                       const Array1<int32_t>& junctions,
                                       const Array1<int32_t>& pipes);
  // Member q (from 1) of the machine group, of the valves, of the five- and four-member
  // groups references the element.
  virtual void assign_turbine_connection_a(NETWORK_ELEMENT_REFERENCE element, int32_t q);
  virtual void assign_turbine_connection_b(NETWORK_ELEMENT_REFERENCE element, int32_t q);
  virtual void assign_turbine_pair(NETWORK_ELEMENT_REFERENCE first,
                                   NETWORK_ELEMENT_REFERENCE second);
  virtual void assign_turbine_connection_d(NETWORK_ELEMENT_REFERENCE element, int32_t q);
  virtual void assign_turbine_connection_e(NETWORK_ELEMENT_REFERENCE element, int32_t q);
  // The two valves become members 1 and 2 of the valve group, set or not.
  virtual void assign_turbine_connection_c();
  // The installation's control over one time step dt (s); `time` is not read. A plain
  // turbine has no bypass to drive.
  virtual void evaluate_turbine_bypass(double time, double dt);
};

// The control of the bypass: at the network's current step, from the heads of the two end
// chambers and the machine's discharge, the first valve opens or closes, the second follows
// the open and close requests with its timer, both record their openings for every step and
// refresh their singular losses; the machine stops once the second valve is closed, and its
// step discharges are clamped. A turbine whose machine (a PUMP_REGULATED), valves or end
// chambers are not all wired yet is left as it is.
class TURBINE_BYPASS_INTERN : public COMPLEXE_TURBINE {
 public:
  void evaluate_turbine_bypass(double time, double dt) override;
};

// The network's turbine holder: it owns one turbine of either class (empty when created).
using LIST_TURBINE = std::unique_ptr<COMPLEXE_TURBINE>;

// Adds the increment at the pump's discharge unknown to its discharge of every step.
void add_discharge_increment(PUMP_LINEAR& pump, const Array1<double>& increments);

}  // namespace nolt
