#include "fv2d/output/stored_sections.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/progress_bar.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/list_record_file.hpp"
#include "core/files/open_file.hpp"
#include "core/files/paths.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/cell_storage.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/convergence/convergence_borders.hpp"
#include "fv2d/convergence/integrated_sections.hpp"
#include "results/set_2d/nolt_results.hpp"
#include "results/set_2d/record_files.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// A cell is wet above this depth (m).
constexpr double wet_depth = 1e-10;
// Cell sides a whole set of sections may cross (a thousand kilometres of sections on a metre
// grid): a staircase is made vertex by vertex, so a polyline far larger than the grid's cells
// would exhaust the memory before its first side is looked at.
constexpr double most_section_sides = 1e6;

// One block of the block map: its grid, its active cells and, per cell, the number of the
// section cell made there (0: none yet).
struct MAP_BLOCK {
  int32_t nbx = 0;
  int32_t nby = 0;
  double dx = 0.0;
  double dy = 0.0;
  double xmin = 0.0;
  double ymin = 0.0;
  Array2<uint8_t> active;
  Array2<int32_t> cell_index;
  std::vector<std::array<int32_t, 2>> cells;  // (i, j) of the cells made, in creation order
  int32_t first_number = 0;                   // number of its first cell among all blocks' cells
  bool inside(int32_t i, int32_t j) const { return i >= 1 && i <= nbx && j >= 1 && j <= nby; }
};

struct BLOCK_MAP {
  std::vector<MAP_BLOCK> blocks;
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
  double dx = 0.0, dy = 0.0;  // the largest cell sizes
};

// One side of a section's staircase: where it lies, its sign across the section, and its
// cells as (block, number within the block), block 0 for none.
struct SECTION_SIDE {
  int8_t direction = 0;  // 1 along y (normal along x), 2 along x (normal along y)
  double x = 0.0;
  double y = 0.0;
  int32_t sign = 1;
  int32_t position = 0;                           // the segment's number in its polyline
  std::array<std::array<int32_t, 2>, 2> cells{};  // left (west or south), right
  BORDER_PURE_WATER* border = nullptr;
};

int64_t file_size_of(const std::string& name) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file_system_path(name), error);
  return error ? 0 : static_cast<int64_t>(size);
}

[[noreturn]] void malformed(const std::string& file, const std::string& what) {
  stop("The file " + file + " is malformed: " + what);
}

// The block map of the ".mnap" file: per block its cell sizes, x and y extents, counts, the
// mask rows from the top down and an outline whose values are passed over.
BLOCK_MAP read_block_map(const std::string& name) {
  ListRecordFile file(name);
  const int64_t bytes = file_size_of(file.name());
  BLOCK_MAP map;
  int32_t nb = 0;
  file.read({&nb}, "the block count");
  // Every block takes several lines: a count the file cannot hold is not believed.
  if (nb < 1) malformed(file.name(), "it holds no block");
  if (nb > bytes) malformed(file.name(), "more blocks than the file can hold");
  map.blocks.resize(static_cast<size_t>(nb));
  for (int32_t b = 1; b <= nb; ++b) {
    MAP_BLOCK& B = map.blocks[static_cast<size_t>(b - 1)];
    const std::string of = " of block " + integer_to_text(b);
    double xmax = 0.0, ymax = 0.0;
    file.read({&B.dx, &B.dy}, "the cell sizes" + of);
    file.read({&B.xmin, &xmax}, "the x extent" + of);
    file.read({&B.ymin, &ymax}, "the y extent" + of);
    file.read({&B.nbx, &B.nby}, "the cell counts" + of);
    if (!(B.dx > 0.0) || !(B.dy > 0.0) || !std::isfinite(B.dx) || !std::isfinite(B.dy) ||
        !std::isfinite(B.xmin) || !std::isfinite(B.ymin) || !std::isfinite(xmax) ||
        !std::isfinite(ymax)) {
      malformed(file.name(),
                "block " + integer_to_text(b) + " has no positive finite cell size or extent");
    }
    // The grid of the sections spans the map's extents: an extent that ends before it begins
    // gives it no cell count.
    if (xmax < B.xmin || ymax < B.ymin) {
      malformed(file.name(), "the extent" + of + " ends before it begins: x from" +
                                 list_directed_double(B.xmin) + " to" + list_directed_double(xmax) +
                                 ", y from" + list_directed_double(B.ymin) + " to" +
                                 list_directed_double(ymax));
    }
    // One character per cell at least.
    if (B.nbx < 1 || B.nby < 1 || int64_t{B.nbx} * B.nby > bytes) {
      malformed(file.name(), "the cell counts" + of + " do not fit the file");
    }
    if (b == 1) {
      map.xmin = B.xmin;
      map.xmax = xmax;
      map.ymin = B.ymin;
      map.ymax = ymax;
    }
    map.xmin = std::min(map.xmin, B.xmin);
    map.xmax = std::max(map.xmax, xmax);
    map.ymin = std::min(map.ymin, B.ymin);
    map.ymax = std::max(map.ymax, ymax);
    map.dx = std::max(map.dx, B.dx);
    map.dy = std::max(map.dy, B.dy);
    B.active.allocate(B.nbx, B.nby);
    B.active.fill(0);
    B.cell_index.allocate(B.nbx, B.nby);
    B.cell_index.fill(0);
    std::vector<double> row(static_cast<size_t>(B.nbx));
    for (int32_t j = B.nby; j >= 1; --j) {
      file.read_values(row.data(), B.nbx);
      for (int32_t i = 1; i <= B.nbx; ++i) B.active(i, j) = row[static_cast<size_t>(i - 1)] > 0.0;
    }
    int32_t n = 0;
    file.read({&n}, "the outline's vertex count" + of);
    if (n < 0 || n > bytes) malformed(file.name(), "the outline" + of + " does not fit the file");
    double ignored = 0.0;
    for (int32_t k = 1; k <= n; ++k) file.read({&ignored}, "an outline vertex" + of);
  }
  return map;
}

