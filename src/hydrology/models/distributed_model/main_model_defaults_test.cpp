// The default main parameter file of the distributed model and the drainage basin's default
// file, against answer files written from the tables of their groups and keys.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/distributed_model/installation_directories.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

const fs::path answers = fs::path(NOLT_DISTRIBUTED_ANSWERS) / "answers";

// The installation's four data directories as a test installation gives them.
struct InstalledDirectories {
  InstalledDirectories() : saved(installation_directories()) {
    installation_directories() = {"/data/stations", "/data/qdf", "/data/landuse", "/data/dem"};
  }
  ~InstalledDirectories() { installation_directories() = saved; }
  INSTALLATION_DIRECTORIES saved;
};

std::string directory() { return test::temp_dir().string() + "/"; }

// Every group and key of a file read back holds the value the writer's set holds.
void expect_same_groups(DYNAMIC_LIST_OF_GROUP& written, const fs::path& file) {
  DYNAMIC_LIST_OF_GROUP read;
  read.init_parameter_groups();
  read.read_parameters_from_file(file.string());
  ASSERT_EQ(read.count, written.count);
  for (int32_t g = 1; g <= written.count; ++g) {
    const DYNAMIC_LIST_OF_PARAM& w = written.groups(g);
    const DYNAMIC_LIST_OF_PARAM& r = read.groups(g);
    EXPECT_EQ(r.name, w.name);
    ASSERT_EQ(r.count, w.count) << w.name;
    for (int32_t k = 1; k <= w.count; ++k) {
      EXPECT_EQ(r.params(k).name, w.params(k).name) << w.name;
      EXPECT_EQ(r.params(k).value, w.params(k).value) << w.name << " / " << w.params(k).name;
    }
  }
}

TEST(MainModelDefaultFile, MatchesTheAnswerFileAndReadsBackWithEveryDefault) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  InstalledDirectories installed;
  ConsoleCapture console;
  DISTRIBUTED_HYDRO_MODEL m;
  m.set_simulation_paths(directory(), "run");
  m.write_default_main_model_parameters();
  const fs::path file = test::temp_dir() / "Main_model.param.default";
  EXPECT_EQ(test::read_file(file), test::read_file(answers / "Main_model.param.default"));
  expect_same_groups(m.default_parameters, file);
  EXPECT_EQ(m.default_parameters.count, 27);
  // The comment of the model types is cut at 255 bytes inside its "(integer)"; the set keeps
  // its choice list whole.
  const ONE_PARAM& types = m.default_parameters.groups(3).params(2);
  EXPECT_EQ(types.comment.size(), 255u);
  EXPECT_EQ(types.comment.substr(types.comment.size() - 6), "(integ");
  EXPECT_EQ(types.choice_list->size(), 243u);
  // A second run replaces every key instead of adding one.
  m.write_default_main_model_parameters();
  EXPECT_EQ(test::read_file(file), test::read_file(answers / "Main_model.param.default"));
  EXPECT_EQ(m.default_parameters.count, 27);
}

// NoltDll and Nolt_tools write their own forms of the file: comments naming their key's kind,
// NoltDll's forced exchanges and ZPH balance file, Nolt_tools without the custom and gridded
// sources or the calculation method. Neither sets the quit-after-preprocessing setting.
TEST(MainModelDefaultFile, TheOtherLibrariesWriteTheirOwnForms) {
  struct Form {
    LibraryVariant variant;
    const char* answer;
    int32_t groups;
  };
  for (const Form& form : {Form{LibraryVariant::nolt_dll, "Main_model.param.default.NoltDll", 28},
                           Form{LibraryVariant::nolt_tools, "Main_model.param.default.Nolt_tools",
                                20}}) {
    SCOPED_TRACE(form.answer);
    VariantScope variant(form.variant);
    InstalledDirectories installed;
    ConsoleCapture console;
    DISTRIBUTED_HYDRO_MODEL m;
    m.set_simulation_paths(directory(), "run");
    m.quit_after_preprocessing = 7;
    m.write_default_main_model_parameters();
    const fs::path file = test::temp_dir() / "Main_model.param.default";
    std::string expected = test::read_file(answers / form.answer);
    // The forced exchanges' folder is the model's own.
    const std::string placeholder = "\tDIRECTORY\t";
    expected.replace(expected.find(placeholder), placeholder.size(), "\t" + m.directory + "\t");
    EXPECT_EQ(test::read_file(file), expected);
    expect_same_groups(m.default_parameters, file);
    EXPECT_EQ(m.default_parameters.count, form.groups);
    EXPECT_EQ(m.quit_after_preprocessing, 7);
    EXPECT_EQ(m.space_step, 250.0);
    EXPECT_EQ(m.source_type, 3);
    EXPECT_TRUE(fs::exists(test::temp_dir() / "Characteristic_maps" /
                           "Drainage_basin.param.default"));
  }
}

