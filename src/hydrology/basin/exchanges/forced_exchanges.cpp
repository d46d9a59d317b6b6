#include "hydrology/basin/exchanges/forced_exchanges.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"

namespace nolt {

namespace {

// The values of one line read in the free form: separated by blanks, tabs or commas, a slash
// ending the read (`slash` tells whether one did), quoted texts kept whole (without their
// quotes).
std::vector<std::string> free_form_values(const std::string& line, bool* slash = nullptr) {
  std::vector<std::string> values;
  size_t k = 0;
  if (slash != nullptr) *slash = false;
  while (k < line.size()) {
    const char c = line[k];
    if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
      ++k;
      continue;
    }
    if (c == '/') {
      if (slash != nullptr) *slash = true;
      break;
    }
    if (c == '\'' || c == '"') {
      const size_t end = line.find(c, k + 1);
      values.push_back(line.substr(k + 1, end == std::string::npos ? std::string::npos : end - k - 1));
      k = end == std::string::npos ? line.size() : end + 1;
      continue;
    }
    size_t end = k;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ',' &&
           line[end] != '/' && line[end] != '\r') {
      ++end;
    }
    values.push_back(line.substr(k, end - k));
    k = end;
  }
  return values;
}

template <class T>
bool parse_value(const std::string& text, T& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  T v{};
  const auto [end, error] = std::from_chars(first, last, v);
  if (error != std::errc() || end != last) return false;
  value = v;
  return true;
}

// Record reading over the lines of the file: a record takes the values it needs from its
// first line and the following ones, and the next record begins on the line after.
class PairRecords {
 public:
  explicit PairRecords(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  // Fills the numbers in order; at the first value that cannot be read (end of the file, bad
  // text) the rest keep their values, as they do after a slash, which ends the read. Returns
  // how many were read; `stopped_at` then tells what ended the read.
  template <class... T>
  int32_t read(T&... targets) {
    std::vector<std::string> pending;
    size_t used = 0;
    bool failed = false;
    bool slash = false;
    int32_t read_count = 0;
    stopped_at.clear();
    const auto next = [&](auto& target) {
      if (failed) return;
      while (used == pending.size()) {
        if (slash || line_ >= lines_.size()) {
          failed = true;
          stopped_at = slash ? "a slash" : "the end of the file";
          return;
        }
        pending = free_form_values(lines_[line_++], &slash);
        used = 0;
      }
      const std::string& text = pending[used++];
      if (!parse_value(text, target)) {
        failed = true;
        stopped_at = "\"" + text + "\"";
        return;
      }
      ++read_count;
    };
    (next(targets), ...);
    return read_count;
  }

  std::string stopped_at;

 private:
  std::vector<std::string> lines_;
  size_t line_ = 1;  // after the keyword record
};

}  // namespace

void LIST_FORCED_EXCHANGE::read_coupled_pairs() {
  if (path == "N-O") {
    count = 0;
    return;
  }
  std::FILE* f = open_file(path, "rb");
  if (f == nullptr) stop("Missing file : " + path);
  std::vector<std::string> lines;
  std::string line;
  while (read_line(f, line)) lines.push_back(line);
  std::fclose(f);

  std::string keyword;
  if (!lines.empty()) {
    const std::vector<std::string> first = free_form_values(lines.front());
    if (!first.empty()) keyword = to_upper_case(std::string(trim_blanks(first.front())));
  }
  bool by_index = keyword == "INDEX";
  if (!by_index && keyword != "COORDINATES") {
    write_list() << "Error: type of data in the Coupled_pairs.txt file is wrong! Please check this file.";
    wait_for_enter();
    if (library_variant() != LibraryVariant::nolt_tools &&
        library_variant() != LibraryVariant::unset) {
      return;
    }
  }
  count = lines.empty() ? 0 : static_cast<int32_t>(lines.size() - 1);
  pairs = Array1<FORCED_EXCHANGE>(count);
  PairRecords records(lines);
  const double ox = basin ? basin->origin.x - basin->translation.x : 0.0;
  const double oy = basin ? basin->origin.y - basin->translation.y : 0.0;
  const double cdx = basin ? basin->dx : 1.0;
  const double cdy = basin ? basin->dy : 1.0;
  for (int32_t k = 1; k <= count; ++k) {
    FORCED_EXCHANGE& p = pairs(k);
    int32_t type = 0;
    if (by_index) {
      if (with_type) {
        records.read(p.first_cell[0], p.first_cell[1], p.second_cell[0], p.second_cell[1], type);
      } else {
        records.read(p.first_cell[0], p.first_cell[1], p.second_cell[0], p.second_cell[1]);
      }
      p.first_point.x = index_to_coordinate(p.first_cell[0], ox, cdx);
      p.first_point.y = index_to_coordinate(p.first_cell[1], oy, cdy);
      p.second_point.x = index_to_coordinate(p.second_cell[0], ox, cdx);
      p.second_point.y = index_to_coordinate(p.second_cell[1], oy, cdy);
    } else {
      const int32_t read_count =
          with_type ? records.read(p.first_point.x, p.first_point.y, p.second_point.x,
                                   p.second_point.y, type)
                    : records.read(p.first_point.x, p.first_point.y, p.second_point.x,
                                   p.second_point.y);
      // A coordinate the record does not give would stay at 0 and place the pair on whatever
      // cell holds the point (0, 0): the pair names no cell there. (A missing index stays 0
      // and is stopped on where the pair is placed.)
      const double given[4] = {p.first_point.x, p.first_point.y, p.second_point.x,
                               p.second_point.y};
      const char* const names[4] = {"x of the first cell", "y of the first cell",
                                    "x of the second cell", "y of the second cell"};
      for (int32_t v = 0; v < 4; ++v) {
        if (v >= read_count) {
          stop("Forced exchange " + std::to_string(k) + " (" + path + "): no " + names[v] +
               ", the record ends at " + records.stopped_at + ", record " +
               std::to_string(k + 1));
        }
        if (!std::isfinite(given[v])) {
          stop("Forced exchange " + std::to_string(k) + " (" + path + "): " + names[v] + " " +
               std::to_string(given[v]) + " is not a coordinate, record " +
               std::to_string(k + 1));
        }
      }
      p.first_cell = {coordinate_to_index(p.first_point.x, ox, cdx),
                      coordinate_to_index(p.first_point.y, oy, cdy)};
      p.second_cell = {coordinate_to_index(p.second_point.x, ox, cdx),
                       coordinate_to_index(p.second_point.y, oy, cdy)};
    }
    // The type is kept in one byte: a value beyond it would wrap round to another type.
    if (type < -128 || type > 127) {
      stop("Forced exchange " + std::to_string(k) + " (" + path + "): exchange type " +
           std::to_string(type) + " beyond one byte (-128 to 127), record " +
           std::to_string(k + 1));
    }
    p.exchange_type = static_cast<int8_t>(type);
    // Only 0 (a reservoir) and 1 (the drop between the two cells) set the slope of the pair's
    // first cell: a type the descent does not know leaves it as the topography gave it.
    if (type != 0 && type != 1) {
      write_list() << "WARNING: forced exchange " + std::to_string(k) + " (" + path +
                          "): exchange type " + std::to_string(type) +
                          ", which no exchange takes (0 a reservoir, 1 the drop between its "
                          "cells): the slope of its first cell is not set, record " +
                          std::to_string(k + 1);
    }
  }
}

