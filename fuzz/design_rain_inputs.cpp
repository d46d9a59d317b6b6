// The design-storm inputs of a distributed hydrological model: the model's parameter file (its
// group "Municipality QDF": file names, return period, symmetry, value kind, total duration),
// the quantity-duration-frequency control file "qdf/pluvio.ini" with the data table it names
// and the file matching the municipality outlines to their codes, over two municipality
// outlines (a shapefile written by the program) that reach the basin grid of 10 x 10 cells of
// 10 m: one storm series per municipality written into the whole-basin folder.

#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/inputs/inputs_test_support.hpp"
#include "hydrology/models/setup/distributed_initialisation.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  work_in_scratch_folder();
  const auto parts = split_parts(bytes, 4);
  std::filesystem::create_directories(scratch_folder() + "qdf");
  std::filesystem::create_directories(scratch_folder() + "Whole_basin");
  {
    ZONES shapes;
    test::add_rectangle_zones(shapes, {{{0, 0, 50, 50}}, {{50, 0, 100, 50}}});
    export_zones_to_shapefile(shapes, "qdf/PDS__COMMUNES");
  }
  const std::string file = write_scratch_file("Main_model.param", parts[0]);
  if (!parts[1].empty()) write_scratch_file("qdf/pluvio.ini", parts[1]);
  if (!parts[2].empty()) write_scratch_file("qdf/table.txt", parts[2]);
  if (!parts[3].empty()) write_scratch_file("qdf/matching.txt", parts[3]);
  DISTRIBUTED_HYDRO_MODEL model;
  model.directory = "./";
  model.nbx = model.nby = 10;
  model.dx = model.dy = 10.0;
  model.start_date.seconds_since_1970 = 1000000;
  model.default_parameters.init_parameter_groups();
  model.default_parameters.read_parameters_from_file(file);
  DISTRIBUTED_INITIALISATION init;
  init.qdf_directory = "qdf";
  init.qdf_pluvio_filename = "pluvio.ini";
  init.qdf_matching_filename = "matching.txt";
  read_fallback_values(model, init);
  std::unique_ptr<ZONES> basin;
  Array1<int32_t> ids;
  DYNAMIC_LIST_OF_INTEGER sources;
  model.prepare_design_rain_inputs("qdf", init.qdf_pluvio_filename, "Whole_basin",
                                   init.qdf_matching_filename, init.qdf_max_time,
                                   init.qdf_symmetry_coefficient, init.qdf_value,
                                   init.qdf_return_period, basin, ids, sources);
}

std::vector<std::string> fuzz_seeds() {
  const std::string main =
      " Municipality QDF :\nPluvio Filename\tpluvio.ini\nMatching Filename\tmatching.txt\n"
      "Return period\t10\nSymmetry coefficient\t0.5\nValue\t1\nMax time\t3599\n";
  const std::string ini = "\"table.txt\"  data table\n4\n8 columns\n\n2\n3\n10\n100\n";
  const std::string table =
      "101 600 10 1 2 0 0 0\n101 3600 30 3 4 0 0 0\n"
      "102 600 12 1 1 15 2 2\n102 3600 36 5 5 45 6 6\n";
  return {
      join_parts({main, ini, table, "102\n101\n"}),
      join_parts({" Municipality QDF :\nReturn period\t100\nSymmetry coefficient\t0\n"
                  "Max time\t86400\n",
                  ini, table, "101\n102\n"}),
      join_parts({"", ini, table, "102\n"}),
      join_parts({main, "\"table.txt\"\n6\n8\n\n2\n3\n10\n100\n",
                  table + "103 600 12 1 1 15 2 2\n103 3600 36 5 5 45 6 6\n", "102\n101\n999\n"}),
  };
}

}  // namespace nolt::fuzz
