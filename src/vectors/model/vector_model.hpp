#pragma once
// The vertex, vector and zone model: polylines and polygons as doubly linked chains of segment
// records over shared vertices, vectors and vertices that carry named values, named groups of
// vectors (zones), the zone set of one vector file, and the growable reference lists between
// them.
//
// Ownership. Every object lives on the heap and is shared by reference:
// - a vector owns the records of its chain, and the records it took out of the chain without
//   freeing them (they stay valid, marked `removed`, until the vector goes);
// - a vertex made by a vector operation is freed with the last record that designates it
//   (VERTEX::owned_by_records); a caller's own vertex is never freed here;
// - vectors, vectors with values and zones count the lists that hold them (`ref_count`); an
//   object appended to such a list must come from `new`, and the last holder frees it;
// - vertex lists and lists of vertices with values hold plain references and free nothing.
// Nothing here is locked: a zone set and all it holds is used by one thread at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "core/drawable/opengl_item.hpp"
#include "core/palette/palette.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/vertex/vertex.hpp"

namespace nolt {

class VECTOR;
class ZONE;
class ZONES;
class DYNAMIC_LIST_OF_INTEGER;
class SORT_GRID;
class DYNAMIC_LIST_OF_CHARACTER;
class DYNAMIC_SET_OF_DOUBLE;
class DYNAMIC_SET_OF_INTEGERS;
class DYNAMIC_LIST_OF_INTEGER;
class DYNAMIC_LIST_OF_DOUBLE;
class VectorFileLines;
class DYNAMIC_LIST_OF_DOUBLE;
class HEADER_NOLT_ARRAY;

// One junction of a tree network: the signed end indices of the branch ends that meet there.
struct TREE_NODE {
  Array1<int32_t> ends;  // 1..nb_ends
  int32_t nb_ends = 0;
  int32_t position = 0;  // position in its tree's node list
};

// One link of a vector's chain. Record k designates the k-th vertex of its vector; segment k
// runs from its vertex to the vertex of its `next` record.
class SEGMENT_PTR {
 public:
  // Records come from large pages of records only (record_pool.cpp): a chain walked in any
  // order then stays within few pages, and within the address translations the processor
  // keeps.
  static void* operator new(size_t size);
  static void operator delete(void* record, size_t size) noexcept;

  VERTEX* vertex = nullptr;     // the segment's start; shared with other records and vectors
  SEGMENT_PTR* next = nullptr;  // in a closed vector the last record's next is the first
  SEGMENT_PTR* previous = nullptr;
  SEGMENT_PTR* partner = nullptr;  // a record of another vector matched with this one
  uint8_t removed = 0;            // 255: unlinked from its chain but not freed
  bool edge_valid = true;             // false: the step to the next record is a gap, not an edge
  // Crossing outlines made by the grid cut: what the outline does between this crossing and the
  // next one. 0: not known (an outline made otherwise); else kCrossingLinkKnown, with
  // kCrossingLinkAlongRow or kCrossingLinkAlongColumn when it stays on this crossing's row or
  // column centre line all the way.
  uint8_t crossing_link = 0;
  static constexpr uint8_t kCrossingLinkAlongRow = 1;
  static constexpr uint8_t kCrossingLinkAlongColumn = 2;
  static constexpr uint8_t kCrossingLinkKnown = 4;
  // Crossing outlines made by the grid cut: on which side of the vertical (x) and horizontal
  // (y) line through this record's point the polygon lies just before and just after it, past
  // any stretch along the line: two bits each, 0 not known, 1 below, 2 above; column before,
  // column after, row before, row after, from the lowest bits.
  uint8_t crossing_sides = 0;
  // And whether it comes to the point, or leaves it, along the line (from or to another point of
  // it), and whether the point opens or closes a ring behind a ring jump.
  uint8_t crossing_along = 0;
  static constexpr uint8_t kAlongColumnBefore = 1;
  static constexpr uint8_t kAlongColumnAfter = 2;
  static constexpr uint8_t kAlongRowBefore = 4;
  static constexpr uint8_t kAlongRowAfter = 8;
  static constexpr uint8_t kOpensRing = 16;
  static constexpr uint8_t kClosesRing = 32;
  double length = 0.0;            // length of the segment to the next vertex
  double sort_key = 0.0;          // curvilinear abscissa of the vertex, or the sort key
  int32_t position = 0;             // running number of the vertex
  int32_t tag = 0;               // the owning vector's tag when the record was made
  int32_t second_number = 0;
  int32_t zone_number = 1;
  int32_t vector_number = 0;  // position of its vector in its zone's list, set by the sort grid

  // Stores the distance from this record's vertex to the next one's: |dx| for dimension 1, the
  // plane distance for 2, the distance in space otherwise; by default the dimension of this
  // record's vertex. A record without a next record (or without vertices) has length 0.
  void compute_segment_length(std::optional<int32_t> nb_coordinates = std::nullopt);
  // Unit normal (dy / L, -dx / L) to the right of the segment, for a two-coordinate start
  // vertex and a positive length; (0, 0) otherwise.
  std::array<double, 2> get_segment_normal();
  // Unit direction of the segment after recomputing its length: in the plane for dimension 2,
  // in space for 3; (0, 0, 0) for dimension 1 or a segment of length 0.
  std::array<double, 3> get_segment_direction();
  // Walking forward from this record's next one: true when p is met before q (q is tested first
  // at each record). The walk ends, false, at the end of an open chain or once it has come
  // back to this record in a ring.
  bool comes_before(const SEGMENT_PTR* p, const SEGMENT_PTR* q) const;
  // Unlinks this record from its neighbours (closing the gap) and links it just after, or just
  // before, the anchor. The vector's ends and counts are not changed.
  void move_record_after(SEGMENT_PTR& anchor);
  void move_record_before(SEGMENT_PTR& anchor);
  // Turn tests of this record's vertex A, the next one's B and C (the vertex after B, or that of
  // `s`): true when the turn is none or is `sense` (same_rotation), none or not `sense`
  // (add_point_for_rebroussement). A chain too short for C is reported and gives false.
  bool same_rotation(int8_t sense, double tolerance = 0.0) const;
  bool same_rotation_for_seg_next_to_inclusion(int8_t sense, const SEGMENT_PTR& s,
                                               double tolerance = 0.0) const;
  bool add_point_for_rebroussement(int8_t sense, double tolerance) const;
  bool add_point_for_rebroussement_for_seg_next_to_inclusion(int8_t sense, double tolerance,
                                                             const SEGMENT_PTR& s) const;
  // Whether the end B of this record's edge, lying on a centre line (o: the line coordinate
  // minus the start's, b: B's coordinates, axis_factor 0 for a row line y = c, 1 for a column
  // line x = c) counts as a crossing, from the edge after B: yes where the outline touches the
  // line and turns back, or where it runs along the line and does not turn the way `sense`
  // gives; no where it crosses (the next edge counts B as its start). o and q (the next
  // point's offset across the line) come back as 0 within the tolerance. Without an edge after
  // B, B counts.
  bool crossing_at_segment_end(double& o, const VERTEX& b, int32_t axis_factor, double tolerance,
                               int8_t sense, double& q) const;

  // The vector that keeps this record while it is out of any chain (model bookkeeping).
  VECTOR* keeper = nullptr;
  // Whether this record counts as one of its vertex's users: a record taken out of its chain
  // without being freed stops counting (it is then one of the vertex's nb_detached).
  bool counts_vertex = true;
};

// Display attributes, first attribute line of a vector file.
struct VECTOR_STYLE {
  RGB color;
  int32_t width = 1;
  int32_t display_code_1 = 0;
  bool display_flag_1 = false;
  bool display_flag_2 = false;
  bool display_flag_3 = false;
  int32_t display_code_2 = 0;
  bool display_flag_4 = false;
};

// Legend attributes, second attribute line of a vector file.
struct VECTOR_LEGEND {
  std::string legend_text = "...";  // 255 characters at most
  int32_t legend_code = 5;
  double legend_value_1 = 0.0;
  double legend_value_2 = 0.0;
  bool legend_flag_1 = false;
  bool legend_flag_2 = false;
  std::string font_name = "arial";  // 50 characters at most
  int32_t font_size = 10;
  RGB legend_color;
  bool legend_flag_3 = false;
};

void init_vector_style(VECTOR_STYLE& style);
void init_vector_legend(VECTOR_LEGEND& legend);

// A named polyline, or polygon when closed.
//
// Invariants kept by every operation: an open vector of n records has nb_vertices n and
// nb_segments n - 1, its first record has no previous and its last no next; a closed vector of
// n records has a circular chain, nb_segments n and `last_segment` designating the first record. Every
// walk is bounded by these counts.
class VECTOR : public OPENGL_ITEM {
 public:
  VECTOR() = default;
  VECTOR(const VECTOR&) = delete;
  VECTOR& operator=(const VECTOR&) = delete;
  ~VECTOR() override;

