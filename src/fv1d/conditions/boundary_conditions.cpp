// The boundary conditions of a network from its ".cl" file: each condition names a reach end
// (zone, vector, end 1 upstream or -1 downstream) and gives the border there its kind and
// value; the time-varying kinds read their series from ".evolcl", the rating law its
// coefficients from the record after it, the regulated kind a copy of a network controller.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "fv1d/network/mesh_1d_fv.hpp"

namespace nolt {

std::string condition_value_fault_1d(int8_t kind, double v) {
  if (!std::isfinite(v))
    return "has the value " + format_shortest(v) + ", which is no finite number";
  if ((kind == 1 || kind == 11) && v < 0.0)
    return "has the depth " + format_shortest(v) + ", which must not be below 0";
  if (kind == 4 && !is_imposable_froude_number(v))
    return "has the Froude number " + format_shortest(v) + ", which must be above 0";
  return "";
}

bool network_has_controller_1d(const MESH_1D_FV& network, double identifier) {
  for (int64_t i = 1; i <= network.pid_controllers.size(); ++i)
    if (network.pid_controllers(i).identifier == identifier) return true;
  return false;
}

void warn_if_end_not_regulated_1d(MESH_1D_FV& network, const std::string& where,
                                  double identifier) {
  if (network_has_controller_1d(network, identifier)) return;
  const std::string message = "WARNING: in " + where + " is regulated by the controller " +
                              format_shortest(identifier) +
                              ", which the network does not have: the end is not regulated";
  write_list() << message;
  network.log.write_to_file(message, std::nullopt, std::nullopt, false, false);
}

std::string rating_coefficient_fault_1d(int32_t c, double v) {
  if (!std::isfinite(v)) return ", which is no finite number";
  // The law divides the discharge by coefficient 1 and takes the root of order coefficient 3:
  // below 0, the one would give no root and the other a depth falling as the discharge rises
  // (and no depth at rest).
  if ((c == 1 || c == 3) && v == 0.0) return ", where the law divides by it";
  if ((c == 1 || c == 3) && v < 0.0) return ", which must be above 0";
  return "";
}

bool is_imposed_condition_kind_1d(int8_t kind) {
  switch (kind) {
    case 1:
    case 2:
    case 3:
    case 31:
    case 4:
    case 5:
    case 8:
    case 11:
    case 21:
    case 51:
    case 99:
    case 127:
      return true;
    default:
      return false;
  }
}

// A reach end that meets no other reach and that no record of the file names keeps the kind 100
// of its outer border: it takes its states from its node and so passes the node's discharge, in
// or out, as the flow there goes. Such an end is open; a reach meant to join another (an end
// laid on an inner vertex, or beside another end) would let water into or out of the network
// there unsaid, so each one is named once. A record of kind 100 leaves its end open on purpose.
static void warn_open_reach_ends_1d(MESH_1D_FV& network, const std::string& path,
                                    const std::set<const BORDER_FV_1D*>& named) {
  for (int32_t i = 1; i <= network.skeleton.zones.count; ++i) {
    const ZONE& zone = network.skeleton.zones.zone(i);
    for (int32_t j = 1; j <= zone.vectors.count; ++j) {
      const VECTOR* v = zone.vectors.items(j);
      if (v == nullptr || !v->used || v->first_segment == nullptr) continue;
      for (const int32_t end : {1, -1}) {
        const SEGMENT_PTR* record = end == 1 ? v->first_segment : v->last_segment;
        const BORDER_FV_1D* b = record == nullptr ? nullptr : network.border_at_vertex(*record->vertex);
        if (b == nullptr || b->border_type != 6 || b->control_code != 100 || named.count(b) > 0 ||
            network.junction_of_border_1d(*b) != nullptr)
          continue;
        const std::string message = "WARNING: in the file " + path + ", no condition names the end " +
                                    std::to_string(end) + " of the reach " + std::to_string(i) + ", " +
                                    std::to_string(j) +
                                    ", which meets no other reach: the end is open and passes the discharge "
                                    "of its node, in or out";
        write_list() << message;
        network.log.write_to_file(message, std::nullopt, std::nullopt, false, false);
      }
    }
  }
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
  std::set<const BORDER_FV_1D*> named;
  // The first condition naming each end, and the controllers that regulated ends name.
  std::map<const BORDER_FV_1D*, int32_t> first_naming;
  std::set<int32_t> regulating;
  bool series_checked = false;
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
    named.insert(b);
    // A second condition on one end applies over the first: its kind wins and only the values
    // it sets change, so the first acts no more, which is said.
    if (const auto [at, fresh] = first_naming.emplace(b, k); !fresh) {
      const std::string message = "WARNING: in the file " + path + ", " + condition + " names the end " +
                                  std::to_string(end) + " of the reach " + std::to_string(zone) + ", " +
                                  std::to_string(vector) + " again, after condition " + std::to_string(at->second) +
                                  ": its type " + std::to_string(kind) +
                                  " wins, and values that only the earlier one set stay";
      write_list() << message;
      log.write_to_file(message, std::nullopt, std::nullopt, false, false);
    }
    // Where reaches meet, the junction sets the end's discharge and level at every step: a
    // condition there would be fought by it, not imposed.
    if (const JUNCTION_1D_FV* junction = junction_of_border_1d(*b);
        junction != nullptr && is_imposed_condition_kind_1d(kind)) {
      const int32_t others = junction->nb_connected_borders - 1;
      reject("names the end " + std::to_string(end) + " of the reach " + std::to_string(zone) +
             ", " + std::to_string(vector) + ", which meets " + std::to_string(others) +
             (others == 1 ? " other reach" : " other reaches") +
             " at a junction: the junction sets its discharge and level, and no condition acts "
             "there");
    }
    if (b->extra_values.size() < 2) b->allocate_border_extra_array_1d();
    if (const std::string fault = condition_value_fault_1d(kind, value); !fault.empty())
      reject(fault);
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
        if (identifier >= -128.0 && identifier <= 127.0) {
          b->update_border_controller_1d(static_cast<int32_t>(identifier));
          regulating.insert(static_cast<int32_t>(identifier));
        }
        // The end keeps a controller at its defaults, which regulates nothing: a user who meant
        // a regulation there is told.
        warn_if_end_not_regulated_1d(*this, "the file " + path + ", " + condition, identifier);
        break;
      }
      case 11:
      case 21:
        if (!file_exists(series_path)) reject("needs the missing file " + series_path);
        b->control_code = kind;
        b->extra_values(1) = value;
        if (!b->evolution_series) b->evolution_series = std::make_unique<TABULAR_VALUES>();
        b->evolution_series->set_tabular_file(series_path, int8_t{2});
        if (const std::string fault =
                condition_series_fault(*b->evolution_series, kind == 11, true);
            !fault.empty())
          stop("Error in the file " + b->evolution_series->file_name + " : " + fault, &log);
        b->evolution_series->select_tabular_abscissa_column(1);
        if (!series_checked) {
          // Rows past the row count are not read: the series would be held at its last row
          // read instead of going on as the file does.
          series_checked = true;
          ListRecordFile series(series_path);
          int32_t rows = 0;
          series.read({&rows});
          double time = 0.0, imposed = 0.0;
          for (int32_t r = 1; r <= rows; ++r) series.read({&time, &imposed});
          warn_records_beyond_count_1d(series, std::max(rows, 0), log);
        }
        break;
      case 51: {
        // The law h0 + (Q/a)^(1/b) takes its a, h0 and b from coefficients 1 to 3: a network
        // that reads fewer would leave the end's law without them.
        const int32_t nc = std::max<int32_t>(rating_coefficient_count, 0);
        if (nc < 3)
          reject("is a rating law, which needs 3 coefficients, but the network reads " +
                 std::to_string(nc) + " (its rating coefficient count)");
        b->control_code = 51;
        b->extra_values(1) = 0.0;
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
  warn_open_reach_ends_1d(*this, path, named);
  // A controller that no regulated end names moves nothing: its settings are read for nothing.
  for (int64_t i = 1; i <= pid_controllers.size(); ++i) {
    const int32_t identifier = pid_controllers(i).identifier;
    if (regulating.count(identifier) > 0) continue;
    const std::string message = "WARNING: the controller " + std::to_string(identifier) + " (" +
                                pid_controllers(i).file_name + ") regulates no reach end: no condition of type 8 in " +
                                path + " names it";
    write_list() << message;
    log.write_to_file(message, std::nullopt, std::nullopt, false, false);
  }
}

}  // namespace nolt
