#include <gtest/gtest.h>

#include <string>

#include "network_studies/common/network_types.hpp"
#include "network_studies/common/study_files.hpp"

namespace nolt {
namespace {

TEST(NetworkStudyFiles, ResultFileNamesJoinCleanedPiecesWithTheSeparator) {
  struct CASE {
    std::string folder;
    std::vector<std::string> pieces;
    std::string separator;
    std::optional<std::string_view> extension;
    std::string expected;
  };
  const CASE cases[] = {
      {"out\\", {"Comparison_Networks", "5", "4"}, "_", std::nullopt,
       "out\\Comparison_Networks_5_4.txt"},
      {"  'out/'  ", {" A ", "\"B\""}, "X", std::string_view(".dat"), "out/AB.dat"},
      {"", {"only"}, "-", std::nullopt, "only.txt"},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(compose_result_file_name(c.folder, c.pieces, c.separator, c.extension), c.expected);
  }
}

TEST(NetworkStudyFiles, NetworkTypeTableLeavesUnknownCodesUnchanged) {
  std::string name = "kept";
  for (const int32_t code : {0, -1, 4, 1000}) {
    get_network_folder_name(name, code);
    EXPECT_EQ(name, "kept") << code;
  }
  get_network_folder_name(name, 6);
  EXPECT_EQ(name, "DischEucl_Option_Steady");
  get_network_folder_name(name, 9);
  EXPECT_EQ(name, "Brindel_Original2");
}

TEST(NetworkStudyFiles, SolverOptionsOfTheStudies) {
  IPOPT_PROBLEM p;
  configure_network_solver_options(p, "ma57   ");
  EXPECT_EQ(p.linear_solver, "ma57");
  EXPECT_EQ(p.tol, 1e-7);
  EXPECT_EQ(p.dual_inf_tol, 1e-7);
  EXPECT_EQ(p.constr_viol_tol, 1e-7);
  EXPECT_EQ(p.acceptable_tol, 1e-6);
  EXPECT_EQ(p.acceptable_iter, 8);
  EXPECT_EQ(p.print_level, 0);
  EXPECT_FALSE(p.print_report);
}

}  // namespace
}  // namespace nolt
