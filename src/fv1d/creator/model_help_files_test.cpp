#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/text/text.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::read_file;

std::string fixture(const std::string& name) {
  return read_file(std::filesystem::path(NOLT_HELP_FIXTURES) / name);
}

TEST(ModelHelpFiles, EveryInputHelpMatchesItsFixture) {
  const std::filesystem::path folder = test::temp_dir() / "help";
  std::filesystem::create_directories(folder);
  const std::string base = (folder / "case").string();
  const std::pair<const char*, const char*> expected[] = {
      {"", "general.help"},       {".vecz", "vecz.help"},     {".cl", "cl.help"},
      {".ptv", "ptv.help"},       {".inf", "ptv.help"},       {".gtv", "gtv.help"},
      {".infil", "infil.help"},   {".hini", "values.help"},   {".qini", "values.help"},
      {".zini", "values.help"},   {".aini", "values.help"},   {".rough", "values.help"},
      {".lengths", "values.help"}, {".top", "values.help"},   {".width", "values.help"},
      {".diam", "values.help"},   {".cvg", "cvg.help"},       {".param", "param.help"}};
  NETWORK_1D_FV_PW network;
  ConsoleCapture quiet;
  for (const auto& [extension, name] : expected) {
    SCOPED_TRACE(extension);
    // The creator hands 8-character fields.
    network.write_model_help_file_1d(base, fit_text(extension, 8));
    EXPECT_EQ(read_file(base + extension + ".help"), fixture(name));
  }
  // Written twice: overwritten, not appended.
  network.write_model_help_file_1d(base, ".cl");
  EXPECT_EQ(read_file(base + ".cl.help"), fixture("cl.help"));
}

TEST(ModelHelpFiles, ParamAlsoWritesTheDefaultsAndUnknownExtensionsGiveEmptyFiles) {
  const std::filesystem::path folder = test::temp_dir() / "param";
  std::filesystem::create_directories(folder);
  const std::string base = (folder / "case").string();
  NETWORK_1D_FV_PW network;
  network.max_iteration = 77;
  ConsoleCapture quiet;
  network.write_model_help_file_1d(base, ".param  ");
  EXPECT_EQ(network.simulation_path, base);
  EXPECT_EQ(network.max_iteration, 10);  // back to its default
  const std::string defaults = read_file(base + ".param.default");
  EXPECT_NE(defaults.find("Maximum iteration"), std::string::npos);
  EXPECT_NE(defaults.find("Courant Number"), std::string::npos);
  for (const char* e : {".CL", ".banks"}) {
    network.write_model_help_file_1d(base, e);
    EXPECT_TRUE(std::filesystem::exists(base + e + ".help")) << e;
    EXPECT_EQ(std::filesystem::file_size(base + e + ".help"), 0u) << e;
  }
}

}  // namespace
}  // namespace nolt
