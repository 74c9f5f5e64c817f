// The gallery's options picker and branch menu drawn headless against
// their references, dark and light: the overview's tiles, the Model page
// with a search, the Effort page, and the branch menu with its list and
// with its new-branch form.
#include <string>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "fendrel/testing/test_fonts.h"
#include "options_view.h"
#include "view_pictures.h"

namespace desktop::gallery {
namespace {

TEST(OptionsView, PagesMatchTheirReferencesDarkAndLight) {
  fendrel::testing::use_test_fonts();
  for (const char* page : {"overview", "model", "effort"}) {
    const std::string name = std::string("options-") + page;
    expect_view_matches("options", {"--page", page}, name + "-dark");
    expect_view_matches("options", {"--page", page, "--light"}, name + "-light");
  }
}

TEST(OptionsView, BranchMenuMatchesItsReferencesDarkAndLight) {
  fendrel::testing::use_test_fonts();
  expect_view_matches("branch-menu", {"--branches", "12"}, "branch-menu-dark");
  expect_view_matches("branch-menu", {"--branches", "12", "--light"}, "branch-menu-light");
  expect_view_matches("branch-menu", {"--creating"}, "branch-menu-form-dark");
  expect_view_matches("branch-menu", {"--creating", "--light"}, "branch-menu-form-light");
}

}  // namespace
}  // namespace desktop::gallery
