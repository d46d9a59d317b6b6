// Gnuplot plots of a sample: the relative and cumulated class frequencies of its histogram,
// and the density or distribution function of a fitted law with the sample's values and the
// area under the curve up to a value.

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "numerics/plotting/gnuplot.hpp"
#include "numerics/statistics/fitted_laws.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {

namespace {

// Points of a law curve: 100 abscissas from `start` in steps of (end - start) / 100, so that
// `end` itself is not on the grid.
constexpr int32_t law_grid_points = 100;

constexpr std::string_view interval_style = "title \"int. confiance\" with filledcurve";
constexpr std::string_view data_style = "title \"data\" with points pt 7";

// The frame of every sample plot: a fresh gnuplot object, a script name that no file has
// yet, the axis labels and a window that stays open.
void start_sample_plot(GPF& g, std::string_view y_label) {
  g.make_unique_script_name();
  g.set_x_label("x");
  g.set_y_label(y_label);
  g.set_persist("on");
}

struct LawPlot {
  double start;
  double end;
  std::function<double(double)> law;
  std::string_view y_label;
  std::string_view curve_style;
  std::optional<double> value;
  // Values and weights of the data series (fit plots only).
  const Array1<double>* data_x = nullptr;
  const Array1<double>* data_y = nullptr;
};

void plot_law(const LawPlot& p) {
  const double step = (p.end - p.start) / law_grid_points;
  Array1<double> x(law_grid_points), y(law_grid_points);
  for (int32_t k = 1; k <= law_grid_points; ++k) {
    x(k) = p.start + (k - 1) * step;
    y(k) = p.law(x(k));
  }

  // The area up to the value: the grid points below it, then (v, law(v)) and (v, 0).
  Array1<double> xi, yi;
  if (p.value) {
    const double v = *p.value;
    int32_t pos = law_grid_points + 1;  // no grid point beyond v: all 100 are kept
    for (int32_t k = 1; k <= law_grid_points; ++k) {
      if (x(k) > v) {
        pos = k;
        break;
      }
    }
    xi.allocate(pos + 1);
    yi.allocate(pos + 1);
    for (int32_t k = 1; k < pos; ++k) {
      xi(k) = x(k);
      yi(k) = y(k);
    }
    xi(pos) = v;
    yi(pos) = p.law(v);
    xi(pos + 1) = v;
    yi(pos + 1) = 0.0;
  }

  GPF g;
  start_sample_plot(g, p.y_label);
  if (p.value && p.data_x) {
    g.plot_vectors(x, &y, p.curve_style, &xi, &yi, interval_style, p.data_x, p.data_y, data_style);
  } else if (p.value) {
    g.plot_vectors(x, &y, p.curve_style, &xi, &yi, interval_style);
  } else if (p.data_x) {
    g.plot_vectors(x, &y, p.curve_style, p.data_x, p.data_y, data_style);
  } else {
    g.plot_vectors(x, &y, p.curve_style);
  }
}

// All the sample's values, whatever the mask admits; none when no values are attached.
Array1<double> all_values(const SAMPLE& s) {
  Array1<double> v;
  if (!s.sample_values.is_attached()) return v;
  v.allocate(s.sample_values.size());
  for (int64_t i = 1; i <= v.size(); ++i) v(i) = s.sample_values(i);
  return v;
}

// The density of a fitted law over [start, end) with the sample's values (and weights, when
// set) as the data series.
void plot_fit(const WEIGHTED_SAMPLE& s, double start, double end,
              std::function<double(double)> density, std::optional<double> value) {
  const Array1<double> data = all_values(s);
  LawPlot p{start, end, std::move(density), "pdf", "title \"fit\" with lines", value};
  if (data.size() > 0) {
    p.data_x = &data;
    p.data_y = s.weights.is_allocated() ? &s.weights : nullptr;
  }
  plot_law(p);
}

// Abscissas of the histogram plots: the lower class bounds; none without a histogram.
int64_t histogram_classes(const SAMPLE& s) {
  if (s.n_classes < 1) return 0;
  return std::min<int64_t>({s.n_classes, s.class_counts.size(), s.class_bounds.size()});
}

void plot_classes(const SAMPLE& s, bool cumulated) {
  const int64_t n = histogram_classes(s);
  // A sample without a histogram has nothing to show.
  if (n == 0) return;
  const double total = static_cast<double>(s.n_included);
  Array1<double> x(n), y(n);
  double c = 0.0;
  for (int64_t i = 1; i <= n; ++i) {
    x(i) = s.class_bounds(i);
    const double f = s.class_counts(i) / total;
    c = cumulated ? c + f : f;
    y(i) = c;
  }
  GPF g;
  start_sample_plot(g, "nb/nb tot");
  g.plot_vectors(x, &y);
}

}  // namespace

void SAMPLE::plot_histogram() const { plot_classes(*this, false); }

void SAMPLE::plot_cumulative_histogram() const { plot_classes(*this, true); }

void GAMMA_LAW_SAMPLE::plot_gamma_fit(double lowest, double highest,
                                      std::optional<double> value) const {
  plot_fit(
      *this, std::max(lowest, location), highest, [this](double x) { return gamma_density(x); },
      value);
}

void GAMMA_LAW_SAMPLE::plot_cumulative_gamma(std::optional<double> value) const {
  plot_law({location, gamma_quantile(0.999), [this](double x) { return gamma_cdf(x); }, "p",
            "title \"cumulative gamma\" with lines", value});
}

void NORMAL_LAW_SAMPLE::plot_normal_fit(double lowest, double highest,
                                        std::optional<double> value) const {
  plot_fit(
      *this, lowest, highest, [this](double x) { return normal_density(x); }, value);
}

void NORMAL_LAW_SAMPLE::plot_cumulative_normal(std::optional<double> value) const {
  plot_law({normal_quantile(0.001), normal_quantile(0.999),
            [this](double x) { return normal_cdf(x); }, "p",
            "title \"cumulative normal\" with lines", value});
}

}  // namespace nolt
