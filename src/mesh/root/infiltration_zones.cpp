#include "mesh/root/infiltration_zones.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/grid_value_files.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/containers/lists.hpp"
#include "core/files/list_record_file.hpp"
#include "core/files/paths.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "mesh/root/mesh_gen.hpp"
#include "vectors/grid/vectors_on_grids.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

constexpr int32_t exchange_type_cells = 4;

// A table row's third index goes along as the abscissa: the grids ignore it when they have the
// two cell indices, and a 1D network takes it as the segment of the skeleton vector (i zone,
// j vector).
double* reference_at_cell(MESH_GEN& model, int32_t kind, int32_t i, int32_t j, int32_t k = 0) {
  return model.get_value_pointer_by_kind(kind, i, j, static_cast<double>(k), 0.0, 0.0);
}

double* reference_at_point(MESH_GEN& model, int32_t kind, const VERTEX& v) {
  return model.get_value_pointer_by_kind(kind, std::nullopt, std::nullopt, v.x, v.y, v.z);
}

// The area of one model cell: the stored cell measure, else dx dy of the model's grid.
double model_cell_area(MESH_GEN& model) {
  if (model.cell_measure > 0.0) return model.cell_measure;
  const HEADER_NOLT_ARRAY h = model.get_mesh_header();
  return h.dx * h.dy;
}

// The area the model attaches to a location: its quantity of kind 3 when it offers one, else
// its cell area.
double area_at(MESH_GEN& model, int32_t i, int32_t j, int32_t k = 0) {
  const double* area = reference_at_cell(model, zone_quantity_area, i, j, k);
  return area != nullptr ? *area : model_cell_area(model);
}

// The model's exchange points of the cells (inside the polygon when one is given).
std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> model_points(MESH_GEN& model, VECTOR* polygon) {
  EXCHANGE_FILTER_COORDINATES filter;
  filter.vector = polygon;
  auto points = model.get_exchange_coordinates(exchange_type_cells, polygon ? &filter : nullptr);
  if (!points) points = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
  return points;
}

void append_points(std::vector<VERTEX>& list, const EXCHANGE_LIST_OF_VERTEX& points) {
  for (int32_t p = 1; p <= points.vertex_count; ++p) list.push_back(points.vertices(p));
}

// The points in their first order, each kept once: a point found through several polygons of
// one zone stands for one cell.
std::vector<VERTEX> points_once(const std::vector<VERTEX>& points) {
  std::vector<VERTEX> once;
  once.reserve(points.size());
  std::set<std::array<double, 3>> seen;
  for (const VERTEX& p : points) {
    if (seen.insert({p.x, p.y, p.z}).second) once.push_back(p);
  }
  return once;
}

// The area of every cell of the grid inside the polygon (0 outside), the grid cleared first.
void cover_cells(NOLT_REAL_2D& grid, VECTOR& polygon) {
  grid.find_cells_in_vector_real_2d(polygon, 0.0, 0.0, std::nullopt, true, true, true);
}

// Calls f(i, j, covered) for the cells of a zone-index array on another grid (header `grid`,
// coverage on it) that the square of the model cell around v overlaps, columns outer and rows
// inner, with the part of each that the square covers. The one index cell whose centre lies at
// or before the point would give a model cell smaller than an index cell to the zone beside
// its own, or to none, and would leave out the further index cells that a larger model cell
// covers: their zones' water would be lost. An index cell the square only touches is left out.
// The counting of the zones' cells and their linking both go through here, so that they agree.
template <class F>
void for_each_covered_index_cell(const VERTEX& v, const HEADER_NOLT_ARRAY& model_grid,
                                 const HEADER_NOLT_ARRAY& grid, NOLT_REAL_2D& coverage, F&& f) {
  const auto square = make_cell_outline_around_vertex(v, model_grid);
  if (!square) return;
  cover_cells(coverage, *square);
  const double hx = 0.5 * model_grid.dx, hy = 0.5 * model_grid.dy;
  const int32_t i1 = std::max(1, coordinate_to_index(v.x - hx, grid.origx, grid.dx));
  const int32_t i2 = std::min(grid.nbx, coordinate_to_index(v.x + hx, grid.origx, grid.dx));
  const int32_t j1 = std::max(1, coordinate_to_index(v.y - hy, grid.origy, grid.dy));
  const int32_t j2 = std::min(grid.nby, coordinate_to_index(v.y + hy, grid.origy, grid.dy));
  for (int32_t i = i1; i <= i2; ++i) {
    for (int32_t j = j1; j <= j2; ++j) {
      const double covered = coverage.values(i, j);
      if (covered > 0.0) f(i, j, covered);
    }
  }
}

// A zone number above the zones the series declare would leave its cells in no zone, their
// infiltration lost without a word: `where` names the file, the record and the cell.
[[noreturn]] void stop_on_zone_above_count(MESH_GEN& model, const std::string& where, int32_t zone,
                                           int32_t count, const std::string& of) {
  stop("Problem in infiltration zones : max index > nb zones: " + where + " the zone number " +
           std::to_string(zone) + ", above the " + std::to_string(count) + " zones " + of,
       &model.log);
}

}  // namespace

void require_count(std::string_view path, std::string_view what, int32_t count,
                   int32_t values_per_record) {
  if (count < 0) {
    stop("Error reading the file " + std::string(path) + ": its " + std::string(what) + " " +
         std::to_string(count) + " is below 0");
  }
  check_record_count(path, count, values_per_record);
}

namespace {

void split_linear_index(int32_t k, int32_t n, int32_t& i, int32_t& j) {
  i = n > 0 ? k % n : k;
  if (i == 0) i = n;
  j = n > 0 ? (k - i) / n + 1 : 1;
}

}  // namespace

namespace {

// Within 1e-10 of a whole number of cells, of either sign.
bool whole_cells(double offset, double d) {
  const double r = std::fmod(offset, d);
  return std::abs(r) <= 1e-10 || std::abs(r) >= std::abs(d) - 1e-10;
}

}  // namespace

