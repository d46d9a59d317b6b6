// The shapefiles of the study read by ogrinfo (GDAL), the client-number classes, the pipe
// zone, and the precision columns read back from a node shapefile.

#include "network_studies/sensitivity/sensitivity_shapefiles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/containers/lists.hpp"
#include "core/process/run_command.hpp"
#include "network/import/node_export.hpp"
#include "network_studies/sensitivity/network_sensitivity.hpp"
#include "network_studies/sensitivity/sensitivity_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::string ogrinfo(const std::string& shapefile, bool summary) {
  std::string out;
  std::vector<std::string> arguments{"-ro", "-al"};
  if (summary) arguments.push_back("-so");
  arguments.push_back(shapefile);
  EXPECT_EQ(run_command_capture("ogrinfo", arguments, out), 0) << out;
  return out;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The values of a field in feature order, as ogrinfo lists them ("  NAME (String) = value").
std::vector<std::string> field_values(const std::string& listing, const std::string& name) {
  std::vector<std::string> out;
  const std::regex line("\\n  " + name + " \\([A-Za-z0-9]+\\) = ([^\\n]*)");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), line);
       it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

// Equal-width class of x among the values: the range cut into three at the single-precision
// thirds, the upper bound of each part included.
int32_t third_class(double x, const std::vector<double>& all) {
  double lo = all[0], hi = all[0];
  for (double a : all) lo = std::min(lo, a), hi = std::max(hi, a);
  if (x <= lo + 0.3333333432674408 * (hi - lo)) return 1;
  if (x <= lo + 0.6666666865348816 * (hi - lo)) return 2;
  return x <= hi ? 3 : 0;
}

TEST(SensitivityShapefiles, StudyShapefilesOpenInOgrinfoWithTheirColumnsAndValues) {
  constexpr int32_t nc = 6, np = 4, ns = 2, nv = 2;
  NETWORK_BERNOULLI net;
  test::build_study_network(net, nc, {{1, 2}, {2, 3}, {3, 4}, {4, 5}},
                            {{}, {3}, {1}, {7}, {2}, {5}});
  Array3<double> qb(np, 24, ns), pb(nc, 24, ns);
  Array4<double> qv(np, 24, ns, nv), pv(nc, 24, ns, nv);
  for (int32_t s = 1; s <= ns; ++s)
    for (int32_t t = 1; t <= 24; ++t) {
      for (int32_t c = 1; c <= nc; ++c) {
        pb(c, t, s) = 20.0 + c + std::sin(0.4 * t + c * s);
        for (int32_t v = 1; v <= nv; ++v)
          pv(c, t, s, v) = pb(c, t, s) - 0.2 * v * c * std::cos(0.1 * t);
      }
      for (int32_t p = 1; p <= np; ++p) {
        qb(p, t, s) = 0.02 * p + 0.01 * std::cos(0.3 * t * p);
        for (int32_t v = 1; v <= nv; ++v)
          qv(p, t, s, v) = qb(p, t, s) * (1.0 + 0.1 * v * p * std::sin(0.2 * t));
      }
    }
  SENSITIVITY_STATISTICS st;
  compute_sensitivity_statistics(net, ns, nv, qb, qv, pb, pv, st);
  compute_network_sensitivity(net, ns, 3, nv, qb, qv, pb, pv);

  const std::string pipes = ogrinfo("Sensibility_Network/Par_Disc_3_2.shp", false);
  EXPECT_TRUE(has(pipes, "Feature Count: 4")) << pipes;
  EXPECT_TRUE(has(pipes, "Geometry: Line String")) << pipes;
  for (int32_t v = 1; v <= nv; ++v) {
    std::vector<double> all;
    for (int32_t p = 1; p <= np; ++p) all.push_back(st.index_spread_discharge(p, v));
    const std::vector<std::string> got = field_values(pipes, "Var_" + std::to_string(v));
    ASSERT_EQ(got.size(), 4u) << pipes;
    for (int32_t p = 1; p <= 3; ++p) {
      EXPECT_EQ(got[size_t(p - 1)], std::to_string(third_class(all[size_t(p - 1)], all)))
          << p << " " << v;
    }
  }
  const std::vector<std::string> names = field_values(pipes, "Index_Pos");
  EXPECT_EQ(names, (std::vector<std::string>{"P1", "P2", "P3", "P4"}));
  EXPECT_TRUE(has(ogrinfo("Sensibility_Network/Par_Perc_Disc_3_2.shp", true), "Var_2: "));

  // The junctions: 5 of the 6 chambers (the first is an open reservoir).
  const std::string pressure = ogrinfo("net/Sensibility_Network/Par_Pressure_3_2.shp", false);
  EXPECT_TRUE(has(pressure, "Feature Count: 5")) << pressure;
  for (const char* column : {"Perc_Cl", "MParam_1", "MParam_2", "VParam_1", "VParam_2", "MPaPrec_1",
                             "MPaPrec_2", "VPaPrec_1", "VPaPrec_2"}) {
    EXPECT_EQ(field_values(pressure, column).size(), 5u) << column << pressure;
  }
  std::vector<double> means;
  for (int32_t c = 1; c <= nc; ++c) means.push_back(st.index_mean_pressure(c, 1));
  const std::vector<std::string> mparam = field_values(pressure, "MParam_1");
  for (int32_t c = 2; c <= 4; ++c) {
    EXPECT_EQ(mparam[size_t(c - 2)], std::to_string(third_class(means[size_t(c - 1)], means))) << c;
  }
  const std::string co = ogrinfo("net/Sensibility_Network/Par_CoPres_3_2.shp", true);
  EXPECT_TRUE(has(co, "Feature Count: 5")) << co;
  for (const char* column : {"CovP_3_1", "CovP_5_2", "CvPr3_1", "CvPr5_2"}) {
    EXPECT_TRUE(has(co, std::string(column) + ": ")) << column << co;
  }
  const std::string mean_classes = ogrinfo("net/Sensibility_Network/Par_Mean_Press_3_2.shp", true);
  for (const char* column : {"MM: ", "MV: ", "MCov_1: ", "MCov_3: "}) {
    EXPECT_TRUE(has(mean_classes, column)) << column << mean_classes;
  }
}