  void plot(const PLOT_OPTIONS& options) override { plot_vector(options); }
  // A line strip through the vertices (the ring closed), or walls standing on the segments.
  virtual void plot_vector(const PLOT_OPTIONS& options);

  SEGMENT_PTR* first_segment = nullptr;
  SEGMENT_PTR* last_segment = nullptr;    // after closing: the first record
  SEGMENT_PTR* current_segment = nullptr;  // the record appended (or prepended) last
  int32_t nb_segments = 0;
  int32_t nb_vertices = 0;
  bool closed = false;
  int32_t tag = 0;  // copied into `tag` of every record made for this vector
  int32_t position = 0;         // position in its zone's list
  std::string name = "vector";
  ZONE* parent_zone = nullptr;  // owning zone, not owned
  bool used = true;
  double area = -9999.0;  // -9999: not computed
  int64_t aux_value = 0;  // carried with the attributes
  int8_t rotation = 0;
  VECTOR_STYLE style;
  VECTOR_LEGEND legend;
  VECTOR* linked_vector = nullptr;  // vector built from this one, not owned
  // Vector lists holding this vector. Wider than one byte so that a vector held by more than
  // 127 lists never wraps.
  int32_t ref_count = 0;
  TREE_NODE* start_node = nullptr;  // tree nodes at the first and last vertex, not owned
  TREE_NODE* end_node = nullptr;
  int32_t level = -9999;

  // Empties the counts and resets the attributes (see init_vector_style, init_vector_legend);
  // the records, name, position, parent zone, linked vector, holders and tree fields stay.
  virtual void init_vector();
  // closed, tag, used, aux_value, rotation, style and legend of the source;
  // copying `closed` does not link the chain into a ring.
  virtual void copy_vector_attributes(const VECTOR& source);
  // Makes the chain a ring; `last_segment` then designates the first record.
  virtual void close_vector();
  // A new vertex (dimension 1 with x only, 2 with y, 3 whenever z is given, y then 0) in a new
  // record at the end; current_segment designates it.
  virtual void add_point_to_vector(double x, std::optional<double> y = std::nullopt,
                                   std::optional<double> z = std::nullopt);
  // A new record for the shared vertex (use_count + 1), at the end or, with at_end false, first.
  virtual void add_vertex_to_vector(VERTEX& vertex, std::optional<bool> at_end = std::nullopt);
  // Links a record that is in no chain at the end (in a ring: in front of the first record,
  // `last_segment` staying on the first). The vector now keeps the record.
  virtual void append_segment_record(SEGMENT_PTR* record);
  // Links a record that is in no chain in front of the first record; current_segment designates it.
  virtual void prepend_record(SEGMENT_PTR* record);
  // A new record for the shared vertex just after (before) the given record of this vector.
  virtual void insert_vertex_after_segment(VERTEX& vertex, SEGMENT_PTR& record);
  virtual void insert_vertex_before_segment(VERTEX& vertex, SEGMENT_PTR& record);
  // Numbers the first k records from *start (1 when absent), k = nb_segments, one fewer with
  // skip_last on an open vector; returns the next free number, also stored in *start.
  virtual int32_t number_vector_vertices(int32_t* start = nullptr, bool skip_last = false);
  // The end records take `down` (position and vector_number; down then drops by one), the inner
  // records up to segment nb_segments - 1 take `up` (rising by one after each).
  virtual void number_vector_nodes(int32_t& up, int32_t& down);
  // Consecutive vertex ids from *start (1 when absent) for the vertices of the first
  // nb_segments records (all but the last of an open vector); *start receives the next free
  // number. Returns nb_segments + 1.
  virtual int32_t number_vector_vertex_ids(int32_t* start = nullptr);
  // The vertex ids of a branch: the first vertex takes `down` (down then drops by one),
  // vertices 2 to nb_segments take up, up + 1, ..., and the vertex after them takes `down`
  // again (dropping); a vector of one segment numbers both its vertices from `down`.
  virtual void number_vector_vertices_with_ends(int32_t& up, int32_t& down);
  // Stable sort by ascending sort_key of the stretch start..end, each record relinked
  // once in its place (the keys sorted in an array beside the records; short stretches and keys
  // with NaN by a relinking merge sort); start and end then designate the first and last record
  // of the sorted stretch, and the vector's ends follow when the stretch held them.
  virtual void sort_vector_records_by_key(SEGMENT_PTR*& start, SEGMENT_PTR*& end);
  // Merges successive vertices that coincide within the tolerance (default 0) between start
  // (default first) and end (default last); a record carrying a link stays in place of one
  // without; free_records is passed on to rebuild_vector_from_segments.
  virtual void merge_coincident_vertices(SEGMENT_PTR* start = nullptr, SEGMENT_PTR* end = nullptr,
                                         std::optional<double> tolerance = std::nullopt,
                                         std::optional<bool> free_records = std::nullopt);
  // Unlinks a record of this vector; frees it when `release` is true, else marks it removed and
  // keeps it valid. A vector left without segments (open) or without its last segment (closed)
  // becomes empty.
  virtual void remove_segment(SEGMENT_PTR* record, bool release);
  // Takes record a out of the chain, b (a neighbour) standing in the place of the pair; a takes
  // b's vertex, link and neighbours so that a walk continuing from it goes on after b. With
  // free_records a is freed and the caller's reference moves to the record after b.
  virtual void rebuild_vector_from_segments(SEGMENT_PTR*& a, SEGMENT_PTR* b,
                                            bool free_records = false);
  // Segment lengths and curvilinear abscissas (0 at start) from start to end; plan_view measures
  // in x and y only. See the definition for the closed-vector default.
  virtual void compute_vector_lengths(SEGMENT_PTR* start = nullptr, SEGMENT_PTR* end = nullptr,
                                      bool plan_view = false);
  // Sum of the segment lengths from start to end, the whole vector (closing segment included)
  // by default.
  virtual double measure_vector_length(SEGMENT_PTR* start = nullptr, SEGMENT_PTR* end = nullptr,
                                       bool plan_view = false);
  // Smallest and largest x and y over the vertices; they start at 1e300 and -1e300.
  virtual void get_vector_bounds(double& xmin, double& xmax, double& ymin, double& ymax) const;
  // True when both vectors have both tree nodes and join the same two, in either direction.
  virtual bool have_same_end_nodes(const VECTOR& other) const;

