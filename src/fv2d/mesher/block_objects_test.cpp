#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/console/stop.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/border_setup.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/kernels/flat_borders.hpp"
#include "fv2d/mesher/mesher.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::temp_dir;

// A pure-water block of unit cells meshed from the rows.
void mesh_rows(TEST_BLOCK& block, const std::string& name, const std::vector<std::string>& rows,
               double dx = 1.0, double dy = 1.0) {
  const std::string dir = (temp_dir() / name).string() + "/";
  std::filesystem::create_directories(dir);
  block.directory = dir;
  block.simulation_path = dir + "block";
  block.simulation_type = 6;
  block.impose_model_parameters();
  block.reconstruction = 1;
  set_block_mask(block, rows, dx, dy);
  block.mesher_2D_FV();
}

struct SIDE {
  int orientation;
  NODE_2D_FV* first;
  NODE_2D_FV* second;
  double x, y;
  int bc;
};

SIDE side_of(const TEST_BLOCK& block, int32_t k) {
  const auto& b = static_cast<const BORDER_PURE_WATER&>(*block.block_borders(k));
  return {b.orientation, b.first_node(), b.second_node(), b.x(), b.y(), b.type_of_bc};
}

void expect_side(const TEST_BLOCK& block, int32_t k, const SIDE& want) {
  const SIDE got = side_of(block, k);
  EXPECT_EQ(got.orientation, want.orientation) << "border " << k;
  EXPECT_EQ(got.first, want.first) << "border " << k;
  EXPECT_EQ(got.second, want.second) << "border " << k;
  EXPECT_DOUBLE_EQ(got.x, want.x) << "border " << k;
  EXPECT_DOUBLE_EQ(got.y, want.y) << "border " << k;
  EXPECT_EQ(got.bc, want.bc) << "border " << k;
  EXPECT_EQ(static_cast<const BORDER_PURE_WATER&>(*block.block_borders(k)).position_number(), k);
}

// A border gives its centre from the cell it was made beside: relinked to the same cells it
// keeps no record, relinked to others it keeps the centre it had; a number other than its
// slot lies in its record, its slot again in none.
TEST(MesherObjects, BorderCentreAndNumberOutliveTheirCells) {
  TEST_BLOCK block;
  mesh_rows(block, "objects_relinked", {"....", ".11.", "...."});
  ASSERT_EQ(block.active_cell_count, 2);
  NODE_2D_PURE_WATER* a = block.block_nodes(1);
  NODE_2D_PURE_WATER* b = block.block_nodes(2);
  if (a->i > b->i) std::swap(a, b);
  auto& inner = static_cast<BORDER_PURE_WATER&>(*a->right_border());
  ASSERT_EQ(&inner, b->left_border());
  const double x = inner.x(), y = inner.y();
  EXPECT_DOUBLE_EQ(x, a->centre().x + 0.5);
  EXPECT_DOUBLE_EQ(y, a->centre().y);
  EXPECT_FALSE(inner.has_side_links());
  link_border_to_nodes_by_type(inner, a, b);
  EXPECT_FALSE(inner.has_side_links());
  link_border_to_nodes_by_type(inner, b, nullptr);
  EXPECT_EQ(inner.first_node(), b);
  EXPECT_EQ(inner.x(), x);
  EXPECT_EQ(inner.y(), y);

  auto& outer = static_cast<BORDER_PURE_WATER&>(*a->left_border());
  const int32_t slot = outer.storage_slot;
  EXPECT_EQ(outer.position_number(), slot);
  outer.set_position_number(slot + 100);
  outer.set_rcm_position(7);
  EXPECT_EQ(outer.position_number(), slot + 100);
  EXPECT_EQ(outer.rcm_position(), 7);
  outer.set_position_number(slot);
  EXPECT_EQ(outer.position_number(), slot);
  EXPECT_EQ(outer.side_links().position_number, 0);
  EXPECT_EQ(outer.rcm_position(), 7);
}

TEST(MesherObjects, OneCellAndItsFourSides) {
  TEST_BLOCK block;
  mesh_rows(block, "objects_one", {".....", ".....", "..1..", "....."}, 2.0, 1.0);
  ASSERT_EQ(block.active_cell_count, 1);
  NODE_2D_PURE_WATER* c = block.block_nodes(1);
  EXPECT_EQ(c->position_number(), 1);
  EXPECT_EQ(c->i, 3);
  EXPECT_EQ(c->j, 2);
  EXPECT_DOUBLE_EQ(c->centre().x, 5.0);
  EXPECT_DOUBLE_EQ(c->centre().y, 1.5);
  expect_side(block, 1, {1, c, c, 4.0, 1.5, 99});
  expect_side(block, 2, {1, c, c, 6.0, 1.5, 99});
  expect_side(block, 3, {2, c, c, 5.0, 1.0, 99});
  expect_side(block, 4, {2, c, c, 5.0, 2.0, 99});
  EXPECT_EQ(c->left_border(), block.block_borders(1));
  EXPECT_EQ(c->right_border(), block.block_borders(2));
  EXPECT_EQ(c->down_border(), block.block_borders(3));
  EXPECT_EQ(c->up_border(), block.block_borders(4));
}

