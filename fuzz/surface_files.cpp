// Text and binary surface files: each input is read as both, and a surface read is written
// back in both forms and read again.

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "geometry/triangles/triangles.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string text = write_scratch_file("surface.txt", bytes);
  SURFACE s;
  s.filename = text;
  try {
    s.read_surface_text();
    s.filename = write_scratch_file("back.txt", "");
    s.write_surface_text();
    s.read_surface_text();
  } catch (const ProcessStop&) {
  }
  const std::string binary = write_scratch_file("surface.tri", bytes);
  SURFACE b;
  try {
    b.read_surface_binary(binary);
    b.write_surface_binary(write_scratch_file("back.tri", ""));
    b.read_surface_binary();
    b.build_vertex_triangle_lists();
  } catch (const ProcessStop&) {
  }
}

std::vector<std::string> fuzz_seeds() {
  std::string binary;
  const auto put = [&](const auto& v) {
    binary.append(reinterpret_cast<const char*>(&v), sizeof v);
  };
  put(int32_t{3});
  for (int32_t k = 1; k <= 3; ++k) {
    put(float(k)), put(float(k * k)), put(0.5f), put(0.0f);
    put(int16_t{0}), put(int16_t{0}), put(k), put(int16_t{-1});
  }
  put(int32_t{1}), put(int32_t{1}), put(int32_t{2}), put(int32_t{3});
  return {"4\n0 0 1\n1 0 2\n1 1 3\n0 1 4\n2\n1 2 3\n1 3 4\n", "1\n 1.5e3, 2 -3\n0\n", binary};
}

}  // namespace nolt::fuzz
