#include "network/preparation/name_lists.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/import/network_fixture.hpp"
#include "network/import/simplification_fixture.hpp"
#include "network/preparation/consumer_groups.hpp"
#include "network/import/vector_checks.hpp"
#include "network/input/element_files.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::LOADED_NETWORK;
using Rows = std::vector<std::vector<std::string>>;

Rows rows_of(const NAME_LIST_TABLE& t) {
  Rows out;
  for (int32_t r = 1; r <= t.rows; ++r) out.push_back({t.cell(r, 1), t.cell(r, 2), t.cell(r, 3)});
  return out;
}

std::vector<std::string> texts_of(const DYNAMIC_LIST_OF_CHARACTER& t) {
  std::vector<std::string> out;
  for (int32_t r = 1; r <= t.count; ++r) {
    out.push_back(std::string(trim_trailing_blanks(t.cells(r, 1).text)));
  }
  return out;
}

std::vector<double> doubles_of(const DYNAMIC_LIST_OF_DOUBLE& l) {
  std::vector<double> out;
  for (int32_t k = 1; k <= l.count; ++k) out.push_back(l.values(k));
  return out;
}

TEST(NetworkReaders, NameListFilesFillTheirDeclaredRows) {
  const NETWORK_BERNOULLI none;
  struct Case {
    const char* what;
    std::string file;
    int32_t count;
    Rows rows;
  } cases[] = {
      {"two records for three rows", "3\nA,1\nB,2,3\n", 2,
       {{"A", "1", "X"}, {"B", "2", "3"}, {"X", "X", "X"}}},
      {"empty fields dropped", "2\nA,,B\n,A,B\n", 2, {{"A", "B", "X"}, {"A", "B", "X"}}},
      {"a fourth field ignored", "1\nA,1,2,3\n", 1, {{"A", "1", "2"}}},
      {"non-records skipped", "2\nA,1\n\nlonely\nB,2\n", 2, {{"A", "1", "X"}, {"B", "2", "X"}}},
      {"count 12.7 declares 12", "12.7,comment\nA,1\n", 1, {}},
      {"blank after a comma kept", "1\n  A, b\n", 1, {{"A", " b", "X"}}},
      {"count 0", "0\nA,1\n", 0, {}},
      {"count on the first line that is not blank", "\n  \n1\nA,1\n", 1, {{"A", "1", "X"}}},
      // A final comma opens a last field of blanks: a value left empty is still a record, so
      // the records after it keep their rows.
      {"a final comma opens a blank field", "3\nA,1,\n J5,\nB,2\n", 3,
       {{"A", "1", ""}, {"J5", "", "X"}, {"B", "2", "X"}}},
      // A comma in column 255 closes the field before it and opens none.
      {"comma in column 255", "1\nA," + std::string(252, 'b') + ",\n", 1,
       {{"A", std::string(252, 'b'), "X"}}},
  };
  for (Case& c : cases) {
    test::write_file("list.txt", c.file);
    NAME_LIST_TABLE t;
    int32_t count = -1;
    ConsoleCapture console;
    read_name_list_file(none, "list.txt", 2, t, count, true);
    EXPECT_TRUE(t.allocated) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
    if (std::string(c.what) == "count 12.7 declares 12") {
      EXPECT_EQ(t.rows, 12);
      continue;
    }
    EXPECT_EQ(rows_of(t), c.rows) << c.what;
  }
  // Names checked against the chambers of one kind: a junction name is no reservoir.
  NETWORK_BERNOULLI n;
  n.reset_network_lists();
  n.allocate_network_elements(3, 0, 0, 0, 0, 0, 2);
  n.plain_chamber_count = 1;
  n.chamber(1).name = "R1";
  n.chamber(2).name = "J1";
  n.chamber(3).name = "J2";
  test::write_file("kinds.txt", "3\nR1,a\nJ1,b\nnobody,c,d\n");
  for (const auto& [kind, first] :
       {std::pair{1, std::vector<std::string>{"R1", "X", "X"}},
        std::pair{2, std::vector<std::string>{"X", "J1", "X"}}}) {
    NAME_LIST_TABLE t;
    int32_t count = 0;
    read_name_list_file(n, "kinds.txt", kind, t, count, false);
    EXPECT_EQ(count, 3);
    EXPECT_EQ((std::vector<std::string>{t.cell(1, 1), t.cell(2, 1), t.cell(3, 1)}), first);
    EXPECT_EQ(t.cell(3, 3), "d");
  }
  // Kind 3: the closed reservoirs, between the reservoirs and the junctions.
  NETWORK_BERNOULLI closed;
  closed.reset_network_lists();
  closed.allocate_network_elements(1, 1, 0, 0, 0, 0, 2);
  closed.plain_chamber_count = 1;
  closed.pressurised_chamber_count = 1;
  const char* names[] = {"R1", "C1", "J1", "J2"};
  ASSERT_GE(closed.chamber_count, 4);
  for (int32_t k = 1; k <= 4; ++k) closed.chamber(k).name = names[k - 1];
  test::write_file("closed.txt", "3\nR1,a\nC1,b\nJ1,c\n");
  for (const auto& [kind, first] :
       {std::pair{1, std::vector<std::string>{"R1", "X", "X"}},
        std::pair{3, std::vector<std::string>{"X", "C1", "X"}},
        std::pair{2, std::vector<std::string>{"X", "X", "J1"}}}) {
    NAME_LIST_TABLE t;
    int32_t count = 0;
    read_name_list_file(closed, "closed.txt", kind, t, count, false);
    EXPECT_EQ(count, 3) << kind;
    EXPECT_EQ((std::vector<std::string>{t.cell(1, 1), t.cell(2, 1), t.cell(3, 1)}), first) << kind;
  }
}

