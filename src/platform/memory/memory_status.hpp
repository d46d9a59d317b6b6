#pragma once
// The physical memory of the machine, as the memory query of the Windows API reports it: the
// total and the available physical memory in bytes. Here both come from the kernel's memory
// report (MemTotal and MemAvailable, given in kB).

#include <cstdint>
#include <string_view>

namespace nolt {

struct MEMORYSTATUS {
  uint64_t dwTotalPhys = 0;  // bytes
  uint64_t dwAvailPhys = 0;  // bytes
};

// Fills both fields; false, with both 0, when the report cannot be read or lacks either line.
// `report` names the file read (the kernel's own by default).
bool GlobalMemoryStatus(MEMORYSTATUS& status, std::string_view report = "/proc/meminfo");

}  // namespace nolt
