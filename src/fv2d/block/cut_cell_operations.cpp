// The block's cut-cell operations: the cut sides of obstacle polygons or of the fine source
// array, their open lengths and closings, and the application of the block's cut-cell
// geometry once its borders exist. The geometry of crossings and measurements lies in
// src/fv2d/mesher/cut_cell_geometry.hpp.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/cut_borders.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/mesher/cut_cell_geometry.hpp"
#include "mesh/regular/nap_masks.hpp"
#include "mesh/root/mesh_gen.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// An opening equal to a full length, within single precision.
constexpr double full_opening_tolerance = static_cast<double>(5e-7f);

bool vector_in_use(const VECTOR& v) { return v.used; }

// The vectors of the zones in order, with the zone's first vector told apart.
template <class Take>
void for_each_zone_vector(ZONES& zones, Take take) {
  for (int32_t z = 1; z <= zones.zones.count; ++z) {
    ZONE& zone = zones.zones.zone(z);
    for (int32_t k = 1; k <= zone.vectors.count; ++k) take(zone.vectors.vector(k), k == 1);
  }
}

// A side of the cut-border list from its two cells across a grid line: `upper` the cell above
// (right of) the line, `lower` the one below (left of) it, each 0 without node. Sides 3 and 4
// are those of a horizontal line, 1 and 2 those of a vertical one.
void record_side(MESH_2D_FV& block, int32_t upper, int32_t lower, bool horizontal) {
  const int32_t s = horizontal ? 3 : 1;
  bool appended = false;
  if (upper >= 1 && lower >= 1) {
    appended = add_shared_border_code(block.cut_borders, s, upper, lower, block.cut_border_marks);
  } else if (upper >= 1) {
    appended = add_border_code(block.cut_borders, s, upper, block.cut_border_marks);
  } else if (lower >= 1) {
    appended = add_border_code(block.cut_borders, opposite_side(s), lower, block.cut_border_marks);
  }
  if (appended) ++block.nb_cut_borders;
}

// The side of cell `k` along the line of the stretch.
void record_stretch_side(MESH_2D_FV& block, const LINE_STRETCH& s, int32_t k) {
  if (s.horizontal) {
    record_side(block, node_number_at(block, k, s.line), node_number_at(block, k, s.line - 1),
                true);
  } else {
    record_side(block, node_number_at(block, s.line, k), node_number_at(block, s.line - 1, k),
                false);
  }
}

// The polygon walk of the open lengths; `close_covered` closes the sides that a stretch covers
// whole: those between its ends, and an end's own side where the end lies on a grid line, as
// the ends of a wall drawn from node to node along a row of sides do. Such a side left open
// would let the water through the wall.
void update_lengths_from_polygon(MESH_2D_FV& block, VECTOR& vector, bool close_covered) {
  if (!vector.used) return;
  const double area = cut_polygon_area(vector, block.origin.x, block.origin.y);
  // A side that the polygon leaves too narrow is closed once all its crossings are in: a side
  // with two open parts, the first narrow, was closed before the second was added, and the
  // same polygon mirrored kept it open.
  std::map<std::array<int32_t, 3>, double> deferred;
  walk_polygon_stretches(block, vector, [&](const LINE_STRETCH& s) {
    const int32_t orientation = s.horizontal ? 2 : 1;
    const double o = s.horizontal ? block.origin.x : block.origin.y;
    const double d = s.horizontal ? block.dx : block.dy;
    // Side (i, j) of cell k along the line.
    const auto side = [&](int32_t k, auto&& act) {
      if (s.horizontal) {
        act(k, s.line);
      } else {
        act(s.line, k);
      }
    };
    const auto close = [&](int32_t k) {
      side(k, [&](int32_t i, int32_t j) { block.mark_cut_side_border_2d_fv(i, j, orientation); });
    };
    if (s.first_cell == s.second_cell) {
      if (std::fabs(s.second - s.first - d) > 1e-8) {
        double value = s.second - s.first;
        side(s.first_cell, [&](int32_t i, int32_t j) {
          block.update_cut_border_length(i, j, orientation, area, value, std::nullopt, &deferred);
        });
      } else if (close_covered) {
        close(s.first_cell);  // an obstacle over one whole side
      }
      return;
    }
    if (close_covered) {
      for (int32_t k = s.first_cell + 1; k <= s.second_cell - 1; ++k) close(k);
    }
    const double ends[2] = {s.first, s.second};
    const int32_t cells[2] = {s.first_cell, s.second_cell};
    for (int32_t e = 0; e < 2; ++e) {
      // The end's side runs from lo to lo + d. An end within 1e-6 below a grid line belongs to
      // the side after the line, which it does not reach: that side is covered whole by the
      // stretch (first end) or not at all (second end).
      const double lo = o + (cells[e] - 1) * d;
      if (s.first <= lo + 1e-8 && s.second >= lo + d - 1e-8) {
        if (close_covered) close(cells[e]);
        continue;
      }
      if (!(ends[e] > lo + 1e-8 && ends[e] < lo + d - 1e-8)) continue;
      double value = ends[e];
      side(cells[e], [&](int32_t i, int32_t j) {
        block.update_cut_border_length(i, j, orientation, area, value, e + 1, &deferred);
      });
    }
  });
  for (const auto& [side, open] : deferred)
    block.mark_cut_side_border_2d_fv(side[0], side[1], side[2]);
#pragma omp flush
}

