// The phased study's first phase on a synthetic network of 50 junctions fed by one reservoir,
// each through its own pipe, over 24 hourly steps, on one thread.
// BM_PhasedSamples: 200 samples of the per-sample body (draw, start state, solve, carry-over,
// problem renewal, folding and storage in the result arrays) against, in the same program,
// 200 plain solves of the network's program from the samples' start state;
// sample_overhead_ratio is the time per sample over the time per plain solve.
// BM_PhaseCollection: the per-element swap files of those 200 samples written through the
// result lists (collect_phase_results) against the same bytes written by one whole-file write
// per element; collection_ratio is the first time over the second.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "launcher/results/extracted_results.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/monte_carlo/monte_carlo_support.hpp"
#include "network_studies/phased/phased_fixture.hpp"

namespace {

using namespace nolt;

constexpr int32_t samples = 200;

void BM_PhasedSamples(benchmark::State& state) {
  const test::MC_CASE c = test::star_case(50);
  bench::TURNS t;
  for (auto _ : state) {
    test::MC_COPIES copies(c, 1);
    NETWORK_BERNOULLI& w = copies.first();
    std::optional<test::PHASED_RUN> run;
    ConsoleCapture quiet;
    t = bench::time_in_turns(
        3, 1, [&] { run.emplace(copies, samples); }, [&] { run_phased_samples(run->context); },
        [] {},
        [&] {
          const PHASED_SAMPLE_CONTEXT& x = run->context;
          for (int32_t k = 1; k <= samples; ++k) {
            for (int32_t p = 1; p <= w.pipe_count; ++p) w.pipes(p).discharge.fill(x.initial_pipe_discharges(p));
            for (int32_t j = 1; j <= w.chamber_count; ++j) w.chamber(j).head.fill(x.initial_node_pressures(j));
            release_copy_problem(w);
            create_copy_problem(w);
            configure_network_solver_options(*w.optimisation_problem, "ma57");
            solve_copy_problem(w, false);
          }
        });
  }
  state.counters["sample_overhead_ratio"] = t.ratio;
  state.counters["sample_ms"] = t.ours_ms / samples;
  state.counters["solve_ms"] = t.peer_ms / samples;
}
BENCHMARK(BM_PhasedSamples)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PhaseCollection(benchmark::State& state) {
  const test::MC_CASE c = test::star_case(50);
  const std::filesystem::path root = bench::scratch_folder("network_studies_phased");
  const std::array<std::string, 4> folders = phased_result_folders(root.string() + "/Net");
  for (const std::string& f : folders) std::filesystem::create_directories(f.substr(0, f.size() - 1));
  bench::TURNS t;
  for (auto _ : state) {
    test::MC_COPIES copies(c, 1);
    const NETWORK_BERNOULLI& w = copies.first();
    test::PHASED_RUN run(copies, samples);
    PHASED_SAMPLE_CONTEXT& x = run.context;
    x.result_kind_switches = {1, 1, 0, 1};
    x.chamber_result_array.fill(1.5);
    x.pipe_result_array.fill(0.25);
    x.reservoir_result_array.fill(1e4);
    ConsoleCapture quiet;
    t = bench::time_in_turns(
        3, 1,
        [&] {
          collect_phase_results(w, x.result_kind_switches, x.chamber_result_array,
                                x.pipe_result_array, x.reservoir_result_array,
                                x.exchange_result_array, samples, folders);
        },
        [&] {
          // The same records, each file written once.
          const auto write = [&](const std::string& folder, int32_t count, int32_t rows, auto value) {
            for (int32_t e = 1; e <= count; ++e) {
              std::string bytes;
              EXTRACTED_RESULT r;
              r.kind = 1;
              r.identifier = e;
              r.nb_values = rows;
              r.has_values = true;
              r.values.allocate(rows, 2);
              r.values.fill(0.0);
              for (int32_t i = 1; i <= samples; ++i) {
                for (int32_t h = 1; h <= rows; ++h) r.values(h, 1) = value(h, e, i);
                bytes += encode_extracted_result(r);
              }
              const std::string name = folder + "swap_" + std::to_string(e) + ".bin";
              if (!write_whole_file(name, bytes)) stop("Error writing file: " + name);
            }
          };
          write(folders[0], w.chamber_count, 24, [&](int32_t h, int32_t e, int32_t i) { return x.chamber_result_array(h, e, i); });
          write(folders[1], w.pipe_count, 24, [&](int32_t h, int32_t e, int32_t i) { return x.pipe_result_array(h, e, i); });
          write(folders[3], w.plain_chamber_count, 1, [&](int32_t, int32_t e, int32_t i) { return x.reservoir_result_array(e, i); });
        });
  }
  state.counters["collection_ratio"] = t.ratio;
  state.counters["collection_ms"] = t.ours_ms;
  state.counters["one_write_ms"] = t.peer_ms;
}
BENCHMARK(BM_PhaseCollection)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return nolt::bench::run_benchmarks(argc, argv, &nolt::bench::scratch_folder("network_studies_phased"));
}
