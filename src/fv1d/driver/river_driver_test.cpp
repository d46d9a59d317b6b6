// The river application driver on a two-reach site with three infiltration zones: the order
// in which it calls the network's operations, the state it leaves, and the coupling step's
// folders, edge cases and statuses.
#include "fv1d/driver/river_driver.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// The operations the driver calls itself (those the network calls inside them are not noted).
struct Recorder {
  std::vector<std::string> calls;
  int depth = 0;
  std::vector<std::string> take() { return std::exchange(calls, {}); }
};
Recorder& recorder() {
  static Recorder r;
  return r;
}

template <class BASE>
class RecordingNetwork : public BASE {
 public:
  ~RecordingNetwork() override {
    if (recorder().depth == 0) recorder().calls.push_back("release");
  }
  void find_simul(std::optional<std::string_view> f = std::nullopt) override {
    around("find_simul", [&] { BASE::find_simul(f); });
  }
  void create_simulation() override {
    around("create_simulation", [&] { BASE::create_simulation(); });
  }
  void set_simulation_paths(std::string_view d, std::string_view g,
                            std::optional<std::string_view> od = std::nullopt,
                            std::optional<std::string_view> on = std::nullopt) override {
    around("set_simulation_paths", [&] { BASE::set_simulation_paths(d, g, od, on); });
  }
  void close_simulation_logs() override {
    around("close_simulation_logs", [&] { BASE::close_simulation_logs(); });
  }
  void initialise_model() override {
    around("initialise_model", [&] { BASE::initialise_model(); });
  }
  void select_reach_end_border_1d(std::optional<int32_t> b = std::nullopt) override {
    around("select_reach_end_node_1d", [&] { BASE::select_reach_end_border_1d(b); });
  }
  void iterate_till_converged(DYNAMIC_LIST_OF_GROUP& s, int32_t* status = nullptr) override {
    around("iterate_till_converged", [&] { BASE::iterate_till_converged(s, status); });
  }
  void set_infiltration_values_1d(std::span<const double> v, bool apply, std::span<const int32_t> z,
                                  int32_t u = 0) override {
    around("set_infiltration_values_1d", [&] { BASE::set_infiltration_values_1d(v, apply, z, u); });
  }
  void advance_inflows_and_compute_1d(std::span<const double> v, double b, double dt,
                                      int32_t n) override {
    around("advance_inflows_and_compute_1d",
           [&] { BASE::advance_inflows_and_compute_1d(v, b, dt, n); });
  }
  void freeze_infiltration_series_1d() override {
    around("freeze_infiltration_series_1d", [&] { BASE::freeze_infiltration_series_1d(); });
  }
  void write_initial_conditions_1d() override {
    around("write_initial_conditions_1d", [&] { BASE::write_initial_conditions_1d(); });
  }
  void write_boundary_conditions_file_1d() override {
    around("write_boundary_conditions_file_1d", [&] { BASE::write_boundary_conditions_file_1d(); });
  }

 private:
  template <class F>
  void around(const char* name, F f) {
    Recorder& r = recorder();
    if (r.depth == 0) r.calls.push_back(name);
    ++r.depth;
    f();
    --r.depth;
  }
};

class RiverDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder().take();
    river_driver_module() = RIVER_DRIVER_MODULE{};
    river_driver_module().creator = [](bool wet_and_dry) -> std::unique_ptr<NETWORK_1D_FV_PW> {
      if (wet_and_dry) return std::make_unique<RecordingNetwork<NETWORK_1D_FV_PW_WETANDDRY>>();
      return std::make_unique<RecordingNetwork<NETWORK_1D_FV_PW>>();
    };
  }
  void TearDown() override { river_driver_module() = RIVER_DRIVER_MODULE{}; }
  test::RiverThreads threads{2};
  ConsoleCapture quiet;
};

