#include "fv2d/conditions/boundary_border_sets.hpp"

#include <string>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// Condition arrays shorter than the set would be read past their end.
void check_condition_arrays(const char* set, int32_t count, size_t types, size_t values) {
  if (types >= static_cast<size_t>(count) && values >= static_cast<size_t>(count)) return;
  stop(std::string(set) + ": " + std::to_string(count) + " borders to impose, but " +
       std::to_string(types) + " condition codes and " + std::to_string(values) + " values");
}

}  // namespace

void GEOMETRY_BORDERS::set_geometry_borders_from_zones(ZONES* zone_set) {
  zones = zone_set;
  count = 0;
  if (zones == nullptr) return;
  for (int32_t z = 1; z <= zones->zones.count; ++z) {
    const ZONE& zone = zones->zones.zone(z);
    count += zone.vectors.count + zone.vectors_with_values.count;
  }
}

void GEOMETRY_BORDERS::impose_geometry_borders(std::span<const int8_t> types,
                                               std::span<const double> values,
                                               BLOCK_CONTEXT& block) {
  if (count <= 0) return;
  check_condition_arrays("Geometry borders", count, types.size(), values.size());
  const bool indexed = index_table.is_allocated();
  if (indexed && (index_table.size(1) < count || index_table.size(2) < 2)) {
    stop("Geometry borders: " + std::to_string(count) + " polylines, but an index table of " +
         std::to_string(index_table.size(1)) + " rows");
  }
  // A value no border can take stops before any border changes.
  for (int32_t i = 1; i <= count; ++i) {
    require_weak_condition_value(block, "the geometry borders of the simulation description",
                                 static_cast<size_t>(i), types[static_cast<size_t>(i - 1)],
                                 values[static_cast<size_t>(i - 1)]);
  }
  const int32_t zone_count = zones != nullptr ? zones->zones.count : 0;
  // Without a table the polylines are the first zone's: a count beyond its vectors names
  // polylines it does not hold.
  if (!indexed) {
    const int32_t held = zone_count >= 1 ? zones->zones.zone(1).vectors.count : 0;
    if (count > held) {
      stop("Geometry borders: " + std::to_string(count) + " polylines, but the first zone holds " +
           std::to_string(held) + " vectors");
    }
  }
  const auto polyline = [&](int32_t i) -> VECTOR& {
    const int32_t z = indexed ? index_table(i, 1) : 1;
    const int32_t v = indexed ? index_table(i, 2) : i;
    const int32_t held = z >= 1 && z <= zone_count ? zones->zones.zone(z).vectors.count : 0;
    if (v < 1 || v > held) {
      stop("Geometry borders: polyline " + std::to_string(i) + " is vector " + std::to_string(v) +
           " of zone " + std::to_string(z) + ", which the " + std::to_string(zone_count) +
           " zones do not hold");
    }
    return zones->zones.zone(z).vectors.vector(v);
  };
  // A polyline whose code no polyline carries, or that follows no border of the block (beyond
  // the grid, over cells out of the mask), would act on nothing: it stops before any border
  // changes.
  for (int32_t i = 1; i <= count; ++i) {
    VECTOR& line = polyline(i);
    const int8_t code = types[static_cast<size_t>(i - 1)];
    const std::string which = "Geometry borders: polyline " + std::to_string(i) + " (code " +
                              std::to_string(code) + ", value " +
                              format_shortest(values[static_cast<size_t>(i - 1)]) + ") ";
    if (!is_polyline_condition_code(code))
      stop(which + "gives a code that no polyline puts on its borders: it would act on nothing",
           &block.log);
    if (count_borders_by_geometry(block, line) == 0)
      stop(which + "follows no border of the block: its condition would act on nothing",
           &block.log);
  }
  for (int32_t i = 1; i <= count; ++i) {
    double value = values[static_cast<size_t>(i - 1)];
    select_borders_by_geometry(block, polyline(i), types[static_cast<size_t>(i - 1)], value);
  }
}

void INDEX_BORDERS::impose_index_borders(std::span<const int8_t> types,
                                         std::span<const double> values, BLOCK_CONTEXT& block) {
  if (count <= 0) return;
  check_condition_arrays("Index borders", count, types.size(), values.size());
  if (first_indices.size() < count || second_indices.size() < count || sides.size() < count) {
    stop("Index borders: " + std::to_string(count) + " borders, but arrays of " +
         std::to_string(first_indices.size()) + ", " + std::to_string(second_indices.size()) +
         " and " + std::to_string(sides.size()) + " entries");
  }
  // A value no border can take, or a side beyond the block or between two computed cells,
  // where the condition would act on nothing, stops before any border changes; as in a ".cl"
  // file, every side but 1 is the low-y side.
  const char* set = "the index borders of the simulation description";
  for (int32_t i = 1; i <= count; ++i) {
    const auto k = static_cast<size_t>(i - 1);
    const int8_t side = sides(i);
    require_weak_condition_value(block, set, static_cast<size_t>(i), types[k], values[k]);
    if (!is_weak_condition_code(types[k])) {
      stop("The boundary condition " + std::to_string(i) + " of " + set + " gives the code " +
               std::to_string(types[k]) + ", which no border takes: it would act on nothing",
           &block.log);
    }
    require_condition_in_block(block, set, static_cast<size_t>(i), first_indices(i),
                               second_indices(i), side == 0 ? 2 : side);
    require_condition_on_a_boundary(block, set, static_cast<size_t>(i), first_indices(i),
                                    second_indices(i), side, types[k], values[k]);
  }
  for (int32_t i = 1; i <= count; ++i) {
    impose_border_condition(block, first_indices(i), second_indices(i), sides(i),
                            types[static_cast<size_t>(i - 1)], values[static_cast<size_t>(i - 1)]);
  }
}

void INDEX_BORDERS::allocate_index_borders(int32_t n) {
  count = n;
  const int32_t size = n > 0 ? n : 0;
  first_indices.allocate(size);
  second_indices.allocate(size);
  sides.allocate(size);
}

void INDEX_BORDERS::free_index_borders() {
  count = 0;
  if (first_indices.is_allocated()) first_indices.deallocate();
  if (second_indices.is_allocated()) second_indices.deallocate();
  if (sides.is_allocated()) sides.deallocate();
}

}  // namespace nolt
