#include "mesh/lists/mesh_lists.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/console/console.hpp"
#include "mesh/root/mesh_gen_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A cell that counts the requests for its work arrays.
class CountingCell : public NODE_2D_FV {
 public:
  void allocate_node_work_arrays_2d_fv() override { ++work_array_calls; }
  int work_array_calls = 0;
};

// A block with the two sizes its borders read.
class TestBlock : public test::PlainModel, public FV_BLOCK_COUNTS {
 public:
  TestBlock(int8_t unknowns, int8_t fluxes) {
    state_count = unknowns;
    flux_count = fluxes;
  }
};

// A cell of a model that keeps its cells at slots; `i` tells which slot it was made for.
class SlotCell : public NODE_2D_FV {
 public:
  MESH_GEN* model = nullptr;
  MESH_GEN* border_model() const override { return model; }
};

// The objects of class T that a model makes at the slots of one array. The array can be
// replaced by a larger one (a storage that grows): every object is made anew at its slot of
// the new array, the old ones destroyed, so that no address stays valid and only the slots do.
template <class T>
class MovingSlots : public SLOT_PLACES {
 public:
  MovingSlots() : SLOT_PLACES(sizeof(T) + 8) {}
  MovingSlots(const MovingSlots&) = delete;
  MovingSlots& operator=(const MovingSlots&) = delete;
  ~MovingSlots() { clear(); }

  // Slots 1..n, each object given to `made` with its slot.
  template <class Make>
  void make(int32_t n, Make made) {
    clear();
    memory_ = static_cast<std::byte*>(::operator new(stride_ * static_cast<size_t>(n)));
    capacity_ = n;
    for (int32_t s = 1; s <= n; ++s) made(*::new (place(s)) T(), s);
  }
  // A larger array: the objects move there (made anew, then the old ones destroyed).
  template <class Make>
  void grow(int32_t n, Make made) {
    std::byte* const old = memory_;
    const int32_t old_capacity = capacity_;
    memory_ = static_cast<std::byte*>(::operator new(stride_ * static_cast<size_t>(n)));
    capacity_ = n;
    for (int32_t s = 1; s <= n; ++s) made(*::new (place(s)) T(), s);
    for (int32_t s = 1; s <= old_capacity; ++s)
      std::launder(reinterpret_cast<T*>(old + stride_ * static_cast<size_t>(s - 1)))->~T();
    ::operator delete(old);
  }
  T* object(int32_t s) const {
    return s >= 1 && s <= capacity_ ? std::launder(static_cast<T*>(place(s))) : nullptr;
  }

 private:
  void clear() {
    for (int32_t s = 1; s <= capacity_; ++s) object(s)->~T();
    ::operator delete(memory_);
    memory_ = nullptr;
    capacity_ = 0;
  }
};

// A model whose cells and borders lie at slots, giving its arrays of slots or, with
// `give_places` false, only the calls by slot.
class SlotModel : public TestBlock {
 public:
  SlotModel() : TestBlock(3, 4) {}
  NODE_2D_FV* fv_cell_at_slot(int32_t s) const override { return cells.object(s); }
  int32_t fv_cell_slot(const NODE_2D_FV* c) const override { return cells.slot_at_place(c); }
  BORDER_FV_2D* fv_border_at_slot(int32_t s) const override { return borders.object(s); }
  int32_t fv_border_slot(const BORDER_FV_2D* b) const override {
    return borders.slot_at_place(b);
  }
  const SLOT_PLACES* fv_cell_places() const override { return give_places ? &cells : nullptr; }
  const SLOT_PLACES* fv_border_places() const override {
    return give_places ? &borders : nullptr;
  }
  MovingSlots<SlotCell> cells;
  MovingSlots<BORDER_FV_2D> borders;
  bool give_places = true;

 private:
  auto cell_maker() {
    return [this](SlotCell& c, int32_t s) {
      c.model = this;
      c.i = s;
    };
  }
  auto border_maker() {
    return [this](BORDER_FV_2D& b, int32_t) { b.block = this; };
  }

 public:
  void make(int32_t n) {
    cells.make(n, cell_maker());
    borders.make(n, border_maker());
  }
  void grow(int32_t n) {
    cells.grow(n, cell_maker());
    borders.grow(n, border_maker());
  }
};

