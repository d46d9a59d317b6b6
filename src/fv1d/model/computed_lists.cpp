// The lists of nodes and borders that take part in a step: found once after the data are
// read, rebuilt after every step by wetting and drying over the whole network, or walked as a
// window along the network. Each list is kept in contiguous blocks whose sizes the network
// stores; every membership change is an exchange of two members that keep their positions.
#include <algorithm>
#include <vector>

#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/physics/border_1d_pure_water.hpp"
#include "fv1d/physics/node_1d_pure_water.hpp"
#include "fv1d/records/network_records.hpp"

namespace nolt {

namespace {

BORDER_1D_PURE_WATER& pw(BORDER_FV_1D* b) { return static_cast<BORDER_1D_PURE_WATER&>(*b); }
NODE_1D_PURE_WATER& pw(NODE_1D_FV* n) { return static_cast<NODE_1D_PURE_WATER&>(*n); }

void activate(BORDER_FV_1D* b) { pw(b).front_procedures.activate(pw(b)); }
bool retype(BORDER_FV_1D* b) { return pw(b).front_procedures.retype(pw(b)); }

// Whether the border holds the entry of computed_borders that its position names.
bool is_listed(const DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT& list, const BORDER_FV_1D* b) {
  const int32_t p = b->list_position;
  return p >= 1 && p <= list.count && list.items(p) == b;
}

// Set-aside stand-ins released: nothing refers to them once their source is back in place;
// entries of the list's storage that still name one are cleared.
void release_set_aside_borders(NETWORK_1D_FV_PW& network) {
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT& aside = network.restored_borders();
  if (aside.count == 0) return;
  std::vector<BORDER_FV_1D*> gone;
  for (int32_t k = 1; k <= aside.count; ++k) {
    BORDER_FV_1D* b = aside.items(k);
    const bool in_table = b->index >= 1 && b->index <= network.borders.size() &&
                          network.borders(b->index).get() == b;
    if (!in_table && std::find(gone.begin(), gone.end(), b) == gone.end()) gone.push_back(b);
  }
  aside.count = 0;
  if (gone.empty()) return;
  std::sort(gone.begin(), gone.end());
  const auto clear = [&](auto& list, int32_t last) {
    for (int32_t k = 1; k <= last; ++k)
      if (std::binary_search(gone.begin(), gone.end(), list.items(k))) list.set_item(k, nullptr);
  };
  clear(network.computed_borders, network.computed_borders.capacity);
  // An averaged stand-in hands its place in the averaged list back to the border it stood
  // for.
  DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV& averaged = network.averaged_borders;
  for (int32_t k = 1; k <= averaged.count; ++k) {
    BORDER_FV_1D* b = averaged.items(k);
    if (!std::binary_search(gone.begin(), gone.end(), b)) continue;
    if (BORDER_1D_PURE_WATER* source = pw(b).source_border) averaged.replace_border_in_average_list_1d(*b, *source);
  }
  for (BORDER_FV_1D* b : gone) delete b;
}

// Every state and section view of the border reads the node's values, on both sides.
void read_node_through_views(BORDER_FV_1D& border, NODE_1D_FV& node) {
  for (int32_t k = 1; k <= border.states.size() && k <= node.unknowns.size(); ++k)
    border.states(k).left = border.states(k).right = &node.unknowns(k).current_value;
  for (int32_t k = 1; k <= border.section_states.size() && k <= node.section_values.size() && k <= 4; ++k)
    border.section_states(k).left = border.section_states(k).right = node.section_values(k);
}

// A junction wets the dry reach ends that its water stands above: water reaches such an end's
// node through the junction alone, and no front border lies between the two. Each end node
// that the step leaves out and whose bed lies below the depth of a computed wet end node of
// the same junction (the front's wetting test) is appended to the computed nodes, as a front
// appends the node it wets; its border into its reach is queued for the front tests, so that
// the rebuild's passes give it the border that a newly computed dry node takes.
void wet_reach_ends_at_junctions(NETWORK_1D_FV_PW& network) {
  for (int32_t j = 1; j <= network.nb_junctions; ++j) {
    JUNCTION_1D_FV& junction = *network.junctions(j);
    const auto n = static_cast<int32_t>(std::min<int64_t>(junction.nb_connected_borders, junction.connected_borders.size()));
    NODE_1D_FV* source = nullptr;
    for (int32_t k = 1; k <= n; ++k) {
      if (junction.connected_borders(k) == nullptr) continue;
      NODE_1D_FV* node = junction.connected_borders(k)->first_node;
      if (node == nullptr || !node->computed || !pw(node).wet) continue;
      if (source == nullptr || node->unknowns(1).start_value + *node->section_values(2) >
                                   source->unknowns(1).start_value + *source->section_values(2))
        source = node;
    }
    if (source == nullptr) continue;
    for (int32_t k = 1; k <= n; ++k) {
      BORDER_FV_1D* end = junction.connected_borders(k);
      NODE_1D_FV* node = end == nullptr ? nullptr : end->first_node;
      if (node == nullptr || node->computed || node->list_position != 0) continue;
      if (!pw(end).can_node_wet_neighbour_1d(*source, *node)) continue;
      // Only a node whose border into its reach is its own table border, out of the lists
      // (a dry node beside a dry one): a node that dried in this rebuild has its borders on
      // the front already, and the front's passes bring it back.
      BORDER_FV_1D* inner = node->first_border == end ? node->second_border : node->first_border;
      const bool in_table = inner != nullptr && inner->index >= 1 && inner->index <= network.borders.size() &&
                            network.borders(inner->index).get() == inner;
      if (inner != nullptr && (!in_table || inner->tested || inner->list_position != 0 || inner->border_type == 6))
        continue;
      network.computed_nodes.append_counted_node_1d_fv(node);
      pw(node).registered = true;
      if (inner != nullptr) network.test_borders().append_border_1d_fv_test(inner);
    }
  }
}

// A discharge imposed into a dry reach end enters it: the end's node joins the computed nodes
// as a node the front wets does, and its border into the reach is queued for the front tests,
// so that the water spreads as from any wetted node. Left out, the node kept its end border out
// of the lists and the imposed water never came in, however long the run. Only the kind that
// imposes the discharge itself (3) brings water into a dry node; an outflow imposed out of one
// finds nothing to take.
void open_inflow_reach_ends(NETWORK_1D_FV_PW& network) {
  for (int32_t b = network.nb_inner_borders + 1; b <= network.borders.size(); ++b) {
    BORDER_FV_1D* end = network.borders(b).get();
    if (end == nullptr || !imposes_inflow_1d(*end)) continue;
    NODE_1D_FV* node = end->first_node;
    if (node->computed || node->list_position != 0) continue;
    BORDER_FV_1D* inner = node->first_border == end ? node->second_border : node->first_border;
    network.computed_nodes.append_counted_node_1d_fv(node);
    pw(node).registered = true;
    if (inner != nullptr && inner->control_code == 0 && !inner->tested && inner->list_position == 0)
      network.test_borders().append_border_1d_fv_test(inner);
  }
}

// The nodes that the step leaves out but that take water from outside join the computation
// again at the end of the computed nodes, as the initial build takes the zones' nodes in, so
// that the next step gives them that water alone: the zones' nodes, whatever their zones give
// now (a zone's discharge may start within the step, in its later stages), and the nodes that
// hold a depth or a level. A node of a zone fallen dry dropped out of the lists for good, and
// its zone's inflow, when it came back, went nowhere; a node holding a level above its dry bed
// had its area imposed in every stage, but no step made it its state, and the reach never
// filled. Nothing is done while every such node is computed. Returns the number of nodes
// appended.
int32_t rejoin_side_nodes(NETWORK_1D_FV_PW& network) {
  const int32_t before = network.computed_nodes.count;
  const auto rejoin = [&](NODE_1D_FV* node) {
    // A node of two zones is met twice.
    if (!node->computed && node->list_position == 0) network.computed_nodes.append_counted_node_1d_fv(node);
  };
  DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT& infiltrated = network.infiltration_nodes();
  for (int32_t k = 1; k <= infiltrated.count; ++k) rejoin(infiltrated.items(k));
  for (int32_t z = 1; z <= network.nb_variable_infiltration_zones; ++z) {
    const VARIABLE_INFILTRATION_ZONE_1D& zone = network.variable_infiltration_zones(z);
    for (int32_t k = 1; k <= zone.node_count; ++k) rejoin(zone.nodes(k));
  }
  for (int32_t k = 1; k <= network.boundary_value_nodes.count; ++k) {
    NODE_1D_FV* node = network.boundary_value_nodes.items(k);
    const int8_t kind = node->boundary_kind;
    if (kind == 1 || kind == 11 || kind == 2 || kind == 21) rejoin(node);
  }
  return network.computed_nodes.count - before;
}

}  // namespace

bool imposes_inflow_1d(const BORDER_FV_1D& end) {
  if (end.control_code != 3 || end.first_node == nullptr || end.extra_values.size() < 2) return false;
  const bool right_end = end.first_node->second_border == &end;
  const double q = end.extra_values(2);
  return right_end ? q < 0.0 : q > 0.0;
}

// ---------------------------------------------------------------------------------------------
// Initial build

void NETWORK_1D_FV_PW::find_computed_nodes_and_borders_1d() {
  log.write_to_file("Find computed nodes and borders...", std::nullopt, std::nullopt, true, verbose);
  // A rebuild at a run's start begins from empty lists: no border keeps a stale position. The
  // nodes first get back the table borders that the last build's re-typing replaced (a wall or
  // a stand-in at a wet-dry front): kept, such a border held its position and its test flag
  // from that build, and a front whose border kept the flag was never tested again.
  release_window_borders_1d();
  computed_nodes.count = 0;
  computed_borders.count = 0;
  test_borders().count = 0;
  extra_borders().count = 0;
  for (auto& b : borders)
    if (b) {
      pw(b.get()).set_border_list_index_1d(0);
      b->tested = false;
    }
  for (int32_t i = 1; i <= node_count; ++i) {
    NODE_1D_PURE_WATER& node = pw(nodes(i).get());
    node.update_section_geometry_1d(1);
    node.update_wet_status_and_register_1d();
  }
  nb_wet_computed_nodes = computed_nodes.count;
  for (int32_t b = 1; b <= nb_inner_borders; ++b) pw(borders(b).get()).register_border_in_lists_1d();
  nb_computed_internal = computed_borders.count;
  const int32_t tested = test_borders().count;
  for (int32_t k = 1; k <= tested; ++k) activate(test_borders().items(k));
  wet_reach_ends_at_junctions(*this);
  open_inflow_reach_ends(*this);
  nb_computed_nodes = computed_nodes.count;
  nb_computed_open_strip = computed_borders.count - nb_computed_internal;
  nb_added_computed_nodes = nb_computed_nodes - nb_wet_computed_nodes;
  const int32_t before_bc = computed_borders.count;
  for (int32_t k = tested + 1; k <= test_borders().count; ++k) {
    BORDER_FV_1D* b = test_borders().items(k);
    if (b->list_position != 0 || b->border_type == 6) continue;
    computed_borders.append_counted_border_1d_fv(b);
    retype(b);
  }
  for (int32_t k = 1; k <= extra_borders().count; ++k) {
    BORDER_FV_1D* b = extra_borders().items(k);
    if (b->list_position != 0) continue;
    computed_borders.append_counted_border_1d_fv(b);
    retype(b);
  }
  nb_computed_internal_bc = computed_borders.count - before_bc;
  const int32_t before_ends = computed_borders.count;
  for (int32_t b = nb_inner_borders + 1; b <= borders.size(); ++b) {
    BORDER_FV_1D* border = borders(b).get();
    if (border->first_node == nullptr || !border->first_node->computed) continue;
    computed_borders.append_counted_border_1d_fv(border);
    retype(border);
  }
  nb_computed_external_bc = computed_borders.count - before_ends;
  const int32_t before_infiltration = computed_nodes.count;
  collect_infiltration_nodes_1d();
  nb_infiltration_computed_nodes = computed_nodes.count - before_infiltration;
  nb_dt_nodes = nb_source_nodes = computed_nodes.count;
  // The step's flat arrays follow the lists; a step finds them rebuilt when the lists change.
  flat_arrays.build_flat_arrays_1d(*this);
}

// ---------------------------------------------------------------------------------------------
// Rebuild after a step

void NETWORK_1D_FV_PW::build_computed_lists_1d() {
  if (window_last_node == -1) {
    build_whole_network_lists_1d();
  } else {
    build_window_lists_1d();
  }
  nb_dt_nodes = nb_source_nodes = computed_nodes.count;
}

void NETWORK_1D_FV_PW::build_whole_network_lists_1d() {
  release_set_aside_borders(*this);
  test_borders().count = 0;
  wetted_neighbour_borders().count = 0;
  extra_borders().count = 0;
  std::vector<int32_t> dried, wetted, removed;
  for (int32_t p = 1; p <= nb_wet_computed_nodes; ++p)
    if (pw(computed_nodes.items(p)).update_dry_status_1d()) dried.push_back(p);
  const auto wet_block_dried = static_cast<int32_t>(dried.size());
  for (int32_t p = nb_wet_computed_nodes + 1; p <= computed_nodes.count; ++p) {
    if (pw(computed_nodes.items(p)).update_wet_dry_status_1d()) {
      wetted.push_back(p);
    } else {
      dried.push_back(p);
    }
  }
  // Wetted nodes of the infiltration block bring their unlisted borders in.
  for (int32_t p : wetted) {
    if (p <= nb_computed_nodes) continue;
    NODE_1D_FV* node = computed_nodes.items(p);
    for (BORDER_FV_1D* b : {node->first_border, node->second_border}) {
      if (b == nullptr || b->list_position != 0) continue;
      computed_borders.append_counted_border_1d_fv(b);
      if (b->border_type == 6) {
        ++nb_computed_external_bc;
      } else {
        const int32_t after = nb_computed_internal + nb_computed_open_strip + nb_computed_internal_bc + 1;
        computed_borders.swap_borders_in_counted_list_1d_fv(computed_borders.count, after);
        ++nb_computed_internal_bc;
      }
    }
  }
  for (int32_t p : dried) {
    NODE_1D_FV* node = computed_nodes.items(p);
    for (BORDER_FV_1D* b : {node->first_border, node->second_border}) {
      if (b == nullptr || !is_listed(computed_borders, b) || b->tested) continue;
      if (b->border_type != 6) test_borders().append_border_1d_fv_test(b);
      if (b->border_type == 1) removed.push_back(b->list_position);
    }
  }
  const int32_t strip_end =
      std::min(computed_borders.count, nb_computed_internal + nb_computed_open_strip + nb_computed_internal_bc);
  for (int32_t k = nb_computed_internal + 1; k <= strip_end; ++k) {
    BORDER_FV_1D* b = computed_borders.items(k);
    if (!b->tested) test_borders().append_border_1d_fv_test(b);
  }
  std::sort(removed.begin(), removed.end());
  for (int32_t p : wetted) {
    NODE_1D_FV* node = computed_nodes.items(p);
    for (BORDER_FV_1D* b : {node->first_border, node->second_border})
      if (b != nullptr && is_listed(computed_borders, b) && b->border_type != 6)
        wetted_neighbour_borders().append_border_1d_fv(b);
  }
  // Removal from the highest position down keeps the positions still to remove valid. A
  // border of type 1 beside a dried node that sits in a later block stays out of this removal:
  // those blocks are dropped and rebuilt below, and exchanged with the internal block's last
  // member it would push that member, a border between two wet nodes, out of the list.
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
    if (*it > nb_computed_internal) continue;
    computed_borders.swap_borders_in_counted_list_1d_fv(*it, nb_computed_internal);
    --nb_computed_internal;
  }
  computed_borders.count = nb_computed_internal;
  for (int32_t k = 1; k <= wetted_neighbour_borders().count; ++k) {
    BORDER_FV_1D* b = wetted_neighbour_borders().items(k);
    if (b->tested) pw(b).try_activate_border_1d(border_preparation != 0);
  }
  // Borders given back between two wet nodes are internal borders again.
  nb_computed_internal = computed_borders.count;

