// A block's result set read back byte by byte: which cells each step stores and in which
// order, which quantity lands in which value file, and the arrays and the volume file written
// beside the set.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/output/block_results.hpp"
#include "results/set_2d/result_set_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

class OutputBlock : public MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

// A block of nbx x nby cells of 2 x 0.5 with a cell at every (i, j) but those listed as
// `holes`, numbered column by column; six unknowns, maxima kept. Files in the test folder,
// the simulation named "case".
struct Fixture {
  Fixture(int32_t nbx, int32_t nby, std::set<std::pair<int32_t, int32_t>> holes = {}) {
    dir = test::temp_dir().string() + "/";
    b.directory = dir;
    b.simulation_path = dir + "case";
    b.output_directory = dir;
    b.output_path = dir + "case";
    HEADER_NOLT_ARRAY h;
    h.nbx = nbx;
    h.nby = nby;
    h.dx = 2.0;
    h.dy = 0.5;
    h.origx = 10.0;
    h.origy = 20.0;
    h.translx = 1000.0;
    h.transly = 2000.0;
    b.set_mesh_from_header(h);
    b.node_model = 21;
    b.state_count = 6;
    b.aux_count = 4;
    b.residual_count = 3;
    b.compute_maxima = 1;
    b.maxima_count = 1;
    b.reserve_block_storage(nbx * nby, 0);
    CELL_NUMBERS numbers(b.node_numbers, b);
    int32_t n = 0;
    for (int32_t i = 1; i <= nbx; ++i) {
      for (int32_t j = 1; j <= nby; ++j) {
        if (holes.count({i, j}) != 0) continue;
        NODE_2D_PURE_WATER* c = create_block_node(b, ++n);
        c->allocate_node_unknowns_2d_fv();
        c->i = i;
        c->j = j;
        c->used = true;
        c->set_open_area(1.0);
        numbers.set(i, j, n);
      }
    }
    b.node_count = n;
  }
  NODE_2D_PURE_WATER& at(int32_t i, int32_t j) {
    return *b.block_nodes(CELL_NUMBERS(b.node_numbers, b).get(i, j));
  }
  // The cells listed as computed, in this order, wet.
  void compute(const std::vector<std::pair<int32_t, int32_t>>& cells) {
    b.computed_nodes.init_list_of_nodes_2d_fv(10);
    for (auto [i, j] : cells) {
      at(i, j).wet = true;
      b.computed_nodes.add_node_to_list_2d_fv(at(i, j));
    }
    b.nb_computed_nodes = b.computed_nodes.count;
  }
  // Current values: unknown k of cell (i, j) is k + i / 10 + j / 100 + step.
  void set_state(double step) {
    for (int32_t n = 1; n <= b.node_count; ++n) {
      NODE_2D_PURE_WATER& c = *b.block_nodes(n);
      for (int32_t k = 1; k <= 6; ++k) c.values().previous(k) = value(k, c.i, c.j, step);
    }
  }
  static double value(int32_t k, int32_t i, int32_t j, double step) {
    return k + i / 10.0 + j / 100.0 + step;
  }
  OutputBlock b;
  std::string dir;
};

template <class T>
T value_at(const std::string& bytes, size_t offset) {
  T v{};
  std::memcpy(&v, bytes.data() + offset, sizeof(T));
  return v;
}

// n values of type T from record r of a file of 1000-byte records.
template <class T>
std::vector<T> record_values(const std::string& file, int32_t r, size_t n) {
  const std::string bytes = test::read_file(file);
  std::vector<T> v(n);
  const size_t offset = size_t(r - 1) * 1000;
  if (bytes.size() < offset + n * sizeof(T)) return {};
  std::memcpy(v.data(), bytes.data() + offset, n * sizeof(T));
  return v;
}

