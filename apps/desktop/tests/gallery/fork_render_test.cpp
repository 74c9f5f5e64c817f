// The gallery's "handoff-dialog" view drawn headless against its
// references, dark and light. The rewind confirmation and a fork listed
// under its parent are states of the "transcript" view.
#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "fendrel/testing/test_fonts.h"
#include "view_pictures.h"

namespace desktop::gallery {
namespace {

TEST(HandoffDialogView, MatchesItsReferenceDarkAndLight) {
  fendrel::testing::use_test_fonts();
  expect_view_matches("handoff-dialog", {}, "handoff-dialog-dark");
  expect_view_matches("handoff-dialog", {"--light"}, "handoff-dialog-light");
}

}  // namespace
}  // namespace desktop::gallery
