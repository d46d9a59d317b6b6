#pragma once
// Complex tabulated relations: a relation whose interpolated values are the mean of those of
// two other relations at the same abscissa, and the block's list of them.
//
// The borders between macro cells evaluate their relations while the border loops run in
// parallel. They read their tables without writing them (read_tabular_values_*): what they
// find lies in the border's own record, never in a table that another border may be reading.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/tables/tabular_values.hpp"

namespace nolt {

class BORDER_FV_2D;

class TABULAR_VALUES_COMPLEXE : public TABULAR_VALUES {
 public:
  // 8 and 10 of the table: the complex forms.
  void interpolate_tabular_values(double x, bool hold_first = false,
                                  bool hold_last = false) override {
    interpolate_tabular_values_complexe(x, hold_first, hold_last);
  }
  void interpolate_tabular_values_quadratic(double x) override {
    interpolate_tabular_values_complexe_quadratic(x);
  }
  // Both sources interpolated at x with the options, then each value the mean of theirs. Without
  // both sources, or with sources of different column counts, nothing changes and nothing is
  // said.
  void interpolate_tabular_values_complexe(double x, bool hold_first = false,
                                           bool hold_last = false);
  // The same with the three-point interpolation; the two failures are reported on the console.
  void interpolate_tabular_values_complexe_quadratic(double x);
  // 23: this relation made a copy of `other` (the links as links; file name, name and the
  // fields after the value array left as they are).
  virtual void copy_tabular_values_complexe(const TABULAR_VALUES_COMPLEXE& other);

  // The mean of the two sources' value `column` at x by the three-point interpolation, read
  // without writing them. When a source is missing or the counts differ, the failure is said on
  // the console as by the interpolation in place, and the relation's own value `column` (0
  // when it has none) is given.
  double read_mean_value_quadratic(double x, int32_t column) const;

  TABULAR_VALUES* first_relation = nullptr;   // not owned
  TABULAR_VALUES* second_relation = nullptr;  // not owned
  int32_t owner_border_position = 0;          // computed position of the owning border
  int32_t owner_relation_slot = 0;            // the owner's relation slot

 private:
  bool sources_compatible() const {
    return first_relation != nullptr && second_relation != nullptr &&
           first_relation->column_count == second_relation->column_count;
  }
  void take_mean_of_sources();
};

// Reading a relation without writing it. Every column at abscissa x into out (entry 0 column 1;
// a shorter out takes the first columns): as interpolate_tabular_values with the first row held
// below the table (within the first step of a regular table too), `abscissa` naming the abscissa
// column (the relation's own when 0, another as selecting it would give); or as
// interpolate_tabular_values_quadratic. False, with out unchanged, where the relation gives
// nothing (disabled, no rows, outside without extension).
bool read_tabular_values_linear(const TABULAR_VALUES& r, double x, std::span<double> out,
                                int32_t abscissa = 0);
bool read_tabular_values_quadratic(const TABULAR_VALUES& r, double x, std::span<double> out);
// Value `column` of the three-point interpolation at x; 0 where the relation gives nothing.
double read_tabular_value_quadratic(const TABULAR_VALUES& r, double x, int32_t column);

// The complex relations of a block. Those of the macro borders are owned by the borders' slots
// and only listed here (one per border at most, listed when the border is linked); the list owns
// only the relations that its growth makes. Emptying the list frees its own and keeps listing
// the borders'.
class DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE {
 public:
  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE() = default;
  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE(const DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE&) = delete;
  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE& operator=(
      const DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE&) = delete;
  virtual ~DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE() { finalize_list_of_tabular_values_complexe(); }

  // 0. n new default relations owned by the list; their addresses never change.
  virtual void grow_list_of_tabular_values_complexe(int32_t n);
  // 1. Slot k of the macro border gets its complex relation (made the first time and listed,
  // refilled afterwards: owner position, the slot's two relations, their column count, values 0)
  // and uses it. Under the program's unnamed critical section. A border without such a slot
  // stops.
  virtual void add_tabular_relation_to_list(BORDER_FV_2D& border, int32_t k);
  // The list's own relations freed; count and capacity those of the borders' relations,
  // increment 100.
  void deallocate_tabular_values_complexe_list();
  // The same emptying under the name the 1D network's border set-up gives it; the borders'
  // relations, which the borders own, stay listed.
  void reset_tabular_values_complexe_list() { deallocate_tabular_values_complexe_list(); }
  // The same emptying under the name the 2D block's border creation gives it.
  void init_tabular_values_complexe_list() { deallocate_tabular_values_complexe_list(); }
  void init_list_of_tabular_values_complexe() { deallocate_tabular_values_complexe_list(); }
  void finalize_list_of_tabular_values_complexe();
  // A border's relation leaves the list (its slot is destroyed).
  void forget_border_relation(const TABULAR_VALUES_COMPLEXE* r);

  // Relation e (1..count).
  TABULAR_VALUES_COMPLEXE& element(int32_t e);

  int32_t count = 0;
  int32_t capacity = 0;
  int32_t increment = 100;

 private:
  std::vector<std::unique_ptr<TABULAR_VALUES_COMPLEXE[]>> chunks_;
  int32_t free_in_chunk_ = 0;
  std::vector<TABULAR_VALUES_COMPLEXE*> entries_;
  std::vector<bool> owned_;  // per entry: made by the list's growth
};

}  // namespace nolt
