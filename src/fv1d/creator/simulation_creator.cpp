// A new river simulation made from the control file "create_simul.txt" of a working
// directory: a filled-in template when the file is missing; otherwise the output directory
// made, the model geometry from a skeleton and cross sections, and the help files of every
// input. Each step is told in the log "create_simul.log" of the working directory.
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/whole_file.hpp"
#include "core/log/log_file.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/text/text.hpp"
#include "fv1d/creator/sections_file.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"

namespace nolt {

namespace {

constexpr std::string_view control_template =
    "Dirs:\n"
    "output_directory\trelative_path_or_absolute_path\n"
    "Files:\n"
    "generic_file\tsimul_1D_FV\n"
    "skeleton\trelative_path_or_absolute_path to .vec file\n"
    "cross_sections\trelative_path_or_absolute_path to .sxy file\n"
    "Action:\n"
    "generate_tabular_values\t1\n"
    "example_files\t1\n"
    "Options:\n"
    "curvi_Stepsize\t50.\n"
    "curvi_delta\t0.0\n"
    "nb_rel_tv\t4\tnumber of relation 3 = h-s-p, 4 = h-s-p-w\n"
    "dz_min\t0.d0\tmaximal step in tabulated relation\n"
    "vertical_walls\t0.d0\theigth of the vertical walls above the last vertice\n";

// The inputs that get a help file, in the order they are written; the blank entry is the
// general help.
constexpr std::array<std::string_view, 19> help_extensions = {
    ".vecz", ".cl",   ".gtv",     ".ptv", ".qini", ".hini",  ".zini", ".aini",  ".infil", ".inf",
    ".rough", ".lengths", ".cvg", ".top", ".width", "",      ".param", ".banks", ".diam"};

bool switch_on(DYNAMIC_LIST_OF_GROUP& set, std::string_view key) {
  std::string value;
  set.get_text_parameter(key, "action", value);
  return clean_text(value) == "1";
}

}  // namespace

void NETWORK_1D_FV_PW::create_simul_1d_fv(std::string_view working_directory) {
  LOG_FILE creation_log;
  creation_log.open_log_file(join_path(working_directory, "create_simul"), 0);
  const auto say = [&](std::string_view message) { creation_log.write_to_file(message); };
  // 2. The control file, or its template.
  const std::string control = join_path(working_directory, "create_simul.txt");
  if (!file_exists(control)) {
    if (!write_whole_file(control, control_template)) stop("Error writing file: " + control, &creation_log);
    creation_log.write_stop_block("Missing create_simul.txt --> fill in");
    creation_log.close_log_file();
    return;
  }
  // A file without a group header holds no group: the fresh set keeps no group storage.
  DYNAMIC_LIST_OF_GROUP set;
  set.read_parameters_from_file(control);
  if (set.in_use() < 1)
    creation_log.write_stop_block("Empty file create_simul.txt --> fill in");
  // 3, 4. The output directory, made with its parents when missing.
  std::string output;
  set.get_text_parameter("output_directory", "dirs", output);
  if (output.empty()) creation_log.write_stop_block("Bad or missing output_directory");
  say("Validation of output directory");
  std::string folder(trim_trailing_blanks(output));
  const int32_t status = folder.empty() ? -1 : make_folder_tree(folder, true);
  if (status == -1) creation_log.write_stop_block("Can not create output_directory");
  if (status == 0) say("The output_directory already exists");
  if (status == 2) say("Creation of the output_directory");
  const bool usable = status == 0 || status == 2;
  // 5. The generic name.
  std::string generic;
  set.get_text_parameter("generic_file", "files", generic);
  // 6. Geometry and tabulated sections.
  if (switch_on(set, "generate_tabular_values")) {
    std::string skeleton_file, sections_file;
    set.get_text_parameter("skeleton", "files", skeleton_file);
    set.get_text_parameter("cross_sections", "files", sections_file);
    double step = 0.0, delta = 0.0, walls = 0.0, dz_min = 0.0;
    int32_t relations = 0;
    set.get_double_parameter("curvi_Stepsize", "options", step);
    set.get_double_parameter("curvi_delta", "options", delta);
    set.get_double_parameter("vertical_walls", "options", walls);
    set.get_double_parameter("dz_min", "options", dz_min);
    set.get_integer_parameter("nb_rel_tv", "options", relations);
    // The step is a finite length above 0, and the relations hold the depth, area and
    // perimeter (3) or those and the width (4, also taken for 0, an absent key): the builder
    // is given no other option.
    const bool good_step = step > 0.0 && std::isfinite(step);
    const bool good_relations = relations == 0 || relations == 3 || relations == 4;
    if (!skeleton_file.empty() && !sections_file.empty() && good_step && good_relations) {
      const bool has_skeleton = file_exists(skeleton_file);
      const bool has_sections = file_exists(sections_file);
      if (!has_skeleton) creation_log.write_stop_block("Missing file " + skeleton_file);
      if (!has_sections) creation_log.write_stop_block("Missing file " + sections_file);
      if (has_skeleton && has_sections && usable) {
        say("Computation of tabular values and vecz");
        if (const CREATOR_SECTIONS_FILE set_sections_file = creator_sections_file()) {
          set_sections_file(folder, generic, sections_file, skeleton_file, step, delta, relations,
                            dz_min, walls);
        } else {
          creation_log.write_stop_block(
              "The cross sections of the model geometry are not installed in this library");
        }
      }
    } else {
      creation_log.write_warning_block("Error in computation of tabular values and vecz");
      if (skeleton_file.empty()) say("Missing skeleton in Files:");
      if (sections_file.empty()) say("Missing cross_sections in Files:");
      if (!good_step) say("Bad or missing step size in Options:");
      if (!good_relations)
        say("Bad nb_rel_tv in Options: " + std::to_string(relations) + " in " + control +
            ", where 3 (h-s-p) or 4 (h-s-p-w) relations are tabulated");
    }
  }
  // 7. Help files.
  if (switch_on(set, "example_files") && usable) {
    std::string help = folder + "/helpme";
    make_folder_tree(help, true);
    const std::string base = help + "/" + std::string(trim_trailing_blanks(generic));
    for (std::string_view extension : help_extensions)
      write_model_help_file_1d(base, fit_text(extension, 8));
  }
  creation_log.close_log_file();
}

}  // namespace nolt
