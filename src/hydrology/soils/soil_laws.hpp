#pragma once
// Hydraulic laws of a soil class: water content at a pressure head (m, negative when
// unsaturated), conductivity (m/s) at a water content, moisture capacity dθ/dh and the inverse
// relations. Four kinds share one operation table: Van Genuchten retention with Mualem
// conductivity, a two-segment linear law, an unbounded linear law and four lines joined by
// logistic steps.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "numerics/logistic/logistic.hpp"

namespace nolt {

// Saturated conductivities of the three directions (codes 1, 2, 3).
using SOIL_K_SAT = std::array<double, 3>;

// Names are kept trimmed and cut to this width.
inline constexpr size_t soil_name_width = 50;
std::string fit_soil_name(std::string_view name);
// A real with the 17 significant digits that read back unchanged.
std::string soil_real_text(double value);

// Iterations of the Newton head searches before they give up on a target.
inline constexpr int32_t soil_head_search_limit = 200;

class SOIL_PARAMS {
 public:
  double theta_r = 0.0;
  double theta_s = 0.0;
  SOIL_K_SAT k_sat{0.0, 0.0, 0.0};
  std::string name;
  int8_t law_code = 0;
  double head_span = 0.0;
  double head_wet = 0.0;  // θ = θr + 0.95 Δ
  double head_dry = 0.0;  // θ = θr + 0.05 Δ

  virtual ~SOIL_PARAMS() = default;

  virtual void initialise() = 0;
  virtual double conductivity_from_head(double h, int8_t direction);
  double conductivity_from_head_soil_law(double h, int8_t direction) {
    return SOIL_PARAMS::conductivity_from_head(h, direction);
  }
  virtual double conductivity(double theta, int8_t direction) = 0;
  // The factor f and centre θc come together: the bounds shrink towards θc by f.
  virtual double water_content(double h, std::optional<double> factor = std::nullopt,
                               std::optional<double> centre = std::nullopt) = 0;
  virtual double moisture_capacity(double theta, std::optional<double> factor = std::nullopt,
                                   std::optional<double> centre = std::nullopt) = 0;
  virtual double head_from_conductivity(double k, int8_t direction) = 0;
  virtual double head_from_water_content(double theta) = 0;
  virtual void initialise_from_VanGenuchten(std::string_view name_in, const SOIL_K_SAT& k_sat_in,
                                            double theta_r_in, double theta_s_in, double h_break,
                                            double h_sat, double alpha, double n);
  // Two gnuplot scripts "<name>-theta.plt" and "<name>-perm.plt" of 1000 heads.
  virtual void plot_soil_law(double h_min, std::optional<double> h_max = std::nullopt);
  virtual void set_named_law(std::string_view name_in, const SOIL_K_SAT& k_sat_in,
                             double theta_r_in, double theta_s_in, double m, double alpha);
  virtual double characteristic_value() = 0;

  // k_sat of a direction code; a code outside 1 to 3 stops.
  double k_sat_of(int8_t direction) const;
  // The common part of the laws set from named values.
  void store_base(std::string_view name_in, const SOIL_K_SAT& k_sat_in, double theta_r_in,
                  double theta_s_in);
};

class VANGENUCHTEN_PARAMS : public SOIL_PARAMS {
 public:
  double alpha = 0.0;  // 1/m
  double n = 0.0;      // m = 1 - 1/n
  double vg_reserve = 0.0;

