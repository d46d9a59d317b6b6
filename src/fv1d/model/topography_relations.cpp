// Node bed levels and section relations from the topography under the zones of influence.
#include <algorithm>
#include <cmath>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/zones/zones_of_influence.hpp"

namespace nolt {

namespace {

// Cells whose elevations lie less than this above the first of a level group are flooded
// with it (metres).
constexpr double level_step = 0.1;

// The elevations of the cells that a node's polygon covers, with the areas covered (m²).
struct COVERED_CELLS {
  std::vector<double> elevations;
  std::vector<double> areas;
};

void caution(std::string_view text) {
  write_list() << text;
  wait_for_enter();
}

// The relation of the sorted cells: per level group, the depth above the lowest cell, the wet
// volume and the wet plan area, both per unit length L. The cell that ends a group counts from
// the next group on, so the last cell never counts.
std::unique_ptr<TABULAR_VALUES> integrate_levels(const std::vector<double>& z,
                                                 const std::vector<double>& a, double length) {
  const int32_t m = static_cast<int32_t>(z.size());
  auto relation = std::make_unique<TABULAR_VALUES>();
  relation->init_tabular_values();
  relation->row_count = m;
  relation->column_count = 3;
  relation->growth_factor = 1;
  relation->append_value_to_tabular_column(0.0, 2);
  relation->append_value_to_tabular_column(0.0, 1);
  relation->append_value_to_tabular_column(0.0, 3);
  // 1-based over the sorted cells.
  const auto zz = [&](int32_t k) { return z[size_t(k) - 1]; };
  const auto aa = [&](int32_t k) { return a[size_t(k) - 1]; };
  double volume = 0.0;
  double wet = 0.0;
  double previous = zz(1);
  int32_t i = 2;
  while (i <= m) {
    int32_t e = i;
    while (e < m && zz(e) - zz(i - 1) < level_step) ++e;
    const double t = zz(e);
    volume += (t - previous) * wet;
    for (int32_t u = i - 1; u <= e - 1; ++u) {
      wet += aa(u);
      volume += (t - zz(u)) * aa(u);
    }
    relation->append_value_to_tabular_column(t - zz(1), 1);
    relation->append_value_to_tabular_column(volume / length, 2);
    relation->append_value_to_tabular_column(wet / length, 3);
    previous = t;
    i = e + 1;
  }
  relation->resize_tabular_rows(relation->column_fill(1));
  relation->row_capacity = 0;
  return relation;
}

}  // namespace

void initialise_unk_topo_and_tabrel_from_topo_array(NETWORK_1D_FV_PW& network,
                                                    const NETWORK_TOPOGRAPHY_1D& topography) {
  const int32_t nn = static_cast<int32_t>(network.nodes.size());
  for (int32_t i = 1; i <= nn; ++i) {
    if (network.nodes(i)) network.nodes(i)->relation.reset();
  }
  std::vector<COVERED_CELLS> cells(size_t(nn) + 1);

  // Collection, grid after grid.
  ZONES* zones = network.zones_of_influence.get();
  if (zones != nullptr && zones->zones.count >= 1) {
    ZONE& zone = zones->zones.zone(1);
    const int32_t np = zone.vectors.count;
    // The node of each polygon: the first in network order that names it.
    std::vector<NODE_1D_FV*> node_of(size_t(np) + 1, nullptr);
    std::vector<int32_t> number_of(size_t(np) + 1, 0);
    for (int32_t i = nn; i >= 1; --i) {
      if (!network.nodes(i)) continue;
      const int32_t k = network.nodes(i)->influence_zone_index;
      if (k >= 1 && k <= np) {
        node_of[size_t(k)] = network.nodes(i).get();
        number_of[size_t(k)] = i;
      }
    }
    FILTER_HEADER selection;
    selection.filter_code = 6;
    selection.real_value = 0.0f;
    selection.init_filter_8_neighbours();
    for (int32_t f = 1; f <= topography.count(); ++f) {
      NOLT_REAL_2D elevation_grid;
      NOLT_REAL_2D coverage_grid;
      elevation_grid.read_array(topography.topography_files(f));
      HEADER_NOLT_ARRAY header = elevation_grid.get_header();
      coverage_grid.init_from_header_real_2d(header);
      free_header_storage(header);
      for (int32_t j = 1; j <= np; ++j) {
        VECTOR& polygon = zone.vectors.vector(j);
        if (!elevation_grid.is_point_inside(polygon)) continue;
        // The coverage of this polygon alone: an outline the cell search cannot use (open, or
        // not in use) covers nothing, rather than the cells of the polygon before it.
        std::fill(coverage_grid.values.begin(), coverage_grid.values.end(), 0.0f);
        coverage_grid.find_cells_in_vector_real_2d(polygon, 0.0, 0.0, std::nullopt, true, true);
        coverage_grid.build_patches_real_2d(selection, false);
        const int32_t groups = coverage_grid.patches ? coverage_grid.patches->count : 0;
        if (groups >= 2)
          write_list() << "Attention: plusieurs patch dans interpolate_tabrel_from_topo_array_1D_FV_pw";
        if (node_of[size_t(j)] == nullptr) continue;  // a polygon no node names takes nothing
        COVERED_CELLS& c = cells[size_t(number_of[size_t(j)])];
        for (int32_t p = 1; p <= groups; ++p) {
          const DYNAMIC_LIST_OF_INTEGER& patch = coverage_grid.patches->members(p);
          for (int32_t q = 1; q <= patch.count && q <= patch.values.size(); ++q) {
            int32_t ci = 0, cj = 0;
            split_linear_index_2d(patch.values(q), elevation_grid.nbx, ci, cj);
            const float v = elevation_grid.values(ci, cj);
            if (is_nodata_value(v, topography.topography_null_value)) continue;
            // The levels are sorted and differenced: one that is no finite number has no place.
            if (!std::isfinite(v)) {
              stop("Error reading " + topography.topography_files(f) + ": the elevation of cell (" +
                   std::to_string(ci) + ", " + std::to_string(cj) + ") under the zone of influence " +
                   std::to_string(j) + " is " + real_to_text(v) + ", no level of the bed");
            }
            c.elevations.push_back(static_cast<double>(v));
            c.areas.push_back(static_cast<double>(coverage_grid.values(ci, cj)));
          }
        }
      }
    }
  }

  // Relations of the nodes that collected at least one elevation.
  for (int32_t i = 1; i <= nn; ++i) {
    if (!network.nodes(i)) continue;
    NODE_1D_FV& node = *network.nodes(i);
    COVERED_CELLS& c = cells[size_t(i)];
    const int32_t m = static_cast<int32_t>(c.elevations.size());
    if (node.influence_zone_index <= 0 || m < 1) continue;
    quicksort_doubles_with_doubles(1, m, c.elevations.data(), c.areas.data(), m, m);
    node.unknowns(1).start_value = static_cast<double>(static_cast<float>(c.elevations[0]));
    node.relation = integrate_levels(c.elevations, c.areas, node.length);
  }

  // Junction nodes take the bed level and a copy of the relation of a neighbour.
  for (int32_t k = 1; k <= network.nb_junctions && k <= network.junctions.size(); ++k) {
    if (!network.junctions(k)) continue;
    const TREE_NODE& point = network.skeleton.get_tree_of_vector(network.junctions(k)->junction_index);
    for (int32_t e = 1; e <= point.nb_ends; ++e) {
      const SEGMENT_PTR* branch = network.skeleton.get_branch_of_node(point.ends(e));
      const int32_t n = branch != nullptr ? branch->position : 0;
      if (n < 1 || n > nn || !network.nodes(n)) continue;
      NODE_1D_FV& node = *network.nodes(n);
      const auto across = [&node](BORDER_FV_1D* border) -> NODE_1D_FV* {
        if (border == nullptr) return nullptr;
        NODE_1D_FV* other = border->first_node == &node ? border->second_node : border->first_node;
        return other != nullptr && other != &node && other->relation ? other : nullptr;
      };
      NODE_1D_FV* source = across(node.first_border);
      if (source == nullptr) source = across(node.second_border);
      if (source == nullptr) {
        caution(
            "CAUTION: deux jonctions successives, ce qui ne permet pas de transfert de relation "
            "tabulée => discretise plus");
        continue;
      }
      node.unknowns(1).start_value = source->unknowns(1).start_value;
      if (!node.relation) {
        node.relation = std::make_unique<TABULAR_VALUES>();
        node.relation->copy_tabular_values(*source->relation);
      } else {
        caution(
            "CAUTION: un noeud jonction a sa relation tabulee deja construite dans "
            "initialise_unk_topo_and_tabrel_from_topo_array");
      }
    }
  }

  // Nodes left without a relation.
  for (int32_t i = 1; i <= nn; ++i) {
    if (network.nodes(i) && !network.nodes(i)->relation)
      caution("CAUTION: A tabrel of a node is not assigned in initialise_unk_topo_and_tabrel_from_topo_array");
  }
}

}  // namespace nolt
