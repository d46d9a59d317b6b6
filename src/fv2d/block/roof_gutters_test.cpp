// Roof rain led to the buildings' corners: the shares, the small cut cells' outlets, the
// gutter factor file and the area check.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/text/text.hpp"
#include "fv2d/block/cutcell_test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

using POINTS = std::vector<std::array<double, 2>>;

struct BUILDING {
  POINTS corners;
  bool closed = true;
  bool in_use = true;
};

VECTOR* new_vector(const POINTS& points, bool closed, bool in_use) {
  auto* v = new VECTOR;
  for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
  if (closed) v->add_point_to_vector(points.front()[0], points.front()[1]);
  v->closed = closed;
  v->used = in_use;
  return v;
}

POINTS square(double x1, double y1, double x2, double y2) {
  return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
}

// "cutcell.vec" of the block: one zone per entry, its domain outline first, then its buildings.
void write_cutcell_file(const BLOCK_CONTEXT& block, const std::vector<std::vector<BUILDING>>& zones) {
  ZONES set;
  for (const auto& buildings : zones) {
    auto* zone = new ZONE;
    set.zones.add_zone_to_list(zone);
    zone->vectors.add_vector_to_list(new_vector(square(0, 0, 100, 100), true, true));
    for (const BUILDING& b : buildings)
      zone->vectors.add_vector_to_list(new_vector(b.corners, b.closed, b.in_use));
  }
  set.write_zones_file(join_path(block.directory, "cutcell.vec"));
}

// 7 x 7 cells of 5 m, the outer ring inactive: computed cells 2 to 6 each way.
std::unique_ptr<BLOCKS_2D_FV_PW> gutter_block(const std::string& name) {
  auto b = cut_block(name, {".......", ".11111.", ".11111.", ".11111.", ".11111.", ".11111.", "......."},
                     5.0, 5.0);
  open_all_cells(*b);
  return b;
}

double gutter(BLOCK_CONTEXT& b, int32_t i, int32_t j) {
  return b.storage.gutter_area(cell_at(b, i, j).storage_slot);
}

}  // namespace

TEST(RoofGutters, EachCornerReceivesTheRoofAreaOfHalfTheOutlineBesideIt) {
  struct Case {
    std::string what;
    std::vector<std::vector<BUILDING>> zones;
    std::vector<std::array<double, 3>> expected;  // i, j, m2; every other cell 0
    std::string stop = "";
    std::string console = "";
  };
  const std::string no_perimeter =
      "WARNING: the building \"vector\" of zone 1 of cutcell.vec has no perimeter: its roof area "
      "goes to no cell\n";
  const std::vector<Case> cases = {
      {"square of 100 m2, corners in four cells",
       {{{square(7.5, 7.5, 17.5, 17.5)}}},
       {{2, 2, 25}, {4, 2, 25}, {4, 4, 25}, {2, 4, 25}}},
      {"the same square drawn clockwise",
       {{{{{7.5, 7.5}, {7.5, 17.5}, {17.5, 17.5}, {17.5, 7.5}}}}},
       {{2, 2, 25}, {4, 2, 25}, {4, 4, 25}, {2, 4, 25}}},
      {"two corners in one cell: 3 x 10, 7.5 m2 each",
       {{{square(6, 6, 9, 16)}}},
       {{2, 2, 15}, {2, 4, 15}}},
      {"a corner on a grid line goes to the cell after it",
       {{{square(10, 10, 20, 20)}}},
       {{3, 3, 25}, {5, 3, 25}, {5, 5, 25}, {3, 5, 25}}},
      {"a zone of one vector holds no building", {{}}, {}},
      {"a building not in use is skipped", {{{square(7.5, 7.5, 17.5, 17.5), true, false}}}, {}},
      {"two zones", {{{square(7.5, 7.5, 17.5, 17.5)}}, {{square(6, 6, 9, 16)}}},
       {{2, 2, 40}, {4, 2, 25}, {4, 4, 25}, {2, 4, 40}}},
      {"an open building stops even when not in use",
       {{{square(7.5, 7.5, 17.5, 17.5), false, false}}},
       {},
       "vecteur de batiment non ferme dans distribute_gutter_infiltration_2D_FV"},
      {"a corner outside the computed cells stops",
       {{{square(2, 7.5, 17.5, 17.5)}}},
       {},
       "un noeud de sortie de goutière est hord domaine"},
      {"a building without perimeter gives nothing", {{{{{12, 12}, {12, 12}, {12, 12}}}}}, {}, "",
       no_perimeter},
  };
  for (const Case& c : cases) {
    auto b = gutter_block("gutters");
    write_cutcell_file(*b, c.zones);
    ConsoleCapture console;
    EXPECT_EQ(stop_text([&] { b->distribute_gutter_infiltration_2D_FV(); }), c.stop) << c.what;
    if (!c.stop.empty()) continue;  // the stop prints its message
    EXPECT_EQ(console.text(), c.console) << c.what;
    for (int32_t i = 2; i <= 6; ++i) {
      for (int32_t j = 2; j <= 6; ++j) {
        double want = 0.0;
        for (const auto& e : c.expected)
          if (e[0] == i && e[1] == j) want = e[2];
        EXPECT_TRUE(test::close(gutter(*b, i, j), want, 1e-5, 1e-6)) << c.what << " at " << i << ", " << j;
      }
    }
  }
}

