// The node folders of a network directory through the import: the tank data and exchanges of
// "Reservoirs" and the meter pair of "Extra_data_Junctions" are the input, beside a fixed
// two-reservoir network with two patterns.

#include <filesystem>
#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "network/import/pipe_network_import.hpp"

namespace nolt::fuzz {

namespace {

const std::string vector_style =
    "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
    "\"...\",5,0.0,0.0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n";

void write_network() {
  namespace fs = std::filesystem;
  for (const char* sub : {"Reservoirs", "Extra_data_Junctions", "Patterns/Day,2",
                          "Patterns/Other,2"}) {
    fs::create_directories(scratch_folder() + sub);
  }
  write_scratch_file("Network_Vectors.vecz",
                     "0.0 0.0\n1\npipes\n2\nA\n2\n0 0 20\n100 0 5\n" + vector_style +
                         "B\n2\n100 0 5\n200 0 0\n" + vector_style);
  write_scratch_file("Reservoirs.vecr", "2\n0.0,0.0,20.0,R1\n200.0,0.0,0.0,R2\n");
  write_scratch_file("Extra_data_Junctions.jun", "1\n100.0,0.0,5.0,J1\n");
  for (const char* p : {"Patterns/Day,2/", "Patterns/Other,2/"}) {
    write_scratch_file(std::string(p) + "Prtn_Link.I", "1,day.prrn\n");
    write_scratch_file(std::string(p) + "day.prrn", "2\n0 -1e-5\n3600 -2e-5\n");
  }
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  write_network();
  const auto parts = split_parts(bytes, 6);
  write_scratch_file("Reservoirs/Section.D", parts[0]);
  write_scratch_file("Reservoirs/Initial_H.D", parts[1]);
  write_scratch_file("Reservoirs/MultExchanges.S", parts[2]);
  write_scratch_file("Extra_data_Junctions/ConsMeters.I", parts[3]);
  write_scratch_file("Extra_data_Junctions/BC_Water_Exchanges.S", parts[4]);
  write_scratch_file("Extra_data_Junctions/Minimum_H.D", parts[5]);
  NETWORK_BERNOULLI network;
  std::string directory = scratch_folder();
  import_pipe_network(network, directory);
}

std::vector<std::string> fuzz_seeds() {
  return {
      join_parts({"2\nR1,100\nR2,50.5\n", "2\nR1,3\nR2,0\n", "2\nR1,Day.prrn,2\nR2,Other\n",
                  "2\nJ1,4.0\nJ1,2\n", "2\nJ1,Day.prrn\nJ1,Other\n", "1\nJ1,25\n"}),
      join_parts({"1\nR3,1\n", "x\n", "3\nR1,,Day\n,R2,Nowhere,1\n", "2\nJ9,1\n",
                  "3\nJ1,Day\nJ1,Day\nJ1,Other\n", ""}),
      join_parts({"", "", "", "", "", ""}),
  };
}

}  // namespace nolt::fuzz
