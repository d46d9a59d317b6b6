// The per-element files of a network's element folder through one entry: first values (in
// element and in average mode, and the valves' two series), the valve and weir coefficient
// files and the two pump coefficient files, on a small network of two elements per kind.

#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "network/input/element_files.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const auto parts = split_parts(bytes, 5);
  const std::string first = write_scratch_file("PIPE_FIRST_DIS.pidb", parts[0]);
  const std::string valve = write_scratch_file("VALVE_COEF.vaco", parts[1]);
  const std::string weir = write_scratch_file("K_Coeff.kcd", parts[2]);
  const std::string pump = write_scratch_file("Coeff_Pumps.coef", parts[3]);
  const std::string turbine = write_scratch_file("Pu_Tu_coeff.tcef", parts[4]);

  ZONES vectors;
  for (int32_t z = 1; z <= 4; ++z) {
    auto* zone = new ZONE;
    zone->position = z;
    zone->parent = &vectors;
    vectors.zones.add_zone_to_list(zone);
    for (int32_t p = 1; p <= 2; ++p) {
      auto* v = new VECTOR;
      v->level = 3 - p;
      zone->vectors.add_vector_to_list(v);
    }
  }
  NETWORK_BERNOULLI network;
  network.reset_network_lists();
  network.used_step_count = 3;
  network.n_saved_steps = 4;
  network.allocate_network_elements(2, 0, 2, 2, 0, 2, 0, std::nullopt, nullptr, nullptr,
                                    std::nullopt, std::nullopt, std::nullopt, 2);
  network.pumps(1).name = "PA";
  network.pumps(2).name = "PB";
  network.pumps(1).head_coefficients.allocate(2);  // an allocated series keeps its size

  for (const int32_t kind : {1, 2, 3, 4}) read_element_first_values(network, vectors, first, kind);
  read_element_first_values(network, vectors, first, 3, nullptr, 1);
  read_element_first_values(network, vectors, first, 3, nullptr, 2);
  Array1<DYNAMIC_LIST_OF_DOUBLE> averages(4);
  for (int32_t z = 1; z <= 4; ++z) {
    averages(z).init_list_of_double();
    averages(z).add_to_list_of_double(0.0);
  }
  read_element_first_values(network, vectors, first, 1, &averages);
  read_valve_coefficient_file(network, vectors, valve);
  read_weir_coefficient_file(network, weir);
  read_pump_coefficient_file(network, pump);
  read_pump_turbine_coefficient_file(network, vectors, turbine);
  VALVE v;
  parse_closed_valve_text(v, parts[2].substr(0, 255));
}

std::vector<std::string> fuzz_seeds() {
  return {join_parts({"1,1,P1\n0.1\n0.2\n0.3\n9\n1,2\n1\n2\n3\n4\n", "3,1,V1\n2\n0.7\n1.3\n",
                      "4,1,0.5,1.2\n", "PA\n3\n1\n2\n3\nPB\n1\n5\n",
                      "2,1,PA\n0.1,0.2\n0.3,0.4\n2,1,3,0\n1\n2\n3\n4\n5\n6\n"}),
          join_parts({"x\n1,0\n1\n", "3,9,V\n-1\n", "OC30", "PA\n,\n", "1\n"})};
}

}  // namespace nolt::fuzz
