#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/containers/text_table.hpp"
#include "core/text/list_reader.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using test::read_file;
using test::records_of;
using test::write_file;

// The three attribute lines of a vector with the defaults, open.
const std::string default_attributes =
    "           0,           1,           0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,           0,"
    "#FALSE#\n"
    "\"...\",           5,       0.000000,       0.000000,#FALSE#,#FALSE#,\"arial\",          10,"
    "           0,#FALSE#\n"
    "#TRUE#\n";

// A hand-written 2D file: a zone with a closed square (its first vertex repeated), a zone with
// a one-point vector and an empty vector whose name holds a blank.
const std::string square_file =
    "       0.000000       0.000000\n"
    "       2\n"
    "outline\n"
    "       1\n"
    "square\n"
    "       5\n"
    "       0.000000       0.000000\n"
    "      10.000000       0.000000\n"
    "      10.000000      10.000000\n"
    "       0.000000      10.000000\n"
    "       0.000000       0.000000\n" +
    default_attributes +
    "points\n"
    "       2\n"
    "one\n"
    "       1\n"
    "       2.500000      -1.250000\n" +
    default_attributes +
    "no vertex\n"
    "       0\n" +
    default_attributes;

TEST(VectorFiles, ReadsAHandWrittenFileAndWritesItBackInTheSameLayout) {
  write_file("set.vec", square_file);
  ZONES set;
  set.read_zones_file("set.vec");
  ASSERT_EQ(set.zones.count, 2);
  const ZONE& outline = set.zones.zone(1);
  EXPECT_EQ(outline.name, "outline");
  EXPECT_EQ(outline.position, 1);
  EXPECT_EQ(outline.parent, &set);
  ASSERT_EQ(outline.vectors.count, 1);
  const VECTOR& square = outline.vectors.vector(1);
  EXPECT_TRUE(test::chain_is_sound(square));
  EXPECT_TRUE(square.closed);  // the repeated first vertex closes it
  EXPECT_EQ(square.nb_vertices, 4);
  EXPECT_EQ(square.parent_zone, &outline);
  const ZONE& points = set.zones.zone(2);
  ASSERT_EQ(points.vectors.count, 2);
  EXPECT_EQ(points.vectors.vector(1).nb_vertices, 1);
  EXPECT_EQ(points.vectors.vector(1).first_segment->vertex->y, -1.25);
  EXPECT_EQ(points.vectors.vector(2).name, "no vertex");  // a name with a blank comes back whole
  EXPECT_EQ(points.vectors.vector(2).nb_vertices, 0);
  EXPECT_FALSE(set.with_z);

  set.write_zones_file("again.vec");
  // The ring is written once round, closed by its flag.
  const std::string written = read_file("again.vec");
  ZONES again;
  again.read_zones_file("again.vec");
  again.write_zones_file("third.vec");
  EXPECT_EQ(read_file("third.vec"), written);  // write, read, write is byte-identical
  EXPECT_TRUE(again.zones.zone(1).vectors.vector(1).closed);
  EXPECT_EQ(again.zones.zone(1).vectors.vector(1).nb_vertices, 4);
  EXPECT_NE(
      written.find("       4\n       0.000000       0.000000\n      10.000000       0.000000\n"
                   "      10.000000      10.000000\n       0.000000      10.000000\n"
                   "           0,           1,           0,#TRUE#,"),
      std::string::npos);

  // The same file as an editor saves it, with CRLF ends and a byte-order mark, reads the same.
  std::string edited = "\xEF\xBB\xBF";
  for (const char c : square_file) edited += c == '\n' ? std::string("\r\n") : std::string(1, c);
  write_file("edited.vec", edited);
  ZONES from_editor;
  from_editor.read_zones_file("edited.vec");
  from_editor.write_zones_file("edited_again.vec");
  EXPECT_EQ(read_file("edited_again.vec"), written);
}

