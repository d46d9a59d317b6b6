#include "hydrology/soils/soil_properties.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::close;

// One class of each law kind; theta_s comes before theta_r, groups shallow then deep.
const char* const four_kinds =
    "4\n"
    "'Loam VG' 1\n"
    "0.43, 0.078 2.89e-6 2.5e-6 1e-6\n"
    "3.6 1.56 trailing words are ignored\n"
    "'B'\t'C'\n"
    "\"Linear\" 2\n"
    "0.41 0.065\n"
    "1.23e-5 1.23e-5 1.23e-5\n"
    "-0.8 -0.01\n"
    "'A' 'B'\n"
    "'Unbounded' 3\n"
    "0.4 0.05 1e-5 1e-5 1e-5\n"
    "0.2 2.5e-5 0.4 -1.25e-6\n"
    "'C' 'D'\n"
    "'By parts' 4\n"
    "0.43 0.078 2.89e-6 2.89e-6 2.89e-6\n"
    "0 0.3 0.02 0 0.43 0.5 0.2 0.078 -0.4 -1.2 -99\n"
    "'D' 'A'\n";

void expect_same_laws(SOIL_PROPERTIES& a, SOIL_PROPERTIES& b) {
  ASSERT_EQ(a.n_classes, b.n_classes);
  for (int32_t i = 1; i <= a.n_classes; ++i) {
    SOIL_PARAMS& la = a.class_law(i);
    SOIL_PARAMS& lb = b.class_law(i);
    EXPECT_EQ(a.classes(i).law_code, b.classes(i).law_code);
    EXPECT_EQ(la.law_code, lb.law_code);
    EXPECT_EQ(la.name, lb.name);
    EXPECT_EQ(la.theta_r, lb.theta_r);
    EXPECT_EQ(la.theta_s, lb.theta_s);
    EXPECT_EQ(la.k_sat, lb.k_sat);
    EXPECT_EQ(a.group_deep(i), b.group_deep(i));
    EXPECT_EQ(a.group_shallow(i), b.group_shallow(i));
    if (auto* va = dynamic_cast<VANGENUCHTEN_PARAMS*>(&la)) {
      auto& vb = dynamic_cast<VANGENUCHTEN_PARAMS&>(lb);
      EXPECT_EQ(va->alpha, vb.alpha);
      EXPECT_EQ(va->n, vb.n);
    } else if (auto* na = dynamic_cast<LINEAR_PARAMS*>(&la)) {
      auto& nb = dynamic_cast<LINEAR_PARAMS&>(lb);
      EXPECT_EQ(na->h_break, nb.h_break);
      EXPECT_EQ(na->h_sat, nb.h_sat);
      EXPECT_EQ(na->h_res, nb.h_res);
      EXPECT_EQ(na->dtheta, nb.dtheta);
    } else if (auto* ua = dynamic_cast<LINEAR_UNBOUNDED_PARAMS*>(&la)) {
      auto& ub = dynamic_cast<LINEAR_UNBOUNDED_PARAMS&>(lb);
      EXPECT_EQ(ua->theta_slope, ub.theta_slope);
      EXPECT_EQ(ua->k_slope, ub.k_slope);
      EXPECT_EQ(ua->theta_intercept, ub.theta_intercept);
      EXPECT_EQ(ua->k_intercept, ub.k_intercept);
    } else {
      auto& pa = dynamic_cast<LINEAR_BYPARTS_PARAMS&>(la);
      auto& pb = dynamic_cast<LINEAR_BYPARTS_PARAMS&>(lb);
      EXPECT_EQ(pa.segment_slope, pb.segment_slope);
      EXPECT_EQ(pa.segment_intercept, pb.segment_intercept);
      for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(pa.break_curve[j].midpoint, pb.break_curve[j].midpoint);
        EXPECT_EQ(pa.break_curve[j].rate, pb.break_curve[j].rate);
      }
    }
  }
}

