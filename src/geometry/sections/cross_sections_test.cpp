// The section file: profiles and attribute records written and read back, the record's layout,
// coordinates too wide for their field, an empty set, counts that differ, section access.

#include "geometry/sections/cross_sections.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A new section with a profile, plan points, banks and attributes.
CROSS_SECTION* make_section(std::initializer_list<std::pair<double, double>> profile, double sx,
                            double sy, double ex, double ey) {
  auto* s = new CROSS_SECTION;
  for (const auto& [x, y] : profile) s->add_point_to_vector(x, y);
  s->set_trace_points(sx, sy, ex, ey);
  s->bed_point = std::make_unique<VERTEX>();
  s->bed_point->set_vertex((sx + ex) / 2, (sy + ey) / 2);
  return s;
}

ZONE* first_zone(CROSS_SECTIONS& set) {
  auto* zone = new ZONE;
  zone->name = "all_cross_sections";
  zone->parent = &set;
  set.zones.add_zone_to_list(zone);
  return zone;
}

TEST(SectionFile, WritesTheAttributeRecordAsItsLayoutGives) {
  CROSS_SECTION* s = make_section({{0, 5}, {10, 1.5}}, 100.5, -20.25, 110.5, -20.25);
  s->integer_attribute_1 = 7;
  s->integer_attribute_2 = -3;
  s->real_attribute = 1.25;
  s->logical_attribute_1 = true;
  s->logical_attribute_2 = false;
  s->logical_attribute_3 = true;
  s->section_number = 12;
  s->left_bank.set_vertex(2.0, 99999.0);
  s->right_bank.set_vertex(8.0, 4.5);
  std::string out;
  s->write_cross_section_attributes(out);
  EXPECT_EQ(out,
            "           7,          -3,     1.25000000,#TRUE# ,#FALSE#,          12,"
            "   100.50000000,   -20.25000000,   110.50000000,   -20.25000000,"
            "   105.50000000,   -20.25000000,     2.00000000, 99999.00000000,"
            "     8.00000000,     4.50000000,#TRUE# \n");
  delete s;
}

TEST(SectionFile, ReadsBackWhatItWrote) {
  CROSS_SECTIONS set;
  ZONE* zone = first_zone(set);
  CROSS_SECTION* a = make_section({{0, 5}, {4, 1}, {10, 5}}, 250000.125, 150000.5, 250010, 150000.5);
  a->name = "upstream";
  a->logical_attribute_1 = true;
  a->logical_attribute_3 = true;
  a->section_number = 1;
  a->left_bank.set_vertex(1.5, 3.0);
  a->right_bank.set_vertex(9.0, 99999.0);
  // A northing of millions does not fit F15.8: it is written whole and reads back.
  CROSS_SECTION* b = make_section({{0, 6}, {10, 6.5}}, 5600000.12345678, -1.0, 5600010.0, -2.0);
  b->section_number = 2;
  b->real_attribute = -0.5;
  zone->vectors.add_vector_to_list(a);
  zone->vectors.add_vector_to_list(b);
  // A third section not in use is not written.
  zone->vectors.add_vector_to_list(make_section({{0, 0}, {1, 1}}, 0, 0, 1, 0));
  set.nb_sections = 2;
  set.write_zones_file("set.sxy");
  const std::string text = test::read_file("set.sxy");
  EXPECT_EQ(text.substr(0, 13), "           2\n");
  EXPECT_NE(text.find(",5600000.12345678,"), std::string::npos);
  EXPECT_EQ(text.find('*'), std::string::npos);

  CROSS_SECTIONS back;
  back.read_zones_file("set.sxy");
  ASSERT_EQ(back.zones.count, 1);
  EXPECT_EQ(back.zones.zone(1).name, "all_cross_sections");
  EXPECT_EQ(back.nb_sections, 2);
  ASSERT_EQ(back.zones.zone(1).vectors.count, 2);
  CROSS_SECTION* ra = back.get_section_by_index(1);
  CROSS_SECTION* rb = back.get_section_by_index(2);
  ASSERT_NE(ra, nullptr);
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(ra->name, "cross_section_1");
  EXPECT_EQ(rb->name, "cross_section_2");
  EXPECT_EQ(ra->position, 1);
  EXPECT_EQ(rb->position, 2);
  ASSERT_EQ(ra->nb_vertices, 3);
  EXPECT_EQ(ra->last_segment->vertex->x, 10.0);
  EXPECT_TRUE(test::close(ra->last_segment->sort_key, std::sqrt(32.0) + std::sqrt(52.0), 1e-12, 1e-14));
  EXPECT_TRUE(ra->logical_attribute_1);
  EXPECT_TRUE(ra->logical_attribute_2);
  EXPECT_TRUE(ra->logical_attribute_3);
  EXPECT_FALSE(rb->logical_attribute_1);
  EXPECT_EQ(ra->start_point->x, 250000.125);
  EXPECT_EQ(ra->bed_point->x, 250005.0625);
  EXPECT_EQ(ra->right_bank.y, 99999.0);
  EXPECT_EQ(ra->left_bank.x, 1.5);
  EXPECT_EQ(rb->start_point->x, 5600000.12345678);
  EXPECT_EQ(rb->real_attribute, -0.5);
  EXPECT_EQ(rb->section_number, 2);
  // The trace runs over the section's own points.
  EXPECT_EQ(ra->trace.first_segment->vertex, ra->start_point.get());
  EXPECT_EQ(ra->trace.last_segment->vertex, ra->end_point.get());
  EXPECT_EQ(ra->axis_vector, nullptr);
  EXPECT_EQ(ra->curvilinear_position, 0.0);
  // Written again, the file is the same.
  back.write_zones_file("again.sxy");
  EXPECT_EQ(test::read_file("again.sxy"), text);
}

