#pragma once
// One shapefile in memory: the main file (base + ".shp"), the index file (base + ".shx") and
// the attribute table (base + ".dbf"), with the thirteen record classes of the format.
//
// Nothing geometric is computed here: offsets, content lengths, record numbers, counts, boxes
// and ranges go out exactly as the caller stored them. The one value derived is the main
// file's length, measured after writing when the caller leaves it 0. Headers and record
// headers are big-endian where the format says so, record contents little-endian.
//
// Each file is built whole in memory and written in one go over the target (an older, longer
// file leaves no tail); each is read in one go, and every count, offset and part index is
// checked against the file before anything is allocated or read: a damaged file stops with a
// message naming the file and the record.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "vectors/shapefiles/dbf_file.hpp"

namespace nolt {

namespace shapefile_bytes {
class ByteImage;
}

class SHAPEINDEX;
class SHAPEFILE;

// A file loaded whole, with its name for messages.
struct SHAPE_FILE_BYTES {
  std::string name;
  std::string bytes;
};

// The content of one record as it lies in the main file, bounded by its content length.
struct SHAPE_RECORD_BYTES {
  const char* data = nullptr;
  int64_t size = 0;
  const std::string* file = nullptr;
  int32_t record = 0;  // list position, for messages
};

// The 100-byte header of the main file and of the index file.
struct WSMAINFILEHEADER {
  int32_t file_code = 0;
  std::array<int32_t, 5> reserved{};
  int32_t file_length = 0;  // 16-bit words
  int32_t version = 0;
  int32_t shape_type = 0;
  double xmin = 0.0;
  double ymin = 0.0;
  double xmax = 0.0;
  double ymax = 0.0;
  double zmin = 0.0;
  double zmax = 0.0;
  double mmin = 0.0;
  double mmax = 0.0;

  // Bytes 0 to 99 of a loaded file (at least 100 bytes long).
  void read_main_file_header(const char* bytes);
  // Bytes 0 to 99 of a file being built.
  void write_main_file_header(shapefile_bytes::ByteImage& file) const;
  // Every field of the source except file_length, which becomes 0.
  void copy_main_file_header(const WSMAINFILEHEADER& source);
};

struct WSMAINFILERECORDHEADER {
  int32_t record_number = 0;   // 1-based
  int32_t content_length = 0;  // 16-bit words, the 8-byte record header excluded
};

struct WSINDEXFILERECORDHEADER {
  int32_t offset = 0;          // 16-bit words from the start of the main file; the first is 50
  int32_t content_length = 0;  // 16-bit words, as in the record header
};

// Elements of the point and part lists of the multi-point and polyline records.
struct SHAPE_POINT {
  double x = 0.0;
  double y = 0.0;
};

struct SHAPE_BOX {
  double xmin = 0.0;
  double ymin = 0.0;
  double xmax = 0.0;
  double ymax = 0.0;
};

// Base of the record classes. `read` takes the record's content; `write` puts the content at
// 2 x the offset of the record's own number in the index, plus 8.
class SHAPES {
 public:
  virtual ~SHAPES() = default;
  WSMAINFILERECORDHEADER record_header;
  SHAPEINDEX* index = nullptr;  // not owned
  // Read from a content of another type than the class's (a null shape): nothing was read.
  bool other_content = false;

  // The type code the class writes and demands on reading.
  virtual int32_t shape_code() const = 0;
  // A content of another type (the null shape among them) leaves the record empty.
  virtual void read(const SHAPE_RECORD_BYTES& content) = 0;
  virtual void write(shapefile_bytes::ByteImage& main_file) const = 0;

