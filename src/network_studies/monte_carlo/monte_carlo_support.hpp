#pragma once
// The problem bookkeeping that the Monte Carlo test's parallel parts share: a network copy
// gives up its own problem and takes a fresh one without touching the entries of the other
// copies, and the copies' problems are listed again in copy order between parallel parts.

#include <atomic>
#include <cstdint>
#include <exception>

#include "network_studies/common/copy_problems.hpp"
#include "core/containers/array.hpp"
#include "network/model/network.hpp"

namespace nolt {

// Every table named as one of a chamber's demand groups of positive multiplier is connected
// to it once; a connection already made stays (the tables are rebuilt in place).
void connect_group_tables(NETWORK_BERNOULLI& network);

// Empties the list and lists copy n's problem at entry n (a copy without one gets one).
void list_copy_problems(Array1<NETWORK_BERNOULLI*>& copies);
// Solves the copy's problem (warm or cold) over the whole horizon and loads the solution into the elements'
// histories.
void solve_copy_problem(NETWORK_BERNOULLI& copy, bool warm);
// 0 solved, 1 solved to an acceptable level, 3 search direction too small.
inline bool solve_succeeded(int32_t status) { return status == 0 || status == 1 || status == 3; }

// The first failure of the threads of a region: a thread whose work stops records it and the
// others skip their work but still pass every wait, so that no thread waits for one that has
// left; the failure is raised once the waits are over.
struct REGION_FAILURE {
  std::exception_ptr first;
  std::atomic<bool> failed{false};
  void reset() {
    first = nullptr;
    failed.store(false);
  }
  template <class Work>
  void guard(Work&& work) {
    if (failed.load()) return;
    try {
      work();
    } catch (...) {
#pragma omp critical(mc_region_failure_record)
      if (!first) first = std::current_exception();
      failed.store(true);
    }
  }
  void raise() {
    if (!first) return;
    const std::exception_ptr e = first;
    first = nullptr;
    std::rethrow_exception(e);
  }
};

// Runs body() on `threads` threads of one parallel region; the first failure of a thread is
// raised after the region.
template <class Body>
void run_parallel_region(int32_t threads, Body&& body) {
  std::exception_ptr failure;
#pragma omp parallel default(none) shared(body, failure) num_threads(threads)
  {
    try {
      body();
    } catch (...) {
#pragma omp critical(mc_region_failure)
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// The daily mean of the first 24 values of a history.
double first_day_mean(const Array1<double>& x);

}  // namespace nolt
