// Station series batch inputs: the control file, the list file of series and the coordinates
// file, with two small series of the scratch folder that the list may name.

#include <filesystem>

#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/series/histographs.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  // Series files named in a list are found relative to the scratch folder.
  static const bool moved = [] {
    std::filesystem::current_path(scratch_folder());
    return true;
  }();
  (void)moved;
  const auto parts = split_parts(bytes, 3);
  write_scratch_file("batch.txt", parts[0]);
  write_scratch_file("list.txt", parts[1]);
  write_scratch_file("Coordinates_stations.txt", parts[2]);
  write_scratch_file("s1.temp", "'T1 a'\n2\n8\n2\n1 3 2001 0 0 0 10 2\n2 3 2001 0 0 0 12 4\n");
  write_scratch_file("s2.hyeto", "'R1 a'\n1\n7\n2\n1 3 2001 0 0 0 1e-6\n2 3 2001 0 0 0 0\n");
  // The control file is read, not run: its folders would send the outputs anywhere.
  const STATIONS_BATCH_CONTROL control = read_stations_batch_control(scratch_folder() + "batch.txt");
  (void)control;
  HISTOGRAPHS set;
  set.read_station_coordinates_histographs(scratch_folder(), "list.txt", 4, "Coordinates_stations.txt");
}

std::vector<std::string> fuzz_seeds() {
  return {join_parts({"kind\n4\nin\n''\nlist\nlist.txt\nout\n''\nout\n''\nzf\n''\nzn\nzones\nm\n2\n",
                      "1\ns1.temp\n", "'label'\n2\n1\n10 50\n"}),
          join_parts({"kind\n1\nin\n''\nlist\nlist.txt\nout\n''\nout\n''\nk\n10\nw\n0.3\n",
                      "2\n's1.temp'\n's2.hyeto'\n", "'l'\n3\n2\n1 2 3\n4 5 6\n"})};
}

}  // namespace nolt::fuzz
