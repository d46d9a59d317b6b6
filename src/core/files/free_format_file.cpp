#include "core/files/free_format_file.hpp"

namespace nolt {

FreeFormatFile::FreeFormatFile(std::string name) : name_(std::move(name)) {
  file_ = open_file(name_, "r");
}

FreeFormatFile::~FreeFormatFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void FreeFormatFile::skip_record(std::string_view what) {
  std::string line;
  do {
    if (!read_line(file_, line)) fail(what, "the file ends");
  } while (line.find_first_not_of(" \t") == std::string::npos);
}

std::string FreeFormatFile::read_record(std::string_view what) {
  std::string line;
  if (!read_line(file_, line)) fail(what, "the file ends");
  return line;
}

void FreeFormatFile::fail(std::string_view what, std::string_view why) const {
  stop("Error reading " + name_ + ": " + std::string(why) + " at " + std::string(what));
}

}  // namespace nolt
