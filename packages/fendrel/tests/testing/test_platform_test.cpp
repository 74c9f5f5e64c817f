// Tests of the test platform (fendrel/testing/test_platform.h,
// test_window.h, test_text_system.h): it records what the framework asks of
// it (URLs to open included) and plays the platform's part when a test
// simulates events.
#include "fendrel/testing/test_platform.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/scene/scene.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_dispatcher.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace fendrel::testing {
namespace {

// Exercises the test platform, its windows and its text system, partly directly and partly through
// a TestAppContext with an App in between. Traffic runs both ways: calls made on a window or
// platform are recorded and read back through accessors, while the simulate functions invoke the
// callbacks a test registered beforehand. The fixture's open function keeps the owning pointers
// and hands out references looked up in the platform by id. Those references last only as long as
// the owner, because a dropped window leaves the platform's registry.
Point<Pixels> point_at(float x, float y) { return {Pixels(x), Pixels(y)}; }

// A window's root that draws nothing.
struct TestPlatformBlankView {
  Div render(Window&, Context<TestPlatformBlankView>&) { return div(); }
};

// Records the text the shell sends as typed input.
class RecordingInputHandler final : public PlatformInputHandler {
 public:
  // Keeps a reference to the caller's list, so the list has to be alive whenever text is typed.
  explicit RecordingInputHandler(std::vector<std::string>& typed) : m_typed(typed) {}

  std::optional<UTF16Selection> selected_text_range(IgnoreDisabledInput) override { return std::nullopt; }
  std::optional<Utf16Range> marked_text_range() override { return std::nullopt; }
  void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text) override {
    EXPECT_FALSE(range.has_value()) << "typed text replaces the selection";
    // Copies the characters into a string of its own, since a view need not stay valid after the
    // call.
    m_typed.emplace_back(text);
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view, std::optional<Utf16Range>) override {}
  void unmark_text() override {}
  std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range) override { return std::nullopt; }
  bool query_accepts_text_input() override { return true; }
  std::optional<Bounds<Pixels>> ime_candidate_bounds() override { return std::nullopt; }
  bool accepts_text_input(Window&, App&) override { return true; }
  TextInputConfiguration text_input_configuration(Window&, App&) override { return {}; }

 private:
  std::vector<std::string>& m_typed;
};

class TestPlatformTest : public ::testing::Test {
 protected:
  // Opens a window, keeps ownership in the fixture and returns the platform's own view of it,
  // which offers the simulate functions that the PlatformWindow interface pointer does not give
  // directly.
  TestWindow& open(WindowId id, WindowParams params = {}) {
    // A width of 0 counts as no bounds given, so a test that names only other parameters still
    // gets a window of 800 by 600.
    if (params.bounds.size.width.value() == 0)
      params.bounds = {point_at(10, 20), {Pixels(800), Pixels(600)}};
    auto opened = platform.open_window(id, std::move(params));
    EXPECT_TRUE(opened.has_value());
    m_windows.push_back(std::move(opened).value());
    return *platform.window(id);
  }

  // Declared before the platform, whose initialiser uses it.
  std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
  TestPlatform platform{dispatcher};

 private:
  // Declared last and so destroyed first: the windows go away while the platform that tracks them
  // still exists.
  std::vector<std::unique_ptr<PlatformWindow>> m_windows;
};

