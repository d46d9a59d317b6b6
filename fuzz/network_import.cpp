// A whole network directory through the import driver: the vector file, the two node files,
// two attribute files of the vector file's folder and the pipes' first values, whose contents
// are the input; the import reads them as it reads a directory prepared elsewhere.

#include <filesystem>
#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "network/import/pipe_network_import.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const auto parts = split_parts(bytes, 6);
  std::filesystem::create_directories(scratch_folder() + "Network_Vectors");
  write_scratch_file("Network_Vectors.vecz", parts[0]);
  write_scratch_file("Reservoirs.vecr", parts[1]);
  write_scratch_file("Extra_data_Junctions.jun", parts[2]);
  write_scratch_file("Network_Vectors/Diameter.D", parts[3]);
  write_scratch_file("Network_Vectors/Rgh_Opti.I", parts[4]);
  write_scratch_file("Network_Vectors/PIPE_FIRST_DIS.pidb", parts[5]);
  NETWORK_BERNOULLI network;
  std::string directory = scratch_folder();
  import_pipe_network(network, directory);
}

std::vector<std::string> fuzz_seeds() {
  const std::string vector_style =
      "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
      "\"...\",5,0.0,0.0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n";
  const std::string vectors = "0.0 0.0\n1\npipes\n2\nA\n2\n0 0 20\n100 0 5\n" + vector_style +
                              "B\n2\n100 0 5\n200 0 0\n" + vector_style;
  return {
      join_parts({vectors, "2\n0.0,0.0,20.0,R1\n200.0,0.0,0.0,R2\n", "1\n100.0,0.0,5.0,J1\n",
                  "1,1,0.05\n1,2,0.04\n", "1,1,3\n1,2,-2\n", "1,1,A\n0.02\n"}),
      join_parts({vectors, "1\n0,0,R1\n", "", "1,9,0.05\n", "1,1,X\n", "1,2\n"}),
      join_parts({"", "", "", "", "", ""}),
  };
}

}  // namespace nolt::fuzz