// A site of 45 cells of 20 m: 10 m wide, Manning 0.03, bed slope 0.001, 1 m deep at rest, the
// outlet at (1000, 0) of `outlet_kind` at `level`, closed upstream. Reach 1 (vector 1) runs
// from (400, 0) to the outlet in 30 cells and reach 2, the tributary, joins it there from
// (400, 300) in 15 cells. Zone 1 over the tributary, zone 2 over the first 15 cells of reach 1,
// zone 3 over its last 15. With `drawn_from_outlet`, reach 1 is drawn from the outlet upstream.
test::RiverFolder write_site(const std::filesystem::path& folder, int32_t outlet_kind = 2,
                             double level = 10.0, std::array<double, 3> zone_q = {1.0, 0.5, 0.2},
                             bool drawn_from_outlet = false) {
  test::RiverFolder f;
  f.folder = folder;
  f.name = "simul";
  f.reaches = {drawn_from_outlet ? test::straight_reach(1000, 0, 9.0, 400, 0, 9.6, 30)
                                 : test::straight_reach(400, 0, 9.6, 1000, 0, 9.0, 30),
               test::straight_reach(400, 300, 9.9, 400, 0, 9.6, 15)};
  f.write_channel(1e5, 0.4, 10.0, 0.03, 1.0);
  f.write_conditions({{2, 1, 99, 0.0}, {1, drawn_from_outlet ? 1 : -1, outlet_kind, level}});
  f.write(".infil", "3\nz1.txt\nz2.txt\nz3.txt\n");
  for (int z = 1; z <= 3; ++z) {
    std::ostringstream s;
    s.precision(17);
    s << "2\n0 " << zone_q[z - 1] << "\n1e7 " << zone_q[z - 1] << "\n";
    test::write_file(folder / ("z" + std::to_string(z) + ".txt"), s.str());
  }
  std::ostringstream rows;
  rows << 45 << "\n";
  for (int s = 1; s <= 15; ++s) rows << "1 2 " << s << " 1\n";
  for (int s = 1; s <= 30; ++s)
    rows << "1 1 " << (drawn_from_outlet ? 31 - s : s) << " " << (s <= 15 ? 2 : 3) << "\n";
  f.write(".inf", rows.str());
  return f;
}

void write_location(const std::filesystem::path& folder) {
  test::write_file("emplacement.ini", "'" + folder.string() + "'\n'simul'\n");
}

NETWORK_1D_FV_PW& network(RIVER_MODEL_STATE& s) {
  return dynamic_cast<NETWORK_1D_FV_PW&>(*s.model);
}

// The node whose centre lies nearest (x, y); the outlet node is the last of reach 1.
NODE_1D_FV& node_near(NETWORK_1D_FV_PW& n, double x, double y) {
  NODE_1D_FV* found = n.nodes(1).get();
  for (int32_t i = 2; i <= n.node_count; ++i) {
    NODE_1D_FV* node = n.nodes(i).get();
    if (std::hypot(node->x - x, node->y - y) < std::hypot(found->x - x, found->y - y)) found = node;
  }
  return *found;
}
NODE_1D_FV& outlet_node(NETWORK_1D_FV_PW& n) { return node_near(n, 1000.0, 0.0); }

std::vector<double> node_states(RIVER_MODEL_STATE& s) {
  const int32_t n = get_river_node_count(s);
  std::vector<double> out(4 * static_cast<size_t>(n));
  get_river_node_states(s, out, n);
  return out;
}

// The values of a position-value file, by (zone, vector, segment) in file order.
std::vector<double> file_values(const std::string& path) {
  std::ifstream in(path);
  int n = 0;
  in >> n;
  std::vector<double> v;
  for (int k = 0; k < n; ++k) {
    int z = 0, vec = 0, s = 0;
    double x = 0.0;
    in >> z >> vec >> s >> x;
    v.push_back(x);
  }
  return v;
}

using Calls = std::vector<std::string>;

