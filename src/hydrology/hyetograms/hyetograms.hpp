#pragma once
// Design storms from quantity-duration-frequency (QDF) tables: per municipality, tabulated
// rain durations and, per return period, a few values of which the first is the rain depth.
// A design hyetogram is a step hyetogram of a total duration built from the depth-duration
// curve, its peak at a chosen fraction of the storm.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/tables/tabular_values.hpp"

namespace nolt {

// Column 1 the duration in seconds, columns 2..w + 1 the values of one return period for that
// duration, column 2 the rain depth in millimetres.
class QDF_ONLYONE_RETURN_PERIOD : public TABULAR_VALUES {};

class QDF_ONLYONE_MUNICIPALITY {
 public:
  int32_t nb_available_periods = 0;
  DYNAMIC_LIST_OF_INTEGER available_periods;  // in the order of the dataset's return periods
  Array1<QDF_ONLYONE_RETURN_PERIOD> period_tables;  // entry m: available_periods(m)
};

class HYETOGRAM_OBJECT {
 public:
  int32_t municipality_code = 0;
  int32_t return_period = 0;
  float post_peak_fraction = 0.0f;  // share of each duration after the peak
  // Column 1 the end time of each block in seconds from the start of the storm, column 2 its
  // intensity in m/s.
  TABULAR_VALUES hyetogram;

  virtual ~HYETOGRAM_OBJECT() = default;
  // 0. A deep copy of the source.
  virtual void assign_hyetogram(const HYETOGRAM_OBJECT& source);
};

class QDF_DATASET_OBJECT {
 public:
  int32_t nb_municipalities = 0;
  int32_t nb_return_periods = 0;
  int32_t nb_values_per_period = 0;
  DYNAMIC_LIST_OF_INTEGER municipality_codes;  // in the order of the data table
  DYNAMIC_LIST_OF_INTEGER return_periods;      // position p: block p of the data table
  Array1<QDF_ONLYONE_MUNICIPALITY> municipalities;

  virtual ~QDF_DATASET_OBJECT() = default;

  // 0. The control file ("pluvio.ini" by default) and the data table it names.
  virtual void read_qdf_dataset(std::optional<std::string_view> control_file = std::nullopt);
  // 1. A copy of the table of one municipality and return period.
  virtual QDF_ONLYONE_RETURN_PERIOD get_qdf_table(int32_t code, int32_t period);
  // 2. The design storm of total duration t (seconds), its peak at (1 - s) t; mode 1 builds
  //    it from the tabulated durations.
  virtual HYETOGRAM_OBJECT build_design_hyetogram(int32_t code, int32_t period, float s,
                                                  int32_t mode, double total_duration);

 private:
  // Positions of a municipality and of one of its return periods; false (after the message
  // and the pause) when either is absent.
  bool locate(int32_t code, int32_t period, int32_t& d, int32_t& m);
};

}  // namespace nolt
