// Filling the small patches of a real array from the outside in: every patch of less than
// 10000 square units gains one ring of known cells per pass, each new cell taking the mean of
// its known neighbours, and the patches are built again after every pass.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/patches/patch_support.hpp"

namespace nolt {

namespace {

using patch_detail::listed_count;

constexpr float small_patch_area = 10000.0f;

// The cells of one patch's window widened by a cell where the grid allows: its values and
// which cells are known (outside the patch) or reached in this pass.
struct FILL_WINDOW {
  int32_t i0 = 0;  // array column of window column 1, minus one
  int32_t j0 = 0;
  int32_t ni = 0;
  int32_t nj = 0;
  std::vector<float> vals;
  std::vector<uint8_t> known;
  std::vector<uint8_t> reached;

  size_t at(int32_t a, int32_t b) const { return size_t(b - 1) * size_t(ni) + size_t(a - 1); }
};

// One pass over one patch; true when a value or a mask flag of one of its cells changed.
bool fill_one_ring(NOLT_REAL_2D& a, int32_t p, const std::vector<int32_t>& di,
                   const std::vector<int32_t>& dj, bool mean, FILL_WINDOW& w) {
  const DYNAMIC_LIST_OF_INTEGER& patch = a.patches->members(p);
  std::array<int32_t, 4> box = a.get_patch_window(p);
  if (box[0] > box[1] || box[2] > box[3]) return false;  // no cell on the grid
  if (box[0] > 1) --box[0];
  if (box[1] < a.nbx) ++box[1];
  if (box[2] > 1) --box[2];
  if (box[3] < a.nby) ++box[3];
  w.i0 = box[0] - 1;
  w.j0 = box[2] - 1;
  w.ni = box[1] - box[0] + 1;
  w.nj = box[3] - box[2] + 1;
  const size_t cells = size_t(w.ni) * size_t(w.nj);
  w.vals.resize(cells);
  w.known.assign(cells, 1);
  for (int32_t b = 1; b <= w.nj; ++b) {
    for (int32_t c = 1; c <= w.ni; ++c) w.vals[w.at(c, b)] = a.values(w.i0 + c, w.j0 + b);
  }
  const auto window_cell = [&](int32_t k, int32_t& c, int32_t& d) {
    int32_t i = 0, j = 0;
    if (!patch_detail::cell_of_number(k, a.nbx, a.nby, i, j)) return false;
    c = i - w.i0;
    d = j - w.j0;
    return true;
  };
  for (int32_t q = 1; q <= listed_count(patch); ++q) {
    int32_t c = 0, d = 0;
    if (window_cell(patch.values(q), c, d)) w.known[w.at(c, d)] = 0;
  }
  w.reached = w.known;

  const int32_t n = static_cast<int32_t>(di.size());
  for (int32_t b = 1; b <= w.nj; ++b) {
    for (int32_t c = 1; c <= w.ni; ++c) {
      if (w.known[w.at(c, b)] == 0) continue;
      for (int32_t k = 0; k < n; ++k) {
        const int32_t e = std::clamp(c + di[k], 1, w.ni);
        const int32_t f = std::clamp(b + dj[k], 1, w.nj);
        const size_t m = w.at(e, f);
        if (w.known[m] != 0 || w.reached[m] != 0) continue;
        w.reached[m] = 1;
        if (!mean) continue;
        // Only cells known at the start of the sweep count, so the order of the sweep does not
        // change the values.
        double sum = 0.0;
        double count = 0.0;
        for (int32_t l = 0; l < n; ++l) {
          const size_t g = w.at(std::clamp(e + di[l], 1, w.ni), std::clamp(f + dj[l], 1, w.nj));
          if (w.known[g] == 0) continue;
          sum += w.vals[g];
          count += 1.0;
        }
        if (count > 0.0) w.vals[m] = static_cast<float>(sum / count);
      }
    }
  }
  bool changed = false;
  for (int32_t q = 1; q <= listed_count(patch); ++q) {
    int32_t c = 0, d = 0;
    if (!window_cell(patch.values(q), c, d)) continue;
    float& value = a.values(w.i0 + c, w.j0 + d);
    uint8_t& flag = a.mask(w.i0 + c, w.j0 + d, 1);
    const float v = w.vals[w.at(c, d)];
    const bool selected = w.reached[w.at(c, d)] != 0;
    // Bit for bit, so that a value that is not a number written over itself is no change.
    changed = changed || std::memcmp(&value, &v, sizeof v) != 0 || mask_flag(flag) != selected;
    value = v;
    flag = selected ? mask_true : mask_false;
  }
  return changed;
}

}  // namespace

void NOLT_REAL_2D::fill_small_patches_real_2d(FILTER_HEADER& options) {
  if (!has_mask()) {
    // Patches are built on the mask and the filled cells are written into it: an array
    // without one counts every cell as selected.
    reset_mask();
    mask.fill(mask_true);
  }
  const bool mean = options.statistic_code == 1;
  build_patches(options, true);
  // The stencil as the patch building leaves it: the seeded mode sets the four face neighbours
  // in the record, and the rings then grow through those.
  std::vector<int32_t> di;
  std::vector<int32_t> dj;
  const Array2<int32_t>& o = options.neighbours;
  if (o.is_allocated() && o.size(1) >= 2) {
    for (int64_t k = o.lbound(2); k < o.lbound(2) + o.size(2); ++k) {
      di.push_back(o(o.lbound(1), k));
      dj.push_back(o(o.lbound(1) + 1, k));
    }
  }
  FILL_WINDOW w;
  // A pass that changes no value and no mask flag would be repeated unchanged for ever, so the
  // filling ends there: a small patch with nothing known around it (one covering the grid), or
  // one whose cells stay selected and keep the means they were given (a selection mode other
  // than the unselected cells, where the reached cells form the same small patch again).
  bool changed = true;
  while (changed) {
    changed = false;
    const int32_t np = patches ? patches->count : 0;
    for (int32_t p = 1; p <= np; ++p) {
      const float area =
          static_cast<float>(static_cast<double>(patches->members(p).count) * dx * dy);
      if (!(area < small_patch_area)) continue;
      if (fill_one_ring(*this, p, di, dj, mean, w)) changed = true;
    }
    build_patches(options, true);
  }
}

}  // namespace nolt