TEST_F(RiverDriver, ASteadyStartThenAdvancesCallTheOperationsInOrderAndKeepTheHostsClock) {
  const auto folder = test::temp_dir() / "driver_steady";
  write_site(folder);
  test::CurrentFolder here(test::temp_dir() / "driver_steady_cwd");
  write_location(folder);
  RIVER_APPLICATION app;
  const std::vector<double> q = {1.0, 0.5, 0.2};
  const std::vector<int32_t> which = {1, 2, 3};
  init_river_steady_state(app, q, which, 3, 10.0);
  EXPECT_EQ(recorder().take(),
            (Calls{"find_simul", "initialise_model", "select_reach_end_node_1d",
                   "iterate_till_converged", "set_infiltration_values_1d",
                   "write_initial_conditions_1d", "write_boundary_conditions_file_1d",
                   "freeze_infiltration_series_1d", "close_simulation_logs"}));
  NETWORK_1D_FV_PW& n = network(app);
  EXPECT_EQ(n.model_type, 1);
  EXPECT_EQ(app.previous_time, 0.0);
  EXPECT_EQ(n.current_time, 0.0);
  EXPECT_EQ(n.end_time, 0.0);
  EXPECT_EQ(n.log.unit, 0);
  // A steady state of the whole network: the tributary brings zone 1's 1 m3/s to the
  // junction, the node below it carries that plus its own cell's share of zone 2, and the
  // outlet the 1.7 m3/s the zones bring; every node wet.
  EXPECT_EQ(n.steady_state_status, 0);
  EXPECT_TRUE(test::close(node_near(n, 400.0, 10.0).unknowns(3).start_value, 1.0, 0.0, 1e-9));
  EXPECT_TRUE(test::close(node_near(n, 410.0, 0.0).unknowns(3).start_value, 1.0 + 0.5 / 15, 0.0, 1e-9));
  EXPECT_TRUE(test::close(outlet_node(n).unknowns(3).start_value, 1.7, 0.0, 1e-6));
  for (int32_t i = 1; i <= n.node_count; ++i) EXPECT_GT(n.nodes(i)->unknowns(2).start_value, 1e-2) << i;
  // The initial-condition files read back equal the node states.
  const std::vector<double> states = node_states(app);
  const int32_t count = n.node_count;
  const std::string stem(trim_trailing_blanks(n.output_path));
  const std::vector<double> a = file_values(stem + ".aini"), h = file_values(stem + ".hini"),
                            qq = file_values(stem + ".qini");
  ASSERT_EQ(static_cast<int32_t>(a.size()), count);
  for (int32_t i = 1; i <= count; ++i) {
    const NODE_1D_FV& node = *n.nodes(i);
    EXPECT_TRUE(test::close(a[i - 1], node.unknowns(2).start_value, 0.0, 1e-12));
    EXPECT_TRUE(test::close(h[i - 1], *node.section_values(2), 0.0, 1e-12));
    EXPECT_TRUE(test::close(qq[i - 1], node.unknowns(3).start_value, 1e-12, 1e-12));
    EXPECT_EQ(states[i - 1], static_cast<float>(node.unknowns(2).start_value));
    EXPECT_EQ(states[2 * count + i - 1], static_cast<float>(node.unknowns(3).start_value));
    // Column 4 is column 2 plus the bed level, added in single precision.
    const float level = static_cast<float>(node.unknowns(1).start_value) +
                        static_cast<float>(states[count + i - 1]);
    EXPECT_EQ(states[3 * count + i - 1], level);
  }

  advance_river_to_time(app, 60.0, std::vector<double>{2.0, 0.5, 0.2}, which, 3, 10.1);
  EXPECT_EQ(recorder().take(), (Calls{"advance_inflows_and_compute_1d", "close_simulation_logs"}));
  EXPECT_TRUE(test::close(n.current_time, 60.0, 1e-9, 0.0));
  EXPECT_EQ(app.previous_time, 60.0);
  EXPECT_EQ(n.infiltration_zones.zones(1).values(2, 1), 60.0);
  EXPECT_EQ(n.infiltration_zones.zones(1).values(2, 2), 2.0);
  EXPECT_EQ(n.outlet_border()->evolution_series->values(2, 2), 10.1);
  advance_river_to_time(app, 150.0, std::vector<double>{2.0, 0.5, 0.2}, which, 3, 10.1);
  EXPECT_TRUE(test::close(n.current_time, 150.0, 1e-9, 0.0));
  // An advance of length 0 changes no bit of the state.
  recorder().take();
  const std::vector<double> before = node_states(app);
  std::vector<double> exact;
  for (int32_t i = 1; i <= count; ++i)
    for (int k = 1; k <= 3; ++k) exact.push_back(n.nodes(i)->unknowns(k).start_value);
  advance_river_to_time(app, 150.0, std::vector<double>{2.0, 0.5, 0.2}, which, 3, 10.1);
  std::vector<double> after;
  for (int32_t i = 1; i <= count; ++i)
    for (int k = 1; k <= 3; ++k) after.push_back(n.nodes(i)->unknowns(k).start_value);
  EXPECT_EQ(std::memcmp(exact.data(), after.data(), exact.size() * sizeof(double)), 0);
  EXPECT_EQ(node_states(app), before);
  EXPECT_TRUE(test::close(n.current_time, 150.0, 1e-9, 0.0));
  // The later calls appended to the log under the base name.
  const std::string log =
      test::read_file(std::string(trim_trailing_blanks(n.simulation_path)) + ".log");
  EXPECT_NE(log.find("Reading infiltration index"), std::string::npos);

  // The state written back: the files of the present state, the series frozen at 150 s.
  recorder().take();
  write_river_initial_state(app);
  EXPECT_EQ(recorder().take(),
            (Calls{"write_initial_conditions_1d", "write_boundary_conditions_file_1d",
                   "freeze_infiltration_series_1d"}));
  EXPECT_EQ(n.infiltration_zones.zones(1).values(1, 1), 150.0);
  EXPECT_EQ(n.infiltration_zones.zones(1).values(1, 2), 2.0);
  // Too little room for the node states stops.
  std::vector<double> small(4 * static_cast<size_t>(count));
  EXPECT_THROW(get_river_node_states(app, small, count - 1), ProcessStop);
}

