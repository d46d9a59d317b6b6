#pragma once
// 2D result sets: the stored history of one 2D model run.
//
// One header file (the set's name followed by ".HEAD") and, per unknown, one value file that
// all share the name: ".RCSR" (the stored cells of every block and step), ".RH", ".RUH",
// ".RVH", ".RTE", ".RTK" (and, read only, ".RHC", ".RLSET", ".BRD"). The header file is a run
// of 4-byte little-endian words without record markers:
//   - general header at byte 0: header_words, step_words, extra_step_records, block_count,
//     block_words (int32), translation x and y (float64), precision (int32); the area is
//     header_words words long, of which these ten are written;
//   - stored step n (from 1), at word (n - 1) * stride + header_words: step number (int32),
//     time (float64); its block b at word ... + step_words + (b - 1) * block_words: the 13 words
//     of the block record (value_record .. spare_2);
//   stride = block_words * block_count + step_words + 10 * extra_step_records words.
// The value files are direct-access files of fixed records (1000 bytes from every writer): a
// piece of B bytes at record r fills records r .. r + ceil(B / L) - 1. Per block and step the
// structure file holds the row indices of the stored cells, column by column, then the column
// starts (ny + 1 of them) from the next record; each value file holds one value per stored
// cell in that order, from the same record `value_record` in every value file.
//
// Readers re-read the general header and re-count the steps from the header file's size at
// every step they read, so that they follow a set that a model is still writing. Only whole
// steps count: a step whose last block record is not yet in the file is not stored yet.

#include <array>
#include <cstdint>
#include <optional>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/drawable/opengl_item.hpp"
#include "core/grid/grid_header.hpp"
#include "numerics/sparse/sparse_matrix.hpp"

namespace nolt {

class NOLT_RESULTS;
class NOLT_ONE_RESULT;

// Unknown codes of the value files, as the writers pass them.
inline constexpr int32_t result_code_depth = 1;        // ".RH": water depth
inline constexpr int32_t result_code_discharge_x = 2;  // ".RUH"
inline constexpr int32_t result_code_discharge_y = 3;  // ".RVH"
inline constexpr int32_t result_code_bed = 4;          // ".RZB"
inline constexpr int32_t result_code_residence = 5;    // ".RH": residence time
inline constexpr int32_t result_code_dissipation = 9;  // ".RTE": epsilon
inline constexpr int32_t result_code_kinetic = 10;     // ".RTK": k

// Record length, in bytes, of the value and structure files of every 2D writer.
inline constexpr int32_t result_record_length = 1000;

// The general header of a result set as held in memory.
struct RESULT_GENERAL_HEADER {
  NOLT_RESULTS* results = nullptr;  // the set this header belongs to (not owned)
  int32_t header_words = 0;
  int32_t step_words = 0;
  int32_t block_words = 0;
  int32_t block_count = 0;
  int16_t extra_step_records = 0;
  double translation_x = 0.0;
  double translation_y = 0.0;
  int32_t precision = 0;    // bytes per stored value: 4, else 8
  int32_t step_stride = 0;  // words from one stored step to the next, never stored
};

// Byte offsets of the step record of stored step n and of block b's record in it.
int64_t step_record_offset(const RESULT_GENERAL_HEADER& header, int32_t n);
int64_t block_record_offset(const RESULT_GENERAL_HEADER& header, int32_t n, int32_t b);

// One block of one stored step: its record of the header file, its stored-cell structure and
// the values read for it.
class NOLT_RESULT_BLOCK : public OPENGL_ITEM {
 public:
  // Dense values of one unknown (or derived quantity) per cell, at set precision 4 ...
  virtual void read_block_step_values();
  // ... or one row per stored cell, in single precision.
  virtual void read_block_values_by_code();
  // Row indices and column starts of this block at the loaded step; nothing when it has no
  // stored cell.
  virtual void read_csr_structure();
  // The 13 words of the block record, for the writer's current step.
  virtual void write_block_header_record();
  // Grid of the block; sets value_record, structure_record, value_count and the spares to 1.
  virtual void set_block_result_geometry(int32_t nx_, int32_t ny_, float dx_, float dy_,
                                         float origin_x_, float origin_y_);
  // Stored cells at the next free structure records (negative counts write nothing).
  virtual void write_csr_structure(std::span<const int32_t> row_indices,
                                   std::span<const int32_t> column_starts, int32_t n, int32_t m);
  // One unknown's n values at the next free value record; `last` moves that record on.
  virtual void write_block_step_values(std::span<const double> values, int32_t n, int32_t code,
                                       bool last);
  // The same two writings, the n row indices or values given a run at a time: `fill(first,
  // run)` puts items first .. first + run.size() - 1 (from 0) in `run`, so that the writer
  // holds one run of a step's cells at a time. The files come out the same.
  void write_csr_structure_in_runs(int32_t n, std::span<const int32_t> column_starts, int32_t m,
                                   const std::function<void(int64_t, std::span<int32_t>)>& fill);
  void write_block_step_values_in_runs(int32_t n, int32_t code, bool last,
                                       const std::function<void(int64_t, std::span<double>)>& fill);
  // Grid header of the block: sizes rounded to four decimals, the set's translation.
  virtual HEADER_NOLT_ARRAY get_block_array_header() const;

  // Link to the general header of the set (through its step).
  const RESULT_GENERAL_HEADER* header = nullptr;

  // The block record, in the file's order.
  int32_t value_record = 0;
  int32_t value_record_length = 0;
  int32_t structure_record = 0;
  int32_t structure_record_length = 0;
  int32_t value_count = 0;
  int32_t nx = 0;
  int32_t ny = 0;
  float dx = 0.0f;
  float dy = 0.0f;
  float origin_x = 0.0f;
  float origin_y = 0.0f;
  int32_t spare_1 = 0;
  int32_t spare_2 = 0;

