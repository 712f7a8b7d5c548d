#ifndef TOLVARINE_TESTS_SUPPORT_SWAPPED_SYSTEM_CALLS_H_
#define TOLVARINE_TESTS_SUPPORT_SWAPPED_SYSTEM_CALLS_H_

#include "platform/system_call_table.h"

namespace tolvarine::testing {

// Puts the system-call table back as it was when the object goes, so a test
// can make one call fail by setting its entry in SystemCalls().
class SwappedSystemCalls {
 public:
  SwappedSystemCalls() : saved_(SystemCalls()) {}
  ~SwappedSystemCalls() { SystemCalls() = saved_; }
  SwappedSystemCalls(const SwappedSystemCalls&) = delete;
  SwappedSystemCalls& operator=(const SwappedSystemCalls&) = delete;

 private:
  SystemCallTable saved_;
};

}  // namespace tolvarine::testing

#endif  // TOLVARINE_TESTS_SUPPORT_SWAPPED_SYSTEM_CALLS_H_
