// Stored cells and values of blocks: the record layout of the structure and value files and
// the quantities of each read code.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "core/variant/library_variant.hpp"
#include "results/set_2d/nolt_results.hpp"
#include "results/set_2d/result_set_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::StoredCell;

using test::path;
// Reads stored step `n` of the set and the structure of block `b`; returns the block.
NOLT_RESULT_BLOCK& load(NOLT_RESULTS& reader, const std::string& name, int32_t n, int32_t b = 1) {
  reader.init_result_object(name, 1);
  reader.read_result_step(n);
  NOLT_RESULT_BLOCK& block = reader.current.blocks(b);
  block.read_csr_structure();
  return block;
}

std::vector<float> dense(const Array2<float>& a) { return {a.begin(), a.end()}; }

// Writes n values of a file that no writer makes (".RHC", ".RLSET") at a record.
void write_values(const std::string& file, int32_t record, const std::vector<float>& v) {
  std::string bytes(size_t(record - 1) * 1000, '\0');
  bytes.append(reinterpret_cast<const char*>(v.data()), v.size() * 4);
  test::write_file(file, bytes);
}

TEST(BlockStructure, TwoHundredFiftyCellsFillOneRecordAndBlocksTakeConsecutivePieces) {
  // Block 1: 250 wet cells on a 25 x 10 grid (rows fill record 1 exactly, column starts on
  // record 2); block 2: 3 cells on a 4 x 2 grid.
  test::SetLayout layout;
  layout.grids = {{25, 10, 1.0f, 1.0f, 0.0f, 0.0f}, {4, 2, 2.0f, 2.0f, 50.0f, 0.0f}};
  test::StoredStep step{1, 1.0, {{}, {}}};
  for (int32_t j = 1; j <= 10; ++j) {
    for (int32_t i = 1; i <= 25; ++i) step.blocks[0].push_back({i, j, 0.01 * (i + 25 * (j - 1))});
  }
  step.blocks[1] = {{4, 2, 7.0, 1.0, 2.0}, {1, 1, 5.0, 3.0, 4.0}, {2, 1, 6.0, 5.0, 6.0}};
  NOLT_RESULTS set;
  test::write_result_set(set, path("bloc1"), layout, {step, step});

  NOLT_RESULTS reader;
  reader.init_result_object(path("bloc1"), 1);
  reader.read_result_step(1);
  const NOLT_RESULT_BLOCK& b1 = reader.current.blocks(1);
  const NOLT_RESULT_BLOCK& b2 = reader.current.blocks(2);
  EXPECT_EQ(b1.structure_record, 1);
  EXPECT_EQ(b1.value_record, 1);
  // Block 1's column starts (11 words) take record 2; its 250 values records 1 (1000 bytes).
  EXPECT_EQ(b2.structure_record, 3);
  EXPECT_EQ(b2.value_record, 2);
  reader.read_result_step(2);
  EXPECT_EQ(reader.current.blocks(1).structure_record, 5);
  EXPECT_EQ(reader.current.blocks(1).value_record, 3);

  const std::string csr = test::read_file(path("bloc1.RCSR"));
  EXPECT_EQ(test::value_at<int32_t>(csr, 0), 1);
  EXPECT_EQ(test::value_at<int32_t>(csr, 996), 25);    // the 250th row index ends record 1
  EXPECT_EQ(test::value_at<int32_t>(csr, 1000), 1);    // start(1)
  EXPECT_EQ(test::value_at<int32_t>(csr, 1004), 26);   // start(2)
  EXPECT_EQ(test::value_at<int32_t>(csr, 1040), 251);  // start(11) = n + 1
  EXPECT_EQ(test::value_at<int32_t>(csr, 2000), 1);    // block 2: column 1 first, as given
  EXPECT_EQ(test::value_at<int32_t>(csr, 2004), 2);
  EXPECT_EQ(test::value_at<int32_t>(csr, 2008), 4);
  EXPECT_EQ(test::value_at<int32_t>(csr, 3000), 1);  // its starts on the next record: 1, 3, 4
  EXPECT_EQ(test::value_at<int32_t>(csr, 3004), 3);
  EXPECT_EQ(test::value_at<int32_t>(csr, 3008), 4);
  // Codes 1, 2, 3 of one block and step all start at the same record.
  for (const char* s : {".RH", ".RUH", ".RVH"}) {
    const std::string v = test::read_file(path("bloc1") + s);
    const float expected = s == std::string(".RH") ? 5.0f : s == std::string(".RUH") ? 3.0f : 4.0f;
    EXPECT_EQ(test::value_at<float>(v, 1000), expected) << s;
  }

  NOLT_RESULTS again;
  NOLT_RESULT_BLOCK& second = load(again, path("bloc1"), 1, 2);
  again.read_code = 2;
  second.read_block_step_values();
  EXPECT_EQ(dense(second.array_sng_1), (std::vector<float>{3, 5, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(dense(second.array_sng_2), (std::vector<float>{4, 6, 0, 0, 0, 0, 0, 2}));
}

TEST(BlockStructure, PrecisionSetsTheWidthOfStoredValues) {
  test::SetLayout layout;
  layout.grids = {{2, 1}};
  const test::StoredStep step{1, 0.0, {{{2, 1, 0.1, 0.2, 0.3}}}};
  NOLT_RESULTS single;
  test::write_result_set(single, path("s"), layout, {step});
  EXPECT_EQ(test::value_at<float>(test::read_file(path("s.RH")), 0), 0.1f);
  layout.precision = 8;
  NOLT_RESULTS twice;
  test::write_result_set(twice, path("d"), layout, {step});
  const std::string rh = test::read_file(path("d.RH"));
  ASSERT_EQ(rh.size(), 8u);
  EXPECT_EQ(test::value_at<double>(rh, 0), 0.1);

  NOLT_RESULTS reader;
  NOLT_RESULT_BLOCK& b = load(reader, path("d"), 1);
  EXPECT_EQ(b.structure_dbl.nnz, 1);
  EXPECT_EQ(b.structure_sng.nnz, 0);
  reader.read_code = 3;
  b.read_block_step_values();
  EXPECT_FALSE(b.array_sng_1.is_allocated());
  ASSERT_EQ(b.array_dbl_1.size(), 2);
  EXPECT_EQ(b.array_dbl_1(2, 1), 0.2 / 0.1);
  EXPECT_EQ(b.array_dbl_2(2, 1), 0.3 / 0.1);
  EXPECT_EQ(b.array_dbl_1(1, 1), 0.0);
}

// A set stored in binary64 derives its quantities in binary64: the depth floor of code 12 is
// 1e-4 itself (a depth of exactly 1e-4 is not above it), and code 13 multiplies by the binary32
// constant 0.09 widened.
TEST(BlockValues, DoubleSetsTakeTheirThresholdsInDouble) {
  test::SetLayout layout;
  layout.grids = {{3, 1}};
  layout.precision = 8;
  layout.turbulence = 1;
  // (i, j, h, qx, qy, k, epsilon)
  const test::StoredStep step{1, 0.0,
                              {{{1, 1, 2.0, 0, 0, 1.0, 0.09},
                                {2, 1, 3.0, 0, 0, 2.0, 1e-10},
                                {3, 1, 5.0, 0, 0, 1.0, 4.0}}}};
  NOLT_RESULTS writer;
  test::write_result_set(writer, path("d12"), layout, {step});
  const double hc[3] = {1e-4, double(1e-4f), 2.0};
  test::write_file(path("d12.RHC"), std::string(reinterpret_cast<const char*>(hc), sizeof hc));
  NOLT_RESULTS reader;
  NOLT_RESULT_BLOCK& b = load(reader, path("d12"), 1);
  reader.read_code = 12;
  b.read_block_step_values();
  EXPECT_EQ(std::vector<double>(b.array_dbl_1.begin(), b.array_dbl_1.end()),
            (std::vector<double>{2.0, 3.0, 2.5}));
  reader.read_code = 13;
  b.read_block_step_values();
  const double c = double(0.09f);
  EXPECT_EQ(std::vector<double>(b.array_dbl_1.begin(), b.array_dbl_1.end()),
            (std::vector<double>{1.0 * 1.0 * c / 0.09, 0.0, 1.0 * 1.0 * c / 4.0}));
}

// Result sets of several blocks, sizes, precisions and unknowns, written by the writers and
// read back by a reader of the byte layout in another language and by our own reader: the
// header, every step and block record and every stored value agree exactly.
TEST(BlockValues, SetsReadTheSameInPlainPython) {
  struct Case {
    const char* what;
    test::SetLayout layout;
    int32_t steps;
    // Whether cell (i, j) of block b is stored at step s.
    bool (*stored)(int32_t b, int32_t i, int32_t j, int32_t s);
  };
  const auto layout = [](std::vector<test::BlockGrid> grids, int32_t precision,
                         int32_t turbulence, std::array<double, 2> translation) {
    test::SetLayout l;
    l.grids = std::move(grids);
    l.precision = precision;
    l.turbulence = turbulence;
    l.translation = translation;
    return l;
  };
  const std::vector<Case> cases = {
      {"one block in single precision", layout({{7, 5, 0.5f, 0.25f, 10.0f, 20.0f}}, 4, 0, {0, 0}),
       4, [](int32_t, int32_t i, int32_t j, int32_t s) { return (i * j + s) % 4 != 0; }},
      // 600 cells of block 1: their rows take 3 records, their doubles 5; a column of block 3
      // holds no cell and block 2 dries at step 2.
      {"three blocks in double precision with turbulence, translated",
       layout({{300, 2, 2.0f, 2.0f, 0.0f, 0.0f},
               {1, 1, 0.1f, 0.1f, 600.0f, 0.0f},
               {13, 9, 0.123456789f, 0.5f, -12.5f, 1e5f}},
              8, 1, {250000.5, 130000.25}),
       3,
       [](int32_t b, int32_t i, int32_t j, int32_t s) {
         return b == 1 || (b == 2 && s != 2) || (b == 3 && j != 3 && (i + s) % 2 == 0);
       }},
      {"a record filled by 250 cells, then a step without a stored cell",
       layout({{25, 10, 1.0f, 1.0f, 0.0f, 0.0f}, {4, 3, 3.0f, 3.0f, 75.0f, 0.0f}}, 4, 1, {-1.5, 2.0}),
       3, [](int32_t, int32_t i, int32_t j, int32_t s) { return s == 1 || (s == 3 && i < j); }},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    const std::string base = path("set" + std::to_string(++n));
    const auto blocks = static_cast<int32_t>(c.layout.grids.size());
    std::vector<test::StoredStep> steps;
    for (int32_t s = 1; s <= c.steps; ++s) {
      test::StoredStep step{7 * s - 3, 0.1 * s + 1e6, std::vector<std::vector<StoredCell>>(size_t(blocks))};
      for (int32_t b = 1; b <= blocks; ++b) {
        const test::BlockGrid& g = c.layout.grids[size_t(b - 1)];
        // Each column's cells from the last row down: the files keep the order given.
        for (int32_t j = 1; j <= g.ny; ++j) {
          for (int32_t i = g.nx; i >= 1; --i) {
            if (!c.stored(b, i, j, s)) continue;
            const double h = 0.1 * i + 0.01 * j + s + 0.001 * b;
            step.blocks[size_t(b - 1)].push_back({i, j, h, 0.5 * h, -0.25 * h, 0.01 * h, 0.02 * h});
          }
        }
      }
      steps.push_back(step);
    }
    NOLT_RESULTS writer;
    test::write_result_set(writer, base, c.layout, steps);

    const bool single = c.layout.precision == 4;
    const auto stored = [&](double v) { return single ? double(float(v)) : v; };
    std::vector<std::vector<double>> expected = {
        {0, 598, 56, 0, double(blocks), 50, c.layout.translation[0], c.layout.translation[1],
         double(c.layout.precision), double(c.steps)}};
    for (int32_t s = 1; s <= c.steps; ++s) {
      const test::StoredStep& step = steps[size_t(s - 1)];
      expected.push_back({1, double(s), double(step.number), step.time});
      for (int32_t b = 1; b <= blocks; ++b) {
        const test::BlockGrid& g = c.layout.grids[size_t(b - 1)];
        const auto& cells = step.blocks[size_t(b - 1)];
        expected.push_back({2, double(b), 1000, 1000, double(cells.size()), double(g.nx),
                            double(g.ny), g.dx, g.dy, g.origin_x, g.origin_y, 1, 1});
        for (const StoredCell& e : cells) {
          std::vector<double> line = {3, double(e.i), double(e.j), stored(e.h), stored(e.qx),
                                      stored(e.qy)};
          if (c.layout.turbulence > 0) {
            line.push_back(stored(e.k));
            line.push_back(stored(e.epsilon));
          }
          expected.push_back(line);
        }
      }
    }
    const auto read = test::python_reading(NOLT_PYTHON, base);
    ASSERT_EQ(read.size(), expected.size()) << c.what;
    for (size_t l = 0; l < read.size(); ++l) {
      EXPECT_EQ(read[l], expected[l]) << c.what << ": line " << l + 1;
    }

    // Our reader: every block's depths, discharges and turbulence at their cells.
    for (int32_t s = 1; s <= c.steps; ++s) {
      for (int32_t b = 1; b <= blocks; ++b) {
        const test::BlockGrid& g = c.layout.grids[size_t(b - 1)];
        struct Code {
          int32_t code;
          double StoredCell::*first;
          double StoredCell::*second;
        };
        std::vector<Code> codes = {{1, &StoredCell::h, nullptr},
                                   {2, &StoredCell::qx, &StoredCell::qy}};
        if (c.layout.turbulence > 0) {
          codes.push_back({10, &StoredCell::k, nullptr});
          codes.push_back({9, &StoredCell::epsilon, nullptr});
        }
        for (const Code& code : codes) {
          NOLT_RESULTS reader;
          NOLT_RESULT_BLOCK& block = load(reader, base, s, b);
          ASSERT_EQ(block.nx, g.nx) << c.what;
          reader.read_code = code.code;
          block.read_block_step_values();
          Array2<double> first(g.nx, g.ny);
          Array2<double> second(g.nx, g.ny);
          std::fill(first.begin(), first.end(), 0.0);
          std::fill(second.begin(), second.end(), 0.0);
          for (const StoredCell& e : steps[size_t(s - 1)].blocks[size_t(b - 1)]) {
            first(e.i, e.j) = stored(e.*code.first);
            if (code.second != nullptr) second(e.i, e.j) = stored(e.*code.second);
          }
          const auto got = [&](int32_t which, int32_t i, int32_t j) {
            if (single) {
              const Array2<float>& a = which == 1 ? block.array_sng_1 : block.array_sng_2;
              return a.is_allocated() ? double(a(i, j)) : 0.0;
            }
            const Array2<double>& a = which == 1 ? block.array_dbl_1 : block.array_dbl_2;
            return a.is_allocated() ? a(i, j) : 0.0;
          };
          for (int32_t j = 1; j <= g.ny; ++j) {
            for (int32_t i = 1; i <= g.nx; ++i) {
              ASSERT_EQ(got(1, i, j), first(i, j))
                  << c.what << ": step " << s << ", block " << b << ", code " << code.code
                  << ", cell " << i << " " << j;
              if (code.second != nullptr) {
                ASSERT_EQ(got(2, i, j), second(i, j))
                    << c.what << ": step " << s << ", block " << b << ", code " << code.code
                    << ", cell " << i << " " << j;
              }
            }
          }
        }
      }
    }
  }
}

// Cells of a 3 x 2 block whose values exercise every derived quantity.
struct CodeFixture {
  std::string name = path("codes");
  NOLT_RESULTS writer;
  CodeFixture() {
    test::SetLayout layout;
    layout.grids = {{3, 2}};
    layout.turbulence = 1;
    // (i, j, h, qx, qy, k, epsilon)
    const std::vector<StoredCell> cells = {{1, 1, 2.0, 1.0, -4.0, 1.0, 0.09},
                                           {3, 1, 0.0, 0.5, 0.25, 2.0, 0.0},
                                           {2, 2, 4.0, 2.0, 8.0, 3.0, 1e-10}};
    test::write_result_set(writer, name, layout, {{5, 2.0, {cells}}});
  }
};

TEST(BlockValues, EachReadCodeGivesItsQuantity) {
  CodeFixture f;
  write_values(f.name + ".RHC", 1, {1e-4f, 2.0f, 8.0f});
  write_values(f.name + ".RLSET", 1, {-1.0f, 0.0f, 1.0f});
  const float k_over = 1.0f * 1.0f * 0.09f / 0.09f;
  struct Case {
    int32_t code;
    std::vector<float> first;
    std::vector<float> second;  // empty: one output
  };
  const Case cases[] = {
      {1, {2, 0, 0, 0, 4, 0}, {}},
      {2, {1, 0, 0.5f, 0, 2, 0}, {-4, 0, 0.25f, 0, 8, 0}},
      // A dry cell (h = 0) keeps its unit discharges.
      {3, {0.5f, 0, 0.5f, 0, 0.5f, 0}, {-2, 0, 0.25f, 0, 2, 0}},
      {9, {0.09f, 0, 0, 0, 1e-10f, 0}, {}},
      {10, {1, 0, 2, 0, 3, 0}, {}},
      {11, {1e-4f, 0, 2, 0, 8, 0}, {}},
      // hc at 1e-4 leaves h as it is; above it h / hc.
      {12, {2, 0, 0, 0, 0.5f, 0}, {}},
      // No dissipation (or below 1e-9) gives no viscosity.
      {13, {k_over, 0, 0, 0, 0, 0}, {}},
      {16, {-1, 0, 0, 0, 1, 0}, {}},
  };
  for (const Case& c : cases) {
    NOLT_RESULTS reader;
    NOLT_RESULT_BLOCK& b = load(reader, f.name, 1);
    reader.read_code = c.code;
    b.read_block_step_values();
    EXPECT_EQ(dense(b.array_sng_1), c.first) << "code " << c.code;
    if (!c.second.empty()) {
      EXPECT_EQ(dense(b.array_sng_2), c.second) << "code " << c.code;
    } else {
      EXPECT_FALSE(b.array_sng_2.is_allocated()) << "code " << c.code;
    }
    // The compressed form holds the same outputs, one row per stored cell.
    b.read_block_values_by_code();
    const std::vector<float> rows = {c.first[0], c.first[2], c.first[4]};
    EXPECT_EQ(std::vector<float>(b.compressed_sng.data(), b.compressed_sng.data() + 3), rows)
        << "code " << c.code;
    EXPECT_EQ(b.compressed_sng.size(2), c.second.empty() ? 1 : 2);
  }
  EXPECT_EQ(k_over, 1.0f);
}

TEST(BlockValues, LimitedDepthsDivideTheDischarges) {
  CodeFixture f;
  // Limit grid of 3 x 2 cells: cell (1, 1) limited to 0.5, (2, 2) to 8.
  const std::vector<float> g = {0.5f, 9.0f, 9.0f, 9.0f, 8.0f, 9.0f};
  test::write_file(f.name + ".BRD", std::string(reinterpret_cast<const char*>(g.data()), 24));
  NOLT_RESULTS reader;
  NOLT_RESULT_BLOCK& b = load(reader, f.name, 1);
  reader.read_code = 14;
  b.read_block_step_values();
  EXPECT_EQ(dense(b.array_sng_1), (std::vector<float>{2, 0, 0.5f, 0, 0.5f, 0}));
  EXPECT_EQ(dense(b.array_sng_2), (std::vector<float>{-8, 0, 0.25f, 0, 2, 0}));
}

TEST(BlockValues, ReadsReplaceOnlyTheArraysTheyProduce) {
  CodeFixture f;
  NOLT_RESULTS reader;
  NOLT_RESULT_BLOCK& b = load(reader, f.name, 1);
  reader.read_code = 2;
  b.read_block_step_values();
  reader.read_code = 1;
  b.read_block_step_values();
  EXPECT_EQ(dense(b.array_sng_1), (std::vector<float>{2, 0, 0, 0, 4, 0}));
  EXPECT_EQ(dense(b.array_sng_2), (std::vector<float>{-4, 0, 0.25f, 0, 8, 0}));
  // A code with no file changes nothing.
  reader.read_code = 7;
  b.read_block_step_values();
  EXPECT_EQ(dense(b.array_sng_1), (std::vector<float>{2, 0, 0, 0, 4, 0}));
}

TEST(BlockValues, AStepWithoutStoredCellsGivesZerosWithoutFiles) {
  test::SetLayout layout;
  layout.grids = {{2, 3}};
  NOLT_RESULTS set;
  test::write_result_set(set, path("dry"), layout,
                         {{1, 1.0, {{{1, 1, 1.0, 1.0, 1.0}}}}, {2, 2.0, {{}}}});
  // The dry step: nothing stored, every column start 1.
  NOLT_RESULTS reader;
  reader.init_result_object(path("dry"), 1);
  reader.read_result_step(2);
  NOLT_RESULT_BLOCK& b = reader.current.blocks(1);
  EXPECT_EQ(b.value_count, 0);
  const std::string csr = test::read_file(path("dry.RCSR"));
  const size_t starts = size_t(b.structure_record - 1) * 1000;
  for (int j = 0; j < 4; ++j) EXPECT_EQ(test::value_at<int32_t>(csr, starts + 4 * j), 1) << j;
  b.compressed_sng.allocate(1, 1);
  b.compressed_sng(1, 1) = 42.0f;
  for (const char* s : {".RCSR", ".RH", ".RUH", ".RVH"}) std::filesystem::remove(path("dry") + s);
  b.read_csr_structure();
  reader.read_code = 2;
  b.read_block_step_values();
  EXPECT_EQ(dense(b.array_sng_1), std::vector<float>(6, 0.0f));
  EXPECT_EQ(dense(b.array_sng_2), std::vector<float>(6, 0.0f));
  b.read_block_values_by_code();
  EXPECT_EQ(b.compressed_sng(1, 1), 42.0f);
  // NoltDll and NoltHydrology keep what the previous read left.
  for (const LibraryVariant v : {LibraryVariant::nolt_dll, LibraryVariant::nolt_hydrology}) {
    set_library_variant(v);
    b.array_sng_1.fill(3.0f);
    b.read_block_step_values();
    set_library_variant(LibraryVariant::unset);
    EXPECT_EQ(dense(b.array_sng_1), std::vector<float>(6, 3.0f));
  }
}

TEST(BlockValues, DamagedStructuresAndShortFilesStop) {
  CodeFixture f;
  std::string csr = test::read_file(f.name + ".RCSR");
  const auto stops = [&](const std::string& bytes, int32_t code) {
    test::write_file(f.name + ".RCSR", bytes);
    NOLT_RESULTS reader;
    try {
      NOLT_RESULT_BLOCK& b = load(reader, f.name, 1);
      reader.read_code = code;
      b.read_block_step_values();
    } catch (const ProcessStop&) {
      return true;
    }
    return false;
  };
  std::string row_off_grid = csr;
  const int32_t four = 4;
  std::memcpy(row_off_grid.data() + 4, &four, 4);  // row 4 on a grid of 3
  EXPECT_TRUE(stops(row_off_grid, 1));
  std::string starts_backwards = csr;
  const int32_t five = 5;
  std::memcpy(starts_backwards.data() + 1004, &five, 4);  // start(2) = 5 > start(3) = 4
  EXPECT_TRUE(stops(starts_backwards, 1));
  EXPECT_TRUE(stops(csr.substr(0, 1008), 1));  // column starts cut short
  EXPECT_FALSE(stops(csr, 1));
  // A value file shorter than the block's values, and a missing one.
  test::write_file(f.name + ".RH", std::string(8, '\0'));
  EXPECT_TRUE(stops(csr, 1));
  std::filesystem::remove(f.name + ".RTK");
  EXPECT_TRUE(stops(csr, 13));
}

}  // namespace
}  // namespace nolt
