#include "fv2d/convergence/convergence_borders.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/containers/stack_rows.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

namespace {

constexpr int32_t section_growth = 50;
constexpr double section_history_span = 900.0;  // s
constexpr double section_history_spacing = 5.0;  // s
constexpr int32_t side_between_columns = 2;

struct SIDE {
  int32_t i = 0;
  int32_t j = 0;
  int32_t orientation = 0;
};

// The cell of grid cell (i, j) when the node numbering gives it one.
const NODE_2D_FV* existing_cell(const BLOCK_CONTEXT& block, int32_t i, int32_t j) {
  const int32_t k = block.node_numbers.get_value_at_ij_nodes_mb_2d(i, j);
  return k >= 1 && k <= block.block_nodes.size() ? block.block_nodes(k) : nullptr;
}

// The border of a side, null when neither of its two cells exists.
BORDER_FV_2D* side_border(const BLOCK_CONTEXT& block, const SIDE& s) {
  if (s.orientation == side_between_columns) {
    if (const NODE_2D_FV* c = existing_cell(block, s.i, s.j)) return c->left_border();
    if (const NODE_2D_FV* c = existing_cell(block, s.i - 1, s.j)) return c->right_border();
    return nullptr;
  }
  if (const NODE_2D_FV* c = existing_cell(block, s.i, s.j)) return c->down_border();
  if (const NODE_2D_FV* c = existing_cell(block, s.i, s.j - 1)) return c->up_border();
  return nullptr;
}

// A side beyond the block's grid is a misplaced one; a side between cells out of the mesh
// is skipped with a line, as the section's other sides still measure.
void require_side_on_grid(const BLOCK_CONTEXT& block, const std::string& file,
                          const std::string& side, const SIDE& s) {
  const bool columns = s.orientation == side_between_columns;
  const int32_t last_i = block.nbx + (columns ? 1 : 0);
  const int32_t last_j = block.nby + (columns ? 0 : 1);
  if (s.i >= 1 && s.i <= last_i && s.j >= 1 && s.j <= last_j) return;
  stop("The " + side + " of " + file + " gives cell (" + std::to_string(s.i) + ", " +
       std::to_string(s.j) + "), orientation " + std::to_string(s.orientation) +
       ": the side lies outside the block of " + std::to_string(block.nbx) + " x " +
       std::to_string(block.nby) + " cells");
}

}  // namespace

void CONVERGENCE_BORDERS_2D::read_convergence_borders_2d(std::string_view file_name,
                                                         BLOCK_CONTEXT& block) {
  ListRecordFile file(trim_trailing_blanks(file_name));
  int32_t n = 0;
  file.read({&n}, "section count");
  // The whole file is read before anything is sized by its counts.
  std::vector<std::vector<SIDE>> read(0);
  for (int32_t k = 1; k <= n; ++k) {
    int32_t m = 0;
    file.read({&m}, "side count of section " + std::to_string(k));
    std::vector<SIDE>& sides = read.emplace_back();
    for (int32_t q = 1; q <= m; ++q) {
      SIDE& s = sides.emplace_back();
      const std::string side = "side " + std::to_string(q) + " of section " + std::to_string(k);
      file.read({&s.i, &s.j, &s.orientation}, side);
      require_side_on_grid(block, file.name(), side, s);
    }
  }
  section_count = n;
  sections.deallocate();
  sections.allocate(static_cast<int64_t>(read.size()));
  for (size_t k = 0; k < read.size(); ++k) {
    CONVERGENCE_BORDER_2D& section = sections(static_cast<int64_t>(k) + 1);
    section.borders.init_list_of_borders_2d_fv();
    section.border_signs.init_list_of_integer();
    section.borders.increment = section_growth;
    section.border_signs.increment = section_growth;
    // Its one record at the block's time, the start of its run: the first recording, at that
    // start, takes its place, and a run that starts later holds no record of a time before.
    section.history.init_stack(0.0, block.current_time, -1);
    section.history.span = section_history_span;
    section.history.min_step = section_history_spacing;
    for (size_t q = 0; q < read[k].size(); ++q) {
      const SIDE& s = read[k][q];
      BORDER_FV_2D* border = side_border(block, s);
      if (border == nullptr) {
        write_list() << "Un bord de convergence n est pas attribue";
        // Which side measures nothing, for the user to find it.
        write_list() << "WARNING: the side " + std::to_string(q + 1) + " of section " +
                            std::to_string(k + 1) + " of " + file.name() + " gives cell (" +
                            std::to_string(s.i) + ", " + std::to_string(s.j) + "), orientation " +
                            std::to_string(s.orientation) +
                            ", between two cells out of the mesh: it is not watched";
        continue;
      }
      section.borders.add_border_to_list(*border);
      section.border_signs.add_to_list_of_integer(1);
    }
  }
}

void CONVERGENCE_BORDERS_2D::write_convergence_borders_2d(std::string_view file_name,
                                                          std::optional<bool> with_time) {
  const bool timed = with_time.value_or(false);
  std::vector<const STACK*> histories;
  const int64_t n = std::min<int64_t>(section_count, sections.size());
  for (int64_t k = 1; k <= n; ++k) histories.push_back(&sections(k).history);
  std::string contents;
  for_each_stack_row(histories, [&](std::span<const STACK_VALUE* const> at) {
    if (timed) {
      contents += format_fixed(at.front() != nullptr ? at.front()->time : 0.0, 15, 6);
      contents += '\t';
    }
    for (const STACK_VALUE* p : at) {
      const double v = p != nullptr ? p->value : 0.0;
      contents += timed ? format_scientific(v, 14, 7) : format_fixed(v, 12, 6);
      contents += '\t';
    }
    contents += '\n';
  });
  write_history_table(file_name, contents);
}

void CONVERGENCE_BORDERS_2D::free_convergence_borders_2d() {
  for (CONVERGENCE_BORDER_2D& section : sections) section.history.reset_stack();
}

}  // namespace nolt
