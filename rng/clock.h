#ifndef EWMA_RNG_CLOCK_H_
#define EWMA_RNG_CLOCK_H_

#include <array>
#include <cstdint>
#include <functional>

namespace ewma {

// The eight clock values of local time, in this order: year, month (1..12),
// day (1..31), offset from UTC in minutes (east positive, daylight saving
// included; not positive when unknown), hour, minute, second, millisecond.
using ClockVals = std::array<std::int32_t, 8>;

// Where the clock values come from; read at most once per run.
using Clock = std::function<ClockVals()>;

// The real local time, read now.
ClockVals localclock();

}  // namespace ewma

#endif  // EWMA_RNG_CLOCK_H_