// The translation file: a label line, then x and y.
std::array<double, 2> read_translation(const std::string& name) {
  ListRecordFile file(name);
  std::string label;
  std::array<double, 2> t{};
  file.read({&label}, "its first line");
  file.read({&t[0]}, "the x translation");
  file.read({&t[1]}, "the y translation");
  if (!std::isfinite(t[0]) || !std::isfinite(t[1]))
    malformed(file.name(), "the translation is not finite");
  return t;
}

// The sides a set's staircases would take, checked before any staircase is made.
void check_section_extent(const ZONES& sections, double dx, double dy, const std::string& file) {
  double sides = 0.0;
  for (int32_t z = 1; z <= sections.zones.count; ++z) {
    const ZONE& zone = sections.zones.zone(z);
    for (int32_t v = 1; v <= zone.vectors.count; ++v) {
      const VECTOR& vector = zone.vectors.vector(v);
      const SEGMENT_PTR* r = vector.first_segment;
      for (int32_t s = 1; r != nullptr && r->next != nullptr && s <= vector.nb_segments; ++s) {
        const VERTEX& a = *r->vertex;
        const VERTEX& b = *r->next->vertex;
        const double n = std::fabs(b.x - a.x) / dx + std::fabs(b.y - a.y) / dy + 2.0;
        sides += std::isfinite(n) ? n : most_section_sides + 1.0;
        r = r->next;
      }
    }
  }
  if (sides > most_section_sides) {
    malformed(file, "its sections cross more than " + integer_to_text(int32_t(most_section_sides)) +
                        " cell sides of the grid");
  }
}

// Finds or makes the cell (i, j) of the block; its number within the block.
int32_t section_cell(MAP_BLOCK& B, int32_t i, int32_t j) {
  int32_t& k = B.cell_index(i, j);
  if (k == 0) {
    B.cells.push_back({i, j});
    k = static_cast<int32_t>(B.cells.size());
  }
  return k;
}

// The cell after the grid line at u, for a side lying on that line: a side's node carries the
// rounding of the grid's origin and steps, which put one a hair before its line (cells of 0.1 m
// at 654321.1 m) into the cell before it. Off a line, the cell that holds u.
int32_t cell_after_line(double u, double origin, double step) {
  const double k = std::round((u - origin) / step);
  if (std::fabs(u - origin - k * step) < 1e-8 && std::fabs(k) < 2147483647.0)
    return static_cast<int32_t>(k) + 1;
  return coordinate_to_index(u, origin, step);
}

// Unknown k of the cell at its current level and in the estimation its borders read.
void set_cell_unknown(NODE_2D_PURE_WATER& cell, int32_t k, double v) {
  UNKNOWN_TRIPLES u = cell.values();
  u.previous(k) = v;
  u.estimation(k) = v;
}

