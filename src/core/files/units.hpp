#pragma once
// File units: the numbers by which the system hands open files around.
//
// The unit table of the process maps each unit number to its open file. `get_free_unit`
// searches for a unit and claims it in one locked step, so that two threads never get the
// same unit; the claim ends when the unit is closed or released.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace nolt {

// The first unit from 501 upwards that is neither open nor claimed; it is claimed for the
// caller, who opens a file on it (`open_unit`) or gives it back (`release_unit`).
int32_t get_free_unit();

// Opens `path` on `unit` with the modes of fopen ("r", "w", "a", "rb", ...). A unit that is
// already open is closed first. On failure the unit is released and false is returned.
bool open_unit(int32_t unit, std::string_view path, const char* mode);

// The open file of a unit, nullptr when the unit is not open.
std::FILE* unit_file(int32_t unit);

// Whether a file is open on the unit (the inquiry by unit).
bool unit_is_open(int32_t unit);

// Size in bytes of the file open on the unit (written data flushed first); -1 when not open.
int64_t unit_file_size(int32_t unit);

// The path text the unit was opened with ("" when not open).
std::string unit_file_name(int32_t unit);

// Closes the unit's file (and deletes the file when `delete_file`); releases the unit.
// 0 on success, else an error number (a unit that is not open gives 0 and stays free).
int32_t close_unit(int32_t unit, bool delete_file = false);

// Gives back a unit claimed by get_free_unit on which no file was opened.
void release_unit(int32_t unit);

// Whether the file of that name is open on some unit of the process (the inquiry by name).
// Names are compared resolved: absolute, dot components and symbolic links of the folders
// followed, so that every spelling of a path finds its file; one look-up a call.
bool file_is_open(std::string_view path);

}  // namespace nolt
