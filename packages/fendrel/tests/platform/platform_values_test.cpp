// Tests of the small platform values: prompt buttons, layer-shell anchors and
// their errors, cursor-style texts and activity guards.
#include <gtest/gtest.h>

#include "fendrel/platform/activity_guard.h"
#include "fendrel/platform/cursor_style.h"
#include "fendrel/platform/layer_shell.h"
#include "fendrel/platform/prompt.h"

namespace fendrel {
namespace {

// Pins the exact texts that small platform values produce and the way button texts are recognised,
// mostly through tables whose rows name the rule they cover. The guard test is the one about
// lifetime: it counts how often a release callback runs as guards are moved and destroyed.
TEST(PromptButtonTest, FromText) {
  struct Case {
    std::string_view text;
    PromptButton::Kind kind;
    std::string_view label;
    const char* why;
  };
  const Case cases[] = {
      {"OK", PromptButton::Kind::Ok, "OK", "capitals"},
      {"Ok", PromptButton::Kind::Ok, "OK", "mixed case"},
      {"ok", PromptButton::Kind::Ok, "OK", "lower case"},
      {"O\u212a", PromptButton::Kind::Ok, "OK", "the Kelvin sign lower-cases to k"},
      {"CANCEL", PromptButton::Kind::Cancel, "Cancel", "cancel in capitals"},
      {"Save", PromptButton::Kind::Other, "Save", "other texts keep their case"},
      {"ok ", PromptButton::Kind::Other, "ok ", "no trimming"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // A recognised text takes the fixed label of its kind, so "CANCEL" comes back as "Cancel". Any
    // other text becomes its own label unchanged, and one trailing space is enough to make "ok "
    // such a text.
    auto button = PromptButton::from_text(c.text);
    EXPECT_EQ(button.kind(), c.kind);
    EXPECT_EQ(button.label(), c.label);
  }
}

TEST(AnchorTest, Texts) {
  struct Case {
    Anchor anchor;
    std::string_view display;
    std::string_view debug;
    const char* why;
  };
  // Named bits come first in a fixed order, and whatever remains is printed as one hex number: 17
  // is 0x11, which splits into TOP (1) and 0x10. The two forms differ for the empty set, where the
  // display text is empty but the debug text shows 0x0.
  const Case cases[] = {
      {Anchor::top() | Anchor::left(), "TOP | LEFT", "Anchor(TOP | LEFT)", "two flags in declaration order"},
      {Anchor::right() | Anchor::top(), "TOP | RIGHT", "Anchor(TOP | RIGHT)", "order is fixed, not as set"},
      {Anchor(17), "TOP | 0x10", "Anchor(TOP | 0x10)", "a named and an unnamed bit"},
      {Anchor(16), "0x10", "Anchor(0x10)", "an unnamed bit alone"},
      {Anchor(0xf0 | 15), "TOP | BOTTOM | LEFT | RIGHT | 0xf0", "Anchor(TOP | BOTTOM | LEFT | RIGHT | 0xf0)",
       "every flag, hex in lower case"},
      {Anchor(), "", "Anchor(0x0)", "the empty set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(display_text(c.anchor), c.display);
    EXPECT_EQ(debug_text(c.anchor), c.debug);
  }
  EXPECT_EQ(LayerShellNotSupportedError::message(), "Compositor doesn't support zwlr_layer_shell_v1");
  EXPECT_EQ(LayerShellNotSupportedError::debug_text(), "LayerShellNotSupportedError");
  EXPECT_EQ(PopupNotSupportedError::debug_text(), "PopupNotSupportedError");
  EXPECT_EQ(PopupNotSupportedError::message(), "popups are not supported on this platform");
}

TEST(CursorStyleTest, DebugTextsAreTheNames) {
  EXPECT_EQ(debug_text(CursorStyle::Arrow), "Arrow");
  EXPECT_EQ(debug_text(CursorStyle::IBeamCursorForVerticalLayout), "IBeamCursorForVerticalLayout");
  // A count of 21 makes this value 20, which is the last style only while the enumerators run from
  // 0 without gaps.
  EXPECT_EQ(debug_text(static_cast<CursorStyle>(k_cursor_style_count - 1)), "ContextualMenu")
      << "21 shapes, the last being ContextualMenu";
}

TEST(ActivityGuardTest, RunsItsReleaseOnceWhenDropped) {
  int released = 0;
  {
    ActivityGuard guard([&] { ++released; });
    // Both guards end with this block, the moved-to one first. If the move left the callback
    // active in the source as well, the count after the block would be 2.
    ActivityGuard moved = std::move(guard);
    EXPECT_EQ(released, 0);
  }
  EXPECT_EQ(released, 1) << "a moved-from guard releases nothing";
  { auto noop = ActivityGuard::noop(); }
  EXPECT_EQ(released, 1);
}

}  // namespace
}  // namespace fendrel