  // Re-partition of the nodes: the wetted ones into the wet block, the dried ones of the wet
  // block out of it. The dried ones after it are left behind with the block's end: exchanged
  // with the last wet node, each would move a wet node out of the block and shrink it below
  // its dried members (to position 0 when more nodes dry after the block than in it).
  int32_t wet = nb_wet_computed_nodes;
  const auto m = std::min<size_t>(static_cast<size_t>(wet_block_dried), wetted.size());
  for (size_t k = 0; k < m; ++k) computed_nodes.swap_nodes_in_counted_list_1d_fv(dried[k], wetted[k]);
  for (auto k = static_cast<size_t>(wet_block_dried); k > m; --k) {
    computed_nodes.swap_nodes_in_counted_list_1d_fv(dried[k - 1], wet);
    --wet;
  }
  for (size_t k = m; k < wetted.size(); ++k) {
    ++wet;
    computed_nodes.swap_nodes_in_counted_list_1d_fv(wet, wetted[k]);
  }
  nb_wet_computed_nodes = wet;
  for (int32_t p = wet + 1; p <= computed_nodes.count; ++p)
    computed_nodes.items(p)->set_node_list_position(0);
  computed_nodes.count = wet;
  wet_reach_ends_at_junctions(*this);
  open_inflow_reach_ends(*this);