// Values of the result block's dense layer at (i, j), in the set's precision.
double stored_value(const NOLT_RESULT_BLOCK& block, int which, int32_t i, int32_t j) {
  if (block.header != nullptr && block.header->precision == 4) {
    const Array2<float>& a = which == 1 ? block.array_sng_1 : block.array_sng_2;
    return a.is_allocated() ? static_cast<double>(a(i, j)) : 0.0;
  }
  const Array2<double>& a = which == 1 ? block.array_dbl_1 : block.array_dbl_2;
  return a.is_allocated() ? a(i, j) : 0.0;
}

// The border's normal unit discharge from its two cells: 0 for a border with one cell or
// between two dry cells, and between a wet and a dry cell unless the wet cell's surface lies
// above the dry cell's bed.
double border_normal_discharge(BORDER_PURE_WATER& border, NODE_2D_PURE_WATER& left,
                               NODE_2D_PURE_WATER& right) {
  if (border.status == 6 || (!left.wet && !right.wet)) {
    border.normal_state()->value = 0.0;
    return 0.0;
  }
  if (left.wet != right.wet) {
    NODE_2D_PURE_WATER& wet = left.wet ? left : right;
    NODE_2D_PURE_WATER& dry = left.wet ? right : left;
    const double h = wet.values().previous(2);
    const double bed_step = dry.values().previous(1) - wet.values().previous(1);
    if (!(h - wet_depth > bed_step)) {
      border.normal_state()->value = 0.0;
      return 0.0;
    }
  }
  border.compute_border_riemann_flux(1);
  return border.normal_state()->value;
}

}  // namespace

std::string stored_result_name(std::string_view simulation_name, int32_t option) {
  const std::string name(trim_trailing_blanks(simulation_name));
  if (option <= 0) return name;
  return get_folder_of_path(name) + "bloc1";
}

