#pragma once
// Network copies for the sample loop of the large synthetic network test: a network case
// whose first three plain chambers are the fixed-level reservoirs "Orlhain", "Brindel" and
// "Vossdal" and whose junctions ("J1", ...) each hold one consumer type with all their
// customers, so that sample s scales every demand by value s of one value list, drawn
// uniformly on [a, b] after a seed reset. The Newton run solves each sample; the day
// statistics of chambers and pipes are kept in memory (chambers first, then pipes).

#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "network_studies/synthetic_tests/big_network_sample_loop.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt::test {

struct BIG_NETWORK_COPIES {
  std::vector<std::unique_ptr<NETWORK_HOLDER>> holders;
  BIG_NETWORK_SAMPLE_LOOP loop;
  Array1<DYNAMIC_LIST_OF_DOUBLE> value_lists{1};
  Array2<double> mean, deviation;

  BIG_NETWORK_COPIES(const NETWORK_CASE& network, int32_t threads, int32_t samples, double a,
                     double b, int32_t seed, bool day_evaluation) {
    install_network_run_operations();
    install_network_nlp();
    install_network_nlp_values();
    problem_list().init_list_of_problems();
    loop.thread_count = threads;
    loop.copies.allocate(threads);
    loop.client_types.allocate(threads);
    for (int32_t t = 1; t <= threads; ++t) {
      holders.push_back(std::make_unique<NETWORK_HOLDER>());
      NETWORK_BERNOULLI& net = holders.back()->net;
      build_case(*holders.back(), network);
      const char* names[3] = {"Orlhain", "Brindel", "Vossdal"};
      for (int32_t k = 1; k <= net.chamber_count; ++k) {
        net.chamber(k).name = k <= 3 ? names[k - 1] : "J" + std::to_string(k - 3);
      }
      for (PIPE& p : net.pipes) p.with_inertia = false;
      net.model_code = 402;
      net.use_sparse_solver = true;
      net.use_direct_sparse_solver = true;
      net.create_model_optimisation_problem();
      loop.copies(t) = &net;
      // One consumer type at every junction holding all its customers.
      loop.client_types(t).allocate(net.chamber_count);
      for (int32_t k = 4; k <= net.chamber_count; ++k) {
        CHAMBER_CLIENT_TYPES& types = loop.client_types(t)(k);
        types.names = Array1<std::string>(1);
        types.names(1) = "Type";
        types.values = Array1<double>(1);
        types.values(1) = 1.0;
        types.type_positions.add_to_list_of_integer(1);
        types.shares.add_to_list_of_double(1.0);
      }
    }
    NETWORK_BERNOULLI& w = *loop.copies(1);
    // Sample s scales every demand by factor s of the draw.
    set_minimal_standard_state(seed);
    SAMPLE draws;
    draws.draw_uniform_sample({a, b}, samples);
    DYNAMIC_LIST_OF_DOUBLE& list = value_lists(1);
    list.init_list_of_double();
    for (int32_t s = 1; s <= samples; ++s) list.add_to_list_of_double(draws.sample_values(s));
    loop.value_lists = &value_lists;
    loop.set_sizes = Array1<int32_t>(1);
    loop.set_sizes(1) = samples;
    loop.use_client_type_patterns = true;
    loop.newton_raphson = 1;
    loop.multiple_threads = 1;
    loop.day_evaluation = day_evaluation;
    loop.day_count = 1;
    loop.pipe_start_discharges.allocate(w.pipe_count);
    for (int32_t p = 1; p <= w.pipe_count; ++p) loop.pipe_start_discharges(p) = w.pipes(p).discharge(1);
    loop.chamber_start_heads.allocate(w.chamber_count);
    for (int32_t k = 1; k <= w.chamber_count; ++k) loop.chamber_start_heads(k) = w.chamber(k).head(1);
    loop.initial_volumes.allocate(3, samples);
    for (int32_t k = 1; k <= 3; ++k) {
      for (int32_t s = 1; s <= samples; ++s) loop.initial_volumes(k, s) = w.chamber(k).volume(1);
    }
    loop.sample_status.allocate(samples);
    loop.sample_status.fill(0);
    loop.store_flags = {1, 1, 0, 0};
    mean.allocate(samples, daily_statistics_columns(w, loop.store_flags));
    deviation.allocate(samples, daily_statistics_columns(w, loop.store_flags));
    mean.fill(0.0);
    deviation.fill(0.0);
    loop.mean_table = &mean;
    loop.deviation_table = &deviation;
    loop.direct_save_on_memory = 1;
  }
  ~BIG_NETWORK_COPIES() { problem_list().init_list_of_problems(); }
  void run() {
    ConsoleCapture quiet;
    run_big_network_sample_loop(loop);
  }
  double reservoir_head(int32_t k) const { return holders.front()->net.chamber_slots(k)->head(1); }
};

}  // namespace nolt::test
