// Gridding a file of 10^7 scattered points (a 4000 x 2500 lattice of "x y z" records):
// header_from_xyz_file then read_xyz_file_real_2d (two passes over the file) against one plain
// pass that reads the same file in the same transfers and parses three numbers per record with
// std::from_chars. The file sits in one scratch folder under the system's temporary folder and
// stays in the page cache, so both sides measure parsing, not the disk.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "bench_support.hpp"

namespace {

constexpr int32_t side_x = 4000;
constexpr int32_t side_y = 2500;
constexpr int64_t points = static_cast<int64_t>(side_x) * side_y;

const std::string& point_file() {
  static const std::string name = [] {
    const std::string file = (nolt::bench::scratch_folder("arrays_xyz") / "pts.xyz").string();
    std::FILE* f = std::fopen(file.c_str(), "wb");
    char line[96];
    // Survey-like coordinates: a lattice of 0.5 m in metres with centimetres and heights.
    for (int32_t j = 0; j < side_y; ++j) {
      for (int32_t i = 0; i < side_x; ++i) {
        const int n = std::snprintf(line, sizeof line, "%.2f %.2f %.3f\n", 150000.25 + 0.5 * i,
                                    120000.25 + 0.5 * j, 80.0 + 0.001 * ((i * 7 + j * 13) % 9000));
        std::fwrite(line, 1, static_cast<size_t>(n), f);
      }
    }
    std::fclose(f);
    return file;
  }();
  return name;
}

void BM_HeaderThenReadXyz(benchmark::State& state) {
  const std::string& name = point_file();
  for (auto _ : state) {
    nolt::NOLT_REAL_2D a;
    const nolt::HEADER_NOLT_ARRAY h = a.header_from_xyz_file(name);
    a.init_from_header_real_2d(h);
    a.read_xyz_file_real_2d(name, 20);
    benchmark::DoNotOptimize(a.values.data());
  }
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(points * state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

// The reference: one pass, the same 1 MiB transfers, from_chars of three doubles per line.
void BM_PlainFromCharsParse(benchmark::State& state) {
  const std::string& name = point_file();
  std::vector<char> buffer(size_t{1} << 20);
  for (auto _ : state) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    double sum = 0.0;
    size_t kept = 0;
    for (;;) {
      const size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, f);
      const char* p = buffer.data();
      const char* end = p + kept + got;
      if (got == 0) break;
      for (;;) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!lf) break;
        double v[3];
        const char* q = p;
        for (double& x : v) {
          while (q < lf && *q == ' ') ++q;
          q = std::from_chars(q, lf, x).ptr;
        }
        sum += v[0] + v[1] + v[2];
        p = lf + 1;
      }
      kept = static_cast<size_t>(end - p);
      std::memmove(buffer.data(), p, kept);
    }
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(points * state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

BENCHMARK(BM_HeaderThenReadXyz)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_PlainFromCharsParse)->Apply(nolt::bench::real_time_with_fastest);

}  // namespace

int main(int argc, char** argv) {
  return nolt::bench::run_benchmarks(argc, argv, &nolt::bench::scratch_folder("arrays_xyz"));
}
