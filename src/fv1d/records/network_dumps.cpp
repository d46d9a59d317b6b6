// The description of a node and its two borders as groups of a parameter set, for looking at
// the state of one place of a network.
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/text/text.hpp"
#include "fv1d/records/network_records.hpp"

namespace nolt {

namespace {

// The call counts of the node dumps and of the descriptions, each shared by every node.
int32_t& node_dump_count() {
  static int32_t count = 0;
  return count;
}
int32_t& description_count() {
  static int32_t count = 0;
  return count;
}

std::string group_name(std::string_view name, bool numbered, int32_t count) {
  return numbered ? concatenate_texts(name, integer_to_text(count)) : std::string(name);
}

// One double parameter per value, named label1, label2, ...
template <class A>
void add_values(DYNAMIC_LIST_OF_GROUP& set, std::string_view label, const A& a) {
  for (int64_t i = 1; i <= a.size(); ++i)
    set.add_double_parameter(a(i), concatenate_texts(label, integer_to_text(static_cast<int32_t>(i))));
}

// The three values a border sees of each state: the left side, its own, the right side.
template <class A>
void add_states(DYNAMIC_LIST_OF_GROUP& set, const A& states) {
  for (int32_t k = 1; k <= states.size(); ++k) {
    const STATE_1D& s = states(k);
    const std::string unknown = integer_to_text(k);
    if (s.left) set.add_double_parameter(*s.left, concatenate_texts("left value unk ", unknown));
    set.add_double_parameter(s.value, concatenate_texts("center value unk ", unknown));
    if (s.right) set.add_double_parameter(*s.right, concatenate_texts("right value unk ", unknown));
  }
}

}  // namespace

void NODE_1D_FV::dump_node_fv_2d(DYNAMIC_LIST_OF_GROUP& set, std::optional<bool> numbered) {
  const int32_t count = ++node_dump_count();
  set.add_group(group_name("node", numbered.value_or(true), count));
  set.add_integer_parameter(index, "index");
  set.add_integer_parameter(list_position, "computed position");
  set.add_integer_parameter(skeleton_zone, "skeleton zone");
  set.add_integer_parameter(skeleton_vector, "skeleton vector");
  set.add_integer_parameter(skeleton_position, "skeleton position");
  set.add_integer_parameter(skeleton_index, "skeleton index");
  set.add_integer_parameter(wet, "wet");
  set.add_integer_parameter(computed, "computed");
  set.add_integer1_parameter(section_kind, "section kind");
  set.add_integer1_parameter(boundary_kind, "imposed kind");
  set.add_double_parameter(imposed_value, "imposed value");
  set.add_double_parameter(celerity, "celerity");
  set.add_double_parameter(top_width, "top width");
  set.add_double_parameter(length, "length");
  for (int32_t k = 1; k <= unknowns.size(); ++k) {
    const std::string unknown = integer_to_text(k);
    set.add_double_parameter(unknowns(k).stage_sum, concatenate_texts("stage sum unk ", unknown));
    set.add_double_parameter(unknowns(k).start_value,
                             concatenate_texts("start value unk ", unknown));
    set.add_double_parameter(unknowns(k).current_value,
                             concatenate_texts("current value unk ", unknown));
  }
  for (int32_t k = 1; k <= section_values.size(); ++k)
    if (section_values(k))
      set.add_double_parameter(*section_values(k),
                               concatenate_texts("section value ", integer_to_text(k)));
  add_values(set, "rate ", rates);
  add_values(set, "source ", source_terms);
  add_values(set, "coefficient ", data_values);
}

void BORDER_FV_1D::dump_border_fv_2d(DYNAMIC_LIST_OF_GROUP& set) {
  set.add_integer_parameter(index, "index");
  set.add_integer_parameter(list_position, "computed position");
  set.add_integer1_parameter(border_type, "type");
  set.add_integer1_parameter(control_code, "type of bc");
  set.add_integer1_parameter(flow_direction, "flow direction");
  set.add_integer1_parameter(wet_side, "wet side");
  set.add_integer1_parameter(averaging_mode, "which average");
  set.add_double_parameter(spacing, "spacing");
  set.add_double_parameter(top_width, "top width");
  if (control_code == 8) set.add_integer1_parameter(controller.identifier, "controller");
  add_states(set, states);
  add_values(set, "flux ", work_values);
  add_values(set, "BC value ", extra_values);
  add_values(set, "rating coefficient ", rating_coefficients);
  add_values(set, "single value ", single_values);
}

void NODE_1D_FV::describe_node_borders(DYNAMIC_LIST_OF_GROUP& set, std::optional<bool> numbered) {
  const int32_t count = ++description_count();
  const bool with_count = numbered.value_or(true);
  dump_node_fv_2d(set, numbered);
  set.add_group(group_name("left border", with_count, count));
  if (first_border) first_border->dump_border_fv_2d(set);
  set.add_group(group_name("right border", with_count, count));
  if (second_border) second_border->dump_border_fv_2d(set);
}

}  // namespace nolt
