#include "vectors/shapefiles/shapefile.hpp"

#include <algorithm>
#include <string>

#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "vectors/shapefiles/byte_image.hpp"

namespace nolt {

using namespace shapefile_bytes;

namespace {

[[noreturn]] void fail_file(const std::string& file, const std::string& what) {
  stop("ERROR reading the shapefile " + file + ": " + what);
}

[[noreturn]] void fail_record(const SHAPE_RECORD_BYTES& c, const std::string& what) {
  stop("ERROR reading the shapefile " + *c.file + ", record " + std::to_string(c.record) + ": " +
       what);
}

[[noreturn]] void fail_writing(const std::string& file, const std::string& what) {
  stop("ERROR writing the shapefile " + file + ": " + what);
}

void write_or_stop(const std::string& file, const ByteImage& image) {
  if (!write_whole_file(file, image.bytes())) stop("Error writing file: " + file);
}

SHAPE_FILE_BYTES load(std::string_view base_name, const char* extension) {
  SHAPE_FILE_BYTES f;
  f.name = std::string(trim_trailing_blanks(base_name)) + extension;
  if (!read_file_bytes(f.name, f.bytes)) fail_file(f.name, "the file cannot be opened");
  if (f.bytes.size() < 100) fail_file(f.name, "the file is shorter than its 100-byte header");
  return f;
}

// The bytes [at, at + n) of a record's content, checked against its length.
const char* field(const SHAPE_RECORD_BYTES& c, int64_t at, int64_t n) {
  if (at < 0 || n < 0 || at + n > c.size) {
    fail_record(c,
                "the content of " + std::to_string(c.size) + " bytes is too short for its fields");
  }
  return c.data + at;
}

void read_doubles(const char* p, Array1<double>& out, int32_t n) {
  out.deallocate();
  if (n < 1) return;
  out.allocate(n);
  for (int32_t i = 1; i <= n; ++i) out(i) = get_double(p + 8 * int64_t{i - 1});
}

void read_ints(const char* p, Array1<int32_t>& out, int32_t n) {
  out.deallocate();
  if (n < 1) return;
  out.allocate(n);
  for (int32_t i = 1; i <= n; ++i) out(i) = get_le32(p + 4 * int64_t{i - 1});
}

void read_points(const char* p, Array1<SHAPE_POINT>& out, int32_t n) {
  out.deallocate();
  if (n < 1) return;
  out.allocate(n);
  for (int32_t i = 1; i <= n; ++i) {
    out(i).x = get_double(p + 16 * int64_t{i - 1});
    out(i).y = get_double(p + 16 * int64_t{i - 1} + 8);
  }
}

void write_points(ByteImage& f, int64_t at, const Array1<SHAPE_POINT>& points, int32_t n) {
  // One block of 16 n bytes: x then y of points 1 .. n.
  const int64_t count = std::min<int64_t>(n, points.size());
  if (count > 0) f.put_doubles(at, &points.data()->x, 2 * static_cast<size_t>(count));
}

void write_box(ByteImage& f, int64_t at, const SHAPE_BOX& b) {
  f.put_double(at, b.xmin);
  f.put_double(at + 8, b.ymin);
  f.put_double(at + 16, b.xmax);
  f.put_double(at + 24, b.ymax);
}

void read_box(const char* p, SHAPE_BOX& b) {
  b.xmin = get_double(p);
  b.ymin = get_double(p + 8);
  b.xmax = get_double(p + 16);
  b.ymax = get_double(p + 24);
}

// A range and its values (the Z or M block): min, max, then n values, written whole.
void write_range(ByteImage& f, int64_t at, double lo, double hi, const Array1<double>& values) {
  f.put_double(at, lo);
  f.put_double(at + 8, hi);
  if (values.size() > 0) f.put_doubles(at + 16, values.data(), static_cast<size_t>(values.size()));
}

// Reads a Z or M block at `at` when `required` or when the content holds it: measures are
// optional in the format, and writers that have none leave them out.
bool read_range(const SHAPE_RECORD_BYTES& c, int64_t at, int32_t n, bool required, double& lo,
                double& hi, Array1<double>& values) {
  const int64_t bytes = 16 + 8 * int64_t{std::max(n, 0)};
  if (!required && at + bytes > c.size) return false;
  const char* p = field(c, at, bytes);
  lo = get_double(p);
  hi = get_double(p + 8);
  read_doubles(p + 16, values, n);
  return true;
}

void check_counts(const SHAPE_RECORD_BYTES& c, int64_t parts, int64_t points) {
  if (parts < 0 || points < 0) {
    fail_record(c, "negative count of parts (" + std::to_string(parts) + ") or points (" +
                       std::to_string(points) + ")");
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Headers

void WSMAINFILEHEADER::read_main_file_header(const char* p) {
  file_code = get_be32(p);
  for (int k = 0; k < 5; ++k) reserved[static_cast<size_t>(k)] = get_be32(p + 4 + 4 * k);
  file_length = get_be32(p + 24);
  version = get_le32(p + 28);
  shape_type = get_le32(p + 32);
  xmin = get_double(p + 36);
  ymin = get_double(p + 44);
  xmax = get_double(p + 52);
  ymax = get_double(p + 60);
  zmin = get_double(p + 68);
  zmax = get_double(p + 76);
  mmin = get_double(p + 84);
  mmax = get_double(p + 92);
}

void WSMAINFILEHEADER::write_main_file_header(ByteImage& f) const {
  f.put_be32(0, file_code);
  for (int k = 0; k < 5; ++k) f.put_be32(4 + 4 * k, reserved[static_cast<size_t>(k)]);
  f.put_be32(24, file_length);
  f.put_le32(28, version);
  f.put_le32(32, shape_type);
  f.put_double(36, xmin);
  f.put_double(44, ymin);
  f.put_double(52, xmax);
  f.put_double(60, ymax);
  f.put_double(68, zmin);
  f.put_double(76, zmax);
  f.put_double(84, mmin);
  f.put_double(92, mmax);
}

void WSMAINFILEHEADER::copy_main_file_header(const WSMAINFILEHEADER& source) {
  *this = source;
  file_length = 0;
}

// ---------------------------------------------------------------------------------------------
// Records

bool SHAPES::has_own_code(const SHAPE_RECORD_BYTES& c) {
  other_content = get_le32(field(c, 0, 4)) != shape_code();
  return !other_content;
}

int64_t SHAPES::content_position() const {
  const int32_t n = record_header.record_number;
  if (index == nullptr || n < 1 || n > index->records.size()) {
    stop("ERROR writing a shapefile: record number " + std::to_string(n) +
         " has no entry in the index");
  }
  const int64_t at = 2 * int64_t{index->records(n).offset} + 8;
  if (at < 8) {
    stop("ERROR writing a shapefile: record " + std::to_string(n) + " has a negative offset");
  }
  return at;
}

void WSPOINT::read_point(const SHAPE_RECORD_BYTES& c) {
  if (!has_own_code(c)) return;
  const char* p = field(c, 0, 20);
  x = get_double(p + 4);
  y = get_double(p + 12);
}

void WSPOINT::write_point(ByteImage& f) const {
  const int64_t at = content_position();
  f.put_le32(at, 1);
  f.put_double(at + 4, x);
  f.put_double(at + 12, y);
}

void WSPOINTM::read_point_m(const SHAPE_RECORD_BYTES& c) {
  if (!has_own_code(c)) return;
  const char* p = field(c, 0, 28);
  x = get_double(p + 4);
  y = get_double(p + 12);
  m = get_double(p + 20);
}

void WSPOINTM::write_point_m(ByteImage& f) const {
  const int64_t at = content_position();
  f.put_le32(at, 21);
  f.put_double(at + 4, x);
  f.put_double(at + 12, y);
  f.put_double(at + 20, m);
}

void WSPOINTZ::read_point_z(const SHAPE_RECORD_BYTES& c) {
  if (!has_own_code(c)) return;
  const char* p = field(c, 0, 28);
  x = get_double(p + 4);
  y = get_double(p + 12);
  z = get_double(p + 20);
  // The measure is optional in the format.
  if (c.size >= 36) m = get_double(p + 28);
}

void WSPOINTZ::write_point_z(ByteImage& f) const {
  const int64_t at = content_position();
  f.put_le32(at, 11);
  f.put_double(at + 4, x);
  f.put_double(at + 12, y);
  f.put_double(at + 20, z);
  f.put_double(at + 28, 0.0);
}

void WSMULTIPOINT::read_multipoint(const SHAPE_RECORD_BYTES& c) {
  if (!has_own_code(c)) return;
  const char* p = field(c, 0, 40);
  read_box(p + 4, box);
  num_points = get_le32(p + 36);
  check_counts(c, 0, num_points);
  read_points(field(c, 40, 16 * int64_t{num_points}), points, num_points);
}

void WSMULTIPOINT::write_multipoint(ByteImage& f) const {
  const int64_t at = content_position();
  f.put_le32(at, shape_code());
  write_box(f, at + 4, box);
  f.put_le32(at + 36, num_points);
  write_points(f, at + 40, points, num_points);
}

void WSMULTIPOINTM::read_multipoint_m(const SHAPE_RECORD_BYTES& c) {
  if (!has_own_code(c)) return;
  const char* p = field(c, 0, 40);
  read_box(p + 4, box);
  num_points = get_le32(p + 36);
  check_counts(c, 0, num_points);
  read_points(field(c, 40, 16 * int64_t{num_points}), points, num_points);
  read_range(c, 40 + 16 * int64_t{num_points}, num_points, false, m_min, m_max, m_values);
}

void WSMULTIPOINTM::write_multipoint_m(ByteImage& f) const {
  write_multipoint(f);
  write_range(f, content_position() + 40 + 16 * int64_t{num_points}, m_min, m_max, m_values);
}

void WSMULTIPOINTZ::read_multipoint_z(const SHAPE_RECORD_BYTES& c) {
  if (!has_own_code(c)) return;
  const char* p = field(c, 0, 40);
  read_box(p + 4, box);
  num_points = get_le32(p + 36);
  check_counts(c, 0, num_points);
  const int64_t n = num_points;
  read_points(field(c, 40, 16 * n), points, num_points);
  read_range(c, 40 + 16 * n, num_points, true, z_min, z_max, z_values);
  read_range(c, 56 + 24 * n, num_points, false, m_min, m_max, m_values);
}

void WSMULTIPOINTZ::write_multipoint_z(ByteImage& f) const {
  write_multipoint(f);
  const int64_t at = content_position();
  const int64_t n = num_points;
  write_range(f, at + 40 + 16 * n, z_min, z_max, z_values);
  write_range(f, at + 56 + 24 * n, m_min, m_max, m_values);
}

void WSPOLYLINE::read_family(const SHAPE_RECORD_BYTES& c) {
  const char* p = field(c, 0, 44);
  read_box(p + 4, box);
  num_parts = get_le32(p + 36);
  num_points = get_le32(p + 40);
  check_counts(c, num_parts, num_points);
  const int64_t np = num_parts;
  const int64_t n = num_points;
  auto* patch = dynamic_cast<WSMULTIPATCH*>(this);
  const int64_t part_bytes = (patch ? 8 : 4) * np;
  // Everything the class demands must fit before any list is made.
  const int64_t after_points = 44 + part_bytes + 16 * n;
  const bool has_z = dynamic_cast<WSPOLYLINEZ*>(this) != nullptr;
  field(c, 0, after_points + (has_z ? 16 + 8 * n : 0));
  read_ints(c.data + 44, parts, num_parts);
  for (int32_t k = 1; k <= num_parts; ++k) {
    const int32_t start = parts(k);
    if (start < 0 || start > num_points || (k > 1 && start < parts(k - 1))) {
      fail_record(c, "part " + std::to_string(k) + " starts at point " + std::to_string(start) +
                         ", outside the record's " + std::to_string(num_points) +
                         " points or before the previous part");
    }
  }
  if (patch) read_ints(c.data + 44 + 4 * np, patch->part_types, num_parts);
  read_points(c.data + 44 + part_bytes, points, num_points);
  if (auto* zr = dynamic_cast<WSPOLYLINEZ*>(this)) {
    read_range(c, after_points, num_points, true, zr->z_min, zr->z_max, zr->z_values);
    read_range(c, after_points + 16 + 8 * n, num_points, false, zr->m_min, zr->m_max, zr->m_values);
  } else if (auto* mr = dynamic_cast<WSPOLYLINEM*>(this)) {
    read_range(c, after_points, num_points, false, mr->m_min, mr->m_max, mr->m_values);
  }
}

void WSPOLYLINE::write_family(ByteImage& f) const {
  const int64_t at = content_position();
  f.put_le32(at, shape_code());
  write_box(f, at + 4, box);
  f.put_le32(at + 36, num_parts);
  f.put_le32(at + 40, num_points);
  if (parts.size() > 0) f.put_le32s(at + 44, parts.data(), static_cast<size_t>(parts.size()));
  int64_t pos = at + 44 + 4 * int64_t{num_parts};
  if (auto* patch = dynamic_cast<const WSMULTIPATCH*>(this)) {
    if (patch->part_types.size() > 0) {
      f.put_le32s(pos, patch->part_types.data(), static_cast<size_t>(patch->part_types.size()));
    }
    pos += 4 * int64_t{num_parts};
  }
  write_points(f, pos, points, num_points);
  pos += 16 * int64_t{num_points};
  const int64_t block = 16 + 8 * int64_t{num_points};
  if (auto* zr = dynamic_cast<const WSPOLYLINEZ*>(this)) {
    write_range(f, pos, zr->z_min, zr->z_max, zr->z_values);
    write_range(f, pos + block, zr->m_min, zr->m_max, zr->m_values);
  } else if (auto* mr = dynamic_cast<const WSPOLYLINEM*>(this)) {
    write_range(f, pos, mr->m_min, mr->m_max, mr->m_values);
  }
}

void WSPOLYLINE::read_polyline(const SHAPE_RECORD_BYTES& c) {
  if (has_own_code(c)) read_family(c);
}
void WSPOLYLINE::write_polyline(ByteImage& f) const { write_family(f); }
void WSPOLYGON::read_polygon(const SHAPE_RECORD_BYTES& c) {
  if (has_own_code(c)) read_family(c);
}
void WSPOLYGON::write_polygon(ByteImage& f) const { write_family(f); }
void WSPOLYLINEM::read_polyline_m(const SHAPE_RECORD_BYTES& c) {
  if (has_own_code(c)) read_family(c);
}
void WSPOLYLINEM::write_polyline_m(ByteImage& f) const { write_family(f); }
void WSPOLYGONM::read_polygon_m(const SHAPE_RECORD_BYTES& c) {
  if (has_own_code(c)) read_family(c);
}
void WSPOLYGONM::write_polygon_m(ByteImage& f) const { write_family(f); }
void WSPOLYLINEZ::read_polyline_z(const SHAPE_RECORD_BYTES& c) {
  if (has_own_code(c)) read_family(c);
}
void WSPOLYLINEZ::write_polyline_z(ByteImage& f) const { write_family(f); }
void WSPOLYGONZ::read_polygon_z(const SHAPE_RECORD_BYTES& c) {
  if (has_own_code(c)) read_family(c);
}
void WSPOLYGONZ::write_polygon_z(ByteImage& f) const { write_family(f); }
void WSMULTIPATCH::read_multipatch(const SHAPE_RECORD_BYTES& c) {
  if (has_own_code(c)) read_family(c);
}
void WSMULTIPATCH::write_multipatch(ByteImage& f) const { write_family(f); }

std::unique_ptr<SHAPES> make_shape_record(int32_t shape_type) {
  switch (shape_type) {
    case 1:
      return std::make_unique<WSPOINT>();
    case 3:
      return std::make_unique<WSPOLYLINE>();
    case 5:
      return std::make_unique<WSPOLYGON>();
    case 8:
      return std::make_unique<WSMULTIPOINT>();
    case 11:
      return std::make_unique<WSPOINTZ>();
    case 13:
      return std::make_unique<WSPOLYLINEZ>();
    case 15:
      return std::make_unique<WSPOLYGONZ>();
    case 18:
      return std::make_unique<WSMULTIPOINTZ>();
    case 21:
      return std::make_unique<WSPOINTM>();
    case 23:
      return std::make_unique<WSPOLYLINEM>();
    case 25:
      return std::make_unique<WSPOLYGONM>();
    case 28:
      return std::make_unique<WSMULTIPOINTM>();
    case 31:
      return std::make_unique<WSMULTIPATCH>();
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Index file

void SHAPEINDEX::read_shx_file(std::string_view base_name) {
  const SHAPE_FILE_BYTES f = load(base_name, ".shx");
  read_shx_header(f);
  read_shx_records(f);
}

void SHAPEINDEX::read_shx_header(const SHAPE_FILE_BYTES& f) {
  header.read_main_file_header(f.bytes.data());
  const int64_t announced = std::max<int64_t>((int64_t{header.file_length} - 50) / 4, 0);
  const int64_t room = (static_cast<int64_t>(f.bytes.size()) - 100) / 8;
  if (announced > room) {
    fail_file(f.name, "the header announces " + std::to_string(announced) +
                          " records, the file holds " + std::to_string(room));
  }
  record_count = static_cast<int32_t>(announced);
}

void SHAPEINDEX::read_shx_records(const SHAPE_FILE_BYTES& f) {
  records.deallocate();
  records.allocate(record_count);
  const char* p = f.bytes.data() + 100;
  for (int32_t i = 1; i <= record_count; ++i) {
    records(i).offset = get_be32(p + 8 * int64_t{i - 1});
    records(i).content_length = get_be32(p + 8 * int64_t{i - 1} + 4);
  }
}

namespace {

// The bytes of the index file; an index that does not hold its records stops.
ByteImage shx_image(const SHAPEINDEX& index) {
  ByteImage f;
  f.reserve(100 + 8 * static_cast<size_t>(std::max(index.record_count, 0)));
  index.write_shx_header(f);
  index.write_shx_records(f);
  return f;
}

}  // namespace

void SHAPEINDEX::write_shx_file(std::string_view base_name) const {
  write_or_stop(std::string(trim_trailing_blanks(base_name)) + ".shx", shx_image(*this));
}

void SHAPEINDEX::write_shx_header(ByteImage& f) const { header.write_main_file_header(f); }

void SHAPEINDEX::write_shx_records(ByteImage& f) const {
  if (record_count > records.size()) {
    stop("ERROR writing a shapefile: the index has " + std::to_string(records.size()) +
         " records, not " + std::to_string(record_count));
  }
  for (int32_t i = 1; i <= record_count; ++i) {
    f.put_be32(100 + 8 * int64_t{i - 1}, records(i).offset);
    f.put_be32(104 + 8 * int64_t{i - 1}, records(i).content_length);
  }
}

// ---------------------------------------------------------------------------------------------
// Main file

void SHAPEFILE_SINGLESHAPETYPE::init_single_shape_type() {
  header.file_code = 9994;
  header.version = 1000;
}

void SHAPEFILE_SINGLESHAPETYPE::read_shp_header(const SHAPE_FILE_BYTES& f) {
  header.read_main_file_header(f.bytes.data());
  record_count = index->record_count;
}

void SHAPEFILE_SINGLESHAPETYPE::read_shp_records(const SHAPE_FILE_BYTES& f) {
  shapes.deallocate();
  if (!make_shape_record(header.shape_type) || record_count < 1) return;
  shapes.allocate(record_count);
  const int64_t size = static_cast<int64_t>(f.bytes.size());
  const char* bytes = f.bytes.data();
  for (int32_t i = 1; i <= record_count; ++i) {
    std::unique_ptr<SHAPES> s = make_shape_record(header.shape_type);
    s->index = index;
    const int64_t at = 2 * int64_t{index->records(i).offset};
    SHAPE_RECORD_BYTES c{nullptr, 0, &f.name, i};
    if (at < 100 || at + 8 > size) {
      fail_record(c, "the index places it at byte " + std::to_string(at) +
                         ", outside the records of a file of " + std::to_string(size) + " bytes");
    }
    s->record_header.record_number = get_be32(bytes + at);
    s->record_header.content_length = get_be32(bytes + at + 4);
    // The content is found through the record's own number; a number that has no index entry
    // (a damaged or foreign file) is replaced by the record's position.
    const int32_t n = s->record_header.record_number;
    const int32_t key = n >= 1 && n <= record_count ? n : i;
    const int64_t start = 2 * int64_t{index->records(key).offset} + 8;
    const int64_t length = 2 * int64_t{index->records(key).content_length};
    if (start < 108 || length < 0 || start + length > size) {
      fail_record(c, "its content of " + std::to_string(length) + " bytes at byte " +
                         std::to_string(start) + " lies outside the file of " +
                         std::to_string(size) + " bytes");
    }
    c.data = bytes + start;
    c.size = length;
    s->read(c);
    shapes(i) = std::move(s);
  }
}

void SHAPEFILE_SINGLESHAPETYPE::write_shp_header(ByteImage& f) const {
  header.write_main_file_header(f);
}

void SHAPEFILE_SINGLESHAPETYPE::write_shp_records(ByteImage& f) const {
  if (record_count > shapes.size() || record_count > index->records.size()) {
    stop("ERROR writing a shapefile: " + std::to_string(record_count) + " records announced, " +
         std::to_string(shapes.size()) + " records and " + std::to_string(index->records.size()) +
         " index entries held");
  }
  for (int32_t i = 1; i <= record_count; ++i) {
    const int64_t at = 2 * int64_t{index->records(i).offset};
    if (at < 0) {
      stop("ERROR writing a shapefile: record " + std::to_string(i) + " has a negative offset");
    }
    const SHAPES& s = *shapes(i);
    f.put_be32(at, s.record_header.record_number);
    f.put_be32(at + 4, s.record_header.content_length);
    s.write(f);
  }
}

// ---------------------------------------------------------------------------------------------
// The shapefile

void SHAPEFILE::init_shapefile() {
  body.index = &index;
  index.owner = this;
  dbf.owner = this;
}

void SHAPEFILE::read_shapefile(std::string_view base_name) {
  init_shapefile();
  dbf.read_dbf_file(base_name);
  index.read_shx_file(base_name);
  const SHAPE_FILE_BYTES main = load(base_name, ".shp");
  body.read_shp_header(main);
  body.read_shp_records(main);
}

void SHAPEFILE::write_shapefile(std::string_view base_name) {
  const std::string base(trim_trailing_blanks(base_name));
  // The index and main files are made first, so that one that stops leaves the previous three
  // files as they were; the table's own checks come before its first byte is written.
  const ByteImage shx = shx_image(index);
  ByteImage main;
  int64_t end = 100;
  if (body.record_count > 0 && body.record_count <= index.records.size()) {
    const WSINDEXFILERECORDHEADER& last = index.records(body.record_count);
    end = std::max<int64_t>(end, 2 * (int64_t{last.offset} + 4 + last.content_length));
  }
  main.reserve(static_cast<size_t>(end));
  body.write_shp_header(main);
  body.write_shp_records(main);
  if (body.header.file_length == 0) {
    const int64_t words = static_cast<int64_t>(main.size()) / 2;
    if (words > INT32_MAX) fail_writing(base + ".shp", "the file is larger than the format allows");
    body.header.file_length = static_cast<int32_t>(words);
    main.put_be32(24, body.header.file_length);
  }
  dbf.write_dbf_file(base);
  write_or_stop(base + ".shx", shx);
  write_or_stop(base + ".shp", main);
}

void deallocate_shapefile(SHAPEFILE& shapefile) {
  free_list_of_character_storage(shapefile.dbf);
  shapefile.index.records.deallocate();
  shapefile.body.shapes.deallocate();
}

}  // namespace nolt