TEST(BlockResultSet, EachStepStoresItsWetCellsColumnByColumnInListOrder) {
  // 3 x 2 cells, none at (3, 2).
  Fixture f(3, 2, {{3, 2}});
  f.b.iteration = 0;
  f.b.current_time = 0.0;
  f.set_state(0.0);
  f.b.init_result_files_2d_fv();
  const std::string set = f.dir + "bloc1";
  for (const char* suffix : {".HEAD", ".RCSR", ".RH", ".RUH", ".RVH"}) {
    EXPECT_TRUE(std::filesystem::exists(set + suffix)) << suffix;
  }
  EXPECT_FALSE(std::filesystem::exists(set + ".RTK"));
  EXPECT_FALSE(std::filesystem::exists(set + ".RTE"));

  // Listed: (3, 1), (1, 2) excluded by the mesher, (1, 1), (2, 2), (2, 1) dry.
  f.compute({{3, 1}, {1, 2}, {1, 1}, {2, 2}, {2, 1}});
  f.at(1, 2).status = 1;
  f.at(2, 1).wet = false;
  // The same iteration and time twice give two steps.
  f.b.write_results_2d_fv();
  f.b.write_results_2d_fv();
  f.set_state(1.0);
  f.b.iteration = 7;
  f.b.current_time = 2.5;
  f.b.write_results_2d_fv();

  NOLT_RESULTS reader;
  reader.name = set;
  reader.read_result_header();
  ASSERT_EQ(reader.count_result_steps(), 3);
  reader.read_result_step(3);
  EXPECT_EQ(reader.current.step_number, 7);
  EXPECT_EQ(reader.current.time, 2.5);
  const NOLT_RESULT_BLOCK& block = reader.current.blocks(1);
  EXPECT_EQ(block.value_count, 3);
  EXPECT_EQ(std::make_pair(block.nx, block.ny), std::make_pair(3, 2));
  EXPECT_EQ(std::make_pair(block.dx, block.origin_y), std::make_pair(2.0f, 20.0f));
  EXPECT_EQ(reader.header.translation_x, 1000.0);
  // Within a column the list's order, not sorted.
  EXPECT_EQ(block.structure_record, 5);
  EXPECT_EQ(record_values<int32_t>(set + ".RCSR", 5, 3), (std::vector<int32_t>{3, 1, 2}));
  EXPECT_EQ(record_values<int32_t>(set + ".RCSR", 6, 3), (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(block.value_record, 3);
  const std::vector<std::pair<int32_t, int32_t>> stored = {{3, 1}, {1, 1}, {2, 2}};
  for (auto [suffix, k] :
       std::vector<std::pair<std::string, int32_t>>{{".RH", 2}, {".RUH", 3}, {".RVH", 4}}) {
    std::vector<float> expected;
    for (auto [i, j] : stored) expected.push_back(float(Fixture::value(k, i, j, 1.0)));
    EXPECT_EQ(record_values<float>(set + suffix, 3, 3), expected) << suffix;
    EXPECT_EQ(test::read_file(set + suffix).size(), 2012u) << suffix;
  }

  // The bed as the set's ".topini" array; no cell at (3, 2) leaves 0.
  NOLT_REAL_2D bed;
  bed.read_array(set + ".topini");
  ASSERT_EQ(std::make_pair(bed.nbx, bed.nby), std::make_pair(3, 2));
  for (int32_t i = 1; i <= 3; ++i) {
    for (int32_t j = 1; j <= 2; ++j) {
      const float z = i == 3 && j == 2 ? 0.0f : float(Fixture::value(1, i, j, 0.0));
      EXPECT_EQ(bed.values(i, j), z) << i << " " << j;
    }
  }
}

TEST(BlockResultSet, AStepWithoutWetCellsStoresItsRecordsAndAllColumnStartsAtOne) {
  Fixture f(2, 3);
  f.compute({{1, 1}, {2, 3}});
  f.at(1, 1).wet = false;
  f.at(2, 3).wet = false;
  f.b.init_result_files_2d_fv();
  f.b.write_results_2d_fv();
  NOLT_RESULTS reader;
  reader.name = f.dir + "bloc1";
  reader.read_result_header();
  ASSERT_EQ(reader.count_result_steps(), 1);
  reader.read_result_step(1);
  EXPECT_EQ(reader.current.blocks(1).value_count, 0);
  EXPECT_EQ(test::read_file(f.dir + "bloc1.RCSR").size(), 16u);
  EXPECT_EQ(record_values<int32_t>(f.dir + "bloc1.RCSR", 1, 4), (std::vector<int32_t>(4, 1)));
  EXPECT_EQ(test::read_file(f.dir + "bloc1.RH").size(), 0u);
}

// What each value file holds after two steps of the cells (1, 1) and (2, 1), the second dry
// (depth 0) but listed wet.
TEST(BlockResultSet, SimulationTypeTurbulenceAndPrecisionChooseWhatIsStored) {
  enum Quantity { none, depth, qx, qy, extra, extra_per_depth, sixth };
  struct Case {
    int32_t type;
    int8_t turbulence;
    int32_t precision;
    std::map<std::string, Quantity> files;  // suffix -> quantity; absent file not listed
  };
  const std::vector<Case> cases = {
      {0, 0, 4, {{".RH", depth}, {".RUH", qx}, {".RVH", qy}}},
      {1, 0, 8, {{".RH", depth}, {".RUH", qx}, {".RVH", qy}}},
      {4, 0, 4, {{".RH", extra}, {".RUH", qx}, {".RVH", qy}}},
      {5, 0, 4, {{".RH", extra_per_depth}, {".RUH", none}, {".RVH", none}}},
      {0, 2, 4, {{".RH", depth}, {".RUH", qx}, {".RVH", qy}, {".RTK", none}, {".RTE", none}}},
      {0, 4, 4, {{".RH", depth}, {".RUH", qx}, {".RVH", qy}, {".RTK", extra}, {".RTE", sixth}}},
      // The depth file of type 5 is not the step's last file when k and epsilon follow it.
      {5, 4, 4,
       {{".RH", extra_per_depth}, {".RUH", none}, {".RVH", none}, {".RTK", extra},
        {".RTE", sixth}}},
  };
  for (const Case& c : cases) {
    const std::string label = "type " + std::to_string(c.type) + " turbulence " +
                              std::to_string(c.turbulence) + " precision " +
                              std::to_string(c.precision);
    std::filesystem::remove_all(test::temp_dir() / "bloc1.RTK");
    std::filesystem::remove_all(test::temp_dir() / "bloc1.RTE");
    Fixture f(2, 1);
    f.b.simulation_type = c.type;
    f.b.turbulence_model = c.turbulence;
    f.b.precision = c.precision;
    f.compute({{1, 1}, {2, 1}});
    f.b.init_result_files_2d_fv();
    for (double step : {0.0, 1.0}) {
      f.set_state(step);
      f.at(2, 1).values().previous(unknown_depth) = 0.0;
      f.b.write_results_2d_fv();
    }
    const auto expected = [&](Quantity q, int32_t i) {
      const NODE_2D_PURE_WATER& cell = f.at(i, 1);
      const double h = cell.values().previous(2);
      switch (q) {
        case depth:
          return h;
        case qx:
          return cell.values().previous(3);
        case qy:
          return cell.values().previous(4);
        case extra:
          return cell.values().previous(5);
        case extra_per_depth:
          return h > 0.0 ? cell.values().previous(5) / h : 0.0;
        default:
          return cell.values().previous(6);
      }
    };
    for (const char* suffix : {".RH", ".RUH", ".RVH", ".RTK", ".RTE"}) {
      const std::string file = f.dir + "bloc1" + suffix;
      const auto it = c.files.find(suffix);
      if (it == c.files.end()) {
        EXPECT_FALSE(std::filesystem::exists(file)) << label << suffix;
        continue;
      }
      const std::string bytes = test::read_file(file);
      if (it->second == none) {
        EXPECT_TRUE(std::filesystem::exists(file) && bytes.empty()) << label << suffix;
        continue;
      }
      // The second step from record 2: each step moved the record on once.
      ASSERT_EQ(bytes.size(), 1000u + 2 * c.precision) << label << suffix;
      for (int32_t i = 1; i <= 2; ++i) {
        const double v = expected(it->second, i);
        const size_t at = 1000 + size_t(i - 1) * c.precision;
        if (c.precision == 8) {
          EXPECT_EQ(value_at<double>(bytes, at), v) << label << suffix;
        } else {
          EXPECT_EQ(value_at<float>(bytes, at), float(v)) << label << suffix;
        }
      }
    }
  }
}

// A block's set read back by a plain Python reader of the byte layout: blocks of more stored
// cells than a record holds, cells missing from the grid, dry and excluded cells, the computed
// list in no grid order, single and double precision, with and without turbulence.
TEST(BlockResultSet, StepsReadTheSameInPlainPython) {
  struct Case {
    int32_t nbx, nby;
    int8_t turbulence;
    int32_t precision;
  };
  for (const Case& c : {Case{30, 20, 0, 4}, Case{17, 40, 4, 8}, Case{1, 3, 0, 8}}) {
    const std::string label = std::to_string(c.nbx) + " x " + std::to_string(c.nby) +
                              ", turbulence " + std::to_string(c.turbulence) + ", precision " +
                              std::to_string(c.precision);
    std::filesystem::remove_all(test::temp_dir() / "bloc1.RTK");
    std::filesystem::remove_all(test::temp_dir() / "bloc1.RTE");
    std::set<std::pair<int32_t, int32_t>> holes;
    for (int32_t i = 1; i <= c.nbx; ++i) {
      for (int32_t j = 1; j <= c.nby; ++j) {
        if ((i * 3 + j) % 7 == 0 && c.nbx > 1) holes.insert({i, j});
      }
    }
    Fixture f(c.nbx, c.nby, holes);
    f.b.turbulence_model = c.turbulence;
    f.b.precision = c.precision;
    // Listed from the last column and row back.
    std::vector<std::pair<int32_t, int32_t>> listed;
    for (int32_t i = c.nbx; i >= 1; --i) {
      for (int32_t j = c.nby; j >= 1; --j) {
        if (holes.count({i, j}) == 0) listed.push_back({i, j});
      }
    }
    f.compute(listed);
    f.at(listed.back().first, listed.back().second).status = 1;
    f.b.init_result_files_2d_fv();
    std::vector<std::vector<double>> expected = {
        {0, 598, 56, 0, 1, 50, 1000.0, 2000.0, double(c.precision), 3}};
    for (int32_t s = 1; s <= 3; ++s) {
      f.set_state(s);
      for (const auto& [i, j] : listed) f.at(i, j).wet = (i + j + s) % 4 != 0;
      f.b.iteration = 100 * s;
      f.b.current_time = 0.25 * s;
      f.b.write_results_2d_fv();
      expected.push_back({1, double(s), 100.0 * s, 0.25 * s});
      std::vector<std::vector<double>> cells;
      for (int32_t j = 1; j <= c.nby; ++j) {
        for (const auto& [i, cj] : listed) {
          const NODE_2D_PURE_WATER& cell = f.at(i, cj);
          if (cj != j || !cell.wet || cell.status == 1) continue;
          std::vector<double> line = {3, double(i), double(j)};
          for (int32_t k = 2; k <= (c.turbulence > 3 ? 6 : 4); ++k) {
            const double v = cell.values().previous(k);
            line.push_back(c.precision == 4 ? double(float(v)) : v);
          }
          cells.push_back(line);
        }
      }
      expected.push_back({2, 1, 1000, 1000, double(cells.size()), double(c.nbx), double(c.nby),
                          2.0, 0.5, 10.0, 20.0, 1, 1});
      expected.insert(expected.end(), cells.begin(), cells.end());
    }
    const auto read = test::python_reading(NOLT_PYTHON, f.dir + "bloc1");
    ASSERT_EQ(read.size(), expected.size()) << label;
    for (size_t l = 0; l < read.size(); ++l) {
      ASSERT_EQ(read[l], expected[l]) << label << ": line " << l + 1;
    }
  }
}

TEST(BlockResultSet, AStepWithoutAnOpenSetStops) {
  // A block that resumed at a later time never created its set in this run.
  Fixture f(2, 1);
  f.compute({{1, 1}});
  ConsoleCapture quiet;
  EXPECT_THROW(f.b.write_results_2d_fv(), ProcessStop);
  EXPECT_NE(quiet.text().find("No result set is open"), std::string::npos) << quiet.text();
  EXPECT_FALSE(std::filesystem::exists(f.dir + "bloc1.HEAD"));
}

TEST(BlockResultSet, MacroCellsStoreTheirVolumeOverTheirArea) {
  Fixture f(2, 1);
  f.set_state(0.0);
  f.compute({{1, 1}, {2, 1}});
  // The relation's level, volume and mean depth (over the wet part of the cell, from the row
  // last read), and the wet area: the depth file takes the cell's volume, unknown 2, over the
  // grid cell's area (1 here), so that depth times area is the cell's water.
  f.at(1, 1).set_area(0.25);
  double macro_level = 7.0, macro_volume = 3.0, macro_depth = 42.0;
  f.at(1, 1).own_side_values().macro_values.allocate(3);
  f.at(1, 1).own_side_values().macro_values(1) = &macro_level;
  f.at(1, 1).own_side_values().macro_values(2) = &macro_volume;
  f.at(1, 1).own_side_values().macro_values(3) = &macro_depth;
  CSC_LIST_2D_FV csc;
  int32_t nnz = 0;
  build_csc_list_2d_fv(f.b.computed_nodes, 1, csc, nnz);
  csc.pack_node_values_for_results(pack_depth, true);
  // The cell outside every macro cell keeps its own depth.
  EXPECT_EQ(std::vector<double>(csc.values.begin(), csc.values.end()),
            (std::vector<double>{Fixture::value(2, 1, 1, 0.0), Fixture::value(2, 2, 1, 0.0)}));
  csc.pack_node_values_for_results(pack_depth, false);
  EXPECT_EQ(csc.values(1), Fixture::value(2, 1, 1, 0.0));
  f.at(1, 1).own_side_values().macro_values.deallocate();
}

// Releasing a stored-cell list frees its columns and value arrays, and the list can be built
// again.
TEST(BlockResultSet, ReleasedCellListsHoldNothingAndBuildAgain) {
  Fixture f(2, 1);
  f.set_state(0.0);
  f.compute({{1, 1}, {2, 1}});
  for (void (*release)(CSC_LIST_2D_FV&) : {&finalize_csc_list_2d_fv, &release_csc_list_2d_fv}) {
    CSC_LIST_2D_FV csc;
    int32_t nnz = 0;
    build_csc_list_2d_fv(f.b.computed_nodes, 1, csc, nnz);
    ASSERT_EQ(nnz, 2);
    release(csc);
    EXPECT_FALSE(csc.columns.is_allocated());
    EXPECT_FALSE(csc.row_indices.is_allocated());
    EXPECT_FALSE(csc.column_pointers.is_allocated());
    EXPECT_FALSE(csc.values.is_allocated());
    release(csc);  // nothing left to release
    build_csc_list_2d_fv(f.b.computed_nodes, 1, csc, nnz);
    EXPECT_EQ(nnz, 2);
    EXPECT_EQ(csc.columns(1).count, 2);
  }
  // The cell lists' gathering fills a fresh list the same way.
  CSC_LIST_2D_FV gathered;
  int32_t nnz = 0;
  gather_list_node_values(f.b.computed_nodes, 1, gathered, nnz);
  EXPECT_EQ(nnz, 2);
  EXPECT_EQ(gathered.columns(1).count, 2);
}

TEST(BlockMaps, StoredVolumeCountsTheOpenCellsStageDepths) {
  // 2 x 2 cells of area 1, none at (2, 2); (2, 1) closed.
  Fixture f(2, 2, {{2, 2}});
  for (int32_t n = 1; n <= f.b.node_count; ++n) {
    f.b.block_nodes(n)->values().previous(unknown_depth) = 100.0;  // not the stage level
  }
  f.at(1, 1).values().estimation(unknown_depth) = 0.25;
  f.at(1, 2).values().estimation(unknown_depth) = 0.5;
  f.at(2, 1).values().estimation(unknown_depth) = 8.0;
  f.at(2, 1).used = false;
  f.at(1, 1).set_open_area(0.5);
  f.at(1, 2).set_open_area(0.25);
  const std::string file = f.dir + "storagevolume.txt";
  test::write_file(file, "an earlier run\n");
  struct Step {
    double time;
    int32_t cutcell_node_mode;
    std::string expected;
  };
  const std::vector<Step> steps = {
      {0.0, 0, " 0 0.75\n"},                      // time 0 starts the file afresh
      {1.5, 0, " 0 0.75\n 1.5 0.75\n"},           // later lines are added
      {3.0, 1, " 0 0.75\n 1.5 0.75\n 3 0.25\n"},  // cut cells: their open areas
      {0.0, 1, " 0 0.25\n"},
  };
  for (const Step& s : steps) {
    f.b.current_time = s.time;
    f.b.cutcell_node_mode = s.cutcell_node_mode;
    f.b.write_storage_volume();
    EXPECT_EQ(test::read_file(file), s.expected) << s.time;
  }
  // With the option on, every stored step writes its line first.
  f.b.current_time = 0.0;
  f.b.cutcell_node_mode = 0;
  f.b.store_volume = true;
  f.compute({{1, 1}});
  f.b.init_result_files_2d_fv();
  f.b.current_time = 4.0;
  f.b.write_results_2d_fv();
  EXPECT_EQ(test::read_file(file), " 0 0.25\n 4 0.75\n");
}

TEST(BlockMaps, RiskMapHoldsTheMaximaOfTheComputedCellsOnly) {
  Fixture f(3, 1);
  for (int32_t i = 1; i <= 3; ++i) f.at(i, 1).risk_values()(1) = 0.5 * i;
  f.compute({{3, 1}, {1, 1}});
  f.b.simulation_path = f.dir + "case  ";  // trailing blanks are not part of the name
  f.b.write_risk_map();
  NOLT_REAL_2D map;
  map.read_array(f.dir + "case.riskH");
  ASSERT_EQ(std::make_pair(map.nbx, map.nby), std::make_pair(3, 1));
  EXPECT_EQ(std::make_pair(map.dx, map.dy), std::make_pair(2.0, 0.5));
  EXPECT_EQ(std::make_pair(map.translx, map.transly), std::make_pair(1000.0, 2000.0));
  EXPECT_EQ(std::vector<float>(map.values.begin(), map.values.end()),
            (std::vector<float>{0.5f, 0.0f, 1.5f}));
}

// The histories of the watched sections, then of the watched cells, one pair of columns each,
// oldest record first; a shorter history leaves 0 below its last record.
TEST(BlockHistories, ModelOutputsPairTheColumnsOfEveryWatchedItem) {
  const auto history = [](STACK& s, int32_t records, double first) {
    s.init_stack(first, 1.0, -1);
    s.span = 1e9;  // every record kept
    for (int32_t r = 2; r <= records; ++r) s.push_stack_value(first + r - 1, r);
  };
  BLOCKS_2D_FV_PW block;
  EXPECT_EQ(block.get_block_model_outputs().size(), 0);
  block.watched_nodes.node_count = 1;
  block.watched_nodes.histories.allocate(1);
  history(block.watched_nodes.histories(1), 4, 30.0);
  Array2<double> only_cells = block.get_block_model_outputs();
  ASSERT_EQ(only_cells.size(1), 4);
  ASSERT_EQ(only_cells.size(2), 2);
  EXPECT_EQ(only_cells(1, 1), 1.0);
  EXPECT_EQ(only_cells(4, 2), 33.0);

  block.watched_borders.section_count = 2;
  block.watched_borders.sections.allocate(2);
  history(block.watched_borders.sections(1).history, 3, 10.0);
  history(block.watched_borders.sections(2).history, 5, 20.0);
  const Array2<double> out = block.get_block_model_outputs();
  ASSERT_EQ(out.size(1), 5);
  ASSERT_EQ(out.size(2), 6);
  const std::vector<std::vector<double>> expected{{1, 10, 1, 20, 1, 30},
                                                  {2, 11, 2, 21, 2, 31},
                                                  {3, 12, 3, 22, 3, 32},
                                                  {0, 0, 4, 23, 4, 33},
                                                  {0, 0, 5, 24, 0, 0}};
  for (int32_t r = 1; r <= 5; ++r)
    for (int32_t c = 1; c <= 6; ++c)
      EXPECT_EQ(out(r, c), expected[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)])
          << r << ", " << c;
}

TEST(BlockMaps, CellValuesIntoAnArray) {
  Fixture f(2, 2, {{2, 2}});
  f.set_state(0.0);
  f.compute({{1, 2}});
  f.at(1, 2).rhs()(1) = -3.5;
  f.at(1, 1).allocate_node_work_arrays_2d_fv();
  f.at(1, 1).rhs()(1) = 7.0;  // not computed
  HEADER_NOLT_ARRAY h = f.b.get_mesh_header();
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(h);
  a.values.fill(9.0f);
  f.b.copy_node_values_to_array(a, -1);
  EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()),
            (std::vector<float>{9.0f, 9.0f, -3.5f, 9.0f}));
  f.b.copy_node_values_to_array(a, 4);
  EXPECT_EQ(
      std::vector<float>(a.values.begin(), a.values.end()),
      (std::vector<float>{float(Fixture::value(4, 1, 1, 0.0)), float(Fixture::value(4, 2, 1, 0.0)),
                          float(Fixture::value(4, 1, 2, 0.0)), 9.0f}));
}

}  // namespace
}  // namespace nolt
