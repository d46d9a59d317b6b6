#pragma once
// The order of convergence of a time scheme, measured over halvings of its step.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace nolt::test {

// A time scheme of the modules (calculation method 1 explicit, 2 implicit, 3 mixed; the
// explicit stage count) and the order it converges with.
struct SchemeOrder {
  int32_t method;
  int32_t stages;
  double order;
  const char* name;
};

inline constexpr SchemeOrder scheme_orders[] = {{2, 1, 1.0, "implicit"},
                                                {1, 1, 1.0, "explicit, one stage"},
                                                {3, 1, 2.0, "mixed"},
                                                {1, 2, 2.0, "explicit, two stages (0.5, 0.5)"}};

// Over three halvings from dt0, log2 of the ratio of successive errors stays within 0.1 of
// the order.
inline void expect_convergence_order(const std::function<double(double)>& error, double dt0,
                                     double order, const std::string& name) {
  double dt = dt0;
  double previous = error(dt);
  for (int halving = 1; halving <= 3; ++halving) {
    dt /= 2.0;
    const double e = error(dt);
    EXPECT_NEAR(std::log2(previous / e), order, 0.1) << name << " at dt " << dt;
    previous = e;
  }
}

}  // namespace nolt::test
