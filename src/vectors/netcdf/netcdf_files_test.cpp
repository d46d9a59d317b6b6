#include "vectors/netcdf/netcdf_files.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// Two global attributes, three dimensions and three variables; rain(time, lat, lon) holds
// 10 x lat index + lon index (0-based).
const char* const sample_cdl = R"(netcdf sample {
dimensions:
  lon = 10 ;
  lat = 5 ;
  time = 1 ;
variables:
  float lon(lon) ;
  double lat(lat) ;
    lat:units = "degrees_north" ;
  float rain(time, lat, lon) ;
    rain:units = "mm" ;
    rain:scale = 1.0 ;
:title = "sample grid" ;
:version = 2 ;
data:
  lon = 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 ;
  lat = 50.0, 50.25, 50.5, 50.75, 51.0 ;
  rain = 0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
    10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
    30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
    40, 41, 42, 43, 44, 45, 46, 47, 48, 49 ;
}
)";

// cube(t, y, x) = 100 t + 10 y + x (0-based); a five-dimensional and a text variable.
const char* const cube_cdl = R"(netcdf cube {
dimensions:
  x = 5 ;
  y = 4 ;
  t = 3 ;
  one = 1 ;
  c = 4 ;
variables:
  float cube(t, y, x) ;
  float five(one, one, t, y, x) ;
  char label(c) ;
data:
  cube = 0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 20, 21, 22, 23, 24, 30, 31, 32, 33, 34,
    100, 101, 102, 103, 104, 110, 111, 112, 113, 114, 120, 121, 122, 123, 124,
    130, 131, 132, 133, 134,
    200, 201, 202, 203, 204, 210, 211, 212, 213, 214, 220, 221, 222, 223, 224,
    230, 231, 232, 233, 234 ;
  label = "abcd" ;
}
)";

// Writes the CDL beside the test and makes the netCDF file of that kind with ncgen.
std::string make_netcdf(const std::string& name, const char* cdl, const std::string& kind) {
  const std::string cdl_name = name + ".cdl";
  const std::string nc_name = name + "_" + kind + ".nc";
  test::write_file(test::temp_dir() / cdl_name, cdl);
  const int status = run_command("ncgen", {"-k", kind, "-o", (test::temp_dir() / nc_name).string(),
                                           (test::temp_dir() / cdl_name).string()});
  EXPECT_EQ(status, 0) << "ncgen failed on " << cdl_name;
  return (test::temp_dir() / nc_name).string();
}

int open_descriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class NetcdfKinds : public ::testing::TestWithParam<std::string> {};

INSTANTIATE_TEST_SUITE_P(FileKinds, NetcdfKinds, ::testing::Values("classic", "nc4"));

