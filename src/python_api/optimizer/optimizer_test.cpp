// The optimiser's life cycle and files: the default companion files, the English and French
// templates, the reader's keys, paths and stops, the case launchers and reference blocks, and
// the release.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "python_api/optimizer/optimizer.hpp"
#include "python_api/optimizer/optimizer_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

const fs::path answers = fs::path(NOLT_OPTIMIZER_ANSWERS) / "answers";

TEST(OptimiserFiles, TemplatesAreWrittenByteForByte) {
  ConsoleCapture console;
  OPTIMIZER optimizer;
  const std::string base = (test::temp_dir() / "optimizer.param").string();
  optimizer.write_default_optimizer_parameters(base);
  EXPECT_EQ(test::read_file(base + ".default"), test::read_file(answers / "optimizer_english.param.default"));
  optimizer.write_optimizer_readme(base);
  EXPECT_EQ(test::read_file(base + ".default"), test::read_file(answers / "optimizer_french.param.default"));
}

// Without its parameter file an optimiser writes its default companion files and keeps no
// case; its release deletes no launcher.
TEST(OptimiserFiles, WithoutAParameterFileOnlyTheDefaultsAreWritten) {
  VariantScope dll(LibraryVariant::nolt_dll);
  ConsoleCapture console;
  {
    OPTIMIZER optimizer;
    optimizer.directory = test::temp_dir().string();
    optimizer.init_optimizer((test::temp_dir() / "missing.param").string());
    EXPECT_EQ(optimizer.nb_cases, 0);
    EXPECT_EQ(optimizer.launchers.size(), 0);
  }
  for (const char* name : {"compare.how.param.default", "launcher.param.default",
                           "missing.param.default"}) {
    EXPECT_TRUE(fs::exists(test::temp_dir() / name)) << name;
  }
  EXPECT_FALSE(fs::exists(test::temp_dir() / "time.count"));
  // The temporary launcher of the default launcher file, then the optimiser.
  EXPECT_EQ(console.text(),
            " Destructing the launcher object ...\n Destructing the optimizer object ...\n");
}

// Two cases: their directories joined to the optimiser's, their launchers initialised, their
// reference blocks in case order, the factor codes by their low byte, the report file empty.
TEST(OptimiserFiles, ParameterFileCasesAndReferenceBlocks) {
  VariantScope dll(LibraryVariant::nolt_dll);
  ConsoleCapture console;
  test::OptimizerFolder folder;
  folder.write({{1.0, {1.0, 2.0, 3.0}}, {3.0, {4.0, 5.0, 6.0, 7.0}}}, {1, 258});
  auto optimizer = folder.initialise();
  ASSERT_EQ(optimizer->nb_cases, 2);
  EXPECT_EQ(optimizer->case_weights(2), 3.0);
  EXPECT_EQ(fs::path(optimizer->case_directories(1)), fs::absolute(folder.root / "case1"));
  EXPECT_EQ(optimizer->nb_parameters(), 2);
  EXPECT_EQ(optimizer->launchers(2)->parameter_zones.nb_zones, 2);
  EXPECT_EQ(optimizer->comparison_data(1).nb_rows, 3);
  EXPECT_EQ(optimizer->comparison_data(2).nb_rows, 4);
  EXPECT_EQ(optimizer->comparison_data(2).values(4, 2), 7.0);
  ASSERT_EQ(optimizer->nb_comparison_factors, 2);
  EXPECT_EQ(optimizer->factor_codes(2), 2);  // 258: its low byte
  EXPECT_EQ(optimizer->tuning_method, 1);
  EXPECT_EQ(optimizer->comparison_method.nb_comparisons, 1);
  EXPECT_EQ(fs::path(optimizer->generic_name).filename(), "result");
  EXPECT_TRUE(fs::exists(optimizer->generic_name + ".tmp.rpt"));
  EXPECT_EQ(test::read_file(optimizer->generic_name + ".tmp.rpt"), "");
  EXPECT_TRUE(fs::exists(folder.root / "time.count"));
  optimizer.reset();
  // The optimiser's line, then each launcher's twice: deleted, then released.
  const std::string text = console.text();
  const size_t at = text.find(" Destructing the optimizer object ...\n");
  ASSERT_NE(at, std::string::npos);
  size_t launchers = 0;
  for (size_t p = text.find("Destructing the launcher object", at); p != std::string::npos;
       p = text.find("Destructing the launcher object", p + 1)) {
    ++launchers;
  }
  EXPECT_EQ(launchers, 4u);
}

std::string param_file(const std::string& dir, const std::string& cases,
                       const std::string& predefined) {
  return " Optimizer :\ndir\t" + dir + "\nfname\tr\ntuning_method\t1\n Cases :\n" + cases +
         predefined + " Comparison factors :\nnb\t1\nwhich_factor_1\t1\n";
}

