#include "network_studies/client_network/client_network_build.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "network/connections/connections.hpp"
#include "network/equations/equations.hpp"
#include "network/export/network_export.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/preparation/chamber_attribute_files.hpp"
#include "network/preparation/element_passes.hpp"
#include "network/run/network_run.hpp"
#include "network/run/optimisation_stepping.hpp"
#include "network_studies/client_network/reservoir_balance.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// The fixture's nodes: the reservoirs first, then the junctions.
struct BRINDEL_NODE {
  const char* name;
  double x, y, z;
  const char* pattern;
  int32_t clients;
};

const std::vector<BRINDEL_NODE>& brindel_nodes() {
  static const std::vector<BRINDEL_NODE> nodes{{"Vossdal", 0, 0, 160, "Vossdal_Pattern", 1},
                                               {"Orlhain", 1000, 0, 160, "X", 1},
                                               {"Brindel", 500, 800, 160, "X", 1},
                                               {"J1", 0, 200, 60, "Pat_1", 12},
                                               {"J2", 250, 200, 62, "Pat_1", 9},
                                               {"J3", 500, 200, 58, "Pat_2", 15},
                                               {"J4", 750, 200, 61, "Pat_1", 7},
                                               {"J5", 1000, 200, 59, "Pat_1", 11},
                                               {"J6", 0, 400, 63, "Pat_1", 8},
                                               {"J7", 250, 400, 60, "Pat_1", 14},
                                               {"J8", 500, 400, 57, "Pat_2", 6},
                                               {"J9", 750, 400, 62, "Pat_1", 10},
                                               {"J10", 1000, 400, 64, "Pat_1", 5},
                                               {"J11", 0, 600, 61, "Pat_1", 13},
                                               {"J12", 250, 600, 60, "Pat_3", 9},
                                               {"J13", 500, 600, 59, "Pat_1", 12},
                                               {"J14", 750, 600, 63, "Pat_1", 4}};
  return nodes;
}

// The client network of the build's tests: the three reservoirs Vossdal (V), Orlhain (O) and
// Brindel (B), 5000 m2 and 10 m high, their bottoms at 160 m, and 14 junctions on a looped grid of
// pipes (lengths the plan distances):
//
//        B(500,800)
//          |
//   J11 - J12 - J13 - J14
//    |     |     |     |
//   J6 -- J7 -- J8 -- J9 -- J10
//    |     |           |
//   J1 -- J2 -- J3 -- J4 -- J5
//    |                       |
//   V(0,0)                 O(1000,0)
//
// Every junction has one client exchange: "Pat_1" (which the build redirects by reservoir),
// "Pat_2" on J3 and J8, "Pat_3" on J12; Vossdal bears "Vossdal_Pattern". Exchange slots 1-6:
// "Vossdal_Pattern", "Orl_Reserv", "Brin_Reserv", "Pat_1", "Pat_2", "Pat_3".
//
// Made in memory, or, given a folder, made in memory, written there by `export_pipe_network`
// and imported from it: the build then works on the network as the import gives it.
struct BRINDEL_FIXTURE {
  NETWORK_BERNOULLI net;
  std::vector<TABULAR_VALUES> slot_tables;
  std::map<std::string, int32_t> clients;

  explicit BRINDEL_FIXTURE(int32_t steps = brindel_history_steps) {
    install_operations();
    make_in_memory(net, steps);
  }

