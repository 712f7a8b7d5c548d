#ifndef TOLVARINE_TESTS_SUPPORT_SAMPLE_CIF_H_
#define TOLVARINE_TESTS_SUPPORT_SAMPLE_CIF_H_

namespace tolvarine::testing {

// A small input that passes every check and has a full summary: data block
// "sample", formula 'C6 H6', cell 5.1 x 6.2 x 7.3.
inline constexpr char kSampleCif[] =
    "data_sample\n"
    "_chemical_formula_sum 'C6 H6'\n"
    "_cell_length_a 5.1\n"
    "_cell_length_b 6.2\n"
    "_cell_length_c 7.3\n"
    "_cell_angle_alpha 90\n"
    "_cell_angle_beta 90\n"
    "_cell_angle_gamma 90\n";

}  // namespace tolvarine::testing

#endif  // TOLVARINE_TESTS_SUPPORT_SAMPLE_CIF_H_