TEST(MainModelDefaultFile, TheWriterLeavesTheModelSettingsAndTheBasinPaths) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  InstalledDirectories installed;
  ConsoleCapture console;
  DISTRIBUTED_HYDRO_MODEL m;
  m.set_simulation_paths(directory(), "run");
  m.space_step = 100.0;
  m.cropping_topo = 0;
  m.hydrological_model_type = 9;
  m.source_type = 1;
  m.start_date.year = 2020;
  m.time_step = 3600.0;
  m.write_default_main_model_parameters();
  EXPECT_EQ(m.space_step, 250.0);
  EXPECT_EQ(m.spatial_distribution, 1);
  EXPECT_EQ(m.hydrological_model_type, 1);
  EXPECT_EQ(m.hydraulic_model_type, 1);
  EXPECT_EQ(m.cropping_topo, 1);
  EXPECT_EQ(m.lumped_input, 1);
  EXPECT_EQ(m.delimiting_subbasin, 1);
  EXPECT_EQ(m.subbasin_preprocessing, 1);
  EXPECT_EQ(m.whole_basin_preprocessing, 1);
  EXPECT_EQ(m.quit_after_preprocessing, 0);
  EXPECT_EQ(m.atmospheric_time_step, 86400);
  EXPECT_EQ(m.source_type, 3);
  EXPECT_EQ(m.time_step, 86400.0);
  // 1971-01-01 is 365 days after 1970-01-01; 2019-01-01 is 49 years with 12 leap days after it.
  EXPECT_EQ(m.start_date.year, 1971);
  EXPECT_EQ(m.start_date.seconds_since_1970, 31536000);
  EXPECT_EQ(m.end_date.year, 2019);
  EXPECT_EQ(m.end_date.seconds_since_1970, int64_t{(49 * 365 + 12) * 86400});
  ASSERT_TRUE(m.drainage_basin);
  EXPECT_EQ(m.drainage_basin->directory, directory() + "Characteristic_maps");
  EXPECT_EQ(m.drainage_basin->simulation_path, directory() + "Characteristic_maps/Drainage_basin");
  EXPECT_TRUE(fs::is_directory(test::temp_dir() / "Characteristic_maps"));
  EXPECT_FALSE(fs::exists(test::temp_dir() / "Characteristic_maps" / "Drainage_basin"));
  EXPECT_TRUE(fs::exists(test::temp_dir() / "Characteristic_maps" / "Drainage_basin.param.default"));
}

// A model folder deeper than 255 characters: the basin's folder and base path stay whole, so
// that its default file lies beside the others in "Characteristic_maps", not at a path cut
// short (a file of another name elsewhere, or no folder to write it in at all).
TEST(MainModelDefaultFile, BasinPathsOfAFolderDeeperThan255CharactersStayWhole) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  ConsoleCapture console;
  for (const size_t depth : {230u, 300u}) {
    fs::path deep = test::temp_dir();
    while (deep.string().size() < depth) deep /= "deeper_folder";
    fs::create_directories(deep);
    const std::string folder = deep.string() + "/";
    DISTRIBUTED_HYDRO_MODEL m;
    m.set_simulation_paths(folder, "run");
    m.write_default_main_model_parameters();
    ASSERT_TRUE(m.drainage_basin);
    EXPECT_EQ(m.drainage_basin->directory, folder + "Characteristic_maps") << depth;
    EXPECT_EQ(m.drainage_basin->simulation_path, folder + "Characteristic_maps/Drainage_basin")
        << depth;
    EXPECT_TRUE(fs::exists(deep / "Main_model.param.default")) << depth;
    EXPECT_TRUE(fs::exists(deep / "Characteristic_maps" / "Drainage_basin.param.default"))
        << depth;
    // Nothing else was written: the default file and the folder, the basin's file in it.
    const auto entries = [](const fs::path& folder) {
      int32_t n = 0;
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
      return n;
    };
    EXPECT_EQ(entries(deep), 2) << depth;
    EXPECT_EQ(entries(deep / "Characteristic_maps"), 1) << depth;
  }
}

