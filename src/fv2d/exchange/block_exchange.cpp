#include "fv2d/exchange/block_exchange.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/vertex/vertex.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "mesh/root/exchange_codes.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

using namespace cst_exchange;

namespace {

// The number of the cell that holds the point; 0 where none.
int32_t cell_number_at(BLOCK_CONTEXT& block, double x, double y) {
  const int32_t i = coordinate_to_index(x, block.origin.x, block.dx);
  const int32_t j = coordinate_to_index(y, block.origin.y, block.dy);
  const int32_t number = block.node_numbers.get_value_at_ij_nodes_mb_2d(i, j);
  return node_by_number(block, number) != nullptr ? number : 0;
}

// The border whose middle is the point: between two rows when x lies on a cell centre line
// (the up side of the cell below, else the down side of the cell above), otherwise between two
// columns (the right side of the cell on the left, else the left side of the cell on the right).
BORDER_FV_2D* border_at(BLOCK_CONTEXT& block, double x, double y) {
  const double x0 = block.origin.x;
  const double y0 = block.origin.y;
  const double dx = block.dx;
  const double dy = block.dy;
  const auto cell = [&](double px, double py) {
    return node_at_cell(block, coordinate_to_index(px, x0, dx), coordinate_to_index(py, y0, dy));
  };
  // The remainder of a point on a centre line may come out just below dx by rounding (0.6
  // over 0.2): that is the line too.
  const double remainder = std::fmod(x - x0 + dx / 2, dx);
  if (remainder <= 1e-8 || remainder >= dx - 1e-8) {
    if (NODE_2D_PURE_WATER* below = cell(x, y - dy / 2)) return below->up_border();
    NODE_2D_PURE_WATER* above = cell(x, y + dy / 2);
    return above != nullptr ? above->down_border() : nullptr;
  }
  if (NODE_2D_PURE_WATER* left = cell(x - dx / 2, y)) return left->right_border();
  NODE_2D_PURE_WATER* right = cell(x + dx / 2, y);
  return right != nullptr ? right->left_border() : nullptr;
}

BORDER_FV_2D* border_by_number(BLOCK_CONTEXT& block, int32_t k) {
  if (k < block.block_borders.lbound() || k > block.block_borders.ubound()) return nullptr;
  return block.block_borders(k);
}

// The values per point of a cell list of the type.
int32_t cell_value_count(const BLOCK_CONTEXT& block, int32_t type) {
  if (is_auxiliary_exchange(type)) return block.aux_count;
  if (is_shields_exchange(type)) return 4;
  if (type == exchange_tabulated_value) return 1;
  return block.state_count;
}

// The value array a cell list of the type reads and writes (type 13 puts the unknowns).
struct CELL_VALUES {
  VALUE_RUN run;
  UNKNOWN_TRIPLES unknowns;
  int32_t size() const { return run.is_allocated() ? run.size() : unknowns.count(); }
  double& operator()(int32_t k) const { return run.is_allocated() ? run(k) : unknowns.previous(k); }
};
CELL_VALUES cell_values(const NODE_2D_PURE_WATER& cell, int32_t type) {
  if (is_auxiliary_exchange(type)) return {cell.coefficients(), {}};
  if (is_shields_exchange(type)) return {cell.shields(), {}};
  return {{}, cell.values()};
}

// The cell's tabulated value at its first two Shields values (0 when the block has no
// relation); false when the cell holds no unknowns or no Shields values.
bool tabulated_value(BLOCK_CONTEXT& block, NODE_2D_PURE_WATER& cell, double& value) {
  const VALUE_RUN shields = cell.shields();
  if (!cell.values().is_allocated() || shields.size() < 2) return false;
  value = block.granulometry ? cell.get_node_tabulated_value(
                                   shields(1), shields(2), block.friction_law, *block.granulometry)
                             : 0.0;
  return true;
}

}  // namespace

EXCHANGE_LIST* exchange_list_at(BLOCK_CONTEXT& block, int32_t position) {
  if (!block.exchange_lists || position < 1 || position > block.exchange_lists->count) {
    return nullptr;
  }
  return &block.exchange_lists->list(position);
}

