#include "fv2d/cells/cell_storage.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include <unistd.h>

#include "core/console/stop.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "mesh/nodes/nodes.hpp"

namespace nolt {

namespace {

// The pages holding bytes [p, p + bytes) present and writable, their contents kept, in runs
// shared among `threads` threads, each taken as take_pages_for_writing takes a range. Small
// ranges are left to fault in as they are written; so is every range where the system offers
// no such request.
void take_pages(const void* p, size_t bytes, int32_t threads) {
  constexpr size_t smallest = size_t{4} << 20;
  constexpr size_t run = size_t{2} << 20;
  if (p == nullptr || bytes < smallest) return;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) & ~(page - 1);
  const auto runs = static_cast<int64_t>((end - begin + run - 1) / run);
#pragma omp parallel for schedule(dynamic) num_threads(std::max(threads, 1))
  for (int64_t r = 0; r < runs; ++r) {
    const uintptr_t from = begin + static_cast<uintptr_t>(r) * run;
    take_pages_for_writing(reinterpret_cast<void*>(from), std::min<uintptr_t>(run, end - from));
  }
}

void take_places(const SLOT_ARENA& arena, int32_t threads) {
  if (arena.at(1) == nullptr) return;
  take_pages(arena.place(1), arena.stride() * static_cast<size_t>(arena.capacity()), threads);
}

void take_array(const ZEROED_DOUBLES& a, int32_t threads) {
  if (a.is_allocated()) take_pages(a.data(), static_cast<size_t>(a.size()) * sizeof(double), threads);
}

}  // namespace

// Only what the set-up writes whole: the places, and the unknowns, coefficients and rates every
// cell writes at its making. The sources, the borders' coefficients and their fluxes are written
// where a cell or border has one; pages taken for them would hold memory a run may never use.
void BLOCK_STORAGE_2D_FV::take_cell_pages(int32_t threads) {
  take_places(cell_objects_, threads);
  for (const ZEROED_DOUBLES* a : {&unknowns_, &coefficients_, &rhs_}) take_array(*a, threads);
}

void BLOCK_STORAGE_2D_FV::take_border_pages(int32_t threads) { take_places(border_objects_, threads); }

// The strides of the slot arrays: the plain pure-water cell and border. The cell variants add
// no field; a border class that does goes to its pool.
BLOCK_STORAGE_2D_FV::BLOCK_STORAGE_2D_FV()
    : cell_objects_(sizeof(NODE_2D_PURE_WATER)), border_objects_(sizeof(BORDER_PURE_WATER)) {}
BLOCK_STORAGE_2D_FV::~BLOCK_STORAGE_2D_FV() { release(); }

void BLOCK_STORAGE_2D_FV::release() {
  // Objects first: a cell or border may still hold runs of the arrays.
  apart_borders_.clear();
  apart_values_.clear();
  apart_bytes_.clear();
  for (auto p = pools_.rbegin(); p != pools_.rend(); ++p) p->second->clear();
  pools_.clear();
  last_pool_ = nullptr;
  border_objects_.clear();
  cell_objects_.clear();
  for (ZEROED_DOUBLES* a : value_arrays(*this)) a->deallocate();
  state_links_ = {};
  splitting_ = {};
  std::vector<std::unique_ptr<DERIVATIVES_BORDER>>().swap(derivative_records_);
  SIDE_TABLE().swap(cell_side_);
  SIDE_TABLE().swap(border_side_);
  bc_chunks_.clear();
  bc_runs_used_ = 0;
  gutter_areas_.clear();
  derivative_width_ = -1;
  unknown_level_stride_ = 0;
  node_capacity_ = 0;
  border_capacity_ = 0;
}

namespace {
std::vector<double> values_of(const ZEROED_DOUBLES& a) {
  return a.is_allocated() ? std::vector<double>(a.data(), a.data() + a.size())
                          : std::vector<double>();
}
// The array takes the kept values; one made since (or grown) is zero beyond them.
void put_values(ZEROED_DOUBLES& a, const std::vector<double>& kept) {
  if (!a.is_allocated()) return;
  const int64_t n = std::min<int64_t>(a.size(), static_cast<int64_t>(kept.size()));
  std::copy(kept.begin(), kept.begin() + n, a.data());
  std::fill(a.data() + n, a.data() + a.size(), 0.0);
}
}  // namespace

BLOCK_STORAGE_VALUES BLOCK_STORAGE_2D_FV::keep_values() const {
  BLOCK_STORAGE_VALUES kept;
  for (const ZEROED_DOUBLES* a : value_arrays(*this)) kept.arrays.push_back(values_of(*a));
  for (const ZEROED_DOUBLES& c : bc_chunks_) kept.bc_chunks.push_back(values_of(c));
  kept.state_links = state_links_;
  kept.splitting = splitting_;
  kept.kept = true;
  return kept;
}

