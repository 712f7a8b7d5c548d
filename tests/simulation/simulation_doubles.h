#ifndef TOLVARINE_TESTS_SIMULATION_SIMULATION_DOUBLES_H_
#define TOLVARINE_TESTS_SIMULATION_SIMULATION_DOUBLES_H_

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/random.h"
#include "platform/sleep.h"

namespace tolvarine::testing {

// Hands out scripted draws and records what was asked; installed while it
// lives. A draw beyond the script fails the test.
class ScriptedRandom : public RandomSource {
 public:
  ScriptedRandom();
  ~ScriptedRandom() override;
  int64_t NextInt(int64_t min, int64_t max) override;
  double NextDouble() override;

  std::deque<int64_t> ints;
  std::deque<double> doubles;
  std::vector<std::pair<int64_t, int64_t>> int_ranges;  // every NextInt range asked
  int double_draws = 0;
};

// Returns at once and records each wait; when given a trace, appends
// "{sleep <ms>}" to it, so a recorded console output shows where the waits
// fall. Installed while it lives.
class RecordingSleeper : public Sleeper {
 public:
  explicit RecordingSleeper(std::string* trace = nullptr);
  ~RecordingSleeper() override;
  void Sleep(std::chrono::milliseconds duration) override;

  std::vector<std::chrono::milliseconds> sleeps;

 private:
  std::string* trace_;
};

}  // namespace tolvarine::testing

#endif  // TOLVARINE_TESTS_SIMULATION_SIMULATION_DOUBLES_H_
