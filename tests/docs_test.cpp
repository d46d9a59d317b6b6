// The pages of docs/ that describe the parameter files hold the keys their readers read, and
// only those, and the keys their models' default files hold: the keys are taken from the readers' sources (every call that reads a key by its
// literal name, with its group when the group is a literal or a named constant of the file)
// and from the tables of the pages (the backticked first cell of each row, under a "###"
// heading that names its groups). Each model's study page names the files its readers open
// or write (the file names and suffixes of their sources' literals) and those of its example.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/params/generic_parameters.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "network/import/import_options.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A group and a key; an empty group where the reader's group is not a literal.
using KEY = std::pair<std::string, std::string>;

// The keys a reader's source reads by name.
std::set<KEY> keys_read(const std::string& source) {
  // Named group constants: `constexpr std::string_view qdf = "Municipality QDF";`.
  static const std::regex constant(R"re(constexpr\s+std::string_view\s+(\w+)\s*=\s*"([^"]*)")re");
  std::vector<std::pair<size_t, std::pair<std::string, std::string>>> constants;
  for (std::sregex_iterator m(source.begin(), source.end(), constant), end; m != end; ++m) {
    constants.push_back({size_t(m->position(0)), {(*m)[1].str(), (*m)[2].str()}});
  }
  // The calls that read a key: the typed getters and the readers' own helpers, with the
  // object arguments before the key ("read_switch(p, ...", "read_checked_directory(m, p, ...").
  // A group that is a literal and more ("Interior point " + n) counts as computed.
  static const std::regex call(
      R"re(\b(?:get_\w+_parameter|two_state|read_switch|read_checked_directory)\s*\(\s*)re"
      R"re((?:[A-Za-z_][\w.>-]*\s*,\s*)*"([^"]+)"\s*,\s*(?:"([^"]+)"(?=\s*[,)])|([A-Za-z_][\w.>-]*)|"[^"]*"\s*\+))re");
  std::set<KEY> keys;
  for (std::sregex_iterator m(source.begin(), source.end(), call), end; m != end; ++m) {
    std::string group = (*m)[2].str();
    if (group.empty()) {
      // The latest definition of the named constant before the call, if any.
      for (const auto& [at, c] : constants) {
        if (at < size_t(m->position(0)) && c.first == (*m)[3].str()) group = c.second;
      }
    }
    keys.insert({group, (*m)[1].str()});
  }
  // The one thread setting's key, read by its own helper with the reader's group.
  static const std::regex thread_key(R"re(\bread_thread_key\s*\(\s*[A-Za-z_][\w.>-]*\s*,\s*"([^"]+)")re");
  for (std::sregex_iterator m(source.begin(), source.end(), thread_key), end; m != end; ++m) {
    keys.insert({(*m)[1].str(), "Number of threads"});
  }
  return keys;
}

// The keys of a page's tables, each with every group of its heading.
std::set<KEY> keys_documented(const std::string& page) {
  static const std::regex backticked("`([^`]+)`");
  static const std::regex row(R"re(^\| `([^`]+)` \|)re");
  std::set<KEY> keys;
  std::vector<std::string> groups;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("### ", 0) == 0) {
      groups.clear();
      for (std::sregex_iterator m(line.begin(), line.end(), backticked), end; m != end; ++m) {
        groups.push_back((*m)[1].str());
      }
    } else if (line.rfind("## ", 0) == 0 || line.rfind("# ", 0) == 0) {
      groups.clear();
    } else if (std::smatch m; !groups.empty() && std::regex_search(line, m, row)) {
      for (const std::string& g : groups) keys.insert({g, m[1].str()});
    }
  }
  return keys;
}

std::set<std::string> names(const std::set<KEY>& keys) {
  std::set<std::string> n;
  for (const KEY& k : keys) n.insert(k.second);
  return n;
}

struct DOCUMENTED_READER {
  const char* name;
  std::vector<const char*> sources;  // from the project's root
  const char* page;
  // Keys the reader builds or takes from a table of its own at run time.
  std::vector<KEY> built;
};

TEST(Docs, EveryKeyIsDocumented) {
  const std::vector<DOCUMENTED_READER> readers = {
      {"2D block", {"src/fv2d/block/parameter_reader.cpp"}, "docs/simulation_2d.md", {}},
      {"1D network", {"src/fv1d/params/network_parameters.cpp"}, "docs/river_1d.md", {}},
      {"hydrological model",
       {"src/hydrology/models/setup/distributed_initialisation.cpp",
        "src/hydrology/models/setup/basin_initialisation.cpp",
        "src/hydrology/models/distributed_model/basin_operations.cpp",
        // Characteristic_maps/Drainage_basin.param
        "src/hydrology/basin/drainage/drainage_basin.cpp",
        "src/hydrology/basin/subbasin/runoff_coefficients.cpp"},
       "docs/hydrology_main_model.md",
       // The numbered interval keys, and the folder key of each evaporation group.
       {{"Simulation intervals", "Date begin N"},
        {"Simulation intervals", "Date end N"},
        {"TKV Evap", "Filename"},
        {"ZPH Evap", "Directory"},
        {"Dist Evap", "Directory"}}},
      {"calibration",
       {"src/python_api/optimizer/optimizer_files.cpp",
        "src/python_api/optimizer/annealing_parameters.cpp",
        "src/python_api/comparison/comparison_definitions.cpp"},
       "docs/calibration.md",
       // The numbered keys of the cases, factors, comparisons and parameters.
       [] {
         std::vector<KEY> keys = {{"Cases", "pond_N"},
                                  {"Cases", "dir_N"},
                                  {"Cases", "fname_N"},
                                  {"Comparison factors", "which_factor_N"}};
         for (const char* k : {"type", "mesh", "file", "nb factors", "nb intervals", "factor N",
                               "date begin N", "date end N"}) {
           keys.push_back({"Comparison N", k});
         }
         for (const char* g : {"Lowest values", "Highest values", "Steps", "Initial parameters"}) {
           keys.push_back({g, "Parameter N"});
         }
         return keys;
       }()},
      {"network directory import",
       {"src/network/import/node_import.cpp", "src/network/import/import_checks.cpp"},
       "docs/network_directory.md",
       // The import's options, read in a loop over their table.
       [] {
         std::vector<KEY> keys;
         for (std::string_view k : import_option_keys) {
           keys.push_back({std::string(active_options_group), std::string(k)});
         }
         return keys;
       }()},
  };
  const std::string root = NOLT_SOURCE_DIR "/";
  for (const DOCUMENTED_READER& r : readers) {
    SCOPED_TRACE(r.name);
    std::set<KEY> read;
    for (const char* s : r.sources) {
      const std::set<KEY> k = keys_read(test::read_file(root + s));
      EXPECT_FALSE(k.empty()) << s << ": no key found";
      read.insert(k.begin(), k.end());
    }
    read.insert(r.built.begin(), r.built.end());
    const std::set<KEY> page = keys_documented(test::read_file(root + r.page));
    ASSERT_FALSE(page.empty()) << r.page;
    const std::set<std::string> page_names = names(page);
    for (const KEY& k : read) {
      if (k.first.empty()) {
        EXPECT_EQ(page_names.count(k.second), 1u)
            << '"' << k.second << "\" is read but not in " << r.page;
      } else {
        EXPECT_EQ(page.count(k), 1u) << '"' << k.second << "\" of the group \"" << k.first
                                     << "\" is read but not in " << r.page;
      }
    }
    for (const KEY& k : page) {
      EXPECT_TRUE(read.count(k) == 1 || read.count({"", k.second}) == 1)
          << '"' << k.second << "\" of the group \"" << k.first << "\" is in " << r.page
          << " but not read";
    }
  }
}

// The groups and keys of a written parameter file: a group line " Group :", then key lines
// "Key<TAB>value<TAB>help" ("%json" lines of choices skipped).
std::set<KEY> keys_written(const std::string& text) {
  std::set<KEY> keys;
  std::string group;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("%json", 0) == 0) continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      const size_t colon = line.rfind(':');
      if (!line.empty() && line[0] == ' ' && colon != std::string::npos) {
        group = line.substr(1, colon - 1);
        while (!group.empty() && group.back() == ' ') group.pop_back();
      }
      continue;
    }
    keys.insert({group, line.substr(0, tab)});
  }
  return keys;
}

