#include "python_api/optimizer/optimizer.hpp"

#include <algorithm>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/list_record_file.hpp"
#include "core/files/open_file.hpp"
#include "core/text/text.hpp"

namespace nolt {

OPTIMIZER::~OPTIMIZER() {
  write_list() << "Destructing the optimizer object ...";
  for (int32_t i = 1; i <= nb_cases && i <= launchers.size(); ++i) {
    if (launchers(i)) launchers(i)->delete_launcher();
  }
  launchers.deallocate();  // each launcher's own release runs here
  attempted_parameters.reset_list_of_double();
  if (counter_open_) counter.close_counter_file();
  if (report_unit != nullptr) std::fclose(report_unit);
  report_unit = nullptr;
}

std::string OPTIMIZER::in_directory(std::string_view file) const {
  // A blank directory stands for the current folder, never for the root of the file system.
  const std::string folder = clean_text(directory);
  return join_path(folder.empty() ? std::string_view(".") : std::string_view(folder), file);
}

int32_t OPTIMIZER::nb_parameters() const {
  if (nb_cases < 1 || launchers.size() < 1 || !launchers(1)) return 0;
  return launchers(1)->parameter_zones.nb_zones;
}

void OPTIMIZER::map_parameter_vector(double* host, int32_t n) {
  const size_t count = static_cast<size_t>(std::max(n, 0));
  host_parameters_ = host != nullptr;
  if (host_parameters_) {
    own_parameters_.clear();
    parameter_vector = host;
  } else {
    own_parameters_.assign(count, 0.0);
    parameter_vector = own_parameters_.data();
  }
  parameter_count = count;
}

void OPTIMIZER::map_best_objective(double* host) {
  best_objective = host != nullptr ? host : &own_best_objective_;
}

void OPTIMIZER::init_optimizer(std::optional<std::string_view> name) {
  // 1. The default companion files beside the real ones.
  comparison_method.write_default_comparison_method(in_directory("compare.how"));
  write_default_simulated_annealing_parameters(in_directory("sa"), 1);
  {
    LAUNCHER defaults;
    defaults.write_default_launcher_parameters(in_directory("launcher.param"));
  }
  // 2. The parameter file and its French template.
  const std::string file = name ? std::string(*name) : std::string("optimizer.param");
  write_optimizer_readme(file);
  // 3. Without a parameter file the optimiser keeps its defaults.
  if (!file_exists(file)) return;
  // 4, 5.
  read_optimizer_parameters(file);
  counter.open_counter_file(in_directory("time"));
  counter_open_ = true;
  // 6. Each launcher reads its own files and builds its model instances.
  for (int32_t i = 1; i <= nb_cases; ++i) {
    launchers(i)->initilaise_launcher(clean_text(case_directories(i)),
                                      clean_text(case_file_names(i)));
  }
  // 7. The reference blocks of every case, one after the other.
  {
    ListRecordFile references(in_directory("compare.txt"));
    for (int32_t i = 1; i <= nb_cases; ++i) comparison_data(i).read_comparison_data(references);
  }
  // 8.
  comparison_method.read_comparison_method(in_directory("compare.how"));
  // 9. The factor lists grow by the run limit.
  for (int32_t j = 1; j <= nb_comparison_factors; ++j) {
    factor_values(j).init_list_of_double(std::max(max_nb_run, 1));
  }
  attempted_parameters.init_list_of_double();
  attempted_objectives.init_list_of_double();
  // 10. The report under construction: opened now, left empty.
  if (report_unit != nullptr) std::fclose(report_unit);
  const std::string report = generic_name + ".tmp.rpt";
  report_unit = open_file(report, "w");
  if (report_unit == nullptr) stop("Error opening the file " + report);
}

void OPTIMIZER::check_optimizer_working_directory(std::string_view dir, std::string_view fname) {
  // The whole folder: a working directory deep in a study tree still finds its files.
  std::string work(trim_trailing_blanks(dir));
  const std::string prefix = clean_text(directory);
  const int8_t status = prefix.empty() ? resolve_existing_path(work)
                                       : resolve_existing_path(work, prefix, false);
  if (status < 0 || !folder_exists(work)) {
    write_list() << "ERROR : in the definition of the working directory !";
    stop("Optimisation aborted!");
  }
  directory = work;
  generic_name = join_path(clean_text(directory), fname);
}

void DYNAMIC_LIST_OF_OPTIMIZER::grow_optimizer_list(int32_t n) {
  count += n;
  if (capacity >= count) return;
  capacity += std::max(n, increment);
  Array1<LIST_OF_OPTIMIZER> grown(capacity);
  for (int32_t k = 1; k <= count - n && k <= storage.size(); ++k) {
    grown(k).optimizer = std::move(storage(k).optimizer);
  }
  storage = std::move(grown);
}

void DYNAMIC_LIST_OF_OPTIMIZER::add_optimizer_to_list(std::unique_ptr<OPTIMIZER> optimizer) {
  grow_optimizer_list(1);
  storage(count).optimizer = std::move(optimizer);
}

void DYNAMIC_LIST_OF_OPTIMIZER::init_optimizer_list() {
  count = 0;
  capacity = 0;
  increment = 1000;
  storage.deallocate();
  storage.allocate(1);
}

OPTIMIZER* DYNAMIC_LIST_OF_OPTIMIZER::at(int32_t position) const {
  if (position < 1 || position > count || position > storage.size()) return nullptr;
  return storage(position).optimizer.get();
}

DYNAMIC_LIST_OF_OPTIMIZER& optimizer_table() {
  // Lives as long as the library stays loaded and is never released: its optimisers hold
  // open files of the unit table, which may be gone when the process ends.
  static DYNAMIC_LIST_OF_OPTIMIZER* table = new DYNAMIC_LIST_OF_OPTIMIZER();
  return *table;
}

}  // namespace nolt
