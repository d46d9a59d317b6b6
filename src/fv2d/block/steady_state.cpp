// The steady-state stop of a 2D block: the mean change of one unknown after every step (stop
// test 1), or the watched cells of its local and global convergence sets, recorded at their
// own interval and tested between steps (stop tests 2 and 3); and the global set read from the
// block's global convergence file.
//
// Schedule: the step kernels record at the end of every step, with the time at which the step
// began (record_step_convergence); the time loop tests at the start of every iteration, before
// the step (check_steady_state_2d). With both sets the local set is recorded and tested first;
// once it has converged the global set is recorded and tested, and only its convergence ends
// the loop.

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/convergence/convergence_nodes.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// The newest value of a history, and the one before it (the newest again for one record).
double newest_value(const STACK& s) { return s.top != nullptr ? s.top->value : 0.0; }
double second_newest_value(const STACK& s) {
  return s.top != nullptr ? s.top->previous->value : 0.0;
}

// The items of one line of the vector file, read free format; a line that does not hold them
// stops naming the file and the line.
template <class... T>
void read_vector_line(VectorFileLines& in, std::string_view what, T&... items) {
  ListReader reader(in.next_line(what));
  const bool ok = ((reader.read(items) == ListStatus::ok) && ...);
  if (!ok) in.fail(what);
}

}  // namespace

double MESH_2D_FV::compute_mean_unknown_change(int32_t k) {
  const int32_t n = std::min(nb_computed_nodes, computed_nodes.count);
  double sum = 0.0;
  for (int32_t p = 1; p <= n; ++p) {
    const UNKNOWN_TRIPLES u = static_cast<const NODE_2D_PURE_WATER&>(computed_nodes.at(p)).values();
    if (k < 1 || k > u.count()) {
      stop("The tested unknown " + std::to_string(k) + " is not one of the " +
               std::to_string(u.count()) + " unknowns of the cells",
           &log);
    }
    sum += std::fabs(u.next(k) - u.previous(k));
  }
  // No computed cell: not a number, which stop test 1 never finds below its tolerance, so that
  // a block dry everywhere waits for the water its conditions or its rain bring later.
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  return std::fabs(sum / n);
}

bool MESH_2D_FV::check_steady_state_2d(int32_t mode) {
  CONVERGENCE_NODES_LOCAL_2D* local = local_convergence_nodes.get();
  CONVERGENCE_NODES_GLOBAL_2D* global = global_convergence_nodes.get();
  const double t = current_time;
  if (local == nullptr && global == nullptr) {
    if (!steady_state_warned) {
      write_list() << "WARNING: stop test " + std::to_string(mode) +
                          " has no convergence set to test; the run goes on";
      steady_state_warned = true;
    }
    return false;
  }
  if (global != nullptr && (local == nullptr || local->converged)) {
    if (!(t > global->next_record_time)) return false;
    check_global_convergence_2d();
    global->write_history("./node_convergence_global");
    return global->converged;
  }
  // The counter is compared for equality: the test runs once per test period of recordings.
  if (local->records_since_test != local->test_period) return false;
  check_local_convergence_2d();
  local->write_history("./node_convergence_local");
  local->records_since_test = 0;
  if (global == nullptr) return local->converged;
  // The global phase begins one interval after the local set converged.
  if (local->converged) global->next_record_time = t + global->record_interval;
  return false;
}

void MESH_2D_FV::check_local_convergence_2d() {
  CONVERGENCE_NODES_LOCAL_2D& l = *local_convergence_nodes;
  const double t = current_time;
  l.converged = true;
  for (int32_t i = 1; i <= l.node_count; ++i) {
    STACK& means = l.mean_histories(i);
    if (l.node_converged(i)) {
      means.push_stack_value(newest_value(means), t);
      continue;
    }
    STACK& h = l.histories(i);
    // The initial record is never averaged.
    const int32_t m = std::min(l.test_period, h.count - 1);
    // Fewer than one value to average gives the newest value itself.
    const double mean = h.average_recent_stack_values(m, std::nullopt, 1);
    const double previous = means.count > 1 ? newest_value(means) : 0.0;
    means.push_stack_value(mean, t);
    if (means.count > 2 && l.thresholds(i) > std::fabs(mean - previous)) {
      l.node_converged(i) = true;
    } else {
      l.converged = false;
    }
  }
}

void MESH_2D_FV::check_global_convergence_2d() {
  CONVERGENCE_NODES_GLOBAL_2D& g = *global_convergence_nodes;
  if (g.node_count < 1 || g.histories.size() < 1 || g.histories(1).count < 2) return;
  double sum = 0.0;
  for (int32_t j = 1; j <= g.node_count; ++j) {
    const STACK& h = g.histories(j);
    sum += std::fabs(newest_value(h) - second_newest_value(h));
  }
  const double mean = sum / g.node_count;
  g.mean_change_history.push_stack_value(mean, current_time);
  if (g.threshold > mean) g.converged = true;
}

void MESH_2D_FV::read_global_convergence_nodes_init(std::string_view file_name) {
  ListRecordFile file(trim_trailing_blanks(file_name));
  std::string vector_file;
  file.read({&vector_file}, "vector file name");
  global_convergence_nodes = std::make_unique<CONVERGENCE_NODES_GLOBAL_2D>();
  CONVERGENCE_NODES_GLOBAL_2D& g = *global_convergence_nodes;
  g.zone_source = std::make_unique<ZONE>();
  {
    // A relative name is taken from the process's current folder, as written.
    VectorFileLines in(trim_trailing_blanks(vector_file));
    double tx = 0.0, ty = 0.0;
    int32_t zone_count = 0;
    std::string zone_name;
    read_vector_line(in, "the translation line", tx, ty);
    read_vector_line(in, "a zone count", zone_count);
    read_vector_line(in, "a zone name", zone_name);
    g.zone_source->read_zone(in, tx, ty, false, false);
  }
  double interval = 0.0, limit = 0.0;
  int32_t code = 0;
  file.read({&interval}, "record interval");
  file.read({&code}, "variable code");
  // Any other code watches no value: every change would be 0 and the run would end as
  // converged at its first record.
  if (code != watched_water_level && code != watched_discharge_norm) {
    stop("Error in the file " + file.path() + " (record " + std::to_string(file.record_number()) +
             ") : the variable code " + std::to_string(code) +
             " is neither 1 (water level) nor 2 (unit-discharge norm)",
         &log);
  }
  file.read({&limit}, "threshold");
  stop_test = 3;
  g.initialise_nodes(interval, code, limit, *this);
}

void BLOCKS_2D_FV_PW::record_step_convergence() {
  CONVERGENCE_NODES_LOCAL_2D* local = local_convergence_nodes.get();
  CONVERGENCE_NODES_GLOBAL_2D* global = global_convergence_nodes.get();
  if (local == nullptr && global == nullptr) {
    measured_change = compute_mean_unknown_change(tested_unknown);
    return;
  }
  // A converged local set hands the recording over to the global set only when the block has
  // one; without one it stays the set recorded.
  CONVERGENCE_NODES_2D& set = local == nullptr || (local->converged && global != nullptr)
                                  ? static_cast<CONVERGENCE_NODES_2D&>(*global)
                                  : static_cast<CONVERGENCE_NODES_2D&>(*local);
  if (current_time > set.next_record_time) {
    set.record_values(current_time);
    set.next_record_time = current_time + set.record_interval;
  }
}

}  // namespace nolt
