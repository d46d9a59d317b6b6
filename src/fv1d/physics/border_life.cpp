// Creation, duplication, change of type, registration, activation and release of the
// pure-water borders, and the wet-dry front procedures that move borders between the
// network's lists. None of these runs inside the parallel loops of a step.

#include <algorithm>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "fv1d/network/mesh_1d_fv.hpp"
#include "fv1d/physics/border_1d_pure_water.hpp"
#include "fv1d/physics/node_1d_pure_water.hpp"

namespace nolt {

namespace {

constexpr FRONT_PROCEDURES_1D front_pair_border{activate_front_border_1d, retype_front_border_1d};
constexpr FRONT_PROCEDURES_1D front_pair_substitute{activate_front_substitute_1d,
                                                    retype_front_substitute_1d};
constexpr FRONT_PROCEDURES_1D front_pair_wall{activate_front_wall_1d, retype_front_wall_1d};

// A copy of the source's array, or none when the source has none.
template <class A>
void copy_array(A& to, const A& from) {
  if (from.is_allocated()) {
    to = from;
  } else {
    to.deallocate();
  }
}

MESH_1D_FV& model_of(BORDER_1D_PURE_WATER& b) { return *b.owner; }

NODE_1D_PURE_WATER* pure_node(NODE_1D_FV* n) { return dynamic_cast<NODE_1D_PURE_WATER*>(n); }

// Setting a border aside: its source back to the nodes, the border waiting for release.
void set_aside(BORDER_1D_PURE_WATER& b) {
  b.return_source_border_to_nodes_1d();
  model_of(b).border_list_2.append_border_1d_fv(&b);
}

// A stand-in between a wet node and a computed one gives way to the plain border it stands
// for, which takes its place in the lists as an activation leaves it (code 2) and passes the
// water over the front; the stand-in waits for release.
void restore_plain_source(BORDER_1D_PURE_WATER& b) {
  MESH_1D_FV& m = model_of(b);
  BORDER_1D_PURE_WATER& s = *b.source_border;
  b.return_source_border_to_nodes_1d();
  m.computed_borders.set_border_list_position_1d_fv(&s, b.list_position);
  s.border_type = 2;
  s.tested = false;
  if (b.average_position >= 1) {
    m.averaged_borders.set_item(b.average_position, &s);
    s.average_position = b.average_position;
    s.averaging_mode = b.averaging_mode;
  }
  m.border_list_2.append_border_1d_fv(&b);
}

bool either_wet(NODE_1D_FV* l, NODE_1D_FV* r) { return (l && l->wet) || (r && r->wet); }
bool both_computed(NODE_1D_FV* l, NODE_1D_FV* r) { return l && r && l->computed && r->computed; }
bool either_computed(NODE_1D_FV* l, NODE_1D_FV* r) { return (l && l->computed) || (r && r->computed); }

int8_t free_code(MESH_1D_FV& m) { return m.border_class_codes[2]; }
int8_t wall_code(MESH_1D_FV& m) { return m.border_class_codes[3]; }

// A listed border's entry exchanged with the one just after the counted entries; a border
// that is in no list has no entry to move.
void bring_after_counted(MESH_1D_FV& m, BORDER_FV_1D& b) {
  if (b.list_position < 1 || b.list_position > m.computed_borders.capacity) return;
  const int32_t next = m.computed_borders.count + 1;
  if (next > m.computed_borders.capacity || m.computed_borders.items(next) == nullptr) return;
  m.computed_borders.swap_borders_in_counted_list_1d_fv(next, b.list_position);
}

// kind 1 a front border, 2 a stand-in, 3 a wall (which looks at its source's nodes).
void activate_front(BORDER_1D_PURE_WATER& b, int kind) {
  MESH_1D_FV& m = model_of(b);
  BORDER_FV_1D& examined = kind == 3 ? static_cast<BORDER_FV_1D&>(*b.source_border) : b;
  NODE_1D_FV* l = examined.first_node;
  NODE_1D_FV* r = examined.second_node;
  if (!either_wet(l, r)) {
    m.test_border_list_1.append_border_1d_fv_test(&b);
    return;
  }
  NODE_1D_FV* a = l && l->wet ? l : r;
  NODE_1D_FV* n = a == l ? r : l;
  if (!b.can_node_wet_neighbour_1d(*a, *n)) {
    m.test_border_list_1.append_border_1d_fv_test(&b);
    return;
  }
  if (n->list_position == 0) {
    m.computed_nodes.append_counted_node_1d_fv(n);
    if (NODE_1D_PURE_WATER* p = pure_node(n)) p->registered = true;
  }
  if (kind == 1) {
    bring_after_counted(m, b);
    if (b.border_type != 6) {
      m.computed_borders.append_counted_border_1d_fv(&b);
      b.border_type = 2;
      b.tested = false;
    }
  } else {
    bring_after_counted(m, b);
    m.computed_borders.append_counted_border_1d_fv(b.source_border);
    b.tested = false;
    b.source_border->border_type = 2;
    set_aside(b);
  }
  for (BORDER_FV_1D* w : {n->first_border, n->second_border}) {
    if (w == nullptr || w->border_type == 6) continue;
    if (w->list_position == 0) {
      m.test_border_list_2.append_border_1d_fv_test(w);
    } else if (w->list_position > b.list_position) {
      BORDER_FV_1D* e = m.computed_borders.items(w->list_position);
      if (e->border_type != 1) m.test_border_list_1.append_border_1d_fv_test(e);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation, duplication and release

void create_border_by_type_code_1d(int8_t code, std::unique_ptr<BORDER_1D_PURE_WATER>& border) {
  FRONT_PROCEDURES_1D pair = front_pair_border;
  switch (code) {
    case 1:
    case 20:
      border = std::make_unique<BORDER_1D_PURE_WATER>();
      break;
    case 3:
      border = std::make_unique<BORDER_1D_FREE_BC_PURE_WATER>();
      pair = front_pair_substitute;
      break;
    case 4:
      border = std::make_unique<BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER>();
      pair = front_pair_wall;
      break;
    case 5:
      border = std::make_unique<BORDER_1D_COMPLEX_BC_PURE_WATER>();
      pair = front_pair_substitute;
      break;
    case 6:
      border = std::make_unique<BORDER_1D_OUTER_BC_PURE_WATER>();
      break;
    case 7:
      border = std::make_unique<BORDER_1D_COMPLEX_BC_PURE_WATER>();
      break;
    default:
      return;
  }
  border->border_type = code;
  border->front_procedures = pair;
}

void BORDER_1D_PURE_WATER::duplicate_border_1d(BORDER_1D_PURE_WATER& source) {
  set_border_owner_1d(*source.owner, source.index, 0);
  control_code = source.control_code;
  top_width = source.top_width;
  influence_line_index = source.influence_line_index;
  first_node = source.first_node;
  second_node = source.second_node;
  if (control_code > 0) copy_array(extra_values, source.extra_values);
  momentum_area = source.momentum_area;
  copy_array(work_values, source.work_values);
  copy_array(flux_accumulator, source.flux_accumulator);
  copy_array(states, source.states);
  copy_array(section_states, source.section_states);
  section_relations.deallocate();
  if (source.section_relations.is_allocated()) {
    section_relations.allocate(source.section_relations.size());
    for (int32_t k = 1; k <= section_relations.size(); ++k) {
      if (!source.section_relations(k)) continue;
      section_relations(k) = std::make_unique<TABULAR_VALUES>();
      section_relations(k)->copy_tabular_values(*source.section_relations(k));
    }
  }
  source_border = &source;
  finish_border_initialisation_1d();
  if (border_type != 5 && border_type != 7) return;
  auto* complex = dynamic_cast<BORDER_1D_COMPLEX_BC_PURE_WATER*>(this);
  if (complex == nullptr) return;
  MESH_1D_FV& m = *source.owner;
  const int8_t first = border_type == 5 ? free_code(m) : m.dam_component_code;
  const int8_t second = border_type == 5 ? wall_code(m) : m.dam_component_code;
  create_border_by_type_code_1d(first, complex->first_component);
  create_border_by_type_code_1d(second, complex->second_component);
  for (auto* c : {complex->first_component.get(), complex->second_component.get()}) {
    if (c == nullptr) continue;
    c->duplicate_border_1d(source);
    if (border_type == 7) c->allocate_border_extra_array_1d();
    c->parent_border = this;
  }
  first_sub_border = complex->first_component.get();
  second_sub_border = complex->second_component.get();
}

void finalize_border_1d(BORDER_1D_PURE_WATER& b) {
  for (STATE_1D& s : b.states) s.left = s.right = nullptr;
  b.states.deallocate();
  b.momentum_area = 0.0;
  b.extra_values.deallocate();
  b.work_values.deallocate();
  b.value_accumulator.deallocate();
  b.flux_accumulator.deallocate();
  if (auto* c = dynamic_cast<BORDER_1D_COMPLEX_BC_PURE_WATER*>(&b)) {
    if (c->first_component) finalize_border_1d(*c->first_component);
    if (c->second_component) finalize_border_1d(*c->second_component);
    c->first_component.reset();
    c->second_component.reset();
    c->first_sub_border = c->second_sub_border = nullptr;
  }
  b.section_states.deallocate();
  b.section_relations.deallocate();
  b.evolution_series.reset();
  b.source_border = nullptr;
  b.parent_border = nullptr;
}

BORDER_1D_PURE_WATER::~BORDER_1D_PURE_WATER() { finalize_border_1d(*this); }

bool create_node_by_code_1d(int8_t code, std::unique_ptr<NODE_1D_FV>& node, MESH_1D_FV& model) {
  if (code == 1) node = std::make_unique<NODE_1D_PURE_WATER>();
  if (!node) return false;
  node->owner = &model;
  node->allocate_node_section_storage(model.section_value_count, model.node_relation_flag,
                                      model.node_relation_columns);
  node->allocate_node_unknowns_1d();
  if (auto* p = pure_node(node.get())) return p->reset_node_flags_1d();
  return false;
}

// ---------------------------------------------------------------------------------------------
// Change of type, registration, activation

void BORDER_1D_PURE_WATER::change_border_type_1d(int8_t code) {
  MESH_1D_FV& m = *owner;
  if (border_type == 7) m.log.write_stop_block("Try to convert mobile dam border into internal BC - Impossible !!");
  std::unique_ptr<BORDER_1D_PURE_WATER> fresh;
  create_border_by_type_code_1d(code, fresh);
  if (!fresh) return;
  // The new border lives only through its place in the computed list: a border that has no
  // place there cannot be changed. Nothing is linked yet, so the nodes keep this border.
  const DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT& list = m.computed_borders;
  if (list_position < 1 || list_position > list.count + 1 || list_position > list.capacity)
    stop("Border " + std::to_string(index) + " cannot change to type " + std::to_string(code) +
             " : its list position " + std::to_string(list_position) +
             " is outside the computed borders (" + std::to_string(list.count) + ")",
         &m.log);
  fresh->duplicate_border_1d(*this);
  fresh->set_border_condition_by_type_1d(first_node, second_node);
  BORDER_1D_PURE_WATER* b = fresh.release();
  m.computed_borders.set_border_list_position_1d_fv(b, list_position);
  if (average_position >= 1) {
    m.averaged_borders.set_item(average_position, b);
    b->average_position = average_position;
    b->averaging_mode = averaging_mode;
  }
}

void BORDER_1D_PURE_WATER::register_border_in_lists_1d() {
  const bool l = first_node && first_node->wet;
  const bool r = second_node && second_node->wet;
  if (l && r) {
    owner->computed_borders.append_counted_border_1d_fv(this);
    border_type = 1;
  } else if (l || r) {
    owner->test_border_list_1.append_border_1d_fv_test(this);
  }
}

bool BORDER_1D_PURE_WATER::try_activate_border_1d(bool pass_through) {
  MESH_1D_FV& m = *owner;
  if (source_border == nullptr) {
    if (!(first_node && second_node && first_node->wet && second_node->wet)) return false;
    bring_after_counted(m, *this);
    m.computed_borders.append_counted_border_1d_fv(this);
    border_type = 1;
    tested = false;
    return true;
  }
  const bool r = source_border->try_activate_border_1d(pass_through);
  if (border_type == 7) {
    if (!r) m.log.write_stop_block("Bord de barrage mobile qui est voisin de maille seche");
  } else if (r) {
    return_source_border_to_nodes_1d();
    m.border_list_2.append_border_1d_fv(this);
  } else {
    // Its source stays dry-sided: the stand-in keeps waiting for its wet-dry test.
    return r;
  }
  tested = false;
  return r;
}

void BORDER_1D_PURE_WATER::return_source_border_to_nodes_1d() {
  if (source_border == nullptr) return;
  if (source_border->first_node) source_border->first_node->second_border = source_border;
  if (source_border->second_node) source_border->second_node->first_border = source_border;
}

void BORDER_1D_PURE_WATER::set_border_list_index_1d(int32_t index) {
  list_position = index;
  if (source_border) source_border->list_position = index;
}

void BORDER_1D_PURE_WATER::set_border_list_position(int32_t k) { set_border_list_index_1d(k); }

void BORDER_1D_COMPLEX_BC_PURE_WATER::set_border_list_index_1d(int32_t index) {
  list_position = index;
  if (first_component) first_component->list_position = index;
  if (second_component) second_component->list_position = index;
  if (source_border) source_border->list_position = index;
}

// ---------------------------------------------------------------------------------------------
// Wet-dry front

void activate_front_border_1d(BORDER_1D_PURE_WATER& b) { activate_front(b, 1); }
void activate_front_substitute_1d(BORDER_1D_PURE_WATER& b) { activate_front(b, 2); }
void activate_front_wall_1d(BORDER_1D_PURE_WATER& b) { activate_front(b, 3); }

bool retype_front_border_1d(BORDER_1D_PURE_WATER& b) {
  NODE_1D_FV* l = b.first_node;
  NODE_1D_FV* r = b.second_node;
  bool result = true;
  // An outer border keeps its code and its boundary condition: its re-typing only answers
  // whether its node is computed.
  if (b.border_type == 6) {
    result = either_wet(l, r) || either_computed(l, r);
  } else if (either_wet(l, r)) {
    // Between a wet node and a computed one the border stays the plain border that its
    // activation made it: it takes the upwind node's discharge and the downwind node's bed
    // and area, so that the wet side's level stands against the dry side's bed and the water
    // runs over. A composite border there (a free border to both nodes) passed no water: a
    // lone wet node between two computed dry ones kept its water at rest, and a wet node
    // beside a computed dry one ran its discharge up to the Froude limit against it.
    if (!both_computed(l, r)) b.change_border_type_1d(wall_code(*b.owner));
  } else if (either_computed(l, r)) {
    b.change_border_type_1d(free_code(*b.owner));
  } else {
    result = false;
  }
  b.tested = false;
  return result;
}

bool retype_front_substitute_1d(BORDER_1D_PURE_WATER& b) {
  NODE_1D_FV* l = b.first_node;
  NODE_1D_FV* r = b.second_node;
  b.tested = false;
  if (either_wet(l, r)) {
    if (both_computed(l, r)) {
      restore_plain_source(b);
      return true;
    }
    b.return_source_border_to_nodes_1d();
    b.source_border->change_border_type_1d(wall_code(*b.owner));
    b.owner->border_list_2.append_border_1d_fv(&b);
    return true;
  }
  if (!either_computed(l, r)) {
    set_aside(b);
    return false;
  }
  return true;
}

bool retype_front_wall_1d(BORDER_1D_PURE_WATER& b) {
  NODE_1D_FV* l = b.source_border->first_node;
  NODE_1D_FV* r = b.source_border->second_node;
  b.tested = false;
  if (either_wet(l, r)) {
    if (both_computed(l, r)) restore_plain_source(b);
    return true;
  }
  set_aside(b);
  if (either_computed(l, r)) {
    b.source_border->change_border_type_1d(free_code(*b.owner));
    return true;
  }
  return false;
}

void release_replaced_borders_1d(MESH_1D_FV& network) {
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT& list = network.border_list_2;
  // A border set aside twice is released once, and a border of the network's own table (which
  // owns it) is only taken off the list.
  std::vector<BORDER_FV_1D*> released;
  for (int32_t i = 1; i <= list.count; ++i) {
    BORDER_FV_1D* b = list.items(i);
    list.set_item(i, nullptr);
    if (b == nullptr || std::find(released.begin(), released.end(), b) != released.end()) continue;
    const bool in_table =
        b->index >= 1 && b->index <= network.borders.size() && network.borders(b->index).get() == b;
    if (in_table) continue;
    released.push_back(b);
    delete b;
  }
  list.count = 0;
}

}  // namespace nolt
