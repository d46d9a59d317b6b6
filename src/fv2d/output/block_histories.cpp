// What a block hands out of its watched cells, sections and infiltration zones once it has
// computed: the history files written after the time loop, and the histories as one matrix
// for a caller that extracts (time, value) series from a finished model.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/convergence/convergence_borders.hpp"
#include "fv2d/convergence/convergence_nodes.hpp"
#include "fv2d/output/block_outputs.hpp"
#include "fv2d/structures/block_structures.hpp"

namespace nolt {

namespace {

// Fills columns `column` and `column` + 1 with the history's records, oldest first.
void put_history_columns(const STACK& history, Array2<double>& outputs, int64_t column) {
  if (history.top == nullptr) return;
  const STACK_VALUE* r = history.top;
  for (int32_t row = 1; row <= history.count; ++row) {
    r = r->next;  // from the top, next is the oldest record
    outputs(row, column) = r->time;
    outputs(row, column + 1) = r->value;
  }
}

}  // namespace

void write_history_files(BLOCK_CONTEXT& block, CONVERGENCE_BORDERS_2D& watched_borders,
                         CONVERGENCE_NODES_2D& watched_nodes) {
  const std::string base(trim_trailing_blanks(block.simulation_path));
  if (const BLOCK_STRUCTURES_2D* s = block.structures.get()) {
    const int32_t n =
        std::min<int32_t>(s->variable_zone_count, static_cast<int32_t>(s->variable_zones.size()));
    for (int32_t i = 1; i <= n; ++i) {
      s->variable_zones(i).write_variable_infiltration(base + "_varinf" + integer_to_text(i) +
                                                       ".hyd");
    }
  }
  if (watched_borders.section_count >= 1) {
    const std::string hist = base + ".hist";
    // Mobile dams and tunnels keep their history log on the same file during the run: it is
    // closed here and its entries stay ahead of the sections' table instead of being replaced.
    std::string dam_log;
    if (block.second_log.unit != 0) {
      block.second_log.close_log_file();
      read_whole_file(hist, dam_log);
    }
    watched_borders.write_convergence_borders_2d(hist);
    if (!dam_log.empty()) {
      std::string table;
      read_whole_file(hist, table);
      if (!write_whole_file(hist, dam_log + table)) {
        block.log.write_warning_block("Cannot keep the mobile-dam history log in " + hist,
                                      block.verbose);
      }
    }
  }
  if (watched_nodes.node_count >= 1) watched_nodes.write_convergence_nodes_2d(base + ".histn");
}

Array2<double> get_model_outputs(const CONVERGENCE_BORDERS_2D& watched_borders,
                                 const CONVERGENCE_NODES_2D& watched_nodes) {
  const int64_t nb =
      std::min<int64_t>(watched_borders.section_count, watched_borders.sections.size());
  const int64_t nn = std::min<int64_t>(watched_nodes.node_count, watched_nodes.histories.size());
  int32_t m = 0;
  for (int64_t i = 1; i <= nb; ++i) m = std::max(m, watched_borders.sections(i).history.count);
  for (int64_t j = 1; j <= nn; ++j) m = std::max(m, watched_nodes.histories(j).count);
  Array2<double> outputs(m, 2 * (nb + nn));
  std::fill(outputs.begin(), outputs.end(), 0.0);
  for (int64_t i = 1; i <= nb; ++i)
    put_history_columns(watched_borders.sections(i).history, outputs, 2 * i - 1);
  for (int64_t j = 1; j <= nn; ++j)
    put_history_columns(watched_nodes.histories(j), outputs, 2 * (nb + j) - 1);
  return outputs;
}

}  // namespace nolt
