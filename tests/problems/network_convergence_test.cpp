// Steady states the Newton loop must reach or refuse in bounded work: junctions whose head lies
// below their elevation (a negative pressure, which EPANET 2 solves as any other head), and a
// network made singular on purpose, which stops with its message at its first iteration.
//
// EPANET's heads below were computed once with epanet-js 0.8 under node on each case's network
// as test::epanet_input writes it (tests/network_reference/epanet_solve.mjs, "Units LPS",
// "Headloss H-W", "Accuracy 1e-12"; EPANET warns "System has negative pressures"). Every pipe
// has the diameter 0.5993 m at which this toolkit's Hazen-Williams loss equals EPANET's (see
// network_valves_test.cpp), so that the two agree to 1e-7 of a loss.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

constexpr double matched_diameter = 0.5993;

struct CONVERGENCE_CASE {
  std::string name;
  NETWORK_CASE network;
  std::vector<double> heads;  // m, EPANET's, junctions in order; empty: the run must stop
  std::string message;        // what the stop message holds
};

std::vector<CONVERGENCE_CASE> convergence_cases() {
  std::vector<CONVERGENCE_CASE> cases;
  {
    // A 50 m reservoir feeding one junction at 60 m with 0.3 m3/s: its head 48.04 m lies
    // 11.96 m below it, below the atmospheric head too.
    NETWORK_CASE c;
    c.stores = {{0.0, 50.0}};
    c.junctions = {{60.0, 0.3, 49.0}};
    c.links = {{1, 2, matched_diameter, 1000.0, 120.0, 8, 0.3}};
    cases.push_back({"junction above the source", c, {48.040656345}, ""});
  }
  {
    // A chain of 6 junctions from a 50 m reservoir, 5 of them above its head, 0.05 m3/s each.
    NETWORK_CASE c;
    c.stores = {{0.0, 50.0}};
    for (const double z : {40.0, 55.0, 56.0, 57.0, 58.0, 60.0}) c.junctions.push_back({z, 0.05, 49.0});
    for (int32_t k = 0; k < 6; ++k) {
      c.links.push_back({k + 1, k + 2, matched_diameter, 500.0, 120.0, 8, 0.3 - 0.05 * k});
    }
    cases.push_back({"chain above the source",
                     c,
                     {49.020328172, 48.321392911, 47.859054892, 47.587677873, 47.459606503,
                      47.424129698},
                     ""});
  }
  {
    // A second junction that no link reaches: its row and its column are empty.
    NETWORK_CASE c;
    c.stores = {{0.0, 50.0}};
    c.junctions = {{0.0, 0.1, 49.0}, {0.0, 0.0, 49.0}};
    c.links = {{1, 2, matched_diameter, 1000.0, 120.0, 8, 0.1}};
    cases.push_back({"singular", c, {}, "chamber 3"});
  }
  return cases;
}

// The static start's Newton steps (1 s each, up to 2 s) run by the loop itself. The start
// refuses a junction that no link reaches before any solve; the loop, which a run reaches
// only past that check, still names the singular system such a junction makes, as it names
// one that the run's valves or drained chambers make.
void run_start_steps_in_the_loop(NETWORK_HOLDER& h) {
  h.net.static_run = true;
  h.net.time_step = 1.0;
  h.net.end_time = h.net.start_time + 2.0;
  iterate_network_time_steps(h.net);
}

TEST(NetworkConvergence, ReachesEpanetsHeadsOrStopsAtItsFirstIteration) {
  install_network_run_operations();
  for (const bool sparse : {false, true}) {
    for (const CONVERGENCE_CASE& k : convergence_cases()) {
      const std::string what = k.name + (sparse ? " (sparse)" : " (dense)");
      NETWORK_HOLDER h;
      test::build_case(h, k.network);
      h.net.use_sparse_solver = h.net.use_direct_sparse_solver = sparse;
      ConsoleCapture console;
      try {
        if (k.heads.empty()) {
          run_start_steps_in_the_loop(h);
        } else {
          start_network_computation(h.net);
        }
        EXPECT_FALSE(k.heads.empty()) << what << ": the run returned";
      } catch (const ProcessStop& s) {
        EXPECT_TRUE(k.heads.empty()) << what << ": " << s.message();
        EXPECT_NE(s.message().find("singular"), std::string::npos) << s.message();
        EXPECT_NE(s.message().find(k.message), std::string::npos) << s.message();
        EXPECT_NE(s.message().find("iteration 1,"), std::string::npos) << s.message();
        continue;
      }
      const int32_t stores = test::store_count(k.network);
      for (size_t j = 0; j < k.heads.size(); ++j) {
        const double head =
            h.net.chamber(stores + static_cast<int32_t>(j) + 1).head(1) - test::atmospheric_head;
        EXPECT_TRUE(test::close(head, k.heads[j], 1e-3, 0.0)) << what << " J" << j + 1;
        // Below its own elevation: a negative pressure.
        if (k.network.junctions[j].elevation > 50.0) {
          EXPECT_LT(head, k.network.junctions[j].elevation) << what;
        }
      }
    }
  }
}

// A solve that fails names the solver in use, the time, the iteration and the element of the
// row that holds the largest residual, on every road of the Newton system: a singular system,
// and a system that the iteration cap stops before it converges (the three-loop network needs
// more than 3 Newton iterations from its start values).
TEST(NetworkSolverMessages, NameTheSolverTheTimeTheIterationAndTheElement) {
  install_network_run_operations();
  struct CASE {
    bool singular;
    bool sparse, direct;
    std::vector<std::string> parts;
  };
  const CASE cases[] = {
      {true, false, false,
       {"singular", "dense LU solver (LAPACK dgesv)", "at time 1,", "iteration 1,",
        "column of chamber 3", "in the row of pipe 1"}},
      {true, true, true,
       {"singular", "sparse direct solver (KLU)", "at time 1,", "iteration 1,",
        "no coefficient in the row of chamber 3", "in the row of pipe 1"}},
      {false, false, false,
       {"no convergence", "dense LU solver (LAPACK dgesv)", "at time 1,", "iteration 3,",
        "after 3 Newton iterations of the step", "largest residual", "in the row of "}},
      {false, true, true,
       {"no convergence", "sparse direct solver (KLU)", "at time 1,", "iteration 3,",
        "after 3 Newton iterations of the step", "largest residual", "in the row of "}},
      {false, true, false,
       {"no convergence", "sparse iterative solver (ILUT-GMRES)", "at time 1,", "iteration 3,",
        "after 3 Newton iterations of the step", "largest residual", "in the row of "}},
  };
  for (const CASE& k : cases) {
    NETWORK_HOLDER h;
    test::build_case(h, k.singular ? convergence_cases()[2].network : test::three_loop_case());
    h.net.use_sparse_solver = k.sparse;
    h.net.use_direct_sparse_solver = k.direct;
    h.net.step_iteration_cap = 3;
    ConsoleCapture console;
    try {
      if (k.singular) {
        run_start_steps_in_the_loop(h);
      } else {
        start_network_computation(h.net);
      }
      ADD_FAILURE() << k.parts[1] << ": the run returned";
    } catch (const ProcessStop& s) {
      for (const std::string& part : k.parts) {
        EXPECT_NE(s.message().find(part), std::string::npos) << s.message() << "\n" << part;
      }
      // The message is the console's last line, and nothing waits for input before the stop.
      EXPECT_NE(console.text().find(s.message()), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace nolt
