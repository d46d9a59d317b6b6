#include "network/links/pipe_family.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/console/console.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

template <class C>
C chamber(double zb, double head, int32_t capacity = 4) {
  C c;
  VERTEX p;
  p.set_vertex(0.0, 0.0, zb);
  c.initialise_chamber(capacity, p, false, 0.0);
  c.head(1) = head;
  return c;
}

template <class L = PIPE>
L pipe(double d = 0.5, double q = 0.02) {
  L l;
  VERTEX up, down;
  up.set_vertex(0.0, 0.0, 3.0);
  down.set_vertex(100.0, 0.0, 1.0);
  l.initialise_pipe(d, 100.0, 1e-4, 0.7, q, network_water, up, down, 2);
  return l;
}

TEST(PipeConstruction, SetsTheDefaultsAndTheSection) {
  PIPE p;
  p.element_number = 12;
  VERTEX up;
  up.set_vertex(1.0, 2.0, 3.0);
  p.initialise_pipe(0.4, 50.0, 1e-4, 0.3, 0.05, network_water, up, std::nullopt, -1);
  EXPECT_EQ(p.name, "12");
  EXPECT_EQ(p.second_name, "X");
  EXPECT_FALSE(p.with_friction);
  EXPECT_TRUE(p.with_inertia);
  EXPECT_EQ(p.fitting_name, "PRV");
  EXPECT_EQ(p.local_loss_fixed, -1);
  EXPECT_EQ(p.section_kind, 1);
  EXPECT_EQ(p.equation_capacity, 7);
  EXPECT_EQ(p.step_count, 1);
  EXPECT_EQ(p.parameter_group, -1);
  EXPECT_TRUE(p.in_program);
  EXPECT_EQ(p.link_logistic.rate, 10.0);
  EXPECT_EQ(p.singular_loss(1), 0.3);
  EXPECT_EQ(p.discharge(1), 0.05);
  EXPECT_EQ(p.previous_discharge(1), 0.05);
  EXPECT_EQ(p.friction_coefficient(1), 0.001);
  EXPECT_EQ(p.downstream_point.z, 0.0);
  EXPECT_EQ(p.upstream_point.z, 3.0);
  EXPECT_TRUE(test::close(p.area, std::numbers::pi * 0.04, 0.0, 1e-15));
}

// A second initialisation starts the link's marks again: the material "X", the discharge of
// the current evaluation the given one (0 when none is given), no constraint or roughness
// number, no partition mark, the "Subv" rule and the roughness factor at their defaults.
TEST(PipeConstruction, ASecondInitialisationStartsTheMarksAgain) {
  PIPE p;
  p.initialise_pipe(0.4, 50.0, 1e-4, 0.3, 0.05, network_water, VERTEX{}, std::nullopt, 2);
  EXPECT_EQ(p.material, "X");
  EXPECT_EQ(p.current_discharge, 0.0);
  p.material = "PVC";
  p.constraint_number = 7;
  p.parameter_unknown = 8;
  p.partition_mark = -1;
  p.below_invert_rule = 1;
  p.roughness_scale = 3.0;
  p.initialise_pipe(0.4, 50.0, 1e-4, 0.3, 0.05, network_water, VERTEX{}, std::nullopt, 2,
                    std::nullopt, std::nullopt, std::nullopt, nullptr, 0, std::nullopt,
                    std::nullopt, std::nullopt, std::nullopt, 0.7);
  EXPECT_EQ(p.material, "X");
  EXPECT_EQ(p.current_discharge, 0.7);
  EXPECT_EQ(p.constraint_number, 0);
  EXPECT_EQ(p.parameter_unknown, 0);
  EXPECT_EQ(p.partition_mark, 0);
  EXPECT_EQ(p.below_invert_rule, 0);
  EXPECT_EQ(p.roughness_scale, 1.0);
}

// The settings of a network of four used steps.
struct FOUR_STEP_NETWORK : NETWORK_SETTINGS {
  FOUR_STEP_NETWORK() { used_step_count = step_count = 4; }
  double network_time_step() const override { return 1.0; }
};

