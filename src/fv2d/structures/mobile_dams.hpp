#pragma once
// Mobile dams and tunnels, the strict internal boundary conditions of a 2D block.
//
// A mobile dam is a gate or weir across the flow: its dam line's borders become complex
// borders (status 7) whose upstream side (type of bc 2) receives a level and whose downstream
// side (3) receives discharges; a regulation law turns the discharge through its control line
// into the level. A tunnel takes water at an intake line and releases it at an outlet line: its
// borders become status 71, the intake sides (2) receive the tunnel's level, the outlet sides
// (3) the released discharge, the other sides (99) are walls.
//
// The record files ".mobdam" and ".tunnel": the count, then per structure, each item on its
// own line: name; regulation token ("$d" law d, then the regulation flag; ".t" or ".f" law 1
// regulated or not); the durations of a move down and up; the initial move state; a spare
// real; the regulation interval; the law block (law 1: x0, y0, n, n breakpoints, n + 1 rows of
// four cubic coefficients, the initial value; law 2: the crest P and the width L; law 3: three
// tunnel parameters). ".mobdam.vec" holds one zone per dam (dam line, control line);
// ".tunnelin.vec" and ".tunnelout.vec" one zone per tunnel.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "fv2d/convergence/integrated_sections.hpp"
#include "mesh/lists/mesh_lists.hpp"

namespace nolt {

class ListRecordFile;
class BLOCK_CONTEXT;
class MOBILE_DAMS;
class ZONE;

struct REGULATION_LAW {
  int64_t law_count = 0;              // n breakpoints of a law 1
  Array1<double> law_parameters;      // law 1: X(1..n); law 3: a1, a2, a3
  double first_law_parameter = 0.0;   // law 1: x0; law 2: P
  double second_law_parameter = 0.0;  // law 1: y0; law 2: L
  Array2<double> law_coefficients;    // law 1: (n + 1) x 4 cubic coefficients
};

class MOBILE_DAM {
 public:
  virtual ~MOBILE_DAM() = default;

  // Once per step: the section recorded, the law at each new regulation interval, the move
  // towards its target, and the value written into the sides of the dam borders.
  virtual void update_mobile_dam();
  // The record from the file, then the borders of the lines: `first` the dam line (tunnel:
  // the outlet line), `second` the control line (tunnel: the intake line); the low bit of
  // `tunnel` set for a tunnel.
  virtual void init_mobile_dam(ListRecordFile& unit, const ZONE& first, const ZONE& second,
                               std::optional<int32_t> tunnel = std::nullopt);

  // The record items alone (init_mobile_dam's first part). A malformed record, a law 1
  // without breakpoints or a law 2 of width 0 stops naming the file and the structure.
  void read_mobile_dam_record(ListRecordFile& unit);
  // The target of law 1 or 2 for the discharge q; the current target for any other law.
  double evaluate_regulation_law(double q) const;

  MOBILE_DAMS* parent = nullptr;
  std::string name;
  bool regulated = false;
  int32_t section_kind = 0;  // 1 with a discharge section, 2 without
  int32_t law_type = 0;
  INTEGRATED_BORDER_NORMAL_DISCHARGE section;
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT dam_borders;
  REGULATION_LAW law;
  double ramp_time_down = 0.0;
  double ramp_time_up = 0.0;
  double reserved_value = 0.0;
  int32_t ramp_state = 0;  // 0 at rest, 1 moving down, 2 moving up
  double ramp_start_value = -99999.0;
  double last_ramp_value = 0.0;
  double target_value = 0.0;
  // The level last written on the upstream sides (laws 1 and 2); -99999 before the first.
  double imposed_value = -99999.0;
  int32_t last_interval = 0;
  // Whether a regulation instant has come: the first update of a run is one, also when the
  // run starts in interval 0, the regulation interval just before time 0.
  bool instant_taken = false;
  double regulation_interval = 0.0;

 private:
  void init_dam_borders(const ZONE& dam_line, const ZONE& control_line);
  void init_tunnel_borders(const ZONE& outlet_line, const ZONE& intake_line);
  void apply_tunnel_outlets(double q1, double a2);
  void apply_dam_value(double v, bool fresh);
  BLOCK_CONTEXT& block() const;
};

class MOBILE_DAMS {
 public:
  virtual ~MOBILE_DAMS() = default;

  // The structures of the record file and vector files of the block (tunnels with `tunnel`
  // true), and the discretised lines written back as "_computed" vector files.
  virtual void read_mobile_dams(std::string_view generic_name, BLOCK_CONTEXT& block,
                                std::optional<bool> tunnel = std::nullopt);
  virtual void update_mobile_dams();

  Array1<MOBILE_DAM> dams;
  int32_t nb = 0;
  BLOCK_CONTEXT* model = nullptr;
  bool tunnels = false;
};

}  // namespace nolt
