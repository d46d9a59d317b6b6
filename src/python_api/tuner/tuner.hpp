#pragma once
// TUNER: calibrates a model against several test cases at once. Each run imposes candidate
// values of a few parameters at given positions of a case's model instance, runs it, compares
// the simulated series with the case's reference series and adds the case's weighted criteria
// to the run's comparison factors.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/timing/counter_time.hpp"
#include "mesh/root/mesh_gen.hpp"
#include "python_api/comparison/comparison_definitions.hpp"
#include "python_api/optimizer/annealing.hpp"

namespace nolt {

class TUNER {
 public:
  TUNER() = default;
  TUNER(const TUNER&) = delete;
  TUNER& operator=(const TUNER&) = delete;
  // Closes the temporary report when it is still open.
  virtual ~TUNER();

  // Sets `directory` (cleaned) and `generic_name` (the directory joined with the name).
  virtual void set_tuner_paths(std::string_view dir, std::string_view name);
  // Every instance reads "emplacement.ini" of the study directory and is pointed at its case:
  // the case name appended to its directories, "_" and its number to its generic names.
  virtual void locate_case_instances();
  // "test_cases.txt": the case count, one weight per case, then one name per case.
  virtual void read_test_cases();

  // The tuning method (1 the listed sets, 2 the annealing), then the timer's line.
  virtual void run_tuning();
  // Runs 1 to nb_runs of the listed values, in batches of parallel runs.
  virtual void scan_parameter_sets();
  // "sa.txt", then the annealing from a random point of the box; the best point and value.
  virtual void run_annealing_tuning();
  virtual void anneal_tuner_parameters(SIMULATED_ANNEALING_RUN& run);
  // Records x as a new run, runs every case in parallel and gives the run's first factor.
  virtual void evaluate_model(int32_t n, const double* x, double& f);
  // Restarts instance i with run r's parameter values placed at the tuned positions.
  virtual void apply_run_parameters(int32_t i, int32_t r);
  // Writes the comparison file of comparison j for run r of case s (instance i) and adds the
  // case's weighted criteria to the run's factor values; inside the parallel evaluations the
  // additions wait in instance i's own list until the loop is over.
  virtual void compare_case_results(int32_t i, int32_t r, int32_t s, int32_t j);
  // Divides the factor values of runs first to last by the sum of the case weights.
  virtual void normalise_factor_values(int32_t first, int32_t last);
  // One row per run to the temporary report.
  virtual void write_run_rows(int32_t first, int32_t last);
  // The final ".rpt" table of every run; the temporary report is closed and deleted.
  virtual void write_tuner_report();

  // The instance that runs use (1-based), each thread of an evaluation on its own.
  MESH_GEN& model(int32_t i) { return *models.at(static_cast<size_t>(i - 1)); }

  std::vector<std::unique_ptr<MESH_GEN>> models;  // instance i at i - 1
  Array1<COMPARISON_DATA> comparison_data;
  COMPARISON_METHOD comparison_method;
  PARAMETERS_POSITION positions;
  Array1<DYNAMIC_LIST_OF_DOUBLE> parameter_values;
  Array1<DYNAMIC_LIST_OF_DOUBLE> factor_values;
  Array1<int8_t> factor_codes;
  Array1<int8_t> parameter_pointers;
  Array1<double> case_weights;
  Array1<std::string> case_names;
  int32_t nb_parameters = 0;
  int32_t nb_comparison_factors = 0;
  int32_t nb_runs = 0;
  int32_t nb_instances = 0;
  int32_t nb_cases = 0;
  Array1<double> best_parameters;
  double best_objective = 0.0;
  int8_t tuning_method = 0;
  int8_t model_kind = 0;
  std::string directory;
  std::string generic_name;
  COUNTER_TIME counter;
  int32_t report_unit = 0;  // the open temporary report, 0 when none

 private:
  // One weighted criterion waiting to be added to factor q of run r.
  struct FACTOR_ADDITION {
    int32_t q;
    int32_t r;
    double value;
  };
  // The additions of a parallel evaluation, one list per instance, made in instance order
  // once the loop is over: the factor sums then take their terms in the order of a serial
  // pass, whatever the number of threads and whichever case ends first. Empty outside the
  // parallel evaluations, where compare_case_results adds at once.
  std::vector<std::vector<FACTOR_ADDITION>> pending_additions_;
  void add_factor_value(int32_t i, int32_t q, int32_t r, double value);
  void begin_pending_additions();
  void make_pending_additions();
};

// Reads the tuning file ("tuning.ini" of the working directory when no name is given) and the
// study files, creates and initialises the model instances and opens the temporary report.
void initialise_tuner(TUNER& tuner, std::optional<std::string_view> name = std::nullopt);
// The four records of the tuning file: directory, generic name, model kind, tuning method.
void read_tuning_file(TUNER& tuner, const std::string& tuning_file);
// "param.where", "param.what", "param.pointer" and "comp_factors.txt" of the study directory.
void read_tuner_parameter_files(TUNER& tuner);

// The comparison file of run r, case s and comparison j in the study directory: each number
// in four digits with leading zeros.
std::string tuner_comparison_file_name(const std::string& directory, int32_t r, int32_t s,
                                       int32_t j);

// The batches of a scan: the smallest count of batches of `runs_per_batch` runs that holds
// every run (runs_per_batch at least 1).
int32_t tuner_batch_count(int32_t nb_runs, int32_t runs_per_batch);

}  // namespace nolt
