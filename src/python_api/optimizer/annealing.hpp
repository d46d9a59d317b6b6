#pragma once
// The support routines of the simulated annealing, shared by the optimiser and the tuner: the
// seeded universal random generator (a lagged Fibonacci sequence of lags 97 and 33 combined
// with an arithmetic sequence, in single precision), the exponential of the acceptance test
// bounded against overflow and underflow, and the console traces of the annealing.
//
// The generator is one module-level state without a lock: one annealing at a time per library.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"

namespace nolt {

// Ends the process (after naming the wrong seed or seeds) when seed1 lies outside 0..31328 or
// seed2 outside 0..30081.
void seed_annealing_generator(const int32_t& seed1, const int32_t& seed2);
// The next draw, in [0, 1).
float annealing_uniform_random();
// e^x, 3.69e75 above 174 and 0 below -180.
double bounded_exponential(const double& x);

// The general real layout of width `width` with `digits` significant digits: fixed notation,
// followed by four blanks, for magnitudes from 0.1 to below 10^digits; exponent notation
// otherwise.
std::string format_general(double value, int width, int digits);

// An empty line, the title after 25 blanks, then the values ten per line in the 12.5 layout.
void print_annealing_vector(std::span<const double> values, int32_t count, std::string_view title);

// The traces of the annealing. `value` arguments are in the caller's sense; `maximise` picks
// the wording.
void print_temperature_not_positive();
void print_start_out_of_bounds();
void print_initial_point(std::span<const double> x, double value);
void print_trial_out_of_bounds(std::span<const double> x, double value,
                               std::span<const double> trial);
void print_trial_point(std::span<const double> x, double value, std::span<const double> trial,
                       double trial_value);
void print_evaluation_limit();
void print_downhill_accepted(bool maximise);
void print_downhill_rejected(bool maximise);
void print_step_lengths(std::span<const double> vm, std::span<const double> best_x,
                        std::span<const double> x);

// The counts of one temperature of the internal maximisation.
struct ANNEALING_TEMPERATURE_COUNTS {
  int32_t uphill = 0;
  int32_t accepted_downhill = 0;
  int32_t rejected_downhill = 0;
  int32_t out_of_bounds = 0;
  int32_t new_optima = 0;
};
void print_temperature_summary(bool maximise, double t, double best_value,
                               const ANNEALING_TEMPERATURE_COUNTS& counts,
                               std::span<const double> best_x, std::span<const double> vm);
void print_annealing_converged();

// The process-wide uniform generator from which the calibration draws its seeds and its
// starting point: re-seeded from the clock at every calibration, unless a test has fixed the
// seed it takes instead.
void reseed_calibration_random();
double calibration_uniform_random();  // in [0, 1)
void fix_calibration_random_seed(std::optional<uint32_t> seed);

// The settings and work storage of one annealing run, in the order of its arguments.
struct SIMULATED_ANNEALING_RUN {
  int32_t n = 0;
  bool maximise = true;
  double rt = 0.1;
  double eps = 0.001;
  int32_t ns = 10;
  int32_t nt = 10;
  int32_t neps = 3;
  int32_t maxevl = 500;
  Array1<double> x;
  Array1<double> lb;
  Array1<double> ub;
  Array1<double> step_factors;
  int32_t trace_level = 1;
  int32_t seed1 = 0;
  int32_t seed2 = 0;
  double t = 20.0;
  Array1<double> vm;
  Array1<double> best_x;
  double best_f = 0.0;
  int32_t nb_accepted = 0;
  int32_t nb_evaluations = 0;
  int32_t nb_out_of_bounds = 0;
  int32_t ier = 0;
  Array1<double> last_values;  // work: the last values of the latest temperatures, newest first
  // The trial point handed to the objective: n doubles, possibly the host's buffer.
  double* trial_x = nullptr;
  Array1<int32_t> nb_accepted_per_parameter;  // work
};

// The positional settings file ("sa.txt"): eps, rt, ns, nt, neps, the evaluation limit, the
// lowest values, highest values and step factors of the n parameters (the run's arrays hold n
// values) and the initial temperature. A cycle count, an adjustment count or a convergence
// count below 1 stops, and so does a tolerance below 0 or that is no number.
void read_positional_annealing_settings(const std::string& file_name, SIMULATED_ANNEALING_RUN& run,
                                        int32_t n, int32_t& max_runs);
// Stops, naming `source`, on a lowest value that is not at or below its highest one, and on a
// bound or step factor that is not a finite number.
void check_annealing_box(const SIMULATED_ANNEALING_RUN& run, int32_t n, const std::string& source);

// The objective of an annealing: the value at n points.
using ANNEALING_OBJECTIVE = void (*)(void* context, int32_t n, const double* x, double& value);

// The annealing itself over `objective`: sets up from the run's settings, walks the box and
// leaves the end status, the best point and value and the counters in the run. A run that
// makes no trial at a temperature (nt, ns or n below 1) and whose convergence test can never
// pass (a tolerance below 0 or no number, or a start whose value is not finite) ends after the
// start's evaluation with ier 1, its start the best point.
void simulated_annealing(SIMULATED_ANNEALING_RUN& run, ANNEALING_OBJECTIVE objective,
                         void* context);

}  // namespace nolt