TEST(MesherObjects, TwoCellsSideBySide) {
  TEST_BLOCK block;
  mesh_rows(block, "objects_pair", {"......", "......", "......", "..11..", "......", "......"});
  NODE_2D_PURE_WATER* b = block.block_nodes(1);
  NODE_2D_PURE_WATER* a = block.block_nodes(2);
  ASSERT_EQ(a->i, 3);
  ASSERT_EQ(b->i, 4);
  expect_side(block, 1, {1, a, b, 3.0, 2.5, 0});
  expect_side(block, 2, {1, b, b, 4.0, 2.5, 99});
  expect_side(block, 3, {2, b, b, 3.5, 2.0, 99});
  expect_side(block, 4, {2, b, b, 3.5, 3.0, 99});
  expect_side(block, 5, {1, a, a, 2.0, 2.5, 99});
  expect_side(block, 6, {2, a, a, 2.5, 2.0, 99});
  expect_side(block, 7, {2, a, a, 2.5, 3.0, 99});
  EXPECT_EQ(a->right_border(), block.block_borders(1));
  EXPECT_EQ(b->left_border(), block.block_borders(1));
  EXPECT_EQ(typeid(*block.block_borders(1)), typeid(BORDER_PURE_WATER));
  EXPECT_EQ(typeid(*block.block_borders(2)), typeid(BORDER_OUTER_BC_PURE_WATER));
}

// Every side of every cell links to the border that joins it to its neighbour, once.
TEST(MesherObjects, RandomMasksLinkEverySideOnce) {
  std::mt19937 random(7);
  for (int round = 0; round < 10; ++round) {
    const int nx = 3 + static_cast<int>(random() % 20);
    const int ny = 3 + static_cast<int>(random() % 20);
    std::vector<std::string> rows(ny, std::string(nx, '.'));
    for (int r = 1; r < ny - 1; ++r) {
      for (int c = 1; c < nx - 1; ++c) {
        if (random() % 3 != 0) rows[r][c] = '1';
      }
    }
    TEST_BLOCK block;
    mesh_rows(block, "objects_random", rows);
    std::vector<int> uses(block.nb_borders + 1, 0);
    auto index_of = [&](BORDER_FV_2D* b) {
      for (int32_t k = 1; k <= block.nb_borders; ++k) {
        if (block.block_borders(k) == b) return k;
      }
      return 0;
    };
    for (int32_t n = 1; n <= block.active_cell_count; ++n) {
      NODE_2D_PURE_WATER& c = *block.block_nodes(n);
      EXPECT_EQ(c.position_number(), n);
      for (BORDER_FV_2D* s : {c.left_border(), c.right_border(), c.down_border(), c.up_border()}) {
        const int32_t k = index_of(s);
        ASSERT_GT(k, 0);
        ++uses[k];
        // Inner borders join two cells, boundary borders one.
        const auto& b = static_cast<const BORDER_PURE_WATER&>(*s);
        EXPECT_EQ(b.first_node() == b.second_node(), k > block.nb_inner_borders) << k;
      }
    }
    for (int32_t k = 1; k <= block.nb_borders; ++k) {
      EXPECT_EQ(uses[k], k <= block.nb_inner_borders ? 2 : 1) << k;
    }
  }
}

TEST(MesherObjects, NegativeCodeSetsStatusAndListedMarksClear) {
  TEST_BLOCK block;
  mesh_rows(block, "objects_status", {"....", ".-1.", "....", "...."});
  CELL_NUMBERS numbers(block.node_numbers, block);
  NODE_2D_PURE_WATER* flagged = block.block_nodes(numbers.get(2, 3));
  NODE_2D_PURE_WATER* plain = block.block_nodes(numbers.get(3, 3));
  EXPECT_EQ(flagged->status, 1);
  EXPECT_EQ(plain->status, 0);
  flagged->locked = plain->locked = true;
  block.clear_node_listed_flags_2d_fv();
  EXPECT_FALSE(flagged->locked);
  EXPECT_FALSE(plain->locked);
}

TEST(MesherObjects, CellClassAndStateByNodeCode) {
  TEST_BLOCK block;
  mesh_rows(block, "objects_code", {"...", ".1.", "..."}, 2.0, 3.0);
  block.node_model = 23;
  block.reserve_block_storage(1, 0);
  block.create_block_nodes();
  NODE_2D_PURE_WATER* c = block.block_nodes(1);
  EXPECT_EQ(typeid(*c), typeid(NODE_2D_CONVECTION));
  EXPECT_DOUBLE_EQ(c->area(), 6.0);
  EXPECT_EQ(c->position_number(), 0);
  EXPECT_TRUE(c->values().is_allocated());
  block.node_model = 30;
  block.reserve_block_storage(1, 0);
  EXPECT_THROW(block.create_block_nodes(), ProcessStop);
}

