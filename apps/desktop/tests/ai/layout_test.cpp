// The agent mode's frame in a test window: which regions each state draws,
// what the thread area's cards show for each condition, files dropped on the
// canvas, the divider's drag, presses on the canvas, the outline's hover and
// row click, and bad input that must give a clamped width or the image
// symbol rather than a crash.
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/events.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/shell/look.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/frame.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "a11y_probe.h"
#include "desktop/ai/storage/loading_view.h"
#include "fendrel/scene/scene.h"
#include "panel_fixture.h"
#include "tavrolith_ui/assets/assets.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using fendrel::px;

// A panel in an 800 × 600 window in the application's light look, its
// sidebar shown (240 wide, the divider at x = 240).
struct LayoutWindow : ::testing::Test {
  // Holds the app context, the window and the panel. Tests reach the panel's state through h.read
  // and h.update, and the helpers below reach the same window through h.cx and h.window.
  testing::PanelHarness h;

  void SetUp() override {
    // The look, the layers flag and the sidebar flag are all set before h.open(), and a first
    // frame is drawn at the end. The tests press at fixed pixel positions, so each of them needs
    // this same layout already drawn when its body begins.
    h.cx.update([](fendrel::App& app) { testing::program_look(app); });
    h.layers = true;
    h.sidebar = true;
    h.open();
    frame();
  }
  // The clock is set through a free function and not through the harness, so a replacement would
  // outlive the fixture that made it and reach the next test.
  void TearDown() override { thread_view::set_clock(nullptr); }
  fendrel::testing::TestWindow& test_window() { return fendrel::testing::test_window(h.cx, *h.window); }
  // Pending work runs first so that state changes are in before the draw. The frame request then
  // asks for a render even when nothing needs presenting, and the second run finishes whatever the
  // drawing itself scheduled. Checks made after frame() therefore see a settled panel.
  void frame() {
    h.cx.run_until_parked();
    test_window().simulate_request_frame({.must_present = false, .must_render = true});
    h.cx.run_until_parked();
  }
  // A frame follows each event, so the next event is handled against a layout that already shows
  // the effect of this one. A test that needs state changed without a redraw in between cannot use
  // this helper.
  void input(fendrel::PlatformInput event) {
    test_window().simulate_input(std::move(event));
    frame();
  }
  // A drop takes two events: Entered carries the paths and Submit carries only the position, so
  // Submit alone would have nothing to attach. The default point, (520, 200), lies right of the
  // divider at x = 240 and so over the canvas.
  void drop(std::vector<std::filesystem::path> paths, fendrel::Point<fendrel::Pixels> at = {px(520), px(200)}) {
    input(fendrel::FileDropEvent{fendrel::FileDropEvent::Entered{at, fendrel::ExternalPaths{std::move(paths)}}});
    input(fendrel::FileDropEvent{fendrel::FileDropEvent::Submit{at}});
  }
  // Returns the paths of the selected thread's attachments in their staged order, so that a test
  // can check both the content and the sequence with one comparison.
  std::vector<std::filesystem::path> attached() {
    return h.read([](const Ai& ai, const fendrel::App&) {
      std::vector<std::filesystem::path> paths;
      for (const protocol::Attachment& a : ai.threads[ai.selected].attachments)
        paths.push_back(a.path);
      return paths;
    });
  }
  // The pointer is moved to the point before the button goes down, and a frame is drawn after each
  // of the three events, so hover state is current when the press arrives.
  void press(fendrel::Point<fendrel::Pixels> at) {
    input(fendrel::MouseMoveEvent{at, std::nullopt, {}});
    input(fendrel::MouseDownEvent{at, fendrel::MouseButton::Left, 1, {}, false});
    input(fendrel::MouseUpEvent{at, fendrel::MouseButton::Left, 1, {}});
  }
  // Goes through h.update only because the callback needs the window, which h.read does not pass.
  // It asks the window which element has the focus and says nothing about whether the composer was
  // drawn.
  bool composer_focused() {
    return h.update([](Ai& ai, fendrel::Window& w, fendrel::Context<Ai>& cx) {
      return w.focused() == ai.threads[ai.selected].composer.read(cx.app()).focus_handle().id();
    });
  }
  float sidebar_width() {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.sidebar_width; });
  }
};

// Calls regions() directly on hand-made state and draws nothing, so it needs neither the look nor
// the window fixture. One panel serves all the cases.
TEST(PanelRegions, EachStateDrawsItsRegions) {
  struct Case {
    const char* why;
    bool persistence, loading, failed, error, sidebar;
    Ai::Regions regions;
  };
  // The last two rows mark the difference between the two kinds of storage error. A failed save
  // keeps the sidebar and the content and adds the notice; a failed load leaves the notice alone,
  // even though the sidebar is asked for.
  const Case cases[] = {
      {"nothing saved", false, false, false, false, true, {true, false, true, false, false}},
      {"nothing saved, sidebar hidden", false, false, false, false, false, {false, false, true, false, false}},
      {"loading", true, true, false, false, true, {false, true, false, true, false}},
      {"loading, sidebar hidden", true, true, false, false, false, {false, false, false, true, false}},
      {"loaded", true, false, false, false, true, {true, false, true, false, false}},
      {"loaded, save failed", true, false, false, true, true, {true, false, true, false, true}},
      {"load failed", true, false, true, true, true, {false, false, false, false, true}},
  };
  testing::PanelHarness h;
  h.open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Ai::Regions regions = h.update([&](Ai& ai, fendrel::Window&, fendrel::Context<Ai>&) {
      // Starting each case without storage keeps the loading, failed and error values of the
      // previous case from leaking into this one. A case with persistence false stops here: no
      // storage object at all means nothing is saved.
      ai.persistence.reset();
      if (c.persistence) {
        ai.persistence.emplace(std::filesystem::path("/tmp/tavrolith-layout-regions.sqlite3"));
        ai.persistence->loading = c.loading;
        ai.persistence->failed = c.failed;
        if (c.error)
          ai.persistence->error = "disk full";
      }
      // Set outside the storage branch, because the sidebar can be hidden with or without storage.
      // regions() is then asked in the same callback, before anything else can change the state.
      ai.sidebar_visible = c.sidebar;
      return ai.regions();
    });
    EXPECT_EQ(regions.sidebar, c.regions.sidebar);
    EXPECT_EQ(regions.sidebar_placeholder, c.regions.sidebar_placeholder);
    EXPECT_EQ(regions.content, c.regions.content);
    EXPECT_EQ(regions.content_loading, c.regions.content_loading);
    EXPECT_EQ(regions.storage_notice, c.regions.storage_notice);
  }
}

