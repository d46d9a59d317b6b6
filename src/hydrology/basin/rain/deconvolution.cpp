// The rain of a sub-basin rebuilt from measured discharges: the convolution H x = y of the rain
// x with the unit hydrographs inverted, regularised by the sub-basin's type. 0 none, 1 first
// differences of coefficient alpha, 2 total variation (reweighted first differences), 3 the
// first-difference coefficient chosen where the fit stops improving, 4 the total variation
// swept over ten coefficients. A failed solve gives a WARNING and no rain.

#include <lapacke.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/delays/plot_labels.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"
#include "hydrology/deconvolution/dense_matrices.hpp"
#include "numerics/plotting/gnuplot.hpp"

namespace nolt {

namespace {

constexpr int32_t reweighting_limit = 1000;

// LU solve of the n x n system held in the leading block of `a` (leading dimension its row
// count); x holds the right-hand side and receives the solution. False when singular.
bool solve_general(Array2<double>& a, int32_t n, Array1<double>& x) {
  std::vector<lapack_int> pivots(static_cast<size_t>(n));
  return LAPACKE_dgesv(LAPACK_COL_MAJOR, n, 1, a.data(), static_cast<lapack_int>(a.size(1)),
                       pivots.data(), x.data(), n) == 0;
}

// Cholesky solve on the upper triangle; `a` is left holding its factor.
bool solve_positive_definite(Array2<double>& a, int32_t n, Array1<double>& x) {
  return LAPACKE_dposv(LAPACK_COL_MAJOR, 'U', n, 1, a.data(), n, x.data(), n) == 0;
}

// y = G x over the rows of G and the columns x has.
Array1<double> product(const Array2<double>& g, const Array1<double>& x) {
  Array1<double> y(g.size(1));
  y.fill(0.0);
  const int32_t columns = std::min(g.size(2), x.size());
  for (int32_t c = 1; c <= columns; ++c) {
    for (int32_t r = 1; r <= g.size(1); ++r) y(r) += g(r, c) * x(c);
  }
  return y;
}

// Normal equations of H: N = HtH (n x n) and b = Ht y.
void normal_equations(const Array2<double>& h, const Array1<double>& y, int32_t n,
                      Array2<double>& normal, Array1<double>& b) {
  normal = Array2<double>(n, n);
  b = Array1<double>(n);
  for (int32_t j = 1; j <= n; ++j) {
    double s = 0.0;
    for (int32_t r = 1; r <= h.size(1); ++r) s += h(r, j) * y(r);
    b(j) = s;
    for (int32_t i = 1; i <= n; ++i) {
      double t = 0.0;
      for (int32_t r = 1; r <= h.size(1); ++r) t += h(r, i) * h(r, j);
      normal(i, j) = t;
    }
  }
}

// The system of one call: H (nobs x n), y, the solution x and the figure's curves.
class RAIN_SYSTEM {
 public:
  RAIN_SYSTEM(SUB_BASIN& sub, std::string title) : sub_(sub), title_(std::move(title)) {}

  Array2<double> h;
  Array1<double> y;
  int32_t nobs = 0;
  int32_t x_count = 0;  // abscissae 1..x_count of the figure's curves

  void solve() {
    const int32_t n = std::max(sub_.nb_steps, 0);
    if (n < 1) return;  // an empty window
    x_ = Array1<double>(n);
    x_.fill(0.0);
    if (sub_.plot_results) start_figure();
    bool solved = true;
    figure_matrix_ = h;
    switch (sub_.regularisation_type) {
      case 0: solved = solve_type_0(n); break;
      case 1: solved = solve_type_1(n); break;
      case 2: solved = solve_total_variation(n, false); break;
      case 3: solved = solve_type_3(n); break;
      case 4: solved = solve_total_variation(n, true); break;
      default: break;
    }
    if (!solved) x_.fill(0.0);
    if (sub_.plot_results) draw_figure();
    DISCRETE_VARIABLE& rain = sub_.reconstructed_rain;
    if (rain.values.size() < n) rain.values = Array1<double>(n);
    for (int32_t k = 1; k <= n; ++k) rain.values(k) = x_(k);
  }

 private:
  void warn(const std::string& what) const {
    write_list() << "WARNING : " << what << " for \"" << title_ << "\": the rain is set to 0";
  }
  bool progress_lines() const {
    return library_variant() != LibraryVariant::nolt_hydrology || sub_.echo;
  }

  bool solve_type_0(int32_t n) {
    if (nobs >= n) {
      // The square system of the first n rows (all of them with one complete station).
      Array1<double> b(n);
      for (int32_t k = 1; k <= n; ++k) b(k) = y(k);
      return solve_normal(h, nullptr, 0.0, b, n, x_);
    }
    // Fewer observations than steps: the least-squares solution of the normal equations.
    Array2<double> normal;
    Array1<double> b;
    normal_equations(h, y, n, normal, b);
    return solve_normal(normal, nullptr, 0.0, b, n, x_);
  }

