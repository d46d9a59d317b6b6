#pragma once
// The digests of result_digests_test.cpp, computed by the block as it stood when they
// were last recorded; see that test for the way to record them anew.
#include <cstdint>
#include <map>
#include <string>

namespace nolt {

inline const std::map<std::string, uint64_t>& recorded_result_digests() {
  static const std::map<std::string, uint64_t> d = {
      {"folder dam bloc1.HEAD", 0x78054839e771fe6dull},
      {"folder dam bloc1.RCSR", 0x7b00089eeef5e994ull},
      {"folder dam bloc1.RH", 0x704553e3116a8f3dull},
      {"folder dam bloc1.RUH", 0x6d4e1188d73e5eb5ull},
      {"folder dam bloc1.RVH", 0xe3cbc10d9a564825ull},
      {"folder lake bloc1.HEAD", 0x372360c509b7cc13ull},
      {"folder lake bloc1.RCSR", 0x7b00089eeef5e994ull},
      {"folder lake bloc1.RH", 0x6ac9c0d06fe156c5ull},
      {"folder lake bloc1.RUH", 0xe3cbc10d9a564825ull},
      {"folder lake bloc1.RVH", 0xe3cbc10d9a564825ull},
      {"linear walls pw", 0x96631e68cc66beedull},
      {"linear walls wd", 0x96631e68cc66beedull},
      {"problem closed_basin_beach_1", 0xe1a8516ab7b96a05ull},
      {"problem closed_basin_beach_2", 0xd52a44b197a37b85ull},
      {"problem closed_basin_wet_1", 0x0ed40946eb793f02ull},
      {"problem closed_basin_wet_2", 0x809ef15b4fd20e16ull},
      {"problem lake_at_rest_1", 0x84cae217dcd22403ull},
      {"problem lake_at_rest_2", 0x84cae217dcd22403ull},
      {"problem lake_long_run_pw_1", 0xa007683969879cfeull},
      {"problem lake_long_run_pw_2", 0xa007683969879cfeull},
      {"problem lake_long_run_pw_3", 0x13e71653e472d83aull},
      {"problem lake_long_run_wd_1", 0xa007683969879cfeull},
      {"problem lake_long_run_wd_2", 0xa007683969879cfeull},
      {"problem lake_long_run_wd_3", 0x13e71653e472d83aull},
      {"problem leveque_pulse_pw", 0x959c27739e0c50bbull},
      {"problem leveque_pulse_wd", 0x959c27739e0c50bbull},
      {"problem stoker_dam_break_dx_0.250000", 0xde4f4cbadefd6989ull},
      {"problem stoker_dam_break_dx_0.500000", 0xdf417f5e13a67db9ull},
      {"problem stoker_dam_break_dx_1.000000", 0x724defe0ca33b46dull},
      {"problem stoker_dam_break_dx_2.000000", 0xeaf86e24a5424bc1ull},
  };
  return d;
}

}  // namespace nolt