// Every state draws a frame, whatever the window's size (down to 1 px) and
// however the sidebar's width came out of a drag.
TEST_F(LayoutWindow, EveryStateDrawsAFrame) {
  // The valid width stands last on purpose for the check after the loop: the final frames are
  // drawn at 240, and that width has to come through them unchanged.
  for (const float width : {std::nanf(""), -50.0f, 0.0f, std::numeric_limits<float>::infinity(), 240.0f}) {
    // State 0 has no storage, 1 is loading, 2 is loaded with an error, 3 is a failed load with an
    // error, and 4 is the settings page without storage. With five widths this draws 25 frames.
    for (int state = 0; state < 5; ++state) {
      h.update([&](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) {
        ai.sidebar_width = width;
        ai.persistence.reset();
        ai.settings_open = state == 4;
        if (state >= 1 && state <= 3) {
          ai.persistence.emplace(std::filesystem::path("/tmp/tavrolith-layout-frame.sqlite3"));
          ai.persistence->loading = state == 1;
          ai.persistence->failed = state == 3;
          ai.persistence->error = state >= 2 ? std::optional<std::string>("disk full") : std::nullopt;
        }
        // The fields above are written directly, which tells nobody that the panel changed; the
        // notification does.
        cx.notify();
      });
      frame();
    }
  }
  const float mended = sidebar_width();
  EXPECT_EQ(mended, 240.0f);
  // Starts from a good width and breaks it again, so the 240 read afterwards can only come from
  // the repair. Since it is read back from the panel's own field, the frame must replace the
  // stored value and not just draw with a corrected one.
  h.update([](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) {
    ai.sidebar_width = std::nanf("");
    cx.notify();
  });
  frame();
  EXPECT_EQ(sidebar_width(), 240.0f) << "a width that is not a number falls back to the first one";
  // At 1 px the sidebar's least width of 200 and the 400 kept for the canvas cannot both fit, so
  // the limits contradict each other and the layout still has to come out. Going back to 800 × 600
  // checks that drawing goes on afterwards.
  test_window().simulate_resize({px(1), px(1)});
  frame();
  test_window().simulate_resize({px(800), px(600)});
  frame();
}

TEST_F(LayoutWindow, DroppedPathsAreStagedInOrderWhenThePanelTakesThem) {
  // Folders are staged by their real paths, nothing copied.
  engine::test::TempFolder dropped;
  for (const char* name : {"a", "b", "c", "d"})
    std::filesystem::create_directory(dropped.path() / name);
  // The expected paths are made canonical because folders are staged by their real paths. Where
  // the temporary directory is reached through a symbolic link, comparing with the plain path
  // would fail.
  const std::filesystem::path root = std::filesystem::canonical(dropped.path());
  // Dropped as b, then a: a list that had been sorted by name would come out the other way round
  // and fail the next check.
  drop({dropped.path() / "b", dropped.path() / "a"});
  EXPECT_EQ(attached(), (std::vector<std::filesystem::path>{root / "b", root / "a"}));

  // The two folders staged above are cleared first, so an empty list after the next drop means
  // that nothing was added.
  h.update([](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) {
    ai.threads[0].attachments.clear();
    ai.settings_open = true;
    cx.notify();
  });
  frame();
  drop({dropped.path() / "c"});
  EXPECT_TRUE(attached().empty()) << "the settings page takes no files";
  h.update([](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) {
    ai.settings_open = false;
    cx.notify();
  });
  frame();
  // The same folder that the settings page refused is dropped again at the same point. Only
  // settings_open has changed, so the page and not the path was the reason for the refusal.
  drop({dropped.path() / "c"});
  EXPECT_EQ(attached(), (std::vector<std::filesystem::path>{root / "c"}));

  struct Refusal {
    const char* why;
    // Puts the panel into the refusing state. It does not undo it; the end of the loop does that
    // for both cases.
    std::function<void(Ai&)> set;
  };
  const Refusal refusals[] = {
      {"an archived thread", [](Ai& ai) { ai.threads[0].archived = true; }},
      {"conversations loading",
       [](Ai& ai) {
         ai.persistence.emplace(std::filesystem::path("/tmp/tavrolith-layout-drop.sqlite3"));
         // The flag is set by hand, so the panel counts as loading for as long as the case needs,
         // without depending on how long a real load takes.
         ai.persistence->loading = true;
       }},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.why);
    h.update([&](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) {
      ai.threads[0].attachments.clear();
      r.set(ai);
      cx.notify();
    });
    frame();
    drop({dropped.path() / "d"}, {px(400), px(300)});
    frame();
    // Both refusing states are undone after each case, whichever was set. Left in place, the
    // archived flag would make the loading case pass for the wrong reason.
    h.update([](Ai& ai, fendrel::Window&, fendrel::Context<Ai>&) {
      EXPECT_TRUE(ai.threads[0].attachments.empty());
      ai.threads[0].archived = false;
      ai.persistence.reset();
    });
  }
}

