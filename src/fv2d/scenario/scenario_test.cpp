#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "fv2d/scenario/scenario.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

const fs::path answers = fs::path(NOLT_SCENARIO_ANSWERS) / "answers";

struct VariantScope {
  explicit VariantScope(LibraryVariant v) : saved(library_variant()) { set_library_variant(v); }
  ~VariantScope() { set_library_variant(saved); }
  LibraryVariant saved;
};

// A scenario located in a fresh folder of its own.
struct Located {
  explicit Located(const std::string& name, bool fresh = true)
      : dir(test::temp_dir() / ("scenario_" + name)) {
    if (fresh) fs::remove_all(dir);
    fs::create_directories(dir);
    s.directory = dir.string();
    s.generic_name = "case1";
    s.rk_stage_count = 2;  // as the default writer leaves it; a file may omit "RK model"
  }
  fs::path file(const std::string& extension) const { return dir / ("case1" + extension); }
  void write_scenario(const std::string& text) const { test::write_file(file(".scen"), text); }
  fs::path dir;
  SCENARIO_FV s;
};

// The scenario's hooks, counted.
class CountingScenario : public SCENARIO_FV {
 public:
  void prepare_scenario() override { ++prepared; }
  void complete_scenario() override { ++completed; }
  int prepared = 0;
  int completed = 0;
};

TEST(ScenarioFiles, DefaultFilesEqualTheirAnswers) {
  struct Case {
    LibraryVariant variant;
    bool one_d;
    const char* answer;
  };
  for (const Case& c : {Case{LibraryVariant::nolt_tools, false, "scenario_2d_tools.scen.default"},
                        Case{LibraryVariant::nolt_dll, false, "scenario_2d_dll.scen.default"},
                        Case{LibraryVariant::nolt_hydrology, false, "scenario_2d_dll.scen.default"},
                        Case{LibraryVariant::nolt_tools, true, "scenario_1d.scen.default"}}) {
    VariantScope v(c.variant);
    Located l(c.answer);
    if (c.one_d) {
      write_default_scenario_1d_fv(l.s);
    } else {
      write_default_scenario_2d_fv(l.s);
    }
    EXPECT_EQ(test::read_file(l.file(".scen.default")), test::read_file(answers / c.answer))
        << c.answer;
  }
}