// The keys of a page's tables whose row says they are "not in the default file".
std::set<KEY> keys_left_out(const std::string& page) {
  std::set<KEY> all = keys_documented(page), left;
  std::istringstream in(page);
  std::set<std::string> marked;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| `", 0) == 0 && (line.find("(not in the default file") != std::string::npos ||
                                       line.find("; not in the default file") != std::string::npos)) {
      marked.insert(line.substr(3, line.find('`', 3) - 3));
    }
  }
  for (const KEY& k : all) {
    if (marked.count(k.second) == 1) left.insert(k);
  }
  return left;
}

class DEFAULT_FILE_BLOCK : public MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

// The default parameter file of each model holds every key its page's tables list, but the
// keys the page says are not in it, and no key the page does not list; a key the page says is
// left out is not in it.
TEST(Docs, DefaultFilesHoldEveryKey) {
  struct MODEL {
    const char* name;
    const char* page;
    std::string written;  // the default file's text
  };
  std::vector<MODEL> models;
  {
    DEFAULT_FILE_BLOCK block;
    block.set_simulation_paths(test::temp_dir().string(), "block");
    block.set_default_parameters();
    DYNAMIC_LIST_OF_GROUP set;
    block.define_simulation_parameters_2d_fv(set);
    models.push_back({"2D block", "docs/simulation_2d.md",
                      test::read_file(test::temp_dir() / "block.param.default")});
  }
  {
    NETWORK_1D_FV_PW network;
    network.set_simulation_paths(test::temp_dir().string(), "river");
    network.set_default_parameters_1d_fv();
    models.push_back({"1D network", "docs/river_1d.md",
                      test::read_file(test::temp_dir() / "river.param.default")});
  }
  const std::string root = NOLT_SOURCE_DIR "/";
  for (const MODEL& m : models) {
    SCOPED_TRACE(m.name);
    const std::string page = test::read_file(root + m.page);
    const std::set<KEY> documented = keys_documented(page);
    const std::set<KEY> left_out = keys_left_out(page);
    const std::set<KEY> written = keys_written(m.written);
    ASSERT_FALSE(written.empty()) << m.written;
    for (const KEY& k : documented) {
      EXPECT_EQ(written.count(k), left_out.count(k) == 1 ? 0u : 1u)
          << '"' << k.second << "\" of the group \"" << k.first << "\" in " << m.page
          << (left_out.count(k) == 1 ? " is said to be left out of the default file, which holds it"
                                     : " is not in the default file");
    }
    for (const KEY& k : written) {
      EXPECT_EQ(documented.count(k), 1u) << '"' << k.second << "\" of the group \"" << k.first
                                         << "\" is in the default file but not in " << m.page;
    }
  }
}

