#include "hydrology/basin/drainage/drainage_basin.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/containers/zeroed_buffer.hpp"
#include "core/files/folders.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/drainage/node_block_access.hpp"

namespace nolt {

std::string DRAINAGE_BASIN::generic_path() const {
  return std::string(trim_trailing_blanks(simulation_path));
}

namespace {

// The basin's node block, with the side of its nodes (BASIN_NODE_SIDE) for its grid's link
// number while it lives.
class BASIN_NODE_BLOCK final : public GRID_NODE_BLOCK_OF<NODE_2D_FD_BASIN> {
 public:
  BASIN_NODE_BLOCK(int32_t n, uint16_t grid_link)
      : GRID_NODE_BLOCK_OF<NODE_2D_FD_BASIN>(n), side_(nodes(), n), grid_link_(grid_link) {
    if (grid_link_ != 0) basin_node_side_by_grid[grid_link_] = &side_;
  }
  ~BASIN_NODE_BLOCK() override {
    // (A block made after this one for the same grid keeps its own.)
    if (grid_link_ != 0 && basin_node_side_by_grid[grid_link_] == &side_) {
      basin_node_side_by_grid[grid_link_] = nullptr;
    }
  }
  BASIN_NODE_SIDE& side() { return side_; }

 private:
  BASIN_NODE_SIDE side_;
  uint16_t grid_link_;
};

}  // namespace

std::unique_ptr<GRID_NODE_BLOCK> DRAINAGE_BASIN::make_grid_node_block_2d_fd(int32_t n) {
  return std::make_unique<BASIN_NODE_BLOCK>(n, link_number());
}

uint8_t* DRAINAGE_BASIN::diagonal_marks_of_block_nodes() const {
  static_assert([] {
    for (size_t k = 0; k < basin_diagonals.size(); ++k) {
      if (basin_diagonals[k].di != diagonal_cell_offsets[k][0] ||
          basin_diagonals[k].dj != diagonal_cell_offsets[k][1]) {
        return false;
      }
    }
    return basin_diagonals.size() == diagonal_cell_offsets.size();
  }());
  // Another block (of a derived grid's nodes) takes the links' walk.
  auto* const block = dynamic_cast<BASIN_NODE_BLOCK*>(grid_node_block.get());
  if (block == nullptr) return nullptr;
  // The visit marks every node: the pages at once.
  ZEROED_BUFFER<uint8_t>& marks = block->side().diagonal_links;
  take_pages_for_writing(marks.data(), static_cast<size_t>(marks.size()));
  return marks.data();
}

// ---- mesher ----------------------------------------------------------------------------------

void DRAINAGE_BASIN::mesh_drainage_basin() {
  const bool hydrology = library_variant() == LibraryVariant::nolt_hydrology;
  if (!hydrology || verbose) write_list() << "Mesher";
  // The links of an interior cell are made without tests: a cell on the frame would reach
  // outside the grid.
  for (int32_t i = 1; i <= nbx; ++i) {
    for (int32_t j = 1; j <= nby; ++j) {
      if ((i == 1 || j == 1 || i == nbx || j == nby) && MESH_2D::nap(i, j) != 0) {
        // The mask is the file to mend: named with its extension.
        stop("Active cell (" + std::to_string(i) + ", " + std::to_string(j) +
             ") on the outer frame of the basin mask " + generic_path() + ".nap (value " +
             std::to_string(static_cast<int32_t>(MESH_2D::nap(i, j))) +
             "): the cells of its first and last rows and columns must be 0");
      }
    }
  }
  // The grid's node creation writes nothing: its steps' lines can all come before it.
  if (hydrology && verbose) {
    write_list() << "Number of nodes : " << active_cell_count;
    write_list() << "Numbering nodes";
    write_list() << "Pointing nodes";
    write_list() << "Neighbors";
  }
  MESH_2D_FD::create_nodes_2d_fd();
  if (hydrology && verbose) write_list() << "End mesher";
}

void DRAINAGE_BASIN::link_nodes_to_mesh() {
  const int32_t n = basin_node_count();
  const BASIN_NODE_ACCESS nodes(*this);
  // A diagonal link is a mark that the cell is active (a positive mask) and no border cell:
  // its node is found again when the link is read, so the links are read off the kinds of
  // the cells alone, kept column by column, where the nodes read them along three columns.
  const std::vector<uint8_t> kind = cell_kinds_by_column();
  // The mesher's visit marked them on the nodes of its block, on the same kinds, and the
  // holders hold those nodes still: the walk would add nothing.
  if (diagonal_marks_hold(kind, nodes.nodes_in_order() != nullptr)) return;
  const auto columns = static_cast<size_t>(std::max(nby, 0));
  // The walk waits on each node's lines: those of the node a few places on are asked for ahead.
  constexpr int32_t ahead = 16;
  for (int32_t p = 1; p <= n; ++p) {
    if (p + ahead <= n) {
      if (const char* next = reinterpret_cast<const char*>(grid_nodes(p + ahead).get())) {
        __builtin_prefetch(next, 0);
        __builtin_prefetch(next + 64, 1);
        __builtin_prefetch(next + 128, 1);
      }
    }
    NODE_2D_FD_BASIN* b = nodes.at(p);
    if (b == nullptr) continue;
    // A node of another grid links through that grid.
    if (b->owner_grid != this) {
      b->link_node_to_mesh();
      continue;
    }
    uint8_t links = b->diagonal_links;
    for (size_t k = 0; k < basin_diagonals.size(); ++k) {
      const int32_t ci = b->i + basin_diagonals[k].di;
      const int32_t cj = b->j + basin_diagonals[k].dj;
      if (ci < 1 || cj < 1 || ci > nbx || cj > nby) continue;
      if (kind[static_cast<size_t>(cj - 1) + columns * static_cast<size_t>(ci - 1)] == 1) {
        links |= static_cast<uint8_t>(1U << k);
      }
    }
    b->diagonal_links = links;
  }
}

void DRAINAGE_BASIN::find_steepest_downstream_neighbours(
    std::optional<int32_t> neighbour_count, const LIST_FORCED_EXCHANGE* forced,
    DRAINAGE_ROUTING_STATE* state, bool keep_in_state) {
  const int32_t n = basin_node_count();
  const BASIN_NODE_ACCESS nodes(*this);
  DRAINAGE_ROUTING_STATE own;
  DRAINAGE_ROUTING_STATE& s = state ? *state : own;
  if (state) s.resize(n);
  // The elevations are read on the neighbours themselves: the nodes of a block lie in node
  // order, so those of the neighbouring rows are still at hand when a node is reached, and
  // the nodes are read in one pass.
  const auto elevation = [](const NODE_FD& m) { return m.values.size() >= 1 ? m.values(1) : 0.0; };
  // The same pass finds whether the values of all nodes lie in one buffer laid out by value
  // (each value of all nodes in node order), as the node arrays' set-up leaves them (the flux
  // step then writes them there).
  double* first_values = nullptr;
  int64_t stride = 0;
  bool in_place = n >= 1;
  const auto check_in_place = [&](int32_t p, NODE_2D_FD* g) {
    if (!in_place) return;
    if (g == nullptr || g->values.lbound() != 1 || g->values.size() < 5) {
      in_place = false;
      return;
    }
    double* at = &g->values(1);
    if (p == 1) {
      first_values = at;
      stride = g->values.stride();
      in_place = stride >= n;
      return;
    }
    const uintptr_t expected =
        reinterpret_cast<uintptr_t>(first_values) + static_cast<uintptr_t>(p - 1) * sizeof(double);
    in_place = g->values.stride() == stride && reinterpret_cast<uintptr_t>(at) == expected;
  };
  // What the later steps read, taken while the node is at hand.
  const auto record = [&](int32_t p, const NODE_2D_FD_BASIN& b) {
    if (state == nullptr) return;
    const size_t e = static_cast<size_t>(p);
    s.z[e] = elevation(b);
    s.slope[e] = b.values(2);
    s.cx[e] = b.values(3);
    s.cy[e] = b.values(4);
    s.record_links(nodes, p, b);
  };
  const bool keep = state != nullptr && keep_in_state;
  if (keep) {
    s.slopes_to_write = true;
    s.shares_to_write = true;
  }
  const bool eight = neighbour_count.value_or(8) == 8;
  const double diagonal = std::sqrt(dx * dx + dy * dy);
  for (int32_t p = 1; p <= n; ++p) {
    check_in_place(p, grid_nodes(p).get());
    NODE_2D_FD_BASIN* b = nodes.at(p);
    if (b == nullptr) {
      // A node of another type is read by the steps as it stands.
      if (state) s.gather_one(*this, nodes, p);
      continue;
    }
    // Nodes of a forced exchange and nodes of another grid take the node's own rule.
    if (b->downstream != nullptr || b->owner_grid != this) {
      b->find_steepest_downstream_neighbour(neighbour_count, forced);
      record(p, *b);
      continue;
    }
    const double own = elevation(*b);
    if (state) s.z[static_cast<size_t>(p)] = own;
    double best = 1.0;
    NODE_FD* target = nullptr;
    double cx = 0.0;
    double cy = 0.0;
    const auto consider = [&](NODE_FD* m, double distance, double mx, double my, bool or_equal) {
      if (m == nullptr) return;
      const double g = (elevation(*m) - own) / distance;
      if (g < best || (or_equal && g == best)) {
        best = g;
        target = m;
        cx = mx;
        cy = my;
      }
    };
    if (eight) {
      consider(b->neighbour_sw(), diagonal, -0.5, -0.5, false);
      consider(b->neighbour_se(), diagonal, 0.5, -0.5, false);
      consider(b->neighbour_nw(), diagonal, -0.5, 0.5, false);
      consider(b->neighbour_ne(), diagonal, 0.5, 0.5, false);
    }
    consider(b->south, dy, 0.0, -1.0, true);
    consider(b->north, dy, 0.0, 1.0, true);
    consider(b->west, dx, -1.0, 0.0, true);
    consider(b->east, dx, 1.0, 0.0, true);
    // No neighbour lower or level: no downstream node, no direction.
    if (best > 0.0) {
      target = nullptr;
      cx = 0.0;
      cy = 0.0;
      best = 0.0;
    }
    b->downstream = static_cast<NODE_2D_FD_BASIN*>(target);
    if (keep) {
      // The node's values wait for the last routing step.
      const size_t e = static_cast<size_t>(p);
      s.slope[e] = std::fabs(best);
      s.cx[e] = cx;
      s.cy[e] = cy;
      s.record_links(nodes, p, *b);
      continue;
    }
    b->values(2) = std::fabs(best);
    b->values(3) = cx;
    b->values(4) = cy;
    record(p, *b);
  }
  s.node_values = in_place ? first_values : nullptr;
  s.node_value_stride = in_place ? stride : 0;
}

NODE_2D_FD_BASIN* DRAINAGE_BASIN::get_basin_node_at_coordinates(double x, double y) {
  const int32_t i = coordinate_to_index(x, origin.x, dx);
  const int32_t j = coordinate_to_index(y, origin.y, dy);
  if (i < 1 || j < 1 || i > nbx || j > nby) return nullptr;
  const int32_t p = node_numbers.get_value_at_ij_nodes_mb_2d(i, j);
  if (p < 1 || p > basin_node_count()) return nullptr;
  return &node(p);
}

void DRAINAGE_BASIN::find_nearest_river_node(double x, double y, NODE_2D_FD_BASIN*& found,
                                             double threshold, int32_t radius) {
  const int32_t i0 = coordinate_to_index(x, origin.x - translation.x, dx);
  const int32_t j0 = coordinate_to_index(y, origin.y - translation.y, dy);
  double best = 1e30;
  NODE_2D_FD_BASIN* best_node = nullptr;
  for (int32_t di = -radius; di <= radius; ++di) {
    for (int32_t dj = -radius; dj <= radius; ++dj) {
      // In 64 bits: a point far off the grid has indices at the 32-bit ends.
      const int64_t i = int64_t{i0} + di;
      const int64_t j = int64_t{j0} + dj;
      if (i < 1 || j < 1 || i > nbx || j > nby) continue;
      const int32_t p = node_numbers.get_value_at_ij_nodes_mb_2d(static_cast<int32_t>(i),
                                                                 static_cast<int32_t>(j));
      if (p < 1 || p > basin_node_count()) continue;
      const double d2 = static_cast<double>(di) * di + static_cast<double>(dj) * dj;
      if (node(p).values(5) >= threshold && d2 < best) {
        best = d2;
        best_node = &node(p);
      }
    }
  }
  found = best_node;
}

// ---- parameters ------------------------------------------------------------------------------

void DRAINAGE_BASIN::write_default_drainage_basin_parameters() {
  time_step = 600.0;
  verbose = true;
  dem_correction = true;
  compute_flux = true;
  import_flt = false;
  use_external_mask = true;
  nb_neighbours = 4;
  total_precision = 6;
  nb_digits = 3;
  indeterminate_value = 0.0;
  correction_type = 0;
  threshold_convergence = 175.0;
  nb_node_values = 10;
  nb_node_ints = 4;

  // Only NoltHydrology offers the codes of its switches as choice lists; the other libraries
  // name the key's kind in its comment instead.
  const bool with_choices = library_variant() == LibraryVariant::nolt_hydrology;
  const auto choices = [&](std::string_view list) -> OptionalText {
    if (!with_choices) return std::nullopt;
    return list;
  };
  const auto kind = [&](std::string_view comment, std::string_view kind_name) {
    std::string text(comment);
    if (!with_choices) text += " (" + std::string(kind_name) + ")";
    return text;
  };
  const auto integer = [&](std::string_view comment) { return kind(comment, "integer"); };
  const auto real = [&](std::string_view comment) { return kind(comment, "double"); };
  const std::string_view yes_no = R"({"Values":{"False": 0, "True": 1}})";
  DYNAMIC_LIST_OF_GROUP& p = default_parameters;
  if (!p.groups.is_allocated()) p.init_parameter_groups();
  p.add_group("Time");
  p.add_double_parameter(
      time_step, "Timestep",
      with_choices ? "Discretisation time (seconds)" : "Discretisation time (double, seconds)");
  p.add_group("Verbosity");
  p.add_integer_parameter(1, "Code Verbosity",
                          integer("Verbosity of the computation - 1 = .true. , 0 = .false."),
                          std::nullopt, std::nullopt, choices(yes_no));
  p.add_group("Preprocessing DEM");
  p.add_integer_parameter(
      1, "Todo DEM correction",
      integer("Compute on DEM (depressions and flat zones) - 1 = .true. , 0 = .false."),
      std::nullopt, std::nullopt, choices(yes_no));
  p.add_integer_parameter(
      0, "Import flt", integer("Import of .flt file - 1 = .true. , 0 = .false. --> .b"),
      std::nullopt, std::nullopt, choices(R"({"Values":{"FLT file": 1, ".b file": 0}})"));
  p.add_integer_parameter(nb_neighbours, "nb Neighbors",
                          integer("Number of neighbors to consider in DEM correction"),
                          std::nullopt, std::nullopt,
                          choices(R"({"Values":{"Cross neighbors": 4, "Al neighbors": 8}})"));
  p.add_integer_parameter(total_precision, "total precision",
                          integer("Total number of digits in the corrected DEM"));
  p.add_integer_parameter(nb_digits, "nb digits",
                          integer("Number of digits to consider in the original DEM"));
  p.add_integer_parameter(
      correction_type, "type of DEM correction",
      integer(
          "Treatment of depression zone (0 - remplissage, 1 - brêche simple, 2 - brêche complexe)"),
      std::nullopt, std::nullopt,
      choices(R"({"Values":{"Fill in": 0, "Breaching simple": 1, "Breaching complex": 2}})"));
  p.add_double_parameter(
      indeterminate_value, "indeterminate value",
      real("indeterminate value in the original DEM --> used to create mask array"));
  p.add_logical_parameter(use_external_mask, "use external mask array",
                          kind("if a mask array (.nap) is provided, use it", "logical"));
  p.add_group("Preprocessing Flux");
  p.add_integer_parameter(1, "Todo compute flux",
                          integer("Compute Flux on DEM - 1 = .true. , 0 = .false."), std::nullopt,
                          std::nullopt, choices(yes_no));
  p.add_double_parameter(threshold_convergence, "threshold convergence",
                         real("Threshold between diffusive flux and river (km2)"));
  p.add_group("Froude parameters");
  p.add_double_parameter(0.1, "Froude min (river)", real("[-]"));
  p.add_double_parameter(2.0, "Froude max (river)", real("[-]"));
  p.add_double_parameter(0.05, "Froude min (basin)", real("[-]"));
  p.add_double_parameter(20.0, "Froude max (basin)", real("[-]"));
  p.add_double_parameter(100.0, "Discharge", real("[m³/s]"));
  p.add_integer_parameter(
      1, "Type of slopes", integer("1 = max and min slopes, 2 = min0.05 and max0.95"), std::nullopt,
      std::nullopt, choices(R"({"Values":{"Extrema": 1, "Percentiles 5% and 95%": 2}})"));
  p.add_group("Landuse");
  p.add_integer_parameter(0, "already exist", integer("[-]"), std::nullopt, std::nullopt,
                          choices(yes_no));
  p.add_group("Runoff coeffs");
  p.add_parameter_to_group("DirRunoff", "Directory", "Directory of the Runoff coeffs (directory)");
  p.add_parameter_to_group("Filename Runoff", "Filename",
                           "Name of the file of the Runoff coeffs (file)");
  p.write_parameters_to_file(generic_path() + ".param.default");
}

void DRAINAGE_BASIN::read_parameters_drainage_basin() {
  log.write_to_file("Read parameters", std::nullopt, std::nullopt, true, verbose);
  write_default_drainage_basin_parameters();
  parameters.release();
  parameters.init_parameter_groups();
  const std::string name = generic_path() + ".param";
  if (!file_exists(name)) {
    // The basin runs on its defaults: say which file it did not find, since what goes wrong
    // later (an outlet off the rivers, say) would not name it.
    write_list() << "Missing file : " + name + " (the defaults of " + name + ".default are used)";
    return;
  }
  parameters.read_parameters_from_file(name);
  // A switch read as an integer: 1 sets it, 0 clears it, anything else leaves it.
  const auto read_switch = [&](std::string_view key, std::string_view group, bool& target,
                               std::optional<int32_t> absent = std::nullopt) {
    int32_t v = 99;
    parameters.get_integer_parameter(key, group, v, absent);
    if (v == 1) target = true;
    if (v == 0) target = false;
  };
  parameters.get_double_parameter("Timestep", "Time", time_step);
  read_switch("Code Verbosity", "Verbosity", verbose);
  const char* dem = "Preprocessing DEM";
  read_switch("Todo DEM correction", dem, dem_correction);
  read_switch("Import flt", dem, import_flt);
  parameters.get_integer_parameter("nb Neighbors", dem, nb_neighbours);
  parameters.get_integer_parameter("total precision", dem, total_precision);
  parameters.get_integer_parameter("nb digits", dem, nb_digits);
  parameters.get_double_parameter("indeterminate value", dem, indeterminate_value);
  parameters.get_logical_parameter("use external mask array", dem, use_external_mask);
  parameters.get_integer_parameter("type of DEM correction", dem, correction_type);
  const char* flux = "Preprocessing Flux";
  read_switch("Todo compute flux", flux, compute_flux);
  parameters.get_double_parameter("threshold convergence", flux, threshold_convergence);
  read_switch("already exist", "Landuse", landuse_already_computed, 0);
}

// ---- initialisation --------------------------------------------------------------------------

namespace {

// P".nap" from P".b": cells of the grid's width h (set from the DEM when unset) over the DEM's
// extent, as many whole ones as the resampled DEM has, active where one of the DEM cells they
// cover holds data (neither the "indeterminate value", 0 nor NaN), but on a one-cell ring. A
// DEM without data, or too thin to leave a cell inside the ring, stops.
void create_mask_from_dem(DRAINAGE_BASIN& basin, const std::string& path) {
  NOLT_REAL_2D dem;
  dem.read_array(path + ".b");
  const bool tools = library_variant() == LibraryVariant::nolt_tools;
  double h = basin.dx;
  if (h == 0.0) {
    h = tools ? std::max(10.0, dem.dx) : dem.dx;
    basin.dx = h;
  }
  if (!std::isfinite(h)) stop("Mask cell size " + list_directed_double(h) + " for the DEM " + path + ".b");
  if (!(dem.dx > 0.0) || !(dem.dy > 0.0) || !(h >= dem.dx) || !(h >= dem.dy)) {
    stop("Mask cell size " + list_directed_double(h) + " smaller than the DEM cells of " + path +
         ".b");
  }
  const float nodata = static_cast<float>(basin.indeterminate_value);
  // The import's own rule, so that the mask activates no cell that the import leaves out.
  const int32_t digits = basin.nb_digits;
  const int32_t precision = basin.total_precision;
  const auto holds_data = [nodata, digits, precision](float v) {
    return v != nodata && holds_elevation(v, digits, precision);
  };
  int64_t with_data = 0;
  for (int32_t j = 1; j <= dem.nby; ++j) {
    for (int32_t i = 1; i <= dem.nbx; ++i) with_data += holds_data(dem.values(i, j)) ? 1 : 0;
  }
  if (with_data == 0) {
    stop("The DEM " + path + ".b holds no valid cell: its " +
         std::to_string(static_cast<int64_t>(dem.nbx) * dem.nby) +
         " cells all hold no data (value " + list_directed_double(nodata) + ", 0 or NaN)");
  }
  NOLT_REAL_2D mask;
  HEADER_NOLT_ARRAY g = dem.get_header();
  // The whole cells of h over the DEM's extent, counted as the DEM's resampling counts them; a
  // width that is no whole number of DEM cells gives fewer cells than the DEM's count divided
  // by the whole DEM cells of one, which reached beyond the DEM.
  g.nbx = static_cast<int32_t>((dem.nbx * dem.dx + 1e-8) / h);
  g.nby = static_cast<int32_t>((dem.nby * dem.dy + 1e-8) / h);
  g.dx = h;
  g.dy = h;
  // The ring of inactive cells along the mask's edges covers a mask of fewer than 3 cells
  // across: such a basin has no cell to drain.
  if (g.nbx < 3 || g.nby < 3) {
    const auto size = [](double v) {
      std::ostringstream s;
      s << std::setprecision(15) << v;
      return s.str();
    };
    stop("The DEM " + path + ".b of " + std::to_string(dem.nbx) + " x " + std::to_string(dem.nby) +
         " cells of " + size(dem.dx) + " x " + size(dem.dy) + " makes a mask of " +
         std::to_string(g.nbx) + " x " + std::to_string(g.nby) + " cells of " + size(h) +
         ", which its ring of inactive cells leaves without an active cell: a basin needs a mask of 3 x 3 "
         "cells at least");
  }
  mask.init_from_header_real_2d(g);
  // The DEM cells that mask cell k covers along an axis of DEM cells of size d: those that
  // meet [(k - 1) h, k h), as far as the DEM goes.
  const auto covered = [h](int32_t k, double d, int32_t count) -> std::array<int32_t, 2> {
    const int32_t first = static_cast<int32_t>(std::floor((k - 1) * h / d + 1e-9)) + 1;
    const int32_t last = static_cast<int32_t>(std::ceil(k * h / d - 1e-9));
    return {first, std::min(last, count)};
  };
  for (int32_t j = 1; j <= g.nby; ++j) {
    const auto [j1, j2] = covered(j, dem.dy, dem.nby);
    for (int32_t i = 1; i <= g.nbx; ++i) {
      const auto [i1, i2] = covered(i, dem.dx, dem.nbx);
      bool data = false;
      for (int32_t dj = j1; dj <= j2 && !data; ++dj) {
        for (int32_t di = i1; di <= i2 && !data; ++di) data = holds_data(dem.values(di, dj));
      }
      const bool ring = i == 1 || j == 1 || i == g.nbx || j == g.nby;
      mask.values(i, j) = !ring && data ? 1.0f : 0.0f;
    }
  }
  mask.write_array_within_size(path + ".nap");
  if (tools) mask.write_array_within_size(path + ".nap.tif");
}

// Every active cell of the mask needs an elevation: cells over no data of the DEM stop.
void check_mask_over_dem(const DRAINAGE_BASIN& basin, const std::string& path) {
  const TOPOGRAPHIC_CORRECTION& t = basin.topo_correction;
  int64_t uncovered = 0;
  int32_t first_i = 0, first_j = 0;
  // The first few cells by name, so that the message says where the mask or the DEM needs
  // mending.
  constexpr int64_t named_cells = 10;
  std::string cells;
  const int32_t nbx = std::min(basin.nbx, t.integer_dem.nbx);
  const int32_t nby = std::min(basin.nby, t.integer_dem.nby);
  for (int32_t j = 1; j <= basin.nby; ++j) {
    for (int32_t i = 1; i <= basin.nbx; ++i) {
      if (basin.MESH_2D::nap(i, j) == 0) continue;
      if (i <= nbx && j <= nby && !t.masked(i, j)) continue;
      if (uncovered == 0) {
        first_i = i;
        first_j = j;
      }
      if (uncovered < named_cells) {
        cells += (uncovered == 0 ? "" : ", ") + std::string("(") + std::to_string(i) + ", " +
                 std::to_string(j) + ")";
      }
      ++uncovered;
    }
  }
  if (uncovered == 0) return;
  std::string named;
  if (uncovered > 1) {
    named = "; " + std::string(uncovered > named_cells ? "the first ten cells: " : "the cells: ") +
            cells;
  }
  stop(std::to_string(uncovered) + " active cells of the mask " + path +
       ".nap lie over no data of the DEM " + t.base_name + (basin.import_flt ? ".flt" : ".b") +
       ", the first at (" + std::to_string(first_i) + ", " + std::to_string(first_j) + ")" +
       named + " (no data, NaN or an elevation that is 0 at " +
       std::to_string(basin.nb_digits) + " decimals)");
}

}  // namespace

void DRAINAGE_BASIN::initialise_drainage_basin() {
  const std::string path = generic_path();
  open_simulation_log();
  log.write_to_file("Initialisation " + path, std::nullopt, std::nullopt, false, verbose);
  MESH_2D_FD::impose_model_parameters();
  read_parameters_drainage_basin();
  if (nb_neighbours != 4 && nb_neighbours != 8) {
    stop("nb Neighbors must be 4 or 8, not " + std::to_string(nb_neighbours) + " (" + path +
         ".param)");
  }
  // The correction knows filling (0), simple breaching (1) and complex breaching (2); another
  // type mixed parts of the two breachings.
  if (dem_correction && (correction_type < 0 || correction_type > 2)) {
    stop("type of DEM correction must be 0, 1 or 2, not " + std::to_string(correction_type) + " (" + path +
         ".param)");
  }
  // The drained area between diffuse flow and river: without a number every cell would
  // compare as hillslope and the basin would have no river.
  if (compute_flux && std::isnan(threshold_convergence)) {
    stop("threshold convergence must be a number of km2, not NaN (" + path + ".param)");
  }
  if (!file_exists(path + ".nap") && file_exists(path + ".b")) create_mask_from_dem(*this, path);
  read_nap_mask(path + ".nap");
  // Meshed (mesh_drainage_basin), the nodes taking their value arrays as the mesher makes them.
  create_nodes_with_arrays_2d_fd(nb_node_values, nb_node_ints);
  forced_exchanges.locate_forced_exchange_nodes(*this);

  const bool hydrology = library_variant() == LibraryVariant::nolt_hydrology;
  if (hydrology && verbose) write_list() << "Topography correction";
  if (dem_correction) {
    Array2<int8_t> active;
    if (nbx > 0 && nby > 0) {
      active = Array2<int8_t>(nbx, nby);
      for (int32_t j = 1; j <= nby; ++j) {
        for (int32_t i = 1; i <= nbx; ++i) active(i, j) = MESH_2D::nap(i, j);
      }
    }
    topo_correction.import_dem(path, dx, nb_digits, total_precision, import_flt,
                               static_cast<float>(indeterminate_value), nb_neighbours,
                               nbx > 0 && nby > 0 ? &active : nullptr, use_external_mask);
    check_mask_over_dem(*this, path);
    topo_correction.iterate_depression_filling(
        correction_type, verbose, forced_exchanges.count > 0 ? &forced_exchanges : nullptr);
    topo_correction.write_dem_corrections();
    // The nodes take the corrected DEM from its file: the correction's grids are done with,
    // and the routing below needs their memory more.
    topo_correction.integer_dem.release();
    topo_correction.real_dem.release();
  }
  if (hydrology && verbose) write_list() << "Reading topography";
  {
    NOLT_DOUBLE_2D corrected;
    corrected.read_array(path + "corr.b");
    fill_nodes_from_array_2d_fd(corrected, 1);
  }
  // The corrected DEM came back into the heap where the correction's grids were: its pages go
  // back to the system before the routing takes its own.
  release_free_heap_pages();

  const int32_t n = basin_node_count();
  link_nodes_to_mesh();
  // The slopes of ".slope_corr" replace those of the steepest neighbours, before the limits;
  // without the file the routing writes the slopes with its other results.
  const std::function<void()> correct_slopes = [&] {
    NOLT_REAL_2D slopes;
    slopes.read_array(path + ".slope_corr");
    for (int32_t p = 1; p <= n; ++p) {
      NODE_2D_FD_BASIN& b = node(p);
      if (b.i > slopes.values.size(1) || b.j > slopes.values.size(2)) {
        stop("The slope corrections " + path + ".slope_corr do not cover the basin grid");
      }
      // A slope is a drop over a distance, 0 or more: a value without a number or below 0
      // would reach the travel times and the slope classes as it stands.
      const float s = slopes.values(b.i, b.j);
      if (!(s >= 0.0f) || !std::isfinite(s)) {
        stop("The slope correction " + clean_text(list_directed_double(static_cast<double>(s))) +
             " of the cell (" + std::to_string(b.i) + ", " + std::to_string(b.j) + ") in " + path +
             ".slope_corr is no slope: it must be a finite value of 0 or more");
      }
      b.values(2) = static_cast<double>(s);
    }
  };
  route_flow_drainage_basin(nb_neighbours, &forced_exchanges,
                            compute_flux ? std::optional<double>(threshold_convergence) : std::nullopt,
                            file_exists(path + ".slope_corr") ? correct_slopes : std::function<void()>{});
  if (!compute_flux) {
    read_flux_temp_file();
    read_convergence_temp_file();
  }
}

}  // namespace nolt
