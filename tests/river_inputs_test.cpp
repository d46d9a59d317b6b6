// 1D river runs that say what happened to their inputs: a discharge imposed on a dry reach
// enters it on both model kinds, a network without water or inflow stops at once, a reach end
// without condition counts its outflow in run_river's summary, a run cut short by its iteration
// limit says so, missing files stop with their name, and states and tables the model cannot
// hold stop with their value.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "example_studies.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder.hpp"
#include "problems/balanced_reach.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

int run_river(const std::vector<std::string>& arguments, std::string& output) {
  return test::run_study_program(NOLT_RUN_RIVER, arguments, output);
}

// The value of summary line `name`.
double summary_value(const std::string& output, const std::string& name) {
  const size_t at = output.find("\n " + name + " ");
  EXPECT_NE(at, std::string::npos) << name << "\n" << output;
  return at == std::string::npos ? NAN : std::strtod(output.c_str() + at + 2 + name.size(), nullptr);
}

// The reach of 2000 m in 100 segments of 20 m, 5 m wide, n 0.03, its bed from 50.0 m falling at
// 0.002; dry but for a pool at 46.2 m over the segments from `pool_from` on (none above 100), fed
// with `inflow` m3/s at its upstream end (a wall for 0), the level 46.2 m imposed downstream.
test::RiverFolder dry_reach(const std::string& tag, int32_t pool_from, double inflow) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / tag;
  f.reaches = {test::straight_reach(0, 0, 50.0, 2000, 0, 46.0, 100)};
  f.write_skeleton();
  f.write_parameters(test::run_parameters(3600, 1e9, 2, 0.4));
  f.write_uniform(".width", 5.0);
  f.write_uniform(".rough", 0.03);
  f.write_values(".hini", [&](int32_t, int32_t segment, double x, double) {
    return segment >= pool_from ? 46.2 - (50.0 - 0.002 * x) : 0.0;
  });
  f.write_uniform(".qini", 0.0);
  if (inflow > 0.0) {
    f.write_conditions({{1, 1, 3, inflow}, {1, -1, 2, 46.2}});
  } else {
    f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 2, 46.2}});
  }
  return f;
}

// The balanced network with the water that came in through its first reach end alone.
template <class BASE>
class FED_REACH : public BALANCED_NETWORK<BASE> {
 public:
  double fed = 0.0;
  const BORDER_FV_1D* fed_end() const {
    for (const auto& b : this->borders)
      if (b && b->control_code == 3) return b.get();
    return nullptr;
  }
  void finish_stage_1d() override {
    const BORDER_FV_1D& upstream = *fed_end();
    if (upstream.list_position != 0)
      fed += this->rk_coefficients(this->rk_stage) * this->time_step * upstream.work_values(1);
    BALANCED_NETWORK<BASE>::finish_stage_1d();
  }
};

// The water that came in through the fed end over the run, on a network kind, and the
// network's own balance.
template <class NETWORK>
void expect_dry_reach_fills(const std::string& tag, int32_t pool_from) {
  SCOPED_TRACE(tag);
  test::RiverThreads threads(2);
  const test::RiverFolder f = dry_reach(tag, pool_from, 4.0);
  ConsoleCapture quiet;
  auto network = test::read_folder_network<FED_REACH<NETWORK>>(f);
  ASSERT_NE(network->fed_end(), nullptr);
  const double start = network->volume();
  const double cleared = network->cleared_volume_1d();
  network->compute_model_1d_fv();
  EXPECT_TRUE(test::close(network->current_time, 3600.0, 1e-9, 0.0));
  EXPECT_TRUE(test::close(network->fed, 14400.0, 0.0, 1e-6)) << network->fed;
  const double end = network->volume();
  EXPECT_TRUE(test::close(end - start,
                          network->volume_in - network->volume_out - (network->cleared_volume_1d() - cleared),
                          1e-9 * 14400.0, 0.0))
      << "start " << start << ", end " << end << ", out " << network->volume_out;
  // The water has run down the reach: 4 m3/s wets its first kilometre within the hour.
  EXPECT_GT(network->nodes(1)->unknowns(2).start_value, 0.0);
  EXPECT_GT(network->nodes(50)->unknowns(2).start_value, 0.0);
  for (int32_t i = 1; i <= network->node_count; ++i) {
    const double a = network->nodes(i)->unknowns(2).start_value;
    ASSERT_TRUE(std::isfinite(a) && a >= 0.0) << "node " << i << " area " << a;
  }
}

