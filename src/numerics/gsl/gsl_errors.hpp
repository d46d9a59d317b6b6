#pragma once
// GSL's own error handler aborts the process. The toolkit's users of GSL switch it off once,
// so that a GSL condition comes back as the routine's return code or a NaN result.

namespace nolt {

// Switches GSL's error handler off for the whole library (once; later calls do nothing).
void switch_gsl_error_handler_off();

}  // namespace nolt
