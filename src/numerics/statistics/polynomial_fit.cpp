#include "numerics/statistics/polynomial_fit.hpp"

#include <algorithm>

#include "core/console/console.hpp"

namespace nolt {

void POLYNOMIAL_FIT::init_polynomial_fit(int32_t degree, std::optional<std::string_view> file_name,
                                         TABULAR_VALUES* table,
                                         const Array1<double>* initial_coefficients) {
  kind_code = 2;
  if (degree < 1) {
    write_list() << "Bad degree ! -- Retry !!";
    return;
  }
  const int64_t n = static_cast<int64_t>(degree) + 1;
  // A second set-up replaces the coefficients.
  coefficients.allocate(n);
  coefficients.fill(0.0);
  if (initial_coefficients) {
    // Only the coefficients given are copied; a shorter array is never read beyond its end.
    const int64_t m = std::min(n, initial_coefficients->size());
    const double* c = initial_coefficients->data();
    for (int64_t k = 1; k <= m; ++k) coefficients(k) = c[k - 1];
  }
  if (file_name) {
    auto own = std::make_unique<TABULAR_VALUES>();
    own->set_tabular_file(*file_name);
    owned_table_ = std::move(own);
    data_table = owned_table_.get();
    return;
  }
  if (table) {
    data_table = table;
    return;
  }
  write_list() << "No data to fit -- Retry !!";
}

}  // namespace nolt