// The side address of a border of the mesher: the grid line it lies on and the cell along it.
void side_of_border(const MESH_2D_FV& block, const BORDER_VALUES_2D& b, int32_t& i, int32_t& j) {
  const CELL_CENTRE c = b.centre();
  const auto line = [](double v, double o, double d) {
    return static_cast<int32_t>(std::lround((v - o) / d)) + 1;
  };
  if (b.orientation == 1) {
    i = line(c.x, block.origin.x, block.dx);
    j = coordinate_to_index(c.y, block.origin.y, block.dy);
  } else {
    i = coordinate_to_index(c.x, block.origin.x, block.dx);
    j = line(c.y, block.origin.y, block.dy);
  }
}

// Entry p of multiple border m, for a place code (m - 1) 100 + p; null when there is none.
BORDER_FV_2D* sub_border_at(MESH_2D_FV& block, int32_t place) {
  int32_t p = 0, m = 0;
  split_linear_index_2d(place, 100, p, m);
  if (m < 1 || m > block.multiple_borders.count) return nullptr;
  MULTIPLE_BORDER_2D_FV* multiple = block.multiple_borders.items(m);
  if (multiple == nullptr || p < 1 || p > multiple->component_count) return nullptr;
  return multiple->components(p);
}

// The cells that the outline of a polygon crosses, each with the number of crossings of the
// outline with its sides (a crossing counts for the two cells of its side), and the cells
// that hold a vertex (count 0 when no crossing); `vertices` receives the cells that hold a
// vertex or lie beside one.
std::map<std::array<int32_t, 2>, int32_t> outline_cells(const MESH_2D_FV& block,
                                                        const std::vector<PLANE_POINT>& polygon,
                                                        std::set<std::array<int32_t, 2>>& vertices) {
  std::map<std::array<int32_t, 2>, int32_t> cells;
  const double o[2] = {block.origin.x, block.origin.y};
  const double d[2] = {block.dx, block.dy};
  for (size_t k = 0; k < polygon.size(); ++k) {
    const PLANE_POINT& p = polygon[k];
    const PLANE_POINT& q = polygon[(k + 1) % polygon.size()];
    const std::array<int32_t, 2> at{cut_cell_index(p[0], o[0], d[0]),
                                    cut_cell_index(p[1], o[1], d[1])};
    // The cells the vertex lies in or beside: the cell and its neighbours, or, for a vertex on
    // a grid line (placed in the cell after it), the two cells of the line only, whichever
    // way the outline is drawn or mirrored.
    int32_t low[2], high[2];
    for (int32_t a = 0; a < 2; ++a) {
      const bool on_line =
          std::fabs(p[a] - (o[a] + (at[a] - 1) * d[a])) < static_cast<double>(1e-6f);
      low[a] = at[a] - 1;
      high[a] = on_line ? at[a] : at[a] + 1;
    }
    for (int32_t ii = low[0]; ii <= high[0]; ++ii)
      for (int32_t jj = low[1]; jj <= high[1]; ++jj) vertices.insert({ii, jj});
    cells.try_emplace(at, 0);
    // The grid lines of axis a that the edge crosses: line L at o + (L - 1) d, between the
    // cells L - 1 and L of that axis. Only lines 1 to n + 1 bound a cell of the block: an edge
    // that runs far beyond the block costs no more than one across it.
    for (int32_t a = 0; a < 2; ++a) {
      const int32_t b = 1 - a;
      const int32_t last_line = (a == 0 ? block.nbx : block.nby) + 1;
      const double low = std::min(p[a], q[a]), high = std::max(p[a], q[a]);
      const double first = std::max(1.0, std::floor((low - o[a]) / d[a]) + 1.0);
      if (!(first <= last_line)) continue;
      for (auto line = static_cast<int32_t>(first); line <= last_line; ++line) {
        const double x = o[a] + (line - 1) * d[a];
        if (x >= high) break;
        if (x <= low) continue;
        const double y = p[b] + (q[b] - p[b]) * (x - p[a]) / (q[a] - p[a]);
        const int32_t across = cut_cell_index(y, o[b], d[b]);
        for (const int32_t cell : {line - 1, line}) {
          std::array<int32_t, 2> c{};
          c[a] = cell;
          c[b] = across;
          ++cells[c];
        }
      }
    }
  }
  return cells;
}