// The file names a reader's source opens or writes: its string literals that name a file
// ("compare.how", "Stations_ZPH.txt") or the suffix of one (".vecz", "_lumped_rain.dat"), and
// with `module_suffixes` the bare suffixes of a table of file stems ("_soil").
std::set<std::string> file_names_in(const std::string& source, bool module_suffixes) {
  static const std::regex named(R"re("([A-Za-z0-9_]*\.[A-Za-z][A-Za-z0-9_.]*)")re");
  static const std::regex suffix(R"re("(_[A-Za-z][A-Za-z0-9_]*)")re");
  std::set<std::string> found;
  for (std::sregex_iterator m(source.begin(), source.end(), named), end; m != end; ++m) {
    found.insert((*m)[1].str());
  }
  if (module_suffixes) {
    for (std::sregex_iterator m(source.begin(), source.end(), suffix), end; m != end; ++m) {
      found.insert((*m)[1].str());
    }
  }
  return found;
}

// The backticked texts of a page.
std::vector<std::string> backticked_texts(const std::string& page) {
  static const std::regex backticked("`([^`\n]+)`");
  std::vector<std::string> texts;
  for (std::sregex_iterator m(page.begin(), page.end(), backticked), end; m != end; ++m) {
    texts.push_back((*m)[1].str());
  }
  return texts;
}

// A name the page gives in backticks, alone or within a longer name ("river.param.default"
// names ".param").
bool named_on_page(const std::vector<std::string>& texts, const std::string& name) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(name) != std::string::npos; });
}

