// The statistics of the demand sensitivity study (daily means, spreads, correlations with the
// three reference chambers and the indices) on 5000 chambers and 500 pipes over 30 samples
// and 8 variants, against one plain pass that computes the same daily means of every element,
// sample and variant over the same arrays. ratio_to_plain_pass is study / plain pass, timed in
// turns (goal: at most 3).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_support.hpp"
#include "network/preparation/network_graph_fixture.hpp"
#include "network_studies/sensitivity/network_sensitivity.hpp"

namespace {

using namespace nolt;

constexpr int32_t chamber_count = 5000, pipe_count = 500, samples = 30, variants = 8;

struct INPUT {
  Array3<double> qb, pb;
  Array4<double> qv, pv;
};

void fill(INPUT& in) {
  in.pb.allocate(chamber_count, 24, samples);
  in.pv.allocate(chamber_count, 24, samples, variants);
  in.qb.allocate(pipe_count, 24, samples);
  in.qv.allocate(pipe_count, 24, samples, variants);
  for (int32_t s = 1; s <= samples; ++s)
    for (int32_t t = 1; t <= 24; ++t) {
      for (int32_t c = 1; c <= chamber_count; ++c) {
        in.pb(c, t, s) = 40.0 + std::sin(0.26 * t + 0.001 * c + s);
        for (int32_t v = 1; v <= variants; ++v)
          in.pv(c, t, s, v) = in.pb(c, t, s) - 0.01 * v * std::cos(0.3 * t + c);
      }
      for (int32_t p = 1; p <= pipe_count; ++p) {
        in.qb(p, t, s) = 0.01 + 0.001 * std::cos(0.2 * t + p);
        for (int32_t v = 1; v <= variants; ++v)
          in.qv(p, t, s, v) = in.qb(p, t, s) * (1.0 + 0.01 * v);
      }
    }
}

// The plain pass: the daily mean of every element of every block, in memory order.
void plain_means(const double* block, int64_t n, int64_t blocks, double* mean) {
  for (int64_t b = 0; b < blocks; ++b) {
    double* m = mean + b * n;
    const double* x = block + b * n * 24;
    for (int64_t e = 0; e < n; ++e) m[e] = 0.0;
    for (int64_t t = 0; t < 24; ++t)
      for (int64_t e = 0; e < n; ++e) m[e] += x[t * n + e] / 24.0;
  }
}

void BM_SensitivityStatistics(benchmark::State& state) {
  NETWORK_BERNOULLI net;
  std::vector<test::GRAPH_LINK> links;
  for (int32_t p = 1; p <= pipe_count; ++p) links.push_back({'P', p, p + 1, 1.0});
  test::build_graph_network(net, chamber_count, links, 1, 1);
  INPUT in;
  fill(in);
  SENSITIVITY_STATISTICS st;
  std::vector<double> pm(size_t(chamber_count) * samples * (variants + 1));
  std::vector<double> qm(size_t(pipe_count) * samples * (variants + 1));
  const auto plain = [&] {
    plain_means(in.pb.data(), chamber_count, samples, pm.data());
    plain_means(in.pv.data(), chamber_count, int64_t(samples) * variants,
                pm.data() + int64_t(chamber_count) * samples);
    plain_means(in.qb.data(), pipe_count, samples, qm.data());
    plain_means(in.qv.data(), pipe_count, int64_t(samples) * variants,
                qm.data() + int64_t(pipe_count) * samples);
    benchmark::DoNotOptimize(pm.data());
    benchmark::DoNotOptimize(qm.data());
  };
  const auto ours = [&] {
    compute_sensitivity_statistics(net, samples, variants, in.qb, in.qv, in.pb, in.pv, st);
    benchmark::DoNotOptimize(st.index_correlation.data());
  };
  // The two sides agree on the means.
  ours();
  plain();
  double largest = 0.0;
  for (int32_t c = 1; c <= chamber_count; ++c) {
    largest = std::max(
        largest,
        std::fabs(st.mean_pressure_variant(c, samples, variants) -
                  pm[size_t(chamber_count) * samples * (variants + 1) - chamber_count + c - 1]));
  }
  bench::TURNS turns;
  for (auto _ : state) turns = bench::time_in_turns(5, 2, ours, plain);
  state.counters["ratio_to_plain_pass"] = turns.ratio;
  state.counters["study_ms"] = turns.ours_ms;
  state.counters["plain_pass_ms"] = turns.peer_ms;
  state.counters["largest_mean_difference"] = largest;
}
BENCHMARK(BM_SensitivityStatistics)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return nolt::bench::run_benchmarks(argc, argv); }
