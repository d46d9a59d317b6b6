// The plot operations of GPF: 2D series, vector fields, surfaces and image maps.

#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "numerics/plotting/gnuplot.hpp"

namespace nolt {

namespace {

constexpr size_t clause_width = 80;

std::string cut_clause(std::string_view s) { return gpf_fitted(s, clause_width); }

// One plot command over several lines: gnuplot's continuation is a blank and a backslash.
void write_plot_command(std::ostream& file, const std::vector<std::string>& clauses) {
  for (size_t k = 0; k < clauses.size(); ++k) {
    file << trim_trailing_blanks(clauses[k]);
    if (k + 1 < clauses.size()) file << " \\";
    file << '\n';
  }
}

// A GPF_VECTOR style is a blank-padded text of 512: its trailing blanks count in the title test.
std::optional<std::string> vector_style(const GPF_VECTOR& v) {
  std::string s = v.style.substr(0, std::min(v.style.size(), gpf_vector_style_width));
  if (s.size() < gpf_vector_style_width) s += ' ';
  return s;
}

// A data block's clause: the head, then the style; "notitle" unless the style names its own
// title, written after the style or before it.
std::string titled_clause(const std::string& head, std::optional<std::string_view> style,
                          bool notitle_after_style) {
  if (!style) return head + "notitle ";
  if (has_title_keyword(*style)) return head + std::string(trim_trailing_blanks(*style));
  if (notitle_after_style) return head + std::string(trim_trailing_blanks(*style)) + " notitle";
  return head + "notitle " + std::string(trim_trailing_blanks(*style));
}

// One number of an arrow line or an image map's data: 0.dddddd, E, the exponent's sign and two
// digits, right-aligned in 13 characters. A three-digit exponent would lose its letter and
// gnuplot would read the number as its mantissa (1e151 as 0.1), so the letter is kept and the
// field widens by one.
std::string exponent_field(double value) {
  return gpf_exponent_letter(format_exponent(value, 13, 6));
}

struct Series {
  const Array1<double>* x;
  const Array1<double>* y;
  std::optional<std::string_view> style;
};

}  // namespace

std::string build_series_plot_clause(int32_t order, std::optional<std::string_view> style) {
  if (order <= 1) return cut_clause(titled_clause("plot \"-\" ", style, true));
  return cut_clause(titled_clause(", \"-\" ", style, false));
}

// ---- 2D plots ----------------------------------------------------------------------------

void GPF::plot_vectors(const Array1<double>& x1, const Array1<double>* y1,
                       std::optional<std::string_view> style1, const Array1<double>* x2,
                       const Array1<double>* y2, std::optional<std::string_view> style2,
                       const Array1<double>* x3, const Array1<double>* y3,
                       std::optional<std::string_view> style3, const Array1<double>* x4,
                       const Array1<double>* y4, std::optional<std::string_view> style4) {
  if (y1 &&
      !check_equal_lengths(static_cast<int32_t>(x1.size()), static_cast<int32_t>(y1->size()))) {
    write_list() << "gpf error: length of x1 and y1 doesnot match";
    return;
  }
  // Series present, numbered in order; a series given without its partner is left out.
  std::vector<Series> series{{&x1, y1, style1}};
  const Series later[] = {{x2, y2, style2}, {x3, y3, style3}, {x4, y4, style4}};
  for (const Series& s : later) {
    if (!s.x || !s.y) continue;
    if (!check_equal_lengths(static_cast<int32_t>(s.x->size()),
                             static_cast<int32_t>(s.y->size()))) {
      return;
    }
    series.push_back(s);
  }
  std::vector<std::string> clauses;
  for (size_t k = 0; k < series.size(); ++k) {
    clauses.push_back(build_series_plot_clause(static_cast<int32_t>(k + 1), series[k].style));
  }

  WholeFileStream file;
  if (!open_script(file)) return;
  write_preset_options(file);
  write_plot_command(file, clauses);
  for (const Series& s : series) {
    if (s.y) {
      write_series_data(file, static_cast<int32_t>(s.x->size()), *s.x, *s.y);
    } else {
      // A vector without ordinates has no points; its block stays empty so that the script
      // still reads as a whole.
      file << "e\n";
    }
  }
  finish_plot_script(file, true);
}

void GPF::plot_gpf_vectors(const Array1<GPF_VECTOR>& series) {
  Array1<const GPF_VECTOR*> r(series.size());
  int64_t k = 1;
  for (const GPF_VECTOR& v : series) r(k++) = &v;
  plot_gpf_vector_refs(r);
}

void GPF::plot_gpf_vector_sets(const Array1<GPF_VECTOR>& first, const Array1<GPF_VECTOR>& second,
                               const Array1<GPF_VECTOR>* third) {
  const int64_t n = first.size() + second.size() + (third ? third->size() : 0);
  Array1<const GPF_VECTOR*> r(n);
  int64_t k = 1;
  for (const GPF_VECTOR& v : first) r(k++) = &v;
  for (const GPF_VECTOR& v : second) r(k++) = &v;
  if (third) {
    for (const GPF_VECTOR& v : *third) r(k++) = &v;
  }
  plot_gpf_vector_refs(r);
}

void GPF::plot_gpf_vector_refs(const Array1<const GPF_VECTOR*>& refs) {
  std::vector<const GPF_VECTOR*> present;
  for (const GPF_VECTOR* v : refs) {
    if (v) present.push_back(v);
  }
  std::vector<std::string> clauses;
  for (size_t k = 0; k < present.size(); ++k) {
    clauses.push_back(
        build_series_plot_clause(static_cast<int32_t>(k + 1), vector_style(*present[k])));
  }
  WholeFileStream file;
  if (!open_script(file)) return;
  write_preset_options(file);
  write_plot_command(file, clauses);
  for (const GPF_VECTOR* v : present) v->write_gpf_vector_data(file);
  finish_plot_script(file, true);
}

void GPF::plot_vector_vs_columns(const Array1<double>& x, const Array2<double>& columns,
                                 const Array1<std::string>* styles) {
  const int64_t n = columns.size(1);
  const int64_t m = columns.size(2);
  if (!check_equal_lengths(static_cast<int32_t>(x.size()), static_cast<int32_t>(n))) {
    write_list() << "gpf error: The length of arrays does not match";
    return;
  }
  WholeFileStream file;
  if (!open_script(file)) return;
  write_preset_options(file);

  std::vector<std::string> clauses;
  if (styles && styles->size() > 0) {
    const int64_t lo = styles->lbound();
    for (int64_t k = 1; k <= m; ++k) {
      std::optional<std::string_view> style;
      if (styles->size() == 1) {
        style = (*styles)(lo);
      } else if (k <= styles->size()) {
        style = (*styles)(lo + k - 1);
      }
      clauses.push_back(build_series_plot_clause(static_cast<int32_t>(k), style));
    }
  } else if (m == 1) {
    clauses.push_back(" plot \"-\" notitle");
  } else {
    for (int64_t k = 1; k <= m; ++k) {
      if (k == 1) {
        clauses.push_back(" plot \"-\" notitle,");
      } else if (k < m) {
        clauses.push_back("\"-\" notitle,");
      } else {
        clauses.push_back("\"-\" notitle");
      }
    }
  }
  write_plot_command(file, clauses);

  const int64_t lo = x.lbound();
  for (int64_t k = 1; k <= m; ++k) {
    for (int64_t i = 1; i <= n; ++i) {
      bool first_field = true;
      for (double v :
           {x(lo + i - 1), columns(columns.lbound(1) + i - 1, columns.lbound(2) + k - 1)}) {
        std::string field = format_fixed(v, 14, 7);
        // A value too wide for its field is written in free form rather than as asterisks,
        // which gnuplot could not read.
        if (field.find('*') != std::string::npos) {
          field = " " + gpf_free_double(v);
        } else if (!first_field && field[0] != ' ') {
          // A value that fills its field (-10000 and below, 100000 and above) would run into
          // the one before it, and gnuplot would drop the point: one blank keeps them apart.
          field.insert(0, 1, ' ');
        }
        first_field = false;
        file << field;
      }
      file << '\n';
    }
    file << "e\n";
  }
  finish_plot_script(file, true);
}

void GPF::plot_vector_field(const Array1<double>& x, const Array1<double>& y,
                            const Array1<double>& u, const Array1<double>& v,
                            std::optional<double> scale, std::optional<std::string_view> style) {
  const int64_t n = x.size();
  if (y.size() != n || u.size() != n || v.size() != n) {
    write_list() << "gpf error: vector lengths do not match";
    return;
  }
  const double s = scale.value_or(1.0);
  const std::string clause = cut_clause(build_series_plot_clause(1, style) + " with vectors");
  WholeFileStream file;
  if (!open_script(file)) return;
  write_preset_options(file);
  file << clause << '\n';
  for (int64_t i = 0; i < n; ++i) {
    file << exponent_field(x(x.lbound() + i)) << '\t' << exponent_field(y(y.lbound() + i)) << '\t'
         << exponent_field(s * u(u.lbound() + i)) << '\t' << exponent_field(s * v(v.lbound() + i))
         << '\n';
  }
  file << "e\n";
  finish_plot_script(file, true);
}

namespace {

// The logarithmic variants leave a linear scale behind, whatever the outcome of the plot.
struct ScaleGuard {
  std::string& scale;
  ScaleGuard(std::string& s, const char* kind) : scale(s) { scale = kind; }
  ~ScaleGuard() { scale = "normal"; }
};

}  // namespace

void GPF::plot_semilogx(const Array1<double>& x1, const Array1<double>* y1,
                        std::optional<std::string_view> style1, const Array1<double>* x2,
                        const Array1<double>* y2, std::optional<std::string_view> style2,
                        const Array1<double>* x3, const Array1<double>* y3,
                        std::optional<std::string_view> style3, const Array1<double>* x4,
                        const Array1<double>* y4, std::optional<std::string_view> style4) {
  ScaleGuard guard(plot_scale, "semilogx");
  plot_vectors(x1, y1, style1, x2, y2, style2, x3, y3, style3, x4, y4, style4);
}

void GPF::plot_semilogy(const Array1<double>& x1, const Array1<double>* y1,
                        std::optional<std::string_view> style1, const Array1<double>* x2,
                        const Array1<double>* y2, std::optional<std::string_view> style2,
                        const Array1<double>* x3, const Array1<double>* y3,
                        std::optional<std::string_view> style3, const Array1<double>* x4,
                        const Array1<double>* y4, std::optional<std::string_view> style4) {
  ScaleGuard guard(plot_scale, "semilogy");
  plot_vectors(x1, y1, style1, x2, y2, style2, x3, y3, style3, x4, y4, style4);
}

void GPF::plot_loglog(const Array1<double>& x1, const Array1<double>* y1,
                      std::optional<std::string_view> style1, const Array1<double>* x2,
                      const Array1<double>* y2, std::optional<std::string_view> style2,
                      const Array1<double>* x3, const Array1<double>* y3,
                      std::optional<std::string_view> style3, const Array1<double>* x4,
                      const Array1<double>* y4, std::optional<std::string_view> style4) {
  ScaleGuard guard(plot_scale, "loglog");
  plot_vectors(x1, y1, style1, x2, y2, style2, x3, y3, style3, x4, y4, style4);
}

// ---- surface and image map ---------------------------------------------------------------

void GPF::plot_surface(const Array2<double>& first, const Array2<double>* second,
                       const Array2<double>* third, std::optional<std::string_view> style) {
  if (second && !third) {
    write_list() << "gpf error: Z matrix was not sent to 3D plot routine";
    return;
  }
  const bool three = second != nullptr;
  const int64_t nr = first.size(1);
  const int64_t nc = first.size(2);
  if (three && (second->size(1) < nr || second->size(2) < nc || third->size(1) < nr ||
                third->size(2) < nc)) {
    // Smaller coordinate matrices would be read beyond their ends.
    write_list() << "gpf error: the matrices of the 3D plot are smaller than the first";
    return;
  }
  WholeFileStream file;
  if (!open_script(file)) return;
  plot_scale = "normal";
  write_preset_options(file);
  file << cut_clause(titled_clause("splot \"-\" ", style, false)) << '\n';
  file << "#data x y z\n";
  // Column by column: each column is one scan line of the grid, ended by an empty line.
  for (int64_t j = 0; j < nc; ++j) {
    for (int64_t i = 0; i < nr; ++i) {
      const double z = first(first.lbound(1) + i, first.lbound(2) + j);
      if (three) {
        file << gpf_free_double(z) << ' '
             << gpf_free_double((*second)(second->lbound(1) + i, second->lbound(2) + j)) << ' '
             << gpf_free_double((*third)(third->lbound(1) + i, third->lbound(2) + j)) << '\n';
      } else {
        file << gpf_free_integer(i + 1) << ' ' << gpf_free_integer(j + 1) << ' '
             << gpf_free_double(z) << '\n';
      }
    }
    file << '\n';
  }
  file << "e\n";
  finish_plot_script(file, true);
}

bool write_dat_file(const Array1<double>& x, const Array1<double>& y, const Array2<double>& values,
                    const Array2<bool>& mask, std::string_view file_name) {
  const int64_t nx = x.size();
  const int64_t ny = y.size();
  if (values.size(1) != nx || values.size(2) != ny || mask.size(1) != nx || mask.size(2) != ny) {
    write_list() << "write_dat_file : Erreur dans les dimensions";
    wait_for_enter();
    return false;
  }
  WholeFileStream file;
  if (!file.open(trim_trailing_blanks(file_name))) return false;
  for (int64_t i = 0; i < nx; ++i) {
    for (int64_t j = 0; j < ny; ++j) {
      const int64_t vi = values.lbound(1) + i;
      const int64_t vj = values.lbound(2) + j;
      file << exponent_field(x(x.lbound() + i)) << ' ' << exponent_field(y(y.lbound() + j)) << ' ';
      if (mask(mask.lbound(1) + i, mask.lbound(2) + j)) {
        file << exponent_field(values(vi, vj));
      } else {
        file << "NaN";
      }
      file << '\n';
    }
    file << '\n';
  }
  file.close();
  return true;
}

void GPF::plot_image_map(const Array1<double>& x, const Array1<double>& y,
                         const Array2<double>& values, const Array2<bool>& mask) {
  const std::string data_name = gpf_script_stem(script_file_name) + ".dat";
  // Without a fresh data file the script would show whatever file of that name lies there.
  if (!write_dat_file(x, y, values, mask, data_name)) return;

  WholeFileStream file;
  if (!open_script(file)) return;
  plot_scale = "normal";
  write_preset_options(file);
  // No "set datafile missing" line: gnuplot reads NaN as an empty cell by itself, and with
  // NaN declared missing it refuses a grid whose masked cell lies inside a scan line.
  file << "load " << gnuplot_quoted_file_name(palette_script_path()) << '\n';
  file << "set view map\n";
  file << "plot " << gnuplot_quoted_file_name(data_name) << " using 1:2:($3) with image\n";
  finish_plot_script(file, true);
}

}  // namespace nolt
