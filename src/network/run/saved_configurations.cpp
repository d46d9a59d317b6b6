#include "network/run/saved_configurations.hpp"

#include <cmath>
#include <cstdint>

#include <string>
#include <utility>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"

namespace nolt {

void store_saved_configuration(NETWORK_BERNOULLI& net, std::optional<bool> save_series) {
  if (net.step_count != 1 || net.used_step_count < 2 || !(net.save_interval > 0.0)) return;
  // Saturated: a save interval so small that the count passes 32 bits is past every step.
  const int32_t k = detail::truncate_int32(std::floor(net.current_time / net.save_interval));
  const int32_t n = net.used_step_count;
  int32_t& last = net.last_saved_configuration;
  // The last configuration follows the time, not the number of calls: a step shorter than
  // the interval (or a start before 0) must not carry it past the configurations still to
  // come, and a configuration once saved is not saved again by a later step within it.
  if (!(last < k && k < n)) {
    if (k <= n && last < k) last = k;
    return;
  }
  write_list() << net.current_time;
  last = k;
  const int32_t d = k + 1;
  const auto copy = [d](Array1<double>& a) {
    if (a.size() >= d) a(d) = a(1);
  };
  for (int32_t i = 1; i <= net.plain_chamber_count; ++i) {
    CHAMBER& c = net.chamber(i);
    copy(c.volume);
    copy(c.volume_start);
    c.compute_chamber_level(d);
    for (Array1<double>* a : {&c.air_mass, &c.air_volume, &c.air_pressure, &c.previous_air_mass,
                              &c.previous_air_volume, &c.previous_air_pressure}) {
      copy(*a);
    }
  }
  for (int32_t i = net.plain_chamber_count + 1; i <= net.chamber_count; ++i) {
    CHAMBER& c = net.chamber(i);
    copy(c.head);
    // The leakage of the step under way changes place with that of the configuration.
    if (c.special_exchange >= 1 && c.special_exchange_values.size() >= d) {
      std::swap(c.special_exchange_values(1), c.special_exchange_values(d));
    }
  }
  const auto link = [&](PIPE& l) {
    copy(l.discharge);
    copy(l.previous_discharge);
  };
  for (PIPE& l : net.pipes) {
    link(l);
    if (!l.has_parameter_unknown) continue;
    if (!l.saved_roughness.is_allocated()) {
      l.saved_roughness.allocate(n);
      l.saved_roughness.fill(0.0);
    }
    if (l.saved_roughness.size() >= d) l.saved_roughness(d) = l.roughness;
  }
  for (VALVE& l : net.valves) link(l);
  for (DEVERSOIR& l : net.weirs) link(l);
  for (PIPE_RIVER& l : net.river_links) link(l);
  for (PUMP_LINEAR& u : net.pumps) {
    copy(u.discharge);
    if ((u.opening_unknown & 1) != 0 && !u.single_opening_factor) copy(u.opening_factor);
  }
  if (save_series.value_or(false)) {
    for (int32_t s = 1; s <= net.n_series && s <= net.series_tables.size(); ++s) {
      TABULAR_VALUES* t = net.series_tables(s);
      if (s > net.series_unknown.size() || net.series_unknown(s) < 1 || !t) continue;
      if (t->values.is_allocated() && t->values.size(1) >= d && t->values.size(2) >= 2) {
        t->values(d, 2) = t->values(1, 2);
      }
    }
  }
  copy(net.step_exchange_volumes);
}

void print_network_statistics(NETWORK_BERNOULLI& net, bool accepted) {
  if (!accepted || net.chamber_count < 1) return;
  const auto number = [](double v, int decimals) {
    return clean_text(format_fixed(v, 16, decimals));
  };
  int32_t low = 1, high = 1;
  for (int32_t k = 2; k <= net.chamber_count; ++k) {
    const double h = net.chamber(k).head(1);
    if (h < net.chamber(low).head(1)) low = k;
    if (h > net.chamber(high).head(1)) high = k;
  }
  double stored = 0.0;
  for (int32_t k = 1; k <= net.plain_chamber_count; ++k) {
    const CHAMBER& c = net.chamber(k);
    if (c.volume.size() >= 1) stored += c.volume(1);
  }
  double pumped = 0.0;
  for (int32_t i = 1; i <= net.pump_count; ++i) {
    const PUMP_LINEAR& u = net.pumps(i);
    if (u.discharge.size() >= 1) pumped += u.discharge(1);
  }
  const auto head = [&](int32_t k) {
    return number(net.chamber(k).head(1) - network_atmospheric_head, 3) + " m (" +
           net.chamber(k).name + ")";
  };
  std::string line = " network at t = " + number(net.current_time, 1) + " s: heads " +
                     head(low) + " to " + head(high) + ", stored " + number(stored, 3) + " m3";
  if (net.pump_count > 0) {
    line += ", pumps " + clean_text(format_exponent(pumped, 14, 4)) + " m3/s";
  }
  write_line(line);
}

}  // namespace nolt
