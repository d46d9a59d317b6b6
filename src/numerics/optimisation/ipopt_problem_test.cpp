#include "numerics/optimisation/ipopt_problem.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "numerics/ad/ad_types.hpp"
#include "numerics/optimisation/ad_problem_definition.hpp"
#include "numerics/optimisation/chain_test_model.hpp"
#include "numerics/optimisation/optimisation_test_support.hpp"
#include "numerics/optimisation/ipopt_call_interface.hpp"
#include "numerics/optimisation/optimisation_hooks.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::all_close;
using test::close;
using test::hs71_objective;
using test::hs71_solution;
using test::values_of;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class OptimisationTest : public test::ProblemListTest {
 protected:
  // The built-in test problem, entered in the list, without optimiser output.
  std::unique_ptr<IPOPT_PROBLEM> listed_test_problem() {
    auto p = std::make_unique<IPOPT_PROBLEM>();
    problem_list().append_problem_to_list(*p);
    p->print_level = 0;
    p->linear_solver = "mumps";
    return p;
  }
};

TEST_F(OptimisationTest, DefaultRecordHoldsTheDocumentedSettings) {
  IPOPT_PROBLEM p;
  EXPECT_EQ(p.kind, 0);
  EXPECT_EQ(p.index_style, 1);
  EXPECT_EQ(p.ddat_size, 1);
  EXPECT_EQ(p.idat_size, 2);
  EXPECT_EQ(p.handle, 0);
  EXPECT_EQ(p.solve_mode, 0);
  EXPECT_TRUE(p.print_report);
  EXPECT_FALSE(p.is_set_up);
  EXPECT_FALSE(p.x.is_allocated());
  // The 28 values in the order they are passed.
  std::ostringstream sent;
  sent << p.max_iter << ' ' << p.print_level << ' ' << p.print_info_string << ' ' << p.linear_solver
       << ' ' << p.linear_scaling_on_demand << ' ' << p.mu_init << ' ' << p.bound_frac << ' '
       << p.bound_push << ' ' << p.slack_bound_frac << ' ' << p.slack_bound_push << ' '
       << (p.warm_start_init_point ? "yes" : "no") << ' ' << p.warm_start_bound_frac << ' '
       << p.warm_start_bound_push << ' ' << p.warm_start_slack_bound_frac << ' '
       << p.warm_start_slack_bound_push << ' ' << p.mu_strategy << ' ' << p.print_timing_statistics
       << ' ' << p.ma97_order << ' ' << p.ma97_scaling << ' ' << p.obj_scaling_factor << ' '
       << p.print_level << ' ' << p.constr_viol_tol << ' ' << p.dual_inf_tol << ' ' << p.tol << ' '
       << p.acceptable_tol << ' ' << p.acceptable_iter << ' ' << p.acceptable_constr_viol_tol << ' '
       << p.acceptable_dual_inf_tol;
  EXPECT_EQ(sent.str(),
            "3000 5 no ma27 yes 0.1 1e-09 1e-09 1e-09 1e-09 no 1e-08 1e-08 1e-06 1e-06 "
            "monotone no auto dynamic 1 5 1e-09 1e-09 1e-09 1e-08 10 1e-06 1e-06");
  EXPECT_FALSE(p.warm_start_between_steps);
}