TEST(NetworkReaders, NameListsReadBackWhatTheListWriterWrote) {
  const std::vector<std::string> lines{"3", "J2,2.0", "J2,Pat_A.prrn,7", " J5 ,1.5"};
  std::FILE* unit = nullptr;
  ASSERT_TRUE(write_text_list(4, lines, "written.I", unit));
  NAME_LIST_TABLE t;
  int32_t count = 0;
  read_name_list_file(NETWORK_BERNOULLI(), "written.I", 2, t, count, true);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(rows_of(t), (Rows{{"J2", "2.0", "X"}, {"J2", "Pat_A.prrn", "7"}, {"J5", "1.5", "X"}}));
  // The meter file written the same way answers the meter questions.
  std::filesystem::create_directories("Extra_data_Junctions");
  ASSERT_TRUE(write_text_list(4, lines, "Extra_data_Junctions/ConsMeters.I", unit));
  NAME_LIST_TABLE meters;
  bool must_read = true;
  EXPECT_FALSE(has_no_consumption_meter("J2", "./", must_read, meters));
  EXPECT_EQ(rows_of(meters), rows_of(t));
  // Our own writer's bytes (LF, then CRLF) read the same.
  for (const std::string eol : {"\n", "\r\n"}) {
    std::string bytes;
    for (const std::string& l : lines) bytes += l + eol;
    test::write_file("own.I", bytes);
    NAME_LIST_TABLE own;
    read_name_list_file(NETWORK_BERNOULLI(), "own.I", 2, own, count, true);
    EXPECT_EQ(rows_of(own), rows_of(t));
  }
}

// The fixture's junction data: J2 has two meter records (2 and 3 meters), J5 one (1), J6 one
// with 0 meters; their exchange files are "Pat_A.prrn", "Pat_C", "Pat_A" and "Pat_B".
TEST(NetworkReaders, FixtureJunctionExtraDataAndMeters) {
  for (const bool crlf : {false, true}) {
    const std::string root = test::fixture_directory(crlf);
    LOADED_NETWORK f;
    test::load_network_directory(root, f);
    ASSERT_TRUE(f.success);
    DYNAMIC_SET_OF_DOUBLE meters, merged_values;
    DYNAMIC_SET_OF_CHARACTER exchanges, merged_names;
    read_junction_extra_data(f.vectors, 2, meters, exchanges, merged_names, merged_values, root,
                             "ConsMeters", "BC_Water_Exchanges", "SimplChmbrs");
    ASSERT_EQ(meters.count, 3);
    ASSERT_EQ(merged_values.count, 3);
    // Every vertex at J2, J5 and J6 carries its junction's entry; every other vertex none.
    std::map<std::string, int32_t> entry_of;
    for (int32_t z = 1; z <= 4; ++z) {
      const ZONE& zone = f.vectors.zones.zone(z);
      for (int32_t p = 1; p <= zone.vectors_with_values.count; ++p) {
        const VECTOR& v = *zone.vectors_with_values.items(p)->vector;
        for (const SEGMENT_PTR* r : {v.first_segment, v.last_segment}) {
          const VERTEX& x = *r->vertex;
          auto [it, fresh] = entry_of.emplace(x.name, x.mark);
          EXPECT_EQ(it->second, x.mark) << x.name;
        }
      }
    }
    for (const char* name : {"R1", "R2", "J1", "J3", "J4", "-7"}) {
      EXPECT_EQ(entry_of[name], 0) << name;
    }
    const int32_t j2 = entry_of["J2"], j5 = entry_of["J5"], j6 = entry_of["J6"];
    ASSERT_TRUE(j2 >= 1 && j5 >= 1 && j6 >= 1);
    EXPECT_EQ(doubles_of(meters.members(j2)), (std::vector<double>{2.0, 3.0}));
    EXPECT_EQ(texts_of(exchanges.members(j2)), (std::vector<std::string>{"Pat_A", "Pat_C"}));
    EXPECT_EQ(texts_of(merged_names.members(j2)), (std::vector<std::string>{"J2"}));
    EXPECT_EQ(doubles_of(merged_values.members(j2)), (std::vector<double>{5.0}));
    EXPECT_EQ(texts_of(exchanges.members(j5)), (std::vector<std::string>{"Pat_A"}));
    EXPECT_EQ(doubles_of(merged_values.members(j6)), (std::vector<double>{0.0}));
  }
}

