#pragma once
// The recorded drawing calls as the tests of the drawable types read them.

#include <ostream>
#include <vector>

#include "platform/gl/gl.hpp"

namespace nolt::gl {

// A call as GoogleTest prints it: name(arguments).
inline void PrintTo(const GL_CALL& call, std::ostream* out) {
  *out << call.name << "(";
  for (size_t k = 0; k < call.arguments.size(); ++k) *out << (k ? ", " : "") << call.arguments[k];
  *out << ")";
}

// The calls recorded on this thread.
inline std::vector<GL_CALL>& recorded() { return thread_recorder().calls; }

}  // namespace nolt::gl