  explicit BRINDEL_FIXTURE(const fs::path& folder) {
    install_operations();
    {
      NETWORK_BERNOULLI made;
      make_in_memory(made, brindel_history_steps);
      fs::create_directories(folder);
      export_pipe_network(made, folder.string() + "/", 0, true);
    }
    // The run settings of the folder: hourly steps and histories long enough for the build.
    test::write_file(folder / "General_Network.param",
                     "Time :\nMaximum time\t432000\t\nTime step\t3600\t\n"
                     "Maximum time step allowed\t3600\t\nType of time network evaluation\t24\t\n"
                     "Number of time used steps\t" +
                         std::to_string(brindel_history_steps) +
                         "\t\nNumber of time save steps\t1\t\n");
    std::string dir = folder.string() + "/";
    ConsoleCapture capture;
    import_pipe_network(net, dir);
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      CHAMBER& c = net.chamber(k);
      for (const BRINDEL_NODE& n : brindel_nodes()) {
        if (c.name != n.name) continue;
        name_exchange(c, n);
        if (k > 3) clients[n.name] = n.clients;
        for (int32_t e = 1; e <= net.exchange_count; ++e) {
          if (net.exchange_series(e) != nullptr &&
              network_names_match(c.exchange_names(1), net.exchange_series(e)->name)) {
            connect_chamber_exchanges(net, c, *net.exchange_series(e));
          }
        }
      }
    }
  }

  // The node's one exchange: its pattern, weighted by its client count.
  static void name_exchange(CHAMBER& c, const BRINDEL_NODE& n) {
    c.exchange_names = Array1<std::string>(1);
    c.exchange_names(1) = n.pattern;
    c.exchange_name_count = 1;
    c.exchange_factor = Array1<double>(1);
    c.exchange_factor(1) = n.clients;
  }

  static void install_operations() {
    install_network_equations();
    install_network_run_operations();
    install_network_nlp();
    install_network_nlp_values();
    install_network_optimisation_stepping();
  }

  void make_in_memory(NETWORK_BERNOULLI& net, int32_t steps) {
    const std::vector<BRINDEL_NODE>& nodes = brindel_nodes();
    const std::vector<std::pair<int32_t, int32_t>> pipes{
        {1, 4},  {2, 8},   {3, 16},  {4, 5},   {5, 6},   {6, 7},   {7, 8},
        {4, 9},  {5, 10},  {7, 12},  {9, 10},  {10, 11}, {11, 12}, {12, 13},
        {9, 14}, {10, 15}, {11, 16}, {14, 15}, {15, 16}, {16, 17}, {12, 17}};
    std::vector<int32_t> degree(nodes.size() + 1, 0);
    for (const auto& [a, b] : pipes) ++degree[size_t(a)], ++degree[size_t(b)];

    net.reset_network_lists();
    net.used_step_count = steps;
    net.step_count = 24;
    net.time_step = 3600.0;
    net.equation_mode = 2;
    net.allocate_network_elements(3, 0, static_cast<int32_t>(pipes.size()), 0, 0, 0,
                                  static_cast<int32_t>(nodes.size()) - 3);
    for (Array1<bool>* a : {&net.outflow_limiting_steps}) {
      a->allocate(steps);
      a->fill(false);
    }
    for (Array1<double>* a : {&net.step_exchange_volumes, &net.step_leakage_volumes}) {
      a->allocate(steps);
      a->fill(0.0);
    }
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      const BRINDEL_NODE& n = nodes[size_t(k - 1)];
      CHAMBER& c = net.chamber(k);
      c.chamber_number = k;
      // Room for the pipes and for the exchange as each of the build's three bindings
      // attaches it again.
      c.initialise_chamber(degree[size_t(k)] + 6, VERTEX{n.x, n.y, n.z}, false, 0.0, std::nullopt,
                           std::nullopt, std::nullopt, std::string(n.name));
      if (k <= 3) {
        c.build_chamber_volume_relation(5000.0, 10.0);
        c.load_chamber_initial_state(4.0);
      } else {
        c.load_chamber_initial_state(0.0);
        c.head.fill(n.z + 40.0);
      }
      name_exchange(c, n);
      if (k > 3) clients[n.name] = n.clients;
    }
    for (size_t i = 0; i < pipes.size(); ++i) {
      PIPE& p = net.pipes(static_cast<int32_t>(i) + 1);
      CHAMBER& a = net.chamber(pipes[i].first);
      CHAMBER& b = net.chamber(pipes[i].second);
      const double length = std::hypot(a.position.x - b.position.x, a.position.y - b.position.y);
      p.initialise_pipe(0.25, length, 1e-4, 0.0, 1e-3, net.fluid, a.position, b.position, 2);
      p.name = "P" + std::to_string(i + 1);
      p.element_number = static_cast<int32_t>(i) + 1;
      p.connect_pipe_to_chambers(a, b);
    }
    // The exchange slots and their tables, attached to the chambers that name them.
    const std::vector<std::string> slot_names{"Vossdal_Pattern", "Orl_Reserv", "Brin_Reserv",
                                              "Pat_1",           "Pat_2",      "Pat_3"};
    slot_tables.resize(slot_names.size());
    net.exchange_count = static_cast<int32_t>(slot_names.size());
    net.exchange_series.allocate(net.exchange_count);
    net.exchange_chambers.allocate(net.exchange_count);
    net.exchange_unknowns.allocate(net.exchange_count);
    net.exchange_unknowns.fill(-1);
    for (int32_t e = 1; e <= net.exchange_count; ++e) {
      TABULAR_VALUES& t = slot_tables[size_t(e - 1)];
      t.allocate_tabular_values(steps + 1, 2);
      for (int32_t r = 1; r <= steps + 1; ++r) {
        t.values(r, 1) = 3600.0 * (r - 1);
        t.values(r, 2) = 0.0;
      }
      t.name = slot_names[size_t(e - 1)];
      t.tag = e;
      net.exchange_series(e) = &t;
    }
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      CHAMBER& c = net.chamber(k);
      for (int32_t e = 1; e <= net.exchange_count; ++e) {
        if (!network_names_match(c.exchange_names(1), slot_names[size_t(e - 1)])) continue;
        connect_chamber_exchanges(net, c, *net.exchange_series(e));
      }
    }
    flag_chamber_link_kinds(net);
  }
};