  VANGENUCHTEN_PARAMS() { law_code = 1; }
  void initialise() override;
  double conductivity(double theta, int8_t direction) override;
  double water_content(double h, std::optional<double> factor = std::nullopt,
                       std::optional<double> centre = std::nullopt) override;
  double moisture_capacity(double theta, std::optional<double> factor = std::nullopt,
                           std::optional<double> centre = std::nullopt) override;
  double head_from_conductivity(double k, int8_t direction) override;
  double head_from_water_content(double theta) override;
  double characteristic_value() override;
  // The implementing procedures under their own names; each calls this kind's operation.
  void initialise_vangenuchten_law() { VANGENUCHTEN_PARAMS::initialise(); }
  double conductivity_vangenuchten_law(double theta, int8_t direction) {
    return VANGENUCHTEN_PARAMS::conductivity(theta, direction);
  }
  double water_content_vangenuchten_law(double h, std::optional<double> factor = std::nullopt,
                                        std::optional<double> centre = std::nullopt) {
    return VANGENUCHTEN_PARAMS::water_content(h, factor, centre);
  }
  double moisture_capacity_vangenuchten_law(double theta,
                                            std::optional<double> factor = std::nullopt,
                                            std::optional<double> centre = std::nullopt) {
    return VANGENUCHTEN_PARAMS::moisture_capacity(theta, factor, centre);
  }
  double head_from_conductivity_vangenuchten_law(double k, int8_t direction) {
    return VANGENUCHTEN_PARAMS::head_from_conductivity(k, direction);
  }
  double head_from_water_content_vangenuchten_law(double theta) {
    return VANGENUCHTEN_PARAMS::head_from_water_content(theta);
  }
  double characteristic_head_vangenuchten_law() {
    return VANGENUCHTEN_PARAMS::characteristic_value();
  }
};

class LINEAR_PARAMS : public SOIL_PARAMS {
 public:
  double dtheta = 0.0;   // rise of the lower segment
  double h_break = 0.0;  // head at θr + dtheta
  double h_res = 0.0;    // head at θr
  double h_sat = 0.0;    // head at θs

  LINEAR_PARAMS() { law_code = 2; }
  void initialise() override;
  double conductivity(double theta, int8_t direction) override;
  double water_content(double h, std::optional<double> factor = std::nullopt,
                       std::optional<double> centre = std::nullopt) override;
  double moisture_capacity(double theta, std::optional<double> factor = std::nullopt,
                           std::optional<double> centre = std::nullopt) override;
  double head_from_conductivity(double k, int8_t direction) override;
  double head_from_water_content(double theta) override;
  void initialise_from_VanGenuchten(std::string_view name_in, const SOIL_K_SAT& k_sat_in,
                                    double theta_r_in, double theta_s_in, double h_break_in,
                                    double h_sat_in, double alpha, double n) override;
  void set_named_law(std::string_view name_in, const SOIL_K_SAT& k_sat_in, double theta_r_in,
                     double theta_s_in, double m, double alpha) override;
  double characteristic_value() override;
  // The implementing procedures under their own names; each calls this kind's operation.
  void initialise_linear_law() { LINEAR_PARAMS::initialise(); }
  double conductivity_linear_law(double theta, int8_t direction) {
    return LINEAR_PARAMS::conductivity(theta, direction);
  }
  double water_content_linear_law(double h, std::optional<double> factor = std::nullopt,
                                  std::optional<double> centre = std::nullopt) {
    return LINEAR_PARAMS::water_content(h, factor, centre);
  }
  double moisture_capacity_linear_law(double theta, std::optional<double> factor = std::nullopt,
                                      std::optional<double> centre = std::nullopt) {
    return LINEAR_PARAMS::moisture_capacity(theta, factor, centre);
  }
  double head_from_conductivity_linear_law(double k, int8_t direction) {
    return LINEAR_PARAMS::head_from_conductivity(k, direction);
  }
  double head_from_water_content_linear_law(double theta) {
    return LINEAR_PARAMS::head_from_water_content(theta);
  }
  void initialise_linear_from_vangenuchten(std::string_view name_in, const SOIL_K_SAT& k_sat_in,
                                           double theta_r_in, double theta_s_in, double h_break_in,
                                           double h_sat_in, double alpha_in, double n_in) {
    LINEAR_PARAMS::initialise_from_VanGenuchten(name_in, k_sat_in, theta_r_in, theta_s_in,
                                                h_break_in, h_sat_in, alpha_in, n_in);
  }
  void set_named_linear_law(std::string_view name_in, const SOIL_K_SAT& k_sat_in, double theta_r_in,
                            double theta_s_in, double m, double alpha_in) {
    LINEAR_PARAMS::set_named_law(name_in, k_sat_in, theta_r_in, theta_s_in, m, alpha_in);
  }
  double characteristic_value_linear_law() { return LINEAR_PARAMS::characteristic_value(); }
};

class LINEAR_UNBOUNDED_PARAMS : public SOIL_PARAMS {
 public:
  double theta_slope = 0.0;
  double k_slope = 0.0;
  double theta_intercept = 0.0;
  double k_intercept = 0.0;

