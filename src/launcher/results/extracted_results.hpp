#pragma once
// What one simulation (or one sample of a study) leaves behind for one watched item: a table of
// rows by two columns (abscissa, value) tagged with the producer's identifier, or the failure
// status in place of values; and the growable list of such results that keeps a bounded number
// in memory and spills the rest, in arrival order, to a "swap_" file of its own.
//
// Status convention: a record's status is 0 when nb_values >= 1, and -nb_values otherwise.
//
// Spill file: records one after the other, little-endian, no header: identifier (4 bytes),
// kind (1), nb_values (4), column count (4, always 2), then, when nb_values > 0, the values
// as doubles column by column. The file is scratch of its list alone: emptied when the list
// is initialised with a limit, each spill appends the records held in memory (every record is
// written once), and it is deleted with the list. A spill that cannot write stops; the
// readers take a cut last record as the end of the readable data.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"

namespace nolt {

// A table of doubles with its two sizes (first the column count, then the row count) as the
// readers of the lists hand them out.
struct DOUBLE_ARRAY {
  Array2<double> values;
  int32_t nb_columns = 0;
  int32_t nb_rows = 0;
};

class EXTRACTED_RESULT {
 public:
  EXTRACTED_RESULT() = default;
  EXTRACTED_RESULT(const EXTRACTED_RESULT&) = default;
  EXTRACTED_RESULT& operator=(const EXTRACTED_RESULT&) = default;
  EXTRACTED_RESULT(EXTRACTED_RESULT&&) = default;
  EXTRACTED_RESULT& operator=(EXTRACTED_RESULT&&) = default;
  virtual ~EXTRACTED_RESULT() = default;

  // 0. The aggregate of column 2 by code: 1 mean, 3 minimum, 4 maximum, 20 last value, other
  // codes 0.0; a failed or unfilled record gives 0.0 with its status, a kind other than 1
  // gives 0.0 with status 0.
  virtual double compute_extracted_result_value(int32_t code, int32_t& status) const;
  // 1. A copy of the values; a failed or unfilled record gives a 1 by 1 zero array.
  virtual void extracted_result_copy(Array2<double>& target, int32_t& status) const;
  // 2. Replaces the values, keeping identifier and kind; another row count stops, except on a
  // failed record, which takes the new values and their count.
  virtual void update_extracted_result(const Array2<double>& values);
  // 3. Copies kind, nb_values and values from a source (not its identifier).
  virtual void assign_extracted_result(const EXTRACTED_RESULT& source);

  // A count read from a damaged spill file may be the lowest 32-bit value, whose negation
  // does not exist: it gives the largest status instead.
  int32_t status() const {
    if (nb_values >= 1) return 0;
    return nb_values == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max()
                                                            : -nb_values;
  }

  int32_t identifier = 0;
  int8_t kind = 0;
  Array2<double> values;  // nb_values x 2 when nb_values > 0
  bool has_values = false;
  int32_t nb_values = 0;
};

class DYNAMIC_LIST_OF_EXTRACTED_RESULT {
 public:
  DYNAMIC_LIST_OF_EXTRACTED_RESULT() = default;
  DYNAMIC_LIST_OF_EXTRACTED_RESULT(const DYNAMIC_LIST_OF_EXTRACTED_RESULT&) = delete;
  DYNAMIC_LIST_OF_EXTRACTED_RESULT& operator=(const DYNAMIC_LIST_OF_EXTRACTED_RESULT&) = delete;
  // Runs destroy_extracted_result_list unless it ran already.
  virtual ~DYNAMIC_LIST_OF_EXTRACTED_RESULT();