  const int32_t tested = test_borders().count;
  for (int32_t k = 1; k <= tested; ++k) {
    BORDER_FV_1D* b = test_borders().items(k);
    if (b->tested) activate(b);
  }
  nb_computed_open_strip = computed_borders.count - nb_computed_internal;
  nb_computed_nodes = computed_nodes.count;
  nb_added_computed_nodes = nb_computed_nodes - nb_wet_computed_nodes;
  nb_infiltration_computed_nodes = 0;

  const int32_t before_bc = computed_borders.count;
  const int32_t appended = test_borders().count;
  for (int32_t k = tested + 1; k <= appended; ++k) {
    BORDER_FV_1D* b = test_borders().items(k);
    // A border that its test left out of the list: its position may be stale, lower than the
    // list's count after the truncation, so membership is read from the entry itself.
    if (!b->tested || is_listed(computed_borders, b)) continue;
    const int32_t next = computed_borders.count + 1;
    // A border never listed has position 0.
    if (b->list_position >= 1 && b->list_position <= computed_borders.capacity &&
        computed_borders.items(b->list_position) == b &&
        next <= computed_borders.capacity && computed_borders.items(next) != nullptr) {
      computed_borders.swap_borders_in_counted_list_1d_fv(next, b->list_position);
    } else {
      // A border never listed (the inner border of a reach end that a junction wetted) enters
      // the list here as an append would take it, with its flux components: the border its
      // re-typing makes from it copies them, and the step writes them.
      computed_borders.extend_list_of_borders_1d_fv(1);
      computed_borders.count -= 1;
      computed_borders.set_border_list_position_1d_fv(b, next);
      b->allocate_border_work_array_1d();
    }
    if (retype(b)) {
      computed_borders.count += 1;
    } else {
      test_borders().append_border_1d_fv_test(b);
    }
    b->tested = false;
  }
  for (int32_t k = appended + 1; k <= test_borders().count; ++k)
    pw(test_borders().items(k)).set_border_list_index_1d(0);
  for (int32_t k = 1; k <= extra_borders().count; ++k) {
    BORDER_FV_1D* b = extra_borders().items(k);
    if (!b->tested) continue;
    computed_borders.append_counted_border_1d_fv(b);
    retype(b);
    b->tested = false;
  }
  nb_computed_internal_bc = computed_borders.count - before_bc;
  const int32_t before_ends = computed_borders.count;
  for (int32_t b = nb_inner_borders + 1; b <= borders.size(); ++b) {
    BORDER_FV_1D* border = borders(b).get();
    if (border->first_node == nullptr || !border->first_node->computed) {
      pw(border).set_border_list_index_1d(0);
    } else {
      computed_borders.append_counted_border_1d_fv(border);
    }
  }
  nb_computed_external_bc = computed_borders.count - before_ends;
  nb_infiltration_computed_nodes = rejoin_side_nodes(*this);
  assign_border_types_1d();
}

