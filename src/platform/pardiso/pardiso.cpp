#include "platform/pardiso/pardiso.hpp"

#include <metis.h>
#include <suitesparse/klu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace nolt {

namespace {

constexpr int32_t kInputInconsistent = -1;
constexpr int32_t kNotEnoughMemory = -2;
constexpr int32_t kOrderingFailed = -3;
constexpr int32_t kZeroPivot = -4;

// Partial pivoting (KLU's, after row scaling) takes a column's diagonal candidate while it is at
// least this share of the column's largest, and the largest otherwise.
constexpr double kPivotThreshold = 0.1;
// A refactorisation on the pivots of the last factorisation is kept while its multipliers stay
// within this bound: the growth bound of threshold pivoting at 0.001, KLU's default. Above it,
// or on a zero pivot, the values are factorised again with pivoting.
constexpr double kLargestMultiplier = 1e3;
// The refactorisation reads its updates from a compiled list (two slots an update) while the
// list stays within the caches; larger factors eliminate through a work vector, the updates
// read from L's own pattern.
constexpr size_t kCompiledUpdatesLimit = size_t{1} << 14;

// What the handle holds between phases: the matrix in KLU's zero-based compressed-column form,
// the analysis, and the factors of the last factorisation read back from KLU into this layer's
// arrays: P (R⁻¹ A) Q = L U + F, R the row scaling, L unit lower triangular and U upper
// triangular within the diagonal blocks of the block triangular form, F the entries above them.
// Indices of L, U and F are positions in the permuted order. A refactorisation and the solves
// run on these arrays.
struct DirectFactors {
  int32_t n = 0;
  std::vector<int> col_starts;
  std::vector<int> row_index;
  std::vector<double> values;
  // The pattern of the last analysis, as given (one-based CSR), and where each of its entries
  // lands in `values`: a numerical refactorisation refills the values through it.
  std::vector<int32_t> given_row_starts;
  std::vector<int32_t> given_columns;
  std::vector<int32_t> given_rows;  // the (zero-based) row of each given entry
  std::vector<int> value_position;
  klu_common common{};
  klu_symbolic* symbolic = nullptr;
  klu_numeric* numeric = nullptr;
  // Factors are held (the last factorisation succeeded, singular or not), and hold a zero pivot.
  bool factored = false;
  bool singular = false;
  // Pivot order: row_order(k) is the row of A of pivot k, row_place its inverse;
  // column_order(k) the column of A at position k; block_first(k) the first position of the
  // block of position k; blocks: the block bounds; row_scale: R, by row of A.
  std::vector<int> row_order, row_place, column_order, block_first, blocks;
  std::vector<double> row_scale;
  // 1 / row_scale, and 1 / U's diagonal: the solves and refactorisations multiply by them.
  std::vector<double> inverse_scale, inverse_pivot;
  // L below the diagonal, U above it (rows ascending within a column), U's diagonal, and F,
  // column by column, as KLU's factors give them.
  std::vector<int> l_starts, l_rows, u_starts, u_rows, f_starts, f_rows;
  std::vector<double> l_values, u_values, u_diagonal, f_values;
  // The factors the refactorisations compute and the solves read, in one array: U above the
  // diagonal, then L below it, then U's diagonal, then F, each in the order of the arrays above.
  std::vector<double> factor_values;
  size_t l_offset = 0, diagonal_offset = 0, f_offset = 0;
  // The elimination compiled: column k's targets are its slots that the elimination computes
  // (those of U that updates reach or A does not fill, then its diagonal, then L's; U's by
  // ascending row), from column_targets[k], the diagonal at diagonal_target[k]. Target j
  // (target_slots[j]: its starting slot, its own or the last one, 0, where A has no entry, and
  // its own slot) subtracts the pairs before pairs_end[j] (from those of j - 1), each the slots
  // of L(i, r) and U(r, k), by ascending r. The two slots share one word (pack_slots), read by
  // one load: one shift more than with two arrays, but one load fewer, which the elimination
  // runs faster with.
  std::vector<int> column_targets, diagonal_target, pairs_end;
  std::vector<uint64_t> target_slots, pairs;
  // The updates are few enough for the list (kCompiledUpdatesLimit), which is then laid out.
  bool compiled = false;
  // refillable: every entry of A has a slot in factor_values (the column's U, diagonal or L
  // pattern within its block, or F above it); value_destination is that slot for each entry of
  // `values`, given_destination for each given entry (when the pattern is distinct).
  std::vector<int> value_destination, given_destination;
  bool refillable = false;
  // No (i, j) repeated in the given pattern: each entry of `values` is one given value, whose
  // position in the given array is given_of[p].
  bool distinct = false;
  std::vector<int> given_of;
  // The factors by rows for the substitutions, each entry its slot and column in one word
  // (pack_slots): row r's entries of F (their blocks descending, columns ascending within a
  // block) and then of L (columns ascending) from lower_starts[r], its entries of U (columns
  // descending) from upper_starts[r]: the order in which the blocks' column sweeps reach row r.
  // Read by rows, each value's subtractions chain in a register rather than through the work
  // vector.
  std::vector<int> lower_starts, upper_starts, row_cursor;
  std::vector<uint64_t> lower_entries, upper_entries;
  // The work vector of the solves and of the elimination of large factors, in pivot order.
  std::vector<double> work;
  // What reading KLU's factors takes, kept so that a later factorisation of no more entries
  // reads them without allocating: KLU's L and U with their diagonals, the scale factors in
  // pivot order, one column being sorted, and the slots of a column's pattern.
  std::vector<int> klu_l_starts, klu_l_rows, klu_u_starts, klu_u_rows;
  std::vector<double> klu_l_values, klu_u_values, klu_scale;
  std::vector<std::pair<int, double>> column;
  // A column's slot in factor_values by position, -1 off its pattern; its targets' place in
  // the column (U's rows, the diagonal, L's rows) by position, their pair counts and cursors,
  // and whether A fills them.
  std::vector<int> slot_of_row, place_of_row, place_pairs;
  std::vector<char> place_filled;

