// Locking the cells of a block from each of its sources: which cells are locked, which of
// them are marked wet, and the console lines that count them.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/domain/domain_test_support.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

using CELLS = std::set<std::pair<int32_t, int32_t>>;

// Unit cells; the active cells are columns 2..6 and rows 2..5, but for the hole at (4, 3).
const std::vector<std::string> rows = {
    ".......",  //
    ".11111.",  //
    ".11111.",  //
    ".11.11.",  //
    ".11111.",  //
    ".......",  //
};

HEADER_NOLT_ARRAY block_grid(int32_t extra_rows = 0) {
  HEADER_NOLT_ARRAY h;
  h.nbx = 7;
  h.nby = 6 + extra_rows;
  h.dx = 1.0;
  h.dy = 1.0;
  return h;
}

NOLT_REAL_2D real_array(const std::vector<std::pair<std::pair<int32_t, int32_t>, float>>& values,
                        int32_t extra_rows = 0) {
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(block_grid(extra_rows));
  for (const auto& [cell, v] : values) a.values(cell.first, cell.second) = v;
  return a;
}

// The two count lines: integers right-aligned in 12 characters.
std::string counts(int32_t locked, int32_t wet) {
  auto field = [](int32_t v) {
    const std::string s = std::to_string(v);
    return std::string(12 - s.size(), ' ') + s;
  };
  return " Total number of locked nodes :" + field(locked) + "\n whose " + field(wet) +
         " of wet nodes\n";
}
const std::string mismatch = " Bad array dimensions... abort locking operation ! Try again...\n";

