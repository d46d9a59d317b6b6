// The test and demonstration exports: two module matrices, a table of integers and a list of
// gridded arrays whose cells a host reads in place.

#include <limits>
#include <array>
#include <memory>
#include <typeinfo>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/text/text.hpp"
#include "python_api/exports/nolt_dll_exports.hpp"

namespace nolt {

namespace {

// Storage given at load: 10 x 10 for each matrix, 16 slots in the table.
constexpr int32_t matrix_size = 10;
constexpr int32_t object_slots = 16;

Array2<int32_t>& integer_matrix() {
  static Array2<int32_t> m = [] {
    Array2<int32_t> a(matrix_size, matrix_size);
    a.fill(0);
    return a;
  }();
  return m;
}

Array2<double>& double_matrix() {
  static Array2<double> m = [] {
    Array2<double> a(matrix_size, matrix_size);
    a.fill(0.0);
    return a;
  }();
  return m;
}

struct OBJECT_TABLE {
  int32_t counter = 0;
  std::array<int32_t, object_slots> slots{};
};

OBJECT_TABLE& object_table() {
  static OBJECT_TABLE table;
  return table;
}

// The arrays live as long as the library: the cell addresses handed out stay valid.
std::vector<std::unique_ptr<NOLT_REAL_2D>>& array_list() {
  static auto* list = new std::vector<std::unique_ptr<NOLT_REAL_2D>>();
  return *list;
}

bool in_matrix(const int32_t* row, const int32_t* column) {
  return row != nullptr && column != nullptr && *row >= 1 && *row <= matrix_size &&
         *column >= 1 && *column <= matrix_size;
}

template <class T, class V>
void change_element(Array2<T>& matrix, const int32_t* row, const int32_t* column, const V* value,
                    std::string_view export_name) {
  write_list() << matrix(6, 7);
  if (value == nullptr) {
    write_list() << "ERROR : " << export_name << ": no value";
    return;
  }
  write_list() << *value;
  if (!in_matrix(row, column)) {
    write_list() << "ERROR : " << export_name << ": no element (" +
                        integer_to_text(row ? *row : 0) + ", " +
                        integer_to_text(column ? *column : 0) + ") in the 10 x 10 matrix";
    return;
  }
  matrix(*row, *column) = *value;
}

}  // namespace

}  // namespace nolt

using namespace nolt;

int32_t changeval(const int32_t* row, const int32_t* column, const int32_t* value) {
  return run_entry([&]() -> int32_t {
    change_element(integer_matrix(), row, column, value, "changeval");
    return 1;
  }, -1);
}

float changevaldbl(const int32_t* row, const int32_t* column, const double* value) {
  return run_entry([&]() -> float {
    change_element(double_matrix(), row, column, value, "changevaldbl");
    return 1.0f;
  }, std::numeric_limits<float>::quiet_NaN());
}

int32_t createobj(int32_t value) {
  return run_entry([&]() -> int32_t {
    OBJECT_TABLE& table = object_table();
    if (table.counter >= object_slots) {
      write_list() << "ERROR : createobj: the " + integer_to_text(object_slots) + " slots are taken";
      return -1;
    }
    ++table.counter;
    write_list() << table.counter << value;
    table.slots[static_cast<size_t>(table.counter - 1)] = value;
    return table.counter;
  }, -1);
}

int32_t printobj(int32_t slot) {
  return run_entry([&]() -> int32_t {
    if (slot < 1 || slot > object_slots) {
      write_list() << "ERROR : printobj: no slot " + integer_to_text(slot) + " of " +
                          integer_to_text(object_slots);
      return 1;
    }
    write_list() << object_table().slots[static_cast<size_t>(slot - 1)];
    return 1;
  }, -1);
}

int32_t create_noltarray(float** data) {
  return run_entry([&]() -> int32_t {
    auto array = std::make_unique<NOLT_REAL_2D>();
    HEADER_NOLT_ARRAY header;
    header.reset_header();
    header.nbx = 10;
    header.nby = 20;
    array->init_from_header_real_2d(header);
    NOLT_REAL_2D& current = *array;
    array_list().push_back(std::move(array));
    if (typeid(current) == typeid(NOLT_REAL_2D)) {
      float* first = current.values.data();
      if (data != nullptr) *data = first;
      write_list() << "loc ok" << static_cast<int64_t>(reinterpret_cast<intptr_t>(first));
    }
    return static_cast<int32_t>(array_list().size());
  }, -1);
}

int32_t print_noltarray(int32_t position) {
  return run_entry([&]() -> int32_t {
    const auto& list = array_list();
    if (position < 1 || position > static_cast<int32_t>(list.size())) {
      write_list() << "ERROR : print_noltarray: no array " + integer_to_text(position) +
                          " in the list of " + integer_to_text(static_cast<int32_t>(list.size()));
      return 1;
    }
    const NOLT_REAL_2D& array = *list[static_cast<size_t>(position - 1)];
    if (typeid(array) == typeid(NOLT_REAL_2D)) {
      write_list() << position << array.values(1, 1);
      write_list() << position << array.values(2, 2);
    }
    return 1;
  }, -1);
}