TEST_F(OptimisationTest, TestProblemAtItsStartPoint) {
  auto p = listed_test_problem();
  p->setup_optimisation_problem();
  EXPECT_EQ(p->setup_marker, 1);
  ASSERT_EQ(p->idat.size(), 2);
  EXPECT_EQ(p->idat(1), 1);
  EXPECT_EQ(p->idat(2), 0);
  p->evaluate_problem_at_point();
  EXPECT_EQ(p->objective, 16.0);
  EXPECT_EQ(values_of(p->g), (std::vector<double>{25, 52}));
  EXPECT_EQ(values_of(p->objective_gradient), (std::vector<double>{12, 1, 2, 11}));
  EXPECT_EQ(values_of(p->jac_values), (std::vector<double>{25, 5, 5, 25, 2, 10, 10, 2}));
  EXPECT_EQ(values_of(p->hess_values),
            (std::vector<double>{2, 1, 1, 12, 1, 1, 5, 5, 25, 1, 5, 5, 2, 2, 2, 2}));

  double h[10];
  int32_t rows[10], columns[10];
  const double multipliers[2] = {1.0, 1.0};
  p->get_problem_hessian(h, multipliers, 1.0, rows, columns, 1);
  EXPECT_EQ(std::vector<double>(h, h + 10), (std::vector<double>{4, 6, 6, 37, 2, 1, 6, 2, 6, 2}));
  p->get_problem_hessian(h, multipliers, 1.0, rows, columns, 0);
  EXPECT_EQ(std::vector<int32_t>(rows, rows + 10),
            (std::vector<int32_t>{1, 1, 1, 1, 2, 2, 2, 3, 3, 4}));
  EXPECT_EQ(std::vector<int32_t>(columns, columns + 10),
            (std::vector<int32_t>{1, 2, 3, 4, 2, 3, 4, 3, 4, 4}));
  const double none[2] = {0.0, 0.0};
  p->get_problem_hessian(h, none, 0.0, rows, columns, 1);
  EXPECT_EQ(std::vector<double>(h, h + 10), std::vector<double>(10, 0.0));

  double jac[8];
  int32_t variables[8], constraints[8];
  p->get_problem_jacobian(jac, variables, constraints, 0);
  EXPECT_EQ(std::vector<int32_t>(variables, variables + 8),
            (std::vector<int32_t>{1, 2, 3, 4, 1, 2, 3, 4}));
  EXPECT_EQ(std::vector<int32_t>(constraints, constraints + 8),
            (std::vector<int32_t>{1, 1, 1, 1, 2, 2, 2, 2}));
  p->get_problem_jacobian(jac, variables, constraints, 1);
  EXPECT_EQ(std::vector<double>(jac, jac + 8), (std::vector<double>{25, 5, 5, 25, 2, 10, 10, 2}));
}

TEST_F(OptimisationTest, HessianOfObjectiveAloneWithoutConstraints) {
  // One variable, no constraint: f = 3 x², one Hessian entry.
  IPOPT_PROBLEM p;
  p.n = 1;
  p.nele_hess = 1;
  p.n_hess_entries = 1;
  p.allocate_problem_arrays(2);
  p.hess_index(1, 1) = 1;
  p.hess_index(1, 2) = 1;
  p.hess_function_start(1) = 2;
  p.hess_position(1) = 1;
  p.hess_values(1) = 6.0;
  double h = -1.0;
  p.get_problem_hessian(&h, nullptr, 1.0, nullptr, nullptr, 1);
  EXPECT_EQ(h, 6.0);
}

TEST_F(OptimisationTest, TestProblemSolvesToThePublishedOptimum) {
  auto p = listed_test_problem();
  ConsoleCapture cap;
  p->solve_optimisation_problem();
  ASSERT_EQ(p->status, 0);
  // The optimiser's own iteration count of the solve (its intermediate callback).
  EXPECT_GT(p->iteration_count, 2);
  EXPECT_LT(p->iteration_count, 50);
  EXPECT_TRUE(close(p->objective, hs71_objective, 0.0, 2e-8));
  EXPECT_TRUE(all_close(values_of(p->x), hs71_solution, 1e-7, 1e-7));
  // The bounds stay; the multipliers go to their own arrays (x1 rests on its lower bound).
  EXPECT_EQ(values_of(p->x_lower), std::vector<double>(4, 1.0));
  EXPECT_EQ(values_of(p->x_upper), std::vector<double>(4, 5.0));
  EXPECT_GT(p->lower_bound_multipliers(1), 0.1);
  EXPECT_TRUE(close(p->g(1), 25.0, 0.0, 2e-8));
  EXPECT_TRUE(close(p->g(2), 40.0, 0.0, 2e-8));

  const std::vector<std::string> lines = lines_of(cap.text());
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], " The solution was found.");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3].rfind(" The final value of the objective function is  17.01401", 0), 0u)
      << lines[3];
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], " The optimal values of X are:");
  EXPECT_EQ(lines[6], "");
  for (int i = 1; i <= 4; ++i) {
    const std::string prefix = " X  (           " + std::to_string(i) + ") =  ";
    ASSERT_EQ(lines[6 + i].rfind(prefix, 0), 0u) << lines[6 + i];
    EXPECT_TRUE(
        close(std::stod(lines[6 + i].substr(prefix.size())), hs71_solution[i - 1], 1e-7, 1e-7));
  }

  // Solving again from the solution keeps the bounds and finds the same optimum.
  p->print_report = false;
  p->solve_optimisation_problem();
  EXPECT_EQ(p->status, 0);
  EXPECT_TRUE(all_close(values_of(p->x), hs71_solution, 1e-7, 1e-7));
}

