#pragma once
// The small text inputs of a 2D block's data files (the data list ".lst" and the translation
// ".trl"), read value by value in free format: each read starts on the next line and takes its
// value from the first line that holds one (blank lines are passed over), whatever follows the
// value on that line is ignored. Values are separated by blanks or commas; a text holding a
// blank, a comma or a slash is written between quotes.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace nolt {

class FreeFormatFile {
 public:
  FreeFormatFile() = default;
  FreeFormatFile(const FreeFormatFile&) = delete;
  FreeFormatFile& operator=(const FreeFormatFile&) = delete;
  ~FreeFormatFile() { close(); }

  // Opens the file for reading (a file open before is closed); false when it cannot be opened.
  bool open(std::string_view path);
  void close();

  // One value from the next line that holds one. False at the end of the file, or when the
  // value cannot be read as the type asked (the line is then used up). A text keeps at most
  // 255 characters.
  bool read(std::string& text);
  bool read(int32_t& value);
  bool read(double& value);

  const std::string& path() const { return path_; }

 private:
  template <class T>
  bool read_value(T& value);

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string line_;
};

}  // namespace nolt
