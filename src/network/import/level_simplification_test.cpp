#include "network/import/level_simplification.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "network/import/client_counts.hpp"
#include "network/import/simplification_fixture.hpp"
#include "network/preparation/activity_export.hpp"
#include "network/tools/value_lookup.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::ELEMENT_LAYOUT;
using test::NAMED_POINT;
using Names = std::set<std::string>;

Names trunk() {
  Names out;
  for (int i = 1; i <= 10; ++i) out.insert("T" + std::to_string(i));
  return out;
}

Names with(Names a, std::initializer_list<const char*> more) {
  for (const char* n : more) a.insert(n);
  return a;
}

// ogrinfo's summary of a shapefile: its feature count, or -1 when ogrinfo cannot read it.
// The diameter mode over the thresholds 0.3 and 0.2 from the one source "Vossdal".
void simplify_from_vossdal(TREE_ZONES& set, int32_t minimum_level,
                           const DYNAMIC_LIST_OF_CHARACTER& fixed = test::fixed_table({})) {
  std::vector<double> thresholds{0.3, 0.2};
  const std::vector<std::string> names{"Vossdal"};
  simplify_network_from_sources(set, "X", thresholds, fixed, 2, &names, nullptr, "X",
                                minimum_level, 0, 0, 1, 0, "X", 0);
}

int32_t ogr_feature_count(const std::string& base, std::string* summary = nullptr) {
  std::string out;
  if (run_command_capture("ogrinfo", {"-so", "-al", "./" + base + ".shp"}, out) != 0) return -1;
  if (summary != nullptr) *summary = out;
  const size_t p = out.find("Feature Count: ");
  return p == std::string::npos ? -1 : std::stoi(out.substr(p + 15));
}

// Client counts of the hand-made tree, largest on the trunk, falling up each branch.
void write_client_counts(const std::string& file) {
  const int trunk_counts[] = {70, 60, 50, 40, 30, 21, 21, 20, 19, 18};
  const int branch_counts[4][5] = {
      {17, 16, 16, 15, 14}, {13, 12, 11, 11, 10}, {9, 8, 7, 6, 6}, {5, 4, 3, 2, 1}};
  std::string text = "name,kind,clients\n";
  for (int i = 0; i < 10; ++i) {
    text += "T" + std::to_string(i + 1) + ",pipe," + std::to_string(trunk_counts[i]) + "\n";
  }
  for (int b = 0; b < 4; ++b) {
    for (int k = 0; k < 5; ++k) {
      text += "B" + std::to_string(b + 1) + "_" + std::to_string(k + 1) + ",pipe," +
              std::to_string(branch_counts[b][k]) + "\n";
    }
  }
  test::write_file(file, text);
}

TEST(NetworkSimplification, DiameterModeKeepsTheClassesUpToTheMinimumLevel) {
  // Thresholds 0.2 and 0.1 given out of order; minimum level 2 keeps diameters from 0.1 up.
  // B3_4 (0.05, below every class) is fixed: it is kept, and B3_5 beyond it is not (0.04).
  // With minimum level 1 only the trunk and the first pipe of each branch are kept, and those
  // first pipes become dead ends on three-pipe nodes: pruned, but B1_1, whose far end carries
  // a consumer group.
  struct Case {
    int32_t minimum_level;
    std::vector<const char*> fixed;
    Names kept;
  } cases[] = {
      {2,
       {"B3_4"},
       with(trunk(), {"B1_1", "B1_2", "B1_3", "B2_1", "B2_2", "B2_3", "B3_1", "B3_2", "B3_3",
                      "B3_4", "B4_1", "B4_2", "B4_3"})},
      {1, {}, with(trunk(), {"B1_1"})},
  };
  for (const Case& c : cases) {
    TREE_ZONES set;
    test::make_network_vectors(set, test::thirty_pipe_tree(), test::two_sources());
    test::element_named(set, "B1_1").vector->last_segment->vertex->mark = 1;
    DYNAMIC_LIST_OF_CHARACTER fixed;
    const int32_t widths[] = {255};
    fixed.init_list_of_character(widths);
    for (const char* f : c.fixed) fixed.add_text_to_list_of_character(f);
    std::vector<double> thresholds{0.1, 0.2};
    ConsoleCapture console;
    simplify_network_from_sources(set, test::temp_dir().string() + "/", thresholds, fixed, 2,
                                  nullptr, nullptr, "X", c.minimum_level, 0, 0, 1, 0, "X", 0);
    EXPECT_EQ(test::used_names(set), c.kept) << c.minimum_level;
    EXPECT_NE(console.text().find("WARNING: class thresholds not in decreasing order"),
              std::string::npos);
    EXPECT_EQ(thresholds, (std::vector<double>{0.2, 0.1}));
    // The two sources meet through the trunk: no connectivity report.
    EXPECT_EQ(console.text().find("connectivit"), std::string::npos) << console.text();
    EXPECT_EQ(
        console.text().find("WARNING: fixed element below every class kept") != std::string::npos,
        !c.fixed.empty());
    EXPECT_EQ(set.nb_trees, 1);
    EXPECT_TRUE(test::kept_network_reached_from_sources(set, test::two_sources()));
  }
}