GRID_MATCH match_grid(const NOLT_ARRAY& grid, const HEADER_NOLT_ARRAY& model) {
  GRID_MATCH m;
  if (grid.dx != model.dx || grid.dy != model.dy) return m;
  const double ox = model.origx - grid.origx;
  const double oy = model.origy - grid.origy;
  if (!(ox == 0.0 && oy == 0.0) && !(whole_cells(ox, model.dx) && whole_cells(oy, model.dy))) {
    return m;
  }
  m.same = true;
  // A shift beyond 2^30 cells puts the grid beside any model; kept there, it cannot overflow.
  const auto cells = [](double offset) {
    return static_cast<int32_t>(std::lround(std::clamp(offset, -1073741824.0, 1073741824.0)));
  };
  m.shift_i = cells(-ox / model.dx);
  m.shift_j = cells(-oy / model.dy);
  return m;
}

void read_zone_number_grid(NOLT_INTEGER_2D& grid, std::string_view name) {
  grid.file_name = std::string(name);
  grid.read_header();
  // The zone numbers are placed on the model's cells by the grid's own cells.
  require_grid_geometry(grid.get_header(), name);
  if (grid.storage_type == 1) {
    NOLT_REAL_2D reals;
    reals.read_array(name);
    grid.allocate_integer_2d();
    for (int32_t j = 1; j <= grid.nby; ++j) {
      for (int32_t i = 1; i <= grid.nbx; ++i) {
        const float v = reals.values(i, j);
        // Both bounds are 2^31 in single precision: what passes rounds to a 32-bit integer.
        if (!(v > -2147483647.5f && v < 2147483647.5f)) {
          stop("The zone-number grid " + std::string(name) + " gives cell (" + std::to_string(i) +
               ", " + std::to_string(j) + ") the value " + format_shortest(v) +
               ": a zone number must be a finite number within the 32-bit integers");
        }
        grid.values(i, j) = static_cast<int32_t>(std::lround(v));
      }
    }
  } else {
    grid.read_binary_integer_2d();
  }
}

namespace {

// The most values a text file can hold: a digit and a separator each.
int64_t file_value_room(std::string_view path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(std::filesystem::path(std::string(path)), error);
  return error ? 0 : static_cast<int64_t>(size) / 2 + 1;
}

}  // namespace

void check_record_count(std::string_view path, int64_t count, int32_t values_per_record) {
  const int64_t room = file_value_room(path);
  if (count > 0 && count * std::max(values_per_record, 1) > room) {
    stop("Error reading the file " + std::string(path) + ": it holds fewer values than its count " +
         std::to_string(count) + " announces");
  }
}

