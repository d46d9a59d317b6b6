// Node quantities out of the node graph: grid maps of one value or code, and the raw
// temporary files that let a later run skip the flux computation.

#include <bit>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <span>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"

static_assert(std::endian::native == std::endian::little,
              "the temporary node files are little-endian byte copies");

namespace nolt {

namespace {

// The node values, in node-array order, written as one raw file from consecutive parts.
template <class T>
void write_raw_file(const std::string& name, std::initializer_list<std::span<const T>> parts) {
  WholeFile file;
  if (!file.open(name)) stop("Error writing file: " + name);
  for (const std::span<const T> part : parts) {
    if (!part.empty()) file.write(part.data(), part.size() * sizeof(T));
  }
  file.commit();
}
template <class T>
void write_raw_file(const std::string& name, const std::vector<T>& items) {
  write_raw_file<T>(name, {std::span<const T>(items)});
}

// count values from the start of the file; a missing or shorter file stops.
template <class T>
std::vector<T> read_raw_file(const std::string& name, size_t count) {
  std::vector<T> items(count);
  std::FILE* f = open_file(name, "rb");
  if (f == nullptr) stop("Missing file : " + name);
  const size_t got = count > 0 ? std::fread(items.data(), sizeof(T), count, f) : 0;
  std::fclose(f);
  if (got != count) {
    stop("The file " + name + " holds " + std::to_string(got) + " values for " +
         std::to_string(count) + " expected");
  }
  return items;
}

}  // namespace

void DRAINAGE_BASIN::init_node_value_grid(NOLT_REAL_2D& grid) {
  const LibraryVariant variant = library_variant();
  if (variant == LibraryVariant::nolt_hydrology || variant == LibraryVariant::nolt_dll) {
    write_list() << "Nb of nodes = " << basin_node_count();
  }
  grid.init_from_header_real_2d(get_mesh_header());
}

void DRAINAGE_BASIN::write_value_map_file(NOLT_REAL_2D& grid, std::string_view extension) {
  const std::string name = generic_path() + "." + std::string(trim_trailing_blanks(extension));
  grid.write_array_within_size(name);
  if (library_variant() == LibraryVariant::nolt_tools) grid.write_array_within_size(name + ".tif");
}

void DRAINAGE_BASIN::write_node_temp_file(std::string_view suffix, const std::vector<double>& items) {
  write_raw_file(generic_path() + std::string(suffix), items);
}

void DRAINAGE_BASIN::write_node_temp_file(std::string_view suffix,
                                          std::initializer_list<std::span<const double>> parts) {
  write_raw_file<double>(generic_path() + std::string(suffix), parts);
}

void DRAINAGE_BASIN::fill_real_grid_from_node_values(int32_t k, NOLT_REAL_2D& grid) {
  init_node_value_grid(grid);
  put_node_values_into_grid(k, grid);
}

void DRAINAGE_BASIN::collect_basin_nodes_for_time_delays(int32_t k, NOLT_REAL_2D& grid) {
  grid.init_from_header_real_2d(get_mesh_header());
  put_node_values_into_grid(k, grid);
}

void DRAINAGE_BASIN::put_node_values_into_grid(int32_t k, NOLT_REAL_2D& grid) const {
  for (int32_t p = 1; p <= basin_node_count(); ++p) {
    const NODE_2D_FD_BASIN& n = node(p);
    grid.values(n.i, n.j) = static_cast<float>(n.values(k));
  }
}

void DRAINAGE_BASIN::write_node_value_map(std::string_view extension, int32_t k) {
  NOLT_REAL_2D grid;
  fill_real_grid_from_node_values(k, grid);
  write_value_map_file(grid, extension);
}

void DRAINAGE_BASIN::fill_integer_grid_from_node_codes(int32_t k, NOLT_INTEGER_2D& grid) {
  grid.init_from_header_integer_2d(get_mesh_header());
  for (int32_t p = 1; p <= basin_node_count(); ++p) {
    NODE_2D_FD_BASIN& n = node(p);
    grid.values(n.i, n.j) = n.codes()(k);
  }
}

void DRAINAGE_BASIN::write_node_code_map(std::string_view extension, int32_t k) {
  NOLT_INTEGER_2D grid;
  fill_integer_grid_from_node_codes(k, grid);
  grid.write_array_within_size(generic_path() + "." +
                               std::string(trim_trailing_blanks(extension)));
}

void DRAINAGE_BASIN::write_flux_temp_file() {
  const size_t n = static_cast<size_t>(basin_node_count());
  std::vector<double> items(2 * n);
  for (size_t p = 1; p <= n; ++p) {
    items[p - 1] = node(static_cast<int32_t>(p)).values(3);
    items[n + p - 1] = node(static_cast<int32_t>(p)).values(4);
  }
  write_node_temp_file(".tmp_flux", items);
}

void DRAINAGE_BASIN::write_convergence_temp_file() {
  const size_t n = static_cast<size_t>(basin_node_count());
  std::vector<double> items(n);
  for (size_t p = 1; p <= n; ++p) items[p - 1] = node(static_cast<int32_t>(p)).values(5);
  write_node_temp_file(".tmp_cnv", items);
}

void DRAINAGE_BASIN::write_basin_temp_file() {
  const size_t n = static_cast<size_t>(basin_node_count());
  std::vector<int32_t> items(n);
  for (size_t p = 1; p <= n; ++p) items[p - 1] = node(static_cast<int32_t>(p)).codes()(1);
  write_raw_file(generic_path() + ".tmp_bvt", items);
}

void DRAINAGE_BASIN::read_flux_temp_file() {
  log.write_to_file("Read flux", std::nullopt, std::nullopt, false, verbose);
  const size_t n = static_cast<size_t>(basin_node_count());
  const std::vector<double> items = read_raw_file<double>(generic_path() + ".tmp_flux", 2 * n);
  for (size_t p = 1; p <= n; ++p) {
    node(static_cast<int32_t>(p)).values(3) = items[p - 1];
    node(static_cast<int32_t>(p)).values(4) = items[n + p - 1];
  }
}

void DRAINAGE_BASIN::read_convergence_temp_file() {
  log.write_to_file("Read convergence", std::nullopt, std::nullopt, false, verbose);
  const size_t n = static_cast<size_t>(basin_node_count());
  const std::vector<double> items = read_raw_file<double>(generic_path() + ".tmp_cnv", n);
  for (size_t p = 1; p <= n; ++p) node(static_cast<int32_t>(p)).values(5) = items[p - 1];
}

void DRAINAGE_BASIN::read_basin_temp_file() {
  const size_t n = static_cast<size_t>(basin_node_count());
  const std::vector<int32_t> items = read_raw_file<int32_t>(generic_path() + ".tmp_bvt", n);
  for (size_t p = 1; p <= n; ++p) node(static_cast<int32_t>(p)).codes()(1) = items[p - 1];
}

}  // namespace nolt