TEST(OptimiserFiles, WrongPathsAndMissingKeysStop) {
  VariantScope dll(LibraryVariant::nolt_dll);
  fs::create_directories(test::temp_dir() / "simul_1");
  test::write_file(test::temp_dir() / "param.what", "1 1\n1\n");
  const std::string ok_case = "nb\t1\npond_1\t1\ndir_1\t./simul_1\nfname_1\tlauncher.param\n";
  const std::string ok_predefined = " Predefined parameters :\nfname\t./param.what\n";
  const struct {
    const char* what;
    std::string file;
    const char* message;
  } cases[] = {
      {"a working directory that does not exist",
       param_file("./nowhere", ok_case, ok_predefined),
       "ERROR : in the definition of the working directory !"},
      {"a case directory that does not exist",
       param_file(".", "nb\t1\npond_1\t1\ndir_1\t./simul_2\nfname_1\tl\n", ok_predefined),
       "ERROR : in the definition of the launcher working directory!"},
      {"no predefined parameter group, as the English template",
       param_file(".", ok_case, ""), "ERROR : in the definition of the path for the param.what file!"},
      {"a predefined parameter file that does not exist",
       param_file(".", ok_case, " Predefined parameters :\nfname\t./other.what\n"),
       "ERROR : in the definition of the path for the param.what file!"},
      {"no fname_1", param_file(".", "nb\t1\npond_1\t1\ndir_1\t./simul_1\n", ok_predefined),
       "\"fname_1\""},
      {"a case count above the keys", param_file(".", "nb\t2\n" + ok_case.substr(5), ok_predefined),
       "\"pond_2\""},
      // Weights the objective cannot divide by, with the file, the key and the value.
      {"a weight that is not a number",
       param_file(".", "nb\t1\npond_1\tnan\ndir_1\t./simul_1\nfname_1\tl\n", ok_predefined),
       "The key \"pond_1\" of the group \"Cases\" of "},
      {"an infinite second weight",
       param_file(".", "nb\t2\npond_1\t0.5\ndir_1\t./simul_1\nfname_1\tl\npond_2\t-inf\n"
                       "dir_2\t./simul_1\nfname_2\tl\n",
                  ok_predefined),
       "The key \"pond_2\" of the group \"Cases\" of "},
      {"a weight below 0",
       param_file(".", "nb\t1\npond_1\t-2\ndir_1\t./simul_1\nfname_1\tl\n", ok_predefined),
       "o.param gives -2: a case weight is 0 or above"},
      {"no tuning method",
       " Optimizer :\ndir\t.\nfname\tr\n Cases :\n" + ok_case + ok_predefined, "\"tuning_method\""},
  };
  for (const auto& c : cases) {
    ConsoleCapture console;
    test::write_file(test::temp_dir() / "o.param", c.file);
    OPTIMIZER optimizer;
    optimizer.directory = test::temp_dir().string();
    try {
      optimizer.read_optimizer_parameters((test::temp_dir() / "o.param").string());
      ADD_FAILURE() << c.what;
    } catch (const ProcessStop& s) {
      const std::string text = console.text() + s.what();
      EXPECT_NE(text.find(c.message), std::string::npos) << c.what << "\n" << text;
    }
  }
  // A count of 0: no case, and the predefined file must still exist.
  ConsoleCapture console;
  test::write_file(test::temp_dir() / "o.param", param_file(".", "nb\t0\n", ok_predefined));
  OPTIMIZER none;
  none.directory = test::temp_dir().string();
  none.read_optimizer_parameters((test::temp_dir() / "o.param").string());
  EXPECT_EQ(none.nb_cases, 0);
  EXPECT_EQ(none.launchers.size(), 0);
  EXPECT_EQ(none.nb_comparison_factors, 1);
  // An absent case count is one case.
  test::write_file(test::temp_dir() / "o.param", param_file(".", ok_case.substr(5), ok_predefined));
  OPTIMIZER one;
  one.directory = test::temp_dir().string();
  one.read_optimizer_parameters((test::temp_dir() / "o.param").string());
  EXPECT_EQ(one.nb_cases, 1);
}