TEST(ScenarioFiles, ADefaultFileCopiedToTheScenarioReadsBackItsDefaults) {
  for (const LibraryVariant variant : {LibraryVariant::nolt_tools, LibraryVariant::nolt_dll}) {
    VariantScope v(variant);
    Located l("round_trip_2d");
    l.s.previous_directory = "prev/dir";
    write_default_scenario_2d_fv(l.s);
    fs::copy_file(l.file(".scen.default"), l.file(".scen"));
    Located m("round_trip_2d", false);
    // Every field away from its default, so that the read must set each.
    SCENARIO_FV& r = m.s;
    r.maximum_iterations = -1;
    r.maximum_time = r.round_time = r.write_frequency = r.limiter_tolerance = -1.0;
    r.write_type = r.friction_law = r.cutcell_node = r.cutcell_border = r.cutcell_merging = -1;
    r.reconstruction = r.limiter = r.choice_method = r.turbulence_model = r.turbulence_index = -1;
    r.courant_number = r.maximum_froude = r.friction_coefficient = -1.0;
    r.diffusivity_coefficient = r.minimum_porosity = r.minimum_conveyance_porosity = -1.0;
    r.street_angle = r.initial_depth = r.initial_qx = r.impervious_treatment = -1.0;
    r.turbulence_parameter = r.turbulence_viscosity_max = -1.0;
    r.grid_header.dx = r.grid_header.dy = -1.0;
    r.roughness_from_array = r.limit_conveyance_porosity = r.age_computation = true;
    r.wall_friction_external = r.wall_friction_internal = r.wall_friction_computed = true;
    r.rain_on_roofs = 5;
    r.initial_condition_type = -1;
    read_scenario_2d_fv(r);
    const SCENARIO_FV& d = l.s;
    EXPECT_EQ(r.maximum_iterations, 20000);
    EXPECT_EQ(r.maximum_time, 86400.0);
    EXPECT_EQ(r.round_time, d.round_time);
    EXPECT_EQ(r.write_frequency, 10.0);
    EXPECT_EQ(r.write_type, 1);
    EXPECT_EQ(r.reconstruction, 1);
    EXPECT_EQ(r.limiter, 7);
    EXPECT_EQ(r.limiter_tolerance, 0.0);
    EXPECT_EQ(r.rk_stage_count, 2);
    EXPECT_EQ(r.rk_coefficients[0], 0.5);
    EXPECT_EQ(r.rk_coefficients[1], 0.5);
    EXPECT_EQ(r.rk_coefficients[2], 0.0);
    EXPECT_EQ(r.courant_number, 0.25);
    EXPECT_EQ(r.maximum_froude, 20.0);
    EXPECT_EQ(r.friction_law, 3);
    EXPECT_EQ(r.friction_coefficient, 0.03);
    EXPECT_EQ(r.diffusivity_coefficient, 0.0);
    EXPECT_FALSE(r.roughness_from_array);
    EXPECT_EQ(r.grid_header.dx, 1.0);
    EXPECT_EQ(r.grid_header.dy, 1.0);
    EXPECT_EQ(r.cutcell_node, 0);
    EXPECT_EQ(r.cutcell_border, 0);
    EXPECT_EQ(r.cutcell_merging, 0);
    EXPECT_EQ(r.minimum_porosity, 0.0);
    EXPECT_EQ(r.minimum_conveyance_porosity, 0.0);
    EXPECT_EQ(r.street_angle, 0.0);
    EXPECT_FALSE(r.limit_conveyance_porosity);
    EXPECT_EQ(r.rain_on_roofs, 0);
    EXPECT_EQ(r.initial_condition_type, 1);
    EXPECT_EQ(r.initial_depth, 1.0);
    EXPECT_EQ(r.initial_qx, 0.0);
    EXPECT_EQ(r.choice_method, 1);
    EXPECT_EQ(r.impervious_treatment, 1.0);
    EXPECT_EQ(r.turbulence_model, 0);
    EXPECT_EQ(r.turbulence_index, 0);
    EXPECT_EQ(r.turbulence_parameter, 0.5);
    EXPECT_EQ(r.turbulence_viscosity_max, 1.0);
    EXPECT_FALSE(r.restart_from_previous);
    EXPECT_EQ(r.previous_directory, "prev/dir");
    EXPECT_FALSE(r.age_computation);
    EXPECT_FALSE(r.wall_friction_external || r.wall_friction_internal || r.wall_friction_computed);
  }
}

TEST(ScenarioFiles, TheDefaultScenarioCarriesItsGridArrayAndSquare) {
  Located l("default_geometry");
  write_default_scenario_2d_fv(l.s);
  EXPECT_EQ(l.s.mesh_type, 3);
  EXPECT_EQ(l.s.model_type, 20);
  EXPECT_EQ(l.s.spare_flags[0], -1);
  ASSERT_TRUE(l.s.array_2d);
  EXPECT_EQ(l.s.array_2d->values.size(1), 4);
  EXPECT_EQ(l.s.array_2d->values.size(2), 4);
  for (int64_t j = 1; j <= 4; ++j)
    for (int64_t i = 1; i <= 4; ++i) EXPECT_EQ(l.s.array_2d->values(i, j), 0.0f);
  ASSERT_TRUE(l.s.zones_2d);
  ASSERT_EQ(l.s.zones_2d->zones.count, 1);
  const ZONE& z = l.s.zones_2d->zones.zone(1);
  ASSERT_EQ(z.vectors.count, 1);
  const VECTOR& v = z.vectors.vector(1);
  EXPECT_TRUE(v.closed);
  EXPECT_EQ(v.nb_vertices, 4);
  EXPECT_EQ(v.nb_segments, 4);
  const double corners[4][2] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
  const SEGMENT_PTR* r = v.first_segment;
  for (const auto& c : corners) {
    EXPECT_EQ(r->vertex->x, c[0]);
    EXPECT_EQ(r->vertex->y, c[1]);
    r = r->next;
  }
  EXPECT_EQ(r, v.first_segment);
  // A second default write gives the same file, not the groups twice.
  const std::string first = test::read_file(l.file(".scen.default"));
  write_default_scenario_2d_fv(l.s);
  EXPECT_EQ(test::read_file(l.file(".scen.default")), first);
}