TEST_P(NetcdfKinds, InquiryListsAttributesDimensionsAndVariablesInOrder) {
  const std::string file = make_netcdf("sample", sample_cdl, GetParam());
  NETCDF_FILE f;
  ConsoleCapture console;
  f.inquire_netcdf_file("  \"" + file + "\"  ");
  EXPECT_EQ(f.file_name, file);
  EXPECT_EQ(f.dimension_count, 3);
  EXPECT_EQ(f.variable_count, 3);
  EXPECT_EQ(f.global_attribute_count, 2);
  EXPECT_EQ(f.unlimited_dimension_id, 0);

  DYNAMIC_LIST_OF_GROUP& c = f.content;
  ASSERT_EQ(c.count, 6);
  const std::vector<std::string> groups = {
      "global attribues", "dimensions", "variables", "lon", "lat", "rain"};
  for (int32_t g = 1; g <= 6; ++g) EXPECT_EQ(c.groups(g).name, groups[g - 1]);

  // Attribute = type code (NC_CHAR 2, NC_INT 4); dimension = length; number = variable name.
  struct Entry {
    int32_t group;
    const char* name;
    const char* value;
  };
  const std::vector<Entry> entries = {{1, "title", "2"},   {1, "version", "4"}, {2, "lon", "10"},
                                      {2, "lat", "5"},     {2, "time", "1"},    {3, "1", "lon"},
                                      {3, "2", "lat"},     {3, "3", "rain"},    {4, "type", "5"},
                                      {4, "nb dims", "1"}, {4, "nb atts", "0"}, {4, "dims1", "1"},
                                      {5, "type", "6"},    {5, "nb atts", "1"}, {5, "dims1", "2"},
                                      {6, "type", "5"},    {6, "nb dims", "3"}, {6, "nb atts", "2"},
                                      {6, "dims1", "1"},   {6, "dims2", "2"},   {6, "dims3", "3"}};
  for (const Entry& e : entries) {
    DYNAMIC_LIST_OF_PARAM& g = c.groups(e.group);
    const int32_t p = g.find_parameter_by_name(e.name);
    ASSERT_NE(p, 0) << g.name << " / " << e.name;
    EXPECT_EQ(g.params(p).value, e.value) << g.name << " / " << e.name;
  }
  EXPECT_EQ(c.groups(1).count, 2);
  EXPECT_EQ(c.groups(2).count, 3);
  EXPECT_EQ(c.groups(3).count, 3);
  EXPECT_EQ(c.groups(6).count, 6);

  const std::string out = console.text();
  for (const char* line :
       {" Hello! tmpname = title\n", " Hello! tmptype =           2\n",
        " Hello! tmplength =           10\n", " Hello! tmpname = lon\n", " Hello! i=           3\n",
        " Hello! Before close\n", " Hello! After close\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
  EXPECT_LT(out.find(" Hello! Before close"), out.find(" Hello! After close"));
}

// Names that differ only by case: two variables, two dimensions and two global attributes.
const char* const cases_cdl = R"(netcdf cases {
dimensions:
  lat = 3 ;
  Lat = 2 ;
  lon = 4 ;
variables:
  double latitude(lat) ;
  float Latitude(Lat, lon) ;
    Latitude:units = "degrees_north" ;
  int lon(lon) ;
:Title = "upper" ;
:title = 1 ;
}
)";

TEST_P(NetcdfKinds, NamesThatDifferOnlyByCaseStayApart) {
  const std::string file = make_netcdf("cases", cases_cdl, GetParam());
  NETCDF_FILE f;
  ConsoleCapture console;
  f.inquire_netcdf_file(file);
  DYNAMIC_LIST_OF_GROUP& c = f.content;
  ASSERT_EQ(c.count, 6);
  // Each group and entry in file order, by position: a look-up by name ignores case.
  struct Entry {
    int32_t group, position;
    const char* name;
    const char* value;
  };
  const std::vector<Entry> entries = {
      {1, 1, "Title", "2"}, {1, 2, "title", "4"},   {2, 1, "lat", "3"},     {2, 2, "Lat", "2"},
      {2, 3, "lon", "4"},   {4, 1, "type", "6"},    {4, 2, "nb dims", "1"}, {4, 4, "dims1", "1"},
      {5, 1, "type", "5"},  {5, 2, "nb dims", "2"}, {5, 3, "nb atts", "1"}, {5, 4, "dims1", "3"},
      {5, 5, "dims2", "2"}, {6, 1, "type", "4"}};
  for (const Entry& e : entries) {
    DYNAMIC_LIST_OF_PARAM& g = c.groups(e.group);
    ASSERT_GE(g.count, e.position) << g.name;
    EXPECT_EQ(g.params(e.position).name, e.name) << g.name << " / " << e.position;
    EXPECT_EQ(g.params(e.position).value, e.value) << g.name << " / " << e.name;
  }
  const std::vector<std::string> groups = {"latitude", "Latitude", "lon"};
  for (int32_t g = 4; g <= 6; ++g) EXPECT_EQ(c.groups(g).name, groups[g - 4]);
  EXPECT_EQ(c.groups(4).count, 4);
  EXPECT_EQ(c.groups(5).count, 5);
  EXPECT_EQ(c.groups(2).count, 3);

  NETCDF_DATA lower, upper;
  lower.inquire_netcdf_variable("latitude", file);
  upper.inquire_netcdf_variable("Latitude", file);
  EXPECT_EQ(lower.dimension_count, 1);
  EXPECT_EQ(lower.dimension_lengths[0], 3);
  EXPECT_EQ(upper.dimension_count, 2);
  EXPECT_EQ(upper.dimension_names[1], "Lat");
  // A name found only with other case says which names the file has.
  NETCDF_DATA none;
  const std::string message = [&] {
    try {
      none.inquire_netcdf_variable("LATITUDE", file);
    } catch (const ProcessStop& e) {
      return e.message();
    }
    return std::string("no stop");
  }();
  EXPECT_NE(message.find("Variable not found"), std::string::npos) << message;
  EXPECT_NE(message.find("the file has latitude, Latitude"), std::string::npos) << message;
}