TEST_F(RiverDriver, AFirstAdvanceBuildsTheNetworkFromItsFilesAndRunsFromTimeZero) {
  const auto folder = test::temp_dir() / "driver_advance";
  write_site(folder);
  test::CurrentFolder here(test::temp_dir() / "driver_advance_cwd");
  write_location(folder);
  RIVER_APPLICATION app;
  const std::vector<int32_t> which = {1, 2, 3};
  advance_river_to_time(app, 30.0, std::vector<double>{1.0, 0.5, 0.2}, which, 3, 10.0);
  EXPECT_EQ(recorder().take(), (Calls{"find_simul", "initialise_model", "select_reach_end_node_1d",
                                      "set_infiltration_values_1d",
                                      "advance_inflows_and_compute_1d", "close_simulation_logs"}));
  NETWORK_1D_FV_PW& n = network(app);
  EXPECT_TRUE(test::close(n.current_time, 30.0, 1e-9, 0.0));
  // The tributary's inflow crosses the confluence: every node wet and finite.
  for (int32_t i = 1; i <= n.node_count; ++i) {
    const double a = n.nodes(i)->unknowns(2).start_value;
    EXPECT_TRUE(std::isfinite(a) && a > 0.0) << i;
  }
  // The outlet series starts from (0, level) whatever the outlet's class.
  ASSERT_TRUE(n.outlet_border()->evolution_series);
  EXPECT_EQ(n.outlet_border()->evolution_series->values(1, 2), 10.0);
  // A new steady start releases the network held and builds another.
  init_river_steady_state(app, std::vector<double>{1.0, 0.5, 0.2}, which, 3, 10.0);
  const Calls calls = recorder().take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "release");
}

// Coupling parameters: zone discharges 1 and 2, withdrawal 3, outlet level, source and target.
std::array<double, 6> params(double q1, double q2, double q3, double level, double source,
                             double target) {
  return {q1, q2, q3, level, source, target};
}

