#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/kernels/fused_cells.hpp"
#include "fv2d/kernels/step_plan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "fv2d/domain/inner_boundaries.hpp"
#include "fv2d/kernels/kernels_test_support.hpp"
#include "fv2d/kernels/step_kernels.hpp"

namespace nolt {
namespace {

// The flat kernels switched on or off for one test.
class FLAT {
 public:
  explicit FLAT(bool on) : saved_(flat_step_kernels()) { flat_step_kernels() = on; }
  ~FLAT() { flat_step_kernels() = saved_; }

 private:
  bool saved_;
};

// What the borders hold after a step: the chosen states, coefficients, fluxes and splitting
// index of each listed border (inner-boundary borders included), then of every border made
// by the mesher.
std::vector<double> border_picture(MESH_2D_FV& b) {
  std::vector<double> s;
  auto add = [&](BORDER_FV_2D& e) {
    const BORDER_VALUES_2D& v = border_values(e);
    for (int32_t k = 1; k <= v.unknown_count(); ++k) s.push_back(v.state(k).value);
    for (double c : v.coefficients()) s.push_back(c);
    for (double f : v.flux_values()) s.push_back(f);
    s.push_back(v.splitting_index());
  };
  for (int32_t p = 1; p <= b.computed_borders.count; ++p) add(b.computed_borders.at(p));
  for (int32_t k = 1; k <= b.nb_borders; ++k) add(*b.block_borders(k));
  return s;
}

// The bits of the values, so that equal NaNs (fluxes of a velocity depth never set) compare
// equal.
std::vector<uint64_t> bits(const std::vector<double>& values) {
  std::vector<uint64_t> b(values.size());
  std::transform(values.begin(), values.end(), b.begin(),
                 [](double x) { return std::bit_cast<uint64_t>(x); });
  return b;
}

// The block's plan against one made anew from the same lists.
void expect_plan_is_fresh(MESH_2D_FV& b) {
  ASSERT_TRUE(b.step_plan);
  STEP_PLAN fresh;
  fresh.build(b, 1);
  const STEP_PLAN& plan = *b.step_plan;
  EXPECT_EQ(plan.cells, fresh.cells);
  EXPECT_EQ(plan.cell_flat, fresh.cell_flat);
  EXPECT_EQ(plan.cell_slots, fresh.cell_slots);
  EXPECT_EQ(plan.borders, fresh.borders);
  EXPECT_EQ(plan.border_kinds, fresh.border_kinds);
  EXPECT_EQ(plan.border_slots, fresh.border_slots);
  EXPECT_EQ(plan.first_border_slot, fresh.first_border_slot);
  EXPECT_EQ(plan.object_borders, fresh.object_borders);
  EXPECT_EQ(plan.flat_cells, fresh.flat_cells);
  EXPECT_EQ(plan.flat_borders, fresh.flat_borders);
  EXPECT_EQ(plan.boundaries, fresh.boundaries);
  EXPECT_EQ(plan.flat_boundaries, fresh.flat_boundaries);
}

struct RESULT {
  RESULT(const std::vector<double>& c, const std::vector<double>& b)
      : cells(bits(c)), borders(bits(b)) {}
  std::vector<uint64_t> cells;
  std::vector<uint64_t> borders;
  int32_t flat_borders = 0;  // flat positions of the last step's plan
  int32_t flat_slopes = 0;   // cells whose slopes the plan's reconstruction computes
  int32_t computed_cells = 0;
  int64_t builds = 0;        // built anew or in part
  int32_t flat_boundaries = 0;  // walls and free borders of the last step's plan worked flat
};

TEST(FlatBorders, GiveTheStatesOfTheObjectPath) {
  // Wet, running, still water against a dry bed, thin layers the wet-and-dry step limits, a
  // block of fewer cells than threads; every choice method, and slow flow; the other state and
  // flux codes of the flat borders, and a state code whose fluxes go through the objects;
  // linear reconstruction, whose inner cells and borders reconstruct on the storage (every
  // limiter, a dry bed and thin layers, the choice methods and the kept splitting index).
  using Case = STEP_CASE;
  // The choice method, with the flow leaving the middle of the channel on both sides: the
  // borders there split by their sides' speeds.
  auto diverging = [](int32_t m) {
    return [m](MESH_2D_FV& b) {
      b.choice_method = m;
      for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
        NODE_2D_PURE_WATER& c = *b.block_nodes(k);
        if (c.i >= 6) c.values().previous(unknown_qx) = c.values().estimation(unknown_qx) = 0.3;
        c.coefficients()(2) = 0.1 * c.i;  // method 5 weighs by the cells' coefficient 2
      }
    };
  };
  // A current across the channel that grows along it.
  auto across = [](MESH_2D_FV& b) {
    for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
      NODE_2D_PURE_WATER& c = *b.block_nodes(k);
      c.values().previous(unknown_qy) = c.values().estimation(unknown_qy) = 0.05 * c.j;
    }
  };
  // Cells with four inner borders, which the flat reconstruction takes.
  const std::vector<std::string> wide{"..........", ".11111111.", ".11111111.", ".11111111.",
                                      ".11111111.", ".11111111.", ".........."};
  std::vector<Case> cases = {
      {"flat_wet", channel, 0.1},
      {"flat_running", channel, 0.0, 0.8},
      {"flat_still", channel, 0.0},
      {"flat_thin", channel, 0.0, 0.0, thin_running_layers},
      {"flat_two", {"....", ".11.", "...."}, 0.0, 0.3},
      {"flat_centred", channel, 0.1, -0.3, diverging(1)},
      {"flat_speeds", channel, 0.2, -0.3, diverging(4)},
      {"flat_celerity", channel, 0.2, -0.3, diverging(5)},
      // Slow flow, whose borders damp their waves, and slow flow leaving the middle.
      {"flat_slow", channel, 0.98, 0.02},
      {"flat_slow_speeds", channel, 0.98, -0.02, diverging(4)},
      {"flat_code10", channel, 0.1, 0.4, [](MESH_2D_FV& b) { b.border_flux_code = 10; }},
      // The splitting index kept from before (never set at the first step), and the fluxes
      // without the velocity depth.
      {"flat_code13", channel, 0.1, 0.4, [](MESH_2D_FV& b) { b.border_flux_code = 13; }},
      {"flat_code44", channel, 0.1, 0.4,
       [](MESH_2D_FV& b) {
         b.border_flux_code = 44;
         b.border_pass_code = 64;
       }},
      {"flat_linear", channel, 0.1, 0.4, [](MESH_2D_FV&) {}, 2},
      {"flat_linear_dry", wide, 0.0, 0.4, [](MESH_2D_FV&) {}, 2},
      {"flat_linear_thin", wide, 0.0, 0.0, thin_running_layers, 2},
      {"flat_linear_speeds", wide, 0.2, -0.3, diverging(4), 2},
      {"flat_linear_celerity", wide, 0.2, -0.3, diverging(5), 2},
      {"flat_linear_slow", wide, 0.98, 0.02, [](MESH_2D_FV&) {}, 2},
      {"flat_linear_code13", wide, 0.1, 0.4,
       [](MESH_2D_FV& b) { b.border_flux_code = 13; }, 2},
      {"flat_linear_unlimited", wide, 0.1, 0.4, [](MESH_2D_FV& b) { b.limiter = 0; }, 2},
      // Oblong cells, a current across the channel too: the sizes along x and y kept apart,
      // and a size that is not a power of two (whose quotients are no products).
      {"flat_linear_oblong", wide, 0.2, 0.4, across, 2, 0.5},
      {"flat_linear_uneven", wide, 0.2, 0.4, across, 2, 0.3},
  };
  for (int8_t limiter = 2; limiter <= 7; ++limiter)
    cases.push_back({"flat_linear_limiter", wide, 0.3, 0.4,
                     [limiter](MESH_2D_FV& b) {
                       b.limiter = limiter;
                       b.limiter_tolerance = 0.5;
                     },
                     2});
  for (const Case& c : cases) {
    for (auto step : {step_pw, step_wd}) {
      // `keep`: the storage keeps the borders' values after their stage.
      auto run = [&](int32_t threads, bool flat, bool keep = true) {
        THREADS t(threads);
        FLAT f(flat);
        MeshedFixture m(c.name, c.rows, c.right_depth, 2, c.left_discharge, c.reconstruction, {},
                        c.dy);
        c.prepare(m.b);
        m.b.storage.set_keeps_border_values(keep);
        for (int s = 0; s < 3; ++s) step(m.b);
        RESULT r{block_state(m.b), border_picture(m.b)};
        if (m.b.step_plan) {
          r.flat_borders = m.b.step_plan->flat_borders;
          r.builds = m.b.step_plan->builds + m.b.step_plan->updates;
          r.flat_slopes = m.b.step_plan->reconstruction_cells(m.b.computed_nodes).flat_count;
          r.computed_cells = m.b.computed_nodes.count;
        }
        return r;
      };
      const RESULT object = run(1, false);
      for (int32_t threads : {1, 4}) {
        const RESULT flat = run(threads, true);
        SCOPED_TRACE(std::string(c.name) + (step == step_pw ? " pure water" : " wet and dry") +
                     " threads " + std::to_string(threads));
        EXPECT_EQ(flat.cells, object.cells);
        EXPECT_EQ(flat.borders, object.borders);
        EXPECT_EQ(flat.builds, 1);  // the lists stayed as they were
        EXPECT_GT(flat.flat_borders, 0);
        // With linear reconstruction every cell of these blocks, at the walls too, computes
        // its slopes flat.
        if (c.reconstruction == 2) {
          EXPECT_EQ(flat.flat_slopes, flat.computed_cells);
        } else {
          EXPECT_EQ(flat.flat_slopes, 0);
        }
        // A run that reads no border value after its stage keeps no linear side, and its
        // cells end as they do where every side is kept.
        if (c.reconstruction == 2) {
          EXPECT_EQ(run(threads, true, false).cells, object.cells);
        }
      }
    }
  }
}

