// Phases 12 to 15 of the distributed model's initialisation on the small basin: the basin's
// folders and grid from the topography, the outlet on the river, the interior points located,
// sorted and written, the stops of the topography choice, the sub-basins and their maps, the
// early end after the preprocessing and the sub-basin models.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/distributed_model/installation_directories.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "hydrology/basin/subbasin/subbasin_test_support.hpp"
#include "hydrology/models/setup/distributed_initialisation.hpp"
#include "small_basin.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
namespace sb = test::small_basin;

std::string read_text(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string xy(double x, double y) {
  return "X\t" + std::to_string(x) + "\nY\t" + std::to_string(y) + "\n";
}

const std::string semi_distributed =
    " Model Type :\nSpatial distribution\t2\nType of hydrological model\t9\n"
    " Semi distributed model :\nHow many?\t2\n";

std::string preprocessing(int32_t delimiting, int32_t cropping = 0) {
  return " Preprocessing :\nDelimiting subbasin\t" + std::to_string(delimiting) +
         "\nCropping topo\t" + std::to_string(cropping) + "\n";
}

struct SmallBasinModel {
  VariantScope variant{LibraryVariant::nolt_hydrology};
  ConsoleCapture console;
  fs::path root = test::temp_dir() / "small_basin";
  DISTRIBUTED_HYDRO_MODEL model;
  DISTRIBUTED_INITIALISATION init;

  explicit SmallBasinModel(const std::string& groups,
                           fs::path where = test::temp_dir() / "small_basin")
      : root(std::move(where)) {
    sb::write_model_folder(root, groups);
    model.set_simulation_paths(root.string() + "/", "run");
  }
  // Phases 1 to 12.
  void run() {
    read_settings();
    prepare_drainage_basin(model, init);
  }
  // Phases 1 to 11.
  void read_settings() {
    log_initialisation_entry(model);
    resolve_working_directory(model);
    write_default_parameters_phase(model);
    read_fallback_values(model, init);
    read_main_parameter_file(model, init);
    read_measuring_stations(model, init);
    read_outlet(init);
    read_topographical_mesh(model, init);
    read_model_type(model, init);
    read_calculation_method(model, init);
    read_time_window_and_sources(model, init);
  }
  // Phases 13 to 15; false when phase 14 ends the initialisation.
  bool run_sub_basins() {
    run();
    delimit_subbasins_and_read_maps(model, init);
    if (quit_after_preprocessing_phase(model)) return false;
    create_subbasin_models(model, init);
    return true;
  }
  ProcessStop expect_stop() {
    try {
      run();
    } catch (const ProcessStop& s) {
      return s;
    }
    ADD_FAILURE() << "no stop";
    return ProcessStop("", -1);
  }
  fs::path maps() const { return root / "Characteristic_maps"; }
  // The channel row of a basin node; 0 off the channel.
  static int32_t channel_row(const NODE_2D_FD_BASIN* n) {
    return n != nullptr && n->i == sb::channel ? n->j : 0;
  }
  std::string sorted_file() const { return read_text(root / "run_sorted_interior_points.txt"); }
};

// A record of "_sorted_interior_points.txt": both integers in 12 characters.
std::string record(int32_t a, int32_t b) {
  const auto field = [](int32_t v) {
    const std::string t = std::to_string(v);
    return std::string(12 - t.size(), ' ') + t;
  };
  return field(a) + "\t" + field(b) + "\n";
}

TEST(DistributedInitialisation, DrainageBasinFromTheTopographyAndTheInteriorPointsSorted) {
  SmallBasinModel m(preprocessing(1) + semi_distributed);
  m.run();
  // The basin's grid comes from the topography, its folders and files under
  // "Characteristic_maps".
  const DRAINAGE_BASIN& basin = *m.model.drainage_basin;
  EXPECT_TRUE(fs::exists(m.maps() / "Drainage_basin.b"));
  EXPECT_EQ(basin.nbx, sb::nx);
  EXPECT_EQ(basin.nby, sb::ny);
  EXPECT_DOUBLE_EQ(basin.threshold_convergence, sb::river_threshold);
  EXPECT_EQ(basin.simulation_path, (fs::path(m.model.directory) / "Characteristic_maps" /
                                    "Drainage_basin").string());
  // The outlet is the channel cell of the outlet station's row.
  auto* outlet = static_cast<NODE_2D_FD_BASIN*>(m.model.outlet_node);
  EXPECT_EQ(SmallBasinModel::channel_row(outlet), sb::outlet_row);
  // The whole-basin sub-basin holds every cell from the outlet up: rows 3 to 29 of the
  // 38 active columns.
  ASSERT_EQ(m.model.basin_sub_basins.size(), 1);
  const SUB_BASIN& whole = *m.model.basin_sub_basins(1);
  EXPECT_EQ(whole.river_nodes.count + whole.basin_nodes.count, (sb::ny - 1 - 2) * (sb::nx - 2));
  EXPECT_EQ(whole.file_prefix, basin.generic_path());

  // The two points, then the outlet appended as the lowest node.
  ASSERT_EQ(m.init.interior_node_count, 3);
  EXPECT_EQ(SmallBasinModel::channel_row(m.init.interior_nodes.at(1)), sb::interior_rows[0]);
  EXPECT_EQ(SmallBasinModel::channel_row(m.init.interior_nodes.at(2)), sb::interior_rows[1]);
  EXPECT_EQ(m.init.interior_nodes.at(3), outlet);
  EXPECT_EQ(m.init.sorted_interior_order(1), 3);
  EXPECT_EQ(m.init.sorted_interior_order(2), 1);
  EXPECT_EQ(m.init.sorted_interior_order(3), 2);
  EXPECT_EQ(m.sorted_file(), ".param num\tSorted num\n" + record(3, 1) + record(1, 2) +
                                 record(2, 3));
  ASSERT_TRUE(m.init.subbasin_number_grid && m.init.subbasin_code_grid);
  EXPECT_EQ(m.init.subbasin_number_grid->nbx, sb::nx);
  EXPECT_EQ(m.init.subbasin_code_grid->nby, sb::ny);
  EXPECT_EQ(m.init.subbasin_code_grid->get_header().origx, sb::origin_x);
  // The whole-basin sub-basin's regularisation settings are logged in its basin's log: type 1,
  // coefficient 1.0 and the runoff step (300 s by default).
  LOG_FILE& log = m.model.drainage_basin->log;
  const std::string log_name = std::string(trim_trailing_blanks(log.base_name)) + ".log";
  log.close_log_file();
  const std::string text = read_text(log_name);
  for (const std::string& line : {"\nregularization type\t" + format_integer(1, 12) + "\t\n",
                                 "\nregularization coefficient\t\t" + format_fixed(1.0, 14, 4),
                                 "\ntimestep\t" + format_integer(300, 12) + "\t\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

// A verbose basin shows its sub-basin's log entries on the console from the first one on: the
// regularisation settings as well as the outlet's catchment that follows them.
TEST(DistributedInitialisation, RegularisationSettingsOfAVerboseBasinShowOnTheConsole) {
  SmallBasinModel m(preprocessing(1) + semi_distributed);
  m.run();
  ASSERT_TRUE(m.model.drainage_basin->verbose);
  const std::string console = m.console.text();
  ASSERT_NE(console.find("Determination du BV pour l exutoire"), std::string::npos) << console;
  for (const char* entry : {"regularization type", "regularization coefficient", "timestep"}) {
    EXPECT_NE(console.find(entry), std::string::npos) << entry << "\n" << console;
  }
}

TEST(DistributedInitialisation, PathsOfMoreThan255CharactersKeepTheBasinsFilesInTheirFolders) {
  // A model folder of 230 characters: the basin's base path, and with it the whole-basin
  // sub-basin's file prefix, pass 255 characters; the land-use folder is deeper still.
  const size_t base = test::temp_dir().string().size();
  ASSERT_LT(base, 200u);
  const fs::path landuse = test::temp_dir() / std::string(200, 'l') / std::string(100, 'u');
  fs::create_directories(landuse);
  SmallBasinModel m(preprocessing(1), test::temp_dir() / std::string(228 - base, 'a'));
  ASSERT_GT((m.maps() / "Drainage_basin").string().size(), 255u);
  m.read_settings();
  m.init.landuse_directory = landuse.string();
  prepare_drainage_basin(m.model, m.init);
  EXPECT_EQ(m.model.drainage_basin->data_directory, landuse.string());
  const DRAINAGE_BASIN& basin = *m.model.drainage_basin;
  EXPECT_TRUE(fs::exists(m.maps() / "Drainage_basin.b"));
  EXPECT_EQ(basin.nbx, sb::nx);
  ASSERT_EQ(m.model.basin_sub_basins.size(), 1);
  EXPECT_EQ(m.model.basin_sub_basins(1)->file_prefix, (m.maps() / "Drainage_basin").string());

  // A model folder deeper than 255 characters finds its files and keeps the basin's in it.
  SmallBasinModel d(preprocessing(1),
                    test::temp_dir() / std::string(200, 'd') / std::string(100, 'e'));
  d.run();
  EXPECT_EQ(d.model.directory, d.root.string() + "/");
  EXPECT_TRUE(fs::exists(d.maps() / "Drainage_basin.b"));
  ASSERT_EQ(d.model.basin_sub_basins.size(), 1);
  EXPECT_EQ(d.model.basin_sub_basins(1)->file_prefix, (d.maps() / "Drainage_basin").string());

  // An output folder deeper than 255 characters is the basin's output folder, made whole.
  const fs::path out = test::temp_dir() / std::string(200, 'o') / std::string(100, 'p');
  SmallBasinModel o(preprocessing(1));
  o.model.set_simulation_paths(o.root.string() + "/", "run", out.string() + "/", "run");
  o.run();
  EXPECT_EQ(o.model.drainage_basin->output_directory, out.string() + "/");
  EXPECT_TRUE(fs::is_directory(out));
}

// A forced-exchange file named in the main file and not found is told ("Missing file : ", the
// path), and the basin runs without forced exchanges; the default "N-O" names no file.
TEST(DistributedInitialisation, AMissingForcedExchangeFileIsToldAndTheBasinRunsWithout) {
  {
    SmallBasinModel m(preprocessing(1) + semi_distributed +
                      " Forced Exchanges :\nDirectory\t.\nFilename\tpairs_not_there.txt\n");
    m.run();
    const std::string path = join_path(m.init.forced_exchanges_directory, "pairs_not_there.txt");
    EXPECT_NE(m.console.text().find(" Missing file : " + path +
                                    ", the forced exchanges: the basin runs without them\n"),
              std::string::npos)
        << m.console.text();
    EXPECT_EQ(m.model.drainage_basin->forced_exchanges.path, "N-O");
    EXPECT_EQ(m.model.drainage_basin->forced_exchanges.count, 0);
  }
  SmallBasinModel m(preprocessing(1) + semi_distributed);
  m.run();
  EXPECT_EQ(m.console.text().find("the forced exchanges"), std::string::npos) << m.console.text();
}

TEST(DistributedInitialisation, WithoutDelimitingTheBasinStageLeavesEverything) {
  SmallBasinModel m(preprocessing(0) + semi_distributed);
  fs::remove_all(m.maps());
  // The default writer makes the folder for its own default file; nothing else appears.
  m.run();
  EXPECT_FALSE(fs::exists(m.maps() / "Drainage_basin.b"));
  EXPECT_FALSE(fs::exists(m.root / "run_sorted_interior_points.txt"));
  EXPECT_EQ(m.model.outlet_node, nullptr);
  EXPECT_EQ(m.model.drainage_basin->basin_node_count(), 0);
}

// Interior points on two channels running west, each to its own pit, their cells (4..7, j)
// level: of equal elevations, a point downstream of another comes first, however the points
// are listed; points of one elevation on different channels, and points of different
// elevations, keep the order of the elevation sort.
TEST(DistributedInitialisation, InteriorPointsOfOneLevelPathDownstreamFirst) {
  ConsoleCapture quiet;
  test::ScratchFolder folder;
  DRAINAGE_BASIN basin;
  basin.set_simulation_paths(folder.dir(), "level");
  test::route_by_map(basin, {".LLLLLL", ".LLLLLL"}, 10.0);
  for (int32_t j = 2; j <= 3; ++j) {
    for (int32_t i = 2; i <= 8; ++i) test::node_at(basin, i, j)->values(1) = i <= 3 ? i : 5.0;
  }
  using Cell = std::array<int32_t, 2>;
  const std::vector<std::vector<Cell>> cases = {
      {{7, 2}, {4, 2}}, {{4, 2}, {7, 2}}, {{6, 2}, {5, 2}, {7, 2}}, {{7, 2}, {6, 2}, {5, 2}, {4, 2}},
      {{5, 2}, {7, 2}, {6, 2}}, {{7, 2}, {2, 2}, {5, 2}, {3, 2}}, {{7, 3}, {5, 2}, {6, 3}, {7, 2}},
      {{4, 3}, {4, 2}}, {{4, 2}, {4, 3}, {2, 3}}};
  for (const auto& cells : cases) {
    std::string name;
    for (const Cell& c : cells) name += "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ") ";
    SCOPED_TRACE(name);
    DYNAMIC_LIST_OF_NODES_2D_FD_BASIN nodes;
    nodes.init_basin_node_list();
    for (const Cell& c : cells) nodes.append_basin_node(*test::node_at(basin, c[0], c[1]));
    const int32_t n = nodes.count;
    const Array1<int32_t> order = sort_interior_nodes_by_elevation(nodes, n);
    // The plain elevation sort.
    Array1<double> keys(n);
    Array1<int32_t> plain(n);
    for (int32_t k = 1; k <= n; ++k) {
      keys(k) = nodes.at(k)->values(1);
      plain(k) = k;
    }
    quicksort_doubles_with_integers(1, n, keys.data(), plain.data(), n, n);
    bool nested = false;
    for (int32_t a = 1; a <= n; ++a) {
      for (int32_t b = a + 1; b <= n; ++b) {
        const NODE_2D_FD_BASIN* first = nodes.at(order(a));
        const NODE_2D_FD_BASIN* second = nodes.at(order(b));
        EXPECT_LE(first->values(1), second->values(1));
        for (const NODE_2D_FD_BASIN* m = first->downstream; m != nullptr; m = m->downstream) {
          EXPECT_NE(m, second) << "(" << second->i << ", " << second->j << ") is below (" << first->i
                               << ", " << first->j << ") but comes after it";
        }
        nested = nested || (first->values(1) == second->values(1) && first->j == second->j);
      }
    }
    if (!nested) {
      for (int32_t k = 1; k <= n; ++k) EXPECT_EQ(order(k), plain(k)) << k;
    }
  }
}

// The points of the cases: rows of the channel, or coordinates that locate nothing.
TEST(DistributedInitialisation, RejectedAndCoincidingInteriorPoints) {
  struct Case {
    std::string name;
    std::string points;  // the groups after "How many?"
    int32_t count;
    std::string sorted;  // the records after the header
    std::string message;
  };
  const double cx = sb::centre_x(sb::channel);
  const auto row = [&](int32_t j) { return xy(cx, sb::centre_y(j)); };
  const std::vector<Case> cases = {
      // Point 2 lies far outside the basin: its group number is missing from the file and
      // point 3 keeps its own.
      {"rejected",
       " Interior point 1 :\nWhich type\t0\n" + row(15) + " Interior point 2 :\nWhich type\t0\n" +
           xy(-5000.0, -5000.0) + " Interior point 3 :\nWhich type\t0\n" + row(8),
       3, record(3, 1) + record(3, 2) + record(1, 3),
       " Bad interior point -- " + std::string(11, ' ') + "2\n No node at this coordinate !\n"},
      // The outlet's own place and the lowest: not appended again.
      {"outlet",
       " Interior point 1 :\nWhich type\t0\n" + row(10) + " Interior point 2 :\nWhich type\t0\n" +
           row(sb::outlet_row),
       2, record(2, 1) + record(1, 2), ""},
      // A station point by code (the gauge of row 20), a cell point on a hillside.
      {"station and cell",
       " Interior point 1 :\nWhich type\t3\nStation Code\t6003\n Interior point 2 :\n"
       "Which type\t2\n" + xy(sb::centre_x(5), sb::centre_y(6)),
       2, record(3, 1) + record(1, 2) + record(2, 3), ""},
      // None located: the outlet alone.
      {"none", " Interior point 1 :\nWhich type\t1\n" + xy(-5000.0, 0.0), 1, record(1, 1),
       "Bad interior point -- "},
      {"count 0", "", 0, record(1, 1), ""},
      {"count -2", "", -2, record(1, 1), ""},
  };
  for (const Case& c : cases) {
    SmallBasinModel m(preprocessing(1) +
                      " Model Type :\nSpatial distribution\t2\n Semi distributed model :\n"
                      "How many?\t" + std::to_string(c.count) + "\n" + c.points);
    // The small basin's own two points are replaced by the case's.
    std::string main = read_text(m.root / "Main_model.param");
    main = main.substr(0, main.find(" Interior point 1 :")) +
           main.substr(main.find(" Preprocessing :"));
    test::write_file(m.root / "Main_model.param", main);
    m.run();
    EXPECT_EQ(m.sorted_file(), ".param num\tSorted num\n" + c.sorted) << c.name;
    EXPECT_NE(m.console.text().find(c.message), std::string::npos) << c.name;
    if (c.message.empty()) {
      EXPECT_EQ(m.console.text().find("Bad interior point"), std::string::npos) << c.name;
    }
  }
}

// Two interior points on one node would make one sub-basin of no cell: the later takes the
// whole catchment of the earlier. Two points searched out to one river cell, or a point on the
// outlet while a point of the cell kind lies lower (the outlet is then appended once more),
// stop naming both before the sorted file is written.
TEST(DistributedInitialisation, InteriorPointsOnOneNodeStopNamingBoth) {
  struct Case {
    std::string name;
    std::string points;
    std::vector<std::string> named;
    std::string cell;
  };
  const double cx = sb::centre_x(sb::channel);
  const std::vector<Case> cases = {
      {"one river cell",
       " Interior point 1 :\nWhich type\t0\n" + xy(cx, sb::centre_y(12)) +
           " Interior point 2 :\nWhich type\t1\n" + xy(cx - 500.0, sb::centre_y(15)) +
           " Interior point 3 :\nWhich type\t0\n" + xy(cx + 30.0, sb::centre_y(12) + 20.0),
       {"the group \"Interior point 1\" at (", "and the group \"Interior point 3\" at ("},
       "(cell 20, 12)"},
      // Row 2 lies below the outlet, outside its catchment: the lowest point, so the outlet
      // is appended after the point already on it.
      {"the outlet",
       " Interior point 1 :\nWhich type\t2\n" + xy(cx, sb::centre_y(2)) +
           " Interior point 2 :\nWhich type\t0\n" + xy(cx, sb::centre_y(sb::outlet_row)),
       {"the group \"Interior point 2\" at (", "and the outlet at ("},
       "(cell 20, 3)"},
  };
  for (const Case& c : cases) {
    const int32_t count = c.name == "the outlet" ? 2 : 3;
    SmallBasinModel m(preprocessing(1) +
                          " Model Type :\nSpatial distribution\t2\n Semi distributed model :\n"
                          "How many?\t" + std::to_string(count) + "\n" + c.points,
                      test::temp_dir() / ("one_node_" + std::to_string(count)));
    std::string main = read_text(m.root / "Main_model.param");
    main = main.substr(0, main.find(" Interior point 1 :")) +
           main.substr(main.find(" Preprocessing :"));
    test::write_file(m.root / "Main_model.param", main);
    const ProcessStop s = m.expect_stop();
    const std::string message = s.what();
    EXPECT_EQ(message.find((m.root / "Main_model.param").string() + ": "), 0u) << message;
    for (const std::string& named : c.named) {
      EXPECT_NE(message.find(named), std::string::npos) << c.name << ": " << message;
    }
    EXPECT_NE(message.find(" lie on one node of the drainage basin " + c.cell), std::string::npos)
        << c.name << ": " << message;
    EXPECT_FALSE(fs::exists(m.root / "run_sorted_interior_points.txt")) << c.name;
  }
}

// A station point whose station the table does not hold has no place. On a basin whose river
// runs by the origin, (0, 0) would place it on the river; it is rejected instead, with a line
// naming what the group asked for.
TEST(DistributedInitialisation, AStationPointOfNoStationIsRejected) {
  const std::string points =
      " Interior point 1 :\nWhich type\t3\nStation Code\t6099\n"
      " Interior point 2 :\nWhich type\t3\nStation Name\tNowhere\nRiver Name\tBrook\n"
      " Interior point 3 :\nWhich type\t3\nStation Code\t6003\n";
  SmallBasinModel m(preprocessing(1) +
                    " Model Type :\nSpatial distribution\t2\n Semi distributed model :\n"
                    "How many?\t3\n" + points);
  // The grid moved so that the channel cell of row 12 is centred on the origin; the outlet
  // moves with it, the stations stay (the gauge 6003 then lies off the grid).
  const double shift_x = -sb::centre_x(sb::channel), shift_y = -sb::centre_y(12);
  NOLT_REAL_2D dem;
  dem.read_array((m.root / "dem" / "mnt.flt").string());
  dem.origx += shift_x;
  dem.origy += shift_y;
  dem.write_array_within_size((m.root / "dem" / "mnt.flt").string(), false);
  std::string main = read_text(m.root / "Main_model.param");
  main = main.substr(0, main.find(" Outlet Coordinates :")) + " Outlet Coordinates :\n" +
         xy(0.0, sb::centre_y(sb::outlet_row) + shift_y) +
         main.substr(main.find(" Topographical mesh :"));
  main = main.substr(0, main.find(" Interior point 1 :")) +
         main.substr(main.find(" Preprocessing :"));
  test::write_file(m.root / "Main_model.param", main);
  m.run();
  const std::string text = m.console.text();
  const std::string file = (m.root / "Main_model.param").string();
  EXPECT_NE(text.find(" WARNING : " + file + ": the group \"Interior point 1\" names the "
                      "\"Station Code\" 6099, which no measuring station has\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" WARNING : " + file + ": the group \"Interior point 2\" names the "
                      "station \"Nowhere\" on the river \"Brook\", which no measuring station "
                      "has\n"),
            std::string::npos)
      << text;
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_NE(text.find(" Bad interior point -- " + format_integer(i, 12)), std::string::npos)
        << i;
  }
  // None placed: the outlet alone.
  EXPECT_EQ(m.init.interior_node_count, 1);
  EXPECT_EQ(m.sorted_file(), ".param num\tSorted num\n" + record(1, 1));
}

TEST(DistributedInitialisation, EveryStationAnInteriorPoint) {
  SmallBasinModel m(preprocessing(1) +
                    " Model Type :\nSpatial distribution\t2\n Semi distributed model :\n"
                    "How many?\t-1\n");
  // A fourth station far from the rivers.
  std::ofstream(m.root / "Stations" / "Stations_ZPH.txt", std::ios::app)
      << "4, \"far\", 6009, \"Far away  \", \"Elsewhere\", 1, 1, 2000, 100.0, 100.0, 50.0\n";
  m.run();
  const std::string text = m.console.text();
  // The outlet station is skipped without a word; the far one by its place in the table.
  EXPECT_NE(text.find(" This station is not on the studied catchment or this station is not "
                      "located on a river mesh! This station number is " +
                      std::string(11, ' ') + "4\n The name of the station is Far away\n"
                      " No node at this coordinate !\n"),
            std::string::npos);
  EXPECT_EQ(text.find("station number is            1"), std::string::npos);
  ASSERT_EQ(m.init.interior_node_count, 3);
  EXPECT_EQ(m.sorted_file(),
            ".param num\tSorted num\n" + record(3, 1) + record(1, 2) + record(2, 3));
}

TEST(DistributedInitialisation, TopographyFileChoiceAndItsStops) {
  struct Case {
    std::string name;
    std::string dem_setting;  // the installation's DEM directory ("" none); "@" the dem folder
    std::string directory_suffix;
    double space_step;
    bool standard_file;  // the standard file of 100 m lies in the folder
    bool named_file;     // "Filename" names a file that exists
    std::string expected;  // the file chosen, or the stop's message
  };
  const std::vector<Case> cases = {
      {"user folder, Filename", "", "", 100.0, false, true, "mnt.flt"},
      {"user folder, standard first", "", "", 100.0, true, true, "mnt_m_s10_m_s2_m_s5.bin"},
      {"user folder, nothing", "", "", 100.0, false, false, "-- Try again"},
      {"default folder", "@", "", 100.0, true, true, "mnt_m_s10_m_s2_m_s5.bin"},
      {"default folder with a final slash", "@", "/", 25.0, false, true,
       "Topography - Mesh size unavailable on the network -- Try again!"},
      {"default folder, no standard file", "@", "", 100.0, false, true,
       "Topography - Mesh size unavailable on the network -- Try again!"},
  };
  for (const Case& c : cases) {
    VariantScope variant{LibraryVariant::nolt_hydrology};
    ConsoleCapture console;
    const fs::path folder = test::temp_dir() / "dem_choice";
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (c.standard_file) test::write_file(folder / "mnt_m_s10_m_s2_m_s5.bin", "x");
    if (c.named_file) test::write_file(folder / "mnt.flt", "x");
    installation_directories().dem = c.dem_setting == "@" ? folder.string() : c.dem_setting;
    DISTRIBUTED_HYDRO_MODEL model;
    model.space_step = c.space_step;
    DISTRIBUTED_INITIALISATION init;
    init.topography_directory = folder.string() + c.directory_suffix;
    init.topography_filename = "mnt.flt";
    try {
      const std::string path = select_topography_path(model, init);
      EXPECT_EQ(fs::path(path).filename().string(), c.expected) << c.name;
    } catch (const ProcessStop& s) {
      EXPECT_EQ(s.message(), c.expected) << c.name;
      if (c.expected == "-- Try again") {
        EXPECT_NE(console.text().find(" ERROR : Topography file unavailable!\n"
                                      " File attempted to reach : " +
                                      (folder / "mnt.flt").string()),
                  std::string::npos);
      }
    }
    installation_directories().dem.clear();
  }
}

TEST(DistributedInitialisation, CroppedTopographyWindowTruncatesItsCounts) {
  VariantScope variant{LibraryVariant::nolt_hydrology};
  const fs::path folder = test::temp_dir() / "crop";
  sb::write_dem(folder);
  DISTRIBUTED_HYDRO_MODEL model;
  model.drainage_basin = std::make_unique<DRAINAGE_BASIN>();
  model.drainage_basin->simulation_path = (folder / "Drainage_basin").string();
  model.space_step = 100.0;
  model.cropping_topo = 1;
  DISTRIBUTED_INITIALISATION init;
  init.crop_x_min = sb::origin_x + 300.0;
  init.crop_x_max = init.crop_x_min + 500.0;
  init.crop_y_min = sb::origin_y + 200.0;
  init.crop_y_max = init.crop_y_min + 495.0;
  copy_topography(model, init, (folder / "mnt.flt").string());
  NOLT_REAL_2D copy;
  copy.read_array((folder / "Drainage_basin.b").string());
  ASSERT_EQ(copy.nbx, 5);
  ASSERT_EQ(copy.nby, 4);
  // Cell (1, 1) of the window is cell (4, 3) of the DEM.
  EXPECT_FLOAT_EQ(copy.values(1, 1), static_cast<float>(sb::elevation(4, 3)));
  EXPECT_FLOAT_EQ(copy.values(5, 4), static_cast<float>(sb::elevation(8, 6)));

  // Any other value than 0 or 1 reads and writes nothing.
  fs::remove(folder / "Drainage_basin.b");
  model.cropping_topo = 2;
  copy_topography(model, init, (folder / "mnt.flt").string());
  EXPECT_FALSE(fs::exists(folder / "Drainage_basin.b"));
}

// The topography of the small basin's DEM in `folder` copied through a cropping window of the
// given space step and bounds, as the model of that folder's parameter file asks.
void copy_cropped_topography(const fs::path& folder, double step, double x_min, double x_max,
                             double y_min, double y_max) {
  DISTRIBUTED_HYDRO_MODEL model;
  model.directory = folder.string();
  model.drainage_basin = std::make_unique<DRAINAGE_BASIN>();
  model.drainage_basin->simulation_path = (folder / "Drainage_basin").string();
  model.space_step = step;
  model.cropping_topo = 1;
  DISTRIBUTED_INITIALISATION init;
  init.crop_x_min = x_min;
  init.crop_x_max = x_max;
  init.crop_y_min = y_min;
  init.crop_y_max = y_max;
  copy_topography(model, init, (folder / "mnt.flt").string());
}

// A cropping window whose cell counts are no number, past a signed 32-bit integer or below 1
// stops before the topography is read, naming the parameter file, the keys and their values.
TEST(DistributedInitialisation, CroppingWindowWithoutACellCountStops) {
  VariantScope variant{LibraryVariant::nolt_hydrology};
  const fs::path folder = test::temp_dir() / "crop_counts";
  sb::write_dem(folder);
  struct Case {
    const char* what;
    double step, x_min, x_max, y_min, y_max;
    const char* axis;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c : {
           Case{"absent space step", 0.0, 1300.0, 1800.0, 2200.0, 2695.0, "X"},
           Case{"no space step, empty window", 0.0, 1300.0, 1300.0, 2200.0, 2695.0, "X"},
           Case{"infinite bound", 100.0, 1300.0, 1800.0, 2200.0, inf, "Y"},
           Case{"NaN step", std::nan(""), 1300.0, 1800.0, 2200.0, 2695.0, "X"},
           Case{"window of 3e9 columns", 1e-6, 0.0, 3000.0, 2200.0, 2695.0, "X"},
           Case{"window of -3e9 rows", 1.0, 1300.0, 1800.0, 3e9, 0.0, "Y"},
           // Counts below 1: no cell to copy, or a header of a negative count.
           Case{"window narrower than a cell", 100.0, 1300.0, 1350.0, 2200.0, 2695.0, "X"},
           Case{"X bounds the other way round", 100.0, 1800.0, 1300.0, 2200.0, 2695.0, "X"},
           Case{"Y bounds the other way round", 100.0, 1300.0, 1800.0, 2695.0, 2200.0, "Y"},
       }) {
    ConsoleCapture quiet;
    try {
      copy_cropped_topography(folder, c.step, c.x_min, c.x_max, c.y_min, c.y_max);
      ADD_FAILURE() << c.what << ": no stop";
    } catch (const ProcessStop& s) {
      const std::string a = c.axis;
      EXPECT_NE(s.message().find("Main_model.param"), std::string::npos) << c.what;
      EXPECT_NE(s.message().find("\"" + a + " maximum\""), std::string::npos)
          << c.what << ": " << s.message();
      EXPECT_NE(s.message().find("\"Space step\""), std::string::npos) << c.what;
    }
    EXPECT_FALSE(fs::exists(folder / "Drainage_basin.b")) << c.what;
  }
}

TEST(DistributedInitialisation, CroppingWindowDrawnTheOtherWayRoundStopsWithItsCount) {
  VariantScope variant{LibraryVariant::nolt_hydrology};
  const fs::path folder = test::temp_dir() / "crop_reversed";
  sb::write_dem(folder);
  ConsoleCapture quiet;
  std::string message = "no stop";
  try {
    copy_cropped_topography(folder, 100.0, 1800.0, 1300.0, 2200.0, 2695.0);
  } catch (const ProcessStop& s) {
    message = s.message();
  }
  EXPECT_EQ(message, join_path(folder.string(), "Main_model.param") +
                         ": the cropping window (\"X maximum\" 1.3000000000000000E+03 - "
                         "\"X minimum\" 1.8000000000000000E+03) / \"Space step\" "
                         "1.0000000000000000E+02 gives -5.0000000000000000E+00 cells along X, "
                         "and the window needs one at least");
  EXPECT_FALSE(fs::exists(folder / "Drainage_basin.b"));
}

// A cropping window whose counts each fit 32 bits but make more cells than a grid may have
// stops before any storage is made, naming the parameter file, the space step and the counts.
TEST(DistributedInitialisation, CroppingWindowOfMoreCellsThanAGridMayHaveStops) {
  VariantScope variant{LibraryVariant::nolt_hydrology};
  const fs::path folder = test::temp_dir() / "crop_cells";
  sb::write_dem(folder);
  struct Case {
    double step, width, height;
    const char* counts;
  };
  for (const Case& c : {Case{0.01, 1000.0, 1000.0, "(nbx = 100000, nby = 100000)"},
                        Case{0.5, 1e9, 1.0, "(nbx = 2000000000, nby = 2)"},
                        Case{1.0, 65536.0, 65536.0, "(nbx = 65536, nby = 65536)"}}) {
    SCOPED_TRACE(c.counts);
    ConsoleCapture quiet;
    try {
      copy_cropped_topography(folder, c.step, sb::origin_x, sb::origin_x + c.width, sb::origin_y,
                              sb::origin_y + c.height);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& s) {
      EXPECT_NE(s.message().find("Main_model.param: the cropping window of \"Space step\" "),
                std::string::npos)
          << s.message();
      EXPECT_NE(s.message().find(c.counts), std::string::npos) << s.message();
      EXPECT_NE(s.message().find("nothing is allocated"), std::string::npos) << s.message();
    }
    EXPECT_FALSE(fs::exists(folder / "Drainage_basin.b"));
  }
}

TEST(DistributedInitialisation, AnOutletAwayFromTheRiversStops) {
  SmallBasinModel m(preprocessing(1) + semi_distributed);
  // The outlet moved onto the hillside of the upper rows, more than 10 cells from the channel.
  std::string main = read_text(m.root / "Main_model.param");
  const size_t at = main.find(" Outlet Coordinates :\n") + 22;
  const size_t end = main.find('\n', main.find('\n', at) + 1) + 1;
  main.replace(at, end - at, xy(sb::centre_x(3), sb::centre_y(25)));
  test::write_file(m.root / "Main_model.param", main);
  const ProcessStop s = m.expect_stop();
  EXPECT_EQ(s.status(), 1);
  EXPECT_NE(s.message().find("No river node of the drainage basin lies within 10 cells of the "
                             "outlet"),
            std::string::npos);
}

int32_t expected_subbasin(int32_t i, int32_t j) { return sb::subbasin_of_cell(i, j); }

TEST(DistributedInitialisation, ThreeSubBasinsByTheirDescentPathsAndTheirModels) {
  SmallBasinModel m(preprocessing(1) + semi_distributed);
  ASSERT_TRUE(m.run_sub_basins());
  ASSERT_EQ(m.model.nb_subbasins, 3);
  const NOLT_REAL_2D& map = *m.model.subbasin_map;
  ASSERT_EQ(map.nbx, sb::nx);
  for (int32_t j = 1; j <= sb::ny; ++j) {
    for (int32_t i = 1; i <= sb::nx; ++i) {
      ASSERT_EQ(map.values(i, j), expected_subbasin(i, j)) << i << " " << j;
    }
  }
  // The model's grid is the map's.
  EXPECT_EQ(m.model.nbx, sb::nx);
  EXPECT_DOUBLE_EQ(m.model.dx, sb::cell);
  EXPECT_DOUBLE_EQ(m.model.cell_measure, sb::cell * sb::cell);
  // The encoded map marks each outlet by minus its node number.
  NOLT_REAL_2D encoded;
  encoded.read_array((m.maps() / "Drainage_basin_encode.sub").string());
  for (int32_t r = 1; r <= 3; ++r) {
    const NODE_2D_FD_BASIN* o = m.init.interior_nodes.at(m.init.sorted_interior_order(r));
    EXPECT_EQ(encoded.values(o->i, o->j), -static_cast<float>(o->number)) << r;
  }
  for (const char* suffix : {".sub", ".time", ".coeff", ".delimit.vec", ".delimit.shp"}) {
    EXPECT_TRUE(fs::exists(m.maps() / ("Drainage_basin" + std::string(suffix)))) << suffix;
  }
  ASSERT_EQ(m.model.subbasin_models.size(), 3);
  for (int32_t k = 1; k <= 3; ++k) {
    const HYDRO_MODEL& sub = *m.model.subbasin_models(k);
    const fs::path folder = m.root / ("Subbasin_" + std::to_string(k));
    EXPECT_EQ(sub.subbasin_number, k);
    EXPECT_EQ(sub.model_code, 9);
    EXPECT_EQ(fs::path(sub.simulation_path), folder / "simul");
    for (const char* suffix : {".subbasin_extent", ".subbasin_time", ".subbasin_coeff"}) {
      EXPECT_TRUE(fs::exists(folder / ("simul" + std::string(suffix)))) << k << suffix;
    }
    EXPECT_TRUE(fs::exists(folder / "simul_subbasin.avrg_caractSubBasin")) << k;
    // The extent window covers the sub-basin's rows: 3..11, 12..19, 20..29.
    NOLT_REAL_2D extent;
    extent.read_array((folder / "simul.subbasin_extent").string());
    const int32_t first_row = k == 1 ? sb::outlet_row : sb::interior_rows[k - 2];
    const int32_t last_row = k == 3 ? sb::ny - 1 : sb::interior_rows[k - 1] - 1;
    EXPECT_DOUBLE_EQ(extent.origy, sb::origin_y + (first_row - 1) * sb::cell) << k;
    EXPECT_GE(extent.nby, last_row - first_row + 1) << k;
    // The outlet of the sub-basin model is its interior point's cell centre.
    EXPECT_DOUBLE_EQ(sub.outlet[1], sb::centre_y(first_row)) << k;
  }
  EXPECT_EQ(m.model.computation_order.count, 3);
  EXPECT_FALSE(m.model.runoff_coefficient_map);
}

TEST(DistributedInitialisation, OneSubBasinForTheLumpedModel) {
  SmallBasinModel m(preprocessing(1) + " Model Type :\nSpatial distribution\t1\n");
  ASSERT_TRUE(m.run_sub_basins());
  EXPECT_EQ(m.model.nb_subbasins, 1);
  NOLT_REAL_2D sub, encoded;
  sub.read_array((m.maps() / "Drainage_basin.sub").string());
  encoded.read_array((m.maps() / "Drainage_basin_encode.sub").string());
  for (int32_t j = 1; j <= sb::ny; ++j) {
    for (int32_t i = 1; i <= sb::nx; ++i) {
      ASSERT_EQ(sub.values(i, j), expected_subbasin(i, j) > 0 ? 1.0f : 0.0f) << i << " " << j;
      ASSERT_EQ(encoded.values(i, j), sub.values(i, j));
    }
  }
  EXPECT_EQ(m.sorted_file(), ".param num\tSorted num\n" + record(1, 1));
  EXPECT_TRUE(fs::exists(m.root / "Subbasin_1" / "unit_hydro.hdr"));
  EXPECT_TRUE(fs::exists(m.root / "Subbasin_1" / "simul_subbasin.avrg_caractWholeHydroSubBasin"));
  EXPECT_DOUBLE_EQ(m.model.subbasin_models(1)->outlet[1], sb::centre_y(sb::outlet_row));
}

// The sub-basin stage by library: only NoltHydrology writes the characteristics of the lumped
// model's one sub-basin (every library writes its sorted interior points, which choose the
// computed sub-basins); only Nolt_tools writes the sub-basin map as a GeoTIFF too, and sets no
// outlet or Runge-Kutta stages on its sub-basin models.
TEST(DistributedInitialisation, SubBasinStageByLibrary) {
  for (const LibraryVariant variant :
       {LibraryVariant::nolt_hydrology, LibraryVariant::nolt_dll, LibraryVariant::nolt_tools}) {
    const bool hydrology = variant == LibraryVariant::nolt_hydrology;
    const bool tools = variant == LibraryVariant::nolt_tools;
    const std::string what = std::to_string(static_cast<int>(variant));
    fs::remove_all(test::temp_dir() / "small_basin");  // nothing of the library before
    {
      SmallBasinModel m(preprocessing(1) + " Model Type :\nSpatial distribution\t1\n");
      VariantScope scope(variant);
      test::write_file(m.root / "Stations" / "Stations_ZPH_refZ.txt", "");
      ASSERT_TRUE(m.run_sub_basins()) << what;
      EXPECT_EQ(m.sorted_file(), ".param num\tSorted num\n" + record(1, 1)) << what;
      for (const char* kind : {"WholeHydroSubBasin", "SubBasin"}) {
        EXPECT_EQ(fs::exists(m.root / "Subbasin_1" / ("simul_subbasin.avrg_caract" +
                                                      std::string(kind))),
                  hydrology)
            << what << " " << kind;
      }
    }
    SmallBasinModel m(preprocessing(1) +
                      " Model Type :\nSpatial distribution\t2\nType of hydrological model\t7\n"
                      " Semi distributed model :\nHow many?\t2\n"
                      " Calculation method :\nRK order\t2\n");
    VariantScope scope(variant);
    test::write_file(m.root / "Stations" / "Stations_ZPH_refZ.txt", "");
    ASSERT_TRUE(m.run_sub_basins()) << what;
    EXPECT_EQ(fs::exists(m.maps() / "Drainage_basin.sub.tif"), tools) << what;
    ASSERT_EQ(m.model.subbasin_models.size(), 3) << what;
    const HYDRO_MODEL& sub = *m.model.subbasin_models(2);
    EXPECT_EQ(sub.outlet[1] == sb::centre_y(sb::interior_rows[0]), !tools) << what;
    EXPECT_EQ(sub.rk_stage_count, tools ? 0 : 2) << what;
    // At the end Nolt_tools gives a two-layer model's sub-basins the outlets of the main file:
    // the basin outlet to the lowest, interior point p to the others; it lists no parameters.
    create_output_tables(m.model, m.init);
    finish_initialisation(m.model, m.init);
    EXPECT_DOUBLE_EQ(sub.outlet[1], sb::centre_y(sb::interior_rows[0])) << what;
    EXPECT_DOUBLE_EQ(m.model.subbasin_models(1)->outlet[1], sb::centre_y(sb::outlet_row)) << what;
    EXPECT_DOUBLE_EQ(m.model.subbasin_models(3)->outlet[1], sb::centre_y(sb::interior_rows[1]))
        << what;
    EXPECT_EQ(m.model.nb_parameters_by_subbasin.is_allocated(), !tools) << what;
    EXPECT_EQ(m.model.subbasin_time_delays.size(), 3) << what;
  }
}

TEST(DistributedInitialisation, QuitAfterPreprocessingEndsAfterTheOutlines) {
  SmallBasinModel m(preprocessing(1) + semi_distributed);
  std::string main = read_text(m.root / "Main_model.param");
  main.replace(main.find("Delimiting subbasin"), 0, "Quit immediatly after\t1\n");
  test::write_file(m.root / "Main_model.param", main);
  EXPECT_FALSE(m.run_sub_basins());
  EXPECT_NE(m.console.text().find(" deallocation\n subbasin\n lagtime\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(m.maps() / "Drainage_basin.delimit.vec"));
  EXPECT_EQ(m.model.nb_subbasins, 3);
  EXPECT_FALSE(m.model.subbasin_map);
  EXPECT_EQ(m.model.subbasin_models.size(), 0);
  EXPECT_EQ(m.model.outlet_node, nullptr);
  EXPECT_FALSE(fs::exists(m.root / "Subbasin_1" / "simul.subbasin_extent"));
}

TEST(DistributedInitialisation, WithoutDelimitingTheMapsOfAnEarlierRunServe) {
  {
    SmallBasinModel first(preprocessing(1) + semi_distributed);
    ASSERT_TRUE(first.run_sub_basins());
  }
  SmallBasinModel m(preprocessing(0) + semi_distributed);
  ASSERT_TRUE(m.run_sub_basins());
  EXPECT_EQ(m.model.nb_subbasins, 3);
  const std::string warning =
      " WARNING : so far the outlet coordinates are not determined if 'Delimiting subbasin' is "
      "not activated!!!\n";
  const std::string text = m.console.text();
  size_t count = 0;
  for (size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(m.model.subbasin_models(2)->outlet[0], 0.0);
}

// The maps of an earlier run with a sub-basin number left without cells: the lowest number
// (the patches then count from 2, so that the last patch is missing) or one in the middle (its
// patch is empty). Either stops naming the map and the sub-basin that holds no cell before any
// window is written.
TEST(DistributedInitialisation, ASubBasinWithoutCellsInTheMapStops) {
  struct Case {
    float emptied;
    int32_t sub_basin;
  };
  for (const Case c : {Case{1.0f, 1}, Case{2.0f, 2}}) {
    {
      SmallBasinModel first(preprocessing(1) + semi_distributed);
      ASSERT_TRUE(first.run_sub_basins());
    }
    const fs::path map = test::temp_dir() / "small_basin" / "Characteristic_maps" /
                         "Drainage_basin.sub";
    std::string bytes = read_text(map);
    for (size_t p = 0; p + 4 <= bytes.size(); p += 4) {
      float v = 0.0f;
      std::memcpy(&v, bytes.data() + p, 4);
      if (v != c.emptied) continue;
      v = 0.0f;
      std::memcpy(bytes.data() + p, &v, 4);
    }
    test::write_file(map, bytes);
    SmallBasinModel m(preprocessing(0) + semi_distributed);
    for (int32_t k = 1; k <= 3; ++k) {
      fs::remove(m.root / ("Subbasin_" + std::to_string(k)) / "simul.subbasin_extent.txt");
    }
    std::string message;
    try {
      m.run_sub_basins();
    } catch (const ProcessStop& s) {
      message = s.what();
    }
    EXPECT_EQ(message, "ERROR: the sub-basin map " + m.model.drainage_basin_base_path +
                           ".sub holds no cell of sub-basin " + std::to_string(c.sub_basin) +
                           " of its 3 sub-basins")
        << c.emptied;
    for (int32_t k = 1; k <= 3; ++k) {
      EXPECT_FALSE(
          fs::exists(m.root / ("Subbasin_" + std::to_string(k)) / "simul.subbasin_extent.txt"))
          << c.emptied << " " << k;
    }
  }
}

// The windows of a sub-basin run from the centre of its first cell less half a cell to the
// centre of its last cell plus half a cell. On grids whose cell sizes and origins are no exact
// binary fractions these bounds lie a rounding away from the cell edges, and the windows hold
// the cells that those bounds pick: all three windows alike, cells of other sub-basins included.
TEST(DistributedInitialisation, SubBasinWindowsSpanTheCellCentresOfTheirExtentWidenedByHalfACell) {
  struct Case {
    double dx, dy, origin_x, origin_y;
  };
  const Case cases[] = {{100.0, 100.0, 1000.0, 2000.0},
                        {6.9357081938, 38.2104656086, -72161.084551, 40892.827714},
                        {0.3, 0.7, 0.1, -12345.6789}};
  // Sub-basin 1 on columns 2..4 and rows 1..3, sub-basin 2 on columns 5..6 and rows 2..5.
  const std::array<std::array<int32_t, 4>, 2> extents{{{2, 4, 1, 3}, {5, 6, 2, 5}}};
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.dx);
    SmallBasinModel m(preprocessing(0) + semi_distributed);
    HEADER_NOLT_ARRAY h;
    h.nbx = 6;
    h.nby = 5;
    h.dx = c.dx;
    h.dy = c.dy;
    h.origx = c.origin_x;
    h.origy = c.origin_y;
    NOLT_REAL_2D sub, time, coeff;
    sub.init_from_header_real_2d(h);
    time.init_from_header_real_2d(h);
    coeff.init_from_header_real_2d(h);
    for (int32_t i = 1; i <= h.nbx; ++i) {
      for (int32_t j = 1; j <= h.nby; ++j) {
        for (int32_t k = 1; k <= 2; ++k) {
          const auto& e = extents[static_cast<size_t>(k - 1)];
          if (i >= e[0] && i <= e[1] && j >= e[2] && j <= e[3]) sub.values(i, j) = k;
        }
        time.values(i, j) = static_cast<float>(10 * i + j);
        coeff.values(i, j) = static_cast<float>(0.1 * i + 0.01 * j);
      }
    }
    sub.write_array_within_size((m.maps() / "Drainage_basin.sub").string(), false);
    time.write_array_within_size((m.maps() / "Drainage_basin.time").string(), false);
    coeff.write_array_within_size((m.maps() / "Drainage_basin.coeff").string(), false);
    ASSERT_TRUE(m.run_sub_basins()) << what;
    ASSERT_EQ(m.model.nb_subbasins, 2) << what;
    for (int32_t k = 1; k <= 2; ++k) {
      const auto& e = extents[static_cast<size_t>(k - 1)];
      const fs::path simul = m.root / ("Subbasin_" + std::to_string(k)) / "simul";
      const std::pair<const char*, const char*> files[] = {{".sub", ".subbasin_extent"},
                                                           {".time", ".subbasin_time"},
                                                           {".coeff", ".subbasin_coeff"}};
      for (const auto& [map_suffix, window_suffix] : files) {
        NOLT_REAL_2D map, want, got;
        map.read_array((m.maps() / ("Drainage_basin" + std::string(map_suffix))).string());
        double x1 = ((e[0] - 0.5) * map.dx + map.origx) - map.dx / 2.0;
        double x2 = ((e[1] - 0.5) * map.dx + map.origx) + map.dx / 2.0;
        double y1 = ((e[2] - 0.5) * map.dy + map.origy) - map.dy / 2.0;
        double y2 = ((e[3] - 0.5) * map.dy + map.origy) + map.dy / 2.0;
        map.copy_values_between_points_real_2d(want, x1, x2, y1, y2, map.dx, map.dy);
        got.read_array(simul.string() + window_suffix);
        ASSERT_EQ(got.nbx, want.nbx) << what << " " << k << window_suffix;
        ASSERT_EQ(got.nby, want.nby) << what << " " << k << window_suffix;
        // The header text keeps the origin to its own precision.
        EXPECT_TRUE(test::close(got.origx, want.origx, 1e-6, 1e-9)) << what << " " << k;
        EXPECT_TRUE(test::close(got.origy, want.origy, 1e-6, 1e-9)) << what << " " << k;
        for (int32_t i = 1; i <= got.nbx; ++i) {
          for (int32_t j = 1; j <= got.nby; ++j) {
            ASSERT_EQ(got.values(i, j), want.values(i, j)) << what << " " << k << window_suffix;
          }
        }
      }
    }
  }
}

// A sub-basin map whose largest value lies below every 32-bit integer (a map of no sub-basin,
// such as one of no-data cells written elsewhere) counts no sub-basin: no model is made and no
// window is written, as for a map without cells.
TEST(DistributedInitialisation, ASubBasinMapOfNoSubBasinMakesNoModel) {
  {
    SmallBasinModel first(preprocessing(1) + semi_distributed);
    ASSERT_TRUE(first.run_sub_basins());
  }
  const fs::path map =
      test::temp_dir() / "small_basin" / "Characteristic_maps" / "Drainage_basin.sub";
  std::string bytes = read_text(map);
  const float far_below = -3.0e9f;
  for (size_t p = 0; p + 4 <= bytes.size(); p += 4) std::memcpy(bytes.data() + p, &far_below, 4);
  test::write_file(map, bytes);
  SmallBasinModel m(preprocessing(0) + semi_distributed);
  for (int32_t k = 1; k <= 3; ++k) fs::remove_all(m.root / ("Subbasin_" + std::to_string(k)));
  ASSERT_TRUE(m.run_sub_basins());
  EXPECT_LT(m.model.nb_subbasins, 0);
  EXPECT_EQ(m.model.subbasin_models.size(), 0);
  EXPECT_FALSE(fs::exists(m.root / "Subbasin_1"));
}

// Nolt_tools on the maps of an earlier run: a two-layer model's sub-basins take their outlets
// from the main file's interior points and outlet at the end of the initialisation.
TEST(DistributedInitialisation, NoltToolsOutletsWithoutDelimitingComeFromTheMainFile) {
  const std::string two_layers =
      " Model Type :\nSpatial distribution\t2\nType of hydrological model\t7\n"
      " Semi distributed model :\nHow many?\t2\n";
  {
    SmallBasinModel first(preprocessing(1) + two_layers);
    ASSERT_TRUE(first.run_sub_basins());
  }
  SmallBasinModel m(preprocessing(0) + two_layers);
  VariantScope scope(LibraryVariant::nolt_tools);
  test::write_file(m.root / "Stations" / "Stations_ZPH_refZ.txt", "");
  ASSERT_TRUE(m.run_sub_basins());
  ASSERT_EQ(m.model.nb_subbasins, 3);
  create_output_tables(m.model, m.init);
  finish_initialisation(m.model, m.init);
  const double rows[] = {sb::centre_y(sb::outlet_row), sb::centre_y(sb::interior_rows[0]),
                         sb::centre_y(sb::interior_rows[1])};
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_DOUBLE_EQ(m.model.subbasin_models(k)->outlet[0], sb::centre_x(sb::channel)) << k;
    EXPECT_DOUBLE_EQ(m.model.subbasin_models(k)->outlet[1], rows[k - 1]) << k;
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

constexpr int32_t hours = 48;

// A gauge-fed run of the model type of this library's own modules (the linear reservoir).
std::string inputs(int32_t switches) {
  return sb::gauge_run_groups(switches, 1, "20240101-000000", "20240102-230000");
}

TEST(DistributedInitialisation, PreprocessingThenSimulationOnTheSmallBasin) {
  SmallBasinModel m(inputs(1));
  sb::write_rain_gauges(m.root / "rain", hours, 24);
  m.model.init_distributed_hydro_model();
  EXPECT_EQ(m.model.nb_subbasins, 3);
  EXPECT_EQ(m.model.delimiting_subbasin, 0);
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_TRUE(fs::exists(m.root / ("Subbasin_" + std::to_string(k)) / "simul_lumped_rain.dat"))
        << k;
  }
  // The simulation initialisation reads what the preprocessing wrote.
  std::string main = read_text(m.root / "Main_model.param");
  main.replace(main.find(" Atmospheric data :"), std::string::npos, inputs(0));
  test::write_file(m.root / "Main_model.param", main);
  DISTRIBUTED_HYDRO_MODEL second;
  second.set_simulation_paths(m.root.string() + "/", "run");
  second.init_distributed_hydro_model();
  ASSERT_EQ(second.nb_subbasins, 3);
  for (int32_t k = 1; k <= 3; ++k) {
    const HYDRO_MODEL& sub = *second.subbasin_models(k);
    ASSERT_EQ(sub.lumped_rain.size(), hours) << k;
    // The series that the preprocessing computed and wrote come back whole.
    const HYDRO_MODEL& written = *m.model.subbasin_models(k);
    ASSERT_EQ(written.lumped_rain.size(), hours) << k;
    // The sub-basin's rain is the areal mean over its own cells (none of its neighbours'), each
    // cell taking its nearest gauge over the part of it on that gauge's side. The covered parts
    // are kept as 32-bit reals: 1e-6 relative.
    const std::array<double, 2> w = sb::areal_gauge_weights(k, sb::rain_gauge_positions());
    double total = 0.0;
    for (int32_t t = 1; t <= hours; ++t) {
      const double expected = w[0] * sb::gauge_rain(t - 1, 0) + w[1] * sb::gauge_rain(t - 1, 1);
      EXPECT_NEAR(written.lumped_rain(t), expected, 1e-6 * expected + 1e-15) << k << " " << t;
      EXPECT_EQ(sub.lumped_rain(t), written.lumped_rain(t)) << k << " " << t;
      EXPECT_EQ(sub.lumped_evaporation(t), written.lumped_evaporation(t)) << k << " " << t;
      total += sub.lumped_rain(t);
    }
    EXPECT_GT(total, 0.0) << k;
    EXPECT_GT(sub.nb_production_models + sub.nb_transfer_models + sub.nb_assessment_models, 0)
        << k;
  }
  // Every active sub-basin's outflow is bound, the switches are off again.
  ASSERT_EQ(second.active_output_pointers.size(1), 3);
  for (int32_t i = 1; i <= 3; ++i) EXPECT_NE(second.active_output_pointers(i, 1), nullptr) << i;
  EXPECT_EQ(second.outflows.size(), static_cast<int64_t>(hours) * 3);
  EXPECT_EQ(second.lumped_input, 0);
  const std::string text = m.console.text();
  EXPECT_EQ(text.find("not available yet"), std::string::npos);
}

}  // namespace
}  // namespace nolt