TEST_P(NetcdfKinds, AxisReadFillsValuesAndPrintsTheLibraryStatus) {
  const std::string file = make_netcdf("sample", sample_cdl, GetParam());
  NETCDF_DATA d;
  EXPECT_EQ(d.inquire_netcdf_variable("lat", file), 0);
  EXPECT_EQ(d.variable_name, "lat");
  EXPECT_EQ(d.variable_id, 2);
  EXPECT_EQ(d.dimension_count, 1);
  EXPECT_EQ(d.dimension_lengths[0], 5);
  EXPECT_EQ(d.dimension_names[0], "lat");
  EXPECT_EQ(d.attribute_count, 1);

  d.set_netcdf_read_window({1, 1, 1, 1}, {5, 1, 1, 1}, {1, 1, 1, 1}, {1, 5, 0, 0});
  ConsoleCapture console;
  EXPECT_EQ(d.read_netcdf_data(file), 0);
  EXPECT_EQ(console.text(), std::string(" ") + nc_strerror(NC_NOERR) + "\n");
  EXPECT_TRUE(
      test::all_close(d.values, std::vector<double>{50.0, 50.25, 50.5, 50.75, 51.0}, 0.0, 0.0));

  // A second read reallocates to the new counts: indices 2 and 4 by a stride of 2.
  d.set_netcdf_read_window({2, 1, 1, 1}, {2, 1, 1, 1}, {2, 1, 1, 1}, {1, 2, 0, 0});
  d.read_netcdf_data(file);
  EXPECT_EQ(d.value_extents[0], 2);
  EXPECT_TRUE(test::all_close(d.values, std::vector<double>{50.25, 50.75}, 0.0, 0.0));

  // A read of the same size goes into the same values: the last two, packed.
  d.set_netcdf_read_window({4, 1, 1, 1}, {2, 1, 1, 1}, {1, 1, 1, 1}, {1, 2, 0, 0});
  d.read_netcdf_data(file);
  EXPECT_TRUE(test::all_close(d.values, std::vector<double>{50.75, 51.0}, 0.0, 0.0));
}

TEST_P(NetcdfKinds, DimensionOneIsTheLastOfTheDeclaration) {
  const std::string file = make_netcdf("sample", sample_cdl, GetParam());
  NETCDF_DATA d;
  d.inquire_netcdf_variable("rain", file);
  EXPECT_EQ(d.dimension_count, 3);
  EXPECT_EQ(d.dimension_names[0], "lon");
  EXPECT_EQ(d.dimension_names[1], "lat");
  EXPECT_EQ(d.dimension_names[2], "time");
  EXPECT_EQ(d.dimension_lengths[0], 10);
  EXPECT_EQ(d.dimension_lengths[1], 5);
  EXPECT_EQ(d.dimension_ids[0], 1);
  EXPECT_EQ(d.dimension_ids[2], 3);

  d.set_netcdf_read_window({1, 1, 1, 1}, {10, 5, 1, 1}, {1, 1, 1, 1}, {1, 10, 50, 0});
  d.read_netcdf_data(file);
  for (int32_t i = 1; i <= 10; ++i) {
    for (int32_t j = 1; j <= 5; ++j) EXPECT_EQ(d.value(i, j), 10.0f * (j - 1) + (i - 1));
  }
}

