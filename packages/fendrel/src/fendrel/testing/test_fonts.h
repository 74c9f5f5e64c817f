// The fonts of tests and benchmarks: fontconfig reads the tree's own
// configuration (DejaVu and Noto Color Emoji only), so that the machine's
// fonts never change a measurement or a picture.
#pragma once

#include <filesystem>

namespace fendrel::testing {

// The isolated fontconfig file, tests/fixtures/fonts/fonts.conf.
std::filesystem::path test_fonts_config();

// Sets FONTCONFIG_FILE to `test_fonts_config()`. Call before the first font
// system of the process is made: fontconfig reads the variable when a
// configuration is loaded. Not thread-safe (it changes the environment).
void use_test_fonts();

}  // namespace fendrel::testing
