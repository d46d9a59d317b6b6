#include "network_studies/statistics/standard_resolution.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/spill/chamber_spill.hpp"
#include "network_studies/statistics/study_fixture.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// N = 8 on one and on four threads of the same copies and share sample: the same matrix bit
// for bit (every configuration starts from the same prepared state, so no tolerance is
// needed), the index array advanced by 8 s, and the spill files of strategy 1 read back into
// the matrix. The runs share one fixture: each fixture draws its own share sample.
TEST(StandardResolution, ThreadCountChangesNoResultAndSpillFilesReadBack) {
  constexpr int32_t n = 8;
  test::STUDY_FIXTURE one(test::temp_dir() / "one", 4, n);
  STUDY_INDEX_ARRAY index = test::STUDY_FIXTURE::start_index();
  const Array2<double> serial = one.solve(1, n, index, 1);
  const STUDY_INDEX_ARRAY start = test::STUDY_FIXTURE::start_index();
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(index[i], start[i] + 8 * 6);
  const int32_t reservoirs = one.copies.copy(1).plain_chamber_count;
  ASSERT_EQ(serial.size(1), reservoirs);
  ASSERT_EQ(serial.size(2), n);
  for (int32_t q = 1; q <= reservoirs; ++q) {
    for (int32_t k = 1; k <= n; ++k) EXPECT_GE(serial(q, k), 0.0);
  }
  // Each configuration's shares reach the base demands of the junctions' exchange links.
  const NETWORK_BERNOULLI& copy = one.copies.copy(1);
  double shares = 0.0;
  for (int32_t j = copy.plain_chamber_count + 1; j <= copy.chamber_count; ++j) {
    const CHAMBER& c = *copy.chamber_slots(j);
    for (int32_t k = 1; k <= c.link_count; ++k) shares += c.exchange_base(k);
  }
  EXPECT_TRUE(test::close(shares, copy.chamber_count - copy.plain_chamber_count, 1e-12, 0.0));
  const auto reread = [&] {
    Array2<double> saved;
    ConsoleCapture quiet;
    read_saved_chamber_results(one.copies.copy(1), saved, test::STUDY_FIXTURE::method, n);
    return saved;
  };
  EXPECT_TRUE(test::all_close(reread(), serial, 0.0, 0.0));

  // Four threads on the same copies: each configuration starts from its copy's prepared state,
  // whatever its copy solved before, and record k of the spill files is still configuration k
  // however the threads finish.
  STUDY_INDEX_ARRAY again = test::STUDY_FIXTURE::start_index();
  const Array2<double> parallel = one.solve(4, n, again, 1);
  EXPECT_EQ(again, index);
  EXPECT_TRUE(test::all_close(parallel, serial, 0.0, 0.0));
  EXPECT_TRUE(test::all_close(reread(), serial, 0.0, 0.0));
}