// A directory prepared elsewhere, written with backslashes and blank-padded as a fixed text:
// the name gets its separator and the files open on this platform.
TEST(ScenarioFiles, ADirectoryWithBackslashesTakesItsFiles) {
  VariantScope variant(LibraryVariant::nolt_tools);
  Located l("backslash");
  fs::create_directories(l.dir / "run");
  l.s.directory = l.dir.string() + "\\run   ";
  write_default_scenario_2d_fv(l.s);
  const fs::path written = l.dir / "run" / "case1.scen.default";
  ASSERT_TRUE(fs::exists(written));
  fs::copy_file(written, l.dir / "run" / "case1.scen");
  SCENARIO_FV r;
  r.directory = l.s.directory;
  r.generic_name = "case1 ";
  read_scenario_2d_fv(r);
  EXPECT_EQ(r.maximum_iterations, 20000);
  EXPECT_EQ(r.rk_coefficients[0], 0.5);
}

TEST(ScenarioFiles, OneDimensionalRoundTripAndDefaults) {
  Located l("round_trip_1d");
  l.s.initial_condition_unknown = 2;
  l.s.initial_discharge = 3.5;
  write_default_scenario_1d_fv(l.s);
  ASSERT_EQ(l.s.axis_vertex_count, 2);
  EXPECT_EQ(l.s.axis_vertices(2).x, 1000.0);
  EXPECT_EQ(l.s.axis_vertices(2).y, 0.0);
  EXPECT_EQ(l.s.entry_second_1d(1), 2);
  fs::copy_file(l.file(".scen.default"), l.file(".scen"));
  Located m("round_trip_1d", false);
  SCENARIO_FV& r = m.s;
  r.mesh_type = r.model_type = r.maximum_iterations = r.write_type = r.friction_law = -1;
  r.section_type = r.upstream_bc_type = r.downstream_bc_type = r.choice_method = -1;
  r.width = r.influence_length = r.courant_number = r.friction_coefficient = -1.0;
  r.write_counters = false;
  r.plot_results = r.variable_infiltration = r.upstream_bc_unsteady = true;
  read_scenario_1d_fv(r);
  EXPECT_EQ(r.mesh_type, 1);
  EXPECT_EQ(r.model_type, 1);
  EXPECT_EQ(r.section_type, 1);
  EXPECT_EQ(r.width, 1.0);
  EXPECT_EQ(r.influence_length, 10.0);
  EXPECT_EQ(r.maximum_iterations, 20000);
  EXPECT_TRUE(r.write_counters);
  EXPECT_FALSE(r.plot_results);
  EXPECT_EQ(r.rk_coefficients[0], 0.5);
  EXPECT_EQ(r.courant_number, 0.25);
  EXPECT_EQ(r.friction_coefficient, 0.04);
  EXPECT_EQ(r.upstream_bc_type, 99);
  EXPECT_EQ(r.downstream_bc_type, 99);
  EXPECT_FALSE(r.upstream_bc_unsteady);
  EXPECT_EQ(r.initial_condition_unknown, 2);
  EXPECT_EQ(r.initial_discharge, 3.5);
  EXPECT_EQ(r.choice_method, 1);
  EXPECT_FALSE(r.variable_infiltration);
}

