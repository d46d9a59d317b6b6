#pragma once
// The border of a 2D block under a grid-aligned segment, and the state dumps of a block, its
// computed cells and its computed borders as sequential unformatted records (each record's
// bytes with their 4-byte length before and after; a logical is 4 bytes, true = -1).

#include <cstdint>
#include <cstdio>
#include <string>

namespace nolt {

class BLOCK_CONTEXT;
class BORDER_FV_2D;
class NODE_2D_FV;
struct VERTEX;

// The border lying on the segment from a to b: a vertical segment (|x1 - x2| <= 1e-8) gives
// the east or west border of the cell at its midpoint, a horizontal one its north or south
// border; on the block's outer edge, where the midpoint lies in no cell, the east (north)
// border of the cell on its west (south) side. A listed border comes through its entry of the
// computed-border list. Null for a slanted segment or when no cell is found.
BORDER_FV_2D* find_border_on_segment_2d_fv(BLOCK_CONTEXT& block, const VERTEX& a, const VERTEX& b);
// The same lookup under the name the block's callers know it by.
inline BORDER_FV_2D* find_border_on_segment(BLOCK_CONTEXT& block, const VERTEX& a,
                                            const VERTEX& b) {
  return find_border_on_segment_2d_fv(block, a, b);
}

// The bytes of one sequential unformatted record, built item by item.
class UnformattedRecord {
 public:
  UnformattedRecord& add(int8_t v) { return raw(&v, sizeof v); }
  UnformattedRecord& add(int32_t v) { return raw(&v, sizeof v); }
  UnformattedRecord& add(double v) { return raw(&v, sizeof v); }
  UnformattedRecord& add_logical(bool v) { return add(static_cast<int32_t>(v ? -1 : 0)); }
  const std::string& bytes() const { return bytes_; }

 private:
  UnformattedRecord& raw(const void* p, size_t n) {
    bytes_.append(static_cast<const char*>(p), n);
    return *this;
  }
  std::string bytes_;
};

// The pair of a sequential unformatted file: one record written, one record read (false at the
// end of the file or on a record whose two length markers disagree).
void write_unformatted_record(std::FILE* file, const UnformattedRecord& record);
bool read_unformatted_record(std::FILE* file, std::string& bytes);

// The dumps on a unit open for unformatted sequential writing: the block's scheme codes and
// Runge-Kutta coefficients, then its computed cells, then its computed borders.
void write_block_info(BLOCK_CONTEXT& block, int32_t unit);
void write_node_info(NODE_2D_FV& node, int32_t unit);
void write_border_info(BORDER_FV_2D& border, int32_t unit);

}  // namespace nolt
