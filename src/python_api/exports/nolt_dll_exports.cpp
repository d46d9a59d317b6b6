#include "python_api/exports/nolt_dll_exports.hpp"

#include <omp.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "mesh/root/mesh_gen.hpp"
#include "python_api/optimizer/optimizer.hpp"

namespace nolt {

namespace {

// The console needs no code page: the texts the library writes are UTF-8, this platform's
// console encoding, so no command is run before the exports that name one.

std::unique_ptr<OPTIMIZER>& scratch_optimizer() {
  static std::unique_ptr<OPTIMIZER> scratch;
  return scratch;
}

void refuse(std::string_view export_name, std::string_view what) {
  write_list() << "ERROR : " << export_name << ": " << what;
}

// The optimiser at the host's position, or null after the ERROR line.
OPTIMIZER* optimizer_at(const int32_t* index, std::string_view export_name) {
  DYNAMIC_LIST_OF_OPTIMIZER& table = optimizer_table();
  if (index == nullptr || table.at(*index) == nullptr) {
    refuse(export_name, "no optimiser at position " +
                            (index ? integer_to_text(*index) : std::string("(none)")) +
                            " of the " + integer_to_text(table.count) + " of the table");
    return nullptr;
  }
  return table.at(*index);
}

// The launcher of the host's case, or null after the ERROR line.
LAUNCHER* case_launcher(const int32_t* index, const int32_t* case_number,
                        std::string_view export_name) {
  OPTIMIZER* optimizer = optimizer_at(index, export_name);
  if (optimizer == nullptr) return nullptr;
  if (case_number == nullptr || *case_number < 1 || *case_number > optimizer->nb_cases ||
      *case_number > optimizer->launchers.size() || !optimizer->launchers(*case_number)) {
    refuse(export_name, "no case " + (case_number ? integer_to_text(*case_number) : std::string("(none)")) +
                            " in the optimiser's " + integer_to_text(optimizer->nb_cases));
    return nullptr;
  }
  return optimizer->launchers(*case_number).get();
}

// Instance 1 of the case's launcher, or null after the ERROR line.
MESH_GEN* case_model(const int32_t* index, const int32_t* case_number,
                     std::string_view export_name) {
  LAUNCHER* launcher = case_launcher(index, case_number, export_name);
  if (launcher == nullptr) return nullptr;
  if (launcher->instances.size() < 1 || !launcher->instances(1).model) {
    refuse(export_name, "the case's launcher has no model instance");
    return nullptr;
  }
  return &launcher->instance(1);
}

// The model as the distributed model when its class is exactly that one.
DISTRIBUTED_HYDRO_MODEL* as_distributed(MESH_GEN* model) {
  if (model == nullptr || typeid(*model) != typeid(DISTRIBUTED_HYDRO_MODEL)) return nullptr;
  return static_cast<DISTRIBUTED_HYDRO_MODEL*>(model);
}

std::unique_ptr<OPTIMIZER> create_optimizer(const std::string& directory,
                                            const std::string& path) {
  auto optimizer = std::make_unique<OPTIMIZER>();
  if (!directory.empty()) optimizer->directory = directory;
  optimizer->init_optimizer(path);
  return optimizer;
}

std::string cut_255(std::string text) {
  if (text.size() > 255) text.resize(255);
  return text;
}

}  // namespace

}  // namespace nolt

using namespace nolt;

int32_t init_optimizer_py(const char* directory, const char* file_name, int32_t directory_length,
                          int32_t file_name_length, const int32_t* index) {
  return run_entry([&]() -> int32_t {
    const std::string dir = host_text(directory, directory_length);
    const std::string path =
        clean_text(join_path(dir, host_text(file_name, file_name_length)));
    write_list() << path;
    DYNAMIC_LIST_OF_OPTIMIZER& table = optimizer_table();
    const int32_t m = table.count;
    if (index == nullptr) {
      auto optimizer = create_optimizer(dir, path);
      write_list() << "Nb = " << m;
      if (m == 0) table.init_optimizer_list();
      table.add_optimizer_to_list(std::move(optimizer));
      return table.count;
    }
    const int32_t i = *index;
    if (i > m + 1) return -m;
    if (i < 1) {
      refuse("init_optimizer_py", "no position " + integer_to_text(i) + " in the table");
      return -1;
    }
    if (i == m + 1) {
      if (m == 0) table.init_optimizer_list();
      table.add_optimizer_to_list(create_optimizer(dir, path));
      return table.count;
    }
    // The optimiser at the position is finalised before its replacement is made.
    table.storage(i).optimizer.reset();
    table.storage(i).optimizer = create_optimizer(dir, path);
    return i;
  }, -1);
}

