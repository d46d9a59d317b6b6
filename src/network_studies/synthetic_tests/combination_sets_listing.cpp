// Lists the sets of simulations drawn by draw_distinct_index_blocks, one sorted set a line,
// for the binomial check of tests/network_studies/combination_sets_binomial.py.
// Arguments: N (simulation count), n (set size), S (set count), seed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/numerics/minimal_standard.hpp"
#include "network_studies/synthetic_tests/simulation_sets.hpp"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s N n S seed\n", argv[0]);
    return 2;
  }
  const int32_t n_values = std::atoi(argv[1]);
  const int32_t size = std::atoi(argv[2]);
  const int32_t sets = std::atoi(argv[3]);
  nolt::set_minimal_standard_state(std::atoi(argv[4]));
  nolt::Array2<int32_t> table;
  nolt::Array1<int32_t> sizes(1);
  sizes(1) = size;
  int32_t rows = size * sets;
  nolt::draw_distinct_index_blocks(table, 1, 1, n_values, sizes, rows);
  for (int32_t b = 0; b < sets; ++b) {
    std::vector<int32_t> set;
    for (int32_t r = 1; r <= size; ++r) set.push_back(table(b * size + r, 1));
    std::sort(set.begin(), set.end());
    for (size_t i = 0; i < set.size(); ++i) std::printf(i ? " %d" : "%d", set[i]);
    std::printf("\n");
  }
  return 0;
}
