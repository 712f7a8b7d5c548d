/*
 * Implements SimulationStats as a value record. The constructor stores the error flag and the
 * optional message. ToString wraps what PrintMembers writes. Equals compares both members.
 * GetHashCode folds a per-type seed, the flag and the message's hash with a multiply-and-add step.
 */
#include "simulation/simulation_stats.h"

#include <functional>
#include <string_view>
#include <utility>

namespace tolvarine {

namespace {

// The multiplier of the member-by-member hash.
constexpr int32_t kHashMultiplier = -1521134295;

// h * M + value with signed 32-bit wrap-around, done in unsigned arithmetic
// where overflow is defined.
int32_t Combine(int32_t h, int32_t value) {
  // The multiply is done on unsigned values, where it wraps modulo 2^32 instead of overflowing a
  // signed int. The cast back to int32_t gives the two's-complement result.
  uint32_t product = static_cast<uint32_t>(h) * static_cast<uint32_t>(kHashMultiplier);
  return static_cast<int32_t>(product + static_cast<uint32_t>(value));
}

int32_t TextHash(std::u16string_view text) {
  // std::hash returns a size_t, which is truncated here to 32 bits. Its value is only required to
  // stay the same within one execution.
  return static_cast<int32_t>(std::hash<std::u16string_view>{}(text));
}

}  // namespace

SimulationStats::SimulationStats(bool hasError, std::optional<std::u16string> errorMessage)
    : HasError(hasError), ErrorMessage(std::move(errorMessage)) {}

std::u16string SimulationStats::ToString() const {
  std::u16string builder = u"SimulationStats";
  builder += u" { ";
  // PrintMembers always returns true, so the blank before "}" is always written.
  if (PrintMembers(builder)) builder += u" ";
  builder += u"}";
  return builder;
}

bool SimulationStats::PrintMembers(std::u16string& builder) const {
  builder += u"HasError = ";
  builder += HasError ? u"True" : u"False";
  builder += u", ErrorMessage = ";
  // An absent message appends nothing, so it prints like an empty one, although Equals tells the
  // two apart.
  if (ErrorMessage.has_value()) builder += *ErrorMessage;
  return true;
}

bool SimulationStats::Equals(const SimulationStats* other) const {
  // The same object is equal to itself without comparing the message.
  if (other == this) return true;
  if (other == nullptr) return false;
  return HasError == other->HasError && ErrorMessage == other->ErrorMessage;
}

int32_t SimulationStats::GetHashCode() const {
  // The seed is computed once, on the first call.
  static const int32_t kTypeHash = TextHash(u"tolvarine::SimulationStats");
  int32_t h = Combine(kTypeHash, HasError ? 1 : 0);
  // An absent message contributes 0.
  return Combine(h, ErrorMessage.has_value() ? TextHash(*ErrorMessage) : 0);
}

}  // namespace tolvarine
