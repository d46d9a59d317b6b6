// Border nodes of a finite-difference grid on the crossings of its boundary polylines with the
// centre lines, and the move of the active domain of an existing node set to a polygon.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "mesh/grids/fd_grids.hpp"

namespace nolt {

namespace {

constexpr double crossing_tolerance = 1e-8;

using Link = NODE_FD* NODE_FD::*;

// The number of a crossing's node, kept in its list record and in its polyline record.
void store_node_number(SEGMENT_PTR& crossing, int32_t number) {
  crossing.second_number = number;
  if (crossing.partner != nullptr) crossing.partner->second_number = number;
}

bool is_cell_kind(const NODE_FD& node) { return node.status == 0 || node.status == 1; }

// Clears a's link towards b and b's link back, when they are joined that way.
void unlink(NODE_FD& a, Link towards, Link back) {
  NODE_FD* b = a.*towards;
  if (b == nullptr) return;
  if (b->*back == &a) b->*back = nullptr;
  a.*towards = nullptr;
}
// The same for the links by number (NODE_FD::neighbour).
void unlink(NODE_FD& a, int32_t towards, int32_t back) {
  NODE_FD* b = a.neighbour(towards);
  if (b == nullptr) return;
  if (b->neighbour(back) == &a) b->set_neighbour(back, nullptr);
  a.set_neighbour(towards, nullptr);
}

// One row (along x) or column (along y) of centres: the cells met along it and the two links
// that point down and up the line.
struct CENTRE_LINE {
  MESH_2D_FD& grid;
  bool row;
  int32_t line;

