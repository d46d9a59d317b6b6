#include "network_studies/sensitivity/sensitivity_files.hpp"

#include <algorithm>

#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

constexpr size_t field_width = 24;

std::string without_trailing_blanks(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

}  // namespace

void open_study_file(WholeFileStream& file, std::string_view file_name) {
  const std::string name = without_trailing_blanks(file_name);
  if (!file.open(name)) stop("Error opening file: " + name);
}

void write_item_lines(std::string_view file_name, const std::vector<std::string>& items) {
  WholeFileStream file;
  open_study_file(file, file_name);
  for (const std::string& item : items) file << ' ' << without_trailing_blanks(item) << '\n';
  file.close();
}

std::string numbered_file_name(std::string_view stem, int32_t id_a, int32_t id_b,
                               std::string_view extension) {
  std::string name = concatenate_texts(stem, integer_to_text(id_a));
  name = concatenate_texts(name, "_");
  name = concatenate_texts(name, integer_to_text(id_b));
  return concatenate_texts(name, extension);
}

void append_table_field(std::string& line, double value) {
  std::string text = double_to_text(value);
  text.resize(field_width, ' ');
  line += text;
  line += '\t';
}

void write_table_values(WholeFileStream& file, const double* values, int64_t count,
                        int64_t per_line) {
  std::string line;
  if (count <= 0 || per_line <= 0) {
    file << '\n';
    return;
  }
  for (int64_t k = 0; k < count; ++k) {
    append_table_field(line, values[k]);
    if ((k + 1) % per_line == 0 || k + 1 == count) {
      file << line << '\n';
      line.clear();
    }
  }
}

void write_value_tables(std::string_view prefix, int32_t id_a, int32_t id_b,
                        const Array2<double>& first, const Array2<double>& second,
                        const Array2<double>* parameter_values,
                        const Array1<std::string>* parameter_names) {
  const int64_t m = first.size(1);
  const int64_t n = first.size(2);
  if (second.size(1) < m || second.size(2) < n) {
    stop("write_value_tables: the second table of " + std::string(prefix) + " holds fewer than " +
         std::to_string(m) + " x " + std::to_string(n) + " values");
  }
  if (parameter_values != nullptr &&
      (parameter_names == nullptr || parameter_names->size() < parameter_values->size(1) ||
       parameter_values->size(2) < n)) {
    stop("write_value_tables: the parameter values of " + std::string(prefix) +
         " need a name per row and " + std::to_string(n) + " columns");
  }
  {
    WholeFileStream file;
    open_study_file(file, numbered_file_name(prefix, id_a, id_b, ".txt"));
    std::vector<double> column(static_cast<size_t>(std::max<int64_t>(m, 1)));
    for (const Array2<double>* table : {&first, &second}) {
      for (int64_t i = 1; i <= n; ++i) {
        for (int64_t j = 1; j <= m; ++j) column[size_t(j - 1)] = (*table)(j, i);
        write_table_values(file, column.data(), m, n);
      }
    }
    file.close();
  }
  if (parameter_values == nullptr) return;
  WholeFileStream file;
  open_study_file(file,
                  numbered_file_name(concatenate_texts(prefix, "_Values_"), id_a, id_b, ".vpar"));
  const int64_t q = parameter_values->size(1);
  for (int64_t i = 1; i <= n; ++i) {
    file << " New_Param\n";
    for (int64_t j = 1; j <= q; ++j) {
      file << ' ' << without_trailing_blanks((*parameter_names)(j)) << ','
           << without_trailing_blanks(double_to_text((*parameter_values)(j, i))) << '\n';
    }
  }
  file.close();
}

void write_three_index_table(std::string_view stem, int32_t id_a, int32_t id_b,
                             const Array3<double>& table) {
  const int64_t e1 = table.size(1), e2 = table.size(2), e3 = table.size(3);
  WholeFileStream file;
  open_study_file(file, numbered_file_name(stem, id_a, id_b, ".txt"));
  std::vector<double> run(static_cast<size_t>(std::max<int64_t>(e1, 1)));
  for (int64_t i = 1; i <= e2; ++i) {
    for (int64_t j = 1; j <= e3; ++j) {
      for (int64_t h = 1; h <= e1; ++h) run[size_t(h - 1)] = table(h, i, j);
      write_table_values(file, run.data(), e1, e3);
    }
  }
  file.close();
}

void prepare_sensitivity_folders(const NETWORK_BERNOULLI& network) {
  std::string here(sensitivity_folder);
  make_folder_tree(here, true);
  if (!network.directory.empty()) {
    std::string there = concatenate_texts(network.directory, sensitivity_folder);
    make_folder_tree(there, true);
  }
}

}  // namespace nolt
