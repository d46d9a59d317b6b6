#pragma once
// Child processes: an argument vector, never a shell.

#include <string>
#include <vector>

namespace nolt {

// Starts `program` (searched on PATH when it holds no '/') with `arguments`.
// wait = true: waits and returns the exit status (128 + signal number when killed by a
// signal), or -1 when the program could not be started.
// wait = false: detaches the child so that no zombie remains; returns 0 when it was started,
// -1 otherwise.
int run_command(const std::string& program, const std::vector<std::string>& arguments,
                bool wait = true);

// The same, waited for, with the program's standard output collected into `output` (its
// standard error is left to ours). Returns the exit status as run_command does.
int run_command_capture(const std::string& program, const std::vector<std::string>& arguments,
                        std::string& output);

// A relative file name that could be read as an option ("-x", "<x") is passed as "./" name.
std::string as_command_argument_path(const std::string& path);

// True when `program` can be found (an executable path, or a name on PATH).
bool program_available(const std::string& program);

}  // namespace nolt
