#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <array>
#include <tuple>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/text.hpp"
#include "network/preparation/network_graph_fixture.hpp"
#include "network/preparation/zone_operations.hpp"
#include "test_support.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// Runs `what` in a folder of its own, the working folder of the operations that write there.
template <class F>
void in_folder(const fs::path& folder, F&& what) {
  fs::create_directories(folder);
  const fs::path kept = fs::current_path();
  fs::current_path(folder);
  what();
  fs::current_path(kept);
}

std::vector<int32_t> values_of(const DYNAMIC_LIST_OF_INTEGER& l) {
  return {l.values.begin(), l.values.begin() + l.count};
}

TREE_NODE* node_with(const std::vector<int32_t>& ends) {
  auto* n = new TREE_NODE();
  n->ends.allocate(static_cast<int64_t>(ends.size()));
  for (size_t i = 0; i < ends.size(); ++i) n->ends(int32_t(i) + 1) = ends[i];
  n->nb_ends = static_cast<int32_t>(ends.size());
  return n;
}

TEST(NetworkZoneOperations, UnpairedBranchesOfEachTree) {
  TREE_ZONES z;
  z.nb_trees = 3;
  z.trees.allocate(3);
  for (int32_t t = 1; t <= 3; ++t) z.trees(t).nodes.init_tree_node_list();
  // Tree 1: branch 5 at both ends cancels, 7 and 9 touch once; 3 cancels at one node; 4 is met
  // three times and stays.
  z.trees(1).nodes.add_tree_node(node_with({5, -7, 3, -3}));
  z.trees(1).nodes.add_tree_node(node_with({-5, 9, 4}));
  z.trees(1).nodes.add_tree_node(node_with({-4, 4}));
  // Tree 2: every branch at both ends. Tree 3: no node.
  z.trees(2).nodes.add_tree_node(node_with({1, -2}));
  z.trees(2).nodes.add_tree_node(node_with({-1, 2}));
  DYNAMIC_SET_OF_INTEGERS sets;
  for (int pass = 0; pass < 2; ++pass) {  // rebuilt, not extended
    collect_unpaired_tree_branches(z, sets);
    ASSERT_EQ(sets.count, 3);
    EXPECT_EQ(values_of(sets.members(1)), (std::vector<int32_t>{7, -9, -4}));
    EXPECT_EQ(sets.members(2).count, 0);
    EXPECT_EQ(sets.members(3).count, 0);
  }
  TREE_ZONES none;
  collect_unpaired_tree_branches(none, sets);
  EXPECT_EQ(sets.count, 0);
}

// A zone of vectors with values, one value "D" each (or none), named as given.
ZONE* value_zone(const std::vector<std::string>& names, const std::vector<std::string>& values) {
  auto* zone = new ZONE();
  for (size_t i = 0; i < names.size(); ++i) {
    auto* v = new VECTOR();
    v->add_point_to_vector(double(i), 0.0, 0.0);
    v->add_point_to_vector(double(i), 1.0, 0.0);
    v->name = names[i];
    auto* w = new VECTOR_WITH_VALUES();
    w->init_vector_with_values(v, true, true);
    if (i < values.size()) w->values(1).add_parameter(values[i], "D", std::nullopt, true);
    zone->vectors_with_values.add_vector_with_values_to_list(w);
  }
  return zone;
}

TEST(NetworkZoneOperations, AttributeHistogramAndClasses) {
  ZONES z;
  z.zones.add_zone_to_list(value_zone({"a", "b", "c", "d", "e"}, {"0.2", "0.1", "0.1", "1.0000005e-1", "0.05"}));
  std::string text;
  in_folder(test::temp_dir() / "histogram", [&] {
    write_attribute_histogram(z, 1);
    std::ifstream in("hydrogramme_diam");
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
  });
  EXPECT_EQ(text, "5.0000000000000003E-02\t1\n1.0000000000000001E-01\t3\n2.0000000000000001E-01\t1\n");

  // A value within 1e-6 of two classes counts in both; an empty value counts under -99999.
  ZONES near;
  near.zones.add_zone_to_list(value_zone({"a", "b", "c", "d"}, {"0.1", "0.1000015", "0.1000008", ""}));
  in_folder(test::temp_dir() / "histogram", [&] {
    write_attribute_histogram(near, 1);
    EXPECT_EQ(test::read_file("hydrogramme_diam"),
              "-9.9999000000000000E+04\t1\n1.0000000000000001E-01\t2\n"
              "1.0000149999999999E-01\t2\n");
  });

  // A value that is no number is close to no class: it has a line of its own, after the
  // numbers, which keep their increasing order.
  ZONES odd;
  odd.zones.add_zone_to_list(value_zone({"a", "b", "c", "d"}, {"3", "NaN", "1", "2"}));
  in_folder(test::temp_dir() / "histogram", [&] {
    write_attribute_histogram(odd, 1);
    EXPECT_EQ(test::read_file("hydrogramme_diam"),
              "1.0000000000000000E+00\t1\n2.0000000000000000E+00\t1\n"
              "3.0000000000000000E+00\t1\n" +
                  double_to_text(std::nan("")) + "\t1\n");
  });

  Array1<double> classes(3);
  classes(1) = 0.1;
  classes(2) = 0.2;
  classes(3) = 0.2;
  VECTOR_WITH_VALUES& b = z.zones.zone(1).vectors_with_values.vector_with_values(1);  // 0.2
  classify_vector_by_value(b, 1, classes);
  EXPECT_EQ(b.vector->position, 3);
  VECTOR_WITH_VALUES& e = z.zones.zone(1).vectors_with_values.vector_with_values(5);  // 0.05
  e.vector->position = 42;
  classify_vector_by_value(e, 1, classes);
  EXPECT_EQ(e.vector->position, 42);

  ZONES empty;
  empty.zones.add_zone_to_list(new ZONE());
  in_folder(test::temp_dir() / "histogram", [&] {
    write_attribute_histogram(empty, 1);
    EXPECT_EQ(fs::file_size("hydrogramme_diam"), 0u);
  });
}

