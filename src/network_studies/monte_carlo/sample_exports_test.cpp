// The per-sample exports read back by ogrinfo (GDAL) and by hand: discharge classes of
// discharges set by hand, correlations of head series whose correlations are known exactly,
// volume tables against the volumes, and the exports of samples solved on several threads.

#include "network_studies/monte_carlo/sample_exports.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "network_studies/monte_carlo/mc_network_fixture.hpp"
#include "test_support.hpp"
#include "vectors/shapefiles/shapefile_test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// The values of one field in feature order, as ogrinfo -al lists them ("  NAME (String) = v").
std::vector<std::string> field_values(const std::string& info, const std::string& field) {
  std::vector<std::string> out;
  std::istringstream lines(info);
  std::string line;
  const std::string key = "  " + field + " (";
  while (std::getline(lines, line)) {
    if (line.rfind(key, 0) != 0) continue;
    const size_t eq = line.find(" = ");
    out.push_back(eq == std::string::npos ? "" : line.substr(eq + 3));
  }
  return out;
}

// The field names of the layer definition, in order ("NAME: String (...)" lines).
std::vector<std::string> field_names(const std::string& info) {
  std::vector<std::string> out;
  std::istringstream lines(info);
  std::string line;
  bool in_definition = false;
  while (std::getline(lines, line)) {
    if (line.rfind("Geometry Column", 0) == 0 || line.rfind("Layer SRS WKT", 0) == 0) {
      in_definition = true;
      continue;
    }
    if (line.rfind("OGRFeature", 0) == 0) break;
    const size_t colon = line.find(": ");
    if (in_definition && colon != std::string::npos && line[0] != ' ' &&
        line.find("(", colon) != std::string::npos) {
      out.push_back(line.substr(0, colon));
    }
  }
  return out;
}

int32_t feature_count(const std::string& info) {
  const size_t at = info.find("Feature Count: ");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 15));
}

// A network of `stores` reservoirs and junctions J1.. fed by pipes P1.., `steps` hourly steps.
struct HAND_NETWORK {
  test::NETWORK_HOLDER holder;
  NETWORK_BERNOULLI& net = holder.net;
  HAND_NETWORK(int32_t stores, int32_t junctions, int32_t steps) {
    test::NETWORK_CASE c;
    for (int32_t k = 1; k <= stores; ++k) c.stores.push_back({0.0, 10.0, 1e4, 100.0, true});
    for (int32_t k = 1; k <= junctions; ++k) c.junctions.push_back({0.0, 0.01, 40.0});
    for (int32_t k = 1; k <= junctions; ++k) c.links.push_back({1, stores + k, 0.3, 100.0});
    c.periods = steps;
    c.time_step = 3600.0;
    test::build_case(holder, c);
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      net.chamber(k).name = (k <= stores ? "R" : "J") + std::to_string(k <= stores ? k : k - stores);
    }
    for (int32_t p = 1; p <= net.pipe_count; ++p) net.pipes(p).name = "P" + std::to_string(p);
  }
};