TEST(RoofGutters, AMissingPolygonFileStops) {
  auto b = gutter_block("gutters_missing");
  EXPECT_EQ(stop_text([&] { b->distribute_gutter_infiltration_2D_FV(); }), "Absence de cutcell.vec");
}

// The 100 m2 square over cells of 25 m2, its corners in (2, 2), (4, 2), (4, 4), (2, 4): the
// corner cells keep 18.75 m2 open, the side cells 12.5, the middle one nothing.
void cut_under_square(BLOCK_CONTEXT& b) {
  for (int32_t i : {2, 4})
    for (int32_t j : {2, 4}) cut_cell(b, i, j, 18.75);
  for (const auto& [i, j] : std::vector<std::array<int32_t, 2>>{{3, 2}, {2, 3}, {4, 3}, {3, 4}})
    cut_cell(b, i, j, 12.5);
  cut_cell(b, 3, 3, 0.0);
}

TEST(RoofGutters, TheFactorFileHoldsOnePlusTheRoofOverTheOpenArea) {
  for (int32_t roof_rain : {1, 3}) {
    auto b = gutter_block("gutter_factors");
    b->minimum_porosity = 0.1;
    b->roof_rain = roof_rain;
    cut_under_square(*b);
    write_cutcell_file(*b, {{{square(7.5, 7.5, 17.5, 17.5)}}});
    // Option 3 writes the factors without leading the rain anywhere.
    if (roof_rain == 1) b->distribute_gutter_infiltration_2D_FV();
    ConsoleCapture console;
    if (roof_rain == 1) b->check_gutter_surface_conservation();
    EXPECT_EQ(console.text(), "");
    b->write_gutter_infiltration_factors();
    NOLT_REAL_2D factors;
    factors.read_array(b->simulation_path + ".infc");
    ASSERT_EQ(factors.nbx, 7);
    ASSERT_EQ(factors.nby, 7);
    EXPECT_EQ(factors.dx, 5.0);
    for (int32_t i = 1; i <= 7; ++i) {
      for (int32_t j = 1; j <= 7; ++j) {
        float want = 1.0f;
        const bool inside = i >= 2 && i <= 6 && j >= 2 && j <= 6;
        if (!inside || (i == 3 && j == 3)) want = 0.0f;  // no cell, or a cell left out
        const bool corner = (i == 2 || i == 4) && (j == 2 || j == 4);
        if (roof_rain == 1 && corner) want = static_cast<float>(25.0 / 18.75) + 1.0f;
        EXPECT_EQ(factors.values(i, j), want) << roof_rain << " at " << i << ", " << j;
      }
    }
  }
}

TEST(RoofGutters, ASmallCutCellPassesItsRoofAreaToTheCellsItMergesInto) {
  // The square (10.5, 10.5)-(20.5, 20.5): its lower-left corner cell (3, 3) keeps 4.75 m2 open,
  // below the minimum porosity 0.2; its east and north sides are closed, its west and south
  // sides open 0.5 m each towards full cells: a tie, both neighbours receive half.
  for (int32_t merging : {0, 1}) {
    auto b = gutter_block("gutter_merging");
    b->minimum_porosity = 0.2;
    b->cutcell_merging = merging;
    cut_cell(*b, 3, 3, 4.75);
    cut_cell(*b, 4, 3, 2.5);
    cut_cell(*b, 3, 4, 2.5);
    cut_cell(*b, 4, 4, 0.0);
    cut_cell(*b, 5, 3, 22.75);
    cut_cell(*b, 3, 5, 22.75);
    cut_cell(*b, 5, 4, 22.5);
    cut_cell(*b, 4, 5, 22.5);
    cut_cell(*b, 5, 5, 24.75);
    if (merging == 0) b->small_cutcell_nodes.count = 0;  // the mesher lists none
    for (int32_t side : {1, 3}) set_open_length(*side_of(*b, 3, 3, side), 0.5);
    for (int32_t side : {2, 4}) border_values(*side_of(*b, 3, 3, side)).status = 14;
    write_cutcell_file(*b, {{{square(10.5, 10.5, 20.5, 20.5)}}});
    b->distribute_gutter_infiltration_2D_FV();
    if (merging != 0) b->find_gutter_outlet_cells();
    EXPECT_EQ(gutter(*b, 3, 3), 25.0);  // the small cell keeps its own record
    EXPECT_EQ(gutter(*b, 2, 3), merging ? 12.5 : 0.0);
    EXPECT_EQ(gutter(*b, 3, 2), merging ? 12.5 : 0.0);
    EXPECT_EQ(gutter(*b, 4, 3) + gutter(*b, 3, 4), 0.0);
    ConsoleCapture console;
    b->check_gutter_surface_conservation();
    // Without merging the small cell's share is lost for the factors, not for the areas.
    EXPECT_EQ(console.text(), "");
    b->write_gutter_infiltration_factors();
    NOLT_REAL_2D factors;
    factors.read_array(b->simulation_path + ".infc");
    EXPECT_EQ(factors.values(3, 3), 0.0f);
    EXPECT_EQ(factors.values(2, 3), merging ? static_cast<float>(12.5 / 25.0) + 1.0f : 1.0f);
  }
}

