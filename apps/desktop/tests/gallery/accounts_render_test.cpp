// The gallery's accounts card and plan-limit drawings, headless on the GPU
// against their references, in each state, dark and light.
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "accounts_view.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop_gallery.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"

namespace desktop::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

// Each call builds its own shell from `arguments`, so no option carries over from one picture to
// the next. A fatal assertion returns from this helper alone: the calling test goes on to its next
// picture.
void expect_view(std::string_view view, std::initializer_list<std::string_view> arguments, const std::string& name) {
  // The calls share these assertions, so the trace is what tells which picture failed.
  SCOPED_TRACE(name);
  base::Result<GalleryShell> shell = desktop_gallery_shell_with(arguments);
  ASSERT_TRUE(shell.has_value()) << shell.error().message;
  ShellRunOptions options;
  options.reduce_motion = true;
  const fendrel_base::gallery::GalleryView* found = shell->find_view(view);
  // Must stop here on null, since the pointer is dereferenced for the drawing below.
  ASSERT_NE(found, nullptr) << view;
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(*shell, *found, options);
  ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
  fendrel::testing::expect_matches_reference(drawn->pixels, {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                             name);
}

TEST(AccountsCardView, EachStateMatchesItsReferenceDarkAndLight) {
  fendrel::testing::use_test_fonts();
  for (const std::string_view state : k_accounts_card_states) {
    const std::string name = "accounts-card-" + std::string(state);
    // Light is the absence of `--dark` here, not a flag of its own; a state "x" gives
    // accounts-card-x-dark, then accounts-card-x-light.
    expect_view("accounts-card", {"--state", state, "--dark"}, name + "-dark");
    expect_view("accounts-card", {"--state", state}, name + "-light");
  }
}

TEST(LimitViews, TilesRowsRingsBatteriesAndTheChipsPopoversMatchTheirReferencesDarkAndLight) {
  fendrel::testing::use_test_fonts();
  expect_view("limit-tiles", {"--dark"}, "limit-tiles-dark");
  expect_view("limit-tiles", {}, "limit-tiles-light");
  expect_view("limit-chips", {"--dark"}, "limit-chips-dark");
  expect_view("limit-chips", {}, "limit-chips-light");
  // Still reached after a failed assertion in a drawing above, so the null clock is set before a
  // later test in this process runs.
  ai::thread_view::set_clock(nullptr);
}

}  // namespace
}  // namespace desktop::gallery