void BLOCK_STORAGE_2D_FV::restore_values(const BLOCK_STORAGE_VALUES& kept) {
  if (!kept.kept) return;
  const auto arrays = value_arrays(*this);
  for (size_t k = 0; k < arrays.size() && k < kept.arrays.size(); ++k)
    put_values(*arrays[k], kept.arrays[k]);
  for (size_t k = 0; k < bc_chunks_.size(); ++k)
    put_values(bc_chunks_[k], k < kept.bc_chunks.size() ? kept.bc_chunks[k] : std::vector<double>());
  if (kept.state_links.size() == state_links_.size()) state_links_ = kept.state_links;
  if (kept.splitting.size() == splitting_.size()) splitting_ = kept.splitting;
}

namespace {
void size_store(ZEROED_DOUBLES& store, int64_t width, int64_t capacity) {
  if (width > 0 && capacity > 0)
    store.allocate(width * capacity);
  else
    store.deallocate();
}
}  // namespace

void BLOCK_STORAGE_2D_FV::reserve(const CELL_VALUE_SIZES& sizes, int32_t node_capacity,
                                  int32_t border_capacity) {
  release();
  sizes_ = sizes;
  node_capacity_ = std::max(node_capacity, 0);
  border_capacity_ = std::max(border_capacity, 0);
  cell_objects_.reserve(node_capacity_);
  border_objects_.reserve(border_capacity_);
  // The three levels of the unknowns are arrays one after another, each indexed by one stride.
  unknown_level_stride_ = int64_t{std::max(sizes.unknown_count, 0)} * node_capacity_;
  size_store(unknowns_, 3 * int64_t{sizes.unknown_count}, node_capacity_);
  size_store(coefficients_, sizes.coefficient_count, node_capacity_);
  size_store(rhs_, sizes.rhs_count, node_capacity_);
  size_store(source_, sizes.source_count, node_capacity_);
  size_store(wave_speeds_, 1, node_capacity_);
  if (sizes.unknown_count > 0 && border_capacity_ > 0) {
    const int64_t n = int64_t{sizes.unknown_count} * border_capacity_;
    state_links_.assign(static_cast<size_t>(n), 0);
    state_values_.allocate(n);
  }
  size_store(border_coefficients_, sizes.border_coefficient_count, border_capacity_);
  splitting_.assign(static_cast<size_t>(border_capacity_), 0);
  size_store(fluxes_, sizes.flux_count, border_capacity_);
}

int64_t BLOCK_STORAGE_2D_FV::object_count() const {
  int64_t n = 0;
  for (const auto& p : pools_) n += p.second->size();
  n += cell_objects_.size() + border_objects_.size();
  return n;
}

int64_t BLOCK_STORAGE_2D_FV::pool_chunk() const { return 1024; }

VALUE_RUN BLOCK_STORAGE_2D_FV::run_of(ZEROED_DOUBLES& store, int32_t width, int32_t capacity,
                                      int32_t s, const char* what) {
  if (s < 1 || s > capacity)
    stop(std::string("Storage slot ") + std::to_string(s) + " outside the block's " + what);
  if (width <= 0 || !store.is_allocated()) return {};
  return {store.data() + int64_t{width} * (s - 1), width};
}

VALUE_RUN BLOCK_STORAGE_2D_FV::lazy_run_of(ZEROED_DOUBLES& store, int32_t width, int32_t capacity,
                                           int32_t s, const char* what) {
  if (!store.is_allocated()) size_store(store, width, capacity);
  return run_of(store, width, capacity, s, what);
}

