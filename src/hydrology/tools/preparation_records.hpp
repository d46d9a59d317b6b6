#pragma once
// Records of the preparation tools' ini files: every value record behind one label record,
// texts used without trailing blanks.

#include <string>

#include "core/files/list_record_file.hpp"

namespace nolt {

std::string read_labelled_text(ListRecordFile& ini, const std::string& what);
int32_t read_labelled_integer(ListRecordFile& ini, const std::string& what);

}  // namespace nolt