TEST(SampleExports, DischargeClassesOfHandSetDischarges) {
  // Magnitudes 0 .. 8 over the day: m = 0, x = 8, thresholds 1, 2, ..., 8. Pipe 1 carries
  // -h mod 9 (the sign is dropped), pipe 2 a constant 3.5, pipe 3 zero.
  HAND_NETWORK h(1, 3, 48);
  for (int32_t t = 1; t <= 48; ++t) {
    h.net.pipes(1).discharge(t) = -static_cast<double>(t % 9);
    h.net.pipes(2).discharge(t) = 3.5;
    h.net.pipes(3).discharge(t) = 0.0;
  }
  export_discharge_classes_shapefile(h.net, "var_results_discha_7");
  const std::string info = test::ogrinfo("var_results_discha_7.shp");
  ASSERT_FALSE(info.empty()) << "ogrinfo cannot open the shapefile";
  EXPECT_EQ(feature_count(info), 3);
  std::vector<std::string> columns{"Name", "Diameter", "Rugosity", "Length"};
  for (int32_t k = 1; k <= 24; ++k) columns.push_back(std::to_string(k));
  EXPECT_EQ(field_names(info), columns) << info;
  EXPECT_EQ(field_values(info, "Name"), (std::vector<std::string>{"P1", "P2", "P3"}));
  for (int32_t k = 1; k <= 24; ++k) {
    // |q| = k mod 9 in class max(1, k mod 9): a magnitude on a threshold takes its class.
    const int32_t a = k % 9;
    const std::vector<std::string> expected{std::to_string(std::max(a, 1)), "4", "1"};
    EXPECT_EQ(field_values(info, std::to_string(k)), expected) << "hour " << k;
  }

  // m = 0.2, x = 0.9: m + (x - m) rounds below 0.9, so the hour of the largest magnitude
  // keeps "0"; 0.5 lies between t3 = 0.4625 and t4 = 0.55.
  for (int32_t t = 1; t <= 48; ++t) {
    h.net.pipes(1).discharge(t) = t == 5 ? -0.9 : 0.2;
    h.net.pipes(2).discharge(t) = 0.5;
    h.net.pipes(3).discharge(t) = -0.5;
  }
  export_discharge_classes_shapefile(h.net, "rounded");
  const std::string rounded = test::ogrinfo("rounded.shp");
  EXPECT_EQ(field_values(rounded, "5"), (std::vector<std::string>{"0", "4", "4"}));
  EXPECT_EQ(field_values(rounded, "6"), (std::vector<std::string>{"1", "4", "4"}));

  // Every discharge 0: m = x = 0, every threshold 0 and every hour in class 1.
  for (int32_t p = 1; p <= 3; ++p) h.net.pipes(p).discharge.fill(0.0);
  export_discharge_classes_shapefile(h.net, "still");
  const std::string still = test::ogrinfo("still.shp");
  for (int32_t k : {1, 12, 24}) {
    EXPECT_EQ(field_values(still, std::to_string(k)), (std::vector<std::string>(3, "1")));
  }

  // Pipes 1 and 3 both named "P1": both polylines take pipe 1's classes (4), then pipe 3's
  // (1) over them, except at hour 5, where pipe 3's magnitude 0.9 lies above t8.
  h.net.pipes(3).name = "P1";
  for (int32_t t = 1; t <= 48; ++t) {
    h.net.pipes(1).discharge(t) = 0.5;
    h.net.pipes(2).discharge(t) = 0.2;
    h.net.pipes(3).discharge(t) = t == 5 ? -0.9 : 0.2;
  }
  export_discharge_classes_shapefile(h.net, "namesakes");
  const std::string namesakes = test::ogrinfo("namesakes.shp");
  EXPECT_EQ(field_values(namesakes, "Name"), (std::vector<std::string>{"P1", "P2", "P1"}));
  EXPECT_EQ(field_values(namesakes, "5"), (std::vector<std::string>{"4", "1", "4"}));
  for (int32_t k : {1, 4, 6, 24}) {
    EXPECT_EQ(field_values(namesakes, std::to_string(k)), (std::vector<std::string>(3, "1")));
  }
}

