// A polyline brought onto a regular grid as a staircase of cell borders, with the vertex and
// segment operations the walk and its users need: the distance between two segments, the
// cell-sized square around a point and the cell range of a point.
//
// The staircase runs through grid nodes (origx + i dx, origy + j dy), each step one cell along
// x or along y, choosing at every step the candidate node nearer to the line of the current
// edge. With a domain mask it starts next to the domain's border and keeps to the borders
// whose two cells add up to exactly 1.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "vectors/grid/vectors_on_grids.hpp"

namespace nolt {

namespace {

double sign_step(double delta, double step) {
  return delta > 0.0 ? step : (delta < 0.0 ? -step : 0.0);
}

// How near a grid line (or an edge's end) a point counts as on it: 1e-8 of the cell, and no
// less than the rounding of coordinates of the given size. A fixed 1e-8 took a point half a
// thousandth of a cell of 1e-5 degrees away for one on the line; 1e-8 of a cell of 0.01 m alone
// is below the rounding of coordinates of 1e7 m.
double line_tolerance(double step, double magnitude) {
  return std::max(1e-8 * step, 8.0 * std::numeric_limits<double>::epsilon() * magnitude);
}

// Grid, mask and edge of one staircase walk.
class StaircaseWalk {
 public:
  StaircaseWalk(const HEADER_NOLT_ARRAY& grid, const Array2<int8_t>* mask)
      : g_(grid), mask_(mask) {}

  int32_t column(double x) const { return coordinate_to_index(x, g_.origx, g_.dx); }
  int32_t row(double y) const { return coordinate_to_index(y, g_.origy, g_.dy); }

  // Cells outside the mask count as outside the domain.
  int32_t cell(int32_t i, int32_t j) const {
    if (i < mask_->lbound(1) || i > mask_->ubound(1) || j < mask_->lbound(2) ||
        j > mask_->ubound(2)) {
      return 0;
    }
    return (*mask_)(i, j);
  }
  // The horizontal border at height y in the column of x, between the cell below and above.
  bool horizontal_border(double x, double y) const {
    const int32_t i = column(x);
    const int32_t j = row(y - g_.dy / 2.0);
    return cell(i, j) + cell(i, j + 1) == 1;
  }
  // The vertical border at abscissa x in the row of y, between the cell left and right.
  bool vertical_border(double x, double y) const {
    const int32_t i = column(x - g_.dx / 2.0);
    const int32_t j = row(y);
    return cell(i, j) + cell(i + 1, j) == 1;
  }

  // The current edge: from record r's vertex to the next one's.
  void set_edge(const SEGMENT_PTR& r) {
    edge_ = &r;
    x0 = r.vertex->x;
    y0 = r.vertex->y;
    ddx = r.next->vertex->x - x0;
    ddy = r.next->vertex->y - y0;
    a = sign_step(ddx, g_.dx);
    b = sign_step(ddy, g_.dy);
  }
  // The borders of the two candidates of a step.
  bool border_of_x(double x, double y) const { return horizontal_border(x - a / 2.0, y); }
  bool border_of_y(double x, double y) const { return vertical_border(x, y - b / 2.0); }
  // Distance to the unbounded line carrying the edge.
  double distance(double x, double y) const {
    VERTEX p;
    p.set_vertex(x, y);
    return distance_to_segment(p, *edge_);
  }
  // The node has reached the end of the edge. A node within the line tolerance of the end along
  // the edge has reached it: nodes on a grid line through the end carry the rounding of the
  // grid's origin and steps (cells of 0.1 m at 654321.1 m), and one more step took the border
  // beyond the end.
  bool past_edge_end(double xn, double yn) const {
    const double length2 = ddx * ddx + ddy * ddy;
    const double magnitude =
        std::max({std::fabs(x0), std::fabs(y0), std::fabs(x0 + ddx), std::fabs(y0 + ddy),
                  std::fabs(g_.origx), std::fabs(g_.origy)});
    // None for an edge of no finite length.
    const double slack = line_tolerance(std::min(g_.dx, g_.dy), magnitude) * std::sqrt(length2);
    return (xn - x0) * ddx + (yn - y0) * ddy >= length2 - (std::isfinite(slack) ? slack : 0.0);
  }
  bool zero_length() const { return ddx == 0.0 && ddy == 0.0; }
  // The node put back on its grid lines, the origin plus a whole number of steps: a node
  // reached by adding one step after another carries the sum of their roundings (2e-7 after
  // 1000 cells of 0.01 m at 9876543 m), which no tolerance of a cell's fraction covers.
  void snap(double& x, double& y) const {
    const auto on_lines = [](double u, double origin, double step) {
      const double k = std::round((u - origin) / step);
      return std::isfinite(k) ? origin + k * step : u;
    };
    x = on_lines(x, g_.origx, g_.dx);
    y = on_lines(y, g_.origy, g_.dy);
  }

