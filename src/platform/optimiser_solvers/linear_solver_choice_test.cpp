#include "platform/optimiser_solvers/linear_solver_choice.hpp"

#include <gtest/gtest.h>

namespace nolt {
namespace {

TEST(LinearSolverChoice, OnlyTheHslSolversAndPardisoAreMissing) {
  for (const char* name : {"ma27", "ma57", "ma77", "ma86", "ma97", "pardiso"}) {
    EXPECT_TRUE(ipopt_linear_solver_is_missing(name)) << name;
  }
  for (const char* name : {"mumps", "wsmp", "custom", "", "ma2", "pardiso2"}) {
    EXPECT_FALSE(ipopt_linear_solver_is_missing(name)) << name;
  }
}

}  // namespace
}  // namespace nolt