// Two cells side by side: one inner side and six boundary sides.
void mesh_pair(TEST_BLOCK& block, const std::string& name) {
  mesh_rows(block, name, {"....", ".11.", "...."});
  ASSERT_EQ(block.nb_borders, 7);
  ASSERT_EQ(block.nb_inner_borders, 1);
}

// The border table is made anew, one entry per border, the inner sides of the role-1 code and
// the others of the role-2 code; with no inner side every border takes the role-2 code, and
// with no border the table is empty.
TEST(BlockBorders, TableMadeAnewInnerThenBoundaryCodes) {
  struct Case {
    int32_t borders, inner;
    size_t inner_made;  // borders of the inner class
  };
  const Case cases[] = {{7, 1, 1}, {7, 0, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    TEST_BLOCK block;
    mesh_pair(block, "borders_table");
    block.reserve_block_storage(block.active_cell_count, c.borders);
    block.block_borders.deallocate();  // the table of an earlier mesh is gone
    block.nb_inner_borders = c.inner;
    block.create_block_borders();
    ASSERT_EQ(block.block_borders.size(), c.borders) << c.inner;
    size_t inner_made = 0;
    for (int32_t k = 1; k <= c.borders; ++k) {
      const auto& b = static_cast<const BORDER_PURE_WATER&>(*block.block_borders(k));
      const bool inner = typeid(b) == typeid(BORDER_PURE_WATER);
      inner_made += inner ? 1 : 0;
      EXPECT_EQ(b.status, inner ? 1 : 6) << k;
      EXPECT_EQ(b.position_number(), k);
    }
    EXPECT_EQ(inner_made, c.inner_made) << c.inner;
  }
}

// A block of macro cells starts its border table with no complex relation of its own left;
// another block's list is not touched.
TEST(BlockBorders, MacroCellsEmptyTheComplexRelations) {
  for (const bool macro : {true, false}) {
    TEST_BLOCK block;
    mesh_pair(block, "borders_relations");
    block.macro_cells = macro;
    block.complex_relations.grow_list_of_tabular_values_complexe(3);
    block.reserve_block_storage(block.active_cell_count, block.nb_borders);
    block.create_block_borders();
    EXPECT_EQ(block.complex_relations.count, macro ? 0 : 3) << macro;
  }
  // The emptying under its own name: no relation of its own left, growth step 100.
  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE list;
  list.increment = 7;
  list.grow_list_of_tabular_values_complexe(3);
  list.init_tabular_values_complexe_list();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.increment, 100);
  // The list's own initialiser empties it alike.
  list.increment = 7;
  list.grow_list_of_tabular_values_complexe(2);
  list.init_list_of_tabular_values_complexe();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.increment, 100);
}

// In cut-cell mode the multiple-border list is emptied with a growth step of half the border
// count (7 / 2 = 3) when "cutcell.vec" exists, else of the multiple borders already counted;
// without cut cells the list is left as it was.
TEST(BlockBorders, MultipleBorderListByTheCutcellFile) {
  struct Case {
    bool cutcells, polygons;
    int32_t step;
  };
  const Case cases[] = {{true, true, 3}, {true, false, 5}, {false, true, 11}};
  for (const Case& c : cases) {
    TEST_BLOCK block;
    mesh_pair(block, "borders_multiple");
    const std::string file = block.directory + "cutcell.vec";
    std::filesystem::remove(file);
    if (c.polygons) test::write_file(file, "0\n");
    block.multiple_borders.init_list_of_multiple_borders(11);
    block.nb_multiple_borders = 5;
    block.cutcell_mode = c.cutcells;
    block.reserve_block_storage(block.active_cell_count, block.nb_borders);
    block.create_block_borders();
    EXPECT_EQ(block.multiple_borders.increment, c.step) << c.cutcells << c.polygons;
    EXPECT_EQ(block.multiple_borders.count, 0);
  }
}

