#pragma once
// Blocks for the step kernels' tests: cells and borders that record what reaches them, and
// meshed blocks of real cells with every cell computed.

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"
#include "test_support.hpp"

namespace nolt {

using Trace = std::vector<std::string>;

// A cell recording the operations and arguments that reach it. Its answers to the negative
// depth test come from a script, one (negative, ratio) pair per test, the ratio answering the
// outflow ratio that follows a negative answer; an empty script answers "not negative".
class TraceCell : public NODE_2D_PURE_WATER {
 public:
  TraceCell(Trace* t, std::string n) : trace(t), name(std::move(n)) {}
  void compute_node_friction_pure_water(int32_t code) override { log("friction", code); }
  void compute_node_residual_pure_water(int32_t code) override { log("residual", code); }
  void update_node_unknowns_pure_water(int32_t code) override { log("update", code); }
  void evaluate_macro_node_relation(int8_t level) override { log("relation", level); }
  void limit_node_froude_number(int32_t level) override { log("froude", level); }
  void accumulate_rk_stage_by_code(int32_t code) override {
    trace->push_back(name + " accumulate " + std::to_string(code) + " w" +
                     std::to_string(stage_weight()));
  }
  void copy_node_levels_by_mode(int32_t mode) override { log("copy", mode); }
  void evaluate_node_strong_bc() override { log("strong", block->rk_stage); }
  void init_turbulence_floor_values() override { log("floor", 0); }
  void reset_node_stage_values() override { log("stage values", 0); }
  void reset_node_new_values() override { log("reset new", 0); }
  void reconstruct_node_gradients(int8_t limiter, double tolerance) override {
    trace->push_back(name + " gradients " + std::to_string(limiter) + " " +
                     std::to_string(tolerance));
  }
  bool is_new_value_negative(int32_t k) const override {
    if (k != unknown_depth || script.empty()) return false;
    if (script.front().first) return true;
    script.pop_front();
    return false;
  }
  bool compute_outflow_limiter_ratio(double& ratio, bool with_source) override {
    const auto [negative, r] = script.front();
    script.pop_front();
    ratio = r;
    log(with_source ? "ratio with source" : "ratio", 0);
    return negative && r < 1.0;
  }
  void log(const char* what, int32_t code) {
    trace->push_back(name + " " + what + " " + std::to_string(code));
  }
  Trace* trace;
  std::string name;
  mutable std::deque<std::pair<bool, double>> script;
};

// A border recording the operations and arguments that reach it; its outflow limitation acts
// on flow along `flow` (+1 towards +x or +y, -1 the other way, 0 none), as a border limits
// only the flow that leaves the cell in the given direction.
class TraceBorder : public BORDER_PURE_WATER {
 public:
  TraceBorder(Trace* t, std::string n) : trace(t), name(std::move(n)) {}
  void compute_border_flux_by_code(int32_t code, int32_t method) override {
    trace->push_back(name + " states " + std::to_string(code) + "/" + std::to_string(method));
  }
  void reconstruct_border_by_code(int32_t code) override {
    trace->push_back(name + " fluxes " + std::to_string(code));
  }
  void prepare_border_step() override { trace->push_back(name + " prepare"); }
  void reconstruct_border_states(bool zero_dry_side, bool clip_turbulence) override {
    trace->push_back(name + " reconstruct " + std::to_string(zero_dry_side) + "/" +
                     std::to_string(clip_turbulence));
  }
  bool limit_border_outflow_by_code(int32_t code, double ratio, double outgoing) override {
    trace->push_back(name + " limit " + std::to_string(code) + " " + std::to_string(ratio) + " " +
                     std::to_string(outgoing));
    return flow * outgoing > 0.0;
  }
  Trace* trace;
  std::string name;
  double flow = 0.0;
};

// A block of trace cells and borders, all computed, with the codes of simulation type 20
// apart from distinct values where the kernels could mix them up; its cells go through the
// operation tables (node model 0). Both step kernels run on it.
class TraceBlock : public BLOCKS_2D_FV_PW_WETANDDRY {
 public:
  TraceBlock() {
    state_count = 4;
    flux_count = 2;
    residual_count = 3;
    node_work_count = 6;
    rk_stage_count = 1;
    rk_coefficients.allocate(3);
    rk_coefficients(1) = 1.0;
    border_flux_code = 4;
    border_second_code = 5;
    border_pass_code = 6;
    choice_method = 1;
    node_friction_code = 1;
    node_residual_code = 11;
    node_auxiliary_code = 2;
    node_pass_code = 3;
    source_node_code = 5;
    computed_nodes.init_list_of_nodes_2d_fv();
    computed_borders.init_list_of_borders_2d_fv();
    averaged_borders.init_list_of_borders_2d_fv();
    strong_bc_nodes.init_list_of_nodes_2d_fv();
  }
  void assemble_implicit_matrix_by_kind(int32_t kind) override {
    trace.push_back("assemble " + std::to_string(kind));
  }
  void solve_divergence_correction(std::optional<int32_t> mode) override {
    trace.push_back("divergence correction" + (mode ? " " + std::to_string(*mode) : ""));
  }
  void write_divergence_files() override { trace.push_back("divergence files"); }
  void record_step_convergence() override { trace.push_back("step convergence"); }

