// The coherence checks of a block on the blocks of the physical cases after a few steps: a
// plain dam break, a wet-and-dry slope that drains, the basin around two buildings whose cut
// sides are multiple borders with walls and whose small cut cell is merged, a weir across a
// channel, and two basins joined by a tunnel across a dry ridge that walls their fronts.
//
// The check reads the lists as they stand when the list builder has reached a level; the
// builder appends its segments one after another, so the lists of a level are the built lists
// cut after the segments of that level.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/structures/block_structures.hpp"
#include "cutcell_buildings.hpp"
#include "problem_block.hpp"
#include "structure_basins.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

// One entry of the block's log: its message and its integer.
struct ENTRY {
  std::string message;
  std::optional<int32_t> value;
  bool operator==(const ENTRY&) const = default;
};
std::ostream& operator<<(std::ostream& o, const ENTRY& e) {
  return o << '"' << e.message << '"' << (e.value ? " " + std::to_string(*e.value) : "");
}
using ENTRIES = std::vector<ENTRY>;

// The closing warning block.
const ENTRIES warning_block = {{">>>> warning", {}}, {"error in mesh", {}}, {"<<<< warning", {}}};

struct OUTCOME {
  ENTRIES entries;      // what the check wrote to the log
  std::string console;  // and to the console
  bool paused = false;  // it took the line waiting on standard input
};

// The entries of a text log ("message<TAB>integer<TAB>real" lines).
ENTRIES log_entries(const std::string& text) {
  ENTRIES entries;
  std::istringstream lines(text);
  std::string heading;
  std::getline(lines, heading);  // the log's first line, written when it opens
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    ENTRY e{line.substr(0, tab), {}};
    if (tab != std::string::npos) {
      const size_t next = line.find('\t', tab + 1);
      const std::string number = line.substr(tab + 1, next - tab - 1);
      if (number.find_first_not_of(' ') != std::string::npos) e.value = std::stoi(number);
    }
    entries.push_back(e);
  }
  return entries;
}

// The check at `level` with the block's log opened anew (unless `log` is false), one line
// waiting on standard input and pauses on.
OUTCOME check(BLOCKS_2D_FV_PW& b, int32_t level, bool log = true) {
  const std::string name = b.simulation_path + "_coherence";
  b.log.close_log_file();
  if (log) b.log.open_log_file(name, 0, ".log");
  std::istringstream input("\n");
  std::streambuf* const standard = std::cin.rdbuf(input.rdbuf());
  set_pause_enabled(true);
  OUTCOME out;
  {
    ConsoleCapture console;
    b.check_block_coherence(level);
    out.console = console.text();
  }
  set_pause_enabled(false);
  std::cin.rdbuf(standard);
  out.paused = input.peek() == std::char_traits<char>::eof();
  if (log) {
    b.log.close_log_file();
    out.entries = log_entries(test::read_file(name + ".log"));
  }
  return out;
}

// The segment ends of the built lists: end[s] is the last place of segment s (1 to 6).
std::array<int32_t, 7> segment_ends(const BLOCKS_2D_FV_PW& b) {
  const int32_t sizes[] = {b.nb_internal_borders,       b.nb_open_strip_borders,
                           b.nb_internal_bc_borders,    b.nb_external_bc_borders,
                           b.nb_multiple_outer_borders, b.nb_multiple_listed};
  std::array<int32_t, 7> end{};
  for (int32_t s = 1; s <= 6; ++s) end[s] = end[s - 1] + sizes[s - 1];
  return end;
}

// The check at `level` on the lists as the builder has them at that level: the borders of
// the segments built so far.
OUTCOME check_lists_of_level(BLOCKS_2D_FV_PW& b, int32_t level, bool log = true) {
  const int32_t built[] = {0, 2, 3, 4, 4, 6};
  const int32_t count = b.computed_borders.count;
  b.computed_borders.count = segment_ends(b)[built[level]];
  OUTCOME out = check(b, level, log);
  b.computed_borders.count = count;
  return out;
}

// ---- the blocks of the cases -----------------------------------------------------------------

struct CASE_BLOCK {
  std::unique_ptr<PROBLEM> problem;
  std::unique_ptr<TUNNEL_BASINS> basins;  // the tunnel case keeps its fixture
  BLOCKS_2D_FV_PW& block() const { return basins ? *basins->p.block : *problem->block; }
  PROBLEM& run() const { return basins ? basins->p : *problem; }
};