TEST(SoilPropertiesFile, ReadsTheFourLawKindsInFileOrder) {
  test::write_file("soils.txt", four_kinds);
  SOIL_PROPERTIES t;
  t.read_soil_properties("soils.txt");
  ASSERT_EQ(t.n_classes, 4);
  auto& vg = dynamic_cast<VANGENUCHTEN_PARAMS&>(t.class_law(1));
  EXPECT_EQ(vg.name, "Loam VG");
  EXPECT_EQ(vg.theta_s, 0.43);
  EXPECT_EQ(vg.theta_r, 0.078);
  EXPECT_EQ(vg.k_sat, (SOIL_K_SAT{2.89e-6, 2.5e-6, 1e-6}));
  EXPECT_EQ(vg.alpha, 3.6);
  EXPECT_EQ(vg.n, 1.56);
  EXPECT_GT(vg.head_span, 0.0);  // initialised
  EXPECT_EQ(t.group_shallow(1), 'B');
  EXPECT_EQ(t.group_deep(1), 'C');
  auto& lin = dynamic_cast<LINEAR_PARAMS&>(t.class_law(2));
  EXPECT_EQ(lin.h_break, -0.8);
  EXPECT_EQ(lin.h_sat, -0.01);
  EXPECT_EQ(lin.h_res, -99999.0);
  EXPECT_EQ(lin.dtheta, 1e-8);
  auto& un = dynamic_cast<LINEAR_UNBOUNDED_PARAMS&>(t.class_law(3));
  EXPECT_EQ(un.theta_slope, 0.2);
  EXPECT_EQ(un.k_slope, 2.5e-5);
  EXPECT_EQ(un.theta_intercept, 0.4);
  EXPECT_EQ(un.k_intercept, -1.25e-6);
  auto& bp = dynamic_cast<LINEAR_BYPARTS_PARAMS&>(t.class_law(4));
  EXPECT_EQ(bp.segment_slope, (std::array<double, 4>{0, 0.3, 0.02, 0}));
  EXPECT_EQ(bp.segment_intercept, (std::array<double, 4>{0.43, 0.5, 0.2, 0.078}));
  EXPECT_EQ(bp.break_curve[0].midpoint, -0.4);
  EXPECT_EQ(bp.break_curve[0].rate, 50.0);
  EXPECT_EQ(bp.break_curve[1].midpoint, -1.2);
  EXPECT_EQ(bp.break_curve[1].rate, 100.0);
  EXPECT_EQ(bp.break_curve[2].midpoint, 3.0 * -1.2);  // 3 x the second centre, the eleventh value skipped
  EXPECT_EQ(bp.blend_curve[0].midpoint, 0.0);
  EXPECT_EQ(bp.blend_curve[0].rate, 1.0);
  EXPECT_EQ(bp.head_top, 0.0);
  EXPECT_EQ(t.group_shallow(4), 'D');
  EXPECT_EQ(t.group_deep(4), 'A');
}

TEST(SoilPropertiesFile, WrittenTableReadsBackWithTheSameLaws) {
  test::write_file("soils.txt", four_kinds);
  SOIL_PROPERTIES first;
  first.read_soil_properties("soils.txt");
  first.write_soil_properties("copy.txt");
  SOIL_PROPERTIES second;
  second.read_soil_properties("copy.txt");
  expect_same_laws(first, second);
  // Digits enough for values that are not short decimals.
  SOIL_PROPERTIES defaults;
  defaults.set_default_soil_from_texture(3, {4, 11, 12}, 2);
  defaults.write_soil_properties("defaults.txt");
  SOIL_PROPERTIES back;
  back.read_soil_properties("defaults.txt");
  expect_same_laws(defaults, back);
  const std::string text = test::read_file("defaults.txt");
  EXPECT_EQ(text.substr(0, 11), "3\n'Loam' 2\n");
  EXPECT_NE(text.find("'A'\t'A'\n"), std::string::npos);
}

// A name holding an apostrophe is written with it doubled inside the quotes and reads back
// whole, with the law code after it.
TEST(SoilPropertiesFile, ANameWithAnApostropheReadsBackWhole) {
  test::write_file("soils.txt",
                   "1\n\"Limon d'argile\" 1\n0.4 0.05 1e-5 1e-5 1e-5\n2 1.5\n'B' 'C'\n");
  SOIL_PROPERTIES first;
  first.read_soil_properties("soils.txt");
  ASSERT_EQ(first.class_law(1).name, "Limon d'argile");
  first.write_soil_properties("copy.txt");
  EXPECT_EQ(test::read_file("copy.txt").substr(0, 23), "1\n'Limon d''argile' 1\n0");
  SOIL_PROPERTIES second;
  second.read_soil_properties("copy.txt");
  expect_same_laws(first, second);
}

// Any character is a group letter, an apostrophe too: written doubled inside its quotes, the
// table's own file reads back with the same letters.
TEST(SoilPropertiesFile, AnApostropheAsGroupLetterReadsBack) {
  test::write_file("soils.txt", "1\n'Loam' 1\n0.4 0.05 1e-5 1e-5 1e-5\n2 1.5\n'''' '\"'\n");
  SOIL_PROPERTIES first;
  first.read_soil_properties("soils.txt");
  ASSERT_EQ(first.group_shallow(1), '\'');
  ASSERT_EQ(first.group_deep(1), '"');
  first.write_soil_properties("copy.txt");
  EXPECT_NE(test::read_file("copy.txt").find("\n''''\t'\"'\n"), std::string::npos);
  SOIL_PROPERTIES second;
  second.read_soil_properties("copy.txt");
  expect_same_laws(first, second);
}

