// The per-sample body of the phased study on the three-junction network, whose heads are
// known: reservoir 1 at head H0 feeds J1 through L1, J1 feeds J2 through L2 and J3 through L3;
// a junction k draws Q_k u_k, u_k the uniform number its free position reads, so that
// H(J1) = H0 - r1 (q1 + q2 + q3)^2, H(J2) = H(J1) - r2 q2^2, H(J3) = H(J1) - r3 q3^2 at every
// hour. Then the result files of the phase, and the fold onto the day of a sample.

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "network/input/chamber_states.hpp"
#include "network/model/network_equations.hpp"
#include "network/nlp/horizon_row_recorder.hpp"
#include "network/nlp/nlp_positions.hpp"
#include "network_studies/monte_carlo/mc_network_fixture.hpp"
#include "network_studies/monte_carlo/monte_carlo_support.hpp"
#include "network_studies/phased/phased_fixture.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// The heads of the three-junction network and its discharges for the draws u.
struct STEADY {
  std::array<double, 4> heads;
  std::array<double, 3> flows;
};
STEADY three_junction_steady(const test::MC_CASE& c, double h0, const std::array<double, 3>& u) {
  const double q1 = 0.02 * u[0], q2 = 0.03 * u[1], q3 = 0.01 * u[2];
  STEADY s;
  s.flows = {q1 + q2 + q3, q2, q3};
  s.heads[0] = h0;
  s.heads[1] = h0 - c.r(1) * s.flows[0] * s.flows[0];
  s.heads[2] = s.heads[1] - c.r(2) * q2 * q2;
  s.heads[3] = s.heads[1] - c.r(3) * q3 * q3;
  return s;
}