// A wet-bed dam break on the pure-water block.
CASE_BLOCK plain_dam_break(const std::string& name) {
  PROBLEM_SETUP s;
  s.folder = (test::temp_dir() / name).string();
  s.nbx = 20;
  s.nby = 4;
  s.wet_and_dry = false;
  s.level = [](double x, double) { return x < 10.0 ? 2.0 : 1.0; };
  CASE_BLOCK c;
  c.problem = std::make_unique<PROBLEM>(s);
  return c;
}

// Water on the upper part of a slope running down to the east, on the wet-and-dry block. The
// water runs down and leaves a film on the upper cells, which the block's threshold (1e-10 m)
// takes for wet for a long time: after 30 steps the three upper columns are emptied as a step
// that drains them leaves them, and the computed domain follows.
CASE_BLOCK draining_slope(const std::string& name) {
  PROBLEM_SETUP s;
  s.folder = (test::temp_dir() / name).string();
  s.nbx = 40;
  s.nby = 3;
  s.stages = 2;
  s.bed = [](double x, double) { return 0.05 * (40.0 - x); };
  s.level = [](double x, double) { return x < 6.0 ? 2.1 : 0.0; };
  CASE_BLOCK c;
  c.problem = std::make_unique<PROBLEM>(s);
  ConsoleCapture quiet;
  c.problem->run(30);
  BLOCKS_2D_FV_PW& b = *c.problem->block;
  for (int32_t j = 1; j <= s.nby; ++j) {
    for (int32_t i = 1; i <= 3; ++i) {
      const UNKNOWN_TRIPLES u = c.problem->cell(i, j).values();
      for (int32_t k = 2; k <= 4; ++k) u.previous(k) = u.estimation(k) = 0.0;
    }
  }
  b.drying_marks.drop();
  b.update_computed_domain();
  return c;
}

CASE_BLOCK buildings(const std::string& name, int32_t model, bool wet_and_dry) {
  PROBLEM_SETUP s = around_buildings(name, model, wet_and_dry);
  s.level = [](double x, double) { return 1.0 + 0.1 * std::cos(M_PI * x / 12.0); };
  CASE_BLOCK c;
  c.problem = std::make_unique<PROBLEM>(s);
  c.problem->block->variable_time_step = false;
  c.problem->block->time_step = 0.05;
  return c;
}

// A channel of 20 x 4 cells with a weir across it at x = 10, its control line at x = 7.
CASE_BLOCK weir(const std::string& name) {
  PROBLEM_SETUP s = two_stage_setup(name, 20, 4);
  s.bed = [](double x, double) { return 0.01 * (20.0 - x); };
  s.level = [](double x, double) { return x < 10.0 ? 1.6 : 1.1; };
  CASE_BLOCK c;
  c.problem = std::make_unique<PROBLEM>(s);
  BLOCKS_2D_FV_PW& b = *c.problem->block;
  test::write_file(b.simulation_path + ".mobdam", "1\nweir\n$2\nT\n10\n10\n0\n0\n60\n1.0\n4.0\n");
  write_lines(b.simulation_path + ".mobdam.vec", {{{10.0, 0.0, 10.0, 4.0}, {7.0, 0.0, 7.0, 4.0}}});
  {
    ConsoleCapture quiet;
    read_mobile_dams_and_tunnels(b);
  }
  b.initialise_firststep();
  return c;
}

CASE_BLOCK tunnel(const std::string& name) {
  CASE_BLOCK c;
  c.basins = std::make_unique<TUNNEL_BASINS>(name);
  return c;
}

struct HEALTHY_CASE {
  std::string what;
  std::function<CASE_BLOCK(const std::string&)> make;
};

const std::vector<HEALTHY_CASE> healthy_cases = {
    {"plain dam break", plain_dam_break},
    {"wet-and-dry slope after drying", draining_slope},
    {"cut cells, model 6, pure water", [](const std::string& n) { return buildings(n, 6, false); }},
    {"cut cells, model 20, wet and dry",
     [](const std::string& n) { return buildings(n, 20, true); }},
    {"weir", weir},
    {"tunnel across a dry ridge", tunnel},
};

// The case's block after `steps` steps.
CASE_BLOCK stepped(const std::function<CASE_BLOCK(const std::string&)>& make,
                   const std::string& name, int32_t steps = 30) {
  CASE_BLOCK c = make(name);
  ConsoleCapture quiet;
  c.run().run(steps);
  return c;
}

