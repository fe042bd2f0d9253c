/*
 * Reads the system clock once and splits that instant into local date and time fields, the offset
 * from UTC and milliseconds.
 */
#include <chrono>
#include <ctime>

#include "rng/clock.h"

namespace ewma {

ClockVals localclock() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  // A failed conversion gives eight zeros, so month and day are then outside their ranges.
  if (localtime_r(&secs, &local) == nullptr) return ClockVals{};
  // tm_gmtoff already includes the daylight-saving shift in force.
  const long offset = local.tm_gmtoff / 60;
  return ClockVals{
      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, static_cast<std::int32_t>(offset),
      local.tm_hour,        local.tm_min,     local.tm_sec,  static_cast<std::int32_t>(millis)};
}

}  // namespace ewma