TEST(MesherObjects, RemeshPlacesCutCellsAndTheirLists) {
  TEST_BLOCK block;
  mesh_rows(block, "objects_remesh", {"......", ".1111.", ".1111.", ".1111.", "......"}, 2.0, 2.0);
  block.set_cutcell_options(0, 1);
  block.minimum_porosity = 0.5;  // a cut cell below 2 of its 4 square metres is not computed
  block.cutcell_merging = 1;
  HEADER_NOLT_ARRAY h;
  h.nbx = 6;
  h.nby = 5;
  h.dx = h.dy = 2.0;
  NOLT_REAL_2D open;
  open.init_from_header_real_2d(h);
  open.values.fill(4.0f);
  open.values(2, 2) = no_open_area;
  open.values(3, 2) = 1.0f;
  open.values(4, 3) = 2.0f;
  open.values(3, 3) = 8.0f;
  open.values(5, 4) = 0.0f;
  open.values(2, 4) = -3.0f;
  block.remesh_2d_fv(open);
  CELL_NUMBERS numbers(block.node_numbers, block);
  auto cell = [&](int32_t i, int32_t j) { return block.block_nodes(numbers.get(i, j)); };
  struct Case {
    int32_t i, j;
    double area;
    bool cut, used;
  };
  const Case cases[] = {{2, 2, 0.0, false, false}, {3, 2, 1.0, true, false},
                        {4, 3, 2.0, true, true},   {3, 3, 8.0, false, true},
                        {5, 4, 0.0, false, false}, {2, 4, -3.0, true, false},
                        {4, 4, 4.0, false, true}};
  for (const Case& c : cases) {
    const NODE_2D_PURE_WATER* n = cell(c.i, c.j);
    EXPECT_EQ(n->open_area(), c.area) << c.i << c.j;
    EXPECT_EQ(n->cut_cell, c.cut) << c.i << c.j;
    EXPECT_EQ(n->used, c.used) << c.i << c.j;
    EXPECT_EQ(n->i, c.i);
    EXPECT_EQ(n->position_number(), numbers.get(c.i, c.j));
  }
  // Exactly the minimum porosity is computed; below it, merged, negative areas included.
  ASSERT_EQ(block.cutcell_nodes.count, 1);
  EXPECT_EQ(&block.cutcell_nodes.at(1), cell(4, 3));
  ASSERT_EQ(block.small_cutcell_nodes.count, 2);
  EXPECT_EQ(&block.small_cutcell_nodes.at(1), cell(2, 4));
  EXPECT_EQ(&block.small_cutcell_nodes.at(2), cell(3, 2));

  // The mesher's own rule lists for merging only the small cut cells of a positive area.
  block.cutcell_nodes.init_list_of_nodes_2d_fv();
  block.small_cutcell_nodes.init_list_of_nodes_2d_fv();
  place_block_nodes(block, &open, false, false);
  ASSERT_EQ(block.cutcell_nodes.count, 1);
  EXPECT_EQ(&block.cutcell_nodes.at(1), cell(4, 3));
  ASSERT_EQ(block.small_cutcell_nodes.count, 1);
  EXPECT_EQ(&block.small_cutcell_nodes.at(1), cell(3, 2));
  EXPECT_FALSE(cell(2, 4)->used);
}

