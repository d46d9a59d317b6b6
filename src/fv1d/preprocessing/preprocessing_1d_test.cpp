#include "fv1d/preprocessing/preprocessing_1d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// A synthetic reach on a grid of `columns` x 6 cells of 5 m, origin (100, 200), translation
// (1000, 2000): a horizontal channel bed at 10 m in rows 2 to 5 (20 m wide), the rows 1 and 6
// outside the domain (topography 0); the start line through the centres of the channel cells
// of column 1; 2D simulations of flat water levels.
struct Reach {
  fs::path work;
  int32_t columns = 24;
  double cell = 5.0;
  double x0 = 100.0, y0 = 200.0;
  std::function<float(int32_t, int32_t)> bed = [](int32_t, int32_t j) {
    return j >= 2 && j <= 5 ? 10.0f : 0.0f;
  };

  explicit Reach(const std::string& tag) : work(test::temp_dir() / tag) {
    fs::create_directories(work);
    test::write_file("emplacement.ini", "'" + work.string() + "'\n");
  }
  NOLT_REAL_2D grid() const {
    NOLT_REAL_2D a;
    a.init_header_values(1, columns, 6, cell, cell, x0, y0, 1000.0, 2000.0);
    a.allocate();
    a.values.fill(0.0f);
    return a;
  }
  void write_topography() const {
    NOLT_REAL_2D topo = grid();
    for (int32_t j = 1; j <= 6; ++j)
      for (int32_t i = 1; i <= columns; ++i) topo.values(i, j) = bed(i, j);
    topo.write_array_within_size((work / "topo.bin").string());
  }
  void write_start_line(const std::vector<std::pair<double, double>>& points) const {
    ZONES set;
    auto* zone = new ZONE;
    zone->parent = &set;
    set.zones.add_zone_to_list(zone);
    auto* v = new VECTOR;
    v->init_vector();
    v->parent_zone = zone;
    for (const auto& [x, y] : points) v->add_point_to_vector(x, y, 0.0);
    zone->vectors.add_vector_to_list(v);
    set.write_zones_file((work / "fmm_start.vec").string());
  }
  void write_channel_start() const {
    std::vector<std::pair<double, double>> points;
    for (int32_t j = 2; j <= 5; ++j) points.emplace_back(x0 + 0.5 * cell, y0 + (j - 0.5) * cell);
    write_start_line(points);
  }
  void write_infos(double spacing, int32_t classes) const {
    test::write_file(work / "infos.txt", std::to_string(spacing) + "\n" + std::to_string(classes) + "\n0.\n0.\n");
  }
  // One simulation per depth function of (column, bed), on the channel; 0 elsewhere.
  void write_simulations(const std::vector<std::function<float(int32_t, float)>>& depths) const {
    const auto& levels = depths;
    std::string list = std::to_string(levels.size()) + "\n";
    for (size_t s = 0; s < levels.size(); ++s) {
      const fs::path folder = work / ("sim" + std::to_string(s + 1));
      fs::create_directories(folder);
      NOLT_REAL_2D depth = grid();
      for (int32_t j = 1; j <= 6; ++j)
        for (int32_t i = 1; i <= columns; ++i) {
          const float b = bed(i, j);
          if (b != 0.0f) depth.values(i, j) = depths[s](i, b);
        }
      depth.file_name = (folder / "simul.hbinb").string();
      depth.write_binary_real_2d();
      list += "'" + folder.string() + "'\n";
    }
    test::write_file(work / "list_simul2D.txt", list);
  }
  void write_all(double spacing, int32_t classes, const std::vector<float>& levels) const {
    write_topography();
    write_channel_start();
    write_infos(spacing, classes);
    // Flat water levels.
    std::vector<std::function<float(int32_t, float)>> flat;
    for (float l : levels) flat.push_back([l](int32_t, float b) { return std::max(l - b, 0.0f); });
    write_simulations(flat);
  }
  std::string log() const { return test::read_file(work / "mylog_prepro1DFV.log"); }
};

void run_steps(PREPROCESSING_1D& p, double width_factor = 1.0) {
  p.read_emplacement_ini_1d();
  p.initialise_preprocessing_1d();
  p.run_preprocessing_1d(width_factor);
}

void run(PREPROCESSING_1D& p, double width_factor = 1.0) {
  ConsoleCapture quiet;
  run_steps(p, width_factor);
}

std::string stop_message(const std::function<void()>& f) {
  ConsoleCapture capture;
  try {
    f();
  } catch (const ProcessStop&) {
    return capture.text();
  }
  return {};
}

std::vector<double> vertices_z(const VECTOR& v, int c) {
  std::vector<double> out;
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 1; k <= v.nb_vertices; ++k, r = r->next)
    out.push_back(c == 1 ? r->vertex->x : c == 2 ? r->vertex->y : r->vertex->z);
  return out;
}