TEST(SectionFile, EmptySetAndCountsThatDiffer) {
  test::write_file("empty.sxy", "0\n0\n");
  CROSS_SECTIONS empty;
  empty.read_cross_sections("empty.sxy  ");
  ASSERT_EQ(empty.zones.count, 1);
  EXPECT_EQ(empty.zones.zone(1).name, "all_cross_sections");
  EXPECT_EQ(empty.zones.zone(1).vectors.count, 0);
  EXPECT_EQ(empty.nb_sections, 0);

  test::write_file("differ.sxy", "1\n2\n0 1\n1 2\n2\n");
  CROSS_SECTIONS set;
  try {
    set.read_cross_sections("differ.sxy");
    FAIL() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_NE(std::string(e.what()).find("differ.sxy"), std::string::npos) << e.what();
  }
  // A count in use beyond the sections held writes what is held, and the file reads back.
  CROSS_SECTIONS few;
  first_zone(few)->vectors.add_vector_to_list(make_section({{0, 0}, {1, 1}}, 0, 0, 1, 0));
  few.nb_sections = 3;
  few.write_cross_sections("few.sxy");
  CROSS_SECTIONS few_back;
  few_back.read_cross_sections("few.sxy");
  EXPECT_EQ(few_back.nb_sections, 1);
  EXPECT_EQ(few_back.zones.zone(1).vectors.count, 1);
  test::write_file("short.sxy", "1\n2\n0 1\n1 2\n1\n0,0,1.0,#TRUE#\n");
  CROSS_SECTIONS cut;
  EXPECT_THROW(cut.read_cross_sections("short.sxy"), ProcessStop);
}

