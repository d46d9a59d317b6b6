// The stops of a block's input readers, completed with the input they were reading.
#include "fv2d/cells/input_files.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "fv2d/cells/block_context.hpp"

namespace nolt {

std::string describe_input_file(std::string_view purpose, std::string_view file) {
  std::error_code failed;
  std::filesystem::path resolved = std::filesystem::absolute(file_system_path(file), failed);
  if (failed) resolved = file_system_path(file);
  return "Reading " + std::string(purpose) + " : " + std::string(file) + " -> " +
         resolved.lexically_normal().string();
}

void read_input_file(BLOCK_CONTEXT& block, std::string_view purpose, std::string_view file,
                     const std::function<void()>& read) {
  try {
    read();
  } catch (const ProcessStop& reader) {
    // The reader's own text is on the console already; the input it was reading follows it,
    // and both go into the block's log.
    const std::string input = describe_input_file(purpose, file);
    write_list() << input;
    const std::string message = reader.message().empty() ? input : reader.message() + " " + input;
    block.log.write_stop_block(message);
    throw ProcessStop(message, reader.status());
  }
}

}  // namespace nolt