BORDER_PURE_WATER& listed(BLOCKS_2D_FV_PW& b, int32_t p) {
  return static_cast<BORDER_PURE_WATER&>(b.computed_borders.at(p));
}
NODE_2D_PURE_WATER& listed_cell(BLOCKS_2D_FV_PW& b, int32_t p) {
  return static_cast<NODE_2D_PURE_WATER&>(b.computed_nodes.at(p));
}

// What a sound block holds of what each case is there for.
void expect_features(const std::string& what, const CASE_BLOCK& c) {
  BLOCKS_2D_FV_PW& b = c.block();
  const auto end = segment_ends(b);
  std::vector<int32_t> statuses;
  for (int32_t p = 1; p <= b.computed_borders.count; ++p) {
    const BORDER_VALUES_2D& v = border_values(b.computed_borders.at(p));
    statuses.push_back(v.status);
  }
  auto has = [&](int32_t status) {
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
  };
  EXPECT_GT(b.iteration, 1);  // the unknowns are tested
  EXPECT_GT(end[4] - end[3], 0);
  if (what == "wet-and-dry slope after drying") {
    // Cells of the upper slope where the water started are dry now, and the front has its
    // strip and its boundaries.
    EXPECT_FALSE(c.problem->cell(1, 2).to_compute);
    EXPECT_GT(end[2] - end[1], 0);
    EXPECT_GT(end[3] - end[2], 0);
  } else if (what.rfind("cut cells", 0) == 0) {
    EXPECT_GT(end[5] - end[4], 0);             // walls inside multiple borders
    EXPECT_GT(end[6] - end[5], 0);             // multiple borders
    EXPECT_FALSE(c.problem->cell(8, 7).used);  // the small cell, merged
  } else if (what == "weir") {
    EXPECT_TRUE(has(7));
    EXPECT_GT(b.averaged_borders.count, 0);
  } else if (what == "tunnel across a dry ridge") {
    EXPECT_TRUE(has(71));
    EXPECT_TRUE(has(4));  // the walls of the ridge
  }
}

// Each corruption breaks one sound block and gives the entries the check must write (before
// the warning block).
struct CORRUPTION {
  std::string what;
  std::function<CASE_BLOCK(const std::string&)> make;
  int32_t level;
  std::function<ENTRIES(BLOCKS_2D_FV_PW&, CASE_BLOCK&)> corrupt;
};

constexpr std::string_view border_and_node = "error - bad coherence between border and node";
constexpr std::string_view node_and_border = "error - bad coherence between node and border";

// The plain block's cell (5, 2): wet, its four sides inner borders between wet cells.
NODE_2D_PURE_WATER& inner_cell(CASE_BLOCK& c) { return c.problem->cell(5, 2); }

// The cell's right border made its left one: the border on its right no longer finds the
// cell, and the cell is not the first cell of what its right border designates.
void break_back_link(CASE_BLOCK& c) {
  NODE_2D_PURE_WATER& a = inner_cell(c);
  a.set_right_border(a.left_border());
}

// The second listed border takes the position of the first.
void duplicate_position(BLOCKS_2D_FV_PW& b) { listed(b, 2).list_position = 1; }

// The multiple reference of a listed plain border on a side where its cell designates the
// multiple border holding it, and that multiple border (m in the block's list).
struct SUB_BORDER_REFERENCE {
  int32_t* reference = nullptr;
  MULTIPLE_BORDER_2D_FV* multiple = nullptr;
  int32_t m = 0;
};
SUB_BORDER_REFERENCE sub_border_reference(BLOCKS_2D_FV_PW& b) {
  const int32_t classified = segment_ends(b)[4];
  for (int32_t p = 1; p <= classified; ++p) {
    BORDER_PURE_WATER& x = listed(b, p);
    if (x.status != 1) continue;
    for (int32_t side = 0; side < 2; ++side) {
      const NODE_2D_FV* cell = side == 0 ? x.first_node() : x.second_node();
      const BORDER_FV_2D* link = x.orientation == 1
                                     ? (side == 0 ? cell->right_border() : cell->left_border())
                                     : (side == 0 ? cell->up_border() : cell->down_border());
      int32_t& reference = x.own_side_links().multiple_position[side];
      if (!link->multiple || reference == 0) continue;
      const int32_t m = (reference - 1) / 100 + 1;
      return {&reference, b.multiple_borders.items(m), m};
    }
  }
  ADD_FAILURE() << "no sub-border listed";
  return {};
}

