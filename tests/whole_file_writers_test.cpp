// Every writer of a whole file, in every module, leaves the previous file as it was when the
// write fails: on a full disk, and when the target cannot be replaced. A target in a folder
// that does not exist is reported, never passed over in silence.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/grid_value_files.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/dates/date_time.hpp"
#include "core/files/folders.hpp"
#include "core/files/whole_file.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/tables/tabular_values.hpp"
#include "core/timing/counter_time.hpp"
#include "fv2d/structures/variable_infiltration.hpp"
#include "launcher/uncertainty/study.hpp"
#include "network/aux_files/aux_files.hpp"
#include "network/preparation/unused_lists.hpp"
#include "numerics/plotting/gnuplot.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    names.push_back(fs::relative(e.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct Writer {
  const char* what;
  // The files the writer replaces, the first one written first.
  std::vector<std::string> files;
  std::function<void()> write;
};

std::vector<Writer> writers() {
  return {
      {"parameter file",
       {"w/set.param"},
       [] {
         DYNAMIC_LIST_OF_GROUP set;
         set.add_group("Time");
         set.add_parameter_to_group("100", "Maximum time", "seconds");
         set.write_parameters_to_file("w/set.param");
       }},
      {"table file",
       {"w/table.txt"},
       [] {
         TABULAR_VALUES t;
         t.init_tabular_values();
         t.allocate_tabular_values(2, 2);
         t.values(1, 1) = 1.0;
         t.values(2, 1) = 2.0;
         t.write_tabular_values("w/table.txt");
       }},
      {"index pattern file",
       {"w/pattern.txt"},
       [] {
         INDEX_PATTERN p;
         p.count = 1;
         p.starts.allocate(2);
         p.starts(1) = 1;
         p.starts(2) = 2;
         p.indices.allocate(1);
         p.indices(1) = 7;
         write_index_pattern_file(p, "w/pattern.txt");
       }},
      {"date file",
       {"w/run.date"},
       [] {
         DATE_TIME d;
         d.set_date_from_text("17-12-2026");
         d.write_date_file("w", "run");
       }},
      {"matrix dump",
       {"w/matrix.txt"},
       [] {
         const std::vector<double> v = {1.0, 2.0, 3.0, 4.0};
         write_matrix_to_text_file("w/matrix.txt", v, 2, 2);
       }},
      {"vector dump",
       {"w/vector.txt"},
       [] {
         const std::vector<double> v = {1.0, 2.0};
         write_vector_to_text_file("w/vector.txt", v);
       }},
      {"counter file", {"w/speed.count"}, [] { COUNTER_TIME().open_counter_file("w/speed"); }},
      {"gnuplot script",
       {"w/plot.plt"},
       [] {
         GPF g;
         g.set_script_file_name("w/plot");  // written only, not run
         g.run_script_text("plot x");
       }},
      {"gnuplot data file",
       {"w/surface.dat"},
       [] {
         Array1<double> x(2);
         Array1<double> y(1);
         Array2<double> values(2, 1);
         Array2<bool> mask(2, 1);
         x(1) = 0.0;
         x(2) = 1.0;
         y(1) = 0.0;
         values(1, 1) = 1.0;
         values(2, 1) = 2.0;
         mask(1, 1) = true;
         mask(2, 1) = false;
         write_dat_file(x, y, values, mask, "w/surface.dat");
       }},
      // The header takes its place after the values.
      {"array header and values",
       {"w/grid.bin", "w/grid.bin.txt"},
       [] {
         NOLT_REAL_2D a;
         a.init_header_values(1, 3, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
         a.allocate();
         a.write_array_within_size("w/grid.bin");
       }},
      {"ESRI ASCII grid",
       {"w/grid.asc"},
       [] {
         Array2<float> v(2, 2);
         write_esri_ascii_file("w/grid.asc", v, {0.0, 0.0, 1.0, 1.0});
       }},
      {"EHdr floats",
       {"w/grid.flt"},
       [] {
         Array2<float> v(2, 2);
         write_flt_values("w/grid.flt", v);
       }},
      {"EHdr floats and their header",
       {"w/grid.flt", "w/grid.hdr"},
       [] {
         NOLT_REAL_2D a;
         a.init_header_values(1, 3, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
         a.allocate();
         a.write_array_within_size("w/grid.flt");
       }},
      {"text grid export",
       {"w/grid.hdr"},
       [] {
         NOLT_REAL_2D a;
         a.init_header_values(1, 3, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
         a.allocate();
         a.write_array_within_size("w/grid.hdr");
       }},
      {"zones file",
       {"w/passes.vecz"},
       [] {
         ZONES zones;
         auto* zone = new ZONE;
         zone->name = "step_1";
         zone->parent = &zones;
         zones.zones.add_zone_to_list(zone);
         zones.write_zones_file("w/passes.vecz");
       }},
      {"zone shapefile",
       {"w/zones.dbf", "w/zones.cpg", "w/zones.shp", "w/zones.shx"},
       [] {
         ZONES zones;
         export_zones_to_shapefile(zones, "w/zones");
       }},
  };
}

// Sets the previous files up, runs the writer under `failure` and checks that it stopped
// naming `named` and the system's reason, kept every previous file byte for byte and left
// nothing else in the folder.
void expect_previous_kept(const Writer& w, const std::string& named, int reason,
                          const std::function<void()>& prepare_failure,
                          const std::function<void()>& end_failure) {
  fs::remove_all("w");
  fs::create_directory("w");
  for (const auto& f : w.files) {
    fs::create_directories(fs::path(f).parent_path());
    test::write_file(f, "previous " + f + "\r\n\x01\x02");
  }
  const std::vector<std::string> before = entries("w");
  prepare_failure();
  std::string message;
  {
    ConsoleCapture console;
    try {
      w.write();
    } catch (const ProcessStop& s) {
      message = s.message();
    }
  }
  end_failure();
  EXPECT_EQ(message, "Error writing file: " + named + " (" + std::strerror(reason) + ")");
  for (const auto& f : w.files) EXPECT_EQ(test::read_file(f), "previous " + f + "\r\n\x01\x02");
  EXPECT_EQ(entries("w"), before);
}

TEST(WholeFileWriters, FullDiskKeepsThePreviousFiles) {
  for (const auto& w : writers()) {
    SCOPED_TRACE(w.what);
    expect_previous_kept(
        w, w.files.front(), ENOSPC, [] { redirect_whole_file_writes("/dev/full"); },
        [] { redirect_whole_file_writes(""); });
  }
}

TEST(WholeFileWriters, TargetThatCannotBeReplaced) {
  // The first target is a folder holding a file: the rename over it fails, for root too.
  for (const auto& w : writers()) {
    SCOPED_TRACE(w.what);
    const std::string first = w.files.front();
    Writer blocked = w;
    blocked.files.erase(blocked.files.begin());
    blocked.files.push_back(first + "/inside");
    expect_previous_kept(
        blocked, first, EISDIR, [&] {}, [] {});
    EXPECT_TRUE(fs::is_directory(first));
  }
}

// A writer that succeeds leaves its files and nothing else.
TEST(WholeFileWriters, SuccessLeavesNoTemporary) {
  for (const auto& w : writers()) {
    SCOPED_TRACE(w.what);
    fs::remove_all("w");
    fs::create_directory("w");
    {
      ConsoleCapture console;
      w.write();
    }
    std::vector<std::string> expected;
    for (const auto& f : w.files) expected.push_back(fs::path(f).filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries("w"), expected);
  }
}

// A writer pointed into a folder that does not exist stops naming the file, or, where the
// module's writers go on after a failed write, warns on the console; no folder is created.
TEST(WholeFileWriters, MissingFolderIsReported) {
  struct Case {
    const char* what;
    std::string file;
    std::function<void(const std::string&)> write;
    std::string stop;     // the stop's message, empty when the writer goes on
    std::string console;  // a text the console must show
  };
  const std::string dir = "missing/";
  const std::vector<Case> cases = {
      {"parameter file", dir + "set.param",
       [](const std::string& f) {
         DYNAMIC_LIST_OF_GROUP set;
         set.add_group("Time");
         set.add_parameter_to_group("100", "Maximum time", "seconds");
         set.write_parameters_to_file(f + "   ");
       },
       "Error opening file: " + dir + "set.param", ""},
      {"exchange rate record", dir + "run_varinf1.hyd",
       [](const std::string& f) { write_exchange_rate_record(STACK(), f); },
       "Error opening file: " + dir + "run_varinf1.hyd", ""},
      {"triplet file", dir + "triplets.txt",
       [](const std::string& f) {
         EXPECT_EQ(write_triplet_file(Array1<double>(), Array2<int32_t>(), f + "  "), 1);
       },
       "Error writing file: " + dir + "triplets.txt", ""},
      {"uncertainty moments", dir + "moments",
       [](const std::string& f) { UNCERTAINTY_STUDY().write_uncertainty_moments_report(f); },
       "Error opening file: " + dir + "moments", ""},
      {"tested points with binary", dir + "pts",
       [](const std::string& f) { UNCERTAINTY_STUDY().write_tested_points_report(f, true); },
       "Error opening file: " + dir + "pts.txt", ""},
      {"unused network list", dir + "Unused_MC.I",
       [](const std::string& f) { EXPECT_EQ(write_unused_list(ZONES(), f), 0); }, "",
       "WARNING: cannot write the file " + dir + "Unused_MC.I"},
  };
  fs::remove_all("missing");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string message = "(no stop)";
    ConsoleCapture console;
    try {
      c.write(c.file);
    } catch (const ProcessStop& s) {
      message = s.message();
    }
    EXPECT_EQ(message, c.stop.empty() ? "(no stop)" : c.stop);
    if (!c.console.empty()) {
      EXPECT_NE(console.text().find(c.console), std::string::npos) << console.text();
    }
    EXPECT_FALSE(fs::exists("missing"));
  }
}

}  // namespace
}  // namespace nolt
