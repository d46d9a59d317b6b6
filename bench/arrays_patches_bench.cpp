// Patch building of real arrays of 1000 x 1000, 2000 x 2000 and 4000 x 4000 cells, each run
// beside a plain labelling of the same field in this program, whose patch count must agree:
//   random   mode 1 (values above 0.6 of a uniform field, 8 neighbours): many small regions,
//            beside a breadth-first labelling with its own queue;
//   whole    mode 2 with a threshold above every value: one patch over all the cells, beside
//            the same breadth-first labelling;
//   classes  mode 13 with 100 classes on the uniform field, beside one pass that counts the
//            cells of each class;
//   drainage mode 8 on a rolling terrain (8 neighbours), beside a steepest-descent labelling
//            that joins each cell to its lower neighbour with a union-find.
// items_per_second is cells per second: the cost is linear in the cells, so the rate of each
// run should stay flat from one size to the next. The field is also written as
// patches_field_<n>.bin (raw float32, i fastest) for the scipy.ndimage.label script
// (bench/patches_scipy_label.py) when the program is run with --write_fields.
//
// The window fill of one real array from another (fill_array_from_array_real_2D), from a
// 4000 x 4000 source with a mask:
//   fill_same_grid  code 1 onto a 4000 x 4000 target on the source's grid (every target cell
//                   reads one source cell), beside a plain loop that copies the selected cells;
//   fill_ratio_2    codes 1 and 11 onto a 2000 x 2000 target of twice the cell size, beside
//                   resample_to_header_real_2d of the same grids (the means of 2 x 2 groups,
//                   equal to code 1 here).
// time_per_cell is the time per target cell.
//
// BM_PatchesAgainstUnionFind: mode 1 with 8 neighbours on a 4000 x 4000 random mask (the
// uniform field above 0.6: many small patches) and a smooth one (rolling waves above a level: a
// few large patches with holes), against a plain two-pass labelling with a union-find of the
// labels written here, in turns within one window (bench::time_in_turns): `ratio_to_union_find`
// is the patch building's time over the labelling's; the patch counts must agree.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "bench_support.hpp"

