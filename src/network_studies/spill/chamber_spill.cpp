#include "network_studies/spill/chamber_spill.hpp"

#include <cstdio>
#include <cstring>

#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"

namespace nolt {
namespace {

constexpr std::string_view spill_folder = "Mem_Dir_Prev_Chmbrs\\";
// The in-memory capacity of a spill list.
constexpr int32_t spill_capacity = 3000;

std::string file_bytes(const std::string& file) {
  std::string bytes;
  std::FILE* f = open_file(file, "rb");
  if (f == nullptr) stop("Error opening file: " + file);
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
  std::fclose(f);
  return bytes;
}

}  // namespace

std::string study_network_name(const NETWORK_BERNOULLI& network) {
  std::string name(trim_blanks(network.directory));
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  return name;
}

std::string chamber_spill_prefix(std::string_view network_name, int32_t method, int32_t n) {
  return std::string(trim_blanks(network_name)) + std::string(spill_folder) +
         integer_to_text(method) + "_" + integer_to_text(n) + "_";
}

std::string chamber_spill_file_name(std::string_view network_name, int32_t method, int32_t n,
                                    int32_t chamber) {
  return chamber_spill_prefix(network_name, method, n) + "swap_" + integer_to_text(chamber) +
         ".bin";
}

CHAMBER_SPILL_WRITER::CHAMBER_SPILL_WRITER(std::string_view network_name, int32_t chambers,
                                           int32_t method, int32_t n) {
  const std::string prefix = chamber_spill_prefix(network_name, method, n);
  const std::string folder = std::string(trim_blanks(network_name)) +
                             std::string(spill_folder.substr(0, spill_folder.size() - 1));
  if (chambers >= 1 && !folder_exists(folder)) {
    stop("The folder of the chamber spill files is missing : " + folder);
  }
  for (int32_t q = 1; q <= chambers; ++q) {
    auto list = std::make_unique<DYNAMIC_LIST_OF_EXTRACTED_RESULT>();
    list->init_extracted_result_list(1, spill_capacity, q, prefix, true);
    list->set_extracted_result_entry(1, 1);
    const double zeros[2] = {0.0, 0.0};
    list->set_extracted_result_values(1, zeros);
    lists_.push_back(std::move(list));
  }
}

CHAMBER_SPILL_WRITER::~CHAMBER_SPILL_WRITER() {
  // The lists forget their files before they go, so that the files stay for a reread.
  for (auto& list : lists_) list->swap_unit = 0;
}

void CHAMBER_SPILL_WRITER::write_configuration(const Array2<double>& results, int32_t column,
                                               bool solved) {
  for (size_t i = 0; i < lists_.size(); ++i) {
    const auto q = static_cast<int32_t>(i + 1);
    EXTRACTED_RESULT& entry = lists_[i]->results(1);
    entry.identifier = q;
    entry.kind = solved ? 1 : 0;
    entry.values(1, 1) = results(q, column);
    lists_[i]->spill_extracted_results();
  }
}

bool decode_chamber_spill_records(std::string_view bytes, std::vector<double>& values,
                                  int64_t& records, std::vector<char>* flags) {
  values.clear();
  if (flags) flags->clear();
  records = 0;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < static_cast<size_t>(chamber_spill_record_size)) return false;
    int32_t rows = 0, columns = 0;
    std::memcpy(&rows, bytes.data() + at + 5, 4);
    std::memcpy(&columns, bytes.data() + at + 9, 4);
    if (rows != 1 || columns != 2) return false;
    double value = 0.0;
    std::memcpy(&value, bytes.data() + at + 13, 8);
    values.push_back(value);
    if (flags) flags->push_back(bytes[at + 4] != 0 ? 1 : 0);
    ++records;
    at += static_cast<size_t>(chamber_spill_record_size);
  }
  return true;
}

void read_chamber_spill_files(std::string_view network_name, int32_t chambers,
                              Array2<double>& results, int32_t method, int32_t n,
                              std::vector<char>* solved) {
  results.allocate(std::max(chambers, 0), std::max(n, 0));
  if (solved) solved->assign(static_cast<size_t>(std::max(n, 0)), 1);
  std::vector<double> values;
  std::vector<char> flags;
  for (int32_t q = 1; q <= chambers; ++q) {
    const std::string file = chamber_spill_file_name(network_name, method, n, q);
    if (!file_exists(file)) stop("Missing chamber spill file : " + file);
    DYNAMIC_LIST_OF_EXTRACTED_RESULT list;
    list.init_extracted_result_list(1, std::nullopt, q, "", false);
    list.swap_filename = file;
    list.swap_unit = 1;
    // The list reads its records; the size tells whether the file holds N whole records.
    const std::string bytes = file_bytes(file);
    int64_t records = 0;
    const bool whole = decode_chamber_spill_records(bytes, values, records, &flags);
    if (!whole || records != n) {
      list.swap_unit = 0;
      stop("The chamber spill file " + file + " holds " + integer_to_text(records) +
           (whole ? "" : " whole") + " records where " + integer_to_text(n) + " are expected");
    }
    Array1<DOUBLE_ARRAY> read;
    Array1<int32_t> statuses;
    list.get_all_extracted_results(read, n, statuses, std::nullopt, false, false);
    list.swap_unit = 0;
    for (int32_t k = 1; k <= n; ++k) results(q, k) = read(k).values(1, 1);
    // A configuration stands as solved only when every chamber's record says so.
    if (solved) {
      for (size_t k = 0; k < solved->size(); ++k) (*solved)[k] &= flags[k];
    }
  }
}

void read_saved_chamber_results(const NETWORK_BERNOULLI& network, Array2<double>& results,
                                int32_t method, int32_t n, std::vector<char>* solved) {
  read_chamber_spill_files(study_network_name(network), network.plain_chamber_count, results,
                           method, n, solved);
}

}  // namespace nolt
