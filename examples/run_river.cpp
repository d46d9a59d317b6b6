// Runs a 1D river-network folder from start to end on a copy of it, then draws the water line
// along the network at a few stored times:
//
//   run_river FOLDER [OUTPUT]
//
// FOLDER holds one simulation "river" (river.vecz, river.cl, ...). Its files are copied into
// OUTPUT (FOLDER's name with "_run" in the current folder by default), and the run, its result
// set (OUTPUT/network1.HEAD, .RA, .RH, .RQ, .RS, .RB), its log and its pictures are written
// there: FOLDER itself is only read.
//
// A progress line follows the run, one line per stored step to a file or a pipe, redrawn in
// place on a terminal: the simulated time of the step out of the end time, its step number and
// the wall time. A summary follows: segments, steps, simulated and wall time, the volume that
// came in (through the infiltration zones and the free reach ends), went out (through the free
// reach ends) and is stored at the start and at the end, the relative imbalance of these, and the largest depth
// of the stored steps. The picture OUTPUT/out/water_line.png (gnuplot, png terminal) shows the
// bed and the water level along the network at the first, a middle and the last stored step.
//
// A stop of the run (bad input: the file, the record and the value) ends the program with
// status 1; a wrong command line with status 2; -h or --help prints the usage, status 0.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/progress_bar.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/whole_file.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/text/text.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/physics/node_1d_pure_water.hpp"
#include "host_status.hpp"
#include "simulated_time.hpp"
#include "run_summary.hpp"
#include "study_copy.hpp"

namespace nolt {
namespace {

constexpr const char* generic_name = "river";

constexpr const char* usage =
    "usage: run_river FOLDER [OUTPUT]\n"
    "  copies the 1D simulation FOLDER/river into OUTPUT (FOLDER's name with _run in the\n"
    "  current folder by default), runs it there and draws OUTPUT/out/water_line.png";

std::string seconds(double s, int decimals) { return clean_text(format_fixed(s, 16, decimals)); }

// One stored step: its time and step number, and the depth of every node.
struct STORED_LINE {
  double time = 0.0;
  int32_t step = 0;
  std::vector<double> depth;
};

// The network of the run, keeping the volumes that cross its boundaries and the water line of
// every stored step as it goes.
class WATCHED_NETWORK : public NETWORK_1D_FV_PW {
 public:
  double volume_in = 0.0;
  double volume_out = 0.0;
  double volume_start = -1.0;
  double max_depth = 0.0;
  std::vector<double> x, bed;
  std::vector<STORED_LINE> stored;
  PROGRESS_BAR bar;
  double end_time = 0.0;
  bool terminal = isatty(STDOUT_FILENO) != 0;
  bool line_open = false;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  double wall() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  double stored_volume() const {
    double v = 0.0;
    for (int32_t i = 1; i <= node_count; ++i) v += nodes(i)->unknowns(2).start_value * nodes(i)->length;
    return v;
  }
  // The borders at the free ends of the reaches (not walls, not junctions), each with the
  // sign that makes its flux an outflow: + at the downstream end of its reach, - upstream.
  std::vector<std::pair<const BORDER_FV_1D*, double>> outer_borders;
  bool outer_borders_found = false;

  void find_outer_borders() {
    outer_borders_found = true;
    for (int32_t z = 1; z <= skeleton.zones.count; ++z) {
      const ZONE& zone = skeleton.zones.zone(z);
      for (int32_t v = 1; v <= zone.vectors.count; ++v) {
        const VECTOR* vector = zone.vectors.items(v);
        for (const auto& [end, sign] : {std::pair{vector->first, -1.0}, std::pair{vector->last, 1.0}}) {
          const BORDER_FV_1D* b = end == nullptr ? nullptr : border_at_vertex(*end->vertex);
          if (b && b->bc_kind != 0 && b->bc_kind != 99 && b->bc_kind != 100)
            outer_borders.emplace_back(b, sign);
        }
      }
    }
  }
  // What this stage's fluxes bring in and take out through those borders.
  void add_stage_boundary_flows(double w) {
    if (!outer_borders_found) find_outer_borders();
    for (const auto& [b, sign] : outer_borders) {
      if (b->fluxes.size() < 1) continue;
      const double out = sign * b->fluxes(1);
      (out > 0.0 ? volume_out : volume_in) += w * std::abs(out);
    }
  }

  // The zones' inflow of this stage: the first stage takes the value of the step's start, the
  // later ones that of its end; of a withdrawal, what the nodes held (a node out of the
  // computation gives nothing).
  double stage_inflow() const {
    double q = 0.0;
    for (int32_t z = 1; z <= infiltration_zones.nb_zones; ++z) {
      const INFILTRATION_ZONE& zone = infiltration_zones.zones(z);
      const double* v = rk_stage == 1 || rk_stage_count == 1 ? zone.discharge_start : zone.discharge_end;
      if (v) q += *v;
    }
    for (int32_t i = 1; i <= node_count; ++i) {
      const auto* node = dynamic_cast<const NODE_1D_PURE_WATER*>(nodes(i).get());
      if (node == nullptr || node->sources.size() < 1) continue;
      // Kept at the update, before the step's end inflow replaced the first stage's.
      if (node->computed) q -= node->untaken_abstraction_1d() * node->length;
      else if (node->sources(1) < 0.0) q -= node->sources(1) * node->length;
    }
    return q;
  }

