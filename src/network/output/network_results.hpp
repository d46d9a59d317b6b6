#pragma once
// The result files of a network's time-stepping run and the gnuplot scripts that plot them.
//
// Every chamber slot writes "<base>chamber_<n>.txt", every valve and plain pipe
// "<base>pipe_<n>.txt" and "<base>pipe_<n>_air.txt", where <base> is the network's output
// path (output folder and generic name) and n the element's unknown number of the run. Each
// line is the time and the element's values, each number in a 13-character exponent field
// with five significant digits, separated by tabs:
//   open chamber:   time, height, head - H_atm, level, volume, and a final tab;
//   closed chamber: the same, then air pressure head, air volume, air mass (no final tab);
//   link:           time, discharge (the water file while the link carries water, the air
//                   file while it carries air; the other file gets 0).
// Two elements with the same number would write one file twice: the second gets no file and
// a WARNING names both; so does an element whose file another part of the process holds open.
//
// The lines are held in memory and written to their files when the held lines pass some
// 64 MB, at the end of the run and when the run stops on its way, a file open only while its
// lines go in: a network of any size holds one result file open at a time, and a file shows
// a step's line once it has been written. The opening makes the first file at once, so that
// a folder that cannot take the files stops the run at its start.
//
// At the end of the run every file receives the last state, is closed, and scripts are
// written beside it: "<base>chamber_<n>.plt" (columns 2 to 5), for a closed chamber also
// "<base>chamber_<n>_air.plt" (columns 6 to 8), and "<base>pipe_<n>.plt" and
// "<base>pipe_<n>_air.plt". A script names its data file without the folder, so that gnuplot
// is started in the folder of the files. gnuplot is never started here.

#include <exception>
#include <string>

#include "network/model/network.hpp"

namespace nolt {

// The terminal of the scripts: "" (the default) the wxt window; ".png" the png terminal with
// an output picture beside the script (the script's name with ".png").
std::string& network_script_output_extension();

// One result line of a chamber or of a link's water (air false) or air file, without its end:
// the element's values of `period` (the network's current period during a run; a series
// holding fewer periods gives its last).
std::string chamber_result_line(const CHAMBER& chamber, double time, int32_t period);
std::string pipe_result_line(const PIPE& link, double time, bool air, int32_t period);

// Opens the result file chamber_<number>.txt of chamber k under `base` (the results folder and
// the generic name) and writes its first line.
void open_chamber_result_file(NETWORK_BERNOULLI& network, int32_t k, const std::string& base);
// Opens every chamber's, valve's and plain pipe's files and writes their first line.
void open_pipe_result_files(NETWORK_BERNOULLI& network);
// Opens one link's water and air files pipe_<n>.txt and pipe_<n>_air.txt under `base` and
// writes their first line; `owner` names the link in the WARNING of a file held elsewhere.
void open_pipe_result_file(NETWORK_BERNOULLI& network, PIPE& link, const std::string& base,
                           const std::string& owner);
// One line in every open file: chambers first, then valves, then pipes.
void write_network_step_results(NETWORK_BERNOULLI& network);
// One line in chamber k's file, in each of a link's two files (nothing without a file).
void write_chamber_result_line(NETWORK_BERNOULLI& network, int32_t k);
void write_pipe_result_line(NETWORK_BERNOULLI& network, PIPE& link);
// The last line in every file, the files closed, the scripts written.
// The last line of chamber k's result file, its closing and its plot scripts (with the air
// cushion's when it has one).
void write_chamber_gnuplot_script(NETWORK_BERNOULLI& network, int32_t k);
void write_pipe_gnuplot_scripts(NETWORK_BERNOULLI& network);
// The last line of a link's two files, their closing and the link's two plot scripts.
void write_pipe_gnuplot_script(NETWORK_BERNOULLI& network, PIPE& link);

// The lines held for the result files written into them, a file that cannot be written
// passed over, and the files given up: what a run that stops on its way has computed stays
// in its files (without the last line and the scripts of a run that ends).
void write_held_network_results() noexcept;

// Guards a run that writes results: leaving its scope by an exception (a stop) writes the
// held lines.
class NETWORK_RESULTS_GUARD {
 public:
  NETWORK_RESULTS_GUARD() : exceptions_(std::uncaught_exceptions()) {}
  NETWORK_RESULTS_GUARD(const NETWORK_RESULTS_GUARD&) = delete;
  NETWORK_RESULTS_GUARD& operator=(const NETWORK_RESULTS_GUARD&) = delete;
  ~NETWORK_RESULTS_GUARD() {
    if (std::uncaught_exceptions() > exceptions_) write_held_network_results();
  }

 private:
  int exceptions_;
};

}  // namespace nolt
