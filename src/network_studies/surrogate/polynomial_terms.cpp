#include "network_studies/surrogate/polynomial_terms.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/console/console.hpp"

namespace nolt {
namespace {

void partitions_from(int32_t remainder, int32_t largest, std::vector<int32_t>& parts,
                     std::vector<std::vector<int32_t>>& out, bool print) {
  if (remainder == 0) {
    out.push_back(parts);
    if (print) write_list() << parts.front();
    return;
  }
  for (int32_t p = std::min(largest, remainder); p >= 1; --p) {
    parts.push_back(p);
    partitions_from(remainder - p, p, parts, out, print);
    parts.pop_back();
  }
}

void arrange_from(size_t i, std::vector<int32_t>& entries,
                  std::vector<std::vector<int32_t>>& arrangements) {
  if (i + 1 >= entries.size()) {
    if (std::find(arrangements.begin(), arrangements.end(), entries) == arrangements.end()) {
      arrangements.push_back(entries);
    }
    return;
  }
  for (size_t j = i; j < entries.size(); ++j) {
    std::swap(entries[i], entries[j]);
    arrange_from(i + 1, entries, arrangements);
    std::swap(entries[i], entries[j]);
  }
}

// The published rules of 1 to 7 points: the non-negative nodes, ascending, with their weights.
struct STORED_RULE {
  std::vector<double> nodes, weights;
};

const STORED_RULE& stored_rule(int32_t k) {
  static const STORED_RULE rules[7] = {
      {{0.0}, {2.0}},
      {{0.577350269189626}, {1.0}},
      {{0.0, 0.774596669241483}, {0.888888888888889, 0.555555555555556}},
      {{0.339981043584856, 0.861136311594053}, {0.652145154862546, 0.347854845137454}},
      {{0.0, 0.538469310105683, 0.906179845938664},
       {0.568888888888889, 0.478628670499366, 0.236926885056189}},
      {{0.238619186083197, 0.661209386466265, 0.932469514203152},
       {0.467913934572691, 0.360761573048139, 0.171324492379170}},
      {{0.0, 0.405845151377397, 0.741531185599394, 0.949107912342759},
       {0.417959183673469, 0.381830050505119, 0.279705391489277, 0.129484966168870}},
  };
  return rules[k - 1];
}

// P_k(x) and P_k'(x) by the three-term recurrence.
void legendre_value(int32_t k, double x, double& p, double& dp) {
  double p0 = 1.0, p1 = x;
  if (k == 0) {
    p = 1.0;
    dp = 0.0;
    return;
  }
  for (int32_t j = 2; j <= k; ++j) {
    const double p2 = ((2.0 * j - 1.0) * x * p1 - (j - 1.0) * p0) / j;
    p0 = p1;
    p1 = p2;
  }
  p = p1;
  dp = k * (x * p1 - p0) / (x * x - 1.0);
}

}  // namespace

int32_t polynomial_term_count(int32_t variables, int32_t degree) {
  if (variables < 1 || degree < 0) return 0;
  // C(v + d, d) by the exact recurrence; a count past 32 bits is held at the largest count,
  // which no coefficient file or sample reaches.
  constexpr int64_t largest = 2147483647;
  int64_t c = 1;
  for (int32_t d = 1; d <= degree; ++d) {
    c = c * (static_cast<int64_t>(variables) + d) / d;
    if (c > largest) return static_cast<int32_t>(largest);
  }
  return static_cast<int32_t>(c);
}

void enumerate_combination_sets(int32_t d, std::vector<std::vector<int32_t>>& partitions,
                                bool print) {
  partitions.clear();
  if (d < 1) return;
  std::vector<int32_t> parts;
  partitions_from(d, d, parts, partitions, print);
}

void enumerate_combinations(std::vector<int32_t>& entries,
                            std::vector<std::vector<int32_t>>& arrangements) {
  if (entries.empty()) return;
  arrange_from(0, entries, arrangements);
}

void build_polynomial_exponents(Array2<int32_t>& exponents, int32_t terms, int32_t variables,
                                int32_t degree, bool print) {
  exponents.allocate(std::max(terms, 0), std::max(variables, 0));
  exponents.fill(0);
  int32_t row = 0;
  for (int32_t d = degree; d >= 1; --d) {
    std::vector<std::vector<int32_t>> partitions;
    enumerate_combination_sets(d, partitions, print);
    for (std::vector<int32_t> p : partitions) {
      if (static_cast<int32_t>(p.size()) > variables) continue;
      p.resize(static_cast<size_t>(variables), 0);
      std::vector<std::vector<int32_t>> arrangements;
      enumerate_combinations(p, arrangements);
      for (const std::vector<int32_t>& a : arrangements) {
        if (++row > terms) return;
        for (int32_t v = 1; v <= variables; ++v) exponents(row, v) = a[static_cast<size_t>(v - 1)];
      }
    }
  }
}

void gauss_legendre_rule(int32_t k, std::vector<double>& nodes, std::vector<double>& weights) {
  nodes.clear();
  weights.clear();
  if (k < 1) return;
  if (k <= 7) {
    const STORED_RULE& r = stored_rule(k);
    for (size_t i = r.nodes.size(); i-- > 0;) {
      if (r.nodes[i] == 0.0) continue;
      nodes.push_back(-r.nodes[i]);
      weights.push_back(r.weights[i]);
    }
    for (size_t i = 0; i < r.nodes.size(); ++i) {
      nodes.push_back(r.nodes[i]);
      weights.push_back(r.weights[i]);
    }
    return;
  }
  // Root i of P_k from its Chebyshev estimate; roots come in symmetric pairs.
  nodes.assign(static_cast<size_t>(k), 0.0);
  weights.assign(static_cast<size_t>(k), 0.0);
  for (int32_t i = 1; i <= (k + 1) / 2; ++i) {
    double x = std::cos(std::numbers::pi * (i - 0.25) / (k + 0.5));
    double p = 0.0, dp = 0.0;
    for (int32_t it = 0; it < 100; ++it) {
      legendre_value(k, x, p, dp);
      const double dx = p / dp;
      x -= dx;
      if (std::abs(dx) <= 1e-15) break;
    }
    legendre_value(k, x, p, dp);
    const double w = 2.0 / ((1.0 - x * x) * dp * dp);
    const size_t lo = static_cast<size_t>(i - 1), hi = static_cast<size_t>(k - i);
    nodes[lo] = -x;
    nodes[hi] = x;
    weights[lo] = weights[hi] = w;
  }
  if (k % 2 == 1) nodes[static_cast<size_t>(k / 2)] = 0.0;
}

void LEGENDRE_POLYNOM::build_gauss_legendre_rules() {
  node_sets = DYNAMIC_SET_OF_DOUBLE{};
  weight_sets = DYNAMIC_SET_OF_DOUBLE{};
  node_sets.init_set_of_double(std::max(max_points, 1));
  weight_sets.init_set_of_double(std::max(max_points, 1));
  for (int32_t k = 1; k <= max_points; ++k) {
    std::vector<double> nodes, weights;
    gauss_legendre_rule(k, nodes, weights);
    node_sets.add_list_to_set_of_double(k);
    weight_sets.add_list_to_set_of_double(k);
    for (size_t i = 0; i < nodes.size(); ++i) {
      node_sets.members(k).add_to_list_of_double(nodes[i]);
      weight_sets.members(k).add_to_list_of_double(weights[i]);
    }
  }
}

// The offset is the interval's midpoint, (a + b) / 2. An offset of (b - a) / 2 would put the
// nodes on [0, b - a], which is [a, b] only for a = 0: on [-1, 1] every node would move by 1,
// and the site pattern groups and the model checks, which take the nodes as points of [a, b]
// with weights scaled by (b - a) / 2, would integrate over the wrong interval.
void LEGENDRE_POLYNOM::map_legendre_points_to_interval(double a, double b) {
  for (int32_t k = 1; k <= node_sets.count; ++k) {
    DYNAMIC_LIST_OF_DOUBLE& nodes = node_sets.members(k);
    for (int32_t i = 1; i <= nodes.count; ++i) {
      nodes.values(i) = (b - a) / 2.0 * nodes.values(i) + (a + b) / 2.0;
    }
  }
}

}  // namespace nolt
