#pragma once
// The data files of a 2D block in their fixed order, and the small text inputs of a 2D block's data
// files (the data list ".lst" and the translation
// ".trl"), read value by value in free format: each read starts on the next line and takes its
// value from the first line that holds one (blank lines are passed over), whatever follows the
// value on that line is ignored. Values are separated by blanks or commas; a text holding a
// blank, a comma or a slash is written between quotes.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "fv2d/convergence/convergence_borders.hpp"
#include "fv2d/convergence/convergence_nodes.hpp"
#include "fv2d/transfer/transfer_operations.hpp"
#include "mesh/root/infiltration_zones.hpp"

namespace nolt {

class FreeFormatFile {
 public:
  FreeFormatFile() = default;
  FreeFormatFile(const FreeFormatFile&) = delete;
  FreeFormatFile& operator=(const FreeFormatFile&) = delete;
  ~FreeFormatFile() { close(); }

  // Opens the file for reading (a file open before is closed); false when it cannot be opened.
  bool open(std::string_view path);
  void close();

  // One value from the next line that holds one. False at the end of the file, or when the
  // value cannot be read as the type asked (the line is then used up). A text keeps at most
  // 255 characters.
  bool read(std::string& text);
  bool read(int32_t& value);
  bool read(double& value);

  const std::string& path() const { return path_; }

 private:
  template <class T>
  bool read_value(T& value);

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string line_;
};

class BLOCK_CONTEXT;

// What the data files fill beyond the block's context (its zones and watched borders and
// cells), and the places of the block's table they run.
struct BLOCK_DATA_FILES_2D {
  INFILTRATION_ZONES& infiltration_zones;
  EXFILTRATION_ZONES& exfiltration_zones;
  CONVERGENCE_BORDERS_2D& watched_borders;
  CONVERGENCE_NODES_2D& watched_nodes;
  std::function<void()> register_zone_cells_2d_fv;
  // The variable infiltration zones of the block's type, once their array is transferred.
  std::function<void()> read_variable_infiltration;
  std::function<void(std::string_view)> read_global_convergence_nodes_init;
  std::function<void(std::string_view, FreeFormatFile&)> read_listed_block_arrays;
  // The gutter factor file ".infc", written when the roof-rain option is odd.
  std::function<void()> write_gutter_infiltration_factors;
};

// The block's data files in their fixed order (translation, initial state, roughness, zones,
// watched borders and cells, block-wide tables), each missing one reported in the log; a data
// list file ".lst" replaces the whole sequence. The arrays go into the cells through the
// table's transfer.
void read_block_data_files(BLOCK_CONTEXT& block, const BLOCK_DATA_FILES_2D& data,
                           const TRANSFER_OPERATIONS_2D& table);
// The arrays of one category of the data list file: a count, then that many array file
// names, each array transferred in turn; the list is left after the last name.
void read_listed_block_arrays(BLOCK_CONTEXT& block, std::string_view category,
                              FreeFormatFile& list_file, const TRANSFER_OPERATIONS_2D& table);

}  // namespace nolt
