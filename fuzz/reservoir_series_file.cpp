// A reservoir series file: a row count, a value count, then blocks of a reservoir name and its
// values, read for a network of two reservoirs; the same file then drives a consumption
// balance over hourly patterns.

#include "core/tables/tabular_values.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "network/model/network.hpp"
#include "network_studies/client_network/reservoir_series.hpp"

namespace nolt::fuzz {

namespace {

TABULAR_VALUES hourly(double value) {
  TABULAR_VALUES t;
  t.allocate_tabular_values(5, 2);
  for (int32_t r = 1; r <= 5; ++r) {
    t.values(r, 1) = 3600.0 * (r - 1);
    t.values(r, 2) = value * r;
  }
  return t;
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::string name = write_scratch_file("series.txt", bytes);
  NETWORK_BERNOULLI network;
  network.reset_network_lists();
  network.allocate_network_elements(2, 0, 1, 0, 0, 0, 1);
  network.chamber(1).name = "ResA";
  network.chamber(2).name = "Res B";
  network.chamber(3).name = "J";
  Array2<double> series;
  read_reservoir_series_file(network, name, series);
  const TABULAR_VALUES a = hourly(0.5), b = hourly(0.25), out = hourly(0.1);
  TABULAR_VALUES use = hourly(1.0);
  balance_consumption_pattern(network, a, b, out, use, name, 7200.0, 1.0, 3);
}

std::vector<std::string> fuzz_seeds() {
  return {"2\n3\nResA\n10\n11\n12\n'Res B'\n20\n21\n22\n",
          "2\n2\nOther\n7\n8\nResA\n1\n2\n",
          "0\n3\n",
          "1\n2\nResA\n1\n",
          "3,x\r\n4/\r\n\"Res B\" tail\r\n1\r\n\r\n3e2\r\n-1\r\n",
          ""};
}

}  // namespace nolt::fuzz
