#pragma once
// The one place where a path text of the toolkit meets the file system.
//
// Path texts keep every '\' they are given (the text and path helpers treat '\' and '/' alike
// as separators). Only here does a '\' become '/', so that simulation folders prepared on
// Windows still open. Every reader and writer opens its files through `open_file`, and every
// folder service goes through `file_system_path`.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ios>
#include <istream>
#include <string>
#include <string_view>

namespace nolt {

// The path the file system is given for a path text: each '\' replaced by '/'.
std::filesystem::path file_system_path(std::string_view path);

// C stream with the modes of fopen ("r", "w", "a", "rb", "wb", "ab", "r+b", ...).
// nullptr when the file cannot be opened; the caller closes it with fclose.
std::FILE* open_file(std::string_view path, const char* mode);

// C++ streams; false when the file cannot be opened (the stream is then not open).
bool open_file(std::fstream& stream, std::string_view path, std::ios::openmode mode);
bool open_file(std::ifstream& stream, std::string_view path,
               std::ios::openmode mode = std::ios::in);
bool open_file(std::ofstream& stream, std::string_view path,
               std::ios::openmode mode = std::ios::out | std::ios::trunc);

// POSIX descriptor with the flags of open(2) (O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, ...);
// -1 when the file cannot be opened. Close-on-exec is always set, so that child processes
// started by run_command inherit no file of ours.
int open_file_descriptor(std::string_view path, int flags, int permissions = 0644);

// Reads one line of a text file without its line feed; a carriage return before the line
// feed (CRLF files) is dropped too, and so is a UTF-8 byte-order mark before the file's first
// line. False at the end of the file when nothing was read.
bool read_line(std::FILE* file, std::string& line);
// The same on a C++ stream (the mark dropped where the line starts at the stream's first byte).
bool read_line(std::istream& stream, std::string& line);
// Steps over a UTF-8 byte-order mark at the stream's first byte, for readers that take words
// from the stream itself; anything else is left to be read. True where a mark was passed.
bool skip_byte_order_mark(std::istream& stream);

}  // namespace nolt