TEST(Preprocessing1d, StraightChannelGivesItsDistancesNodesAndSectionTables) {
  Reach reach("channel");
  // Borders every 10 m, 2 classes of 5 m (one column each) per node.
  reach.write_all(10.0, 2, {10.5f, 11.0f, 12.0f});
  PREPROCESSING_1D p;
  run(p);
  EXPECT_EQ(p.get_preprocessing_file_name(7), reach.work.string() + "/simul");
  EXPECT_EQ(p.get_preprocessing_file_name(8, "kept"), "kept");
  // The distance map: 0.001 plus the distance along the channel, 0 off the domain.
  for (int32_t i = 1; i <= reach.columns; ++i)
    for (int32_t j = 1; j <= 6; ++j) {
      const double expected = j == 1 || j == 6 ? 0.0 : i == 1 ? -0.001 : 0.001 + (i - 1) * 5.0;
      EXPECT_TRUE(test::close(p.distance_map.values(i, j), expected, 0.0, 1e-6)) << i << " " << j;
    }
  EXPECT_TRUE(fs::exists(reach.work / "distances.bin"));
  // 24 classes, 12 nodes at the centres of their two columns, bed 10.
  ASSERT_EQ(p.distance_map.patches->count, 24);
  ASSERT_EQ(p.node_count, 12);
  const std::vector<double> nx = vertices_z(*p.nodes_vector, 1);
  ASSERT_EQ(nx.size(), 12u);
  for (int32_t i = 1; i <= 12; ++i) {
    EXPECT_TRUE(test::close(nx[i - 1], 100.0 + (2 * i - 1) * 5.0, 1e-9, 0.0)) << i;
    EXPECT_TRUE(test::close(vertices_z(*p.nodes_vector, 2)[i - 1], 215.0, 1e-9, 0.0));
    EXPECT_EQ(vertices_z(*p.nodes_vector, 3)[i - 1], 10.0);
  }
  EXPECT_FALSE(p.nodes_vector->used);
  const std::vector<double> bx = vertices_z(*p.borders_vector, 1);
  ASSERT_EQ(bx.size(), 13u);
  for (int32_t i = 0; i <= 12; ++i) {
    EXPECT_EQ(bx[i], 10.0 * i);
    EXPECT_EQ(vertices_z(*p.borders_vector, 2)[i], 0.0);
    EXPECT_EQ(vertices_z(*p.borders_vector, 3)[i], 10.0);
  }
  // Every table: width 20 m, area 20 h, depth = level - 10; the first row from the second.
  ASSERT_EQ(p.section_tables.size(), 12);
  const double depths[] = {0.5, 1.0, 2.0};
  for (int32_t i = 1; i <= 12; ++i) {
    const TABULAR_VALUES& t = p.section_tables(i);
    ASSERT_EQ(t.row_count, 4);
    for (int32_t r = 2; r <= 4; ++r) {
      EXPECT_TRUE(test::close(t.values(r, 1), depths[r - 2], 1e-5, 0.0)) << i << " " << r;
      EXPECT_TRUE(test::close(t.values(r, 2), 20.0 * depths[r - 2], 1e-5, 0.0)) << i << " " << r;
      EXPECT_TRUE(test::close(t.values(r, 3), 20.0, 1e-9, 0.0)) << i << " " << r;
    }
    EXPECT_EQ(t.values(1, 1), 0.0001);
    EXPECT_TRUE(test::close(t.values(1, 2), 20.0 * 0.0001, 1e-9, 1e-6));
    EXPECT_EQ(t.values(1, 3), 10.0);
  }
  const std::string log = reach.log();
  EXPECT_NE(log.find("Generation des valeurs tabul\xC3\xA9""es"), std::string::npos);
  EXPECT_NE(log.find("Traitement de " + (reach.work / "sim2").string()), std::string::npos);
  EXPECT_EQ(log.find("Probl"), std::string::npos);
  // The list and position files.
  const std::string gtv = test::read_file(reach.work / "simul.gtv");
  EXPECT_EQ(gtv.substr(0, 13), "          12\n");
  EXPECT_NE(gtv.find("\n           7\t'tabval_sec_7.tv'\n"), std::string::npos);
  const std::string ptv = test::read_file(reach.work / "simul.ptv");
  EXPECT_NE(ptv.find("\n           1           2           7           7\n"), std::string::npos);

  // A network read from the written files: one node per table, each with its own (the
  // files the preprocessing leaves to the user empty).
  test::RiverFolder written;
  written.folder = reach.work;
  written.name = "simul";
  written.write_needed_defaults();
  NETWORK_1D_FV_PW network;
  network.set_simulation_paths(reach.work.string() + "/", "simul");
  {
    ConsoleCapture quiet;
    network.read_skeleton_vecz_1d();
  }
  ASSERT_EQ(network.node_count, 12);
  for (int32_t i = 1; i <= 12; ++i) {
    const NODE_1D_FV& node = *network.nodes(i);
    ASSERT_TRUE(node.relation) << i;
    EXPECT_EQ(node.relation->row_count, 4);
    EXPECT_TRUE(test::close(node.relation->values(4, 2), 40.0, 1e-5, 0.0));
  }

  // A second run reads the distance map back: a start line elsewhere changes nothing.
  reach.write_start_line({{100.0 + 0.5 * 5.0 * 23, 212.5}});
  PREPROCESSING_1D again;
  run(again);
  EXPECT_EQ(again.distance_map.values(24, 3), p.distance_map.values(24, 3));
}

