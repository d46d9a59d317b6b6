#pragma once
// Triangulated surfaces: shared vertices, triangles that reference three of them, growable
// triangle lists and, per vertex, the list of the triangles around it. A surface interpolates
// its elevations onto the cells of a gridded array, gives each of its vertices a Voronoi cell
// and draws itself.
//
// Ownership. A triangle never owns its corners; a triangle list owns its triangles (its release
// destroys them) unless the list is cleared entry by entry first, as the per-vertex lists are.
// A surface only references its vertices, and its release drops the references; vertices the
// surface made itself (triangulation, file readers) stay valid until the surface is destroyed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "core/drawable/opengl_item.hpp"
#include "core/vertex/vertex.hpp"

namespace nolt {

class HEADER_NOLT_ARRAY;
class NOLT_REAL_2D;
class VECTOR;
class ZONE;
class ZONES;

class TRIANGLE : public OPENGL_ITEM {
 public:
  void plot(const PLOT_OPTIONS&) override { draw_triangle_gl(); }

  // When active: the unit normal (c2 - c1) x (c3 - c2) and the three corners as one triangle.
  virtual void draw_triangle_gl() const;
  // z of the point becomes the plane's value when (x, y) lies in the closed triangle (no
  // tolerance); a point outside, or a triangle of no area, leaves it unchanged.
  virtual void interpolate_in_triangle(VERTEX& point) const;
  // The mean of the corners: three coordinates when corner1 has three, else two (z 0).
  virtual VERTEX compute_triangle_centroid() const;
  // The centre of the circle through the corners (two coordinates); none when they are
  // collinear.
  virtual std::optional<VERTEX> compute_circumcentre() const;
  // active becomes whether the centroid lies inside the closed polygon.
  virtual void select_triangle_in_polygon(VECTOR& polygon);
  // z of the point becomes the plane's value wherever the point lies.
  virtual void extrapolate_plane_of_triangle(VERTEX& point) const;
  // True when the triangles share exactly two corner objects.
  virtual bool is_neighbour_triangle(const TRIANGLE& other) const;
  // The number of corners shared with the other triangle; with two, first and second are the
  // shared ones in this triangle's order and unshared its third corner.
  virtual int32_t find_common_vertices(const TRIANGLE& other, VERTEX*& first, VERTEX*& second,
                                       VERTEX*& unshared) const;
  // True when b follows a in the cyclic corner order.
  virtual bool has_directed_edge(const VERTEX* a, const VERTEX* b) const;
  // Signed area, positive for counter-clockwise corners; its absolute value unless `absolute`
  // is false.
  virtual double compute_triangle_area(std::optional<bool> absolute = std::nullopt) const;

  VERTEX* corner1 = nullptr;
  VERTEX* corner2 = nullptr;
  VERTEX* corner3 = nullptr;
  bool active = true;  // drawn only when true

 private:
  friend class DYNAMIC_LIST_OF_TRIANGLES;
  // Made in a block of its list (append_new_triangle), freed with the block.
  bool in_block_ = false;

 public:
  int32_t num = 0;  // position in its surface, set with the per-vertex lists
};

// One reference to a triangle (may be null).
struct LIST_OF_TRIANGLES {
  TRIANGLE* triangle = nullptr;
};

class DYNAMIC_LIST_OF_TRIANGLES {
 public:
  DYNAMIC_LIST_OF_TRIANGLES() = default;
  DYNAMIC_LIST_OF_TRIANGLES(const DYNAMIC_LIST_OF_TRIANGLES&) = delete;
  DYNAMIC_LIST_OF_TRIANGLES& operator=(const DYNAMIC_LIST_OF_TRIANGLES&) = delete;
  virtual ~DYNAMIC_LIST_OF_TRIANGLES() { finalize_list_of_triangles(); }

  // nb grows by n; when the capacity is then short it grows by max(n, increment), the entries
  // in use kept in order. The new entries hold nothing until stored.
  virtual void extend_list_of_triangles(int32_t n);
  // Stores the reference in a new last entry; the list now owns the triangle (from new).
  virtual void append_triangle(TRIANGLE* triangle);
  // A new triangle over the three shared vertices, each of which counts one more user. The
  // triangles made here are allocated together, a list increment at a time.
  virtual void append_new_triangle(VERTEX& first, VERTEX& second, VERTEX& third);
  // A new triangle over new copies of the three points; no counter changes. The copies belong
  // to the list and live as long as it does.
  virtual void append_triangle_from_points(const VERTEX& p, const VERTEX& q, const VERTEX& r);
  // Stores the increment (1024 when absent), nb and capacity 0, and a one-entry array; the
  // triangles referenced before are not destroyed.
  virtual void init_list_of_triangles(std::optional<int32_t> increment = std::nullopt);
  // Destroys every referenced triangle (its corners count one user less), frees the array;
  // nb and capacity 0, the increment kept.
  virtual void free_triangles_in_list();
  // The release of a list that goes: the same as free_triangles_in_list.
  void finalize_list_of_triangles() { free_triangles_in_list(); }
  // Entries 1..nb forgotten without destroying anything, the array kept (lists that only
  // reference triangles owned elsewhere).
  void clear_triangle_references();

