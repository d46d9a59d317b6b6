#include "network/import/meter_redistribution.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/text/text.hpp"
#include "network/import/simplification_fixture.hpp"
#include "network/preparation/consumer_groups.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::ELEMENT_LAYOUT;
using Names = std::set<std::string>;

struct Meter {
  std::string exchange;
  double consumption;
};

std::vector<std::pair<std::string, double>> rows_of(const JUNCTION_EXTRA_DATA& d, int32_t g) {
  std::vector<std::pair<std::string, double>> out;
  for (int32_t i = 1; i <= d.meter_consumptions.members(g).count; ++i) {
    out.emplace_back(
        std::string(trim_trailing_blanks(d.meter_exchanges.members(g).cells(i, 1).text)),
        d.meter_consumptions.members(g).values(i));
  }
  return out;
}

void fill_group(JUNCTION_EXTRA_DATA& d, int32_t g, const std::vector<Meter>& meters) {
  while (d.meter_consumptions.count < g) add_consumer_group(d);
  for (const Meter& m : meters) {
    d.meter_consumptions.members(g).add_to_list_of_double(m.consumption);
    d.meter_exchanges.members(g).add_text_to_list_of_character(m.exchange);
  }
}

TEST(NetworkSimplification, ConsumerGroupsMergeByExchangeName) {
  using Rows = std::vector<std::pair<std::string, double>>;
  struct Case {
    const char* what;
    std::vector<Meter> target, source;
    bool self;
    Rows expected;
  } cases[] = {
      {"equal names add, others append",
       {{"A", 2.0}, {"B", 1.0}},
       {{"B", 0.5}, {"E", 3.0}},
       false,
       {{"A", 2.0}, {"B", 1.5}, {"E", 3.0}}},
      {"every target row of the name",
       {{"B", 1.0}, {"B", 2.0}},
       {{"B", 0.5}},
       false,
       {{"B", 1.5}, {"B", 2.5}}},
      {"a row appended takes later rows", {}, {{"D", 1.0}, {"D", 2.0}}, false, {{"D", 3.0}}},
      {"an empty source changes nothing", {{"A", 1.0}}, {}, false, {{"A", 1.0}}},
      {"into itself every value doubles",
       {{"A", 1.0}, {"B", 4.0}},
       {},
       true,
       {{"A", 2.0}, {"B", 8.0}}},
  };
  for (const Case& c : cases) {
    JUNCTION_EXTRA_DATA d;
    fill_group(d, 1, c.target);
    fill_group(d, 2, c.source);
    merge_consumer_groups(d, 1, c.self ? 1 : 2);
    EXPECT_EQ(rows_of(d, 1), c.expected) << c.what;
    if (!c.self) {
      Rows source;
      for (const Meter& m : c.source) source.emplace_back(m.exchange, m.consumption);
      EXPECT_EQ(rows_of(d, 2), source) << c.what;
    }
  }
}

// The simplified chambers merge by the same rule as the meters, on their own names: a meter
// and a chamber of one name never meet, names match with trailing blanks aside and case kept.
TEST(NetworkSimplification, ConsumerGroupsMergeTheirSimplifiedChambers) {
  JUNCTION_EXTRA_DATA d;
  fill_group(d, 1, {{"A", 1.0}});
  fill_group(d, 2, {{"C1", 5.0}});
  const auto add_chamber = [&](int32_t g, const std::string& name, double value) {
    d.chamber_names.members(g).add_text_to_list_of_character(name);
    d.chamber_values.members(g).add_to_list_of_double(value);
  };
  add_chamber(1, "C1", 2.0);
  add_chamber(1, "C2", 1.0);
  add_chamber(2, "C2   ", 0.5);
  add_chamber(2, "C3", 4.0);
  add_chamber(2, "c1", 1.0);
  merge_consumer_groups(d, 1, 2);
  using Rows = std::vector<std::pair<std::string, double>>;
  EXPECT_EQ(rows_of(d, 1), (Rows{{"A", 1.0}, {"C1", 5.0}}));
  Rows chambers;
  for (int32_t i = 1; i <= d.chamber_values.members(1).count; ++i) {
    chambers.emplace_back(
        std::string(trim_trailing_blanks(d.chamber_names.members(1).cells(i, 1).text)),
        d.chamber_values.members(1).values(i));
  }
  EXPECT_EQ(chambers, (Rows{{"C1", 2.0}, {"C2", 1.5}, {"C3", 4.0}, {"c1", 1.0}}));
  EXPECT_EQ(d.chamber_values.members(2).count, 3);  // the source stays as it was
  EXPECT_EQ(d.chamber_values.members(2).values(1), 0.5);
}

