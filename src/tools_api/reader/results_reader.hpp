#pragma once
// The 2D result reader of Nolt_tools: one result set held for the library's host, named by
// r2D_init and read again from its files at every call, so that a host follows a run that is
// still being written.
//
// The nine C entry points (r2D_init, r2D_nbblocks, r2D_header_block, r2D_getsizes,
// r2D_getnbresults, r2D_getresults, r2D_getturbresults, r2D_get_times_steps,
// r2D_get_conv_border) and r2D_get_error, which hands the message of a failed call to the
// host, are declared below. A request the set cannot answer (a step that is not stored, a
// block outside 1 to r2D_nbblocks, sizes other than the block's) leaves the host's outputs at
// zero with status 0; the host goes on. A null address for an output of r2D_header_block or
// r2D_getsizes gives status -1 and writes nothing. Arrays are nx x ny single reals, x fastest;
// a set stored in double precision is handed over narrowed to single.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/entry/export.hpp"
#include "results/set_2d/nolt_results.hpp"

namespace nolt {

class NOLTRESULTS2D_MATLAB {
 public:
  virtual ~NOLTRESULTS2D_MATLAB() = default;

  // Base name of the set from a path: the set itself, a folder holding "bloc1", a file in such
  // a folder, or a folder holding "simul"; else the path as given.
  virtual void resolve_result_base_name(std::string_view path);
  virtual void open_result_header();
  // Loads stored step `step`; sizes = nx, ny of block 1.
  virtual void read_step_backend(std::array<int32_t, 2>& sizes, int32_t step);
  virtual int32_t count_result_steps_backend();
  // Block 1 of the loaded step into four nx x ny layers: zeros, depth, the two unit
  // discharges.
  virtual void read_block_values_backend(std::span<double> values, std::array<int32_t, 2> sizes);

  NOLT_RESULTS results;
};

// The body of r2D_get_conv_border: the discharge table of the control sections of a stored
// simulation (write_convergence_borders_table). A missing or malformed input file stops with
// its message, and no table is written.
void write_convergence_borders_for_export(std::string_view simulation_path,
                                          std::string_view sections_file, int32_t mode,
                                          std::string_view output_file,
                                          std::string_view cutcell_folder);

// The reader's module state, made when the library loads.
NOLTRESULTS2D_MATLAB& result_reader();
// The 255-character path text last given to r2D_init.
const std::string& result_reader_path();

}  // namespace nolt

// The entry points of Nolt_tools. Each one that has no count to return gives a status: 0, or
// -1 when a stop (a damaged or missing file of the set) ended the request; the counts
// r2D_nbblocks and r2D_getnbresults are -1 then. The stop has printed its message, the
// outputs are left at zero, and r2D_get_error gives the message until the next call. The host
// always goes on.
NOLT_EXPORT int32_t r2D_init(const char* path, int32_t length);
NOLT_EXPORT int32_t r2D_nbblocks();
NOLT_EXPORT int32_t r2D_header_block(int32_t* nx, int32_t* ny, double* dx, double* dy,
                                     double* origin_x, double* origin_y, double* translation_x,
                                     double* translation_y, int32_t block);
NOLT_EXPORT int32_t r2D_getsizes(int32_t* nx, int32_t* ny, int32_t block);
NOLT_EXPORT int32_t r2D_getnbresults();
NOLT_EXPORT int32_t r2D_getresults(int32_t step, int32_t nx, int32_t ny, float* h, float* qx,
                                   float* qy, int32_t block);
NOLT_EXPORT int32_t r2D_getturbresults(int32_t step, int32_t nx, int32_t ny, float* k,
                                       float* epsilon, int32_t block);
NOLT_EXPORT int32_t r2D_get_times_steps(float* times, int32_t* steps, int32_t n);
// Its four texts are blank-padded fields of 255 characters; the four lengths are not used.
NOLT_EXPORT int32_t r2D_get_conv_border(const char* simulation_path, const char* sections_file,
                                        int32_t mode, const char* output_file,
                                        const char* cutcell_folder, int32_t simulation_path_length,
                                        int32_t sections_file_length, int32_t output_file_length,
                                        int32_t cutcell_folder_length);
// The message of the stop that ended the last r2D_ call (empty when it ran to its end), copied
// blank-padded into the host's `length` characters; returns the message's length in bytes.
NOLT_EXPORT int32_t r2D_get_error(char* message, int32_t length);