TEST(VectorFiles, AttributesRoundTrip) {
  VECTOR v;
  v.add_point_to_vector(1, 2);
  v.add_point_to_vector(3, 4);
  v.style.color.packed = 255;
  v.style.width = 3;
  v.style.display_code_1 = -2;
  v.style.display_flag_2 = true;
  v.style.display_code_2 = 7;
  v.style.display_flag_4 = true;
  v.legend.legend_text = "a legend, with blanks";
  v.legend.legend_code = 9;
  v.legend.legend_value_1 = 1.5;
  v.legend.legend_value_2 = -2.25;
  v.legend.legend_flag_1 = true;
  v.legend.font_name = "times new roman";
  v.legend.font_size = 12;
  v.legend.legend_color.packed = 65280;
  v.legend.legend_flag_3 = true;
  v.used = false;
  std::string out;
  v.write_vector_attributes(out);
  EXPECT_EQ(out,
            "         255,           3,          -2,#FALSE#,#FALSE#,#TRUE#,#FALSE#,           7,"
            "#TRUE#\n"
            "\"a legend, with blanks\",           9,       1.500000,      -2.250000,#TRUE#,#FALSE#,"
            "\"times new roman\",          12,       65280,#TRUE#\n"
            "#FALSE#\n");
  write_file("attributes.txt", out);
  VectorFileLines in("attributes.txt");
  VECTOR back;
  back.read_vector_attributes(in);
  std::string again;
  back.write_vector_attributes(again);
  EXPECT_EQ(again, out);
  EXPECT_EQ(back.legend.font_name, "times new roman");
  EXPECT_FALSE(back.used);
}

