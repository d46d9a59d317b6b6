#pragma once
// Result sets written for tests through the writer's own call order: per stored step the step
// record, then per block the stored cells, the depths, the block record and the other
// unknowns.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/process/run_command.hpp"
#include "results/set_2d/nolt_results.hpp"
#include "test_support.hpp"

namespace nolt::test {

// A file of the running test's own folder.
inline std::string path(std::string_view file) { return (temp_dir() / file).string(); }

// Resident pages of this process (the second field of /proc/self/statm).
inline int64_t resident_pages() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0;
  int64_t resident = 0;
  statm >> size >> resident;
  return resident;
}

// Runs `open_and_release(k)` for k = 1 to 10^4: the resident size after the last run must be
// within 5 % of the size after the hundredth (by then the allocator has what one run takes).
template <class F>
::testing::AssertionResult keeps_resident_size(F open_and_release) {
  int64_t after_hundredth = 0;
  for (int32_t k = 1; k <= 10000; ++k) {
    open_and_release(k);
    if (k == 100) after_hundredth = resident_pages();
  }
  const int64_t after_last = resident_pages();
  if (std::abs(after_last - after_hundredth) <= after_hundredth / 20) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << after_hundredth << " resident pages after the hundredth "
                                       << "run, " << after_last << " after the last";
}

// Under AddressSanitizer freed memory waits in a quarantine of its own, so the resident size
// of a process grows with what it has freed, whatever the code keeps.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool freed_memory_is_held = true;
#else
inline constexpr bool freed_memory_is_held = false;
#endif

// The value of type T at a byte offset of a file's bytes.
template <class T>
T value_at(const std::string& bytes, size_t offset) {
  T v{};
  std::memcpy(&v, bytes.data() + offset, sizeof(T));
  return v;
}

struct StoredCell {
  int32_t i = 0;
  int32_t j = 0;
  double h = 0.0;
  double qx = 0.0;
  double qy = 0.0;
  double k = 0.0;
  double epsilon = 0.0;
};

struct BlockGrid {
  int32_t nx = 0;
  int32_t ny = 0;
  float dx = 1.0f;
  float dy = 1.0f;
  float origin_x = 0.0f;
  float origin_y = 0.0f;
};

struct StoredStep {
  int32_t number = 0;
  double time = 0.0;
  std::vector<std::vector<StoredCell>> blocks;  // stored cells of each block, any order
};

struct SetLayout {
  std::vector<BlockGrid> grids;
  int32_t precision = 4;
  int32_t turbulence = 0;
  std::array<double, 2> translation{0.0, 0.0};
};

// The block's cells column by column (each column in the order given).
inline std::vector<StoredCell> in_column_order(std::vector<StoredCell> cells) {
  std::stable_sort(cells.begin(), cells.end(),
                   [](const StoredCell& a, const StoredCell& b) { return a.j < b.j; });
  return cells;
}

// Creates the set `name` and writes its steps; `set` is left as the writer leaves it.
inline void write_result_set(NOLT_RESULTS& set, const std::string& name, const SetLayout& layout,
                             const std::vector<StoredStep>& steps) {
  const auto blocks = static_cast<int32_t>(layout.grids.size());
  set.init_result_object(name, blocks, layout.translation, layout.precision, layout.turbulence);
  set.allocate_result_blocks(result_record_length, result_record_length);
  for (int32_t b = 1; b <= blocks; ++b) {
    const BlockGrid& g = layout.grids[size_t(b - 1)];
    set.current.blocks(b).set_block_result_geometry(g.nx, g.ny, g.dx, g.dy, g.origin_x, g.origin_y);
  }
  set.write_result_header();
  set.create_result_files_2d();
  for (const StoredStep& s : steps) {
    set.current.write_step_header_record(s.number, s.time);
    for (int32_t b = 1; b <= blocks; ++b) {
      NOLT_RESULT_BLOCK& block = set.current.blocks(b);
      const auto cells = in_column_order(s.blocks[size_t(b - 1)]);
      const auto n = static_cast<int32_t>(cells.size());
      std::vector<int32_t> rows;
      std::vector<int32_t> starts(size_t(block.ny) + 1, 0);
      std::vector<double> h, qx, qy, k, e;
      for (const StoredCell& c : cells) {
        rows.push_back(c.i);
        ++starts[size_t(c.j)];
        h.push_back(c.h);
        qx.push_back(c.qx);
        qy.push_back(c.qy);
        k.push_back(c.k);
        e.push_back(c.epsilon);
      }
      starts[0] = 1;
      for (size_t j = 1; j < starts.size(); ++j) starts[j] += starts[j - 1];
      const bool turbulence = layout.turbulence > 0;
      block.write_csr_structure(rows, starts, n, block.ny + 1);
      block.write_block_step_values(h, n, result_code_depth, false);
      block.write_block_header_record();
      block.write_block_step_values(qx, n, result_code_discharge_x, false);
      block.write_block_step_values(qy, n, result_code_discharge_y, !turbulence);
      if (turbulence) {
        block.write_block_step_values(k, n, result_code_kinetic, false);
        block.write_block_step_values(e, n, result_code_dissipation, true);
      }
    }
  }
}

