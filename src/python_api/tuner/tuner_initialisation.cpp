#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <omp.h>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/list_record_file.hpp"
#include "core/files/units.hpp"
#include "core/text/text.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "python_api/tuner/tuner.hpp"

namespace nolt {

namespace {

constexpr size_t fixed_text = 255;

std::string fit(std::string text) {
  if (text.size() > fixed_text) text.resize(fixed_text);
  return text;
}

std::string trimmed(std::string_view text) { return std::string(trim_trailing_blanks(text)); }

// The characters of `text` after its first `n` (none when it is not longer).
std::string after(const std::string& text, size_t n) { return text.size() > n ? text.substr(n) : ""; }

// One positive count of a study file; a count below 0 is read as none.
int32_t at_least_zero(int32_t n) { return std::max(n, 0); }

// Most tuned parameters (and parameter numbers of a position) a study may list.
constexpr int32_t max_tuned_parameters = 1 << 20;

[[noreturn]] void stop_on_count(const std::string& file, int32_t count) {
  stop("Too many parameters in " + file + " : " + std::to_string(count));
}

// A value of a study file that is no number, in the file's record.
[[noreturn]] void stop_on_value(const ListRecordFile& file, int64_t record, double value,
                                std::string_view what) {
  stop("The file " + file.path() + " gives in record " + std::to_string(record) + " the value " +
       format_shortest(value) + ": " + std::string(what) + " is a finite number");
}

}  // namespace

TUNER::~TUNER() {
  if (report_unit != 0) close_unit(report_unit);
}

void TUNER::set_tuner_paths(std::string_view dir, std::string_view name) {
  directory = fit(clean_text(dir));
  generic_name = fit(join_path(dir, name));
}

void TUNER::read_test_cases() {
  const std::string path = trimmed(directory) + "/test_cases.txt";
  ListRecordFile file(path);
  file.read({&nb_cases});
  const int32_t n = at_least_zero(nb_cases);
  // Read before any storage of the count's size is made: a count the file does not hold stops
  // at its end.
  std::vector<double> weights;
  std::vector<std::string> names;
  for (int32_t j = 1; j <= n; ++j) file.read({&weights.emplace_back()});
  for (int32_t j = 1; j <= n; ++j) file.read({&names.emplace_back()});
  // Every run's factors are divided by the sum of the weights, and a case adds its criteria
  // times its weight: a weight below 0 would reward the case's misfit, and weights that add up
  // to 0 leave every score without a value.
  double total = 0.0;
  for (int32_t j = 1; j <= n; ++j) {
    const double w = weights[static_cast<size_t>(j - 1)];
    if (!std::isfinite(w) || w < 0.0) {
      stop("The file " + path + " gives in record " + std::to_string(j + 1) + " the weight " +
           format_shortest(w) + " of case " + std::to_string(j) +
           ": a case weight is a finite number, 0 or above");
    }
    total += w;
  }
  if (n > 0 && !(total > 0.0)) {
    stop("The weights of the " + std::to_string(n) + " case(s) of " + path +
         " add up to 0: at least one case needs a weight above 0");
  }
  case_weights = Array1<double>(n);
  case_names = Array1<std::string>(n);
  comparison_data = Array1<COMPARISON_DATA>(n);
  for (int32_t j = 1; j <= n; ++j) {
    case_weights(j) = weights[static_cast<size_t>(j - 1)];
    case_names(j) = fit(names[static_cast<size_t>(j - 1)]);
  }
}

void TUNER::locate_case_instances() {
  for (int32_t i = 1; i <= nb_instances; ++i) {
    MESH_GEN& m = model(i);
    m.find_simul(trimmed(directory) + "/emplacement.ini");
    const int32_t k = ((i - 1) % nb_cases) + 1;
    // The model keeps its generic names joined to their directories.
    const std::string dir = trimmed(m.directory);
    const std::string name = after(m.simulation_path, m.directory.size());
    const std::string out_dir = after(m.output_directory, dir.size());
    const std::string out_name = after(after(m.output_path, m.output_directory.size()),
                                       trimmed(name).size());
    const std::string new_dir = fit(dir + trimmed(case_names(k)));
    const std::string new_name =
        fit(trimmed(name) + "_" + remove_blanks(integer_to_text(i)));
    m.set_simulation_paths(new_dir, new_name,
                           fit(trimmed(new_dir) + trimmed(out_dir)),
                           fit(new_name + trimmed(out_name)));
  }
}

void read_tuning_file(TUNER& tuner, const std::string& tuning_file) {
  ListRecordFile file(tuning_file);
  std::string dir;
  std::string generic;
  file.read({&dir});
  file.read({&generic});
  file.read({&tuner.model_kind});
  file.read({&tuner.tuning_method});
  tuner.set_tuner_paths(fit(dir), fit(generic));
}

void read_tuner_parameter_files(TUNER& tuner) {
  const std::string study = trimmed(tuner.directory);
  {
    ListRecordFile file(study + "/param.where");
    int32_t n = 0;
    int32_t m = 0;
    file.read({&n, &m});
    n = at_least_zero(n);
    m = at_least_zero(m);
    if (m > max_tuned_parameters) stop_on_count(study + "/param.where", m);
    // The rows are read before any storage of their size is made.
    const std::vector<double> rows = read_value_records(file, n, m + 3);
    // A position or a parameter number that is no number places no value.
    for (size_t k = 0; k < rows.size(); ++k) {
      if (std::isfinite(rows[k])) continue;
      stop_on_value(file, 2 + static_cast<int64_t>(k / static_cast<size_t>(m + 3)), rows[k],
                    "a position and its parameter numbers");
    }
    Array2<double> matrix(n, m + 3);
    for (int32_t r = 1; r <= n; ++r)
      for (int32_t c = 1; c <= m + 3; ++c)
        matrix(r, c) = rows[static_cast<size_t>(r - 1) * static_cast<size_t>(m + 3) + (c - 1)];
    tuner.positions.set_parameters_position(matrix, n, m);
  }

  {
    ListRecordFile file(study + "/param.what");
    int32_t v = 0;
    file.read({&tuner.nb_parameters});
    file.read({&v});
    const int32_t np = at_least_zero(tuner.nb_parameters);
    if (np > max_tuned_parameters) stop_on_count(study + "/param.what", np);
    tuner.parameter_values = Array1<DYNAMIC_LIST_OF_DOUBLE>(np);
    tuner.parameter_pointers = Array1<int8_t>(np);
    // A parameter's values are read before its list grows by V at once: a V the file does not
    // hold stops at the file's end instead of asking for V values of storage.
    std::vector<double> values;
    for (int32_t p = 1; p <= np; ++p) {
      values.clear();
      for (int32_t k = 1; k <= v; ++k) {
        file.read({&values.emplace_back()});
        // The model would run on a parameter that is no number.
        if (!std::isfinite(values.back())) {
          stop_on_value(file, file.record_number(), values.back(), "a tuned value");
        }
      }
      tuner.parameter_values(p).init_list_of_double(v < 1 ? 1 : v);
      for (const double value : values) tuner.parameter_values(p).add_to_list_of_double(value);
    }
    tuner.nb_runs = tuner.tuning_method == 1 ? v : 1000;
  }
  {
    ListRecordFile file(study + "/param.pointer");
    for (int32_t p = 1; p <= tuner.parameter_pointers.size(); ++p)
      file.read({&tuner.parameter_pointers(p)});
  }
  {
    ListRecordFile file(study + "/comp_factors.txt");
    file.read({&tuner.nb_comparison_factors});
    const int32_t nq = at_least_zero(tuner.nb_comparison_factors);
    std::vector<int8_t> codes;
    for (int32_t q = 1; q <= nq; ++q) file.read({&codes.emplace_back()});
    tuner.factor_codes = Array1<int8_t>(nq);
    tuner.factor_values = Array1<DYNAMIC_LIST_OF_DOUBLE>(nq);
    for (int32_t q = 1; q <= nq; ++q) {
      tuner.factor_codes(q) = codes[static_cast<size_t>(q - 1)];
      tuner.factor_values(q).init_list_of_double(tuner.nb_runs);
    }
  }
}

void initialise_tuner(TUNER& tuner, std::optional<std::string_view> name) {
  const std::string tuning_file = name ? clean_text(*name) : std::string("tuning.ini");
  read_tuning_file(tuner, tuning_file);
  const std::string study = trimmed(tuner.directory);
  tuner.counter.open_counter_file(join_path(tuner.directory, "time"));
  tuner.read_test_cases();
  // The instances serve the cases in turn and run only the river network.
  if (tuner.nb_cases < 1) stop("The tuner needs at least one case in " + study + "/test_cases.txt");
  if (tuner.model_kind != 1)
    stop("The tuner runs only model kind 1 (the 1D river network); " + tuning_file + " gives " +
         std::to_string(tuner.model_kind));

  if (tuner.tuning_method == 1) {
    int32_t threads = 1;
#pragma omp parallel default(none) shared(threads)
    threads = omp_get_num_threads();
    tuner.nb_instances = std::max(threads / tuner.nb_cases, 1) * tuner.nb_cases;
  } else if (tuner.tuning_method == 2) {
    tuner.nb_instances = tuner.nb_cases;
  } else {
    tuner.nb_instances = 1;
  }
  tuner.models.clear();
  for (int32_t i = 1; i <= tuner.nb_instances; ++i)
    tuner.models.push_back(std::make_unique<NETWORK_1D_FV_PW>());
  tuner.locate_case_instances();
  for (int32_t i = 1; i <= tuner.nb_instances; ++i) {
    tuner.model(i).model_code = tuner.model_kind;
    tuner.model(i).initialise_model();
  }

  {
    ListRecordFile file(study + "/compare.txt");
    for (int32_t j = 1; j <= tuner.nb_cases; ++j) tuner.comparison_data(j).read_comparison_data(file);
  }
  tuner.comparison_method.read_comparison_method(study + "/compare.how");

  read_tuner_parameter_files(tuner);

  const std::string report = trimmed(tuner.generic_name) + ".tmp.rpt";
  if (tuner.report_unit != 0) close_unit(tuner.report_unit);
  tuner.report_unit = get_free_unit();
  if (!open_unit(tuner.report_unit, report, "w")) {
    tuner.report_unit = 0;
    stop("Error opening the file " + report);
  }
}

}  // namespace nolt
