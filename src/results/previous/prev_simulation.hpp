#pragma once
// Simulations stored in the previous file layout of the system, read so that a 2D simulation
// can restart from one or take its boundary conditions. Every file is the simulation's base
// path (folder and name, no extension) followed by its extension:
//   ".bloc"   the block file (results/blocks);
//   ".par"    general parameters (36 values, one a line: the fine grid at lines 8 to 13, the
//             three condition-list counts at 14 to 16, the block count at 36), the block
//             records (23 values each), the three condition lists (i j code value a line),
//             the simulation's table (60 values), then each block's table (60 values);
//   ".trl", ".mnap"  translation and block map of the fine grid;
//   ".fil"    infiltration series: the zone count, then a row a line (time, one value a zone);
//   ".inf"    zone number of every fine-grid cell (32-bit integers);
//   ".napbin" activity of every fine-grid cell (2-byte values, bit 0 set: active);
//   array files named by the caller, on the fine grid.
// The text files are read value by value; a missing file, a value of the wrong form or a short
// file stops naming the file and the line (or, for binary files, what they lack).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "arrays/family/nolt_array.hpp"
#include "core/containers/array.hpp"
#include "core/grid/grid_header.hpp"
#include "results/blocks/bloc_file.hpp"

namespace nolt {

class ListRecordFile;
class PREV_SIMULATION;

struct PREV_BOUNDARY_CONDITION {
  int32_t i = 0;
  int32_t j = 0;
  int32_t code = 0;  // 1 depth, 2 normal unit discharge, 3 unit discharge along the border
  double value = 0.0;
};

class PREV_BOUNDARY_CONDITIONS {
 public:
  virtual ~PREV_BOUNDARY_CONDITIONS() = default;
  // One record a line for each element of `conditions`, which has its extent already.
  virtual void read_previous_boundary_conditions(ListRecordFile& file);

  PREV_SIMULATION* parent = nullptr;
  Array1<PREV_BOUNDARY_CONDITION> conditions;
};

// One block record of ".par" (values kept in file order; only the infiltration code is used).
class PREV_PARAMETERS_BLOCKS {
 public:
  virtual ~PREV_PARAMETERS_BLOCKS() = default;
  // The 23 lines of the record.
  virtual void read_previous_block_parameters(ListRecordFile& file);
  // The 60 lines of the block's table.
  virtual void read_previous_block_table(ListRecordFile& file);

  std::array<int32_t, 9> integers_1_to_9{};
  double real_10 = 0.0;
  std::array<int32_t, 4> integers_11_to_14{};
  double real_15 = 0.0;
  int32_t infiltration_code = 0;  // line 16
  double real_17 = 0.0;
  std::array<int32_t, 2> integers_18_19{};
  double real_20 = 0.0;
  int32_t integer_21 = 0;
  double real_22 = 0.0;
  int32_t integer_23 = 0;
  Array1<double> table;  // 60 values
};

class PREV_PARAMETERS_SIMUL {
 public:
  virtual ~PREV_PARAMETERS_SIMUL() = default;
  // Reads base path + ".par" of the parent into an object not read before.
  virtual void read_previous_parameters();

  PREV_SIMULATION* parent = nullptr;
  int64_t integer_1 = 0;
  std::array<double, 2> reals_2_3{};
  std::array<int32_t, 4> integers_4_to_7{};
  double dx = 0.0;  // lines 8 to 13: the fine grid
  double dy = 0.0;
  int32_t nbx = 0;
  int32_t nby = 0;
  double origin_x = 0.0;
  double origin_y = 0.0;
  std::array<int32_t, 3> condition_counts{};  // lines 14 to 16
  PREV_BOUNDARY_CONDITIONS boundary_conditions_1;
  PREV_BOUNDARY_CONDITIONS boundary_conditions_2;  // on borders of direction 1
  PREV_BOUNDARY_CONDITIONS boundary_conditions_3;  // on borders of direction 2
  int32_t integer_17 = 0;
  std::array<double, 2> reals_18_19{};
  std::array<int32_t, 3> integers_20_to_22{};
  std::array<double, 4> reals_23_to_26{};
  std::array<int32_t, 3> integers_27_to_29{};
  double real_30 = 0.0;
  std::array<int32_t, 5> integers_31_to_35{};
  int32_t nb_blocks = 0;  // line 36
  Array1<PREV_PARAMETERS_BLOCKS> block_parameters;
  Array1<double> table;  // 60 values

 private:
  bool read_ = false;
};

class PREV_INFILTRATION {
 public:
  virtual ~PREV_INFILTRATION() = default;
  // The series of base path + ".fil" of the parent: nb_zones, then nb_rows rows of the time
  // and one value a zone (zone_values stays unallocated without a row).
  virtual void read_previous_infiltration();
  // The zone map of ".inf" on the fine grid, its patches inside the block file's general
  // polygon taken as the zones, and the series fitted to their count.
  virtual void read_previous_infiltration_data();

  PREV_SIMULATION* parent = nullptr;
  int32_t nb_zones = 0;
  int32_t nb_rows = 0;
  Array2<double> zone_values;  // rows 1..nb_rows, columns 0 (time) .. nb_zones
  Array1<int32_t> zone_block;  // block of each zone, 0 when none was found
  NOLT_INTEGER_2D zone_map;
};

class PREV_SIMULATION {
 public:
  PREV_SIMULATION() = default;
  PREV_SIMULATION(const PREV_SIMULATION&) = delete;
  PREV_SIMULATION& operator=(const PREV_SIMULATION&) = delete;
  virtual ~PREV_SIMULATION() = default;

  // Block file, parameters, block map and infiltration series of the simulation at `base_path`
  // (or at `path` when none is given).
  virtual void read_previous_blocks(std::optional<std::string_view> base_path = std::nullopt);
  // The fine grid's header, with one block header per block of the block map.
  virtual HEADER_NOLT_ARRAY get_previous_multiblock_header() const;
  // The fine grid's header (the block map as a whole), without block headers.
  virtual HEADER_NOLT_ARRAY get_previous_header() const;
  // `path` from the first file of the folder without an extension; unchanged when there is
  // none, empty when the folder cannot be listed.
  virtual void find_previous_simulation_path(std::string_view folder);
  // The zone map read, and each zone's series set from its block's infiltration code (0 or
  // -3: zeros; -1 or -2: the 8th value of the block's table; otherwise the series read).
  virtual void convert_previous_simulation();
  // `array` on the fine grid from base path + extension, cells inactive in ".napbin" set to 0.
  virtual void read_previous_simulation(std::string_view extension, NOLT_REAL_2D& array);

  BLOC_FILE bloc_file;
  PREV_PARAMETERS_SIMUL parameters;
  NOLT_INTEGER_MNAP_2D block_map;
  PREV_INFILTRATION infiltration;
  int32_t nb_infiltration_blocks = 0;
  Array1<int8_t> block_infiltration_codes;
  std::string path;
};

}  // namespace nolt
