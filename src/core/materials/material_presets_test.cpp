#include "core/materials/material_presets.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace nolt {
namespace {

// The preset table in decimals: preset, ambient RGB, diffuse RGB, specular RGB, factor,
// shininess. Each colour is the single-precision number nearest to the decimal shown.
const char* const kTable = R"(
1 0.0215 0.1745 0.0215 0.07568 0.61424 0.07568 0.633 0.727811 0.633 0.6 76.8
2 0.135 0.2225 0.1575 0.54 0.89 0.63 0.316228 0.316228 0.316228 0.1 12.8
3 0.05375 0.05 0.06625 0.18275 0.17 0.22525 0.332741 0.328634 0.346435 0.3 38.4
4 0.25 0.20725 0.20725 1 0.829 0.829 0.296648 0.296648 0.296648 0.088 11.264
5 0.1745 0.01175 0.01175 0.61424 0.04136 0.04136 0.727811 0.626959 0.626959 0.6 76.8
6 0.1 0.18725 0.1745 0.396 0.74151 0.69102 0.297254 0.30829 0.306678 0.1 12.8
7 0.329412 0.223529 0.027451 0.780392 0.568627 0.113725 0.992157 0.941176 0.807843 0.21794872 27.897436
8 0.2125 0.1275 0.054 0.714 0.4284 0.18144 0.393548 0.271906 0.166721 0.2 25.6
9 0.25 0.25 0.25 0.4 0.4 0.4 0.774597 0.774597 0.774597 0.6 76.8
10 0.19125 0.0735 0.0225 0.7038 0.27048 0.0828 0.256777 0.137622 0.086014 0.1 12.8
11 0.24725 0.1995 0.0745 0.75164 0.60648 0.22648 0.628281 0.555802 0.366065 0.4 51.2
12 0.19225 0.19225 0.19225 0.50754 0.50754 0.50754 0.508273 0.508273 0.508273 0.4 51.2
13 0 0 0 0.01 0.01 0.01 0.5 0.5 0.5 0.25 32
14 0 0.1 0.06 0 0.5098039 0.5098039 0.50196075 0.50196075 0.50196075 0.25 32
15 0 0 0 0.1 0.35 0.1 0.45 0.55 0.45 0.25 32
16 0 0 0 0.5 0 0 0.7 0.6 0.6 0.25 32
17 0 0 0 0.55 0.55 0.55 0.7 0.7 0.7 0.25 32
18 0 0 0 0.5 0.5 0 0.6 0.6 0.5 0.25 32
19 0.02 0.02 0.02 0.01 0.01 0.01 0.4 0.4 0.4 0.078125 10
20 0 0.05 0.05 0.4 0.5 0.5 0.04 0.7 0.7 0.078125 10
21 0 0.05 0 0.4 0.5 0.4 0.04 0.7 0.04 0.078125 10
22 0.05 0 0 0.5 0.4 0.4 0.7 0.04 0.04 0.078125 10
23 0.05 0.05 0.05 0.5 0.5 0.5 0.7 0.7 0.7 0.078125 10
24 0.05 0.05 0 0.5 0.5 0.4 0.7 0.7 0.04 0.078125 10
)";

TEST(MaterialPresets, EveryPresetMatchesTheTable) {
  std::istringstream in(kTable);
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    int preset = 0;
    std::string text[11];
    fields >> preset;
    for (auto& t : text) fields >> t;
    ASSERT_TRUE(fields) << line;
    float ambient[4], diffuse[4], specular[4], shininess = -1.0f;
    for (int k = 0; k < 4; ++k) ambient[k] = diffuse[k] = specular[k] = -1.0f;
    const float result = get_material_preset(preset, ambient, diffuse, specular, shininess);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(ambient[k], std::strtof(text[k].c_str(), nullptr)) << "preset " << preset;
      EXPECT_EQ(diffuse[k], std::strtof(text[3 + k].c_str(), nullptr)) << "preset " << preset;
      EXPECT_EQ(specular[k], std::strtof(text[6 + k].c_str(), nullptr)) << "preset " << preset;
    }
    EXPECT_EQ(ambient[3], 0.0f);
    EXPECT_EQ(diffuse[3], 0.0f);
    EXPECT_EQ(specular[3], 0.0f);
    // The exponent is the single-precision factor times 128, exactly.
    EXPECT_EQ(shininess, std::strtof(text[9].c_str(), nullptr) * 128.0f) << "preset " << preset;
    // ... and agrees with the tabulated exponent to single precision.
    EXPECT_TRUE(test::close(shininess, std::strtod(text[10].c_str(), nullptr), 0.0, 1e-6))
        << "preset " << preset;
    EXPECT_EQ(result, shininess);
    ++rows;
  }
  EXPECT_EQ(rows, 24);
}

TEST(MaterialPresets, NumbersOutsideTheTableGiveBlackAndNoShine) {
  for (int32_t preset : {0, 25, -1, 1000}) {
    float ambient[4], diffuse[4], specular[4], shininess = 5.0f;
    for (int k = 0; k < 4; ++k) ambient[k] = diffuse[k] = specular[k] = 0.5f;
    EXPECT_EQ(get_material_preset(preset, ambient, diffuse, specular, shininess), 0.0f);
    EXPECT_EQ(shininess, 0.0f);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(ambient[k], 0.0f) << preset;
      EXPECT_EQ(diffuse[k], 0.0f) << preset;
      EXPECT_EQ(specular[k], 0.0f) << preset;
    }
  }
}

TEST(MaterialPresets, NamedCases) {
  float ambient[4], diffuse[4], specular[4], shininess = 0.0f;
  get_material_preset(1, ambient, diffuse, specular, shininess);
  EXPECT_EQ(ambient[0], 0.0215f);
  EXPECT_EQ(ambient[1], 0.1745f);
  EXPECT_EQ(ambient[2], 0.0215f);
  EXPECT_EQ(ambient[3], 0.0f);
  EXPECT_TRUE(test::close(shininess, 76.8, 0.0, 1e-6));
  get_material_preset(7, ambient, diffuse, specular, shininess);
  EXPECT_TRUE(test::close(shininess, 27.897436, 0.0, 1e-6));
  for (int32_t preset = 19; preset <= 24; ++preset) {
    get_material_preset(preset, ambient, diffuse, specular, shininess);
    EXPECT_EQ(shininess, 10.0f) << preset;
  }
}

}  // namespace
}  // namespace nolt