TEST(DrainageBasinDefaultFile, MatchesTheAnswerFileAndResetsTheBasinSettings) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  ConsoleCapture console;
  DRAINAGE_BASIN b;
  b.set_simulation_paths(directory(), "Drainage_basin");
  b.time_step = 3600.0;
  b.verbose = false;
  b.import_flt = true;
  b.nb_neighbours = 8;
  b.correction_type = 2;
  b.write_default_drainage_basin_parameters();
  const fs::path file = test::temp_dir() / "Drainage_basin.param.default";
  EXPECT_EQ(test::read_file(file), test::read_file(answers / "Drainage_basin.param.default"));
  expect_same_groups(b.default_parameters, file);
  EXPECT_EQ(b.time_step, 600.0);
  EXPECT_TRUE(b.verbose);
  EXPECT_FALSE(b.import_flt);
  EXPECT_EQ(b.nb_neighbours, 4);
  EXPECT_EQ(b.correction_type, 0);
  EXPECT_EQ(b.nb_node_values, 10);
  EXPECT_EQ(b.nb_node_ints, 4);
  // A base path padded with blanks names the same file.
  b.simulation_path = directory() + "Drainage_basin   ";
  fs::remove(file);
  b.write_default_drainage_basin_parameters();
  EXPECT_EQ(test::read_file(file), test::read_file(answers / "Drainage_basin.param.default"));
}

// The other libraries write no choice list, and name each key's kind in its comment as well,
// before the kind that the writer adds.
TEST(DrainageBasinDefaultFile, TheOtherLibrariesWriteNoChoiceListAndNameTheKinds) {
  for (const LibraryVariant v : {LibraryVariant::nolt_dll, LibraryVariant::nolt_tools}) {
    VariantScope variant(v);
    ConsoleCapture console;
    DRAINAGE_BASIN b;
    b.set_simulation_paths(directory(), "other");
    b.write_default_drainage_basin_parameters();
    const std::string text = test::read_file(test::temp_dir() / "other.param.default");
    EXPECT_EQ(text.find("%json"), std::string::npos);
    for (const char* line :
         {"Timestep\t6.0000000000000000E+02\tDiscretisation time (double, seconds) (double)\n",
          "nb Neighbors\t4\tNumber of neighbors to consider in DEM correction (integer) (integer)\n",
          "use external mask array\t.true.\tif a mask array (.nap) is provided, use it (logical) "
          "(logical)\n",
          "Froude min (river)\t1.0000000000000001E-01\t[-] (double) (double)\n",
          "already exist\t0\t[-] (integer) (integer)\n",
          "Directory\tDirRunoff\tDirectory of the Runoff coeffs (directory)\n"}) {
      EXPECT_NE(text.find(line), std::string::npos) << static_cast<int>(v) << " " << line << text;
    }
  }
}

// A caller that lists a finite-difference mesh, here a drainage basin, for a sub-basin gets no
// identifier, no row and no column.
TEST(ConditionMasks, FiniteDifferenceMeshesListNoParameter) {
  DRAINAGE_BASIN b;
  Array1<int32_t> ids(3);
  int32_t rows = 5;
  int32_t n = 5;
  static_cast<MESH_GEN&>(b).list_parameters(ids, rows, n, 2);
  EXPECT_FALSE(ids.is_allocated());
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(n, 0);
  MESH_3D_FD grid;
  Array1<int32_t> more(2);
  rows = n = 5;
  grid.list_parameters_mesh_3d_fd(more, rows, n);
  EXPECT_FALSE(more.is_allocated());
  EXPECT_EQ(rows + n, 0);
}

}  // namespace
}  // namespace nolt
