#include "numerics/optimisation/ipopt_call_interface.hpp"

#include <IpStdCInterface.h>

#include <exception>
#include <string>

#include "core/text/text.hpp"

namespace nolt {

namespace {

// What a handle stands for: the optimiser's problem and the five callbacks of the caller.
struct HandleRecord {
  IpoptProblem problem = nullptr;
  IpoptObjectiveCallback objective = nullptr;
  IpoptConstraintCallback constraints = nullptr;
  IpoptGradientCallback gradient = nullptr;
  IpoptJacobianCallback jacobian = nullptr;
  IpoptHessianCallback hessian = nullptr;
  // The optimiser's iteration count at the end of the last solve.
  int32_t iterations = 0;
};

// The user data of one solve as the optimiser hands it to every callback.
struct SolveData {
  const HandleRecord* record = nullptr;
  int32_t iterations = 0;  // the last iteration the optimiser reported
  int32_t* idat = nullptr;
  double* ddat = nullptr;
  // A stop raised in a callback: it must not unwind through the optimiser, which would
  // swallow it; the solve ends and the stop is raised again once the optimiser has returned.
  std::exception_ptr failure;
};

HandleRecord* record_of(int64_t handle) { return reinterpret_cast<HandleRecord*>(handle); }

// Runs one caller callback; false (evaluation failed) when it reports an error or raises.
template <class Call>
Bool guarded(UserDataPtr user_data, Call&& call) {
  auto* data = static_cast<SolveData*>(user_data);
  if (data->failure) return FALSE;
  try {
    int32_t ierr = 0;
    call(*data, ierr);
    return ierr == 0 ? TRUE : FALSE;
  } catch (...) {
    data->failure = std::current_exception();
    return FALSE;
  }
}

Bool objective_entry(Index n, Number* x, Bool new_x, Number* objective, UserDataPtr user_data) {
  return guarded(user_data, [&](SolveData& d, int32_t& ierr) {
    d.record->objective(n, x, new_x, *objective, d.idat, d.ddat, ierr);
  });
}

Bool gradient_entry(Index n, Number* x, Bool new_x, Number* gradient, UserDataPtr user_data) {
  return guarded(user_data, [&](SolveData& d, int32_t& ierr) {
    d.record->gradient(n, x, new_x, gradient, d.idat, d.ddat, ierr);
  });
}

Bool constraint_entry(Index n, Number* x, Bool new_x, Index m, Number* g, UserDataPtr user_data) {
  return guarded(user_data, [&](SolveData& d, int32_t& ierr) {
    d.record->constraints(n, x, new_x, m, g, d.idat, d.ddat, ierr);
  });
}

// Without a value array the optimiser asks for the structure (task 0).
Bool jacobian_entry(Index n, Number* x, Bool new_x, Index m, Index nele_jac, Index* rows,
                    Index* columns, Number* values, UserDataPtr user_data) {
  return guarded(user_data, [&](SolveData& d, int32_t& ierr) {
    const int32_t task = values == nullptr ? 0 : 1;
    d.record->jacobian(task, n, x, new_x, m, nele_jac, rows, columns, values, d.idat, d.ddat, ierr);
  });
}

Bool hessian_entry(Index n, Number* x, Bool new_x, Number objective_factor, Index m,
                   Number* multipliers, Bool new_multipliers, Index nele_hess, Index* rows,
                   Index* columns, Number* values, UserDataPtr user_data) {
  return guarded(user_data, [&](SolveData& d, int32_t& ierr) {
    const int32_t task = values == nullptr ? 0 : 1;
    d.record->hessian(task, n, x, new_x, objective_factor, m, multipliers, new_multipliers,
                      nele_hess, rows, columns, values, d.idat, d.ddat, ierr);
  });
}

// Counts the iterations; ends them once a callback has raised a stop.
Bool iteration_entry(Index, Index iteration, Number, Number, Number, Number, Number, Number,
                     Number, Number, Index, UserDataPtr user_data) {
  auto* data = static_cast<SolveData*>(user_data);
  data->iterations = static_cast<int32_t>(iteration);
  return data->failure ? FALSE : TRUE;
}

}  // namespace

std::recursive_mutex& ipopt_call_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

int64_t ipcreate(int32_t n, const double* x_lower, const double* x_upper, int32_t m,
                 const double* g_lower, const double* g_upper, int32_t nele_jac, int32_t nele_hess,
                 int32_t index_style, IpoptObjectiveCallback objective,
                 IpoptConstraintCallback constraints, IpoptGradientCallback gradient,
                 IpoptJacobianCallback jacobian, IpoptHessianCallback hessian) {
  if (!objective || !constraints || !gradient || !jacobian || !hessian) return 0;
  std::lock_guard<std::recursive_mutex> lock(ipopt_call_mutex());
  // The optimiser copies the bounds and never writes them.
  IpoptProblem problem = CreateIpoptProblem(
      n, const_cast<double*>(x_lower), const_cast<double*>(x_upper), m,
      const_cast<double*>(g_lower), const_cast<double*>(g_upper), nele_jac, nele_hess, index_style,
      objective_entry, constraint_entry, gradient_entry, jacobian_entry, hessian_entry);
  if (problem == nullptr) return 0;
  SetIntermediateCallback(problem, iteration_entry);
  auto* record = new HandleRecord{problem, objective, constraints, gradient, jacobian, hessian};
  return reinterpret_cast<int64_t>(record);
}

int32_t ipaddintoption(int64_t handle, std::string_view keyword, int32_t value) {
  if (handle == 0) return 1;
  std::string key(trim_trailing_blanks(keyword));
  std::lock_guard<std::recursive_mutex> lock(ipopt_call_mutex());
  return AddIpoptIntOption(record_of(handle)->problem, key.data(), value) ? 0 : 1;
}

int32_t ipaddnumoption(int64_t handle, std::string_view keyword, double value) {
  if (handle == 0) return 1;
  std::string key(trim_trailing_blanks(keyword));
  std::lock_guard<std::recursive_mutex> lock(ipopt_call_mutex());
  return AddIpoptNumOption(record_of(handle)->problem, key.data(), value) ? 0 : 1;
}

int32_t ipaddstroption(int64_t handle, std::string_view keyword, std::string_view value) {
  if (handle == 0) return 1;
  std::string key(trim_trailing_blanks(keyword));
  std::string text(trim_trailing_blanks(value));
  std::lock_guard<std::recursive_mutex> lock(ipopt_call_mutex());
  return AddIpoptStrOption(record_of(handle)->problem, key.data(), text.data()) ? 0 : 1;
}

int32_t ipsolve(int64_t handle, double* x, double* g, double& objective,
                double* constraint_multipliers, double* lower_multipliers,
                double* upper_multipliers, int32_t* idat, double* ddat) {
  if (handle == 0) return static_cast<int32_t>(Invalid_Problem_Definition);
  // Under warm start the optimiser refuses a missing multiplier array, even an empty one
  // (a problem without constraints).
  double empty = 0.0;
  if (constraint_multipliers == nullptr) constraint_multipliers = &empty;
  if (lower_multipliers == nullptr) lower_multipliers = &empty;
  if (upper_multipliers == nullptr) upper_multipliers = &empty;
  SolveData data;
  data.record = record_of(handle);
  data.idat = idat;
  data.ddat = ddat;
  int32_t status = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(ipopt_call_mutex());
    status = static_cast<int32_t>(IpoptSolve(data.record->problem, x, g, &objective,
                                             constraint_multipliers, lower_multipliers,
                                             upper_multipliers, &data));
  }
  record_of(handle)->iterations = data.iterations;
  if (data.failure) std::rethrow_exception(data.failure);
  return status;
}

int32_t ipiterations(int64_t handle) {
  return handle == 0 ? 0 : record_of(handle)->iterations;
}

void ipfree(int64_t handle) {
  if (handle == 0) return;
  HandleRecord* record = record_of(handle);
  {
    std::lock_guard<std::recursive_mutex> lock(ipopt_call_mutex());
    FreeIpoptProblem(record->problem);
  }
  delete record;
}

}  // namespace nolt
