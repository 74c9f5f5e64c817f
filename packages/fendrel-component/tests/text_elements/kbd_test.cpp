// Key caps: shortcut texts for the framework's keystroke table and its odd
// key texts, the binding lookups over a real keymap and window, and the
// cap's look with and without the box.
#include "fendrel_component/kbd.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/scene/scene.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/focus.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::kbd {
namespace {

using fendrel::AnyWindowHandle;
using fendrel::App;
using fendrel::KeyBinding;
using fendrel::Keystroke;
using fendrel::Window;
using fendrel::testing::TestAppContext;

// The action that the tests bind to keys; the fixture gives it three bindings that differ in their
// context.
class KbdSave final : public fendrel::UnitAction<KbdSave> {
 public:
  static constexpr std::string_view k_name = "kbd_test::Save";
};

// Has no binding in the fixture's keymap, so lookups for it must come back empty.
class KbdUnbound final : public fendrel::UnitAction<KbdUnbound> {
 public:
  static constexpr std::string_view k_name = "kbd_test::Unbound";
};

// Dereferences the parse result unchecked, so it is only for well-formed texts. Keys the parser
// might not accept are built field by field instead.
Keystroke kbd_stroke(std::string_view text) { return *Keystroke::parse(text); }

TEST(KbdFormatTest, TheShortcutTable) {
  struct Case {
    std::string_view keystroke;
    std::string_view shown;
  };
  // The expected texts join the modifiers and the key with plus signs. The cases cover several
  // spellings of one modifier: "secondary" shows as Ctrl, and both "cmd" and "super" show as Win.
  // "fn" leaves no trace, so "fn-f1" reads just "F1".
  const Case cases[] = {
      {"ctrl-shift-p", "Ctrl+Shift+P"},
      {"alt-up", "Alt+Up"},
      {"secondary-s", "Ctrl+S"},
      {"cmd-k", "Win+K"},
      {"ctrl-alt-shift-cmd-a", "Ctrl+Alt+Shift+Win+A"},
      {"ctrl-pagedown", "Ctrl+Page Down"},
      {"escape", "Esc"},
      {"f12", "F12"},
      {"fn-f1", "F1"},
      {"space", "Space"},
      {"tab", "Tab"},
      {"home", "Home"},
      {"ctrl-,", "Ctrl+,"},
      {"pageup", "Page Up"},
      {"fn-ctrl-alt-shift-super-enter", "Ctrl+Alt+Shift+Win+Enter"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Kbd::format(kbd_stroke(c.keystroke)), c.shown) << c.keystroke;
}

TEST(KbdFormatTest, KeyTextsOutsideTheTable) {
  struct Case {
    Keystroke stroke;
    std::string_view shown;
    const char* why;
  };
  // Fills the keystroke's fields directly and so bypasses the parser, which lets a key hold empty
  // text, capitals or raw bytes.
  const auto key = [](std::string text, fendrel::Modifiers modifiers = {}) {
    Keystroke stroke;
    stroke.key = std::move(text);
    stroke.modifiers = modifiers;
    return stroke;
  };
  // Only the first character is upper-cased, and it may grow: the two bytes of "ß" become the two
  // letters "SS". Each invalid byte turns into one replacement character of three bytes, so in the
  // FF FE x case the "x" is third and stays small. The NUL case passes lengths explicitly, as a
  // plain literal would end at the NUL.
  const Case cases[] = {
      {key("cmd", {.platform = true}), "Win+Win", "the system key, held and as the key"},
      {key("Up"), "Up", "not in the table: its first letter is already a capital"},
      {key("UP"), "UP", "the rest is left as written"},
      {key("\xC3\x9F"), "SS", "the full upper-case mapping gives two letters"},
      {key("\xC3\xA9t\xC3\xA9"), "\xC3\x89t\xC3\xA9", "only the first character"},
      {key("", {.control = true}), "Ctrl+", "an empty key after a modifier"},
      {key(""), "", "an empty key alone"},
      {key("\xFF\xFEx"), "\xEF\xBF\xBD\xEF\xBF\xBDx", "bytes that are not UTF-8 read lossily"},
      {key("\xC3"), "\xEF\xBF\xBD", "a cut character"},
      {key(std::string("a\0b", 3)), std::string_view("A\0b", 3), "a NUL is kept"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Kbd::format(c.stroke), c.shown) << c.why;

  // A long key is neither cut nor wrapped: the result has 10005 bytes, the 5 extra being "Ctrl+",
  // and only the first "k" is a capital.
  const std::string long_key(10000, 'k');
  const std::string shown = Kbd::format(key(long_key, {.control = true}));
  EXPECT_EQ(shown.size(), long_key.size() + 5);
  EXPECT_EQ(shown.substr(0, 6), "Ctrl+K");
}

TEST(KbdBindingTest, TheFirstKeystrokeOfABindingOnly) {
  // The binding is a sequence of two keystrokes; the cap keeps ctrl-k and drops ctrl-s.
  std::optional<Kbd> cap = Kbd::from_binding(KeyBinding("ctrl-k ctrl-s", KbdSave()));
  ASSERT_TRUE(cap);
  EXPECT_EQ(Kbd::format(cap->stroke()), "Ctrl+K");
}

// Opens a window whose focused element carries the Workspace context, over a keymap with three
// bindings for one action. A lookup can then be answered from a context passed in, from the
// window, or from an empty context, and each gives a different key.
class KbdWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In Workspace both alt-g and ctrl-s hold, and ctrl-s wins as the later one. In Editor only
    // ctrl-e holds, since "!Editor" rules alt-g out. In an empty context only alt-g is left.
    cx.update([](App& app) {
      theme::init(app);
      // The latest binding that holds wins.
      app.bind_keys({KeyBinding("alt-g", KbdSave(), std::string_view("!Editor")),
                     KeyBinding("ctrl-s", KbdSave(), "Workspace"), KeyBinding("ctrl-e", KbdSave(), "Editor")});
    });
    // Created before the window opens, because the view's render closure dereferences it.
    focus = cx.with_app([](App& app) { return fendrel::FocusHandle(app.focus_handles()); });
    window = fendrel::testing::open_view<fendrel::testing::Tree>(cx, [this](auto&) {
      return fendrel::testing::Tree{[this](Window&, App&) {
        return fendrel::into_any_element(
            fendrel::div().key_context(fendrel::KeyContext::parse("Workspace")).track_focus(*focus).child("body"));
      }};
    });
    cx.run_until_parked();
    // The focus is set once the window exists, and a frame is drawn afterwards, so that the
    // focused element and its context are in the rendered tree before any lookup runs.
    fendrel::testing::in_window(cx, window, [this](Window& w, App&) { w.focus(*focus); });
    fendrel::testing::draw_frame(cx, window, true);
    cx.run_until_parked();
  }

  // Looks the action up as a key cap would and returns the text shown, or nullopt when no binding
  // holds. A nullopt context leaves the choice to the window's own context.
  std::optional<std::string> shown(std::optional<std::string_view> context, const fendrel::Action& action) {
    return fendrel::testing::in_window(cx, window, [&](Window& w, App& app) -> std::optional<std::string> {
      std::optional<Kbd> cap = Kbd::binding_for_action(action, context, w, app);
      if (!cap)
        return std::nullopt;
      return Kbd::format(cap->stroke());
    });
  }

  TestAppContext cx;
  std::optional<fendrel::FocusHandle> focus;
  fendrel::AnyWindowHandle window;
};

TEST_F(KbdWindowTest, TheContextGivenOrTheWindows) {
  EXPECT_EQ(shown("Editor", KbdSave()), "Ctrl+E") << "the given context wins over the window's";
  EXPECT_EQ(shown(std::nullopt, KbdSave()), "Ctrl+S") << "the window's context stack";
  EXPECT_EQ(shown("Editor, (", KbdSave()), "Ctrl+S") << "an unreadable context is as none";
  EXPECT_EQ(shown(std::string_view("\xFF"), KbdSave()), "Ctrl+S") << "nor is text that is not UTF-8";
  // Spaces around the names and an extra key with a value do not stop the context from being read
  // as Workspace.
  EXPECT_EQ(shown("  Workspace mode = full", KbdSave()), "Ctrl+S");
  EXPECT_EQ(shown(std::nullopt, KbdUnbound()), std::nullopt) << "no binding, no key cap";
  EXPECT_EQ(shown("Editor", KbdUnbound()), std::nullopt);

  const std::optional<std::string> global =
      fendrel::testing::in_window(cx, window, [](Window& w, App& app) -> std::optional<std::string> {
        // The focused Workspace element must play no part here; if it did, the answer would be
        // Ctrl+S as above.
        std::optional<Kbd> cap = Kbd::global_binding_for_action(KbdSave(), w, app);
        return cap ? std::optional(Kbd::format(cap->stroke())) : std::nullopt;
      });
  EXPECT_EQ(global, "Alt+G") << "only a binding that holds in an empty context";
}

TEST_F(KbdWindowTest, TheCapsLook) {
  fendrel::testing::in_window(cx, window, [](Window& w, App& app) {
    const theme::Theme& theme = theme::Theme::global(app);
    fendrel::AnyElement plain = Kbd(kbd_stroke("ctrl-a")).appearance(false).padding(fendrel::DefiniteLength(fendrel::px(30))).render(w, app);
    EXPECT_EQ(plain.downcast<fendrel::Div>(), nullptr) << "bare text: no box, whatever the style says";

    fendrel::AnyElement boxed = Kbd(kbd_stroke("ctrl-a")).render(w, app);
    fendrel::Div* cap = boxed.downcast<fendrel::Div>();
    // A failed ASSERT returns from the enclosing function without a value, so it needs this lambda
    // to return void. It leaves only the lambda, which is enough to keep the null pointer from
    // being used.
    ASSERT_NE(cap, nullptr);
    // Refers to the style inside the element, so the element has to stay alive while the checks
    // run.
    const fendrel::StyleRefinement& style = cap->style();
    EXPECT_EQ(style.text.color, theme.colors.muted_foreground);
    EXPECT_EQ(style.background, fendrel::Fill(theme.tokens.muted_background.paint));
    EXPECT_EQ(style.padding.top, fendrel::DefiniteLength(fendrel::rems(0.125f)));
    EXPECT_EQ(style.padding.left, fendrel::DefiniteLength(fendrel::rems(0.25f)));
    // The cap's corners follow the theme at half its radius, so a theme radius of 6 px would give
    // 3 px.
    EXPECT_EQ(style.corner_radii.top_left, fendrel::AbsoluteLength(fendrel::px(theme.radius.value() / 2)));
    EXPECT_EQ(style.text.font_size, fendrel::rems(0.75f));
    EXPECT_EQ(style.flex_shrink, 0.0f);
    // Without the outline the border colour is left unset, not set to something transparent.
    EXPECT_FALSE(style.border_color.has_value());

    // Combines the outline with a background from the caller, to show that the merge works
    // property by property: the background is replaced while border and padding keep the cap's own
    // values.
    fendrel::AnyElement outlined =
        Kbd(kbd_stroke("ctrl-a")).outline(true).background(fendrel::Fill(fendrel::Hsla{0, 1, 0.5f, 1})).render(w, app);
    const fendrel::StyleRefinement& outline = outlined.downcast<fendrel::Div>()->style();
    EXPECT_EQ(outline.border_color, theme.colors.border);
    EXPECT_EQ(outline.border_widths.left, fendrel::AbsoluteLength(fendrel::px(1)));
    EXPECT_EQ(outline.background, fendrel::Fill(fendrel::Hsla{0, 1, 0.5f, 1})) << "the caller's style wins";
    EXPECT_EQ(outline.padding.top, fendrel::DefiniteLength(fendrel::rems(0.125f))) << "for that property only";
  });
}

TEST_F(KbdWindowTest, OddKeysDrawInAFrame) {
  const AnyWindowHandle caps = fendrel::testing::open_view<fendrel::testing::Tree>(cx, [](auto&) {
    return fendrel::testing::Tree{[](Window&, App&) {
      fendrel::Div row = fendrel::div().display(fendrel::Display::Flex);
      // The explicit lengths matter for the last key, whose NUL would otherwise end the string
      // after "a".
      for (std::string key : {std::string(""), std::string(300, 'k'), std::string("\xFF\xC3"), std::string("a\0b", 3)}) {
        Keystroke stroke;
        stroke.key = key;
        // With all five held, each cap starts with "Ctrl+Alt+Shift+Win+", even when the key after
        // it is empty.
        stroke.modifiers = {.control = true, .alt = true, .shift = true, .platform = true, .function = true};
        // Each key is added boxed, outlined and bare, which makes twelve children in a row only
        // 400 px wide.
        row.push_child(fendrel::into_any_element(Kbd(stroke)));
        row.push_child(fendrel::into_any_element(Kbd(stroke).outline(true)));
        row.push_child(fendrel::into_any_element(Kbd(stroke).appearance(false)));
      }
      return fendrel::into_any_element(std::move(row));
    }};
  }, {fendrel::px(400), fendrel::px(100)});
  fendrel::testing::draw_frame(cx, caps, true);
  // Bare caps have no box, so the quads counted here come from the boxed and outlined ones. The
  // frame must also finish with every odd key in it.
  EXPECT_GT(fendrel::testing::in_window(cx, caps, [](Window& w, App&) { return w.rendered_frame().scene.quads().size(); }),
            0u);
}

}  // namespace
}  // namespace fendrel_component::kbd
