// Test main: pauses off, and each test runs in a fresh temporary directory of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt::test {

namespace {
std::filesystem::path& current_dir() {
  static std::filesystem::path p;
  return p;
}
std::filesystem::path& start_dir() {
  static std::filesystem::path p;
  return p;
}

class TempDirListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nolt-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    current_dir() = tmpl;
    std::filesystem::current_path(current_dir());
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::filesystem::current_path(start_dir());
    std::error_code ec;
    std::filesystem::remove_all(current_dir(), ec);
    current_dir().clear();
  }
};
}  // namespace

const std::filesystem::path& temp_dir() { return current_dir(); }

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace nolt::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  nolt::set_pause_enabled(false);
  nolt::test::start_dir() = std::filesystem::current_path();
  ::testing::UnitTest::GetInstance()->listeners().Append(new nolt::test::TempDirListener);
  return RUN_ALL_TESTS();
}
