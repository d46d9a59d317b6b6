// The inputs of the discharge through control sections of a stored simulation: one input cut
// into the block map (".mnap"), the translation (".trl"), the section vector file and the
// control file, read against a fixed stored result of 3 x 2 cells and two steps ("bloc1" and
// its initial bed, copied beside them). The control file's names are taken in the private
// folder: an input whose control file holds a separator or "..", which could name a file
// elsewhere, is read without its control file, through the export's own body.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fv2d/block/section_tables.hpp"
#include "results/set_2d/nolt_results.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::fuzz {

namespace {

const char* const stored_files[] = {"bloc1.HEAD", "bloc1.RCSR", "bloc1.RH",
                                    "bloc1.RUH",  "bloc1.RVH",  "bloc1.topini"};

// A folder removed with everything in it when the process ends.
struct OWN_FOLDER {
  std::string name;
  ~OWN_FOLDER() {
    std::error_code error;
    std::filesystem::remove_all(name, error);
  }
};

// The folder of the fixed stored result, written once.
const std::string& stored_folder() {
  static const OWN_FOLDER folder{[] {
    std::string name =
        (std::filesystem::temp_directory_path() / "nolt-fuzz-stored-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) std::abort();
    name += "/";
    NOLT_RESULTS set;
    set.init_result_object(name + "bloc1", 1);
    set.allocate_result_blocks(result_record_length, result_record_length);
    set.current.blocks(1).set_block_result_geometry(3, 2, 1.0f, 1.0f, 0.0f, 0.0f);
    set.write_result_header();
    set.create_result_files_2d();
    // Every cell stored, column by column.
    const std::vector<int32_t> rows = {1, 2, 3, 1, 2, 3};
    const std::vector<int32_t> starts = {1, 4, 7};
    for (int32_t step = 1; step <= 2; ++step) {
      NOLT_RESULT_BLOCK& block = set.current.blocks(1);
      set.current.write_step_header_record(step, 10.0 * step);
      block.write_csr_structure(rows, starts, 6, 3);
      block.write_block_step_values(std::vector<double>(6, 1.0), 6, result_code_depth, false);
      block.write_block_header_record();
      block.write_block_step_values(std::vector<double>(6, 0.5), 6, result_code_discharge_x, false);
      block.write_block_step_values(std::vector<double>(6, -0.25 * step), 6,
                                    result_code_discharge_y, true);
    }
    const std::vector<float> bed = {0.0f, 0.1f, 0.2f, 0.0f, 0.1f, 0.2f};
    std::ofstream(name + "bloc1.topini", std::ios::binary)
        .write(reinterpret_cast<const char*>(bed.data()), std::streamsize(bed.size() * 4));
    return name;
  }()};
  return folder.name;
}

bool names_only_the_private_folder(std::string_view text) {
  return text.find('/') == std::string_view::npos && text.find('\\') == std::string_view::npos &&
         text.find("..") == std::string_view::npos;
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  // The stored files' bytes, read once; written again for every input (a file copy of the
  // system may be cut short by the fuzzer's timer signal).
  static const std::vector<std::string> stored = [] {
    std::vector<std::string> bytes;
    for (const char* file : stored_files) {
      std::ifstream in(stored_folder() + file, std::ios::binary);
      bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bytes;
  }();
  clear_scratch_folder();
  std::filesystem::current_path(scratch_folder());
  for (size_t k = 0; k < stored.size(); ++k) write_scratch_file(stored_files[k], stored[k]);
  const std::vector<std::string_view> parts = split_parts(bytes, 4);
  write_scratch_file("sim.mnap", parts[0]);
  write_scratch_file("sim.trl", parts[1]);
  const std::string sections = write_scratch_file("sections.vec", parts[2]);
  try {
    write_convergence_borders_table(scratch_folder() + "sim", sections, 1,
                                    scratch_folder() + "table.txt", "");
  } catch (const ProcessStop&) {
  }
  if (!names_only_the_private_folder(parts[3])) return;
  write_convergence_borders_from_file(write_scratch_file("control.txt", parts[3]));
}

// A map of the stored result's one block (all active), no translation, two sections across
// and along the cells, and a control file naming them.
std::vector<std::string> fuzz_seeds() {
  const std::string map = "1\n1.0 1.0\n0.0 3.0\n0.0 2.0\n3 2\n1\t1\t1\t\n1\t-1\t1\t\n0\n";
  ZONES set;
  auto* zone = new ZONE;
  set.zones.add_zone_to_list(zone);
  for (const auto& line : {std::vector<double>{1.0, 2.5, 1.0, -0.5}, {0.0, 1.0, 3.0, 1.0}}) {
    auto* v = new VECTOR;
    v->add_point_to_vector(line[0], line[1]);
    v->add_point_to_vector(line[2], line[3]);
    zone->vectors.add_vector_to_list(v);
  }
  const std::string path = scratch_folder() + "seed.vec";
  set.write_zones_file(path);
  std::ifstream in(path, std::ios::binary);
  const std::string vectors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string control = "s\nsim\nm\n1\nv\nsections.vec\no\ntable2.txt\n";
  return {
      join_parts({map, "translation\n0.0\n0.0\n", vectors, control}),
      join_parts(
          {map, "t\n10.0\n-5.0\n", vectors, "s\nsim\nm\n2\nv\nsections.vec\no\nt.txt\nc\n'x'\n"}),
      join_parts({"2\n1 1\n0 3\n0 2\n3 2\n111\n111\n0\n0.5 0.5\n0 1\n0 1\n2 2\n1 1\n1 1\n0\n",
                  "t\n0\n0\n", vectors, "s\nsim\nm\n3\nv\nsections.vec\no\nt.txt\n"}),
  };
}

}  // namespace nolt::fuzz