void LIST_FORCED_EXCHANGE::locate_forced_exchange_nodes(DRAINAGE_BASIN& grid,
                                                        std::optional<std::string_view> file) {
  if (file) path = std::string(trim_trailing_blanks(*file));
  basin = &grid;
  cell_map = Array2<int32_t>(std::max(grid.nbx, 0), std::max(grid.nby, 0));
  read_coupled_pairs();
  if (count < 1) return;
  const auto node_at = [&](int32_t k, const std::array<int32_t, 2>& cell) -> NODE_2D_FD_BASIN& {
    const std::string pair = "Forced exchange " + std::to_string(k) + " (" + path + "): cell (" +
                             std::to_string(cell[0]) + ", " + std::to_string(cell[1]) + ")";
    if (cell[0] < 1 || cell[1] < 1 || cell[0] > grid.nbx || cell[1] > grid.nby) {
      stop(pair + " outside the basin grid, record " + std::to_string(k + 1));
    }
    const int32_t p = grid.node_numbers.get_value_at_ij_nodes_mb_2d(cell[0], cell[1]);
    NODE_2D_FD_BASIN* n = nullptr;
    if (p >= 1 && p <= grid.basin_node_count()) copy_basin_node_if_basin_type(grid.grid_nodes(p).get(), n);
    if (n == nullptr) stop(pair + " without a basin node, record " + std::to_string(k + 1));
    return *n;
  };
  const auto cell_text = [](const std::array<int32_t, 2>& cell) {
    return "(" + std::to_string(cell[0]) + ", " + std::to_string(cell[1]) + ")";
  };
  for (int32_t k = 1; k <= count; ++k) {
    FORCED_EXCHANGE& p = pairs(k);
    NODE_2D_FD_BASIN& first = node_at(k, p.first_cell);
    NODE_2D_FD_BASIN& second = node_at(k, p.second_cell);
    if (&first == &second) {
      stop("Forced exchange " + std::to_string(k) + " (" + path + "): the cell " +
           cell_text(p.first_cell) + " sends its flow to itself, record " + std::to_string(k + 1));
    }
    // A cell that sends its flow through a pair keeps that role when a later pair sends flow
    // into it: its mark and kind are those of its own pair, so that the chain goes on through
    // it whatever the order of the records.
    cell_map(p.first_cell[0], p.first_cell[1]) = k;
    if (cell_map(p.second_cell[0], p.second_cell[1]) <= 0) {
      cell_map(p.second_cell[0], p.second_cell[1]) = -k;
    }
    p.first_node = &first;
    p.second_node = &second;
    first.kind() = 100;
    if (second.kind() != 100) second.kind() = static_cast<uint8_t>(-100);
    first.downstream = &second;
  }
  // Pairs whose links close on themselves leave their water no way out. Each pair leads to at
  // most one pair (the one whose first cell is its second cell): every walk is followed once.
  std::vector<uint8_t> state(static_cast<size_t>(count) + 1, 0);  // 1 on the walk, 2 done
  std::vector<int32_t> walk;
  for (int32_t k = 1; k <= count; ++k) {
    walk.clear();
    int32_t m = k;
    while (m > 0 && state[static_cast<size_t>(m)] == 0) {
      state[static_cast<size_t>(m)] = 1;
      walk.push_back(m);
      const std::array<int32_t, 2>& next = pairs(m).second_cell;
      m = cell_map(next[0], next[1]);
    }
    if (m > 0 && state[static_cast<size_t>(m)] == 1) {
      std::string records;
      for (auto c = std::find(walk.begin(), walk.end(), m); c != walk.end(); ++c) {
        records += (records.empty() ? "" : ", ") + std::to_string(*c + 1) + " " +
                   cell_text(pairs(*c).first_cell) + " -> " + cell_text(pairs(*c).second_cell);
      }
      stop("Forced exchanges of " + path + " form a cycle: records " + records);
    }
    for (const int32_t c : walk) state[static_cast<size_t>(c)] = 2;
  }
}

}  // namespace nolt
