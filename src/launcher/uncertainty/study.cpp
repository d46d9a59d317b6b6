#include "launcher/uncertainty/study.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/whole_file.hpp"
#include "core/grid/grid_storage.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "numerics/statistics/symmetric_eigen.hpp"

namespace nolt {

namespace {

constexpr std::string_view group_general = "General";
constexpr std::string_view group_variables = "Variables aléatoires";
constexpr std::string_view group_methods = "Types de méthodes";
constexpr std::string_view group_priority = "Dimension prioritaire";

std::string numbered(std::string_view key, int32_t i) { return std::string(key) + integer_to_text(i); }

bool has_non_blank(std::string_view text) {
  return text.find_first_not_of(" \t") != std::string_view::npos;
}

// A study key whose value no study can use: the key, its group, the study file and the value.
[[noreturn]] void stop_on_key(const std::string& source, std::string_view key,
                              std::string_view group, const std::string& value,
                              const std::string& why) {
  stop("The key \"" + std::string(key) + "\" of the group \"" + std::string(group) + "\" of " +
       source + " gives " + value + ": " + why);
}

void append_le(std::string& bytes, const void* value, size_t size) {
  // The platform is little-endian, as the file is.
  bytes.append(static_cast<const char*>(value), size);
}

}  // namespace

int8_t study_sample_method(int32_t method_code, int32_t count) {
  switch (method_code) {
    case 1:
      if (count == 2) return sample_pem;
      if (count == 3) return sample_pmm;
      if (count == 4) return sample_rosenblueth;
      return sample_random;
    case 2: return sample_pmm;
    case 3: return sample_srsm_2;
    case 4: return sample_srsm_3;
    default:
      stop("The uncertainty method code " + integer_to_text(method_code) +
           " is not one of 1 to 4");
  }
}

std::string study_method_label(int32_t method_code, int32_t count) {
  std::string_view label;
  switch (method_code) {
    case 1: label = count > 4 ? "Monte-Carlo" : "PEM"; break;
    case 2: label = "PMM"; break;
    case 3: label = "SRSM2nd"; break;
    case 4: label = "SRSM3rd"; break;
    default: break;
  }
  std::string padded(label);
  padded.resize(11, ' ');
  return padded;
}

namespace {

// A covariance grid that no set of variables has (a negative variance, or a negative eigenvalue
// beyond round-off when the variables are correlated) stops with the grid and the value.
void check_covariance_grid(const Array2<double>& covariance, const std::string& grid_path,
                           const std::string& source) {
  const int32_t n = static_cast<int32_t>(covariance.size(1));
  bool correlated = false;
  for (int32_t i = 2; i <= n && !correlated; ++i) {
    for (int32_t j = 1; j < i; ++j) correlated = correlated || !(covariance(i, j) == 0.0);
  }
  Array1<double> values(n);
  if (correlated) {
    Array2<double> work = covariance;
    if (compute_symmetric_eigenvalues("n", "u", work, values) != 0) return;
  } else {
    for (int32_t i = 1; i <= n; ++i) values(i) = covariance(i, i);
  }
  double largest = 0.0;
  for (int32_t i = 1; i <= n; ++i) largest = std::max(largest, std::abs(values(i)));
  for (int32_t i = 1; i <= n; ++i) {
    if (!std::isnan(values(i)) && !(values(i) < -1e-12 * largest)) continue;
    if (correlated) {
      stop("The covariance grid " + grid_path + " of " + source +
           " is not the covariance of any variables: it has the negative eigenvalue " +
           format_shortest(values(i)));
    }
    stop("The covariance grid " + grid_path + " of " + source + " gives the variance " +
         format_shortest(values(i)) + " to the random variable " + integer_to_text(i) + " (cell " +
         integer_to_text(i) + ", " + integer_to_text(i) + ")");
  }
}

}  // namespace

void UNCERTAINTY_STUDY::check_variables_for_method(int32_t i, int8_t method) const {
  const STOCHASTIC_PROPERTIES& s = *properties;
  for (int32_t k = 1; k <= s.nb_variables; ++k) {
    if (method == sample_pmm) {
      // Two real, distinct points of variable k need kappa above 3 gamma^2 / 4.
      const double a = s.gamma(k) / 2.0;
      if (!(s.kappa(k) - 3.0 * a * a > 0.0)) {
        stop("The uncertain variable " + integer_to_text(k) + " of " + study_source_ + " has " +
             numbered("kappa_", k) + " " + format_shortest(s.kappa(k)) + " and " +
             numbered("gamma_", k) + " " + format_shortest(s.gamma(k)) +
             ": the point-moment method (" + numbered("methode_", i) +
             ") needs a kurtosis above 3 gamma^2 / 4 = " + format_shortest(3.0 * a * a));
      }
    }
    // Random draws, also those on which a response surface is sampled, need a law.
    const bool draws =
        method == sample_random || method == sample_srsm_2 || method == sample_srsm_3;
    if (draws && s.distribution(k) == distribution_without_law) {
      stop("The uncertain variable " + integer_to_text(k) + " of " + study_source_ + " has " +
           numbered("th_distri_", k) + " 3, which names no law, and the random draws of " +
           numbered("methode_", i) + " need one");
    }
  }
}

void UNCERTAINTY_STUDY::read_uncertainty_study(std::optional<std::string_view> file_name) {
  if (file_name) {
    // The parameter reader takes a file it cannot open for one without lines, which would
    // stop later on a key the file never lacked.
    if (!file_exists(clean_text(*file_name))) {
      stop("The uncertainty study file " + clean_text(*file_name) + " cannot be opened");
    }
    parameters.reset();
    parameters = std::make_unique<DYNAMIC_LIST_OF_GROUP>();
    parameters->read_parameters_from_file(*file_name);
    latin1_names_to_utf8(*parameters);
  } else if (!parameters) {
    stop("The uncertainty study needs a study file or a parameter set");
  }
  DYNAMIC_LIST_OF_GROUP& set = *parameters;
  // A number key held without a value is no setting: read, its empty text would become the
  // sentinel of an empty text (-99999 for a real: a mean, a bound or a kurtosis that the file
  // never gave), so it stops, naming the file and the key. The keys of the variables and the
  // methods are checked as they are read.
  set.require_number_given("nb méthodes", group_general);
  set.require_number_given("nb resultats incertains", group_general);
  set.require_number_given("nombre", group_variables);
  set.require_number_given("priority", group_priority);
  study_source_ = file_name ? "the uncertainty study file " + std::string(*file_name)
                            : std::string("the uncertainty study's parameter set");
  set.get_integer_parameter("nb méthodes", group_general, nb_methods);
  // Without a method the study would run nothing and report no moment at all.
  if (nb_methods < 1) {
    stop_on_key(study_source_, "nb méthodes", group_general, integer_to_text(nb_methods),
                "the study needs one method or more");
  }
  // Each method has its key in the file: a count beyond them would size the study's arrays by
  // a number the file does not hold (222222222 methods asked for almost a gigabyte).
  if (set.find_parameter(numbered("methode_", nb_methods), group_methods) <= 0) {
    stop_on_key(study_source_, "nb méthodes", group_general, integer_to_text(nb_methods),
                "the group \"" + std::string(group_methods) + "\" gives no \"" +
                    numbered("methode_", nb_methods) + "\"");
  }
  set.get_integer_parameter("nb resultats incertains", group_general, nb_uncertain_results);
  // A negative count would size the result matrix by it.
  if (nb_uncertain_results < 0) {
    stop_on_key(study_source_, "nb resultats incertains", group_general,
                integer_to_text(nb_uncertain_results), "the count of results is 0 or more");
  }
  std::string launcher_file;
  set.get_text_parameter("nom de fichier des paramètres du launcher", group_general,
                         launcher_file, "");
  set.get_text_parameter("réperoire de travail du launcher", group_general, launcher_directory);
  // The launcher file resolves a relative reference simulation against the launcher's working
  // directory: set it before the reading, not only at the set-up, or "./ref" would be looked
  // for in the process's folder instead of the study's launcher directory.
  launcher.directory = launcher_directory;
  if (has_non_blank(launcher_file)) {
    launcher_path_ = join_path(launcher_directory, launcher_file);
    launcher.read_launcher_file(launcher_path_);
  } else {
    launcher_path_.clear();
    launcher.read_launcher_file();
  }
  allocate_uncertainty_study();

  if (set.find_parameter("nombre", group_variables) <= 0) {
    stop("The uncertainty study file gives no \"nombre\" of random variables");
  }
  int32_t n = 0;
  set.get_integer_parameter("nombre", group_variables, n);
  if (n < 0) stop("The uncertainty study file gives " + integer_to_text(n) + " random variables");
  // The grid first: its size bounds what the variables' arrays may take.
  if (set.find_parameter("chemin matrice covariance", group_variables) <= 0) {
    stop("The uncertainty study file gives no \"chemin matrice covariance\"");
  }
  std::string covariance_path;
  set.get_text_parameter("chemin matrice covariance", group_variables, covariance_path);
  covariance_path = clean_text(covariance_path);
  NOLT_REAL_2D grid;
  grid.read_array(covariance_path);
  if (grid.nbx != n || grid.nby != n) {
    stop("The covariance grid " + covariance_path + " has " + integer_to_text(grid.nbx) + " by " +
         integer_to_text(grid.nby) + " cells for " + integer_to_text(n) + " random variables");
  }
  Array2<double> covariance(n, n);
  for (int32_t j = 1; j <= n; ++j) {
    for (int32_t i = 1; i <= n; ++i) covariance(i, j) = grid.values(i, j);
  }
  Array1<double> means(n), gammas(n), kappas(n), maxima(n), minima(n);
  Array1<int8_t> laws(n);
  means.fill(0.0);
  gammas.fill(0.0);
  kappas.fill(0.0);
  maxima.fill(1e20);
  minima.fill(-1e20);
  laws.fill(0);
  for (int32_t i = 1; i <= n; ++i) {
    for (std::string_view key : {"moyenne_", "gamma_", "kappa_", "max_", "min_", "th_distri_"}) {
      set.require_number_given(numbered(key, i), group_variables);
    }
    set.get_double_parameter(numbered("moyenne_", i), group_variables, means(i));
    set.get_double_parameter(numbered("gamma_", i), group_variables, gammas(i));
    set.get_double_parameter(numbered("kappa_", i), group_variables, kappas(i));
    set.get_double_parameter(numbered("max_", i), group_variables, maxima(i));
    set.get_double_parameter(numbered("min_", i), group_variables, minima(i));
    set.get_integer1_parameter(numbered("th_distri_", i), group_variables, laws(i));
    // The code is one byte: 258 would be kept as 2 and draw from the gamma law.
    int32_t law = laws(i);
    set.get_integer_parameter(numbered("th_distri_", i), group_variables, law, law);
    if (law < -128 || law > 127) {
      stop_on_key(study_source_, numbered("th_distri_", i), group_variables, integer_to_text(law),
                  "a distribution code is a one-byte integer (-128 to 127)");
    }
    // A moment that is no finite number puts every point of the variable at no number: the
    // points would then be dropped as outside the bounds, or their moments read as not-a-number.
    for (const auto& [key, value] : {std::pair<std::string_view, double>{"moyenne_", means(i)},
                                     {"gamma_", gammas(i)},
                                     {"kappa_", kappas(i)}}) {
      if (!std::isfinite(value)) {
        stop_on_key(study_source_, numbered(key, i), group_variables, format_shortest(value),
                    "a mean, a skewness and a kurtosis are finite numbers");
      }
    }
    // A bound that is no number is neither above nor below any point: name it, not the other.
    for (const auto& [key, value] : {std::pair<std::string_view, double>{"max_", maxima(i)},
                                     {"min_", minima(i)}}) {
      if (std::isnan(value)) {
        stop_on_key(study_source_, numbered(key, i), group_variables, format_shortest(value),
                    "a bound is a number (leave the key out for no bound)");
      }
    }
    // Bounds upside down reject every point of every method.
    if (!(minima(i) <= maxima(i))) {
      stop_on_key(study_source_, numbered("min_", i), group_variables,
                  format_shortest(minima(i)) + ", above its " + numbered("max_", i) + " " +
                      format_shortest(maxima(i)),
                  "no value of the random variable " + integer_to_text(i) +
                      " lies within its bounds");
    }
  }
  check_covariance_grid(covariance, covariance_path, study_source_);
  properties->set_stochastic_properties(n, means, covariance, gammas, kappas, &maxima, &minima,
                                        &laws);
  for (int32_t i = 1; i <= nb_methods; ++i) {
    const std::string key = numbered("methode_", i);
    set.require_number_given(key, group_methods);
    set.require_number_given("nb points " + key, group_methods);
    set.get_integer_parameter(key, group_methods, method_codes(i));
    set.get_integer_parameter("nb points " + key, group_methods, nb_points(i));
    if (method_codes(i) < 1 || method_codes(i) > 4) {
      stop_on_key(study_source_, key, group_methods, integer_to_text(method_codes(i)),
                  "the method codes are 1 (point estimates, point moments or random draws by "
                  "the count), 2 (point moments), 3 and 4 (response surfaces of order 2 and 3)");
    }
  }
  int32_t priority = 0;
  set.get_integer_parameter("priority", group_priority, priority, 0);
  priority_dimension = 0;
  has_priority_dimension = priority == 1;
  if (has_priority_dimension) {
    set.require_number_given("which_dimension", group_priority);
    set.get_integer_parameter("which_dimension", group_priority, priority_dimension, 0);
    // Only the mean and the points of that variable run; every other point takes the mean's
    // results, so a variable the study does not have would leave every moment at the mean's.
    if (priority_dimension < 1 || priority_dimension > n) {
      stop_on_key(study_source_, "which_dimension", group_priority,
                  integer_to_text(priority_dimension),
                  "the priority dimension is one of the " + integer_to_text(n) +
                      " random variables");
    }
    // The mean of the point-moment method is the reference the other points take.
    bool point_moments = false;
    for (int32_t i = 1; i <= nb_methods; ++i) {
      point_moments = point_moments || method_codes(i) == 2 ||
                      (method_codes(i) == 1 && nb_points(i) == 3);
    }
    if (!point_moments) {
      stop_on_key(study_source_, "priority", group_priority, "1",
                  "a priority dimension needs the point-moment method (a \"methode_\" of code "
                  "2, or of code 1 with 3 points), and the study has none");
    }
  }
}

void UNCERTAINTY_STUDY::init_uncertainty_study() {
  for (int32_t i = 1; i <= nb_methods; ++i) {
    const int8_t method = study_sample_method(method_codes(i), nb_points(i));
    // A method without points would give moments of 0 as if they had been computed.
    if (method == sample_rosenblueth) {
      stop("The uncertainty method " + integer_to_text(i) +
           " (code 1 with 4 points) is Rosenblueth's method, which is not available: give 2 "
           "points (point estimates), 3 (point moments) or 5 and more (random draws) under \"" +
           numbered("nb points methode_", i) + "\"");
    }
    // Random draws, and the draws on a response surface, need at least one: without, the
    // moments would read 0 as if they had been computed.
    const bool surface = method == sample_srsm_2 || method == sample_srsm_3;
    if ((method == sample_random || surface) && nb_points(i) < 1) {
      stop_on_key(study_source_, numbered("nb points methode_", i), group_methods,
                  integer_to_text(nb_points(i)),
                  std::string(surface ? "the draws on the response surface of "
                                      : "the random draws of ") +
                      numbered("methode_", i) + " need one or more");
    }
    // The draws are held whole, n coordinates and their weight, index and flags each, and the
    // draws on a surface only once every simulation has run: a count no machine could hold
    // stops here, before anything is drawn or run.
    if ((method == sample_random || surface) &&
        !grid_storage_fits({static_cast<double>(nb_points(i)),
                            static_cast<double>(properties->nb_variables) + 3.0},
                           sizeof(double))) {
      stop_on_key(study_source_, numbered("nb points methode_", i), group_methods,
                  integer_to_text(nb_points(i)),
                  std::string(surface ? "the draws on the response surface of "
                                      : "the random draws of ") +
                      numbered("methode_", i) + " need more memory than this machine has");
    }
    check_variables_for_method(i, method);
    samples(i).initialise_multivariate_sample(method, *properties, nb_points(i),
                                              priority_dimension);
    samples(i).generate_sample_points();
  }
  merge_sample_points();
  for (int32_t i = 1; i <= nb_methods; ++i) {
    const MULTIVARIATE_SAMPLE& sample = samples(i);
    bool usable = false;
    for (int32_t p = 1; p <= sample.nb_points && !usable; ++p) {
      usable = sample.simulation_index(p) >= 1;
    }
    if (!usable && sample.nb_points == 0) {
      stop("The uncertainty method " + integer_to_text(i) +
           " places no point: it has nothing to compute");
    }
    if (!usable) {
      stop("Every one of the " + integer_to_text(sample.nb_points) +
           " points of the uncertainty method " + integer_to_text(i) +
           " lies outside the bounds of the random variables (\"min_\" and \"max_\" of the "
           "group \"" + std::string(group_variables) + "\"): the method has nothing to compute");
    }
  }
  // The launcher runs and stores simulations 1 to its own count only.
  if (nb_simulations > launcher.nb_simulations) {
    stop("The uncertainty study needs " + integer_to_text(nb_simulations) +
         " simulations and its launcher runs at most " +
         integer_to_text(launcher.nb_simulations) + ": raise \"" +
         std::string(launcher_keys::nb_simulations) + "\" in the group \"" +
         std::string(launcher_keys::calculs) + "\" of " +
         (launcher_path_.empty() ? std::string("the launcher's parameter set")
                                 : "the launcher file " + launcher_path_));
  }
  // One row of results per simulation: a count of results no machine could hold stops before
  // the launcher builds its models.
  if (!grid_storage_fits({static_cast<double>(nb_simulations),
                          static_cast<double>(nb_uncertain_results)},
                         sizeof(double))) {
    stop_on_key(study_source_, "nb resultats incertains", group_general,
                integer_to_text(nb_uncertain_results),
                "the results of its " + integer_to_text(nb_simulations) +
                    " simulations need more memory than this machine has");
  }
  launcher.directory = launcher_directory;
  launcher.initilaise_launcher();
  apply_simulation_values_to_zones();
  simulation_results.deallocate();
  simulation_results.allocate(nb_simulations, nb_uncertain_results);
  simulation_results.fill(0.0);
  simulation_status.deallocate();
  simulation_status.allocate(nb_simulations);
  simulation_status.fill(0);
  write_tested_points_report(join_path(launcher_directory, "tmp_pts_report"));
}

void UNCERTAINTY_STUDY::allocate_uncertainty_study() {
  const int32_t m = std::max(nb_methods, 0);
  method_codes.deallocate();
  nb_points.deallocate();
  samples.deallocate();
  results.deallocate();
  method_codes.allocate(m);
  method_codes.fill(0);
  nb_points.allocate(m);
  nb_points.fill(0);
  samples.allocate(m);
  results.allocate(m);
  properties = std::make_unique<STOCHASTIC_PROPERTIES>();
}

void UNCERTAINTY_STUDY::merge_sample_points() {
  const int32_t n = properties ? properties->nb_variables : 0;
  int64_t total = 0;
  for (int32_t k = 1; k <= nb_methods; ++k) total += samples(k).nb_points;
  if (total > INT32_MAX) stop("The uncertainty study has too many sample points");
  const int32_t T = static_cast<int32_t>(total);
  // The gathered points: method and point number, and one class per variable.
  std::vector<int32_t> method_of(T + 1), point_of(T + 1);
  {
    int32_t q = 0;
    for (int32_t k = 1; k <= nb_methods; ++k) {
      for (int32_t p = 1; p <= samples(k).nb_points; ++p) {
        ++q;
        method_of[q] = k;
        point_of[q] = p;
      }
    }
  }
  Array2<int32_t> classes(std::max(T, 1), std::max(n, 1));
  std::vector<double> values(T + 1);
  std::vector<int32_t> positions(T + 1);
  for (int32_t v = 1; v <= n; ++v) {
    for (int32_t q = 1; q <= T; ++q) {
      values[q] = samples(method_of[q]).points(point_of[q], v);
      positions[q] = q;
    }
    quicksort_keys(1, T, values.data() + 1, positions.data() + 1);
    int32_t cls = 0;
    for (int32_t q = 1; q <= T; ++q) {
      // A value that does not compare (not-a-number) opens a class of its own.
      if (q == 1 || !(values[q] == values[q - 1])) ++cls;
      classes(positions[q], v) = cls;
    }
  }
  // Order by the classes, variable n the most significant.
  std::vector<int32_t> order(T + 1);
  for (int32_t q = 1; q <= T; ++q) order[q] = q;
  auto key = [&](int32_t i) {
    std::vector<int32_t> tuple(n);
    for (int32_t v = n; v >= 1; --v) tuple[n - v] = classes(order[i], v);
    return tuple;
  };
  detail::quicksort_range(1, T, key, [&](int32_t i, int32_t j) { std::swap(order[i], order[j]); });
  auto same_group = [&](int32_t a, int32_t b) {
    for (int32_t v = 1; v <= n; ++v) {
      if (classes(a, v) != classes(b, v)) return false;
    }
    return true;
  };
  int32_t counter = 0;
  for (int32_t first = 1; first <= T;) {
    int32_t last = first;
    while (last < T && same_group(order[first], order[last + 1])) ++last;
    ++counter;
    const int32_t k = method_of[order[first]];
    const int32_t p = point_of[order[first]];
    MULTIVARIATE_SAMPLE& sample = samples(k);
    bool accepted = true;
    for (int32_t v = 1; v <= n; ++v) {
      const double x = sample.points(p, v);
      accepted = accepted && sample.properties->minimum(v) <= x && x <= sample.properties->maximum(v);
    }
    int32_t number = counter;
    if (!accepted) {
      --counter;
      number = -1;
    }
    sample.runs_simulation(p) = accepted;
    sample.simulation_index(p) = number;
    for (int32_t q = first + 1; q <= last; ++q) {
      MULTIVARIATE_SAMPLE& other = samples(method_of[order[q]]);
      other.runs_simulation(point_of[order[q]]) = false;
      other.simulation_index(point_of[order[q]]) = number;
    }
    first = last + 1;
  }
  nb_simulations = 0;
  for (int32_t k = 1; k <= nb_methods; ++k) {
    for (int32_t p = 1; p <= samples(k).nb_points; ++p) {
      nb_simulations += samples(k).runs_simulation(p) ? 1 : 0;
    }
  }
  for (int32_t k = 1; k <= nb_methods; ++k) {
    MULTIVARIATE_SAMPLE& sample = samples(k);
    if (sample.method != sample_random) continue;
    int32_t rejected = 0;
    for (int32_t p = 1; p <= sample.nb_points; ++p) rejected += sample.simulation_index(p) == -1;
    // With every draw rejected there is no weight to share out (1 / 0): the weights stay, and
    // the set-up stops on a method with nothing to compute.
    if (rejected >= 1 && nb_points(k) - rejected >= 1) {
      sample.weights.fill(1.0 / (nb_points(k) - rejected));
    }
  }
}

void UNCERTAINTY_STUDY::apply_simulation_values_to_zones() {
  reference_simulation = 0;
  const int32_t S = nb_simulations;
  const int32_t n = properties ? properties->nb_variables : 0;
  if (launcher.parameter_zones.nb_zones < n) {
    stop("The launcher has " + integer_to_text(launcher.parameter_zones.nb_zones) +
         " parameter zones for " + integer_to_text(n) + " random variables of " + study_source_ +
         " (one zone per variable, in their order): the zones of " + launcher_source() +
         " are too few");
  }
  // A simulation computes every point merged into it, so it is a priority simulation when any
  // of them is a priority point: the point that represents it may belong to another method
  // (a response surface's origin at the point-moment mean), whose own flag is false.
  std::vector<char> priority(static_cast<size_t>(S) + 1, 0);
  for (int32_t k = 1; k <= nb_methods; ++k) {
    const MULTIVARIATE_SAMPLE& sample = samples(k);
    for (int32_t p = 1; p <= sample.nb_points; ++p) {
      const int32_t s = sample.simulation_index(p);
      if (s >= 1 && s <= S && sample.priority_point(p)) priority[static_cast<size_t>(s)] = 1;
    }
  }
  std::vector<double> values(S);
  std::vector<int32_t> simulations(S);
  std::unique_ptr<bool[]> flags(new bool[std::max(S, 1)]);
  for (int32_t v = 1; v <= n; ++v) {
    std::fill(values.begin(), values.end(), 0.0);
    std::fill(simulations.begin(), simulations.end(), 0);
    std::fill(flags.get(), flags.get() + S, false);
    int32_t e = 0;
    for (int32_t k = 1; k <= nb_methods; ++k) {
      MULTIVARIATE_SAMPLE& sample = samples(k);
      if (sample.method == sample_pmm && sample.nb_points >= 1) {
        reference_simulation = sample.simulation_index(1);
      }
      for (int32_t p = 1; p <= sample.nb_points; ++p) {
        if (!sample.runs_simulation(p) || e >= S) continue;
        const int32_t s = sample.simulation_index(p);
        values[e] = sample.points(p, v);
        simulations[e] = s;
        flags[e] = s >= 1 && s <= S && priority[static_cast<size_t>(s)] != 0;
        ++e;
      }
    }
    quicksort_keys(1, S, simulations.data(), values.data(), flags.get());
    launcher.parameter_zones.zones(v).apply_parameter_zone_values(
        std::span<const double>(values.data(), S),
        std::span<const bool>(flags.get(), static_cast<size_t>(S)));
  }
}

void UNCERTAINTY_STUDY::transfer_launcher_results() {
  const int32_t S = nb_simulations;
  if (launcher.results_list) {
    LIST_OF_EXTRACTED_RESULTS& lists = *launcher.results_list;
    if (lists.nb_lists > nb_uncertain_results) {
      stop("The launcher extracts " + integer_to_text(lists.nb_lists) + " quantities for " +
           integer_to_text(nb_uncertain_results) +
           " uncertain results (\"nb resultats incertains\" of "
           "the group \"" +
           std::string(group_general) + "\" of " + study_source_ + "; the extractions of " +
           launcher_source() + ")");
    }
    Array1<double> values(S);
    Array1<int32_t> statuses(S);
    for (int32_t g = 1; g <= lists.nb_lists; ++g) {
      lists.lists(g).compute_extracted_statistics(values, 4, S, statuses);
      for (int32_t s = 1; s <= S; ++s) simulation_results(s, g) = values(s);
      if (g == lists.nb_lists) {
        for (int32_t s = 1; s <= S; ++s) simulation_status(s) = statuses(s);
      }
    }
  }
  if (launcher.extract_zone) {
    EXTRACT_ZONE& zone = *launcher.extract_zone;
    if (zone.nb_extracted_points > nb_uncertain_results) {
      stop("The launcher extracts " + integer_to_text(zone.nb_extracted_points) +
           " quantities for " + integer_to_text(nb_uncertain_results) +
           " uncertain results (\"nb resultats "
           "incertains\" of the group \"" +
           std::string(group_general) + "\" of " + study_source_ + "; the extract zone of " +
           launcher_source() + ")");
    }
    simulation_status.fill(0);
    Array1<double> values(S);
    for (int32_t g = 1; g <= zone.nb_extracted_points; ++g) {
      zone.extract_zone_values_of_result(values, S, g);
      for (int32_t s = 1; s <= S; ++s) simulation_results(s, g) = values(s);
    }
  }
}

void UNCERTAINTY_STUDY::run_uncertainty_study() {
  if (has_priority_dimension) {
    launcher.run_launcher_with_priority(reference_simulation);
  } else {
    launcher.run_launcher(1, nb_simulations);
  }
  write_list() << "[info] Fin du calcul dans le laucher";
  write_list() << "[info] Début du transfert des résultats depuis le laucher";
  transfer_launcher_results();
  write_list() << "[info] Fin du transfert des résultats depuis le laucher";
  for (int32_t j = 1; j <= nb_methods; ++j) {
    write_list() << "[info] Début du calcul d incertitude pour la methode " << j;
    results(j).associate_uncertain_results(nb_uncertain_results, simulation_results,
                                           simulation_status, samples(j), nb_points(j));
    results(j).compute_uncertain_moments(method_codes(j));
    write_list() << "[info] Fin du calcul d incertitude pour la methode " << j;
  }
  write_list() << "[info] Ecriture du rapport des points testes";
  write_tested_points_report(join_path(launcher_directory, "tmp_pts_report"));
}

void UNCERTAINTY_STUDY::write_uncertainty_moments_report(std::string_view name) {
  std::string text;
  for (int32_t k = 1; k <= nb_methods; ++k) text += study_method_label(method_codes(k), nb_points(k));
  text += '\n';
  for (int32_t k = 1; k <= nb_methods; ++k) text += format_integer(samples(k).nb_points, 11);
  text += '\n';
  for (const Array1<double> UNCERTAIN_RESULTS::*moment :
       {&UNCERTAIN_RESULTS::mean, &UNCERTAIN_RESULTS::variance, &UNCERTAIN_RESULTS::third_moment}) {
    for (int32_t r = 1; r <= nb_uncertain_results; ++r) {
      for (int32_t k = 1; k <= nb_methods; ++k) {
        const Array1<double>& values = results(k).*moment;
        text += format_scientific(r <= values.size() ? values(r) : 0.0, 11, 4);
      }
      text += '\n';
    }
  }
  if (!write_whole_file(name, text)) stop("Error opening file: " + std::string(name));
}

void UNCERTAINTY_STUDY::write_tested_points_report(std::string_view name,
                                                   std::optional<bool> binary) {
  const bool with_binary = binary.value_or(false);
  const int32_t R = nb_uncertain_results;
  std::string text = format_integer(nb_methods, 3) + '\n';
  std::string bytes;
  append_le(bytes, &R, sizeof R);
  for (int32_t k = 1; k <= nb_methods; ++k) {
    const MULTIVARIATE_SAMPLE& sample = samples(k);
    text += format_integer(sample.nb_points, 10) + '\n';
    for (int32_t p = 1; p <= sample.nb_points; ++p) {
      const int32_t s = sample.simulation_index(p);
      const bool known = s >= 1 && s <= simulation_status.size();
      for (int32_t v = 1; v <= sample.nb_variables; ++v) {
        text += format_scientific(sample.points(p, v), 12, 4);
      }
      text += sample.runs_simulation(p) ? " T" : " F";
      text += format_integer(s, 8);
      text += format_integer(known ? simulation_status(s) : 0, 2);
      text += '\n';
      if (!with_binary) continue;
      for (int32_t r = 1; r <= R; ++r) {
        const double value =
            known && s <= simulation_results.size(1) ? simulation_results(s, r) : 9999.0;
        append_le(bytes, &value, sizeof value);
      }
    }
  }
  const std::string report = std::string(name) + ".txt", binary_file = std::string(name) + ".bin";
  if (!write_whole_file(report, text)) stop("Error opening file: " + report);
  if (with_binary && !write_whole_file(binary_file, bytes)) stop("Error opening file: " + binary_file);
}

}  // namespace nolt