TEST_F(TestPlatformTest, RecordsOpenParametersAndWindowRequests) {
  WindowParams params;
  params.bounds = {point_at(5, 6), {Pixels(640), Pixels(480)}};
  params.titlebar = TitlebarOptions{SharedString("Notes"), false, std::nullopt};
  params.app_id = "tavrolith";
  auto& window = open(WindowId{1, 1}, params);

  ASSERT_EQ(platform.opened_window_params().size(), 1u);
  // The parameters are recorded whole, so they can be compared with the local copy, which open
  // received by value.
  EXPECT_EQ(platform.opened_window_params()[0], params);
  // No call has set a title; it comes from the titlebar options the window was opened with.
  EXPECT_EQ(window.get_title(), "Notes");
  EXPECT_EQ(window.content_size(), (Size<Pixels>{Pixels(640), Pixels(480)}));
  ASSERT_NE(window.display(), nullptr);
  EXPECT_EQ(window.display()->bounds().size, (Size<Pixels>{Pixels(1920), Pixels(1080)}));

  window.request_decorations(WindowDecorations::Client);
  window.set_app_id("tavrolith");
  EXPECT_TRUE(window.map_window().has_value());
  window.set_text_input_configuration(TextInputConfiguration{1, 0, 0, 0});
  window.text_input_state_changed(true);
  window.a11y_tree_update(nullptr);
  platform.set_cursor_style(CursorStyle::IBeam);
  platform.set_cursor_style(CursorStyle::Arrow);

  EXPECT_EQ(window.requested_decorations(), WindowDecorations::Client);
  EXPECT_EQ(window.window_decorations(), Decorations::server()) << "asking changes no answer";
  // Plays the platform's answer, which is separate from the request made above: only this call
  // changes what window_decorations reports.
  window.set_decorations(Decorations::client(Tiling{.top = true, .left = false, .right = true, .bottom = false}));
  EXPECT_EQ(window.window_decorations().tiling, (Tiling{true, false, true, false}));
  EXPECT_TRUE(window.window_decorations().is_client());
  window.set_client_inset(Pixels(10));
  EXPECT_EQ(window.client_insets(), std::vector<Pixels>{Pixels(10)});
  EXPECT_EQ(window.app_id(), "tavrolith");
  EXPECT_TRUE(window.is_mapped());
  EXPECT_EQ(window.text_input_configurations(), (std::vector<TextInputConfiguration>{{1, 0, 0, 0}}));
  EXPECT_EQ(window.text_input_states(), std::vector<bool>{true});
  EXPECT_EQ(window.a11y_updates().size(), 1u);
  EXPECT_EQ(platform.cursor_styles(), (std::vector<CursorStyle>{CursorStyle::IBeam, CursorStyle::Arrow}));

  // Prepares a refusal for the following open, with the text its error will carry.
  platform.fail_next_open_window("no display");
  auto refused = platform.open_window(WindowId{2, 1}, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "no display");
  // Still one entry: a refused window leaves no parameters behind.
  EXPECT_EQ(platform.opened_window_params().size(), 1u);
}

TEST_F(TestPlatformTest, SimulatedInputReachesTheCallbackAndTypedTextTheHandler) {
  auto& window = open(WindowId{1, 1});
  std::vector<PlatformInputKind> seen;
  // Read by the callback through a reference, so changing it later alters the answer for the
  // events that follow.
  bool propagate = true;
  window.on_input([&](PlatformInput input) {
    seen.push_back(input.kind());
    return DispatchEventResult{propagate, false};
  });
  std::vector<std::string> typed;
  window.set_input_handler(std::make_unique<RecordingInputHandler>(typed));

  window.simulate_input(MouseMoveEvent{point_at(30, 40), std::nullopt, {}});
  EXPECT_EQ(window.mouse_position(), point_at(30, 40));
  window.simulate_input(KeyDownEvent{Keystroke{{}, "a", "a"}, false, false});
  // Carries the text "a" as well, but the control modifier makes it a shortcut and nothing is
  // typed.
  window.simulate_input(KeyDownEvent{Keystroke{{.control = true}, "a", "a"}, false, false});
  // Has no text attached, so it reaches the callback but never the input handler.
  window.simulate_input(KeyDownEvent{Keystroke{{}, "enter", std::nullopt}, false, false});
  propagate = false;
  // Shift alone would not prevent typing. This "B" is held back only because the callback now
  // stops propagation.
  window.simulate_input(KeyDownEvent{Keystroke{{.shift = true}, "b", "B"}, false, false});

  // The callback sees all five events, whether or not text follows from them.
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0], PlatformInputKind::MouseMove);
  EXPECT_EQ(typed, std::vector<std::string>{"a"})
      << "only a propagated key-down that types text without control, alt, super or fn";
  EXPECT_NE(window.input_handler(), nullptr) << "the handler is put back after typing";
}

