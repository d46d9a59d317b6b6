#include "python_api/optimizer/annealing.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"

namespace nolt {

namespace {

struct ANNEALING_GENERATOR {
  std::array<float, 98> lag_table{};  // 1-based: entries 1 to 97
  float carry = 0.0F;
  float carry_step = 0.0F;
  float carry_modulus = 0.0F;
  int32_t first_lag_index = 97;
  int32_t second_lag_index = 33;
};

ANNEALING_GENERATOR& generator() {
  static ANNEALING_GENERATOR state;
  return state;
}

std::string line_of(std::span<const double> values) {
  std::string line;
  for (const double v : values) line += format_general(v, 12, 5) + " ";
  return line;
}

std::string real_25(double value) { return format_general(value, 25, 18); }

struct CALIBRATION_RANDOM {
  std::mt19937 engine;
  std::optional<uint32_t> fixed_seed;
};

CALIBRATION_RANDOM& calibration_random() {
  static CALIBRATION_RANDOM state;
  return state;
}

}  // namespace

void seed_annealing_generator(const int32_t& seed1, const int32_t& seed2) {
  // Either seed out of its range gives both range lines, so the caller sees both limits.
  if (seed1 < 0 || seed1 > 31328 || seed2 < 0 || seed2 > 30081) {
    write_line(" The first random number seed must have a value between 0 and 31328");
    write_line(" The second seed must have a value between 0 and 30081");
    stop("");
  }
  int32_t i = ((seed1 / 177) % 177) + 2;
  int32_t j = (seed1 % 177) + 2;
  int32_t k = ((seed2 / 169) % 178) + 1;
  int32_t l = seed2 % 169;
  ANNEALING_GENERATOR& g = generator();
  for (int32_t ii = 1; ii <= 97; ++ii) {
    float s = 0.0F;
    float w = 0.5F;
    for (int32_t jj = 1; jj <= 24; ++jj) {
      const int32_t m = (((i * j) % 179) * k) % 179;
      i = j;
      j = k;
      k = m;
      l = (53 * l + 1) % 169;
      if ((l * m) % 64 >= 32) s += w;
      w *= 0.5F;
    }
    g.lag_table[static_cast<size_t>(ii)] = s;
  }
  g.carry = 362436.0F / 16777216.0F;
  g.carry_step = 7654321.0F / 16777216.0F;
  g.carry_modulus = 16777213.0F / 16777216.0F;
  g.first_lag_index = 97;
  g.second_lag_index = 33;
}

float annealing_uniform_random() {
  ANNEALING_GENERATOR& g = generator();
  float v = g.lag_table[static_cast<size_t>(g.first_lag_index)] -
            g.lag_table[static_cast<size_t>(g.second_lag_index)];
  if (v < 0.0F) v += 1.0F;
  g.lag_table[static_cast<size_t>(g.first_lag_index)] = v;
  if (--g.first_lag_index == 0) g.first_lag_index = 97;
  if (--g.second_lag_index == 0) g.second_lag_index = 97;
  g.carry -= g.carry_step;
  if (g.carry < 0.0F) g.carry += g.carry_modulus;
  v -= g.carry;
  if (v < 0.0F) v += 1.0F;
  return v;
}

void fix_calibration_random_seed(std::optional<uint32_t> seed) {
  calibration_random().fixed_seed = seed;
}

void reseed_calibration_random() {
  CALIBRATION_RANDOM& r = calibration_random();
  const auto clock = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  r.engine.seed(r.fixed_seed ? *r.fixed_seed : static_cast<uint32_t>(clock));
}

double calibration_uniform_random() {
  return static_cast<double>(calibration_random().engine()) / 4294967296.0;
}

double bounded_exponential(const double& x) {
  if (x > 174.0) return 3.69e75;
  if (x < -180.0) return 0.0;
  return std::exp(x);
}

std::string format_general(double value, int width, int digits) {
  if (value == 0.0) return format_fixed(0.0, width - 4, digits - 1) + "    ";
  if (!std::isfinite(value)) return format_exponent(value, width, digits);
  // The decimal exponent of the value rounded to its significant digits picks the notation.
  const std::string e = format_exponent(value, width, digits);
  const size_t mark = e.find_last_of("+-");
  if (mark == std::string::npos || mark == 0 || e[0] == '*') return e;
  const int exponent = std::atoi(e.c_str() + mark);
  if (exponent < 0 || exponent > digits) return e;
  return format_fixed(value, width - 4, digits - exponent) + "    ";
}

void print_annealing_vector(std::span<const double> values, int32_t count,
                            std::string_view title) {
  write_line("");
  write_line(std::string(25, ' ') + std::string(title));
  const int32_t available = static_cast<int32_t>(values.size());
  const int32_t total = std::clamp(count, 0, available);
  if (count > 10) {
    const auto lines = static_cast<int32_t>(static_cast<float>(count) / 10.0F);
    for (int32_t k = 0; k < lines; ++k) {
      const int32_t first = std::min(10 * k, total);
      write_line(line_of(values.subspan(static_cast<size_t>(first),
                                        static_cast<size_t>(std::min(10, total - first)))));
    }
    const int32_t first = std::min(10 * lines, total);
    write_line(line_of(values.subspan(static_cast<size_t>(first),
                                      static_cast<size_t>(total - first))));
  } else {
    write_line(line_of(values.first(static_cast<size_t>(total))));
  }
}

void print_temperature_not_positive() {
  write_line("");
  write_line("  THE INITIAL TEMPERATURE IS NOT POSITIVE. ");
  write_line("  RESET THE VARIABLE T. ");
  write_line("");
}

void print_start_out_of_bounds() {
  write_line("");
  write_line("  THE STARTING VALUE (X) IS OUTSIDE THE BOUNDS ");
  write_line("  (LB AND UB). EXECUTION TERMINATED WITHOUT ANY");
  write_line("  OPTIMIZATION. RESPECIFY X, UB OR LB SO THAT  ");
  write_line("  LB(I) .LT. X(I) .LT. UB(I), I = 1, N. ");
  write_line("");
}

void print_initial_point(std::span<const double> x, double value) {
  write_line("  ");
  print_annealing_vector(x, static_cast<int32_t>(x.size()), "INITIAL X");
  write_line("  INITIAL F: ");
  write_line(real_25(value));
}

void print_trial_out_of_bounds(std::span<const double> x, double value,
                               std::span<const double> trial) {
  write_line("  ");
  print_annealing_vector(x, static_cast<int32_t>(x.size()), "CURRENT X");
  write_line("  CURRENT F: " + real_25(value));
  print_annealing_vector(trial, static_cast<int32_t>(trial.size()), "TRIAL X");
  write_line("  POINT REJECTED SINCE OUT OF BOUNDS");
}

void print_trial_point(std::span<const double> x, double value, std::span<const double> trial,
                       double trial_value) {
  write_line("  ");
  print_annealing_vector(x, static_cast<int32_t>(x.size()), "CURRENT X");
  write_line("  CURRENT F: " + real_25(value));
  print_annealing_vector(trial, static_cast<int32_t>(trial.size()), "TRIAL X");
  write_line("  RESULTING F: " + real_25(trial_value));
}

void print_evaluation_limit() {
  write_line("");
  write_line("  TOO MANY FUNCTION EVALUATIONS; CONSIDER ");
  write_line("  INCREASING MAXEVL OR EPS, OR DECREASING ");
  write_line("  NT OR RT. THESE RESULTS ARE LIKELY TO BE ");
  write_line("  POOR.");
  write_line("");
}

void print_downhill_accepted(bool maximise) {
  write_line(maximise ? "  THOUGH LOWER, POINT ACCEPTED" : "  THOUGH HIGHER, POINT ACCEPTED");
}

void print_downhill_rejected(bool maximise) {
  write_line(maximise ? "  LOWER POINT REJECTED" : "  HIGHER POINT REJECTED");
}

void print_step_lengths(std::span<const double> vm, std::span<const double> best_x,
                        std::span<const double> x) {
  write_line("");
  write_line(" INTERMEDIATE RESULTS AFTER STEP LENGTH ADJUSTMENT");
  write_line("");
  print_annealing_vector(vm, static_cast<int32_t>(vm.size()), "NEW STEP LENGTH (VM)");
  print_annealing_vector(best_x, static_cast<int32_t>(best_x.size()), "CURRENT OPTIMAL X");
  print_annealing_vector(x, static_cast<int32_t>(x.size()), "CURRENT X");
  write_line(" ");
}

void print_temperature_summary(bool maximise, double t, double best_value,
                               const ANNEALING_TEMPERATURE_COUNTS& counts,
                               std::span<const double> best_x, std::span<const double> vm) {
  write_line("");
  write_line(" INTERMEDIATE RESULTS BEFORE NEXT TEMPERATURE REDUCTION");
  write_line("");
  write_line("  CURRENT TEMPERATURE:            " + format_general(t, 12, 5));
  const int32_t total = counts.uphill + counts.accepted_downhill + counts.rejected_downhill;
  const auto count = [](std::string_view label, int32_t value) {
    write_line(std::string(label) + format_integer(value, 8));
  };
  write_line(std::string(maximise ? "  MAX FUNCTION VALUE SO FAR:  "
                                  : "  MIN FUNCTION VALUE SO FAR:  ") +
             real_25(best_value));
  count("  TOTAL MOVES:                ", total);
  count(maximise ? "     UPHILL:                  " : "     DOWNHILL:                ",
        counts.uphill);
  count(maximise ? "     ACCEPTED DOWNHILL:       " : "     ACCEPTED UPHILL:         ",
        counts.accepted_downhill);
  count(maximise ? "     REJECTED DOWNHILL:       " : "     REJECTED UPHILL:         ",
        counts.rejected_downhill);
  count(maximise ? "  OUT OF BOUNDS TRIALS:       " : "  TRIALS OUT OF BOUNDS:       ",
        counts.out_of_bounds);
  count(maximise ? "  NEW MAXIMA THIS TEMPERATURE:" : "  NEW MINIMA THIS TEMPERATURE:",
        counts.new_optima);
  print_annealing_vector(best_x, static_cast<int32_t>(best_x.size()), "CURRENT OPTIMAL X");
  print_annealing_vector(vm, static_cast<int32_t>(vm.size()), "STEP LENGTH (VM)");
  write_line(" ");
}

void print_annealing_converged() {
  write_line("");
  write_line("  SA ACHIEVED TERMINATION CRITERIA. IER = 0. ");
  write_line("");
}

void simulated_annealing(SIMULATED_ANNEALING_RUN& run, ANNEALING_OBJECTIVE objective,
                         void* context) {
  const int32_t n = run.n;
  const size_t count = static_cast<size_t>(std::max(n, 0));
  Array1<double>& x = run.x;
  double* trial_x = run.trial_x;  // 0-based view of the n trial coordinates
  const auto span_of = [count](const Array1<double>& a) {
    return std::span<const double>(a.data(), count);
  };
  const std::span<const double> trial(trial_x, count);
  // Values in the caller's sense.
  const auto caller = [&run](double f) { return run.maximise ? f : -f; };
  // The internal value of an objective value: negated when minimising, and a value that is not
  // a number lies below every number (every comparison with it would fail and hold the walk
  // where it stands), which the run says once.
  bool told_not_a_number = false;
  const auto internal = [&](double objective_value) {
    if (std::isnan(objective_value)) {
      if (!told_not_a_number) {
        write_list() << "WARNING: the objective is not a number at some points; the annealing "
                        "counts such points as worse than any other";
        told_not_a_number = true;
      }
      return -std::numeric_limits<double>::infinity();
    }
    return run.maximise ? objective_value : -objective_value;
  };

  seed_annealing_generator(run.seed1, run.seed2);
  run.ier = 99;
  run.nb_accepted = 0;
  run.nb_out_of_bounds = 0;
  run.nb_evaluations = 0;
  run.best_x = x;
  run.nb_accepted_per_parameter.allocate(n);
  for (int32_t i = 1; i <= n; ++i) run.nb_accepted_per_parameter(i) = 0;
  for (int32_t i = 1; i <= run.neps; ++i) run.last_values(i) = 1.0e20;
  // A temperature that is no number is not positive either: with it every downhill move
  // would be refused and the schedule would never cool.
  if (!(run.t > 0.0)) {
    print_temperature_not_positive();
    run.ier = 3;
    return;
  }
  for (int32_t i = 1; i <= n; ++i) {
    if (x(i) > run.ub(i) || x(i) < run.lb(i)) {
      print_start_out_of_bounds();
      run.ier = 2;
      return;
    }
  }
  for (int32_t i = 1; i <= n; ++i) trial_x[i - 1] = x(i);
  double f = 0.0;
  objective(context, n, x.data(), f);
  // The best value stays the starting point's until a point beats it; when the start's
  // objective is not a number, the run reports that and not the stand-in below every number.
  bool best_is_not_a_number = std::isnan(f);
  const auto best_in_caller_sense = [&] {
    return best_is_not_a_number ? std::numeric_limits<double>::quiet_NaN() : caller(run.best_f);
  };
  // The traces show the objective's own values: a point without a number shows as such, not
  // as the stand-in the walk compares with.
  double f_shown = f;
  f = internal(f);
  run.nb_evaluations += 1;
  run.best_f = f;
  run.last_values(1) = f;
  if (run.trace_level >= 1) print_initial_point(span_of(x), f_shown);
  // A temperature without trials leaves f at the best value, so the walk ends only when the
  // tolerance is met by a zero difference; otherwise it would cool for ever without a single
  // evaluation. It then ends as a run stopped before converging, at its start.
  const bool no_trials = run.nt < 1 || run.ns < 1 || n < 1;
  if (no_trials && !(run.eps >= 0.0 && std::isfinite(run.best_f))) {
    write_list() << "WARNING: the annealing makes no trial at a temperature (nt, ns or the number "
                    "of parameters below 1) and can never converge; it ends at its starting point";
    run.best_f = best_in_caller_sense();
    run.ier = 1;
    return;
  }

  // The thresholds of the step-length adjustment, single-precision constants widened.
  const double hi = static_cast<double>(0.6F);
  const double lo = static_cast<double>(0.4F);
  while (true) {
    ANNEALING_TEMPERATURE_COUNTS counts;
    for (int32_t m = 1; m <= run.nt; ++m) {
      for (int32_t j = 1; j <= run.ns; ++j) {
        for (int32_t h = 1; h <= n; ++h) {
          for (int32_t i = 1; i <= n; ++i) {
            if (i == h) {
              const float factor = 2.0F * annealing_uniform_random() - 1.0F;
              trial_x[i - 1] = x(i) + static_cast<double>(factor) * run.vm(i);
            } else {
              trial_x[i - 1] = x(i);
            }
            if (trial_x[i - 1] < run.lb(i) || trial_x[i - 1] > run.ub(i)) {
              trial_x[i - 1] = run.lb(i) + (run.ub(i) - run.lb(i)) *
                                               static_cast<double>(annealing_uniform_random());
              counts.out_of_bounds += 1;
              run.nb_out_of_bounds += 1;
              if (run.trace_level >= 3) print_trial_out_of_bounds(span_of(x), f_shown, trial);
            }
          }
          double fp = 0.0;
          objective(context, n, trial_x, fp);
          const double fp_shown = fp;
          fp = internal(fp);
          run.nb_evaluations += 1;
          if (run.trace_level >= 3) print_trial_point(span_of(x), f_shown, trial, fp_shown);
          if (run.nb_evaluations >= run.maxevl) {
            print_evaluation_limit();
            run.best_f = best_in_caller_sense();
            run.ier = 1;
            return;
          }
          if (fp >= f) {
            if (run.trace_level >= 3) write_line("  POINT ACCEPTED");
            for (int32_t i = 1; i <= n; ++i) x(i) = trial_x[i - 1];
            f = fp;
            f_shown = fp_shown;
            run.nb_accepted += 1;
            run.nb_accepted_per_parameter(h) += 1;
            counts.uphill += 1;
            if (fp > run.best_f) {
              if (run.trace_level >= 3) write_line("  NEW OPTIMUM");
              for (int32_t i = 1; i <= n; ++i) run.best_x(i) = trial_x[i - 1];
              run.best_f = fp;
              best_is_not_a_number = false;
              counts.new_optima += 1;
            }
          } else {
            const double p = bounded_exponential((fp - f) / run.t);
            const auto u = static_cast<double>(annealing_uniform_random());
            if (p > u) {
              if (run.trace_level >= 3) print_downhill_accepted(run.maximise);
              for (int32_t i = 1; i <= n; ++i) x(i) = trial_x[i - 1];
              f = fp;
              f_shown = fp_shown;
              run.nb_accepted += 1;
              run.nb_accepted_per_parameter(h) += 1;
              counts.accepted_downhill += 1;
            } else {
              for (int32_t i = 1; i <= n; ++i) trial_x[i - 1] = x(i);
              counts.rejected_downhill += 1;
              if (run.trace_level >= 3) print_downhill_rejected(run.maximise);
            }
          }
        }
      }
      for (int32_t i = 1; i <= n; ++i) {
        const double ratio = static_cast<double>(run.nb_accepted_per_parameter(i)) /
                             static_cast<double>(run.ns);
        if (ratio > hi) {
          run.vm(i) = ((ratio - hi) * run.step_factors(i) / lo + 1.0) * run.vm(i);
        } else if (ratio < lo) {
          run.vm(i) = run.vm(i) / ((lo - ratio) / lo * run.step_factors(i) + 1.0);
        }
        if (run.ub(i) - run.lb(i) < run.vm(i)) run.vm(i) = run.ub(i) - run.lb(i);
      }
      if (run.trace_level >= 2) print_step_lengths(span_of(run.vm), span_of(run.best_x), span_of(x));
      for (int32_t i = 1; i <= n; ++i) run.nb_accepted_per_parameter(i) = 0;
    }
    if (run.trace_level >= 1) {
      print_temperature_summary(run.maximise, run.t, best_in_caller_sense(), counts,
                                span_of(run.best_x), span_of(run.vm));
    }
    run.last_values(1) = f;
    bool converged = run.best_f - f <= run.eps;
    for (int32_t i = 1; i <= run.neps; ++i) {
      if (std::abs(f - run.last_values(i)) > run.eps) converged = false;
    }
    if (converged) {
      x = run.best_x;
      run.ier = 0;
      run.best_f = best_in_caller_sense();
      if (run.trace_level >= 1) print_annealing_converged();
      return;
    }
    run.t = run.rt * run.t;
    for (int32_t i = run.neps; i >= 2; --i) run.last_values(i) = run.last_values(i - 1);
    f = run.best_f;
    f_shown = best_in_caller_sense();
    x = run.best_x;
  }
}

}  // namespace nolt