TEST_P(NetcdfKinds, StridedWindowThroughATransposingMap) {
  const std::string file = make_netcdf("cube", cube_cdl, GetParam());
  NETCDF_DATA d;
  d.inquire_netcdf_variable("cube", file);
  ASSERT_EQ(d.dimension_count, 3);
  // x = 2, 4; y = 1, 4; t = 1, 3 (1-based), stored with t fastest, then y, then x.
  d.set_netcdf_read_window({2, 1, 1, 1}, {2, 2, 2, 1}, {2, 3, 2, 1}, {4, 2, 1, 0});
  d.read_netcdf_data(file);
  ASSERT_EQ(d.values.size(), 8);
  for (int32_t ix = 0; ix < 2; ++ix) {
    for (int32_t iy = 0; iy < 2; ++iy) {
      for (int32_t it = 0; it < 2; ++it) {
        const int32_t x = 2 + 2 * ix, y = 1 + 3 * iy, t = 1 + 2 * it;
        const float expected = 100.0f * (t - 1) + 10.0f * (y - 1) + (x - 1);
        EXPECT_EQ(d.values.data()[4 * ix + 2 * iy + it], expected) << x << " " << y << " " << t;
      }
    }
  }
}

TEST_P(NetcdfKinds, FailuresStopNamingFileAndVariableAndCloseTheFile) {
  const std::string file = make_netcdf("cube", cube_cdl, GetParam());
  const std::string missing = (test::temp_dir() / "missing.nc").string();
  const int descriptors = open_descriptors();

  struct Case {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> message_parts;
  };
  const auto read_with = [&](std::array<int32_t, 4> count, std::array<int32_t, 4> stride,
                             std::array<int32_t, 4> map) {
    NETCDF_DATA d;
    d.inquire_netcdf_variable("cube", file);
    d.set_netcdf_read_window({1, 1, 1, 1}, count, stride, map);
    d.read_netcdf_data(file);
  };
  const std::vector<Case> cases = {
      {"missing file, inquiry",
       [&] {
         NETCDF_FILE f;
         f.inquire_netcdf_file(missing);
       },
       {"nc_open", missing, "No such file"}},
      {"missing file, variable",
       [&] {
         NETCDF_DATA d;
         d.inquire_netcdf_variable("cube", missing);
       },
       {"nc_open", missing, "cube"}},
      {"unknown variable",
       [&] {
         NETCDF_DATA d;
         d.inquire_netcdf_variable("Cube", file);
       },
       {"nc_inq_varid", file, "Cube", "Variable not found"}},
      {"five dimensions",
       [&] {
         NETCDF_DATA d;
         d.inquire_netcdf_variable("five", file);
       },
       {"five", file, "5 dimensions"}},
      {"read without inquiry",
       [&] {
         NETCDF_DATA d;
         d.set_netcdf_read_window({1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1});
         d.read_netcdf_data(file);
       },
       {"nc_get_vara_float", file}},
      {"text variable",
       [&] {
         NETCDF_DATA d;
         d.inquire_netcdf_variable("label", file);
         d.set_netcdf_read_window({1, 1, 1, 1}, {4, 1, 1, 1}, {1, 1, 1, 1}, {1, 4, 0, 0});
         d.read_netcdf_data(file);
       },
       {"nc_get_vara_float", file, "label"}},
      {"window past the variable",
       [&] {
         read_with({6, 1, 1, 1}, {1, 1, 1, 1}, {1, 6, 6, 0});
       },
       {"nc_get_vara_float", "cube"}},
      {"count 0",
       [&] {
         read_with({5, 0, 3, 1}, {1, 1, 1, 1}, {1, 5, 5, 0});
       },
       {"cube", file, "dimension 2"}},
      {"stride 0",
       [&] {
         read_with({5, 4, 3, 1}, {1, 1, 0, 1}, {1, 5, 20, 0});
       },
       {"dimension 3"}},
      {"map past the array",
       [&] {
         read_with({5, 4, 3, 1}, {1, 1, 1, 1}, {1, 5, 21, 0});
       },
       {"outside the array"}},
      {"negative map",
       [&] {
         read_with({5, 4, 3, 1}, {1, 1, 1, 1}, {-1, 5, 20, 0});
       },
       {"outside the array"}},
      {"unused count 0",
       [&] {
         read_with({5, 4, 3, 0}, {1, 1, 1, 1}, {1, 5, 20, 0});
       },
       {"outside the array"}},
      {"counts whose product passes 64 bits",
       [&] {
         const int32_t most = std::numeric_limits<int32_t>::max();
         read_with({most, most, most, 1}, {1, 1, 1, 1}, {1, most, most, 0});
       },
       {"cube", file, "more values than memory can hold"}},
  };
  for (const Case& c : cases) {
    ConsoleCapture console;
    try {
      c.run();
      ADD_FAILURE() << c.what << ": no stop";
    } catch (const ProcessStop& e) {
      for (const std::string& part : c.message_parts) {
        EXPECT_NE(e.message().find(part), std::string::npos) << c.what << ": " << e.message();
      }
    }
    EXPECT_EQ(open_descriptors(), descriptors) << c.what << " left a file open";
  }
}