  // Room for the cells and borders made next.
  void reserve(int32_t nodes, int32_t borders) { reserve_block_storage(nodes, borders); }
  TraceCell& add_cell(const std::string& n) {
    auto* c = storage.create<TraceCell>(&trace, n);
    c->block = this;
    c->storage_slot = ++slots_;
    computed_nodes.add_node_to_list_2d_fv(*c);
    nb_computed_nodes = nb_wet_nodes = end_strip_nodes = computed_nodes.count;
    return *c;
  }
  TraceBorder& add_border(const std::string& n, TraceCell* first = nullptr,
                          TraceCell* second = nullptr) {
    auto* e = storage.create<TraceBorder>(&trace, n);
    e->block = this;
    e->set_first_node(first);
    e->set_second_node(second);
    computed_borders.add_border_to_list(*e);
    nb_computed_borders = nb_internal_borders = computed_borders.count;
    return *e;
  }
  Trace trace;

 private:
  int32_t slots_ = 0;
};

// A wet-and-dry block, on which the pure-water step runs too.
class KERNEL_BLOCK : public BLOCKS_2D_FV_PW_WETANDDRY {};

// A block of simulation type `type` and reconstruction order `reconstruction` meshed from mask
// rows (cells of dx by dy, walls on every outer side), in a folder of its own under the test's
// temporary directory.
inline void mesh_kernel_block(MESH_2D_FV& block, const std::string& name,
                              const std::vector<std::string>& rows, int32_t type,
                              int8_t reconstruction = 1, double dx = 1.0, double dy = 1.0,
                              const std::function<void(MESH_2D_FV&)>& before_meshing = {}) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  std::filesystem::create_directories(dir);
  block.directory = dir;
  block.simulation_path = dir + "block";
  block.simulation_type = type;
  block.impose_model_parameters();
  block.reconstruction = reconstruction;
  block.limiter = 1;
  block.max_froude = 1e6;
  set_block_mask(block, rows, dx, dy);
  if (before_meshing) before_meshing(block);
  block.mesher_2D_FV();
}

// Every cell of the block computed and wet, every border listed: the inner borders form the
// first group, the boundary borders the outer-boundary group.
inline void list_whole_block(MESH_2D_FV& block) {
  block.computed_nodes.init_list_of_nodes_2d_fv();
  for (int32_t k = 1; k <= block.block_nodes.size(); ++k)
    block.computed_nodes.add_node_to_list_2d_fv(*block.block_nodes(k));
  block.nb_computed_nodes = block.nb_wet_nodes = block.end_strip_nodes = block.computed_nodes.count;
  block.computed_borders.init_list_of_borders_2d_fv();
  for (int32_t k = 1; k <= block.nb_borders; ++k)
    block.computed_borders.add_border_to_list(*block.block_borders(k));
  block.nb_computed_borders = block.computed_borders.count;
  block.nb_internal_borders = block.nb_inner_borders;
  block.nb_external_bc_borders = block.nb_borders - block.nb_inner_borders;
}

