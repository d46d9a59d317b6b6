#include "numerics/statistics/symmetric_eigen.hpp"

#include <algorithm>
#include <vector>

extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                       double* w, double* work, const int* lwork, int* info);

namespace nolt {

int32_t compute_symmetric_eigenvalues(std::string_view jobz, std::string_view uplo,
                                      Array2<double>& a, Array1<double>& eigenvalues) {
  const int n = static_cast<int>(a.size(1));
  if (eigenvalues.size() != n) eigenvalues.allocate(n);
  if (n == 0) return 0;
  const char job = jobz.empty() ? 'N' : jobz[0];
  const char part = uplo.empty() ? 'U' : uplo[0];
  const int lda = std::max(n, 1);
  int info = 0;
  // The workspace query first, then the decomposition with the size it asks for.
  int lwork = -1;
  double size = 0.0;
  dsyev_(&job, &part, &n, a.data(), &lda, eigenvalues.data(), &size, &lwork, &info);
  if (info != 0) return info;
  lwork = std::max(static_cast<int>(size), std::max(1, 3 * n - 1));
  std::vector<double> work(static_cast<size_t>(lwork));
  dsyev_(&job, &part, &n, a.data(), &lda, eigenvalues.data(), work.data(), &lwork, &info);
  return info;
}

}  // namespace nolt
