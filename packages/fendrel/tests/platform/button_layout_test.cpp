// Tests of fendrel/platform/button_layout.h: reading the desktop's
// button-layout text.
#include "fendrel/platform/button_layout.h"

#include <gtest/gtest.h>

namespace fendrel {
namespace {

using Side = std::array<std::optional<WindowButton>, 3>;
constexpr auto Min = WindowButton::Minimize;
constexpr auto Max = WindowButton::Maximize;
constexpr auto Close = WindowButton::Close;

// A text passes if it holds at least one valid button or names nothing at all. Unknown names
// beside a valid button are no error.
TEST(WindowButtonLayoutTest, ParsesBothSides) {
  struct Case {
    std::string_view text;
    Side left;
    Side right;
    const char* why;
  };
  // The text is split at its first colon only. In "close:minimize:maximize" the right part is
  // "minimize:maximize", which names no button, so just the left close remains.
  const Case cases[] = {
      {"appmenu:minimize,maximize,close", {}, {Min, Max, Close}, "unknown names beside buttons are dropped"},
      {"close,minimize:maximize", {Close, Min}, {Max}, "buttons on both sides"},
      {"minimize,maximize,close", {}, {Min, Max, Close}, "without a colon everything is on the right"},
      {"close:close", {Close}, {}, "a button seen already is skipped, across sides too"},
      {":  close , ,minimize ", {}, {Close, Min}, "names are trimmed and empty ones skipped"},
      {"close:minimize:maximize", {Close}, {}, "a later colon stays in the right part, spoiling its name"},
      {"", {}, {}, "the empty text is an empty layout"},
      {":", {}, {}, "a lone colon is an empty layout"},
      {"Close:close", {}, {Close}, "names are case-sensitive; one valid button is enough"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto layout = WindowButtonLayout::parse(c.text);
    ASSERT_TRUE(layout.has_value()) << layout.error().message;
    // Buttons fill the slots from the front and unused ones stay nullopt, so comparing whole
    // arrays also catches an extra button.
    EXPECT_EQ(layout->left, c.left);
    EXPECT_EQ(layout->right, c.right);
  }
}

TEST(WindowButtonLayoutTest, RefusesTextsWithoutAnyButton) {
  struct Case {
    std::string_view text;
    std::string_view message;
    const char* why;
  };
  // The quoted text keeps its tab, written as \t, while the listed name has lost it to trimming.
  // Names from both sides are listed, left before right.
  const Case cases[] = {
      {"Close:Menu", "button layout string \"Close:Menu\" contains no valid buttons (unrecognized: Close, Menu)",
       "capitalised names are unknown"},
      {"appmenu", "button layout string \"appmenu\" contains no valid buttons (unrecognized: appmenu)",
       "one unknown name"},
      {"a\"b\\c\t:x", "button layout string \"a\\\"b\\\\c\\t:x\" contains no valid buttons (unrecognized: a\"b\\c, x)",
       "the text is quoted with escapes; the names are not"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Unlike the empty text, a text with names but no button among them is refused.
    auto layout = WindowButtonLayout::parse(c.text);
    ASSERT_FALSE(layout.has_value());
    EXPECT_EQ(layout.error().message, c.message);
  }
}

}  // namespace
}  // namespace fendrel
