// The result set, its general header and its step and block records in the header file.

#include "results/set_2d/nolt_results.hpp"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "results/set_2d/record_files.hpp"

namespace nolt {

static_assert(std::endian::native == std::endian::little,
              "result files are little-endian and are transferred as they lie in memory");

namespace {

// Words of the general header, of a step record and of a block record as every writer of the
// system lays them out.
constexpr int32_t written_header_words = 598;
constexpr int32_t written_step_words = 56;
constexpr int32_t written_block_words = 50;
// Words a block record holds, and words of the general header that are written.
constexpr int32_t block_record_words = 13;
constexpr int32_t general_header_bytes = 40;
// No model writes more than a handful of blocks; a header naming more is damaged, and is
// stopped before its blocks are set up in memory.
constexpr int32_t largest_block_count = 100000;

bool carries_turbulence_flag() {
  const LibraryVariant v = library_variant();
  return v != LibraryVariant::nolt_dll && v != LibraryVariant::nolt_hydrology;
}

int32_t stride_of(int32_t block_words, int32_t block_count, int32_t step_words, int32_t extra) {
  const int64_t s = int64_t(block_words) * block_count + step_words + 10 * int64_t(extra);
  return static_cast<int32_t>(s);
}

// Whole stored steps in a header file of `words` words: a step counts once its last block
// record is in the file, so that a reader never reads a step that a writer has only begun. For
// a file whose last step is whole this is the nearest whole number of strides.
int64_t whole_steps(const RESULT_GENERAL_HEADER& h, int64_t words) {
  const int64_t first_step_end =
      h.block_count > 0 ? int64_t(h.header_words) + h.step_words +
                              (int64_t(h.block_count) - 1) * h.block_words + block_record_words
                        : int64_t(h.header_words) + 3;
  return words < first_step_end ? 0 : (words - first_step_end) / h.step_stride + 1;
}

template <class T>
T word_as(const int32_t& word) {
  T value;
  std::memcpy(&value, &word, sizeof(T));
  return value;
}

template <class T>
int32_t as_word(T value) {
  int32_t word;
  std::memcpy(&word, &value, sizeof(T));
  return word;
}

}  // namespace

int64_t step_record_offset(const RESULT_GENERAL_HEADER& h, int32_t n) {
  return ((int64_t(n) - 1) * h.step_stride + h.header_words) * 4;
}

int64_t block_record_offset(const RESULT_GENERAL_HEADER& h, int32_t n, int32_t b) {
  return ((int64_t(n) - 1) * h.step_stride + h.header_words + h.step_words +
          (int64_t(b) - 1) * h.block_words) *
         4;
}

// ---- the set ------------------------------------------------------------------------------

void NOLT_RESULTS::init_result_object(std::string_view result_name, int32_t blocks,
                                      std::optional<std::array<double, 2>> translation,
                                      std::optional<int32_t> value_precision,
                                      std::optional<int32_t> turbulence_flag) {
  name = std::string(trim_trailing_blanks(result_name));
  header.results = this;
  header.header_words = written_header_words;
  header.step_words = written_step_words;
  header.block_words = written_block_words;
  header.block_count = blocks;
  header.extra_step_records = 0;
  if (translation) {
    header.translation_x = (*translation)[0];
    header.translation_y = (*translation)[1];
  }
  header.precision = value_precision.value_or(0) == 0 ? 4 : *value_precision;
  // NoltDll and NoltHydrology take no turbulence flag: there only turbulence files that
  // already exist are re-created.
  turbulence = carries_turbulence_flag() ? turbulence_flag.value_or(0) : 0;
  header.step_stride = stride_of(written_block_words, blocks, written_step_words, 0);
  current.init_step_blocks(*this);
}

void NOLT_RESULTS::allocate_result_blocks(int32_t value_length, int32_t structure_length) {
  current.init_step_blocks(*this);
  current.steps_written = 0;
  for (auto& block : current.blocks) {
    block.value_record_length = value_length;
    block.structure_record_length = structure_length;
  }
}

void NOLT_RESULTS::write_result_header() {
  const int32_t words[5] = {header.header_words, header.step_words,
                            static_cast<int32_t>(header.extra_step_records), header.block_count,
                            header.block_words};
  char bytes[general_header_bytes];
  std::memcpy(bytes, words, 20);
  std::memcpy(bytes + 20, &header.translation_x, 8);
  std::memcpy(bytes + 28, &header.translation_y, 8);
  std::memcpy(bytes + 36, &header.precision, 4);
  errno = 0;
  if (!write_whole_file(header_file(), std::string_view(bytes, sizeof bytes))) {
    stop("Error writing file: " + header_file() + system_reason(errno));
  }
}

void NOLT_RESULTS::create_result_files_2d() {
  const auto create_empty = [this](const char* suffix) {
    errno = 0;
    if (!write_whole_file(name + suffix, "")) {
      stop("Error writing file: " + name + suffix + system_reason(errno));
    }
  };
  for (const char* suffix : {".RCSR", ".RH", ".RUH", ".RVH"}) create_empty(suffix);
  // Turbulence files of an earlier run are emptied too, so that no reader takes them for
  // this one's.
  for (const char* suffix : {".RTK", ".RTE"}) {
    if (turbulence > 0 || file_exists(name + suffix)) create_empty(suffix);
  }
}

void NOLT_RESULTS::read_result_header() {
  RecordFile file;
  file.open_for_reading(header_file());
  int32_t words[10];
  file.read_at(0, words, general_header_bytes);
  header.results = this;
  header.header_words = words[0];
  header.step_words = words[1];
  header.extra_step_records = static_cast<int16_t>(words[2]);
  header.block_count = words[3];
  header.block_words = words[4];
  std::memcpy(&header.translation_x, words + 5, 8);
  std::memcpy(&header.translation_y, words + 7, 8);
  header.precision = words[9] == 0 ? 4 : words[9];
  const int64_t stride = int64_t(header.block_words) * header.block_count + header.step_words +
                         10 * int64_t(header.extra_step_records);
  const auto damaged = [&](const std::string& what) {
    stop("The result header " + file.name() + " is damaged: " + what);
  };
  if (header.header_words < 0 || header.step_words < 0 || header.block_words < 0 ||
      header.extra_step_records < 0) {
    damaged("a record length is negative");
  }
  // Records laid over one another would let a small file name any number of steps and blocks.
  if (header.step_words < 3 ||
      (header.block_count > 0 && header.block_words < block_record_words)) {
    damaged("its records are shorter than the words they hold");
  }
  if (header.block_count < 0 || header.block_count > largest_block_count) {
    damaged("it names " + std::to_string(header.block_count) + " blocks");
  }
  if (stride < 1 || stride > std::numeric_limits<int32_t>::max()) {
    damaged("a stored step takes " + std::to_string(stride) + " words");
  }
  header.step_stride = static_cast<int32_t>(stride);
  // The blocks are made once the file holds their records, those of its first step: a header
  // whose first step is not whole (a run that has only begun, or a block count beyond what the
  // file holds) has none in memory, so that a block count read from a short file costs nothing.
  header_steps_ = static_cast<int32_t>(
      std::min<int64_t>(whole_steps(header, file.size() / 4), std::numeric_limits<int32_t>::max()));
  current.set_up_blocks(*this, header_steps_ > 0 ? header.block_count : 0);
}

int32_t NOLT_RESULTS::count_result_steps() {
  counted_bytes_ = result_file_size(header_file());
  if (counted_bytes_ <= 0) return 0;
  read_result_header();
  step_count = header_steps_;
  return step_count;
}

void NOLT_RESULTS::read_result_step(int32_t n) {
  const int32_t stored = count_result_steps();
  // No header file, or an empty one: no set to read yet.
  if (counted_bytes_ <= 0) return;
  // Blocks are made only for a step whose records the file holds.
  if (n < 1 || n > stored) {
    stop("The result header " + header_file() + " holds " + std::to_string(stored) +
         " stored steps of " + std::to_string(header.block_count) + " blocks (" +
         std::to_string(header.step_stride) + " words each), not step " + std::to_string(n));
  }
  current.init_step_blocks(*this);
  current.read_step_record(n);
  current_step = n;
}

void NOLT_RESULTS::delete_result_value_files() {
  for (const char* suffix : {".RH", ".RUH", ".RVH", ".RTE", ".RTK"}) {
    if (file_exists(name + suffix)) delete_file(name + suffix);
  }
}

// ---- one step -----------------------------------------------------------------------------

void NOLT_ONE_RESULT::init_step_blocks(NOLT_RESULTS& set) {
  set_up_blocks(set, set.header.block_count);
}

void NOLT_ONE_RESULT::set_up_blocks(NOLT_RESULTS& set, int32_t count) {
  results = &set;
  header = &set.header;
  // The blocks of the step before are released before the new ones are made.
  blocks.deallocate();
  blocks.allocate(std::max(count, 0));
  link_blocks();
  step_position = 1;
  next_structure_record = 1;
  next_value_record = 1;
}

void NOLT_ONE_RESULT::link_blocks() {
  for (int32_t b = 1; b <= static_cast<int32_t>(blocks.size()); ++b) {
    blocks(b).header = header;
    blocks(b).step = this;
    blocks(b).index = b;
  }
}

void NOLT_ONE_RESULT::read_step_record(int32_t n) {
  RecordFile file;
  file.open_for_reading(results->header_file());
  const int64_t offset = step_record_offset(*header, n);
  step_position = offset + 1;
  file.read_at(offset, &step_number, 4);
  file.read_at(offset + 4, &time, 8);
  for (auto& block : blocks) {
    const int64_t at = block_record_offset(*header, n, block.index);
    block.record_position = at + 1;
    int32_t w[block_record_words];
    file.read_at(at, w, sizeof w);
    block.value_record = w[0];
    block.value_record_length = w[1];
    block.structure_record = w[2];
    block.structure_record_length = w[3];
    block.value_count = w[4];
    block.nx = w[5];
    block.ny = w[6];
    block.dx = word_as<float>(w[7]);
    block.dy = word_as<float>(w[8]);
    block.origin_x = word_as<float>(w[9]);
    block.origin_y = word_as<float>(w[10]);
    block.spare_1 = w[11];
    block.spare_2 = w[12];
  }
}

double NOLT_ONE_RESULT::get_step_time() const { return time; }

void NOLT_ONE_RESULT::write_step_header_record(int32_t number, double t) {
  ++steps_written;
  step_number = number;
  time = t;
  const int64_t offset = step_record_offset(*header, steps_written);
  step_position = offset + 1;
  RecordFile file;
  file.open_for_writing(results->header_file());
  file.write_at(offset, &step_number, 4);
  file.write_at(offset + 4, &time, 8);
}

void NOLT_ONE_RESULT::drop_unfinished_step() {
  if (steps_written < 1 || header == nullptr) return;
  const int64_t start = step_record_offset(*header, steps_written);
  // Cutting a file shorter needs no space on the device.
  if (result_file_size(results->header_file()) > start) {
    std::error_code ec;
    std::filesystem::resize_file(file_system_path(results->header_file()), uintmax_t(start), ec);
  }
  --steps_written;
}

// ---- the block record ---------------------------------------------------------------------

void NOLT_RESULT_BLOCK::set_block_result_geometry(int32_t nx_, int32_t ny_, float dx_, float dy_,
                                                  float origin_x_, float origin_y_) {
  nx = nx_;
  ny = ny_;
  dx = dx_;
  dy = dy_;
  origin_x = origin_x_;
  origin_y = origin_y_;
  value_record = 1;
  structure_record = 1;
  value_count = 1;
  spare_1 = 1;
  spare_2 = 1;
}

void NOLT_RESULT_BLOCK::write_block_header_record() {
  const int64_t offset = block_record_offset(*header, step->steps_written, index);
  record_position = offset + 1;
  const int32_t w[block_record_words] = {value_record,
                                         value_record_length,
                                         structure_record,
                                         structure_record_length,
                                         value_count,
                                         nx,
                                         ny,
                                         as_word(dx),
                                         as_word(dy),
                                         as_word(origin_x),
                                         as_word(origin_y),
                                         spare_1,
                                         spare_2};
  RecordFile file;
  file.open_for_writing(step->results->header_file());
  file.write_at(offset, w, sizeof w);
}

HEADER_NOLT_ARRAY NOLT_RESULT_BLOCK::get_block_array_header() const {
  // Cell sizes were narrowed to single precision when stored: four decimals recover the
  // model's own sizes.
  const auto four_decimals = [](float v) { return std::round(double(v) * 10000.0) / 10000.0; };
  HEADER_NOLT_ARRAY h;
  h.nbx = nx;
  h.nby = ny;
  h.dx = four_decimals(dx);
  h.dy = four_decimals(dy);
  h.origx = double(origin_x);
  h.origy = double(origin_y);
  h.translx = header->translation_x;
  h.transly = header->translation_y;
  return h;
}

const NOLT_RESULTS& NOLT_RESULT_BLOCK::results() const { return *step->results; }

std::string NOLT_RESULT_BLOCK::file_name(std::string_view suffix) const {
  return results().name + std::string(suffix);
}

void init_result_from_names(NOLT_RESULTS_PAIR& pair, std::string_view name_1,
                            std::string_view name_2) {
  // The names are texts of 255 characters.
  constexpr size_t name_length = 255;
  pair.first_name = clean_text(name_1).substr(0, name_length);
  pair.second_name = clean_text(name_2).substr(0, name_length);
  // The sets open under the cleaned names: a quoted name from a parameter file names the same
  // files as the bare one.
  pair.first_result.init_result_object(pair.first_name, 1);
  pair.second_result.init_result_object(pair.second_name, 1);
  pair.first_result.read_result_header();
  pair.second_result.read_result_header();
}

}  // namespace nolt
