// The large synthetic network test end to end: a network folder written by export_pipe_network,
// a study parameter file, the stored results of an earlier run (the reservoirs' starting volumes
// of every sample, as text files in a stored sample order or as the result lists' binary spill
// files), the driver's full run on two threads, and its day statistics files read back.
//
// Reservoirs "Orlhain", "Brindel" and "Vossdal" joined by a tree of Hazen-Williams pipes
// through four junctions. The folder carries no exchange of any junction or reservoir (the
// import attaches none), so the reservoirs' water is conserved: whatever the flows between
// them, their mean levels over a day sum to their starting volumes over their area.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "launcher/results/extracted_results.hpp"
#include "network/connections/connections.hpp"
#include "network/equations/equations.hpp"
#include "network/export/network_export.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "network_studies/synthetic_tests/big_network_stores.hpp"
#include "network_studies/synthetic_tests/big_network_test.hpp"
#include "network_studies/synthetic_tests/network_variant_names.hpp"
#include "network_studies/synthetic_tests/simulation_bookkeeping.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

struct NODE {
  const char* name;
  double x, y, z;
};

// Reservoirs first (bottoms at 100 m), then the junctions at 40 m.
const std::vector<NODE> nodes{{"Orlhain", 0, 0, 100},   {"Brindel", 1000, 0, 100},
                              {"Vossdal", 2000, 0, 100}, {"J1", 500, 300, 40},
                              {"J2", 1500, 300, 40},     {"J3", 500, 700, 40},
                              {"J4", 1500, 700, 40}};
const std::vector<std::pair<int32_t, int32_t>> pipe_ends{{1, 4}, {4, 2}, {2, 5},
                                                         {5, 3}, {4, 6}, {5, 7}};
constexpr int32_t steps = 24;
constexpr int32_t chamber_count = 7, pipe_count = 6, storage_count = 3;

double pipe_length(int32_t p) {
  const NODE& a = nodes[size_t(pipe_ends[size_t(p - 1)].first - 1)];
  const NODE& b = nodes[size_t(pipe_ends[size_t(p - 1)].second - 1)];
  return std::hypot(a.x - b.x, a.y - b.y);
}

// The network in memory, written to `folder` with its run settings; its one exchange table,
// which each sample rebuilds, feeds no chamber.
void write_network_folder(const fs::path& folder) {
  install_network_equations();
  NETWORK_BERNOULLI net;
  TABULAR_VALUES pattern;
  std::vector<int32_t> degree(nodes.size() + 1, 0);
  for (const auto& [a, b] : pipe_ends) ++degree[size_t(a)], ++degree[size_t(b)];
  net.reset_network_lists();
  net.used_step_count = steps;
  net.step_count = steps;
  net.time_step = 3600.0;
  net.allocate_network_elements(3, 0, pipe_count, 0, 0, 0, chamber_count - 3);
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    const NODE& n = nodes[size_t(k - 1)];
    CHAMBER& c = net.chamber(k);
    c.chamber_number = k;
    c.initialise_chamber(degree[size_t(k)] + 2, VERTEX{n.x, n.y, n.z}, false, 0.0, std::nullopt,
                         std::nullopt, std::nullopt, std::string(n.name));
    c.load_chamber_initial_state(k <= 3 ? 1.0 : 0.0);
    if (k > 3) c.head.fill(n.z + 70.0);
  }
  for (int32_t i = 1; i <= net.pipe_count; ++i) {
    PIPE& p = net.pipes(i);
    CHAMBER& a = net.chamber(pipe_ends[size_t(i - 1)].first);
    CHAMBER& b = net.chamber(pipe_ends[size_t(i - 1)].second);
    p.initialise_pipe(0.2, pipe_length(i), 120.0, 0.0, 0.0, net.fluid, a.position, b.position, 8);
    p.name = "P" + std::to_string(i);
    p.element_number = i;
    p.connect_pipe_to_chambers(a, b);
  }
  pattern.allocate_tabular_values(steps + 1, 2);
  for (int32_t r = 1; r <= steps + 1; ++r) {
    pattern.values(r, 1) = 3600.0 * (r - 1);
    pattern.values(r, 2) = 0.0;
  }
  pattern.name = "Pat_1";
  pattern.tag = 1;
  test::give_network_one_exchange(net, pattern);
  ConsoleCapture quiet;
  fs::create_directories(folder);
  export_pipe_network(net, folder.string() + "/", 0, true);
  test::write_file(folder / "General_Network.param",
                   "Time :\nMaximum time\t86400\t\nTime step\t3600\t\n"
                   "Maximum time step allowed\t3600\t\nType of time network evaluation\t24\t\n"
                   "Number of time used steps\t24\t\nNumber of time save steps\t1\t\n");
}

