// The initialisation road of a 2D block: its steps in their order with the switches that add
// or drop some, the shorter road from the mask, and the strict internal conditions of a
// folder without mobile dams or tunnels.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/run/reference_folder_test_support.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A block whose road steps only note that they ran.
class TraceBlock : public MESH_2D_FV {
 public:
  void build_block_lists() override {}
  void open_simulation_log() override { note("log"); }
  void impose_model_parameters() override { note("impose"); }
  void read_simulation_parameters() override { note("parameters"); }
  void read_nap_mask(std::string_view name) override { note("mask " + std::string(name)); }
  void mesher_2D_FV() override { note("mesh"); }
  void distribute_gutter_infiltration_2D_FV() override { note("gutters"); }
  void find_gutter_outlet_cells() override { note("outlets"); }
  void read_block_data_files() override { note("data"); }
  void read_boundary_conditions_2d_fv() override { note("conditions"); }
  void merge_cutcell_borders_2d_fv() override { note("merge"); }
  void link_block_nodes_2d_fv() override { note("link cells"); }
  void link_block_borders_2d_fv() override { note("link borders"); }
  void filter_initial_conditions() override { note("filter"); }
  void lock_cells_from_vectors(std::optional<std::string_view> name,
                               std::optional<std::string_view>, std::optional<std::string_view>,
                               ZONES*, const NOLT_REAL_2D*) override {
    note("lock " + std::string(name.value_or("")));
  }
  void allocate_block_work_arrays() override { note("work"); }
  void find_computed_nodes_and_borders() override { note("lists"); }
  void read_strict_internal_bc() override { note("strict"); }

  void note(const std::string& step) { trace.push_back(step); }
  std::vector<std::string> trace;
};