TEST(NetworkReaders, JunctionGroupsStandInTheFourSetsAlike) {
  // P1 from the reservoir to the node J1_0, P2 and P3 on to the free ends J2_0 and J1_1. Only
  // the junction read first has a simplified chamber: the groups of the two read after it still
  // stand in the chamber sets, empty, so that a group added later has one number in all four.
  TREE_ZONES set;
  test::make_network_vectors(
      set, {{"P1", 0.0, 0.0, 1.0, 0.0}, {"P2", 1.0, 0.0, 2.0, 0.0}, {"P3", 1.0, 0.0, 1.0, 1.0}},
      {{0.0, 0.0, "R", true}});
  std::filesystem::create_directories("Extra_data_Junctions");
  test::write_file("Extra_data_Junctions/ConsMeters.I", "3\nJ1_0,1\nJ2_0,2\nJ1_1,3\n");
  test::write_file("Extra_data_Junctions/BC_Water_Exchanges.S", "3\nJ1_0,a\nJ2_0,b\nJ1_1,c\n");
  test::write_file("Extra_data_Junctions/SimplChmbrs.spl", "1\nJ1_0,C1,5\n");
  JUNCTION_EXTRA_DATA d;
  read_junction_extra_data(set, 2, d.meter_consumptions, d.meter_exchanges, d.chamber_names,
                           d.chamber_values, "./", "ConsMeters", "BC_Water_Exchanges",
                           "SimplChmbrs");
  ASSERT_EQ(d.meter_consumptions.count, 3);
  EXPECT_EQ(d.meter_exchanges.count, 3);
  EXPECT_EQ(d.chamber_names.count, 3);
  EXPECT_EQ(d.chamber_values.count, 3);
  const int32_t j1 = test::element_named(set, "P2").vector->first_segment->vertex->mark;
  ASSERT_GE(j1, 1);
  EXPECT_EQ(texts_of(d.chamber_names.members(j1)), (std::vector<std::string>{"C1"}));
  const int32_t n = add_consumer_group(d);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(d.chamber_values.count, 4);
  EXPECT_EQ(d.chamber_names.count, 4);
}

TEST(NetworkReaders, FixtureConsumptionMeters) {
  const std::string root = test::network_fixture_root + "fixture/";
  LOADED_NETWORK f;
  test::load_network_directory(root, f);
  ASSERT_TRUE(f.success);
  read_consumption_meters(f.vectors, root);
  const std::map<std::string, int32_t> want{{"J2", 2}, {"J5", 1}, {"J6", 0}, {"J1", 0},
                                            {"R1", 0}, {"-7", 0}};
  for (int32_t p = 1; p <= 8; ++p) {
    const VECTOR& v = *network_vector_at(f.vectors, 1, p);
    for (const SEGMENT_PTR* r : {v.first_segment, v.last_segment}) {
      const auto it = want.find(r->vertex->name);
      if (it != want.end()) {
        EXPECT_EQ(r->vertex->mark, it->second) << r->vertex->name;
      }
    }
  }
  // The questions of the merging: per tree node, and by name.
  NAME_LIST_TABLE table;
  bool must_read = true;
  const DYNAMIC_LIST_OF_TREE_NODES& nodes = f.vectors.trees(1).nodes;
  std::map<std::string, bool> free_at;
  for (int32_t k = 1; k <= nodes.count; ++k) {
    const TREE_NODE& node = nodes.node(k);
    const VECTOR& v = f.vectors.get_tree(node.ends(1));
    const VERTEX& at = *(node.ends(1) > 0 ? v.first_segment : v.last_segment)->vertex;
    bool free_of_meter = false;
    const bool before = must_read;
    check_node_consumption_meter(f.vectors, f.nodes, node, free_of_meter, table, root, must_read);
    if (at.name[0] == 'R') {
      EXPECT_FALSE(free_of_meter);  // a reservoir: left as the caller set it
      EXPECT_EQ(must_read, before);
    } else {
      free_at[at.name] = free_of_meter;
      EXPECT_FALSE(must_read);
    }
  }
  EXPECT_FALSE(free_at.at("J2"));
  EXPECT_FALSE(free_at.at("J5"));
  EXPECT_TRUE(free_at.at("J6"));
  EXPECT_TRUE(free_at.at("J1"));
  EXPECT_FALSE(has_no_consumption_meter("J2", root, must_read, table));
  EXPECT_TRUE(has_no_consumption_meter("J6", root, must_read, table));
  EXPECT_TRUE(has_no_consumption_meter("nobody", root, must_read, table));
}

