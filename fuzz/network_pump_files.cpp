// A pump's files through the import driver: its curve and pattern tables, the coefficient file
// and its type, and the bounds of its operating range and of a pipe's roughness, whose contents
// are the input, on a directory of one pipe and one pump between two tanks.

#include <filesystem>
#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "network/import/pipe_network_import.hpp"

namespace nolt::fuzz {
namespace {

const std::string vector_style =
    "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
    "\"...\",5,0.0,0.0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n";

}  // namespace

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const auto parts = split_parts(bytes, 6);
  std::filesystem::create_directories(scratch_folder() + "Network_Vectors");
  write_scratch_file("Network_Vectors.vecz", "0.0 0.0\n2\npipes\n1\nP\n2\n0 0 20\n100 0 5\n" +
                                                 vector_style + "pumps\n1\nU\n2\n100 0 5\n200 0 0\n" +
                                                 vector_style);
  write_scratch_file("Reservoirs.vecr", "2\n0.0,0.0,20.0,R1\n200.0,0.0,0.0,R2\n");
  write_scratch_file("Extra_data_Junctions.jun", "1\n100.0,0.0,5.0,J1\n");
  write_scratch_file("Network_Vectors/Pump_Curve.S", "2,1,U.pcrv\n");
  write_scratch_file("Network_Vectors/Pattern_Pump_Curve.S", "2,1,U.ptrn\n");
  write_scratch_file("Network_Vectors/U.pcrv", parts[0]);
  write_scratch_file("Network_Vectors/U.ptrn", parts[1]);
  write_scratch_file("Network_Vectors/Coeff_Pumps.coef", parts[2]);
  write_scratch_file("Network_Vectors/Pump_Type.I", parts[3]);
  write_scratch_file("Network_Vectors/Pump_IntDo.D", parts[4]);
  write_scratch_file("Network_Vectors/RBDo_Opti.D", parts[5]);
  NETWORK_BERNOULLI network;
  std::string directory = scratch_folder();
  import_pipe_network(network, directory);
}

std::vector<std::string> fuzz_seeds() {
  return {
      join_parts({"3\n0 20\n30 16\n60 8\n", "2\n0 1\n3600 0.5\n", "", "2,1,2\n", "2,1,0.5\n",
                  "1,1,0.001\n"}),
      join_parts({"4\n0 20\n20 18\n40 14\n60 8\n", "1\n0 1\n", "U\n3\n20.0\n0.0\n-0.01\n",
                  "2,1,1\n", "2,1,2.5\n", "1,1,-1\n"}),
      join_parts({"3\n0 0\n30 -4\n60 -10\n", "", "", "", "", ""}),
      join_parts({"", "", "", "", "", ""}),
  };
}

}  // namespace nolt::fuzz
