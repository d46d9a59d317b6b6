#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/basin_test_support.hpp"
#include "hydrology/models/distributed/distributed_test_support.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using Calls = std::vector<std::string>;

// The transfer module of a sub-basin s: it notes what its sub-basin asks of it, gives
// 10 s + step as its outflow, writes 100 s + c in column c of a get (its recompute flag in the
// last column) and keeps the last row put to it.
class RECORDING_MODULE : public MESH_GEN_HYDROLOGY {
 public:
  RECORDING_MODULE(int32_t s, Calls& calls) : s_(s), calls_(calls) {}
  void impose_model_parameters() override {}
  void install_procedures() override {}
  void compute_one_time_step() override {
    calls_.push_back(std::to_string(s_) + " step " + std::to_string(current_step) + " at " +
                     std::to_string(static_cast<int64_t>(current_time)));
    out = current_step == unsound_step ? std::nan("") : 10.0 * s_ + current_step;
  }
  void prepare_simulation_start() override { calls_.push_back(std::to_string(s_) + " start"); }
  void clear_results(std::optional<int32_t> first) override {
    calls_.push_back(std::to_string(s_) + " clear " + std::to_string(first.value_or(1)));
  }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    for (int32_t c = 1; c < kind; ++c) row[int64_t{c - 1} * nrow] = 100.0 * s_ + c;
    row[int64_t{kind - 1} * nrow] = flag;
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    put_row.clear();
    for (int32_t c = 1; c <= kind; ++c) put_row.push_back(row[int64_t{c - 1} * nrow]);
    put_nrow = nrow;
  }
  void close_results() override { calls_.push_back(std::to_string(s_) + " close"); }
  double* get_value_pointer_by_kind(int32_t, std::optional<int32_t>, std::optional<int32_t>, double,
                                    double, double) override {
    return &out;
  }
  double out = 0.0;
  double flag = 0.0;
  int32_t unsound_step = 0;  // the step whose outflow is no number (0 none)
  std::vector<double> put_row;
  int32_t put_nrow = 0;

 private:
  int32_t s_;
  Calls& calls_;
};

// Three linear-reservoir sub-basins computed in the order 3, 1, 2; four hourly steps from
// 7200 s.
struct Basin {
  explicit Basin(int32_t type = 1) {
    d.simulation_path = "./dm";
    d.hydrological_model_type = type;
    d.nb_subbasins = 3;
    d.time_step_count = 4;
    d.time_step = 3600.0;
    d.simulation_start = 7200;
    d.subbasin_models.allocate(3);
    for (int32_t s = 1; s <= 3; ++s) {
      auto m = std::make_unique<HYDRO_MODEL>();
      m->model_code = 1;
      m->simulation_path = "./sb" + std::to_string(s);
      auto module = std::make_unique<RECORDING_MODULE>(s, calls);
      modules.push_back(module.get());
      m->transfer_models.allocate(1);
      m->transfer_models(1) = std::move(module);
      m->nb_transfer_models = 1;
      m->output_references.allocate(1);
      m->output_references(1) = &modules.back()->out;
      d.subbasin_models(s) = std::move(m);
    }
    d.computation_order.init_list_of_integer();
    for (int32_t s : {3, 1, 2}) d.computation_order.add_to_list_of_integer(s);
    d.active_output_pointers = Array2<double*>(3, 1);
    for (int32_t i = 1; i <= 3; ++i) {
      d.active_output_pointers(i, 1) =
          d.subbasin_model(d.computation_order.values(i))->get_value_pointer_hydro_model(5, 0, 0);
    }
    d.outflows = Array3<double>(4, 1, 3);
  }
  RECORDING_MODULE& module(int32_t s) { return *modules[s - 1]; }
  ConsoleCapture quiet;
  Calls calls;
  std::vector<RECORDING_MODULE*> modules;
  DISTRIBUTED_HYDRO_MODEL d;
};