// Three pipes meeting at (1,0), the third drawn towards it, a fourth going on from (2,0), and
// an isolated pipe. The junction data sits on the vertices: group 1 at the node (1,0) (two
// meters, one chamber), group 2 at the free end (0,0) (meters only), group 3 at the free end
// (1,1) (a chamber only), group 4 at the node (2,0) (one meter), group 5 at both ends of the
// isolated pipe, group 6 (empty) at the free end (3,0).
TEST(NetworkSimplification, JunctionEntriesOfTheKeptTreeNodes) {
  TREE_ZONES set;
  test::make_network_vectors(set, {{"A", 0, 0, 1, 0}, {"B", 1, 0, 2, 0}, {"C", 1, 1, 1, 0},
                                   {"E", 2, 0, 3, 0}, {"D", 10, 10, 11, 10}});
  const auto vertex_at = [&](const char* name, bool first) -> VERTEX& {
    VECTOR& v = *test::element_named(set, name).vector;
    return *(first ? v.first_segment : v.last_segment)->vertex;
  };
  JUNCTION_EXTRA_DATA d;
  fill_group(d, 1, {{"E1   ", 2.5}, {"E2", 0.25}});
  fill_group(d, 2, {{"E3", 1.0}});
  fill_group(d, 3, {});
  fill_group(d, 4, {{"E4", 3.0}});
  fill_group(d, 5, {{"E9", 9.0}});
  fill_group(d, 6, {});
  d.chamber_names.members(1).add_text_to_list_of_character("S1   ");
  d.chamber_values.members(1).add_to_list_of_double(4.0);
  d.chamber_names.members(3).add_text_to_list_of_character("S3");
  d.chamber_values.members(3).add_to_list_of_double(-0.5);
  vertex_at("A", false).mark = 1;
  vertex_at("B", true).mark = 1;
  vertex_at("C", false).mark = 1;
  vertex_at("A", true).mark = 2;
  vertex_at("C", true).mark = 3;
  vertex_at("B", false).mark = 4;
  vertex_at("E", true).mark = 4;
  vertex_at("E", false).mark = 6;
  vertex_at("D", true).mark = 5;
  vertex_at("D", false).mark = 5;

  // Counting adds to the counts given and writes nothing.
  std::string meters, exchanges, chambers;
  int32_t m = 3, k = 1;
  write_junction_entries(set, meters, exchanges, chambers, d, m, k, 1, "X", "X");
  EXPECT_EQ(m, 3 + 4);
  EXPECT_EQ(k, 1 + 2);
  EXPECT_EQ(meters + exchanges + chambers, "");
  // Writing adds the same totals again. Each node gives its junction, then the free far ends
  // of its branches (a far end at the other node is that node's).
  write_junction_entries(set, meters, exchanges, chambers, d, m, k, 2, "X", "X");
  EXPECT_EQ(m, 3 + 4 + 4);
  EXPECT_EQ(k, 1 + 2 + 2);
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
      const size_t eol = text.find('\n', at);
      out.push_back(text.substr(at, eol - at));
      at = eol + 1;
    }
    return out;
  };
  using Lines = std::vector<std::string>;
  ASSERT_EQ(set.nb_trees, 2);  // the isolated pipe is a tree of its own, without nodes
  ASSERT_EQ(set.trees(1).nodes.count, 2);
  const bool left_node_first = set.get_tree_branch(set.trees(1).nodes.node(1).ends(1)).x < 1.5;
  Lines want_meters{" J1_0,2.5000000000000000E+00", " J1_0,2.5000000000000000E-01",
                    " J0_0,1.0000000000000000E+00"};
  Lines want_exchanges{" J1_0,E1", " J1_0,E2", " J0_0,E3"};
  const auto right_node = want_meters.begin() + (left_node_first ? 3 : 0);
  want_meters.insert(right_node, " J2_0,3.0000000000000000E+00");
  want_exchanges.insert(want_exchanges.begin() + (left_node_first ? 3 : 0), " J2_0,E4");
  EXPECT_EQ(lines(meters), want_meters);
  EXPECT_EQ(lines(exchanges), want_exchanges);
  Lines chamber_lines = lines(chambers);
  ASSERT_EQ(chamber_lines.size(), 2u);
  EXPECT_EQ(chamber_lines[0], " J1_0,S1,4.0000000000000000E+00");
  EXPECT_EQ(chamber_lines[1], " J1_1,S3,-5.0000000000000000E-01");
}