  // Chain editing.
  // A new record for the shared vertex at the end.
  virtual void append_vertex_to_vector(VERTEX& vertex);
  void append_vertex_record(VERTEX& vertex) { append_vertex_to_vector(vertex); }
  // Frees every record (and the records kept out of the chain); the vector is then empty.
  virtual void finalize_vector();
  // The staircase of cell borders (an open vector through grid nodes, one cell apart in x or
  // y) that follows this polyline on the grid; with a domain mask (1 inside, 0 outside) it
  // starts on the domain's border and keeps to it. The result belongs to the caller.
  virtual std::unique_ptr<VECTOR> discretize_vector_on_grid(const HEADER_NOLT_ARRAY& grid,
                                                            const Array2<int8_t>* mask = nullptr);
  virtual void clear_vector();
  // The cells of the grid whose centres lie inside this polygon (within 1e-8), found row by
  // row from the crossings of the row centre lines: a new vertex at each centre (appended to
  // `points`, which the caller releases with release_listed_vertices), or per row of the window
  // over the polygon's cells one list of (first, last) window columns labelled with its grid
  // row. A mask limits the cells taken: a byte not 0, or a 4-byte logical with bit 0 set. A
  // multi-block grid lists nothing.
  virtual void get_cell_centres_inside_vector(const HEADER_NOLT_ARRAY& grid,
                                              DYNAMIC_LIST_OF_VERTEX& points,
                                              const Array2<uint8_t>* byte_mask = nullptr,
                                              const Array2<int32_t>* logical_mask = nullptr) const;
  // get_cell_centres_inside_vector under the name the model exchanges give it.
  void select_cells_inside_vector(const HEADER_NOLT_ARRAY& grid, DYNAMIC_LIST_OF_VERTEX& points,
                                  const Array2<uint8_t>* byte_mask = nullptr,
                                  const Array2<int32_t>* logical_mask = nullptr) const {
    get_cell_centres_inside_vector(grid, points, byte_mask, logical_mask);
  }
  virtual void get_cell_runs_inside_vector(const HEADER_NOLT_ARRAY& grid,
                                           DYNAMIC_SET_OF_INTEGERS& runs,
                                           const Array2<uint8_t>* byte_mask = nullptr,
                                           const Array2<int32_t>* logical_mask = nullptr) const;
  // Merges consecutive records whose vertices coincide within the tolerance (absent or not
  // positive: 0) in each coordinate the current vertex defines.
  virtual void remove_duplicate_points(std::optional<double> tolerance = std::nullopt);
  // Appends the points of the vectors chained end to start, from the first one, sharing the
  // vertices, and closes the ring; stops open at an end that no vector starts.
  virtual void join_vectors_into_polygon(std::span<VECTOR* const> vectors);
  // Extends this vector with copies of the other's points at the end they share; nothing when
  // they share none.
  virtual void append_vector_at_common_end(const VECTOR& other);
  // This vector becomes a copy of the other, sharing its vertices.
  virtual void copy_vector_from(const VECTOR& other);
  // Moves every distinct vertex once by the shifts.
  virtual void translate_vector(double dx, double dy, double dz = 0.0);
  // sort_key of every record from its vertex: x for selector 1, y otherwise.
  virtual void set_record_keys(int32_t selector);
  // The same with a one-byte selector; returns the number of records plus one.
  virtual int32_t set_record_keys_to_coordinate(int8_t selector);
  void set_keys_to_coordinate(int8_t selector) { set_record_keys_to_coordinate(selector); }
  // sort_key from start to end (inclusive) = distance from the reference record's vertex, or,
  // without one, start's key plus the distance from start's vertex.
  virtual void set_keys_to_distance(SEGMENT_PTR* start = nullptr, SEGMENT_PTR* end = nullptr,
                                    const SEGMENT_PTR* reference = nullptr);
  // number 1, 2, ... for the first nb_segments records.
  virtual void number_records();

  // Measures.
  // Lengths of the records from start to the one before end; a closed vector without start and
  // end gets all nb_segments lengths.
  virtual void compute_segment_lengths(SEGMENT_PTR* start = nullptr, SEGMENT_PTR* end = nullptr,
                                       bool plan_view = false);
  // Unit vector from the first vertex to the last (by the first vertex's dimension).
  virtual std::array<double, 3> get_vector_direction() const;
  // Abscissas 0 to 1 of the stretch start..end and its x (1..n) and y (n+1..2n).
  virtual void get_relative_abscissas(Array1<double>& abscissas, Array1<double>& coordinates,
                                      SEGMENT_PTR* start = nullptr, SEGMENT_PTR* end = nullptr);
  // nb_vertices rows: x in column 1, y in column 2, in chain order.
  virtual void get_vector_coordinates(Array2<double>& table) const;
  // True when the key strictly increases from `from` until `to` (or the chain's end).
  virtual bool keys_increase_between(const SEGMENT_PTR* from,
                                     const SEGMENT_PTR* to = nullptr) const;
  // merge_coincident_vertices on every list of the two arrays that has a segment.
  virtual void process_crossing_lists(int32_t nb_rows, int32_t nb_columns, std::span<VECTOR> rows,
                                      std::span<VECTOR> columns);
  // On a crossing list of one grid row sorted by x: keeps one crossing at x0 (two when their
  // count is even) and likewise at x0 + n dx; returns the count found at the far end.
  virtual int32_t trim_border_crossings(double x0, int32_t n, double dx);

  // Area of the outline (closed by its first vertex whatever `closed` says) and the sign of its
  // turning: +1 clockwise, -1 counter-clockwise, 0 none.
  virtual void compute_area_and_orientation();
  // Reverses the vertex order by exchanging each record's links; a closed vector's sign flips.
  virtual void reverse_vector_in_place();

  // Reshaping (open vectors whose key grows along the chain): keeps the part between abscissas
  // s1 and s2 (or x1 and x2), its ends moved onto the window by linear interpolation (z
  // included); a window that is empty or misses the vector changes nothing.
  virtual void trim_vector_by_abscissa(double s1, double s2);
  virtual void trim_vector_by_x(double x1, double x2);
  // Cuts every segment (a ring's closing one included) into the whole number of equal parts of
  // at least `step`; a step that is not positive stops.
  virtual void densify_vector(double step, bool plan_view = false);
  // A (new) holds points every `step` along the vector, a vertex within `tolerance` of the
  // step taken itself; B (new) their profile (abscissa, 0, z), each point of A linked to its
  // profile point. The stretch after the last point is not sampled. A step that is not
  // positive stops.
  virtual void resample_vector_with_profile(std::unique_ptr<VECTOR>& a, std::unique_ptr<VECTOR>& b,
                                            double step, double tolerance, bool plan_view = false);
  // The same with the step adjusted to share the length out evenly; A then ends on the last
  // vertex (shared).
  virtual void resample_vector_evenly(std::unique_ptr<VECTOR>& a, std::unique_ptr<VECTOR>& b,
                                      double step, double tolerance);
  // The mean of the vertices of the first k records (k = segments, one fewer for a closed
  // vector), with the dimension of the record after them; the origin when k < 1.
  virtual VERTEX get_vector_mean_vertex() const;
  // The record whose segment is nearest to (x, y) from start to end (a ring whole by default):
  // mode 1 with kind 1 measures to feet within the segments, kind 2 to the records' vertices;
  // another mode to the segments themselves. Ties keep the earlier record; none: nullptr and
  // distance 1e100.
  virtual SEGMENT_PTR* find_nearest_segment(double x, std::optional<double> y = std::nullopt,
                                            SEGMENT_PTR* start = nullptr,
                                            SEGMENT_PTR* end = nullptr, int32_t mode = 1,
                                            double* distance = nullptr, int32_t kind = 1);

