#include "vectors/shapefiles/shapefile.hpp"

#include <gtest/gtest.h>
#include <shapefil.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "vectors/shapefiles/byte_image.hpp"
#include "vectors/shapefiles/shapefile_test_support.hpp"

namespace nolt {
namespace {

using test::be32_at;
using test::double_at;
using test::le32_at;
using test::read_file;
using test::stop_message;
using test::write_file;

// A shapefile holding the given records, with the headers and index laid out from the content
// sizes in bytes that the caller states (the format's figures, worked out by hand).
void fill(SHAPEFILE& f, int32_t shape_type, std::vector<std::unique_ptr<SHAPES>> records,
          const std::vector<int32_t>& content_bytes) {
  f.init_shapefile();
  f.body.init_single_shape_type();
  f.body.header.shape_type = shape_type;
  f.body.header.xmin = -1.0;
  f.body.header.ymin = -2.0;
  f.body.header.xmax = 3.0;
  f.body.header.ymax = 4.0;
  const int32_t n = static_cast<int32_t>(records.size());
  f.body.record_count = n;
  f.body.shapes.allocate(n);
  f.index.records.allocate(n);
  f.index.record_count = n;
  int32_t offset = 50;
  for (int32_t i = 1; i <= n; ++i) {
    records[static_cast<size_t>(i - 1)]->record_header = {i, content_bytes[size_t(i - 1)] / 2};
    records[static_cast<size_t>(i - 1)]->index = &f.index;
    f.body.shapes(i) = std::move(records[static_cast<size_t>(i - 1)]);
    f.index.records(i) = {offset, content_bytes[static_cast<size_t>(i - 1)] / 2};
    offset += 4 + content_bytes[static_cast<size_t>(i - 1)] / 2;
  }
  f.index.header.copy_main_file_header(f.body.header);
  f.index.header.file_length = 50 + 4 * n;
  const std::vector<int32_t> widths{4};
  const std::vector<std::string> names{"id"};
  f.dbf.init_list_of_character(widths, names, {}, n);
  f.dbf.init_dbf_file();
  for (int32_t i = 1; i <= n; ++i) f.dbf.add_text_to_list_of_character(std::to_string(i));
}

template <class T>
void set_polyline(T& r, std::vector<int32_t> parts, std::vector<SHAPE_POINT> points) {
  r.box = {0.0, 1.0, 10.0, 11.0};
  test::set_parts_and_points(r, parts, points);
}

void set_values(Array1<double>& a, std::vector<double> v) {
  a.allocate(static_cast<int64_t>(v.size()));
  for (size_t k = 0; k < v.size(); ++k) a(static_cast<int64_t>(k + 1)) = v[k];
}

TEST(Shapefile, OnePolylineOfTwoPointsIsLaidOutByteForByte) {
  SHAPEFILE f;
  auto r = std::make_unique<WSPOLYLINE>();
  set_polyline(*r, {0}, {{1.5, 2.5}, {3.5, 4.5}});
  std::vector<std::unique_ptr<SHAPES>> records;
  records.push_back(std::move(r));
  fill(f, 3, std::move(records), {80});
  f.write_shapefile("line  ");
  deallocate_shapefile(f);

  const std::string shp = read_file("line.shp");
  ASSERT_EQ(shp.size(), 188u);
  EXPECT_EQ(be32_at(shp, 0), 9994);
  for (size_t k = 4; k < 24; k += 4) EXPECT_EQ(be32_at(shp, k), 0);
  EXPECT_EQ(be32_at(shp, 24), 94);
  EXPECT_EQ(le32_at(shp, 28), 1000);
  EXPECT_EQ(le32_at(shp, 32), 3);
  EXPECT_EQ(double_at(shp, 36), -1.0);
  EXPECT_EQ(double_at(shp, 44), -2.0);
  EXPECT_EQ(double_at(shp, 52), 3.0);
  EXPECT_EQ(double_at(shp, 60), 4.0);
  EXPECT_EQ(be32_at(shp, 100), 1);
  EXPECT_EQ(be32_at(shp, 104), 40);
  EXPECT_EQ(le32_at(shp, 108), 3);
  EXPECT_EQ(double_at(shp, 112), 0.0);
  EXPECT_EQ(double_at(shp, 120), 1.0);
  EXPECT_EQ(double_at(shp, 128), 10.0);
  EXPECT_EQ(double_at(shp, 136), 11.0);
  EXPECT_EQ(le32_at(shp, 144), 1);
  EXPECT_EQ(le32_at(shp, 148), 2);
  EXPECT_EQ(le32_at(shp, 152), 0);
  EXPECT_EQ(double_at(shp, 156), 1.5);
  EXPECT_EQ(double_at(shp, 164), 2.5);
  EXPECT_EQ(double_at(shp, 172), 3.5);
  EXPECT_EQ(double_at(shp, 180), 4.5);

  const std::string shx = read_file("line.shx");
  ASSERT_EQ(shx.size(), 108u);
  EXPECT_EQ(shx.substr(0, 24), shp.substr(0, 24));
  EXPECT_EQ(be32_at(shx, 24), 54);
  EXPECT_EQ(shx.substr(28, 72), shp.substr(28, 72));
  EXPECT_EQ(be32_at(shx, 100), 50);
  EXPECT_EQ(be32_at(shx, 104), 40);
  EXPECT_EQ(read_file("line.dbf").size(), 32u + 32 + 1 + 5);
}

// One record of each class, with every field set, written and read by us and by shapelib.
struct ClassCase {
  int32_t type;
  int32_t content_bytes;
  std::function<std::unique_ptr<SHAPES>()> make;
};

std::vector<ClassCase> class_cases() {
  const std::vector<SHAPE_POINT> pts{{1, 2}, {3, 4}, {5, 6}};
  auto line = [pts](auto r) {
    set_polyline(*r, {0, 2}, pts);
    return r;
  };
  auto with_m = [](auto r) {
    r->m_min = -1;
    r->m_max = 1;
    set_values(r->m_values, {-1, 0, 1});
    return r;
  };
  auto with_z = [](auto r) {
    r->z_min = 7;
    r->z_max = 9;
    set_values(r->z_values, {7, 8, 9});
    return r;
  };
  auto multipoint = [pts](auto r) {
    r->box = {1, 2, 5, 6};
    r->num_points = 3;
    r->points.allocate(3);
    for (int k = 1; k <= 3; ++k) r->points(k) = pts[size_t(k - 1)];
    return r;
  };
  return {
      {1, 20,
       [] {
         auto r = std::make_unique<WSPOINT>();
         r->x = 1;
         r->y = 2;
         return r;
       }},
      {21, 28,
       [] {
         auto r = std::make_unique<WSPOINTM>();
         r->x = 1;
         r->y = 2;
         r->m = -1;
         return r;
       }},
      {11, 36,
       [] {
         auto r = std::make_unique<WSPOINTZ>();
         r->x = 1;
         r->y = 2;
         r->z = 7;
         return r;
       }},
      {8, 40 + 48, [=] { return multipoint(std::make_unique<WSMULTIPOINT>()); }},
      {28, 56 + 72, [=] { return with_m(multipoint(std::make_unique<WSMULTIPOINTM>())); }},
      {18, 72 + 96, [=] { return with_z(with_m(multipoint(std::make_unique<WSMULTIPOINTZ>()))); }},
      {3, 44 + 8 + 48, [=] { return line(std::make_unique<WSPOLYLINE>()); }},
      {5, 44 + 8 + 48, [=] { return line(std::make_unique<WSPOLYGON>()); }},
      {23, 60 + 8 + 72, [=] { return with_m(line(std::make_unique<WSPOLYLINEM>())); }},
      {25, 60 + 8 + 72, [=] { return with_m(line(std::make_unique<WSPOLYGONM>())); }},
      {13, 76 + 8 + 96, [=] { return with_z(with_m(line(std::make_unique<WSPOLYLINEZ>()))); }},
      {15, 76 + 8 + 96, [=] { return with_z(with_m(line(std::make_unique<WSPOLYGONZ>()))); }},
      {31, 76 + 16 + 96,
       [=] {
         auto r = with_z(with_m(line(std::make_unique<WSMULTIPATCH>())));
         r->part_types.allocate(2);
         r->part_types(1) = 0;  // triangle strip
         r->part_types(2) = 5;  // ring
         return r;
       }},
  };
}

TEST(Shapefile, EveryRecordClassRoundTripsAndReadsInShapelib) {
  for (const ClassCase& c : class_cases()) {
    SCOPED_TRACE(c.type);
    SHAPEFILE f;
    std::vector<std::unique_ptr<SHAPES>> records;
    records.push_back(c.make());
    records.push_back(c.make());
    fill(f, c.type, std::move(records), {c.content_bytes, c.content_bytes});
    f.write_shapefile("all");
    EXPECT_EQ(read_file("all.shp").size(), size_t(100 + 2 * (8 + c.content_bytes)));

    SHAPEFILE g;
    g.read_shapefile("all");
    ASSERT_EQ(g.body.record_count, 2);
    EXPECT_EQ(g.body.header.shape_type, c.type);
    SHAPES* s = g.body.shape(2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->shape_code(), c.type);
    EXPECT_EQ(s->record_header.record_number, 2);
    EXPECT_EQ(s->record_header.content_length, c.content_bytes / 2);
    std::vector<double> xs, ys, zs, ms;
    if (auto* p = dynamic_cast<WSPOINT*>(s)) {
      xs = {p->x};
      ys = {p->y};
    } else if (auto* p = dynamic_cast<WSPOINTZ*>(s)) {
      xs = {p->x};
      ys = {p->y};
      zs = {p->z};
    } else if (auto* p = dynamic_cast<WSMULTIPOINT*>(s)) {
      EXPECT_EQ(p->num_points, 3);
      for (const auto& q : p->points) xs.push_back(q.x), ys.push_back(q.y);
      EXPECT_EQ(p->box.xmax, 5);
    } else if (auto* p = dynamic_cast<WSPOLYLINE*>(s)) {
      EXPECT_EQ(p->num_parts, 2);
      EXPECT_EQ(p->parts(2), 2);
      for (const auto& q : p->points) xs.push_back(q.x), ys.push_back(q.y);
      EXPECT_EQ(p->box.ymax, 11);
    }
    if (auto* p = dynamic_cast<WSMULTIPOINTM*>(s))
      ms.assign(p->m_values.begin(), p->m_values.end());
    if (auto* p = dynamic_cast<WSMULTIPOINTZ*>(s))
      zs.assign(p->z_values.begin(), p->z_values.end());
    if (auto* p = dynamic_cast<WSPOLYLINEM*>(s)) ms.assign(p->m_values.begin(), p->m_values.end());
    if (auto* p = dynamic_cast<WSPOLYLINEZ*>(s)) zs.assign(p->z_values.begin(), p->z_values.end());
    if (auto* p = dynamic_cast<WSPOINTM*>(s)) ms = {p->m};
    if (auto* p = dynamic_cast<WSMULTIPATCH*>(s)) {
      EXPECT_EQ(p->part_types(2), 5);
    }

    SHPHandle h = SHPOpen("all", "rb");
    ASSERT_NE(h, nullptr);
    int entities = 0, type = 0;
    double lo[4], hi[4];
    SHPGetInfo(h, &entities, &type, lo, hi);
    EXPECT_EQ(entities, 2);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(lo[0], -1.0);
    EXPECT_EQ(hi[1], 4.0);
    SHPObject* o = SHPReadObject(h, 1);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->nSHPType, c.type);
    ASSERT_EQ(o->nVertices, static_cast<int>(xs.size()));
    for (int k = 0; k < o->nVertices; ++k) {
      EXPECT_EQ(o->padfX[k], xs[size_t(k)]);
      EXPECT_EQ(o->padfY[k], ys[size_t(k)]);
      if (!zs.empty()) {
        EXPECT_EQ(o->padfZ[k], zs[size_t(k)]);
      }
      if (!ms.empty()) {
        EXPECT_EQ(o->padfM[k], ms[size_t(k)]);
      }
    }
    if (c.type == 11) {
      EXPECT_EQ(o->padfM[0], 0.0);
    }
    if (dynamic_cast<WSPOLYLINE*>(s)) {
      ASSERT_EQ(o->nParts, 2);
      EXPECT_EQ(o->panPartStart[1], 2);
    }
    if (c.type == 31) {
      EXPECT_EQ(o->panPartType[1], 5);
    }
    SHPDestroyObject(o);
    SHPClose(h);
  }
}

TEST(Shapefile, PointZMeasureIsWrittenAsZero) {
  SHAPEFILE f;
  auto r = std::make_unique<WSPOINTZ>();
  r->x = 1;
  r->m = 5.0;
  std::vector<std::unique_ptr<SHAPES>> records;
  records.push_back(std::move(r));
  fill(f, 11, std::move(records), {36});
  f.write_shapefile("pz");
  EXPECT_EQ(double_at(read_file("pz.shp"), 108 + 28), 0.0);
  SHAPEFILE g;
  g.read_shapefile("pz");
  EXPECT_EQ(dynamic_cast<WSPOINTZ&>(*g.body.shape(1)).m, 0.0);
}

TEST(Shapefile, StoredLengthsAreWrittenAsTheCallerLeftThem) {
  SHAPEFILE f;
  auto r = std::make_unique<WSPOINT>();
  std::vector<std::unique_ptr<SHAPES>> records;
  records.push_back(std::move(r));
  fill(f, 1, std::move(records), {20});
  f.body.header.file_length = 1234;
  f.index.header.file_length = 77;
  f.write_shapefile("kept");
  EXPECT_EQ(be32_at(read_file("kept.shp"), 24), 1234);
  EXPECT_EQ(be32_at(read_file("kept.shx"), 24), 77);
  EXPECT_EQ(f.body.header.file_length, 1234);
}

TEST(Shapefile, IndexLengthGivesTheRecordCountTruncated) {
  for (const int32_t length : {50, 53, 54, 57, INT32_MIN}) {
    SHAPEFILE f;
    std::vector<std::unique_ptr<SHAPES>> records;
    records.push_back(std::make_unique<WSPOINT>());
    fill(f, 1, std::move(records), {20});
    f.index.header.file_length = length;
    f.write_shapefile("count");
    SHAPEFILE g;
    g.read_shapefile("count");
    const int32_t expected = length >= 54 ? 1 : 0;
    EXPECT_EQ(g.index.record_count, expected) << length;
    EXPECT_EQ(g.body.record_count, expected) << length;
    EXPECT_EQ(g.body.shapes.size(), expected) << length;
  }
}

TEST(Shapefile, NullShapeInATypedFileReadsEmptyAndOthersNormally) {
  SHAPEFILE f;
  std::vector<std::unique_ptr<SHAPES>> records;
  for (int k = 0; k < 3; ++k) {
    auto r = std::make_unique<WSPOLYGON>();
    set_polyline(*r, {0}, {{0, 0}, {0, 1}, {1, 1}, {0, 0}});
    records.push_back(std::move(r));
  }
  fill(f, 5, std::move(records), {112, 112, 112});
  f.write_shapefile("poly");
  std::string shp = read_file("poly.shp");
  // Record 2 becomes a null shape (type 0); its record number is also damaged, which makes the
  // reader key it by its position.
  const size_t second = 100 + 8 + 112;
  shp.replace(second + 8, 4, std::string(4, '\0'));
  shp.replace(second, 4, std::string("\0\0\0\x63", 4));
  write_file("poly.shp", shp);
  SHAPEFILE g;
  g.read_shapefile("poly");
  const auto& empty = dynamic_cast<const WSPOLYGON&>(*g.body.shape(2));
  EXPECT_EQ(empty.record_header.record_number, 99);
  EXPECT_EQ(empty.num_parts, 0);
  EXPECT_EQ(empty.points.size(), 0);
  EXPECT_TRUE(empty.other_content);
  EXPECT_FALSE(g.body.shape(3)->other_content);
  for (int i : {1, 3}) {
    const auto& full = dynamic_cast<const WSPOLYGON&>(*g.body.shape(i));
    EXPECT_EQ(full.num_points, 4);
    EXPECT_EQ(full.points(3).x, 1.0);
  }
}

TEST(Shapefile, CopyOfAHeaderClearsOnlyTheFileLength) {
  WSMAINFILEHEADER a;
  a.file_code = 9994;
  a.reserved = {1, 2, 3, 4, 5};
  a.file_length = 94;
  a.version = 1000;
  a.shape_type = 15;
  a.xmin = 1;
  a.ymax = 2;
  a.zmin = 3;
  a.mmax = 4;
  WSMAINFILEHEADER b;
  b.copy_main_file_header(a);
  EXPECT_EQ(b.file_length, 0);
  b.file_length = 94;
  shapefile_bytes::ByteImage x, y;
  a.write_main_file_header(x);
  b.write_main_file_header(y);
  EXPECT_EQ(x.bytes(), y.bytes());
}

TEST(Shapefile, RewriteOverALongerFileLeavesTheExactSize) {
  for (const char* ext : {".shp", ".shx", ".dbf"})
    write_file(std::string("p") + ext, std::string(5000, 'x'));
  SHAPEFILE f;
  std::vector<std::unique_ptr<SHAPES>> records;
  records.push_back(std::make_unique<WSPOINT>());
  fill(f, 1, std::move(records), {20});
  f.write_shapefile("p");
  EXPECT_EQ(read_file("p.shp").size(), 128u);
  EXPECT_EQ(be32_at(read_file("p.shp"), 24), 64);
  EXPECT_EQ(read_file("p.shx").size(), 108u);
  EXPECT_EQ(read_file("p.dbf").size(), 32u + 32 + 1 + 5);
}

TEST(Shapefile, ShapelibFilesOfPointMMultiPointAndNullShapesRead) {
  const double x[3] = {1, 2, 3}, y[3] = {4, 5, 6}, m[3] = {7, 8, 9};
  struct Fixture {
    const char* name;
    int type;
  };
  for (const Fixture fx :
       {Fixture{"pm", SHPT_POINTM}, Fixture{"mp", SHPT_MULTIPOINT}, Fixture{"nul", SHPT_NULL}}) {
    SHPHandle h = SHPCreate(fx.name, fx.type);
    DBFHandle d = DBFCreate(fx.name);
    DBFAddField(d, "n", FTInteger, 4, 0);
    for (int k = 0; k < (fx.type == SHPT_MULTIPOINT ? 1 : 3); ++k) {
      SHPObject* o =
          fx.type == SHPT_MULTIPOINT
              ? SHPCreateObject(fx.type, -1, 0, nullptr, nullptr, 3, x, y, nullptr, nullptr)
          : fx.type == SHPT_NULL
              ? SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr)
              : SHPCreateObject(fx.type, -1, 0, nullptr, nullptr, 1, x + k, y + k, nullptr, m + k);
      const int id = SHPWriteObject(h, -1, o);
      DBFWriteIntegerAttribute(d, id, 0, k);
      SHPDestroyObject(o);
    }
    SHPClose(h);
    DBFClose(d);
  }
  SHAPEFILE pm;
  pm.read_shapefile("pm");
  ASSERT_EQ(pm.body.record_count, 3);
  const auto& p3 = dynamic_cast<const WSPOINTM&>(*pm.body.shape(3));
  EXPECT_EQ(p3.x, 3);
  EXPECT_EQ(p3.y, 6);
  EXPECT_EQ(p3.m, 9);
  EXPECT_EQ(pm.dbf.cells(3, 1).text, "   2");