  const HEADER_NOLT_ARRAY& g_;
  const Array2<int8_t>* mask_;
  const SEGMENT_PTR* edge_ = nullptr;
  double x0 = 0.0, y0 = 0.0, ddx = 0.0, ddy = 0.0, a = 0.0, b = 0.0;
};

}  // namespace

std::unique_ptr<VECTOR> VECTOR::discretize_vector_on_grid(const HEADER_NOLT_ARRAY& grid,
                                                          const Array2<int8_t>* mask) {
  auto staircase = std::make_unique<VECTOR>();
  if (first_segment == nullptr || first_segment->next == nullptr || nb_segments < 1 || !(grid.dx > 0.0) ||
      !(grid.dy > 0.0) || (mask != nullptr && !mask->is_allocated())) {
    return staircase;
  }
  StaircaseWalk w(grid, mask);
  const double dx = grid.dx;
  const double dy = grid.dy;
  // Edges walk along the chain; an open polyline ends with its last edge.
  const auto next_edge = [&](const SEGMENT_PTR* r) -> const SEGMENT_PTR* {
    const SEGMENT_PTR* n = r->next;
    return n != nullptr && n->next != nullptr && n->vertex != nullptr ? n : nullptr;
  };

  // Start node: the corner of the first point's cell behind the first edge's direction. A first
  // point on a grid line (within the line tolerance) starts on that line whichever way the edge
  // runs: the cell a point on a line belongs to is the one after it, so that a polyline drawn
  // towards -x or -y from a grid node started a cell beyond its point, and a point just before a
  // line (the rounding of a far origin) started a cell behind it; the same polyline drawn the
  // other way took one border more or less.
  const SEGMENT_PTR* edge = first_segment;
  w.set_edge(*edge);
  const auto on_grid_line = [](double u, double origin, double step) {
    const double r = std::fabs(std::fmod(u - origin, step));
    const double tolerance = line_tolerance(step, std::max(std::fabs(u), std::fabs(origin)));
    return r < tolerance || r > step - tolerance;
  };
  const auto start_of = [&](double u, double delta, double origin, double step) {
    if (on_grid_line(u, origin, step)) return origin + std::round((u - origin) / step) * step;
    const int32_t k = coordinate_to_index(u, origin, step);
    return origin + (delta >= 0.0 ? k - 1 : k) * step;
  };
  double xn = start_of(w.x0, w.ddx, grid.origx, dx);
  double yn = start_of(w.y0, w.ddy, grid.origy, dy);
  bool vertical_line = on_grid_line(w.x0, grid.origx, dx) && w.ddx == 0.0;
  bool horizontal_line = on_grid_line(w.y0, grid.origy, dy) && w.ddy == 0.0;

  // Start search: along the edges, each tried once, to a node next to the domain's border.
  if (mask != nullptr) {
    int32_t tried = 1;
    bool found = false;
    while (!found) {
      // An edge towards a point that is no number offers no node to move to: it is passed.
      const bool edge_done =
          w.zero_length() || std::isnan(w.ddx) || std::isnan(w.ddy) || w.past_edge_end(xn, yn);
      if (!edge_done) {
        const double xx = xn + w.a, xy = yn;
        const double yx = xn, yy = yn + w.b;
        bool move = true;
        if (w.ddx != 0.0 && w.ddy == 0.0) {
          if (w.border_of_x(xx, xy) || !horizontal_line) {
            found = true;
            move = false;
          } else if (w.horizontal_border(xx - w.a / 2.0, xy + dy)) {
            yn += dy;
            horizontal_line = false;
            found = true;
            move = false;
          }
        } else if (w.ddx == 0.0) {
          if (w.border_of_y(yx, yy) || !vertical_line) {
            found = true;
            move = false;
          } else if (w.vertical_border(yx + dx, yy - w.b / 2.0)) {
            xn += dx;
            vertical_line = false;
            found = true;
            move = false;
          }
        } else if (w.border_of_x(xx, xy) || w.border_of_y(yx, yy)) {
          found = true;
          move = false;
        }
        if (found) break;
        if (move) {
          const double d_x = w.distance(xx, xy);
          const double d_y = w.distance(yx, yy);
          if (d_x < d_y || (d_x == d_y && w.a != 0.0)) {
            xn = xx;
          } else {
            yn = yy;
          }
          w.snap(xn, yn);
        }
        if (!w.past_edge_end(xn, yn)) continue;
      }
      // On to the next edge; a polyline whose edges have all been tried has no start.
      const SEGMENT_PTR* n = closed ? edge->next : next_edge(edge);
      if (n == nullptr || tried >= nb_segments) {
        write_list() << "Aucun point du vecteur ne se situe sur une maille extreme du domaine";
        return staircase;
      }
      edge = n;
      ++tried;
      w.set_edge(*edge);
    }
  }

  w.snap(xn, yn);
  staircase->add_point_to_vector(xn, yn);

  for (int32_t walked = 0; walked < nb_segments && edge != nullptr; ++walked) {
    if (walked > 0) w.set_edge(*edge);
    const bool first_walked = walked == 0;
    // A walk moves towards the edge's end; the bound only guards against a mask whose borders
    // send the node back and forth.
    // An edge to a point that is no number walks no step; a far one is bounded all the same.
    const double cells = std::fabs(w.ddx) / dx + std::fabs(w.ddy) / dy;
    const int64_t bound =
        std::isnan(cells) ? 0 : 8 * (static_cast<int64_t>(std::min(cells, 1e15)) + 4);
    for (int64_t step = 0; step < bound && !w.zero_length(); ++step) {
      double xx = xn + w.a, xy = yn;
      double yx = xn, yy = yn + w.b;
      if (!first_walked) {
        if (w.ddy == 0.0) {
          yx = xx;
          yy = xy;
        } else if (w.ddx == 0.0) {
          xx = yx;
          xy = yy;
        }
      }
      const auto free_choice = [&](double& nx, double& ny) {
        const double d_x = w.distance(xx, xy);
        const double d_y = w.distance(yx, yy);
        const bool take_x = first_walked ? (d_x < d_y || (d_x == d_y && w.a != 0.0)) : d_x <= d_y;
        nx = take_x ? xx : yx;
        ny = take_x ? xy : yy;
      };
      double nx = xn, ny = yn;
      bool end_edge = false;
      bool stepped_back = false;
      if (mask == nullptr) {
        free_choice(nx, ny);
      } else {
        const int code = (w.border_of_x(xx, xy) ? 0 : 1) + (w.border_of_y(yx, yy) ? 0 : 2);
        if (code == 0) {
          free_choice(nx, ny);
        } else if (code == 1) {
          nx = yx;
          ny = yy;
        } else if (code == 2) {
          nx = xx;
          ny = xy;
        } else {
          // Dead end: a step back across the last move, when there is one.
          if (staircase->nb_vertices < 2) break;
          const VERTEX& p = *staircase->last_segment->previous->vertex;
          if (xn != p.x) {
            if (yn != p.y) {
              stop("Le bord précédent n est ni horiz ni vert... (discretize_vector_on_grid)",
                   nullptr, true);
            }
            ny = yn - w.b;
            end_edge = !w.vertical_border(xn, ny + w.b / 2.0);
          } else {
            nx = xn - w.a;
            end_edge = !w.horizontal_border(nx + w.a / 2.0, yn);
          }
          if (end_edge) {
            // The stepped-back node is where the next edge starts; it is not appended.
            xn = nx;
            yn = ny;
            w.snap(xn, yn);
            break;
          }
          stepped_back = true;
        }
      }
      // A candidate on the node itself makes no progress.
      if (nx == xn && ny == yn) break;
      xn = nx;
      yn = ny;
      w.snap(xn, yn);

      // A node back on the point before the last folds the last step away. A step back out
      // of a dead end ends the walk of the edge there; an edge that turns back over the
      // borders walked before folds them away as it goes and is walked on to its end: ending
      // it at the fold left the rest of the edge out of the staircase (a polyline out and back
      // kept only its way out), and every later edge was walked from a node off its start.
      bool folded = false;
      if (staircase->nb_vertices >= 2) {
        SEGMENT_PTR* before = staircase->last_segment->previous;
        if (before->vertex->x == xn && before->vertex->y == yn) {
          staircase->remove_segment(before, false);
          staircase->last_segment->vertex->x = xn;
          staircase->last_segment->vertex->y = yn;
          if (stepped_back) break;
          folded = true;
        }
      }
      if (!folded) staircase->add_point_to_vector(xn, yn);

      if (mask != nullptr) {
        // Half a cell beyond the end of the edge walked, in its direction (and off either side
        // of a vertical or horizontal edge). The end of the polyline stands in for it on its
        // last edge only: taken for every edge, a polyline turning a corner of the domain ended
        // the walk of its first edge after one step, at half a cell from the polyline's end
        // across it, and its later edges were walked from there (a polyline down a west border
        // and along the south one reached one border of six).
        const double xe = w.x0 + w.ddx;
        const double ye = w.y0 + w.ddy;
        const bool beyond_x = w.ddx > 0.0   ? xn > xe + dx / 2.0
                              : w.ddx < 0.0 ? xn < xe - dx / 2.0
                                            : (xn > xe + dx / 2.0 || xn < xe - dx / 2.0);
        const bool beyond_y = w.ddy > 0.0   ? yn > ye + dy / 2.0
                              : w.ddy < 0.0 ? yn < ye - dy / 2.0
                                            : (yn > ye + dy / 2.0 || yn < ye - dy / 2.0);
        if (beyond_x || beyond_y) break;
      }
      if (w.past_edge_end(xn, yn)) break;
    }
    edge = closed ? edge->next : next_edge(edge);
  }
  return staircase;
}

std::unique_ptr<ZONES> ZONES::discretize_zones_on_grid(const HEADER_NOLT_ARRAY& grid) const {
  auto result = std::make_unique<ZONES>();
  result->zones.init_zone_list();
  result->translx = translx;
  result->transly = transly;
  for (int32_t z = 1; z <= zones.count; ++z) {
    const ZONE& source = zones.zone(z);
    ZONE* zone = new ZONE();
    zone->name = source.name;
    zone->parent = result.get();
    zone->vectors.init_vector_list();
    result->zones.add_zone_to_list(zone);
    for (int32_t v = 1; v <= source.vectors.count; ++v) {
      VECTOR& vector = source.vectors.vector(v);
      std::unique_ptr<VECTOR> staircase = vector.discretize_vector_on_grid(grid);
      staircase->name = vector.name;
      staircase->parent_zone = zone;
      zone->vectors.add_vector_to_list(staircase.release());
    }
  }
  return result;
}

double compute_segment_distance(const SEGMENT_PTR& a, const SEGMENT_PTR& b, VERTEX& nearest) {
  if (segments_cross(a, b, nearest)) return 0.0;
  if (a.next == nullptr || b.next == nullptr) return 0.0;
  const VERTEX* ends[4] = {a.vertex, b.vertex, a.next->vertex, b.next->vertex};
  const SEGMENT_PTR* lines[4] = {&b, &a, &b, &a};
  int best = 0;
  double smallest = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double d = distance_to_segment(*ends[k], *lines[k]);
    if (k == 0 || d < smallest) {
      smallest = d;
      best = k;
    }
  }
  nearest.copy_vertex(*ends[best]);
  nearest.use_count = 0;
  nearest.owned_by_records = false;
  nearest.nb_detached = 0;
  return smallest;
}

