/* The C-callable routines of the pipe-network topic: one module-level network imported from a
 * directory, computed, and its step values and name lists handed back; accessors of a
 * module-level integer grid and of a module-level vector set. Every argument is passed by
 * reference; a text is a 255-character blank-padded buffer. The libraries do not export these
 * names: a host links the topic's static library. */
#ifndef NOLT_NETWORK_HOST_H
#define NOLT_NETWORK_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* reinitialise 1 releases the network (and its optimisation problem) first; run_kind 2 runs
 * the time loop; any other kind solves the network's program when the network has one (its
 * parameter file asks for it): 1 one solve per step, each started from the last, then every
 * history carried over by one step; any other value one solve of the whole horizon. The values of
 * chamber i (a volume for a reservoir, a head otherwise) and pipe i at step j go to position
 * (j - 1) rows + i; rows and steps the network lacks are 0.0. Writes "Name_Pipes.txt" and
 * "Name_Chmbrs.txt" into the directory, one blank before each name. */
void import_network_and_write_lists(int32_t* reinitialise, int32_t* run_kind, char* directory,
                                    int32_t* chamber_rows, int32_t* pipe_rows,
                                    int32_t* step_columns, double* chamber_values,
                                    double* pipe_values);
/* The phase study on the module-level network: the phase folder and the network folder, the
 * two numbers of the phase file names and the mode passed through; results receives the
 * levels of tanks 3, 2 and 1. The network is released afterwards, also after a stop. */
void run_network_phases_for_caller(char* phase_folder, char* network_folder, int32_t* first,
                                   int32_t* second, int32_t* mode, double* results);
void get_global_array_sizes(int32_t* nx, int32_t* ny);
void copy_global_array_values(int32_t* values, int32_t* nx, int32_t* ny);
void add_point_to_global_vector(double* x, double* y);
void write_global_vectors(const char* file_name);
void get_global_vector_point_count(int32_t* count);
void copy_global_vector_first_point(int32_t* index, double* xs, double* ys);

#ifdef __cplusplus
}
#endif

#endif
