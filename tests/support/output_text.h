#ifndef TOLVARINE_TESTS_SUPPORT_OUTPUT_TEXT_H_
#define TOLVARINE_TESTS_SUPPORT_OUTPUT_TEXT_H_

#include <string>
#include <string_view>

namespace tolvarine::testing {

// Replaces every log time stamp "[HH:mm:ss] " at the start of a line (or
// after a carriage return) by "[--:--:--] ", so whole outputs compare exactly.
std::string MaskTimes(std::string_view text);

// Removes the settings loader's log lines (the missing-file line, the four
// loaded-settings lines and its warnings), for tests whose concern is the rest
// of the run.
std::string DropSettingsLines(std::string_view text);

}  // namespace tolvarine::testing

#endif  // TOLVARINE_TESTS_SUPPORT_OUTPUT_TEXT_H_
