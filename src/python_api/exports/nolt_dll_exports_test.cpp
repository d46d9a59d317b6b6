// The calibration exports as a host calls them: the index protocol of the optimiser table, the
// host buffers and callbacks on a case whose model is the distributed model, the internal
// variables, and the run of a distributed model on a folder.

#include "python_api/exports/nolt_dll_exports.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/entry/export.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/basin_test_support.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/production/soil_moisture.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology_models/launcher/hydrological_model_types.hpp"
#include "python_api/optimizer/optimizer.hpp"
#include "python_api/optimizer/optimizer_test_support.hpp"
#include "python_api/exports/calibration_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

int32_t init(const test::OptimizerFolder& folder, const int32_t* index) {
  const std::string dir = folder.root.string();
  return init_optimizer_py(dir.c_str(), "optimizer.param", static_cast<int32_t>(dir.size()), 15,
                           index);
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

TEST(OptimiserTable, IndexProtocol) {
  VariantScope dll(LibraryVariant::nolt_dll);
  ConsoleCapture console;
  test::OptimizerFolder folder;
  folder.write({{1.0, {1.0, 2.0, 3.0}}});
  const int32_t m = optimizer_table().count;
  EXPECT_EQ(init(folder, nullptr), m + 1);
  EXPECT_NE(console.text().find(" Nb = " + std::string(12 - std::to_string(m).size(), ' ') +
                                std::to_string(m) + "\n"),
            std::string::npos);
  EXPECT_EQ(init(folder, nullptr), m + 2);
  // One above count + 1: minus the count, nothing made.
  const int32_t too_far = m + 4;
  EXPECT_EQ(init(folder, &too_far), -(m + 2));
  EXPECT_EQ(optimizer_table().count, m + 2);
  // count + 1 appends without "Nb = ".
  console.clear();
  const int32_t next = m + 3;
  EXPECT_EQ(init(folder, &next), m + 3);
  EXPECT_EQ(console.text().find(" Nb = "), std::string::npos);
  // An existing position: the old optimiser is released before the new one is made.
  console.clear();
  const int32_t first = m + 1;
  EXPECT_EQ(init(folder, &first), m + 1);
  EXPECT_NE(optimizer_table().at(m + 1), nullptr);
  const std::string text = console.text();
  EXPECT_NE(text.find(" Destructing the optimizer object ..."), std::string::npos);
  const int32_t zero = 0;
  EXPECT_EQ(init(folder, &zero), -1);
  // The other exports refuse a position that holds no optimiser.
  console.clear();
  const int32_t absent = m + 50;
  const int32_t one = 1;
  EXPECT_EQ(compute_optimizer_py(&absent), -1);
  EXPECT_TRUE(std::isnan(evaluate_model_optimizer_py(&absent, &one, nullptr)));
  EXPECT_EQ(write_mesh_results_optimizer_py(&absent), -1);
  int32_t shape[3] = {0, 0, 1};
  EXPECT_EQ(get_cptr_py(&absent, &one, 3, shape), nullptr);
  EXPECT_EQ(count_of(console.text(), " ERROR : "), 4u);
  // new_optimizer_files_py writes the defaults and leaves the table alone.
  const int32_t count = optimizer_table().count;
  const std::string dir = (test::temp_dir() / "fresh").string();
  fs::create_directories(dir);
  EXPECT_EQ(new_optimizer_files_py(dir.c_str(), "optimizer.param",
                                   static_cast<int32_t>(dir.size()), 15),
            1);
  EXPECT_EQ(optimizer_table().count, count);
  EXPECT_TRUE(fs::exists(fs::path(dir) / "optimizer.param.default"));
}

// An optimiser of one case whose launcher holds, as its instance 1, a distributed model made
// here: two computed sub-basins of a VHM production (U kept) and one reservoir each, their
// result array, their time delays.
struct DistributedCase {
  int32_t index = 0;
  DISTRIBUTED_HYDRO_MODEL* model = nullptr;
  static constexpr int32_t steps = 5;

  DistributedCase() {
    auto optimizer = std::make_unique<OPTIMIZER>();
    optimizer->nb_cases = 1;
    optimizer->launchers.allocate(1);
    optimizer->launchers(1) = std::make_unique<LAUNCHER>();
    LAUNCHER& launcher = *optimizer->launchers(1);
    launcher.instances.allocate(1);
    auto distributed = std::make_unique<DISTRIBUTED_HYDRO_MODEL>();
    model = distributed.get();
    model->time_step_count = steps;
    model->nb_subbasins = 2;
    model->hydrological_model_type = 2;
    model->outflows.allocate(steps, 3, 2);
    for (int32_t t = 1; t <= steps; ++t) {
      for (int32_t o = 1; o <= 3; ++o) {
        for (int32_t k = 1; k <= 2; ++k) model->outflows(t, o, k) = 100.0 * k + 10.0 * o + t;
      }
    }
    model->subbasin_time_delays.allocate(2);
    model->subbasin_time_delays(1) = 3600.0;
    model->subbasin_time_delays(2) = 7200.0;
    model->subbasin_models.allocate(2);
    model->computation_order.init_list_of_integer();
    for (int32_t k = 1; k <= 2; ++k) {
      auto sub = std::make_unique<HYDRO_MODEL>();
      sub->nb_time_steps = steps;
      sub->production_models.allocate(1);
      auto production = std::make_unique<VHM_PRODUCTION_MODEL>();
      production->u_series.emplace(steps);
      for (int32_t t = 1; t <= steps; ++t) (*production->u_series)(t) = 1000.0 * k + t;
      sub->production_models(1) = std::move(production);
      sub->nb_production_models = 1;
      sub->transfer_models.allocate(1);
      auto reservoir = std::make_unique<RESERVOIR_TRANSFER_MODEL>();
      reservoir->model_code = 7;
      reservoir->outflow_series.allocate(steps);
      for (int32_t t = 1; t <= steps; ++t) reservoir->outflow_series(t) = 2000.0 * k + t;
      sub->transfer_models(1) = std::move(reservoir);
      sub->nb_transfer_models = 1;
      model->subbasin_models(k) = std::move(sub);
      model->computation_order.add_to_list_of_integer(k);
    }
    launcher.instances(1).model = std::move(distributed);
    DYNAMIC_LIST_OF_OPTIMIZER& table = optimizer_table();
    if (table.count == 0) table.init_optimizer_list();
    table.add_optimizer_to_list(std::move(optimizer));
    index = table.count;
  }
};

int32_t slot_one_calls = 0;
int32_t slot_one_argument = -1;
void slot_one(int32_t argument) {
  ++slot_one_calls;
  slot_one_argument = argument;
}
void slot_two(double* outputs) { outputs[DistributedCase::steps] = 9.0; }

TEST(HostBuffersAndCallbacks, AddressesOfTheModelsArraysInPlace) {
  ConsoleCapture console;
  DistributedCase c;
  const int32_t one = 1;
  int32_t shape[3] = {0, 0, 2};
  const double* slice = static_cast<const double*>(get_cptr_py(&c.index, &one, 3, shape));
  ASSERT_NE(slice, nullptr);
  EXPECT_EQ(shape[0], DistributedCase::steps);
  EXPECT_EQ(shape[1], 3);
  // Time step fastest, then the outputs, of sub-basin 2.
  EXPECT_EQ(slice[0], 211.0);
  EXPECT_EQ(slice[DistributedCase::steps * 2 + 4], 235.0);
  // GR4: output 3 alone.
  c.model->hydrological_model_type = 6;
  slice = static_cast<const double*>(get_cptr_py(&c.index, &one, 3, shape));
  EXPECT_EQ(shape[1], 1);
  EXPECT_EQ(slice[0], 231.0);
  shape[2] = 3;
  EXPECT_EQ(get_cptr_py(&c.index, &one, 3, shape), nullptr);
  int32_t count = 2;
  const double* delays = static_cast<const double*>(get_cptr_py(&c.index, &one, 4, &count));
  EXPECT_EQ(delays, c.model->subbasin_time_delays.data());
  count = 3;
  console.clear();
  EXPECT_EQ(get_cptr_py(&c.index, &one, 4, &count), nullptr);
  EXPECT_EQ(console.text(), " ERROR : the number of parameters between Fortran and Python are not "
                            "the same : number of subbasins!\n");
  EXPECT_EQ(get_cptr_py(&c.index, &one, 5, &count), nullptr);
  const int32_t two = 2;
  EXPECT_EQ(get_cptr_py(&c.index, &two, 3, shape), nullptr);  // no case 2
}

TEST(HostBuffersAndCallbacks, CallbacksInTheModelsSlots) {
  register_hydrological_model_types();
  ConsoleCapture console;
  DistributedCase c;
  const int32_t one = 1;
  EXPECT_EQ(associate_callback_fct(&c.index, &one, 1, nullptr, reinterpret_cast<void*>(&slot_one)), 0);
  EXPECT_EQ(associate_callback_fct(&c.index, &one, 2, nullptr, reinterpret_cast<void*>(&slot_two)), 0);
  EXPECT_EQ(associate_callback_fct(&c.index, &one, 3, nullptr, reinterpret_cast<void*>(&slot_two)), 0);
  EXPECT_EQ(count_of(console.text(), "\n"), 2u);  // one address line per stored slot
  // Slot 2 gives the model's outputs: the times, and what the host wrote.
  const Array2<double> outputs = c.model->get_model_outputs();
  EXPECT_EQ(outputs(1, 2), 9.0);
  // Slot 1 after each launcher run of the exact class, with the model's argument.
  slot_one_calls = 0;
  c.model->callback_argument = 4;
  launcher_distributed_model().call_first_host_callback(*c.model);
  EXPECT_EQ(slot_one_calls, 1);
  EXPECT_EQ(slot_one_argument, 4);
}

// The console lines of a capture, each without its surrounding blanks.
std::vector<std::string> trimmed_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', begin)) {
    const std::string line = text.substr(begin, end - begin);
    const size_t first = line.find_first_not_of(' ');
    lines.push_back(first == std::string::npos ? std::string() : line.substr(first));
    begin = end + 1;
  }
  return lines;
}