  ~DirectFactors() { free_factors(); }
  void free_factors() {
    if (numeric) klu_free_numeric(&numeric, &common);
    if (symbolic) klu_free_symbolic(&symbolic, &common);
    numeric = nullptr;
    symbolic = nullptr;
    factored = false;
  }
};

// Two indices (slots of factor_values, or a slot and a position) in one word: the first in the
// low half, the second in the high one.
constexpr uint64_t pack_slots(int first, int second) {
  return static_cast<uint64_t>(static_cast<uint32_t>(first)) |
         static_cast<uint64_t>(static_cast<uint32_t>(second)) << 32;
}
constexpr uint32_t first_slot(uint64_t slots) { return static_cast<uint32_t>(slots); }
constexpr uint32_t second_slot(uint64_t slots) { return static_cast<uint32_t>(slots >> 32); }

DirectFactors* held(const int64_t* pt) {
  return reinterpret_cast<DirectFactors*>(static_cast<intptr_t>(pt[0]));
}

void release(int64_t* pt) {
  delete held(pt);
  pt[0] = 0;
}

bool handled_type(int32_t mtype) { return mtype == 11 || mtype == 1; }

// Checks the CSR arrays and stores A column by column, zero-based. Walking the rows in order
// leaves the row numbers of each column ascending; a repeated (i, j) of the CSR input becomes
// one entry holding the sum. Returns false on out-of-range indices.
bool store_columns(DirectFactors& f, int32_t n, const double* a, const int32_t* ia,
                   const int32_t* ja) {
  if (ia[0] != 1) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (ia[i + 1] < ia[i]) return false;
  }
  const int64_t nnz = static_cast<int64_t>(ia[n]) - 1;
  for (int64_t k = 0; k < nnz; ++k) {
    if (ja[k] < 1 || ja[k] > n) return false;
  }
  f.n = n;
  f.col_starts.assign(static_cast<size_t>(n) + 1, 0);
  for (int64_t k = 0; k < nnz; ++k) ++f.col_starts[static_cast<size_t>(ja[k])];
  for (int32_t j = 0; j < n; ++j) f.col_starts[j + 1] += f.col_starts[j];
  f.row_index.resize(static_cast<size_t>(nnz));
  f.values.resize(static_cast<size_t>(nnz));
  f.value_position.resize(static_cast<size_t>(nnz));
  std::vector<int> next(f.col_starts.begin(), f.col_starts.end() - 1);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t k = ia[i] - 1; k < ia[i + 1] - 1; ++k) {
      const int j = ja[k] - 1;
      const int p = next[j]++;
      f.row_index[p] = i;
      f.values[p] = a[k];
      f.value_position[static_cast<size_t>(k)] = p;
    }
  }
  // Merge repeated rows within a column (adjacent, since rows ascend), compacting in place;
  // `compacted` maps each slot before the merge to its slot after it.
  std::vector<int> compacted(static_cast<size_t>(nnz));
  int out = 0;
  int start = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int end = f.col_starts[j + 1];
    const int first_out = out;
    for (int p = start; p < end; ++p) {
      if (out > first_out && f.row_index[out - 1] == f.row_index[p]) {
        f.values[out - 1] += f.values[p];
      } else {
        f.row_index[out] = f.row_index[p];
        f.values[out] = f.values[p];
        ++out;
      }
      compacted[static_cast<size_t>(p)] = out - 1;
    }
    start = end;
    f.col_starts[j + 1] = out;
  }
  f.row_index.resize(static_cast<size_t>(out));
  f.values.resize(static_cast<size_t>(out));
  for (int& p : f.value_position) p = compacted[static_cast<size_t>(p)];
  f.distinct = out == nnz;
  f.given_of.assign(static_cast<size_t>(out), 0);
  for (int64_t k = 0; k < nnz; ++k) {
    f.given_of[static_cast<size_t>(f.value_position[k])] = static_cast<int>(k);
  }
  f.given_row_starts.assign(ia, ia + n + 1);
  f.given_columns.assign(ja, ja + nnz);
  f.given_rows.resize(static_cast<size_t>(nnz));
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t k = ia[i] - 1; k < ia[i + 1] - 1; ++k) f.given_rows[static_cast<size_t>(k)] = i;
  }
  return true;
}

// True when (n, ia, ja) is the pattern of the last analysis.
bool same_pattern(const DirectFactors& f, int32_t n, const int32_t* ia, const int32_t* ja) {
  if (f.symbolic == nullptr || f.n != n) return false;
  if (!std::equal(f.given_row_starts.begin(), f.given_row_starts.end(), ia)) return false;
  return std::equal(f.given_columns.begin(), f.given_columns.end(), ja);
}

