// The field formatters and the list-directed reader against std::to_chars / std::from_chars
// on the same values (time per value).

#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "core/console/format.hpp"
#include "core/text/list_reader.hpp"

namespace {

std::vector<double> sample_values() {
  std::mt19937_64 gen(42);
  std::uniform_real_distribution<double> mant(-1000.0, 1000.0);
  std::vector<double> v(4096);
  for (auto& x : v) x = mant(gen);
  return v;
}

void BM_format_fixed_F14_4(benchmark::State& st) {
  const auto v = sample_values();
  size_t k = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(nolt::format_fixed(v[k++ & 4095], 14, 4));
  }
}
BENCHMARK(BM_format_fixed_F14_4);

void BM_to_chars_fixed_4(benchmark::State& st) {
  const auto v = sample_values();
  char buf[64];
  size_t k = 0;
  for (auto _ : st) {
    auto r = std::to_chars(buf, buf + 64, v[k++ & 4095], std::chars_format::fixed, 4);
    benchmark::DoNotOptimize(r.ptr);
  }
}
BENCHMARK(BM_to_chars_fixed_4);

void BM_format_scientific_17(benchmark::State& st) {
  const auto v = sample_values();
  size_t k = 0;
  for (auto _ : st) benchmark::DoNotOptimize(nolt::format_scientific_17(v[k++ & 4095]));
}
BENCHMARK(BM_format_scientific_17);

void BM_to_chars_scientific_16(benchmark::State& st) {
  const auto v = sample_values();
  char buf[64];
  size_t k = 0;
  for (auto _ : st) {
    auto r = std::to_chars(buf, buf + 64, v[k++ & 4095], std::chars_format::scientific, 16);
    benchmark::DoNotOptimize(r.ptr);
  }
}
BENCHMARK(BM_to_chars_scientific_16);

void BM_format_integer_I12(benchmark::State& st) {
  int32_t i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(nolt::format_integer(i++ * 7919, 12));
}
BENCHMARK(BM_format_integer_I12);

void BM_to_chars_integer(benchmark::State& st) {
  int32_t i = 0;
  char buf[32];
  for (auto _ : st) {
    auto r = std::to_chars(buf, buf + 32, i++ * 7919);
    benchmark::DoNotOptimize(r.ptr);
  }
}
BENCHMARK(BM_to_chars_integer);

std::vector<std::string> sample_texts() {
  std::vector<std::string> t;
  for (double x : sample_values()) t.push_back(nolt::format_scientific_17(x));
  return t;
}

void BM_list_reader_double(benchmark::State& st) {
  const auto t = sample_texts();
  size_t k = 0;
  for (auto _ : st) {
    nolt::ListReader r(t[k++ & 4095]);
    double v = 0;
    r.read(v);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_list_reader_double);

void BM_from_chars_double(benchmark::State& st) {
  const auto t = sample_texts();
  size_t k = 0;
  for (auto _ : st) {
    const std::string& s = t[k++ & 4095];
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_from_chars_double);

}  // namespace

BENCHMARK_MAIN();
