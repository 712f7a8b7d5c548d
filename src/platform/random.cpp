#include "platform/random.h"

#include <mutex>
#include <random>

namespace tolvarine {

namespace {

class ProcessRandom : public RandomSource {
 public:
  ProcessRandom() {
    // Two words from the platform's entropy source, so that two runs are not
    // bound to repeat each other.
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    engine_.seed(seed);
  }

  int64_t NextInt(int64_t min, int64_t max) override {
    std::lock_guard<std::mutex> guard(lock_);
    return std::uniform_int_distribution<int64_t>(min, max)(engine_);
  }

  double NextDouble() override {
    std::lock_guard<std::mutex> guard(lock_);
    // The top 53 bits scaled by 2^-53: every value is a multiple of 2^-53
    // below 1, which a rounding distribution could not promise.
    return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
  }

 private:
  std::mutex lock_;
  std::mt19937_64 engine_;
};

RandomSource* g_override = nullptr;

}  // namespace

RandomSource& GetRandom() {
  static ProcessRandom process_random;
  return g_override != nullptr ? *g_override : process_random;
}

void SetRandom(RandomSource* random) { g_override = random; }

}  // namespace tolvarine