const std::vector<CORRUPTION> corruptions = {
    {"a duplicated position", plain_dam_break, 1,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       duplicate_position(b);
       return ENTRIES{{"error - duplicate borders in computed list, position :", 1},
                      {"error - duplicate borders in general list, position :", 1}};
     }},
    {"a broken back-link", plain_dam_break, 3,
     [](BLOCKS_2D_FV_PW&, CASE_BLOCK& c) {
       break_back_link(c);
       return ENTRIES{{std::string(border_and_node), 3}, {std::string(node_and_border), 3}};
     }},
    {"a wrong status in the internal segment", plain_dam_break, 1,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       listed(b, 1).status = 2;
       return ENTRIES{{"error - bad internal status", 1}};
     }},
    {"a wrong status in the open strip segment", draining_slope, 1,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       listed(b, segment_ends(b)[1] + 1).status = 1;
       return ENTRIES{{"error - bad open_strip status", 1}};
     }},
    {"a wrong status in the internal_BC segment", draining_slope, 2,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       listed(b, segment_ends(b)[2] + 1).status = 1;
       return ENTRIES{{"error - bad internal_BC status", 2}};
     }},
    {"a wrong status in the external_BC segment", plain_dam_break, 5,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       listed(b, segment_ends(b)[3] + 1).status = 4;
       return ENTRIES{{"error - bad external_BC status", 5}};
     }},
    {"a non-zero next value", plain_dam_break, 1,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       listed_cell(b, 1).values().next(3) = 0.25;
       return ENTRIES{{"error - bad coherence for unknowns next_value", 1}};
     }},
    {"a multiple reference past its list",
     [](const std::string& n) { return buildings(n, 20, true); }, 3,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       const SUB_BORDER_REFERENCE r = sub_border_reference(b);
       if (r.reference == nullptr) return ENTRIES{};
       *r.reference = (r.m - 1) * 100 + r.multiple->component_count + 1;
       return ENTRIES{{std::string(border_and_node), 3}};
     }},
};

ENTRIES with_warning(ENTRIES e) {
  e.insert(e.end(), warning_block.begin(), warning_block.end());
  return e;
}

TEST(BlockCoherence, HealthyBlocksPassAndBrokenOnesReport) {
  int32_t n = 0;
  for (const HEALTHY_CASE& h : healthy_cases) {
    SCOPED_TRACE(h.what);
    CASE_BLOCK c = stepped(h.make, "sound_" + std::to_string(++n));
    BLOCKS_2D_FV_PW& b = c.block();
    expect_features(h.what, c);
    for (int32_t level = 1; level <= 5; ++level) {
      SCOPED_TRACE(level);
      const OUTCOME out = check_lists_of_level(b, level);
      EXPECT_EQ(out.entries, ENTRIES{});
      EXPECT_EQ(out.console, "");
      EXPECT_FALSE(out.paused);
    }
  }
  for (const CORRUPTION& k : corruptions) {
    SCOPED_TRACE(k.what);
    CASE_BLOCK c = stepped(k.make, "broken_" + std::to_string(++n));
    BLOCKS_2D_FV_PW& b = c.block();
    const ENTRIES expected = k.corrupt(b, c);
    const OUTCOME out = check_lists_of_level(b, k.level);
    EXPECT_EQ(out.entries, with_warning(expected));
    EXPECT_TRUE(out.paused);
  }
}

// ---- edge cases -------------------------------------------------------------------------------

// A listed border of the status; its place, 0 when none.
int32_t place_of_status(BLOCKS_2D_FV_PW& b, int32_t status) {
  for (int32_t p = 1; p <= b.computed_borders.count; ++p)
    if (listed(b, p).status == status) return p;
  return 0;
}

// A dry cell of the slope's block, far from the front, made a source cell: listed after the
// strip cells.
NODE_2D_PURE_WATER& listed_as_source(CASE_BLOCK& c) {
  BLOCKS_2D_FV_PW& b = c.block();
  NODE_2D_PURE_WATER& d = c.problem->cell(38, 2);
  EXPECT_FALSE(d.to_compute);
  b.computed_nodes.add_node_to_counted_list_2d_fv(d);
  ++b.nb_source_nodes;
  return d;
}