int32_t new_optimizer_files_py(const char* directory, const char* file_name,
                               int32_t directory_length, int32_t file_name_length) {
  return run_entry([&]() -> int32_t {
    const std::string dir = host_text(directory, directory_length);
    const std::string joined = join_path(dir, host_text(file_name, file_name_length));
    write_list() << joined;
    write_list() << clean_text(joined);
    // The scratch optimiser of the last call is replaced, never finalised as a table's is.
    std::unique_ptr<OPTIMIZER>& scratch = scratch_optimizer();
    scratch = std::make_unique<OPTIMIZER>();
    if (!dir.empty()) scratch->directory = dir;
    scratch->write_new_optimizer_files(clean_text(joined));
    return 1;
  }, -1);
}

int32_t compute_optimizer_py(const int32_t* index) {
  return run_entry([&]() -> int32_t {
    OPTIMIZER* optimizer = optimizer_at(index, "compute_optimizer_py");
    if (optimizer == nullptr) return -1;
    if (optimizer->nb_cases < 1) {
      refuse("compute_optimizer_py", "the optimiser has no case");
      return -1;
    }
    optimizer->compute_optimizer();
    optimizer->save_attempted_parameters();
    return 0;
  }, -1);
}

double evaluate_model_optimizer_py(const int32_t* index, const int32_t* count,
                                   const double* values) {
  return run_entry([&]() -> double {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    OPTIMIZER* optimizer = optimizer_at(index, "evaluate_model_optimizer_py");
    if (optimizer == nullptr) return nan;
    if (optimizer->nb_cases < 1) {
      refuse("evaluate_model_optimizer_py", "the optimiser has no case");
      return nan;
    }
    const int32_t n = count != nullptr ? *count : 0;
    if (n < 0 || (n > 0 && values == nullptr)) {
      refuse("evaluate_model_optimizer_py", "no vector of " + integer_to_text(n) + " values");
      return nan;
    }
    if (n > optimizer->nb_parameters()) {
      refuse("evaluate_model_optimizer_py",
             integer_to_text(n) + " values for " + integer_to_text(optimizer->nb_parameters()) +
                 " parameter zones");
      return nan;
    }
    if (optimizer->parameter_vector_on_host() &&
        optimizer->parameter_count != static_cast<size_t>(n)) {
      refuse("evaluate_model_optimizer_py",
             integer_to_text(n) + " values for the host buffer of " +
                 integer_to_text(static_cast<int32_t>(optimizer->parameter_count)));
      return nan;
    }
    if (optimizer->parameter_count != static_cast<size_t>(n) ||
        optimizer->parameter_vector == nullptr) {
      optimizer->map_parameter_vector(nullptr, n);
    }
    const std::span<double> vector = optimizer->parameters();
    for (int32_t j = 0; j < n; ++j) vector[static_cast<size_t>(j)] = values[j];
    {
      ListLine line;
      line << "Hello! p = ";
      for (int32_t j = 0; j < n; ++j) line << values[j];
    }
    double objective = 0.0;
    optimizer->evaluate_optimizer_objective(n, vector.data(), objective);
    write_list() << objective;
    write_list() << objective;
    return objective;
  }, std::numeric_limits<double>::quiet_NaN());
}

int32_t write_mesh_results_optimizer_py(const int32_t* index) {
  return run_entry([&]() -> int32_t {
    OPTIMIZER* optimizer = optimizer_at(index, "write_mesh_results_optimizer_py");
    if (optimizer == nullptr) return -1;
    const int32_t t = omp_get_thread_num() + 1;
    for (int32_t j = 1; j <= optimizer->nb_cases; ++j) {
      const LAUNCHER& launcher = *optimizer->launchers(j);
      if (t > launcher.instances.size() || !launcher.instances(t).model) {
        refuse("write_mesh_results_optimizer_py",
               "the launcher of case " + integer_to_text(j) + " has no instance for thread " +
                   integer_to_text(t - 1));
        return -1;
      }
    }
    for (int32_t j = 1; j <= optimizer->nb_cases; ++j) optimizer->launchers(j)->instance(t).close_results();
    return 0;
  }, -1);
}

int32_t associate_ptr_py(const int32_t* index, const int32_t* case_number, int32_t type,
                         const int32_t* count, void* target) {
  return run_entry([&]() -> int32_t {
    // Only the parameter vector is checked against a case's launcher: the best value and the
    // other types need the optimiser alone, whatever case the host names.
    if (type != 1) {
      OPTIMIZER* optimizer = optimizer_at(index, "associate_ptr_py");
      if (optimizer == nullptr) return -1;
      if (type == 2) optimizer->map_best_objective(static_cast<double*>(target));
      return 0;
    }
    LAUNCHER* launcher = case_launcher(index, case_number, "associate_ptr_py");
    if (launcher == nullptr) return -1;
    OPTIMIZER& optimizer = *optimizer_table().at(*index);
    const int32_t n = count != nullptr ? *count : 0;
    int32_t result = 0;
    if (n != launcher->parameter_zones.nb_zones) {
      write_list() << "ERROR : the number of parameters between Fortran and Python are not the same";
      result = -1;
    }
    // Mapped with the host's count all the same.
    optimizer.map_parameter_vector(static_cast<double*>(target), n);
    return result;
  }, -1);
}

