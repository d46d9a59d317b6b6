#include "results/set_1d/nolt_results_1d.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

std::string base(const std::string& stem) { return (test::temp_dir() / stem).string(); }

// Reads the bytes of a set as the layout gives them, independently of the type under test.
struct RawSet {
  explicit RawSet(const std::string& b) : head(read_file(b + ".HEAD")) {
    for (const char* e : {".RA", ".RH", ".RQ", ".RS"}) blocks.push_back(read_file(b + e));
  }
  int32_t int_at(const std::string& bytes, size_t offset) const {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
  }
  float real_at(const std::string& bytes, size_t offset) const {
    float v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
  }
  std::string head;
  std::vector<std::string> blocks;
};

// A set of n nodes written as a network writes it, with `steps` stored steps whose values are
// built from the node, the column and the step.
float value_of(int32_t i, int32_t c, int32_t k) { return 100.0f * k + 10.0f * c + 0.5f * i; }

void write_set(NOLT_RESULTS_1D& set, const std::string& b, int32_t n, int32_t steps) {
  set.init_results_1d(b, n);
  set.create_result_files_1d();
  Array2<float> table(n, 3);
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t c = 1; c <= 3; ++c) table(i, c) = static_cast<float>(i * 1.5 + c);
  set.write_header_1d(table);
  for (int32_t k = 1; k <= steps; ++k) {
    set.append_header_1d(7 * k, 0.1 * k);
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t c = 1; c <= 4; ++c) set.values(i, c) = value_of(i, c, k);
    set.write_time_step_1d();
  }
}

TEST(ResultSet1D, FileSizesFollowNodesAndSteps) {
  const std::string b = base("sizes");
  NOLT_RESULTS_1D set;
  write_set(set, b, 5, 0);
  EXPECT_EQ(fs::file_size(b + ".HEAD"), 4u + 12u * 5u);
  for (const char* e : {".RA", ".RH", ".RQ", ".RS"}) EXPECT_EQ(fs::file_size(b + e), 0u);
  write_set(set, b, 5, 3);
  EXPECT_EQ(fs::file_size(b + ".HEAD"), 4u + 12u * 5u + 8u * 3u);
  for (const char* e : {".RA", ".RH", ".RQ", ".RS"}) EXPECT_EQ(fs::file_size(b + e), 3u * 4u * 5u);
  EXPECT_EQ(set.nb_steps, 3);
}

TEST(ResultSet1D, BytesFollowTheLayoutAndReadBack) {
  const std::string b = base("layout");
  const int32_t n = 4, steps = 3;
  NOLT_RESULTS_1D writer;
  write_set(writer, b, n, steps);

  const RawSet raw(b);
  EXPECT_EQ(raw.int_at(raw.head, 0), n);
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t c = 1; c <= 3; ++c)
      EXPECT_EQ(raw.real_at(raw.head, 4 + 12 * (i - 1) + 4 * (c - 1)), static_cast<float>(i * 1.5 + c));
  for (int32_t k = 1; k <= steps; ++k) {
    EXPECT_EQ(raw.int_at(raw.head, 4 + 12 * n + 8 * (k - 1)), 7 * k);
    // The time is stored in single precision.
    EXPECT_EQ(raw.real_at(raw.head, 8 + 12 * n + 8 * (k - 1)), static_cast<float>(0.1 * k));
    for (int32_t c = 1; c <= 4; ++c)
      for (int32_t i = 1; i <= n; ++i)
        EXPECT_EQ(raw.real_at(raw.blocks[c - 1], 4 * n * (k - 1) + 4 * (i - 1)), value_of(i, c, k));
  }

  NOLT_RESULTS_1D reader;
  reader.read_header_1d(b);
  EXPECT_EQ(reader.nb_nodes, n);
  EXPECT_EQ(reader.nb_steps, steps);
  EXPECT_EQ(reader.coordinates(3, 2), 6.5f);
  Array1<double> a, q, h;
  double time = -1;
  // Steps read back in any order; ".RA" into A, ".RQ" into Q, ".RH" into H.
  for (int32_t k : {3, 1, 2}) {
    reader.read_time_step_1d(k, time, a, q, h);
    EXPECT_EQ(time, static_cast<double>(static_cast<float>(0.1 * k)));
    for (int32_t i = 1; i <= n; ++i) {
      EXPECT_EQ(a(i), value_of(i, 1, k));
      EXPECT_EQ(h(i), value_of(i, 2, k));
      EXPECT_EQ(q(i), value_of(i, 3, k));
    }
  }
}

