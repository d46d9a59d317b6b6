// A host loads each of the three libraries and gives its thread count through the C entry: a
// count of 0 or more is taken (status 0); a negative count returns -1 and the host goes on.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(ThreadSetting, EveryLibraryTakesTheHostsCountAndRefusesANegativeOne) {
  for (const char* path : {NOLT_TOOLS_LIBRARY, NOLT_HYDROLOGY_LIBRARY, NOLT_DLL_LIBRARY}) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << path << ": " << dlerror();
    using ENTRY = int32_t (*)(int32_t);
    const auto set = reinterpret_cast<ENTRY>(dlsym(handle, "set_number_of_threads"));
    ASSERT_NE(set, nullptr) << path;
    EXPECT_EQ(set(2), 0) << path;
    EXPECT_EQ(set(0), 0) << path;
    EXPECT_EQ(set(-1), -1) << path;
    EXPECT_EQ(set(3), 0) << path;  // the host is still there, and the library still answers
    // The library stays loaded until the host exits, as the other hosts keep theirs.
  }
}

}  // namespace