TEST(FlatBorders, FollowTheListsAsTheFrontRunsOntoADryBed) {
  // The block's own lists, built again after every step (by the rebuild, or by the update that
  // a run does), as the front enters the dry half: the plan follows each new list. With state
  // code 13 the strip's borders have chosen no splitting index yet.
  for (const auto& [update, code] : {std::pair{false, 4}, {true, 4}, {true, 13}}) {
    for (auto step : {step_pw, step_wd}) {
      auto run = [&](int32_t threads, bool flat) {
        THREADS t(threads);
        FLAT f(flat);
        MeshedFixture m("flat_front", channel, 0.0, 2, 0.5);
        m.b.border_flux_code = code;
        m.b.find_computed_nodes_and_borders();
        for (int s = 0; s < 6; ++s) {
          step(m.b);
          if (flat) expect_plan_is_fresh(m.b);
          if (update)
            m.b.update_computed_domain();
          else
            m.b.find_computed_nodes_and_borders();
        }
        step(m.b);
        RESULT r{block_state(m.b), border_picture(m.b)};
        if (m.b.step_plan) {
          r.builds = m.b.step_plan->builds + m.b.step_plan->updates;
          r.flat_boundaries = m.b.step_plan->flat_boundaries;
        }
        return r;
      };
      const RESULT object = run(1, false);
      for (int32_t threads : {1, 4}) {
        SCOPED_TRACE((update ? "update, code " : "rebuild, code ") + std::to_string(code) +
                     ", threads " + std::to_string(threads));
        const RESULT flat = run(threads, true);
        EXPECT_EQ(flat.cells, object.cells);
        EXPECT_EQ(flat.borders, object.borders);
        // The outer walls and the free borders of the strip were worked flat.
        EXPECT_GT(flat.flat_boundaries, 0);
        // The lists changed as the front moved; under code 13 alone nothing gives the strip's
        // borders a direction, and the front stays.
        if (code == 4) {
          EXPECT_GT(flat.builds, 2);
        }
      }
    }
  }
}

