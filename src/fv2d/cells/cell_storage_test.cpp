// The block storage of cells and borders: values that the storage holds for an object.
#include "fv2d/cells/cell_storage.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "fv2d/cells/setup_threads.hpp"

namespace nolt {
namespace {

TEST(StoredValue, ReadsAndWritesItsPlaceOnceStored) {
  STORED_VALUE<double> v;
  EXPECT_EQ(double(v), 0.0);
  v = 2.5;
  v += 1.0;
  double place = -7.0;
  v.place_at(&place);
  // The place takes the value held until then.
  EXPECT_EQ(place, 3.5);
  EXPECT_EQ(v.place(), &place);
  v *= 2.0;
  EXPECT_EQ(place, 7.0);
  v -= 1.0;
  v /= 4.0;
  EXPECT_EQ(place, 1.5);
  place = -2.0;  // a pass over the storage writes the place directly
  EXPECT_EQ(double(v), -2.0);
}

TEST(StoredValue, ACopyTakesTheValueAndAnAssignmentKeepsThePlace) {
  double place_a = 0.0;
  double place_b = 0.0;
  STORED_VALUE<double> a(4.0);
  a.place_at(&place_a);
  // A copy holds the value on its own: writing it leaves the storage alone.
  STORED_VALUE<double> copy(a);
  EXPECT_NE(copy.place(), &place_a);
  EXPECT_EQ(double(copy), 4.0);
  copy = 9.0;
  EXPECT_EQ(place_a, 4.0);
  // An assignment writes the value at the target's place and keeps both places.
  STORED_VALUE<double> b;
  b.place_at(&place_b);
  b = copy;
  EXPECT_EQ(b.place(), &place_b);
  EXPECT_EQ(place_b, 9.0);
  a = b;
  EXPECT_EQ(a.place(), &place_a);
  EXPECT_EQ(place_a, 9.0);
  // The same for a byte (the splitting index of a border).
  uint8_t byte = 0;
  STORED_BYTE s(uint8_t{3});
  s.place_at(&byte);
  EXPECT_EQ(byte, 3);
  STORED_BYTE t(s);
  t = uint8_t{5};
  EXPECT_EQ(byte, 3);
  s = t;
  EXPECT_EQ(byte, 5);
  EXPECT_EQ(s.place(), &byte);
}

TEST(StoredValue, ABorderStateResetKeepsThePlaceOfItsValue) {
  double side = 1.0;
  double place = 0.0;
  double other_place = 0.0;
  BORDER_STATE state;
  state.left = state.right = &side;
  state.value.place_at(&place);
  state.value = 6.0;
  BORDER_STATE other;
  other.right = &side;
  other.value.place_at(&other_place);
  other.value = -1.0;
  // Copying a whole state copies its sides and value into the state's own place.
  state = other;
  EXPECT_EQ(state.left, nullptr);
  EXPECT_EQ(state.right, &side);
  EXPECT_EQ(place, -1.0);
  EXPECT_EQ(state.value.place(), &place);
  EXPECT_EQ(other_place, -1.0);
  // A fresh state has no place and reads 0: resetting with it clears the value in place.
  EXPECT_FALSE(BORDER_STATE{}.value.is_placed());
  state = BORDER_STATE{};
  EXPECT_EQ(state.right, nullptr);
  EXPECT_EQ(place, 0.0);
  EXPECT_EQ(state.value.place(), &place);
}

TEST(BlockStorage, TheStatesOfASlotKeepTheirLinksAndValuesAtTheSlot) {
  BLOCK_STORAGE_2D_FV store;
  CELL_VALUE_SIZES sizes;
  sizes.unknown_count = 4;
  for (int32_t pass = 1; pass <= 2; ++pass) {  // sized again: unlinked and zero anew
    store.reserve(sizes, 2, 3);
    for (int32_t s = 1; s <= 3; ++s) {
      uint8_t* links = store.border_state_links(s);
      double* values = store.border_state_values(s);
      ASSERT_NE(links, nullptr);
      ASSERT_NE(values, nullptr);
      for (int32_t k = 1; k <= 4; ++k) {
        EXPECT_EQ(links[k - 1], 0) << s << " " << k;
        EXPECT_EQ(values[k - 1], 0.0) << s << " " << k;
        STATE_VALUE v(values + (k - 1));
        v = 10.0 * s + k;
        links[k - 1] = with_state_side(links[k - 1], 1, STATE_SIDE_OWN);
      }
    }
    EXPECT_EQ(store.border_state_values(3)[1], 32.0);
    EXPECT_EQ(store.border_state_values(1) + 4, store.border_state_values(2));
    EXPECT_EQ(store.border_state_links(1) + 4, store.border_state_links(2));
    EXPECT_EQ(state_side_code(store.border_state_links(2)[3], 1), STATE_SIDE_OWN);
    EXPECT_EQ(state_side_code(store.border_state_links(2)[3], 0), STATE_SIDE_NONE);
  }
  // Without unknowns the borders have no states.
  store.reserve(CELL_VALUE_SIZES{}, 2, 3);
  EXPECT_EQ(store.border_state_links(1), nullptr);
}

// Whether the page holding p is in memory.
bool resident(const void* p) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  unsigned char in = 0;
  if (mincore(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~(page - 1)), page, &in) != 0)
    return true;
  return (in & 1) != 0;
}

