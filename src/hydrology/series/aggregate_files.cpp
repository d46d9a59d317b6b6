// The aggregate files of a series: one aggregate table of the raw or transformed columns as a
// tab-separated text file.

#include <functional>
#include <string>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "hydrology/series/calendar.hpp"
#include "hydrology/series/histograph.hpp"
#include "hydrology/series/series_formats.hpp"

namespace nolt {
namespace {

std::string fixed3(double v) { return format_fixed_minimal(v, 3); }
std::string fixed2(double v) { return format_fixed_minimal(v, 2); }
std::string exponent(double v) { return format_exponent(v, 11, 4); }

}  // namespace

bool aggregate_rendering(std::string_view extension, int8_t column_set, std::string& suffix,
                         ValueRendering& render) {
  struct ENTRY {
    std::string_view extension;
    int8_t set;
    const char* suffix;
    ValueRendering render;
  };
  static const ENTRY table[] = {
      {"hyd", 1, "_raw_discharges.q", fixed3},
      {"hyd", 2, "_base_discharges.q", fixed3},
      {"temp", 1, "_raw_temperatures.temp", fixed2},
      {"temp", 2, "_ETp.hyeto", exponent},
      {"hyeto", 1, "_raw_hyetographs.hyeto", exponent},
      {"hyeto", 2, "_cumulated_rains.hyeto", fixed2},
      {"piezo", 1, "_raw_piezometric_heads.piezo", fixed3},
  };
  for (const ENTRY& e : table) {
    if (e.extension == trim_trailing_blanks(extension) && e.set == column_set) {
      suffix = e.suffix;
      render = e.render;
      return true;
    }
  }
  return false;
}

std::string_view kind_extension(int32_t kind) {
  static const std::string_view extensions[] = {"hyd", "piezo", "hyeto", "temp"};
  return kind >= 1 && kind <= 4 ? extensions[kind - 1] : std::string_view();
}

namespace {

// The date fields of a time: day, month and year, or the last `count` of them; zeros for an
// empty cell. The -9999 time marks a period without days in the plain tables as in the seasonal
// ones, so it is never dated (it would read as 31 December 1969). The year takes 4 characters,
// the others their least width.
std::string date_fields(int64_t time, int count) {
  int32_t day = 0, month = 0, year = 0;
  if (time != histograph_missing_time) {
    const DATE_TIME d = date_of_seconds(time);
    day = d.day;
    month = d.month;
    year = d.year;
  }
  std::string out;
  if (count >= 3) out += std::to_string(day) + '\t';
  if (count >= 2) out += std::to_string(month) + '\t';
  out += format_integer(year, 4) + '\t';
  return out;
}

}  // namespace

std::string series_prefix(std::string_view series_name) {
  const std::string padded = fit_text(series_name, 255);
  const size_t blank = padded.find(' ');
  if (blank == 0 || blank == std::string::npos) return {};
  return padded.substr(0, blank);
}

void HISTOGRAPH::write_histograph_aggregates(int8_t code, int8_t layout, int8_t column_set,
                                             std::string_view folder) {
  int32_t nk = 0;
  Array1<int32_t> columns;
  get_kind_columns(extension, nk, columns, column_set);
  std::string suffix;
  ValueRendering render;
  if (columns.size() == 0 || !aggregate_rendering(extension, column_set, suffix, render)) return;
  static const char* const words[] = {"_daily", "_monthly", "_yearly", "_season_daily",
                                      "_season_monthly", "_season_yearly"};
  if (code < 1 || code > 6) return;
  const bool seasonal = code >= 4;
  const Array2<double>* table[] = {&H_day, &H_month, &H_year, &season_day, &season_month, &season_year};
  const Array2<double>& values = *table[code - 1];
  // A table of no rows exists once made: it keeps its columns.
  if (!values.is_allocated() && values.size(2) == 0) return;
  // Dates per row: 3 fields daily, 2 monthly, 1 yearly.
  const int date_count = 3 - (code - 1) % 3;
  const auto time_of = [&](int32_t r, int32_t s) -> int64_t {
    switch (code) {
      case 1: return day_time(r);
      case 2: return month_time(r);
      case 3: return year_time(r);
      case 4: return season_day_time(r, s);
      case 5: return season_month_time(r, s);
      default: return season_year_time(r, s);
    }
  };
  const auto n = static_cast<int32_t>(columns.size());
  const auto rows = static_cast<int32_t>(values.size(1));
  output_file_name = series_prefix(series_name) + words[code - 1] + suffix;
  const std::string path = std::string(trim_trailing_blanks(folder)) + output_file_name;

  std::string out;
  if (layout == 1) {
    out += "'" + std::string(trim_trailing_blanks(series_name)) + "'\n";
    // Values per row: N, or 4N for the four seasons.
    out += std::to_string(seasonal ? 4 * n : n) + "\n";
    out += std::to_string(seasonal ? 4 * (n + date_count) : n + date_count) + "\n";
    out += std::to_string(rows) + "\n";
  } else if (layout == 2) {
    out += std::to_string(rows) + "\n";
  }
  if (layout == 1 || layout == 2) {
    for (int32_t r = 1; r <= rows; ++r) {
      for (int32_t s = 1; s <= (seasonal ? 4 : 1); ++s) {
        const int64_t t = time_of(r, seasonal ? s : 1);
        out += layout == 1 ? date_fields(t, date_count) : std::to_string(t) + '\t';
        for (const int32_t c : columns) {
          out += render(values(r, seasonal ? 4 * (c - 1) + s : c)) + '\t';
        }
      }
      out += '\n';
    }
  }
  if (!write_whole_file(path, out)) stop("Error writing file: " + path);
}

}  // namespace nolt
