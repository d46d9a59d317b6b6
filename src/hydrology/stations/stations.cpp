#include "hydrology/stations/stations.hpp"

#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"

namespace nolt {

namespace {

// The releases announce themselves everywhere but in the hydrology library.
void announce_release(const char* text) {
  if (library_variant() != LibraryVariant::nolt_hydrology) write_list() << text;
}

// The non-blank lines of a text file with their line numbers; a missing file stops.
struct TextLines {
  std::vector<std::string> lines;
  std::vector<int32_t> numbers;
};

TextLines read_text_lines(const std::string& path) {
  std::FILE* f = open_file(path, "r");
  if (f == nullptr) stop("Missing file : " + path);
  TextLines t;
  std::string line;
  int32_t n = 0;
  while (read_line(f, line)) {
    ++n;
    if (trim_blanks(line).empty()) continue;
    t.lines.push_back(line);
    t.numbers.push_back(n);
  }
  std::fclose(f);
  return t;
}

// The values of one line in their order; a value that is missing, empty or not of its type
// stops naming the file, the line, the value's place and name, and the line as it stands.
class LineValues {
 public:
  LineValues(const std::string& line, const std::string& path, int32_t number)
      : reader_(line), line_(line), path_(path), number_(number) {}
  template <class T>
  void need(T& value, const char* name) {
    ++column_;
    const ListStatus status = reader_.read(value);
    if (status == ListStatus::ok) return;
    const char* fault = status == ListStatus::end          ? "is missing"
                        : status == ListStatus::null_value ? "is empty"
                        : std::is_same_v<T, double>        ? "is not a number"
                        : std::is_integral_v<T>            ? "is not an integer"
                                                           : "cannot be read";
    stop("ERROR in the file " + path_ + " at line " + std::to_string(number_) + " : value " +
         std::to_string(column_) + " (" + name + ") " + fault + " in \"" +
         std::string(trim_trailing_blanks(line_)) + "\"");
  }

 private:
  ListReader reader_;
  const std::string& line_;
  const std::string& path_;
  int32_t number_;
  int32_t column_ = 0;
};

// A day or month is stored on 8 bits and a year on 16: a value past its width would be kept as
// another date, unsaid.
void need_date_fits(int32_t day, int32_t month, int32_t year, const std::string& path,
                    int32_t number) {
  const auto fail = [&](const char* what, int32_t value) {
    stop("ERROR in the file " + path + " at line " + std::to_string(number) + " : the " + what +
         " " + std::to_string(value) + " does not fit the date of a station");
  };
  if (day < std::numeric_limits<int8_t>::min() || day > std::numeric_limits<int8_t>::max())
    fail("day", day);
  if (month < std::numeric_limits<int8_t>::min() || month > std::numeric_limits<int8_t>::max())
    fail("month", month);
  if (year < std::numeric_limits<int16_t>::min() || year > std::numeric_limits<int16_t>::max())
    fail("year", year);
}

DATE_TIME day_date(int32_t day, int32_t month, int32_t year) {
  DATE_TIME d;
  d.day = static_cast<int8_t>(day);
  d.month = static_cast<int8_t>(month);
  d.year = static_cast<int16_t>(year);
  d.compute_seconds_of_date();
  return d;
}

}  // namespace

STATION::~STATION() = default;

void STATION::finalize_station() {
  announce_release("Destrucing station !");
  reference_levels.deallocate();
}

DATE_TIME STATION::first_date() const { return day_date(first_day, first_month, first_year); }

void LIST_OF_STATIONS::finalize_list_of_stations() {
  announce_release("Destrucing list_of_stations !");
  station = nullptr;
}

STATIONS::~STATIONS() {
  if (arrays_ready_) finalize_stations();
}

void STATIONS::finalize_stations() {
  announce_release("Destrucing stations !");
  if (hourly) {
    for (int32_t i = 1; i <= station_count; ++i) hourly_series(i).deallocate_station_series_arrays();
  }
  hourly.reset();
  fivemin.reset();
  for (int32_t i = 1; i <= station_count; ++i) {
    if (stations(i).station != nullptr) {
      stations(i).station->finalize_station();
      delete stations(i).station;
      stations(i).station = nullptr;
    }
  }
  stations.deallocate();
  selected.deallocate();
  station_count = 0;
  arrays_ready_ = false;
}

std::string STATIONS::reference_level_file_name(std::string_view description) {
  const std::string name(trim_trailing_blanks(description));
  const size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot, 6);
  const std::string base = name.substr(0, name.size() - ext.size());
  return base + "_refZ" + ext;
}