// The build's files in `dir`: hourly supply tables (m3/s) constant but for `bad_hour` of the
// second computation, where the shared supplies fall so low that the reservoirs run short;
// reservoir tables whose volumes fall by `loss` m3 an hour; a client file of -1e-4.
struct BRINDEL_FILES {
  BRINDEL_NETWORK_FILES files;
  double orlhain = 0.010, brindel = 0.008, vossdal = 0.005;
  std::array<double, 3> loss{0.10, 0.20, 0.15};
  int32_t bad_hour = 40;
  double client_value = -1e-4;

  explicit BRINDEL_FILES(const fs::path& dir) {
    const int32_t rows = brindel_history_steps + 1;
    const auto table = [&](const std::string& name, auto value) {
      std::ostringstream s;
      s.precision(17);
      s << rows << "\n";
      for (int32_t r = 1; r <= rows; ++r) s << 3600.0 * (r - 1) << " " << value(r) << "\n";
      test::write_file(dir / name, s.str());
      return (dir / name).string();
    };
    const auto constant = [](double v) { return [v](int32_t) { return v; }; };
    const auto bad = [&](double v) {
      return [v, this](int32_t r) { return r == bad_hour + 2 ? -0.2 : v; };
    };
    files.brindel_files = {table("brin1.txt", constant(brindel)), table("brin2.txt", bad(brindel))};
    files.orlhain_files = {table("orl1.txt", constant(orlhain)), table("orl2.txt", bad(orlhain))};
    files.vossdal_files = {table("voss1.txt", constant(vossdal)),
                           table("voss2.txt", constant(vossdal))};
    files.client_files = {table("client1.txt", constant(client_value)),
                          table("client2.txt", constant(client_value))};
    const std::array<double, 3> start{20000.0, 20000.0, 20000.0};
    for (size_t j = 0; j < 3; ++j) {
      files.reservoir_files[j] = table("reservoir" + std::to_string(j + 1) + ".txt",
                                       [&, j](int32_t r) { return start[j] - loss[j] * (r - 1); });
    }
    test::write_file(dir / "volumes.txt", "3\nVossdal,20000\nOrlhain,20000\nBrindel,20000\n");
    files.initial_volume_file = (dir / "volumes.txt").string();
    files.output_folders = {(dir / "first").string() + "/", (dir / "final").string() + "/"};
    fs::create_directories(dir / "final");
    files.maximum_time = 86400.0 * 5;
  }

  // The balance of hour t (t >= 1) over the three reservoirs, from the tables alone: a third
  // of both shared supplies for each, the volume each lost during the hour, and Vossdal's own
  // supply.
  double total(int32_t t) const {
    double s = 0.0;
    for (int32_t j = 0; j < 3; ++j) s += (orlhain + brindel) * 3600.0 / 3.0 + loss[size_t(j)];
    (void)t;
    return s + vossdal * 3600.0;
  }
};

