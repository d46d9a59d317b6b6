#include "platform/memory/memory_status.hpp"

#include <cstdio>
#include <cstring>
#include <string>

namespace nolt {

bool GlobalMemoryStatus(MEMORYSTATUS& status, std::string_view report) {
  status = {};
  std::FILE* file = std::fopen(std::string(report).c_str(), "r");
  if (!file) return false;
  bool total = false;
  bool available = false;
  char line[256];
  while (std::fgets(line, sizeof line, file)) {
    unsigned long long kilobytes = 0;
    if (std::sscanf(line, "MemTotal: %llu kB", &kilobytes) == 1) {
      status.dwTotalPhys = kilobytes * 1024ull;
      total = true;
    } else if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1) {
      status.dwAvailPhys = kilobytes * 1024ull;
      available = true;
    }
  }
  std::fclose(file);
  if (total && available) return true;
  status = {};
  return false;
}

}  // namespace nolt
