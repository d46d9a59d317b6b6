#include "arrays/family/nolt_array.hpp"

#include <algorithm>

#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {
// Blocks that can be reached: never more than the block list holds.
int32_t reachable_blocks(const NOLT_ARRAY& a) {
  return static_cast<int32_t>(std::min<int64_t>(std::max(a.nb_blocks, 0), a.blocks.size()));
}
}  // namespace

NOLT_ARRAY::NOLT_ARRAY(const NOLT_ARRAY& other) : OPENGL_ITEM(other) { *this = other; }

NOLT_ARRAY& NOLT_ARRAY::operator=(const NOLT_ARRAY& other) {
  if (this == &other) return *this;
  file_name = other.file_name;
  bytes_per_value = other.bytes_per_value;
  palette = other.palette;
  filter = other.filter;
  statistics = other.statistics ? std::make_unique<SAMPLE>(*other.statistics) : nullptr;
  storage_type = other.storage_type;
  copy_grid_header(*this, other);
  plot_cell_dx = other.plot_cell_dx;
  plot_cell_dy = other.plot_cell_dy;
  plot_step_x = other.plot_step_x;
  plot_step_y = other.plot_step_y;
  plot_window = other.plot_window;
  included_area = other.included_area;
  patches = other.patches ? std::make_unique<DYNAMIC_SET_OF_INTEGERS>(*other.patches) : nullptr;
  current_patch = other.current_patch;
  mask = other.mask;
  blocks = other.blocks;  // the multi-block types point them at their own list again
  parent = other.parent;
  return *this;
}

DYNAMIC_LIST_OF_INTEGER* NOLT_ARRAY::current_patch_list() {
  if (!patches || current_patch < 1 || current_patch > patches->count) return nullptr;
  return &patches->members(current_patch);
}

void NOLT_ARRAY::copy_header_from(const NOLT_ARRAY& source) {
  copy_grid_header(*this, source);
  if (nb_blocks >= 1) {
    allocate_blocks();
    const int32_t n = std::min(reachable_blocks(*this), reachable_blocks(source));
    for (int32_t b = 1; b <= n; ++b) {
      if (blocks(b) != nullptr && source.blocks(b) != nullptr) {
        blocks(b)->copy_header_from(*source.blocks(b));
      }
    }
  }
}

void NOLT_ARRAY::set_translation(double tx, double ty, std::optional<double> tz) {
  // The grid stays where it is in the world; only the split between origin and translation
  // changes.
  origx = origx + translx - tx;
  origy = origy + transly - ty;
  translx = tx;
  transly = ty;
  if (tz) {
    origz = origz + translz - *tz;
    translz = *tz;
  }
}

void NOLT_ARRAY::allocate_blocks() {}

void NOLT_ARRAY::allocate_mask() {
  if (nb_blocks != 0) {
    for (int32_t b = 1; b <= reachable_blocks(*this); ++b) {
      if (blocks(b) != nullptr) blocks(b)->allocate_mask();
    }
    return;
  }
  if (!mask.is_allocated()) {
    require_cell_storage(*this, "mask", 1, std::max(1, nbz));
    mask.allocate(std::max(1, nbx), std::max(1, nby), std::max(1, nbz));
  }
  mask.fill(mask_false);
}

void NOLT_ARRAY::allocate_patch_list() {
  if (nb_blocks == 0) {
    if (!patches) patches = std::make_unique<DYNAMIC_SET_OF_INTEGERS>();
    return;
  }
  for (int32_t b = 1; b <= reachable_blocks(*this); ++b) {
    if (blocks(b) != nullptr) blocks(b)->allocate_patch_list();
  }
}

void NOLT_ARRAY::reset_mask(const NOLT_ARRAY* source) {
  if (nb_blocks < 0) return;
  if (source == nullptr) {
    if (nb_blocks > 0) {
      for (int32_t b = 1; b <= reachable_blocks(*this); ++b) {
        if (blocks(b) != nullptr) blocks(b)->reset_mask();
      }
      return;
    }
    allocate_mask();  // makes the mask when absent and clears every flag
    return;
  }
  if (nb_blocks > 0) {
    if (source->nb_blocks != nb_blocks) return;
    const int32_t n = std::min(reachable_blocks(*this), reachable_blocks(*source));
    for (int32_t b = 1; b <= n; ++b) {
      if (blocks(b) != nullptr && source->blocks(b) != nullptr) {
        blocks(b)->reset_mask(source->blocks(b));
      }
    }
    return;
  }
  if (source == this) return;
  if (source->mask.is_allocated()) {
    mask = source->mask;
  } else {
    mask.deallocate();
  }
}

