#include "fv2d/exchange/pure_water_exchange.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/numerics/grid_geometry.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "fv2d/exchange/block_exchange.hpp"
#include "fv2d/structures/block_structures.hpp"
#include "mesh/root/exchange_codes.hpp"
#include "mesh/root/exchange_lists.hpp"

namespace nolt {

using namespace cst_exchange;

namespace {

// Zone z of the block; null when the block has no zone of that number.
VARIABLE_INFILTRATION_ZONE* zone_by_number(BLOCK_CONTEXT& block, int32_t z) {
  if (!block.structures) return nullptr;
  Array1<VARIABLE_INFILTRATION_ZONE>& zones = block.structures->variable_zones;
  const int64_t count = std::min<int64_t>(block.structures->variable_zone_count, zones.ubound());
  return z >= 1 && z >= zones.lbound() && z <= count ? &zones(z) : nullptr;
}

// The zone number a cell holds in its coefficient 3, truncated; 0 for none.
int32_t zone_of_cell(const NODE_2D_PURE_WATER* cell) {
  if (cell == nullptr) return 0;
  const VALUE_RUN c = cell->coefficients();
  if (c.size() < 3) return 0;
  const double z = std::trunc(c(3));
  return z >= 1.0 && z <= 2147483647.0 ? static_cast<int32_t>(z) : 0;
}

// A list of the variable-infiltration zones (type 3 on cells).
bool is_zone_list(const EXCHANGE_LIST& list) {
  return list.exchange_type == exchange_infiltration_zones && list.location_code == location_cells;
}

// The zone's mean free-surface elevation over its cells that hold unknowns (0 without any).
double mean_free_surface(const VARIABLE_INFILTRATION_ZONE& zone) {
  double sum = 0.0;
  int32_t counted = 0;
  for (int32_t k = 1; k <= std::min<int64_t>(zone.node_count, zone.nodes.size()); ++k) {
    const NODE_2D_PURE_WATER* cell = zone.nodes(k);
    if (cell == nullptr || cell->values().count() < 2) continue;
    sum += cell->values().previous(1) + cell->values().previous(2);
    ++counted;
  }
  return counted > 0 ? sum / counted : 0.0;
}

}  // namespace

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates_blocks(
    BLOCK_CONTEXT& block, int32_t exchange_type, EXCHANGE_FILTER_COORDINATES* filter) {
  auto list = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
  switch (exchange_type) {
    case exchange_unknowns:
    case exchange_unknowns_in_polygon: {
      // A filter selects cell centres within the block's header and mask, as the 2D block does.
      if (filter != nullptr)
        return build_exchange_list_from_geometry_2d_fv(block, location_cells, filter);
      const int32_t m = static_cast<int32_t>(std::max<int64_t>(
          0, std::min<int64_t>(block.active_cell_count, block.block_nodes.size())));
      list->resize_exchange_list_of_vertex(m);
      for (int32_t k = 1; k <= m; ++k) {
        const CELL_CENTRE c = block.block_nodes(k) ? block.block_nodes(k)->centre() : CELL_CENTRE{};
        list->vertices(k).set_vertex(c.x, c.y);
      }
      return list;
    }
    case exchange_infiltration_zones: {
      // A zone without cells offers no point.
      const int32_t zones = block.structures ? block.structures->variable_zone_count : 0;
      list->resize_exchange_list_of_vertex(std::max(zones, 0));
      int32_t appended = 0;
      for (int32_t z = 1; z <= zones; ++z) {
        const VARIABLE_INFILTRATION_ZONE* zone = zone_by_number(block, z);
        if (zone == nullptr || zone->node_count < 1 || zone->nodes.size() < 1 ||
            zone->nodes(1) == nullptr) {
          continue;
        }
        const CELL_CENTRE c = zone->nodes(1)->centre();
        list->vertices(++appended).set_vertex(c.x, c.y);
      }
      list->vertex_count = appended;
      return list;
    }
    case exchange_unknowns_on_mask: {
      if (!block.nap_storage.is_allocated()) return list;  // no mask, no point
      int32_t active = 0;
      for (int32_t j = 1; j <= block.nby; ++j)
        for (int32_t i = 1; i <= block.nbx; ++i) active += block.nap(i, j) != 0;
      list->resize_exchange_list_of_vertex(active);
      int32_t appended = 0;
      for (int32_t i = 1; i <= block.nbx; ++i) {
        for (int32_t j = 1; j <= block.nby; ++j) {
          if (block.nap(i, j) == 0) continue;
          // The centre of cell (i, j), which is its node's centre when it has one.
          list->vertices(++appended)
              .set_vertex(index_to_coordinate(i, block.origin.x, block.dx),
                          index_to_coordinate(j, block.origin.y, block.dy));
        }
      }
      return list;
    }
    default:
      return build_exchange_list_from_geometry_2d_fv(block, exchange_type, filter);
  }
}

void add_exchange_list_blocks(BLOCK_CONTEXT& block, int32_t exchange_type, int32_t mode,
                              const EXCHANGE_LIST_OF_VERTEX& points,
                              std::array<int32_t, 2>& result) {
  // A cell list of a type the block does not answer itself is the 2D block's (its unknowns),
  // which the launcher's data kinds rely on.
  const bool on_cells = mode == location_cells;
  const bool on_borders = mode == location_borders && exchange_type == exchange_border_values;
  if (exchange_type == exchange_unknowns_in_polygon || on_cells || on_borders) {
    // The 2D block locates the points on its cells or borders (target 0 where none) and sets
    // the values per point of the type.
    make_exchange_list_2d_fv(block, exchange_type, mode, points, result);
  } else {
    if (!block.exchange_lists) {
      block.exchange_lists = std::make_unique<DYNAMIC_LIST_OF_EXCHANGE_LISTS>();
      block.exchange_lists->init_list_of_exchange_lists();
    }
    EXCHANGE_LIST& bare = block.exchange_lists->add_exchange_list(&points, exchange_type);
    bare.location_code = mode;
    result = {block.exchange_lists->count, bare.value_count};
    return;
  }
  EXCHANGE_LIST& list = block.exchange_lists->list(result[0]);
  if (is_zone_list(list)) {
    list.value_count = 3;
    for (int32_t k = 1; k <= list.indices.size(); ++k) {
      list.indices(k) = zone_of_cell(node_by_number(block, list.indices(k)));
    }
    result[1] = list.value_count;
  }
  const bool zones = is_zone_list(list);
  warn_exchange_points_without_target(list, [&](int32_t target) {
    return zones ? zone_by_number(block, target) == nullptr : target <= 0;
  });
}

void get_exchange_values_blocks(BLOCK_CONTEXT& block, double* values, int32_t n, int32_t m,
                                int32_t position) {
  const EXCHANGE_LIST* list = exchange_list_at(block, position);
  if (list == nullptr || !is_zone_list(*list)) {
    get_exchange_values_2d_fv(block, values, n, m, position);
    return;
  }
  if (values == nullptr || n < 1 || m < 1) return;
  std::fill(values, values + static_cast<int64_t>(n) * m, 0.0);
  for (int32_t k = 1; k <= listed_exchange_rows(*list, n); ++k) {
    VARIABLE_INFILTRATION_ZONE* zone = zone_by_number(block, list->indices(k));
    if (zone == nullptr) continue;
    const double third = zone->parameters.size() >= 3 ? zone->parameters(3) * zone->area : 0.0;
    const double row[3] = {mean_free_surface(*zone),
                           zone->record.sum_recent_stack_values(block.iteration), third};
    for (int32_t j = 1; j <= std::min(m, 3); ++j) {
      values[(k - 1) + static_cast<int64_t>(j - 1) * n] = row[j - 1];
    }
  }
}

void put_exchange_values_blocks(BLOCK_CONTEXT& block, const double* values, int32_t n, int32_t m,
                                int32_t position) {
  const EXCHANGE_LIST* list = exchange_list_at(block, position);
  const bool on_mask = list != nullptr && list->exchange_type == exchange_unknowns_on_mask &&
                       list->location_code == location_cells;
  if (list == nullptr || (!on_mask && !is_zone_list(*list))) {
    put_exchange_values_2d_fv(block, values, n, m, position);
    return;
  }
  if (values == nullptr || n < 1 || m < 1) return;
  for (int32_t k = 1; k <= listed_exchange_rows(*list, n); ++k) {
    const auto at = [&](int32_t j) { return values[(k - 1) + static_cast<int64_t>(j - 1) * n]; };
    if (!on_mask) {
      // Only the first column is used: the zone's first law parameter.
      VARIABLE_INFILTRATION_ZONE* zone = zone_by_number(block, list->indices(k));
      if (zone != nullptr && zone->parameters.size() >= 1) zone->parameters(1) = at(1);
      continue;
    }
    const NODE_2D_PURE_WATER* cell = node_by_number(block, list->indices(k));
    if (cell == nullptr) continue;
    const UNKNOWN_TRIPLES u = cell->values();
    for (int32_t j = 1; j <= std::min(m, u.count()); ++j) {
      u.previous(j) = at(j);
      u.estimation(j) = at(j);
      u.next(j) = 0.0;
    }
  }
}

}  // namespace nolt