TEST_F(OptimisationTest, FailedSolveIsReportedWithItsCode) {
  auto p = listed_test_problem();
  p->max_iter = 1;
  ConsoleCapture cap;
  p->solve_optimisation_problem();
  EXPECT_EQ(p->status, -1);  // maximum number of iterations exceeded
  EXPECT_EQ(cap.text(), "\n An error occoured.\n The error code is           -1\n\n");
}

TEST_F(OptimisationTest, ProblemOfUnknownKindCannotBeHandedToTheOptimiser) {
  auto p = listed_test_problem();
  p->kind = 7;
  ConsoleCapture cap;
  try {
    p->solve_optimisation_problem();
    FAIL() << "no stop";
  } catch (const ProcessStop&) {
  }
  EXPECT_EQ(p->n, 0);
  EXPECT_EQ(cap.text(), " Error creating an Ipopt Problem handle.\n");
}

// Runs `body` with the process's standard output (where the optimiser prints) sent to `path`.
template <class Body>
void with_standard_output_to(const char* path, Body body) {
  std::fflush(stdout);
  const int saved = dup(1);
  const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  dup2(file, 1);
  ::close(file);
  body();
  std::fflush(stdout);
  dup2(saved, 1);
  ::close(saved);
}

TEST_F(OptimisationTest, EveryOptionIsAcceptedWithTheValueSent) {
  auto p = std::make_unique<IPOPT_PROBLEM>();
  problem_list().append_problem_to_list(*p);
  p->linear_solver = "mumps";  // the default choice has no library here
  p->print_report = false;
  p->setup_optimisation_problem();
  p->create_ipopt_handle();
  ConsoleCapture cap;
  p->set_ipopt_options();  // a refusal would stop or print
  EXPECT_EQ(cap.text(), "");
  ASSERT_EQ(ipaddstroption(p->handle, "print_user_options", "yes"), 0);
  with_standard_output_to("optimiser.out", [&] { p->run_ipopt_solver(); });
  EXPECT_EQ(p->status, 0);

  // The optimiser's list of the options it was given: "name = value used".
  std::map<std::string, std::string> listed;
  for (const std::string& line : lines_of(test::read_file("optimiser.out"))) {
    std::istringstream in(line);
    std::string name, equals, value, used;
    if (in >> name >> equals >> value >> used && equals == "=" && (used == "yes" || used == "no")) {
      listed[name] = value;
    }
  }
  const std::map<std::string, std::string> texts = {{"print_info_string", "no"},
                                                    {"linear_solver", "mumps"},
                                                    {"linear_scaling_on_demand", "yes"},
                                                    {"warm_start_init_point", "no"},
                                                    {"mu_strategy", "monotone"},
                                                    {"print_timing_statistics", "no"},
                                                    {"ma97_order", "auto"},
                                                    {"ma97_scaling", "dynamic"}};
  const std::map<std::string, double> numbers = {{"max_iter", 3000},
                                                 {"print_level", 5},
                                                 {"mu_init", 0.1},
                                                 {"bound_frac", 1e-9},
                                                 {"bound_push", 1e-9},
                                                 {"slack_bound_frac", 1e-9},
                                                 {"slack_bound_push", 1e-9},
                                                 {"warm_start_bound_frac", 1e-8},
                                                 {"warm_start_bound_push", 1e-8},
                                                 {"warm_start_slack_bound_frac", 1e-6},
                                                 {"warm_start_slack_bound_push", 1e-6},
                                                 {"obj_scaling_factor", 1.0},
                                                 {"file_print_level", 5},
                                                 {"constr_viol_tol", 1e-9},
                                                 {"dual_inf_tol", 1e-9},
                                                 {"tol", 1e-9},
                                                 {"acceptable_tol", 1e-8},
                                                 {"acceptable_iter", 10},
                                                 {"acceptable_constr_viol_tol", 1e-6},
                                                 {"acceptable_dual_inf_tol", 1e-6}};
  EXPECT_EQ(texts.size() + numbers.size(), 28u);
  for (const auto& [name, value] : texts) {
    ASSERT_EQ(listed.count(name), 1u) << name;
    EXPECT_EQ(listed[name], value) << name;
  }
  for (const auto& [name, value] : numbers) {
    ASSERT_EQ(listed.count(name), 1u) << name;
    // The list shows six significant digits, enough for every default.
    EXPECT_EQ(std::stod(listed[name]), value) << name;
  }
}