// A reader of a list's changes (the step plan) sees every place written since its mark, and
// only those; a list not watched, one that wrote past its limit, and a copied list tell the
// reader it lost track, so that it reads every place again.
TEST(MeshLists, AWatchedListTellsThePlacesWrittenSinceAMark) {
  std::vector<NODE_2D_FV> cells(4);
  DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT list;
  list.init_list_of_nodes_2d_fv(8);
  list.add_node_to_list_2d_fv(cells[0]);
  std::vector<int32_t> places;
  // Not watched yet: the places written before are not known.
  EXPECT_FALSE(list.changes_since(0, places));
  EXPECT_EQ(list.first_change_since(0), -1);

  list.watch_changes();
  uint64_t mark = list.change_mark();
  EXPECT_TRUE(list.changes_since(mark, places));
  EXPECT_TRUE(places.empty());
  EXPECT_EQ(list.first_change_since(mark), 0);
  list.add_node_to_list_2d_fv(cells[1]);
  list.add_node_to_list_2d_fv(cells[2]);
  list.swap_node_positions_2d_fv(1, 3);
  list.set_item(2, &cells[1]);  // the same reference: nothing written
  ASSERT_TRUE(list.changes_since(mark, places));
  EXPECT_EQ(places, (std::vector<int32_t>{2, 3, 1, 3}));
  EXPECT_EQ(list.first_change_since(mark), 1);

  // A reader that moves its mark on sees only what follows; a reader left behind the places
  // forgotten has lost track.
  const uint64_t old_mark = mark;
  mark = list.change_mark();
  list.forget_changes_to(mark);
  list.set_item(2, &cells[3]);
  places.clear();
  ASSERT_TRUE(list.changes_since(mark, places));
  EXPECT_EQ(places, (std::vector<int32_t>{2}));
  EXPECT_FALSE(list.changes_since(old_mark, places));

  // More writes than the list keeps: lost track; a copy of the list: lost track too.
  mark = list.change_mark();
  for (int32_t k = 0; k <= (1 << 16); ++k) list.set_item(1, &cells[k % 2]);
  EXPECT_FALSE(list.changes_since(mark, places));
  DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT copy;
  copy.watch_changes();
  mark = copy.change_mark();
  copy = list;
  EXPECT_FALSE(copy.changes_since(mark, places));
  EXPECT_EQ(copy.items(2), &cells[3]);
  EXPECT_EQ(copy.count, 3);
}

TEST(MeshLists, GrowthFollowsTheStepOrTheRequest) {
  NODE_2D_FV c1, c2;
  NODE_2D_FD f1;
  NODE_3D_FD g1;
  NODE_FD h1;
  BORDER_FV_2D b1;
  MULTIPLE_BORDER_2D_FV m1;

  // Growing a freshly initialised list by 1 makes max(1, step) places, place 1 empty.
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT cells;
  cells.init_list_of_nodes_2d_fv();
  EXPECT_EQ(cells.increment, 100000);
  EXPECT_EQ(cells.capacity, 0);
  EXPECT_EQ(cells.item_storage_size(), 1);
  cells.grow_list_of_nodes_2d_fv(1);
  EXPECT_EQ(cells.count, 1);
  EXPECT_EQ(cells.capacity, 100000);
  EXPECT_EQ(cells.items(1), nullptr);

  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT borders;
  borders.init_list_of_borders_2d_fv(3);
  borders.add_border_to_list(b1);
  borders.grow_list_of_borders_2d_fv(7);  // 8 > 3: grows by exactly 7
  EXPECT_EQ(borders.capacity, 10);
  EXPECT_EQ(borders.count, 8);
  EXPECT_EQ(&borders.at(1), &b1);

  DYNAMIC_LIST_OF_NODES_2D_FD fd;
  fd.init_list_of_nodes_2d_fd(2);
  fd.add_node_to_list_2d_fd(f1);
  fd.add_node_to_list_2d_fd(f1);
  fd.add_node_to_list_2d_fd(f1);  // 3 > 2: capacity 2 + 2
  EXPECT_EQ(fd.capacity, 4);

  DYNAMIC_LIST_OF_NODES_1D_FD one_d;
  one_d.init_list_of_nodes_1d_fd();
  one_d.add_node_to_list_1d_fd(h1);
  one_d.add_node_to_list_1d_fd(h1);
  one_d.add_node_to_list_1d_fd(h1);  // capacity 2, step 10 would give 12; step 2 gives 4
  EXPECT_EQ(one_d.increment, 2);
  EXPECT_EQ(one_d.capacity, 4);
  // Capacity 2 holding two references, step 10: growing by one gives 12, both kept.
  DYNAMIC_LIST_OF_NODES_1D_FD stepped;
  stepped.init_list_of_nodes_1d_fd();
  stepped.add_node_to_list_1d_fd(h1);
  stepped.add_node_to_list_1d_fd(h1);
  ASSERT_EQ(stepped.capacity, 2);
  stepped.increment = 10;
  stepped.grow_list_of_nodes_1d_fd(1);
  EXPECT_EQ(stepped.capacity, 12);
  EXPECT_EQ(stepped.count, 3);
  EXPECT_EQ(stepped.items(1), &h1);
  EXPECT_EQ(stepped.items(2), &h1);
  // The final step frees the references, never the node.
  finalize_list_of_nodes_1d_fd(stepped);
  EXPECT_EQ(stepped.count, 0);
  EXPECT_EQ(stepped.capacity, 0);
  EXPECT_FALSE(stepped.has_item_storage());

  DYNAMIC_LIST_OF_NODES_3D_FD three_d;
  three_d.init_list_of_nodes_3d_fd();
  EXPECT_EQ(three_d.increment, 1000);
  three_d.add_node_to_list_3d_fd(g1);
  EXPECT_EQ(three_d.capacity, 1000);

  DYNAMIC_LIST_OF_MULTIPLE_BORDER_WITHOUT_COUNT multiples;
  multiples.init_list_of_multiple_borders();
  EXPECT_EQ(multiples.increment, 300000);
  multiples.add_multiple_border_to_list(m1);
  multiples.add_multiple_border_to_list(m1);
  EXPECT_EQ(m1.multiple_list_position, 2);

  // A list kept in a step of 10 with two references grows by 1 to capacity 12.
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT small;
  small.init_list_of_nodes_2d_fv(2);
  small.add_node_to_list_2d_fv(c1);
  small.add_node_to_list_2d_fv(c2);
  small.increment = 10;
  small.add_node_to_list_2d_fv(c1);
  EXPECT_EQ(small.capacity, 12);
  EXPECT_EQ(&small.at(1), &c1);
  EXPECT_EQ(&small.at(2), &c2);
}

