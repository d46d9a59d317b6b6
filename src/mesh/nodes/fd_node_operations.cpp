// The numerical operations of the finite-difference nodes: gradients, the walk along south
// links and the rows of the linear systems built on a grid's nodes.

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/nodes/nodes.hpp"
#include "mesh/root/mesh_gen.hpp"

namespace nolt {

namespace {

struct CELL_SIZES {
  double dx = 1.0;
  double dy = 1.0;
};

CELL_SIZES cell_sizes_of(const NODE_FD& node) {
  const auto* grid = dynamic_cast<const FD_NODE_CELL_SIZES*>(node.owner_grid.get());
  if (grid == nullptr) return {};
  return {grid->node_cell_dx(), grid->node_cell_dy()};
}

double plane_distance(const NODE_FD& a, const NODE_FD& b) {
  return vertex_distance(a.place(), b.place(), 2);
}

bool has_four_neighbours(const NODE_FD& node) {
  return node.west && node.east && node.north && node.south;
}

int8_t kind_of(const NODE_FD& node) { return static_cast<int8_t>(node.status); }

// Normalised spacings to the west, east, north and south neighbours: one cell each, or the
// measured distances in cells.
struct SPACINGS {
  double w = 1.0;
  double e = 1.0;
  double n = 1.0;
  double s = 1.0;
};

SPACINGS measured_spacings(const NODE_FD& node, const CELL_SIZES& c) {
  return {plane_distance(node, *node.west) / c.dx, plane_distance(node, *node.east) / c.dx,
          plane_distance(node, *node.north) / c.dy, plane_distance(node, *node.south) / c.dy};
}

// Appends one entry of a row, or moves it to the right-hand side for a node of known value.
template <size_t N>
void add_stencil_entry(STENCIL_ROW<N>& row, const NODE_FD& neighbour, double coefficient,
                       int32_t k) {
  if (kind_of(neighbour) == 2) {
    row.right_hand_side -= coefficient * neighbour.values(k);
    return;
  }
  if (row.entry_count >= static_cast<int32_t>(N)) return;
  row.coefficients[static_cast<size_t>(row.entry_count)] = coefficient;
  row.equations[static_cast<size_t>(row.entry_count)] = neighbour.equation_number();
  ++row.entry_count;
}

template <size_t N>
void start_row(STENCIL_ROW<N>& row, const NODE_FD& node, int32_t k) {
  row = STENCIL_ROW<N>{};
  row.own_equation = node.equation_number();
  row.own_value = node.values(k);
}

// Distance in cells from the node to a node along one axis: the index difference when both
// are cells, else the coordinate difference in cells.
double cells_between(const NODE_FD& from, const NODE_FD& to, bool along_x, const CELL_SIZES& c) {
  const int32_t a = along_x ? from.i : from.j;
  const int32_t b = along_x ? to.i : to.j;
  if (a != 0 && b != 0) return std::fabs(static_cast<double>(b - a));
  return along_x ? std::fabs(to.place().x - from.place().x) / c.dx
                 : std::fabs(to.place().y - from.place().y) / c.dy;
}

// Lagrange weights of the second derivative at the node on one axis. Points at -N, -P, 0, +O,
// +M (cells); `far_down` and `far_up` tell whether the second neighbours exist. Writes the
// entries (far down, down, up, far up, as present) and returns the node's weight.
struct AXIS_WEIGHTS {
  std::array<double, 4> w{};  // far down, down, up, far up
  double node = 0.0;
};

AXIS_WEIGHTS second_derivative_weights(double P, double O, double N, double M, bool far_down,
                                       bool far_up) {
  AXIS_WEIGHTS a;
  if (far_down && far_up) {
    if (P == 1.0 && O == 1.0 && N == 2.0 && M == 2.0) {
      a.w = {-1.0 / 12.0, 4.0 / 3.0, 4.0 / 3.0, -1.0 / 12.0};
      a.node = -5.0 / 2.0;
      return a;
    }
    a.w[0] = 2.0 * (P * O + P * M - O * M) / ((P - N) * N * (O + N) * (N + M));
    a.w[1] = -2.0 * (O * N - O * M + N * M) / (P * (P + O) * (P - N) * (P + M));
    a.w[2] = 2.0 * (P * N - P * M - N * M) / (O * (P + O) * (O + N) * (O - M));
    a.w[3] = -2.0 * (P * N - P * O - O * N) / ((O - M) * M * (P + M) * (N + M));
    a.node = -2.0 * (P * O - P * N + O * N + P * M - O * M + N * M) / (P * O * N * M);
  } else if (far_up) {
    a.w[1] = 2.0 * (O + M) / (P * (P + O) * (P + M));
    a.w[2] = 2.0 * (P - M) / (O * (P + O) * (O - M));
    a.w[3] = -2.0 * (P - O) / ((O - M) * M * (P + M));
    a.node = 2.0 * (P - O - M) / (P * O * M);
  } else if (far_down) {
    a.w[0] = -2.0 * (P - O) / ((N - P) * N * (O + N));
    a.w[1] = -2.0 * (N - O) / (P * (P + O) * (P - N));
    a.w[2] = 2.0 * (P + N) / (O * (P + O) * (O + N));
    a.node = -2.0 * (P - O + N) / (P * O * N);
  } else {
    a.w[1] = 2.0 / (P * (P + O));
    a.w[2] = 2.0 / (O * (P + O));
    a.node = -2.0 / (P * O);
  }
  return a;
}

// Twice the signed area of the polygon: positive when it turns anticlockwise.
double twice_signed_area(const GRADIENT_POLYGON& polygon) {
  const size_t count = static_cast<size_t>(polygon.vertex_count);
  double sum = 0.0;
  for (size_t p = 0; p < count; ++p) {
    const VERTEX& before = polygon.vertices[(p + count - 1) % count]->place();
    const VERTEX& after = polygon.vertices[(p + 1) % count]->place();
    sum += polygon.vertices[p]->place().x * (after.y - before.y);
  }
  return sum;
}

}  // namespace

void NODE_2D_FD::compute_node_gradient_2d_fd(int8_t k, int8_t kx, int8_t ky) {
  const CELL_SIZES c = cell_sizes_of(*this);
  const int8_t kd = kind();
  const double u0 = values(k);
  if (kd == 0 || kd == 1) {
    // An unset link is never followed: without its four neighbours the node has no gradient.
    if (!has_four_neighbours(*this)) {
      values(kx) = 0.0;
      values(ky) = 0.0;
      return;
    }
    const SPACINGS h = kd == 1 ? measured_spacings(*this, c) : SPACINGS{};
    const double uw = west->values(k), ue = east->values(k);
    const double un = north->values(k), us = south->values(k);
    values(kx) = (h.w * h.w * ue + (h.e * h.e - h.w * h.w) * u0 - h.e * h.e * uw) /
                 (h.w * h.e * (h.w + h.e) * c.dx);
    values(ky) = (h.s * h.s * un + (h.n * h.n - h.s * h.s) * u0 - h.n * h.n * us) /
                 (h.s * h.n * (h.s + h.n) * c.dy);
    return;
  }
  if (kd == -1 || kd == 2 || kd == 3) {
    GRADIENT_POLYGON polygon;
    build_gradient_polygon_2d_fd(polygon);
    double gx = 0.0;
    double gy = 0.0;
    for (int32_t p = 0; p < polygon.vertex_count; ++p) {
      const double u = polygon.vertices[static_cast<size_t>(p)]->values(k);
      gx += polygon.weights[static_cast<size_t>(p)][0] * u;
      gy += polygon.weights[static_cast<size_t>(p)][1] * u;
    }
    values(kx) = gx;
    values(ky) = gy;
    return;
  }
  const auto one_sided = [&](const NODE_FD* down, const NODE_FD* up, double size) {
    if (down && up) return (up->values(k) - down->values(k)) * 0.5 / size;
    if (down) return (u0 - down->values(k)) / size;
    if (up) return (up->values(k) - u0) / size;
    return 0.0;
  };
  values(kx) = one_sided(west, east, c.dx);
  values(ky) = one_sided(south, north, c.dy);
}

void NODE_2D_FD::accumulate_path_length_and_slope(PATH_ACCUMULATOR& accumulator) {
  // The walk is a loop rather than a chain of calls, so that a long column cannot exhaust the
  // stack. The nodes left through their south links are kept in order; once the end is known
  // they add their shares from the last to the first, as the chain of calls adds them on its
  // way back, so that the sums are rounded alike.
  const auto squares = [](const NODE_FD& n) {
    return n.values(1) * n.values(1) + n.values(2) * n.values(2);
  };
  std::vector<const NODE_FD*> stepped_south;
  const NODE_FD* node = this;
  const NODE_FD* came_from = nullptr;  // the node of the last sideways step
  while (true) {
    if (node->south != nullptr) {
      stepped_south.push_back(node);
      came_from = nullptr;
      node = node->south;
      continue;
    }
    if (node->north != nullptr) {
      accumulator = {0.0, node->place().y, squares(*node)};
      break;
    }
    const NODE_FD* side = node->west != nullptr ? node->west : node->east;
    if (side == nullptr || side == came_from) {
      accumulator = {0.0, 0.0, 0.0};
      break;
    }
    came_from = node;
    node = side;
  }
  for (auto n = stepped_south.rbegin(); n != stepped_south.rend(); ++n) {
    accumulator.length += plane_distance(**n, *(*n)->south);
    accumulator.sum_of_squares += squares(**n);
  }
}

void NODE_2D_FD::build_stencil_2d_fd(STENCIL_ROW<5>& row, int32_t k) {
  start_row(row, *this, k);
  if (!has_four_neighbours(*this)) return;
  const SPACINGS h = kind() == 0 ? SPACINGS{} : measured_spacings(*this, cell_sizes_of(*this));
  add_stencil_entry(row, *west, 1.0 / ((h.w + h.e) * h.w), k);
  add_stencil_entry(row, *east, 1.0 / ((h.w + h.e) * h.e), k);
  add_stencil_entry(row, *north, 1.0 / ((h.n + h.s) * h.n), k);
  add_stencil_entry(row, *south, 1.0 / ((h.n + h.s) * h.s), k);
  row.coefficients[static_cast<size_t>(row.entry_count)] = -(1.0 / (h.w * h.e) + 1.0 / (h.n * h.s));
  row.equations[static_cast<size_t>(row.entry_count)] = equation_number();
  ++row.entry_count;
}

void NODE_2D_FD::build_stencil_fourth_order_2d_fd(STENCIL_ROW<9>& row, int32_t k) {
  start_row(row, *this, k);
  if (!has_four_neighbours(*this)) return;
  const CELL_SIZES c = cell_sizes_of(*this);
  double node_weight = 0.0;
  for (const bool along_x : {true, false}) {
    NODE_FD* down = along_x ? west : south;
    NODE_FD* up = along_x ? east : north;
    NODE_FD* far_down = along_x ? down->west : down->south;
    NODE_FD* far_up = along_x ? up->east : up->north;
    const double P = cells_between(*this, *down, along_x, c);
    const double O = cells_between(*this, *up, along_x, c);
    const double N = far_down ? cells_between(*this, *far_down, along_x, c) : 0.0;
    const double M = far_up ? cells_between(*this, *far_up, along_x, c) : 0.0;
    const AXIS_WEIGHTS a = second_derivative_weights(P, O, N, M, far_down != nullptr,
                                                     far_up != nullptr);
    if (far_down) add_stencil_entry(row, *far_down, a.w[0], k);
    add_stencil_entry(row, *down, a.w[1], k);
    add_stencil_entry(row, *up, a.w[2], k);
    if (far_up) add_stencil_entry(row, *far_up, a.w[3], k);
    node_weight += a.node;
  }
  row.coefficients[static_cast<size_t>(row.entry_count)] = node_weight;
  row.equations[static_cast<size_t>(row.entry_count)] = equation_number();
  ++row.entry_count;
}

void NODE_2D_FD::build_gradient_polygon_2d_fd(GRADIENT_POLYGON& polygon) {
  polygon = GRADIENT_POLYGON{};
  NODE_FD* previous = previous_on_boundary();
  NODE_FD* next = next_on_boundary();
  if (previous == nullptr || next == nullptr) return;
  std::array<NODE_FD*, 4> remaining{};
  size_t d = 0;
  for (NODE_FD* n : {west, east, north, south}) {
    if (n != nullptr && n != previous && n != next) remaining[d++] = n;
  }
  if (d == 4) return;
  const auto to_next = [&](const NODE_FD* n) { return plane_distance(*n, *next); };
  const auto to_previous = [&](const NODE_FD* n) { return plane_distance(*n, *previous); };
  if (d == 2) {
    if (!(to_next(remaining[0]) < to_next(remaining[1]))) std::swap(remaining[0], remaining[1]);
  } else if (d == 3) {
    const double a = to_next(remaining[0]), b = to_next(remaining[1]), c = to_next(remaining[2]);
    size_t first = 2;
    if (a < b && a < c) {
      first = 0;
    } else if (b < a && b < c) {
      first = 1;
    }
    std::array<NODE_FD*, 2> others{};
    size_t o = 0;
    for (size_t r = 0; r < 3; ++r) {
      if (r != first) others[o++] = remaining[r];
    }
    // The one nearer to the previous node goes last; on a tie the later one.
    if (to_previous(others[0]) < to_previous(others[1])) std::swap(others[0], others[1]);
    remaining = {remaining[first], others[0], others[1], nullptr};
  }
  const size_t count = d + 3;
  polygon.vertex_count = static_cast<int32_t>(count);
  polygon.vertices[0] = this;
  polygon.vertices[1] = next;
  for (size_t r = 0; r < d; ++r) polygon.vertices[2 + r] = remaining[r];
  polygon.vertices[count - 1] = previous;

  // Dividing by twice the signed area gives the field's gradient whatever the direction of
  // the border chain (the turn of the polygon times its area term would negate it on a chain
  // that turns anticlockwise).
  const double twice_area = twice_signed_area(polygon);
  if (twice_area == 0.0) return;
  // Each edge (a, b) adds (y_b - y_a, x_a - x_b) to both its vertices: a vertex holds the sum
  // of its two edges' pairs, rounded as that sum, not the difference across it.
  for (size_t p = 0; p < count; ++p) {
    const VERTEX& a = polygon.vertices[p]->place();
    const VERTEX& b = polygon.vertices[(p + 1) % count]->place();
    const double wx = b.y - a.y;
    const double wy = a.x - b.x;
    polygon.weights[p][0] += wx;
    polygon.weights[p][1] += wy;
    polygon.weights[(p + 1) % count][0] += wx;
    polygon.weights[(p + 1) % count][1] += wy;
  }
  for (size_t p = 0; p < count; ++p) {
    polygon.weights[p][0] /= twice_area;
    polygon.weights[p][1] /= twice_area;
  }
}

void NODE_2D_FD::build_stencil_normal_derivative_2d_fd(STENCIL_ROW<6>& row, int32_t k) {
  start_row(row, *this, k);
  GRADIENT_POLYGON polygon;
  build_gradient_polygon_2d_fd(polygon);
  if (polygon.vertex_count > 0) {
    const VERTEX& p = previous_on_boundary()->place();
    const VERTEX& q = next_on_boundary()->place();
    // The chord's length is the distance of its two nodes.
    const double length = plane_distance(*previous_on_boundary(), *next_on_boundary());
    double nx = length > 0.0 ? (q.y - p.y) / length : 0.0;
    double ny = length > 0.0 ? (p.x - q.x) / length : 0.0;
    // The normal points to the right of the chord; the polygon's remaining neighbours lie on
    // its left when it turns anticlockwise, and the normal is turned towards them. The sign of
    // the area tells the turn, also of a polygon that is not convex, where the sum of the
    // cross products of its edges can have the other sign and would turn the normal away.
    if (twice_signed_area(polygon) > 0.0) {
      nx = -nx;
      ny = -ny;
    }
    for (int32_t v = 0; v < polygon.vertex_count; ++v) {
      const size_t s = static_cast<size_t>(v);
      const double b = polygon.weights[s][0] * nx + polygon.weights[s][1] * ny;
      add_stencil_entry(row, *polygon.vertices[s], b, k);
    }
  }
  row.right_hand_side += values(3);
}

}  // namespace nolt