// The reservoirs lose the water that the junctions' demands of the last configuration take:
// each hour's demand is share x customers x hourly withdrawal x time step, summed over every
// exchange link of every junction (the junctions store nothing). The solve is carried over by
// the 24 hours it stored, its states and the demands they come from turned together by one
// hour: the drop of the reservoirs' total volume from hour t - 1 to hour t is the demand the
// junctions now read at hour t (t = 2 to 23), and the last hour holds the state after the old
// first hour: one hour's demand (the new first) above hour 1, the demands of hours 1 to 23
// above hour 23. Each configuration starts from the demands the copy was prepared with: after any
// number of configurations the demands are those turned by one hour.
TEST(StandardResolution, ReservoirsLoseTheDemandVolumeOfTheConfiguration) {
  constexpr int32_t n = 2;
  test::STUDY_FIXTURE f(test::temp_dir() / "balance", 1, n);
  const NETWORK_BERNOULLI& copy = f.copies.copy(1);
  const auto reservoir_volumes = [&] {
    std::vector<Array1<double>> volumes;
    for (int32_t q = 1; q <= copy.plain_chamber_count; ++q) {
      volumes.push_back(copy.chamber_slots(q)->volume);
    }
    return volumes;
  };
  const int32_t steps = copy.used_step_count;
  ASSERT_EQ(steps, 24);
  // The demand volume of every hour that the junctions' exchange links read.
  const auto hourly_demands = [&] {
    std::vector<double> demands;
    for (int32_t t = 1; t <= steps; ++t) {
      double demand = 0.0;
      for (int32_t j = copy.plain_chamber_count + 1; j <= copy.chamber_count; ++j) {
        const CHAMBER& c = *copy.chamber_slots(j);
        int32_t exchange = 0;
        for (int32_t k = 1; k <= c.link_count; ++k) {
          if (c.pipes(k) != nullptr || c.pumps(k) != nullptr) continue;
          ++exchange;
          const double* m = c.link_values(k, t);
          if (m == nullptr) {
            ADD_FAILURE() << c.name << " " << k;
            continue;
          }
          demand -= c.link_sign(k) * c.exchange_base(k) * c.exchange_factor(exchange) * *m *
                    copy.time_step;
        }
      }
      demands.push_back(demand);
    }
    return demands;
  };
  // What every exchange link reads at each hour (the withdrawal per customer), link by link.
  const auto link_readings = [&] {
    std::vector<std::vector<double>> readings;
    for (int32_t j = copy.plain_chamber_count + 1; j <= copy.chamber_count; ++j) {
      const CHAMBER& c = *copy.chamber_slots(j);
      for (int32_t k = 1; k <= c.link_count; ++k) {
        if (c.pipes(k) != nullptr || c.pumps(k) != nullptr) continue;
        std::vector<double>& hours = readings.emplace_back();
        for (int32_t t = 1; t <= steps; ++t) {
          const double* m = c.link_values(k, t);
          hours.push_back(m != nullptr ? *m : std::nan(""));
        }
      }
    }
    return readings;
  };
  std::vector<std::vector<double>> turned = link_readings();
  for (std::vector<double>& hours : turned) {
    std::rotate(hours.begin(), hours.begin() + 1, hours.end());
  }
  STUDY_INDEX_ARRAY first = test::STUDY_FIXTURE::start_index();
  const Array2<double> alone = f.solve(1, 1, first, 0);
  const std::vector<Array1<double>> first_volumes = reservoir_volumes();
  const std::vector<double> after_one = hourly_demands();
  STUDY_INDEX_ARRAY index = test::STUDY_FIXTURE::start_index();
  const Array2<double> results = f.solve(1, n, index, 0);
  EXPECT_EQ(link_readings(), turned);
  const std::vector<double> demands = hourly_demands();
  for (int32_t t = 1; t <= steps; ++t) EXPECT_GT(demands[static_cast<size_t>(t - 1)], 0.0) << t;
  const auto total = [&](int32_t t) {
    double v = 0.0;
    for (int32_t q = 1; q <= copy.plain_chamber_count; ++q) v += copy.chamber_slots(q)->volume(t);
    return v;
  };
  for (int32_t t = 2; t < steps; ++t) {
    const double drop = total(t - 1) - total(t);
    EXPECT_TRUE(test::close(drop, demands[static_cast<size_t>(t - 1)], 0.0, 1e-9)) << t;
  }
  EXPECT_TRUE(test::close(total(steps) - total(1), demands.front(), 0.0, 1e-9));
  double others = 0.0;
  for (int32_t t = 1; t < steps; ++t) others += demands[static_cast<size_t>(t - 1)];
  EXPECT_TRUE(test::close(total(steps) - total(steps - 1), others, 0.0, 1e-9));
  for (int32_t q = 1; q <= copy.plain_chamber_count; ++q) EXPECT_GT(results(q, n), 0.0) << q;

  // Configuration 1 solved again, after the copy solved configurations 1 and 2 and was left
  // in the middle of a time-stepped run (its seventh step next), leaves the hourly states it
  // left when the copy solved it first: it starts from the copy's prepared state.
  f.copies.copy(1).optimisation_solve_counter = 7;
  STUDY_INDEX_ARRAY again = test::STUDY_FIXTURE::start_index();
  const Array2<double> later = f.solve(1, 1, again, 0);
  const std::vector<Array1<double>> later_volumes = reservoir_volumes();
  for (int32_t q = 1; q <= copy.plain_chamber_count; ++q) {
    EXPECT_EQ(alone(q, 1), results(q, 1)) << q;
    EXPECT_EQ(later(q, 1), results(q, 1)) << q;
    const auto i = static_cast<size_t>(q - 1);
    EXPECT_TRUE(test::all_close(later_volumes[i], first_volumes[i], 0.0, 0.0)) << q;
  }
  EXPECT_EQ(link_readings(), turned);
  EXPECT_EQ(hourly_demands(), after_one);
}

