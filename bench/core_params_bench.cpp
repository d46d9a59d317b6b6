// Parameter files: reading and writing a file of 300 parameters (10 groups of 30) and one of
// 1,000 groups of 100 parameters, and get_double_value over every parameter of the small one.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/params/generic_parameters.hpp"

namespace {

struct Fixture {
  std::filesystem::path folder;
  std::string small_file;
  std::string large_file;
  std::vector<std::pair<std::string, std::string>> small_keys;  // parameter, group

  Fixture() {
    folder = std::filesystem::temp_directory_path() /
             ("nolt_bench_params_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    small_file = (folder / "small.param").string();
    large_file = (folder / "large.param").string();
    build(small_file, 10, 30, &small_keys);
    build(large_file, 1000, 100, nullptr);
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  static void build(const std::string& file, int groups, int per_group,
                    std::vector<std::pair<std::string, std::string>>* keys) {
    nolt::DYNAMIC_LIST_OF_GROUP set;
    for (int g = 1; g <= groups; ++g) {
      const std::string group = "Group " + std::to_string(g);
      set.add_group(group);
      for (int k = 1; k <= per_group; ++k) {
        const std::string name = "Parameter number " + std::to_string(k);
        set.add_double_parameter(0.001 * (g * per_group + k), name, "value of the model");
        if (keys != nullptr) keys->emplace_back(name, group);
      }
    }
    set.write_parameters_to_file(file);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void read_file(benchmark::State& st, const std::string& file, int64_t parameters) {
  for (auto _ : st) {
    nolt::DYNAMIC_LIST_OF_GROUP set;
    set.read_parameters_from_file(file);
    benchmark::DoNotOptimize(set.count);
  }
  st.SetItemsProcessed(st.iterations() * parameters);
}

void write_file(benchmark::State& st, const std::string& file, int64_t parameters) {
  nolt::DYNAMIC_LIST_OF_GROUP set;
  set.read_parameters_from_file(file);
  const std::string out = file + ".out";
  for (auto _ : st) set.write_parameters_to_file(out);
  st.SetItemsProcessed(st.iterations() * parameters);
}

void BM_read_300_parameters(benchmark::State& st) { read_file(st, fixture().small_file, 300); }
void BM_write_300_parameters(benchmark::State& st) { write_file(st, fixture().small_file, 300); }
void BM_read_1000_groups_of_100(benchmark::State& st) {
  read_file(st, fixture().large_file, 100000);
}
void BM_write_1000_groups_of_100(benchmark::State& st) {
  write_file(st, fixture().large_file, 100000);
}

void BM_get_double_value_all_300(benchmark::State& st) {
  nolt::DYNAMIC_LIST_OF_GROUP set;
  set.read_parameters_from_file(fixture().small_file);
  const auto& keys = fixture().small_keys;
  for (auto _ : st) {
    double sum = 0.0;
    for (const auto& [name, group] : keys) sum += set.get_double_value(name, group);
    benchmark::DoNotOptimize(sum);
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(keys.size()));
}

BENCHMARK(BM_read_300_parameters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_write_300_parameters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_read_1000_groups_of_100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_1000_groups_of_100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_get_double_value_all_300)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
