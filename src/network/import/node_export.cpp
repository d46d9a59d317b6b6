#include "network/import/node_export.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <set>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "network/chambers/network_settings.hpp"
#include "network/preparation/chamber_attribute_files.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {

namespace {

// dBASE III keeps a field name in 11 bytes, the last one its terminating zero.
constexpr size_t dbase_name_bytes = 10;

std::string text_of(int32_t value) { return integer_to_text(value); }
std::string real_of(double value) { return double_to_text(value); }
std::string padded(int32_t value) {
  std::string s;
  pad_with_zeros(s, integer_to_text(value), 2);
  return s;
}

// The exchange value of row r of a chamber (0 where it has none).
double exchange_value(const CHAMBER& c, int32_t r) {
  return r <= c.exchange_factor.size() ? c.exchange_factor(r) : 0.0;
}

// A count taken from a real, truncated toward zero: a value that is no number counts nothing,
// and one past 32 bits keeps its sign at the largest count an integer holds.
int32_t truncated_count(double x) { return std::isnan(x) ? 0 : detail::truncate_int32(x); }

// The mean of the first n heads, each term divided by n taken through single precision.
double mean_head(const CHAMBER& c, int32_t n) {
  const double divisor = static_cast<double>(static_cast<float>(n));
  double m = 0.0;
  for (int32_t t = 1; t <= n && t <= c.head.size(); ++t) m += c.head(t) / divisor;
  return m;
}

std::string cell(const DYNAMIC_LIST_OF_CHARACTER& table, int32_t row) {
  return std::string(trim_trailing_blanks(table.cells(row, 1).text));
}

// An array argument that must cover the entry a column reads.
[[noreturn]] void uncovered(int32_t code, int32_t i) {
  stop("export_nodes_with_attributes: the array of column code " + std::to_string(code) +
       " does not cover chamber " + std::to_string(i));
}

template <class A>
auto at1(const A& a, int32_t i, int32_t code) {
  if (i < 1 || i > a.size()) uncovered(code, i);
  return a(i);
}

}  // namespace

void pad_with_zeros(std::string& result, std::string_view text, int32_t width) {
  result = std::string(trim_trailing_blanks(text));
  while (static_cast<int32_t>(result.size()) < width) result = "0" + result;
}

void compute_head_dispersion_levels(const NETWORK_BERNOULLI& network, int32_t last, int32_t first,
                                    int32_t class_count, Array1<int32_t>& levels) {
  const int32_t n = network.used_step_count;
  levels.allocate(std::max(last, 0));
  levels.fill(0);
  std::vector<double> spread(static_cast<size_t>(std::max(last, 0)) + 1, 0.0);
  double dmax = 0.0, dmin = 1e10;
  for (int32_t i = first; i <= last; ++i) {
    const CHAMBER& c = *network.chamber_slots(i);
    const double mean = mean_head(c, n);
    double s = 0.0;
    for (int32_t t = 1; t <= n && t <= c.head.size(); ++t) s += (c.head(t) - mean) * (c.head(t) - mean);
    spread[size_t(i)] = std::sqrt(s);
    dmax = std::max(dmax, spread[size_t(i)]);
    dmin = std::min(dmin, spread[size_t(i)]);
  }
  const double range = dmax - dmin;
  const int32_t classes = std::max(class_count, 1);
  std::vector<double> bound(static_cast<size_t>(classes) + 1);
  for (int32_t k = 1; k <= classes; ++k) {
    const float q = static_cast<float>(k) / static_cast<float>(classes);
    bound[size_t(k)] = dmin + static_cast<double>(q) * range;
  }
  for (int32_t i = first; i <= last; ++i) {
    // A spread above the last bound only by rounding belongs to the last class.
    int32_t level = classes;
    for (int32_t k = 1; k <= classes; ++k) {
      if (bound[size_t(k)] >= spread[size_t(i)]) {
        level = k;
        break;
      }
    }
    levels(i) = level;
  }
}

