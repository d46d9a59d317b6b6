#include "network/output/network_results.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/files/paths.hpp"
#include "core/files/units.hpp"
#include "core/files/whole_file.hpp"
#include "numerics/plotting/gnuplot.hpp"

namespace nolt {
namespace {

// The result files of a run. Their lines are kept in memory and appended to the files in
// batches, a file open only while its lines go in, so that a network of any size holds one
// result file open at a time (a process may hold about a thousand).
struct RESULT_FILE {
  std::string path;
  std::string lines;     // lines not yet in the file
  bool created = false;  // rewritten from its start by this run
};

// Files of one element: chamber or water file, air file; a file's position + 1, 0 none.
struct ELEMENT_FILES {
  const void* element = nullptr;
  int32_t water = 0, air = 0;
  bool closed = false;
};

struct RESULT_FILES {
  std::vector<RESULT_FILE> files;
  // The elements in the order the writer visits them, with their positions by element. Each
  // pass visits them in that order, so that the next element is found without a search.
  std::vector<ELEMENT_FILES> elements;
  std::unordered_map<const void*, size_t> positions;
  size_t next = 0;
  size_t open_elements = 0;
  std::unordered_set<std::string> paths;
  size_t pending = 0;  // bytes of lines not yet in their files
};

RESULT_FILES& result_files() {
  static RESULT_FILES files;
  return files;
}

// Lines held before they are appended: a few tens of megabytes, a few writes a file in a run
// (a network of 10^4 junctions holds some 50 MB over 24 periods).
constexpr size_t pending_limit = size_t(64) << 20;

// The files of an element still open; none for an element that has no files.
ELEMENT_FILES* files_of(const void* element) {
  RESULT_FILES& r = result_files();
  size_t k = r.next;
  if (k >= r.elements.size() || r.elements[k].element != element) {
    const auto it = r.positions.find(element);
    if (it == r.positions.end()) return nullptr;
    k = it->second;
  }
  r.next = k + 1;
  return r.elements[k].closed ? nullptr : &r.elements[k];
}

const ELEMENT_FILES& add_element(const void* element, int32_t water, int32_t air) {
  RESULT_FILES& r = result_files();
  r.positions[element] = r.elements.size();
  r.elements.push_back(ELEMENT_FILES{element, water, air, false});
  ++r.open_elements;
  return r.elements.back();
}

std::string number(double v) { return format_exponent(v, 13, 5); }

// The time column: every line of a pass carries the same time, formatted once for them all.
const std::string& time_number(double time) {
  thread_local bool formatted = false;
  thread_local double last = 0.0;
  thread_local std::string text;
  if (!formatted || std::memcmp(&last, &time, sizeof time) != 0) {
    text = number(time);
    last = time;
    formatted = true;
  }
  return text;
}

// Appends the number's field and a tab.
void add_column(std::string& line, double v) {
  line += number(v);
  line += '\t';
}

// The period kept within a series of `size` values: a run step by step keeps one.
int32_t within(int32_t period, int64_t size) {
  return static_cast<int32_t>(std::clamp<int64_t>(period, 1, std::max<int64_t>(size, 1)));
}

// Output folder and generic name: the files' folder and the name part the scripts refer to.
// The output path already joins the folder to the generic name, so the folder is put before
// the name once: naming the folder a second time would point the files at a folder inside
// itself that does not exist.
struct RESULT_NAMES {
  std::string folder;
  std::string generic;
};

RESULT_NAMES result_names(const NETWORK_BERNOULLI& net) {
  return {get_folder_of_path(net.output_path), get_file_name_of_path(net.output_path)};
}

// The file of `path` for the element; 0 with a WARNING when another element or another
// part of the process holds that file.
int32_t open_result_file(const std::string& path, const std::string& owner) {
  RESULT_FILES& r = result_files();
  if (r.paths.count(path) > 0 || file_is_open(path)) {
    write_list() << "WARNING: " + owner + " has the file " + path +
                        " of another element; it writes no results";
    return 0;
  }
  r.paths.insert(path);
  r.files.push_back(RESULT_FILE{path, std::string(), false});
  return static_cast<int32_t>(r.files.size());
}

void write_line(int32_t file, const std::string& line) {
  if (file <= 0) return;
  RESULT_FILES& r = result_files();
  RESULT_FILE& f = r.files[size_t(file - 1)];
  f.lines += line;
  f.lines += '\n';
  r.pending += line.size() + 1;
}

// The file's held lines appended to it (the first time, the file is rewritten from its start).
void flush_result_file(RESULT_FILE& f) {
  if (f.created && f.lines.empty()) return;
  std::FILE* s = open_file(f.path, f.created ? "a" : "w");
  if (!s) stop("Error opening file: " + f.path);
  const bool written = std::fwrite(f.lines.data(), 1, f.lines.size(), s) == f.lines.size();
  if (std::fclose(s) != 0 || !written) stop("Error writing file: " + f.path);
  f.created = true;
  f.lines.clear();
}

void flush_result_files() {
  RESULT_FILES& r = result_files();
  for (RESULT_FILE& f : r.files) flush_result_file(f);
  r.pending = 0;
}

// The file's last lines written; nothing more is held for it.
void close_result_file(int32_t file) {
  if (file <= 0) return;
  RESULT_FILE& f = result_files().files[size_t(file - 1)];
  flush_result_file(f);
  f.lines.shrink_to_fit();
}

// The script's records; the terminal line follows the output extension.
void write_script(const std::string& folder, const std::string& base, const std::string& suffix,
                  const std::string& plot) {
  const std::string script = folder + base + suffix + ".plt";
  std::string text = "reset\n";
  if (network_script_output_extension() == ".png") {
    text += "set term png font \"Arial,10\" size 480,360\n";
    text += "set output " + gnuplot_quoted_file_name(base + suffix + ".png") + "\n";
  } else {
    text += "set term wxt font \"Arial,10\" size 480,360\n";
  }
  text += "set style data linespoints\n" + plot + "pause -1 \"Press a key to continue...\"\nq\n";
  if (!write_whole_file(script, text)) stop("Error writing file: " + script);
}

bool is_plain_pipe(const PIPE& link) { return typeid(link) == typeid(PIPE); }

template <class F>
void each_link(NETWORK_BERNOULLI& net, const F& f) {
  for (VALVE& v : net.valves) f(v);
  for (PIPE& p : net.pipes) {
    if (is_plain_pipe(p)) f(p);
  }
}

void write_chamber_line(NETWORK_BERNOULLI& net, const CHAMBER& c, const ELEMENT_FILES& f) {
  write_line(f.water, chamber_result_line(c, net.current_time, net.current_step_index));
}

void write_link_lines(NETWORK_BERNOULLI& net, const PIPE& l, const ELEMENT_FILES& f) {
  write_line(f.air, pipe_result_line(l, net.current_time, true, net.current_step_index));
  write_line(f.water, pipe_result_line(l, net.current_time, false, net.current_step_index));
}

// The element's last line through `last_line`, its files closed and no longer open; its water
// (or chamber) file, 0 when it got none, -1 when it has no files open.
template <class L>
int32_t close_element_files(const void* element, const L& last_line) {
  ELEMENT_FILES* f = files_of(element);
  if (f == nullptr) return -1;
  const int32_t water = f->water, air = f->air;
  last_line(*f);
  close_result_file(water);
  close_result_file(air);
  f->closed = true;
  --result_files().open_elements;
  return water;
}

}  // namespace

std::string& network_script_output_extension() {
  static std::string extension;
  return extension;
}

std::string chamber_result_line(const CHAMBER& c, double time, int32_t period) {
  // The run keeps the state of each period of its horizon in its own position of the series:
  // a line gives the period under way, every column of the same one (the air pressure head
  // too), so that a run over several periods does not repeat the first period's state.
  const int32_t s = within(period, c.volume.size());
  std::string line;
  line.reserve(8 * 14);
  line += time_number(time);
  line += '\t';
  add_column(line, c.height(s));
  add_column(line, c.head(s) - network_atmospheric_head);
  add_column(line, c.level(s));
  add_column(line, c.volume(s));
  if (!c.has_air_cushion) return line;
  FLUID_PROPERTIES water;
  if (c.network) water = c.network->fluid;
  add_column(line,
             c.get_chamber_air_pressure_head(water, within(period, c.air_pressure.size())));
  add_column(line, c.air_volume(within(period, c.air_volume.size())));
  line += number(c.air_mass(within(period, c.air_mass.size())));
  return line;
}

std::string pipe_result_line(const PIPE& link, double time, bool air, int32_t period) {
  const double q =
      link.carries_air == air ? link.discharge(within(period, link.discharge.size())) : 0.0;
  std::string line;
  line.reserve(2 * 14);
  line += time_number(time);
  line += '\t';
  line += number(q);
  return line;
}

void open_chamber_result_file(NETWORK_BERNOULLI& net, int32_t k, const std::string& base) {
  CHAMBER& c = net.chamber(k);
  const std::string n = std::to_string(c.unknown_number);
  const int32_t unit =
      open_result_file(base + "chamber_" + n + ".txt", "chamber " + std::to_string(k));
  write_chamber_line(net, c, add_element(&c, unit, 0));
}

void open_pipe_result_file(NETWORK_BERNOULLI& net, PIPE& link, const std::string& base,
                           const std::string& owner) {
  const std::string n = std::to_string(link.unknown_number);
  const int32_t water = open_result_file(base + "pipe_" + n + ".txt", owner);
  const int32_t air = water > 0 ? open_result_file(base + "pipe_" + n + "_air.txt", owner) : 0;
  write_link_lines(net, link, add_element(&link, water, air));
}

void open_pipe_result_files(NETWORK_BERNOULLI& net) {
  // What a run stopped on its way left behind is dropped.
  result_files() = RESULT_FILES();
  const RESULT_NAMES names = result_names(net);
  const std::string base = names.folder + names.generic;
  for (int32_t k = 1; k <= net.chamber_count; ++k) open_chamber_result_file(net, k, base);
  int32_t valve = 0, pipe = 0;
  each_link(net, [&](PIPE& l) {
    const bool is_valve = typeid(l) == typeid(VALVE);
    const std::string owner =
        is_valve ? "valve " + std::to_string(++valve) : "pipe " + std::to_string(++pipe);
    open_pipe_result_file(net, l, base, owner);
  });
  // The first file made at once with its first line: a folder that cannot take the files
  // stops the run at its start. The others are made when their lines are first written.
  if (!result_files().files.empty()) flush_result_file(result_files().files.front());
}

void write_held_network_results() noexcept {
  RESULT_FILES& r = result_files();
  for (RESULT_FILE& f : r.files) {
    if (f.created && f.lines.empty()) continue;
    if (std::FILE* s = open_file(f.path, f.created ? "a" : "w")) {
      std::fwrite(f.lines.data(), 1, f.lines.size(), s);
      std::fclose(s);
    }
  }
  r = RESULT_FILES();
}

void write_chamber_result_line(NETWORK_BERNOULLI& net, int32_t k) {
  const CHAMBER& c = net.chamber(k);
  if (const ELEMENT_FILES* f = files_of(&c)) write_chamber_line(net, c, *f);
}

void write_pipe_result_line(NETWORK_BERNOULLI& net, PIPE& link) {
  if (const ELEMENT_FILES* f = files_of(&link)) write_link_lines(net, link, *f);
}

void write_network_step_results(NETWORK_BERNOULLI& net) {
  result_files().next = 0;
  for (int32_t k = 1; k <= net.chamber_count; ++k) write_chamber_result_line(net, k);
  each_link(net, [&](PIPE& l) { write_pipe_result_line(net, l); });
  if (result_files().pending > pending_limit) flush_result_files();
}

namespace {
std::string plot_line(const std::string& b, int column, const std::string& title, bool more) {
  // The data file's name comes from the model's generic name: quoted so that a quote or a
  // backquote in it (which gnuplot would run as a command) stays part of the name.
  return "\"" + gnuplot_quoted_text(b + ".txt") + "\" using 1:" + std::to_string(column) +
         " title \"" + title + "\" with lines" + (more ? ", \\" : "") + "\n";
}
}  // namespace

void write_chamber_gnuplot_script(NETWORK_BERNOULLI& net, int32_t k) {
  const RESULT_NAMES names = result_names(net);
  CHAMBER& c = net.chamber(k);
  const int32_t file =
      close_element_files(&c, [&](const ELEMENT_FILES& f) { write_chamber_line(net, c, f); });
  // A chamber that got no file of its own gets no script either.
  if (file <= 0) return;
  const std::string n = std::to_string(c.unknown_number);
  // The base name is used whole, never cut to a text width: it names the result file as that
  // was written, however long the generic name.
  const std::string b = names.generic + "chamber_" + n;
  const std::string t = "chamber " + n;
  write_script(names.folder, b, "",
               "plot " + plot_line(b, 2, t + " heigth", true) +
                   plot_line(b, 3, t + " relative head", true) +
                   plot_line(b, 4, t + " level", true) + plot_line(b, 5, t + " volume", false));
  if (c.has_air_cushion) {
    write_script(names.folder, b, "_air",
                 "plot " + plot_line(b, 6, t + " air pressure", true) +
                     plot_line(b, 7, t + " air volume", true) +
                     plot_line(b, 8, t + " air mass", false));
  }
}

void write_pipe_gnuplot_script(NETWORK_BERNOULLI& net, PIPE& link) {
  const RESULT_NAMES names = result_names(net);
  const int32_t water =
      close_element_files(&link, [&](const ELEMENT_FILES& f) { write_link_lines(net, link, f); });
  if (water <= 0) return;
  const std::string n = std::to_string(link.unknown_number);
  const std::string b = names.generic + "pipe_" + n;
  write_script(names.folder, b, "", "plot " + plot_line(b, 2, "pipe " + n + " discharge", false));
  write_script(names.folder, b + "_air", "",
               "plot " + plot_line(b + "_air", 2, "pipe " + n + " air discharge", false));
}

void write_pipe_gnuplot_scripts(NETWORK_BERNOULLI& net) {
  RESULT_FILES& r = result_files();
  r.next = 0;
  for (int32_t k = 1; k <= net.chamber_count; ++k) write_chamber_gnuplot_script(net, k);
  each_link(net, [&](PIPE& l) { write_pipe_gnuplot_script(net, l); });
  if (r.open_elements == 0) r = RESULT_FILES();
}

}  // namespace nolt