// The working folder of a test, restored when it ends: the build writes its association
// files there.
struct IN_FOLDER {
  fs::path kept = fs::current_path();
  explicit IN_FOLDER(const fs::path& dir) {
    fs::create_directories(dir);
    fs::current_path(dir);
  }
  ~IN_FOLDER() { fs::current_path(kept); }
};

std::string ogrinfo_report(const std::string& file) {
  std::string out;
  EXPECT_EQ(run_command_capture("ogrinfo", {"-ro", "-al", as_command_argument_path(file)}, out), 0)
      << file;
  return out;
}

// name -> code of the reference association of an exported folder.
std::map<std::string, int32_t> networkx_association(const std::string& folder) {
  std::string out;
  EXPECT_EQ(run_command_capture(
                "python3",
                {std::string(NOLT_NETWORK_FIXTURE) + "client_network_association.py", folder}, out),
            0)
      << out;
  std::map<std::string, int32_t> codes;
  std::istringstream in(out);
  std::string name;
  int32_t code = 0;
  while (in >> name >> code) codes[name] = code;
  return codes;
}

// At every hour the clients' demand over the hour, client count x the value of their table x
// the time step, is the reservoirs' balance: the tables as the first folder holds them (written
// once the second computation's demand is in place, before its solve), read back by the import.
// The hour whose supply is short prints the message once and keeps the client file's value.
void check_client_demand(BRINDEL_FIXTURE* fixture_, const BRINDEL_FILES* files_,
                         const std::string* console_) {
  NETWORK_BERNOULLI& net = fixture_->net;
  EXPECT_EQ(net.time_step, 3600.0);
  size_t messages = 0;
  for (size_t at = console_->find(not_enough_water_message); at != std::string::npos;
       at = console_->find(not_enough_water_message, at + 1)) {
    ++messages;
  }
  EXPECT_EQ(messages, 1u) << *console_;
  NETWORK_BERNOULLI first;
  std::string folder = files_->files.output_folders[0];
  {
    ConsoleCapture capture;
    import_pipe_network(first, folder);
  }
  std::map<std::string, const TABULAR_VALUES*> by_name;
  for (int32_t e = 1; e <= first.exchange_patterns.size(); ++e) {
    if (first.exchange_patterns(e) != nullptr) {
      by_name[first.exchange_patterns(e)->name] = first.exchange_patterns(e);
    }
  }
  for (const char* name :
       {"Pat_1", "Pat_2", "Pat_3", "Vossdal_Pattern", "Orl_Reserv", "Brin_Reserv"}) {
    ASSERT_EQ(by_name.count(name), 1u) << name;
    ASSERT_GE(by_name.at(name)->row_count, brindel_second_run_steps + 1) << name;
  }
  int32_t clients = 0;
  for (const auto& [name, n] : fixture_->clients) clients += n;
  for (int32_t t = 1; t < brindel_second_run_steps; ++t) {
    double demand = 0.0;
    for (int32_t k = 4; k <= net.chamber_count; ++k) {
      const CHAMBER& c = net.chamber(k);
      ASSERT_EQ(by_name.count(c.exchange_names(1)), 1u) << c.name;
      demand +=
          fixture_->clients.at(c.name) * by_name.at(c.exchange_names(1))->values(t + 2, 2) * 3600.0;
    }
    if (t == files_->bad_hour) {
      EXPECT_TRUE(test::close(demand, clients * files_->client_value * 3600.0, 0.0, 1e-12)) << t;
      continue;
    }
    EXPECT_TRUE(test::close(-demand, files_->total(t), 0.0, 1e-9)) << "hour " << t;
  }
  // The network keeps its own copies of the tables it was bound to.
  for (int32_t e = 1; e <= net.exchange_count; ++e) {
    bool owned = false;
    for (const auto& t : net.built_patterns) owned = owned || t.get() == net.exchange_series(e);
    EXPECT_TRUE(owned) << "slot " << e;
  }
}