TEST(DistributedModel, TimeStepComputesTheSubBasinsInTheirOrder) {
  Basin b;
  b.d.time_index = 2;
  b.d.current_time = 10800.0;
  b.d.compute_one_time_step();
  EXPECT_EQ(b.calls, (Calls{"3 step 2 at 10800", "1 step 2 at 10800", "2 step 2 at 10800"}));
  // Row i of the outflows is the i-th computed sub-basin.
  EXPECT_EQ(b.d.outflows(2, 1, 1), 32.0);
  EXPECT_EQ(b.d.outflows(2, 1, 2), 12.0);
  EXPECT_EQ(b.d.outflows(2, 1, 3), 22.0);
  EXPECT_EQ(b.d.outflows(1, 1, 1), 0.0);

  // The shared model operation is the same one step (a caller driving the model through it
  // must not get nothing).
  Basin m;
  m.d.time_index = 2;
  m.d.current_time = 10800.0;
  m.d.compute_model();
  EXPECT_EQ(m.calls, b.calls);
  EXPECT_EQ(m.d.outflows(2, 1, 2), 12.0);
}

// A sub-basin whose outflow is no number stops the run at that step, naming the sub-basin, the
// step and the time; the outflows of the steps before it are whole, and no sub-basin after it
// is computed.
TEST(DistributedModel, AnOutflowThatIsNoNumberStopsAtItsStep) {
  Basin b;
  for (int32_t s = 1; s <= 3; ++s) b.d.subbasin_model(s)->subbasin_number = s;
  b.module(1).unsound_step = 3;
  std::string message;
  for (int32_t k = 1; k <= 4 && message.empty(); ++k) {
    b.d.time_index = k;
    b.d.current_time = 7200.0 + (k - 1) * 3600.0;
    try {
      b.d.compute_one_time_step();
    } catch (const ProcessStop& e) {
      message = e.message();
    }
  }
  EXPECT_EQ(message, "ERROR in the hydrological model: the outflow 1 of the sub-basin 1 is nan at step 3 (time 14400)");
  EXPECT_EQ(b.calls.back(), "1 step 3 at 14400");
  for (int32_t k = 1; k <= 2; ++k) {
    EXPECT_EQ(b.d.outflows(k, 1, 1), 30.0 + k);
    EXPECT_EQ(b.d.outflows(k, 1, 2), 10.0 + k);
    EXPECT_EQ(b.d.outflows(k, 1, 3), 20.0 + k);
  }
  EXPECT_EQ(b.d.outflows(3, 1, 2), 0.0);
}

TEST(DistributedModel, InitialConditionsClearingAndClosingCoverTheirSets) {
  Basin b;
  b.d.computation_order.init_list_of_integer();
  b.d.computation_order.add_to_list_of_integer(2);
  b.d.prepare_simulation_start();
  b.d.clear_results_distributed_hydro_model(3);
  b.d.close_results();
  // Every sub-basin by number; closing only the computed one.
  EXPECT_EQ(b.calls, (Calls{"1 start", "2 start", "3 start", "1 clear 3", "2 clear 3", "3 clear 3",
                            "2 close"}));
}

TEST(DistributedModel, OutputsComeFromTheLastComputedSubBasin) {
  struct Case {
    int32_t type;
    double expected_step_2;  // components 1, 2, 3 of the last computed: 12, 22, 32
  };
  const Case cases[] = {{2, 66.0}, {4, 66.0}, {5, 66.0}, {6, 32.0},
                        {7, 34.0}, {1, 0.0},  {3, 0.0},  {8, 0.0}};
  for (const Case& c : cases) {
    Basin b(c.type);
    b.d.outflows = Array3<double>(4, 3, 3);
    for (int32_t k = 1; k <= 4; ++k) {
      for (int32_t m = 1; m <= 3; ++m) {
        for (int32_t i = 1; i <= 3; ++i) b.d.outflows(k, m, i) = (i == 3 ? 10.0 * m : 1000.0) + k;
      }
    }
    const Array2<double> out = b.d.get_model_outputs();
    ASSERT_EQ(out.size(1), 4);
    for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(out(k, 1), 7200.0 + (k - 1) * 3600.0) << c.type;
    EXPECT_EQ(out(2, 2), c.expected_step_2) << c.type;
  }
  Basin none(2);
  none.d.computation_order.init_list_of_integer();
  const Array2<double> out = none.d.get_model_outputs();
  EXPECT_EQ(out(4, 1), 7200.0 + 3 * 3600.0);
  EXPECT_EQ(out(4, 2), 0.0);
}

