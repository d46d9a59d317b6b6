#pragma once
// Helpers of the shapefile tests: decoding of file bytes, independent of the code under test,
// and the outside reader ogrinfo.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "vectors/shapefiles/shapefile.hpp"
#include "test_support.hpp"

namespace nolt::test {

inline int32_t be32_at(const std::string& b, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                              (uint32_t{p[2]} << 8) | uint32_t{p[3]});
}
inline int32_t le32_at(const std::string& b, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return static_cast<int32_t>((uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) |
                              (uint32_t{p[1]} << 8) | uint32_t{p[0]});
}
inline int32_t le16_at(const std::string& b, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return p[0] | (p[1] << 8);
}
inline double double_at(const std::string& b, size_t at) {
  double v;
  std::memcpy(&v, b.data() + at, 8);  // the test machine is little-endian
  return v;
}
inline uint8_t byte_at(const std::string& b, size_t at) { return static_cast<uint8_t>(b[at]); }

// Runs `what` and returns the stop message; fails the test when it does not stop.
inline std::string stop_message(const std::function<void()>& what) {
  try {
    what();
  } catch (const ProcessStop& e) {
    return e.message();
  }
  ADD_FAILURE() << "no stop";
  return {};
}

// ogrinfo's summary of every layer of a file, or an empty text when ogrinfo fails.
inline std::string ogrinfo(const std::string& file) {
  std::string out;
  if (run_command_capture("ogrinfo", {"-ro", "-al", as_command_argument_path(file)}, out) != 0)
    return {};
  return out;
}

// Sets the parts (0-based first points) and points of a polyline-family record.
template <class T>
void set_parts_and_points(T& r, const std::vector<int32_t>& parts,
                          const std::vector<SHAPE_POINT>& points) {
  r.num_parts = static_cast<int32_t>(parts.size());
  r.num_points = static_cast<int32_t>(points.size());
  r.parts.allocate(r.num_parts);
  for (int32_t k = 1; k <= r.num_parts; ++k) r.parts(k) = parts[static_cast<size_t>(k - 1)];
  r.points.allocate(r.num_points);
  for (int32_t k = 1; k <= r.num_points; ++k) r.points(k) = points[static_cast<size_t>(k - 1)];
}

}  // namespace nolt::test
