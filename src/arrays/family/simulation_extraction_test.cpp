#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// A 4 x 4 array of unit cells from (0, 0) with a translation, written as name + extension.
void write_grid(const std::string& name, const std::vector<float>& values, double d = 1.0) {
  NOLT_REAL_2D a;
  a.init_header_values(1, 4, 4, d, d, 0.0, 0.0, 500.0, 600.0);
  a.allocate_real_2d();
  for (int32_t j = 1; j <= 4; ++j)
    for (int32_t i = 1; i <= 4; ++i) a.values(i, j) = values[(j - 1) * 4 + i - 1];
  a.write_array_within_size(name);
}

VECTOR* rectangle(double x0, double y0, double x1, double y1, bool closed = true) {
  auto* v = new VECTOR();
  v->add_point_to_vector(x0, y0);
  v->add_point_to_vector(x1, y0);
  v->add_point_to_vector(x1, y1);
  v->add_point_to_vector(x0, y1);
  if (closed) v->close_vector();
  return v;
}

// Zones in world coordinates (the grids' translation is 500, 600): zone 1 holds a polygon over
// cells (1..2, 1..2), an open vector and a polygon over cells (3..4, 3..4); zone 2 only a
// polygon out of use; zone 3 a polygon reaching out of the grid over cell (1, 1).
void write_zones(const fs::path& folder) {
  ZONES zones;
  const auto zone_of = [&](std::vector<VECTOR*> vectors) {
    auto* z = new ZONE();
    for (VECTOR* v : vectors) z->vectors.add_vector_to_list(v);
    zones.zones.add_zone_to_list(z);
  };
  VECTOR* unused = rectangle(500.1, 600.1, 503.9, 603.9);
  unused->used = false;
  zone_of({rectangle(500.1, 600.1, 501.9, 601.9), rectangle(500.1, 600.1, 503.9, 603.9, false),
           rectangle(502.1, 602.1, 503.9, 603.9)});
  zone_of({unused});
  zone_of({rectangle(495.0, 600.1, 500.9, 600.9)});
  zones.write_zones_file((folder / "ExtractZones.vec").string());
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::string text = test::read_file(file);
  for (size_t p = 0; p < text.size();) {
    const size_t e = text.find('\n', p);
    lines.push_back(text.substr(p, e - p));
    p = e == std::string::npos ? text.size() : e + 1;
  }
  return lines;
}

class SimulationExtraction : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = test::temp_dir() / "study";
    fs::create_directories(folder);
    fs::create_directories(test::temp_dir() / "my runs");
    std::vector<float> depth(16, 0.5f);
    depth[0] = 1;
    depth[1] = 2;
    depth[4] = 3;
    depth[5] = 6;
    write_grid("run1.hbin", depth);
    write_grid("run1.top", std::vector<float>(16, 10.0f));
    write_grid("my runs/run2.hbin", std::vector<float>(16, 1000.0f));
    write_grid("my runs/run2.top", std::vector<float>(16, 5.0f));
    // The list as an editor saves it, with a byte-order mark before its count.
    test::write_file(folder / "ListOfSim.txt", "\xEF\xBB\xBF" "2\nrun1\n'my runs/run2'\n");
    write_zones(folder);
  }
  fs::path folder;
};

TEST_F(SimulationExtraction, OneLinePerSimulationAndVectorInUse) {
  struct Case {
    int8_t quantity;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Depths 1, 2, 3 and 6 under the first polygon, 0.5 under the second, 1 in cell (1, 1);
      // 1000 everywhere in the second run does not fit seven columns.
      {1, {"  3.000", "  0.500", "  1.000", "*******", "*******", "*******"}},
      {0, {"  3.000", "  0.500", "  1.000", "*******", "*******", "*******"}},
      {9, {"  3.000", "  0.500", "  1.000", "*******", "*******", "*******"}},
      // Free surface: the mean depth plus the mean topography.
      {4, {" 13.000", " 10.500", " 11.000", "*******", "*******", "*******"}},
  };
  for (const Case& c : cases) {
    ConsoleCapture console;
    extract_values_over_simulations(folder.string() + "   ", c.quantity);
    EXPECT_EQ(lines_of(folder / "ExtractedValues.txt"), c.expected) << int(c.quantity);
    // The polygon of zone 3 reaches out of the grid: reported once per simulation, its cells
    // inside still averaged.
    EXPECT_EQ(console.text(),
              " sous-matrice en dehors de la matrice\n sous-matrice en dehors de la matrice\n")
        << int(c.quantity);
  }
}

TEST_F(SimulationExtraction, NamesEndAtABlankUnlessQuotedAndGridsMustAgree) {
  // Without the quotes the second name is "my": its files do not exist.
  test::write_file(folder / "ListOfSim.txt", "2\nrun1\nmy runs/run2\n");
  {
    ConsoleCapture console;
    EXPECT_THROW(extract_values_over_simulations(folder.string(), 1), ProcessStop);
  }
  // A count below 0, or one that is no number, stops naming the file and the count.
  for (const std::string count : {"-2", "two"}) {
    SCOPED_TRACE(count);
    test::write_file(folder / "ListOfSim.txt", count + "\nrun1\n");
    ConsoleCapture console;
    try {
      extract_values_over_simulations(folder.string(), 1);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "extract_values_over_simulations: the count of simulations on the "
                             "first line of " +
                                 (folder / "ListOfSim.txt").string() + " is " + count);
    }
  }
  // One simulation; its discharge lies on cells of another size.
  test::write_file(folder / "ListOfSim.txt", "1\nrun1\n");
  write_grid("run1.qxbin", std::vector<float>(16, 1.0f), 2.0);
  ConsoleCapture console;
  EXPECT_THROW(extract_values_over_simulations(folder.string(), 2), ProcessStop);
  EXPECT_NE(console.text().find("does not lie on the grid of"), std::string::npos);
}

TEST_F(SimulationExtraction, APolygonOverNoCellGivesNaN) {
  ZONES zones;
  auto* z = new ZONE();
  z->vectors.add_vector_to_list(rectangle(900.0, 900.0, 901.0, 901.0));
  zones.zones.add_zone_to_list(z);
  zones.write_zones_file((folder / "ExtractZones.vec").string());
  test::write_file(folder / "ListOfSim.txt", "1\nrun1\n");
  extract_values_over_simulations(folder.string(), 1);
  EXPECT_EQ(lines_of(folder / "ExtractedValues.txt"), (std::vector<std::string>{"    NaN"}));
}

}  // namespace
}  // namespace nolt
