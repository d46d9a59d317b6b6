#pragma once
// The simulation launcher: it runs many variants (simulations, numbered 1 to nb_simulations) of
// one reference simulation on a few model instances built once from the reference files, each
// variant differing only by the values its parameter zones impose, and keeps what each variant
// produced in result lists and an extraction zone.
//
// Order of life: located (directory), configured (read_launcher_file), initialised
// (initilaise_launcher: log, instances, paths, models, zones, result storage), filled (zone
// values), run (run_launcher, run_selected_simulations), released (delete_launcher).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/log/log_file.hpp"
#include "launcher/launcher/result_lists.hpp"
#include "launcher/zones/zones.hpp"

namespace nolt {

class DYNAMIC_LIST_OF_GROUP;
class MESH_GEN;

// Owns at most one model of any class; the model operations dispatch to its own class and
// releasing the holder releases the model through it.
struct MODEL_HOLDER {
  std::unique_ptr<MESH_GEN> model;
  bool computed = false;  // the model has run a computation: its results are open
};

// Model types of a launcher.
inline constexpr int8_t model_type_network_1d = 1;
inline constexpr int8_t model_type_blocks_2d = 2;
inline constexpr int8_t model_type_subbasin = 3;
inline constexpr int8_t model_type_distributed = 4;

// One line of the creation table: a new model with its class defaults, and the kind code
// written into it before any of its operations runs.
struct LAUNCHER_MODEL_TYPE {
  std::function<std::unique_ptr<MESH_GEN>()> create;
  int32_t kind_code = 0;
};

// Installs the creation of a model type of the caller's own (set once per code, like a
// strategy pointer): the way a driver of this toolkit's tests runs a model of its own.
void set_launcher_model_type(int8_t model_type, LAUNCHER_MODEL_TYPE type);

// The one model class that the launcher singles out: the distributed hydrological model, run
// by its own run operation and sized by its output steps. Its module installs the operations
// (once, at load); `is_distributed` holds for an object whose concrete class is exactly that
// class, not a class derived from it.
struct LAUNCHER_DISTRIBUTED_MODEL {
  std::function<bool(const MESH_GEN&)> is_distributed;
  std::function<int32_t(const MESH_GEN&)> output_steps;  // rows of its output series
  std::function<void(MESH_GEN&)> run;                    // run_distributed_hydro_model
  // Calls the model's first host callback with its callback argument when one is installed.
  std::function<void(MESH_GEN&)> call_first_host_callback;
};
void set_launcher_distributed_model(LAUNCHER_DISTRIBUTED_MODEL operations);
// The installed operations, or none: an empty `is_distributed` recognises no model.
const LAUNCHER_DISTRIBUTED_MODEL& launcher_distributed_model();
bool is_launcher_distributed_model(const MESH_GEN& model);

class LAUNCHER {
 public:
  LAUNCHER();
  LAUNCHER(const LAUNCHER&) = delete;
  LAUNCHER& operator=(const LAUNCHER&) = delete;
  // destroy_launcher: the steps of delete_launcher.
  virtual ~LAUNCHER();

  // 1. The settings from the launcher file at `path` (its default file written beside it
  // first), or, without a path, from the parameter set already held.
  virtual void read_launcher_file(std::optional<std::string_view> path = std::nullopt);
  void read_launcher_parameters(std::optional<std::string_view> path = std::nullopt) {
    read_launcher_file(path);
  }
  // 2. `directory` from the first value of "emplacement.ini" of the working directory.
  virtual void find_launcher_directory();
  // 3. Every instance: the reference simulation as input, directory + subdir_name + i as
  // output.
  virtual void set_instance_paths();
  // 4. Builds and initialises the instances, the zones and the result storage.
  virtual void initilaise_launcher(std::optional<std::string_view> directory_argument = std::nullopt,
                                   std::optional<std::string_view> file_name = std::nullopt,
                                   std::unique_ptr<DYNAMIC_LIST_OF_GROUP> parameters = nullptr);
  // 5. Simulations first to last on the instance of the calling thread.
  virtual void run_launcher(std::optional<int32_t> first = std::nullopt,
                            std::optional<int32_t> last = std::nullopt,
                            std::optional<bool> store = std::nullopt);
  // 6. The simulations flagged in the first zone, each on its own instance; the others get
  // the outputs of simulation `reference`.
  virtual void run_selected_simulations(int32_t reference);
  void run_launcher_with_priority(int32_t reference) { run_selected_simulations(reference); }
  // 7. Releases what the launcher owns (a second call only writes its line).
  virtual void delete_launcher();
  // 8. The default launcher file at `path` + ".default", and the README beside the working
  // directory.
  virtual void write_default_launcher_parameters(std::string_view path);

  // The model of holder i.
  MESH_GEN& instance(int32_t i) const { return *instances(i).model; }

  Array1<MODEL_HOLDER> instances;
  int32_t nb_instances = 0;
  PARAMETER_ZONES parameter_zones;
  std::unique_ptr<LIST_OF_EXTRACTED_RESULTS> results_list;
  std::unique_ptr<EXTRACT_ZONE> extract_zone;
  std::unique_ptr<DYNAMIC_LIST_OF_GROUP> params;
  int32_t nb_simulations = 0;
  int32_t nb_parallel = 0;
  int8_t model_type = 0;
  int8_t imposition_type = 0;
  std::string directory;
  std::string subdir_name;
  std::string zones_filename;
  std::string reference_directory;
  std::string reference_name;
  LOG_FILE log;

 private:
  bool initialised_ = false;
};

// Group and key names of the launcher file.
namespace launcher_keys {
inline constexpr std::string_view calculs = "Calculs";
inline constexpr std::string_view results = "Récupération des résultats";
inline constexpr std::string_view parameters = "Paramètres à varier";
inline constexpr std::string_view model_type = "Type de modèle";
inline constexpr std::string_view reference_directory = "Répertoire simulation de référence";
inline constexpr std::string_view reference_name = "Nom générique de la simulation de référence";
inline constexpr std::string_view subdir_name = "Nom des sous dossiers de simulation";
inline constexpr std::string_view nb_parallel = "Nombre de simulations parallèles";
inline constexpr std::string_view nb_simulations = "Nombre de simulations";
inline constexpr std::string_view nb_borders = "Nombre de bords de convergence";
inline constexpr std::string_view nb_nodes = "Nombre de noeuds de convergence";
inline constexpr std::string_view extract = "extract_exchange_zone";
inline constexpr std::string_view geom_filename = "geom_filename";
inline constexpr std::string_view type_of_geom = "type_of_geom";
inline constexpr std::string_view type_of_exchange = "type_of_exchange";
inline constexpr std::string_view type_of_data = "type_of_data";
inline constexpr std::string_view filename_data = "filename_data";
inline constexpr std::string_view junction_name = "junction_name";
inline constexpr std::string_view subbasin_id = "Subbasin id";
inline constexpr std::string_view imposition = "Type d imposition des paramètres";
inline constexpr std::string_view nb_zones = "Nombre de paramètres à varier";
inline constexpr std::string_view zones_file = "Fichier d initialisation des parametres";
}  // namespace launcher_keys

// Group and key names of a parameter set read from a Latin-1 file become UTF-8, so that they
// match the names above; names that are valid UTF-8 already stay as they are. Values pass
// through untouched.
void latin1_names_to_utf8(DYNAMIC_LIST_OF_GROUP& set);

}  // namespace nolt