void build_convergence_borders_from_results(BLOCK_CONTEXT& block,
                                            std::unique_ptr<CONVERGENCE_BORDERS_2D>& result,
                                            std::string_view simulation_name,
                                            std::string_view vector_file,
                                            std::optional<int32_t> given_option,
                                            std::string_view cutcell_folder,
                                            const STORED_SECTIONS_OPERATIONS_2D& table) {
  const int32_t option = given_option.value_or(0);
  const std::string simulation(trim_trailing_blanks(simulation_name));
  const std::string result_name = stored_result_name(simulation, option);

  // Block map and translation, always under the simulation name.
  BLOCK_MAP map = read_block_map(simulation + ".mnap");
  const std::array<double, 2> translation = read_translation(simulation + ".trl");

  // Polylines, relative to the translation, on the grid of the largest cells.
  const std::string vectors_name(trim_trailing_blanks(vector_file));
  ZONES polylines;
  polylines.read_zones_file(vectors_name, translation[0], translation[1]);
  const bool dll = library_variant() == LibraryVariant::nolt_dll;
  HEADER_NOLT_ARRAY grid;
  grid.reset_header();
  grid.dx = map.dx;
  grid.dy = map.dy;
  grid.origx = dll ? map.xmin - translation[0] : map.xmin;
  grid.origy = dll ? map.ymin - translation[1] : map.ymin;
  grid.nbx = static_cast<int32_t>(std::min(1e9, std::trunc((map.xmax - map.xmin) / map.dx)));
  grid.nby = static_cast<int32_t>(std::min(1e9, std::trunc((map.ymax - map.ymin) / map.dy)));
  grid.translx = translation[0];
  grid.transly = translation[1];
  check_section_extent(polylines, grid.dx, grid.dy, vectors_name);
  std::unique_ptr<ZONES> staircases = polylines.discretize_zones_on_grid(grid);
  if (!dll)
    staircases->write_zones_file(vectors_name + "_discr.vec", translation[0], translation[1]);

  // Option 2: the model's folder is the cut-cell folder, which holds its cut-cell polylines.
  const std::string model_folder(trim_trailing_blanks(cutcell_folder));
  if (option == 2) {
    const std::string cutcell_file = join_path(model_folder, "cutcell.vec");
    if (!file_exists(cutcell_file)) {
      stop("Missing file : " + cutcell_file +
           " (the cut-cell folder of option 2 of the control sections: " + model_folder + ")");
    }
  }

  // One side per grid-aligned segment, signed across the section.
  std::vector<std::vector<SECTION_SIDE>> sections;
  for (int32_t z = 1; z <= staircases->zones.count; ++z) {
    const ZONE& zone = staircases->zones.zone(z);
    for (int32_t v = 1; v <= zone.vectors.count; ++v) {
      const VECTOR& polyline = zone.vectors.vector(v);
      std::vector<SECTION_SIDE>& sides = sections.emplace_back();
      const SEGMENT_PTR* r = polyline.first_segment;
      for (int32_t s = 1; r != nullptr && r->next != nullptr && s <= polyline.nb_segments; ++s) {
        const double x1 = r->vertex->x, y1 = r->vertex->y;
        const double x2 = r->next->vertex->x, y2 = r->next->vertex->y;
        r = r->next;
        SECTION_SIDE side;
        side.position = s;
        if (y1 == y2) {
          if (x1 == x2) continue;
          side.direction = 2;
          side.x = (x1 + x2) / 2.0;
          side.y = y1;
          side.sign = x1 < x2 ? 1 : -1;
        } else if (x1 == x2) {
          side.direction = 1;
          side.x = x1;
          side.y = (y1 + y2) / 2.0;
          side.sign = y1 > y2 ? 1 : -1;
        } else {
          continue;
        }
        sides.push_back(side);
      }
    }
  }

  // Cells on both sides, block by block; a border in several blocks keeps the last block's.
  for (size_t b = 0; b < map.blocks.size(); ++b) {
    MAP_BLOCK& B = map.blocks[b];
    const int32_t block_number = static_cast<int32_t>(b + 1);
    for (std::vector<SECTION_SIDE>& sides : sections) {
      for (SECTION_SIDE& side : sides) {
        const int32_t i = side.direction == 1 ? cell_after_line(side.x, B.xmin, B.dx)
                                              : coordinate_to_index(side.x, B.xmin, B.dx);
        const int32_t j = side.direction == 1 ? coordinate_to_index(side.y, B.ymin, B.dy)
                                              : cell_after_line(side.y, B.ymin, B.dy);
        if (B.inside(i, j) && B.active(i, j)) side.cells[1] = {block_number, section_cell(B, i, j)};
        const int32_t li = side.direction == 1 ? i - 1 : i;
        const int32_t lj = side.direction == 1 ? j : j - 1;
        if (B.inside(li, lj) && B.active(li, lj))
          side.cells[0] = {block_number, section_cell(B, li, lj)};
      }
    }
  }
  // Tidying: a side without cell leaves its section, the last side taking its place.
  int32_t side_count = 0;
  for (std::vector<SECTION_SIDE>& sides : sections) {
    for (size_t p = 0; p < sides.size();) {
      if (sides[p].cells[0][0] == 0 && sides[p].cells[1][0] == 0) {
        sides[p] = sides.back();
        sides.pop_back();
        continue;
      }
      ++p;
    }
    side_count += static_cast<int32_t>(sides.size());
  }

  // The model holds the cells and borders: four unknowns per cell (bed, depth, unit
  // discharges), borders as long as the grid's cells.
  int32_t cell_count = 0;
  for (MAP_BLOCK& B : map.blocks) {
    B.first_number = cell_count + 1;
    cell_count += static_cast<int32_t>(B.cells.size());
  }
  // The counts of the plain pure-water cells and borders.
  block.simulation_type = 6;
  table.impose_model_parameters();
  table.prepare_step_lists_2d_fv();
  block.node_model = 21;
  block.state_count = 4;
  // Each border reads its two cells' values as they stand (constant reconstruction).
  block.reconstruction = 1;
  block.link_discharges_only = false;
  block.dx = grid.dx;
  block.dy = grid.dy;
  table.reserve_block_storage(cell_count, side_count);
  for (MAP_BLOCK& B : map.blocks) {
    for (size_t k = 0; k < B.cells.size(); ++k) {
      NODE_2D_PURE_WATER* c = create_block_node(block, B.first_number + static_cast<int32_t>(k));
      c->allocate_node_unknowns_2d_fv();
      for (int32_t u = 1; u <= 4; ++u) set_cell_unknown(*c, u, 0.0);
      c->i = B.cells[k][0];
      c->j = B.cells[k][1];
      c->wet = false;
    }
  }
  block.node_count = cell_count;
  const auto cell_of = [&](const std::array<int32_t, 2>& c) {
    const MAP_BLOCK& B = map.blocks[static_cast<size_t>(c[0] - 1)];
    return block.block_nodes(B.first_number + c[1] - 1);
  };
  result = std::make_unique<CONVERGENCE_BORDERS_2D>();
  result->section_count = static_cast<int32_t>(sections.size());
  result->sections.allocate(static_cast<int64_t>(sections.size()));
  std::vector<INTEGRATED_BORDER_NORMAL_DISCHARGE> integrated(sections.size());
  int32_t border_number = 0;
  for (size_t k = 0; k < sections.size(); ++k) {
    INTEGRATED_BORDER_NORMAL_DISCHARGE& section = integrated[k];
    section.init_integrated_border_discharge();
    // Sized once, at the first addition, to the polyline's borders.
    section.increment = std::max<int32_t>(1, static_cast<int32_t>(sections[k].size()));
    section.factors.increment = section.increment;
    for (SECTION_SIDE& side : sections[k]) {
      auto* border =
          static_cast<BORDER_PURE_WATER*>(create_block_border(block, 1, ++border_number));
      border->init_border_fv_2d(side.direction == 1 ? 'x' : 'y', block, side.position);
      border->set_centre(side.x, side.y);
      NODE_2D_PURE_WATER* left = side.cells[0][0] != 0 ? cell_of(side.cells[0]) : nullptr;
      NODE_2D_PURE_WATER* right = side.cells[1][0] != 0 ? cell_of(side.cells[1]) : nullptr;
      const bool both = left != nullptr && right != nullptr;
      // A border with one cell sees that cell on both sides.
      if (left == nullptr) left = right;
      if (right == nullptr) right = left;
      border->link_border_to_nodes(left, right);
      border->set_border_orientation_pointers();
      border->status = both ? 1 : 6;
      side.border = border;
      section.add_border_to_integrated_discharge(*border, side.sign);
    }
    section.configure_integrated_border_discharge(1e53, 0.0);
  }
  block.nb_borders = border_number;

  // Option 2: the model's own mesh with its cut cells, on the grid of the map's last block.
  CUT_CELL_BORDER_LENGTH cut_length;
  if (option == 2) {
    const MAP_BLOCK& last = map.blocks.back();
    HEADER_NOLT_ARRAY model_grid;
    model_grid.reset_header();
    model_grid.nbx = last.nbx;
    model_grid.nby = last.nby;
    model_grid.dx = last.dx;
    model_grid.dy = last.dy;
    model_grid.origx = last.xmin;
    model_grid.origy = last.ymin;
    cut_length = table.build_cut_cell_mesh(model_grid, simulation, model_folder);
  }

  // Initial bed of every cell, from the block map's grids.
  {
    NOLT_REAL_MB_2D bed;
    bed.nb_blocks = static_cast<int32_t>(map.blocks.size());
    bed.real_blocks.allocate(bed.nb_blocks);
    for (int32_t b = 1; b <= bed.nb_blocks; ++b) {
      const MAP_BLOCK& B = map.blocks[static_cast<size_t>(b - 1)];
      NOLT_REAL_2D& a = bed.real_blocks(b);
      a.nbx = B.nbx;
      a.nby = B.nby;
      a.dx = B.dx;
      a.dy = B.dy;
      a.origx = B.xmin;
      a.origy = B.ymin;
    }
    const std::string found = find_file_any_case(result_name + ".TOPINI");
    bed.file_name = found.empty() ? result_name + ".TOPINI" : found;
    if (found.empty()) stop("Missing file : " + bed.file_name);
    int64_t values = 0;
    for (const MAP_BLOCK& B : map.blocks) values += int64_t{B.nbx} * B.nby;
    if (file_size_of(found) < 4 * values)
      malformed(found, "it holds fewer bed values than the block map has cells");
    bed.read_binary_real_mb_2d();
    for (int32_t b = 1; b <= bed.nb_blocks; ++b) {
      const MAP_BLOCK& B = map.blocks[static_cast<size_t>(b - 1)];
      for (size_t k = 0; k < B.cells.size(); ++k) {
        set_cell_unknown(
            *cell_of({b, static_cast<int32_t>(k) + 1}), 1,
            static_cast<double>(bed.real_blocks(b).values(B.cells[k][0], B.cells[k][1])));
      }
    }
  }

  // Every stored step replayed.
  NOLT_RESULTS stored;
  stored.name = result_name;
  if (!result_file_exists(result_name + ".HEAD")) stop("Missing file : " + result_name + ".HEAD");
  stored.read_result_header();
  const int32_t n = stored.count_result_steps();
  PROGRESS_BAR bar;
  bar.init_progress_bar(1, n, 5.0, '*');
  for (int32_t t = 1; t <= n; ++t) {
    bar.draw_progress_bar(t);
    stored.read_result_step(t);
    const double T = stored.current.get_step_time();
    if (stored.current.blocks.size() < static_cast<int64_t>(map.blocks.size())) {
      malformed(result_name + ".HEAD", "it stores fewer blocks than the block map holds");
    }
    for (int32_t b = 1; b <= static_cast<int32_t>(map.blocks.size()); ++b) {
      const MAP_BLOCK& B = map.blocks[static_cast<size_t>(b - 1)];
      NOLT_RESULT_BLOCK& result_block = stored.current.blocks(b);
      if (result_block.nx != B.nbx || result_block.ny != B.nby) {
        malformed(result_name + ".HEAD", "its block " + integer_to_text(b) +
                                             " does not have the cell counts of the block map");
      }
      result_block.read_csr_structure();
      stored.read_code = result_code_depth;
      result_block.read_block_step_values();
      for (size_t k = 0; k < B.cells.size(); ++k) {
        NODE_2D_PURE_WATER& c = *cell_of({b, static_cast<int32_t>(k) + 1});
        const double h = stored_value(result_block, 1, B.cells[k][0], B.cells[k][1]);
        set_cell_unknown(c, 2, h);
        c.wet = h > wet_depth;
      }
      stored.read_code = result_code_discharge_x;
      result_block.read_block_step_values();
      for (size_t k = 0; k < B.cells.size(); ++k) {
        NODE_2D_PURE_WATER& c = *cell_of({b, static_cast<int32_t>(k) + 1});
        set_cell_unknown(c, 3, stored_value(result_block, 1, B.cells[k][0], B.cells[k][1]));
        set_cell_unknown(c, 4, stored_value(result_block, 2, B.cells[k][0], B.cells[k][1]));
      }
    }
    for (size_t k = 0; k < sections.size(); ++k) {
      double total = 0.0;
      for (SECTION_SIDE& side : sections[k]) {
        BORDER_PURE_WATER& border = *side.border;
        auto* left = static_cast<NODE_2D_PURE_WATER*>(
            side.cells[0][0] != 0 ? cell_of(side.cells[0]) : cell_of(side.cells[1]));
        auto* right =
            static_cast<NODE_2D_PURE_WATER*>(side.cells[1][0] != 0 ? cell_of(side.cells[1]) : left);
        const double q = border_normal_discharge(border, *left, *right);
        if (option == 0 || option == 1) {
          total += side.sign * q * *border.length();
        } else if (option == 2) {
          // The segment of the border's length centred on its centre, along its direction.
          const double half = *border.length() / 2.0;
          VERTEX a, b;
          if (side.direction == 1) {
            a.set_vertex(side.x, side.y - half);
            b.set_vertex(side.x, side.y + half);
          } else {
            a.set_vertex(side.x - half, side.y);
            b.set_vertex(side.x + half, side.y);
          }
          if (const std::optional<double> length = cut_length(a, b)) total += side.sign * *length * q;
        }
      }
      STACK& history = integrated[k].history;
      // The first stored step takes the history's first record.
      if (t == 1) {
        const double span = history.span;
        history.init_stack(total, T, -1);
        history.span = span;
      } else {
        history.push_stack_value(total, T);
      }
    }
  }

  // No stored step: no record.
  if (n == 0) {
    for (INTEGRATED_BORDER_NORMAL_DISCHARGE& section : integrated) section.history.reset_stack();
  }

  // The sections handed back: their borders, signs and histories.
  for (size_t k = 0; k < sections.size(); ++k) {
    CONVERGENCE_BORDER_2D& out = result->sections(static_cast<int64_t>(k) + 1);
    // Both lists sized once, at their first addition, to the section's borders.
    const auto sides = std::max<int32_t>(1, static_cast<int32_t>(sections[k].size()));
    out.borders.init_list_of_borders_2d_fv(sides);
    out.border_signs.init_list_of_integer();
    out.border_signs.increment = sides;
    for (SECTION_SIDE& side : sections[k]) {
      out.borders.add_border_to_list(*side.border);
      out.border_signs.add_to_list_of_integer(side.sign);
    }
    out.history = integrated[k].history;
  }
}

}  // namespace nolt
