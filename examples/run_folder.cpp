// Runs a 2D simulation folder from start to end, then reads its results back through the
// result reader of Nolt_tools and draws the water depths of three stored steps:
//
//   run_folder [--all-maps] FOLDER [BLOCK_TYPE [MODEL_CODE]]
//
// The folder holds the simulation "simul" (simul.param, simul.nap, ...). The block type code
// is 3 (pure water) or 4 (wetting and drying, the default); the model code defaults to 20.
//
// The run goes on in a child process, while this one follows the result set that the run
// writes (the reader takes every stored step once it is whole) and keeps a progress line:
// the simulated time of the last stored step out of the end time, its step number and the
// wall time, redrawn in place on a terminal, one line per stored step otherwise. A summary follows
// the run: cells, steps, simulated and wall time, cell updates per second, the water that came in
// and went out through the boundaries and sources, the volume at the start and at the end and
// what of it the flows leave unexplained (on a block that does not count its flows, the volume
// at the start and at the end, their relative change and a note that it is no balance), the
// wet cells and the maximum depth. The pictures are FOLDER/out/depth_<stored step>.png of the
// first, middle and last stored steps, of the set's first block (the palette's console lines
// go to FOLDER/out/pictures.log), and the gnuplot maps FOLDER/out/map_<stored step>.png of the
// same steps, or of every stored step with --all-maps (depth_maps.hpp); their names are printed.
// Times are printed as the set stores them.
//
// The pictures of an earlier run (FOLDER/out/depth_*.png) are removed before the new ones are
// written, so that only this run's pictures lie there.
//
// The run's own console lines come through this program, each on a line of its own after the
// progress line. Ending this program (TERM, INT, HUP or KILL) ends the run's process with it.
// A folder that does not exist, or a stop of the run, ends the program with its
// message and status 1; a wrong command line or a reader that cannot be loaded with status 2.
// -h or --help prints the usage and ends with status 0.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/progress_bar.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/text/text.hpp"
#include "core/files/whole_file.hpp"
#include "depth_maps.hpp"
#include "depth_picture.hpp"
#include "host_status.hpp"
#include "run_summary.hpp"
#include "simulated_time.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/run/simulation_run.hpp"

namespace nolt {
namespace {

constexpr const char* generic_name = "simul";
constexpr int32_t picture_scale = 2;

// The nine entry points of the result reader, as a host finds them.
struct RESULT_READER {
  int32_t (*init)(const char*, int32_t) = nullptr;
  int32_t (*nbblocks)() = nullptr;
  int32_t (*header_block)(int32_t*, int32_t*, double*, double*, double*, double*, double*, double*,
                          int32_t) = nullptr;
  int32_t (*getsizes)(int32_t*, int32_t*, int32_t) = nullptr;
  int32_t (*getnbresults)() = nullptr;
  int32_t (*getresults)(int32_t, int32_t, int32_t, float*, float*, float*, int32_t) = nullptr;
  int32_t (*getturbresults)(int32_t, int32_t, int32_t, float*, float*, int32_t) = nullptr;
  int32_t (*get_times_steps)(float*, int32_t*, int32_t) = nullptr;
  int32_t (*get_conv_border)(const char*, const char*, int32_t, const char*, const char*, int32_t,
                             int32_t, int32_t, int32_t) = nullptr;

  // False, with the reason on the console, when the library or one entry point is missing.
  bool load(const std::string& library) {
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      write_line("cannot load " + library + ": " + dlerror());
      return false;
    }
    bool complete = true;
    const auto find = [&](auto& f, const char* name) {
      f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(handle, name));
      if (!f) {
        write_line(std::string("missing entry point ") + name);
        complete = false;
      }
    };
    find(init, "r2D_init");
    find(nbblocks, "r2D_nbblocks");
    find(header_block, "r2D_header_block");
    find(getsizes, "r2D_getsizes");
    find(getnbresults, "r2D_getnbresults");
    find(getresults, "r2D_getresults");
    find(getturbresults, "r2D_getturbresults");
    find(get_times_steps, "r2D_get_times_steps");
    find(get_conv_border, "r2D_get_conv_border");
    return complete;
  }

  void open(const std::string& folder) const { init(folder.c_str(), int32_t(folder.size())); }
};

// What the run tells of its end, from the block once its results are closed.
struct RUN_END {
  int32_t cells = 0;
  int32_t steps = 0;
  double time = 0.0;
  double volume_start = 0.0;
  double volume_end = 0.0;
  // The water through the boundaries and sources, where the block counts it (m3).
  int32_t balance_counted = 0;
  double volume_in = 0.0;
  double volume_out = 0.0;
  int32_t wet_cells = 0;
  double max_depth = 0.0;
};