TEST(Preprocessing1d, NodesAverageTheirClassesAndTheLastNodeOnlyThoseThatExist) {
  // q classes of one column each (the spacing 4 columns), k = 4: q = 10 gives 3 nodes (node 3
  // of classes 9 and 10), q = 9 gives 2 (class 9 in no node). Beds rise by 1 m per column.
  for (const int32_t q : {10, 9}) {
    SCOPED_TRACE(q);
    Reach reach("classes" + std::to_string(q));
    reach.columns = q;
    reach.bed = [](int32_t i, int32_t j) { return j >= 2 && j <= 5 ? 10.0f + i : 0.0f; };
    reach.write_all(20.0, 4, {30.0f, 31.0f});
    PREPROCESSING_1D p;
    run(p);
    ASSERT_EQ(p.node_count, q == 10 ? 3 : 2);
    const std::vector<double> x = vertices_z(*p.nodes_vector, 1);
    const std::vector<double> z = vertices_z(*p.nodes_vector, 3);
    // Node 1: columns 1-4, node 2: 5-8, node 3: 9-10.
    EXPECT_TRUE(test::close(x[0], 110.0, 1e-9, 0.0));
    EXPECT_TRUE(test::close(z[0], 12.5, 1e-12, 0.0));
    EXPECT_TRUE(test::close(z[1], 16.5, 1e-12, 0.0));
    if (q == 10) {
      EXPECT_TRUE(test::close(x[2], 100.0 + 9.0 * 5.0, 1e-9, 0.0));
      EXPECT_TRUE(test::close(z[2], 19.5, 1e-12, 0.0));
    }
    const std::vector<double> bz = vertices_z(*p.borders_vector, 3);
    EXPECT_TRUE(test::close(bz[0], 12.5 - 2.0, 1e-12, 0.0));
    EXPECT_TRUE(test::close(bz[1], 14.5, 1e-12, 0.0));
    EXPECT_EQ(vertices_z(*p.borders_vector, 1).back(), 20.0 * p.node_count);
    // Depths above each class's lowest bed, averaged over the node's classes.
    const int32_t last = p.node_count;
    EXPECT_TRUE(test::close(p.section_tables(1).values(2, 1), 30.0 - 12.5, 1e-4, 0.0));
    if (q == 10) {
      EXPECT_TRUE(test::close(p.section_tables(last).values(2, 1), 30.0 - 19.5, 1e-4, 0.0));
    }
  }
}

TEST(Preprocessing1d, ANodeOfSeveralClassesTakesOneMthOfTheSumOverThem) {
  // Two nodes of three one-column classes (spacing 15 m, k = 3) over a flat bed at 10 m, four
  // wet cells of 25 m2 per column. Each mean is 1/m times the sum of its classes' terms, in
  // that order: the sum divided by m rounds otherwise (a width of 20.000000000000004 and an
  // area of 5.000000000000001 for four cells of 0.25 m over 5 m of reach).
  Reach reach("one_mth");
  reach.columns = 6;
  reach.write_topography();
  reach.write_channel_start();
  reach.write_infos(15.0, 3);
  const float second[] = {0.25f, 0.25f, 1.0f, 0.25f, 0.25f, 1.25f};
  reach.write_simulations({[](int32_t, float) { return 0.25f; },
                           [&second](int32_t i, float) { return second[i - 1]; }});
  PREPROCESSING_1D p;
  run(p);
  ASSERT_EQ(p.node_count, 2);
  const double third = 1.0 / 3.0;
  // Per class: depth term h, area term 4 h / 5, width term 4 / 5; then times the cell area.
  const auto area = [&](double a, double b, double c) {
    return third * (4.0 * a / 5.0 + 4.0 * b / 5.0 + 4.0 * c / 5.0) * 25.0;
  };
  struct Row {
    int32_t node, row;
    double depth, area, width;
  };
  const double width = third * (4.0 / 5.0 + 4.0 / 5.0 + 4.0 / 5.0) * 25.0;
  for (const Row& e : std::vector<Row>{
           {1, 2, third * (0.25 + 0.25 + 0.25), area(0.25, 0.25, 0.25), width},
           {1, 3, third * (0.25 + 0.25 + 1.0), area(0.25, 0.25, 1.0), width},
           {2, 2, third * (0.25 + 0.25 + 0.25), area(0.25, 0.25, 0.25), width},
           {2, 3, third * (0.25 + 0.25 + 1.25), area(0.25, 0.25, 1.25), width}}) {
    const TABULAR_VALUES& t = p.section_tables(e.node);
    EXPECT_EQ(t.values(e.row, 1), e.depth) << e.node << " " << e.row;
    EXPECT_EQ(t.values(e.row, 2), e.area) << e.node << " " << e.row;
    EXPECT_EQ(t.values(e.row, 3), e.width) << e.node << " " << e.row;
  }
  // The plain values of uniform classes come out exactly.
  EXPECT_EQ(p.section_tables(1).values(2, 2), 5.0);
  EXPECT_EQ(p.section_tables(2).values(3, 3), 20.0);
}