TEST(BlockStorage, PagesTakenAtOnceKeepEveryValue) {
  BLOCK_STORAGE_2D_FV store;
  CELL_VALUE_SIZES sizes;
  sizes.unknown_count = 4;
  sizes.coefficient_count = 3;
  sizes.border_coefficient_count = 2;
  sizes.flux_count = 3;
  // Arrays of several megabytes, the size the pages are taken for; a few values written first.
  const int32_t cells = 200000;
  store.reserve(sizes, cells, 2 * cells);
  const int32_t written[] = {1, 4097, cells};
  for (const int32_t s : written) {
    store.cell_unknowns(s).estimation(2) = 1.5 * s;
    store.cell_coefficients(s)(3) = -2.0 * s;
    store.border_coefficients(2 * s)(1) = 0.25 * s;
  }
  for (const int32_t threads : {1, 4}) {
    store.take_cell_pages(threads);
    store.take_border_pages(threads);
    if (threads == 1) {
      // The unknowns, written whole by every cell's making, are in memory; the fluxes, which a
      // run writes only where a border has some, take no page before a write.
      EXPECT_TRUE(resident(&store.cell_unknowns(cells / 2).previous(1)));
      EXPECT_FALSE(resident(&store.border_fluxes(cells / 2)(1)));
    }
    for (const int32_t s : written) {
      EXPECT_EQ(store.cell_unknowns(s).estimation(2), 1.5 * s) << threads;
      EXPECT_EQ(store.cell_coefficients(s)(3), -2.0 * s) << threads;
      EXPECT_EQ(store.border_coefficients(2 * s)(1), 0.25 * s) << threads;
    }
    EXPECT_EQ(store.cell_unknowns(cells - 1).previous(4), 0.0) << threads;
    EXPECT_EQ(store.border_fluxes(cells + 1)(3), 0.0) << threads;
  }
}

TEST(SetUpThreads, EveryItemIsWorkedOnceAndTheFirstFailureIsThrown) {
  for (const int32_t threads : {1, 4}) {
    std::vector<int32_t> worked(5001, 0);
    for_each_setup_item(1, 5000, threads, [&](int32_t k) { ++worked[static_cast<size_t>(k)]; });
    EXPECT_EQ(std::count(worked.begin() + 1, worked.end(), 1), 5000) << threads;
    // Of two failing items, the one of the smaller number comes out, whatever the thread
    // that met it.
    try {
      for_each_setup_item(1, 5000, threads, [](int32_t k) {
        if (k == 3100 || k == 4900) throw ProcessStop("item " + std::to_string(k));
      });
      ADD_FAILURE() << "no failure came out on " << threads << " threads";
    } catch (const ProcessStop& e) {
      EXPECT_NE(std::string(e.what()).find("item 3100"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// A side record that counts its destructions.
struct COUNTED_RECORD : STORAGE_SIDE_RECORD {
  explicit COUNTED_RECORD(int32_t* gone) : gone(gone) {}
  ~COUNTED_RECORD() override { ++*gone; }
  int32_t* gone;
};

TEST(BlockStorage, SideRecordsLiveWithTheSlotsUntilReplacedOrReleased) {
  BLOCK_STORAGE_2D_FV s;
  CELL_VALUE_SIZES sizes;
  sizes.unknown_count = 4;
  s.reserve(sizes, 3, 5);
  EXPECT_EQ(s.border_side_record(2), nullptr);
  int32_t gone = 0;
  STORAGE_SIDE_RECORD& r = s.set_border_side_record(2, std::make_unique<COUNTED_RECORD>(&gone));
  EXPECT_EQ(s.border_side_record(2), &r);
  EXPECT_EQ(s.border_side_record(3), nullptr);
  EXPECT_EQ(s.cell_side_record(2), nullptr);  // cells and borders keep apart
  EXPECT_EQ(r.linked_state_side(nullptr, 2, 0), nullptr);
  s.set_border_side_record(2, std::make_unique<COUNTED_RECORD>(&gone));
  EXPECT_EQ(gone, 1);
  s.set_cell_side_record(3, std::make_unique<COUNTED_RECORD>(&gone));
  EXPECT_THROW(s.set_cell_side_record(4, std::make_unique<COUNTED_RECORD>(&gone)), ProcessStop);
  s.release();
  EXPECT_EQ(gone, 4);  // the one refused above, and the two held
  EXPECT_EQ(s.border_side_record(2), nullptr);
}

}  // namespace
}  // namespace nolt
