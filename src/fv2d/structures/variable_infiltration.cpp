#include "fv2d/structures/variable_infiltration.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/list_record_file.hpp"
#include "core/files/whole_file.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "fv2d/structures/block_structures.hpp"

namespace nolt {

namespace {

constexpr double seconds_per_day = 86400.0;
constexpr int32_t zone_coefficient = 3;  // the cell coefficient holding the ".varinf" zone
constexpr int32_t infiltration_source = 4;

int32_t parameter_count(int8_t law) {
  switch (law) {
    case 1:
      return 3;
    case 3:
    case 4:
      return 1;
    default:
      return 0;
  }
}

// The zone number a cell carries: its coefficient 3, 0 without coefficients.
double cell_zone_value(const NODE_2D_PURE_WATER& cell) {
  const VALUE_RUN c = cell.coefficients();
  return c.size() < zone_coefficient ? 0.0 : c(zone_coefficient);
}

// The zone of a cell: its number truncated towards zero; a number beyond the 32-bit integers is
// beyond every zone, one far below them names none (as does not a number, which the reader
// stops on).
int32_t cell_zone(const NODE_2D_PURE_WATER& cell) {
  const double v = cell_zone_value(cell);
  if (std::isnan(v) || v <= -2147483648.0) return 0;
  if (v >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::trunc(v));
}

// A cell whose zone number is no number or lies above the zones of the law file would belong
// to no zone and take no infiltration, without a word: the run stops naming the zone grid, the
// cell (by its indices where the block's numbering gives them) and the number.
void require_cell_zones(BLOCK_CONTEXT& block, const std::string& laws, int32_t n) {
  const int64_t cells = std::min<int64_t>(block.node_count, block.block_nodes.size());
  const auto usable = [&](const NODE_2D_PURE_WATER& cell) {
    const double v = cell_zone_value(cell);
    return !std::isnan(v) && cell_zone(cell) <= n;
  };
  int64_t first = 0;
  for (int64_t e = 1; e <= cells && first == 0; ++e) {
    if (block.block_nodes(e) && !usable(*block.block_nodes(e))) first = e;
  }
  if (first == 0) return;
  const NODE_2D_PURE_WATER& bad = *block.block_nodes(first);
  std::string where = "cell number " + std::to_string(first);
  bool placed = false;
  for (int32_t j = 1; j <= block.nby && !placed; ++j) {
    for (int32_t i = 1; i <= block.nbx && !placed; ++i) {
      placed = node_at_cell(block, i, j) == &bad;
      if (placed) where = "cell (" + std::to_string(i) + ", " + std::to_string(j) + ")";
    }
  }
  const double v = cell_zone_value(bad);
  const std::string grid = block.simulation_path + ".varinf";
  if (std::isnan(v)) {
    stop("The variable infiltration grid " + grid + " gives " + where +
             " the zone number nan, which is no number",
         &block.log);
  }
  stop("The variable infiltration grid " + grid + " gives " + where + " the zone number " +
           format_shortest(v) + ", above the " + std::to_string(n) + " zones of " + laws,
       &block.log);
}

}  // namespace

double curve_number_retained_depth(double depth, double cn) {
  const double p = std::max(depth, 0.0);
  const double s = (1.0 / cn - 0.01) * 25.4;  // m
  if (p <= 0.0 || !(s > 0.0)) return 0.0;
  // No runoff until the initial abstraction 0.2 S is filled.
  const double e = p - 0.2 * s;
  const double q = e > 0.0 ? e * e / (p + 0.8 * s) : 0.0;
  return std::clamp(p - q, 0.0, p);
}

void VARIABLE_INFILTRATION_ZONE::compute_variable_infiltration() {
  if (block == nullptr || parameters.size() < parameter_count(law) || parameter_count(law) == 0)
    return;
  const double dt = block->time_step;
  for (int32_t k = 1; k <= node_count; ++k) {
    NODE_2D_PURE_WATER& cell = *nodes(k);
    const UNKNOWN_TRIPLES v = cell.values();
    double rate = 0.0;
    switch (law) {
      case 1:
        rate = (v.estimation(2) + v.estimation(1) - parameters(1)) * parameters(3) + parameters(2);
        break;
      case 3:
        // Before the first step there is no step to spread the fraction over.
        rate = dt != 0.0 ? -parameters(1) * v.previous(2) / dt : 0.0;
        break;
      default:
        rate = -curve_number_retained_depth(v.estimation(2), parameters(1)) / seconds_per_day;
        break;
    }
    cell.source()(infiltration_source) = rate;
  }
}

void VARIABLE_INFILTRATION_ZONE::record_variable_infiltration() {
  if (block == nullptr || record.top == nullptr) return;
  const double dt = block->time_step;
  const double w = block->rk_coefficients(block->rk_stage);
  const double t = block->current_time + dt;
  const double a = block->dx * block->dy;
  // Only the cells of the computed domain took their rate in the stage: a dry cell outside it
  // keeps the rate its law gives but exchanges no water with the ground, so it adds nothing.
  const auto& computed = block->computed_nodes;
  for (int32_t k = 1; k <= node_count; ++k) {
    const NODE_2D_PURE_WATER* cell = nodes(k);
    const int32_t p = cell->list_position;
    const bool exchanged = p >= 1 && p <= computed.count && &computed.at(p) == cell;
    const double rate = exchanged ? cell->source()(infiltration_source) : 0.0;
    record.push_stack_value(rate * dt * w * a, t, 1.0);
  }
}

void VARIABLE_INFILTRATION_ZONE::write_variable_infiltration(std::string_view file_name) const {
  write_exchange_rate_record(record, file_name);
}

void write_exchange_rate_record(const STACK& record, std::string_view file_name) {
  std::vector<const STACK_VALUE*> entries;
  if (record.top != nullptr) {
    const STACK_VALUE* r = record.top->next;  // the oldest
    for (int32_t k = 0; k < record.count; ++k, r = r->next) entries.push_back(r);
  }
  // Each rate spreads an entry's volume over the time since the entry before it: two entries at
  // one time give no rate, and no number goes into the file.
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i]->time != entries[i - 1]->time) continue;
    stop("The exchange record of " + std::string(file_name) + " holds its entries " +
         std::to_string(i) + " and " + std::to_string(i + 1) + " at the one time " +
         format_shortest(entries[i]->time) + " s: no rate over a span of 0");
  }
  // Free format: the count as a 32-bit integer, each real with its leading blank.
  std::string text = format_integer(static_cast<int64_t>(entries.size()), 12) + "\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    text += list_directed_double(entries[i]->time) + "\t";
    if (i == 0) {
      text += format_integer(0, 12) + "\n";
    } else {
      text += list_directed_double(-entries[i]->value / (entries[i]->time - entries[i - 1]->time)) +
              "\n";
    }
  }
  if (!write_whole_file(file_name, text)) stop("Error opening file: " + std::string(file_name));
}