// An obstacle thinner than a cell that runs across cells leaves each of them one state for the
// water of both its sides, and the water would pass through it. Such an obstacle becomes the
// closed sides between every two neighbouring cells whose centres it separates (the segment
// between the centres meets it): a staircase of whole sides along it, which no water crosses,
// the cell of each centre holding the water on that centre's side. True when the polygon parts
// a cell away from its vertices, (i, j) the first one. Only the cells its outline crosses are
// looked at: a side whose centres the obstacle separates belongs to one of them, or lies
// under the obstacle and is closed already.
bool close_sides_across_thin_obstacle(MESH_2D_FV& block, const VECTOR& vector, int32_t& i,
                                      int32_t& j) {
  const std::vector<PLANE_POINT> polygon = polygon_vertices(vector);
  if (polygon.size() < 3) return false;
  std::set<std::array<int32_t, 2>> vertices;
  const std::map<std::array<int32_t, 2>, int32_t> crossed = outline_cells(block, polygon, vertices);
  const auto has_node = [&](int32_t ii, int32_t jj) {
    return ii >= 1 && jj >= 1 && ii <= block.nbx && jj <= block.nby &&
           node_number_at(block, ii, jj) >= 1;
  };
  const auto corner = [&](int32_t ii, int32_t jj) {
    return PLANE_POINT{block.origin.x + (ii - 1) * block.dx, block.origin.y + (jj - 1) * block.dy};
  };
  bool parted = false;
  for (const auto& [c, count] : crossed) {
    // Two open stretches on a cell's outline need four crossings. A corner of a thicker
    // obstacle that dips into the cell through one side parts it too, its two parts joined
    // around the corner: a vertex in the cell or beside it says so. Thin is a stretch of the
    // outline with no vertex near.
    if (count < 4 || !has_node(c[0], c[1]) || vertices.count(c) > 0) continue;
    const PLANE_POINT a = corner(c[0], c[1]), b = corner(c[0] + 1, c[1] + 1);
    if (polygon_parts_rectangle(polygon, a[0], a[1], b[0], b[1])) {
      parted = true;
      i = c[0];
      j = c[1];
      break;
    }
  }
  if (!parted) return false;
  const auto centre = [&](int32_t ii, int32_t jj) {
    return PLANE_POINT{block.origin.x + (ii - 0.5) * block.dx,
                       block.origin.y + (jj - 0.5) * block.dy};
  };
  // The side between (ii, jj) and its east neighbour lies on vertical line ii + 1, the one
  // with its north neighbour on horizontal line jj + 1.
  const auto close_towards = [&](int32_t ii, int32_t jj, int32_t orientation) {
    const int32_t ni = orientation == 1 ? ii + 1 : ii, nj = orientation == 1 ? jj : jj + 1;
    if (!has_node(ii, jj) || !has_node(ni, nj)) return;
    if (segment_meets_polygon(polygon, centre(ii, jj), centre(ni, nj)))
      block.mark_cut_side_border_2d_fv(ni, nj, orientation);
  };
  // Each side looked at has the crossed cell as one of its two cells: a cell without a node
  // closes nothing, and one far beyond the block has no neighbour index.
  for (const auto& [c, count] : crossed) {
    if (!has_node(c[0], c[1])) continue;
    close_towards(c[0], c[1], 1);
    close_towards(c[0], c[1], 2);
    close_towards(c[0] - 1, c[1], 1);
    close_towards(c[0], c[1] - 1, 2);
  }
  return true;
}