TEST(MeshLists, ReinitialisingKeepsTheStorage) {
  std::vector<NODE_2D_FV> cells(11);
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT list;
  list.init_list_of_nodes_2d_fv(10);
  for (int k = 0; k < 10; ++k) list.add_node_to_list_2d_fv(cells[static_cast<size_t>(k)]);
  const int32_t* storage = list.entry_data();
  list.init_list_of_nodes_2d_fv(10);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 10);
  list.add_node_to_list_2d_fv(cells[10]);
  EXPECT_EQ(list.entry_data(), storage);
  EXPECT_EQ(&list.at(1), &cells[10]);

  finalize_list_of_nodes_2d_fv(list);
  EXPECT_FALSE(list.has_item_storage());
  finalize_list_of_nodes_2d_fv(list);
  // A released list holds nothing: its count and capacity go with its storage, and a later
  // add starts it afresh.
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 0);
  list.add_node_to_list_2d_fv(cells[3]);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(&list.at(1), &cells[3]);
}

TEST(MeshLists, FixedAndGivenStepsOfTheInitialisers) {
  DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT cells;
  init_node_list_2d_fv_with_step(cells, 7);
  EXPECT_EQ(cells.increment, 7);
  init_node_list_2d_fv_with_step(cells);
  EXPECT_EQ(cells.increment, 100000);
  cells.increment = 3;
  init_node_list_2d_fv_default_step(cells);
  EXPECT_EQ(cells.increment, 100000);

  DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV borders;
  init_border_list_2d_with_step(borders, 9);
  EXPECT_EQ(borders.increment, 9);
  init_border_list_2d_default_step(borders);
  EXPECT_EQ(borders.increment, 300000);
  // The small lists: step 100, count 0, the storage kept.
  NODE_2D_FV cell;
  cells.add_node_to_list_2d_fv(cell);
  const int64_t cell_places = cells.item_storage_size();
  init_small_border_list(cells);
  EXPECT_EQ(cells.increment, 100);
  EXPECT_EQ(cells.count, 0);
  EXPECT_EQ(cells.item_storage_size(), cell_places);
  init_small_border_list(borders);
  EXPECT_EQ(borders.increment, 100);
  EXPECT_EQ(borders.count, 0);

  DYNAMIC_LIST_OF_NODES_2D_FD fd;
  for (auto [step, stored] : std::vector<std::pair<std::optional<int32_t>, int32_t>>{
           {std::nullopt, 100}, {0, 1}, {-4, 1}, {25, 25}}) {
    fd.init_list_of_nodes_2d_fd(step);
    EXPECT_EQ(fd.increment, stored);
  }
  fd.increment = 5;
  init_node_list_2d_fd_small_step(fd);
  EXPECT_EQ(fd.increment, 100);
  // Emptying for the grid's node lists is the same 100-step initialiser, storage kept.
  NODE_2D_FD f1;
  fd.add_node_to_list_2d_fd(f1);
  fd.increment = 5;
  const int64_t kept = fd.item_storage_size();
  empty_list_of_nodes_2d_fd(fd);
  EXPECT_EQ(fd.increment, 100);
  EXPECT_EQ(fd.count, 0);
  EXPECT_EQ(fd.item_storage_size(), kept);

  Array1<DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT> lists;
  init_array_of_border_lists(lists, 0);
  EXPECT_FALSE(lists.is_allocated());
  init_array_of_border_lists(lists, 3);
  ASSERT_EQ(lists.size(), 3);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(lists(k).increment, 4);
    EXPECT_EQ(lists(k).count, 0);
    EXPECT_EQ(lists(k).item_storage_size(), 1);
  }
}