// A key written without a value is no value: an empty method, count, weight, name or factor
// code would otherwise be read as 0 (or as the empty-real mark) and run, or score, nothing.
TEST(OptimiserFiles, KeysWithoutAValueStopNamingTheirKey) {
  VariantScope dll(LibraryVariant::nolt_dll);
  fs::create_directories(test::temp_dir() / "simul_1");
  test::write_file(test::temp_dir() / "param.what", "1 1\n1\n");
  const std::string predefined = " Predefined parameters :\nfname\t./param.what\n";
  const auto file = [&](const std::string& optimizer, const std::string& cases,
                        const std::string& factors) {
    return " Optimizer :\n" + optimizer + " Cases :\n" + cases + predefined +
           " Comparison factors :\n" + factors;
  };
  const std::string optimizer = "dir\t.\nfname\tr\ntuning_method\t2\n";
  const std::string cases = "nb\t1\npond_1\t1\ndir_1\t./simul_1\nfname_1\tlauncher.param\n";
  const std::string factors = "nb\t1\nwhich_factor_1\t1\n";
  const struct {
    std::string file;
    const char* key;
    const char* group;
  } rows[] = {
      {file("dir\t.\nfname\tr\ntuning_method\t\n", cases, factors), "tuning_method", "Optimizer"},
      {file("dir\t.\nfname\t\"\"\ntuning_method\t2\n", cases, factors), "fname", "Optimizer"},
      {file(optimizer, "nb\t\npond_1\t1\ndir_1\t./simul_1\nfname_1\tl\n", factors), "nb", "Cases"},
      {file(optimizer, "nb\t1\npond_1\t\ndir_1\t./simul_1\nfname_1\tl\n", factors), "pond_1",
       "Cases"},
      {file(optimizer, "nb\t1\npond_1\t1\ndir_1\t./simul_1\nfname_1\t \n", factors), "fname_1",
       "Cases"},
      {file(optimizer, cases, "nb\t\nwhich_factor_1\t1\n"), "nb", "Comparison factors"},
      {file(optimizer, cases, "nb\t2\nwhich_factor_1\t1\nwhich_factor_2\t\n"), "which_factor_2",
       "Comparison factors"},
  };
  const std::string path = (test::temp_dir() / "o.param").string();
  for (const auto& row : rows) {
    ConsoleCapture console;
    test::write_file(path, row.file);
    OPTIMIZER o;
    o.directory = test::temp_dir().string();
    try {
      o.read_optimizer_parameters(path);
      ADD_FAILURE() << row.key << " read from\n" << row.file;
    } catch (const ProcessStop& s) {
      EXPECT_EQ(s.message(), "The key \"" + std::string(row.key) + "\" of the group \"" +
                                 row.group + "\" of " + path + " has no value")
          << row.file;
    }
  }
  // The same file with every value given is read.
  ConsoleCapture console;
  test::write_file(path, file(optimizer, cases, factors));
  OPTIMIZER o;
  o.directory = test::temp_dir().string();
  o.read_optimizer_parameters(path);
  EXPECT_EQ(o.tuning_method, 2);
  EXPECT_EQ(o.factor_codes(1), 1);
}

TEST(OptimiserFiles, AWorkingDirectoryDeeperThan255CharactersIsKeptWhole) {
  const fs::path deep =
      test::temp_dir() / "optimiser_deep" / std::string(200, 'a') / std::string(100, 'b');
  fs::create_directories(deep);
  ASSERT_GT(deep.string().size(), 255u);
  // Given whole, and reached from the folder above through a relative path.
  OPTIMIZER whole;
  whole.check_optimizer_working_directory(deep.string() + "  ", "run");
  EXPECT_EQ(whole.directory, deep.string());
  EXPECT_EQ(whole.generic_name, (deep / "run").string());
  OPTIMIZER relative;
  relative.directory = (test::temp_dir() / "optimiser_deep").string();
  relative.check_optimizer_working_directory(
      "./" + std::string(200, 'a') + "/" + std::string(100, 'b'), "run");
  EXPECT_TRUE(fs::equivalent(relative.directory, deep)) << relative.directory;
  EXPECT_TRUE(fs::equivalent(fs::path(relative.generic_name).parent_path(), deep));
}

TEST(OptimiserFiles, NewOptimiserFilesAreTheDefaultsOnly) {
  VariantScope dll(LibraryVariant::nolt_dll);
  ConsoleCapture console;
  OPTIMIZER scratch;
  scratch.directory = test::temp_dir().string();
  scratch.write_new_optimizer_files((test::temp_dir() / "optimizer.param").string());
  for (const char* name : {"compare.how.param.default", "launcher.param.default",
                           "optimizer.param.default"}) {
    EXPECT_TRUE(fs::exists(test::temp_dir() / name)) << name;
  }
  EXPECT_FALSE(fs::exists(test::temp_dir() / "optimizer.param"));
  EXPECT_FALSE(fs::exists(test::temp_dir() / "compare.txt"));
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

TEST(OptimiserFiles, PredefinedParameterSets) {
  ConsoleCapture console;
  const auto path = test::temp_dir() / "param.what";
  test::write_file(path, "2 3\n1 2\n3\n4, 5 6 rest\n");
  const PREDEFINED_PARAMETER_SETS sets = read_predefined_parameter_sets(path.string(), 3);
  EXPECT_EQ(sets.nb_sets, 2);
  EXPECT_EQ(sets.nb_params, 3);
  EXPECT_EQ(sets.values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  // More parameters than the cases' zones, and a file shorter than its count.
  EXPECT_THROW(read_predefined_parameter_sets(path.string(), 2), ProcessStop);
  test::write_file(path, "3 1\n1\n2\n");
  EXPECT_THROW(read_predefined_parameter_sets(path.string(), 1), ProcessStop);
  EXPECT_THROW(read_predefined_parameter_sets((test::temp_dir() / "none").string(), 1),
               ProcessStop);
}

}  // namespace
}  // namespace nolt