TEST(LockedCells, SourcesSelectTheirCellsAndCountThem) {
  struct CASE {
    const char* what;
    std::function<void(DOMAIN_BLOCK&, const std::string& dir)> lock;
    CELLS locked;
    std::string console;
  };
  const std::vector<CASE> cases = {
      {"polygons off the block",
       [](DOMAIN_BLOCK& b, const std::string& dir) {
         write_rectangles(dir + "off.vec", {{20.0, 20.0, 25.0, 25.0}});
         b.lock_cells_from_vectors(dir + "off.vec");
       },
       {},
       counts(0, 0)},
      // The centres x 2.5..4.5, y 1.5..3.5; the hole (4, 3) has no node.
      {"a polygon over the hole",
       [](DOMAIN_BLOCK& b, const std::string& dir) {
         write_rectangles(dir + "lock.vec", {{2.0, 1.0, 5.0, 4.0}});
         b.lock_cells_from_vectors("  \"" + dir + "lock.vec\"");
       },
       {{3, 2}, {3, 3}, {3, 4}, {4, 2}, {4, 4}, {5, 2}, {5, 3}, {5, 4}},
       counts(8, 3)},
      // The same polygon walked clockwise selects the same cells.
      {"a polygon over the hole, clockwise",
       [](DOMAIN_BLOCK& b, const std::string& dir) {
         write_rectangles(dir + "cw.vec", {{5.0, 1.0, 2.0, 4.0}});
         b.lock_cells_from_vectors(dir + "cw.vec");
       },
       {{3, 2}, {3, 3}, {3, 4}, {4, 2}, {4, 4}, {5, 2}, {5, 3}, {5, 4}},
       counts(8, 3)},
      // Two polygons of one zone overlap: their union, the overlap included.
      {"overlapping polygons of one zone",
       [](DOMAIN_BLOCK& b, const std::string& dir) {
         write_rectangles(dir + "two.vec", {{1.0, 1.0, 3.0, 2.0}, {2.0, 1.0, 4.0, 2.0}});
         b.lock_cells_from_vectors(dir + "two.vec");
       },
       {{2, 2}, {3, 2}, {4, 2}},
       counts(3, 2)},
      {"two calls add up, each counting its own",
       [](DOMAIN_BLOCK& b, const std::string& dir) {
         write_rectangles(dir + "a.vec", {{1.0, 4.0, 3.0, 5.0}});
         write_rectangles(dir + "b.vec", {{5.0, 4.0, 6.0, 5.0}});
         b.lock_cells_from_vectors(dir + "a.vec");
         b.lock_cells_from_vectors(dir + "b.vec");
       },
       {{2, 5}, {3, 5}, {6, 5}},
       counts(2, 2) + counts(1, 0)},
      {"an array file of one row more",
       [](DOMAIN_BLOCK& b, const std::string& dir) {
         real_array({{{2, 2}, 1.0f}}, 1).write_array_within_size(dir + "tall.bin");
         b.lock_cells_from_vectors(std::nullopt, std::nullopt, dir + "tall.bin");
       },
       {},
       mismatch},
      {"an array file: values above 0 only",
       [](DOMAIN_BLOCK& b, const std::string& dir) {
         real_array(
             {{{2, 2}, 1.0f}, {{3, 2}, 0.0f}, {{4, 2}, -1.0f}, {{6, 5}, 0.5f}, {{1, 1}, 2.0f}})
             .write_array_within_size(dir + "a.bin");
         b.lock_cells_from_vectors(std::nullopt, std::nullopt, dir + "a.bin");
       },
       {{2, 2}, {6, 5}},
       counts(2, 1)},
      {"an array in memory: values above 0 only",
       [](DOMAIN_BLOCK& b, const std::string&) {
         const NOLT_REAL_2D a = real_array({{{3, 3}, 1e-30f}, {{5, 3}, 0.0f}, {{5, 5}, -2.0f}});
         b.lock_cells_from_vectors(std::nullopt, std::nullopt, std::nullopt, nullptr, &a);
       },
       {{3, 3}},
       counts(1, 1)},
      {"an array in memory of other counts",
       [](DOMAIN_BLOCK& b, const std::string&) {
         const NOLT_REAL_2D a = real_array({{{3, 3}, 1.0f}}, 1);
         b.lock_cells_from_vectors(std::nullopt, std::nullopt, std::nullopt, nullptr, &a);
       },
       {},
       mismatch},
      {"a logical file",
       [](DOMAIN_BLOCK& b, const std::string& dir) {
         NOLT_LOGICAL4_2D flags;
         flags.init_from_header_logical4_2d(block_grid());
         flags.values(6, 2) = logical4_true;
         flags.values(4, 3) = logical4_true;  // the hole
         flags.write_array_within_size(dir + "flags.bin");
         b.lock_cells_from_vectors(std::nullopt, dir + "flags.bin");
       },
       {{6, 2}},
       counts(1, 0)},
      {"a zone set in memory, used as it is",
       [](DOMAIN_BLOCK& b, const std::string&) {
         b.translation.x = 100.0;  // not applied to a set in memory
         ZONES set;
         auto* zone = new ZONE;
         set.zones.add_zone_to_list(zone);
         zone->vectors.add_vector_to_list(new_rectangle_vector(4.0, 4.0, 6.0, 5.0));
         b.lock_cells_from_vectors(std::nullopt, std::nullopt, std::nullopt, &set);
       },
       {{5, 5}, {6, 5}},
       counts(2, 0)},
      {"a vector file in world coordinates",
       [](DOMAIN_BLOCK& b, const std::string& dir) {
         b.translation.x = 100.0;
         b.translation.y = -50.0;
         write_rectangles(dir + "world.vec", {{101.0, -49.0, 102.0, -47.0}});
         b.lock_cells_from_vectors(dir + "world.vec");
       },
       {{2, 2}, {2, 3}},
       counts(2, 2)},
      {"a vector file and an array: the vector file alone",
       [](DOMAIN_BLOCK& b, const std::string& dir) {
         write_rectangles(dir + "lock.vec", {{5.0, 1.0, 6.0, 2.0}});
         const NOLT_REAL_2D a = real_array({{{2, 2}, 1.0f}});
         b.lock_cells_from_vectors(dir + "lock.vec", std::nullopt, std::nullopt, nullptr, &a);
       },
       {{6, 2}},
       counts(1, 0)},
      {"no source",
       [](DOMAIN_BLOCK& b, const std::string&) { b.lock_cells_from_vectors(); },
       {},
       ""},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    auto block = meshed_block("locked_cells", rows);
    const std::string dir = block->directory;
    CELL_NUMBERS numbers(block->node_numbers, *block);
    // Water in columns 2 and 3; a dry cell keeps whatever wet flag it had.
    for (int32_t i = 1; i <= 7; ++i) {
      for (int32_t j = 1; j <= 6; ++j) {
        const int32_t n = numbers.get(i, j);
        if (n < 1) continue;
        set_cell(*block, n, 0.0, i <= 3 ? 0.5 : 0.0);
        cell(*block, n).wet = i == 6 && j == 2;
      }
    }
    // A cut cell the mesher left out of the computation keeps its node: it is locked and
    // counted like any other.
    cell(*block, numbers.get(5, 4)).used = false;
    ConsoleCapture console;
    c.lock(*block, dir);
    EXPECT_EQ(console.text(), c.console);
    for (int32_t i = 1; i <= 7; ++i) {
      for (int32_t j = 1; j <= 6; ++j) {
        const int32_t n = numbers.get(i, j);
        if (n < 1) continue;
        const NODE_2D_PURE_WATER& node = cell(*block, n);
        const bool locked = c.locked.count({i, j}) != 0;
        EXPECT_EQ(node.locked, locked) << i << " " << j;
        // Locking marks the wet cells it locks; it clears no flag.
        EXPECT_EQ(node.wet, (locked && i <= 3) || (i == 6 && j == 2)) << i << " " << j;
      }
    }
  }
}

}  // namespace
}  // namespace nolt
