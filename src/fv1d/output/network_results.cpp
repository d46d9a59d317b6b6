// The files a network writes: its result set "network1" with the bed levels ".RB", the
// initial-condition files of a follow-up simulation and its ".cl" file, and its state records.
#include <cstdio>
#include <string>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "fv1d/network/mesh_1d_fv.hpp"
#include "fv2d/conditions/border_lookup.hpp"

namespace nolt {

namespace {

void write_network_file(const std::string& name, const std::string& contents) {
  if (!write_whole_file(name, contents)) stop("Error writing file: " + name);
}

// A free-format line: the integers right-aligned in 12 characters, then the reals.
std::string free_format_line(std::initializer_list<int32_t> integers,
                             std::initializer_list<double> reals) {
  std::string line;
  for (int32_t v : integers) line += format_integer(v, 12);
  for (double v : reals) line += list_directed_double(v);
  line += '\n';
  return line;
}

}  // namespace

void MESH_1D_FV::create_network_result_files_1d() {
  // The whole name: an output directory deep in a study tree still receives its files.
  const std::string base = join_path(output_directory, "network1");
  results.init_results_1d(base, node_count);
  results.create_result_files_1d();
  Array2<float> table(node_count, 3);
  Array1<float> column(node_count);
  for (int32_t c = 1; c <= 3; ++c) {
    get_node_values_by_kind_1d(column, 0, static_cast<int8_t>(5 + c));
    for (int32_t i = 1; i <= node_count; ++i) table(i, c) = column(i);
  }
  results.write_header_1d(table);
  get_node_values_by_kind_1d(column, 1, 1);
  write_network_file(concatenate_texts(base, ".RB"),
                     std::string(reinterpret_cast<const char*>(column.data()),
                                 4 * static_cast<size_t>(node_count)));
}

void MESH_1D_FV::write_step_results_1d_fv() {
  results.append_header_1d(iteration, current_time);
  Array1<float> column(node_count);
  const auto fill = [&](int32_t c, int32_t index, int8_t kind) {
    get_node_values_by_kind_1d(column, index, kind);
    for (int32_t i = 1; i <= node_count && i <= results.values.size(1); ++i)
      results.values(i, c) = column(i);
  };
  fill(1, 2, 1);
  fill(3, 3, 1);
  fill(2, 2, 5);
  fill(4, 1, 11);
  results.write_time_step_1d();
}

void MESH_1D_FV::write_initial_conditions_1d() {
  const std::string stem(trim_trailing_blanks(output_path));
  const char* extensions[4] = {".aini", ".hini", ".zini", ".qini"};
  for (int32_t f = 0; f < 4; ++f) {
    std::string contents = free_format_line({node_count}, {});
    for (int32_t k = 1; k <= node_count; ++k) {
      const NODE_1D_FV& node = *nodes(k);
      double value = 0.0;
      if (f == 0) value = node.unknowns(2).start_value;
      if (f == 1) value = *node.section_values(2);
      if (f == 2) value = *node.section_values(2) + node.unknowns(1).start_value;
      if (f == 3) value = node.unknowns(3).start_value;
      contents += free_format_line(
          {node.skeleton_zone, node.skeleton_vector, node.skeleton_position}, {value});
    }
    write_network_file(stem + extensions[f], contents);
  }
}

void MESH_1D_FV::write_boundary_conditions_file_1d() {
  // The count heads the lines that follow it: the count of the file last read may name
  // conditions that left no line (two on one end, a junction, a kind no end takes), and the
  // reader would stop at the end of the file looking for them.
  int32_t lines = 0;
  std::string contents;
  for (int32_t i = 1; i <= skeleton.zones.count; ++i) {
    const ZONE& zone = skeleton.zones.zone(i);
    for (int32_t j = 1; j <= zone.vectors.count; ++j) {
      const VECTOR* v = zone.vectors.items(j);
      if (v == nullptr || !v->used || v->first_segment == nullptr) continue;
      for (const int32_t end : {1, -1}) {
        const SEGMENT_PTR* record = end == 1 ? v->first_segment : v->last_segment;
        const BORDER_FV_1D* b = border_at_vertex(*record->vertex);
        if (b == nullptr) continue;
        const auto value = [b](int64_t k) {
          return k <= b->extra_values.size() ? b->extra_values(k) : 0.0;
        };
        switch (b->control_code) {
          case 1:
          case 2:
          case 4:
          case 11:
          case 21:
            contents += free_format_line({i, j, end, b->control_code}, {value(1)});
            break;
          case 3:
          case 31:
            contents += free_format_line({i, j, end, 3}, {value(2)});
            break;
          case 5:
          case 99:
          case 127:
            contents += free_format_line({i, j, end, b->control_code}, {0.0});
            break;
          case 8:
            // As the reader takes it: the controller's identifier as the value.
            contents +=
                free_format_line({i, j, end, 8}, {static_cast<double>(b->controller.identifier)});
            break;
          case 51: {
            // As the reader takes it: the rating coefficients on the next line.
            contents += free_format_line({i, j, end, 51}, {0.0});
            std::string coefficients;
            for (double c : b->rating_coefficients) coefficients += list_directed_double(c);
            contents += coefficients + '\n';
            break;
          }
          default:
            continue;  // a kind no end takes leaves no line
        }
        ++lines;
      }
    }
  }
  write_network_file(std::string(trim_trailing_blanks(output_path)) + ".cl",
                     free_format_line({lines}, {}) + contents);
}

void MESH_1D_FV::write_network_state_binary_1d(int32_t unit) {
  std::FILE* file = state_record_file(unit);
  write_unformatted_record(
      file, UnformattedRecord().add(border_value_count).add(node_data_count).add(node_rate_count));
  write_unformatted_record(file, UnformattedRecord()
                                     .add(border_work_count)
                                     .add(border_extra_count)
                                     .add(border_base_value_count)
                                     .add(section_value_count));
  write_unformatted_record(
      file,
      UnformattedRecord().add(node_source_count).add(border_table_count).add(node_unknown_count));
  write_unformatted_record(file,
                           UnformattedRecord().add(static_cast<int32_t>(rk_coefficients.size())));
  for (double c : rk_coefficients) write_unformatted_record(file, UnformattedRecord().add(c));
  write_unformatted_record(file, UnformattedRecord().add(computed_nodes.count));
  for (int32_t i = 1; i <= computed_nodes.count; ++i)
    computed_nodes.at(i).write_node_state_binary_1d(unit);
  write_unformatted_record(file, UnformattedRecord().add(computed_borders.count));
  for (int32_t i = 1; i <= computed_borders.count; ++i)
    computed_borders.at(i).write_border_state_binary_1d(unit);
}

}  // namespace nolt
