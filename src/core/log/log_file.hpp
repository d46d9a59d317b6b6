#pragma once
// The run log of models and tools: a write-only text or XML file of entries (a message, up to
// two values, optionally the date and the seconds since opening), each echoed to the console
// when asked. Warning and stop blocks give errors a fixed shape in every log.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/console/stop.hpp"

namespace nolt {

class LOG_FILE : public StopLog {
 public:
  std::string base_name;        // the name given at open, without extension
  int32_t unit = 0;             // file unit of the open log; 0 when closed
  int32_t log_format = 0;       // 0 text, 1 XML, any other value: no file
  int64_t clock_start = 0;      // monotonic clock at opening, in ticks
  int64_t elapsed_seconds = 0;  // whole seconds from opening to the last entry
  int64_t clock_rate = 0;       // ticks per second (10,000)
  int64_t clock_max = 0;        // largest tick count

  LOG_FILE() = default;
  LOG_FILE(const LOG_FILE&) = delete;
  LOG_FILE& operator=(const LOG_FILE&) = delete;
  LOG_FILE(LOG_FILE&& other) noexcept;
  LOG_FILE& operator=(LOG_FILE&& other) noexcept;
  ~LOG_FILE() override;

  // Text form: the file name + extension (default ".log", cut to 6 characters), replaced or,
  // with `append`, appended to; XML form: name + ".xml", always replaced. A file that cannot be
  // opened stops the process. The caller closes an open log first.
  void open_log_file(std::string_view name, int32_t format,
                     std::optional<std::string_view> extension = std::nullopt, bool append = false);
  // Writes the XML end line (XML form), closes the file; a closed log is left as it is.
  void close_log_file();
  // One entry; the console echo happens whether the log is open or not.
  void write_to_file(std::string_view message, std::optional<int32_t> integer_value = std::nullopt,
                     std::optional<double> real_value = std::nullopt, bool with_date = false,
                     bool echo = true);
  // ">>>> stop", the message, "<<<< stop", always echoed. The caller stops the process.
  void write_stop_block(std::string_view message) override;
  // ">>>> warning", the message, "<<<< warning".
  void write_warning_block(std::string_view message, bool echo = true);
  // close_log_file, run at the end of the object's life.
  void free_log_file();
};

// An XML character-data form of a text: '&', '<' and '>' escaped, bytes that are not valid
// UTF-8 taken as Latin-1 characters, control characters other than tab written as U+FFFD.
std::string xml_escape_text(std::string_view text);

}  // namespace nolt
