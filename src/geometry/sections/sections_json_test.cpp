// The JSON description of sections as Python's json module reads it: member order, array
// lengths, values, and the two translation rules.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "geometry/sections/cross_sections.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using json = nlohmann::ordered_json;

// The document as Python loads it, dumped again by Python in its own member order.
json read_with_python(const std::string& file) {
  std::string out;
  const int status = run_command_capture(
      "python3", {"-c", "import json, sys; print(json.dumps(json.load(open(sys.argv[1]))))", file},
      out);
  EXPECT_EQ(status, 0);
  return json::parse(out);
}

std::vector<std::string> keys(const json& o) {
  std::vector<std::string> out;
  for (const auto& item : o.items()) out.push_back(item.key());
  return out;
}

std::vector<double> numbers(const json& a) { return a.get<std::vector<double>>(); }

struct SET {
  CROSS_SECTIONS set;
  SET() {
    auto* zone = new ZONE;
    set.zones.add_zone_to_list(zone);
    // A V across the axis at x = 10 on a trace of 20, and a short flat one at x = 25.
    auto* a = new CROSS_SECTION;
    a->add_point_to_vector(0, 5);
    a->add_point_to_vector(10, 1);
    a->add_point_to_vector(20, 5);
    a->compute_vector_lengths();
    a->set_trace_points(10, -10, 10, 10);
    a->bed_point = std::make_unique<VERTEX>();
    a->bed_point->set_vertex(10, 0);
    a->curvilinear_position = 10;
    a->left_bank.set_vertex(no_bank_value, 0);
    a->right_bank.set_vertex(18, 0);
    auto* b = new CROSS_SECTION;
    b->add_point_to_vector(0, 2);
    b->add_point_to_vector(3, 2);
    b->compute_vector_lengths();
    b->set_trace_points(25, -1, 25, 2);
    b->bed_point = std::make_unique<VERTEX>();
    b->bed_point->set_vertex(25, 1);
    b->curvilinear_position = 25;
    zone->vectors.add_vector_to_list(a);
    zone->vectors.add_vector_to_list(b);
    set.nb_sections = 2;
    auto* axes = new ZONE;
    set.skeleton.zones.add_zone_to_list(axes);
    auto* axis = new VECTOR;
    axis->add_point_to_vector(0, 0);
    axis->add_point_to_vector(30, 0);
    axes->vectors.add_vector_to_list(axis);
    set.translx = 5;
    set.transly = 7;
  }
};

TEST(SectionsJson, MembersInOrderWithTheirArrays) {
  SET s;
  s.set.export_sections_json("  sections.json", 4.0, 100.0, 200.0);
  const json d = read_with_python("sections.json");
  EXPECT_EQ(keys(d), (std::vector<std::string>{"nbsect", "sect1", "sect2", "skeleton"}));
  EXPECT_EQ(d["nbsect"], 2);
  const json& a = d["sect1"];
  EXPECT_EQ(keys(a), (std::vector<std::string>{"curvi", "fromleftbank", "elevation", "x", "y",
                                                "x_raw", "y_raw", "fromleftbank_raw", "bed_s",
                                                "bed_x", "bed_y", "left_s", "right_s"}));
  const double l = std::sqrt(116.0);
  EXPECT_TRUE(test::all_close(numbers(a["fromleftbank"]), std::vector<double>{0, l, 2 * l},
                              1e-12, 0));
  EXPECT_TRUE(test::all_close(numbers(a["elevation"]), std::vector<double>{5, 1, 5}, 1e-12, 0));
  EXPECT_TRUE(test::all_close(numbers(a["x"]), std::vector<double>{110, 110, 110}, 1e-12, 0));
  EXPECT_TRUE(test::all_close(numbers(a["y"]), std::vector<double>{190, 200, 210}, 1e-12, 0));
  // Plan segments of 10 at a spacing of 4: one point more in each, distances in space.
  const double h = std::sqrt(29.0);
  EXPECT_TRUE(test::all_close(numbers(a["y_raw"]), std::vector<double>{190, 195, 200, 205, 210},
                              1e-12, 0));
  EXPECT_EQ(numbers(a["x_raw"]).size(), 5u);
  EXPECT_TRUE(test::all_close(numbers(a["fromleftbank_raw"]),
                              std::vector<double>{0, h, 2 * h, 3 * h, 4 * h}, 1e-12, 1e-14));
  EXPECT_TRUE(test::close(a["bed_s"].get<double>(), 10, 1e-12, 0));
  EXPECT_EQ(a["bed_x"].get<double>(), 110.0);
  EXPECT_EQ(a["bed_y"].get<double>(), 200.0);
  EXPECT_EQ(a["left_s"].get<double>(), no_bank_value);
  EXPECT_EQ(a["right_s"].get<double>(), 18.0);
  EXPECT_EQ(a["curvi"].get<double>(), 10.0);
  // A trace shorter than twice the spacing keeps its points.
  EXPECT_EQ(numbers(d["sect2"]["x_raw"]).size(), 2u);
  EXPECT_EQ(numbers(d["sect2"]["fromleftbank"]).size(), 2u);
  const json& sk = d["skeleton"];
  EXPECT_EQ(keys(sk), (std::vector<std::string>{"curvi", "x", "y"}));
  // 30 at a spacing of 4: seven equal parts.
  std::vector<double> curvi, x;
  for (int j = 0; j <= 7; ++j) {
    curvi.push_back(30.0 * j / 7);
    x.push_back(100 + 30.0 * j / 7);
  }
  EXPECT_TRUE(test::all_close(numbers(sk["curvi"]), curvi, 1e-12, 1e-14));
  EXPECT_TRUE(test::all_close(numbers(sk["x"]), x, 1e-12, 1e-14));
  // The axis itself is not changed by its densified copy.
  EXPECT_EQ(s.set.skeleton.zones.zone(1).vectors.vector(1).nb_vertices, 2);
}

TEST(SectionsJson, TheSetsOwnTranslationReplacesTheGivenOne) {
  SET s;
  s.set.export_sections_json("own.json", 4.0, 100.0, 200.0, true);
  const json d = read_with_python("own.json");
  EXPECT_EQ(d["sect1"]["x"][0].get<double>(), 15.0);
  EXPECT_EQ(d["sect1"]["bed_y"].get<double>(), 7.0);
  EXPECT_EQ(d["skeleton"]["y"][0].get<double>(), 7.0);

  CROSS_SECTIONS no_axis;
  no_axis.zones.add_zone_to_list(new ZONE);
  EXPECT_THROW(no_axis.export_sections_json("none.json", 1.0), ProcessStop);
}

}  // namespace
}  // namespace nolt
