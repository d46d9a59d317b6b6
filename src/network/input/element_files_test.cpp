#include "network/input/element_files.hpp"

#include "network/input/element_attributes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/import/network_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::LOADED_NETWORK;

std::vector<double> values_of(const Array1<double>& a, int64_t n) {
  std::vector<double> out;
  for (int64_t k = 1; k <= n && k <= a.size(); ++k) out.push_back(a(k));
  return out;
}

// The element files of the fixture read into the fixture's network, as the import reads them.
void read_fixture_element_files(LOADED_NETWORK& f, const std::string& root) {
  make_fixture_network(f);
  const std::string folder = root + "Network_Vectors/";
  NETWORK_BERNOULLI& n = f.network;
  read_element_first_values(n, f.vectors, folder + "PIPE_FIRST_DIS.pidb", 1);
  read_element_first_values(n, f.vectors, folder + "VALVE_FIRST_DIS.vadb", 3);
  read_element_first_values(n, f.vectors, folder + "VALVE_OPEN.vaop", 3, nullptr, 1);
  read_element_first_values(n, f.vectors, folder + "Loc_Loss.vloc", 3, nullptr, 2);
  read_element_first_values(n, f.vectors, folder + "DEVER_FIRST_DIS.dvdb", 4);
  read_valve_coefficient_file(n, f.vectors, folder + "VALVE_COEF.vaco");
  read_weir_coefficient_file(n, folder + "K_Coeff.kcd");
  read_pump_files(n, f.vectors, folder);
}

// Every value the fixture's element files give, looked up through the vector each block names.
void expect_fixture_element_values(const LOADED_NETWORK& f) {
  const NETWORK_BERNOULLI& n = f.network;
  const auto element = [&](int32_t zone, int32_t position) {
    return network_element_number(f.vectors, zone, position);
  };
  for (int32_t j = 1; j <= 8; ++j) {
    const int32_t e = element(1, j);
    ASSERT_GE(e, 1);
    const double b = 0.1 * j;
    EXPECT_TRUE(test::all_close(values_of(n.pipes(e).first_values, 4),
                                std::vector<double>{b + 0.01, b + 0.02, b + 0.03}, 1e-15, 1e-12))
        << "pipe vector " << j;
  }
  const VALVE& v = n.valves(element(3, 1));
  EXPECT_EQ(values_of(v.first_values, 4), (std::vector<double>{0.021, 0.022, 0.023}));
  EXPECT_EQ(values_of(v.relative_opening, 3), (std::vector<double>{1.0, 0.5, 0.0}));
  EXPECT_EQ(values_of(v.singular_loss, 3), (std::vector<double>{2.5, 3.5, 4.5}));
  EXPECT_EQ(values_of(v.needle_coefficients, 9), (std::vector<double>{0.7, 1.3}));
  const DEVERSOIR& w = n.weirs(element(4, 1));
  EXPECT_EQ(values_of(w.first_values, 4), (std::vector<double>{0.031, 0.032, 0.033}));
  EXPECT_EQ(w.weir_k_first, 0.5);
  EXPECT_EQ(w.weir_k_second, 1.2);
  const PUMP_LINEAR& p = n.pumps(element(2, 1));
  EXPECT_EQ(values_of(p.pump_first_values, 4), (std::vector<double>{0.011, 0.012, 0.013}));
  // The curve points lie on H = 50 - 0.0125 q^2: the power law through them has exponent 2.
  EXPECT_EQ(p.curve_type, 2);
  EXPECT_TRUE(test::all_close(values_of(p.head_coefficients, 9),
                              std::vector<double>{2.0, 0.0125, 50.0}, 1e-12, 0.0));
  EXPECT_EQ(p.pattern_table.row_count, 2);
  // The pump-turbine file: the pairs, then the counts 0, 1, 2, 0 and the values in the order
  // head (none), aux (two), size (one).
  EXPECT_EQ(p.head_steepness, 0.1);
  EXPECT_EQ(p.aux_steepness, 0.2);
  EXPECT_EQ(p.size_steepness, 0.3);
  EXPECT_EQ(p.aux_size_steepness, 0.4);
  EXPECT_EQ(values_of(p.aux_coefficients, 9), (std::vector<double>{7.5, 8.5}));
  EXPECT_EQ(values_of(p.size_coefficients, 9), (std::vector<double>{6.5}));
  EXPECT_EQ(p.size_coefficient_count, 1);
  EXPECT_EQ(p.aux_coefficient_count, 2);
}

