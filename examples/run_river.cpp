// Runs a 1D river-network folder from start to end on a copy of it, then draws the water line
// along the network at a few stored times and the hydrographs at the reach ends:
//
//   run_river FOLDER [OUTPUT]
//
// FOLDER holds one simulation "river" (river.vecz, river.cl, ...). Its files are copied into
// OUTPUT (FOLDER's name with "_run" in the current folder by default), and the run, its result
// set (OUTPUT/network1.HEAD, .RA, .RH, .RQ, .RS, .RB), its log and its pictures are written
// there: FOLDER itself is only read. The model's messages name the files of FOLDER, which the
// user wrote, not their copies.
//
// A progress line follows the run, one line per stored step to a file or a pipe, redrawn in
// place on a terminal: the simulated time of the step out of the end time, its step number and
// the wall time. A summary follows: segments, steps, simulated and wall time, the volume that
// came in (through the infiltration zones and the reach ends), went out (through the reach
// ends) and is stored at the start and at the end, the relative imbalance of these, the water
// that crossed each reach end without a condition (named by a WARNING at the start), and the
// largest depth of the stored steps. Pictures (gnuplot, png terminal), beside their data and
// scripts in OUTPUT/out: water_line.png, the bed, the water level along the network at the
// first, a middle and the last stored step and the highest level each node reached;
// hydrographs.png, the level and the discharge at every reach end that is no junction, step by
// step.
//
// A stop of the run (bad input: the file, the record and the value) ends the program with
// status 1; a wrong command line with status 2; a run that ends before its end time ("Maximum
// iteration" reached, a steady state) says so, prints its summary and pictures and ends with
// status 3; -h or --help prints the usage, status 0.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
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
    "  current folder by default), runs it there and draws OUTPUT/out/water_line.png and\n"
    "  OUTPUT/out/hydrographs.png";

std::string seconds(double s, int decimals) { return clean_text(format_fixed(s, 16, decimals)); }

// One stored step: its time and step number, and the depth of every node.
struct STORED_LINE {
  double time = 0.0;
  int32_t step = 0;
  std::vector<double> depth;
};

// A reach end that is no junction: its border, the sign that makes its flux an outflow (+ at
// the last vertex of its reach, - at the first), its place in the skeleton and the water that
// crossed it.
struct REACH_END {
  const BORDER_FV_1D* border = nullptr;
  double sign = 1.0;
  int32_t zone = 0, vector = 0, end = 0;
  double out = 0.0;  // m3, net outflow
  // An end that no condition names keeps the kind its border was made with (100), and lets
  // the water through as it comes.
  bool unconditioned() const { return border->control_code == 100 || border->control_code == 0; }
  std::string name() const {
    return std::to_string(zone) + " " + std::to_string(vector) + " " + std::to_string(end);
  }
};

// The model's console lines as the user reads them: each name of a file of the run folder that
// the user wrote in the study folder (or may write there) names the study folder's file, and the stop block that
// the model's log echoes after a stop's message is left out (the message is on the line above).
class USER_CONSOLE {
 public:
  USER_CONSOLE(std::string study, std::string run) : study_(std::move(study)), run_(std::move(run)) {}
  ~USER_CONSOLE() { pause(); }

  // The program's own lines go to the real console between pause() and resume(); the model's
  // are held in between and shown at the next pause.
  void resume() { capture_ = std::make_unique<ConsoleCapture>(); }
  void pause() {
    if (!capture_) return;
    const std::string text = capture_->text();
    capture_.reset();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line == " >>>> stop") in_stop_block_ = true;
      if (!in_stop_block_) {
        // A progress line redrawn in place ends before the model's line.
        if (line_open) write_line("");
        line_open = false;
        write_line(user_names(line));
      }
      if (line == " <<<< stop") in_stop_block_ = false;
    }
  }
  bool line_open = false;  // a progress line drawn in place, not ended yet

  std::string user_names(const std::string& line) const {
    std::string out;
    size_t from = 0;
    for (size_t at = line.find(run_); at != std::string::npos; at = line.find(run_, from)) {
      const size_t name_end = line.find_first_of(" :,;()\"'", at + run_.size());
      const std::string name =
          line.substr(at + run_.size(), name_end == std::string::npos ? std::string::npos : name_end - at - run_.size());
      const bool starts = at == 0 || std::string(" (\"'").find(line[at - 1]) != std::string::npos;
      out += line.substr(from, at - from);
      // A file of the study, or one the user may add there; a file the run wrote stays.
      const bool users = !name.empty() && (file_exists(study_ + name) || !file_exists(run_ + name));
      out += starts && users ? study_ : run_;
      from = at + run_.size();
    }
    return out + line.substr(from);
  }

 private:
  std::string study_, run_;
  std::unique_ptr<ConsoleCapture> capture_;
  bool in_stop_block_ = false;
};