TEST(BorderCodes, ClassAndStatusOfEachCode) {
  struct Case {
    int32_t code;
    const std::type_info& type;
    int status;
  };
  const Case cases[] = {
      {1, typeid(BORDER_PURE_WATER), 1},
      {3, typeid(BORDER_FREE_BC_PURE_WATER), 3},
      {4, typeid(BORDER_IMPERVIOUS_INNER_BC_PURE_WATER), 4},
      {5, typeid(BORDER_COMPLEX_BC_PURE_WATER), 5},
      {6, typeid(BORDER_OUTER_BC_PURE_WATER), 6},
      {7, typeid(BORDER_COMPLEX_BC_PURE_WATER), 7},
      {11, typeid(BORDER_2D_FV_MACRO), 1},
      {13, typeid(BORDER_FREE_BC_MACRO), 3},
      {16, typeid(BORDER_OUTER_BC_MACRO), 6},
      {21, typeid(BORDER_DIFFUSIVE_WAVE), 1},
      {31, typeid(BORDER_PURE_WATER), 1},
      {36, typeid(BORDER_OUTER_BC_PURE_WATER), 6},
      {41, typeid(BORDER_IMPERVIOUS_INNER_BC_MACRO), 4},
      {42, typeid(BORDER_OUTER_BC_PURE_WATER), 42},
      {43, typeid(BORDER_IMPERVIOUS_INNER_BC_PURE_WATER), 43},
      {51, typeid(BORDER_COMPLEX_BC_PURE_WATER), 51},
      {71, typeid(BORDER_COMPLEX_BC_PURE_WATER), 71},
  };
  TEST_BLOCK block;
  block.simulation_type = 6;
  block.impose_model_parameters();
  block.reserve_block_storage(0, 1);
  for (const Case& c : cases) {
    BORDER_FV_2D* b = create_block_border(block, c.code, 1);
    ASSERT_NE(b, nullptr) << c.code;
    EXPECT_EQ(typeid(*b), c.type) << c.code;
    EXPECT_EQ(static_cast<BORDER_PURE_WATER*>(b)->status, c.status) << c.code;
    EXPECT_EQ(static_cast<BORDER_PURE_WATER*>(b)->type_code, c.code);
  }
  BORDER_FV_2D* m = create_block_border(block, 8, 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(typeid(*m), typeid(MULTIPLE_BORDER_PURE_WATER));
  // Codes that make nothing leave the table's entry as it was.
  for (const int32_t code : {0, 2, 9, 14, 15, 72, -1}) {
    EXPECT_EQ(create_block_border(block, code, 1), nullptr) << code;
    EXPECT_EQ(block.block_borders(1), m) << code;
  }
}

// Two cells A (west or south) and B and one border of the given code between them.
struct LINK_CASE {
  TEST_BLOCK block;
  NODE_2D_PURE_WATER* a = nullptr;
  NODE_2D_PURE_WATER* b = nullptr;
  BORDER_PURE_WATER* border = nullptr;

  LINK_CASE(int32_t code, int8_t orientation) {
    block.simulation_type = 6;
    block.impose_model_parameters();
    block.reconstruction = 1;  // constant: the states read the cells' values
    set_block_grid(block, 4, 4);
    block.node_model = 21;
    block.reserve_block_storage(2, 1);
    a = create_node_by_code(block, 1);
    b = create_node_by_code(block, 2);
    border = static_cast<BORDER_PURE_WATER*>(create_block_border(block, code, 1));
    if (border != nullptr) update_border_links(*border, orientation, block, 1);
  }
};

TEST(BorderLinks, CellsAndSidesByTypeCode) {
  struct Case {
    const char* what;
    int32_t code;
    bool give_a, give_b;
    bool a_active, a_wet, a_computed, b_active, b_wet, b_computed;
    char first, second;   // 'a', 'b' or '0' (unset)
    int inner;            // inner_node after the call; it starts at 7
    bool a_side, b_side;  // A's east and B's west links point at the border
  };
  const Case cases[] = {
      {"1 both", 1, true, true, true, true, true, true, true, true, 'a', 'b', 7, true, true},
      {"1 west only", 1, true, false, true, true, true, true, true, true, 'a', 'a', 1, true, false},
      {"1 east only", 1, false, true, true, true, true, true, true, true, 'b', 'b', 2, false, true},
      {"6 east only", 6, false, true, true, true, true, true, true, true, 'b', 'b', 2, false, true},
      {"3 west computed", 3, true, true, true, true, true, true, true, false, '0', '0', 1, true,
       true},
      {"3 both computed", 3, true, true, true, true, true, true, true, true, '0', '0', 0, true,
       true},
      {"3 none computed", 3, true, true, true, true, false, true, true, false, '0', '0', 7, true,
       true},
      {"4 dry west", 4, true, true, true, false, true, true, true, true, 'b', 'b', 2, false, true},
      {"43 wet west", 43, true, true, true, true, true, true, true, true, 'a', 'a', 1, true, false},
      {"4 both dry", 4, true, true, true, false, true, true, false, true, '0', '0', 7, false,
       false},
      {"42 both active", 42, true, true, true, false, false, true, false, false, 'a', 'a', 1, true,
       false},
      {"42 west inactive", 42, true, true, false, true, true, true, true, true, 'b', 'b', 2, false,
       true},
      {"42 east missing", 42, true, false, false, true, true, true, true, true, 'a', 'a', 1, true,
       false},
      {"2 none", 2, true, true, true, true, true, true, true, true, '0', '0', 7, false, false},
      // The other families of a kind link as the kind does.
      {"11 both", 11, true, true, true, true, true, true, true, true, 'a', 'b', 7, true, true},
      {"31 west only", 31, true, false, true, true, true, true, true, true, 'a', 'a', 1, true,
       false},
      {"21 both", 21, true, true, true, true, true, true, true, true, 'a', 'b', 7, true, true},
      {"16 east only", 16, false, true, true, true, true, true, true, true, 'b', 'b', 2, false,
       true},
      {"36 east only", 36, false, true, true, true, true, true, true, true, 'b', 'b', 2, false,
       true},
      {"13 west computed", 13, true, true, true, true, true, true, true, false, '0', '0', 1, true,
       true},
      {"41 dry west", 41, true, true, true, false, true, true, true, true, 'b', 'b', 2, false,
       true},
  };
  for (const Case& c : cases) {
    LINK_CASE k(c.code, 1);
    if (k.border == nullptr) {
      // Code 2 makes no border: nothing to link.
      EXPECT_EQ(c.code, 2);
      continue;
    }
    k.a->used = c.a_active;
    k.a->wet = c.a_wet;
    k.a->to_compute = c.a_computed;
    k.b->used = c.b_active;
    k.b->wet = c.b_wet;
    k.b->to_compute = c.b_computed;
    k.border->inner_node = 7;
    link_border_to_nodes_by_type(*k.border, c.give_a ? k.a : nullptr, c.give_b ? k.b : nullptr);
    auto cell = [&](char w) -> NODE_2D_FV* { return w == 'a' ? k.a : w == 'b' ? k.b : nullptr; };
    EXPECT_EQ(k.border->first_node(), cell(c.first)) << c.what;
    EXPECT_EQ(k.border->second_node(), cell(c.second)) << c.what;
    EXPECT_EQ(k.border->inner_node, c.inner) << c.what;
    EXPECT_EQ(k.a->right_border() == k.border, c.a_side) << c.what;
    EXPECT_EQ(k.b->left_border() == k.border, c.b_side) << c.what;
    EXPECT_EQ(k.a->up_border(), nullptr) << c.what;
  }
}

TEST(BorderLinks, OrientationTwoAndSubBorderSides) {
  LINK_CASE k(1, 2);
  link_border_to_nodes_by_type(*k.border, k.a, k.b);
  EXPECT_EQ(k.a->up_border(), k.border);
  EXPECT_EQ(k.b->down_border(), k.border);
  EXPECT_EQ(k.a->right_border(), nullptr);
  // Constant reconstruction: the states read the cells' estimations.
  EXPECT_EQ(k.border->state(2).left, &k.a->values().estimation(2));
  EXPECT_EQ(k.border->state(2).right, &k.b->values().estimation(2));
  EXPECT_EQ(k.border->normal_state()->value.place(), k.border->state(4).value.place());
  EXPECT_EQ(k.border->length(), &k.block.dx);

  // A border that is a sub-border on its east side leaves that cell's link to the multiple.
  LINK_CASE m(1, 1);
  MULTIPLE_BORDER_2D_FV multiple;
  m.border->own_side_links().multiple_position[1] = 103;
  m.b->set_left_border(&multiple);
  link_border_to_nodes_by_type(*m.border, m.a, m.b);
  EXPECT_EQ(m.a->right_border(), m.border);
  EXPECT_EQ(m.b->left_border(), &multiple);

  // An outer border held by a code-51 complex border takes its cell's link all the same.
  LINK_CASE o(42, 1);
  LINK_CASE holder(51, 1);
  o.border->own_side_links().container = holder.border;
  o.border->own_side_links().multiple_position[0] = 5;
  o.a->used = true;
  link_border_to_nodes_by_type(*o.border, o.a, nullptr);
  EXPECT_EQ(o.a->right_border(), o.border);
}

TEST(BorderLinks, SubBorderPlacesInAMultipleBorder) {
  LINK_CASE k(1, 1);
  link_border_to_nodes_by_type(*k.border, k.a, k.b);
  MULTIPLE_BORDER_2D_FV multiple;
  multiple.multiple_list_position = 2;
  LINK_CASE other(1, 1);
  other.border->set_first_node(k.a);
  other.border->set_second_node(k.b);
  add_border_to_multiple_border(multiple, *other.border);
  add_border_to_multiple_border(multiple, *other.border);
  add_border_to_multiple_border(multiple, *k.border);
  EXPECT_EQ(multiple.component_count, 3);
  EXPECT_EQ(k.border->side_links().multiple_position[0], 103);
  EXPECT_EQ(k.border->side_links().multiple_position[1], 103);
  EXPECT_EQ(k.a->right_border(), &multiple);
  EXPECT_EQ(k.b->left_border(), &multiple);
  // One cell on both sides: the side the border lies on.
  LINK_CASE one(1, 2);
  one.border->set_first_node(one.a);
  one.border->set_second_node(one.a);
  // The cell's centre lies below the border.
  one.a->i = one.a->j = 1;
  one.border->set_centre(0.0, one.a->centre().y + 0.5);
  MULTIPLE_BORDER_2D_FV north;
  north.multiple_list_position = 1;
  add_border_to_multiple_border(north, *one.border);
  EXPECT_EQ(one.a->up_border(), &north);
  EXPECT_EQ(one.border->side_links().multiple_position[0], 1);
  EXPECT_EQ(one.border->side_links().multiple_position[1], 0);
  // Below the centre of a cell of the block's grid, the border joins its down side.
  LINK_CASE low(1, 2);
  low.border->set_first_node(low.b);
  low.border->set_second_node(low.b);
  low.b->i = 2;
  low.b->j = 3;
  EXPECT_DOUBLE_EQ(low.b->centre().y, 2.5);
  low.border->set_centre(0.0, 2.0);
  MULTIPLE_BORDER_2D_FV south;
  south.multiple_list_position = 1;
  add_border_to_multiple_border(south, *low.border);
  EXPECT_EQ(low.b->down_border(), &south);
  EXPECT_EQ(low.border->side_links().multiple_position[1], 1);
  for (int n = 2; n <= 100; ++n) add_border_to_multiple_border(north, *other.border);
  EXPECT_THROW(add_border_to_multiple_border(north, *other.border), ProcessStop);
}

TEST(BorderLinks, FlowDirectionClasses) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double a, b;
    int direction;
  };
  const Case cases[] = {{2.0, -1.0, 1},      {1.0, -1.0, 3},    {-1.0, 2.0, 4},
                        {0.0, 0.0, 5},       {1e-200, 0.0, 5},  {1e-170, 1e-170, 5},
                        {1e-100, 1e-100, 1}, {0.0, -1e-100, 2}, {-2.0, -1.0, 2},
                        {2.0, -3.0, 2},      {3.0, 4.0, 1},     {1e-170, -1e-170, 5},
                        {1e-160, -1e-160, 3}, {nan, 1.0, 5},    {1.0, nan, 1},
                        {nan, -1.0, 2},   {inf, -inf, 1},   {-inf, inf, 4},
                        {inf, 0.0, 1}};
  // 1e-160 squared is still a (subnormal) non-zero product: a balanced head-on flow. A
  // product that is no number is read as a product of 0, the sides by their thresholds, and
  // so is a head-on pair of opposite infinities, whose sum is no number.
  for (const Case& c : cases) {
    LINK_CASE k(1, 1);
    // Constant reconstruction: the sides are the cells' estimations.
    link_border_to_nodes_by_type(*k.border, k.a, k.b);
    k.a->values().estimation(unknown_qx) = c.a;
    k.b->values().estimation(unknown_qx) = c.b;
    ASSERT_EQ(k.border->normal_state()->left, &k.a->values().estimation(unknown_qx));
    k.border->classify_border_flow_direction();
    EXPECT_EQ(k.border->splitting_index(), c.direction) << c.a << " " << c.b;
    // The step kernels' own copy of the rule.
    EXPECT_EQ(flat_flow_direction(c.a, c.b), c.direction) << c.a << " " << c.b;
  }
}