void STATIONS::read_stations_specifics(std::string_view directory_text,
                                       std::string_view file_text) {
  if (log.unit != 0) log.close_log_file();
  log.open_log_file(join_path(directory_text, file_text), 0);
  log.write_to_file("Lecture des spécificités des stations", std::nullopt, std::nullopt, true);
  if (arrays_ready_) {
    log.write_to_file("Spécificités des stations déjà connues", std::nullopt, std::nullopt, true);
    return;
  }
  directory = std::string(trim_trailing_blanks(directory_text));
  file_name = std::string(trim_trailing_blanks(file_text));
  const std::string path = join_path(directory, file_name);
  const TextLines text = read_text_lines(path);
  station_count = static_cast<int32_t>(text.lines.size());

  stations.allocate(station_count);
  hourly = std::make_unique<HOURLY_VALUES[]>(static_cast<size_t>(std::max(station_count, 0)));
  fivemin = std::make_unique<FIVEMIN_VALUES[]>(static_cast<size_t>(std::max(station_count, 0)));
  selected.allocate(station_count);
  arrays_ready_ = true;
  for (int32_t i = 1; i <= station_count; ++i) {
    auto* s = new STATION;
    stations(i).station = s;
    const int32_t number = text.numbers[static_cast<size_t>(i - 1)];
    LineValues line(text.lines[static_cast<size_t>(i - 1)], path, number);
    int32_t day = 0, month = 0, year = 0;
    line.need(s->first_number, "first number");
    line.need(s->first_text, "first text");
    line.need(s->code, "station code");
    line.need(s->name, "station name");
    line.need(s->river, "river name");
    line.need(day, "day");
    line.need(month, "month");
    line.need(year, "year");
    line.need(s->x, "x");
    line.need(s->y, "y");
    line.need(s->reference_level, "reference level");
    need_date_fits(day, month, year, path, number);
    s->first_text = s->first_text.substr(0, 256);
    s->name = s->name.substr(0, 256);
    s->river = s->river.substr(0, 256);
    s->first_day = static_cast<int8_t>(day);
    s->first_month = static_cast<int8_t>(month);
    s->first_year = static_cast<int16_t>(year);
    for (HOURLY_VALUES* series : {static_cast<HOURLY_VALUES*>(&hourly_series(i)),
                                  static_cast<HOURLY_VALUES*>(&fivemin_series(i))}) {
      series->stations = this;
      series->log = &log;
      series->station_code = s->code;
    }
    hourly_series(i).folder = directory;
    fivemin_series(i).folder = join_path(directory, "5min");
    selected(i) = true;
  }
  // Reference levels exist only in the full toolkit.
  const LibraryVariant v = library_variant();
  if (v != LibraryVariant::nolt_hydrology && v != LibraryVariant::nolt_dll) {
    read_reference_levels();
  }
}