  SHAPEFILE mp;
  mp.read_shapefile("mp");
  const auto& multi = dynamic_cast<const WSMULTIPOINT&>(*mp.body.shape(1));
  ASSERT_EQ(multi.num_points, 3);
  EXPECT_EQ(multi.points(2).y, 5);
  EXPECT_EQ(multi.box.xmax, 3);

  SHAPEFILE nul;
  nul.read_shapefile("nul");
  EXPECT_EQ(nul.index.record_count, 3);
  EXPECT_EQ(nul.body.shape(1), nullptr);
}

TEST(Shapefile, DamagedFilesStopNamingTheFileAndRecord) {
  SHAPEFILE f;
  std::vector<std::unique_ptr<SHAPES>> records;
  for (int k = 0; k < 2; ++k) {
    auto r = std::make_unique<WSPOLYLINE>();
    set_polyline(*r, {0, 1}, {{0, 0}, {1, 1}, {2, 2}});
    records.push_back(std::move(r));
  }
  fill(f, 3, std::move(records), {100, 100});
  f.write_shapefile("good");
  const std::string shp = read_file("good.shp");
  const std::string shx = read_file("good.shx");
  const std::string dbf = read_file("good.dbf");
  auto put_be = [](std::string b, size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k)
      b[at + size_t(k)] = static_cast<char>((uint32_t(v) >> (24 - 8 * k)) & 0xff);
    return b;
  };
  auto put_le = [](std::string b, size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k)
      b[at + size_t(k)] = static_cast<char>((uint32_t(v) >> (8 * k)) & 0xff);
    return b;
  };
  const size_t second = 100 + 8 + 100;  // record 2's header in the main file
  struct Case {
    const char* what;
    std::string shp, shx;
    const char* file;
    const char* message;
  };
  const std::vector<Case> cases{
      {"short main header", shp.substr(0, 99), shx, "good.shp", "shorter than its 100-byte header"},
      {"index count beyond its file", shp, put_be(shx, 24, 70), "good.shx", "announces 5 records"},
      {"offset beyond the main file", shp, put_be(shx, 108, 4000), "good.shp",
       "record 2: the index places it"},
      {"content beyond the main file", shp, put_be(shx, 112, 500), "good.shp",
       "record 2: its content"},
      {"too many points", put_le(shp, second + 8 + 40, 1000), shx, "good.shp",
       "record 2: the content of 100 bytes"},
      {"negative count", put_le(shp, second + 8 + 36, -1), shx, "good.shp",
       "record 2: negative count"},
      {"part beyond the points", put_le(shp, second + 8 + 48, 4), shx, "good.shp",
       "record 2: part 2 starts at point 4"},
      {"parts out of order", put_le(put_le(shp, second + 8 + 44, 2), second + 8 + 48, 1), shx,
       "good.shp", "record 2: part 2 starts at point 1"},
  };
  for (const Case& c : cases) {
    write_file("bad.shp", c.shp);
    write_file("bad.shx", c.shx);
    write_file("bad.dbf", dbf);
    SHAPEFILE g;
    std::string m = stop_message([&] { g.read_shapefile("bad"); });
    std::string file = c.file;
    file.replace(0, 4, "bad");
    EXPECT_NE(m.find(file), std::string::npos) << c.what << ": " << m;
    EXPECT_NE(m.find(c.message), std::string::npos) << c.what << ": " << m;
  }
  std::remove("bad.shx");
  SHAPEFILE g;
  EXPECT_NE(
      stop_message([&] { g.read_shapefile("bad"); }).find("bad.shx: the file cannot be opened"),
      std::string::npos);
}