// Runs a reader on a scenario file; the console text and whether it stopped.
struct ReadResult {
  bool stopped = false;
  std::string console;
  std::string stop_message;
};

ReadResult read_with(Located& l, const std::string& text, bool one_d) {
  l.write_scenario(text);
  ConsoleCapture capture;
  ReadResult r;
  try {
    if (one_d) {
      read_scenario_1d_fv(l.s);
    } else {
      read_scenario_2d_fv(l.s);
    }
  } catch (const ProcessStop& e) {
    r.stopped = true;
    r.stop_message = e.message();
  }
  r.console = capture.text();
  return r;
}

TEST(ScenarioFiles, RungeKuttaStagesAndUnreadKeys) {
  struct Case {
    const char* file;
    bool stops;
    const char* message;
    double c1, c2, c3;
  };
  const std::vector<Case> cases = {
      {" Temporal scheme :\nRK model\t1\n", false, "", 1.0, -7.0, -7.0},
      {" Temporal scheme :\nRK model\t1\nRK Coeff (2)\t0.3\n", true, "Error in the file .scen",
       1.0, -7.0, -7.0},
      {" Temporal scheme :\nRK model\t2\nRK Coeff (2)\t0.3\nRK Coeff (3)\t0.9\n", false, "", 0.7,
       0.3, 0.0},
      {" Temporal scheme :\nRK model\t3\nRK Coeff (2)\t0.25\nRK Coeff (3)\t0.25\n", false, "",
       0.5, 0.25, 0.25},
      {" Temporal scheme :\nRK model\t0\n Limitations :\nMaximum Froude\t3.0\n", true,
       "Error on Runge-Kutta scheme --> stop", -7.0, -7.0, -7.0},
      {" Temporal scheme :\nRK model\t4\n Limitations :\nMaximum Froude\t3.0\n", true,
       "Error on Runge-Kutta scheme --> stop", -7.0, -7.0, -7.0},
      {" Time :\nMaximum time\t5.0\nUnknown key\t1\n Temporal scheme :\nRK model\t1\n", true,
       "Error in the file .scen", 1.0, -7.0, -7.0},
  };
  for (const bool one_d : {false, true}) {
    for (const Case& c : cases) {
      Located l("rk");
      l.s.rk_coefficients[0] = l.s.rk_coefficients[1] = l.s.rk_coefficients[2] = -7.0;
      l.s.maximum_froude = 20.0;
      l.s.round_time = 9.0;
      const ReadResult r = read_with(l, c.file, one_d);
      EXPECT_EQ(r.stopped, c.stops) << c.file;
      if (*c.message) {
        EXPECT_NE(r.console.find(c.message), std::string::npos) << r.console;
      }
      if (std::string(c.message) == "Error in the file .scen") {
        EXPECT_NE(r.console.find("Unused parameters"), std::string::npos) << r.console;
        // The stop names the file whose keys are not read.
        EXPECT_NE(r.stop_message.find(l.file(".scen").string()), std::string::npos)
            << r.stop_message;
      }
      // A scheme code no run can use stops naming the file, the key and the code.
      if (std::string(c.message) == "Error on Runge-Kutta scheme --> stop") {
        const std::string text = c.file;
        const std::string code = text.substr(text.find("RK model\t") + 9, 1);
        for (const std::string& part :
             {l.file(".scen").string(), std::string("\"RK model\""), " is " + code}) {
          EXPECT_NE(r.stop_message.find(part), std::string::npos) << r.stop_message;
        }
      }
      EXPECT_EQ(l.s.rk_coefficients[0], c.c1) << c.file;
      EXPECT_EQ(l.s.rk_coefficients[1], c.c2) << c.file;
      EXPECT_EQ(l.s.rk_coefficients[2], c.c3) << c.file;
      // The stop comes before any later key; an absent key keeps its field.
      EXPECT_EQ(l.s.maximum_froude, 20.0);
      EXPECT_EQ(l.s.round_time, 9.0);
    }
  }
}