  // 0. Grows by n entries (n >= 1), spilling first when the limit would be passed; a growth
  // beyond the limit itself stops.
  virtual void allocate_extracted_result_list(int32_t n);
  // 1. One more entry, with its identifier and the low 8 bits of the kind.
  virtual void set_extracted_result_entry(int32_t identifier, int32_t kind);
  // 2. The last entry takes n rows: column 1 from data[0..n), column 2 from data[n..2n).
  virtual void set_extracted_result_values(int32_t n, const double* data);
  // 3. The last entry is marked failed with the status (>= 1).
  virtual void set_extracted_result_failure(int32_t status);
  // 4. An empty list; with a limit, the spill file "swap_<file_number>.bin" in the folder (or,
  // with the prefix switch, the folder text followed by that name) is made empty.
  virtual void init_extracted_result_list(std::optional<int32_t> increment,
                                          std::optional<int32_t> limit, int32_t file_number,
                                          std::string_view folder, bool prefix = false);
  // The same initialisation under the name the network studies use.
  void open_extracted_result_swap_file(std::optional<int32_t> increment,
                                       std::optional<int32_t> limit, int32_t file_number,
                                       std::string_view folder, bool prefix = false) {
    init_extracted_result_list(increment, limit, file_number, folder, prefix);
  }
  // 5. values(1..n) and statuses(1..n): the aggregate of every stored result (spill file
  // first, then memory), sorted by identifier.
  virtual void compute_extracted_statistics(Array1<double>& values, int32_t code, int32_t n,
                                            Array1<int32_t>& statuses);
  // 6. Every stored result as arrays (spill file first, then memory), sorted by identifier
  // unless told otherwise; with a filter, only the spilled records of that identifier,
  // numbered 1, 2, ...
  virtual void get_all_extracted_results(Array1<DOUBLE_ARRAY>& results, int32_t n,
                                         Array1<int32_t>& statuses,
                                         std::optional<int32_t> identifier = std::nullopt,
                                         std::optional<bool> sort = std::nullopt,
                                         std::optional<bool> memory = std::nullopt);
  // The same read-back under the name the network studies use.
  void read_all_extracted_results(Array1<DOUBLE_ARRAY>& results, int32_t n,
                                  Array1<int32_t>& statuses,
                                  std::optional<int32_t> identifier = std::nullopt,
                                  std::optional<bool> sort = std::nullopt,
                                  std::optional<bool> memory = std::nullopt) {
    get_all_extracted_results(results, n, statuses, identifier, sort, memory);
  }
  // 7. The result of one identifier: memory first, then the spill file (occurrence k: the
  // k-th consecutive record of that identifier).
  virtual DOUBLE_ARRAY get_extracted_result_by_id(int32_t identifier, int32_t& status,
                                                  std::optional<int32_t> occurrence = std::nullopt,
                                                  std::optional<bool> warning = std::nullopt);
  // The same read by simulation number, the identifier the launcher stores its results under.
  DOUBLE_ARRAY get_extracted_result_values(int32_t simulation, int32_t& status,
                                           std::optional<int32_t> occurrence = std::nullopt,
                                           std::optional<bool> warning = std::nullopt) {
    return get_extracted_result_by_id(simulation, status, occurrence, warning);
  }
  // 8. Appends every entry held in memory to the spill file.
  virtual void spill_extracted_results();

  // The release: writes its line, deletes the spill file and frees the entries.
  void destroy_extracted_result_list();
  // Deletes the spill file now (the release then finds none).
  void delete_spill_file();

  Array1<EXTRACTED_RESULT> results;  // 1..nb_allocated
  int32_t increment = 0;
  int32_t nb = 0;
  int32_t nb_allocated = 0;
  int32_t max_in_memory = -1;
  std::string swap_filename;
  int32_t swap_unit = 0;  // non-zero while the list owns a spill file

 private:
  bool released_ = false;
  void reallocate_results(int32_t capacity);
  // Calls `take` on every readable record of the spill file, in file order, until it returns
  // false or the data end. A cut record ends the reading with a WARNING.
  template <class Take>
  void read_spill_file(Take take) const;
};

// One spill-file record as bytes (the layout above).
std::string encode_extracted_result(const EXTRACTED_RESULT& result);

}  // namespace nolt