TEST(NetcdfRead, FailedReadPrintsItsStatusBeforeStopping) {
  const std::string file = make_netcdf("cube", cube_cdl, "classic");
  NETCDF_DATA d;
  d.inquire_netcdf_variable("label", file);
  d.set_netcdf_read_window({1, 1, 1, 1}, {4, 1, 1, 1}, {1, 1, 1, 1}, {1, 4, 0, 0});
  ConsoleCapture console;
  EXPECT_THROW(d.read_netcdf_data(file), ProcessStop);
  const std::string out = console.text();
  EXPECT_EQ(out.substr(0, out.find('\n')), std::string(" ") + nc_strerror(NC_ECHAR)) << out;
}

// Classic headers written byte by byte: the library copies a stored name of any length into
// a buffer of NC_MAX_NAME + 1 bytes, so an over-long name must stop before it is asked for.
TEST(NetcdfRead, ClassicHeaderWithOverLongNameStops) {
  const auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  const auto header = [&](uint32_t name_length) {
    std::string bytes = std::string("CDF") + '\x01' + be32(0);  // numrecs 0
    bytes += be32(10) + be32(1) + be32(name_length);            // one dimension
    bytes += std::string(name_length + (4 - name_length % 4) % 4, 'a') + be32(3);
    bytes += be32(0) + be32(0) + be32(0) + be32(0);  // no attribute, variable
    return bytes;
  };
  const auto write = [](const std::string& name, const std::string& bytes) {
    const std::string path = (test::temp_dir() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };

  // The longest name the library allows reads as usual.
  ConsoleCapture console;
  NETCDF_FILE fine;
  fine.inquire_netcdf_file(write("long_name.nc", header(NC_MAX_NAME)));
  EXPECT_EQ(fine.dimension_count, 1);

  const std::string damaged = write("too_long_name.nc", header(NC_MAX_NAME + 44));
  for (const bool whole_file : {true, false}) {
    try {
      if (whole_file) {
        NETCDF_FILE f;
        f.inquire_netcdf_file(damaged);
      } else {
        NETCDF_DATA d;
        d.inquire_netcdf_variable("x", damaged);
      }
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find("longer than 256 characters"), std::string::npos) << e.message();
      EXPECT_NE(e.message().find(damaged), std::string::npos) << e.message();
    }
  }
}

// The message of the stop that `run` ends with; a failure when it ends without one.
std::string stop_message(const std::function<void()>& run) {
  try {
    run();
  } catch (const ProcessStop& e) {
    return e.message();
  }
  ADD_FAILURE() << "no stop";
  return {};
}

