#pragma once
// The five 2D block types, each built on the one before it in its line:
//
//   MESH_2D_FV -> BLOCKS_2D_FV_PW -> BLOCKS_2D_FV_PW_WETANDDRY -> BLOCKS_2D_FV_CONVECTION_DIFFUSION
//                                 -> RESIDENCE_TIME_2D_FV -> RESIDENCE_TIME_2D_IMPLICIT
//
// A block's type fixes once, at creation, which operation answers each place of the table.
// Only the places where a type answers differently from the type it extends are declared
// here, in table order; the others (the cell and border creation of the mesher, the initial
// state filter, the border rebuild, the divergence correction, the data files) are the 2D
// block's own members and every type keeps them.
//
// The step kernels (src/fv2d/kernels), the computed domain (src/fv2d/domain), the data files,
// the histories, the console menu, the coherence checks and the residence-time computation
// give the bodies of their operations in their own files.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"

namespace nolt {

class CONVERGENCE_BORDERS_2D;
class SIMULATION_SETUP_2D_FV;

// Pure water: the plain shallow-water block.
class BLOCKS_2D_FV_PW : public MESH_2D_FV {
 public:
  BLOCKS_2D_FV_PW() { pure_water_type = true; }
  // Freeing a block of this type or of a type built on it runs finalize_blocks_2d_fv.
  ~BLOCKS_2D_FV_PW() override;
  // The block's final release: its logs closed, then its cells, borders and mesh parts
  // released (deallocate_mesh_2d_fv); each step frees only what is still held.
  void finalize_blocks_2d_fv();

  // ---- model operations ----
  // 14. write_history_files_2d_fv: the histories after the time loop.
  void write_history_files() override;
  void write_history_files_2d_fv() { write_history_files(); }
  // 18-21. The coupling operations of the block.
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter = nullptr) override;
  void make_exchange_lists(int32_t exchange_type, int32_t location_code,
                           EXCHANGE_LIST_OF_VERTEX& points,
                           std::array<int32_t, 2>& result) override;
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* values, int32_t& n, int32_t& m, int32_t position) override;
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* values, int32_t& n, int32_t& m,
                                int32_t position) override;
  // 25. get_block_model_outputs.
  Array2<double> get_model_outputs() override;
  Array2<double> get_block_model_outputs() { return get_model_outputs(); }
  // 33. interactive_menu_2d_fv: the dialogs behind the keys of a running block
  // (src/fv2d/run/key_dialogs.cpp).
  void interactive_menu(int32_t code) override;
  void interactive_menu_2d_fv(int32_t code);

  // ---- 2D mesh and block operations ----
  // 61. The cut-cell codes and flag, as the 2D mesh stores them.
  void set_cutcell_options(std::optional<int32_t> border_code = std::nullopt,
                           std::optional<int32_t> node_code = std::nullopt) override;
  // 62. initialise_simulation_2d_fv: the block from an in-memory description; one binding
  // for every block type.
  virtual void initialise_simulation_2d_fv(const SIMULATION_SETUP_2D_FV& setup);
  // 69. iterate_onlyone_step_pw: one step of the pure-water kernel.
  void iterate_onlyone_step_2d_fv() override;
  // 104. With linear reconstruction ("Reconstruction" 2) and model code 4 or 5: the border
  // derivatives of the previous values, the border links, the limited cell gradients and the
  // reconstructed border states of the initial state.
  virtual void prepare_block_reconstruction();
  // 105. The computed cells and borders from scratch.
  void find_computed_nodes_and_borders() override;
  // 106. update_computed_domain: the computed lists follow the wet front.
  void build_block_lists() override;
  virtual void update_computed_domain();
  // The rebuild of the computed lists after wetting and drying, under its other name.
  void update_wet_lists_pw() { update_computed_domain(); }
  // 107. The coherence checks of the block at the level its lists have reached (1 to 5, the
  // segments built): each failed test an entry of the log, then the warning block "error in
  // mesh" and a pause; nothing is changed (src/fv2d/block/block_coherence.cpp).
  virtual void check_block_coherence(int32_t& level);
  // 125. The closed part of every cut side as walls inside the multiple borders
  // (src/fv2d/block/impervious_sides.cpp); the mesher calls it for model codes 6 and 20.
  void add_impervious_border_to_cutcell_borders() override;

  // ---- block type operations ----
  // 141. Every cell of strong_bc_nodes takes its imposed value (of its series at the current
  // time when it has one) into its current level, by its condition type.
  virtual void apply_strong_bc_nodes();
  // 142. The multiple borders at the end of the computed borders.
  virtual void list_multiple_borders();
  // 143. The inner borders that gave their place back are freed.
  virtual void release_replaced_inner_borders();
  // 144. The ".varinfil" zones.
  virtual void read_variable_infiltration();
  // 146. The cells with a source join the computed cells.
  virtual void activate_nodes_with_sources();
  // 147. The end-of-step convergence record.
  virtual void record_step_convergence();
  // 148. Discharge histories through control sections from stored results.
  virtual void build_convergence_borders_from_results(
      std::unique_ptr<CONVERGENCE_BORDERS_2D>& sections, std::string_view simulation_name,
      std::string_view vector_file, std::optional<int32_t> option, std::string_view cutcell_folder);
  // The same operation under the name the result reader's export knows it by: the new
  // sections, which the caller owns.
  std::unique_ptr<CONVERGENCE_BORDERS_2D> init_blocks_from_files(
      std::string_view simulation_path, std::string_view sections_file,
      std::optional<int32_t> mode, std::string_view cutcell_folder);

  // The pure-water step, called at place 69 (src/fv2d/kernels).
  void iterate_onlyone_step_pw();

  // The block's model code is the root's `model_code`, set by the block's creator.

  // The answers of the console dialogs; standard input when null.
  std::istream* console_script = nullptr;
};

