// The console dialogs of a running block, driven by scripted answers: what each key changes,
// what it writes, and that every dialog returns at the end of input having changed nothing
// more.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/domain/domain_test_support.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr int32_t key_w = 2, key_c = 3, key_f = 102, key_l = 108;

// Unit cells, columns 2..7 and rows 2..4 active; water in columns 2 to 4.
const std::vector<std::string> rows = {
    "........",  //
    ".111111.",  //
    ".111111.",  //
    ".111111.",  //
    "........",  //
};

struct MENU_BLOCK {
  MENU_BLOCK() {
    ConsoleCapture quiet;
    block = meshed_block("key_dialogs", rows);
    CELL_NUMBERS numbers(block->node_numbers, *block);
    for (int32_t i = 2; i <= 7; ++i) {
      for (int32_t j = 2; j <= 4; ++j) {
        NODE_2D_PURE_WATER& n = cell(*block, numbers.get(i, j));
        set_cell(*block, numbers.get(i, j), 0.0, i <= 4 ? 0.5 : 0.0);
        n.values().previous(3) = i <= 4 ? 0.3 : 0.0;
        n.values().previous(4) = i <= 4 ? 0.4 : 0.0;
        n.coefficients()(1) = 0.05;
        n.coefficients()(2) = 0.7;
        n.coefficients()(3) = -0.2;
      }
    }
    block->write_type = 1;
    block->write_frequency = 10.0;
    block->find_computed_nodes_and_borders();
  }
  NODE_2D_PURE_WATER& at(int32_t i, int32_t j) {
    return cell(*block, CELL_NUMBERS(block->node_numbers, *block).get(i, j));
  }
  // The key's dialog on the script; its console output.
  std::string press(int32_t key, const std::string& script) {
    for (int32_t i = 2; i <= 7; ++i)
      for (int32_t j = 2; j <= 4; ++j) listed.push_back(at(i, j).list_position != 0);
    std::istringstream answers(script);
    block->console_script = &answers;
    ConsoleCapture console;
    block->drying_marks.close(block->computed_nodes.count);  // as a step leaves them
    block->interactive_menu(key);
    block->console_script = nullptr;
    return console.text();
  }
  std::vector<double> coefficient(int32_t k) {
    std::vector<double> v;
    for (int32_t i = 2; i <= 7; ++i)
      for (int32_t j = 2; j <= 4; ++j) v.push_back(at(i, j).coefficients()(k));
    return v;
  }
  // The listed cells with water; the lists also hold the dry cells of the front.
  int32_t computed() const { return block->nb_wet_nodes; }
  // Coefficient k of every cell: v where the cell was listed when the key was pressed, else
  // `other`.
  std::vector<double> listed_or(double v, double other) const {
    std::vector<double> e;
    for (bool l : listed) e.push_back(l ? v : other);
    return e;
  }
  std::unique_ptr<DOMAIN_BLOCK> block;
  std::vector<bool> listed;  // column by column
};