TEST(Preprocessing1d, DecreasingRowsAreRepairedAndTheWidthFactorScalesTheLastThree) {
  // One class per node (spacing 5 m): levels 10.5, 10.4, 10.9 over a bed at 10.
  Reach reach("repairs");
  reach.write_all(5.0, 1, {10.5f, 10.4f, 10.9f});
  PREPROCESSING_1D p;
  run(p, 2.0);
  for (int32_t i = 1; i <= p.node_count; ++i) {
    const TABULAR_VALUES& t = p.section_tables(i);
    EXPECT_TRUE(test::close(t.values(2, 2), 10.0, 1e-5, 0.0));
    // The area of row 3 (8 m2) raised to 10.01, its depth to 0.5 + (10.01 - 10) / 40.
    EXPECT_TRUE(test::close(t.values(3, 2), 10.01, 1e-5, 0.0));
    EXPECT_TRUE(test::close(t.values(3, 1), 0.5 + (t.values(3, 2) - t.values(2, 2)) / 40.0, 1e-6, 0.0));
    EXPECT_TRUE(test::close(t.values(4, 1), 0.9, 1e-5, 0.0));
    // Equal widths pass; the factor doubles rows 2 to 4, the first row keeps half of row 2's.
    for (int32_t r = 2; r <= 4; ++r) EXPECT_TRUE(test::close(t.values(r, 3), 40.0, 1e-9, 0.0));
    EXPECT_TRUE(test::close(t.values(1, 3), 10.0, 1e-9, 0.0));
  }
  const std::string log = reach.log();
  EXPECT_NE(log.find("Probl\xC3\xA8me de convexit\xC3\xA9 section n\xC2\xB0 7\t"), std::string::npos) << log;
}

TEST(Preprocessing1d, DryNodesAndTheWetThreshold) {
  // The channel wet up to column 12 in simulation 2 and dry beyond; in simulation 1 the last
  // columns hold exactly 0.02 m, which is dry.
  Reach reach("dry");
  reach.write_topography();
  reach.write_channel_start();
  reach.write_infos(5.0, 1);
  reach.write_simulations({[](int32_t i, float) { return i <= 20 ? 0.5f : 0.02f; },
                           [](int32_t i, float) { return i <= 12 ? 1.0f : 0.0f; },
                           [](int32_t, float) { return 1.5f; }});
  PREPROCESSING_1D p;
  run(p);
  const TABULAR_VALUES& dry_first = p.section_tables(22);
  EXPECT_EQ(dry_first.values(2, 1), 0.0);
  EXPECT_EQ(dry_first.values(2, 3), 0.0);
  EXPECT_EQ(dry_first.values(1, 2), 0.0);  // no division by the zero depth
  const TABULAR_VALUES& dried = p.section_tables(15);  // wet in 1, dry in 2
  EXPECT_TRUE(test::close(dried.values(3, 2), dried.values(2, 2) + 0.01, 1e-9, 0.0));
  EXPECT_TRUE(test::close(dried.values(3, 3), dried.values(2, 3) + 0.01, 1e-9, 0.0));
  EXPECT_TRUE(test::close(dried.values(3, 1), dried.values(2, 1) + 0.01 / 40.0, 1e-9, 0.0));
}

