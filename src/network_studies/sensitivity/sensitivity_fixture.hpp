#pragma once
// Small client networks for the sensitivity study tests: chambers named N1, N2, ... on a line
// (the first `plain` of them open reservoirs), pipes named P1, P2, ... with the given ends,
// client numbers by chamber, and the network's directory in the test's folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "network/preparation/network_graph_fixture.hpp"
#include "network_studies/sensitivity/array4.hpp"

namespace nolt::test {

inline void build_study_network(NETWORK_BERNOULLI& net, int32_t chambers,
                                const std::vector<std::pair<int32_t, int32_t>>& pipes,
                                const std::vector<std::vector<double>>& clients = {},
                                int32_t plain = 1) {
  std::vector<GRAPH_LINK> links;
  for (auto [a, b] : pipes) links.push_back({'P', a, b, 10.0});
  build_graph_network(net, chambers, links, 1, plain);
  for (int32_t k = 1; k <= chambers; ++k) {
    CHAMBER& c = net.chamber(k);
    c.name = "N" + std::to_string(k);
    c.position = VERTEX{100.0 * k, 10.0 * (k % 3), 0.0};
    if (size_t(k) <= clients.size()) {
      const std::vector<double>& n = clients[size_t(k - 1)];
      c.exchange_factor.allocate(static_cast<int64_t>(n.size()));
      for (size_t i = 0; i < n.size(); ++i) c.exchange_factor(static_cast<int64_t>(i) + 1) = n[i];
    }
  }
  for (int32_t p = 1; p <= net.pipe_count; ++p) net.pipes(p).name = "P" + std::to_string(p);
  net.directory = "net/";
  std::filesystem::create_directories("net");
}

}  // namespace nolt::test
