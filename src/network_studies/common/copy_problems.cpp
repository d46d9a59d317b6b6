#include "network_studies/common/copy_problems.hpp"

#include <omp.h>

#include <mutex>
#include <string>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "core/process/region_failure.hpp"
#include "numerics/optimisation/ipopt_call_interface.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {

bool study_solve_succeeded(int32_t status) { return status == 0 || status == 1 || status == 3; }

void release_copy_problem(NETWORK_BERNOULLI& copy) {
  std::lock_guard<std::recursive_mutex> lock(ipopt_call_mutex());
  if (!copy.optimisation_problem) return;
  IPOPT_PROBLEM& p = *copy.optimisation_problem;
  p.free_optimisation_problem();
  DYNAMIC_LIST_OF_PROBLEM& list = problem_list();
  if (p.list_slot >= 1 && p.list_slot <= list.count && p.list_slot <= list.items.size() &&
      list.items(p.list_slot).problem == &p) {
    list.items(p.list_slot).problem = nullptr;
  }
}

void create_copy_problem(NETWORK_BERNOULLI& copy) {
  std::lock_guard<std::recursive_mutex> lock(ipopt_call_mutex());
  copy.create_model_optimisation_problem();
}

THREAD_SAMPLE_BLOCK region_sample_block(std::string_view routine, int32_t copies, int32_t n) {
  if (copies < 1 || omp_get_num_threads() != copies) {
    stop(std::string(routine) + ": the region runs " + integer_to_text(omp_get_num_threads()) +
         " threads for " + integer_to_text(copies) + " network copies");
  }
  return thread_sample_block(n, copies, omp_get_thread_num());
}

}  // namespace nolt