// Two domain outlines (the first vectors of two zones) that come closer than the cells can hold
// apart leave cells that hold the water of both in one state, and sides between them, inside
// the strip, that no outline crosses and that keep their whole length open: the water would
// cross the strip. Each cell goes to the outline that covers the most of it; the sides between
// neighbouring cells of different outlines whose centres the strip separates (the segment
// between the centres leaves every outline) are closed, a staircase of whole sides along the
// strip, which no water crosses, as across an obstacle thinner than a cell. One place per pair
// of outlines: its cell and the two zones.
struct STRIP_PLACE {
  int32_t i = 0, j = 0;
  int32_t first = 0, second = 0;
};

std::vector<STRIP_PLACE> close_sides_across_narrow_strips(MESH_2D_FV& block, ZONES& zones) {
  std::vector<int32_t> zone_of;
  std::vector<std::vector<PLANE_POINT>> outlines;
  for (int32_t z = 1; z <= zones.zones.count; ++z) {
    ZONE& zone = zones.zones.zone(z);
    if (zone.vectors.count < 1 || !zone.vectors.vector(1).used) continue;
    std::vector<PLANE_POINT> polygon = polygon_vertices(zone.vectors.vector(1));
    if (polygon.size() < 3) continue;
    zone_of.push_back(z);
    outlines.push_back(std::move(polygon));
  }
  if (outlines.size() < 2) return {};
  const int32_t nx = block.nbx, ny = block.nby;
  // The outline of each cell with a node, 0 for none: the largest covered area, the first on a
  // tie.
  std::vector<int32_t> owner(static_cast<size_t>(nx) * ny, 0);
  std::vector<float> most(owner.size(), 0.0f);
  const auto at = [nx](int32_t i, int32_t j) { return static_cast<size_t>(j - 1) * nx + (i - 1); };
  for (size_t d = 0; d < outlines.size(); ++d) {
    NOLT_REAL_2D covered;
    covered.init_from_header_real_2d(mesh_grid_header(block));
    covered.reset_values();
    covered.find_cells_in_vector_real_2d(zones.zones.zone(zone_of[d]).vectors.vector(1), 0.0, 0.0,
                                         std::nullopt, true, true);
    for (int32_t j = 1; j <= ny; ++j) {
      for (int32_t i = 1; i <= nx; ++i) {
        const float a = covered.values(i, j);
        if (a > most[at(i, j)] && node_number_at(block, i, j) >= 1) {
          most[at(i, j)] = a;
          owner[at(i, j)] = static_cast<int32_t>(d) + 1;
        }
      }
    }
  }
  const auto centre = [&](int32_t i, int32_t j) {
    return PLANE_POINT{block.origin.x + (i - 0.5) * block.dx, block.origin.y + (j - 0.5) * block.dy};
  };
  std::vector<STRIP_PLACE> places;
  const auto told = [&](int32_t a, int32_t b) {
    for (const STRIP_PLACE& p : places)
      if (p.first == std::min(a, b) && p.second == std::max(a, b)) return true;
    return false;
  };
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) {
      const int32_t mine = owner[at(i, j)];
      if (mine == 0) continue;
      // The east side lies on vertical line i + 1, the north side on horizontal line j + 1.
      for (const int32_t orientation : {1, 2}) {
        const int32_t ni = orientation == 1 ? i + 1 : i, nj = orientation == 1 ? j : j + 1;
        if (ni > nx || nj > ny) continue;
        const int32_t theirs = owner[at(ni, nj)];
        if (theirs == 0 || theirs == mine ||
            !segment_leaves_polygons(outlines, centre(i, j), centre(ni, nj)))
          continue;
        block.mark_cut_side_border_2d_fv(ni, nj, orientation);
        const int32_t a = zone_of[mine - 1], b = zone_of[theirs - 1];
        if (!told(a, b)) places.push_back({i, j, std::min(a, b), std::max(a, b)});
      }
    }
  }
  return places;
}

