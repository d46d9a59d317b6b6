// Name-list files of a network directory: the meter, exchange and merged-chamber files of
// "Extra_data_Junctions" read alone, then together into the per-junction sets, and the meter
// questions asked of the names they hold.

#include <filesystem>
#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "network/preparation/name_lists.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const auto parts = split_parts(bytes, 3);
  const std::string folder = scratch_folder() + "Extra_data_Junctions/";
  std::filesystem::create_directories(folder);
  write_scratch_file("Extra_data_Junctions/ConsMeters.I", parts[0]);
  write_scratch_file("Extra_data_Junctions/BC_Water_Exchanges.S", parts[1]);
  write_scratch_file("Extra_data_Junctions/SimplChmbrs.spl", parts[2]);

  const NETWORK_BERNOULLI network;
  NAME_LIST_TABLE meters, exchanges, merged;
  int32_t count = 0;
  read_name_list_file(network, folder + "ConsMeters.I", 2, meters, count, true);
  read_name_list_file(network, folder + "BC_Water_Exchanges.S", 2, exchanges, count, false);
  read_name_list_file(network, folder + "SimplChmbrs.spl", 2, merged, count, true);

  DYNAMIC_SET_OF_DOUBLE meter_values, merged_values;
  DYNAMIC_SET_OF_CHARACTER exchange_names, merged_names;
  meter_values.init_set_of_double(20);
  merged_values.init_set_of_double(20);
  exchange_names.init_set_of_character(20);
  merged_names.init_set_of_character(20);
  bool must_read = true;
  NAME_LIST_TABLE asked;
  for (int32_t r = 1; r <= meters.rows && r <= 50; ++r) {
    int32_t entry = 0;
    add_junction_entry(meters.cell(r, 1), meters, merged, exchanges, meter_values,
                       exchange_names, merged_names, merged_values, entry, meters.rows);
    has_no_consumption_meter(meters.cell(r, 1), scratch_folder(), must_read, asked);
  }
  TREE_ZONES no_trees;
  read_junction_extra_data(no_trees, 2, meter_values, exchange_names, merged_names,
                           merged_values, scratch_folder(), "ConsMeters", "BC_Water_Exchanges",
                           "SimplChmbrs");
}

std::vector<std::string> fuzz_seeds() {
  return {join_parts({"3\nJ2,2.0\nJ2,3.0\nJ5,1.0\n", "3\nJ2,Pat_A.prrn\nJ2,Pat_C\nJ5,Pat_A\n",
                      "1\nJ5,C1,0.5\n"}),
          join_parts({"12.7,x\nA,,B\n,A,B\n", "0\n", ""})};
}

}  // namespace nolt::fuzz
