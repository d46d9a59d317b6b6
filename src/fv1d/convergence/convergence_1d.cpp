#include "fv1d/convergence/convergence_1d.hpp"

#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/containers/stack_rows.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"
#include "fv1d/network/mesh_1d_fv.hpp"

namespace nolt {

SEGMENT_PTR& watched_skeleton_record_1d(MESH_1D_FV& network, int32_t zone, int32_t vector,
                                        int32_t position, std::string_view where) {
  const auto reject = [&] {
    stop("Error in " + std::string(where) + " : zone " + std::to_string(zone) + ", vector " +
             std::to_string(vector) + ", position " + std::to_string(position) +
             " is not a vertex of the skeleton",
         &network.log);
  };
  ZONES& zones = network.skeleton;
  if (zone < 1 || zone > zones.zones.count) reject();
  const ZONE& z = zones.zones.zone(zone);
  if (vector < 1 || vector > z.vectors.count) reject();
  SEGMENT_PTR* record = z.vectors.items(vector)->first_segment;
  if (position < 1 || record == nullptr) reject();
  for (int32_t k = 2; k <= position && record != nullptr; ++k) record = record->next;
  if (record == nullptr) reject();
  return *record;
}

namespace {

// A fresh unbounded history of one record kept for the whole run: 0 at the network's time,
// the start of its run, so that the run's first recording (at its start) takes that record's
// place as it does at time 0, and a run that starts later holds no line of a time before it.
void start_history(STACK& history, const MESH_1D_FV& network) {
  history.init_stack(0.0, network.current_time, -1);
  history.span = network.end_time;
  history.min_step = 0.0;
}

// The same history for a run that starts anew at start_time: its one record again, its span
// kept (the driver that sets the time back may set the end time to 0 with it).
void restart_history(STACK& history, double start_time) {
  const double span = history.span;
  history.init_stack(0.0, start_time, -1);
  history.span = span;
  history.min_step = 0.0;
}

std::string record_context(const ListRecordFile& file) {
  return "the file " + file.path() + " (record " + std::to_string(file.record_number()) + ")";
}

// Only code 1 (the water level) watches a value of a river node: a node of another code records
// 0 at every step, which the user is told.
void warn_if_code_watches_nothing_1d(const std::string& node, int8_t code) {
  if (code == 1) return;
  write_list() << "WARNING: " + node + " has the code " + std::to_string(code) +
                      ", which watches nothing on a river node (1, its water level): it records 0";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Watched nodes

void CONVERGENCE_NODES_1D::start(int32_t count, MESH_1D_FV& network) {
  histories.deallocate();
  nodes.deallocate();
  variable_codes.deallocate();
  node_count = std::max(count, 0);
  nodes.allocate(node_count);
  nodes.fill(nullptr);
  variable_codes.allocate(node_count);
  variable_codes.fill(0);
  histories.allocate(node_count);
  for (STACK& h : histories) start_history(h, network);
}

void CONVERGENCE_NODES_1D::read_convergence_nodes_1d(std::string_view file_name,
                                                     MESH_1D_FV& network) {
  ListRecordFile file(trim_trailing_blanks(file_name));
  free_convergence_nodes_1d();
  int32_t n = 0;
  file.read({&n}, "watched node count");
  // Every record is read and placed before anything is sized by the count, so that a count the
  // file does not hold stops at its end instead of taking storage for it.
  std::vector<NODE_1D_FV*> found;
  std::vector<int8_t> codes;
  for (int32_t i = 1; i <= n; ++i) {
    int32_t zone = 0, vector = 0, position = 0;
    int8_t code = 0;
    file.read({&zone, &vector, &position, &code}, "watched node " + std::to_string(i));
    SEGMENT_PTR& record =
        watched_skeleton_record_1d(network, zone, vector, position, record_context(file));
    const int32_t k = record.position;
    if (k < 1 || k > network.nodes.size() || !network.nodes(k))
      stop("Error in " + record_context(file) + " : no node at that vertex", &network.log);
    found.push_back(network.nodes(k).get());
    codes.push_back(code);
    warn_if_code_watches_nothing_1d("the watched node " + std::to_string(i) + " of " + file.path(),
                                    code);
  }
  // A node past the count is not watched.
  warn_records_beyond_count_1d(file, std::max(n, 0), network.log);
  start(n, network);
  for (int32_t i = 1; i <= node_count; ++i) {
    nodes(i) = found[static_cast<size_t>(i - 1)];
    variable_codes(i) = codes[static_cast<size_t>(i - 1)];
  }
}

void CONVERGENCE_NODES_1D::set_convergence_nodes_1d(int32_t count, std::span<const int32_t> zones,
                                                    std::span<const int32_t> vectors,
                                                    std::span<const int32_t> positions,
                                                    std::span<const int8_t> codes,
                                                    MESH_1D_FV& network) {
  start(count, network);
  for (int32_t i = 1; i <= node_count; ++i) {
    const auto e = static_cast<size_t>(i - 1);
    const std::string where = "set_convergence_nodes_1d (entry " + std::to_string(i) + ")";
    if (e >= zones.size() || e >= vectors.size() || e >= positions.size() || e >= codes.size())
      stop("Error in " + where + " : the arrays hold fewer entries than the count", &network.log);
    SEGMENT_PTR& record = watched_skeleton_record_1d(network, zones[e], vectors[e], positions[e], where);
    const int32_t k = record.position;
    if (k < 1 || k > network.nodes.size() || !network.nodes(k))
      stop("Error in " + where + " : no node at that vertex", &network.log);
    nodes(i) = network.nodes(k).get();
    variable_codes(i) = codes[e];
    warn_if_code_watches_nothing_1d("entry " + std::to_string(i) + " of set_convergence_nodes_1d",
                                    codes[e]);
  }
}

double CONVERGENCE_NODES_1D::get_convergence_node_value_1d(int32_t i) {
  if (variable_codes(i) != 1) return 0.0;
  const NODE_1D_FV& node = *nodes(i);
  return node.unknowns(1).start_value + *node.section_values(2);
}

void CONVERGENCE_NODES_1D::record_convergence_node_values_1d(double time) {
  for (int32_t i = 1; i <= node_count; ++i)
    histories(i).push_stack_value(get_convergence_node_value_1d(i), time);
}

void CONVERGENCE_NODES_1D::write_convergence_nodes_1d(std::string_view file_name) {
  write_history_table(file_name, history_table_text(stacks_of(histories)));
}

void CONVERGENCE_NODES_1D::free_convergence_nodes_1d() {
  for (STACK& h : histories) h.reset_stack();
}

void CONVERGENCE_NODES_1D::restart_convergence_histories_1d(double start_time) {
  for (STACK& h : histories) restart_history(h, start_time);
}

// ---------------------------------------------------------------------------------------------
// Watched borders

void CONVERGENCE_BORDERS_1D::start(int32_t count, MESH_1D_FV& network) {
  histories.deallocate();
  borders.deallocate();
  border_count = std::max(count, 0);
  borders.allocate(border_count);
  borders.fill(nullptr);
  histories.allocate(border_count);
  for (STACK& h : histories) start_history(h, network);
}

void CONVERGENCE_BORDERS_1D::locate(int32_t i, int32_t zone, int32_t vector, int32_t position,
                                    MESH_1D_FV& network, std::string_view where) {
  SEGMENT_PTR& record = watched_skeleton_record_1d(network, zone, vector, position, where);
  BORDER_FV_1D* b = record.vertex != nullptr ? network.border_at_vertex(*record.vertex) : nullptr;
  if (b == nullptr) stop("Error in " + std::string(where) + " : no border at that vertex", &network.log);
  borders(i) = b;
  // The network accumulates the watched border's values over every step.
  network.averaged_borders.append_border_to_average_list_1d(b, 3);
}

void CONVERGENCE_BORDERS_1D::read_convergence_borders_1d(std::string_view file_name,
                                                         MESH_1D_FV& network) {
  ListRecordFile file(trim_trailing_blanks(file_name));
  free_convergence_borders_1d();
  int32_t n = 0;
  file.read({&n}, "watched border count");
  // The records are read before the count sizes anything (as for the watched nodes).
  struct PLACE {
    int32_t zone, vector, position;
    std::string where;
  };
  std::vector<PLACE> places;
  for (int32_t i = 1; i <= n; ++i) {
    int32_t zone = 0, vector = 0, position = 0;
    file.read({&zone, &vector, &position}, "watched border " + std::to_string(i));
    places.push_back({zone, vector, position, record_context(file)});
  }
  // A border past the count is not watched.
  warn_records_beyond_count_1d(file, std::max(n, 0), network.log);
  start(n, network);
  for (int32_t i = 1; i <= border_count; ++i) {
    const PLACE& p = places[static_cast<size_t>(i - 1)];
    locate(i, p.zone, p.vector, p.position, network, p.where);
  }
}

void CONVERGENCE_BORDERS_1D::set_convergence_borders_1d(int32_t count,
                                                        std::span<const int32_t> zones,
                                                        std::span<const int32_t> vectors,
                                                        std::span<const int32_t> positions,
                                                        MESH_1D_FV& network) {
  start(count, network);
  for (int32_t i = 1; i <= border_count; ++i) {
    const auto e = static_cast<size_t>(i - 1);
    const std::string where = "set_convergence_borders_1d (entry " + std::to_string(i) + ")";
    if (e >= zones.size() || e >= vectors.size() || e >= positions.size())
      stop("Error in " + where + " : the arrays hold fewer entries than the count", &network.log);
    locate(i, zones[e], vectors[e], positions[e], network, where);
  }
}

double CONVERGENCE_BORDERS_1D::get_convergence_border_value_1d(int32_t i) {
  const BORDER_FV_1D& b = *borders(i);
  return b.value_accumulator.size() >= 3 ? b.value_accumulator(3) : 0.0;
}

void CONVERGENCE_BORDERS_1D::record_convergence_border_values_1d(double time) {
  for (int32_t i = 1; i <= border_count; ++i)
    histories(i).push_stack_value(get_convergence_border_value_1d(i), time);
}

void CONVERGENCE_BORDERS_1D::write_convergence_borders_1d(std::string_view file_name) {
  write_history_table(file_name, history_table_text(stacks_of(histories)));
}

void CONVERGENCE_BORDERS_1D::free_convergence_borders_1d() {
  for (STACK& h : histories) h.reset_stack();
}

void CONVERGENCE_BORDERS_1D::restart_convergence_histories_1d(double start_time) {
  for (STACK& h : histories) restart_history(h, start_time);
}

}  // namespace nolt