TEST_F(RiverDriver, TheCouplingStepRebuildsAtTimeZeroAdvancesLaterAndRestartsFromABackup) {
  const auto site = test::temp_dir() / "coupling_site";
  write_site(site / "base");
  RIVER_COUPLING c;
  double value = 0.0;
  EXPECT_EQ(
      compute_river_coupling_step(c, 0.0, params(1.0, 0.5, 0.2, 10.0, 0, 3), value, site.string()),
      0);
  EXPECT_EQ(recorder().take(), (Calls{"set_simulation_paths", "initialise_model",
                                      "select_reach_end_node_1d", "iterate_till_converged",
                                      "set_infiltration_values_1d", "close_simulation_logs"}));
  NETWORK_1D_FV_PW& n = network(c);
  EXPECT_FALSE(n.results_enabled);
  EXPECT_FALSE(n.use_time_counter);
  EXPECT_EQ(river_driver_module().coupling_bc_kind, 2);
  // From the base the steady state of zones 1 and 2 (zone 3 takes nothing while the outlet is
  // open).
  EXPECT_TRUE(test::close(value, 1.5, 0.0, 1e-6));
  EXPECT_EQ(n.infiltration_zones.zones(3).values(1, 2), 0.0);
  // The base folder copied into backup_0003, where the run's outputs go.
  EXPECT_TRUE(std::filesystem::exists(site / "backup_0003" / "simul.vecz"));
  EXPECT_EQ(std::string(trim_trailing_blanks(n.output_directory)),
            (site / "backup_0003").string() + "/");

  EXPECT_EQ(compute_river_coupling_step(c, 120.0, params(2.0, 0.5, 0.2, 10.0, 0, 3), value,
                                        site.string()),
            0);
  EXPECT_EQ(recorder().take(), (Calls{"advance_inflows_and_compute_1d", "close_simulation_logs"}));
  EXPECT_TRUE(test::close(n.current_time, 120.0, 1e-9, 0.0));
  EXPECT_EQ(river_driver_module().coupling_previous_time, 120.0);
  // A call at most 1e-8 s later computes nothing and keeps the stored time.
  const double held = value;
  EXPECT_EQ(compute_river_coupling_step(c, 120.0 + 5e-9, params(9.0, 9.0, 0.2, 11.0, 0, 3), value,
                                        site.string()),
            0);
  EXPECT_TRUE(recorder().take().empty());
  EXPECT_EQ(value, held);
  EXPECT_EQ(river_driver_module().coupling_previous_time, 120.0);

  // A restart from backup 7 keeps the discharges its zone files give; only the level is the host's.
  write_site(site / "backup_0007", 2, 10.0, {0.3, 0.25, 0.05});
  EXPECT_EQ(
      compute_river_coupling_step(c, 0.0, params(1.0, 0.5, 0.2, 10.2, 7, 7), value, site.string()),
      0);
  EXPECT_EQ(recorder().take(), (Calls{"release", "set_simulation_paths", "initialise_model",
                                      "select_reach_end_node_1d", "set_infiltration_values_1d",
                                      "close_simulation_logs"}));
  NETWORK_1D_FV_PW& r = network(c);
  EXPECT_EQ(r.infiltration_zones.zones(1).values(1, 2), 0.3);
  EXPECT_EQ(r.infiltration_zones.zones(3).values(2, 2), 0.05);
  EXPECT_EQ(r.outlet_border()->evolution_series->values(1, 2), 10.2);
  EXPECT_EQ(r.current_time, 0.0);
  // Equal backups: the run reads and writes the same folder, nothing is copied.
  EXPECT_FALSE(std::filesystem::exists(site / "backup_0007" / "backup_0007"));
  EXPECT_EQ(std::string(trim_trailing_blanks(r.directory)),
            std::string(trim_trailing_blanks(r.output_directory)));
}

TEST_F(RiverDriver, AllTheInflowWithdrawnClosesTheOutletAndTheValueIsTheLevel) {
  const auto site = test::temp_dir() / "coupling_closed";
  write_site(site / "base");
  RIVER_COUPLING c;
  double value = 0.0;
  EXPECT_EQ(
      compute_river_coupling_step(c, 0.0, params(1.0, 0.5, 1.5, 10.0, 0, 1), value, site.string()),
      0);
  NETWORK_1D_FV_PW& n = network(c);
  NODE_1D_FV& last = outlet_node(n);
  EXPECT_EQ(river_driver_module().coupling_bc_kind, 99);
  EXPECT_EQ(last.second_border->control_code, 99);
  EXPECT_EQ(n.infiltration_zones.zones(3).values(1, 2), -1.5);
  EXPECT_EQ(value, last.unknowns(1).start_value + *last.section_values(2));
  // Later calls withdraw |p(3)| through zone 3 while the outlet stays closed.
  EXPECT_EQ(
      compute_river_coupling_step(c, 30.0, params(1.0, 0.5, 1.2, 10.0, 0, 1), value, site.string()),
      0);
  EXPECT_EQ(n.infiltration_zones.zones(3).values(2, 2), -1.2);
  EXPECT_EQ(value, last.unknowns(1).start_value + *last.section_values(2));
}