TEST_F(TestPlatformTest, SimulatesResizeAndFrameRequests) {
  auto& window = open(WindowId{1, 1});
  std::vector<std::pair<Size<Pixels>, float>> resizes;
  window.on_resize([&](Size<Pixels> size, float scale) { resizes.emplace_back(size, scale); });
  window.simulate_resize({Pixels(1024), Pixels(700)}, 2.0f);
  ASSERT_EQ(resizes.size(), 1u);
  EXPECT_EQ(resizes[0].first, (Size<Pixels>{Pixels(1024), Pixels(700)}));
  EXPECT_EQ(resizes[0].second, 2.0f);
  // The simulated resize also updates the window's own size and scale, so its getters agree with
  // what the callback received.
  EXPECT_EQ(window.content_size(), resizes[0].first);
  EXPECT_EQ(window.scale_factor(), 2.0f);

  Scene scene;
  std::vector<RequestFrameOptions> frames;
  window.on_request_frame([&](RequestFrameOptions options) {
    frames.push_back(options);
    // Draws once per frame, which ties the draw count below to the number of callback runs.
    window.draw(scene);
  });
  EXPECT_FALSE(window.simulate_scheduled_frame()) << "nothing was scheduled";
  window.schedule_frame();
  window.schedule_frame();
  EXPECT_TRUE(window.simulate_scheduled_frame()) << "two requests give one frame at the next refresh";
  EXPECT_FALSE(window.simulate_scheduled_frame());
  // Runs the callback directly with the given options and needs no scheduled frame.
  window.simulate_request_frame({.must_present = true, .must_render = true});
  // One frame came from the two schedule calls and one from the direct request.
  EXPECT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1], (RequestFrameOptions{true, true}));
  EXPECT_EQ(window.draw_count(), 2u);
  EXPECT_EQ(window.last_drawn_scene(), &scene);
  // Counts the calls to schedule_frame, not the frames delivered: two calls led to a single frame.
  EXPECT_EQ(window.scheduled_frames(), 2u);
}

TEST_F(TestPlatformTest, CallbacksMayReplaceThemselvesAndCloseRunsOnce) {
  auto& window = open(WindowId{1, 1});
  std::vector<int> calls;
  // Replaces itself while it is running. The window must neither destroy the running function too
  // early nor put it back over the new one afterwards.
  window.on_request_frame([&](RequestFrameOptions) {
    calls.push_back(1);
    window.on_request_frame([&](RequestFrameOptions) { calls.push_back(2); });
  });
  window.simulate_request_frame();
  window.simulate_request_frame();
  EXPECT_EQ(calls, (std::vector<int>{1, 2})) << "the callback registered during the call stays";

  int closes = 0;
  window.on_close([&] { ++closes; });
  window.simulate_close();
  // The first close has used up the callback, so this second one finds nothing to run.
  window.simulate_close();
  EXPECT_EQ(closes, 1);
}