// Every sample of a run over T threads (N = 5: not a multiple of 2; N = 3 below 4) gets the
// heads and discharges of its own draws at every hour, its drawn exchange values and its
// reservoir's start volume; the files of the phase hold the same 24 hourly values.
TEST(PhasedStudy, ResultArraysAndFilesHoldEachSamplesSolution) {
  const test::MC_CASE c = test::three_junction_case();
  for (const auto& [threads, n] : {std::pair{1, 2}, std::pair{2, 5}, std::pair{4, 3}}) {
    const std::string label = std::to_string(threads) + " threads, " + std::to_string(n) + " samples";
    const fs::path here = test::temp_dir() / ("run_" + std::to_string(threads));
    fs::create_directories(here);
    fs::current_path(here);
    const std::array<std::string, 4> folders = phased_result_folders("Net");
    for (const std::string& f : folders) fs::create_directories(f.substr(0, f.size() - 1));
    test::MC_COPIES copies(c, threads);
    set_minimal_standard_state(777);
    test::PHASED_RUN run(copies, n);
    const PHASED_SAMPLE_CONTEXT& x = run.context;
    {
      ConsoleCapture quiet;
      run_phased_samples(run.context);
      close_study_result_files(copies.first(), n, x.result_kind_switches, x.chamber_result_array,
                               x.pipe_result_array, x.reservoir_result_array, folders);
      collect_phase_results(copies.first(), x.result_kind_switches, x.chamber_result_array,
                            x.pipe_result_array, x.reservoir_result_array,
                            x.exchange_result_array, n, folders);
    }
    // Per element the 24 hours of every sample, in sample order: the saved-results file, and
    // column 1 of the swap file's records.
    const auto from_files = [&](size_t kind, int32_t e) {
      std::vector<double> text = test::file_values(test::file_of(folders[kind], "Save_Res_" + std::to_string(e) + ".txt"));
      std::vector<double> swap;
      for (const test::RECORD& r : test::swap_records(test::file_of(folders[kind], "swap_" + std::to_string(e) + ".bin"))) {
        swap.insert(swap.end(), r.column1.begin(), r.column1.end());
      }
      EXPECT_EQ(text, swap) << label << " kind " << kind << " element " << e;
      return text;
    };
    std::vector<std::vector<double>> head_files, flow_files;
    for (int32_t j = 1; j <= 4; ++j) head_files.push_back(from_files(0, j));
    for (int32_t p = 1; p <= 3; ++p) flow_files.push_back(from_files(1, p));
    const double h0 = copies.first().chamber(1).head(1);
    const double v0 = copies.first().chamber(1).volume_start(1);
    for (int32_t i = 1; i <= n; ++i) {
      const STEADY s = three_junction_steady(c, h0, {run.u(i, 1), run.u(i, 2), run.u(i, 3)});
      for (int32_t h = 1; h <= 24; ++h) {
        for (int32_t j = 1; j <= 4; ++j) {
          EXPECT_TRUE(test::close(x.chamber_result_array(h, j, i), s.heads[static_cast<size_t>(j - 1)], 1e-6, 0.0))
              << label << " sample " << i << " entry " << j << " hour " << h;
          ASSERT_EQ(head_files[static_cast<size_t>(j - 1)].size(), static_cast<size_t>(24 * n)) << label;
          EXPECT_TRUE(test::close(head_files[static_cast<size_t>(j - 1)][static_cast<size_t>(24 * (i - 1) + h - 1)],
                                  s.heads[static_cast<size_t>(j - 1)], 1e-6, 0.0))
              << label << " file, sample " << i << " entry " << j << " hour " << h;
        }
        for (int32_t p = 1; p <= 3; ++p) {
          EXPECT_TRUE(test::close(x.pipe_result_array(h, p, i), s.flows[static_cast<size_t>(p - 1)], 1e-8, 0.0))
              << label << " sample " << i << " pipe " << p << " hour " << h;
          ASSERT_EQ(flow_files[static_cast<size_t>(p - 1)].size(), static_cast<size_t>(24 * n)) << label;
          EXPECT_TRUE(test::close(flow_files[static_cast<size_t>(p - 1)][static_cast<size_t>(24 * (i - 1) + h - 1)],
                                  s.flows[static_cast<size_t>(p - 1)], 1e-8, 0.0))
              << label << " file, sample " << i << " pipe " << p << " hour " << h;
        }
      }
      for (int32_t k = 1; k <= 3; ++k) {
        EXPECT_EQ(x.exchange_result_array(1, k + 1, i), run.u(i, k)) << label;
        EXPECT_EQ(run.chamber_values.members(k + 1).values(i), run.u(i, k)) << label;
      }
      EXPECT_EQ(x.exchange_result_array(1, 1, i), 0.0) << label;
      EXPECT_TRUE(test::close(x.reservoir_result_array(1, i), v0, 1e-9, 0.0)) << label;
      // The day of the markers as the driver left them (no stable day), folded on day 1.
      EXPECT_EQ(x.days_per_sample(i), 5000) << label;
    }
    fs::current_path(test::temp_dir());
    EXPECT_EQ(run.chamber_values.members(1).count, 0) << label;
    // After the region every copy's problem is listed at its copy number.
    ASSERT_EQ(problem_list().count, threads);
    for (int32_t t = 1; t <= threads; ++t) {
      EXPECT_EQ(listed_problem(t), copies.networks(t)->optimisation_problem.get()) << label;
    }
  }
}

// The special-direct case of a single sample: a junction whose demand group bears one of the
// fixed pattern names keeps its whole demand (weight 1.0) whatever the draw gave it, in the
// solve and in the values collected for it; without the switch it takes its draw.
TEST(PhasedStudy, SpecialDirectSampleKeepsTheFixedPatternsWhole) {
  const test::MC_CASE c = test::three_junction_case();
  for (bool special : {true, false}) {
    test::MC_COPIES copies(c, 1);
    CHAMBER& j2 = copies.first().chamber(3);
    j2.exchange_names = Array1<std::string>(1);
    j2.exchange_names(1) = "Brindel_1 ";
    j2.exchange_name_count = 1;
    set_minimal_standard_state(777);
    test::PHASED_RUN run(copies, 1);
    run.context.special_direct_switch = special;
    run.context.fixed_pattern_list = Array1<std::string>(4);
    const char* names[] = {"Orlhain_1", "Brindel_1", "Vossdal_1", "Other_1"};
    for (int32_t f = 1; f <= 4; ++f) run.context.fixed_pattern_list(f) = names[f - 1];
    {
      ConsoleCapture quiet;
      run_phased_samples(run.context);
    }
    const double u2 = special ? 1.0 : run.u(1, 2);
    ASSERT_LT(run.u(1, 2), 1.0);
    EXPECT_EQ(run.chamber_values.members(3).values(1), u2) << special;
    EXPECT_EQ(run.chamber_values.members(2).values(1), run.u(1, 1)) << special;
    const STEADY st = three_junction_steady(c, copies.first().chamber(1).head(1),
                                            {run.u(1, 1), u2, run.u(1, 3)});
    for (int32_t j = 1; j <= 4; ++j) {
      EXPECT_TRUE(test::close(run.context.chamber_result_array(12, j, 1),
                              st.heads[static_cast<size_t>(j - 1)], 1e-6, 0.0))
          << special << " entry " << j;
    }
  }
}