  TRIANGLE& triangle(int32_t i) const { return *triangles(i).triangle; }

  Array1<LIST_OF_TRIANGLES> triangles;
  int32_t increment = 1024;
  int32_t nb = 0;
  int32_t nb_allocated = 0;

 private:
  // A triangle of the next block not handed out yet; a new block holds `increment` of them.
  TRIANGLE* next_block_triangle();

  std::vector<std::unique_ptr<VERTEX>> copied_points_;
  std::vector<std::unique_ptr<TRIANGLE[]>> blocks_;
  int32_t block_size_ = 0;
  int32_t block_used_ = 0;
};

// The cells i1..i2 (columns) and j1..j2 (rows) of a grid of nbx x nby cells of dx x dy from
// (ox, oy) that the bounding box of the triangle covers, clamped to the grid; empty (i1 > i2
// or j1 > j2) when the box misses it.
struct CELL_RANGE {
  int32_t i1 = 1, i2 = 0, j1 = 1, j2 = 0;
};
CELL_RANGE triangle_cell_range(const TRIANGLE& t, int32_t nbx, int32_t nby, double dx, double dy,
                               double ox, double oy);

// init_list_of_triangles with the increment 1024.
void init_list_of_triangles_default(DYNAMIC_LIST_OF_TRIANGLES& list);

class SURFACE : public OPENGL_ITEM {
 public:
  SURFACE() = default;
  SURFACE(const SURFACE&) = delete;
  SURFACE& operator=(const SURFACE&) = delete;
  ~SURFACE() override { finalize_surface(); }

  void plot(const PLOT_OPTIONS&) override { draw_surface_gl(); }

  // Grey, then every active triangle as draw_triangle_gl draws it.
  virtual void draw_surface_gl() const;
  // The text file named by filename: N, N lines x y z, T, T lines of three vertex positions.
  // Replaces both lists. A missing, short or malformed file, or a position outside 1..N, stops
  // with the file name and the record.
  virtual void read_surface_text();
  // Writes the text file named by filename (whole, through a temporary).
  virtual void write_surface_text();
  // The binary file (vertex records of 26 bytes, triangle records of 12), named by `name` when
  // given (it becomes filename) or by filename.
  virtual void write_surface_binary(std::optional<std::string_view> name = std::nullopt);
  // Rebuilds the surface from a binary file written by write_surface_binary; a file whose
  // counts do not match its size, or a position outside 1..N, stops.
  virtual void read_surface_binary(std::optional<std::string_view> name = std::nullopt);
  // Every cell whose centre lies in a triangle takes the triangle's plane value, triangles in
  // list order (the last containing one wins); the array's own frame, its translation left out.
  virtual void interpolate_surface_on_grid(NOLT_REAL_2D& array) const;
  // select_triangle_in_polygon on every triangle.
  virtual void select_triangles_in_polygon(VECTOR& polygon);
  // Triangle j gets num j; vertex k's list (at its num) references the triangles around it in
  // list order. Lists built before are dropped first.
  virtual void build_vertex_triangle_lists();
  // One closed counter-clockwise cell per vertex, in vertex order (the three corners' order
  // for a single triangle): its Voronoi cell cut to the grid's rectangle. The cells go to new
  // zones of `zones`, or else to `zone`, named "Voronoï Diagram" (so is `zone` when given).
  virtual void build_voronoi_diagram(const HEADER_NOLT_ARRAY& header, ZONE* zone = nullptr,
                                     ZONES* zones = nullptr);
  // The river bed of one reach: section_a upstream, section_b the next section, the bank pieces
  // running from section_a to section_b (vertices with three coordinates). Each pair is given
  // vertices at the same relative positions first; pairs whose counts still differ print
  // "Inonsistent vectors -- Retry !" and leave the surface as it was. Otherwise the surface
  // holds one row of vertices per bank vertex and one column per section vertex, the
  // elevations blended from section_a to section_b along the left bank, and two triangles per
  // quadrilateral.
  virtual void build_surface_from_vectors(VECTOR& section_a, VECTOR& section_b, VECTOR& left_bank,
                                          VECTOR& right_bank);
  // Destroys the triangles, drops the vertex references and the per-vertex lists; filename
  // is kept.
  virtual void free_surface_contents();
  void finalize_surface() { free_surface_contents(); }

  // n new vertices held by the surface itself until it is destroyed (triangulation, readers).
  VERTEX* make_surface_vertices(int32_t n);

  DYNAMIC_LIST_OF_VERTEX vertices;
  DYNAMIC_LIST_OF_TRIANGLES triangles;
  // One list per vertex once built (null before); vertex k's list is at its num.
  std::unique_ptr<Array1<DYNAMIC_LIST_OF_TRIANGLES>> triangles_of_vertex;
  std::string filename;

 private:
  std::vector<std::unique_ptr<VERTEX[]>> made_vertices_;
};

}  // namespace nolt
