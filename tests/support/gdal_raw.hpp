#pragma once
// Raw binary grids read back through GDAL: a VRT written by the test from the layout alone
// describes `nx` x `ny` values of a GDAL type, x fastest, little-endian, from a byte offset.

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <utility>

#include "core/process/run_command.hpp"
#include "test_support.hpp"

namespace nolt::test {

// A real as a GDAL program's argument, to the last digit.
inline std::string gdal_number(double v) {
  std::ostringstream s;
  s << std::setprecision(17) << v;
  return s.str();
}

// The VRT `data` + suffix + ".vrt" of the raw grid; its name.
inline std::string write_raw_vrt(const std::string& data, int32_t nx, int32_t ny,
                                 const std::string& type, int32_t width, int64_t offset = 0,
                                 const std::string& suffix = "") {
  const std::string vrt = data + suffix + ".vrt";
  std::ostringstream v;
  v << "<VRTDataset rasterXSize=\"" << nx << "\" rasterYSize=\"" << ny << "\">\n"
    << " <VRTRasterBand dataType=\"" << type << "\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
    << "  <SourceFilename relativeToVRT=\"0\">" << data << "</SourceFilename>\n"
    << "  <ImageOffset>" << offset << "</ImageOffset><PixelOffset>" << width << "</PixelOffset>"
    << "<LineOffset>" << int64_t(width) * nx << "</LineOffset><ByteOrder>LSB</ByteOrder>\n"
    << " </VRTRasterBand>\n</VRTDataset>\n";
  write_file(vrt, v.str());
  return vrt;
}

// gdalinfo -stats of a raw grid: its minimum and maximum.
inline std::pair<double, double> gdal_minimum_maximum(const std::string& data, int32_t nx,
                                                      int32_t ny, const std::string& type,
                                                      int32_t width, int64_t offset = 0,
                                                      const std::string& suffix = "") {
  const std::string vrt = write_raw_vrt(data, nx, ny, type, width, offset, suffix);
  std::string out;
  EXPECT_EQ(run_command_capture("gdalinfo", {"-stats", vrt}, out), 0) << out;
  const auto value_of = [&](const std::string& key) {
    const size_t p = out.find(key);
    return p == std::string::npos ? -1e30 : std::stod(out.substr(p + key.size()));
  };
  return {value_of("STATISTICS_MINIMUM="), value_of("STATISTICS_MAXIMUM=")};
}

}  // namespace nolt::test