TEST(SensitivityShapefiles, PipeValuesWithoutSelectedPassKeepTheOwnColumns) {
  NETWORK_BERNOULLI net;
  test::build_study_network(net, 3, {{1, 2}, {2, 3}});
  Array3<int32_t> values(2, 5, 2);
  values.fill(7);
  Array1<int32_t> selection(2);
  selection(1) = 0, selection(2) = 3;
  export_pipe_values_to_shapefile(net, "plain", selection, values);
  const std::string out = ogrinfo("plain.shp", true);
  EXPECT_TRUE(has(out, "Feature Count: 2")) << out;
  EXPECT_TRUE(has(out, "Index_Pos: ")) << out;
  EXPECT_FALSE(has(out, "Var_")) << out;
  // Without a selected pass no value is read: a table of fewer rows than pipes is no fault.
  Array3<int32_t> short_values(1, 1, 2);
  export_pipe_values_to_shapefile(net, "unread", selection, short_values);
  const std::string unread = ogrinfo("unread.shp", true);
  EXPECT_TRUE(has(unread, "Feature Count: 2")) << unread;
  EXPECT_FALSE(has(unread, "Var_")) << unread;
  selection(1) = 1;
  EXPECT_THROW(export_pipe_values_to_shapefile(net, "short", selection, short_values), ProcessStop);
  // A network without pipes: the export is handed an empty zone set.
  NETWORK_BERNOULLI none;
  test::build_study_network(none, 3, {});
  Array3<int32_t> no_values(0, 1, 2);
  export_pipe_values_to_shapefile(none, "none", selection, no_values);
  const std::string no_pipes = ogrinfo("none.shp", true);
  EXPECT_TRUE(has(no_pipes, "Feature Count: 0")) << no_pipes;
}