// The limit applies to the whole drop: with 10,000 paths against a limit of 8, not even the first
// eight are attached, and the thread carries the error. The test creates none of these paths, yet
// the expected message is about their number and not about missing files.
TEST_F(LayoutWindow, TenThousandDroppedPathsAreRefusedAsAWhole) {
  std::vector<std::filesystem::path> many;
  for (int i = 0; i < 10'000; ++i)
    many.push_back("/tmp/many/" + std::to_string(i));
  drop(many);
  EXPECT_TRUE(attached().empty());
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[ai.selected].error; }),
            std::optional<std::string>("Attach at most 8 items per message."));
}

TEST_F(LayoutWindow, TheDividerResizesTheSidebarWithinItsLimitsWhereverThePointerGoes) {
  // The divider's position at half the window's height. Everything from here to the release is one
  // single drag, so each step below starts from the width that the step before it left.
  const fendrel::Point<fendrel::Pixels> grip{px(240), px(300)};
  input(fendrel::MouseMoveEvent{grip, std::nullopt, {}});
  input(fendrel::MouseDownEvent{grip, fendrel::MouseButton::Left, 1, {}, false});
  // The first move starts the drag.
  input(fendrel::MouseMoveEvent{{px(236), px(300)}, fendrel::MouseButton::Left, {}});
  struct Step {
    float x;
    float width;
    const char* why;
  };
  // The sidebar begins at the window's left edge, so its width equals the pointer's x within the
  // limits: 200 at least, and 800 − 400 = 400 at most. Thus 330 is taken as it is, −500 gives 200
  // and 5000 gives 400. The position that is not a number follows at 400 and must not disturb it,
  // and 310 shows that the drag survived the excursions.
  const Step steps[] = {
      {250, 250, "a little wider"},
      {330, 330, "wider"},
      {-500, 200, "left of the window: the least width"},
      {5000, 400, "right of the window: the canvas keeps 400"},
      {std::nanf(""), 400, "a position that is not a number leaves a clamped width"},
      {310, 310, "back inside"},
  };
  for (const Step& step : steps) {
    input(fendrel::MouseMoveEvent{{px(step.x), px(300)}, fendrel::MouseButton::Left, {}});
    EXPECT_EQ(sidebar_width(), step.width) << step.why;
  }
  // Released where the last move ended, so letting go must leave the width alone.
  input(fendrel::MouseUpEvent{{px(310), px(300)}, fendrel::MouseButton::Left, 1, {}});
  EXPECT_EQ(sidebar_width(), 310.0f);
}

TEST_F(LayoutWindow, APressOnTheCanvasFocusesTheComposerUnlessFocusIsInside) {
  // The focus is first put in the sidebar, outside the canvas, so the press has a focus to move
  // and the check after it cannot pass by default.
  h.update([](Ai& ai, fendrel::Window& w, fendrel::Context<Ai>&) { w.focus(ai.sidebar_focus); });
  frame();
  ASSERT_FALSE(composer_focused());
  press({px(520), px(150)});
  EXPECT_TRUE(composer_focused()) << "an empty part of the thread area";

  // Focus inside the canvas stays where it is, even where focusing the
  // current view would move it: here the settings page was opened since
  // the frame that holds the focused composer was drawn.
  frame();
  const bool kept = h.update([](Ai& ai, fendrel::Window& w, fendrel::Context<Ai>& cx) {
    ai.settings_open = true;
    // Called directly and not through press(), which draws a frame after every event. A frame
    // drawn now would show the settings page in place of the composer, and the focus would no
    // longer be inside the drawn canvas.
    ai.press_canvas(w, cx);
    return w.focused() == ai.threads[0].composer.read(cx.app()).focus_handle().id();
  });
  EXPECT_TRUE(kept) << "the composer keeps the focus";

  // With focus outside the canvas, the press focuses the current view: the
  // settings page now, or the thread area of an archived thread.
  h.update([](Ai& ai, fendrel::Window& w, fendrel::Context<Ai>& cx) {
    w.focus(ai.sidebar_focus);
    cx.notify();
  });
  frame();
  press({px(520), px(150)});
  EXPECT_TRUE(h.update([](Ai& ai, fendrel::Window& w, fendrel::Context<Ai>&) {
    return w.focused() == ai.settings_focus.id();
  }));
  // The sidebar gets the focus again before the second view is tried. For an archived thread the
  // expected target is the thread area's own focus handle, not the composer that an open thread
  // would get.
  h.update([](Ai& ai, fendrel::Window& w, fendrel::Context<Ai>& cx) {
    ai.settings_open = false;
    ai.threads[0].archived = true;
    w.focus(ai.sidebar_focus);
    cx.notify();
  });
  frame();
  press({px(520), px(150)});
  EXPECT_TRUE(h.update([](Ai& ai, fendrel::Window& w, fendrel::Context<Ai>&) {
    return w.focused() == ai.thread_focus.id();
  }));
}

