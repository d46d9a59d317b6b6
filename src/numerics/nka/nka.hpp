#pragma once
// Nonlinear Krylov accelerator of a fixed-point iteration x <- x + f(x): each call receives the
// correction f of one sweep and returns it with the part that lies in the span of the stored
// function differences replaced by the same combination of the corrections that produced them.
//
// Columns 1..m+1 of V (corrections) and W (function differences) are recycled through two
// linked lists: the used list from `first` (newest) to `last` (oldest), and the free list from
// `free`. For used columns i before j, H(i, j) holds <W(:, i), W(:, j)> and H(j, i), H(j, j) the
// Cholesky factor of the Gram matrix of the W columns in list order.

#include <cstdint>
#include <functional>
#include <span>

#include "core/containers/array.hpp"

namespace nolt {

// The inner product of two vectors: the sum of a(i) b(i) over the length of b.
using NKA_INNER_PRODUCT = std::function<double(std::span<const double>, std::span<const double>)>;

// Sum of a(i) b(i) for i = 1 up to the length of b, added in order into one accumulator; 0 for
// an empty b.
double default_nka_dot_product(std::span<const double> a, std::span<const double> b);

class NKA {
 public:
  // Vector length n and at most m pairs; installs the default inner product, (re)allocates V and
  // W, keeps H and the links when they already have m + 1 rows, then restarts. The tolerance is
  // left as it is.
  void init_nka_accelerator(int32_t n, int32_t m);
  void set_nka_tolerance(double value);
  void set_nka_inner_product(NKA_INNER_PRODUCT procedure);
  int32_t get_nka_vector_length() const;
  // Used columns, less the pending one.
  int32_t count_nka_subspace_vectors() const;
  int32_t get_nka_vector_count() const;
  double get_nka_tolerance() const;
  int32_t get_nka_real_kind() const;
  // f (n values) is replaced by the accelerated correction.
  void accelerate_correction_nka(std::span<double> f);
  // Forgets the pending correction, if any.
  void relax_nka();
  // Forgets every pair; the storage keeps its size and contents.
  void restart_nka();
  // Whether the sizes, the tolerance and both linked lists are sound.
  bool check_nka_consistency() const;
  void free_nka_accelerator();

  bool subspace = false;
  bool pending = false;
  int32_t vector_length = 0;
  int32_t maximum_vectors = 0;
  double tolerance = 0.0;
  NKA_INNER_PRODUCT inner_product;
  Array2<double> V;
  Array2<double> W;
  Array2<double> H;
  int32_t first = 0;
  int32_t last = 0;
  int32_t free = 0;
  Array1<int32_t> next;
  Array1<int32_t> prev;

 private:
  std::span<double> column(Array2<double>& a, int32_t k);
  std::span<const double> column(const Array2<double>& a, int32_t k) const;
  double dot(std::span<const double> a, std::span<const double> b) const;
  Array1<double> coefficients_;  // c, m + 1 values
};

}  // namespace nolt
