// The "Patterns" folder of a network directory: two groups whose link file and day tables are
// the input (one group chained by its link file, one saved), and the two settings files; then
// the two hourly table files, in both modes.

#include <filesystem>
#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "core/console/stop.hpp"
#include "network/input/demand_patterns.hpp"
#include "network/input/patterns.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const auto parts = split_parts(bytes, 8);
  std::filesystem::create_directories(scratch_folder() + "Patterns/Demand,1");
  std::filesystem::create_directories(scratch_folder() + "Patterns/Saved,Main,2");
  write_scratch_file("Patterns/Demand,1/Prtn_Link.I", parts[0]);
  write_scratch_file("Patterns/Demand,1/Mon.prrn", parts[1]);
  write_scratch_file("Patterns/Demand,1/Tue.vimp", parts[2]);
  write_scratch_file("Patterns/Saved,Main,2/s.prrn", parts[3]);
  write_scratch_file("Patterns/Exchange_var.I", parts[4]);
  write_scratch_file("Patterns/Interpol_exchange.I", parts[5]);
  NETWORK_BERNOULLI network;
  network.directory = scratch_folder();
  network.used_step_count = 4;
  network.solved_by_optimisation = !bytes.empty() && (bytes[0] & 1) == 1;
  allocate_pattern_lists(network, 2, 2);
  read_patterns(network, {!bytes.empty() && (bytes[0] & 2) ? 1 : -1, 1});

  const std::string main = write_scratch_file("main.txt", parts[6]);
  const std::string demand = write_scratch_file("demand.txt", parts[7]);
  Array2<double> hourly_main;
  Array3<double> hourly_demand;
  for (const int32_t mode : {2, 0}) {
    try {
      read_pattern_table(main, demand, hourly_main, hourly_demand, mode);
    } catch (const ProcessStop&) {
    }
  }
}

std::vector<std::string> fuzz_seeds() {
  return {
      join_parts({"1,Mon.prrn\n2,Tue.vimp\n", "3\n0 1.0\n3600 0.8\n7200 0.5\n",
                  "2\n0 0.9\n90000 0.7\n", "1\n0 2.0\n", "Demand,5\nbroken\n", "Demand,2\n",
                  "B1\n   3600.0000   7200.0000    -10.0000 18000000000\n0\n0\n",
                  "T\n3600,7200,-10\n1,2,3\n"}),
      join_parts({"1,Mon.prrn\n1,Tue.vimp\n3,a,b\n", "1\n0 1\n", "1\n0 1 2\n", "", "", ""}),
      join_parts({"", "", "", "", "", ""}),
  };
}

}  // namespace nolt::fuzz