// The placeholder rules: a bone's width is a fraction up to 1.0 and pixels
// above it; the loading bar starts centred, touches the right end a quarter
// period in and the left end at three quarters; the pulse runs from full to
// half opacity and back.
TEST(LoadingPlaceholders, WidthsBarAndPulse) {
  struct Width {
    float width;
    fendrel::Length length;
  };
  // 1.0 itself still counts as a fraction and gives the full width; only values above it are
  // pixels, so 1.5 is one and a half pixels and not 150 %. A negative width becomes a fraction of
  // zero.
  const Width widths[] = {
      {1.0f, fendrel::Length(fendrel::relative(1.0f))},
      {0.62f, fendrel::Length(fendrel::relative(0.62f))},
      {1.5f, fendrel::Length(px(1.5f))},
      {220.0f, fendrel::Length(px(220.0f))},
      {-1.0f, fendrel::Length(fendrel::relative(0.0f))},
  };
  for (const Width& w : widths)
    EXPECT_EQ(storage::bone_width(w.width), w.length) << w.width;
  struct At {
    float t;
    float bar;
    float pulse;
  };
  // The bar's value is its left edge as a fraction of the track. The moving part is 0.3 wide, so
  // the edge runs from 0 to 0.7, with 0.35 as the centred position. Times 0 and 1 give the same
  // values, so the animation repeats without a jump.
  const At ats[] = {{0.0f, 0.35f, 1.0f}, {0.25f, 0.70f, 0.75f}, {0.5f, 0.35f, 0.5f}, {0.75f, 0.0f, 0.75f}, {1.0f, 0.35f, 1.0f}};
  for (const At& at : ats) {
    EXPECT_NEAR(storage::bar_position(at.t), at.bar, 1e-5f) << at.t;
    EXPECT_NEAR(storage::pulse_opacity(at.t), at.pulse, 1e-5f) << at.t;
  }
  EXPECT_NEAR(storage::bar_position(0.25f) + 0.3f, 1.0f, 1e-5f) << "the 30 % part touches the right end";
}

// While the saved conversations load, the sidebar shows six placeholder
// rows 58 px apart, each a title bar over a subtitle bar 12 px below it, at
// the widths of the fixed list.
TEST_F(LayoutWindow, ThePlaceholderRowsKeepTheirGapsAndWidths) {
  h.update([](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) {
    ai.persistence.emplace(std::filesystem::path("/tmp/tavrolith-layout-placeholders.sqlite3"));
    ai.persistence->loading = true;
    cx.notify();
  });
  frame();
  // The scene belongs to the window and is that of the last frame, so it is read before another
  // frame is drawn. The bounds are copied out of it for the checks that follow.
  const fendrel::Scene* scene = test_window().last_drawn_scene();
  ASSERT_NE(scene, nullptr);
  std::vector<fendrel::Bounds<fendrel::ScaledPixels>> titles;
  std::vector<fendrel::Bounds<fendrel::ScaledPixels>> subtitles;
  for (const fendrel::Quad& quad : scene->quads()) {
    // Leaves out what starts right of the sidebar, since the canvas has a loading view of its own,
    // and the top 40 px above the rows. The plain numbers are compared with scaled pixels, so the
    // test counts on a scale factor of 1.
    if (quad.bounds.origin.x.value() >= sidebar_width() || quad.bounds.origin.y.value() < 40)
      continue;
    // The two kinds of bar are told apart by height alone: 12 px for a title, 8 px for a subtitle.
    // Another quad of either height in this area would upset the counts of six.
    if (quad.bounds.size.height.value() == 12)
      titles.push_back(quad.bounds);
    else if (quad.bounds.size.height.value() == 8)
      subtitles.push_back(quad.bounds);
  }
  ASSERT_EQ(titles.size(), 6u);
  ASSERT_EQ(subtitles.size(), 6u);
  // The bars have 16 px on either side, which leaves 240 − 32 = 208 px. The first title is then
  // 0.62 × 208 = 128.96 px wide; the half pixel of tolerance below allows for rounding to whole
  // pixels.
  const float inner = sidebar_width() - 32;
  const std::pair<float, float> fractions[] = {{0.62f, 0.30f}, {0.78f, 0.24f}, {0.50f, 0.34f},
                                               {0.70f, 0.28f}, {0.56f, 0.22f}, {0.66f, 0.30f}};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // Measured from top to top: the title's own 12 px and the gap of 12 px make 24.
    EXPECT_FLOAT_EQ(subtitles[i].origin.y.value() - titles[i].origin.y.value(), 24) << "12 px between the bars";
    if (i > 0) {
      EXPECT_FLOAT_EQ(titles[i].origin.y.value() - titles[i - 1].origin.y.value(), 58);
    }
    EXPECT_NEAR(titles[i].size.width.value(), fractions[i].first * inner, 0.5f);
    EXPECT_NEAR(subtitles[i].size.width.value(), fractions[i].second * inner, 0.5f);
    EXPECT_FLOAT_EQ(titles[i].origin.x.value(), 16);
  }
}

// A click into the composer's placeholder while the saved conversations
// load gives the composer a focus that the drawn frame holds (a window's
// root takes back a focus on an element it did not draw), so that it still
// has the keyboard once the conversations show.
TEST_F(LayoutWindow, APressWhileTheConversationsLoadKeepsTheComposerFocusedInTheDrawnFrame) {
  // Looks for the composer's focus id in the dispatch tree of the last rendered frame.
  // composer_focused() only asks what the window believes, so the two together show that the focus
  // is set and that a drawn element holds it.
  const auto drawn = [&] {
    return h.update([](Ai& ai, fendrel::Window& w, fendrel::Context<Ai>& cx) {
      const fendrel::FocusId composer = ai.threads[ai.selected].composer.read(cx.app()).focus_handle().id();
      return w.rendered_frame().dispatch_tree.node_for_focus(composer).has_value();
    });
  };
  h.update([](Ai& ai, fendrel::Window& w, fendrel::Context<Ai>& cx) {
    ai.persistence.emplace(std::filesystem::path("/tmp/tavrolith-layout-loading.sqlite3"));
    ai.persistence->loading = true;
    w.focus(ai.sidebar_focus);
    cx.notify();
  });
  frame();
  ASSERT_FALSE(composer_focused());
  // The placeholder's composer, 56 high above the column's 24 px foot.
  press({px(520), px(548)});
  // The press above lands in the middle of the placeholder: the window is 600 high, so the
  // composer ends at 600 − 24 = 576 and begins at 576 − 56 = 520, which puts its centre at 548.
  EXPECT_TRUE(composer_focused()) << "the press focuses the composer";
  EXPECT_TRUE(drawn()) << "the frame drawn while loading holds the composer's focus";

  h.update([](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) {
    // Dropping the storage ends the loading state. The thread area then has to draw the same
    // composer under the same focus id, or the focus would be lost on the way.
    ai.persistence.reset();
    cx.notify();
  });
  frame();
  EXPECT_TRUE(composer_focused()) << "the composer keeps the keyboard once the conversations show";
  EXPECT_TRUE(drawn());
}

