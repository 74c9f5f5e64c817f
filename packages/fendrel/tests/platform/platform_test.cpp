// Tests of fendrel/platform/platform.h: the defaults that back ends inherit.
#include "fendrel/platform/platform.h"

#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "base/panic.h"
#include "fendrel/action/action.h"

namespace fendrel {
namespace {

// Stub back ends with fixed answers let the tests call the methods they inherit from the display,
// window and platform interfaces. One group of checks compares inherited answers with the few
// values the stubs supply, such as a viewport taken from the content size. The other group shows
// that defaults with no use for a callback or menu also destroy it: a captured shared_ptr<int>
// acts as the probe, and its use count has to fall back once the call is over. No event loop or
// executor runs here, so asynchronous answers have to be ready when they are returned.
Bounds<Pixels> pixel_rect(float x, float y, float w, float h) { return {{Pixels(x), Pixels(y)}, {Pixels(w), Pixels(h)}}; }

// Overrides the identifier and the bounds and nothing else, so default_bounds() and
// visible_bounds() are the inherited versions, and the rectangle given to the constructor is what
// varies between cases.
class FixedDisplay final : public PlatformDisplay {
 public:
  explicit FixedDisplay(Bounds<Pixels> bounds) : m_bounds(bounds) {}
  DisplayId id() const override { return DisplayId{7}; }
  Bounds<Pixels> bounds() const override { return m_bounds; }

