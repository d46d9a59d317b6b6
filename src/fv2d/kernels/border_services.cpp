// The border services every step kernel shares: derivatives across borders and the stage
// averages of listed borders.
#include "fv2d/kernels/border_services.hpp"

#include <array>

#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

void compute_border_derivatives(DERIVATIVES_BORDER& record) {
  if (!record.border || !record.border->first_node() || !record.border->second_node()) return;
  const auto& l = static_cast<const NODE_2D_PURE_WATER&>(*record.border->first_node());
  const auto& r = static_cast<const NODE_2D_PURE_WATER&>(*record.border->second_node());
  const auto* block = static_cast<const BLOCK_CONTEXT*>(record.border->block.get());
  const int8_t orientation = border_values(*record.border).orientation;
  const double d = orientation == 2 ? block->dy : block->dx;
  const int32_t slot = record.kind == 11 ? slot_previous : slot_estimation;
  auto at = [&](const NODE_2D_PURE_WATER& c, int32_t k) { return c.values()(slot, k); };
  auto grad = [&](auto&& q) { return (q(r) - q(l)) / d; };
  auto unknown = [&](int32_t k) {
    return grad([&](const NODE_2D_PURE_WATER& c) { return at(c, k); });
  };
  // A velocity-like ratio is 0 on a dry side.
  auto ratio = [&](int32_t k) {
    return grad([&](const NODE_2D_PURE_WATER& c) {
      const double h = at(c, unknown_depth);
      return h > 1e-10 ? at(c, k) / h : 0.0;
    });
  };
  auto times_depth = [&](int32_t k) {
    return grad([&](const NODE_2D_PURE_WATER& c) { return at(c, k) * at(c, unknown_depth); });
  };
  // The border's derivative values in the block storage; a record of its own otherwise.
  const VALUE_RUN run = border_values(*record.border).derivative_values();
  auto& v = record.values;
  auto put = [&](int32_t i, double x) {
    if (run.is_allocated()) {
      if (i <= run.size()) run(i) = x;
    } else if (i <= v.size()) {
      v(i) = x;
    }
  };
  switch (record.kind) {
    case 1:
    case 11:
      for (int32_t k = 1; k <= 4; ++k) put(k, unknown(k));
      break;
    case 3:
      for (int32_t k = 1; k <= 4; ++k) put(k, unknown(k));
      put(5, ratio(3));
      put(6, ratio(4));
      break;
    case 4:
      for (int32_t k = 1; k <= 6; ++k) put(k, unknown(k));
      put(7, ratio(3));
      put(8, ratio(4));
      put(9, times_depth(5));
      put(10, times_depth(6));
      break;
    case 5:
      put(5, unknown(5));
      break;
    case 6:
      put(5, unknown(5));
      put(6, ratio(5));
      break;
    default:
      break;
  }
}

void add_scaled_border_fluxes(BORDER_FV_2D& border, double w) {
  const BORDER_VALUES_2D& b = border_values(border);
  const int64_t n =
      std::min<int64_t>(border.arrays().flux_accumulator.size(), b.flux_values().size());
  if (n == 0) return;
  BoxedArray1<double>& a = border.own_arrays().flux_accumulator;
  for (int64_t i = 1; i <= n; ++i) a(i) += w * b.flux_values()(i);
}

void add_scaled_border_values(BORDER_FV_2D& border, double w) {
  BORDER_VALUES_2D& b = border_values(border);
  const int64_t n = std::min<int64_t>(border.arrays().value_accumulator.size(), b.unknown_count());
  if (n == 0) return;
  BoxedArray1<double>& a = border.own_arrays().value_accumulator;
  for (int64_t k = 1; k <= n; ++k) a(k) += w * b.state(k).value;
}

void average_listed_border_values(DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV& list, double w) {
  for (int32_t p = 1; p <= list.count; ++p) {
    BORDER_FV_2D& border = list.at(p);
    if (border.list_position <= 0) continue;
    switch (border.averaging_mode) {
      case 1:
        add_scaled_border_values(border, w);
        break;
      case 2:
        add_scaled_border_fluxes(border, w);
        break;
      case 3:
        add_scaled_border_fluxes(border, w);
        add_scaled_border_values(border, w);
        break;
      case 4:
        border_empty_hook_14(border, w);
        break;
      case 5:
        border_empty_hook_14(border, w);
        border_empty_hook_15(border, w);
        break;
      default:
        break;
    }
  }
}

void border_empty_hook_14(BORDER_FV_2D&, double) {}

void border_empty_hook_15(BORDER_FV_2D&, double) {}

}  // namespace nolt
