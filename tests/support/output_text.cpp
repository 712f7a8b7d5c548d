/*
 * Text helpers that make recorded program output comparable. MaskTimes blanks the clock part of
 * log stamps at line starts, and DropSettingsLines removes whole lines whose text after the stamp
 * begins with one of the settings messages.
 */
#include "support/output_text.h"

#include <cctype>

namespace tolvarine::testing {

namespace {

bool IsTimeStampAt(std::string_view text, size_t i) {
  static constexpr std::string_view kShape = "[00:00:00] ";
  // Written as a difference so it cannot overflow; i is always below text.size() here.
  if (text.size() - i < kShape.size()) return false;
  for (size_t k = 0; k < kShape.size(); ++k) {
    char c = text[i + k];
    // Each '0' in the shape stands for any digit and every other character must match as it is;
    // "[12:34:56] " matches, "[1:23:45] " does not.
    if (kShape[k] == '0' ? !std::isdigit(static_cast<unsigned char>(c)) : c != kShape[k]) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string MaskTimes(std::string_view text) {
  std::string masked;
  masked.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // A carriage return also starts a line, so a stamp right after a bare "\r" is masked too.
    bool line_start = i == 0 || text[i - 1] == '\n' || text[i - 1] == '\r';
    if (line_start && IsTimeStampAt(text, i)) {
      masked += "[--:--:--] ";
      // 11 is the length of the stamp shape, which is skipped whole after its replacement.
      i += 11;
    } else {
      masked.push_back(text[i++]);
    }
  }
  return masked;
}

std::string DropSettingsLines(std::string_view text) {
  static constexpr std::string_view kMarkers[] = {
      "] [INFO] appsettings.json not found",  "] [INFO] Config loaded: ",
      "] [INFO] Atom filtering options: ",     "] [INFO] Energy calculation options: ",
      "] [INFO] Power user mode options: ",    "] [WARN] Failed to parse appsettings.json",
      "] [WARN] Could not write appsettings.json",
  };
  std::string kept;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // Each line keeps its newline, and a last line without one runs to the end of the text.
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(start, end - start);
    bool drop = false;
    for (std::string_view marker : kMarkers) {
      // Offset 9 is just past "[HH:mm:ss", so each marker begins with the stamp's closing bracket;
      // substr clips at the line end, so a shorter line cannot match.
      if (line.size() > 10 && line.substr(9, marker.size()) == marker) drop = true;
    }
    if (!drop) kept.append(line);
    start = end;
  }
  return kept;
}

}  // namespace tolvarine::testing