TEST(FlatBoundaries, TakeTheWallsAndFreeBordersAndLeaveAChangedConditionToItsObject) {
  // The front of a dam break onto a dry bed: the plan works its outer walls and the free
  // borders where the computed domain ends on their places. A wall whose condition kind
  // changes after the plan was made (kind 5 keeps the discharge the wall would close) goes
  // through its object again: the same states, to the bit, as the object path.
  for (const bool change : {false, true}) {
    auto run = [&](bool flat) {
      FLAT f(flat);
      MeshedFixture m("flat_bounds", channel, 0.0, 1, 0.5);
      m.b.find_computed_nodes_and_borders();
      m.b.iterate_onlyone_step_pw_wetanddry();
      int32_t walls = 0;
      int32_t free = 0;
      if (flat) {
        const STEP_PLAN& plan = *m.b.step_plan;
        for (size_t i = 0; i < plan.boundaries.size(); ++i) {
          const PLAN_BOUNDARY& w = plan.boundaries[i];
          if (w.kind == boundary_none) continue;
          BORDER_FV_2D& e = m.b.computed_borders.at(plan.object_borders[i]);
          EXPECT_EQ(w.border, &e);
          if (w.kind == boundary_wall) {
            EXPECT_EQ(typeid(e), typeid(BORDER_OUTER_BC_PURE_WATER));
            ++walls;
          } else {
            EXPECT_EQ(typeid(e), typeid(BORDER_FREE_BC_PURE_WATER));
            ++free;
          }
        }
        EXPECT_GT(walls, 0);
        EXPECT_GT(free, 0);
      }
      if (change) {
        for (int32_t p = 1; p <= m.b.computed_borders.count; ++p) {
          BORDER_FV_2D& e = m.b.computed_borders.at(p);
          if (typeid(e) == typeid(BORDER_OUTER_BC_PURE_WATER))
            static_cast<BORDER_PURE_WATER&>(e).type_of_bc = 5;
        }
      }
      m.b.iterate_onlyone_step_pw_wetanddry();
      return RESULT{block_state(m.b), border_picture(m.b)};
    };
    SCOPED_TRACE(change ? "condition changed" : "walls");
    const RESULT object = run(false);
    const RESULT flat = run(true);
    EXPECT_EQ(flat.cells, object.cells);
    EXPECT_EQ(flat.borders, object.borders);
  }
}