// A quote inside the legend text or the font name is written doubled, as a free-format read
// takes it inside a quoted text: written as it stands, it ended the text there and the rest of
// the line no longer read, so that the whole file stopped.
TEST(VectorFiles, QuotesInsideTheLegendTextsReadBack) {
  struct Case {
    const char* text;
    const char* font;
    const char* written;
  } cases[] = {
      {"say \"hi\"", "arial", "\"say \"\"hi\"\"\",           5,"},
      {"\"", "Times \"New\"", "\"\"\"\",           5,"},
      {"", "\"\"", "\"\",           5,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ZONES set;
    auto* zone = new ZONE;
    set.zones.add_zone_to_list(zone);
    auto* v = new VECTOR;
    v->add_point_to_vector(0, 0);
    v->add_point_to_vector(1, 1);
    v->legend.legend_text = c.text;
    v->legend.font_name = c.font;
    zone->vectors.add_vector_to_list(v);
    set.write_zones_file("quotes.vec");
    EXPECT_NE(read_file("quotes.vec").find(std::string("\n") + c.written), std::string::npos);
    ZONES back;
    back.read_zones_file("quotes.vec");
    ASSERT_EQ(back.zones.count, 1);
    const VECTOR& b = back.zones.zone(1).vectors.vector(1);
    EXPECT_EQ(b.legend.legend_text, c.text);
    EXPECT_EQ(b.legend.font_name, c.font);
    EXPECT_EQ(b.legend.font_size, 10);
  }
}

// A file of one zone holding one vector "v" with this vertex block and these attribute lines.
std::string one_vector_file(const std::string& block,
                            const std::string& attributes = default_attributes) {
  return "       0.000000       0.000000\n       1\nzone\n       1\nv\n" + block + attributes;
}

TEST(VectorFiles, ThreeDimensionsTranslationsAndWideNumbers) {
  ZONES set;
  set.translx = 1000.0;
  set.transly = 2000.0;
  auto* zone = new ZONE;
  set.zones.add_zone_to_list(zone);
  auto* v = new VECTOR;
  v->add_point_to_vector(1.0, 2.0, 3.0);
  v->add_point_to_vector(4.0, 5.0, 6.5);
  zone->vectors.add_vector_to_list(v);
  set.write_zones_file("river.vecz", std::nullopt, std::nullopt, true);
  const std::string text = read_file("river.vecz");
  EXPECT_EQ(text.substr(0, 31), "    1000.000000    2000.000000\n");
  EXPECT_NE(text.find("    1001.000000    2002.000000       3.000000\n"), std::string::npos);

  // Own translation back: the same local coordinates; the caller's translation otherwise.
  ZONES own;
  own.read_zones_file("river.vecz", std::nullopt, std::nullopt, true);
  EXPECT_TRUE(own.with_z);
  const VERTEX& p = *own.zones.zone(1).vectors.vector(1).first_segment->vertex;
  EXPECT_EQ(p.x, 1.0);
  EXPECT_EQ(p.y, 2.0);
  EXPECT_EQ(p.z, 3.0);
  EXPECT_EQ(p.nb_coords, 3);
  ZONES given;
  given.read_zones_file("river.vecz", 1.0, 2.0);
  EXPECT_EQ(given.zones.zone(1).vectors.vector(1).first_segment->vertex->x, 1000.0);
  EXPECT_EQ(given.translx, 1000.0);

  // Capitals are another extension: two numbers a line, the elevation ignored.
  std::filesystem::copy_file("river.vecz", "river.VECZ");
  ZONES flat;
  flat.read_zones_file("river.VECZ");
  EXPECT_FALSE(flat.with_z);
  EXPECT_EQ(flat.zones.zone(1).vectors.vector(1).first_segment->vertex->nb_coords, 2);

  // A number too wide for its field gets one blank before it; an older file whose fields run
  // together still reads.
  VECTOR wide;
  wide.add_point_to_vector(123456789.5, -12345678.25);
  std::string out;
  wide.write_vector_vertices(out);
  EXPECT_EQ(out, "       1\n 123456789.500000 -12345678.250000\n");
  write_file("old.vec",
             "       0.000000       0.000000\n       1\nzone\n       1\nv\n       2\n"
             "12345678.000000-1234567.500000\n       1.000000       2.000000\n" +
                 default_attributes);
  ZONES old;
  old.read_zones_file("old.vec");
  const VECTOR& o = old.zones.zone(1).vectors.vector(1);
  EXPECT_EQ(o.first_segment->vertex->x, 12345678.0);
  EXPECT_EQ(o.first_segment->vertex->y, -1234567.5);
  // The same with an elevation field.
  write_file("wide.vecz", one_vector_file("1\n12345678.000000-1234567.500000       3.250000\n"));
  ZONES wide_z;
  wide_z.read_zones_file("wide.vecz");
  EXPECT_EQ(wide_z.zones.zone(1).vectors.vector(1).first_segment->vertex->y, -1234567.5);
  EXPECT_EQ(wide_z.zones.zone(1).vectors.vector(1).first_segment->vertex->z, 3.25);
}

TEST(VectorFiles, AReadTakesItsItemsFromAsManyLinesAsItNeeds) {
  const std::string split_attributes =
      "           0,           1,\n"
      "          -2,#FALSE#,#TRUE#,#FALSE#,#FALSE#,           0,#FALSE#\n"
      "\"...\",           5,       0.000000,       0.000000,#FALSE#,#FALSE#,\"arial\",          10,"
      "           0,#FALSE#\n#FALSE#\n";
  struct Case {
    const char* what;
    const char* file;
    std::string text;
    std::vector<std::array<double, 3>> vertices;
  } cases[] = {
      {"a vertex over two lines",
       "split.vec",
       one_vector_file("       1\n150100.0\n170100.0\n"),
       {{150100.0, 170100.0, 0.0}}},
      {"an elevation on the next line",
       "split.vecz",
       one_vector_file("2\n1 2\n3\n4,5,\n6\n"),
       {{1, 2, 3}, {4, 5, 6}}},
      {"a count after a blank line",
       "split.vec",
       one_vector_file("\n  2\n1 2\n3 4\n"),
       {{1, 2, 0}, {3, 4, 0}}},
      {"an attribute line split after 0, 1,",
       "split.vec",
       one_vector_file("1\n5 6\n", split_attributes),
       {{5, 6, 0}}},
  };
  for (const auto& c : cases) {
    write_file(c.file, c.text);
    ZONES set;
    set.read_zones_file(c.file);
    const VECTOR& v = set.zones.zone(1).vectors.vector(1);
    ASSERT_EQ(v.nb_vertices, static_cast<int32_t>(c.vertices.size())) << c.what;
    const SEGMENT_PTR* r = v.first_segment;
    for (const auto& p : c.vertices) {
      EXPECT_EQ(r->vertex->x, p[0]) << c.what;
      EXPECT_EQ(r->vertex->y, p[1]) << c.what;
      EXPECT_EQ(r->vertex->z, p[2]) << c.what;
      r = r->next;
    }
    // The attribute lines are read in their places whatever the vertex block took.
    EXPECT_EQ(v.legend.font_name, "arial") << c.what;
    if (c.text.find(split_attributes) != std::string::npos) {
      EXPECT_EQ(v.style.display_code_1, -2) << c.what;
      EXPECT_TRUE(v.style.display_flag_1) << c.what;
      EXPECT_FALSE(v.used) << c.what;
    }
  }
}

TEST(VectorFiles, ValueFoldersRoundTrip) {
  ZONES set;
  auto* zone = new ZONE;
  zone->position = 1;
  set.zones.add_zone_to_list(zone);
  for (int k = 0; k < 2; ++k) {
    auto* o = new VECTOR_WITH_VALUES;
    auto* v = new VECTOR;
    v->add_point_to_vector(k, 0);
    v->add_point_to_vector(k, 1);
    o->init_vector_with_values(v, true, true);
    o->values(1).add_parameter(k == 0 ? "12.5" : "7", "depth", std::nullopt, false, 'D');
    if (k == 1) o->values(1).add_parameter("sand", "soil");  // kind C: written as "s"
    zone->vectors_with_values.add_vector_with_values_to_list(o);
  }
  set.write_zones_file("values.vec", std::nullopt, std::nullopt, false, true);
  EXPECT_EQ(read_file("values/depth.D"), "     1     1\t12.5" + std::string(251, ' ') +
                                             "\n     1     2\t7" + std::string(254, ' ') + "\n");
  EXPECT_EQ(read_file("values/soil.s").substr(0, 18), "     1     2\tsand ");

  ZONES back;
  back.read_zones_file("values.vec", std::nullopt, std::nullopt, false, true);
  const ZONE& z = back.zones.zone(1);
  ASSERT_EQ(z.vectors_with_values.count, 2);
  VECTOR_WITH_VALUES& second = z.vectors_with_values.vector_with_values(2);
  EXPECT_TRUE(second.one_set);  // read values are written back
  EXPECT_EQ(second.values(1).get_text_by_name("depth"), "7");
  EXPECT_EQ(second.values(1).get_text_by_name("soil"), "sand");
  back.write_zones_file("copy.vec", std::nullopt, std::nullopt, false, true);
  EXPECT_EQ(read_file("copy/depth.D"), read_file("values/depth.D"));
  EXPECT_EQ(read_file("copy.vec"), read_file("values.vec"));

  DYNAMIC_LIST_OF_CHARACTER names, kinds;
  back.collect_value_names(names, kinds);
  ASSERT_EQ(names.count, 2);
  EXPECT_EQ(kinds.cells(2, 1).text, "s");

  // Texts that free format would cut or change go out quoted and come back whole.
  const std::vector<std::string> texts{"main pipe", "a,b",   "x/y",         "say \"no\"", "it's",
                                       "3*4",       " lead", "Liège – été", "plain"};
  ZONES words;
  auto* wz = new ZONE;
  wz->position = 1;
  words.zones.add_zone_to_list(wz);
  for (const std::string& t : texts) {
    auto* o = new VECTOR_WITH_VALUES;
    auto* v = new VECTOR;
    v->add_point_to_vector(0, 0);
    o->init_vector_with_values(v, true, true);
    o->values(1).add_parameter(t, "label");
    wz->vectors_with_values.add_vector_with_values_to_list(o);
  }
  words.write_zones_file("words.vec", std::nullopt, std::nullopt, false, true);
  const std::string label_file = read_file("words/label.s");
  EXPECT_EQ(label_file.substr(0, 25), "     1     1\t\"main pipe\" ");
  EXPECT_NE(label_file.find("\t\"say \"\"no\"\"\" "), std::string::npos);
  EXPECT_NE(label_file.find("\tplain "), std::string::npos);
  EXPECT_EQ(label_file.find('\n'), 12 + 1 + 255u);  // each value fills 255 characters
  ZONES words_back;
  words_back.read_zones_file("words.vec", std::nullopt, std::nullopt, false, true);
  for (size_t k = 0; k < texts.size(); ++k) {
    EXPECT_EQ(words_back.zones.zone(1)
                  .vectors_with_values.vector_with_values(static_cast<int32_t>(k + 1))
                  .values(1)
                  .get_text_by_name("label"),
              texts[k]);
  }
  // An unquoted text of an older file gives its first word.
  write_file("words/label.s", "     1     1\tmain pipe\n");
  ZONES older;
  older.read_zones_file("words.vec", std::nullopt, std::nullopt, false, true);
  EXPECT_EQ(
      older.zones.zone(1).vectors_with_values.vector_with_values(1).values(1).get_text_by_name(
          "label"),
      "main");

  // A value line naming no vector is reported and skipped.
  write_file("values/depth.D", "     1     9\t3\n     1     1\t4\n");
  ConsoleCapture console;
  ZONES reported;
  reported.read_zones_file("values.vec", std::nullopt, std::nullopt, false, true);
  EXPECT_NE(console.text().find("The vector argument of this following file is not well chosen :"),
            std::string::npos);
  EXPECT_EQ(
      reported.zones.zone(1).vectors_with_values.vector_with_values(1).values(1).get_text_by_name(
          "depth"),
      "4");
}

// Each zone's values come back on that zone, whatever number it carried in memory: none (added
// by hand), or the number of the zone its header came from, shared with another.
TEST(VectorFiles, ValuesReadBackOnTheZoneThatCarriedThem) {
  ZONES set;
  const struct {
    int32_t position;
    const char* depth;
  } zones[] = {{0, "1.5"}, {7, "2.5"}, {7, "3.5"}, {2, "4.5"}};
  for (const auto& z : zones) {
    auto* zone = new ZONE;
    zone->position = z.position;
    set.zones.add_zone_to_list(zone);
    auto* o = new VECTOR_WITH_VALUES;
    auto* v = new VECTOR;
    v->add_point_to_vector(0, 0);
    v->add_point_to_vector(1, 1);
    o->init_vector_with_values(v, true, true);
    o->values(1).add_parameter(z.depth, "depth", std::nullopt, false, 'D');
    zone->vectors_with_values.add_vector_with_values_to_list(o);
  }
  set.write_zones_file("numbered.vec", std::nullopt, std::nullopt, false, true);
  ConsoleCapture console;
  ZONES back;
  back.read_zones_file("numbered.vec", std::nullopt, std::nullopt, false, true);
  ASSERT_EQ(back.zones.count, 4);
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(back.zones.zone(i).vectors_with_values.vector_with_values(1).values(1).get_text_by_name(
                  "depth"),
              zones[i - 1].depth)
        << i;
  }
  EXPECT_EQ(console.text(), "");
}

