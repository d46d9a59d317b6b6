#include "network/tools/network_filling.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/tools/value_lookup.hpp"

namespace nolt {

namespace {

CHAMBER& chamber_slot(NETWORK_BERNOULLI& net, int32_t k) {
  if (k < 1 || k > net.chamber_slots.size() || net.chamber_slots(k) == nullptr)
    stop("ERROR in the tree network: the network has no chamber " + std::to_string(k));
  return net.chamber(k);
}

int32_t link_column(const Array2<int32_t>& links, int32_t k) {
  if (links.size(1) < 7 || k < 1 || k > links.size(2))
    stop("ERROR in the tree network: the link table has no link " + std::to_string(k));
  return k;
}

SEGMENT_PTR& end_record(VECTOR& v, bool first) {
  SEGMENT_PTR* r = first ? v.first_segment : (v.closed && v.first_segment != nullptr ? v.first_segment->previous : v.last_segment);
  if (r == nullptr || r->vertex == nullptr) stop("ERROR in the tree network: an empty polyline");
  return *r;
}

// The valve link that a valve mark put after link k of its branch, between the node's chamber
// and the branch's chamber `chamber`; 0 when there is none.
int32_t valve_after_branch_link(const Array2<int32_t>& links, int32_t k, int32_t chamber) {
  for (int32_t v = k + 1; v <= std::min<int32_t>(k + 2, static_cast<int32_t>(links.size(2))); ++v) {
    if ((links(3, v) == -2 || links(4, v) == -2) && links(5, v) == links(5, k) &&
        links(2, v) == chamber) {
      return v;
    }
  }
  return 0;
}

bool table_has_valve_link(const Array2<int32_t>& links) {
  for (int32_t v = 1; v <= static_cast<int32_t>(links.size(2)); ++v) {
    if (links(3, v) == -2 || links(4, v) == -2) return true;
  }
  return false;
}

// A chamber at one end of a branch: its node's branch count, and the end vertex.
void place_chamber(const TREE_ZONES& set, CHAMBER& chamber, int32_t branch, bool first,
                   bool leakage, int32_t least) {
  VECTOR& v = tree_branch_vector(set, branch);
  const TREE_NODE* node = first ? v.start_node : v.end_node;
  const int32_t capacity = std::max(node != nullptr ? node->nb_ends : 1, least);
  chamber.initialise_chamber(capacity, *end_record(v, first).vertex, leakage, 0.0);
}

// Chambers first .. last of a call, and the exchange of the two integers after a range.
template <class Each>
void over_chambers(int32_t& count, int32_t* range_length, Each each) {
  const int32_t offset = range_length != nullptr ? count : 0;
  const int32_t n = range_length != nullptr ? *range_length : count;
  for (int32_t r = 1; r <= n; ++r) each(offset + r, r);
  if (range_length != nullptr) std::swap(count, *range_length);
}

}  // namespace

void initialise_chambers_from_tree_nodes(const TREE_ZONES& set, NETWORK_BERNOULLI& net,
                                         const std::vector<std::vector<int32_t>>& chamber_lists,
                                         const Array2<int32_t>& links, int32_t& count,
                                         bool leakage, const std::vector<int32_t>& range_links,
                                         int32_t* range_length) {
  const bool ranged = range_length != nullptr;
  over_chambers(count, range_length, [&](int32_t i, int32_t r) {
    int32_t k = 0;
    bool first = true;
    int32_t least = 1;
    if (!ranged) {
      if (chamber_lists.size() < 2 || static_cast<int32_t>(chamber_lists[0].size()) < r ||
          static_cast<int32_t>(chamber_lists[1].size()) < r) {
        stop("ERROR in the tree network: the chamber lists hold fewer than " + std::to_string(r) +
             " chambers");
      }
      k = link_column(links, chamber_lists[1][static_cast<size_t>(r - 1)]);
      first = links(6, k) == chamber_lists[0][static_cast<size_t>(r - 1)];
    } else {
      if (static_cast<int32_t>(range_links.size()) < r)
        stop("ERROR in the tree network: no link for the local chamber " + std::to_string(r));
      k = link_column(links, range_links[static_cast<size_t>(r - 1)]);
      // A local chamber is found by its own number in the link's chamber rows, not by the end
      // identifiers of rows 6 and 7: those name outside points (0 at an ordinary end), so
      // comparing them with a local number would put nearly every chamber on the wrong end.
      // The other end may hold a given chamber of the same number (its end kind is its mark):
      // an ordinary local chamber is the end of kind 0.
      if (links(3, k) == -2 || links(4, k) == -2) {
        first = links(4, k) == -2;  // both chambers of a valve stand on its vertex
      } else if (const bool at_first = links(1, k) == r && links(3, k) == 0;
                 at_first || (links(2, k) == r && links(4, k) == 0)) {
        first = at_first;
      } else {
        // The chamber between a branch and its valve holds both; it stands where the valve
        // that follows the branch's link stands.
        const int32_t v = valve_after_branch_link(links, k, r);
        first = v > 0 ? links(4, v) == -2 : links(1, k) == r;
        least = 2;
      }
    }
    place_chamber(set, chamber_slot(net, i), links(5, k), first, leakage, least);
  });
}

void create_link_from_table(const TREE_ZONES& set, NETWORK_BERNOULLI& net,
                            const Array2<int32_t>& links, int32_t l, int32_t diameter_position,
                            int32_t material_position, const std::vector<std::string>& materials,
                            const std::vector<double>& roughness, int32_t chamber_offset,
                            int32_t& pipe_counter, int32_t& valve_counter,
                            std::optional<std::string> valve_type,
                            std::optional<double> gate_width, std::optional<double> gate_height,
                            std::optional<double> initial_discharge,
                            std::optional<double> singular_loss) {
  link_column(links, l);
  const int32_t branch = links(5, l);
  VECTOR_WITH_VALUES& w = tree_branch_values(set, branch);
  VECTOR& v = *w.vector;
  // The chambers this construction numbered follow the offset: those of end kind 0 and the two
  // of a valve mark, which carry that mark (2, as -2 marks the valve link) and come from the
  // same counter. Without a valve link in the table a kind 2 is a given mark: it keeps its
  // number, as every given chamber does.
  const bool valve_marked = table_has_valve_link(links);
  const auto local = [&](int32_t kind) {
    return kind == 0 || (valve_marked && std::abs(kind) == 2);
  };
  const int32_t up = links(1, l) + (local(links(3, l)) ? chamber_offset : 0);
  const int32_t down = links(2, l) + (local(links(4, l)) ? chamber_offset : 0);
  CHAMBER& upstream = chamber_slot(net, up);
  CHAMBER& downstream = chamber_slot(net, down);
  VERTEX& first = *end_record(v, true).vertex;
  VERTEX& last = *end_record(v, false).vertex;
  first.z = upstream.position.z;
  last.z = downstream.position.z;

  const int32_t values =
      w.values.is_allocated() && w.values.size() >= 1 ? std::min<int32_t>(w.values(1).count, static_cast<int32_t>(w.values(1).params.size())) : 0;
  for (int32_t p : {diameter_position, material_position}) {
    if (p < 1 || p > values)
      stop("ERROR in the tree network: the polyline of zone " + std::to_string(std::abs(branch)) +
           " has no value at position " + std::to_string(p));
  }
  if (roughness.empty()) stop("ERROR in the tree network: no roughness given");
  // A blank diameter reads as the sentinel -99999: no pipe can be built from it, nor from 0.
  const std::string& diameter_text = w.values(1).params(diameter_position).value;
  const double millimetres = text_to_double(diameter_text);
  if (!(millimetres > 0.0))
    stop("ERROR in the tree network: the polyline of zone " + std::to_string(std::abs(branch)) +
         " has the diameter \"" + diameter_text + "\" at position " +
         std::to_string(diameter_position) + ", not a positive number of millimetres");
  const double diameter = millimetres / 1000.0;
  const std::string& material = w.values(1).params(material_position).value;
  double k = roughness.front();
  for (size_t m = 0; m < materials.size() && m < roughness.size(); ++m) {
    if (network_names_match(materials[m], material)) {
      k = roughness[m];
      break;
    }
  }
  const double q = initial_discharge.value_or(0.01);
  const double xi = singular_loss.value_or(0.0);

  if (links(3, l) == -2 || links(4, l) == -2) {
    if (!valve_type) {
      write_list() << "Problème avec intruction de données de vanne";
      return;
    }
    if (valve_counter + 1 > net.valves.size())
      stop("ERROR in the tree network: the network has no valve " + std::to_string(valve_counter + 1));
    VALVE& valve = net.valves(++valve_counter);
    valve.allocate_valve_arrays(gate_width.value_or(0.2), gate_height.value_or(0.2), std::nullopt,
                                std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    Array1<double> opening;
    opening.allocate(std::max(net.used_step_count, 1));
    opening.fill(0.0);
    const VERTEX& at = links(4, l) == -2 ? first : last;
    valve.initialise_pipe(diameter, 0.1, k, xi, q, net.fluid, at, at, 2, true, *valve_type, 0,
                          &opening);
    valve.connect_pipe_to_chambers(upstream, downstream);
    return;
  }
  if (pipe_counter + 1 > net.pipes.size())
    stop("ERROR in the tree network: the network has no pipe " + std::to_string(pipe_counter + 1));
  // A polyline of no length (its vertices on one point) gives no pipe: the pipe's friction
  // and inertia rows divide by its length.
  const double pipe_length = v.measure_vector_length();
  if (!(pipe_length > 0.0) || !std::isfinite(pipe_length)) {
    std::ostringstream text;
    text.precision(10);
    text << pipe_length;
    stop("ERROR in the tree network: the polyline of zone " + std::to_string(std::abs(branch)) +
         " has the length " + text.str() + ", not a positive length");
  }
  PIPE& pipe = net.pipes(++pipe_counter);
  pipe.initialise_pipe(diameter, pipe_length, k, xi, q, net.fluid, first, last, 2, true);
  pipe.connect_pipe_to_chambers(upstream, downstream);
}

void set_chamber_geometry_from_volumes(NETWORK_BERNOULLI& net, const std::vector<int32_t>& positions,
                                       const Array1<double>* volumes, int32_t count) {
  if (volumes == nullptr || !volumes->is_allocated()) {
    stop("Problem : no volume detected");
  }
  if (static_cast<int32_t>(positions.size()) < count)
    stop("ERROR in the tree network: fewer volume positions than chambers");
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t p = positions[static_cast<size_t>(i - 1)];
    if (p < 1 || p > volumes->size())
      stop("ERROR in the tree network: no volume at position " + std::to_string(p));
    const double volume = (*volumes)(p);
    // A prism needs a positive volume: a zero one would have no area.
    if (!(volume > 0.0))
      stop("ERROR in the tree network: the volume of chamber " + std::to_string(i) +
           " is not positive");
    const double height = std::min(volume / 10.0, 5.0);
    chamber_slot(net, i).build_chamber_volume_relation(volume / height, height);
  }
}

void load_initial_state_of_chambers(NETWORK_BERNOULLI& net, int32_t& count, double depth,
                                    int32_t* range_length) {
  over_chambers(count, range_length, [&](int32_t i, int32_t) {
    chamber_slot(net, i).load_chamber_initial_state(depth);
  });
}

}  // namespace nolt
