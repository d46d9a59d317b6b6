// Zone-list files and zone data files of the launcher. The input is two files: a zone list
// (a count, then five records a zone: geometry name, geometry kind, exchange kind, data file
// name, data kind) and the zone data file that it may name ("data.txt": a count, then one
// value a record).

#include "core/console/stop.hpp"
#include "fuzz/launcher_fuzz_model.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "launcher/zones/zones.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::vector<std::string_view> parts = split_parts(bytes, 2);
  const std::string list = write_scratch_file("zones.txt", parts[0]);
  write_scratch_file("data.txt", parts[1]);
  LAUNCHER launcher;
  give_places_model(launcher, scratch_folder());
  try {
    launcher.parameter_zones.read_parameter_zones(list, launcher);
  } catch (const ProcessStop&) {
  }
}

std::vector<std::string> fuzz_seeds() {
  return {join_parts({"2\n\n0\n1\ndata.txt\n7\n\n0\n-2\n\n8\n", "3\n1.5 9\n2.5\n3.5\n"}),
          join_parts({"1\nmissing.txt\n1\n1\n\n7\n", ""}), join_parts({"0\n", "0\n"})};
}

}  // namespace nolt::fuzz
