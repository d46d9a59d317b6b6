#include "network/links/valve_losses.hpp"

#include <array>
#include <cmath>
#include <span>
#include <typeinfo>

#include "network/links/pipe_family.hpp"

namespace nolt {
namespace {

// y on x_i < x <= x_(i+1) of a curve from x = 0 to 1; `closed` at x = 0, 0 outside (0, 1].
double tabulated_loss(std::span<const double> xs, std::span<const double> ys, double closed,
                      double x) {
  if (x == 0.0) return closed;
  if (!(x > 0.0 && x <= 1.0)) return 0.0;
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    if (x > xs[i] && x <= xs[i + 1]) {
      // Weighted so that a table point gives its own value exactly.
      const double t = (x - xs[i]) / (xs[i + 1] - xs[i]);
      return (1.0 - t) * ys[i] + t * ys[i + 1];
    }
  }
  return 0.0;
}

constexpr std::array<double, 11> gate_x{0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0};
constexpr std::array<double, 11> gate_given_area{1000.0, 193.0, 44.5, 17.8, 8.12, 4.02,
                                                 2.08,   0.95,  0.39, 0.09, 0.0};
constexpr std::array<double, 11> gate_other{1000.0, 97.8, 35.0, 10.0, 4.6, 2.06,
                                            0.98,   0.44, 0.17, 0.06, 0.0};

constexpr std::array<double, 13> butterfly_x{0.0,  0.06, 0.09, 0.13, 0.23, 0.36, 0.5,
                                             0.58, 0.66, 0.74, 0.83, 0.91, 1.0};
constexpr std::array<double, 13> butterfly_given_area{10000.0, 368.0, 158.0, 77.4, 24.9,
                                                      9.3,     3.54,  2.16,  1.34, 0.77,
                                                      0.45,    0.28,  0.0};
constexpr std::array<double, 13> butterfly_other{10000.0, 751.0, 256.0, 118.0, 32.6, 10.8, 3.91,
                                                 2.51,    1.54,  0.9,   0.52,  0.24, 0.0};

constexpr std::array<double, 13> globe_x{0.0,  0.11, 0.19, 0.27, 0.35, 0.44, 0.52,
                                         0.6,  0.69, 0.77, 0.85, 0.93, 1.0};
constexpr std::array<double, 13> globe_y{1000.0, 275.0, 95.5, 41.0, 20.7, 11.2, 6.15,
                                         3.45,   1.84,  0.88, 0.31, 0.05, 0.0};

}  // namespace

double concentric_bend_loss_coefficient(int32_t, double) { return 0.0; }

double gate_valve_loss_coefficient(int32_t section_kind, double x) {
  return tabulated_loss(gate_x, section_kind == -1 ? std::span<const double>(gate_given_area)
                                                   : std::span<const double>(gate_other),
                        10000.0, x);
}

double butterfly_valve_loss_coefficient(int32_t section_kind, double x) {
  return tabulated_loss(butterfly_x,
                        section_kind == -1 ? std::span<const double>(butterfly_given_area)
                                           : std::span<const double>(butterfly_other),
                        0.0, x);
}

double globe_valve_loss_coefficient(int32_t, double x) {
  return tabulated_loss(globe_x, globe_y, 1000.0, x);
}

double needle_valve_loss_coefficient(int32_t section_kind, const Array1<double>& coefficients,
                                     double x) {
  if (section_kind != 1) return 0.0;
  return coefficients(1) * std::pow(x, coefficients(2));
}

double PIPE::compute_local_loss_coefficient(int32_t k, const std::string& fitting, int32_t kind,
                                            double opening) {
  // Names are compared without their trailing blanks, case-sensitive.
  const std::string name = fitting.substr(0, fitting.find_last_not_of(' ') + 1);
  double xi = 0.0;
  if (name == "coudes_concentriques") {
    xi = concentric_bend_loss_coefficient(kind, opening);
  } else if (name == "vanne_levante" || name == "PRV") {
    xi = gate_valve_loss_coefficient(kind, opening);
  } else if (name == "vanne_papillon") {
    xi = butterfly_valve_loss_coefficient(kind, opening);
  } else if (name == "vanne_robinet") {
    // The body of an open globe valve loses one velocity head besides its seat.
    xi = globe_valve_loss_coefficient(kind, opening) + (opening > 0.0 ? 1.0 : 0.0);
  } else if (name == "vanne_aiguille" && typeid(*this) == typeid(VALVE)) {
    const auto& needles = static_cast<const VALVE&>(*this).needle_coefficients;
    if (needles.size() >= 2) xi = needle_valve_loss_coefficient(kind, needles, opening);
  }
  if (end_losses) {
    // Entrance 0.5 and exit 1.0 at the ends that are plain chambers, by flow direction.
    const double q = k >= 1 && k <= discharge.size() ? discharge(k) : 0.0;
    if (upstream_is_plain_chamber) xi += q > 0.0 ? 0.5 : 1.0;
    if (downstream_is_plain_chamber) xi += q > 0.0 ? 1.0 : 0.5;
  }
  return xi;
}

}  // namespace nolt
