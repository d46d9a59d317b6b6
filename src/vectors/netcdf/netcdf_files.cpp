#include "vectors/netcdf/netcdf_files.hpp"

#include <netcdf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/text/text.hpp"
#include "vectors/netcdf/netcdf_time.hpp"

namespace nolt {

namespace {

// The netCDF library keeps global state without locking: one lock for the whole process.
std::mutex& netcdf_lock() {
  static std::mutex lock;
  return lock;
}

// A name returned by the library, cut to the width the caller keeps.
std::string library_name(const char* buffer, int32_t width) {
  std::string_view text(buffer);
  return std::string(text.substr(0, static_cast<size_t>(width)));
}

[[noreturn]] void netcdf_failure(int status, std::string_view call, std::string_view file,
                                 std::string_view variable = {}) {
  std::string message = "netCDF error in ";
  message += call;
  message += " on file ";
  message += file;
  if (!variable.empty()) {
    message += ", variable ";
    message += variable;
  }
  message += " : ";
  message += nc_strerror(status);
  stop(message);
}

// The classic layouts (CDF-1, CDF-2, CDF-5) store each count and name length as written, and
// the library trusts them: it copies a name of any stored length into callers' buffers of
// NC_MAX_NAME + 1 bytes, and sizes its tables from element counts before reading the elements.
// The header is walked first, so that a header that does not hold what it declares stops the
// read with a message instead. Files of other layouts (netCDF-4) are left to the library.
class ClassicHeaderWalk {
 public:
  explicit ClassicHeaderWalk(const std::string& path) : in_(path, std::ios::binary) {
    in_.seekg(0, std::ios::end);
    size_ = in_ ? static_cast<uint64_t>(in_.tellg()) : 0;
    in_.seekg(0);
  }

  // Empty when the file is not a classic one or its header holds what it declares; else what
  // is wrong with it.
  std::string fault() {
    char magic[4] = {};
    if (!in_.read(magic, 4) || magic[0] != 'C' || magic[1] != 'D' || magic[2] != 'F') return {};
    if (magic[3] != 1 && magic[3] != 2 && magic[3] != 5) return {};
    wide_counts_ = magic[3] == 5;
    wide_offsets_ = magic[3] != 1;
    largest_type_ = wide_counts_ ? 11 : 6;
    uint64_t dimensions = 0;
    const auto dimension = [&] {
      ++dimensions;
      return name() && skip_count();
    };
    // A variable: its name, its dimension ids, its attributes, its type, its size and offset.
    const auto variable = [&] {
      uint64_t ids = 0, id = 0, type = 0;
      if (!name() || !count(ids, 4)) return false;
      for (uint64_t k = 0; k < ids; ++k) {
        if (!count(id) || id >= dimensions) return false;
      }
      return list(12, [this] { return attribute(); }) && word(type, 4) && type >= 1 &&
             type <= largest_type_ && skip_count() && skip(wide_offsets_ ? 8 : 4);
    };
    const bool whole = skip_count() && list(10, dimension) &&
                       list(12, [this] { return attribute(); }) && list(11, variable);
    if (long_name_) {
      return "a name of its header is longer than " + integer_to_text(NC_MAX_NAME) + " characters";
    }
    return whole ? std::string() : std::string("its header does not hold what it declares");
  }