TEST(DistributedModel, FurtherModelTypesOfTheHydrologyLibrariesOutputComponentOne) {
  // Types 9 to 12 exist in NoltHydrology and NoltDll only: there the basin's output and a
  // sub-basin's are component 1; Nolt_tools gives them none.
  struct Case {
    LibraryVariant variant;
    double expected_step_2;  // components 1, 2, 3 at step 2: 12, 22, 32
  };
  for (const Case c : {Case{LibraryVariant::nolt_hydrology, 12.0},
                       Case{LibraryVariant::nolt_dll, 12.0},
                       Case{LibraryVariant::nolt_tools, 0.0}}) {
    VariantScope scope(c.variant);
    for (int32_t type = 9; type <= 12; ++type) {
      Basin b(type);
      b.d.outflows = Array3<double>(4, 3, 3);
      for (int32_t k = 1; k <= 4; ++k) {
        for (int32_t m = 1; m <= 3; ++m) {
          for (int32_t i = 1; i <= 3; ++i) b.d.outflows(k, m, i) = (i == 3 ? 10.0 * m : 1000.0) + k;
        }
      }
      EXPECT_EQ(b.d.get_model_outputs()(2, 2), c.expected_step_2) << type;
      HYDRO_MODEL& sub = *b.d.subbasin_model(1);
      sub.model_code = type;
      sub.nb_time_steps = 4;
      sub.outflows = Array2<double>(4, 3);
      for (int32_t k = 1; k <= 4; ++k) {
        for (int32_t m = 1; m <= 3; ++m) sub.outflows(k, m) = 10.0 * m + k;
      }
      EXPECT_EQ(sub.get_model_outputs()(2, 2), c.expected_step_2) << type;
    }
  }
}

void twice_the_time(double* outputs) {
  // Column-major 4 x 2: column 2 starts 4 values after column 1.
  for (int32_t k = 0; k < 4; ++k) outputs[4 + k] = 2.0 * outputs[k];
}

TEST(DistributedModel, HostCallbackFillsColumnTwo) {
  Basin b(7);
  b.d.model_outputs_callback = twice_the_time;
  const Array2<double> out = b.d.get_model_outputs();
  for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(out(k, 2), 2.0 * out(k, 1));
}

TEST(DistributedModel, ExchangeRowsWithMoreRowsThanComputedSubBasins) {
  // Type 7: each sub-basin's row is widened by its flag; rows beyond nsel keep the caller's.
  Basin b(7);
  const int32_t nrow = 5, ncol = 13;
  std::vector<double> v(nrow * ncol, -1.0);
  b.module(1).flag = 1.0;
  b.d.get_values_for_exchange(v.data(), nrow, ncol, 0);
  for (int32_t i = 1; i <= nrow; ++i) {
    for (int32_t c = 1; c <= ncol; ++c) {
      const double got = v[(c - 1) * nrow + (i - 1)];
      const double expected = i <= 3 ? 100.0 * b.d.computation_order.values(i) + c : -1.0;
      EXPECT_EQ(got, expected) << i << " " << c;
    }
  }
  b.d.put_values_from_exchange(v.data(), nrow, ncol, 0);
  for (int32_t i = 1; i <= 3; ++i) {
    const int32_t s = b.d.computation_order.values(i);
    const std::vector<double>& row = b.module(s).put_row;
    ASSERT_EQ(row.size(), 14u);
    EXPECT_EQ(row[0], 100.0 * s + 1);
    EXPECT_EQ(row[12], 100.0 * s + 13);
    EXPECT_EQ(row[13], 1.0);
  }
  // Type 2: the caller's rows as they are, 12 columns in the matrix of nrow rows.
  Basin two(2);
  std::vector<double> w(nrow * 12, 0.5);
  two.d.put_values_from_exchange(w.data(), nrow, 12, 0);
  EXPECT_EQ(two.module(3).put_row.size(), 12u);
  EXPECT_EQ(two.module(3).put_nrow, nrow);
}