// Nested-dissection ordering of one diagonal block (KLU's ordering hook): METIS on the pattern
// of B + Bᵀ without its diagonal. perm[k] is the block's column placed k-th. Returns an
// estimate of the entries of L (KLU's first allocation), 0 on failure.
int nested_dissection(int n, int* bp, int* bi, int* perm, klu_common*) {
  std::vector<std::vector<idx_t>> neighbours(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    for (int p = bp[j]; p < bp[j + 1]; ++p) {
      const int i = bi[p];
      if (i == j) continue;
      neighbours[static_cast<size_t>(i)].push_back(j);
      neighbours[static_cast<size_t>(j)].push_back(i);
    }
  }
  std::vector<idx_t> xadj(static_cast<size_t>(n) + 1, 0);
  std::vector<idx_t> adjncy;
  for (int i = 0; i < n; ++i) {
    std::vector<idx_t>& list = neighbours[static_cast<size_t>(i)];
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    adjncy.insert(adjncy.end(), list.begin(), list.end());
    xadj[static_cast<size_t>(i) + 1] = static_cast<idx_t>(adjncy.size());
  }
  const int estimate = bp[n] + n;
  // METIS has nothing to cut in a graph without edges: every order is as good.
  if (adjncy.empty()) {
    for (int k = 0; k < n; ++k) perm[k] = k;
    return estimate;
  }
  idx_t order = n;
  std::vector<idx_t> fill_order(static_cast<size_t>(n)), inverse(static_cast<size_t>(n));
  if (METIS_NodeND(&order, xadj.data(), adjncy.data(), nullptr, nullptr, fill_order.data(),
                   inverse.data()) != METIS_OK) {
    return 0;
  }
  for (int k = 0; k < n; ++k) perm[k] = static_cast<int>(fill_order[static_cast<size_t>(k)]);
  return estimate;
}

int32_t klu_error(int status, int32_t otherwise) {
  if (status == KLU_OUT_OF_MEMORY) return kNotEnoughMemory;
  if (status == KLU_INVALID || status == KLU_TOO_LARGE) return kInputInconsistent;
  return otherwise;
}

// The row lists of the substitutions (see lower_entries), counted then filled row by row.
void lay_out_rows(DirectFactors& f) {
  const int n = f.n;
  const int l_offset = static_cast<int>(f.l_offset);
  const int f_offset = static_cast<int>(f.f_offset);
  std::vector<int>& cursor = f.row_cursor;
  f.lower_starts.assign(static_cast<size_t>(n) + 1, 0);
  f.upper_starts.assign(static_cast<size_t>(n) + 1, 0);
  for (const int r : f.f_rows) ++f.lower_starts[static_cast<size_t>(r) + 1];
  for (const int r : f.l_rows) ++f.lower_starts[static_cast<size_t>(r) + 1];
  for (const int r : f.u_rows) ++f.upper_starts[static_cast<size_t>(r) + 1];
  for (int r = 0; r < n; ++r) {
    f.lower_starts[r + 1] += f.lower_starts[r];
    f.upper_starts[r + 1] += f.upper_starts[r];
  }
  f.lower_entries.resize(static_cast<size_t>(f.lower_starts[n]));
  f.upper_entries.resize(static_cast<size_t>(f.upper_starts[n]));
  cursor.assign(f.lower_starts.begin(), f.lower_starts.end() - 1);
  for (size_t block = f.blocks.size() - 1; block-- > 0;) {
    for (int k = f.blocks[block]; k < f.blocks[block + 1]; ++k) {
      for (int t = f.f_starts[k]; t < f.f_starts[k + 1]; ++t) {
        f.lower_entries[static_cast<size_t>(cursor[f.f_rows[t]]++)] = pack_slots(f_offset + t, k);
      }
    }
  }
  for (int k = 0; k < n; ++k) {
    for (int t = f.l_starts[k]; t < f.l_starts[k + 1]; ++t) {
      f.lower_entries[static_cast<size_t>(cursor[f.l_rows[t]]++)] = pack_slots(l_offset + t, k);
    }
  }
  cursor.assign(f.upper_starts.begin(), f.upper_starts.end() - 1);
  for (int k = n - 1; k >= 0; --k) {
    for (int q = f.u_starts[k]; q < f.u_starts[k + 1]; ++q) {
      f.upper_entries[static_cast<size_t>(cursor[f.u_rows[q]]++)] = pack_slots(q, k);
    }
  }
}

