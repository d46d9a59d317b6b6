// The patch list of an array as a whole: its growth, emptying, the index window of one patch,
// its copy from another array, and the grid of patch numbers in memory and as an array file.

#include <algorithm>
#include <climits>
#include <cstdint>

#include "arrays/family/nolt_array.hpp"
#include "arrays/patches/patch_support.hpp"
#include "core/console/stop.hpp"
#include "core/containers/growth.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

// Room for one more element: storage of `capacity + step` elements, the first `count` kept.
template <class T>
void reserve_one_more(Array1<T>& storage, int32_t count, int32_t& capacity, int64_t step) {
  if (count < capacity) return;
  const int64_t wanted =
      std::min<int64_t>(int64_t{capacity} + std::max<int64_t>(step, 1), INT32_MAX);
  replace_storage(storage, wanted, count);
  capacity = static_cast<int32_t>(wanted);
}

}  // namespace

namespace patch_detail {

const DYNAMIC_LIST_OF_INTEGER& listed_patch(const NOLT_ARRAY& a, int32_t patch) {
  const int32_t count = a.patches ? a.patches->count : 0;
  if (patch < 1 || patch > count) {
    stop("The patch " + integer_to_text(patch) + " is not in the patch list of the array (" +
         integer_to_text(count) + " patches)");
  }
  return a.patches->members(patch);
}

DYNAMIC_LIST_OF_INTEGER& listed_patch(NOLT_ARRAY& a, int32_t patch) {
  return const_cast<DYNAMIC_LIST_OF_INTEGER&>(
      listed_patch(static_cast<const NOLT_ARRAY&>(a), patch));
}

bool cell_of_number(int32_t k, int32_t nbx, int32_t nby, int32_t& i, int32_t& j) {
  if (k < 1 || nbx < 1) return false;
  split_linear_index_2d(k, nbx, i, j);
  return j <= nby;
}

}  // namespace patch_detail

using patch_detail::cell_of_number;
using patch_detail::listed_patch;

void add_patch_list_member(DYNAMIC_SET_OF_INTEGERS& list, int32_t increment) {
  // At least doubling: a list of a million one-cell patches is moved some twenty times, not at
  // every tenth patch as the list's own increment would have it.
  reserve_one_more(list.members, list.count, list.capacity,
                   std::max<int64_t>(list.increment, list.capacity));
  list.add_list_to_set_of_integers(increment);
}

void add_cell_number(DYNAMIC_LIST_OF_INTEGER& patch, int32_t cell) {
  // Within the storage the append is the list's own: one more count, the value at its end.
  if (patch.count < patch.capacity && patch.count < patch.values.size()) {
    patch.values(++patch.count) = cell;
    return;
  }
  // Doubling from 8 cells until the patch's increment is reached: the increment of a large grid
  // is a large share of its cells, and a million small patches must not each reserve that
  // much. Beyond it by half the storage, at least the increment: a patch of every cell of a
  // large grid is then moved some ten times instead of a hundred.
  const int64_t step = patch.capacity < patch.increment
                           ? std::min<int64_t>(patch.increment, std::max(patch.capacity, 8))
                           : std::max<int64_t>(patch.increment, patch.capacity / 2);
  reserve_one_more(patch.values, patch.count, patch.capacity, step);
  patch.add_to_list_of_integer(cell);
}

void NOLT_ARRAY::init_patch_list(std::optional<int32_t> increment) {
  if (nb_blocks != 0) {
    const int64_t n = std::min<int64_t>(std::max(nb_blocks, 0), blocks.size());
    for (int64_t b = 1; b <= n; ++b) {
      if (blocks(b) != nullptr) blocks(b)->init_patch_list();
    }
    return;
  }
  allocate_patch_list();
  patches->init_set_of_integers(increment.value_or(10));
}

void NOLT_ARRAY::get_patch_extent(int32_t patch, int32_t& imin, int32_t& jmin, int32_t& imax,
                                  int32_t& jmax) {
  const DYNAMIC_LIST_OF_INTEGER& list = listed_patch(*this, patch);
  const int32_t* cells = list.values.data();
  const int32_t n = std::min<int64_t>(list.count, list.values.size());
  const int32_t nx = nbx;
  const int32_t ny = nby;
  int32_t i_low = INT32_MAX, j_low = INT32_MAX, i_high = INT32_MIN, j_high = INT32_MIN;
  // Each position is split on its own; the bounds are a min/max reduction over the threads.
#pragma omp parallel for default(none) shared(cells, n, nx, ny) schedule(static) \
    reduction(min                                                                \
              : i_low, j_low) reduction(max                                      \
                                        : i_high, j_high)
  for (int32_t p = 0; p < n; ++p) {
    int32_t i = 0, j = 0;
    if (!cell_of_number(cells[p], nx, ny, i, j)) continue;
    i_low = std::min(i_low, i);
    i_high = std::max(i_high, i);
    j_low = std::min(j_low, j);
    j_high = std::max(j_high, j);
  }
  imin = i_low;
  jmin = j_low;
  imax = i_high;
  jmax = j_high;
}

std::array<int32_t, 4> NOLT_ARRAY::get_patch_window(int32_t patch) const {
  const DYNAMIC_LIST_OF_INTEGER& list = listed_patch(*this, patch);
  std::array<int32_t, 4> w{nbx, 0, nby, 0};
  const int64_t n = std::min<int64_t>(list.count, list.values.size());
  for (int64_t p = 1; p <= n; ++p) {
    int32_t i = 0, j = 0;
    if (!cell_of_number(list.values(p), nbx, nby, i, j)) continue;
    w[0] = std::min(w[0], i);
    w[1] = std::max(w[1], i);
    w[2] = std::min(w[2], j);
    w[3] = std::max(w[3], j);
  }
  return w;
}

void NOLT_ARRAY::copy_patches(const NOLT_ARRAY& other) {
  if (&other == this) return;
  allocate_patch_list();
  if (!patches) patches = std::make_unique<DYNAMIC_SET_OF_INTEGERS>();
  patches->init_set_of_integers();
  if (other.patches) patches->copy_set_of_integers(*other.patches);
}

void NOLT_ARRAY::patches_to_array(NOLT_INTEGER_2D& result) {
  const HEADER_NOLT_ARRAY header = get_header();
  result.init_from_header_integer_2d(header);
  result.nb_blocks = 0;
  if (!patches) return;  // no list of its own: a grid of zeros
  const int32_t ni = static_cast<int32_t>(result.values.size(1));
  const int32_t nj = static_cast<int32_t>(result.values.size(2));
  for (int32_t p = 1; p <= patches->count; ++p) {
    const DYNAMIC_LIST_OF_INTEGER& list = patches->members(p);
    const int64_t n = std::min<int64_t>(list.count, list.values.size());
    for (int64_t q = 1; q <= n; ++q) {
      int32_t i = 0, j = 0;
      // The last patch that lists a cell gives its number.
      if (cell_of_number(list.values(q), nbx, nby, i, j) && i <= ni && j <= nj) {
        result.values(i, j) = p;
      }
    }
  }
}

void NOLT_ARRAY::write_patches_to_array_file(std::string_view name) {
  NOLT_INTEGER_2D grid;
  patches_to_array(grid);
  grid.write_array_within_size(name);
}

}  // namespace nolt
