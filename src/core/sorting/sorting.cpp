#include "core/sorting/sorting.hpp"

#include <bit>

namespace nolt {

void quicksort_doubles_two_columns(int32_t first, int32_t last, double* array, int32_t n) {
  double* column1 = array;
  double* column2 = array + n;
  quicksort_keys(first, last, column1, column2);
}

void quicksort_rows_by_column(int32_t first_row, int32_t last_row, double* table, int32_t rows,
                              int32_t columns, int32_t key_column) {
  const int64_t ld = rows;
  const double* key = table + (static_cast<int64_t>(key_column) - 1) * ld;
  // Element-wise exchange over the columns: the same result as going through a temporary row,
  // with no allocation.
  detail::quicksort_range(
      first_row, last_row, [key](int32_t r) { return key[r - 1]; },
      [table, ld, columns](int32_t r, int32_t s) {
        for (int32_t c = 0; c < columns; ++c) {
          std::swap(table[r - 1 + c * ld], table[s - 1 + c * ld]);
        }
      });
}

namespace {

// Ascending heap sort of records(1..n) by the field at `field` (0-based) read as a real.
void heapsort_records(int32_t n, SORT_RECORD* records, int field) {
  if (n < 2) return;
  auto rec = [records](int32_t i) -> SORT_RECORD& { return records[i - 1]; };
  auto key = [field](const SORT_RECORD& r) { return std::bit_cast<float>(r[field]); };
  int32_t l = n / 2 + 1;
  int32_t ir = n;
  for (;;) {
    SORT_RECORD t;
    if (l > 1) {
      --l;
      t = rec(l);
    } else {
      t = rec(ir);
      rec(ir) = rec(1);
      --ir;
      if (ir == 1) {
        rec(1) = t;
        return;
      }
    }
    int32_t i = l;
    int64_t j = 2 * static_cast<int64_t>(l);
    while (j <= ir) {
      if (j < ir && key(rec(static_cast<int32_t>(j))) < key(rec(static_cast<int32_t>(j + 1)))) {
        ++j;
      }
      if (key(t) < key(rec(static_cast<int32_t>(j)))) {
        rec(i) = rec(static_cast<int32_t>(j));
        i = static_cast<int32_t>(j);
        j = 2 * j;
      } else {
        j = static_cast<int64_t>(ir) + 1;
      }
    }
    rec(i) = t;
  }
}

}  // namespace

void heapsort_records_by_third_value(int32_t n, SORT_RECORD* records) {
  heapsort_records(n, records, 2);
}

void heapsort_records_by_fourth_value(int32_t n, SORT_RECORD* records) {
  heapsort_records(n, records, 3);
}

}  // namespace nolt
