#include "mesh/regular/regular_meshes.hpp"

#include "mesh/root/exchange_lists.hpp"
#include "vectors/model/vector_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <utility>
#include <random>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "mesh/regular/nap_masks.hpp"
#include "core/grid/diagonal_inflow.hpp"
#include "mesh/root/mesh_gen_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using Mesh1 = test::ConcreteModel<MESH_1D>;
using Mesh2 = test::ConcreteModel<MESH_2D>;
using Mesh3 = test::ConcreteModel<MESH_3D>;

HEADER_NOLT_ARRAY sample_header() {
  HEADER_NOLT_ARRAY h;
  h.nbx = 5;
  h.nby = 4;
  h.nbz = 3;
  h.dx = 2.0;
  h.dy = 0.5;
  h.dz = 0.25;
  h.origx = 10.0;
  h.origy = 20.0;
  h.origz = 30.0;
  h.translx = 100.0;
  h.transly = 200.0;
  h.translz = 300.0;
  h.nb_blocks = 7;
  return h;
}

struct HeaderFields {
  int32_t nbx, nby, nbz;
  double dx, dy, dz, origx, origy, origz, translx, transly, translz;
};

HeaderFields fields_of(const HEADER_NOLT_ARRAY& h) {
  return {h.nbx,   h.nby,   h.nbz,   h.dx,      h.dy,      h.dz,
          h.origx, h.origy, h.origz, h.translx, h.transly, h.translz};
}

void expect_fields(const HeaderFields& a, const HeaderFields& b, const char* label) {
  EXPECT_EQ(a.nbx, b.nbx) << label;
  EXPECT_EQ(a.nby, b.nby) << label;
  EXPECT_EQ(a.nbz, b.nbz) << label;
  EXPECT_EQ(a.dx, b.dx) << label;
  EXPECT_EQ(a.dy, b.dy) << label;
  EXPECT_EQ(a.dz, b.dz) << label;
  EXPECT_EQ(a.origx, b.origx) << label;
  EXPECT_EQ(a.origy, b.origy) << label;
  EXPECT_EQ(a.origz, b.origz) << label;
  EXPECT_EQ(a.translx, b.translx) << label;
  EXPECT_EQ(a.transly, b.transly) << label;
  EXPECT_EQ(a.translz, b.translz) << label;
}

TEST(RegularMesh, HeaderRoundTripsKeepWhatEachDimensionHolds) {
  Mesh1 m1;
  Mesh2 m2;
  Mesh3 m3;
  struct Case {
    const char* label;
    MESH_1D* mesh;
    HeaderFields expected;
    double cell_measure;
    int8_t coordinates;
  };
  const std::vector<Case> cases = {
      {"1D", &m1, {5, 1, 1, 2.0, 2.0, 2.0, 10.0, 0, 0, 100.0, 0, 0}, 2.0, 1},
      {"2D", &m2, {5, 4, 0, 2.0, 0.5, 0, 10.0, 20.0, 0, 100.0, 200.0, 0}, 1.0, 2},
      {"3D", &m3, {5, 4, 3, 2.0, 0.5, 0.25, 10.0, 20.0, 30.0, 100.0, 200.0, 300.0}, 0.25, 3},
  };
  for (const Case& c : cases) {
    c.mesh->set_mesh_from_header(sample_header());
    EXPECT_EQ(c.mesh->cell_measure, c.cell_measure) << c.label;
    EXPECT_EQ(c.mesh->origin.nb_coords, c.coordinates) << c.label;
    EXPECT_EQ(c.mesh->translation.nb_coords, c.coordinates) << c.label;
    const HEADER_NOLT_ARRAY out = c.mesh->get_mesh_header();
    expect_fields(fields_of(out), c.expected, c.label);
    EXPECT_FALSE(out.header_flag) << c.label;
    EXPECT_EQ(out.nb_blocks, 0) << c.label;
    // The header given back sets the same geometry again.
    c.mesh->set_mesh_from_header(out);
    expect_fields(fields_of(c.mesh->get_mesh_header()), c.expected, c.label);
  }
  // The 2D mesh kept nothing of the z values it was given.
  EXPECT_EQ(m2.origin.z, 0.0);
  EXPECT_EQ(m2.translation.z, 0.0);
  // The 3D form under its own name sets the same geometry.
  Mesh3 named;
  named.set_mesh_from_header_3d(sample_header());
  EXPECT_EQ(named.cell_measure, 0.25);
  expect_fields(fields_of(named.get_mesh_header()), cases[2].expected, "3D, named form");
  expect_fields(fields_of(named.get_mesh_header_3d()), cases[2].expected, "3D header, named form");
  // The 1D form under its own name, also asked of a mesh of more dimensions.
  expect_fields(fields_of(m1.get_mesh_header_1d()), cases[0].expected, "1D header, named form");
  const HeaderFields plane = fields_of(m2.get_mesh_header_1d());
  EXPECT_EQ(plane.nby, 1);
  EXPECT_EQ(plane.nbz, 1);
  EXPECT_EQ(plane.dy, 2.0);
}

TEST(RegularMesh, FillingAHeaderWritesOnlyThePlaneGeometry) {
  Mesh3 m;
  m.set_mesh_from_header(sample_header());
  HEADER_NOLT_ARRAY h;
  h.nbz = 9;
  h.dz = 9.0;
  h.nb_blocks = 2;
  m.fill_header_from_mesh(h);
  expect_fields(fields_of(h), {5, 4, 9, 2.0, 0.5, 9.0, 10.0, 20.0, 30.0, 100.0, 200.0, 300.0},
                "3D into a header");
  EXPECT_EQ(h.nb_blocks, 2);

  Mesh2 flat;
  flat.set_mesh_from_header(sample_header());
  HEADER_NOLT_ARRAY g = sample_header();
  flat.fill_header_from_mesh(g);
  EXPECT_EQ(g.origz, 0.0);
  EXPECT_EQ(g.translz, 0.0);
  EXPECT_EQ(g.nbz, 3);
}