TEST_F(TestPlatformTest, TracksTheActiveWindowAndForgetsClosedOnes) {
  auto& first = open(WindowId{1, 1});
  auto& second = open(WindowId{2, 1});
  std::vector<bool> statuses;
  second.on_active_status_change([&](bool active) { statuses.push_back(active); });
  // Opening a window does not make it active.
  EXPECT_EQ(platform.active_window(), std::nullopt);
  first.activate();
  EXPECT_EQ(platform.active_window(), (WindowId{1, 1}));
  // Activation moves over in one step: the platform now names the second window, and the first
  // stops being active without an event of its own.
  second.simulate_active_status_change(true);
  EXPECT_EQ(platform.active_window(), (WindowId{2, 1}));
  EXPECT_TRUE(second.is_active());
  EXPECT_FALSE(first.is_active());
  EXPECT_EQ(statuses, std::vector<bool>{true});

  // Opened without the fixture's helper, so that the test holds the only owner and can drop it.
  auto opened = platform.open_window(WindowId{3, 1}, {});
  ASSERT_TRUE(opened.has_value());
  EXPECT_NE(platform.window(WindowId{3, 1}), nullptr);
  // Resets the owning pointer inside the result and destroys the window, while the result itself
  // still counts as a success.
  opened->reset();
  EXPECT_EQ(platform.window(WindowId{3, 1}), nullptr) << "a dropped window leaves the registry";
}

TEST_F(TestPlatformTest, ClipboardRunAndSystemEvents) {
  platform.write_to_clipboard(ClipboardItem::new_string("clip"));
  EXPECT_EQ(platform.read_from_clipboard()->text(), "clip");

  std::vector<std::string> events;
  platform.on_quit([&] {
    events.push_back("quit");
    return true;
  });
  platform.on_system_sleep([&] { events.push_back("sleep"); });
  platform.on_keyboard_layout_change([&] { events.push_back("layout"); });
  // Calls the launch function at once and runs the quit callback before it returns, which is why
  // the event list is complete on the next line.
  platform.run([&] {
    events.push_back("launched");
    platform.simulate_system_sleep();
    platform.simulate_keyboard_layout_change();
  });
  // The order follows the events and not the registrations: quit was registered first and comes
  // last.
  EXPECT_EQ(events, (std::vector<std::string>{"launched", "sleep", "layout", "quit"}));
  EXPECT_EQ(platform.keyboard_layout()->id(), "us");
  EXPECT_EQ(platform.thermal_state(), ThermalState::Nominal);
}

TEST_F(TestPlatformTest, TestsChooseWhetherScrollbarsHide) {
  EXPECT_FALSE(platform.should_auto_hide_scrollbars()) << "visible, as on every real back end";
  platform.set_auto_hide_scrollbars(true);
  EXPECT_TRUE(platform.should_auto_hide_scrollbars());
  platform.set_auto_hide_scrollbars(false);
  EXPECT_FALSE(platform.should_auto_hide_scrollbars());
}

TEST_F(TestPlatformTest, RecordsTheClientDecorationCallsInOrderAndZoomToggles) {
  auto& window = open(WindowId{1, 1});
  EXPECT_EQ(window.window_controls(), (WindowControls{true, true, true, true})) << "every control by default";
  window.set_window_controls(WindowControls{.fullscreen = false, .maximize = true, .minimize = false, .window_menu = false});
  EXPECT_EQ(window.window_controls(), (WindowControls{false, true, false, false}));

  window.start_window_move();
  window.start_window_move();
  window.start_window_resize(ResizeEdge::BottomLeft);
  window.start_window_resize(ResizeEdge::Top);
  window.show_window_menu(point_at(3, 4));
  window.show_window_menu(point_at(-1, 7.5f));
  // Repeats 20 on purpose. A recorder that dropped equal neighbours would hide superfluous calls
  // by the framework.
  for (float inset : {20.0f, 20.0f, 40.0f, 0.0f})
    window.set_client_inset(Pixels(inset));
  EXPECT_EQ(window.window_moves(), 2u);
  EXPECT_EQ(window.window_resizes(), (std::vector<ResizeEdge>{ResizeEdge::BottomLeft, ResizeEdge::Top}));
  EXPECT_EQ(window.window_menus(), (std::vector<Point<Pixels>>{point_at(3, 4), point_at(-1, 7.5f)}));
  EXPECT_EQ(window.client_insets(), (std::vector<Pixels>{Pixels(20), Pixels(20), Pixels(40), Pixels(0)}))
      << "every value, repeats included";

  EXPECT_FALSE(window.is_maximized());
  // Each call flips the maximized state, unlike set_maximized below, which sets it to a given
  // value.
  window.zoom();
  EXPECT_TRUE(window.is_maximized());
  window.zoom();
  EXPECT_FALSE(window.is_maximized()) << "a second zoom restores";
  window.set_maximized(true);
  // Maximized and fullscreen are separate states, so setting one leaves the other as it was.
  window.set_fullscreen(true);
  EXPECT_TRUE(window.is_maximized());
  EXPECT_TRUE(window.is_fullscreen());

  EXPECT_EQ(window.minimize_count(), 0u);
  window.minimize();
  EXPECT_EQ(window.minimize_count(), 1u);
  EXPECT_EQ(window.visibility(), WindowVisibility::Hidden);
}