TEST(DistributedModel, ExchangeListCountsValuesPerComputedSubBasin) {
  struct Case {
    int32_t type;
    int32_t values;
  };
  for (const Case c : {Case{2, 36}, Case{4, 27}, Case{6, 12}, Case{7, 39}, Case{1, 0}}) {
    Basin b(c.type);
    std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> points = b.d.get_exchange_coordinates(0);
    ASSERT_EQ(points->vertex_count, 1);
    std::array<int32_t, 2> result{};
    b.d.make_exchange_lists(1, 9, *points, result);
    b.d.make_exchange_lists(1, 9, *points, result);
    EXPECT_EQ(result[0], 2) << c.type;
    EXPECT_EQ(result[1], c.values) << c.type;
    EXPECT_EQ(b.d.exchange_lists->list(2).location_code, 9);
    EXPECT_EQ(b.d.exchange_lists->list(2).indices(1), 1);
  }
}

TEST(DistributedModel, VhmModif2CountsAndWidensByItsUnitHydrographMethod) {
  // The first computed sub-basin (3) answers a one-value request with its method code:
  // 12 adds five values per sub-basin, 14 two, any other code none.
  struct Case {
    double method;
    int32_t values;
  };
  for (const Case c : {Case{12.0, 48}, Case{14.0, 39}, Case{13.0, 33}}) {
    Basin b(5);
    b.module(3).flag = c.method;
    std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> points = b.d.get_exchange_coordinates(0);
    std::array<int32_t, 2> result{};
    b.d.make_exchange_lists(1, 0, *points, result);
    EXPECT_EQ(result[1], c.values) << c.method;
  }
  // Only 5 and 16 columns take the trailing flag.
  struct Width {
    int32_t ncol;
    size_t handed;
  };
  for (const Width w : {Width{5, 6u}, Width{16, 17u}, Width{11, 11u}}) {
    Basin b(5);
    std::vector<double> v(3 * w.ncol, 2.0);
    b.d.put_values_from_exchange(v.data(), 3, w.ncol, 0);
    ASSERT_EQ(b.module(1).put_row.size(), w.handed) << w.ncol;
    EXPECT_EQ(b.module(1).put_row.back(), w.handed > static_cast<size_t>(w.ncol) ? 1.0 : 2.0);
  }
}

// The basin is one exchange point with nothing else of a mesh: no infiltration zone, a header
// at its defaults and no output reference, under the shared names and the basin's own.
TEST(DistributedModel, NoZoneNoHeaderAndNoOutputReferenceOfItsOwn) {
  Basin b(2);
  EXPECT_EQ(b.d.get_infiltration_zone(1), nullptr);
  EXPECT_EQ(b.d.get_infiltration_zone_distributed_hydro_model(), nullptr);
  for (const HEADER_NOLT_ARRAY& h : {b.d.get_mesh_header(), b.d.get_mesh_header_distributed_hydro_model()}) {
    EXPECT_EQ(h.nbx, 0);
    EXPECT_EQ(h.nby, 0);
    EXPECT_EQ(h.dx, 0.0);
    EXPECT_EQ(h.origx, 0.0);
  }
  EXPECT_EQ(b.d.get_value_pointer_distributed_hydro_model(1, std::nullopt, std::nullopt, 0, 0, 0), nullptr);
}

