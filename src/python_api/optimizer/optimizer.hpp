#pragma once
// OPTIMIZER: the calibration driver of NoltDll. It works in one directory (its parameter file,
// "compare.txt" with the reference blocks of its cases and the comparison definitions), runs
// its cases (one simulation launcher each, with a weight and a reference matrix), scores a
// parameter vector against the references through its comparison factors, screens predefined
// parameter sets, and keeps every attempted vector with its objective.
//
// The table of optimisers (DYNAMIC_LIST_OF_OPTIMIZER) is the one module-level object through
// which the library's exports address an optimiser by its 1-based position.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/timing/counter_time.hpp"
#include "launcher/launcher/launcher.hpp"
#include "python_api/optimizer/annealing.hpp"
#include "python_api/comparison/comparison_definitions.hpp"

namespace nolt {

// Kinds of comparison factors (the "which_factor_" codes).
inline constexpr int8_t factor_nash_sutcliffe = 1;
inline constexpr int8_t factor_least_squares = 2;
inline constexpr int8_t factor_rise_time_lag = 3;
inline constexpr int8_t factor_determination = 4;
inline constexpr int8_t factor_agreement = 5;

class OPTIMIZER {
 public:
  OPTIMIZER() = default;
  OPTIMIZER(const OPTIMIZER&) = delete;
  OPTIMIZER& operator=(const OPTIMIZER&) = delete;
  // finalize_optimizer.
  virtual ~OPTIMIZER();

  // ---- Operations, in slot order ----
  // 0. The default companion files, then, when the parameter file (`name`, else
  // "optimizer.param") exists, the parameters, the counter, the launchers, the reference
  // blocks, the comparison definitions, the empty stores and the ".tmp.rpt" file.
  virtual void init_optimizer(std::optional<std::string_view> name = std::nullopt);
  // 1, 2. The parameter file and its English template (`name` + ".default").
  virtual void read_optimizer_parameters(std::string_view path);
  virtual void write_default_optimizer_parameters(std::string_view name);
  // 3. Screening or simulated annealing, by tuning_method; then the counter line.
  virtual void compute_optimizer();
  // 4. Every case run once per predefined parameter set, every run compared.
  virtual void run_screening();
  // 5. The annealing settings ("sa.param", else "sa.txt"), seeds from the clock, one annealing
  // over the n parameters, its best point and value stored.
  virtual void read_simulated_annealing_parameters(int32_t n);
  // 6. The annealing of the objective over the run's box; its trial points go to trial_x.
  virtual void run_simulated_annealing(SIMULATED_ANNEALING_RUN& run);
  // 7. The vector into every case, one run per case, the weighted objective.
  virtual void evaluate_optimizer_objective(int32_t n, const double* x, double& objective);
  // 8. The factor values of runs first..last divided by the sum of the case weights.
  virtual void normalise_factor_values(int32_t first, int32_t last);
  // 9. The ".rpt" table and the ".rpt.dat" stream of every attempted run and the best run.
  virtual void save_attempted_parameters();
  // 10. `directory` resolved from `dir`, generic_name from it and `fname`.
  virtual void check_optimizer_working_directory(std::string_view dir, std::string_view fname);
  // 11. One run of one case against its reference for one comparison, weighted into the
  // factor lists.
  virtual void compare_case_results(int32_t run, int32_t case_number, int32_t comparison);
  // 12. The annealing template `base` + ".param.default", for n parameters or for any number.
  virtual void write_default_simulated_annealing_parameters(
      std::string_view base, std::optional<int32_t> n = std::nullopt);
  // 13. The README copy, then the French template (`name` + ".default").
  virtual void write_optimizer_readme(std::string_view name);
  // 14. Every default file of a new optimiser directory.
  virtual void write_new_optimizer_files(std::string_view name);

  // The path of X in the optimiser directory.
  std::string in_directory(std::string_view file) const;
  // The number of calibrated parameters: the zones of the first case's launcher.
  int32_t nb_parameters() const;
  // The current parameter vector (the host's buffer when one is mapped).
  std::span<double> parameters() const { return {parameter_vector, parameter_count}; }
  // Maps the vector onto host memory (never freed here), or onto storage of its own when
  // `host` is null.
  void map_parameter_vector(double* host, int32_t n);
  void map_best_objective(double* host);
  // True while the vector is the host's buffer.
  bool parameter_vector_on_host() const { return host_parameters_; }

  // ---- Fields ----
  Array1<std::unique_ptr<LAUNCHER>> launchers;
  Array1<COMPARISON_DATA> comparison_data;
  COMPARISON_METHOD comparison_method;
  Array1<DYNAMIC_LIST_OF_DOUBLE> factor_values;
  Array1<int8_t> factor_codes;
  Array1<double> case_weights;
  Array1<std::string> case_directories;
  Array1<std::string> case_file_names;
  std::string param_what_file;
  DYNAMIC_LIST_OF_GROUP parameter_set;
  int32_t nb_comparison_factors = 0;
  int32_t nb_cases = 0;
  std::FILE* report_unit = nullptr;  // the open ".tmp.rpt" file
  int32_t max_nb_run = 0;
  Array1<double> best_parameters;
  double* parameter_vector = nullptr;  // not owned when mapped onto the host's buffer
  size_t parameter_count = 0;
  double* best_objective = nullptr;  // not owned when mapped onto the host's double
  DYNAMIC_LIST_OF_DOUBLE attempted_parameters;
  DYNAMIC_LIST_OF_DOUBLE attempted_objectives;
  int8_t tuning_method = 0;
  std::string directory = std::string(255, ' ');
  std::string generic_name;
  COUNTER_TIME counter;

 private:
  std::vector<double> own_parameters_;
  bool host_parameters_ = false;
  double own_best_objective_ = 0.0;
  bool counter_open_ = false;
};

// The predefined parameter sets of a screening: a record of the set count and the parameter
// count, then one record per set; `values` holds the sets one after the other.
struct PREDEFINED_PARAMETER_SETS {
  int32_t nb_sets = 0;
  int32_t nb_params = 0;
  std::vector<double> values;
};
// Stops when a set holds more parameters than `max_parameters` or the file ends early.
PREDEFINED_PARAMETER_SETS read_predefined_parameter_sets(std::string_view path,
                                                         int32_t max_parameters);

// The module's table of optimisers: positions 1 to count hold one owned optimiser each.
struct LIST_OF_OPTIMIZER {
  std::unique_ptr<OPTIMIZER> optimizer;
};

class DYNAMIC_LIST_OF_OPTIMIZER {
 public:
  virtual ~DYNAMIC_LIST_OF_OPTIMIZER() = default;

  // 0. count += n; storage grows by max(n, increment) when count passes capacity.
  virtual void grow_optimizer_list(int32_t n);
  // 1. One more position holding the optimiser.
  virtual void add_optimizer_to_list(std::unique_ptr<OPTIMIZER> optimizer);
  // 2. Empty, growth step 1000.
  virtual void init_optimizer_list();

  // The optimiser at a position from 1 to count; null elsewhere or when the position is empty.
  OPTIMIZER* at(int32_t position) const;

  Array1<LIST_OF_OPTIMIZER> storage;
  int32_t increment = 0;
  int32_t count = 0;
  int32_t capacity = 0;
};

// The library's table, empty at load.
DYNAMIC_LIST_OF_OPTIMIZER& optimizer_table();

}  // namespace nolt