TEST(NetworkReaders, FixtureElementFilesReadToKnownValues) {
  LOADED_NETWORK f;
  load_network_directory(test::network_fixture_root + "fixture/", f);
  ASSERT_TRUE(f.success);
  read_fixture_element_files(f, test::network_fixture_root + "fixture/");
  expect_fixture_element_values(f);
}

// The pump's optimisation attributes reach the program's numbers and bounds (and the values the
// exports write back); a record of the wrong kind letter leaves its field as it was.
TEST(NetworkReaders, PumpAttributesSetTheProgramsUnknownsAndBounds) {
  LOADED_NETWORK f;
  const std::string root = test::network_fixture_root + "fixture/";
  load_network_directory(root, f);
  ASSERT_TRUE(f.success);
  make_fixture_network(f);
  ZONE& zone = f.vectors.zones.zone(2);
  DYNAMIC_LIST_OF_PARAM& records = zone.vectors_with_values.vector_with_values(1).values(1);
  const struct {
    const char* name;
    const char* value;
    char kind;
  } given[] = {{"Pump_Open_Coef", "0", 'I'}, {"Pump_BEP_Coef", "0", 'I'},
               {"Pump_QbepL", "0.25", 'D'},  {"Pump_QbepU", "3.5", 'D'},
               {"Pump_OF_Fix", "0", 'I'},    {"Pump_Intrcm", "0", 'I'},
               {"Pump_Intrcm", "7", 'D'}};
  for (const auto& g : given) records.add_parameter(g.value, g.name, std::nullopt, true, g.kind);
  const std::string folder = root + "Network_Vectors";
  read_pipe_attributes(f.network, f.vectors, nullptr, folder, folder, folder);
  const PUMP_LINEAR& u = f.network.pumps(network_element_number(f.vectors, 2, 1));
  EXPECT_EQ(u.opening_unknown, 0);
  EXPECT_EQ(u.bep_unknown, 0);
  EXPECT_EQ(u.operating_range_constraint, 0);
  EXPECT_EQ(u.bep_ratio_bounds[0], 0.25);
  EXPECT_EQ(u.bep_ratio_bounds[1], 3.5);
  EXPECT_TRUE(u.single_opening_factor);
  EXPECT_EQ(u.open_coef, 0);
  EXPECT_EQ(u.bep_coef, 0);
  EXPECT_EQ(u.intrcm, 0);
  EXPECT_EQ(u.q_bep_lower, 0.25);
  EXPECT_EQ(u.q_bep_upper, 3.5);
  EXPECT_TRUE(u.opening_factor_free);
}

TEST(NetworkReaders, FixtureElementFilesReadTheSameWithCrLf) {
  const std::string root = test::fixture_directory(true);
  LOADED_NETWORK f;
  load_network_directory(root, f);
  ASSERT_TRUE(f.success);
  read_fixture_element_files(f, root);
  expect_fixture_element_values(f);
}

// A small network whose vectors are numbered by position, for the element-file cases.
struct SMALL_NETWORK {
  ZONES vectors;
  NETWORK_BERNOULLI network;
  SMALL_NETWORK(int32_t used, int32_t saved) {
    // Four zones of two vectors each whose element numbers are 2 and 1: a block names a
    // vector, and the vector the element.
    for (int32_t z = 1; z <= 4; ++z) {
      auto* zone = new ZONE;
      zone->position = z;
      zone->parent = &vectors;
      vectors.zones.add_zone_to_list(zone);
      for (int32_t p = 1; p <= 2; ++p) {
        auto* v = new VECTOR;
        v->level = 3 - p;
        zone->vectors.add_vector_to_list(v);
      }
    }
    network.reset_network_lists();
    network.used_step_count = used;
    network.n_saved_steps = saved;
    network.allocate_network_elements(2, 0, 2, 2, 0, 2, 0, std::nullopt, nullptr, nullptr,
                                      std::nullopt, std::nullopt, std::nullopt, 2);
    network.pumps(1).name = "PA";
    network.pumps(2).name = "PB";
  }
};

