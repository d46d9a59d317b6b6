#include "numerics/plotting/gnuplot.hpp"

#include <dlfcn.h>

#include <cerrno>
#include <filesystem>
#include <mutex>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/whole_file.hpp"
#include "core/process/run_command.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

// Field widths of the object's fixed texts.
constexpr size_t label_width = 100;
constexpr size_t options_width = 10000;
constexpr size_t message_width = 80;
constexpr size_t name_width = 255;
constexpr size_t extension_width = 6;

// Terminal constants: font, and window or picture size in pixels (width, height).
constexpr std::string_view terminal_font = "Arial,10";
constexpr std::string_view terminal_size = "1024,768";

std::string range_text(double minimum, double maximum) {
  // The bounds as the data lines write them: a three-digit exponent keeps its letter, or
  // gnuplot would read "1.0000000000000000+300" as a sum.
  return remove_blanks("[" + std::string(trim_trailing_blanks(gpf_free_double(minimum))) + ":" +
                       std::string(trim_trailing_blanks(gpf_free_double(maximum))) + "]");
}

struct GnuplotSettings {
  std::mutex mutex;
  std::string program = "gnuplot";
  std::string palette;
  bool palette_set = false;
};

GnuplotSettings& settings() {
  static GnuplotSettings s;
  return s;
}

// share/blue_to_red.plt beside the folder of the library (or program) holding this code;
// the bare name when no such file is there.
std::string default_palette_script_path() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&default_palette_script_path), &info) != 0 &&
      info.dli_fname != nullptr) {
    std::error_code ec;
    const std::filesystem::path module = std::filesystem::absolute(info.dli_fname, ec);
    if (!ec) {
      const std::filesystem::path candidate =
          module.parent_path().parent_path() / "share" / "blue_to_red.plt";
      if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
    }
  }
  return "blue_to_red.plt";
}

}  // namespace

std::string gnuplot_program() {
  GnuplotSettings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.program;
}

void set_gnuplot_program(std::string program) {
  GnuplotSettings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.program = std::move(program);
}

std::string palette_script_path() {
  GnuplotSettings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.palette_set) {
    s.palette = default_palette_script_path();
    s.palette_set = true;
  }
  return s.palette;
}

void set_palette_script_path(std::string path) {
  GnuplotSettings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.palette = std::move(path);
  s.palette_set = true;
}

std::string gnuplot_quoted_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      // gnuplot runs backquoted text as a command even inside double quotes
      case '`':
        out += "\\`";
        break;
      case '\n':
      case '\r':
        out += ' ';
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string gnuplot_quoted_file_name(std::string_view name) {
  return "\"" + gnuplot_quoted_text(as_command_argument_path(std::string(name))) + "\"";
}

// ---- settings ----------------------------------------------------------------------------

void GPF::set_plot_options(std::string_view text) {
  std::string joined =
      std::string(trim_trailing_blanks(options)) + ";" + std::string(trim_trailing_blanks(text));
  if (joined.size() > options_width) {
    write_list() << "ogpf warning: the length of options exceeds than the set value :"
                 << static_cast<int32_t>(options_width);
    write_list() << "options is truncated to " << static_cast<int32_t>(options_width);
    joined.resize(options_width);
  }
  options = trim_trailing_blanks(joined);
  has_options = true;
}

void GPF::set_plot_title(std::string_view text) {
  plot_title = gpf_fitted(text, label_width);
  has_title = true;
}

void GPF::set_x_label(std::string_view text) {
  x_label = gpf_fitted(text, label_width);
  has_x_label = true;
}

void GPF::set_y_label(std::string_view text) {
  y_label = gpf_fitted(text, label_width);
  has_y_label = true;
}

void GPF::set_z_label(std::string_view text) {
  z_label = gpf_fitted(text, label_width);
  has_z_label = true;
}

void GPF::set_x_format(std::string_view text) {
  x_format = gpf_fitted(text, label_width);
  has_x_format = true;
}

void GPF::set_y_format(std::string_view text) {
  y_format = gpf_fitted(text, label_width);
  has_y_format = true;
}

void GPF::set_z_format(std::string_view text) {
  z_format = gpf_fitted(text, label_width);
  has_z_format = true;
}

void GPF::set_x_range(double minimum, double maximum) {
  has_x_range = true;
  x_range = gpf_fitted(range_text(minimum, maximum), label_width);
}

void GPF::set_y_range(double minimum, double maximum) {
  has_y_range = true;
  y_range = gpf_fitted(range_text(minimum, maximum), label_width);
}

void GPF::set_z_range(double minimum, double maximum) {
  has_z_range = true;
  z_range = gpf_fitted(range_text(minimum, maximum), label_width);
}

void GPF::set_script_file_name(std::string_view name, std::optional<bool> run) {
  script_file_name = gpf_fitted(concatenate_texts(name, ".plt"), name_width);
  output_file_name = gpf_fitted(concatenate_texts(name, output_extension), name_width);
  run_gnuplot = run.value_or(false);
}

void GPF::make_unique_script_name(std::optional<int32_t> number) {
  reset_plot_settings();
  int32_t n = 1;
  if (number) {
    n = *number;
  } else {
    while (file_exists("gnuplot_" + gpf_free_integer(n) + ".plt")) ++n;
  }
  script_file_name = remove_blanks("gnuplot_" + gpf_free_integer(n) + ".plt");
  script_number = n;
  if (!used_script_numbers.values.is_allocated()) used_script_numbers.init_list_of_integer(50);
  used_script_numbers.add_to_list_of_integer(n);
}

