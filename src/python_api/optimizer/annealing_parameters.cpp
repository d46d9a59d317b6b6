// The annealing settings of the optimiser directory: the grouped file "sa.param" or the
// positional "sa.txt", their template "sa.param.default", and the one annealing they drive.

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/list_record_file.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/text/text.hpp"
#include "python_api/optimizer/optimizer.hpp"

namespace nolt {

namespace {

constexpr std::string_view settings_group = "Optimisation parameters";
constexpr std::string_view lowest_group = "Lowest values";
constexpr std::string_view highest_group = "Highest values";
constexpr std::string_view steps_group = "Steps";
constexpr std::string_view initial_group = "Initial parameters";

std::string parameter_key(int32_t i) { return "Parameter " + integer_to_text(i); }

// Parameter 1 to n of a group; these keys have no default.
void read_parameter_keys(DYNAMIC_LIST_OF_GROUP& set, std::string_view file,
                         std::string_view group, int32_t n, Array1<double>& values) {
  for (int32_t i = 1; i <= n; ++i) {
    require_parameter_key(set, file, parameter_key(i), group);
    set.get_double_parameter(parameter_key(i), group, values(i));
  }
}

}  // namespace

void read_positional_annealing_settings(const std::string& file_name, SIMULATED_ANNEALING_RUN& run,
                                        int32_t n, int32_t& max_runs) {
  ListRecordFile file(file_name);
  file.read({&run.eps});
  file.read({&run.rt});
  file.read({&run.ns});
  file.read({&run.nt});
  file.read({&run.neps});
  file.read({&max_runs});
  file.read_values(run.lb.data(), n);
  file.read_values(run.ub.data(), n);
  file.read_values(run.step_factors.data(), n);
  file.read({&run.t});
  if (run.ns < 1) {
    stop("The value \"ns\" of " + file_name + " must be at least 1; it is " +
         integer_to_text(run.ns));
  }
  if (run.nt < 1) {
    stop("The value \"nt\" of " + file_name + " must be at least 1; it is " +
         integer_to_text(run.nt));
  }
  if (run.neps < 1) {
    stop("The value \"neps\" of " + file_name + " must be at least 1; it is " +
         integer_to_text(run.neps));
  }
  if (!(run.eps >= 0.0)) {
    stop("The value \"eps\" of " + file_name + " must be a number at or above 0; it is" +
         list_directed_double(run.eps));
  }
}

void check_annealing_box(const SIMULATED_ANNEALING_RUN& run, int32_t n, const std::string& source) {
  // The box every trial is drawn in: a lowest value above the highest (or no number) has none.
  for (int32_t i = 1; i <= n; ++i) {
    if (run.lb(i) <= run.ub(i)) continue;
    stop("The lowest value" + list_directed_double(run.lb(i)) + " of \"" + parameter_key(i) +
         "\" in " + source + " is not at or below its highest value" +
         list_directed_double(run.ub(i)));
  }
  // An infinite bound draws an infinite starting point and trials, and a step factor that is
  // no number makes every step length none: no model runs on such parameter values.
  for (int32_t i = 1; i <= n; ++i) {
    const std::pair<const char*, double> values[] = {{"lowest value", run.lb(i)},
                                                     {"highest value", run.ub(i)},
                                                     {"step factor", run.step_factors(i)}};
    for (const auto& [what, value] : values) {
      if (std::isfinite(value)) continue;
      stop("The " + std::string(what) + list_directed_double(value) + " of \"" + parameter_key(i) +
           "\" in " + source + " is not a finite number");
    }
  }
  // A neps above the evaluation limit is no fault: the run ends at its limit with ier 1 before
  // it can converge.
}

void OPTIMIZER::write_default_simulated_annealing_parameters(std::string_view base,
                                                             std::optional<int32_t> n) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group(settings_group);
  set.add_double_parameter(0.001, "eps", "Epsilon d'arrêt");
  set.add_double_parameter(0.1, "rt", "Taux de refroidissement");
  set.add_integer_parameter(10, "ns", "Nombre de cycles");
  set.add_integer_parameter(10, "nt", "Nombre d'itérations avant réduction de la température");
  set.add_integer_parameter(3, "neps",
                            "Nombre d'évaluations de fonction avant de décider de l'arrêt");
  set.add_integer_parameter(500, "Nombre iteration max", "Nombre maximum d'évaluations du modèle");
  set.add_double_parameter(20.0, "Initial Temperature", "Température initiale");
  const auto add_keys = [&](double value) {
    if (n) {
      for (int32_t i = 1; i <= *n; ++i) set.add_double_parameter(value, parameter_key(i), ".");
    } else {
      set.add_double_parameter(value, "Parameter 1", ".");
      set.add_double_parameter(value, "Parameter $n$", ".");
    }
  };
  set.add_group(lowest_group);
  add_keys(0.0);
  set.add_group(highest_group);
  add_keys(1.0);
  set.add_group(steps_group);
  add_keys(0.1);
  set.add_group(initial_group);
  set.add_integer_parameter(0, "Read initial parameters?", ".");
  add_keys(0.0);
  set.write_parameters_to_file(std::string(trim_trailing_blanks(base)) + ".param.default");
}

