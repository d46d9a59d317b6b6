#include "fv2d/transport/flux_files.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "arrays/family/nolt_array.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/mesher/mesh_mask.hpp"

namespace nolt {

namespace {

std::array<double, 4> flux_record(const BORDER_FV_2D& border) {
  const BORDER_VALUES_2D& v = border_values(border);
  const CELL_CENTRE centre = v.centre();
  return {centre.x, centre.y, v.state(3).value, v.state(4).value};
}

void append_binary_record(std::string& bytes, const std::array<double, 4>& record) {
  static_assert(std::endian::native == std::endian::little, "the flux records are little-endian");
  char raw[sizeof(double) * 4];
  std::memcpy(raw, record.data(), sizeof raw);
  bytes.append(raw, sizeof raw);
}

void write_file(std::string_view path, const std::string& contents) {
  if (!write_whole_file(path, contents)) stop("Error opening file: " + std::string(path));
}

std::string flux_text(const MESH_2D_FV& block) {
  std::string text;
  const DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& borders = block.computed_borders;
  text.reserve(static_cast<size_t>(borders.count) * 49);
  for (int32_t p = 1; p <= borders.count; ++p) {
    text += flux_record_line(borders.at(p));
    text += '\n';
  }
  return text;
}

}  // namespace

std::string flux_record_line(const BORDER_FV_2D& border) {
  std::string line;
  for (const double value : flux_record(border)) line += format_fixed(value, 12, 5);
  return line;
}

void write_flux_text_file(const MESH_2D_FV& block, std::string_view path) {
  write_file(path, flux_text(block));
}

void write_divergence_files(MESH_2D_FV& block) {
  const std::string base = clean_text(block.simulation_path);
  HEADER_NOLT_ARRAY header = mesh_grid_header(block);
  header.translx = header.transly = 0.0;
  NOLT_REAL_2D rates;
  rates.init_from_header_real_2d(header);
  rates.reset_values();
  block.copy_node_values_to_array(rates, -1);
  rates.write_array_within_size(base + "_divergence.bin", false);
  write_flux_text_file(block, base + "_after.fle");
  if (library_variant() == LibraryVariant::nolt_dll) return;
  std::string bytes;
  const DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& borders = block.computed_borders;
  bytes.reserve(static_cast<size_t>(borders.count) * 32);
  for (int32_t p = 1; p <= borders.count; ++p) append_binary_record(bytes, flux_record(borders.at(p)));
  write_file(base + "_after.fle.bin", bytes);
}

void MESH_2D_FV::write_divergence_files() { nolt::write_divergence_files(*this); }

}  // namespace nolt