// Reach 1 drawn from the outlet upstream: the coupling step closes the outlet itself (not the
// border where reach 1 meets the tributary), reads its value at the outlet's node, and the
// closed network then keeps its volume while zone 3 withdraws all the inflow.
TEST_F(RiverDriver, AReachDrawnFromTheOutletHasItsOutletClosedAndReadThere) {
  const auto site = test::temp_dir() / "coupling_drawn_from_outlet";
  write_site(site / "base", 2, 10.0, {1.0, 0.5, 0.2}, true);
  RIVER_COUPLING c;
  double value = 0.0;
  ASSERT_EQ(
      compute_river_coupling_step(c, 0.0, params(1.0, 0.5, 1.5, 10.0, 0, 1), value, site.string()),
      0);
  NETWORK_1D_FV_PW& n = network(c);
  NODE_1D_FV& outlet = outlet_node(n);
  ASSERT_EQ(&outlet, n.reaches(1).first_node);
  EXPECT_EQ(n.outlet_border(), outlet.first_border);
  EXPECT_EQ(river_driver_module().coupling_bc_kind, 99);
  EXPECT_EQ(outlet.first_border->control_code, 99);
  EXPECT_NE(n.reaches(1).last_node->second_border->control_code, 99);
  EXPECT_EQ(value, outlet.unknowns(1).start_value + *outlet.section_values(2));
  const auto volume = [&] {
    double v = 0.0;
    for (int32_t i = 1; i <= n.node_count; ++i) v += n.nodes(i)->unknowns(2).start_value * n.nodes(i)->length;
    return v;
  };
  const double before = volume();
  for (int k = 1; k <= 20; ++k)
    ASSERT_EQ(compute_river_coupling_step(c, 300.0 * k, params(1.0, 0.5, 1.5, 10.0, 0, 1), value,
                                          site.string()),
              0);
  EXPECT_TRUE(test::close(volume(), before, 0.0, 1e-10));
  EXPECT_EQ(value, outlet.unknowns(1).start_value + *outlet.section_values(2));
  EXPECT_GT(value, 10.0);
}

