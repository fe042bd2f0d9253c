#include <windows.h>

#include "rng/clock.h"

namespace ewma {

namespace {

std::int64_t ticks(const SYSTEMTIME& t) {
  FILETIME f{};
  if (!SystemTimeToFileTime(&t, &f)) return 0;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(f.dwHighDateTime) << 32) |
                                   f.dwLowDateTime);
}

}  // namespace

ClockVals localclock() {
  // One reading of the system time, turned into local time by the zone's
  // rules for that instant, so that the offset and the daylight-saving shift
  // belong to the very time reported.
  SYSTEMTIME utc{}, local{};
  GetSystemTime(&utc);
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return ClockVals{};
  // The two differ by whole minutes; ticks are 100 ns.
  constexpr std::int64_t MINUTE = 600000000;
  const std::int64_t diff = ticks(local) - ticks(utc);
  const auto offset =
      static_cast<std::int32_t>((diff + (diff < 0 ? -MINUTE : MINUTE) / 2) / MINUTE);
  return ClockVals{local.wYear, local.wMonth,  local.wDay,    offset,
                   local.wHour, local.wMinute, local.wSecond, local.wMilliseconds};
}

}  // namespace ewma
