#pragma once
// The inputs a block reads, named in its stops.

#include <functional>
#include <string>
#include <string_view>

namespace nolt {

class BLOCK_CONTEXT;

// "Reading <purpose> : <file> -> <file resolved>": an input of the block as its paths wrote
// it and as the file system finds it.
std::string describe_input_file(std::string_view purpose, std::string_view file);
// Runs `read`, the reading of `file` for `purpose`. A stop inside it is completed with that
// input: the line describing it follows the reader's own text on the console, and the stop
// block of the block's log and the stop's message hold both.
void read_input_file(BLOCK_CONTEXT& block, std::string_view purpose, std::string_view file,
                     const std::function<void()>& read);

}  // namespace nolt