void* get_cptr_py(const int32_t* index, const int32_t* case_number, int32_t type,
                  int32_t* shape) {
  return run_entry([&]() -> void* {
    MESH_GEN* model = case_model(index, case_number, "get_cptr_py");
    if (model == nullptr) return nullptr;
    DISTRIBUTED_HYDRO_MODEL* distributed = as_distributed(model);
    if (distributed == nullptr) stop("ERROR: this type is not one expected or implemented yet!");
    if (shape == nullptr) {
      refuse("get_cptr_py", "no shape");
      return nullptr;
    }
    if (type == 3) {
      Array3<double>& results = distributed->outflows;
      const int32_t k = shape[2];
      const int32_t steps = static_cast<int32_t>(results.size(1));
      const int32_t outputs = static_cast<int32_t>(results.size(2));
      if (k < 1 || k > results.size(3) || steps < 1) {
        refuse("get_cptr_py", "no slice " + integer_to_text(k) + " in the result array of " +
                                  integer_to_text(static_cast<int32_t>(results.size(3))));
        return nullptr;
      }
      if (distributed->hydrological_model_type == 6) {
        if (outputs < 3) {
          refuse("get_cptr_py", "the result array holds no output 3");
          return nullptr;
        }
        shape[0] = steps;
        shape[1] = 1;
        return &results(1, 3, k);
      }
      shape[0] = steps;
      shape[1] = outputs;
      return &results(1, 1, k);
    }
    if (type == 4) {
      if (shape[0] != distributed->nb_subbasins) {
        write_list() << "ERROR : the number of parameters between Fortran and Python are not the "
                        "same : number of subbasins!";
        return nullptr;
      }
      Array1<double>& delays = distributed->subbasin_time_delays;
      if (delays.size() != distributed->nb_subbasins) {
        refuse("get_cptr_py", "the time delays are not computed");
        return nullptr;
      }
      return delays.size() > 0 ? delays.data() : nullptr;
    }
    return nullptr;
  }, nullptr);
}

int32_t associate_callback_fct(const int32_t* index, const int32_t* case_number, int32_t slot,
                               const int32_t*, void* function) {
  return run_entry([&]() -> int32_t {
    MESH_GEN* model = case_model(index, case_number, "associate_callback_fct");
    if (model == nullptr) return -1;
    DISTRIBUTED_HYDRO_MODEL* distributed = as_distributed(model);
    if (distributed == nullptr) return 0;
    if (slot == 1) {
      distributed->first_host_callback = reinterpret_cast<DISTRIBUTED_HYDRO_MODEL::FIRST_HOST_CALLBACK>(function);
    } else if (slot == 2) {
      distributed->model_outputs_callback =
          reinterpret_cast<DISTRIBUTED_HYDRO_MODEL::MODEL_OUTPUTS_CALLBACK>(function);
    } else {
      return 0;
    }
    write_list() << static_cast<int64_t>(reinterpret_cast<intptr_t>(function));
    return 0;
  }, -1);
}

int32_t test_update_hydro() {
  return entry_status([&] {
    const int32_t first = 1;
    DYNAMIC_LIST_OF_OPTIMIZER& table = optimizer_table();
    MESH_GEN* model = nullptr;
    if (OPTIMIZER* optimizer = table.at(first);
        optimizer != nullptr && optimizer->nb_cases >= 1 && optimizer->launchers.size() >= 1 &&
        optimizer->launchers(1) && optimizer->launchers(1)->instances.size() >= 1) {
      model = optimizer->launchers(1)->instances(1).model.get();
    }
    if (DISTRIBUTED_HYDRO_MODEL* distributed = as_distributed(model)) {
      write_list() << static_cast<int64_t>(reinterpret_cast<intptr_t>(distributed->first_host_callback));
      write_list() << (distributed->first_host_callback != nullptr);
      if (distributed->first_host_callback != nullptr) distributed->first_host_callback(0);
    } else {
      write_list() << "ERROR";
    }
    write_list() << "Update successful!";
  });
}

