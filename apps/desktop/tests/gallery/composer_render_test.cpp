// The gallery's "composer" view drawn headless against its references,
// dark and light: idle, a running turn with two queued, the error card,
// the slash menu, a queued message being edited and the task list.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "composer_view.h"
#include "desktop_gallery.h"
#include "fendrel/testing/test_fonts.h"
#include "view_pictures.h"

namespace desktop::gallery {
namespace {

TEST(ComposerView, EachStateMatchesItsReferenceDarkAndLight) {
  fendrel::testing::use_test_fonts();
  for (const std::string_view state : k_composer_states) {
    const std::string name = "composer-" + std::string(state);
    expect_view_matches("composer", {"--state", state}, name + "-dark");
    expect_view_matches("composer", {"--state", state, "--light"}, name + "-light");
  }
}

}  // namespace
}  // namespace desktop::gallery
