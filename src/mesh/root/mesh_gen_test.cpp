#include "mesh/root/mesh_gen.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/keys.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "mesh/root/mesh_gen_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::PlainModel;

TEST(MeshGen, NewModelHoldsTheDefaults) {
  PlainModel m;
  EXPECT_EQ(m.precision, 4);
  EXPECT_EQ(m.change_tolerance, 1e-10);
  for (const std::string* path :
       {&m.directory, &m.simulation_path, &m.output_directory, &m.output_path}) {
    EXPECT_EQ(*path, "");
  }
  EXPECT_EQ(m.time_step, 0.0);
  EXPECT_EQ(m.current_time, 0.0);
  EXPECT_EQ(m.end_time, 0.0);
  EXPECT_EQ(m.max_iteration, 0);
  EXPECT_EQ(m.write_type, 0);
  EXPECT_EQ(m.stop_test, 0);
  EXPECT_FALSE(m.variable_time_step);
  EXPECT_FALSE(m.write_last_result);
  EXPECT_FALSE(m.verbose);
  EXPECT_FALSE(m.nap_storage.is_allocated());
  EXPECT_FALSE(m.rk_coefficients.is_allocated());
  EXPECT_EQ(m.exchange_lists, nullptr);
  EXPECT_EQ(m.optimisation_problem, nullptr);
  EXPECT_EQ(m.log.unit, 0);
  EXPECT_EQ(m.mesh_list.count, 0);
}

