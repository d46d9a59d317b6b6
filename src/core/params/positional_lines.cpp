#include "core/params/positional_lines.hpp"

#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"

namespace nolt {

void PositionalLines::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

bool PositionalLines::next_line(std::string& line) {
  ++line_number_;
  return file_ != nullptr && read_line(file_, line);
}

void PositionalLines::fail(Failure failure) {
  close();
  stop(text_(failure, path_, line_number_));
}

}  // namespace nolt
