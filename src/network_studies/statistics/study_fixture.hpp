#pragma once
// Test and benchmark helper of the progressive-statistics study: T copies of the two-reservoir
// fixture network (24 hourly used steps) imported from one scratch copy of its folder, whose
// spill folder exists, their start tables (the imported discharges and heads) and
// the share sample of N configurations of sampling method 3.

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network_studies/statistics/standard_resolution.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt::test {

struct STUDY_FIXTURE {
  STUDY_NETWORK_COPIES copies;
  SAMPLE points, weights;
  Array1<double> pipe_starts, node_starts, first_states;
  Array1<std::string> names;
  Array1<double> values;
  std::string name;  // the network name: the folder without its separator

  // `folder`: where the copy of the fixture folder goes (replaced).
  STUDY_FIXTURE(const std::filesystem::path& folder, int32_t threads, int32_t n) {
    namespace fs = std::filesystem;
    install_network_run_operations();
    install_network_nlp();
    install_network_nlp_values();
    problem_list().init_list_of_problems();
    fs::remove_all(folder);
    fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", folder,
             fs::copy_options::recursive);
    name = folder.string();
    fs::create_directories(name + "Mem_Dir_Prev_Chmbrs");
    ConsoleCapture quiet;
    import_study_copies(copies, name + "/", threads, nullptr);
    NETWORK_BERNOULLI& first = copies.copy(1);
    first_states = reservoir_first_states(first);
    node_starts.allocate(first.chamber_count);
    for (int32_t j = 1; j <= first.chamber_count; ++j) node_starts(j) = first.chamber(j).head(1);
    pipe_starts.allocate(first.pipe_count);
    for (int32_t p = 1; p <= first.pipe_count; ++p) pipe_starts(p) = first.pipes(p).discharge(1);
    int32_t count = n;
    set_site_pattern_shares(first, copies.entries[0], count, points, weights, true, start_index(),
                            method, 0.5);
  }
  static constexpr int32_t method = 3;
  static STUDY_INDEX_ARRAY start_index() { return {1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0}; }

  ~STUDY_FIXTURE() { problem_list().init_list_of_problems(); }

  Array2<double> solve(int32_t threads, int32_t n, STUDY_INDEX_ARRAY& index, int32_t save) {
    Array2<double> results;
    ConsoleCapture quiet;
    standard_resolution(copies, threads, n, points, weights, index, pipe_starts, node_starts,
                        first_states, names, values, "mumps", results, method, save);
    return results;
  }
};

}  // namespace nolt::test