TEST(VectorFiles, ValueLinesKeepTheirNumbersApartWhateverTheirWidth) {
  // Zone index and vector position are I6 fields; one of six digits or more is written whole,
  // after a blank when it follows the other, and the line still reads as two numbers.
  ZONE zone;
  zone.vectors_with_values.increment = 100000;
  for (int32_t k = 1; k <= 100000; ++k) {
    auto* o = new VECTOR_WITH_VALUES;
    o->init_vector_with_values(nullptr, k == 1 || k == 100000);  // others carry no value set
    if (k == 1 || k == 100000) o->values(1).add_parameter(k == 1 ? "a" : "b", "label");
    zone.vectors_with_values.add_vector_with_values_to_list(o);
  }
  DYNAMIC_LIST_OF_CHARACTER names;
  const int32_t width[] = {255};
  names.init_list_of_character(width);
  names.add_text_to_list_of_character("label");
  const struct {
    int32_t index;
    const char* first;
    const char* last;
  } cases[] = {{12, "    12     1\t", "    12 100000\t"},
               {123456, "123456     1\t", "123456 100000\t"},
               {1234567, "1234567     1\t", "1234567 100000\t"}};
  for (const auto& c : cases) {
    zone.position = c.index;
    std::vector<std::string> files(1);
    zone.write_zone_values(files, names);
    const std::string& lines = files[0];
    const size_t second = lines.find('\n') + 1;
    EXPECT_EQ(lines.substr(0, std::string(c.first).size()), c.first) << c.index;
    EXPECT_EQ(lines.substr(second, std::string(c.last).size()), c.last) << c.index;
    const std::string last_line = lines.substr(second);
    ListReader reader(last_line);
    int32_t index = 0, position = 0;
    ASSERT_EQ(reader.read(index), ListStatus::ok);
    ASSERT_EQ(reader.read(position), ListStatus::ok);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(position, 100000);
  }
}