// The counts on the points take the first non-zero count of the first run of a name's lines:
// J2 with 0 then 3, and a later separated line of 7, gets 3; a name without lines gets 0. A
// meter file whose base name is written in small letters is not the meter file.
TEST(NetworkReaders, MeterCountsOnThePointsTakeTheFirstRunOfAName) {
  const std::string root = test::copy_network_fixture("fixture");
  LOADED_NETWORK f;
  test::load_network_directory(root, f);
  ASSERT_TRUE(f.success);
  const std::string meters = root + "Extra_data_Junctions/ConsMeters.I";
  const auto counts_at = [&] {
    std::map<std::string, int32_t> at;
    for (int32_t p = 1; p <= 8; ++p) {
      const VECTOR& v = *network_vector_at(f.vectors, 1, p);
      for (const SEGMENT_PTR* r : {v.first_segment, v.last_segment}) {
        at[r->vertex->name] = r->vertex->mark;
      }
    }
    return at;
  };
  test::write_file(meters, "4\nJ2,0\nJ2,3\nJ5,1\nJ2,7\n");
  read_consumption_meters(f.vectors, root);
  std::map<std::string, int32_t> at = counts_at();
  EXPECT_EQ(at.at("J2"), 3);
  EXPECT_EQ(at.at("J5"), 1);
  EXPECT_EQ(at.at("J6"), 0);
  EXPECT_EQ(at.at("J1"), 0);
  std::filesystem::rename(meters, root + "Extra_data_Junctions/consmeters.I");
  test::write_file(root + "Extra_data_Junctions/consmeters.I", "1\nJ5,9\n");
  read_consumption_meters(f.vectors, root);
  EXPECT_EQ(counts_at(), at);
}

// A count below 1, among them the counts -9999 and -99999 that mark a count as not known,
// is no meter: the point gets 0, the mark of a meter-free point that the clientless-pipe and
// merging steps test, and a later line of the same run still gives its count.
TEST(NetworkReaders, MeterCountsBelowOneLeaveThePointWithoutMeter) {
  const std::string root = test::copy_network_fixture("fixture");
  LOADED_NETWORK f;
  test::load_network_directory(root, f);
  ASSERT_TRUE(f.success);
  const std::string meters = root + "Extra_data_Junctions/ConsMeters.I";
  struct Case {
    const char* what;
    std::string file;
    std::map<std::string, int32_t> counts;
  } cases[] = {
      {"marked missing", "3\nJ2,-9999\nJ5,-99999\nJ6,-1\n", {{"J2", 0}, {"J5", 0}, {"J6", 0}}},
      {"missing then a count", "3\nJ2,-9999\nJ2,3\nJ5,-99999.0\n", {{"J2", 3}, {"J5", 0}}},
      {"a count then missing", "2\nJ2,2\nJ2,-9999\n", {{"J2", 2}}},
  };
  for (const Case& c : cases) {
    test::write_file(meters, c.file);
    read_consumption_meters(f.vectors, root);
    for (int32_t p = 1; p <= 8; ++p) {
      const VECTOR& v = *network_vector_at(f.vectors, 1, p);
      for (const SEGMENT_PTR* r : {v.first_segment, v.last_segment}) {
        const auto it = c.counts.find(r->vertex->name);
        if (it != c.counts.end()) {
          EXPECT_EQ(r->vertex->mark, it->second) << c.what << " " << it->first;
        }
      }
    }
  }
}

TEST(NetworkReaders, MeterRulesOnRunsOfLines) {
  // The run rule (meters on the points) against the first-row rule (the two questions).
  struct Case {
    const char* what;
    std::string file;
    bool free_of_meter;
  } cases[] = {
      {"0 then 3", "2\nJ,0\nJ,3\n", true},
      {"2 then 5", "2\nJ,2\nJ,5\n", false},
      {"4.9 counts 4", "1\nJ,4.9\n", false},
      {"0.5 counts none", "1\nJ,0.5\n", true},
  };
  for (const Case& c : cases) {
    std::filesystem::create_directories("Extra_data_Junctions");
    test::write_file("Extra_data_Junctions/ConsMeters.any", c.file);
    NAME_LIST_TABLE table;
    bool must_read = true;
    EXPECT_EQ(has_no_consumption_meter("J", "./", must_read, table), c.free_of_meter) << c.what;
    EXPECT_FALSE(must_read);
  }
  // Without a meter file every junction is free of meters, and the folder is listed once.
  std::filesystem::remove_all("Extra_data_Junctions");
  NAME_LIST_TABLE table;
  bool must_read = true;
  EXPECT_TRUE(has_no_consumption_meter("J", "./", must_read, table));
  EXPECT_FALSE(must_read);
  EXPECT_FALSE(table.allocated);
}