// The files of the phase from the same draws on 1 and on 4 threads (7 samples: the last cycle
// leaves one thread without sample) are the same bytes.
TEST(PhasedStudy, OneAndFourThreadsGiveIdenticalFiles) {
  const test::MC_CASE c = test::three_junction_case();
  const int32_t n = 7;
  std::vector<std::map<std::string, std::string>> runs;
  for (int32_t threads : {1, 4}) {
    const fs::path here = test::temp_dir() / ("threads_" + std::to_string(threads));
    fs::create_directories(here);
    fs::current_path(here);
    const std::array<std::string, 4> folders = phased_result_folders("Net");
    for (const std::string& f : folders) fs::create_directories(f.substr(0, f.size() - 1));
    test::MC_COPIES copies(c, threads);
    set_minimal_standard_state(4242);
    test::PHASED_RUN run(copies, n);
    {
      ConsoleCapture quiet;
      run_phased_samples(run.context);
      const PHASED_SAMPLE_CONTEXT& x = run.context;
      close_study_result_files(copies.first(), n, x.result_kind_switches, x.chamber_result_array,
                               x.pipe_result_array, x.reservoir_result_array, folders);
      collect_phase_results(copies.first(), x.result_kind_switches, x.chamber_result_array,
                            x.pipe_result_array, x.reservoir_result_array,
                            x.exchange_result_array, n, folders);
    }
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(here)) {
      if (e.is_regular_file()) files[fs::relative(e.path(), here).string()] = test::read_file(e.path());
    }
    runs.push_back(files);
  }
  fs::current_path(test::temp_dir());
  // Three saved-results kinds and four swap-file kinds over 4 entries, 3 pipes, 1 reservoir.
  EXPECT_EQ(runs[0].size(), 2u * (4 + 3 + 1) + 4u);
  EXPECT_EQ(runs[0], runs[1]);
  // Each saved-results file of an entry holds 24 lines per sample.
  const std::string& heads = runs[0].at("NetMemory_Directory/Save_Res_2.txt");
  EXPECT_EQ(std::count(heads.begin(), heads.end(), '\n'), 24 * n);
}

// A run time that declines to start the region's threads (no active level left) gives the
// body a team of one: every sample is solved on the first copy, with its own draws.
TEST(PhasedStudy, ATeamOfOneThreadRunsEverySampleOnTheFirstCopy) {
  const test::MC_CASE c = test::three_junction_case();
  test::MC_COPIES copies(c, 3);
  set_minimal_standard_state(777);
  test::PHASED_RUN run(copies, 4);
  const int levels = omp_get_max_active_levels();
  omp_set_max_active_levels(0);
  {
    ConsoleCapture quiet;
    EXPECT_NO_THROW(run_phased_samples(run.context));
  }
  omp_set_max_active_levels(levels);
  const double h0 = copies.first().chamber(1).head(1);
  for (int32_t i = 1; i <= 4; ++i) {
    const STEADY s = three_junction_steady(c, h0, {run.u(i, 1), run.u(i, 2), run.u(i, 3)});
    for (int32_t j = 1; j <= 4; ++j) {
      EXPECT_TRUE(test::close(run.context.chamber_result_array(7, j, i),
                              s.heads[static_cast<size_t>(j - 1)], 1e-6, 0.0))
          << "sample " << i << " entry " << j;
    }
  }
}

// Whatever linear solver the context was handed, the samples solve with "ma57" and leave it
// there; a run without sample leaves the context as it was.
TEST(PhasedStudy, SamplesStoreTheirLinearSolverInTheContext) {
  const test::MC_CASE c = test::single_junction_case();
  for (const auto& [threads, n, expected] :
       {std::tuple{1, 1, "ma57"}, std::tuple{2, 3, "ma57"}, std::tuple{2, 0, "mumps"}}) {
    test::MC_COPIES copies(c, threads);
    set_minimal_standard_state(777);
    test::PHASED_RUN run(copies, n);
    run.context.linear_solver = "mumps";
    {
      ConsoleCapture quiet;
      run_phased_samples(run.context);
    }
    EXPECT_EQ(run.context.linear_solver, expected) << threads << " threads, " << n << " samples";
  }
}

