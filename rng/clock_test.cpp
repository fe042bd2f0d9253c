#include "rng/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

namespace ewma {
namespace {

using namespace std::chrono;

// The instant the clock values name, in milliseconds since 1970 UTC: the
// local date and time less the offset from UTC.
std::int64_t instant(const ClockVals& c) {
  const sys_days date =
      year{c[0]} / month{static_cast<unsigned>(c[1])} / day{static_cast<unsigned>(c[2])};
  const auto local = date + hours{c[4]} + minutes{c[5]} + seconds{c[6]} + milliseconds{c[7]};
  return duration_cast<milliseconds>((local - minutes{c[3]}).time_since_epoch()).count();
}

std::int64_t now() {
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The C library's reading of the offset from UTC now, in minutes: its local
// time against its UTC, field by field.
std::int32_t libraryoffset() {
  const std::time_t t = std::time(nullptr);
  const std::tm local = *std::localtime(&t);
  const std::tm utc = *std::gmtime(&t);
  const auto days = [](const std::tm& tm) {
    return sys_days{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                    day{static_cast<unsigned>(tm.tm_mday)}}
        .time_since_epoch()
        .count();
  };
  return static_cast<std::int32_t>((days(local) - days(utc)) * 1440 +
                                   (local.tm_hour - utc.tm_hour) * 60 + local.tm_min - utc.tm_min);
}

TEST(LocalClock, ValuesAreInTheirRanges) {
  const ClockVals c = localclock();
  EXPECT_GE(c[0], 2000);
  EXPECT_GE(c[1], 1);
  EXPECT_LE(c[1], 12);
  EXPECT_GE(c[2], 1);
  EXPECT_LE(c[2], 31);
  EXPECT_GE(c[3], -14 * 60);
  EXPECT_LE(c[3], 14 * 60);
  EXPECT_LE(c[4], 23);
  EXPECT_LE(c[5], 59);
  EXPECT_LE(c[6], 60);
  EXPECT_LE(c[7], 999);
  for (int i = 4; i < 8; ++i) EXPECT_GE(c[i], 0);
}

// Read against the system's UTC clock taken just before and after: a wrong
// offset sign or hour moves the instant by hours, lost milliseconds by up to
// a second. Two reads 137 ms apart cannot both fall in the first
// milliseconds of their seconds, where lost milliseconds would go unseen.
// The lower side allows for a system time that moves in ticks of 15.6 ms.
TEST(LocalClock, NamesTheInstantItIsRead) {
  for (int read = 0; read < 2; ++read) {
    if (read > 0) std::this_thread::sleep_for(milliseconds(137));
    const std::int64_t before = now();
    const ClockVals c = localclock();
    const std::int64_t after = now();
    SCOPED_TRACE(testing::Message()
                 << c[0] << "-" << c[1] << "-" << c[2] << " " << c[4] << ":" << c[5] << ":" << c[6]
                 << "." << c[7] << ", " << c[3] << " min east of UTC");
    EXPECT_GE(instant(c), before - 16);
    EXPECT_LE(instant(c), after);
  }
}

// The offset of the zone the test run sets (EWMA_CLOCK_OFFSET beside TZ), or
// else the C library's reading of the machine's zone, daylight saving
// included in both.
TEST(LocalClock, OffsetIsTheZones) {
  const ClockVals c = localclock();
  const char* want = std::getenv("EWMA_CLOCK_OFFSET");
  EXPECT_EQ(c[3], want != nullptr ? std::stoi(want) : libraryoffset());
}

}  // namespace
}  // namespace ewma