TEST(SampleExports, PressureCorrelationsOfSeriesWithKnownCorrelations) {
  // R1 = 50 + sin, R2 constant; J1 = 30 + 2 sin (correlation 1 with R1), J2 = 30 - sin (-1),
  // J3 = 30 + cos (0 over the whole period). R2 is constant: its correlations are 0 and every
  // junction is in class 1 of R2. Of R1 (t = -1, o = 1): J2 in class 1, J3 in class 3, J1 in
  // class 5. The horizon of 48 steps is the network's again after the export.
  HAND_NETWORK h(2, 3, 48);
  for (int32_t k = 1; k <= 48; ++k) {
    const double s = std::sin(2.0 * std::numbers::pi * k / 24.0);
    const double c = std::cos(2.0 * std::numbers::pi * k / 24.0);
    h.net.chamber(1).head(k) = 50.0 + s;
    h.net.chamber(2).head(k) = 45.0;
    h.net.chamber(3).head(k) = 30.0 + 2.0 * s;
    h.net.chamber(4).head(k) = 30.0 - s;
    h.net.chamber(5).head(k) = 30.0 + c;
  }
  export_pressure_statistics_shapefile(h.net, 1);
  EXPECT_EQ(h.net.used_step_count, 48);
  const std::string info = test::ogrinfo("Init_Pres_CoVarVal_1.shp");
  ASSERT_FALSE(info.empty()) << "ogrinfo cannot open the shapefile";
  EXPECT_EQ(feature_count(info), 3) << "one point per junction";
  EXPECT_EQ(field_names(info),
            (std::vector<std::string>{"Lev_ST_Pr", "CoVal_1", "CoVal_2", "Covar_1", "Covar_2"}))
      << info;
  const std::vector<std::string> first = field_values(info, "CoVal_1");
  ASSERT_EQ(first.size(), 3u);
  const double expected[3] = {1.0, -1.0, 0.0};
  for (int32_t j = 0; j < 3; ++j) {
    EXPECT_TRUE(test::close(std::stod(first[size_t(j)]), expected[j], 1e-12, 0.0)) << j;
  }
  EXPECT_EQ(field_values(info, "CoVal_2"), (std::vector<std::string>(3, "0.0000000000000000E+00")));
  EXPECT_EQ(field_values(info, "Covar_1"), (std::vector<std::string>{"5", "1", "3"}));
  EXPECT_EQ(field_values(info, "Covar_2"), (std::vector<std::string>(3, "1")));
  // The head dispersion levels are counted in as many classes as the network has reservoirs:
  // of the day's spreads (sqrt 48 for J1, sqrt 12 for J2 and J3) J1 alone is above the middle
  // bound of two classes.
  EXPECT_EQ(field_values(info, "Lev_ST_Pr"), (std::vector<std::string>{"2", "1", "1"}));

  // A head history shorter than a day stops, naming its chamber; the step count is kept.
  HAND_NETWORK short_day(1, 1, 12);
  ConsoleCapture quiet;
  const std::string message =
      test::stop_message([&] { export_pressure_statistics_shapefile(short_day.net, 2); });
  EXPECT_NE(message.find("R1"), std::string::npos) << message;
  EXPECT_EQ(short_day.net.used_step_count, 12);
}

TEST(SampleExports, VolumeTableHoldsTheVolumesInFixedCells) {
  struct CASE {
    int32_t stores, steps;
  };
  for (const CASE c : {CASE{3, 48}, CASE{1, 0}, CASE{0, 5}}) {
    HAND_NETWORK h(c.stores, c.stores > 0 ? 1 : 0, std::max(c.steps, 1));
    h.net.used_step_count = c.steps;
    for (int32_t r = 1; r <= c.stores; ++r) {
      for (int32_t s = 1; s <= c.steps; ++s) {
        // A negative value gives the longest text, 23 characters, padded like the others.
        h.net.chamber(r).volume(s) = (r == 2 ? -1.0 : 1.0) * (1000.0 * r + s / 7.0) *
                                     (r == 3 ? 1e-20 : 1.0);
      }
    }
    const std::string name = "vol_" + std::to_string(c.stores) + "_" + std::to_string(c.steps) + ".txt";
    write_volume_table(h.net, name);
    std::istringstream lines(test::read_file(name));
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_TRUE(test::fits_layout(line, "~~~~~~~~~~~~"));
    EXPECT_EQ(std::stoi(line), c.steps);
    int32_t records = 1;
    for (int32_t s = 1; std::getline(lines, line); ++s, ++records) {
      ASSERT_EQ(line.size(), size_t(25 * c.stores)) << "record " << s + 1;
      for (int32_t r = 1; r <= c.stores; ++r) {
        EXPECT_EQ(line[size_t(25 * r - 1)], '\t');
        const double v = std::stod(line.substr(size_t(25 * (r - 1)), 24));
        EXPECT_TRUE(test::close(v, h.net.chamber(r).volume(s), 0.0, 1e-15)) << r << " " << s;
      }
    }
    EXPECT_EQ(records, 1 + c.steps) << c.stores << " reservoirs";
  }
  // A file that cannot be made stops naming it; no file is left behind.
  HAND_NETWORK h(1, 1, 24);
  ConsoleCapture quiet;
  const std::string message =
      test::stop_message([&] { write_volume_table(h.net, "no_such_folder/vol.txt"); });
  EXPECT_NE(message.find("no_such_folder/vol.txt"), std::string::npos) << message;
}