TEST(RegularMesh, EveryLevelSeesTheSameMaskBytes) {
  Mesh3 m;
  HEADER_NOLT_ARRAY h = sample_header();
  m.set_mesh_from_header(h);
  m.allocate_mask_storages();
  ASSERT_EQ(m.nap_storage.size(1), 5);
  ASSERT_EQ(m.nap_storage.size(2), 4);
  ASSERT_EQ(m.nap_storage.size(3), 3);
  MESH_2D& as_2d = m;
  MESH_1D& as_1d = m;
  m.nap_storage(2, 3, 1) = 7;
  EXPECT_EQ(as_2d.nap(2, 3), 7);
  EXPECT_EQ(m.nap(2, 3, 1), 7);
  as_2d.nap(4, 2) = -3;
  EXPECT_EQ(m.nap_storage(4, 2, 1), -3);
  EXPECT_EQ(m.nap(4, 2, 1), -3);
  as_1d.nap(5) = 9;
  EXPECT_EQ(as_2d.nap(5, 1), 9);
  m.nap(1, 4, 3) = 11;
  EXPECT_EQ(m.nap_storage(1, 4, 3), 11);
  as_2d.border_codes(3, 3) = 5;
  EXPECT_EQ(m.border_code_storage(3, 3, 1), 5);
  EXPECT_EQ(as_1d.nap.size(), 5);
  EXPECT_EQ(as_2d.nap.rows(), 5);
  EXPECT_EQ(as_2d.nap.columns(), 4);
}

// Mask rows from the top (j = nby) down, one character per cell: '.' inactive, a digit its value.
void set_mask(MESH_2D& m, const std::vector<std::string>& rows) {
  HEADER_NOLT_ARRAY h;
  h.nbx = static_cast<int32_t>(rows.front().size());
  h.nby = static_cast<int32_t>(rows.size());
  h.dx = h.dy = 1.0;
  m.set_mesh_from_header(h);
  m.allocate_mask_storages();
  for (int32_t j = 1; j <= h.nby; ++j) {
    const std::string& row = rows[static_cast<size_t>(h.nby - j)];
    for (int32_t i = 1; i <= h.nbx; ++i) {
      const char c = row[static_cast<size_t>(i - 1)];
      m.nap(i, j) = c == '.' ? 0 : (c == '-' ? -1 : static_cast<int8_t>(c - '0'));
    }
  }
}

TEST(RegularMesh, MaskAllocationGivesBorderCodesAndCounts) {
  Mesh2 m;
  set_mask(m, {"1111111",  //
               "1111.11",  //
               "1.1-111",  //
               "1111111"});
  m.allocate_nap_mask();
  EXPECT_EQ(m.active_cell_count, 26);
  EXPECT_EQ(m.node_count, 26);
  // Codes of the cells off the outer ring, rows j = 2 and 3 (inactive cells keep 0).
  const std::vector<std::vector<int8_t>> expected = {
      {0, 1, 0, 8, 0},  // j = 2: (2,2) inactive, (3,2) west closed, (5,2) north closed
      {4, 0, 2, 0, 1},  // j = 3: (2,3) south closed, (4,3) east closed, (6,3) west closed
  };
  for (int32_t j = 2; j <= 3; ++j) {
    for (int32_t i = 2; i <= 6; ++i) {
      EXPECT_EQ(m.border_codes(i, j),
                expected[static_cast<size_t>(j - 2)][static_cast<size_t>(i - 2)])
          << i << ", " << j;
    }
  }
  // The outer ring keeps 0 and never counts as interior.
  for (int32_t i = 1; i <= 7; ++i) {
    EXPECT_EQ(m.border_codes(i, 1), 0);
    EXPECT_EQ(m.border_codes(i, 4), 0);
  }
  // (4, 2) (holding -1: active), (6, 2) and (3, 3).
  EXPECT_EQ(m.interior_cell_count, 3);

  // A second call keeps the codes and counts the interior cells once more.
  m.node_count = 3;
  m.allocate_nap_mask();
  EXPECT_EQ(m.node_count, 3);
  EXPECT_EQ(m.interior_cell_count, 6);
  EXPECT_EQ(m.border_codes(3, 2), 1);
}

// A window of the mask keeps the grid's indices; a window past the grid is cut to it, and one
// of no cell gives an empty array.
TEST(RegularMesh, MaskWindowHoldsTheMaskValuesInside) {
  Mesh2 m;
  set_mask(m, {"1111111",  //
               "1111.11",  //
               "1.1-111",  //
               "1111111"});
  m.allocate_nap_mask();
  INCLUDED_AREA w;
  w.i_first = 2, w.i_last = 5, w.j_first = 2, w.j_last = 3;
  const Array2<int32_t> a = m.extract_nap_window(w);
  ASSERT_TRUE(a.is_allocated());
  for (int32_t j = 2; j <= 3; ++j) {
    for (int32_t i = 2; i <= 5; ++i) EXPECT_EQ(a(i, j), m.nap(i, j)) << i << ", " << j;
  }
  EXPECT_EQ(a(4, 2), -1);
  EXPECT_EQ(a(2, 2), 0);
  w.i_first = 6, w.i_last = 20, w.j_first = -3, w.j_last = 1;
  const Array2<int32_t> cut = m.extract_nap_window(w);
  EXPECT_EQ(cut.size(1), 2);
  EXPECT_EQ(cut.size(2), 1);
  EXPECT_EQ(cut(7, 1), 1);
  w.i_first = 5, w.i_last = 4;
  EXPECT_FALSE(m.extract_nap_window(w).is_allocated());
}

