#pragma once
// Mesh nodes and finite-volume borders: the bases of every grid node, cell and interface.
//
//   NODE -> NODE_FD -> NODE_2D_FD, NODE_FD -> NODE_3D_FD   grid nodes of the finite-difference
//                                                          grids (the 1D grid's are NODE_FD)
//   NODE -> NODE_FV -> NODE_2D_FV                          cells of the finite-volume models
//   BORDER_FV_BASE -> BORDER_FV                            interfaces of the 1D network
//   BORDER_FV_BASE -> BORDER_FV_2D -> MULTIPLE_BORDER_2D_FV  interfaces of the 2D blocks
//
// Here are the fields and operations that the mesh module itself uses: the finite-difference
// node data, the positions a cell or border keeps in its counted list, the accumulators of
// averaged borders and the derivative records. The model classes extend these and add their
// operations after the ones declared here.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

#include "core/containers/array.hpp"
#include "core/containers/boxed_array.hpp"
#include "core/tables/tabular_values.hpp"
#include "core/vertex/vertex.hpp"
#include "mesh/root/mesh_gen.hpp"

namespace nolt {

class BORDER_FV_2D;
class NODE_2D_FV;

// The model (of class T) that a cell or border belongs to, kept as the model's link number:
// two bytes where an address takes eight, read through the table of live models. It reads
// and is set like a pointer to the model; null links no model.
template <class T>
class MODEL_LINK {
 public:
  MODEL_LINK() = default;
  MODEL_LINK(T* model) : number_(number_of(model)) {}  // NOLINT: reads as the pointer it keeps
  MODEL_LINK& operator=(T* model) {
    number_ = number_of(model);
    return *this;
  }
  T* get() const { return static_cast<T*>(MESH_GEN::of_link_number(number_)); }
  // The link number kept (0 for none).
  uint16_t number() const { return number_; }
  operator T*() const { return get(); }  // NOLINT: reads as the pointer it keeps
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }

 private:
  static uint16_t number_of(T* model) {
    return model != nullptr ? static_cast<const MESH_GEN*>(model)->link_number() : 0;
  }
  uint16_t number_ = 0;
};

// The two one-byte sizes that a finite-volume model gives its cells and borders. A model
// class whose borders are averaged carries them beside its mesh level; a border reads them
// from its block.
struct FV_BLOCK_COUNTS {
  int8_t state_count = 0;  // unknowns per cell, state values per border
  int8_t flux_count = 0;   // flux components per border
};

// The counts of the block a border belongs to; both 0 for a border without such a block.
FV_BLOCK_COUNTS block_counts_of(const MESH_GEN* block);

class NODE {
 public:
  virtual ~NODE() = default;

  bool active = false;  // set when the node enters a counted list
};

// ---- finite-difference nodes -----------------------------------------------------------------

// The place of a grid node: its coordinates and their count, all a node keeps of a vertex (32
// bytes where a vertex takes 88, on every node of a grid of millions). It reads as a vertex
// where one is asked for: the vertex of these coordinates, its other fields at their defaults.
struct NODE_POSITION {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  int8_t nb_coordinates = 0;

  // As VERTEX::set_vertex: x, y and z (0 when absent), 1 coordinate, 2 with y, 3 with z, the
  // given count overriding. No record shares a node's place: users and key are not kept.
  void set_vertex(double x_value, std::optional<double> y_value = std::nullopt,
                  std::optional<double> z_value = std::nullopt,
                  std::optional<int32_t> count = std::nullopt,
                  std::optional<int32_t> users = std::nullopt,
                  std::optional<int32_t> key = std::nullopt) {
    (void)users;
    (void)key;
    x = x_value;
    y = y_value.value_or(0.0);
    z = z_value.value_or(0.0);
    nb_coordinates = static_cast<int8_t>(count ? *count : z_value ? 3 : y_value ? 2 : 1);
  }
  // The coordinates and their count of a vertex.
  NODE_POSITION& operator=(const VERTEX& v) {
    x = v.x;
    y = v.y;
    z = v.z;
    nb_coordinates = v.nb_coords;
    return *this;
  }
  VERTEX vertex() const {
    VERTEX v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.nb_coords = nb_coordinates;
    return v;
  }
  operator VERTEX() const { return vertex(); }  // NOLINT: reads as the vertex it places
  // As VERTEX::distance_to_vertex, in this place's dimension.
  double distance_to_vertex(const VERTEX& other) const {
    return vertex().distance_to_vertex(other);
  }
};

// The frame of a grid's nodes: the node of cell (i, j) lies at x0 + (i - 0.5) dx,
// y0 + (j - 0.5) dy, z 0 and nb_coordinates coordinates, the place the grid gives it (two
// coordinates for a node of the 2D mesher's block, none counted for a fast-marching node). A
// node placed by its grid's frame (NODE_FD::placed_by_frame) keeps no place of its own: the
// frame, its indices and its mark give it.
struct FD_BLOCK_FRAME {
  double x0 = 0.0;
  double y0 = 0.0;
  double dx = 0.0;
  double dy = 0.0;
  int8_t nb_coordinates = 2;
};
// The frame of the nodes of the grid of the given link number, set by the grid before it
// places any node by it; none (null) for a grid that set none.
void set_fd_block_frame(uint16_t grid_link, const FD_BLOCK_FRAME& frame);
const FD_BLOCK_FRAME* fd_block_frame(uint16_t grid_link);

// A flag that a copy does not take. The mark of a node-block node (NODE_FD::in_node_block)
// carries a second one, arrays_laid: the node reads its value arrays from its block's layout
// (FD_BLOCK_ARRAYS), not from its record.
struct NODE_BLOCK_MARK {
  bool set : 1 = false;
  bool arrays_laid : 1 = false;
  NODE_BLOCK_MARK() = default;
  NODE_BLOCK_MARK(const NODE_BLOCK_MARK&) {}
  NODE_BLOCK_MARK& operator=(const NODE_BLOCK_MARK&) { return *this; }
  explicit operator bool() const { return set; }
};