 private:
  bool word(uint64_t& value, int bytes) {
    unsigned char b[8] = {};
    if (!in_.read(reinterpret_cast<char*>(b), bytes)) return false;
    value = 0;
    for (int k = 0; k < bytes; ++k) value = (value << 8) | b[k];
    return true;
  }
  uint64_t left() {
    const std::streamoff at = in_.tellg();
    return at < 0 || static_cast<uint64_t>(at) > size_ ? 0 : size_ - static_cast<uint64_t>(at);
  }
  // A count of things of at least `least` bytes each, which the rest of the file must hold.
  bool count(uint64_t& value, uint64_t least = 0) {
    return word(value, wide_counts_ ? 8 : 4) && (least == 0 || value <= left() / least);
  }
  bool skip_count() {
    uint64_t ignored = 0;
    return count(ignored);
  }
  bool skip(uint64_t bytes) {
    if (bytes > left()) return false;
    in_.seekg(static_cast<std::streamoff>(bytes), std::ios::cur);
    return static_cast<bool>(in_);
  }
  static uint64_t padded(uint64_t bytes) { return bytes + (4 - bytes % 4) % 4; }
  bool name() {
    uint64_t length = 0;
    if (!count(length)) return false;
    if (length > NC_MAX_NAME) {
      long_name_ = true;
      return false;
    }
    return skip(padded(length));
  }
  bool attribute() {
    static constexpr uint64_t sizes[12] = {0, 1, 1, 2, 4, 4, 8, 1, 2, 4, 8, 8};
    uint64_t type = 0, elements = 0;
    if (!name() || !word(type, 4) || type < 1 || type > largest_type_) return false;
    return count(elements, sizes[type]) && skip(padded(elements * sizes[type]));
  }
  // A tagged list: the absent form (two zero words), or the tag, the element count and the
  // elements, each of at least 4 bytes.
  template <class Element>
  bool list(uint64_t tag, Element element) {
    uint64_t found = 0, elements = 0;
    if (!word(found, 4) || !count(elements, 4)) return false;
    if (found == 0 && elements == 0) return true;
    if (found != tag) return false;
    for (uint64_t k = 0; k < elements; ++k) {
      if (!element()) return false;
    }
    return true;
  }

  std::ifstream in_;
  uint64_t size_ = 0, largest_type_ = 6;
  bool wide_counts_ = false, wide_offsets_ = false, long_name_ = false;
};

// One file opened read-only; closed when the object ends unless `close` did it.
class OpenNetcdf {
 public:
  OpenNetcdf(const std::string& file_name, std::string_view variable = {}) {
    const std::string path = file_system_path(file_name).string();
    const std::string fault = ClassicHeaderWalk(path).fault();
    if (!fault.empty()) stop("netCDF file " + file_name + ": " + fault);
    const int status = nc_open(path.c_str(), NC_NOWRITE, &id_);
    if (status != NC_NOERR) netcdf_failure(status, "nc_open", file_name, variable);
    open_ = true;
  }
  OpenNetcdf(const OpenNetcdf&) = delete;
  OpenNetcdf& operator=(const OpenNetcdf&) = delete;
  ~OpenNetcdf() {
    if (open_) nc_close(id_);
  }
  int id() const { return id_; }
  int close() {
    open_ = false;
    return nc_close(id_);
  }

