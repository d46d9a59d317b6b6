#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "network/links/pipe_family.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

struct Gate {
  CHAMBER up, down;
  VALVE valve;
  PIPE partner;
  Gate() {
    up.initialise_chamber(1, VERTEX{}, false, 0.0);
    down.initialise_chamber(1, VERTEX{}, false, 0.0);
    valve.initialise_pipe(0.5, 5.0, 1e-4, 0.0, 0.3, network_water, VERTEX{}, VERTEX{}, 2);
    valve.allocate_valve_arrays(0.8, 0.5, false, false, false, 20.0, 40.0, std::nullopt,
                                std::nullopt, std::nullopt, std::nullopt);
    valve.connect_pipe_to_chambers(up, down);
    valve.link_valve_partners(&partner, nullptr);
  }
};

// The gate geometry of a relative opening a: area w h a (1e-10 when 0), perimeter 2 (a h + w).
void expect_geometry(const VALVE& v, double a) {
  const double w = 0.8, h = 0.5;
  const double area = w * h * a == 0.0 ? 1e-10 : w * h * a;
  const double perimeter = 2.0 * (a * h + w);
  EXPECT_TRUE(test::close(v.area, area, 0.0, 1e-14)) << a;
  EXPECT_TRUE(test::close(v.perimeter, perimeter, 0.0, 1e-14)) << a;
  EXPECT_TRUE(test::close(v.diameter, 4.0 * area / perimeter, 0.0, 1e-14)) << a;
}

TEST(ValveOpening, ClosingAndOpeningManoeuvresFollowTheirClock) {
  // Closing over T = 20 s, opening over 40 s.
  struct Case {
    bool closing;
    double clock, opening;
    bool ends;
  };
  for (const Case& c : std::vector<Case>{{true, 0.0, 1.0, false},
                                         {true, 5.0, 0.75, false},
                                         {true, 10.0, 0.5, false},
                                         {true, 20.0, 0.0, true},
                                         {true, 27.0, 0.0, true},
                                         {false, 0.0, 0.0, false},
                                         {false, 10.0, 0.25, false},
                                         {false, 20.0, 0.5, false},
                                         {false, 40.0, 1.0, true},
                                         {false, 55.0, 1.0, true}}) {
    Gate g;
    g.valve.discharge(1) = 0.3;
    if (c.closing) {
      g.valve.start_valve_closing();
    } else {
      g.valve.closed = true;
      g.valve.start_valve_opening();
    }
    g.valve.clock = c.clock;
    g.valve.update_valve_opening(1);
    expect_geometry(g.valve, c.opening);
    EXPECT_TRUE(g.valve.link_active);
    EXPECT_TRUE(g.partner.link_active);
    if (c.closing) {
      EXPECT_EQ(g.valve.closed, c.ends) << c.clock;
      EXPECT_EQ(g.valve.closing, !c.ends) << c.clock;
      EXPECT_EQ(g.valve.shut, c.ends);
      EXPECT_EQ(g.valve.discharge(1), c.ends ? 0.0 : 0.3);
    } else {
      EXPECT_FALSE(g.valve.closed);  // cleared as soon as the opening runs
      EXPECT_EQ(g.valve.opening, !c.ends) << c.clock;
      EXPECT_FALSE(g.valve.shut);
    }
    if (c.ends) {
      EXPECT_EQ(g.valve.clock, 0.0);
    }
  }
}

TEST(ValveOpening, IdleStatesAndEdgeCases) {
  Gate open;
  open.valve.update_valve_opening();
  expect_geometry(open.valve, 1.0);
  // Closed without a manoeuvre: shut at every update.
  Gate closed;
  closed.valve.closed = true;
  for (int i = 0; i < 2; ++i) {
    closed.valve.update_valve_opening();
    expect_geometry(closed.valve, 0.0);
    EXPECT_TRUE(closed.valve.shut);
  }
  // A zero duration ends the manoeuvre at once; without a step the closing clears step 1.
  Gate instant;
  instant.valve.closing_duration = 0.0;
  instant.valve.start_valve_closing();
  instant.valve.update_valve_opening();
  EXPECT_TRUE(instant.valve.closed);
  EXPECT_EQ(instant.valve.discharge(1), 0.0);
  // A gate of no width is floored to 1e-10 and its perimeter is twice its height.
  Gate narrow;
  narrow.valve.valve_width = 0.0;
  narrow.valve.update_valve_opening();
  EXPECT_EQ(narrow.valve.area, 1e-10);
  EXPECT_EQ(narrow.valve.perimeter, 1.0);
  // Shut as well, it has no perimeter at all; its hydraulic diameter stays a finite conduit
  // (that of a square of the floored section), so that the friction factor and the loss of
  // every law are numbers and not 4 A / 0.
  for (const int32_t law : {2, 4, 8}) {
    Gate shut;
    shut.valve.friction_law = law;
    shut.valve.roughness = law == 8 ? 120.0 : 1e-4;
    shut.valve.valve_width = 0.0;
    shut.valve.closed = true;
    shut.valve.update_valve_opening(1);
    EXPECT_EQ(shut.valve.area, 1e-10) << law;
    EXPECT_EQ(shut.valve.perimeter, 0.0) << law;
    EXPECT_TRUE(test::close(shut.valve.diameter, 1e-5, 0.0, 1e-12)) << law;
    const double lambda = shut.valve.compute_pipe_friction_coefficient(0.3);
    EXPECT_TRUE(std::isfinite(lambda) && lambda > 0.0) << law << " " << lambda;
    EXPECT_TRUE(std::isfinite(shut.valve.compute_pipe_head_loss(0.3, 1.0, 1))) << law;
  }
  // A valve with a missing end chamber is left untouched.
  VALVE loose;
  loose.initialise_pipe(0.5, 5.0, 1e-4, 0.0, 0.3, network_water, VERTEX{}, VERTEX{}, 2);
  loose.allocate_valve_arrays(0.8, 0.5, true, false, false, std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  loose.link_active = false;
  loose.area = 7.0;
  loose.update_valve_opening();
  EXPECT_FALSE(loose.link_active);
  EXPECT_EQ(loose.area, 7.0);
}

}  // namespace
}  // namespace nolt