TEST(NetworkReaders, JunctionEntriesTakeTheFirstRunOnly) {
  NAME_LIST_TABLE meters, exchanges, merged;
  int32_t count = 0;
  test::write_file("m.I", "4\nA,1\nA,2\nB,4\nA,8\n");
  test::write_file("e.S", "4\nA,x.prrn\nA,y\nB,z\nA,w\n");
  test::write_file("s.spl", "3\nB,C1,0.5\nB,C2,0.25\nA,C3,1\n");
  const NETWORK_BERNOULLI none;
  read_name_list_file(none, "m.I", 2, meters, count, true);
  read_name_list_file(none, "e.S", 2, exchanges, count, true);
  DYNAMIC_SET_OF_DOUBLE mv, gv;
  DYNAMIC_SET_OF_CHARACTER en, gn;
  mv.init_set_of_double(20);
  gv.init_set_of_double(20);
  en.init_set_of_character(20);
  gn.init_set_of_character(20);
  int32_t entry = -1;
  add_junction_entry("A", meters, merged, exchanges, mv, en, gn, gv, entry, 4);
  EXPECT_EQ(entry, 1);
  EXPECT_EQ(doubles_of(mv.members(1)), (std::vector<double>{1, 2}));
  EXPECT_EQ(texts_of(en.members(1)), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(doubles_of(gv.members(1)), (std::vector<double>{3}));
  add_junction_entry("none", meters, merged, exchanges, mv, en, gn, gv, entry, 4);
  EXPECT_EQ(entry, 0);
  EXPECT_EQ(mv.count, 1);
  // With a merged-chamber table: A gets no merged entry, B pads the sets up to its own.
  read_name_list_file(none, "s.spl", 2, merged, count, true);
  DYNAMIC_SET_OF_DOUBLE mv2, gv2;
  DYNAMIC_SET_OF_CHARACTER en2, gn2;
  mv2.init_set_of_double(20);
  gv2.init_set_of_double(20);
  en2.init_set_of_character(20);
  gn2.init_set_of_character(20);
  add_junction_entry("A", meters, NAME_LIST_TABLE{}, exchanges, mv2, en2, gn2, gv2, entry, 4);
  add_junction_entry("B", meters, merged, exchanges, mv2, en2, gn2, gv2, entry, 4);
  EXPECT_EQ(entry, 2);
  ASSERT_EQ(gv2.count, 2);
  EXPECT_EQ(doubles_of(gv2.members(2)), (std::vector<double>{0.5, 0.25}));
  EXPECT_EQ(texts_of(gn2.members(2)), (std::vector<std::string>{"C1", "C2"}));
}

// A junction name handed over as a blank-padded 255-character text finds the records of its
// The entry of junction A made from a meter file and an exchange file of three records each:
// its meter counts, its exchange names and its group values, and what the console showed.
struct JUNCTION_A_ENTRY {
  int32_t entry = -1;
  DYNAMIC_SET_OF_DOUBLE mv, gv;
  DYNAMIC_SET_OF_CHARACTER en, gn;
  std::string console;
};
JUNCTION_A_ENTRY junction_a_entry(const std::string& meter_file, const std::string& exchange_file) {
  JUNCTION_A_ENTRY a;
  NAME_LIST_TABLE meters, exchanges;
  int32_t count = 0;
  test::write_file("m.I", meter_file);
  test::write_file("e.S", exchange_file);
  const NETWORK_BERNOULLI none;
  read_name_list_file(none, "m.I", 2, meters, count, true);
  read_name_list_file(none, "e.S", 2, exchanges, count, true);
  a.mv.init_set_of_double(20);
  a.gv.init_set_of_double(20);
  a.en.init_set_of_character(20);
  a.gn.init_set_of_character(20);
  ConsoleCapture console;
  add_junction_entry("A", meters, NAME_LIST_TABLE{}, exchanges, a.mv, a.en, a.gn, a.gv, a.entry, 3);
  a.console = console.text();
  return a;
}

// name, with and without a merged-chamber table.
// A meter record whose count is left empty ("A,") keeps its row beside its exchange record and
// counts no meter, with a WARNING: not the blank sentinel -99999 in the junction's sum.
TEST(NetworkReaders, AMeterCountLeftEmptyCountsNoMeterAndKeepsItsRow) {
  const JUNCTION_A_ENTRY a = junction_a_entry("3\nA,\nA,2\nB,4\n", "3\nA,x\nA,y\nB,z\n");
  EXPECT_EQ(a.entry, 1);
  EXPECT_EQ(doubles_of(a.mv.members(1)), (std::vector<double>{0, 2}));
  EXPECT_EQ(texts_of(a.en.members(1)), (std::vector<std::string>{"x", "y"}));
  EXPECT_NE(a.console.find("WARNING: a record without its value; 0 is used"), std::string::npos);
}

// A meter count marked unknown (-9999, -99999), not a number (NaN, a word) or negative counts no
// meter, with a WARNING naming it: taken as a value it would take the meters of the junction's
// other records out of its sum (or make the sum NaN), and the junction's demand with them.
TEST(NetworkReaders, AMeterCountMarkedUnknownCountsNoMeter) {
  for (const char* mark : {"-9999", "-99999.0", "NaN", "nan", "inf", "none", "-2"}) {
    const JUNCTION_A_ENTRY a = junction_a_entry(std::string("3\nA,2\nA,") + mark + "\nA,3.5\n",
                                                "3\nA,x\nA,y\nA,z\n");
    ASSERT_EQ(a.entry, 1) << mark;
    EXPECT_EQ(doubles_of(a.mv.members(1)), (std::vector<double>{2.0, 0.0, 3.5})) << mark;
    EXPECT_EQ(texts_of(a.en.members(1)), (std::vector<std::string>{"x", "y", "z"})) << mark;
    EXPECT_EQ(doubles_of(a.gv.members(1)), (std::vector<double>{5.5})) << mark;
    EXPECT_NE(a.console.find(std::string("WARNING: \"") + mark +
                             "\" is no count of meters; 0 is used"),
              std::string::npos)
        << mark << a.console;
  }
}

TEST(NetworkReaders, PaddedJunctionNamesFindTheirRecords) {
  NAME_LIST_TABLE meters, exchanges, merged;
  int32_t count = 0;
  test::write_file("m.I", "3\nA,1\nB,4\nB,2\n");
  test::write_file("e.S", "3\nA,x\nB,y.prrn\nB,z\n");
  test::write_file("s.spl", "1\nB,C1,0.5\n");
  const NETWORK_BERNOULLI none;
  read_name_list_file(none, "m.I", 2, meters, count, true);
  read_name_list_file(none, "e.S", 2, exchanges, count, true);
  read_name_list_file(none, "s.spl", 2, merged, count, true);
  for (const bool with_merged : {false, true}) {
    DYNAMIC_SET_OF_DOUBLE mv, gv;
    DYNAMIC_SET_OF_CHARACTER en, gn;
    mv.init_set_of_double(20);
    gv.init_set_of_double(20);
    en.init_set_of_character(20);
    gn.init_set_of_character(20);
    int32_t entry = 0;
    add_junction_entry(fit_text("B", 255), meters, with_merged ? merged : NAME_LIST_TABLE{},
                       exchanges, mv, en, gn, gv, entry, 3);
    ASSERT_EQ(entry, 1) << with_merged;
    EXPECT_EQ(doubles_of(mv.members(1)), (std::vector<double>{4, 2}));
    EXPECT_EQ(texts_of(en.members(1)), (std::vector<std::string>{"y", "z"}));
    ASSERT_EQ(gv.count, 1);
    EXPECT_EQ(doubles_of(gv.members(1)), (std::vector<double>{with_merged ? 0.5 : 6.0}));
    EXPECT_EQ(texts_of(gn.members(1)), (std::vector<std::string>{with_merged ? "C1" : "B"}));
  }
}

TEST(NetworkReaders, FileOrderAndDeletion) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    const char* name;
    int32_t position;
    std::vector<std::string> after;
  } cases[] = {
      {"moved to the front", {"a\\N2.txt", "a\\N1.txt", "a\\N3.txt"}, "N1", 1,
       {"a\\N1.txt", "a\\N2.txt", "a\\N3.txt"}},
      {"already there", {"N1.txt", "N2.txt"}, "N1", 1, {"N1.txt", "N2.txt"}},
      {"beyond the list", {"N1.txt", "N2.txt", "N3.txt"}, "N1", 4, {"N1.txt", "N2.txt", "N3.txt"}},
      {"the later of two", {"x\\N1.a", "N2.a", "y\\N1.b"}, "N1", 2, {"x\\N1.a", "y\\N1.b", "N2.a"}},
      {"last extension only", {"N2", "x\\N1.b.c"}, "N1.b", 1, {"x\\N1.b.c", "N2"}},
      {"no match", {"N2", "x\\N1.b.c"}, "N1", 1, {"N2", "x\\N1.b.c"}},
      {"position 0", {"N2", "N1"}, "N1", 0, {"N2", "N1"}},
  };
  for (const Case& c : cases) {
    Array1<std::string> files(static_cast<int64_t>(c.files.size()));
    for (size_t i = 0; i < c.files.size(); ++i) files(static_cast<int64_t>(i) + 1) = c.files[i];
    ConsoleCapture console;
    move_file_to_position(files, c.name, c.position);
    std::vector<std::string> after;
    for (int64_t i = 1; i <= files.size(); ++i) after.push_back(files(i));
    EXPECT_EQ(after, c.after) << c.what;
    EXPECT_EQ(console.text().find("Demande invalide pour changer ordre fichiers") !=
                  std::string::npos,
              c.position > static_cast<int32_t>(c.files.size()))
        << c.what;
  }

  std::filesystem::create_directories("dir/sub");
  test::write_file("dir/gone.txt", "x");
  test::write_file("outside.txt", "x");
  std::filesystem::create_symlink("../outside.txt", "dir/link.txt");
  EXPECT_EQ(delete_file_if_present("dir/", "gone", ".txt"), 0);
  EXPECT_FALSE(std::filesystem::exists("dir/gone.txt"));
  EXPECT_EQ(delete_file_if_present("dir/", "absent", ".txt"), 0);
  // Nothing outside the folder and no folder is deleted; a link in the folder is a file of
  // it: the link goes and the file it points to stays.
  EXPECT_EQ(delete_file_if_present("dir/", "../outside", ".txt"), 0);
  EXPECT_EQ(delete_file_if_present("dir/", "sub/../../outside", ".txt"), 0);
  EXPECT_EQ(delete_file_if_present("dir/", "sub", ""), 0);
  EXPECT_EQ(delete_file_if_present("dir/", "link", ".txt"), 0);
  EXPECT_TRUE(std::filesystem::exists("outside.txt"));
  EXPECT_FALSE(std::filesystem::is_symlink("dir/link.txt"));
  EXPECT_TRUE(std::filesystem::exists("dir/sub"));
}

