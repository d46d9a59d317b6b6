// A host loads Nolt_tools and starts network studies through run_network_study: the name comes
// as a blank-padded field of 255 characters, which need not end with a zero byte. A study that
// stops returns -1 with its message (r2D_get_error) and the host goes on to its next study.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "test_support.hpp"

namespace {

using STUDY = int32_t (*)(const char*);
using ERROR_TEXT = int32_t (*)(char*, int32_t);

std::string last_error(ERROR_TEXT get) {
  std::string message(1024, ' ');
  message.resize(static_cast<size_t>(get(message.data(), static_cast<int32_t>(message.size()))));
  return message;
}

TEST(NetworkStudyHost, FieldsOf255CharactersAndStudiesThatStopLeaveTheHostGoingOn) {
  void* handle = dlopen(NOLT_TOOLS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  const auto study = reinterpret_cast<STUDY>(dlsym(handle, "run_network_study"));
  const auto error = reinterpret_cast<ERROR_TEXT>(dlsym(handle, "r2D_get_error"));
  ASSERT_NE(study, nullptr);
  ASSERT_NE(error, nullptr);
  // Code 7 starts no study: the file is read and the call returns 0.
  const std::string nothing = (nolt::test::temp_dir() / "nothing.param").string();
  nolt::test::write_file(nothing, "General :\nType of application\t7\n");
  // Code 0 without its second parameter file stops, naming the key.
  const std::string stops = (nolt::test::temp_dir() / "stops.param").string();
  nolt::test::write_file(stops, "General :\nType of application\t0\n");
  const std::string missing = (nolt::test::temp_dir() / "missing.param").string();
  // A host's field: the name padded with blanks to 255 characters, and then other bytes of the
  // host's memory before any zero byte.
  const auto field = [](const std::string& name) {
    std::string f = name;
    f.resize(255, ' ');
    return f + "beyond the field";
  };
  struct CASE {
    std::string name;
    int32_t status;
    std::string message;  // a part of the kept message, "" when the study ran
  };
  const CASE cases[] = {
      {field(nothing), 0, ""},
      {field(stops), -1, "\"New param file\""},
      {nothing, 0, ""},  // a C text, shorter than the field
      {field(missing), -1, missing},
      {field(nothing), 0, ""},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(study(c.name.c_str()), c.status) << c.name;
    const std::string message = last_error(error);
    if (c.message.empty()) {
      EXPECT_EQ(message, "") << c.name;
    } else {
      EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    }
  }
  EXPECT_EQ(study(nullptr), -1);
}

}  // namespace