TEST(SoilPropertiesFile, NamesAreCutToFiftyCharacters) {
  const std::string name60(60, 'x');
  test::write_file("soils.txt", "1\n'" + name60 + "' 1\n0.4 0.05 1e-5 1e-5 1e-5\n2 1.5\n'A' 'A'\n");
  SOIL_PROPERTIES t;
  t.read_soil_properties("soils.txt");
  EXPECT_EQ(t.class_law(1).name, std::string(50, 'x'));
}

TEST(SoilPropertiesFile, NoClassesGiveAnEmptyTable) {
  test::write_file("soils.txt", "0\n");
  SOIL_PROPERTIES t;
  t.read_soil_properties("soils.txt");
  EXPECT_EQ(t.n_classes, 0);
  EXPECT_EQ(t.classes.size(), 0);
  EXPECT_EQ(t.group_deep.size(), 0);
}

TEST(SoilPropertiesFile, BadFilesStopNamingTheFileAndTheRecord) {
  struct Case {
    const char* contents;  // nullptr: no file
    const char* message_part;
  };
  const Case cases[] = {
      {nullptr, "soils.txt"},
      {"2\n'A' 1\n0.4 0.05 1e-5 1e-5 1e-5\n2 1.5\n'A' 'A'\n", "class 2"},
      {"1\n'A' 5\n0.4 0.05 1e-5 1e-5 1e-5\n", "Law code 5 of soil class 1 in soils.txt"},
      {"1\n'A' 1\n0.4 0.05 1e-5 x 1e-5\n", "class 1 water contents"},
      {"-3\n", "record 1"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("soils.txt");
    if (c.contents) test::write_file("soils.txt", c.contents);
    SOIL_PROPERTIES t;
    ConsoleCapture capture;
    try {
      t.read_soil_properties("soils.txt");
      ADD_FAILURE() << "no stop for " << c.message_part;
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(c.message_part), std::string::npos) << e.message();
      EXPECT_NE(e.message().find("soils.txt"), std::string::npos) << e.message();
    }
    EXPECT_EQ(t.n_classes, 0);  // nothing half-filled
  }
}

// A filled table refuses a second fill and keeps the classes it holds, count included, so that
// a host that caught the stop can still write or query it.
TEST(SoilPropertiesFile, ASecondFillStopsAndLeavesTheTableWhole) {
  test::write_file("soils.txt", four_kinds);
  test::write_file("one.txt", "1\n'A' 1\n0.4 0.05 1e-5 1e-5 1e-5\n2 1.5\n'A' 'A'\n");
  SOIL_PROPERTIES original;
  original.read_soil_properties("soils.txt");
  VANGENUCHTEN_PARAMS law;
  law.alpha = 2.0;
  law.n = 1.5;
  const std::pair<const char*, std::function<void(SOIL_PROPERTIES&)>> fills[] = {
      {"a file of one class", [](SOIL_PROPERTIES& t) { t.read_soil_properties("one.txt"); }},
      {"two default textures",
       [](SOIL_PROPERTIES& t) {
         t.set_default_soil_from_texture(2, {1, 2}, 1);
       }},
      {"one law", [&](SOIL_PROPERTIES& t) { t.assign_soil_class_law(law); }},
  };
  for (const auto& [name, fill] : fills) {
    SCOPED_TRACE(name);
    SOIL_PROPERTIES t;
    t.read_soil_properties("soils.txt");
    ConsoleCapture capture;
    try {
      fill(t);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find("already allocated"), std::string::npos) << e.message();
    }
    ASSERT_EQ(t.n_classes, 4);
    EXPECT_EQ(t.classes.size(), 4);
    t.write_soil_properties("again.txt");
    SOIL_PROPERTIES again;
    again.read_soil_properties("again.txt");
    expect_same_laws(original, again);
  }
}