TEST(NetworkSimplification, DemandModeClassesByClientCountQuantiles) {
  const std::string dir = test::temp_dir().string() + "/";
  write_client_counts(dir + "clients.csv");
  TREE_ZONES set;
  test::make_network_vectors(set, test::thirty_pipe_tree(), test::two_sources());
  std::vector<double> thresholds, fractions;
  const DYNAMIC_LIST_OF_CHARACTER fixed = test::fixed_table({});
  simplify_network_from_sources(set, dir, thresholds, fixed, 1, nullptr, &fractions,
                                dir + "clients.csv", 3, 1, 0, 1, 0, "X", 0);
  // statistics.quantiles([70,60,50,40,30,21,21,20,19,18,17,16,16,15,14,13,12,11,11,10,9,8,7,6,
  //                       6,5,4,3,2,1], n=5, method='inclusive') == [6.0, 11.0, 16.0, 21.0]
  // (the counts tie around every cut, so the interpolated and the sorted-value quantiles agree),
  // and the smallest count is 1.
  EXPECT_EQ(thresholds, (std::vector<double>{21.0, 16.0, 11.0, 6.0, 1.0}));
  // Classes 1 to 3: counts from 11 up, reached from the sources.
  EXPECT_EQ(test::used_names(set), with(trunk(), {"B1_1", "B1_2", "B1_3", "B1_4", "B1_5", "B2_1",
                                                  "B2_2", "B2_3", "B2_4"}));
  // The direct export holds every pipe with its level and kept flag; ogrinfo reads it.
  std::string summary;
  const std::string base = dir + "demand_network";
  std::string out;
  ASSERT_EQ(run_command_capture("ogrinfo", {"-so", "-al", base + ".shp"}, out), 0);
  EXPECT_NE(out.find("Feature Count: 30"), std::string::npos) << out;
  for (const char* field : {"Activ:", "Lvl_Dem:", "Used:", "NbC_Dis:"}) {
    EXPECT_NE(out.find(field), std::string::npos) << field;
  }
  std::string kept;
  ASSERT_EQ(
      run_command_capture("ogrinfo", {"-al", "-q", "-where", "Used = '1'", base + ".shp"}, kept),
      0);
  int32_t features = 0;
  for (size_t p = kept.find("OGRFeature"); p != std::string::npos;
       p = kept.find("OGRFeature", p + 1)) {
    ++features;
  }
  EXPECT_EQ(features, 19);
  EXPECT_EQ(
      element_value(test::element_named(set, "B2_5"), find_element_by_name_in_list("Lvl_Dem", set)),
      4.0);
}

TEST(NetworkSimplification, SourcesThatNeverMeetAreReportedWithTheProblemExport) {
  // One source: its group stays 0, so the first message and the diameter problem export. Two
  // sources separated by a class that is not kept: the second message and its export.
  struct Case {
    std::vector<NAMED_POINT> sources;
    std::vector<std::string> names;
    const char* message;
    const char* file;
  } cases[] = {
      {{{0.0, 0.0, "Vossdal", true}},
       {"Vossdal"},
       "L ensemble des noeuds sources n ont pas été identifiés au sein du réseau",
       "ident_connex_prob_diam"},
      {{{0.0, 0.0, "Vossdal", true}, {10.0, 0.0, "Orlhain", true}, {8.0, 5.0, "Brindel", true}},
       {"Vossdal", "Orlhain", "Brindel"},
       "Le choix de critere de diametre et de niveau minimum imposé empeche la connectivité de l "
       "ensemble des noeuds sources",
       "ident_connex_prob_diameter"},
  };
  for (const Case& c : cases) {
    TREE_ZONES set;
    test::make_network_vectors(set, test::thirty_pipe_tree(), c.sources);
    std::vector<double> thresholds{0.3, 0.2, 0.15, 0.1, 0.05};
    const DYNAMIC_LIST_OF_CHARACTER fixed = test::fixed_table({});
    ConsoleCapture console;
    simplify_network_from_sources(set, "X", thresholds, fixed, 2, &c.names, nullptr, "X", 3, 0, 0,
                                  1, 0, "X", 0);
    EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
    EXPECT_EQ(ogr_feature_count(c.file), 30) << c.file;
    EXPECT_TRUE(test::kept_network_reached_from_sources(set, {c.sources[0]}));
  }
}

// A source placed by a coordinate marked missing, or far from every node and free end, is no
// source on the network: it is reported and nothing is classed from it.
TEST(NetworkSimplification, SourceWithAMissingCoordinateMatchesNoNode) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double x, y;
  } cases[] = {{nan, 0.0}, {0.0, nan}, {nan, nan}, {-9999.0, -9999.0}};
  for (const auto& c : cases) {
    TREE_ZONES set;
    test::make_network_vectors(set, test::thirty_pipe_tree(), {{0.0, 0.0, "Vossdal", true}});
    std::vector<double> thresholds{0.3, 0.2};
    const DYNAMIC_LIST_OF_CHARACTER fixed = test::fixed_table({});
    VERTEX source;
    source.set_vertex(c.x, c.y, 0.0, 3);
    ELEMENT_MARKS marks;
    ConsoleCapture console;
    propagate_levels_from_sources(set, thresholds, 2, "X", "X", fixed, 0, 1, {source}, 2, nullptr,
                                  0, 1, 0, "X", 0, marks);
    EXPECT_NE(console.text().find(
                  "L'ensemble des noeuds sources n'ont pas été identifiés au sein du réseau"),
              std::string::npos)
        << c.x << " " << c.y;
    EXPECT_EQ(test::used_names(set), Names{}) << c.x << " " << c.y;
  }
}

