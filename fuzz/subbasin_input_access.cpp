// A sub-basin's access to the meteorological inputs of the whole basin: its rain and
// evaporation access files ("Subbasin_1/simul_rain_access.infil" and "_evap_access.infil": a
// count, then the quoted series file of each zone), the zones' polygons
// ("Subbasin_1/simul_geom.vec") and a series file of the whole-basin folder
// ("Whole_basin/12rain.hyeto"), on a sub-basin of 4 x 3 cells of 10 m whose extent marks its
// cells. The access is prepared, then the rain and evaporation fields are updated at 1 h;
// then a second sub-basin model writes its lumped inputs over the hourly steps of 10 h.

#include <filesystem>
#include <string>

#include "core/variant/library_variant.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/models/inputs/input_access.hpp"
#include "hydrology/models/inputs/inputs_test_support.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  work_in_scratch_folder();
  const auto parts = split_parts(bytes, 4);
  VariantScope scope(LibraryVariant::nolt_hydrology);
  HYDRO_MODEL parent;
  parent.directory = "./";
  std::filesystem::create_directories("Whole_basin");
  HYDRO_MODEL m;
  test::make_input_sub_basin(m, 1, 4, 3, 10.0, 0.0, 0.0, [](int32_t i, int32_t) {
    return i <= 2 ? 1.0f : i == 3 ? 2.0f : 0.0f;
  });
  m.parent_model = &parent;
  INTERVAL all;
  all.begin.seconds_since_1970 = 0;
  all.end.seconds_since_1970 = 36000;
  m.simulation_intervals.add_interval(all);
  if (!parts[0].empty()) write_scratch_file("Subbasin_1/simul_rain_access.infil", parts[0]);
  if (!parts[1].empty()) write_scratch_file("Subbasin_1/simul_evap_access.infil", parts[1]);
  if (!parts[2].empty()) write_scratch_file("Subbasin_1/simul_geom.vec", parts[2]);
  if (!parts[3].empty()) write_scratch_file("Whole_basin/12rain.hyeto", parts[3]);
  m.install_input_updaters_hydro_model(3);
  m.prepare_input_access_hydro_model();
  m.current_time = 3600.0;
  m.rain_updater(m);
  m.evaporation_updater(m);
  // The same access read again by the lumped inputs, written as the sub-basin's series.
  HYDRO_MODEL lumped;
  test::make_input_sub_basin(lumped, 1, 4, 3, 10.0, 0.0, 0.0, [](int32_t i, int32_t) {
    return i <= 2 ? 1.0f : i == 3 ? 2.0f : 0.0f;
  });
  lumped.parent_model = &parent;
  lumped.simulation_intervals.add_interval(all);
  lumped.install_input_updaters_hydro_model(3);
  lumped.write_lumped_inputs_hydro_model();
}

std::vector<std::string> fuzz_seeds() {
  const std::string attributes =
      "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
      "\"...\",5,0.0,0.0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n";
  const std::string two = "0 0\n2\n12\n1\nr\n5\n0 0\n20 0\n20 30\n0 30\n0 0\n" + attributes +
                          "7\n1\nr\n5\n20 0\n40 0\n40 30\n20 30\n20 0\n" + attributes;
  return {
      join_parts({"       2\n\"../Whole_basin/12rain.hyeto\"\n\"../Whole_basin/12rain.hyeto\"\n",
                  "       1\n\"../Whole_basin/12rain.hyeto\"\n", two,
                  "2\n0 2e-06\n36000 2e-06\n"}),
      join_parts({"0\n", "0\n", "0 0\n0\n", ""}),
      join_parts({"       1\n\"../Whole_basin/12rain.hyeto\"\n", "0\n", two, "0\n"}),
  };
}

}  // namespace nolt::fuzz