int32_t update_time_delay_py(const int32_t* index, const int32_t* case_number) {
  return run_entry([&]() -> int32_t {
    MESH_GEN* model = case_model(index, case_number, "update_time_delay_py");
    if (model == nullptr) return -1;
    DISTRIBUTED_HYDRO_MODEL* distributed = as_distributed(model);
    if (distributed == nullptr) {
      write_list() << "ERROR";
      return 0;
    }
    const int32_t n = std::max(distributed->nb_subbasins, 0);
    Array1<double> delays(n);
    for (int32_t s = 1; s <= n; ++s) delays(s) = 0.0;
    distributed->compute_time_delays_distributed_hydro_model(delays);
    // In place while the count is unchanged, so that a host holding the address sees them.
    Array1<double>& kept = distributed->subbasin_time_delays;
    if (kept.size() != n) kept.allocate(n);
    for (int32_t s = 1; s <= n; ++s) kept(kept.lbound() + s - 1) = delays(s);
    return 0;
  }, -1);
}

int32_t get_nb_activated_iv_py(const int32_t* index, const int32_t* case_number, int32_t* count) {
  return run_entry([&]() -> int32_t {
    MESH_GEN* model = case_model(index, case_number, "get_nb_activated_iv_py");
    if (model == nullptr || count == nullptr) return -1;
    DISTRIBUTED_HYDRO_MODEL* distributed = as_distributed(model);
    if (distributed == nullptr) {
      write_list() << "ERROR : the type of mesh in get_nb_activated_iv_py() is not a "
                      "distributed_hydro_model!";
      *count = 0;
      return 0;
    }
    Array1<int32_t> list;
    distributed->count_activated_variables_distributed_hydro_model(list);
    *count = static_cast<int32_t>(list.size());
    return 0;
  }, -1);
}

int32_t get_all_activated_iv_py(const int32_t* index, const int32_t* case_number,
                                const int32_t* step_count, const int32_t* variable_count,
                                int32_t* identifiers, double* values, const int32_t* selector) {
  return run_entry([&]() -> int32_t {
    MESH_GEN* model = case_model(index, case_number, "get_all_activated_iv_py");
    if (model == nullptr || step_count == nullptr || variable_count == nullptr) return -1;
    DISTRIBUTED_HYDRO_MODEL* distributed = as_distributed(model);
    Array1<int32_t> list;
    Array2<double> matrix;
    int64_t s = 0;
    int64_t v = 0;
    if (distributed != nullptr) {
      const std::optional<int32_t> choice =
          selector != nullptr ? std::optional<int32_t>(*selector) : std::nullopt;
      distributed->count_activated_variables_distributed_hydro_model(list, choice);
      distributed->copy_activated_variables_distributed_hydro_model(matrix, choice);
      s = matrix.size(1);
      v = matrix.size(2);
    } else {
      write_list() << "ERROR : the type of mesh in get_all_activated_iv_py() is not a "
                      "distributed_hydro_model!";
    }
    if (s != *step_count) {
      write_list() << "ERROR: the number of time steps from the in Python and Fortran are "
                      "different!";
      return -1;
    }
    if (v != *variable_count) {
      write_list() << "ERROR: the number of internal variables are the same as provided in the "
                      "function!";
      write_list() << "Please call first the function get_nb_activated_iv_py() to have access to "
                      "the expected number!";
      return -1;
    }
    if (v > 0 && (identifiers == nullptr || (s > 0 && values == nullptr))) {
      refuse("get_all_activated_iv_py", "no host arrays");
      return -1;
    }
    // With a selector the list is shorter than the matrix is wide: the rest of the host's
    // identifiers are 0.
    for (int64_t k = 1; k <= v; ++k) identifiers[k - 1] = k <= list.size() ? list(k) : 0;
    for (int64_t c = 1; c <= v; ++c) {
      for (int64_t t = 1; t <= s; ++t) values[(c - 1) * s + (t - 1)] = matrix(t, c);
    }
    return 0;
  }, -1);
}

int32_t compute_dist_hydro_model_py(const char* directory, int32_t length) {
  return run_entry([&]() -> int32_t {
    auto model = std::make_unique<DISTRIBUTED_HYDRO_MODEL>();
    const std::string folder = host_text(directory, length);
    std::string made = folder;
    if (make_folder_tree(made, true) == 2) {
      write_list() << "The directory is created - please copy/paste 'Main_model.param.default' "
                      "to 'Main_model.param'";
      write_list() << "  Adapt the parameters to your case and retry the same command !";
    }
    // The folder, and the folder joined with "simul", as input and as output.
    model->set_simulation_paths(folder, "simul", folder, "simul");
    for (std::string* path : {&model->directory, &model->simulation_path,
                              &model->output_directory, &model->output_path}) {
      *path = cut_255(*path);
    }
    model->init_distributed_hydro_model();
    model->run_distributed_hydro_model();
    model->close_results_distributed_hydro_model();
    model.reset();
    return 0;
  }, -1);
}
