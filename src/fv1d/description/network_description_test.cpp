#include "fv1d/description/network_description.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv1d/physics/node_1d_pure_water.hpp"
#include "arrays/family/nolt_array.hpp"
#include "core/params/generic_parameters.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr int32_t cells = 8;
constexpr double reach_length = 400.0;

// A straight reach of `cells` parts from (0, 0) falling from 10 m to 9 m: 10 m wide
// rectangles, Manning 0.03, a closed upstream end and the outlet level 11 m.
void describe_channel(SIMULATION_DESCRIPTION& d, const std::string& tag) {
  d.input_directory = (test::temp_dir() / tag).string() + "/";
  std::filesystem::create_directories(d.input_directory);
  d.generic_name = "river";
  d.model_kind = 1;
  const test::Reach r = test::straight_reach(0, 0, 10.0, reach_length, 0, 9.0, cells);
  d.axis_vertex_count = static_cast<int32_t>(r.size());
  d.axis_vertices.allocate(d.axis_vertex_count);
  for (int32_t k = 1; k <= d.axis_vertex_count; ++k) {
    VERTEX& v = d.axis_vertices(k);
    v.x = r[k - 1][0];
    v.y = r[k - 1][1];
    v.z = r[k - 1][2];
    v.nb_coords = 3;
  }
  d.skeleton_option = cells;
  d.section_kind = 1;
  d.section_width = 10.0;
  d.roughness = 0.03;
  d.friction_law = 3;
  d.max_iterations = 200;
  d.max_time = 1e5;
  d.rk_stage_count = 2;
  d.rk_weights.allocate(2);
  d.rk_weights(1) = 0.5;
  d.rk_weights(2) = 0.5;
  d.courant_number = 0.4;
  d.write_frequency = 1e9;
  d.write_type = 2;
  d.max_froude = 20.0;
  d.upstream_kind = 99;
  d.downstream_kind = 2;
  d.downstream_value = 11.0;
}

// A table of (x, 2x, 3x) for x = 0 .. rows - 1, shifted by `offset`.
TABULAR_VALUES table_of(int32_t rows, double offset) {
  TABULAR_VALUES t;
  t.init_tabular_values();
  t.allocate_tabular_values(rows, 3);
  for (int32_t r = 1; r <= rows; ++r)
    for (int32_t c = 1; c <= 3; ++c) t.values(r, c) = c * (r - 1) + offset;
  return t;
}

NETWORK_1D_FV_PW& network_of(SIMULATION_DESCRIPTION& d) {
  return dynamic_cast<NETWORK_1D_FV_PW&>(*d.model);
}

// The message of the stop of `f`; empty when it does not stop.
template <class F>
std::string stop_message(F&& f) {
  ConsoleCapture capture;
  try {
    f();
  } catch (const ProcessStop&) {
    return capture.text();
  }
  return {};
}

TEST(NetworkDescription, AxisVerticesBuildTheFolderMeshAndRunBitIdentical) {
  test::RiverThreads threads(2);
  test::RiverFolder f;
  f.folder = test::temp_dir() / "folder";
  f.reaches = {test::straight_reach(0, 0, 10.0, reach_length, 0, 9.0, cells)};
  f.write_skeleton();
  f.write_parameters(test::run_parameters(1e5, 1e9, 2, 0.4, 200));
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.03);
  f.write_values(".hini", [](int32_t, int32_t, double x, double) { return 1.0 + x / 400.0; });
  f.write_uniform(".qini", 0.0);
  f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 2, 11.0}});
  ConsoleCapture quiet;
  NETWORK_1D_FV_PW folder;
  folder.set_simulation_paths(f.folder.string() + "/", f.name);
  folder.read_skeleton_vecz_1d();
  folder.results_enabled = false;

  SIMULATION_DESCRIPTION d;
  describe_channel(d, "described");
  d.friction_law = folder.friction_law;
  d.rk_weights = folder.rk_coefficients;
  d.rk_stage_count = folder.rk_stage_count;
  create_network_in_description(d);
  NETWORK_1D_FV_PW& described = network_of(d);

  ASSERT_EQ(described.node_count, folder.node_count);
  ASSERT_EQ(described.nb_borders, folder.nb_borders);
  for (int32_t i = 1; i <= folder.node_count; ++i) {
    const NODE_1D_FV& a = *described.nodes(i);
    const NODE_1D_FV& b = *folder.nodes(i);
    EXPECT_TRUE(test::close(a.x, b.x, 1e-9, 0.0)) << i;
    EXPECT_TRUE(test::close(a.length, b.length, 1e-9, 0.0)) << i;
    EXPECT_TRUE(test::close(a.unknowns(1).start_value, b.unknowns(1).start_value, 1e-12, 0.0)) << i;
    EXPECT_EQ(a.section_kind, b.section_kind);
    EXPECT_EQ(*a.section_values(4), *b.section_values(4));
    EXPECT_EQ(a.data_values(1), b.data_values(1));
  }
  EXPECT_EQ(described.outlet_border()->control_code, 2);
  EXPECT_EQ(described.outlet_border()->extra_values(1), 11.0);
  ASSERT_EQ(described.border_list_1.count, 1);
  EXPECT_EQ(described.border_list_1.items(1)->control_code, 99);

  // The same start: the folder's geometry and areas.
  for (int32_t i = 1; i <= folder.node_count; ++i) {
    NODE_1D_FV& a = *described.nodes(i);
    const NODE_1D_FV& b = *folder.nodes(i);
    a.unknowns(1).start_value = b.unknowns(1).start_value;
    a.unknowns(2).start_value = b.unknowns(2).start_value;
    a.length = b.length;
    a.update_section_geometry_1d(1);
  }
  described.find_computed_nodes_and_borders_1d();
  described.results_enabled = false;
  for (NETWORK_1D_FV_PW* n : {&described, &folder}) {
    n->max_iteration = 200;
    n->compute_model_1d_fv();
  }
  EXPECT_EQ(described.iteration, 200);
  EXPECT_EQ(folder.iteration, 200);
  EXPECT_EQ(described.current_time, folder.current_time);
  for (int32_t i = 1; i <= folder.node_count; ++i)
    for (int32_t k : {2, 3})
      EXPECT_EQ(described.nodes(i)->unknowns(k).start_value, folder.nodes(i)->unknowns(k).start_value)
          << "node " << i << " unknown " << k;
}