// A step of 1e10 s (some 300 years) empties the reservoirs and a configuration solved on a
// copy with that step ends as an infeasible problem (status 2), whose state is no result. With
// two threads and the second copy on that step, configurations 3 and 4 fail and 1 and 2 solve:
// the failures are counted in one warning, flagged 0 in the spill files and in the solved
// flags (read back the same), and the columns of the configurations that solved are those of
// a run in which nothing fails, bit for bit.
TEST(StandardResolution, ConfigurationsThatDoNotSolveAreFlaggedAndCounted) {
  struct CASE {
    std::vector<double> steps;  // per copy
    std::vector<char> solved;
    const char* warning;  // none when empty
  } cases[] = {
      {{3600.0}, {1, 1, 1, 1}, ""},
      {{3600.0, 3600.0}, {1, 1, 1, 1}, ""},
      {{1e10}, {0, 0, 0, 0},
       " WARNING: 4 of 4 configurations did not solve (configuration 1 first, with solver"
       " status 2): their chamber values are left out of the statistics\n"},
      {{3600.0, 1e10}, {1, 1, 0, 0},
       " WARNING: 2 of 4 configurations did not solve (configuration 3 first, with solver"
       " status 2): their chamber values are left out of the statistics\n"},
  };
  constexpr int32_t n = 4;
  Array2<double> sound;
  SAMPLE points;  // one share sample for every case: each fixture draws its own
  for (const CASE& c : cases) {
    const auto threads = static_cast<int32_t>(c.steps.size());
    SCOPED_TRACE(testing::Message() << c.steps.back() << " s on " << threads << " threads");
    test::STUDY_FIXTURE f(test::temp_dir() / "unsolved", threads, n);
    if (points.n_values == 0) points = f.points;
    f.points = points;
    for (int32_t t = 1; t <= threads; ++t) {
      f.copies.copy(t).time_step = c.steps[static_cast<size_t>(t - 1)];
    }
    STUDY_INDEX_ARRAY index = test::STUDY_FIXTURE::start_index();
    Array2<double> results;
    std::vector<char> solved;
    ConsoleCapture console;
    standard_resolution(f.copies, threads, n, f.points, f.weights, index, f.pipe_starts,
                        f.node_starts, f.first_states, f.names, f.values, "mumps", results,
                        test::STUDY_FIXTURE::method, 1, &solved);
    const std::string text = console.text();
    if (*c.warning == 0) {
      EXPECT_EQ(text.find("WARNING"), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find(c.warning), std::string::npos) << text;
      EXPECT_EQ(text.find("WARNING"), text.rfind("WARNING")) << text;
    }
    EXPECT_EQ(solved, c.solved);
    Array2<double> saved;
    std::vector<char> reread;
    read_saved_chamber_results(f.copies.copy(1), saved, test::STUDY_FIXTURE::method, n, &reread);
    EXPECT_EQ(reread, c.solved);
    EXPECT_TRUE(test::all_close(saved, results, 0.0, 0.0));
    ASSERT_EQ(results.size(2), n);
    if (sound.size() == 0) sound = results;
    const std::vector<int32_t> kept = solved_configurations(n, &solved);
    const Array2<double> columns = solved_columns(results, kept);
    for (size_t j = 0; j < kept.size(); ++j) {
      for (int32_t q = 1; q <= results.size(1); ++q) {
        EXPECT_EQ(columns(q, static_cast<int32_t>(j) + 1), sound(q, kept[j])) << q << " " << kept[j];
      }
    }
  }
}

TEST(StandardResolution, NoConfigurationWritesEmptySpillFiles) {
  test::STUDY_FIXTURE f(test::temp_dir() / "empty", 1, 1);
  STUDY_INDEX_ARRAY index = test::STUDY_FIXTURE::start_index();
  const Array2<double> results = f.solve(1, 0, index, 1);
  EXPECT_EQ(results.size(2), 0);
  EXPECT_EQ(index[0], 1);
  NETWORK_BERNOULLI& first = f.copies.copy(1);
  for (int32_t q = 1; q <= first.plain_chamber_count; ++q) {
    std::string file =
        chamber_spill_file_name(study_network_name(first), test::STUDY_FIXTURE::method, 0, q);
    for (char& c : file) {
      if (c == '\\') c = '/';
    }
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(fs::file_size(file), 0u);
  }
}

