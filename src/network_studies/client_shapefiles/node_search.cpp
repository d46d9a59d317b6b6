#include "network_studies/client_shapefiles/node_search.hpp"

#include <algorithm>

#include "core/sorting/sorting.hpp"

namespace nolt {

namespace {

// Rows 1..n of one table from chambers first..first + n - 1, sorted by x, then y, then chamber
// number.
void fill_sorted_table(const NETWORK_BERNOULLI& network, int32_t first, int32_t n,
                       Array1<double>& x, Array1<double>& y, Array1<int32_t>& numbers) {
  n = std::max(n, 0);
  x.allocate(n);
  y.allocate(n);
  numbers.allocate(n);
  if (n == 0) return;
  Array1<double> unsorted_y(n);
  Array1<int32_t> unsorted_numbers(n), order(n);
  for (int32_t i = 1; i <= n; ++i) {
    const CHAMBER& c = *network.chamber_slots(first + i - 1);
    x(i) = c.position.x;
    unsorted_y(i) = c.position.y;
    unsorted_numbers(i) = c.chamber_number;
    order(i) = i;
  }
  // By x, the row each key came from moving with it; y and the number follow that row.
  quicksort_doubles_with_integers(1, n, x.data(), order.data(), n, n);
  for (int32_t i = 1; i <= n; ++i) {
    y(i) = unsorted_y(order(i));
    numbers(i) = unsorted_numbers(order(i));
  }
  // Runs of exactly equal x by y, then runs of equal x and y by chamber number.
  for (int32_t start = 1; start <= n;) {
    int32_t end = start;
    while (end < n && x(end + 1) == x(start)) ++end;
    if (end > start) {
      quicksort_doubles_with_integers(start, end, y.data(), numbers.data(), n, n);
      for (int32_t s = start; s <= end;) {
        int32_t e = s;
        while (e < end && y(e + 1) == y(s)) ++e;
        if (e > s) quicksort_integers(s, e, numbers.data(), n);
        s = e + 1;
      }
    }
    start = end + 1;
  }
}

}  // namespace

void sort_node_coordinates(const NETWORK_BERNOULLI& network, Array1<double>& reservoir_x,
                           Array1<double>& reservoir_y, Array1<int32_t>& reservoir_numbers,
                           Array1<double>& other_x, Array1<double>& other_y,
                           Array1<int32_t>& other_numbers) {
  const int32_t n = network.chamber_count;
  const int32_t r = std::min(network.plain_chamber_count, n);
  fill_sorted_table(network, 1, r, reservoir_x, reservoir_y, reservoir_numbers);
  fill_sorted_table(network, r + 1, n - r, other_x, other_y, other_numbers);
}

void find_nearest_node(const VERTEX& point, double radius, double& distance, int32_t& number,
                       const Array1<double>& x, const Array1<double>& y, const Array1<double>& z,
                       const Array1<int32_t>& numbers) {
  double best = radius;
  distance = radius;
  const int64_t n = x.size();
  if (n == 0) return;
  // The rows left of the band (dx <= -radius) can never be nearer: start after them.
  const double* keys = x.data();
  const int64_t start =
      std::partition_point(keys, keys + n, [&](double v) { return v - point.x <= -radius; }) -
      keys + 1;
  VERTEX trial;
  trial.nb_coords = 3;
  for (int64_t i = start; i <= n; ++i) {
    const double dx = x(i) - point.x;
    if (dx >= best) break;
    if (dx <= -best) continue;
    trial.x = x(i);
    trial.y = y(i);
    trial.z = z(i);
    const double d = vertex_distance(point, trial);
    if (d < best) {
      best = d;
      distance = d;
      number = numbers(i);
    }
  }
}

NODE_COORDINATE_TABLES::NODE_COORDINATE_TABLES(const NETWORK_BERNOULLI& network) {
  sort_node_coordinates(network, reservoir_x, reservoir_y, reservoir_numbers, other_x, other_y,
                        other_numbers);
  reservoir_z.allocate(reservoir_x.size());
  reservoir_z.fill(0.0);
  other_z.allocate(other_x.size());
  other_z.fill(0.0);
}

int32_t NODE_COORDINATE_TABLES::nearest_reservoir(const VERTEX& point, double radius,
                                                  double& distance) const {
  int32_t number = -1;
  find_nearest_node(point, radius, distance, number, reservoir_x, reservoir_y, reservoir_z,
                    reservoir_numbers);
  return number;
}

int32_t NODE_COORDINATE_TABLES::nearest_other_node(const VERTEX& point, double radius,
                                                   double& distance) const {
  int32_t number = -1;
  find_nearest_node(point, radius, distance, number, other_x, other_y, other_z, other_numbers);
  return number;
}

}  // namespace nolt