// A cut side closed after its open length was measured (an opening below the minimum
// conveyance porosity, a side across an obstacle thinner than a cell) becomes walls over its
// whole length on its cells, which take the multiple border's place in their links: its
// initial border stands for the whole side again, and the wall of its closed part measures
// nothing. Kept at its open length, the side would lose its closed part, and the cell, one
// side shorter than the side across from it, would set still water in motion.
void close_closed_cut_sides_whole(MESH_2D_FV& block) {
  for (int32_t p = 1; p <= block.multiple_borders.count; ++p) {
    MULTIPLE_BORDER_2D_FV* m = block.multiple_borders.items(p);
    if (m == nullptr || m->component_count < 1 || m->components(1) == nullptr) continue;
    BORDER_VALUES_2D& b = border_values(*m->components(1));
    if (b.type_code != 14 && b.type_code != 15) continue;
    const double full = b.orientation == 1 ? block.dy : block.dx;
    if (b.length() != nullptr && *b.length() != full) set_border_open_length(b, full);
  }
}

}  // namespace

void MESH_2D_FV::evaluate_cutcell_borders_from_vectors(ZONES& zones) {
  cut_borders.init_list_of_integer();
  for_each_zone_vector(zones, [&](VECTOR& v, bool) {
    if (vector_in_use(v)) evaluate_nbr_cutcell_borders_from_vector(v);
  });
}

void MESH_2D_FV::evaluate_nbr_cutcell_borders_from_vector(VECTOR& vector) {
  if (!vector.used) return;
  const double o_x = origin.x;
  walk_polygon_stretches(*this, vector, [&](const LINE_STRETCH& s) {
    const double o = s.horizontal ? o_x : origin.y;
    const double d = s.horizontal ? dx : dy;
    if (s.first_cell != s.second_cell) {
      if (strictly_inside_cell(s.first, o, d)) record_stretch_side(*this, s, s.first_cell);
      if (strictly_inside_cell(s.second, o, d)) record_stretch_side(*this, s, s.second_cell);
    } else if (std::fabs(s.second - s.first - d) > 1e-8) {
      record_stretch_side(*this, s, s.first_cell);
    }
  });
#pragma omp flush
}

void MESH_2D_FV::update_cutcell_borders_from_vectors(ZONES& zones) {
  for_each_zone_vector(zones, [&](VECTOR& v, bool first) {
    if (!vector_in_use(v)) return;
    if (first) {
      update_length_borders_cutcell_from_intersections_vector(v);
    } else {
      update_length_borders_cutcell_from_vector(v);
    }
  });
  // The obstacles (every vector of a zone after its outline) thinner than a cell.
  bool told = false;
  for_each_zone_vector(zones, [&](VECTOR& v, bool first) {
    int32_t i = 0, j = 0;
    if (first || !vector_in_use(v) || !close_sides_across_thin_obstacle(*this, v, i, j) || told)
      return;
    write_line("WARNING: the cut-cell obstacle \"" + std::string(trim_trailing_blanks(v.name)) +
               "\" is thinner than cell (" + integer_to_text(i) + ", " + integer_to_text(j) +
               ") it crosses: the sides between the cells whose centres it separates are closed");
    told = true;
  });
  for (const STRIP_PLACE& p : close_sides_across_narrow_strips(*this, zones)) {
    const auto outline = [&](int32_t z) {
      return "\"" + std::string(trim_trailing_blanks(zones.zones.zone(z).vectors.vector(1).name)) +
             "\" of zone " + integer_to_text(z);
    };
    write_line("WARNING: the cut-cell outlines " + outline(p.first) + " and " + outline(p.second) +
               " come closer at cell (" + integer_to_text(p.i) + ", " + integer_to_text(p.j) +
               ") than the cells can hold apart: the sides between the cells of one and the cells "
               "of the other are closed");
  }
  nb_cut_borders = multiple_borders.count;
}