TEST(NetworkReaders, ListingUtilities) {
  NETWORK_BERNOULLI n;
  n.reset_network_lists();
  n.allocate_network_elements(0, 0, 5, 0, 0, 0, 0);
  for (int32_t i = 1; i <= 5; ++i) n.pipes(i).name = "P" + std::to_string(i);
  DYNAMIC_LIST_OF_CHARACTER list;
  build_pipe_name_list(n, list, "", {}, 2);
  EXPECT_EQ(texts_of(list), (std::vector<std::string>{"P1", "P2"}));
  const std::vector<int32_t> numbers{4, 1};
  build_pipe_name_list(n, list, "", numbers, 3);
  EXPECT_EQ(texts_of(list), (std::vector<std::string>{"P4", "P1"}));
  test::write_file("pipes.txt", "A\n" + std::string(300, 'b') + "\n");
  build_pipe_name_list(n, list, "pipes.txt", {}, 1);
  EXPECT_EQ(texts_of(list), (std::vector<std::string>{"A", std::string(255, 'b')}));
  test::write_file("empty.txt", "");
  build_pipe_name_list(n, list, "empty.txt", {}, 1);
  EXPECT_EQ(list.count, 0);
  build_pipe_name_list(n, list, "", {}, 7);
  EXPECT_EQ(list.count, 0);
  NETWORK_BERNOULLI one;  // the first half of one pipe is none
  one.reset_network_lists();
  one.allocate_network_elements(0, 0, 1, 0, 0, 0, 0);
  one.pipes(1).name = "P1";
  build_pipe_name_list(one, list, "", {}, 2);
  EXPECT_EQ(list.count, 0);

  Array2<double> lengths(2, 3);
  lengths(1, 1) = 1.5;
  lengths(1, 2) = 2.0;
  lengths(2, 1) = -0.25;
  lengths(2, 2) = 100.0;
  write_length_comparison(lengths, 2, ".");
  EXPECT_EQ(test::read_file("compare_length.txt"),
            " 1.5000000000000000E+00,2.0000000000000000E+00\n"
            " -2.5000000000000000E-01,1.0000000000000000E+02\n");
  write_length_comparison(lengths, 0, ".");
  EXPECT_EQ(test::read_file("compare_length.txt"), "");
  // A blank directory is the working folder.
  write_length_comparison(lengths, 1, "");
  EXPECT_EQ(test::read_file("compare_length.txt"),
            " 1.5000000000000000E+00,2.0000000000000000E+00\n");
  write_length_comparison(lengths, 0, "  ");
  EXPECT_EQ(test::read_file("compare_length.txt"), "");
  // Rows or a second column that the table does not hold stop, and the file stays as it was.
  Array2<double> narrow(3, 1);
  narrow.fill(1.0);
  EXPECT_THROW(write_length_comparison(narrow, 1, "."), ProcessStop);
  EXPECT_THROW(write_length_comparison(lengths, 3, "."), ProcessStop);
  EXPECT_EQ(test::read_file("compare_length.txt"), "");

  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"00120", "120"}, {"000", "0"}, {"   ", "0"}, {"7", "7"}, {" 07", " 07"}}) {
    EXPECT_EQ(strip_leading_zeros(in), out) << in;
  }
}