 private:
  int id_ = -1;
  bool open_ = false;
};

// netCDF names are case-sensitive, and those of one kind are unique in a file, while a
// parameter set finds names whatever their case: the inquiry appends every name it lists,
// without looking for one already there, so that "latitude" and "Latitude" stay two.
int32_t append_group(DYNAMIC_LIST_OF_GROUP& set, const std::string& name, int32_t increment) {
  set.increase_parameter_groups(1);
  DYNAMIC_LIST_OF_PARAM& group = set.groups(set.count);
  group.init_parameter_list(increment);
  group.name = name;
  set.current_group = set.count;
  return set.count;
}
void append_integer(DYNAMIC_LIST_OF_GROUP& set, int32_t group, int32_t value,
                    const std::string& name) {
  set.groups(group).add_integer_to_parameter_list(value, name, std::nullopt, true);
}

// The names of the file's variables that equal `name` but for case, for a stop that did not
// find `name` itself.
std::string names_of_other_case(int id, const std::string& name) {
  int nv = 0;
  if (nc_inq_nvars(id, &nv) != NC_NOERR) return {};
  std::string found;
  char buffer[NC_MAX_NAME + 1];
  for (int v = 0; v < nv; ++v) {
    if (nc_inq_varname(id, v, buffer) != NC_NOERR) continue;
    const std::string other(buffer);
    if (other != name && to_lower_case(other) == to_lower_case(name)) {
      found += (found.empty() ? "" : ", ") + other;
    }
  }
  return found;
}

// A dimension length as the 32-bit counts keep it; a longer one stops.
int32_t dimension_length(size_t length, const char* name, const std::string& file,
                         std::string_view variable = {}) {
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    stop("netCDF file " + file + (variable.empty() ? "" : ", variable " + std::string(variable)) +
         ": dimension " + name + " of length " + std::to_string(length) + " is longer than " +
         integer_to_text(std::numeric_limits<int32_t>::max()) + ", the longest read");
  }
  return static_cast<int32_t>(length);
}

// The numeric entries of attribute `name` of variable `var`, none when it is absent or text.
std::vector<double> numeric_attribute(int id, int var, const char* name) {
  nc_type type = 0;
  size_t length = 0;
  if (nc_inq_att(id, var, name, &type, &length) != NC_NOERR || length == 0 || type == NC_CHAR ||
      type == NC_STRING || type > NC_UINT64) {
    return {};
  }
  std::vector<double> entries(length);
  if (nc_get_att_double(id, var, name, entries.data()) != NC_NOERR) return {};
  return entries;
}

// The library's default fill of a type that reserves one; none for bytes and texts.
std::vector<double> default_fill(nc_type type) {
  switch (type) {
    case NC_SHORT:
      return {NC_FILL_SHORT};
    case NC_INT:
      return {NC_FILL_INT};
    case NC_FLOAT:
      return {NC_FILL_FLOAT};
    case NC_DOUBLE:
      return {NC_FILL_DOUBLE};
    case NC_USHORT:
      return {NC_FILL_USHORT};
    case NC_UINT:
      return {NC_FILL_UINT};
    case NC_INT64:
      return {static_cast<double>(NC_FILL_INT64)};
    case NC_UINT64:
      return {static_cast<double>(NC_FILL_UINT64)};
    default:
      return {};
  }
}

}  // namespace

bool NETCDF_DATA::is_absent(float v) const {
  return std::isnan(v) ||
         std::find(absent_values.begin(), absent_values.end(), v) != absent_values.end();
}