// The water the block's cells hold: a macro cell holds its water as a volume, the other cells
// as a depth over their open area (dx x dy, a cut cell's porosity times dx x dy with the shares
// of the small cells merged into it; a cell the mesher left without an open area, inside a
// building, holds none), as the result files count it.
double block_volume(const MESH_2D_FV& b) {
  double volume = 0.0;
  for (int32_t k = 1; k <= b.node_count; ++k) {
    const NODE_2D_PURE_WATER* node = b.block_nodes(k);
    const double value = node->values().previous(unknown_depth);
    if (dynamic_cast<const NODE_2D_FV_MACRO*>(node) != nullptr) {
      volume += value;
    } else if (node->used) {
      volume += value * node->area();
    }
  }
  return volume;
}

RUN_END run_end_of(const MESH_2D_FV& b, double volume_start) {
  RUN_END e;
  e.cells = b.node_count;
  e.steps = b.iteration;
  e.time = b.current_time;
  e.volume_start = volume_start;
  // The depth of a macro cell is taken as its volume spread over the cell; a cell without
  // an open area (inside a building, out of a cut domain) is never wet.
  const double cell_area = b.dx * b.dy;
  for (int32_t k = 1; k <= b.node_count; ++k) {
    const NODE_2D_PURE_WATER* node = b.block_nodes(k);
    const double value = node->values().previous(unknown_depth);
    const bool macro = dynamic_cast<const NODE_2D_FV_MACRO*>(node) != nullptr;
    if (!macro && !node->used) continue;
    const double h = macro ? value / cell_area : value;
    if (h >= picture_dry_depth) ++e.wet_cells;
    e.max_depth = std::max(e.max_depth, h);
  }
  e.volume_end = block_volume(b);
  const auto& flows = b.volume_flows;
  e.balance_counted = flows.counted ? 1 : 0;
  e.volume_in = flows.boundary_in + flows.source_in;
  e.volume_out = flows.boundary_out + flows.source_out;
  return e;
}

