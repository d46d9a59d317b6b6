#include "network/model/network_connectivity.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"

namespace nolt {
namespace {

// Union-find over the chamber slots (0 stands for an end without chamber).
struct SLOT_GROUPS {
  std::vector<int32_t> parent;
  explicit SLOT_GROUPS(int32_t n) : parent(static_cast<size_t>(n) + 1) {
    std::iota(parent.begin(), parent.end(), 0);
  }
  int32_t root(int32_t k) {
    while (parent[size_t(k)] != k) {
      parent[size_t(k)] = parent[size_t(parent[size_t(k)])];
      k = parent[size_t(k)];
    }
    return k;
  }
  void join(int32_t a, int32_t b) {
    if (a < 1 || b < 1) return;
    a = root(a), b = root(b);
    if (a != b) parent[size_t(std::max(a, b))] = std::min(a, b);
  }
};

std::string chamber_label(const CHAMBER& c, int32_t k) {
  const std::string name(trim_blanks(c.name));
  return name.empty() ? "chamber " + std::to_string(k)
                      : name + " (chamber " + std::to_string(k) + ")";
}

}  // namespace

void check_network_heads_determined(const NETWORK_BERNOULLI& network) {
  const int32_t n = std::min<int32_t>(network.chamber_count, network.chamber_slots.size());
  if (n < 1) return;
  std::unordered_map<const CHAMBER*, int32_t> slot_of;
  for (int32_t k = 1; k <= n; ++k) {
    if (network.chamber_slots(k)) slot_of.emplace(network.chamber_slots(k).get(), k);
  }
  const auto slot = [&](const CHAMBER* c) {
    const auto at = slot_of.find(c);
    return at == slot_of.end() ? 0 : at->second;
  };
  SLOT_GROUPS groups(n);
  std::vector<bool> linked(static_cast<size_t>(n) + 1, false);
  const auto link = [&](const CHAMBER* a, const CHAMBER* b) {
    const int32_t i = slot(a), j = slot(b);
    // A link from a chamber back to itself ties it to nothing.
    if (i < 1 || j < 1 || i == j) return;
    linked[size_t(i)] = linked[size_t(j)] = true;
    groups.join(i, j);
  };
  const auto links = [&](const auto& elements) {
    for (const auto& e : elements) link(e.upstream_chamber, e.downstream_chamber);
  };
  links(network.pipes);
  links(network.valves);
  links(network.regulated_valves);
  links(network.weirs);
  links(network.river_links);
  for (const PUMP_LINEAR& u : network.pumps) link(u.first_chamber, u.second_chamber);
  for (const PUMP_REGULATED& u : network.regulated_pumps) link(u.first_chamber, u.second_chamber);

  // The reservoirs (plain and closed chambers) carry a storage whose state gives their head;
  // a chamber of imposed head, or whose state a series imposes, has it given.
  const int32_t reservoirs =
      std::min(n, std::max(0, network.plain_chamber_count) +
                      std::max(0, network.pressurised_chamber_count));
  std::vector<bool> anchored(static_cast<size_t>(n) + 1, false);
  for (int32_t k = 1; k <= n; ++k) {
    const CHAMBER* c = network.chamber_slots(k).get();
    const bool given = c != nullptr && (c->imposed_head || c->imposed_from_series);
    if (k <= reservoirs || given) anchored[size_t(groups.root(k))] = true;
  }
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t r = groups.root(k);
    if (anchored[size_t(r)] || network.chamber_slots(k) == nullptr) continue;
    const std::string where =
        network.directory.empty() ? "" : " (network directory " + network.directory + ")";
    if (!linked[size_t(k)]) {
      stop("Error in the network : junction " + chamber_label(*network.chamber_slots(k), k) +
           " has no pipe, valve, weir or pump to another chamber: its head is not determined "
           "and its demand is taken from no reservoir" + where);
    }
    std::vector<int32_t> members;
    for (int32_t i = k; i <= n; ++i) {
      if (groups.root(i) == r) members.push_back(i);
    }
    std::string names;
    constexpr size_t listed = 5;
    for (size_t m = 0; m < members.size() && m < listed; ++m) {
      names += (m > 0 ? ", " : "") +
               chamber_label(*network.chamber_slots(members[m]), members[m]);
    }
    if (members.size() > listed) {
      names += " and " + std::to_string(members.size() - listed) + " more";
    }
    stop("Error in the network : the " + std::to_string(members.size()) + " junctions " + names +
         " are linked to one another but to no reservoir and no chamber of imposed head: "
         "their heads are not determined and their demands are taken from no reservoir" +
         where);
  }
}

}  // namespace nolt