TEST(DistributedModel, TravelTimeArraysRewrittenOnlyForAFlagOfExactlyOne) {
  Basin b(7);
  // Sub-basin s holds columns 2 s - 1 and 2 s of a 6 x 2 grid of 10 m cells.
  b.d.subbasin_map = std::make_unique<NOLT_REAL_2D>();
  b.d.subbasin_map->init_from_header_real_2d(test::grid_header(6, 2, 10.0, 10.0, 0.0, 0.0));
  b.d.time_delay_map = std::make_unique<NOLT_REAL_2D>();
  b.d.time_delay_map->init_from_header_real_2d(test::grid_header(6, 2, 10.0, 10.0, 0.0, 0.0));
  for (int32_t j = 1; j <= 2; ++j) {
    for (int32_t i = 1; i <= 6; ++i) {
      b.d.subbasin_map->values(i, j) = static_cast<float>((i + 1) / 2);
      b.d.time_delay_map->values(i, j) = static_cast<float>(10 * i + j);
    }
  }
  FILTER_HEADER by_number;
  by_number.filter_code = 13;
  by_number.real_value = 1.0f;
  b.d.subbasin_map->build_patches_real_2d(by_number, false);
  b.module(1).flag = 1.0;
  b.module(2).flag = 0.999999;
  b.module(3).flag = 1.0;
  Array2<double> v(3, 14);
  b.d.write_sub_basin_time_arrays(13, v);
  for (int32_t s : {1, 3}) {
    NOLT_REAL_2D written;
    written.read_array("sb" + std::to_string(s) + ".subbasin_time");
    // The window from the sub-basin's first cell; its upper edge falls, by the grid's cell
    // rule, into the next column, which the copy takes too inside the grid.
    ASSERT_EQ(written.nbx, s == 1 ? 3 : 2);
    ASSERT_EQ(written.nby, 2);
    EXPECT_EQ(written.origx, 20.0 * (s - 1));
    EXPECT_EQ(written.dx, 10.0);
    for (int32_t j = 1; j <= 2; ++j) {
      for (int32_t i = 1; i <= 2; ++i) {
        EXPECT_EQ(written.values(i, j), static_cast<float>(10 * (2 * s - 2 + i) + j));
      }
    }
    ASSERT_EQ(b.module(s).put_row.size(), 14u);
    EXPECT_EQ(b.module(s).put_row[13], 0.0);  // the flag cleared
  }
  EXPECT_FALSE(std::filesystem::exists("sb2.subbasin_time"));
  EXPECT_TRUE(b.module(2).put_row.empty());
  // Sub-basin 2, computed last, leaves its flag in its row.
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(v(i, 14), i == 3 ? 0.999999 : 0.0);
}

// Nolt_tools' two-layer run: the first computed sub-basin's switch decides; the map comes
// afresh from its ".time" file and goes after the flagged sub-basins' arrays are written.
TEST(DistributedModel, NoltToolsTwoLayerRunRewritesTheFlaggedArraysFromTheTimeFile) {
  VariantScope scope(LibraryVariant::nolt_tools);
  std::filesystem::create_directories("dm_maps");
  NOLT_REAL_2D times;
  times.init_from_header_real_2d(test::grid_header(6, 2, 10.0, 10.0, 0.0, 0.0));
  for (int32_t j = 1; j <= 2; ++j) {
    for (int32_t i = 1; i <= 6; ++i) times.values(i, j) = static_cast<float>(10 * i + j);
  }
  times.write_array_within_size("dm_maps/Drainage_basin.time", false);
  for (const double first_switch : {1.0, 0.999999}) {
    Basin b(7);
    for (int32_t s = 1; s <= 3; ++s) {
      std::filesystem::remove("sb" + std::to_string(s) + ".subbasin_time");
      b.d.subbasin_model(s)->outlet = {20.0 * s - 15.0, 5.0};  // cell (2 s - 1, 1)
    }
    b.d.characteristic_maps_directory = "dm_maps";
    b.d.subbasin_map = std::make_unique<NOLT_REAL_2D>();
    b.d.subbasin_map->init_from_header_real_2d(test::grid_header(6, 2, 10.0, 10.0, 0.0, 0.0));
    for (int32_t j = 1; j <= 2; ++j) {
      for (int32_t i = 1; i <= 6; ++i) {
        b.d.subbasin_map->values(i, j) = static_cast<float>((i + 1) / 2);
      }
    }
    FILTER_HEADER by_number;
    by_number.filter_code = 13;
    by_number.real_value = 1.0f;
    b.d.subbasin_map->build_patches_real_2d(by_number, false);
    b.module(3).flag = first_switch;  // sub-basin 3 is computed first
    b.module(1).flag = 1.0;
    b.d.run_distributed_hydro_model();
    EXPECT_FALSE(b.d.time_delay_map);
    const bool rewritten = first_switch == 1.0;
    EXPECT_EQ(std::filesystem::exists("sb1.subbasin_time"), rewritten) << first_switch;
    EXPECT_EQ(std::filesystem::exists("sb3.subbasin_time"), rewritten) << first_switch;
    EXPECT_FALSE(std::filesystem::exists("sb2.subbasin_time"));
    if (!rewritten) {
      EXPECT_TRUE(b.module(1).put_row.empty());
      continue;
    }
    for (int32_t s = 1; s <= 3; ++s) {
      EXPECT_EQ(b.d.subbasin_time_delays(s), static_cast<double>(10 * (2 * s - 1) + 1)) << s;
    }
    NOLT_REAL_2D written;
    written.read_array("sb1.subbasin_time");
    EXPECT_EQ(written.values(2, 2), 22.0f);
    ASSERT_EQ(b.module(1).put_row.size(), 14u);
    EXPECT_EQ(b.module(1).put_row[13], 0.0);
  }
}