// A pipe name file that is not there and a length table whose folder is not there stop,
// naming the file.
TEST(NetworkReadersBadInput, ListingUtilitiesStopOnFilesTheyCannotUse) {
  NETWORK_BERNOULLI n;
  DYNAMIC_LIST_OF_CHARACTER list;
  Array2<double> lengths(1, 2);
  lengths.fill(1.0);
  const std::vector<std::pair<std::string, std::function<void()>>> cases{
      {"absent_pipes.txt", [&] { build_pipe_name_list(n, list, "absent_pipes.txt", {}, 1); }},
      {"no_such_folder/compare_length.txt",
       [&] { write_length_comparison(lengths, 1, "no_such_folder"); }},
  };
  for (const auto& [file, call] : cases) {
    try {
      call();
      ADD_FAILURE() << file << ": no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
  }
}

// Bad input of the name-list family: a missing folder gives an empty result and no message;
// counts beyond the rows, non-numeric fields, long lines and empty files give their sentinels
// and name the file.
TEST(NetworkReadersBadInput, NameListFiles) {
  const NETWORK_BERNOULLI none;
  struct Case {
    const char* what;
    const char* contents;  // nullptr: no file
    bool allocated;
    int32_t count, rows;
    std::string message;
  };
  const std::string long_record = "1\nJ," + std::string(300, '7') + "\n";
  const Case cases[] = {
      {"missing file", nullptr, false, 0, 0, ""},
      {"empty file", "", false, 0, 0, ""},
      {"count beyond the rows", "5\nA,1\n", true, 1, 5, "announces 5 rows and ends after 1"},
      {"a huge count holds only the records", "2000000000\nA,1\n", true, 1, 2000000000,
       "announces 2000000000 rows and ends after 1"},
      {"non-numeric count", "many\nA,1\n", true, 0, 0, "list.txt, line 1"},
      {"records beyond the count", "1\nA,1\nB,2\n", true, 1, 1, "list.txt, line 3"},
      // No record read: those of the file are not lost without a word.
      {"records after a count of 0", "0\nA,1\n", true, 0, 0,
       "records beyond the announced count are not read (file list.txt, line 2)"},
      {"records after a negative count", "-1\nA,1\n", true, 0, 0, "list.txt, line 2"},
      {"a count of 0 alone", "0\n", true, 0, 0, ""},
      {"a line of 300", long_record.c_str(), true, 1, 1, "list.txt, line 2"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("list.txt");
    if (c.contents != nullptr) test::write_file("list.txt", c.contents);
    NAME_LIST_TABLE t;
    int32_t count = -1;
    ConsoleCapture console;
    EXPECT_NO_THROW(read_name_list_file(none, "list.txt", 2, t, count, true)) << c.what;
    EXPECT_EQ(t.allocated, c.allocated) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
    EXPECT_EQ(t.rows, c.rows) << c.what;
    if (c.message.empty()) {
      EXPECT_EQ(console.text(), "") << c.what;
    } else {
      EXPECT_NE(console.text().find(c.message), std::string::npos) << c.what << console.text();
    }
  }
  // Junction data without its folder, or with files whose counts differ.
  TREE_ZONES empty;
  DYNAMIC_SET_OF_DOUBLE mv, gv;
  DYNAMIC_SET_OF_CHARACTER en, gn;
  {
    ConsoleCapture console;
    read_junction_extra_data(empty, 2, mv, en, gn, gv, "nowhere/", "ConsMeters",
                             "BC_Water_Exchanges", "SimplChmbrs");
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(mv.count, 0);
  }
  std::filesystem::create_directories("Extra_data_Junctions");
  test::write_file("Extra_data_Junctions/ConsMeters.I", "4\nA,1\nA,2\nB,3\nC,4\n");
  test::write_file("Extra_data_Junctions/BC_Water_Exchanges.S", "5\nA,x\nA,y\nB,z\nC,w\nD,v\n");
  ConsoleCapture console;
  read_junction_extra_data(empty, 2, mv, en, gn, gv, "./", "ConsMeters", "BC_Water_Exchanges",
                           "SimplChmbrs");
  EXPECT_NE(console.text().find("The number of entries concerning number of elements connected "
                                "to exchanges and exchanges are not the same"),
            std::string::npos);
  EXPECT_EQ(mv.count, 0);
}

}  // namespace
}  // namespace nolt