struct EDGE_CASE {
  std::string what;
  std::function<CASE_BLOCK(const std::string&)> make;
  int32_t level;
  // Prepares the block; the entries expected before the warning block.
  std::function<ENTRIES(BLOCKS_2D_FV_PW&, CASE_BLOCK&)> prepare;
  bool complete_lists = false;  // the check reads the built lists whatever the level
};

const EDGE_CASE edge_cases[] = {
    {"an iteration counter of 1 skips the unknowns", plain_dam_break, 1,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       listed_cell(b, 1).values().next(3) = 0.25;
       listed_cell(b, 2).values().estimation(2) += 1.0;
       b.iteration = 1;
       return ENTRIES{};
     }},
    {"at 2 a new value apart from the current one and a NaN stage value are reported",
     plain_dam_break, 1,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       listed_cell(b, 1).values().next(3) = std::nan("");
       listed_cell(b, 2).values().estimation(2) += 1.0;
       b.iteration = 2;
       return ENTRIES{{"error - bad coherence for unknowns next_value", 1},
                      {"error - bad coherence between unknowns estimation and previous", 1}};
     }},
    {"the stage value of the bed may hold anything", plain_dam_break, 1,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       listed_cell(b, 1).values().next(1) = 123.0;
       return ENTRIES{};
     }},
    {"a source cell is tested neither for its unknowns nor for its links", draining_slope, 3,
     [](BLOCKS_2D_FV_PW&, CASE_BLOCK& c) {
       NODE_2D_PURE_WATER& d = listed_as_source(c);
       d.values().next(3) = 1.0;
       d.values().estimation(2) = 7.0;
       d.set_right_border(nullptr);
       return ENTRIES{};
     }},
    {"level 4 checks as level 3", plain_dam_break, 4,
     [](BLOCKS_2D_FV_PW&, CASE_BLOCK& c) {
       break_back_link(c);
       return ENTRIES{{std::string(border_and_node), 4}, {std::string(node_and_border), 4}};
     }},
    {"levels 1 and 2 test no link", plain_dam_break, 2,
     [](BLOCKS_2D_FV_PW&, CASE_BLOCK& c) {
       break_back_link(c);
       return ENTRIES{};
     }},
    {"level 1 tests no internal_BC status", draining_slope, 1,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       listed(b, segment_ends(b)[2] + 1).status = 6;
       return ENTRIES{};
     }},
    {"level 5 tests neither duplicates nor links", plain_dam_break, 5,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK& c) {
       duplicate_position(b);
       break_back_link(c);
       return ENTRIES{};
     }},
    {"level 5: a multiple border among the classified segments", plain_dam_break, 5,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       listed(b, 3).multiple = true;
       return ENTRIES{{"error - bad multiple border", 5}};
     }},
    {"level 5: past them, a wall with a position number",
     [](const std::string& n) { return buildings(n, 6, false); }, 5,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       listed(b, segment_ends(b)[4] + 1).set_position_number(9);
       return ENTRIES{{"error - bad multiple border", 5}};
     }},
    {"a tunnel border passes whatever its cells' links", tunnel, 3,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       BORDER_PURE_WATER& t = listed(b, place_of_status(b, 71));
       t.side_links().replaced_border->set_first_node(nullptr);
       return ENTRIES{};
     }},
    {"a mobile dam with the same links fails on that side", tunnel, 3,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       BORDER_PURE_WATER& t = listed(b, place_of_status(b, 71));
       t.side_links().replaced_border->set_first_node(nullptr);
       t.status = 7;
       return ENTRIES{{std::string(border_and_node), 3}};
     }},
    {"a mobile dam needs two outer sides", weir, 3,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       BORDER_PURE_WATER& d = listed(b, place_of_status(b, 7));
       d.own_side_links().auxiliary_borders[1]->status = 4;
       return ENTRIES{{"error - bad status spec border - mobile dam", 3}};
     }},
    {"each side of a mobile dam joins one cell to itself", weir, 3,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       BORDER_PURE_WATER& d = listed(b, place_of_status(b, 7));
       BORDER_PURE_WATER& side = *d.own_side_links().auxiliary_borders[1];
       side.set_second_node(side.first_node()->right_border()->second_node());
       return ENTRIES{{"error - bad coherence between neighbors of impervious border", 3}};
     }},
    {"an outer border passes by either side; another status needs both", plain_dam_break, 3,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       listed(b, segment_ends(b)[3] + 1).status = 3;
       return ENTRIES{{"error - bad external_BC status", 3}, {std::string(border_and_node), 3}};
     }},
    {"unlisted borders of the table are no duplicates; two listed at 0 are", draining_slope, 1,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       int32_t unlisted = 0;
       for (int32_t k = 1; k <= b.nb_borders; ++k)
         unlisted += b.block_borders(k)->list_position == 0;
       EXPECT_GE(unlisted, 2);
       listed(b, 1).list_position = 0;
       listed(b, 2).list_position = 0;
       return ENTRIES{{"error - duplicate borders in computed list, position :", 0}};
     }},
    {"a level outside 1 to 5 expects no count", plain_dam_break, 6,
     [](BLOCKS_2D_FV_PW&, CASE_BLOCK&) {
       return ENTRIES{{"error in borders numbering", 6}};
     },
     true},
    {"and 0 neither", plain_dam_break, 0,
     [](BLOCKS_2D_FV_PW&, CASE_BLOCK&) {
       return ENTRIES{{"error in borders numbering", 0}};
     },
     true},
};

