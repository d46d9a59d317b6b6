// The PID controllers of a network (".PIDs") and the copies its regulated borders take. The
// network's controllers hold the settings; each regulated border runs a copy of its own that
// shares the set point and the clock of the network's controller.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"
#include "fv1d/network/mesh_1d_fv.hpp"

namespace nolt {

void MESH_1D_FV::read_pid_controllers_file_1d(std::string_view file_name) {
  const std::string path(trim_trailing_blanks(file_name));
  // Grown controller by controller: the count may announce more than the file holds.
  std::vector<PID_CONTROLLER> read;
  {
    ListRecordFile file(path);
    int32_t n = 0;
    file.read({&n}, "controller count");
    for (int32_t i = 1; i <= n; ++i) {
      PID_CONTROLLER& c = read.emplace_back();
      std::string settings;
      file.read({&c.identifier, &settings}, "controller " + std::to_string(i));
      c.file_name = std::string(trim_trailing_blanks(settings));
      c.read_pid_controller();
      // The clock starts with the run: a clock at 0 under a later start time would take the
      // whole time before the run as the first step, and its error as integrated over it.
      c.last_time = std::make_shared<double>(current_time);
    }
    warn_records_beyond_count_1d(file, std::max(n, 0), log);
  }
  // A regulated end copies the last controller of its identifier: an earlier one of the same
  // identifier regulates nothing.
  for (size_t i = 0; i < read.size(); ++i)
    for (size_t j = i + 1; j < read.size(); ++j)
      if (read[j].identifier == read[i].identifier) {
        const std::string message = "WARNING: in the file " + path + ", controller " + std::to_string(i + 1) +
                                    " has the identifier " + std::to_string(read[i].identifier) +
                                    " of controller " + std::to_string(j + 1) +
                                    ", which the regulated ends take: controller " + std::to_string(i + 1) +
                                    " regulates nothing";
        write_list() << message;
        log.write_to_file(message, std::nullopt, std::nullopt, false, false);
        break;
      }
  pid_controllers.deallocate();
  pid_controllers.allocate(static_cast<int64_t>(read.size()));
  for (size_t i = 0; i < read.size(); ++i)
    pid_controllers(static_cast<int64_t>(i) + 1) = std::move(read[i]);
}

void BORDER_FV_1D::update_border_controller_1d(int32_t identifier) {
  if (owner == nullptr) return;
  const Array1<PID_CONTROLLER>& controllers = owner->pid_controllers;
  const PID_CONTROLLER* found = nullptr;
  for (int64_t i = 1; i <= controllers.size(); ++i)
    if (controllers(i).identifier == identifier) found = &controllers(i);
  if (found == nullptr) return;
  // The copy shares the set point and the clock and starts its own history (increment 1000,
  // the network's controllers keeping the default).
  controller = *found;
  if (controller.kind_code != 2) return;
  // Kind 2 regulates the water level, starting from the node's level at the start of the step.
  if (first_node == nullptr || first_node->section_values.size() < 2 ||
      first_node->section_values(2) == nullptr || first_node->unknowns.size() < 1 ||
      extra_values.size() < 1)
    stop("The border " + std::to_string(index) + " regulated by the controller " +
             std::to_string(identifier) + " has no node level to start from",
         &owner->log);
  first_node->update_section_geometry_1d(1);
  extra_values(1) = *first_node->section_values(2) + first_node->unknowns(1).start_value;
}

}  // namespace nolt