// A wet left half (columns 1 to 5) running towards a dry right half whose bed stands above
// the water from column `high` on: the borders in front of the raised bed become
// inner-boundary walls when the domain is built or updated.
struct WALLED_FIXTURE {
  WALLED_FIXTURE(const std::string& name, int32_t high) : m(name, channel, 0.0, 1, 0.5) {
    for (int32_t k = 1; k <= m.b.block_nodes.size(); ++k) {
      NODE_2D_PURE_WATER& c = *m.b.block_nodes(k);
      if (c.i >= high) c.values().previous(unknown_bed) = c.values().estimation(unknown_bed) = 2.0;
    }
    m.b.find_computed_nodes_and_borders();
  }
  // The listed inner-boundary borders.
  std::vector<BORDER_PURE_WATER*> walls() {
    std::vector<BORDER_PURE_WATER*> w;
    for (int32_t p = 1; p <= m.b.computed_borders.count; ++p) {
      BORDER_FV_2D& e = m.b.computed_borders.at(p);
      if (!e.multiple && border_values(e).side_links().replaced_border != nullptr)
        w.push_back(static_cast<BORDER_PURE_WATER*>(&e));
    }
    return w;
  }
  MeshedFixture m;
};

TEST(StepPlan, InnerBoundaryBordersKeepTheirValuesAtTheSlotOfTheBorderTheyStandFor) {
  WALLED_FIXTURE f("plan_walls", 6);
  MESH_2D_FV& b = f.m.b;
  const std::vector<BORDER_PURE_WATER*> walls = f.walls();
  ASSERT_FALSE(walls.empty());
  std::vector<std::vector<uint8_t>> links_before;
  for (BORDER_PURE_WATER* x : walls) {
    auto& o = static_cast<BORDER_PURE_WATER&>(*x->side_links().replaced_border);
    std::vector<uint8_t> links;
    for (int32_t k = 1; k <= o.unknown_count(); ++k) links.push_back(o.state_links(k));
    links_before.push_back(links);
  }
  const STEP_PLAN& plan = refresh_step_plan(b, 1);
  for (size_t i = 0; i < walls.size(); ++i) {
    BORDER_PURE_WATER& x = *walls[i];
    auto& o = static_cast<BORDER_PURE_WATER&>(*x.side_links().replaced_border);
    const int32_t p = x.list_position;
    const int32_t s = o.storage_slot;
    // The wall takes its fluxes, coefficients and chosen values at the slot of the border it
    // stands for, its state links apart: that border's links stay as they were.
    EXPECT_EQ(plan.border(p).flat, 0) << p;
    EXPECT_EQ(plan.border(p).slot, s) << p;
    EXPECT_EQ(x.flux_values().data(), b.storage.border_fluxes(s).data()) << p;
    EXPECT_EQ(x.coefficients().data(), b.storage.border_coefficients(s).data()) << p;
    EXPECT_EQ(x.state(unknown_depth).value.place(),
              b.storage.border_state_values(s) + (unknown_depth - 1))
        << p;
    EXPECT_NE(&x.state_links(1), &o.state_links(1)) << p;
    for (int32_t k = 1; k <= o.unknown_count(); ++k)
      EXPECT_EQ(o.state_links(k), links_before[i][static_cast<size_t>(k - 1)]) << p << " " << k;
  }
  // The cells beside a wall read its fluxes and depth at that slot: every cell is flat.
  int32_t beside_walls = 0;
  for (int32_t p = 1; p <= b.computed_nodes.count; ++p) {
    auto& c = static_cast<NODE_2D_PURE_WATER&>(b.computed_nodes.at(p));
    bool walled = false;
    for (BORDER_FV_2D* side : {c.left_border(), c.right_border(), c.down_border(), c.up_border()})
      for (BORDER_PURE_WATER* x : walls) walled = walled || side == x;
    beside_walls += walled;
    EXPECT_TRUE(plan.cell_is_flat(p)) << p;
    EXPECT_EQ(plan.cell_slot(p), c.storage_slot) << p;
  }
  EXPECT_GT(beside_walls, 0);
}

TEST(StepPlan, ABorderWhoseValuesLieOutsideTheStorageIsLeftToTheObjects) {
  // Outlive the block, whose border keeps its states here.
  std::vector<uint8_t> links;
  std::vector<double> values;
  MeshedFixture m("plan_values", channel, 0.5, 1);
  MESH_2D_FV& b = m.b;
  const STEP_PLAN& plan = refresh_step_plan(b, 1);
  const int32_t flat_cells = plan.flat_cells;
  // A border between two computed cells, flat so far; its states move out of the storage.
  int32_t p = 0;
  for (int32_t q = 1; q <= b.computed_borders.count && p == 0; ++q)
    if (plan.border(q).flat == 1) p = q;
  ASSERT_GT(p, 0);
  auto& e = static_cast<BORDER_PURE_WATER&>(b.computed_borders.at(p));
  for (int32_t k = 1; k <= e.unknown_count(); ++k) {
    links.push_back(e.state_links(k));
    values.push_back(e.state(k).value);
  }
  e.own_side_links().state_links = links.data();
  e.own_side_links().state_values = values.data();
  e.taken_runs &= static_cast<uint8_t>(~BORDER_RUN_STATES);
  EXPECT_EQ(e.state(unknown_depth).value.place(), &values[unknown_depth - 1]);
  for (NODE_2D_FV* c : {e.first_node(), e.second_node()}) b.note_relinked(c);
  b.note_relinked(&e);
  refresh_step_plan(b, 1);
  EXPECT_EQ(plan.border(p).flat, 0);
  EXPECT_EQ(plan.border(p).slot, 0);
  // Its two cells read its depth through the objects as well.
  EXPECT_EQ(plan.flat_cells, flat_cells - 2);
  for (int32_t q = 1; q <= b.computed_nodes.count; ++q) {
    auto& c = static_cast<NODE_2D_PURE_WATER&>(b.computed_nodes.at(q));
    if (&c == e.first_node() || &c == e.second_node()) {
      EXPECT_FALSE(plan.cell_is_flat(q)) << q;
    }
  }
  expect_plan_is_fresh(b);
}

