// The pixel tests' comparison with fendrel's own references: the pictures in
// tests/fixtures/render, with what a mismatch writes going into the build
// folder. A test program that includes this names both folders through its
// build paths (FENDREL_FIXTURES, FENDREL_RENDER_OUTPUT).
#pragma once

#include <filesystem>
#include <string>

#include "fendrel/testing/expect_reference.h"

namespace fendrel::testing {

inline ReferenceFolders fendrel_reference_folders() {
  return {std::filesystem::path(FENDREL_FIXTURES) / "render", std::filesystem::path(FENDREL_RENDER_OUTPUT)};
}

inline void expect_matches_reference(const headless::Pixmap& actual, const std::string& name) {
  expect_matches_reference(actual, fendrel_reference_folders(), name);
}

}  // namespace fendrel::testing
