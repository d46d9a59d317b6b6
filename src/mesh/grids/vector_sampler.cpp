// Node values of finite-difference grids along polylines: the sampler's table and the section
// extraction of the grid.

#include "mesh/grids/vector_sampler.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/numerics/interpolation.hpp"

namespace nolt {

namespace {

constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

// Value `code` of a node; NaN for a node without it.
double node_value(const NODE_FD& node, int32_t code) {
  return code >= 1 && code <= node.values.size() ? node.values(code) : no_value;
}

// The records of a polyline in order, as many as its vertex count.
template <class Visit>
void for_each_vertex(VECTOR& polyline, Visit visit) {
  SEGMENT_PTR* r = polyline.first_segment;
  for (int32_t v = 1; v <= polyline.nb_vertices && r != nullptr; ++v, r = r->next) visit(v, *r);
}

}  // namespace

void sample_grid_values_along_vectors_2d_fd(VECTOR_SAMPLER_2D_FD& sampler,
                                            std::span<const int8_t> codes,
                                            std::optional<double> tolerance) {
  const int32_t n = static_cast<int32_t>(codes.size());
  const double tol = tolerance.value_or(0.0);
  sampler.value_count = n;
  int32_t rows = std::max(sampler.point_capacity, 0);
  Array2<double> table(rows, n + 3);
  int32_t k = 0;
  MESH_2D_FD* grid = sampler.grid;
  for (int32_t p = 1; p <= sampler.polylines.count; ++p) {
    VECTOR& polyline = sampler.polylines.vector(p);
    polyline.compute_vector_lengths(nullptr, nullptr, true);
    for_each_vertex(polyline, [&](int32_t, const SEGMENT_PTR& record) {
      const double x = record.vertex->x;
      const double y = record.vertex->y;
      if (k == rows) {
        // A capacity that is too small: room for the remaining vertices of this polyline more.
        Array2<double> grown(rows + std::max(polyline.nb_vertices, 1), n + 3);
        for (int32_t c = 1; c <= n + 3; ++c) {
          for (int32_t r = 1; r <= k; ++r) grown(r, c) = table(r, c);
        }
        rows = static_cast<int32_t>(grown.size(1));
        table = std::move(grown);
      }
      ++k;
      table(k, 1) = x;
      table(k, 2) = y;
      table(k, 3) = record.sort_key;
      for (int32_t m = 1; m <= n; ++m) table(k, m + 3) = no_value;
      if (grid == nullptr) return;
      const int32_t i = coordinate_to_index(x, grid->origin.x, grid->dx);
      const int32_t j = coordinate_to_index(y, grid->origin.y, grid->dy);
      const double xc = index_to_coordinate(i, grid->origin.x, grid->dx);
      const double yc = index_to_coordinate(j, grid->origin.y, grid->dy);
      const NODE_2D_FD* node = grid->cell_node(i, j);
      if (node == nullptr) return;
      const bool on_column = std::fabs(xc - x) <= tol;
      if (on_column && std::fabs(yc - y) <= tol) {
        for (int32_t m = 1; m <= n; ++m) table(k, m + 3) = node_value(*node, codes[static_cast<size_t>(m - 1)]);
        return;
      }
      const NODE_FD* other = on_column ? (yc > y ? node->south : node->north)
                                       : (xc > x ? node->west : node->east);
      if (other == nullptr) return;
      // The offset and the span along the interpolation axis; the value difference is scaled
      // by the offset before the division by the span.
      const double offset = on_column ? y - other->place().y : x - other->place().x;
      const double span =
          on_column ? node->place().y - other->place().y : node->place().x - other->place().x;
      for (int32_t m = 1; m <= n; ++m) {
        const int32_t code = codes[static_cast<size_t>(m - 1)];
        const double a = node_value(*other, code);
        table(k, m + 3) = a + (node_value(*node, code) - a) * offset / span;
      }
    });
  }
  Array2<double> exact(k, n + 3);
  for (int32_t c = 1; c <= n + 3; ++c) {
    for (int32_t r = 1; r <= k; ++r) exact(r, c) = table(r, c);
  }
  sampler.table = std::move(exact);
}

namespace {

template <class List>
void finalize_node_list(List& list) {
  list.release_items();
  list.count = 0;
  list.capacity = 0;
}

}  // namespace

void finalize_list_of_nodes_2d_fd(DYNAMIC_LIST_OF_NODES_2D_FD& list) { finalize_node_list(list); }
void finalize_list_of_nodes_3d_fd(DYNAMIC_LIST_OF_NODES_3D_FD& list) { finalize_node_list(list); }

std::unique_ptr<VECTOR_WITH_VALUES> MESH_2D_FD::extract_section_values_2d_fd(
    VECTOR& polyline, std::span<const int32_t> indices, bool empty_result) {
  auto result = std::make_unique<VECTOR_WITH_VALUES>();
  result->init_vector_with_values(&polyline, false, false);
  if (empty_result) return result;
  const size_t n = indices.size();
  Array1<double> val(static_cast<int64_t>(n));
  std::vector<double> va(n), vb(n);
  DYNAMIC_LIST_OF_NODES_2D_FD around;
  around.init_list_of_nodes_2d_fd(100);
  Array2<int32_t> corners(4, 2);
  // A cell's node when its mask value passes the test.
  const auto node_if = [&](int32_t i, int32_t j, bool exactly_one) -> NODE_2D_FD* {
    if (i < 1 || j < 1 || i > nbx || j > nby) return nullptr;
    const int8_t m = MESH_2D::nap(i, j);
    return (exactly_one ? m == 1 : m > 0) ? cell_node(i, j) : nullptr;
  };
  const auto gather = [&](const NODE_FD& node, std::vector<double>& into) {
    for (size_t m = 0; m < n; ++m) {
      const int32_t index = indices[m];
      if (index < 1 || index > node.values.size()) {
        stop("Section values: unknown " + std::to_string(index) + " is not among the " +
             std::to_string(node.values.size()) + " values of the nodes");
      }
      into[m] = node.values(index);
    }
  };
  // Zeros unless both nodes exist and hold values.
  const auto between = [&](const NODE_FD* a, const NODE_FD* b, const VERTEX& p) {
    if (a == nullptr || b == nullptr || !a->values.is_allocated() || !b->values.is_allocated()) {
      val = Array1<double>(static_cast<int64_t>(n));
      return;
    }
    gather(*a, va);
    gather(*b, vb);
    interpolate_on_line(val, a->place(), b->place(), p, va, vb);
  };

  for_each_vertex(polyline, [&](int32_t v, const SEGMENT_PTR& record) {
    const VERTEX& p = *record.vertex;
    const int32_t ix = coordinate_to_index(p.x, origin.x, dx);
    const int32_t iy = coordinate_to_index(p.y, origin.y, dy);
    const double xc = index_to_coordinate(ix, origin.x, dx);
    const double yc = index_to_coordinate(iy, origin.y, dy);
    const bool on_column = std::fabs(xc - p.x) < 1e-8;
    val = Array1<double>(static_cast<int64_t>(n));
    if (on_column && std::fabs(yc - p.y) < 1e-8) {
      const NODE_2D_FD* node = cell_node(ix, iy);
      if (node != nullptr && node->values.is_allocated()) {
        gather(*node, va);
        for (size_t m = 0; m < n; ++m) val(static_cast<int64_t>(m) + 1) = va[m];
      }
    } else if (record.tag == 0 || record.tag == 1) {
      // The pair of cells around the vertex on its column or its row, completed by the links.
      NODE_FD* a = nullptr;
      NODE_FD* b = nullptr;
      if (on_column) {
        const int32_t lower = p.y < yc ? iy - 1 : iy;
        a = node_if(ix, lower, false);
        b = node_if(ix, lower + 1, false);
        if (a == nullptr && b != nullptr) a = b->south;
        if (b == nullptr && a != nullptr) b = a->north;
      } else {
        const int32_t left = p.x < xc ? ix - 1 : ix;
        a = node_if(left, iy, false);
        b = node_if(left + 1, iy, false);
        if (a == nullptr && b != nullptr) a = b->west;
        if (b == nullptr && a != nullptr) b = a->east;
      }
      between(a, b, p);
    } else {
      // Between the border nodes linked to the cells around the vertex.
      get_surrounding_nodes(corners, p.x, p.y, origin.x, origin.y, dx, dy);
      around.count = 0;
      for (int32_t c = 1; c <= 4; ++c) {
        if (NODE_2D_FD* node = node_if(corners(c, 1), corners(c, 2), true)) {
          around.add_node_to_list_2d_fd(*node);
        }
      }
      NODE_FD* a = nullptr;
      NODE_FD* b = nullptr;
      for (int32_t q = 1; q <= around.count; ++q) {
        const NODE_2D_FD& node = around.at(q);
        for (NODE_FD* candidate : {p.x < node.place().x ? node.west : node.east,
                                   p.y < node.place().y ? node.south : node.north}) {
          if (candidate == nullptr || candidate->status == 0 || candidate->status == 1) continue;
          (a == nullptr ? a : b) = candidate;
        }
      }
      between(a, b, p);
    }
    for (size_t m = 0; m < n; ++m) {
      result->values(v).add_double_to_parameter_list(val(static_cast<int64_t>(m) + 1),
                                                      std::nullopt, std::nullopt, true);
    }
  });
  return result;
}

}  // namespace nolt
