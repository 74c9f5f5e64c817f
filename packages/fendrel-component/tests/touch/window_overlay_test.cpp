// The window-wide selection's edit menu on the test platform, with touch
// selections made by simulated touch points over rich-text views: when it
// draws, what Copy and Select All do, its labels by locale, and the areas it
// reserves for the touch interface. The monospace test font sets 10 px per
// character in 26 px lines; the views stand in a column 40 px from the
// window's left edge and 100 px from its top, so the menu has room above.
#include "fendrel_component/touch/window_overlay.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel/testing/test_platform.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/root/root.h"
#include "fendrel_base/text/text_view.h"
#include "fendrel_base/text_selection/text_selection.h"
#include "fendrel_component/init.h"
#include "fendrel_component/locale.h"
#include "fendrel_component/root/window_state.h"

namespace fendrel_component::touch {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::in_window;
using fendrel::testing::TestAppContext;
using fendrel::testing::Tree;
using fendrel_base::text::state::TextViewState;
using fendrel_base::text::text_view::TextView;
using fendrel_base::text_selection::TextSelection;
using fendrel_base::text_selection::WindowSelectionState;

// Holds a test app and a window whose root shows one TextView for each source, and drives it by
// touches and clicks. Each input helper sends its events, runs the waiting tasks and then draws a
// frame, so the getters that follow read what the user would see after the input.
class WindowTouchMenu {
 public:
  // The component library is initialised first, then the views are made, then the window, whose
  // content callback reads `views`. The closing frame gives the tests a drawn window from the
  // start.
  explicit WindowTouchMenu(std::vector<std::string_view> sources) {
    cx.update([](App& app) { fendrel_component::init(app); });
    for (std::string_view source : sources)
      views.push_back(cx.update([&](App& app) { return TextViewState::create(app, false, source); }));
    window = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(400), px(300)}});
      base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [&](Window& w, App& app) {
        Entity<Tree> tree = app.new_entity<Tree>([this](Context<Tree>&) {
          // The callback keeps `this` and calls content() again whenever the tree is rendered, so
          // the fixture must stay where it was built.
          return Tree{[this](Window&, App&) { return content(); }};
        });
        return AnyView(app.new_entity<fendrel_base::root::Root>(
            [&](Context<fendrel_base::root::Root>& rcx) { return fendrel_base::root::Root(AnyView(tree), w, rcx); }));
      });
      // Throwing here ends the test in the constructor, before an absent handle could be used.
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    frame();
  }
  // The body runs before the members are destroyed, so tasks still waiting finish while the views
  // and the app context exist.
  ~WindowTouchMenu() { cx.run_until_parked(); }
  // The window's callback holds the address of this object, and a copy would leave it pointing at
  // the wrong one. Declaring these also keeps the compiler from adding moves.
  WindowTouchMenu(const WindowTouchMenu&) = delete;
  WindowTouchMenu& operator=(const WindowTouchMenu&) = delete;

  void frame() {
    in_window(cx, window, [](Window& w, App&) { w.refresh(); });
    shown().simulate_request_frame();
    cx.run_until_parked();
  }
  fendrel::testing::TestWindow& shown() { return fendrel::testing::test_window(cx, window); }
  // The touch id is the same for each call, so a Started and a later Ended belong to one finger.
  // Tasks run before the frame, so it shows their results.
  void touch(TouchPhase phase, Point<Pixels> where) {
    shown().simulate_touch(TouchEvent{1, where, std::nullopt, phase});
    cx.run_until_parked();
    frame();
  }
  // A word long-pressed and lifted: handles and menu show.
  void long_press_word(Point<Pixels> where) {
    touch(TouchPhase::Started, where);
    // The clock is the test's own, so the hold takes no real time. Whatever falls due in those 500
    // ms runs before the finger lifts.
    cx.advance_clock(500ms);
    cx.run_until_parked();
    frame();
    touch(TouchPhase::Ended, where);
  }
  // A press and release of the left button.
  void click(Point<Pixels> where) {
    shown().simulate_input(MouseDownEvent{where, MouseButton::Left, 1, {}, false});
    cx.run_until_parked();
    shown().simulate_input(MouseUpEvent{where, MouseButton::Left, 1, {}});
    cx.run_until_parked();
    frame();
  }
  std::optional<TouchSelectionGeometry> geometry() {
    return in_window(cx, window, [](Window& w, App& app) { return TextSelection::touch_selection(w, app); });
  }
  std::string selected() {
    return in_window(cx, window, [](Window& w, App& app) { return TextSelection::selected_text(w, app); });
  }
  std::vector<Hitbox> hitboxes() {
    return in_window(cx, window, [](Window& w, App&) { return w.rendered_frame().hitboxes; });
  }
  // The menu's entries: the hitboxes 32 px high, apart from the menu's own
  // blocking one.
  std::vector<Bounds<Pixels>> entries() {
    // The entries come in hitbox order, and the tests rely on it: index 0 is Copy and index 1 is
    // Select All. The height is compared exactly, so an entry drawn at another height would not be
    // counted.
    std::vector<Bounds<Pixels>> found;
    for (const Hitbox& box : hitboxes())
      if (box.bounds.size.height.value() == k_edit_menu_button_height && box.mode != HitboxMode::BlockAll)
        found.push_back(box.bounds);
    return found;
  }
  // For an entry at (50, 60) that is 60 wide and 32 high this gives (80, 76).
  static Point<Pixels> middle(const Bounds<Pixels>& b) {
    return {px(b.origin.x.value() + b.size.width.value() / 2), px(b.origin.y.value() + b.size.height.value() / 2)};
  }
  std::optional<std::string> clipboard() {
    std::optional<ClipboardItem> item = cx.platform()->read_from_clipboard();
    if (!item)
      return std::nullopt;
    return item->text();
  }
  // The areas the selection state holds for the touch interface.
  std::vector<Bounds<Pixels>> reserved() {
    // Joins the current areas with the previous ones, so one area may appear twice. Without a
    // selection state for the window the list is empty.
    return cx.update([&](App& app) {
      const std::optional<Entity<WindowSelectionState>> state = WindowSelectionState::existing(window.id, app);
      if (!state)
        return std::vector<Bounds<Pixels>>{};
      std::vector<Bounds<Pixels>> all = state->read(app).touch.ui_bounds;
      const std::vector<Bounds<Pixels>>& before = state->read(app).touch.previous_ui_bounds;
      all.insert(all.end(), before.begin(), before.end());
      return all;
    });
  }
  // Takes x and y from the view's own top-left corner. With 10 px characters and 26 px lines, (75,
  // 13) is the character at index 7, halfway down the first line. An index past the last view
  // throws.
  Point<Pixels> at(std::size_t view, float x, float y) {
    const Bounds<Pixels> b = cx.update([&](App& app) { return views.at(view).read(app).bounds(); });
    return {b.origin.x + px(x), b.origin.y + px(y)};
  }

  // Declared first and so destroyed last: the view entities below are let go while their app
  // context still exists.
  TestAppContext cx;
  std::vector<Entity<TextViewState>> views;
  AnyWindowHandle window;

 private:
  // Only the elements are made anew here; the text state stays in the entities of `views` from one
  // frame to the next.
  AnyElement content() {
    Div column = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    column.style().size = SizeRefinement<Length>{Length(px(400)), Length(px(300))};
    column.style().padding.left = DefiniteLength(px(40));
    column.style().padding.top = DefiniteLength(px(100));
    for (const Entity<TextViewState>& view : views)
      column = auto(std::move(column)).child(TextView(view));
    return into_any_element(std::move(column));
  }
};

