// The block's operation of the control sections of stored results (src/fv2d/output), and
// the table written from it by a block made for the call.
#include "fv2d/block/section_tables.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "fv2d/conditions/border_lookup.hpp"
#include "fv2d/convergence/convergence_borders.hpp"
#include "fv2d/output/stored_sections.hpp"

namespace nolt {

namespace {

// The model's own mesh with its cut cells, for the lengths of its borders. The block that
// holds the sections keeps their cells and borders in its storage, so the mesh is a block of
// its own, kept alive by the lookup handed back. Its mesher cuts the sides by the
// "cutcell.vec" of its folder: cutting them again would shorten them twice.
CUT_CELL_BORDER_LENGTH build_cut_cell_mesh(const HEADER_NOLT_ARRAY& grid,
                                           const std::string& simulation,
                                           const std::string& folder) {
  auto mesh = std::make_shared<BLOCKS_2D_FV_PW>();
  BLOCKS_2D_FV_PW& m = *mesh;
  m.set_mesh_from_header(grid);
  m.directory = folder;
  m.simulation_path = simulation;
  m.model_code = 27;
  m.simulation_type = 27;
  m.impose_model_parameters();
  m.read_simulation_parameters();
  m.read_nap_mask(simulation + ".nap");
  m.mesher_2D_FV();
  // The open length of a side: none where no water crosses it, a cut side closed (below the
  // minimum conveyance porosity, across a thin obstacle) or a side beside a cell that holds no
  // water (wholly outside the domain or under an obstacle; its sides away from the outline keep
  // the grid's length). A small cell merged away keeps its open area and its sides.
  const auto length_of = [](const BORDER_FV_2D& border) {
    const BORDER_VALUES_2D& b = border_values(border);
    if (b.type_code == 14 || b.type_code == 15) return 0.0;
    for (const NODE_2D_FV* node : {border.first_node(), border.second_node()}) {
      const auto* cell = static_cast<const NODE_2D_PURE_WATER*>(node);
      if (cell != nullptr && !cell->used && !(cell->open_area() > 0.0)) return 0.0;
    }
    const double* length = b.length();
    return length != nullptr ? *length : 0.0;
  };
  return [mesh, length_of](const VERTEX& a, const VERTEX& b) -> std::optional<double> {
    BORDER_FV_2D* border = find_border_on_segment_2d_fv(*mesh, a, b);
    if (border == nullptr) return std::nullopt;
    if (MULTIPLE_BORDER_2D_FV* multiple = is_multiple_border(border)) {
      double length = 0.0;
      for (int32_t k = 1; k <= multiple->component_count; ++k)
        length += length_of(*multiple->components(k));
      return length;
    }
    return length_of(*border);
  };
}

}  // namespace

void BLOCKS_2D_FV_PW::build_convergence_borders_from_results(
    std::unique_ptr<CONVERGENCE_BORDERS_2D>& result, std::string_view simulation_name,
    std::string_view vector_file, std::optional<int32_t> given_option,
    std::string_view cutcell_folder) {
  const STORED_SECTIONS_OPERATIONS_2D table{
      [this] { impose_model_parameters(); }, [this] { prepare_step_lists_2d_fv(); },
      [this](int32_t nodes, int32_t borders) { reserve_block_storage(nodes, borders); },
      build_cut_cell_mesh};
  nolt::build_convergence_borders_from_results(*this, result, simulation_name, vector_file,
                                               given_option, cutcell_folder, table);
}

std::unique_ptr<CONVERGENCE_BORDERS_2D> BLOCKS_2D_FV_PW::init_blocks_from_files(
    std::string_view simulation_path, std::string_view sections_file, std::optional<int32_t> mode,
    std::string_view cutcell_folder) {
  std::unique_ptr<CONVERGENCE_BORDERS_2D> sections;
  build_convergence_borders_from_results(sections, simulation_path, sections_file, mode,
                                         cutcell_folder);
  return sections;
}

void write_convergence_borders_table(std::string_view simulation_name, std::string_view vector_file,
                                     int32_t option, std::string_view output_file,
                                     std::string_view cutcell_folder) {
  BLOCKS_2D_FV_PW model;
  std::unique_ptr<CONVERGENCE_BORDERS_2D> sections =
      model.init_blocks_from_files(simulation_name, vector_file, option, cutcell_folder);
  sections->write_convergence_borders_2d(output_file, true);
  sections.reset();
  model.finalize_blocks_2d_fv();
}

void write_convergence_borders_from_file(std::string_view control_file) {
  std::string simulation, vectors, output, cutcell, label;
  int32_t option = 0;
  {
    ListRecordFile file(trim_trailing_blanks(control_file));
    file.read({&label}, "line 1: a label");
    file.read({&simulation}, "line 2: the simulation name");
    file.read({&label}, "line 3: a label");
    file.read({&option}, "line 4: the option");
    file.read({&label}, "line 5: a label");
    file.read({&vectors}, "line 6: the vector file");
    file.read({&label}, "line 7: a label");
    file.read({&output}, "line 8: the output file");
    if (option == 2) {
      file.read({&label}, "line 9: a label");
      file.read({&cutcell}, "line 10: the cut-cell folder");
    }
  }
  // The paths whole: a folder deep in a study tree keeps its files.
  const auto whole = [](const std::string& s) { return std::string(trim_trailing_blanks(s)); };
  write_convergence_borders_table(whole(simulation), whole(vectors), option, whole(output),
                                  whole(cutcell));
}

}  // namespace nolt