// The hourly tables of the study: block 1's first field, the first reserved group's hourly
// value (m3/s), which exchange 1 takes; every other field 0.
void write_pattern_file(const fs::path& file, double hourly) {
  std::ostringstream s;
  char field[16];
  std::snprintf(field, sizeof field, "%12.4f", hourly * 3600.0);
  for (int32_t b = 1; b <= 4; ++b) {
    s << "Block " << b << "\n";
    for (int32_t h = 1; h <= 24; ++h) {
      s << (b == 1 ? std::string(field) : std::string("      0.0000")) << "      0.0000"
        << "      0.0000" << "      0.0000" << "\n";
    }
  }
  test::write_file(file, s.str());
}

// The binary day statistics of one element: (sample, mean, deviation) per record.
struct DAY_RECORD {
  int32_t sample;
  double mean, deviation;
};
std::vector<DAY_RECORD> read_day_records(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<DAY_RECORD> v;
  for (DAY_RECORD r{}; in.read(reinterpret_cast<char*>(&r.sample), 4) &&
                       in.read(reinterpret_cast<char*>(&r.mean), 8) &&
                       in.read(reinterpret_cast<char*>(&r.deviation), 8);) {
    v.push_back(r);
  }
  return v;
}
std::vector<double> read_doubles(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<double> v;
  for (double x = 0.0; in.read(reinterpret_cast<char*>(&x), 8);) v.push_back(x);
  return v;
}

constexpr int32_t samples = 7, code = 4;
double start_volume(int32_t i, int32_t s) { return 100.0 + 10.0 * s + 7.0 * i; }

// One binary spill-file record of a stored result per sample s = 1..count, in that order:
// `rows` rows holding value(s, r) in column 1 and 0 in column 2.
template <class Value>
std::string spill_records_of(int32_t count, int32_t rows, Value value) {
  std::string bytes;
  for (int32_t s = 1; s <= count; ++s) {
    EXTRACTED_RESULT r;
    r.identifier = s;
    r.has_values = true;
    r.nb_values = rows;
    r.values.allocate(rows, 2);
    for (int32_t h = 1; h <= rows; ++h) {
      r.values(h, 1) = value(s, h);
      r.values(h, 2) = 0.0;
    }
    bytes += encode_extracted_result(r);
  }
  return bytes;
}

// One row a sample: the starting volume of storage chamber i.
std::string spill_records(int32_t i, int32_t count) {
  return spill_records_of(count, 1, [i](int32_t s, int32_t) { return start_volume(i, s); });
}

// Hour r of sample s stored for element i of a kind: c + 1 and c - 1 by turns around
// c = 10 i + s, so that the day's mean is c and its population deviation 1.
double stored_hour(int32_t i, int32_t s, int32_t r) {
  return 10.0 * i + s + (r % 2 == 1 ? 1.0 : -1.0);
}
// The 24 stored hours of every sample, `shift` added to each.
std::string hourly_spill_records(int32_t i, int32_t count, double shift = 0.0) {
  return spill_records_of(count, 24, [i, shift](int32_t s, int32_t h) {
    return stored_hour(i, s, h) + shift;
  });
}