void MESH_2D_FV::update_length_borders_cutcell_from_vector(VECTOR& vector) {
  update_lengths_from_polygon(*this, vector, true);
}

void MESH_2D_FV::update_length_borders_cutcell_from_intersections_vector(VECTOR& vector) {
  update_lengths_from_polygon(*this, vector, false);
}

void MESH_2D_FV::update_length_borders_cutcell_from_matrix(const NOLT_REAL_2D& fine) {
  check_cutcell_border_method(cutcell_border_mode);
  for (int32_t k = 1; k <= cut_borders.count; ++k) {
    int32_t s = 0, n = 0;
    split_cut_border_code(cut_borders.values(k), s, n);
    if (s < 1 || s > 4) {
      write_line(" Problem dans update_length_borders_cutcell_from_matrix");
      wait_for_enter();
      continue;
    }
    if (n > active_cell_count || n > static_cast<int32_t>(block_nodes.size())) continue;
    NODE_2D_PURE_WATER* node = block_nodes(n);
    if (node == nullptr) continue;
    BORDER_FV_2D* const sides[4] = {node->left_border(), node->right_border(), node->down_border(),
                                    node->up_border()};
    BORDER_FV_2D* border = sides[s - 1];
    if (border == nullptr || border_values(*border).type_code == 6) continue;
    float opening = no_opening;
    double length = 0.0;
    switch (cutcell_border_mode) {
      case 0:
        compute_length_border_from_mean_local_rows(*border, fine, opening, length);
        break;
      case 1:
        compute_length_border_from_min_local_rows(*border, fine, opening, length);
        break;
      case 2:
        compute_length_border_from_min_semicells(*border, fine, opening, length);
        break;
      default:
        compute_length_border_from_min_cells(*border, fine, opening, length);
        break;
    }
    evaluate_border_porosity(*border, static_cast<double>(opening), length);
  }
  nb_cut_borders = multiple_borders.count;
}

void MESH_2D_FV::update_cut_border_length(int32_t i, int32_t j, int32_t orientation, double area,
                                          double& value, std::optional<int32_t> end,
                                          std::map<std::array<int32_t, 3>, double>* deferred) {
  BORDER_FV_2D* border = nullptr;
  double full = 0.0;
  build_multiple_border_of_side_2d_fv(i, j, orientation, border, full);
  if (border == nullptr) return;
  BORDER_VALUES_2D& b = border_values(*border);
  if (end) {
    const CELL_CENTRE c = b.centre();
    const double q = orientation == 2 ? c.x : c.y;
    if (*end == 1) {
      value = q + full / 2 - value;
    } else if (*end == 2) {
      value = value - (q - full / 2);
    }
  }
  const double* shared = b.length();
  double e = shared != nullptr ? *shared : full;
  const std::array<int32_t, 3> side{i, j, orientation};
  if (deferred != nullptr) {
    if (const auto kept = deferred->find(side); kept != deferred->end()) e = kept->second;
  }
  if (area > 0.0) {
    e += value;
  } else {
    if (area == 0.0) {
      write_line(
          " Un contour dégénere en une ligne. Par déflaut, on prend condidere que la ligne est l "
          "obstacle");
    }
    e -= value;
  }
  if (e < 0.0 || e > full) e -= full * std::floor(e / full);
  if (e < 1e-8) e = full;
  e = std::round(e / 1e-8) * 1e-8;
  // A side on the block's edge is never closed: kept at its full length it would bring the
  // condition it carries in over the whole side. It takes its open length however small.
  if (full * minimum_conveyance_porosity > e && b.type_code != 6) {
    if (deferred != nullptr) {
      (*deferred)[side] = e;
      return;
    }
    mark_cut_side_border_2d_fv(i, j, orientation);
  } else {
    if (deferred != nullptr) deferred->erase(side);
    set_border_open_length(b, e);
  }
}