TEST(ResultSet1D, StepsOutsideTheStoredOnesGiveZeros) {
  const std::string b = base("outside");
  NOLT_RESULTS_1D writer;
  write_set(writer, b, 3, 2);
  NOLT_RESULTS_1D reader;
  reader.read_header_1d(b);
  Array1<double> a, q, h;
  for (int32_t k : {0, -4, 3}) {
    double time = 9;
    reader.read_time_step_1d(k, time, a, q, h);
    EXPECT_EQ(time, 0.0) << k;
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(a(i) + q(i) + h(i), 0.0) << k;
  }
}

TEST(ResultSet1D, CutLastRecordIsNotCounted) {
  const std::string b = base("cut");
  NOLT_RESULTS_1D writer;
  write_set(writer, b, 2, 2);
  std::string head = read_file(b + ".HEAD");
  write_file(b + ".HEAD", head.substr(0, head.size() - 3));
  NOLT_RESULTS_1D reader;
  reader.read_header_1d(b);
  EXPECT_EQ(reader.nb_steps, 1);
}

// A run cut short after a step's header record, while it appended the step's blocks: the steps
// are those whose blocks are whole in every file that is read, and they read back as written.
TEST(ResultSet1D, StepsWhoseBlocksAreCutAreNotCounted) {
  struct Case {
    const char* extension;
    int64_t cut;  // bytes taken from the end of the file
    int32_t steps;
  };
  const int32_t n = 3;
  const std::vector<Case> cases = {
      {".RA", 1, 2},         {".RH", 4 * n, 2},      {".RQ", 3 * 4 * n, 0},
      {".RH", 4 * n + 1, 1}, {".RS", 4 * n + 1, 3},  {".RA", 0, 3},
  };
  int32_t count = 0;
  for (const Case& c : cases) {
    const std::string b = base("cutblocks" + std::to_string(++count));
    NOLT_RESULTS_1D writer;
    write_set(writer, b, n, 3);
    const std::string bytes = read_file(b + c.extension);
    write_file(b + c.extension, bytes.substr(0, bytes.size() - size_t(c.cut)));
    NOLT_RESULTS_1D reader;
    reader.read_header_1d(b);
    EXPECT_EQ(reader.nb_steps, c.steps) << c.extension << " " << c.cut;
    Array1<double> a, q, h;
    double time = 0;
    for (int32_t k = 1; k <= reader.nb_steps; ++k) {
      reader.read_time_step_1d(k, time, a, q, h);
      EXPECT_EQ(time, static_cast<double>(static_cast<float>(0.1 * k)));
      for (int32_t i = 1; i <= n; ++i) {
        EXPECT_EQ(a(i), value_of(i, 1, k)) << c.extension << " " << k;
        EXPECT_EQ(h(i), value_of(i, 2, k)) << c.extension << " " << k;
        EXPECT_EQ(q(i), value_of(i, 3, k)) << c.extension << " " << k;
      }
    }
  }
}

TEST(ResultSet1D, NoNodesAndDamagedHeaders) {
  const std::string b = base("empty");
  NOLT_RESULTS_1D writer;
  write_set(writer, b, 0, 2);
  EXPECT_EQ(fs::file_size(b + ".HEAD"), 4u + 16u);
  NOLT_RESULTS_1D reader;
  reader.read_header_1d(b);
  EXPECT_EQ(reader.nb_steps, 2);
  EXPECT_EQ(reader.values.size(1), 0);
  // A node count that the file cannot hold stops instead of allocating it.
  write_file(b + ".HEAD", std::string("\xff\xff\xff\x7f", 4));
  EXPECT_THROW(reader.read_header_1d(b), ProcessStop);
  write_file(b + ".HEAD", std::string("\x01\x00", 2));
  EXPECT_THROW(reader.read_header_1d(b), ProcessStop);
}

