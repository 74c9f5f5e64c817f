// The "inputs" view drawn headless, light and dark, against its references,
// and its accessibility tree: every field has a role and a label, and the
// masked field's text is nowhere in it.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

// The option's value comes from a callback; the lambda hands `mode` to the shell when it is asked
// for it, so the theme is set by the same parsing a command line goes through.
GalleryShell inputs_shell(std::string_view mode) {
  GalleryShell shell = component_gallery_shell();
  EXPECT_TRUE(*shell.parse_option("--theme", [&]() -> base::Result<std::string_view> { return mode; }));
  return shell;
}

// A missing view comes back as a failed result, so the caller's `ASSERT_TRUE(drawn)` ends the test
// with that message and the null view is not dereferenced.
base::Result<HeadlessRunResult> inputs_draw(const GalleryShell& shell, ShellRunOptions options = {}) {
  const GalleryView* view = shell.find_view("inputs");
  if (view == nullptr)
    return base::failure("no inputs view");
  return run_shell_headless(shell, *view, options);
}

TEST(InputsView, MatchesItsReferenceInBothModes) {
  fendrel::testing::use_test_fonts();
  for (const char* mode : {"light", "dark"}) {
    const base::Result<HeadlessRunResult> drawn = inputs_draw(inputs_shell(mode));
    ASSERT_TRUE(drawn) << drawn.error().message;
    // The mode completes the picture's name: "light" gives `gallery-inputs-light`.
    fendrel::testing::expect_matches_reference(drawn->pixels,
                                               {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               std::string("gallery-inputs-") + mode);
  }
}

TEST(InputsView, EveryFieldHasARoleAndALabelAndTheMaskedTextIsHidden) {
  fendrel::testing::use_test_fonts();
  ShellRunOptions options;
  options.a11y = true;
  const base::Result<HeadlessRunResult> drawn = inputs_draw(inputs_shell("light"), options);
  ASSERT_TRUE(drawn) << drawn.error().message;
  ASSERT_TRUE(drawn->a11y);
  std::size_t single = 0;
  std::size_t multi = 0;
  bool password = false;
  for (const auto& [id, node] : drawn->a11y->nodes) {
    // This stands before the switch so that it covers nodes of every role, including those the
    // default case skips.
    if (node.value) {
      EXPECT_EQ(node.value->find("hunter2"), std::string::npos);
    }
    switch (node.role) {
      case fendrel::A11yRole::TextInput:
      case fendrel::A11yRole::EmailInput:
      case fendrel::A11yRole::PhoneNumberInput:
      case fendrel::A11yRole::UrlInput:
      case fendrel::A11yRole::DateInput:
      case fendrel::A11yRole::DateTimeInput:
        ++single;
        break;
      case fendrel::A11yRole::PasswordInput:
        ++single;
        password = true;
        EXPECT_EQ(node.label, std::optional<std::string>("Password"));
        EXPECT_FALSE(node.value);
        break;
      case fendrel::A11yRole::MultilineTextInput:
        ++multi;
        break;
      default:
        // `continue` acts on the loop, not the switch, so nodes that are not fields never reach
        // the label check; the cases that `break` do.
        continue;
    }
    EXPECT_TRUE(node.label && !node.label->empty()) << "a field without a name";
  }
  // The password field is among the 18, since its case raises `single` too.
  EXPECT_EQ(single, 18u);
  EXPECT_EQ(multi, 3u);
  EXPECT_TRUE(password);
}

}  // namespace
}  // namespace fendrel_component::gallery
