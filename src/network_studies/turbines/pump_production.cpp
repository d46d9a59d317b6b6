#include <cmath>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"

#include "network_studies/turbines/turbine_study.hpp"

namespace nolt {

namespace {

// The chamber beyond the pipe at link position 1 of the pump's end chamber: that pipe's first
// end for the pump's first chamber (A), its second end for the pump's second chamber (B).
const CHAMBER& outer_chamber(const NETWORK_BERNOULLI& network, const PUMP_LINEAR& pump,
                             bool second) {
  const CHAMBER* end = pump_end_chamber(network, pump, second);
  const PIPE* pipe = end != nullptr && end->pipes.size() >= 1 ? end->pipes(1) : nullptr;
  const CHAMBER* outer = pipe == nullptr       ? nullptr
                         : second ? pipe->downstream_chamber
                                  : pipe->upstream_chamber;
  if (outer == nullptr) {
    stop("The pump " + integer_to_text(pump.pump_number) +
         " needs a pipe at the first link of its " + (second ? "second" : "first") +
         " end chamber, and that pipe its chambers");
  }
  return *outer;
}

}  // namespace

double pump_step_production(const NETWORK_BERNOULLI& network, const PUMP_LINEAR& pump, int32_t t) {
  if (!pump_in_service(pump)) return 0.0;
  const double drop = pump.first_chamber->head(t) - pump.second_chamber->head(t);
  return network.fluid.density * network_gravity * pump.discharge(t) * drop / 1000.0;
}

double pump_production_sum(const NETWORK_BERNOULLI& network, const PUMP_LINEAR& pump) {
  double sum = 0.0;
  for (int32_t t = 1; t <= network.used_step_count; ++t) {
    sum += pump_step_production(network, pump, t);
  }
  return sum;
}

void compute_pump_production_matrix(Array2<double>& matrix, const NETWORK_BERNOULLI& network) {
  const int32_t np = network.pump_count;
  const int32_t nt = network.used_step_count;
  matrix.deallocate();
  matrix.allocate(np, nt);
  matrix.fill(0.0);
  for (int32_t i = 1; i <= np; ++i) {
    const PUMP_LINEAR& u = network.pumps(i);
    const CHAMBER& a = outer_chamber(network, u, false);
    const CHAMBER& b = outer_chamber(network, u, true);
    for (int32_t t = 1; t <= nt; ++t) {
      const double pressure = (b.head(t) - b.position.z) + (a.head(t) - a.position.z);
      matrix(i, t) = std::fabs(u.discharge(t)) * pressure / nt * 0.5;
    }
  }
}

int32_t choose_next_pump(const NETWORK_BERNOULLI& network, const Array1<int32_t>& eligibility,
                         const Array2<double>& levels, const Array2<double>& discharges,
                         int32_t mode) {
  if (mode != 1 && mode != 2) return 0;
  const int32_t nt = network.used_step_count;
  double best = 0.0;
  int32_t chosen = 0;
  for (int32_t i = 1; i <= network.pump_count; ++i) {
    if (eligibility(i) != 0) continue;
    double v = 0.0;
    if (mode == 1) {
      for (int32_t t = 1; t <= nt; ++t) v += discharges(i, t) / nt;
    } else {
      const PUMP_LINEAR& u = network.pumps(i);
      const int32_t a = outer_chamber(network, u, false).chamber_number;
      const int32_t b = outer_chamber(network, u, true).chamber_number;
      for (int32_t t = 1; t <= nt; ++t) {
        v += std::fabs(discharges(i, t)) * (levels(b, t) + levels(a, t)) / nt * 0.5;
      }
    }
    if (std::fabs(v) > best) {
      best = std::fabs(v);
      chosen = i;
    }
  }
  return chosen;
}

void update_increase_flags(const NETWORK_BERNOULLI& network, Array1<int32_t>& increase_flags,
                           const Array2<double>& reference, const Array2<double>& current,
                           Array1<int32_t>& persistence_flags, int32_t mode) {
  const int32_t nt = network.used_step_count;
  for (int32_t i = 1; i <= network.pump_count; ++i) {
    double d = 0.0;
    for (int32_t t = 1; t <= nt; ++t) {
      const double x = mode == 1 ? network.pumps(i).discharge(t) : current(i, t);
      d += (std::fabs(x) - std::fabs(reference(i, t))) / nt;
    }
    if (increase_flags(i) == 0 && d > 1e-5) increase_flags(i) = 1;
    if (persistence_flags(i) == 1 && d <= 1e-5) persistence_flags(i) = 0;
  }
}

}  // namespace nolt
