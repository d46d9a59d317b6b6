// The lists and alternative junction files of the network simplifications: "Unused_M.I" and
// "Unused_MC.I" replayed on a small tree network (rows naming no element skipped), the
// alternative junction files "ConsMet_Alt", "BC_Wtr_Exch_Alt" and "SimplChmbrs_Alt" read in
// their place, and a client-count file read into the elements.

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "network/import/client_counts.hpp"
#include "network/import/meter_redistribution.hpp"
#include "network/import/simplification_fixture.hpp"
#include "network/preparation/clientless_pipes.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const auto parts = split_parts(bytes, 6);
  std::filesystem::create_directories(scratch_folder() + "Extra_data_Junctions");
  write_scratch_file("Unused_M.I", parts[0]);
  write_scratch_file("Unused_MC.I", parts[1]);
  write_scratch_file("Extra_data_Junctions/ConsMet_Alt.I", parts[2]);
  write_scratch_file("Extra_data_Junctions/BC_Wtr_Exch_Alt.S", parts[3]);
  write_scratch_file("Extra_data_Junctions/SimplChmbrs_Alt.spl", parts[4]);
  write_scratch_file("clients.csv", parts[5]);
  ConsoleCapture quiet;
  const std::string dir = scratch_folder();
  {
    TREE_ZONES set;
    test::make_network_vectors(set, test::thirty_pipe_tree(), test::two_sources());
    switch_off_clientless_pipes(set, dir);
  }
  {
    TREE_ZONES set;
    test::make_network_vectors(set, test::thirty_pipe_tree(), test::two_sources());
    JUNCTION_EXTRA_DATA data;
    std::vector<double> thresholds, fractions;
    int32_t minimum = 3;
    build_meter_exchange_files(set, dir + "clients.csv", thresholds, minimum, fractions, data, dir,
                               1, "X", "X", 0);
  }
}

std::vector<std::string> fuzz_seeds() {
  return {join_parts({"2\n1,3\n1,30\n", "3\n1,20\n1,19\n9,9\n", "2\n J4_5,2.5\n J8_1,1.0\n",
                      "2\n J4_5,Pat_A\n J8_1,Pat_B.prrn\n", "1\n J4_5,J4_4,0.0\n",
                      "T1,pipe,30\nB1_1,pipe, 12\n,B2_1,x,4\n"}),
          join_parts({"0\n", "0\n", "", "", "", "B4_5,pipe,1\nB4_4,,3\n"})};
}

}  // namespace nolt::fuzz