TEST_F(LayoutWindow, TheOutlineOpensOnHoverAndARowClickPutsItsPromptAtTheTop) {
  h.update([](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) {
    std::vector<Message>& messages = ai.threads[0].messages.mut();
    // Makes 60 messages, with prompts at the even indexes and replies at the odd ones. The checks
    // at the end of the test rest on this order.
    for (int i = 0; i < 30; ++i) {
      Message prompt;
      prompt.body = fendrel::SharedString("prompt " + std::to_string(i));
      messages.push_back(prompt);
      Message reply;
      reply.role = Role::Assistant;
      reply.body = fendrel::SharedString("reply");
      reply.provider_id = std::to_string(i + 1) + ":r";
      messages.push_back(reply);
    }
    cx.notify();
  });
  frame();
  frame();
  // last_bounds is read without a check, so the list must already have been laid out by the frames
  // above. All later points are offsets from its origin and do not depend on what is drawn around
  // the list.
  const fendrel::Bounds<fendrel::Pixels> list = h.read([](const Ai& ai, const fendrel::App&) {
    return *ai.threads[0].timeline.list().inner()->borrow()->last_bounds;
  });
  const auto at = [&](float x, float y) { return fendrel::Point<fendrel::Pixels>{list.origin.x + px(x), list.origin.y + px(y)}; };
  // Reads the state while the pointer is at the point, then moves it well away from the rail, so
  // that a probe that did open the outline would not leave it open for the next one.
  const auto open_after_hover = [&](fendrel::Point<fendrel::Pixels> point) {
    input(fendrel::MouseMoveEvent{point, std::nullopt, {}});
    const bool open = h.read([](const Ai& ai, const fendrel::App&) { return ai.outline_open; });
    input(fendrel::MouseMoveEvent{at(300, 200), std::nullopt, {}});
    return open;
  };
  // The rail stands 12 px from the list's top and 4 px from its left.
  EXPECT_FALSE(open_after_hover(at(3, 20))) << "left of the rail";
  EXPECT_FALSE(open_after_hover(at(10, 11))) << "above the rail";
  // One pixel inside the rail on both axes, whose corner is at (4, 12). The two points before it
  // were each one pixel outside, at x = 3 and at y = 11, so together they pin down the edges.
  input(fendrel::MouseMoveEvent{at(5, 13), std::nullopt, {}});
  ASSERT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.outline_open; })) << "hovering opens it";
  frame();
  // The panel opens 4 px right of the 28 px rail and lists from the active
  // prompt (the last, as the list follows its end); the first row in view
  // is clicked.
  const fendrel::Point<fendrel::Pixels> row = at(4 + 28 + 4 + 6 + 100, 12 + 6 + 15);
  // The point is (142, 33) in the list: the panel begins at 4 + 28 + 4 = 36, and the pointer is
  // 106 px into it. The move comes before the click so that the pointer is over the open panel,
  // which must stay open for the click to reach a row.
  input(fendrel::MouseMoveEvent{row, std::nullopt, {}});
  input(fendrel::MouseDownEvent{row, fendrel::MouseButton::Left, 1, {}, false});
  input(fendrel::MouseUpEvent{row, fendrel::MouseButton::Left, 1, {}});
  const auto [top, following, open] = h.read([](const Ai& ai, const fendrel::App&) {
    const fendrel::ListState& list = ai.threads[0].timeline.list();
    return std::tuple{list.scroll_position(), list.is_following_end(), ai.outline_open};
  });
  EXPECT_FALSE(open) << "a row click closes the outline";
  // Were the list still following its end, it would scroll back down and the chosen prompt would
  // not stay at the top.
  EXPECT_FALSE(following);
  EXPECT_EQ(top.offset_in_item, px(0));
  // Counts on one list item for each message, which makes an even index a prompt. Together with an
  // offset of zero it means that the prompt starts exactly at the top edge and is not cut off.
  EXPECT_EQ(top.item_ix % 2, 0u) << "a prompt's row is at the top";
  EXPECT_LT(top.item_ix, 60u);
}