TEST(BlockInitialisation, StepsRunInTheirOrderWithTheirSwitches) {
  const std::string dir = test::temp_dir().string() + "/";
  struct Case {
    const char* label;
    bool from_mask;
    int32_t roof_rain;
    int32_t merging;
    bool locked_file;
    std::vector<std::string> middle;  // between "mesh" and "work"
  };
  const std::string lock = "lock " + dir + "lockedcells.vec";
  const std::vector<std::string> plain = {"data", "conditions", "link cells", "link borders",
                                          "filter"};
  const std::vector<Case> cases = {
      {"plain", false, 0, 0, false, plain},
      {"roof rain only",
       false,
       1,
       0,
       false,
       {"gutters", "data", "conditions", "link cells", "link borders", "filter"}},
      {"roof rain 2", false, 2, 0, false, plain},
      {"roof rain and merging",
       false,
       1,
       3,
       false,
       {"gutters", "outlets", "data", "conditions", "merge", "link cells", "link borders",
        "filter"}},
      {"merging and locked cells",
       false,
       0,
       1,
       true,
       {"data", "conditions", "merge", "link cells", "link borders", "filter", lock}},
      {"from the mask", true, 1, 1, true, {"data", "conditions"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir + "lockedcells.vec");
    if (c.locked_file) test::write_file(dir + "lockedcells.vec", "");
    TraceBlock b;
    b.set_simulation_paths(dir, "case");
    b.roof_rain = c.roof_rain;
    b.cutcell_merging = c.merging;
    b.first_step_ready = true;
    if (c.from_mask) {
      b.init_model_from_mask();
    } else {
      b.initialise_model();
    }
    std::vector<std::string> expected = {"log", "impose", "parameters", "mask " + dir + "case.nap",
                                         "mesh"};
    expected.insert(expected.end(), c.middle.begin(), c.middle.end());
    expected.insert(expected.end(), {"work", "lists"});
    if (!c.from_mask) expected.push_back("strict");
    EXPECT_EQ(b.trace, expected) << c.label;
    // A block initialised again is prepared again.
    EXPECT_FALSE(b.first_step_ready) << c.label;
  }
}

class StrictBlock : public MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

TEST(BlockInitialisation, MissingMobileDamsAndTunnelsAreWarningsOfTheLog) {
  const std::string dir = test::temp_dir().string() + "/";
  {
    StrictBlock b;
    b.set_simulation_paths(dir, "case");
    b.open_simulation_log();
    ConsoleCapture quiet;
    b.read_strict_internal_bc();
    b.close_simulation_logs();
  }
  const std::string log = test::read_file(dir + "case.log");
  const size_t line = log.find("Read Strict internal boundary condition from file...");
  const size_t dams = log.find("Missing file : .mobdam");
  const size_t tunnels = log.find("Missing file : .tunnel");
  ASSERT_NE(line, std::string::npos) << log;
  ASSERT_NE(dams, std::string::npos) << log;
  ASSERT_NE(tunnels, std::string::npos) << log;
  EXPECT_LT(line, dams);
  EXPECT_LT(dams, tunnels);

  // A tunnel file without its vector files stops, naming the missing one.
  test::write_file(dir + "case.tunnel", "1\n");
  StrictBlock b;
  b.set_simulation_paths(dir, "case");
  ConsoleCapture quiet;
  try {
    b.read_strict_internal_bc();
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop&) {
    EXPECT_NE(quiet.text().find(dir + "case.tunnel"), std::string::npos) << quiet.text();
    EXPECT_NE(quiet.text().find(".vec"), std::string::npos) << quiet.text();
  }
}

// A macro-cell block (model code 21) takes its cells' storage and conveyance from the
// topography: without its file, with an empty one, or with a data list that names none, the run
// stops before any step, naming the file; with it the same folder runs.
TEST(SimulationRun, MacroCellFolderWithoutTopographyStops) {
  namespace fs = std::filesystem;
  enum class NO_TOPOGRAPHY { missing, empty, data_list };
  struct CASE {
    const char* name;
    NO_TOPOGRAPHY how;
    const char* named;  // the file the stop names
  };
  const CASE cases[] = {{"missing", NO_TOPOGRAPHY::missing, "simul.top"},
                        {"empty", NO_TOPOGRAPHY::empty, "simul.top"},
                        {"data_list", NO_TOPOGRAPHY::data_list, "simul.lst"}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = test::temp_dir() / (std::string("macro_topography_") + c.name);
    test::copy_dam_break_example(dir, 2);
    {
      ConsoleCapture quiet;
      EXPECT_NO_THROW(run_simulation_folder(dir.string() + "/", "simul", 3, 21));
    }
    switch (c.how) {
      case NO_TOPOGRAPHY::missing:
        fs::remove(dir / "simul.top");
        fs::remove(dir / "simul.top.txt");
        break;
      case NO_TOPOGRAPHY::empty:
        test::write_file((dir / "simul.top").string(), "");
        test::write_file((dir / "simul.top.txt").string(), "");
        break;
      case NO_TOPOGRAPHY::data_list:
        test::write_file((dir / "simul.lst").string(),
                         "h\n1\n" + (dir / "simul.hbin").string() + "\n");
        break;
    }
    ConsoleCapture quiet;
    try {
      run_simulation_folder(dir.string() + "/", "simul", 3, 21);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& stop) {
      EXPECT_NE(stop.message().find((dir / c.named).string()), std::string::npos)
          << stop.message();
    }
  }
}

TEST(SimulationRun, BlockTypeCodesNameTheirBlocks) {
  EXPECT_EQ(typeid(*create_block_by_type_code(3)), typeid(BLOCKS_2D_FV_PW));
  EXPECT_EQ(typeid(*create_block_by_type_code(4)), typeid(BLOCKS_2D_FV_PW_WETANDDRY));
  EXPECT_EQ(typeid(*create_block_by_type_code(5)), typeid(RESIDENCE_TIME_2D_IMPLICIT));
  EXPECT_EQ(typeid(*create_block_by_type_code(6)), typeid(BLOCKS_2D_FV_CONVECTION_DIFFUSION));
  for (int32_t code : {0, 2, 7}) EXPECT_EQ(create_block_by_type_code(code), nullptr) << code;
  ConsoleCapture quiet;
  EXPECT_THROW(run_simulation_folder(test::temp_dir().string(), "simul", 7, 20), ProcessStop);
  EXPECT_NE(quiet.text().find("No 2D block has the block type code 7"), std::string::npos);
}

}  // namespace
}  // namespace nolt
