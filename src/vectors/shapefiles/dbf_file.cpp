#include "vectors/shapefiles/dbf_file.hpp"

#include <algorithm>
#include <climits>
#include <ctime>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "vectors/shapefiles/byte_image.hpp"

namespace nolt {

using namespace shapefile_bytes;

namespace {

[[noreturn]] void fail_reading(const std::string& file, const std::string& what) {
  stop("ERROR reading the dBASE table " + file + ": " + what);
}

[[noreturn]] void fail_writing(const std::string& file, const std::string& what) {
  stop("ERROR writing the dBASE table " + file + ": " + what);
}

void write_or_stop(const std::string& file, std::string_view bytes) {
  if (!write_whole_file(file, bytes)) stop("Error writing file: " + file);
}

}  // namespace

void DBF_FILE::init_dbf_file() {
  version = 3;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  update_year = static_cast<uint8_t>(local.tm_year);  // years since 1900, as dBASE counts
  update_month = static_cast<uint8_t>(local.tm_mon + 1);
  update_day = static_cast<uint8_t>(local.tm_mday);
}

void DBF_FILE::write_dbf_file(std::string_view base_name) const {
  const std::string base(trim_trailing_blanks(base_name));
  const std::string file = base + ".dbf";
  const int64_t fields = column_count;
  const int64_t header_length = 32 * fields + 33;
  const int64_t record_length = int64_t{record_width} + 1;
  for (int32_t j = 1; j <= column_count; ++j) {
    const int32_t w = column_widths.values(j);
    if (w > 255) {
      fail_writing(file, "column " + std::to_string(j) + " (" + column_headers(j).field_name +
                             ") is " + std::to_string(w) +
                             " characters wide, more than the 255 a field can hold");
    }
  }
  if (header_length > 65535) {
    fail_writing(file, std::to_string(fields) + " columns make a header longer than 65535 bytes");
  }
  if (record_length > 65535) {
    fail_writing(file, "a record of " + std::to_string(record_length) +
                           " bytes is longer than the 65535 the format can hold");
  }

  ByteImage out;
  out.reserve(static_cast<size_t>(header_length + count * record_length));
  out.put_byte(0, version);
  out.put_byte(1, update_year);
  out.put_byte(2, update_month);
  out.put_byte(3, update_day);
  out.put_le32(4, count);
  out.put_le16(8, static_cast<uint16_t>(header_length));
  out.put_le16(10, static_cast<uint16_t>(record_length));
  out.put_byte(29, 'W');
  for (int32_t j = 1; j <= column_count; ++j) {
    const int64_t d = 32 + 32 * int64_t{j - 1};
    const DBF_FIELD_HEADER& h = column_headers(j);
    const std::string_view name = trim_trailing_blanks(h.field_name);
    // A shorter name leaves zero bytes up to the eleventh; a longer one is cut to eleven.
    out.put_bytes(d, name.data(), std::min<size_t>(name.size(), 11));
    out.put_byte(d + 11, static_cast<uint8_t>(h.field_type));
    out.put_le32(d + 12, 0);
    out.put_byte(d + 16, static_cast<uint8_t>(column_widths.values(j)));
    out.put_byte(d + 17, static_cast<uint8_t>(h.decimal_count & 0xff));
  }
  out.put_byte(32 * fields + 32, 0x0D);
  // Pad the image to its full size first so that the records go in by plain copies.
  if (count > 0) out.put_byte(header_length + count * record_length - 1, 0);
  for (int32_t k = 1; k <= count; ++k) {
    const int64_t at = header_length + int64_t{k - 1} * record_length;
    const std::string& flag = cells(k, 0).text;
    out.put_byte(at, static_cast<uint8_t>(flag.empty() ? ' ' : flag[0]));
    const std::string row = join_row_of_list_of_character(k);
    out.put_bytes(at + 1, row.data(), row.size());
  }
  write_or_stop(file, out.bytes());
  write_or_stop(base + ".cpg", "UTF-8");
}

void DBF_FILE::read_dbf_file(std::string_view base_name) {
  const std::string file = std::string(trim_trailing_blanks(base_name)) + ".dbf";
  std::string bytes;
  if (!read_file_bytes(file, bytes)) fail_reading(file, "the file cannot be opened");
  const int64_t size = static_cast<int64_t>(bytes.size());
  if (size < 12) fail_reading(file, "the file is shorter than its 12-byte header");
  const char* p = bytes.data();
  version = static_cast<uint8_t>(p[0]);
  update_year = static_cast<uint8_t>(p[1]);
  update_month = static_cast<uint8_t>(p[2]);
  update_day = static_cast<uint8_t>(p[3]);
  const int64_t records = static_cast<uint32_t>(get_le32(p + 4));
  const int64_t header_length = get_le16(p + 8);
  const int64_t record_length = get_le16(p + 10);
  // The header is 32 bytes, 32 per field and the terminator 0x0D; Visual FoxPro tables add a
  // 263-byte backlink after it, and other writers may pad it. The field count is what the
  // header length holds, cut at the terminator; the records start at the stored length.
  if (header_length < 33) {
    fail_reading(file, "the header length " + std::to_string(header_length) +
                           " is shorter than the 33 bytes of a table without fields");
  }
  if (header_length > size) {
    fail_reading(file, "the header of " + std::to_string(header_length) + " bytes announces " +
                           std::to_string((header_length - 33) / 32) +
                           " fields, more than the file holds");
  }
  int64_t fields = (header_length - 33) / 32;
  for (int64_t j = 1; j <= fields; ++j) {
    if (static_cast<uint8_t>(p[32 * j]) == 0x0D) {
      fields = j - 1;
      break;
    }
  }

  std::vector<int32_t> widths(static_cast<size_t>(fields));
  std::vector<DBF_FIELD_HEADER> headers(static_cast<size_t>(fields));
  std::vector<char> types(static_cast<size_t>(fields));
  std::vector<int16_t> decimals(static_cast<size_t>(fields));
  int64_t width_sum = 0;
  for (int64_t j = 1; j <= fields; ++j) {
    const char* d = p + 32 * j;
    std::string name(d, 11);
    const size_t zero = name.find('\0');
    if (zero != std::string::npos) name.resize(zero);
    const size_t i = static_cast<size_t>(j - 1);
    headers[i].field_name = std::string(trim_trailing_blanks(name));
    types[i] = d[11];
    widths[i] = static_cast<uint8_t>(d[16]);
    decimals[i] = static_cast<uint8_t>(d[17]);
    width_sum += widths[i];
  }
  if (records > 0) {
    if (records > INT32_MAX) fail_reading(file, "more records than a table can hold");
    if (record_length < width_sum + 1) {
      fail_reading(file, "the record length " + std::to_string(record_length) +
                             " is shorter than its fields (" + std::to_string(width_sum + 1) +
                             " bytes)");
    }
    if (header_length + (records - 1) * record_length + width_sum + 1 > size) {
      fail_reading(file, "the header announces " + std::to_string(records) +
                             " records, more than the file holds");
    }
  }

  init_list_of_character(widths, {}, headers, static_cast<int32_t>(records), types, decimals);
  for (int64_t k = 1; k <= records; ++k) {
    const char* r = p + header_length + (k - 1) * record_length;
    add_text_to_list_of_character(std::string_view(r + 1, static_cast<size_t>(width_sum)), r[0]);
  }
}

}  // namespace nolt
