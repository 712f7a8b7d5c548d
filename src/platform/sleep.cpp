/*
 * Hands out one process-wide sleeper: a test's override when set, otherwise a thread sleeper built
 * on first use.
 */
#include "platform/sleep.h"

#include <thread>

namespace tolvarine {

namespace {

class ThreadSleeper : public Sleeper {
 public:
  void Sleep(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
};

Sleeper* g_override = nullptr;

}  // namespace

Sleeper& GetSleeper() {
  static ThreadSleeper thread_sleeper;
  // Checked on every call, so SetSleeper takes effect at once.
  return g_override != nullptr ? *g_override : thread_sleeper;
}

void SetSleeper(Sleeper* sleeper) { g_override = sleeper; }

}  // namespace tolvarine
