#include "network/import/import_options.hpp"

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/input/line_splitter.hpp"

namespace nolt {
namespace {

// The node export keeps one bound per client class: a count far beyond any class a chamber can
// reach would only fail to allocate them.
constexpr int32_t maximum_node_class_groups = 10000;

[[noreturn]] void refuse_import_option(DYNAMIC_LIST_OF_GROUP& parameters, std::string_view key,
                                       const std::string& wanted) {
  const int32_t g = parameters.find_group(active_options_group);
  const std::string file = g >= 1 && !parameters.groups(g).source_file.empty()
                               ? parameters.groups(g).source_file
                               : std::string("of the import");
  stop("The options file " + file + " holds for \"" + std::string(key) + "\" of the group \"" +
       std::string(active_options_group) + "\" " + wanted + " : " +
       std::string(trim_blanks(parameters.get_text_value(key, active_options_group))));
}

}  // namespace

void read_import_options(DYNAMIC_LIST_OF_GROUP& parameters, IMPORT_OPTIONS& options) {
  options = IMPORT_OPTIONS{};
  const std::string_view g = active_options_group;
  const auto& k = import_option_keys;
  const auto text = [&](size_t i, std::string& value) {
    parameters.get_text_parameter(k[i], g, value);
    value = std::string(trim_trailing_blanks(value));
  };
  parameters.get_integer_parameter(k[0], g, options.client_information);
  parameters.get_integer_parameter(k[1], g, options.merge_like_elements);
  parameters.get_integer_parameter(k[2], g, options.diameter_simplification);
  text(3, options.client_count_file);
  parameters.get_integer_parameter(k[4], g, options.import_attributes);
  text(5, options.merged_export_name);
  parameters.get_integer_parameter(k[6], g, options.create_optimisation_problem);
  parameters.get_integer_parameter(k[7], g, options.pattern_columns[0]);
  parameters.get_integer_parameter(k[8], g, options.pattern_columns[1]);
  parameters.get_integer_parameter(k[9], g, options.artificial_pumps);
  parameters.get_integer_parameter(k[10], g, options.direct_simplified_export);
  parameters.get_integer_parameter(k[11], g, options.simplification_technique);
  parameters.get_integer_parameter(k[12], g, options.meter_redistribution);
  parameters.get_integer_parameter(k[13], g, options.imposed_time_steps);
  parameters.get_integer_parameter(k[14], g, options.discharge_file_mode);
  parameters.get_integer_parameter(k[15], g, options.node_class_groups);
  if (options.node_class_groups > maximum_node_class_groups) {
    refuse_import_option(
        parameters, k[15],
        "more than " + integer_to_text(maximum_node_class_groups) + " client classes");
  }
  parameters.get_integer_parameter(k[16], g, options.real_length_method);
  if (options.real_length_method > 0) options.simplification_technique = 2;
  parameters.get_integer_parameter(k[17], g, options.demand_loop_option);
  parameters.get_integer_parameter(k[18], g, options.loop_problem_export);
  parameters.get_integer_parameter(k[19], g, options.loop_water_source);
  text(20, options.special_pipe);
  text(21, options.special_node);
  parameters.get_integer_parameter(k[22], g, options.demand_preprocessing);
  parameters.get_integer_parameter(k[23], g, options.minimum_simplification_level);
  parameters.get_integer_parameter(k[24], g, options.special_preprocess_index);
}

void collect_element_names(DYNAMIC_LIST_OF_CHARACTER& names, std::string_view file_name) {
  init_name_table(names);
  append_file_lines(names, file_name);
}

}  // namespace nolt
