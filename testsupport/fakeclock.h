#ifndef EWMA_TESTSUPPORT_FAKECLOCK_H_
#define EWMA_TESTSUPPORT_FAKECLOCK_H_

#include "rng/clock.h"

// Clocks for the tests and the benchmarks, in place of the local time.
namespace ewma {

// The clock of a generator whose seeds are given, which must never be read:
// the seeds decide the stream. A read says so on standard error and aborts,
// failing the test or the benchmark that made it.
ClockVals noclock();

// 9 September 2011, 10:20:30.400, two hours east of UTC: a fixed local time
// for seeds taken from the clock.
ClockVals clock2011();

}  // namespace ewma

#endif  // EWMA_TESTSUPPORT_FAKECLOCK_H_