class NODE_FD;

// The layout of the value arrays of a grid's node-block nodes, kept once for the grid (by its
// link number) where each node would keep a pointer, a count and a stride for each kind: value
// k of the node at place b of the block (0-based) lies at values + b + (k - 1) value_stride.
// The node's place comes from its address: the block's nodes lie node_bytes apart from first,
// node_bytes = odd << shift, so that b = ((address - first) >> shift) * inverse, inverse the
// inverse of odd modulo 2^64. A kind whose run is null is not laid out: the nodes keep those
// arrays in their records.
struct FD_BLOCK_ARRAYS {
  const char* first = nullptr;
  uint64_t inverse = 1;
  uint32_t shift = 0;
  int32_t value_count = 0;
  int32_t integer_count = 0;
  double* values = nullptr;
  int32_t* integers = nullptr;
  int64_t value_stride = 1;
  int64_t integer_stride = 1;

  // The layout of a block whose nodes lie node_bytes apart from first (any count for one node).
  static FD_BLOCK_ARRAYS of_block(const NODE_FD* first, int64_t node_bytes);
  // The node's place in the block.
  int64_t place_of(const NODE_FD* node) const {
    return static_cast<int64_t>(
        ((static_cast<uint64_t>(reinterpret_cast<const char*>(node) - first)) >> shift) * inverse);
  }
};
// The layouts by grid link number, all empty until a grid sets its own; a grid's entry is set
// when its block's arrays are laid out and cleared when the block goes. Only the nodes marked
// arrays_laid read it.
extern FD_BLOCK_ARRAYS fd_block_arrays_by_grid[65536];
void set_fd_block_arrays(uint16_t grid_link, const FD_BLOCK_ARRAYS& arrays);
void clear_fd_block_arrays(uint16_t grid_link);

// What few finite-difference nodes carry: the two further links (the chain along a boundary
// polyline of a 2D grid's border nodes, the two links along z of a 3D grid's nodes), the
// third index (3D nodes), the tag of the boundary polyline (border nodes), the value the
// node's owner makes it designate, and the marks that only a flood fill (region) or a stencil
// builder's system (equation number) gives. It lies in the table of grid node records.
struct NODE_FD_RECORD {
  NODE_FD* neighbour_5 = nullptr;
  NODE_FD* neighbour_6 = nullptr;
  double* value_ref = nullptr;  // non-owning
  int32_t k = 0;
  int32_t region = 0;
  int32_t equation_number = 0;
  uint8_t tag = 0;
  // The number of the record that the node's class keeps for the node in a table of its own
  // (0 none): the node's class gives it back. Neither a copy of the node nor an assignment
  // takes it.
  uint32_t class_record = 0;
  // The node's own place (place_kept): every node outside a grid's node block that was given
  // one, and a block node given another place than its cell's.
  bool place_kept = false;
  NODE_POSITION place;
  // The value arrays of a node that reads them from no block layout (every node outside a
  // grid's node block, and a block node whose arrays were sized, referred or copied apart),
  // and of the kinds its block does not lay out.
  SmallArray1<int32_t> int_values;
  SmallArray1<double> values;
};

// The number of a node's record in the table of grid node records (0 none): 32 bits where
// the record's fields would take 24 bytes on every node of a grid. A copy of the node gets a
// record of its own with the same fields; the node's end gives the record back.
class NODE_FD_RECORD_NUMBER {
 public:
  NODE_FD_RECORD_NUMBER() = default;
  NODE_FD_RECORD_NUMBER(const NODE_FD_RECORD_NUMBER& other);
  NODE_FD_RECORD_NUMBER& operator=(const NODE_FD_RECORD_NUMBER& other);
  ~NODE_FD_RECORD_NUMBER();
  // The record; an empty one while there is none.
  const NODE_FD_RECORD& record() const;
  // The record, made when absent.
  NODE_FD_RECORD& own_record();
  bool has_record() const { return number_ != 0; }

 private:
  uint32_t number_ = 0;
};

// One value array of a grid node (NODE_FD::values, NODE_FD::int_values), as a SmallArray1 reads
// and is set, in no bytes of the node: a node whose block laid its arrays out (marked
// arrays_laid) reads them from its grid's layout (FD_BLOCK_ARRAYS), any other node from its
// record. An operation that gives the array other elements (allocate, refer, deallocate,
// assignment, init_node_2d_fd) moves the node's two arrays to its record first, where they
// refer to the block's elements until replaced. The array finds its node at a fixed offset.
template <class T>
class NODE_VALUE_ARRAY {
 public:
  using value_type = T;
  using iterator = StridedIterator<T>;
  using const_iterator = StridedIterator<const T>;

  NODE_VALUE_ARRAY() = default;
  // The node's copy copies the arrays.
  NODE_VALUE_ARRAY(const NODE_VALUE_ARRAY&) {}
  // An owned copy of the elements of another node's array.
  NODE_VALUE_ARRAY& operator=(const NODE_VALUE_ARRAY& o) {
    if (this != &o) {
      const SmallArray1<T> elements = o.view();
      set() = elements;  // (a copy: the view only refers to them)
    }
    return *this;
  }
  NODE_VALUE_ARRAY& operator=(const SmallArray1<T>& a) {
    set() = a;
    return *this;
  }
  NODE_VALUE_ARRAY& operator=(SmallArray1<T>&& a) {
    set() = std::move(a);
    return *this;
  }
  NODE_VALUE_ARRAY& operator=(const Array1<T>& a) {
    set() = a;
    return *this;
  }

  void allocate(int64_t n) { set().allocate(n); }
  void refer(T* first, int64_t n, int64_t stride = 1) { set().refer(first, n, stride); }
  void deallocate() { set().deallocate(); }