  // Cursor, plane crossing and vertex transfer (walks bounded by the chain's counts).
  // The cursor designates the record numbered n, reached from the nearest of the first record,
  // the cursor and the last record (ties in that order); a number not in the chain leaves the
  // cursor where it was. The numbers must be current (number_vector_vertices).
  virtual void move_vector_cursor(int32_t n);
  // The first point where a segment crosses the plane z = -(a x + b y + c), with a, b, c the
  // x, y and z of `plane`: `crossing` becomes that point (three coordinates) and `abscissa`
  // the record's abscissa plus the distance in space to it. False, outputs untouched, when no
  // segment crosses.
  virtual bool intersect_vector_with_plane(const VERTEX& plane, VERTEX& crossing,
                                           double* abscissa = nullptr);
  // Inserts vertices into both vectors until they have vertices at the same relative positions
  // (within 1e-8) along their lengths: plan lengths when this vector's first vertex has three
  // coordinates, else the x extent. Existing vertices never move; a vector of zero length
  // changes nothing, and the walk ends with either vector's last record.
  virtual void match_vector_vertices(VECTOR& other);
  // Appends to `destination` the vertices from the first record holding `start` (the same
  // object) to the next record holding `end`, both inclusive: shared with `share`, else as new
  // three-coordinate copies. Only records with a next record are searched; a vertex not found
  // appends nothing, and a ring that comes back to the start record prints "Nothing to copy!".
  virtual void copy_vertices_between(const VERTEX& start, const VERTEX& end, VECTOR& destination,
                                     std::optional<bool> share = std::nullopt);
  // start_node (which 1) or end_node (any other value) designates `node`, which stays the
  // caller's; a node designated before first takes a copy of node's ends and position.
  virtual void set_vector_tree_node(int32_t which, TREE_NODE& node);
  // Outlines over grids. This vector is a crossing outline: the points where a polygon crosses
  // the centre lines of the grid's columns and rows, each held also by one record of the row or
  // column list of its line, the two records designating each other through `partner`.
  // A polygon vertex on a column centre line (or a row one) gives two equal points in that
  // line's list: both go with the outline points they designate, unless the point is a grid
  // node.
  // Cuts this polygon (inclusions behind ring jumps included) by the centre lines of the
  // grid's columns and rows, in the grid's own frame: returns the crossing outline (new, the
  // caller's) and remakes one list per row (nby, sorted by x) and per column (nbx, sorted by
  // y). Along each line the crossings taken in pairs bound the stretches inside: a vertex where
  // the outline only touches a line, or turns back along it, gives a double point. Crossings
  // beyond the grid are clamped onto its border (dropped without clamp_to_grid) and moved onto
  // a centre line of the other direction within the tolerance. An odd mark_ring_jumps carries
  // the ring jumps into the outline. The polygon is only read.
  virtual std::unique_ptr<VECTOR> intersect_vectors(
      const HEADER_NOLT_ARRAY& grid, std::vector<VECTOR>& row_lists,
      std::vector<VECTOR>& column_lists, bool clamp_to_grid = true, bool clean_outline = true,
      double tolerance = 1e-8, int32_t mark_ring_jumps = 0) const;
  // merge_runs_on_centre_lines, then remove_double_crossings.
  virtual void clean_crossing_outline(const HEADER_NOLT_ARRAY& grid, std::span<VECTOR> row_lists,
                                      std::span<VECTOR> column_lists);
  virtual void remove_double_crossings(const HEADER_NOLT_ARRAY& grid, std::span<VECTOR> row_lists,
                                       std::span<VECTOR> column_lists);
  // An outline edge lying on a centre line between two centres of the other direction crosses
  // no line there: it goes, with its two list points.
  virtual void remove_edges_on_centre_lines(const HEADER_NOLT_ARRAY& grid,
                                            std::span<VECTOR> row_lists,
                                            std::span<VECTOR> column_lists);
  // A stretch of the outline along a centre line leaves only its two ends as crossings of that
  // line: the list points of its inner points go (and the inner outline points off the other
  // direction's lines), and the entries of its ends move onto the stretch's end points.
  virtual void merge_runs_on_centre_lines(const HEADER_NOLT_ARRAY& grid,
                                          std::span<VECTOR> row_lists,
                                          std::span<VECTOR> column_lists);
  // This vector being a polygon under construction that left the cell (four corners: lower
  // left, upper left, upper right, lower right) at `exit` and comes back at `entry`: appends,
  // shared, the cell's corners met going round the cell's border from the exit to the entry in
  // the polygon's sense (orientation above 0: counter-clockwise).
  virtual void fill_array_from_vector(const std::array<double, 2>& entry,
                                      const std::array<double, 2>& exit, VECTOR& cell,
                                      double orientation);

  // Segment crossings, in plan view: a segment's start is excluded and its end included.
  // The first of this vector's segments, in chain order, that the record's segment crosses:
  // the record's `partner` designates it, `crossing` takes the point and `abscissa` its
  // position along this vector (from the records' abscissas).
  virtual bool find_crossing_with_segment(SEGMENT_PTR& segment, VERTEX& crossing,
                                          double* abscissa = nullptr);
  // True when the record's segment crosses this vector exactly twice; `near` and `far` take
  // the two points ordered from the segment's start (written from two crossings on).
  virtual bool find_double_crossing_with_segment(const SEGMENT_PTR& segment, VERTEX& near,
                                                 VERTEX& far);
  // For each segment the polyline had at the call, its first crossing with this vector: a new
  // vertex in `points` (the caller's, see release_listed_vertices) and its abscissa along this
  // vector; with `insert` the point also goes into the polyline after the segment's start,
  // carrying the abscissa. True when a crossing was found.
  virtual bool find_crossings_with_polyline(VECTOR& polyline, DYNAMIC_LIST_OF_VERTEX& points,
                                            DYNAMIC_LIST_OF_DOUBLE& abscissae,
                                            std::optional<bool> insert = std::nullopt);

  // Vector files.
  // The vertex block: the count, then one read per vertex, each starting on a new line and
  // taking its two numbers (three when is_3d) from as many lines as it needs; the translation
  // is subtracted from x and y. A last vertex equal to the first closes the vector.
  virtual void read_vector(VectorFileLines& in, double dx = 0.0, double dy = 0.0,
                           bool is_3d = false);
  // The single-vector file: the count (and, when the first line holds it, tag), then
  // the vertex lines, without translation; three coordinates for a ".vecz" name.
  virtual void read_vector_from_file(std::string_view file_name);
  // The three attribute lines; a true "closed" item closes the vector.
  virtual void read_vector_attributes(VectorFileLines& in);
  virtual void write_vector_attributes(std::string& out) const;
  // The single-vector file: the vertex count, then the vertex lines, no translation.
  virtual void save_vector_file(std::string_view file_name) const;
  // The vertex block, x and y plus the translation; z when the first vertex has three
  // coordinates. A closed vector does not repeat its first vertex.
  virtual void write_vector_vertices(std::string& out, double dx = 0.0, double dy = 0.0) const;
  // A vector file of one zone "zone1" holding this vector, renamed "vector1".
  virtual void write_vector_as_zones_file(std::string_view file_name);