TEST(RegularMesh, IsolatedAndOneSidedCellsGetTheirCodes) {
  Mesh2 m;
  set_mask(m, {".....",  //
               "..1..",  //
               ".....",  //
               ".11..",  //
               "....."});
  m.allocate_nap_mask();
  EXPECT_EQ(m.border_codes(3, 4), 15);
  // (2, 2): west, south and north inactive, east active: 1 + 4 + 8.
  EXPECT_EQ(m.border_codes(2, 2), 13);
  EXPECT_EQ(m.border_codes(3, 2), 14);
  EXPECT_EQ(m.interior_cell_count, 0);
  EXPECT_EQ(m.active_cell_count, 3);

  Mesh2 narrow;
  set_mask(narrow, {"11", "11", "11", "11"});
  narrow.allocate_nap_mask();
  EXPECT_EQ(narrow.interior_cell_count, 0);
  EXPECT_EQ(narrow.active_cell_count, 8);
  for (int32_t j = 1; j <= 4; ++j) EXPECT_EQ(narrow.border_codes(1, j), 0);
}

TEST(RegularMesh, RowMaskClosesSidesOnNeighboursThatAreNotPositive) {
  struct Case {
    std::vector<int8_t> mask;
    std::vector<int8_t> codes;
    int32_t active;
    int32_t interior;
  };
  const std::vector<Case> cases = {
      {{0, 1, -3, 0}, {0, 3, 2, 0}, 2, 0},
      {{1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}, 5, 3},
      {{1, 1}, {0, 0}, 2, 0},
  };
  for (const Case& c : cases) {
    Mesh1 m;
    HEADER_NOLT_ARRAY h;
    h.nbx = static_cast<int32_t>(c.mask.size());
    h.dx = 1.0;
    m.set_mesh_from_header(h);
    m.allocate_mask_storages();
    for (int32_t i = 1; i <= h.nbx; ++i) m.nap(i) = c.mask[static_cast<size_t>(i - 1)];
    m.allocate_nap_mask();
    std::vector<int8_t> codes;
    for (int32_t i = 1; i <= h.nbx; ++i) codes.push_back(m.border_codes(i));
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(m.active_cell_count, c.active);
    EXPECT_EQ(m.interior_cell_count, c.interior);
  }
}

TEST(RegularMesh, ActiveCellSearchAlongGridLines) {
  Mesh3 m;
  HEADER_NOLT_ARRAY h;
  h.nbx = 3;
  h.nby = 4;
  h.nbz = 5;
  h.dx = h.dy = h.dz = 1.0;
  m.set_mesh_from_header(h);
  m.allocate_mask_storages();
  for (int32_t k = 1; k <= 4; ++k) m.nap(2, 3, k) = 1;  // column (2, 3): layers 1 to 4
  m.nap(2, 2, 2) = 1;
  m.nap(2, 4, 2) = 1;
  m.nap(3, 1, 5) = 1;
  struct Case {
    int32_t i, j, k, first, last;
  };
  const std::vector<Case> cases = {
      {2, 3, 0, 1, 4},                   // along z
      {2, 3, 9, 1, 4},                   // along z, k ignored
      {0, 3, 1, 2, 2},                   // along x
      {0, 1, 1, 0, 0},                   // a row without active cell
      {2, 0, 2, 2, 4},                   // along y
      {0, 1, 5, 3, 3}, {0, 9, 1, 0, 0},  // a line outside the grid
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m.first_active_cell_3d(c.i, c.j, c.k), c.first) << c.i << c.j << c.k;
    EXPECT_EQ(m.last_active_cell_3d(c.i, c.j, c.k), c.last) << c.i << c.j << c.k;
  }
  Mesh3 empty;
  EXPECT_EQ(empty.first_active_cell_3d(0, 1, 1), 0);
}