  T& operator()(int64_t i) {
    const RUN r = run();
    check(i, r.count);
    return r.first[(i - 1) * r.stride];
  }
  const T& operator()(int64_t i) const {
    const RUN r = run();
    check(i, r.count);
    return r.first[(i - 1) * r.stride];
  }
  int64_t size() const { return run().count; }
  int64_t lbound() const { return 1; }
  int64_t ubound() const { return size(); }
  int64_t stride() const { return run().stride; }
  bool is_allocated() const { return run().first != nullptr; }
  bool owns_storage() const { return run().owned; }
  bool empty() const { return run().count == 0; }
  iterator begin() {
    const RUN r = run();
    return {r.first, r.stride};
  }
  iterator end() {
    const RUN r = run();
    return {r.first + r.count * r.stride, r.stride};
  }
  const_iterator begin() const {
    const RUN r = run();
    return {r.first, r.stride};
  }
  const_iterator end() const {
    const RUN r = run();
    return {r.first + r.count * r.stride, r.stride};
  }
  void fill(const T& v) { std::fill(begin(), end(), v); }
  // The elements as a SmallArray1 that refers to them (valid while the node keeps them); a
  // copy of it owns copies.
  SmallArray1<T> view() const {
    SmallArray1<T> v;
    const RUN r = run();
    if (r.first != nullptr) v.refer(r.first, r.count, r.stride);
    return v;
  }

 private:
  struct RUN {
    T* first = nullptr;
    int64_t count = 0;
    int64_t stride = 1;
    bool owned = false;
  };
  static void check([[maybe_unused]] int64_t i, [[maybe_unused]] int64_t n) {
#ifdef NOLT_ARRAY_BOUNDS_CHECK
    if (i < 1 || i > n) detail::array_bounds_failure("SmallArray1", i, 1, n);
#endif
  }
  inline const NODE_FD& node() const;
  inline RUN run() const;
  // The node's record array, the node's arrays moved there first.
  inline SmallArray1<T>& set();
};

class NODE_FD : public NODE {
  template <class>
  friend class NODE_VALUE_ARRAY;

 public:
  NODE_FD() = default;
  // A copy takes the place of the node copied: a copy of a block node is a node of its own,
  // which keeps that place in its record.
  NODE_FD(const NODE_FD& other);
  NODE_FD& operator=(const NODE_FD& other);
  ~NODE_FD() override = default;

  // 0. Sizes the value arrays: without keep, a count of 1 or more gives a fresh array of that
  // many zeros; with keep, the array is resized keeping its first min(old, new) entries and
  // zeros after. A count below 1 (or an absent integer count) leaves that array as it is.
  virtual void init_node_2d_fd(int32_t value_count,
                               std::optional<int32_t> integer_count = std::nullopt,
                               bool keep = false);
  // 1. Clears the node's flags, region and border flag; the 2D node's form (reset_node_2d_fd)
  // also clears its indices, sets status 2 and, when given, stores the owner grid.
  virtual void clear_node_flags_fv(MESH_GEN* owner = nullptr);

  // The members are laid out small ones first and the links a sweep over all nodes reads
  // last and together, so that a grid of millions of nodes touches few cache lines per node.
  // The first ones fill the word after the base's flag. All before the links lie in the
  // node's first 32 bytes; the place, the region, the equation number and the value arrays'
  // pointers, counts and strides are no members (place(), region(), equation_number(),
  // NODE_VALUE_ARRAY).
  uint8_t visited = 0;      // neighbourhood search mark (all ones); bit 0 is read
  uint8_t status = 0;       // 2 for a plain grid node; 0, 1 or 255 for nodes on polylines or borders
  uint8_t border_flag = 0;  // non-zero for nodes made on the grid's borders
  int32_t i = 0;
  // Set on the nodes a grid makes in its node block, which the block destroys: their holders
  // do not delete them. A copy of such a node is a node of its own.
  NODE_BLOCK_MARK in_node_block;
  // Set on the nodes whose place, while they keep none in their record, is their cell's centre
  // in their grid's frame (FD_BLOCK_FRAME): the nodes of a grid's node block and the nodes a
  // fast-marching grid places. A copy keeps the place in its own record.
  NODE_BLOCK_MARK placed_by_frame;
  // The grid that owns the node, as its link number: two bytes where an address takes eight.
  MODEL_LINK<MESH_GEN> owner_grid;
  int32_t j = 0;
  int32_t number = 0;  // place in the grid's node array

 private:
  NODE_FD_RECORD_NUMBER record_;

 protected:
  // The place of a node that keeps none: its cell's centre for a node placed by its grid's
  // frame and given a cell, else zeros.
  NODE_POSITION unkept_place() const;

 public:
  // The place the node has now kept in its record, before a change of what gives it (its
  // indices, its owner or its grid's frame).
  void keep_place();

 private:
  // A field of the node's record set: a value other than 0 (null) makes the record, 0 on a
  // node without one makes none.
  template <class T>
  void set_in_record(T NODE_FD_RECORD::*field, T value) {
    if (value != T{} || record_.has_record()) record_.own_record().*field = value;
  }

