#include "network_studies/common/study_files.hpp"

#include "core/text/text.hpp"

namespace nolt {

std::string compose_result_file_name(std::string_view folder,
                                     const std::vector<std::string>& pieces,
                                     std::string_view separator,
                                     std::optional<std::string_view> extension) {
  const std::string sep = clean_text(separator);
  std::string name = clean_text(folder);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0 && sep != "X") name += sep;
    name += clean_text(pieces[i]);
  }
  name += extension ? clean_text(*extension) : std::string(".txt");
  return name;
}

void configure_network_solver_options(IPOPT_PROBLEM& problem, std::string_view linear_solver) {
  problem.dual_inf_tol = 1e-7;
  problem.constr_viol_tol = 1e-7;
  problem.tol = 1e-7;
  problem.acceptable_tol = 1e-6;
  problem.acceptable_iter = 8;
  problem.print_report = false;
  problem.linear_solver = std::string(trim_trailing_blanks(linear_solver));
  problem.print_level = 0;
}

}  // namespace nolt