std::unique_ptr<VECTOR> make_cell_outline_around_vertex(const VERTEX& vertex,
                                                        const HEADER_NOLT_ARRAY& grid) {
  auto outline = std::make_unique<VECTOR>();
  const double hx = grid.dx / 2.0;
  const double hy = grid.dy / 2.0;
  if (vertex.nb_coords == 1) {
    outline->add_point_to_vector(vertex.x - hx, vertex.y);
    outline->add_point_to_vector(vertex.x + hx, vertex.y);
  } else if (vertex.nb_coords != 3) {
    outline->add_point_to_vector(vertex.x - hx, vertex.y - hy);
    outline->add_point_to_vector(vertex.x + hx, vertex.y - hy);
    outline->add_point_to_vector(vertex.x + hx, vertex.y + hy);
    outline->add_point_to_vector(vertex.x - hx, vertex.y + hy);
    outline->close_vector();
  }
  return outline;
}

void get_cell_of_vertex(const VERTEX& vertex, const HEADER_NOLT_ARRAY& grid, int32_t& i1,
                        int32_t& i2, int32_t* j1, int32_t* j2, int32_t* k1, int32_t* k2) {
  const auto range = [](double u, double origin, double step, int32_t count, int32_t& lo,
                        int32_t& hi) {
    lo = std::max(1, coordinate_to_index(u - step / 2.0, origin, step));
    hi = std::min(count, coordinate_to_index(u + step / 2.0, origin, step) - 1);
  };
  range(vertex.x, grid.origx, grid.dx, grid.nbx, i1, i2);
  if (j1 != nullptr && j2 != nullptr) range(vertex.y, grid.origy, grid.dy, grid.nby, *j1, *j2);
  if (k1 != nullptr && k2 != nullptr) range(vertex.z, grid.origz, grid.dz, grid.nbz, *k1, *k2);
}

}  // namespace nolt
