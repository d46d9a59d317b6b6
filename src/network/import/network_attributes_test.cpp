// The node folders of a network directory through the import and back through the export: the
// tank data, held heads and exchanges of "Reservoirs", the clients of the junctions from the
// meter pair of "Extra_data_Junctions".

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/export/network_export.hpp"
#include "network/export/network_setup.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/run/network_run.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

struct TANK {
  double area, roof, height;
  bool held;
};

// What the import made of a network: per chamber its exchanges (name, coefficient), its demand
// at step 1 (the coefficients times the values of their exchanges) and, for a tank, its data.
struct NODE_STATE {
  std::map<std::string, double> exchanges;
  double demand = 0.0;
  TANK tank{0.0, 0.0, 0.0, false};
};
using NETWORK_STATE = std::map<std::string, NODE_STATE>;

NETWORK_STATE state_of(const NETWORK_BERNOULLI& n) {
  NETWORK_STATE out;
  for (int32_t k = 1; k <= n.chamber_count; ++k) {
    const CHAMBER& c = *n.chamber_slots(k);
    NODE_STATE& s = out[std::string(trim_trailing_blanks(c.name))];
    for (int32_t m = 1; m <= c.exchange_name_count; ++m) {
      const double f = c.exchange_factor(m);
      s.exchanges[std::string(trim_trailing_blanks(c.exchange_names(m)))] = f;
      const int32_t id = c.exchange_ids(m);
      if (id >= 1 && id <= n.exchange_series.size() && n.exchange_series(id) != nullptr) {
        s.demand += f * n.exchange_series(id)->values(1, 2);
      }
    }
    if (k <= n.plain_chamber_count) s.tank = {c.area, c.roof_height, c.height(1), c.imposed_head};
  }
  return out;
}

// The example directory's junction clients per group and the tanks' own exchanges.
NETWORK_STATE example_state() {
  const double group = -1e-5;  // m3/s per client of the residential groups at step 1 (night)
  const double other = -2e-5;  // m3/s per client of "Other"
  NETWORK_STATE s;
  s["Tk1"] = {{{"Brin_Reserv", 1.0}}, -0.001, {200.0, 6.0, 3.0, false}};
  s["Tk2"] = {{{"Orl_Reserv", 1.0}}, -0.001, {150.0, 5.0, 2.5, false}};
  s["Tk3"] = {{{"Vossdal_Pattern", 1.0}}, 0.011, {100.0, 8.0, 4.0, false}};
  s["J1"] = {{{"Residential buildings_1", 120.0}, {"Residential buildings_2", 80.0}}, 200 * group};
  s["J2"] = {{{"Residential buildings_3", 60.0}, {"Other", 40.0}}, 60 * group + 40 * other};
  s["J3"] = {{{"Residential buildings_4", 30.0},
              {"Residential buildings_5", 20.0},
              {"Residential buildings_6", 10.0}},
             60 * group};
  return s;
}

void expect_same(const NETWORK_STATE& got, const NETWORK_STATE& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (const auto& [name, w] : want) {
    ASSERT_EQ(got.count(name), 1u) << what << " " << name;
    const NODE_STATE& g = got.at(name);
    EXPECT_EQ(g.exchanges, w.exchanges) << what << " " << name;
    EXPECT_TRUE(test::close(g.demand, w.demand, 1e-15, 1e-12)) << what << " " << name;
    EXPECT_TRUE(test::close(g.tank.area, w.tank.area, 0.0, 1e-12)) << what << " " << name;
    EXPECT_TRUE(test::close(g.tank.roof, w.tank.roof, 0.0, 1e-12)) << what << " " << name;
    EXPECT_TRUE(test::close(g.tank.height, w.tank.height, 0.0, 1e-12)) << what << " " << name;
    EXPECT_EQ(g.tank.held, w.tank.held) << what << " " << name;
  }
}

