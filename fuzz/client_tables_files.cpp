// The demand and supply tables of the first client network: one input cut into the four files
// of "Orl_Reserv", "Brin_Reserv", "Vossdal_Pattern" and the client table (read for two collected
// names), each a table file of times and values; the reservoir tables of the build are read and
// checked the same way. Each table read is then looked up over its times.

#include <array>
#include <string>

#include "core/tables/tabular_values.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/client_network/client_tables.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::vector<std::string_view> parts = split_parts(bytes, 4);
  const char* names[] = {"orl.txt", "brin.txt", "voss.txt", "client.txt"};
  std::array<std::string, 4> files;
  for (size_t k = 0; k < 4; ++k) files[k] = write_scratch_file(names[k], parts[k]);
  Array1<TABULAR_VALUES> clients(2);
  TABULAR_VALUES voss, brin, orl;
  Array1<std::string> collected(2);
  collected(1) = "Residential";
  collected(2) = "Industry";
  load_client_tables(clients, voss, brin, orl, files[0], files[1], files[2], files[3],
                     {"Brin_Reserv", "Orl_Reserv"}, "Vossdal_Pattern", collected);
  for (TABULAR_VALUES* t : {&orl, &brin, &voss, &clients(1), &clients(2)}) {
    for (const double x : {-1.0, 0.0, 1800.0, 3600.0, 1e9}) t->interpolate_tabular_values(x);
  }
}

std::vector<std::string> fuzz_seeds() {
  return {
      join_parts({"2\n0 1\n3600 2\n", "3\n0 5\n3600 6\n7200 7\n", "2\n0 -1\n3600 -2\n",
                  "4\n0 0\n3600 1\n7200 2\n10800 3\n"}),
      join_parts({"1\n0 1\n", "4\n0 1\n3600 1\n3600 2\n7200 2\n", "0\n", "2, 0 -1e-4, 3600 -2d-4\n"}),
  };
}

}  // namespace nolt::fuzz
