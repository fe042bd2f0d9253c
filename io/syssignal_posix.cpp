#include <signal.h>

#include "io/syssignal.h"

namespace ewma::syssignal {

// Ignored, a write past the file size limit fails with EFBIG and a write to
// a pipe with no reader with EPIPE.
void writesfailquietly() {
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ::sigaction(SIGXFSZ, &ign, nullptr);
  ::sigaction(SIGPIPE, &ign, nullptr);
}

}  // namespace ewma::syssignal