TEST(NetworkSimplification, PumpsCarryThePropagationAndValvesEndIt) {
  // From the source, pipe A, then a pump (or a valve), then pipe B. Through a pump the
  // propagation goes on and B is kept; a valve is classed and kept but the pipes beyond it are
  // not reached. An unreached valve elsewhere forms a tree of its own and is pruned.
  struct Case {
    int32_t zone;
    std::set<std::string> kept;
  } cases[] = {{2, {"A", "M", "B"}}, {3, {"A", "M"}}};
  for (const Case& c : cases) {
    TREE_ZONES set;
    test::make_network_vectors(set,
                               {{"A", 0.0, 0.0, 1.0, 0.0, "0.3"},
                                {"M", 1.0, 0.0, 2.0, 0.0, "0.3", 1.0, c.zone},
                                {"B", 2.0, 0.0, 3.0, 0.0, "0.3"},
                                {"Far", 9.0, 9.0, 9.0, 8.0, "0.3", 1.0, 3}},
                               {{0.0, 0.0, "Vossdal", true}});
    ConsoleCapture console;
    simplify_from_vossdal(set, 2);
    EXPECT_EQ(test::used_names(set), c.kept) << c.zone;
  }
}

TEST(NetworkSimplification, FixedPipeCarriesThePropagationWhateverItsRowInTheFixedTable) {
  // Source, A (class 1), B (class 2, above the minimum level 1, kept as fixed), C (class 1).
  // B is queued by its row in the fixed table; a row beyond the two pipe lists must still
  // queue it as a pipe, so that C is reached. Two pumps lie apart, never reached: a pipe read
  // from their list as a pump would expand them with no source, over and over.
  struct Case {
    std::initializer_list<const char*> fixed;
  } cases[] = {{{"B"}}, {{"X", "B"}}, {{"X", "Y", "B"}}, {{"X", "Y", "Z", "W", "V", "B"}}};
  for (const Case& c : cases) {
    TREE_ZONES set;
    test::make_network_vectors(set,
                               {{"A", 0.0, 0.0, 1.0, 0.0, "0.3"},
                                {"B", 1.0, 0.0, 2.0, 0.0, "0.25"},
                                {"C", 2.0, 0.0, 3.0, 0.0, "0.3"},
                                {"F1", 9.0, 9.0, 9.0, 8.0, "0.3", 1.0, 2},
                                {"F2", 9.0, 8.0, 9.0, 7.0, "0.3", 1.0, 2}},
                               {{0.0, 0.0, "Vossdal", true}});
    ConsoleCapture console;
    simplify_from_vossdal(set, 1, test::fixed_table(c.fixed));
    EXPECT_EQ(test::used_names(set), (Names{"A", "B", "C"})) << c.fixed.size();
  }
}

TEST(NetworkSimplification, MinimumLevelGivenIsTheLevelKept) {
  // A chain of four pipes of class 1 from the source; A and B are fixed, and the far end of B
  // carries a consumer group so that the pruning keeps it. A minimum level of 0 keeps no class:
  // only the fixed pipes stay. Minimum level 1 keeps the whole chain.
  struct Case {
    int32_t minimum_level;
    std::set<std::string> kept;
  } cases[] = {{0, {"A", "B"}}, {1, {"A", "B", "C", "D"}}};
  for (const Case& c : cases) {
    TREE_ZONES set;
    test::make_network_vectors(set,
                               {{"A", 0.0, 0.0, 1.0, 0.0, "0.3"},
                                {"B", 1.0, 0.0, 2.0, 0.0, "0.3"},
                                {"C", 2.0, 0.0, 3.0, 0.0, "0.3"},
                                {"D", 3.0, 0.0, 4.0, 0.0, "0.3"}},
                               {{0.0, 0.0, "Vossdal", true}});
    test::element_named(set, "B").vector->last_segment->vertex->mark = 1;
    test::element_named(set, "D").vector->last_segment->vertex->mark = 1;
    ConsoleCapture console;
    simplify_from_vossdal(set, c.minimum_level, test::fixed_table({"A", "B"}));
    EXPECT_EQ(test::used_names(set), c.kept) << c.minimum_level;
  }
}