void MESH_2D_FV::evaluate_border_porosity(BORDER_FV_2D& border, double opening, double full) {
  BORDER_VALUES_2D& b = border_values(border);
  const int32_t place = b.side_links().multiple_position[0];
  if (full * minimum_conveyance_porosity > opening) {
    BORDER_FV_2D* acted = place != 0 ? sub_border_at(*this, place) : &border;
    if (acted != nullptr) classify_cutcell_border_type(*acted);
  } else if (std::fabs(full - opening) > full_opening_tolerance) {
    BORDER_FV_2D* acted = &border;
    if (place != 0) {
      acted = sub_border_at(*this, place);
    } else {
      // The side becomes a multiple border whose first sub-border is this border.
      int32_t i = 0, j = 0;
      side_of_border(*this, b, i, j);
      BORDER_FV_2D* initial = nullptr;
      double size = 0.0;
      build_multiple_border_of_side_2d_fv(i, j, b.orientation, initial, size);
    }
    if (acted != nullptr) set_border_open_length(border_values(*acted), opening);
  } else {
    write_line(" Erreur dans evaluation porosite de bord");
  }
}

void MESH_2D_FV::classify_cutcell_border_type(BORDER_FV_2D& border) {
  const auto computed = [](const NODE_2D_FV* n) {
    return n != nullptr && static_cast<const NODE_2D_PURE_WATER*>(n)->used;
  };
  border_values(border).type_code =
      computed(border.first_node()) && computed(border.second_node()) ? 15 : 14;
}

void MESH_2D_FV::add_impervious_border_to_cutcell_borders() {}

void MESH_2D_FV::apply_cutcells_from_file() {
  const std::string path = join_path(directory, "cutcell.vec");
  if (file_exists(path)) {
    ZONES zones;
    read_cutcell_outlines(*this, path, zones);
    update_cutcell_borders_from_vectors(zones);
  } else if (cutcell_zones != nullptr) {
    prepare_cutcell_outlines(*this, *cutcell_zones, lent_cutcell_outlines);
    update_cutcell_borders_from_vectors(*cutcell_zones);
  } else {
    const std::unique_ptr<NOLT_REAL_2D> fine = read_cutcell_source_array();
    update_length_borders_cutcell_from_matrix(*fine);
  }
  close_closed_cut_sides_whole(*this);
  if (limit_conveyance_porosity) {
    for (int32_t k = 1; k <= cutcell_nodes.count; ++k) {
      static_cast<NODE_2D_PURE_WATER&>(cutcell_nodes.at(k)).compute_node_border_weights();
    }
  }
  for (int32_t k = 1; k <= cutcell_nodes.count; ++k) {
    static_cast<NODE_2D_PURE_WATER&>(cutcell_nodes.at(k)).accumulate_node_border_values();
  }
}

void MESH_2D_FV::evaluate_cutcell_borders_from_matrix() {
  if (file_exists(join_path(directory, "cutcell.vec")) || cutcell_zones != nullptr) return;
  check_cutcell_border_method(cutcell_border_mode);
  const std::unique_ptr<NOLT_REAL_2D> source = read_cutcell_source_array();
  evaluate_nbr_cutcell_borders_from_matrix(*source);
}

void MESH_2D_FV::evaluate_nbr_cutcell_borders_from_matrix(const NOLT_REAL_2D& source) {
  check_cutcell_border_method(cutcell_border_mode);
  cut_borders.init_list_of_integer();
  const int32_t nodes = std::min<int32_t>(active_cell_count, static_cast<int32_t>(block_nodes.size()));
  for (int32_t k = 1; k <= nodes; ++k) {
    const NODE_2D_PURE_WATER* node = block_nodes(k);
    if (node == nullptr) continue;
    const CELL_CENTRE c = node->centre();
    const int32_t n = node_number_at(*this, node->i, node->j);
    const auto record = [&](int32_t s, bool vertical, double line, double centre) {
      const float v = measure_side_opening(source, cutcell_border_mode, vertical, line, centre, dx, dy);
      const double full = vertical ? dy : dx;
      if (v != no_opening && std::fabs(full - static_cast<double>(v)) > full_opening_tolerance) {
        ++nb_cut_borders;
        cut_borders.add_to_list_of_integer(cut_border_code(s, n));
      }
    };
    record(1, true, c.x - dx / 2, c.y);
    record(3, false, c.y - dy / 2, c.x);
    if (node_number_at(*this, node->i + 1, node->j) == 0) record(2, true, c.x + dx / 2, c.y);
    if (node_number_at(*this, node->i, node->j + 1) == 0) record(4, false, c.y + dy / 2, c.x);
  }
}

}  // namespace nolt