namespace {

using nolt::FILTER_HEADER;
using nolt::NOLT_REAL_2D;

constexpr float random_threshold = 0.6f;

// A uniform field in [0, 1) of one fixed sequence.
std::unique_ptr<NOLT_REAL_2D> uniform_field(int32_t n) {
  auto a = std::make_unique<NOLT_REAL_2D>();
  a->init_header_values(1, n, n, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  a->allocate_real_2d();
  uint64_t state = 88172645463325252ull;
  for (float& v : a->values) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    v = static_cast<float>(state >> 40) / 16777216.0f;
  }
  return a;
}

// Rolling hills with a small roughness: pits of every size of basin.
std::unique_ptr<NOLT_REAL_2D> terrain_field(int32_t n) {
  auto a = std::make_unique<NOLT_REAL_2D>();
  a->init_header_values(1, n, n, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  a->allocate_real_2d();
  uint32_t state = 2463534242u;
  for (int32_t j = 1; j <= n; ++j) {
    for (int32_t i = 1; i <= n; ++i) {
      state = state * 1664525u + 1013904223u;
      a->values(i, j) =
          static_cast<float>(100.0 + 20.0 * std::sin(i * 0.004) * std::cos(j * 0.005) + 0.01 * i +
                             5.0 * std::sin(i * 0.03 + j * 0.02) +
                             0.05 * static_cast<double>(state >> 8) / 16777216.0);
    }
  }
  return a;
}

constexpr int di8[8] = {-1, 1, 0, 0, -1, -1, 1, 1};
constexpr int dj8[8] = {0, 0, -1, 1, -1, 1, -1, 1};

// Plain breadth-first labelling of the 8-connected regions of cells passing `pass`, with its own
// queue and label grid; the number of regions.
template <class Pass>
int64_t bfs_regions(const float* v, int32_t n, Pass pass, std::vector<int32_t>& label,
                    std::vector<int32_t>& queue) {
  const size_t cells = static_cast<size_t>(n) * n;
  label.assign(cells, 0);
  queue.resize(cells);
  int32_t regions = 0;
  for (size_t c = 0; c < cells; ++c) {
    if (label[c] != 0 || !pass(v[c])) continue;
    ++regions;
    size_t head = 0, tail = 0;
    queue[tail++] = static_cast<int32_t>(c);
    label[c] = regions;
    while (head < tail) {
      const int32_t q = queue[head++];
      const int32_t i = q % n, j = q / n;
      for (int k = 0; k < 8; ++k) {
        const int32_t ni = i + di8[k], nj = j + dj8[k];
        if (ni < 0 || ni >= n || nj < 0 || nj >= n) continue;
        const int32_t m = nj * n + ni;
        if (label[m] == 0 && pass(v[m])) {
          label[m] = regions;
          queue[tail++] = m;
        }
      }
    }
  }
  return regions;
}

// Steepest-descent drainage by union-find: each cell joins the neighbour of steepest descent
// (distance in cells, ties to the earlier neighbour); the number of roots is the number of pits.
int64_t descent_basins(const float* v, int32_t n, std::vector<int32_t>& parent) {
  const size_t cells = static_cast<size_t>(n) * n;
  parent.resize(cells);
  std::iota(parent.begin(), parent.end(), 0);
  const float dist[8] = {
      1, 1, 1, 1, std::sqrt(2.0f), std::sqrt(2.0f), std::sqrt(2.0f), std::sqrt(2.0f)};
  const auto find = [&parent](int32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < n; ++i) {
      const int32_t c = j * n + i;
      float best = 0.0f;
      int32_t to = -1;
      for (int k = 0; k < 8; ++k) {
        const int32_t ni = i + di8[k], nj = j + dj8[k];
        if (ni < 0 || ni >= n || nj < 0 || nj >= n) continue;
        const float s = (v[c] - v[nj * n + ni]) / dist[k];
        if (s > best) {
          best = s;
          to = nj * n + ni;
        }
      }
      if (to >= 0) parent[find(c)] = find(to);
    }
  }
  int64_t roots = 0;
  for (size_t c = 0; c < cells; ++c) roots += parent[c] == static_cast<int32_t>(c);
  return roots;
}

// One pass counting the cells of each of `classes` classes between the field's extremes.
int64_t class_counts(const float* v, int32_t n, int32_t classes, std::vector<int64_t>& counts) {
  const size_t cells = static_cast<size_t>(n) * n;
  float lo = v[0], hi = v[0];
  for (size_t c = 0; c < cells; ++c) {
    lo = std::min(lo, v[c]);
    hi = std::max(hi, v[c]);
  }
  const float w = (hi - lo) / static_cast<float>(classes);
  counts.assign(static_cast<size_t>(classes), 0);
  for (size_t c = 0; c < cells; ++c) {
    const int32_t k = std::min(classes - 1, static_cast<int32_t>((v[c] - lo) / w));
    ++counts[static_cast<size_t>(k)];
  }
  return classes;
}

FILTER_HEADER criterion(int32_t mode, float threshold, int32_t classes = 0) {
  FILTER_HEADER f;
  f.filter_code = mode;
  f.real_value = threshold;
  f.nb_classes = classes;
  f.init_filter_8_neighbours();
  return f;
}

enum Case { random_regions, whole, classes, drainage };

std::unique_ptr<NOLT_REAL_2D> field_of(Case c, int32_t n) {
  return c == drainage ? terrain_field(n) : uniform_field(n);
}

FILTER_HEADER criterion_of(Case c) {
  switch (c) {
    case random_regions:
      return criterion(1, random_threshold);
    case whole:
      return criterion(2, 2.0f);
    case classes:
      return criterion(13, 0.0f, 100);
    default:
      return criterion(8, 0.0f);
  }
}

int64_t reference_count(Case c, const float* v, int32_t n, std::vector<int32_t>& a,
                        std::vector<int32_t>& b, std::vector<int64_t>& counts) {
  switch (c) {
    case random_regions:
      return bfs_regions(
          v, n, [](float x) { return x > random_threshold; }, a, b);
    case whole:
      return bfs_regions(
          v, n, [](float x) { return x < 2.0f; }, a, b);
    case classes:
      return class_counts(v, n, 100, counts);
    default:
      return descent_basins(v, n, a);
  }
}

void finish(benchmark::State& state, int32_t n, int64_t patches) {
  state.SetItemsProcessed(state.iterations() * int64_t{n} * n);
  state.counters["patches"] = static_cast<double>(patches);
}

void BM_build_patches_real_2d(benchmark::State& state, Case c) {
  const auto n = static_cast<int32_t>(state.range(0));
  auto a = field_of(c, n);
  FILTER_HEADER f = criterion_of(c);
  std::vector<int32_t> x, y;
  std::vector<int64_t> counts;
  const int64_t expected = reference_count(c, a->values.data(), n, x, y, counts);
  for (auto _ : state) {
    a->build_patches_real_2d(f, false);
    benchmark::DoNotOptimize(a->patches->count);
  }
  if (a->patches->count != expected) {
    state.SkipWithError(("patch count " + std::to_string(a->patches->count) +
                         " differs from the plain labelling's " + std::to_string(expected))
                            .c_str());
  }
  finish(state, n, a->patches->count);
}

void BM_plain_labelling(benchmark::State& state, Case c) {
  const auto n = static_cast<int32_t>(state.range(0));
  auto a = field_of(c, n);
  std::vector<int32_t> x, y;
  std::vector<int64_t> counts;
  int64_t found = 0;
  for (auto _ : state) {
    found = reference_count(c, a->values.data(), n, x, y, counts);
    benchmark::DoNotOptimize(found);
  }
  finish(state, n, found);
}

// ---- against a plain union-find ----

// Rolling waves: smooth regions above 0.6 of every size, some holding holes.
std::unique_ptr<NOLT_REAL_2D> smooth_field(int32_t n) {
  auto a = std::make_unique<NOLT_REAL_2D>();
  a->init_header_values(1, n, n, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  a->allocate_real_2d();
  for (int32_t j = 1; j <= n; ++j) {
    for (int32_t i = 1; i <= n; ++i) {
      a->values(i, j) = static_cast<float>(0.5 + 0.3 * std::sin(i * 0.0061) * std::cos(j * 0.0047) +
                                           0.2 * std::sin((i + 2 * j) * 0.0023));
    }
  }
  return a;
}

// Two-pass labelling of the 8-connected regions of the cells above `threshold`: provisional
// labels from the four neighbours already seen, their equivalences in a union-find with path
// halving, then each cell's final label; the number of regions.
int64_t union_find_regions(const float* v, int32_t n, float threshold, std::vector<int32_t>& label,
                           std::vector<int32_t>& parent) {
  const size_t cells = size_t(n) * n;
  label.assign(cells, 0);
  parent.assign(1, 0);
  const auto find = [&parent](int32_t x) {
    while (parent[size_t(x)] != x) x = parent[size_t(x)] = parent[size_t(parent[size_t(x)])];
    return x;
  };
  const auto join = [&](int32_t a, int32_t b) {
    a = find(a);
    b = find(b);
    if (a != b) parent[size_t(std::max(a, b))] = std::min(a, b);
  };
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < n; ++i) {
      const size_t c = size_t(j) * n + i;
      if (!(v[c] > threshold)) continue;
      int32_t l = 0;
      const int32_t seen[4] = {i > 0 ? label[c - 1] : 0,
                               j > 0 && i > 0 ? label[c - n - 1] : 0,
                               j > 0 ? label[c - n] : 0,
                               j > 0 && i + 1 < n ? label[c - n + 1] : 0};
      for (int32_t s : seen) {
        if (s == 0) continue;
        if (l == 0) {
          l = s;
        } else if (s != l) {
          join(l, s);
        }
      }
      if (l == 0) {
        l = static_cast<int32_t>(parent.size());
        parent.push_back(l);
      }
      label[c] = l;
    }
  }
  int64_t regions = 0;
  for (size_t k = 1; k < parent.size(); ++k) regions += find(static_cast<int32_t>(k)) == int32_t(k);
  for (int32_t& l : label) l = l != 0 ? find(l) : 0;
  return regions;
}

