// The whole phased study on the two-reservoir fixture network imported as variant 6, with a
// recording stand-in for the large synthetic-network study of its second stage.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network_studies/common/study_test_support.hpp"
#include "network_studies/phased/phased_study.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

constexpr const char* variant = "DischEucl_Option_Steady";

// What one call of the second stage received.
struct CALL {
  int32_t network = 0, samples = 0, storage_mode = 0, main_network = 0, threads = 0;
  int32_t save_disk = 0, value_lists = 0, drawn_values = 0, chamber_names = 0, pipe_names = 0;
  std::vector<int32_t> codes, tested;
  std::string memory_root, values_file, pattern_file;
  bool first_phase = false, flag = false, draws_empty = false;
  std::array<int32_t, 3> counts{};
  STORE_FLAGS flags{};
  std::vector<double> start_volumes;
  std::vector<double> drawn;  // every chamber's drawn values, in chamber order
};

struct STUDY_RUN {
  std::vector<CALL> calls;
  std::string console;
  std::map<std::string, std::string> files;  // every result file, by its path
};

const std::vector<std::string> all_result_folders{"Memory_Directory", "Memory_Directory_Pipe",
                                                  "Mem_Dir_Prev_Chmbrs"};

STUDY_RUN run_study(const std::string& name, const std::vector<std::pair<std::string, std::string>>& keys, int32_t threads,
                    int32_t samples,
                    const std::vector<std::string>& result_folders = all_result_folders) {
  const fs::path work = test::temp_dir() / name;
  fs::create_directories(work);
  fs::current_path(work);
  install_network_run_operations();
  install_network_nlp();
  install_network_nlp_values();
  problem_list().init_list_of_problems();
  fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", variant, fs::copy_options::recursive);
  for (const std::string& suffix : result_folders) {
    fs::create_directories(std::string(variant) + suffix);
  }
  test::write_hourly_pattern_file();
  set_minimal_standard_state(99);
  SYNTHETIC_TEST_SETTINGS settings;
  settings.parameters = test::general_group(keys);
  settings.group_count = 1;
  settings.simulation_count = samples;
  settings.saved_simulation_count = 2;
  settings.tested_sample_counts = Array1<int32_t>(1);
  settings.tested_sample_counts(1) = samples;
  settings.thread_count = threads;
  STUDY_RUN r;
  const BIG_NETWORK_STUDY recorder =
      [&r](DYNAMIC_LIST_OF_GROUP&, int32_t, Array1<int32_t>& tested, int32_t n, int32_t, bool flag,
           Array1<DYNAMIC_LIST_OF_DOUBLE>& values, std::array<std::string, 2>& patterns,
           Array3<double>& draws, Array1<std::string>& chambers, Array1<std::string>& pipes,
           int32_t w, Array1<int32_t>& codes, DYNAMIC_LIST_OF_EXTRACTED_RESULT&,
           Array1<double>& start_volumes, DYNAMIC_LIST_OF_EXTRACTED_RESULT&, int32_t storage,
           int32_t main_network, int32_t copy_count, std::string& root, bool first_phase,
           const std::array<int32_t, 3>& counts, const STORE_FLAGS& flags,
           std::string& values_file, int32_t save_disk) {
        CALL c;
        c.network = w;
        c.samples = n;
        c.tested.assign(tested.begin(), tested.end());
        c.flag = flag;
        c.value_lists = static_cast<int32_t>(values.size());
        for (const DYNAMIC_LIST_OF_DOUBLE& l : values) {
          c.drawn_values += l.count;
          for (int32_t k = 1; k <= l.count; ++k) c.drawn.push_back(l.values(k));
        }
        c.pattern_file = patterns[0];
        c.draws_empty = draws.size() == 0;
        c.chamber_names = static_cast<int32_t>(chambers.size());
        c.pipe_names = static_cast<int32_t>(pipes.size());
        c.codes.assign(codes.begin(), codes.end());
        c.start_volumes.assign(start_volumes.begin(), start_volumes.end());
        c.storage_mode = storage;
        c.main_network = main_network;
        c.threads = copy_count;
        c.memory_root = root;
        c.first_phase = first_phase;
        c.counts = counts;
        c.flags = flags;
        c.values_file = values_file;
        c.save_disk = save_disk;
        r.calls.push_back(c);
      };
  {
    ConsoleCapture console;
    test_monte_carlo_parallel_synthetic_network(settings, recorder);
    r.console = console.text();
  }
  for (const auto& e : fs::recursive_directory_iterator(work)) {
    const std::string path = fs::relative(e.path(), work).string();
    if (e.is_regular_file() && path.rfind(std::string(variant) + "M", 0) == 0) {
      r.files[path] = test::read_file(e.path());
    }
  }
  fs::current_path(test::temp_dir());
  problem_list().init_list_of_problems();
  return r;
}