TEST(VectorFiles, SingleVectorFilesAndOneZoneFiles) {
  VECTOR v;
  v.add_point_to_vector(0, 0);
  v.add_point_to_vector(1, 0);
  v.add_point_to_vector(1, 1);
  v.close_vector();
  v.save_vector_file("ring.txt");
  EXPECT_EQ(read_file("ring.txt"),
            "       3\n       0.000000       0.000000\n       1.000000       0.000000\n"
            "       1.000000       1.000000\n");
  struct Case {
    const char* what;
    std::string text;
    int want_vertices;
    bool want_closed;
    int want_code;
  } cases[] = {
      {"written by save_vector_file", read_file("ring.txt"), 3, false, 0},
      {"count and code, repeated first vertex", "3 7\n0 0\n1 0\n0 0\n", 2, true, 7},
      {"one vertex", "1\n5 5\n", 1, false, 0},
      {"none", "0\n", 0, false, 0},
      {"two equal vertices", "2\n4 4\n4 4\n", 1, true, 0},
      {"two vertices", "2\n4 4\n5 4\n", 2, false, 0},
      {"three vertices, one between the ends", "3\n0 0\n1 0\n2 0\n", 3, false, 0},
  };
  for (const auto& c : cases) {
    write_file("single.txt", c.text);
    VECTOR r;
    r.read_vector_from_file("single.txt");
    EXPECT_TRUE(test::chain_is_sound(r)) << c.what;
    EXPECT_EQ(r.nb_vertices, c.want_vertices) << c.what;
    EXPECT_EQ(r.closed, c.want_closed) << c.what;
    EXPECT_EQ(r.tag, c.want_code) << c.what;
  }

  v.write_vector_as_zones_file("one.vec");
  EXPECT_EQ(v.name, "vector1");
  EXPECT_EQ(v.ref_count, 0);
  ZONES one;
  one.read_zones_file("one.vec");
  EXPECT_EQ(one.zones.zone(1).name, "zone1");
  EXPECT_TRUE(one.zones.zone(1).vectors.vector(1).closed);

  ZONES empty;
  empty.write_zones_file("empty.vec");
  EXPECT_EQ(read_file("empty.vec"), "       0.000000       0.000000\n       0\n");
}