// Values of every numeric type, read by ncdump and by us from the one file ncgen made: a value
// that ncdump shows reads as that number in single precision, and one that it shows as "_"
// (the variable's fill, or its type's default fill) reads as absent. Bytes have no reserved
// default fill: ncdump and we both show the stored -127. Absent values compare in single
// precision, as read: the wide integers here keep clear of their fills' rounding.
struct TypedValues {
  const char* type;
  const char* values;  // CDL data, "_" for a fill
  const char* attributes;
};

std::vector<std::string> ncdump_values(const std::string& file, const std::string& variable) {
  std::string text;
  EXPECT_EQ(run_command_capture("ncdump", {"-p", "9,17", "-v", variable, file}, text), 0);
  const size_t data = text.find("data:");
  const size_t at = text.find(" " + variable + " =", data);
  EXPECT_NE(at, std::string::npos) << text;
  std::vector<std::string> tokens;
  std::string token;
  for (size_t k = text.find('=', at) + 1; k < text.size() && text[k] != ';'; ++k) {
    const char c = text[k];
    if (c == ',' || c == ' ' || c == '\n' || c == '\t') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) tokens.push_back(token);
  return tokens;
}

TEST_P(NetcdfKinds, ValuesOfEveryTypeReadAsNcdumpShowsThem) {
  std::vector<TypedValues> cases = {
      {"byte", "-128, 127, _, 0, -1", ""},
      {"short", "-32768, 32767, _, 7, -2", ""},
      {"int", "-2147483647, 2147483647, _, 16777217, -3", ""},
      {"float", "-3.40282347e+38, 1.17549435e-38, _, 0.1, 9.96921e+36", ""},
      {"double", "1e-300, -3.4e38, _, 0.1, 16777217", ""},
      {"short", "1, -9999, _, 4, -1", "    v:_FillValue = -9999s ;\n"},
      {"float", "1.5, -1, _, 2, 3", "    v:_FillValue = 1.e+30f ;\n    v:missing_value = -1.f ;\n"},
      {"short", "100, 200, _, 0, -32767",
       "    v:scale_factor = 0.01 ;\n    v:add_offset = 273.15 ;\n"},
  };
  if (GetParam() == "nc4") {
    const std::vector<TypedValues> wide = {
        {"ubyte", "0, 255, _, 1, 2", ""},
        {"ushort", "0, 65534, _, 1, 2", ""},
        {"uint", "0, 4294967040, _, 1, 2", ""},
        {"int64", "-9223371487098961920, 9007199254740993, _, 1, 2", ""},
        {"uint64", "0, 18446742974197923840, _, 1, 2", ""},
        {"float", "1, nan, _, 2, 3", "    v:_FillValue = NaNf ;\n"},
    };
    cases.insert(cases.end(), wide.begin(), wide.end());
  }
  int32_t n = 0;
  for (const TypedValues& c : cases) {
    const std::string what = std::string(c.type) + " " + c.values;
    const std::string cdl = std::string("netcdf typed {\ndimensions:\n  x = 5 ;\nvariables:\n  ") +
                            c.type + " v(x) ;\n" + c.attributes + "data:\n  v = " + c.values +
                            " ;\n}\n";
    const std::string file = make_netcdf("typed" + std::to_string(++n), cdl.c_str(), GetParam());
    const std::vector<std::string> shown = ncdump_values(file, "v");
    ASSERT_EQ(shown.size(), 5u) << what;
    NETCDF_DATA d;
    ConsoleCapture console;
    d.inquire_netcdf_variable("v", file);
    d.set_netcdf_read_window({1, 1, 1, 1}, {5, 1, 1, 1}, {1, 1, 1, 1}, {1, 5, 0, 0});
    d.read_netcdf_data(file);
    for (int32_t i = 1; i <= 5; ++i) {
      const std::string& text = shown[i - 1];
      const float v = d.value(i);
      if (text == "_") {
        EXPECT_TRUE(d.is_absent(v)) << what << " at " << i << ": " << v;
      } else if (text == "NaNf" || text == "NaN" || text == "nan") {
        EXPECT_TRUE(std::isnan(v) && d.is_absent(v)) << what << " at " << i;
      } else {
        // ncdump shows the stored value, before any scale_factor and add_offset.
        const bool integral = text.find_first_of(".eE") == std::string::npos;
        const float expected =
            integral ? static_cast<float>(std::stold(text)) : static_cast<float>(std::stod(text));
        EXPECT_EQ(v, expected) << what << " at " << i << ": ncdump shows " << text;
        EXPECT_EQ(
            d.is_absent(v),
            std::string(c.attributes).find("missing_value") != std::string::npos && v == -1.0f)
            << what << " at " << i;
      }
    }
    EXPECT_EQ(d.packed, std::string(c.attributes).find("scale_factor") != std::string::npos)
        << what;
  }
}

