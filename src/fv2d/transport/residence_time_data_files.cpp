// The data files of the residence-time blocks: a stored flow and the transported quantity on
// the topography's grid, the infiltration zones and a per-cell coefficient. Every gridded file
// is read as raw values into the one grid of the topography (or, without its header, of the
// mask); no progress line and no missing-file message is written.

#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/input_files.hpp"
#include "fv2d/transport/residence_time_inputs.hpp"

namespace nolt {

namespace {

// Transfer targets: the previous value of an unknown, an entry of the cell's coefficients.
constexpr int8_t to_unknown = 1;
constexpr int8_t to_coefficient = 2;

}  // namespace

void RESIDENCE_TIME_2D_FV::read_block_data_files() { read_block_data_files_transport(); }

void RESIDENCE_TIME_2D_FV::read_block_data_files_transport() {
  // The first reading is the first use of the model's configuration: a model code the block
  // cannot run stops here, before any value goes beyond a cell's arrays.
  check_residence_time_model_code(*this);
  const auto file = [&](std::string_view extension) {
    return residence_time_file_name(simulation_path, extension);
  };
  // The "b" form of a stored-flow file wins when it exists.
  const auto preferred = [&](std::string_view extension) {
    const std::string b_form = file(std::string(extension) + "b");
    return file_exists(b_form) ? b_form : file(extension);
  };
  NOLT_REAL_2D work;
  const std::string top = file(".top");
  work.file_name = file_exists(top + ".txt") ? top : file(".nap");
  read_input_file(*this, "header", work.file_name, [&] { work.read_header(); });
  const auto transfer = [&](const std::string& name, int32_t which, int8_t target) {
    work.file_name = name;
    read_input_file(*this, "stored flow", name, [&] { work.read_binary_real_2d(nullptr, true); });
    put_array_values_into_nodes(work, which, target);
  };
  transfer(top, unknown_bed, to_unknown);
  transfer(preferred(".hbin"), unknown_depth, to_unknown);
  transfer(preferred(".qxbin"), unknown_qx, to_unknown);
  transfer(preferred(".qybin"), unknown_qy, to_unknown);
  // Without a transported quantity of its own, unknown 5 starts as the stored depth.
  const std::string concentration = file(".conc");
  transfer(file_exists(concentration) ? concentration : preferred(".hbin"), 5, to_unknown);
  read_residence_time_zones(*this);
  const std::string coefficient = file(".coeff");
  if (file_exists(coefficient)) transfer(coefficient, 3, to_coefficient);
}

}  // namespace nolt
