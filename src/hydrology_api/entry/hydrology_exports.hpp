#pragma once
// The entry points of NoltHydrology. A host names its simulation, may have the default main
// parameter file written, and initialises the library's one distributed hydrological model;
// nothing else of the model is exported.
//
// Texts come with their lengths and need no terminating zero: at most the given number of
// bytes is read (none for a length of 0 or less, when the pointer may be null), a zero byte
// ends a text early, and each text keeps at most 255 bytes.
//
// Each entry returns 0, or -1 when a stop (a missing or malformed file of the model) ended it:
// the stop has printed its message, and the host goes on.

#include <cstdint>

#include "core/entry/export.hpp"

namespace nolt {

class DISTRIBUTED_HYDRO_MODEL;

// The library's one distributed model, in its default state from the loading of the library
// until it is unloaded.
DISTRIBUTED_HYDRO_MODEL& library_model();

}  // namespace nolt

// The model's directory, generic name, output directory and output name (the output pair is
// always taken as given, also when blank).
NOLT_EXPORT int32_t set_directory_filename(const char* directory, const char* generic_name,
                                           const char* output_directory, const char* output_name,
                                           int32_t directory_length, int32_t generic_name_length,
                                           int32_t output_directory_length,
                                           int32_t output_name_length);
// "Main_model.param.default" in the model's directory, and the drainage basin's default file
// under "Characteristic_maps".
NOLT_EXPORT int32_t write_default_parameters();
// The model's initialisation from its files, then a closing console line.
NOLT_EXPORT int32_t init_hydrological_model();