// A double beyond single precision is no value we can hold: the read stops naming it.
TEST_P(NetcdfKinds, DoubleBeyondSinglePrecisionStops) {
  const std::string file =
      make_netcdf("huge",
                  "netcdf huge {\ndimensions:\n  x = 2 ;\nvariables:\n  double v(x) ;\ndata:\n"
                  "  v = 1, 1e300 ;\n}\n",
                  GetParam());
  NETCDF_DATA d;
  ConsoleCapture console;
  d.inquire_netcdf_variable("v", file);
  d.set_netcdf_read_window({1, 1, 1, 1}, {2, 1, 1, 1}, {1, 1, 1, 1}, {1, 2, 0, 0});
  const std::string message = stop_message([&] { d.read_netcdf_data(file); });
  EXPECT_NE(message.find(file), std::string::npos) << message;
  EXPECT_NE(message.find("variable v"), std::string::npos) << message;
}

// An unlimited time axis reads as the records it holds; grids of one row or one column read
// whole, with dimension 1 the last of the declaration.
TEST_P(NetcdfKinds, UnlimitedAxesAndGridsOfOneRowOrColumn) {
  const std::string file = make_netcdf(
      "records",
      "netcdf records {\ndimensions:\n  time = UNLIMITED ;\n  one = 1 ;\n  x = 4 ;\nvariables:\n"
      "  double time(time) ;\n    time:units = \"hours since 1900-01-01 00:00:00\" ;\n"
      "  float row(one, x) ;\n  float column(x, one) ;\n  float rain(time, one, x) ;\n"
      "data:\n  time = 0, 1, 2 ;\n  row = 1, 2, 3, 4 ;\n  column = 5, 6, 7, 8 ;\n"
      "  rain = 0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23 ;\n}\n",
      GetParam());
  std::string header;
  ASSERT_EQ(run_command_capture("ncdump", {"-h", file}, header), 0);
  EXPECT_NE(header.find("time = UNLIMITED ; // (3 currently)"), std::string::npos) << header;
  ConsoleCapture console;
  NETCDF_FILE f;
  f.inquire_netcdf_file(file);
  EXPECT_EQ(f.unlimited_dimension_id, 1);
  EXPECT_EQ(f.content.groups(2).params(1).value, "3");

  struct Case {
    const char* variable;
    std::array<int32_t, 4> lengths;
    std::vector<float> expected;  // first dimension fastest
  };
  const std::vector<Case> cases = {
      {"row", {4, 1, 0, 0}, {1, 2, 3, 4}},
      {"column", {1, 4, 0, 0}, {5, 6, 7, 8}},
      {"rain", {4, 1, 3, 0}, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}},
  };
  for (const Case& c : cases) {
    NETCDF_DATA d;
    d.inquire_netcdf_variable(c.variable, file);
    std::array<int32_t, 4> count{1, 1, 1, 1};
    for (int32_t k = 0; k < d.dimension_count; ++k) count[k] = d.dimension_lengths[k];
    EXPECT_EQ(d.dimension_lengths, c.lengths) << c.variable;
    d.set_netcdf_read_window({1, 1, 1, 1}, count, {1, 1, 1, 1}, netcdf_packed_map(count));
    d.read_netcdf_data(file);
    ASSERT_EQ(d.values.size(), static_cast<int64_t>(c.expected.size())) << c.variable;
    for (size_t k = 0; k < c.expected.size(); ++k) {
      EXPECT_EQ(d.values.data()[k], c.expected[k]) << c.variable << " " << k;
    }
  }
}

