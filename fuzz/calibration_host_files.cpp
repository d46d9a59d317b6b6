// The files of a calibration study that the NoltDll host of the examples reads itself: the
// reference value, the box of the parameter in "sa.param" (the groups "Lowest values" and
// "Highest values") and the annealing's report with its "Best run :" line. Three parts, one
// file each.

#include <string>

#include "examples/host_study_files.h"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 3);
  const std::string reference = write_scratch_file("reference_parameter.txt", parts[0]);
  const std::string box = write_scratch_file("sa.param", parts[1]);
  const std::string report = write_scratch_file("result.rpt", parts[2]);
  double value = 0.0, low = 0.0, high = 0.0, parameter = 0.0, efficiency = 0.0;
  int runs = 0;
  read_reference_value(reference.c_str(), &value);
  read_group_value(box.c_str(), "Lowest values", &low);
  read_group_value(box.c_str(), "Highest values", &high);
  read_best_run(report.c_str(), &parameter, &efficiency, &runs);
}

std::vector<std::string> fuzz_seeds() {
  return {
      join_parts({"246.689\n",
                  " Lowest values :\nParameter 1\t82.2\t\n"
                  " Highest values :\nParameter 1\t740.1\t\n",
                  "|   1|  246.68|\n|  23|  246.69|\nBest run :  246.68  0.9999\n"}),
      join_parts({"1e2 rest\r\n", " Highest values :\r\nParameter 1\t-3\r\n",
                  "Best run :1 2\nBest run : x\n"}),
  };
}

}  // namespace nolt::fuzz
