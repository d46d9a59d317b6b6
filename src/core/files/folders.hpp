#pragma once
// Files and folders: existence, deletion, comparison, small text files of numbers, folder
// trees, listings and relative paths.
//
// Status codes of the folder operations keep the system's meanings: 0 success; 2 file not
// found (an empty search, taken as success with nothing found); 3 path not found (also: a path
// that must be a folder is not one); 5 access denied; 32 sharing violation (a file in use,
// skipped by the copy); other failures give other nonzero codes. Entries whose names begin
// with '.' are skipped by every search. Listings are sorted by name (bytewise ascending).
// Recursive walks do not follow symbolic links to folders.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nolt {

// The inquiry by file name: an entry of that name exists and is not a folder.
bool file_exists(std::string_view name);
// The inquiry by folder name.
bool folder_exists(std::string_view folder);
// True when the folder exists or could be made (one level, no parents).
bool folder_exists_or_create(std::string_view folder);

// Removes an existing file: 0 on success, else the error number of the failure (2 when the
// file does not exist).
int32_t delete_file(std::string_view name);
// Sum of the statuses of delete_file over the names (0 when every file was deleted).
int32_t delete_listed_files(std::span<const std::string> names);

// Same size and same bytes. A file that cannot be opened or read (a folder among them) stops
// the process.
bool files_are_identical(std::string_view first, std::string_view second);

// One line per row of the column-major matrix (element (i, j) at values[(j - 1) * rows + i - 1]),
// each value in the 15-character exponent form with 6 decimals followed by a tab; a row of more
// than 10000 values goes on over further lines. A file that cannot be written stops the
// process.
void write_matrix_to_text_file(std::string_view name, std::span<const double> values, int32_t rows,
                               int32_t columns);
// One value per line in the same form.
void write_vector_to_text_file(std::string_view name, std::span<const double> values);

// Makes a folder; `path` is cleaned of quotes and tabs in place. Part by part (the default),
// each leading folder is made in turn and the status is that of the last one. Otherwise, on
// the path itself: exists 0 (removed when asked: 3, or -3 when it cannot be), then made when
// `create` and missing: 2, or -1 on failure; missing 1, then made when `create`: 2 or -1.
int32_t make_folder_tree(std::string& path, bool create, bool remove_existing = false,
                         bool part_by_part = true);

// Copies the source folder tree into the target (made when missing), overwriting read-only
// files and leaving every copied file writable. Stops at the first failure other than a
// file in use, whose copy is skipped; what was copied stays.
int32_t copy_folder_tree(std::string_view source, std::string_view target);

// Counts the sub-folders and files directly in a folder.
int32_t count_folder_entries(std::string_view folder, int32_t& folders, int32_t& files);

// Names of the sub-folders, or of the files, directly in a folder (each cut to 255). When there
// is none the output is left as it was.
int32_t list_sub_folders(std::string_view folder, std::vector<std::string>& names);
int32_t list_folder_files(std::string_view folder, std::vector<std::string>& names);

// Deletes the two named files in the folder and in every folder below it (failures ignored).
int32_t delete_two_files_in_folder_tree(std::string_view folder, std::string_view first,
                                        std::string_view second);

// A path that begins with '.' becomes join_path(prefix, path); the prefix is the given one,
// else (with use_current_folder) the current folder. 0 on success, 1 when the path is not
// relative (it is left), -1 when there is no prefix, another value when the current folder
// cannot be read.
int8_t make_path_absolute(std::string& path, std::optional<std::string_view> prefix = std::nullopt,
                          bool use_current_folder = true);

// make_path_absolute (a negative result gives -2), then accepts a path that exists as a file
// or folder, or whose folder exists (a file yet to be written); otherwise prints the error and
// gives -1. In NoltDll and NoltHydrology an accepted path becomes its full absolute form.
int8_t resolve_existing_path(std::string& path,
                             std::optional<std::string_view> prefix = std::nullopt,
                             bool use_current_folder = true);

}  // namespace nolt