TEST(ResultSet1D, LongNamesStayWholeBeforeTheExtension) {
  NOLT_RESULTS_1D set;
  const std::string long_name(300, 'a');
  set.init_results_1d(long_name + "   ", 1);
  EXPECT_EQ(set.name, long_name);
  EXPECT_EQ(set.file_name(".RA"), long_name + ".RA");
}

TEST(ResultSet1D, ASetDeeperThan255CharactersIsWrittenAndReadWhereItIs) {
  const fs::path folder = test::temp_dir() / std::string(200, 'a') / std::string(100, 'b');
  fs::create_directories(folder);
  const std::string b = (folder / "network1").string();
  ASSERT_GT(b.size(), 255u);
  NOLT_RESULTS_1D writer;
  write_set(writer, b, 3, 2);
  for (const char* e : {".HEAD", ".RA", ".RH", ".RQ", ".RS"}) EXPECT_TRUE(fs::exists(b + e)) << e;
  NOLT_RESULTS_1D reader;
  reader.read_header_1d(b + "  ");
  EXPECT_EQ(reader.name, b);
  EXPECT_EQ(reader.nb_nodes, 3);
  EXPECT_EQ(reader.nb_steps, 2);
  Array1<double> a, q, h;
  double time = -1;
  reader.read_time_step_1d(2, time, a, q, h);
  EXPECT_EQ(time, static_cast<double>(static_cast<float>(0.2)));
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(a(i), value_of(i, 1, 2)) << i;
    EXPECT_EQ(h(i), value_of(i, 2, 2)) << i;
    EXPECT_EQ(q(i), value_of(i, 3, 2)) << i;
  }
}

// numpy's reading of a set of n nodes: node count, node table, step records, then the four
// value files, every number on one line in that order.
std::vector<double> numpy_reading(const std::string& b) {
  const std::string script =
      "import sys, numpy as np\n"
      "b = sys.argv[1]\n"
      "head = open(b + '.HEAD', 'rb').read()\n"
      "n = int(np.frombuffer(head, '<i4', 1, 0)[0])\n"
      "table = np.frombuffer(head, '<f4', 3 * n, 4).reshape(n, 3)\n"
      "records = np.frombuffer(head, [('step', '<i4'), ('time', '<f4')], offset=4 + 12 * n)\n"
      "out = [n] + table.ravel().tolist()\n"
      "for r in records: out += [int(r['step']), float(r['time'])]\n"
      "for e in ('.RA', '.RH', '.RQ', '.RS'):\n"
      "    v = np.fromfile(b + e, '<f4').reshape(len(records), n)\n"
      "    out += v.ravel().tolist()\n"
      "print('\\n'.join(repr(float(x)) for x in out))\n";
  std::string output;
  EXPECT_EQ(run_command_capture(NOLT_PYTHON, {"-c", script, b}, output), 0) << output;
  std::istringstream in(output);
  std::vector<double> values;
  double v = 0;
  while (in >> v) values.push_back(v);
  return values;
}