TEST(NetworkReaders, FirstValuesBlocksFollowTheStepCounts) {
  struct Case {
    const char* what;
    int32_t used, saved;
    std::string file;
    std::vector<double> pipe1, pipe2;
    std::string console = "";
  } cases[] = {
      {"more saved than used: the rest dropped", 2, 3, "1,1\n1\n2\n3\n1,2\n4\n5\n6\n", {4, 5},
       {1, 2}},
      {"more used than saved: later entries kept", 3, 2, "1,2,P\n7\n8\n", {7, 8, 0}, {}},
      {"a later block wins", 1, 1, "1,1\n1\n1,1\n2\n", {}, {2}},
      {"position 0 skipped silently", 1, 1, "1,0,P\n5\n1,1\n6\n", {}, {6}},
      {"a vector out of the set skipped", 1, 1, "1,9\n5\n9,1\n5\n1,2\n6\n", {6}, {}},
      {"short header resynchronises", 1, 1, "oops\n1,2\n3\n", {3}, {},
       " The structure of the following file is not good :\n f.pidb\n"
       " The next line is read until reaching valid structure\n"},
  };
  for (const Case& c : cases) {
    SMALL_NETWORK s(c.used, c.saved);
    test::write_file("f.pidb", c.file);
    ConsoleCapture console;
    read_element_first_values(s.network, s.vectors, "f.pidb", 1);
    EXPECT_EQ(values_of(s.network.pipes(1).first_values, 9), c.pipe1) << c.what;
    EXPECT_EQ(values_of(s.network.pipes(2).first_values, 9), c.pipe2) << c.what;
    EXPECT_EQ(console.text(), c.console) << c.what;
  }
}

// The caller's kind decides which array a block writes, and for valves the selector decides
// the series; no other series of the element or of another kind is touched.
TEST(NetworkReaders, FirstValuesGoToTheSeriesOfTheKindAndTheSelector) {
  using Series = Array1<double>& (*)(NETWORK_BERNOULLI&);
  struct Case {
    const char* what;
    int32_t kind;
    std::optional<int32_t> selector;
    Series target;
  } cases[] = {
      {"pumps", 2, std::nullopt,
       [](NETWORK_BERNOULLI& n) -> Array1<double>& { return n.pumps(1).pump_first_values; }},
      {"valves", 3, std::nullopt,
       [](NETWORK_BERNOULLI& n) -> Array1<double>& { return n.valves(1).first_values; }},
      {"valve openings", 3, 1,
       [](NETWORK_BERNOULLI& n) -> Array1<double>& { return n.valves(1).relative_opening; }},
      {"valve local losses", 3, 2,
       [](NETWORK_BERNOULLI& n) -> Array1<double>& { return n.valves(1).singular_loss; }},
      {"weirs", 4, std::nullopt,
       [](NETWORK_BERNOULLI& n) -> Array1<double>& { return n.weirs(1).first_values; }},
  };
  for (const Case& c : cases) {
    SMALL_NETWORK s(2, 2);
    NETWORK_BERNOULLI& n = s.network;
    const Array1<double>* all[] = {&n.pipes(1).first_values,   &n.pumps(1).pump_first_values,
                                   &n.valves(1).first_values,  &n.valves(1).relative_opening,
                                   &n.valves(1).singular_loss, &n.weirs(1).first_values};
    std::vector<std::vector<double>> before;
    for (const Array1<double>* a : all) before.push_back(values_of(*a, 9));
    test::write_file("f.db", "1,2,X\n0.25\n0.5\n");
    read_element_first_values(n, s.vectors, "f.db", c.kind, nullptr, c.selector);
    EXPECT_EQ(values_of(c.target(n), 9), (std::vector<double>{0.25, 0.5})) << c.what;
    for (size_t k = 0; k < before.size(); ++k) {
      if (all[k] != &c.target(n)) {
        EXPECT_EQ(values_of(*all[k], 9), before[k]) << c.what << " " << k;
      }
    }
  }
}