// The child's side: runs the folder and hands the end of the run over on `out`. Its status:
// 0, or the stop's status (the stop has printed its message).
int run_child(const std::string& folder, int32_t block_type, int32_t model_code, int out) {
  RUN_END end;
  try {
    // The start volume is the block's first state: the initial depths as its cells took them,
    // whatever the grid of the depth file.
    const std::unique_ptr<BLOCKS_2D_FV_PW> block =
        initialise_simulation_folder(folder, generic_name, block_type, model_code);
    const double volume_start = block_volume(*block);
    block->compute_model();
    block->close_results();
    block->close_simulation_logs();
    end = run_end_of(*block, volume_start);
    block->deallocate_mesh_2d_fv();
  } catch (const ProcessStop& s) {
    return s.status();
  }
  const std::string text =
      std::to_string(end.cells) + " " + std::to_string(end.steps) + " " +
      format_scientific_17(end.time) + " " + format_scientific_17(end.volume_start) + " " +
      format_scientific_17(end.volume_end) + " " + std::to_string(end.wet_cells) + " " +
      format_scientific_17(end.max_depth) + " " + std::to_string(end.balance_counted) + " " +
      format_scientific_17(end.volume_in) + " " + format_scientific_17(end.volume_out) + "\n";
  return write(out, text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1;
}

bool parse_run_end(const std::string& text, RUN_END& e) {
  return std::sscanf(text.c_str(), "%d %d %lf %lf %lf %d %lf %d %lf %lf", &e.cells, &e.steps,
                     &e.time, &e.volume_start, &e.volume_end, &e.wet_cells, &e.max_depth,
                     &e.balance_counted, &e.volume_in, &e.volume_out) == 10;
}

double end_time_of(const std::string& folder) {
  return simulated_time_of(folder + generic_name + ".param", 10.0);  // the block's default: 10 s
}

std::string seconds(double s, int decimals) { return clean_text(format_fixed(s, 16, decimals)); }

// The last stored step of the set being written: its time and step number, and the count of
// stored steps; false while none is stored.
bool last_stored(const RESULT_READER& reader, const std::string& folder, double& time,
                 int32_t& step, int32_t& count) {
  reader.open(folder);
  const int32_t n = reader.getnbresults();
  count = std::max(n, 0);
  if (n < 1) return false;
  std::vector<float> times(size_t(n), 0.0f);
  std::vector<int32_t> steps(size_t(n), 0);
  reader.get_times_steps(times.data(), steps.data(), n);
  time = times.back();
  step = steps.back();
  return true;
}

// The progress of the run. On a terminal one line is redrawn in place as the run goes on;
// to a file or a pipe it is one line per stored step, so that a log holds each state once.
struct PROGRESS {
  PROGRESS_BAR bar;
  double end_time = 0.0;
  bool terminal = isatty(STDOUT_FILENO) != 0;
  int32_t shown_step = -1;  // the step of the last line written to a file or a pipe
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  double wall() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // The bar runs over the whole seconds of the simulated time; the line goes on with the
  // time, the step number and the wall time. True when the line is left open on a terminal.
  bool show(double time, int32_t step) {
    const std::string rest = " s of " + seconds(end_time, 1) + " s simulated, step " +
                             std::to_string(step) + ", " + seconds(wall(), 1) + " s";
    if (terminal) {
      bar.draw_progress_bar(int32_t(std::floor(time)));
      write_text(rest + "      ");
      return true;
    }
    if (step != shown_step) {
      write_line(bar.progress_bar_text(int32_t(std::floor(time))) + rest);
      shown_step = step;
    }
    return false;
  }
  // The last state, its line closed.
  void finish(double time, int32_t step) {
    if (show(time, step)) write_line("");
  }
};

void print_summary(const RUN_END& e, double wall) {
  summary_row("cells", format_integer(e.cells, 14), "");
  summary_row("steps", format_integer(e.steps, 14), "");
  summary_row("simulated time", format_fixed(e.time, 14, 3), " s");
  summary_row("wall time", format_fixed(wall, 14, 3), " s");
  summary_row("cell updates per second",
              format_exponent(wall > 0.0 ? double(e.cells) * e.steps / wall : 0.0, 14, 3), "");
  if (e.balance_counted != 0) {
    summary_volume_balance(e.volume_in, e.volume_out, e.volume_start, e.volume_end);
  } else {
    // A block that does not count its boundaries' water: only the change of what it holds,
    // said to be no balance, so that water gone through an open end does not read as lost.
    const double relative =
        e.volume_start != 0.0 ? (e.volume_end - e.volume_start) / e.volume_start : 0.0;
    summary_row("volume at start", format_fixed(e.volume_start, 14, 3), " m3");
    summary_row("volume at end", format_fixed(e.volume_end, 14, 3), " m3");
    summary_row("relative change", format_exponent(relative, 14, 3), "");
    write_line(" (the block does not count the water through its boundaries and sources: the"
               " change is no balance)");
  }
  summary_row("wet cells", format_integer(e.wet_cells, 14), "");
  summary_row("maximum depth", format_fixed(e.max_depth, 14, 3), " m");
}

// The depth pictures and maps an earlier run left in `out`.
void remove_earlier_pictures(const std::string& out) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(out), ec)) {
    const std::string name = entry.path().filename().string();
    const std::string extension = entry.path().extension().string();
    if ((name.rfind("depth_", 0) == 0 && extension == ".png") ||
        (name.rfind("map_", 0) == 0 && (extension == ".png" || extension == ".dat"))) {
      fs::remove(entry.path(), ec);
    }
  }
}

// The computed cells of the folder's mask, x fastest; empty when the mask is not of the
// block's size.
std::vector<bool> computed_cells(const std::string& folder, int32_t nx, int32_t ny) {
  NOLT_REAL_2D mask;
  mask.read_array(folder + generic_name + ".nap");
  if (mask.nbx != nx || mask.nby != ny) return {};
  std::vector<bool> computed(size_t(nx) * size_t(ny));
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) {
      computed[size_t(j - 1) * size_t(nx) + size_t(i - 1)] = mask.values(i, j) > 0.0f;
    }
  }
  return computed;
}

// The study's name: the last name of its folder.
std::string study_name(const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path p = fs::absolute(fs::path(folder)).lexically_normal();
  const std::string name =
      p.has_filename() ? p.filename().string() : p.parent_path().filename().string();
  return name.empty() ? folder : name;
}