// A grid variable of a square grid over (time, rows, columns) as its dimension names give
// them; one whose names show its columns and rows the other way round stops, since its counts
// alone would let it be read turned over the diagonal.
TEST(NetcdfRead, GridShapeOfASquareGridFollowsTheDimensionNames) {
  const std::string file = make_netcdf(
      "square",
      "netcdf square {\ndimensions:\n  time = 2 ;\n  lat = 2 ;\n  lon = 2 ;\n  y = 2 ;\n"
      "  x = 2 ;\nvariables:\n  float a(time, lat, lon) ;\n  float b(time, lon, lat) ;\n"
      "  float c(time, y, x) ;\n  float d(time, x, y) ;\n  float e(time, lat, x) ;\n}\n",
      "nc4");
  const struct {
    const char* variable;
    const char* message;  // empty: the shape is the grid's
  } cases[] = {
      {"a", ""},
      {"b", "is (time = 2, lon = 2, lat = 2); it must be (time, rows, columns)"},
      {"c", ""},
      {"d", "is (time = 2, x = 2, y = 2); it must be (time, rows, columns)"},
      {"e", ""},
  };
  for (const auto& c : cases) {
    NETCDF_DATA d;
    d.inquire_netcdf_variable(c.variable, file);
    std::string message;
    try {
      ConsoleCapture quiet;
      require_netcdf_grid_shape(d, file, 2, 2, "grid.nc");
    } catch (const ProcessStop& e) {
      message = e.message();
    }
    if (std::string(c.message).empty()) {
      EXPECT_EQ(message, "") << c.variable;
    } else {
      EXPECT_NE(message.find(c.message), std::string::npos) << c.variable << ": " << message;
    }
  }
}

// The maps of whole reads keep to 32 bits: the product past them is the largest they hold.
TEST(NetcdfRead, PackedMapsOfLargeGrids) {
  using Map = std::array<int32_t, 4>;
  EXPECT_EQ(netcdf_packed_map({3, 2, 48, 1}), (Map{1, 3, 6, 288}));
  EXPECT_EQ(netcdf_packed_map({464, 201, 25000, 1}), (Map{1, 464, 93264, 2147483647}));
  EXPECT_EQ(netcdf_packed_map({65536, 65536, 2, 1}), (Map{1, 65536, 2147483647, 2147483647}));
}

// A dimension longer than 32-bit counts hold (netCDF-4 stores it without its values) stops
// the inquiry and the variable's, instead of reading as a negative length.
TEST(NetcdfRead, DimensionLongerThanCountsHoldStops) {
  const std::string file =
      make_netcdf("long",
                  "netcdf long {\ndimensions:\n  x = 3000000000 ;\n  y = 2 ;\nvariables:\n"
                  "  float w(y, x) ;\n  float v(y) ;\ndata:\n  v = 1, 2 ;\n}\n",
                  "nc4");
  ConsoleCapture console;
  NETCDF_FILE f;
  const std::string inquiry = stop_message([&] { f.inquire_netcdf_file(file); });
  EXPECT_NE(inquiry.find("dimension x of length 3000000000"), std::string::npos) << inquiry;
  EXPECT_NE(inquiry.find(file), std::string::npos) << inquiry;
  NETCDF_DATA d;
  const std::string variable = stop_message([&] { d.inquire_netcdf_variable("w", file); });
  EXPECT_NE(variable.find("variable w: dimension x of length 3000000000"), std::string::npos)
      << variable;
  // A variable of short dimensions in the same file reads.
  d.inquire_netcdf_variable("v", file);
  EXPECT_EQ(d.dimension_lengths[0], 2);
}

}  // namespace
}  // namespace nolt
