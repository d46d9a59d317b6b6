#pragma once
// Shared pieces of the fuzz programs of the readers of outside files.
//
// Each program defines `fuzz_one(bytes)` (one input: write it to files, call the reader by file
// name) and `fuzz_seeds()` (small valid files of its format). The support library owns the
// libFuzzer entry points: it runs each input with the console captured, takes a stop
// (ProcessStop) as an accepted outcome, and lets anything else escape as a finding. When the
// environment variable NOLT_FUZZ_SEEDS names a folder, the program writes its seeds there and
// exits instead of fuzzing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nolt::fuzz {

// One input of the fuzzer. Defined by each program.
void fuzz_one(std::string_view bytes);
// The seed corpus: small valid files of the format (or part lists joined with `join_parts`).
std::vector<std::string> fuzz_seeds();

// Separates the files of an input that stands for several files (a header and its values).
inline constexpr std::string_view part_separator = "\n--8<--\n";

// The input cut at the separator into exactly `count` parts (missing parts are empty; the last
// part keeps any further separators).
std::vector<std::string_view> split_parts(std::string_view bytes, size_t count);
// The parts joined with the separator: a seed of a multi-file input.
std::string join_parts(const std::vector<std::string>& parts);

// The private folder of this process (made at the first call, removed at exit), ending with
// the path separator.
const std::string& scratch_folder();
// The text with no way out of the private folder when taken as a file name: no separator, no
// "..", no "~".
std::string kept_in_folder(std::string_view text);
// Makes the private folder the working directory, at the first call only: for the readers
// that take the names of their files relative to it.
void work_in_scratch_folder();
// Writes the bytes to `name` in the private folder (replacing it) and returns the full path.
std::string write_scratch_file(std::string_view name, std::string_view bytes);
// Removes every file of the private folder, so that no input sees the files of the one before.
void clear_scratch_folder();
// The bytes of a template file the inputs are run with, read from disk at the first call only
// (a read that a signal interrupts is taken up again); a template that cannot be read aborts.
const std::string& template_file(const std::string& path);

}  // namespace nolt::fuzz
