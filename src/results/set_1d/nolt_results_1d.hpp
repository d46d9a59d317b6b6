#pragma once
// The result set of a 1D network: a header file (".HEAD": the node count, x, y, z of every node,
// then one record of step number and time per stored step) and four value files (".RA", ".RH",
// ".RQ", ".RS") that each receive one block of node values per stored step. Integers are 32-bit
// and reals single precision, little-endian, with no record markers.
//
// Every operation opens its files, transfers and closes them, so that a reader follows a set
// that a model is still writing. A step is located by its order alone: the step numbers that
// the writer stores are informative. Positions are 64-bit, so a set may outgrow 2 GiB.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"

namespace nolt {

class NOLT_RESULTS_1D {
 public:
  virtual ~NOLT_RESULTS_1D() = default;

  // 0. The name (trailing blanks removed, kept whole past 255 characters), nb_nodes, no step;
  // then 4.
  virtual void init_results_1d(std::string_view base_name, int32_t node_count);
  // 1. One step record at the end of the header file; nb_steps + 1.
  virtual void append_header_1d(int32_t step_number, double time);
  // 2. nb_nodes and the node table (x, y, z per row) at the start of the existing header file.
  virtual void write_header_1d(const Array2<float>& table);
  // 3. Columns 1 to 4 of `values` appended as one block to ".RA", ".RH", ".RQ", ".RS".
  virtual void write_time_step_1d();
  // 4. `values` (nb_nodes x 4) and `coordinates` (nb_nodes x 3) allocated afresh (no rows for a
  // count below 1); their contents are not set.
  virtual void allocate_result_values_1d();
  // 5. The five files created empty, replacing older ones.
  virtual void create_result_files_1d();
  // 6. The name, nb_nodes and the node table from the header file; nb_steps counts the complete
  // step records (a record cut short is not counted) whose blocks are whole in ".RA", ".RH" and
  // ".RQ". A header too short for its node table stops naming the file.
  virtual void read_header_1d(std::string_view base_name);
  // 7. The time and the ".RA", ".RQ", ".RH" blocks of step k into a, q and h (nb_nodes values
  // each, widened to double). A step below 1 or above nb_steps gives time 0 and zeros.
  virtual void read_time_step_1d(int32_t k, double& time, Array1<double>& a, Array1<double>& q,
                                 Array1<double>& h);
  // 8. Nothing.
  virtual void skip_results_1d_hook();

  // The file of the set with the given extension (".HEAD", ".RA", ...).
  std::string file_name(std::string_view extension) const;

  std::string name;
  int32_t nb_nodes = 0;
  int32_t nb_steps = 0;
  Array2<float> values;       // nb_nodes x 4, the step to write
  Array2<float> coordinates;  // nb_nodes x 3, the node table read
};

}  // namespace nolt