TEST(Shapefile, UnknownShapeTypeReadsNoRecords) {
  SHAPEFILE f;
  std::vector<std::unique_ptr<SHAPES>> records;
  records.push_back(std::make_unique<WSPOINT>());
  fill(f, 1, std::move(records), {20});
  f.body.header.shape_type = 42;
  f.write_shapefile("odd");
  SHAPEFILE g;
  g.read_shapefile("odd");
  EXPECT_EQ(g.index.record_count, 1);
  EXPECT_EQ(g.body.shapes.size(), 0);
  EXPECT_EQ(g.body.shape(1), nullptr);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Every file of the test's folder with its bytes.
std::map<std::string, std::string> folder_files() {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    files[e.path().filename().string()] = read_file(e.path().filename().string());
  }
  return files;
}

// A shapefile whose index or main file cannot be made stops before any of its files is
// written: the previous table, index and main file stay together, and no temporary is left.
TEST(Shapefile, AWriteThatStopsLeavesThePreviousFiles) {
  const auto one_point = [](SHAPEFILE& f) {
    std::vector<std::unique_ptr<SHAPES>> records;
    records.push_back(std::make_unique<WSPOINT>());
    fill(f, 1, std::move(records), {20});
  };
  const std::vector<std::pair<const char*, std::function<void(SHAPEFILE&)>>> faults = {
      {"an index of more records than it holds", [](SHAPEFILE& f) { f.index.record_count = 2; }},
      {"a record at a negative offset", [](SHAPEFILE& f) { f.index.records(1).offset = -4; }},
      {"more records announced than the body holds",
       [](SHAPEFILE& f) { f.body.record_count = 3; }},
  };
  {
    SHAPEFILE previous;
    one_point(previous);
    previous.dbf.cells(1, 1).text = "old";
    previous.write_shapefile("p");
  }
  const auto before = folder_files();
  for (const auto& [what, fault] : faults) {
    SCOPED_TRACE(what);
    SHAPEFILE f;
    one_point(f);
    fault(f);
    EXPECT_THROW(f.write_shapefile("p"), ProcessStop);
    EXPECT_EQ(folder_files(), before);
  }
}

}  // namespace
}  // namespace nolt
