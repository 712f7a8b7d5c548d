/*
 * Reports the local hour, minute and second from the system clock, or from a clock a test
 * installed with SetClock.
 */
#include "platform/clock.h"

#include <time.h>

namespace tolvarine {

namespace {

class SystemClock : public Clock {
 public:
  LocalTime Now() override {
    time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    return LocalTime{local.tm_hour, local.tm_min, local.tm_sec};
  }
};

// Not owned: SetClock never deletes it.
Clock* g_override = nullptr;

}  // namespace

Clock& GetClock() {
  static SystemClock system_clock;
  return g_override != nullptr ? *g_override : system_clock;
}

void SetClock(Clock* clock) { g_override = clock; }

}  // namespace tolvarine