// Every step of the link's series is set, not only the first; the network's step counters are
// made when missing and cleared by every initialisation; a link of equation form 2 takes the
// network's upwind smoothing, the others keep the law's default steepness; a second
// initialisation keeps the sizes of the series.
TEST(PipeConstruction, EveryStepTheStepCountersAndTheSmoothing) {
  struct CASE {
    const char* name;
    int32_t form;
    bool counters_before;  // the network already holds 6 counters, some set
    double smoothing;      // the link law's steepness after the initialisation
  };
  const CASE cases[] = {
      {"form 1", 1, false, 10.0},
      {"form 2", 2, false, 3.5},
      {"form 2, counters held", 2, true, 3.5},
  };
  for (const CASE& c : cases) {
    FOUR_STEP_NETWORK net;
    net.upwind_smoothing = 3.5;
    if (c.counters_before) {
      net.step_counters.allocate(6);
      net.step_counters.fill(7);
    }
    PIPE p;
    p.network = &net;
    const VERTEX up;
    p.initialise_pipe(0.4, 50.0, 1e-4, 0.3, 0.05, network_water, up, std::nullopt, 2, std::nullopt,
                      std::nullopt, std::nullopt, nullptr, 0, std::nullopt, std::nullopt,
                      std::nullopt, c.form);
    ASSERT_EQ(net.step_counters.size(), c.counters_before ? 6 : 4) << c.name;
    for (int32_t i = 1; i <= net.step_counters.size(); ++i) {
      EXPECT_EQ(net.step_counters(i), 0) << c.name << " step " << i;
    }
    EXPECT_EQ(p.link_logistic.rate, c.smoothing) << c.name;
    ASSERT_EQ(p.discharge.size(), 4) << c.name;
    for (int32_t t = 1; t <= 4; ++t) {
      EXPECT_EQ(p.discharge(t), 0.05) << c.name << " step " << t;
      EXPECT_EQ(p.previous_discharge(t), 0.05) << c.name << " step " << t;
      EXPECT_EQ(p.friction_coefficient(t), 0.001) << c.name << " step " << t;
      EXPECT_EQ(p.singular_loss(t), 0.3) << c.name << " step " << t;
      EXPECT_EQ(p.relative_opening(t), 0.0) << c.name << " step " << t;
    }
    // Again over more used steps: the series keep their four steps, every one reset; an
    // opening series that holds nothing leaves the link without openings.
    net.used_step_count = 6;
    p.discharge.fill(1.0);
    net.step_counters.fill(2);
    const Array1<double> none;
    p.initialise_pipe(0.4, 50.0, 1e-4, 0.6, 0.07, network_water, up, std::nullopt, 2, std::nullopt,
                      std::nullopt, std::nullopt, &none);
    ASSERT_EQ(p.discharge.size(), 4) << c.name;
    for (int32_t t = 1; t <= 4; ++t) {
      EXPECT_EQ(p.discharge(t), 0.07) << c.name << " step " << t;
      EXPECT_EQ(p.singular_loss(t), 0.6) << c.name << " step " << t;
    }
    for (int32_t i = 1; i <= net.step_counters.size(); ++i) {
      EXPECT_EQ(net.step_counters(i), 0) << c.name << " step " << i;
    }
    EXPECT_FALSE(p.relative_opening.is_allocated()) << c.name;
  }
  // Without a network a link of form 2 keeps the default steepness.
  PIPE alone;
  alone.initialise_pipe(0.4, 50.0, 1e-4, 0.3, 0.05, network_water, VERTEX{}, std::nullopt, 2,
                        std::nullopt, std::nullopt, std::nullopt, nullptr, 0, std::nullopt,
                        std::nullopt, std::nullopt, 2);
  EXPECT_EQ(alone.link_logistic.rate, 10.0);
}