 protected:
  // True when the content holds this class's code; a content without room for a code stops.
  bool has_own_code(const SHAPE_RECORD_BYTES& content);
  int64_t content_position() const;
};

class WSPOINT : public SHAPES {
 public:
  double x = 0.0;
  double y = 0.0;
  int32_t shape_code() const override { return 1; }
  void read(const SHAPE_RECORD_BYTES& c) override { read_point(c); }
  void write(shapefile_bytes::ByteImage& f) const override { write_point(f); }
  void read_point(const SHAPE_RECORD_BYTES& content);
  void write_point(shapefile_bytes::ByteImage& main_file) const;
};

class WSPOINTM : public WSPOINT {
 public:
  double m = 0.0;
  int32_t shape_code() const override { return 21; }
  void read(const SHAPE_RECORD_BYTES& c) override { read_point_m(c); }
  void write(shapefile_bytes::ByteImage& f) const override { write_point_m(f); }
  void read_point_m(const SHAPE_RECORD_BYTES& content);
  void write_point_m(shapefile_bytes::ByteImage& main_file) const;
};

class WSPOINTZ : public SHAPES {
 public:
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double m = 0.0;  // read from a file; always written as 0.0
  int32_t shape_code() const override { return 11; }
  void read(const SHAPE_RECORD_BYTES& c) override { read_point_z(c); }
  void write(shapefile_bytes::ByteImage& f) const override { write_point_z(f); }
  void read_point_z(const SHAPE_RECORD_BYTES& content);
  void write_point_z(shapefile_bytes::ByteImage& main_file) const;
};

class WSMULTIPOINT : public SHAPES {
 public:
  SHAPE_BOX box;
  int32_t num_points = 0;
  Array1<SHAPE_POINT> points;
  int32_t shape_code() const override { return 8; }
  void read(const SHAPE_RECORD_BYTES& c) override { read_multipoint(c); }
  void write(shapefile_bytes::ByteImage& f) const override { write_multipoint(f); }
  void read_multipoint(const SHAPE_RECORD_BYTES& content);
  void write_multipoint(shapefile_bytes::ByteImage& main_file) const;
};

class WSMULTIPOINTM : public WSMULTIPOINT {
 public:
  double m_min = 0.0;
  double m_max = 0.0;
  Array1<double> m_values;
  int32_t shape_code() const override { return 28; }
  void read(const SHAPE_RECORD_BYTES& c) override { read_multipoint_m(c); }
  void write(shapefile_bytes::ByteImage& f) const override { write_multipoint_m(f); }
  void read_multipoint_m(const SHAPE_RECORD_BYTES& content);
  void write_multipoint_m(shapefile_bytes::ByteImage& main_file) const;
};

class WSMULTIPOINTZ : public WSMULTIPOINTM {
 public:
  double z_min = 0.0;
  double z_max = 0.0;
  Array1<double> z_values;
  int32_t shape_code() const override { return 18; }
  void read(const SHAPE_RECORD_BYTES& c) override { read_multipoint_z(c); }
  void write(shapefile_bytes::ByteImage& f) const override { write_multipoint_z(f); }
  void read_multipoint_z(const SHAPE_RECORD_BYTES& content);
  void write_multipoint_z(shapefile_bytes::ByteImage& main_file) const;
};

// A polyline record; parts(k) is the 0-based position in `points` of part k's first point.
class WSPOLYLINE : public SHAPES {
 public:
  SHAPE_BOX box;
  int32_t num_parts = 0;
  int32_t num_points = 0;
  Array1<int32_t> parts;
  Array1<SHAPE_POINT> points;
  int32_t shape_code() const override { return 3; }
  void read(const SHAPE_RECORD_BYTES& c) override { read_polyline(c); }
  void write(shapefile_bytes::ByteImage& f) const override { write_polyline(f); }
  void read_polyline(const SHAPE_RECORD_BYTES& content);
  void write_polyline(shapefile_bytes::ByteImage& main_file) const;