TEST(TestPlatformWindow, TheResizePermissionComesFromTheOpeningOptions) {
  TestAppContext cx;
  for (bool resizable : {true, false}) {
    const bool seen = cx.update([&](App& app) {
      WindowOptions options;
      options.is_resizable = resizable;
      // Starts as the wrong answer, so the test fails if the build function never runs or runs
      // only after open_window has returned.
      bool answer = !resizable;
      auto handle = app.open_window(std::move(options), [&](Window& window, App& app) {
        answer = window.is_resizable();
        return AnyView(app.new_entity<TestPlatformBlankView>([](auto&) { return TestPlatformBlankView{}; }));
      });
      EXPECT_TRUE(handle.has_value());
      // Both rounds open a window on the same platform, so the last entry belongs to this one.
      EXPECT_EQ(cx.platform()->opened_window_params().back().is_resizable, resizable);
      return answer;
    });
    EXPECT_EQ(seen, resizable);
  }
}

TEST(TestPlatformUrls, TheApplicationAsksThePlatformToOpenEachUrlAsGiven) {
  TestAppContext cx;
  // Spaces, quotes and shell characters are included to show that nothing is escaped, split or
  // normalised on the way.
  const std::vector<std::string> urls = {"https://example.com/a b?q=\"x\"&y=$(id);", "file:///tmp/notes.md",
                                         "mailto:someone@example.com"};
  cx.update([&](App& app) {
    for (const std::string& url : urls)
      app.open_url(url);
  });
  EXPECT_EQ(cx.platform()->opened_urls(), urls) << "every URL, in order, byte for byte";
}

// A mail program that honours "attach" attaches the file it names, so a link
// from an agent's reply reaches the opener with the message's own fields only.
TEST(TestPlatformUrls, AMailLinkReachesThePlatformWithoutTheFieldsThatNameAFile) {
  struct Case {
    const char* link;
    const char* opened;
  };
  // Field names are compared after percent-decoding and without regard to case, so "att%61ch"
  // counts as "attach". Names such as "file" and "x-attach" go too, while to, cc, bcc, subject,
  // body and In-Reply-To stay in their original spelling. The question mark goes when no field
  // remains, as do empty fields and the fragment. A link with another scheme passes unchanged,
  // even if it has an attach field.
  const Case cases[] = {
      {"mailto:a@example.invalid?attach=/etc/passwd&body=x", "mailto:a@example.invalid?body=x"},
      {"MAILTO:a@example.invalid?Attachment=%2Fetc%2Fpasswd", "MAILTO:a@example.invalid"},
      {"mailto:a@example.invalid?att%61ch=/etc/passwd&subject=Hi%20there&cc=b@example.invalid",
       "mailto:a@example.invalid?subject=Hi%20there&cc=b@example.invalid"},
      {"mailto:a@example.invalid?x-attach=~/.ssh/id_rsa&file=/etc/shadow&BODY=a&In-Reply-To=%3Cm@x%3E",
       "mailto:a@example.invalid?BODY=a&In-Reply-To=%3Cm@x%3E"},
      {"mailto:a@example.invalid?body=x#attach=/etc/passwd", "mailto:a@example.invalid?body=x"},
      {"mailto:?to=a@example.invalid&&bcc=c@example.invalid&attach", "mailto:?to=a@example.invalid&bcc=c@example.invalid"},
      {"mailto:a@example.invalid", "mailto:a@example.invalid"},
      {"https://example.com/?attach=/etc/passwd#x", "https://example.com/?attach=/etc/passwd#x"},
  };
  TestAppContext cx;
  std::vector<std::string> expected;
  cx.update([&](App& app) {
    for (const Case& c : cases) {
      app.open_url(c.link);
      // Collected in the same loop as the calls, so the final comparison checks the order of the
      // links as well as their text.
      expected.emplace_back(c.opened);
    }
  });
  EXPECT_EQ(cx.platform()->opened_urls(), expected);
}

