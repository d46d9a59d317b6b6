// The result arrays of the first phase moved to disk: as saved-results text files, one per
// element, or as per-element result lists whose swap files receive one record per sample.

#include <algorithm>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network/chambers/network_settings.hpp"
#include "network_studies/phased/phased_study.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "network_studies/synthetic_tests/big_network_stores.hpp"

namespace nolt {
namespace {

// The element's saved-results file, written whole from `lines` values of values(k).
template <class Value>
void write_saved_results(const std::string& folder, int32_t element, int64_t lines, Value value) {
  const std::string name = concatenate_texts(folder, "Save_Res_" + integer_to_text(element) + ".txt");
  std::string text;
  for (int64_t k = 1; k <= lines; ++k) {
    text += list_directed_double(value(k));
    text += '\n';
  }
  if (!write_whole_file(name, text)) stop("Error opening file: " + name);
}

void write_hourly_files(const std::string& folder, int32_t elements, int32_t samples,
                        const Array3<double>& results) {
  for (int32_t e = 1; e <= elements; ++e) {
    write_saved_results(folder, e, 24LL * samples, [&](int64_t k) {
      const int32_t i = static_cast<int32_t>((k - 1) / 24) + 1;
      const int32_t h = static_cast<int32_t>((k - 1) % 24) + 1;
      return results(h, e, i);
    });
  }
}

// Rows of the exchange entry of a chamber entry: the two client sub-networks' main entries
// keep four.
int32_t exchange_rows(const CHAMBER& chamber) {
  return network_names_match(chamber.name, "Orlhain") || network_names_match(chamber.name, "Brindel")
             ? 4
             : 3;
}

// The records of every sample of one element, in sample order: the element as identifier,
// value(h, i) in rows 1 to `rows` of column 1, zeros in column 2. The records go to the swap
// file in batches of up to 3000, so that the file is rewritten once a batch and not once a
// sample; the file receives the records that one spill per sample would give it.
template <class Value>
void spill_element(DYNAMIC_LIST_OF_EXTRACTED_RESULT& list, int32_t element, int32_t rows,
                   int32_t samples, Value value) {
  list.nb = 0;
  list.max_in_memory = std::clamp(samples, 1, 3000);
  double data[48] = {};
  for (int32_t i = 1; i <= samples; ++i) {
    for (int32_t h = 1; h <= rows; ++h) data[h - 1] = value(h, i);
    list.set_extracted_result_entry(element, 1);
    list.set_extracted_result_values(rows, data);
  }
  if (samples >= 1) list.spill_extracted_results();
  list.nb = 0;
}

// A plain close: the swap file stays on disk when the list is released.
void keep_swap_files(Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& lists) {
  for (DYNAMIC_LIST_OF_EXTRACTED_RESULT& list : lists) list.swap_unit = 0;
}

}  // namespace

std::array<std::string, 4> phased_result_folders(const std::string& network_name) {
  return {concatenate_texts(network_name, "Memory_Directory\\"),
          concatenate_texts(network_name, "Memory_Directory_Pipe\\"),
          concatenate_texts(network_name, "Memory_Directory_Exch\\"),
          concatenate_texts(network_name, "Mem_Dir_Prev_Chmbrs\\")};
}

void close_study_result_files(const NETWORK_BERNOULLI& network, int32_t sample_count,
                              const std::array<int32_t, 4>& s,
                              const Array3<double>& chamber_result_array,
                              const Array3<double>& pipe_result_array,
                              const Array2<double>& reservoir_result_array,
                              const std::array<std::string, 4>& folders) {
  const int32_t n = std::max(sample_count, 0);
  // Written element by element: each file gets the lines the sample order gives it.
  if (s[1] == 1) write_hourly_files(folders[1], network.pipe_count, n, pipe_result_array);
  if (s[0] == 1) write_hourly_files(folders[0], network.chamber_count, n, chamber_result_array);
  if (s[3] == 1) {
    for (int32_t r = 1; r <= network.plain_chamber_count; ++r) {
      write_saved_results(folders[3], r, n, [&](int64_t i) {
        return reservoir_result_array(r, static_cast<int32_t>(i));
      });
    }
  }
}

void collect_phase_results(const NETWORK_BERNOULLI& network, const std::array<int32_t, 4>& s,
                           const Array3<double>& chamber_result_array,
                           const Array3<double>& pipe_result_array,
                           const Array2<double>& reservoir_result_array,
                           const Array3<double>& exchange_result_array, int32_t sample_count,
                           const std::array<std::string, 4>& folders) {
  const int32_t entries = network.chamber_count, pipes = network.pipe_count,
                reservoirs = network.plain_chamber_count;
  if (s[2] == 1) check_exchange_positions(network, 3);
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> chamber_lists, pipe_lists, exchange_lists,
      reservoir_lists;
  extract_subnetwork_results(network, s, chamber_lists, exchange_lists, reservoir_lists,
                             pipe_lists, entries, reservoirs, pipes, folders);
  const int32_t n = std::max(sample_count, 0);
  // Element by element: each swap file gets its records in sample order.
  for (int32_t p = 1; p <= pipes && s[1] == 1; ++p) {
    spill_element(pipe_lists(p), p, 24, n, [&](int32_t h, int32_t i) { return pipe_result_array(h, p, i); });
  }
  for (int32_t j = 1; j <= entries && s[0] == 1; ++j) {
    spill_element(chamber_lists(j), j, 24, n, [&](int32_t h, int32_t i) { return chamber_result_array(h, j, i); });
  }
  for (int32_t j = 1; j <= entries && s[2] == 1; ++j) {
    // The entry's free positions packed from row 1; the other rows stay 0.
    const int32_t f = count_free_chamber_positions(*network.chamber_slots(j));
    spill_element(exchange_lists(j), j, exchange_rows(*network.chamber_slots(j)), n,
                  [&](int32_t a, int32_t i) { return a <= f ? exchange_result_array(a, j, i) : 0.0; });
  }
  for (int32_t r = 1; r <= reservoirs && s[3] == 1; ++r) {
    spill_element(reservoir_lists(r), r, 1, n, [&](int32_t, int32_t i) { return reservoir_result_array(r, i); });
  }
  for (auto* lists : {&pipe_lists, &chamber_lists, &exchange_lists, &reservoir_lists}) {
    keep_swap_files(*lists);
  }
}

}  // namespace nolt