 public:
  // The third index (3D grids) and the tag of the boundary polyline a border node lies on,
  // kept in the node's record: 0 on a node without one, where setting 0 makes no record.
  int32_t k() const { return record_.record().k; }
  void set_k(int32_t value) { set_in_record(&NODE_FD_RECORD::k, value); }
  uint8_t tag() const { return record_.record().tag; }
  void set_tag(uint8_t value) { set_in_record(&NODE_FD_RECORD::tag, value); }
  // The order number of the flood fill that reached the node (0 none) and the row that
  // stencils record for the node (0 after a reset), kept in the node's record: only the
  // floods and the systems of the stencil builders give them, so a node of a grid of millions
  // that neither reaches keeps no four bytes for each. 0 on a node without a record, where
  // setting 0 makes none.
  int32_t region() const { return record_.record().region; }
  void set_region(int32_t value) { set_in_record(&NODE_FD_RECORD::region, value); }
  int32_t equation_number() const { return record_.record().equation_number; }
  void set_equation_number(int32_t value) {
    set_in_record(&NODE_FD_RECORD::equation_number, value);
  }
  // The node's place: its coordinates and their count. A node placed by its grid's frame lies
  // at its cell's centre (FD_BLOCK_FRAME) unless given another place; any other node at the
  // place it was given, all zeros before. A reset of such a node (clear_node_flags_fv, which
  // clears its indices) or a copy keeps the place it had.
  NODE_POSITION place() const {
    if (record_.has_record()) {
      const NODE_FD_RECORD& r = record_.record();
      if (r.place_kept) return r.place;
    }
    return unkept_place();
  }
  void set_place(const NODE_POSITION& p);
  void set_place(const VERTEX& v) {
    NODE_POSITION p;
    p = v;
    set_place(p);
  }
  // As NODE_POSITION::set_vertex.
  void set_place(double x_value, std::optional<double> y_value = std::nullopt,
                 std::optional<double> z_value = std::nullopt,
                 std::optional<int32_t> count = std::nullopt) {
    NODE_POSITION p;
    p.set_vertex(x_value, y_value, z_value, count);
    set_place(p);
  }
  // The value arrays: the node's own, or (the nodes of a grid's node block) parts of one
  // buffer of the block laid out by value, value k of the block's nodes one after another
  // (SmallArray1::refer with a stride).
  // They take no bytes of the node (NODE_VALUE_ARRAY): a grid of millions of nodes keeps the
  // block's pointers, counts and strides once.
  [[no_unique_address]] NODE_VALUE_ARRAY<int32_t> int_values;
  [[no_unique_address]] NODE_VALUE_ARRAY<double> values;
  // The node's arrays read from its record from now on: the kinds its block's layout gives it
  // referred there (they keep their elements), the mark arrays_laid cleared. Nothing for a
  // node that reads none from its block.
  void keep_arrays_apart();
  // The arrays of the kinds that layout lays out referred from the node's record (the elements
  // the node reads of them in that layout); the mark is left as it is.
  void refer_laid_arrays_in_record(const FD_BLOCK_ARRAYS& layout, bool values_kind,
                                   bool integers_kind);
  // The node reads the arrays of the kinds its grid's layout lays out from it (the layout set
  // for its owner grid before): its record's arrays of those kinds are released.
  void take_block_arrays(bool values_kind, bool integers_kind);

 private:
  // The other node's arrays that it reads from its block's layout, copied into the record.
  void copy_laid_arrays(const NODE_FD& other);

 public:
  // The sizes of the value arrays.
  int32_t value_count() const { return static_cast<int32_t>(values.size()); }
  int32_t int_value_count() const { return static_cast<int32_t>(int_values.size()); }
  // Neighbours at -x, +x, +y, -y; non-owning, unset at the mask's edge.
  NODE_FD* west = nullptr;
  NODE_FD* east = nullptr;
  NODE_FD* north = nullptr;
  NODE_FD* south = nullptr;
  // The two further neighbours (along z in 3D; the previous and the next node along a
  // boundary polyline in 2D) and the value the node's owner makes it designate, kept in the
  // node's record: null on a node without one. Setting null on such a node makes no record.
  NODE_FD* neighbour_5() const { return record_.record().neighbour_5; }
  NODE_FD* neighbour_6() const { return record_.record().neighbour_6; }
  double* value_ref() const { return record_.record().value_ref; }
  // The number of the record the node's class keeps for it (NODE_FD_RECORD::class_record):
  // 0 for none; the second form makes the node's record to hold it.
  uint32_t held_class_record() const { return record_.record().class_record; }
  uint32_t& class_record() { return record_.own_record().class_record; }
  void set_neighbour_5(NODE_FD* m) { set_in_record(&NODE_FD_RECORD::neighbour_5, m); }
  void set_neighbour_6(NODE_FD* m) { set_in_record(&NODE_FD_RECORD::neighbour_6, m); }
  void set_value_ref(double* v) { set_in_record(&NODE_FD_RECORD::value_ref, v); }
  // Neighbour k in the order west, east, north, south, neighbour_5, neighbour_6 (1..6); null
  // for any other k, which sets nothing.
  NODE_FD* neighbour(int32_t k) const {
    switch (k) {
      case 1: return west;
      case 2: return east;
      case 3: return north;
      case 4: return south;
      case 5: return neighbour_5();
      case 6: return neighbour_6();
      default: return nullptr;
    }
  }
  void set_neighbour(int32_t k, NODE_FD* m) {
    switch (k) {
      case 1: west = m; break;
      case 2: east = m; break;
      case 3: north = m; break;
      case 4: south = m; break;
      case 5: set_neighbour_5(m); break;
      case 6: set_neighbour_6(m); break;
      default: break;
    }
  }
};

// The numbers of the neighbours of NODE_FD::neighbour.
inline constexpr int32_t node_link_west = 1;
inline constexpr int32_t node_link_east = 2;
inline constexpr int32_t node_link_north = 3;
inline constexpr int32_t node_link_south = 4;
inline constexpr int32_t node_link_5 = 5;
inline constexpr int32_t node_link_6 = 6;

// The cell sizes that a grid gives its finite-difference nodes; the 2D grid provides them.
class FD_NODE_CELL_SIZES {
 public:
  virtual ~FD_NODE_CELL_SIZES() = default;
  virtual double node_cell_dx() const = 0;
  virtual double node_cell_dy() const = 0;
};

// What the walk along south links gathers: the summed length of its steps (m), the ordinate
// of the node that ends it and the sum of (value 1^2 + value 2^2) over its nodes.
struct PATH_ACCUMULATOR {
  double length = 0.0;
  double end_ordinate = 0.0;
  double sum_of_squares = 0.0;
};

class NODE_2D_FD;

