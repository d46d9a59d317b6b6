#pragma once
// What the study programs of the examples share: the command line `PROGRAM FOLDER [OUTPUT]`,
// the copy of the study into its output folder, so that the study folder itself is only
// read, and the gnuplot picture drawn from a data file and a script written beside it.

#include <string>

namespace nolt {

struct STUDY_FOLDERS {
  std::string folder;  // the study, ended with a separator
  std::string output;  // where it runs: OUTPUT, or FOLDER's name with "_run" in the current folder
};

// -1 when the run goes on with `folders`; otherwise the program's status: 0 after -h or --help
// (the usage printed), 2 for a wrong command line (the usage printed) or an output folder that
// is the study folder or lies inside it, 1 for a study folder that does not exist.
int read_study_arguments(int argc, char** argv, const char* usage, STUDY_FOLDERS& folders);

// The study's files and sub-folders copied into the output folder (made when missing); a
// failure stops naming both folders.
void copy_study_folder(const STUDY_FOLDERS& folders);

// `file` as a quoted name in a gnuplot script: its absolute path, so that the script draws from
// any working folder, in single quotes (a quote in it doubled).
std::string gnuplot_file_name(const std::string& file);

// `data` and `script` written whole into `data_file` and `script_file`, then gnuplot run on
// the script, which draws `picture`. Its name on the console, or a WARNING when gnuplot fails.
void draw_with_gnuplot(const std::string& data_file, const std::string& data,
                       const std::string& script_file, const std::string& script,
                       const std::string& picture, const std::string& what);

}  // namespace nolt
