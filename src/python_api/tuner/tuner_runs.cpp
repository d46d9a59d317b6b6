#include <cmath>
#include <cstdint>
#include <string>

#include "core/console/progress_bar.hpp"
#include "core/console/stop.hpp"
#include "core/process/region_failure.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"
#include "python_api/optimizer/annealing.hpp"
#include "python_api/tuner/tuner.hpp"

namespace nolt {

namespace {

// The annealing's objective: one evaluation of every case.
void tuner_objective(void* context, int32_t n, const double* x, double& value) {
  static_cast<TUNER*>(context)->evaluate_model(n, x, value);
}

}  // namespace

void TUNER::run_tuning() {
  if (tuning_method == 1) {
    scan_parameter_sets();
  } else if (tuning_method == 2) {
    run_annealing_tuning();
  }
  counter.write_counter_line(true, std::nullopt, true);
}

int32_t tuner_batch_count(int32_t nb_runs, int32_t runs_per_batch) {
  // An integer ceiling: in single precision a count past 2^24 runs rounds, and the quotient
  // with it, so that the last runs got no batch; below that both give the same count.
  if (nb_runs < 1) return 0;
  return static_cast<int32_t>((int64_t{nb_runs} + runs_per_batch - 1) / runs_per_batch);
}

void TUNER::scan_parameter_sets() {
  PROGRESS_BAR bar;
  bar.init_progress_bar(1, nb_runs, 1.0);
  const int32_t rpb = nb_instances / nb_cases;
  if (rpb < 1) return;
  const int32_t nb_batches = tuner_batch_count(nb_runs, rpb);
  int32_t progress = 0;
  const int32_t nb_comparisons = comparison_method.nb_comparisons;
  for (int32_t b = 1; b <= nb_batches; ++b) {
    // Each iteration works on its own instance and keeps its factor additions in its own
    // list, made in instance order after the loop. A stop of one run is raised once the loop
    // is over.
    REGION_FAILURE failure;
    begin_pending_additions();
#pragma omp parallel for default(none) shared(b, rpb, nb_comparisons, failure) schedule(static)
    for (int32_t l = 1; l <= nb_instances; ++l) {
      const int32_t r = (b - 1) * rpb + (l - 1) / nb_cases + 1;
      if (r > nb_runs) continue;
      const int32_t k = ((l - 1) % nb_cases) + 1;
      failure.guard([&] {
        apply_run_parameters(l, r);
        model(l).compute_model();
        for (int32_t j = 1; j <= nb_comparisons; ++j) compare_case_results(l, r, k, j);
      });
    }
    make_pending_additions();
    failure.raise();
    normalise_factor_values((b - 1) * rpb + 1, b * rpb);
    progress += rpb;
    bar.draw_progress_bar(progress);
  }
}

void TUNER::evaluate_model(int32_t n, const double* x, double& f) {
  (void)n;  // the tuner uses nb_parameters values of x
  for (int32_t p = 1; p <= nb_parameters; ++p) parameter_values(p).add_to_list_of_double(x[p - 1]);
  const int32_t r = parameter_values(1).count;
  // Instance e serves case e; only comparison 1 of each case is scored. The factor sum takes
  // the cases in their order, as in scan_parameter_sets.
  REGION_FAILURE failure;
  begin_pending_additions();
#pragma omp parallel for default(none) shared(r, failure) schedule(static)
  for (int32_t e = 1; e <= nb_cases; ++e) {
    failure.guard([&] {
      apply_run_parameters(e, r);
      model(e).compute_model();
      compare_case_results(e, r, e, 1);
    });
  }
  make_pending_additions();
  failure.raise();
  normalise_factor_values(r, r);
  f = factor_values(1).values(r);
  write_run_rows(r, r);
}

void TUNER::run_annealing_tuning() {
  const std::string study(trim_trailing_blanks(directory));
  // Each evaluation appends to the lists of the tuned parameters and scores the first factor.
  if (nb_parameters < 1)
    stop("The annealing tunes at least one parameter; " + study + "/param.what lists " +
         std::to_string(nb_parameters));
  if (factor_codes.size() < 1)
    stop("The annealing scores the first comparison factor; " + study +
         "/comp_factors.txt lists none");
  SIMULATED_ANNEALING_RUN run;
  run.n = nb_parameters;
  run.lb = Array1<double>(nb_parameters);
  run.ub = Array1<double>(nb_parameters);
  run.step_factors = Array1<double>(nb_parameters);
  const std::string settings = study + "/sa.txt";
  read_positional_annealing_settings(settings, run, nb_parameters, nb_runs);
  check_annealing_box(run, nb_parameters, settings);
  run.maxevl = nb_runs;
  reseed_calibration_random();
  run.x = Array1<double>(nb_parameters);
  for (int32_t p = 1; p <= nb_parameters; ++p)
    run.x(p) = run.lb(p) + static_cast<double>(static_cast<float>(calibration_uniform_random())) *
                               (run.ub(p) - run.lb(p));
  run.maximise = factor_codes(1) != 2;
  run.vm = Array1<double>(nb_parameters);
  for (int32_t p = 1; p <= nb_parameters; ++p) run.vm(p) = (run.ub(p) - run.lb(p)) * 0.5;
  run.last_values = Array1<double>(std::max(run.neps, 0));
  run.seed1 = static_cast<int32_t>(static_cast<float>(calibration_uniform_random()) * 31328.0);
  run.seed2 = static_cast<int32_t>(static_cast<float>(calibration_uniform_random()) * 30081.0);
  run.trace_level = 1;
  Array1<double> trial(nb_parameters);
  run.trial_x = trial.data();
  anneal_tuner_parameters(run);
  best_parameters = Array1<double>(nb_parameters);
  for (int32_t p = 1; p <= nb_parameters; ++p) best_parameters(p) = run.best_x(p);
  best_objective = run.best_f;
}

void TUNER::anneal_tuner_parameters(SIMULATED_ANNEALING_RUN& run) {
  simulated_annealing(run, tuner_objective, this);
}

}  // namespace nolt