template <class T>
const NODE_FD& NODE_VALUE_ARRAY<T>::node() const {
  // (The offset of a member of a class with virtual functions: the layout GCC and Clang give.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  constexpr std::ptrdiff_t offset = std::is_same_v<T, double> ? offsetof(NODE_FD, values)
                                                              : offsetof(NODE_FD, int_values);
#pragma GCC diagnostic pop
  return *reinterpret_cast<const NODE_FD*>(reinterpret_cast<const char*>(this) - offset);
}

template <class T>
typename NODE_VALUE_ARRAY<T>::RUN NODE_VALUE_ARRAY<T>::run() const {
  const NODE_FD& n = node();
  if (n.in_node_block.arrays_laid) {
    const FD_BLOCK_ARRAYS& a = fd_block_arrays_by_grid[n.owner_grid.number()];
    T* base;
    if constexpr (std::is_same_v<T, double>) {
      base = a.values;
    } else {
      base = a.integers;
    }
    if (base != nullptr) {
      if constexpr (std::is_same_v<T, double>) {
        return {base + a.place_of(&n), a.value_count, a.value_stride, false};
      } else {
        return {base + a.place_of(&n), a.integer_count, a.integer_stride, false};
      }
    }
  }
  const NODE_FD_RECORD& r = n.record_.record();
  const SmallArray1<T>* kept;
  if constexpr (std::is_same_v<T, double>) {
    kept = &r.values;
  } else {
    kept = &r.int_values;
  }
  // (The record's elements are never const: only the empty record read without one is.)
  return {const_cast<T*>(kept->begin().operator->()), kept->size(), kept->stride(),
          kept->owns_storage()};
}

template <class T>
SmallArray1<T>& NODE_VALUE_ARRAY<T>::set() {
  NODE_FD& n = const_cast<NODE_FD&>(node());
  n.keep_arrays_apart();
  NODE_FD_RECORD& r = n.record_.own_record();
  if constexpr (std::is_same_v<T, double>) {
    return r.values;
  } else {
    return r.int_values;
  }
}

// Copying none of their bytes, the value arrays leave the node at 64 bytes.
static_assert(sizeof(NODE_FD) == 64);

// One row of a linear system as the stencil builders give it: entry p (1-based) in
// coefficients[p - 1] with the equation number of its node in equations[p - 1].
template <size_t N>
struct STENCIL_ROW {
  std::array<double, N> coefficients{};
  std::array<int32_t, N> equations{};
  int32_t own_equation = 0;
  int32_t entry_count = 0;
  double right_hand_side = 0.0;
  double own_value = 0.0;
};

// The gradient weights of the polygon around a border node: vertex p (1-based) in
// vertices[p - 1], its x and y weights in weights[p - 1].
struct GRADIENT_POLYGON {
  std::array<std::array<double, 2>, 6> weights{};
  std::array<NODE_FD*, 6> vertices{};
  int32_t vertex_count = 0;
};

class NODE_2D_FD : public NODE_FD {
 public:
  // 1. reset_node_2d_fd: indices, number, region and flags 0, status 2, the owner when given.
  void clear_node_flags_fv(MESH_GEN* owner = nullptr) override;
  // The same without owner: the reset of a freshly created grid node.
  void reset_node_flags_2d_fd() { clear_node_flags_fv(); }
  // The reset under the node class's own name.
  void reset_node_2d_fd(MESH_GEN* owner = nullptr) { clear_node_flags_fv(owner); }

  // The numerical operations on the node and its linked neighbours. The node's kind is its
  // status read as a signed byte: 0 and 1 cell nodes (1 on measured spacings), -1 and 3
  // border nodes whose value is free, 2 a node whose value is known. Cell sizes come from the
  // owner grid (1 in each direction for a node without one).

  // 2. The derivatives of value k along x and y into values kx and ky: centred differences
  // for kinds 0 and 1 (all spacings one cell for kind 0, measured for kind 1), the border
  // polygon for kinds -1, 2 and 3, one-sided or centred differences on the links that are set
  // for any other kind. A kind 0 or 1 node without its four first neighbours gets 0 and 0.
  virtual void compute_node_gradient_2d_fd(int8_t k, int8_t kx, int8_t ky);
  // 3. The walk down the south links: the node that ends it (no south link) sets the
  // accumulator, every node left through its south link adds its step and its squares. A node
  // with no south or north link hands the walk to its west (else east) neighbour; one with no
  // link at all ends it with zeros, and so does a sideways step that would lead straight back.
  virtual void accumulate_path_length_and_slope(PATH_ACCUMULATOR& accumulator);
  // 4. Half the second-order Laplacian in cell units on the four neighbours (entries west,
  // east, north, south, the node last); a neighbour of kind 2 goes to the right-hand side.
  virtual void build_stencil_2d_fd(STENCIL_ROW<5>& row, int32_t k = 10);
  // 5. The fourth-order Laplacian in cell units on up to nine nodes: the x entries (west-west,
  // west, east, east-east as present), the y entries (south-south, south, north, north-north),
  // the node last. Both rows give no entry for a node without its four first neighbours.
  virtual void build_stencil_fourth_order_2d_fd(STENCIL_ROW<9>& row, int32_t k = 10);
  // 6. The polygon node, next node, remaining neighbours, previous node and the weights that
  // give the gradient of a field from its vertex values, whichever way the polygon turns.
  // Without a previous or a next node, or with four remaining neighbours, there is no polygon
  // (0 vertices); a polygon without area has zero weights.
  virtual void build_gradient_polygon_2d_fd(GRADIENT_POLYGON& polygon);
  // 7. The row stating that the derivative along the normal of the chord from the previous to
  // the next node, pointed to the side of the remaining neighbours, equals value 3.
  virtual void build_stencil_normal_derivative_2d_fd(STENCIL_ROW<6>& row, int32_t k = 5);

