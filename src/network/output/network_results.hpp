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
// The opening makes every file with its first line. Later lines are held in memory and
// appended to their files when the held lines pass some 32 MB and at the end of the run, a
// file open only while its lines go in: a network of any size holds one result file open at a
// time, and a file shows a step's line once it has been appended.
//
// At the end of the run every file receives the last state, is closed, and scripts are
// written beside it: "<base>chamber_<n>.plt" (columns 2 to 5), for a closed chamber also
// "<base>chamber_<n>_air.plt" (columns 6 to 8), and "<base>pipe_<n>.plt" and
// "<base>pipe_<n>_air.plt". A script names its data file without the folder, so that gnuplot
// is started in the folder of the files. gnuplot is never started here.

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

// Opens every chamber's, valve's and plain pipe's files and writes their first line.
void open_pipe_result_files(NETWORK_BERNOULLI& network);
// One line in every open file: chambers first, then valves, then pipes.
void write_network_step_results(NETWORK_BERNOULLI& network);
// The last line in every file, the files closed, the scripts written.
void write_pipe_gnuplot_scripts(NETWORK_BERNOULLI& network);

}  // namespace nolt
