#pragma once
// Eigenvalues and eigenvectors of a real symmetric matrix through LAPACK's dsyev.

#include <cstdint>
#include <string_view>

#include "core/containers/array.hpp"

namespace nolt {

// `jobz` "v" (eigenvectors too) or "n"; `uplo` "u" or "l" (the triangle read). On return `a`
// (n x n) holds the orthonormal eigenvectors by columns when asked, and `eigenvalues` (n) the
// eigenvalues in ascending order. Returns dsyev's status (0 on success).
int32_t compute_symmetric_eigenvalues(std::string_view jobz, std::string_view uplo,
                                      Array2<double>& a, Array1<double>& eigenvalues);

}  // namespace nolt