struct OptionCase {
  const char* name;
  void (*spoil)(IPOPT_PROBLEM&);
  bool stops;
};

TEST_F(OptimisationTest, RefusedOptionsStopOrEndTheSequence) {
  const OptionCase cases[] = {
      {"integer option", [](IPOPT_PROBLEM& p) { p.max_iter = -5; }, true},
      {"text option", [](IPOPT_PROBLEM& p) { p.mu_strategy = "sideways"; }, true},
      {"last integer option", [](IPOPT_PROBLEM& p) { p.acceptable_iter = -1; }, true},
      {"number option", [](IPOPT_PROBLEM& p) { p.mu_init = -1.0; }, false},
      {"late number option", [](IPOPT_PROBLEM& p) { p.tol = -1.0; }, false},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = listed_test_problem();
    p->setup_optimisation_problem();
    c.spoil(*p);
    p->create_ipopt_handle();
    ConsoleCapture cap;
    bool stopped = false;
    try {
      p->set_ipopt_options();
    } catch (const ProcessStop& s) {
      stopped = true;
      EXPECT_EQ(s.message(), "");
    }
    EXPECT_EQ(stopped, c.stops);
    EXPECT_EQ(cap.text(), c.stops ? "" : " Error setting an option\n");
  }
}

TEST_F(OptimisationTest, SolverChoiceWithoutLibrarySolvesWithMumpsAndKeepsItsName) {
  // The warning is printed once per process: a fresh process checks it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ConsoleCapture cap;
        bool ok = true;
        for (const char* name : {"ma57", "pardiso"}) {
          auto p = std::make_unique<IPOPT_PROBLEM>();
          problem_list().append_problem_to_list(*p);
          p->print_level = 0;
          p->print_report = false;
          p->linear_solver = name;
          p->solve_optimisation_problem();
          ok = ok && p->status == 0 && p->linear_solver == name;
        }
        ok = ok &&
             cap.text() == " WARNING: linear solver ma57 is not available, mumps is used instead\n";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A model whose program is: minimise (x - t)² over -10 <= x <= 10, t its current time.
class TrackingModel : public OptimisationHooks {
 public:
  void define_optimisation_problem() override {
    IPOPT_PROBLEM& p = *optimisation_problem;
    p.n = 1;
    p.m = 0;
    p.allocate_problem_arrays(1);
    p.x(1) = 0.0;
    p.x_lower(1) = -10.0;
    p.x_upper(1) = 10.0;
    p.nele_jac = 0;
    p.nele_hess = 1;
    p.n_hess_entries = 1;
    p.allocate_problem_arrays(3);
    p.jac_row_start(1) = 1;
    p.hess_index(1, 1) = 1;
    p.hess_index(1, 2) = 1;
    p.hess_function_start(1) = 2;
    p.hess_position(1) = 1;
    ++defined;
  }
  void evaluate_optimiser_derivatives() override {
    IPOPT_PROBLEM& p = *optimisation_problem;
    const double d = p.x(1) - current_time;
    p.objective = d * d;
    p.objective_gradient(1) = 2.0 * d;
    p.hess_values(1) = 2.0;
  }
  void after_optimisation_step(int32_t step, int32_t status) override {
    steps.push_back(step);
    statuses.push_back(status);
    solutions.push_back(optimisation_problem->x(1));
    warm.push_back(optimisation_problem->warm_start_init_point);
  }
  int defined = 0;
  std::vector<int32_t> steps, statuses;
  std::vector<double> solutions;
  std::vector<bool> warm;
};

TEST_F(OptimisationTest, ModelProblemIsCreatedOnceAndSolved) {
  TrackingModel model;
  model.current_time = 2.5;
  ConsoleCapture cap;
  model.create_model_optimisation_problem();
  IPOPT_PROBLEM* p = model.optimisation_problem.get();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(model.has_optimisation_problem, 1);
  EXPECT_EQ(p->kind, -1);
  EXPECT_EQ(p->solve_mode, 0);
  EXPECT_TRUE(p->print_report);
  EXPECT_EQ(p->model, &model);
  EXPECT_EQ(p->list_slot, 1);
  EXPECT_EQ(p->list_index, 1);
  EXPECT_EQ(listed_problem(1), p);
  test::make_quiet(*p);
  model.solve_model_optimisation_problem();
  EXPECT_EQ(model.optimisation_problem.get(), p);
  EXPECT_EQ(model.defined, 1);
  EXPECT_EQ(p->status, 0);
  EXPECT_TRUE(close(p->x(1), 2.5, 1e-8, 0.0));
  EXPECT_EQ(p->idat(1), 1);
  EXPECT_EQ(cap.text(), "");
}

TEST_F(OptimisationTest, ModelWithoutProblemGetsOneWhenSolved) {
  TrackingModel model;
  ConsoleCapture cap;
  model.solve_model_optimisation_problem();
  ASSERT_NE(model.optimisation_problem, nullptr);
  EXPECT_EQ(model.optimisation_problem->kind, -1);
  EXPECT_EQ(model.defined, 1);
  // Default options: the report follows the solve.
  EXPECT_EQ(model.optimisation_problem->status, 0);
  EXPECT_NE(cap.text().find(" The solution was found.\n"), std::string::npos);
}

TEST_F(OptimisationTest, NewModelProblemLeavesTheEarlierOneListed) {
  TrackingModel model;
  model.create_model_optimisation_problem(1, 1);
  IPOPT_PROBLEM* first = model.optimisation_problem.get();
  EXPECT_EQ(first->kind, 1);
  EXPECT_EQ(first->solve_mode, 1);
  test::make_quiet(*first);
  first->solve_optimisation_problem();
  EXPECT_NE(first->handle, 0);
  model.create_model_optimisation_problem();
  EXPECT_NE(model.optimisation_problem.get(), first);
  EXPECT_EQ(first->handle, 0);
  EXPECT_EQ(listed_problem(1), first);
  EXPECT_EQ(listed_problem(2), model.optimisation_problem.get());
  EXPECT_EQ(model.optimisation_problem->list_slot, 2);
}

// Whether the process holds the file `name` open: the optimiser keeps a problem's output file
// open until the problem's handle is released.
bool held_open(const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.filename() == name) return true;
  }
  return false;
}