// Each sample's solve is placed with its first hour under way: with the hourly switch on or
// off, over one day or two, every evaluation of the program has hour r read and write row r
// of the element series, the last hour included. The rows of every evaluation are recorded, a
// repeat of the previous evaluation's rows left out.
TEST(PhasedStudy, EveryHourOfASampleIsSolvedOnItsOwnRow) {
  for (const auto& [hourly, hours] :
       {std::pair{true, 24}, std::pair{false, 24}, std::pair{false, 48}}) {
    const std::string label = (hourly ? "hourly, " : "") + std::to_string(hours) + " hours";
    test::MC_CASE c = test::single_junction_case();
    c.network.periods = hours;
    test::MC_COPIES copies(c, 1);
    set_minimal_standard_state(777);
    test::PHASED_RUN run(copies, 2, hourly);
    test::HORIZON_ROW_RECORDER recorder;
    const std::vector<std::vector<int32_t>>& rows = recorder.rows;
    {
      ConsoleCapture quiet;
      run_phased_samples(run.context);
    }
    std::vector<int32_t> own(static_cast<size_t>(hours));
    for (int32_t r = 1; r <= hours; ++r) own[size_t(r - 1)] = r;
    EXPECT_EQ(rows, std::vector<std::vector<int32_t>>{own}) << label;
  }
}

TEST(PhasedStudy, NoSampleRunsNothingOnAnyThreadCount) {
  const test::MC_CASE c = test::single_junction_case();
  test::MC_COPIES copies(c, 3);
  test::PHASED_RUN run(copies, 0);
  ConsoleCapture console;
  run_phased_samples(run.context);
  EXPECT_EQ(console.text(), "");
  EXPECT_EQ(problem_list().count, 3);
}

// A reservoir that drains over a horizon of two days: the sample folds onto the day it
// chooses. A positive load time without a period start folds onto the last day; a marker of 1
// without load time onto the first. Hours 1 to 24 of every history become the chosen day of
// the solved histories and every other day repeats them; the reservoir's start volume is its
// volume at the end of the day before (hour 24 for the first day). The console line and the
// sample's day show the day as chosen: 0 for the load time without period start, 5000 for the
// marker of no stable day.
TEST(PhasedStudyFold, FoldsOntoTheChosenDayOfTheSolvedHistories) {
  test::MC_CASE c = test::three_junction_case();
  c.network.stores = {{0.0, 60.0, 1000.0, 100.0, false}};
  c.network.periods = 48;
  struct CASE {
    double load_time;
    int32_t marker;
    int32_t shown;
    int32_t day;
  };
  for (const CASE& k : {CASE{86400.0, 5000, 0, 2}, CASE{0.0, 1, 1, 1}, CASE{0.0, 5000, 5000, 2}}) {
    const std::string label = "load time " + std::to_string(k.load_time) + ", marker " +
                              std::to_string(k.marker);
    // The reference: the same draw solved on its own copy, histories kept as solved.
    test::MC_COPIES reference(c, 1);
    set_minimal_standard_state(99);
    test::PHASED_RUN ref_run(reference, 1, false);
    NETWORK_BERNOULLI& r = reference.first();
    int32_t at = ref_run.context.sample_index_map(1);
    draw_random_demand_sample(r, 1, 1, at, ref_run.context.sample_record, false);
    {
      ConsoleCapture quiet;
      solve_copy_problem(r, false);
    }
    ASSERT_TRUE(solve_succeeded(r.optimisation_problem->status)) << label << " status " << r.optimisation_problem->status;

    test::MC_COPIES copies(c, 1);
    set_minimal_standard_state(99);
    test::PHASED_RUN run(copies, 1, false);
    run.context.load_time = k.load_time;
    run.context.reservoir_markers.fill(k.marker);
    ConsoleCapture console;
    run_phased_samples(run.context);
    EXPECT_EQ(run.context.days_per_sample(1), k.shown) << label;
    // The chosen day, besides the optimiser wrapper's WARNING on the linear solver.
    std::istringstream lines(console.text());
    std::string days, line;
    while (std::getline(lines, line)) {
      if (line.rfind(" WARNING", 0) != 0) days += line + "\n";
    }
    EXPECT_EQ(days, format_integer(k.shown, 12) + "\n") << label;
    const int32_t base = 24 * (k.day - 1);
    const NETWORK_BERNOULLI& w = copies.first();
    // The days differ: the reservoir drains.
    EXPECT_GT(std::abs(r.chamber(1).volume(48) - r.chamber(1).volume(24)), 1.0) << label;
    for (int32_t h = 1; h <= 24; ++h) {
      for (int32_t j = 1; j <= 4; ++j) {
        const double solved = r.chamber(j).head(base + h);
        EXPECT_TRUE(test::close(run.context.chamber_result_array(h, j, 1), solved, 1e-7, 0.0))
            << label << " entry " << j << " hour " << h;
        EXPECT_EQ(w.chamber_slots(j)->head(24 + h), w.chamber_slots(j)->head(h)) << label;
      }
      for (int32_t p = 1; p <= 3; ++p) {
        EXPECT_TRUE(test::close(run.context.pipe_result_array(h, p, 1), r.pipes(p).discharge(base + h), 1e-9, 0.0))
            << label << " pipe " << p << " hour " << h;
      }
    }
    const double before = r.chamber(1).volume(k.day == 1 ? 24 : base);
    EXPECT_TRUE(test::close(run.context.reservoir_result_array(1, 1), before, 1e-6, 0.0)) << label;
  }
}

