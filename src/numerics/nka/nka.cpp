#include "numerics/nka/nka.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace nolt {

double default_nka_dot_product(std::span<const double> a, std::span<const double> b) {
  double sum = 0.0;
  for (size_t i = 0; i < b.size(); ++i) sum += a[i] * b[i];
  return sum;
}

std::span<double> NKA::column(Array2<double>& a, int32_t k) {
  return {a.data() + static_cast<size_t>(k - 1) * static_cast<size_t>(vector_length),
          static_cast<size_t>(vector_length)};
}

std::span<const double> NKA::column(const Array2<double>& a, int32_t k) const {
  return {a.data() + static_cast<size_t>(k - 1) * static_cast<size_t>(vector_length),
          static_cast<size_t>(vector_length)};
}

double NKA::dot(std::span<const double> a, std::span<const double> b) const {
  return inner_product ? inner_product(a, b) : default_nka_dot_product(a, b);
}

void NKA::init_nka_accelerator(int32_t n, int32_t m) {
  vector_length = n;
  maximum_vectors = m;
  inner_product = default_nka_dot_product;
  V.deallocate();
  W.deallocate();
  // A count of vectors below 0 sizes no column.
  const int32_t columns = std::max(m + 1, 0);
  V.allocate(std::max(n, 0), columns);
  W.allocate(std::max(n, 0), columns);
  if (!H.is_allocated() || H.size(1) != columns) {
    H.allocate(columns, columns);
    next.allocate(columns);
    prev.allocate(columns);
  }
  coefficients_.allocate(columns);
  restart_nka();
}

void NKA::set_nka_tolerance(double value) { tolerance = value; }

void NKA::set_nka_inner_product(NKA_INNER_PRODUCT procedure) {
  inner_product = std::move(procedure);
}

int32_t NKA::get_nka_vector_length() const { return vector_length; }

int32_t NKA::count_nka_subspace_vectors() const {
  int32_t count = 0;
  for (int32_t k = first; k != 0; k = next(k)) ++count;
  return pending ? count - 1 : count;
}

int32_t NKA::get_nka_vector_count() const { return maximum_vectors; }

double NKA::get_nka_tolerance() const { return tolerance; }

int32_t NKA::get_nka_real_kind() const { return 8; }

void NKA::accelerate_correction_nka(std::span<double> f) {
  // An accelerator that may keep no pair has no column to spare for the pending one, and one
  // of a length below 0 no vector: every correction is left as it is.
  if (maximum_vectors < 1 || vector_length < 0) return;
  const size_t n = static_cast<size_t>(vector_length);
  // 1. The function difference of the pending pair.
  if (pending) {
    auto w = column(W, first);
    for (size_t i = 0; i < n; ++i) w[i] -= f[i];
    const double s = std::sqrt(dot(w, w));
    if (s == 0.0) relax_nka();
  }
  // 2. Normalise the new pair and extend the factor, dropping what is nearly dependent.
  if (pending) {
    auto w = column(W, first);
    auto v = column(V, first);
    const double s = std::sqrt(dot(w, w));
    for (size_t i = 0; i < n; ++i) {
      v[i] /= s;
      w[i] /= s;
    }
    for (int32_t k = next(first); k != 0; k = next(k)) H(first, k) = dot(column(W, first), column(W, k));
    H(first, first) = 1.0;
    int32_t count = 1;
    int32_t j = next(first);
    while (j != 0) {
      const int32_t following = next(j);
      ++count;
      if (count > maximum_vectors) {
        // j and every older column go to the free list.
        last = prev(j);
        next(last) = 0;
        for (int32_t k = j; k != 0;) {
          const int32_t older = next(k);
          next(k) = free;
          free = k;
          k = older;
        }
        break;
      }
      double d = 1.0;
      for (int32_t i = first; i != j; i = next(i)) {
        double sum = H(i, j);
        for (int32_t k = first; k != i; k = next(k)) sum -= H(j, k) * H(i, k);
        H(j, i) = sum / H(i, i);
        d -= H(j, i) * H(j, i);
      }
      if (d > tolerance * tolerance) {
        H(j, j) = std::sqrt(d);
      } else {
        // Nearly dependent on the newer differences (or not a number): unlink and free it.
        next(prev(j)) = following;
        if (following != 0) {
          prev(following) = prev(j);
        } else {
          last = prev(j);
        }
        next(j) = free;
        free = j;
        --count;
      }
      j = following;
    }
    subspace = true;
    pending = false;
  }
  // 3. Save f in a free column.
  const int32_t k = free;
  free = next(k);
  std::copy(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n), column(W, k).begin());
  // 4. Replace the part of f in the span of the differences.
  if (subspace) {
    auto& c = coefficients_;
    for (int32_t j = first; j != 0; j = next(j)) {
      double sum = dot(f, column(W, j));
      for (int32_t i = first; i != j; i = next(i)) sum -= H(j, i) * c(i);
      c(j) = sum / H(j, j);
    }
    for (int32_t j = last; j != 0; j = prev(j)) {
      double sum = c(j);
      for (int32_t i = next(j); i != 0; i = next(i)) sum -= H(i, j) * c(i);
      c(j) = sum / H(j, j);
    }
    for (int32_t j = first; j != 0; j = next(j)) {
      const auto w = column(W, j);
      const auto v = column(V, j);
      for (size_t i = 0; i < n; ++i) f[i] = f[i] - c(j) * w[i] + c(j) * v[i];
    }
  }
  // 5. The returned correction waits for its function difference.
  std::copy(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n), column(V, k).begin());
  prev(k) = 0;
  next(k) = first;
  if (first != 0) {
    prev(first) = k;
  } else {
    last = k;
  }
  first = k;
  pending = true;
}

