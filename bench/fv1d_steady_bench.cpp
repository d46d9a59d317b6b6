// The steady state of the 5 km backwater channel (400 cells of 12.5 m, 10 m wide, Manning 0.03,
// bed slope 0.001, outlet depth 3.0 m, start depth 2.0 m), its 20 m3/s brought in by a
// variable zone of law 1 on the first node behind a closed upstream end. From the same start,
// three ways to it: the steady-state driver with the accelerator ("accelerator" 1) and without
// (0), both over the whole network at once ("evol_domain" 0, "nb_min_nodes_in_list" 1, "prec
// final" 1e-8), and the time loop until its mean rate of change of area falls below 1e-8.
//
// Counters: `iterations_nka`, `iterations_plain` and `iterations_time_loop` are the pseudo-time
// and time steps each took; `nka_to_plain` (goal at most 0.5) and `nka_to_time_loop` (goal
// below 1) their ratios; `seconds_nka`, `seconds_plain` and `seconds_time_loop` the time each
// took; `largest_difference_m` the largest depth difference between the three end states.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder.hpp"

namespace nolt {
namespace {

constexpr int32_t cells = 400;
constexpr double length = 5000.0;
constexpr double slope = 0.001;
constexpr double inflow = 20.0;

std::unique_ptr<NETWORK_1D_FV_PW> channel(const std::string& tag) {
  ConsoleCapture quiet;
  auto network = test::channel_in_folder<NETWORK_1D_FV_PW>(
      bench::scratch_folder("fv1d_steady") / tag, cells, length, slope, [](double) { return 2.0; }, 1, 3.0);
  test::feed_first_node(*network, inflow);
  return network;
}

double depth(const NODE_1D_FV& node) { return *node.section_values(2); }

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SteadyState(benchmark::State& state) {
  omp_set_num_threads(1);
  host_thread_setting() = 1;  // the network's steps too
  double seconds_nka = 0.0, seconds_plain = 0.0, seconds_loop = 0.0;
  int32_t iterations_nka = 0, iterations_plain = 0, iterations_loop = 0;
  double largest = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto nka = channel("nka");
    auto plain = channel("plain");
    auto loop = channel("loop");
    DYNAMIC_LIST_OF_GROUP with = test::driver_settings(0, 1, 1, 1e-8);
    DYNAMIC_LIST_OF_GROUP without = test::driver_settings(0, 1, 0, 1e-8);
    loop->stop_test = 1;
    loop->tested_unknown = 2;
    loop->change_tolerance = 1e-8;
    state.ResumeTiming();
    {
      ConsoleCapture quiet;
      auto start = std::chrono::steady_clock::now();
      nka->iterate_till_converged(with);
      seconds_nka = seconds_since(start);
      start = std::chrono::steady_clock::now();
      plain->iterate_till_converged(without);
      seconds_plain = seconds_since(start);
      start = std::chrono::steady_clock::now();
      loop->compute_model_1d_fv();
      seconds_loop = seconds_since(start);
    }
    state.PauseTiming();
    iterations_nka = nka->iteration;
    iterations_plain = plain->iteration;
    iterations_loop = loop->iteration;
    largest = 0.0;
    for (int32_t i = 1; i <= cells; ++i) {
      const double a = depth(*nka->nodes(i)), b = depth(*plain->nodes(i)), c = depth(*loop->nodes(i));
      largest = std::max({largest, std::fabs(a - b), std::fabs(a - c), std::fabs(b - c)});
    }
    nka.reset();
    plain.reset();
    loop.reset();
    state.ResumeTiming();
  }
  state.counters["iterations_nka"] = iterations_nka;
  state.counters["iterations_plain"] = iterations_plain;
  state.counters["iterations_time_loop"] = iterations_loop;
  state.counters["nka_to_plain"] = static_cast<double>(iterations_nka) / iterations_plain;
  state.counters["nka_to_time_loop"] = static_cast<double>(iterations_nka) / iterations_loop;
  state.counters["seconds_nka"] = seconds_nka;
  state.counters["seconds_plain"] = seconds_plain;
  state.counters["seconds_time_loop"] = seconds_loop;
  state.counters["largest_difference_m"] = largest;
}
BENCHMARK(BM_SteadyState)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace nolt

BENCHMARK_MAIN();
