#include "io/syssignal.h"

namespace ewma::syssignal {

// Windows has neither signal: a write it refuses always fails as a call.
void writesfailquietly() {}

}  // namespace ewma::syssignal