// ---------------------------------------------------------------------------------------------
// Window walk

void NETWORK_1D_FV_PW::release_window_borders_1d() {
  // A window that ended before the walk passed its far end again leaves borders that stand in
  // for table borders (the far end's stand-in, a wall made from it) linked to their nodes and
  // listed nowhere once the lists are rebuilt: each node gets back the table border they stand
  // for, and they are set aside, to be released by the next rebuild over the whole network or
  // with the network.
  const auto in_table = [&](const BORDER_FV_1D* b) {
    return b->index >= 1 && b->index <= borders.size() && borders(b->index).get() == b;
  };
  for (int32_t i = 1; i <= node_count; ++i) {
    NODE_1D_FV* node = nodes(i).get();
    for (BORDER_FV_1D** link : {&node->first_border, &node->second_border}) {
      BORDER_FV_1D* original = *link;
      while (original != nullptr && !in_table(original) && pw(original).source_border != nullptr) {
        restored_borders().append_border_1d_fv(original);
        original = pw(original).source_border;
      }
      if (original != nullptr && in_table(original)) *link = original;
    }
  }
}

// A walk along borders cannot pass a junction: the reach-end border there names the node
// below it on both sides, so the walk would stay on that node and never reach the reaches
// above. On a network with junctions the window is the whole network (the steady-state driver
// asks for no other): every node, every inner border and every reach end, the junctions'
// included, with the types they have.
void NETWORK_1D_FV_PW::build_window_over_network_1d() {
  computed_nodes.count = 0;
  computed_borders.count = 0;
  for (int32_t i = 1; i <= node_count; ++i) computed_nodes.append_counted_node_1d_fv(nodes(i).get());
  for (int32_t b = 1; b <= borders.size(); ++b) {
    BORDER_FV_1D* border = borders(b).get();
    if (border != nullptr && border->first_node != nullptr) computed_borders.append_counted_border_1d_fv(border);
  }
  nb_window_borders = computed_borders.count;
  nb_wet_computed_nodes = computed_nodes.count;
  assign_border_types_1d();
}

