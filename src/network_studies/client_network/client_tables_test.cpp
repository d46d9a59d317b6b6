#include "network_studies/client_network/client_tables.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/client_network/client_network_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

TEST(ClientTables, TablesAreReadFromTheirFilesAndTakeTheirFixedOrCollectedNames) {
  const auto dir = test::temp_dir();
  test::write_file(dir / "orl.txt", "2\n0 1\n3600 2\n");
  test::write_file(dir / "brin.txt", "3\n0 5\n3600 6\n7200 7\n");
  test::write_file(dir / "voss.txt", "2\n0 -1\n3600 -2\n");
  test::write_file(dir / "client.txt", "4\n0 0\n3600 1\n7200 2\n10800 3\n");
  Array1<TABULAR_VALUES> clients(3);
  // A table read before: its old rows go.
  clients(1) = test::make_table("old", {0, 1, 2, 3, 4, 5}, {9, 9, 9, 9, 9, 9});
  TABULAR_VALUES voss, brin, orl;
  Array1<std::string> names(2);
  names(1) = "Residential";
  names(2) = "Industry   ";
  load_client_tables(clients, voss, brin, orl, (dir / "orl.txt").string(),
                     (dir / "brin.txt").string() + "   ", (dir / "voss.txt").string(),
                     (dir / "client.txt").string(), {"Brin_Reserv", "Orl_Reserv"},
                     "Vossdal_Pattern", names);
  EXPECT_EQ(orl.name, "Orl_Reserv");
  EXPECT_EQ(orl.row_count, 2);
  EXPECT_EQ(orl.values(2, 2), 2.0);
  EXPECT_EQ(brin.name, "Brin_Reserv");
  EXPECT_EQ(brin.row_count, 3);
  EXPECT_EQ(brin.values(3, 2), 7.0);
  EXPECT_EQ(voss.name, "Vossdal_Pattern");
  EXPECT_EQ(voss.values(2, 2), -2.0);
  for (int32_t i = 1; i <= 2; ++i) {
    EXPECT_EQ(clients(i).row_count, 4);
    EXPECT_EQ(clients(i).values(4, 2), 3.0);
  }
  EXPECT_EQ(clients(1).name, "Residential");
  EXPECT_EQ(clients(2).name, "Industry");
  // The third table is not collected: untouched.
  EXPECT_EQ(clients(3).row_count, 0);
  Array1<std::string> too_many(4);
  EXPECT_THROW(load_client_tables(clients, voss, brin, orl, "", "", "", "", {"a", "b"}, "p",
                                  too_many),
               ProcessStop);
}

// Each of the four files gives a table the network evaluates by time and whose column 2 the
// chambers and the reservoir balance read step by step: one whose rows no lookup can use, or
// without a value column, stops naming the file, the row and the value; before, it was taken,
// its NaN spread into the demands and a chamber bound to a one-column table took its value
// from beyond the table's storage. A one-row table and a step inside are read.
TEST(ClientTables, TablesNoStepCanUseStopNamingTheFileTheRowAndTheValue) {
  const auto dir = test::temp_dir();
  struct Case {
    const char* text;
    const char* message;  // "": read
  };
  const Case cases[] = {
      {"3\n0 1\n7200 2\n3600 3\n",
       "gives in row 3 the abscissa 3600, below the abscissa 7200 of the row before"},
      {"2\n0 1\n0 2\n", "gives both its rows the abscissa 0"},
      {"2\n0 nan\n3600 2\n", "gives in row 1, column 2 the value nan, which is no finite number"},
      {"2\n0 1\ninf 2\n", "gives in row 2, column 1 the value inf, which is no finite number"},
      {"-2\n0 1\n3600 2\n", "gives the row count -2"},
      {"3\n0\n3600\n7200\n", "holds 1 column(s) per row"},
      {"3\n0 1\n3600 2\n", "of 3 rows read"},
      {"", "End of file while reading the table file"},
      {"1\n0 4\n", ""},
      {"4\n0 1\n3600 1\n3600 2\n7200 2\n", ""},
  };
  const std::string good = (dir / "good.txt").string();
  test::write_file(good, "2\n0 1\n3600 2\n");
  Array1<std::string> names(1);
  names(1) = "Residential";
  for (int32_t which = 0; which < 4; ++which) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(which) + ": " + c.text);
      const std::string bad = (dir / "bad_table.txt").string();
      test::write_file(bad, c.text);
      std::array<std::string, 4> files{good, good, good, good};
      files[size_t(which)] = bad;
      Array1<TABULAR_VALUES> clients(1);
      TABULAR_VALUES voss, brin, orl;
      ConsoleCapture console;
      try {
        load_client_tables(clients, voss, brin, orl, files[0], files[1], files[2], files[3],
                           {"Brin_Reserv", "Orl_Reserv"}, "Vossdal_Pattern", names);
        EXPECT_EQ(*c.message, '\0') << "no stop";
        const TABULAR_VALUES* read[] = {&orl, &brin, &voss, &clients(1)};
        EXPECT_EQ(read[which]->column_count, 2);
      } catch (const ProcessStop& e) {
        EXPECT_NE(*c.message, '\0') << e.message();
        EXPECT_NE(e.message().find(bad), std::string::npos) << e.message();
        EXPECT_NE(e.message().find(c.message), std::string::npos) << e.message();
      }
    }
  }
}

