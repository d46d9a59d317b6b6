#pragma once
// Simulation folders of the residence-time tests: straight channels of a plug flow along x,
// one row of cells per channel row, between imposed levels at both ends.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/params/generic_parameters.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "test_support.hpp"

namespace nolt::test {

// A channel of `length` cells along x and `rows` rows, cells of dx by dy, depth h, unit
// discharge q along x; the outer ring of the grid is outside the mask.
struct CHANNEL {
  int32_t length = 10;
  int32_t rows = 1;
  double dx = 2.0;
  double dy = 2.0;
  double depth = 1.0;
  double discharge = 0.5;
  // When given: the cells of the mask (else the whole channel) and the unit discharge along x
  // of each cell (else `discharge`).
  std::function<bool(int32_t, int32_t)> mask;
  std::function<float(int32_t, int32_t)> discharge_at;
  // The channel laid along y: its cell (i, j) is cell (j, i) of the grid, dx its cells' size
  // along y, its discharges along y.
  bool along_y = false;
};

inline NOLT_REAL_2D channel_array(const CHANNEL& c, const std::function<float(int32_t, int32_t)>& f) {
  HEADER_NOLT_ARRAY h;
  h.nbx = c.along_y ? c.rows + 2 : c.length + 2;
  h.nby = c.along_y ? c.length + 2 : c.rows + 2;
  h.dx = c.along_y ? c.dy : c.dx;
  h.dy = c.along_y ? c.dx : c.dy;
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= h.nby; ++j)
    for (int32_t i = 1; i <= h.nbx; ++i) a.values(i, j) = c.along_y ? f(j, i) : f(i, j);
  return a;
}

inline bool in_channel(const CHANNEL& c, int32_t i, int32_t j) {
  if (!(i > 1 && i < c.length + 2 && j > 1 && j < c.rows + 2)) return false;
  return !c.mask || c.mask(i, j);
}

// The folder "simul" of the channel at dir (ending with '/'): mask, flat bed, the stored flow,
// imposed levels at both ends of every row, one-stage parameters.
inline void write_channel_folder(const std::string& dir, const CHANNEL& c) {
  std::filesystem::create_directories(dir);
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  p.add_group("Time");
  p.add_integer_parameter(1, "Maximum iteration");
  p.add_group("Temporal scheme");
  p.add_integer_parameter(1, "RK model");
  p.add_group("Verbosity");
  p.add_integer_parameter(0, "Code Verbosity");
  p.write_parameters_to_file(dir + "simul.param");
  const auto inside = [&](float v) {
    return [&c, v](int32_t i, int32_t j) { return in_channel(c, i, j) ? v : 0.0f; };
  };
  channel_array(c, inside(1.0f)).write_array_within_size(dir + "simul.nap");
  channel_array(c, [](int32_t, int32_t) { return 0.0f; }).write_array_within_size(dir + "simul.top");
  channel_array(c, inside(float(c.depth))).write_array_within_size(dir + "simul.hbin");
  const auto qx = [&c, inside](int32_t i, int32_t j) {
    return c.discharge_at && in_channel(c, i, j) ? c.discharge_at(i, j)
                                                  : inside(float(c.discharge))(i, j);
  };
  const std::string along = c.along_y ? "simul.qybin" : "simul.qxbin";
  const std::string across = c.along_y ? "simul.qxbin" : "simul.qybin";
  channel_array(c, qx).write_array_within_size(dir + along);
  channel_array(c, inside(0.0f)).write_array_within_size(dir + across);
  std::string records;
  int32_t count = 0;
  // The level at both ends, on the sides across the channel.
  const auto end = [&](int32_t i, int32_t j) {
    const std::string cell = c.along_y ? std::to_string(j) + " " + std::to_string(i)
                                       : std::to_string(i) + " " + std::to_string(j);
    return cell + (c.along_y ? " 2 2 " : " 1 2 ") + std::to_string(c.depth) + "\n";
  };
  for (int32_t j = 2; j <= c.rows + 1; ++j) {
    if (!in_channel(c, 2, j)) continue;
    records += end(2, j);
    records += end(c.length + 2, j);
    count += 2;
  }
  write_file(dir + "simul.cl", std::to_string(count) + "\n" + records);
}

// The channel's folder `name` in the test's temporary directory (its path ends with '/').
inline std::string channel_folder(const std::string& name, const CHANNEL& c) {
  const std::string dir = (temp_dir() / name).string() + "/";
  write_channel_folder(dir, c);
  return dir;
}

// The residence-time block of the folder, ready to compute. Model code 202 carries unknown 5
// and chooses the upwind states of the stored discharges.
inline std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT> residence_time_block(const std::string& dir) {
  std::unique_ptr<BLOCKS_2D_FV_PW> b =
      initialise_simulation_folder(dir, "simul", block_type_residence_time, 202);
  return std::unique_ptr<RESIDENCE_TIME_2D_IMPLICIT>(
      dynamic_cast<RESIDENCE_TIME_2D_IMPLICIT*>(b.release()));
}

// The values of a gridded file written beside its header, on the channel's grid.
inline NOLT_REAL_2D read_grid(const std::string& name) {
  NOLT_REAL_2D a;
  a.read_array(name);
  return a;
}

}  // namespace nolt::test