TEST(SoilPropertiesFile, DefaultTexturesFillTheClasses) {
  SOIL_PROPERTIES t;
  t.set_default_soil_from_texture(1, {1}, 1);
  auto& vg = dynamic_cast<VANGENUCHTEN_PARAMS&>(t.class_law(1));
  EXPECT_EQ(vg.theta_r, 0.045);
  EXPECT_EQ(vg.theta_s, 0.43);
  EXPECT_EQ(vg.k_sat, (SOIL_K_SAT{8.25e-5, 8.25e-5, 8.25e-5}));
  EXPECT_EQ(vg.alpha, 14.5);
  EXPECT_EQ(vg.n, 2.68);
  EXPECT_EQ(vg.name, "Sand");
  EXPECT_EQ(t.group_deep(1), 'A');
  EXPECT_EQ(t.group_shallow(1), 'A');

  // The linear law breaks at the texture's 5 % head and saturates at its 95 % head.
  DEFAULT_VG_SOILS d;
  d.fill_default_van_genuchten_soils();
  SOIL_PROPERTIES lin;
  lin.set_default_soil_from_texture(2, {4, 7}, 2);
  auto& l = dynamic_cast<LINEAR_PARAMS&>(lin.class_law(2));
  EXPECT_EQ(l.name, "Clay loam");
  EXPECT_EQ(l.h_break, d.textures(7).head_dry);
  EXPECT_EQ(l.h_sat, d.textures(7).head_wet);
  EXPECT_EQ(lin.classes(2).law_code, 2);

  SOIL_PROPERTIES bp;
  bp.set_default_soil_from_texture(1, {4}, 4);
  EXPECT_LT(dynamic_cast<LINEAR_BYPARTS_PARAMS&>(bp.class_law(1)).head_top, 0.0);
  SOIL_PROPERTIES un;
  un.set_default_soil_from_texture(1, {4}, 3);
  EXPECT_EQ(un.class_law(1).characteristic_value(), 9999.0);

  for (auto [texture, code] : {std::pair<int8_t, int8_t>{13, 1}, {0, 1}, {3, 5}}) {
    SOIL_PROPERTIES bad;
    ConsoleCapture capture;
    EXPECT_THROW(bad.set_default_soil_from_texture(1, {texture}, code), ProcessStop);
  }
}

TEST(SoilPropertiesFile, InterfaceConductivityIsTheHarmonicMean) {
  test::write_file("soils.txt",
                   "2\n'fast' 2\n0.4 0.05 1e-5 1e-5 1e-5\n-1 0\n'A' 'A'\n"
                   "'slow' 2\n0.4 0.05 1e-7 1e-7 1e-7\n-1 0\n'D' 'D'\n");
  SOIL_PROPERTIES t;
  t.read_soil_properties("soils.txt");
  EXPECT_EQ(t.interface_soil_parameter(1, 1, 2), 1e-5);
  EXPECT_TRUE(close(t.interface_soil_parameter(1, 2, 1), 2.0 / (1.0 / 1e-5 + 1.0 / 1e-7), 0.0, 1e-15));
  EXPECT_TRUE(close(t.interface_soil_parameter(1, 2, 1), 1.98e-7, 0.0, 1e-3));
  // Linear conductivities at θ = 0.225 (half saturation): 5e-6 and 5e-8.
  const double h12 = t.harmonic_mean_soil_conductivity(1, 0.225, 2, 0.225, 3);
  EXPECT_TRUE(close(h12, 2.0 / (1.0 / 5e-6 + 1.0 / 5e-8), 0.0, 1e-12));
  EXPECT_EQ(h12, t.harmonic_mean_soil_conductivity(2, 0.225, 1, 0.225, 3));
  ConsoleCapture capture;
  EXPECT_THROW(t.get_soil_conductivity(3, 0.2, 1), ProcessStop);
  EXPECT_THROW(t.get_soil_conductivity(1, 0.2, 4), ProcessStop);
}

TEST(SoilPropertiesFile, OneLawTableHoldsACopy) {
  LINEAR_BYPARTS_PARAMS law;
  law.initialise_from_VanGenuchten("Loam", {1e-6, 2e-6, 3e-6}, 0.078, 0.43, 0, 0, 3.6, 1.56);
  SOIL_PROPERTIES t;
  t.assign_soil_class_law(law);
  auto& c = dynamic_cast<LINEAR_BYPARTS_PARAMS&>(t.class_law(1));
  EXPECT_EQ(t.classes(1).law_code, 4);
  EXPECT_EQ(c.segment_slope, law.segment_slope);
  EXPECT_EQ(c.break_curve[2].midpoint, law.break_curve[2].midpoint);
  EXPECT_EQ(c.blend_curve[0].midpoint, 0.0);  // blend curves keep their defaults
  EXPECT_EQ(c.k_sat, law.k_sat);
  EXPECT_EQ(t.group_deep(1), 'A');
  ConsoleCapture capture;
  EXPECT_THROW(t.assign_soil_class_law(law), ProcessStop);  // already filled
}

}  // namespace
}  // namespace nolt