// A one-zone file that cannot be written (its folder does not exist) stops and leaves every
// vector with the holds it had: the caller's own vector stays unheld, one held by a zone stays
// held once, so that the zone's release frees it.
TEST(VectorFiles, AOneZoneFileThatCannotBeWrittenKeepsTheVectorsHolds) {
  VECTOR own;
  own.add_point_to_vector(0, 0);
  own.add_point_to_vector(1, 0);
  ConsoleCapture capture;
  EXPECT_THROW(own.write_vector_as_zones_file("no_such_folder/own.vec"), ProcessStop);
  EXPECT_EQ(own.ref_count, 0);
  ZONE zone;
  auto* held = new VECTOR;
  held->add_point_to_vector(2, 2);
  zone.vectors.add_vector_to_list(held);
  EXPECT_THROW(held->write_vector_as_zones_file("no_such_folder/held.vec"), ProcessStop);
  EXPECT_EQ(held->ref_count, 1);
  EXPECT_FALSE(std::filesystem::exists("no_such_folder"));
  // Written afterwards, the same vectors still keep their holds.
  held->write_vector_as_zones_file("held.vec");
  EXPECT_EQ(held->ref_count, 1);
  own.write_vector_as_zones_file("own.vec");
  EXPECT_EQ(own.ref_count, 0);
}

TEST(VectorFiles, ZonesWithoutVectorsAndValueFoldersWithoutValues) {
  ZONES set;
  auto* zone = new ZONE;
  zone->name = "empty zone";
  set.zones.add_zone_to_list(zone);
  const std::string file = "       0.000000       0.000000\n       1\nempty zone\n       0\n";

  // Asked for values with none to write: the folder is made and holds no file.
  set.write_zones_file("plain.vec", std::nullopt, std::nullopt, false, true);
  EXPECT_EQ(read_file("plain.vec"), file);
  ASSERT_TRUE(std::filesystem::is_directory("plain"));
  EXPECT_TRUE(std::filesystem::is_empty("plain"));

  // A folder that cannot be made (a file stands in its place) leaves the vector file whole and
  // says that the values were not written.
  std::filesystem::create_directory("out");
  write_file("out/deep", "a file where the folder would go");
  ConsoleCapture console;
  set.write_zones_file("out/deep.vec", std::nullopt, std::nullopt, false, true);
  EXPECT_EQ(read_file("out/deep.vec"), file);
  EXPECT_NE(console.text().find("WARNING: the value folder out/deep cannot be created"),
            std::string::npos);
}

