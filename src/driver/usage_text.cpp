#include "driver/usage_text.h"

namespace tolvarine {

// The lines end in "\n" whatever the platform's line end: callers compare it
// byte for byte.
const std::string_view kUsageText =
    "Usage:\n"
    "  Tolvarine.exe <atom_filtering> <energy_calculation> <power_user_mode> <input.cif>\n"
    "      <comparison_results.txt> <alerts.rtf>\n"
    "      <structure_with_labels.png> <structure_heatmap.png>\n"
    "      <structure_with_descriptors.png> <output.cif>\n"
    "\n"
    "Parameters:\n"
    "  atom_filtering          : NONE | SYMMETRY | ADVANCED - or from appsettings.json\n"
    "  energy_calculation      : UMA_OMC25_S | UMA_OMC25_M | UMA_OMOL25_S | UMA_OMOL25_M | "
    "MACELES_S | MACE_OFF_24_M | MACE_POLAR1_OMOL25_M | MACE_POLAR1_OMOL25_L | TURBO_QUANTREL"
    " - or from appsettings.json\n"
    "  power_user_mode         : USER | POWERUSER - or from appsettings.json\n"
    "  input.cif               : path to existing input CIF file\n"
    "  comparison_results.txt  : output path for analysis summary (.txt)\n"
    "  alerts.rtf              : output path for alerts/warnings (.rtf)\n"
    "  structure_with_labels.png      : output structure image\n"
    "  structure_heatmap.png          : output heatmap image\n"
    "  structure_with_descriptors.png : output descriptors image\n"
    "  output.cif           : output modified CIF file\n"
    "\n"
    "\n"
    "Example:\n"
    "  Tolvarine.exe NONE MACE_OFF_24_L POWERUSER C:\\data\\job1\\input.cif ^\n"
    "      C:\\data\\job1\\comparison_results.txt C:\\data\\job1\\alerts.rtf ^\n"
    "      C:\\data\\job1\\structure_with_labels.png ^\n"
    "      C:\\data\\job1\\structure_heatmap.png ^\n"
    "      C:\\data\\job1\\structure_with_descriptors.png ^\n"
    "      C:\\data\\job1\\output.cif\n"
    "\n"
    "Exit Codes:\n"
    "  Success              : 0\n"
    "  BadArguments         : 1\n"
    "  InvalidEnum          : 2\n"
    "  InputFileNotFound    : 3\n"
    "  InputFileInvalid     : 4\n"
    "  OutputDirNotWritable : 5\n"
    "  SimulatedError       : 100";

}  // namespace tolvarine
