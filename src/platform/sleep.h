#ifndef TOLVARINE_PLATFORM_SLEEP_H_
#define TOLVARINE_PLATFORM_SLEEP_H_

// Blocking waits on the running thread, behind a small interface so tests can
// run a countdown without waiting.

#include <chrono>

namespace tolvarine {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  // Blocks the calling thread for `duration`.
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// The real sleeper unless a test has set another.
Sleeper& GetSleeper();

// Replaces the sleeper (nullptr restores the real one). For tests.
void SetSleeper(Sleeper* sleeper);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_SLEEP_H_
