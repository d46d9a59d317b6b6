// The control file of the 1D simulation creator ("create_simul.txt"): one input cut into the
// control file, the skeleton "axis.vec" and the cross sections "sections.sxy" it may name, run
// by the creator with the cross-section set installed as the libraries install it (output
// folder, model geometry, help files). The creator takes its paths from the current folder:
// the program works in its private folder, and the control file's path separators and parent
// steps are turned into plain characters, so that every folder and file it makes stays there.

#include <filesystem>
#include <string>

#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fv1d/creator/sections_file.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "geometry/sections/cross_sections.hpp"
#include "geometry/sections/cross_sections_test_support.hpp"

namespace nolt::fuzz {

namespace {

// The control file with no way out of the private folder: no separator, no "..", no "~".
std::string kept_in_folder(std::string_view text) {
  std::string kept(text);
  for (char& c : kept)
    if (c == '/' || c == '\\' || c == '~') c = '_';
  for (size_t at = kept.find(".."); at != std::string::npos; at = kept.find("..", at))
    kept[at + 1] = '_';
  return kept;
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  static const bool in_folder = [] {
    std::filesystem::current_path(scratch_folder());
    install_creator_sections_file(&set_sections_file_of_default_set);
    return true;
  }();
  (void)in_folder;
  const std::vector<std::string_view> parts = split_parts(bytes, 3);
  if (!parts[0].empty()) write_scratch_file("create_simul.txt", kept_in_folder(parts[0]));
  if (!parts[1].empty()) write_scratch_file("axis.vec", parts[1]);
  if (!parts[2].empty()) write_scratch_file("sections.sxy", parts[2]);
  NETWORK_1D_FV_PW creator;
  creator.create_simul_1d_fv(scratch_folder());
}

std::vector<std::string> fuzz_seeds() {
  const std::string control =
      "Dirs:\noutput_directory\tout\nFiles:\ngeneric_file\triver\nskeleton\taxis.vec\n"
      "cross_sections\tsections.sxy\nAction:\ngenerate_tabular_values\t1\nexample_files\t1\n"
      "Options:\ncurvi_Stepsize\t50.\ncurvi_delta\t0.0\nnb_rel_tv\t4\ndz_min\t0.d0\n"
      "vertical_walls\t0.d0\n";
  // The axis of 300 m and two surveyed trapezoids, as written by the cross-section set.
  clear_scratch_folder();
  const std::string axis = scratch_folder() + "seed_axis.vec";
  const std::string sections = scratch_folder() + "seed_sections.sxy";
  test::write_axis(axis, 300.0);
  test::write_sections(sections, {test::trapezoid(20, 1, 200, no_bank_value, 6.2),
                                  test::trapezoid(10, 2, 100, 3.5, 4.2)});
  std::string axis_text, sections_text;
  read_whole_file(axis, axis_text);
  read_whole_file(sections, sections_text);
  clear_scratch_folder();
  return {
      join_parts({control, axis_text, sections_text}),
      join_parts({"Dirs:\noutput_directory\tout\nFiles:\ngeneric_file\tr\nAction:\n"
                  "example_files\t1\n",
                  "", ""}),
      join_parts({"Dirs:\noutput_directory\ta_b\nFiles:\ngeneric_file\tr\nskeleton\taxis.vec\n"
                  "cross_sections\tsections.sxy\nAction:\ngenerate_tabular_values\t1\n"
                  "Options:\ncurvi_Stepsize\t25.\nnb_rel_tv\t3\nvertical_walls\t1.5\n",
                  axis_text, sections_text}),
      join_parts({"", "", ""}),
      join_parts({"Options:\nnb_rel_tv\t7\ncurvi_Stepsize\t-1\n", "", ""}),
  };
}

}  // namespace nolt::fuzz