TEST(NetworkDescription, ConditionKindsOnTheOutletAndTheUpstreamBorders) {
  struct Case {
    int8_t kind;
    int8_t stored;  // 0: the border keeps the kind it had
    int32_t entry;  // boundary value written, 0 none
    double value;
  };
  const Case cases[] = {{1, 1, 1, 2.5},  {2, 2, 1, 2.5},   {3, 3, 2, 2.5},    {31, 3, 2, 2.5},
                        {4, 4, 1, 2.5},  {5, 5, 0, 0.0},   {11, 11, 1, 2.5},  {21, 21, 1, 2.5},
                        {99, 99, 2, 0.0}, {127, 127, 1, 0.0}, {42, 0, 0, 0.0}};
  for (const Case& c : cases) {
    for (const bool downstream : {true, false}) {
      SCOPED_TRACE(std::to_string(c.kind) + (downstream ? " downstream" : " upstream"));
      SIMULATION_DESCRIPTION d;
      describe_channel(d, "kinds");
      TABULAR_VALUES series = table_of(3, 0.25);
      (downstream ? d.downstream_kind : d.upstream_kind) = c.kind;
      (downstream ? d.downstream_value : d.upstream_value) = 2.5;
      (downstream ? d.downstream_table : d.upstream_table) = std::make_unique<TABULAR_VALUES>(series);
      // The other end stays free.
      (downstream ? d.upstream_kind : d.downstream_kind) = 5;
      ConsoleCapture quiet;
      create_network_in_description(d);
      NETWORK_1D_FV_PW& network = network_of(d);
      BORDER_FV_1D& b = downstream ? *network.outlet_border() : *network.border_list_1.items(1);
      EXPECT_EQ(b.control_code, c.stored == 0 ? 100 : c.stored);
      if (c.entry != 0) {
        EXPECT_EQ(b.extra_values(c.entry), c.value);
      }
      if (c.kind == 11 || c.kind == 21) {
        const std::unique_ptr<TABULAR_VALUES>& own = downstream ? d.downstream_table : d.upstream_table;
        ASSERT_TRUE(b.evolution_series);
        EXPECT_NE(b.evolution_series.get(), own.get());
        EXPECT_EQ(b.evolution_series->abscissa_column, 1);
        ASSERT_EQ(b.evolution_series->row_count, 3);
        EXPECT_EQ(b.evolution_series->values(3, 2), series.values(3, 2));
      }
    }
  }
}

TEST(NetworkDescription, RegulatedOutletTakesItsControllerUpstreamKeepsItsKind) {
  SIMULATION_DESCRIPTION d;
  describe_channel(d, "regulated");
  d.downstream_kind = 8;
  d.downstream_value = 3.7;  // controller 3: none in the network's (empty) list
  d.upstream_kind = 8;
  ConsoleCapture quiet;
  create_network_in_description(d);
  NETWORK_1D_FV_PW& network = network_of(d);
  EXPECT_EQ(network.outlet_border()->control_code, 8);
  EXPECT_EQ(network.outlet_border()->controller.identifier, PID_CONTROLLER().identifier);
  EXPECT_EQ(network.border_list_1.items(1)->control_code, 100);
  // The outlet regulates nothing, which the user is told once, as a ".cl" condition is.
  const std::string warning =
      " WARNING: in the simulation description, the downstream condition is regulated by the "
      "controller 3, which the network does not have: the end is not regulated\n";
  const std::string console = quiet.text();
  const size_t at = console.find(warning);
  EXPECT_NE(at, std::string::npos) << console;
  EXPECT_EQ(console.find(warning, at + 1), std::string::npos) << console;
}

// A kind no end takes, and kind 8 upstream (the upstream ends are not regulated), leave the
// ends as they were, which a WARNING says, as the ".cl" reader's does; kind 0 names no
// condition and is passed over in silence.
TEST(NetworkDescription, KindsNoEndTakesAreToldAndIgnored) {
  struct Case {
    int8_t downstream, upstream;
    std::string warning;  // empty: none
  };
  for (const Case& c :
       {Case{42, 5,
             " WARNING: the simulation description's downstream condition has the kind 42, which "
             "no reach end takes: it is ignored\n"},
        Case{5, 8,
             " WARNING: the simulation description's upstream condition has the kind 8, which no "
             "upstream end takes: it is ignored\n"},
        Case{5, -3,
             " WARNING: the simulation description's upstream condition has the kind -3, which no "
             "upstream end takes: it is ignored\n"},
        Case{5, 0, ""}}) {
    SCOPED_TRACE(std::to_string(c.downstream) + " " + std::to_string(c.upstream));
    SIMULATION_DESCRIPTION d;
    describe_channel(d, "ignored_kinds");
    d.downstream_kind = c.downstream;
    d.upstream_kind = c.upstream;
    ConsoleCapture console;
    create_network_in_description(d);
    NETWORK_1D_FV_PW& network = network_of(d);
    if (c.downstream == 42) { EXPECT_EQ(network.outlet_border()->control_code, 100); }
    if (c.upstream != 5) { EXPECT_EQ(network.border_list_1.items(1)->control_code, 100); }
    if (c.warning.empty()) {
      EXPECT_EQ(console.text().find("has the kind"), std::string::npos) << console.text();
    } else {
      EXPECT_NE(console.text().find(c.warning), std::string::npos) << console.text();
    }
  }
  // An injection node of a kind that imposes neither a depth nor a level is listed and told.
  SIMULATION_DESCRIPTION d;
  describe_channel(d, "ignored_injection");
  d.injection_kind = 3;
  d.injection_value = 1.5;
  d.injection_location = {1, 1, 1};
  ConsoleCapture console;
  create_network_in_description(d);
  EXPECT_EQ(network_of(d).boundary_value_nodes.count, 1);
  EXPECT_NE(console.text().find(" WARNING: the simulation description's injection node has the "
                                "kind 3, which no node takes: it is ignored\n"),
            std::string::npos)
      << console.text();
}

