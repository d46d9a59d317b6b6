#include "core/log/log_file.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/files/units.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"

namespace nolt {

namespace {

constexpr int64_t ticks_per_second = 10000;

// Monotonic ticks: durations stay true across midnight and over long runs.
int64_t clock_ticks() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * ticks_per_second + ts.tv_nsec / 100000;
}

void put(int32_t unit, const std::string& line) {
  if (std::FILE* f = unit_file(unit)) std::fwrite(line.data(), 1, line.size(), f);
}

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Length of the valid UTF-8 sequence at s[i] and its code point; 0 when not valid.
size_t utf8_sequence(std::string_view s, size_t i, uint32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  size_t n;
  uint32_t min;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string xml_escape_text(std::string_view text) {
  constexpr uint32_t replacement = 0xFFFD;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '&') {
        out += "&amp;";
      } else if (c == '<') {
        out += "&lt;";
      } else if (c == '>') {
        out += "&gt;";
      } else if (c < 0x20 && c != '\t') {
        append_utf8(out, replacement);
      } else {
        out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    uint32_t cp = 0;
    const size_t n = utf8_sequence(text, i, cp);
    if (n == 0) {
      append_utf8(out, c);  // the byte read as a Latin-1 character
      ++i;
    } else {
      // U+FFFE and U+FFFF are no XML characters.
      if (cp == 0xFFFE || cp == 0xFFFF) {
        append_utf8(out, replacement);
      } else {
        out.append(text.substr(i, n));
      }
      i += n;
    }
  }
  return out;
}

LOG_FILE::LOG_FILE(LOG_FILE&& other) noexcept { *this = std::move(other); }

LOG_FILE& LOG_FILE::operator=(LOG_FILE&& other) noexcept {
  if (this != &other) {
    close_log_file();
    base_name = std::move(other.base_name);
    unit = other.unit;
    log_format = other.log_format;
    clock_start = other.clock_start;
    elapsed_seconds = other.elapsed_seconds;
    clock_rate = other.clock_rate;
    clock_max = other.clock_max;
    other.unit = 0;
  }
  return *this;
}

LOG_FILE::~LOG_FILE() { free_log_file(); }

void LOG_FILE::open_log_file(std::string_view name, int32_t format,
                             std::optional<std::string_view> extension, bool append) {
  const bool hydrology = library_variant() == LibraryVariant::nolt_hydrology;
  const size_t extension_width = hydrology ? 16 : 6;
  base_name = std::string(name);
  log_format = format;
  std::string ext(extension ? extension->substr(0, extension_width) : std::string_view(".log"));
  clock_start = clock_ticks();
  clock_rate = ticks_per_second;
  clock_max = std::numeric_limits<int64_t>::max();

  const std::string stem(trim_trailing_blanks(name));
  std::string file_name;
  const char* mode = "w";
  if (format == 0) {
    ext = std::string(trim_trailing_blanks(ext));
    if (append) {
      mode = "a";
    } else if (hydrology) {
      // A log of that name already open in the process (another model of the same name)
      // is left alone: numbers are appended to the extension until a free name is found.
      for (int32_t k = 1; file_is_open(stem + ext); ++k) {
        const std::string next = (ext + integer_to_text_record(k)).substr(0, extension_width);
        if (next == ext) stop("Error opening file: " + stem + ext);
        ext = next;
      }
    }
    file_name = stem + ext;
  } else if (format == 1) {
    file_name = stem + ".xml";
  } else {
    return;
  }

  const int32_t u = get_free_unit();
  errno = 0;
  if (!open_unit(u, file_name, mode)) {
    // The system's reason tells a folder that cannot be written from one that is missing.
    // The hydrology library reports the name alone, as its hosts read it.
    const int reason = hydrology ? 0 : errno;
    stop("Error opening file: " + file_name +
         (reason != 0 ? std::string(" (") + std::strerror(reason) + ")" : std::string()));
  }
  unit = u;
  if (format == 0) {
    put(unit, " fichier_log\n");
  } else {
    put(unit, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    put(unit, " <fichier_log>\n");
  }
  std::fflush(unit_file(unit));
}

void LOG_FILE::close_log_file() {
  if (unit == 0) return;
  if (log_format == 1) put(unit, " </fichier_log>\n");
  close_unit(unit);
  unit = 0;
}

void LOG_FILE::write_to_file(std::string_view message, std::optional<int32_t> integer_value,
                             std::optional<double> real_value, bool with_date, bool echo) {
  // Earlier writes of this thread become visible before the entry; no lock is taken.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  const std::string msg(trim_trailing_blanks(message));
  const std::string itext = integer_value ? format_integer(*integer_value, 12) : std::string();
  const std::string rtext = real_value ? format_fixed(*real_value, 14, 4) : std::string();
  const int64_t now = clock_ticks();
  if (clock_rate > 0) elapsed_seconds = (now - clock_start) / clock_rate;

  if (echo) write_line(" " + msg + itext + rtext);
  if (unit == 0) return;

  std::tm local{};
  if (with_date) {
    const std::time_t t = std::time(nullptr);
    localtime_r(&t, &local);
  }
  const int day = local.tm_mday;
  const int month = local.tm_mon + 1;
  const int year = local.tm_year + 1900;

  if (log_format == 0) {
    std::string line;
    if (with_date) {
      line = format_integer(day, 2, 2) + "/" + format_integer(month, 2, 2) + "/" +
             format_integer(year, 4) + format_text(" at ", 5) + format_integer(local.tm_hour, 2) +
             ":" + format_integer(local.tm_min, 2) + ":" + format_integer(local.tm_sec, 2) + "," +
             format_integer(elapsed_seconds, 8) + "," + msg + "," + itext + "," + rtext + "\n";
    } else {
      line = msg + "\t" + itext + "\t" + rtext + "\n";
    }
    put(unit, line);
  } else if (log_format == 1) {
    put(unit, " <message>\n");
    if (with_date) {
      put(unit, " <date>" + format_integer(day, 12) + "/" + format_integer(month, 12) + "/" +
                    format_integer(year, 12) + " at " + format_integer(local.tm_hour, 12) + ":" +
                    format_integer(local.tm_min, 12) + ":" + format_integer(local.tm_sec, 12) +
                    "</date>\n");
      put(unit, " <temps_ecoule>" + format_integer(elapsed_seconds, 12) + "</temps_ecoule>\n");
    }
    // Messages carry file names, comparisons and accented texts ("<", "&", Latin-1 bytes):
    // written raw they would leave a file that no XML reader takes, so they are escaped.
    put(unit, " <log>" + xml_escape_text(msg) + "</log>\n");
    put(unit, " <value1>" + itext + "</value1>\n");
    put(unit, " <value2>" + rtext + "</value2>\n");
    put(unit, " </message>\n");
  }
  if (std::FILE* f = unit_file(unit)) std::fflush(f);
}

void LOG_FILE::write_stop_block(std::string_view message) {
  write_to_file(">>>> stop");
  write_to_file(message);
  write_to_file("<<<< stop");
}

void LOG_FILE::write_warning_block(std::string_view message, bool echo) {
  write_to_file(">>>> warning", std::nullopt, std::nullopt, false, echo);
  write_to_file(message, std::nullopt, std::nullopt, false, echo);
  write_to_file("<<<< warning", std::nullopt, std::nullopt, false, echo);
}

void LOG_FILE::free_log_file() { close_log_file(); }

}  // namespace nolt
