#include "network/output/network_results.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <typeinfo>
#include <utility>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/paths.hpp"
#include "core/files/units.hpp"
#include "core/files/whole_file.hpp"
#include "numerics/plotting/gnuplot.hpp"

namespace nolt {
namespace {

// The open result files of the elements: water (or chamber) unit and air unit, 0 when none.
std::map<const void*, std::pair<int32_t, int32_t>>& open_units() {
  static std::map<const void*, std::pair<int32_t, int32_t>> units;
  return units;
}

std::string number(double v) { return format_exponent(v, 13, 5); }

// The period kept within a series of `size` values: a run step by step keeps one.
int32_t within(int32_t period, int64_t size) {
  return static_cast<int32_t>(std::clamp<int64_t>(period, 1, std::max<int64_t>(size, 1)));
}

// Output folder and generic name: the files' folder and the name part the scripts refer to.
struct RESULT_NAMES {
  std::string folder;
  std::string generic;
};

RESULT_NAMES result_names(const NETWORK_BERNOULLI& net) {
  return {get_folder_of_path(net.output_path), get_file_name_of_path(net.output_path)};
}

// Opens `path` for the element; 0 with a WARNING when another element holds that file.
int32_t open_result_file(const std::string& path, const std::string& owner) {
  if (file_is_open(path)) {
    write_list() << "WARNING: " + owner + " has the file " + path +
                        " of another element; it writes no results";
    return 0;
  }
  const int32_t unit = get_free_unit();
  if (!open_unit(unit, path, "w")) stop("Error opening file: " + path);
  return unit;
}

void write_line(int32_t unit, const std::string& line) {
  if (unit <= 0) return;
  std::FILE* f = unit_file(unit);
  if (!f) return;
  if (std::fputs(line.c_str(), f) < 0 || std::fputc('\n', f) == EOF) {
    stop("Error writing file: " + unit_file_name(unit));
  }
}

void close_result_file(int32_t unit) {
  if (unit <= 0) return;
  const std::string name = unit_file_name(unit);
  if (close_unit(unit) != 0) stop("Error writing file: " + name);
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

void write_chamber_line(NETWORK_BERNOULLI& net, const CHAMBER& c) {
  const auto it = open_units().find(&c);
  if (it == open_units().end()) return;
  write_line(it->second.first, chamber_result_line(c, net.current_time, net.current_step_index));
}

void write_link_lines(NETWORK_BERNOULLI& net, const PIPE& l) {
  const auto it = open_units().find(&l);
  if (it == open_units().end()) return;
  write_line(it->second.second,
             pipe_result_line(l, net.current_time, true, net.current_step_index));
  write_line(it->second.first,
             pipe_result_line(l, net.current_time, false, net.current_step_index));
}

}  // namespace

std::string& network_script_output_extension() {
  static std::string extension;
  return extension;
}

std::string chamber_result_line(const CHAMBER& c, double time, int32_t period) {
  const int32_t s = within(period, c.volume.size());
  std::string line = number(time) + '\t' + number(c.height(s)) + '\t' +
                     number(c.head(s) - network_atmospheric_head) + '\t' + number(c.level(s)) +
                     '\t' + number(c.volume(s)) + '\t';
  if (!c.has_air_cushion) return line;
  FLUID_PROPERTIES water;
  if (c.network) water = c.network->fluid;
  line += number(c.get_chamber_air_pressure_head(water, within(period, c.air_pressure.size()))) +
          '\t' + number(c.air_volume(within(period, c.air_volume.size()))) + '\t' +
          number(c.air_mass(within(period, c.air_mass.size())));
  return line;
}

std::string pipe_result_line(const PIPE& link, double time, bool air, int32_t period) {
  const double q =
      link.carries_air == air ? link.discharge(within(period, link.discharge.size())) : 0.0;
  return number(time) + '\t' + number(q);
}

void open_pipe_result_files(NETWORK_BERNOULLI& net) {
  const RESULT_NAMES names = result_names(net);
  const std::string base = names.folder + names.generic;
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    CHAMBER& c = net.chamber(k);
    const std::string n = std::to_string(c.unknown_number);
    const int32_t unit =
        open_result_file(base + "chamber_" + n + ".txt", "chamber " + std::to_string(k));
    open_units()[&c] = {unit, 0};
    write_chamber_line(net, c);
  }
  int32_t valve = 0, pipe = 0;
  each_link(net, [&](PIPE& l) {
    const bool is_valve = typeid(l) == typeid(VALVE);
    const std::string owner =
        is_valve ? "valve " + std::to_string(++valve) : "pipe " + std::to_string(++pipe);
    const std::string n = std::to_string(l.unknown_number);
    const int32_t water = open_result_file(base + "pipe_" + n + ".txt", owner);
    const int32_t air = water > 0 ? open_result_file(base + "pipe_" + n + "_air.txt", owner) : 0;
    open_units()[&l] = {water, air};
    write_link_lines(net, l);
  });
}

void write_network_step_results(NETWORK_BERNOULLI& net) {
  for (int32_t k = 1; k <= net.chamber_count; ++k) write_chamber_line(net, net.chamber(k));
  each_link(net, [&](PIPE& l) { write_link_lines(net, l); });
}

void write_pipe_gnuplot_scripts(NETWORK_BERNOULLI& net) {
  const RESULT_NAMES names = result_names(net);
  const auto plot = [](const std::string& b, int column, const std::string& title, bool more) {
    return "\"" + b + ".txt\" using 1:" + std::to_string(column) + " title \"" + title +
           "\" with lines" + (more ? ", \\" : "") + "\n";
  };
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    CHAMBER& c = net.chamber(k);
    const auto it = open_units().find(&c);
    if (it == open_units().end()) continue;
    const int32_t unit = it->second.first;
    write_chamber_line(net, c);
    close_result_file(unit);
    open_units().erase(it);
    // A chamber that got no file of its own gets no script either.
    if (unit <= 0) continue;
    const std::string n = std::to_string(c.unknown_number);
    const std::string b = names.generic + "chamber_" + n;
    const std::string t = "chamber " + n;
    write_script(names.folder, b, "",
                 "plot " + plot(b, 2, t + " heigth", true) +
                     plot(b, 3, t + " relative head", true) + plot(b, 4, t + " level", true) +
                     plot(b, 5, t + " volume", false));
    if (c.has_air_cushion) {
      write_script(names.folder, b, "_air",
                   "plot " + plot(b, 6, t + " air pressure", true) +
                       plot(b, 7, t + " air volume", true) + plot(b, 8, t + " air mass", false));
    }
  }
  each_link(net, [&](PIPE& l) {
    const auto it = open_units().find(&l);
    if (it == open_units().end()) return;
    const auto [water, air] = it->second;
    write_link_lines(net, l);
    close_result_file(water);
    close_result_file(air);
    open_units().erase(it);
    if (water <= 0) return;
    const std::string n = std::to_string(l.unknown_number);
    const std::string b = names.generic + "pipe_" + n;
    write_script(names.folder, b, "", "plot " + plot(b, 2, "pipe " + n + " discharge", false));
    write_script(names.folder, b + "_air", "",
                 "plot " + plot(b + "_air", 2, "pipe " + n + " air discharge", false));
  });
}

}  // namespace nolt
