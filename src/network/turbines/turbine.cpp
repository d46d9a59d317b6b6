#include "network/turbines/turbine.hpp"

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

}  // namespace nolt
