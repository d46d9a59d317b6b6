#include "vectors/shapefiles/byte_image.hpp"

#include <sys/stat.h>

#include <cstdio>

#include "core/files/open_file.hpp"

namespace nolt::shapefile_bytes {

bool read_file_bytes(std::string_view path, std::string& bytes) {
  std::FILE* f = open_file(path, "rb");
  if (f == nullptr) return false;
  struct stat st {};
  bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    ok = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // A file that grew since the size was taken is read as it stood then.
  }
  std::fclose(f);
  return ok;
}

}  // namespace nolt::shapefile_bytes