 private:
  Bounds<Pixels> m_bounds;
};

TEST(PlatformDisplayTest, DefaultBoundsAreCentredAndCapped) {
  struct Case {
    Bounds<Pixels> display;
    Bounds<Pixels> expected;
    const char* why;
  };
  // The cap is 1536 by 1095 and is applied to each side on its own, then the result is centred in
  // the display. In the third row the width leaves 2560 - 1536 = 1024, half of it 512, so x =
  // -2560 + 512 = -2048; the height leaves 1440 - 1095 = 345, half of it 172.5, so y = 100 + 172.5
  // = 272.5. In the first row the height 1080 is under the cap, so y stays 0 and only x moves, by
  // (1920 - 1536) / 2 = 192.
  const Case cases[] = {
      {pixel_rect(0, 0, 1920, 1080), pixel_rect(192, 0, 1536, 1080), "wider than the cap, shorter than it"},
      {pixel_rect(1920, 0, 1280, 800), pixel_rect(1920, 0, 1280, 800), "a small display is used whole"},
      {pixel_rect(-2560, 100, 2560, 1440), pixel_rect(-2048, 272.5f, 1536, 1095), "both sides capped, origin kept relative"},
      {pixel_rect(0, 0, 1536, 1095), pixel_rect(0, 0, 1536, 1095), "exactly the cap"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FixedDisplay display(c.display);
    EXPECT_EQ(display.default_bounds(), c.expected);
    EXPECT_EQ(display.visible_bounds(), c.display) << "the visible bounds default to the whole display";
  }
}

// Implements only what every back end must; everything else is the default.
class MinimalWindow final : public PlatformWindow {
 public:
  std::shared_ptr<PlatformDisplay> display() const override { return nullptr; }
  std::shared_ptr<PlatformAtlas> sprite_atlas() override { return nullptr; }
  Point<Pixels> mouse_position() const override { return {}; }
  Modifiers modifiers() const override { return {}; }
  Capslock capslock() const override { return {}; }
  // The origin is not zero and the height differs from the 570 of content_size(), so the tests can
  // tell which of the two a default was derived from.
  Bounds<Pixels> bounds() const override { return pixel_rect(30, 40, 800, 600); }
  Size<Pixels> content_size() const override { return {Pixels(800), Pixels(570)}; }
  float scale_factor() const override { return 2; }
  WindowAppearance appearance() const override { return WindowAppearance::Light; }
  bool is_active() const override { return true; }
  WindowVisibility visibility() const override { return WindowVisibility::Visible; }
  bool is_hovered() const override { return false; }
  bool is_maximized() const override { return false; }
  bool is_fullscreen() const override { return false; }
  // Maximized although is_maximized() answers false: the mismatch lets the test tell an
  // inner_window_bounds() built from bounds() from one that merely forwards this method.
  WindowBounds window_bounds() const override { return WindowBounds::maximized(bounds()); }
  WindowBackgroundAppearance background_appearance() const override { return WindowBackgroundAppearance::Opaque; }
  bool is_subpixel_rendering_supported() const override { return false; }
  void set_background_appearance(WindowBackgroundAppearance) override {}
  void zoom() override {}
  void toggle_fullscreen() override {}
  void minimize() override {}
  void activate() override {}
  void resize(Size<Pixels>) override {}
  void set_title(std::string_view) override {}
  std::optional<OneshotReceiver<std::size_t>> prompt(PromptLevel, std::string_view, std::optional<std::string_view>,
                                                    std::span<const PromptButton>) override {
    return std::nullopt;
  }
  // The callback setters from here down take their callable by value and leave it unnamed, so
  // whatever it captured is released no later than the end of the calling expression.
  void on_close(std::move_only_function<void()>) override {}
  void on_should_close(std::move_only_function<bool()>) override {}
  void on_request_frame(std::move_only_function<void(RequestFrameOptions)>) override {}
  void on_resize(std::move_only_function<void(Size<Pixels>, float)>) override {}
  void on_moved(std::move_only_function<void()>) override {}
  void on_appearance_changed(std::move_only_function<void()>) override {}
  void on_active_status_change(std::move_only_function<void(bool)>) override {}
  void on_visibility_change(std::move_only_function<void(WindowVisibility)>) override {}
  void on_hover_status_change(std::move_only_function<void(bool)>) override {}
  void on_input(std::move_only_function<DispatchEventResult(PlatformInput)>) override {}
  void on_hit_test_window_control(std::move_only_function<std::optional<WindowControlArea>()>) override {}
  void draw(const Scene&) override {}
  void set_input_handler(std::unique_ptr<PlatformInputHandler>) override {}
  std::unique_ptr<PlatformInputHandler> take_input_handler() override { return nullptr; }
};

TEST(PlatformWindowTest, ValueDefaults) {
  MinimalWindow window;
  EXPECT_EQ(window.get_title(), "");
  EXPECT_EQ(window.insets(), WindowInsets::all(Pixels(0)));
  EXPECT_EQ(window.visual_viewport_bounds(), pixel_rect(0, 0, 800, 570)) << "origin 0 and the content size";
  EXPECT_EQ(window.inner_window_bounds(), WindowBounds::windowed(pixel_rect(30, 40, 800, 600)))
      << "the windowed form of the current bounds, whatever window_bounds says";
  EXPECT_EQ(window.window_controls(), (WindowControls{true, true, true, true}));
  EXPECT_EQ(window.window_decorations(), Decorations::server());
  EXPECT_FALSE(window.window_decorations().tiling.is_tiled());
  window.set_client_inset(Pixels(10));  // dropped: nothing to read back
  EXPECT_FALSE(window.tabbed_windows().has_value());
  EXPECT_FALSE(window.native_window_state().has_value());
  EXPECT_FALSE(window.frame_waker().has_value());
  EXPECT_TRUE(window.map_window().has_value());
  EXPECT_FALSE(window.prepare_frame());
  // A path is passed, so the refusal cannot be put down to an empty list.
  EXPECT_FALSE(window.start_external_drag(ExternalPaths{{"/tmp/x"}}));
  EXPECT_FALSE(window.can_start_external_drag());
  EXPECT_FALSE(window.is_simple_fullscreen());
  EXPECT_FALSE(window.tab_bar_visible());
}

TEST(PlatformWindowTest, DroppedCallbacksReleaseWhatTheyHoldAtOnce) {
  MinimalWindow window;
  auto held = std::make_shared<int>(0);
  // This lambda keeps its own copy for the whole test, so the count rests at 2: one for held, one
  // for holder. Passing holder to a setter copies it and raises the count to 3 until the callback
  // is destroyed.
  auto holder = [held] {};
  struct Case {
    // The stored lambdas capture by reference, so the table itself adds nothing to the count of
    // held.
    std::function<void()> registration;
    const char* why;
  };
  // The rows mix ready-made and inline callables, but each one hands over at least one extra share
  // of held. The last row uses the aliasing constructor of shared_ptr: the update points at null
  // yet still counts as an owner, so its release can be seen without building a real tree.
  const Case cases[] = {
      {[&] { window.on_button_layout_changed(holder); }, "on_button_layout_changed"},
      {[&] { window.on_insets_changed([held](WindowInsets) {}); }, "on_insets_changed"},
      {[&] { window.on_merge_all_windows(holder); }, "on_merge_all_windows"},
      {[&] { window.on_move_tab_to_new_window(holder); }, "on_move_tab_to_new_window"},
      {[&] { window.on_select_next_tab(holder); }, "on_select_next_tab"},
      {[&] { window.on_select_previous_tab(holder); }, "on_select_previous_tab"},
      {[&] { window.on_toggle_tab_bar(holder); }, "on_toggle_tab_bar"},
      {[&] { window.on_visual_viewport_changed(holder); }, "on_visual_viewport_changed"},
      {[&] { window.set_back_handler([held] { return true; }); }, "set_back_handler"},
      {[&] {
         // Three callables with a copy each take the count from 2 to 5; it is back at 2 only if
         // all three are destroyed, so keeping any one of them fails the row.
         window.a11y_init([held] { return std::shared_ptr<const A11yTreeUpdate>(); },
                          [held](std::shared_ptr<const A11yActionRequest>) {}, holder);
       },
       "a11y_init drops all three"},
      {[&] { window.a11y_tree_update(std::shared_ptr<const A11yTreeUpdate>(held, nullptr)); },
       "a11y_tree_update drops the update"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Read afresh in each row instead of being compared with a fixed 2, so a setter that kept its
    // callback fails its own row and not the ones after it.
    long before = held.use_count();
    c.registration();
    // The callable's temporaries end with the registration call, so this count sees only what the
    // window kept. No other thread holds a copy, which makes use_count() exact.
    EXPECT_EQ(held.use_count(), before);
  }
}

// Implements only what every back end must.
class MinimalPlatform final : public Platform {
 public:
  BackgroundExecutor background_executor() const override { base::panic("not used"); }
  ForegroundExecutor foreground_executor() const override { base::panic("not used"); }
  std::shared_ptr<PlatformTextSystem> text_system() const override { return nullptr; }
  std::unique_ptr<PlatformKeyboardLayout> keyboard_layout() const override { return nullptr; }
  std::shared_ptr<PlatformKeyboardMapper> keyboard_mapper() const override { return nullptr; }
  void on_keyboard_layout_change(std::move_only_function<void()>) override {}
  void run(std::move_only_function<void()>) override {}
  void quit() override {}
  void on_quit(std::move_only_function<bool()>) override {}
  std::vector<std::shared_ptr<PlatformDisplay>> displays() const override { return {}; }
  std::shared_ptr<PlatformDisplay> primary_display() const override { return nullptr; }
  std::optional<WindowId> active_window() const override { return std::nullopt; }
  base::Result<std::unique_ptr<PlatformWindow>> open_window(WindowId, WindowParams) override {
    return base::failure("no windows");
  }
  void set_cursor_style(CursorStyle) override {}
  void hide_cursor_until_mouse_moves() override {}
  std::optional<WindowButtonLayout> button_layout() const override { return std::nullopt; }
  ThermalState thermal_state() const override { return ThermalState::Nominal; }
  void on_thermal_state_change(std::move_only_function<void()>) override {}
  void on_system_sleep(std::move_only_function<void()>) override {}
  void on_system_wake(std::move_only_function<void()>) override {}
  void write_to_clipboard(ClipboardItem item) override { m_clipboard = std::move(item); }
  std::optional<ClipboardItem> read_from_clipboard() override { return m_clipboard; }

 private:
  // Empty until the first write and not emptied by reading, since read_from_clipboard() returns a
  // copy. This gives the inherited asynchronous read a synchronous value to agree with.
  std::optional<ClipboardItem> m_clipboard;
};

// The value of a task that is complete already, taken without an executor.
template <class T>
T ready_value(Task<T> task) {
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns T.
  EXPECT_TRUE(task.is_ready());
  // Takes the steps a coroutine's co_await would take, in the same order but without suspending.
  // The task is a by-value parameter, so it outlives the awaiter made from it.
  auto awaiter = std::move(task).operator co_await();
  EXPECT_TRUE(awaiter.await_ready());
  return awaiter.await_resume();
}

TEST(PlatformTest, AsynchronousClipboardReadAnswersTheSynchronousValue) {
  MinimalPlatform platform;
  EXPECT_EQ(ready_value(platform.read_from_clipboard_async()), ClipboardReadResult(std::nullopt))
      << "an empty clipboard reads as none, not as an error";

  platform.write_to_clipboard(ClipboardItem::new_string("copied"));
  // The answer has two layers: the outer one tells a successful read from an error, the inner one
  // tells an item from an empty clipboard. Both are asserted before text() is reached through
  // them.
  auto result = ready_value(platform.read_from_clipboard_async());
  ASSERT_TRUE(result.has_value()) << "never a ClipboardReadError";
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->text(), "copied");
}

TEST(PlatformTest, ScreenCaptureIsRefusedAtTheFirstPoll) {
  MinimalPlatform platform;
  auto receiver = platform.screen_capture_sources();
  // try_recv() does not wait. The outer has_value() therefore says that something had already been
  // sent, and the inner one tells a list of sources from a refusal.
  auto sources = receiver.try_recv();
  ASSERT_TRUE(sources.has_value()) << "the value is sent before the receiver is handed out";
  ASSERT_FALSE(sources->has_value());
  EXPECT_EQ(sources->error().message, "fendrel was compiled without the screen-capture feature");
}

TEST(PlatformTest, DroppedPlatformCallbacksReleaseAtOnce) {
  MinimalPlatform platform;
  auto held = std::make_shared<int>(0);
  platform.on_app_lifecycle([held] {});
  platform.on_memory_warning([held] {});
  // Both lambdas and their copies are gone, which leaves the test's own reference as the single
  // owner.
  EXPECT_EQ(held.use_count(), 1);
  // These three calls have no result to check; the inherited versions just have to accept them and
  // return.
  platform.perform_dock_menu_action(3);
  platform.set_window_appearance(WindowAppearance::Dark);
  platform.open_url("https://example.com/");
}

// A task item that holds a share of `held` while it lives.
class OpenRecent final : public DataAction<OpenRecent> {
 public:
  static constexpr std::string_view k_name = "test::OpenRecent";
  explicit OpenRecent(std::shared_ptr<int> held) : held(std::move(held)) {}
  std::shared_ptr<int> held;
  // shared_ptr compares addresses, so two actions are equal when they share the same int, not when
  // their ints hold equal numbers.
  friend bool operator==(const OpenRecent& a, const OpenRecent& b) { return a.held == b.held; }
};

TEST(PlatformTest, AJumpListIsDroppedAndAnswersNoEntries) {
  MinimalPlatform platform;
  auto held = std::make_shared<int>(0);
  struct Case {
    std::vector<std::vector<std::filesystem::path>> entries;
    const char* why;
  };
  const Case cases[] = {
      {{}, "no recent documents"},
      {{{"/work/a"}, {"/work/b", "/work/c"}}, "two groups of recent documents are not answered back"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<MenuItem> menu;
    menu.push_back(MenuItem::action("Open recent", OpenRecent(held)));
    menu.push_back(MenuItem::separator());
    // One share is the test's own and one sits inside the menu item; the OpenRecent temporary no
    // longer holds any. Without this check, a menu that never kept the share would also pass the
    // count of 1 below.
    ASSERT_EQ(held.use_count(), 2);
    // The menu is moved in and built anew for each row: items left behind in this scope would hold
    // the count at 2 whatever the platform did with its argument.
    EXPECT_TRUE(platform.update_jump_list(std::move(menu), c.entries).empty());
    EXPECT_EQ(held.use_count(), 1) << "the task items are released at once";
  }
}

TEST(PlatformTest, ScrollbarsStayVisibleUnlessABackEndSaysOtherwise) {
  MinimalPlatform platform;
  EXPECT_FALSE(platform.should_auto_hide_scrollbars()) << "no desktop setting is read: scrollbars stay";
}

}  // namespace
}  // namespace fendrel