  // x solves (normal + lambda r) x = b, over the leading n x n block of `normal`; a singular
  // system warns.
  bool solve_normal(const Array2<double>& normal, const Array2<double>* r, double lambda,
                    const Array1<double>& b, int32_t n, Array1<double>& x) {
    Array2<double> a = normal;
    if (r != nullptr) {
      for (int32_t c = 1; c <= n; ++c) {
        for (int32_t i = 1; i <= n; ++i) a(i, c) += lambda * (*r)(i, c);
      }
    }
    x = b;
    if (solve_general(a, n, x)) return true;
    warn("singular system");
    return false;
  }

  // The normal equations and the first-difference matrix of types 1 and 3 (n >= 2).
  bool smoothing_system(int32_t n, Array2<double>& normal, Array2<double>& r, Array1<double>& b) {
    if (n < 2) {
      warn("fewer than 2 steps");
      return false;
    }
    normal_equations(h, y, n, normal, b);
    build_regularisation_matrix(n, 2, r);
    return true;
  }

  bool solve_type_1(int32_t n) {
    Array2<double> normal, r;
    Array1<double> b;
    return smoothing_system(n, normal, r, b) &&
           solve_normal(normal, &r, sub_.regularisation_coefficient, b, n, x_);
  }

  bool solve_type_3(int32_t n) {
    Array2<double> normal, r;
    Array1<double> b;
    if (!smoothing_system(n, normal, r, b)) return false;
    Array2<double> trials(n, 10);
    std::array<double, 11> q{};
    std::array<double, 11> lambda{};
    for (int32_t i = 1; i <= 10; ++i) {
      lambda[static_cast<size_t>(i)] = std::pow(10.0, i - 7);
      Array1<double> x;
      if (!solve_normal(normal, &r, lambda[static_cast<size_t>(i)], b, n, x)) return false;
      const Array1<double> fit = product(h, x);
      double e2 = 0.0;
      for (int32_t k = 1; k <= nobs; ++k) e2 += (y(k) - fit(k)) * (y(k) - fit(k));
      q[static_cast<size_t>(i)] = 1.0 / std::sqrt(e2);
      for (int32_t k = 1; k <= n; ++k) trials(k, i) = x(k);
      if (sub_.plot_results) set_curve(i + 2, x, x_count);
    }
    x_ = Array1<double>(n);
    for (int32_t k = 1; k <= n; ++k) x_(k) = trials(k, 10);
    // The smallest coefficient from 1e-5 on past which the fit no longer improves.
    for (int32_t j = 9; j >= 2; --j) {
      const auto uj = static_cast<size_t>(j);
      const double slope = (q[uj] - q[uj - 1]) / (lambda[uj] - lambda[uj - 1]);
      if (std::fabs(slope) < 0.001) {
        for (int32_t k = 1; k <= n; ++k) x_(k) = trials(k, j);
      }
    }
    return true;
  }