TEST(NetworkSimplification, ActivityExportWritesTheAttributesItIsAskedFor) {
  // Pipes A (used, source 3), B (not used, never reached) and C (used, source 1), exported
  // from the working directory. "Activ" and "SpecVec" read back after each call.
  struct Case {
    const char* what;
    const char* file;
    int32_t export_flag;
    std::vector<std::string> special;
    std::optional<int32_t> source_switch, skip;
    bool drop_activ;  // the zone has no "Activ" column: it is added
    std::vector<std::string> activ, spec;
    bool written;
  } cases[] = {
      {"X does nothing", "X", 1, {"B"}, 2, std::nullopt, false, {"1", "1", "1"}, {}, false},
      {"texts by use", "act_texts", 0, {}, std::nullopt, std::nullopt, false, {"0", "3", "0"}, {},
       false},
      {"source identifiers", "act_sources", 1, {}, 2, std::nullopt, false, {"3", "0", "1"}, {},
       true},
      {"special names", "act_special", 0, {"B", "Z"}, std::nullopt, std::nullopt, false,
       {"0", "3", "0"}, {"0", "1", "0"}, false},
      {"skip flag", "act_skip", 1, {"B"}, std::nullopt, 1, false, {"1", "1", "1"}, {}, true},
      {"no Activ column", "act_added", 0, {}, std::nullopt, std::nullopt, true, {"0", "3", "0"},
       {}, false},
  };
  for (const Case& c : cases) {
    TREE_ZONES set;
    test::make_network_vectors(set, {{"A", 0.0, 0.0, 1.0, 0.0, "0.3"},
                                     {"B", 1.0, 0.0, 2.0, 0.0, "0.3"},
                                     {"C", 2.0, 0.0, 3.0, 0.0, "0.3"}});
    ELEMENT_MARKS marks;
    const int32_t sources[] = {3, 0, 1};
    const bool used[] = {true, false, true};
    const char* names[] = {"A", "B", "C"};
    const int32_t old_activ = find_element_by_name_in_list("Activ", set, 1);
    for (int32_t k = 0; k < 3; ++k) {
      VECTOR_WITH_VALUES& w = test::element_named(set, names[k]);
      w.vector->used = used[k];
      marks.of(*w.vector).source_index = sources[k];
      if (c.drop_activ) w.values(1).params(old_activ).name = "Old";
    }
    const std::string file = (test::temp_dir() / c.file).string();
    export_selected_vectors_to_shapefile(set, c.file[0] == 'X' ? std::string("X") : file, 1,
                                         {"0", "3"}, c.export_flag, &c.special, c.source_switch,
                                         c.skip, &marks);
    const int32_t activ = find_element_by_name_in_list("Activ", set, 1);
    const int32_t spec = find_element_by_name_in_list("SpecVec", set, 1);
    for (int32_t k = 0; k < 3; ++k) {
      const VECTOR_WITH_VALUES& w = test::element_named(set, names[k]);
      EXPECT_EQ(element_attribute(w, activ), c.activ[static_cast<size_t>(k)]) << c.what << k;
      if (c.spec.empty()) {
        EXPECT_LT(spec, 1) << c.what;
      } else {
        EXPECT_EQ(element_attribute(w, spec), c.spec[static_cast<size_t>(k)]) << c.what << k;
      }
    }
    EXPECT_EQ(std::filesystem::exists(file + ".shp"), c.written) << c.what;
  }
  // A zone without elements gives a file of no record.
  TREE_ZONES set;
  test::make_network_vectors(set, {{"A", 0.0, 0.0, 1.0, 0.0, "0.3"}});
  export_selected_vectors_to_shapefile(set, "act_empty", 4, {"0", "3"}, 1);
  EXPECT_EQ(ogr_feature_count("act_empty"), 0);
}

TEST(NetworkSimplification, PipeOfAnotherAttributeLayoutIsReportedAndTheRunGoesOn) {
  // B carries one attribute more than the first pipe: the run names it (and waits for a line
  // where pauses are on), then keeps what it keeps without it.
  for (const bool extra : {false, true}) {
    TREE_ZONES set;
    test::make_network_vectors(set,
                               {{"A", 0.0, 0.0, 1.0, 0.0, "0.3"},
                                {"B", 1.0, 0.0, 2.0, 0.0, "0.3"},
                                {"C", 2.0, 0.0, 3.0, 0.0, "0.05"}},
                               {{0.0, 0.0, "Vossdal", true}});
    if (extra) test::add_element_attribute(test::element_named(set, "B"), "Extra", "1");
    ConsoleCapture console;
    simplify_from_vossdal(set, 2);
    EXPECT_EQ(test::used_names(set), (std::set<std::string>{"A", "B"})) << extra;
    EXPECT_EQ(console.text().find(" WARNING: the pipe B has 5 attributes, the first pipe 4\n") !=
                  std::string::npos,
              extra)
        << console.text();
  }
}

TEST(NetworkSimplification, UnknownSourceNameSkipsTheStep) {
  TREE_ZONES set;
  test::make_network_vectors(set, test::thirty_pipe_tree(), test::two_sources());
  const Names before = test::used_names(set);
  std::vector<double> thresholds{0.3, 0.2};
  const std::vector<std::string> names{"Vossdal", "Nowhere"};
  const DYNAMIC_LIST_OF_CHARACTER fixed = test::fixed_table({});
  ConsoleCapture console;
  simplify_network_from_sources(set, "X", thresholds, fixed, 2, &names, nullptr, "X", 1, 0, 0, 1, 0,
                                "X", 0);
  EXPECT_NE(console.text().find("WARNING: source node not found in the network, simplification "
                                "skipped : Nowhere"),
            std::string::npos);
  EXPECT_EQ(test::used_names(set), before);
}