TEST(MeshLists, RemovingFlaggedCellsFillsHolesFromTheEnd) {
  std::vector<NODE_2D_FV> cells(5);  // a, b, c, d, e
  auto fill = [&](DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list) {
    list.init_list_of_nodes_2d_fv(10);
    for (NODE_2D_FV& c : cells) list.add_node_to_list_2d_fv(c);
  };
  auto flags_of = [](std::vector<bool> v) {
    Array1<bool> a(static_cast<int64_t>(v.size()));
    for (size_t k = 0; k < v.size(); ++k) a(static_cast<int64_t>(k + 1)) = v[k];
    return a;
  };
  auto places = [&](const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list) {
    std::string s;
    for (int32_t p = 1; p <= 5; ++p) {
      const NODE_2D_FV* c = list.items(p);
      s += c ? static_cast<char>('a' + (c - cells.data())) : '-';
    }
    return s;
  };
  struct Case {
    std::vector<bool> flags;
    int32_t count;
    std::string places;
    std::string console;
  };
  const std::string message =
      " Probleme dans la definition de des noeuds a retirer dans remove_nodes_to_list_2D_FV\n";
  const std::vector<Case> cases = {
      {{false, true, false, true, false}, 3, "aec--", ""},
      {{true, true, true, true, true}, 0, "-----", ""},
      {{false, false, false, false, false}, 5, "abcde", ""},
      {{true, false, false, false, false}, 4, "ebcd-", ""},
      {{false, false, false, false, true}, 4, "abcd-", ""},
      // Fewer flags than cells: the missing ones count as false.
      {{true, true}, 3, "edc--", message},
      // More flags than cells: the ones beyond the list are not read.
      {{false, true, false, false, false, true, true}, 4, "aecd-", message},
  };
  for (const Case& c : cases) {
    DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT list;
    fill(list);
    ConsoleCapture console;
    list.remove_nodes_to_list_2D_FV(flags_of(c.flags));
    EXPECT_EQ(list.count, c.count) << c.places;
    EXPECT_EQ(places(list), c.places);
    EXPECT_EQ(console.text(), c.console) << c.places;
  }
}

TEST(MeshLists, CountedCellListsKeepEachCellsPosition) {
  std::vector<CountingCell> cells(4);
  DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT list;
  list.init_list_of_nodes_2d_fv(2);
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& as_base = list;
  for (CountingCell& c : cells) as_base.add_node_to_list_2d_fv(c);  // through the table
  for (int32_t p = 1; p <= 4; ++p) {
    const CountingCell& c = cells[static_cast<size_t>(p - 1)];
    EXPECT_EQ(c.list_position, p);
    EXPECT_TRUE(c.active);
    EXPECT_EQ(c.work_array_calls, 1);
  }
  list.swap_node_positions_2d_fv(2, 2);
  EXPECT_EQ(cells[1].list_position, 2);
  EXPECT_EQ(&list.at(2), &cells[1]);

  list.swap_node_positions_2d_fv(1, 4);
  EXPECT_EQ(&list.at(1), &cells[3]);
  EXPECT_EQ(&list.at(4), &cells[0]);
  EXPECT_EQ(cells[3].list_position, 1);
  EXPECT_EQ(cells[0].list_position, 4);

  list.swap_nodes_in_counted_list_2d_fv(cells[1], cells[2]);
  EXPECT_EQ(&list.at(2), &cells[2]);
  EXPECT_EQ(&list.at(3), &cells[1]);
  EXPECT_EQ(cells[1].list_position, 3);
  EXPECT_EQ(cells[2].list_position, 2);
  list.swap_nodes_in_counted_list_2d_fv(cells[1], cells[1]);
  EXPECT_EQ(cells[1].list_position, 3);
  EXPECT_EQ(list.count, 4);
}

