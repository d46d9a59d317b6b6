#include <string>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "python_api/tuner/tuner.hpp"

namespace nolt {

namespace {

// ES11.4: a scientific real of four decimals in 11 characters.
std::string es11_4(double v) { return format_scientific(v, 11, 4); }

// One column of the final report: "|" then its content, blanks to 20 characters.
std::string column(std::string content) {
  content.resize(20, ' ');
  return "|" + content;
}

}  // namespace

void TUNER::write_run_rows(int32_t first, int32_t last) {
  std::FILE* file = unit_file(report_unit);
  if (!file) return;
  for (int32_t r = first; r <= last; ++r) {
    std::string row = format_integer(r, 6) + '\t';
    for (int32_t p = 1; p <= nb_parameters; ++p) {
      const DYNAMIC_LIST_OF_DOUBLE& l = parameter_values(p);
      row += es11_4(r <= l.values.size() ? l.values(r) : 0.0) + '\t';
    }
    for (int32_t q = 1; q <= nb_comparison_factors; ++q) {
      const DYNAMIC_LIST_OF_DOUBLE& l = factor_values(q);
      row += es11_4(r <= l.values.size() ? l.values(r) : 0.0) + '\t';
    }
    row += '\n';
    std::fwrite(row.data(), 1, row.size(), file);
  }
}

void TUNER::write_tuner_report() {
  const int32_t k = nb_parameters + nb_comparison_factors + 1;
  const size_t l = static_cast<size_t>(21 * k + 1);
  const std::string stars(l, '*');
  std::string out = stars + '\n';
  std::string header = "|" + format_text("", 14) + "run ID";
  for (int32_t p = 1; p <= nb_parameters; ++p)
    header += column(" parameter " + format_integer(p, 2));
  for (int32_t q = 1; q <= nb_comparison_factors; ++q)
    header += column(" factor : " + format_integer(factor_codes(q), 3));
  out += header + "|\n" + stars + '\n';
  const int32_t runs = nb_parameters >= 1 ? parameter_values(1).count : 0;
  for (int32_t r = 1; r <= runs; ++r) {
    std::string line = "|" + format_integer(r, 20);
    for (int32_t p = 1; p <= nb_parameters; ++p) {
      const DYNAMIC_LIST_OF_DOUBLE& v = parameter_values(p);
      line += column(es11_4(r <= v.values.size() ? v.values(r) : 0.0));
    }
    for (int32_t q = 1; q <= nb_comparison_factors; ++q) {
      const DYNAMIC_LIST_OF_DOUBLE& v = factor_values(q);
      line += column(es11_4(r <= v.values.size() ? v.values(r) : 0.0));
    }
    out += line + "|\n";
  }
  out += stars + '\n';
  if (best_parameters.size() > 0) {
    std::string best(l, ' ');
    best.replace(0, 10, "Best run :");
    for (int32_t p = 1; p <= nb_parameters && p <= best_parameters.size(); ++p)
      best.replace(static_cast<size_t>(21 * p + 1), 11, es11_4(best_parameters(p)));
    if (nb_comparison_factors >= 1)
      best.replace(static_cast<size_t>(21 * (nb_parameters + 1) + 1), 11, es11_4(best_objective));
    out += best + '\n';
  }
  const std::string name = std::string(trim_trailing_blanks(generic_name)) + ".rpt";
  if (!write_whole_file(name, out)) stop("Error writing file: " + name);
  if (report_unit != 0) close_unit(report_unit, true);
  report_unit = 0;
}

}  // namespace nolt