// The lines of the text in order, each found after the one before.
::testing::AssertionResult lines_in_order(const std::string& text,
                                          const std::vector<std::string>& lines) {
  size_t from = 0;
  for (const std::string& l : lines) {
    const size_t at = text.find(l + "\n", from);
    if (at == std::string::npos)
      return ::testing::AssertionFailure() << "no \"" << l << "\" after " << from << " in\n"
                                           << text;
    from = at + l.size() + 1;
  }
  return ::testing::AssertionSuccess();
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(ConsoleMenu, Dialogs) {
  const std::vector<double> n0(18, 0.05), c20(18, 0.7);
  struct CASE {
    const char* what;
    int32_t key;
    std::string script;
    std::function<void(MENU_BLOCK&, const std::string& console)> check;
  };
  const std::string dir = (test::temp_dir() / "key_dialogs").string() + "/";
  const std::string grid_file = dir + "grid.bin";
  auto no_grid = [grid_file](MENU_BLOCK&, const std::string&) {
    EXPECT_FALSE(std::filesystem::exists(grid_file));
  };
  const std::vector<CASE> cases = {
      // No key, the code of every pass without one: nothing read, and the marks of the cells
      // the step left dry still hold.
      {"no key", 0, "1\n0\n",
       [](MENU_BLOCK& m, const std::string& out) {
         EXPECT_EQ(out, "");
         EXPECT_EQ(m.coefficient(1), std::vector<double>(18, 0.05));
         EXPECT_TRUE(m.block->drying_marks.valid());
       }},
      // W: a grid of the unsteady roughness n^2 |c3| |q| / h^(4/3) of the computed cells.
      {"W, n", key_w, "n\n" + grid_file + "\n",
       [&](MENU_BLOCK& m, const std::string& out) {
         EXPECT_EQ(out, " Write to file? (Y/n)\n");
         no_grid(m, out);
       }},
      {"W, N", key_w, "N\n",
       [&](MENU_BLOCK& m, const std::string& out) {
         EXPECT_EQ(out, " Write to file? (Y/n)\n");
         no_grid(m, out);
       }},
      {"W, unsteady roughness", key_w, "\ny\n2\n '" + grid_file + "' \n",
       [&](MENU_BLOCK&, const std::string& out) {
         EXPECT_TRUE(lines_in_order(out, {" Write to file? (Y/n)", " 1 - nodal circulation",
                                          " 2 - unsteady roughness", " Which?", " filename?"}));
         NOLT_REAL_2D grid;
         grid.read_array(grid_file);
         ASSERT_EQ(grid.nbx, 8);
         ASSERT_EQ(grid.nby, 5);
         // 0.05^2 0.2 0.5 / 0.5^(4/3) on the wet cells; nothing written elsewhere.
         for (int32_t i = 1; i <= 8; ++i)
           for (int32_t j = 1; j <= 5; ++j) {
             const bool wet = i >= 2 && i <= 4 && j >= 2 && j <= 4;
             EXPECT_TRUE(test::close(grid.values(i, j), wet ? 6.2996052e-4 : 0.0, 0.0, 1e-6))
                 << i << " " << j;
           }
       }},
      {"W, nodal circulation of water at rest", key_w, "y\n1\n" + grid_file + "\n",
       [&](MENU_BLOCK&, const std::string&) {
         NOLT_REAL_2D grid;
         grid.read_array(grid_file);
         ASSERT_EQ(grid.nbx, 8);
         for (int32_t i = 1; i <= 8; ++i)
           for (int32_t j = 1; j <= 5; ++j) EXPECT_EQ(grid.values(i, j), 0.0f);
       }},
      {"W, Which? 3", key_w, "y\n3\n" + grid_file + "\n",
       [&](MENU_BLOCK& m, const std::string& out) {
         EXPECT_EQ(out.find("filename?"), std::string::npos);
         no_grid(m, out);
       }},
      {"W, Which? not a number", key_w, "y\nfirst\n" + grid_file + "\n", no_grid},
      {"W, end of input", key_w, "y\n1\n", no_grid},
      // C: the coefficients of the computed cells only.
      {"C, n = 0", key_c, "1\n0\n",
       [&](MENU_BLOCK& m, const std::string& out) {
         EXPECT_FALSE(m.block->drying_marks.valid());  // the cells changed
         EXPECT_TRUE(lines_in_order(
             out, {" 1 - roughness coefficient", " 2 - c2", " Which?", " New n value?"}));
         EXPECT_EQ(m.coefficient(1), m.listed_or(0.0, 0.05));
         EXPECT_EQ(m.coefficient(2), c20);
       }},
      {"C, n = -0.01", key_c, "1\n-0.01\n",
       [&](MENU_BLOCK& m, const std::string&) { EXPECT_EQ(m.coefficient(1), n0); }},
      {"C, c2", key_c, "2\n 1.5 \n",
       [&](MENU_BLOCK& m, const std::string& out) {
         EXPECT_TRUE(lines_in_order(out, {" Which?", " New c2 value?"}));
         EXPECT_EQ(m.coefficient(2), m.listed_or(1.5, 0.7));
         EXPECT_EQ(m.coefficient(1), n0);
       }},
      {"C, Which? 3", key_c, "3\n0\n",
       [&](MENU_BLOCK& m, const std::string& out) {
         EXPECT_EQ(out.find("value?"), std::string::npos);
         EXPECT_EQ(m.coefficient(1), n0);
         EXPECT_EQ(m.coefficient(2), c20);
       }},
      {"C, a value that is no number", key_c, "1\nzero\n0\n",
       [&](MENU_BLOCK& m, const std::string&) { EXPECT_EQ(m.coefficient(1), n0); }},
      {"C, end of input", key_c, "1\n",
       [&](MENU_BLOCK& m, const std::string&) { EXPECT_EQ(m.coefficient(1), n0); }},
      // F: 3 is refused, 0 seconds asked again, 60 kept, and KO shows the dialog again with
      // the values in force; the second round sets 5 iterations and is confirmed.
      {"F", key_f, "3\n2\n0\n60\n0\n1\n-2\n5\n1\n",
       [&](MENU_BLOCK& m, const std::string& out) {
         EXPECT_TRUE(lines_in_order(out, {" change of writing options :",
                                          "  type :           1",
                                          "  frequency (iteration) :          10",
                                          " new values...",
                                          "  type ? 1 = iteration, 2 = time",
                                          " retry !",
                                          "  type ? 1 = iteration, 2 = time",
                                          "  frequency ? (seconds --> double)",
                                          "  frequency ? (seconds --> double)",
                                          "",
                                          " New values are",
                                          "   type :           2",
                                          "   frequency (seconds) : 60",
                                          " OK = 1, KO = 0",
                                          " change of writing options :",
                                          "  type :           2",
                                          "  frequency (seconds) : 60",
                                          " new values...",
                                          "  frequency ? (nb iteration --> integer)",
                                          "  frequency ? (nb iteration --> integer)",
                                          " New values are",
                                          "   type :           1",
                                          "   frequency (iteration) :           5",
                                          " OK = 1, KO = 0"}));
         EXPECT_EQ(occurrences(out, "retry !"), 1u);
         EXPECT_EQ(occurrences(out, "change of writing options"), 2u);
         EXPECT_EQ(m.block->write_type, 1);
         EXPECT_EQ(m.block->write_frequency, 5.0);
       }},
      {"F, a type that is no number", key_f, "time\n2\n30.5\n1\n",
       [&](MENU_BLOCK& m, const std::string& out) {
         EXPECT_EQ(occurrences(out, "retry !"), 1u);
         EXPECT_EQ(m.block->write_type, 2);
         EXPECT_EQ(m.block->write_frequency, 30.5);
       }},
      {"F, end of input after the type", key_f, "2\n",
       [&](MENU_BLOCK& m, const std::string&) {
         EXPECT_EQ(m.block->write_type, 2);
         EXPECT_EQ(m.block->write_frequency, 10.0);
       }},
      {"F, end of input while refused", key_f, "7\n",
       [&](MENU_BLOCK& m, const std::string& out) {
         EXPECT_EQ(occurrences(out, "retry !"), 1u);
         EXPECT_EQ(m.block->write_type, 1);
       }},
      {"F, end of input at OK", key_f, "1\n20\n",
       [&](MENU_BLOCK& m, const std::string& out) {
         EXPECT_EQ(occurrences(out, "change of writing options"), 1u);
         EXPECT_EQ(m.block->write_frequency, 20.0);
       }},
      // L: the lists are rebuilt after the lock branch and after freeing, not otherwise. A
      // dry cell wetted since the last build shows whether they were.
      {"L, 1, 0, x", key_l, "1\n0\nx\n",
       [&](MENU_BLOCK& m, const std::string& out) {
         EXPECT_TRUE(lines_in_order(
             out,
             {" Do you want to lock nodes? (yes=1 / no=0)", " Based on :", "   - a vector file = 0",
              "   - a nolt array file = 1", " Path to file? (\"x\" to stop)"}));
         EXPECT_EQ(out.find("Total number"), std::string::npos);
         EXPECT_EQ(m.computed(), 10);
       }},
      {"L, 0, 0", key_l, "0\n0\n",
       [&](MENU_BLOCK& m, const std::string& out) {
         EXPECT_TRUE(lines_in_order(out, {" Do you want to lock nodes? (yes=1 / no=0)",
                                          " Do you want to free all nodes ? (yes=1 / no=0)",
                                          " Nothing to do! Try again..."}));
         EXPECT_EQ(m.computed(), 9);
       }},
      {"L, a vector file of the simulation directory, asked until found", key_l,
       "1\n0\nnone.vec\n'lock.vec'\n",
       [&](MENU_BLOCK& m, const std::string& out) {
         EXPECT_EQ(occurrences(out, "Path to file?"), 2u);
         EXPECT_TRUE(lines_in_order(out, {" Total number of locked nodes :           2",
                                          " whose            2 of wet nodes"}));
         EXPECT_TRUE(m.at(2, 2).locked);
         EXPECT_TRUE(m.at(2, 3).locked);
         EXPECT_EQ(m.at(2, 2).list_position, 0);
         EXPECT_EQ(m.computed(), 8);  // 10 wet cells, two of them locked
       }},
      {"L, an array file", key_l, "1\n1\nlock.bin\n",
       [&](MENU_BLOCK& m, const std::string&) {
         EXPECT_TRUE(m.at(3, 4).locked);
         EXPECT_EQ(m.computed(), 9);
       }},
      {"L, another source kind locks nothing", key_l, "1\n5\nlock.vec\n",
       [&](MENU_BLOCK& m, const std::string& out) {
         EXPECT_EQ(out.find("Total number"), std::string::npos);
         EXPECT_EQ(m.computed(), 10);
       }},
      {"L, free all", key_l, "0\n1\n",
       [&](MENU_BLOCK& m, const std::string&) {
         EXPECT_FALSE(m.at(5, 2).locked);
         EXPECT_EQ(m.computed(), 11);
       }},
      {"L, an answer that is no number", key_l, "yes\n0\n",
       [&](MENU_BLOCK& m, const std::string& out) {
         EXPECT_TRUE(lines_in_order(out, {" Do you want to free all nodes ? (yes=1 / no=0)",
                                          " Nothing to do! Try again..."}));
         EXPECT_EQ(m.computed(), 9);
       }},
      {"L, end of input at the path", key_l, "1\n0\nnone.vec\n",
       [&](MENU_BLOCK& m, const std::string&) { EXPECT_EQ(m.computed(), 9); }},
      {"L, end of input at the first question", key_l, "",
       [&](MENU_BLOCK& m, const std::string&) { EXPECT_EQ(m.computed(), 9); }},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(grid_file);
    MENU_BLOCK m;
    ASSERT_EQ(m.block->directory, dir);
    ASSERT_EQ(m.computed(), 9);
    write_rectangles(dir + "lock.vec", {{1.0, 1.0, 2.0, 3.0}});
    NOLT_REAL_2D lock;
    lock.init_from_header_real_2d(m.block->get_mesh_header());
    lock.values(3, 4) = 1.0f;
    lock.write_array_within_size(dir + "lock.bin");
    // A cell locked and a dry cell wetted since the lists were built.
    m.at(5, 2).locked = true;
    m.at(5, 2).values().previous(2) = 0.25;
    m.at(6, 3).values().previous(2) = 0.25;
    const std::string out = m.press(c.key, c.script);
    c.check(m, out);
  }
}

// The iteration interval is shown as its integer part, as the time loop counts it; one that the
// parameter file made too large for 32 bits is shown at the end of the range, not as whatever
// an unchecked conversion gives.
TEST(ConsoleMenu, FShowsTheIntegerPartOfTheIterationInterval) {
  const struct {
    double frequency;
    const char* line;
  } cases[] = {
      {2.9, "  frequency (iteration) :           2"},
      {2147483647.5, "  frequency (iteration) :  2147483647"},
      {1e30, "  frequency (iteration) :  2147483647"},
      {HUGE_VAL, "  frequency (iteration) :  2147483647"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequency);
    MENU_BLOCK m;
    m.block->write_frequency = c.frequency;
    const std::string out = m.press(key_f, "");
    EXPECT_TRUE(lines_in_order(
        out, {" change of writing options :", "  type :           1", c.line, " new values..."}));
  }
}

}  // namespace
}  // namespace nolt