void read_variable_infiltration_zones(BLOCK_CONTEXT& block) {
  const std::string name = block.simulation_path + ".varinfil";
  ListRecordFile file(name);
  int32_t n = 0;
  file.read({&n}, "zone count");
  if (n < 0)
    stop("Error reading the file " + name + " at record 1 (zone count " + std::to_string(n) +
         " below 0)");
  // Zones are made as their records are read, so that a count the file does not hold ends at
  // its last record.
  std::vector<VARIABLE_INFILTRATION_ZONE> zones;
  for (int32_t i = 1; i <= n; ++i) {
    VARIABLE_INFILTRATION_ZONE& z = zones.emplace_back();
    const std::string which = "zone " + std::to_string(i);
    z.block = &block;
    file.read({&z.law}, which + " law");
    const int32_t m = parameter_count(z.law);
    std::vector<double> p(static_cast<size_t>(m), 0.0);
    file.read_values(p.data(), m);
    // A law's parameter that is no number gives its cells no rate, or one of no number.
    for (int32_t k = 1; k <= m; ++k) {
      const double v = p[static_cast<size_t>(k - 1)];
      if (std::isfinite(v)) continue;
      stop("Error in the file " + name + " : " + which + " (law " + std::to_string(z.law) +
           ") gives the parameter " + std::to_string(k) + " = " + format_shortest(v) +
           ", which is no finite number");
    }
    // The curve number lies above 0 and at most 100: at 0 the retention 25.4 (1/CN - 0.01) is
    // unbounded, above 100 it is negative, and either gives the law no meaning.
    if (z.law == 4 && !(p[0] > 0.0 && p[0] <= 100.0)) {
      stop("Error in the file " + name + " : " + which + " (law 4) gives the curve number " +
           format_shortest(p[0]) + ", which must lie above 0 and not above 100");
    }
    // The fraction of the depth taken per step lies within 0 and 1: below 0 the cells' water
    // grows by that fraction at every step, above 1 a step takes more than the cell holds.
    if (z.law == 3 && !(p[0] >= 0.0 && p[0] <= 1.0)) {
      stop("Error in the file " + name + " : " + which + " (law 3) gives the fraction " +
           format_shortest(p[0]) + " of the depth per step, which must lie between 0 and 1");
    }
    if (m > 0) {
      z.parameters.allocate(m);
      for (int32_t k = 1; k <= m; ++k) z.parameters(k) = p[static_cast<size_t>(k - 1)];
    }
    z.node_count = 0;
    z.record.init_stack(0.0, block.current_time, -1);
    z.record.span = std::numeric_limits<double>::max();
    z.zone_number = i;
    z.remaining_time = block.end_time - block.current_time;
  }
  BLOCK_STRUCTURES_2D& s = block_structures(block);
  s.variable_zones.allocate(n);
  for (int32_t i = 1; i <= n; ++i)
    s.variable_zones(i) = std::move(zones[static_cast<size_t>(i - 1)]);
  s.variable_zone_count = n;
  require_cell_zones(block, name, n);
  // Two passes over the cells in the block's order: the counts, then the cells.
  const int64_t cells = std::min<int64_t>(block.node_count, block.block_nodes.size());
  for (int64_t e = 1; e <= cells; ++e) {
    if (!block.block_nodes(e)) continue;
    const int32_t k = cell_zone(*block.block_nodes(e));
    if (k > 0) ++s.variable_zones(k).node_count;
  }
  for (VARIABLE_INFILTRATION_ZONE& z : s.variable_zones) {
    z.area = z.node_count * block.dx * block.dy;
    z.nodes.allocate(z.node_count);
    z.node_count = 0;
  }
  for (int64_t e = 1; e <= cells; ++e) {
    NODE_2D_PURE_WATER* cell = block.block_nodes(e);
    if (!cell) continue;
    const int32_t k = cell_zone(*cell);
    if (k <= 0 || k > n) continue;
    VARIABLE_INFILTRATION_ZONE& z = s.variable_zones(k);
    z.nodes(++z.node_count) = cell;
    cell->allocate_node_work_arrays_2d_fv();
  }
}

}  // namespace nolt