TEST(River1dInputs, DryReachTakesItsInflow) {
  expect_dry_reach_fills<NETWORK_1D_FV_PW>("dry_pool_pure_water", 96);
  expect_dry_reach_fills<NETWORK_1D_FV_PW_WETANDDRY>("dry_pool_wet_and_dry", 96);
  // Every segment dry: the discharge alone bounds the first steps.
  expect_dry_reach_fills<NETWORK_1D_FV_PW>("all_dry_pure_water", 101);
  expect_dry_reach_fills<NETWORK_1D_FV_PW_WETANDDRY>("all_dry_wet_and_dry", 101);

  // Without the inflow the dry network has nothing to compute: it stops before its first step.
  for (const int32_t kind : {network_kind_pure_water, network_kind_wet_and_dry}) {
    SCOPED_TRACE(kind);
    const test::RiverFolder f = dry_reach("all_dry_closed_" + std::to_string(kind), 101, 0.0);
    auto network = create_network_by_kind_1d(kind);
    ConsoleCapture quiet;
    network->set_simulation_paths(f.folder.string() + "/", f.name);
    network->read_skeleton_vecz_1d();
    network->results_enabled = false;
    try {
      network->compute_model_1d_fv();
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find("the network holds no water and takes none in"), std::string::npos)
          << e.message();
      EXPECT_EQ(e.message().find('\n'), std::string::npos) << e.message();
    }
    EXPECT_EQ(network->iteration, 0);
  }
}

// A copy of the example study under the test's temporary folder, changed, and the run folder
// beside it.
struct STUDY {
  std::string folder, run;
  explicit STUDY(const std::string& name, const std::function<void(const std::string&)>& change = {}) {
    folder = test::example_copy(NOLT_RIVER_REACH_FOLDER, name);
    run = (test::temp_dir() / (name + "_run")).string();
    fs::remove_all(run);
    if (change) change(folder);
  }
  std::string file(const std::string& name) const { return folder + "/" + name; }
};

// The number of times `text` stands in `output`.
size_t count_of(const std::string& output, const std::string& text) {
  size_t n = 0;
  for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
  return n;
}

// The lines of a file, the first `keep` of them, its count line made `keep - 1`.
void keep_rows(const std::string& file, int32_t keep) {
  std::istringstream in(test::read_file(file));
  std::string out = std::to_string(keep - 1) + "\n", line;
  std::getline(in, line);
  for (int32_t k = 2; k <= keep && std::getline(in, line); ++k) out += line + "\n";
  test::write_file(file, out);
}

// A file the model needs stops the run naming the study's file, once, before any step; a
// missing ".qini" keeps the discharge of 0 with one WARNING line, and the run goes on.
TEST(River1dInputs, MissingFilesStop) {
  struct CASE {
    std::vector<const char*> removed;
    std::string said;  // DIR stands for the study folder
  };
  const std::vector<CASE> cases = {
      {{"river.gtv", "river.ptv"},
       "Missing file : DIR/river.width, the width of every segment (or its diameter in .diam, or its section table "
       "in .gtv placed by .ptv): the nodes have no cross section"},
      {{"river.ptv"}, "Missing file : DIR/river.ptv, which places the section tables of DIR/river.gtv on the segments"},
      {{"river.rough"}, "Missing file : DIR/river.rough, the roughness coefficient of every segment"},
      {{"river.zini"},
       "Missing file : DIR/river.hini, the initial water depth of every segment (or its level in .zini, or its "
       "wetted area in .aini)"},
      {{"river.cl"}, "Missing file : DIR/river.cl, the conditions at the reach ends"},
      {{"river.inf"}, "Missing file : DIR/river.inf, which places the infiltration zones of DIR/river.infil on the segments"},
      {{"river.infil"},
       "Missing file : DIR/river.infil, the discharge series of the infiltration zones that DIR/river.inf places"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.removed.front());
    const STUDY study("missing", [&](const std::string& d) {
      for (const char* f : c.removed) fs::remove(d + "/" + f);
    });
    std::string said = c.said;
    for (size_t at = said.find("DIR"); at != std::string::npos; at = said.find("DIR", at + study.folder.size()))
      said.replace(at, 3, study.folder);
    std::string output;
    EXPECT_EQ(run_river({study.folder, study.run}, output), 1) << output;
    EXPECT_EQ(count_of(output, said), 1u) << said << "\n" << output;
    EXPECT_EQ(output.find("\n|"), std::string::npos) << "a step ran\n" << output;
    EXPECT_FALSE(fs::exists(study.run + "/out")) << output;
  }
  const STUDY study("missing_qini", [](const std::string& d) { fs::remove(d + "/river.qini"); });
  std::string output;
  EXPECT_EQ(run_river({study.folder, study.run}, output), 0) << output;
  EXPECT_EQ(count_of(output, "\n WARNING: no file " + study.file("river.qini") +
                                 ": every segment starts with a discharge of 0\n"),
            1u)
      << output;
  EXPECT_EQ(count_of(output, "WARNING"), 1u) << output;
}