TEST(Preprocessing1d, FileNamesByCode) {
  PREPROCESSING_1D p;
  p.working_directory = "work/";
  const char* names[] = {"distances.bin", "topo.bin", "mylog_prepro1DFV", "list_simul2D.txt",
                         "infos.txt", "fmm_start.vec", "simul"};
  // A directory that ends with its separator gets a second one.
  for (int32_t code = 1; code <= 7; ++code)
    EXPECT_EQ(p.get_preprocessing_file_name(code, "kept"), std::string("work//") + names[code - 1]);
  for (const int32_t code : {0, -1, 8}) EXPECT_EQ(p.get_preprocessing_file_name(code, "kept"), "kept");
  // A name longer than 255 characters stays whole.
  p.working_directory = std::string(250, 'd');
  EXPECT_EQ(p.get_preprocessing_file_name(2), std::string(250, 'd') + "/topo.bin");
}

TEST(Preprocessing1d, AWorkingDirectoryOfMoreThan255CharactersFindsAndWritesItsFiles) {
  // The working directory and the 2D simulation folders deep in a study tree.
  Reach reach(std::string(200, 'a') + "/" + std::string(100, 'b'));
  ASSERT_GT(reach.work.string().size(), 255u);
  reach.write_all(10.0, 2, {10.5f, 11.0f, 12.0f});
  PREPROCESSING_1D p;
  run(p);
  EXPECT_EQ(p.working_directory, reach.work.string());
  ASSERT_EQ(p.simulation_count, 3);
  EXPECT_EQ(p.simulation_names(3), (reach.work / "sim3").string());
  EXPECT_EQ(p.section_tables.size(), 12);
  for (const char* name :
       {"distances.bin", "simul.vecz", "simul.gtv", "simul.ptv", "mylog_prepro1DFV.log"})
    EXPECT_TRUE(fs::exists(reach.work / name)) << name;
}

TEST(Preprocessing1d, TheWorkingDirectoryIsReadWholeQuotedOrNot) {
  // This platform's paths hold slashes: unquoted, the path runs to its first blank.
  Reach r("location");
  const std::string work = r.work.string();
  for (const std::string& text : {"'" + work + "'\n", work + "\n", "\n" + work + "  the reach\n"}) {
    test::write_file("emplacement.ini", text);
    PREPROCESSING_1D p;
    p.read_emplacement_ini_1d();
    EXPECT_EQ(p.working_directory, work) << text;
  }
}