// Every junction is given the reservoir that networkx finds nearest along the exported pipes;
// the association shapefile lists one point per junction with that number, and the junctions
// of the first client pattern took the pattern of their reservoir.
void check_reservoir_association(BRINDEL_FIXTURE* fixture_, const BRINDEL_FILES* files_,
                                 const fs::path* dir_) {
  NETWORK_BERNOULLI& net = fixture_->net;
  const std::map<std::string, int32_t> reference =
      networkx_association(files_->files.output_folders[1]);
  ASSERT_EQ(reference.size(), 14u);
  std::map<std::string, int32_t> ours;
  for (int32_t k = 4; k <= net.chamber_count; ++k) {
    const CHAMBER& c = net.chamber(k);
    ours[c.name] = assigned_reservoir_number(c);
    EXPECT_GE(ours[c.name], 1) << c.name;
  }
  EXPECT_EQ(ours, reference);
  for (int32_t k = 4; k <= net.chamber_count; ++k) {
    const CHAMBER& c = net.chamber(k);
    if (c.name == "J3" || c.name == "J8") {
      EXPECT_EQ(c.exchange_names(1), "Pat_2");
    } else if (c.name == "J12") {
      EXPECT_EQ(c.exchange_names(1), "Pat_3");
    } else {
      EXPECT_EQ(c.exchange_names(1), "Pat_" + std::to_string(reference.at(c.name))) << c.name;
    }
  }
  EXPECT_EQ(test::read_file(*dir_ / "New_Assoc_Chambers" / "Extra_data_Junctions" / "AsgRsrv.I")
                .substr(0, 3),
            "14\n");

  // ogrinfo: one point per junction, at its node, with its number.
  const std::string report =
      ogrinfo_report((*dir_ / "New_Assoc_Chambers" / "Associated_Reservoirs°Total.shp").string());
  std::map<std::string, std::string> at;  // "x y" -> name
  for (int32_t k = 4; k <= net.chamber_count; ++k) {
    const CHAMBER& c = net.chamber(k);
    std::ostringstream s;
    s << c.position.x << " " << c.position.y;
    at[s.str()] = c.name;
  }
  const std::regex feature(
      "AsgRsrv \\(String\\) = ([0-9]+)\\s+POINT ZM? \\(([-0-9.e]+) ([-0-9.e]+)");
  std::map<std::string, int32_t> listed;
  for (auto m = std::sregex_iterator(report.begin(), report.end(), feature);
       m != std::sregex_iterator(); ++m) {
    std::ostringstream key;
    key << std::stod((*m)[2]) << " " << std::stod((*m)[3]);
    ASSERT_EQ(at.count(key.str()), 1u) << key.str();
    listed[at.at(key.str())] = std::stoi((*m)[1]);
  }
  EXPECT_EQ(listed, reference) << report;
  EXPECT_TRUE(fs::exists(*dir_ / "Reservoirs.shp"));
}

// Both folders import again with the network's elements and the tables of its exchanges.
void check_output_folders(BRINDEL_FIXTURE* fixture_, const BRINDEL_FILES* files_) {
  NETWORK_BERNOULLI& net = fixture_->net;
  ASSERT_EQ(net.used_step_count, brindel_second_run_steps);
  const auto sorted_names = [](NETWORK_BERNOULLI& n, int32_t first, int32_t last) {
    std::vector<std::string> names;
    for (int32_t k = first; k <= last; ++k) names.push_back(n.chamber(k).name);
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const std::string& folder : files_->files.output_folders) {
    NETWORK_BERNOULLI back;
    std::string dir = folder;
    {
      ConsoleCapture capture;
      import_pipe_network(back, dir);
    }
    ASSERT_EQ(back.chamber_count, net.chamber_count) << folder;
    ASSERT_EQ(back.plain_chamber_count, 3) << folder;
    EXPECT_EQ(sorted_names(back, 1, 3), sorted_names(net, 1, 3)) << folder;
    EXPECT_EQ(sorted_names(back, 4, back.chamber_count), sorted_names(net, 4, net.chamber_count))
        << folder;
    ASSERT_EQ(back.pipe_count, net.pipe_count) << folder;
    std::map<std::string, double> lengths, back_lengths;
    for (int32_t i = 1; i <= net.pipe_count; ++i) {
      lengths[net.pipes(i).name] = std::round(net.pipes(i).length * 1e6);
      back_lengths[back.pipes(i).name] = std::round(back.pipes(i).length * 1e6);
    }
    EXPECT_EQ(back_lengths, lengths) << folder;
    std::vector<std::string> patterns;
    for (int32_t e = 1; e <= back.exchange_patterns.size(); ++e) {
      if (back.exchange_patterns(e) != nullptr) patterns.push_back(back.exchange_patterns(e)->name);
    }
    std::sort(patterns.begin(), patterns.end());
    EXPECT_EQ(patterns, (std::vector<std::string>{"Brin_Reserv", "Orl_Reserv", "Pat_1", "Pat_2",
                                                  "Pat_3", "Vossdal_Pattern"}))
        << folder;
  }
}