int32_t listed_exchange_rows(const EXCHANGE_LIST& list, int32_t n) {
  return static_cast<int32_t>(
      std::max<int64_t>(0, std::min<int64_t>({n, list.vertex_count, list.indices.size()})));
}

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> build_exchange_list_from_geometry_2d_fv(
    BLOCK_CONTEXT& block, int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter) {
  auto list = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
  const auto fill = [&](int32_t count, auto&& point_of) {
    list->resize_exchange_list_of_vertex(count);
    for (int32_t p = 1; p <= count; ++p) point_of(p, list->vertices(p));
  };
  if (location_code == location_borders) {
    if (filter == nullptr) {
      std::vector<const BORDER_VALUES_2D*> with_condition;
      for (int64_t k = 1; k <= std::min<int64_t>(block.nb_borders, block.block_borders.size());
           ++k) {
        if (block.block_borders(k) == nullptr) continue;
        const BORDER_VALUES_2D& b = border_values(*block.block_borders(k));
        if (b.type_of_bc > 0) with_condition.push_back(&b);
      }
      fill(static_cast<int32_t>(with_condition.size()), [&](int32_t p, VERTEX& v) {
        v.set_vertex(with_condition[p - 1]->x(), with_condition[p - 1]->y());
      });
    } else if (filter->vector != nullptr) {
      const std::unique_ptr<VECTOR> pieces =
          filter->vector->discretize_vector_on_grid(block.get_mesh_header());
      std::vector<std::array<double, 2>> middles;
      int32_t k = 0;
      for (const SEGMENT_PTR* r = pieces->first_segment;
           r != nullptr && r->next != nullptr && r->vertex != nullptr &&
           r->next->vertex != nullptr && k < pieces->nb_segments;
           r = r->next, ++k) {
        middles.push_back(
            {(r->vertex->x + r->next->vertex->x) / 2, (r->vertex->y + r->next->vertex->y) / 2});
      }
      fill(static_cast<int32_t>(middles.size()),
           [&](int32_t p, VERTEX& v) { v.set_vertex(middles[p - 1][0], middles[p - 1][1]); });
    }
    return list;
  }
  if (filter == nullptr) {
    fill(static_cast<int32_t>(std::min<int64_t>(block.node_count, block.block_nodes.size())),
         [&](int32_t p, VERTEX& v) {
           const CELL_CENTRE c =
               block.block_nodes(p) ? block.block_nodes(p)->centre() : CELL_CENTRE{};
           v.set_vertex(c.x, c.y);
         });
  } else if (filter->vector != nullptr) {
    // The block's mask as the byte mask of the selection.
    Array2<uint8_t> mask;
    if (block.nap_storage.is_allocated() && block.nbx > 0 && block.nby > 0) {
      mask.allocate(block.nbx, block.nby);
      for (int32_t j = 1; j <= block.nby; ++j)
        for (int32_t i = 1; i <= block.nbx; ++i) mask(i, j) = static_cast<uint8_t>(block.nap(i, j));
    }
    DYNAMIC_LIST_OF_VERTEX centres;
    centres.init_vertex_list();
    filter->vector->get_cell_centres_inside_vector(block.get_mesh_header(), centres,
                                                   mask.is_allocated() ? &mask : nullptr, nullptr);
    fill(centres.count, [&](int32_t p, VERTEX& v) { v = centres.vertex(p); });
    release_listed_vertices(centres);
  } else if (filter->selection_array != nullptr) {
    const NOLT_INTEGER_2D& a = *filter->selection_array;
    int32_t selected = 0;
    for (const int32_t v : a.values) selected += v > 0;
    list->resize_exchange_list_of_vertex(selected);
    int32_t appended = 0;
    for (int32_t i = 1; i <= a.values.size(1); ++i) {
      for (int32_t j = 1; j <= a.values.size(2); ++j) {
        if (a.values(i, j) <= 0) continue;
        const double x = index_to_coordinate(i, a.origx, a.dx);
        const double y = index_to_coordinate(j, a.origy, a.dy);
        if (cell_number_at(block, x, y) >= 1) list->vertices(++appended).set_vertex(x, y);
      }
    }
    list->vertex_count = appended;
  }
  return list;
}