// A second initialisation of the same object takes the topography now in "topo.bin", whatever
// its size, with its own cells of non-zero value.
TEST(Preprocessing1d, ASecondInitialisationTakesTheTopographyNowOnDisk) {
  const std::pair<int32_t, int32_t> sizes[] = {{3, 3}, {5, 7}, {2, 9}, {4, 2}};
  Reach reach("reinitialised");
  reach.write_all(10.0, 2, {10.5f, 11.0f});
  PREPROCESSING_1D p;
  ConsoleCapture quiet;
  p.read_emplacement_ini_1d();
  p.initialise_preprocessing_1d();
  for (const auto& [ni, nj] : sizes) {
    SCOPED_TRACE(std::to_string(ni) + " x " + std::to_string(nj));
    NOLT_REAL_2D topo;
    topo.init_header_values(1, ni, nj, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
    topo.allocate();
    for (int32_t j = 1; j <= nj; ++j)
      for (int32_t i = 1; i <= ni; ++i) topo.values(i, j) = (i + j) % 3 == 0 ? 0.0f : static_cast<float>(i * 10 + j);
    topo.write_array_within_size((reach.work / "topo.bin").string());
    p.initialise_preprocessing_1d();
    ASSERT_EQ(p.topography.values.size(1), ni);
    ASSERT_EQ(p.topography.values.size(2), nj);
    ASSERT_EQ(p.topography.mask.size(1), ni);
    ASSERT_EQ(p.topography.mask.size(2), nj);
    for (int32_t j = 1; j <= nj; ++j)
      for (int32_t i = 1; i <= ni; ++i) {
        EXPECT_EQ(p.topography.values(i, j), topo.values(i, j)) << i << "," << j;
        EXPECT_EQ(mask_flag(p.topography.mask(i, j, 1)), (i + j) % 3 != 0) << i << "," << j;
      }
  }
}

// Every run of the same object takes the distance map now in "distances.bin", whatever its
// size; the later steps are left out.
TEST(Preprocessing1d, EveryRunReadsTheDistanceMapNowOnDisk) {
  struct MapOnly : PREPROCESSING_1D {
    void build_distance_classes_1d(int32_t&) override {}
    void build_network_geometry_vecz() override {}
    void build_tabulated_sections_1d(double&) override {}
  };
  const fs::path work = test::temp_dir() / "rerun";
  fs::create_directories(work);
  MapOnly p;
  p.working_directory = work.string();
  ConsoleCapture quiet;
  const std::pair<int32_t, int32_t> sizes[] = {{4, 3}, {2, 2}, {6, 5}};
  for (const auto& [ni, nj] : sizes) {
    SCOPED_TRACE(std::to_string(ni) + " x " + std::to_string(nj));
    NOLT_REAL_2D map;
    map.init_header_values(1, ni, nj, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
    map.allocate();
    for (int32_t j = 1; j <= nj; ++j)
      for (int32_t i = 1; i <= ni; ++i) map.values(i, j) = static_cast<float>(i * 100 + j);
    map.write_array_within_size((work / "distances.bin").string());
    p.preprocessing_log.open_log_file(p.get_preprocessing_file_name(3), 0);
    double width_factor = 1.0;
    p.run_preprocessing_1d(width_factor);
    ASSERT_EQ(p.distance_map.values.size(1), ni);
    ASSERT_EQ(p.distance_map.values.size(2), nj);
    for (int32_t j = 1; j <= nj; ++j)
      for (int32_t i = 1; i <= ni; ++i) EXPECT_EQ(p.distance_map.values(i, j), map.values(i, j)) << i << "," << j;
  }
}

TEST(Preprocessing1d, MissingOrBadInputsStopNamingThem) {
  struct Case {
    const char* what;
    std::function<void(Reach&)> spoil;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"emplacement", [](Reach&) { fs::remove("emplacement.ini"); }, "Missing file : emplacement.ini"},
      {"empty emplacement", [](Reach&) { test::write_file("emplacement.ini", ""); },
       "The file emplacement.ini holds no working directory"},
      // An empty item names no directory: the files would be taken at the root.
      {"empty quoted emplacement", [](Reach&) { test::write_file("emplacement.ini", "''\n"); },
       "The file emplacement.ini holds no working directory"},
      {"blank quoted emplacement",
       [](Reach&) { test::write_file("emplacement.ini", "'   ' work\n"); },
       "The file emplacement.ini holds no working directory"},
      {"comma emplacement", [](Reach&) { test::write_file("emplacement.ini", ",work\n"); },
       "The file emplacement.ini holds no working directory"},
      {"topography", [](Reach& r) { fs::remove(r.work / "topo.bin"); }, "Missing file : "},
      {"infos", [](Reach& r) { fs::remove(r.work / "infos.txt"); }, "infos.txt"},
      {"short infos", [](Reach& r) { test::write_file(r.work / "infos.txt", "10.\n2\n"); },
       "holds fewer than its four values"},
      {"spacing", [](Reach& r) { r.write_infos(0.0, 2); }, "The node spacing of "},
      {"classes", [](Reach& r) { r.write_infos(10.0, 0); }, "The classes per node of "},
      {"list", [](Reach& r) { fs::remove(r.work / "list_simul2D.txt"); }, "list_simul2D.txt"},
      {"short list", [](Reach& r) { test::write_file(r.work / "list_simul2D.txt", "3\n'a'\n"); },
       "names 1 of its 3 simulations"},
      // A count far beyond the names the file holds stops at the last name, sizing nothing.
      {"huge count",
       [](Reach& r) { test::write_file(r.work / "list_simul2D.txt", "2147483647\n'a'\n'b'\n"); },
       "names 2 of its 2147483647 simulations"},
      {"one simulation", [](Reach& r) { test::write_file(r.work / "list_simul2D.txt", "1\n'a'\n"); },
       "lists 1 2D simulations: at least 2 are needed"},
      {"start line", [](Reach& r) { fs::remove(r.work / "fmm_start.vec"); }, "fmm_start.vec"},
      {"no zone", [](Reach& r) { test::write_file(r.work / "fmm_start.vec", "0 0\n0\n"); }, "holds no start line"},
      {"one node", [](Reach& r) { r.write_infos(200.0, 1); }, "at least 2 are needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reach reach(std::string("stops_") + c.what);
    reach.columns = 8;
    reach.write_all(10.0, 2, {10.5f, 11.0f});
    c.spoil(reach);
    PREPROCESSING_1D p;
    const std::string text = stop_message([&] { run_steps(p); });
    EXPECT_NE(text.find(c.message), std::string::npos) << "[" << text << "]";
  }
}

// A distance map left on disk from a run on another topography is not taken: its classes name
// cells of its own grid, and read in the topography they gave the nodes the beds of cells
// elsewhere (a map of 12 x 12 cells over a topography of 24 x 6 went through, its nodes on the
// wrong beds). The grids differ in their cell counts, or only in their origin.
TEST(Preprocessing1d, ADistanceMapOfAnotherGridStopsNamingIt) {
  struct Case { const char* what; int32_t nx, ny; double x0; };
  const Case cases[] = {{"counts", 12, 12, 100.0}, {"origin", 24, 6, 150.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reach reach(std::string("stale_map_") + c.what);
    reach.write_all(10.0, 2, {10.5f, 11.0f});
    NOLT_REAL_2D map;
    map.init_header_values(1, c.nx, c.ny, 5.0, 5.0, c.x0, 200.0, 1000.0, 2000.0);
    map.allocate();
    for (int32_t j = 1; j <= c.ny; ++j)
      for (int32_t i = 1; i <= c.nx; ++i) map.values(i, j) = i == 1 ? -0.001f : static_cast<float>((i - 1) * 5.0 + j);
    map.write_array_within_size((reach.work / "distances.bin").string());
    PREPROCESSING_1D p;
    const std::string text = stop_message([&] { run_steps(p); });
    EXPECT_NE(text.find("The distance map " + (reach.work / "distances.bin").string()), std::string::npos)
        << "[" << text << "]";
    EXPECT_NE(text.find("is not on the grid of the topography"), std::string::npos) << "[" << text << "]";
  }
}

TEST(Preprocessing1d, EmptyDistanceClassesTakeNoPartAndANodeOfNoneStops) {
  // A distance map read back with a gap: no cell between 10 and 15 m (class 3 empty), or
  // between 10 and 20 m (classes 3 and 4, all of node 2).
  for (const int32_t gap : {1, 2}) {
    SCOPED_TRACE(gap);
    Reach reach("gap" + std::to_string(gap));
    reach.columns = 8;
    reach.bed = [](int32_t i, int32_t j) { return j >= 2 && j <= 5 ? 10.0f + i : 0.0f; };
    reach.write_all(10.0, 2, {30.0f, 31.0f});
    NOLT_REAL_2D map = reach.grid();
    for (int32_t i = 1; i <= reach.columns; ++i)
      for (int32_t j = 2; j <= 5; ++j)
        map.values(i, j) = i == 1 ? -0.001f : static_cast<float>(0.001 + (i - 1 + (i >= 3 ? gap : 0)) * 5.0);
    map.write_array_within_size((reach.work / "distances.bin").string());
    PREPROCESSING_1D p;
    if (gap == 2) {
      EXPECT_NE(stop_message([&] { run_steps(p); })
                    .find("Node 2 of the pre-processing has no cell with topography in its distance classes"),
                std::string::npos);
      continue;
    }
    run(p);
    // Classes 1 to 9 (column c in class c + 1 from column 3 on): node 2 is class 4 alone.
    ASSERT_EQ(p.distance_map.patches->count, 9);
    ASSERT_EQ(p.node_count, 5);
    EXPECT_TRUE(test::close(vertices_z(*p.nodes_vector, 1)[1], 100.0 + 2.5 * 5.0, 1e-9, 0.0));
    EXPECT_TRUE(test::close(vertices_z(*p.nodes_vector, 3)[1], 13.0, 1e-12, 0.0));
  }
}

// An active cell that the march never reaches (here a pond cell cut off from the channel)
// keeps -99999, which marks no distance: it takes no part in the classes, and the reach gives
// the nodes it gives without the pond. Taken as a distance it pulled the smallest distance
// down to -99999: the classes started there, and node 2, of empty classes only, stopped the
// pre-processing.
TEST(Preprocessing1d, CellsTheMarchNeverReachesTakeNoPartInTheClasses) {
  std::vector<std::vector<double>> nodes;
  for (const bool pond : {false, true}) {
    SCOPED_TRACE(pond);
    Reach reach(pond ? "pond" : "no_pond");
    // The channel in rows 2 to 4; row 5 outside; the pond cell (10, 6) alone beyond it.
    reach.bed = [pond](int32_t i, int32_t j) {
      return (j >= 2 && j <= 4) || (pond && i == 10 && j == 6) ? 10.0f : 0.0f;
    };
    reach.write_topography();
    std::vector<std::pair<double, double>> points;
    for (int32_t j = 2; j <= 4; ++j) points.emplace_back(reach.x0 + 0.5 * reach.cell, reach.y0 + (j - 0.5) * reach.cell);
    reach.write_start_line(points);
    reach.write_infos(10.0, 2);
    reach.write_simulations({[](int32_t, float b) { return std::max(10.5f - b, 0.0f); },
                             [](int32_t, float b) { return std::max(11.0f - b, 0.0f); }});
    PREPROCESSING_1D p;
    run(p);
    if (pond) {
      EXPECT_EQ(p.distance_map.values(10, 6), -99999.0f);
    }
    EXPECT_EQ(p.distance_map.patches->count, 24);
    EXPECT_EQ(p.node_count, 12);
    std::vector<double> all;
    for (int c : {1, 2, 3})
      for (double v : vertices_z(*p.nodes_vector, c)) all.push_back(v);
    for (int c : {1, 3})
      for (double v : vertices_z(*p.borders_vector, c)) all.push_back(v);
    nodes.push_back(all);
  }
  EXPECT_EQ(nodes[1], nodes[0]);
}

TEST(Preprocessing1d, StartLineVerticesOnTheLastSideOrOffTheDomainSeedNothing) {
  Reach reach("seeds");
  reach.columns = 6;
  reach.write_all(10.0, 1, {10.5f, 11.0f});
  // (130, y) lies on the grid's last side; (102.5, 202.5) on a cell outside the domain; one
  // vertex seeds cell (6, 3).
  reach.write_start_line({{130.0, 212.5}, {102.5, 202.5}, {127.5, 212.5}});
  PREPROCESSING_1D p;
  run(p);
  EXPECT_EQ(p.distance_map.values(6, 3), -0.001f);
  EXPECT_EQ(p.distance_map.values(1, 1), 0.0f);
  EXPECT_GT(p.distance_map.values(1, 2), 5.0f);
  EXPECT_TRUE(test::close(p.distance_map.values(5, 3), 5.001, 0.0, 1e-6));
}

// The distance map alone, on the reach's topography, from a start line of the given vertices.
std::vector<float> distance_map_from(Reach& reach, const std::vector<std::pair<double, double>>& line) {
  reach.write_start_line(line);
  PREPROCESSING_1D p;
  p.working_directory = reach.work.string() + "/";
  p.topography = reach.grid();
  for (int32_t j = 1; j <= 6; ++j)
    for (int32_t i = 1; i <= reach.columns; ++i) p.topography.values(i, j) = reach.bed(i, j);
  p.compute_zones_of_influence_fmm();
  std::vector<float> map;
  for (int32_t j = 1; j <= 6; ++j)
    for (int32_t i = 1; i <= reach.columns; ++i) map.push_back(p.distance_map.values(i, j));
  return map;
}

// Seeds are looked up vertex by vertex with the grid's coordinate-to-index rule, and the
// march links side neighbours only. The grid: 6 x 6 cells of 5 m from (100, 200), the channel
// in rows 2 to 5.
TEST(Preprocessing1d, SeedsByVertexCellAndTheMarchBySides) {
  Reach reach("seed_cells");
  reach.columns = 6;
  const auto at = [&](const std::vector<float>& map, int32_t i, int32_t j) {
    return map[static_cast<size_t>((j - 1) * reach.columns + (i - 1))];
  };
  // Two vertices in one cell give the map of one vertex there.
  EXPECT_EQ(distance_map_from(reach, {{102.5, 207.5}, {103.5, 208.5}}),
            distance_map_from(reach, {{102.5, 207.5}}));
  // A vertex on the side shared by columns 1 and 2 seeds column 2.
  {
    const std::vector<float> map = distance_map_from(reach, {{105.0, 207.5}});
    EXPECT_EQ(at(map, 2, 2), -0.001f);
    EXPECT_TRUE(test::close(at(map, 1, 2), 5.001, 0.0, 1e-6));
  }
  // Vertices west of and below the grid seed nothing; the last vertex still seeds.
  {
    const std::vector<float> map = distance_map_from(reach, {{90.0, 207.5}, {102.5, 195.0}, {127.5, 212.5}});
    EXPECT_EQ(at(map, 6, 3), -0.001f);
    // Five columns and one row away: between the straight line and the path along the sides.
    EXPECT_GT(at(map, 1, 2), std::hypot(25.0, 5.0));
    EXPECT_LE(at(map, 1, 2), 30.001f);
    int32_t seeds = 0;
    for (const float v : map) seeds += v == -0.001f;
    EXPECT_EQ(seeds, 1);
  }
  // With every vertex off the grid no cell is reached: -99999 on the channel, 0 off it.
  {
    const std::vector<float> map = distance_map_from(reach, {{90.0, 207.5}, {140.0, 212.5}});
    for (int32_t j = 1; j <= 6; ++j)
      for (int32_t i = 1; i <= reach.columns; ++i)
        EXPECT_EQ(at(map, i, j), j >= 2 && j <= 5 ? -99999.0f : 0.0f) << i << " " << j;
  }
  // A cell that touches the seeded cells at a corner only is not reached through it.
  reach.bed = [](int32_t i, int32_t j) {
    return (j == 2 && i <= 3) || (j == 3 && i >= 4) ? 10.0f : 0.0f;
  };
  {
    const std::vector<float> map = distance_map_from(reach, {{102.5, 207.5}});
    EXPECT_TRUE(test::close(at(map, 3, 2), 10.001, 0.0, 1e-6));
    for (int32_t i = 4; i <= 6; ++i) EXPECT_EQ(at(map, i, 3), -99999.0f) << i;
  }
}

}  // namespace
}  // namespace nolt