void write_file(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

// Replaces line `line` (1-based) of a file.
void replace_line(const fs::path& p, int32_t line, const std::string& text) {
  std::ifstream in(p);
  std::string out, l;
  for (int32_t k = 1; std::getline(in, l); ++k) out += (k == line ? text : l) + "\n";
  in.close();
  write_file(p, out);
}

TEST(NetworkAttributes, NodeFoldersImportAndExportBack) {
  struct CASE {
    std::string name;
    std::function<void(const fs::path&)> edit;
    std::function<void(NETWORK_STATE&)> expected;  // from the example's state
    std::string message;                           // a console line the import prints
    bool preparation = false;  // the client and meter step with the tree attachment after it
  };
  const auto junctions_without_clients = [](NETWORK_STATE& s) {
    for (const char* j : {"J1", "J2", "J3"}) s[j] = NODE_STATE{};
  };
  const std::string junctions = "Extra_data_Junctions/";
  // The tree attachment that follows the attributes when the demand pre-processing asks for it
  // links the same meters again: their coefficients are set, not added.
  const CASE cases[] = {
      {"as written", [](const fs::path&) {}, [](NETWORK_STATE&) {}, ""},
      {"unequal meter and exchange counts",
       [&](const fs::path& d) { replace_line(d / junctions / "BC_Water_Exchanges.S", 1, "6"); },
       junctions_without_clients,
       " The number of entries concerning number of elements connected to exchanges and "
       "exchanges are not the same\n"},
      {"unused meters listed: the alternative pair",
       [&](const fs::path& d) {
         write_file(d / "Unused_MC.I", "1\n1,5\n");
         write_file(d / junctions / "ConsMet_Alt.I", "2\nJ1,7\nJ2,9\n");
         write_file(d / junctions / "BC_Wtr_Exch_Alt.S",
                    "2\nJ1,Residential buildings_1\nJ2,Other\n");
       },
       [](NETWORK_STATE& s) {
         s["J1"] = {{{"Residential buildings_1", 7.0}}, 7 * -1e-5};
         s["J2"] = {{{"Other", 9.0}}, 9 * -2e-5};
         s["J3"] = NODE_STATE{};
       },
       ""},
      {"an attribute file of no known name",
       [](const fs::path& d) { write_file(d / "Reservoirs" / "Colour.D", "1\nTk1,3\n"); },
       [](NETWORK_STATE&) {}, "not read : Colour.D\n"},
      {"the tree attachment after the attributes", [](const fs::path&) {},
       [](NETWORK_STATE&) {}, "", true},
  };
  for (const CASE& c : cases) {
    const fs::path dir = test::temp_dir() / "net";
    fs::remove_all(dir);
    fs::copy(std::string(NOLT_NETWORK_EXAMPLE), dir, fs::copy_options::recursive);
    c.edit(dir);
    DYNAMIC_LIST_OF_GROUP options;
    options.init_parameter_groups();
    if (c.preparation) {
      set_active_option(options, "Pre-processing activity with demand use", 2);
      options.groups(options.find_group("Active options"))
          .add_parameter(std::string("clients.txt"),
                         "Nom fichier pour simplification de reseau via debit", std::nullopt,
                         false, 'S');
    }
    NETWORK_BERNOULLI first;
    std::string path = dir.string() + "/";
    {
      ConsoleCapture console;
      import_pipe_network(first, path, std::nullopt, &options);
      if (!c.message.empty()) {
        EXPECT_NE(console.text().find(c.message), std::string::npos) << c.name << console.text();
      }
    }
    EXPECT_EQ(first.pump_count, 1) << c.name;
    NETWORK_STATE want = example_state();
    c.expected(want);
    expect_same(state_of(first), want, c.name);
    // The export writes what the import read; read back, it gives the same network.
    const std::string out = (test::temp_dir() / "exported").string() + "/";
    fs::remove_all(out);
    NETWORK_BERNOULLI second;
    {
      ConsoleCapture console;
      export_pipe_network(first, out, 0, true);
      std::string again = out;
      import_pipe_network(second, again);
      EXPECT_EQ(console.text().find("WARNING"), std::string::npos) << c.name << console.text();
    }
    EXPECT_EQ(second.pump_count, 1) << c.name;
    expect_same(state_of(second), want, c.name + " (exported)");
  }
}

// Values no model can use stop the import naming the file, the record and the value: in the
// node files and folders, the patterns, the pump's curve and coefficient files and the element
// attributes and files of "Network_Vectors".
TEST(NetworkAttributes, UnusableValuesStopWithTheFileAndTheValue) {
  using EDIT = std::function<void(const fs::path&)>;
  struct CASE {
    std::string file;  // relative to the directory; the message names it
    EDIT edit;
    std::string message;
  };
  // Line 3 of the case's file replaced (the second record of a name-list file).
  const auto line = [](const std::string& file, int32_t n, const std::string& text) {
    return [=](const fs::path& d) { replace_line(d / file, n, text); };
  };
  const auto whole = [](const std::string& file, const std::string& text) {
    return [=](const fs::path& d) { write_file(d / file, text); };
  };
  const std::string day = "Patterns/Orl_Reserv,2/day.prrn";
  const std::string curve = "Network_Vectors/PU1.pcrv";
  const std::string meters = "Extra_data_Junctions/ConsMeters.I";
  const std::string exchanges = "Extra_data_Junctions/BC_Water_Exchanges.S";
  // The pump's type, without its curve file, and its pump-turbine coefficients ("": none).
  const auto pump_type = [](const std::string& type, const std::string& turbine) {
    return [=](const fs::path& d) {
      fs::remove(d / "Network_Vectors/Pump_Curve.S");
      write_file(d / "Network_Vectors/Pump_Type.I", type);
      if (!turbine.empty()) write_file(d / "Network_Vectors/Pu_Tu_coeff.tcef", turbine);
    };
  };
  // The pump of the power law (Pump_Type 2) without its curve file, its coefficients c1, c2, c3
  // from the coefficient file.
  const auto power_law = [](const std::string& coefficients) {
    return [=](const fs::path& d) {
      fs::remove(d / "Network_Vectors/Pump_Curve.S");
      write_file(d / "Network_Vectors/Pump_Type.I", "2,1,2\n");
      write_file(d / "Network_Vectors/Coeff_Pumps.coef", "PU1\n3\n" + coefficients);
    };
  };
  const CASE cases[] = {
      {"Reservoirs/Section.D", line("Reservoirs/Section.D", 3, "Tk2,abc"),
       "holds no number in record 2 (Tk2) : abc"},
      {"Reservoirs/Section.D", line("Reservoirs/Section.D", 3, "Tk2,0"),
       "gives Tk2 a value not above 0 : 0"},
      {"Reservoirs/Section.D", line("Reservoirs/Section.D", 3, "Tk2,inf"),
       "holds a value that is not finite in record 2 (Tk2) : inf"},
      {"Reservoirs/Max_Height.D", line("Reservoirs/Max_Height.D", 3, "Tk2,-1"),
       "gives Tk2 a value not above 0 : -1"},
      {"Reservoirs/Initial_H.D", line("Reservoirs/Initial_H.D", 3, "Tk2,-0.5"),
       "gives Tk2 a negative initial height : -0.5"},
      {"Reservoirs/Initial_H.D", line("Reservoirs/Initial_H.D", 3, "Tk2,nan"),
       "holds a value that is not finite in record 2 (Tk2) : nan"},
      // Water above the roof, whichever file says it.
      {"Reservoirs/Initial_H.D", line("Reservoirs/Initial_H.D", 3, "Tk2,7.0"),
       "The tank Tk2 starts with the height 7 m"},
      {"Reservoirs/Max_Height.D", line("Reservoirs/Max_Height.D", 3, "Tk2,1.0"),
       "above its roof height 1 m"},
      {"Reservoirs/Held_Head.I", line("Reservoirs/Held_Head.I", 3, "Tk2,2"),
       "gives Tk2 a switch other than 0 or 1 : 2"},
      {"Reservoirs/MultExchanges.S", line("Reservoirs/MultExchanges.S", 3, "Tk2,Orl_Reserv,inf"),
       "holds a value that is not finite in record 2 (Tk2) : inf"},
      {"Reservoirs/AsgRsrv.I", whole("Reservoirs/AsgRsrv.I", "1\nTk2,first\n"),
       "holds no integer in record 1 (Tk2) : first"},
      {meters, line(meters, 3, "J1,many"), "holds no number in record 2 (J1) : many"},
      {meters, line(meters, 3, "J1,-80.0"), "gives J1 a negative number of clients in record 2"},
      // A record without its value: the records after it would pair with the wrong exchanges.
      {meters, line(meters, 3, "J1"), "hold 6 and 7 records of a name and a value"},
      // A value left empty after its comma keeps the record, and its place, but gives no value:
      // not the blank sentinel, and not the next record's.
      {exchanges, line(exchanges, 3, "J1,"), "gives J1 in record 2 no exchange"},
      {meters, line(meters, 3, "J1,"), "holds no value in record 2 (J1)"},
      {"Reservoirs/Section.D", line("Reservoirs/Section.D", 3, "Tk2, "),
       "holds no value in record 2 (Tk2)"},
      // A record naming no junction: its clients, and the clients of the junction whose name
      // it has lost, would go nowhere.
      {meters, line(meters, 3, "J9,80.0"),
       "ConsMeters.I names the junction J9, which the junction file"},
      {exchanges, line(exchanges, 3, "J9,Residential buildings_2"),
       "BC_Water_Exchanges.S names the junction J9, which the junction file"},
      {"Reservoirs.vecr", line("Reservoirs.vecr", 3, "1000.0,0.0,inf,Tk2"),
       "has the bottom \"inf\", not a finite number"},
      {"Reservoirs.vecr", line("Reservoirs.vecr", 3, "1000.0,0.0,50.0,Tk1"),
       "reservoir Tk1 of file"},
      {"Extra_data_Junctions.jun", line("Extra_data_Junctions.jun", 3, "700.0,0.0,10.0,J1"),
       "(line 3) has the name of the node of line 2"},
      {"Extra_data_Junctions.jun", line("Extra_data_Junctions.jun", 3, "700.0,0.0,nan,J2"),
       "has the ground \"nan\", not a finite number"},
      // Patterns: a day of no row, a row of one number, a value or a time that is no finite
      // number, a time that goes back, a folder whose code is no integer.
      {day, line(day, 1, "0"), "holds no row : its row count is 0"},
      {day, line(day, 3, "3600"), "holds 1 number(s) a row, not a time and a value"},
      {day, line(day, 3, "3600 nan"), "holds in row 2, column 2 a value that is not a finite"},
      {day, line(day, 4, "1000 -0.001"), "gives in row 3 the time 1000, below the time of the row"},
      {"Patterns/Orl_Reserv,x",
       [](const fs::path& d) { fs::rename(d / "Patterns/Orl_Reserv,2", d / "Patterns/Orl_Reserv,x"); },
       "names the code \"x\" after its label, not an integer"},
      // The pump: curve points out of order, a head that is no number, too few points for
      // any law, a head that rises with the discharge, coefficients too few for the power law.
      {curve, line(curve, 3, "70 16"), "gives in row 3 the discharge 60, not above the discharge"},
      {curve, line(curve, 3, "30 nan"), "holds in row 2, column 2 a value that is not a finite"},
      {curve, whole(curve, "2\n0 20\n60 8\n"), "gives the pump PU1 2 curve points"},
      // A shut-off head of 0, or below: the pump would raise no head at any discharge.
      {curve, whole(curve, "3\n0 0\n30 -4\n60 -10\n"), "shut-off head is not above 0: H = 0 -"},
      {curve, whole(curve, "3\n0 -5\n30 -8\n60 -20\n"), "shut-off head is not above 0: H = -5 -"},
      {curve, whole(curve, "3\n0 8\n30 16\n60 20\n"),
       "head does not fall as the discharge rises"},
      {"Network_Vectors/Coeff_Pumps.coef",
       whole("Network_Vectors/Coeff_Pumps.coef", "PU1\n2\n20.0\n1.0\n"),
       "The pump PU1 takes the power law H = c3 - c2 q^c1 (curve file"},
      // The same law from the coefficient file was taken as it came: a head that rises with
      // the discharge, a shut-off head of 0.
      {"Network_Vectors/Coeff_Pumps.coef", power_law("2.0\n-1.5\n20.0\n"),
       "gives the pump PU1 a power law whose head does not fall as the discharge rises: H = 20 -"},
      {"Network_Vectors/Coeff_Pumps.coef", power_law("2.0\n1.5\n0\n"),
       "gives the pump PU1 a power law whose shut-off head is not above 0: H = 0 - 1.5 q^2"},
      {"Network_Vectors/Coeff_Pumps.coef",
       whole("Network_Vectors/Coeff_Pumps.coef", "PU1\n3\n2.0\nabc\n20.0\n"),
       "holds at line 4 the value \"abc\", not a finite number"},
      // A pump law whose coefficients no file gives adds no head: the cubic law (no file
      // holds its coefficients), the turbine law of a negative type without its block of the
      // pump-turbine coefficient file, or with a block that gives no size coefficients.
      {"Network_Vectors/Pump_Type.I", pump_type("2,1,3\n", ""), "has the Pump_Type 3, the cubic law"},
      {"Network_Vectors/Pump_Type.I", pump_type("2,1,-1\n", ""),
       "has the Pump_Type -1, the turbine law, whose head and size coefficients no block of"},
      {"Network_Vectors/Pump_Type.I", pump_type("2,1,-2\n", "2,1\n1,2\n3,4\n1,0,0,0\n5.0\n"),
       "Pu_Tu_coeff.tcef gives: 1 and 0 given"},
      {"Network_Vectors/PUMP_FIRST_DIS.pudb",
       whole("Network_Vectors/PUMP_FIRST_DIS.pudb", "2,1,PU1\nnan\n"),
       "holds at line 2 the value \"nan\", not a finite number"},
      // A pump's speed (its opening factor) below 0.
      {"Network_Vectors/Pump_O_Fac1.D", whole("Network_Vectors/Pump_O_Fac1.D", "2,1,-0.5\n"),
       "pump PU1 has the Pump_O_Fac1 \"-0.5\", not a finite number of 0 or more"},
      // Element attributes: a record of no vector, a record without its value, an element from
      // a node back to itself, a vertex that is no point.
      {"Network_Vectors/Diameter.D", line("Network_Vectors/Diameter.D", 2, "1,9,0.15"),
       "\"1,9,0.15\", names no vector of the vector file"},
      {"Network_Vectors/Rgh_Opti.I", whole("Network_Vectors/Rgh_Opti.I", "1,1,X\n1,2,first\n"),
       "pipe P2 has the Rgh_Opti \"first\", not a group number or X"},
      {"Network_Vectors/Diameter.D", line("Network_Vectors/Diameter.D", 2, "1,2,"),
       "\"1,2,\", is no record \"zone,position,value\""},
      {"Network_Vectors.vecz", line("Network_Vectors.vecz", 15, "300 0 10"),
       "pipe P2 runs from the node J1 back to the same node"},
      // A loop that cuts its end off from the rest is named, not only the cut-off part.
      {"Network_Vectors.vecz",
       [](const fs::path& d) {
         replace_line(d / "Network_Vectors.vecz", 29, "300 0 10");
         replace_line(d / "Network_Vectors.vecz", 35, "700 0 10");
       },
       "pipe P4 runs from the point (300, 0, 10) back to the same point"},
      {"Network_Vectors.vecz", line("Network_Vectors.vecz", 15, "nan 0 10"),
       "vertex 2 of the vector P2 of zone 1 of file"},
      // Bounds of the optimisation program that no value satisfies: a pipe's roughness, a
      // pump's operating range, given both or one against the other's preset of 2.
      {"Network_Vectors/RBDo_Opti.D",
       [](const fs::path& d) {
         write_file(d / "Network_Vectors/RBUp_Opti.D", "1,1,0.001\n");
         write_file(d / "Network_Vectors/RBDo_Opti.D", "1,1,0.01\n");
       },
       "pipe P1 has the lower bound 0.01 of its roughness above its upper bound 0.001"},
      {"Network_Vectors/Pump_IntUp.D",
       [](const fs::path& d) {
         write_file(d / "Network_Vectors/Pump_IntDo.D", "2,1,1.5\n");
         write_file(d / "Network_Vectors/Pump_IntUp.D", "2,1,0.5\n");
       },
       "pump PU1 has the lower bound 1.5 of its operating range above its upper bound 0.5"},
      {"Network_Vectors/Pump_IntDo.D", whole("Network_Vectors/Pump_IntDo.D", "2,1,2.5\n"),
       "above its upper bound 2 (Pump_IntDo: file"},
      // Names given twice: a junction named as a tank, two pipes of one name.
      {"Extra_data_Junctions.jun", line("Reservoirs.vecr", 3, "1000.0,0.0,50.0,J1"),
       "junction J1 of file"},
      {"Reservoirs.vecr", line("Reservoirs.vecr", 3, "1000.0,0.0,50.0,J1"),
       "has the name of the reservoir J1 of file"},
      {"Network_Vectors.vecz", line("Network_Vectors.vecz", 12, "P1"),
       "pipe P1 (vector 2 of zone 1) has the name of the pipe of vector 1 (file"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.file + ": " + c.message);
    const fs::path dir = test::temp_dir() / "net";
    fs::remove_all(dir);
    fs::copy(std::string(NOLT_NETWORK_EXAMPLE), dir, fs::copy_options::recursive);
    c.edit(dir);
    NETWORK_BERNOULLI n;
    std::string path = dir.string() + "/";
    ConsoleCapture console;
    EXPECT_THROW(import_pipe_network(n, path), ProcessStop);
    EXPECT_NE(console.text().find(c.file.substr(c.file.find('/') + 1)), std::string::npos)
        << console.text();
    EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// The example directory runs its day by time stepping from its files alone: every chamber's
// links balance its exchanges at every step, the junctions' demands and, at the free tanks,
// the change of their volumes over the step (the tanks start from height times section); the
// pump lifts Tk3's water into the network at every step.
TEST(NetworkAttributes, ExampleDirectoryRunsItsDay) {
  install_network_run_operations();
  const fs::path dir = test::temp_dir() / "net";
  fs::remove_all(dir);
  fs::copy(std::string(NOLT_NETWORK_EXAMPLE), dir, fs::copy_options::recursive);
  NETWORK_BERNOULLI n;
  std::string path = dir.string() + "/";
  {
    ConsoleCapture console;
    import_pipe_network(n, path);
    run_network_simulation(n);
  }
  ASSERT_EQ(n.used_step_count, 24);
  const std::map<std::string, double> start{{"Tk1", 600.0}, {"Tk2", 375.0}, {"Tk3", 400.0}};
  ASSERT_EQ(n.pump_count, 1);
  for (int32_t s = 1; s <= 24; ++s) EXPECT_GT(n.pumps(1).discharge(s), 0.005) << s;
  for (int32_t k = 1; k <= n.chamber_count; ++k) {
    const CHAMBER& c = n.chamber(k);
    const bool tank = k <= n.plain_chamber_count;
    for (int32_t s = 1; s <= 24; ++s) {
      double balance = 0.0, exchanged = 0.0;
      for (int32_t m = 1; m <= c.exchange_name_count; ++m) {
        exchanged += c.exchange_factor(m) * n.exchange_series(c.exchange_ids(m))->values(s, 2);
      }
      for (int32_t i = 1; i <= n.pipe_count; ++i) {
        const PIPE& p = n.pipes(i);
        if (p.downstream_chamber == &c) balance += p.discharge(s);
        if (p.upstream_chamber == &c) balance -= p.discharge(s);
      }
      for (int32_t i = 1; i <= n.pump_count; ++i) {
        const PUMP_LINEAR& u = n.pumps(i);
        if (u.second_chamber == &c) balance += u.discharge(s);
        if (u.first_chamber == &c) balance -= u.discharge(s);
      }
      if (!tank) {
        EXPECT_LT(exchanged, 0.0) << c.name;
        EXPECT_TRUE(test::close(balance + exchanged, 0.0, 1e-9, 0.0)) << c.name << " " << s;
        continue;
      }
      const double before = s == 1 ? start.at(c.name) : c.volume(s - 1);
      EXPECT_TRUE(test::close(c.volume(s) - before, n.time_step * (balance + exchanged), 1e-6,
                              0.0))
          << c.name << " " << s;
    }
  }
  // Over the day the pump draws Tk3 down and the network's tanks fill.
  for (int32_t k = 1; k <= n.plain_chamber_count; ++k) {
    const CHAMBER& c = n.chamber(k);
    if (c.name == "Tk3") {
      EXPECT_LT(c.volume(24), start.at(c.name) - 50.0);
    } else {
      EXPECT_GT(c.volume(24), start.at(c.name) + 50.0) << c.name;
    }
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Values at the edge of what the checks refuse are imported as given: equal bounds, a negative
// lower roughness bound (the preset is -1e40), and a pump named as a pipe (an inserted pump
// takes its pipe's name).
// A tank's exchange record that ends with a comma still reads as written: a multiplier left
// empty takes the exchange whole, and a field after the multiplier is ignored.
TEST(NetworkAttributes, ExchangeRecordsEndingWithACommaKeepTheirMultipliers) {
  const fs::path dir = test::temp_dir() / "net";
  fs::remove_all(dir);
  fs::copy(std::string(NOLT_NETWORK_EXAMPLE), dir, fs::copy_options::recursive);
  write_file(dir / "Reservoirs/MultExchanges.S",
             "3\nTk1,Brin_Reserv,0.5,\nTk2,Orl_Reserv,\nTk3,Vossdal_Pattern,1.0\n");
  NETWORK_BERNOULLI n;
  std::string path = dir.string() + "/";
  ConsoleCapture console;
  import_pipe_network(n, path);
  const NETWORK_STATE s = state_of(n);
  EXPECT_EQ(s.at("Tk1").exchanges.at("Brin_Reserv"), 0.5);
  EXPECT_EQ(s.at("Tk2").exchanges.at("Orl_Reserv"), 1.0);
  EXPECT_EQ(s.at("Tk3").exchanges.at("Vossdal_Pattern"), 1.0);
}

TEST(NetworkAttributes, UsableValuesAtTheBoundsAreTaken) {
  const fs::path dir = test::temp_dir() / "net";
  fs::remove_all(dir);
  fs::copy(std::string(NOLT_NETWORK_EXAMPLE), dir, fs::copy_options::recursive);
  write_file(dir / "Network_Vectors/RBUp_Opti.D", "1,1,0.002\n1,2,0.003\n");
  write_file(dir / "Network_Vectors/RBDo_Opti.D", "1,1,0.002\n1,2,-0.01\n");
  write_file(dir / "Network_Vectors/Pump_IntDo.D", "2,1,0.7\n");
  write_file(dir / "Network_Vectors/Pump_IntUp.D", "2,1,0.7\n");
  replace_line(dir / "Network_Vectors.vecz", 42, "P3");
  NETWORK_BERNOULLI n;
  std::string path = dir.string() + "/";
  ConsoleCapture console;
  import_pipe_network(n, path);
  std::map<std::string, std::pair<double, double>> bounds;
  for (int32_t i = 1; i <= n.pipe_count; ++i) {
    const PIPE& p = n.pipes(i);
    bounds[std::string(trim_trailing_blanks(p.name))] = {p.roughness_lower_bound,
                                                         p.roughness_upper_bound};
  }
  EXPECT_EQ(bounds.at("P1"), std::make_pair(0.002, 0.002));
  EXPECT_EQ(bounds.at("P2"), std::make_pair(-0.01, 0.003));
  ASSERT_EQ(n.pump_count, 1);
  EXPECT_EQ(trim_trailing_blanks(n.pumps(1).name), "P3");
  EXPECT_EQ(n.pumps(1).range_lower_bounds, (std::array<double, 2>{0.7, 0.7}));
  EXPECT_EQ(n.pumps(1).range_upper_bounds, (std::array<double, 2>{0.7, 0.7}));
}

}  // namespace
}  // namespace nolt
