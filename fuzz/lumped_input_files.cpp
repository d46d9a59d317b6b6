// The lumped input files of a sub-basin: the rain and evaporation streams (record count, the
// second header integer, then dated 15-byte records) read over a window of five hourly steps.
// The input is both files at once.

#include <string>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/models/base/result_files.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/setup/distributed_initialisation.hpp"

namespace nolt::fuzz {

namespace {
constexpr int64_t start = 1704067200;  // 2024-01-01 00:00:00
}

void fuzz_one(std::string_view bytes) {
  write_scratch_file("simul_lumped_rain.dat", bytes);
  write_scratch_file("simul_lumped_evap.dat", bytes);
  write_scratch_file("simul_net_trans_rain.dat", bytes);
  write_scratch_file("simul_effective_rain.dat", bytes);
  HYDRO_MODEL sub;
  sub.simulation_path = scratch_folder() + "/simul";
  sub.simulation_start = start;
  sub.simulation_end = start + 4 * 3600;
  sub.time_step = 3600.0;
  sub.cell_measure = 100.0;
  // Type 4 reads the two other files too.
  sub.model_code = bytes.size() % 2 == 0 ? 4 : 1;
  try {
    read_lumped_inputs(sub);
  } catch (const ProcessStop&) {
  }
}

std::vector<std::string> fuzz_seeds() {
  Array1<double> values(8);
  for (int32_t k = 1; k <= 8; ++k) values(k) = 0.5 * k;
  return {dated_series_stream(start, 3600, values, true),
          dated_series_stream(start - 3 * 3600, 3600, values, true),
          dated_series_stream(start - 5400, 3600, values, true),
          dated_series_stream(start + 3600, 3600, values, true),
          dated_series_stream(start, 3600, values, true).substr(0, 40)};
}

}  // namespace nolt::fuzz