// Reads KLU's factors into the layer's arrays: the diagonal of L (ones) dropped, U's diagonal
// apart, U's rows sorted within each column (the order in which a refactorisation eliminates),
// the targets of the elimination's updates and the slot of each entry of A. Returns false when
// KLU cannot give them.
bool read_factors(DirectFactors& f) {
  const int n = f.n;
  const size_t columns = static_cast<size_t>(n) + 1;
  const klu_numeric& num = *f.numeric;
  const size_t lnz = static_cast<size_t>(num.lnz);
  const size_t unz = static_cast<size_t>(num.unz);
  const size_t nzoff = static_cast<size_t>(num.nzoff);
  std::vector<int>& lp = f.klu_l_starts;
  std::vector<int>& li = f.klu_l_rows;
  std::vector<int>& up = f.klu_u_starts;
  std::vector<int>& ui = f.klu_u_rows;
  std::vector<double>& lx = f.klu_l_values;
  std::vector<double>& ux = f.klu_u_values;
  lp.resize(columns);
  li.resize(lnz);
  lx.resize(lnz);
  up.resize(columns);
  ui.resize(unz);
  ux.resize(unz);
  f.f_starts.resize(columns);
  f.f_rows.resize(nzoff);
  f.f_values.resize(nzoff);
  f.row_order.resize(static_cast<size_t>(n));
  f.column_order.resize(static_cast<size_t>(n));
  f.klu_scale.resize(static_cast<size_t>(n));
  f.row_scale.resize(static_cast<size_t>(n));
  f.blocks.resize(static_cast<size_t>(f.symbolic->nblocks) + 1);
  if (!klu_extract(f.numeric, f.symbolic, lp.data(), li.data(), lx.data(), up.data(), ui.data(),
                   ux.data(), f.f_starts.data(), f.f_rows.data(), f.f_values.data(),
                   f.row_order.data(), f.column_order.data(), f.klu_scale.data(), f.blocks.data(),
                   &f.common)) {
    return false;
  }
  f.row_place.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) f.row_place[static_cast<size_t>(f.row_order[k])] = k;
  // KLU gives the scale factors in pivot order; the layer keeps them by row of A.
  for (int k = 0; k < n; ++k) f.row_scale[static_cast<size_t>(f.row_order[k])] = f.klu_scale[k];
  f.inverse_scale.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) f.inverse_scale[i] = 1.0 / f.row_scale[i];
  f.block_first.resize(static_cast<size_t>(n));
  for (size_t b = 0; b + 1 < f.blocks.size(); ++b) {
    for (int k = f.blocks[b]; k < f.blocks[b + 1]; ++k) f.block_first[k] = f.blocks[b];
  }
  f.l_starts.assign(1, 0);
  f.l_rows.clear();
  f.l_values.clear();
  f.u_starts.assign(1, 0);
  f.u_rows.clear();
  f.u_values.clear();
  f.u_diagonal.assign(static_cast<size_t>(n), 0.0);
  std::vector<std::pair<int, double>>& column = f.column;
  for (int k = 0; k < n; ++k) {
    for (int p = lp[k]; p < lp[k + 1]; ++p) {
      if (li[p] == k) continue;
      f.l_rows.push_back(li[p]);
      f.l_values.push_back(lx[p]);
    }
    f.l_starts.push_back(static_cast<int>(f.l_rows.size()));
    column.clear();
    for (int p = up[k]; p < up[k + 1]; ++p) {
      if (ui[p] == k) {
        f.u_diagonal[k] = ux[p];
      } else {
        column.emplace_back(ui[p], ux[p]);
      }
    }
    std::sort(column.begin(), column.end());
    for (const auto& [row, value] : column) {
      f.u_rows.push_back(row);
      f.u_values.push_back(value);
    }
    f.u_starts.push_back(static_cast<int>(f.u_rows.size()));
  }
  f.inverse_pivot.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) f.inverse_pivot[k] = 1.0 / f.u_diagonal[k];
  f.work.assign(static_cast<size_t>(n), 0.0);
  std::vector<double>& v = f.factor_values;
  f.l_offset = f.u_values.size();
  f.diagonal_offset = f.l_offset + f.l_values.size();
  f.f_offset = f.diagonal_offset + static_cast<size_t>(n);
  // The last slot holds 0 for good: the start of an entry of L or U that A does not fill.
  v.resize(f.f_offset + f.f_values.size() + 1);
  v.back() = 0.0;
  std::copy(f.u_values.begin(), f.u_values.end(), v.begin());
  std::copy(f.l_values.begin(), f.l_values.end(), v.begin() + static_cast<ptrdiff_t>(f.l_offset));
  std::copy(f.u_diagonal.begin(), f.u_diagonal.end(),
            v.begin() + static_cast<ptrdiff_t>(f.diagonal_offset));
  std::copy(f.f_values.begin(), f.f_values.end(), v.begin() + static_cast<ptrdiff_t>(f.f_offset));
  lay_out_rows(f);
  // The slots of column k's pattern by position (U's rows, the diagonal, L's rows), then every
  // update's target and every entry's slot. An update outside its column's pattern, or an entry
  // of A without a slot, leaves the factors not refillable: every refactorisation then
  // factorises with pivoting.
  f.refillable = false;
  std::vector<int>& slot_of_row = f.slot_of_row;
  slot_of_row.assign(static_cast<size_t>(n), -1);
  std::vector<int>& place_of_row = f.place_of_row;
  std::vector<int>& place_pairs = f.place_pairs;
  std::vector<char>& place_filled = f.place_filled;
  const int zero_slot = static_cast<int>(v.size()) - 1;
  place_of_row.assign(static_cast<size_t>(n), -1);
  f.value_destination.assign(f.values.size(), 0);
  f.column_targets.assign(1, 0);
  f.diagonal_target.resize(static_cast<size_t>(n));
  f.target_slots.clear();
  f.pairs_end.clear();
  f.pairs.clear();
  const int l_offset = static_cast<int>(f.l_offset);
  const int diagonal_offset = static_cast<int>(f.diagonal_offset);
  const int f_offset = static_cast<int>(f.f_offset);
  size_t updates = 0;
  for (int q = 0; q < f.u_starts[n]; ++q) {
    updates += static_cast<size_t>(f.l_starts[f.u_rows[q] + 1] - f.l_starts[f.u_rows[q]]);
  }
  f.compiled = updates <= kCompiledUpdatesLimit;
  bool complete = true;
  for (int k = 0; k < n && complete; ++k) {
    const int u_count = f.u_starts[k + 1] - f.u_starts[k];
    const int places = u_count + 1 + f.l_starts[k + 1] - f.l_starts[k];
    for (int q = f.u_starts[k]; q < f.u_starts[k + 1]; ++q) {
      slot_of_row[f.u_rows[q]] = q;
      place_of_row[f.u_rows[q]] = q - f.u_starts[k];
    }
    slot_of_row[k] = diagonal_offset + k;
    place_of_row[k] = u_count;
    for (int t = f.l_starts[k]; t < f.l_starts[k + 1]; ++t) {
      slot_of_row[f.l_rows[t]] = l_offset + t;
      place_of_row[f.l_rows[t]] = u_count + 1 + t - f.l_starts[k];
    }
    // The column's entries of A: their slots, and the places they fill.
    place_filled.assign(static_cast<size_t>(places), 0);
    const int j = f.column_order[k];
    for (int p = f.col_starts[j]; p < f.col_starts[j + 1] && complete; ++p) {
      const int r = f.row_place[f.row_index[p]];
      if (r >= f.block_first[k]) {
        f.value_destination[p] = slot_of_row[r];
        if (slot_of_row[r] < 0) {
          complete = false;
        } else {
          place_filled[place_of_row[r]] = 1;
        }
        continue;
      }
      int slot = -1;
      for (int q = f.f_starts[k]; q < f.f_starts[k + 1] && slot < 0; ++q) {
        if (f.f_rows[q] == r) slot = q;
      }
      if (slot < 0) complete = false;
      f.value_destination[p] = f_offset + slot;
    }
    if (!complete) break;
    // Count each place's updates, then lay them out place by place in ascending r.
    if (f.compiled) {
      place_pairs.assign(static_cast<size_t>(places), 0);
      for (int q = f.u_starts[k]; q < f.u_starts[k + 1] && complete; ++q) {
        const int r = f.u_rows[q];
        for (int t = f.l_starts[r]; t < f.l_starts[r + 1]; ++t) {
          const int place = place_of_row[f.l_rows[t]];
          if (place < 0) {
            complete = false;
            break;
          }
          ++place_pairs[place];
        }
      }
      if (!complete) break;
      const int first_pair = static_cast<int>(f.pairs.size());
      int end = first_pair;
      for (int place = 0; place < places; ++place) {
        const int count = place_pairs[place];
        // A U entry of A that no update reaches is final as the scaling placed it.
        if (place < u_count && count == 0 && place_filled[place]) continue;
        if (place == u_count) f.diagonal_target[k] = static_cast<int>(f.target_slots.size());
        const int slot = place < u_count    ? f.u_starts[k] + place
                         : place == u_count ? diagonal_offset + k
                                            : l_offset + f.l_starts[k] + place - u_count - 1;
        f.target_slots.push_back(pack_slots(place_filled[place] ? slot : zero_slot, slot));
        place_pairs[place] = end;  // the place's cursor
        end += count;
        f.pairs_end.push_back(end);
      }
      f.column_targets.push_back(static_cast<int>(f.target_slots.size()));
      f.pairs.resize(static_cast<size_t>(end));
      for (int q = f.u_starts[k]; q < f.u_starts[k + 1]; ++q) {
        const int r = f.u_rows[q];
        for (int t = f.l_starts[r]; t < f.l_starts[r + 1]; ++t) {
          const int cursor = place_pairs[place_of_row[f.l_rows[t]]]++;
          f.pairs[cursor] = pack_slots(l_offset + t, q);
        }
      }
    }
    for (int q = f.u_starts[k]; q < f.u_starts[k + 1]; ++q) {
      slot_of_row[f.u_rows[q]] = -1;
      place_of_row[f.u_rows[q]] = -1;
    }
    for (int t = f.l_starts[k]; t < f.l_starts[k + 1]; ++t) {
      slot_of_row[f.l_rows[t]] = -1;
      place_of_row[f.l_rows[t]] = -1;
    }
    slot_of_row[k] = -1;
    place_of_row[k] = -1;
  }
  if (!complete) return true;
  if (f.distinct) {
    f.given_destination.resize(f.value_position.size());
    for (size_t k = 0; k < f.value_position.size(); ++k) {
      f.given_destination[k] = f.value_destination[static_cast<size_t>(f.value_position[k])];
    }
  }
  f.refillable = true;
  return true;
}