// An initialisation opens a valve left shut before; the valve's section operation then shuts
// it again only when the valve is connected and closed.
TEST(PipeConstruction, AValveStartsOpenUnlessItsStateIsClosed) {
  struct CASE {
    const char* name;
    bool connected;
    bool closed;
    bool shut_after;
  };
  const CASE cases[] = {
      {"unconnected, closed", false, true, false},
      {"connected, open", true, false, false},
      {"connected, closed", true, true, true},
  };
  for (const CASE& c : cases) {
    CHAMBER up = chamber<CHAMBER>(0.0, 15.0);
    CHAMBER down = chamber<CHAMBER>(0.0, 12.0);
    VALVE v = pipe<VALVE>();
    v.allocate_valve_arrays(0.2, 0.3, c.closed, false, false, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    if (c.connected) v.connect_pipe_to_chambers(up, down);
    v.shut = true;
    v.initialise_pipe(0.3, 20.0, 1e-4, 0.0, 0.01, network_water, VERTEX{}, std::nullopt, 2);
    EXPECT_EQ(v.shut, c.shut_after) << c.name;
  }
}

TEST(PipeConnection, RegistersWithBothChambers) {
  CHAMBER up = chamber<CHAMBER>(0.0, 15.0);
  CHAMBER_UNDER_PRESSURE down = chamber<CHAMBER_UNDER_PRESSURE>(0.0, 12.0);
  PIPE p = pipe();
  p.connect_pipe_to_chambers(up, down);
  // Without a network the link reads the heads of step 1.
  EXPECT_EQ(p.upstream_head, &up.head(1));
  EXPECT_EQ(*p.downstream_head, 12.0);
  EXPECT_EQ(p.upstream_chamber, &up);
  EXPECT_EQ(p.downstream_chamber, &down);
  EXPECT_EQ(p.upstream_is_plain_chamber, 1);
  EXPECT_EQ(p.downstream_is_plain_chamber, 0);
  // Outflow of the upstream chamber, inflow of the downstream one, each summing the link's
  // own discharge.
  EXPECT_EQ(up.link_count, 1);
  EXPECT_EQ(up.link_sign(1), -1.0);
  EXPECT_EQ(down.link_sign(1), 1.0);
  EXPECT_EQ(up.pipes(1), &p);
  EXPECT_EQ(up.pumps(1), nullptr);
  p.discharge(1) = 0.125;
  EXPECT_EQ(*down.link_values(1, 1), 0.125);

  INCOMPRESSIBLE_JUNCTION j = chamber<INCOMPRESSIBLE_JUNCTION>(0.0, 9.0);
  PIPE second = pipe();
  second.connect_pipe_to_chambers(j, up);
  EXPECT_EQ(second.upstream_is_plain_chamber, 0);
  EXPECT_EQ(second.downstream_is_plain_chamber, 1);
  EXPECT_EQ(up.link_count, 2);
  EXPECT_EQ(up.link_sign(2), 1.0);
}

TEST(PipeConnection, FullChamberRefusesTheLink) {
  CHAMBER up = chamber<CHAMBER>(0.0, 15.0, 1);
  CHAMBER down = chamber<CHAMBER>(0.0, 12.0, 1);
  PIPE a = pipe();
  PIPE b = pipe();
  a.connect_pipe_to_chambers(up, down);
  ConsoleCapture capture;
  b.connect_pipe_to_chambers(up, down);
  EXPECT_EQ(capture.text(), " Erreur : problème de connexion\n Erreur : problème de connexion\n");
  EXPECT_EQ(up.link_count, 1);
  EXPECT_EQ(up.pipes(1), &a);
}

TEST(PipeNumbering, NumbersOnceAndFollowsTheLinkSettings) {
  struct Counters {
    int32_t links = 0, items = 0, given = 0, next = 5, fixed = 1, fixed_given = 0, constraint = 3;
  };
  const auto number = [](PIPE& p, Counters& c) {
    p.number_pipe_unknowns(c.links, c.items, c.given, c.next, c.fixed, c.fixed_given, c.constraint);
  };
  PIPE p = pipe();
  Counters c;
  number(p, c);
  EXPECT_EQ(p.unknown_number, 5);
  EXPECT_EQ(p.constraint_number, 3);
  EXPECT_EQ(c.next, 6);
  EXPECT_EQ(c.constraint, 4);
  EXPECT_EQ(c.given, 1);
  const Counters before = c;
  number(p, c);  // already numbered: nothing moves
  EXPECT_EQ(c.links, before.links);
  EXPECT_EQ(c.next, before.next);
  EXPECT_EQ(c.constraint, before.constraint);

  PIPE fixed = pipe();
  fixed.not_an_unknown = true;
  number(fixed, c);
  EXPECT_EQ(fixed.unknown_number, -1);
  EXPECT_EQ(c.fixed, 2);
  EXPECT_EQ(c.fixed_given, 1);
  EXPECT_EQ(fixed.constraint_number, 0);

  PIPE rough = pipe();
  rough.has_parameter_unknown = true;
  rough.equation_form = 701;
  number(rough, c);
  EXPECT_EQ(rough.unknown_number, 6);
  EXPECT_EQ(rough.parameter_unknown, 7);
  EXPECT_EQ(c.next, 8);
  EXPECT_EQ(rough.constraint_number, 0);
  EXPECT_EQ(c.constraint, 4);
  EXPECT_EQ(c.links, 3);
  EXPECT_EQ(c.items, 3);
}

// The roughness unknown of a link in a network: its own after the discharge (its group below
// 1), its group's (the first link of the group takes it and marks the group -(n + 1)), none
// for a group beyond the table, none while a horizon of several steps places the roughness
// unknowns in the centre of the matrix (the link's number kept). The owner table records
// the discharge and the roughness numbers the link takes.
TEST(PipeNumbering, RoughnessUnknownInTheNetworksGroups) {
  struct RECORDING_NETWORK : FOUR_STEP_NETWORK {
    void record_link_unknown(const PIPE&, int32_t q) override { recorded.push_back(q); }
    std::vector<int32_t> recorded;
  };
  struct CASE {
    int32_t group;
    int32_t entry;  // the group's entry before (group 1)
    bool in_centre;
    int32_t steps;
    int32_t roughness;  // the link's roughness number after (it held 77)
    int32_t next;       // next unknown after the discharge 5
    int32_t entry_after;
  };
  for (const CASE& t : {CASE{0, 0, false, 4, 6, 7, 0}, CASE{1, 0, false, 4, 6, 7, -6},
                        CASE{1, -9, false, 4, 9, 6, -9}, CASE{1, 9, false, 4, 9, 6, 9},
                        CASE{2, 0, false, 4, 77, 6, 0}, CASE{0, 0, true, 4, 77, 6, 0},
                        CASE{1, 0, true, 1, 6, 7, -6}}) {
    RECORDING_NETWORK net;
    net.step_count = t.steps;
    net.roughness_in_centre = t.in_centre;
    net.roughness_group_unknowns.init_list_of_integer(1);
    net.roughness_group_unknowns.add_to_list_of_integer(t.entry);
    PIPE p = pipe();
    p.network = &net;
    p.has_parameter_unknown = true;
    p.parameter_group = t.group;
    p.parameter_unknown = 77;
    int32_t links = 0, items = 0, given = 0, next = 5, fixed = 1, fixed_given = 0, constraint = 1;
    p.number_pipe_unknowns(links, items, given, next, fixed, fixed_given, constraint);
    EXPECT_EQ(p.unknown_number, 5) << t.group << t.entry;
    EXPECT_EQ(p.parameter_unknown, t.roughness) << t.group << t.entry << t.in_centre;
    EXPECT_EQ(next, t.next) << t.group << t.entry << t.in_centre;
    EXPECT_EQ(net.roughness_group_unknowns.values(1), t.entry_after) << t.group << t.entry;
    const std::vector<int32_t> owners =
        t.next == 7 ? std::vector<int32_t>{5, 6} : std::vector<int32_t>{5};
    EXPECT_EQ(net.recorded, owners) << t.group << t.entry << t.in_centre;
    p.network = nullptr;
  }
}

TEST(PipeCopy, SubnetworkCopyStartsFromTheFirstStep) {
  VALVE source = pipe<VALVE>(0.3, 0.04);
  source.allocate_valve_arrays(0.6, 0.4, true, false, true, 20.0, 30.0, 2, true, 55.0, true);
  source.fitting_name = "vanne_papillon";
  source.shape_factor = 2.0;
  source.compute_pipe_section();
  source.roughness_upper_bound = 0.01;

  VALVE copy;
  copy.copy_pipe_to_subnetwork(source);
  EXPECT_EQ(copy.valve_width, 0.6);
  EXPECT_EQ(copy.valve_height, 0.4);
  EXPECT_TRUE(copy.closed);
  EXPECT_TRUE(copy.closing);
  EXPECT_EQ(copy.closing_duration, 20.0);
  EXPECT_EQ(copy.opening_duration, 30.0);
  EXPECT_EQ(copy.pressure_set_point, 55.0);
  EXPECT_TRUE(copy.isolating);
  EXPECT_EQ(copy.fitting_name, "vanne_papillon");
  EXPECT_EQ(copy.discharge(1), 0.04);
  EXPECT_EQ(copy.singular_loss(1), 0.7);
  EXPECT_EQ(copy.area, source.area);
  EXPECT_EQ(copy.roughness_upper_bound, 0.01);
  EXPECT_EQ(copy.downstream_point.x, 100.0);

  // Only a plain valve copies the gate: a regulated valve keeps its own.
  VALVE_REGULATED regulated;
  regulated.copy_pipe_to_subnetwork(source);
  EXPECT_EQ(regulated.valve_width, 0.0);
  EXPECT_FALSE(regulated.closed);
  EXPECT_EQ(regulated.discharge(1), 0.04);
}


// A sub-network copy is constructed from the source's construction inputs, among them the flag
// that puts the link's squared discharge into the network program's objective: a link kept in
// the objective stays in it in the sub-network, whatever its class.
template <class L>
void expect_copy_keeps_construction_inputs(int32_t objective) {
  L source;
  VERTEX up, down;
  up.set_vertex(1.0, 2.0, 3.0);
  down.set_vertex(4.0, 5.0, 6.0);
  Array1<double> openings(1);
  openings(1) = 0.25;
  source.initialise_pipe(0.4, 80.0, 2e-4, 0.3, 0.05, network_water, up, down, 4, false,
                         std::string("vanne_papillon"), 1, &openings, 3, 1.5, 2, 0.02, 2, 0.07,
                         std::string("source"), objective);
  L copy;
  copy.copy_pipe_to_subnetwork(source);
  SCOPED_TRACE(std::string(typeid(L).name()) + " objective " + std::to_string(objective));
  EXPECT_EQ(copy.discharge_objective, objective);
  EXPECT_EQ(copy.friction_law, 4);
  EXPECT_FALSE(copy.with_inertia);
  EXPECT_EQ(copy.local_loss_fixed, 1);
  EXPECT_EQ(copy.link_option, 3);
  EXPECT_EQ(copy.shape_factor, 1.5);
  EXPECT_EQ(copy.construction_option, 2);
  EXPECT_EQ(copy.roughness_upper_bound, 0.02);
  EXPECT_EQ(copy.equation_form, 2);
  EXPECT_EQ(copy.current_discharge, 0.07);
  EXPECT_EQ(copy.relative_opening(1), 0.25);
  EXPECT_EQ(copy.name, std::to_string(copy.element_number));  // no name: generated
}

TEST(PipeCopy, CopyKeepsTheConstructionInputsAndTheObjectiveFlag) {
  for (const int32_t objective : {0, 1}) {
    expect_copy_keeps_construction_inputs<PIPE>(objective);
    expect_copy_keeps_construction_inputs<VALVE>(objective);
    expect_copy_keeps_construction_inputs<VALVE_REGULATED>(objective);
    expect_copy_keeps_construction_inputs<DEVERSOIR>(objective);
    expect_copy_keeps_construction_inputs<PIPE_RIVER>(objective);
  }
}
TEST(PipeCopy, CopiesAreDeepAndReleasesFreeOnce) {
  DEVERSOIR w = pipe<DEVERSOIR>();
  w.set_weir_parameters(0.45, std::nullopt, 2.5, 2);
  EXPECT_EQ(w.weir_coefficient, 0.45);
  EXPECT_EQ(w.weir_width, 0.5);
  EXPECT_EQ(w.crest_level, 2.5);
  EXPECT_EQ(w.weir_law, 2);
  CHAMBER up = chamber<CHAMBER>(0.0, 15.0);
  CHAMBER down = chamber<CHAMBER>(0.0, 12.0);
  w.connect_pipe_to_chambers(up, down);

  DEVERSOIR copy = w;
  EXPECT_EQ(copy.weir_coefficient, 0.45);
  EXPECT_EQ(copy.crest_level, 2.5);
  EXPECT_EQ(copy.discharge(1), w.discharge(1));
  EXPECT_NE(copy.discharge.data(), w.discharge.data());
  EXPECT_EQ(copy.upstream_chamber, &up);  // references are shared, not copied
  copy.discharge(1) = 9.0;
  EXPECT_NE(w.discharge(1), 9.0);

  copy.free_pipe_components();
  copy.free_pipe_components();
  EXPECT_FALSE(copy.discharge.is_allocated());
  EXPECT_EQ(copy.network, nullptr);
  EXPECT_EQ(up.link_count, 1);  // the chambers are not the link's to free

  VALVE v = pipe<VALVE>();
  v.allocate_valve_arrays(1.0, 1.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  PIPE partner = pipe();
  v.link_valve_partners(&partner, nullptr);
  EXPECT_EQ(v.partner_link_1, &partner);
  EXPECT_EQ(v.partner_link_2, nullptr);
  v.free_valve_components();
  v.free_valve_components();
  EXPECT_FALSE(v.control_state.is_allocated());
  EXPECT_TRUE(partner.discharge.is_allocated());
}

TEST(PipeCopy, CopyHoldsEveryArrayInStorageOfItsOwn) {
  Array1<double> PIPE::*const arrays[] = {
      &PIPE::valve_series_a,        &PIPE::valve_series_b, &PIPE::singular_loss,
      &PIPE::friction_coefficient, &PIPE::relative_opening, &PIPE::previous_discharge,
      &PIPE::discharge,         &PIPE::further_first, &PIPE::further_second,
      &PIPE::valve_step_values,       &PIPE::unused_values};
  VALVE v = pipe<VALVE>();
  v.allocate_valve_arrays(0.2, 0.3, false, true, false, 5.0, 6.0, 1, false, 12.0, false);
  double x = 1.0;
  for (auto m : arrays) {
    (v.*m).allocate(2);
    for (double& y : v.*m) y = x++;
  }
  v.control_state(1) = 1;
  v.needle_coefficients.allocate(2);
  v.needle_coefficients(2) = -1.5;
  v.measured_series = Array1<TABULAR_VALUES>(1);
  v.measured_series(1).allocate_tabular_values(2, 2);
  v.measured_series(1).values(2, 2) = 3.5;

  const VALVE c = v;
  for (auto m : arrays) {
    ASSERT_EQ((c.*m).size(), 2);
    EXPECT_NE((c.*m).data(), (v.*m).data());
    for (int32_t i = 1; i <= 2; ++i) EXPECT_EQ((c.*m)(i), (v.*m)(i));
  }
  EXPECT_EQ(c.control_state(1), 1);
  EXPECT_NE(c.control_state.data(), v.control_state.data());
  EXPECT_EQ(c.needle_coefficients(2), -1.5);
  EXPECT_EQ(c.measured_series(1).values(2, 2), 3.5);
  EXPECT_NE(c.measured_series(1).values.data(), v.measured_series(1).values.data());
  EXPECT_EQ(c.valve_width, 0.2);
  EXPECT_EQ(c.pressure_set_point, 12.0);
  EXPECT_TRUE(c.opening);
}

TEST(PipeMeasurements, MeasuredSeriesIsACopyOnTheTimeStep) {
  TABULAR_VALUES t;
  t.init_tabular_values();
  t.allocate_tabular_values(3, 2);
  for (int32_t i = 1; i <= 3; ++i) {
    t.values(i, 1) = i - 1.0;
    t.values(i, 2) = 10.0 * i;
  }
  t.select_tabular_abscissa_column(1);
  PIPE p = pipe();
  p.set_pipe_measured_series(t);
  EXPECT_TRUE(p.measured_series_set);
  ASSERT_EQ(p.measured_series.size(), 1);
  // On a 1 s grid the three measurements keep their rows.
  const TABULAR_VALUES& m = p.measured_series(1);
  ASSERT_EQ(m.row_count, 3);
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(m.values(i, 1), i - 1.0);
    EXPECT_EQ(m.values(i, 2), 10.0 * i);
  }
  EXPECT_NE(m.values.data(), t.values.data());
}

}  // namespace
}  // namespace nolt