// Wetting and drying: the step lists and the step keep the cells whose depth would turn
// negative.
class BLOCKS_2D_FV_PW_WETANDDRY : public BLOCKS_2D_FV_PW {
 public:
  BLOCKS_2D_FV_PW_WETANDDRY() { wet_and_dry = true; }
  // 68. prepare_step_lists_wetanddry.
  void prepare_step_lists_2d_fv() override;
  // 69. iterate_onlyone_step_pw_wetanddry.
  void iterate_onlyone_step_2d_fv() override;

  // The wet-and-dry step lists and step (src/fv2d/kernels).
  void prepare_step_lists_wetanddry();
  void iterate_onlyone_step_pw_wetanddry();

  // ---- fields ----
  // The cells whose depth would turn negative in the stage under way, and the neighbours to
  // recompute behind the borders they limited.
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT negative_depth_nodes;
};

// A transported quantity on a wet-and-dry flow.
class BLOCKS_2D_FV_CONVECTION_DIFFUSION : public BLOCKS_2D_FV_PW_WETANDDRY {
 public:
  // 69. iterate_onlyone_step_convection_diffusion.
  void iterate_onlyone_step_2d_fv() override;
  // 149. The mean-age system of the residence-time blocks with, on every interior border
  // between numbered cells, the exchange of its upwind coefficient (src/fv2d/transport).
  virtual void assemble_transport_implicit_system();
  // 150. The block's own first step, the flood fill from the first computed cell and the
  // block's result step; nothing is solved.
  virtual void run_residence_time_computation();

  // The convection-diffusion step (src/fv2d/kernels).
  void iterate_onlyone_step_convection_diffusion();
};

// Residence time: the age of the water carried on a frozen flow (src/fv2d/transport).
class RESIDENCE_TIME_2D_FV : public BLOCKS_2D_FV_PW {
 public:
  // 30. initialise_firststep_transport.
  void initialise_firststep() override;
  // 80. write_residence_time_step.
  void write_results_2d_fv() override;
  // 103. read_block_data_files_transport: the flow and the transport inputs.
  void read_block_data_files() override;
  // 106. skip_build_block_lists: the lists of a frozen flow stay.
  void build_block_lists() override;

  // The stored flow made ready once: stage values reset, border states of the stored flow,
  // zone sources, "_before.fle", divergence correction, rates, divergence files, the zones
  // that add water switched off, local time stepping on.
  void initialise_firststep_transport();
  // One result step of unknown 5 alone in the block's result set.
  void write_residence_time_step();
  // The bed, the stored depth and discharges (the "b" files first), unknown 5 (".conc", else
  // the depth), the zones (".fil", else ".infil") and coefficient 3 (".coeff").
  void read_block_data_files_transport();
  void skip_build_block_lists() {}
  // 149. The mean-age system of the cells of the flood-fill list on the stored flow, solved:
  // unknown 5 (previous value and estimation) of every computed cell holds its mean age, -1
  // for a cell outside the system.
  virtual void assemble_residence_time_system();
  // 150. The same with diffusion between numbered neighbours: D / dx, or with D = -999 the
  // mean of their coefficients 3 over dx. D = 0 gives the system above.
  virtual void solve_residence_time_system(double diffusion = 0.0);
};

class RESIDENCE_TIME_2D_IMPLICIT : public RESIDENCE_TIME_2D_FV {
 public:
  // 11. compute_model_transport: the implicit transport computation and its result files.
  void compute_model() override;
  // 80. write_mean_age_step.
  void write_results_2d_fv() override;
  // 106. build_residence_time_lists.
  void build_block_lists() override;

  // The first step, the flood fill from the first computed cell, one forward pass written as
  // "_mean_age.bin" or, with compute_residence_time, the forward pass, the pass on the
  // reversed flow and their sum ("_mean_age1.bin", "_mean_age2.bin", "_residence_time.bin").
  void compute_model_transport();
  // Unknown 5 of the cells as the gridded array "_mean_age.bin" of the output base path.
  void write_mean_age_step();
  // The computed cells grown by flood fill from the cells of residence_time_zones(), and their
  // outflow borders.
  void build_residence_time_lists();
  // The same lists under the list-building name of the transport blocks.
  void build_block_lists_transport() { build_residence_time_lists(); }

  double diffusivity = 0.0;             // not 0: each pass diffuses with it
  bool compute_residence_time = false;  // the reversed pass and the residence time too
};

// Procedures of the residence-time family that no operation calls: the first step up to its
// divergence files, then an empty stop; and the first step on the reversed stored flow (border
// discharges, boundary values after the first, sources and zone series change sign), after
// which every cell rebuilds its neighbour lists.
void write_stored_fluxes_and_stop(RESIDENCE_TIME_2D_FV& block);
void initialise_firststep_reversed_transport(RESIDENCE_TIME_2D_FV& block);

// The cells the residence-time lists grow from, zone by zone, shared by the residence-time
// blocks of the library.
std::vector<std::vector<NODE_2D_FV*>>& residence_time_zones();

}  // namespace nolt