  double origin() const { return row ? grid.origin.x : grid.origin.y; }
  double size() const { return row ? grid.dx : grid.dy; }
  int32_t cells() const { return row ? grid.nbx : grid.nby; }
  double centre(int32_t t) const { return origin() + (t - 0.5) * size(); }
  double along(const SEGMENT_PTR& s) const { return row ? s.vertex->x : s.vertex->y; }
  Link down() const { return row ? &NODE_FD::west : &NODE_FD::south; }
  Link up() const { return row ? &NODE_FD::east : &NODE_FD::north; }
  bool active(int32_t t) const {
    if (t < 1 || t > cells()) return false;
    return row ? grid.MESH_2D::nap(t, line) != 0 : grid.MESH_2D::nap(line, t) != 0;
  }
  NODE_2D_FD* node(int32_t t) const { return row ? grid.cell_node(t, line) : grid.cell_node(line, t); }
  // Along a row a crossing lies on a centre below the tolerance, along a column up to it.
  bool on_centre(double distance) const {
    return row ? distance < crossing_tolerance : distance <= crossing_tolerance;
  }
};

}  // namespace

void MESH_2D_FD::create_border_nodes_2d_fd() {
  int32_t acquired = 0;
  const auto acquire = [&](SEGMENT_PTR& crossing) -> NODE_2D_FD& {
    NODE_2D_FD* node = nullptr;
    if (free_border_nodes.count > 0) {
      // Last in, first out.
      node = &free_border_nodes.at(free_border_nodes.count);
      --free_border_nodes.count;
    } else {
      border_node_holders.push_back(std::make_unique<NODE_2D_FD>());
      node = border_node_holders.back().get();
      node->reset_node_flags_2d_fd();
      node->owner_grid = this;
      border_node_store.add_node_to_list_2d_fd(*node);
    }
    all_nodes.add_node_to_list_2d_fd(*node);
    node->number = all_nodes.count;
    store_node_number(crossing, node->number);
    node->status = 255;
    node->set_tag(static_cast<uint8_t>(crossing.tag & 0xff));
    node->set_place(crossing.vertex->x, crossing.vertex->y);
    ++acquired;
    return *node;
  };

  // A crossing on the centre of cell t: the cell's node stands for the border node and leaves
  // the cell outside (towards `outward`) unlinked. A centre without a node gets a border node
  // of its own, so that the boundary chain stays closed.
  const auto take_role = [&](const CENTRE_LINE& l, SEGMENT_PTR& crossing, int32_t t,
                             int32_t outward) {
    NODE_2D_FD* n = l.node(t);
    if (n == nullptr) {
      acquire(crossing);
      return;
    }
    const Link out = outward < 0 ? l.down() : l.up();
    const Link in = outward < 0 ? l.up() : l.down();
    n->status = 255;
    n->set_tag(static_cast<uint8_t>(crossing.tag & 0xff));
    store_node_number(crossing, n->number);
    if (n->*out != nullptr && !l.active(t + outward)) unlink(*n, out, in);
    if (n->*in != nullptr && (n->*in)->status == 0) (n->*in)->status = 1;
  };

  const auto pass_line = [&](const CENTRE_LINE& l, VECTOR& crossings) {
    const Link down = l.down();
    const Link up = l.up();
    for (SEGMENT_PTR* e = crossings.first_segment; e != nullptr && e->next != nullptr;
         e = e->next->next) {
      SEGMENT_PTR* f = e->next;
      if (e->vertex == nullptr || f->vertex == nullptr) continue;
      const double a = l.along(*e);
      const double b = l.along(*f);
      const int32_t k = coordinate_to_index(a, l.origin(), l.size());
      const int32_t m = coordinate_to_index(b, l.origin(), l.size());
      const int32_t first = l.centre(k) - a < -crossing_tolerance ? k + 1 : k;
      const int32_t last = l.centre(m) - b > crossing_tolerance ? m - 1 : m;

      if (!l.on_centre(std::fabs(l.centre(k) - a))) {
        NODE_2D_FD* border = nullptr;
        const SEGMENT_PTR* p = e->previous;
        if (p != nullptr && p->vertex != nullptr && e->vertex->is_same_vertex(*p->vertex) &&
            p->second_number >= 1 && p->second_number <= all_nodes.count) {
          // The exit of the interval before, at the same point: one node serves both.
          border = &all_nodes.at(p->second_number);
          e->second_number = border->number;
        } else {
          border = &acquire(*e);
        }
        if (NODE_2D_FD* n = l.active(first) ? l.node(first) : nullptr) {
          if (n->*down != nullptr && (n->*down)->*up == n) (n->*down)->*up = nullptr;
          border->*up = n;
          n->*down = border;
          if (n->status == 0) n->status = 1;
        }
      } else {
        take_role(l, *e, k, -1);
      }

      if (!l.on_centre(std::fabs(l.centre(m) - b))) {
        NODE_2D_FD& border = acquire(*f);
        if (NODE_2D_FD* n = l.active(last) ? l.node(last) : nullptr) {
          // A border node already beyond the last cell keeps its link.
          if (n->*up == nullptr || is_cell_kind(*(n->*up))) {
            if (n->*up != nullptr && (n->*up)->*down == n) (n->*up)->*down = nullptr;
            border.*down = n;
            n->*up = &border;
          }
          if (n->status == 0) n->status = 1;
        }
      } else {
        take_role(l, *f, m, 1);
      }
    }
  };

  const int32_t rows = std::min<int32_t>(nby, static_cast<int32_t>(row_crossings.size()));
  const int32_t columns = std::min<int32_t>(nbx, static_cast<int32_t>(column_crossings.size()));
  for (int32_t j = 1; j <= rows; ++j) {
    pass_line(CENTRE_LINE{*this, true, j}, row_crossings[static_cast<size_t>(j - 1)]);
  }
  for (int32_t i = 1; i <= columns; ++i) {
    pass_line(CENTRE_LINE{*this, false, i}, column_crossings[static_cast<size_t>(i - 1)]);
  }

  // Chaining along the polylines, through the numbers the polyline records carry. A record
  // without a node leaves that link unset.
  const auto node_numbered = [&](const SEGMENT_PTR* r) -> NODE_2D_FD* {
    if (r == nullptr || r->second_number < 1 || r->second_number > all_nodes.count) return nullptr;
    return &all_nodes.at(r->second_number);
  };
  const auto chain = [&](VECTOR& crossings) {
    for (SEGMENT_PTR* e = crossings.first_segment; e != nullptr && e->next != nullptr;
         e = e->next->next) {
      SEGMENT_PTR* f = e->next;
      if (e->vertex == nullptr || f->vertex == nullptr || e->vertex->is_same_vertex(*f->vertex)) {
        continue;
      }
      for (const SEGMENT_PTR* c : {e, f}) {
        const SEGMENT_PTR* p = c->partner;
        NODE_2D_FD* node = p != nullptr ? node_numbered(p) : nullptr;
        if (node == nullptr) continue;
        if (NODE_2D_FD* before = node_numbered(p->previous)) node->set_neighbour_5(before);
        if (NODE_2D_FD* after = node_numbered(p->next)) node->set_neighbour_6(after);
      }
    }
  };
  for (int32_t j = 1; j <= rows; ++j) chain(row_crossings[static_cast<size_t>(j - 1)]);
  for (int32_t i = 1; i <= columns; ++i) chain(column_crossings[static_cast<size_t>(i - 1)]);

  nb_border_nodes = acquired;
  all_node_total = acquired + nb_cell_nodes;
}

std::shared_ptr<VECTOR> MESH_2D_FD::restrict_nodes_to_polygon_2d_fd(const VECTOR& polygon) {
  const int32_t nx = std::max(nbx, 0);
  const int32_t ny = std::max(nby, 0);
  Array2<int8_t> previous_mask(nx, ny);
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) previous_mask(i, j) = MESH_2D::nap(i, j) != 0 ? 1 : 0;
  }
  const int32_t previous_cell_nodes = nb_cell_nodes;

  HEADER_NOLT_ARRAY header = get_mesh_header();
  std::shared_ptr<VECTOR> outline =
      polygon.intersect_vectors(header, row_crossings, column_crossings, true, true,
                                crossing_tolerance);
  crossing_outline = outline;
  fill_nap_mask();  // clears the mask and the codes first
  nb_cell_nodes = active_cell_count;

  // +1 entered, -1 left.
  Array2<int8_t> change(nx, ny);
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) {
      change(i, j) = static_cast<int8_t>((MESH_2D::nap(i, j) != 0 ? 1 : 0) - previous_mask(i, j));
    }
  }
  // The node set is made once, for the domain read with the mask: a cell outside it has no
  // node to bring in.
  for (int32_t i = 1; i <= nx; ++i) {
    for (int32_t j = 1; j <= ny; ++j) {
      if (change(i, j) == 1 && cell_node(i, j) == nullptr) {
        stop("The cell (" + std::to_string(i) + ", " + std::to_string(j) +
             ") enters the domain but has no node");
      }
    }
  }

  // Border nodes of the previous domain out of use, from the end of the list. The cell node
  // that faced one takes the cell beyond it back as its neighbour.
  struct SIDE {
    Link own;
    Link facing;
    int32_t di;
    int32_t dj;
  };
  const std::array<SIDE, 4> sides{{{&NODE_FD::west, &NODE_FD::east, 1, 0},
                                   {&NODE_FD::east, &NODE_FD::west, -1, 0},
                                   {&NODE_FD::north, &NODE_FD::south, 0, -1},
                                   {&NODE_FD::south, &NODE_FD::north, 0, 1}}};
  while (all_nodes.count > previous_cell_nodes && all_nodes.count > 0) {
    NODE_2D_FD& w = all_nodes.at(all_nodes.count);
    for (const SIDE& side : sides) {
      NODE_FD* d = w.*side.own;
      if (d == nullptr) continue;
      NODE_2D_FD* beyond = cell_node(d->i + side.di, d->j + side.dj);
      d->*side.facing = beyond;
      if (beyond != nullptr) beyond->*side.own = d;
      w.*side.own = nullptr;
      // A cell node that stood for a border node (a corner on a centre line) keeps its kind, so
      // that the pass below links it to every neighbouring cell again: its links towards the
      // cells then outside were cleared and would stay so when those cells come back.
      if (!is_cell_kind(*d)) continue;
      const bool inside = d->i >= 1 && d->j >= 1 && d->i <= nbx && d->j <= nby;
      d->status = inside && MESH_2D::border_codes(d->i, d->j) == 0 ? 0 : 1;
    }
    unlink(w, node_link_5, node_link_6);
    unlink(w, node_link_6, node_link_5);
    w.set_tag(0);
    // A node that designates no value has none to mark.
    if (double* designated = w.value_ref()) *designated = 99999.0;
    w.set_place(0.0, 0.0);
    w.number = -1;
    w.set_equation_number(0);
    free_border_nodes.add_node_to_list_2d_fd(w);
    --all_nodes.count;
  }

  // Cell nodes that served as border nodes go back to the grid's links; those of cells that
  // left free their positions.
  std::vector<int32_t> free_positions;
  free_positions.reserve(500);
  const std::array<SIDE, 4> grid_sides{{{&NODE_FD::west, &NODE_FD::east, -1, 0},
                                        {&NODE_FD::east, &NODE_FD::west, 1, 0},
                                        {&NODE_FD::north, &NODE_FD::south, 0, 1},
                                        {&NODE_FD::south, &NODE_FD::north, 0, -1}}};
  for (int32_t k = 1; k <= all_nodes.count; ++k) {
    NODE_2D_FD& w = all_nodes.at(k);
    if (!is_cell_kind(w)) {
      for (const SIDE& side : grid_sides) {
        NODE_2D_FD* n = cell_node(w.i + side.di, w.j + side.dj);
        w.*side.own = n;
        if (n != nullptr) n->*side.facing = &w;
      }
      unlink(w, node_link_5, node_link_6);
      unlink(w, node_link_6, node_link_5);
      w.status = 0;
      w.set_tag(0);
    }
    if (w.i >= 1 && w.j >= 1 && w.i <= nx && w.j <= ny && change(w.i, w.j) == -1) {
      free_positions.push_back(k);
      w.number = -1;
    }
  }

  // Cells that entered take the freed positions, the largest first, then the end of the list.
  for (int32_t i = 1; i <= nx; ++i) {
    for (int32_t j = 1; j <= ny; ++j) {
      if (change(i, j) != 1) continue;
      NODE_2D_FD& g = *cell_node(i, j);
      if (free_positions.empty()) {
        all_nodes.add_node_to_list_2d_fd(g);
        g.number = all_nodes.count;
      } else {
        const int32_t p = free_positions.back();
        free_positions.pop_back();
        all_nodes.set_item(p, &g);
        g.number = p;
      }
    }
  }

  // Positions still free are filled from the end of the list, the smallest first.
  size_t next_free = 0;
  while (next_free < free_positions.size()) {
    if (all_nodes.count == free_positions.back()) {
      --all_nodes.count;
      free_positions.pop_back();
    } else {
      const int32_t p = free_positions[next_free++];
      NODE_2D_FD& moved = all_nodes.at(all_nodes.count);
      all_nodes.set_item(p, &moved);
      moved.number = p;
      --all_nodes.count;
    }
  }

  create_border_nodes_2d_fd();
  return outline;
}

}  // namespace nolt
