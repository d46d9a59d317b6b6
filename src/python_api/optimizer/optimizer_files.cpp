// The optimiser parameter file: its reader, its English template (the ".default" of the
// parameter-file writer) and its French template with the README copy, and every default file
// of a new optimiser directory.

#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/text/text.hpp"
#include "python_api/optimizer/optimizer.hpp"

namespace nolt {

namespace {

constexpr std::string_view optimizer_group = "Optimizer";
constexpr std::string_view cases_group = "Cases";
constexpr std::string_view predefined_group = "Predefined parameters";
constexpr std::string_view factors_group = "Comparison factors";
constexpr std::string_view semi_group = "Semi-Distributed";

// A path of the file made absolute against the optimiser directory when it begins with "."
// and that must name an existing file or folder.
bool resolve_against(std::string& path, const std::string& directory) {
  return resolve_existing_path(path, clean_text(directory), false) >= 0 &&
         (file_exists(path) || folder_exists(path));
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A key the file holds without a value (nothing, blanks or an empty quoted text) gives no
// value: an empty method, count, weight, name or factor code would be read as 0 or as the
// empty-real mark and taken for a value, so that the calibration ran or scored nothing.
void require_value_if_present(DYNAMIC_LIST_OF_GROUP& set, std::string_view file,
                              std::string_view key, std::string_view group) {
  if (!set.holds_parameter_without_value(key, group)) return;
  stop("The key \"" + std::string(key) + "\" of the group \"" + std::string(group) + "\" of " +
       std::string(file) + " has no value");
}

// A key the reader needs, with its value.
void require_value(DYNAMIC_LIST_OF_GROUP& set, std::string_view file, std::string_view key,
                   std::string_view group) {
  require_parameter_key(set, file, key, group);
  require_value_if_present(set, file, key, group);
}

// The entries both templates share: the host's iteration counts of group "Optimizer" and the
// two switches that end group "Semi-Distributed".
void add_host_iteration_keys(DYNAMIC_LIST_OF_GROUP& set) {
  set.add_integer_parameter(1, "nb iter from random initial conditions",
                            "Number of full optimisations starting from random initial "
                            "conditions (useful in Python) (Integer)");
  set.add_integer_parameter(1, "nb iter from best",
                            "Number of full optimisations starting from previous best "
                            "parameters found (useful in Python) (Integer)");
}

void add_semi_distributed_switches(DYNAMIC_LIST_OF_GROUP& set) {
  set.add_integer_parameter(0, "Calibrate_times",
                            "The time delay between stations will be part of the parameters to "
                            "calibrate (1 = yes; 0 = no) (Integer)");
  set.add_integer_parameter(1, "Own_SubBasin",
                            "The SubBasin to calibrate will only be the one owning the junction "
                            "(1 = yes; 0 = no) (Integer)");
}

}  // namespace

void OPTIMIZER::read_optimizer_parameters(std::string_view path) {
  DYNAMIC_LIST_OF_GROUP& set = parameter_set;
  set.read_parameters_from_file(path);
  require_parameter_key(set, path, "dir", optimizer_group);
  for (std::string_view key : {"fname", "tuning_method"}) {
    require_value(set, path, key, optimizer_group);
  }
  std::string dir;
  std::string fname;
  int32_t method = 0;
  set.get_text_parameter("dir", optimizer_group, dir);
  set.get_text_parameter("fname", optimizer_group, fname);
  set.get_integer_parameter("tuning_method", optimizer_group, method);
  tuning_method = static_cast<int8_t>(method);  // its low byte
  check_optimizer_working_directory(clean_text(dir), clean_text(fname));
  set.get_integer_parameter("max_nb_run", optimizer_group, max_nb_run);
  nb_cases = 1;
  require_value_if_present(set, path, "nb", cases_group);
  set.get_integer_parameter("nb", cases_group, nb_cases, 1);
  const int32_t n = std::max(nb_cases, 0);
  // Every key of the cases is there before any array is made: a count the file does not
  // hold stops at its first missing key.
  for (int32_t i = 1; i <= n; ++i) {
    for (std::string_view prefix : {"pond_", "dir_", "fname_"}) {
      require_parameter_key(set, path, std::string(prefix) + integer_to_text(i), cases_group);
    }
    // An empty case directory stops below with the path error.
    for (std::string_view prefix : {"pond_", "fname_"}) {
      require_value_if_present(set, path, std::string(prefix) + integer_to_text(i), cases_group);
    }
  }
  case_weights.allocate(n);
  case_directories.allocate(n);
  case_file_names.allocate(n);
  comparison_data.allocate(n);
  for (int32_t i = 1; i <= n; ++i) {
    const std::string number = integer_to_text(i);
    set.get_double_parameter("pond_" + number, cases_group, case_weights(i));
    // A weight that is no number makes every objective and every screened value none; one
    // below 0 rewards the misfit of its case.
    if (!std::isfinite(case_weights(i)) || case_weights(i) < 0.0) {
      stop("The key \"pond_" + number + "\" of the group \"" + std::string(cases_group) +
           "\" of " + std::string(path) + " gives " + format_shortest(case_weights(i)) +
           (std::isfinite(case_weights(i)) ? ": a case weight is 0 or above"
                                           : ": a case weight is a finite number"));
    }
    std::string case_directory;
    set.get_text_parameter("dir_" + number, cases_group, case_directory);
    case_directory = clean_text(case_directory);
    if (!resolve_against(case_directory, directory)) {
      write_list() << "ERROR : in the definition of the launcher working directory!";
      stop("Optimisation aborted!");
    }
    case_directories(i) = case_directory;
    set.get_text_parameter("fname_" + number, cases_group, case_file_names(i));
  }
  // The earlier launchers are released; the new ones wait for their initialisation.
  launchers.deallocate();
  launchers.allocate(n);
  for (int32_t i = 1; i <= n; ++i) launchers(i) = std::make_unique<LAUNCHER>();
  std::string predefined;
  if (set.find_parameter("fname", predefined_group) != 0) {
    set.get_text_parameter("fname", predefined_group, predefined);
  }
  predefined = clean_text(predefined);
  if (predefined.empty() || !resolve_against(predefined, directory)) {
    write_list() << "ERROR : in the definition of the path for the param.what file!";
    stop("Optimisation aborted!");
  }
  param_what_file = predefined;
  nb_comparison_factors = 1;
  require_value_if_present(set, path, "nb", factors_group);
  set.get_integer_parameter("nb", factors_group, nb_comparison_factors, 1);
  const int32_t m = std::max(nb_comparison_factors, 0);
  for (int32_t j = 1; j <= m; ++j) {
    require_value(set, path, "which_factor_" + integer_to_text(j), factors_group);
  }
  factor_codes.allocate(m);
  factor_values.allocate(m);
  for (int32_t j = 1; j <= m; ++j) {
    int32_t code = 0;
    set.get_integer_parameter("which_factor_" + integer_to_text(j), factors_group, code);
    factor_codes(j) = static_cast<int8_t>(code);
  }
}

void OPTIMIZER::write_default_optimizer_parameters(std::string_view name) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group(optimizer_group);
  set.add_parameter_to_group(" ", "dir", "Directory of the optimiser (directory)");
  set.add_parameter_to_group("myResult", "fname", "File name of the optimiser (filename)");
  set.add_integer_parameter(1, "tuning_method",
                            " Optimiser method - 1 = screening, 2 = simulated annealing (Integer)");
  set.add_integer_parameter(1, "max_nb_run", "Max number of simulation (Integer)");
  add_host_iteration_keys(set);
  set.add_group(cases_group);
  set.add_integer_parameter(1, "nb", "Number of test case/launcher (Integer)");
  for (std::string_view n : {"1", "n"}) {
    const std::string k(n);
    set.add_double_parameter(1.0, "pond_" + k,
                             "Weight factor for test case/launcher " + k + " (Integer)");
    set.add_parameter_to_group(".\\simul_" + k, "dir_" + k,
                               "Directory for test case/launcher " + k + " (Integer)");
    set.add_parameter_to_group("launcher.param", "fname_" + k,
                               "File name for parameters of test case/launcher " + k +
                                   " (Integer)");
  }
  set.add_group(factors_group);
  set.add_integer_parameter(1, "nb", "Number of comparisons (Integer)");
  for (std::string_view key : {"which_factor_1", "which_factor_$n(nb,0,100)$"}) {
    set.add_integer_parameter(1, key, "identification of the factors - voir cst_tuner (Integer)");
  }
  set.add_group(semi_group);
  set.add_integer_parameter(1, "nb", "Number of reference (Integer)");
  for (std::string_view key : {"Reference 1", "Reference $n(nb,0,100)$"}) {
    set.add_integer_parameter(1, key, "nom du fichier de référenced (Charater)");
  }
  for (std::string_view key : {"Station measures 1", "Station measures $n(nb,0,100)"}) {
    set.add_parameter_to_group("", key, "Station name or junction ID");
  }
  add_semi_distributed_switches(set);
  set.write_parameters_to_file(std::string(trim_trailing_blanks(name)) + ".default");
}

void OPTIMIZER::write_optimizer_readme(std::string_view name) {
  // The README of the documentation folder beside the current folder; an existing README is
  // kept and a missing source changes nothing.
  {
    std::error_code ignored;
    std::filesystem::copy_file(file_system_path("../../../Doc/README_optimizer.txt"),
                               file_system_path("./README.txt"),
                               std::filesystem::copy_options::skip_existing, ignored);
  }
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group(optimizer_group);
  set.add_parameter_to_group(quoted("."), "dir", "Répertoire de l optimisateur");
  set.add_parameter_to_group(quoted("example"), "fname", "Nom de fichier de l optimisateur");
  set.add_integer_parameter(1, "tuning_method",
                            "Méthode de calage - 1 = parcours systématique, 2 = simulated "
                            "annealing");
  set.add_integer_parameter(50, "max_nb_run", "nombre max de simulations");
  add_host_iteration_keys(set);
  set.add_group(cases_group);
  set.add_integer_parameter(1, "nb", "Nombre de cas tests");
  set.add_double_parameter(1.0, "pond_1", "Facteur de pondération du cas test");
  set.add_double_parameter(1.0, "pond_$n(nb,0,10)$", "Facteur de pondération du cas test");
  set.add_parameter_to_group(quoted(".\\simul_1"), "dir_1",
                             "Répertoire où se trouve les infos pour le launcher 1");
  set.add_parameter_to_group(quoted(".\\simul_n"), "dir_$n(nb,0,10)$",
                             "Répertoire où se trouve les infos pour le launcher 1");
  set.add_parameter_to_group(quoted("launcher.param"), "fname_$n(nb,0,10)$",
                             "Nom du fichier de paramètres du launcher 1");
  set.add_group(predefined_group);
  set.add_parameter_to_group(quoted("param.what"), "fname",
                             "Nom de fichier des parametres predefinis");
  set.add_group(factors_group);
  set.add_integer_parameter(1, "nb", "Nombre de facteurs de comparaison");
  for (std::string_view key : {"which_factor_1", "which_factor_$n(nb,0,10)$"}) {
    set.add_integer_parameter(1, key, "identification des facteurs de comparaison - voir cst_tuner");
  }
  set.add_group(semi_group);
  set.add_integer_parameter(1, "nb", "Number of reference (Integer)");
  for (std::string_view key : {"File reference 1", "File reference $n(nb,0,100)$"}) {
    set.add_parameter_to_group("fref", key, "nom du fichier de référence (File)");
  }
  for (std::string_view key : {"Station measures 1", "Station measures $n(nb,0,100)$"}) {
    set.add_parameter_to_group("/", key, "Station name or junction ID");
  }
  add_semi_distributed_switches(set);
  set.write_parameters_to_file(std::string(trim_trailing_blanks(name)) + ".default");
}

void OPTIMIZER::write_new_optimizer_files(std::string_view name) {
  comparison_method.write_default_comparison_method(in_directory("compare.how"));
  write_default_simulated_annealing_parameters(in_directory("sa"), 1);
  {
    LAUNCHER defaults;
    defaults.write_default_launcher_parameters(in_directory("launcher.param"));
  }
  write_optimizer_readme(name);
}

}  // namespace nolt