  // Each stage's fluxes enter the step with the stage's weight.
  void finish_stage_1d() override {
    const double w = rk_coefficients(rk_stage) * time_step;
    volume_in += w * stage_inflow();
    add_stage_boundary_flows(w);
    NETWORK_1D_FV_PW::finish_stage_1d();
  }

  void write_step_results_and_convergence_1d() override {
    NETWORK_1D_FV_PW::write_step_results_and_convergence_1d();
    if (volume_start < 0.0) {
      volume_start = stored_volume();
      for (int32_t i = 1; i <= node_count; ++i) {
        x.push_back(nodes(i)->x);
        bed.push_back(nodes(i)->unknowns(1).start_value);
      }
    }
    STORED_LINE s;
    s.time = current_time;
    s.step = iteration;
    for (int32_t i = 1; i <= node_count; ++i) {
      const double h = *nodes(i)->section_refs(2);
      s.depth.push_back(h);
      max_depth = std::max(max_depth, h);
    }
    show(s.time, s.step);
    stored.push_back(std::move(s));
  }

  // One line per stored step into a file or a pipe; redrawn in place on a terminal.
  void show(double time, int32_t step) {
    const std::string rest = " s of " + seconds(end_time, 1) + " s simulated, step " +
                             std::to_string(step) + ", " + seconds(wall(), 1) + " s";
    if (terminal) {
      bar.draw_progress_bar(int32_t(std::floor(time)));
      write_text(rest + "      ");
      line_open = true;
    } else {
      write_line(bar.progress_bar_text(int32_t(std::floor(time))) + rest);
    }
  }
};

double end_time_of(const std::string& folder) {
  return simulated_time_of(folder + generic_name + ".param", 10.0);  // the network's default: 10 s
}

void print_summary(const WATCHED_NETWORK& n, double wall) {
  summary_row("segments", format_integer(n.node_count, 14), "");
  summary_row("steps", format_integer(n.iteration, 14), "");
  summary_row("simulated time", format_fixed(n.current_time, 14, 3), " s");
  summary_row("wall time", format_fixed(wall, 14, 3), " s");
  summary_volume_balance(n.volume_in, n.volume_out, std::max(n.volume_start, 0.0),
                         n.stored_volume());
  summary_row("maximum depth", format_fixed(n.max_depth, 14, 3), " m");
}

// The water line of the first, a middle and the last stored step along the network, by
// gnuplot; the data and the script beside the picture.
void write_water_line(const WATCHED_NETWORK& n, const std::string& out) {
  if (n.stored.empty()) {
    write_line(" No stored step to draw in " + out);
    return;
  }
  std::vector<size_t> drawn = {0, (n.stored.size() - 1) / 2, n.stored.size() - 1};
  drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
  std::vector<size_t> order(n.x.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return n.x[a] < n.x[b]; });
  std::string data = "# x (m), bed (m), then the water level (m) of each drawn step\n";
  for (size_t k : order) {
    data += format_scientific_17(n.x[k]) + " " + format_scientific_17(n.bed[k]);
    for (size_t s : drawn) data += " " + format_scientific_17(n.bed[k] + n.stored[s].depth[k]);
    data += "\n";
  }
  const std::string data_file = join_path(out, "water_line.dat");
  const std::string picture = join_path(out, "water_line.png");
  std::string script = "set terminal png size 960,540\nset output " + gnuplot_file_name(picture) +
                       "\nset xlabel 'x (m)'\nset ylabel 'level (m)'\nset key left top\n"
                       "plot " + gnuplot_file_name(data_file) +
                       " using 1:2 with lines lw 2 lc rgb '#8b5a2b' title 'bed'";
  for (size_t d = 0; d < drawn.size(); ++d) {
    // Whole seconds, without the point that the fixed format leaves after them.
    std::string time = seconds(n.stored[drawn[d]].time, 0);
    if (!time.empty() && time.back() == '.') time.pop_back();
    script += ", '' using 1:" + std::to_string(3 + d) + " with lines lw 2 title 't = " + time + " s'";
  }
  script += "\n";
  draw_with_gnuplot(data_file, data, join_path(out, "water_line.gp"), script, picture,
                    "the water line at " + std::to_string(drawn.size()) + " stored steps");
}

int run(int argc, char** argv) {
  STUDY_FOLDERS folders;
  if (const int status = read_study_arguments(argc, argv, usage, folders); status >= 0) return status;
  const std::string& folder = folders.folder;
  const std::string& output = folders.output;
  set_pause_enabled(false);
  copy_study_folder(folders);

  write_line(" Running " + output + generic_name + " (copied from " + folder + ")");
  WATCHED_NETWORK network;
  network.end_time = end_time_of(output);
  // The bar counts the whole seconds done, 1 to the end time: none is done at the start.
  network.bar.init_progress_bar(1, int32_t(std::floor(network.end_time)), 1.0);
  try {
    run_network_simulation_1d(network, output, generic_name);
  } catch (const ProcessStop& s) {
    if (network.line_open) write_line("");
    return s.status();
  }
  if (network.line_open) write_line("");
  print_summary(network, network.wall());
  std::string out = output + "out";
  if (make_folder_tree(out, true) < 0) stop("The folder " + out + " cannot be made");
  write_water_line(network, out);
  return 0;
}

}  // namespace
}  // namespace nolt

int main(int argc, char** argv) {
  return nolt::host_status([&] { return nolt::run(argc, argv); });
}