// The pictures of the first, middle and last stored steps, and their gnuplot maps (of every
// stored step with `all_maps`); their names on the console.
void write_pictures(const RESULT_READER& reader, const std::string& folder, bool all_maps) {
  reader.open(folder);
  const int32_t n = reader.getnbresults();
  int32_t nx = 0, ny = 0;
  reader.getsizes(&nx, &ny, 1);
  if (n < 1 || nx < 1 || ny < 1) {
    write_line(" No stored step to draw in " + folder);
    return;
  }
  std::vector<float> times(size_t(n), 0.0f);
  std::vector<int32_t> steps(size_t(n), 0);
  reader.get_times_steps(times.data(), steps.data(), n);
  std::string out = folder + "out";
  if (make_folder_tree(out, true) < 0) stop("The folder " + out + " cannot be made");
  remove_earlier_pictures(out);
  std::vector<int32_t> drawn = {1, (n + 1) / 2, n};
  drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
  const size_t cells = size_t(nx) * size_t(ny);
  std::vector<float> h(cells), qx(cells), qy(cells);
  // The palette's own lines ("Update palette", ...) go to the pictures' log.
  std::string palette_log;
  for (const int32_t s : drawn) {
    reader.getresults(s, nx, ny, h.data(), qx.data(), qy.data(), 1);
    const std::string picture = join_path(out, "depth_" + std::to_string(s) + ".png");
    {
      ConsoleCapture palette_lines;
      write_depth_picture(picture, h, nx, ny, picture_scale);
      palette_log += picture + "\n" + palette_lines.text();
    }
    write_line(" " + picture + "  (stored step " + std::to_string(s) +
               ", t = " + stored_time_text(times[size_t(s - 1)]) + " s)");
  }
  const std::string log = join_path(out, "pictures.log");
  if (!write_whole_file(log, palette_log)) stop("Error writing file: " + log);

  // The same steps as maps by gnuplot, or every stored step.
  int32_t header_nx = 0, header_ny = 0;
  double dx = 1.0, dy = 1.0, ox = 0.0, oy = 0.0, tx = 0.0, ty = 0.0;
  reader.header_block(&header_nx, &header_ny, &dx, &dy, &ox, &oy, &tx, &ty, 1);
  const MAP_GRID grid{nx, ny, dx, dy, ox + tx, oy + ty};
  std::vector<int32_t> mapped = drawn;
  if (all_maps) {
    mapped.clear();
    for (int32_t s = 1; s <= n; ++s) mapped.push_back(s);
  }
  std::vector<MAP_STEP> maps_of_steps;
  for (const int32_t s : mapped) {
    reader.getresults(s, nx, ny, h.data(), qx.data(), qy.data(), 1);
    maps_of_steps.push_back(MAP_STEP{s, times[size_t(s - 1)], h});
  }
  const std::vector<std::string> maps = write_depth_maps(
      out, study_name(folder), grid, computed_cells(folder, nx, ny), maps_of_steps, n);
  if (maps.empty()) return;
  const std::string script = " (" + join_path(out, "depth_maps.gp") + ")";
  if (all_maps) {
    write_line(" " + std::to_string(maps.size()) + " depth maps by gnuplot: " +
               join_path(out, "map_<stored step>.png") + script);
  } else {
    std::string names;
    for (const std::string& m : maps) {
      names += (names.empty() ? "" : ", ") + join_path(out, std::filesystem::path(m).filename().string());
    }
    write_line(" " + std::to_string(maps.size()) + " depth maps by gnuplot: " + names + script);
    write_line(" (every stored step: run_folder --all-maps " + folder + ")");
  }
}

// The run's process, while it runs: a signal that ends this program ends the run first.
volatile sig_atomic_t run_process = 0;