TEST(StepPlan, FollowsTheListsAndTheLinks) {
  WALLED_FIXTURE f("plan_rebuild", 6);
  MESH_2D_FV& b = f.m.b;
  const std::vector<BORDER_PURE_WATER*> walls = f.walls();
  ASSERT_FALSE(walls.empty());
  const STEP_PLAN& plan = refresh_step_plan(b, 4);
  const int64_t builds = plan.builds;
  int64_t updates = plan.updates;
  // Nothing changed: nothing planned again.
  refresh_step_plan(b, 4);
  EXPECT_EQ(plan.updates, updates);
  // A wall handed back to the border it stands for: the cells' links change, the lists do not.
  BORDER_PURE_WATER* x = walls.front();
  auto* o = static_cast<BORDER_PURE_WATER*>(x->side_links().replaced_border);
  const int32_t p = x->list_position;
  restore_inner_border(*x);
  ASSERT_EQ(&b.computed_borders.at(p), x);
  refresh_step_plan(b, 4);
  EXPECT_EQ(plan.updates, ++updates);
  expect_plan_is_fresh(b);
  // The list takes the plain border back at the wall's place: it is flat there.
  b.computed_borders.set_border_at_position_2d_fv(*o, p);
  refresh_step_plan(b, 4);
  EXPECT_EQ(plan.updates, ++updates);
  EXPECT_EQ(plan.border(p).flat, 1);
  EXPECT_EQ(plan.border(p).slot, o->storage_slot);
  expect_plan_is_fresh(b);
  // A shorter list.
  b.computed_borders.count -= 1;
  refresh_step_plan(b, 4);
  EXPECT_EQ(plan.updates, ++updates);
  EXPECT_EQ(static_cast<int32_t>(plan.borders.size()), b.computed_borders.count);
  expect_plan_is_fresh(b);
  EXPECT_EQ(plan.builds, builds);
  // Too many relinked objects to list: built anew.
  b.relinked_many = true;
  refresh_step_plan(b, 4);
  EXPECT_EQ(plan.builds, builds + 1);
  EXPECT_FALSE(b.relinked_many);
}

// The plan keeps the border slots as a column only while they do not follow the positions;
// either way each position reads the slot of the border listed there, through updates both ways.
TEST(StepPlan, KeepsTheBorderSlotsWhereTheyDoNotFollowThePositions) {
  MeshedFixture m("plan_border_slots", channel, 0.0, 1, 0.5);
  MESH_2D_FV& b = m.b;
  const int32_t n = b.computed_borders.count;
  ASSERT_GT(n, 3);
  const auto expect_listed_slots = [&](const STEP_PLAN& plan) {
    for (int32_t p = 1; p <= n; ++p) {
      const auto& listed = static_cast<const BORDER_PURE_WATER&>(b.computed_borders.at(p));
      if (plan.border(p).slot != 0) {
        EXPECT_EQ(plan.border(p).slot, listed.storage_slot) << p;
      }
    }
    expect_plan_is_fresh(b);
  };
  const auto exchange = [&](int32_t p, int32_t q) {
    BORDER_FV_2D& x = b.computed_borders.at(p);
    BORDER_FV_2D& y = b.computed_borders.at(q);
    b.computed_borders.set_border_at_position_2d_fv(y, p);
    b.computed_borders.set_border_at_position_2d_fv(x, q);
  };
  const STEP_PLAN& plan = refresh_step_plan(b, 2);
  ASSERT_NE(plan.first_border_slot, 0);
  EXPECT_TRUE(plan.border_slots.empty());
  expect_listed_slots(plan);
  // Two borders exchanged: planned again, the column is back.
  exchange(2, n - 1);
  refresh_step_plan(b, 2);
  EXPECT_EQ(plan.first_border_slot, 0);
  EXPECT_EQ(static_cast<int32_t>(plan.border_slots.size()), n);
  expect_listed_slots(plan);
  // Exchanged back: in order again, and the column given back.
  exchange(2, n - 1);
  refresh_step_plan(b, 2);
  EXPECT_NE(plan.first_border_slot, 0);
  EXPECT_TRUE(plan.border_slots.empty());
  expect_listed_slots(plan);
}