  // Types 2 (sweep false) and 4 on the square block of the first m = min(nobs, n) rows; the
  // steps beyond the block get no rain.
  bool solve_total_variation(int32_t n, bool sweep) {
    const int32_t m = std::min(nobs, n);
    if (m < 4) {
      warn("fewer than 4 observations for the total variation");
      return false;
    }
    Array2<double> v(m, m);
    for (int32_t c = 1; c <= m; ++c) {
      for (int32_t r = 1; r <= m; ++r) v(r, c) = r >= c ? h(r, c) : 0.0;
    }
    Array1<double> ym(m);
    for (int32_t k = 1; k <= m; ++k) ym(k) = y(k);
    Array2<double> normal, a;
    Array1<double> b;
    multiply_square_matrices_by_profile(normal, v, m);
    multiply_upper_triangular_matrix_vector(b, v, ym, m);
    const double alpha = sub_.regularisation_coefficient;
    add_regularisation_to_normal_matrix(a, normal, m, alpha, 3);
    Array1<double> x0 = b;
    if (!solve_positive_definite(a, m, x0)) {
      warn("matrix not positive definite");
      return false;
    }
    Array1<double> x = x0;
    Array1<double> w(m - 1);
    w.fill(0.0);
    // One reweighting: the weights of the current x, the solve, and the change of x.
    const auto reweight = [&](double lambda, double& change) {
      for (int32_t i = 1; i <= m - 1; ++i) w(i) = 1.0 / std::fabs(x(i + 1) - x(i) + 1e-8);
      add_weighted_difference_regularisation(a, normal, m, lambda, w);
      Array1<double> next = b;
      if (!solve_positive_definite(a, m, next)) return false;
      double s = 0.0;
      for (int32_t i = 1; i <= m; ++i) s += (x(i) - next(i)) * (x(i) - next(i));
      change = std::sqrt(s);
      x = next;
      return true;
    };
    if (!sweep) {
      int32_t iteration = 0;
      double change = 0.0;
      do {
        if (!reweight(alpha, change)) {
          warn("matrix not positive definite");
          return false;
        }
        ++iteration;
        if (iteration % 50 == 0 && progress_lines()) write_list() << iteration << change;
        if (iteration >= reweighting_limit && change > 0.001) {
          write_list() << "WARNING : the total variation of \"" << title_ << "\" still changes by "
                       << change << " after " << reweighting_limit << " reweightings";
          break;
        }
      } while (change > 0.001);
      // The matrix of the last weights, for the figure.
      add_weighted_difference_regularisation(a, normal, m, alpha, w);
    } else {
      for (int32_t i = 1; i <= 10; ++i) {
        if (progress_lines()) write_list() << "optimisation pour lambda " << (i - 7);
        x = x0;
        double change = 1.0;
        int32_t iteration = 0;
        while (change > 1e-5 && iteration < 50) {
          if (!reweight(std::pow(10.0, i - 7), change)) {
            warn("matrix not positive definite");
            return false;
          }
          ++iteration;
          if (iteration % 50 == 0 && progress_lines()) write_list() << iteration << change;
        }
        if (progress_lines()) write_list() << change;
      }
    }
    figure_matrix_ = a;
    for (int32_t k = 1; k <= m; ++k) x_(k) = x(k);
    return true;
  }

  // ---- the figure ----
  void start_figure() {
    figure_.set_persist("on");
    figure_.make_unique_script_name();
    figure_.set_plot_options("set title \"" + plot_label_text(title_) + "\"");
    curves_ = Array1<GPF_VECTOR>(sub_.regularisation_type == 3 ? 12 : 3);
    const std::string before = "title \"membre droite avant resolution\"  axes x1y1";
    const std::string after = "title \"membre droite apres resolution\"  axes x1y1";
    const std::string rain = "title \"pluie\" axes x1y2";
    for (int32_t c = 1; c <= curves_.size(); ++c) {
      curves_(c).style = c == 1 ? before : c == 2 ? after : rain;
    }
    set_curve(1, y, x_count);
  }
  // Curve c: its first min(count, x_count) values against 1, 2, ...
  void set_curve(int32_t c, const Array1<double>& values, int32_t x_count) {
    const auto k = static_cast<int32_t>(std::min<int64_t>(values.size(), x_count));
    GPF_VECTOR& v = curves_(c);
    v.x_values = Array1<double>(k);
    v.y_values = Array1<double>(k);
    for (int32_t i = 1; i <= k; ++i) {
      v.x_values(i) = i;
      v.y_values(i) = values(i);
    }
  }
  void draw_figure() {
    // Types 0, 1, 3 and the others show H x; 2 and 4 their block's matrix.
    set_curve(2, product(figure_matrix_, x_), x_count);
    set_curve(3, x_, x_count);
    figure_.plot_gpf_vectors(curves_);
  }

  SUB_BASIN& sub_;
  std::string title_;
  Array1<double> x_;
  Array2<double> figure_matrix_;
  GPF figure_;
  Array1<GPF_VECTOR> curves_;
};

}  // namespace

void SUB_BASIN::reconstruct_rain_by_deconvolution(int32_t k) {
  const STATIONS& first = stations_by_kind[0];
  const std::string name =
      k >= 1 && k <= first.station_count && first.stations(k).station != nullptr
          ? std::string(trim_trailing_blanks(first.stations(k).station->name))
          : std::string();
  RAIN_SYSTEM system(*this, name);
  build_station_deconvolution_system(k, system.h, system.y, system.nobs);
  system.x_count = system.nobs;
  system.solve();
}

void SUB_BASIN::reconstruct_rain_by_deconvolution_fit_all() {
  const int32_t n = std::max(nb_steps, 0);
  RAIN_SYSTEM system(*this, "fit for all");
  system.x_count = n;
  int32_t nall = 0;
  for (int32_t i = 1; i <= n_stations_kind_1; ++i) nall += count_present_values_of_variable(i);
  nall = std::max(nall, 0);
  system.h = Array2<double>(nall, n);
  system.h.fill(0.0);
  system.y = Array1<double>(nall);
  system.y.fill(0.0);
  int32_t row = nall;
  for (int32_t i = 1; i <= n_stations_kind_1; ++i) {
    fill_station_deconvolution_rows(i, system.h, system.y, row);
  }
  system.nobs = nall;
  system.solve();
}

}  // namespace nolt
