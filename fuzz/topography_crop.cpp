// The topography of a distributed hydrological model copied as its drainage basin's elevation
// grid: the model's parameter file ("Cropping parameters", "Topographical mesh" "Space step",
// "Preprocessing" "Cropping topo") read as the initialisation reads it, then the topography
// "mnt.flt" (8 x 6 cells of 25 m at (1000, 2000)) copied whole or through the window those
// keys give. A second part replaces the topography's header file.

#include <cmath>
#include <memory>
#include <string>

#include "core/grid/grid_storage.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/setup/distributed_initialisation.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 2);
  const std::string topography = scratch_folder() + "mnt.flt";
  {
    HEADER_NOLT_ARRAY h;
    h.reset_header();
    h.nbx = 8;
    h.nby = 6;
    h.dx = 25.0;
    h.dy = 25.0;
    h.origx = 1000.0;
    h.origy = 2000.0;
    NOLT_REAL_2D dem;
    dem.init_from_header_real_2d(h);
    for (int32_t i = 1; i <= 8; ++i) {
      for (int32_t j = 1; j <= 6; ++j) dem.values(i, j) = static_cast<float>(10 * (i + j));
    }
    dem.write_array_within_size(topography, false);
  }
  if (!parts[1].empty()) write_scratch_file("mnt.flt.txt", parts[1]);
  const std::string file = write_scratch_file("Main_model.param", parts[0]);
  DISTRIBUTED_HYDRO_MODEL model;
  model.default_parameters.init_parameter_groups();
  model.default_parameters.read_parameters_from_file(file);
  DISTRIBUTED_INITIALISATION init;
  read_fallback_values(model, init);
  read_topographical_mesh(model, init);
  init.parameters->get_integer_parameter("Cropping topo", "Preprocessing", model.cropping_topo);
  // A window of more cells than a test case holds, that a grid may still have, is sound input
  // whose copy costs its size; one past what a grid may have stops before any storage.
  const double columns = std::trunc((init.crop_x_max - init.crop_x_min) / model.space_step);
  const double rows = std::trunc((init.crop_y_max - init.crop_y_min) / model.space_step);
  const double window_cells = std::fabs(columns) * std::fabs(rows);
  if (std::isfinite(window_cells) && window_cells > 1e5 &&
      grid_storage_fits({std::fabs(columns), std::fabs(rows)}, sizeof(float))) {
    return;
  }
  model.drainage_basin = std::make_unique<DRAINAGE_BASIN>();
  model.drainage_basin->simulation_path = scratch_folder() + "Drainage_basin";
  copy_topography(model, init, topography);
}

std::vector<std::string> fuzz_seeds() {
  const std::string crop =
      " Cropping parameters :\nX minimum\t1050.0\nX maximum\t1150.0\nY minimum\t2025.0\n"
      "Y maximum\t2100.0\n";
  return {
      crop + " Topographical mesh :\nSpace step\t25.0\n Preprocessing :\nCropping topo\t1\n",
      crop + " Topographical mesh :\nSpace step\t25.0\n Preprocessing :\nCropping topo\t0\n",
      " Cropping parameters :\nX minimum\t900\nX maximum\t1300\nY minimum\t1900\nY maximum\t2200\n"
      " Topographical mesh :\nSpace step\t50\n Preprocessing :\nCropping topo\t1\n",
      join_parts({crop + " Topographical mesh :\nSpace step\t12.5\n Preprocessing :\n"
                         "Cropping topo\t1\n",
                  "NbX\t8\nNbY\t6\nOrigX\t1000\nOrigY\t2000\nDX\t25\nDY\t25\n"}),
      " Cropping parameters :\nX minimum\t1000\nX maximum\t2000\nY minimum\t2000\n"
      "Y maximum\t3000\n Topographical mesh :\nSpace step\t0.01\n Preprocessing :\n"
      "Cropping topo\t1\n",
  };
}

}  // namespace nolt::fuzz
