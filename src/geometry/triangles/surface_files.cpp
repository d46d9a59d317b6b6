// The text and binary surface files.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "geometry/triangles/triangles.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// Bytes of one vertex and one triangle record of the binary file.
constexpr int64_t vertex_record_bytes = 26;
constexpr int64_t triangle_record_bytes = 12;

void write_whole(const std::string& name, const std::string& bytes) {
  if (!write_whole_file(name, bytes)) stop("Error writing file: " + name);
}

// The writers give the vertices their positions as numbers when the first one has none.
void number_unnumbered_vertices(DYNAMIC_LIST_OF_VERTEX& vertices) {
  if (vertices.count >= 1 && vertices.vertex(1).id == 0) vertices.renumber_vertex_list();
}

// The corner numbers of every triangle must name a vertex of the file.
int32_t checked_position(int64_t k, int64_t n, const std::string& name, int64_t record) {
  if (k < 1 || k > n) {
    stop("ERROR in the file " + name + " at record " + std::to_string(record) +
         ": vertex position " + std::to_string(k) + " not in 1.." + std::to_string(n));
  }
  return static_cast<int32_t>(k);
}

template <class T>
void put(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

template <class T>
T take(const std::string& in, int64_t at) {
  T value;
  std::memcpy(&value, in.data() + at, sizeof(T));
  return value;
}

// The values of one free-form record: a record whose line runs out of values goes on on the
// next line, and blank lines are passed over; what follows its last value on that line is
// ignored (a comment may stand there).
template <class T, size_t N>
void read_free_form_record(VectorFileLines& in, std::string_view what, T (&values)[N]) {
  size_t got = 0;
  while (got < N) {
    ListReader reader(in.next_line(what));
    for (ListStatus s; got < N && (s = reader.read(values[got])) != ListStatus::end; ++got) {
      if (s != ListStatus::ok) in.fail(what);
    }
  }
}

// A count of a text file, at most what the rest of the file could describe.
int32_t read_text_count(VectorFileLines& in, std::string_view what, size_t bytes_per_item) {
  int32_t n[1] = {0};
  read_free_form_record(in, what, n);
  if (n[0] < 0 || static_cast<size_t>(n[0]) > in.bytes_left() / bytes_per_item + 1) in.fail(what);
  return n[0];
}

}  // namespace

void SURFACE::write_surface_text() {
  const std::string name(trim_trailing_blanks(filename));
  std::string out;
  out += format_integer(vertices.count, 12) + "\n";
  for (int32_t k = 1; k <= vertices.count; ++k) {
    const VERTEX& v = vertices.vertex(k);
    out += list_directed_double(v.x) + list_directed_double(v.y) + list_directed_double(v.z) + "\n";
  }
  out += format_integer(triangles.nb, 12) + "\n";
  number_unnumbered_vertices(vertices);
  for (int32_t j = 1; j <= triangles.nb; ++j) {
    const TRIANGLE& t = triangles.triangle(j);
    out += format_integer(t.corner1->id, 12) + format_integer(t.corner2->id, 12) +
           format_integer(t.corner3->id, 12) + "\n";
  }
  write_whole(name, out);
}

void SURFACE::read_surface_text() {
  const std::string name(trim_trailing_blanks(filename));
  VectorFileLines in(name);
  // What the surface held goes first: its triangles are destroyed, its vertices left alone.
  free_surface_contents();
  vertices.init_vertex_list();
  init_list_of_triangles_default(triangles);
  // A vertex record holds at least "0 0 0" and a separator; a triangle record "1 1 1".
  const int32_t n = read_text_count(in, "a vertex count", 6);
  vertices.increment = std::max(n, 1);
  VERTEX* made = make_surface_vertices(n);
  for (int32_t k = 1; k <= n; ++k) {
    double xyz[3] = {0.0, 0.0, 0.0};
    read_free_form_record(in, "a vertex line x y z", xyz);
    VERTEX& v = made[k - 1];
    v.set_vertex(xyz[0], xyz[1], xyz[2], 3, 0, 0);
    vertices.add_vertex_to_list(v);
  }
  const int32_t t = read_text_count(in, "a triangle count", 6);
  triangles.increment = std::max(t, 1);
  for (int32_t j = 1; j <= t; ++j) {
    int64_t corner[3] = {0, 0, 0};
    read_free_form_record(in, "a triangle line of three vertex positions", corner);
    const int64_t record = 2 + static_cast<int64_t>(n) + j;
    triangles.append_new_triangle(vertices.vertex(checked_position(corner[0], n, name, record)),
                                  vertices.vertex(checked_position(corner[1], n, name, record)),
                                  vertices.vertex(checked_position(corner[2], n, name, record)));
  }
}

