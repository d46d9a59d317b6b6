// The coupling operations of the pure-water block and of the block types built on it.
#include "fv2d/block/block_classes.hpp"
#include "fv2d/exchange/pure_water_exchange.hpp"
#include "mesh/root/exchange_lists.hpp"

namespace nolt {

// The code a caller gives is the exchange type; the types the block does not answer itself
// reach the 2D block's as its location code.
std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> BLOCKS_2D_FV_PW::get_exchange_coordinates(
    int32_t exchange_type, EXCHANGE_FILTER_COORDINATES* filter) {
  return get_exchange_coordinates_blocks(*this, exchange_type, filter);
}

void BLOCKS_2D_FV_PW::make_exchange_lists(int32_t exchange_type, int32_t location_code,
                                          EXCHANGE_LIST_OF_VERTEX& points,
                                          std::array<int32_t, 2>& result) {
  add_exchange_list_blocks(*this, exchange_type, location_code, points, result);
}

void BLOCKS_2D_FV_PW::get_values_for_exchange(double* values, int32_t& n, int32_t& m,
                                              int32_t position) {
  get_exchange_values_blocks(*this, values, n, m, position);
}

void BLOCKS_2D_FV_PW::put_values_from_exchange(const double* values, int32_t& n, int32_t& m,
                                               int32_t position) {
  put_exchange_values_blocks(*this, values, n, m, position);
}

}  // namespace nolt