  int64_t record_position = 0;  // byte offset + 1 of the block record of the current step
  int32_t index = 0;            // block number b
  NOLT_ONE_RESULT* step = nullptr;

  // Stored-cell structure in the holder of the set's precision (4: single, else double).
  SPARSE_CSC_MATRIX_SNG structure_sng;
  SPARSE_CSC_MATRIX structure_dbl;
  // Values read: dense nx x ny arrays (cells not stored hold 0) and the compressed form.
  Array2<float> array_sng_1;
  Array2<float> array_sng_2;
  Array2<float> compressed_sng;
  Array2<double> array_dbl_1;
  Array2<double> array_dbl_2;

 private:
  const NOLT_RESULTS& results() const;
  std::string file_name(std::string_view suffix) const;
  void check_stored_cells() const;
  // The writings of the stored cells' rows (`rows` of them) and of `count` values, a run at a
  // time (write_csr_structure_in_runs, write_block_step_values_in_runs).
  void write_structure_runs(int64_t rows, std::span<const int32_t> column_starts, int64_t starts,
                            const std::function<void(int64_t, std::span<int32_t>)>& fill);
  void write_value_runs(int32_t n, int64_t count, int32_t code, bool last,
                        const std::function<void(int64_t, std::span<double>)>& fill);
  template <class T, class S>
  void read_dense(S& structure, Array2<T>& first, Array2<T>& second);
};

// One stored step.
class NOLT_ONE_RESULT : public OPENGL_ITEM {
 public:
  NOLT_ONE_RESULT() = default;
  NOLT_ONE_RESULT(const NOLT_ONE_RESULT&) = delete;
  NOLT_ONE_RESULT& operator=(const NOLT_ONE_RESULT&) = delete;

  // Links the step to the set, re-creates its blocks (numbered, linked) and resets the three
  // positions to 1.
  virtual void init_step_blocks(NOLT_RESULTS& set);
  // The step record and every block record of stored step `n`.
  virtual void read_step_record(int32_t n);
  virtual double get_step_time() const;
  // Counts one more written step and writes its step number and time.
  virtual void write_step_header_record(int32_t number, double t);
  // Takes the step begun by the last write_step_header_record back out of the header file
  // (its records cut off), after a write of that step failed: readers then count the whole
  // steps before it only.
  void drop_unfinished_step();

  const RESULT_GENERAL_HEADER* header = nullptr;
  int32_t step_number = 0;
  double time = 0.0;
  int64_t step_position = 0;  // byte offset + 1 of the step record
  int32_t next_structure_record = 1;
  int32_t next_value_record = 1;
  Array1<NOLT_RESULT_BLOCK> blocks;
  NOLT_RESULTS* results = nullptr;
  int32_t steps_written = 0;

 private:
  // init_step_blocks for `count` blocks (none below 1).
  void set_up_blocks(NOLT_RESULTS& set, int32_t count);
  void link_blocks();
  friend class NOLT_RESULTS;
};

// A result set.
class NOLT_RESULTS : public OPENGL_ITEM {
 public:
  NOLT_RESULTS() = default;
  NOLT_RESULTS(const NOLT_RESULTS&) = delete;
  NOLT_RESULTS& operator=(const NOLT_RESULTS&) = delete;

  // Names the set and sets up its header and blocks in memory; writes no file. A precision
  // absent or 0 is 4.
  virtual void init_result_object(std::string_view result_name, int32_t blocks,
                                  std::optional<std::array<double, 2>> translation = std::nullopt,
                                  std::optional<int32_t> value_precision = std::nullopt,
                                  std::optional<int32_t> turbulence_flag = std::nullopt);
  // Reads the general header back and sets up the blocks it names once the file holds their
  // records (its first whole step); before that the set has no block in memory.
  virtual void read_result_header();
  // Creates (or replaces) the header file with the general header.
  virtual void write_result_header();
  // Whole stored steps from the header file's size (0 for an absent or empty file).
  virtual int32_t count_result_steps();
  // Loads the step and block records of stored step `n`: nothing for an absent or empty header
  // file; a step the file does not hold (beyond the whole steps stored) stops before any block
  // is made.
  virtual void read_result_step(int32_t n);
  // Writer: fresh blocks with these record lengths, no step written yet.
  virtual void allocate_result_blocks(int32_t value_length, int32_t structure_length);
  // Creates the structure and value files empty (".RTK", ".RTE" with turbulence or when they
  // exist already).
  virtual void create_result_files_2d();
  // Deletes the value files that exist.
  virtual void delete_result_value_files();

  std::string header_file() const { return name + ".HEAD"; }

  std::string name;
  RESULT_GENERAL_HEADER header;
  int32_t read_code = 0;
  NOLT_ONE_RESULT current;
  int32_t current_step = 0;
  int32_t step_count = 0;
  int32_t turbulence = 0;

 private:
  int32_t header_steps_ = 0;   // whole steps in the header file at its last read
  int64_t counted_bytes_ = 0;  // its size at the last count, -1 when there was none
};

// Two stored results compared one stored step and one unknown at a time: their cleaned base
// names (the first is the prefix of the difference files) and the two sets, headers read.
struct NOLT_RESULTS_PAIR {
  std::string first_name;
  std::string second_name;
  NOLT_RESULTS first_result;
  NOLT_RESULTS second_result;
};

// Fills the pair: both names cleaned (at most 255 characters each), each set initialised with
// its cleaned name (one block, no translation, default precision, no turbulence), then both
// headers read: a missing header stops naming its file.
void init_result_from_names(NOLT_RESULTS_PAIR& pair, std::string_view name_1,
                            std::string_view name_2);

}  // namespace nolt