// Fewer than 24 used steps leave no day for the statistics; too few copies for the threads.
TEST(StandardResolution, ShortHorizonsAndMissingCopiesStop) {
  test::STUDY_FIXTURE f(test::temp_dir() / "short", 1, 2);
  STUDY_INDEX_ARRAY index = test::STUDY_FIXTURE::start_index();
  f.copies.copy(1).used_step_count = 23;
  {
    std::string message;
    try {
      f.solve(1, 2, index, 0);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& stop) {
      message = stop.what();
    }
    // The stop names the network's key that gives the steps.
    EXPECT_NE(message.find("the network has 23 (\"Number of time used steps\" of group "
                           "\"Time\" of its parameter file)"),
              std::string::npos)
        << message;
  }
  f.copies.copy(1).used_step_count = 24;
  EXPECT_THROW(f.solve(2, 2, index, 0), ProcessStop);
}

// A stop inside the parallel loop (here: configurations beyond the share sample) reaches the
// caller as a stop, whatever thread met it.
TEST(StandardResolution, StopInsideTheLoopReachesTheCaller) {
  test::STUDY_FIXTURE f(test::temp_dir() / "beyond", 2, 2);
  STUDY_INDEX_ARRAY index = test::STUDY_FIXTURE::start_index();
  EXPECT_THROW(f.solve(2, 6, index, 0), ProcessStop);
  EXPECT_EQ(index, test::STUDY_FIXTURE::start_index());
}

// A third column of the exchange table `name`: rows 2 .. N repeat row 1.
void mark_repeats_of_first_row(NETWORK_BERNOULLI& network, std::string_view name) {
  for (TABULAR_VALUES* t : network.exchange_series) {
    if (t == nullptr || !network_names_match(t->name, name)) continue;
    Array2<double> kept = t->values;
    t->values.allocate(kept.size(1), 3);
    for (int32_t r = 1; r <= kept.size(1); ++r) {
      for (int32_t c = 1; c <= 2; ++c) t->values(r, c) = kept(r, c);
      t->values(r, 3) = r == 1 ? 1.0 : -1.0;
    }
    t->column_count = 3;
    return;
  }
  nolt::stop("The fixture network has no exchange " + std::string(name));
}

// The exchange tables a junction draws on have their repeated rows filled after each
// configuration's carry-over: the copy keeps row 1's value on every row marked as its repeat.
TEST(StandardResolution, RepeatedExchangeRowsAreFilledAfterTheSolve) {
  test::STUDY_FIXTURE f(test::temp_dir() / "repeats", 1, 1);
  NETWORK_BERNOULLI& copy = f.copies.copy(1);
  // The first table that the first junction draws on.
  const CHAMBER& junction = copy.chamber(copy.plain_chamber_count + 1);
  std::string name;
  for (int64_t j = 1; j <= junction.exchange_name_count && name.empty(); ++j) {
    if (junction.exchange_factor(j) > 0.0) name = junction.exchange_names(j);
  }
  ASSERT_FALSE(name.empty());
  mark_repeats_of_first_row(copy, name);
  const auto table = [&]() -> const TABULAR_VALUES& {
    for (TABULAR_VALUES* t : copy.exchange_series) {
      if (t != nullptr && network_names_match(t->name, name)) return *t;
    }
    nolt::stop("no table");
  };
  const int32_t steps = copy.used_step_count;
  ASSERT_GE(table().values.size(1), steps);
  STUDY_INDEX_ARRAY index = test::STUDY_FIXTURE::start_index();
  f.solve(1, 1, index, 0);
  const TABULAR_VALUES& t = table();
  ASSERT_EQ(t.values.size(2), 3);
  for (int32_t r = 2; r <= steps; ++r) EXPECT_EQ(t.values(r, 2), t.values(1, 2)) << "row " << r;
}

TEST(StandardResolution, DrawStepOfTheSamplingMethods) {
  EXPECT_EQ(share_draw_step(1), 11);
  EXPECT_EQ(share_draw_step(3), 6);
  EXPECT_EQ(share_draw_step(5), 6);
  EXPECT_EQ(share_draw_step(0), 0);
  EXPECT_EQ(share_draw_step(-1), 0);
}

}  // namespace
}  // namespace nolt
