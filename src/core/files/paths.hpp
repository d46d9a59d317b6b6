#pragma once
// Path texts: absolute paths, extensions, folder and name parts. Both '\' and '/' count as
// separators; texts are never rewritten (a '\' stays a '\'). Arguments are used without
// their trailing blanks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nolt {

// True for "/x", drive paths ("C:\x", "d:/x") and network paths ("\\server", "//host");
// a path that begins with a single '\' is relative.
bool is_absolute_path(std::string_view path);

// The last '.' after the first character and what follows it, cut to 10 characters;
// "" when there is none. The search does not stop at separators: "C:\my.dir\file" gives
// ".dir\file".
std::string get_file_extension(std::string_view name);

// Up to and including the last separator; "" when there is none.
std::string get_folder_of_path(std::string_view path);

// What follows the last separator (the whole path when there is none).
std::string get_file_name_of_path(std::string_view path);

// As get_file_name_of_path, cleaned as clean_text does.
std::string get_base_name_of_path(std::string_view path);

// The cleaned path without its extension (the extension rule of get_file_extension).
std::string remove_file_extension(std::string_view path);

// The parts between separators of the cleaned path (one trailing separator dropped); a leading
// separator gives an empty first part. `parts` is remade; the result is the number of parts.
int32_t split_path(std::string_view path, std::vector<std::string>& parts);

// Whether the cleaned text begins with '.'.
bool begins_with_dot(std::string_view text);

// The trimmed text followed by the local date and time, e.g. "Thu Dec 17 00-24-34 2026".
std::string append_current_time_to_text(std::string_view text);

}  // namespace nolt
