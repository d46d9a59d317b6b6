#include "study_copy.hpp"

#include <filesystem>
#include <system_error>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/process/run_command.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace fs = std::filesystem;

namespace {

// True when `inner` is `outer` or lies inside it (both may not exist yet).
bool lies_within(const std::string& inner, const std::string& outer) {
  const fs::path a = fs::weakly_canonical(fs::absolute(inner));
  const fs::path b = fs::weakly_canonical(fs::absolute(outer));
  auto i = a.begin();
  for (auto j = b.begin(); j != b.end(); ++j, ++i) {
    if (j->empty()) continue;  // the trailing separator
    if (i == a.end() || *i != *j) return false;
  }
  return true;
}

}  // namespace

int read_study_arguments(int argc, char** argv, const char* usage, STUDY_FOLDERS& folders) {
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "-h" || a == "--help") {
      write_line(usage);
      return 0;
    }
  }
  if (argc < 2 || argc > 3 || argv[1][0] == '-' || (argc == 3 && argv[2][0] == '-')) {
    write_line(usage);
    return 2;
  }
  folders.folder = join_path(argv[1], "");
  std::error_code ec;
  if (!fs::is_directory(folders.folder, ec)) {
    write_line(" The study folder " + folders.folder + " does not exist");
    return 1;
  }
  const fs::path name =
      fs::absolute(fs::path(folders.folder)).lexically_normal().parent_path().filename();
  folders.output = join_path(argc == 3 ? std::string(argv[2]) : name.string() + "_run", "");
  if (lies_within(folders.output, folders.folder)) {
    write_line(" The output folder " + folders.output + " lies in the study folder " +
               folders.folder + ": give one outside it");
    write_line(usage);
    return 2;
  }
  return -1;
}

void copy_study_folder(const STUDY_FOLDERS& folders) {
  std::error_code ec;
  fs::create_directories(folders.output, ec);
  if (ec) stop("The folder " + folders.output + " cannot be made (" + ec.message() + ")");
  fs::copy(folders.folder, folders.output,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) {
    stop("The folder " + folders.folder + " cannot be copied into " + folders.output + " (" +
         ec.message() + ")");
  }
}

std::string gnuplot_file_name(const std::string& file) {
  std::string quoted = "'";
  for (const char c : fs::absolute(fs::path(file)).lexically_normal().string()) {
    quoted += c;
    if (c == '\'') quoted += c;
  }
  return quoted + "'";
}

void draw_with_gnuplot(const std::string& data_file, const std::string& data,
                       const std::string& script_file, const std::string& script,
                       const std::string& picture, const std::string& what) {
  if (!write_whole_file(data_file, data)) stop("Error writing file: " + data_file);
  if (!write_whole_file(script_file, script)) stop("Error writing file: " + script_file);
  if (run_command("gnuplot", {script_file}) != 0) {
    write_line(" WARNING: gnuplot did not draw " + picture);
    return;
  }
  write_line(" " + picture + "  (" + what + ")");
}

}  // namespace nolt