TEST_F(RiverDriver, TheCouplingStatusesAndTheirStates) {
  const auto site = test::temp_dir() / "coupling_status";
  write_site(site / "base");
  RIVER_COUPLING c;
  double value = -7.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::array<double, 6> p;
    int32_t status;
  };
  // Refused before anything: no model is made.
  for (const Case& k :
       {Case{params(0.0, 0.5, 0.2, 10, 0, 1), -3}, Case{params(1.0, -0.1, 0.2, 10, 0, 1), -3},
        Case{params(nan, 0.5, 0.2, 10, 0, 1), -3}, Case{params(1.0, 0.5, nan, 10, 0, 1), -3},
        Case{params(1.0, 0.5, 0.2, 0.0, 0, 1), -4}, Case{params(1.0, 0.5, 0.2, nan, 0, 1), -4}}) {
    EXPECT_EQ(compute_river_coupling_step(c, 0.0, k.p, value, site.string()), k.status);
    EXPECT_FALSE(c.model);
  }
  // Bad backup numbers: a new model made and not initialised.
  for (const Case& k :
       {Case{params(1.0, 0.5, 0.2, 10, -1, 1), -1}, Case{params(1.0, 0.5, 0.2, 10, nan, 1), -1},
        Case{params(1.0, 0.5, 0.2, 10, 10000, 1), -1}, Case{params(1.0, 0.5, 0.2, 10, 0, -2), -2},
        Case{params(1.0, 0.5, 0.2, 10, 0, 12345), -2}}) {
    EXPECT_EQ(compute_river_coupling_step(c, 0.0, k.p, value, site.string()), k.status);
    ASSERT_TRUE(c.model);
    EXPECT_EQ(network(c).node_count, 0);
  }
  EXPECT_EQ(value, -7.0);
  // After -2 a call with t not 0 rebuilds instead of stepping a network never read.
  recorder().take();
  EXPECT_EQ(
      compute_river_coupling_step(c, 50.0, params(1.0, 0.5, 0.2, 10, 0, 1), value, site.string()),
      0);
  const Calls calls = recorder().take();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[1], "set_simulation_paths");
  EXPECT_GT(network(c).node_count, 0);
  EXPECT_EQ(river_driver_module().coupling_previous_time, 50.0);
  // An outlet neither at a level nor closed: -5, the stored time kept.
  write_site(site / "backup_0002", 3, 1.5);
  EXPECT_EQ(
      compute_river_coupling_step(c, 0.0, params(1.0, 0.5, 0.2, 10, 2, 2), value, site.string()),
      -5);
  EXPECT_EQ(river_driver_module().coupling_previous_time, 50.0);
  // The wet-and-dry network when the host asks for it.
  c.wet_and_dry = true;
  EXPECT_EQ(
      compute_river_coupling_step(c, 0.0, params(1.0, 0.5, 0.2, 10, 0, 1), value, site.string()),
      0);
  EXPECT_NE(dynamic_cast<NETWORK_1D_FV_PW_WETANDDRY*>(c.model.get()), nullptr);
}

TEST_F(RiverDriver, ANewSimulationIsLocatedThenCreatedThroughTheSharedSlot) {
  test::CurrentFolder here(test::temp_dir() / "driver_create_cwd");
  RIVER_APPLICATION app;
  create_river_simulation(app);
  EXPECT_EQ(recorder().take(), (Calls{"find_simul", "create_simulation"}));
  // Without "emplacement.ini" the simulation is "simul" in the current folder.
  EXPECT_EQ(network(app).simulation_path, "./simul");
  EXPECT_EQ(get_river_node_count(app), 0);
}

TEST_F(RiverDriver, ThePathFileLocatesTheSimulationAndTheSettingsReset) {
  const auto folder = test::temp_dir() / "driver_path";
  test::CurrentFolder here(test::temp_dir() / "driver_path_cwd");
  NETWORK_1D_FV_PW model;
  int32_t a = 1, b = 2, c = 3, result = 5;
  find_river_simulation_from_path_file(model, a, b, c, result);
  EXPECT_EQ(result, -99999);
  EXPECT_EQ(model.simulation_path, "");
  test::write_file("site.ini", "'" + folder.string() + "'\n'river'\n");
  test::write_file("path_Lisarne_NOLT.ini", "site.ini   \nnot read\n");
  find_river_simulation_from_path_file(model, a, b, c, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(model.simulation_path, (folder / "river").string());
  // A path file saved by an editor that puts a byte-order mark first and ends lines with CRLF.
  NETWORK_1D_FV_PW marked;
  test::write_file("path_Lisarne_NOLT.ini", "\xEF\xBB\xBF" "site.ini \r\nnot read\r\n");
  find_river_simulation_from_path_file(marked, a, b, c, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(marked.simulation_path, (folder / "river").string());
  EXPECT_EQ(std::vector<int32_t>({a, b, c}), std::vector<int32_t>({1, 2, 3}));
  std::array<int32_t, 6> settings{9, 9, 9, 9, 9, 9};
  reset_river_settings(settings);
  EXPECT_EQ(settings, (std::array<int32_t, 6>{0, 0, 1, 6, 0, 1}));
  EXPECT_EQ(river_backup_folder("/site", 12), "/site/backup_0012");
  EXPECT_EQ(river_backup_folder("/site/", 0), "/site/backup_0000");
  EXPECT_EQ(river_base_folder("/site"), "/site/base");
}

}  // namespace
}  // namespace nolt