// Total consumption of the groups that vertices of elements in use refer to, each group once.
double kept_demand(const TREE_ZONES& set, const JUNCTION_EXTRA_DATA& d) {
  std::set<int32_t> groups;
  for (int32_t z = 1; z <= set.zones.count; ++z) {
    const ZONE& zone = set.zones.zone(z);
    for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
      const VECTOR& v = *zone.vectors_with_values.items(k)->vector;
      if (!v.used) continue;
      groups.insert(v.first_segment->vertex->mark);
      groups.insert(v.last_segment->vertex->mark);
    }
  }
  double s = 0.0;
  for (const int32_t g : groups) s += consumer_group_demand(d, g);
  return s;
}

// One meter per junction of the pipes (the sources have none): consumption 1 + |x| + 10 |y|,
// exchange "EX" (|x + y| mod 3).
double write_junction_files(const std::string& dir, const std::vector<ELEMENT_LAYOUT>& pipes,
                            const std::vector<test::NAMED_POINT>& sources) {
  std::set<std::pair<long, long>> points;
  for (const ELEMENT_LAYOUT& e : pipes) {
    points.insert({std::lround(e.x1), std::lround(e.y1)});
    points.insert({std::lround(e.x2), std::lround(e.y2)});
  }
  for (const auto& p : sources) points.erase({std::lround(p.x), std::lround(p.y)});
  std::string meters, exchanges;
  int32_t n = 0;
  double total = 0.0;
  for (const auto& [x, y] : points) {
    const double c = 1.0 + std::abs(x) + 10.0 * std::abs(y);
    meters += test::point_name(x, y) + "," + std::to_string(c) + "\n";
    exchanges += test::point_name(x, y) + ",EX" + std::to_string(std::abs(x + y) % 3) + ".txt\n";
    total += c;
    ++n;
  }
  std::filesystem::create_directories(dir + "Extra_data_Junctions");
  test::write_file(dir + "Extra_data_Junctions/ConsMeters.I", std::to_string(n) + "\n" + meters);
  test::write_file(dir + "Extra_data_Junctions/BC_Water_Exchanges.S",
                   std::to_string(n) + "\n" + exchanges);
  return total;
}

void write_counts(const std::string& file, const TREE_ZONES& set, std::mt19937* rng) {
  // The hand-made tree's counts, or random ones.
  std::string text;
  std::uniform_int_distribution<int> pick(1, 60);
  for (int32_t k = 1; k <= set.zones.zone(1).vectors_with_values.count; ++k) {
    const std::string name = set.zones.zone(1).vectors_with_values.items(k)->vector->name;
    int count = 0;
    if (rng != nullptr) {
      count = pick(*rng);
    } else if (name[0] == 'T') {
      count = 80 - 5 * std::stoi(name.substr(1));
    } else {
      count = 20 - 4 * (name[1] - '0') - (name[3] - '0');
    }
    text += name + ",pipe," + std::to_string(count) + "\n";
  }
  test::write_file(file, text);
}

