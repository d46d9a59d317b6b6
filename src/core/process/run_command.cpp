#include "core/process/run_command.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace nolt {

namespace {

std::vector<char*> make_argv(const std::string& program, const std::vector<std::string>& args,
                             std::vector<std::string>& storage) {
  storage.clear();
  storage.reserve(args.size() + 1);
  storage.push_back(program);
  for (const auto& a : args) storage.push_back(a);
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

int run_command(const std::string& program, const std::vector<std::string>& arguments, bool wait) {
  if (program.empty()) return -1;
  std::vector<std::string> storage;
  std::vector<char*> argv = make_argv(program, arguments, storage);

  if (wait) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    // posix_spawnp reports a missing program through exit status 127 of the child
    return decode_status(status);
  }

  // Detached: an intermediate child starts the program and exits at once, so the program is
  // re-parented and never left as a zombie of ours.
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return -1;
  const pid_t middle = fork();
  if (middle < 0) {
    close(pipefd[0]);
    close(pipefd[1]);
    return -1;
  }
  if (middle == 0) {
    close(pipefd[0]);
    setsid();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    const char ok = rc == 0 ? 1 : 0;
    ssize_t w = write(pipefd[1], &ok, 1);
    (void)w;
    _exit(0);
  }
  close(pipefd[1]);
  char ok = 0;
  ssize_t r;
  do {
    r = read(pipefd[0], &ok, 1);
  } while (r < 0 && errno == EINTR);
  close(pipefd[0]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  return (r == 1 && ok == 1) ? 0 : -1;
}

int run_command_capture(const std::string& program, const std::vector<std::string>& arguments,
                        std::string& output) {
  output.clear();
  if (program.empty()) return -1;
  std::vector<std::string> storage;
  std::vector<char*> argv = make_argv(program, arguments, storage);
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipefd[1]);
  if (rc != 0) {
    close(pipefd[0]);
    return -1;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t r = read(pipefd[0], buffer, sizeof buffer);
    if (r > 0) {
      output.append(buffer, static_cast<size_t>(r));
    } else if (r == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipefd[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return decode_status(status);
}

std::string as_command_argument_path(const std::string& path) {
  if (path.empty()) return path;
  if (path[0] == '/') return path;
  if (path[0] == '-' || path[0] == '<' || path[0] == '>' || path[0] == '|' || path[0] == '+' ||
      path[0] == '@') {
    return "./" + path;
  }
  return path;
}

bool program_available(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  if (!path) return false;
  const std::string_view p(path);
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string_view::npos) end = p.size();
    // An empty entry of PATH names the current folder.
    const std::string_view entry = p.substr(start, end - start);
    std::string full(entry.empty() ? std::string_view(".") : entry);
    full += '/';
    full += program;
    struct stat st;
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace nolt
