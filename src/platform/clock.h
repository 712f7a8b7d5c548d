#ifndef TOLVARINE_PLATFORM_CLOCK_H_
#define TOLVARINE_PLATFORM_CLOCK_H_

// The local wall clock, behind a small interface so tests can fix the time.

namespace tolvarine {

struct LocalTime {
  int hour = 0;  // 0-23
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
};

// The machine's clock unless a test has set another.
Clock& GetClock();

// Replaces the clock (nullptr restores the machine's). For tests.
void SetClock(Clock* clock);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_CLOCK_H_