// The first cell slot is given exactly when the slots follow the positions; the time-step rule
// reaches the cells from their positions then, and through the slot column or the objects
// otherwise, with the speeds of the object path in every case.
TEST(StepPlan, TellsWhetherTheCellSlotsFollowThePositions) {
  MeshedFixture m("plan_slots", channel, 0.0, 1, 0.5);
  MESH_2D_FV& b = m.b;
  const int32_t n = b.computed_nodes.count;
  ASSERT_GT(n, 3);
  b.nb_computed_nodes = b.nb_wet_nodes = n;
  // Speeds and maximum of the object path, and of the planned path, cell by cell.
  const auto speeds = [&](bool flat) {
    FLAT use(flat);
    std::vector<double> s{b.compute_maximum_dt_2d_fv()};
    for (int32_t p = 1; p <= n; ++p) s.push_back(b.computed_nodes.at(p).wave_speed());
    return s;
  };
  // The first slot from the slots the plan gives each position.
  const auto first_slot_of = [](const STEP_PLAN& plan) {
    const auto n = static_cast<int32_t>(plan.cells.size());
    for (int32_t p = 1; p <= n; ++p)
      if (plan.cell_slot(p) == 0 || plan.cell_slot(p) != plan.cell_slot(1) + p - 1) return 0;
    return n == 0 ? 0 : plan.cell_slot(1);
  };
  const STEP_PLAN& plan = refresh_step_plan(b, 2);
  ASSERT_NE(plan.first_cell_slot, 0);
  EXPECT_EQ(plan.first_cell_slot, first_slot_of(plan));
  // Slots that follow the positions keep no column.
  EXPECT_TRUE(plan.cell_slots.empty());
  const std::vector<double> want = speeds(false);
  EXPECT_EQ(speeds(true), want);
  // Two cells exchanged after the plan: the rule finds them through their objects.
  b.computed_nodes.swap_node_positions_2d_fv(2, n - 1);
  EXPECT_EQ(plan.first_cell_slot, first_slot_of(plan));
  const std::vector<double> swapped = speeds(false);
  EXPECT_EQ(speeds(true), swapped);
  // Planned again, the slots no longer follow the positions.
  refresh_step_plan(b, 2);
  EXPECT_EQ(plan.first_cell_slot, 0);
  EXPECT_EQ(first_slot_of(plan), 0);
  EXPECT_EQ(plan.cell_slots.size(), plan.cells.size());
  EXPECT_EQ(speeds(true), swapped);
  // A plan built anew on slots out of order makes the column too.
  b.step_plan.reset();
  const STEP_PLAN& anew = refresh_step_plan(b, 2);
  EXPECT_EQ(anew.first_cell_slot, 0);
  EXPECT_EQ(anew.cell_slots.size(), anew.cells.size());
  EXPECT_EQ(first_slot_of(anew), 0);
  EXPECT_EQ(speeds(true), swapped);
  // Exchanged back: in order again, built anew without a column.
  b.computed_nodes.swap_node_positions_2d_fv(2, n - 1);
  b.step_plan.reset();
  refresh_step_plan(b, 2);
  EXPECT_TRUE(b.step_plan->cell_slots.empty());
  EXPECT_EQ(b.step_plan->first_cell_slot, first_slot_of(*b.step_plan));
  EXPECT_NE(b.step_plan->first_cell_slot, 0);
  EXPECT_EQ(speeds(true), want);
}

TEST(FlatBorders, FollowTheWallsTheUpdatePutsInAndTakesOut) {
  // As the front reaches the raised bed the update puts walls in front of it and takes out
  // those the water has passed: the flat path and the object path agree throughout.
  for (auto step : {step_pw, step_wd}) {
    auto run = [&](int32_t threads, bool flat) {
      THREADS t(threads);
      FLAT on(flat);
      WALLED_FIXTURE f("flat_walls", 8);
      KERNEL_BLOCK& b = f.m.b;
      std::vector<std::vector<BORDER_PURE_WATER*>> walls{f.walls()};
      for (int s = 0; s < 6; ++s) {
        step(b);
        if (flat) expect_plan_is_fresh(b);
        b.update_computed_domain();
        walls.push_back(f.walls());
      }
      step(b);
      EXPECT_NE(walls.front(), walls[1]);  // the update put walls in
      EXPECT_NE(walls[1], walls.back());   // and took some out
      RESULT r{block_state(b), border_picture(b)};
      if (b.step_plan) r.builds = b.step_plan->builds + b.step_plan->updates;
      return r;
    };
    const RESULT object = run(1, false);
    for (int32_t threads : {1, 4}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      const RESULT flat = run(threads, true);
      EXPECT_EQ(flat.cells, object.cells);
      EXPECT_EQ(flat.borders, object.borders);
      EXPECT_GT(flat.builds, 2);
    }
  }
}