// Numerical factorisation with partial pivoting of the stored values on the held analysis, read
// into the layer's arrays. A singular matrix keeps its factors (a solve then gives inf or NaN);
// any other failure frees them.
void factorise_numerically(DirectFactors& f, int32_t n, int32_t* iparm, int32_t& error) {
  if (f.numeric) klu_free_numeric(&f.numeric, &f.common);
  f.factored = false;
  f.numeric =
      klu_factor(f.col_starts.data(), f.row_index.data(), f.values.data(), f.symbolic, &f.common);
  if (f.numeric == nullptr || !read_factors(f)) {
    error = f.numeric == nullptr ? klu_error(f.common.status, kZeroPivot) : kNotEnoughMemory;
    f.free_factors();
    return;
  }
  f.factored = true;
  // KLU, told to factorise a singular matrix to its end, leaves the zero on U's diagonal
  // without always reporting it.
  f.singular =
      f.common.status == KLU_SINGULAR ||
      std::any_of(f.u_diagonal.begin(), f.u_diagonal.end(), [](double u) { return u == 0.0; });
  if (f.singular) error = kZeroPivot;
  if (iparm[17] < 0) {
    // L's unit diagonal is counted in lnz and U's diagonal in unz; the entries outside the
    // diagonal blocks are kept as they stand.
    iparm[17] = f.numeric->lnz + f.numeric->unz - n + f.numeric->nzoff;
  }
  // The factors live in the layer's arrays now.
  klu_free_numeric(&f.numeric, &f.common);
}

