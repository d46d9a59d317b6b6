#include "results/set_2d/nolt_results.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "results/set_2d/record_files.hpp"
#include "results/set_2d/result_set_test_support.hpp"
#include "test_support.hpp"

// The largest allocation of this program while `watching_allocations` is set: a read of a file
// whose counts claim more than it holds must stop before it allocates for them.
namespace {
std::atomic<bool> watching_allocations{false};
std::atomic<size_t> largest_allocation{0};
}  // namespace

// Out of line, so that the compiler does not take the free of a pointer from this `new` for a
// mismatch.
[[gnu::noinline]] void* operator new(size_t bytes) {
  if (watching_allocations.load(std::memory_order_relaxed)) {
    size_t seen = largest_allocation.load();
    while (bytes > seen && !largest_allocation.compare_exchange_weak(seen, bytes)) {
    }
  }
  if (void* p = std::malloc(bytes > 0 ? bytes : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }
// The library's temporary buffers (std::stable_sort's among them) take the nothrow form: it
// draws from the same heap, so that the frees above match it under the address sanitizer too.
[[gnu::noinline]] void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
  return std::malloc(bytes > 0 ? bytes : 1);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace nolt {
namespace {

using test::read_file;
using test::write_file;

using test::path;
// One 3 x 2 block, three stored steps with one, two and no wet cell.
test::SetLayout small_layout() {
  test::SetLayout layout;
  layout.grids = {{3, 2, 0.5f, 0.25f, 10.0f, 20.0f}};
  layout.translation = {1000.5, -250.25};
  return layout;
}

std::vector<test::StoredStep> three_steps() {
  return {{10, 0.5, {{{2, 1, 1.5, 0.1, 0.2}}}},
          {20, 1.5, {{{1, 2, 2.5, 0.3, 0.4}, {3, 1, 3.5, 0.5, 0.6}}}},
          {30, 2.5, {{}}}};
}

TEST(ResultHeader, ThreeStepsLieAtTheirByteOffsets) {
  NOLT_RESULTS set;
  test::write_result_set(set, path("bloc1"), small_layout(), three_steps());
  const std::string head = read_file(path("bloc1.HEAD"));
  // General header, then steps of 106 words from word 598; the last block record ends 13 words
  // into its place: (598 + 2 * 106 + 56 + 13) * 4.
  ASSERT_EQ(head.size(), 3516u);
  EXPECT_EQ(test::value_at<int32_t>(head, 0), 598);
  EXPECT_EQ(test::value_at<int32_t>(head, 4), 56);
  EXPECT_EQ(test::value_at<int32_t>(head, 8), 0);
  EXPECT_EQ(test::value_at<int32_t>(head, 12), 1);
  EXPECT_EQ(test::value_at<int32_t>(head, 16), 50);
  EXPECT_EQ(test::value_at<double>(head, 20), 1000.5);
  EXPECT_EQ(test::value_at<double>(head, 28), -250.25);
  EXPECT_EQ(test::value_at<int32_t>(head, 36), 4);
  // Step 2 at word 598 + 106 = 704, its block record 56 words later.
  EXPECT_EQ(test::value_at<int32_t>(head, 2816), 20);
  EXPECT_EQ(test::value_at<double>(head, 2820), 1.5);
  const size_t b = 2816 + 224;
  // Step 1 took records 1 (rows) and 2 (starts) of ".RCSR" and record 1 of the value files.
  const int32_t expected[7] = {2, 1000, 3, 1000, 2, 3, 2};
  for (int w = 0; w < 7; ++w) EXPECT_EQ(test::value_at<int32_t>(head, b + 4 * w), expected[w]) << w;
  EXPECT_EQ(test::value_at<float>(head, b + 28), 0.5f);
  EXPECT_EQ(test::value_at<float>(head, b + 32), 0.25f);
  EXPECT_EQ(test::value_at<float>(head, b + 36), 10.0f);
  EXPECT_EQ(test::value_at<float>(head, b + 40), 20.0f);
  EXPECT_EQ(test::value_at<int32_t>(head, b + 44), 1);
  EXPECT_EQ(test::value_at<int32_t>(head, b + 48), 1);

  NOLT_RESULTS reader;
  reader.init_result_object(path("bloc1"), 1);
  EXPECT_EQ(reader.count_result_steps(), 3);
  reader.read_result_step(2);
  EXPECT_EQ(reader.current.step_number, 20);
  EXPECT_EQ(reader.current.get_step_time(), 1.5);
  EXPECT_EQ(reader.current.step_position, 2817);
  const NOLT_RESULT_BLOCK& block = reader.current.blocks(1);
  EXPECT_EQ(block.record_position, 3041);
  EXPECT_EQ(block.index, 1);
  EXPECT_EQ(block.value_count, 2);
  EXPECT_EQ(block.structure_record, 3);
  EXPECT_EQ(reader.header.translation_x, 1000.5);
  EXPECT_EQ(reader.header.step_stride, 106);
  EXPECT_EQ(reader.current_step, 2);
}

TEST(ResultHeader, StepCountFollowsTheFileAsItGrows) {
  NOLT_RESULTS set;
  test::write_result_set(set, path("run"), small_layout(), {});
  NOLT_RESULTS reader;
  reader.init_result_object(path("run"), 1);
  // The general header alone (40 bytes) holds no step yet.
  EXPECT_EQ(std::filesystem::file_size(path("run.HEAD")), 40u);
  EXPECT_EQ(reader.count_result_steps(), 0);
  // A step record without its block record is not yet a stored step.
  set.current.write_step_header_record(1, 0.25);
  EXPECT_EQ(reader.count_result_steps(), 0);
  set.current.blocks(1).write_block_header_record();
  EXPECT_EQ(reader.count_result_steps(), 1);
  // With three blocks, a step counts once its third block record is written.
  test::SetLayout three = small_layout();
  three.grids.resize(3, three.grids[0]);
  NOLT_RESULTS wide;
  test::write_result_set(wide, path("three"), three, {});
  NOLT_RESULTS wide_reader;
  wide_reader.init_result_object(path("three"), 1);
  wide.current.write_step_header_record(1, 0.25);
  wide.current.blocks(1).write_block_header_record();
  wide.current.blocks(2).write_block_header_record();
  EXPECT_EQ(wide_reader.count_result_steps(), 0);
  wide.current.blocks(3).write_block_header_record();
  EXPECT_EQ(wide_reader.count_result_steps(), 1);
  // Empty or absent header files hold no step; reading a step then leaves the object alone.
  write_file(path("empty.HEAD"), "");
  NOLT_RESULTS empty;
  empty.init_result_object(path("empty"), 1);
  empty.current_step = 7;
  EXPECT_EQ(empty.count_result_steps(), 0);
  empty.read_result_step(1);
  EXPECT_EQ(empty.current_step, 7);
  NOLT_RESULTS absent;
  absent.init_result_object(path("absent"), 1);
  EXPECT_EQ(absent.count_result_steps(), 0);
}

TEST(ResultHeader, ReadBackFollowsTheFileNotTheWriter) {
  // Precision 0 in the file reads as 4; two extra step records widen the stride by 20 words.
  NOLT_RESULTS set;
  set.init_result_object(path("wide"), 2, std::array<double, 2>{3.0, 4.0});
  set.header.extra_step_records = 2;
  set.header.step_stride += 20;
  set.header.precision = 0;
  set.allocate_result_blocks(1000, 500);
  set.current.blocks(1).set_block_result_geometry(4, 5, 1.0f, 1.0f, 0.0f, 0.0f);
  set.current.blocks(2).set_block_result_geometry(6, 7, 2.0f, 2.0f, 8.0f, 9.0f);
  set.write_result_header();
  for (int32_t s = 1; s <= 2; ++s) {
    set.current.write_step_header_record(100 + s, 10.0 * s);
    set.current.blocks(1).write_block_header_record();
    set.current.blocks(2).write_block_header_record();
  }
  NOLT_RESULTS reader;
  reader.init_result_object(path("wide"), 1);
  EXPECT_EQ(reader.count_result_steps(), 2);
  EXPECT_EQ(reader.header.precision, 4);
  EXPECT_EQ(reader.header.step_stride, 2 * 50 + 56 + 20);
  EXPECT_EQ(reader.header.block_count, 2);
  EXPECT_EQ(reader.header.extra_step_records, 2);
  EXPECT_EQ(reader.header.translation_y, 4.0);
  reader.read_result_step(2);
  EXPECT_EQ(reader.current.step_number, 102);
  EXPECT_EQ(reader.current.time, 20.0);
  ASSERT_EQ(reader.current.blocks.size(), 2);
  const NOLT_RESULT_BLOCK& b2 = reader.current.blocks(2);
  EXPECT_EQ(b2.nx, 6);
  EXPECT_EQ(b2.ny, 7);
  EXPECT_EQ(b2.origin_y, 9.0f);
  EXPECT_EQ(b2.structure_record_length, 500);
  // Geometry written before any value: the records and the count read as 1.
  EXPECT_EQ(b2.value_record, 1);
  EXPECT_EQ(b2.structure_record, 1);
  EXPECT_EQ(b2.value_count, 1);
  EXPECT_EQ(b2.spare_1, 1);
  EXPECT_EQ(b2.spare_2, 1);
  EXPECT_EQ(b2.index, 2);
  EXPECT_EQ(b2.step, &reader.current);
  EXPECT_EQ(reader.current.results, &reader);
}

TEST(ResultPair, NamesAreCleanedAndBothHeadersRead) {
  NOLT_RESULTS run;
  test::write_result_set(run, path("run"), small_layout(), three_steps());
  test::SetLayout two_blocks;
  two_blocks.grids = {{3, 2, 0.5f, 0.25f, 10.0f, 20.0f}, {4, 4, 1.0f, 1.0f, 0.0f, 0.0f}};
  two_blocks.precision = 8;
  NOLT_RESULTS reference;
  test::write_result_set(reference, path("reference"), two_blocks,
                         {{10, 0.5, {{{2, 1, 1.5, 0.1, 0.2}}, {}}}});

  NOLT_RESULTS_PAIR pair;
  init_result_from_names(pair, "  '" + path("run") + "'  ", "\"" + path("reference") + "\"\t");
  EXPECT_EQ(pair.first_name, path("run"));
  EXPECT_EQ(pair.second_name, path("reference"));
  // Each set reads what its own header says, whatever the pair was set up with.
  EXPECT_EQ(pair.first_result.header.block_count, 1);
  EXPECT_EQ(pair.first_result.header.translation_x, 1000.5);
  EXPECT_EQ(pair.first_result.count_result_steps(), 3);
  EXPECT_EQ(pair.second_result.header.block_count, 2);
  EXPECT_EQ(pair.second_result.header.precision, 8);
  EXPECT_EQ(pair.second_result.count_result_steps(), 1);

  // Names are texts of 255 characters; a missing header stops naming its file.
  NOLT_RESULTS_PAIR missing;
  const std::string long_name = path("run") + std::string(300, 'x');
  try {
    init_result_from_names(missing, long_name, path("reference"));
    FAIL() << "a missing header must stop";
  } catch (const ProcessStop& s) {
    EXPECT_NE(std::string(s.what()).find(long_name.substr(0, 255)), std::string::npos) << s.what();
  }
  EXPECT_EQ(missing.first_name, long_name.substr(0, 255));
}

TEST(ResultHeader, DamagedHeadersStopNamingTheFile) {
  const auto header_with = [](int32_t header_words, int32_t step_words, int32_t blocks,
                              int32_t block_words) {
    const int32_t words[10] = {header_words, step_words, 0, blocks, block_words, 0, 0, 0, 0, 4};
    return std::string(reinterpret_cast<const char*>(words), sizeof words);
  };
  const std::string cases[] = {
      header_with(598, 56, -1, 50),               // negative block count
      header_with(598, 0, 0, 50),                 // a step of no word
      header_with(598, 56, 1000000, 50),          // far more blocks than any model writes
      header_with(598, 56, 90000, 30000),         // a stride beyond 32-bit words
      header_with(-3, 56, 1, 50),                 // negative header length
      header_with(10, 3, 65536, 0),               // block records laid over one another
      header_with(10, 2, 1, 13),                  // a step record without room for its time
      header_with(598, 56, 1, 50).substr(0, 20),  // cut inside the general header
  };
  for (const std::string& bytes : cases) {
    write_file(path("bad.HEAD"), bytes);
    NOLT_RESULTS reader;
    reader.init_result_object(path("bad"), 1);
    try {
      reader.count_result_steps();
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& s) {
      EXPECT_NE(s.message().find("bad.HEAD"), std::string::npos) << s.message();
    }
  }
  // A step beyond the stored ones reads past the end of the file.
  NOLT_RESULTS set;
  test::write_result_set(set, path("bloc1"), small_layout(), three_steps());
  NOLT_RESULTS reader;
  reader.init_result_object(path("bloc1"), 1);
  EXPECT_THROW(reader.read_result_step(5), ProcessStop);
}

// A host that opens result sets one after the other (a viewer, a study over many runs) keeps
// nothing of the sets it has released.
TEST(ResultSet, OpeningAndReleasingASetAgainAndAgainKeepsNoMemory) {
  if (test::freed_memory_is_held) GTEST_SKIP() << "the sanitizer holds freed memory";
  const std::string name = path("bloc1");
  test::write_two_block_set(name);
  EXPECT_TRUE(test::keeps_resident_size([&](int32_t k) {
    NOLT_RESULTS set;
    set.init_result_object(name, 1);
    EXPECT_EQ(set.count_result_steps(), 3);
    set.read_result_step(k % 3 + 1);
    for (NOLT_RESULT_BLOCK& block : set.current.blocks) {
      block.read_csr_structure();
      for (const int32_t code : {1, 2, 13}) {
        set.read_code = code;
        block.read_block_step_values();
        block.read_block_values_by_code();
      }
    }
  }));
}

// Counts read from a file that claim more than the files hold: the read stops naming the file
// and what it does not hold, before it allocates for them.
TEST(ResultFiles, CountsBeyondWhatTheFilesHoldStopBeforeAnythingIsMade) {
  NOLT_RESULTS set;
  test::write_result_set(set, path("bloc1"), small_layout(), three_steps());
  const std::string sound = read_file(path("bloc1.HEAD"));
  // Words of the block record of step 1 (word 598 + 56): its stored cells and grid.
  constexpr size_t cells = 2616 + 16, nx = 2616 + 20, ny = 2616 + 24;
  enum Read { step_only, structure, compressed };
  using Words = std::vector<std::pair<size_t, int32_t>>;  // header words changed, at byte offsets
  struct Case {
    Words words;
    int32_t step;
    Read read;
    std::string file;   // named by the stop
    std::string field;  // what it does not hold, in the stop's words
  };
  // 10^7 stored cells on a grid that has room for them; 10^7 + 1 column starts.
  const Words many_cells = {{cells, 10000000}, {nx, 4000}, {ny, 4000}};
  const Words many_columns = {{nx, 1}, {ny, 10000000}};
  const Case cases[] = {
      // 100000 block records in a file of three steps of one block.
      {{{12, 100000}}, 1, step_only, "bloc1.HEAD", "of 100000 blocks"},
      // A step record of 10^7 words.
      {{{4, 10000000}}, 1, step_only, "bloc1.HEAD", "(10000050 words each), not step 1"},
      {{}, 4, step_only, "bloc1.HEAD", "holds 3 stored steps"},
      {many_cells, 1, structure, "bloc1.RCSR", "the 10000000 stored cells of block 1"},
      {many_columns, 1, structure, "bloc1.RCSR", "the 10000001 column starts of block 1"},
      {many_cells, 1, compressed, "bloc1.RH", "the 10000000 values of block 1"},
  };
  for (const Case& c : cases) {
    std::string head = sound;
    for (const auto& [at, value] : c.words) std::memcpy(head.data() + at, &value, 4);
    write_file(path("bloc1.HEAD"), head);
    NOLT_RESULTS reader;
    reader.init_result_object(path("bloc1"), 1);
    reader.read_code = 1;
    largest_allocation = 0;
    watching_allocations = true;
    try {
      reader.read_result_step(c.step);
      if (c.read == structure) reader.current.blocks(1).read_csr_structure();
      if (c.read == compressed) reader.current.blocks(1).read_block_values_by_code();
      ADD_FAILURE() << "no stop: " << c.field;
    } catch (const ProcessStop& s) {
      EXPECT_NE(s.message().find(path(c.file)), std::string::npos) << s.message();
      EXPECT_NE(s.message().find(c.field), std::string::npos) << s.message();
    }
    watching_allocations = false;
    EXPECT_LT(largest_allocation.load(), 65536u) << c.field;
  }
}

TEST(ResultHeader, BlockArrayHeaderRoundsSizesToFourDecimals) {
  NOLT_RESULTS set;
  set.init_result_object("x", 1, std::array<double, 2>{5.0, 6.0});
  NOLT_RESULT_BLOCK& b = set.current.blocks(1);
  b.set_block_result_geometry(7, 8, 0.12345678f, 2.00004f, 1.5f, -2.5f);
  const HEADER_NOLT_ARRAY h = b.get_block_array_header();
  EXPECT_EQ(h.nbx, 7);
  EXPECT_EQ(h.nby, 8);
  EXPECT_EQ(h.dx, 0.1235);
  EXPECT_EQ(h.dy, 2.0);
  EXPECT_EQ(h.origx, 1.5);
  EXPECT_EQ(h.origy, -2.5);
  EXPECT_EQ(h.translx, 5.0);
  EXPECT_EQ(h.transly, 6.0);
  EXPECT_EQ(h.nbz, 0);
}

TEST(ResultFiles, CreationEmptiesTheFilesAndTurbulenceFilesOnlyWhenAsked) {
  const std::string name = path("t");
  write_file(name + ".RH", "old");
  NOLT_RESULTS plain;
  plain.init_result_object(name, 1);
  plain.create_result_files_2d();
  for (const char* s : {".RCSR", ".RH", ".RUH", ".RVH"}) {
    ASSERT_TRUE(std::filesystem::exists(name + s)) << s;
    EXPECT_EQ(std::filesystem::file_size(name + s), 0u) << s;
  }
  EXPECT_FALSE(std::filesystem::exists(name + ".RTK"));
  EXPECT_FALSE(std::filesystem::exists(name + ".RTE"));
  // A turbulence file of an earlier run is emptied, the other one not made.
  write_file(name + ".RTK", "stale");
  plain.create_result_files_2d();
  EXPECT_EQ(std::filesystem::file_size(name + ".RTK"), 0u);
  EXPECT_FALSE(std::filesystem::exists(name + ".RTE"));
  // NoltDll takes no turbulence flag.
  set_library_variant(LibraryVariant::nolt_dll);
  NOLT_RESULTS flagless;
  flagless.init_result_object(name, 1, std::nullopt, std::nullopt, 1);
  set_library_variant(LibraryVariant::unset);
  flagless.create_result_files_2d();
  EXPECT_FALSE(std::filesystem::exists(name + ".RTE"));
  NOLT_RESULTS turbulent;
  turbulent.init_result_object(name, 1, std::nullopt, std::nullopt, 1);
  turbulent.create_result_files_2d();
  EXPECT_TRUE(std::filesystem::exists(name + ".RTE"));
  // Deletion takes the value files and leaves the header and structure.
  write_file(name + ".HEAD", "h");
  turbulent.delete_result_value_files();
  for (const char* s : {".RH", ".RUH", ".RVH", ".RTE", ".RTK"}) {
    EXPECT_FALSE(std::filesystem::exists(name + s)) << s;
  }
  EXPECT_TRUE(std::filesystem::exists(name + ".HEAD"));
  EXPECT_TRUE(std::filesystem::exists(name + ".RCSR"));
}

TEST(ResultFiles, NamesMatchInAnyLetterCase) {
  write_file(path("Bloc1.HEAD"), "x");
  EXPECT_EQ(find_file_any_case(path("bloc1.head")), path("Bloc1.HEAD"));
  EXPECT_EQ(find_file_any_case(path("BLOC1.HEAD")), path("Bloc1.HEAD"));
  EXPECT_EQ(result_file_size(path("bloc1.Head")), 1);
  EXPECT_EQ(find_file_any_case(path("bloc2.head")), "");
  EXPECT_EQ(result_file_size(path("bloc2.head")), -1);
  // A folder of that name is not a file.
  std::filesystem::create_directory(path("dir.head"));
  EXPECT_FALSE(result_file_exists(path("DIR.HEAD")));
  // A relative name is looked up in the current folder (the test's own).
  EXPECT_EQ(find_file_any_case("BLOC1.head"), "Bloc1.HEAD");
}

TEST(ResultFiles, RecordsFollowTheCeilingRule) {
  struct Case {
    int32_t record;
    int64_t bytes;
    int32_t expected;
  };
  const Case cases[] = {{41, 2400, 44}, {1, 1000, 2}, {1, 1001, 3},
                        {7, 0, 7},      {7, -4, 7},   {1, 4, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(next_record_after(c.record, c.bytes, 1000), c.expected) << c.record << " " << c.bytes;
  }
}

// A step whose discharges fail after its block record is written is taken back out: the header
// counts the two whole steps again, and the file ends where the third step's record begins.
TEST(ResultSet, AStepCutShortAfterItsBlockRecordLeavesTheHeader) {
  NOLT_RESULTS set;
  set.init_result_object("cut", 1);
  set.allocate_result_blocks(result_record_length, result_record_length);
  NOLT_RESULT_BLOCK& block = set.current.blocks(1);
  block.set_block_result_geometry(2, 1, 1.0f, 1.0f, 0.0f, 0.0f);
  set.write_result_header();
  set.create_result_files_2d();
  const std::vector<int32_t> rows = {1}, starts = {1, 2, 2};
  for (int32_t s = 1; s <= 3; ++s) {
    set.current.write_step_header_record(s, 10.0 * s);
    block.write_csr_structure(rows, starts, 1, 3);
    block.write_block_step_values(std::vector<double>{1.0 * s}, 1, result_code_depth, false);
    block.write_block_header_record();
  }
  NOLT_RESULTS reader;
  reader.init_result_object("cut", 1);
  EXPECT_EQ(reader.count_result_steps(), 3);
  set.current.drop_unfinished_step();
  EXPECT_EQ(set.current.steps_written, 2);
  EXPECT_EQ(reader.count_result_steps(), 2);
  EXPECT_EQ(int64_t(std::filesystem::file_size("cut.HEAD")), step_record_offset(set.header, 3));
}

// A step written a run of cells at a time makes the files of the step written whole, byte for
// byte, at both precisions: 160,000 cells fill two runs and part of a third, and the second step
// starts at the records the first one's runs moved on to.
TEST(ResultSet, StepsWrittenInRunsMatchStepsWrittenWhole) {
  constexpr int32_t nx = 400, ny = 400, n = nx * ny;
  std::vector<int32_t> rows(n), starts(ny + 1);
  std::vector<double> h(n), qx(n);
  for (int32_t k = 0; k < n; ++k) {
    rows[static_cast<size_t>(k)] = k % nx + 1;
    h[static_cast<size_t>(k)] = 0.1 + k / 7.0;  // fractions a float rounds
    qx[static_cast<size_t>(k)] = -1.0 / (k + 3.0);
  }
  for (int32_t j = 0; j <= ny; ++j) starts[static_cast<size_t>(j)] = j * nx + 1;
  for (const int32_t precision : {4, 8}) {
    for (const bool in_runs : {false, true}) {
      NOLT_RESULTS set;
      set.init_result_object(in_runs ? "runs" : "whole", 1, std::nullopt, precision);
      set.allocate_result_blocks(result_record_length, result_record_length);
      NOLT_RESULT_BLOCK& block = set.current.blocks(1);
      block.set_block_result_geometry(nx, ny, 1.0f, 1.0f, 0.0f, 0.0f);
      set.write_result_header();
      set.create_result_files_2d();
      for (int32_t s = 1; s <= 2; ++s) {
        set.current.write_step_header_record(s, 10.0 * s);
        const auto copy = [](const auto& from) {
          return [&from](int64_t first, auto run) {
            std::copy_n(from.begin() + first, run.size(), run.begin());
          };
        };
        if (in_runs) {
          block.write_csr_structure_in_runs(n, starts, ny + 1, copy(rows));
          block.write_block_step_values_in_runs(n, result_code_depth, false, copy(h));
          block.write_block_step_values_in_runs(n, result_code_discharge_x, true, copy(qx));
        } else {
          block.write_csr_structure(rows, starts, n, ny + 1);
          block.write_block_step_values(h, n, result_code_depth, false);
          block.write_block_step_values(qx, n, result_code_discharge_x, true);
        }
        block.write_block_header_record();
      }
    }
    for (const char* suffix : {".HEAD", ".RCSR", ".RH", ".RUH"}) {
      const std::string whole = test::read_file(std::string("whole") + suffix);
      EXPECT_FALSE(whole.empty()) << precision << suffix;
      EXPECT_TRUE(whole == test::read_file(std::string("runs") + suffix)) << precision << suffix;
    }
  }
}

}  // namespace
}  // namespace nolt