void BM_PatchesAgainstUnionFind(benchmark::State& state, bool smooth) {
  constexpr int32_t n = 4000;
  auto a = smooth ? smooth_field(n) : uniform_field(n);
  FILTER_HEADER f = criterion(1, random_threshold);
  std::vector<int32_t> label, parent;
  int64_t regions = 0;
  nolt::bench::TURNS t;
  for (auto _ : state) {
    t = nolt::bench::time_in_turns(
        5, 1, [&] { a->build_patches_real_2d(f, false); },
        [&] { regions = union_find_regions(a->values.data(), n, random_threshold, label, parent); });
  }
  if (a->patches->count != regions) {
    state.SkipWithError(("patch count " + std::to_string(a->patches->count) +
                         " differs from the union-find's " + std::to_string(regions))
                            .c_str());
  }
  state.counters["ratio_to_union_find"] = t.ratio;
  state.counters["patches_ms"] = t.ours_ms;
  state.counters["union_find_ms"] = t.peer_ms;
  state.counters["patches"] = static_cast<double>(regions);
}
BENCHMARK_CAPTURE(BM_PatchesAgainstUnionFind, random, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PatchesAgainstUnionFind, smooth, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr int32_t fill_source_cells = 4000;

NOLT_REAL_2D& fill_source() {
  static std::unique_ptr<NOLT_REAL_2D> a = [] {
    auto f = uniform_field(fill_source_cells);
    f->allocate_mask();
    f->mask.fill(nolt::mask_true);
    return f;
  }();
  return *a;
}

NOLT_REAL_2D fill_target(int32_t ratio) {
  NOLT_REAL_2D t;
  const int32_t n = fill_source_cells / ratio;
  t.init_header_values(1, n, n, ratio, ratio, 0.0, 0.0, 0.0, 0.0);
  t.allocate_real_2d();
  return t;
}

void time_per_target_cell(benchmark::State& state, int32_t ratio) {
  const double n = double(fill_source_cells) / ratio;
  state.counters["time_per_cell"] = benchmark::Counter(
      n * n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_fill_array_from_array(benchmark::State& state) {
  const auto ratio = static_cast<int32_t>(state.range(0));
  FILTER_HEADER code;
  code.filter_code = static_cast<int32_t>(state.range(1));
  NOLT_REAL_2D& source = fill_source();
  NOLT_REAL_2D target = fill_target(ratio);
  for (auto _ : state) {
    target.fill_array_from_array_real_2D(source, &code);
    benchmark::DoNotOptimize(target.values.data());
  }
  time_per_target_cell(state, ratio);
}

void BM_plain_copy_of_selected_cells(benchmark::State& state) {
  NOLT_REAL_2D& source = fill_source();
  NOLT_REAL_2D target = fill_target(1);
  const int64_t cells = int64_t{fill_source_cells} * fill_source_cells;
  for (auto _ : state) {
    const float* v = source.values.data();
    const uint8_t* m = source.mask.data();
    float* t = target.values.data();
    for (int64_t k = 0; k < cells; ++k) t[k] += (m[k] & 1u) != 0 ? v[k] : -999999.0f;
    benchmark::DoNotOptimize(t);
  }
  time_per_target_cell(state, 1);
}

void BM_resample_group_means(benchmark::State& state) {
  NOLT_REAL_2D& source = fill_source();
  for (auto _ : state) {
    NOLT_REAL_2D target;
    target.resample_to_header_real_2d(source, 2.0);
    benchmark::DoNotOptimize(target.values.data());
  }
  time_per_target_cell(state, 2);
}

BENCHMARK(BM_fill_array_from_array)
    ->ArgNames({"ratio", "code"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({2, 11})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_plain_copy_of_selected_cells)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_resample_group_means)->Unit(benchmark::kMillisecond)->UseRealTime();

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(BM_build_patches_real_2d, random, random_regions)->Apply(sizes);
BENCHMARK_CAPTURE(BM_plain_labelling, random_bfs, random_regions)->Apply(sizes);
BENCHMARK_CAPTURE(BM_build_patches_real_2d, whole, whole)->Apply(sizes);
BENCHMARK_CAPTURE(BM_plain_labelling, whole_bfs, whole)->Apply(sizes);
BENCHMARK_CAPTURE(BM_build_patches_real_2d, classes, classes)->Apply(sizes);
BENCHMARK_CAPTURE(BM_plain_labelling, classes_count, classes)->Apply(sizes);
BENCHMARK_CAPTURE(BM_build_patches_real_2d, drainage, drainage)->Apply(sizes);
BENCHMARK_CAPTURE(BM_plain_labelling, drainage_union_find, drainage)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  // --write_fields: the uniform fields as raw files for the scipy script, then the runs.
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--write_fields") != 0) continue;
    for (int32_t n : {1000, 2000, 4000}) {
      auto a = uniform_field(n);
      const std::string name = "patches_field_" + std::to_string(n) + ".bin";
      if (std::FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(a->values.data(), sizeof(float), static_cast<size_t>(n) * n, f);
        std::fclose(f);
      }
    }
    for (int m = k; m + 1 < argc; ++m) argv[m] = argv[m + 1];
    --argc;
    break;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