TEST(NetworkSimplification, ClientCountLinesAndClassThresholds) {
  const std::string file = test::temp_dir().string() + "/counts.txt";
  // Three fields count; ",," leaves two fields; a leading comma is no field; the last line of
  // a name wins; a count keeps its leading blank and reads as a number.
  test::write_file(file,
                   "header,kind,count\nP1,,7\n,P2,x,35\nP3,x, 35\nP4,x,1\nP4,x,9\nP5,x,2,extra\n");
  TREE_ZONES set;
  std::vector<ELEMENT_LAYOUT> pipes;
  for (int i = 1; i <= 10; ++i)
    pipes.push_back({"P" + std::to_string(i), 0.0, i - 1.0, 0.0, i * 1.0});
  test::make_network_vectors(set, pipes);
  Array1<int32_t> clients, loops;
  read_client_counts(set, file, clients, loops, 1);
  const int32_t c = clients(1);
  EXPECT_EQ(c, find_element_by_name_in_list("NbC_Dis", set));
  EXPECT_EQ(loops(1), c + 1);
  const auto count = [&](const char* n) {
    return element_attribute(test::element_named(set, n), c);
  };
  EXPECT_EQ(count("P1"), "-1");
  EXPECT_EQ(count("P2"), "35");
  EXPECT_EQ(count("P3"), " 35");
  EXPECT_EQ(count("P4"), "9");
  EXPECT_EQ(count("P5"), "-1");
  EXPECT_EQ(element_attribute(test::element_named(set, "P1"), loops(1)),
            element_attribute(test::element_named(set, "P1"),
                              find_element_by_name_in_list("Length", set)));
  // Counts 1..10 and fractions 0.5, 0.9: sorted values 9 and 5.
  for (int i = 1; i <= 10; ++i) {
    VECTOR_WITH_VALUES& w = test::element_named(set, "P" + std::to_string(i));
    w.values(1).params(c).value = std::to_string(11 - i);
  }
  struct Case {
    std::vector<double> fractions;
    std::vector<double> thresholds;
    bool warned;
  } cases[] = {
      {{0.5, 0.9}, {9.0, 5.0}, false},
      {{0.9, 0.5}, {9.0, 5.0}, true},
      {{}, {8.0, 6.0, 4.0, 2.0, 1.0}, false},
  };
  for (const Case& k : cases) {
    std::vector<double> thresholds, fractions = k.fractions;
    int32_t minimum = 0, classes = 0;
    ConsoleCapture console;
    compute_class_thresholds(set, thresholds, minimum, classes, fractions, clients);
    EXPECT_EQ(thresholds, k.thresholds);
    EXPECT_EQ(classes, static_cast<int32_t>(k.thresholds.size()));
    EXPECT_EQ(minimum, 3);
    EXPECT_EQ(console.text().find("WARNING") != std::string::npos, k.warned);
  }
  // Thresholds already given: only the class count.
  std::vector<double> given{5.0, 2.0, 1.0}, fractions;
  int32_t minimum = 0, classes = 0;
  compute_class_thresholds(set, given, minimum, classes, fractions, clients);
  EXPECT_EQ(classes, 3);
  EXPECT_EQ(minimum, 0);
  EXPECT_TRUE(fractions.empty());
  // A count that is no number stops, naming the element and its count.
  test::element_named(set, "P3").values(1).params(c).value = "NaN";
  std::vector<double> none;
  ConsoleCapture console;
  EXPECT_THROW(compute_class_thresholds(set, none, minimum, classes, fractions, clients),
               ProcessStop);
  EXPECT_NE(console.text().find("element P3 is \"NaN\""), std::string::npos) << console.text();
  // So does a count that reads as no number at all, before any threshold is drawn.
  for (const char* text : {"abc", "12x", "--1"}) {
    test::element_named(set, "P3").values(1).params(c).value = text;
    std::vector<double> unset;
    ConsoleCapture stopped;
    EXPECT_THROW(compute_class_thresholds(set, unset, minimum, classes, fractions, clients),
                 ProcessStop);
    EXPECT_NE(stopped.text().find("\"NbC_Dis\" of the element P3 is \"" + std::string(text) + "\""),
              std::string::npos)
        << stopped.text();
  }
}

TEST(NetworkSimplification, SourceGroupsMergeAsTheirPropagationsMeet) {
  Array1<int32_t> g(4);
  g.fill(0);
  const auto groups = [&] { return std::vector<int32_t>{g(1), g(2), g(3), g(4)}; };
  merge_source_groups(g, 1, 2);
  EXPECT_EQ(groups(), (std::vector<int32_t>{1, 1, 0, 0}));
  merge_source_groups(g, 3, 4);
  EXPECT_EQ(groups(), (std::vector<int32_t>{1, 1, 2, 2}));
  merge_source_groups(g, 2, 4);
  EXPECT_EQ(groups(), (std::vector<int32_t>{3, 3, 3, 3}));
  merge_source_groups(g, 1, 3);
  EXPECT_EQ(groups(), (std::vector<int32_t>{3, 3, 3, 3}));
  // Three sources: a source without a group joins the group of the one it meets.
  Array1<int32_t> h(3);
  h.fill(0);
  merge_source_groups(h, 1, 2);
  EXPECT_EQ((std::vector<int32_t>{h(1), h(2), h(3)}), (std::vector<int32_t>{1, 1, 0}));
  merge_source_groups(h, 2, 3);
  EXPECT_EQ((std::vector<int32_t>{h(1), h(2), h(3)}), (std::vector<int32_t>{2, 2, 2}));
  merge_source_groups(h, 1, 3);
  EXPECT_EQ((std::vector<int32_t>{h(1), h(2), h(3)}), (std::vector<int32_t>{2, 2, 2}));
}