// The folders of a full run in the working folder: the network, its patterns, the export
// folder, the study's parameters and the stored results of an earlier run. With
// save_disk_mode 2 or more these are text files read in a stored sample order; below 2 the
// binary spill files of the result lists (storage chamber `short_chamber`, when given, holds one
// sample less than the others).
void write_study_folders(int32_t save_disk_mode, int32_t short_chamber = 0,
                         const std::string& more_keys = "") {
  write_network_folder(list_extraction_names(code));
  write_pattern_file("patterns.txt", 1e-3);
  fs::create_directories("export");
  for (const char* sub : {"Memory_Directory", "Memory_Directory_Pipe", "Mem_Dir_Prev_Chmbrs"}) {
    fs::create_directories(fs::path("stored") / sub);
  }
  if (save_disk_mode >= 2) {
    // The sample order, the result files the run opens for reading, and the reservoirs'
    // starting volumes of each sample in that order.
    const std::vector<int32_t> order{3, 7, 1, 6, 2, 5, 4};
    std::ostringstream o;
    for (int32_t s : order) o << s << "\n";
    test::write_file("stored/OrderSimul_7.txt", o.str());
    for (int32_t i = 1; i <= chamber_count; ++i) {
      test::write_file("stored/Memory_Directory/Save_Res_" + std::to_string(i) + ".txt", "");
    }
    for (int32_t i = 1; i <= pipe_count; ++i) {
      test::write_file("stored/Memory_Directory_Pipe/Save_Res_" + std::to_string(i) + ".txt", "");
    }
    for (int32_t i = 1; i <= storage_count; ++i) {
      std::ostringstream v;
      v.precision(17);
      for (int32_t s : order) v << start_volume(i, s) << "\n";
      test::write_file("stored/Mem_Dir_Prev_Chmbrs/Save_Res_" + std::to_string(i) + ".txt",
                       v.str());
    }
  } else {
    for (int32_t i = 1; i <= chamber_count; ++i) {
      test::write_file("stored/Memory_Directory/swap_" + std::to_string(i) + ".bin",
                       hourly_spill_records(i, samples));
    }
    for (int32_t i = 1; i <= pipe_count; ++i) {
      test::write_file("stored/Memory_Directory_Pipe/swap_" + std::to_string(i) + ".bin",
                       hourly_spill_records(i, samples));
    }
    for (int32_t i = 1; i <= storage_count; ++i) {
      test::write_file("stored/Mem_Dir_Prev_Chmbrs/swap_" + std::to_string(i) + ".bin",
                       spill_records(i, i == short_chamber ? samples - 1 : samples));
    }
  }
  test::write_file("study.param",
                   "General :\nNew Raphson methodology\t1\t\nMultiple threads option\t1\t\n"
                   "Direct save on memory\t0\t\nTxt or bin file to save results\t1\t\n"
                   "Export directory for results\texport\\\t\n"
                   "Evaluation with hours or days (0 or 1) for comparison study\t0\t\n" +
                       more_keys);
}

// The driver's full run of the study in the working folder on two threads.
void run_driver(int32_t save_disk_mode, int32_t network_code = code) {
  DYNAMIC_LIST_OF_GROUP params;
  params.init_parameter_groups();
  params.read_parameters_from_file("study.param");
  Array1<int32_t> set_sizes(1), codes(1);
  set_sizes(1) = samples;
  codes(1) = network_code;
  Array1<DYNAMIC_LIST_OF_DOUBLE> value_lists(1);
  value_lists(1).init_list_of_double();
  std::array<std::string, 2> pattern_files{"patterns.txt", "X"};
  // The group factors of the exchange rebuild, one per sample.
  Array3<double> loop_setting(samples, 4, 1);
  loop_setting.fill(0.0);
  for (int32_t s = 1; s <= samples; ++s) loop_setting(s, 1, 1) = 1.0 + 0.1 * s;
  Array1<std::string> chamber_names(chamber_count), pipe_names(pipe_count);
  for (int32_t k = 1; k <= chamber_count; ++k) chamber_names(k) = nodes[size_t(k - 1)].name;
  for (int32_t p = 1; p <= pipe_count; ++p) pipe_names(p) = "P" + std::to_string(p);
  DYNAMIC_LIST_OF_EXTRACTED_RESULT chamber_shared, pipe_shared;
  Array1<double> storage_values(storage_count);
  storage_values.fill(0.0);
  std::string root = "stored\\", values_file = "X";
  install_network_run_operations();
  install_network_nlp_values();
  ConsoleCapture quiet;
  test_mc_big_synthetic_network(params, 3, set_sizes, samples, samples, false, value_lists,
                                pattern_files, loop_setting, chamber_names, pipe_names, 1, codes,
                                chamber_shared, storage_values, pipe_shared, 1, code, 2, root,
                                false, {pipe_count, chamber_count, storage_count}, {1, 1, 0, 1},
                                values_file, save_disk_mode);
}

