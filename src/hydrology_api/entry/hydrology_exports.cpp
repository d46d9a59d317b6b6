#include "hydrology_api/entry/hydrology_exports.hpp"

#include <string>

#include "core/console/console.hpp"
#include "core/text/text.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"

namespace nolt {

DISTRIBUTED_HYDRO_MODEL& library_model() {
  // Never released: it lives as long as the library stays loaded.
  static DISTRIBUTED_HYDRO_MODEL* model = new DISTRIBUTED_HYDRO_MODEL();
  return *model;
}

namespace {

// A path keeps its first 255 bytes; blanks left at the end of the cut are no part of it, as a
// blank-padded text of that width ends with its last other character.
void cut_to_path_width(std::string& text) {
  if (text.size() <= fixed_text_length) return;
  text.resize(fixed_text_length);
  text.resize(trim_trailing_blanks(text).size());
}

}  // namespace

}  // namespace nolt

// The console needs no code page here: the texts the library writes are UTF-8, this platform's
// console encoding, so no command is run before the names are taken.
int32_t set_directory_filename(const char* directory, const char* generic_name,
                               const char* output_directory, const char* output_name,
                               int32_t directory_length, int32_t generic_name_length,
                               int32_t output_directory_length, int32_t output_name_length) {
  // Each text is cleaned whole and the paths are cut at their width after joining. A zero byte
  // counted in a length ends its text, since no file name can hold one (host_text).
  return nolt::entry_status([&] {
    nolt::DISTRIBUTED_HYDRO_MODEL& model = nolt::library_model();
    model.set_simulation_paths(
        nolt::host_text(directory, directory_length, directory_length),
        nolt::host_text(generic_name, generic_name_length, generic_name_length),
        nolt::host_text(output_directory, output_directory_length, output_directory_length),
        nolt::host_text(output_name, output_name_length, output_name_length));
    for (std::string* path :
         {&model.directory, &model.simulation_path, &model.output_directory, &model.output_path}) {
      nolt::cut_to_path_width(*path);
    }
  });
}

int32_t write_default_parameters() {
  return nolt::entry_status([] { nolt::library_model().write_default_main_model_parameters(); });
}

int32_t init_hydrological_model() {
  return nolt::entry_status([] {
    nolt::library_model().init_distributed_hydro_model();
    nolt::write_list() << "We are outside the hydrological model initialization subroutine.";
  });
}