void analyse_and_factorise(int64_t* pt, int32_t n, const double* a, const int32_t* ia,
                           const int32_t* ja, int32_t* iparm, int32_t& error) {
  DirectFactors* f = held(pt);
  if (f == nullptr) {
    f = new DirectFactors();
    pt[0] = static_cast<int64_t>(reinterpret_cast<intptr_t>(f));
  }
  f->free_factors();
  if (!store_columns(*f, n, a, ia, ja)) {
    error = kInputInconsistent;
    return;
  }
  klu_defaults(&f->common);
  f->common.tol = kPivotThreshold;
  // A singular matrix is factorised to its end, its zero pivot kept.
  f->common.halt_if_singular = 0;
  // iparm(2) = 0 asks for minimum degree; the other values for nested dissection.
  if (iparm[1] == 0) {
    f->common.ordering = 0;
  } else {
    f->common.ordering = 3;
    f->common.user_order = nested_dissection;
  }
  f->symbolic = klu_analyze(n, f->col_starts.data(), f->row_index.data(), &f->common);
  if (f->symbolic == nullptr) {
    error = klu_error(f->common.status, kOrderingFailed);
    f->free_factors();
    return;
  }
  factorise_numerically(*f, n, iparm, error);
}

// The elimination of factors too large for the compiled list, column by column through the work
// vector: the column's pattern takes its slots' starting values (no other position of the work
// vector is read), U's entries by ascending row subtract the updates of L's columns, and the
// results go back to the slots. Each entry sees the same subtractions in the same order as
// through the compiled list.
bool eliminate_through_work_vector(DirectFactors& f) {
  const int n = f.n;
  double* x = f.work.data();
  double* v = f.factor_values.data();
  double* uv = v;
  double* lv = v + f.l_offset;
  double* u_diagonal = v + f.diagonal_offset;
  const int* u_starts = f.u_starts.data();
  const int* u_rows = f.u_rows.data();
  const int* l_starts = f.l_starts.data();
  const int* lr = f.l_rows.data();
  double* inverse_pivot = f.inverse_pivot.data();
  for (int k = 0; k < n; ++k) {
    for (int q = u_starts[k]; q < u_starts[k + 1]; ++q) x[u_rows[q]] = uv[q];
    x[k] = u_diagonal[k];
    for (int t = l_starts[k]; t < l_starts[k + 1]; ++t) x[lr[t]] = lv[t];
    for (int q = u_starts[k]; q < u_starts[k + 1]; ++q) {
      const double u = x[u_rows[q]];
      uv[q] = u;
      const int r = u_rows[q];
      for (int t = l_starts[r]; t < l_starts[r + 1]; ++t) x[lr[t]] -= lv[t] * u;
    }
    const double pivot = x[k];
    u_diagonal[k] = pivot;
    const double inverse = 1.0 / pivot;
    inverse_pivot[k] = inverse;
    bool good = pivot != 0.0;
    for (int t = l_starts[k]; t < l_starts[k + 1]; ++t) {
      const double l = x[lr[t]] * inverse;
      lv[t] = l;
      good &= std::fabs(l) <= kLargestMultiplier;
    }
    if (!good) return false;
  }
  return true;
}