TEST(BlockCoherence, EdgeCases) {
  int32_t n = 0;
  for (const EDGE_CASE& e : edge_cases) {
    SCOPED_TRACE(e.what);
    CASE_BLOCK c = stepped(e.make, "edge_" + std::to_string(++n));
    BLOCKS_2D_FV_PW& b = c.block();
    const ENTRIES expected = e.prepare(b, c);
    const OUTCOME out = e.complete_lists ? check(b, e.level) : check_lists_of_level(b, e.level);
    EXPECT_EQ(out.entries, expected.empty() ? ENTRIES{} : with_warning(expected));
    EXPECT_EQ(out.paused, !expected.empty());
  }
}

TEST(BlockCoherence, EmptyListsPassAtEveryLevel) {
  BLOCKS_2D_FV_PW b;
  b.simulation_path = (test::temp_dir() / "empty").string();
  b.iteration = 10;
  for (int32_t level = 1; level <= 5; ++level) {
    const OUTCOME out = check(b, level);
    EXPECT_EQ(out.entries, ENTRIES{}) << level;
    EXPECT_FALSE(out.paused) << level;
  }
}

// Without an open log the entries and the warning block go to the console when the block is
// verbose, and nowhere when it is not; the pause takes place in both.
TEST(BlockCoherence, WithoutLogTheConsoleOnlyWhenVerbose) {
  for (const bool verbose : {true, false}) {
    SCOPED_TRACE(verbose);
    CASE_BLOCK c = stepped(plain_dam_break, verbose ? "verbose" : "quiet");
    BLOCKS_2D_FV_PW& b = c.block();
    b.verbose = verbose;
    listed(b, 1).status = 2;
    const OUTCOME out = check_lists_of_level(b, 1, false);
    const std::string entries =
        " error - bad internal status           1\n >>>> warning\n"
        " error in mesh\n <<<< warning\n";
    EXPECT_EQ(out.console, (verbose ? entries : "") + " Press ENTER to continue\n");
    EXPECT_TRUE(out.paused);
  }
}

// ---- links that cannot be followed
// ---------------------------------------------------------------

