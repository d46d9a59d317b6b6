// The control file of the 1D simulation creator ("create_simul.txt"): one input cut into the
// control file, the skeleton "axis.vec" and the cross sections "sections.sxy" it may name, run
// by the creator with the cross-section set installed as the libraries install it (output
// folder, model geometry, help files). The creator takes its paths from the current folder:
// the program works in its private folder, and the control file's path separators and parent
// steps are turned into plain characters, so that every folder and file it makes stays there.
// The points of the resampled axis grow with its length over the step, the rows of the relation
// tables with the sections' heights over the depth step: only geometries that a test case
// would hold are built.

#include <cmath>
#include <filesystem>
#include <string>

#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/params/generic_parameters.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fv1d/creator/sections_file.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "geometry/sections/cross_sections.hpp"
#include "geometry/sections/cross_sections_test_support.hpp"

namespace nolt::fuzz {

namespace {

// The points of the resampled axis (its length over the control file's step) and the rows of
// the stepped relation tables (each section's height over "dz_min"), as far as the files can
// be read.
double points_to_build(const std::string& control, const std::string& axis,
                       const std::string& sections) {
  DYNAMIC_LIST_OF_GROUP set;
  double step = 0.0, dz = 0.0, points = 0.0;
  try {
    set.read_parameters_from_file(control);
    set.get_double_parameter("curvi_Stepsize", "options", step);
    set.get_double_parameter("dz_min", "options", dz);
  } catch (const ProcessStop&) {
    return 0.0;
  }
  try {
    ZONES skeleton;
    skeleton.read_zones_file(axis);
    double length = 0.0;
    for (int32_t iz = 1; iz <= skeleton.zones.count; ++iz) {
      ZONE& zone = skeleton.zones.zone(iz);
      for (int32_t iv = 1; iv <= zone.vectors.count; ++iv) {
        const VECTOR& v = zone.vectors.vector(iv);
        for (const SEGMENT_PTR* r = v.first_segment; r != nullptr && r != v.last_segment; r = r->next) {
          const VERTEX& p = *r->vertex;
          const VERTEX& q = *r->next->vertex;
          length += std::hypot(std::hypot(q.x - p.x, q.y - p.y), q.z - p.z);
        }
      }
    }
    if (step > 0.0) points += length / step;
  } catch (const ProcessStop&) {
  }
  try {
    CROSS_SECTIONS read;
    read.read_cross_sections(sections);
    for (int32_t iz = 1; iz <= read.zones.count && dz > 0.0; ++iz) {
      ZONE& zone = read.zones.zone(iz);
      for (int32_t iv = 1; iv <= zone.vectors.count; ++iv) {
        double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
        zone.vectors.vector(iv).get_vector_bounds(xmin, xmax, ymin, ymax);
        points += (ymax - ymin) / dz;
      }
    }
  } catch (const ProcessStop&) {
  }
  return points;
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
  if (!parts[0].empty() &&
      points_to_build(scratch_folder() + "create_simul.txt", scratch_folder() + "axis.vec",
                      scratch_folder() + "sections.sxy") > 1e5)
    return;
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
