#pragma once
// The start of a block's simulation as the block keeps it (src/fv2d/block/start_state.cpp): a
// holder whose content only that file knows.

#include <memory>

namespace nolt {

struct BLOCK_START_STATE_2D;

struct BLOCK_START_STATE_2D_HOLDER {
  BLOCK_START_STATE_2D_HOLDER();
  BLOCK_START_STATE_2D_HOLDER(const BLOCK_START_STATE_2D_HOLDER&) = delete;
  BLOCK_START_STATE_2D_HOLDER& operator=(const BLOCK_START_STATE_2D_HOLDER&) = delete;
  ~BLOCK_START_STATE_2D_HOLDER();

  std::unique_ptr<BLOCK_START_STATE_2D> state;  // none until kept
};

}  // namespace nolt