// Solves the problem once with its optimiser output also going to `file`.
void solve_with_output_file(IPOPT_PROBLEM& p, const char* file) {
  p.setup_optimisation_problem();
  p.create_ipopt_handle();
  p.set_ipopt_options();
  ASSERT_EQ(ipaddstroption(p.handle, "output_file", file), 0);
  p.run_ipopt_solver();
  ASSERT_EQ(p.status, 0);
}

TEST_F(OptimisationTest, NewSolveOrNewProblemReleasesTheEarlierHandle) {
  {
    SCOPED_TRACE("new solve");
    auto p = listed_test_problem();
    p->print_report = false;
    solve_with_output_file(*p, "first_solve.out");
    EXPECT_TRUE(held_open("first_solve.out"));
    p->solve_optimisation_problem();
    EXPECT_FALSE(held_open("first_solve.out"));
    EXPECT_EQ(p->status, 0);
  }
  {
    SCOPED_TRACE("new problem");
    TrackingModel model;
    model.create_model_optimisation_problem();
    test::make_quiet(*model.optimisation_problem);
    solve_with_output_file(*model.optimisation_problem, "first_problem.out");
    EXPECT_TRUE(held_open("first_problem.out"));
    model.create_model_optimisation_problem();
    EXPECT_FALSE(held_open("first_problem.out"));
  }
}

