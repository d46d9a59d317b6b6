#include "network_studies/spill/chamber_spill.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// A network name in the test's folder whose spill folder exists.
std::string spill_network(const std::string& name) {
  const fs::path base = test::temp_dir() / name;
  fs::create_directories(base.string() + "Mem_Dir_Prev_Chmbrs");
  return base.string();
}

Array2<double> matrix(const std::vector<std::vector<double>>& rows) {
  Array2<double> m(static_cast<int64_t>(rows.size()), static_cast<int64_t>(rows[0].size()));
  for (size_t q = 0; q < rows.size(); ++q) {
    for (size_t k = 0; k < rows[q].size(); ++k) m(q + 1, k + 1) = rows[q][k];
  }
  return m;
}

// The path the file layer opens for a name (its backslashes are separators here).
std::string on_disk(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

// `solved`: the configurations that solved (every one when empty).
void write_all(std::string_view name, const Array2<double>& results, int32_t method,
               const std::vector<char>& solved = {}) {
  const auto n = static_cast<int32_t>(results.size(2));
  CHAMBER_SPILL_WRITER writer(name, static_cast<int32_t>(results.size(1)), method, n);
  for (int32_t k = 1; k <= n; ++k) {
    writer.write_configuration(results, k, solved.empty() || solved[static_cast<size_t>(k - 1)]);
  }
}

TEST(ChamberSpill, NamesCarryMethodCountAndChamberWithoutLeadingZeros) {
  EXPECT_EQ(chamber_spill_file_name("DischEucl_Option_Steady", 1, 200, 10),
            "DischEucl_Option_SteadyMem_Dir_Prev_Chmbrs\\1_200_swap_10.bin");
  EXPECT_EQ(chamber_spill_file_name(" DischEucl_Option_Steady ", 1, 200, 7),
            "DischEucl_Option_SteadyMem_Dir_Prev_Chmbrs\\1_200_swap_7.bin");
  NETWORK_BERNOULLI n;
  n.directory = "nets/DischEucl_Option_Steady/";
  EXPECT_EQ(study_network_name(n), "nets/DischEucl_Option_Steady");
}

// Three configurations of two chambers, the second of which did not solve: 87 bytes per
// file, record by record as the layout gives it (the second flagged 0), and the reread gives
// the matrix and the flags back.
TEST(ChamberSpill, RecordsAreWrittenWholeAndReadBack) {
  const std::string name = spill_network("net_a");
  const Array2<double> results = matrix({{0.5, 0.6, 0.7}, {1.5, 1.6, 1.7}});
  ConsoleCapture quiet;
  write_all(name, results, 1, {1, 0, 1});
  for (int32_t q = 1; q <= 2; ++q) {
    const std::string bytes = test::read_file(on_disk(chamber_spill_file_name(name, 1, 3, q)));
    ASSERT_EQ(bytes.size(), 87u);
    for (int32_t k = 0; k < 3; ++k) {
      const char* r = bytes.data() + 29 * k;
      int32_t id = 0, rows = 0, columns = 0;
      double value = 0.0, second = 1.0;
      std::memcpy(&id, r, 4);
      std::memcpy(&rows, r + 5, 4);
      std::memcpy(&columns, r + 9, 4);
      std::memcpy(&value, r + 13, 8);
      std::memcpy(&second, r + 21, 8);
      EXPECT_EQ(id, q);
      EXPECT_EQ(r[4], k == 1 ? 0 : 1);
      EXPECT_EQ(rows, 1);
      EXPECT_EQ(columns, 2);
      EXPECT_EQ(value, results(q, k + 1));
      EXPECT_EQ(second, 0.0);
    }
  }
  Array2<double> read;
  std::vector<char> solved;
  read_chamber_spill_files(name, 2, read, 1, 3, &solved);
  ASSERT_EQ(read.size(1), 2);
  ASSERT_EQ(read.size(2), 3);
  for (int32_t q = 1; q <= 2; ++q) {
    for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(read(q, k), results(q, k));
  }
  EXPECT_EQ(solved, (std::vector<char>{1, 0, 1}));
}

// A second run of the same N replaces the files; another N writes beside them.
TEST(ChamberSpill, SameCountReplacesOtherCountWritesBeside) {
  const std::string name = spill_network("net_b");
  ConsoleCapture quiet;
  write_all(name, matrix({{1.0, 2.0}}), 3);
  write_all(name, matrix({{5.0, 6.0}}), 3);
  write_all(name, matrix({{7.0, 8.0, 9.0}}), 3);
  Array2<double> read;
  read_chamber_spill_files(name, 1, read, 3, 2);
  EXPECT_EQ(read(1, 1), 5.0);
  EXPECT_EQ(read(1, 2), 6.0);
  read_chamber_spill_files(name, 1, read, 3, 3);
  EXPECT_EQ(read(1, 3), 9.0);
}

TEST(ChamberSpill, NoConfigurationWritesEmptyFiles) {
  const std::string name = spill_network("net_c");
  ConsoleCapture quiet;
  { CHAMBER_SPILL_WRITER writer(name, 2, 1, 0); }
  for (int32_t q = 1; q <= 2; ++q) {
    ASSERT_TRUE(fs::exists(on_disk(chamber_spill_file_name(name, 1, 0, q))));
    EXPECT_EQ(fs::file_size(on_disk(chamber_spill_file_name(name, 1, 0, q))), 0u);
  }
  Array2<double> read;
  read_chamber_spill_files(name, 2, read, 1, 0);
  EXPECT_EQ(read.size(2), 0);
}

// The failures: a missing folder, a missing file, a file of fewer records than N, a cut
// record.
TEST(ChamberSpill, MissingOrShortFilesStopWithTheirCounts) {
  ConsoleCapture quiet;
  const std::string missing = (test::temp_dir() / "nowhere").string();
  EXPECT_THROW(CHAMBER_SPILL_WRITER(missing, 1, 1, 2), ProcessStop);
  Array2<double> read;
  EXPECT_THROW(read_chamber_spill_files(missing, 1, read, 1, 2), ProcessStop);

  const std::string name = spill_network("net_d");
  write_all(name, matrix({{1.0, 2.0}}), 1);
  fs::rename(on_disk(chamber_spill_file_name(name, 1, 2, 1)),
             on_disk(chamber_spill_file_name(name, 1, 5, 1)));
  try {
    read_chamber_spill_files(name, 1, read, 1, 5);
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop&) {
    EXPECT_NE(quiet.text().find("holds 2 records where 5 are expected"), std::string::npos)
        << quiet.text();
  }
  const std::string cut = on_disk(chamber_spill_file_name(name, 1, 5, 1));
  fs::resize_file(cut, 29 * 2 - 3);
  EXPECT_THROW(read_chamber_spill_files(name, 1, read, 1, 5), ProcessStop);
}

TEST(ChamberSpill, DecoderRefusesOtherRecordShapes) {
  std::vector<double> values;
  int64_t records = 0;
  EXPECT_TRUE(decode_chamber_spill_records("", values, records));
  EXPECT_EQ(records, 0);
  std::string record(29, '\0');
  const int32_t two_rows = 2, columns = 2;
  std::memcpy(record.data() + 5, &two_rows, 4);
  std::memcpy(record.data() + 9, &columns, 4);
  EXPECT_FALSE(decode_chamber_spill_records(record, values, records));
}

}  // namespace
}  // namespace nolt
