#include "network_studies/synthetic_tests/big_network_parameters.hpp"

namespace nolt {
namespace {
constexpr std::string_view general = "General";
}

BIG_NETWORK_TEST_PARAMETERS read_big_network_test_parameters(DYNAMIC_LIST_OF_GROUP& p) {
  BIG_NETWORK_TEST_PARAMETERS s;
  p.get_double_parameter("Moment order verification", general, s.moment_order);
  p.get_integer_parameter("Specific simulation to extract", general, s.specific_simulation);
  p.get_integer_parameter("Export special chambers", general, s.export_special_chambers);
  p.get_integer_parameter("Unique pattern redistributed by node", general,
                          s.unique_pattern_by_node);
  p.get_integer_parameter("Simplif_ clients in original network", general, s.simplified_clients);
  p.get_integer_parameter("Eval. comparison network", general, s.evaluate_comparison);
  p.get_text_parameter("Used linear solver", general, s.linear_solver);
  p.get_integer_parameter("New Raphson methodology", general, s.newton_raphson);
  p.get_integer_parameter("Multiple threads option", general, s.multiple_threads);
  p.get_integer_parameter("Save results altered networks", general, s.save_altered_results);
  p.get_integer_parameter("Saved simulation?", general, s.saved_simulation);
  p.get_integer_parameter("Gap between each saved simulation ", general, s.saved_simulation_gap);
  p.get_text_parameter("Export directory for results", general, s.export_directory);
  p.get_integer_parameter("Append result files", general, s.append_result_files);
  p.get_integer_parameter("Number of first simulation", general, s.first_simulation);
  p.get_integer_parameter("Direct save on memory", general, s.direct_save_on_memory);
  p.get_integer_parameter("Txt or bin file to save results", general, s.text_or_binary);
  p.get_integer_parameter("Extract Option", general, s.extract_option);
  p.get_integer_parameter("Special Variable Position", general, s.special_variable_position);
  p.get_integer_parameter("Strategy to export results", general, s.export_strategy);
  p.get_text_parameter("Special network export for alter network", general,
                       s.special_export_folder);
  p.get_text_parameter("Special name of chamber to verify implementation", general,
                       s.verified_chamber_name);
  s.special_export = s.export_special_chambers == 1;
  return s;
}

void read_day_evaluation_parameter(DYNAMIC_LIST_OF_GROUP& p, BIG_NETWORK_TEST_PARAMETERS& s) {
  p.get_logical_parameter("Evaluation with hours or days (0 or 1) for comparison study", general,
                          s.day_evaluation);
}

}  // namespace nolt