void GPF::reset_plot_settings() {
  plot_title.clear();
  x_label.clear();
  y_label.clear();
  z_label.clear();
  x_format.clear();
  y_format.clear();
  z_format.clear();
  x_range.clear();
  y_range.clear();
  z_range.clear();
  options.clear();
  script_file_name = std::string(gpf_default_script_name);
  script_number = 0;
  run_gnuplot = true;
  persist = false;
  has_title = has_x_label = has_y_label = has_z_label = false;
  has_x_format = has_y_format = has_z_format = false;
  has_x_range = has_y_range = has_z_range = false;
  has_options = false;
  has_output = false;
}

void GPF::set_persist(std::string_view text) {
  persist = trim_trailing_blanks(to_lower_text(text)) == "on";
}

void GPF::set_output_extension(std::string_view extension) {
  has_output = true;
  output_extension = std::string(extension.substr(0, std::min(extension.size(), extension_width)));
  output_file_name = gpf_fitted(
      gpf_script_stem(script_file_name) + std::string(trim_trailing_blanks(output_extension)),
      name_width);
}

// ---- the script --------------------------------------------------------------------------

void GPF::write_preset_options(std::ostream& file) const {
  file << "reset\n";
  const std::string extension(trim_trailing_blanks(output_extension));
  const std::string output_line =
      "set output " + gnuplot_quoted_file_name(trim_trailing_blanks(output_file_name));
  if (!has_output) {
    file << "set term wxt font \"" << terminal_font << "\" size " << terminal_size << '\n';
  } else if (extension == ".eps") {
    file << "set term postscript eps enhanced font \"" << terminal_font << "\" color\n";
    file << output_line << '\n';
  } else if (extension == ".png") {
    file << "set term png font \"" << terminal_font << "\" size " << terminal_size << '\n';
    file << output_line << '\n';
  }
  file << "set style data linespoints\n";
  if (has_options) split_at_semicolon(trim_trailing_blanks(options), file);
  if (plot_scale == "semilogx") {
    file << "set logscale  x\n";
  } else if (plot_scale == "semilogy") {
    file << "set logscale  y\n";
  } else if (plot_scale == "loglog") {
    file << "set logscale  xy\n";
  }
  // Titles and labels are written as quoted strings, escaped so that a quote, a backslash or
  // a backquote in them is drawn as written and never run as a command; formats and ranges
  // as they stand.
  const auto quoted_line = [&](bool given, const char* command, const std::string& text) {
    if (given)
      file << command << " \"" << gnuplot_quoted_text(trim_trailing_blanks(text)) << "\"\n";
  };
  const auto plain_line = [&](bool given, const char* command, const std::string& text) {
    if (given) file << command << ' ' << trim_trailing_blanks(text) << '\n';
  };
  quoted_line(has_title, "set title ", plot_title);
  quoted_line(has_x_label, "set xlabel", x_label);
  quoted_line(has_y_label, "set ylabel", y_label);
  quoted_line(has_z_label, "set zlabel", z_label);
  plain_line(has_x_format, "set format x", x_format);
  plain_line(has_y_format, "set format y", y_format);
  plain_line(has_z_format, "set format z", z_format);
  plain_line(has_x_range, "set xrange", x_range);
  plain_line(has_y_range, "set yrange", y_range);
  plain_line(has_z_range, "set zrange", z_range);
}

bool GPF::open_script(WholeFileStream& file) {
  errno = 0;
  // The script is written under a temporary name: a target that cannot be replaced (a folder
  // of the script's name) stops when the script is committed, naming it, as every whole-file
  // writer of the system does, and the folder is kept.
  if (file.open(trim_trailing_blanks(script_file_name))) {
    open_status = 0;
    return true;
  }
  open_status = errno != 0 ? errno : 1;
  message = gpf_fitted("gpf error: cannot open file for output", message_width);
  write_list() << message;
  return false;
}

void GPF::finish_plot_script(WholeFileStream& file, bool announce_interactive) {
  if (persist && run_gnuplot) {
    // gnuplot stays open in its window: no "q" line.
    file.close();
    if (announce_interactive) {
      write_line("");
      write_line("This is gnuplot interactive mode!");
      write_line("Type q and press enter to exit");
      write_line("");
    }
  } else {
    file << "q\n";
    file.close();
  }
  if (!run_gnuplot) {
    // Write-only acts once.
    run_gnuplot = true;
    script_file_name = std::string(gpf_default_script_name);
    return;
  }
  launch_gnuplot(trim_trailing_blanks(script_file_name), persist);
}

void GPF::run_script_text(std::string_view script) {
  WholeFileStream file;
  if (!open_script(file)) return;
  split_at_semicolon(script, file);
  finish_plot_script(file, false);
}

void launch_gnuplot(std::string_view script_name, bool persist) {
  const std::string script = as_command_argument_path(std::string(script_name));
  // The exit status is not examined: a missing or failing gnuplot is not detected.
  if (persist) {
    run_command(gnuplot_program(), {"-persist", script}, false);
  } else {
    run_command(gnuplot_program(), {script}, true);
  }
}

void report_gpf_failure(std::string_view action) {
  write_list() << action << " failed";
  write_list() << "Error in gpf ";
  stop("See gpf GUI Module....   ");
}

}  // namespace nolt
