#pragma once
// The gnuplot plotting object: plot settings, the script and picture names, and the plot
// operations that write one gnuplot script each and run the gnuplot program on it.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "numerics/plotting/gnuplot_utilities.hpp"

namespace nolt {

class WholeFileStream;

// Name of the script file that every reset and every write-only plot restores.
inline constexpr std::string_view gpf_default_script_name = "ogpf_temp_script_file.plt";

// Program started on the scripts ("gnuplot" by default, searched on PATH).
std::string gnuplot_program();
void set_gnuplot_program(std::string program);

// Palette script that every image map loads; by default "blue_to_red.plt" of the share/
// folder installed beside the libraries.
std::string palette_script_path();
void set_palette_script_path(std::string path);

class GPF {
 public:
  // Texts are kept without trailing blanks and cut to their field widths.
  std::string plot_title;
  std::string x_label;
  std::string y_label;
  std::string z_label;
  std::string x_format;
  std::string y_format;
  std::string z_format;
  std::string x_range;
  std::string y_range;
  std::string z_range;
  std::string options;
  bool run_gnuplot = true;
  bool persist = false;
  bool has_title = false;
  bool has_x_label = false;
  bool has_y_label = false;
  bool has_z_label = false;
  bool has_x_format = false;
  bool has_y_format = false;
  bool has_z_format = false;
  bool has_x_range = false;
  bool has_y_range = false;
  bool has_z_range = false;
  bool has_options = false;
  bool has_output = false;
  std::string message;
  int32_t open_status = 0;
  int32_t script_number = 0;
  // Every number given out by make_unique_script_name, in order; initialised on first use.
  DYNAMIC_LIST_OF_INTEGER used_script_numbers;
  std::string script_file_name{gpf_default_script_name};
  std::string output_file_name;
  std::string plot_scale;  // "semilogx", "semilogy", "loglog" or anything else (linear)
  std::string output_extension;

  // --- settings ---
  void set_plot_options(std::string_view text);
  void set_plot_title(std::string_view text);
  void set_x_label(std::string_view text);
  void set_y_label(std::string_view text);
  void set_z_label(std::string_view text);
  void set_x_format(std::string_view text);
  void set_y_format(std::string_view text);
  void set_z_format(std::string_view text);
  void set_x_range(double minimum, double maximum);
  void set_y_range(double minimum, double maximum);
  void set_z_range(double minimum, double maximum);
  // Script "<name>.plt"; without a run flag the next plot only writes its script.
  void set_script_file_name(std::string_view name, std::optional<bool> run = std::nullopt);
  // Clears every setting, then names the script "gnuplot_<n>.plt" (the first n without a file
  // when no number is given).
  void make_unique_script_name(std::optional<int32_t> number = std::nullopt);
  void reset_plot_settings();
  void set_persist(std::string_view text);
  void set_output_extension(std::string_view extension);

