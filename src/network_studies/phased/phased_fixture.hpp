#pragma once
// The context that the sample phase gives the per-sample body, over the Monte Carlo test's
// network copies, with every result kind on and the samples drawn; readers of the phase's
// result files.

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "network_studies/monte_carlo/mc_network_fixture.hpp"
#include "network_studies/phased/phased_study.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"

namespace nolt::test {

// The context the sample phase gives the body, over the copies, with every result kind on.
struct PHASED_RUN {
  PHASED_SAMPLE_CONTEXT context;
  DYNAMIC_SET_OF_DOUBLE chamber_values;

  PHASED_RUN(MC_COPIES& copies, int32_t samples, bool hourly = true) {
    NETWORK_BERNOULLI& w = copies.first();
    PHASED_SAMPLE_CONTEXT& c = context;
    c.sample_count = samples;
    c.thread_networks = copies.networks;
    c.hourly_switch = hourly;
    c.day_count = w.used_step_count / 24;
    c.initial_pipe_discharges.allocate(w.pipe_count);
    for (int32_t p = 1; p <= w.pipe_count; ++p) c.initial_pipe_discharges(p) = w.pipes(p).discharge(1);
    c.initial_node_pressures.allocate(w.chamber_count);
    for (int32_t j = 1; j <= w.chamber_count; ++j) c.initial_node_pressures(j) = w.chamber(j).head(1);
    c.initial_reservoir_volumes.allocate(w.plain_chamber_count);
    for (int32_t r = 1; r <= w.plain_chamber_count; ++r) {
      c.initial_reservoir_volumes(r) = w.chamber(r).volume_start(1);
    }
    chamber_values.init_set_of_double(w.chamber_count);
    for (int32_t j = 1; j <= w.chamber_count; ++j) chamber_values.add_list_to_set_of_double(1);
    c.chamber_value_set = &chamber_values;
    c.reservoir_markers.allocate(w.plain_chamber_count);
    c.reservoir_markers.fill(5000);
    c.days_per_sample.allocate(samples);
    c.days_per_sample.fill(0);
    c.result_kind_switches = {1, 1, 1, 1};
    c.chamber_result_array.allocate(24, w.chamber_count, samples);
    c.pipe_result_array.allocate(24, w.pipe_count, samples);
    c.reservoir_result_array.allocate(w.plain_chamber_count, samples);
    c.exchange_result_array.allocate(3, w.chamber_count, samples);
    c.exchange_result_array.fill(0.0);
    int32_t position = 1;
    draw_random_demand_sample(w, 1, samples, position, c.sample_record, true);
    build_unknown_index_map(w, samples, c.sample_record, c.sample_index_map);
  }
  // The number junction k (1 to 3) of sample i reads.
  double u(int32_t i, int32_t k) const {
    return context.sample_record.sample_values(context.sample_index_map(i) + k - 1);
  }
};

// The file's lines as numbers.
inline std::vector<double> file_values(const std::string& name) {
  std::ifstream in(name);
  std::vector<double> v;
  double x = 0.0;
  while (in >> x) v.push_back(x);
  return v;
}

inline std::string file_of(const std::string& folder, const std::string& leaf) {
  return folder.substr(0, folder.size() - 1) + "/" + leaf;
}

// One swap-file record as the layout gives it: identifier, kind, rows, columns, values.
struct RECORD {
  int32_t identifier = 0, rows = 0, columns = 0;
  int8_t kind = 0;
  std::vector<double> column1, column2;
};

inline std::vector<RECORD> swap_records(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<RECORD> records;
  size_t at = 0;
  const auto take = [&](void* to, size_t n) {
    std::memcpy(to, bytes.data() + at, n);
    at += n;
  };
  while (at + 13 <= bytes.size()) {
    RECORD r;
    take(&r.identifier, 4);
    take(&r.kind, 1);
    take(&r.rows, 4);
    take(&r.columns, 4);
    if (r.rows < 0 || bytes.size() - at < 16 * static_cast<size_t>(r.rows)) break;
    r.column1.resize(static_cast<size_t>(r.rows));
    r.column2.resize(static_cast<size_t>(r.rows));
    for (double& x : r.column1) take(&x, 8);
    for (double& x : r.column2) take(&x, 8);
    records.push_back(r);
  }
  // Bytes left over: a record with identifier -1 and no rows, which no check accepts.
  if (at != bytes.size()) records.push_back(RECORD{-1, 0, 0, 0, {}, {}});
  return records;
}

}  // namespace nolt::test
