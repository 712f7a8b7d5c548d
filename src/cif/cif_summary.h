#ifndef TOLVARINE_CIF_CIF_SUMMARY_H_
#define TOLVARINE_CIF_CIF_SUMMARY_H_

// The quick summary of an input CIF file: its data block name, formula and
// cell lengths, and whether it holds the minimum of valid data.

#include <future>
#include <string>

namespace tolvarine {

class InputFile;

class CifSummary {
 public:
  std::u16string DataName = u"unknown";
  std::u16string Formula = u"unknown";
  std::u16string Cell = u"unknown";
  bool HasMinimumData = false;

  // Scans the open stream line by line and completes with a new summary, or
  // with the failure that stopped the scan. Closes the stream before it
  // completes, on success and on failure.
  static std::future<CifSummary> QuickAnalyzeCifAsync(InputFile& stream);
};

}  // namespace tolvarine

#endif  // TOLVARINE_CIF_CIF_SUMMARY_H_
