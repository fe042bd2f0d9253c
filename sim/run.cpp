#include "sim/run.h"

#include <cfenv>
#include <ostream>

namespace ewma {

void setfpenv() {
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
}

int run(std::istream&, std::ostream& out, std::ostream&, const Clock&) {
  out << "The simulation is not built yet.\n";
  return 0;
}

}  // namespace ewma