// test_update_hydro reads case 1 of the optimiser at position 1: the distributed case takes
// that position for the test and gives it back at the end.
TEST(HostBuffersAndCallbacks, SlotOneOfTheFirstCaseAndTheTimeDelaysInPlace) {
  ConsoleCapture console;
  DistributedCase c;
  DYNAMIC_LIST_OF_OPTIMIZER& table = optimizer_table();
  std::swap(table.storage(1).optimizer, table.storage(c.index).optimizer);
  {
    const int32_t one = 1;
    const int32_t& first = one;
    // An empty slot: its address 0 and false, nothing called.
    slot_one_calls = 0;
    console.clear();
    test_update_hydro();
    EXPECT_EQ(trimmed_lines(console.text()),
              (std::vector<std::string>{"0", "F", "Update successful!"}));
    EXPECT_EQ(slot_one_calls, 0);
    // A stored function is called with 0, whatever the model's own argument.
    c.model->callback_argument = 4;
    associate_callback_fct(&first, &one, 1, nullptr, reinterpret_cast<void*>(&slot_one));
    console.clear();
    test_update_hydro();
    const std::vector<std::string> lines = trimmed_lines(console.text());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::to_string(reinterpret_cast<intptr_t>(&slot_one)));
    EXPECT_EQ(lines[1], "T");
    EXPECT_EQ(lines[2], "Update successful!");
    EXPECT_EQ(slot_one_calls, 1);
    EXPECT_EQ(slot_one_argument, 0);

    // The delays from the basin nodes' travel times (value 7, here 1000 i + j) at the two
    // sub-basin outlets, on a basin of 6 x 6 cells of 10 m.
    DRAINAGE_BASIN& basin = *(c.model->drainage_basin = std::make_unique<DRAINAGE_BASIN>());
    test::make_basin(basin, 6, 6, 10.0,
                     [](int32_t i, int32_t j) { return test::inner_cells(i, j, 6, 6); });
    for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
      NODE_2D_FD_BASIN& n = basin.node(p);
      n.values(7) = 1000.0 * n.i + n.j;
    }
    c.model->subbasin_model(1)->outlet = {15.0, 25.0};  // cell (2, 3)
    c.model->subbasin_model(2)->outlet = {45.0, 35.0};  // cell (5, 4)
    int32_t count = 2;
    const double* held = static_cast<const double*>(get_cptr_py(&first, &one, 4, &count));
    ASSERT_NE(held, nullptr);
    console.clear();
    EXPECT_EQ(update_time_delay_py(&first, &one), 0);
    EXPECT_EQ(console.text().find(" Fortran : time_delays = "), 0u) << console.text();
    // The host's address holds the new delays.
    EXPECT_EQ(c.model->subbasin_time_delays.data(), held);
    EXPECT_EQ(held[0], 2003.0);
    EXPECT_EQ(held[1], 5004.0);
  }
  std::swap(table.storage(1).optimizer, table.storage(c.index).optimizer);
}