  // The release of a node: its value and integer-value arrays freed, its six links emptied.
  void finalize_node_2d_fd() {
    if (values.is_allocated()) values.deallocate();
    if (int_values.is_allocated()) int_values.deallocate();
    west = east = north = south = nullptr;
    set_neighbour_5(nullptr);
    set_neighbour_6(nullptr);
  }

  // The kind as the operations read it.
  int8_t kind() const { return static_cast<int8_t>(status); }
  // The border chain: the previous and the next node along a boundary polyline.
  NODE_FD* previous_on_boundary() const { return neighbour_5(); }
  NODE_FD* next_on_boundary() const { return neighbour_6(); }
};

class NODE_3D_FD : public NODE_FD {};

// ---- finite-volume cells ---------------------------------------------------------------------

class NODE_FV : public NODE {
 public:
  // 0. Stores k as the cell's position in its counted list; nothing else.
  virtual void set_node_list_position(int32_t k);
  // Allocates the cell's auxiliary value arrays when they do not exist yet; the cell classes
  // of the models give it, a bare cell has none.
  virtual void allocate_node_work_arrays_2d_fv();

  int32_t list_position = 0;  // position in the counted cell list; 0 in none
};

// The centre of a 2D cell: its plane coordinates (m), all a cell needs of a vertex (the cells
// of a block give it from their indices and the block's grid).
struct CELL_CENTRE {
  double x = 0.0;
  double y = 0.0;

  void set_vertex(double x_value, double y_value) {
    x = x_value;
    y = y_value;
  }
};

// The arrays and values of a 2D cell that few cells carry. A cell class whose cells carry more
// such values extends the record (NODE_2D_FV::make_arrays), so that a cell holds one record
// at most.
struct NODE_2D_FV_ARRAYS {
  NODE_2D_FV_ARRAYS() = default;
  NODE_2D_FV_ARRAYS(const NODE_2D_FV_ARRAYS&) = delete;
  NODE_2D_FV_ARRAYS& operator=(const NODE_2D_FV_ARRAYS&) = delete;
  virtual ~NODE_2D_FV_ARRAYS() = default;

  // Unknowns at three levels: unknowns(level, k), level 1 the Runge-Kutta accumulation, 2 the
  // current value, 3 the stage value; unknown 1 the bed, 2 the depth, 3 and 4 the unit
  // discharges along x and y, 5 and 6 turbulence or transported quantities.
  // The pure-water cells keep their values in the block's storage and never allocate these.
  BoxedArray2<double> unknowns;
  BoxedArray1<double> auxiliary_values;
  BoxedArray1<double> maxima;
  double cutcell_length = 0.0;  // cut-cell geometry: over open_area, it scales the step bound
  double open_area = 0.0;       // the open area of a cut cell
  double wave_speed = 0.0;      // the speed of a cell whose class keeps it nowhere else
  double diffusion_speed = 0.0;  // likewise, the diffusion speed bound
  // Macro cells: the stored volume and the mean height against the water level (column 1),
  // tabulated from the fine topography under the cell; none elsewhere.
  std::unique_ptr<TABULAR_VALUES> relation;
  // The side borders of a cell whose model does not give them by slot (left, right, up, down).
  std::array<BORDER_FV_2D*, 4> borders_apart{};
};

// The numbers of a 2D cell's sides.
inline constexpr int32_t cell_side_left = 0;
inline constexpr int32_t cell_side_right = 1;
inline constexpr int32_t cell_side_up = 2;
inline constexpr int32_t cell_side_down = 3;

class NODE_2D_FV : public NODE_FV {
 public:
  NODE_2D_FV() = default;
  NODE_2D_FV(const NODE_2D_FV&) = delete;
  NODE_2D_FV& operator=(const NODE_2D_FV&) = delete;
  // Gives the cell's record back to the table.
  ~NODE_2D_FV() override;

  // The cell's characteristic speed into its wave speed; a cell class of a model gives it, a
  // bare cell keeps the speed it holds.
  virtual void compute_node_wave_speed();
  // The diffusive speed into diffusion_speed; nothing here.
  virtual void compute_node_diffusive_speed();
  // The speed of simulation type 6: a + 2 sqrt(a^2 + w), a the discharge norm of the stage
  // values, w auxiliary value 2; stored as the wave speed and returned.
  virtual double compute_node_speed_scheme_6();
  // Level code 1 reads the current values (level 2), 2 the stage values (level 3), 3 the
  // accumulation (level 1): the norm of the unit discharges and the depth of that level. Any
  // other code gives norm 0 and leaves depth.
  virtual void get_node_discharge_norm(int32_t level_code, double& norm, double& depth) const;
  // The cell's friction factor from its first and second Shields values and the block's
  // friction-law code; -1 for a cell class without friction (the pure-water cells give theirs).
  virtual double get_node_friction_factor_default(double first_shields, double second_shields,
                                                  int32_t friction_law);
  // The block's tabulated relation read at the cell's friction factor: column 1 made the
  // abscissa, the value of column 2 returned; 0 for a cell outside the computation.
  virtual double get_node_tabulated_value(double first_shields, double second_shields,
                                          int32_t friction_law, TABULAR_VALUES& relation);

