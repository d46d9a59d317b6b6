// The inputs of the sub-basins of a distributed model, read once the basin is prepared: the
// lumped rain and evaporation streams of sub-basin 1 ("Subbasin_1/simul_lumped_rain.dat" and
// "_lumped_evap.dat", record count then dated 15-byte records) over a window of five hourly
// steps, and the unit hydrograph's header ("Characteristic_maps/unit_hydro.hdr", a grouped
// parameter file giving the area of influence), on a sub-basin of 4 x 3 cells of 10 m whose
// extent marks its cells.

#include <filesystem>
#include <memory>
#include <string>

#include "core/console/console.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/models/base/result_files.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/inputs/inputs_test_support.hpp"
#include "hydrology/models/setup/distributed_initialisation.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  work_in_scratch_folder();
  const auto parts = split_parts(bytes, 3);
  ConsoleCapture quiet;
  DISTRIBUTED_HYDRO_MODEL model;
  model.directory = "./";
  model.hydrological_model_type = 1;
  model.nb_subbasins = 1;
  model.subbasin_models.allocate(1);
  model.subbasin_models(1) = std::make_unique<HYDRO_MODEL>();
  test::make_input_sub_basin(*model.subbasin_models(1), 1, 4, 3, 10.0, 0.0, 0.0,
                             [](int32_t i, int32_t) { return i <= 2 ? 1.0f : 0.0f; }, 4 * 3600);
  write_scratch_file("Subbasin_1/simul_lumped_rain.dat", parts[0]);
  write_scratch_file("Subbasin_1/simul_lumped_evap.dat", parts[1]);
  std::filesystem::create_directories("Characteristic_maps");
  if (!parts[2].empty()) write_scratch_file("Characteristic_maps/unit_hydro.hdr", parts[2]);
  DISTRIBUTED_INITIALISATION init;
  read_subbasin_inputs(model, init);
}

std::vector<std::string> fuzz_seeds() {
  Array1<double> values(6);
  for (int32_t k = 1; k <= 6; ++k) values(k) = 0.25 * k;
  const std::string rain = dated_series_stream(0, 3600, values, true);
  const std::string header = " My UH Header :\nAreas of influence\t600\n";
  return {join_parts({rain, rain, header}), join_parts({rain, rain, ""}),
          join_parts({dated_series_stream(-7200, 3600, values, true), rain,
                      " My UH Header :\nAreas of influence\t1e-3\nOther\t2\n"})};
}

}  // namespace nolt::fuzz
