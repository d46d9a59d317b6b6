#include "platform/memory/memory_status.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "test_support.hpp"

namespace nolt {
namespace {

TEST(MemoryStatus, TotalIsThePhysicalPagesAndAvailableLiesBelowIt) {
  MEMORYSTATUS status;
  ASSERT_TRUE(GlobalMemoryStatus(status));
  const uint64_t pages = static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES));
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  EXPECT_EQ(status.dwTotalPhys, pages * page);
  EXPECT_GT(status.dwAvailPhys, 0u);
  EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
}

TEST(MemoryStatus, AnUnreadableOrIncompleteReportGivesZeros) {
  MEMORYSTATUS status;
  EXPECT_FALSE(GlobalMemoryStatus(status, "/nonexistent/meminfo"));
  EXPECT_EQ(status.dwTotalPhys, 0u);
  const auto path = test::temp_dir() / "nolt_meminfo_partial";
  std::ofstream(path) << "MemTotal:       16384 kB\nMemFree: 100 kB\n";
  status.dwAvailPhys = 7;
  EXPECT_FALSE(GlobalMemoryStatus(status, path.string()));
  EXPECT_EQ(status.dwTotalPhys, 0u);
  EXPECT_EQ(status.dwAvailPhys, 0u);
  std::ofstream(path) << "MemTotal:       16384 kB\nMemAvailable:   2048 kB\n";
  EXPECT_TRUE(GlobalMemoryStatus(status, path.string()));
  EXPECT_EQ(status.dwTotalPhys, 16384u * 1024u);
  EXPECT_EQ(status.dwAvailPhys, 2048u * 1024u);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace nolt