TEST(RoofGutters, TheAreaCheckReportsAGapAboveOneThousandth) {
  for (const auto& [roof, message] : std::vector<std::pair<double, bool>>{{2.0, false}, {1.5, false}, {1.0, true}}) {
    auto b = gutter_block("gutter_check");
    cut_cell(*b, 2, 2, 25.0 - 2.0);
    b->storage.add_gutter_area(cell_at(*b, 2, 2).storage_slot, roof);
    ConsoleCapture console;
    b->check_gutter_surface_conservation();
    EXPECT_EQ(console.text(),
              message ? " erreur en termes de conservation de surface superieur à 0.1%\n" : "")
        << roof;
  }
}

TEST(RoofGutters, TheDataFilesWriteTheFactorFileForAnOddRoofOption) {
  // The factors are written and the reading goes on: the infiltration zones take ".infc" as
  // the weights of their cells.
  for (int32_t roof_rain : {2, 3}) {
    auto b = gutter_block("gutter_data_files");
    b->roof_rain = roof_rain;
    const std::string message = stop_text([&] { b->read_block_data_files(); });
    EXPECT_TRUE(message.empty()) << message;
    NOLT_REAL_2D factors;
    const bool written = std::filesystem::exists(b->simulation_path + ".infc");
    EXPECT_EQ(written, roof_rain == 3);
    if (!written) continue;
    factors.read_array(b->simulation_path + ".infc");
    EXPECT_EQ(factors.values(4, 4), 1.0f);
    EXPECT_EQ(factors.values(1, 1), 0.0f);
  }
}

TEST(RoofGutters, ACornerOverACoveredCellLeadsItsRainToAnOpenCellAtTheCorner) {
  // The square (10, 10)-(20, 20) along the cell edges covers cells (3, 3) to (4, 4) whole. Its
  // lower-left corner lies on two grid lines: the cell after both, (3, 3), is under the roof,
  // and the rain goes to the cell west of the corner, (2, 3); the cell south of it, (3, 2),
  // when (2, 3) is covered too. The other corners' cells are open and keep their share. Every
  // square metre of roof reaches a computed cell.
  for (const bool west_covered : {false, true}) {
    SCOPED_TRACE(west_covered);
    auto b = gutter_block("gutter_covered_corner");
    b->minimum_porosity = 0.1;
    for (int32_t i : {3, 4})
      for (int32_t j : {3, 4}) cut_cell(*b, i, j, 0.0);
    if (west_covered) cut_cell(*b, 2, 3, 0.0);
    write_cutcell_file(*b, {{{square(10, 10, 20, 20)}}});
    b->distribute_gutter_infiltration_2D_FV();
    const std::array<int32_t, 2> lower_left =
        west_covered ? std::array<int32_t, 2>{3, 2} : std::array<int32_t, 2>{2, 3};
    double reached = 0.0;
    for (int32_t i = 2; i <= 6; ++i) {
      for (int32_t j = 2; j <= 6; ++j) {
        const bool corner = (i == lower_left[0] && j == lower_left[1]) || (i == 5 && j == 3) ||
                            (i == 5 && j == 5) || (i == 3 && j == 5);
        EXPECT_TRUE(test::close(gutter(*b, i, j), corner ? 25.0 : 0.0, 1e-5, 1e-6))
            << i << ", " << j;
        if (cell_at(*b, i, j).used) reached += gutter(*b, i, j);
      }
    }
    EXPECT_TRUE(test::close(reached, 100.0, 1e-5, 1e-6));
  }
}

}  // namespace nolt
