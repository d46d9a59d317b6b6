#pragma once
// An uncertainty study: its random variables, the samples of its propagation methods, the
// launcher that runs each distinct sample point once, the matrix of simulation results and the
// moments of every uncertain result per method.
//
// Order of life: created by its owner, read (read_uncertainty_study), set up
// (init_uncertainty_study), run (run_uncertainty_study), reports on request.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/params/generic_parameters.hpp"
#include "launcher/launcher/launcher.hpp"
#include "launcher/uncertainty/moments.hpp"
#include "launcher/uncertainty/sampling.hpp"

namespace nolt {

class UNCERTAINTY_STUDY {
 public:
  UNCERTAINTY_STUDY() = default;
  UNCERTAINTY_STUDY(const UNCERTAINTY_STUDY&) = delete;
  UNCERTAINTY_STUDY& operator=(const UNCERTAINTY_STUDY&) = delete;
  virtual ~UNCERTAINTY_STUDY() = default;

  // 1. The study file (or, without a name, the parameter set already held), the launcher file,
  // the arrays and the random variables.
  virtual void read_uncertainty_study(std::optional<std::string_view> file_name = std::nullopt);
  // 2. The samples, their merge into simulations, the launcher and the result storage, then
  // the tested-points report.
  virtual void init_uncertainty_study();
  // 3. The per-method arrays and fresh random variables.
  virtual void allocate_uncertainty_study();
  // 4. Every distinct accepted point becomes one simulation.
  virtual void merge_sample_points();
  // 5. Variable v of every simulation goes to the launcher's parameter zone v.
  virtual void apply_simulation_values_to_zones();
  // 6. The launcher's extracted results into simulation_results and simulation_status.
  virtual void transfer_launcher_results();
  // 7. The simulations, the transfer, the moments of every method and the points report.
  virtual void run_uncertainty_study();
  // 8. Mean, variance and third central moment of every result, one column per method.
  virtual void write_uncertainty_moments_report(std::string_view name);
  // 9. name + ".txt": every point with its simulation; name + ".bin" on request: their results.
  virtual void write_tested_points_report(std::string_view name,
                                          std::optional<bool> binary = std::nullopt);

  Array1<int32_t> method_codes;
  int32_t nb_methods = 0;
  Array1<MULTIVARIATE_SAMPLE> samples;
  Array1<int32_t> nb_points;
  std::unique_ptr<STOCHASTIC_PROPERTIES> properties;
  LAUNCHER launcher;
  std::string launcher_directory;
  int32_t nb_uncertain_results = 0;
  int32_t nb_simulations = 0;
  Array2<double> simulation_results;  // nb_simulations x nb_uncertain_results
  Array1<int32_t> simulation_status;
  Array1<UNCERTAIN_RESULTS> results;
  int32_t reference_simulation = 0;
  bool has_priority_dimension = false;
  int32_t priority_dimension = 0;
  std::unique_ptr<DYNAMIC_LIST_OF_GROUP> parameters;

 private:
  // Stops, naming the study's keys, when a variable's law does not fit method i.
  void check_variables_for_method(int32_t i, int8_t method) const;

  std::string launcher_path_;  // the launcher file read, for the messages; empty without one
  // "the launcher file ..." or "the launcher's parameter set", for the messages
  std::string launcher_source() const {
    return launcher_path_.empty() ? std::string("the launcher's parameter set")
                                  : "the launcher file " + launcher_path_;
  }
  // "the uncertainty study file ..." or "... parameter set", once read
  std::string study_source_ = "the uncertainty study";
};

// The sample method of a study method code and its count; a code outside 1 to 4 stops.
int8_t study_sample_method(int32_t method_code, int32_t count);

// The label of a method in the moments report, 11 characters.
std::string study_method_label(int32_t method_code, int32_t count);

}  // namespace nolt
