#include "fv1d/creator/sections_file.hpp"

#include <atomic>

namespace nolt {
namespace {

std::atomic<CREATOR_SECTIONS_FILE>& installed_sections_file() {
  static std::atomic<CREATOR_SECTIONS_FILE> operation{nullptr};
  return operation;
}

}  // namespace

void install_creator_sections_file(CREATOR_SECTIONS_FILE operation) {
  installed_sections_file().store(operation);
}

CREATOR_SECTIONS_FILE creator_sections_file() { return installed_sections_file().load(); }

}  // namespace nolt
