#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "network/import/simplification_fixture.hpp"
#include "network/preparation/activity_export.hpp"
#include "network/preparation/clientless_pipes.hpp"
#include "network/preparation/like_element_merging.hpp"
#include "network/tools/value_lookup.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::ELEMENT_LAYOUT;
using Names = std::set<std::string>;

double length_of(const TREE_ZONES& set, const std::string& name) {
  return element_value(test::element_named(set, name), find_element_by_name_in_list("Length", set));
}

int32_t ogr_feature_count(const std::string& base, std::string& summary) {
  if (run_command_capture("ogrinfo", {"-so", "-al", "./" + base + ".shp"}, summary) != 0) return -1;
  const size_t p = summary.find("Feature Count: ");
  return p == std::string::npos ? -1 : std::stoi(summary.substr(p + 15));
}

TEST(NetworkSimplification, MergingJoinsLikePipesAtPassThroughNodes) {
  // The trunk of the hand-made tree has five pass-through nodes, at x = 1, 3, 5, 7 and 9. The
  // pair at 5 meets at a metered junction, T7 is fixed and T10's diameter is written "0.30":
  // only the pairs T1-T2 and T3-T4 merge, each into one pipe of length 200 over both.
  TREE_ZONES set;
  std::vector<ELEMENT_LAYOUT> pipes = test::thirty_pipe_tree();
  pipes[9].diameter = "0.30";
  test::make_network_vectors(set, pipes, test::two_sources());
  test::element_named(set, "T5").vector->last_segment->vertex->mark = 2;
  test::element_named(set, "T6").vector->first_segment->vertex->mark = 2;
  DYNAMIC_SET_OF_VERTEX_WITH_VALUES points;
  const DYNAMIC_LIST_OF_CHARACTER fixed = test::fixed_table({"T7"});
  const int32_t merged = merge_similar_elements(set, points, {"Material", "Diameter"}, &fixed, 1,
                                                {}, std::string_view("dir/"), "merged");
  EXPECT_EQ(merged, 2);
  for (const auto& [a, b] : {std::pair{"T1", "T2"}, std::pair{"T3", "T4"}}) {
    const VECTOR& va = *test::element_named(set, a).vector;
    const VECTOR& vb = *test::element_named(set, b).vector;
    EXPECT_NE(va.used, vb.used) << a << b;
    const std::string kept = va.used ? a : b;
    EXPECT_NEAR(length_of(set, kept), 200.0, 1e-12);
    const VECTOR& k = *test::element_named(set, kept).vector;
    EXPECT_EQ(k.nb_vertices, 3);
    const double span = std::abs(k.first_segment->vertex->x - k.last_segment->vertex->x);
    EXPECT_NEAR(span, 2.0, 1e-12) << kept;
  }
  Names unmerged{"T5", "T6", "T7", "T8", "T9", "T10"};
  for (const std::string& n : unmerged) {
    EXPECT_TRUE(test::element_named(set, n).vector->used) << n;
    EXPECT_NEAR(length_of(set, n), 100.0, 1e-12) << n;
  }
  EXPECT_EQ(test::used_names(set).size(), 28u);
  EXPECT_EQ(set.nb_trees, 1);
  std::string summary;
  EXPECT_EQ(ogr_feature_count("merged", summary), 30);
  EXPECT_NE(summary.find("Activ:"), std::string::npos);
}

TEST(NetworkSimplification, MergingCollapsesAChainAndSumsItsLengths) {
  // Three like pipes through two pass-through junctions become one pipe; without a Length
  // column nothing merges.
  struct Case {
    std::vector<double> lengths;
    bool with_length;
    int32_t kept;
    double sum;
  } cases[] = {
      {{1.5, 2.25, 3.125}, true, 1, 6.875},
      {{0.1, 0.2, 0.7}, true, 1, 0.1 + 0.2 + 0.7},
      {{1.0, 1.0, 1.0}, false, 3, 0.0},
  };
  for (const Case& c : cases) {
    TREE_ZONES set;
    std::vector<ELEMENT_LAYOUT> pipes;
    for (int i = 0; i < 3; ++i) {
      pipes.push_back({"C" + std::to_string(i + 1), double(i), 0.0, i + 1.0, 0.0, "0.2",
                       c.lengths[static_cast<size_t>(i)]});
    }
    test::make_network_vectors(set, pipes, {{0.0, 0.0, "R", true}});
    if (!c.with_length) {
      for (int i = 1; i <= 3; ++i) {
        test::element_named(set, "C" + std::to_string(i)).values(1).params(3).name = "Len";
      }
    }
    // Lengths as the vector files hold them: the shortest text that reads back exactly.
    for (int i = 1; i <= 3 && c.with_length; ++i) {
      test::element_named(set, "C" + std::to_string(i)).values(1).params(3).value =
          double_to_text(c.lengths[static_cast<size_t>(i - 1)]);
    }
    DYNAMIC_SET_OF_VERTEX_WITH_VALUES points;
    ConsoleCapture console;
    merge_similar_elements(set, points, {"Material", "Diameter"}, nullptr, 1, {});
    EXPECT_EQ(static_cast<int32_t>(test::used_names(set).size()), c.kept);
    EXPECT_EQ(console.text().find("L attribut Longueur est indisponible") != std::string::npos,
              !c.with_length);
    if (c.kept == 1) {
      const std::string survivor = *test::used_names(set).begin();
      // The sum is formed in the order of the merges; it is exact to the last digit here.
      EXPECT_NEAR(length_of(set, survivor), c.sum, 1e-12);
      EXPECT_EQ(test::element_named(set, survivor).vector->nb_vertices, 4);
    }
  }
}