extern "C" void end_run_then_leave(int signal_number) {
  if (run_process > 0) kill(pid_t(run_process), SIGTERM);
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

constexpr const char* usage =
    "usage: run_folder [--all-maps] FOLDER [BLOCK_TYPE [MODEL_CODE]]\n"
    "  runs the 2D simulation FOLDER/simul, then draws FOLDER/out/depth_<step>.png and the\n"
    "  gnuplot maps FOLDER/out/map_<step>.png of the first, middle and last stored steps\n"
    "  (of every stored step with --all-maps); BLOCK_TYPE 3 (pure water) or 4 (wetting and\n"
    "  drying, the default), MODEL_CODE 20 by default";

// A whole decimal integer, nothing else.
bool read_integer_argument(const char* text, int32_t& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// The run's console lines, passed on as they come; the progress line is ended before them.
struct CHILD_CONSOLE {
  int descriptor = -1;
  bool* progress_line_open = nullptr;

  // What the run has written so far; with `until_end`, everything up to the end of the pipe
  // (waiting two seconds at most for a program the run left behind to close it).
  void pass_on(bool until_end) {
    char buffer[4096];
    int32_t waits = until_end ? 200 : 0;
    for (;;) {
      const ssize_t n = read(descriptor, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waits-- > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      if (n <= 0) return;
      if (*progress_line_open) {
        write_line("");
        *progress_line_open = false;
      }
      std::fwrite(buffer, 1, size_t(n), stdout);
      std::fflush(stdout);
    }
  }
};

int run(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "-h" || a == "--help") {
      write_line(usage);
      return 0;
    }
  }
  bool all_maps = false;
  std::vector<const char*> positional;
  for (int k = 1; k < argc; ++k) {
    if (std::string(argv[k]) == "--all-maps") {
      all_maps = true;
    } else {
      positional.push_back(argv[k]);
    }
  }
  const size_t given = positional.size();
  int32_t block_type = block_type_wet_and_dry;
  int32_t model_code = 20;
  if (given < 1 || given > 3 || positional[0][0] == '-' ||
      (given > 1 && !read_integer_argument(positional[1], block_type)) ||
      (given > 2 && !read_integer_argument(positional[2], model_code))) {
    write_line(usage);
    return 2;
  }
  const std::string folder = join_path(positional[0], "");
  // A folder that is not there is told as such, before the run names the log it cannot open.
  std::error_code folder_error;
  if (!std::filesystem::is_directory(folder, folder_error)) {
    write_line(" The simulation folder " + folder + " does not exist");
    return 1;
  }
  // A host that runs unattended: a stop ends the program without waiting for a line.
  set_pause_enabled(false);
  RESULT_READER reader;
  if (!reader.load(NOLT_TOOLS_LIBRARY)) return 2;

  write_line(" Running " + folder + generic_name + " (block type " + std::to_string(block_type) +
             ", model code " + std::to_string(model_code) + ")");
  PROGRESS progress;
  progress.end_time = end_time_of(folder);
  // The bar counts the whole seconds done, 1 to the end time: none is done at the start.
  progress.bar.init_progress_bar(1, int32_t(std::floor(progress.end_time)), 1.0);

  int pipe_ends[2];
  int console_ends[2];
  if (pipe(pipe_ends) != 0 || pipe(console_ends) != 0) stop("No pipe for the run");
  // The set an earlier run left in the folder, before this run replaces it.
  double time = 0.0;
  int32_t step = 0;
  int32_t count = 0;
  const bool earlier_set = last_stored(reader, folder, time, step, count);
  const int32_t earlier_count = count;
  const int32_t earlier_step = step;
  std::fflush(stdout);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) stop("The run cannot be started");
  if (child == 0) {
    // The run ends with this program, however it ends (a KILL included): it is told by the
    // system, and a program already gone before the request is seen at once.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(1);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) std::signal(s, SIG_DFL);
    close(pipe_ends[0]);
    close(console_ends[0]);
    dup2(console_ends[1], STDOUT_FILENO);
    close(console_ends[1]);
    const int status = run_child(folder, block_type, model_code, pipe_ends[1]);
    std::fflush(stdout);
    _exit(status);
  }
  run_process = child;
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) std::signal(s, end_run_then_leave);
  close(pipe_ends[1]);
  close(console_ends[1]);
  fcntl(console_ends[0], F_SETFL, fcntl(console_ends[0], F_GETFL) | O_NONBLOCK);
  bool line_open = false;
  CHILD_CONSOLE console{console_ends[0], &line_open};

  // A set left by an earlier run shows nothing until this run has replaced it: until a count
  // of steps or a last step other than the old set's, or a first step, is read. Without an
  // earlier set whatever is stored is this run's (a fast run may have stored several steps by
  // the first look).
  int status = 0;
  bool replaced = !earlier_set;
  while (waitpid(child, &status, WNOHANG) == 0) {
    console.pass_on(false);
    if (last_stored(reader, folder, time, step, count)) {
      if (step == 0 || count != earlier_count || step != earlier_step) replaced = true;
      if (replaced) line_open = progress.show(time, step);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  run_process = 0;
  console.pass_on(true);
  close(console_ends[0]);
  const double wall = progress.wall();
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, size_t(n));
  close(pipe_ends[0]);
  RUN_END end;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !parse_run_end(text, end)) {
    if (line_open) write_line("");
    if (WIFSIGNALED(status))
      write_line(" The run ended on signal " + std::to_string(WTERMSIG(status)));
    return WIFEXITED(status) && WEXITSTATUS(status) != 0 ? WEXITSTATUS(status) : 1;
  }
  progress.finish(end.time, end.steps);
  print_summary(end, wall);
  write_pictures(reader, folder, all_maps);
  return 0;
}

}  // namespace
}  // namespace nolt

int main(int argc, char** argv) {
  return nolt::host_status([&] { return nolt::run(argc, argv); });
}
