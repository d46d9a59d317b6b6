#include "launcher/launcher/result_lists.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "launcher/launcher/launcher.hpp"
#include "mesh/root/mesh_gen.hpp"
#include "platform/memory/memory_status.hpp"

namespace nolt {

std::string& result_list_memory_report() {
  static std::string report = "/proc/meminfo";
  return report;
}

int32_t result_list_memory_limit(uint64_t total_physical_bytes, int32_t nb_lists,
                                 std::optional<int32_t> output_steps) {
  if (output_steps && *output_steps > 0) {
    // Sixteen bytes are one output row of two doubles.
    const double steps = static_cast<float>(*output_steps);
    const double fit = std::floor(0.8 * static_cast<double>(total_physical_bytes) / (16.0 * steps));
    return static_cast<int32_t>(std::max(1.0, std::min(fit, 2147483647.0)));
  }
  return std::max(1, result_list_entry_budget / std::max(nb_lists, 1));
}

LIST_OF_EXTRACTED_RESULTS::~LIST_OF_EXTRACTED_RESULTS() {
  if (!released_) destroy_list_of_extracted_results();
}

void LIST_OF_EXTRACTED_RESULTS::destroy_list_of_extracted_results() {
  write_list() << "Destructing the list_of_extracted_results object ...";
  for (DYNAMIC_LIST_OF_EXTRACTED_RESULT& list : lists) list.delete_spill_file();
  for (DYNAMIC_LIST_OF_EXTRACTED_RESULT& list : lists) list.destroy_extracted_result_list();
  lists.deallocate();
  released_ = true;
}

void LIST_OF_EXTRACTED_RESULTS::init_list_of_extracted_results(LAUNCHER& owner) {
  launcher = &owner;
  nb_lists = nb_convergence_borders + nb_convergence_nodes;
  if (nb_lists < 1) {
    stop("The launcher file asks for " + integer_to_text(nb_convergence_borders) +
         " watched borders and " + integer_to_text(nb_convergence_nodes) +
         " watched nodes: the result lists need at least one");
  }
  MEMORYSTATUS memory;
  const bool memory_known = GlobalMemoryStatus(memory, result_list_memory_report());
  if (!memory_known) {
    write_list() << "WARNING: the physical memory cannot be read; the fixed budget of result "
                    "entries is used";
  }
  write_list() << "Memory available : " << static_cast<double>(memory.dwAvailPhys) / 1024.0;
  write_list() << "Total memory available : " << static_cast<double>(memory.dwTotalPhys) / 1024.0;
  // A distributed model says how long one output series is; any other model does not.
  std::optional<int32_t> output_steps;
  if (owner.instances.size() >= 1 && owner.instances(1).model &&
      is_launcher_distributed_model(*owner.instances(1).model)) {
    output_steps = launcher_distributed_model().output_steps(*owner.instances(1).model);
  } else {
    write_list() << "WARNING! The estimation of the maximum allowed memory might be erroneous!";
  }
  // Without the memory the series cannot be sized from it (they would be held one at a time):
  // the fixed budget that the warning above names is used.
  if (!memory_known) output_steps.reset();
  const int32_t limit = result_list_memory_limit(memory.dwTotalPhys, nb_lists, output_steps);
  int32_t step = launcher ? launcher->nb_simulations : 10;
  if (limit < step) step = limit;
  // Every list and the first records of each are made now: what the machine cannot hold is
  // refused before anything is allocated (the lists would not run in any case).
  const double bytes =
      static_cast<double>(nb_lists) * (sizeof(DYNAMIC_LIST_OF_EXTRACTED_RESULT) +
                                       static_cast<double>(std::max(step, 0)) *
                                           sizeof(EXTRACTED_RESULT));
  if (memory.dwTotalPhys > 0 && bytes > static_cast<double>(memory.dwTotalPhys)) {
    stop("The launcher asks for " + integer_to_text(nb_convergence_borders) +
         " watched borders (\"" + std::string(launcher_keys::nb_borders) + "\") and " +
         integer_to_text(nb_convergence_nodes) + " watched nodes (\"" +
         std::string(launcher_keys::nb_nodes) + "\") over " +
         integer_to_text(launcher->nb_simulations) + " simulations (\"" +
         std::string(launcher_keys::nb_simulations) + "\"): their " +
         integer_to_text(nb_lists) + " result lists need more memory than this machine has");
  }
  lists.allocate(nb_lists);
  for (int32_t i = 1; i <= nb_lists; ++i) {
    lists(i).init_extracted_result_list(step, limit, i, trim_trailing_blanks(launcher->directory));
  }
  released_ = false;
}

void LIST_OF_EXTRACTED_RESULTS::add_extracted_result(int32_t list, const Array2<double>& values,
                                                     int32_t identifier, int32_t status) {
  DYNAMIC_LIST_OF_EXTRACTED_RESULT& target = lists(list);
  target.set_extracted_result_entry(identifier, 1);
  if (status != 0) {
    target.set_extracted_result_failure(status);
    return;
  }
  const int32_t n = static_cast<int32_t>(std::max<int64_t>(values.size(1), 0));
  // Column-major storage: the first 2n doubles are the two columns.
  Array2<double> pair(n, 2);
  for (int32_t i = 1; i <= n; ++i) {
    pair(i, 1) = values.size(2) >= 1 ? values(i, 1) : 0.0;
    pair(i, 2) = values.size(2) >= 2 ? values(i, 2) : 0.0;
  }
  target.set_extracted_result_values(n, pair.data());
}

void LIST_OF_EXTRACTED_RESULTS::update_or_add_extracted_result(int32_t list,
                                                               const Array2<double>& values,
                                                               int32_t identifier,
                                                               int32_t status) {
  DYNAMIC_LIST_OF_EXTRACTED_RESULT& target = lists(list);
  for (int32_t i = 1; i <= target.nb; ++i) {
    EXTRACTED_RESULT& entry = target.results(i);
    if (entry.identifier != identifier) continue;
    if (status != 0) {
      // The run failed: the entry is marked as a failed record, so that the series of an
      // earlier run of that number is not read as this run's.
      entry.nb_values = -status;
      entry.values.allocate(1, 2);
      entry.values.fill(0.0);
      entry.has_values = true;
      return;
    }
    entry.update_extracted_result(values);
    return;
  }
  add_extracted_result(list, values, identifier, status);
}

void LIST_OF_EXTRACTED_RESULTS::collect_simulation_results(MESH_GEN& instance, int32_t k,
                                                           std::optional<bool> store) {
  const bool keep_all = store.value_or(true);
  if (instance.run_status != 0) {
    // A record keeps its status as minus its row count, so a failure code below zero would
    // read as a result of that many rows: such a code is kept by its magnitude.
    int32_t status = instance.run_status;
    if (status < 0) {
      status = status == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max()
                                                              : -status;
    }
    // Without the store switch the failure replaces the entry of that number, as a success
    // would: an earlier run's series must not stand for this one.
    const Array2<double> none(0, 2);
    for (int32_t f = 1; f <= nb_lists; ++f) {
      if (keep_all) {
        add_extracted_result(f, none, k, status);
      } else {
        update_or_add_extracted_result(f, none, k, status);
      }
    }
    return;
  }
  const Array2<double> outputs = instance.get_model_outputs();
  if (outputs.size(2) < 2 * static_cast<int64_t>(nb_lists)) {
    stop("The model outputs hold " + integer_to_text(static_cast<int32_t>(outputs.size(2) / 2)) +
         " column pairs for " + integer_to_text(nb_lists) + " result lists");
  }
  const int64_t rows = outputs.size(1);
  for (int32_t f = 1; f <= nb_lists; ++f) {
    Array2<double> pair(rows, 2);
    for (int64_t i = 1; i <= rows; ++i) {
      pair(i, 1) = outputs(i, 2 * f - 1);
      pair(i, 2) = outputs(i, 2 * f);
    }
    if (keep_all) {
      add_extracted_result(f, pair, k, 0);
    } else {
      update_or_add_extracted_result(f, pair, k, 0);
    }
  }
}

void LIST_OF_EXTRACTED_RESULTS::record_simulation_results(MESH_GEN& instance, int32_t k) {
  collect_simulation_results(instance, k, true);
}

}  // namespace nolt