// Broken links, positions, references and counters that would lead outside a table or through
// an unset reference: each is reported by the test that needed it, and nothing is followed.
const EDGE_CASE unfollowable[] = {
    {"a cell without its right border", plain_dam_break, 3,
     [](BLOCKS_2D_FV_PW&, CASE_BLOCK& c) {
       inner_cell(c).set_right_border(nullptr);
       return ENTRIES{{std::string(border_and_node), 3}, {std::string(node_and_border), 3}};
     }},
    {"a border without its first cell", plain_dam_break, 3,
     [](BLOCKS_2D_FV_PW&, CASE_BLOCK& c) {
       inner_cell(c).right_border()->set_first_node(nullptr);
       return ENTRIES{{std::string(border_and_node), 3}, {std::string(node_and_border), 3}};
     }},
    {"a computed position past the table", plain_dam_break, 1,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       listed(b, 1).list_position = b.nb_borders + 5;
       return ENTRIES{{"error - duplicate borders in computed list, position :", b.nb_borders + 5},
                      {"error - duplicate borders in general list, position :", b.nb_borders + 5}};
     }},
    {"a negative computed position, followed by a cell", plain_dam_break, 3,
     [](BLOCKS_2D_FV_PW&, CASE_BLOCK& c) {
       // The border on the cell's right is listed nowhere: the cell's link designates no
       // listed border, the cell on its other side finds it nowhere either.
       inner_cell(c).right_border()->list_position = -3;
       return ENTRIES{{"error - duplicate borders in computed list, position :", -3},
                      {"error - duplicate borders in general list, position :", -3},
                      {std::string(node_and_border), 3},
                      {std::string(node_and_border), 3}};
     }},
    {"a place of the list holding no border", plain_dam_break, 1,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       b.computed_borders.set_item(5, nullptr);
       return ENTRIES{{"error - duplicate borders in computed list, position :", 5},
                      {"error - bad internal status", 1}};
     }},
    {"a segment counter past the list", plain_dam_break, 5,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       b.nb_external_bc_borders += 10;
       return ENTRIES{{"error in borders numbering", 5},
                      {"error - bad external_BC status", 5},
                      {"error - bad multiple border", 5}};
     },
     true},
    {"strip cells past the list", plain_dam_break, 3,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       b.end_strip_nodes = b.computed_nodes.count + 3;
       return ENTRIES{{"error - bad coherence between unknowns estimation and previous", 3},
                      {std::string(node_and_border), 3}};
     }},
    {"a multiple reference below its list",
     [](const std::string& n) { return buildings(n, 20, true); }, 3,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       const SUB_BORDER_REFERENCE r = sub_border_reference(b);
       if (r.reference == nullptr) return ENTRIES{};
       *r.reference = -250;
       return ENTRIES{{std::string(border_and_node), 3}};
     }},
    {"a multiple border with a sub-border list shorter than its count",
     [](const std::string& n) { return buildings(n, 20, true); }, 3,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       const SUB_BORDER_REFERENCE r = sub_border_reference(b);
       if (r.reference == nullptr) return ENTRIES{};
       const auto size = static_cast<int32_t>(r.multiple->components.size());
       r.multiple->component_count = size + 50;
       *r.reference = (r.m - 1) * 100 + size + 1;
       return ENTRIES{{std::string(border_and_node), 3}};
     }},
    {"a border marked multiple that is none", plain_dam_break, 3,
     [](BLOCKS_2D_FV_PW&, CASE_BLOCK& c) {
       BORDER_FV_2D& r = *inner_cell(c).right_border();
       r.multiple = true;
       // Its cells' links lead to no sub-border, and it stands for no border of the table.
       return ENTRIES{{"error - duplicate borders in general list, position :", r.list_position},
                      {std::string(border_and_node), 3},
                      {std::string(border_and_node), 3},
                      {std::string(node_and_border), 3},
                      {std::string(node_and_border), 3}};
     }},
    {"a mobile dam without its sides", weir, 3,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       BORDER_PURE_WATER& d = listed(b, place_of_status(b, 7));
       d.own_side_links().auxiliary_borders = {nullptr, nullptr};
       return ENTRIES{{"error - bad status spec border - mobile dam", 3},
                      {"error - bad coherence between neighbors of impervious border", 3},
                      {"error - bad coherence between neighbors of impervious border", 3}};
     }},
    {"a wall that stands for no border", tunnel, 3,
     [](BLOCKS_2D_FV_PW& b, CASE_BLOCK&) {
       listed(b, place_of_status(b, 4)).own_side_links().replaced_border = nullptr;
       return ENTRIES{{std::string(border_and_node), 3}, {std::string(border_and_node), 3}};
     }},
};

TEST(BlockCoherence, LinksThatCannotBeFollowedAreReported) {
  int32_t n = 0;
  for (const EDGE_CASE& e : unfollowable) {
    SCOPED_TRACE(e.what);
    CASE_BLOCK c = stepped(e.make, "unfollowable_" + std::to_string(++n));
    BLOCKS_2D_FV_PW& b = c.block();
    const ENTRIES expected = e.prepare(b, c);
    const OUTCOME out = e.complete_lists ? check(b, e.level) : check_lists_of_level(b, e.level);
    EXPECT_EQ(out.entries, with_warning(expected));
    EXPECT_TRUE(out.paused);
  }
}

}  // namespace
}  // namespace nolt::problems
