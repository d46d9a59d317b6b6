#include "network_studies/client_tools/exchange_convergence.hpp"

#include <string>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

constexpr size_t cell_width = 24;

template <class T>
void check_table(const Array2<T>& table, int32_t n, std::string_view what,
                 std::string_view file_name) {
  if (table.size(1) < n || table.size(2) < n) {
    stop("The convergence table " + std::string(file_name) + " cannot be written: the " +
         std::string(what) + " hold " + integer_to_text(static_cast<int32_t>(table.size(1))) +
         " x " + integer_to_text(static_cast<int32_t>(table.size(2))) + " values for " +
         integer_to_text(n) + " x " + integer_to_text(n) + " exchanges");
  }
}

template <class T, class F>
void write_block(std::string& out, std::string_view header, const Array2<T>& table, int32_t n,
                 F text_of) {
  out += fit_text(header, cell_width);
  out += '\n';
  // Line i lists column i of the table.
  for (int32_t i = 1; i <= n; ++i) {
    for (int32_t j = 1; j <= n; ++j) {
      out += fit_text(text_of(table(j, i)), cell_width);
      out += '\t';
    }
    out += '\n';
  }
}

}  // namespace

void write_exchange_convergence_table(std::string_view file_name, int32_t first_line_value,
                                      const Array2<double>& exchange_differences,
                                      const Array2<double>& objective_values,
                                      const Array2<int32_t>& converged_flags,
                                      const Array2<double>& converged_exchanges,
                                      int32_t table_size) {
  const std::string path(trim_trailing_blanks(file_name));
  const int32_t n = table_size > 0 ? table_size : 0;
  check_table(exchange_differences, n, "exchange differences", path);
  check_table(objective_values, n, "objective values", path);
  check_table(converged_flags, n, "convergence flags", path);
  check_table(converged_exchanges, n, "converged exchanges", path);

  const auto real = [](double v) { return double_to_text(v); };
  const auto integer = [](int32_t v) { return integer_to_text(v); };
  std::string out = format_integer(first_line_value, 12) + '\n';
  write_block(out, "Differences exchanges", exchange_differences, n, real);
  write_block(out, "Objective function", objective_values, n, real);
  write_block(out, "Converged Results ?", converged_flags, n, integer);
  write_block(out, "Converged Exchanges", converged_exchanges, n, real);
  if (!write_whole_file(path, out)) stop("Error opening file: " + path);
}

}  // namespace nolt
