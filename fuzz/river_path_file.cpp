// The site path file of a river run ("path_Lisarne_NOLT.ini" of the current folder: its first
// line names the location file) and the location file it may name ("site.ini": input
// directory, generic name, output directory and name), read as the river driver finds its
// simulation. The program works in its private folder; the path file's separators and parent
// steps are turned into plain characters, so that it names files there only.

#include <filesystem>
#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "fv1d/driver/river_driver.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  work_in_scratch_folder();
  const std::vector<std::string_view> parts = split_parts(bytes, 2);
  if (!parts[0].empty()) write_scratch_file("path_Lisarne_NOLT.ini", kept_in_folder(parts[0]));
  write_scratch_file("site.ini", parts[1]);
  NETWORK_1D_FV_PW model;
  int32_t a = 1, b = 2, c = 3, result = 0;
  find_river_simulation_from_path_file(model, a, b, c, result);
}

std::vector<std::string> fuzz_seeds() {
  return {
      join_parts({"site.ini   \nnot read\n", "'/runs'\n'river'\n"}),
      join_parts({"site.ini\r\n", "'/in'\na\n'/out'\nb\n"}),
      join_parts({"'site.ini'\n", "in\n'  '\n"}),
      join_parts({"", ""}),
      join_parts({"missing.ini\n", ""}),
  };
}

}  // namespace nolt::fuzz