TEST(MeshLists, CountedBorderListsKeepPositionsAndZeroFluxes) {
  TestBlock block(3, 4);
  std::vector<BORDER_FV_2D> b(4);
  for (BORDER_FV_2D& x : b) x.block = &block;
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT list;
  list.init_list_of_borders_2d_fv(4);
  b[0].own_arrays().fluxes.allocate(2);
  b[0].own_arrays().fluxes.fill(5.0);
  list.add_border_to_counted_list_2d_fv(b[0]);
  list.add_border_to_counted_list_2d_fv(b[1]);
  EXPECT_EQ(b[0].list_position, 1);
  EXPECT_EQ(b[1].list_position, 2);
  EXPECT_EQ(std::vector<double>(b[0].arrays().fluxes.begin(), b[0].arrays().fluxes.end()),
            (std::vector<double>{0, 0}));  // an existing flux array keeps its size
  EXPECT_EQ(b[1].arrays().fluxes.size(), 4);

  list.set_last_border_in_counted_list_2d_fv(b[2]);
  EXPECT_EQ(&list.at(2), &b[2]);
  EXPECT_EQ(b[2].list_position, 2);
  EXPECT_EQ(list.count, 2);

  // Places outside 1..count + 1 leave list and border untouched.
  for (int32_t k : {0, -1, 4}) {
    list.set_border_at_position_2d_fv(b[3], k);
    EXPECT_EQ(b[3].list_position, 0) << k;
  }
  EXPECT_EQ(&list.at(1), &b[0]);
  // Place count + 1 is used while the storage holds it.
  ASSERT_EQ(list.item_storage_size(), 4);
  list.set_border_at_position_2d_fv(b[3], 3);
  EXPECT_EQ(b[3].list_position, 3);
  EXPECT_EQ(list.items(3), &b[3]);
  EXPECT_EQ(list.count, 2);
  list.set_border_at_position_2d_fv(b[3], 1);
  EXPECT_EQ(&list.at(1), &b[3]);
  EXPECT_EQ(b[3].list_position, 1);

  // A full storage has no place count + 1: nothing is written past it.
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT full;
  full.init_list_of_borders_2d_fv(1);
  full.add_border_to_counted_list_2d_fv(b[1]);
  ASSERT_EQ(full.item_storage_size(), 1);
  BORDER_FV_2D outside;
  full.set_border_at_position_2d_fv(outside, 2);
  EXPECT_EQ(outside.list_position, 0);

  list.set_border_at_position_2d_fv(b[0], 1);
  list.swap_border_positions_2d_fv(1, 2);
  EXPECT_EQ(&list.at(1), &b[2]);
  EXPECT_EQ(b[2].list_position, 1);
  EXPECT_EQ(b[0].list_position, 2);
  list.swap_borders_in_counted_list_2d_fv(b[0], b[2]);
  EXPECT_EQ(&list.at(1), &b[0]);
  EXPECT_EQ(&list.at(2), &b[2]);
  EXPECT_EQ(b[0].list_position, 1);
  EXPECT_EQ(b[2].list_position, 2);
}

TEST(MeshLists, TestListsMarkBordersOrTheBordersAMultipleBorderJoins) {
  std::vector<BORDER_FV_2D> parts(4);
  MULTIPLE_BORDER_2D_FV joined;
  joined.components.allocate(3);
  for (int32_t c = 1; c <= 3; ++c) joined.components(c) = &parts[static_cast<size_t>(c - 1)];
  joined.component_count = 3;
  BORDER_FV_2D plain;
  DYNAMIC_LIST_OF_BORDERS_2D_FV_TEST list;
  list.init_list_of_borders_2d_fv();
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT& as_base = list;
  as_base.add_border_to_list(joined);
  EXPECT_EQ(list.count, 1);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(parts[static_cast<size_t>(k)].tested) << k;
  EXPECT_FALSE(parts[3].tested);
  EXPECT_FALSE(joined.tested);
  list.add_border_to_test_list_2d_fv(plain);
  list.add_border_to_test_list_2d_fv(plain);  // always appended
  EXPECT_TRUE(plain.tested);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(&list.at(3), &plain);

  BORDER_FV_2D flagged_only;  // multiple flag without components: nothing to mark
  flagged_only.multiple = true;
  list.add_border_to_test_list_2d_fv(flagged_only);
  EXPECT_FALSE(flagged_only.tested);
  EXPECT_EQ(list.count, 4);
}

