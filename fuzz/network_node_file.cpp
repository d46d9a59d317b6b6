// Node files of a network directory (".vecr", ".jun") and its fixed-vector list: a reservoir
// file and a junction file read into the two node lists, checked for nodes at the same place
// and named onto a small chain of pipes; then "Network_Vectors/Fixed_Vec.FV".

#include <filesystem>
#include <string>

#include "core/containers/text_table.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "network/import/name_transfer.hpp"
#include "network/import/node_import.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const auto parts = split_parts(bytes, 3);
  const std::string reservoirs = write_scratch_file("Reservoirs.vecr", parts[0]);
  const std::string junctions = write_scratch_file("Extra_data_Junctions.jun", parts[1]);
  std::filesystem::create_directories(scratch_folder() + "Network_Vectors");
  write_scratch_file("Network_Vectors/Fixed_Vec.FV", parts[2]);

  DYNAMIC_SET_OF_VERTEX_WITH_VALUES nodes;
  nodes.init_vertex_with_values_list_set(1);
  nodes.add_vertex_with_values_list_to_set();
  nodes.add_vertex_with_values_list_to_set();
  read_node_file(nodes.members(1), reservoirs, "reservoir", "bottom");
  read_node_file(nodes.members(2), junctions, "junction", "ground");
  check_duplicate_node_coordinates(nodes);

  // Two pipes whose ends the nodes may or may not name.
  TREE_ZONES pipes;
  auto* zone = new ZONE;
  zone->position = 1;
  zone->parent = &pipes;
  pipes.zones.add_zone_to_list(zone);
  for (const double x : {0.0, 1.0}) {
    auto* v = new VECTOR;
    v->add_point_to_vector(x, 0.0, 1.0);
    v->add_point_to_vector(x + 1.0, 0.0, 1.0 - x);
    v->parent_zone = zone;
    zone->vectors.add_vector_to_list(v);
  }
  pipes.build_tree_network();
  Array1<int32_t> zones, lists, markers;
  transfer_element_names(pipes, nodes, zones, lists, &markers);

  DYNAMIC_LIST_OF_CHARACTER fixed;
  read_fixed_vectors(fixed, scratch_folder());
}

std::vector<std::string> fuzz_seeds() {
  return {join_parts({"2\n0.0,0.0,0.0,R1\n2.0,0.0,0.0,R2\n", "2\n1.0,0.0,J1\n1.0,0.0,J1bis\n",
                      "2\nP1\nP2\n"}),
          join_parts({"1\n1.5,2.5\n\n3,4,X\n", "1\n1,2,3,4,5,6\n", "9\nA\n"})};
}

}  // namespace nolt::fuzz