// The network's controller test that the description and the ".cl" reader share: a controller
// of the list by its identifier, none beyond it.
TEST(NetworkDescription, ANetworkHasTheControllersOfItsList) {
  NETWORK_1D_FV_PW network;
  EXPECT_FALSE(network_has_controller_1d(network, 3.0));
  network.pid_controllers.allocate(2);
  network.pid_controllers(1).identifier = 3;
  network.pid_controllers(2).identifier = -7;
  EXPECT_TRUE(network_has_controller_1d(network, 3.0));
  EXPECT_TRUE(network_has_controller_1d(network, -7.0));
  EXPECT_FALSE(network_has_controller_1d(network, 4.0));
}

// A condition value or series that no end can impose stops before the set-up, naming the
// description, the end and the value, as the ".cl" reader names its file: a Froude number of 0
// gave the outlet an infinite depth, a series whose times do not rise an undefined one.
TEST(NetworkDescription, ConditionValuesNoEndCanImposeStop) {
  struct Case {
    const char* what;
    bool downstream;
    int8_t kind;
    double value;
    // 0: the series of three rising rows; above 0: this row's time repeats the one before;
    // below 0: row 1 holds a depth below 0.
    int32_t bad_row;
    const char* message;
  };
  const Case cases[] = {
      {"Froude 0", true, 4, 0.0, 0,
       "The simulation description's downstream condition of kind 4 has the Froude number 0, which "
       "must be above 0"},
      {"upstream Froude below 0", false, 4, -0.5, 0,
       "The simulation description's upstream condition of kind 4 has the Froude number -0.5, "
       "which must be above 0"},
      {"depth below 0", true, 1, -1.0, 0,
       "The simulation description's downstream condition of kind 1 has the depth -1, which must "
       "not be below 0"},
      {"infinite level", true, 2, INFINITY, 0,
       "The simulation description's downstream condition of kind 2 has the value inf, which is "
       "no finite number"},
      {"discharge of no number", false, 3, NAN, 0,
       "The simulation description's upstream condition of kind 3 has the value nan, which is no "
       "finite number"},
      {"series time repeated", true, 21, 0.0, 3,
       "The simulation description's downstream table: row 3, the time 1.25 must exceed the time "
       "1.25 of the row before"},
      {"series depth below 0", false, 11, 0.0, -1,
       "The simulation description's upstream table: row 1, the depth -0.75 must not be below 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SIMULATION_DESCRIPTION d;
    describe_channel(d, "unusable");
    TABULAR_VALUES series = table_of(3, 0.25);
    if (c.bad_row > 0) series.values(c.bad_row, 1) = series.values(c.bad_row - 1, 1);
    if (c.bad_row < 0) series.values(1, 2) = -0.75;
    (c.downstream ? d.downstream_kind : d.upstream_kind) = c.kind;
    (c.downstream ? d.downstream_value : d.upstream_value) = c.value;
    (c.downstream ? d.downstream_table : d.upstream_table) =
        std::make_unique<TABULAR_VALUES>(series);
    (c.downstream ? d.upstream_kind : d.downstream_kind) = 5;
    EXPECT_NE(stop_message([&] { create_network_in_description(d); }).find(c.message),
              std::string::npos);
  }
  // The injection node's series, and its depth.
  {
    SIMULATION_DESCRIPTION d;
    describe_channel(d, "unusable_injection");
    d.injection_kind = 11;
    d.injection_location = {1, 1, 1};
    d.injection_series = std::make_unique<TABULAR_VALUES>(table_of(3, 0.25));
    d.injection_series->values(2, 1) = NAN;
    EXPECT_NE(stop_message([&] { create_network_in_description(d); })
                  .find("The simulation description's injection series: row 2, the time nan is "
                        "no finite number"),
              std::string::npos);
    d.injection_kind = 1;
    d.injection_value = -2.0;
    EXPECT_NE(stop_message([&] { create_network_in_description(d); })
                  .find("The simulation description's injection condition of kind 1 has the "
                        "depth -2, which must not be below 0"),
              std::string::npos);
  }
  // Values the kinds take: a Froude number above 0, a depth of 0, any identifier for kind 8,
  // any value for the kinds that take none.
  for (const auto& [kind, value] :
       {std::pair<int8_t, double>{4, 0.5}, {1, 0.0}, {8, NAN}, {5, NAN}, {99, INFINITY}}) {
    SCOPED_TRACE(std::to_string(kind));
    SIMULATION_DESCRIPTION d;
    describe_channel(d, "usable");
    d.downstream_kind = kind;
    d.downstream_value = value;
    EXPECT_EQ(stop_message([&] { create_network_in_description(d); }), "");
  }
}

TEST(NetworkDescription, OneSharedRelationIsCopiedPerNodeOrOneRelationPerNode) {
  for (const int32_t given : {1, cells}) {
    SCOPED_TRACE(given);
    SIMULATION_DESCRIPTION d;
    describe_channel(d, "relations");
    d.section_kind = 2;
    d.section_relations.allocate(given);
    for (int32_t i = 1; i <= given; ++i) d.section_relations(i) = table_of(4, i);
    ConsoleCapture quiet;
    create_network_in_description(d);
    NETWORK_1D_FV_PW& network = network_of(d);
    for (int32_t i = 1; i <= cells; ++i) {
      const NODE_1D_FV& node = *network.nodes(i);
      ASSERT_TRUE(node.relation);
      EXPECT_EQ(node.section_kind, 2);
      EXPECT_EQ(node.relation->abscissa_column, 2);
      EXPECT_EQ(node.relation->values(4, 3), 9.0 + (given == 1 ? 1 : i));
      EXPECT_EQ(node.relation->modulation_factor, &node.data_values(2));
      for (int32_t j = 1; j < i; ++j) EXPECT_NE(network.nodes(j)->relation.get(), node.relation.get());
    }
  }
}

TEST(NetworkDescription, InjectionNodeIsAppendedOncePerCall) {
  SIMULATION_DESCRIPTION d;
  describe_channel(d, "injection");
  d.injection_kind = 5;
  d.injection_value = 1.5;
  d.injection_location = {1, 2, 2};  // element 2, one link further: segment 3
  d.injection_series = std::make_unique<TABULAR_VALUES>(table_of(2, 0.0));
  ConsoleCapture quiet;
  create_network_in_description(d);
  NETWORK_1D_FV_PW& network = network_of(d);
  ASSERT_EQ(network.boundary_value_nodes.count, 1);
  NODE_1D_FV& node = network.boundary_value_nodes.at(1);
  EXPECT_EQ(&node, &network.node_of_segment(1, 1, 3));
  EXPECT_EQ(node.boundary_kind, 5);
  EXPECT_EQ(node.imposed_value, 1.5);
  ASSERT_TRUE(node.imposed_series);
  EXPECT_EQ(node.imposed_series->values(2, 3), 3.0);

  // Without a new skeleton a second set-up appends the node again; a new skeleton starts the
  // list anew, since the nodes it referred to are gone.
  d.axis_vertex_count = 0;
  network.init_network_from_description_1d(d);
  EXPECT_EQ(network.boundary_value_nodes.count, 2);
  d.axis_vertex_count = cells + 1;
  network.init_network_from_description_1d(d);
  EXPECT_EQ(network.boundary_value_nodes.count, 1);

  d.injection_kind = 0;
  network.init_network_from_description_1d(d);
  EXPECT_EQ(network.boundary_value_nodes.count, 0);

  d.injection_kind = 5;
  d.injection_location = {1, cells, 2};
  EXPECT_NE(stop_message([&] { network.init_network_from_description_1d(d); })
                .find("The injection location 1, 8, 2 of the simulation description names no node"),
            std::string::npos);
}

TEST(NetworkDescription, StageCountsAndVariableZone) {
  SIMULATION_DESCRIPTION d;
  describe_channel(d, "stages");
  d.rk_stage_count = 0;
  d.variable_zone = true;
  d.variable_zone_law = 2;
  d.variable_zone_coefficients.allocate(Range{0, 2});
  d.variable_zone_coefficients(0) = 7.0;
  ConsoleCapture quiet;
  create_network_in_description(d);
  NETWORK_1D_FV_PW& network = network_of(d);
  EXPECT_EQ(network.rk_coefficients.size(), 0);
  ASSERT_EQ(network.nb_variable_infiltration_zones, 1);
  const VARIABLE_INFILTRATION_ZONE_1D& zone = network.variable_infiltration_zones(1);
  EXPECT_EQ(zone.network, &network);
  EXPECT_EQ(zone.law, 2);
  EXPECT_EQ(zone.coefficients.lbound(), 0);
  EXPECT_EQ(zone.coefficients(0), 7.0);
  ASSERT_EQ(zone.node_count, cells);
  for (int32_t i = 1; i <= cells; ++i) EXPECT_EQ(zone.nodes(i), network.nodes(i).get());
  EXPECT_EQ(zone.volumes.count, 1);
  // The parameters in force are written beside the simulation.
  EXPECT_TRUE(std::filesystem::exists(d.input_directory + "river.param.default"));
}

class CountingNetwork : public NETWORK_1D_FV_PW {
 public:
  explicit CountingNetwork(int* finalised) : finalised_(finalised) {}
  ~CountingNetwork() override { ++*finalised_; }
  void read_steady_state_conditions_1d(DYNAMIC_LIST_OF_GROUP* settings,
                                       int32_t* iterations) override {
    steady = {settings, iterations};
  }
  void compute_model() override { ++computed; }
  std::optional<std::pair<DYNAMIC_LIST_OF_GROUP*, int32_t*>> steady;
  int computed = 0;

 private:
  int* finalised_;
};

class RecordingDescription : public SIMULATION_DESCRIPTION {
 public:
  void set_up_description() override {
    set_up_saw_zones = zone_set;
    axis_vertex_count = 5;  // the set-up may change the skeleton members
  }
  void prepare_description(DYNAMIC_LIST_OF_GROUP* first, int32_t* second) override {
    ++prepared;
    prepared_with = {first, second};
  }
  ZONES* set_up_saw_zones = nullptr;
  int prepared = 0;
  std::pair<DYNAMIC_LIST_OF_GROUP*, int32_t*> prepared_with{};
};

TEST(NetworkDescription, CreatingTwiceFinalisesTheFirstNetworkOnceAndKindsChooseTheClass) {
  int finalised = 0;
  SIMULATION_DESCRIPTION d;
  describe_channel(d, "twice");
  d.model = std::make_unique<CountingNetwork>(&finalised);
  ConsoleCapture quiet;
  create_network_in_description(d);
  EXPECT_EQ(finalised, 1);
  const MESH_GEN* first = d.model.get();
  d.model_kind = 2;
  d.model_type_code = 17;
  create_network_in_description(d);
  EXPECT_EQ(finalised, 1);
  EXPECT_NE(dynamic_cast<NETWORK_1D_FV_PW_WETANDDRY*>(d.model.get()), nullptr);
  EXPECT_EQ(d.model->model_code, 17);
  (void)first;

  d.model_kind = 4;
  EXPECT_NE(stop_message([&] { create_network_in_description(d); })
                .find("No 1D network has the model kind 4 of the simulation description"),
            std::string::npos);
  release_simulation_description(d);
  EXPECT_FALSE(d.model);
  EXPECT_FALSE(d.axis_vertices.is_allocated());
}

TEST(NetworkDescription, StartVariantsPassTheOptionalArgumentsAsGiven) {
  int finalised = 0;
  DYNAMIC_LIST_OF_GROUP settings;
  int32_t iterations = 0;
  struct Case {
    DYNAMIC_LIST_OF_GROUP* first;
    int32_t* second;
  };
  for (const Case c : {Case{nullptr, nullptr}, Case{nullptr, &iterations}, Case{&settings, nullptr},
                       Case{&settings, &iterations}}) {
    RecordingDescription d;
    d.model = std::make_unique<CountingNetwork>(&finalised);
    auto& network = static_cast<CountingNetwork&>(*d.model);
    start_described_network(d, c.first, c.second);
    EXPECT_EQ(d.prepared, 1);
    EXPECT_EQ(d.prepared_with.first, c.first);
    EXPECT_EQ(d.prepared_with.second, c.second);
    ASSERT_TRUE(network.steady);
    EXPECT_EQ(network.steady->first, c.first);
    EXPECT_EQ(network.steady->second, c.second);
    EXPECT_EQ(network.computed, 0);
  }
  RecordingDescription d;
  d.model = std::make_unique<CountingNetwork>(&finalised);
  auto& network = static_cast<CountingNetwork&>(*d.model);
  start_and_run_described_network(d);
  ASSERT_TRUE(network.steady);
  EXPECT_EQ(network.steady->first, nullptr);
  EXPECT_EQ(network.steady->second, nullptr);
  EXPECT_EQ(network.computed, 1);
  run_described_network(d);
  EXPECT_EQ(network.computed, 2);
  EXPECT_EQ(d.prepared, 2);
}

TEST(NetworkDescription, AttachedZonesReplaceTheAxisAroundTheSetUp) {
  RecordingDescription d;
  describe_channel(d, "attach");
  ZONES zones;
  attach_zones_to_description(d, zones);
  EXPECT_EQ(d.set_up_saw_zones, &zones);
  EXPECT_EQ(d.axis_vertex_count, 0);
  EXPECT_FALSE(d.axis_vertices.is_allocated());
  EXPECT_EQ(d.zone_set, &zones);
  EXPECT_EQ(d.prepared, 1);
}

// A change to a description and a part of the message of the stop it leads to.
struct Case {
  const char* what;
  void (*change)(SIMULATION_DESCRIPTION&);
  const char* message;
};

TEST(NetworkDescription, MissingMembersAndZonesStopNamingThem) {
  const Case cases[] = {
      {"series without table", [](SIMULATION_DESCRIPTION& d) { d.downstream_kind = 21; },
       "the downstream condition kind 21 but no downstream table"},
      {"upstream series", [](SIMULATION_DESCRIPTION& d) { d.upstream_kind = 11; },
       "the upstream condition kind 11 but no upstream table"},
      {"tabulated sections", [](SIMULATION_DESCRIPTION& d) { d.section_kind = 3; },
       "the section-law kind 3 but no section relation"},
      {"depth injection on a rectangle",
       [](SIMULATION_DESCRIPTION& d) {
         d.injection_kind = 1;
         d.injection_location = {1, 1, 1};
       },
       "imposes kind 1 but has no section relation"},
      {"zone count", [](SIMULATION_DESCRIPTION& d) { d.infiltration_zone_count = 2; },
       "gives 2 infiltration zones but no hydrogram of zone 1"},
      {"stages without weights", [](SIMULATION_DESCRIPTION& d) { d.rk_stage_count = 3; },
       "3 Runge-Kutta stages but 2 weights"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SIMULATION_DESCRIPTION d;
    describe_channel(d, std::string("stops_") + c.what);
    c.change(d);
    EXPECT_NE(stop_message([&] { create_network_in_description(d); }).find(c.message), std::string::npos);
  }
  // Only one file of the pair: no zone, no stop.
  SIMULATION_DESCRIPTION d;
  describe_channel(d, "lone_inf");
  std::ofstream(d.input_directory + "river.inf") << "0\n";
  EXPECT_EQ(stop_message([&] { create_network_in_description(d); }), "");
}

// A ".infil"/".inf" pair beside the description's inputs gives the network its zones, as the
// network's data reader reads them: here one zone of 2 m3/s over the first five segments.
TEST(NetworkDescription, AZonePairGivesTheNetworkItsInfiltrationZones) {
  SIMULATION_DESCRIPTION d;
  describe_channel(d, "zone_pair");
  std::ofstream(d.input_directory + "river.infil") << "1\nz1.txt\n";
  std::ofstream(d.input_directory + "z1.txt") << "2\n0 2.0\n1e6 2.0\n";
  {
    std::ofstream inf(d.input_directory + "river.inf");
    inf << "5\n";
    for (int s = 1; s <= 5; ++s) inf << "1 1 " << s << " 1\n";
  }
  ConsoleCapture quiet;
  create_network_in_description(d);
  NETWORK_1D_FV_PW& network = network_of(d);
  ASSERT_EQ(network.infiltration_zones.nb_zones, 1);
  // The zone's nodes are those of its rows, flagged as infiltrated.
  for (int32_t s = 1; s <= cells; ++s) {
    const auto& node = static_cast<const NODE_1D_PURE_WATER&>(network.node_of_segment(1, 1, s));
    EXPECT_EQ(node.infiltrated, s <= 5) << "segment " << s;
  }
}

TEST(NetworkDescription, TabulatedStartModesSkipNodesWithoutRelation) {
  for (const int8_t kind : {int8_t{1}, int8_t{2}}) {
    SIMULATION_DESCRIPTION d;
    describe_channel(d, "modes");
    d.initial_state_mode = 4;
    d.initial_discharge = 0.75;
    if (kind == 2) {
      d.section_kind = 2;
      d.section_relations.allocate(1);
      d.section_relations(1) = table_of(3, 0.0);
      // The relation's current row: depth 0.25, area 2.5.
      d.section_relations(1).row(1) = 0.25;
      d.section_relations(1).row(2) = 2.5;
    }
    ConsoleCapture quiet;
    create_network_in_description(d);
    NETWORK_1D_FV_PW& network = network_of(d);
    for (int32_t i = 1; i <= cells; ++i) {
      const NODE_1D_FV& node = *network.nodes(i);
      if (kind == 2) {
        EXPECT_EQ(node.unknowns(2).start_value, 2.5);
        EXPECT_EQ(node.unknowns(3).start_value, 0.75);
        EXPECT_TRUE(node.computed);
      } else {
        // Nothing to start from: the node stays dry.
        EXPECT_FALSE(node.relation);
        EXPECT_EQ(node.unknowns(2).start_value, 0.0);
        EXPECT_FALSE(node.computed);
      }
    }
  }
}

// ---- Infiltration zones of the description itself (no ".infil"/".inf" pair) ----

// The water held by the network: wetted area times node length.
double stored_volume(const NETWORK_1D_FV_PW& network) {
  double v = 0.0;
  for (int32_t i = 1; i <= network.node_count; ++i)
    v += network.nodes(i)->unknowns(2).start_value * network.nodes(i)->length;
  return v;
}

// A closed channel (both ends impervious) at rest 2 m deep, with one zone over `segments`
// of its reach fed by `q`(t) given at the times 0 and 1e5 s (linear in between).
void describe_zone(SIMULATION_DESCRIPTION& d, const std::string& tag, double q0, double q1,
                   int32_t segments, bool from_file) {
  describe_channel(d, tag);
  d.downstream_kind = 99;
  d.infiltration_zone_count = 1;
  d.zone_hydrogram = std::make_unique<TABULAR_VALUES>();
  d.zone_hydrogram->init_tabular_values();
  d.zone_hydrogram->allocate_tabular_values(2, 2);
  d.zone_hydrogram->values(1, 1) = 0.0;
  d.zone_hydrogram->values(1, 2) = q0;
  d.zone_hydrogram->values(2, 1) = 1e5;
  d.zone_hydrogram->values(2, 2) = q1;
  d.zone_hydrogram->select_tabular_abscissa_column(1, true);
  d.zone_geometry = std::make_unique<GEOMETRY_INFILTRATION_ZONE>();
  d.zone_geometry->geometry_kind = zone_geometry_cell_table;
  if (from_file) {
    const std::string name = d.input_directory + "zone_positions.txt";
    std::ofstream rows(name);
    rows << segments << "\n";
    for (int32_t s = 1; s <= segments; ++s) rows << "1 1 " << s << " 1\n";
    d.zone_geometry->geometry_file_name = name;
  } else {
    d.zone_geometry->cell_table.allocate(segments, 4);
    for (int32_t s = 1; s <= segments; ++s) {
      const int32_t row[4] = {1, 1, s, 1};
      for (int32_t c = 1; c <= 4; ++c) d.zone_geometry->cell_table(s, c) = row[c - 1];
    }
  }
}

// Over a run of 1500 steps the closed channel gains exactly the hydrogram's volume,
// q0 t + (q1 - q0) t^2 / 2e5, whether the positions are held in memory or read from a file;
// only the zone's nodes are infiltrated.
TEST(NetworkDescriptionZones, TheNetworkTakesInTheHydrogramVolume) {
  struct Case {
    const char* tag;
    double q0, q1;
    int32_t segments;
    bool from_file;
  };
  const Case cases[] = {{"constant_in_memory", 0.5, 0.5, 3, false},
                        {"rising_from_file", 0.2, 20.2, 5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    SIMULATION_DESCRIPTION d;
    describe_zone(d, std::string("zones_") + c.tag, c.q0, c.q1, c.segments, c.from_file);
    ConsoleCapture quiet;
    create_network_in_description(d);
    NETWORK_1D_FV_PW& network = network_of(d);
    ASSERT_EQ(network.infiltration_zones.nb_zones, 1);
    EXPECT_EQ(network.infiltration_zones.zone(1).nb_cells, c.segments);
    for (int32_t s = 1; s <= cells; ++s) {
      const auto& node = static_cast<const NODE_1D_PURE_WATER&>(network.node_of_segment(1, 1, s));
      EXPECT_EQ(node.infiltrated, s <= c.segments) << "segment " << s;
    }
    for (int32_t i = 1; i <= network.node_count; ++i) {
      NODE_1D_FV& node = *network.nodes(i);
      node.unknowns(2).start_value = 20.0;  // 2 m deep in the 10 m rectangle
      node.update_section_geometry_1d(1);
    }
    network.find_computed_nodes_and_borders_1d();
    const double before = stored_volume(network);
    network.results_enabled = false;
    network.max_iteration = 1500;
    network.compute_model_1d_fv();
    ASSERT_EQ(network.iteration, 1500);
    const double t = network.current_time;
    ASSERT_GT(t, 1000.0);
    const double expected = c.q0 * t + (c.q1 - c.q0) * t * t / 2e5;
    EXPECT_TRUE(test::close(stored_volume(network) - before, expected, 0.0, 1e-9))
        << stored_volume(network) - before << " against " << expected;
  }
}

// Zones that a network cannot place stop with the description, the zone data and what a
// network needs; the stop block goes into the network's log.
TEST(NetworkDescriptionZones, ZoneDataANetworkCannotPlaceStops) {
  const Case cases[] = {
      {"grid of zone indices",
       [](SIMULATION_DESCRIPTION& d) { d.zone_geometry->geometry_kind = zone_geometry_index_array; },
       "gives 1 infiltration zones by a zone geometry of kind 2; the nodes of a 1D network are "
       "given by positions (zone, vector, segment, zone number), kind 1"},
      {"polygons",
       [](SIMULATION_DESCRIPTION& d) { d.zone_geometry->geometry_kind = zone_geometry_polygons; },
       "by a zone geometry of kind 3"},
      {"no geometry", [](SIMULATION_DESCRIPTION& d) { d.zone_geometry.reset(); },
       "gives 1 infiltration zones but no zone geometry"},
      {"no hydrogram", [](SIMULATION_DESCRIPTION& d) { d.zone_hydrogram.reset(); },
       "gives 1 infiltration zones but no hydrogram of zone 1"},
      {"position outside the skeleton",
       [](SIMULATION_DESCRIPTION& d) { d.zone_geometry->cell_table(1, 3) = cells + 1; },
       "Infiltration zone row outside the skeleton : zone 1, vector 1, segment 9 in the zone "
       "geometry of the simulation description"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SIMULATION_DESCRIPTION d;
    describe_zone(d, "zone_stops", 1.0, 1.0, 2, false);
    c.change(d);
    const std::string message = stop_message([&] { create_network_in_description(d); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_NE(message.find("simulation description " + d.input_directory + "river"),
              std::string::npos)
        << message;
    const LOG_FILE& log = network_of(d).log;
    ASSERT_NE(log.unit, 0);
    const std::string logged = test::read_file(log.base_name + ".log");
    EXPECT_NE(logged.find(c.message), std::string::npos) << logged;
  }
}

// Zone positions of a count below 0, or whose zone number lies above the described zones,
// stop naming the positions and the value: the network took them as no rows, or left the row's
// node in no zone, and ran on without the zone's water.
TEST(NetworkDescriptionZones, PositionsOfBadCountsOrZoneNumbersStop) {
  const struct {
    const char* what;
    bool from_file;
    std::string rows;  // the file's text; in memory, row 2's zone number becomes 2
    std::string said;  // "{F}" stands for the positions file
  } cases[] = {
      {"record count below 0", true, "-2\n1 1 1 1\n", "Error reading the file {F}: its record count -2 is below 0"},
      {"zone number above the zones in the file", true, "2\n1 1 1 1\n1 1 2 2\n",
       "Problem in infiltration zones : max index > nb zones: record 3 of the cell table {F} gives cell "
       "(1, 1, 2) the zone number 2, above the 1 zones declared"},
      {"zone number above the zones in memory", false, "",
       "Problem in infiltration zones : max index > nb zones: record 3 of the cell table of the zone "
       "geometry gives cell (1, 1, 2) the zone number 2, above the 1 zones declared"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SIMULATION_DESCRIPTION d;
    describe_zone(d, "zone_counts", 1.0, 1.0, 2, c.from_file);
    std::string said = c.said;
    if (c.from_file) {
      test::write_file(d.zone_geometry->geometry_file_name, c.rows);
      said.replace(said.find("{F}"), 3, d.zone_geometry->geometry_file_name);
    } else {
      d.zone_geometry->cell_table(2, 4) = 2;
    }
    const std::string message = stop_message([&] { create_network_in_description(d); });
    EXPECT_NE(message.find(said), std::string::npos) << said << "\n" << message;
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// A V-shaped valley of 40 x 40 cells of 2 m across the channel, its floor at 11 m.
void write_valley_grid(const std::string& grid) {
  NOLT_REAL_2D a;
  a.init_header_values(1, 40, 40, 2.0, 2.0, -20.0, -40.0, 0.0, 0.0);
  a.allocate_real_2d();
  for (int32_t j = 1; j <= 40; ++j) {
    for (int32_t i = 1; i <= 40; ++i) {
      a.values(i, j) = static_cast<float>(10.0 + std::fabs(-40.0 + (j - 0.5) * 2.0));
    }
  }
  a.write_array_within_size(grid);
}

TEST(NetworkDescription, SharedZoneSetGivesTheSkeletonAndTheTopographyTheSections) {
  SIMULATION_DESCRIPTION d;
  describe_channel(d, "zones");
  d.axis_vertices.deallocate();
  d.axis_vertex_count = 0;
  TREE_ZONES set;
  test::add_zone(set, {test::straight_reach(0, 0, 10.0, 40.0, 0, 9.0, 4)});
  d.zone_set = &set;
  d.zone_set_companion = 42;
  const std::string grid = (std::filesystem::path(d.input_directory) / "topo.bin").string();
  write_valley_grid(grid);
  d.topography_files.allocate(1);
  d.topography_files(1) = grid;
  d.topography_files_allocated = true;
  d.topography_file_count = 1;
  d.topography_null_value = -99999.0f;
  // The half-lines across the borders that bound the zones of influence, 30 m on each side.
  d.model = std::make_unique<NETWORK_1D_FV_PW>();
  NETWORK_1D_FV_PW& network = network_of(d);
  network.influence_distance = 30.0;
  ConsoleCapture quiet;
  network.init_network_from_description_1d(d);
  EXPECT_EQ(network.node_count, 4);
  EXPECT_EQ(network.zone_set_companion, 42);
  EXPECT_EQ(set.zones.zone(1).ref_count, 2);
  ASSERT_EQ(network.topography.count(), 1);
  // Every node tabulated from the V-shaped valley under its zone: the lowest cells at 11 m.
  EXPECT_TRUE(network.zones_of_influence);
  for (int32_t i = 1; i <= network.node_count; ++i) {
    const NODE_1D_FV& node = *network.nodes(i);
    EXPECT_EQ(node.section_kind, 2);
    ASSERT_TRUE(node.relation) << i;
    EXPECT_TRUE(test::close(node.unknowns(1).start_value, 11.0, 1e-6, 0.0)) << i;
  }
  EXPECT_TRUE(std::filesystem::exists(d.input_directory + "river_zoneof_influence.vec"));
}

TEST(NetworkDescription, ATopographyFileDeeperThan255CharactersGivesTheSections) {
  SIMULATION_DESCRIPTION d;
  describe_channel(d, "zones_deep");
  d.axis_vertices.deallocate();
  d.axis_vertex_count = 0;
  TREE_ZONES set;
  test::add_zone(set, {test::straight_reach(0, 0, 10.0, 40.0, 0, 9.0, 4)});
  d.zone_set = &set;
  // The grid of a survey kept deep in a study tree.
  const std::filesystem::path folder =
      std::filesystem::path(d.input_directory) / std::string(200, 'a') / std::string(100, 'b');
  std::filesystem::create_directories(folder);
  const std::string grid = (folder / "topo.bin").string();
  ASSERT_GT(grid.size(), 255u);
  write_valley_grid(grid);
  d.topography_files.allocate(1);
  d.topography_files(1) = grid + "   ";
  d.topography_files_allocated = true;
  d.topography_file_count = 1;
  d.topography_null_value = -99999.0f;
  d.model = std::make_unique<NETWORK_1D_FV_PW>();
  NETWORK_1D_FV_PW& network = network_of(d);
  network.influence_distance = 30.0;
  ConsoleCapture quiet;
  network.init_network_from_description_1d(d);
  ASSERT_EQ(network.topography.count(), 1);
  EXPECT_EQ(network.topography.topography_files(1), grid);
  ASSERT_EQ(network.node_count, 4);
  for (int32_t i = 1; i <= network.node_count; ++i) {
    const NODE_1D_FV& node = *network.nodes(i);
    ASSERT_TRUE(node.relation) << i;
    EXPECT_TRUE(test::close(node.unknowns(1).start_value, 11.0, 1e-6, 0.0)) << i;
  }
}

// A count of topography files above the names the description holds stops before the skeleton
// is touched, naming the count and the names; up to the names held, the count is taken.
TEST(NetworkDescription, TopographyFileCountAboveTheNamesHeldStops) {
  struct Case {
    int32_t names;
    int32_t count;
    std::string message;  // empty: the set-up goes through
  };
  const std::vector<Case> cases{
      {1, 2,
       "The simulation description's topography file count is 2 but it holds 1 topography file "
       "names (\"{G}\")"},
      {0, 1, "The simulation description's topography file count is 1 but it holds 0 topography "
             "file names"},
      {1, 1, ""},
  };
  for (const Case& c : cases) {
    SIMULATION_DESCRIPTION d;
    describe_channel(d, "zones_count_" + std::to_string(c.names) + std::to_string(c.count));
    d.axis_vertices.deallocate();
    d.axis_vertex_count = 0;
    TREE_ZONES set;
    test::add_zone(set, {test::straight_reach(0, 0, 10.0, 40.0, 0, 9.0, 4)});
    d.zone_set = &set;
    const std::string grid = (std::filesystem::path(d.input_directory) / "topo.bin").string();
    write_valley_grid(grid);
    d.topography_files.allocate(c.names);
    for (int32_t i = 1; i <= c.names; ++i) d.topography_files(i) = grid + "  ";
    d.topography_files_allocated = true;
    d.topography_file_count = c.count;
    d.topography_null_value = -99999.0f;
    d.model = std::make_unique<NETWORK_1D_FV_PW>();
    NETWORK_1D_FV_PW& network = network_of(d);
    network.influence_distance = 30.0;
    const std::string said =
        stop_message([&] { network.init_network_from_description_1d(d); });
    std::string expected = c.message;
    if (const size_t at = expected.find("{G}"); at != std::string::npos)
      expected.replace(at, 3, grid);
    if (expected.empty()) {
      EXPECT_EQ(said, "") << c.names << " " << c.count;
      EXPECT_EQ(network.topography.count(), c.count);
    } else {
      EXPECT_NE(said.find(expected), std::string::npos) << expected << "\n" << said;
      EXPECT_EQ(set.zones.zone(1).ref_count, 1) << "the skeleton took the zones before the stop";
    }
  }
}

// The channel fed with 2 m3/s through its upstream end, from dry and from the outlet's level.
// Dry, the lists put a wall beside the end's node, on which the discharge sweep went round for
// ever; wet, the sweep counted no discharge and the reach was held at rest while its end took
// the water in. The steady state carries the discharge, and the time loop keeps it.
TEST(NetworkDescription, SteadyStateOfAChannelFedUpstreamCarriesItsDischarge) {
  for (const bool dry : {true, false}) {
    SCOPED_TRACE(dry ? "dry" : "at the outlet level");
    SIMULATION_DESCRIPTION d;
    describe_channel(d, "fed_steady");
    d.upstream_kind = 3;
    d.upstream_value = 2.0;
    ConsoleCapture quiet;
    create_network_in_description(d);
    NETWORK_1D_FV_PW& network = network_of(d);
    network.results_enabled = false;
    if (!dry) {
      for (int32_t i = 1; i <= network.node_count; ++i) {
        NODE_1D_FV& node = *network.nodes(i);
        node.unknowns(2).start_value = 10.0 * (11.0 - node.unknowns(1).start_value);
        node.update_section_geometry_1d(1);
      }
      network.find_computed_nodes_and_borders_1d();
    }
    int32_t iterations = -1;
    network.read_steady_state_conditions_1d(nullptr, &iterations);
    EXPECT_EQ(network.steady_state_status, 0);
    EXPECT_GT(iterations, 0);
    EXPECT_LT(iterations, 1000);
    std::vector<double> steady;
    for (int32_t i = 1; i <= network.node_count; ++i) {
      const NODE_1D_FV& node = *network.nodes(i);
      EXPECT_TRUE(test::close(node.unknowns(3).start_value, 2.0, 1e-12, 0.0)) << "node " << i;
      // Friction raises the level above the outlet's towards the upstream end.
      EXPECT_GT(node.unknowns(1).start_value + *node.section_values(2), 11.0) << "node " << i;
      steady.push_back(node.unknowns(2).start_value);
    }
    network.max_iteration = 20000;
    network.compute_model_1d_fv();
    ASSERT_EQ(network.iteration, 20000);
    for (int32_t i = 1; i <= network.node_count; ++i) {
      const NODE_1D_FV& node = *network.nodes(i);
      EXPECT_TRUE(test::close(node.unknowns(2).start_value, steady[i - 1], 1e-6, 0.0))
          << "node " << i;
      EXPECT_TRUE(test::close(node.unknowns(3).start_value, 2.0, 1e-6, 0.0)) << "node " << i;
    }
  }
}

}  // namespace
}  // namespace nolt