TEST(MeshLists, AveragedListsGiveEachBorderItsAccumulatorsOnce) {
  TestBlock block(3, 4);
  struct Case {
    int32_t mode;
    int64_t values, fluxes;
    bool first, second;
  };
  const std::vector<Case> cases = {
      {1, 3, 0, false, false}, {2, 0, 4, false, false}, {3, 3, 4, false, false},
      {4, 0, 0, true, false},  {5, 0, 0, true, true},   {0, 0, 0, false, false},
      {6, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    BORDER_FV_2D b;
    b.block = &block;
    DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV list;
    list.init_list_of_borders_2d_fv();
    list.add_border_to_average_list(b, c.mode);
    EXPECT_EQ(b.averaging_mode, c.mode);
    EXPECT_EQ(b.average_position, 1);
    EXPECT_EQ(b.arrays().value_accumulator.size(), c.values) << c.mode;
    EXPECT_EQ(b.arrays().flux_accumulator.size(), c.fluxes) << c.mode;
    EXPECT_EQ(b.arrays().first_scalar_accumulator.has_value(), c.first) << c.mode;
    EXPECT_EQ(b.arrays().second_scalar_accumulator.has_value(), c.second) << c.mode;
    for (double v : b.arrays().value_accumulator) EXPECT_EQ(v, 0.0);
    for (double v : b.arrays().flux_accumulator) EXPECT_EQ(v, 0.0);
  }

  // A second add leaves one entry and does not zero the accumulators again.
  BORDER_FV_2D b;
  b.block = &block;
  DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV list;
  list.init_list_of_borders_2d_fv();
  list.add_border_to_average_list(b, 3);
  b.own_arrays().value_accumulator(2) = 7.0;
  list.add_border_to_average_list(b, 1);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(b.averaging_mode, 3);
  EXPECT_EQ(b.arrays().value_accumulator(2), 7.0);
}

TEST(MeshLists, ResettingAveragesTouchesOnlyActiveBordersOfModesOneToThree) {
  TestBlock block(2, 2);
  std::vector<BORDER_FV_2D> b(5);
  DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV list;
  list.init_list_of_borders_2d_fv();
  const std::vector<int32_t> modes = {1, 2, 3, 4, 3};
  for (size_t k = 0; k < b.size(); ++k) {
    b[k].block = &block;
    list.add_border_to_average_list(b[k], modes[k]);
    if (b[k].own_arrays().value_accumulator.is_allocated()) b[k].own_arrays().value_accumulator.fill(1.0);
    if (b[k].own_arrays().flux_accumulator.is_allocated()) b[k].own_arrays().flux_accumulator.fill(1.0);
    if (b[k].own_arrays().first_scalar_accumulator) b[k].own_arrays().first_scalar_accumulator = 1.0;
    b[k].list_position = k == 4 ? 0 : static_cast<int32_t>(k + 1);  // the last one inactive
  }
  list.reset_border_averages_2d();
  EXPECT_EQ(b[0].arrays().value_accumulator(1), 0.0);
  EXPECT_EQ(b[1].arrays().flux_accumulator(2), 0.0);
  EXPECT_EQ(b[2].arrays().value_accumulator(2), 0.0);
  EXPECT_EQ(b[2].arrays().flux_accumulator(1), 0.0);
  EXPECT_EQ(*b[3].arrays().first_scalar_accumulator, 1.0);
  EXPECT_EQ(b[4].arrays().value_accumulator(1), 1.0);
  EXPECT_EQ(b[4].arrays().flux_accumulator(1), 1.0);

  // A replacement takes the place and the averaging mode of the border it replaces, with
  // fresh accumulators of the block's sizes; a border outside the list hands nothing over.
  BORDER_FV_2D replacement;
  replacement.block = &block;
  list.set_average_border_at_position(b[1], replacement);
  EXPECT_EQ(replacement.average_position, 2);
  EXPECT_EQ(&list.at(2), &replacement);
  EXPECT_EQ(replacement.averaging_mode, 2);
  ASSERT_TRUE(replacement.arrays().flux_accumulator.is_allocated());
  EXPECT_EQ(replacement.arrays().flux_accumulator.size(), b[1].arrays().flux_accumulator.size());
  EXPECT_EQ(replacement.arrays().flux_accumulator(1), 0.0);
  EXPECT_FALSE(replacement.arrays().value_accumulator.is_allocated());

  BORDER_FV_2D outsider, other;
  other.block = &block;
  list.set_average_border_at_position(outsider, other);
  EXPECT_EQ(other.average_position, 0);
  EXPECT_EQ(&list.at(2), &replacement);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// The lists of a model's cells hold the slots the model gives them, 4 bytes each, and reach
// the cells through the model's array wherever it lies: after the model's cells moved into a
// larger array, every place designates the cell now made at its slot. Cells without a slot
// there (of another model, or of none) are kept apart by address, one entry each, in the same
// list; the list's operations treat both kinds alike. A model that gives no array is asked
// by slot, with the same results.
TEST(MeshLists, CellListsHoldTheSlotsOfTheirModelsCells) {
  for (const bool give_places : {true, false}) {
    SCOPED_TRACE(give_places ? "array of slots" : "calls by slot");
    SlotModel model;
    model.give_places = give_places;
    model.make(4);
    SlotModel other;
    other.make(2);
    SlotCell bare;
    bare.i = 99;

    DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT list;
    list.init_list_of_nodes_2d_fv(2);
    for (NODE_2D_FV* c : {static_cast<NODE_2D_FV*>(model.cells.object(3)),
                          static_cast<NODE_2D_FV*>(other.cells.object(2)),
                          static_cast<NODE_2D_FV*>(model.cells.object(1)),
                          static_cast<NODE_2D_FV*>(&bare),
                          static_cast<NODE_2D_FV*>(model.cells.object(4))})
      list.add_node_to_counted_list_2d_fv(*c);
    EXPECT_EQ(list.model(), &model);
    const int32_t* e = list.entry_data();
    EXPECT_EQ((std::vector<int32_t>(e, e + 5)), (std::vector<int32_t>{3, -1, 1, -2, 4}));
    auto slots = [&] {
      std::string s;
      for (int32_t p = 1; p <= list.count; ++p) s += std::to_string(list.at(p).i) + " ";
      return s;
    };
    EXPECT_EQ(slots(), "3 2 1 99 4 ");
    EXPECT_EQ(&list.at(2), other.cells.object(2));
    EXPECT_EQ(list.items(4), &bare);

    // A cell kept apart keeps its entry: set again, it writes nothing.
    list.watch_changes();
    const uint64_t mark = list.change_mark();
    list.set_item(4, &bare);
    list.swap_node_positions_2d_fv(2, 4);
    list.swap_nodes_in_counted_list_2d_fv(*model.cells.object(1), *model.cells.object(4));
    std::vector<int32_t> written;
    ASSERT_TRUE(list.changes_since(mark, written));
    EXPECT_EQ(written, (std::vector<int32_t>{2, 4, 3, 5}));
    EXPECT_EQ(slots(), "3 99 4 2 1 ");
    EXPECT_EQ(bare.list_position, 2);
    EXPECT_EQ(model.cells.object(4)->list_position, 3);
    EXPECT_EQ((std::vector<int32_t>(e, e + 5)), (std::vector<int32_t>{3, -2, 4, -1, 1}));

    // The model's cells move into a larger array: the places follow them.
    model.grow(6);
    EXPECT_EQ(slots(), "3 99 4 2 1 ");
    EXPECT_EQ(&list.at(1), model.cells.object(3));
    EXPECT_EQ(&list.at(5), model.cells.object(1));
    list.add_node_to_counted_list_2d_fv(*model.cells.object(6));
    EXPECT_EQ(list.entry_data()[5], 6);
    EXPECT_EQ(model.cells.object(6)->list_position, 6);

    // Removal, a copy and a re-initialised list give the same cells.
    Array1<bool> flags(6);
    for (int64_t k = 1; k <= 6; ++k) flags(k) = false;
    flags(1) = true;
    flags(2) = true;
    list.remove_nodes_to_list_2D_FV(flags);
    EXPECT_EQ(slots(), "6 1 4 2 ");
    DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT copy = list;
    model.grow(8);
    EXPECT_EQ(&copy.at(1), model.cells.object(6));
    EXPECT_EQ(&copy.at(4), other.cells.object(2));
    copy.init_list_of_nodes_2d_fv();
    copy.add_node_to_list_2d_fv(*model.cells.object(8));
    EXPECT_EQ(copy.model(), &model);
    EXPECT_EQ(copy.entry_data()[0], 8);
  }
}

// A list whose first cell has no model takes the model of the first cell that has one.
TEST(MeshLists, ACellListTakesTheModelOfItsFirstCellThatHasOne) {
  SlotModel model;
  model.make(2);
  NODE_2D_FV bare;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT list;
  list.init_list_of_nodes_2d_fv(4);
  list.add_node_to_list_2d_fv(bare);
  EXPECT_EQ(list.model(), nullptr);
  list.add_node_to_list_2d_fv(*model.cells.object(2));
  EXPECT_EQ(list.model(), &model);
  EXPECT_EQ(list.entry_data()[0], -1);
  EXPECT_EQ(list.entry_data()[1], 2);
  EXPECT_EQ(list.items(1), &bare);
  EXPECT_EQ(list.items(2), model.cells.object(2));
}

// Borders made and freed during a run pass through the lists apart: an entry that no place
// holds any more, past count included, goes to the next border kept apart, and one still held
// somewhere is not given away, even while an exchange moves it.
TEST(MeshLists, EntriesKeptApartAreGivenAgainOnceNoPlaceHoldsThem) {
  SlotModel model;
  model.make(2);
  std::vector<std::unique_ptr<BORDER_FV_2D>> later;
  for (int k = 0; k < 4; ++k) {
    later.push_back(std::make_unique<BORDER_FV_2D>());
    later.back()->block = &model;
  }
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT list;
  list.init_list_of_borders_2d_fv(4);
  list.add_border_to_counted_list_2d_fv(*later[0]);
  list.add_border_to_counted_list_2d_fv(*later[1]);
  list.add_border_to_counted_list_2d_fv(*model.borders.object(1));
  auto entries = [&] {
    return std::vector<int32_t>(list.entry_data(), list.entry_data() + list.count);
  };
  EXPECT_EQ(entries(), (std::vector<int32_t>{-1, -2, 1}));
  // An exchange keeps both entries held.
  list.swap_border_positions_2d_fv(1, 2);
  list.swap_borders_in_counted_list_2d_fv(*later[0], *model.borders.object(1));
  EXPECT_EQ(entries(), (std::vector<int32_t>{-2, 1, -1}));
  // later[2] takes an entry of its own before later[0] leaves its only place.
  list.set_border_at_position_2d_fv(*later[2], 3);
  EXPECT_EQ(entries(), (std::vector<int32_t>{-2, 1, -3}));
  EXPECT_EQ(&list.at(3), later[2].get());
  // A place past count still holds its entry.
  list.init_list_of_borders_2d_fv();
  list.add_border_to_counted_list_2d_fv(*model.borders.object(2));
  EXPECT_EQ(list.entry_data()[0], 2);
  EXPECT_EQ(list.items(3), later[2].get());
  list.add_border_to_counted_list_2d_fv(*later[3]);
  EXPECT_EQ(list.entry_data()[1], -2);  // later[1] left its last place
  EXPECT_EQ(&list.at(2), later[3].get());
  EXPECT_EQ(list.items(3), later[2].get());
  list.set_item(3, later[1].get());  // known no more: later[0]'s old entry
  EXPECT_EQ(list.entry_data()[2], -1);
  EXPECT_EQ(list.items(3), later[1].get());
}

// The border lists hold the slots of their model's borders; borders made after the model's
// (apart from its array, as the borders that stand in for others) share the lists with them,
// through the counted list's positions, the test marks and the averaged list's hand-over,
// and the model's borders are found again after they moved.
TEST(MeshLists, BorderListsHoldSlotsBesideBordersMadeApart) {
  SlotModel model;
  model.make(3);
  auto later = std::make_unique<BORDER_FV_2D>();
  later->block = &model;

  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT counted;
  counted.init_list_of_borders_2d_fv(2);
  for (int32_t s = 1; s <= 3; ++s) counted.add_border_to_counted_list_2d_fv(*model.borders.object(s));
  counted.add_border_to_counted_list_2d_fv(*later);
  const int32_t* e = counted.entry_data();
  EXPECT_EQ((std::vector<int32_t>(e, e + 4)), (std::vector<int32_t>{1, 2, 3, -1}));
  counted.swap_borders_in_counted_list_2d_fv(*model.borders.object(1), *later);
  EXPECT_EQ(later->list_position, 1);
  EXPECT_EQ(model.borders.object(1)->list_position, 4);
  EXPECT_EQ(&counted.at(1), later.get());
  counted.set_border_at_position_2d_fv(*model.borders.object(2), 3);
  EXPECT_EQ((std::vector<int32_t>(e, e + 4)), (std::vector<int32_t>{-1, 2, 2, 1}));

  DYNAMIC_LIST_OF_BORDERS_2D_FV_TEST tested;
  tested.init_list_of_borders_2d_fv(2);
  tested.add_border_to_test_list_2d_fv(*later);
  tested.add_border_to_test_list_2d_fv(*model.borders.object(3));
  EXPECT_TRUE(later->tested);
  EXPECT_TRUE(model.borders.object(3)->tested);

  // Model borders 1 and 2 averaged; then the border made later takes the place of 2.
  DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV averaged;
  averaged.init_list_of_borders_2d_fv(2);
  for (int32_t s = 1; s <= 2; ++s) averaged.add_border_to_average_list(*model.borders.object(s), 2);
  averaged.set_average_border_at_position(*model.borders.object(2), *later);
  EXPECT_EQ(later->average_position, 2);
  EXPECT_EQ(later->averaging_mode, 2);
  EXPECT_EQ(&averaged.at(2), later.get());

  model.grow(5);
  EXPECT_EQ(&counted.at(2), model.borders.object(2));
  EXPECT_EQ(&counted.at(4), model.borders.object(1));
  EXPECT_EQ(&tested.at(2), model.borders.object(3));
  EXPECT_EQ(&averaged.at(1), model.borders.object(1));
  EXPECT_EQ(&averaged.at(2), later.get());
}

// The index of the addresses kept apart against a map, through many additions and removals on
// a table that grows and wraps: a removal must bring back the addresses that probed past it.
TEST(MeshLists, TheIndexOfAddressesKeptApartFindsEachAddressUntilItLeaves) {
  std::vector<char> objects(4096);
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> pick(0, objects.size() - 1);
  APART_INDEX index;
  std::unordered_map<const void*, int32_t> expected;
  for (int32_t round = 1; round <= 20000; ++round) {
    const void* p = &objects[pick(random)];
    if (round % 3 == 0) {
      index.erase(p);
      expected.erase(p);
    } else {
      index.set(p, -round);
      expected[p] = -round;
    }
    if (round % 997 == 0) {
      for (size_t k = 0; k < objects.size(); ++k) {
        const auto it = expected.find(&objects[k]);
        ASSERT_EQ(index.find(&objects[k]), it == expected.end() ? 0 : it->second)
            << round << " " << k;
      }
    }
  }
  APART_INDEX moved = std::move(index);
  EXPECT_EQ(index.find(&objects[0]), 0);
  for (const auto& [p, e] : expected) EXPECT_EQ(moved.find(p), e);
}

// The farthest place that held an address kept apart: it stays while the list is cut back and
// refilled with slots, and moves only when such an address is written further on.
TEST(MeshLists, TheReachOfAddressesKeptApartIsTheFarthestPlaceThatHeldOne) {
  SlotModel model;
  model.make(4);
  auto later = std::make_unique<BORDER_FV_2D>();
  later->block = &model;
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT list;
  list.init_list_of_borders_2d_fv(8);
  EXPECT_EQ(list.apart_reach(), 0);
  for (int32_t s = 1; s <= 2; ++s) list.add_border_to_counted_list_2d_fv(*model.borders.object(s));
  EXPECT_EQ(list.apart_reach(), 0);
  list.add_border_to_counted_list_2d_fv(*later);
  list.add_border_to_counted_list_2d_fv(*model.borders.object(3));
  EXPECT_EQ(list.apart_reach(), 3);
  list.count = 1;
  list.add_border_to_counted_list_2d_fv(*model.borders.object(4));
  EXPECT_EQ(list.apart_reach(), 3);
  EXPECT_EQ(list.items(3), later.get());
  list.set_item(6, later.get());
  EXPECT_EQ(list.apart_reach(), 6);
}

}  // namespace
}  // namespace nolt
