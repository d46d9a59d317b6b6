#pragma once
// Block files: the split of a 2D simulation area into rectangular blocks of their own cell
// sizes. One general polygon around the whole area, then per block its outline, its extent and
// its cell sizes. From them: the general grid (the union of the extents at the smallest cell
// sizes), one grid per block (origin relative to the general grid's), and the masks of both
// ("_napgen.bin": 1 inside the general polygon; "_napbloc.bin": block i holds i on the cells
// that block i computes, overlaps going to the block of higher number).
//
// The file, read value by value (each read on a new line, going on over short lines):
//   nb_blocks, second_integer
//   n (negative: |n| vertices of three values x, y, v; v other than 0 makes the segment to
//      the next vertex a gap)
//   |n| vertex lines of the general polygon
//   per block: m, m vertex lines of its outline, xmin xmax, ymin ymax
//   per block: dx dy

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "arrays/family/nolt_array.hpp"
#include "core/containers/array.hpp"
#include "core/grid/grid_header.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

class BLOC_FILE;
class ListRecordFile;

class BLOC_EXTENT {
 public:
  virtual ~BLOC_EXTENT() = default;

  // The outline (m, then m vertices, closed) and the extent of the block.
  virtual void read_bloc_extent(ListRecordFile& file);
  // The block's grid: truncated counts of extent over cell size, origin relative to the
  // general grid's.
  virtual HEADER_NOLT_ARRAY compute_bloc_extent_header() const;
  // The extent from the outline's bounds, rounded to the parent's steps, widened by two cells
  // and the parent's margins on every side.
  virtual void set_bloc_extent_from_vector();

  BLOC_FILE* parent = nullptr;  // not owned
  double xmin = 0.0;
  double xmax = 0.0;
  double ymin = 0.0;
  double ymax = 0.0;
  double dx = 0.0;
  double dy = 0.0;
  VECTOR polygon;
};

class BLOC_FILE {
 public:
  BLOC_FILE() = default;
  BLOC_FILE(const BLOC_FILE&) = delete;
  BLOC_FILE& operator=(const BLOC_FILE&) = delete;
  virtual ~BLOC_FILE() = default;

  // read_bloc_file, then allocate_bloc_masks.
  virtual void init_bloc_file(std::string_view name);
  // Reads the block file into an object not read before (a second read stops). A missing
  // file, a value of the wrong form or a short file stops naming the file and the line; a cell
  // size that is zero, negative or not finite stops naming the block.
  virtual void read_bloc_file(std::string_view name);
  // general_mask on the general grid, block_masks with one block per block grid. A file of no
  // block, or whose general grid or a block grid has no cell along x or y, stops naming the
  // grid and its extent.
  virtual void allocate_bloc_masks();
  // The general grid: from the smallest xmin, ymin to the largest xmax, ymax at the smallest
  // dx, dy (counts truncated); block count nb_blocks.
  virtual HEADER_NOLT_ARRAY get_bloc_file_header() const;
  // Selections of the general polygon and of every block's outline, made disjoint, as values.
  virtual void compute_bloc_masks();
  // Every overlap of two blocks to the block of higher number, in whole cells of the coarser.
  virtual void resolve_bloc_overlaps();
  // base name + "_napgen.bin" and + "_napbloc.bin", each with its text header.
  virtual void write_block_masks(std::string_view base_name);

  // The block file read, for messages.
  const std::string& file_name() const { return path_; }
  // Block i (1-based).
  BLOC_EXTENT& block(int32_t i) { return *blocks(i); }
  const BLOC_EXTENT& block(int32_t i) const { return *blocks(i); }

  int32_t nb_blocks = 0;
  int32_t second_integer = 0;
  bool polygon_has_values = false;
  double rounding_dx = 0.0;
  double rounding_dy = 0.0;
  double margin_x = 0.0;
  double margin_y = 0.0;
  VECTOR general_polygon;
  NOLT_REAL_MB_2D block_masks;
  NOLT_REAL_2D general_mask;
  Array1<std::unique_ptr<BLOC_EXTENT>> blocks;  // 1..nb_blocks, unallocated before reading

 private:
  bool read_ = false;
  std::string path_;  // the file read, for the messages of later steps
};

}  // namespace nolt
