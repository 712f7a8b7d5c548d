/*
 * Test doubles that replace the process-wide random source and sleeper for as long as each object
 * lives: the constructor installs it and the destructor installs null in its place. ScriptedRandom
 * hands out values from the front of its queues and logs each request, and RecordingSleeper
 * returns at once and logs each wait.
 */
#include "simulation/simulation_doubles.h"

#include <gtest/gtest.h>

namespace tolvarine::testing {

ScriptedRandom::ScriptedRandom() { SetRandom(this); }

ScriptedRandom::~ScriptedRandom() { SetRandom(nullptr); }

int64_t ScriptedRandom::NextInt(int64_t min, int64_t max) {
  // The range is logged before the script is checked, so an unscripted draw still shows in
  // int_ranges.
  int_ranges.emplace_back(min, max);
  if (ints.empty()) {
    // An empty script records a non-fatal failure and returns min, so the code under test can go
    // on and later failures still show.
    ADD_FAILURE() << "unscripted NextInt(" << min << ", " << max << ")";
    return min;
  }
  int64_t value = ints.front();
  ints.pop_front();
  return value;
}

double ScriptedRandom::NextDouble() {
  ++double_draws;
  if (doubles.empty()) {
    ADD_FAILURE() << "unscripted NextDouble()";
    return 0.0;
  }
  double value = doubles.front();
  doubles.pop_front();
  return value;
}

RecordingSleeper::RecordingSleeper(std::string* trace) : trace_(trace) { SetSleeper(this); }

RecordingSleeper::~RecordingSleeper() { SetSleeper(nullptr); }

void RecordingSleeper::Sleep(std::chrono::milliseconds duration) {
  sleeps.push_back(duration);
  if (trace_ != nullptr) *trace_ += "{sleep " + std::to_string(duration.count()) + "}";
}

}  // namespace tolvarine::testing
