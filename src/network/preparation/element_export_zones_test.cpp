#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/text.hpp"
#include "network/preparation/element_export_zones.hpp"
#include "network/preparation/network_graph_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::vector<std::string> columns_of(const ZONE& zone, int32_t j) {
  std::vector<std::string> out;
  const DYNAMIC_LIST_OF_PARAM& v = zone.vectors_with_values.vector_with_values(j).values(1);
  for (int32_t k = 1; k <= v.count; ++k) out.push_back(v.params(k).name);
  return out;
}

std::string value_of(const ZONE& zone, int32_t j, const std::string& name) {
  const DYNAMIC_LIST_OF_PARAM& v = zone.vectors_with_values.vector_with_values(j).values(1);
  for (int32_t k = 1; k <= v.count; ++k) {
    if (v.params(k).name == name) return v.params(k).value;
  }
  return "absent";
}

struct ELEMENTS {
  NETWORK_BERNOULLI net;
  ELEMENTS() {
    test::build_graph_network(net, 3, {{'P', 1, 2, 10.0}, {'P', 2, 3, 20.0}, {'P', 1, 3, 5.0},
                                       {'U', 2, 3, 0.0}, {'V', 3, 1, 1.0}});
  }
};

TEST(NetworkElementZones, PipeColumnsByFlagsAndSwitch) {
  ELEMENTS e;
  ZONE zone;
  PIPE& p = e.net.pipes(1);
  VERTEX a, b, c;
  a.set_vertex(0.0, 0.0, 0.0, 2);
  b.set_vertex(1.0, 1.0, 0.0, 2);
  c.set_vertex(2.0, 0.0, 0.0, 2);
  p.route_vertices.init_vertex_list(1);
  for (VERTEX* v : {&a, &b, &c}) p.route_vertices.add_vertex_to_list(*v);
  e.net.pipes(2).has_parameter_unknown = true;
  e.net.pipes(2).parameter_group = 0;
  e.net.pipes(3).link_number = 99;
  const PIPE_COLUMN_FLAGS only_material{false, true, false, false, false};
  add_pipe_to_attribute_zone(p, zone, nullptr, false);
  add_pipe_to_attribute_zone(e.net.pipes(2), zone);
  add_pipe_to_attribute_zone(e.net.pipes(3), zone, &only_material);
  const std::vector<std::string> fixed{"Index_Pos", "Diameter", "Rugosity", "Length", "IC_Vector"};
  EXPECT_EQ(columns_of(zone, 1), fixed);
  std::vector<std::string> all = fixed;
  for (const char* n : {"Material", "Rgh_Opti", "RBUp_Opti", "RBDo_Opti", "Subv", "Type_Head"}) {
    all.push_back(n);
  }
  EXPECT_EQ(columns_of(zone, 2), all);
  std::vector<std::string> material = fixed;
  material.push_back("Material");
  EXPECT_EQ(columns_of(zone, 3), material);
  EXPECT_EQ(value_of(zone, 1, "Index_Pos"), p.name);  // the name, not a position
  EXPECT_EQ(value_of(zone, 1, "Length"), double_to_text(10.0));
  EXPECT_EQ(value_of(zone, 2, "Rgh_Opti"), "0");  // optimised in group 0
  // A polyline gives the vector its listed points only, marked three-dimensional.
  const VECTOR& v = *zone.vectors_with_values.vector_with_values(1).vector;
  ASSERT_EQ(v.nb_vertices, 3);
  EXPECT_EQ(v.first_segment->vertex, &a);
  EXPECT_EQ(a.nb_coords, 3);
  EXPECT_EQ(zone.vectors_with_values.vector_with_values(2).vector->nb_vertices, 2);
  EXPECT_EQ(e.net.pipes(3).link_number, 3);  // the third vector of the zone

  ZONE other;
  add_pipe_to_attribute_zone(e.net.pipes(3), other);
  EXPECT_EQ(value_of(other, 1, "Rgh_Opti"), "X");
}

TEST(NetworkElementZones, PumpAndValveColumnsAndFlags) {
  ELEMENTS e;
  PUMP_LINEAR& u = e.net.pumps(1);
  PUMP_COLUMN_FLAGS flags{};
  compute_pump_column_flags(e.net, flags);
  EXPECT_EQ(flags, (PUMP_COLUMN_FLAGS{0, 0, 0, 0, 0, 0, 0, 0, 0}));
  u.q_bep_lower = -5.0;
  u.intrcm = 3;
  compute_pump_column_flags(e.net, flags);
  EXPECT_EQ(flags, (PUMP_COLUMN_FLAGS{1, 0, 0, 0, 0, 0, 0, 1, 0}));
  flags[1] = -1;  // only 1 enables a column
  ZONE pumps;
  u.curve_file_name = "PU1   ";
  u.curve_points.row_count = 4;
  add_pump_to_attribute_zone(u, pumps, flags);
  EXPECT_EQ(columns_of(pumps, 1),
            (std::vector<std::string>{"Index_Pos", "IC_Vector", "Pump_Open_Coef", "Pump_BEP_Coef",
                                      "Pump_Type", "Pump_Q_bep", "Pump_O_Fac1", "Pump_QbepL",
                                      "Pump_Intrcm", "Pump_Curve", "Pattern_Pump_Curve"}));
  EXPECT_EQ(value_of(pumps, 1, "Pump_Curve"), "PU1.pcrv");
  EXPECT_EQ(value_of(pumps, 1, "Pattern_Pump_Curve"), "X");

  VALVE& v = e.net.valves(1);
  VALVE_COLUMN_FLAGS vf{};
  v.material = "X";
  v.roughness = 0.001;
  compute_valve_column_flags(e.net, vf);
  EXPECT_EQ(vf, (VALVE_COLUMN_FLAGS{false, false, false, false, false, false, false, false}));
  v.fitting_name = "TCV";
  v.manoeuvre_value = 0.5;
  compute_valve_column_flags(e.net, vf);
  EXPECT_EQ(vf, (VALVE_COLUMN_FLAGS{false, false, false, false, true, false, false, false}));
  vf[5] = true;
  ZONE valves;
  add_valve_to_attribute_zone(v, valves, vf);
  EXPECT_EQ(columns_of(valves, 1),
            (std::vector<std::string>{"Index_Pos", "IC_Vector", "Width", "Height", "Length_valve",
                                      "Type_of_Valve", "Closed_valve"}));
  EXPECT_EQ(value_of(valves, 1, "Closed_valve"), "OF" + double_to_text(0.5));
  // "In_FacLoc" is the factor the valve was given, whatever singular loss its rows computed
  // since (a half-open gate's 2.06).
  v.local_loss_input = 0.7;
  v.singular_loss.allocate(2);
  v.singular_loss.fill(2.06);
  compute_valve_column_flags(e.net, vf);
  EXPECT_TRUE(vf[6]);
  ZONE with_factor;
  add_valve_to_attribute_zone(v, with_factor, vf);
  EXPECT_EQ(value_of(with_factor, 1, "In_FacLoc"), double_to_text(0.7));
  // The valve's vector runs between its chambers' positions.
  const VECTOR& line = *valves.vectors_with_values.vector_with_values(1).vector;
  EXPECT_EQ(line.first_segment->vertex, &e.net.chamber(3).position);
  EXPECT_EQ(line.last_segment->vertex, &e.net.chamber(1).position);
}

