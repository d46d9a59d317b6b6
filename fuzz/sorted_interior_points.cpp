// The sorted interior points file of a distributed model: a header line, then one line of an
// interior-point number and a sorted sub-basin number per sub-basin. The first part of the
// input gives the number of sub-basins (its first byte modulo 8), the second the file; the
// file is read for the computed sub-basins (every compute-all mode) and for the outlets.

#include <array>
#include <memory>

#include "core/console/stop.hpp"
#include "core/params/generic_parameters.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 2);
  const int32_t n = parts[0].empty() ? 3 : static_cast<unsigned char>(parts[0][0]) % 8;
  const std::string name = write_scratch_file("dm_sorted_interior_points.txt", parts[1]);
  DISTRIBUTED_HYDRO_MODEL model;
  model.simulation_path =
      name.substr(0, name.size() - std::string("_sorted_interior_points.txt").size());
  model.nb_subbasins = n;
  model.subbasin_models.allocate(n);
  for (int32_t s = 1; s <= n; ++s) model.subbasin_models(s) = std::make_unique<HYDRO_MODEL>();
  DYNAMIC_LIST_OF_GROUP set;
  set.init_parameter_groups();
  for (const int32_t mode : {0, -1, 2}) {
    model.computation_order.init_list_of_integer();
    try {
      model.read_sorted_interior_points(set, mode);
    } catch (const ProcessStop&) {
    }
  }
  Array1<std::array<double, 2>> points(4);
  try {
    model.save_outlet_coordinates_distributed_hydro_model(points, 1.0, 2.0);
  } catch (const ProcessStop&) {
  }
}

std::vector<std::string> fuzz_seeds() {
  return {join_parts({"\x03",
                      ".param num\tSorted num\n           1\t           1\n"
                      "           3\t           2\n           2\t           3\n"}),
          join_parts({"\x02", ".param num\tSorted num\n1 1\n"}),
          join_parts({"\x04", "header\n4 2\n1 1\n2 4\n3 3\n5 5\n"}), join_parts({"\x01", ""})};
}

}  // namespace nolt::fuzz
