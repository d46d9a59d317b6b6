#include "results/previous/prev_simulation.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/list_record_file.hpp"
#include "core/files/open_file.hpp"
#include "core/files/paths.hpp"
#include "core/text/text.hpp"
#include "results/set_2d/record_files.hpp"

namespace nolt {

namespace {

constexpr int32_t table_length = 60;

// One value a record, in order.
void read_each(ListRecordFile& file, std::initializer_list<ListRecordFile::Item> items) {
  for (const ListRecordFile::Item& item : items) {
    std::visit([&](auto* target) { file.read({target}); }, item);
  }
}

template <size_t N, class T>
void read_each(ListRecordFile& file, std::array<T, N>& values) {
  for (T& v : values) file.read({&v});
}

void read_table(ListRecordFile& file, Array1<double>& table) {
  table.allocate(table_length);
  for (int32_t k = 1; k <= table_length; ++k) file.read({&table(k)});
}

// `count` elements (none below 1) of a list read one after the other: the list grows with
// what the file holds, so that a count beyond it stops at its end, not in an allocation.
template <class T, class Read>
void read_grown(Array1<T>& list, int32_t count, Read read_one) {
  std::vector<T> read;
  for (int32_t k = 1; k <= count; ++k) read_one(read.emplace_back());
  list.allocate(static_cast<int64_t>(read.size()));
  for (int32_t k = 1; k <= list.size(); ++k) list(k) = std::move(read[size_t(k - 1)]);
}

const std::string& path_of(const PREV_SIMULATION* parent, std::string_view what) {
  if (parent == nullptr) stop("The " + std::string(what) + " of a previous simulation has no simulation");
  return parent->path;
}

}  // namespace

// ---- parameter file -------------------------------------------------------------------------

void PREV_BOUNDARY_CONDITIONS::read_previous_boundary_conditions(ListRecordFile& file) {
  for (PREV_BOUNDARY_CONDITION& c : conditions) file.read({&c.i, &c.j, &c.code, &c.value});
}

void PREV_PARAMETERS_BLOCKS::read_previous_block_parameters(ListRecordFile& file) {
  read_each(file, integers_1_to_9);
  read_each(file, {&real_10});
  read_each(file, integers_11_to_14);
  read_each(file, {&real_15, &infiltration_code, &real_17});
  read_each(file, integers_18_19);
  read_each(file, {&real_20, &integer_21, &real_22, &integer_23});
}

void PREV_PARAMETERS_BLOCKS::read_previous_block_table(ListRecordFile& file) {
  read_table(file, table);
}

void PREV_PARAMETERS_SIMUL::read_previous_parameters() {
  const std::string name = concatenate_texts(path_of(parent, "parameters"), ".par");
  if (read_) stop("The parameter file " + name + " is read into parameters that were read before");
  read_ = true;
  ListRecordFile file(name);
  read_each(file, {&integer_1});
  read_each(file, reals_2_3);
  read_each(file, integers_4_to_7);
  read_each(file, {&dx, &dy, &nbx, &nby, &origin_x, &origin_y});
  read_each(file, condition_counts);
  read_each(file, {&integer_17});
  read_each(file, reals_18_19);
  read_each(file, integers_20_to_22);
  read_each(file, reals_23_to_26);
  read_each(file, integers_27_to_29);
  read_each(file, {&real_30});
  read_each(file, integers_31_to_35);
  read_each(file, {&nb_blocks});
  read_grown(block_parameters, nb_blocks,
             [&](PREV_PARAMETERS_BLOCKS& b) { b.read_previous_block_parameters(file); });
  PREV_BOUNDARY_CONDITIONS* lists[3] = {&boundary_conditions_1, &boundary_conditions_2,
                                        &boundary_conditions_3};
  for (int32_t l = 0; l < 3; ++l) {
    lists[l]->parent = parent;
    read_grown(lists[l]->conditions, condition_counts[size_t(l)], [&](PREV_BOUNDARY_CONDITION& c) {
      file.read({&c.i, &c.j, &c.code, &c.value});
    });
  }
  read_table(file, table);
  for (PREV_PARAMETERS_BLOCKS& b : block_parameters) b.read_previous_block_table(file);
}

// ---- infiltration series --------------------------------------------------------------------

void PREV_INFILTRATION::read_previous_infiltration() {
  const std::string name = concatenate_texts(path_of(parent, "infiltration"), ".fil");
  ListRecordFile file(name);
  file.read({&nb_zones});
  if (nb_zones < 0) {
    stop("The infiltration file " + name + " gives " + std::to_string(nb_zones) +
         " zones, where a zone count is 0 or more");
  }
  const int64_t columns = int64_t{nb_zones} + 1;
  nb_rows = 0;
  double first = 0.0;
  while (file.try_read({&first})) ++nb_rows;
  if (nb_rows == 0) return;
  // A row stands on one line and holds a value a column: more columns than the file has
  // bytes name no series that could be read.
  const int64_t bytes = std::max<int64_t>(result_file_size(name), 0);
  if (columns > bytes) {
    stop("The infiltration file " + name + " gives " + std::to_string(nb_zones) +
         " zones, more values a row than the file holds");
  }
  // Nor do rows whose values together outnumber its bytes: the series is not made for them.
  if (int64_t{nb_rows} > bytes / columns) {
    stop("The infiltration file " + name + " gives " + std::to_string(nb_zones) + " zones over " +
         std::to_string(nb_rows) + " rows, more values than the file holds");
  }
  zone_values.allocate(Range{1, nb_rows}, Range{0, columns - 1});
  std::fill(zone_values.begin(), zone_values.end(), 0.0);
  file.rewind();
  int32_t again = 0;
  file.read({&again});
  std::vector<double> row(static_cast<size_t>(columns));
  // Every time and zone value must be given: a blank one would keep the row before's.
  const auto field = [](int64_t k) {
    return k == 1 ? std::string("the time") : "the value of zone " + std::to_string(k - 1);
  };
  for (int32_t r = 1; r <= nb_rows; ++r) {
    file.read_given_values(row.data(), columns, field);
    for (int64_t k = 0; k < columns; ++k) zone_values(r, k) = row[size_t(k)];
  }
}

void PREV_INFILTRATION::read_previous_infiltration_data() {
  const HEADER_NOLT_ARRAY header = parent->get_previous_header();
  zone_map.init_from_header_integer_2d(header);
  zone_map.file_name = concatenate_texts(parent->path, ".inf");
  zone_map.read_binary_integer_2d();
  zone_map.mask_cells_inside_vector(parent->bloc_file.general_polygon);
  // Each zone is a patch of cells: a map that numbers more zones than it has cells is not a
  // zone map (and would make a patch list of any size).
  int64_t smallest = INT64_MAX, largest = INT64_MIN;
  for (int32_t j = 1; j <= zone_map.nby; ++j) {
    for (int32_t i = 1; i <= zone_map.nbx; ++i) {
      if (!mask_flag(zone_map.mask(i, j, 1))) continue;
      smallest = std::min<int64_t>(smallest, zone_map.values(i, j));
      largest = std::max<int64_t>(largest, zone_map.values(i, j));
    }
  }
  const int64_t cells = int64_t(std::max(zone_map.nbx, 0)) * std::max(zone_map.nby, 0);
  if (largest >= smallest && largest - smallest > cells) {
    stop("The zone map " + zone_map.file_name + " numbers zones from " + std::to_string(smallest) +
         " to " + std::to_string(largest) + ", more zones than its " + std::to_string(cells) +
         " cells");
  }
  // One patch per zone: patch k holds the cells of value m + k, m the smallest value inside.
  FILTER_HEADER classes;
  classes.filter_code = 13;
  classes.int_value = 1;
  classes.nb_classes = 1;
  zone_map.build_patches_integer_2d(classes, true);
  const int32_t t = zone_map.patches ? zone_map.patches->count : 0;
  if (t != nb_zones) {
    const Array2<double> old = std::move(zone_values);
    const int32_t old_rows = nb_rows;
    const int32_t kept = std::min(nb_zones, t);
    nb_zones = t;
    nb_rows = std::max(nb_rows, 1);
    zone_values.allocate(Range{1, nb_rows}, Range{0, t});
    std::fill(zone_values.begin(), zone_values.end(), 0.0);
    if (old.is_allocated()) {
      for (int32_t r = 1; r <= old_rows; ++r)
        for (int32_t k = 0; k <= kept; ++k) zone_values(r, k) = old(r, k);
    }
  } else if (nb_rows == 0) {
    nb_rows = 1;
    zone_values.allocate(Range{1, 1}, Range{0, std::max(nb_zones, 0)});
    std::fill(zone_values.begin(), zone_values.end(), 0.0);
  }
  zone_block.allocate(std::max(nb_zones, 0));
  std::fill(zone_block.begin(), zone_block.end(), 0);
}

// ---- the simulation -------------------------------------------------------------------------

void PREV_SIMULATION::read_previous_blocks(std::optional<std::string_view> base_path) {
  if (base_path) path = std::string(*base_path);
  parameters.parent = this;
  infiltration.parent = this;
  bloc_file.read_bloc_file(concatenate_texts(path, ".bloc"));
  parameters.read_previous_parameters();
  block_map.read_mnap_and_translation(path);
  infiltration.read_previous_infiltration();
}

HEADER_NOLT_ARRAY PREV_SIMULATION::get_previous_header() const {
  HEADER_NOLT_ARRAY header;
  header.copy_header(block_map.get_header());
  return header;
}

HEADER_NOLT_ARRAY PREV_SIMULATION::get_previous_multiblock_header() const {
  HEADER_NOLT_ARRAY header = get_previous_header();
  if (header.nb_blocks > 0) {
    header.block_headers.allocate(header.nb_blocks);
    for (int32_t k = 1; k <= header.nb_blocks; ++k) {
      header.block_headers(k).copy_header(block_map.get_header(k));
    }
  }
  return header;
}

void PREV_SIMULATION::find_previous_simulation_path(std::string_view folder) {
  const std::string cleaned = clean_text(folder);
  std::vector<std::string> files;
  if (list_folder_files(cleaned, files) != 0) {
    path.clear();
    return;
  }
  for (const std::string& f : files) {
    if (get_file_extension(f).empty()) {
      path = join_path(cleaned, f);
      return;
    }
  }
}

void PREV_SIMULATION::read_previous_simulation(std::string_view extension, NOLT_REAL_2D& array) {
  const HEADER_NOLT_ARRAY header = get_previous_header();
  array.init_from_header_real_2d(header);
  array.file_name = concatenate_texts(path, extension);
  array.read_binary_real_2d();
  array.allocate_mask();
  const std::string mask_name = concatenate_texts(path, ".napbin");
  const int64_t cells = int64_t(std::max(header.nbx, 0)) * std::max(header.nby, 0);
  RecordFile file;
  file.open_for_reading(mask_name);
  file.require_items(1, 2, cells, 2,
                     "the activity of the " + std::to_string(cells) + " cells of the fine grid");
  std::vector<uint16_t> flags(static_cast<size_t>(cells));
  if (cells > 0) file.read_at(0, flags.data(), 2 * cells);
  for (int32_t j = 1; j <= header.nby; ++j) {
    for (int32_t i = 1; i <= header.nbx; ++i) {
      array.mask(i, j, 1) = static_cast<uint8_t>(flags[size_t(j - 1) * header.nbx + size_t(i - 1)] & 0xFF);
    }
  }
  array.set_values_from_mask_real_2d(-99999.0f);
}

void PREV_SIMULATION::convert_previous_simulation() {
  infiltration.read_previous_infiltration_data();
  const int32_t n = parameters.block_parameters.size();
  for (int32_t b = 1; b <= n; ++b) {
    if (parameters.block_parameters(b).infiltration_code != 0) ++nb_infiltration_blocks;
  }
  block_infiltration_codes.allocate(n);
  for (int32_t b = 1; b <= n; ++b) {
    // The low byte of the code, read as a signed byte.
    block_infiltration_codes(b) =
        static_cast<int8_t>(static_cast<uint8_t>(parameters.block_parameters(b).infiltration_code & 0xFF));
  }
  PREV_INFILTRATION& f = infiltration;
  for (int32_t h = 1; h <= f.nb_zones; ++h) {
    const DYNAMIC_LIST_OF_INTEGER& patch = f.zone_map.patches->members(h);
    int32_t v = 0;
    for (int32_t c = 1; c <= patch.count && v == 0; ++c) {
      int32_t i = 0, j = 0, bi = 0, bj = 0;
      split_linear_index_2d(patch.values(c), patch.row_length, i, j);
      double x = 0.0, y = 0.0;
      f.zone_map.get_xy_from_ij(i, j, x, y);
      block_map.get_ij_from_xy_mnap(x, y, bi, bj, v);
    }
    if (v == 0) continue;
    f.zone_block(h) = v;
    if (v < 1 || v > n) {
      write_list() << "WARNING: infiltration zone " << h << " lies in block " << v
                   << " of the block map, beyond the " << n
                   << " blocks of the parameter file: its series is kept";
      continue;
    }
    const int8_t code = block_infiltration_codes(v);
    if (code == 0 || code == -3) {
      for (int32_t r = 1; r <= f.nb_rows; ++r) f.zone_values(r, h) = 0.0;
    } else if (code == -1 || code == -2) {
      const double value = parameters.block_parameters(v).table(8);
      for (int32_t r = 1; r <= f.nb_rows; ++r) f.zone_values(r, h) = value;
    }
  }
}

}  // namespace nolt
