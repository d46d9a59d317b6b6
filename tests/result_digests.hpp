#pragma once
// The digests of result_digests_test.cpp, computed by the block as it stood when they
// were last recorded; see that test for the way to record them anew.
#include <cstdint>
#include <map>
#include <string>

namespace nolt {

inline const std::map<std::string, uint64_t>& recorded_result_digests() {
  static const std::map<std::string, uint64_t> d = {
      {"folder dam bloc1.HEAD", 0x30064297df56081full},
      {"folder dam bloc1.RCSR", 0x7b00089eeef5e994ull},
      {"folder dam bloc1.RH", 0x746b63ad911df10dull},
      {"folder dam bloc1.RUH", 0xbd841dd657873415ull},
      {"folder dam bloc1.RVH", 0xe3cbc10d9a564825ull},
      {"folder lake bloc1.HEAD", 0x372360c509b7cc13ull},
      {"folder lake bloc1.RCSR", 0x7b00089eeef5e994ull},
      {"folder lake bloc1.RH", 0x6ac9c0d06fe156c5ull},
      {"folder lake bloc1.RUH", 0xe3cbc10d9a564825ull},
      {"folder lake bloc1.RVH", 0xe3cbc10d9a564825ull},
      {"linear walls pw", 0x96631e68cc66beedull},
      {"linear walls wd", 0x96631e68cc66beedull},
      {"problem closed_basin_beach_1", 0x714e232ec1931625ull},
      {"problem closed_basin_beach_2", 0xd52a44b197a37b85ull},
      {"problem closed_basin_wet_1", 0xf78a937dfbb9e196ull},
      {"problem closed_basin_wet_2", 0x4054780f81161bfaull},
      {"problem lake_at_rest_1", 0x84cae217dcd22403ull},
      {"problem lake_at_rest_2", 0x84cae217dcd22403ull},
      {"problem lake_long_run_pw_1", 0x4ffe89fffef08aeeull},
      {"problem lake_long_run_pw_2", 0xe2da7d99849a745eull},
      {"problem lake_long_run_pw_3", 0xe5a51b9b4b3aa442ull},
      {"problem lake_long_run_wd_1", 0x4ffe89fffef08aeeull},
      {"problem lake_long_run_wd_2", 0xe2da7d99849a745eull},
      {"problem lake_long_run_wd_3", 0xe5a51b9b4b3aa442ull},
      {"problem leveque_pulse_pw", 0x146b47356613d78bull},
      {"problem leveque_pulse_wd", 0x146b47356613d78bull},
      {"problem stoker_dam_break_dx_0.250000", 0xeeb8d0f79edf2ccdull},
      {"problem stoker_dam_break_dx_0.500000", 0xfa0e82820514e5edull},
      {"problem stoker_dam_break_dx_1.000000", 0x0a8963044d29d349ull},
      {"problem stoker_dam_break_dx_2.000000", 0x5734c5c163c37001ull},
  };
  return d;
}

}  // namespace nolt
