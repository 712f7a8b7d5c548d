// Times the driver's input checks (the validator, then the summary) on large
// generated CIF files.
//
//   cif_checks_bench generate DIR        writes the 10 MiB test files into DIR
//   cif_checks_bench run FILE [TIMES]    times the checks TIMES times (default 5)
//   cif_checks_bench once FILE           runs the checks once, for memory figures

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cif/cif_summary.h"
#include "cif/cif_validator.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tolvarine {
namespace {

constexpr size_t kFileSize = 10485760;

// Pads `text` to exactly kFileSize bytes with a final comment line (or cuts
// it there), so every file sits right at the size limit.
std::string ToFileSize(std::string text, char filler) {
  if (text.size() > kFileSize) text.resize(kFileSize);
  text.resize(kFileSize, filler);
  return text;
}

std::string OrdinaryCif() {
  std::string text =
      "data_bench\n"
      "_chemical_name_systematic 'generated benchmark structure'\n"
      "_chemical_formula_sum 'C24 H30 O8'\n"
      "_chemical_formula_weight 446.48\n"
      "_symmetry_space_group_name_H-M 'P 21 21 21'\n"
      "_cell_length_a 6.9986(4)\n"
      "_cell_length_b 12.1754(6)\n"
      "_cell_length_c 53.584(3)\n"
      "_cell_angle_alpha 90\n"
      "_cell_angle_beta 90\n"
      "_cell_angle_gamma 90\n"
      "_cell_volume 4566.0(4)\n"
      "loop_\n"
      "_atom_site_label\n"
      "_atom_site_type_symbol\n"
      "_atom_site_fract_x\n"
      "_atom_site_fract_y\n"
      "_atom_site_fract_z\n"
      "_atom_site_U_iso_or_equiv\n"
      "_atom_site_occupancy\n";
  static const char* kElements[] = {"C", "H", "O", "N"};
  char row[128];
  for (unsigned i = 1; text.size() < kFileSize - 100; ++i) {
    int n = std::snprintf(
        row, sizeof row, "%s%u %s 0.%05u(%u) 0.%05u(%u) 0.%05u(%u) 0.0%03u(%u) 1\n",
        kElements[i % 4], i, kElements[i % 4], (i * 7919) % 100000, i % 9, (i * 104729) % 100000,
        (i + 3) % 9, (i * 1299709) % 100000, (i + 5) % 9, i % 1000, i % 7 + 1);
    text.append(row, static_cast<size_t>(n));
  }
  text += "# ";
  return ToFileSize(std::move(text), '#');
}

std::string LongLinesCif() {
  std::string text = "data_x\n_cell_length_a 1\n_cell_length_b 2\n_cell_length_c 3\n";
  for (int i = 0; text.size() < kFileSize; ++i) {
    // Alternate tag lines and plain lines, each exactly the longest allowed.
    text += i % 2 == 0 ? "_" + std::string(99999, 'x') : std::string(100000, 'y');
    text += '\n';
  }
  text.resize(kFileSize - 1);
  text += '\n';
  return text;
}

// `head`, then `line` over and over up to the size limit.
std::string Repeated(const std::string& line, const std::string& head = "") {
  std::string text = head;
  text.reserve(kFileSize);
  while (text.size() + line.size() <= kFileSize) text += line;
  return ToFileSize(std::move(text), '\n');
}

struct Generated {
  const char* name;
  std::string (*make)();
};

const Generated kFiles[] = {
    {"ordinary.cif", OrdinaryCif},
    {"long_lines.cif", LongLinesCif},
    {"carriage_returns.cif", [] { return std::string(kFileSize, '\r'); }},
    {"lone_underscores.cif", [] { return Repeated("_\n"); }},
    {"data_lines.cif", [] { return Repeated("data_x\n"); }},
    // The same with a small valid head, so that the validator passes them
    // and the summary reads every line too.
    {"head_carriage_returns.cif", [] { return Repeated("\r", "data_x\n_a 1\n"); }},
    {"head_lone_underscores.cif", [] { return Repeated("_\n", "data_x\n"); }},
    {"head_data_lines.cif", [] { return Repeated("data_x\n", "_a 1\n"); }},
};

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Outcome {
  double validator_ms = 0;
  double summary_ms = 0;  // the summary is timed even when the validator refuses the file
  std::string text;
};

// What the driver does: the validator, then (only if it passes) the summary.
Outcome RunChecks(const std::string& path) {
  Outcome outcome;
  auto start = std::chrono::steady_clock::now();
  std::u16string error;
  bool valid = CifValidator::ValidateFile(path, error, false);
  auto middle = std::chrono::steady_clock::now();
  CifSummary summary;
  try {
    InputFile stream(path);
    summary = CifSummary::QuickAnalyzeCifAsync(stream).get();
  } catch (const std::exception& failure) {
    outcome.text = std::string("summary failed: ") + failure.what();
  }
  auto end = std::chrono::steady_clock::now();
  outcome.validator_ms = Milliseconds(middle - start);
  outcome.summary_ms = Milliseconds(end - middle);
  if (!valid) {
    outcome.text = "validator: " + Utf16ToUtf8(error) + " (summary timed anyway)";
  } else if (outcome.text.empty()) {
    outcome.text = "DataName='" + Utf16ToUtf8(summary.DataName) + "', Formula='" +
                   Utf16ToUtf8(summary.Formula) + "', Cell='" + Utf16ToUtf8(summary.Cell) +
                   "', HasMinimumData=" + (summary.HasMinimumData ? "True" : "False");
  }
  return outcome;
}

int Generate(const std::string& dir) {
  for (const Generated& file : kFiles) {
    WriteAllBytes(JoinPath(dir, file.name), file.make());
    std::printf("%s\n", JoinPath(dir, file.name).c_str());
  }
  return 0;
}

int Run(const std::string& path, int times) {
  std::vector<double> validator;
  std::vector<double> summary;
  std::vector<double> driver;
  std::string text;
  for (int i = 0; i < times; ++i) {
    Outcome outcome = RunChecks(path);
    validator.push_back(outcome.validator_ms);
    summary.push_back(outcome.summary_ms);
    bool refused = outcome.text.rfind("validator: ", 0) == 0;
    driver.push_back(outcome.validator_ms + (refused ? 0 : outcome.summary_ms));
    text = outcome.text;
  }
  auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  std::printf(
      "%s\n  %s\n  best of %d: driver checks %.1f ms (validator %.1f ms, summary %.1f ms)\n",
      path.c_str(), text.c_str(), times, best(driver), best(validator), best(summary));
  return 0;
}

int Once(const std::string& path) {
  std::u16string error;
  if (!CifValidator::ValidateFile(path, error, false)) {
    std::printf("validator: %s\n", Utf16ToUtf8(error).c_str());
    return 4;
  }
  InputFile stream(path);
  CifSummary summary = CifSummary::QuickAnalyzeCifAsync(stream).get();
  std::printf("HasMinimumData=%s\n", summary.HasMinimumData ? "True" : "False");
  return 0;
}

int Main(const std::vector<std::string>& args) {
  if (args.size() == 2 && args[0] == "generate") return Generate(args[1]);
  if ((args.size() == 2 || args.size() == 3) && args[0] == "run") {
    return Run(args[1], args.size() == 3 ? std::stoi(args[2]) : 5);
  }
  if (args.size() == 2 && args[0] == "once") return Once(args[1]);
  std::fprintf(stderr, "usage: cif_checks_bench generate DIR | run FILE [TIMES] | once FILE\n");
  return 2;
}

}  // namespace
}  // namespace tolvarine

int main(int argc, char** argv) {
  return tolvarine::Main(std::vector<std::string>(argv + 1, argv + argc));
}
