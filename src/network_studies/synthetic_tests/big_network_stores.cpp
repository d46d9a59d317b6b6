#include "network_studies/synthetic_tests/big_network_stores.hpp"

#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "core/text/text.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/synthetic_tests/network_variant_names.hpp"

namespace nolt {
namespace {

std::string with_closing_backslash(std::string_view folder) {
  std::string f = clean_text(folder);
  if (f.empty() || (f.back() != '\\' && f.back() != '/')) f += '\\';
  return f;
}

void prepare_lists(Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& table, int32_t count,
                   const std::string& prefix) {
  table.allocate(std::max(count, 0));
  for (int32_t i = 1; i <= count; ++i) {
    // A limit of 1: every result goes to the spill file as soon as the next one comes.
    table(i).init_extracted_result_list(std::nullopt, 1, i, prefix, true);
  }
}

}  // namespace

std::array<std::string, 4> network_memory_folders(std::string_view network_folder,
                                                  int32_t network_index, bool full_run) {
  static constexpr std::array<std::string_view, 4> names{
      "Memory_Directory\\", "Memory_Directory_Pipe\\", "Memory_Directory_Exch\\",
      "Mem_Dir_Prev_Chmbrs\\"};
  std::array<std::string, 4> folders;
  for (size_t k = 0; k < 4; ++k) {
    const std::string name = std::string(names[k]) + (full_run ? "Alter" : "");
    // The closing "_" stands for the separator that ends the folder name.
    folders[k] = compose_result_file_name(network_folder, {name, integer_to_text(network_index)},
                                          "_", "_");
  }
  return folders;
}

std::string spill_file_name(std::string_view prefix, int32_t i) {
  return std::string(prefix) + "swap_" + integer_to_text(i) + ".bin";
}

std::string comparison_file_name(std::string_view network_folder, int32_t code,
                                 int32_t simplification, int32_t samples, int32_t chambers) {
  return compose_result_file_name(
      with_closing_backslash(network_folder),
      {"Rough_Head_Compare", integer_to_text(code), integer_to_text(simplification),
       integer_to_text(samples), integer_to_text(chambers)},
      "_");
}

std::string original_network_result_table_name(int32_t simplification, int32_t samples) {
  return compose_result_file_name(with_closing_backslash(list_extraction_names(4)),
                                  {"Orig_Net_Res", integer_to_text(simplification),
                                   integer_to_text(samples)},
                                  "_");
}

void open_spill_files(std::string_view prefix, int32_t count,
                      Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& table, Array1<int32_t>& units) {
  if (table.size() < count) table.allocate(count);
  units.allocate(std::max(count, 0));
  units.fill(0);
  for (int32_t i = 1; i <= count; ++i) {
    const std::string file = spill_file_name(prefix, i);
    const int32_t unit = get_free_unit();
    if (!open_unit(unit, file, "rb")) stop("The stored results " + file + " cannot be opened");
    units(i) = unit;
    table(i).swap_filename = file;
  }
}

void extract_subnetwork_results(const NETWORK_BERNOULLI&, const STORE_FLAGS& flags,
                                Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& chamber_table,
                                Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& exchange_table,
                                Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& storage_table,
                                Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& pipe_table,
                                int32_t chamber_count, int32_t storage_count, int32_t pipe_count,
                                const std::array<std::string, 4>& prefixes) {
  if (flags[0] == 1) prepare_lists(chamber_table, chamber_count, prefixes[0]);
  if (flags[1] == 1) prepare_lists(pipe_table, pipe_count, prefixes[1]);
  if (flags[2] == 1) prepare_lists(exchange_table, chamber_count, prefixes[2]);
  if (flags[3] == 1) prepare_lists(storage_table, storage_count, prefixes[3]);
}

}  // namespace nolt
