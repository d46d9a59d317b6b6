// The boundary conditions of a network from its ".cl" file: each condition names a reach end
// (zone, vector, end 1 upstream or -1 downstream) and gives the border there its kind and
// value; the time-varying kinds read their series from ".evolcl", the rating law its
// coefficients from the record after it, the regulated kind a copy of a network controller.
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"
#include "fv1d/network/mesh_1d_fv.hpp"

namespace nolt {

namespace {

// The series of a time-varying condition: one row at least, its times finite and rising from
// row to row (the value is interpolated between two times), its values finite, and for a depth
// not below 0. Anything else stops with the file, the row (record row + 1, after the count) and
// the value.
void check_condition_series_1d(const TABULAR_VALUES& series, bool depth, LOG_FILE& log) {
  const auto fail = [&](const std::string& what) {
    stop("Error in the file " + series.file_name + " : " + what, &log);
  };
  if (series.row_count == 0) fail("no row, where a condition series holds one at least");
  if (series.row_count < 0)
    fail("the row count " + std::to_string(series.row_count) +
         ", where a condition series holds one row at least");
  for (int32_t i = 1; i <= series.row_count; ++i) {
    const std::string row = "row " + std::to_string(i) + " (record " + std::to_string(i + 1) + "), ";
    const double t = series.values(i, 1), v = series.values(i, 2);
    if (!std::isfinite(t)) fail(row + "the time " + format_shortest(t) + " is no finite number");
    if (i > 1 && !(t > series.values(i - 1, 1)))
      fail(row + "the time " + format_shortest(t) + " must exceed the time " +
           format_shortest(series.values(i - 1, 1)) + " of the row before");
    if (!std::isfinite(v)) fail(row + "the value " + format_shortest(v) + " is no finite number");
    if (depth && v < 0.0) fail(row + "the depth " + format_shortest(v) + " must not be below 0");
  }
}

}  // namespace

std::string rating_coefficient_fault_1d(int32_t c, double v) {
  if (!std::isfinite(v)) return ", which is no finite number";
  // The law divides the discharge by coefficient 1 and takes the root of order coefficient 3:
  // below 0, the one would give no root and the other a depth falling as the discharge rises
  // (and no depth at rest).
  if ((c == 1 || c == 3) && v == 0.0) return ", where the law divides by it";
  if ((c == 1 || c == 3) && v < 0.0) return ", which must be above 0";
  return "";
}

void MESH_1D_FV::read_boundary_conditions_1d() {
  log.write_to_file("Read Boundary condition from file...", std::nullopt, std::nullopt, true,
                    verbose);
  const std::string stem(trim_trailing_blanks(simulation_path));
  const std::string path = stem + ".cl";
  // Without conditions every reach end would let water through as it comes, unsaid.
  if (!file_exists(path)) stop("Missing file : " + path + ", the conditions at the reach ends", &log);
  const std::string series_path = stem + ".evolcl";
  ListRecordFile file(path);
  int32_t n = 0;
  file.read({&n}, "condition count");
  // A count below 0 names no condition: kept, it would be written back as the network's count.
  if (n < 0)
    stop("Error in the file " + path + " : the condition count " + std::to_string(n) +
             " must not be below 0",
         &log);
  nb_boundary_conditions = n;
  for (int32_t k = 1; k <= n; ++k) {
    const std::string condition = "condition " + std::to_string(k);
    const auto reject = [&](const std::string& why) {
      stop("Error in the file " + path + " : " + condition + " " + why, &log);
    };
    int32_t zone = 0, vector = 0;
    int8_t end = 0, kind = 0;
    double value = 0.0;
    // The value must be given: a null value would leave the previous condition's.
    value = std::numeric_limits<double>::quiet_NaN();
    file.read({&zone, &vector, &end, &kind, &value}, condition);
    if (std::isnan(value)) reject("has no value");
    if (!std::isfinite(value)) reject("has the value " + format_shortest(value) + ", which is no finite number");
    if (end != 1 && end != -1) reject("names the end " + std::to_string(end) + ", not 1 or -1");
    const VECTOR* v = nullptr;
    if (zone >= 1 && zone <= skeleton.zones.count) {
      const ZONE& z = skeleton.zones.zone(zone);
      if (vector >= 1 && vector <= z.vectors.count) v = z.vectors.items(vector);
    }
    const SEGMENT_PTR* record = v == nullptr ? nullptr : (end == 1 ? v->first_segment : v->last_segment);
    BORDER_FV_1D* b = record == nullptr ? nullptr : border_at_vertex(*record->vertex);
    if (b == nullptr) {
      reject("names the reach " + std::to_string(zone) + ", " + std::to_string(vector) +
             ", which is not in the skeleton");
      return;
    }
    if (b->extra_values.size() < 2) b->allocate_border_extra_array_1d();
    // A depth below 0 has no section.
    if ((kind == 1 || kind == 11) && value < 0.0)
      reject("has the depth " + format_shortest(value) + ", which must not be below 0");
    // The border solves for the area whose Froude number is the value: the Froude number of a
    // flow leaving the network is above 0.
    if (kind == 4 && !(value > 0.0))
      reject("has the Froude number " + format_shortest(value) + ", which must be above 0");
    switch (kind) {
      case 1:
      case 2:
      case 4:
        b->control_code = kind;
        b->extra_values(1) = value;
        break;
      case 3:
      case 31:
        b->control_code = 3;
        b->extra_values(2) = value;
        break;
      case 5:
        b->control_code = 5;
        break;
      case 8: {
        // A fresh controller, then the network's controller of that identifier, if any; a
        // value outside the identifiers' range names none.
        b->controller = PID_CONTROLLER();
        b->control_code = 8;
        const double identifier = std::trunc(value);
        if (identifier >= -128.0 && identifier <= 127.0)
          b->update_border_controller_1d(static_cast<int32_t>(identifier));
        // The end keeps a controller at its defaults, which regulates nothing: a user who meant
        // a regulation there is told.
        bool found = false;
        for (int64_t i = 1; i <= pid_controllers.size(); ++i)
          found = found || pid_controllers(i).identifier == identifier;
        if (!found) {
          const std::string message = "WARNING: in the file " + path + ", " + condition +
                                      " is regulated by the controller " +
                                      format_shortest(identifier) +
                                      ", which the network does not have: the end is not regulated";
          write_list() << message;
          log.write_to_file(message, std::nullopt, std::nullopt, false, false);
        }
        break;
      }
      case 11:
      case 21:
        if (!file_exists(series_path)) reject("needs the missing file " + series_path);
        b->control_code = kind;
        b->extra_values(1) = value;
        if (!b->evolution_series) b->evolution_series = std::make_unique<TABULAR_VALUES>();
        b->evolution_series->set_tabular_file(series_path, int8_t{2});
        check_condition_series_1d(*b->evolution_series, kind == 11, log);
        b->evolution_series->select_tabular_abscissa_column(1);
        break;
      case 51: {
        b->control_code = 51;
        b->extra_values(1) = 0.0;
        const int32_t nc = std::max<int32_t>(rating_coefficient_count, 0);
        b->rating_coefficients.deallocate();
        b->rating_coefficients.allocate(nc);
        b->rating_coefficients.fill(0.0);
        std::vector<ListRecordFile::Item> items;
        for (double& c : b->rating_coefficients) items.emplace_back(&c);
        file.read(std::span<const ListRecordFile::Item>(items), condition + " coefficients");
        for (int32_t c = 1; c <= nc; ++c) {
          const double v = b->rating_coefficients(c);
          if (const std::string fault = rating_coefficient_fault_1d(c, v); !fault.empty())
            reject("has the rating coefficient " + std::to_string(c) + " " + format_shortest(v) + fault);
        }
        break;
      }
      case 99:
        b->control_code = 99;
        b->extra_values(2) = 0.0;
        break;
      case 127:
        b->control_code = 127;
        b->extra_values(1) = 0.0;
        break;
      case 100:
        break;  // a junction: the mesher joins the reaches
      default: {
        // Read and ignored: the end keeps what it had, which a user who meant a condition there
        // is told.
        const std::string message = "WARNING: in the file " + path + ", " + condition + " has the type " +
                                    std::to_string(kind) + ", which no reach end takes: it is read and ignored";
        write_list() << message;
        log.write_to_file(message, std::nullopt, std::nullopt, false, false);
        break;
      }
    }
  }
  warn_records_beyond_count_1d(file, n, log);
}

}  // namespace nolt