// The console lines that are neither a release line nor a WARNING.
std::vector<std::string> plain_lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(" WARNING", 0) != 0 && line.find("Destructing") == std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

using KEYS = std::vector<std::pair<std::string, std::string>>;
KEYS two_networks(const KEYS& more) {
  KEYS k{{"Number submitted networks", "2"}, {"Name of network n2", "11"},
         {"First phase to execute", "1"}};
  k.insert(k.end(), more.begin(), more.end());
  return k;
}

// The parallel first phase writes one saved-results file per element with 24 lines per
// sample, the same bytes on one and on four threads (three samples: fewer than the threads),
// and the second stage is called once per submitted network with the study's data.
TEST(PhasedStudy, StudyWritesTheSamplesAndCallsTheSecondStagePerNetwork) {
  const KEYS keys = two_networks({{"Save disk binary", "0"}, {"Name of exported network", "Exported"}});
  const STUDY_RUN one = run_study("text_one", keys, 1, 3);
  const STUDY_RUN four = run_study("text_four", keys, 4, 3);
  ASSERT_FALSE(one.files.empty());
  EXPECT_EQ(one.files, four.files);
  for (const auto& [path, text] : one.files) {
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(lines, path.find("Prev_Chmbrs") != std::string::npos ? 3u : 72u) << path;
  }
  EXPECT_TRUE(fs::is_directory(test::temp_dir() / "text_one" / "Exported"));
  for (const STUDY_RUN* run : {&one, &four}) {
    ASSERT_EQ(run->calls.size(), 2u);
    for (int32_t w = 1; w <= 2; ++w) {
      const CALL& c = run->calls[static_cast<size_t>(w - 1)];
      EXPECT_EQ(c.network, w);
      EXPECT_EQ(c.codes, (std::vector<int32_t>{5, 11}));
      EXPECT_EQ(c.samples, 3);
      EXPECT_EQ(c.tested, std::vector<int32_t>{3});
      EXPECT_TRUE(c.flag);
      EXPECT_EQ(c.pattern_file, "Patterns_NewApproach2.txt");
      EXPECT_TRUE(c.draws_empty);
      EXPECT_EQ(c.storage_mode, 2);
      EXPECT_EQ(c.main_network, 6);
      EXPECT_EQ(c.memory_root, variant);
      EXPECT_TRUE(c.first_phase);
      EXPECT_EQ(c.flags, (STORE_FLAGS{1, 1, 0, 1}));
      EXPECT_EQ(c.values_file, "X");
      EXPECT_EQ(c.save_disk, 0);
      EXPECT_EQ(c.value_lists, c.counts[1]);
      EXPECT_EQ(c.drawn_values % 3, 0);
      EXPECT_GT(c.drawn_values, 0);
      EXPECT_EQ(c.chamber_names, c.counts[1]);
      EXPECT_EQ(c.pipe_names, c.counts[0]);
      EXPECT_EQ(static_cast<int32_t>(c.start_volumes.size()), c.counts[2]);
    }
  }
  EXPECT_EQ(one.calls[0].threads, 1);
  EXPECT_EQ(four.calls[0].threads, 4);
  // Elements of the fixture: a file per chamber entry, pipe and reservoir.
  const CALL& c = one.calls[0];
  EXPECT_EQ(one.files.size(), static_cast<size_t>(c.counts[0] + c.counts[1] + c.counts[2]));
  // After the chosen days of the samples: 0, then each network's number and the count.
  const std::vector<std::string> lines = plain_lines(one.console);
  ASSERT_GE(lines.size(), 5u);
  const std::vector<std::string> tail(lines.end() - 5, lines.end());
  const std::string i0(11, ' ');
  EXPECT_EQ(tail, (std::vector<std::string>{i0 + "0", i0 + "1", i0 + "2", i0 + "2", i0 + "2"}));
}

