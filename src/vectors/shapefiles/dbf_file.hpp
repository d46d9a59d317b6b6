#pragma once
// The attribute table of a shapefile: a text table that writes itself as a dBASE III file
// (base name + ".dbf") and reads such a file back. Every value is a text; the writer pads or
// cuts each cell to its column width and never formats numbers, and the column kinds and
// decimal counts only go into the field descriptors.
//
// Texts are written as their bytes: byte 29 (the language driver) is "W", and a ".cpg" file
// holding "UTF-8" goes beside the table, so that other tools decode accented texts as UTF-8
// rather than as code page 1252.

#include <cstdint>
#include <string_view>

#include "core/containers/text_table.hpp"

namespace nolt {

class SHAPEFILE;

class DBF_FILE : public DYNAMIC_LIST_OF_CHARACTER {
 public:
  SHAPEFILE* owner = nullptr;  // the shapefile holding the table, not owned
  uint8_t update_year = 0;     // year of the last update minus 1900
  uint8_t update_month = 0;
  uint8_t update_day = 0;
  uint8_t version = 3;  // dBASE version byte

  // Version 3 and today's local date; columns and rows are not touched.
  virtual void init_dbf_file();
  // Reads base.dbf (trailing blanks of the base removed) into this fresh table: its columns
  // with their names, kind letters, decimal counts and widths, and one row per record with the
  // record's deletion flag as flag cell. The records start at the stated header length, which
  // is 32 bytes per field plus 33, or that plus the 263-byte backlink of Visual FoxPro tables;
  // the fields end at the terminator. A missing or damaged file, or a header of another
  // length, stops with a message.
  virtual void read_dbf_file(std::string_view base_name);
  // Writes the table whole as base.dbf, with the stored version and date, and base.cpg. A
  // column wider than 255 characters or a header or record longer than 65535 bytes cannot be
  // stored in the format and stops with a message; nothing is written then.
  virtual void write_dbf_file(std::string_view base_name) const;
};

}  // namespace nolt