UNKNOWN_TRIPLES BLOCK_STORAGE_2D_FV::cell_unknowns(int32_t s) {
  // Slot s's first level (its next values) in the array of the next values.
  const VALUE_RUN r = run_of(unknowns_, sizes_.unknown_count, node_capacity_, s, "cells");
  return {r.data(), sizes_.unknown_count, unknown_level_stride_};
}
VALUE_RUN BLOCK_STORAGE_2D_FV::cell_coefficients(int32_t s) {
  return run_of(coefficients_, sizes_.coefficient_count, node_capacity_, s, "cells");
}
VALUE_RUN BLOCK_STORAGE_2D_FV::cell_rhs(int32_t s) {
  return run_of(rhs_, sizes_.rhs_count, node_capacity_, s, "cells");
}
VALUE_RUN BLOCK_STORAGE_2D_FV::cell_source(int32_t s) {
  return run_of(source_, sizes_.source_count, node_capacity_, s, "cells");
}
VALUE_RUN BLOCK_STORAGE_2D_FV::cell_slopes_x(int32_t s) {
  return lazy_run_of(slopes_x_, sizes_.slope_count, node_capacity_, s, "cells");
}
VALUE_RUN BLOCK_STORAGE_2D_FV::cell_slopes_y(int32_t s) {
  return lazy_run_of(slopes_y_, sizes_.slope_count, node_capacity_, s, "cells");
}
VALUE_RUN BLOCK_STORAGE_2D_FV::cell_maxima(int32_t s) {
  return lazy_run_of(maxima_, sizes_.maxima_count, node_capacity_, s, "cells");
}
VALUE_RUN BLOCK_STORAGE_2D_FV::cell_shields(int32_t s) {
  return lazy_run_of(shields_, 4, node_capacity_, s, "cells");
}
double* BLOCK_STORAGE_2D_FV::cell_wave_speed(int32_t s) {
  if (s < 1 || s > node_capacity_)
    stop("Storage slot " + std::to_string(s) + " outside the block's cells");
  return wave_speeds_.data() + (s - 1);
}
double* BLOCK_STORAGE_2D_FV::cell_diffusion_speed(int32_t s) {
  if (s < 1 || s > node_capacity_)
    stop("Storage slot " + std::to_string(s) + " outside the block's cells");
  if (!diffusion_speeds_.is_allocated()) size_store(diffusion_speeds_, 1, node_capacity_);
  return diffusion_speeds_.data() + (s - 1);
}
double BLOCK_STORAGE_2D_FV::cell_open_area(int32_t s) const {
  if (s < 1 || s > node_capacity_)
    stop("Storage slot " + std::to_string(s) + " outside the block's cells");
  return open_areas_.is_allocated() ? open_areas_.data()[s - 1] : 0.0;
}
double BLOCK_STORAGE_2D_FV::gutter_area(int32_t s) const {
  const auto found = gutter_areas_.find(s);
  return found != gutter_areas_.end() ? found->second : 0.0;
}

void BLOCK_STORAGE_2D_FV::add_gutter_area(int32_t s, double area) {
  if (s < 1 || s > node_capacity_)
    stop("Storage slot " + std::to_string(s) + " outside the block's cells");
  gutter_areas_[s] += area;
}
BORDER_FV_2D& BLOCK_STORAGE_2D_FV::keep_apart_border(std::unique_ptr<BORDER_FV_2D> border) {
  apart_borders_.push_back(std::move(border));
  return *apart_borders_.back();
}

VALUE_RUN BLOCK_STORAGE_2D_FV::apart_values(int32_t n) {
  if (n < 1) return {};
  apart_values_.push_back(std::make_unique<double[]>(static_cast<size_t>(n)));
  return VALUE_RUN(apart_values_.back().get(), n);
}

uint8_t* BLOCK_STORAGE_2D_FV::apart_bytes(int32_t n) {
  if (n < 1) return nullptr;
  apart_bytes_.push_back(std::make_unique<uint8_t[]>(static_cast<size_t>(n)));
  return apart_bytes_.back().get();
}