// "Save disk binary" 1: one swap file per element, one record per sample; the same bytes on
// one and on two threads.
TEST(PhasedStudy, StudyKeepsTheSamplesInSwapFiles) {
  const KEYS keys = two_networks({{"Save disk binary", "1"}});
  const STUDY_RUN one = run_study("swap_one", keys, 1, 2);
  const STUDY_RUN two = run_study("swap_two", keys, 2, 2);
  ASSERT_FALSE(one.files.empty());
  EXPECT_EQ(one.files, two.files);
  for (const auto& [path, bytes] : one.files) {
    const bool reservoir = path.find("Prev_Chmbrs") != std::string::npos;
    // Each record: 13 bytes of header and the table of rows x 2 doubles.
    EXPECT_EQ(bytes.size(), 2u * (13 + (reservoir ? 1 : 24) * 16)) << path;
    EXPECT_NE(path.find("swap_"), std::string::npos) << path;
  }
}

// Without the parallel phase the samples are only drawn: one copy, no result file, and the
// second stage still runs per submitted network (the three of the defaults).
TEST(PhasedStudy, WithoutTheFirstPhaseTheSamplesAreOnlyDrawn) {
  const STUDY_RUN r = run_study("drawn", {{"Save disk binary", "0"}}, 3, 2);
  EXPECT_TRUE(r.files.empty());
  ASSERT_EQ(r.calls.size(), 3u);
  EXPECT_EQ(r.calls[0].codes, (std::vector<int32_t>{5, 7, 8}));
  EXPECT_FALSE(r.calls[0].first_phase);
  EXPECT_EQ(r.calls[0].threads, 3);
  // The drawn values of both samples reached the chamber value lists.
  EXPECT_GT(r.calls[0].drawn_values, 0);
  EXPECT_EQ(r.calls[0].drawn_values % 2, 0);
}

// The special-direct case of a single sample drawn without the parallel phase: the positions
// of the fixed patterns keep their whole demand (1.0) and every other position its draw; the
// same study of two samples has no fixed-pattern list and keeps every draw.
TEST(PhasedStudy, SpecialDirectDrawKeepsTheFixedPatternsWhole) {
  for (int32_t samples : {1, 2}) {
    const std::string tag = std::to_string(samples);
    const STUDY_RUN plain = run_study("drawn_plain_" + tag, {}, 1, samples);
    const STUDY_RUN special = run_study("drawn_special_" + tag, {{"Spec Direct Case", "1"}}, 1, samples);
    ASSERT_FALSE(plain.calls.empty());
    ASSERT_FALSE(special.calls.empty());
    const std::vector<double>& a = plain.calls[0].drawn;
    const std::vector<double>& b = special.calls[0].drawn;
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    size_t whole = 0;
    for (size_t k = 0; k < a.size(); ++k) {
      if (b[k] != a[k]) {
        EXPECT_EQ(b[k], 1.0) << "value " << k;
        ++whole;
      }
    }
    if (samples == 1) {
      EXPECT_GT(whole, 0u) << "the fixture's junctions hold fixed-pattern groups";
      EXPECT_LT(whole, a.size());
    } else {
      EXPECT_EQ(whole, 0u);
    }
  }
}