TEST_F(OptimisationTest, StepwiseSolveAdvancesTheModelTimeBeforeEachStep) {
  for (const bool warm : {false, true}) {
    SCOPED_TRACE(warm);
    TrackingModel model;
    model.current_time = 0.0;
    model.time_step = 1.0;
    model.end_time = 2.0;
    model.create_model_optimisation_problem();
    IPOPT_PROBLEM& p = *model.optimisation_problem;
    test::make_quiet(p);
    p.warm_start_between_steps = warm;
    p.solve_optimisation_problem_stepwise();
    // The test precedes the increment: steps at 1, 2 and 3.
    EXPECT_EQ(model.steps, (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(model.statuses, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_TRUE(all_close(model.solutions, std::vector<double>{1, 2, 3}, 1e-7, 0.0));
    EXPECT_EQ(model.current_time, 3.0);
    EXPECT_EQ(model.warm, (std::vector<bool>{warm, warm, warm}));
    EXPECT_EQ(p.g.size(), 0);
  }
}

TEST_F(OptimisationTest, StepwiseSolveWithoutStepsKeepsTheStatus) {
  const struct {
    const char* name;
    double current, step, end;
  } cases[] = {{"window already past", 5.0, 1.0, 2.0},
               {"time step zero", 0.0, 0.0, 2.0},
               // 1e17 + 1 rounds back to 1e17: the window would never end.
               {"time step lost in the rounding of the current time", 1e17, 1.0, 2e17}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrackingModel model;
    model.current_time = c.current;
    model.time_step = c.step;
    model.end_time = c.end;
    model.create_model_optimisation_problem();
    IPOPT_PROBLEM& p = *model.optimisation_problem;
    p.print_level = 0;
    p.print_report = false;
    p.status = 77;
    p.solve_optimisation_problem_stepwise();
    EXPECT_EQ(p.status, 77);
    EXPECT_TRUE(model.steps.empty());
    EXPECT_EQ(model.current_time, c.current);
  }
}

TEST_F(OptimisationTest, StepwiseSolveWithoutModelUsesTheProblemsOwnWindow) {
  auto p = listed_test_problem();
  p->print_report = false;
  p->own_step_current = 0.0;
  p->own_step_size = 0.5;
  p->own_step_end = 0.9;
  p->solve_optimisation_problem_stepwise();
  EXPECT_EQ(p->status, 0);
  EXPECT_EQ(p->own_step_current, 1.0);  // steps at 0.5 and 1
  EXPECT_EQ(p->step_current, &p->own_step_current);
  EXPECT_TRUE(all_close(values_of(p->x), hs71_solution, 1e-7, 1e-7));
}

TEST_F(OptimisationTest, FreeingAProblemNeverSolved) {
  auto p = listed_test_problem();
  p->setup_optimisation_problem();
  p->free_optimisation_problem();
  EXPECT_EQ(p->handle, 0);
  EXPECT_FALSE(p->x.is_allocated());
  EXPECT_FALSE(p->hess_index.is_allocated());
  EXPECT_FALSE(p->idat.is_allocated());
}

TEST_F(OptimisationTest, CallbacksEvaluateAtTheOptimisersPoint) {
  auto p = listed_test_problem();
  p->setup_optimisation_problem();
  int32_t idat[2] = {1, 0};
  double ddat[1] = {0.0};
  int32_t ierr = -1;
  double objective = 0.0;
  const double start[4] = {1, 5, 5, 1};
  evaluate_objective_for_ipopt(4, start, 1, objective, idat, ddat, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(objective, 16.0);
  // Another point is evaluated anew, whichever callback comes first.
  const double other[4] = {2, 2, 2, 2};
  double gradient[4];
  evaluate_gradient_for_ipopt(4, other, 0, gradient, idat, ddat, ierr);
  EXPECT_EQ(std::vector<double>(gradient, gradient + 4), (std::vector<double>{16, 4, 5, 12}));
  evaluate_objective_for_ipopt(4, other, 0, objective, idat, ddat, ierr);
  EXPECT_EQ(objective, 26.0);
  double g[2];
  evaluate_constraints_for_ipopt(4, start, 1, 2, g, idat, ddat, ierr);
  EXPECT_EQ(std::vector<double>(g, g + 2), (std::vector<double>{25, 52}));
  double h[10];
  const double multipliers[2] = {1.0, 1.0};
  evaluate_hessian_for_ipopt(1, 4, other, 1, 1.0, 2, multipliers, 1, 10, nullptr, nullptr, h, idat,
                             ddat, ierr);
  EXPECT_EQ(h[3], 12.0);  // (1,4): objective 2 x1 + x2 + x3 = 8, constraint 1 x2 x3 = 4
  // No problem at the position named by the user data.
  int32_t nowhere[2] = {9, 0};
  evaluate_objective_for_ipopt(4, start, 1, objective, nowhere, ddat, ierr);
  EXPECT_EQ(ierr, 1);
}

TEST_F(OptimisationTest, ReleasedProblemLeavesAnEmptyListEntry) {
  auto p = listed_test_problem();
  EXPECT_EQ(listed_problem(1), p.get());
  p.reset();
  EXPECT_EQ(problem_list().count, 1);
  EXPECT_EQ(listed_problem(1), nullptr);
  problem_list().solve_problems_in_list();  // nothing to solve, nothing reached
}

TEST_F(OptimisationTest, ProblemListGrowsByItsIncrement) {
  DYNAMIC_LIST_OF_PROBLEM start_state;
  start_state.extend_list_of_problems(3);
  EXPECT_EQ(start_state.count, 3);
  EXPECT_EQ(start_state.capacity, 3);

  DYNAMIC_LIST_OF_PROBLEM list;
  list.init_list_of_problems();
  EXPECT_EQ(list.increment, 2);
  EXPECT_EQ(list.capacity, 0);
  IPOPT_PROBLEM a, b, c;
  std::vector<int32_t> capacities;
  for (IPOPT_PROBLEM* p : {&a, &b, &c}) {
    p->user_value = 9;
    list.append_problem_to_list(*p);
    capacities.push_back(list.capacity);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{2, 2, 4}));
  EXPECT_EQ(a.list_slot, 1);
  EXPECT_EQ(b.list_slot, 2);
  EXPECT_EQ(c.list_slot, 3);
  EXPECT_EQ(c.user_value, 0);
  EXPECT_EQ(list.items(2).problem, &b);
  list.clear_list_of_problems();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(list.increment, 2);
  list.append_problem_to_list(c);
  EXPECT_EQ(c.list_slot, 1);
}

TEST_F(OptimisationTest, SolvingTheListByPosition) {
  auto a = listed_test_problem();
  auto b = listed_test_problem();
  auto c = listed_test_problem();
  for (IPOPT_PROBLEM* p : {a.get(), b.get(), c.get()}) {
    p->print_report = false;
    p->status = 55;
  }
  c->solve_mode = 1;
  c->own_step_size = 1.0;
  c->own_step_end = 0.0;  // one step
  problem_list().solve_problems_in_list(2);
  EXPECT_EQ(a->status, 55);
  EXPECT_EQ(b->status, 0);
  EXPECT_EQ(c->status, 55);
  problem_list().solve_problems_in_list();
  EXPECT_EQ(a->status, 0);
  EXPECT_EQ(c->status, 0);
  EXPECT_EQ(c->own_step_current, 1.0);  // solved stepwise
  EXPECT_TRUE(all_close(values_of(c->x), hs71_solution, 1e-7, 1e-7));
}

// What a solve leaves in the problem, bit for bit.
struct SolveResult {
  int32_t status = 0;
  std::vector<uint64_t> bits;  // objective, x, g and the three multiplier arrays
  bool operator==(const SolveResult&) const = default;
};

SolveResult result_of(const IPOPT_PROBLEM& p) {
  SolveResult r{p.status, {std::bit_cast<uint64_t>(p.objective)}};
  for (const Array1<double>* a : {&p.x, &p.g, &p.constraint_multipliers, &p.lower_bound_multipliers,
                                  &p.upper_bound_multipliers}) {
    for (double v : *a) r.bits.push_back(std::bit_cast<uint64_t>(v));
  }
  return r;
}

// A problem solved in parallel threads with the others: the built-in test problem, its
// automatic-differentiation twin or a chain model owning its problem.
struct ParallelCase {
  const char* name;
  int kind;  // 0 built-in, 1 twin, 2 chain model
};

TEST_F(OptimisationTest, EightParallelSolvesGiveTheResultOfOne) {
  set_derivative_order(2);  // process-wide: set before the threads set their problems up
  AD_PROBLEM_DEFINITION twin = test::hs71_definition();
  const ParallelCase cases[] = {{"built-in test problem", 0},
                                {"automatic-differentiation twin", 1},
                                {"chain model of 600 variables", 2}};
  constexpr int copies = 8;
  for (const ParallelCase& c : cases) {
    SCOPED_TRACE(c.name);
    problem_list().clear_list_of_problems();
    problem_list().init_list_of_problems();
    // One problem for the serial solve and one per thread, made and listed serially.
    std::vector<std::unique_ptr<IPOPT_PROBLEM>> own;
    std::vector<std::unique_ptr<test_models::ChainModel>> models;
    std::vector<IPOPT_PROBLEM*> problems;
    for (int k = 0; k <= copies; ++k) {
      if (c.kind == 2) {
        models.push_back(std::make_unique<test_models::ChainModel>(600));
        models.back()->create_model_optimisation_problem();
        problems.push_back(models.back()->optimisation_problem.get());
      } else {
        own.push_back(std::make_unique<IPOPT_PROBLEM>());
        problem_list().append_problem_to_list(*own.back(), c.kind == 1 ? &twin : nullptr);
        problems.push_back(own.back().get());
      }
      test::make_quiet(*problems.back());
    }
    problems[0]->solve_optimisation_problem();
    ASSERT_EQ(problems[0]->status, 0);
    const SolveResult serial = result_of(*problems[0]);

    IPOPT_PROBLEM* const* parallel = problems.data() + 1;
#pragma omp parallel for num_threads(copies) default(none) shared(parallel, copies) \
    schedule(static, 1)
    for (int k = 0; k < copies; ++k) parallel[k]->solve_optimisation_problem();
    for (int k = 0; k < copies; ++k) {
      EXPECT_TRUE(result_of(*parallel[k]) == serial) << "copy " << k;
    }
  }
}

TEST_F(OptimisationTest, ChainModelReachesItsSolution) {
  test_models::ChainModel model(50);
  model.create_model_optimisation_problem();
  IPOPT_PROBLEM& p = *model.optimisation_problem;
  test::make_quiet(p);
  p.solve_optimisation_problem();
  ASSERT_EQ(p.status, 0);
  EXPECT_TRUE(close(p.objective, 0.0, 1e-12, 0.0));
  EXPECT_TRUE(all_close(values_of(p.x), std::vector<double>(50, 1.0), 1e-6, 0.0));
}

}  // namespace
}  // namespace nolt
