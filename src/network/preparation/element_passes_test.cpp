#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/files/folders.hpp"
#include "network/connections/connections.hpp"
#include "network/input/element_files.hpp"
#include "network/preparation/directory_emptying.hpp"
#include "network/preparation/element_passes.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// Two chambers joined by a pipe and a pump, and one valve between them.
void make_small_network(NETWORK_BERNOULLI& n) {
  n.reset_network_lists();
  n.allocate_network_elements(2, 0, 1, 1, 0, 1, 0);
  for (int32_t k = 1; k <= 2; ++k) {
    n.chamber(k).initialise_chamber(5, VERTEX{double(k), 0.0, 0.0}, false, 0.0);
  }
  n.pipes(1).initialise_pipe(0.1, 10.0, 1e-4, 0.0, 0.0, n.fluid, VERTEX{}, VERTEX{}, 2, true);
  n.pipes(1).connect_pipe_to_chambers(n.chamber(1), n.chamber(2));
  n.pumps(1).initialise_pump(0.0, {0, 0, 0}, 0.0, 100.0);
  connect_pump_to_chambers(n.pumps(1), n.chamber(2), n.chamber(1));
  n.valves(1).initialise_pipe(0.1, 1.0, 1e-4, 0.0, 0.0, n.fluid, VERTEX{}, VERTEX{}, 2, true);
}

TEST(NetworkElementPasses, LinkKindsFollowTheElementAtEachPosition) {
  NETWORK_BERNOULLI n;
  make_small_network(n);
  CHAMBER& c = n.chamber(1);
  ASSERT_EQ(c.link_count, 2);
  c.link_kind.fill(7);
  // A position holding neither keeps its kind.
  c.pipes(2) = nullptr;
  PUMP_LINEAR* pump = c.pumps(2);
  c.pumps(2) = nullptr;
  flag_chamber_link_kinds(n);
  EXPECT_EQ(c.link_kind(1), 1);
  EXPECT_EQ(c.link_kind(2), 7);
  c.pumps(2) = pump;
  flag_chamber_link_kinds(n);
  EXPECT_EQ(c.link_kind(2), 2);
  EXPECT_EQ(c.link_kind(3), 7);  // beyond the links in use
}

TEST(NetworkElementPasses, SettingsPassToPipesValvesAndChambers) {
  struct CASE {
    int32_t inertia, leakages;
    bool links_keep_inertia, chambers_leak;
  };
  for (const CASE& c : {CASE{1, 1, true, true}, CASE{0, 2, false, false}, CASE{0, 0, false, false}}) {
    NETWORK_BERNOULLI n;
    make_small_network(n);
    n.roughness_law = 8;
    n.valve_roughness_law = 5;
    n.inertia_effect = c.inertia;
    n.leakage_presence = c.leakages;
    apply_network_settings_to_elements(n);
    EXPECT_EQ(n.pipes(1).friction_law, 8);
    EXPECT_EQ(n.valves(1).friction_law, 5);
    EXPECT_EQ(n.pipes(1).with_inertia, c.links_keep_inertia) << c.inertia;
    EXPECT_EQ(n.valves(1).with_inertia, c.links_keep_inertia) << c.inertia;
    EXPECT_EQ(n.chamber(1).has_leakage, c.chambers_leak) << c.leakages;
    EXPECT_EQ(n.chamber(2).has_leakage, c.chambers_leak) << c.leakages;
  }
}

TEST(NetworkElementPasses, ValveClosureCodeReadsBackThroughTheAttributeReader) {
  struct CASE {
    bool closed, closing, opening;
    double value;
    std::string code;
  };
  // The time is the free form of a double: one digit, 16 decimals and a two-digit exponent.
  for (const CASE& c : {CASE{false, false, false, 0.0, "OF0.0000000000000000E+00"},
                        CASE{true, true, true, 30.0, "CC3.0000000000000000E+01"},
                        CASE{false, false, true, 12.5, "OO1.2500000000000000E+01"}}) {
    VALVE v;
    v.closed = c.closed;
    v.closing = c.closing;
    v.opening = c.opening;
    v.manoeuvre_value = c.value;
    std::string code;
    format_valve_closure_code(v, code);
    EXPECT_EQ(code, c.code);
    VALVE back;
    parse_closed_valve_text(back, code);
    EXPECT_EQ(back.closed, c.closed) << code;
    EXPECT_EQ(back.closing, c.closing) << code;
    EXPECT_EQ(back.manoeuvre_value, c.value) << code;
  }
}

// A network directory with files at its top, in four of its five sub-folders (no "Patterns"),
// in a folder nested in one of them and in a folder of its own.
std::string make_directory_tree() {
  const fs::path d = test::temp_dir() / "emptying";
  fs::remove_all(d);
  for (const char* sub : {"Network_Vectors/deep", "Reservoirs", "Extra_data_Junctions",
                          "Rsrv_closed", "Other"}) {
    fs::create_directories(d / sub);
  }
  for (const char* f : {"top.txt", "Network_Vectors.vecz", "Network_Vectors/Diameter.D",
                        "Network_Vectors/deep/keep.txt", "Reservoirs/R.txt",
                        "Extra_data_Junctions/J.txt", "Other/keep.txt"}) {
    test::write_file((d / f).string(), "x\n");
  }
  return d.string() + "/";
}

TEST(NetworkDirectoryEmptying, OnlyFilesOfTheDirectoryAndItsFiveSubfoldersGo) {
  NETWORK_BERNOULLI n;
  const std::string d = make_directory_tree();
  empty_network_directory(n, d);
  EXPECT_FALSE(fs::exists(d + "top.txt"));
  EXPECT_FALSE(fs::exists(d + "Network_Vectors.vecz"));
  EXPECT_FALSE(fs::exists(d + "Network_Vectors/Diameter.D"));
  EXPECT_FALSE(fs::exists(d + "Reservoirs/R.txt"));
  EXPECT_FALSE(fs::exists(d + "Extra_data_Junctions/J.txt"));
  EXPECT_TRUE(fs::exists(d + "Network_Vectors/deep/keep.txt"));
  EXPECT_TRUE(fs::exists(d + "Other/keep.txt"));
  EXPECT_TRUE(fs::is_directory(d + "Rsrv_closed"));
  EXPECT_FALSE(fs::exists(d + "Patterns"));  // never created
  EXPECT_EQ(empty_network_subfolder(d, "Rsrv_closed"), 0);  // empty
  EXPECT_EQ(empty_network_subfolder(d, "Patterns"), 0);     // missing

  // Without the final separator, the same directory.
  const std::string again = make_directory_tree();
  empty_network_directory(n, again.substr(0, again.size() - 1));
  EXPECT_FALSE(fs::exists(again + "top.txt"));
  EXPECT_TRUE(fs::exists(again + "Other/keep.txt"));

  // A directory that does not exist: nothing is created.
  const std::string missing = (test::temp_dir() / "no_such_network").string() + "/";
  empty_network_directory(n, missing);
  EXPECT_FALSE(fs::exists(missing));
}

TEST(NetworkDirectoryEmptying, SubfoldersOnlyKeepTheTopFiles) {
  NETWORK_BERNOULLI n;
  const std::string d = make_directory_tree();
  n.directory = d;
  empty_network_subfolders(n);
  EXPECT_TRUE(fs::exists(d + "top.txt"));
  EXPECT_TRUE(fs::exists(d + "Network_Vectors.vecz"));
  EXPECT_FALSE(fs::exists(d + "Network_Vectors/Diameter.D"));
  EXPECT_FALSE(fs::exists(d + "Reservoirs/R.txt"));
}

}  // namespace
}  // namespace nolt