TEST(RegularMesh, CutcellOptionsSetTheFlagFromTheirSum) {
  struct Case {
    std::optional<int32_t> border, node;
    int32_t stored_border, stored_node;
    bool flag;
  };
  const std::vector<Case> cases = {
      {1, -1, 1, -1, false}, {std::nullopt, std::nullopt, 0, 0, false},
      {1, 0, 1, 0, true},    {std::nullopt, 2, 0, 2, true},
      {0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    Mesh2 m;
    m.cutcell_mode = !c.flag;
    m.set_cutcell_options(c.border, c.node);
    EXPECT_EQ(m.cutcell_border_mode, c.stored_border);
    EXPECT_EQ(m.cutcell_node_mode, c.stored_node);
    EXPECT_EQ(m.cutcell_mode, c.flag);
  }
}

TEST(RegularMesh, ResultSettingsMoveThreeFields) {
  Mesh2 m;
  m.write_frequency = 60.0;
  m.write_type = 2;
  m.local_time_stepping = true;
  m.end_time = 3600.0;
  TIME_SETTINGS_2D s;
  s.max_time = 5.0;
  s.courant_number = 0.4;
  m.get_result_settings(s);
  EXPECT_EQ(s.write_frequency, 60.0);
  EXPECT_EQ(s.write_type, 2);
  EXPECT_TRUE(s.local_time_stepping);
  EXPECT_EQ(s.max_time, 5.0);
  EXPECT_EQ(s.courant_number, 0.4);
  s.write_frequency = 10.0;
  s.write_type = 1;
  s.local_time_stepping = false;
  m.set_result_settings(s);
  EXPECT_EQ(m.write_frequency, 10.0);
  EXPECT_EQ(m.write_type, 1);
  EXPECT_FALSE(m.local_time_stepping);
  EXPECT_EQ(m.end_time, 3600.0);
  EXPECT_EQ(m.courant_number, 0.0);
}

// Records the release levels a call passes through.
class ReleaseTrace : public test::ConcreteModel<MESH_3D> {
 public:
  void deallocate_mesh() override {
    trace += "root ";
    MESH_3D::deallocate_mesh();
  }
  void deallocate_mesh_1d() override {
    trace += "1d ";
    MESH_3D::deallocate_mesh_1d();
  }
  void deallocate_mesh_2d() override {
    trace += "2d ";
    MESH_3D::deallocate_mesh_2d();
  }
  std::string trace;
};

TEST(RegularMesh, ParameterSlotsOfAMeshWithoutParameterFileChangeNothing) {
  // The slots and the 2D mesh's own bodies, on twin meshes: the same settings after.
  struct Case {
    const char* name;
    void (*slot)(MESH_2D&);
    void (*body)(MESH_2D&);
  };
  const Case cases[] = {
      {"defaults", [](MESH_2D& m) { m.set_default_parameters(); },
       [](MESH_2D& m) { m.set_default_parameters_gen(); }},
      {"reading", [](MESH_2D& m) { m.read_simulation_parameters(); },
       [](MESH_2D& m) { m.read_simulation_parameters_gen(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh2 a, b;
    for (Mesh2* m : {&a, &b}) {
      m->write_frequency = 3.0;
      m->precision = 6;
      m->dx = 2.0;
    }
    c.slot(a);
    c.body(b);
    EXPECT_EQ(a.write_frequency, b.write_frequency);
    EXPECT_EQ(a.precision, b.precision);
    EXPECT_EQ(a.dx, b.dx);
    EXPECT_EQ(a.write_frequency, 3.0);
  }
}

TEST(RegularMesh, ReleasePassesEachLevelOnceInOrder) {
  ReleaseTrace m;
  m.set_mesh_from_header(sample_header());
  m.allocate_mask_storages();
  m.deallocate_mesh_3d();
  EXPECT_EQ(m.trace, "2d 1d root ");
  EXPECT_FALSE(m.nap_storage.is_allocated());
  EXPECT_FALSE(m.border_code_storage.is_allocated());
  EXPECT_EQ(m.nap.data(), nullptr);
  EXPECT_EQ(static_cast<MESH_2D&>(m).nap.data(), nullptr);
  EXPECT_EQ(static_cast<MESH_1D&>(m).nap.data(), nullptr);
  // The geometry stays; the release may run again and the mask be made anew.
  EXPECT_EQ(m.nbx, 5);
  m.trace.clear();
  m.deallocate_mesh_2d();
  EXPECT_EQ(m.trace, "2d 1d root ");
  m.allocate_nap_mask();
  EXPECT_TRUE(m.border_code_storage.is_allocated());
  EXPECT_EQ(m.active_cell_count, 0);
}

TEST(RegularMesh, ReleaseOfThePlaneLevelFreesItsCrossingLines) {
  // Through the 2D level, and through the 3D level which calls it.
  for (const bool box : {false, true}) {
    SCOPED_TRACE(box ? "3D" : "2D");
    ReleaseTrace m3;
    Mesh2 m2;
    MESH_2D& m = box ? static_cast<MESH_2D&>(m3) : static_cast<MESH_2D&>(m2);
    m.set_mesh_from_header(sample_header());
    m.row_crossings = std::vector<VECTOR>(2);
    m.column_crossings = std::vector<VECTOR>(3);
    m.row_crossings[0].add_point_to_vector(1.5, 0.5);
    m.column_crossings[2].add_point_to_vector(2.5, 1.0);
    if (box) {
      m3.deallocate_mesh_3d();
    } else {
      m.deallocate_mesh_2d();
    }
    EXPECT_TRUE(m.row_crossings.empty());
    EXPECT_TRUE(m.column_crossings.empty());
    m.deallocate_mesh_2d();  // nothing left: runs again
    EXPECT_TRUE(m.row_crossings.empty());
  }
}

TEST(RegularMesh, GeometryFromAnArrayAndFromItsHeaderFile) {
  NOLT_REAL_2D a;
  a.init_header_values(a.storage_type, 6, 3, 0.5, 0.25, 1.0, 2.0, 10.0, 20.0);
  a.file_name = (test::temp_dir() / "dem.bin").string();
  a.init_from_header_real_2d(a.get_header());
  std::fill(a.values.begin(), a.values.end(), 0.0f);
  a.values(2, 3) = 4.0f;
  a.write_array_within_size(a.file_name);
  Mesh2 from_array;
  from_array.set_mesh_from_array(a);
  Mesh2 from_file;
  from_file.set_mesh_from_array_file(a.file_name);
  for (Mesh2* m : {&from_array, &from_file}) {
    EXPECT_EQ(m->nbx, 6);
    EXPECT_EQ(m->nby, 3);
    EXPECT_EQ(m->dx, 0.5);
    EXPECT_EQ(m->dy, 0.25);
    EXPECT_EQ(m->cell_measure, 0.125);
    EXPECT_EQ(m->origin.x, 1.0);
    EXPECT_EQ(m->origin.y, 2.0);
    EXPECT_EQ(m->translation.x, 10.0);
    EXPECT_EQ(m->translation.y, 20.0);
  }
  // The file's values give the 2D mask.
  EXPECT_EQ(from_file.active_cell_count, 1);
  EXPECT_EQ(from_file.MESH_2D::nap(2, 3), 4);
  // A row mesh takes the first row of the same file: nothing active there.
  Mesh1 row;
  row.set_mesh_from_array_file(a.file_name);
  EXPECT_EQ(row.nbx, 6);
  EXPECT_EQ(row.active_cell_count, 0);
}

TEST(RegularMesh, RowMaskFromTheFirstRowOfAnArray) {
  HEADER_NOLT_ARRAY h;
  h.nbx = 4;
  h.nby = 2;
  h.dx = 1.0;
  h.dy = 1.0;
  NOLT_REAL_2D reals;
  reals.init_from_header_real_2d(h);
  std::fill(reals.values.begin(), reals.values.end(), 9.0f);  // the second row is not read
  const std::vector<float> first{0.0f, 0.5f, -3.7f, 0.0f};
  for (int32_t i = 1; i <= 4; ++i) reals.values(i, 1) = first[static_cast<size_t>(i - 1)];
  Mesh1 mesh;
  mesh.set_mesh_from_array(reals);
  mesh.fill_nap_from_array_1d(reals);
  const std::vector<int8_t> mask{0, 1, -3, 0};
  const std::vector<int8_t> codes{0, 3, 2, 0};
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(mesh.nap(i), mask[static_cast<size_t>(i - 1)]) << i;
    EXPECT_EQ(mesh.border_codes(i), codes[static_cast<size_t>(i - 1)]) << i;
  }
  EXPECT_EQ(mesh.active_cell_count, 2);
  EXPECT_EQ(mesh.node_count, 2);
  EXPECT_EQ(mesh.interior_cell_count, 0);

  struct Case {
    int32_t cells;
    int32_t inner;
  };
  for (const Case c : {Case{5, 3}, Case{2, 0}, Case{1, 0}}) {
    SCOPED_TRACE(c.cells);
    h.nbx = c.cells;
    NOLT_INTEGER_2D ones;
    ones.init_from_header_integer_2d(h);
    std::fill(ones.values.begin(), ones.values.end(), 1);
    Mesh1 row;
    row.set_mesh_from_array(ones);
    row.fill_nap_from_array_1d(ones);
    EXPECT_EQ(row.active_cell_count, c.cells);
    EXPECT_EQ(row.interior_cell_count, c.inner);
    for (int32_t i = 1; i <= c.cells; ++i) EXPECT_EQ(row.border_codes(i), 0);
    // Filled again from an array of another type: released, every cell inactive, and no
    // count of an earlier mask left (its border nodes included).
    row.nb_border_nodes = 7;
    NOLT_DOUBLE_2D other;
    other.init_from_header_double_2d(h);
    row.fill_nap_from_array_1d(other);
    EXPECT_EQ(row.active_cell_count, 0);
    EXPECT_EQ(row.node_count, 0);
    EXPECT_EQ(row.nb_border_nodes, 0);
    EXPECT_EQ(row.nap(1), 0);
  }
}

TEST(RegularMesh, MaskFromItsFileAndFromArrays) {
  // A 4 x 3 mask file of 2 m cells at (10, 20): 0 inactive, other values kept by their low
  // byte (257 is 1, -2.7 is -2).
  NOLT_REAL_2D file;
  HEADER_NOLT_ARRAY h;
  h.nbx = 4;
  h.nby = 3;
  h.dx = 2.0;
  h.dy = 2.0;
  h.origx = 10.0;
  h.origy = 20.0;
  file.init_from_header_real_2d(h);
  const std::vector<float> values = {0, 1, 1, 0, 1, 257, -2.7f, 1, 0, 1, 1, 1};
  std::copy(values.begin(), values.end(), file.values.begin());
  const std::string name = (test::temp_dir() / "m.nap").string();
  file.write_array_within_size(name);
  Mesh2 m;
  m.read_nap_mask(name);
  EXPECT_EQ(m.nbx, 4);
  EXPECT_EQ(m.nby, 3);
  EXPECT_EQ(m.origin.x, 10.0);
  std::vector<int> codes;
  for (int32_t j = 1; j <= 3; ++j)
    for (int32_t i = 1; i <= 4; ++i) codes.push_back(m.nap(i, j));
  EXPECT_EQ(codes, (std::vector<int>{0, 1, 1, 0, 1, 1, -2, 1, 0, 1, 1, 1}));
  EXPECT_EQ(m.active_cell_count, 9);

  // From an integer array: the same codes; a cell of another array type leaves all inactive.
  NOLT_INTEGER_2D ints;
  ints.init_from_header_integer_2d(h);
  ints.values(2, 2) = 5;
  m.fill_nap_from_array(ints);
  EXPECT_EQ(m.nap(2, 2), 5);
  EXPECT_EQ(m.active_cell_count, 1);
  NOLT_DOUBLE_2D other;
  other.init_from_header_double_2d(h);
  other.values(1, 1) = 1.0;
  m.fill_nap_from_array(other);
  EXPECT_EQ(m.active_cell_count, 0);
}

// A block of a multi-block mask lies at its origin in whole cells of the array; a block whose
// origin is no number has no place and leaves the mask as it is.
TEST(RegularMesh, MaskBlocksLieAtTheirOrigins) {
  HEADER_NOLT_ARRAY h;
  h.nbx = 14;
  h.nby = 3;
  h.dx = h.dy = 2.0;
  for (const double origin_x : {20.0, std::nan("")}) {
    SCOPED_TRACE(origin_x);
    NOLT_REAL_MB_2D mask;
    mask.dx = mask.dy = 2.0;
    mask.nb_blocks = 2;
    mask.real_blocks.allocate(2);
    HEADER_NOLT_ARRAY b;
    b.nbx = 2;
    b.nby = 1;
    b.dx = b.dy = 1.0;
    for (int32_t k = 1; k <= 2; ++k) {
      mask.real_blocks(k).init_from_header_real_2d(b);
      mask.real_blocks(k).values(1, 1) = static_cast<float>(k + 2);
    }
    mask.real_blocks(1).origx = origin_x;
    mask.real_blocks(2).origy = 2.0;
    Mesh2 m;
    m.set_mesh_from_header(h);
    m.fill_nap_from_array(mask);
    EXPECT_EQ(m.nap(11, 1), std::isnan(origin_x) ? 0 : 3);
    EXPECT_EQ(m.nap(1, 2), 4);
    EXPECT_EQ(m.active_cell_count, std::isnan(origin_x) ? 1 : 2);
  }
}

// A mask from reals of every kind (halves, both sides of 2^31, huge, infinite, of no number,
// negative zero) on grids wide and narrow: each cell's code is its value's own, and the border
// codes and counts are those of the rule cell by cell, also on a second pass.
TEST(RegularMesh, MaskFromRealsGivesEachCellsCodeAndItsBorderCodes) {
  const std::vector<float> kinds{0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.75f, -129.5f, 255.9f,
                                 257.0f, 0x1p31f, -0x1p31f, 3e9f, -3e9f, 1e20f, -1e30f, NAN,
                                 INFINITY, -INFINITY, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  std::mt19937 random(2027);
  for (const auto& [nx, ny] : {std::pair{37, 23}, std::pair{16, 5}, std::pair{3, 40}, std::pair{64, 64},
                               std::pair{18, 18}, std::pair{1, 1}}) {
    HEADER_NOLT_ARRAY h;
    h.nbx = nx;
    h.nby = ny;
    h.dx = h.dy = 1.0;
    NOLT_REAL_2D values;
    values.init_from_header_real_2d(h);
    for (float& v : values.values) v = random() % 3 == 0 ? 0.0f : kinds[random() % kinds.size()];
    Mesh2 m;
    m.set_mesh_from_header(h);
    m.fill_nap_from_array(values);
    int32_t active = 0, interior = 0;
    for (int32_t j = 1; j <= ny; ++j) {
      for (int32_t i = 1; i <= nx; ++i) {
        const float v = values.values(i, j);
        const int8_t code = v != 0 ? mask_code_of_value(static_cast<double>(v)) : int8_t{0};
        ASSERT_EQ(m.nap(i, j), code) << nx << " x " << ny << " at " << i << ", " << j << ": " << v;
        active += code != 0;
        int8_t border = 0;
        if (code != 0 && i > 1 && j > 1 && i < nx && j < ny) {
          border = edge_border_code(m.nap(i - 1, j) == 0, m.nap(i + 1, j) == 0, m.nap(i, j - 1) == 0,
                                    m.nap(i, j + 1) == 0);
          interior += border == 0;
        }
        ASSERT_EQ(m.border_codes(i, j), border) << nx << " x " << ny << " at " << i << ", " << j;
      }
    }
    EXPECT_EQ(m.active_cell_count, active) << nx << " x " << ny;
    EXPECT_EQ(m.interior_cell_count, interior) << nx << " x " << ny;
    // A second pass keeps every code and counts the interior cells once more.
    m.compute_nap_border_codes();
    EXPECT_EQ(m.interior_cell_count, 2 * interior) << nx << " x " << ny;
  }
}

// A mask whose header places no cell stops before the mesh takes its geometry, naming the
// file, the key and the value: a block meshed on it reached cells through indices of NaN
// coordinates and ended on an index out of its table.
TEST(RegularMesh, MaskWhoseHeaderPlacesNoCellStops) {
  struct Case {
    double dx, dy, ox, oy, tx, ty;
    std::string message;
  };
  const double nan = std::nan("");
  const double inf = INFINITY;
  const std::string no_cell = "it is no finite number, no cell can be placed by it";
  const Case cases[] = {
      {0.0, 2.0, 0, 0, 0, 0, " gives dX = 0: a cell size must be a finite number above 0"},
      {2.0, -2.0, 0, 0, 0, 0, " gives dY = -2: a cell size must be a finite number above 0"},
      // A value that is no number stops already where the header file is read.
      {nan, 2.0, 0, 0, 0, 0, ".txt gives dX = \"NaN\": " + no_cell},
      {2.0, inf, 0, 0, 0, 0, ".txt gives dY = \"Infinity\": " + no_cell},
      {2.0, 2.0, nan, 0, 0, 0, ".txt gives OrigX = \"NaN\": " + no_cell},
      {2.0, 2.0, 0, -inf, 0, 0, ".txt gives OrigY = \"-Infinity\": " + no_cell},
      {2.0, 2.0, 0, 0, inf, 0, ".txt gives TranslX = \"Infinity\": " + no_cell},
      {2.0, 2.0, 0, 0, 0, nan, ".txt gives TranslY = \"NaN\": " + no_cell},
  };
  const std::string name = (test::temp_dir() / "placed.nap").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    NOLT_REAL_2D file;
    HEADER_NOLT_ARRAY h;
    h.nbx = 3;
    h.nby = 3;
    h.dx = c.dx;
    h.dy = c.dy;
    h.origx = c.ox;
    h.origy = c.oy;
    h.translx = c.tx;
    h.transly = c.ty;
    file.init_from_header_real_2d(h);
    file.values(2, 2) = 1.0f;
    file.write_array_within_size(name);
    Mesh2 m;
    try {
      m.read_nap_mask(name);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& s) {
      EXPECT_EQ(s.message(), "The header of " + name + c.message);
    }
  }
}

TEST(RegularMesh, MaskFromAPolygonOrTheCutcellFileOfItsFolder) {
  // A 5 x 4 grid of 1 m cells at (10, 20) whose mask file activates only (1, 1); the polygon
  // x 11..13.5, y 21..23 overlaps columns 2 to 4 of rows 2 and 3.
  const std::string dir = (test::temp_dir() / "mesh_polygon").string() + "/";
  std::filesystem::create_directories(dir);
  HEADER_NOLT_ARRAY h;
  h.nbx = 5;
  h.nby = 4;
  h.dx = h.dy = 1.0;
  h.origx = 10.0;
  h.origy = 20.0;
  NOLT_REAL_2D file;
  file.init_from_header_real_2d(h);
  file.values.fill(0.0f);
  file.values(1, 1) = 3.0f;
  file.write_array_within_size(dir + "m.nap");
  const auto rectangle = [] {
    auto* v = new VECTOR;
    for (auto [x, y] :
         {std::pair{11.0, 21.0}, {13.5, 21.0}, {13.5, 23.0}, {11.0, 23.0}, {11.0, 21.0}})
      v->add_point_to_vector(x, y);
    v->closed = true;
    return v;
  };
  const auto cells = [](const Mesh2& m) {
    std::string s;
    for (int32_t j = 1; j <= m.nby; ++j)
      for (int32_t i = 1; i <= m.nbx; ++i) s += static_cast<char>('0' + m.nap(i, j));
    return s;
  };
  const std::string inside = "00000011100111000000";
  {
    ZONES set;
    auto* zone = new ZONE;
    set.zones.add_zone_to_list(zone);
    zone->vectors.add_vector_to_list(rectangle());
    set.write_zones_file(dir + "cutcell.vec");
  }
  // Cells from the polygon (mode 2): the file's values are not taken; modes 0 and -1 take them.
  for (const int32_t mode : {2, 0, -1}) {
    Mesh2 m;
    m.directory = dir;
    m.cutcell_node_mode = mode;
    m.read_nap_mask(dir + "m.nap");
    EXPECT_EQ(cells(m), mode == 2 ? inside : "30000000000000000000") << mode;
    EXPECT_EQ(m.active_cell_count, mode == 2 ? 6 : 1) << mode;
  }
  // A given polygon, in the mesh's own frame, replaces what the mask held; codes and counts
  // follow: (2, 2) is closed west and south, (3, 3) north only.
  Mesh2 m;
  m.set_mesh_from_header(h);
  m.fill_nap_from_array(file);
  std::unique_ptr<VECTOR> polygon(rectangle());
  m.fill_nap_from_vectors(polygon.get());
  EXPECT_EQ(cells(m), inside);
  EXPECT_EQ(m.active_cell_count, 6);
  EXPECT_EQ(m.border_codes(2, 2), 1 + 4);
  EXPECT_EQ(m.border_codes(3, 3), 8);
}

// A mesh of unit cells at (0, 0) whose crossing lists are given: rows[j - 1] the x of row j's
// crossings, columns[i - 1] the y of column i's.
void set_crossings(Mesh2& mesh, int32_t nx, int32_t ny, const std::vector<std::vector<double>>& rows,
                   const std::vector<std::vector<double>>& columns) {
  HEADER_NOLT_ARRAY h;
  h.nbx = nx;
  h.nby = ny;
  h.dx = 1.0;
  h.dy = 1.0;
  mesh.set_mesh_from_header(h);
  mesh.row_crossings = std::vector<VECTOR>(static_cast<size_t>(ny));
  mesh.column_crossings = std::vector<VECTOR>(static_cast<size_t>(nx));
  for (size_t j = 0; j < rows.size(); ++j) {
    for (double x : rows[j]) mesh.row_crossings[j].add_point_to_vector(x, 0.5 + j);
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    for (double y : columns[i]) mesh.column_crossings[i].add_point_to_vector(0.5 + i, y);
  }
}

TEST(NapMaskFromCrossings, RowsActivateCellsBetweenPairsAndColumnsCloseSides) {
  struct Case {
    const char* name;
    std::vector<double> row;     // crossings of row 1 (of a 5 x 1 mesh)
    std::vector<int8_t> mask;    // cells 1..5
    std::vector<int8_t> codes;
    int32_t active;
    int32_t border_nodes;
  };
  const std::vector<Case> cases{
      {"one cell, ends either side of its centre", {1.2, 1.8}, {0, 1, 0, 0, 0}, {0, 3, 0, 0, 0}, 1, 2},
      {"one cell side, no centre between", {1.6, 1.9}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0, 2},
      {"ends on centres count no border node", {0.5, 2.5}, {1, 1, 1, 0, 0}, {1, 0, 2, 0, 0}, 3, 0},
      {"two runs meeting in one cell", {0.2, 2.5, 2.5, 4.3}, {1, 1, 1, 1, 0}, {1, 0, 3, 2, 0}, 4, 2},
      {"unpaired last crossing ignored", {0.2, 1.7, 3.2}, {1, 1, 0, 0, 0}, {1, 2, 0, 0, 0}, 2, 2},
      {"beyond the grid, clipped", {-3.0, 9.0}, {1, 1, 1, 1, 1}, {1, 0, 0, 0, 2}, 5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh2 mesh;
    set_crossings(mesh, 5, 1, {c.row}, {});
    mesh.fill_nap_mask();
    for (int32_t i = 1; i <= 5; ++i) {
      EXPECT_EQ(mesh.MESH_2D::nap(i, 1), c.mask[static_cast<size_t>(i - 1)]) << i;
      EXPECT_EQ(mesh.MESH_2D::border_codes(i, 1), c.codes[static_cast<size_t>(i - 1)]) << i;
    }
    EXPECT_EQ(mesh.active_cell_count, c.active);
    EXPECT_EQ(mesh.nb_border_nodes, c.border_nodes);
    EXPECT_EQ(mesh.node_count, c.active + c.border_nodes);
  }

  // A column pair whose first crossing lies above its cell's centre closes the south side of
  // the next cell, the first whose centre it holds (+4); the second crossing, below the centre
  // of cell 4, closes the north side of cell 3 (+8). The columns leave the mask alone; filled
  // again, the earlier codes are gone.
  Mesh2 mesh;
  set_crossings(mesh, 1, 4, {{}, {0.1, 0.9}, {0.1, 0.9}, {}}, {{1.7, 3.4}});
  mesh.fill_nap_mask();
  mesh.fill_nap_mask();  // filled again: the codes start from 0
  const std::vector<int8_t> codes{0, 3, 3 + 4 + 8, 0};
  for (int32_t j = 1; j <= 4; ++j) {
    EXPECT_EQ(mesh.MESH_2D::border_codes(1, j), codes[static_cast<size_t>(j - 1)]) << j;
  }
  EXPECT_EQ(mesh.MESH_2D::nap(1, 1), 0);
  EXPECT_EQ(mesh.active_cell_count, 2);
  EXPECT_EQ(mesh.nb_border_nodes, 6);
}

TEST(NapMaskFromCrossings, ExchangePointsKeptOnActiveCells) {
  Mesh2 mesh;
  set_crossings(mesh, 3, 2, {{0.2, 1.8}, {}}, {});
  mesh.translation.set_vertex(100.0, 200.0);
  mesh.fill_nap_mask();
  EXCHANGE_LIST_OF_VERTEX points;
  points.resize_exchange_list_of_vertex(5);
  const std::vector<std::array<double, 2>> xy{{1.5, 0.5}, {2.5, 0.5}, {0.5, 0.2}, {-0.5, 0.5},
                                              {1.2, 1.5}};
  for (int32_t k = 1; k <= 5; ++k) {
    points.vertices(k).set_vertex(xy[static_cast<size_t>(k - 1)][0],
                                  xy[static_cast<size_t>(k - 1)][1]);
  }
  const auto kept = mesh.keep_exchange_points_in_mask(points, 0);
  ASSERT_EQ(kept->vertex_count, 2);
  EXPECT_EQ(kept->vertices(1).x, 1.5);
  EXPECT_EQ(kept->vertices(2).y, 0.2);
  // Translated points: the same ones once moved by the translation.
  for (int32_t k = 1; k <= 5; ++k) {
    points.vertices(k).x += 100.0;
    points.vertices(k).y += 200.0;
  }
  EXPECT_EQ(mesh.keep_exchange_points_in_mask(points, 1)->vertex_count, 2);
  EXPECT_EQ(mesh.keep_exchange_points_in_mask(points, 0)->vertex_count, 0);
  EXCHANGE_LIST_OF_VERTEX none;
  EXPECT_EQ(mesh.keep_exchange_points_in_mask(none, 0)->vertex_count, 0);
}

TEST(RegularMesh, BoxMaskCodesAndCounts) {
  HEADER_NOLT_ARRAY h;
  h.nbx = h.nby = h.nbz = 3;
  h.dx = h.dy = h.dz = 1.0;
  struct Case {
    const char* name;
    float fill;
    float centre;
    int8_t centre_mask;
    int8_t centre_code;
    int32_t active;
    int32_t inner;
  };
  for (const Case c : {Case{"centre only", 0.0f, 0.4f, 1, 63, 1, 0},
                       Case{"all active", 1.0f, -2.7f, -2, 0, 27, 1}}) {
    SCOPED_TRACE(c.name);
    NOLT_REAL_3D box;
    box.init_from_header_real_3d(h);
    std::fill(box.values.begin(), box.values.end(), c.fill);
    box.values(2, 2, 2) = c.centre;
    Mesh3 mesh;
    mesh.set_mesh_from_header(h);
    mesh.fill_nap_from_array_3d(box);
    EXPECT_EQ(mesh.MESH_3D::nap(2, 2, 2), c.centre_mask);
    EXPECT_EQ(mesh.MESH_3D::border_codes(2, 2, 2), c.centre_code);
    EXPECT_EQ(mesh.active_cell_count, c.active);
    EXPECT_EQ(mesh.node_count, c.active);
    EXPECT_EQ(mesh.interior_cell_count, c.inner);
    // Filling again releases the old mask and counts its cells once.
    mesh.fill_nap_from_array_3d(box);
    EXPECT_EQ(mesh.active_cell_count, c.active);
    EXPECT_EQ(mesh.interior_cell_count, c.inner);
    // Another array type: released, nothing active, every count 0.
    NOLT_REAL_2D flat;
    mesh.fill_nap_from_array_3d(flat);
    EXPECT_EQ(mesh.active_cell_count, 0);
    EXPECT_EQ(mesh.node_count, 0);
    EXPECT_EQ(mesh.interior_cell_count, 0);
    EXPECT_EQ(mesh.MESH_3D::nap(2, 2, 2), 0);
  }
}

}  // namespace
}  // namespace nolt
