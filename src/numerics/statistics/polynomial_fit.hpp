#pragma once
// Set-up of a least-squares polynomial fit: the degree (as the length of the coefficient
// vector), the table of points to fit and the coefficients.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/tables/tabular_values.hpp"

namespace nolt {

class POLYNOMIAL_FIT {
 public:
  // Degree at least 1: degree + 1 coefficients, 0 or the first degree + 1 initial ones; the
  // points are read from the table file when a name is given (every column, count detected
  // from the file), else taken from the caller's table, which stays the caller's and is shared.
  // A degree below 1 or no points print a line and return.
  void init_polynomial_fit(int32_t degree, std::optional<std::string_view> file_name = std::nullopt,
                           TABULAR_VALUES* table = nullptr,
                           const Array1<double>* initial_coefficients = nullptr);

  int32_t kind_code = 0;
  // The points to fit: the object's own table after a file was read, else the caller's.
  TABULAR_VALUES* data_table = nullptr;
  Array1<double> coefficients;

 private:
  std::unique_ptr<TABULAR_VALUES> owned_table_;
};

}  // namespace nolt
