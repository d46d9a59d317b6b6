#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/console/console.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"

namespace nolt {
namespace {

TEST(LinearSolverSent, ChoicesWithoutLibraryBecomeMumpsWithOneWarningPerProcess) {
  // The warning is printed once per process: a fresh process checks it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ConsoleCapture cap;
        bool ok = true;
        for (const char* name :
             {"ma57", "ma27", "ma77", "ma86", "ma97", "pardiso", "ma27   ", "MA97", "Pardiso"}) {
          ok = ok && ipopt_linear_solver_sent(name) == "mumps";
        }
        ok = ok &&
             cap.text() == " WARNING: linear solver ma57 is not available, mumps is used instead\n";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LinearSolverSent, OtherNamesPassUnchangedAndQuietly) {
  ConsoleCapture cap;
  const std::string cases[] = {"mumps", "wsmp", "custom", "MUMPS", "", "mumps  "};
  for (const std::string& name : cases) {
    EXPECT_EQ(ipopt_linear_solver_sent(name), name);
  }
  EXPECT_EQ(cap.text(), "");
}

}  // namespace
}  // namespace nolt