TEST(BorderSetup, BlockBorderSizesGiveTheRelationTables) {
  // Macro cells (type 21) give every border two relations and five value references; the
  // pure-water, diffusive-wave and convection types none.
  struct Case {
    int32_t type;
    int64_t refs, relations;
  };
  for (const Case& c : {Case{21, 5, 2}, Case{6, 0, 0}, Case{22, 0, 0}, Case{23, 0, 0}}) {
    TEST_BLOCK block;
    const std::string dir = (temp_dir() / ("sizes_" + std::to_string(c.type))).string() + "/";
    std::filesystem::create_directories(dir);
    block.directory = dir;
    block.simulation_path = dir + "block";
    block.simulation_type = c.type;
    block.impose_model_parameters();
    set_block_mask(block, {"....", ".11.", "...."});
    block.mesher_2D_FV();
    ASSERT_EQ(block.nb_borders, 7);
    // Every family of border codes links its sides (macro 11/16, diffusive 21/6, 31/36).
    const NODE_2D_FV* west = block.block_nodes(2);
    const NODE_2D_FV* east = block.block_nodes(1);
    ASSERT_EQ(west->right_border(), east->left_border()) << c.type;
    EXPECT_EQ(west->right_border()->first_node(), west) << c.type;
    EXPECT_EQ(west->right_border()->second_node(), east) << c.type;
    for (const NODE_2D_FV* cell : {west, east}) {
      for (const BORDER_FV_2D* side :
           {cell->left_border(), cell->right_border(), cell->up_border(), cell->down_border()}) {
        ASSERT_NE(side, nullptr) << c.type;
      }
    }
    for (int32_t k = 1; k <= block.nb_borders; ++k) {
      const BORDER_FV_2D& b = *block.block_borders(k);
      EXPECT_EQ(b.arrays().value_refs.size(), c.refs) << c.type << " border " << k;
      ASSERT_EQ(b.arrays().relations.size(), c.relations) << c.type << " border " << k;
      for (const BORDER_RELATION_PAIR& p : b.arrays().relations) {
        EXPECT_NE(p.first, nullptr);
        EXPECT_NE(p.second, nullptr);
      }
    }
    // The value-link part of the set-up again on a set-up border: the same sizes, its
    // relation tables kept.
    BORDER_PURE_WATER& again = static_cast<BORDER_PURE_WATER&>(*block.block_borders(1));
    const TABULAR_VALUES* first_table =
        c.relations > 0 ? again.arrays().relations(1).first.get() : nullptr;
    init_border_values(again);
    EXPECT_EQ(again.arrays().value_refs.size(), c.refs) << c.type;
    ASSERT_EQ(again.arrays().relations.size(), c.relations) << c.type;
    if (c.relations > 0) {
      EXPECT_EQ(again.arrays().relations(1).first.get(), first_table);
    }
  }
}