TEST(MeshGen, ClassOverridingNothingRunsTheWholeDriverSequence) {
  PlainModel m;
  ConsoleCapture console;
  MESH_GEN& model = m;
  model.set_simulation_paths(test::temp_dir().string(), "case");
  model.create_simulation();
  model.open_simulation_log();
  model.initialise_model();
  model.init_model_from_mask();
  model.impose_model_parameters();
  model.prepare_time_loop();
  model.time_step = 2.5;
  model.evaluate_time_step();
  EXPECT_EQ(model.time_step, 0.0);
  model.compute_model();
  model.run_time_loop();
  model.write_history_files();
  for (int k = 0; k < 3; ++k) {
    model.write_time_step_results();
    model.compute_one_time_step();
    EXPECT_EQ(model.poll_console_command(), 0);
    model.interactive_menu(0);
  }
  model.initialise_firststep();
  EXPECT_EQ(model.get_model_outputs().size(), 0);
  for (int32_t code : {-1, 0, 1, 2, 29, 1000}) EXPECT_EQ(model.get_count_by_code(code), 0);
  model.extra_outputs_hook();
  model.close_results();
  model.close_simulation_logs();
  model.deallocate_mesh();
  EXPECT_EQ(model.iteration, 0);
  EXPECT_EQ(model.current_time, 0.0);
  EXPECT_EQ(console.text().find("WARNING"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(test::temp_dir() / "case.log"));
}

TEST(MeshGen, RootBodiesGiveWhatTheOperationsGive) {
  // Each operation of the root and the root's own body, run on twin models: the same state
  // and the same answer.
  struct Case {
    const char* name;
    void (*operation)(MESH_GEN&);
    void (*root_body)(MESH_GEN&);
  };
  static const PLOT_OPTIONS drawing{};
  const Case cases[] = {
      {"draw", [](MESH_GEN& m) { m.plot(drawing); }, [](MESH_GEN& m) { m.draw_mesh_gen(drawing); }},
      {"init from mask", [](MESH_GEN& m) { m.init_model_from_mask(); },
       [](MESH_GEN& m) { m.init_model_from_mask_gen(); }},
      {"history", [](MESH_GEN& m) { m.write_history_files(); },
       [](MESH_GEN& m) { m.write_history_files_gen(); }},
      {"results", [](MESH_GEN& m) { m.write_time_step_results(); },
       [](MESH_GEN& m) { m.write_time_step_results_gen(); }},
      {"close", [](MESH_GEN& m) { m.close_results(); }, [](MESH_GEN& m) { m.close_results_gen(); }},
      {"time step", [](MESH_GEN& m) { m.evaluate_time_step(); },
       [](MESH_GEN& m) { m.reset_time_step(); }},
      {"menu", [](MESH_GEN& m) { m.interactive_menu(2); },
       [](MESH_GEN& m) { m.interactive_menu_gen(2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainModel a;
    PlainModel b;
    for (PlainModel* m : {&a, &b}) {
      m->time_step = 2.5;
      m->current_time = 7.0;
      m->iteration = 3;
    }
    c.operation(a);
    c.root_body(b);
    EXPECT_EQ(a.time_step, b.time_step);
    EXPECT_EQ(a.current_time, b.current_time);
    EXPECT_EQ(a.iteration, b.iteration);
  }
  PlainModel m;
  for (int32_t code : {-1, 0, 29}) {
    EXPECT_EQ(m.return_false_mesh_hook(code), m.get_count_by_code(code));
  }
}

// Slots 39 to 42 under the names of the root's table: each runs the operation of its slot.
TEST(MeshGen, OptimisationSlotsAnswerUnderTheRootsNames) {
  struct Model : PlainModel {
    int32_t defined = 0;
    std::vector<std::pair<int32_t, int32_t>> steps;
    void define_optimisation_problem() override { ++defined; }
    void after_optimisation_step(int32_t step, int32_t status) override {
      steps.emplace_back(step, status);
    }
  };
  Model m;
  m.solve_by_optimisation();
  m.skip_optimiser_evaluation();  // the root's own body: nothing
  EXPECT_EQ(m.defined, 1);
  m.prepare_optimiser(2, 7);
  m.skip_optimiser_preparation(3, 8);
  EXPECT_EQ(m.steps, (std::vector<std::pair<int32_t, int32_t>>{{2, 7}}));

  // Slot 42 makes the problem when the model has none and prepares it; slot 39 makes a new
  // one (kind and solve mode as given), links it to the model and solves it: the built-in test
  // problem, whose optimum is known.
  ConsoleCapture console;
  Model prepared;
  prepared.setup_optimisation_problem_of_model();
  ASSERT_NE(prepared.optimisation_problem, nullptr);
  EXPECT_EQ(prepared.optimisation_problem->model, &prepared);
  EXPECT_EQ(prepared.defined, 1);  // the model's own problem, defined by the model, not solved
  m.solve_model_as_optimisation_problem(0, 2);
  ASSERT_NE(m.optimisation_problem, nullptr);
  IPOPT_PROBLEM& p = *m.optimisation_problem;
  EXPECT_EQ(p.kind, 0);
  EXPECT_EQ(p.solve_mode, 2);
  EXPECT_EQ(p.model, &m);
  EXPECT_EQ(m.has_optimisation_problem, 1);
  EXPECT_EQ(p.status, 0);
  ASSERT_EQ(p.x.size(), 4);
  EXPECT_TRUE(test::close(p.objective, 17.0140173, 1e-6, 0.0)) << p.objective;
  EXPECT_EQ(m.defined, 1);  // the test problem sets itself up
}

TEST(MeshGen, ReleaseFreesTheRootPartsAndMayRunTwice) {
  PlainModel never_initialised;
  never_initialised.deallocate_mesh();
  never_initialised.deallocate_mesh();
  EXPECT_FALSE(never_initialised.nap_storage.is_allocated());

  PlainModel m;
  m.set_simulation_paths(test::temp_dir().string(), "kept");
  m.open_simulation_log();
  m.nap_storage.allocate(3, 2, 1);
  m.border_code_storage.allocate(3, 2, 1);
  m.exchange_lists = std::make_unique<DYNAMIC_LIST_OF_EXCHANGE_LISTS>();
  m.rk_coefficients.allocate(2);
  m.precision = 7;
  m.deallocate_mesh();
  EXPECT_FALSE(m.nap_storage.is_allocated());
  EXPECT_FALSE(m.border_code_storage.is_allocated());
  EXPECT_EQ(m.exchange_lists, nullptr);
  // Paths, settings, logs and the Runge-Kutta weights stay.
  EXPECT_TRUE(m.rk_coefficients.is_allocated());
  EXPECT_EQ(m.precision, 7);
  EXPECT_NE(m.log.unit, 0);
  EXPECT_EQ(m.simulation_path, (test::temp_dir() / "kept").string());
  m.deallocate_mesh();
  m.close_simulation_logs();
}

TEST(MeshGen, LogIsTheOutputPathWithLogAndStartsAfresh) {
  PlainModel m;
  m.set_simulation_paths("in", "a", test::temp_dir().string(), "out");
  const auto log_path = test::temp_dir() / "out.log";
  test::write_file(log_path, "old content of an earlier run\n");
  m.open_simulation_log();
  m.log.write_to_file("first", std::nullopt, std::nullopt, false, false);
  // Opened again while open: the first file is closed, not lost, and started afresh.
  m.open_simulation_log();
  m.log.write_to_file("second", std::nullopt, std::nullopt, false, false);
  m.close_simulation_logs();
  m.close_simulation_logs();
  EXPECT_EQ(m.log.unit, 0);
  const std::string text = test::read_file(log_path);
  EXPECT_EQ(text.find("old content"), std::string::npos);
  EXPECT_EQ(text.find("first"), std::string::npos);
  EXPECT_NE(text.find("second"), std::string::npos);
}

TEST(MeshGen, ModelWithoutLocationOpensNoLog) {
  PlainModel m;
  m.output_path = (test::temp_dir() / "orphan").string();
  m.open_simulation_log();
  EXPECT_EQ(m.log.unit, 0);
  m.close_simulation_logs();
  EXPECT_EQ(m.log.unit, 0);
  EXPECT_FALSE(std::filesystem::exists(test::temp_dir() / "orphan.log"));
}

TEST(MeshGen, ConsoleKeysMapToCommands) {
  struct Case {
    char key;
    int32_t code;
  };
  const std::vector<Case> cases = {
      {'X', 1},   {'x', 1},   {'W', 2}, {'w', 2}, {'C', 3}, {'c', 3}, {'F', 102}, {'f', 102},
      {'L', 108}, {'l', 108}, {'O', 0}, {'o', 0}, {'0', 0}, {'9', 0}, {' ', 0},   {'q', 0}};
  PlainModel m;
  for (const Case& c : cases) {
    ConsoleKeyFeed feed(std::string(1, c.key));
    ConsoleCapture console;
    EXPECT_EQ(m.poll_console_command(), c.code) << c.key;
    EXPECT_EQ(feed.remaining(), "") << "the keystroke is consumed: " << c.key;
    EXPECT_EQ(console.text(), c.code == 1 ? " end of time loop\n" : "") << c.key;
  }
}

TEST(MeshGen, ConsolePollReadsOneKeystrokePerCallAndNeverWaits) {
  PlainModel m;
  ConsoleCapture console;
  EXPECT_EQ(m.poll_console_command(), 0);  // no terminal in tests: no key
  ConsoleKeyFeed feed("wfx");
  EXPECT_EQ(m.poll_console_command(), 2);
  EXPECT_EQ(feed.remaining(), "fx");
  EXPECT_EQ(m.poll_console_command(), 102);
  EXPECT_EQ(m.poll_console_command(), 1);
  EXPECT_EQ(m.poll_console_command(), 0);
  EXPECT_EQ(console.text(), " end of time loop\n");
}

// A terminal sends the keys without a letter of their own as escape sequences; read byte by
// byte, the right arrow ("ESC [ C") and End ("ESC [ F") would open the roughness and the
// result-writing dialogues. Each sequence is one keystroke: code 0, consumed whole.
TEST(MeshGen, ConsoleKeysSentAsEscapeSequencesAreOneKeystrokeWithoutCommand) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {{"right arrow", "\x1b[C"},    {"End", "\x1b[F"},
                                   {"End (application mode)", "\x1bOF"},
                                   {"ctrl + right arrow", "\x1b[1;5C"},
                                   {"F9", "\x1b[20~"},          {"Alt + x", "\x1bx"}};
  PlainModel m;
  for (const Case& c : cases) {
    ConsoleKeyFeed feed(c.bytes + "w");
    ConsoleCapture console;
    EXPECT_EQ(m.poll_console_command(), 0) << c.name;
    EXPECT_EQ(feed.remaining(), "w") << c.name;
    EXPECT_EQ(m.poll_console_command(), 2) << "the key after " << c.name;
    EXPECT_EQ(console.text(), "") << c.name;
  }
}
// A model that counts its destructions, to show which objects a list owns.
class CountedModel : public PlainModel {
 public:
  explicit CountedModel(int* destroyed) : destroyed_(destroyed) {}
  ~CountedModel() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

TEST(MeshList, GrowsByTheStepOrByTheRequest) {
  PlainModel a, b;
  DYNAMIC_LIST_OF_MESHES_GEN list;
  list.init_list_of_meshes();
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(list.items.size(), 1);
  list.append_mesh_to_list(a);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.capacity, 1000);
  EXPECT_EQ(list.items.size(), 1000);
  EXPECT_EQ(list.items(1).mesh, &a);
  EXPECT_EQ(list.items(2).mesh, nullptr);

  list.extend_list_of_meshes(0);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.capacity, 1000);

  DYNAMIC_LIST_OF_MESHES_GEN small;
  small.init_list_of_meshes(3);
  small.append_mesh_to_list(a);  // capacity 0 + max(1, 3)
  EXPECT_EQ(small.capacity, 3);
  small.extend_list_of_meshes(5);  // 6 > 3: grows by exactly the request
  EXPECT_EQ(small.count, 6);
  EXPECT_EQ(small.capacity, 8);
  small.append_mesh_to_list(b);  // 7 <= 8: no growth
  EXPECT_EQ(small.capacity, 8);
  EXPECT_EQ(small.items(1).mesh, &a);
  for (int k = 2; k <= 6; ++k) EXPECT_EQ(small.items(k).mesh, nullptr);
  EXPECT_EQ(small.items(7).mesh, &b);
}

TEST(MeshList, ReinitialisingKeepsStorageAndAppendsOverwriteIt) {
  PlainModel a, b, c;
  DYNAMIC_LIST_OF_MESHES_GEN list;
  list.init_list_of_meshes(4);
  list.append_mesh_to_list(a);
  list.append_mesh_to_list(b);
  const LIST_OF_MESH_GEN* storage = list.items.data();
  list.init_list_of_meshes(4);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 4);
  list.append_mesh_to_list(c);
  EXPECT_EQ(list.items.data(), storage);
  EXPECT_EQ(list.items(1).mesh, &c);
  EXPECT_EQ(list.count, 1);
}

TEST(MeshList, ReleasingListsLeavesTheModelsAlive) {
  int destroyed = 0;
  {
    CountedModel a(&destroyed), b(&destroyed);
    {
      PlainModel owner;
      owner.mesh_list.init_list_of_meshes();
      owner.mesh_list.append_mesh_to_list(a);
      owner.mesh_list.append_mesh_to_list(b);
      owner.deallocate_mesh();  // the root release leaves mesh_list untouched
      EXPECT_EQ(owner.mesh_list.count, 2);
      owner.mesh_list.free_list_storage_of_meshes();
      EXPECT_FALSE(owner.mesh_list.items.is_allocated());
      EXPECT_EQ(owner.mesh_list.count, 2);
      EXPECT_EQ(owner.mesh_list.capacity, 1000);
      owner.mesh_list.free_list_storage_of_meshes();  // and again: nothing left to free
    }
    EXPECT_EQ(destroyed, 0);
    a.precision = 5;  // still usable
  }
  EXPECT_EQ(destroyed, 2);
}

// A class overriding the path operation sees the call of the location reader.
class PathWatcher : public PlainModel {
 public:
  void set_simulation_paths(std::string_view d, std::string_view n,
                            std::optional<std::string_view> od,
                            std::optional<std::string_view> on) override {
    ++calls;
    MESH_GEN::set_simulation_paths(d, n, od, on);
  }
  int calls = 0;
};

TEST(MeshGen, LocationReaderCallsTheModelsOwnPathOperation) {
  PathWatcher m;
  m.find_simul((test::temp_dir() / "no_such_file.ini").string());
  EXPECT_EQ(m.calls, 1);
  EXPECT_EQ(m.simulation_path, "./simul");
}

}  // namespace
}  // namespace nolt