void SURFACE::write_surface_binary(std::optional<std::string_view> name) {
  if (name) filename = std::string(*name);
  const std::string target(trim_trailing_blanks(filename));
  std::string out;
  out.reserve(static_cast<size_t>(8 + vertex_record_bytes * vertices.count +
                                  triangle_record_bytes * triangles.nb));
  put<int32_t>(out, vertices.count);
  for (int32_t k = 1; k <= vertices.count; ++k) {
    const VERTEX& v = vertices.vertex(k);
    put<float>(out, static_cast<float>(v.x));
    put<float>(out, static_cast<float>(v.y));
    put<float>(out, static_cast<float>(v.z));
    put<float>(out, 0.0f);
    put<int16_t>(out, 0);
    put<int16_t>(out, 0);
    put<int32_t>(out, k);
    put<int16_t>(out, -1);
  }
  put<int32_t>(out, triangles.nb);
  number_unnumbered_vertices(vertices);
  for (int32_t j = 1; j <= triangles.nb; ++j) {
    const TRIANGLE& t = triangles.triangle(j);
    put<int32_t>(out, t.corner1->id);
    put<int32_t>(out, t.corner2->id);
    put<int32_t>(out, t.corner3->id);
  }
  write_whole(target, out);
}

void SURFACE::read_surface_binary(std::optional<std::string_view> name) {
  if (name) filename = std::string(*name);
  const std::string source(trim_trailing_blanks(filename));
  std::FILE* f = open_file(source, "rb");
  if (f == nullptr) stop("Missing file : " + source);
  std::string in;
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) in.append(buffer, got);
  std::fclose(f);

  const int64_t size = static_cast<int64_t>(in.size());
  const auto fail = [&](const std::string& what) {
    stop("ERROR in the file " + source + ": " + what);
  };
  if (size < 4) fail("no vertex count");
  const int32_t n = take<int32_t>(in, 0);
  if (n < 0 || 4 + vertex_record_bytes * n + 4 > size) {
    fail("the vertex count " + std::to_string(n) + " does not fit the file's size");
  }
  const int64_t triangle_count_at = 4 + vertex_record_bytes * n;
  const int32_t t = take<int32_t>(in, triangle_count_at);
  if (t < 0 || triangle_count_at + 4 + triangle_record_bytes * t != size) {
    fail("the triangle count " + std::to_string(t) + " does not fit the file's size");
  }

  free_surface_contents();
  vertices.init_vertex_list(std::max(n, 1));
  init_list_of_triangles_default(triangles);
  triangles.increment = std::max(t, 1);
  VERTEX* made = make_surface_vertices(n);
  for (int32_t k = 1; k <= n; ++k) {
    const int64_t at = 4 + vertex_record_bytes * (k - 1);
    VERTEX& v = made[k - 1];
    v.set_vertex(take<float>(in, at), take<float>(in, at + 4), take<float>(in, at + 8), 3, 0, 0);
    vertices.add_vertex_to_list(v);
  }
  for (int32_t j = 1; j <= t; ++j) {
    const int64_t at = triangle_count_at + 4 + triangle_record_bytes * (j - 1);
    const int64_t record = 2 + static_cast<int64_t>(n) + j;
    VERTEX* c[3];
    for (int m = 0; m < 3; ++m) {
      c[m] = &vertices.vertex(checked_position(take<int32_t>(in, at + 4 * m), n, source, record));
    }
    triangles.append_new_triangle(*c[0], *c[1], *c[2]);
  }
}

}  // namespace nolt
