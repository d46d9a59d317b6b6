// The generic Runge-Kutta step of a 2D block (MESH_2D_FV::iterate_onlyone_step_2d_fv), kept by a
// block class that does not replace it, against the pure-water block's own kernel on the same
// case: a wet hump of water spreading over a flat frictionless bed in a closed basin, with
// linear reconstruction and each limiter. Both steps call the same cell and border operations in
// the same order, so the states agree to the bit; with constant states instead the hump spreads
// otherwise, which shows that the generic step did reconstruct.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "problem_block.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

// A pure-water block whose step is the generic one. The generic step reads the flux borders
// and the cells listed for their rates, which the block types' kernels do not use (they take
// the computed lists themselves): the class lists every computed border for its fluxes, the
// ordinary ones first, and every computed cell for its rates.
class GENERIC_STEP_BLOCK : public BLOCKS_2D_FV_PW {
 public:
  void iterate_onlyone_step_2d_fv() override { MESH_2D_FV::iterate_onlyone_step_2d_fv(); }
  void find_computed_nodes_and_borders() override {
    BLOCKS_2D_FV_PW::find_computed_nodes_and_borders();
    flux_borders.init_list_of_borders_2d_fv();
    for (int32_t p = 1; p <= computed_borders.count; ++p)
      flux_borders.add_border_to_list(computed_borders.at(p));
    nb_flux_borders = flux_borders.count;
    nb_first_flux_borders = nb_flux_borders - nb_multiple_borders + 1;
    nb_listed_nodes = computed_nodes.count;
  }
};

struct STATES {
  std::vector<double> h, qx, qy;
};

STATES hump(bool generic, int32_t reconstruction, int8_t limiter, int32_t stages) {
  PROBLEM_SETUP s;
  s.folder = (test::temp_dir() / "generic_rk").string();
  s.nbx = 14;
  s.nby = 9;
  s.wet_and_dry = false;
  s.stages = stages;
  s.reconstruction = reconstruction;
  // An off-centre hump, so that the flow is two-dimensional and meets the walls unevenly.
  s.level = [](double x, double y) {
    const double r2 = (x - 5.0) * (x - 5.0) + (y - 4.0) * (y - 4.0);
    return 1.0 + 0.5 * std::exp(-r2 / 4.0);
  };
  s.parameters = [&](BLOCKS_2D_FV_PW& b) {
    b.limiter = limiter;
    b.limiter_tolerance = 1e-6;
  };
  if (generic) s.make_block = [] { return std::make_unique<GENERIC_STEP_BLOCK>(); };
  PROBLEM p(s);
  p.run(60);
  return {p.unknown(2), p.unknown(3), p.unknown(4)};
}

TEST(GenericRungeKutta, LinearReconstruction) {
  for (const int8_t limiter : {int8_t{1}, int8_t{2}, int8_t{3}}) {
    for (const int32_t stages : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "limiter " << int(limiter) << ", stages " << stages);
      const STATES own = hump(false, 2, limiter, stages);
      const STATES generic = hump(true, 2, limiter, stages);
      EXPECT_EQ(generic.h, own.h);
      EXPECT_EQ(generic.qx, own.qx);
      EXPECT_EQ(generic.qy, own.qy);
      // The hump has moved water, and constant states move it otherwise.
      const STATES constant = hump(true, 1, limiter, stages);
      EXPECT_NE(constant.h, own.h);
      double moved = 0.0;
      for (double q : own.qx) moved = std::max(moved, std::fabs(q));
      EXPECT_GT(moved, 1e-3);
    }
  }
}

}  // namespace
}  // namespace nolt::problems