TEST(NetworkSimplification, MergingKeepsLoopsOpenAndCollapsesChainsMergedFromBothEnds) {
  // A pipe merged into its neighbour ends at the neighbour's far node itself. A triangle of like
  // pipes hung on a reservoir keeps two pipes (never one pipe from the reservoir back to
  // itself); a chain of four like pipes between two junctions, drawn either way, becomes one
  // pipe over the whole chain, whichever of its ends the walk merges first.
  struct Case {
    const char* what;
    std::vector<ELEMENT_LAYOUT> pipes;
    size_t kept;
    int32_t chain_vertices;  // of the one pipe expected over the whole chain (0 for none)
  };
  const std::vector<Case> cases{
      {"triangle",
       {{"P0", 0, 0, -1, 0}, {"P1", 0, 0, 1, 0}, {"P4", 1, 0, 1, -1}, {"P5", 1, -1, 0, 0}},
       3, 0},
      {"chain",
       {{"P1", 0, 0, 1, 0}, {"P2", 0, 0, 0, -1}, {"P3", -1, 0, 0, 0}, {"P4", -2, 0, -1, 0},
        {"P5", 1, 1, 1, 0}, {"P6", 1, 1, 0, 1}, {"P7", 1, 0, 2, 0}, {"P8", -2, 0, -3, 0},
        {"P9", -1, 0, -1, -1}, {"P10", 0, 1, -1, 1}, {"P11", 0, -1, -1, 1}, {"P12", 1, 1, 0, 0}},
       8, 5},
  };
  // Each layout also with its pipes listed in the other order and drawn the other way, which
  // changes the order in which the walk meets the nodes.
  for (const Case& base : cases) for (int variant = 0; variant < 4; ++variant) {
    Case c = base;
    if (variant & 1) std::reverse(c.pipes.begin(), c.pipes.end());
    if (variant & 2) {
      for (ELEMENT_LAYOUT& e : c.pipes) {
        std::swap(e.x1, e.x2);
        std::swap(e.y1, e.y2);
      }
    }
    SCOPED_TRACE(variant);
    TREE_ZONES set;
    test::make_network_vectors(set, c.pipes, {{-1.0, 0.0, "R", true}, {0.0, 0.0, "S", true}});
    DYNAMIC_SET_OF_VERTEX_WITH_VALUES points;
    ConsoleCapture console;
    merge_similar_elements(set, points, {"Material", "Diameter"}, nullptr, 1, {});
    EXPECT_EQ(test::used_names(set).size(), c.kept) << c.what;
    for (const std::string& n : test::used_names(set)) {
      const VECTOR& v = *test::element_named(set, n).vector;
      const bool ring = std::hypot(v.first_segment->vertex->x - v.last_segment->vertex->x,
                                   v.first_segment->vertex->y - v.last_segment->vertex->y) < 1e-9;
      EXPECT_FALSE(ring) << c.what << " " << n;
    }
    if (c.chain_vertices > 0) {
      int32_t chains = 0;
      for (const std::string& n : test::used_names(set)) {
        if (test::element_named(set, n).vector->nb_vertices != c.chain_vertices) continue;
        ++chains;
        EXPECT_NEAR(length_of(set, n), c.chain_vertices - 1.0, 1e-12) << c.what << " " << n;
      }
      EXPECT_EQ(chains, 1) << c.what;
    }
  }
}