TEST(WindowTouchSelectionOverlay, WithoutATouchSelectionItDrawsNothingAndInsertsNoHitbox) {
  WindowTouchMenu w({"Hello world"});
  // Counted before any input, as the base for the comparison after the mouse drag.
  const std::size_t before = w.hitboxes().size();
  EXPECT_FALSE(w.geometry());
  EXPECT_TRUE(w.entries().empty());
  // A selection made with the mouse is no touch selection either.
  w.shown().simulate_input(MouseDownEvent{w.at(0, 2, 13), MouseButton::Left, 1, {}, false});
  w.shown().simulate_input(MouseMoveEvent{w.at(0, 45, 13), MouseButton::Left, {}});
  w.shown().simulate_input(MouseUpEvent{w.at(0, 45, 13), MouseButton::Left, 1, {}});
  w.cx.run_until_parked();
  w.frame();
  // Shows that the drag did select text; without it the checks below would also pass if the mouse
  // events had done nothing.
  EXPECT_FALSE(w.selected().empty());
  EXPECT_FALSE(w.geometry());
  EXPECT_EQ(w.hitboxes().size(), before);
  EXPECT_TRUE(w.reserved().empty());
}

TEST(WindowTouchSelectionOverlay, CopyTakesTheTextWithoutSurroundingWhiteSpaceAndClosesTheMenu) {
  WindowTouchMenu w({"Hello world"});
  // x = 75 falls on the "o" of "world", at index 7.
  w.long_press_word(w.at(0, 75, 13));
  // The selected text ends with a line break that the source does not have, which gives Copy
  // something to trim.
  ASSERT_EQ(w.selected(), "world\n");
  ASSERT_TRUE(w.geometry() && w.geometry()->menu_visible);
  const std::vector<Bounds<Pixels>> entries = w.entries();
  ASSERT_EQ(entries.size(), 2u);
  // Every area the menu draws is reserved for the touch interface.
  const std::vector<Bounds<Pixels>> reserved = w.reserved();
  // The box around both entries. An area holds all of it exactly when its intersection with the
  // box is the box itself.
  const Bounds<Pixels> menu = entries[0].union_with(entries[1]);
  bool menu_reserved = false;
  for (const Bounds<Pixels>& area : reserved)
    menu_reserved = menu_reserved || area.intersect(menu) == menu;
  EXPECT_TRUE(menu_reserved);
  w.click(WindowTouchMenu::middle(entries[0]));
  EXPECT_EQ(w.clipboard(), std::optional<std::string>("world"));
  // The selection stays; the menu is gone, and with it its hitboxes.
  EXPECT_EQ(w.selected(), "world\n");
  ASSERT_TRUE(w.geometry());
  EXPECT_FALSE(w.geometry()->menu_visible);
  EXPECT_TRUE(w.entries().empty());
}