 protected:
  // The layout shared by the polyline family: the lists that follow the points are those of
  // the concrete class.
  void read_family(const SHAPE_RECORD_BYTES& content);
  void write_family(shapefile_bytes::ByteImage& main_file) const;
};

class WSPOLYGON : public WSPOLYLINE {
 public:
  int32_t shape_code() const override { return 5; }
  void read(const SHAPE_RECORD_BYTES& c) override { read_polygon(c); }
  void write(shapefile_bytes::ByteImage& f) const override { write_polygon(f); }
  void read_polygon(const SHAPE_RECORD_BYTES& content);
  void write_polygon(shapefile_bytes::ByteImage& main_file) const;
};

class WSPOLYLINEM : public WSPOLYLINE {
 public:
  double m_min = 0.0;
  double m_max = 0.0;
  Array1<double> m_values;
  int32_t shape_code() const override { return 23; }
  void read(const SHAPE_RECORD_BYTES& c) override { read_polyline_m(c); }
  void write(shapefile_bytes::ByteImage& f) const override { write_polyline_m(f); }
  void read_polyline_m(const SHAPE_RECORD_BYTES& content);
  void write_polyline_m(shapefile_bytes::ByteImage& main_file) const;
};

class WSPOLYGONM : public WSPOLYLINEM {
 public:
  int32_t shape_code() const override { return 25; }
  void read(const SHAPE_RECORD_BYTES& c) override { read_polygon_m(c); }
  void write(shapefile_bytes::ByteImage& f) const override { write_polygon_m(f); }
  void read_polygon_m(const SHAPE_RECORD_BYTES& content);
  void write_polygon_m(shapefile_bytes::ByteImage& main_file) const;
};

class WSPOLYLINEZ : public WSPOLYLINEM {
 public:
  double z_min = 0.0;
  double z_max = 0.0;
  Array1<double> z_values;
  int32_t shape_code() const override { return 13; }
  void read(const SHAPE_RECORD_BYTES& c) override { read_polyline_z(c); }
  void write(shapefile_bytes::ByteImage& f) const override { write_polyline_z(f); }
  void read_polyline_z(const SHAPE_RECORD_BYTES& content);
  void write_polyline_z(shapefile_bytes::ByteImage& main_file) const;
};

class WSPOLYGONZ : public WSPOLYLINEZ {
 public:
  int32_t shape_code() const override { return 15; }
  void read(const SHAPE_RECORD_BYTES& c) override { read_polygon_z(c); }
  void write(shapefile_bytes::ByteImage& f) const override { write_polygon_z(f); }
  void read_polygon_z(const SHAPE_RECORD_BYTES& content);
  void write_polygon_z(shapefile_bytes::ByteImage& main_file) const;
};

class WSMULTIPATCH : public WSPOLYLINEZ {
 public:
  Array1<int32_t> part_types;
  int32_t shape_code() const override { return 31; }
  void read(const SHAPE_RECORD_BYTES& c) override { read_multipatch(c); }
  void write(shapefile_bytes::ByteImage& f) const override { write_multipatch(f); }
  void read_multipatch(const SHAPE_RECORD_BYTES& content);
  void write_multipatch(shapefile_bytes::ByteImage& main_file) const;
};

// A new empty record of the class of a type code; none for another code (the null shape 0
// among them).
std::unique_ptr<SHAPES> make_shape_record(int32_t shape_type);

// The index side of a shapefile.
class SHAPEINDEX {
 public:
  SHAPEFILE* owner = nullptr;  // not owned
  WSMAINFILEHEADER header;
  Array1<WSINDEXFILERECORDHEADER> records;
  int32_t record_count = 0;

  // base.shx (trailing blanks of the base removed), read whole.
  virtual void read_shx_file(std::string_view base_name);
  // The header; record_count = (file_length - 50) / 4, truncated toward zero, at least 0.
  virtual void read_shx_header(const SHAPE_FILE_BYTES& file);
  virtual void read_shx_records(const SHAPE_FILE_BYTES& file);
  // base.shx written whole: the header (file_length as stored), then the records from byte 100.
  virtual void write_shx_file(std::string_view base_name) const;
  virtual void write_shx_header(shapefile_bytes::ByteImage& file) const;
  virtual void write_shx_records(shapefile_bytes::ByteImage& file) const;
  virtual ~SHAPEINDEX() = default;
};

// The main-file side, whose records all have the class of header.shape_type.
class SHAPEFILE_SINGLESHAPETYPE {
 public:
  SHAPEINDEX* index = nullptr;  // not owned
  WSMAINFILEHEADER header;
  Array1<std::unique_ptr<SHAPES>> shapes;
  int32_t record_count = 0;

  // File code 9994 and version 1000; nothing else.
  virtual void init_single_shape_type();
  virtual void read_shp_header(const SHAPE_FILE_BYTES& file);
  // Records of the header's class; a type that is none of the thirteen gives no records.
  virtual void read_shp_records(const SHAPE_FILE_BYTES& file);
  virtual void write_shp_header(shapefile_bytes::ByteImage& file) const;
  virtual void write_shp_records(shapefile_bytes::ByteImage& file) const;
  virtual ~SHAPEFILE_SINGLESHAPETYPE() = default;

  // Record i, or none when the file's type gave no record there.
  SHAPES* shape(int32_t i) const {
    return i >= 1 && i <= shapes.size() ? shapes(i).get() : nullptr;
  }
};

class SHAPEFILE {
 public:
  SHAPEFILE() = default;
  // The parts link to one another inside one object: it is never copied.
  SHAPEFILE(const SHAPEFILE&) = delete;
  SHAPEFILE& operator=(const SHAPEFILE&) = delete;
  virtual ~SHAPEFILE() = default;

  SHAPEINDEX index;
  SHAPEFILE_SINGLESHAPETYPE body;
  DBF_FILE dbf;

  // Links body.index, index.owner and dbf.owner; nothing else.
  virtual void init_shapefile();
  // base.dbf, base.shx and base.shp (trailing blanks of the base removed), each whole.
  virtual void read_shapefile(std::string_view base_name);
  // base.dbf, base.shx and base.shp, each written whole; a main file length left 0 becomes
  // the measured size in 16-bit words.
  virtual void write_shapefile(std::string_view base_name);
};

// Releases the table, the index records and the records with their lists.
void deallocate_shapefile(SHAPEFILE& shapefile);

}  // namespace nolt