TEST(NetworkSimplification, MeterRedistributionKeepsEveryLitreAndReplays) {
  const std::string dir = test::temp_dir().string() + "/meters/";
  const double total = write_junction_files(dir, test::thirty_pipe_tree(), test::two_sources());
  TREE_ZONES set;
  test::make_network_vectors(set, test::thirty_pipe_tree(), test::two_sources());
  write_counts(dir + "clients.csv", set, nullptr);
  JUNCTION_EXTRA_DATA data;
  std::vector<double> thresholds, fractions;
  int32_t minimum = 3;
  build_meter_exchange_files(set, dir + "clients.csv", thresholds, minimum, fractions, data, dir, 0,
                             "X", "X", 0);
  const Names kept = test::used_names(set);
  // Counts: trunk 75 down to 30, branches 15 - k (B1) down to 3 - k (B4); thresholds are the
  // sorted counts 25, 19, 12, 8 and 2: classes above 3 (counts below 12) may go, the rest stays.
  for (const char* n : {"T1", "T5", "T10", "B1_1", "B1_3"}) EXPECT_TRUE(kept.count(n)) << n;
  EXPECT_FALSE(kept.count("B4_5"));
  EXPECT_FALSE(kept.count("B3_5"));
  EXPECT_NEAR(kept_demand(set, data), total, 1e-9 * total);
  EXPECT_TRUE(test::kept_network_reached_from_sources(set, test::two_sources()));
  // The unused list and the alternative files, counts first.
  const std::string list = test::read_file(dir + "Unused_MC.I");
  EXPECT_EQ(list.substr(0, list.find('\n')), std::to_string(30 - kept.size()));
  const std::string meters = test::read_file(dir + "Extra_data_Junctions/ConsMet_Alt.I");
  const std::string exchanges = test::read_file(dir + "Extra_data_Junctions/BC_Wtr_Exch_Alt.S");
  EXPECT_EQ(meters.substr(0, meters.find('\n')), exchanges.substr(0, exchanges.find('\n')));
  EXPECT_EQ(meters[meters.find('\n') + 1], ' ');

  // Replay on a fresh import: the same elements go, and the alternative files hold the same
  // demand on the kept junctions.
  TREE_ZONES fresh;
  test::make_network_vectors(fresh, test::thirty_pipe_tree(), test::two_sources());
  JUNCTION_EXTRA_DATA replayed;
  std::vector<double> t2, f2;
  build_meter_exchange_files(fresh, dir + "clients.csv", t2, minimum, f2, replayed, dir, 0, "X",
                             "X", 0);
  EXPECT_EQ(test::used_names(fresh), kept);
  EXPECT_NEAR(kept_demand(fresh, replayed), total, 1e-9 * total);

  // Alternative files that name a junction the network no longer has: that record is skipped
  // with a WARNING naming the file and the line.
  const auto add_record = [](const std::string& file, const std::string& record) {
    std::string text = test::read_file(file);
    const size_t eol = text.find('\n');
    const int n = std::stoi(text.substr(0, eol)) + 1;
    test::write_file(file, std::to_string(n) + text.substr(eol) + record + "\n");
    return n + 1;
  };
  const int line = add_record(dir + "Extra_data_Junctions/ConsMet_Alt.I", " Nowhere,5.0");
  add_record(dir + "Extra_data_Junctions/BC_Wtr_Exch_Alt.S", " Nowhere,EX0");
  TREE_ZONES other;
  test::make_network_vectors(other, test::thirty_pipe_tree(), test::two_sources());
  JUNCTION_EXTRA_DATA again;
  std::vector<double> t3, f3;
  ConsoleCapture console;
  build_meter_exchange_files(other, dir + "clients.csv", t3, minimum, f3, again, dir, 0, "X", "X",
                             0);
  EXPECT_NE(console.text().find("WARNING: junction Nowhere not in the network, skipped : " + dir +
                                "Extra_data_Junctions/ConsMet_Alt.I line " + std::to_string(line)),
            std::string::npos)
      << console.text();
  EXPECT_NEAR(kept_demand(other, again), total, 1e-9 * total);
}

TEST(NetworkSimplification, MeterRedistributionReadsBackItsAlternativeFiles) {
  // A simplified chamber at one junction of the trunk only: the junctions read after it have
  // none. The alternative files written, read back by a replay and written again from what was
  // read, give the same lines.
  const std::string dir = test::temp_dir().string() + "/chambers/";
  write_junction_files(dir, test::thirty_pipe_tree(), test::two_sources());
  test::write_file(dir + "Extra_data_Junctions/SimplChmbrs.spl", "2\nJ1_0,C1,5.5\nJ1_0,C2,1\n");
  TREE_ZONES set;
  test::make_network_vectors(set, test::thirty_pipe_tree(), test::two_sources());
  write_counts(dir + "clients.csv", set, nullptr);
  JUNCTION_EXTRA_DATA data;
  std::vector<double> thresholds, fractions;
  int32_t minimum = 3;
  build_meter_exchange_files(set, dir + "clients.csv", thresholds, minimum, fractions, data, dir, 0,
                             "X", "X", 0);
  const std::string folder = dir + "Extra_data_Junctions/";
  const std::string written[] = {test::read_file(folder + "ConsMet_Alt.I"),
                                 test::read_file(folder + "BC_Wtr_Exch_Alt.S"),
                                 test::read_file(folder + "SimplChmbrs_Alt.spl")};
  EXPECT_NE(written[2].find(",C1,5.5"), std::string::npos) << written[2];

  TREE_ZONES fresh;
  test::make_network_vectors(fresh, test::thirty_pipe_tree(), test::two_sources());
  JUNCTION_EXTRA_DATA replayed;
  std::vector<double> t2, f2;
  build_meter_exchange_files(fresh, dir + "clients.csv", t2, minimum, f2, replayed, dir, 0, "X",
                             "X", 0);
  std::string meters, exchanges, chambers;
  int32_t m = 0, k = 0;
  write_junction_entries(fresh, meters, exchanges, chambers, replayed, m, k, 1, "X", "X");
  const int32_t counted_meters = m, counted_chambers = k;
  write_junction_entries(fresh, meters, exchanges, chambers, replayed, m, k, 2, "X", "X");
  const auto sorted_lines = [](const std::string& text) {
    std::multiset<std::string> out;
    for (size_t at = 0; at < text.size();) {
      const size_t eol = text.find('\n', at);
      out.insert(text.substr(at, eol - at));
      at = eol == std::string::npos ? text.size() : eol + 1;
    }
    return out;
  };
  EXPECT_EQ(sorted_lines(std::to_string(counted_meters) + "\n" + meters), sorted_lines(written[0]));
  EXPECT_EQ(sorted_lines(std::to_string(counted_meters) + "\n" + exchanges),
            sorted_lines(written[1]));
  EXPECT_EQ(sorted_lines(std::to_string(counted_chambers) + "\n" + chambers),
            sorted_lines(written[2]));
}

