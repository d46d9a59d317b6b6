#pragma once
// Scattered point files: one x y z point per record, in free format (blanks, tabs or one
// comma between the values; further values on the record are ignored). A record that does not
// begin with three numbers is passed over; only the end of the file ends the reading. Points
// are read in large transfers and parsed in place, so that files of 10^8 points take no
// storage per point.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace nolt {

// The point of one record; false when the record does not begin with three numbers.
bool read_xyz_record(std::string_view record, double& x, double& y, double& z);

class XYZ_POINT_FILE {
 public:
  // A file that cannot be opened reads as a file without points.
  explicit XYZ_POINT_FILE(std::string_view name);
  ~XYZ_POINT_FILE();
  XYZ_POINT_FILE(const XYZ_POINT_FILE&) = delete;
  XYZ_POINT_FILE& operator=(const XYZ_POINT_FILE&) = delete;

  // The point of the next record that holds one; false at the end of the file.
  bool next(double& x, double& y, double& z);
  // The same without converting z (the record must still hold three numbers).
  bool next_xy(double& x, double& y);
  // Back to the first record.
  void rewind();

 private:
  // The next record, without its line feed; false at the end of the file. A record longer than
  // the transfer buffer is cut at its last separator inside the buffer, the rest skipped.
  bool next_record(std::string_view& record);
  // Reads more bytes behind those kept; false when none came.
  bool fill();

  std::FILE* file_ = nullptr;
  std::vector<char> buffer_;
  size_t begin_ = 0;  // first byte not yet handed out
  size_t end_ = 0;    // end of the bytes read
  bool at_end_ = false;
  bool skipping_ = false;  // inside the rest of a cut record
  bool at_start_ = true;   // no byte read yet since opening or rewinding
};

}  // namespace nolt
