#pragma once
// Networks for the numbering and structure tests: chambers with water, joined by pipes.

#include <cstdint>
#include <utility>
#include <vector>

#include "network/model/network.hpp"

namespace nolt::test {

// Chambers 1..n of which the first `closed` are closed with an air cushion (slots after the
// plain ones), and pipes between the given pairs, every chamber holding 1 m of water; the
// elements' series have `steps` steps, the network's horizon as many.
inline void build_network(NETWORK_BERNOULLI& net, int32_t plain, int32_t pressurised,
                          const std::vector<std::pair<int32_t, int32_t>>& links,
                          int32_t closed_plain = 0, int32_t steps = 1) {
  net.reset_network_lists();
  net.step_count = net.used_step_count = steps;
  net.allocate_network_elements(plain, pressurised, static_cast<int32_t>(links.size()), 0, 0, 0, 0);
  std::vector<int32_t> degree(static_cast<size_t>(net.chamber_count) + 1, 0);
  for (const auto& [a, b] : links) {
    ++degree[a];
    ++degree[b];
  }
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    CHAMBER& c = net.chamber(k);
    c.initialise_chamber(degree[k] + 1, VERTEX{static_cast<double>(k), 0.0, 0.0}, false, 0.0);
    const bool closed = k > plain || k <= closed_plain;
    c.build_chamber_volume_relation(1.0, 5.0, closed ? 4 : 0, closed);
    c.load_chamber_initial_state(1.0);
  }
  for (size_t j = 0; j < links.size(); ++j) {
    PIPE& p = net.pipes(static_cast<int32_t>(j) + 1);
    p.initialise_pipe(0.2, 50.0, 1e-4, 0.0, 0.01, net.fluid, VERTEX{}, VERTEX{}, 2);
    p.connect_pipe_to_chambers(net.chamber(links[j].first), net.chamber(links[j].second));
  }
}

// An nx x ny lattice of chambers (slot (j - 1) nx + i) with pipes between neighbours.
inline std::vector<std::pair<int32_t, int32_t>> lattice_links(int32_t nx, int32_t ny) {
  std::vector<std::pair<int32_t, int32_t>> links;
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) {
      const int32_t k = (j - 1) * nx + i;
      if (i < nx) links.emplace_back(k, k + 1);
      if (j < ny) links.emplace_back(k, k + nx);
    }
  }
  return links;
}

}  // namespace nolt::test