  // The operations above under the names of the vector's operation table.
  void append_segment_to_vector(SEGMENT_PTR* record) { append_segment_record(record); }
  void insert_vertex_after(VERTEX& vertex, SEGMENT_PTR& record) {
    insert_vertex_after_segment(vertex, record);
  }
  // Gives the records their position numbers (number_vector_vertices).
  int32_t number_vector_records(int32_t* start = nullptr, bool skip_last = false) {
    return number_vector_vertices(start, skip_last);
  }
  void sort_records_by_key(SEGMENT_PTR*& start, SEGMENT_PTR*& end) {
    sort_vector_records_by_key(start, end);
  }
  void merge_coincident_records(SEGMENT_PTR* start = nullptr, SEGMENT_PTR* end = nullptr,
                                std::optional<double> tolerance = std::nullopt,
                                std::optional<bool> free_records = std::nullopt) {
    merge_coincident_vertices(start, end, tolerance, free_records);
  }
  // True when the closed vector holds the point (is_vertex_inside_vector).
  bool is_point_in_vector(const VERTEX& point);
  std::unique_ptr<VECTOR> intersect_vectors_wrapper(
      const HEADER_NOLT_ARRAY& grid, std::vector<VECTOR>& row_lists,
      std::vector<VECTOR>& column_lists, bool clamp_to_grid = true, bool clean_outline = true,
      double tolerance = 1e-8, int32_t mark_ring_jumps = 0) const {
    return intersect_vectors(grid, row_lists, column_lists, clamp_to_grid, clean_outline, tolerance,
                             mark_ring_jumps);
  }
  void remove_segment_from_vector(SEGMENT_PTR* record, bool release) {
    remove_segment(record, release);
  }
  void merge_record_into(SEGMENT_PTR*& a, SEGMENT_PTR* b, bool free_records = false) {
    rebuild_vector_from_segments(a, b, free_records);
  }
  void compute_area_and_rotation() { compute_area_and_orientation(); }
  void compute_vector_area() { compute_area_and_orientation(); }
  void remove_coincident_vertices(SEGMENT_PTR* first = nullptr, SEGMENT_PTR* last = nullptr,
                                  std::optional<double> tolerance = std::nullopt) {
    merge_coincident_vertices(first, last, tolerance);
  }
  bool first_crossing_with_segment(SEGMENT_PTR& segment, VERTEX& crossing,
                                   double* position = nullptr) {
    return find_crossing_with_segment(segment, crossing, position);
  }
  bool segment_crosses_vector(const SEGMENT_PTR& segment, VERTEX& point1, VERTEX& point2) {
    return find_double_crossing_with_segment(segment, point1, point2);
  }
  int32_t trim_limit_crossings(double origx, int32_t nbx, double dx) {
    return trim_border_crossings(origx, nbx, dx);
  }
  bool find_crossing_with_plane(const VERTEX& plane, VERTEX& crossing,
                                double* abscissa = nullptr) {
    return intersect_vector_with_plane(plane, crossing, abscissa);
  }
  void reverse_links() { reverse_vector_in_place(); }
  void cut_vector_between_abscissas(double s1, double s2) { trim_vector_by_abscissa(s1, s2); }
  void cut_vector_between_x(double x1, double x2) { trim_vector_by_x(x1, x2); }
  void resample_vector(double step, bool plan_view = false) { densify_vector(step, plan_view); }
  VERTEX mean_vertex() const { return get_vector_mean_vertex(); }
  void set_tree_node_ends(int32_t which, TREE_NODE& node) { set_vector_tree_node(which, node); }
  const std::string& get_vector_name() const { return name; }
  void match_vector_lengths(VECTOR& other) { match_vector_vertices(other); }
  // The names the cross-section, river-bed and river-network tools give these operations.
  void match_vector_abscissas(VECTOR& other) { match_vector_vertices(other); }
  bool find_first_crossing(SEGMENT_PTR& segment, VERTEX& crossing, double* position = nullptr) {
    return find_crossing_with_segment(segment, crossing, position);
  }
  void insert_vertex_before_last(VERTEX& vertex, SEGMENT_PTR& record) {
    insert_vertex_before_segment(vertex, record);
  }
  double get_vector_length(SEGMENT_PTR* first = nullptr, SEGMENT_PTR* last = nullptr,
                           bool plan_view = false) {
    return measure_vector_length(first, last, plan_view);
  }
  // measure_vector_length under the name the roof outlines of the 2D block give it.
  double compute_vector_length(SEGMENT_PTR* first = nullptr, SEGMENT_PTR* last = nullptr,
                               bool plan_view = false) {
    return measure_vector_length(first, last, plan_view);
  }
  void accumulate_vertex_distances(SEGMENT_PTR* first = nullptr, SEGMENT_PTR* last = nullptr,
                                   bool plan_view = false) {
    compute_vector_lengths(first, last, plan_view);
  }
  bool list_vector_crossings(VECTOR& other, DYNAMIC_LIST_OF_VERTEX& crossings,
                             DYNAMIC_LIST_OF_DOUBLE& parameters,
                             std::optional<bool> insert = std::nullopt) {
    return find_crossings_with_polyline(other, crossings, parameters, insert);
  }
  bool find_vector_crossings(VECTOR& other, DYNAMIC_LIST_OF_VERTEX& crossings,
                             DYNAMIC_LIST_OF_DOUBLE& parameters,
                             std::optional<bool> insert = std::nullopt) {
    return find_crossings_with_polyline(other, crossings, parameters, insert);
  }
  bool list_crossings_with_vector(VECTOR& other, DYNAMIC_LIST_OF_VERTEX& crossings,
                                  DYNAMIC_LIST_OF_DOUBLE& parameters,
                                  std::optional<bool> insert = std::nullopt) {
    return find_crossings_with_polyline(other, crossings, parameters, insert);
  }
  void copy_vector_between_vertices(const VERTEX& from, const VERTEX& to, VECTOR& target,
                                    std::optional<bool> share = std::nullopt) {
    copy_vertices_between(from, to, target, share);
  }
  // Empties this vector, then takes the vertex objects of `other` in order (shared, not copied).
  void share_vertices_of_vector(const VECTOR& other);
  // current_segment on segment n of the chain (1 the first), walked from the nearer end; n
  // outside 1 to nb_segments leaves it where it is.
  void seek_vector_segment(int32_t n);
  void reverse_vector() { reverse_vector_in_place(); }

  // Reorders the whole chain by ascending record key, records of equal keys keeping their
  // order: with a selector the keys are first set from the vertices (set_record_keys: x for 1,
  // y otherwise), without one the keys the records hold are used.
  virtual void sort_vector_vertices(std::optional<int32_t> selector = std::nullopt);
  // New open vectors that cut this one, from its first vertex (a ring's closing segment
  // included), into pieces of `length` each, the last piece taking what is left; a cut within
  // 1e-8 of a vertex falls on it. Cut points are interpolated in x, y and z, every vertex is a
  // new one, and each piece takes this vector's attributes. Lengths are those of
  // compute_segment_length (in the plane with plan_view). A length that is not positive stops.
  virtual std::vector<std::unique_ptr<VECTOR>> split_vector_by_length(
      double length, bool plan_view = false) const;
  // Two new vectors at `distance` on the left and on the right of this one (in the direction
  // of travel): each vertex moved along the mean of the unit normals of the segments that meet
  // at it (one segment at an open vector's end), z kept. They take this vector's attributes,
  // a closed vector giving closed ones.
  virtual void make_side_vectors(double distance, std::unique_ptr<VECTOR>& left,
                                 std::unique_ptr<VECTOR>& right) const;
  // The point of the vector nearest to (x, y): the foot on the nearest segment, ends included
  // (find_nearest_segment measuring to the segments themselves); two coordinates. A vector
  // without vertex gives the origin and the distance 1e100.
  virtual VERTEX nearest_point_on_vector(double x, double y, double* distance = nullptr);

  // Records kept out of the chain (model bookkeeping, freed with the vector).
  std::vector<SEGMENT_PTR*> detached_records;

 protected:
  // A circular chain (the first record has a previous one).
  bool is_ring() const { return first_segment != nullptr && first_segment->previous != nullptr; }
  // Frees the records of the chain; the vector is then empty.
  void free_chain();
  // A new record for the vertex (use_count + 1), carrying tag.
  SEGMENT_PTR* new_record(VERTEX& vertex);
  // Takes a record back from the vector that kept it out of its chain.
  void adopt(SEGMENT_PTR* record);
  // Keeps a record that left the chain without being freed.
  void detach(SEGMENT_PTR* record, bool keep_vertex_count);
};

// A vector whose vertices, or the whole vector, carry named values.
class VECTOR_WITH_VALUES {
 public:
  VECTOR_WITH_VALUES() = default;
  VECTOR_WITH_VALUES(const VECTOR_WITH_VALUES&) = delete;
  VECTOR_WITH_VALUES& operator=(const VECTOR_WITH_VALUES&) = delete;
  virtual ~VECTOR_WITH_VALUES();

  VECTOR* vector = nullptr;
  Array1<DYNAMIC_LIST_OF_PARAM> values;  // one set per vertex, or one with one_set
  bool one_set = false;
  bool owns_vector = false;  // releasing this object releases the vector
  int32_t nb_holders = 0;

  // Designates the vector; one empty value set (increment 10), or one per vertex.
  virtual void init_vector_with_values(VECTOR* vector, bool one_set,
                                       std::optional<bool> owns_vector = std::nullopt);
  // Attributes of the source's vector onto this one's, the flags, and every value set in full.
  virtual void assign_vector_with_values(const VECTOR_WITH_VALUES& source);
  // The bounds of its vector (get_vector_bounds); without a vector those of an empty one.
  virtual void get_vector_with_values_bounds(double& xmin, double& xmax, double& ymin,
                                             double& ymax) const;
  // Sum over the edges of length (v(i) + v(i + 1)) / 2, v(k) value n of vertex k.
  virtual double integrate_vector_values(int32_t n);
  // Re-initialises on the source's vector with its one_set and copies its first value set.
  virtual void copy_vector_with_values(const VECTOR_WITH_VALUES& source);