// "Save disk binary" 2 with the first phase: the saved-results files of the kinds whose
// folder exists and the order file are made, and nothing is written into them.
TEST(PhasedStudy, DiskModeMakesTheEmptyResultFilesAndTheOrderFile) {
  const STUDY_RUN r = run_study("disk", two_networks({{"Save disk binary", "2"}}), 2, 3);
  ASSERT_FALSE(r.files.empty());
  for (const auto& [path, bytes] : r.files) {
    EXPECT_EQ(bytes, "") << path;
    EXPECT_NE(path.find("Save_Res_"), std::string::npos) << path;
  }
  const fs::path order = test::temp_dir() / "disk" / (std::string(variant) + "OrderSimul_3.txt");
  EXPECT_TRUE(fs::exists(order) && fs::file_size(order) == 0);
  EXPECT_EQ(r.calls.size(), 2u);
}

// Which result files the sample phase makes, by the result folders present, the storage mode
// and the first phase: a missing folder switches its kind off and the order file stays; the
// disk mode without the first phase opens nothing.
TEST(PhasedStudy, ResultFilesFollowTheFoldersPresentAndTheStorageMode) {
  const std::string order = std::string(variant) + "OrderSimul_3.txt";
  struct CASE {
    std::string name;
    KEYS keys;
    std::vector<std::string> folders;
    std::vector<std::string> files;  // the result files made, by path
    bool order_file;
    STORE_FLAGS flags;
  };
  const std::vector<CASE> cases = {
      {"reservoirs_only", two_networks({{"Save disk binary", "2"}}), {"Mem_Dir_Prev_Chmbrs"},
       {"Mem_Dir_Prev_Chmbrs/Save_Res_1.txt", "Mem_Dir_Prev_Chmbrs/Save_Res_2.txt"}, true,
       {0, 0, 0, 1}},
      {"no_folder", two_networks({{"Save disk binary", "2"}}), {}, {}, true, {0, 0, 0, 0}},
      {"no_folder_memory", two_networks({{"Save disk binary", "0"}}), {}, {}, false, {0, 0, 0, 0}},
      {"disk_second_phase", {{"Save disk binary", "2"}}, all_result_folders, {}, false,
       {1, 1, 0, 1}},
  };
  for (const CASE& c : cases) {
    const STUDY_RUN r = run_study(c.name, c.keys, 1, 3, c.folders);
    std::vector<std::string> made;
    for (const auto& [path, bytes] : r.files) {
      made.push_back(path.substr(std::string(variant).size()));
      EXPECT_EQ(bytes, "") << c.name << " " << path;
    }
    EXPECT_EQ(made, c.files) << c.name;
    EXPECT_EQ(fs::exists(test::temp_dir() / c.name / order), c.order_file) << c.name;
    ASSERT_FALSE(r.calls.empty()) << c.name;
    EXPECT_EQ(r.calls.front().flags, c.flags) << c.name;
  }
}

// A "Save disk binary" below 0 keeps the samples in memory and writes them nowhere: neither
// the saved-results files of the value 0 nor the swap files of the value 1.
TEST(PhasedStudy, NegativeDiskModeWritesNoResultFile) {
  const STUDY_RUN r = run_study("negative", two_networks({{"Save disk binary", "-1"}}), 1, 2);
  EXPECT_TRUE(r.files.empty());
  EXPECT_EQ(r.calls.size(), 2u);
}

// The keys at their defaults and the rules that derive values from them.
TEST(PhasedStudyKeys, DefaultsAndDerivedValues) {
  DYNAMIC_LIST_OF_GROUP none = test::general_group({});
  const PHASED_STUDY_KEYS d = read_phased_study_keys(none);
  EXPECT_EQ(d.main_network, 6);
  EXPECT_FALSE(d.first_phase());
  EXPECT_TRUE(d.hourly_switch());
  EXPECT_EQ(d.save_disk_binary, 1);
  EXPECT_EQ(d.load_time, 0.0);
  EXPECT_EQ(d.acceptance_threshold, 0.02);
  EXPECT_EQ(d.exported_network_name, "X");
  EXPECT_EQ(d.fixed_patterns[3], "Other_1");
  struct CASE {
    KEYS keys;
    double load_time;
    bool hourly;
  };
  for (const CASE& c : {CASE{{{"Load Time Network", "5"}}, 86400.0, true},
                        CASE{{{"Load Time Network", "-3"}}, -3.0, true},
                        CASE{{{"Hourly resolution", "0"}}, 0.0, false},
                        CASE{{{"Hourly resolution", "0"}, {"Main network", "4"}}, 0.0, true}}) {
    DYNAMIC_LIST_OF_GROUP p = test::general_group(c.keys);
    const PHASED_STUDY_KEYS k = read_phased_study_keys(p);
    EXPECT_EQ(k.load_time, c.load_time) << c.keys[0].first;
    EXPECT_EQ(k.hourly_switch(), c.hourly) << c.keys[0].first;
  }
}