// A network directory whose vector file's first zone holds the named vectors (a second zone
// holds "late", which is never compared).
std::string network_directory(const std::string& name, const std::vector<std::string>& vectors) {
  const fs::path dir = test::temp_dir() / "subnets" / name;
  fs::create_directories(dir);
  ZONES z;
  z.with_z = true;
  z.zones.add_zone_to_list(value_zone(vectors, {}));
  z.zones.add_zone_to_list(value_zone({"late"}, {}));
  z.write_zones_file((dir / "Network_Vectors.vecz").string(), std::nullopt, std::nullopt, false,
                     true);
  return dir.string();
}

// The marks of a comparison shapefile, record by record (one record per vector, in order).
std::vector<std::string> marks_of(const std::string& base, const std::string& column) {
  ZONES z;
  read_zones_with_values_from_shapefile(z, base, true);
  std::vector<std::string> out;
  for (int32_t k = 1; k <= z.zones.count; ++k) {
    const ZONE& zone = z.zones.zone(k);
    for (int32_t j = 1; j <= zone.vectors_with_values.count; ++j) {
      const DYNAMIC_LIST_OF_PARAM& v = zone.vectors_with_values.vector_with_values(j).values(1);
      std::string mark = "?";
      for (int32_t p = 1; p <= v.count; ++p) {
        if (trim_trailing_blanks(v.params(p).name) == column) {
          mark = std::string(trim_trailing_blanks(v.params(p).value));
        }
      }
      out.push_back(mark);
    }
  }
  return out;
}

TEST(NetworkZoneOperations, SubnetworksComparedWithTheReference) {
  // Reference: A, B, C, A (a duplicate name), and "c" differing from "C" only by case.
  const std::string reference = network_directory("reference", {"A", "B", "C", "A"});
  const std::vector<std::string> subnets{network_directory("s1", {"A", "B", "X"}),
                                         network_directory("s2", {"A", "B", "c"}),
                                         network_directory("s3", {"A", "C"})};
  in_folder(test::temp_dir() / "subnets" / "out", [&] {
    compare_subnetworks(reference, subnets);
    // The column is "SbNt" and one more than the 4 reference vectors.
    // Sub-network 1: A, B, X; 2: A, B, c; 3: A, C.
    EXPECT_EQ(marks_of("Subnet_Comparisons_1", "SbNt5"), (std::vector<std::string>{"3", "1", "0"}));
    EXPECT_EQ(marks_of("Subnet_Comparisons_2", "SbNt5"), (std::vector<std::string>{"3", "1", "0"}));
    EXPECT_EQ(marks_of("Subnet_Comparisons_3", "SbNt5"), (std::vector<std::string>{"3", "1"}));
    // One sub-network: every vector of the reference is held by all of them.
    compare_subnetworks(reference, {subnets[0]});
    EXPECT_EQ(marks_of("Subnet_Comparisons_1", "SbNt5"), (std::vector<std::string>{"1", "1", "0"}));
  });
}

// Plain vectors of one zone, switched off (in_use false) so that the spreading may reach them.
struct SPREAD {
  ZONES zones;
  explicit SPREAD(const std::vector<std::vector<std::array<double, 2>>>& lines,
                  int32_t zone_count = 1) {
    for (int32_t k = 1; k <= zone_count; ++k) {
      auto* zone = new ZONE();
      for (const auto& line : lines) {
        auto* v = new VECTOR();
        for (const auto& p : line) v->add_point_to_vector(p[0], p[1]);
        v->used = false;
        zone->vectors.add_vector_to_list(v);
      }
      zones.zones.add_zone_to_list(zone);
    }
  }
  VERTEX& end(int32_t k, int32_t j, bool first) {
    VECTOR& v = zones.zones.zone(k).vectors.vector(j);
    return *(first ? v.first_segment : v.last_segment)->vertex;
  }
};