  // The borders towards i-1, i+1, j+1 and j-1 (non-owning).
  BORDER_FV_2D* left_border() const { return side_border(0); }
  BORDER_FV_2D* right_border() const { return side_border(1); }
  BORDER_FV_2D* up_border() const { return side_border(2); }
  BORDER_FV_2D* down_border() const { return side_border(3); }
  void set_left_border(BORDER_FV_2D* b) { set_side_border(0, b); }
  void set_right_border(BORDER_FV_2D* b) { set_side_border(1, b); }
  void set_up_border(BORDER_FV_2D* b) { set_side_border(2, b); }
  void set_down_border(BORDER_FV_2D* b) { set_side_border(3, b); }
  // The border of a side by its number (cell_side_left, _right, _up, _down).
  BORDER_FV_2D* side_border(int32_t side) const;
  void set_side_border(int32_t side, BORDER_FV_2D* border);
  // The model whose borders the cell's sides designate by slot number; a cell of a block
  // gives its block (none here).
  virtual MESH_GEN* border_model() const { return nullptr; }
  // The cell's characteristic speed (the celerity): here in the cell's record; the cells of a
  // block keep it in the block storage at their slot.
  virtual double wave_speed() const { return arrays().wave_speed; }
  virtual void set_wave_speed(double v) { own_arrays().wave_speed = v; }
  // The diffusion speed bound of simulation types 4 and 5, kept like the wave speed.
  virtual double diffusion_speed() const { return arrays().diffusion_speed; }
  virtual void set_diffusion_speed(double v) { own_arrays().diffusion_speed = v; }
  // Cut-cell geometry: with cutcell_length, the cut-cell step bound; 0 for a plain cell. Here
  // in the cell's record (made only for a value other than 0); the cells of a block keep it
  // in the block storage at their slot.
  virtual double open_area() const { return arrays().open_area; }
  virtual void set_open_area(double v) {
    if (v != 0.0 || has_arrays()) own_arrays().open_area = v;
  }

  // The arrays and values that few cells carry (a plain cell reads them all empty);
  // own_arrays() to set them, which makes the record of the cell's class.
  // They lie in the table of 2D cell records, under the cell's record number.
  const NODE_2D_FV_ARRAYS& arrays() const;
  NODE_2D_FV_ARRAYS& own_arrays();
  bool has_arrays() const { return record_number_ != 0; }

 protected:
  // The record of the cell's class, empty.
  virtual std::unique_ptr<NODE_2D_FV_ARRAYS> make_arrays() const;

 private:
  // The number of the cell's record in the table of 2D cell records (0 none): 32 bits where
  // a pointer would take eight.
  uint32_t record_number_ = 0;
  // The four sides' borders (left, right, up, down) as the slot numbers the cell's model gives
  // them; -1 for a border kept in the record (borders_apart), 0 none.
  std::array<int32_t, 4> border_links_{};

 public:
  int32_t i = 0;
  int32_t j = 0;
  int32_t region = 0;  // order number of the flood fill that reached the cell; 0 none
};

// ---- derivative records ----------------------------------------------------------------------

// One derivative value per unknown across a border.
class DERIVATIVES_BORDER {
 public:
  virtual ~DERIVATIVES_BORDER() = default;

  // 0. Stores count and kind (1 when absent) and allocates count values (none below 1); the
  // values are not set.
  virtual void init_derivatives_border(int32_t count, std::optional<int32_t> kind = std::nullopt);
  // 1. The evaluation of the values (compute_border_derivatives) needs the 2D block's
  // reconstruction, above this level: it is a function of the block's kernels.
  // 2. Values 1..count set to 0.
  virtual void zero_border_derivatives();
  // 3. Releases the values and forgets the border.
  virtual void free_border_derivatives();

  BoxedArray1<double> values;  // pure-water borders keep theirs in the block storage
  BORDER_FV_2D* border = nullptr;
  int32_t kind = 1;
  int8_t count = 0;
};

// An x and a y derivative per unknown of a 2D cell, from the records of its four borders.
class DERIVATIVES_NODE {
 public:
  virtual ~DERIVATIVES_NODE() = default;

  // 0. Stores count and kind and allocates both arrays with count entries (none below 1).
  virtual void init_derivatives_node(int32_t count, int32_t kind);
  // 1. x derivative k: mean of the left and right border values k; y derivative k: mean of
  // the up and down border values k.
  virtual void compute_node_derivatives_from_borders(int32_t k);
  // 2. Releases both arrays and forgets the cell.
  virtual void free_node_derivatives();

  Array1<double> x_derivatives;
  Array1<double> y_derivatives;
  int8_t count = 0;
  NODE_2D_FV* cell = nullptr;
  int32_t kind = 0;
};

// ---- finite-volume borders -------------------------------------------------------------------

// One relation of a border against the water level: a table for each side, the first for
// the first node's side (left or lower), the second for the second node's.
struct BORDER_RELATION_PAIR {
  std::unique_ptr<TABULAR_VALUES> first;
  std::unique_ptr<TABULAR_VALUES> second;
};

// Three references to values a border reads; unset when made.
using BORDER_VALUE_REFS = std::array<double*, 3>;

// The arrays of a finite-volume border that only some borders allocate: the flux array of
// the averaging, the accumulators of averaged borders, and the relations and value
// references of macro cells (1 the section and the mean height, 2 the section and the
// pressure, against the water level; both sides filled from the fine topography).
struct BORDER_FV_ARRAYS {
  BoxedArray1<double> fluxes;
  BoxedArray1<double> value_accumulator;
  BoxedArray1<double> flux_accumulator;
  std::optional<double> first_scalar_accumulator;
  std::optional<double> second_scalar_accumulator;
  BoxedArray1<BORDER_RELATION_PAIR> relations;
  BoxedArray1<BORDER_VALUE_REFS> value_refs;
};

// What every finite-volume border keeps and does: its list positions, flags and model, and
// the operations on the arrays of BORDER_FV_ARRAYS, which each border class keeps its own
// way (the 1D borders as members, the 2D borders in a record made at the first of them).
class BORDER_FV_BASE {
 public:
  virtual ~BORDER_FV_BASE() = default;

  // 8. Without relations yet and with nb_relations > 0, nb_relations pairs of fresh tables;
  // then, in every case, allocate_border_values(nb_refs).
  virtual void allocate_border_arrays(int8_t nb_refs, int8_t nb_relations);
  // 9. Without value references yet and with nb_refs > 0, nb_refs of them, unset.
  virtual void allocate_border_values(int8_t nb_refs);
  // 11. Stores k as the border's position in its counted list; nothing else.
  virtual void set_border_list_position(int32_t k);
  // 16. Stores the mode and prepares its accumulators: 1 values (unknown_count entries),
  // 2 fluxes (flux_count entries), 3 both, 4 the first scalar, 5 both scalars; an
  // accumulator already allocated keeps its size and is set to 0.
  virtual void set_border_averaging_mode(int32_t mode, int32_t flux_count, int32_t unknown_count);
  // 27. zero_border_fluxes: the flux array (one entry per flux component of the block) made
  // when absent and set to 0.
  virtual void zero_border_fluxes();
  // The set-up's form of 27: the flux array made, zero, when absent; values it holds are kept.
  void allocate_border_fluxes();