void OPTIMIZER::read_simulated_annealing_parameters(int32_t n) {
  write_default_simulated_annealing_parameters(in_directory("sa"), n);
  SIMULATED_ANNEALING_RUN run;
  run.n = n;
  run.x.allocate(n);
  run.lb.allocate(n);
  run.ub.allocate(n);
  run.step_factors.allocate(n);
  for (int32_t i = 1; i <= n; ++i) run.x(i) = run.lb(i) = run.ub(i) = run.step_factors(i) = 0.0;
  int32_t choice = 0;
  const std::string grouped = in_directory("sa.param");
  const std::string positional = in_directory("sa.txt");
  if (file_exists(grouped)) {
    DYNAMIC_LIST_OF_GROUP set;
    set.read_parameters_from_file(grouped);
    set.get_double_parameter("eps", settings_group, run.eps, 0.001);
    set.get_double_parameter("rt", settings_group, run.rt, 0.1);
    set.get_integer_parameter("ns", settings_group, run.ns, 10);
    set.get_integer_parameter("nt", settings_group, run.nt, 10);
    set.get_integer_parameter("neps", settings_group, run.neps, 3);
    set.get_integer_parameter("Nombre iteration max", settings_group, max_nb_run);
    read_parameter_keys(set, grouped, lowest_group, n, run.lb);
    read_parameter_keys(set, grouped, highest_group, n, run.ub);
    read_parameter_keys(set, grouped, steps_group, n, run.step_factors);
    set.get_double_parameter("Initial temperature", settings_group, run.t, 20.0);
    set.get_integer_parameter("Read initial parameters?", initial_group, choice, 0);
    if (choice != 0 && choice != 1) {
      stop("The key \"Read initial parameters?\" of " + grouped + " must be 0 or 1; it is " +
           integer_to_text(choice));
    }
    if (choice == 1) {
      read_parameter_keys(set, grouped, initial_group, n, run.x);
      // A starting value may lie outside the box, but it must be a number to be evaluated.
      for (int32_t i = 1; i <= n; ++i) {
        if (std::isfinite(run.x(i))) continue;
        stop("The starting value" + list_directed_double(run.x(i)) + " of \"" + parameter_key(i) +
             "\" in the group \"" + std::string(initial_group) + "\" of " + grouped +
             " is not a finite number");
      }
    }
    // A temperature without trials never reaches the evaluation limit, and a tolerance below 0
    // (or no number) is never met: together they would anneal for ever.
    if (run.ns < 1) {
      stop("The key \"ns\" of " + grouped + " must be at least 1; it is " +
           integer_to_text(run.ns));
    }
    if (run.nt < 1) {
      stop("The key \"nt\" in the group \"" + std::string(settings_group) + "\" of " + grouped +
           " must be at least 1; it is " + integer_to_text(run.nt));
    }
    if (run.neps < 1) {
      stop("The key \"neps\" of " + grouped + " must be at least 1; it is " +
           integer_to_text(run.neps));
    }
    if (!(run.eps >= 0.0)) {
      stop("The key \"eps\" in the group \"" + std::string(settings_group) + "\" of " + grouped +
           " must be a number at or above 0; it is" + list_directed_double(run.eps));
    }
  } else if (file_exists(positional)) {
    read_positional_annealing_settings(positional, run, n, max_nb_run);
  } else {
    stop("ERROR: no expected SA parameters file is detected!");
  }
  check_annealing_box(run, n, file_exists(grouped) ? grouped : positional);
  reseed_calibration_random();
  const double u1 = calibration_uniform_random();
  const double u2 = calibration_uniform_random();
  run.seed1 = static_cast<int32_t>(u1 * 31328.0);
  run.seed2 = static_cast<int32_t>(u2 * 30081.0);
  if (choice == 0) {
    for (int32_t i = 1; i <= n; ++i) {
      run.x(i) = run.lb(i) + calibration_uniform_random() * (run.ub(i) - run.lb(i));
    }
  }
  run.maximise = !(nb_comparison_factors >= 1 && factor_codes(1) == factor_least_squares);
  run.vm.allocate(n);
  for (int32_t i = 1; i <= n; ++i) run.vm(i) = (run.ub(i) - run.lb(i)) * 0.5;
  run.last_values.allocate(std::max(run.neps, 0));
  if (parameter_vector == nullptr) map_parameter_vector(nullptr, n);
  if (parameter_count < static_cast<size_t>(std::max(n, 0))) {
    stop("The parameter vector holds " + integer_to_text(static_cast<int32_t>(parameter_count)) +
         " values; the annealing calibrates " + integer_to_text(n));
  }
  run.trial_x = parameter_vector;
  run.maxevl = max_nb_run;
  run.trace_level = 1;
  run_simulated_annealing(run);
  // Without a best point (the start outside the box, or no positive temperature) the starting
  // point is kept and the value is unknown.
  if (run.ier == 2 || run.ier == 3) run.best_f = std::numeric_limits<double>::quiet_NaN();
  if (!best_parameters.is_allocated()) best_parameters.allocate(n);
  for (int32_t i = 1; i <= n && i <= best_parameters.size(); ++i) {
    best_parameters(i) = run.best_x(i);
  }
  if (best_objective == nullptr) map_best_objective(nullptr);
  *best_objective = run.best_f;
}

void OPTIMIZER::run_simulated_annealing(SIMULATED_ANNEALING_RUN& run) {
  simulated_annealing(
      run,
      [](void* context, int32_t n, const double* x, double& value) {
        static_cast<OPTIMIZER*>(context)->evaluate_optimizer_objective(n, x, value);
      },
      this);
}

}  // namespace nolt
