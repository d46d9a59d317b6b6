#pragma once
// The names of the network variants of the studies: the folder of each variant and the label
// its results carry, by the integer code the study parameter files give ("Type of network").

#include <cstdint>
#include <string>

namespace nolt {

// The name of network variant `code` ("Brindel_Original" for 4, "Brindel_Original_Alter" for
// 11, ...); empty for a code without an entry (a gap of the table, below 1 or above 174).
std::string list_extraction_names(int32_t code);

}  // namespace nolt