TEST(NetworkSimplification, MergingIntoAnElementWithoutAttributeTable) {
  // A chain of three pipes from a reservoir, one of whose later pipes carries no attribute table
  // (the first pipe's table gives the columns), nothing compared: the chain still collapses
  // into one pipe over the whole chain (a pipe without table takes its new geometry and keeps
  // no length) and nothing is read outside a table.
  for (const char* bare : {"B", "C"}) {
    TREE_ZONES set;
    test::make_network_vectors(set, {{"A", 0, 0, 1, 0}, {"B", 1, 0, 2, 0}, {"C", 2, 0, 3, 0}},
                               {{0.0, 0.0, "R", true}});
    test::element_named(set, bare).values = Array1<DYNAMIC_LIST_OF_PARAM>();
    DYNAMIC_SET_OF_VERTEX_WITH_VALUES points;
    ConsoleCapture console;
    EXPECT_EQ(merge_similar_elements(set, points, {}, nullptr, 1, {}), 2) << bare;
    ASSERT_EQ(test::used_names(set).size(), 1u) << bare;
    const VECTOR& kept = *test::element_named(set, *test::used_names(set).begin()).vector;
    EXPECT_EQ(kept.nb_vertices, 4) << bare;
  }
}

// Meters on the hand-made tree: at the top of B1 and of B2, and at the trunk junction (3, 0).
void meter_the_tree(TREE_ZONES& set) {
  test::element_named(set, "B1_5").vector->last_segment->vertex->mark = 3;
  test::element_named(set, "B2_2").vector->last_segment->vertex->mark = 1;
  test::element_named(set, "B2_3").vector->first_segment->vertex->mark = 1;
  test::element_named(set, "T3").vector->last_segment->vertex->mark = 2;
  test::element_named(set, "T4").vector->first_segment->vertex->mark = 2;
}

TEST(NetworkSimplification, ClientlessPipesAreSwitchedOffAndTheListReplays) {
  const std::string dir = test::temp_dir().string() + "/net/";
  std::filesystem::create_directories(dir);
  TREE_ZONES set;
  test::make_network_vectors(set, test::thirty_pipe_tree(), test::two_sources());
  meter_the_tree(set);
  {
    // Cutting T1 or T10 off as a lone pipe without meters would cut off a source.
    ConsoleCapture console;
    switch_off_clientless_pipes(set, dir);
    EXPECT_NE(
        console.text().find("WARNING: pipe without client kept, it leads to a reservoir : T1"),
        std::string::npos);
  }
  const Names kept = test::used_names(set);
  Names off;
  for (const ELEMENT_LAYOUT& e : test::thirty_pipe_tree()) {
    if (!kept.count(e.name)) off.insert(e.name);
  }
  // Branch 1 serves its top meter, B2 its junction at (4, 2), the trunk both sources; the rest
  // of B2 and the clientless branches B3 and B4 go whole (B2_3, whose meter lies at its lower
  // end, ends as a dead end to an unmetered junction once the pipes above it are gone).
  EXPECT_EQ(kept, (Names{"B1_1", "B1_2", "B1_3", "B1_4", "B1_5", "B2_1", "B2_2", "T1", "T2", "T3",
                         "T4", "T5", "T6", "T7", "T8", "T9", "T10"}));
  // "Activ": "0" in use, "2" switched off.
  const int32_t activ = find_element_by_name_in_list("Activ", set);
  for (const ELEMENT_LAYOUT& e : test::thirty_pipe_tree()) {
    EXPECT_EQ(element_attribute(test::element_named(set, e.name), activ),
              kept.count(e.name) ? "0" : "2")
        << e.name;
  }
  const std::string list = test::read_file(dir + "Unused_M.I");
  EXPECT_EQ(list.substr(0, list.find('\n')), std::to_string(off.size()));
  EXPECT_TRUE(test::kept_network_reached_from_sources(set, test::two_sources()));

  // A fresh network of the same directory replays the list, without evaluating (no meters are
  // set on it, which the evaluation would have switched off further).
  TREE_ZONES fresh;
  test::make_network_vectors(fresh, test::thirty_pipe_tree(), test::two_sources());
  switch_off_clientless_pipes(fresh, dir);
  EXPECT_EQ(test::used_names(fresh), kept);

  // A list naming elements the network does not have: those rows are skipped with a WARNING.
  test::write_file(dir + "Unused_M.I", "3\n1,2\n9,1\n1,99\n");
  TREE_ZONES other;
  test::make_network_vectors(other, test::thirty_pipe_tree(), test::two_sources());
  ConsoleCapture console;
  switch_off_clientless_pipes(other, dir);
  EXPECT_NE(console.text().find("WARNING: no element 9,1 in the network, skipped : " + dir +
                                "Unused_M.I line 3"),
            std::string::npos)
      << console.text();
  EXPECT_NE(console.text().find("line 4"), std::string::npos);
  EXPECT_EQ(test::used_names(other).size(), 29u);

  // A record that is no zone and position stops naming the file, the record and its text.
  test::write_file(dir + "Unused_M.I", "2\n1,2\nx,1\n");
  TREE_ZONES third;
  test::make_network_vectors(third, test::thirty_pipe_tree(), test::two_sources());
  ConsoleCapture stopped;
  EXPECT_THROW(switch_off_clientless_pipes(third, dir), ProcessStop);
  EXPECT_NE(stopped.text().find("Unused_M.I holds in record 2 (line 3) the element \"x,1\""),
            std::string::npos)
      << stopped.text();
}

