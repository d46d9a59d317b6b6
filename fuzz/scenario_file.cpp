// Scenario files of 2D and 1D runs. The first byte picks the reader and the library form; the
// rest is the ".scen" file.

#include "core/variant/library_variant.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fv2d/scenario/scenario.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const unsigned pick = bytes.empty() ? 0u : static_cast<unsigned char>(bytes[0]);
  write_scratch_file("case.scen", bytes.empty() ? bytes : bytes.substr(1));
  set_library_variant((pick / 2) % 2 == 0 ? LibraryVariant::nolt_tools : LibraryVariant::nolt_dll);
  SCENARIO_FV scenario;
  scenario.directory = scratch_folder();
  scenario.generic_name = "case";
  scenario.rk_stage_count = 2;
  if (pick % 2 == 0) {
    read_scenario_2d_fv(scenario);
  } else {
    read_scenario_1d_fv(scenario);
  }
}

std::vector<std::string> fuzz_seeds() {
  return {
      std::string("\x00", 1) +
          " Time :\nMaximum iteration\t100\t\nMaximum time\t3600.0\t\n Temporal scheme :\n"
          "RK model\t3\t\nRK Coeff (2)\t0.25\t\nRK Coeff (3)\t0.25\t\n Initialisation from simul :\n"
          "Simul directory\tprev\t\n",
      "\x01 Mesh :\nType of mesh\t1\t\n Limit Condition :\nType BC up\t99\t\nValue BC up\t2.5\t\n"
      " Temporal scheme :\nRK model\t1\t\n",
      "\x02 Cutcell Method :\nGestion de la pluie sur les toits\t.true.\t\n",
  };
}

}  // namespace nolt::fuzz
