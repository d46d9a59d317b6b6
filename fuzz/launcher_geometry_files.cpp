// Zone geometry files of the launcher: the segment table (a count, then four integers a row,
// spread over records as they come) and the infiltration-zone number (one integer record).

#include "core/console/stop.hpp"
#include "fuzz/launcher_fuzz_model.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "launcher/zones/zones.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  LAUNCHER launcher;
  give_places_model(launcher, scratch_folder());
  const std::string path = write_scratch_file("geometry.txt", bytes);
  for (int8_t kind : {int8_t{1}, int8_t{4}}) {
    PARAMETER_ZONE zone;
    try {
      zone.init_parameter_zone(path, "", kind, kind == 4 ? 4 : 1, 41, launcher);
    } catch (const ProcessStop&) {
    }
  }
}

std::vector<std::string> fuzz_seeds() {
  return {"2\n1 2 3 4\n5 6\n7 8 rest\n", "0\n", "3\n", "  12\n", "-1\n"};
}

}  // namespace nolt::fuzz
