#ifndef TOLVARINE_PLATFORM_RANDOM_H_
#define TOLVARINE_PLATFORM_RANDOM_H_

// The process-wide random generator, behind a small interface so tests can
// script the draws.

#include <cstdint>

namespace tolvarine {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A whole number drawn uniformly from `min` to `max`, both included;
  // requires min <= max.
  virtual int64_t NextInt(int64_t min, int64_t max) = 0;
  // A real number drawn uniformly from [0, 1).
  virtual double NextDouble() = 0;
};

// The process's generator, seeded unpredictably once and safe to use from any
// thread, unless a test has set another.
RandomSource& GetRandom();

// Replaces the generator (nullptr restores the process's). For tests.
void SetRandom(RandomSource* random);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_RANDOM_H_