  LINEAR_UNBOUNDED_PARAMS() { law_code = 3; }
  void initialise() override;
  double conductivity(double theta, int8_t direction) override;
  double water_content(double h, std::optional<double> factor = std::nullopt,
                       std::optional<double> centre = std::nullopt) override;
  double moisture_capacity(double theta, std::optional<double> factor = std::nullopt,
                           std::optional<double> centre = std::nullopt) override;
  double head_from_conductivity(double k, int8_t direction) override;
  double head_from_water_content(double theta) override;
  void initialise_from_VanGenuchten(std::string_view name_in, const SOIL_K_SAT& k_sat_in,
                                    double theta_r_in, double theta_s_in, double h_break_in,
                                    double h_sat_in, double alpha, double n) override;
  void set_named_law(std::string_view name_in, const SOIL_K_SAT& k_sat_in, double theta_r_in,
                     double theta_s_in, double m, double alpha) override;
  double characteristic_value() override;
  // The implementing procedures under their own names; each calls this kind's operation.
  void initialise_linear_unbounded_law() { LINEAR_UNBOUNDED_PARAMS::initialise(); }
  double conductivity_linear_unbounded_law(double theta, int8_t direction) {
    return LINEAR_UNBOUNDED_PARAMS::conductivity(theta, direction);
  }
  double water_content_linear_unbounded_law(double h, std::optional<double> factor = std::nullopt,
                                            std::optional<double> centre = std::nullopt) {
    return LINEAR_UNBOUNDED_PARAMS::water_content(h, factor, centre);
  }
  double moisture_capacity_linear_unbounded_law(double theta,
                                                std::optional<double> factor = std::nullopt,
                                                std::optional<double> centre = std::nullopt) {
    return LINEAR_UNBOUNDED_PARAMS::moisture_capacity(theta, factor, centre);
  }
  double head_from_conductivity_linear_unbounded_law(double k, int8_t direction) {
    return LINEAR_UNBOUNDED_PARAMS::head_from_conductivity(k, direction);
  }
  double head_from_water_content_linear_unbounded_law(double theta) {
    return LINEAR_UNBOUNDED_PARAMS::head_from_water_content(theta);
  }
  void initialise_Linear_unbounded_from_VanGenuchten(std::string_view name_in,
                                                     const SOIL_K_SAT& k_sat_in, double theta_r_in,
                                                     double theta_s_in, double h_break_in,
                                                     double h_sat_in, double alpha_in,
                                                     double n_in) {
    LINEAR_UNBOUNDED_PARAMS::initialise_from_VanGenuchten(name_in, k_sat_in, theta_r_in, theta_s_in,
                                                          h_break_in, h_sat_in, alpha_in, n_in);
  }
  void set_named_linear_unbounded_law(std::string_view name_in, const SOIL_K_SAT& k_sat_in,
                                      double theta_r_in, double theta_s_in, double m,
                                      double alpha_in) {
    LINEAR_UNBOUNDED_PARAMS::set_named_law(name_in, k_sat_in, theta_r_in, theta_s_in, m, alpha_in);
  }
  double characteristic_value_linear_unbounded_law() {
    return LINEAR_UNBOUNDED_PARAMS::characteristic_value();
  }
};

class LINEAR_BYPARTS_PARAMS : public SOIL_PARAMS {
 public:
  // Lines θ = a h + b, index 0 the wettest.
  std::array<double, 4> segment_slope{0.0, 0.0, 0.0, 0.0};
  std::array<double, 4> segment_intercept{0.0, 0.0, 0.0, 0.0};
  double head_top = 0.0;     // line 2 reaches θs
  double head_mid = 0.0;     // line 2 reaches θr + 0.2 Δ
  double head_bottom = 0.0;  // line 3 reaches θr
  std::array<LOGISTIC_5_PARAMETERS, 3> break_curve{};
  std::array<LOGISTIC_5_PARAMETERS, 2> blend_curve{};
  // The break curves at the head of the last water_content call, read by moisture_capacity.
  std::array<double, 3> break_weight{0.0, 0.0, 0.0};