TEST(WindowTouchSelectionOverlay, SelectAllKeepsTheMenuAndCopyThenTrimsTheWholeText) {
  WindowTouchMenu w({"Hello world"});
  w.long_press_word(w.at(0, 20, 13));
  ASSERT_EQ(w.selected(), "Hello\n");
  std::vector<Bounds<Pixels>> entries = w.entries();
  ASSERT_EQ(entries.size(), 2u);
  w.click(WindowTouchMenu::middle(entries[1]));
  EXPECT_EQ(w.selected(), "Hello world\n");
  ASSERT_TRUE(w.geometry());
  EXPECT_TRUE(w.geometry()->menu_visible);
  // Read again because the selection is now wider and the menu may have moved; the old bounds
  // could miss the entry.
  entries = w.entries();
  ASSERT_EQ(entries.size(), 2u);
  w.click(WindowTouchMenu::middle(entries[0]));
  EXPECT_EQ(w.clipboard(), std::optional<std::string>("Hello world"));
}

TEST(WindowTouchSelectionOverlay, CopyOfOnlyWhiteSpaceLeavesTheClipboardButClosesTheMenu) {
  // The five spaces have the indices 5 to 9, or x from 50 to 100, so x = 75 is in the middle of
  // the run.
  WindowTouchMenu w({"Hello     world"});
  // On the spaces between the words: the run of spaces is selected.
  w.long_press_word(w.at(0, 75, 13));
  const std::string selected = w.selected();
  ASSERT_TRUE(w.geometry() && w.geometry()->menu_visible) << selected;
  // Written after the selection is made, so the clipboard holds a known text just before the copy.
  w.cx.platform()->write_to_clipboard(ClipboardItem::new_string("kept"));
  ASSERT_TRUE(w.geometry());
  // Calls copy directly instead of clicking the entry, so a frame has to be drawn before the state
  // is checked.
  in_window(w.cx, w.window, [](Window& window, App& app) { WindowTouchSelectionOverlay::copy(window, app); });
  w.frame();
  EXPECT_EQ(w.clipboard(), std::optional<std::string>("kept")) << "selected: " << selected;
  // The selection may be gone altogether after the copy; the menu must be closed only if there is
  // still one to ask about.
  if (const std::optional<TouchSelectionGeometry> g = w.geometry()) {
    EXPECT_FALSE(g->menu_visible);
  }
}