TEST(HostBuffersAndCallbacks, ActivatedInternalVariablesIntoHostArrays) {
  ConsoleCapture console;
  DistributedCase c;
  const int32_t one = 1;
  int32_t n = -1;
  EXPECT_EQ(get_nb_activated_iv_py(&c.index, &one, &n), 0);
  EXPECT_EQ(n, 4);  // U and the reservoir of each sub-basin
  const int32_t steps = DistributedCase::steps;
  std::vector<int32_t> ids(4, -5);
  std::vector<double> values(static_cast<size_t>(steps) * 4, -5.0);
  EXPECT_EQ(get_all_activated_iv_py(&c.index, &one, &steps, &n, ids.data(), values.data(), nullptr), 0);
  EXPECT_EQ(ids, (std::vector<int32_t>{204, 702, 204, 702}));
  EXPECT_EQ(values[0], 1001.0);
  EXPECT_EQ(values[static_cast<size_t>(steps) + 1], 2002.0);
  EXPECT_EQ(values[static_cast<size_t>(steps) * 3 + 4], 4005.0);
  // Sub-basin 2 alone: its codes, its columns first; the rest of the host's identifiers 0.
  const int32_t second = 2;
  EXPECT_EQ(get_all_activated_iv_py(&c.index, &one, &steps, &n, ids.data(), values.data(), &second), 0);
  EXPECT_EQ(ids, (std::vector<int32_t>{204, 702, 0, 0}));
  EXPECT_EQ(values[0], 2001.0);
  // Count mismatches leave the host's arrays alone.
  std::vector<int32_t> kept = ids;
  const int32_t wrong = steps + 1;
  const int32_t three = 3;
  console.clear();
  EXPECT_EQ(get_all_activated_iv_py(&c.index, &one, &wrong, &n, ids.data(), values.data(), nullptr), -1);
  EXPECT_EQ(get_all_activated_iv_py(&c.index, &one, &steps, &three, ids.data(), values.data(), nullptr), -1);
  EXPECT_EQ(ids, kept);
  EXPECT_EQ(console.text(),
            " ERROR: the number of time steps from the in Python and Fortran are different!\n"
            " ERROR: the number of internal variables are the same as provided in the function!\n"
            " Please call first the function get_nb_activated_iv_py() to have access to the "
            "expected number!\n");
}