void classify_nodes_by_client_count(const NETWORK_BERNOULLI& network, std::string_view export_path,
                                    int32_t first, int32_t last, Array1<int32_t>& classes,
                                    int32_t& class_count, Array1<double>& fractions,
                                    const Array1<double>* direct_bounds) {
  if (class_count < 3) class_count = 3;
  const int32_t ncl = class_count;
  // Client count of each chamber: its exchange values, each truncated before it is added.
  std::vector<int32_t> keys, chambers;
  for (int32_t i = first; i <= last; ++i) {
    const CHAMBER& c = *network.chamber_slots(i);
    int64_t n = 0;
    for (int32_t r = 1; r <= c.exchange_name_count; ++r) {
      n += truncated_count(exchange_value(c, r));
    }
    keys.push_back(truncated_count(static_cast<double>(n)));
    chambers.push_back(i);
  }
  // Equal counts take the order this sort leaves them in: the class steps by one per chamber,
  // so that order decides which of them rises.
  const int32_t u = static_cast<int32_t>(keys.size());
  if (u >= 2) quicksort_integers_with_integers(1, u, keys.data(), chambers.data(), u, u);
  std::vector<std::pair<int32_t, int32_t>> counts;  // (count, chamber), in ascending order
  for (int32_t k = 0; k < u; ++k) counts.emplace_back(keys[size_t(k)], chambers[size_t(k)]);
  const int32_t largest = counts.empty() ? 0 : counts.back().first;

  std::vector<int32_t> bounds(static_cast<size_t>(ncl) + 1, 0);
  bounds[1] = 0;
  bounds[2] = std::min(largest, 5);
  classes.allocate(std::max(last, 0));
  classes.fill(1);
  int32_t written = ncl;
  if (largest <= 5) {
    for (const auto& [n, i] : counts) {
      if (n > 0) classes(i) = 2;
    }
    written = 2;
  } else if (direct_bounds != nullptr) {
    int32_t c = 1;
    for (const auto& [n, i] : counts) {
      if (c <= direct_bounds->size() && n > (*direct_bounds)(c)) ++c;
      classes(i) = c;
    }
  } else {
    bounds[size_t(ncl)] = largest;
    if (!fractions.is_allocated() || fractions.size() == 0) {
      fractions.allocate(ncl - 2);
      for (int32_t k = 1; k <= ncl - 2; ++k) {
        fractions(k) = static_cast<double>(static_cast<float>(k)) * 0.2;
      }
    }
    if (fractions.size() < ncl - 3) {
      stop("classify_nodes_by_client_count: " + std::to_string(ncl) + " client classes need " +
           std::to_string(ncl - 3) + " class fractions, " + std::to_string(fractions.size()) +
           " are given");
    }
    const double s = static_cast<double>(static_cast<float>(largest - bounds[2]));
    for (int32_t k = 1; 2 + k < ncl; ++k) {
      bounds[size_t(2 + k)] =
          truncated_count(static_cast<double>(bounds[2]) + std::trunc(s * fractions(k)));
    }
    int32_t c = 1;
    for (const auto& [n, i] : counts) {
      if (bounds[size_t(c)] < n) ++c;
      classes(i) = c;
    }
  }

  std::string lines;
  std::string suffix = "_Bound_Clients.txt";
  if (direct_bounds != nullptr) {
    suffix = "_Bound_Clients_Dir.txt";
    for (int32_t k = 1; k <= direct_bounds->size(); ++k) {
      lines += " " + list_directed_double((*direct_bounds)(k)) + "\n";
    }
    lines += " " + format_integer(largest, 12) + "\n";
  } else {
    for (int32_t k = 1; k <= written; ++k) lines += " " + format_integer(bounds[size_t(k)], 12) + "\n";
  }
  const std::string name = concatenate_texts(export_path, suffix);
  if (!write_whole_file(name, lines)) write_list() << "WARNING: cannot write the file " << name;
}

void prepare_exchange_classes(const NETWORK_BERNOULLI& network, int32_t first, int32_t last,
                              Array1<int32_t>& largest, Array1<std::string>& texts,
                              const DYNAMIC_LIST_OF_CHARACTER* exchange_table,
                              std::optional<int32_t> class_count, std::optional<int32_t> step,
                              Array2<int32_t>& bounds) {
  largest.deallocate();
  texts.deallocate();
  bounds.deallocate();
  if (exchange_table == nullptr || exchange_table->count < 1) return;
  const int32_t rows = exchange_table->count;
  texts.allocate(rows);
  if (!class_count) return;
  const int32_t cc = *class_count;
  bounds.allocate(std::max(cc, 1), rows);
  bounds.fill(0);
  if (cc < 2) return;
  largest.allocate(rows);
  largest.fill(0);
  for (int32_t i = first; i <= last; ++i) {
    const CHAMBER& c = *network.chamber_slots(i);
    for (int32_t r = 1; r <= c.exchange_name_count; ++r) {
      const double x = exchange_value(c, r);
      for (int32_t m = 1; m <= rows; ++m) {
        if (!network_names_match(cell(*exchange_table, m), c.exchange_names(r))) continue;
        if (x > largest(m)) largest(m) = truncated_count(x);
      }
    }
  }
  for (int32_t m = 1; m <= rows; ++m) {
    bounds(1, m) = 3;
    if (step) {
      for (int32_t c = 2; c <= cc - 1; ++c) bounds(c, m) = (c - 1) * *step;
      bounds(cc, m) = largest(m);
    } else {
      for (int32_t c = 2; c <= cc; ++c) bounds(c, m) = c * (largest(m) / cc);
    }
  }
}

