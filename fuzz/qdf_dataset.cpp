// Quantity-duration-frequency datasets: the control file "pluvio.ini" and the data table it
// names, read, then asked for tables and design hyetograms of the codes and periods found.

#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/hyetograms/hyetograms.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 2);
  const std::string ini = write_scratch_file("pluvio.ini", parts[0]);
  write_scratch_file("table.txt", parts[1]);
  QDF_DATASET_OBJECT q;
  q.read_qdf_dataset(ini);
  for (int32_t d = 1; d <= q.nb_municipalities; ++d) {
    const int32_t code = q.municipality_codes.values(d);
    const QDF_ONLYONE_MUNICIPALITY& town = q.municipalities(d);
    for (int32_t m = 1; m <= town.nb_available_periods; ++m) {
      const int32_t period = town.available_periods.values(m);
      q.get_qdf_table(code, period);
      for (const float s : {0.0f, 0.5f, 1.0f}) {
        q.build_design_hyetogram(code, period, s, 1, 3600.0);
        q.build_design_hyetogram(code, period, s, 1, 1e6);
      }
    }
  }
  q.build_design_hyetogram(-1, -1, 0.5f, 1, 3600.0);
}

std::vector<std::string> fuzz_seeds() {
  return {join_parts({"table.txt\n4\n8\n2\n3\n10\n100\n",
                      "101 600 10 1 2 0 0 0\n101 3600 30 3 4 0 0 0\n"
                      "102 600 12 1 1 15 2 2\n102 3600 36 5 5 45 6 6\n"}),
          join_parts({"'table.txt'\n3\n3\n1\n1\n25\n", "7 300 6.5\n7 600 10\n8 600 0\n"})};
}

}  // namespace nolt::fuzz