// A case whose model is not the distributed model.
TEST(HostBuffersAndCallbacks, OtherModelsAndTheParameterBuffer) {
  VariantScope dll(LibraryVariant::nolt_dll);
  ConsoleCapture console;
  test::OptimizerFolder folder;
  folder.write({{1.0, {1.0, 2.0, 3.0}}});
  const int32_t index = init(folder, nullptr);
  const int32_t one = 1;
  console.clear();
  EXPECT_EQ(associate_callback_fct(&index, &one, 1, nullptr, reinterpret_cast<void*>(&slot_one)), 0);
  EXPECT_EQ(console.text(), "");
  int32_t n = 7;
  EXPECT_EQ(get_nb_activated_iv_py(&index, &one, &n), 0);
  EXPECT_EQ(n, 0);
  const int32_t zero = 0;
  EXPECT_EQ(get_all_activated_iv_py(&index, &one, &zero, &zero, nullptr, nullptr, nullptr), 0);
  test_update_hydro();
  EXPECT_EQ(update_time_delay_py(&index, &one), 0);
  const std::string text = console.text();
  EXPECT_NE(text.find(" ERROR : the type of mesh in get_nb_activated_iv_py() is not a "
                      "distributed_hydro_model!\n"),
            std::string::npos);
  EXPECT_NE(text.find(" ERROR : the type of mesh in get_all_activated_iv_py() is not a "
                      "distributed_hydro_model!\n"),
            std::string::npos);
  EXPECT_NE(text.find(" Update successful!\n"), std::string::npos);
  // The host's parameter buffer: a wrong count is reported and mapped all the same; every
  // evaluated vector lands in it; another count is then refused without touching it.
  std::vector<double> buffer = {0.0, 0.0, 0.0};
  const int32_t three = 3;
  console.clear();
  EXPECT_EQ(associate_ptr_py(&index, &one, 1, &three, buffer.data()), -1);
  EXPECT_NE(console.text().find("ERROR : the number of parameters between Fortran and Python are "
                                "not the same"),
            std::string::npos);
  const double x[3] = {2.0, 1.0, 0.0};
  const int32_t two = 2;
  std::vector<double> pair = {0.0, 0.0};
  EXPECT_EQ(associate_ptr_py(&index, &one, 1, &two, pair.data()), 0);
  const double objective = evaluate_model_optimizer_py(&index, &two, x);
  EXPECT_EQ(pair, (std::vector<double>{2.0, 1.0}));
  EXPECT_TRUE(test::close(objective,
                          test::nash_sutcliffe({1.0, 2.0, 3.0}, test::analytic_outputs(2.0, 1.0)),
                          1e-12, 1e-12));
  // A count other than the host buffer's, or more values than zones: refused, buffer kept.
  EXPECT_TRUE(std::isnan(evaluate_model_optimizer_py(&index, &three, x)));
  EXPECT_EQ(pair, (std::vector<double>{2.0, 1.0}));
  std::vector<double> triple = {0.0, 0.0, 0.0};
  EXPECT_EQ(associate_ptr_py(&index, &one, 1, &three, triple.data()), -1);
  EXPECT_TRUE(std::isnan(evaluate_model_optimizer_py(&index, &three, x)));
  EXPECT_EQ(triple, (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(associate_ptr_py(&index, &one, 1, &two, pair.data()), 0);
  double best = -1.0;
  EXPECT_EQ(associate_ptr_py(&index, &one, 2, nullptr, &best), 0);
  EXPECT_EQ(optimizer_table().at(index)->best_objective, &best);
  EXPECT_EQ(associate_ptr_py(&index, &one, 3, nullptr, nullptr), 0);
  // The type's message is on the console; the host gets a null address and goes on.
  EXPECT_EQ(get_cptr_py(&index, &one, 3, nullptr), nullptr);
  EXPECT_FALSE(entry_error_message().empty());
}

// The best value (type 2) and the other types need the optimiser alone: the case the host
// names is not looked at. The parameter vector (type 1) is checked against the case's launcher,
// so a case that does not exist maps nothing.
TEST(HostBuffersAndCallbacks, TheBestValueNeedsNoCase) {
  ConsoleCapture console;
  DistributedCase c;
  OPTIMIZER& optimizer = *optimizer_table().at(c.index);
  const int32_t zero = 0;
  const int32_t two = 2;
  const int32_t minus = -1;
  const int32_t one = 1;
  for (const int32_t* case_number : {static_cast<const int32_t*>(nullptr), &zero, &two, &minus}) {
    double best = -1.0;
    EXPECT_EQ(associate_ptr_py(&c.index, case_number, 2, nullptr, &best), 0);
    EXPECT_EQ(optimizer.best_objective, &best);
    EXPECT_EQ(associate_ptr_py(&c.index, case_number, 3, nullptr, nullptr), 0);
    EXPECT_EQ(optimizer.best_objective, &best);
    std::vector<double> buffer = {0.0};
    EXPECT_EQ(associate_ptr_py(&c.index, case_number, 1, &one, buffer.data()), -1);
    EXPECT_NE(optimizer.parameter_vector, buffer.data());
  }
  EXPECT_EQ(console.text().find("ERROR : the number of parameters"), std::string::npos);
  // A position that holds no optimiser is refused whatever the type.
  const int32_t none = optimizer_table().count + 1;
  double best = -1.0;
  EXPECT_EQ(associate_ptr_py(&none, &one, 2, nullptr, &best), -1);
}

TEST(DistributedRunExport, RunsTheFolderAndWritesItsResults) {
  VariantScope dll(LibraryVariant::nolt_dll);
  ConsoleCapture console;
  const fs::path root = test::temp_dir() / "basin";
  test::write_preprocessed_basin(root, 2);
  const std::string dir = root.string();
  EXPECT_EQ(compute_dist_hydro_model_py(dir.c_str(), static_cast<int32_t>(dir.size())), 0);
  EXPECT_EQ(console.text().find("The directory is created"), std::string::npos);
  for (int32_t k = 1; k <= 3; ++k) {
    const fs::path folder = root / ("Subbasin_" + std::to_string(k));
    bool written = false;
    for (const auto& entry : fs::directory_iterator(folder)) {
      written = written || entry.path().extension() == ".dat";
    }
    EXPECT_TRUE(written) << k;
  }
  // A second call on the same folder runs a new model: nothing of the first (stores, series,
  // the step counter) carries over, so it writes the same results again.
  const auto results = [&] {
    std::map<std::string, std::string> files;
    for (int32_t k = 1; k <= 3; ++k) {
      for (const auto& entry : fs::directory_iterator(root / ("Subbasin_" + std::to_string(k)))) {
        if (entry.path().extension() != ".dat") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
      }
    }
    return files;
  };
  const auto first = results();
  EXPECT_EQ(compute_dist_hydro_model_py(dir.c_str(), static_cast<int32_t>(dir.size())), 0);
  EXPECT_EQ(results(), first);
}

TEST(DistributedRunExport, AMissingFolderIsMadeAndTheInitialisationStops) {
  ConsoleCapture console;
  const std::string dir = (test::temp_dir() / "new" / "basin").string();
  // The stop returns -1 to the host, which goes on.
  EXPECT_EQ(compute_dist_hydro_model_py(dir.c_str(), static_cast<int32_t>(dir.size())), -1);
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_FALSE(entry_error_message().empty());
  // The two lines that tell the user to put a parameter file in place, then the
  // initialisation's own message about the missing file.
  const std::string text = console.text();
  const size_t made = text.find(" The directory is created - please copy/paste "
                                "'Main_model.param.default' to 'Main_model.param'\n"
                                "   Adapt the parameters to your case and retry the same command !\n");
  ASSERT_NE(made, std::string::npos) << text;
  EXPECT_NE(text.find("Please provide a parameters file ! -- Try again", made), std::string::npos);
  // The folder now exists: a second call prints no creation lines and stops the same way.
  console.clear();
  EXPECT_EQ(compute_dist_hydro_model_py(dir.c_str(), static_cast<int32_t>(dir.size())), -1);
  EXPECT_EQ(console.text().find("The directory is created"), std::string::npos);
  EXPECT_NE(console.text().find("Please provide a parameters file ! -- Try again"),
            std::string::npos);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// 1 - sum (r - s)^2 / sum (r - mean r)^2 over the steps whose reference is not 0, as the
// comparator computes the efficiency.
double efficiency(const std::vector<double>& r, const std::vector<double>& s) {
  double mean = 0.0;
  int32_t n = 0;
  for (size_t k = 0; k < r.size(); ++k) {
    if (r[k] == 0.0) continue;
    mean += r[k];
    ++n;
  }
  mean /= n;
  double num = 0.0;
  double den = 0.0;
  for (size_t k = 0; k < r.size(); ++k) {
    if (r[k] == 0.0) continue;
    num += (r[k] - s[k]) * (r[k] - s[k]);
    den += (r[k] - mean) * (r[k] - mean);
  }
  return 1.0 - num / den;
}

TEST(HostBuffersAndCallbacks, CalibrationOfTheSmallBasinOnItsOwnRun) {
  ConsoleCapture console;
  const test::CALIBRATION_FOLDER study = test::write_calibration_folder(test::temp_dir() / "study");
  VariantScope dll(LibraryVariant::nolt_dll);
  register_hydrological_model_types();
  const std::string dir = study.root.string();
  const int32_t index = init_optimizer_py(dir.c_str(), "optimizer.param",
                                          static_cast<int32_t>(dir.size()), 15, nullptr);
  ASSERT_GE(index, 1);
  const int32_t one = 1;
  double p = study.reference_parameter;
  EXPECT_TRUE(test::close(evaluate_model_optimizer_py(&index, &one, &p), 1.0, 1e-12, 0.0));
  // Another soil capacity: the efficiency of the last sub-basin's three components,
  // read in place, against the reference.
  p = 3.0 * study.reference_parameter + 1.0;
  const double objective = evaluate_model_optimizer_py(&index, &one, &p);
  int32_t shape[3] = {0, 0, 1};
  const double* slice = static_cast<const double*>(get_cptr_py(&index, &one, 3, shape));
  ASSERT_NE(slice, nullptr);
  ASSERT_EQ(shape[0], study.steps);
  std::vector<double> simulated(static_cast<size_t>(shape[0]), 0.0);
  for (int32_t o = 0; o < shape[1]; ++o) {
    for (int32_t t = 0; t < shape[0]; ++t) simulated[static_cast<size_t>(t)] += slice[o * shape[0] + t];
  }
  const COMPARISON_DATA& reference = optimizer_table().at(index)->comparison_data(1);
  ASSERT_EQ(reference.nb_rows, study.steps);
  std::vector<double> r;
  for (int32_t t = 1; t <= reference.nb_rows; ++t) r.push_back(reference.values(t, 2));
  EXPECT_LT(objective, 1.0 - 1e-6);
  EXPECT_TRUE(test::close(objective, efficiency(r, simulated), 1e-12, 1e-12));
}

// The host screens three predefined soil capacities, then evaluates a parameter: the
// evaluation runs that parameter, as an optimiser that has screened nothing does, whatever
// the screenings or evaluations before it. Each sequence of calls is made on a fresh
// optimiser; 'c' is a screening, 'e' an evaluation of the parameter.
TEST(HostBuffersAndCallbacks, AnEvaluationAfterAScreeningRunsItsOwnParameter) {
  ConsoleCapture console;
  const test::CALIBRATION_FOLDER study = test::write_calibration_folder(test::temp_dir() / "study");
  const double own = study.reference_parameter;
  test::write_file(study.root / "param.what", "3 1\n" + std::to_string(0.5 * own) + "\n" +
                                                  std::to_string(2.0 * own) + "\n" +
                                                  std::to_string(3.0 * own) + "\n");
  VariantScope dll(LibraryVariant::nolt_dll);
  register_hydrological_model_types();
  const std::string dir = study.root.string();
  const int32_t one = 1;
  const auto fresh_optimizer = [&]() {
    return init_optimizer_py(dir.c_str(), "optimizer.param", static_cast<int32_t>(dir.size()),
                             15, nullptr);
  };
  const int32_t fresh = fresh_optimizer();
  ASSERT_GE(fresh, 1);
  for (const double p : {own, 1.5 * own}) {
    const double expected = evaluate_model_optimizer_py(&fresh, &one, &p);
    ASSERT_FALSE(std::isnan(expected));
    for (const std::string calls : {"ce", "cce", "ece", "cee"}) {
      SCOPED_TRACE(calls + " at " + std::to_string(p));
      const int32_t index = fresh_optimizer();
      ASSERT_GE(index, 1);
      double last = std::numeric_limits<double>::quiet_NaN();
      for (const char call : calls) {
        if (call == 'c') {
          ASSERT_EQ(compute_optimizer_py(&index), 0) << entry_error_message();
        } else {
          last = evaluate_model_optimizer_py(&index, &one, &p);
        }
      }
      EXPECT_EQ(last, expected) << entry_error_message();
    }
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// An optimiser file the objective cannot use returns an error to the host, which goes on: the
// message names the file and the keys, and the table keeps what it held.
TEST(OptimiserTable, ACaseWeightThatIsNoNumberReturnsAnError) {
  VariantScope dll(LibraryVariant::nolt_dll);
  ConsoleCapture console;
  test::OptimizerFolder folder;
  folder.write({{std::numeric_limits<double>::quiet_NaN(), {1.0, 2.0, 3.0}}});
  const int32_t m = optimizer_table().count;
  EXPECT_EQ(init(folder, nullptr), -1);
  EXPECT_EQ(optimizer_table().count, m);
  EXPECT_EQ(entry_error_message(),
            "The key \"pond_1\" of the group \"Cases\" of " +
                clean_text(join_path(folder.root.string(), "optimizer.param")) +
                " gives nan: a case weight is a finite number");
}

// Without its parameter file an optimiser has no case: it is in the table, but it neither
// computes nor evaluates.
TEST(OptimiserTable, AnOptimiserWithoutCasesRefusesToRun) {
  VariantScope dll(LibraryVariant::nolt_dll);
  ConsoleCapture console;
  const std::string dir = test::temp_dir().string();
  const int32_t index =
      init_optimizer_py(dir.c_str(), "none.param", static_cast<int32_t>(dir.size()), 10, nullptr);
  ASSERT_GE(index, 1);
  EXPECT_TRUE(fs::exists(test::temp_dir() / "none.param.default"));
  console.clear();
  const int32_t one = 1;
  const double x = 1.0;
  EXPECT_EQ(compute_optimizer_py(&index), -1);
  EXPECT_TRUE(std::isnan(evaluate_model_optimizer_py(&index, &one, &x)));
  EXPECT_EQ(associate_ptr_py(&index, &one, 1, &one, nullptr), -1);  // no case 1
  EXPECT_EQ(write_mesh_results_optimizer_py(&index), 0);            // nothing to write
  EXPECT_EQ(count_of(console.text(), " ERROR : "), 3u);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// A study whose files stop mid-way returns an error to the host, naming the file, and the
// library stays usable: the whole study, initialised next, fits its own run exactly.
TEST(OptimiserTable, AStudyWhoseFilesStopMidWayReturnsAnErrorAndTheNextOneRuns) {
  ConsoleCapture console;
  const test::CALIBRATION_FOLDER study = test::write_calibration_folder(test::temp_dir() / "study");
  VariantScope dll(LibraryVariant::nolt_dll);
  register_hydrological_model_types();
  struct CASE {
    const char* file;
    double kept;  // the part of the file that is left
    const char* message;
  };
  const CASE cases[] = {
      {"optimizer.param", 0.5, "The key \"fname_1\" is missing from the group \"Cases\" of "},
      {"compare.how", 0.0, "Error reading the file "},
      {"compare.txt", 0.5, "Error reading the file "},
      {"case/points.txt", 0.5, "End of file in "},
      {"basin/Subbasin_1/simul_lumped_rain.dat", 0.5, "ERROR: the lumped input file "},
      {"basin/Characteristic_maps/Drainage_basin.sub", 0.5, "End of file while reading "},
  };
  const std::string whole = study.root.string();
  const int32_t one = 1;
  for (const CASE& c : cases) {
    const fs::path copy = test::temp_dir() / ("cut_" + std::to_string(&c - cases));
    fs::copy(study.root, copy, fs::copy_options::recursive);
    // The launcher names its basin by absolute path: the copy's own.
    std::string launcher = test::read_file(copy / "case" / "launcher.param");
    const std::string basin = (study.root / "basin").string();
    launcher.replace(launcher.find(basin), basin.size(), (copy / "basin").string());
    test::write_file(copy / "case" / "launcher.param", launcher);
    const fs::path cut = copy / c.file;
    fs::resize_file(cut, static_cast<uintmax_t>(static_cast<double>(fs::file_size(cut)) * c.kept));
    const std::string dir = copy.string();
    const int32_t count = optimizer_table().count;
    EXPECT_EQ(init_optimizer_py(dir.c_str(), "optimizer.param", static_cast<int32_t>(dir.size()),
                                15, nullptr),
              -1)
        << c.file;
    EXPECT_EQ(entry_error_message().rfind(c.message, 0), 0u)
        << c.file << ": " << entry_error_message();
    EXPECT_NE(entry_error_message().find(c.file), std::string::npos) << entry_error_message();
    EXPECT_EQ(optimizer_table().count, count) << c.file;
    const int32_t index = init_optimizer_py(whole.c_str(), "optimizer.param",
                                            static_cast<int32_t>(whole.size()), 15, nullptr);
    EXPECT_EQ(index, count + 1) << c.file;
    double p = study.reference_parameter;
    EXPECT_TRUE(test::close(evaluate_model_optimizer_py(&index, &one, &p), 1.0, 1e-12, 0.0))
        << c.file;
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// A parameter zone without exchange points hands the model a matrix without rows: the model
// gives and takes nothing (there is no row 1), and its parameters stay as they were.
TEST(HostBuffersAndCallbacks, AnExchangeMatrixWithoutRowsLeavesTheModelAsItIs) {
  ConsoleCapture console;
  const test::CALIBRATION_FOLDER study = test::write_calibration_folder(test::temp_dir() / "study");
  VariantScope dll(LibraryVariant::nolt_dll);
  DISTRIBUTED_HYDRO_MODEL model;
  model.set_simulation_paths((study.root / "basin").string() + "/", "simul");
  model.init_distributed_hydro_model();
  Array1<int32_t> ids;
  int32_t rows = 0;
  int32_t n = 0;
  model.list_parameters_distributed_hydro_model(ids, rows, n);
  ASSERT_EQ(rows, 1);
  ASSERT_GE(n, 1);
  // No storage behind the matrix: a read or write of its row 1 would land outside it.
  model.get_values_for_exchange(nullptr, 0, n, 0);
  model.put_values_from_exchange(nullptr, 0, n, 0);
  Array2<double> values(1, n);
  values.fill(-1.0);
  model.get_values_for_exchange(values.data(), 1, n, 0);
  bool found = false;
  for (int32_t c = 1; c <= n; ++c) {
    if (ids(c) != test::soil_capacity_code) continue;
    found = true;
    EXPECT_EQ(values(1, c), study.reference_parameter);
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace nolt