// One element classified at vector index 4 of its zone, thresholds 0.3, 0.2, 0.15 and minimum
// level 2, the fixed-element table naming P in rows 2 and 5: a pipe takes the level of the
// first threshold its value reaches and is queued (and used) only up to the minimum level;
// a pipe not queued so goes to the list of every fixed row of its name (the last pipe list for
// a row beyond them); another zone, or a pipe read in no column, goes to list z + N - 1 without
// being marked used.
TEST(NetworkSimplification, ClassificationPlacesEachElementInItsLists) {
  struct CASE {
    const char* name;
    int32_t zone;
    std::string value;
    int32_t column;
    int32_t levels;  // N
    int32_t level;
    std::vector<int32_t> lists;
    bool used;
  };
  const CASE cases[] = {
      {"Q", 1, "0.15", 1, 3, 3, {}, false},
      {"Q", 1, "0.3", 1, 3, 1, {1}, true},
      {"Q", 1, "0.25", 1, 3, 2, {2}, true},
      {"P", 1, "0.1", 1, 5, 0, {2, 5}, true},
      {"P", 1, "0.15", 1, 5, 3, {2, 5}, true},
      // Row 5 lies beyond the three pipe lists: the pipe goes to the last of them.
      {"P", 1, "0.1", 1, 3, 0, {2, 3}, true},
      {"P", 1, "0.15", 1, 3, 3, {2, 3}, true},
      {"P", 1, "0.3", 1, 3, 1, {1}, true},
      {"V", 3, "0.3", 1, 5, 7, {7}, false},
      {"Q", 1, "0.3", 0, 3, 3, {3}, false},
  };
  const DYNAMIC_LIST_OF_CHARACTER fixed = test::fixed_table({"A", "P", "B", "C", "P"});
  const std::vector<double> thresholds{0.3, 0.2, 0.15};
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value + " zone " + std::to_string(c.zone));
    TREE_ZONES set;
    test::make_network_vectors(set, {{c.name, 0.0, 0.0, 1.0, 0.0, c.value, 1.0, c.zone}});
    VECTOR_WITH_VALUES& w = test::element_named(set, c.name);
    w.vector->used = false;
    DYNAMIC_SET_OF_INTEGERS lists;
    lists.init_set_of_integers();
    ELEMENT_MARKS marks;
    classify_element(4, c.zone, lists, c.levels, w, c.column, 2, fixed, thresholds, marks);
    EXPECT_EQ(marks.of(*w.vector).level, c.level);
    EXPECT_EQ(w.vector->used, c.used);
    std::vector<int32_t> holding;
    for (int32_t i = 1; i <= lists.count; ++i) {
      const DYNAMIC_LIST_OF_INTEGER& l = lists.members(i);
      for (int32_t k = 1; k <= l.count; ++k) {
        EXPECT_EQ(l.values(k), 4) << "list " << i;
        holding.push_back(i);
      }
    }
    EXPECT_EQ(holding, c.lists);
  }
}

// A node at (0, 0) reached by pipe V (3 m long, from (-1, 0)) carrying the demand `carried`
// under the pseudo identifier 7 (source 3 of S = 4), the counter of source 3 at 11, and fresh
// pipes from the node (1 m long) with their demands.
struct LOOP_NODE {
  struct BRANCH {
    const char* name;
    double x, y, demand;
  };
  TREE_ZONES set;
  Array1<int32_t> clients, loops;
  int32_t column = 0, counter = 11;
  ELEMENT_MARKS marks;
  DYNAMIC_SET_OF_INTEGERS lists;
  DYNAMIC_LIST_OF_INTEGER fold_back;

  LOOP_NODE(double carried, const std::vector<BRANCH>& branches) {
    std::vector<ELEMENT_LAYOUT> pipes{{"V", -1.0, 0.0, 0.0, 0.0, "0.2", 3.0}};
    for (const BRANCH& b : branches) pipes.push_back({b.name, 0.0, 0.0, b.x, b.y});
    test::make_network_vectors(set, pipes);
    {
      ConsoleCapture quiet;
      read_client_counts(set, "missing-file", clients, loops, 1);
    }
    column = clients(1);
    element("V").values(1).params(column).value = std::to_string(carried);
    for (const BRANCH& b : branches) {
      element(b.name).values(1).params(column).value = std::to_string(b.demand);
      element(b.name).vector->used = false;
    }
    marks.of(*element("V").vector).source_index = 7;
    lists.init_set_of_integers();
    fold_back.init_list_of_integer(5);
  }
  VECTOR_WITH_VALUES& element(const char* name) { return test::element_named(set, name); }
  int32_t source_of(const char* name) { return marks.of(*element(name).vector).source_index; }
  const TREE_NODE* node() { return element("V").vector->end_node; }
  // The node expanded from V with thresholds 10 and 1 (two levels, the minimum level 2).
  void expand(int32_t loop_option) {
    const DYNAMIC_LIST_OF_CHARACTER fixed = test::fixed_table({});
    const std::vector<double> thresholds{10.0, 1.0};
    expand_node_with_loops(set, loop_option, *node(), element("V"), lists, fold_back, column,
                           loops(1), 4, 7, counter, 2, 2, "V", fixed, thresholds, marks);
  }
};