  // Frees the value sets, and the vector when owned and held by no vector list.
  void release();
  // The release by the last list holding this object: the vector goes too (its tree nodes
  // cleared first) unless a vector list still holds it or it is another object's.
  void release_with_vector();

 private:
  // Designates a vector that another object holds (copy_vector_with_values): never freed here.
  bool shares_vector_ = false;
};

// A vertex with exactly one set of named values.
class VERTEX_WITH_VALUES : public OPENGL_ITEM {
 public:
  VERTEX_WITH_VALUES() = default;
  VERTEX_WITH_VALUES(const VERTEX_WITH_VALUES&) = delete;
  VERTEX_WITH_VALUES& operator=(const VERTEX_WITH_VALUES&) = delete;
  ~VERTEX_WITH_VALUES() override;

  VERTEX* vertex = nullptr;
  Array1<DYNAMIC_LIST_OF_PARAM> values;  // exactly one set
  bool one_set = false;
  bool owns_vertex = false;
  int32_t nb_holders = 0;

  virtual void init_vertex_with_values(VERTEX* vertex, bool one_set,
                                       std::optional<bool> owns_vertex = std::nullopt);
};

// The holder of one list entry: a plain reference to the vector.
using LIST_OF_VECTOR = VECTOR*;

// Growable list of vectors; each append counts one holder of the vector, and releasing the list
// drops those holds (the last holder frees the vector).
class DYNAMIC_LIST_OF_VECTOR {
 public:
  DYNAMIC_LIST_OF_VECTOR() = default;
  DYNAMIC_LIST_OF_VECTOR(const DYNAMIC_LIST_OF_VECTOR&) = delete;
  DYNAMIC_LIST_OF_VECTOR& operator=(const DYNAMIC_LIST_OF_VECTOR&) = delete;
  virtual ~DYNAMIC_LIST_OF_VECTOR();

  virtual void grow_vector_list(int32_t n);
  // Grows by one, stores the vector (from new) and raises its ref_count.
  virtual void add_vector_to_list(VECTOR* vector);
  // Drops the vectors held, then increment 100, count and capacity 0.
  virtual void init_vector_list();
  // Each vector takes its slot number as index.
  virtual void renumber_vector_list();
  void reverse_vector_list() { renumber_vector_list(); }
  void number_vector_list() { renumber_vector_list(); }

  // Drops every hold (a vector left unheld is freed) and frees the storage; count and capacity 0.
  void release();
  VECTOR& vector(int32_t i) const { return *items(i); }

  Array1<LIST_OF_VECTOR> items;
  int32_t increment = 100;
  int32_t count = 0;
  int32_t capacity = 0;
};

// The holder of one list entry: a plain reference to the vector with values.
using LIST_OF_VECTOR_WITH_VALUES = VECTOR_WITH_VALUES*;

class DYNAMIC_LIST_OF_VECTOR_WITH_VALUES {
 public:
  DYNAMIC_LIST_OF_VECTOR_WITH_VALUES() = default;
  DYNAMIC_LIST_OF_VECTOR_WITH_VALUES(const DYNAMIC_LIST_OF_VECTOR_WITH_VALUES&) = delete;
  DYNAMIC_LIST_OF_VECTOR_WITH_VALUES& operator=(const DYNAMIC_LIST_OF_VECTOR_WITH_VALUES&) = delete;
  virtual ~DYNAMIC_LIST_OF_VECTOR_WITH_VALUES();

  virtual void grow_vector_with_values_list(int32_t n);
  virtual void add_vector_with_values_to_list(VECTOR_WITH_VALUES* object);
  virtual void init_vector_with_values_list();
  // The vector of each object takes its slot number as index.
  virtual void renumber_vector_with_values_list();
  void reverse_vector_with_values_list() { renumber_vector_with_values_list(); }

  // Drops every hold; an object left unheld is freed with its vector, the vector's tree nodes
  // cleared first. Frees the storage; count and capacity 0.
  void release();
  VECTOR_WITH_VALUES& vector_with_values(int32_t i) const { return *items(i); }

  Array1<LIST_OF_VECTOR_WITH_VALUES> items;
  int32_t increment = 100;
  int32_t count = 0;
  int32_t capacity = 0;
};

// The holder of one list entry: a plain reference to the vertex with values.
using LIST_OF_VERTEX_WITH_VALUES = VERTEX_WITH_VALUES*;

// Plain references to vertices with values; it counts and frees nothing.
class DYNAMIC_LIST_OF_VERTEX_WITH_VALUES {
 public:
  virtual ~DYNAMIC_LIST_OF_VERTEX_WITH_VALUES() = default;

  virtual void grow_vertex_with_values_list(int32_t n);
  virtual void add_vertex_with_values_to_list(VERTEX_WITH_VALUES* object);
  virtual void init_vertex_with_values_list();
  // The vertex of each element takes its slot number as id, as in a vertex list.
  virtual void renumber_vertex_with_values_list();
  void reverse_vertex_with_values_list() { renumber_vertex_with_values_list(); }

  VERTEX_WITH_VALUES& vertex_with_values(int32_t i) const { return *items(i); }

  Array1<LIST_OF_VERTEX_WITH_VALUES> items;
  int32_t increment = 1024;
  int32_t count = 0;
  int32_t capacity = 0;
};

// The holder of one list entry: a plain reference to the zone.
using LIST_OF_ZONE = ZONE*;

class DYNAMIC_LIST_OF_ZONE {
 public:
  DYNAMIC_LIST_OF_ZONE() = default;
  DYNAMIC_LIST_OF_ZONE(const DYNAMIC_LIST_OF_ZONE&) = delete;
  DYNAMIC_LIST_OF_ZONE& operator=(const DYNAMIC_LIST_OF_ZONE&) = delete;
  virtual ~DYNAMIC_LIST_OF_ZONE();

  virtual void grow_zone_list(int32_t n);
  // Grows by one, stores the zone (from new) and raises its ref_count.
  virtual void add_zone_to_list(ZONE* zone);
  // Drops the zones held, then increment 100, count and capacity 0.
  virtual void init_zone_list();

  // Each zone held by this list alone is released and freed; a zone held elsewhere loses one
  // holder. Frees the storage; increment 100, count and capacity 0.
  void release();
  ZONE& zone(int32_t i) const { return *items(i); }

  Array1<LIST_OF_ZONE> items;
  int32_t increment = 100;
  int32_t count = 0;
  int32_t capacity = 0;
};

// A named group of vectors: plain vectors or vectors with values.
class ZONE : public OPENGL_ITEM {
 public:
  ZONE() = default;
  ZONE(const ZONE&) = delete;
  ZONE& operator=(const ZONE&) = delete;
  ~ZONE() override;

  void plot(const PLOT_OPTIONS& options) override { plot_zone(options); }
  // Every plain vector in use, each through its own drawing.
  virtual void plot_zone(const PLOT_OPTIONS& options);

  DYNAMIC_LIST_OF_VECTOR vectors;
  DYNAMIC_LIST_OF_VECTOR_WITH_VALUES vectors_with_values;
  // Counts of the two lists.
  int32_t nb_vectors() const { return vectors.count; }
  int32_t nb_vectors_with_values() const { return vectors_with_values.count; }
  std::string name = "zone";
  ZONES* parent = nullptr;  // owning set, not owned
  int32_t position = 0;
  // The id of an input zone of the meteorological inputs: the number that names its series
  // files; 0 while none is given.
  int32_t id = 0;
  bool in_use = true;
  int32_t ref_count = 0;  // zone lists holding this zone
  // Bounds of the zone's vertices as update_zones_bounds last found them; 1e300 and -1e300
  // before, or for a zone without vertex.
  double xmin = 1e300;
  double xmax = -1e300;
  double ymin = 1e300;
  double ymax = -1e300;