// The splitting index of every border the mesher made.
std::vector<uint8_t> splitting_indices(MESH_2D_FV& b) {
  std::vector<uint8_t> s;
  for (int32_t k = 1; k <= b.nb_borders; ++k)
    s.push_back(border_values(*b.block_borders(k)).splitting_index());
  return s;
}

// The mask of a channel of three rows of `length` cells within a dry frame.
std::vector<std::string> wide_channel(size_t length) {
  const std::string frame(length + 2, '.');
  const std::string row = "." + std::string(length, '1') + ".";
  return {frame, row, row, row, frame};
}

TEST(FusedStages, GiveTheStatesOfTheBorderPasses) {
  // The wet-and-dry stage of a block whose run reads no border value after a stage chooses
  // its plain borders' states in the cells: the same cells, to the bit, and the same
  // splitting indices, as the passes that keep the borders' values, on 1 and 4 threads. Thin
  // layers running onto a dry bed turn predicted depths negative: those stages go back to the
  // passes. With linear reconstruction the cells also make their flat borders' derivatives
  // where their slopes read them, and the fused stage reconstructs the sides it chooses from.
  struct Case {
    const char* name;
    double right_depth;
    double left_discharge;
    int32_t stages;
    std::function<void(MESH_2D_FV&)> prepare;
    bool sends_back;  // some stage goes back to the passes
    std::vector<std::string> rows = channel;
    bool far = false;  // neighbours' slots too far apart for the fused cells' offsets
    int8_t reconstruction = 1;
    double dy = 1.0;
    // Two computed cells exchanged before the first step: the plan is built with slots out of
    // order, and the fused cells keep their distances back in a table of their own.
    bool out_of_order = false;
  };
  // Manning friction (n = 0.03) and choice method m; with `diverging` the flow leaves the
  // middle of the channel on both sides.
  auto setting = [](int32_t m, bool diverging = false) {
    return [m, diverging](MESH_2D_FV& b) {
      b.choice_method = m;
      b.friction_law = 3;
      for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
        NODE_2D_PURE_WATER& c = *b.block_nodes(k);
        c.coefficients()(1) = 0.03;
        c.coefficients()(2) = 0.1 * c.i;  // method 5 weighs by the cells' coefficient 2
        if (diverging && c.i >= 6)
          c.values().previous(unknown_qx) = c.values().estimation(unknown_qx) = 0.3;
      }
    };
  };
  const auto none = setting(1);
  const auto thin = [&](MESH_2D_FV& b) {
    none(b);
    thin_running_layers(b);
  };
  // A next depth left from before the first step sends its stage back, and the stages that
  // end the steps after it keep each cell's estimation until every cell is done.
  const auto next_left = [&](MESH_2D_FV& b) {
    none(b);
    b.block_nodes(20)->values().next(unknown_depth) = 1e-3;
  };
  // A host that wrote one level of a cell between steps: its previous depth apart from its
  // estimation. A stage that ends the step writes each cell's new values into its previous
  // level as soon as it is computed, and gives them back from the estimations when it is sent
  // back: that cell, near the last position, sends the first step's stage back after nearly
  // every other cell was written, and the stages that end the steps after it keep each cell's
  // estimation until every cell is done.
  const auto previous_apart = [&](MESH_2D_FV& b) {
    none(b);
    b.block_nodes(b.block_nodes.size() - 2)->values().previous(unknown_depth) += 1e-3;
  };
  // The blocks' default limiter (Venkatakrishnan's) for the linear cases beside the kernel
  // blocks' own.
  const auto venkatakrishnan = [&](MESH_2D_FV& b) {
    none(b);
    b.limiter = 7;
  };
  // Linear sides take less water out of a thin layer than its mean does: a wider layer.
  const auto linear_thin = [&](MESH_2D_FV& b) {
    thin(b);
    for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
      NODE_2D_PURE_WATER& c = *b.block_nodes(k);
      if (c.i != 4 && c.i != 6) continue;
      c.values().previous(unknown_depth) = c.values().estimation(unknown_depth) = 1e-3;
      c.values().previous(unknown_qx) = c.values().estimation(unknown_qx) = 0.5;
    }
  };
  const std::vector<Case> cases = {
      {"wet", 0.1, 0.0, 1, none, false},
      {"running", 0.3, 0.8, 1, none, false},
      {"two_stages", 0.1, 0.4, 2, none, false},
      {"centred", 0.2, -0.3, 1, setting(1, true), false},
      {"speeds", 0.2, -0.3, 1, setting(4, true), false},
      {"celerity", 0.2, -0.3, 2, setting(5, true), false},
      {"slow", 0.98, 0.02, 1, none, false},
      {"dry_bed", 0.0, 0.3, 1, none, false},
      {"thin", 0.0, 0.0, 1, thin, true},
      {"next_left", 0.1, 0.4, 1, next_left, true},
      {"previous_apart", 0.1, 0.4, 1, previous_apart, true},
      // Rows longer than the offsets reach: the cells above and below are far neighbours.
      {"wide", 0.1, 0.4, 2, none, false, wide_channel(33000), true},
      {"wide_one_stage", 0.1, 0.4, 1, none, false, wide_channel(33000), true},
      {"wide_previous_apart", 0.1, 0.4, 1, previous_apart, true, wide_channel(33000), true},
      // Rows of a thousand cells: each cell reads its down border back from a row before, so
      // that the line of up borders holds a row and a batch of cells.
      {"long_rows", 0.1, 0.4, 1, none, false, wide_channel(1000)},
      {"long_rows_previous_apart", 0.1, 0.4, 1, previous_apart, true, wide_channel(1000)},
      {"linear_running", 0.3, 0.8, 1, none, false, channel, false, 2},
      {"linear_two_stages", 0.1, 0.4, 2, venkatakrishnan, false, channel, false, 2},
      {"linear_celerity", 0.2, -0.3, 2, setting(5, true), false, channel, false, 2},
      {"linear_dry_bed", 0.0, 0.3, 1, venkatakrishnan, false, channel, false, 2},
      {"linear_thin", 0.0, 0.0, 1, linear_thin, true, channel, false, 2},
      // A cell height whose inverse is not exact: the derivatives are quotients.
      {"linear_tall_cells", 0.2, 0.4, 2, venkatakrishnan, false, channel, false, 2, 0.75},
      {"linear_wide", 0.1, 0.4, 1, venkatakrishnan, false, wide_channel(33000), true, 2},
      {"out_of_order", 0.3, 0.8, 1, none, false, channel, false, 1, 1.0, true},
      {"out_of_order_two_stages", 0.1, 0.4, 2, none, false, channel, false, 1, 1.0, true},
      {"out_of_order_previous_apart", 0.1, 0.4, 1, previous_apart, true, channel, false, 1, 1.0,
       true},
  };
  for (const Case& c : cases) {
    struct RUN {
      std::vector<uint64_t> cells;
      std::vector<uint8_t> splitting;
      int64_t through = 0;
      int64_t sent_back = 0;
      bool far = false;
      bool slopes_flat = false;  // every cell's slopes flat (linear reconstruction)
      bool distances_kept = false;  // the fused cells' table of distances back
    };
    auto run = [&](int32_t threads, bool keep) {
      THREADS t(threads);
      MeshedFixture m(c.name, c.rows, c.right_depth, c.stages, c.left_discharge,
                      c.reconstruction, {}, c.dy);
      c.prepare(m.b);
      m.b.storage.set_keeps_border_values(keep);
      if (c.out_of_order)
        m.b.computed_nodes.swap_node_positions_2d_fv(2, m.b.computed_nodes.count - 1);
      for (int s = 0; s < 3; ++s) step_wd(m.b);
      RUN r{bits(block_state(m.b)), splitting_indices(m.b)};
      if (m.b.step_plan) {
        const FUSED_CELLS& f = m.b.step_plan->fused_cells();
        r.through = f.stages_through;
        r.sent_back = f.stages_sent_back;
        r.far = !f.far_neighbours.empty();
        r.distances_kept = !f.behind.empty();
        if (c.reconstruction == 2)
          r.slopes_flat = m.b.step_plan->reconstruction_cells(m.b.computed_nodes).flat_count ==
                          m.b.computed_nodes.count;
      }
      return r;
    };
    // The passes in the default build against the fused loops, and the slopes of a linear
    // reconstruction, of the default build and, where the processor has it, of the AVX2 one.
    fused_stage_avx2_allowed() = false;
    const RUN kept = run(1, true);
    fused_stage_avx2_allowed() = true;
    EXPECT_EQ(kept.through + kept.sent_back, 0);
    for (const bool avx2 : {true, false})
      for (int32_t threads : {1, 4}) {
        SCOPED_TRACE(std::string(c.name) + " threads " + std::to_string(threads) +
                     (avx2 ? " AVX2 allowed" : " default build"));
        fused_stage_avx2_allowed() = avx2;
        const RUN fused = run(threads, false);
        fused_stage_avx2_allowed() = true;
        EXPECT_EQ(fused.cells, kept.cells);
        EXPECT_EQ(fused.splitting, kept.splitting);
        EXPECT_EQ(fused.through + fused.sent_back, 3 * c.stages);
        EXPECT_EQ(fused.sent_back > 0, c.sends_back);
        EXPECT_GT(fused.through, 0);
        EXPECT_EQ(fused.far, c.far);
        EXPECT_EQ(fused.slopes_flat, c.reconstruction == 2);
        EXPECT_EQ(fused.distances_kept, c.out_of_order);
      }
  }
}

}  // namespace
}  // namespace nolt