double* BLOCK_STORAGE_2D_FV::own_cell_open_area(int32_t s) {
  if (s < 1 || s > node_capacity_)
    stop("Storage slot " + std::to_string(s) + " outside the block's cells");
  if (!open_areas_.is_allocated()) size_store(open_areas_, 1, node_capacity_);
  return open_areas_.data() + (s - 1);
}
double BLOCK_STORAGE_2D_FV::border_open_length(int32_t s) const {
  if (s < 1 || s > border_capacity_)
    stop("Storage slot " + std::to_string(s) + " outside the block's borders");
  return open_lengths_.is_allocated() ? open_lengths_.data()[s - 1] : 0.0;
}
double* BLOCK_STORAGE_2D_FV::own_border_open_length(int32_t s) {
  if (s < 1 || s > border_capacity_)
    stop("Storage slot " + std::to_string(s) + " outside the block's borders");
  if (!open_lengths_.is_allocated()) size_store(open_lengths_, 1, border_capacity_);
  return open_lengths_.data() + (s - 1);
}
uint8_t* BLOCK_STORAGE_2D_FV::border_state_links(int32_t s) {
  if (s < 1 || s > border_capacity_)
    stop("Storage slot " + std::to_string(s) + " outside the block's borders");
  if (state_links_.empty()) return nullptr;
  return state_links_.data() + int64_t{sizes_.unknown_count} * (s - 1);
}
double* BLOCK_STORAGE_2D_FV::border_state_values(int32_t s) {
  if (s < 1 || s > border_capacity_)
    stop("Storage slot " + std::to_string(s) + " outside the block's borders");
  if (!state_values_.is_allocated()) return nullptr;
  return state_values_.data() + int64_t{sizes_.unknown_count} * (s - 1);
}
VALUE_RUN BLOCK_STORAGE_2D_FV::border_own_states(int32_t s) {
  return lazy_run_of(own_states_, 2 * sizes_.unknown_count, border_capacity_, s, "borders");
}
VALUE_RUN BLOCK_STORAGE_2D_FV::border_coefficients(int32_t s) {
  return run_of(border_coefficients_, sizes_.border_coefficient_count, border_capacity_, s,
                "borders");
}
VALUE_RUN BLOCK_STORAGE_2D_FV::border_bc_values(int32_t s) {
  if (s < 1 || s > border_capacity_)
    stop("Storage slot " + std::to_string(s) + " outside the block's borders");
  const int32_t width = sizes_.bc_value_count;
  if (width <= 0) return {};
  constexpr int32_t runs_per_chunk = 1024;
  if (bc_chunks_.empty() || bc_runs_used_ == runs_per_chunk) {
    bc_chunks_.emplace_back().allocate(int64_t{width} * runs_per_chunk);
    bc_runs_used_ = 0;
  }
  return {bc_chunks_.back().data() + int64_t{width} * bc_runs_used_++, width};
}
VALUE_RUN BLOCK_STORAGE_2D_FV::border_fluxes(int32_t s) {
  return run_of(fluxes_, sizes_.flux_count, border_capacity_, s, "borders");
}
uint8_t* BLOCK_STORAGE_2D_FV::border_splitting(int32_t s) {
  if (s < 1 || s > border_capacity_)
    stop("Storage slot " + std::to_string(s) + " outside the block's borders");
  return splitting_.data() + (s - 1);
}
VALUE_RUN BLOCK_STORAGE_2D_FV::border_derivatives(int32_t s, int32_t count) {
  if (derivative_width_ < 0) derivative_width_ = std::max(count, 0);
  return lazy_run_of(derivatives_, derivative_width_, border_capacity_, s, "borders");
}

DERIVATIVES_BORDER& BLOCK_STORAGE_2D_FV::border_derivative_record(int32_t s) {
  if (s < 1 || s > border_capacity_)
    stop("Storage slot " + std::to_string(s) + " outside the block's borders");
  if (derivative_records_.empty()) derivative_records_.resize(static_cast<size_t>(border_capacity_));
  std::unique_ptr<DERIVATIVES_BORDER>& d = derivative_records_[static_cast<size_t>(s - 1)];
  if (!d) d = std::make_unique<DERIVATIVES_BORDER>();
  return *d;
}

const DERIVATIVES_BORDER* BLOCK_STORAGE_2D_FV::find_border_derivative_record(int32_t s) const {
  if (s < 1 || static_cast<size_t>(s) > derivative_records_.size()) return nullptr;
  return derivative_records_[static_cast<size_t>(s - 1)].get();
}

STORAGE_SIDE_RECORD& BLOCK_STORAGE_2D_FV::set_side_record(SIDE_TABLE& table, int32_t capacity,
                                                          int32_t s,
                                                          std::unique_ptr<STORAGE_SIDE_RECORD> r,
                                                          const char* what) {
  if (s < 1 || s > capacity || r == nullptr)
    stop(std::string("Side record of storage slot ") + std::to_string(s) + " outside the block's " +
         what);
  if (table.empty()) table.resize(static_cast<size_t>(capacity));
  table[static_cast<size_t>(s - 1)] = std::move(r);
  return *table[static_cast<size_t>(s - 1)];
}

STORAGE_SIDE_RECORD& BLOCK_STORAGE_2D_FV::set_cell_side_record(
    int32_t s, std::unique_ptr<STORAGE_SIDE_RECORD> r) {
  return set_side_record(cell_side_, node_capacity_, s, std::move(r), "cells");
}

STORAGE_SIDE_RECORD& BLOCK_STORAGE_2D_FV::set_border_side_record(
    int32_t s, std::unique_ptr<STORAGE_SIDE_RECORD> r) {
  return set_side_record(border_side_, border_capacity_, s, std::move(r), "borders");
}

void BLOCK_STORAGE_2D_FV::forget_border_derivative_record(int32_t s) {
  if (s >= 1 && static_cast<size_t>(s) <= derivative_records_.size())
    derivative_records_[static_cast<size_t>(s - 1)].reset();
}

}  // namespace nolt
