#ifndef TOLVARINE_SIMULATION_SIMULATION_STATS_H_
#define TOLVARINE_SIMULATION_SIMULATION_STATS_H_

// The record of a run: whether it ended in an error and with which message.
// A value type: two records are equal when their members are.

#include <cstdint>
#include <optional>
#include <string>

namespace tolvarine {

class SimulationStats {
 public:
  SimulationStats(bool hasError, std::optional<std::u16string> errorMessage);

  bool HasError;
  std::optional<std::u16string> ErrorMessage;  // may be absent

  // "SimulationStats { HasError = False, ErrorMessage = text }"; an absent
  // message shows as nothing.
  std::u16string ToString() const;
  // Appends "HasError = ..., ErrorMessage = ..." to `builder`; always true
  // (members were written).
  bool PrintMembers(std::u16string& builder) const;

  // False for an absent record; two absent messages are equal, an absent and
  // an empty one are not.
  bool Equals(const SimulationStats* other) const;
  // Equal records hash alike within one process; the value may differ from
  // one process to the next.
  int32_t GetHashCode() const;

  friend bool operator==(const SimulationStats& a, const SimulationStats& b) {
    return a.Equals(&b);
  }
};

}  // namespace tolvarine

#endif  // TOLVARINE_SIMULATION_SIMULATION_STATS_H_