// The 120-step solve closes each reservoir's water balance: its volume at the end of step 120
// less its starting volume is what its pipes brought in less what they took out, plus what its
// supply table gave, over the 120 hourly steps (1e-6 m3). The supply of step t is row t of the
// table its exchange name gives, one client.
void check_reservoir_balance(BRINDEL_FIXTURE* fixture_) {
  NETWORK_BERNOULLI& net = fixture_->net;
  ASSERT_EQ(net.used_step_count, brindel_second_run_steps);
  const auto table_named = [&](const std::string& name) -> const TABULAR_VALUES* {
    for (int32_t e = 1; e <= net.exchange_count; ++e) {
      const TABULAR_VALUES* t = net.exchange_series(e);
      if (t != nullptr && network_names_match(t->name, name)) return t;
    }
    return nullptr;
  };
  for (int32_t k = 1; k <= net.plain_chamber_count; ++k) {
    const CHAMBER& c = net.chamber(k);
    const TABULAR_VALUES* supply = table_named(c.exchange_names(1));
    ASSERT_NE(supply, nullptr) << c.name;
    double pipes = 0.0, exchange = 0.0;
    for (int32_t t = 1; t <= brindel_second_run_steps; ++t) {
      for (int32_t i = 1; i <= net.pipe_count; ++i) {
        const PIPE& p = net.pipes(i);
        if (p.downstream_chamber == &c) pipes += net.time_step * p.discharge(t);
        if (p.upstream_chamber == &c) pipes -= net.time_step * p.discharge(t);
      }
      exchange += net.time_step * c.exchange_factor(1) * supply->values(t, 2);
    }
    const double change = c.volume(brindel_second_run_steps) - c.volume_start(1);
    EXPECT_NEAR(change, pipes + exchange, 1e-6)
        << c.name << ": pipes " << pipes << " m3, supply " << exchange << " m3";
    // The balance is not closed by nothing moving: water flows through the reservoir.
    EXPECT_GT(std::abs(pipes), 1.0) << c.name;
  }
}

// The one-day first computation and the 120-step second one of the fixture, then its results:
// the network made in memory, and the same network imported from the folder it was written to.
TEST(ClientNetworkBuild, BuildsTheClientNetworkEndToEnd) {
  for (const bool imported : {false, true}) {
    SCOPED_TRACE(imported ? "imported network" : "network made in memory");
    const fs::path dir =
        fs::absolute(test::temp_dir() / "brindel_build" / (imported ? "imported" : "in_memory"));
    IN_FOLDER here(dir);
    std::unique_ptr<BRINDEL_FIXTURE> made =
        imported ? std::make_unique<BRINDEL_FIXTURE>(dir / "given_network")
                 : std::make_unique<BRINDEL_FIXTURE>();
    BRINDEL_FIXTURE& fixture = *made;
    BRINDEL_FILES files(dir);
    std::string console;
    {
      ConsoleCapture capture;
      build_brindel_network(fixture.net, files.files);
      console = capture.text();
    }
    {
      SCOPED_TRACE("client demand");
      check_client_demand(&fixture, &files, &console);
    }
    {
      SCOPED_TRACE("reservoir association");
      check_reservoir_association(&fixture, &files, &dir);
    }
    {
      SCOPED_TRACE("reservoir balance");
      check_reservoir_balance(&fixture);
    }
    {
      SCOPED_TRACE("output folders");
      check_output_folders(&fixture, &files);
    }
  }
}

