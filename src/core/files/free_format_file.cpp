#include "core/files/free_format_file.hpp"

namespace nolt {

FreeFormatFile::FreeFormatFile(std::string name) : name_(std::move(name)) {
  file_ = open_file(name_, "r");
}

FreeFormatFile::~FreeFormatFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void FreeFormatFile::fail(std::string_view what, std::string_view why) const {
  stop("Error reading " + name_ + ": " + std::string(why) + " at " + std::string(what));
}

}  // namespace nolt
