// Shapefile main and index files (.shp and .shx): the input is the index file, the separator
// line, then the main file; the attribute table beside them is a fixed one of 16 rows. The
// file is read alone, then by every importer of points and zones.

#include <memory>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "vectors/shapefiles/byte_image.hpp"
#include "vectors/shapefiles/shapefile.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt::fuzz {

namespace {

std::string read_scratch(const char* name) {
  std::string bytes;
  shapefile_bytes::read_file_bytes(scratch_folder() + name, bytes);
  return bytes;
}

void write_table(const std::string& base) {
  DBF_FILE t;
  const std::vector<int32_t> widths{4};
  const std::vector<std::string> names{"name"};
  t.init_list_of_character(widths, names);
  for (int k = 1; k <= 16; ++k) t.add_text_to_list_of_character("n" + std::to_string(k));
  t.write_dbf_file(base);
}

// Runs one reader; a stop ends only that reader.
template <class Read>
void attempt(Read read) {
  try {
    read();
  } catch (const ProcessStop&) {
  }
}

// A file of `n` copies of one record, laid out by the format's rules.
template <class Make>
std::string seed_file(int32_t type, int32_t n, int32_t content_bytes, Make make) {
  SHAPEFILE f;
  f.init_shapefile();
  f.body.init_single_shape_type();
  f.body.header.shape_type = type;
  f.body.record_count = n;
  f.index.record_count = n;
  f.body.shapes.allocate(n);
  f.index.records.allocate(n);
  int32_t offset = 50;
  for (int32_t i = 1; i <= n; ++i) {
    std::unique_ptr<SHAPES> s = make();
    s->record_header = {i, content_bytes / 2};
    s->index = &f.index;
    f.body.shapes(i) = std::move(s);
    f.index.records(i) = {offset, content_bytes / 2};
    offset += 4 + content_bytes / 2;
  }
  f.index.header.copy_main_file_header(f.body.header);
  f.index.header.file_length = 50 + 4 * n;
  f.dbf.init_list_of_character({});
  f.write_shapefile(scratch_folder() + "seed");
  return join_parts({read_scratch("seed.shx"), read_scratch("seed.shp")});
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  const std::vector<std::string_view> parts = split_parts(bytes, 2);
  write_scratch_file("in.shx", parts[0]);
  write_scratch_file("in.shp", parts[1]);
  const std::string base = scratch_folder() + "in";
  write_table(base);
  {
    SHAPEFILE f;
    f.read_shapefile(base);  // a stop here ends the input: every importer would stop alike
    deallocate_shapefile(f);
  }
  attempt([&] {
    ZONES zones;
    read_zones_from_shapefile(zones, base, 1, true);
  });
  attempt([&] {
    ZONES zones;
    read_zones_with_values_from_shapefile(zones, base, true, false);
  });
  attempt([&] {
    DYNAMIC_LIST_OF_VERTEX_WITH_VALUES points;
    read_vertices_with_values_from_shapefile(points, base, true);
    deallocate_vertices_with_values(points);
  });
  attempt([&] {
    DYNAMIC_LIST_OF_VERTEX points;
    read_vertices_from_shapefile(points, base);
    release_listed_vertices(points);
  });
  attempt([&] {
    ZONES zones;
    convert_polygon_shapefile_to_vector_file(zones, base, scratch_folder() + "out.vec");
  });
}

std::vector<std::string> fuzz_seeds() {
  auto polyline = [] {
    auto r = std::make_unique<WSPOLYLINEZ>();
    r->num_parts = 2;
    r->num_points = 3;
    r->parts.allocate(2);
    r->parts(2) = 1;
    r->points.allocate(3);
    r->z_values.allocate(3);
    r->m_values.allocate(3);
    return r;
  };
  auto patch = [] {
    auto r = std::make_unique<WSMULTIPATCH>();
    r->num_parts = 1;
    r->num_points = 2;
    r->parts.allocate(1);
    r->part_types.allocate(1);
    r->points.allocate(2);
    r->z_values.allocate(2);
    r->m_values.allocate(2);
    return r;
  };
  auto multipoint = [] {
    auto r = std::make_unique<WSMULTIPOINTM>();
    r->num_points = 2;
    r->points.allocate(2);
    r->m_values.allocate(2);
    return r;
  };
  return {
      seed_file(13, 2, 76 + 8 + 96, polyline),
      seed_file(31, 1, 76 + 8 + 64, patch),
      seed_file(28, 2, 56 + 48, multipoint),
      seed_file(11, 3, 36, [] { return std::make_unique<WSPOINTZ>(); }),
      seed_file(21, 1, 28, [] { return std::make_unique<WSPOINTM>(); }),
  };
}

}  // namespace nolt::fuzz
