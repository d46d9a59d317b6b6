#pragma once
// The small basin of the hydrology tests as a calibration study: the basin preprocessed once
// (maps, sub-basins, lumped inputs from two rain gauges over two days), a launcher of the
// distributed model whose one parameter zone sets the soil moisture capacity of the
// production, and an optimiser whose one case takes the basin's own run as its reference.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/variant/library_variant.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "small_basin.hpp"
#include "test_support.hpp"

namespace nolt::test {

namespace fs = std::filesystem;

// Two days of hourly rain on the small basin from two gauges, and its main file for a
// simulation of the VHM model on three sub-basins.
inline void write_rain_gauges(const fs::path& folder) {
  namespace sb = small_basin;
  fs::create_directories(folder);
  std::string balance = "48\n2\n11 12\n";
  for (int32_t h = 0; h < 48; ++h) {
    const std::string day = h < 24 ? "01" : "02";
    balance += day + "-01-24 " + std::to_string(h % 24) + " " + std::to_string((h % 6) * 0.4) +
               " " + std::to_string(((h + 3) % 8) * 0.3) + "\n";
  }
  write_file(folder / "Bilan_Phor.txt", balance);
  write_file(folder / "Pluviograph_code_coordinates.txt",
                   "2\n11 " + std::to_string(sb::centre_x(9)) + " " + std::to_string(sb::centre_y(7)) +
                       "\n12 " + std::to_string(sb::centre_x(31)) + " " +
                       std::to_string(sb::centre_y(22)) + "\n");
}

// The main file's groups; with `preprocessing` the basin is delimited and the lumped inputs
// are written, otherwise what an earlier preprocessing wrote is read back.
inline std::string vhm_main_groups(bool preprocessing, int32_t spatial_distribution) {
  const std::string s = preprocessing ? "1" : "0";
  return " Atmospheric data :\nType of source\t4\nTime step\t3600\n"
         " Preprocessing :\nWhole basin (atmospheric geometry & data)\t" + s +
         "\nSubbasin (atmospheric geometry & data)\t" + s + "\nCropping topo\t0\n"
         "Delimiting subbasin\t" + s + "\nLumped input\t" + s + "\n"
         " Temporal Parameters :\nStart date time\t20240101-000000\n"
         "End date time\t20240102-230000\nTime step\t3600\n"
         " ZPH Rain :\nDirectory\t./rain\n"
         " Model Type :\nSpatial distribution\t" + std::to_string(spatial_distribution) +
         "\nType of hydrological model\t2\n"
         " Semi distributed model :\nHow many?\t2\n";
}

// The small basin preprocessed once (its maps, sub-basins and lumped inputs on disk), with a
// main file that reads them back.
// Spatial distribution 1: one lumped sub-basin; 2: the three sub-basins of the interior points.
inline void write_preprocessed_basin(const fs::path& root, int32_t spatial_distribution) {
  small_basin::write_model_folder(root, vhm_main_groups(true, spatial_distribution));
  write_rain_gauges(root / "rain");
  {
    VariantScope hydrology(LibraryVariant::nolt_hydrology);
    DISTRIBUTED_HYDRO_MODEL preprocessing;
    preprocessing.set_simulation_paths(root.string() + "/", "simul");
    preprocessing.init_distributed_hydro_model();
  }
  small_basin::write_model_folder(root, vhm_main_groups(false, spatial_distribution));
}


// The calibrated parameter: the soil moisture capacity of the VHM production (mm).
inline constexpr int32_t soil_capacity_code = 20;

struct CALIBRATION_FOLDER {
  fs::path root;
  double reference_parameter = 0.0;  // the basin's own value of the calibrated parameter
  int32_t steps = 0;
};

// The study in `root`: "basin" (the model), "case" (its launcher), the optimiser's files and
// "compare.txt" holding the basin's own run at its own parameters.
inline CALIBRATION_FOLDER write_calibration_folder(const fs::path& root) {
  CALIBRATION_FOLDER study;
  study.root = root;
  const fs::path basin = root / "basin";
  // One lumped sub-basin: the launcher's zone writes the exchanged row of the first computed
  // sub-basin, whose outflow is the model's output.
  write_preprocessed_basin(basin, 1);
  VariantScope dll(LibraryVariant::nolt_dll);
  DISTRIBUTED_HYDRO_MODEL model;
  model.set_simulation_paths(basin.string() + "/", "simul");
  model.init_distributed_hydro_model();
  Array1<int32_t> ids;
  int32_t rows = 0;
  int32_t n = 0;
  model.list_parameters_distributed_hydro_model(ids, rows, n);
  Array2<double> values(std::max(rows, 1), std::max(n, 1));
  values.fill(0.0);
  model.get_parameter_values_distributed_hydro_model(values.data(), rows, n);
  for (int32_t c = n; c >= 1; --c) {
    if (ids(c) == soil_capacity_code) study.reference_parameter = values(1, c);
  }
  model.run_distributed_hydro_model();
  const Array2<double> outputs = model.get_model_outputs();
  study.steps = static_cast<int32_t>(outputs.size(1));
  std::string reference = std::to_string(outputs.size(1)) + " 2\n";
  char line[128];
  for (int64_t t = 1; t <= outputs.size(1); ++t) {
    std::snprintf(line, sizeof line, "%.1f %.17g\n", outputs(t, 1), outputs(t, 2));
    reference += line;
  }
  write_file(root / "compare.txt", reference);
  fs::create_directories(root / "case");
  write_file(root / "case" / "launcher.param",
             "Calculs:\nType de modèle\t4\nRépertoire simulation de référence\t" +
                 basin.string() + "\nNom générique de la simulation de référence\tsimul\n"
                 "Nom des sous dossiers de simulation\trun\n"
                 "Nombre de simulations parallèles\t1\nNombre de simulations\t1\n"
                 "Récupération des résultats:\nNombre de noeuds de convergence\t1\n"
                 "Paramètres à varier:\nNombre de paramètres à varier\t1\n"
                 "param_1:\ngeom_filename\tpoints.txt\ntype_of_geom\t1\ntype_of_exchange\t5\n"
                 "type_of_data\t" + std::to_string(soil_capacity_code) + "\nSubbasin id\t0\n");
  write_file(root / "case" / "points.txt", "1\n0 0 0 0\n");
  write_file(root / "optimizer.param",
             " Optimizer :\ndir\t.\nfname\tresult\ntuning_method\t1\nmax_nb_run\t10\n"
             " Cases :\nnb\t1\npond_1\t1.0\ndir_1\t./case\nfname_1\tlauncher.param\n"
             " Predefined parameters :\nfname\t./param.what\n"
             " Comparison factors :\nnb\t1\nwhich_factor_1\t1\n");
  write_file(root / "compare.how", "1\n1 1 1 1\n1\n");
  write_file(root / "param.what", "1 1\n" + std::to_string(study.reference_parameter) + "\n");
  write_file(root / "reference_parameter.txt", std::to_string(study.reference_parameter) + "\n");
  return study;
}

}  // namespace nolt::test