TEST(DistributedModel, ReleaseSaysSoThenReleasesItsSubBasinsInSortedOrder) {
  Basin b;
  b.d.subbasin_time_delays = Array1<double>(3);
  b.d.time_delay_map = std::make_unique<NOLT_REAL_2D>();
  const std::string own = " Destructing the distributed_hydro_model object ...\n";
  const std::string sub = " Destructing the hydro_model object ...\n";
  {
    ConsoleCapture console;
    b.d.destroy_distributed_hydro_model();
    const std::string text = console.text();
    EXPECT_EQ(text.rfind(own, 0), 0u) << text;
    size_t count = 0;
    for (size_t at = text.find(sub); at != std::string::npos; at = text.find(sub, at + 1)) ++count;
    EXPECT_EQ(count, 3u) << text;
  }
  EXPECT_EQ(b.d.subbasin_models.size(), 0);
  EXPECT_FALSE(b.d.subbasin_time_delays.is_allocated());
  EXPECT_FALSE(b.d.outflows.is_allocated());
  EXPECT_EQ(b.d.time_delay_map, nullptr);
  // A second release prints its line and frees nothing more.
  ConsoleCapture again;
  b.d.destroy_distributed_hydro_model();
  EXPECT_EQ(again.text(), own);
  // The final procedure by its name is the same release.
  again.clear();
  finalize_distributed_hydro_model(b.d);
  EXPECT_EQ(again.text(), own);
}

// ---- sorted interior points, outlets and time delays ------------------------------------------

void write_sorted_points(const std::string& lines) {
  std::ofstream("dm_sorted_interior_points.txt") << ".param num\tSorted num\n" << lines;
}

std::vector<int32_t> order_of(const DISTRIBUTED_HYDRO_MODEL& d) {
  std::vector<int32_t> order;
  for (int32_t i = 1; i <= d.computation_order.count; ++i)
    order.push_back(d.computation_order.values(i));
  return order;
}