// The factors of the stored values on the held pivots (left-looking, column by column, on the
// pattern of the last factorisation), with the row scaling computed afresh as KLU computes it
// (each row divided by its largest magnitude, as a product with its inverse). With `given`
// (a pattern without repeated entries), the values are read from the given array itself, each
// as the refill would store it (0 + a): the same numbers as from `values`, which is then left
// as it was. Returns false on a zero pivot or a multiplier above kLargestMultiplier (or not a
// number); the factors are then incomplete.
bool factorise_on_held_pivots(DirectFactors& f, const double* given) {
  const int n = f.n;
  double* rs = f.row_scale.data();
  double* inverse_scale = f.inverse_scale.data();
  double* v = f.factor_values.data();
  // Through the work vector, the slots of L and U that A does not fill start at 0 (the compiled
  // list starts them from the last slot instead).
  if (!f.compiled) std::fill(v, v + f.f_offset, 0.0);
  if (given) {
    // Row by row, each row's entries in the given order: its largest magnitude (a NaN is
    // passed over; |0 + a| is |a|, -0 included), then its scaled entries placed in their slots.
    const int32_t* row_starts = f.given_row_starts.data();
    const int* destination = f.given_destination.data();
    for (int i = 0; i < n; ++i) {
      const int32_t begin = row_starts[i] - 1;
      const int32_t end = row_starts[i + 1] - 1;
      double r = 0.0;
      for (int32_t k = begin; k < end; ++k) r = std::max(r, std::fabs(given[k]));
      if (r == 0.0) r = 1.0;
      rs[i] = r;
      const double inverse = 1.0 / r;
      inverse_scale[i] = inverse;
      for (int32_t k = begin; k < end; ++k) v[destination[k]] = (0.0 + given[k]) * inverse;
    }
  } else {
    // The largest magnitude of a row does not depend on the order in which it is sought.
    std::fill(rs, rs + n, 0.0);
    for (int j = 0; j < n; ++j) {
      for (int p = f.col_starts[j]; p < f.col_starts[j + 1]; ++p) {
        double& r = rs[f.row_index[p]];
        r = std::max(r, std::fabs(f.values[p]));
      }
    }
    for (int i = 0; i < n; ++i) {
      if (rs[i] == 0.0) rs[i] = 1.0;
      inverse_scale[i] = 1.0 / rs[i];
    }
    // A value from `values` is a sum begun at 0, never -0: adding 0 to it changes nothing.
    const int* destination = f.value_destination.data();
    for (size_t p = 0; p < f.values.size(); ++p) {
      v[destination[p]] = (0.0 + f.values[p]) * inverse_scale[f.row_index[p]];
    }
  }
  if (!f.compiled) return eliminate_through_work_vector(f);
  const int* column_targets = f.column_targets.data();
  const int* diagonal_target = f.diagonal_target.data();
  const uint64_t* target_slots = f.target_slots.data();
  const int* pairs_end = f.pairs_end.data();
  const uint64_t* pairs = f.pairs.data();
  double* inverse_pivot = f.inverse_pivot.data();
  int p = 0;
  for (int k = 0; k < n; ++k) {
    // Each entry subtracts its updates in ascending r, U's entries by ascending row: an entry
    // of U is final before the entries below it read it.
    const int diagonal = diagonal_target[k];
    for (int j = column_targets[k]; j < diagonal; ++j) {
      const uint64_t slots = target_slots[j];
      double s = v[first_slot(slots)];
      for (const int end = pairs_end[j]; p < end; ++p) {
        s -= v[first_slot(pairs[p])] * v[second_slot(pairs[p])];
      }
      v[second_slot(slots)] = s;
    }
    const uint64_t diagonal_slots = target_slots[diagonal];
    double pivot = v[first_slot(diagonal_slots)];
    for (const int end = pairs_end[diagonal]; p < end; ++p) {
      pivot -= v[first_slot(pairs[p])] * v[second_slot(pairs[p])];
    }
    v[second_slot(diagonal_slots)] = pivot;
    const double inverse = 1.0 / pivot;
    inverse_pivot[k] = inverse;
    bool good = pivot != 0.0;
    for (int j = diagonal + 1; j < column_targets[k + 1]; ++j) {
      const uint64_t slots = target_slots[j];
      double s = v[first_slot(slots)];
      for (const int end = pairs_end[j]; p < end; ++p) {
        s -= v[first_slot(pairs[p])] * v[second_slot(pairs[p])];
      }
      const double l = s * inverse;
      v[second_slot(slots)] = l;
      good &= std::fabs(l) <= kLargestMultiplier;
    }
    if (!good) return false;
  }
  return true;
}

// Phase 22: new values on the pattern of the last analysis, the analysis kept. The factors are
// computed again on the pivots of the last factorisation, reading the given values through the
// stored map (after refilling the column slots where the pattern repeats an entry), and
// factorised anew with pivoting, from the refilled slots, when those pivots no longer hold.
// Nothing is allocated through operator new (a new factorisation's factors come from KLU's own
// malloc and fill the arrays of the pattern, whose size the analysis bounds).
void refactorise(int64_t* pt, int32_t n, const double* a, const int32_t* ia, const int32_t* ja,
                 int32_t* iparm, int32_t& error) {
  DirectFactors* f = held(pt);
  if (f == nullptr || !same_pattern(*f, n, ia, ja)) {
    error = kInputInconsistent;
    return;
  }
  const bool held_pivots = f->factored && f->refillable;
  if (held_pivots && f->distinct && factorise_on_held_pivots(*f, a)) {
    f->singular = false;
    return;
  }
  std::fill(f->values.begin(), f->values.end(), 0.0);
  for (size_t k = 0; k < f->value_position.size(); ++k) {
    f->values[static_cast<size_t>(f->value_position[k])] += a[k];
  }
  if (held_pivots && !f->distinct && factorise_on_held_pivots(*f, nullptr)) {
    f->singular = false;
    return;
  }
  factorise_numerically(*f, n, iparm, error);
}

// x = A⁻¹ b on the factors: the blocks from the last to the first, each row of a block taking
// its scaled, permuted right-hand side less its products with F and L (rows ascending), then
// less its products with U and times its pivot's inverse (rows descending). Each value sees the
// subtractions of the column sweeps (L, then U, then F's columns of the block taken from the
// rows above) in their order; x is written once every value of b has been read.
void solve_on_factors(DirectFactors& f, const double* b, double* x) {
  const int n = f.n;
  double* y = f.work.data();
  const int* row_order = f.row_order.data();
  const int* column_order = f.column_order.data();
  const double* inverse_scale = f.inverse_scale.data();
  const double* inverse_pivot = f.inverse_pivot.data();
  const double* v = f.factor_values.data();
  const int* lower_starts = f.lower_starts.data();
  const int* upper_starts = f.upper_starts.data();
  const uint64_t* lower = f.lower_entries.data();
  const uint64_t* upper = f.upper_entries.data();
  for (size_t block = f.blocks.size() - 1; block-- > 0;) {
    const int k1 = f.blocks[block];
    const int k2 = f.blocks[block + 1];
    for (int r = k1; r < k2; ++r) {
      const int i = row_order[r];
      double s = b[i] * inverse_scale[i];
      const int end = lower_starts[r + 1];
      for (int e = lower_starts[r]; e < end; ++e) {
        s -= v[first_slot(lower[e])] * y[second_slot(lower[e])];
      }
      y[r] = s;
    }
    for (int r = k2 - 1; r >= k1; --r) {
      double s = y[r];
      const int end = upper_starts[r + 1];
      for (int e = upper_starts[r]; e < end; ++e) {
        s -= v[first_slot(upper[e])] * y[second_slot(upper[e])];
      }
      y[r] = s * inverse_pivot[r];
    }
  }
  for (int k = 0; k < n; ++k) x[column_order[k]] = y[k];
}