TEST(SectionFile, ReadingIntoAFilledSetLeavesItsSectionsAsTheyWere) {
  test::write_file("one.sxy", "1\n2\n0 1\n1 2\n1\n4,5,1.5,#TRUE#,#TRUE#,9,1,2,3,4,5,6,7,8,9,10,#TRUE#\n");
  // A first zone of plain vectors, then one of sections read before.
  for (const bool sections_first : {false, true}) {
    CROSS_SECTIONS set;
    ZONE* zone = first_zone(set);
    CROSS_SECTION* old = nullptr;
    if (sections_first) {
      old = make_section({{0, 0}, {1, 1}}, 0, 0, 1, 0);
      old->section_number = 3;
      zone->vectors.add_vector_to_list(old);
    } else {
      zone->vectors.add_vector_to_list(new VECTOR);
    }
    set.read_cross_sections("one.sxy");
    ASSERT_EQ(set.zones.count, 2);
    EXPECT_EQ(set.nb_sections, 1);
    const ZONE& added = set.zones.zone(2);
    EXPECT_EQ(added.name, "all_cross_sections");
    ASSERT_EQ(added.vectors.count, 1);
    const auto* read = dynamic_cast<const CROSS_SECTION*>(&added.vectors.vector(1));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->section_number, 9);
    EXPECT_EQ(read->integer_attribute_1, 4);
    EXPECT_EQ(read->right_bank.y, 10.0);
    EXPECT_TRUE(read->logical_attribute_3);
    if (old != nullptr) {
      EXPECT_EQ(old->section_number, 3);
      EXPECT_EQ(old->integer_attribute_1, 0);
      EXPECT_EQ(old->start_point->x, 0.0);
    }
  }
}

TEST(SectionFile, ALogicalIsTrueWhenItsSevenCharactersReadTrueBeforeTheirBlanks) {
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"#TRUE#", true},       {"'#TRUE# '", true},    {"\"#TRUE#   \"", true},
      {"'#TRUE# X'", true},   {"#FALSE#", false},     {"#TRUE#X", false},
      {"' #TRUE#'", false},   {"#true#", false},      {"T", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string t = c.text;
    test::write_file("flags.sxy", "1\n2\n0 1\n1 2\n1\n4,5,1.5," + t + "," + t +
                                      ",9,1,2,3,4,5,6,7,8,9,10," + t + "\n");
    CROSS_SECTIONS set;
    set.read_cross_sections("flags.sxy");
    const CROSS_SECTION* s = set.get_section_by_index(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->logical_attribute_1, c.expected);
    EXPECT_EQ(s->logical_attribute_2, c.expected);
    EXPECT_EQ(s->logical_attribute_3, c.expected);
    EXPECT_EQ(s->section_number, 9);
    EXPECT_EQ(s->right_bank.y, 10.0);
  }
}

TEST(SectionFile, ShiftsMoveTheProfilesOnly) {
  CROSS_SECTIONS set;
  first_zone(set)->vectors.add_vector_to_list(make_section({{0, 5}, {4, 1}}, 100, 200, 110, 200));
  set.nb_sections = 1;
  set.write_cross_sections("shifted.sxy", 10.0, -20.0);
  const std::string text = test::read_file("shifted.sxy");
  // Profile vertices (x, y) + (10, -20); the plan points of the attribute record stay.
  EXPECT_NE(text.find("      10.000000     -15.000000\n      14.000000     -19.000000\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find("   100.00000000,   200.00000000,   110.00000000,"), std::string::npos) << text;
  CROSS_SECTIONS back;
  back.read_cross_sections("shifted.sxy", 10.0, -20.0);
  const CROSS_SECTION* s = back.get_section_by_index(1);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->nb_vertices, 2);
  EXPECT_EQ(s->first_segment->vertex->x, 0.0);
  EXPECT_EQ(s->first_segment->vertex->y, 5.0);
  EXPECT_EQ(s->last_segment->vertex->x, 4.0);
  EXPECT_EQ(s->last_segment->vertex->y, 1.0);
  EXPECT_EQ(s->start_point->x, 100.0);
}

TEST(SectionFile, ASectionIsFoundOnlyWhereOneIs) {
  CROSS_SECTIONS set;
  ZONE* zone = first_zone(set);
  zone->vectors.add_vector_to_list(new VECTOR);
  zone->vectors.add_vector_to_list(make_section({{0, 0}, {1, 1}}, 0, 0, 1, 0));
  EXPECT_EQ(set.get_section_by_index(1), nullptr);
  EXPECT_NE(set.get_section_by_index(2), nullptr);
  EXPECT_EQ(set.get_section_by_index(3), nullptr);
}

}  // namespace
}  // namespace nolt