TEST(BlockHousekeeping, RemovingCellsRenumbersTheGrid) {
  auto numbers_of = [](TEST_BLOCK& block) {
    CELL_NUMBERS n(block.node_numbers, block);
    return std::vector<int32_t>{n.get(2, 2), n.get(3, 2), n.get(4, 2)};
  };
  TEST_BLOCK first;
  mesh_rows(first, "remove_first", {".....", ".111.", "....."});
  // A row of three boundary cells: numbered 3, 2, 1 from west to east.
  ASSERT_EQ(numbers_of(first), (std::vector<int32_t>{3, 2, 1}));
  NODE_2D_PURE_WATER* old2 = first.block_nodes(2);
  NODE_2D_PURE_WATER* old3 = first.block_nodes(3);
  first.remove_node_from_block_2d_fv(1);
  EXPECT_EQ(first.active_cell_count, 2);
  ASSERT_EQ(first.block_nodes.size(), 2);
  EXPECT_EQ(first.block_nodes(1), old2);
  EXPECT_EQ(first.block_nodes(2), old3);
  EXPECT_EQ(numbers_of(first), (std::vector<int32_t>{2, 1, 0}));

  TEST_BLOCK last;
  mesh_rows(last, "remove_last", {".....", ".111.", "....."});
  last.remove_node_from_block_2d_fv(3);
  EXPECT_EQ(numbers_of(last), (std::vector<int32_t>{0, 2, 1}));

  TEST_BLOCK only;
  mesh_rows(only, "remove_only", {"...", ".1.", "..."});
  only.remove_node_from_block_2d_fv(1);
  EXPECT_EQ(only.active_cell_count, 0);
  EXPECT_EQ(only.block_nodes.size(), 0);
  EXPECT_THROW(only.remove_node_from_block_2d_fv(1), ProcessStop);

  // A grid of two blocks side by side, columns 1-2 and 3-5: the numbers of both come down.
  TEST_BLOCK split;
  mesh_rows(split, "remove_split", {".....", ".111.", "....."});
  NOLT_NODES_MB_2D two;
  two.init_header_values(3, 5, 3, 1.0, 1.0, split.origin.x, split.origin.y, 0.0, 0.0, 2);
  two.allocate_blocks();
  two.blocks(1)->init_header_values(two.blocks(1)->storage_type, 2, 3, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  two.blocks(2)->init_header_values(two.blocks(2)->storage_type, 3, 3, 1.0, 1.0, 2.0, 0.0, 0.0, 0.0);
  two.allocate();
  for (int32_t i = 2; i <= 4; ++i) two.set_value_at_ij_nodes_mb_2d(i, 2, 5 - i);
  split.node_numbers = std::move(two);
  ASSERT_EQ(split.node_numbers.integer_blocks(2).values(1, 2), 2);
  split.remove_node_from_block_2d_fv(1);
  EXPECT_EQ(numbers_of(split), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(split.node_numbers.integer_blocks(2).values(1, 2), 1);
}

TEST(BlockHousekeeping, CellWalksAfterARemovalStayInTheNodeTable) {
  // Removing cells shortens the table the block's cell walks run over: a copy into an array
  // and a transfer on the block's grid reach the cells left, and only them.
  TEST_BLOCK block;
  mesh_rows(block, "remove_then_walk", {".....", ".111.", ".111.", "....."});
  ASSERT_EQ(block.active_cell_count, 6);
  CELL_NUMBERS numbers(block.node_numbers, block);
  const NODE_2D_PURE_WATER* gone = block.block_nodes(numbers.get(3, 2));
  block.remove_node_from_block_2d_fv(numbers.get(3, 2));
  block.remove_node_from_block_2d_fv(1);
  EXPECT_EQ(block.active_cell_count, 4);
  EXPECT_EQ(block.node_count, 4);

  const HEADER_NOLT_ARRAY h = block.get_mesh_header();
  NOLT_REAL_2D bed;
  bed.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= h.nby; ++j)
    for (int32_t i = 1; i <= h.nbx; ++i) bed.values(i, j) = static_cast<float>(10 * i + j);
  block.aggregation_method = 6;
  block.put_array_values_into_nodes(bed, 1, 1);
  NOLT_REAL_2D back;
  back.init_from_header_real_2d(h);
  back.values.fill(-1.0f);
  block.copy_node_values_to_array(back, 1);
  int32_t copied = 0;
  for (int32_t j = 1; j <= h.nby; ++j) {
    for (int32_t i = 1; i <= h.nbx; ++i) {
      if (back.values(i, j) == -1.0f) continue;
      ++copied;
      EXPECT_EQ(back.values(i, j), bed.values(i, j)) << i << ", " << j;
      EXPECT_FALSE(i == gone->i && j == gone->j);
    }
  }
  EXPECT_EQ(copied, 4);
}

TEST(BlockHousekeeping, ImplicitAssemblyDispatch) {
  struct DISPATCH_BLOCK : TEST_BLOCK {
    std::string calls;
    void assemble_divergence_system() override { calls += "A"; }
    // Kind 2 gives no mode, which the projection reads as mode 1.
    void solve_divergence_correction(std::optional<int32_t> mode) override {
      calls += mode ? "M" : "S";
    }
  } block;
  for (const int32_t kind : {1, 2, 3, 0, -1, 1}) block.assemble_implicit_matrix_by_kind(kind);
  EXPECT_EQ(block.calls, "ASA");
  TEST_BLOCK plain;  // nothing listed: nothing to solve
  plain.assemble_implicit_matrix_by_kind(1);
  plain.assemble_implicit_matrix_by_kind(2);
}

std::string& release_log() {
  static std::string log;
  return log;
}
struct TRACKED_CELL : NODE_2D_PURE_WATER {
  ~TRACKED_CELL() override { release_log() += 'c'; }
};
struct TRACKED_BORDER : BORDER_PURE_WATER {
  ~TRACKED_BORDER() override { release_log() += 'b'; }
};

TEST(BlockRelease, BordersThenCellsEachOnce) {
  release_log().clear();
  {
    TEST_BLOCK block;
    block.simulation_type = 6;
    block.impose_model_parameters();
    block.reserve_block_storage(3, 2);
    for (int32_t k = 1; k <= 3; ++k) block.block_nodes.set(k, block.storage.create<TRACKED_CELL>());
    for (int32_t k = 1; k <= 2; ++k) block.block_borders.set(k, block.storage.create<TRACKED_BORDER>());
    // A border the table no longer holds is still the block's, and freed with it once.
    block.block_borders.set(2, block.storage.create<TRACKED_BORDER>());
    block.deallocate_mesh_2d_fv();
    EXPECT_EQ(release_log(), "bbbccc");
  }
  EXPECT_EQ(release_log(), "bbbccc");
}

}  // namespace
}  // namespace nolt
