// The site check's pauses and the specific-node map read back by ogrinfo.

#include "network_studies/client_shapefiles/site_chambers.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "network_studies/client_shapefiles/client_shapefiles_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NODE_AT;

BRINDEL_NETWORK_CONFIGURATION sites() {
  BRINDEL_NETWORK_CONFIGURATION c;
  c.further_site_names = {"Site3", "Site5", "Site7", "Site8", "Site9"};
  return c;
}

size_t count(const std::string& text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A network of junctions bearing the names, each at (k, 2k, k / 2).
void named_network(NETWORK_BERNOULLI& net, const std::vector<std::string>& names) {
  std::vector<NODE_AT> junctions;
  for (size_t k = 0; k < names.size(); ++k) {
    junctions.push_back({names[k], double(k), 2.0 * double(k), 0.5 * double(k)});
  }
  test::build_located_network(net, {}, {}, junctions);
}

void give_exchange_names(CHAMBER& c, const std::vector<std::string>& names) {
  c.exchange_names = Array1<std::string>(int64_t(names.size()));
  for (size_t k = 0; k < names.size(); ++k) c.exchange_names(int64_t(k) + 1) = names[k];
  c.exchange_name_count = int32_t(names.size());
}

TEST(ClientSpecificNodes, SiteCheckPausesOncePerMissingSiteAfterAFirstPause) {
  const std::vector<std::string> all{"Vossdal", "Orlhain", "Brindel", "Site7", "Site9", "Site8"};
  struct CASE {
    std::vector<std::string> chambers;
    size_t pauses;
  };
  const std::vector<CASE> cases = {
      {all, 0},
      {{"J1", "Vossdal", "Orlhain", "Brindel", "Site7"}, 3},  // Site9 and Site8 missing
      {{"Vossdal", "Orlhain", "Brindel", "Site7", "Site9", "Other"}, 2},
      {{"A", "B"}, 7},
      {{}, 7},
      {{"Site7 ", "Vossdal", "Orlhain", "Brindel", "Site9", "Site8", "Orlhain"}, 0},
  };
  for (const CASE& c : cases) {
    NETWORK_BERNOULLI net;
    named_network(net, c.chambers);
    ConsoleCapture console;
    check_client_site_chambers(net, true, sites());
    EXPECT_EQ(count(console.text(), site_check_pause_prompt), c.pauses) << console.text();
  }
}

TEST(ClientSpecificNodes, PausesDoNotBlockAtTheEndOfInput) {
  NETWORK_BERNOULLI net;
  named_network(net, {"Vossdal", "Orlhain", "Brindel", "Site7"});
  std::istringstream empty;
  std::streambuf* kept = std::cin.rdbuf(empty.rdbuf());
  const bool pauses = pause_enabled();
  set_pause_enabled(true);
  ConsoleCapture console;
  check_client_site_chambers(net, false, sites());
  set_pause_enabled(pauses);
  std::cin.rdbuf(kept);
  EXPECT_EQ(count(console.text(), site_check_pause_prompt), 3u);
}

// The codes as ogrinfo reads them from the map, in chamber order.
std::vector<std::string> map_codes(size_t* fields) {
  std::string out;
  EXPECT_EQ(run_command_capture("ogrinfo", {"-ro", "-al", "./Specific_Nodes_Brindel.shp"}, out), 0);
  std::vector<std::string> codes;
  std::istringstream in(out);
  std::string line;
  *fields = 0;
  while (std::getline(in, line)) {
    if (line.rfind("  TypeNode (", 0) == 0) codes.push_back(line.substr(line.find("= ") + 2));
    if (line.find(" (String) = ") != std::string::npos ||
        line.find(" (Integer) = ") != std::string::npos)
      ++*fields;
  }
  return codes;
}

TEST(ClientSpecificNodes, MapCodesTheSitesAndTheMeasuredPatterns) {
  if (!program_available("ogrinfo")) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  NETWORK_BERNOULLI net;
  // All nine names; "Vossdal" twice and "Site9" left out still meet the names nine times.
  named_network(net, {"Orlhain", "Brindel", "Site3", "Ostmere", "Site5", "Vossdal", "Site7",
                      "Site8", "Vossdal", "J1", "J2", "J3", "J4", "brindel"});
  give_exchange_names(net.chamber(2), {"Messung3"});              // a site wins
  give_exchange_names(net.chamber(10), {"Messung3", "Messung"});  // the last pattern wins
  give_exchange_names(net.chamber(11), {"Messung2   ", "X"});
  give_exchange_names(net.chamber(12), {"Residential buildings_1", "Messung4"});
  {
    ConsoleCapture console;
    export_specific_nodes(net, sites());
    EXPECT_EQ(console.text().find(specific_nodes_problem), std::string::npos) << console.text();
  }
  size_t fields = 0;
  const std::vector<std::string> expected{"1", "1", "4", "4", "4", "3", "2",
                                          "2", "3", "5", "6", "0", "0", "0"};
  EXPECT_EQ(map_codes(&fields), expected);
  EXPECT_EQ(fields, expected.size()) << "one value per point";
  std::string out;
  ASSERT_EQ(run_command_capture("ogrinfo", {"-ro", "-al", "./Specific_Nodes_Brindel.shp"}, out), 0);
  EXPECT_NE(out.find("POINT ZM (13 26 6.5 0)"), std::string::npos) << out;
}

TEST(ClientSpecificNodes, AMissingNameIsReportedAndTheMapStillWritten) {
  if (!program_available("ogrinfo")) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  for (const std::vector<std::string>& names :
       {std::vector<std::string>{"Orlhain", "Brindel", "J"}, std::vector<std::string>{}}) {
    NETWORK_BERNOULLI net;
    named_network(net, names);
    ConsoleCapture console;
    export_specific_nodes(net, sites());
    EXPECT_EQ(count(console.text(), specific_nodes_problem), 1u) << console.text();
    size_t fields = 0;
    EXPECT_EQ(map_codes(&fields).size(), names.size());
  }
}

TEST(ClientSpecificNodes, SitesNotGivenMatchNoUnnamedChamber) {
  if (!program_available("ogrinfo")) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  // Without the further site names, a chamber without a name is no site: the check still
  // misses three sites, and the map gives the chamber one value, code 0.
  NETWORK_BERNOULLI net;
  named_network(net, {"Vossdal", "Orlhain", "Brindel", "  "});
  {
    ConsoleCapture console;
    check_client_site_chambers(net, true, BRINDEL_NETWORK_CONFIGURATION{});
    EXPECT_EQ(count(console.text(), site_check_pause_prompt), 4u) << console.text();
  }
  {
    ConsoleCapture console;
    export_specific_nodes(net, BRINDEL_NETWORK_CONFIGURATION{});
    EXPECT_EQ(count(console.text(), specific_nodes_problem), 1u) << console.text();
  }
  size_t fields = 0;
  EXPECT_EQ(map_codes(&fields), (std::vector<std::string>{"3", "1", "1", "0"}));
  EXPECT_EQ(fields, 4u) << "one value per point";
}

}  // namespace
}  // namespace nolt