// The day statistics files of a run: chambers and pipes (sample, mean, deviation), storages
// their starting volumes, one record a sample.
struct DAY_FILES {
  std::vector<std::vector<DAY_RECORD>> chambers, pipes;
  std::vector<std::vector<double>> storages;
};
DAY_FILES read_back_day_records() {
  const std::string prefix = "export/Simplified4_";
  DAY_FILES f;
  for (int32_t k = 1; k <= chamber_count; ++k) {
    f.chambers.push_back(read_day_records(prefix + "Chambers_" + std::to_string(k) + ".bin"));
  }
  for (int32_t k = 1; k <= pipe_count; ++k) {
    f.pipes.push_back(read_day_records(prefix + "Pipes_" + std::to_string(k) + ".bin"));
  }
  for (int32_t k = 1; k <= storage_count; ++k) {
    f.storages.push_back(read_doubles(prefix + "Storages_" + std::to_string(k) + ".bin"));
  }
  return f;
}

void check_day_records(const DAY_FILES& f) {
  const auto& chambers = f.chambers;
  // Every element file holds one record of every sample; the records of one place in the
  // files belong to the same sample (one critical section writes them).
  for (const auto& file : chambers) {
    ASSERT_EQ(file.size(), size_t(samples));
    for (size_t r = 0; r < file.size(); ++r) EXPECT_EQ(file[r].sample, chambers[0][r].sample) << r;
  }
  for (const auto& file : f.pipes) {
    ASSERT_EQ(file.size(), size_t(samples));
    for (size_t r = 0; r < file.size(); ++r) EXPECT_EQ(file[r].sample, chambers[0][r].sample) << r;
  }
  for (const auto& file : f.storages) ASSERT_EQ(file.size(), size_t(samples));
  std::vector<int32_t> seen;
  for (const DAY_RECORD& r : chambers[0]) seen.push_back(r.sample);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
  // The counter file holds the sample recorded last.
  EXPECT_EQ(test::read_file("export/Simplified4_Current_Nb_Simul.txt"),
            " " + std::to_string(chambers[0].back().sample) + "\n");
  constexpr double atmosphere = 10.326197757390418, area = 100.0;  // m, m2 (the import's)
  for (size_t r = 0; r < size_t(samples); ++r) {
    const int32_t s = chambers[0][r].sample;
    // Each reservoir started from its stored volume of sample s.
    std::vector<double> started, expected;
    for (int32_t i = 1; i <= storage_count; ++i) {
      started.push_back(f.storages[size_t(i - 1)][r]);
      expected.push_back(start_volume(i, s));
    }
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, expected) << "sample " << s;
    // The junctions store nothing and no exchange is attached: the reservoirs' water is
    // conserved hour by hour, so their mean levels over the day sum to their starting volumes
    // over the area.
    double levels = 0.0;
    for (int32_t i = 1; i <= storage_count; ++i) {
      levels += chambers[size_t(i - 1)][r].mean - nodes[size_t(i - 1)].z - atmosphere;
    }
    EXPECT_TRUE(test::close(levels * area, expected[0] + expected[1] + expected[2], 1e-7, 0.0))
        << "sample " << s << " " << levels * area;
    // Without demands a junction's head lies between the reservoirs' heads at every hour, and
    // no hour of a series strays from its mean by more than sqrt(24) deviations.
    double low = 1e300, high = -1e300;
    for (int32_t i = 1; i <= storage_count; ++i) {
      const DAY_RECORD& h = chambers[size_t(i - 1)][r];
      low = std::min(low, h.mean - std::sqrt(24.0) * h.deviation);
      high = std::max(high, h.mean + std::sqrt(24.0) * h.deviation);
    }
    for (int32_t k = storage_count + 1; k <= chamber_count; ++k) {
      EXPECT_GE(chambers[size_t(k - 1)][r].mean, low - 1e-9) << "sample " << s << " chamber " << k;
      EXPECT_LE(chambers[size_t(k - 1)][r].mean, high + 1e-9) << "sample " << s << " chamber " << k;
    }
  }
}

TEST(SyntheticMonteCarloDriver, FullRunStoresTheDayOfEverySample) {
  // The two forms of the stored starting volumes: text files in a permuted sample order, and
  // the result lists' spill files, one table a sample.
  for (const int32_t save_disk_mode : {2, 0}) {
    SCOPED_TRACE("save_disk_mode " + std::to_string(save_disk_mode));
    test::WORKING_FOLDER here("mc_driver_" + std::to_string(save_disk_mode));
    write_study_folders(save_disk_mode);
    run_driver(save_disk_mode);
    check_day_records(read_back_day_records());
  }
}