  // Empties the list of the kind the source holds, copies name, position and in_use; holders 0.
  virtual void copy_zone_header(const ZONE& source);
  // Exchanges the vectors at positions i and j and gives them their new index: those of the
  // vectors with values when with_values (absent: true when the zone has no plain vector),
  // then the plain ones when the plain list holds both positions.
  virtual void swap_zone_vectors(int32_t i, int32_t j,
                                 std::optional<bool> with_values = std::nullopt);
  // The plain list refers to the vectors of the vectors with values, in order.
  virtual void mirror_values_vectors();
  // Releases the zone's vectors unless other zone lists hold it (ref_count above 1).
  virtual void finalize_zone();
  // Smallest and largest x and y over the vectors (or the vectors with values); a zone without
  // them leaves the four values as they are.
  virtual void get_zone_extent(double& xmin, double& xmax, double& ymin, double& ymax,
                               bool with_values = false) const;
  // This zone refers to the source's vectors and vectors with values (all when no numbers are
  // given, else those at the given numbers, in their order: an empty list takes none),
  // dropping its own; name, owning set, position and in_use are the source's, the holder count
  // stays this zone's.
  // The holder count is this object's own (the lists that hold it): taking the source's would
  // free a zone still held, or never free it. The dropped entries lose this zone's hold, so
  // that a vector only this zone held is freed rather than lost. A zone copied onto itself
  // stays as it is.
  virtual void copy_zone(const ZONE& source);
  virtual void copy_zone_selection(
      const ZONE& source, std::optional<std::span<const int32_t>> vector_numbers = std::nullopt,
      std::optional<std::span<const int32_t>> values_numbers = std::nullopt);
  // Fills this new zone with one two-point vector (x and y) per segment of the source's vectors
  // in use, with their attributes; vectors with values keep their values.
  virtual void explode_zone_into_segments(const ZONE& source);
  // Classifies each plain vector as outline or hole by how many others hold it, turns outlines
  // counter-clockwise and holes clockwise (the other way with outer_clockwise), and brings an
  // outline to the first position.
  virtual void orient_zone_rings(bool outer_clockwise = false);
  // The same operations under the names of the zone's operation table and of its users.
  void init_zone_from(const ZONE& source) { copy_zone_header(source); }
  void order_zone_polygons(bool outer_clockwise = false) { orient_zone_rings(outer_clockwise); }
  void orient_zone_polygons(bool outer_clockwise = false) { orient_zone_rings(outer_clockwise); }
  // Appends to this zone a copy of each vector of the source, plain vectors to the plain list
  // and vectors with values (their value sets copied) to that list: new vectors on new
  // vertices, with the source vectors' names and attributes.
  virtual void copy_zone_vectors(const ZONE& source);
  // Refreshes what the zone's vectors hold of their geometry: each vector's position in its
  // list, its segment lengths and abscissas, and for a closed vector its area and rotation.
  virtual void update_zone_vectors();
  // The vector count and the vectors of the zone (plain ones, or vectors with values with one
  // value set each).
  virtual void read_zone(VectorFileLines& in, double dx, double dy, bool with_values, bool is_3d);
  virtual void write_zone_vectors(std::string& out, double dx = 0.0, double dy = 0.0) const;
  // Appends to value file k the lines of the zone's vectors with values that carry a non-blank
  // value named names(k); a text that a free-format read would cut is written quoted. The lines
  // carry zone_number when given (the zone's place in the file being written), else position.
  virtual void write_zone_values(std::vector<std::string>& value_files,
                                 const DYNAMIC_LIST_OF_CHARACTER& names,
                                 std::optional<int32_t> zone_number = std::nullopt) const;

 private:
  void release_vectors();
};

// The zone set of one vector file.
class ZONES : public OPENGL_ITEM {
 public:
  ZONES() = default;
  ZONES(const ZONES&) = delete;
  ZONES& operator=(const ZONES&) = delete;
  ~ZONES() override;

  void plot(const PLOT_OPTIONS& options) override { plot_zones(options); }
  // Every plain vector in use of every zone, zone after zone.
  virtual void plot_zones(const PLOT_OPTIONS& options);

  DYNAMIC_LIST_OF_ZONE zones;
  double translx = 0.0;  // translation between memory and file coordinates
  double transly = 0.0;
  double translz = 0.0;
  bool with_z = false;               // read from a ".vecz" file: vertices carry elevations
  // Which files of the value folder beside a vector file are value files (by file name);
  // empty: every file is.
  std::function<bool(std::string_view)> accept_value_file;
  std::shared_ptr<SORT_GRID> sort_grid;  // made on demand, released with the set

