// What the picture tests of single views share: a view drawn headless after
// a script of input and compared with its reference picture, and test names
// made from the references' file names.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "gallery_headless.h"

namespace fendrel_base::gallery::testing {

// Draws `view` with the tree's own fonts after `script` and compares the
// picture with tests/fixtures/render/<reference>.png.
inline void expect_picture(const GalleryView& view, std::vector<ScriptStep> script, const char* reference) {
  fendrel::testing::use_test_fonts();
  HeadlessRunOptions options;
  options.script = std::move(script);
  base::Result<HeadlessRunResult> drawn = run_gallery_headless(view, options);
  ASSERT_TRUE(drawn) << drawn.error().message;
  fendrel::testing::expect_matches_reference(drawn->pixels, {FENDREL_BASE_REFERENCES, FENDREL_BASE_RENDER_OUTPUT},
                                             reference);
}

// "toast-collapsed" becomes the test name "toast_collapsed".
inline std::string test_name_of(std::string reference) {
  for (char& c : reference) {
    if (c == '-')
      c = '_';
  }
  return reference;
}

}  // namespace fendrel_base::gallery::testing