// Each model a user sets up a study of has its page: the page names, in backticks, every file
// its readers open or write (taken from their sources), every file of the example folder, and
// the program that runs it; the README links the page.
TEST(Docs, EveryModelHasItsStudyPage) {
  struct SOURCE {
    const char* path;  // from the project's root
    bool module_suffixes = false;
  };
  struct STUDY_PAGE {
    const char* name;
    const char* page;
    std::vector<SOURCE> readers;
    const char* example;  // the example folder
    const char* program;  // the example program that runs it
  };
  const std::vector<STUDY_PAGE> pages = {
      {"1D river network",
       "docs/river_1d.md",
       {{"src/fv1d/model/network_1d_fv_pw.cpp"},
        {"src/fv1d/network/network_setup.cpp"},
        {"src/fv1d/network/mesh_1d_fv.cpp"},
        {"src/fv1d/conditions/boundary_conditions.cpp"},
        {"src/fv1d/params/network_parameters.cpp"},
        {"src/fv1d/preprocessing/section_tables.cpp"},
        {"src/fv1d/output/network_results.cpp"},
        {"src/results/set_1d/nolt_results_1d.cpp"}},
       "examples/river_reach",
       "run_river"},
      {"hydrological model",
       "docs/hydrology_main_model.md",
       {{"src/hydrology/models/distributed_model/main_model_defaults.cpp"},
        {"src/hydrology/models/inputs/gauge_inputs.cpp"},
        {"src/hydrology/basin/landuse/landuse.cpp"},
        {"src/hydrology/basin/drainage/drainage_basin.cpp"},
        {"src/hydrology/basin/delays/result_plots.cpp"},
        {"src/hydrology/models/setup/subbasin_initialisation.cpp"},
        {"src/hydrology/models/subbasin/subbasin_setup.cpp", true},
        {"src/hydrology/models/parameters/module_parameter_files.cpp"},
        {"src/hydrology/models/parameters/transfer_parameters.cpp"},
        {"src/hydrology/models/distributed/lumped_inputs.cpp"},
        {"src/hydrology/hydrographs/unit_hydrograph.cpp"}},
       "examples/small_basin",
       "hydrology_init_host"},
      {"calibration",
       "docs/calibration.md",
       {{"src/python_api/optimizer/optimizer.cpp"},
        {"src/python_api/optimizer/optimizer_files.cpp"},
        {"src/python_api/optimizer/annealing_parameters.cpp"},
        {"src/python_api/optimizer/attempted_parameters.cpp"},
        {"src/python_api/comparison/comparison_definitions.cpp"}},
       "examples/calibration_study",
       "noltdll_host"},
  };
  const std::string root = NOLT_SOURCE_DIR "/";
  const std::string readme = test::read_file(root + "README.md");
  for (const STUDY_PAGE& p : pages) {
    SCOPED_TRACE(p.name);
    const std::vector<std::string> texts = backticked_texts(test::read_file(root + p.page));
    ASSERT_FALSE(texts.empty()) << p.page;
    for (const SOURCE& s : p.readers) {
      const std::set<std::string> files =
          file_names_in(test::read_file(root + s.path), s.module_suffixes);
      EXPECT_FALSE(files.empty()) << s.path << ": no file name found";
      for (const std::string& f : files) {
        EXPECT_TRUE(named_on_page(texts, f))
            << "\"" << f << "\" of " << s.path << " is not in " << p.page;
      }
    }
    int32_t shipped = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root + p.example)) {
      const std::string f = e.path().filename().string();
      if (!e.is_regular_file() || f[0] == '.') continue;
      EXPECT_TRUE(named_on_page(texts, f))
          << "the file " << f << " of " << p.example << " is not in " << p.page;
      ++shipped;
    }
    EXPECT_GT(shipped, 3) << p.example;
    EXPECT_TRUE(named_on_page(texts, p.program)) << p.page << " does not say how to run a study";
    EXPECT_NE(readme.find(p.page), std::string::npos) << "the README does not link " << p.page;
  }
}

// The names of a reader's files: literal names and suffixes, not the texts around them, and
// a table's stems only where asked.
TEST(Docs, FileNamesAreFoundInTheirLiterals) {
  const std::string source =
      "read(stem + \".vecz\");\n"
      "join_path(folder, \"compare.how\");\n"
      "stop(\"Error in the file \" + path + \" (record 2)\");\n"
      "write_list() << \"Missing file : default width\";\n"
      "{K::transfer, 1, \"RESERVOIR_TRANSFER_MODEL\", 2, \"_bf\"},\n"
      "const double x = 0.5; // \"1.0E-06\"\n";
  EXPECT_EQ(file_names_in(source, false), (std::set<std::string>{".vecz", "compare.how"}));
  EXPECT_EQ(file_names_in(source, true), (std::set<std::string>{".vecz", "compare.how", "_bf"}));
  const std::vector<std::string> texts =
      backticked_texts("the files `river.param.default` and `.cl`");
  EXPECT_TRUE(named_on_page(texts, ".param"));
  EXPECT_TRUE(named_on_page(texts, ".cl"));
  EXPECT_FALSE(named_on_page(texts, ".vecz"));
}

// The extraction itself: a key read under a literal group, one under a named constant, two
// under groups the source computes, and a call whose key is no literal.
TEST(Docs, KeysAreFoundInTheirCalls) {
  const std::string source =
      "p.get_integer_parameter(\"A\", \"G\", a);\n"
      "constexpr std::string_view qdf = \"Q\";\n"
      "p.get_text_parameter(\"B\",\n    qdf, b);\n"
      "read_checked_directory(m, p, \"C\", chosen->group, c);\n"
      "p.get_integer_parameter(\"D\", \"Point \" + std::to_string(n), d, 0);\n"
      "p.get_text_parameter(key, group, d);\n";
  EXPECT_EQ(keys_read(source), (std::set<KEY>{{"G", "A"}, {"Q", "B"}, {"", "C"}, {"", "D"}}));
  const std::string page =
      "## Files\n| `simul.nap` | the mask |\n"
      "### `G`, `H`\n| key | default |\n|---|---|\n| `A` | 1 |\n";
  EXPECT_EQ(keys_documented(page), (std::set<KEY>{{"G", "A"}, {"H", "A"}}));
}

}  // namespace
}  // namespace nolt