// The search palette is drawn above the rest of the window, the offer to
// quote selected text included: a press where the offer stands lands on the
// palette's backdrop, which closes the palette, and adds no quote.
TEST_F(LayoutWindow, TheSearchPaletteCoversTheQuoteOffer) {
  h.update([](Ai& ai, fendrel::Window& window, fendrel::Context<Ai>& cx) {
    // The offer stands over the transcript of a thread with messages.
    Message prompt;
    prompt.body = fendrel::SharedString("Explain the parser");
    Message reply;
    reply.role = Role::Assistant;
    reply.body = fendrel::SharedString("It reads the selected words.");
    reply.provider_id = "1:r";
    ai.threads[0].messages.mut() = {prompt, reply};
    // Left of the palette's panel, which keeps 80 px from the sides here.
    ai.quote_at = {px(30), px(300)};
    // The quote and its point are set directly, without a real selection in the transcript. The
    // search is opened in the same update, so the next frame holds the offer and the palette at
    // once.
    ai.quote = "selected words";
    ai.open_search(window, cx);
  });
  frame();
  ASSERT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.search_open; }));
  // The offer's button starts 12 px left of and 10 px below its point.
  press({px(40), px(324)});
  // The offer's button starts at (30 − 12, 300 + 10) = (18, 310), so the press at (40, 324) falls
  // inside it and also left of the palette's panel, which begins at x = 80. Button and backdrop
  // both lie under the pointer, and what is on top decides which one gets the press.
  const auto [open, quote] = h.read([](const Ai& ai, const fendrel::App&) { return std::pair{ai.search_open, ai.quote}; });
  EXPECT_FALSE(open) << "the press reached the palette's backdrop";
  EXPECT_EQ(quote, std::optional<std::string>("selected words")) << "and not the quote offer under it";
}

TEST_F(LayoutWindow, AnImageThatCannotBeShownStandsAsItsSymbol) {
  engine::test::TempFolder folder;
  const std::filesystem::path fifo = folder.path() / "pipe";
  // Opening a pipe for reading normally blocks until something writes to it, and nothing ever does
  // here. A viewer that simply opened the path while drawing would hang the test, not fail it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::filesystem::path& path : {folder.path(), fifo, folder.path() / "missing.png"}) {
    SCOPED_TRACE(path.string());
    h.update([&](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) {
      ai.image_view = path.string();
      cx.notify();
    });
    frame();
    // A press beside the picture closes the viewer.
    press({px(20), px(20)});
    // The viewer closing on this press shows that the panel still answers input after drawing a
    // folder, a pipe or a missing file.
    EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.image_view.has_value(); }));
  }
}

// The thread area's cards: which shows for each condition.
struct CardsPanel : ::testing::Test {
  testing::PanelHarness h;
  void SetUp() override {
    h.open("/home/ann/web");
    // A fixed time keeps the ages of the chats exact. It is the same number as `now` in the
    // past-chats test, so a value taken from the clock and one passed as an argument agree.
    thread_view::set_clock([] { return std::int64_t{10'000'000}; });
  }
  void TearDown() override { thread_view::set_clock(nullptr); }
};

protocol::ProviderStatus card_status(protocol::Provider provider, protocol::CheckState installed,
                                     protocol::CheckState login) {
  protocol::ProviderStatus status;
  status.provider = provider;
  status.installation.state = installed;
  status.login.state = login;
  // The path is made from the provider's display name, so Claude's contains a space:
  // "/usr/bin/Claude Code". That is why the expected commands have the program in quotes.
  status.path = "/usr/bin/" + std::string(protocol::display_name(provider));
  return status;
}