  int32_t list_position = 0;     // position in the counted border list; > 0 while active
  int32_t average_position = 0;  // position in an averaged list; 0 in none
  // The flags and the model last, in four bytes: a derived class's first field of four bytes
  // takes the bytes after them.
  bool tested : 1 = false;
  bool multiple : 1 = false;      // true for a MULTIPLE_BORDER_2D_FV
  int8_t averaging_mode : 6 = 0;  // 0 none, 1 values, 2 fluxes, 3 both, 4 first scalar, 5 both scalars
  MODEL_LINK<MESH_GEN> block;     // the model that owns the border

 protected:
  // The border's arrays, to be set: the operations ask for them only to make or set one.
  virtual BORDER_FV_ARRAYS& arrays_to_set() = 0;
};

// The border of the 1D network: the arrays of BORDER_FV_ARRAYS are its members.
class BORDER_FV : public BORDER_FV_BASE, public BORDER_FV_ARRAYS {
 protected:
  BORDER_FV_ARRAYS& arrays_to_set() override { return *this; }
};

// The record of a 2D border that carries any of the arrays of BORDER_FV_ARRAYS. A border class
// whose borders carry more such links extends the record (BORDER_FV_2D::make_record), so that
// a border holds one record at most.
struct BORDER_FV_2D_RECORD {
  BORDER_FV_2D_RECORD() = default;
  BORDER_FV_2D_RECORD(const BORDER_FV_2D_RECORD&) = delete;
  BORDER_FV_2D_RECORD& operator=(const BORDER_FV_2D_RECORD&) = delete;
  virtual ~BORDER_FV_2D_RECORD() = default;

  BORDER_FV_ARRAYS arrays;
  std::unique_ptr<DERIVATIVES_BORDER> derivatives;
  // The first and second cells of a border whose model does not give them by slot.
  std::array<NODE_2D_FV*, 2> cells_apart{};
};

class BORDER_FV_2D : public BORDER_FV_BASE {
 private:
  // The number of the border's record in the table of 2D border records (0 none): 32 bits
  // in the bytes the base leaves free after its flags, where a pointer would take eight more.
  uint32_t record_number_ = 0;

 public:
  BORDER_FV_2D() = default;
  BORDER_FV_2D(const BORDER_FV_2D&) = delete;
  BORDER_FV_2D& operator=(const BORDER_FV_2D&) = delete;
  // Gives the border's record back to the table.
  ~BORDER_FV_2D() override;

  // 32, 42, 43. Places of the operation table that no 2D border type fills: they do nothing.
  virtual void border_empty_hook_32();
  virtual void border_empty_hook_42();
  virtual void border_empty_hook_43();

  // The first (west or south) and second (east or north) cells, non-owning.
  NODE_2D_FV* first_node() const { return linked_cell(0); }
  NODE_2D_FV* second_node() const { return linked_cell(1); }
  void set_first_node(NODE_2D_FV* cell) { link_cell(0, cell); }
  void set_second_node(NODE_2D_FV* cell) { link_cell(1, cell); }
  // The derivative record, made at the first request (the borders of a block without a
  // derivative pass have none); read without one, it is an empty record. It lies in the
  // border's record here; a border class may keep it elsewhere.
  virtual DERIVATIVES_BORDER& derivatives();
  virtual const DERIVATIVES_BORDER& derivatives() const;
  virtual bool has_derivatives() const;

  // The arrays that only some borders allocate (a plain border reads them all empty);
  // own_arrays() to set them.
  const BORDER_FV_ARRAYS& arrays() const { return record().arrays; }
  BORDER_FV_ARRAYS& own_arrays() { return own_record().arrays; }
  bool has_arrays() const { return record_number_ != 0; }
  // The border's record (an empty one while it has none); own_record() makes the record of
  // the border's class at the first request.
  const BORDER_FV_2D_RECORD& record() const;
  BORDER_FV_2D_RECORD& own_record();

 protected:
  BORDER_FV_ARRAYS& arrays_to_set() override { return own_arrays(); }
  // The record of the border's class, empty.
  virtual std::unique_ptr<BORDER_FV_2D_RECORD> make_record() const;

 private:
  NODE_2D_FV* linked_cell(int32_t side) const;
  void link_cell(int32_t side, NODE_2D_FV* cell);
  // The border's two cells as the slot numbers its block gives them (32 bits where a pointer
  // takes eight); -1 for a cell kept in the record (cells_apart), 0 none.
  std::array<int32_t, 2> cell_links_{};
};

// A border joining several borders of one cell side (cut cells).
class MULTIPLE_BORDER_2D_FV : public BORDER_FV_2D {
 public:
  MULTIPLE_BORDER_2D_FV() { multiple = true; }

  // 55, 56. Building the multiple border from a border and copying a border into it, with the
  // cells on its two sides: nothing here.
  virtual void build_multiple_border_default(BORDER_FV_2D& /*border*/, NODE_2D_FV* /*first*/,
                                             NODE_2D_FV* /*second*/) {}
  virtual void copy_to_multiple_border_default(BORDER_FV_2D& /*border*/, NODE_2D_FV* /*first*/,
                                               NODE_2D_FV* /*second*/) {}

  Array1<BORDER_FV_2D*> components;  // the joined borders, 1..component_count
  int32_t component_count = 0;
  int32_t multiple_list_position = 0;  // position in its multiple-border list
};

}  // namespace nolt
