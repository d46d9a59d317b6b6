#pragma once
// Free-format items read from the lines of a vector file (and of the files that share its
// layout), each read going on to the next line while it needs more.

#include <string>
#include <string_view>

#include "core/text/list_reader.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

// Whether a free-format read of the line ends at a slash rather than at the line's end: items
// are skipped as the list reader takes them, quoted ones whole.
bool ends_at_slash(std::string_view line);

// One free-format read of items: from the next line and, while it needs more, the lines after
// it. An item that cannot be read as asked, a slash or the end of the file before it stops
// naming the line.
class ItemReader {
 public:
  ItemReader(VectorFileLines& lines, std::string_view what) : in_(lines), what_(what) {
    take_line();
  }
  template <class T>
  T get() {
    T value{};
    for (;;) {
      const ListStatus status = reader_.read(value);
      if (status == ListStatus::ok) return value;
      if (status != ListStatus::end || slash_) in_.fail(what_);
      take_line();
    }
  }
  // A flag written "#TRUE#" (true) or anything else.
  bool get_flag() { return get<std::string>() == "#TRUE#"; }
  // An item of the line the read is on, when the line holds one more.
  template <class T>
  bool get_on_this_line(T& value) {
    return reader_.read(value) == ListStatus::ok;
  }

 private:
  void take_line() {
    line_ = in_.next_line(what_);
    reader_ = ListReader(line_);
    slash_ = ends_at_slash(line_);
  }

  VectorFileLines& in_;
  std::string_view what_;
  std::string_view line_;
  ListReader reader_{std::string_view()};
  bool slash_ = false;
};

}  // namespace nolt
