#include "launcher/results/extracted_results.hpp"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"

namespace nolt {

// ---- EXTRACTED_RESULT --------------------------------------------------------------------------

double EXTRACTED_RESULT::compute_extracted_result_value(int32_t code, int32_t& status) const {
  if (nb_values < 1) {
    status = this->status();
    return 0.0;
  }
  status = 0;
  if (kind != 1) return 0.0;
  const int64_t rows = has_values && values.size(2) >= 2 ? values.size(1) : 0;
  switch (code) {
    case 1: {
      double sum = 0.0;
      for (int64_t i = 1; i <= rows; ++i) sum += values(i, 2);
      return sum / nb_values;
    }
    case 3: {
      if (rows == 0) return DBL_MAX;
      double low = std::numeric_limits<double>::infinity();
      for (int64_t i = 1; i <= rows; ++i) low = std::min(low, values(i, 2));
      return low;
    }
    case 4: {
      if (rows == 0) return -DBL_MAX;
      double high = -std::numeric_limits<double>::infinity();
      for (int64_t i = 1; i <= rows; ++i) high = std::max(high, values(i, 2));
      return high;
    }
    case 20:
      return nb_values <= rows ? values(nb_values, 2) : 0.0;
    default:
      return 0.0;
  }
}

void EXTRACTED_RESULT::extracted_result_copy(Array2<double>& target, int32_t& status) const {
  target.deallocate();
  if (nb_values < 1) {
    target.allocate(1, 1);
    target(1, 1) = 0.0;
    status = this->status();
    return;
  }
  status = 0;
  if (has_values) target = values;
}

void EXTRACTED_RESULT::update_extracted_result(const Array2<double>& new_values) {
  // A failed record holds no series whose length a new run must keep: the run that succeeds
  // at the same number takes its place.
  if (has_values && nb_values >= 0) {
    if (new_values.size(1) != nb_values) {
      write_list() << "ERROR: the dimensions of the extracted results must coincide to be updated!";
      stop("");
    }
    values = new_values;
    return;
  }
  values = new_values;
  has_values = true;
  nb_values = static_cast<int32_t>(new_values.size(1));
}

void EXTRACTED_RESULT::assign_extracted_result(const EXTRACTED_RESULT& source) {
  kind = source.kind;
  nb_values = source.nb_values;
  if (!source.has_values) {
    values.deallocate();
    has_values = false;
    return;
  }
  values = source.values;
  has_values = true;
}

std::string encode_extracted_result(const EXTRACTED_RESULT& result) {
  // The platform is little-endian: the fields go out as they are held.
  std::string bytes(13, '\0');
  const int32_t columns = 2;
  std::memcpy(bytes.data(), &result.identifier, 4);
  std::memcpy(bytes.data() + 4, &result.kind, 1);
  std::memcpy(bytes.data() + 5, &result.nb_values, 4);
  std::memcpy(bytes.data() + 9, &columns, 4);
  if (result.nb_values > 0) {
    // The first two columns only, as the count says: an update may have left a wider array,
    // whose other columns would shift every record after this one.
    const int64_t n = result.nb_values;
    std::string block(static_cast<size_t>(16 * n), '\0');
    for (int64_t j = 1; j <= 2; ++j) {
      for (int64_t i = 1; i <= n; ++i) {
        const double v = result.has_values && i <= result.values.size(1) &&
                                 j <= result.values.size(2)
                             ? result.values(i, j)
                             : 0.0;
        std::memcpy(block.data() + 8 * ((j - 1) * n + i - 1), &v, 8);
      }
    }
    bytes += block;
  }
  return bytes;
}

// ---- DYNAMIC_LIST_OF_EXTRACTED_RESULT ---------------------------------------------------------

DYNAMIC_LIST_OF_EXTRACTED_RESULT::~DYNAMIC_LIST_OF_EXTRACTED_RESULT() {
  if (!released_) destroy_extracted_result_list();
}

void DYNAMIC_LIST_OF_EXTRACTED_RESULT::destroy_extracted_result_list() {
  write_list() << "Destructing the dynamic_list_of_extracted_result object ...";
  delete_spill_file();
  results.deallocate();
  nb = 0;
  nb_allocated = 0;
  released_ = true;
}

void DYNAMIC_LIST_OF_EXTRACTED_RESULT::delete_spill_file() {
  if (swap_unit == 0) return;
  delete_file(trim_trailing_blanks(swap_filename));
  swap_unit = 0;
}

void DYNAMIC_LIST_OF_EXTRACTED_RESULT::reallocate_results(int32_t capacity) {
  Array1<EXTRACTED_RESULT> grown(std::max(capacity, 0));
  const int32_t kept = std::min<int32_t>(static_cast<int32_t>(results.size()), capacity);
  for (int32_t i = 1; i <= kept; ++i) grown(i) = std::move(results(i));
  results = std::move(grown);
  nb_allocated = capacity;
}

void DYNAMIC_LIST_OF_EXTRACTED_RESULT::allocate_extracted_result_list(int32_t n) {
  if (max_in_memory < 1) {
    nb += n;
    // The capacity always covers the entries in use, whatever the increment.
    if (nb > nb_allocated) reallocate_results(std::max(nb_allocated + increment, nb));
    return;
  }
  if (n > max_in_memory) {
    write_list() << "Erreur : incrément de liste supérieur à la place totale dispo pour "
                    "allocation (restriction memoire) !!";
    stop("Le programme va s arreter !! Il faut debugger... Désolé", nullptr, true);
  }
  if (nb + n > max_in_memory) {
    spill_extracted_results();
    nb = n;
    if (nb > nb_allocated) reallocate_results(nb);
    return;
  }
  nb += n;
  if (nb > nb_allocated) {
    reallocate_results(std::max(std::min(nb_allocated + increment, max_in_memory), nb));
  }
}

void DYNAMIC_LIST_OF_EXTRACTED_RESULT::set_extracted_result_entry(int32_t identifier,
                                                                  int32_t kind) {
  allocate_extracted_result_list(1);
  EXTRACTED_RESULT& entry = results(nb);
  entry.identifier = identifier;
  entry.kind = static_cast<int8_t>(kind & 0xFF);
}

void DYNAMIC_LIST_OF_EXTRACTED_RESULT::set_extracted_result_values(int32_t n, const double* data) {
  EXTRACTED_RESULT& entry = results(nb);
  entry.nb_values = n;
  const int32_t rows = std::max(n, 0);
  entry.values.allocate(rows, 2);
  for (int32_t i = 1; i <= rows; ++i) {
    entry.values(i, 1) = data[i - 1];
    entry.values(i, 2) = data[rows + i - 1];
  }
  entry.has_values = true;
}

void DYNAMIC_LIST_OF_EXTRACTED_RESULT::set_extracted_result_failure(int32_t status) {
  EXTRACTED_RESULT& entry = results(nb);
  entry.nb_values = -status;
  entry.values.allocate(1, 2);
  entry.values.fill(0.0);
  entry.has_values = true;
}

void DYNAMIC_LIST_OF_EXTRACTED_RESULT::init_extracted_result_list(std::optional<int32_t> step,
                                                                 std::optional<int32_t> limit,
                                                                 int32_t file_number,
                                                                 std::string_view folder,
                                                                 bool prefix) {
  if (limit) {
    max_in_memory = *limit;
    const std::string name = "swap_" + integer_to_text(file_number) + ".bin";
    swap_filename = prefix ? concatenate_texts(folder, name) : join_path(folder, name);
    if (!write_whole_file(swap_filename, "")) stop("Error opening file: " + swap_filename);
    swap_unit = 1;
  } else {
    max_in_memory = -1;
    swap_unit = 0;
  }
  increment = step.value_or(10);
  if (max_in_memory >= 1 && increment > max_in_memory) increment = max_in_memory;
  nb = 0;
  results.deallocate();
  nb_allocated = 0;
  reallocate_results(std::max(increment, 0));
  released_ = false;
}

void DYNAMIC_LIST_OF_EXTRACTED_RESULT::spill_extracted_results() {
  if (swap_unit == 0) return;
  std::string records;
  for (int32_t i = 1; i <= nb; ++i) records += encode_extracted_result(results(i));
  // Appended: every record is written once, and the file grows as the entries arrive. It is
  // scratch of this list alone, deleted when the list goes.
  std::FILE* file = open_file(swap_filename, "ab");
  if (file == nullptr) stop("Error opening file: " + swap_filename);
  const bool written = std::fwrite(records.data(), 1, records.size(), file) == records.size();
  if (std::fclose(file) != 0 || !written) stop("Error writing file: " + swap_filename);
}

template <class Take>
void DYNAMIC_LIST_OF_EXTRACTED_RESULT::read_spill_file(Take take) const {
  if (swap_unit == 0) return;
  std::FILE* file = open_file(swap_filename, "rb");
  if (!file) {
    write_list() << "WARNING: the spill file " + swap_filename + " cannot be read";
    return;
  }
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  long position = 0;
  EXTRACTED_RESULT scratch;
  while (position < size) {
    unsigned char head[13];
    bool whole = size - position >= 13 && std::fread(head, 1, 13, file) == 13;
    int32_t columns = 0;
    int64_t doubles = 0;
    if (whole) {
      std::memcpy(&scratch.identifier, head, 4);
      std::memcpy(&scratch.kind, head + 4, 1);
      std::memcpy(&scratch.nb_values, head + 5, 4);
      std::memcpy(&columns, head + 9, 4);
      position += 13;
      // Only the two-column records that this list writes are readable.
      whole = columns == 2;
      doubles = scratch.nb_values >= 1 ? int64_t{2} * scratch.nb_values : 0;
      if (whole && doubles * 8 > size - position) whole = false;
    }
    if (!whole) {
      write_list() << "WARNING: the spill file " + swap_filename +
                          " ends inside a record; the records before it are read";
      break;
    }
    if (scratch.nb_values >= 1) {
      scratch.values.allocate(scratch.nb_values, 2);
      if (std::fread(scratch.values.data(), 8, static_cast<size_t>(doubles), file) !=
          static_cast<size_t>(doubles)) {
        write_list() << "WARNING: the spill file " + swap_filename +
                            " ends inside a record; the records before it are read";
        break;
      }
      scratch.has_values = true;
      position += static_cast<long>(doubles * 8);
    } else {
      scratch.values.deallocate();
      scratch.has_values = false;
    }
    if (!take(scratch)) break;
  }
  std::fclose(file);
}

namespace {

void size_outputs(Array1<double>* values, Array1<int32_t>& statuses, int32_t n) {
  if (values && values->size() < n) values->allocate(n);
  if (statuses.size() < n) statuses.allocate(n);
}

}  // namespace

void DYNAMIC_LIST_OF_EXTRACTED_RESULT::compute_extracted_statistics(Array1<double>& values,
                                                                    int32_t code, int32_t n,
                                                                    Array1<int32_t>& statuses) {
  size_outputs(&values, statuses, n);
  Array1<int32_t> identifiers(std::max(n, 0));
  int32_t k = 0;
  auto take = [&](const EXTRACTED_RESULT& result) {
    if (k >= n) return false;
    ++k;
    identifiers(k) = result.identifier;
    values(k) = result.compute_extracted_result_value(code, statuses(k));
    return true;
  };
  read_spill_file(take);
  for (int32_t i = 1; i <= nb && take(results(i)); ++i) {
  }
  // Only the positions filled are sorted: the ones a larger n leaves unwritten hold no result.
  if (k > 1) {
    quicksort_integers_with_integer_and_double(1, k, identifiers.data(), statuses.data(),
                                               values.data(), k, k, k);
  }
}

void DYNAMIC_LIST_OF_EXTRACTED_RESULT::get_all_extracted_results(Array1<DOUBLE_ARRAY>& out,
                                                                 int32_t n,
                                                                 Array1<int32_t>& statuses,
                                                                 std::optional<int32_t> filter,
                                                                 std::optional<bool> sort,
                                                                 std::optional<bool> memory) {
  size_outputs(nullptr, statuses, n);
  if (out.size() < n) out.allocate(n);
  for (DOUBLE_ARRAY& a : out) a = DOUBLE_ARRAY{};
  Array1<int32_t> identifiers(std::max(n, 0));
  int32_t k = 0;
  auto take = [&](const EXTRACTED_RESULT& result, int32_t identifier) {
    if (k >= n) return false;
    ++k;
    identifiers(k) = identifier;
    result.extracted_result_copy(out(k).values, statuses(k));
    return true;
  };
  read_spill_file([&](const EXTRACTED_RESULT& record) {
    if (filter && record.identifier != *filter) return true;
    return take(record, filter ? k + 1 : record.identifier);
  });
  if (memory.value_or(true)) {
    for (int32_t i = 1; i <= nb && take(results(i), results(i).identifier); ++i) {
    }
  }
  if (!filter && sort.value_or(true) && k > 1) {
    Array1<int32_t> permutation(k);
    for (int32_t i = 1; i <= k; ++i) permutation(i) = i;
    quicksort_integers_with_integers(1, k, identifiers.data(), permutation.data(), k, k);
    Array1<int32_t> old_statuses(k);
    Array1<DOUBLE_ARRAY> old_results(k);
    for (int32_t i = 1; i <= k; ++i) {
      old_statuses(i) = statuses(i);
      old_results(i) = std::move(out(i));
    }
    for (int32_t i = 1; i <= k; ++i) {
      statuses(i) = old_statuses(permutation(i));
      out(i) = std::move(old_results(permutation(i)));
    }
  }
}

DOUBLE_ARRAY DYNAMIC_LIST_OF_EXTRACTED_RESULT::get_extracted_result_by_id(
    int32_t identifier, int32_t& status, std::optional<int32_t> occurrence,
    std::optional<bool> warning) {
  DOUBLE_ARRAY result;
  status = 0;
  auto copy = [&](const EXTRACTED_RESULT& entry) {
    entry.extracted_result_copy(result.values, status);
    result.nb_columns = static_cast<int32_t>(result.values.size(2));
    result.nb_rows = static_cast<int32_t>(result.values.size(1));
  };
  for (int32_t i = 1; i <= nb; ++i) {
    if (results(i).identifier == identifier) {
      copy(results(i));
      return result;
    }
  }
  if (warning.value_or(true)) write_list() << "WARNING : Not validated yet!";
  int32_t previous = -1000001;
  int32_t run = 0;
  read_spill_file([&](const EXTRACTED_RESULT& record) {
    if (record.identifier == previous) {
      ++run;
    } else {
      previous = record.identifier;
      run = 1;
    }
    // Only the record sought is copied: an identifier found in neither store gives an empty
    // result, not the last record read.
    if (record.identifier != identifier || (occurrence && run != *occurrence)) return true;
    copy(record);
    return false;
  });
  return result;
}

}  // namespace nolt