TEST(ScenarioFiles, HooksAndAMissingFile) {
  for (const bool one_d : {false, true}) {
    CountingScenario s;
    s.directory = (test::temp_dir() / "scenario_missing").string();
    s.generic_name = "none";
    s.maximum_time = 12.0;
    ConsoleCapture capture;
    if (one_d) {
      read_scenario_1d_fv(s);
    } else {
      read_scenario_2d_fv(s);
    }
    EXPECT_EQ(s.prepared, 1);
    EXPECT_EQ(s.completed, one_d ? 0 : 1);
    EXPECT_EQ(s.maximum_time, 12.0);
    EXPECT_EQ(capture.text(), "");
  }
}

TEST(ScenarioFiles, ARestartFromAMissingSimulationStopsInEachLibrary) {
  const std::string file =
      " Initialisation from simul :\nInitialisation from prev simul\t.true.\n"
      "Simul filename\told\nSimul directory\tprevious\n";
  {
    // Nolt_tools reads the file first, then restarts in the same call from the directory and
    // file name it read.
    VariantScope v(LibraryVariant::nolt_tools);
    Located l("restart_tools");
    const ReadResult r = read_with(l, file, false);
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.console.find("Simulation does not exist -- Verify and retry !"), std::string::npos)
        << r.console;
    EXPECT_TRUE(l.s.restart_from_previous);
    EXPECT_EQ(l.s.previous_directory, "previous");
    EXPECT_EQ(l.s.previous_file_name, "old");
    EXPECT_EQ(l.s.array_2d, nullptr);
  }
  {
    // The other libraries take the flag read before: this call stores it and does not restart;
    // the next one restarts at entry, before the file is read, from the directory text alone,
    // and stops on its missing ".par".
    VariantScope v(LibraryVariant::nolt_dll);
    Located l("restart_dll");
    ReadResult r = read_with(l, file, false);
    EXPECT_FALSE(r.stopped);
    EXPECT_TRUE(l.s.restart_from_previous);
    EXPECT_EQ(l.s.previous_file_name, "old");
    l.s.maximum_time = 4.0;
    r = read_with(l, " Time :\nMaximum time\t5.0\n", false);
    EXPECT_TRUE(r.stopped);
    // The system's own line comes first, alone on its line.
    EXPECT_NE(r.console.find(" Absence de fichier .par pour la lecture des CL de la "
                             "prev_simulation\n"),
              std::string::npos)
        << r.console;
    EXPECT_NE(r.console.find("The previous simulation previous has no parameter file "
                             "previous.par, which gives its grid, its blocks and its boundary "
                             "conditions: it cannot be restarted from"),
              std::string::npos)
        << r.console;
    EXPECT_EQ(l.s.maximum_time, 4.0);
  }
}

TEST(ScenarioFiles, TheRainOnRoofsSwitchFollowsTheLibrary) {
  {
    VariantScope v(LibraryVariant::nolt_tools);
    Located l("roofs_tools");
    EXPECT_FALSE(read_with(l, " Cutcell Method :\nGestion de la pluie sur les toits\t1\n", false)
                     .stopped);
    EXPECT_EQ(l.s.rain_on_roofs, 1);
  }
  {
    VariantScope v(LibraryVariant::nolt_hydrology);
    Located l("roofs_hydrology");
    EXPECT_FALSE(
        read_with(l, " Cutcell Method :\nGestion de la pluie sur les toits\t.true.\n", false)
            .stopped);
    EXPECT_EQ(l.s.rain_on_roofs, 1);
  }
}

}  // namespace
}  // namespace nolt