// One reservoir of 2 m2, one junction, one pipe, one valve and one pump over `steps` steps;
// step k holds values k (reservoir volume 2k, so its height is k).
void make_histories(NETWORK_BERNOULLI& n, int32_t steps) {
  test::build_client_network(n, {{"R"}, {"J"}, {"P"}, 1, 1, steps});
  CHAMBER& r = n.chamber(1);
  r.area = 2.0;
  r.relation_kind = 0;
  r.roof_height = 100.0;
  for (Array1<double>* s : {&r.air_volume, &r.air_mass}) {
    s->allocate(steps);
    s->fill(0.0);
  }
  for (int32_t k = 1; k <= steps; ++k) {
    r.volume(k) = 2.0 * k;
    r.air_pressure(k) = 30.0 + k;
    r.air_volume(k) = 10.0 + k;
    r.air_mass(k) = 20.0 + k;
    n.chamber(2).head(k) = 100.0 + k;
    n.pipes(1).discharge(k) = 0.1 * k;
    n.valves(1).discharge(k) = 0.2 * k;
    n.pumps(1).discharge(k) = 0.3 * k;
  }
}

TEST(ClientTables, FirstStepStateIsReplicatedOverTheRunAndMarkedTables) {
  NETWORK_BERNOULLI n;
  const int32_t steps = 4;
  make_histories(n, steps);
  TABULAR_VALUES kept = test::hourly_table("kept", {1, 2, 3, 4, 5});
  TABULAR_VALUES held = test::hourly_table("held", {7, 8, 9, 10, 11});
  n.exchange_count = 3;
  n.exchange_series.allocate(3);
  n.exchange_series(1) = &kept;
  n.exchange_series(2) = &held;
  n.exchange_series(3) = nullptr;  // an empty slot
  n.exchange_unknowns.allocate(3);
  n.exchange_unknowns(1) = -1;  // out of the per-step treatments
  n.exchange_unknowns(2) = 0;
  n.exchange_unknowns(3) = 0;
  replicate_first_step_state(n);
  for (int32_t k = 1; k <= steps; ++k) {
    EXPECT_EQ(n.chamber(1).volume(k), 2.0);
    EXPECT_EQ(n.chamber(1).air_pressure(k), 31.0);
    EXPECT_EQ(n.chamber(1).air_volume(k), 11.0);
    EXPECT_EQ(n.chamber(1).air_mass(k), 21.0);
    EXPECT_EQ(n.chamber(2).head(k), 101.0);
    EXPECT_EQ(n.pipes(1).discharge(k), 0.1);
    EXPECT_EQ(n.valves(1).discharge(k), 0.2);
    EXPECT_EQ(n.pumps(1).discharge(k), 0.3);
    EXPECT_EQ(kept.values(k, 2), static_cast<double>(k));
    EXPECT_EQ(held.values(k, 2), 7.0);
  }
  // The reservoir's level follows its volume at every replicated step: height 1 m.
  for (int32_t k = 2; k <= steps; ++k) {
    EXPECT_TRUE(test::close(n.chamber(1).height(k), 1.0, 1e-12, 0.0)) << k;
  }
  EXPECT_EQ(held.values(5, 2), 11.0);  // n rows, not n + 1
}

TEST(ClientTables, SingleStepRunsAreLeftAsTheyAreAndShortHistoriesStop) {
  NETWORK_BERNOULLI one;
  make_histories(one, 1);
  one.chamber(2).head(1) = 5.0;
  replicate_first_step_state(one);
  EXPECT_EQ(one.chamber(2).head(1), 5.0);
  NETWORK_BERNOULLI n;
  make_histories(n, 3);
  n.pipes(1).discharge.allocate(2);
  EXPECT_THROW(replicate_first_step_state(n), ProcessStop);
  EXPECT_EQ(n.chamber(2).head(3), 103.0);  // nothing changed before the stop
}

