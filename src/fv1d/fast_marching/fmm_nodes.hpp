#pragma once
// Fast-marching nodes: one per active cell of a FAST_MARCHING grid, each computing its own
// first distance to a level front, its local eikonal update from accepted neighbours, its
// speed factor, and the update of its pending neighbours once it has been accepted.
//
// Node values: 1 the signed arrival value T (-99999 unknown), 2 the speed factor F, 3 the level
// field, 4 and 5 the distances to the level crossing on the north and east edges (99999 none),
// 6 the value carried along the front and 7 its entry threshold (6 and 7 only when the grid
// has that many values per node). Integer 1 is the node's position in the narrow band.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/containers/array.hpp"
#include "mesh/nodes/nodes.hpp"

namespace nolt {

class FAST_MARCHING;
class MESH_GEN;

inline constexpr double fmm_unknown = -99999.0;      // arrival value not known
inline constexpr double fmm_no_crossing = 99999.0;   // no level crossing on an edge

// The root of the update's quadratic a t^2 + b t + c as the first-order update takes it: the
// larger root from the magnitude of the discriminant.
inline double fmm_quadratic_root(double a, double b, double c) {
  if (b != 0.0 && c != 0.0) return (std::sqrt(std::fabs(b * b - 4.0 * a * c)) - b) / (2.0 * a);
  if (b == 0.0) return std::sqrt(-c / a);
  return -b / a;
}

class FMM_NODE : public NODE_2D_FD {
 public:
  // 1. Attaches the node to its grid and gives it its initial values (the owner must be a
  // FAST_MARCHING grid).
  virtual void attach_fmm_node(MESH_GEN* owner);
  // 9. Set-up after the node got its cell: nothing for the isotropic node.
  virtual void skip_fmm_node_setup();
  // 10. Values 4 and 5: where value 3 crosses `level` on the edges to the north and east
  // neighbours.
  virtual void locate_level_crossings(double level);
  // 11. Value 1: the unsigned distance to the straight front through the nearest crossings.
  virtual void init_distance_from_crossings();
  // 12. Mean of value 6 over the accepted neighbours; 0 when none.
  virtual double average_accepted_extension();
  // 13. First-order update from the accepted neighbours; option absent counts as true (one
  // neighbour per axis).
  virtual double solve_local_eikonal(std::optional<bool> option, double dx, double dy);
  // 14. Second-order update (option not used).
  virtual double solve_local_eikonal_second_order(std::optional<bool> option, double dx,
                                                  double dy);
  // 15. Value 2 from the slope of value 3: mode absent or 1 gives 1, 2 factor times the slope,
  // 3 factor over the slope; another mode leaves it.
  virtual void set_fmm_speed_factor(double factor, std::optional<int32_t> mode = std::nullopt);
  // 16. Every linked neighbour (west, east, north, south) updated from this accepted node.
  virtual void update_fmm_neighbours(double dx, double dy, bool option, int32_t scheme);
  // 17. One pending neighbour's new value, then into the band or up in it.
  virtual void update_fmm_neighbour(FMM_NODE& neighbour, double dx, double dy, bool option,
                                    int32_t scheme);
  // 18. Nothing for the isotropic node.
  virtual void push_neighbours_to_second_band();

  // Value 1, read without the bounds check in the march's inner loops.
  double arrival() const { return *values.begin(); }

  FMM_NODE* west_fmm() const { return static_cast<FMM_NODE*>(west); }
  FMM_NODE* east_fmm() const { return static_cast<FMM_NODE*>(east); }
  FMM_NODE* north_fmm() const { return static_cast<FMM_NODE*>(north); }
  FMM_NODE* south_fmm() const { return static_cast<FMM_NODE*>(south); }

  bool pending = false;  // not accepted yet (far or in the narrow band)
  bool in_band = false;  // inserted into the narrow band since the last seeding
  bool positive_side = true;
  FAST_MARCHING* grid = nullptr;
};

// Node of an anisotropic grid: a tensor per cell, one-sided and segment updates from the
// accepted neighbour that triggers them, no sign. Position 13 is solve_local_eikonal_aniso.
class FMM_NODE_ANISO : public FMM_NODE {
 public:
  // 9. The tensor from the grid's Kxx, Kyy, Kxy at the node's cell; diagonal terms below 1e-10
  // count as 0, and a tensor without diagonal becomes the identity.
  void skip_fmm_node_setup() override { load_aniso_tensor(); }
  virtual void load_aniso_tensor();
  // 13. T(Q) + |e1|/F through the trigger Q, or through the segment to an accepted neighbour on
  // the other axis when that is smaller; -99999 when no length.
  virtual double solve_local_eikonal_aniso(std::optional<bool> option, double dx, double dy,
                                           FMM_NODE& trigger, int32_t direction, double ex,
                                           double ey);
  // 14. The same (no second-order form).
  virtual double solve_second_order_aniso(std::optional<bool> option, double dx, double dy,
                                          FMM_NODE& trigger, int32_t direction, double ex,
                                          double ey);
  // Through the segment between Q and R: T(l) = l T(Q) + (1 - l) T(R) + |l e1 + (1 - l) e2|/F
  // at its stationary points clamped to [0, 1].
  virtual double solve_aniso_update_quadratic(FMM_NODE& trigger, FMM_NODE& second, double e1x,
                                              double e1y, double e2x, double e2y, double wx,
                                              double wy);
  // 16. As the isotropic node, with the direction and the neighbour's offset.
  void update_fmm_neighbours(double dx, double dy, bool option, int32_t scheme) override;
  // 17.
  virtual void update_fmm_neighbour_aniso(FMM_NODE& neighbour, double dx, double dy, bool option,
                                          int32_t scheme, int32_t direction, double ex, double ey);
  // 18. Accepted neighbours that this node's value lowers go to the second band.
  void push_neighbours_to_second_band() override;
  // The anisotropic length of (ex, ey): ex^2/a + ey^2/b, one term when a diagonal is 0.
  double aniso_length_squared(double ex, double ey) const;

