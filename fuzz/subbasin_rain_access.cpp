// The access of a sub-basin to the whole basin's rain zones once the whole-basin preparation
// is done: the gauges' balance file ("data/Bilan_Phor.txt", its two counts), the scenario ids
// ("Whole_basin/unique.txt") with the zones of scenario 10 ("Whole_basin/Rain_basin_geom_10.vec"),
// then, for a radar source without the whole-basin preparation, the basin's rain geometry
// ("Whole_basin/Rain_basin_geom.vec", zones numbered by their names), on a sub-basin of
// 4 x 3 cells of 10 m whose extent marks its cells. The access files are written into the
// sub-basin's folder.

#include <filesystem>
#include <memory>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/inputs/inputs_test_support.hpp"
#include "hydrology/models/setup/distributed_initialisation.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  work_in_scratch_folder();
  const auto parts = split_parts(bytes, 4);
  VariantScope scope(LibraryVariant::nolt_hydrology);
  ConsoleCapture quiet;
  std::filesystem::create_directories("data");
  std::filesystem::create_directories("Whole_basin");
  DISTRIBUTED_HYDRO_MODEL model;
  model.directory = "./";
  model.nb_subbasins = 1;
  model.subbasin_models.allocate(1);
  model.subbasin_models(1) = std::make_unique<HYDRO_MODEL>();
  test::make_input_sub_basin(*model.subbasin_models(1), 1, 4, 3, 10.0, 0.0, 0.0,
                             [](int32_t i, int32_t) { return i <= 2 ? 1.0f : 0.0f; });
  if (!parts[0].empty()) write_scratch_file("data/Bilan_Phor.txt", parts[0]);
  if (!parts[1].empty()) write_scratch_file("Whole_basin/unique.txt", parts[1]);
  if (!parts[2].empty()) write_scratch_file("Whole_basin/Rain_basin_geom_10.vec", parts[2]);
  if (!parts[3].empty()) write_scratch_file("Whole_basin/Rain_basin_geom.vec", parts[3]);
  try {
    model.prepare_sub_basin_rain_access("data", "Whole_basin");
  } catch (const ProcessStop&) {
  }
  model.source_type = 2;
  model.whole_basin_preprocessing = 0;
  model.subbasin_preprocessing = 1;
  DISTRIBUTED_INITIALISATION init;
  prepare_meteorological_inputs(model, init);
}

std::vector<std::string> fuzz_seeds() {
  const std::string attributes =
      "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
      "\"...\",5,0.0,0.0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n";
  const std::string two = "0 0\n2\n6526\n1\nr\n5\n0 0\n20 0\n20 30\n0 30\n0 0\n" + attributes +
                          "7000\n1\nr\n5\n20 0\n40 0\n40 30\n20 30\n20 0\n" + attributes;
  const std::string named = "0 0\n2\nzone_12\n1\nr\n4\n0 0\n20 0\n20 30\n0 30\n" + attributes +
                            "other\n1\nr\n4\n50 50\n60 50\n60 60\n50 60\n" + attributes;
  return {join_parts({"6\n3\n6526 7000 8000\n", "2\n0\n10\n", two, named}),
          join_parts({"6\n3\n", "1 10\n", two, "0 0\n0\n"}),
          join_parts({"", "", "", named})};
}

}  // namespace nolt::fuzz