// A set of two blocks (12 x 10 and 5 x 4 cells) and three stored steps whose wet cells
// differ from step to step, with turbulence values, as a host meets one.
inline void write_two_block_set(const std::string& name, int32_t precision = 4) {
  SetLayout layout;
  layout.grids = {{12, 10, 0.5f, 0.5f, 0.0f, 0.0f}, {5, 4, 1.0f, 1.0f, 6.0f, 0.0f}};
  layout.precision = precision;
  layout.turbulence = 1;
  std::vector<StoredStep> steps;
  for (int32_t s = 1; s <= 3; ++s) {
    StoredStep step{10 * s, 0.5 * s, {{}, {}}};
    for (int32_t b = 0; b < 2; ++b) {
      const BlockGrid& g = layout.grids[size_t(b)];
      for (int32_t j = 1; j <= g.ny; ++j) {
        for (int32_t i = 1; i <= g.nx; ++i) {
          if ((i + j + s) % 3 == 0) continue;
          const double h = 0.1 * i + 0.01 * j + s;
          step.blocks[size_t(b)].push_back({i, j, h, 0.5 * h, -0.25 * h, 0.01 * h, 0.02 * h});
        }
      }
    }
    steps.push_back(step);
  }
  NOLT_RESULTS set;
  write_result_set(set, name, layout, steps);
}

// A reader of a result set in plain Python, from the byte layout alone (struct, no numpy), run
// by `python`: one line per item, a word then its numbers.
//   set header_words step_words extra_step_records blocks block_words tx ty precision steps
//   step n number time
//   block b value_record_length structure_record_length n nx ny dx dy origin_x origin_y s1 s2
//   cell i j then the values of .RH .RUH .RVH .RTK .RTE that hold any, in the stored order
inline std::vector<std::vector<double>> python_reading(const std::string& python,
                                                       const std::string& base) {
  const std::string script = R"(
import os, struct, sys
b = sys.argv[1]
head = open(b + '.HEAD', 'rb').read()
hw, sw, extra, bc, bw = struct.unpack_from('<5i', head, 0)
tx, ty = struct.unpack_from('<2d', head, 20)
prec = struct.unpack_from('<i', head, 36)[0] or 4
stride = bw * bc + sw + 10 * extra
steps = max(int((len(head) // 4 - hw) / stride + 0.5), 1)
out = [['set', hw, sw, extra, bc, bw, tx, ty, prec, steps]]
files = [e for e in ('.RH', '.RUH', '.RVH', '.RTK', '.RTE') if os.path.exists(b + e)]
data = {e: open(b + e, 'rb').read() for e in files}
csr = open(b + '.RCSR', 'rb').read()
for s in range(1, steps + 1):
    o = ((s - 1) * stride + hw) * 4
    out.append(['step', s, struct.unpack_from('<i', head, o)[0], struct.unpack_from('<d', head, o + 4)[0]])
    for k in range(1, bc + 1):
        o = ((s - 1) * stride + hw + sw + (k - 1) * bw) * 4
        vr, vl, sr, sl, n, nx, ny = struct.unpack_from('<7i', head, o)
        out.append(['block', k, vl, sl, n, nx, ny] + list(struct.unpack_from('<4f2i', head, o + 28)))
        if n < 1:
            continue
        rows = struct.unpack_from('<%di' % n, csr, (sr - 1) * sl)
        starts = struct.unpack_from('<%di' % (ny + 1), csr, (sr + (4 * n + sl - 1) // sl - 1) * sl)
        kind = 'f' if prec == 4 else 'd'
        values = [struct.unpack_from('<%d%s' % (n, kind), data[e], (vr - 1) * vl)
                  for e in files if len(data[e]) > 0]
        for j in range(1, ny + 1):
            for c in range(starts[j - 1], starts[j]):
                out.append(['cell', rows[c - 1], j] + [v[c - 1] for v in values])
for line in out:
    print(' '.join(x if isinstance(x, str) else repr(x) for x in line))
)";
  std::string text;
  EXPECT_EQ(run_command_capture(python, {"-c", script, base}, text), 0) << text;
  // Each line's word as a code (set 0, step 1, block 2, cell 3) before its numbers.
  std::vector<std::vector<double>> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    std::vector<double> numbers = {word == "set" ? 0.0 : word == "step" ? 1.0 : word == "block" ? 2.0 : 3.0};
    while (words >> word) numbers.push_back(std::strtod(word.c_str(), nullptr));
    lines.push_back(numbers);
  }
  return lines;
}

}  // namespace nolt::test