  // --- plots (one script each) ---
  // Up to four series; series k takes part when both its x and y are given.
  void plot_vectors(const Array1<double>& x1, const Array1<double>* y1 = nullptr,
                    std::optional<std::string_view> style1 = std::nullopt,
                    const Array1<double>* x2 = nullptr, const Array1<double>* y2 = nullptr,
                    std::optional<std::string_view> style2 = std::nullopt,
                    const Array1<double>* x3 = nullptr, const Array1<double>* y3 = nullptr,
                    std::optional<std::string_view> style3 = std::nullopt,
                    const Array1<double>* x4 = nullptr, const Array1<double>* y4 = nullptr,
                    std::optional<std::string_view> style4 = std::nullopt);
  void plot_gpf_vectors(const Array1<GPF_VECTOR>& series);
  void plot_curves(const Array1<GPF_VECTOR>& series) { plot_gpf_vectors(series); }
  void plot_gpf_vector_sets(const Array1<GPF_VECTOR>& first, const Array1<GPF_VECTOR>& second,
                            const Array1<GPF_VECTOR>* third = nullptr);
  // Empty references (null pointers) are skipped.
  void plot_gpf_vector_refs(const Array1<const GPF_VECTOR*>& refs);
  void plot_vector_vs_columns(const Array1<double>& x, const Array2<double>& columns,
                              const Array1<std::string>* styles = nullptr);
  void plot_vector_field(const Array1<double>& x, const Array1<double>& y, const Array1<double>& u,
                         const Array1<double>& v, std::optional<double> scale = std::nullopt,
                         std::optional<std::string_view> style = std::nullopt);
  void plot_surface(const Array2<double>& first, const Array2<double>* second = nullptr,
                    const Array2<double>* third = nullptr,
                    std::optional<std::string_view> style = std::nullopt);
  void plot_image_map(const Array1<double>& x, const Array1<double>& y,
                      const Array2<double>& values, const Array2<bool>& mask);
  void plot_semilogx(const Array1<double>& x1, const Array1<double>* y1 = nullptr,
                     std::optional<std::string_view> style1 = std::nullopt,
                     const Array1<double>* x2 = nullptr, const Array1<double>* y2 = nullptr,
                     std::optional<std::string_view> style2 = std::nullopt,
                     const Array1<double>* x3 = nullptr, const Array1<double>* y3 = nullptr,
                     std::optional<std::string_view> style3 = std::nullopt,
                     const Array1<double>* x4 = nullptr, const Array1<double>* y4 = nullptr,
                     std::optional<std::string_view> style4 = std::nullopt);
  void plot_semilogy(const Array1<double>& x1, const Array1<double>* y1 = nullptr,
                     std::optional<std::string_view> style1 = std::nullopt,
                     const Array1<double>* x2 = nullptr, const Array1<double>* y2 = nullptr,
                     std::optional<std::string_view> style2 = std::nullopt,
                     const Array1<double>* x3 = nullptr, const Array1<double>* y3 = nullptr,
                     std::optional<std::string_view> style3 = std::nullopt,
                     const Array1<double>* x4 = nullptr, const Array1<double>* y4 = nullptr,
                     std::optional<std::string_view> style4 = std::nullopt);
  void plot_loglog(const Array1<double>& x1, const Array1<double>* y1 = nullptr,
                   std::optional<std::string_view> style1 = std::nullopt,
                   const Array1<double>* x2 = nullptr, const Array1<double>* y2 = nullptr,
                   std::optional<std::string_view> style2 = std::nullopt,
                   const Array1<double>* x3 = nullptr, const Array1<double>* y3 = nullptr,
                   std::optional<std::string_view> style3 = std::nullopt,
                   const Array1<double>* x4 = nullptr, const Array1<double>* y4 = nullptr,
                   std::optional<std::string_view> style4 = std::nullopt);
  // The text (pieces between semicolons as lines) is the whole script.
  void run_script_text(std::string_view script);
  void write_preset_options(std::ostream& file) const;

 private:
  // Opens the script file (replacing it); on failure stores and prints the message.
  bool open_script(WholeFileStream& file);
  // Closes the script ("q" unless it stays open in a persistent window) and runs gnuplot.
  void finish_plot_script(WholeFileStream& file, bool announce_interactive);
};

// Series clause of one inline data block in a plot command (at most 80 characters).
std::string build_series_plot_clause(int32_t order,
                                     std::optional<std::string_view> style = std::nullopt);

// Writes the image-map data file; false when it was not written (sizes disagree, or the file
// cannot be created).
bool write_dat_file(const Array1<double>& x, const Array1<double>& y, const Array2<double>& values,
                    const Array2<bool>& mask, std::string_view file_name);

// Starts gnuplot on a script: detached with -persist, else waited for.
void launch_gnuplot(std::string_view script_name, bool persist);

// Prints the failure of an action and stops the process.
[[noreturn]] void report_gpf_failure(std::string_view action);

// A text quoted for a gnuplot double-quoted string: \ " and ` escaped, line ends as blanks.
std::string gnuplot_quoted_text(std::string_view text);

// A file name as a gnuplot string: "./" before a leading '<' or '|' (which gnuplot would run
// as a command), then quoted as above, with its double quotes.
std::string gnuplot_quoted_file_name(std::string_view name);

}  // namespace nolt
