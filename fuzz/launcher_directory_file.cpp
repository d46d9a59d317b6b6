// The location file of a launcher ("emplacement.ini" of the working directory: its first value
// is the launcher's directory), read from the program's private folder, which it then works in.

#include <filesystem>
#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "launcher/launcher/launcher.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  work_in_scratch_folder();
  if (!bytes.empty()) write_scratch_file("emplacement.ini", bytes);
  LAUNCHER launcher;
  launcher.find_launcher_directory();
}

std::vector<std::string> fuzz_seeds() {
  return {"'/runs/L1'\n", "'D:\\my runs\\L1', other\n", "L1 L2\r\n", "\n'/x'\n", ",\n", ""};
}

}  // namespace nolt::fuzz