void NKA::relax_nka() {
  if (!pending) return;
  const int32_t k = first;
  first = next(k);
  if (first != 0) {
    prev(first) = 0;
  } else {
    last = 0;
  }
  next(k) = free;
  free = k;
  pending = false;
}

void NKA::restart_nka() {
  subspace = false;
  pending = false;
  first = 0;
  last = 0;
  free = 1;
  for (int32_t k = 1; k <= maximum_vectors; ++k) next(k) = k + 1;
  // A count of vectors below 0 leaves no column to link.
  if (maximum_vectors >= 0) next(maximum_vectors + 1) = 0;
}

bool NKA::check_nka_consistency() const {
  const int32_t m = maximum_vectors;
  const int32_t size = m + 1;
  if (m <= 0) return false;
  // Vectors of length 0 have columns of no storage: their shape alone tells that they exist.
  const auto shaped = [&](const Array2<double>& a) {
    return (a.is_allocated() || vector_length == 0) && a.size(1) == vector_length &&
           a.size(2) == size;
  };
  if (!shaped(V) || !shaped(W)) return false;
  if (!H.is_allocated() || H.size(1) != size || H.size(2) != size) return false;
  if (next.size() != size || prev.size() != size) return false;
  if (!(tolerance > 0.0)) return false;
  for (int32_t k = 1; k <= size; ++k) {
    if (next(k) < 0 || next(k) > size) return false;
  }
  if (first < 0 || first > size || free < 0 || free > size) return false;
  std::vector<char> seen(static_cast<size_t>(size) + 1, 0);
  if (first == 0) {
    if (last != 0) return false;
  } else {
    if (prev(first) != 0) return false;
    int32_t before = 0;
    int32_t k = first;
    while (k != 0) {
      if (seen[static_cast<size_t>(k)]) return false;
      seen[static_cast<size_t>(k)] = 1;
      if (prev(k) != before) return false;
      before = k;
      k = next(k);
    }
    if (before != last) return false;
  }
  for (int32_t k = free; k != 0; k = next(k)) {
    if (seen[static_cast<size_t>(k)]) return false;
    seen[static_cast<size_t>(k)] = 1;
  }
  return std::all_of(seen.begin() + 1, seen.end(), [](char c) { return c != 0; });
}

void NKA::free_nka_accelerator() {
  V.deallocate();
  W.deallocate();
  H.deallocate();
  next.deallocate();
  prev.deallocate();
}

}  // namespace nolt