TEST(NetworkSimplification, LeavesAtOneJunctionWithoutGroupShareTheNewGroup) {
  // Two leaves L1 and L2 of class 5 hang at junction J1_0, which has no group: the first creates
  // it with the records (J1_0, 0) and (its junction, its meters' sum); the second merges into it.
  TREE_ZONES set;
  test::make_network_vectors(
      set, {{"S", 0.0, 0.0, 1.0, 0.0}, {"L1", 1.0, 0.0, 2.0, 0.0}, {"L2", 1.0, 0.0, 1.0, 1.0}},
      {{0.0, 0.0, "R", true}});
  JUNCTION_EXTRA_DATA d;
  fill_group(d, 1, {{"A", 2.0}, {"B", 1.0}});
  fill_group(d, 2, {{"B", 0.5}, {"C", 4.0}});
  VECTOR& l1 = *test::element_named(set, "L1").vector;
  VECTOR& l2 = *test::element_named(set, "L2").vector;
  l1.last_segment->vertex->mark = 1;
  l2.last_segment->vertex->mark = 2;
  ELEMENT_MARKS marks;
  marks.of(l1).level = 5;
  marks.of(l2).level = 5;
  marks.of(*test::element_named(set, "S").vector).level = 1;
  remove_vector_and_move_meters(set, l1, d, 3, 0, "X", marks);
  remove_vector_and_move_meters(set, l2, d, 3, 0, "X", marks);
  EXPECT_FALSE(l1.used);
  EXPECT_FALSE(l2.used);
  ASSERT_EQ(d.meter_consumptions.count, 3);
  EXPECT_EQ(rows_of(d, 3),
            (std::vector<std::pair<std::string, double>>{{"A", 2.0}, {"B", 1.5}, {"C", 4.0}}));
  EXPECT_EQ(test::element_named(set, "S").vector->last_segment->vertex->mark, 3);
  EXPECT_EQ(consumer_group_demand(d, 1) + consumer_group_demand(d, 2), 0.0);
  // S ends at the reservoir: kept whatever its class.
  marks.of(*test::element_named(set, "S").vector).level = 5;
  remove_vector_and_move_meters(set, *test::element_named(set, "S").vector, d, 3, 0, "X", marks);
  EXPECT_TRUE(test::element_named(set, "S").vector->used);
}