TEST(ResultSet1D, RoundTripAndLayout) {
  const std::string b = base("five");
  const int32_t n = 5, steps = 3;
  NOLT_RESULTS_1D writer;
  write_set(writer, b, n, steps);
  // The layout as numpy finds it at the offsets of the format.
  std::vector<double> expected = {double(n)};
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t c = 1; c <= 3; ++c) expected.push_back(static_cast<float>(i * 1.5 + c));
  for (int32_t k = 1; k <= steps; ++k) {
    expected.push_back(7 * k);
    expected.push_back(static_cast<float>(0.1 * k));
  }
  for (int32_t c = 1; c <= 4; ++c)
    for (int32_t k = 1; k <= steps; ++k)
      for (int32_t i = 1; i <= n; ++i) expected.push_back(value_of(i, c, k));
  EXPECT_EQ(numpy_reading(b), expected);

  // Read back: every step, in any order.
  NOLT_RESULTS_1D reader;
  reader.read_header_1d(b);
  ASSERT_EQ(reader.nb_steps, steps);
  Array1<double> a, q, h;
  for (int32_t k : {2, 3, 1}) {
    double time = 0;
    reader.read_time_step_1d(k, time, a, q, h);
    EXPECT_EQ(time, double(static_cast<float>(0.1 * k)));
    for (int32_t i = 1; i <= n; ++i) {
      EXPECT_EQ(a(i), value_of(i, 1, k));
      EXPECT_EQ(h(i), value_of(i, 2, k));
      EXPECT_EQ(q(i), value_of(i, 3, k));
    }
  }

  // A header cut inside its last record counts the complete ones.
  const std::string head = read_file(b + ".HEAD");
  for (size_t cut : {1u, 4u, 7u}) {
    write_file(b + ".HEAD", head.substr(0, head.size() - cut));
    NOLT_RESULTS_1D r;
    r.read_header_1d(b);
    EXPECT_EQ(r.nb_steps, steps - 1) << cut;
  }

  // A set without nodes: 4 bytes, then the step records; empty blocks.
  const std::string e = base("none");
  NOLT_RESULTS_1D empty;
  write_set(empty, e, 0, 2);
  EXPECT_EQ(numpy_reading(e), (std::vector<double>{0, 7, double(0.1f), 14, double(0.2f)}));
  NOLT_RESULTS_1D r;
  r.read_header_1d(e);
  EXPECT_EQ(r.nb_nodes, 0);
  EXPECT_EQ(r.nb_steps, 2);
  double time = 0;
  r.read_time_step_1d(2, time, a, q, h);
  EXPECT_EQ(time, double(0.2f));
}

TEST(ResultSet1D, PositionsBeyondTwoGigabytes) {
  // 10^5 nodes: the block of step 5371 starts at 4 * 10^5 * 5370 bytes, past 2^31. The files
  // are lengthened with holes up to that step, which is then written as a network writes it.
  const std::string b = base("large");
  const int32_t n = 100000;
  const int32_t k = 5371;
  NOLT_RESULTS_1D writer;
  writer.init_results_1d(b, n);
  writer.create_result_files_1d();
  Array2<float> table(n, 3);
  writer.write_header_1d(table);
  const int64_t block_start = 4 * int64_t(n) * (k - 1);
  ASSERT_GT(block_start, int64_t(1) << 31);
  fs::resize_file(b + ".HEAD", 4 + 12 * uint64_t(n) + 8 * uint64_t(k - 1));
  for (const char* e : {".RA", ".RH", ".RQ", ".RS"}) fs::resize_file(b + e, uint64_t(block_start));
  writer.append_header_1d(k, 4321.5);
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t c = 1; c <= 4; ++c) writer.values(i, c) = value_of(i, c, 2);
  writer.write_time_step_1d();
  EXPECT_EQ(fs::file_size(b + ".RQ"), uint64_t(block_start) + 4 * uint64_t(n));

  NOLT_RESULTS_1D reader;
  reader.read_header_1d(b);
  ASSERT_EQ(reader.nb_steps, k);
  Array1<double> a, q, h;
  double time = 0;
  reader.read_time_step_1d(k, time, a, q, h);
  EXPECT_EQ(time, 4321.5);
  for (int32_t i : {1, 2, n / 2, n}) {
    EXPECT_EQ(a(i), value_of(i, 1, 2)) << i;
    EXPECT_EQ(h(i), value_of(i, 2, 2)) << i;
    EXPECT_EQ(q(i), value_of(i, 3, 2)) << i;
  }
  // A step in the holes reads zeros from the files.
  reader.read_time_step_1d(k - 1, time, a, q, h);
  EXPECT_EQ(time, 0.0);
  EXPECT_EQ(a(n), 0.0);
  for (const char* e : {".HEAD", ".RA", ".RH", ".RQ", ".RS"}) fs::remove(b + e);
}

}  // namespace
}  // namespace nolt