void NETWORK_1D_FV_PW::build_window_lists_1d() {
  if (iteration == 0)
    for (int32_t k = 1; k <= computed_nodes.count; ++k) computed_nodes.items(k)->computed = false;
  if (nb_junctions > 0) {
    build_window_over_network_1d();
    return;
  }
  NODE_1D_FV* previous_first = computed_nodes.count >= 1 ? computed_nodes.items(1) : nullptr;
  computed_nodes.count = 0;
  computed_borders.count = 0;
  if (reach_end_border == nullptr) return;
  NODE_1D_FV* node = window_first_node <= 1 || previous_first == nullptr
                         ? reach_end_border->second_node
                         : previous_first;
  if (node == nullptr) node = reach_end_border->first_node;
  if (node == nullptr) return;
  // The walk leaves through left borders when the outlet node's left border is no boundary.
  // Taken at a start inside the reach, where both borders are inner ones, it would always run
  // leftwards, the wrong way on a reach that starts at its outlet.
  NODE_1D_FV* outlet_node = reach_end_border->second_node != nullptr ? reach_end_border->second_node
                                                                     : reach_end_border->first_node;
  const bool leftwards = outlet_node->first_border != nullptr && outlet_node->first_border->control_code == 0;
  const auto onward = [&](NODE_1D_FV* n) { return leftwards ? n->first_border : n->second_border; };
  const auto beyond = [&](BORDER_FV_1D* b) { return leftwards ? b->first_node : b->second_node; };
  const auto behind = [&](BORDER_FV_1D* b) { return leftwards ? b->second_node : b->first_node; };
  // A stand-in of an earlier window still linked to its nodes gives them back the border it
  // stands for: the walk goes on across that border, and the nodes' balances read its fluxes
  // instead of the stand-in's, which no step computes any more.
  const auto given_back = [&](BORDER_FV_1D* b) {
    if (b == nullptr || b->border_type != 20 || pw(b).source_border == nullptr) return b;
    restored_borders().append_border_1d_fv(b);
    pw(b).return_source_border_to_nodes_1d();
    return static_cast<BORDER_FV_1D*>(pw(b).source_border);
  };
  BORDER_FV_1D* current = leftwards ? node->second_border : node->first_border;
  if (window_first_node > 1) {
    const int32_t s = window_first_shift;
    for (int32_t k = 1; k <= std::abs(s) && node != nullptr; ++k) {
      BORDER_FV_1D* across = s <= 0 ? (leftwards ? node->second_border : node->first_border) : onward(node);
      across = given_back(across);
      NODE_1D_FV* next = across == nullptr ? nullptr : (s <= 0 ? behind(across) : beyond(across));
      if (across == nullptr || next == nullptr) break;
      // The window begins with the border behind its first node. A move along the walk
      // crosses just that border of the new node; a move back crosses the new node's border
      // ahead, which the walk lists after the node: taken as the first border it was listed
      // twice, and the border behind the first node not at all, its flux never computed.
      current = s <= 0 ? (leftwards ? next->second_border : next->first_border) : across;
      node = next;
    }
  }
  current = given_back(current);
  if (current != nullptr) computed_borders.append_counted_border_1d_fv(current);
  for (int32_t k = window_first_node; k <= window_last_node && node != nullptr; ++k) {
    computed_nodes.append_counted_node_1d_fv(node);
    BORDER_FV_1D* b = given_back(onward(node));
    if (b == nullptr) break;
    computed_borders.append_counted_border_1d_fv(b);
    current = b;
    node = beyond(b);
  }
  if (current != nullptr && current->border_type != 6) {
    const int32_t at = current->list_position;
    pw(current).change_border_type_1d(20);
    // The stand-in at the window's far end reads the window's last node. Linked by its wet
    // side it would read the node beyond the window where the walk runs leftwards: a state
    // that no step computes, against which the last node's balance has no solution (its area
    // grows without bound under a discharge). Its node links stay: the next walk shifts
    // across them.
    BORDER_FV_1D* stand_in = computed_borders.items(at);
    NODE_1D_FV* last = computed_nodes.count >= 1 ? computed_nodes.items(computed_nodes.count) : nullptr;
    if (stand_in != current && last != nullptr && stand_in->first_node != last && reconstruction != 2)
      read_node_through_views(*stand_in, *last);
  }
  nb_window_borders = computed_borders.count;
  nb_wet_computed_nodes = computed_nodes.count;
  assign_border_types_1d();
}

}  // namespace nolt
