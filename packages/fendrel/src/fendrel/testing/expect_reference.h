// expect_matches_reference(picture, folders, name): a test expectation that a
// drawn frame matches its reference picture (fendrel/testing/reference_picture.h).
// Only test sources include this header (it needs GoogleTest).
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "fendrel/testing/reference_picture.h"

namespace fendrel::testing {

// A mismatch is a failure of the running test, which goes on.
inline void expect_matches_reference(const headless::Pixmap& actual, const ReferenceFolders& folders,
                                     const std::string& name) {
  base::Result<void> compared = compare_with_reference(actual, folders, name);
  if (!compared)
    ADD_FAILURE() << compared.error().message;
}

}  // namespace fendrel::testing