TEST(NetworkSimplification, LoopExpansionHandsNewIdentifiersAndSharesTheDemand) {
  // Three fresh pipes of demands 5, 2 and 9 at one node, reached under the pseudo identifier
  // s = 7 (source 3 of S = 4) with the counter of source 3 at 11: the pipe of 2 keeps 7, the
  // pipe of 5 takes 11 and the pipe of 9 takes 15; the counter ends at 19.
  LOOP_NODE f(16.0, {{"A", 1.0, 0.0, 5.0}, {"B", 0.0, 1.0, 2.0}, {"C", 0.0, -1.0, 9.0}});
  ASSERT_NE(f.node(), nullptr);
  f.expand(1);
  EXPECT_EQ(f.source_of("B"), 7);
  EXPECT_EQ(f.source_of("A"), 11);
  EXPECT_EQ(f.source_of("C"), 15);
  EXPECT_EQ(f.counter, 19);
  EXPECT_EQ(f.marks.marker(*f.node()), 7);
  // Loop option 1: every branch carries the whole demand 16. Only B continues a pseudo
  // identifier: its demand becomes the length-weighted mean (2 x 1 + 16 x 3) / (1 + 3) = 12.5
  // and its loop length 1 + 3; that puts it in class 1. A and C keep their own demands.
  const VECTOR_WITH_VALUES& b = f.element("B");
  EXPECT_DOUBLE_EQ(element_value(b, f.column), 12.5);
  EXPECT_DOUBLE_EQ(element_value(b, f.loops(1)), 4.0);
  EXPECT_DOUBLE_EQ(element_value(f.element("A"), f.column), 5.0);
  EXPECT_EQ(f.marks.of(*b.vector).level, 1);
  EXPECT_TRUE(b.vector->used);
}

// The demand r = 16 carried by V (3 m of loop length) over two fresh pipes of demands 1 (B,
// 1 m) and 3 (A, 1 m): the whole demand to each branch with loop option 1, shares in proportion to
// the branches' demands with any other option (4 and 12), equal shares when the branches have
// no demand. Reached under the pseudo identifier 7 (S = 4), B continues it and takes the
// length-weighted mean (x t + u L) / (t + L) of its own demand and its share; A keeps its own.
TEST(NetworkSimplification, LoopExpansionSharesTheDemandByTheLoopOption) {
  struct CASE {
    int32_t loop_option;
    double demand_b, demand_a;
    double share_b;  // the share of the demand that B receives
    bool warned;
  };
  const CASE cases[] = {
      {1, 1.0, 3.0, 16.0, false},
      {2, 1.0, 3.0, 4.0, false},
      {0, 1.0, 3.0, 4.0, false},
      {2, 0.0, 0.0, 8.0, true},
  };
  for (const CASE& k : cases) {
    const std::string label = "option " + std::to_string(k.loop_option) + ", demands " +
                              std::to_string(k.demand_b) + " and " + std::to_string(k.demand_a);
    LOOP_NODE f(16.0, {{"A", 1.0, 0.0, k.demand_a}, {"B", 0.0, 1.0, k.demand_b}});
    ASSERT_NE(f.node(), nullptr);
    ConsoleCapture console;
    f.expand(k.loop_option);
    const VECTOR_WITH_VALUES& b = f.element("B");
    const VECTOR_WITH_VALUES& a = f.element("A");
    if (k.demand_b != k.demand_a) {
      EXPECT_EQ(f.source_of("B"), 7) << label;
      EXPECT_EQ(f.source_of("A"), 11) << label;
    }
    const VECTOR_WITH_VALUES& first = f.source_of("B") == 7 ? b : a;
    const VECTOR_WITH_VALUES& other = &first == &b ? a : b;
    const double own = &first == &b ? k.demand_b : k.demand_a;
    EXPECT_DOUBLE_EQ(element_value(first, f.column), (own * 1.0 + k.share_b * 3.0) / 4.0) << label;
    EXPECT_DOUBLE_EQ(element_value(first, f.loops(1)), 4.0) << label;
    EXPECT_DOUBLE_EQ(element_value(other, f.column), &other == &a ? k.demand_a : k.demand_b)
        << label;
    EXPECT_EQ(console.text().find("WARNING: no demand on the branches") != std::string::npos,
              k.warned)
        << label;
  }
}

// An element of the node already reached under identifier k, met from V under 7 (source 3 of
// S = 4): the identifiers reduce to their sources before the groups merge, and a pseudo
// identifier on either side goes to the fold-back list once. The fresh pipe B still continues 7.
TEST(NetworkSimplification, LoopExpansionMeetingAReachedElementFoldsPseudoIdentifiersBack) {
  struct CASE {
    int32_t k;
    std::vector<int32_t> fold_back, groups;
  };
  const CASE cases[] = {
      {3, {7}, {0, 0, 0, 0}},      // the same source: nothing to merge
      {2, {7}, {0, 1, 1, 0}},      // source 2 meets source 3
      {10, {7, 10}, {0, 1, 1, 0}}, // 10 is a pseudo identifier of source 2
  };
  for (const CASE& c : cases) {
    LOOP_NODE f(16.0, {{"A", 1.0, 0.0, 5.0}, {"B", 0.0, 1.0, 2.0}});
    ASSERT_NE(f.node(), nullptr);
    f.marks.of(*f.element("A").vector).source_index = c.k;
    f.element("A").vector->used = true;
    Array1<int32_t> groups(4);
    groups.fill(0);
    const DYNAMIC_LIST_OF_CHARACTER fixed = test::fixed_table({});
    const std::vector<double> thresholds{10.0, 1.0};
    expand_node_with_loops(f.set, 2, *f.node(), f.element("V"), f.lists, f.fold_back, f.column,
                           f.loops(1), 4, 7, f.counter, 2, 2, "V", fixed, thresholds, f.marks,
                           &groups);
    std::vector<int32_t> folded, grouped;
    for (int32_t i = 1; i <= f.fold_back.count; ++i) folded.push_back(f.fold_back.values(i));
    for (int32_t i = 1; i <= 4; ++i) grouped.push_back(groups(i));
    EXPECT_EQ(folded, c.fold_back) << c.k;
    EXPECT_EQ(grouped, c.groups) << c.k;
    EXPECT_EQ(f.source_of("A"), c.k) << c.k;
    EXPECT_EQ(f.source_of("B"), 7) << c.k;
    EXPECT_EQ(f.counter, 11) << c.k;
  }
}