TEST(NetworkSimplification, ClientEvaluationOfTheImportSwitchesOffClientlessPipes) {
  // The import's client evaluation on the metered tree: the same pipes go, and are listed.
  const std::string dir = test::temp_dir().string() + "/client_evaluation/";
  std::filesystem::create_directories(dir);
  TREE_ZONES set;
  test::make_network_vectors(set, test::thirty_pipe_tree(), test::two_sources());
  meter_the_tree(set);
  {
    ConsoleCapture console;
    export_client_evaluation_trees(set, dir);
  }
  EXPECT_EQ(test::used_names(set),
            (Names{"B1_1", "B1_2", "B1_3", "B1_4", "B1_5", "B2_1", "B2_2", "T1", "T2", "T3", "T4",
                   "T5", "T6", "T7", "T8", "T9", "T10"}));
  const std::string list = test::read_file(dir + "Unused_M.I");
  EXPECT_EQ(list.substr(0, list.find('\n')), "13");
}

TEST(NetworkSimplification, ClientlessListOfNothingSwitchedOffEvaluatesAgain) {
  // Every junction metered: nothing goes, the list is the single line 0, and the next call
  // on the directory evaluates (here without meters) and lists what it switched off, one
  // "zone,position" line each in position order.
  const std::string dir = test::temp_dir().string() + "/clientless_again/";
  std::filesystem::create_directories(dir);
  TREE_ZONES metered;
  test::make_network_vectors(metered, test::thirty_pipe_tree(), test::two_sources());
  const ZONE& zone = metered.zones.zone(1);
  for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
    VECTOR& v = *zone.vectors_with_values.items(k)->vector;
    v.first_segment->vertex->mark = v.last_segment->vertex->mark = 1;
  }
  {
    ConsoleCapture console;
    switch_off_clientless_pipes(metered, dir);
  }
  EXPECT_EQ(test::used_names(metered).size(), 30u);
  EXPECT_EQ(test::read_file(dir + "Unused_M.I"), "0\n");

  TREE_ZONES bare;
  test::make_network_vectors(bare, test::thirty_pipe_tree(), test::two_sources());
  {
    ConsoleCapture console;
    switch_off_clientless_pipes(bare, dir);
  }
  std::string want;
  int32_t off = 0;
  const ZONE& bare_zone = bare.zones.zone(1);
  for (int32_t k = 1; k <= bare_zone.vectors_with_values.count; ++k) {
    if (bare_zone.vectors_with_values.items(k)->vector->used) continue;
    want += "1," + std::to_string(k) + "\n";
    ++off;
  }
  EXPECT_GT(off, 0);
  EXPECT_EQ(test::read_file(dir + "Unused_M.I"), std::to_string(off) + "\n" + want);
}

TEST(NetworkSimplificationProperties, ClientlessAndMergingKeepTheNetworkConnected) {
  std::mt19937 rng(7);
  for (int32_t run = 0; run < 200; ++run) {
    std::vector<test::NAMED_POINT> sources;
    const std::vector<ELEMENT_LAYOUT> pipes =
        test::random_network(rng, 15 + run % 25, run % 2 == 1 ? 2 + run % 5 : 0, sources);
    TREE_ZONES set;
    test::make_network_vectors(set, pipes, sources);
    std::uniform_int_distribution<int> coin(0, 3);
    for (int32_t k = 1; k <= set.zones.zone(1).vectors_with_values.count; ++k) {
      VECTOR& v = *set.zones.zone(1).vectors_with_values.items(k)->vector;
      if (coin(rng) == 0) v.last_segment->vertex->mark = 1;
    }
    const std::string dir = test::temp_dir().string() + "/run" + std::to_string(run) + "/";
    std::filesystem::create_directories(dir);
    ConsoleCapture console;
    switch_off_clientless_pipes(set, dir);
    std::string unreached;
    EXPECT_TRUE(test::kept_network_reached_from_sources(set, sources, &unreached))
        << "clientless, run " << run << ": " << unreached;
    DYNAMIC_SET_OF_VERTEX_WITH_VALUES points;
    merge_similar_elements(set, points, {"Diameter"}, nullptr, 1, {});
    EXPECT_TRUE(test::kept_network_reached_from_sources(set, sources, &unreached))
        << "merging, run " << run << ": " << unreached;
  }
}

}  // namespace
}  // namespace nolt