TEST(NetworkReaders, FirstValuesBlocksOfNoElementAndCutByTheEnd) {
  // A vector whose element number is 0 names no element: its block is dropped silently.
  SMALL_NETWORK s(2, 2);
  s.vectors.zones.zone(1).vectors.items(1)->level = 0;
  test::write_file("f.pidb", "1,1\n7\n8\n1,2\n1\n2\n");
  ConsoleCapture quiet;
  read_element_first_values(s.network, s.vectors, "f.pidb", 1);
  EXPECT_EQ(values_of(s.network.pipes(1).first_values, 9), (std::vector<double>{1, 2}));
  EXPECT_EQ(values_of(s.network.pipes(2).first_values, 9), std::vector<double>{});
  EXPECT_EQ(quiet.text(), "");
  // The file ends inside a block: the values read are kept.
  SMALL_NETWORK t(3, 3);
  test::write_file("g.pidb", "1,2\n4\n5\n");
  ConsoleCapture console;
  read_element_first_values(t.network, t.vectors, "g.pidb", 1);
  EXPECT_EQ(values_of(t.network.pipes(1).first_values, 2), (std::vector<double>{4, 5}));
}

TEST(NetworkReaders, FirstValuesAverageModeStoresBlockMeans) {
  SMALL_NETWORK s(3, 4);
  Array1<DYNAMIC_LIST_OF_DOUBLE> means(2);
  for (int32_t z = 1; z <= 2; ++z) {
    means(z).init_list_of_double();
    for (int32_t k = 0; k < 2; ++k) means(z).add_to_list_of_double(-1.0);
  }
  test::write_file("avg.pidb", "2,2\n1\n2\n3\n100\n");
  read_element_first_values(s.network, s.vectors, "avg.pidb", 1, &means);
  EXPECT_EQ(means(2).values(2), 2.0);
  EXPECT_EQ(means(2).values(1), -1.0);
  EXPECT_FALSE(s.network.pipes(1).first_values.is_allocated());
}

TEST(NetworkReaders, ClosedValveTextsSetTheManoeuvre) {
  struct Case {
    const char* text;
    bool closed, closing, opening;
    double value;
  } cases[] = {{"CC5", true, true, true, 5},   {"CO5", true, false, true, 5},
               {"OC5", false, true, true, 5},  {"OO5", false, false, true, 5},
               {"XX5", false, false, false, 5}, {"OC30", false, true, true, 30},
               {"CO", true, false, true, -99999.0}};
  for (const Case& c : cases) {
    VALVE v;
    v.opening = true;  // a closing manoeuvre leaves it as it is
    parse_closed_valve_text(v, c.text);
    EXPECT_EQ(v.closed, c.closed) << c.text;
    EXPECT_EQ(v.closing, c.closing) << c.text;
    EXPECT_EQ(v.opening, c.opening) << c.text;
    EXPECT_EQ(v.manoeuvre_value, c.value) << c.text;
  }
  // A manoeuvre value that is no number is no sentinel to run with.
  VALVE v;
  EXPECT_THROW(parse_closed_valve_text(v, "OCsoon"), ProcessStop);
}

