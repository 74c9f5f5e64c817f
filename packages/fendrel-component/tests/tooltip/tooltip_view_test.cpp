// The tooltip view in a window on the test platform: which key binding it
// shows (the given one, the action's in its context, none), that an
// unbound action leaves no room for a binding, the 320-pixel limit of text
// content against unlimited element content, the popup skin's surface, and
// two builds making two entities.
#include "fendrel_component/tooltip/tooltip.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_component/styled/popup_skin.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::tooltip {
namespace {

using namespace fendrel;
using fendrel::testing::PointerWindow;

class TipSave final : public UnitAction<TipSave> {
 public:
  static constexpr std::string_view k_name = "tooltip_view_test::Save";
};

class TipUnbound final : public UnitAction<TipUnbound> {
 public:
  static constexpr std::string_view k_name = "tooltip_view_test::Unbound";
};

void tip_setup(App& app) {
  if (!app.has_global<theme::Theme>())
    theme::init(app);
}

// A window that draws the tooltip `make` gives inside a "Workspace" context
// holding the focus.
struct TipWindow {
  explicit TipWindow(std::function<Tooltip()> make, Size<Pixels> size = {px(800), px(600)})
      : focus(std::make_shared<std::optional<FocusHandle>>()),
        window(
            [make, focus = focus](Window& window, App& app) {
              tip_setup(app);
              if (!*focus)
                *focus = FocusHandle(app.focus_handles());
              // A flex row at the start: the bubble takes its content's
              // width, as the overlay's positioner gives it.
              Div root = div().key_context(KeyContext::parse("Workspace")).track_focus(**focus);
              root.style().display = Display::Flex;
              root.style().align_items = AlignItems::Start;
              root.push_child(into_any_element(make().build(window, app)));
              return into_any_element(std::move(root));
            },
            size) {
    window.with_window([this](Window& w, App&) { w.focus(**focus); });
  }

  // The bubble: the drawn quad with a 1-pixel border.
  std::optional<Quad> bubble() {
    for (const Quad& quad : window.scene().quads())
      if (quad.border_widths.top.value() == 1.0f)
        return quad;
    return std::nullopt;
  }
  float bubble_width() {
    std::optional<Quad> quad = bubble();
    return quad ? quad->bounds.size.width.value() : -1.0f;
  }
  std::optional<std::string> binding(const Tooltip& tip) {
    std::optional<std::string> out;
    fendrel::testing::in_window(window.cx, window.handle, [&](Window& w, App& app) {
      if (std::optional<kbd::Kbd> kbd = tip.shown_binding(w, app))
        out = kbd::Kbd::format(kbd->stroke());
    });
    return out;
  }

  std::shared_ptr<std::optional<FocusHandle>> focus;
  PointerWindow window;
};

TEST(TooltipViewTest, TheBindingShownIsTheGivenOneElseTheActionsInItsContextElseNone) {
  struct Case {
    const char* name;
    std::function<Tooltip()> make;
    std::optional<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"no action, no binding", [] { return Tooltip("Save"); }, std::nullopt},
      {"an action without a binding", [] { return Tooltip("Save").action(TipUnbound()); }, std::nullopt},
      {"the action in the focused context", [] { return Tooltip("Save").action(TipSave()); }, "Ctrl+S"},
      {"the action in a named context",
       [] { return Tooltip("Save").action(TipSave(), SharedString::from_static("Editor")); }, "Ctrl+E"},
      // Not readable as a context: looked up in the focused context instead.
      {"an unreadable context", [] { return Tooltip("Save").action(TipSave(), SharedString::from_static("((")); },
       "Ctrl+S"},
      {"a given binding wins over the action's",
       [] {
         return Tooltip("Save").action(TipSave()).key_binding(kbd::Kbd(*Keystroke::parse("alt-q")));
       },
       "Alt+Q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TipWindow w(c.make);
    w.window.cx.update([](App& app) {
      app.bind_keys({KeyBinding("ctrl-s", TipSave(), "Workspace"), KeyBinding("ctrl-e", TipSave(), "Editor")});
    });
    w.window.frame();
    Tooltip tip = c.make();
    EXPECT_EQ(w.binding(tip), c.shown);
  }
}

TEST(TooltipViewTest, AnUnboundActionLeavesNoRoomForABindingAndABoundOneWidensTheBubble) {
  auto bound_keys = [](App& app) { app.bind_keys({KeyBinding("ctrl-s", TipSave(), "Workspace")}); };
  TipWindow plain([] { return Tooltip("Save"); });
  TipWindow unbound([] { return Tooltip("Save").action(TipUnbound()); });
  TipWindow bound([] { return Tooltip("Save").action(TipSave()); });
  for (TipWindow* w : {&plain, &unbound, &bound}) {
    w->window.cx.update(bound_keys);
    w->window.frame();
  }
  ASSERT_GT(plain.bubble_width(), 0.0f);
  EXPECT_EQ(unbound.bubble_width(), plain.bubble_width());
  // The binding and the 12-pixel gap before it.
  EXPECT_GT(bound.bubble_width(), plain.bubble_width() + 12.0f);
}

TEST(TooltipViewTest, TextIsHeldTo320PixelsAndWrapsWhileAnElementIsNot) {
  // 1 MB of words: cut to the limit and wrapped onto many lines.
  std::string long_text;
  while (long_text.size() < 1'000'000)
    long_text += "tooltip ";
  const SharedString text(long_text);
  TipWindow wrapped([text] { return Tooltip(text); }, {px(1200), px(400)});
  std::optional<Quad> bubble = wrapped.bubble();
  ASSERT_TRUE(bubble);
  // The content's 320 px, the padding (8 px a side) and the border.
  EXPECT_LE(bubble->bounds.size.width.value(), 320.0f + 16.0f + 2.0f);
  EXPECT_GT(bubble->bounds.size.height.value(), 60.0f);

  TipWindow element([] {
    return Tooltip::element([](Window&, App&) { return into_any_element(fendrel::testing::sized(div(), 500, 10)); });
  });
  EXPECT_EQ(element.bubble_width(), 500.0f + 16.0f + 2.0f);
}

TEST(TooltipViewTest, ThePopupSkinTakesTheSurfaceButTheRadiusAndPaddingStay) {
  TipWindow w([] { return Tooltip("Save"); });
  const std::optional<Quad> plain = w.bubble();
  ASSERT_TRUE(plain);
  const Hsla skin_colour{0.5f, 0.5f, 0.5f, 1.0f};
  w.window.cx.update([&](App& app) { app.set_global(styled::PopupSkin{{}, std::nullopt, skin_colour}); });
  w.window.with_window([](Window& window, App&) { window.refresh(); });
  std::optional<Quad> skinned;
  for (const Quad& quad : w.window.scene().quads())
    if (quad.background.solid == skin_colour)
      skinned = quad;
  ASSERT_TRUE(skinned);
  EXPECT_EQ(skinned->bounds, plain->bounds);
  EXPECT_EQ(skinned->corner_radii.top_left, plain->corner_radii.top_left);
  EXPECT_EQ(skinned->border_color.a, 0.0f);
}

TEST(TooltipViewTest, TwoBuildsMakeTwoEntities) {
  PointerWindow w([](Window&, App& app) {
    tip_setup(app);
    return into_any_element(div());
  });
  w.with_window([](Window& window, App& app) {
    AnyView first = Tooltip("a").build(window, app);
    AnyView second = Tooltip("b").build(window, app);
    EXPECT_NE(first.entity_id(), second.entity_id());
  });
}

}  // namespace
}  // namespace fendrel_component::tooltip