TEST(DistributedModel, SortedInteriorPointsListTheActiveSubBasins) {
  Basin b;
  std::ofstream("main.param")
      << " Interior point 4 :\nActive\t1\t\n Interior point 2 :\nActive\t0\t\n"
         " Interior point 1 :\nActive\t1\t\n";
  DYNAMIC_LIST_OF_GROUP set;
  set.read_parameters_from_file("main.param");
  struct Case {
    int32_t compute_all;
    std::vector<int32_t> order;
  };
  b.d.computation_order.init_list_of_integer();
  b.d.read_sorted_interior_points(set, 1);  // no file needed
  EXPECT_EQ(order_of(b.d), (std::vector<int32_t>{1, 2, 3}));
  // Lines out of sorted order: the file's order; point 3 has no group.
  write_sorted_points(
      "           4\t           3\n           1\t           1\n"
      "           2\t           2\n           3\t           4\n");
  for (const Case& c : {Case{0, {3}}, Case{-1, {3, 1}}, Case{2, {3}}}) {
    b.d.computation_order.init_list_of_integer();
    b.d.read_sorted_interior_points(set, c.compute_all);
    EXPECT_EQ(order_of(b.d), c.order) << c.compute_all;
  }
  // A lumped model ("Spatial distribution" 1) lists every sub-basin in NoltHydrology only.
  b.d.spatial_distribution = 1;
  for (const auto& [variant, order] :
       {std::pair{LibraryVariant::nolt_hydrology, std::vector<int32_t>{1, 2, 3}},
        std::pair{LibraryVariant::nolt_dll, std::vector<int32_t>{3}},
        std::pair{LibraryVariant::nolt_tools, std::vector<int32_t>{3}}}) {
    VariantScope scope(variant);
    b.d.computation_order.init_list_of_integer();
    b.d.read_sorted_interior_points(set, 0);
    EXPECT_EQ(order_of(b.d), order);
  }
  b.d.spatial_distribution = 2;
  const auto stops = [&](const std::string& lines) {
    write_sorted_points(lines);
    return test::stop_message([&] { b.d.read_sorted_interior_points(set, 0); });
  };
  EXPECT_EQ(stops("1 1\n2 2\n"),
            "ERROR: the number of elements in _sorted_interior_points.txt file is not the same as "
            "the number of subbassins");
  EXPECT_EQ(stops("1 1\n2 x\n3 3\n"),
            "ERROR: the number of elements in _sorted_interior_points.txt file is not the same as "
            "the number of subbassins");
  EXPECT_NE(stops("1 1\n2 7\n3 3\n").find("line 3"), std::string::npos);
  // A field that is no whole integer is not read as the integer it begins with.
  for (const char* lines : {"1 1\n2 2.5\n3 3\n", "1 1\n2x 2\n3 3\n", "1 1\n2\n3 3\n",
                            "1 1\n+-2 2\n3 3\n"}) {
    EXPECT_EQ(stops(lines),
              "ERROR: the number of elements in _sorted_interior_points.txt file is not the same "
              "as the number of subbassins")
        << lines;
  }
}

TEST(DistributedModel, SortedInteriorPointsEdges) {
  Basin b;
  DYNAMIC_LIST_OF_GROUP set;
  const std::string count =
      "ERROR: the number of elements in _sorted_interior_points.txt file is not the same as the "
      "number of subbassins";
  const auto listed = [&](int32_t compute_all) {
    b.d.computation_order.init_list_of_integer();
    b.d.read_sorted_interior_points(set, compute_all);
    return order_of(b.d);
  };
  // Lines past the n-th are not read, whatever they hold.
  write_sorted_points("1 1\n2 2\n3 3\n9 99\nnot a line\n");
  EXPECT_EQ(listed(-1), (std::vector<int32_t>{1}));
  // Commas separate the two numbers as blanks and tabs do; a sign may lead.
  write_sorted_points("1,1\n+2\t2\n3 , +3\n");
  EXPECT_EQ(listed(-1), (std::vector<int32_t>{1}));
  // A file of its header alone is short for three sub-basins.
  write_sorted_points("");
  EXPECT_EQ(test::stop_message([&] { listed(0); }), count);
  // No sub-basin: nothing is listed, but the file must still be there.
  b.d.nb_subbasins = 0;
  EXPECT_EQ(listed(0), std::vector<int32_t>{});
  std::remove("dm_sorted_interior_points.txt");
  EXPECT_NE(test::stop_message([&] { listed(-1); }), "");
  EXPECT_EQ(listed(1), std::vector<int32_t>{});
  {
    // The time delays of no sub-basin: the label alone.
    Array1<double> delays(1);
    delays(1) = 5.0;
    ConsoleCapture console;
    b.d.compute_time_delays_distributed_hydro_model(delays, nullptr);
    EXPECT_EQ(console.text().find_first_not_of(' ', console.text().find("time_delays = ") + 14),
              console.text().size() - 1)
        << console.text();
    EXPECT_EQ(delays(1), 5.0);
  }
  b.d.nb_subbasins = 3;
  // An empty holder is a model of the wrong type for the outlets.
  write_sorted_points("1 1\n2 2\n3 3\n");
  b.d.subbasin_models(2).reset();
  Array1<std::array<double, 2>> points(3);
  EXPECT_EQ(test::stop_message(
                [&] { b.d.save_outlet_coordinates_distributed_hydro_model(points, 0.0, 0.0); }),
            "ERROR: this type is not compatible to save the outlet coordinates");
}