// The path with its backslashes made slashes.
std::string slashed(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// The free-form numbers of each line of a text file.
std::vector<std::vector<std::string>> words_of_lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    lines.emplace_back();
    for (std::string w; words >> w;) lines.back().push_back(w);
  }
  return lines;
}

// "Extract Option" 2 solves no sample: the original-network table holds, per extracted chamber
// in name order, the means over the samples of the stored days' means and deviations.
TEST(SyntheticMonteCarloDriver, OriginalNetworkTableFromTheStoredDays) {
  test::WORKING_FOLDER here("mc_driver_original");
  write_study_folders(0, 0, "Extract Option\t2\t\n");
  run_driver(0);
  // No sample ran: no day statistics file was made.
  EXPECT_FALSE(fs::exists("export/Simplified4_Chambers_1.bin"));
  const std::string table = slashed(original_network_result_table_name(0, samples));
  const auto lines = words_of_lines(table);
  ASSERT_EQ(lines.size(), size_t(chamber_count)) << table;
  for (int32_t i = 1; i <= chamber_count; ++i) {
    // The days' means 10 i + s over s = 1 .. 7 average to 10 i + 4; every deviation is 1.
    ASSERT_EQ(lines[size_t(i - 1)].size(), 2u);
    EXPECT_EQ(std::stod(lines[size_t(i - 1)][0]), 10.0 * i + 4.0) << i;
    EXPECT_EQ(std::stod(lines[size_t(i - 1)][1]), 1.0) << i;
  }
}

// The comparison file of a full run lies in the network folder, named by the code, the
// simplification, the samples and the chambers of the first copy; only the direct evaluation
// of stored results writes into it, so on the original-network path it is created and closed
// empty. Without "Saved simulation?" no file is made.
TEST(SyntheticMonteCarloDriver, ComparisonFileOnlyWithASavedSimulation) {
  const std::string folder = big_network_folder(code, 0);
  const std::string name = slashed(comparison_file_name(folder, code, 0, samples, chamber_count));
  for (const int32_t saved : {0, 1, 3}) {
    SCOPED_TRACE("Saved simulation? " + std::to_string(saved));
    test::WORKING_FOLDER here("mc_driver_saved_" + std::to_string(saved));
    write_study_folders(0, 0, "Extract Option\t2\t\nSaved simulation?\t" +
                                  std::to_string(saved) + "\t\n");
    run_driver(0);
    ASSERT_EQ(fs::exists(name), saved >= 1);
    if (saved >= 1) {
      EXPECT_EQ(fs::file_size(name), 0u);
    }
    for (const auto& entry : fs::directory_iterator(slashed(folder))) {
      const std::string file = entry.path().filename().string();
      EXPECT_TRUE(file.rfind("Rough_Head_Compare", 0) != 0 || saved >= 1) << file;
    }
  }
}