// 5 km in 20 segments, 10 m wide, n 0.03, its bed falling at 0.001, 1.5 m deep carrying 20 m3/s
// (its written verbosity 0);
// the only condition gives 20 m3/s at the upstream end: the water leaves through the last end,
// which the run names at its start and whose outflow the summary counts, so that the balance
// closes.
TEST(River1dInputs, EndsWithoutConditionCount) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / "unconditioned";
  f.reaches = {test::straight_reach(0, 0, 10.0, 5000, 0, 5.0, 20)};
  f.write_skeleton();
  auto parameters = test::run_parameters(600, 60, 2, 0.4);
  parameters.push_back({"Verbosity", {{"Code Verbosity", "0"}}});
  f.write_parameters(parameters);
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.03);
  f.write_uniform(".hini", 1.5);
  f.write_uniform(".qini", 20.0);
  f.write(".cl", "1\n1 1 1 3 20.0\n");
  const std::string study = f.folder.string();
  const std::string run = (test::temp_dir() / "unconditioned_run").string();
  std::string output;
  ASSERT_EQ(run_river({study, run}, output), 0) << output;
  EXPECT_EQ(count_of(output, " WARNING: the reach end 1 1 -1 (zone 1, vector 1, last vertex) has no condition in " +
                                 study + "/river.cl: water crosses it freely\n"),
            1u)
      << output;
  EXPECT_TRUE(test::close(summary_value(output, "volume in"), 20.0 * 600, 0.0, 1e-6)) << output;
  const double free_end = summary_value(output, "out at free end 1 1 -1");
  EXPECT_TRUE(test::close(free_end, summary_value(output, "volume out"), 0.002, 0.0)) << output;
  // The water that leaves is most of what came in: the wave of the start's imbalance between
  // the 1.5 m and the normal depth passes the end within the 600 s.
  EXPECT_GT(free_end, 0.5 * 20.0 * 600) << output;
  EXPECT_LT(free_end, 20.0 * 600) << output;
  EXPECT_LT(std::abs(summary_value(output, "relative imbalance")), 1e-9) << output;
}

// A run that reaches its "Maximum iteration" before its end time (the key left out: 10 steps)
// says where it stopped and why, still gives its summary and pictures, and ends with status 3.
TEST(River1dInputs, ACutShortRunSaysSo) {
  struct CASE {
    const char* name;
    std::string iterations;  // the line of the key; empty: none
    int32_t steps;
  };
  for (const CASE& c : {CASE{"default_iterations", "", 10}, CASE{"few_iterations", "Maximum iteration\t250", 250}}) {
    SCOPED_TRACE(c.name);
    const STUDY study(c.name, [&](const std::string& d) {
      std::string param = test::read_file(d + "/river.param");
      const std::string key = "Maximum iteration\t100000000";
      param.replace(param.find(key), key.size() + (c.iterations.empty() ? 1 : 0), c.iterations);
      test::write_file(d + "/river.param", param);
    });
    std::string output;
    EXPECT_EQ(run_river({study.folder, study.run}, output), 3) << output;
    const double simulated = summary_value(output, "simulated time");
    EXPECT_EQ(summary_value(output, "steps"), c.steps);
    EXPECT_GT(simulated, 0.0);
    EXPECT_LT(simulated, 28800.0);
    const std::string stopped = "\n WARNING: the run stopped at ";
    const size_t at = output.find(stopped);
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_EQ(count_of(output, stopped), 1u) << output;
    char* rest = nullptr;
    EXPECT_TRUE(test::close(std::strtod(output.c_str() + at + stopped.size(), &rest), simulated, 0.0005, 0.0));
    EXPECT_EQ(std::string(rest).substr(0, std::string(rest).find('\n')),
              " s of 28800.000 s: it reached its \"Maximum iteration\" " + std::to_string(c.steps) +
                  " (group \"Time\" of " + study.file("river.param") + ")")
        << output;
    EXPECT_LT(std::abs(summary_value(output, "relative imbalance")), 1e-9) << output;
    EXPECT_TRUE(fs::exists(study.run + "/out/water_line.png"));
    EXPECT_TRUE(fs::exists(study.run + "/out/hydrographs.png"));
  }
}