void STATIONS::read_reference_levels() {
  const std::string path = join_path(directory, reference_level_file_name(file_name));
  const TextLines text = read_text_lines(path);
  struct Line {
    int32_t p;
    REF_Z_STATION level;
  };
  std::vector<Line> read;
  for (size_t k = 0; k < text.lines.size(); ++k) {
    std::string ignored;
    int32_t code = 0, day = 0, month = 0, year = 0;
    double level = 0.0;
    const int32_t number = text.numbers[k];
    LineValues line(text.lines[k], path, number);
    line.need(ignored, "first text");
    line.need(code, "station code");
    line.need(ignored, "second text");
    line.need(ignored, "third text");
    line.need(day, "day");
    line.need(month, "month");
    line.need(year, "year");
    line.need(level, "level");
    need_date_fits(day, month, year, path, number);
    const int32_t p = find_station_by_code(code);
    if (p == station_not_found) continue;  // no station of that code: nothing to attach it to
    read.push_back({p, {day_date(day, month, year).seconds_since_1970, level}});
  }
  Array1<int32_t> counts(station_count);
  counts.fill(0);
  for (const Line& l : read) counts(l.p) += 1;
  for (int32_t p = 1; p <= station_count; ++p) {
    if (counts(p) > 0) stations(p).station->reference_levels.allocate(counts(p));
  }
  counts.fill(0);
  for (const Line& l : read) {
    counts(l.p) += 1;
    stations(l.p).station->reference_levels(counts(l.p)) = l.level;
  }
}

void STATIONS::read_stations_series(DATE_TIME* first, DATE_TIME* last) {
  log.write_to_file("Lecture des données des stations", std::nullopt, std::nullopt, true);
  const DATE_TIME end_of_data = day_date(1, 1, 2060);
  for (int32_t i = 1; i <= station_count; ++i) {
    const STATION& s = *stations(i).station;
    for (HOURLY_VALUES* series : {static_cast<HOURLY_VALUES*>(&hourly_series(i)),
                                  static_cast<HOURLY_VALUES*>(&fivemin_series(i))}) {
      const std::string path = join_path(series->folder, integer_to_text(s.code) + ".bin");
      DATE_TIME t0 = s.first_date();
      DATE_TIME t1 = end_of_data;
      if (file_exists(path)) {
        if (first != nullptr) t0 = *first;
        if (last != nullptr) t1 = *last;
      }
      t0.compute_seconds_of_date();
      t1.compute_seconds_of_date();
      series->initialise(series->folder, i, s, t0.seconds_since_1970, t1.seconds_since_1970);
      series->read_station_series_file();
    }
  }
}

void STATIONS::save_stations_series(std::optional<int32_t> mode) {
  const int32_t m = mode.value_or(-1);
  for (int32_t i = 1; i <= station_count; ++i) {
    HOURLY_VALUES& h = hourly_series(i);
    FIVEMIN_VALUES& f = fivemin_series(i);
    if (m == -1) {
      h.write_station_series_file();
      f.write_station_series_file();
    } else if (m == 0) {
      if (h.modified) h.write_station_series_file();
      if (f.modified) f.write_station_series_file();
    } else if (m == 1) {
      if (h.modified) h.write_station_series_file();
    } else if (m == 2) {
      if (f.modified) f.write_station_series_file();
    }
  }
}

int32_t STATIONS::find_station_by_code(int32_t code) const {
  for (int32_t i = 1; i <= station_count; ++i) {
    if (stations(i).station != nullptr && stations(i).station->code == code) return i;
  }
  return station_not_found;
}

int32_t STATIONS::find_station_by_name_and_river(std::string_view name,
                                                 std::string_view river) const {
  const std::string n = to_upper_case(name.substr(0, std::min<size_t>(name.size(), 256)));
  const std::string r = to_upper_case(river.substr(0, std::min<size_t>(river.size(), 256)));
  const std::string n_clean = clean_text(n), r_clean = clean_text(r);
  for (int32_t i = 1; i <= station_count; ++i) {
    const STATION& s = *stations(i).station;
    if (clean_text(to_upper_case(s.name)) == n_clean &&
        clean_text(to_upper_case(s.river)) == r_clean) {
      return i;
    }
  }
  const std::string n_part(trim_blanks(n)), r_part(trim_blanks(r));
  for (int32_t i = 1; i <= station_count; ++i) {
    const STATION& s = *stations(i).station;
    if (to_upper_case(s.name).find(n_part) != std::string::npos &&
        to_upper_case(s.river).find(r_part) != std::string::npos) {
      return i;
    }
  }
  return station_not_found;
}

}  // namespace nolt
