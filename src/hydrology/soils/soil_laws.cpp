#include "hydrology/soils/soil_laws.hpp"

#include <cmath>
#include <cstdio>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/containers/array.hpp"
#include "core/text/text.hpp"
#include "numerics/plotting/gnuplot.hpp"
#include "numerics/quadrature/dqag.hpp"

namespace nolt {

namespace {

// Head given to a target the retention curve reaches only at its far dry end.
constexpr double far_dry_head = -1e20;

void warn_not_converged(std::string_view search, const std::string& name, double target,
                        int32_t iterations) {
  ListLine() << ("WARNING: " + std::string(search) + " of " + name + " stops after " +
             std::to_string(iterations) + " iterations for the target " +
             soil_real_text(target));
}

// Newton search from -0.01 m; a step that would reach h >= 0 halves h instead.
template <class F>
double newton_head(F residual_over_slope, std::string_view search, const std::string& name,
                   double target) {
  double h = -0.01;
  for (int32_t it = 1; it <= soil_head_search_limit; ++it) {
    const double step = residual_over_slope(h);
    // Far down the dry end the conductivity and its slope fall to rounding and the step is
    // no longer a number (or sends the head to minus infinity): after real steps this is the
    // dry end reached, and the search stops at the head it has come to rather than run on to
    // one that is not a number. A step that is never real (a law or target that is not a
    // number) still runs to the bound and gives what it computes.
    if (it > 1 && !(h - step >= 0.0) && !std::isfinite(h - step)) {
      warn_not_converged(search, name, target, it - 1);
      return h;
    }
    if (h - step >= 0.0) {
      h = h / 2.0;
    } else {
      h = h - step;
    }
    if (std::fabs(step) <= 1e-8) return h;
  }
  warn_not_converged(search, name, target, soil_head_search_limit);
  return h;
}

// Bounds of the retention curve shrunk towards θc by the factor f.
void shrunk_bounds(double theta_r, double theta_s, std::optional<double> factor,
                   std::optional<double> centre, double& lower, double& upper) {
  if (factor && centre) {
    lower = *centre - (*centre - theta_r) * *factor;
    upper = *centre - (*centre - theta_s) * *factor;
  } else {
    lower = theta_r;
    upper = theta_s;
  }
}

}  // namespace

std::string soil_real_text(double value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", value);
  return buf;
}

std::string fit_soil_name(std::string_view name) {
  std::string_view t = trim_blanks(name);
  if (t.size() > soil_name_width) t = t.substr(0, soil_name_width);
  return std::string(trim_trailing_blanks(t));
}

double soil_capillary_drive(double m, double alpha) {
  return (2.0 / alpha) * (0.046 * m + 2.07 * m * m + 19.5 * m * m * m) /
         (1.0 + 4.7 * m + 16.0 * m * m);
}

// --- Van Genuchten functions ---

double vg_effective_saturation(double h, double alpha, double n) {
  if (h >= 0.0) return 1.0;
  if (h < far_dry_head) return 0.0;
  return std::pow(1.0 + std::pow(alpha * std::fabs(h), n), 1.0 / n - 1.0);
}

double vg_water_content(double h, double theta_r, double theta_s, double alpha, double n) {
  if (h >= 0.0) return theta_s;
  return theta_r + (theta_s - theta_r) * vg_effective_saturation(h, alpha, n);
}

double mualem_vg_conductivity(double theta, double theta_s, double theta_r, double n, double ks) {
  if (theta >= theta_s) return ks;
  const double m = 1.0 - 1.0 / n;
  const double se = std::max((theta - theta_r) / (theta_s - theta_r), 0.0);
  const double t = 1.0 - std::pow(1.0 - std::pow(se, 1.0 / m), m);
  return ks * std::sqrt(se) * t * t;
}

double vg_moisture_capacity(double theta, double theta_s, double theta_r, double n, double alpha) {
  if (theta >= theta_s) return 0.0;
  const double m = 1.0 - 1.0 / n;
  const double se = std::max((theta - theta_r) / (theta_s - theta_r), 0.0);
  if (se == 0.0) return 1e-10;
  const double y = std::pow(std::pow(se, -1.0 / m) - 1.0, 1.0 / n);  // α |h|
  return (n - 1.0) * alpha * (theta_s - theta_r) * std::pow(y, n - 1.0) *
         std::pow(1.0 + std::pow(y, n), -m - 1.0);
}

double vg_conductivity_slope(double h, double theta_r, double theta_s, double alpha, double n,
                             double ks) {
  if (h >= 0.0) return 0.0;
  const double m = 1.0 - 1.0 / n;
  const double se = std::max(vg_effective_saturation(h, alpha, n), 0.0);
  const double theta = theta_r + (theta_s - theta_r) * se;
  const double sm = std::pow(se, 1.0 / m);
  const double t = 1.0 - sm;
  if (t == 0.0) return 1.0;
  const double cap = vg_moisture_capacity(theta, theta_s, theta_r, n, alpha);
  const double kr = mualem_vg_conductivity(theta, theta_s, theta_r, n, ks) / ks;
  // dKr/dSe times Ks, times dSe/dh = cap / Δ.
  return ks / (theta_s - theta_r) * 0.5 * kr / se *
         (1.0 + 4.0 * sm * std::pow(t, m - 1.0) / (1.0 - std::pow(t, m))) * cap;
}

double vg_conductivity_integrand(double h, const std::array<double, 5>& record) {
  const double theta = vg_water_content(h, record[0], record[1], record[2], record[3]);
  return mualem_vg_conductivity(theta, record[1], record[0], record[3], record[4]);
}

double integrate_vg_conductivity(double a, double b, double theta_s, double theta_r, double n,
                                 double alpha, double ks) {
  const DQAG_RECORD record{theta_r, theta_s, alpha, n, ks};
  const DqagResult r = dqag(vg_conductivity_integrand, a, b, 0.0, 1e-8, 6, record, 500);
  return r.result;
}

// --- two-segment linear functions ---

double linear_water_content(double h, double theta_r, double x, double theta_s, double h_res,
                            double h_break, double h_sat) {
  if (h >= h_sat) return theta_s;
  if (h <= h_break) return theta_r + (x - theta_r) * (h - h_res) / (h_break - h_res);
  return theta_s - (theta_s - x) * (h_sat - h) / (h_sat - h_break);
}

double linear_relative_saturation(double h, double theta_r, double x, double theta_s,
                                  double h_sat, double h_break, double h_res) {
  if (h >= h_sat) return 1.0;
  return (linear_water_content(h, theta_r, x, theta_s, h_res, h_break, h_sat) - theta_r) /
         (theta_s - theta_r);
}

double linear_moisture_capacity(double theta, double theta_s, double x, double theta_r,
                                double h_sat, double h_break, double h_res) {
  if (theta >= theta_s) return 0.0;
  if (theta <= x) return (x - theta_r) / (h_break - h_res);
  return (theta_s - x) / (h_sat - h_break);
}

double linear_conductivity(double theta, double theta_s, double theta_r, double ks) {
  if (theta >= theta_s) return ks;
  return (theta - theta_r) / (theta_s - theta_r) * ks;
}

// --- the shared operations ---

double SOIL_PARAMS::k_sat_of(int8_t direction) const {
  if (direction < 1 || direction > 3) {
    stop("Direction " + std::to_string(direction) + " of the soil law " + name +
         " is not 1, 2 or 3");
  }
  return k_sat[static_cast<size_t>(direction - 1)];
}

void SOIL_PARAMS::store_base(std::string_view name_in, const SOIL_K_SAT& k_sat_in,
                             double theta_r_in, double theta_s_in) {
  name = fit_soil_name(name_in);
  k_sat = k_sat_in;
  theta_r = theta_r_in;
  theta_s = theta_s_in;
}

double SOIL_PARAMS::conductivity_from_head(double h, int8_t direction) {
  return conductivity(water_content(h), direction);
}

void SOIL_PARAMS::initialise_from_VanGenuchten(std::string_view, const SOIL_K_SAT&, double,
                                               double, double, double, double, double) {}

void SOIL_PARAMS::set_named_law(std::string_view, const SOIL_K_SAT&, double, double, double,
                                double) {}

void SOIL_PARAMS::plot_soil_law(double h_min, std::optional<double> h_max) {
  const double top = h_max.value_or(0.0);
  constexpr int32_t count = 1000;
  Array1<double> h(count), theta(count), k(count);
  for (int32_t i = 1; i <= count; ++i) {
    h(i) = h_min + static_cast<double>(i - 1) * (top - h_min) / 999.0;
    theta(i) = water_content(h(i));
    k(i) = conductivity(theta(i), 1);
  }
  const std::string title(trim_trailing_blanks(name));
  const auto plot = [&](std::string_view suffix, std::string_view y_label, const Array1<double>& y) {
    GPF figure;
    figure.make_unique_script_name();
    figure.set_script_file_name(title + std::string(suffix));
    figure.set_x_label("pression [m]");
    figure.set_y_label(y_label);
    figure.set_plot_title(title);
    figure.set_persist("on");
    figure.plot_vectors(h, &y, "notitle with lines");
  };
  // The script writer adds ".plt" to the name itself.
  plot("-theta", "Teneur en eau [-]", theta);
  plot("-perm", "permeabilite [m/s]", k);
}

// --- Van Genuchten law ---

void VANGENUCHTEN_PARAMS::initialise() {
  LOGISTIC_5_PARAMETERS curve;
  curve.logistic5_set_from_exponent_form(alpha, n, theta_s, theta_r);
  const double x95 = curve.logistic5_inverse(0.95);
  const double x05 = curve.logistic5_inverse(0.05);
  head_wet = -std::exp(x95);
  head_dry = -std::exp(x05);
  head_span = std::fabs(head_wet - head_dry);
}

double VANGENUCHTEN_PARAMS::conductivity(double theta, int8_t direction) {
  return mualem_vg_conductivity(theta, theta_s, theta_r, n, k_sat_of(direction));
}

double VANGENUCHTEN_PARAMS::water_content(double h, std::optional<double> factor,
                                          std::optional<double> centre) {
  double lower = 0.0, upper = 0.0;
  shrunk_bounds(theta_r, theta_s, factor, centre, lower, upper);
  return vg_water_content(h, lower, upper, alpha, n);
}

double VANGENUCHTEN_PARAMS::moisture_capacity(double theta, std::optional<double> factor,
                                              std::optional<double> centre) {
  double lower = 0.0, upper = 0.0;
  shrunk_bounds(theta_r, theta_s, factor, centre, lower, upper);
  return vg_moisture_capacity(theta, upper, lower, n, alpha);
}

double VANGENUCHTEN_PARAMS::head_from_water_content(double theta) {
  if (theta >= theta_s) return 0.0;
  // The retention curve reaches θr only at its far dry end.
  if (theta <= theta_r) return far_dry_head;
  return newton_head(
      [&](double h) {
        const double theta_h = water_content(h);
        return (theta_h - theta) / vg_moisture_capacity(theta_h, theta_s, theta_r, n, alpha);
      },
      "head_from_water_content", name, theta);
}

double VANGENUCHTEN_PARAMS::head_from_conductivity(double k, int8_t direction) {
  const double ks = k_sat_of(direction);
  if (k >= ks) return 0.0;
  if (k <= 0.0) return far_dry_head;
  return newton_head(
      [&](double h) {
        return (conductivity_from_head(h, direction) - k) /
               vg_conductivity_slope(h, theta_r, theta_s, alpha, n, ks);
      },
      "head_from_conductivity", name, k);
}

double VANGENUCHTEN_PARAMS::characteristic_value() {
  return 0.25 * std::fabs(std::pow((n - 1.0) / n, 1.0 / n) / alpha);
}

// --- two-segment linear law ---

void LINEAR_PARAMS::initialise() {
  const double delta = theta_s - theta_r;
  head_wet = head_from_water_content(theta_r + 0.95 * delta);
  head_dry = head_from_water_content(theta_r + 0.05 * delta);
  head_span = std::fabs(head_wet - head_dry);
}

double LINEAR_PARAMS::conductivity(double theta, int8_t direction) {
  return linear_conductivity(theta, theta_s, theta_r, k_sat_of(direction));
}

double LINEAR_PARAMS::water_content(double h, std::optional<double>, std::optional<double>) {
  return linear_water_content(h, theta_r, theta_r + dtheta, theta_s, h_res, h_break, h_sat);
}

double LINEAR_PARAMS::moisture_capacity(double theta, std::optional<double>,
                                        std::optional<double>) {
  return linear_moisture_capacity(theta, theta_s, theta_r + dtheta, theta_r, h_sat, h_break,
                                  h_res);
}

double LINEAR_PARAMS::head_from_water_content(double theta) {
  const double x = theta_r + dtheta;
  if (theta <= x) {
    if (theta <= theta_r) return h_res;
    return h_res + (h_break - h_res) * (theta - theta_r) / dtheta;
  }
  if (theta >= theta_s) return h_sat;
  return h_break + (h_sat - h_break) * (theta - x) / (theta_s - x);
}

// Inverts the relative saturation K / Ks, shared by the three linear kinds.
static double head_from_relative_conductivity(SOIL_PARAMS& law, double k, int8_t direction) {
  const double theta =
      law.theta_r + (k / law.k_sat_of(direction)) * (law.theta_s - law.theta_r);
  return law.head_from_water_content(theta);
}

double LINEAR_PARAMS::head_from_conductivity(double k, int8_t direction) {
  return head_from_relative_conductivity(*this, k, direction);
}

void LINEAR_PARAMS::initialise_from_VanGenuchten(std::string_view name_in,
                                                 const SOIL_K_SAT& k_sat_in, double theta_r_in,
                                                 double theta_s_in, double h_break_in,
                                                 double h_sat_in, double, double) {
  store_base(name_in, k_sat_in, theta_r_in, theta_s_in);
  h_break = h_break_in;
  h_sat = h_sat_in;
  dtheta = 1e-8;
  h_res = -99999.0;
  initialise();
}

void LINEAR_PARAMS::set_named_law(std::string_view name_in, const SOIL_K_SAT& k_sat_in,
                                  double theta_r_in, double theta_s_in, double m, double alpha) {
  store_base(name_in, k_sat_in, theta_r_in, theta_s_in);
  h_break = -soil_capillary_drive(m, alpha);
  h_sat = 0.0;
  dtheta = 1e-8;
  h_res = -99999.0;
  initialise();
}

double LINEAR_PARAMS::characteristic_value() { return (h_sat - h_res) / 4.0; }

// --- unbounded linear law ---

void LINEAR_UNBOUNDED_PARAMS::initialise() {
  const double delta = theta_s - theta_r;
  head_wet = head_from_water_content(theta_r + 0.95 * delta);
  head_dry = head_from_water_content(theta_r + 0.05 * delta);
  head_span = std::fabs(head_wet - head_dry);
}

double LINEAR_UNBOUNDED_PARAMS::conductivity(double theta, int8_t) {
  return k_slope * theta + k_intercept;
}

double LINEAR_UNBOUNDED_PARAMS::water_content(double h, std::optional<double>,
                                              std::optional<double>) {
  return theta_slope * h + theta_intercept;
}

double LINEAR_UNBOUNDED_PARAMS::moisture_capacity(double, std::optional<double>,
                                                  std::optional<double>) {
  return theta_slope;
}

double LINEAR_UNBOUNDED_PARAMS::head_from_water_content(double theta) {
  return (theta - theta_intercept) / theta_slope;
}

double LINEAR_UNBOUNDED_PARAMS::head_from_conductivity(double k, int8_t direction) {
  return head_from_relative_conductivity(*this, k, direction);
}

void LINEAR_UNBOUNDED_PARAMS::initialise_from_VanGenuchten(std::string_view name_in,
                                                           const SOIL_K_SAT& k_sat_in,
                                                           double theta_r_in, double theta_s_in,
                                                           double, double, double, double) {
  store_base(name_in, k_sat_in, theta_r_in, theta_s_in);
  ListLine() << "initialise_Linear_unbounded_from_VanGenuchten non codee !!";
  initialise();
}

void LINEAR_UNBOUNDED_PARAMS::set_named_law(std::string_view name_in, const SOIL_K_SAT& k_sat_in,
                                            double theta_r_in, double theta_s_in, double m,
                                            double alpha) {
  store_base(name_in, k_sat_in, theta_r_in, theta_s_in);
  const double hc = soil_capillary_drive(m, alpha);
  theta_slope = theta_s / hc;
  theta_intercept = theta_s;  // θ falls to 0 at h = -Hc
  k_slope = k_sat[2] / (theta_s - theta_r);
  k_intercept = -k_slope * theta_r;
  initialise();
}

double LINEAR_UNBOUNDED_PARAMS::characteristic_value() { return 9999.0; }

// --- four lines joined by logistic steps ---

void LINEAR_BYPARTS_PARAMS::initialise() {
  head_span = 0.0;
  head_wet = 0.0;
  head_dry = 0.0;
}

double LINEAR_BYPARTS_PARAMS::conductivity(double theta, int8_t direction) {
  return (theta - theta_r) / (theta_s - theta_r) * k_sat_of(direction);
}

double LINEAR_BYPARTS_PARAMS::water_content(double h, std::optional<double>,
                                            std::optional<double>) {
  for (size_t j = 0; j < 3; ++j) break_weight[j] = break_curve[j].logistic5_value(h);
  const double v1 = blend_curve[0].logistic5_value(h);
  const double v2 = blend_curve[1].logistic5_value(h);
  std::array<double, 3> T{};
  for (size_t j = 0; j < 3; ++j) {
    const double a = segment_slope[j], b = segment_intercept[j];
    const double a_next = segment_slope[j + 1], b_next = segment_intercept[j + 1];
    const double k = break_curve[j].rate;
    const double s = -k * (h - break_curve[j].midpoint);
    // Beyond s = 20 the softplus is the dry line itself to rounding.
    T[j] = s > 20.0 ? a_next * h + b_next
                    : a * h + b + (a - a_next) * std::log(1.0 + std::exp(s)) / k;
  }
  return T[0] * v1 + T[1] * (1.0 - v1) * v2 + T[2] * (1.0 - v2);
}

double LINEAR_BYPARTS_PARAMS::moisture_capacity(double, std::optional<double>,
                                                std::optional<double>) {
  const auto& w = break_weight;
  const auto& a = segment_slope;
  return a[0] * w[0] + (1.0 - w[0]) * w[1] * a[1] + (1.0 - w[1]) * w[2] * a[2] +
         (1.0 - w[2]) * a[3];
}

double LINEAR_BYPARTS_PARAMS::head_from_water_content(double theta) {
  const double delta = theta_s - theta_r;
  if (theta <= theta_r) return 3.0 * head_mid;
  if (theta >= theta_s) return head_top;
  if (theta <= theta_r + 0.2 * delta) return (theta - segment_intercept[2]) / segment_slope[2];
  return (theta - segment_intercept[1]) / segment_slope[1];
}

double LINEAR_BYPARTS_PARAMS::head_from_conductivity(double k, int8_t direction) {
  return head_from_relative_conductivity(*this, k, direction);
}

void LINEAR_BYPARTS_PARAMS::initialise_from_VanGenuchten(std::string_view name_in,
                                                         const SOIL_K_SAT& k_sat_in,
                                                         double theta_r_in, double theta_s_in,
                                                         double, double, double alpha,
                                                         double n) {
  store_base(name_in, k_sat_in, theta_r_in, theta_s_in);
  const double delta = theta_s - theta_r;
  segment_slope[0] = 0.0;
  segment_intercept[0] = theta_s;
  segment_slope[3] = 0.0;
  segment_intercept[3] = theta_r;
  // Line 2 is the tangent at the inflection, or the chord to saturation when steeper.
  const double h_i = -std::pow((n - 1.0) / n, 1.0 / n) / alpha;
  const double theta_i = vg_water_content(h_i, theta_r, theta_s, alpha, n);
  const double cap_i = vg_moisture_capacity(theta_i, theta_s, theta_r, n, alpha);
  segment_slope[1] = std::max(cap_i, (theta_s - theta_i) / (-h_i));
  segment_intercept[1] = theta_i - segment_slope[1] * h_i;
  const double t = (theta_r + 0.2 * delta - segment_intercept[1]) / segment_slope[1];
  segment_slope[2] = 0.2 * delta / (t - 5.0 * t);
  segment_intercept[2] = theta_r + 0.2 * delta - segment_slope[2] * t;
  const double h_top = (theta_s - segment_intercept[1]) / segment_slope[1];
  break_curve[0].logistic5_initialise(0.0, 1.0, 1.0, 50.0, h_top);
  break_curve[1].logistic5_initialise(0.0, 1.0, 1.0, 50.0, t);
  break_curve[2].logistic5_initialise(0.0, 1.0, 1.0, 50.0, 5.0 * t);
  blend_curve[0].logistic5_initialise(0.0, 1.0, 1.0, 50.0, (h_top + t) / 2.0);
  blend_curve[1].logistic5_initialise(0.0, 1.0, 1.0, 50.0, 3.0 * t);
  head_top = h_top;
  head_mid = t;
  head_bottom = 5.0 * t;
  initialise();
}

double LINEAR_BYPARTS_PARAMS::characteristic_value() {
  return std::fabs(head_top - head_mid) / 4.0;
}

}  // namespace nolt