// The stability check of a sample looks at the days up to the day the markers gave it: with
// every marker at 1 no day is compared and the sample's day is 5000 (no stable day), folded on
// the last day; with markers at 2 the first day's end is compared, and a threshold no change
// reaches makes day 2 stable.
TEST(PhasedStudyFold, StabilityCheckLooksAtTheDaysUpToTheSamplesDay) {
  test::MC_CASE c = test::three_junction_case();
  c.network.stores = {{0.0, 60.0, 1000.0, 100.0, false}};
  c.network.periods = 48;
  for (const auto& [marker, day] : {std::pair{1, 5000}, std::pair{2, 2}}) {
    test::MC_COPIES copies(c, 1);
    set_minimal_standard_state(99);
    test::PHASED_RUN run(copies, 1, false);
    run.context.verification_load_time = 1;
    run.context.acceptance_threshold = 1e9;
    run.context.reservoir_markers.fill(marker);
    ConsoleCapture quiet;
    run_phased_samples(run.context);
    EXPECT_EQ(run.context.days_per_sample(1), day) << "markers " << marker;
    EXPECT_EQ(run.context.reservoir_markers(1), day) << "markers " << marker;
  }
}

// The stability check: the first day whose end differs from the day before by less than the
// threshold (strictly); 5000 when none does.
TEST(PhasedStudyFold, StabilityCheckMarksTheFirstStableDay) {
  const test::MC_CASE c = test::single_junction_case();
  test::MC_CASE longer = c;
  longer.network.periods = 96;
  test::MC_COPIES copies(longer, 1);
  NETWORK_BERNOULLI& w = copies.first();
  Array1<double>& h = w.chamber(1).head;
  for (int32_t d = 1; d <= 4; ++d) h(24 * d) = 10.0 + (d >= 3 ? 0.5 : 2.0 * d);
  // Ends of days 1 to 4: 12, 14, 10.5, 10.5: day 4 is the first whose end moved by less.
  Array1<int32_t> markers(1);
  EXPECT_EQ(check_reservoir_stability(w, 0.1, 4, markers), 4);
  EXPECT_EQ(markers(1), 4);
  // A difference equal to the threshold is not stable.
  EXPECT_EQ(check_reservoir_stability(w, 2.0, 4, markers), 4);
  EXPECT_EQ(check_reservoir_stability(w, 2.0 + 1e-9, 4, markers), 2);
  EXPECT_EQ(check_reservoir_stability(w, 0.1, 3, markers), 5000);
  // A sample's day before day 2 (none without reservoir) compares no day.
  for (int32_t day : {1, 0, std::numeric_limits<int32_t>::min()}) {
    EXPECT_EQ(check_reservoir_stability(w, 1e9, day, markers), 5000) << day;
  }
}

}  // namespace
}  // namespace nolt
