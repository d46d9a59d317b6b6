#include "network/aux_files/aux_files.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/whole_file.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"

namespace nolt {

int32_t write_integer_list_file(const Array1<int32_t>& values, std::string_view file_name) {
  const std::string name(trim_trailing_blanks(file_name));
  // The list is complete in its temporary before the old file goes, so that neither a failed
  // deletion nor a failed write leaves a half list.
  WholeFile file;
  const bool opened = file.open(name);
  if (opened) {
    for (const int32_t v : values) file.write(format_integer(v, 12) + "\n");
    // A full disk shows here, while the old file is still there.
    if (std::fflush(file.stream()) != 0 || std::ferror(file.stream())) {
      file.discard();
      stop("Error writing file: " + name);
    }
  }
  if (file_exists(name)) {
    const int32_t status = delete_file(name);
    if (status != 0) {
      file.discard();
      return status;
    }
  }
  if (!opened) stop("Error writing file: " + name);
  file.commit();
  return 0;
}

int32_t write_triplet_file(const Array1<double>& values, const Array2<int32_t>& pairs,
                           std::string_view file_name) {
  std::string text;
  const int32_t n = std::min<int32_t>(values.size(), pairs.size(1));
  for (int32_t i = 1; i <= n; ++i) {
    text += std::string(trim_trailing_blanks(integer_to_text(pairs(i, 1)))) + "\t" +
            std::string(trim_trailing_blanks(integer_to_text(pairs(i, 2)))) + "\t" +
            std::string(trim_trailing_blanks(double_to_text(values(i)))) + "\n";
  }
  const std::string name(trim_trailing_blanks(file_name));
  if (!write_whole_file(name, text)) stop("Error writing file: " + name);
  return 1;
}

int32_t find_duplicate_member_sets(Array1<int32_t>& keys, Array1<int32_t>& members, int32_t n,
                                   int32_t code) {
  n = std::min({n, static_cast<int32_t>(keys.size()), static_cast<int32_t>(members.size())});
  if (n < 2) return 0;
  quicksort_integers_with_integers(1, n, keys.data(), members.data(), n, n);
  // Groups [first, last] of equal keys, from the smallest key to the largest: every key is a
  // group of its own, whatever its value, and the group of the largest key is compared too.
  struct GROUP {
    int32_t first, last;
  };
  std::vector<GROUP> groups;
  for (int32_t i = 1; i <= n;) {
    int32_t j = i;
    while (j < n && keys(j + 1) == keys(i)) ++j;
    quicksort_integers(1, j - i + 1, members.data() + (i - 1), j - i + 1);
    groups.push_back({i, j});
    i = j + 1;
  }
  for (size_t g = 0; g < groups.size(); ++g) {
    const int32_t len = groups[g].last - groups[g].first + 1;
    for (size_t h = g + 1; h < groups.size(); ++h) {
      if (groups[h].last - groups[h].first + 1 != len) continue;
      if (std::equal(members.data() + groups[g].first - 1, members.data() + groups[g].last,
                     members.data() + groups[h].first - 1)) {
        return code;
      }
    }
  }
  return 0;
}

int32_t triplet_matrix_code(const Array1<double>&, const Array2<int32_t>&, int32_t, int32_t,
                            int32_t) {
  return 3;
}

}  // namespace nolt