// The pruning keeps the first tree and drops, pass after pass, the elements hanging from a node
// of three or more whose far end meets no node, carries no consumers and is a plain junction
// end (kind 2); the source Src at (0, 0) lies lowest, so that its tree is the first.
TEST(NetworkSimplification, PruningDropsDeadEndsPassAfterPass) {
  struct CASE {
    const char* name;
    std::vector<ELEMENT_LAYOUT> elements;
    std::vector<NAMED_POINT> points;     // besides the source
    std::vector<const char*> consumers;  // elements whose last vertex has a consumer group
    std::set<std::string> kept;
  };
  ELEMENT_LAYOUT pump{"U", 7.0, 5.0, 8.0, 5.0};
  pump.zone = 2;
  const std::vector<CASE> cases = {
      {"a line", {{"P1", 0, 0, 1, 0}, {"P2", 1, 0, 2, 0}}, {}, {}, {"P1", "P2"}},
      {"a dead end at a node of three, another with consumers",
       {{"P1", 0, 0, 1, 0}, {"P2", 1, 0, 2, 0}, {"D", 1, 0, 1, 1}},
       {},
       {"P2"},
       {"P1", "P2"}},
      {"a dead end at a node of two", {{"P1", 0, 0, 1, 0}, {"D", 1, 0, 1, 1}}, {}, {}, {"P1", "D"}},
      {"a far end of kind 1",
       {{"P1", 0, 0, 1, 0}, {"P2", 1, 0, 2, 0}, {"D", 1, 0, 1, 1}},
       {{1.0, 1.0, "Res", true}},
       {"P2"},
       {"P1", "P2", "D"}},
      // D2 and D3 hang from the node (1, 1) of D1: dropped first; D1 then hangs free from the
      // node of P1 and P2, and goes in the second pass.
      {"a dead end left by the first pass",
       {{"P1", 0, 0, 1, 0},
        {"P2", 1, 0, 2, 0},
        {"D1", 1, 0, 1, 1},
        {"D2", 1, 1, 1, 2},
        {"D3", 1, 1, 0, 1}},
       {},
       {"P2"},
       {"P1", "P2"}},
      {"later trees, their pump too",
       {{"P1", 0, 0, 1, 0}, {"Q1", 5, 5, 6, 5}, {"Q2", 6, 5, 7, 5}, pump},
       {},
       {},
       {"P1"}},
  };
  for (const CASE& c : cases) {
    std::vector<NAMED_POINT> points{{0.0, 0.0, "Src", true}};
    points.insert(points.end(), c.points.begin(), c.points.end());
    TREE_ZONES set;
    test::make_network_vectors(set, c.elements, points);
    for (const char* name : c.consumers) {
      test::element_named(set, name).vector->last_segment->vertex->mark = 1;
    }
    const TREE_NODE* before = test::element_named(set, "P1").vector->end_node;
    prune_tree_network(set);
    std::set<std::string> kept;
    for (const ELEMENT_LAYOUT& e : c.elements) {
      if (test::element_named(set, e.name).vector->used) kept.insert(e.name);
    }
    EXPECT_EQ(kept, c.kept) << c.name;
    EXPECT_EQ(set.nb_trees, 1) << c.name;
    // Nothing to drop: the trees are not built again.
    if (kept.size() == c.elements.size()) {
      EXPECT_EQ(test::element_named(set, "P1").vector->end_node, before) << c.name;
    }
  }
}

TEST(NetworkSimplificationProperties, KeptNetworkStaysConnectedFromItsSources) {
  std::mt19937 rng(20261227);
  for (int32_t run = 0; run < 200; ++run) {
    std::vector<NAMED_POINT> sources;
    const bool looped = run % 2 == 1;
    const std::vector<ELEMENT_LAYOUT> pipes =
        test::random_network(rng, 20 + run % 30, looped ? 3 + run % 7 : 0, sources);
    TREE_ZONES set;
    test::make_network_vectors(set, pipes, sources);
    std::vector<double> thresholds{0.3, 0.2, 0.15, 0.1, 0.05};
    const DYNAMIC_LIST_OF_CHARACTER fixed = test::fixed_table({"P3"});
    ConsoleCapture console;
    simplify_network_from_sources(set, "X", thresholds, fixed, 2, nullptr, nullptr, "X",
                                  1 + run % 4, 0, 0, 1, 0, "X", 0);
    std::string unreached;
    EXPECT_TRUE(test::kept_network_reached_from_sources(set, sources, &unreached))
        << "run " << run << ": " << unreached;
    EXPECT_LE(set.nb_trees, 1) << run;
  }
}

}  // namespace
}  // namespace nolt