// The network of the run, keeping the volumes that cross its boundaries, the water line of
// every stored step, the highest level of every node and the states at the reach ends as it
// goes.
class WATCHED_NETWORK : public NETWORK_1D_FV_PW {
 public:
  explicit WATCHED_NETWORK(USER_CONSOLE& console) : console(console) {}
  USER_CONSOLE& console;
  std::string conditions_file;  // the user's ".cl", named for the ends without a condition
  double volume_in = 0.0;
  double volume_out = 0.0;
  double volume_start = -1.0;
  double max_depth = 0.0;
  std::vector<double> x, bed, highest;
  std::vector<STORED_LINE> stored;
  // Each step's time, then the level and the discharge of every reach end.
  std::vector<std::vector<double>> end_states;
  PROGRESS_BAR bar;
  double shown_end_time = 0.0;  // the end time of the parameter file, for the progress line
  bool terminal = isatty(STDOUT_FILENO) != 0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  double wall() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  double stored_volume() const {
    double v = 0.0;
    for (int32_t i = 1; i <= node_count; ++i) v += nodes(i)->unknowns(2).start_value * nodes(i)->length;
    return v;
  }
  // Every reach end that no junction joins, with or without a condition: water crosses all of
  // them (a wall passes none).
  std::vector<REACH_END> ends;
  bool ends_found = false;

