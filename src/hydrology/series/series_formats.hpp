#pragma once
// The value renderings of the aggregate, list and ensemble files of a kind and column set.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace nolt {

using ValueRendering = std::function<std::string(double)>;

// The aggregate file suffix and the rendering of one value (F0.3, F0.2 or E11.4) of an
// extension and column set; false for a pair that has no file.
bool aggregate_rendering(std::string_view extension, int8_t column_set, std::string& suffix,
                         ValueRendering& render);

// The extension whose columns a kind code (1 discharge .. 4 temperature) uses; "" for another.
std::string_view kind_extension(int32_t kind);

}  // namespace nolt
