#pragma once
// One 2D simulation folder run from start to end through the model operations: the block of
// a block type code is created, located, logged, initialised from its files, given its
// parameters, computed (the time loop prepared and run, histories written), its results and
// logs closed, and released.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace nolt {

class BLOCKS_2D_FV_PW;
class MESH_2D_FV;
class MESH_GEN;

// Block type codes of the blocks that run a simulation folder.
inline constexpr int32_t block_type_pure_water = 3;
inline constexpr int32_t block_type_wet_and_dry = 4;
inline constexpr int32_t block_type_residence_time = 5;
inline constexpr int32_t block_type_convection_diffusion = 6;

// A new block of the type code, with its class defaults: 3 pure water, 4 wetting and drying,
// 5 the implicit residence time, 6 convection-diffusion; null for any other code.
std::unique_ptr<BLOCKS_2D_FV_PW> create_block_by_type_code(int32_t block_type_code);

// The block's model code, and the simulation type it selects, before its initialisation.
void set_block_model_code(BLOCKS_2D_FV_PW& block, int32_t model_code);

// A new block of the type code with `model_code` as its model code (and the simulation type
// that code selects), before any of its operations runs: the form in which a driver that
// reaches its models only through the model operations holds a block. Null for a type code
// that names no block.
std::unique_ptr<MESH_GEN> create_block_with_model_code(int32_t block_type_code,
                                                       int32_t model_code);

// A block whose folder starts at a "Start Time" other than 0, before its computation: its
// first step prepared, its steps counted from 0 and its result set begun at that time, so
// that the time loop goes on from there.
void start_folder_at_its_start_time(MESH_2D_FV& block);

// The block of the type code for the simulation `generic_name` of `directory`, ready to
// compute: located, logged, initialised from its files with `model_code` as its model code
// (its initial state taken from a previous simulation when its ".scen" file asks for a
// restart, folder_restart.hpp), and given its parameters; a folder whose "Start Time" is not 0
// starts there
// (start_folder_at_its_start_time). A type code that names no block stops.
std::unique_ptr<BLOCKS_2D_FV_PW> initialise_simulation_folder(std::string_view directory,
                                                              std::string_view generic_name,
                                                              int32_t block_type_code,
                                                              int32_t model_code);

// Runs the simulation `generic_name` of `directory` on the block of the type code, which
// takes `model_code` as its model code before its initialisation (initialise_simulation_folder),
// then computes. `closed`, when given, sees the block after its results and logs are closed,
// before it is released.
void run_simulation_folder(std::string_view directory, std::string_view generic_name,
                           int32_t block_type_code, int32_t model_code,
                           const std::function<void(const MESH_2D_FV&)>& closed = {});

}  // namespace nolt