namespace {

// The zone's value is interpolated between the rows by their times and held at the first row's
// value before it and at the last row's after it: a time or value that is no finite number, or a
// time that goes back, gives the cells no value, and so do rows all of one time, which the
// lookup cannot place. Two rows of one time, inside the series or at either end, are a step of
// the value, and are kept.
void check_zone_series(const INFILTRATION_ZONE& zone, const std::string& file_name) {
  const int32_t row_count = zone.row_count;
  const int32_t zone_number = zone.zone_number;
  const auto& values = zone.values;
  const int32_t columns = std::min(zone.column_count, 2);
  for (int32_t r = 1; r <= row_count; ++r) {
    for (int32_t c = 1; c <= columns; ++c) {
      if (std::isfinite(values(r, c))) continue;
      stop("The series file " + file_name + " of infiltration zone " + std::to_string(zone_number) +
           " gives at row " + std::to_string(r) + " the " + (c == 1 ? "time " : "value ") +
           format_shortest(values(r, c)) + ", which is no finite number");
    }
    if (r == 1 || columns < 1) continue;
    if (values(r, 1) < values(r - 1, 1)) {
      stop("The series file " + file_name + " of infiltration zone " + std::to_string(zone_number) +
           " gives at row " + std::to_string(r) + " the time " + format_shortest(values(r, 1)) +
           ", which goes back before the time " + format_shortest(values(r - 1, 1)) + " of the row before");
    }
    if (r == row_count && values(r, 1) == values(1, 1)) {
      stop("The series file " + file_name + " of infiltration zone " + std::to_string(zone_number) +
           " gives at row " + std::to_string(r) + " the time " + format_shortest(values(r, 1)) +
           ", the time of every row before, where a series of more than one row needs two times");
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// INFILTRATION_ZONE

void INFILTRATION_ZONE::init_infiltration_zone() {
  init_tabular_values();
  column_count = 2;
  nb_cells = 0;
  cell_values.deallocate();
  cell_weights.deallocate();
  zone_area = 0.0;
  evaluation_type = 1;
  averaging_window = 0.0;
  total_over_zone = true;
  weighted = true;
  zone_number = 0;
  start_value_ = std::make_unique<double>(0.0);
  end_value_ = std::make_unique<double>(0.0);
  discharge_start = start_value_.get();
  discharge_end = end_value_.get();
  discharge_current = nullptr;
}

void INFILTRATION_ZONE::read_zone_hydrogram(std::string_view name) {
  this->name = std::string(trim_blanks(name));
  const std::string folder = model ? std::string(trim_blanks(model->directory)) : std::string();
  file_name = is_absolute_path(name) || folder.empty() ? clean_text(name) : join_path(folder, name);
  if (file_name.find(".hyeto") != std::string::npos) {
    evaluation_type = 0;
    total_over_zone = false;
  } else if (file_name.find(".evol") != std::string::npos) {
    evaluation_type = 0;
    weighted = false;
  }
  read_tabular_values();
  check_zone_series(*this, file_name);
}

void INFILTRATION_ZONE::set_zone_hydrogram(const TABULAR_VALUES& table,
                                           std::optional<int32_t> evaluation,
                                           std::optional<bool> total) {
  const std::string prefix = model ? std::string(trim_blanks(model->simulation_path)) : "";
  file_name = prefix + std::to_string(zone_number) + ".txt";
  copy_tabular_values(table);
  if (evaluation) evaluation_type = *evaluation;
  if (total) total_over_zone = *total;
}

void INFILTRATION_ZONE::bind_zone_discharge(double* variable) {
  if (variable == nullptr) stop("Infiltration zone " + name + " bound to no variable");
  evaluation_type = -1;
  start_value_.reset();
  end_value_.reset();
  discharge_start = variable;
  discharge_end = variable;
}

void INFILTRATION_ZONE::allocate_zone_cells(int32_t n) {
  n = std::max(n, 0);
  if (n != nb_cells || cell_values.size() != n) {
    cell_values.allocate(n);
    cell_weights.allocate(n);
  }
  for (int32_t k = 1; k <= n; ++k) {
    cell_values(k) = nullptr;
    cell_weights(k) = 0.0;
  }
  nb_cells = n;
}

void INFILTRATION_ZONE::link_entry(int32_t k, double* reference, double weight) {
  if (k > cell_values.size()) {
    // The overlap and polygon forms may make more links than the geometry counted.
    Array1<double*> values(std::max<int64_t>(k, 2 * cell_values.size()));
    Array1<double> weights(values.size());
    for (int64_t e = 1; e <= values.size(); ++e) {
      values(e) = e <= cell_values.size() ? cell_values(e) : nullptr;
      weights(e) = e <= cell_weights.size() ? cell_weights(e) : 0.0;
    }
    cell_values = std::move(values);
    cell_weights = std::move(weights);
  }
  cell_values(k) = reference;
  cell_weights(k) = weight;
  nb_cells = std::max(nb_cells, k);
}

void INFILTRATION_ZONE::link_zone_cells_from_table(const Array2<int32_t>& table,
                                                   int32_t value_kind) {
  for (int32_t k = 1; k <= cell_weights.size(); ++k) cell_weights(k) = 1.0;
  const int64_t rows = table.size(1);
  const bool with_zone = table.size(2) >= 4;
  int32_t k = 0;
  for (int64_t r = 1; r <= rows; ++r) {
    if (with_zone && table(r, 4) != zone_number) continue;
    ++k;
    link_entry(k, reference_at_cell(*model, value_kind, table(r, 1), table(r, 2), table(r, 3)), 1.0);
    zone_area += area_at(*model, table(r, 1), table(r, 2), table(r, 3));
  }
  if (total_over_zone && zone_area != 0.0) {
    for (int32_t e = 1; e <= nb_cells; ++e) cell_weights(e) /= zone_area;
  }
}

void INFILTRATION_ZONE::collect_zone_cell_references(const Array2<int32_t>& table,
                                                     Array1<double*>& references,
                                                     int32_t value_kind) {
  const int64_t rows = table.size(1);
  const bool with_zone = table.size(2) >= 4;
  int32_t n = 0;
  for (int64_t r = 1; r <= rows; ++r) n += !with_zone || table(r, 4) == zone_number ? 1 : 0;
  references.allocate(n);
  int32_t k = 0;
  for (int64_t r = 1; r <= rows; ++r) {
    if (with_zone && table(r, 4) != zone_number) continue;
    references(++k) = reference_at_cell(*model, value_kind, table(r, 1), table(r, 2), table(r, 3));
  }
}

void INFILTRATION_ZONE::register_zone_cells_on_model(const DYNAMIC_LIST_OF_INTEGER& patch,
                                                     GEOMETRY_INFILTRATION_ZONE& geometry) {
  const GRID_MATCH m = match_grid(*geometry.zone_index_array, model->get_mesh_header());
  for (int32_t c = 1; c <= patch.count; ++c) {
    int32_t i = 0;
    int32_t j = 0;
    split_linear_index(patch.values(c), patch.row_length, i, j);
    const int32_t im = i + m.shift_i;
    const int32_t jm = j + m.shift_j;
    link_entry(c, reference_at_cell(*model, geometry.value_kind, im, jm),
               geometry.weight_factor(im, jm));
  }
  compute_zone_cell_weights();
}

void INFILTRATION_ZONE::add_patch_to_zone(std::span<const VERTEX> points,
                                          GEOMETRY_INFILTRATION_ZONE& geometry) {
  const HEADER_NOLT_ARRAY h = model->get_mesh_header();
  NOLT_REAL_2D& coverage = *geometry.coverage;
  zone_area = 0.0;
  const auto cell_of = [&](const VERTEX& v, int32_t& i, int32_t& j) {
    i = coordinate_to_index(v.x, h.origx, h.dx);
    j = coordinate_to_index(v.y, h.origy, h.dy);
    return i >= 1 && j >= 1 && i <= coverage.nbx && j <= coverage.nby;
  };
  int32_t k = 0;
  for (const VERTEX& v : points) {
    link_entry(++k, reference_at_point(*model, geometry.value_kind, v), 0.0);
    int32_t i = 0;
    int32_t j = 0;
    if (cell_of(v, i, j)) zone_area += coverage.values(i, j);
  }
  k = 0;
  for (const VERTEX& v : points) {
    ++k;
    int32_t i = 0;
    int32_t j = 0;
    double c = 0.0;
    if (cell_of(v, i, j)) {
      c = coverage.values(i, j);
      coverage.values(i, j) = 0.0f;  // a cell counts for one point only
    }
    double w = zone_area != 0.0 ? c / zone_area : 0.0;
    if (cell_of(v, i, j)) w *= geometry.weight_factor(i, j);
    cell_weights(k) = w;
  }
  const double n = static_cast<double>(points.size());
  for (int32_t e = 1; e <= nb_cells; ++e) cell_weights(e) *= n;
  compute_zone_cell_weights();
}

void INFILTRATION_ZONE::compute_zone_cell_weights() {
  const double n = nb_cells;
  if (!weighted) {
    for (int32_t e = 1; e <= nb_cells; ++e) cell_weights(e) = 1.0;
    return;
  }
  if (nb_cells < 1 || model == nullptr) return;
  const double a = model_cell_area(*model);
  const double divisor = total_over_zone ? n * a : (zone_area != 0.0 ? n * a / zone_area : 0.0);
  if (divisor == 0.0) return;
  for (int32_t e = 1; e <= nb_cells; ++e) cell_weights(e) /= divisor;
}

void INFILTRATION_ZONE::update_zone_discharge() {
  if (model == nullptr) return;
  const double t = model->current_time;
  const double dt = model->time_step;
  const auto value_at = [&](double x) {
    if (evaluation_type == 1) {
      // Past its last row a zone keeps the series' last value: carried on along the last two
      // rows, a hydrograph that falls to 0 at its end would withdraw water it never gave.
      if (row_count >= 2 && x > max_abscissa) {
        interpolate_tabular_values(x, false, true);
      } else if (row_count >= 2 && x < min_abscissa) {
        // Before its first row it keeps the first row's value, for the same reason with a
        // hydrograph rising from 0. The row is set here: a regular table's lookup interpolates
        // its first interval down to one step below the first row, even with that row held.
        interpolate_tabular_values(x, true, false);
        if (range_status != tabular_out_of_range) {
          set_row_from(1);
          row(abscissa_column) = x;
        }
      } else {
        interpolate_series_at_time(*this, x);
      }
    } else {
      average_tabular_values_over_window(x, std::nullopt, averaging_window);
    }
    return row.size() >= 2 ? row(2) : 0.0;
  };
  if (evaluation_type != 0 && evaluation_type != 1) return;
  if (row_count < 1 || values.size() == 0) return;
  *discharge_start = value_at(t);
  *discharge_end = value_at(t + dt);
}

void INFILTRATION_ZONE::clear_zone_cell_values() {
  double* const* refs = cell_values.data();
  for (int32_t e = 0; e < nb_cells; ++e) {
    if (refs[e] != nullptr) *refs[e] = 0.0;
  }
}

void INFILTRATION_ZONE::distribute_zone_discharge() {
  if (discharge_current == nullptr) return;
  const double q = *discharge_current;
  double* const* refs = cell_values.data();
  const double* w = cell_weights.data();
  for (int32_t e = 0; e < nb_cells; ++e) {
    if (refs[e] != nullptr) *refs[e] += w[e] * q;
  }
}

// ---------------------------------------------------------------------------------------------
// INFILTRATION_ZONES

INFILTRATION_ZONES::~INFILTRATION_ZONES() { finalize_infiltration_zones(); }

void INFILTRATION_ZONES::finalize_infiltration_zones() {
  zones.deallocate();
  nb_zones = 0;
  model = nullptr;
}

void INFILTRATION_ZONES::allocate_infiltration_zones(int32_t n) {
  if (zones.size() == 0 || nb_zones != n) {
    zones.deallocate();
    nb_zones = n;
    zones.allocate(std::max(n, 0));
  }
  for (int32_t i = 1; i <= n; ++i) {
    INFILTRATION_ZONE& z = zones(i);
    z.init_infiltration_zone();
    z.zone_number = i;
    z.model = model;
  }
}

void INFILTRATION_ZONES::read_infiltration_zones(std::string_view series_file,
                                                 std::string_view geometry_file, MESH_GEN& owner,
                                                 int8_t value_kind,
                                                 std::optional<std::string_view> weight_file,
                                                 std::optional<std::string_view> divisor_file,
                                                 std::optional<int32_t> geometry_kind) {
  model = &owner;
  int32_t n = 0;
  const std::string series = clean_text(series_file);
  if (to_lower_case(trim_blanks(get_file_extension(series_file))) == ".fil") {
    ListRecordFile file(series);
    file.read({&n});
    if (n == 0) return;
    int32_t records = 0;
    double t = 0.0;
    while (file.try_read({&t})) ++records;
    // The zones' values stand on the data records, one per zone on each: a count record alone
    // gives that many zones with empty series, which only the geometry then names. A count
    // that neither file could hold (a value takes two bytes at least) names zones of nothing.
    if (records > 0 || n < 0) {
      require_count(series, "zone count", n);
    } else if (n > file_value_room(series) &&
               n > file_value_room(clean_text(geometry_file))) {
      stop("Error reading the file " + series + ": it holds no data record, and neither it nor "
           "the geometry file " + clean_text(geometry_file) + " could name its zone count " +
           std::to_string(n));
    }
    try {
      allocate_infiltration_zones(n);
    } catch (const std::bad_alloc&) {
      nb_zones = 0;
      stop("Error reading the file " + series + ": there is no room for its zone count " +
           std::to_string(n));
    }
    if (records > 0) {
      for (int32_t j = 1; j <= n; ++j) zones(j).allocate_tabular_values(records, 2);
      file.rewind();
      file.read({&n});
      std::vector<double> record(static_cast<size_t>(std::max(n, 0)) + 1);
      // Every time and zone value must be given: a blank one would keep the record before's.
      const auto field = [](int64_t k) {
        return k == 1 ? std::string("the time") : "the value of zone " + std::to_string(k - 1);
      };
      for (int32_t r = 1; r <= records; ++r) {
        file.read_given_values(record.data(), n + 1, field);
        for (int32_t j = 1; j <= n; ++j) {
          zones(j).append_value_to_tabular_column(record[0], 1);
          zones(j).append_value_to_tabular_column(record[static_cast<size_t>(j)], 2);
        }
      }
      for (int32_t j = 1; j <= n; ++j) {
        check_zone_series(zones(j), series);
        zones(j).select_tabular_abscissa_column(1, true);
      }
    } else {
      // Zones kept from an earlier reading of the same count still hold its rows: a count
      // alone leaves their series empty, as it does new zones'.
      for (int32_t j = 1; j <= n; ++j) free_tabular_values_storage(zones(j));
    }
  } else {
    ListRecordFile file(series);
    file.read({&n});
    if (n == 0) return;
    require_count(series, "zone count", n);
    allocate_infiltration_zones(n);
    for (int32_t i = 1; i <= nb_zones; ++i) {
      std::string name;
      file.read({&name});
      zones(i).read_zone_hydrogram(name);
    }
  }
  GEOMETRY_INFILTRATION_ZONE geometry;
  geometry.geometry_file_name = std::string(geometry_file);
  if (weight_file) geometry.weight_file_name = std::string(*weight_file);
  if (divisor_file) geometry.divisor_file_name = std::string(*divisor_file);
  geometry.value_kind = value_kind;
  geometry.geometry_kind = geometry_kind.value_or(zone_geometry_index_array);
  geometry.nb_zones_declared = n;
  geometry.find_zone_cells(*this);
  geometry.free_infiltration_geometry();
}

int32_t zone_of_discharge_without_cells(const INFILTRATION_ZONES& zones) {
  for (int32_t z = 1; z <= std::min<int64_t>(zones.nb_zones, zones.zones.size()); ++z) {
    const INFILTRATION_ZONE& zone = zones.zones(z);
    // A zone whose cells all lie where the model has no quantity (outside its computed cells)
    // takes none either: distribution skips every one of them.
    const int64_t cells = std::min<int64_t>(zone.nb_cells, zone.cell_values.size());
    bool linked = false;
    for (int64_t e = 1; e <= cells && !linked; ++e) linked = zone.cell_values(e) != nullptr;
    if (linked || !zone.values.is_allocated() || zone.values.size(2) < 2) continue;
    for (int64_t r = 1; r <= std::min<int64_t>(zone.row_count, zone.values.size(1)); ++r)
      if (zone.values(r, 2) != 0.0) return z;
  }
  return 0;
}

void require_zones_with_cells(const INFILTRATION_ZONES& zones, std::string_view geometry_file,
                              std::string_view series_file) {
  const int32_t z = zone_of_discharge_without_cells(zones);
  if (z == 0) return;
  stop("Error in the file " + std::string(geometry_file) +
           " : no cell of the model takes the infiltration zone " + std::to_string(z) + " of " +
           std::string(series_file) + ", whose discharge would enter no cell",
       zones.model != nullptr ? &zones.model->log : nullptr);
}

void INFILTRATION_ZONES::create_infiltration_zone_from_vectors(double q, ZONES& polygons,
                                                               MESH_GEN& owner,
                                                               int32_t value_kind) {
  model = &owner;
  zones.deallocate();
  nb_zones = 0;
  allocate_infiltration_zones(1);
  INFILTRATION_ZONE& zone = zones(1);
  zone.allocate_tabular_values(2, 2);
  zone.values(1, 1) = 0.0;
  zone.values(1, 2) = q;
  zone.values(2, 1) = 999999999.0;
  zone.values(2, 2) = q;
  zone.min_abscissa = 0.0;
  zone.max_abscissa = 999999999.0;
  const HEADER_NOLT_ARRAY h = owner.get_mesh_header();
  const double a = h.dx * h.dy;
  NOLT_REAL_2D coverage;
  coverage.init_from_header_real_2d(h);
  std::vector<VERTEX> points;
  std::vector<double> areas;
  if (polygons.zones.count >= 1) {
    ZONE& first = polygons.zones.zone(1);
    for (int32_t v = 1; v <= first.vectors.count; ++v) {
      VECTOR& polygon = first.vectors.vector(v);
      const auto found = model_points(owner, &polygon);
      cover_cells(coverage, polygon);
      // Each vector's covered areas are read for its own points before the next vector.
      for (int32_t p = 1; p <= found->vertex_count; ++p) {
        const VERTEX& point = found->vertices(p);
        const int32_t i = coordinate_to_index(point.x, h.origx, h.dx);
        const int32_t j = coordinate_to_index(point.y, h.origy, h.dy);
        double covered = 0.0;
        if (i >= 1 && j >= 1 && i <= coverage.nbx && j <= coverage.nby) {
          covered = coverage.values(i, j);
          coverage.values(i, j) = 0.0f;
        }
        points.push_back(point);
        areas.push_back(covered);
      }
    }
  }
  const int32_t n = static_cast<int32_t>(points.size());
  zone.allocate_zone_cells(n);
  for (int32_t p = 1; p <= n; ++p) {
    zone.cell_values(p) = reference_at_point(owner, value_kind, points[static_cast<size_t>(p - 1)]);
    zone.zone_area += areas[static_cast<size_t>(p - 1)];
    zone.cell_weights(p) = a != 0.0 ? areas[static_cast<size_t>(p - 1)] / a : 0.0;
  }
  const double s = model_cell_area(owner);
  if (n >= 1 && s != 0.0) {
    for (int32_t p = 1; p <= n; ++p) zone.cell_weights(p) /= n * s;
  }
}

void INFILTRATION_ZONES::read_infiltration_hydrographs(std::string_view hydrograph_list,
                                                       std::string_view cell_list,
                                                       MESH_GEN& owner, int8_t value_kind) {
  zones.deallocate();
  nb_zones = 0;
  int32_t n = 0;
  {
    ListRecordFile file(trim_blanks(hydrograph_list));
    file.read({&n});
    require_count(file.name(), "zone count", n);
    nb_zones = n;
    zones.allocate(std::max(n, 0));
    for (int32_t j = 1; j <= n; ++j) {
      INFILTRATION_ZONE& zone = zones(j);
      std::string name;
      file.read({&name});
      zone.model = &owner;
      zone.init_infiltration_zone();
      zone.zone_number = j;
      zone.file_name = name;
      if (name.find(".hyeto") != std::string::npos) {
        zone.evaluation_type = 0;
        zone.total_over_zone = false;
      }
      zone.read_tabular_values();
      check_zone_series(zone, name);
    }
  }
  struct RECORD {
    int32_t i = 0, j = 0, k = 0;
    int32_t zone = 0;
  };
  std::vector<RECORD> records;
  const std::string cells = std::string(trim_blanks(cell_list));
  const auto where = [&](int64_t r, const RECORD& rec) {
    return "record " + std::to_string(r + 1) + " of the cell list " + cells + " gives cell (" +
           std::to_string(rec.i) + ", " + std::to_string(rec.j) + ", " + std::to_string(rec.k) +
           ")";
  };
  {
    ListRecordFile file(cells);
    int32_t m = 0;
    file.read({&m});
    require_count(file.name(), "record count", m, 4);
    for (int32_t r = 1; r <= m; ++r) {
      RECORD rec;
      double z = 0.0;
      file.read({&rec.i, &rec.j, &rec.k, &z});
      // A zone number that is no number names no zone, and no cell can go without one.
      if (std::isnan(z)) {
        stop("Problem in infiltration zones : " + where(r, rec) + " the zone number " +
                 format_shortest(z) + ", which is no number",
             &owner.log);
      }
      // A zone number beyond the integers is beyond every zone.
      rec.zone = detail::truncate_int32(z);
      records.push_back(rec);
    }
  }
  const std::string of = "of " + std::string(trim_blanks(hydrograph_list));
  std::vector<int32_t> counts(static_cast<size_t>(std::max(n, 0)) + 1, 0);
  for (size_t r = 0; r < records.size(); ++r) {
    const RECORD& rec = records[r];
    if (rec.zone > n) stop_on_zone_above_count(owner, where(int64_t(r) + 1, rec), rec.zone, n, of);
    if (rec.zone >= 1) ++counts[static_cast<size_t>(rec.zone)];
  }
  for (int32_t z = 1; z <= n; ++z) zones(z).allocate_zone_cells(counts[static_cast<size_t>(z)]);
  std::vector<int32_t> filled(counts.size(), 0);
  for (const RECORD& r : records) {
    if (r.zone < 1 || r.zone > n) continue;
    INFILTRATION_ZONE& zone = zones(r.zone);
    const int32_t k = ++filled[static_cast<size_t>(r.zone)];
    zone.cell_values(k) = reference_at_cell(owner, value_kind, r.i, r.j, r.k);
    if (zone.cell_values(k) == nullptr) {
      // The zone's area would count a cell that receives none of its water.
      stop("Problem in infiltration zones : " +
               where(&r - records.data() + 1, r) + ", which holds no quantity of kind " +
               std::to_string(value_kind) + " of the model, for zone " + std::to_string(r.zone),
           &owner.log);
    }
    zone.zone_area += area_at(owner, r.i, r.j, r.k);
    zone.cell_weights(k) = 1.0;
  }
  for (int32_t z = 1; z <= n; ++z) {
    INFILTRATION_ZONE& zone = zones(z);
    // A zone whose area stays 0 keeps its weights.
    if (!zone.total_over_zone || zone.zone_area == 0.0) continue;
    for (int32_t e = 1; e <= zone.nb_cells; ++e) zone.cell_weights(e) /= zone.zone_area;
  }
}

void INFILTRATION_ZONES::update_infiltration_discharges() {
  for (int32_t z = 1; z <= nb_zones; ++z) zones(z).update_zone_discharge();
}

void INFILTRATION_ZONES::distribute_infiltration_to_cells(int8_t which) {
  for (int32_t z = 1; z <= nb_zones; ++z) zones(z).clear_zone_cell_values();
  if (which != 1 && which != 2) return;
  for (int32_t z = 1; z <= nb_zones; ++z) {
    INFILTRATION_ZONE& zone = zones(z);
    zone.discharge_current = which == 1 ? zone.discharge_start : zone.discharge_end;
    zone.distribute_zone_discharge();
  }
}

// ---------------------------------------------------------------------------------------------
// GEOMETRY_INFILTRATION_ZONE

GEOMETRY_INFILTRATION_ZONE::GEOMETRY_INFILTRATION_ZONE() = default;
GEOMETRY_INFILTRATION_ZONE::~GEOMETRY_INFILTRATION_ZONE() = default;

MESH_GEN& GEOMETRY_INFILTRATION_ZONE::owner() const {
  if (zones == nullptr || zones->model == nullptr) {
    stop("An infiltration zone geometry is used without its zone set and model");
  }
  return *zones->model;
}

double GEOMETRY_INFILTRATION_ZONE::weight_factor(int32_t i, int32_t j) const {
  double w = 1.0;
  if (has_weight_array && weight_array && i >= 1 && j >= 1 && i <= weight_array->nbx &&
      j <= weight_array->nby) {
    w *= static_cast<double>(weight_array->values(i, j));
  }
  if (has_divisor_array && divisor_array && i >= 1 && j >= 1 && i <= divisor_array->nbx &&
      j <= divisor_array->nby) {
    w /= divisor_array->values(i, j);
  }
  return w;
}

void GEOMETRY_INFILTRATION_ZONE::free_infiltration_geometry() {
  weight_array.reset();
  divisor_array.reset();
  coverage.reset();
  cell_table.deallocate();
  zone_index_array.reset();
  zone_polygons.reset();
  zone_cell_counts.deallocate();
  zones = nullptr;
}

void GEOMETRY_INFILTRATION_ZONE::read_infiltration_geometry() {
  if (!trim_blanks(weight_file_name).empty()) {
    has_weight_array = true;
    if (!weight_array) weight_array = std::make_unique<NOLT_REAL_2D>();
    weight_array->read_array(clean_text(weight_file_name));
    require_grid_geometry(weight_array->get_header(), clean_text(weight_file_name));
  }
  if (!trim_blanks(divisor_file_name).empty()) {
    has_divisor_array = true;
    if (!divisor_array) divisor_array = std::make_unique<NOLT_DOUBLE_2D>();
    divisor_array->read_array(clean_text(divisor_file_name));
    require_grid_geometry(divisor_array->get_header(), clean_text(divisor_file_name));
  }
  if (trim_blanks(geometry_file_name).empty()) return;
  const std::string name = clean_text(geometry_file_name);
  switch (geometry_kind) {
    case zone_geometry_cell_table: {
      ListRecordFile file(name);
      int32_t m = 0;
      file.read({&m});
      // A count below 0 would read as a table of no rows, and its zones would take no cell.
      require_count(name, "record count", m, 4);
      cell_table.allocate(m, 4);
      for (int32_t r = 1; r <= m; ++r) {
        file.read({&cell_table(r, 1), &cell_table(r, 2), &cell_table(r, 3), &cell_table(r, 4)});
      }
      break;
    }
    case zone_geometry_index_array: {
      zone_index_array = std::make_unique<NOLT_INTEGER_2D>();
      const HEADER_NOLT_ARRAY h = owner().get_mesh_header();
      read_zone_number_grid(*zone_index_array, name);
      // The index array lies on the model's grid when it has the model's cell sizes and its
      // origin is a whole number of cells away (of either sign); its cells are then the model's
      // cells at the same place.
      same_grid = zone_index_array->dx == h.dx && zone_index_array->dy == h.dy;
      same_origin = zone_index_array->origx == h.origx && zone_index_array->origy == h.origy;
      if (!same_origin && same_grid) {
        same_grid = match_grid(*zone_index_array, h).same;
      }
      break;
    }
    case zone_geometry_polygons: {
      zone_polygons = std::make_unique<ZONES>();
      const HEADER_NOLT_ARRAY h = owner().get_mesh_header();
      zone_polygons->read_zones_file(name, h.translx, h.transly);
      break;
    }
    default:
      break;
  }
}

void GEOMETRY_INFILTRATION_ZONE::count_zone_cells_by_geometry() {
  MESH_GEN& model = owner();
  const int32_t entries = std::max(zones->nb_zones, 0);
  zone_cell_counts.allocate(entries);
  for (int32_t z = 1; z <= entries; ++z) zone_cell_counts(z) = 0;
  const auto too_many = [&] {
    model.log.write_stop_block("Problem in infiltration zones : max index > nb zones");
  };
  // A cell of the zone-number grid beyond the declared zones would belong to no zone, its
  // infiltration lost without a word.
  const auto stop_on_zone_number = [&](int32_t i, int32_t j, int32_t z) {
    stop_on_zone_above_count(model,
                             "the grid " + clean_text(geometry_file_name) + " gives cell (" +
                                 std::to_string(i) + ", " + std::to_string(j) + ")",
                             z, nb_zones_declared, "declared");
  };
  switch (geometry_kind) {
    case zone_geometry_cell_table: {
      min_zone_index = std::numeric_limits<int32_t>::max();
      max_zone_index = std::numeric_limits<int32_t>::min();
      for (int64_t r = 1; r <= cell_table.size(1); ++r) {
        const int32_t z = cell_table(r, 4);
        min_zone_index = std::min(min_zone_index, z);
        max_zone_index = std::max(max_zone_index, z);
        // A row beyond the declared zones would leave its cell in no zone.
        if (z > nb_zones_declared) {
          const std::string file = clean_text(geometry_file_name);
          stop_on_zone_above_count(
              model,
              "record " + std::to_string(r + 1) + " of the cell table " +
                  (file.empty() ? std::string("of the zone geometry") : file) + " gives cell (" +
                  std::to_string(cell_table(r, 1)) + ", " + std::to_string(cell_table(r, 2)) +
                  ", " + std::to_string(cell_table(r, 3)) + ")",
              z, nb_zones_declared, "declared");
        }
        if (z >= 1 && z <= entries) ++zone_cell_counts(z);
      }
      break;
    }
    case zone_geometry_polygons: {
      if (!zone_polygons) break;
      min_zone_index = 1;
      max_zone_index = zone_polygons->zones.count;
      if (max_zone_index > nb_zones_declared) {
        const int32_t first = std::max(nb_zones_declared, 0) + 1;
        stop_on_zone_above_count(
            model,
            "the polygon file " + clean_text(geometry_file_name) + " holds " +
                std::to_string(max_zone_index) + " zones of polygons; its zone \"" +
                clean_text(zone_polygons->zones.zone(first).name) + "\" takes",
            first, nb_zones_declared, "declared");
      }
      // A point inside several polygons of its zone is counted once, as the linking links it.
      for (int32_t i = 1; i <= std::min(max_zone_index, entries); ++i) {
        ZONE& zone = zone_polygons->zones.zone(i);
        std::vector<VERTEX> points;
        for (int32_t v = 1; v <= zone.vectors.count; ++v) {
          append_points(points, *model_points(model, &zone.vectors.vector(v)));
        }
        const size_t linked = zone.vectors.count > 1 ? points_once(points).size() : points.size();
        zone_cell_counts(i) = static_cast<int32_t>(linked);
      }
      break;
    }
    case zone_geometry_index_array: {
      if (!zone_index_array) break;
      NOLT_INTEGER_2D& a = *zone_index_array;
      if (same_grid) {
        // Every cell lies on the model's: any number above the count is one no zone takes.
        for (int32_t i = 1; i <= a.nbx; ++i) {
          for (int32_t j = 1; j <= a.nby; ++j) {
            if (a.values(i, j) > nb_zones_declared) stop_on_zone_number(i, j, a.values(i, j));
          }
        }
        // Patch z gathers the cells of zone number z in the grid's memory order. Value classes
        // over the grid's range give the same lists only when its smallest number is 0: a grid
        // all of one zone, or whose cells outside every zone hold -1, lost its zones.
        int32_t top = 0;
        for (const int32_t v : a.values) top = std::max(top, v);
        const int64_t cells = int64_t{a.nbx} * a.nby;
        const int32_t hint = static_cast<int32_t>(std::max<int64_t>(cells / 100, 10));
        a.init_patch_list(std::max(top, 1));
        for (int32_t p = 1; p <= top; ++p) {
          a.patches->add_list_to_set_of_integers(hint);
          a.patches->members(p).row_length = a.nbx;
        }
        const int32_t* number = a.values.data();
        for (int64_t m = 0; m < cells; ++m) {
          if (number[m] >= 1) a.patches->members(number[m]).add_to_list_of_integer(int32_t(m + 1));
        }
        const int32_t patches = a.patches ? a.patches->count : 0;
        min_zone_index = 1;
        max_zone_index = patches;
        if (patches > nb_zones_declared) too_many();
        for (int32_t p = 1; p <= std::min(patches, entries); ++p) {
          zone_cell_counts(p) = a.patches->members(p).count;
        }
        break;
      }
      min_zone_index = nb_zones_declared;
      max_zone_index = 1;
      HEADER_NOLT_ARRAY grid;
      grid.nbx = a.nbx;
      grid.nby = a.nby;
      grid.dx = a.dx;
      grid.dy = a.dy;
      grid.origx = a.origx;
      grid.origy = a.origy;
      // The index cells each model cell overlaps, as the linking takes them.
      const HEADER_NOLT_ARRAY model_grid = model.get_mesh_header();
      NOLT_REAL_2D covered_parts;
      covered_parts.init_from_header_real_2d(grid);
      const auto points = model_points(model, nullptr);
      for (int32_t p = 1; p <= points->vertex_count; ++p) {
        for_each_covered_index_cell(points->vertices(p), model_grid, grid, covered_parts,
                                    [&](int32_t i, int32_t j, double) {
                                      const int32_t z = a.values(i, j);
                                      if (z <= 0) return;
                                      min_zone_index = std::min(min_zone_index, z);
                                      max_zone_index = std::max(max_zone_index, z);
                                      if (z > nb_zones_declared) {
                                        stop_on_zone_number(i, j, z);
                                      } else if (z <= entries) {
                                        ++zone_cell_counts(z);
                                      }
                                    });
      }
      break;
    }
    default:
      break;
  }
}

void GEOMETRY_INFILTRATION_ZONE::check_zone_geometry() {
  MESH_GEN& model = owner();
  bool problem = false;
  if (min_zone_index <= 0) {
    model.log.write_warning_block("Problem in infiltration zones : min zone <=0");
    problem = true;
  }
  if (max_zone_index > zones->nb_zones) {
    model.log.write_warning_block("Problem in infiltration zones : max zone > nb_max");
    problem = true;
  }
  if (!problem) {
    for (int32_t k = min_zone_index; k <= max_zone_index; ++k) {
      if (k > zone_cell_counts.size() || zone_cell_counts(k) <= 0) continue;
      const INFILTRATION_ZONE& zone = zones->zones(k);
      bool linked = false;
      for (int32_t e = 1; e <= zone.nb_cells && !linked; ++e) linked = zone.cell_values(e) != nullptr;
      if (linked) {
        model.log.write_warning_block(
            "Problem in infiltration zones : multiple geometry for one zone");
        problem = true;
      }
    }
  }
  if (problem) model.log.write_stop_block("Problem in infiltration zones : required action !");
}

void GEOMETRY_INFILTRATION_ZONE::find_zone_cells(INFILTRATION_ZONES& zone_set) {
  zones = &zone_set;
  MESH_GEN& model = owner();
  read_infiltration_geometry();
  count_zone_cells_by_geometry();
  check_zone_geometry();
  const auto count_of = [&](int32_t z) {
    return z <= zone_cell_counts.size() ? zone_cell_counts(z) : 0;
  };
  switch (geometry_kind) {
    case zone_geometry_cell_table:
      for (int32_t j = 1; j <= zone_set.nb_zones; ++j) {
        if (count_of(j) <= 0) continue;
        zone_set.zones(j).allocate_zone_cells(count_of(j));
        zone_set.zones(j).link_zone_cells_from_table(cell_table, value_kind);
      }
      break;
    case zone_geometry_index_array: {
      if (!zone_index_array) break;
      const HEADER_NOLT_ARRAY h = model.get_mesh_header();
      const double a = h.dx * h.dy;
      NOLT_INTEGER_2D& index = *zone_index_array;
      if (same_grid) {
        const int32_t patches = index.patches ? index.patches->count : 0;
        for (int32_t p = 1; p <= patches; ++p) {
          const DYNAMIC_LIST_OF_INTEGER& patch = index.patches->members(p);
          if (patch.count < 1) continue;
          int32_t i = 0;
          int32_t j = 0;
          split_linear_index(patch.values(1), patch.row_length, i, j);
          const int32_t e = index.values(i, j);
          if (e < 1 || e > zone_set.nb_zones) continue;
          INFILTRATION_ZONE& zone = zone_set.zones(e);
          zone.allocate_zone_cells(count_of(e));
          if (e != p) {
            model.log.write_stop_block("Problem in infiltration zones : patch /= loop");
            continue;
          }
          zone.zone_area = patch.count * a;
          zone.register_zone_cells_on_model(patch, *this);
        }
        break;
      }
      // The index array lies on another grid: each model cell links the index cells its square
      // overlaps, weighted by the overlap.
      coverage = std::make_unique<NOLT_REAL_2D>();
      HEADER_NOLT_ARRAY grid;
      grid.nbx = index.nbx;
      grid.nby = index.nby;
      grid.dx = index.dx;
      grid.dy = index.dy;
      grid.origx = index.origx;
      grid.origy = index.origy;
      coverage->init_from_header_real_2d(grid);
      const auto points = model_points(model, nullptr);
      for (int32_t j = 1; j <= std::min(nb_zones_declared, zone_set.nb_zones); ++j) {
        zone_set.zones(j).allocate_zone_cells(count_of(j));
      }
      for (int32_t z = 1; z <= zone_cell_counts.size(); ++z) zone_cell_counts(z) = 0;
      for (int32_t p = 1; p <= points->vertex_count; ++p) {
        const VERTEX& v = points->vertices(p);
        for_each_covered_index_cell(
            v, h, grid, *coverage, [&](int32_t i, int32_t jj, double covered) {
              const int32_t e = index.values(i, jj);
              if (e <= 0) return;
              if (e > nb_zones_declared) {
                stop_on_zone_above_count(model,
                                         "the grid " + clean_text(geometry_file_name) +
                                             " gives cell (" + std::to_string(i) + ", " +
                                             std::to_string(jj) + ")",
                                         e, nb_zones_declared, "declared");
              }
              if (e > zone_set.nb_zones || e > zone_cell_counts.size()) return;
              const int32_t k = ++zone_cell_counts(e);
              INFILTRATION_ZONE& zone = zone_set.zones(e);
              zone.link_entry(k, reference_at_point(model, value_kind, v),
                              covered * weight_factor(i, jj));
              zone.zone_area += covered;
              coverage->values(i, jj) = 0.0f;
            });
      }
      // Weighted as polygon links are: coverage x N / S before the distribution factors, so
      // that a zone total is injected whole.
      for (int32_t z = 1; z <= zone_set.nb_zones; ++z) {
        INFILTRATION_ZONE& zone = zone_set.zones(z);
        if (zone.zone_area != 0.0) {
          for (int32_t e = 1; e <= zone.nb_cells; ++e) {
            zone.cell_weights(e) *= zone.nb_cells / zone.zone_area;
          }
        }
        zone.compute_zone_cell_weights();
      }
      break;
    }
    case zone_geometry_polygons: {
      if (!zone_polygons) break;
      const HEADER_NOLT_ARRAY h = model.get_mesh_header();
      if (!coverage) {
        coverage = std::make_unique<NOLT_REAL_2D>();
        coverage->init_from_header_real_2d(h);
      }
      for (int32_t j = 1; j <= zone_set.nb_zones; ++j) {
        INFILTRATION_ZONE& zone = zone_set.zones(j);
        zone.allocate_zone_cells(count_of(j));
        std::vector<VERTEX> points;
        if (j <= zone_polygons->zones.count) {
          ZONE& polygons = zone_polygons->zones.zone(j);
          // The covered areas of the zone's polygons add up, so that every point finds the
          // area of its cell inside the polygon through which it was found, not only inside
          // the zone's last polygon.
          std::fill(coverage->values.begin(), coverage->values.end(), 0.0f);
          NOLT_REAL_2D one;
          if (polygons.vectors.count > 1) one.init_from_header_real_2d(h);
          // Polygons that overlap cover a cell once: no cell is covered beyond its area.
          const float cell_area = static_cast<float>(h.dx * h.dy);
          for (int32_t v = 1; v <= polygons.vectors.count; ++v) {
            VECTOR& polygon = polygons.vectors.vector(v);
            append_points(points, *model_points(model, &polygon));
            if (polygons.vectors.count == 1) {
              cover_cells(*coverage, polygon);
              continue;
            }
            cover_cells(one, polygon);
            auto to = coverage->values.begin();
            for (const float a : one.values) {
              *to = std::min(*to + a, cell_area);
              ++to;
            }
          }
          // A point found through several polygons of the zone is linked once: linked again,
          // it counted its cell's area twice in the zone's area while its cell took one share,
          // and a part of the zone's total entered no cell.
          if (polygons.vectors.count > 1) {
            std::vector<VERTEX> once = points_once(points);
            if (once.size() != points.size()) {
              points = std::move(once);
              zone.allocate_zone_cells(static_cast<int32_t>(points.size()));
            }
          }
        }
        zone.add_patch_to_zone(points, *this);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace nolt