void NOLT_ARRAY::add_patch(int32_t i, int32_t j, std::optional<int32_t> increment) {
  if (!patches) patches = std::make_unique<DYNAMIC_SET_OF_INTEGERS>();
  add_patch_list_member(*patches, increment.value_or(1000));
  current_patch = patches->count;
  // The name stays: a fresh member has none, a re-used one keeps its own until named again.
  patches->members(current_patch).row_length = nbx;
  add_cell_to_patch(i, j);
}

void NOLT_ARRAY::add_cell_to_patch(int32_t i, int32_t j) {
  DYNAMIC_LIST_OF_INTEGER* patch = current_patch_list();
  if (patch == nullptr) return;
  add_cell_number(*patch, linear_index_2d(i, j, nbx));
}

void NOLT_ARRAY::set_patch_name(std::string_view name) {
  DYNAMIC_LIST_OF_INTEGER* patch = current_patch_list();
  if (patch == nullptr) return;
  patch->name = fit_text(clean_text(name), 50);
}

void NOLT_ARRAY::set_header(const HEADER_NOLT_GENERIC& header) {
  copy_grid_header(*this, header);
  bytes_per_value = 0;
  palette.reset_palette();
}

void NOLT_ARRAY::init_header_values(int32_t storage_type_value, int32_t nbx_value,
                                    int32_t nby_value, double dx_value, double dy_value,
                                    double origx_value, double origy_value, double translx_value,
                                    double transly_value, std::optional<int32_t> nb_blocks_value,
                                    std::optional<int32_t> nbz_value, double dz_value,
                                    double origz_value, double translz_value) {
  storage_type = storage_type_value;
  nbx = nbx_value;
  nby = nby_value;
  dx = dx_value;
  dy = dy_value;
  origx = origx_value;
  origy = origy_value;
  translx = translx_value;
  transly = transly_value;
  nb_blocks = nb_blocks_value.value_or(0);
  if (nbz_value) {
    nbz = *nbz_value;
    dz = dz_value;
    origz = origz_value;
    translz = translz_value;
  }
}

HEADER_NOLT_ARRAY NOLT_ARRAY::get_header(std::optional<int32_t> block) const {
  HEADER_NOLT_ARRAY h;
  auto own = [&](HEADER_NOLT_ARRAY& r) { copy_grid_header(r, *this); };
  if (!block) {
    own(h);
    if (nb_blocks > 0) {
      h.block_headers.allocate(nb_blocks);
      for (int32_t b = 1; b <= reachable_blocks(*this); ++b) {
        if (blocks(b) != nullptr) h.block_headers(b).copy_header(blocks(b)->get_header());
      }
    }
    return h;
  }
  if (*block < 1) {
    HEADER_NOLT_ARRAY whole;
    own(whole);
    h.copy_header(whole);
    h.nb_blocks = 0;
    return h;
  }
  if (*block <= reachable_blocks(*this) && blocks(*block) != nullptr) {
    h.copy_header(blocks(*block)->get_header());
  }
  return h;
}

void NOLT_ARRAY::get_xy_from_ij(int32_t i, int32_t j, double& x, double& y, bool translate) const {
  x = index_to_coordinate(i, origx, dx);
  y = index_to_coordinate(j, origy, dy);
  if (translate) {
    x += translx;
    y += transly;
  }
}

void NOLT_ARRAY::get_ij_from_xy(double& x, double& y, int32_t& i, int32_t& j,
                                bool translate) const {
  if (translate) {
    x -= translx;
    y -= transly;
  }
  i = coordinate_to_index(x, origx, dx);
  j = coordinate_to_index(y, origy, dy);
}

void get_cell_center_of_block(const NOLT_ARRAY& block, int32_t i, int32_t j, double& x, double& y,
                              bool translate) {
  block.get_xy_from_ij(i, j, x, y, translate);
}

INCLUDED_AREA NOLT_ARRAY::get_included_area(const HEADER_NOLT_ARRAY& other) const {
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  get_xy_from_ij(1, 1, x1, y1, true);
  get_xy_from_ij(nbx, nby, x2, y2, true);
  const HEADER_NOLT_ARRAY self = get_header(0);
  return included_area_rule(self, other, x1, y1, x2, y2, false, true);
}

void NOLT_ARRAY::release() {
  mask.deallocate();
  patches.reset();
  current_patch = 0;
  statistics.reset();
  palette.reset_palette();
  filter.start_cells.deallocate();
  filter.neighbours.deallocate();
  blocks.deallocate();
  parent = nullptr;
}

}  // namespace nolt
