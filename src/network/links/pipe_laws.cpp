// Link-level laws: the flow section, the friction coefficient and the head a link needs for a
// discharge, valve manoeuvre starts, and the weir's discharge law with its derivatives.

#include <cmath>
#include <numbers>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "network/links/pipe_family.hpp"
#include "numerics/friction/friction_factors.hpp"

namespace nolt {
namespace {

constexpr double g = network_gravity;

}  // namespace

double hazen_williams_darcy_constant(double d) {
  return (g + g) * std::numbers::pi * std::numbers::pi * 10.67 * std::pow(d, 0.1296) * 0.0625;
}

const PIPE::HAZEN_WILLIAMS_FACTORS& hazen_williams_factors(const PIPE& link) {
  PIPE::HAZEN_WILLIAMS_FACTORS& f = link.hazen_williams;
  if (!(f.diameter == link.diameter) || !(f.roughness == link.roughness)) {
    f.diameter = link.diameter;
    f.roughness = link.roughness;
    f.darcy_constant = hazen_williams_darcy_constant(link.diameter);
    f.roughness_power = std::pow(std::fabs(link.roughness), 1.852);
  }
  return f;
}

void PIPE::compute_pipe_section() {
  switch (section_kind) {
    case 1:
      area = std::numbers::pi * diameter * diameter / 4.0;
      perimeter = std::numbers::pi * diameter;
      if (shape_factor > 0.0) {
        area *= shape_factor;
        perimeter *= std::sqrt(shape_factor);
      }
      break;
    case -1:
      diameter = 4.0 * area / perimeter;  // hydraulic diameter
      break;
    case 2:
      perimeter = 4.0 * std::sqrt(area);
      diameter = std::sqrt(area);
      break;
    default:
      break;
  }
}

void PIPE::set_link_section(int32_t kind, double area_in, std::optional<double> perimeter_in) {
  const double p = perimeter_in.value_or(0.0);
  // The hydraulic diameter of a given section is 4 A / P.
  if (kind == -1 && !(p > 0.0)) {
    stop("Link " + name + ": a given section (kind -1) needs a positive perimeter, not " +
         format_shortest(p));
  }
  section_kind = kind;
  area = area_in;
  perimeter = p;
  compute_pipe_section();
}

double PIPE::compute_pipe_friction_coefficient(double q) {
  // The Reynolds number of either flow direction, the mean velocity first.
  const double re = std::fabs(q) / area * diameter / fluid.kinematic_viscosity;
  const double e = roughness / diameter;
  switch (friction_law) {
    case 2:
      return friction_factor_colebrook(e, re);
    case 4:
      return friction_factor_explicit(e, re);
    case 8: {
      // The Darcy coefficient that gives the Hazen-Williams loss 10.67 L Q^1.852 /
      // (C^1.852 D^4.8704) in lambda L V^2 / (2 g D).
      const double qa = std::max(std::fabs(q), 1e-9);
      const HAZEN_WILLIAMS_FACTORS& k = hazen_williams_factors(*this);
      return k.darcy_constant / (k.roughness_power * std::pow(qa, 0.148));
    }
    default:
      return 0.0;
  }
}

double PIPE::compute_pipe_head_loss(double q, double dt, int32_t k) {
  const double a = area;
  const double l = length;
  const double d = diameter;
  const double v = q / a;
  const double xi = singular_loss(k);
  const double inertia = l * (q - previous_discharge(k)) / (dt * g * a);
  switch (friction_law) {
    case 2:
    case 4: {
      // Without a diameter there is no friction term (not 0 L / 0, which is no number).
      const double friction =
          d > 0.0 ? compute_pipe_friction_coefficient(std::fabs(q)) * l / d : 0.0;
      return (friction + xi) * v * std::fabs(v) / (2.0 * g) + inertia;
    }
    case 8: {
      const double singular = d > 0.0 ? xi * v * std::fabs(v) / (2.0 * g) : 0.0;
      const double sign = q > 0.0 ? 1.0 : q < 0.0 ? -1.0 : 0.0;
      return singular + inertia +
             10.67 * l * sign * std::pow(std::fabs(q), 1.852) /
                 (std::pow(roughness, 1.852) * std::pow(d, 4.8704));
    }
    default:
      return 0.0;
  }
}

void VALVE::start_valve_opening() {
  clock = 0.0;
  opening = true;
  closing = false;
  link_active = true;
}

void VALVE::update_valve_opening(std::optional<int32_t> k) {
  if (!upstream_chamber || !downstream_chamber) return;
  link_active = true;
  shut = false;
  for (PIPE* partner : {partner_link_1, partner_link_2}) {
    if (partner) partner->link_active = true;
  }
  double a = 1.0;
  if (closing) {
    if (clock < closing_duration) {
      a = 1.0 - clock / closing_duration;
    } else {
      clock = 0.0;
      closed = true;
      closing = false;
      const int32_t step = k.value_or(1);
      if (step >= 1 && step <= discharge.size()) discharge(step) = 0.0;
      shut = true;
      a = 0.0;
    }
  } else if (opening) {
    closed = false;
    if (clock < opening_duration) {
      a = clock / opening_duration;
    } else {
      opening = false;
      clock = 0.0;
    }
  } else if (closed) {
    shut = true;
    a = 0.0;
  }
  area = valve_width * valve_height * a;
  // The loss laws divide by the section.
  if (area == 0.0) area = 1e-10;
  perimeter = 2.0 * (a * valve_height + valve_width);
  // A shut gate of no width has no perimeter: its hydraulic diameter is that of a square of
  // the floored section, so that the loss laws see a tiny finite conduit, not 4 A / 0.
  diameter = perimeter > 0.0 ? 4.0 * area / perimeter : std::sqrt(area);
}

void update_local_loss(PIPE& link, int32_t k) {
  if (link.local_loss_fixed & 1) return;
  link.singular_loss(k) = 0.0;
  const std::string& name = link.fitting_name;
  if (name.find_first_not_of(' ') == std::string::npos) return;
  const double opening = k <= link.relative_opening.size() ? link.relative_opening(k) : 0.0;
  link.singular_loss(k) +=
      link.compute_local_loss_coefficient(k, name, link.section_kind, opening);
}

void VALVE::start_valve_closing() {
  clock = 0.0;
  closing = true;
  opening = false;
}

// ---- weir ---------------------------------------------------------------------------------

double DEVERSOIR::weir_factor() const {
  return weir_coefficient * weir_width * std::sqrt(g + g);
}

DEVERSOIR::SUBMERGENCE_CHANGES DEVERSOIR::submergence_changes(double hmax, double hmin) const {
  // f(r) = (1 - r^a)^b, f' = -a b r^(a-1) (1 - r^a)^(b-1),
  // f'' = -a b (a - 1) r^(a-2) (1 - r^a)^(b-1) + a^2 b (b - 1) r^(2a-2) (1 - r^a)^(b-2).
  const double r = hmin / hmax;
  const double a = submergence_exponent_inner;
  const double b = submergence_exponent_outer;
  SUBMERGENCE_CHANGES c;
  const double u = 1.0 - std::pow(r, a);
  c.f0 = std::pow(u, b);
  // A dry tail (r = 0) changes nothing, as the differences of the factor give there.
  if (r <= 0.0 || a == 0.0 || b == 0.0) return c;
  const double ra = std::pow(r, a);
  const double r_df = -a * b * ra * std::pow(u, b - 1.0);  // r f'(r)
  const double r2_d2f = -a * b * (a - 1.0) * ra * std::pow(u, b - 1.0) +
                        a * a * b * (b - 1.0) * ra * ra * std::pow(u, b - 2.0);  // r^2 f''(r)
  c.f1 = -r_df;
  c.f2 = r_df;
  c.f3 = r2_d2f;
  c.f4 = r2_d2f;
  return c;
}

double DEVERSOIR::weir_submergence_factor(double hmax, double hmin, int32_t mode) {
  const double r = hmin / hmax;
  const double a = submergence_exponent_inner;
  const double b = submergence_exponent_outer;
  const auto f = [&](double x) { return std::pow(1.0 - std::pow(x, a), b); };
  switch (mode) {
    case 0:
      return f(r);
    case 1:
      return (f(r / 1.001) - f(r / 0.999)) * 0.5 / 0.001;
    case 2:
      return (f(1.001 * r) - f(0.999 * r)) * 0.5 / 0.001;
    case 3:
    case 4:
      return (f(1.001 * r) + f(0.999 * r) - 2.0 * f(r)) / (0.001 * 0.001);
    default:
      return 0.0;
  }
}

void DEVERSOIR::compute_weir_discharge(double& residual, Array1<double>& entries,
                                       const double (&heads)[2], const int32_t (&positions)[2],
                                       const Array1<double>& scales, double s, int32_t k) {
  const double kw = weir_factor();
  const double hmax = heads[0];
  const double hmin = heads[1];
  const int32_t i1 = positions[0];
  const int32_t i2 = positions[1];
  const double qk = discharge(k);
  if (weir_law == 1) {
    // The entries take the relative changes of the factor exactly: its 0.001 differences
    // (modes 1 to 4) are only good to about 1e-5 of the derivative, and give no number at all
    // once 1.001 hmin passes hmax (a tail within a thousandth of the head, which a weir over a
    // metre deep reaches while its heads still differ by more than 0.001 m).
    const double f0 = weir_submergence_factor(hmax, hmin, 0);
    const SUBMERGENCE_CHANGES c = submergence_changes(hmax, hmin);
    const double f1 = c.f1;
    const double f2 = c.f2;
    const double h15 = std::sqrt(hmax * hmax * hmax);
    residual = qk - kw * f0 * h15 * s;
    // f1 and f2 are changes per unit of ln hmax and ln hmin: df/dh = f1 / hmax, f2 / hmin.
    entries(i1) = -kw * s * (f1 + 1.5 * f0) * std::sqrt(hmax) / scales(i1);
    entries(i2) = hmin > 0.0 ? -kw * s * f2 / hmin * h15 / scales(i2) : 0.0;
  } else if (weir_law == 2) {
    const double d = hmax - hmin;
    residual = qk - kw * hmax * std::sqrt(d) * s;
    entries(i1) = -kw * s * (std::sqrt(d) + 0.5 * hmax / std::sqrt(d));
    // A tail water below the crest (hmin 0) does not move the law.
    entries(i2) = hmin > 0.0 ? kw * s * 0.5 * hmax / std::sqrt(d) : 0.0;
  }
}

void DEVERSOIR::compute_weir_second_derivatives(Array1<double>& entries, const double (&heads)[2],
                                                const int32_t (&positions)[3],
                                                const Array1<double>& scales, double s) {
  const double kw = weir_factor();
  const double hmax = heads[0];
  const double hmin = heads[1];
  const int32_t j1 = positions[0];
  const int32_t j2 = positions[1];
  const int32_t j3 = positions[2];
  if (weir_law == 1) {
    // F = f(r) hmax^1.5 with r = hmin / hmax; with the relative changes f1 = -r f'(r),
    // f2 = r f'(r) and f3 = f4 = r^2 f''(r):
    //   d2F/dhmax2 = (f3 + f1 + 0.75 f0) / sqrt(hmax),
    //   d2F/dhmin2 = f4 hmax^1.5 / hmin^2,
    //   d2F/dhmax dhmin = (0.5 f2 - f3) sqrt(hmax) / hmin.
    const double f0 = weir_submergence_factor(hmax, hmin, 0);
    const SUBMERGENCE_CHANGES c = submergence_changes(hmax, hmin);
    const double f1 = c.f1;
    const double f2 = c.f2;
    const double f3 = c.f3;
    const double f4 = c.f4;
    const double h15 = std::sqrt(hmax * hmax * hmax);
    entries(j1) = -kw * s * (f3 + f1 + 0.75 * f0) / std::sqrt(hmax) / (scales(j1) * scales(j1));
    // A tail water at the crest (hmin 0) has no submergence terms.
    entries(j2) = hmin > 0.0 ? -kw * s * f4 * h15 / (hmin * hmin) / (scales(j2) * scales(j2)) : 0.0;
    entries(j3) = hmin > 0.0 ? -kw * s * (0.5 * f2 - f3) * std::sqrt(hmax) / hmin : 0.0;
  } else if (weir_law == 2) {
    const double d = hmax - hmin;
    const double d15 = std::pow(d, 1.5);
    entries(j1) = -kw * s * (1.0 / std::sqrt(d) - hmax / (4.0 * d15));
    entries(j2) = kw * s * hmax / (4.0 * d15);
    // The mixed derivative of hmax sqrt(hmax - hmin): its second term carries hmax, as its unit
    // (1 / sqrt(m)) asks.
    entries(j3) = s * kw * (1.0 / (2.0 * std::sqrt(d)) - hmax / (4.0 * d15));
  }
}

void DEVERSOIR::apply_weir_newton_update(const Array1<double>& correction, double t, int32_t k) {
  discharge(k) += correction(unknown_number);
  clock = t;
}

}  // namespace nolt
