// The isolated fontconfig configuration of tests and benchmarks.
#include "fendrel/testing/test_fonts.h"

#include <cstdlib>

namespace fendrel::testing {

std::filesystem::path test_fonts_config() { return FENDREL_TEST_FONTS_CONFIG; }

void use_test_fonts() { ::setenv("FONTCONFIG_FILE", FENDREL_TEST_FONTS_CONFIG, 1); }

}  // namespace fendrel::testing