// Forward and backward substitution on the factors, one right-hand side after the other.
// Partial pivoting leaves no perturbed pivot, so no refinement step follows.
void substitute(int64_t* pt, int32_t n, int32_t nrhs, int32_t* iparm, const double* b, double* x,
                int32_t& error) {
  DirectFactors* f = held(pt);
  if (f == nullptr || !f->factored || f->n != n) {
    error = kInputInconsistent;
    return;
  }
  for (int32_t r = 0; r < nrhs; ++r) {
    const size_t offset = static_cast<size_t>(r) * static_cast<size_t>(n);
    solve_on_factors(*f, b + offset, x + offset);
  }
  if (f->singular) error = kZeroPivot;
  iparm[6] = 0;
}

// Sum of a(k) x(ja(k)) over the entries k = begin..end - 1 (zero-based) of one row.
inline double row_product(const double* a, const int32_t* ja, const double* x, int64_t begin,
                          int64_t end) {
  double s = 0.0;
  for (int64_t k = begin; k < end; ++k) s += a[k] * x[ja[k] - 1];
  return s;
}

}  // namespace

void pardisoinit(int64_t* pt, int32_t mtype, int32_t* iparm) {
  std::memset(pt, 0, 64 * sizeof(int64_t));
  std::memset(iparm, 0, 64 * sizeof(int32_t));
  iparm[0] = 1;    // parameters supplied
  iparm[1] = 2;    // nested dissection ordering
  iparm[17] = -1;  // report the number of entries of the factors
  iparm[20] = 1;
  if (mtype == 11 || mtype == 13) {
    iparm[9] = 13;  // pivot perturbation 1e-13
    iparm[10] = 1;  // scaling
    iparm[12] = 1;  // weighted matching
  } else if (mtype == -2 || mtype == -4 || mtype == 6) {
    iparm[9] = 8;
  }
}

void pardiso(int64_t* pt, int32_t maxfct, int32_t mnum, int32_t mtype, int32_t phase, int32_t n,
             const double* a, const int32_t* ia, const int32_t* ja, [[maybe_unused]] int64_t* perm,
             int32_t nrhs, int32_t* iparm, [[maybe_unused]] int32_t msglvl, const double* b,
             double* x, int32_t& error) {
  error = 0;
  if (phase == -1) {
    release(pt);
    return;
  }
  if ((phase != 12 && phase != 22 && phase != 33) || !handled_type(mtype) || n < 1 || nrhs < 1 ||
      maxfct != 1 || mnum != 1) {
    error = kInputInconsistent;
    return;
  }
  try {
    if (phase == 12) {
      analyse_and_factorise(pt, n, a, ia, ja, iparm, error);
    } else if (phase == 22) {
      refactorise(pt, n, a, ia, ja, iparm, error);
    } else {
      substitute(pt, n, nrhs, iparm, b, x, error);
    }
  } catch (const std::bad_alloc&) {
    error = kNotEnoughMemory;
  }
}

void mkl_dcsrgemv(char transa, int32_t m, const double* a, const int32_t* ia, const int32_t* ja,
                  const double* x, double* y) {
  if (transa == 'N' || transa == 'n') {
    // Serial, as its callers are. Four rows per step, each with its own sum, so that the
    // additions of one row do not wait for those of the row before; the product is bound by
    // the stream of values and column numbers, which the rows read in order.
    int32_t i = 0;
    for (; i + 4 <= m; i += 4) {
      const int64_t k0 = ia[i] - 1;
      const int64_t k1 = ia[i + 1] - 1;
      const int64_t k2 = ia[i + 2] - 1;
      const int64_t k3 = ia[i + 3] - 1;
      const int64_t k4 = ia[i + 4] - 1;
      const double s0 = row_product(a, ja, x, k0, k1);
      const double s1 = row_product(a, ja, x, k1, k2);
      const double s2 = row_product(a, ja, x, k2, k3);
      const double s3 = row_product(a, ja, x, k3, k4);
      y[i] = s0;
      y[i + 1] = s1;
      y[i + 2] = s2;
      y[i + 3] = s3;
    }
    for (; i < m; ++i) y[i] = row_product(a, ja, x, ia[i] - 1, ia[i + 1] - 1);
    return;
  }
  std::fill(y, y + m, 0.0);
  for (int32_t i = 0; i < m; ++i) {
    const double xi = x[i];
    const int32_t end = ia[i + 1] - 1;
    for (int32_t k = ia[i] - 1; k < end; ++k) y[ja[k] - 1] += a[k] * xi;
  }
}

}  // namespace nolt
