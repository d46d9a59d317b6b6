#include "hydrology/hydrographs/hydrograph.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"

namespace nolt {

double trapezoid_volume(const int64_t* times, const double* flows, int64_t count) {
  double volume = 0.0;
  for (int64_t i = 0; i + 1 < count; ++i) {
    volume += static_cast<double>(times[i + 1] - times[i]) * (flows[i] + flows[i + 1]) * 0.5;
  }
  return volume;
}

void HYDROGRAPH::fill_hydro(const Array1<int64_t>& times_in, const Array1<double>& flows_in) {
  if (times_in.size() != flows_in.size()) {
    stop("[fill_hydro] erreur de dimension dans les vecteurs d entree");
  }
  nb = static_cast<int32_t>(times_in.size());
  if (flows.is_allocated() && flows.size(1) != nb) flows.deallocate();
  times.allocate(nb);
  if (!flows.is_allocated()) {
    flows.allocate(nb, 1);
    flows.fill(0.0);
  }
  for (int32_t i = 1; i <= nb; ++i) {
    times(i) = times_in(times_in.lbound() + i - 1);
    flows(i, 1) = flows_in(flows_in.lbound() + i - 1);
  }
}

void HYDROGRAPH::regular_grid(int32_t factor, Array1<int64_t>& new_times,
                              Array1<double>& new_flows) const {
  if (nb < 2 || factor < 1) {
    stop("The regular grid of a hydrograph needs two steps or more and a factor of at least 1");
  }
  const int64_t tmin = *std::min_element(times.begin(), times.end());
  const int64_t tmax = *std::max_element(times.begin(), times.end());
  // The count of the new grid must hold in 32 bits: a factor that passes them names no grid.
  const int64_t count = int64_t{factor} * (nb - 1) + 1;
  if (count > std::numeric_limits<int32_t>::max()) {
    stop("The regular grid of a hydrograph of " + std::to_string(nb) +
         " steps refined by the factor " + std::to_string(factor) + " would hold " +
         std::to_string(count) + " steps, past 32 bits");
  }
  const auto n = static_cast<int32_t>(count);
  const int64_t step = (tmax - tmin) / (n - 1);
  new_times.allocate(n);
  new_flows.allocate(n);
  int32_t j = 1;
  for (int32_t i = 1; i <= n; ++i) {
    new_times(i) = i == 1 ? tmin : new_times(i - 1) + step;
    // One interval forward at most per new step, never past the last interval.
    if (new_times(i) > times(j + 1) && j + 1 < nb) ++j;
    // A time held by several flows is a step, as in the comparator: at that time the first
    // of them, past it the intervals that follow; an interval of zero length has no slope.
    if (times(j + 1) == times(j)) {
      if (new_times(i) <= times(j)) {
        new_flows(i) = flows(j, 1);
        continue;
      }
      while (j + 1 < nb && times(j + 1) == times(j)) ++j;
      if (times(j + 1) == times(j)) {
        new_flows(i) = flows(j + 1, 1);
        continue;
      }
    }
    const double slope =
        (flows(j + 1, 1) - flows(j, 1)) / static_cast<double>(times(j + 1) - times(j));
    new_flows(i) = slope * static_cast<double>(new_times(i) - times(j)) + flows(j, 1);
  }
}

void HYDROGRAPH::resample_hydrograph_in_place(int32_t factor) {
  Array1<int64_t> new_times;
  Array1<double> new_flows;
  regular_grid(factor, new_times, new_flows);
  times.deallocate();
  flows.deallocate();
  fill_hydro(new_times, new_flows);
}

HYDROGRAPH HYDROGRAPH::refine_hydrograph_by_factor(int32_t factor) const {
  HYDROGRAPH result;
  Array1<double> new_flows;
  regular_grid(factor, result.times, new_flows);
  result.nb = static_cast<int32_t>(result.times.size());
  result.flows.allocate(result.nb, 1);
  std::copy(new_flows.begin(), new_flows.end(), result.flows.data());
  return result;
}

double HYDROGRAPH::hydrograph_volume() const {
  if (nb < 2) return 0.0;
  return trapezoid_volume(times.data(), flows.data(), nb);  // column 1 is contiguous
}

int64_t HYDROGRAPH::hydrograph_time_to_peak() const {
  if (nb < 1) return 0;
  double highest = -std::numeric_limits<double>::infinity();
  int32_t k = 1;
  for (int32_t i = 1; i <= nb; ++i) {
    if (flows(i, 1) > highest) {
      highest = flows(i, 1);
      k = i;
    }
  }
  return times(k) - times(1);
}

int64_t HYDROGRAPH::hydrograph_rise_time() const {
  if (nb < 1) return -1;
  const double threshold = 1.05 * flows(1, 1);
  for (int32_t i = 1; i <= nb - 1; ++i) {
    if (flows(i, 1) >= threshold) return times(i);
  }
  return -1;
}

// ---- floods ------------------------------------------------------------------------------------

std::vector<YEAR_HYDRO::EVENT> YEAR_HYDRO::merged_events(double h, int32_t window) const {
  if (window < 0) stop("The moving-mean window of a flood search must not be negative");
  const int32_t m = window;
  const auto f = [&](int32_t i) { return flows(i, 1); };
  // Steps below the threshold are cleared; an event is a run of positive marked steps.
  std::vector<double> w(static_cast<size_t>(nb) + 2, 0.0);
  for (int32_t i = 1; i <= nb; ++i) w[static_cast<size_t>(i)] = f(i) < h ? 0.0 : f(i);
  std::vector<EVENT> events;
  for (int32_t i = 1; i <= nb; ++i) {
    if (!(w[static_cast<size_t>(i)] > 0.0)) continue;
    if (i == 1 || w[static_cast<size_t>(i - 1)] == 0.0) events.push_back({i, i});
    // Each positive step of an event moves its end.
    if (!events.empty()) events.back().last_row = i;
  }
  const auto mean_of = [&](int32_t first, int32_t last) {
    double sum = 0.0;
    for (int32_t r = first; r <= last; ++r) sum += f(r);
    return sum / m;
  };
  for (EVENT& e : events) {
    const int32_t s = e.first_row;
    if (s > m) {
      for (int32_t r = s; r >= m + 1; --r) {
        if (r == m + 1) {
          e.first_row = 1;
          break;
        }
        // A window of no steps has no mean, which no flow is below.
        if (m > 0 && f(r) < mean_of(r - m, r - 1)) {
          e.first_row = r;
          break;
        }
      }
    }
    const int32_t last = e.last_row;
    if (last <= nb - m) {
      for (int32_t r = last; r <= nb - m; ++r) {
        if (r == nb - m) {
          e.last_row = nb;
          break;
        }
        if (m > 0 && f(r) < mean_of(r + 1, r + m)) {
          e.last_row = r;
          break;
        }
      }
    }
  }
  // An event closer to the running merged one than a tenth of its duration joins it; widened
  // events may overlap (a negative gap).
  std::vector<EVENT> merged;
  for (size_t k = 0; k < events.size(); ++k) {
    if (k > 0) {
      EVENT& current = merged.back();
      const int64_t gap = times(events[k].first_row) - times(events[k - 1].last_row);
      const double duration = static_cast<double>(times(current.last_row) - times(current.first_row));
      if (0.1 * duration >= static_cast<double>(gap)) {
        current.last_row = events[k].last_row;
        continue;
      }
    }
    merged.push_back(events[k]);
  }
  return merged;
}

HYDROGRAPH YEAR_HYDRO::flood_of(const EVENT& event) const {
  const int32_t n = std::max(event.last_row - event.first_row + 1, 0);
  Array1<int64_t> t(n);
  Array1<double> q(n);
  for (int32_t i = 1; i <= n; ++i) {
    t(i) = times(event.first_row + i - 1);
    q(i) = flows(event.first_row + i - 1, 1);
  }
  HYDROGRAPH flood;
  flood.fill_hydro(t, q);
  return flood;
}

void YEAR_HYDRO::keep_floods(const std::vector<EVENT>& events, size_t count) {
  nb_floods = static_cast<int32_t>(count);
  floods.allocate(nb_floods);  // an earlier list is released
  for (int32_t l = 1; l <= nb_floods; ++l) floods(l) = flood_of(events[static_cast<size_t>(l - 1)]);
}

void YEAR_HYDRO::extract_floods_by_count(int32_t count, int32_t window) {
  if (count < 1 || nb < 1) {
    keep_floods({}, 0);
    return;
  }
  const double hi = *std::max_element(flows.begin(), flows.end());
  const double lo = *std::min_element(flows.begin(), flows.end());
  const double d = (hi - lo) / 10.0;
  double h = hi - d;
  // The pass with the most floods is kept when none reaches the count.
  std::vector<EVENT> events;
  for (;;) {
    std::vector<EVENT> found = merged_events(h, window);
    if (found.size() > events.size()) events = std::move(found);
    if (static_cast<int32_t>(events.size()) >= count) break;
    // Below the smallest flow a lower threshold finds nothing new.
    if (!(d > 0.0) || !(h >= lo)) break;
    h -= d;
  }
  if (static_cast<int32_t>(events.size()) < count) {
    write_list() << "WARNING : only" << static_cast<int32_t>(events.size())
                 << " floods found out of" << count;
  }
  keep_floods(events, std::min(events.size(), static_cast<size_t>(count)));
}

void YEAR_HYDRO::extract_floods_above_threshold(double threshold, int32_t window) {
  const std::vector<EVENT> events = merged_events(threshold, window);
  keep_floods(events, events.size());
}

void YEAR_HYDRO::extract_Mfloods(const Array1<bool>& mask) {
  if (mask.size() != nb) stop("[extract_Mfloods] taille de masque non compatible");
  std::vector<EVENT> runs;
  for (int32_t i = 1; i <= nb; ++i) {
    if (!mask(mask.lbound() + i - 1)) continue;
    if (i == 1 || !mask(mask.lbound() + i - 2)) runs.push_back({i, i});
    runs.back().last_row = i;
  }
  keep_floods(runs, runs.size());
}

std::vector<std::array<double, 3>> YEAR_HYDRO::compute_flood_volumes(int64_t margin) const {
  // Volume of the steps of this series whose time lies in [from, to].
  const auto window_volume = [&](int64_t from, int64_t to) {
    std::vector<int64_t> t;
    std::vector<double> q;
    for (int32_t i = 1; i <= nb; ++i) {
      if (times(i) >= from && times(i) <= to) {
        t.push_back(times(i));
        q.push_back(flows(i, 1));
      }
    }
    return trapezoid_volume(t.data(), q.data(), static_cast<int64_t>(t.size()));
  };
  std::vector<std::array<double, 3>> records;
  for (int32_t k = 1; k <= nb_floods; ++k) {
    const HYDROGRAPH& flood = floods(k);
    if (flood.nb < 1) {
      records.push_back({0.0, 0.0, 0.0});
      continue;
    }
    const int64_t t1 = flood.times(1);
    const int64_t tn = flood.times(flood.nb);
    const double v = flood.hydrograph_volume();
    records.push_back({v, v - window_volume(t1 - margin, tn + margin),
                       v - window_volume(t1 + margin, tn - margin)});
  }
  return records;
}

}  // namespace nolt