// A section table that covers less than the water: a WARNING once per table with the node's
// depth and the table's last depth, at the start when the initial water lies above it, or when
// the flow rises above it. Initial states no model can hold: a discharge far beyond the Froude
// limit and one in a dry segment stop with the record and the value; levels below the bed start
// dry with one WARNING line naming the lowest.
TEST(River1dInputs, OutsideTheSectionTable) {
  {
    // The trapezoid to 1 m deep under the example's 1 to 2.5 m.
    const STUDY study("short_table", [](const std::string& d) { keep_rows(d + "/trapezoid.txt", 22); });
    std::string output;
    EXPECT_EQ(run_river({study.folder, study.run}, output), 0) << output;
    const std::string said = "lies above the last depth 1 m of its section table " + study.file("trapezoid.txt") +
                             ", beyond which its section is extrapolated; time 0 s, iteration 0\n";
    EXPECT_EQ(count_of(output, said), 1u) << output;
    EXPECT_EQ(count_of(output, "of its section table"), 1u) << output;
    EXPECT_NE(output.find(" WARNING: the depth 1.0"), std::string::npos) << output;
  }
  {
    // A table to 2 m over the reach at 102 m (its deepest node 1.99 m): the outlet's level of
    // 102.5 m fills the lower reach above the table during the run.
    const STUDY study("flood_above_table", [](const std::string& d) {
      keep_rows(d + "/trapezoid.txt", 42);
      std::string z = test::read_file(d + "/river.zini");
      for (size_t at = z.find(" 102.5"); at != std::string::npos; at = z.find(" 102.5", at)) z.replace(at, 6, " 102");
      test::write_file(d + "/river.zini", z);
    });
    std::string output;
    EXPECT_EQ(run_river({study.folder, study.run}, output), 0) << output;
    EXPECT_EQ(count_of(output, "lies above the last depth 2 m of its section table " + study.file("trapezoid.txt")),
              1u)
        << output;
    EXPECT_EQ(output.find("extrapolated; time 0 s"), std::string::npos) << output;
  }
  struct CASE {
    const char* name;
    std::vector<std::tuple<const char*, int32_t, const char*>> lines;  // file, line, its new text
    std::string said;  // DIR stands for the study folder
    int status;
    bool backwards = false;  // the records of river.qini listed the other way round
  };
  const std::vector<CASE> cases = {
      {"a discharge of 1e30",
       {{"river.qini", 6, "1 1 5 1e30"}},
       "Error in the file DIR/river.qini : record 6 (zone 1, vector 1, segment 5), the discharge 1e+30 m3/s through "
       "the wetted area ",
       1},
      // The segment's bed lies at 101.3375 m, midway between its vertices'.
      {"a level 50 m below the bed",
       {{"river.zini", 8, "1 1 7 51.3374"}, {"river.qini", 8, "1 1 7 0"}},
       " WARNING: in the file DIR/river.zini, 1 record gives a level below the bed of its segment, which starts dry "
       "(the lowest: record 8 (zone 1, vector 1, segment 7), the level 51.3374, 50.0001 m below the bed 101.3375)\n",
       0},
      {"a discharge in a dry segment",
       {{"river.zini", 4, "1 1 3 90"}},
       "Error in the file DIR/river.qini : record 4 (zone 1, vector 1, segment 3), the discharge 5 m3/s in a segment "
       "that holds no water\n",
       1},
      // Listed backwards the records keep their own values: each check names its own record.
      {"a discharge of 1e30 in a file listed backwards",
       {{"river.qini", 6, "1 1 5 1e30"}},
       "Error in the file DIR/river.qini : record 57 (zone 1, vector 1, segment 5), the discharge 1e+30 m3/s through "
       "the wetted area ",
       1, true},
      {"a discharge in a dry segment of a file listed backwards",
       {{"river.zini", 4, "1 1 3 90"}},
       "Error in the file DIR/river.qini : record 59 (zone 1, vector 1, segment 3), the discharge 5 m3/s in a segment "
       "that holds no water\n",
       1, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const STUDY study("unheld_state", [&](const std::string& d) {
      for (const auto& [file, line, text] : c.lines) {
        std::istringstream in(test::read_file(d + "/" + file));
        std::string out;
        int32_t k = 0;
        for (std::string l; std::getline(in, l);) out += (++k == line ? text : l) + "\n";
        test::write_file(d + "/" + file, out);
      }
      if (c.backwards) {
        std::istringstream in(test::read_file(d + "/river.qini"));
        std::string count;
        std::getline(in, count);
        std::vector<std::string> records;
        for (std::string l; std::getline(in, l);) records.push_back(l);
        std::string out = count + "\n";
        for (auto r = records.rbegin(); r != records.rend(); ++r) out += *r + "\n";
        test::write_file(d + "/river.qini", out);
      }
    });
    std::string said = c.said;
    for (size_t at = said.find("DIR"); at != std::string::npos; at = said.find("DIR", at + study.folder.size()))
      said.replace(at, 3, study.folder);
    std::string output;
    EXPECT_EQ(run_river({study.folder, study.run}, output), c.status) << output;
    EXPECT_EQ(count_of(output, said), 1u) << said << "\n" << output;
  }
}

}  // namespace
}  // namespace nolt