void make_exchange_list_2d_fv(BLOCK_CONTEXT& block, int32_t exchange_type, int32_t location_code,
                              const EXCHANGE_LIST_OF_VERTEX& points,
                              std::array<int32_t, 2>& result) {
  if (!block.exchange_lists) {
    block.exchange_lists = std::make_unique<DYNAMIC_LIST_OF_EXCHANGE_LISTS>();
    block.exchange_lists->init_list_of_exchange_lists();
  }
  EXCHANGE_LIST& list = block.exchange_lists->add_exchange_list(&points, exchange_type);
  list.location_code = location_code;
  const int32_t n = static_cast<int32_t>(
      std::max<int64_t>(0, std::min<int64_t>(list.vertex_count, list.vertices.size())));
  if (location_code == location_borders && exchange_type == exchange_border_values) {
    list.value_count = block.storage.sizes().bc_value_count;
    list.indices.allocate(n);
    for (int32_t k = 1; k <= n; ++k) {
      const BORDER_FV_2D* b = border_at(block, list.vertices(k).x, list.vertices(k).y);
      list.indices(k) = b != nullptr ? border_values(*b).position_number() : 0;
    }
  } else if (location_code == location_cells) {
    list.value_count = cell_value_count(block, exchange_type);
    list.indices.allocate(n);
    for (int32_t k = 1; k <= n; ++k) {
      list.indices(k) = cell_number_at(block, list.vertices(k).x, list.vertices(k).y);
    }
  }
  result = {block.exchange_lists->count, list.value_count};
}

void warn_exchange_points_without_target(const EXCHANGE_LIST& list,
                                         const std::function<bool(int32_t)>& on_nothing) {
  int32_t without_target = 0;
  for (int32_t k = 1; k <= list.indices.size(); ++k) without_target += on_nothing(list.indices(k));
  if (without_target == 0) return;
  write_line("WARNING: " + std::to_string(without_target) + " of the " +
             std::to_string(list.indices.size()) +
             " exchange points lie on no cell, border or zone of the block: they get zeros "
             "and receive nothing");
}

void get_exchange_values_2d_fv(BLOCK_CONTEXT& block, double* values, int32_t n, int32_t m,
                               int32_t position) {
  const EXCHANGE_LIST* list = exchange_list_at(block, position);
  if (list == nullptr || values == nullptr || n < 1 || m < 1) return;
  if (list->location_code != location_borders && list->location_code != location_cells) return;
  std::fill(values, values + static_cast<int64_t>(n) * m, 0.0);
  const auto at = [&](int32_t k, int32_t j) -> double& {
    return values[(k - 1) + static_cast<int64_t>(j - 1) * n];
  };
  for (int32_t k = 1; k <= listed_exchange_rows(*list, n); ++k) {
    const int32_t index = list->indices(k);
    if (list->location_code == location_borders) {
      const BORDER_FV_2D* b = border_by_number(block, index);
      if (b == nullptr) continue;
      const VALUE_RUN bc = border_values(*b).bc_values();
      for (int32_t j = 1; j <= std::min(m, bc.size()); ++j) at(k, j) = bc(j);
      continue;
    }
    NODE_2D_PURE_WATER* cell = node_by_number(block, index);
    if (cell == nullptr) continue;
    if (list->exchange_type == exchange_tabulated_value) {
      double v = 0.0;
      if (tabulated_value(block, *cell, v)) at(k, 1) = v;
      continue;
    }
    const CELL_VALUES cv = cell_values(*cell, list->exchange_type);
    for (int32_t j = 1; j <= std::min(m, cv.size()); ++j) at(k, j) = cv(j);
  }
}

void put_exchange_values_2d_fv(BLOCK_CONTEXT& block, const double* values, int32_t n, int32_t m,
                               int32_t position) {
  const EXCHANGE_LIST* list = exchange_list_at(block, position);
  if (list == nullptr || values == nullptr || n < 1 || m < 1) return;
  const bool borders =
      list->location_code == location_borders && list->exchange_type == exchange_border_values;
  if (!borders && list->location_code != location_cells) return;
  const auto at = [&](int32_t k, int32_t j) {
    return values[(k - 1) + static_cast<int64_t>(j - 1) * n];
  };
  for (int32_t k = 1; k <= listed_exchange_rows(*list, n); ++k) {
    const int32_t index = list->indices(k);
    if (borders) {
      const BORDER_FV_2D* b = border_by_number(block, index);
      if (b == nullptr) continue;
      const VALUE_RUN bc = border_values(*b).bc_values();
      for (int32_t j = 1; j <= std::min(m, bc.size()); ++j) bc(j) = at(k, j);
      continue;
    }
    const NODE_2D_PURE_WATER* cell = node_by_number(block, index);
    if (cell == nullptr) continue;
    const CELL_VALUES cv = cell_values(*cell, list->exchange_type);
    for (int32_t j = 1; j <= std::min(m, cv.size()); ++j) cv(j) = at(k, j);
  }
}

}  // namespace nolt
