#pragma once
// The entry points of NoltDll. A host (a C program, or Python through ctypes) creates
// calibration optimisers in the library's table and drives them by their 1-based position,
// maps its own buffers into them, stores its functions in the distributed model of a case,
// reads the model's arrays in place and copies its internal variables; one export runs a whole
// distributed model on a folder, and a few small ones check the exchange of values.
//
// Integers come by address or by value, doubles by address, texts as an address and a length
// given further on (read to that length, at most 255 bytes, a negative length as 0). Host
// memory mapped into an optimiser stays the host's and is never freed here. A position,
// case or slot outside what exists prints one line beginning with "ERROR" and the export's
// name and returns -1 (NaN for the objective, a null address for the addresses) without
// touching anything. A stop met inside an export (a missing or malformed file) returns the
// same failure value after printing its message; the host goes on.

#include <cstdint>

#include "core/entry/export.hpp"

// ---- Optimiser table and calibration ----
NOLT_EXPORT int32_t init_optimizer_py(const char* directory, const char* file_name,
                                      int32_t directory_length, int32_t file_name_length,
                                      const int32_t* index);
NOLT_EXPORT int32_t new_optimizer_files_py(const char* directory, const char* file_name,
                                           int32_t directory_length, int32_t file_name_length);
NOLT_EXPORT int32_t compute_optimizer_py(const int32_t* index);
NOLT_EXPORT double evaluate_model_optimizer_py(const int32_t* index, const int32_t* count,
                                               const double* values);
NOLT_EXPORT int32_t write_mesh_results_optimizer_py(const int32_t* index);

// ---- Host buffers, callbacks and internal variables ----
NOLT_EXPORT int32_t associate_ptr_py(const int32_t* index, const int32_t* case_number,
                                     int32_t type, const int32_t* count, void* target);
NOLT_EXPORT void* get_cptr_py(const int32_t* index, const int32_t* case_number, int32_t type,
                              int32_t* shape);
NOLT_EXPORT int32_t associate_callback_fct(const int32_t* index, const int32_t* case_number,
                                           int32_t slot, const int32_t* count, void* function);
NOLT_EXPORT int32_t test_update_hydro();
NOLT_EXPORT int32_t update_time_delay_py(const int32_t* index, const int32_t* case_number);
NOLT_EXPORT int32_t get_nb_activated_iv_py(const int32_t* index, const int32_t* case_number,
                                           int32_t* count);
NOLT_EXPORT int32_t get_all_activated_iv_py(const int32_t* index, const int32_t* case_number,
                                            const int32_t* step_count,
                                            const int32_t* variable_count, int32_t* identifiers,
                                            double* values, const int32_t* selector);

// ---- One run of a distributed model ----
NOLT_EXPORT int32_t compute_dist_hydro_model_py(const char* directory, int32_t length);

// ---- Test and demonstration exports ----
NOLT_EXPORT int32_t changeval(const int32_t* row, const int32_t* column, const int32_t* value);
NOLT_EXPORT float changevaldbl(const int32_t* row, const int32_t* column, const double* value);
NOLT_EXPORT int32_t create_noltarray(float** data);
NOLT_EXPORT int32_t print_noltarray(int32_t position);
NOLT_EXPORT int32_t createobj(int32_t value);
NOLT_EXPORT int32_t printobj(int32_t slot);