// The preparation of two copies for one sample of the special-direct case: the fixed-pattern
// list, one chamber value list per entry named after it, every copy without leakage and with
// every table an input, the names and start volumes of copy 1.
TEST(PhasedStudyPreparation, CopiesAndSharedData) {
  fs::current_path(test::temp_dir());
  install_network_run_operations();
  install_network_nlp();
  install_network_nlp_values();
  problem_list().init_list_of_problems();
  fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", variant, fs::copy_options::recursive);
  test::write_hourly_pattern_file();
  PHASED_STUDY s;
  DYNAMIC_LIST_OF_GROUP p = test::general_group({{"Spec Direct Case", "1"}});
  s.keys = read_phased_study_keys(p);
  s.network_name = variant;
  s.group_count = 1;
  s.sample_count = 1;
  s.copy_count = 2;
  {
    ConsoleCapture quiet;
    prepare_phased_study(s);
  }
  ASSERT_EQ(s.copies.size(), 2);
  EXPECT_EQ(std::vector<std::string>(s.fixed_pattern_list.begin(), s.fixed_pattern_list.end()),
            (std::vector<std::string>{"Orlhain_1", "Brindel_1", "Vossdal_1", "Other_1"}));
  const NETWORK_BERNOULLI& first = *s.copies(1);
  ASSERT_GE(first.chamber_count, 1);
  ASSERT_EQ(s.chamber_values.count, first.chamber_count);
  for (int32_t i = 1; i <= first.chamber_count; ++i) {
    EXPECT_EQ(s.chamber_values.members(i).name, first.chamber_slots(i)->name);
    EXPECT_EQ(s.chamber_names(i), first.chamber_slots(i)->name);
    EXPECT_EQ(s.chamber_values.members(i).count, 0);
  }
  EXPECT_EQ(s.pipe_names.size(), first.pipe_count);
  EXPECT_EQ(s.reservoir_start_volumes.size(), first.plain_chamber_count);
  EXPECT_EQ(s.day_count, first.used_step_count / 24);
  for (const NETWORK_BERNOULLI* copy : s.copies) {
    for (int32_t i = 1; i <= copy->chamber_count; ++i) EXPECT_FALSE(copy->chamber_slots(i)->has_leakage);
    for (int32_t u : copy->exchange_unknowns) EXPECT_EQ(u, -1);
  }
  // Two samples: no fixed-pattern list.
  PHASED_STUDY t;
  t.keys = s.keys;
  t.network_name = variant;
  t.group_count = 1;
  t.sample_count = 2;
  {
    ConsoleCapture quiet;
    prepare_phased_study(t);
  }
  EXPECT_EQ(t.fixed_pattern_list.size(), 0);
  problem_list().init_list_of_problems();
}

TEST(PhasedStudy, AnUnknownMainNetworkStopsWithAMessage) {
  test::temp_dir();
  SYNTHETIC_TEST_SETTINGS settings;
  settings.parameters = test::general_group({{"Main network", "9999"}});
  settings.thread_count = 1;
  ConsoleCapture console;
  EXPECT_THROW(test_monte_carlo_parallel_synthetic_network(settings, {}), ProcessStop);
  EXPECT_NE(console.text().find("Main network"), std::string::npos) << console.text();
  EXPECT_NE(console.text().find("9999"), std::string::npos) << console.text();
}

}  // namespace
}  // namespace nolt
