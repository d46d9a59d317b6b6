#include "core/numerics/quadtree.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"

namespace nolt {

int32_t quadrant_of_point(double x, double y, double cx, double cy, double half_side) {
  const int32_t ix = coordinate_to_index(x, cx, half_side);
  const int32_t iy = coordinate_to_index(y, cy, half_side);
  if (ix == 1 && iy == 1) return 1;
  if (ix == 2 && iy == 1) return 2;
  if (ix == 2 && iy == 2) return 3;
  if (ix == 1 && iy == 2) return 4;
  return -1;
}

void QUADTREE_NODE::clear_quadtree_node_marks() {
  marked = false;
  for (int32_t position : {2, 1, 3, 4}) {
    if (children[position - 1]) children[position - 1]->clear_quadtree_node_marks();
  }
}

void QUADTREE_NODE::init_quadtree_node(int8_t level_value, QUADTREE_NODE* parent_node,
                                       int8_t position, QUADTREE* owner) {
  level = level_value;
  parent = level_value == 1 ? nullptr : parent_node;
  child_index = position;
  tree = owner;
}

VERTEX QUADTREE_NODE::get_quadtree_node_corner() const {
  // Offsets summed from this node up to the root, then added to the origin.
  double dx = 0.0, dy = 0.0;
  for (const QUADTREE_NODE* node = this; node != nullptr && node->level > 1; node = node->parent) {
    const double e = tree->side / std::ldexp(1.0, node->level - 1);
    switch (node->child_index) {
      case 2:
        dx += e;
        break;
      case 3:
        dx += e;
        dy += e;
        break;
      case 4:
        dy += e;
        break;
      default:
        break;
    }
  }
  VERTEX corner;
  corner.set_vertex(tree->origin.x + dx, tree->origin.y + dy);
  return corner;
}

int32_t QUADTREE_NODE::child_position(double x, double y) const {
  const VERTEX corner = get_quadtree_node_corner();
  return quadrant_of_point(x, y, corner.x, corner.y, tree->side / std::ldexp(1.0, level));
}

std::unique_ptr<QUADTREE_NODE> QUADTREE_NODE::new_quadtree_node() const {
  return std::make_unique<QUADTREE_NODE>();
}

void QUADTREE_NODE::insert_vertex_in_quadtree_node(VERTEX& vertex) {
  if (level >= tree->level_count) {
    if (!vertices) {
      vertices = std::make_unique<DYNAMIC_LIST_OF_VERTEX>();
      vertices->init_vertex_list();
    }
    vertices->add_vertex_to_list(vertex);
    return;
  }
  const int32_t position = child_position(vertex.x, vertex.y);
  // A vertex outside the square of the tree has no leaf.
  if (position < 1) return;
  std::unique_ptr<QUADTREE_NODE>& child = children[position - 1];
  if (!child) {
    child = new_quadtree_node();
    child->init_quadtree_node(static_cast<int8_t>(level + 1), this, static_cast<int8_t>(position),
                              tree);
  }
  child->insert_vertex_in_quadtree_node(vertex);
}

void QUADTREE_NODE::find_points_in_quadrant(const VERTEX& point, VERTEX& corner,
                                            Array1<VERTEX>& result) const {
  result.deallocate();
  corner = VERTEX{};
  const QUADTREE_NODE* node = this;
  bool reached = true;
  while (node->level < tree->level_count) {
    corner = node->get_quadtree_node_corner();
    const int32_t position = node->child_position(point.x, point.y);
    if (position < 1) {
      write_list() << "Noeud non compris dans la surface du quadtree";
      reached = false;
      break;
    }
    const QUADTREE_NODE* child = node->children[position - 1].get();
    if (child == nullptr) {
      write_list() << "La discretisation choisie ne permet pas de trouver de bâtiments dans le "
                      "quadrant final";
      reached = false;
      break;
    }
    node = child;
  }
  if (!reached || !node->vertices) {
    result.allocate(1);
    result(1).set_vertex(0.0, 0.0, 0.0);
    return;
  }
  const DYNAMIC_LIST_OF_VERTEX& filed = *node->vertices;
  result.allocate(filed.count);
  for (int32_t j = 1; j <= filed.count; ++j) {
    result(j).copy_vertex(filed.vertex(j));
    result(j).id = filed.vertex(j).id;
  }
  corner = node->get_quadtree_node_corner();
}

void QUADTREE::init_quadtree_from_points(const Array1<VERTEX>& points, int32_t n) {
  if (n > points.size()) {
    stop("init_quadtree_from_points: " + std::to_string(n) + " vertices asked of an array of " +
         std::to_string(points.size()));
  }
  double xmin = 1e100, ymin = 1e100, xmax = -1e100, ymax = -1e100;
  for (int32_t j = 1; j <= n; ++j) {
    const VERTEX& v = points(points.lbound() + j - 1);
    xmin = std::min(xmin, v.x);
    xmax = std::max(xmax, v.x);
    ymin = std::min(ymin, v.y);
    ymax = std::max(ymax, v.y);
  }
  init_quadtree(xmin, xmax, ymin, ymax, finest_size);
}

void QUADTREE::init_quadtree(double xmin, double xmax, double ymin, double ymax, double finest) {
  if (!(finest > 0.0) || !std::isfinite(finest)) {
    stop("init_quadtree: the finest size of the quadtree must be positive, not " +
         std::to_string(finest));
  }
  finest_size = finest;
  origin.set_vertex(xmin, ymin);
  // Levels needed along one extent: nearest integer of log2(extent / finest) + 1.5. An empty
  // or degenerate extent asks for none.
  auto levels_for = [finest](double extent) {
    const double l = std::log(extent / finest) / 0.6931471805599453 + 1.5;
    return std::isfinite(l) ? std::round(l) : -1e300;
  };
  double levels = std::max(levels_for(xmax - xmin), levels_for(ymax - ymin));
  // At least a root and one level of leaves, so that every query descends to a leaf; at most
  // what the 8-bit count holds.
  levels = std::clamp(levels, 2.0, 127.0);
  level_count = static_cast<int8_t>(levels);
  side = std::ldexp(1.0, level_count - 1) * finest;
}

void QUADTREE::build_quadtree(Array1<VERTEX>& points, int32_t n, std::optional<int32_t> numbering) {
  if (n > points.size()) {
    stop("build_quadtree: " + std::to_string(n) + " vertices asked of an array of " +
         std::to_string(points.size()));
  }
  if (level_count < 2) {
    stop("build_quadtree: the quadtree has not been initialised");
  }
  root = std::make_unique<QUADTREE_NODE>();
  root->init_quadtree_node(1, nullptr, 0, this);
  const bool number = numbering.value_or(1) == 1;
  for (int32_t j = 1; j <= n; ++j) {
    VERTEX& v = points(points.lbound() + j - 1);
    if (number) v.id = j;
    root->insert_vertex_in_quadtree_node(v);
  }
}

void QUADTREE::call_quadtree_node_procedure() {
  if (root) root->clear_quadtree_node_marks();
}

}  // namespace nolt
