#include "network_studies/sensitivity/network_sensitivity.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/import/node_export.hpp"
#include "network_studies/sensitivity/quantile_classes.hpp"
#include "network_studies/sensitivity/sensitivity_files.hpp"
#include "network_studies/sensitivity/sensitivity_shapefiles.hpp"

namespace nolt {

namespace {

constexpr int32_t hours = 24;
constexpr int32_t reference_count = 3;

std::string trimmed(const std::string& text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Stops when an input array is smaller than the study reads; an array of which nothing is
// read (a zero count) is not checked.
template <class A>
void require_extents(const A& array, const char* name, std::initializer_list<int64_t> needed) {
  int64_t product = 1;
  for (int64_t n : needed) product *= n;
  if (product == 0) return;
  int d = 1;
  for (int64_t n : needed) {
    if (array.size(d) < n) {
      stop(std::string("compute_network_sensitivity: the array ") + name + " holds " +
           std::to_string(array.size(d)) + " entries along index " + std::to_string(d) +
           " where the study reads " + std::to_string(n));
    }
    ++d;
  }
}

// Daily means of the elements 1..n of one (element, hour) block whose leading extent is n1:
// mean(e) = sum over t of x(e, t)/24 in the order of t. The loops run over the elements
// innermost, along memory.
void daily_means(const double* block, int64_t n1, int32_t n, double* mean) {
  for (int32_t e = 0; e < n; ++e) mean[e] = 0.0;
  for (int32_t t = 0; t < hours; ++t) {
    const double* x = block + t * n1;
    for (int32_t e = 0; e < n; ++e) mean[e] += x[e] / hours;
  }
}

// A series whose 24 hours hold one value has no spread, though its mean, a sum of 24 rounded
// terms, may differ from that value in its last bits: the spread loops mark the series that
// vary (an hour unlike the first) and the others' spreads are set to 0 exactly.
void zero_constant_spreads(const std::vector<char>& varies, int32_t n, double* spread) {
  for (int32_t e = 0; e < n; ++e) {
    if (!varies[size_t(e)]) spread[e] = 0.0;
  }
}

// Daily spreads sqrt(sum (x(e, t) - mean(e))^2) about those means.
void daily_spreads(const double* block, int64_t n1, int32_t n, const double* mean, double* spread) {
  std::vector<char> varies(static_cast<size_t>(std::max(n, 0)), 0);
  for (int32_t e = 0; e < n; ++e) spread[e] = 0.0;
  for (int32_t t = 0; t < hours; ++t) {
    const double* x = block + t * n1;
    for (int32_t e = 0; e < n; ++e) {
      const double d = x[e] - mean[e];
      spread[e] += d * d;
      varies[size_t(e)] |= x[e] != block[e];
    }
  }
  for (int32_t e = 0; e < n; ++e) spread[e] = std::sqrt(spread[e]);
  zero_constant_spreads(varies, n, spread);
}

// In one pass over the hours, the spreads and, for each reference chamber r(k), the sums over
// t of (P(r, t) - m(r)) (P(c, t) - m(c)) for every chamber c: sums[k][c].
void daily_spreads_and_covariances(const double* block, int64_t n1, int32_t n, const int32_t* r,
                                   const double* mean, double* spread, double* const* sums) {
  std::vector<char> varies(static_cast<size_t>(std::max(n, 0)), 0);
  for (int32_t c = 0; c < n; ++c) spread[c] = 0.0, sums[0][c] = sums[1][c] = sums[2][c] = 0.0;
  for (int32_t t = 0; t < hours; ++t) {
    const double* x = block + t * n1;
    const double d1 = x[r[0] - 1] - mean[r[0] - 1];
    const double d2 = x[r[1] - 1] - mean[r[1] - 1];
    const double d3 = x[r[2] - 1] - mean[r[2] - 1];
    double* s1 = sums[0];
    double* s2 = sums[1];
    double* s3 = sums[2];
    for (int32_t c = 0; c < n; ++c) {
      const double d = x[c] - mean[c];
      spread[c] += d * d;
      s1[c] += d1 * d;
      s2[c] += d2 * d;
      s3[c] += d3 * d;
      varies[size_t(c)] |= x[c] != block[c];
    }
  }
  for (int32_t c = 0; c < n; ++c) spread[c] = std::sqrt(spread[c]);
  zero_constant_spreads(varies, n, spread);
}

// gamma += 0.5 (base - variant)^2 / NS.
inline void add_index_term(double& index, double base, double variant, int32_t samples) {
  const double d = base - variant;
  index += 0.5 * d * d / samples;
}

// Smallest and largest of values(1..n, column), NaN ignored: the largest finite double and
// its negative for an empty set.
void value_range(const Array2<double>& values, int32_t n, int64_t column, double& low,
                 double& high) {
  low = std::numeric_limits<double>::max();
  high = -std::numeric_limits<double>::max();
  for (int32_t i = 1; i <= n; ++i) {
    const double x = values(i, column);
    if (x < low) low = x;
    if (x > high) high = x;
  }
}

}  // namespace

void compute_sensitivity_statistics(NETWORK_BERNOULLI& network, int32_t sample_count,
                                    int32_t variant_count,
                                    const Array3<double>& pipe_discharge_base,
                                    const Array4<double>& pipe_discharge_variants,
                                    const Array3<double>& chamber_pressure_base,
                                    const Array4<double>& chamber_pressure_variants,
                                    SENSITIVITY_STATISTICS& st) {
  const int32_t nc = network.chamber_count;
  const int32_t np = network.pipe_count;
  const int32_t ns = std::max(sample_count, 0);
  const int32_t nv = std::max(variant_count, 0);
  if (nc < reference_count) stop("The sensitivity study needs at least 3 chambers");
  require_extents(pipe_discharge_base, "pipe_discharge_base", {np, hours, ns});
  require_extents(pipe_discharge_variants, "pipe_discharge_variants", {np, hours, ns, nv});
  require_extents(chamber_pressure_base, "chamber_pressure_base", {nc, hours, ns});
  require_extents(chamber_pressure_variants, "chamber_pressure_variants", {nc, hours, ns, nv});

  network.used_step_count = hours;

  // Every table starts at zero (the arrays value-initialise their storage).
  const auto zero2 = [](Array2<double>& a, int64_t n1, int64_t n2) { a.allocate(n1, n2); };
  const auto zero3 = [](Array3<double>& a, int64_t n1, int64_t n2, int64_t n3) {
    a.allocate(n1, n2, n3);
  };
  zero2(st.mean_pressure_base, nc, ns);
  zero2(st.spread_pressure_base, nc, ns);
  zero3(st.mean_pressure_variant, nc, ns, nv);
  zero3(st.spread_pressure_variant, nc, ns, nv);
  zero2(st.mean_discharge_base, np, ns);
  zero2(st.spread_discharge_base, np, ns);
  zero3(st.mean_discharge_variant, np, ns, nv);
  zero3(st.spread_discharge_variant, np, ns, nv);
  st.average_spread_pressure.allocate(nc);
  st.average_mean_pressure.allocate(nc);
  zero3(st.correlation_base, reference_count, nc, ns);
  st.correlation_variant.allocate(reference_count, nc, ns, nv);
  zero2(st.average_correlation, reference_count, nc);
  zero2(st.index_mean_pressure, nc, nv);
  zero2(st.index_spread_pressure, nc, nv);
  zero2(st.index_mean_discharge, np, nv);
  zero2(st.index_spread_discharge, np, nv);
  zero3(st.index_correlation, reference_count, nc, nv);

  // The reference chambers: the first chamber bearing the name of each of the first three.
  st.reference_chambers.allocate(reference_count);
  for (int32_t k = 1; k <= reference_count; ++k) {
    const std::string name = trimmed(network.chamber_slots(k)->name);
    int32_t r = k;
    for (int32_t c = 1; c <= nc; ++c) {
      if (trimmed(network.chamber_slots(c)->name) == name) {
        r = c;
        break;
      }
    }
    st.reference_chambers(k) = r;
  }
  const int32_t references[reference_count] = {st.reference_chambers(1), st.reference_chambers(2),
                                               st.reference_chambers(3)};

  // Daily statistics and correlations, sample by sample. A zero spread (a constant day) would
  // make the correlations that divide by it non-finite and spread into every average, index
  // and class; such a correlation is 0 instead.
  std::vector<char> constant(static_cast<size_t>(nc) + 1, 0), met(constant);
  std::vector<double> sum_storage(static_cast<size_t>(reference_count) * size_t(nc));
  double* sums[reference_count] = {sum_storage.data(), sum_storage.data() + nc,
                                   sum_storage.data() + 2 * nc};
  // Correlation of chamber c with reference k from the sums; the base divides by the spread
  // of c first, the variants by the spread of the reference first.
  const auto correlate = [&](const double* spread, int32_t k, int32_t c, bool base) {
    const double sc = spread[c - 1], sr = spread[references[k - 1] - 1];
    if (sc == 0.0 || sr == 0.0) {
      met[size_t(c)] = 1;
      if (sc == 0.0) constant[size_t(c)] = 1;
      if (sr == 0.0) constant[size_t(references[k - 1])] = 1;
      return 0.0;
    }
    const double sum = sums[k - 1][c - 1];
    return base ? sum / sc / sr : sum / sr / sc;
  };
  for (int32_t s = 1; s <= ns; ++s) {
    const double* base = &chamber_pressure_base(1, 1, s);
    const int64_t lb = chamber_pressure_base.size(1);
    double* mean = &st.mean_pressure_base(1, s);
    double* spread = &st.spread_pressure_base(1, s);
    daily_means(base, lb, nc, mean);
    daily_spreads_and_covariances(base, lb, nc, references, mean, spread, sums);
    double* correlation = &st.correlation_base(1, 1, s);
    for (int32_t c = 1; c <= nc; ++c) {
      for (int32_t k = 1; k <= reference_count; ++k) *correlation++ = correlate(spread, k, c, true);
    }
    for (int32_t v = 1; v <= nv; ++v) {
      const double* variant = &chamber_pressure_variants(1, 1, s, v);
      const int64_t lv = chamber_pressure_variants.size(1);
      double* vmean = &st.mean_pressure_variant(1, s, v);
      double* vspread = &st.spread_pressure_variant(1, s, v);
      daily_means(variant, lv, nc, vmean);
      daily_spreads_and_covariances(variant, lv, nc, references, vmean, vspread, sums);
      double* vcorrelation = &st.correlation_variant(1, 1, s, v);
      for (int32_t c = 1; c <= nc; ++c) {
        for (int32_t k = 1; k <= reference_count; ++k)
          *vcorrelation++ = correlate(vspread, k, c, false);
      }
    }
    for (int32_t c = 1; c <= nc; ++c) {
      st.average_spread_pressure(c) += st.spread_pressure_base(c, s) / ns;
      st.average_mean_pressure(c) += st.mean_pressure_base(c, s) / ns;
    }
    if (np < 1) continue;
    for (int32_t v = 1; v <= nv; ++v) {
      const double* variant = &pipe_discharge_variants(1, 1, s, v);
      const int64_t lv = pipe_discharge_variants.size(1);
      daily_means(variant, lv, np, &st.mean_discharge_variant(1, s, v));
      daily_spreads(variant, lv, np, &st.mean_discharge_variant(1, s, v),
                    &st.spread_discharge_variant(1, s, v));
    }
    const double* q = &pipe_discharge_base(1, 1, s);
    daily_means(q, pipe_discharge_base.size(1), np, &st.mean_discharge_base(1, s));
    daily_spreads(q, pipe_discharge_base.size(1), np, &st.mean_discharge_base(1, s),
                  &st.spread_discharge_base(1, s));
  }
  for (int32_t k = 1; k <= reference_count; ++k) {
    for (int32_t c = 1; c <= nc; ++c) {
      for (int32_t s = 1; s <= ns; ++s)
        st.average_correlation(k, c) += st.correlation_base(k, c, s) / ns;
    }
  }
  st.constant_series_chambers = 0;
  st.zero_correlation_chambers = 0;
  for (int32_t c = 1; c <= nc; ++c) {
    st.constant_series_chambers += constant[size_t(c)];
    st.zero_correlation_chambers += met[size_t(c)];
  }

  // Sensitivity indices, the samples in ascending order, over the contiguous columns of the
  // tables.
  const auto add_column = [ns](double* index, const double* base, const double* variant,
                               int64_t n) {
    for (int64_t e = 0; e < n; ++e) add_index_term(index[e], base[e], variant[e], ns);
  };
  for (int32_t v = 1; v <= nv; ++v) {
    for (int32_t s = 1; s <= ns; ++s) {
      add_column(&st.index_mean_pressure(1, v), &st.mean_pressure_base(1, s),
                 &st.mean_pressure_variant(1, s, v), nc);
      add_column(&st.index_spread_pressure(1, v), &st.spread_pressure_base(1, s),
                 &st.spread_pressure_variant(1, s, v), nc);
      if (np > 0) {
        add_column(&st.index_mean_discharge(1, v), &st.mean_discharge_base(1, s),
                   &st.mean_discharge_variant(1, s, v), np);
        add_column(&st.index_spread_discharge(1, v), &st.spread_discharge_base(1, s),
                   &st.spread_discharge_variant(1, s, v), np);
      }
      add_column(&st.index_correlation(1, 1, v), &st.correlation_base(1, 1, s),
                 &st.correlation_variant(1, 1, s, v), int64_t(reference_count) * nc);
    }
  }
}

void compute_network_sensitivity(NETWORK_BERNOULLI& network, int32_t sample_count,
                                 int32_t case_number, int32_t variant_count,
                                 const Array3<double>& pipe_discharge_base,
                                 const Array4<double>& pipe_discharge_variants,
                                 const Array3<double>& chamber_pressure_base,
                                 const Array4<double>& chamber_pressure_variants) {
  SENSITIVITY_STATISTICS st;
  compute_sensitivity_statistics(network, sample_count, variant_count, pipe_discharge_base,
                                 pipe_discharge_variants, chamber_pressure_base,
                                 chamber_pressure_variants, st);
  if (st.constant_series_chambers > 0) {
    write_list() << "WARNING: " + integer_to_text(st.constant_series_chambers) +
                        " chambers have a constant daily pressure in a sample: the correlations"
                        " of " +
                        integer_to_text(st.zero_correlation_chambers) +
                        " chambers that divide by such a spread are taken as 0";
  }
  const int32_t nc = network.chamber_count;
  Array1<std::string> chamber_names(nc), pipe_names(network.pipe_count);
  for (int32_t c = 1; c <= nc; ++c) chamber_names(c) = network.chamber_slots(c)->name;
  for (int32_t p = 1; p <= network.pipe_count; ++p) pipe_names(p) = network.pipes(p).name;

  prepare_sensitivity_folders(network);
  Array1<double> fractions(6);
  const double client_fractions[6] = {0.5, 0.8, 0.9, 0.95, 0.975, 1.0};
  for (int32_t j = 1; j <= 6; ++j) fractions(j) = client_fractions[j - 1];
  Array1<int32_t> client_class, client_count;
  write_client_percentages(network, fractions, client_class, client_count,
                           concatenate_texts(sensitivity_folder, "Perc_Clients.txt"));
  write_sensitivity_results(
      network, case_number, sample_count, variant_count, st.index_mean_pressure,
      st.index_spread_pressure, st.index_mean_discharge, st.index_spread_discharge,
      st.index_correlation, st.average_spread_pressure, st.average_mean_pressure,
      st.average_correlation, client_class, client_count, chamber_names, pipe_names);
}

void compute_equal_width_thresholds(double minimum, double maximum, double thresholds[4]) {
  // The thirds as single reals: 0.3333333432674408 and 0.6666666865348816.
  const double f1 = static_cast<double>(1.0f / 3.0f);
  const double f2 = static_cast<double>(2.0f / 3.0f);
  const double d = maximum - minimum;
  thresholds[0] = minimum;
  thresholds[1] = minimum + f1 * d;
  thresholds[2] = minimum + f2 * d;
  thresholds[3] = minimum + 1.0 * d;
}

int32_t equal_width_class(double x, const double thresholds[4]) {
  for (int32_t j = 2; j <= 4; ++j) {
    if (x <= thresholds[j - 1]) return j - 1;
  }
  return 0;
}

void write_sensitivity_results(
    NETWORK_BERNOULLI& network, int32_t case_number, int32_t sample_count, int32_t variant_count,
    Array2<double>& index_mean_pressure, Array2<double>& index_spread_pressure,
    Array2<double>& index_mean_discharge, Array2<double>& index_spread_discharge,
    Array3<double>& index_correlation, Array1<double>& average_spread_pressure,
    Array1<double>& average_mean_pressure, const Array2<double>& average_correlation,
    const Array1<int32_t>& client_class, const Array1<int32_t>& client_count,
    const Array1<std::string>& chamber_names, const Array1<std::string>& pipe_names) {
  const int32_t nc = network.chamber_count;
  const int32_t np = network.pipe_count;
  const int32_t nv = std::max(variant_count, 0);
  const auto stem = [](const char* name) { return concatenate_texts(sensitivity_folder, name); };
  const auto numbered = [&](const char* name) {
    return numbered_file_name(stem(name), case_number, sample_count, "");
  };
  prepare_sensitivity_folders(network);

  // 1. The spread-discharge indices by variant, 2. the client counts.
  {
    std::vector<std::string> lines;
    for (int32_t v = 1; v <= nv; ++v) {
      lines.push_back(integer_to_text(v));
      for (int32_t p = 1; p <= np; ++p)
        lines.push_back(double_to_text(index_spread_discharge(p, v)));
    }
    write_item_lines(
        numbered_file_name(stem("Var_ExportValues_"), case_number, sample_count, ".txt"), lines);
    lines.clear();
    for (int32_t c = 1; c <= nc; ++c) lines.push_back(integer_to_text(client_count(c)));
    write_item_lines(stem("Clients_Eval.txt"), lines);
  }

  // 3 - 5. Ranges, equal-width thresholds and classes.
  Array2<double> thresholds_mean_pressure(4, nv), thresholds_spread_pressure(4, nv);
  Array2<double> thresholds_mean_discharge(4, nv), thresholds_spread_discharge(4, nv);
  Array3<double> thresholds_correlation(4, 3, nv);
  Array3<int32_t> chamber_classes(nc, 5, nv), pipe_classes(np, 5, nv);
  chamber_classes.fill(0);
  pipe_classes.fill(0);
  for (int32_t v = 1; v <= nv; ++v) {
    double low = 0.0, high = 0.0, t[4];
    const auto store = [&](Array2<double>& into) {
      compute_equal_width_thresholds(low, high, t);
      for (int32_t j = 1; j <= 4; ++j) into(j, v) = t[j - 1];
    };
    value_range(index_mean_pressure, nc, v, low, high);
    store(thresholds_mean_pressure);
    for (int32_t c = 1; c <= nc; ++c)
      chamber_classes(c, 1, v) = equal_width_class(index_mean_pressure(c, v), t);
    value_range(index_spread_pressure, nc, v, low, high);
    store(thresholds_spread_pressure);
    for (int32_t c = 1; c <= nc; ++c)
      chamber_classes(c, 2, v) = equal_width_class(index_spread_pressure(c, v), t);
    value_range(index_mean_discharge, np, v, low, high);
    store(thresholds_mean_discharge);
    value_range(index_spread_discharge, np, v, low, high);
    store(thresholds_spread_discharge);
    for (int32_t p = 1; p <= np; ++p)
      pipe_classes(p, 1, v) = equal_width_class(index_spread_discharge(p, v), t);
    for (int32_t k = 1; k <= 3; ++k) {
      low = std::numeric_limits<double>::max();
      high = -std::numeric_limits<double>::max();
      for (int32_t c = 1; c <= nc; ++c) {
        const double x = index_correlation(k, c, v);
        if (x < low) low = x;
        if (x > high) high = x;
      }
      compute_equal_width_thresholds(low, high, t);
      for (int32_t j = 1; j <= 4; ++j) thresholds_correlation(j, k, v) = t[j - 1];
      for (int32_t c = 1; c <= nc; ++c) {
        chamber_classes(c, 2 + k, v) = equal_width_class(index_correlation(k, c, v), t);
      }
    }
  }

  // 6. Tables and quantile classes; the classifications sort the tables they are given.
  Array1<double> node_fractions(5);
  const double fractions[5] = {0.5, 0.7, 0.8, 0.9, 1.0};
  for (int32_t j = 1; j <= 5; ++j) node_fractions(j) = fractions[j - 1];
  std::string prefix = stem("Par_Mean_Press_");
  export_node_value_classes(network, average_spread_pressure, average_mean_pressure,
                            average_correlation, node_fractions, prefix, case_number, sample_count);
  write_value_tables(stem("Param_Pressure_"), case_number, sample_count, thresholds_mean_pressure,
                     thresholds_spread_pressure, &index_spread_pressure, &chamber_names);
  write_value_tables(stem("Param_Discharge_"), case_number, sample_count, thresholds_mean_discharge,
                     thresholds_spread_discharge, &index_spread_discharge, &pipe_names);
  write_three_index_table(stem("Param_CoPres_"), case_number, sample_count, thresholds_correlation);

  Array2<int32_t> groups_mean_pressure(nc, nv), groups_spread_pressure(nc, nv);
  Array2<int32_t> groups_mean_discharge(np, nv), groups_spread_discharge(np, nv);
  Array2<double> limits_mean_pressure, limits_spread_pressure, limits_mean_discharge,
      limits_spread_discharge;
  Array3<int32_t> groups_correlation;
  Array3<double> limits_correlation;
  compute_group_quantile_classes(network, 4, index_mean_pressure, groups_mean_pressure,
                                 limits_mean_pressure, 1);
  compute_group_quantile_classes(network, 4, index_spread_pressure, groups_spread_pressure,
                                 limits_spread_pressure, 1);
  compute_slice_quantile_classes(network, 4, index_correlation, groups_correlation,
                                 limits_correlation);
  compute_group_quantile_classes(network, 4, index_spread_discharge, groups_spread_discharge,
                                 limits_spread_discharge, 2);
  // The discharge limits file carries the limits of the discharge indices, mean then spread.
  compute_group_quantile_classes(network, 4, index_mean_discharge, groups_mean_discharge,
                                 limits_mean_discharge, 2);
  write_value_tables(stem("Params_Pressure_Perc_"), case_number, sample_count, limits_mean_pressure,
                     limits_spread_pressure);
  write_value_tables(stem("Params_Dis_Perc_"), case_number, sample_count, limits_mean_discharge,
                     limits_spread_discharge);
  write_three_index_table(stem("Params_CoPres_Perc_"), case_number, sample_count,
                          limits_correlation);

  // 7. Quantile classes by element, slot and variant.
  Array3<int32_t> chamber_groups(nc, 5, nv), pipe_groups(np, 1, nv);
  chamber_groups.fill(0);
  for (int32_t v = 1; v <= nv; ++v) {
    for (int32_t c = 1; c <= nc; ++c) {
      chamber_groups(c, 1, v) = groups_mean_pressure(c, v);
      chamber_groups(c, 2, v) = groups_spread_pressure(c, v);
      for (int32_t k = 1; k <= 3; ++k) chamber_groups(c, 2 + k, v) = groups_correlation(c, v, k);
    }
    for (int32_t p = 1; p <= np; ++p) pipe_groups(p, 1, v) = groups_spread_discharge(p, v);
  }

  // 8. The junction shapefiles, 9. the pipe shapefiles.
  NODE_EXPORT_ARGUMENTS arguments;
  arguments.parameter_stats = &chamber_classes;
  arguments.parameter_precisions = &chamber_groups;
  arguments.perc_cl_values = &client_class;
  DYNAMIC_LIST_OF_INTEGER codes;
  codes.init_list_of_integer(1);
  for (int32_t code : {48, 42, 43, 45, 46}) codes.add_to_list_of_integer(code);
  export_nodes_with_attributes(network, 2, codes, numbered("Par_Pressure_"), nullptr, arguments);
  arguments.perc_cl_values = nullptr;
  codes.init_list_of_integer(1);
  for (int32_t code : {44, 47}) codes.add_to_list_of_integer(code);
  export_nodes_with_attributes(network, 2, codes, numbered("Par_CoPres_"), nullptr, arguments);

  Array1<int32_t> selection(1);
  selection(1) = 1;
  export_pipe_values_to_shapefile(network, numbered("Par_Perc_Disc_"), selection, pipe_groups);
  export_pipe_values_to_shapefile(network, numbered("Par_Disc_"), selection, pipe_classes);
}

}  // namespace nolt
