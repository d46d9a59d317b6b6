// The dam break on a wet bed in a channel against Stoker's solution: still water of depth
// hl = 1 for x < 50 m and hr = 0.1 beyond, a horizontal frictionless bed, walls all round a
// channel of 100 m, up to t = 10 s, when neither wave has reached a wall. With
// xi = (x - 50) / t and c = sqrt(g h) the exact depth is
//
//   hl for xi <= -cl;  (2 cl - xi)^2 / 9g up to xi = um - cm;  hm up to xi = s;  hr beyond,
//
// where the middle state (hm, um) and the bore speed s solve
//   um = 2 (cl - cm) = (hm - hr) sqrt(g (hm + hr) / (2 hm hr)),  s = hm um / (hm - hr)
// (stoker_dam_break.hpp). The L1 error of the cell depths against the cell means of the exact
// depth must fall at each refinement; the observed orders are printed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "problem_block.hpp"
#include "stoker_dam_break.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

// L1 error of the depth along the channel's middle row at t = 10, on cells of dx.
double dam_break_error(double dx) {
  const double length = 100.0, gate = 50.0, t = 10.0;
  PROBLEM_SETUP setup;
  setup.folder = (test::temp_dir() / "dam_break").string();
  setup.nbx = static_cast<int32_t>(std::lround(length / dx));
  setup.nby = 3;
  setup.dx = setup.dy = dx;
  setup.model_code = 20;
  setup.level = [&](double x, double) { return x < gate ? 1.0 : 0.1; };
  PROBLEM p(setup);
  p.run_until(t);
  const STOKER_DAM_BREAK exact = stoker_dam_break(1.0, 0.1, 9.81, gate);
  double error = 0.0;
  for (int32_t i = 1; i <= setup.nbx; ++i) {
    const double h = p.cell(i, 2).values().previous(2);
    error += std::fabs(h - exact.mean_depth((i - 1) * dx, i * dx, t)) * dx;
  }
  return error;
}

TEST(StokerDamBreak, DepthErrorFallsAtEachRefinement) {
  std::vector<double> errors;
  for (double dx : {2.0, 1.0, 0.5, 0.25}) errors.push_back(dam_break_error(dx));
  std::string orders;
  for (size_t k = 1; k < errors.size(); ++k) {
    EXPECT_LT(errors[k], errors[k - 1]) << "refinement " << k;
    char text[64];
    std::snprintf(text, sizeof text, "%s%.3f", k > 1 ? " " : "",
                  std::log2(errors[k - 1] / errors[k]));
    orders += text;
  }
  char text[128];
  std::snprintf(text, sizeof text, "%.5g %.5g %.5g %.5g", errors[0], errors[1], errors[2],
                errors[3]);
  RecordProperty("l1_errors", text);
  RecordProperty("observed_orders", orders);
  std::printf("dam break L1 depth errors (dx 2 to 1/4): %s; observed orders %s\n", text,
              orders.c_str());
}

}  // namespace
}  // namespace nolt::problems