TEST(NetworkSimplification, InnerCutGathersEachJunctionGroupOnce) {
  // R-S-(1,0)-V-(2,0) with A and B hanging at (2,0): cutting V leaves S, of class 1, and the
  // part {A, B} of class 5, which goes. The junction (2,0) has one group shared by the ends of
  // V, A and B, with a simplified chamber C9 of 4.0: the kept junction (1,0) receives it once.
  TREE_ZONES set;
  test::make_network_vectors(set,
                             {{"S", 0.0, 0.0, 1.0, 0.0},
                              {"V", 1.0, 0.0, 2.0, 0.0},
                              {"A", 2.0, 0.0, 3.0, 0.0},
                              {"B", 2.0, 1.0, 2.0, 0.0}},
                             {{0.0, 0.0, "R", true}});
  VECTOR& s = *test::element_named(set, "S").vector;
  VECTOR& v = *test::element_named(set, "V").vector;
  VECTOR& a = *test::element_named(set, "A").vector;
  VECTOR& b = *test::element_named(set, "B").vector;
  JUNCTION_EXTRA_DATA d;
  fill_group(d, 1, {{"E1", 2.0}});
  fill_group(d, 2, {{"E2", 1.0}});
  fill_group(d, 3, {{"E3", 0.5}});
  d.chamber_names.members(1).add_text_to_list_of_character("C9");
  d.chamber_values.members(1).add_to_list_of_double(4.0);
  for (VERTEX* x : {v.last_segment->vertex, a.first_segment->vertex, b.last_segment->vertex}) {
    x->mark = 1;
  }
  s.last_segment->vertex->mark = 2;
  v.first_segment->vertex->mark = 2;
  a.last_segment->vertex->mark = 3;
  ELEMENT_MARKS marks;
  marks.of(s).level = 1;
  for (const VECTOR* x : {&v, &a, &b}) marks.of(*x).level = 5;
  remove_vector_and_move_meters(set, v, d, 3, 0, "X", marks);
  EXPECT_TRUE(s.used);
  EXPECT_FALSE(v.used);
  EXPECT_FALSE(a.used);
  EXPECT_FALSE(b.used);
  ASSERT_EQ(d.meter_consumptions.count, 3);
  EXPECT_EQ(rows_of(d, 2),
            (std::vector<std::pair<std::string, double>>{{"E2", 1.0}, {"E1", 2.0}, {"E3", 0.5}}));
  ASSERT_EQ(d.chamber_values.members(2).count, 1);
  EXPECT_EQ(trim_trailing_blanks(d.chamber_names.members(2).cells(1, 1).text), "C9");
  EXPECT_EQ(d.chamber_values.members(2).values(1), 4.0);
  EXPECT_EQ(consumer_group_demand(d, 1) + consumer_group_demand(d, 3), 0.0);

  // The same part gathered by the tree walk alone: each group once.
  TREE_ZONES part;
  test::make_network_vectors(part, {{"A", 2.0, 0.0, 3.0, 0.0}, {"B", 2.0, 1.0, 2.0, 0.0}});
  JUNCTION_EXTRA_DATA e;
  fill_group(e, 1, {{"E1", 2.0}});
  fill_group(e, 2, {});
  e.chamber_names.members(1).add_text_to_list_of_character("C9");
  e.chamber_values.members(1).add_to_list_of_double(4.0);
  test::element_named(part, "A").vector->first_segment->vertex->mark = 1;
  test::element_named(part, "B").vector->last_segment->vertex->mark = 1;
  merge_tree_meters_into_group(part, 1, e, 2, "X", 0);
  ASSERT_EQ(e.chamber_values.members(2).count, 1);
  EXPECT_EQ(e.chamber_values.members(2).values(1), 4.0);
  EXPECT_EQ(rows_of(e, 2), (std::vector<std::pair<std::string, double>>{{"E1", 2.0}}));
}

TEST(NetworkSimplificationProperties, MeterRedistributionPreservesDemandAndConnectivity) {
  std::mt19937 rng(103);
  int32_t checked = 0;
  for (int32_t run = 0; run < 200; ++run) {
    std::vector<test::NAMED_POINT> sources;
    // Meter redistribution works on trees: the looped runs go through it as well, with their
    // loops, and must keep the same totals.
    const std::vector<ELEMENT_LAYOUT> pipes =
        test::random_network(rng, 12 + run % 20, run % 2 == 1 ? 1 + run % 4 : 0, sources);
    const std::string dir = test::temp_dir().string() + "/m" + std::to_string(run) + "/";
    const double total = write_junction_files(dir, pipes, sources);
    TREE_ZONES set;
    test::make_network_vectors(set, pipes, sources);
    write_counts(dir + "clients.csv", set, &rng);
    JUNCTION_EXTRA_DATA data;
    std::vector<double> thresholds, fractions;
    int32_t minimum = 1 + run % 3;
    ConsoleCapture console;
    build_meter_exchange_files(set, dir + "clients.csv", thresholds, minimum, fractions, data, dir,
                               0, "X", "X", 0);
    if (set.nb_trees != 1) continue;  // reported, nothing written
    ++checked;
    const double expected = total;
    EXPECT_NEAR(kept_demand(set, data), expected, 1e-9 * expected) << "run " << run;
    std::string unreached;
    EXPECT_TRUE(test::kept_network_reached_from_sources(set, sources, &unreached))
        << "run " << run << ": " << unreached;
  }
  EXPECT_GT(checked, 180);
}

}  // namespace
}  // namespace nolt
