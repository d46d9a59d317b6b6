#pragma once
// The optimiser's standard call interface over its C interface: problems are handles (int64,
// 0 = none), indices one-based, and every callback receives the integer and double user-data
// arrays given to the solve. Option calls answer 0 when the option is accepted.
//
// Every call into the optimiser takes one process-wide lock: the sparse direct solver behind
// it keeps module-level work data (its load-balancing module), so two solves must not run at
// the same time; unlocked, parallel solves corrupt that data and crash. The solver's
// factorisations dominate a solve's time, so a lock around them alone would gain nothing.

#include <cstdint>
#include <mutex>
#include <string_view>

namespace nolt {

// The five evaluation callbacks, with the arguments of the standard call interface. Arrays are
// the optimiser's (element k at [k - 1]); idat and ddat are the user data given to the solve;
// ierr = 0 tells success. task is 0 when the structure is asked for, 1 for values (the value
// array is then the only output; without values the arrays of numbers are the output).
using IpoptObjectiveCallback = void (*)(int32_t n, const double* x, int32_t new_x,
                                        double& objective, int32_t* idat, double* ddat,
                                        int32_t& ierr);
using IpoptGradientCallback = void (*)(int32_t n, const double* x, int32_t new_x, double* gradient,
                                       int32_t* idat, double* ddat, int32_t& ierr);
using IpoptConstraintCallback = void (*)(int32_t n, const double* x, int32_t new_x, int32_t m,
                                         double* g, int32_t* idat, double* ddat, int32_t& ierr);
using IpoptJacobianCallback = void (*)(int32_t task, int32_t n, const double* x, int32_t new_x,
                                       int32_t m, int32_t nz, int32_t* constraints,
                                       int32_t* variables, double* values, int32_t* idat,
                                       double* ddat, int32_t& ierr);
using IpoptHessianCallback = void (*)(int32_t task, int32_t n, const double* x, int32_t new_x,
                                      double objective_factor, int32_t m, const double* multipliers,
                                      int32_t new_multipliers, int32_t nnzh, int32_t* rows,
                                      int32_t* columns, double* values, int32_t* idat, double* ddat,
                                      int32_t& ierr);

// Creates a problem; 0 when the optimiser refuses it. The bounds are copied.
int64_t ipcreate(int32_t n, const double* x_lower, const double* x_upper, int32_t m,
                 const double* g_lower, const double* g_upper, int32_t nele_jac, int32_t nele_hess,
                 int32_t index_style, IpoptObjectiveCallback objective,
                 IpoptConstraintCallback constraints, IpoptGradientCallback gradient,
                 IpoptJacobianCallback jacobian, IpoptHessianCallback hessian);

// 0 when the optimiser accepts the option, non-zero otherwise (also without a handle).
int32_t ipaddintoption(int64_t handle, std::string_view keyword, int32_t value);
int32_t ipaddnumoption(int64_t handle, std::string_view keyword, double value);
int32_t ipaddstroption(int64_t handle, std::string_view keyword, std::string_view value);

// Solves from x; x receives the solution, g and objective the final values, the three
// multiplier arrays the final multipliers (read as starting multipliers under warm start).
// Returns the optimiser's status (0 = solved). A stop raised inside a callback ends the solve
// and is raised again here.
int32_t ipsolve(int64_t handle, double* x, double* g, double& objective,
                double* constraint_multipliers, double* lower_multipliers,
                double* upper_multipliers, int32_t* idat, double* ddat);

// The iterations of the handle's last solve (0 before the first, and for 0).
int32_t ipiterations(int64_t handle);

// Releases the handle (nothing for 0).
void ipfree(int64_t handle);

// The lock every call into the optimiser holds (recursive: a model evaluated inside a solve
// may solve a problem of its own).
std::recursive_mutex& ipopt_call_mutex();

}  // namespace nolt
