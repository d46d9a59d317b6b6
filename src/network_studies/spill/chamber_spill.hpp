#pragma once
// Chamber spill files: one per result chamber (the network's reservoirs, chambers 1 to NR),
// one 29-byte extracted-result record per solved configuration (identifier = chamber number,
// flag 1, or 0 for a configuration whose solve did not succeed, one row of two columns: the
// chamber result, then 0.0), in the folder that is the
// network name followed by "Mem_Dir_Prev_Chmbrs\", named "<method>_<N>_swap_<chamber>.bin".

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "launcher/results/extracted_results.hpp"
#include "network/model/network.hpp"

namespace nolt {

// Bytes of one chamber spill record.
inline constexpr int64_t chamber_spill_record_size = 29;

// The name a study gives its files: the network's directory without surrounding blanks and
// without its final separator.
std::string study_network_name(const NETWORK_BERNOULLI& network);

// The common part of the names: network name, "Mem_Dir_Prev_Chmbrs\", method, "_", N, "_".
std::string chamber_spill_prefix(std::string_view network_name, int32_t method, int32_t n);
// The file of one chamber: the prefix, "swap_", the chamber number and ".bin".
std::string chamber_spill_file_name(std::string_view network_name, int32_t method, int32_t n,
                                    int32_t chamber);

// The writer of a save-strategy-1 resolution: one extracted-result list per chamber, its file
// emptied when the writer opens; the files stay on disk when it goes. A missing spill folder
// stops with a message naming it.
class CHAMBER_SPILL_WRITER {
 public:
  CHAMBER_SPILL_WRITER(std::string_view network_name, int32_t chambers, int32_t method, int32_t n);
  CHAMBER_SPILL_WRITER(const CHAMBER_SPILL_WRITER&) = delete;
  CHAMBER_SPILL_WRITER& operator=(const CHAMBER_SPILL_WRITER&) = delete;
  ~CHAMBER_SPILL_WRITER();
  // One record to every chamber's file: result(q, column) for chamber q, flagged 0 when the
  // configuration did not solve. Callers on several threads serialise the calls (one
  // configuration's records stay together).
  void write_configuration(const Array2<double>& results, int32_t column, bool solved = true);

 private:
  std::vector<std::unique_ptr<DYNAMIC_LIST_OF_EXTRACTED_RESULT>> lists_;
};

// Reads the N records of every chamber's file into `results` (NR x N, allocated here), record
// k of a file going to column k. A file that is missing, or holds other than N whole records,
// stops with a message giving the file and both counts. With `solved`, entry k - 1 tells
// whether configuration k solved: its records are flagged 1 in every chamber's file.
void read_saved_chamber_results(const NETWORK_BERNOULLI& network, Array2<double>& results,
                                int32_t method, int32_t n, std::vector<char>* solved = nullptr);
// The same for a given network name and chamber count.
void read_chamber_spill_files(std::string_view network_name, int32_t chambers,
                              Array2<double>& results, int32_t method, int32_t n,
                              std::vector<char>* solved = nullptr);
// The chamber values of one spill file's contents, record by record, with their flags when
// asked; false (with the whole records counted in `records`) when the bytes are not a
// sequence of chamber records.
bool decode_chamber_spill_records(std::string_view bytes, std::vector<double>& values,
                                  int64_t& records, std::vector<char>* flags = nullptr);

}  // namespace nolt
