#include "launcher/launcher/launcher.hpp"

#include <omp.h>

#include <filesystem>
#include <map>
#include <system_error>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/grid/grid_storage.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "mesh/root/mesh_gen.hpp"

namespace nolt {

namespace {

// The creation table: the model types built in this toolkit, then those a caller installs.
std::map<int8_t, LAUNCHER_MODEL_TYPE>& model_types() {
  static std::map<int8_t, LAUNCHER_MODEL_TYPE> table = {
      {model_type_network_1d,
       {[] { return std::unique_ptr<MESH_GEN>(std::make_unique<NETWORK_1D_FV_PW_WETANDDRY>()); },
        1}},
      {model_type_blocks_2d,
       {[] { return create_block_with_model_code(block_type_wet_and_dry, 20); }, 20}},
  };
  return table;
}

LAUNCHER_DISTRIBUTED_MODEL& distributed_model_operations() {
  static LAUNCHER_DISTRIBUTED_MODEL operations;
  return operations;
}

// The model types whose classes lie above the launcher (the hydrological models, the analytic
// test models) are installed by the libraries that carry them.
bool is_installed_model_type(int8_t code) {
  return code == model_type_subbasin || code == model_type_distributed ||
         (code >= -55 && code <= -51);
}

std::string cut_to_255(std::string text) {
  if (text.size() > 255) text.resize(255);
  return text;
}

std::string instance_output_directory(const LAUNCHER& launcher, int32_t i) {
  return cut_to_255(join_path(launcher.directory, launcher.subdir_name) + integer_to_text(i));
}

}  // namespace

void set_launcher_model_type(int8_t model_type, LAUNCHER_MODEL_TYPE type) {
  model_types()[model_type] = std::move(type);
}

void set_launcher_distributed_model(LAUNCHER_DISTRIBUTED_MODEL operations) {
  distributed_model_operations() = std::move(operations);
}

const LAUNCHER_DISTRIBUTED_MODEL& launcher_distributed_model() {
  return distributed_model_operations();
}

bool is_launcher_distributed_model(const MESH_GEN& model) {
  const LAUNCHER_DISTRIBUTED_MODEL& operations = distributed_model_operations();
  return operations.is_distributed && operations.is_distributed(model);
}

LAUNCHER::LAUNCHER() = default;

LAUNCHER::~LAUNCHER() { delete_launcher(); }

void LAUNCHER::find_launcher_directory() {
  const std::string name = "emplacement.ini";
  std::FILE* file = open_file(name, "r");
  if (!file) stop("Error opening file: " + name);
  // The first value of the file: lines that hold no value are passed over, as list-directed
  // input passes over them.
  std::string line;
  std::string text;
  ListStatus status = ListStatus::end;
  while (status == ListStatus::end && read_line(file, line)) status = ListReader(line).read(text);
  std::fclose(file);
  if (status != ListStatus::ok) stop("Error reading file: " + name);
  directory = clean_text(text);
}

void LAUNCHER::set_instance_paths() {
  const int32_t n = std::min<int32_t>(nb_instances, static_cast<int32_t>(instances.size()));
  for (int32_t i = 1; i <= n; ++i) {
    if (!instances(i).model) continue;
    instance(i).set_simulation_paths(reference_directory, reference_name,
                                     instance_output_directory(*this, i), reference_name);
  }
}

void LAUNCHER::delete_launcher() {
  write_list() << "Destructing the launcher object ...";
  if (instances.size() > 0) {
    // Each model closes its results (the last simulation's final record) and is released
    // through its own class.
    for (MODEL_HOLDER& holder : instances) {
      if (holder.model && holder.computed) holder.model->close_results();
      holder.model.reset();
    }
    instances.deallocate();
  }
  results_list.reset();
  extract_zone.reset();
  params.reset();
  log.close_log_file();
}

void LAUNCHER::initilaise_launcher(std::optional<std::string_view> directory_argument,
                                   std::optional<std::string_view> file_name,
                                   std::unique_ptr<DYNAMIC_LIST_OF_GROUP> parameters) {
  if (initialised_) stop("The launcher is initialised already");
  // 1. The launcher directory must exist.
  if (directory_argument) directory = cut_to_255(std::string(*directory_argument));
  std::string resolved(trim_trailing_blanks(directory));
  if (resolve_existing_path(resolved, std::nullopt, true) < 0 || !folder_exists(resolved)) {
    write_list() << "ERROR : in the definition of the directory during the initialisation of "
                    "simul_launcher!";
    stop("simul_launcher initialisation aborted!");
  }
  directory = resolved;
  // 2. The settings.
  if (file_name) {
    read_launcher_file(join_path(directory, *file_name));
  } else if (parameters) {
    params = std::move(parameters);
    read_launcher_file();
  }
  // 4. The number of instances: a negative count asks for the size of the default team.
  if (nb_parallel < 0) {
    int32_t team = 1;
#pragma omp parallel default(none) shared(team)
    {
#pragma omp single
      team = omp_get_num_threads();
    }
    nb_parallel = team;
  }
  // What cannot be built is refused before anything is made or written. Every instance is a
  // whole model built from the reference files: a count whose holders and bare model objects
  // alone pass the machine's memory could never be built.
  if (!grid_storage_fits({static_cast<double>(nb_parallel)},
                         sizeof(MODEL_HOLDER) + sizeof(MESH_GEN))) {
    const std::string where =
        params ? params->parameter_location_text(launcher_keys::nb_parallel, launcher_keys::calculs)
               : "The number of parallel simulations of the launcher";
    stop(where + " is " + integer_to_text(nb_parallel) +
         ": its model instances need more memory than this machine has");
  }
  const auto type = model_types().find(model_type);
  if (type == model_types().end()) {
    if (is_installed_model_type(model_type)) {
      stop("Model type " + integer_to_text(model_type) +
           " is not carried by this library: its models are not installed");
    }
    stop("Model type " + integer_to_text(model_type) + " is not a model type of the launcher");
  }
  int32_t zone_count = 0;
  if (trim_blanks(zones_filename).empty()) {
    if (params) {
      params->get_integer_parameter(launcher_keys::nb_zones, launcher_keys::parameters,
                                    zone_count);
    }
  } else {
    zone_count = 1;  // a zone-list file
  }
  const bool needs_instance = zone_count > 0 || results_list || extract_zone;
  if (nb_parallel == 0 && needs_instance) {
    stop("A launcher without model instance cannot build its zones, result lists or extraction "
         "zone");
  }
  // 3. The log.
  log.open_log_file(join_path(directory, "log_launcher"), 0);
  nb_instances = nb_parallel;
  log.write_to_file("Allocation des maillages", std::nullopt, std::nullopt, false, false);
  // 6, 7. One model of the type per holder, its kind code written first.
  instances.allocate(nb_instances);
  for (MODEL_HOLDER& holder : instances) {
    holder.model = type->second.create();
    holder.model->model_code = type->second.kind_code;
  }
  // 8. The paths; the output folders exist before the models write into them.
  set_instance_paths();
  for (int32_t i = 1; i <= nb_instances; ++i) {
    std::error_code ignored;
    std::filesystem::create_directories(file_system_path(instance_output_directory(*this, i)),
                                        ignored);
  }
  // 9. Every model from the reference simulation's files.
  log.write_to_file("Initialisation des maillages", std::nullopt, std::nullopt, false, false);
  // Each then takes the parameters it read, as every simulation does before its time loop.
  for (MODEL_HOLDER& holder : instances) {
    holder.model->initialise_model();
    holder.model->impose_model_parameters();
  }
  // 10. The zones, built on the instances.
  log.write_to_file("Initialisation des paramètres", std::nullopt, std::nullopt, false, false);
  const std::string zone_path =
      trim_blanks(zones_filename).empty() ? std::string()
                                          : cut_to_255(join_path(directory, zones_filename));
  parameter_zones.read_parameter_zones(zone_path, *this);
  // 11. The result lists.
  log.write_to_file("Initialisation de la récupération des résultats", std::nullopt, std::nullopt,
                    false, false);
  if (results_list) results_list->init_list_of_extracted_results(*this);
  initialised_ = true;
  // 12, 13. The extraction zone, last: it takes its points from the first instance.
  if (!extract_zone) return;
  namespace k = launcher_keys;
  for (std::string_view key : {k::geom_filename, k::type_of_geom, k::type_of_exchange, k::type_of_data}) {
    if (params->find_parameter(key, k::results) == 0) {
      const DYNAMIC_LIST_OF_PARAM* group = params->get_group_pointer(k::results);
      const std::string file =
          group != nullptr && !group->source_file.empty() ? " of " + group->source_file : "";
      stop("The key \"" + std::string(key) + "\" is missing from the group \"" +
           std::string(k::results) + "\"" + file);
    }
  }
  // A code key held without a value would be read as 0, a code the file never gave.
  for (std::string_view key : {k::type_of_geom, k::type_of_exchange, k::type_of_data}) {
    params->require_number_given(key, k::results);
  }
  std::string geom;
  int32_t kind = 0;
  int32_t exchange = 0;
  int32_t data = 0;
  params->get_text_parameter(k::geom_filename, k::results, geom);
  params->get_integer_parameter(k::type_of_geom, k::results, kind);
  params->get_integer_parameter(k::type_of_exchange, k::results, exchange);
  params->get_integer_parameter(k::type_of_data, k::results, data);
  // The codes reach the zone as one-byte integers: one that does not fit stops, in key order.
  const int8_t geom_code = zone_code_parameter(kind, k::type_of_geom, k::results);
  const int8_t exchange_code = zone_code_parameter(exchange, k::type_of_exchange, k::results);
  const int8_t data_code = zone_code_parameter(data, k::type_of_data, k::results);
  extract_zone->init_extract_zone(join_path(directory, geom), "", geom_code, exchange_code,
                                  data_code, *this);
}

void LAUNCHER::run_launcher(std::optional<int32_t> first_argument,
                            std::optional<int32_t> last_argument, std::optional<bool> store) {
  log.write_to_file("Début du calcul", std::nullopt, std::nullopt, false, false);
  const int32_t first = std::max(first_argument.value_or(1), 1);
  const int32_t last =
      last_argument ? std::min(*last_argument, nb_simulations) : nb_simulations;
  log.write_to_file("Premier itéré", first, std::nullopt, false, false);
  log.write_to_file("Dernier itéré", last, std::nullopt, false, false);
  write_list() << "WARNING: omp loop removed!";
  int32_t k = 0;
  for (int32_t i = first; i <= last; ++i) {
    ++k;
    log.write_to_file(format_integer(k, 9) + "/" + format_integer(last - first + 1, 9));
    // The instance of the calling thread: instance 1 outside a parallel region.
    const int32_t t = omp_get_thread_num() + 1;
    if (t > static_cast<int32_t>(instances.size()) || !instances(t).model) {
      stop("The launcher has no model instance " + integer_to_text(t) + " for thread " +
           integer_to_text(t - 1));
    }
    MESH_GEN& model = instance(t);
    model.prepare_simulation_start();
    parameter_zones.apply_parameter_zones(i, t, model);
    if (is_launcher_distributed_model(model)) {
      const LAUNCHER_DISTRIBUTED_MODEL& distributed = launcher_distributed_model();
      distributed.run(model);
      if (distributed.call_first_host_callback) distributed.call_first_host_callback(model);
    } else {
      model.compute_model();
    }
    instances(t).computed = true;
    if (results_list) results_list->collect_simulation_results(model, i, store);
    if (extract_zone) extract_zone->record_extract_zone_values(model, i);
  }
  for (MODEL_HOLDER& holder : instances) {
    if (holder.model) holder.model->log.close_log_file();
  }
  log.close_log_file();
}

void LAUNCHER::run_selected_simulations(int32_t reference) {
  if (parameter_zones.nb_zones < 1) {
    stop("The selected simulations are flagged in the first parameter zone: the launcher has "
         "none");
  }
  const Array1<bool> selected = parameter_zones.get_selected_simulations();
  const int32_t n = static_cast<int32_t>(selected.size());
  int32_t count = 0;
  for (int32_t j = 1; j <= n; ++j) count += selected(j) ? 1 : 0;
  if (count > static_cast<int32_t>(instances.size())) {
    stop(integer_to_text(count) + " selected simulations need as many model instances; the "
         "launcher has " + integer_to_text(static_cast<int32_t>(instances.size())));
  }
  if (reference < 1 || reference > n || !selected(reference)) {
    stop("The reference simulation " + integer_to_text(reference) + " is not selected");
  }
  int32_t s = 0;
  int32_t t = 0;
  for (int32_t j = 1; j <= n; ++j) {
    if (!selected(j)) continue;
    ++s;
    if (j == reference) t = s;
    MESH_GEN& model = instance(s);
    parameter_zones.apply_parameter_zones(j, s, model);
    model.compute_model();
    instances(s).computed = true;
    if (results_list) results_list->record_simulation_results(model, j);
    if (extract_zone) extract_zone->record_extract_zone_values(model, j);
  }
  // The others take what the reference simulation left in its instance.
  MESH_GEN& model = instance(t);
  for (int32_t j = 1; j <= n; ++j) {
    if (selected(j)) continue;
    parameter_zones.apply_parameter_zones(j, t, model);
    if (results_list) results_list->record_simulation_results(model, j);
    if (extract_zone) extract_zone->record_extract_zone_values(model, j);
  }
}

}  // namespace nolt
