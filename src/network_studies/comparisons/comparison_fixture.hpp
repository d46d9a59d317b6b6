#pragma once
// Fixtures of the comparison studies: the two-reservoir network folder (reservoirs R1, R2,
// junctions J1, J2, J3, five pipes) copied under the names the studies open, hand-built
// networks whose chambers carry chosen names and client counts, and parameter sets of one
// named group.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/params/generic_parameters.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/model/network.hpp"
#include "test_support.hpp"

namespace nolt::test {

// The chambers of the fixture network in their import order, with their positions.
struct FIXTURE_CHAMBER {
  std::string name;
  double x, y, z;
};

inline void copy_fixture_network(const std::string& folder) {
  std::filesystem::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", folder,
                        std::filesystem::copy_options::recursive);
}

// The fixture network as imported from `folder`.
inline void import_fixture_network(NETWORK_BERNOULLI& network, const std::string& folder) {
  ConsoleCapture quiet;
  std::string d = folder;
  import_pipe_network(network, d);
}

// A network of plain chambers only, named as given, each with its client counts.
inline void build_named_network(
    NETWORK_BERNOULLI& network,
    const std::vector<std::pair<std::string, std::vector<double>>>& chambers) {
  network.reset_network_lists();
  network.allocate_network_elements(static_cast<int32_t>(chambers.size()), 0, 0, 0, 0, 0, 0);
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    const auto& [name, clients] = chambers[static_cast<size_t>(k - 1)];
    c.name = name;
    c.exchange_factor = Array1<double>(static_cast<int64_t>(clients.size()));
    for (size_t j = 0; j < clients.size(); ++j)
      c.exchange_factor(static_cast<int64_t>(j) + 1) = clients[j];
  }
}

inline DYNAMIC_LIST_OF_GROUP group_of(
    const std::string& group, const std::vector<std::pair<std::string, std::string>>& keys) {
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  p.add_group(group);
  for (const auto& [k, v] : keys) p.add_parameter_to_group(v, k);
  return p;
}

inline DYNAMIC_LIST_OF_GROUP general_group_of(
    const std::vector<std::pair<std::string, std::string>>& keys) {
  return group_of("General", keys);
}

// A study run on the keys of one group, and the message it must stop with.
struct STOP_CASE {
  std::vector<std::pair<std::string, std::string>> keys;
  std::string message;
};

// Runs the study on each case's keys in `group` and checks its stop message.
template <class Study>
void expect_stops(const std::string& group, std::initializer_list<STOP_CASE> cases, Study study) {
  for (const STOP_CASE& c : cases) {
    DYNAMIC_LIST_OF_GROUP p = group_of(group, c.keys);
    ConsoleCapture quiet;
    std::string message = "no stop";
    try {
      study(p);
    } catch (const ProcessStop& e) {
      message = e.message();
    }
    EXPECT_EQ(message, c.message);
  }
}

inline size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace nolt::test