TEST(NetworkZoneOperations, EndPointNamesReachCoincidingEndsOnly) {
  // 1: (0,0)-(1,0); 2: (1,0)-(2,0); 3: (1, 9e-6)-(1,5) (within 1e-5 of the end of 1);
  // 4: (1+1e-5, 0)-(3,3) (exactly 1e-5 away); 5: (5,5)-(1,0); 6: a loop (1,0)-(1,0).
  SPREAD s({{{0, 0}, {1, 0}},
            {{1, 0}, {2, 0}},
            {{1, 9e-6}, {1, 5}},
            {{1 + 1e-5, 0}, {3, 3}},
            {{5, 5}, {1, 0}},
            {{1, 0}, {2, 2}, {1, 0}}},
           2);
  s.zones.zones.zone(2).vectors.vector(2).used = true;  // a vector in use is never reached
  VERTEX& source = s.end(1, 1, false);
  source.name = "J7";
  source.id = 7;
  s.zones.zones.zone(1).vectors.vector(1).last_segment->second_number = 2;
  DYNAMIC_LIST_OF_INTEGER fz = test::integer_list({1}), fv = test::integer_list({-1}), rv, rz;
  propagate_end_point_names(s.zones, fz, fv, rv, rz);
  // Zone 1: 2 first, 3 first, 5 last, 6 both; zone 2: 1 last (same number, other zone), 3, 5, 6.
  EXPECT_EQ(values_of(rz), (std::vector<int32_t>{1, 1, 1, 1, 1, 2, 2, 2, 2, 2}));
  EXPECT_EQ(values_of(rv), (std::vector<int32_t>{-2, -3, 5, -6, 6, 1, -3, 5, -6, 6}));
  for (const auto& [k, j, first] : std::vector<std::tuple<int32_t, int32_t, bool>>{
           {1, 2, true}, {1, 3, true}, {1, 5, false}, {2, 1, false}, {2, 6, true}}) {
    EXPECT_EQ(s.end(k, j, first).name, "J7") << k << " " << j;
    EXPECT_EQ(s.end(k, j, first).id, 7);
    VECTOR& v = s.zones.zones.zone(k).vectors.vector(j);
    EXPECT_EQ((first ? v.first_segment : v.last_segment)->second_number, 2);
  }
  EXPECT_NE(s.end(1, 4, true).name, "J7");   // 1e-5 away
  EXPECT_NE(s.end(2, 2, true).name, "J7");   // in use
  EXPECT_NE(s.end(1, 2, false).name, "J7");  // the far end
  EXPECT_EQ(fz.count, 0);
  EXPECT_EQ(fv.count, 0);

  // An empty front changes nothing and appends nothing.
  DYNAMIC_LIST_OF_INTEGER none_z, none_v, out_v, out_z;
  propagate_end_point_names(s.zones, none_z, none_v, out_v, out_z);
  EXPECT_EQ(out_v.count, 0);
  EXPECT_EQ(out_v.increment, 1);
}

TEST(NetworkZoneOperations, FrontEntriesNamingNoVectorReachNothing) {
  // Vector 0, a vector past the end of its zone and a zone past the end of the set designate
  // no end point: they are passed over, and the valid entry after them still spreads.
  SPREAD s({{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}});
  s.end(1, 1, false).name = "J1";
  DYNAMIC_LIST_OF_INTEGER fz = test::integer_list({1, 1, 2, 0, 1}),
                          fv = test::integer_list({0, -3, 1, 1, -1}), rv, rz;
  propagate_end_point_names(s.zones, fz, fv, rv, rz);
  EXPECT_EQ(values_of(rz), (std::vector<int32_t>{1}));
  EXPECT_EQ(values_of(rv), (std::vector<int32_t>{-2}));
  EXPECT_EQ(s.end(1, 2, true).name, "J1");
  EXPECT_EQ(fz.count, 0);
  EXPECT_EQ(fv.count, 0);
}

TEST(NetworkZoneOperations, VectorsWithValuesAreReachedThroughTheFilter) {
  ZONES z;
  ZONE* zone = value_zone({"s", "t", "u"}, {"PVC", "PVC", "steel"});
  z.zones.add_zone_to_list(zone);
  for (int32_t j = 1; j <= 3; ++j) {
    VECTOR& v = *zone->vectors_with_values.vector_with_values(j).vector;
    v.used = false;
    // All three start where the first one ends.
    v.first_segment->vertex->x = 0.0;
    v.first_segment->vertex->y = j == 1 ? 0.0 : 1.0;
  }
  zone->vectors_with_values.vector_with_values(1).vector->last_segment->vertex->name = "N";
  const std::vector<std::string> names{"D"}, values{"steel"};
  DYNAMIC_LIST_OF_INTEGER fz = test::integer_list({1}), fv = test::integer_list({-1}), rv, rz;
  propagate_end_point_names(z, fz, fv, rv, rz);
  EXPECT_EQ(rv.count, 0);  // without a filter no vector with values is reached
  fz = test::integer_list({1});
  fv = test::integer_list({-1});
  propagate_end_point_names(z, fz, fv, rv, rz, 1, &names, &values);
  EXPECT_EQ(values_of(rv), (std::vector<int32_t>{-3}));
  EXPECT_EQ(zone->vectors_with_values.vector_with_values(3).vector->first_segment->vertex->name, "N");
  EXPECT_NE(zone->vectors_with_values.vector_with_values(2).vector->first_segment->vertex->name, "N");
}

}  // namespace
}  // namespace nolt
