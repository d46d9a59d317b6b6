// The report of a calibration: every attempted run with its parameters and factor values, and
// the best run, as a fixed-width table (".rpt") and as an unformatted stream (".rpt.dat").

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "python_api/optimizer/optimizer.hpp"

namespace nolt {

namespace {

constexpr int cell = 21;  // a separator and a column of 20 characters

// The report's real layout: sign, one digit, four decimals and a two-digit exponent.
std::string report_real(double value) { return format_scientific(value, 11, 4); }

void put(std::string& line, size_t first, std::string_view text) {
  // `first` is 1-based, as the columns are counted.
  if (first == 0 || first > line.size()) return;
  line.replace(first - 1, std::min(text.size(), line.size() - first + 1),
               text.substr(0, line.size() - first + 1));
}

void append_raw(std::string& out, const void* bytes, size_t size) {
  out.append(static_cast<const char*>(bytes), size);
}

}  // namespace

void OPTIMIZER::save_attempted_parameters() {
  write_list() << "Saving all the attempted parameters ...";
  const int32_t n = nb_parameters();
  const int32_t nf = std::max(nb_comparison_factors, 0);
  const size_t width = static_cast<size_t>(cell * (n + 1 + nf) + 1);
  const std::string stars(width, '*');
  const std::string base = std::string(trim_trailing_blanks(generic_name));
  std::string text;
  const auto line = [&text](std::string_view l) {
    text.append(l);
    text.push_back('\n');
  };
  line(stars);
  std::string header(width, ' ');
  put(header, 1, "|" + format_text("run ID", 20));
  for (int32_t i = 2; i <= n + 1; ++i) {
    put(header, static_cast<size_t>(cell * i - 20), "| parameter " + format_integer(i - 1, 2));
  }
  for (int32_t i = n + 2; i <= n + 1 + nf; ++i) {
    put(header, static_cast<size_t>(cell * i - 20),
        "| factor : " + format_integer(factor_codes(i - n - 1), 3));
  }
  header.back() = '|';
  line(header);
  line(stars);

  // Run r's parameter j and factor k, from the screening's launcher or from the evaluations.
  const bool screening = attempted_parameters.count == 0;
  int32_t runs = 0;
  std::vector<double> rows;  // runs one after the other, n parameters then nf factors
  if (n >= 1 && screening) {
    const PARAMETER_ZONES& zones = launchers(1)->parameter_zones;
    runs = zones.zones(1).values.count;
    for (int32_t r = 1; r <= runs; ++r) {
      for (int32_t j = 1; j <= n; ++j) {
        const DYNAMIC_LIST_OF_DOUBLE& v = zones.zones(j).values;
        rows.push_back(r <= v.count ? v.values(r) : 0.0);
      }
      for (int32_t k = 1; k <= nf; ++k) {
        const DYNAMIC_LIST_OF_DOUBLE& v = factor_values(k);
        rows.push_back(r <= v.count ? v.values(r) : 0.0);
      }
    }
  } else if (n >= 1) {
    // Stopped before the table is written: the previous report stays whole.
    if (attempted_parameters.count % n != 0) stop("ERROR: the number of run is not an integer!");
    runs = attempted_parameters.count / n;
    for (int32_t r = 1; r <= runs; ++r) {
      for (int32_t j = 1; j <= n; ++j) rows.push_back(attempted_parameters.values((r - 1) * n + j));
      // One objective is kept per evaluation: it fills the first factor column.
      for (int32_t k = 1; k <= nf; ++k) {
        rows.push_back(k == 1 && r <= attempted_objectives.count ? attempted_objectives.values(r)
                                                                 : 0.0);
      }
    }
  }
  const size_t row = static_cast<size_t>(n + nf);
  for (int32_t r = 1; r <= runs; ++r) {
    std::string run_line(width, ' ');
    put(run_line, 1, "|" + format_integer(r, 20));
    for (size_t c = 0; c < row; ++c) {
      put(run_line, cell * (c + 1) + 1,
          "|" + report_real(rows[static_cast<size_t>(r - 1) * row + c]));
    }
    run_line.back() = '|';
    line(run_line);
  }
  line(stars);
  const bool best = best_parameters.is_allocated() && n >= 1;
  const double best_value = best_objective != nullptr ? *best_objective : 0.0;
  if (best) {
    std::string best_line(width, ' ');
    put(best_line, 1, "Best run :");
    for (int32_t j = 1; j <= n; ++j) {
      put(best_line, static_cast<size_t>(cell * j + 2),
          report_real(j <= best_parameters.size() ? best_parameters(j) : 0.0));
    }
    put(best_line, static_cast<size_t>(cell * (n + 1) + 2), report_real(best_value));
    line(best_line);
  }
  if (!write_whole_file(base + ".rpt", text)) stop("Error opening the file " + base + ".rpt");

  // The stream: the rows written, the values per row, the evaluated rows, then the best row.
  std::string data;
  const int32_t evaluated = screening ? 0 : runs;
  const int32_t counts[2] = {evaluated + (best ? 1 : 0), n + nf};
  append_raw(data, counts, sizeof counts);
  if (!screening) append_raw(data, rows.data(), rows.size() * sizeof(double));
  if (best) {
    for (int32_t j = 1; j <= n; ++j) {
      const double v = j <= best_parameters.size() ? best_parameters(j) : 0.0;
      append_raw(data, &v, sizeof v);
    }
    append_raw(data, &best_value, sizeof best_value);
    // The best row as wide as the second count says, the factors after the first at 0: a
    // reader that takes the stream by its two counts finds the row whole, and never reads the
    // bytes of an earlier stream or past the file's end as values.
    const double none = 0.0;
    for (int32_t k = 2; k <= nf; ++k) append_raw(data, &none, sizeof none);
  }
  // Written over from the first byte: a longer earlier stream keeps its tail, which the two
  // counts tell a reader to ignore. The whole file goes through a temporary, so that a write
  // that fails leaves the earlier stream as it was.
  const std::string stream = base + ".rpt.dat";
  std::string earlier;
  if (read_whole_file(stream, earlier) && earlier.size() > data.size()) {
    data.append(earlier, data.size());
  }
  if (!write_whole_file(stream, data)) stop("Error opening the file " + stream);
}

}  // namespace nolt