TEST(WindowTouchSelectionCopy, TrimsBothEndsOfAnyTextAndWritesNothingBlank) {
  TestAppContext cx;
  // 10 MB between line breaks and spaces, a non-breaking space among them.
  const std::string body(10'000'000, 'x');
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> clipboard;
  };
  // An absent clipboard value means that copy_trimmed must return false and leave the earlier
  // content. U+00A0 and U+3000 take more than one byte in UTF-8, so a trim that looked at single
  // bytes would miss them. The lone byte \xff is no white space and stays, while the spaces around
  // it go.
  const Case cases[] = {
      {"10 MB with white space around", " \n\t\u00a0" + body + "\r\n  ", body},
      {"inner white space stays", "  a b\n c ", "a b\n c"},
      {"only white space", " \n\t\u3000 ", std::nullopt},
      {"nothing", "", std::nullopt},
      {"bytes that are not UTF-8 are text", " \xff ", "\xff"},
  };
  for (const Case& c : cases) {
    // Written anew for each case, so text left by an earlier case cannot be mistaken for this
    // one's result.
    cx.platform()->write_to_clipboard(ClipboardItem::new_string("before"));
    const bool wrote = cx.update([&](App& app) { return copy_trimmed(c.text, app); });
    EXPECT_EQ(wrote, c.clipboard.has_value()) << c.name;
    const std::optional<ClipboardItem> item = cx.platform()->read_from_clipboard();
    ASSERT_TRUE(item) << c.name;
    ASSERT_EQ(item->entries.size(), 1u) << c.name;
    const auto* entry = std::get_if<ClipboardString>(&item->entries[0]);
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->text, c.clipboard.value_or("before")) << c.name;
    EXPECT_FALSE(entry->metadata) << c.name;
  }
}

TEST(WindowTouchSelectionOverlay, TheEntriesReadInTheCurrentLocale) {
  struct Case {
    const char* locale;
    const char* copy;
    const char* select_all;
  };
  // The "it" case expects the English labels, so a locale may fall back to them.
  const Case cases[] = {{"en", "Copy", "Select All"}, {"zh-HK", "複製", "全選"}, {"it", "Copy", "Select All"}};
  for (const Case& c : cases) {
    locale::set_locale(c.locale);
    // Asked for after the locale is set, since the labels are made in the locale of the moment.
    const std::vector<EditMenuItem> items = WindowTouchSelectionOverlay::menu_items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].label.view(), std::string_view(c.copy)) << c.locale;
    EXPECT_EQ(items[1].label.view(), std::string_view(c.select_all)) << c.locale;
  }
  // The locale is set without any app object and so outlasts this test; the tests that run later
  // should find English.
  locale::set_locale("en");
}

TEST(WindowTouchSelectionOverlay, AReleasedOverlayIgnoresTheSelectionsNotifications) {
  WindowTouchMenu w({"Hello world"});
  // The window state's overlay is the one that draws; a second one made and
  // dropped must leave the window's working.
  w.cx.update([&](App& app) {
    static_cast<void>(app.update_window(w.window, [&](AnyView&, Window& window, App& app) {
      // `extra` is the only handle shown to this second overlay, so it is let go when the callback
      // returns.
      Entity<WindowTouchSelectionOverlay> extra = app.new_entity<WindowTouchSelectionOverlay>(
          [&](WindowTouchSelectionOverlay::Cx& ocx) { return WindowTouchSelectionOverlay::make(window, ocx); });
      static_cast<void>(extra);
    }));
  });
  w.cx.run_until_parked();
  w.long_press_word(w.at(0, 75, 13));
  // Exactly two entries: none would mean the window's own overlay had stopped working, and four
  // that the dropped one still drew.
  EXPECT_EQ(w.entries().size(), 2u);
}

}  // namespace
}  // namespace fendrel_component::touch