// The files a run of the sample loop leaves in the working folder, by name.
std::vector<std::pair<std::string, std::string>> run_with_exports(const std::string& name,
                                                                  int32_t threads, int32_t n) {
  const fs::path folder = test::temp_dir() / name;
  fs::create_directories(folder);
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  const test::MC_CASE c = test::three_junction_case();
  test::MC_COPIES copies(c, threads);
  set_minimal_standard_state(777);
  test::MC_RUN run(copies, n, test::mc_run_folder(folder / "lists"));
  run.context.export_pressure_statistics = true;
  run.context.pressure_statistics_number = 3;
  run.context.export_discharge_classes = true;
  run.context.skip_volume_table = false;
  run.context.export_volume_table = true;
  run.context.volume_table_prefix = "vol_";
  {
    ConsoleCapture quiet;
    run_monte_carlo_samples(run.context);
  }
  // The volume table of each sample holds the reservoir's stored (folded) day.
  const Array1<DOUBLE_ARRAY> volumes =
      read_swap_file_results(run.node_lists(1).swap_filename, n, 24);
  for (int32_t s = 1; s <= n; ++s) {
    std::istringstream lines(test::read_file("vol_" + std::to_string(s) + ".txt"));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(std::stoi(line), 24);
    for (int32_t h = 1; h <= 24; ++h) {
      if (!std::getline(lines, line)) {
        ADD_FAILURE() << "sample " << s << " lacks hour " << h;
        break;
      }
      EXPECT_TRUE(test::close(std::stod(line.substr(0, 24)), volumes(s).values(h, 1), 0.0, 1e-15));
    }
  }
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : fs::directory_iterator(".")) {
    if (e.is_regular_file()) {
      files.emplace_back(e.path().filename().string(), test::read_file(e.path()));
    }
  }
  std::sort(files.begin(), files.end());
  fs::current_path(before);
  return files;
}

TEST(SampleExports, SamplesOnSeveralThreadsWriteWholeFilesOfTheirOwn) {
  // Five samples on one and on two threads: every sample's files hold the same bytes, the
  // shared pressure file is one whole shapefile of the last sample exported, and no temporary
  // file is left.
  const auto one = run_with_exports("one", 1, 5);
  const auto two = run_with_exports("two", 2, 5);
  std::vector<std::string> names;
  for (const auto& [file, bytes] : one) names.push_back(file);
  std::vector<std::string> expected;
  for (const char* ext : {".cpg", ".dbf", ".shp", ".shx"}) expected.push_back(std::string("Init_Pres_CoVarVal_3") + ext);
  for (int32_t s = 1; s <= 5; ++s) {
    for (const char* ext : {".cpg", ".dbf", ".shp", ".shx"}) {
      expected.push_back("var_results_discha_" + std::to_string(s) + ext);
    }
    expected.push_back("vol_" + std::to_string(s) + ".txt");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  ASSERT_EQ(one.size(), two.size());
  for (size_t k = 0; k < one.size(); ++k) {
    EXPECT_EQ(one[k].first, two[k].first);
    if (one[k].first.rfind("Init_Pres", 0) != 0) {
      EXPECT_EQ(one[k].second, two[k].second) << one[k].first;
    }
  }
  for (const char* run : {"one", "two"}) {
    const std::string info =
        test::ogrinfo((test::temp_dir() / run / "Init_Pres_CoVarVal_3.shp").string());
    ASSERT_FALSE(info.empty()) << run;
    EXPECT_EQ(feature_count(info), 3) << run;
    const std::string classes = test::ogrinfo((test::temp_dir() / run / "var_results_discha_5.shp").string());
    EXPECT_EQ(feature_count(classes), 3) << run;
    EXPECT_EQ(field_values(classes, "24").size(), 3u) << run;
  }
}

}  // namespace
}  // namespace nolt