// Six exchange slots holding tables named, in order, "Vossdal_Pattern", "Res", "Brin_Reserv",
// "Res", "Ind" and "Other" (every mark 5), and chambers R (reservoir, rows "Brin_Reserv"),
// J1 ("Res", "X"), J2 ("X", "Other"), J3 ("Ind", "Vossdal_Pattern") and J4 ("Orl_Reserv",
// a table no slot holds); every demand coefficient 0.5.
struct BINDING_CASE {
  NETWORK_BERNOULLI n;
  std::array<TABULAR_VALUES, 6> held;
  Array1<TABULAR_VALUES> clients{2};
  TABULAR_VALUES voss, brin, orl;
  Array1<std::string> names{2};

  BINDING_CASE() {
    test::build_client_network(n, {{"R"}, {"J1", "J2", "J3", "J4"}, {}, 0, 0, 2});
    const std::array<std::string, 6> slot_names{"Vossdal_Pattern", "Res", "Brin_Reserv",
                                                "Res", "Ind", "Other"};
    n.exchange_count = 6;
    n.exchange_series.allocate(6);
    n.exchange_unknowns.allocate(6);
    n.exchange_unknowns.fill(5);
    n.exchange_chambers.allocate(6);
    for (int32_t e = 1; e <= 6; ++e) {
      held[e - 1] = test::hourly_table(slot_names[e - 1], {0, 1, 2});
      n.exchange_series(e) = &held[e - 1];
    }
    const std::array<std::vector<std::string>, 5> rows{
        std::vector<std::string>{"Brin_Reserv"}, {"Res", "X"}, {"X", "Other"},
        {"Ind", "Vossdal_Pattern"}, {"Orl_Reserv"}};
    for (int32_t k = 1; k <= 5; ++k) {
      CHAMBER& c = n.chamber(k);
      c.exchange_names.allocate(static_cast<int64_t>(rows[k - 1].size()));
      for (size_t q = 0; q < rows[k - 1].size(); ++q) {
        c.exchange_names(static_cast<int64_t>(q) + 1) = rows[k - 1][q];
      }
      c.exchange_name_count = static_cast<int32_t>(rows[k - 1].size());
      c.demand_coefficient = 0.5;
    }
    clients(1) = test::hourly_table("Res", {0, 1});  // two rows
    clients(2) = test::hourly_table("Ind", {0, 1, 2});
    clients(2).interpolation_mode = 7;
    voss = test::hourly_table("Vossdal_Pattern", {0, 1, 2});
    brin = test::hourly_table("Brin_Reserv", {0, 1, 2});
    orl = test::hourly_table("Orl_Reserv", {0, 1, 2});
    names(1) = "Res";
    names(2) = "Ind";
  }
  void bind(bool keep_marks, int32_t mode) {
    bind_exchange_tables(n, names, "Vossdal_Pattern", {"Brin_Reserv", "Orl_Reserv"}, clients,
                         voss, brin, orl, keep_marks, mode);
  }
  bool feeds(int32_t slot, int32_t chamber) {
    return n.exchange_chambers(slot).find_in_list_of_integer(chamber) != 0;
  }
};