  // One zone per cell of the latitude-longitude grid of a netCDF file, in Lambert 1972 metres,
  // numbered row by row into `numbers` (row length: the grid's first dimension); a set that
  // holds zones is emptied first.
  virtual void read_zones_from_netcdf_grid(std::string_view file_name,
                                           DYNAMIC_LIST_OF_INTEGER& numbers);
  void build_zones_from_netcdf_grid(std::string_view file_name, DYNAMIC_LIST_OF_INTEGER& numbers) {
    read_zones_from_netcdf_grid(file_name, numbers);
  }
  // Stores the new translation and moves every distinct vertex of every vector (plain or with
  // values) once by the old translation minus the new one: the vectors with values move too,
  // so that no point of the set changes its world position.
  virtual void translate_zones(double dx, double dy, std::optional<double> dz = std::nullopt);
  void set_zones_translation(double tx, double ty, std::optional<double> tz = std::nullopt) {
    translate_zones(tx, ty, tz);
  }
  // Releases the sort grid and the zones (a zone held by another set stays there).
  virtual void finalize_zones();
  // A new set, sharing nothing with this one, whose zones (same names) hold the staircase of
  // each of this set's vectors on the grid, in order; the translation is this set's.
  virtual std::unique_ptr<ZONES> discretize_zones_on_grid(const HEADER_NOLT_ARRAY& grid) const;
  // Reads a vector file into the set, with the translation (dx, dy) or the file's own; with
  // values, the zones hold vectors with values and the value folder beside the file is read.
  // A missing, short or malformed file stops with a message naming the file and the line.
  virtual void read_zones_file(std::string_view file_name, std::optional<double> dx = std::nullopt,
                               std::optional<double> dy = std::nullopt,
                               bool use_file_translation = false, bool with_values = false);
  // Writes the set as a vector file (replacing a file whole), with the translation (dx, dy) or
  // the set's own; with values, one value file per value name in the folder beside it.
  virtual void write_zones_file(std::string_view file_name, std::optional<double> dx = std::nullopt,
                                std::optional<double> dy = std::nullopt,
                                bool use_own_translation = false, bool with_values = false);
  // This set refers to the source's zones, dropping its own; translx, transly and with_z follow
  // (translz stays this set's).
  // The dropped zones lose this set's hold (a zone only this set held is released), and a set
  // assigned to itself stays as it is.
  virtual void assign_zones(const ZONES& source);
  // The extent of the chosen zones (all when none are given): the first one's, widened by
  // every further one that has vectors of the kind asked. An empty choice leaves the outputs.
  virtual void get_selected_zones_extent(
      double& xmin, double& xmax, double& ymin, double& ymax, bool with_values = false,
      std::optional<std::span<const int32_t>> selected = std::nullopt) const;
  // Replaces `out` with four lists: x, y, zone number and signed vector number (+j first
  // vertex, -j last) of the two ends of every vector, sorted by x and, within equal x, by y.
  virtual void sort_vector_end_points(DYNAMIC_SET_OF_DOUBLE& out) const;
  // Chains the nodes along the first zone's vectors: node i lists the vectors through it
  // (node_vectors(i)) with one ordering value each (node_values(i)). Each vector's chain, from
  // the node that owns it, replaces its vertices from the second on (the node vertices
  // themselves, shared), and the vector is extended beyond its last node so that its end part
  // measures `length`, along the mean direction in which segments arrive there. A vector no
  // node lists, or with fewer than two vertices, is left as it is; a cycle of parents stops.
  virtual void link_nodes_into_vectors(DYNAMIC_LIST_OF_VERTEX& nodes,
                                       const Array1<DYNAMIC_LIST_OF_INTEGER>& node_vectors,
                                       const Array1<DYNAMIC_LIST_OF_DOUBLE>& node_values, int32_t n,
                                       double length);
  // Zone i gets index i and its j-th vector index j; returns the number of zones.
  virtual int32_t number_zones_and_vectors();
  // number_vector_vertices on every vector of every zone.
  virtual void number_all_vector_vertices();
  // orient_zone_rings on every zone; returns the number of zones.
  virtual int32_t orient_all_zone_rings(bool outer_clockwise = false);
  // Appends the distinct value names of the vectors with values that carry one value set, and
  // their kind letters ("C" recorded as "s").
  // The number of vectors, plain and with values, over all zones.
  virtual int32_t count_zone_vectors() const;
  // Each zone's bounds (ZONE::xmin ...) from its plain vectors, or from its vectors with values
  // when it has no plain vector.
  virtual void update_zones_bounds();
  // Reorders the zones by ascending keys(i), the key of zone i, zones of equal keys keeping
  // their order; the zones then take their new positions. One key per zone, or a stop.
  virtual void sort_zones(std::span<const double> keys);
  // The half-lines of the set's first zone listed at the n junctions end at them: each line is
  // cut at the smallest abscissa at which it is listed (its vertices beyond dropped) and ends
  // with that junction's point, one point object shared by the lines that end there. Lines
  // listed nowhere keep their shape; the distance is not used by this cut.
  virtual void intersect_zones(DYNAMIC_LIST_OF_VERTEX& points,
                               const Array1<DYNAMIC_LIST_OF_INTEGER>& lines,
                               const Array1<DYNAMIC_LIST_OF_DOUBLE>& abscissae, int32_t n,
                               double distance);
  // update_zone_vectors on every zone.
  virtual void update_zones_vectors();
  // The first zone, in order, with a vector that holds (x, y): a closed vector inside which it
  // lies, or any vector it lies on within 1e-8; plain vectors first, then vectors with values.
  // zone and vector take their positions (vector in the list named by with_values), 0 when no
  // vector holds the point (the result is then false).
  virtual bool find_zone_at_point(double x, double y, int32_t& zone, int32_t& vector,
                                  bool* with_values = nullptr);
  // The point nearest to (x, y) on all vectors of all zones, plain and with values
  // (nearest_point_on_vector; ties keep the first found); zone and vector take its positions,
  // 0 when the set has no vertex (distance 1e100, the origin).
  virtual VERTEX project_point_on_zones(double x, double y, double* distance = nullptr,
                                        int32_t* zone = nullptr, int32_t* vector = nullptr,
                                        bool* with_values = nullptr);
  // export_zones_to_shapefile with every point, taken with the set's translation as Belgian
  // Lambert 1972 metres, written as its WGS 84 longitude and latitude in degrees.
  virtual void export_zones_latlong_to_shapefile(
      std::string_view base_name, bool with_values = false,
      std::optional<std::span<const int32_t>> selected = std::nullopt) const;
  // update_zones_vectors, then update_zones_bounds.
  virtual void update_all_zones();
  // Zones by name, and in every zone the plain vectors and the vectors with values by name, in
  // ascending byte order of the names as 255-character cells, equal names keeping their order;
  // positions are renumbered.
  virtual void sort_zones_by_name();
  virtual void collect_value_names(DYNAMIC_LIST_OF_CHARACTER& names,
                                   DYNAMIC_LIST_OF_CHARACTER& kinds) const;
};

// The lines of a text file being read, with the file name and line number for messages.
class VectorFileLines {
 public:
  // Reads the whole file; a file that cannot be opened stops.
  explicit VectorFileLines(std::string_view file_name);
  // The next line (carriage return dropped); the end of the file stops.
  std::string_view next_line(std::string_view what);
  // Stops with the file name, the line number and what was expected there.
  [[noreturn]] void fail(std::string_view what) const;
  const std::string& file_name() const { return name_; }
  bool at_end() const { return pos_ >= text_.size(); }
  // Bytes not read yet: a bound on the items the rest of the file can hold.
  size_t bytes_left() const { return text_.size() - pos_; }

 private:
  std::string name_;
  std::string text_;
  size_t pos_ = 0;
  int64_t line_number_ = 0;
};

// Replaces the list's content with the points of a file of x y z lines (blanks or commas
// between); every vertex is new, three coordinates, and belongs to the caller (see
// release_listed_vertices). A malformed line stops with the file and line.
void read_vertex_list(DYNAMIC_LIST_OF_VERTEX& list, std::string_view file_name);
// Frees the vertices of the list that no record holds, and empties the list.
void release_listed_vertices(DYNAMIC_LIST_OF_VERTEX& list);

// Free operations on records and vertices.

// New vertex (x, y) in a new record at the end of the vector: dimension 2, or 1 without y.
void add_xy_point_to_vector(VECTOR& vector, double x, std::optional<double> y = std::nullopt);
inline void append_new_point(VECTOR& vector, double x, std::optional<double> y = std::nullopt) {
  add_xy_point_to_vector(vector, x, y);
}

// Plane distance from the vertex to the foot of its perpendicular on the line through the
// record's vertex and the next record's; with a mode other than 1 the foot is clamped to the
// segment. `foot` receives the foot (three coordinates, z 0) and `within` whether it lies on the
// segment, when given.
double distance_to_segment(const VERTEX& vertex, const SEGMENT_PTR& record, VERTEX* foot = nullptr,
                           std::optional<int32_t> mode = std::nullopt, bool* within = nullptr);

// True when the vertex lies on one of the vector's segments.
bool is_vertex_on_vector(const VERTEX& vertex, VECTOR& vector);

// Intersection of the lines through the segments of s and t (mean of the two feet, two
// coordinates); false when they are parallel. line_crosses_segment is true only when the
// crossing lies on t's segment, its start excluded and its end included.
bool line_intersection(const SEGMENT_PTR& s, const SEGMENT_PTR& t, VERTEX& crossing);

// The crossing of the edge from the record's vertex to the next one's with the line y = c
// (axis 1) or x = c (axis 2), tolerance t: true with one point, or two when the edge lies along
// the line and the outline turns back at its end against `sense`. An end on the line counts
// only where the outline touches the line and turns back, or where the next edge does not
// start the crossing. Gaps between ring parts are followed through `next_to_inclusion` (the
// record where the current inclusion was entered) and `inside_inclusion`. Records that repeat
// the end's point within t are passed over: the turn there is the one past them.
bool cross_edge_with_line(const SEGMENT_PTR& edge, double c, VERTEX& first, VERTEX& second,
                          int32_t& count, int32_t axis, std::optional<int8_t> sense = std::nullopt,
                          double tolerance = 0.0, const SEGMENT_PTR* next_to_inclusion = nullptr,
                          bool inside_inclusion = false);
// The same for one outline without inclusions: mode 1 for y = c, 2 for x = c.
bool cross_segment_with_axis_line(const SEGMENT_PTR& record, double c, VERTEX& first,
                                  VERTEX& second, int32_t& count, int32_t mode, int8_t sense,
                                  double tolerance);

// True when the point (x, y) lies inside the closed vector, by the crossings of the horizontal
// line through it; an open vector holds nothing. The orientation is computed when unknown.
bool is_vertex_inside_vector(const VERTEX& vertex, VECTOR& vector);
// True when an odd number of the zone's plain vectors, or of its vectors with values, hold the
// point.
bool is_vertex_in_zone(const VERTEX& vertex, ZONE& zone);
bool line_crosses_segment(const SEGMENT_PTR& s, const SEGMENT_PTR& t, VERTEX& crossing);

// distance_to_segment under the name of the point's operation table.
inline double project_vertex_on_segment(const VERTEX& vertex, const SEGMENT_PTR& record,
                                        VERTEX* foot = nullptr,
                                        std::optional<int32_t> mode = std::nullopt,
                                        bool* within = nullptr) {
  return distance_to_segment(vertex, record, foot, mode, within);
}

// Closes the vector's vertex chain into a ring (one more segment unless it is one already) and
// marks it closed.
inline void relink_segment(VECTOR& vector) { vector.close_vector(); }

}  // namespace nolt