// "Extract Option" 1 solves no sample: it rereads the day statistics files of an earlier full
// run and, with "Strategy to export results" 2, writes for every chamber and then every pipe
// its name and the means over the samples of the days' means and deviations.
TEST(SyntheticMonteCarloDriver, RereadOfAnEarlierRunsDayStatistics) {
  test::WORKING_FOLDER here("mc_driver_reread");
  write_study_folders(0, 0, "Strategy to export results\t2\t\n");
  run_driver(0);
  const DAY_FILES earlier = read_back_day_records();
  check_day_records(earlier);
  write_study_folders(0, 0, "Strategy to export results\t2\t\nExtract Option\t1\t\n");
  // The day statistics files are only read: a sample run would append to them.
  const auto chamber_file_size = fs::file_size("export/Simplified4_Chambers_1.bin");
  run_driver(0);
  EXPECT_EQ(fs::file_size("export/Simplified4_Chambers_1.bin"), chamber_file_size);
  const std::string file =
      slashed(result_file_name(big_network_folder(code, 0), code, {1, 1, 0, 1}, 2, samples, 1, 0));
  const auto lines = words_of_lines(file);
  ASSERT_EQ(lines.size(), size_t(chamber_count + pipe_count)) << file;
  // Line k and day file k are the network's element k (the import's order); every element
  // has its line.
  std::vector<std::string> names, expected;
  const auto check = [&](const std::vector<DAY_RECORD>& days, const std::vector<std::string>& line,
                         const std::string& name) {
    ASSERT_EQ(line.size(), 3u) << name;
    names.push_back(line[0]);
    expected.push_back(name);
    double means = 0.0, deviations = 0.0;
    for (const DAY_RECORD& d : days) {
      means += d.mean;
      deviations += d.deviation;
    }
    EXPECT_TRUE(test::close(std::stod(line[1]), means / samples, 0.0, 1e-14)) << name;
    EXPECT_TRUE(test::close(std::stod(line[2]), deviations / samples, 1e-15, 1e-12)) << name;
  };
  for (int32_t k = 1; k <= chamber_count; ++k) {
    check(earlier.chambers[size_t(k - 1)], lines[size_t(k - 1)], nodes[size_t(k - 1)].name);
  }
  for (int32_t p = 1; p <= pipe_count; ++p) {
    check(earlier.pipes[size_t(p - 1)], lines[size_t(chamber_count + p - 1)],
          "P" + std::to_string(p));
  }
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// "Eval. comparison network" 0 solves no sample: the stored chamber results of the earlier run
// are set against those of the network's first memory folder, here each hour 3 m higher. Every
// extracted chamber's line gives the mean 3 of its days' mean errors and their variance 0, and
// the special sample's file gives, hour by hour, the volumes of the storage chambers in both
// runs, 3 m x 100 m2 apart.
TEST(SyntheticMonteCarloDriver, ComparisonOfStoredChamberResults) {
  test::WORKING_FOLDER here("mc_driver_comparison");
  write_study_folders(0, 0,
                      "Eval. comparison network\t0\t\nSpecific simulation to extract\t2\t\n");
  const std::string folder = big_network_folder(code, 0);
  const std::string current = network_memory_folders(folder, 1, true)[0];
  fs::create_directories(slashed(current));
  for (int32_t i = 1; i <= chamber_count; ++i) {
    test::write_file(slashed(spill_file_name(current, i)), hourly_spill_records(i, samples, 3.0));
  }
  run_driver(0);
  // No sample ran: the day statistics files hold no record.
  EXPECT_TRUE(read_back_day_records().chambers[0].empty());
  const auto lines =
      words_of_lines(slashed(result_file_name(folder, code, {1, 1, 0, 1}, -1, samples, 1, 0)));
  ASSERT_EQ(lines.size(), size_t(chamber_count));
  for (const auto& line : lines) {
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(std::stod(line[0]), 3.0);
    EXPECT_EQ(std::stod(line[1]), 0.0);
  }
  const auto volumes = words_of_lines(slashed(folder) + "/Spec_Simul_1_2.txt");
  ASSERT_EQ(volumes.size(), size_t(storage_count * 24));
  for (const auto& line : volumes) {
    ASSERT_EQ(line.size(), 2u);
    EXPECT_TRUE(test::close(std::stod(line[1]) - std::stod(line[0]), 300.0, 1e-9, 0.0));
  }
}

TEST(SyntheticMonteCarloDriver, SpillFileShortOfASampleStopsNamingIt) {
  test::WORKING_FOLDER here("mc_driver_short");
  write_study_folders(0, 2);
  try {
    run_driver(0);
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& stop) {
    EXPECT_NE(std::string(stop.what()).find("Mem_Dir_Prev_Chmbrs\\swap_2.bin hold no result "
                                            "for sample 7"),
              std::string::npos)
        << stop.what();
  }
  // The stored results are read, never deleted.
  EXPECT_TRUE(fs::exists("stored/Mem_Dir_Prev_Chmbrs/swap_2.bin"));
}

// A code outside the variant table names no network folder: the run stops naming the code
// instead of importing whatever network lies in the working folder.
TEST(SyntheticMonteCarloDriver, VariantCodeWithoutANameStops) {
  test::WORKING_FOLDER here("mc_driver_gap_code");
  write_study_folders(0);
  // A network in the working folder itself, which the empty name would have reached.
  write_network_folder(".");
  for (const int32_t gap : {164, 169, 0, 175}) {
    try {
      run_driver(0, gap);
      ADD_FAILURE() << gap << ": no stop";
    } catch (const ProcessStop& stop) {
      EXPECT_NE(std::string(stop.what()).find("network variant code " + std::to_string(gap) +
                                              " has no network folder"),
                std::string::npos)
          << stop.what();
    }
  }
}

}  // namespace
}  // namespace nolt
