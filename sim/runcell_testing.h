#ifndef EWMA_SIM_RUNCELL_TESTING_H_
#define EWMA_SIM_RUNCELL_TESTING_H_

#include <cstdint>

#include "sim/runcell.h"

namespace ewma {

// For tests: up to n steps of two trials side by side, as runcell runs them,
// on chosen deviates. The lead's next step is la + 1 (0-based index la), its
// statistic `lead`, its deviates those in ws.znorm; the follower's next step
// is fa + 1, its statistic `follow`, its deviates fresh[0..n-1], stored into
// ws.znorm from fa on as it reads them. Stops after the first step where
// either signals; says which did.
struct SideBySide {
  std::int32_t steps;
  bool leadsig, followsig;
  double lead, follow;  // the statistics after the last step
};
SideBySide sidebyside(const Chart& chart, Workspace& ws, std::int32_t la, std::int32_t fa,
                      double lead, double follow, const double* fresh, std::int32_t n);

}  // namespace ewma

#endif  // EWMA_SIM_RUNCELL_TESTING_H_
