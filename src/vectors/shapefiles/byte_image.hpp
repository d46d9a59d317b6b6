#pragma once
// Byte images of the shapefile and dBASE files: a file is built whole in memory by positioned
// stores and written in one go, and read in one go and decoded from memory, so that no record
// costs a system call. Integers and doubles are stored little- or big-endian as the format
// says, whatever the machine's own order.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace nolt::shapefile_bytes {

inline uint32_t swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}
inline uint64_t swap64(uint64_t v) {
  return (uint64_t{swap32(static_cast<uint32_t>(v))} << 32) |
         swap32(static_cast<uint32_t>(v >> 32));
}
inline uint32_t to_little(uint32_t v) {
  return std::endian::native == std::endian::little ? v : swap32(v);
}
inline uint64_t to_little(uint64_t v) {
  return std::endian::native == std::endian::little ? v : swap64(v);
}
inline uint32_t to_big(uint32_t v) {
  return std::endian::native == std::endian::big ? v : swap32(v);
}

// A file under construction: stores beyond the current end extend it with zero bytes, so that
// bytes no store covers read as zero, as in a new file.
class ByteImage {
 public:
  void reserve(size_t n) { bytes_.reserve(n); }
  size_t size() const { return bytes_.size(); }
  const std::string& bytes() const { return bytes_; }

  void put_bytes(int64_t at, const void* data, size_t n) {
    char* p = room(at, n);
    if (n > 0) std::memcpy(p, data, n);
  }
  void put_byte(int64_t at, uint8_t v) { put_bytes(at, &v, 1); }
  void put_le16(int64_t at, uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v & 0xff), static_cast<uint8_t>(v >> 8)};
    put_bytes(at, b, 2);
  }
  void put_le32(int64_t at, int32_t v) {
    const uint32_t u = to_little(static_cast<uint32_t>(v));
    put_bytes(at, &u, 4);
  }
  void put_be32(int64_t at, int32_t v) {
    const uint32_t u = to_big(static_cast<uint32_t>(v));
    put_bytes(at, &u, 4);
  }
  void put_double(int64_t at, double v) {
    const uint64_t u = to_little(std::bit_cast<uint64_t>(v));
    put_bytes(at, &u, 8);
  }
  // n doubles from memory, little-endian, in one copy on a little-endian machine.
  void put_doubles(int64_t at, const double* v, size_t n) {
    if (std::endian::native == std::endian::little) {
      put_bytes(at, v, 8 * n);
    } else {
      for (size_t i = 0; i < n; ++i) put_double(at + 8 * static_cast<int64_t>(i), v[i]);
    }
  }
  void put_le32s(int64_t at, const int32_t* v, size_t n) {
    if (std::endian::native == std::endian::little) {
      put_bytes(at, v, 4 * n);
    } else {
      for (size_t i = 0; i < n; ++i) put_le32(at + 4 * static_cast<int64_t>(i), v[i]);
    }
  }

 private:
  char* room(int64_t at, size_t n) {
    const size_t end = static_cast<size_t>(at) + n;
    if (end > bytes_.size()) {
      if (end > bytes_.capacity()) bytes_.reserve(std::max(end, 2 * bytes_.capacity()));
      bytes_.resize(end, '\0');
    }
    return bytes_.data() + at;
  }
  std::string bytes_;
};

// Decoding from a loaded file; the caller has checked that the bytes lie inside it.
inline int32_t get_le32(const char* p) {
  uint32_t u;
  std::memcpy(&u, p, 4);
  return static_cast<int32_t>(to_little(u));
}
inline int32_t get_be32(const char* p) {
  uint32_t u;
  std::memcpy(&u, p, 4);
  return static_cast<int32_t>(to_big(u));
}
inline uint16_t get_le16(const char* p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
}
inline double get_double(const char* p) {
  uint64_t u;
  std::memcpy(&u, p, 8);
  return std::bit_cast<double>(to_little(u));
}

// The whole file in one read; false when it cannot be opened or read.
bool read_file_bytes(std::string_view path, std::string& bytes);

}  // namespace nolt::shapefile_bytes