TEST(NetworkElementZones, ZonesOfTheNetworkAndPipeAttributeZones) {
  struct CASE {
    std::vector<test::GRAPH_LINK> links;
    std::vector<int32_t> indices;
  };
  const std::vector<CASE> cases{
      {{{'P', 1, 2, 1.0}}, {1}},
      {{{'P', 1, 2, 1.0}, {'V', 2, 1, 1.0}}, {1, 2, 3}},  // an empty pump zone before the valves
      {{{'V', 2, 1, 1.0}}, {2, 3}},
      {{}, {}}};
  for (const CASE& c : cases) {
    NETWORK_BERNOULLI net;
    test::build_graph_network(net, 2, c.links);
    ZONES zones;
    build_network_element_zones(net, zones);
    std::vector<int32_t> got;
    for (int32_t k = 1; k <= zones.zones.count; ++k) got.push_back(zones.zones.zone(k).position);
    EXPECT_EQ(got, c.indices);
  }

  ELEMENTS e;
  e.net.pipes(2).name = e.net.pipes(1).name = "same";
  TREE_ZONES pipes;
  build_pipe_attribute_zones(pipes, e.net);
  ASSERT_EQ(pipes.zones.count, 3);
  for (int32_t i = 1; i <= 3; ++i) {
    const ZONE& z = pipes.zones.zone(i);
    EXPECT_EQ(z.position, i);
    ASSERT_EQ(z.vectors_with_values.count, 1);
    EXPECT_EQ(z.vectors_with_values.vector_with_values(1).vector->position, i);
    EXPECT_EQ(columns_of(z, 1), (std::vector<std::string>{"Name", "Diameter", "Rugosity", "Length"}));
    const DYNAMIC_LIST_OF_PARAM& v = z.vectors_with_values.vector_with_values(1).values(1);
    for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(v.params(k).type_letter, 'C');
  }
  EXPECT_EQ(pipes.zones.zone(2).name, "same");
  EXPECT_EQ(value_of(pipes.zones.zone(3), 1, "Length"), double_to_text(5.0));
}

TEST(NetworkElementZones, PipeAttributeZonesFollowThePipeVerticesAndReplaceTheList) {
  ELEMENTS e;
  PIPE& listed = e.net.pipes(2);
  VERTEX a, b;
  a.set_vertex(5.0, 1.0, 0.0, 2);
  b.set_vertex(6.0, 2.0, 0.0, 2);
  listed.route_vertices.init_vertex_list(1);
  for (VERTEX* v : {&a, &b}) listed.route_vertices.add_vertex_to_list(*v);
  TREE_ZONES pipes;
  build_pipe_attribute_zones(pipes, e.net);
  // Without a vertex list the vector runs between the pipe's own end points; with one, through
  // the listed points only. Every vertex used is marked three-dimensional on the network.
  const auto points = [&](int32_t i) {
    std::vector<const VERTEX*> got;
    const VECTOR& line = *pipes.zones.zone(i).vectors_with_values.vector_with_values(1).vector;
    for (const SEGMENT_PTR* s = line.first_segment; s != nullptr; s = s->next) {
      got.push_back(s->vertex);
      if (s == line.last_segment) break;
    }
    return got;
  };
  const PIPE& plain = e.net.pipes(1);
  EXPECT_EQ(points(1),
            (std::vector<const VERTEX*>{&plain.upstream_point, &plain.downstream_point}));
  EXPECT_EQ(points(2), (std::vector<const VERTEX*>{&a, &b}));
  const std::vector<const VERTEX*> used{&plain.upstream_point, &plain.downstream_point, &a, &b};
  for (const VERTEX* v : used) {
    EXPECT_EQ(v->nb_coords, 3);
  }
  // A second call on a network without pipes leaves the set without zones.
  NETWORK_BERNOULLI empty;
  test::build_graph_network(empty, 2, {});
  build_pipe_attribute_zones(pipes, empty);
  EXPECT_EQ(pipes.zones.count, 0);
}

}  // namespace
}  // namespace nolt