TEST(ClientTables, BindingPointsSlotsToTheNamedTablesAndAttachesChambersByTheirRows) {
  BINDING_CASE b;
  b.n.pattern_evaluation = true;
  ConsoleCapture console;  // chambers without link room report their connection
  b.bind(false, 0);
  const std::array<const TABULAR_VALUES*, 6> expected{&b.voss, &b.clients(1), &b.brin,
                                                      &b.clients(1), &b.clients(2), &b.held[5]};
  for (int32_t e = 1; e <= 6; ++e) EXPECT_EQ(b.n.exchange_series(e), expected[e - 1]) << e;
  // Only the slots of client tables lose their marks.
  const std::array<int32_t, 6> marks{5, 0, 5, 0, 0, 5};
  for (int32_t e = 1; e <= 6; ++e) EXPECT_EQ(b.n.exchange_unknowns(e), marks[e - 1]) << e;
  // A two-row client table interpolates linearly, another takes the given mode; with the
  // pattern evaluation on, attaching changes no mode.
  EXPECT_EQ(b.clients(1).interpolation_mode, 1);
  EXPECT_EQ(b.clients(2).interpolation_mode, 0);
  EXPECT_EQ(b.clients(2).tag, 5);
  EXPECT_EQ(b.voss.tag, 1);
  // J1 feeds on "Res", J3 on "Ind" and the pattern, R on its supply table; J2 and J4 on nothing.
  EXPECT_TRUE(b.feeds(4, 2));
  EXPECT_TRUE(b.feeds(5, 4));
  EXPECT_TRUE(b.feeds(1, 4));
  EXPECT_TRUE(b.feeds(3, 1));
  EXPECT_FALSE(b.feeds(6, 3));
  for (int32_t e = 1; e <= 6; ++e) EXPECT_FALSE(b.feeds(e, 5)) << e;
  // Client and pattern rows set the demand coefficient, a supply row or no match do not.
  const std::array<double, 5> coefficients{0.5, 1.0, 0.5, 1.0, 0.5};
  for (int32_t k = 1; k <= 5; ++k) {
    EXPECT_EQ(b.n.chamber(k).demand_coefficient, coefficients[k - 1]) << k;
  }
}

TEST(ClientTables, KeptMarksStayAndTablesLeftOutOfThePatternEvaluationWhenItIsOff) {
  BINDING_CASE b;
  b.n.pattern_evaluation = false;
  ConsoleCapture console;
  b.bind(true, 1);
  for (int32_t e = 1; e <= 6; ++e) EXPECT_EQ(b.n.exchange_unknowns(e), 5) << e;
  for (const TABULAR_VALUES* t : {&b.clients(1), &b.clients(2), &b.voss, &b.brin}) {
    EXPECT_EQ(t->interpolation_mode, 2) << t->name;
  }
  EXPECT_EQ(b.orl.interpolation_mode, 0);  // held by no slot
  EXPECT_EQ(b.held[5].interpolation_mode, 0);
  // More collected names than client tables stop before any slot moves.
  BINDING_CASE more;
  more.names = Array1<std::string>(3);
  more.names(1) = "Res";
  EXPECT_THROW(more.bind(true, 1), ProcessStop);
  EXPECT_EQ(more.n.exchange_series(2), &more.held[1]);
}

TEST(ClientTables, PositiveTableValuesCloseTheUpperExchangeBoundsOverStepsAndOneMore) {
  NETWORK_BERNOULLI n;
  test::build_client_network(n, {{"R"}, {"J"}, {}, 0, 0, 3});
  // Rows 1 .. 4 are read (3 steps and one more); row 5 is beyond them.
  TABULAR_VALUES a = test::hourly_table("a", {1.0, 0.0, -2.0, 3.0, 4.0});
  TABULAR_VALUES b = test::hourly_table("b", {0.0, 2.0, 0.0, 0.0});
  n.exchange_count = 3;
  n.exchange_series.allocate(3);
  n.exchange_series(1) = &a;
  n.exchange_series(2) = nullptr;
  n.exchange_series(3) = &b;
  zero_exchange_upper_bounds(n);
  ASSERT_EQ(n.exchange_bounds.size(3), 4);
  const std::array<std::array<double, 4>, 3> upper{std::array<double, 4>{0, 1e40, 1e40, 0},
                                                   {1e40, 1e40, 1e40, 1e40},
                                                   {1e40, 0, 1e40, 1e40}};
  for (int32_t e = 1; e <= 3; ++e) {
    for (int32_t k = 1; k <= 4; ++k) {
      EXPECT_EQ(n.exchange_bounds(e, 2, k), upper[e - 1][k - 1]) << e << " " << k;
      EXPECT_EQ(n.exchange_bounds(e, 1, k), -1e40);
    }
  }
  // Bounds set before are kept where no value is positive.
  n.exchange_bounds(1, 2, 2) = 7.0;
  zero_exchange_upper_bounds(n);
  EXPECT_EQ(n.exchange_bounds(1, 2, 2), 7.0);
  // A table shorter than the steps and one more stops before any bound changes.
  TABULAR_VALUES shorter = test::hourly_table("short", {5.0, 5.0, 5.0});
  n.exchange_series(2) = &shorter;
  n.exchange_bounds(2, 2, 1) = 3.0;
  EXPECT_THROW(zero_exchange_upper_bounds(n), ProcessStop);
  EXPECT_EQ(n.exchange_bounds(2, 2, 1), 3.0);
}

}  // namespace
}  // namespace nolt