TEST_F(CardsPanel, PastChatsOfferAndProgress) {
  using protocol::Provider;
  constexpr std::int64_t now = 10'000'000;
  // A finder at `stage` that found `found`.
  const auto finder = [](std::uint64_t stage, std::vector<import::Listed> found) {
    import::Finder made = import::Finder::make("/tmp/project", {}, 1);
    // Written by hand, so no listing has to run. The cases show what the number does: at stage 1 a
    // recent chat is not offered yet, at 2 and 3 it is.
    made.stage = stage;
    made.results = std::move(found);
    return made;
  };
  // One chosen session in state `state` (0 queued … 3 failed).
  const auto entry = [](int state) { return ImportEntry{static_cast<ImportRow>(state), {}, std::nullopt}; };
  // The id is made from the time, so sessions in one case need different times to count as
  // different chats.
  const auto session = [](std::int64_t updated) {
    protocol::SavedSession s;
    s.id = "s" + std::to_string(updated);
    s.updated = updated;
    return import::Listed{Provider::Claude, s};
  };
  struct Case {
    const char* why;
    std::function<void(Ai&)> set;
    // Empty means that no offer is expected, while 0 means a card that lists no chats, as after a
    // failed import. Only when both this and progress are empty must there be no card at all.
    std::optional<std::size_t> offer;
    std::optional<std::pair<std::size_t, std::size_t>> progress;
  };
  // Thirty days are 30 × 86,400 = 2,592,000 seconds, and the limit is inclusive: a chat of exactly
  // that age is offered, one a second older is not. In the rows, 2 is imported and 3 failed. With
  // states 2, 0 and 1 only the first has ended, hence 1 of 3.
  const std::vector<Case> cases = {
      {"no listing yet", [](Ai&) {}, std::nullopt, std::nullopt},
      {"one listing step is not enough",
       [&](Ai& ai) { ai.import.finder = finder(1, {session(now)}); }, std::nullopt, std::nullopt},
      {"exactly 30 days old is recent",
       [&](Ai& ai) { ai.import.finder = finder(2, {session(now - 2'592'000)}); }, 1,
       std::nullopt},
      {"a second older is not",
       [&](Ai& ai) { ai.import.finder = finder(2, {session(now - 2'592'001)}); },
       std::nullopt, std::nullopt},
      {"two recent chats",
       [&](Ai& ai) { ai.import.finder = finder(3, {session(now), session(now - 5)}); }, 2,
       std::nullopt},
      {"dismissed",
       [&](Ai& ai) {
         ai.import.finder = finder(2, {session(now)});
         ai.import.dismissed = true;
       },
       std::nullopt, std::nullopt},
      {"a thread with a message",
       [&](Ai& ai) {
         ai.import.finder = finder(2, {session(now)});
         ai.threads[0].messages.mut().push_back(Message{});
       },
       std::nullopt, std::nullopt},
      {"older history not loaded",
       [&](Ai& ai) {
         ai.import.finder = finder(2, {session(now)});
         ai.threads[0].history_start = 4;
       },
       std::nullopt, std::nullopt},
      {"one of three imports ended",
       [&](Ai& ai) {
         ai.import.finder = finder(2, {session(now)});
         ai.import.rows = {{"a", entry(2)}, {"b", entry(0)}, {"c", entry(1)}};
       },
       std::nullopt, std::pair<std::size_t, std::size_t>{1, 3}},
      {"all imported: neither card comes back",
       [&](Ai& ai) {
         ai.import.finder = finder(2, {session(now)});
         ai.import.rows = {{"a", entry(2)}, {"b", entry(2)}, {"c", entry(2)}};
       },
       std::nullopt, std::nullopt},
      {"ended with a failure: the retry card, no sessions offered",
       [&](Ai& ai) {
         ai.import.finder = finder(2, {session(now)});
         ai.import.rows = {{"a", entry(2)}, {"b", entry(3)}, {"c", entry(2)}};
       },
       0, std::nullopt},
      {"archived",
       [&](Ai& ai) {
         ai.import.finder = finder(2, {session(now)});
         ai.threads[0].archived = true;
       },
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::optional<Ai::PastChats> shown = h.update([&](Ai& ai, fendrel::Window&, fendrel::Context<Ai>&) {
      // A case sets only what it is about, so everything that an earlier case may have touched is
      // put back first. The card is computed from the state in the same callback, without a frame.
      ai.import = Import{};
      ai.threads[0].messages.mut().clear();
      ai.threads[0].history_start = 0;
      ai.threads[0].archived = false;
      c.set(ai);
      return ai.past_chats(now);
    });
    // Has to stop the case on a mismatch, because the checks below read through the optional
    // without testing it again.
    ASSERT_EQ(shown.has_value(), c.offer.has_value() || c.progress.has_value());
    if (c.offer) {
      EXPECT_FALSE(shown->progress);
      EXPECT_EQ(shown->recent.size(), *c.offer);
    }
    if (c.progress) {
      EXPECT_TRUE(shown->progress);
      EXPECT_EQ(shown->done, c.progress->first);
      EXPECT_EQ(shown->total, c.progress->second);
    }
  }
}

TEST_F(CardsPanel, SignInCardSubjectsCommandsAndOffers) {
  using protocol::CheckState;
  using protocol::Provider;
  struct Case {
    const char* why;
    Provider provider;
    // Decides where the login state comes from. Without an account folder the provider's check
    // result counts; with one, the registered account for that folder does, and the statuses can
    // be empty.
    std::optional<std::filesystem::path> account;
    std::vector<protocol::ProviderStatus> statuses;
    std::vector<accounts::Account> accounts;
    bool busy = false;
    bool message = false;
    // Empty means that no card is expected. A subject without a command is a card that names the
    // account but has nothing to type.
    std::optional<std::string> subject;
    std::optional<std::string> command;
    std::optional<Provider> offer;
  };
  const auto ready = [](Provider p) { return card_status(p, CheckState::Passed, CheckState::Passed); };
  const auto signed_out = [](Provider p) { return card_status(p, CheckState::Passed, CheckState::Failed); };
  const auto account = [](Provider p, std::filesystem::path dir, bool seen) {
    accounts::Account a;
    a.provider = p;
    a.dir = std::move(dir);
    a.label = "Work";
    if (seen)
      a.identity = engine::accounts::Identity{};
    return a;
  };
  // The offer follows the order of the statuses: Cursor stands before Codex and is taken, though
  // both are ready. Only a failed login brings up the card, not an unknown one. A single quote in
  // a folder closes the shell's quoting, is escaped and opens it again: it's becomes 'it'\''s'. A
  // line break would end the line when typed, so that folder gives no command.
  const std::vector<Case> cases = {
      {"a signed-out agent offers the first ready one", Provider::Claude, std::nullopt,
       {ready(Provider::Cursor), signed_out(Provider::Claude), ready(Provider::Codex)}, {}, false, false,
       "Claude Code", "'/usr/bin/Claude Code' auth login", Provider::Cursor},
      {"no other ready agent, no offer", Provider::Codex, std::nullopt, {signed_out(Provider::Codex)}, {}, false, false,
       "Codex", "'/usr/bin/Codex' login", std::nullopt},
      {"a thread with a message still shows the card but no offer", Provider::Claude, std::nullopt,
       {signed_out(Provider::Claude), ready(Provider::Codex)}, {}, false, true, "Claude Code",
       "'/usr/bin/Claude Code' auth login", std::nullopt},
      {"a busy thread shows none", Provider::Claude, std::nullopt, {signed_out(Provider::Claude)}, {}, true, false,
       std::nullopt, std::nullopt, std::nullopt},
      {"signed in", Provider::Claude, std::nullopt, {ready(Provider::Claude)}, {}, false, false, std::nullopt,
       std::nullopt, std::nullopt},
      {"a check state unknown", Provider::Claude, std::nullopt,
       {card_status(Provider::Claude, CheckState::Passed, CheckState::Unknown)}, {}, false, false, std::nullopt,
       std::nullopt, std::nullopt},
      {"no status for the provider", Provider::Pi, std::nullopt, {signed_out(Provider::Claude)}, {}, false, false,
       std::nullopt, std::nullopt, std::nullopt},
      {"an account never seen signed in", Provider::Codex, "/home/ann/acc", {}, {account(Provider::Codex, "/home/ann/acc", false)},
       false, false, "Work", "CODEX_HOME='/home/ann/acc' codex login -c cli_auth_credentials_store=file",
       std::nullopt},
      {"a folder with a quote stays one word", Provider::Claude, "/home/ann/it's", {},
       {account(Provider::Claude, "/home/ann/it's", false)}, false, false, "Work",
       "CLAUDE_CONFIG_DIR='/home/ann/it'\\''s' claude auth login --claudeai", std::nullopt},
      {"a folder that cannot be typed gives no command", Provider::Claude, "/home/ann/a\nb", {},
       {account(Provider::Claude, "/home/ann/a\nb", false)}, false, false, "Work", std::nullopt, std::nullopt},
      {"a seen account", Provider::Codex, "/home/ann/acc", {}, {account(Provider::Codex, "/home/ann/acc", true)},
       false, false, std::nullopt, std::nullopt, std::nullopt},
      {"an unknown account", Provider::Codex, "/home/ann/other", {}, {account(Provider::Codex, "/home/ann/acc", false)},
       false, false, std::nullopt, std::nullopt, std::nullopt},
      {"Cursor accounts never", Provider::Cursor, "/home/ann/acc", {}, {account(Provider::Cursor, "/home/ann/acc", false)},
       false, false, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::optional<Ai::SignInCard> card = h.update([&](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) {
      // Every input of the card is written for each case, even when it is empty, because all the
      // cases share one thread. The account registry is an app global, so it is replaced as a
      // whole.
      Thread& t = ai.threads[0];
      t.provider = c.provider;
      t.options.account = c.account;
      t.busy = c.busy;
      t.messages.mut().clear();
      if (c.message)
        t.messages.mut().push_back(Message{});
      ai.providers = c.statuses;
      accounts::Accounts registry;
      registry.list = c.accounts;
      cx.app().set_global(std::move(registry));
      return ai.sign_in_card(cx.app());
    });
    // Checks first that a card is there exactly when a subject is expected; the subject can then
    // be read without a further test.
    ASSERT_EQ(card.has_value(), c.subject.has_value());
    if (!card)
      continue;
    EXPECT_EQ(card->subject, *c.subject);
    EXPECT_EQ(card->command, c.command);
    EXPECT_EQ(card->offer, c.offer);
  }
}

// The card's Sign in types the command into a terminal without running it;
// Check again on an account thread refreshes the accounts; Restore flips
// the archive; the worktree card's Cancel clears its prompt.
TEST_F(LayoutWindow, TheCardsButtonsDoWhatTheySay) {
  std::vector<RunInTerminal> typed;
  h.cx.update([&](fendrel::App& app) {
    // The subscription is stored in the harness, so it is still there when the button is pressed
    // long after this callback has returned.
    h.watching.push_back(app.subscribe<RunInTerminal>(
        *h.panel, [&](fendrel::Entity<Ai>, const RunInTerminal& event, fendrel::App&) { typed.push_back(event); }));
  });
  h.update([](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) {
    ai.threads[0].provider = protocol::Provider::Claude;
    ai.providers = {card_status(protocol::Provider::Claude, protocol::CheckState::Passed, protocol::CheckState::Failed)};
    cx.notify();
  });
  frame();
  testing::A11yProbe signing(h.cx, *h.window);
  ASSERT_TRUE(signing.press("Sign in"));
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0].command, "'/usr/bin/Claude Code' auth login");
  EXPECT_FALSE(typed[0].run);
  // While a provider check runs the check button reads "Checking…" and
  // cannot be pressed; the card stays.
  const auto check_button = [&](bool checking) {
    // The flag is set directly and no real check runs, so both states of the button can be drawn
    // at will. Returning the result of a search by label also checks the wording, since nothing is
    // found under a wrong one.
    h.update([&](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) {
      ai.providers_checking = checking;
      cx.notify();
    });
    frame();
    testing::A11yProbe probe(h.cx, *h.window);
    return probe.find(checking ? "Checking…" : "Check again");
  };
  const auto checking = check_button(true);
  ASSERT_TRUE(checking);
  // A node that does not state whether it is disabled counts as enabled, so this needs an explicit
  // true.
  EXPECT_TRUE(checking->second.disabled.value_or(false));
  const auto idle = check_button(false);
  ASSERT_TRUE(idle);
  EXPECT_FALSE(idle->second.disabled.value_or(false));

  h.update([](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) {
    // With no status for the thread's provider the sign-in card goes away, which leaves the
    // archived thread's card and the worktree card for the next probe.
    ai.providers.clear();
    ai.threads[0].archived = true;
    ai.worktree_prompt = ai.threads[0].id;
    cx.notify();
  });
  frame();
  testing::A11yProbe probe(h.cx, *h.window);
  ASSERT_TRUE(probe.press("Restore"));
  // Restoring must change the archived flag and nothing more: there is still one thread, it is
  // selected, and no turn and no worktree has been started for it.
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) {
              return std::tuple(ai.threads.size(), ai.selected, ai.threads[0].archived, ai.threads[0].busy,
                                ai.threads[0].creating_worktree);
            }),
            std::tuple(std::size_t{1}, std::size_t{0}, false, false, false))
      << "restored";
  // Restoring selects the thread, which closes its worktree card: open it
  // again for its Cancel.
  h.update([](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) {
    ai.worktree_prompt = ai.threads[0].id;
    cx.notify();
  });
  frame();
  testing::A11yProbe card(h.cx, *h.window);
  ASSERT_TRUE(card.press("Cancel"));
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.worktree_prompt.has_value(); }));
}

}  // namespace
}  // namespace desktop::ai
