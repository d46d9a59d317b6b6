#include "fv2d/cells/tabular_values_complexe.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "fv2d/cells/macro_borders.hpp"

namespace nolt {

// ---- reading a relation ---------------------------------------------------------------------

namespace {

int32_t columns_of(const TABULAR_VALUES& r) {
  return std::min<int32_t>(std::max(r.column_count, 0), static_cast<int32_t>(r.values.size(2)));
}

void copy_row(const TABULAR_VALUES& r, int32_t i, std::span<double> out, int32_t columns) {
  for (int32_t k = 1; k <= columns; ++k) out[static_cast<size_t>(k - 1)] = r.values(i, k);
}

// The lower row lo (1..n-1) of the interval that holds x in abscissa column a of n rows: the last
// row whose abscissa is at or below x (below it, when `strict`).
int32_t interval_of(const TABULAR_VALUES& r, int32_t a, int32_t n, double x, bool strict) {
  int32_t lo = 1;
  int32_t hi = n;
  while (hi - lo > 1) {
    const int32_t mid = lo + (hi - lo) / 2;
    const double m = r.values(mid, a);
    (strict ? m < x : m <= x) ? lo = mid : hi = mid;
  }
  return lo;
}

}  // namespace

bool read_tabular_values_linear(const TABULAR_VALUES& r, double x, std::span<double> out,
                                int32_t abscissa) {
  const int32_t n = r.row_count;
  const int32_t a = abscissa > 0 ? abscissa : r.abscissa_column;
  const int32_t columns = std::min<int32_t>(columns_of(r), static_cast<int32_t>(out.size()));
  if (!r.enabled || n < 1 || a < 1 || a > r.values.size(2) || r.values.size(1) < n) return false;
  const auto at = [&](int32_t i) { return r.values(i, a); };
  // The bounds and the step of the abscissa column as selecting it would give them: another
  // column of a regular table has its step detected again.
  const bool own = a == r.abscissa_column;
  const double low = own ? r.min_abscissa : at(1);
  const double high = own ? r.max_abscissa : at(n);
  bool regular = r.regular_step;
  double step = r.step;
  if (!own && regular) {
    double lo = std::numeric_limits<double>::max();
    double hi = -lo;
    bool all_numbers = true;
    for (int32_t i = 1; i < n; ++i) {
      const double d = at(i + 1) - at(i);
      all_numbers = all_numbers && std::isfinite(d);
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
    regular = n >= 2 && all_numbers && hi - lo < 1e-8 && !(hi == 0.0 && lo == 0.0);
    step = n >= 2 ? at(2) - at(1) : 0.0;
  }
  const auto blend = [&](int32_t lo, double t) {
    for (int32_t k = 1; k <= columns; ++k)
      out[static_cast<size_t>(k - 1)] = (1.0 - t) * r.values(lo, k) + t * r.values(lo + 1, k);
  };
  bool below = x < low;
  if (regular && !below) {
    // The row straight from the step; x on the last row counts as beyond the table. Below the
    // first row the row held, as the option asks, also within the step that the truncation of
    // the direct row would interpolate on.
    const int32_t i = time_to_row_index(x, low, step);
    if (i >= 1 && i < n) {
      blend(i, (x - at(i)) / step);
      return true;
    }
    below = i < 1;
  } else if (x >= low && x <= high) {
    if (n == 1) {
      copy_row(r, 1, out, columns);
      return true;
    }
    const int32_t lo = interval_of(r, a, n, x, false);
    // Two rows of one abscissa are a step of the values: the lower row's are taken.
    const double width = at(lo + 1) - at(lo);
    blend(lo, width == 0.0 ? 0.0 : (x - at(lo)) / width);
    return true;
  }
  if (!r.extrapolate || n < 2) return false;
  if (below) {
    // The first row held, at the abscissa asked.
    copy_row(r, 1, out, columns);
    if (a <= columns) out[static_cast<size_t>(a - 1)] = x;
    return true;
  }
  const double d = regular ? step : at(n) - at(n - 1);
  if (d == 0.0) {
    // The last two rows are a step of the values with no slope after it.
    copy_row(r, n, out, columns);
    if (a <= columns) out[static_cast<size_t>(a - 1)] = x;
    return true;
  }
  for (int32_t k = 1; k <= columns; ++k)
    out[static_cast<size_t>(k - 1)] =
        r.values(n, k) + (r.values(n, k) - r.values(n - 1, k)) * (x - high) / d;
  return true;
}

bool read_tabular_values_quadratic(const TABULAR_VALUES& r, double x, std::span<double> out) {
  const int32_t n = r.row_count;
  const int32_t a = r.abscissa_column;
  const int32_t columns = std::min<int32_t>(columns_of(r), static_cast<int32_t>(out.size()));
  if (!r.enabled || n < 1 || a < 1 || a > r.values.size(2) || r.values.size(1) < n) return false;
  const auto at = [&](int32_t i) { return r.values(i, a); };
  // The Lagrange polynomial through rows i0 .. i0 + m - 1 (m <= 3) at x: the weights of the
  // rows once, then each column's sum in the order of the rows.
  const auto lagrange = [&](int32_t i0, int32_t m) {
    std::array<double, 3> w{};
    for (int32_t i = i0; i < i0 + m; ++i) {
      double wi = 1.0;
      for (int32_t j = i0; j < i0 + m; ++j)
        if (j != i) wi *= (x - at(j)) / (at(i) - at(j));
      w[static_cast<size_t>(i - i0)] = wi;
    }
    for (int32_t k = 1; k <= columns; ++k) {
      double sum = 0.0;
      for (int32_t i = i0; i < i0 + m; ++i) sum += r.values(i, k) * w[static_cast<size_t>(i - i0)];
      out[static_cast<size_t>(k - 1)] = sum;
    }
  };
  if (x < r.min_abscissa) {
    // Below the table: nothing but the abscissa.
    std::fill(out.begin(), out.begin() + columns, 0.0);
    if (columns >= 1) out[0] = x;
    return true;
  }
  if (x > r.max_abscissa) {
    const int32_t m = std::min(n, 3);
    lagrange(n - m + 1, m);
    return true;
  }
  if (n == 1) {
    copy_row(r, 1, out, columns);
    return true;
  }
  const int32_t lo = interval_of(r, a, n, x, true);
  if (at(lo) == x) {
    copy_row(r, lo, out, columns);
  } else if (at(lo + 1) == x) {
    copy_row(r, lo + 1, out, columns);
  } else {
    // Rows in triples (1, 2, 3), (3, 4, 5), ...; the last interval of an even count takes the
    // last three rows.
    int32_t first = lo % 2 == 0 ? lo - 1 : lo;
    if (first + 2 > n) first = n - 2;
    lagrange(std::max(first, 1), std::min(n, 3));
  }
  return true;
}

double read_tabular_value_quadratic(const TABULAR_VALUES& r, double x, int32_t column) {
  std::array<double, 8> small{};
  const int32_t columns = columns_of(r);
  if (column < 1 || column > columns) return 0.0;
  if (columns <= static_cast<int32_t>(small.size())) {
    return read_tabular_values_quadratic(r, x, std::span<double>(small.data(), size_t(column)))
               ? small[static_cast<size_t>(column - 1)]
               : 0.0;
  }
  std::vector<double> wide(static_cast<size_t>(column));
  return read_tabular_values_quadratic(r, x, wide) ? wide.back() : 0.0;
}

// ---- the complex relation -------------------------------------------------------------------

void TABULAR_VALUES_COMPLEXE::take_mean_of_sources() {
  const int64_t count =
      std::min({row.size(), first_relation->row.size(), second_relation->row.size()});
  for (int64_t i = 1; i <= count; ++i)
    row(i) = (first_relation->row(i) + second_relation->row(i)) * 0.5;
}

void TABULAR_VALUES_COMPLEXE::interpolate_tabular_values_complexe(double x, bool hold_first,
                                                                  bool hold_last) {
  if (!sources_compatible()) return;
  first_relation->interpolate_tabular_values(x, hold_first, hold_last);
  second_relation->interpolate_tabular_values(x, hold_first, hold_last);
  take_mean_of_sources();
}

void TABULAR_VALUES_COMPLEXE::interpolate_tabular_values_complexe_quadratic(double x) {
  if (first_relation == nullptr || second_relation == nullptr) {
    write_list() << ("Une relation tabulée n est pas disponible pour une interpolation complexe");
    return;
  }
  if (!sources_compatible()) {
    write_list()
        << ("Une interpolation complexe linéaire est demandée pour deux rel tab non compatibles");
    return;
  }
  first_relation->interpolate_tabular_values_quadratic(x);
  second_relation->interpolate_tabular_values_quadratic(x);
  take_mean_of_sources();
}

double TABULAR_VALUES_COMPLEXE::read_mean_value_quadratic(double x, int32_t column) const {
  if (!sources_compatible()) {
    // As the interpolation in place: said on the console, the earlier value kept.
    write_list()
        << (first_relation == nullptr || second_relation == nullptr
                ? "Une relation tabulée n est pas disponible pour une interpolation complexe"
                : "Une interpolation complexe linéaire est demandée pour deux rel tab non "
                  "compatibles");
    return column >= 1 && column <= row.size() ? row(column) : 0.0;
  }
  return (read_tabular_value_quadratic(*first_relation, x, column) +
          read_tabular_value_quadratic(*second_relation, x, column)) *
         0.5;
}

void TABULAR_VALUES_COMPLEXE::copy_tabular_values_complexe(const TABULAR_VALUES_COMPLEXE& other) {
  row_count = other.row_count;
  column_count = other.column_count;
  abscissa_column = other.abscissa_column;
  last_abscissa = other.last_abscissa;
  min_abscissa = other.min_abscissa;
  max_abscissa = other.max_abscissa;
  regular_step = other.regular_step;
  step = other.step;
  first_relation = other.first_relation;
  second_relation = other.second_relation;
  owner_border_position = other.owner_border_position;
  owner_relation_slot = other.owner_relation_slot;
  // The arrays: the other's shape and elements, or released.
  column_fill = other.column_fill;
  values = other.values;
  row = other.row;
}

// ---- the list -------------------------------------------------------------------------------

void DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE::grow_list_of_tabular_values_complexe(int32_t n) {
  for (int32_t e = 0; e < n; ++e) {
    if (free_in_chunk_ == 0) {
      const int32_t size = std::max(n - e, std::max(increment, 1));
      chunks_.push_back(std::make_unique<TABULAR_VALUES_COMPLEXE[]>(static_cast<size_t>(size)));
      free_in_chunk_ = size;
      capacity += size;
    }
    // Chunks fill from their end: the last made is the next free.
    entries_.push_back(&chunks_.back()[static_cast<size_t>(--free_in_chunk_)]);
    owned_.push_back(true);
  }
  count = static_cast<int32_t>(entries_.size());
}

TABULAR_VALUES_COMPLEXE& DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE::element(int32_t e) {
  if (e < 1 || e > count) {
    stop("Complex relation " + std::to_string(e) + " of a list of " + std::to_string(count));
  }
  return *entries_[static_cast<size_t>(e - 1)];
}

void DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE::add_tabular_relation_to_list(BORDER_FV_2D& border,
                                                                           int32_t k) {
  MACRO_BORDER_RECORD* record = border.multiple ? nullptr : macro_record_of(border_values(border));
  if (record == nullptr || k < 1 || k > macro_slot_count) {
    stop("Relation slot " + std::to_string(k) + " of border " +
         std::to_string(border.list_position) + ": the border has no macro relation slots");
  }
  MACRO_RELATION_SLOT& slot = record->slot(k);
#pragma omp critical
  {
    if (slot.complexe == nullptr) {
      slot.complexe = std::make_unique<TABULAR_VALUES_COMPLEXE>();
      entries_.push_back(slot.complexe.get());
      owned_.push_back(false);
      count = static_cast<int32_t>(entries_.size());
      capacity = std::max(capacity, count);
      record->listed_in = this;
    }
    TABULAR_VALUES_COMPLEXE& c = *slot.complexe;
    c.owner_border_position = border.list_position;
    c.first_relation = slot.left;
    c.second_relation = slot.right;
    c.owner_relation_slot = k;
    c.column_count = slot.left != nullptr ? std::max(slot.left->column_count, 0) : 0;
    c.row.allocate(c.column_count);
    c.row.fill(0.0);
    slot.in_use = &c;
  }
}

void DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE::forget_border_relation(
    const TABULAR_VALUES_COMPLEXE* r) {
  for (size_t e = 0; e < entries_.size(); ++e) {
    if (entries_[e] == r && !owned_[e]) {
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(e));
      owned_.erase(owned_.begin() + static_cast<std::ptrdiff_t>(e));
      break;
    }
  }
  count = static_cast<int32_t>(entries_.size());
}

void DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE::deallocate_tabular_values_complexe_list() {
  finalize_list_of_tabular_values_complexe();
  capacity = count;
  increment = 100;
}

void DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE::finalize_list_of_tabular_values_complexe() {
  if (chunks_.empty()) return;
  // The borders' relations stay listed.
  std::vector<TABULAR_VALUES_COMPLEXE*> kept;
  for (size_t e = 0; e < entries_.size(); ++e)
    if (!owned_[e]) kept.push_back(entries_[e]);
  entries_ = std::move(kept);
  owned_.assign(entries_.size(), false);
  chunks_.clear();
  free_in_chunk_ = 0;
  count = static_cast<int32_t>(entries_.size());
  capacity = count;
}

}  // namespace nolt