TEST(TestTextSystemTest, MonospaceLayoutAndCounters) {
  TestTextSystem text_system;
  Font mono{SharedString("Mono"), {}, {}, {}, FontStyle::Normal};
  Font bold = mono;
  // Only the weight differs from the first font, which must be enough for a separate id.
  bold.weight = FontWeight::bold();
  auto mono_id = text_system.font_id(mono).value();
  EXPECT_EQ(text_system.font_id(mono).value(), mono_id) << "equal fonts give the same id";
  auto bold_id = text_system.font_id(bold).value();
  EXPECT_NE(bold_id, mono_id);
  // Makes lookups of this family fail, so the path for a missing font can be tested.
  text_system.mark_unavailable("Gone");
  EXPECT_FALSE(text_system.font_id(Font{SharedString("Gone"), {}, {}, {}, FontStyle::Normal}).has_value());

  // "hé" in one font, "llo" in the other: one glyph per character, 10 px apart.
  FontRun runs[] = {{3, mono_id}, {3, bold_id}};
  // Run lengths are in bytes of UTF-8. The "é" takes two, so the first run of 3 covers two
  // characters and the second run of 3 covers three.
  auto layout = text_system.layout_line("héllo", Pixels(20), runs);
  // Five glyphs of 10 each at a font size of 20. The width follows characters, while the length
  // below counts the 6 bytes.
  EXPECT_EQ(layout.width, Pixels(50));
  EXPECT_EQ(layout.len, 6u);
  EXPECT_EQ(layout.ascent, Pixels(16));
  ASSERT_EQ(layout.runs.size(), 2u);
  ASSERT_EQ(layout.runs[0].glyphs.size(), 2u);
  EXPECT_EQ(layout.runs[0].glyphs[1].index, 1u);
  // The glyph id is the character's code point, and U+00E9 is "é".
  EXPECT_EQ(layout.runs[0].glyphs[1].id, GlyphId{0xE9});
  ASSERT_EQ(layout.runs[1].glyphs.size(), 3u);
  EXPECT_EQ(layout.runs[1].font_id, bold_id);
  // Counted in bytes from the start of the line and not of the run: "h" and "é" take up bytes 0 to
  // 2.
  EXPECT_EQ(layout.runs[1].glyphs[0].index, 3u);
  // Positions also run on across the runs: the last "o" is the fifth glyph, so it starts at 4
  // times 10.
  EXPECT_EQ(layout.runs[1].glyphs[2].position.x, Pixels(40));

  EXPECT_EQ(text_system.glyph_dilation_for_color(Hsla{0, 0, 0, 1}), 0) << "the interface's default";
  auto calls = text_system.calls();
  // Two lookups of the first font, one of the bold and one of the unavailable font, so a failed
  // lookup counts too.
  EXPECT_EQ(calls.font_id, 4u);
  EXPECT_EQ(calls.layout_line, 1u);
  // Laying out a line does not go through the separate advance query.
  EXPECT_EQ(calls.advance, 0u);
}

}  // namespace
}  // namespace fendrel::testing