  double tensor_xx = 1.0;
  double tensor_xy = 0.0;
  double tensor_yx = 0.0;
  double tensor_yy = 1.0;
};

// Node of the full-tensor grid: grad T . M grad T = 1 with M = [[a, g], [g, b]]; the speed
// factor is not used.
class FMM_NODE_ANISO_V2 : public FMM_NODE_ANISO {
 public:
  // 13.
  double solve_local_eikonal_aniso(std::optional<bool> option, double dx, double dy,
                                   FMM_NODE& trigger, int32_t direction, double ex,
                                   double ey) override {
    return solve_local_eikonal_aniso_v2(option, dx, dy, trigger, direction, ex, ey);
  }
  virtual double solve_local_eikonal_aniso_v2(std::optional<bool> option, double dx, double dy,
                                              FMM_NODE& trigger, int32_t direction, double ex,
                                              double ey);
};

// The two-neighbour solve of the full tensor with offsets dx, dy: the one-sided value from the
// smaller side when the sides differ by at least its step, else the quadratic's root; -99999
// without a real root or a leading coefficient.
double solve_aniso_two_neighbours(double alpha, double beta, double gamma, double dx, double dy,
                                  double tx, double ty);
// T(R) + |e|/F of the node, with its anisotropic length; -99999 for a zero length.
double solve_aniso_one_sided(const FMM_NODE_ANISO& node, const FMM_NODE& from, double ex,
                             double ey);

// The nodes a grid makes at once, in one block of their class: their value arrays lie in two
// buffers of the block, laid out by value (FD_BLOCK_ARRAYS), which is the grid's layout while
// the block lives. The block destroys its nodes, then clears the layout if it is still its own.
class FMM_NODE_BLOCK {
 public:
  FMM_NODE_BLOCK() = default;
  FMM_NODE_BLOCK(const FMM_NODE_BLOCK&) = delete;
  FMM_NODE_BLOCK& operator=(const FMM_NODE_BLOCK&) = delete;
  virtual ~FMM_NODE_BLOCK();
  // Node p of the block (0-based).
  virtual FMM_NODE* node(int64_t p) = 0;
  int64_t size() const { return count_; }
  // The buffers of value_count reals and integer_count integers a node, zeros, set as the
  // layout of the grid of the link number (not 0); the nodes are marked to read them.
  void lay_out_arrays(uint16_t grid_link, int32_t value_count, int32_t integer_count);

 protected:
  // The layout cleared when it is still the block's own.
  void release_layout();
  int64_t count_ = 0;

 private:
  uint16_t link_ = 0;
  std::unique_ptr<double[]> values_;
  std::unique_ptr<int32_t[]> integers_;
};

template <class FMM_NODE_CLASS>
class FMM_NODE_BLOCK_OF final : public FMM_NODE_BLOCK {
 public:
  explicit FMM_NODE_BLOCK_OF(int64_t n) : nodes_(new FMM_NODE_CLASS[static_cast<size_t>(n)]) {
    count_ = n;
  }
  ~FMM_NODE_BLOCK_OF() override {
    nodes_.reset();
    release_layout();
  }
  FMM_NODE* node(int64_t p) override { return &nodes_[static_cast<size_t>(p)]; }

 private:
  std::unique_ptr<FMM_NODE_CLASS[]> nodes_;
};

// One entry of a node list: a reference to a node of any of the node classes.
using LIST_OF_FMM_NODE = FMM_NODE*;

// A growable list of node references; a list never copies a node.
class DYNAMIC_LIST_OF_FMM_NODE {
 public:
  // 1. count += n; the capacity grows by max(n, growth step) when it is short.
  void extend_list_of_fmm_nodes(int32_t n);
  // 2.
  void append_fmm_node(FMM_NODE* node);
  // 3. n new nodes attached to the grid and appended; the list owns them. They lie in one
  // block of the grid's node class (FAST_MARCHING::new_fmm_node_block) where the grid gives
  // one of the class of its new_fmm_node and has no layout of node arrays yet; else each is
  // made alone.
  void create_fmm_nodes_in_list(int32_t n, FAST_MARCHING& grid);
  // 4. Detaches the node from its neighbours both ways (the list is not used).
  void clear_fmm_node_link(FMM_NODE& node);
  // 5. Count and capacity 0, growth step 1000, one empty place.
  void init_list_of_fmm_nodes();

  FMM_NODE*& operator()(int32_t p) { return references(p); }
  FMM_NODE* operator()(int32_t p) const { return references(p); }

  Array1<LIST_OF_FMM_NODE> references;
  int32_t growth_step = 1000;
  int32_t count = 0;
  int32_t capacity = 0;
  std::vector<std::unique_ptr<FMM_NODE>> owned;  // the nodes this list owns, made alone
  std::vector<std::unique_ptr<FMM_NODE_BLOCK>> owned_blocks;  // and those made in blocks
  // Every node the list owns destroyed (its references are left as they are).
  void destroy_owned_fmm_nodes() {
    owned.clear();
    owned_blocks.clear();
  }
  // A narrow band keeps the key |value 1| of each place beside its reference, so that the
  // heap compares without reaching into the nodes; taken from the node at each insertion and
  // restoration.
  // It also keeps, beside each reference, where that node stores its position (its integer
  // of the band), so that moving a node in the heap writes its position without first
  // reading the node.
  bool keyed = false;
  Array1<double> keys;
  Array1<int32_t*> slots;
};

}  // namespace nolt