TEST(DistributedModel, OutletCoordinatesAndTimeDelaysFromAMapOrTheBasinNodes) {
  Basin b;
  write_sorted_points("1 1\n2 2\n3 3\n");
  Array1<std::array<double, 2>> points(3);
  points(2) = {35.0, 5.0};
  points(3) = {12.0, 28.0};
  b.d.save_outlet_coordinates_distributed_hydro_model(points, 15.0, 25.0);
  EXPECT_EQ(b.d.subbasin_model(1)->outlet, (std::array<double, 2>{15.0, 25.0}));
  EXPECT_EQ(b.d.subbasin_model(3)->outlet, (std::array<double, 2>{12.0, 28.0}));
  // A map of 4 x 4 cells of 10 m holding 100 i + j.
  NOLT_REAL_2D map;
  map.init_from_header_real_2d(test::grid_header(4, 4, 10.0, 10.0, 0.0, 0.0));
  for (int32_t j = 1; j <= 4; ++j) {
    for (int32_t i = 1; i <= 4; ++i) map.values(i, j) = 100.0f * i + j + 0.1f;
  }
  Array1<double> delays(3);
  {
    ConsoleCapture console;
    b.d.compute_time_delays_distributed_hydro_model(delays, &map);
    EXPECT_NE(console.text().find("time_delays = "), std::string::npos) << console.text();
  }
  EXPECT_EQ(delays(1), static_cast<double>(203.1f));
  EXPECT_EQ(delays(2), static_cast<double>(401.1f));
  EXPECT_EQ(delays(3), static_cast<double>(203.1f));  // the same cell as sub-basin 1
  EXPECT_EQ(map.values(2, 3), 203.1f);
  // The outlets lie in the map's own frame: its translation is not taken off them.
  map.translx = 1000.0;
  map.transly = -500.0;
  {
    ConsoleCapture console;
    Array1<double> translated(3);
    b.d.compute_time_delays_distributed_hydro_model(translated, &map);
    for (int32_t s = 1; s <= 3; ++s) EXPECT_EQ(translated(s), delays(s)) << s;
  }
  // From the basin nodes' travel times (value 7) when no map is given.
  b.d.drainage_basin = std::make_unique<DRAINAGE_BASIN>();
  test::make_basin(*b.d.drainage_basin, 6, 6, 10.0,
                   [](int32_t i, int32_t j) { return test::inner_cells(i, j, 6, 6); });
  for (int32_t p = 1; p <= b.d.drainage_basin->basin_node_count(); ++p) {
    NODE_2D_FD_BASIN& n = b.d.drainage_basin->node(p);
    n.values(7) = 1000.0 * n.i + n.j;
  }
  points(2) = {45.0, 35.0};
  b.d.save_outlet_coordinates_distributed_hydro_model(points, 15.0, 25.0);
  b.d.compute_time_delays_distributed_hydro_model(delays);
  EXPECT_EQ(delays(1), 2003.0);
  EXPECT_EQ(delays(2), 5004.0);
  EXPECT_EQ(delays(3), 2003.0);
  points(2) = {95.0, 5.0};
  b.d.save_outlet_coordinates_distributed_hydro_model(points, 15.0, 25.0);
  EXPECT_NE(test::stop_message([&] {
              b.d.compute_time_delays_distributed_hydro_model(delays, &map);
            }).find("sub-basin 2"),
            std::string::npos);
  write_sorted_points("1 1\n9 2\n3 3\n");
  EXPECT_NE(test::stop_message([&] {
              b.d.save_outlet_coordinates_distributed_hydro_model(points, 15.0, 25.0);
            }).find("line 3"),
            std::string::npos);
}

TEST(DistributedModel, PreparationNeedsEverySubBasinModel) {
  Basin b;
  // The first holder: the sub-basins before it would read their input access.
  b.d.subbasin_models(1).reset();
  EXPECT_EQ(
      test::stop_message([&] { b.d.prepare_distributed_simulation_distributed_hydro_model(); }),
      "ERROR: in prepare_distributed_simulation_distributed_hydro_model(), cannot associate "
      "this type of pointer!");
}

}  // namespace
}  // namespace nolt