  void find_reach_ends() {
    ends_found = true;
    std::set<const BORDER_FV_1D*> joined;
    for (int32_t j = 1; j <= nb_junctions; ++j)
      for (int32_t k = 1; k <= junctions(j)->nb_connected_borders; ++k) joined.insert(junctions(j)->connected_borders(k));
    for (int32_t z = 1; z <= skeleton.zones.count; ++z) {
      const ZONE& zone = skeleton.zones.zone(z);
      for (int32_t v = 1; v <= zone.vectors.count; ++v) {
        const VECTOR* vector = zone.vectors.items(v);
        for (const auto& [end, sign] : {std::pair{vector->first_segment, -1.0}, std::pair{vector->last_segment, 1.0}}) {
          const BORDER_FV_1D* b = end == nullptr ? nullptr : border_at_vertex(*end->vertex);
          if (b == nullptr || b->first_node == nullptr || joined.count(b) > 0) continue;
          ends.push_back({b, sign, z, v, sign > 0.0 ? -1 : 1});
          if (ends.back().unconditioned())
            console_line(" WARNING: the reach end " + ends.back().name() + " (zone " + std::to_string(z) + ", vector " +
                         std::to_string(v) + ", " + (sign > 0.0 ? "last" : "first") + " vertex) has no condition in " +
                         conditions_file + ": water crosses it freely");
        }
      }
    }
  }
  // What this stage's fluxes bring in and take out through the reach ends.
  void add_stage_boundary_flows(double w) {
    if (!ends_found) find_reach_ends();
    for (REACH_END& e : ends) {
      if (e.border->list_position == 0 || e.border->work_values.size() < 1) continue;
      const double out = e.sign * e.border->work_values(1);
      (out > 0.0 ? volume_out : volume_in) += w * std::abs(out);
      e.out += w * out;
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
      if (node == nullptr || node->source_terms.size() < 1) continue;
      // Kept at the update, before the step's end inflow replaced the first stage's.
      if (node->computed) q -= node->untaken_abstraction_1d() * node->length;
      else if (node->source_terms(1) < 0.0) q -= node->source_terms(1) * node->length;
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

  // After each step (and before the first): the highest levels and the states at the ends.
  void watch_step() {
    if (!ends_found) find_reach_ends();
    if (highest.empty()) highest.assign(static_cast<size_t>(node_count), -1e300);
    for (int32_t i = 1; i <= node_count; ++i) {
      const double level = nodes(i)->unknowns(1).start_value + *nodes(i)->section_values(2);
      highest[static_cast<size_t>(i - 1)] = std::max(highest[static_cast<size_t>(i - 1)], level);
    }
    std::vector<double> row = {current_time};
    for (const REACH_END& e : ends) {
      const NODE_1D_FV& node = *e.border->first_node;
      row.push_back(node.unknowns(1).start_value + *node.section_values(2));
      row.push_back(node.unknowns(3).start_value);
    }
    end_states.push_back(std::move(row));
  }
  void build_computed_lists_1d() override {
    NETWORK_1D_FV_PW::build_computed_lists_1d();
    if (!end_states.empty()) watch_step();
  }

  void write_step_results_and_convergence_1d() override {
    NETWORK_1D_FV_PW::write_step_results_and_convergence_1d();
    if (volume_start < 0.0) {
      volume_start = stored_volume();
      for (int32_t i = 1; i <= node_count; ++i) {
        x.push_back(nodes(i)->x);
        bed.push_back(nodes(i)->unknowns(1).start_value);
      }
      watch_step();
    }
    STORED_LINE s;
    s.time = current_time;
    s.step = iteration;
    for (int32_t i = 1; i <= node_count; ++i) {
      const double h = *nodes(i)->section_values(2);
      s.depth.push_back(h);
      max_depth = std::max(max_depth, h);
    }
    show(s.time, s.step);
    stored.push_back(std::move(s));
  }

  // A line of the program's own among the model's.
  void console_line(const std::string& text) {
    console.pause();
    if (console.line_open) write_line("");
    console.line_open = false;
    write_line(text);
    console.resume();
  }

  // One line per stored step into a file or a pipe; redrawn in place on a terminal.
  void show(double time, int32_t step) {
    console.pause();
    const std::string rest = " s of " + seconds(shown_end_time, 1) + " s simulated, step " +
                             std::to_string(step) + ", " + seconds(wall(), 1) + " s";
    if (terminal) {
      bar.draw_progress_bar(int32_t(std::floor(time)));
      write_text(rest + "      ");
      console.line_open = true;
    } else {
      write_line(bar.progress_bar_text(int32_t(std::floor(time))) + rest);
    }
    console.resume();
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
  for (const REACH_END& e : n.ends)
    if (e.unconditioned())
      summary_row("out at free end " + e.name(), format_fixed(e.out, 14, 3), " m3 (no condition)");
  summary_row("maximum depth", format_fixed(n.max_depth, 14, 3), " m");
}

// A time as the pictures' keys give it: whole seconds, without the point that the fixed format
// leaves after them.
std::string whole_seconds(double t) {
  std::string time = seconds(t, 0);
  if (!time.empty() && time.back() == '.') time.pop_back();
  return time;
}

// The water line of the first, a middle and the last stored step along the network, and the
// highest level each node reached, by gnuplot; the data and the script beside the picture.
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
  std::string data =
      "# x (m), bed (m), the water level (m) of each drawn step, then the highest level (m) of every step\n";
  for (size_t k : order) {
    data += format_scientific_17(n.x[k]) + " " + format_scientific_17(n.bed[k]);
    for (size_t s : drawn) data += " " + format_scientific_17(n.bed[k] + n.stored[s].depth[k]);
    data += " " + format_scientific_17(n.highest[k]);
    data += "\n";
  }
  const std::string data_file = join_path(out, "water_line.dat");
  const std::string picture = join_path(out, "water_line.png");
  std::string script = "set terminal png size 960,540\nset output " + gnuplot_file_name(picture) +
                       "\nset xlabel 'x (m)'\nset ylabel 'level (m)'\nset key left top\n"
                       "plot " + gnuplot_file_name(data_file) +
                       " using 1:2 with lines lw 2 lc rgb '#8b5a2b' title 'bed'";
  for (size_t d = 0; d < drawn.size(); ++d)
    script += ", '' using 1:" + std::to_string(3 + d) + " with lines lw 2 title 't = " +
              whole_seconds(n.stored[drawn[d]].time) + " s'";
  script += ", '' using 1:" + std::to_string(3 + drawn.size()) +
            " with lines lw 1 dt 2 lc rgb '#1f3f9f' title 'highest level'\n";
  draw_with_gnuplot(data_file, data, join_path(out, "water_line.gp"), script, picture,
                    "the water line at " + std::to_string(drawn.size()) + " stored steps and its envelope");
}

// The level and the discharge at every reach end, step by step, in two panels.
void write_hydrographs(const WATCHED_NETWORK& n, const std::string& out) {
  if (n.ends.empty() || n.end_states.empty()) {
    write_line(" No reach end to draw in " + out);
    return;
  }
  std::string data = "# time (s), then the level (m) and the discharge (m3/s) at each reach end:";
  for (const REACH_END& e : n.ends) data += " " + e.name();
  data += "\n";
  for (const std::vector<double>& row : n.end_states) {
    for (size_t k = 0; k < row.size(); ++k) data += (k == 0 ? "" : " ") + format_scientific_17(row[k]);
    data += "\n";
  }
  const std::string data_file = join_path(out, "hydrographs.dat");
  const std::string picture = join_path(out, "hydrographs.png");
  std::string script = "set terminal png size 960,720\nset output " + gnuplot_file_name(picture) +
                       "\nset multiplot layout 2,1\nset key outside right top\nset xlabel 'time (s)'\n";
  for (const auto& [what, offset] : {std::pair{"level (m)", 2}, std::pair{"discharge (m3/s)", 3}}) {
    script += "set ylabel '" + std::string(what) + "'\nplot ";
    for (size_t k = 0; k < n.ends.size(); ++k)
      script += std::string(k == 0 ? gnuplot_file_name(data_file) : ", ''") + " using 1:" +
                std::to_string(offset + 2 * static_cast<int32_t>(k)) + " with lines lw 2 title 'end " +
                n.ends[k].name() + "'";
    script += "\n";
  }
  script += "unset multiplot\n";
  draw_with_gnuplot(data_file, data, join_path(out, "hydrographs.gp"), script, picture,
                    "the level and discharge hydrographs at " + std::to_string(n.ends.size()) + " reach ends");
}

// Why a run that returned ended before its end time; empty when it reached it.
std::string cut_short_reason(const WATCHED_NETWORK& n, const std::string& parameter_file) {
  if (std::fabs(n.current_time - n.end_time) <= 1e-9 * std::max(1.0, std::fabs(n.end_time))) return "";
  if (n.iteration >= n.max_iteration)
    return "it reached its \"Maximum iteration\" " + std::to_string(n.max_iteration) + " (group \"Time\" of " +
           parameter_file + ")";
  if (n.stop_test == 1 && n.change_tolerance > n.measured_change) return "it reached its steady state";
  return "it was ended from the console";
}

int run(int argc, char** argv) {
  STUDY_FOLDERS folders;
  if (const int status = read_study_arguments(argc, argv, usage, folders); status >= 0) return status;
  const std::string& folder = folders.folder;
  const std::string& output = folders.output;
  set_pause_enabled(false);
  copy_study_folder(folders);

  write_line(" Running " + output + generic_name + " (copied from " + folder + ")");
  USER_CONSOLE console(folder, output);
  WATCHED_NETWORK network(console);
  network.conditions_file = folder + generic_name + ".cl";
  network.shown_end_time = end_time_of(output);
  // The bar counts the whole seconds done, 1 to the end time: none is done at the start.
  network.bar.init_progress_bar(1, int32_t(std::floor(network.shown_end_time)), 1.0);
  console.resume();
  try {
    run_network_simulation_1d(network, output, generic_name);
  } catch (const ProcessStop& s) {
    console.pause();
    if (console.line_open) write_line("");
    return s.status();
  }
  console.pause();
  if (console.line_open) write_line("");
  const std::string reason = cut_short_reason(network, folder + generic_name + ".param");
  if (!reason.empty())
    write_line(" WARNING: the run stopped at " + seconds(network.current_time, 3) + " s of " +
               seconds(network.end_time, 3) + " s: " + reason);
  print_summary(network, network.wall());
  std::string out = output + "out";
  if (make_folder_tree(out, true) < 0) stop("The folder " + out + " cannot be made");
  write_water_line(network, out);
  write_hydrographs(network, out);
  return reason.empty() ? 0 : 3;
}

}  // namespace
}  // namespace nolt

int main(int argc, char** argv) {
  return nolt::host_status([&] { return nolt::run(argc, argv); });
}
