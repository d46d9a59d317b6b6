#pragma once
// What a calibration study compares: which simulated series against which reference columns,
// by which comparison factors and over which periods (COMPARISON_METHOD, from the grouped
// "compare.how.param" or the older positional "compare.how"), the reference matrix of a case
// (COMPARISON_DATA, one block of "compare.txt", columns in pairs of times and values), and the
// positions where tuned parameters apply (PARAMETERS_POSITION). The optimiser and the tuner
// share them.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/dates/date_time.hpp"
#include "core/dates/intervals.hpp"
#include "core/vertex/vertex.hpp"

namespace nolt {

class DYNAMIC_LIST_OF_GROUP;
class ListRecordFile;

// The calibration files take no default for some keys: a missing one stops, naming the key,
// its group and the file.
void require_parameter_key(DYNAMIC_LIST_OF_GROUP& set, std::string_view file,
                           std::string_view key, std::string_view group);

class COMPARISON_METHOD {
 public:
  virtual ~COMPARISON_METHOD() = default;

  // 0. Rewrites the default file, then reads `name` + ".param" when it exists, else the
  // positional file `name`. Every earlier definition is replaced.
  virtual void read_comparison_method(std::string_view name);
  // 1. The default definitions as `name` + ".param.default"; the object is left as it is.
  virtual void write_default_comparison_method(std::string_view name) const;

  // The positional form alone (the file named as given).
  void read_positional_comparison_method(std::string_view file_name);
  // The grouped form alone (the file named as given).
  void read_grouped_comparison_method(std::string_view file_name);

  int32_t nb_comparisons = 0;
  Array1<int32_t> mesh_index;   // pair of columns of the model's outputs
  Array1<int32_t> file_index;   // pair of columns of the case's reference matrix
  Array1<int32_t> nb_factors;
  Array1<int8_t> comparison_type;  // 1 hydrograph, 2 water level
  Array1<DYNAMIC_LIST_OF_INTEGER> factors;      // the study's factor numbers fed
  Array1<DYNAMIC_LIST_OF_INTERVALS> intervals;  // the comparison periods

 private:
  // One comparison as read, before the definitions are replaced.
  struct ONE_COMPARISON {
    int8_t type = 0;
    int32_t mesh = 0;
    int32_t file = 0;
    int32_t nb_factors = 0;
    int32_t nb_intervals = 0;
    std::vector<int32_t> factors;
    std::vector<INTERVAL> periods;
  };
  void allocate_comparisons(int32_t n);
  void store_comparisons(const std::vector<ONE_COMPARISON>& read);
};

// Largest factor list of one positional comparison and widest reference block read.
inline constexpr int32_t max_factor_numbers = 1 << 20;
inline constexpr int32_t max_reference_columns = 1 << 20;

class COMPARISON_DATA {
 public:
  virtual ~COMPARISON_DATA() = default;

  // 0. One block from the open file: a record of nb_rows and nb_columns, then one record per
  // row. The file is left at the line after the block.
  virtual void read_comparison_data(ListRecordFile& file);

  Array2<double> values;  // nb_rows x nb_columns
  int32_t nb_columns = 0;
  int32_t nb_rows = 0;
};

// The times of column `column` of case `case_number`'s reference block, truncated toward zero
// to whole seconds. A time that 64-bit seconds cannot hold, or no number, stops naming its row,
// case and column and `file`, the study's file the block was read from.
Array1<int64_t> reference_times(const COMPARISON_DATA& reference, int32_t column,
                                int32_t case_number, const std::string& file);

// The reference series of column pair `pair` (times in column 2 pair - 1, values in 2 pair) of
// case `case_number`'s block, its times taken as `reference_times` takes them and its rows in
// the order of their times: a series written from its last time to its first, or with rows
// out of order, is the same series.
void reference_series(const COMPARISON_DATA& reference, int32_t pair, int32_t case_number,
                      const std::string& file, Array1<int64_t>& times, Array1<double>& values);

// The times of column `column` of a model's outputs, truncated toward zero to whole seconds,
// as `reference_times` takes its own: a time that 64-bit seconds cannot hold, or no number
// (a run that broke down), stops naming its row and column and `source`, the outputs read.
Array1<int64_t> simulated_times(const Array2<double>& outputs, int64_t column,
                                const std::string& source);

// Stops on reference column pair `pair` of case `case_number`'s block, which holds no measured
// value (only no number or no-data markers) at the simulated times `first` to `last` that
// comparison `comparison` aligned it on: such a series scores no fit at all. The message names
// `file` and the first row of the block in that span (the first row when none is).
[[noreturn]] void stop_unmeasured_reference(const COMPARISON_DATA& reference, int32_t pair,
                                            int32_t comparison, int32_t case_number,
                                            const std::string& file, int64_t first, int64_t last);

class PARAMETERS_POSITION {
 public:
  virtual ~PARAMETERS_POSITION() = default;

  // 0. From an n x (m + 3) matrix: rows of x, y, z and m parameter numbers (rounded).
  virtual void set_parameters_position(const Array2<double>& matrix, int32_t n, int32_t m);

  int32_t nb_positions = 0;
  int32_t nb_indices = 0;
  Array1<VERTEX> vertices;
  Array2<int32_t> parameter_indices;
};

// `records` records of `width` values each from the file, one after the other; a count the
// file does not hold stops at its end before any storage of that size is made.
std::vector<double> read_value_records(ListRecordFile& file, int32_t records, int32_t width);

// A date text "YYYYMMDD-HHMMSS" (blanks inside a field ignored, character 9 and characters
// after 15 not read) with its seconds since 1970. A field holding another character stops,
// naming the text and `where` it was read (its key, group and file) when given.
DATE_TIME decode_comparison_date(std::string_view text, std::string_view where = {});

}  // namespace nolt