// Every unknown of every cell at its three levels, in cell-number order.
inline std::vector<double> block_state(const MESH_2D_FV& block) {
  std::vector<double> s;
  for (int32_t k = 1; k <= block.block_nodes.size(); ++k) {
    const UNKNOWN_TRIPLES v = block.block_nodes(k)->values();
    for (int32_t u = 1; u <= v.count(); ++u)
      for (int32_t slot = 1; slot <= 3; ++slot) s.push_back(v(slot, u));
  }
  return s;
}

// The stored water: the current depths times the cell areas.
inline double block_volume(const MESH_2D_FV& block) {
  double v = 0.0;
  for (int32_t k = 1; k <= block.block_nodes.size(); ++k) {
    const NODE_2D_PURE_WATER& c = *block.block_nodes(k);
    v += c.values().previous(unknown_depth) * c.area();
  }
  return v;
}

// A block of a step test: its mask rows, the depth right of the dam and the discharge left of
// it, a preparation after meshing, and the reconstruction.
struct STEP_CASE {
  const char* name;
  std::vector<std::string> rows;
  double right_depth;
  double left_discharge = 0.0;
  std::function<void(MESH_2D_FV&)> prepare = [](MESH_2D_FV&) {};
  int8_t reconstruction = 1;
  double dy = 1.0;  // the cells' size along y (1 along x)
};

// The step thread count for one test.
class THREADS {
 public:
  explicit THREADS(int32_t n) : saved_(block_step_thread_count()) { block_step_thread_count() = n; }
  ~THREADS() { block_step_thread_count() = saved_; }

 private:
  int32_t saved_;
};

inline void step_pw(BLOCKS_2D_FV_PW_WETANDDRY& b) { b.iterate_onlyone_step_pw(); }
inline void step_wd(BLOCKS_2D_FV_PW_WETANDDRY& b) { b.iterate_onlyone_step_pw_wetanddry(); }

// A meshed block of simulation type 20 with a dam-break state over a sloping bed: the left
// half deep, running at qx = left_discharge, the right half shallow (or dry), every cell
// computed; cells of 1 by dy.
struct MeshedFixture {
  // `before_meshing` changes the block's settings between the model's parameters and the mesher.
  MeshedFixture(const std::string& name, const std::vector<std::string>& rows, double right_depth,
                int32_t stages, double left_discharge = 0.0, int8_t reconstruction = 1,
                const std::function<void(MESH_2D_FV&)>& before_meshing = {}, double dy = 1.0) {
    mesh_kernel_block(b, name, rows, 20, reconstruction, 1.0, dy, before_meshing);
    b.time_step = 0.02;
    b.rk_stage_count = stages;
    b.rk_coefficients.allocate(3);
    b.rk_coefficients(1) = stages == 1 ? 1.0 : 0.5;
    b.rk_coefficients(2) = 0.5;
    list_whole_block(b);
    const double middle = 0.5 * (rows[0].size() + 1);
    for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
      NODE_2D_PURE_WATER& c = *b.block_nodes(k);
      c.values().previous(unknown_bed) = 0.01 * c.i + 0.005 * c.j;
      c.values().previous(unknown_depth) = c.i < middle ? 1.0 : right_depth;
      c.values().previous(unknown_qx) = c.i < middle ? left_discharge : 0.0;
    }
    b.initialise_firststep();
  }
  KERNEL_BLOCK b;
};

inline const std::vector<std::string> channel{"..........", ".11111111.", ".11111111.",
                                              ".11111111.", ".........."};

// Thin layers running fast towards the dry half: in one step they would lose more water than
// they hold.
inline void thin_running_layers(MESH_2D_FV& b) {
  b.time_step = 0.1;
  for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
    NODE_2D_PURE_WATER& c = *b.block_nodes(k);
    if (c.i != 5) continue;
    c.values().previous(unknown_depth) = c.values().estimation(unknown_depth) = 1e-3;
    c.values().previous(unknown_qx) = c.values().estimation(unknown_qx) = 0.5;
  }
}

}  // namespace nolt