// A reservoir table whose rows the balance cannot use stops the build with its file, the row
// and the value, where its NaN or its hours out of order went into every client's demand.
TEST(ClientNetworkBuild, ReservoirTableNoHourCanUseStopsNamingTheFile) {
  for (const char* text : {"3\n0 20000\n3600 nan\n7200 19000\n", "2\n0 20000\n0 19000\n",
                           "3\n0\n3600\n7200\n"}) {
    SCOPED_TRACE(text);
    const fs::path dir = fs::absolute(test::temp_dir() / "brindel_reservoir_table");
    IN_FOLDER here(dir);
    BRINDEL_FIXTURE fixture;
    BRINDEL_FILES files(dir);
    test::write_file(files.files.reservoir_files[1], text);
    try {
      ConsoleCapture capture;
      build_brindel_network(fixture.net, files.files);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& stop) {
      const std::string message = stop.what();
      EXPECT_NE(message.find("The table file " + files.files.reservoir_files[1]), std::string::npos)
          << message;
    }
  }
}

// With an association folder, the junctions take their reservoirs from its "AsgRsrv" file
// and nothing is written under "New_Assoc_Chambers/": the junction shapefile is named by the
// folder's text followed directly by "Associated_Reservoirs°Total". Kept exchange names stay
// as they were read.
TEST(ClientNetworkBuild, AssociationFolderIsReadAndExchangeNamesKept) {
  const fs::path dir = fs::absolute(test::temp_dir());
  BRINDEL_FIXTURE fixture;
  BRINDEL_FILES files(dir);
  const std::string folder = (dir / "given").string() + "/";
  fs::create_directories(folder + "Extra_data_Junctions");
  std::string records = "14\n";
  for (int32_t k = 4; k <= fixture.net.chamber_count; ++k) {
    records += fixture.net.chamber(k).name + "," + std::to_string(1 + k % 3) + "\n";
  }
  test::write_file(folder + "Extra_data_Junctions/AsgRsrv.I", records);
  {
    ConsoleCapture capture;
    build_brindel_network(fixture.net, files.files, folder, true);
  }
  EXPECT_FALSE(fs::exists(dir / "New_Assoc_Chambers"));
  const std::string report = ogrinfo_report(folder + "Associated_Reservoirs°Total.shp");
  const std::regex value("AsgRsrv \\(String\\) = ([0-9]+)");
  std::vector<int32_t> listed, expected;
  for (auto m = std::sregex_iterator(report.begin(), report.end(), value);
       m != std::sregex_iterator(); ++m) {
    listed.push_back(std::stoi((*m)[1]));
  }
  for (int32_t k = 4; k <= fixture.net.chamber_count; ++k) {
    expected.push_back(1 + k % 3);
    const CHAMBER& c = fixture.net.chamber(k);
    EXPECT_EQ(assigned_reservoir_number(c), 1 + k % 3) << c.name;
    const bool other = c.name == "J3" || c.name == "J8" || c.name == "J12";
    if (!other) {
      EXPECT_EQ(c.exchange_names(1), "Pat_1") << c.name;
    }
  }
  EXPECT_EQ(listed, expected) << report;
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Limits the build relies on stop it with a message naming the limit before any file is
// written: neither the association folder nor the output folders appear.
// A client coefficient that is no number, or one that carries a client count past 32 bits,
// stops the build naming the chamber and the value instead of being cast to an integer.
TEST(ClientNetworkBuildLimits, ClientCountsNoIntegerHoldsStop) {
  for (const double clients : {std::nan(""), 3e9, -3e9}) {
    SCOPED_TRACE(clients);
    const fs::path dir = fs::absolute(test::temp_dir() / "brindel_counts");
    IN_FOLDER here(dir);
    BRINDEL_FIXTURE fixture(brindel_history_steps);
    BRINDEL_FILES files(dir);
    CHAMBER& c = fixture.net.chamber(fixture.net.chamber_count);
    c.exchange_factor(1) = clients;
    std::string message;
    try {
      ConsoleCapture capture;
      build_brindel_network(fixture.net, files.files);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& stop) {
      message = stop.what();
    }
    EXPECT_NE(message.find("chamber '" + std::string(trim_trailing_blanks(c.name)) +
                           "' gives the exchange "),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("no number of clients a 32-bit count holds"), std::string::npos)
        << message;
  }
}

TEST(ClientNetworkBuildLimits, UnmetLimitsStopBeforeAnythingIsWritten) {
  struct CASE {
    const char* name;
    std::function<void(BRINDEL_FIXTURE&, BRINDEL_FILES&, BRINDEL_NETWORK_CONFIGURATION&,
                       std::optional<std::string>&)>
        prepare;
    int32_t steps;
    const char* message;
  };
  const std::vector<CASE> cases{
      {"too_many_names",
       [](BRINDEL_FIXTURE&, BRINDEL_FILES&, BRINDEL_NETWORK_CONFIGURATION& c, auto&) {
         c.client_table_count = 2;
       },
       brindel_history_steps,
       "3 exchange names are collected on the junctions; there are 2 "
       "client tables"},
      {"unknown_volume_record",
       [](BRINDEL_FIXTURE&, BRINDEL_FILES& f, auto&, auto&) {
         test::write_file(f.files.initial_volume_file, "2\nVossdal,400\nNowhere,10\n");
       },
       brindel_history_steps, "record 2 of the initial-volume file"},
      {"volume_not_a_number",
       [](BRINDEL_FIXTURE&, BRINDEL_FILES& f, auto&, auto&) {
         test::write_file(f.files.initial_volume_file, "1\nVossdal,lots\n");
       },
       brindel_history_steps, "gives Vossdal the volume lots, not a finite number of 0 or more"},
      {"negative_volume",
       [](BRINDEL_FIXTURE&, BRINDEL_FILES& f, auto&, auto&) {
         test::write_file(f.files.initial_volume_file, "1\nVossdal,-400\n");
       },
       brindel_history_steps, "gives Vossdal the volume -400"},
      {"short_histories", [](auto&, auto&, auto&, auto&) {}, 200,
       "hold 200 steps; the first export needs 721"},
      {"reservoir_out_of_range",
       [](BRINDEL_FIXTURE&, BRINDEL_FILES&, auto&, std::optional<std::string>& folder) {
         folder = (fs::current_path() / "assoc").string() + "/";
         fs::create_directories(*folder + "Extra_data_Junctions");
         test::write_file(*folder + "Extra_data_Junctions/AsgRsrv.I", "2\nJ1,1\nJ2,5\n");
       },
       brindel_history_steps, "chamber 'J2' is assigned to reservoir 5; only 3 exchange names"},
      {"no_client_name",
       [](BRINDEL_FIXTURE& x, auto&, auto&, auto&) {
         for (int32_t k = 4; k <= x.net.chamber_count; ++k)
           x.net.chamber(k).exchange_names(1) = "X";
       },
       brindel_history_steps, "no exchange name is collected on the junctions"},
  };
  for (const CASE& c : cases) {
    const fs::path dir = fs::absolute(test::temp_dir() / "brindel_limits" / c.name);
    IN_FOLDER here(dir);
    BRINDEL_FIXTURE fixture(c.steps);
    BRINDEL_FILES files(dir);
    fs::remove_all(dir / "final");
    BRINDEL_NETWORK_CONFIGURATION configuration;
    std::optional<std::string> folder;
    c.prepare(fixture, files, configuration, folder);
    std::string message;
    try {
      ConsoleCapture capture;
      build_brindel_network(fixture.net, files.files, folder, std::nullopt, configuration);
      ADD_FAILURE() << c.name << ": no stop";
    } catch (const ProcessStop& stop) {
      message = stop.what();
    }
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    EXPECT_FALSE(fs::exists(dir / "New_Assoc_Chambers")) << c.name;
    EXPECT_FALSE(fs::exists(dir / "first")) << c.name;
    EXPECT_FALSE(fs::exists(dir / "Reservoirs.shp")) << c.name;
  }

  // Two chambers cannot give the association its three origins.
  NETWORK_BERNOULLI small;
  small.reset_network_lists();
  small.allocate_network_elements(2, 0, 0, 0, 0, 0, 0);
  BRINDEL_NETWORK_FILES none;
  try {
    ConsoleCapture capture;
    build_brindel_network(small, none);
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& stop) {
    EXPECT_NE(std::string(stop.what()).find("the network has 2 chambers"), std::string::npos)
        << stop.what();
  }
}

}  // namespace
}  // namespace nolt
