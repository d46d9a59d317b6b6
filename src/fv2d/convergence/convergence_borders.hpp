#pragma once
// Watched sections of a 2D block: each section is a chain of cell sides, each side one border
// of the block, with the history of the discharge through the section. The block owns the
// borders; a section only refers to them.
//
// The convergence-border file: N, then per section its side count M and M lines "i j
// orientation". Orientation 2 names the side between columns i-1 and i (the left border of cell
// (i, j), else the right border of cell (i-1, j)); any other the side between rows j-1 and j
// (the down border of cell (i, j), else the up border of cell (i, j-1)). A cell exists when the
// block's node numbering gives it a number, so a side on the block's outer limit is reached
// from its one existing cell.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/containers/stack_and_heap.hpp"
#include "mesh/lists/mesh_lists.hpp"

namespace nolt {

class BLOCK_CONTEXT;

// One section: its borders in file order, one sign per border (+1 for every side read, so the
// discharge counts along the x or y axis), and its history. The history keeps about the last
// 900 s: a push within 5 s of the newest record overwrites it. `step_discharge` sums the
// section's discharge of each stage of the step under way times the stage's Runge-Kutta
// weight (`stages_summed` once a stage has ended): the discharge the step carries, which the
// history records when the next step starts.
struct CONVERGENCE_BORDER_2D {
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT borders;
  DYNAMIC_LIST_OF_INTEGER border_signs;
  STACK history;
  double step_discharge = 0.0;
  bool stages_summed = false;
  // The borders stand for the discharge through the sides once the cut cells merged (see
  // resolve_watched_section_sides).
  bool sides_resolved = false;
};

class CONVERGENCE_BORDERS_2D {
 public:
  virtual ~CONVERGENCE_BORDERS_2D() = default;

  // 0. The sections of the file replace those the set held. A side on no existing cell prints
  // "Un bord de convergence n est pas attribue" and is skipped; a short file or a value that is
  // not an integer stops naming the file and the record.
  virtual void read_convergence_borders_2d(std::string_view file_name, BLOCK_CONTEXT& block);
  // 1. One line per record of the first section's history, oldest first: without time every
  // section's value (F12.6) and a tab; with time the record's time (F15.6), a tab, then every
  // value (ES14.7) and a tab. No section gives an empty file; the histories are left as they
  // were. The file is written whole.
  virtual void write_convergence_borders_2d(std::string_view file_name,
                                            std::optional<bool> with_time = std::nullopt);
  // 2. Every section's history emptied; the sections and their borders stay.
  virtual void free_convergence_borders_2d();

  Array1<CONVERGENCE_BORDER_2D> sections;
  int32_t section_count = 0;
};

}  // namespace nolt