  LINEAR_BYPARTS_PARAMS() { law_code = 4; }
  void initialise() override;
  double conductivity(double theta, int8_t direction) override;
  double water_content(double h, std::optional<double> factor = std::nullopt,
                       std::optional<double> centre = std::nullopt) override;
  double moisture_capacity(double theta, std::optional<double> factor = std::nullopt,
                           std::optional<double> centre = std::nullopt) override;
  double head_from_conductivity(double k, int8_t direction) override;
  double head_from_water_content(double theta) override;
  void initialise_from_VanGenuchten(std::string_view name_in, const SOIL_K_SAT& k_sat_in,
                                    double theta_r_in, double theta_s_in, double h_break_in,
                                    double h_sat_in, double alpha, double n) override;
  double characteristic_value() override;
  // The implementing procedures under their own names; each calls this kind's operation.
  void initialise_linear_byparts_law() { LINEAR_BYPARTS_PARAMS::initialise(); }
  double conductivity_linear_byparts_law(double theta, int8_t direction) {
    return LINEAR_BYPARTS_PARAMS::conductivity(theta, direction);
  }
  double water_content_linear_byparts_law(double h, std::optional<double> factor = std::nullopt,
                                          std::optional<double> centre = std::nullopt) {
    return LINEAR_BYPARTS_PARAMS::water_content(h, factor, centre);
  }
  double moisture_capacity_linear_byparts_law(double theta,
                                              std::optional<double> factor = std::nullopt,
                                              std::optional<double> centre = std::nullopt) {
    return LINEAR_BYPARTS_PARAMS::moisture_capacity(theta, factor, centre);
  }
  double head_from_conductivity_linear_byparts_law(double k, int8_t direction) {
    return LINEAR_BYPARTS_PARAMS::head_from_conductivity(k, direction);
  }
  double head_from_water_content_linear_byparts_law(double theta) {
    return LINEAR_BYPARTS_PARAMS::head_from_water_content(theta);
  }
  void initialise_linear_byparts_from_vangenuchten(std::string_view name_in,
                                                   const SOIL_K_SAT& k_sat_in, double theta_r_in,
                                                   double theta_s_in, double h_break_in,
                                                   double h_sat_in, double alpha_in, double n_in) {
    LINEAR_BYPARTS_PARAMS::initialise_from_VanGenuchten(name_in, k_sat_in, theta_r_in, theta_s_in,
                                                        h_break_in, h_sat_in, alpha_in, n_in);
  }
  double characteristic_value_linear_byparts_law() {
    return LINEAR_BYPARTS_PARAMS::characteristic_value();
  }
};

// --- Van Genuchten functions (m = 1 - 1/n) ---
double vg_effective_saturation(double h, double alpha, double n);
double vg_water_content(double h, double theta_r, double theta_s, double alpha, double n);
double vg_moisture_capacity(double theta, double theta_s, double theta_r, double n, double alpha);
double mualem_vg_conductivity(double theta, double theta_s, double theta_r, double n, double ks);
double vg_conductivity_slope(double h, double theta_r, double theta_s, double alpha, double n,
                             double ks);
// record: θr, θs, α, n, Ks.
double vg_conductivity_integrand(double h, const std::array<double, 5>& record);
double integrate_vg_conductivity(double a, double b, double theta_s, double theta_r, double n,
                                 double alpha, double ks);

// --- two-segment linear functions (x = θr + dtheta) ---
double linear_water_content(double h, double theta_r, double x, double theta_s, double h_res,
                            double h_break, double h_sat);
double linear_moisture_capacity(double theta, double theta_s, double x, double theta_r,
                                double h_sat, double h_break, double h_res);
double linear_conductivity(double theta, double theta_s, double theta_r, double ks);
double linear_relative_saturation(double h, double theta_r, double x, double theta_s, double h_sat,
                                  double h_break, double h_res);

// Capillary drive of a Van Genuchten m and α (m).
double soil_capillary_drive(double m, double alpha);

}  // namespace nolt