TEST(NetworkReaders, CoefficientFilesFillTheirElements) {
  SMALL_NETWORK s(1, 1);
  test::write_file("v.vaco", "junk\n3,1,V1\n0\n3,2,V2\n2\n0.5\n1.5\n");
  read_valve_coefficient_file(s.network, s.vectors, "v.vaco");
  EXPECT_EQ(s.network.valves(2).needle_coefficients.size(), 0);
  EXPECT_EQ(values_of(s.network.valves(1).needle_coefficients, 9), (std::vector<double>{0.5, 1.5}));

  test::write_file("k.kcd", "4,2,0.5,1.2\n4,1,0.5\n4,9,1,1\n");
  read_weir_coefficient_file(s.network, "k.kcd");
  EXPECT_EQ(s.network.weirs(2).weir_k_first, 0.5);
  EXPECT_EQ(s.network.weirs(2).weir_k_second, 1.2);
  EXPECT_EQ(s.network.weirs(1).weir_k_second, 0.95);  // its line has three words

  test::write_file("c.coef", "PA\n3\n1\n2\n3\nnobody\nPB\n5,x\n1\n2\n3\n4\n5\n");
  read_pump_coefficient_file(s.network, "c.coef");
  EXPECT_EQ(values_of(s.network.pumps(1).head_coefficients, 9), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(s.network.pumps(2).head_coefficient_count, 5);
  EXPECT_EQ(values_of(s.network.pumps(2).head_coefficients, 9),
            (std::vector<double>{1, 2, 3, 4, 5}));

  // After the coefficient file the head series keeps its size; a count of 2 replaces two.
  // A block cut short keeps the values read, and its count says so.
  test::write_file("short.coef", "PB\n4\n7\n");
  read_pump_coefficient_file(s.network, "short.coef");
  EXPECT_EQ(values_of(s.network.pumps(2).head_coefficients, 9), (std::vector<double>{7}));
  EXPECT_EQ(s.network.pumps(2).head_coefficient_count, 1);
  read_pump_coefficient_file(s.network, "c.coef");

  test::write_file("t.tcef", "2,2\n1,1\n2,2\n2,1,3,0\n9\n8\n31\n32\n33\n21\n");
  read_pump_turbine_coefficient_file(s.network, s.vectors, "t.tcef");
  const PUMP_LINEAR& a = s.network.pumps(1);
  EXPECT_EQ(values_of(a.head_coefficients, 9), (std::vector<double>{9, 8, 3}));
  EXPECT_EQ(values_of(a.aux_coefficients, 9), (std::vector<double>{31, 32, 33}));
  EXPECT_EQ(values_of(a.size_coefficients, 9), (std::vector<double>{21}));
}

// A pump-turbine file that ends inside a block keeps what the block gave up to there: the
// steepness pairs of the lines read, then the counts and the values read.
TEST(NetworkReaders, PumpTurbineFileCutShortKeepsTheLinesRead) {
  struct Case {
    const char* what;
    const char* file;
    std::array<double, 4> steepness;  // head, aux, size, aux size
    std::vector<double> head;
  } cases[] = {
      {"ends after the first pair", "2,2\n1.5,2.5\n", {1.5, 2.5, 0, 0}, {}},
      {"ends after the second pair", "2,2\n1.5,2.5\n3.5,4.5\n", {1.5, 2.5, 3.5, 4.5}, {}},
      {"a pair of three words is passed over", "2,2\n1,2,3\n3.5,4.5\n", {0, 0, 3.5, 4.5}, {}},
      {"ends inside the values", "2,2\n1.5,2.5\n3.5,4.5\n2,0,0,0\n7\n", {1.5, 2.5, 3.5, 4.5},
       {7}},
  };
  for (const Case& c : cases) {
    SMALL_NETWORK s(1, 1);
    test::write_file("cut.tcef", c.file);
    ConsoleCapture console;
    read_pump_turbine_coefficient_file(s.network, s.vectors, "cut.tcef");
    const PUMP_LINEAR& p = s.network.pumps(1);
    EXPECT_EQ((std::array<double, 4>{p.head_steepness, p.aux_steepness, p.size_steepness,
                                     p.aux_size_steepness}),
              c.steepness)
        << c.what;
    EXPECT_EQ(values_of(p.head_coefficients, 9), c.head) << c.what;
    EXPECT_EQ(s.network.pumps(2).head_steepness, 0.0) << c.what;
  }
}

// A pump inserted into a pipe takes the pipe's first values through the pump at link position
// 2 of the pipe's downstream chamber; a pipe without first values releases the pump's. A pipe
// of the list that no pump names, or a pump named as a pipe that is not listed, copies nothing.
TEST(NetworkReaders, InsertedPumpsTakeTheirPipesFirstValues) {
  struct Case {
    const char* what;
    const char* pipe_name;
    const char* listed;
    bool pipe_values;
    std::vector<double> expected;
  } cases[] = {
      {"listed pipe named as a pump", "PB", "PB", true, {1.5, 2.5}},
      {"listed pipe without values", "PB", "PB", false, {}},
      {"pipe listed, no pump of its name", "Q1", "Q1", true, {9.0}},
      {"pump named as a pipe not listed", "PB", "Q1", true, {9.0}},
  };
  for (const Case& c : cases) {
    SMALL_NETWORK s(2, 2);
    CHAMBER chamber;
    chamber.pumps.allocate(2);
    chamber.pumps.fill(nullptr);
    chamber.pumps(2) = &s.network.pumps(1);
    s.network.pumps(1).pump_first_values.allocate(1);
    s.network.pumps(1).pump_first_values(1) = 9.0;
    PIPE& pipe = s.network.pipes(1);
    pipe.name = c.pipe_name;
    pipe.downstream_chamber = &chamber;
    pipe.first_values.deallocate();
    if (c.pipe_values) {
      pipe.first_values.allocate(2);
      pipe.first_values(1) = 1.5;
      pipe.first_values(2) = 2.5;
    }
    const int32_t widths[] = {255};
    DYNAMIC_LIST_OF_CHARACTER inserted;
    inserted.init_list_of_character(widths);
    inserted.add_text_to_list_of_character(c.listed);
    read_pump_files(s.network, s.vectors, (test::temp_dir() / "none").string() + "/", &inserted);
    const Array1<double>& u = s.network.pumps(1).pump_first_values;
    EXPECT_EQ(values_of(u, 9), c.expected) << c.what;
    EXPECT_EQ(u.is_allocated(), !c.expected.empty()) << c.what;
  }
}

// Only the extensions ".pcrv" and ".ptrn" make a pump read its curve and pattern files.
TEST(NetworkReaders, PumpCurveAndPatternFilesOfAnotherExtensionAreNotRead) {
  SMALL_NETWORK s(2, 2);
  const std::string folder = (test::temp_dir() / "pumps").string() + "/";
  test::write_file(folder + "PA.crv", "3\n0 50\n20 45\n40 30\n");
  test::write_file(folder + "PA.txt", "2\n0 1\n3600 0.5\n");
  s.network.pumps(1).curve_file_name = "PA.crv";
  s.network.pumps(1).pattern_file_name = "PA.txt";
  read_pump_files(s.network, s.vectors, folder);
  EXPECT_EQ(s.network.pumps(1).curve_points.row_count, 0);
  EXPECT_EQ(s.network.pumps(1).pattern_table.row_count, 0);
  EXPECT_FALSE(s.network.pumps(1).pattern_on);
}

// Bad input of the element files: nothing crashes, what was read stays, and the file and the
// line are named; a value or a count that is no number stops with them.
TEST(NetworkReadersBadInput, ElementFiles) {
  const std::string long_line = std::string(150, '1') + "," + std::string(149, '2');
  struct Case {
    const char* what;
    const char* name;  // nullptr: the file does not exist
    std::string contents;
    std::function<void(NETWORK_BERNOULLI&, const ZONES&, const std::string&)> read;
    std::string message;  // "" when no message is expected
    bool stops = false;
  };
  const auto first_values = [](NETWORK_BERNOULLI& n, const ZONES& v, const std::string& f) {
    read_element_first_values(n, v, f, 1);
  };
  const auto valve = [](NETWORK_BERNOULLI& n, const ZONES& v, const std::string& f) {
    read_valve_coefficient_file(n, v, f);
  };
  const auto pump = [](NETWORK_BERNOULLI& n, const ZONES&, const std::string& f) {
    read_pump_coefficient_file(n, f);
  };
  const auto turbine = [](NETWORK_BERNOULLI& n, const ZONES& v, const std::string& f) {
    read_pump_turbine_coefficient_file(n, v, f);
  };
  const Case cases[] = {
      {"missing first values", nullptr, "", first_values, ""},
      {"first values cut short", "a.pidb", "1,1\n1\n", first_values, "announces 2 rows"},
      {"first values non-numeric", "b.pidb", "1,1\n1\nabc\n", first_values,
       "b.pidb holds at line 3 the value \"abc\", not a finite number", true},
      {"first values not finite", "b2.pidb", "1,1\ninf\n1\n", first_values,
       "b2.pidb holds at line 2 the value \"inf\", not a finite number", true},
      {"first values long line", "c.pidb", long_line + "\n1\n2\n", first_values, "c.pidb, line 1"},
      {"first values empty", "d.pidb", "", first_values, ""},
      {"valve count beyond rows", "e.vaco", "3,1,V\n5\n1\n", valve, "e.vaco"},
      {"valve non-numeric count", "f.vaco", "3,1,V\nmany\n", valve,
       "f.vaco holds at line 2 the value \"many\", not an integer", true},
      {"pump count beyond rows", "g.coef", "PA\n4\n1\n", pump, "g.coef"},
      {"a huge valve count sizes nothing", "k.vaco", "3,1,V\n2000000000\n1\n", valve,
       "announces 2000000000 rows and ends after 1"},
      {"a huge pump count sizes nothing", "l.coef", "PA\n2000000000\n1\n2\n", pump,
       "announces 2000000000 rows and ends after 2"},
      {"pump empty", "h.coef", "", pump, ""},
      {"turbine cut short", "i.tcef", "2,1\n1,2\n", turbine, "i.tcef"},
      {"turbine bad counts", "j.tcef", "2,1\n1,2\n3,4\nx,y,z,w\n", turbine,
       "j.tcef holds at line 4 the value \"x\", not an integer", true},
      {"turbine count beyond the values", "m.tcef", "2,1\n1,2\n3,4\n2000000000,0,0,0\n5\n",
       turbine, "announces 2000000000 rows and ends after 1"},
  };
  for (const Case& c : cases) {
    SMALL_NETWORK s(2, 2);
    std::string path = "absent.file";
    if (c.name != nullptr) {
      path = c.name;
      test::write_file(path, c.contents);
    }
    ConsoleCapture console;
    if (c.stops) {
      EXPECT_THROW(c.read(s.network, s.vectors, path), ProcessStop) << c.what;
      EXPECT_NE(console.text().find(c.message), std::string::npos) << c.what << console.text();
      continue;
    }
    EXPECT_NO_THROW(c.read(s.network, s.vectors, path)) << c.what;
    // The laws read as many head coefficients as the pump's count: never more than it holds.
    for (int32_t i = 1; i <= s.network.pumps.size(); ++i) {
      const PUMP_LINEAR& u = s.network.pumps(i);
      EXPECT_LE(u.head_coefficient_count, u.head_coefficients.size()) << c.what;
    }
    if (c.message.empty()) {
      EXPECT_EQ(console.text().find("WARNING"), std::string::npos) << c.what << console.text();
    } else {
      EXPECT_NE(console.text().find(c.message), std::string::npos) << c.what << console.text();
    }
  }
}

// An attribute value that holds no number stops the reading, naming the attribute, the kind and
// position of its vector and the value; an empty value reads as the sentinel.
TEST(NetworkReadersBadInput, AttributeValuesThatHoldNoNumberStopNamingTheVector) {
  struct Case {
    int32_t zone;
    const char* name;
    const char* value;
    char kind;
    const char* expected;  // "" when the reading goes on
  } cases[] = {
      {1, "Diameter", "wide", 'D', "\"Diameter\" of the pipe vector 2 of the network vectors holds "
                                   "the value \"wide\", not a number"},
      {1, "Rgh_Opti", "g1", 'I', "\"Rgh_Opti\" of the pipe vector 2 of the network vectors holds "
                                 "the value \"g1\", not an integer"},
      {2, "Pump_Q_bep", "q", 'D', "\"Pump_Q_bep\" of the pump vector 1"},
      {3, "To_close", "yes", 'I', "\"To_close\" of the valve vector 1"},
      {4, "Cf_Dever", "one", 'D', "\"Cf_Dever\" of the weir vector 1"},
      {1, "Diameter", "", 'D', ""},
  };
  const std::string root = test::network_fixture_root + "fixture/";
  for (const Case& c : cases) {
    LOADED_NETWORK f;
    load_network_directory(root, f);
    ASSERT_TRUE(f.success);
    make_fixture_network(f);
    const int32_t position = c.zone == 1 ? 2 : 1;
    ZONE& zone = f.vectors.zones.zone(c.zone);
    zone.vectors_with_values.vector_with_values(position).values(1).add_parameter(
        c.value, c.name, std::nullopt, true, c.kind);
    const std::string folder = root + "Network_Vectors";
    ConsoleCapture console;
    if (*c.expected == '\0') {
      read_pipe_attributes(f.network, f.vectors, nullptr, folder, folder, folder);
      EXPECT_EQ(f.network.pipes(network_element_number(f.vectors, 1, position)).diameter,
                -99999.0);
      continue;
    }
    try {
      read_pipe_attributes(f.network, f.vectors, nullptr, folder, folder, folder);
      ADD_FAILURE() << c.name << ": no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(std::string("The attribute ") + c.expected), std::string::npos)
          << e.message();
    }
  }
}

}  // namespace
}  // namespace nolt
