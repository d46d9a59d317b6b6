#pragma once
// Small client networks for the tests of the client-network tools, and ogrinfo's reading of
// the files the tools write.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/process/run_command.hpp"
#include "network/connections/connections.hpp"
#include "network/model/network.hpp"
#include "test_support.hpp"

namespace nolt::test {

struct TOOLS_NODE {
  std::string name;
  double x = 0.0, y = 0.0;
  std::vector<std::string> patterns;  // demand-pattern names
  double base_demand = 0.0;
};

struct TOOLS_PIPE {
  int32_t upstream = 0, downstream = 0;
  double length = 1.0, diameter = 0.2, roughness = 1e-4;
};

// Every chamber a junction at (x, y, 0); the pipes numbered in list order and named "P" and
// their number; the patterns the network's exchange slots, in order, each of `steps` + 1 rows
// (column 1 the time of the hourly row, column 2 its value). Each chamber's exchange names
// are its patterns, its demand array holds its base demand, and every pattern it names is
// attached to it after its pipes.
struct TOOLS_NETWORK {
  NETWORK_BERNOULLI net;
  std::vector<std::unique_ptr<TABULAR_VALUES>> tables;

  TOOLS_NETWORK(const std::vector<TOOLS_NODE>& nodes, const std::vector<TOOLS_PIPE>& pipes,
                const std::vector<std::pair<std::string, std::vector<double>>>& patterns,
                int32_t steps) {
    std::vector<int32_t> degree(nodes.size() + 1, 0);
    for (const TOOLS_PIPE& p : pipes) ++degree[size_t(p.upstream)], ++degree[size_t(p.downstream)];
    net.reset_network_lists();
    net.used_step_count = steps;
    net.step_count = steps;
    net.time_step = 3600.0;
    net.allocate_network_elements(0, 0, static_cast<int32_t>(pipes.size()), 0, 0, 0,
                                  static_cast<int32_t>(nodes.size()));
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      const TOOLS_NODE& n = nodes[size_t(k - 1)];
      CHAMBER& c = net.chamber(k);
      c.chamber_number = k;
      c.initialise_chamber(degree[size_t(k)] + static_cast<int32_t>(n.patterns.size()) + 1,
                           VERTEX{n.x, n.y, 0.0}, false, 0.0, std::nullopt, std::nullopt,
                           std::nullopt, n.name);
      c.load_chamber_initial_state(0.0);
      c.demand_multipliers.fill(0.0);
      const int32_t m = static_cast<int32_t>(n.patterns.size());
      c.exchange_names = Array1<std::string>(m);
      for (int32_t j = 1; j <= m; ++j) c.exchange_names(j) = n.patterns[size_t(j - 1)];
      c.exchange_name_count = m;
      c.exchange_factor = Array1<double>(std::max(m, 1));
      c.exchange_factor.fill(n.base_demand);
    }
    for (size_t i = 0; i < pipes.size(); ++i) {
      const TOOLS_PIPE& s = pipes[i];
      PIPE& p = net.pipes(static_cast<int32_t>(i) + 1);
      CHAMBER& a = net.chamber(s.upstream);
      CHAMBER& b = net.chamber(s.downstream);
      p.initialise_pipe(s.diameter, s.length, s.roughness, 0.0, 0.0, net.fluid, a.position,
                        b.position, 2);
      p.length = s.length;
      p.name = "P" + std::to_string(i + 1);
      p.connect_pipe_to_chambers(a, b);
    }
    net.exchange_count = static_cast<int32_t>(patterns.size());
    net.exchange_series.allocate(net.exchange_count);
    net.exchange_chambers.allocate(net.exchange_count);
    for (int32_t e = 1; e <= net.exchange_count; ++e) {
      auto t = std::make_unique<TABULAR_VALUES>();
      const std::vector<double>& v = patterns[size_t(e - 1)].second;
      t->allocate_tabular_values(static_cast<int32_t>(v.size()), 2);
      for (int32_t r = 1; r <= static_cast<int32_t>(v.size()); ++r) {
        t->values(r, 1) = 3600.0 * (r - 1);
        t->values(r, 2) = v[size_t(r - 1)];
      }
      t->name = patterns[size_t(e - 1)].first;
      t->tag = e;
      net.exchange_series(e) = t.get();
      tables.push_back(std::move(t));
    }
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      CHAMBER& c = net.chamber(k);
      for (int32_t e = 1; e <= net.exchange_count; ++e) {
        for (int32_t j = 1; j <= c.exchange_name_count; ++j) {
          if (network_names_match(c.exchange_names(j), net.exchange_series(e)->name)) {
            connect_chamber_exchanges(net, c, *net.exchange_series(e));
            break;
          }
        }
      }
    }
  }
};

// The lines of a text file, without their line ends.
inline std::vector<std::string> lines_of(const std::string& file) {
  std::vector<std::string> v;
  std::istringstream in(read_file(file));
  std::string line;
  while (std::getline(in, line)) v.push_back(line);
  return v;
}

// The features of every layer of a vector file as ogrinfo lists them: one map of field name
// to value text per feature, in file order. Empty when ogrinfo fails.
inline std::vector<std::map<std::string, std::string>> ogrinfo_features(const std::string& file) {
  std::string out;
  std::vector<std::map<std::string, std::string>> features;
  if (run_command_capture("ogrinfo", {"-ro", "-al", as_command_argument_path(file)}, out) != 0) {
    ADD_FAILURE() << "ogrinfo cannot read " << file;
    return features;
  }
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("OGRFeature(", 0) == 0) {
      features.emplace_back();
      continue;
    }
    // "  Name (Type) = value"
    const size_t open = line.find(" (");
    const size_t equal = line.find(") = ");
    if (features.empty() || line.rfind("  ", 0) != 0 || open == std::string::npos ||
        equal == std::string::npos || equal < open) {
      continue;
    }
    features.back()[line.substr(2, open - 2)] = line.substr(equal + 4);
  }
  return features;
}

}  // namespace nolt::test
