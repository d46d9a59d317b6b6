#include "network_studies/client_tools/exchange_convergence.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::string pad(const std::string& text) { return text + std::string(24 - text.size(), ' '); }

TEST(ClientExchangeConvergence, EachBlockListsTheColumnsOfItsTableInCellsOf24AndTabs) {
  Array2<double> differences(2, 2), objective(2, 2), exchanges(2, 2);
  Array2<int32_t> flags(2, 2);
  // (j, i): line i lists j = 1, 2.
  differences(1, 1) = 1.5, differences(2, 1) = -2.0, differences(1, 2) = 0.25,
  differences(2, 2) = -1e-300;
  objective(1, 1) = 10.0, objective(2, 1) = 20.0, objective(1, 2) = 30.0, objective(2, 2) = 40.0;
  flags(1, 1) = 1, flags(2, 1) = 0, flags(1, 2) = -1, flags(2, 2) = 123456789;
  exchanges(1, 1) = 0.5, exchanges(2, 1) = 0.125, exchanges(1, 2) = 2.0, exchanges(2, 2) = 4.0;
  write_exchange_convergence_table("convergence.txt   ", 7, differences, objective, flags,
                                   exchanges, 2);
  const std::string expected =
      "           7\n" + pad("Differences exchanges") + "\n" + pad("1.5000000000000000E+00") +
      "\t" + pad("-2.0000000000000000E+00") + "\t\n" + pad("2.5000000000000000E-01") + "\t" +
      pad("-1.0000000000000000-300") + "\t\n" + pad("Objective function") + "\n" +
      pad("1.0000000000000000E+01") + "\t" + pad("2.0000000000000000E+01") + "\t\n" +
      pad("3.0000000000000000E+01") + "\t" + pad("4.0000000000000000E+01") + "\t\n" +
      pad("Converged Results ?") + "\n" + pad("1") + "\t" + pad("0") + "\t\n" + pad("-1") + "\t" +
      pad("123456789") + "\t\n" + pad("Converged Exchanges") + "\n" +
      pad("5.0000000000000000E-01") + "\t" + pad("1.2500000000000000E-01") + "\t\n" +
      pad("2.0000000000000000E+00") + "\t" + pad("4.0000000000000000E+00") + "\t\n";
  EXPECT_EQ(test::read_file("convergence.txt"), expected);
}

TEST(ClientExchangeConvergence, EmptySetWritesTheFirstLineAndTheFourHeaders) {
  const Array2<double> none;
  const Array2<int32_t> no_flags;
  for (int32_t n : {0, -3}) {
    write_exchange_convergence_table("empty.txt", -42, none, none, no_flags, none, n);
    EXPECT_EQ(test::read_file("empty.txt"),
              "         -42\n" + pad("Differences exchanges") + "\n" + pad("Objective function") +
                  "\n" + pad("Converged Results ?") + "\n" + pad("Converged Exchanges") + "\n")
        << n;
  }
}

TEST(ClientExchangeConvergence, TableSmallerThanTheSetStopsAndLeavesTheFileAsItWas) {
  Array2<double> full(3, 3), short_rows(2, 3);
  full.fill(1.0);
  short_rows.fill(1.0);
  Array2<int32_t> flags(3, 3);
  flags.fill(1);
  test::write_file("kept.txt", "before\n");
  EXPECT_THROW(write_exchange_convergence_table("kept.txt", 1, full, full, flags, short_rows, 3),
               ProcessStop);
  EXPECT_EQ(test::read_file("kept.txt"), "before\n");
}

}  // namespace
}  // namespace nolt