// Five chambers, the first an open reservoir, classified at the fractions 0.4 and 1.0: sorted
// positions 1-2 form class 1, 3-5 class 2; limit 1 is the third smallest value, limit 2 the
// largest. Each vector is classified from the chamber order again, so "MV" does not inherit the
// order that sorting "MM" left.
TEST(SensitivityShapefiles, NodeValueClassesAndTheirLimitFile) {
  struct CASE {
    int32_t rows;  // o: the rows of the correlation table
    std::vector<std::string> limits;
    std::vector<std::vector<int32_t>> junction_classes;  // per column, chambers 2 to 5
  };
  const auto text = [](double v) {
    return " " + std::string(trim_trailing_blanks(double_to_text(v)));
  };
  const CASE cases[] = {
      {0, {text(3), text(5), text(30), text(50)}, {{1, 2, 1, 2}, {2, 1, 2, 2}}},
      {1,
       {text(3), text(5), text(30), text(50), text(0.1), text(0.9)},
       {{1, 2, 1, 2}, {2, 1, 2, 2}, {1, 2, 2, 1}}},
  };
  for (const CASE& c : cases) {
    NETWORK_BERNOULLI net;
    test::build_study_network(net, 5, {{1, 2}, {2, 3}, {3, 4}, {4, 5}});
    Array1<double> mm(5), mv(5), fractions(2);
    const double mm0[] = {5, 1, 4, 2, 3}, mv0[] = {10, 30, 20, 50, 40};
    const double cov0[] = {0.5, -0.5, 0.1, 0.9, 0.0};
    for (int32_t i = 1; i <= 5; ++i) mm(i) = mm0[i - 1], mv(i) = mv0[i - 1];
    fractions(1) = 0.4, fractions(2) = 1.0;
    Array2<double> cov(c.rows, 5);
    for (int32_t r = 1; r <= c.rows; ++r)
      for (int32_t i = 1; i <= 5; ++i) cov(r, i) = cov0[i - 1];
    std::string prefix = "Classes_";
    export_node_value_classes(net, mv, mm, cov, fractions, prefix, 3, 7);

    EXPECT_EQ(prefix, "Classes_3_7.txt");
    std::vector<std::string> lines;
    std::istringstream in(test::read_file("Classes_3_7.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, c.limits) << c.rows;
    for (int32_t i = 1; i <= 5; ++i) {
      EXPECT_EQ(mm(i), double(i)) << "sorted in place";
      EXPECT_EQ(mv(i), 10.0 * i) << "sorted in place";
      for (int32_t r = 1; r <= c.rows; ++r) EXPECT_EQ(cov(r, i), cov0[i - 1]) << "read only";
    }
    const std::string out = ogrinfo("net/Classes_3_7.shp", false);
    EXPECT_TRUE(has(out, "Feature Count: 4")) << out;
    std::vector<std::string> columns{"MM", "MV"};
    for (int32_t r = 1; r <= c.rows; ++r) columns.push_back("MCov_" + std::to_string(r));
    EXPECT_EQ(field_values(out, "MCov_" + std::to_string(c.rows + 1)).size(), 0u) << out;
    for (size_t u = 0; u < columns.size(); ++u) {
      std::vector<int32_t> got;
      for (const std::string& v : field_values(out, columns[u])) got.push_back(std::stoi(v));
      EXPECT_EQ(got, c.junction_classes[u]) << columns[u] << out;
    }
  }
}

TEST(SensitivityShapefiles, ClientNumberClassesAndThresholds) {
  // Counts 0, 0, 4, 10, 20, the first chamber the only open reservoir: thresholds 0, 5, 10,
  // 15; the junctions get 0, 1, 2 and, above the last threshold, 4.
  NETWORK_BERNOULLI net;
  test::build_study_network(net, 5, {{1, 2}}, {{}, {0.6, 0.6}, {4}, {10}, {19.6, 1.0}});
  export_client_number_classes(net);
  EXPECT_EQ(test::read_file("Clients_Number_5.txt"), " 0\n 5\n 10\n 15\n");
  const std::string out = ogrinfo("net/Clients_Number_5.shp", false);
  EXPECT_TRUE(has(out, "Feature Count: 4")) << out;
  // The node export writes its level column on two digits.
  EXPECT_EQ(field_values(out, "Level"), (std::vector<std::string>{"00", "01", "02", "04"})) << out;

  // No chamber: the thresholds of the starting range 10000 .. 0.
  NETWORK_BERNOULLI empty;
  int32_t t[4];
  Array1<int32_t> counts;
  compute_client_number_thresholds(empty, t, counts);
  EXPECT_EQ(std::vector<int32_t>(t, t + 4), (std::vector<int32_t>{10000, 7500, 5000, 2500}));

  // Counts -2e9 and 2e9: their range of 4e9 lies past 32 bits, and the thresholds still cut
  // it at its quarters (all exact in single precision).
  NETWORK_BERNOULLI wide;
  test::build_study_network(wide, 2, {{1, 2}}, {{-2e9}, {2e9}});
  compute_client_number_thresholds(wide, t, counts);
  EXPECT_EQ(std::vector<int32_t>(t, t + 4),
            (std::vector<int32_t>{-2000000000, -1000000000, 0, 1000000000}));
}

TEST(SensitivityShapefiles, NetworkPipesZoneHoldsEveryPipe) {
  NETWORK_BERNOULLI net;
  test::build_study_network(net, 4, {{1, 2}, {2, 3}, {2, 4}});
  ZONES zones;
  add_network_pipes_zone(net, zones);
  NETWORK_BERNOULLI none;
  test::build_study_network(none, 3, {});
  add_network_pipes_zone(none, zones);
  ASSERT_EQ(zones.zones.count, 2);
  EXPECT_EQ(zones.zones.zone(1).vectors_with_values.count, 3);
  EXPECT_EQ(zones.zones.zone(2).vectors_with_values.count, 0);
  // A zone in its default state: the name a vector file or a shapefile table then shows.
  EXPECT_EQ(zones.zones.zone(1).name, "zone");
  EXPECT_EQ(zones.zones.zone(1).vectors_with_values.vector_with_values(3).vector->name, "P3");
}

// A junction shapefile of the node export with "Perc_Cl" and "VPaPrec_1" .. "VPaPrec_" nv.
void write_precision_shapefile(NETWORK_BERNOULLI& net, int32_t nv, const std::string& stem) {
  Array3<int32_t> groups(net.chamber_count, 2, nv);
  Array1<int32_t> classes(net.chamber_count);
  for (int32_t c = 1; c <= net.chamber_count; ++c) {
    classes(c) = 10 + c;
    for (int32_t v = 1; v <= nv; ++v) groups(c, 1, v) = -c, groups(c, 2, v) = 100 * v + c;
  }
  NODE_EXPORT_ARGUMENTS a;
  a.parameter_precisions = &groups;
  a.perc_cl_values = &classes;
  DYNAMIC_LIST_OF_INTEGER codes;
  codes.init_list_of_integer(1);
  for (int32_t code : {45, 48, 46}) codes.add_to_list_of_integer(code);
  export_nodes_with_attributes(net, 2, codes, stem, nullptr, a);
}

TEST(PrecisionTable, ThreeColumnsOfANodeShapefile) {
  NETWORK_BERNOULLI net;
  test::build_study_network(net, 4, {{1, 2}, {2, 3}, {3, 4}});
  write_precision_shapefile(net, 4, "nodes");
  extract_shapefile_precision_columns("net/nodes", "precision.txt");
  EXPECT_EQ(
      test::read_file("precision.txt"),
      " Perc_Cl\n 12\n 13\n 14\n VPaPrec_1\n 102\n 103\n 104\n VPaPrec_4\n 402\n 403\n 404\n");
}

TEST(PrecisionTable, MissingColumnStopsAndNoPointGivesTheNames) {
  NETWORK_BERNOULLI net;
  test::build_study_network(net, 3, {{1, 2}, {2, 3}});
  write_precision_shapefile(net, 2, "two");
  try {
    extract_shapefile_precision_columns("net/two", "precision.txt");
    FAIL() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_TRUE(has(e.what(), "has no column VPaPrec_4")) << e.what();
  }
  EXPECT_FALSE(test::read_file("precision.txt").size() > 0);
  // Only open reservoirs: a shapefile without points.
  NETWORK_BERNOULLI reservoirs;
  test::build_study_network(reservoirs, 2, {{1, 2}}, {}, 2);
  write_precision_shapefile(reservoirs, 4, "empty");
  extract_shapefile_precision_columns("net/empty", "names.txt");
  EXPECT_EQ(test::read_file("names.txt"), " Perc_Cl\n VPaPrec_1\n VPaPrec_4\n");
}

}  // namespace
}  // namespace nolt
