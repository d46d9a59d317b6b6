#pragma once
// Reading and writing the numbers of the section files and tables.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

// F15.8; a value too wide for it is written whole with its 8 decimals instead of asterisks.
std::string format_f15_8(double value);
// One integer as a list-directed line writes it (12 characters), with its line feed.
std::string list_directed_count(int64_t value);

// Items read in free format from the lines of a file, a read going on to the next line when
// the current one is used up; a missing or malformed item stops with the file and line.
class SectionItems {
 public:
  SectionItems(VectorFileLines& in, std::string_view what);
  template <class T>
  T get() {
    T value{};
    for (;;) {
      const ListStatus status = reader_.read(value);
      if (status == ListStatus::ok) return value;
      if (status != ListStatus::end) in_.fail(what_);
      take_line();
    }
  }
  // A logical written as "#TRUE# " or "#FALSE#": true exactly for "#TRUE#".
  bool get_logical() { return trim_trailing_blanks(get<std::string>()) == "#TRUE#"; }

 private:
  void take_line();
  VectorFileLines& in_;
  std::string_view what_;
  std::string_view line_;
  ListReader reader_{std::string_view()};
};

class CROSS_SECTIONS;
// The set's directory joined to its generic name followed by the extension.
std::string section_output_path(const CROSS_SECTIONS& set, std::string_view extension);

// A count read in free format: negative, or (when `bounded`) more than the rest of the file can
// hold, stops.
int32_t read_section_count(VectorFileLines& in, std::string_view what, bool bounded = true);

}  // namespace nolt