TEST(VectorFiles, MalformedFilesStopNamingTheLine) {
  // Numbers are read in free format, or as the whole 15-character fields of an older file, and
  // as nothing else: the stop then shows the line.
  struct Case {
    const char* what;
    std::string text;
    std::vector<const char*> want;
  } cases[] = {
      {"short",
       "       0.000000       0.000000\n       1\nzone\n       1\nv\n       2\n1 2\n",
       {"line 8"}},
      {"a word for a count", "0 0\nmany\n", {"line 2"}},
      {"no attribute lines", "0 0\n1\nzone\n1\nv\n1\n1 1\n", {"line 8"}},
      {"fields run together that are not of 15 characters with 6 decimals",
       one_vector_file("1\n150000.12345612345678.123456\n"),
       {"line 7", "a vertex line", ": 150000.12345612345678.123456"}},
      {"the same behind three blanks",
       one_vector_file("1\n   150000.12345612345678.123456\n"),
       {"line 7", ":    150000.12345612345678.123456"}},
      {"a word after a number", one_vector_file("1\n1.0 abc\n"), {"line 7", ": 1.0 abc"}},
      {"whole fields and a shorter one",
       one_vector_file("1\n12345678.000000-1234567.50000\n"),
       {"line 7", ": 12345678.000000-1234567.50000"}},
      {"a translation run together", "1.5000001234567.5\n0\n", {"line 1", "translation"}},
      {"a vertex cut short by the end of the file",
       "       0.000000       0.000000\n       1\nzone\n       1\nv\n1\n150100.0\n",
       {"line 8", "a vertex line"}},
      {"an attribute line cut short by the end of the file",
       "       0.000000       0.000000\n       1\nzone\n       1\nv\n1\n1 2\n0, 1,\n",
       {"line 9", "the first attribute line"}},
      {"a slash before the last number",
       one_vector_file("1\n150100.0 /\n170100.0\n"),
       {"line 7", "a vertex line"}},
  };
  for (const auto& c : cases) {
    write_file("bad.vec", c.text);
    ConsoleCapture console;
    ZONES set;
    EXPECT_THROW(set.read_zones_file("bad.vec"), ProcessStop) << c.what;
    EXPECT_NE(console.text().find("bad.vec"), std::string::npos) << c.what;
    for (const char* w : c.want) {
      EXPECT_NE(console.text().find(w), std::string::npos) << c.what << ": " << console.text();
    }
  }
  ConsoleCapture console;
  ZONES set;
  EXPECT_THROW(set.read_zones_file("missing.vec"), ProcessStop);
}

TEST(VertexLists, ReadOnePointALine) {
  write_file("points.xyz", "1 2 3\n4,5,6\n\n7 8 9\n");
  DYNAMIC_LIST_OF_VERTEX list;
  read_vertex_list(list, "points.xyz");
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.vertex(2).y, 5.0);
  EXPECT_EQ(list.vertex(3).nb_coords, 3);
  release_listed_vertices(list);
  EXPECT_EQ(list.count, 0);
  write_file("bad.xyz", "1 2 3\n4 5\n");
  ConsoleCapture console;
  EXPECT_THROW(read_vertex_list(list, "bad.xyz"), ProcessStop);

  // A read replaces what the list held, an empty file leaving it empty.
  struct Case {
    const char* what;
    std::string text;
    std::vector<double> xs;
  } cases[] = {
      {"an empty file", "", {}},
      {"blank lines only", "\n  \n", {}},
      {"one point, no line feed", "-1.5 0 2", {-1.5}},
  };
  for (const Case& c : cases) {
    DYNAMIC_LIST_OF_VERTEX held;
    write_file("held.xyz", "10 20 30\n40 50 60\n");
    read_vertex_list(held, "held.xyz");
    ASSERT_EQ(held.count, 2) << c.what;
    release_listed_vertices(held);
    auto* extra = new VERTEX;
    extra->set_vertex(99, 99, 99);
    held.add_vertex_to_list(*extra);
    write_file("points.xyz", c.text);
    read_vertex_list(held, "points.xyz");
    std::vector<double> xs;
    for (int32_t k = 1; k <= held.count; ++k) xs.push_back(held.vertex(k).x);
    EXPECT_EQ(xs, c.xs) << c.what;
    release_listed_vertices(held);
    delete extra;
  }
}

}  // namespace
}  // namespace nolt