void export_nodes_with_attributes(const NETWORK_BERNOULLI& network, int32_t mode,
                                  DYNAMIC_LIST_OF_INTEGER& column_codes,
                                  std::string_view file_stem,
                                  const DYNAMIC_LIST_OF_CHARACTER* special_node_names,
                                  const NODE_EXPORT_ARGUMENTS& a) {
  const std::string base = concatenate_texts(network.directory, file_stem);
  int32_t first = 1, last = 0;
  if (mode == 1) {
    last = network.plain_chamber_count;
  } else if (mode == 2) {
    first = network.plain_chamber_count + network.pressurised_chamber_count + 1;
    last = network.chamber_count;
  }

  // Pre-pass over the codes.
  Array1<int32_t> client_classes, dispersion_levels;
  int32_t coval_count = 0, covar_count = 0, mparam_count = 0, vparam_count = 0;
  int32_t mpaprec_count = 0, vpaprec_count = 0, extra_count = 0;
  for (int32_t p = 1; p <= column_codes.count; ++p) {
    const int32_t code = column_codes.values(p);
    if (code == 5) {
      int32_t count = a.client_class_count;
      Array1<double> fractions;
      if (a.client_class_fractions != nullptr) fractions = *a.client_class_fractions;
      classify_nodes_by_client_count(network, base, first, last, client_classes, count, fractions,
                                     a.client_class_bounds);
    } else if (code == 39) {
      compute_head_dispersion_levels(network, last, first, a.dispersion_class_count,
                                     dispersion_levels);
    } else if (code == 40) {
      coval_count = a.coval_values ? static_cast<int32_t>(a.coval_values->size(1)) : 0;
    } else if (code == 41) {
      covar_count = a.covar_values ? static_cast<int32_t>(a.covar_values->size(1)) : 0;
    } else if (code == 42 && a.parameter_stats) {
      mparam_count = static_cast<int32_t>(a.parameter_stats->size(3));
    } else if (code == 43 && a.parameter_stats) {
      vparam_count = static_cast<int32_t>(a.parameter_stats->size(3));
    } else if (code == 45 && a.parameter_precisions) {
      mpaprec_count = static_cast<int32_t>(a.parameter_precisions->size(3));
    } else if (code == 46 && a.parameter_precisions) {
      vpaprec_count = static_cast<int32_t>(a.parameter_precisions->size(3));
    } else if (code == 47 && a.parameter_precisions) {
      mpaprec_count = vpaprec_count = static_cast<int32_t>(a.parameter_precisions->size(3));
    } else if (code == 48 && !a.perc_cl_values) {
      column_codes.values(p) = 22;
    } else if (code == 49) {
      if (!a.extra_table || !a.extra_names) {
        column_codes.values(p) = -1;
      } else {
        extra_count = static_cast<int32_t>(a.extra_table->size(2));
      }
    }
  }

  Array1<int32_t> exchange_largest;
  Array1<std::string> exchange_texts;
  Array2<int32_t> exchange_bounds;
  prepare_exchange_classes(network, first, last, exchange_largest, exchange_texts,
                           a.exchange_table, a.exchange_class_count, a.exchange_class_step,
                           exchange_bounds);

  std::vector<std::unique_ptr<VERTEX_WITH_VALUES>> points;
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES list;
  list.init_vertex_with_values_list();
  list.increment = 1;
  for (int32_t i = first; i <= last; ++i) {
    const CHAMBER& c = *network.chamber_slots(i);
    auto* vertex = new VERTEX();
    vertex->copy_vertex(c.position);
    auto point = std::make_unique<VERTEX_WITH_VALUES>();
    point->init_vertex_with_values(vertex, true, true);
    list.add_vertex_with_values_to_list(point.get());
    points.push_back(std::move(point));
  }

  struct STUDY_COLUMN {
    int32_t code;
    const char* name;
    const Array1<int32_t>* values;
  };
  const STUDY_COLUMN study_columns[] = {{52, "Canc_Stag", a.canc_stag_values},
                                        {53, "Sensor", a.sensor_values},
                                        {55, "Mean_Err", a.mean_err_values},
                                        {56, "STD_Err", a.std_err_values}};
  const int32_t steps = network.used_step_count;
  for (int32_t i = first; i <= last; ++i) {
    const CHAMBER& c = *network.chamber_slots(i);
    DYNAMIC_LIST_OF_PARAM& v = points[size_t(i - first)]->values(1);
    const auto add = [&](std::string_view name, std::string_view value) {
      v.add_parameter(value, name, std::nullopt, true, 'C');
    };
    int32_t special = 0;
    if (special_node_names != nullptr) {
      for (int32_t r = 1; r <= special_node_names->count; ++r) {
        special += network_names_match(cell(*special_node_names, r), c.name) ? 1 : 0;
      }
    }
    if (mode == 1) {
      add("AsgRsrv", text_of(i));
      continue;
    }
    const double mean = mean_head(c, steps);
    for (int32_t p = 1; p <= column_codes.count; ++p) {
      const int32_t code = column_codes.values(p);
      switch (code) {
        case 5:
          add("Class_CLT", text_of(client_classes(i)));
          break;
        case 6: {
          // No pattern of the chamber's first exchange: the column stays empty.
          std::string value;
          for (int32_t q = 1; q <= network.exchange_count && q <= network.exchange_patterns.size();
               ++q) {
            const TABULAR_VALUES* t = network.exchange_patterns(q);
            if (t != nullptr && c.exchange_name_count >= 1 &&
                network_names_match(t->name, c.exchange_names(1))) {
              value = text_of(q);
            }
          }
          add("Exch", value);
          break;
        }
        case 8: {
          int32_t m = 0, qmax = 0;
          for (int32_t r = 1; r <= c.exchange_name_count; ++r) {
            for (int32_t q = 1;
                 q <= network.exchange_count && q <= network.exchange_patterns.size(); ++q) {
              const TABULAR_VALUES* t = network.exchange_patterns(q);
              if (t != nullptr && network_names_match(t->name, c.exchange_names(r))) {
                ++m;
                qmax = std::max(qmax, q);
              }
            }
          }
          add("MultExc", text_of((m - 1) * network.exchange_count + qmax));
          break;
        }
        case 22: {
          // A value that is no number (a count not known) adds nothing, as in the client count
          // of code 5: once in the sum it would leave the chamber's other meters uncounted.
          double s = 0.0;
          for (int32_t r = 1; r <= c.exchange_name_count; ++r) {
            const double x = exchange_value(c, r);
            if (!std::isnan(x)) s = std::trunc(s + x);
          }
          add("ConsMeters", text_of(truncated_count(s)));
          break;
        }
        case 23:
          add("AsgRsrv", text_of(assigned_reservoir_number(c)));
          break;
        case 34:
          if (a.level_values) add("Level", padded(at1(*a.level_values, i, code)));
          break;
        case 35: {
          std::string value = real_of(mean);
          if (a.mean_head_bounds) {
            value.clear();  // no class bound reaches the mean: the column stays empty
            for (int32_t k = 1; k <= a.mean_head_bounds->size(); ++k) {
              if ((*a.mean_head_bounds)(k) >= mean) {
                value = padded(k);
                break;
              }
            }
          }
          add("Mean_Psr", value);
          break;
        }
        case 36:
          for (int32_t t = 1; t <= steps; ++t) {
            const double h = t <= c.head.size() ? c.head(t) : 0.0;
            std::string value = real_of(h);
            if (a.head_bounds) {
              value.clear();
              for (int32_t k = 1; k <= a.head_bounds->size(1) && t <= a.head_bounds->size(2); ++k) {
                if ((*a.head_bounds)(k, t) >= h) {
                  value = padded(k);
                  break;
                }
              }
            }
            add("Prs_" + text_of(t), value);
          }
          break;
        case 37:
          if (a.exchange_table && exchange_texts.size() > 0) {
            for (int32_t n = 1; n <= exchange_texts.size(); ++n) exchange_texts(n) = "0";
            for (int32_t r = 1; r <= c.exchange_name_count; ++r) {
              const double x = exchange_value(c, r);
              for (int32_t n = 1; n <= exchange_texts.size(); ++n) {
                if (!network_names_match(cell(*a.exchange_table, n), c.exchange_names(r))) continue;
                if (exchange_largest.is_allocated()) {
                  if (std::trunc(x) >= 1.0) {
                    for (int32_t k = 1; k <= *a.exchange_class_count; ++k) {
                      if (exchange_bounds(k, n) >= x) {
                        exchange_texts(n) = text_of(k);
                        break;
                      }
                    }
                  }
                } else {
                  exchange_texts(n) = real_of(x);
                }
              }
            }
            for (int32_t n = 1; n <= exchange_texts.size(); ++n) {
              const bool named = a.exchange_column_names && n <= a.exchange_column_names->count;
              add(named ? cell(*a.exchange_column_names, n) : "Exch_" + text_of(n),
                  exchange_texts(n));
            }
          }
          break;
        case 38:
          if (a.lev_cvr_values) add("Lev_Cvr", text_of(at1(*a.lev_cvr_values, i - a.lev_cvr_offset, code)));
          break;
        case 39:
          add("Lev_ST_Pr", text_of(dispersion_levels(i)));
          break;
        case 40:
          for (int32_t j = 1; j <= coval_count; ++j) {
            if (i > a.coval_values->size(2)) uncovered(code, i);
            add("CoVal_" + text_of(j), real_of((*a.coval_values)(j, i)));
          }
          break;
        case 41:
          for (int32_t j = 1; j <= covar_count; ++j) {
            if (i > a.covar_values->size(2)) uncovered(code, i);
            add("Covar_" + text_of(j), text_of((*a.covar_values)(j, i)));
          }
          break;
        case 42:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47: {
          const bool stats = code <= 44;
          const Array3<int32_t>* table = stats ? a.parameter_stats : a.parameter_precisions;
          if (table == nullptr) break;
          if (i > table->size(1)) uncovered(code, i);
          const auto put = [&](const std::string& name, int32_t k, int32_t j) {
            add(name, text_of((*table)(i, k, j)));
          };
          if (code == 42) {
            for (int32_t j = 1; j <= mparam_count; ++j) put("MParam_" + text_of(j), 1, j);
          } else if (code == 43) {
            for (int32_t j = 1; j <= vparam_count; ++j) put("VParam_" + text_of(j), 2, j);
          } else if (code == 45) {
            for (int32_t j = 1; j <= mpaprec_count; ++j) put("MPaPrec_" + text_of(j), 1, j);
          } else if (code == 46) {
            for (int32_t j = 1; j <= vpaprec_count; ++j) put("VPaPrec_" + text_of(j), 2, j);
          } else {
            // Every variant and every slot from 3 of the array the code reads, whichever other
            // codes the list holds.
            const int32_t js = static_cast<int32_t>(table->size(3));
            const char* prefix = code == 44 ? "CovP_" : "CvPr";
            const int32_t ks = static_cast<int32_t>(table->size(2));
            for (int32_t j = 1; j <= js; ++j) {
              for (int32_t k = 3; k <= ks; ++k) {
                put(concatenate_texts(concatenate_texts(prefix, text_of(k)), "_" + text_of(j)), k, j);
              }
            }
          }
          break;
        }
        case 48:
          add("Perc_Cl", text_of(at1(*a.perc_cl_values, i, code)));
          break;
        case 49:
          for (int32_t j = 1; j <= extra_count && j <= a.extra_names->size(); ++j) {
            if (i > a.extra_table->size(1)) uncovered(code, i);
            add((*a.extra_names)(j), text_of((*a.extra_table)(i, j)));
          }
          break;
        case 50:
          add("Name", c.name);
          break;
        case 54:
          if (a.client_ids) add("CLIENTID", at1(*a.client_ids, i, code));
          break;
        default:
          // The study results given by chamber, one integer column each.
          for (const STUDY_COLUMN& study : study_columns) {
            if (study.code == code && study.values != nullptr) {
              add(study.name, text_of(at1(*study.values, i, code)));
            }
          }
          break;
      }
    }
    if (special_node_names != nullptr) add("SpecNode", text_of(special));
  }

  // Columns whose names a dBASE field cannot hold are left out, from every point alike.
  std::set<std::string> refused;
  for (auto& point : points) {
    DYNAMIC_LIST_OF_PARAM& v = point->values(1);
    DYNAMIC_LIST_OF_PARAM kept;
    kept.init_parameter_list(std::max(v.count, 1));
    for (int32_t k = 1; k <= v.count; ++k) {
      const std::string name(trim_trailing_blanks(v.params(k).name));
      if (name.size() > dbase_name_bytes) {
        if (refused.insert(name).second) {
          write_list() << "WARNING: the column " << name << " is left out of " << base
                       << ".dbf: a dBASE field name holds 10 characters at most";
        }
        continue;
      }
      kept.add_parameter(v.params(k).value, name, std::nullopt, true, 'C');
    }
    if (kept.count != v.count) v = kept;
  }
  export_vertices_with_values_to_shapefile_z(list, base);
}

}  // namespace nolt
