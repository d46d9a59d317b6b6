// The heuristic search of pump combinations on a client network of twelve turbine branches,
// against the exhaustive search over every combination of one to three pumps (298), each
// combination solved as the search solves a candidate. Counters: solve_ratio_to_exhaustive,
// the optimiser solves of the search over those of the exhaustive search (goal below 0.5), and
// production_ratio_to_exhaustive, the best production the search accepts over the best of all
// combinations (goal at least 0.95).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "network_studies/turbines/turbine_study_fixture.hpp"

namespace {

using namespace nolt;
using test::TURBINE_NETWORK;

constexpr int32_t branches = 12;

// Turbines of one type, as the fixed-coefficient study gives every pump the same set: the
// branches differ by the length of their supply pipe, in a scrambled order.
std::vector<TURBINE_NETWORK::BRANCH> twelve_branches() {
  std::vector<TURBINE_NETWORK::BRANCH> b;
  for (int32_t i = 1; i <= branches; ++i) b.push_back({300.0 + 40.0 * ((7 * i) % 13), 0.1, 6.0});
  return b;
}

// Counts the optimiser solves: the network's program is set up once per solve.
struct SOLVE_COUNTER {
  int64_t solves = 0;
  std::function<void(NETWORK_BERNOULLI&)> inner;
  SOLVE_COUNTER() : inner(network_program_builder()) {
    network_program_builder() = [this](NETWORK_BERNOULLI& n) {
      ++solves;
      inner(n);
    };
  }
  ~SOLVE_COUNTER() { network_program_builder() = inner; }
};

// The best production among the lines of "Heuristic_MethodProd_3.txt".
double best_searched_production() {
  std::ifstream in("Heuristic_MethodProd_3.txt");
  std::string line;
  std::getline(in, line);
  double best = 0.0;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    double v = 0.0;
    l >> v;
    best = std::max(best, v);
  }
  return best;
}

// Every combination of one to three pumps from the reference state, as the search solves them.
double best_exhaustive_production(TURBINE_NETWORK& f) {
  NETWORK_BERNOULLI& net = f.net;
  const int32_t nt = net.used_step_count;
  Array2<double> pipes(net.pipe_count, nt), heads(net.chamber_count, nt), pumps(net.pump_count, nt);
  for (int32_t t = 1; t <= nt; ++t) {
    for (int32_t i = 1; i <= net.pipe_count; ++i) pipes(i, t) = net.pipes(i).discharge(t);
    for (int32_t i = 1; i <= net.chamber_count; ++i) heads(i, t) = net.chamber(i).head(t);
    for (int32_t i = 1; i <= net.pump_count; ++i) pumps(i, t) = net.pumps(i).discharge(t);
  }
  double best = 0.0;
  const auto evaluate = [&](const std::vector<int32_t>& members) {
    DYNAMIC_LIST_OF_INTEGER m;
    m.init_list_of_integer(1);
    for (int32_t i = 1; i <= net.pump_count; ++i) set_pump_in_service(net, net.pumps(i), false);
    for (int32_t p : members) {
      m.add_to_list_of_integer(p);
      set_pump_in_service(net, net.pumps(p), true);
    }
    copy_chamber_state_arrays(net, pipes, heads, pumps);
    solve_combination_at_mean_discharge(net, true, m, 1.0, 1e-5, 0);
    if (!study_solve_succeeded(network_problem_status(net))) return;
    double sum = 0.0;
    for (int32_t p : members) sum += pump_production_sum(net, net.pumps(p));
    best = std::max(best, sum);
  };
  for (int32_t a = 1; a <= branches; ++a) {
    evaluate({a});
    for (int32_t b = a + 1; b <= branches; ++b) {
      evaluate({a, b});
      for (int32_t c = b + 1; c <= branches; ++c) evaluate({a, b, c});
    }
  }
  return best;
}

void BM_TurbineSearchAgainstExhaustive(benchmark::State& state) {
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(bench::scratch_folder("network_studies_turbine"));
  double search_solves = 0, exhaustive_solves = 0, search_best = 0, exhaustive_best = 0;
  double search_ms = 0, exhaustive_ms = 0;
  for (auto _ : state) {
    ConsoleCapture quiet;
    {
      TURBINE_NETWORK f(twelve_branches(), 0.36);
      SOLVE_COUNTER count;
      int32_t level_count = 2;
      const auto t0 = std::chrono::steady_clock::now();
      search_pump_combinations(f.net, level_count, 2);
      search_ms = 1e3 * std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      search_solves = static_cast<double>(count.solves);
      search_best = best_searched_production();
    }
    {
      TURBINE_NETWORK f(twelve_branches(), 0.36);
      SOLVE_COUNTER count;
      const auto t0 = std::chrono::steady_clock::now();
      exhaustive_best = best_exhaustive_production(f);
      exhaustive_ms =
          1e3 * std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      exhaustive_solves = static_cast<double>(count.solves);
    }
  }
  std::filesystem::current_path(here);
  state.counters["search_solves"] = search_solves;
  state.counters["exhaustive_solves"] = exhaustive_solves;
  state.counters["solve_ratio_to_exhaustive"] = search_solves / exhaustive_solves;
  state.counters["production_ratio_to_exhaustive"] = search_best / exhaustive_best;
  state.counters["search_best_kW"] = search_best;
  state.counters["exhaustive_best_kW"] = exhaustive_best;
  state.counters["search_ms"] = search_ms;
  state.counters["exhaustive_ms"] = exhaustive_ms;
}
BENCHMARK(BM_TurbineSearchAgainstExhaustive)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return nolt::bench::run_benchmarks(argc, argv,
                                     &nolt::bench::scratch_folder("network_studies_turbine"));
}
