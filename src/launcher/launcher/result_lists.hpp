#pragma once
// The result lists of a launcher: one growable list of extracted results per watched border
// and node (list f takes the model's output columns 2f - 1 and 2f), each with its spill file
// "swap_f.bin" in the launcher folder and a memory limit sized once from the physical memory.

#include <cstdint>
#include <optional>
#include <string>

#include "core/containers/array.hpp"
#include "launcher/results/extracted_results.hpp"

namespace nolt {

class LAUNCHER;
class MESH_GEN;
struct MEMORYSTATUS;

// The fixed budget of entries shared out between the lists when the memory of one result is
// not known.
inline constexpr int32_t result_list_entry_budget = 7158278;

class LIST_OF_EXTRACTED_RESULTS {
 public:
  LIST_OF_EXTRACTED_RESULTS() = default;
  LIST_OF_EXTRACTED_RESULTS(const LIST_OF_EXTRACTED_RESULTS&) = delete;
  LIST_OF_EXTRACTED_RESULTS& operator=(const LIST_OF_EXTRACTED_RESULTS&) = delete;
  // destroy_list_of_extracted_results.
  virtual ~LIST_OF_EXTRACTED_RESULTS();

  // 0. Sizes and initialises every list with its spill file.
  virtual void init_list_of_extracted_results(LAUNCHER& owner);
  // 1. Appends one result (rows by 2 values, or the failure status) to list `list`.
  virtual void add_extracted_result(int32_t list, const Array2<double>& values, int32_t identifier,
                                    int32_t status);
  // 2. The outputs of one simulation (or its failure) into every list; with store false an
  // entry of that identifier still in memory is replaced.
  virtual void collect_simulation_results(MESH_GEN& instance, int32_t k,
                                          std::optional<bool> store = std::nullopt);
  // 3. Replaces the values of the in-memory entry of that identifier (a status other than 0
  // marks it failed), or appends.
  virtual void update_or_add_extracted_result(int32_t list, const Array2<double>& values,
                                              int32_t identifier, int32_t status);
  // collect_simulation_results with store true.
  void record_simulation_results(MESH_GEN& instance, int32_t k);

  // The release: its line, then every list's spill file deleted and every list released.
  void destroy_list_of_extracted_results();

  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> lists;
  int32_t nb_convergence_borders = 0;
  int32_t nb_convergence_nodes = 0;
  int32_t nb_lists = 0;
  LAUNCHER* launcher = nullptr;  // not owned

 private:
  bool released_ = false;
};

// The per-list limit: for a distributed model of `output_steps` output steps (> 0), the full
// output series that fit in 80 % of the physical memory; otherwise the fixed budget shared out
// between the lists. At least 1.
int32_t result_list_memory_limit(uint64_t total_physical_bytes, int32_t nb_lists,
                                 std::optional<int32_t> output_steps);

// The memory report that the sizing reads (the kernel's own by default; a test names another).
std::string& result_list_memory_report();

}  // namespace nolt