std::string netcdf_value_text(float v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

std::array<int32_t, 4> netcdf_packed_map(const std::array<int32_t, 4>& lengths) {
  std::array<int32_t, 4> map{};
  int64_t product = 1;
  for (int32_t k = 0; k < 4; ++k) {
    map[k] = static_cast<int32_t>(std::min<int64_t>(product, std::numeric_limits<int32_t>::max()));
    product = std::min<int64_t>(product * std::max(lengths[k], 0),
                                std::numeric_limits<int32_t>::max() + int64_t{1});
  }
  return map;
}

// ---------------------------------------------------------------------------------------------
// File inquiry

void NETCDF_FILE::inquire_netcdf_file(std::string_view name) {
  std::lock_guard<std::mutex> guard(netcdf_lock());
  file_name = clean_text(name);
  OpenNetcdf file(file_name);
  file_id = file.id();
  const auto check = [this](int status, std::string_view call, std::string_view variable = {}) {
    if (status != NC_NOERR) netcdf_failure(status, call, file_name, variable);
  };

  int nd = 0, nv = 0, na = 0, unlimited = -1;
  check(nc_inq(file_id, &nd, &nv, &na, &unlimited), "nc_inq");
  dimension_count = nd;
  variable_count = nv;
  global_attribute_count = na;
  unlimited_dimension_id = unlimited + 1;

  content.init_parameter_groups(3);
  const int32_t attributes = append_group(content, "global attribues", na);
  const int32_t dimensions = append_group(content, "dimensions", nd);
  const int32_t variables = append_group(content, "variables", nv);

  char buffer[NC_MAX_NAME + 1];
  for (int32_t i = 1; i <= na; ++i) {
    check(nc_inq_attname(file_id, NC_GLOBAL, i - 1, buffer), "nc_inq_attname");
    const std::string name_i = library_name(buffer, netcdf_inquiry_name_width);
    write_list() << "Hello! tmpname = " << name_i;
    nc_type type = 0;
    size_t length = 0;
    check(nc_inq_att(file_id, NC_GLOBAL, buffer, &type, &length), "nc_inq_att");
    append_integer(content, attributes, type, name_i);
    write_list() << "Hello! tmptype =" << static_cast<int32_t>(type);
  }

  for (int32_t i = 1; i <= nd; ++i) {
    size_t length = 0;
    check(nc_inq_dim(file_id, i - 1, buffer, &length), "nc_inq_dim");
    const std::string name_i = library_name(buffer, netcdf_inquiry_name_width);
    const int32_t kept = dimension_length(length, buffer, file_name);
    append_integer(content, dimensions, kept, name_i);
    write_list() << "Hello! tmplength = " << kept;
    write_list() << "Hello! tmpname = " << name_i;
  }

  // The dimension ids of a variable are asked once its own dimension count is known: a
  // variable may name one dimension several times, so the file's count does not bound it.
  std::vector<int> ids;
  for (int32_t i = 1; i <= nv; ++i) {
    nc_type type = 0;
    int ndims = 0, natts = 0;
    check(nc_inq_var(file_id, i - 1, buffer, &type, &ndims, nullptr, &natts), "nc_inq_var");
    ids.assign(static_cast<size_t>(std::max(ndims, 1)), 0);
    check(nc_inq_var(file_id, i - 1, buffer, nullptr, nullptr, ids.data(), nullptr), "nc_inq_var");
    const std::string name_i = library_name(buffer, netcdf_inquiry_name_width);
    content.add_parameter_to_group_index(name_i, integer_to_text(i), variables);

    // Fastest dimension first, 1-based.
    std::vector<int32_t> dims(static_cast<size_t>(ndims));
    for (int32_t k = 0; k < ndims; ++k) dims[k] = ids[ndims - 1 - k] + 1;
    {
      ListLine line = write_list();
      line << "Hello! tmpname:" << name_i << ", tmptype:" << static_cast<int32_t>(type)
           << ", ndims:" << ndims << ", dimsid:";
      for (int32_t d : dims) line << d;
      line << ", natts" << natts;
    }
    const int32_t group = append_group(content, name_i, 4);
    write_list() << "Hello! i=" << i;
    append_integer(content, group, type, "type");
    append_integer(content, group, ndims, "nb dims");
    append_integer(content, group, natts, "nb atts");
    for (int32_t k = 1; k <= ndims; ++k) {
      append_integer(content, group, dims[k - 1], "dims" + integer_to_text(k));
    }
  }

  write_list() << "Hello! Before close";
  file.close();
  write_list() << "Hello! After close";
}

// ---------------------------------------------------------------------------------------------
// Variables

int32_t NETCDF_DATA::inquire_netcdf_variable(std::string_view name, std::string_view file_name) {
  std::lock_guard<std::mutex> guard(netcdf_lock());
  variable_name = clean_text(name).substr(0, netcdf_data_name_width);
  const std::string path = clean_text(file_name);
  OpenNetcdf file(path, variable_name);
  const auto check = [&](int status, std::string_view call) {
    if (status != NC_NOERR) netcdf_failure(status, call, path, variable_name);
  };

  int id = -1;
  const int found = nc_inq_varid(file.id(), variable_name.c_str(), &id);
  if (found == NC_ENOTVAR) {
    const std::string others = names_of_other_case(file.id(), variable_name);
    if (!others.empty()) {
      stop("netCDF error in nc_inq_varid on file " + path + ", variable " + variable_name + " : " +
           nc_strerror(found) + " (names differ by case: the file has " + others + ")");
    }
  }
  check(found, "nc_inq_varid");
  variable_id = id + 1;

  char buffer[NC_MAX_NAME + 1];
  nc_type type = 0;
  int ndims = 0, natts = 0;
  check(nc_inq_var(file.id(), id, buffer, &type, &ndims, nullptr, &natts), "nc_inq_var");
  if (ndims > netcdf_max_dimensions) {
    stop("netCDF variable " + variable_name + " of file " + path + " has " +
         integer_to_text(ndims) + " dimensions; at most 4 are read");
  }
  int ids[NC_MAX_VAR_DIMS] = {};
  check(nc_inq_var(file.id(), id, nullptr, nullptr, nullptr, ids, nullptr), "nc_inq_var");
  variable_name = library_name(buffer, netcdf_data_name_width);
  type_code = type;
  dimension_count = ndims;
  attribute_count = natts;

  dimension_lengths.fill(0);
  dimension_ids.fill(0);
  dimension_names.fill(std::string());
  for (int32_t k = 0; k < ndims; ++k) {
    const int c = ids[ndims - 1 - k];
    size_t length = 0;
    check(nc_inq_dim(file.id(), c, buffer, &length), "nc_inq_dim");
    dimension_ids[k] = c + 1;
    dimension_lengths[k] = dimension_length(length, buffer, path, variable_name);
    dimension_names[k] = library_name(buffer, netcdf_data_name_width);
  }

  // Values compare with the absent ones as read, in single precision; an entry past its range
  // marks nothing such a read returns.
  std::vector<double> absent = numeric_attribute(file.id(), id, "_FillValue");
  absent.resize(std::min<size_t>(absent.size(), 1));
  if (absent.empty() && nc_inq_att(file.id(), id, "_FillValue", nullptr, nullptr) != NC_NOERR) {
    absent = default_fill(type);
  }
  for (const double v : numeric_attribute(file.id(), id, "missing_value")) absent.push_back(v);
  absent_values.clear();
  for (const double v : absent) {
    if (std::abs(v) <= std::numeric_limits<float>::max()) {
      absent_values.push_back(static_cast<float>(v));
    }
  }
  const std::vector<double> scale = numeric_attribute(file.id(), id, "scale_factor");
  const std::vector<double> offset = numeric_attribute(file.id(), id, "add_offset");
  packed = (!scale.empty() && scale[0] != 1.0) || (!offset.empty() && offset[0] != 0.0);
  return file.close();
}

void NETCDF_DATA::set_netcdf_read_window(const std::array<int32_t, 4>& start_,
                                         const std::array<int32_t, 4>& count_,
                                         const std::array<int32_t, 4>& stride_,
                                         const std::array<int32_t, 4>& map_) {
  start = start_;
  count = count_;
  stride = stride_;
  map = map_;
}

int32_t NETCDF_DATA::read_netcdf_data(std::string_view file_name) {
  const std::string path = clean_text(file_name);
  const int32_t nd = std::clamp(dimension_count, 0, netcdf_max_dimensions);

  // The library writes value k of the window at the sum of (index - 1) x map: every such
  // position must lie in the values array, or it would write outside it.
  // Four counts and maps of 32 bits multiply and add past 64 bits: the products are taken wide.
  using wide = __int128;
  wide wide_size = 1;
  for (int32_t k = 0; k < 4; ++k) wide_size *= std::max(count[k], 0);
  wide lowest = 0, highest = 0;
  for (int32_t k = 0; k < nd; ++k) {
    if (count[k] < 1 || stride[k] < 1) {
      stop("netCDF read of " + variable_name + " from " + path +
           ": count and stride of dimension " + integer_to_text(k + 1) + " must be at least 1");
    }
    const wide reach = static_cast<wide>(count[k] - 1) * map[k];
    (reach < 0 ? lowest : highest) += reach;
  }
  if (lowest < 0 || highest >= wide_size) {
    stop("netCDF read of " + variable_name + " from " + path +
         ": the window maps values outside the array of its counts");
  }
  if (wide_size > std::numeric_limits<int64_t>::max() / static_cast<int64_t>(sizeof(float))) {
    stop("netCDF read of " + variable_name + " from " + path +
         ": the window holds more values than memory can hold");
  }
  const auto size = static_cast<int64_t>(wide_size);

  std::lock_guard<std::mutex> guard(netcdf_lock());
  OpenNetcdf file(path, variable_name);
  // Values of the same size are read again in place (a series read step by step); fresh
  // storage starts at 0.
  const bool reused = values.is_allocated() && values.size() == size;
  if (!reused) {
    release_netcdf_data(*this);
    values.allocate(size);
  }
  value_extents = count;

  // Slowest dimension first, 0-based. A window of unit strides whose map is the packed one of
  // its counts (first dimension fastest) is the library's plain hyperslab read; any other map
  // leaves gaps that stay 0.
  size_t c_start[4] = {}, c_count[4] = {};
  ptrdiff_t c_stride[4] = {}, c_map[4] = {};
  bool packed = true;
  int64_t packed_map = 1;
  for (int32_t k = 0; k < nd; ++k) {
    const int32_t c = nd - 1 - k;
    c_start[c] = static_cast<size_t>(static_cast<int64_t>(start[k]) - 1);
    c_count[c] = static_cast<size_t>(count[k]);
    c_stride[c] = stride[k];
    c_map[c] = map[k];
    if (stride[k] != 1 || (count[k] > 1 && map[k] != packed_map)) packed = false;
    packed_map *= count[k];
  }
  packed = packed && packed_map == size;
  if (!packed && reused) values.fill(0.0f);
  const int status =
      packed ? nc_get_vara_float(file.id(), variable_id - 1, c_start, c_count, values.data())
             : nc_get_varm_float(file.id(), variable_id - 1, c_start, c_count, c_stride, c_map,
                                 values.data());
  write_list() << library_name(nc_strerror(status), 80);
  if (status != NC_NOERR) {
    netcdf_failure(status, packed ? "nc_get_vara_float" : "nc_get_varm_float", path, variable_name);
  }
  return file.close();
}

void require_netcdf_grid_shape(const NETCDF_DATA& data, const std::string& file, int32_t columns,
                               int32_t rows, const std::string& grid_file) {
  const auto& a = data.dimension_lengths;
  const int32_t nd = data.dimension_count;
  // On a square grid the counts alone do not tell the axes apart: a variable whose columns
  // run along a dimension named as the rows (lat or y) and whose rows along one named as the
  // columns (lon or x) would be read turned over its diagonal.
  const auto named = [&](int32_t k, std::initializer_list<std::string_view> names) {
    const std::string n = to_lower_case(trim_trailing_blanks(data.dimension_names[k]));
    return std::find(names.begin(), names.end(), n) != names.end();
  };
  const bool turned = nd >= 2 && named(0, {"lat", "latitude", "y", "rlat"}) &&
                      named(1, {"lon", "longitude", "x", "rlon"});
  if ((nd == 3 || (nd == 4 && a[3] == 1)) && a[0] == columns && a[1] == rows && !turned) return;
  std::string shape;
  for (int32_t k = nd; k >= 1; --k) {
    shape += data.dimension_names[k - 1] + " = " + integer_to_text(a[k - 1]) + (k > 1 ? ", " : "");
  }
  stop("ERROR: the variable \"" + data.variable_name + "\" of netCDF file " + file + " is (" +
       shape + "); it must be (time, rows, columns) over the " + integer_to_text(rows) +
       " rows of " + integer_to_text(columns) + " columns of the grid of " + grid_file);
}

namespace {

// A text attribute of a variable, none when it is absent or not text.
std::optional<std::string> text_attribute(int id, int var, const char* name) {
  nc_type type = 0;
  size_t length = 0;
  if (nc_inq_att(id, var, name, &type, &length) != NC_NOERR) return std::nullopt;
  if (type == NC_CHAR) {
    std::string text(length, '\0');
    if (nc_get_att_text(id, var, name, text.data()) != NC_NOERR) return std::nullopt;
    return text;
  }
  if (type == NC_STRING && length == 1) {
    char* text = nullptr;
    if (nc_get_att_string(id, var, name, &text) != NC_NOERR) return std::nullopt;
    std::string out = text != nullptr ? text : "";
    nc_free_string(1, &text);
    return out;
  }
  return std::nullopt;
}

std::string double_text(double v) {
  char text[40];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

}  // namespace

void require_netcdf_time_steps(const NETCDF_DATA& data, int32_t dimension, const std::string& file,
                               int32_t first, int32_t last, int64_t origin, int64_t step) {
  if (dimension < 1 || dimension > data.dimension_count || first > last || first < 1) return;
  std::lock_guard<std::mutex> guard(netcdf_lock());
  OpenNetcdf nc(clean_text(file), data.variable_name);
  const int dim = data.dimension_ids[dimension - 1] - 1;
  char name[NC_MAX_NAME + 1] = {};
  size_t length = 0;
  if (nc_inq_dim(nc.id(), dim, name, &length) != NC_NOERR || static_cast<size_t>(last) > length) {
    return;
  }
  // The coordinate variable: the one-dimensional variable of the dimension's own name.
  int var = -1, ndims = 0, dims[NC_MAX_VAR_DIMS] = {};
  if (nc_inq_varid(nc.id(), name, &var) != NC_NOERR ||
      nc_inq_var(nc.id(), var, nullptr, nullptr, &ndims, dims, nullptr) != NC_NOERR || ndims != 1 ||
      dims[0] != dim) {
    return;
  }
  const std::optional<std::string> units = text_attribute(nc.id(), var, "units");
  if (!units) return;
  const std::string calendar = text_attribute(nc.id(), var, "calendar").value_or("");
  const std::string where = "ERROR: the netCDF file " + file + ", variable \"" + name +
                            "\" (units \"" + *units + "\"" +
                            (calendar.empty() ? "" : ", calendar \"" + calendar + "\"") + ")";
  const NETCDF_TIME_UNITS time(*units, calendar);
  if (!time.error().empty()) {
    stop(where + ": " + time.error() + ", so that its times cannot be placed on the civil " +
         "calendar's steps");
  }
  std::vector<double> values(static_cast<size_t>(last - first + 1));
  const size_t start = static_cast<size_t>(first - 1);
  const size_t count = values.size();
  const int status = nc_get_vara_double(nc.id(), var, &start, &count, values.data());
  if (status != NC_NOERR) netcdf_failure(status, "nc_get_vara_double", file, name);
  const std::string civil_origin = netcdf_label_text(origin);
  for (int32_t k = first; k <= last; ++k) {
    const double v = values[static_cast<size_t>(k - first)];
    const std::optional<NETCDF_DATE> date = time.date_of(v);
    const std::string index = "time index " + integer_to_text(k) + " holds " + double_text(v);
    if (!date) stop(where + ": " + index + ", which is no time");
    // A value stands for its step when it lies on the step's start, end or between them.
    const int64_t from = origin + (k - 1) * step;
    const int64_t label = netcdf_date_label(*date);
    if (label < from || label > from + step) {
      stop(where + ": " + index + ", " + netcdf_date_text(*date) + " of its calendar, where " +
           "steps of " + integer_8_to_text(step) + " s from " + civil_origin + " put it from " +
           netcdf_label_text(from) + " to " + netcdf_label_text(from + step));
    }
  }
  nc.close();
}

void release_netcdf_data(NETCDF_DATA& data) {
  if (data.values.is_allocated()) data.values.deallocate();
  data.value_extents.fill(0);
}

}  // namespace nolt
