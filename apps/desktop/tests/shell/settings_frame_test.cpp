// The settings page's frame over the test platform: the focus remembered
// on opening only and given back on closing, Escape only inside the page,
// the side column from 700 pixels and its joined entry, the theme grid's
// columns, the Glass block and the backdrop the look is laid over, the
// section and scroll position kept while the window lives, a recording
// ended by the section switch, every control reached by Tab, and windows
// 1 and 10,000 pixels wide.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/files/files.h"
#include "settings_fixture.h"
#include "tavrolith_ui/soft/glass.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::shell {

using namespace commands;

namespace {

using fendrel::A11yRole;
using fendrel::Window;

std::optional<fendrel::FocusId> frame_focused(SettingsFixture& f) {
  return f.in_desktop([](Desktop&, Window& w, auto&) { return w.focused(); });
}

// The label of the node the window's accessibility tree says has the
// focus; none before any tree.
std::optional<std::string> frame_focused_label(SettingsFixture& f) {
  static_cast<void>(f.nodes());
  const auto& updates = f.test_window().a11y_updates();
  if (updates.empty() || !updates.back())
    return std::nullopt;
  const fendrel::A11yNodeId focus = updates.back()->focus;
  for (auto it = updates.rbegin(); it != updates.rend(); ++it)
    if (*it)
      if (const fendrel::A11yNode* found = (*it)->find(focus))
        return found->label;
  return std::nullopt;
}

TEST_F(SettingsFixture, OpeningRemembersTheFocusOnceAndEscapeClosesOnlyInsideThePage) {
  open_page("", {fendrel::Pixels(1360), fendrel::Pixels(860)}, false);
  // The files page's own focus is the one to come back to.
  const fendrel::FocusHandle before = in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
    fendrel::FocusHandle made = d.files_page(w, dcx)->read(dcx.app()).focus_handle;
    w.focus(made);
    return made;
  });
  frame();
  ASSERT_EQ(frame_focused(*this), std::optional(before.id()));
  const std::uint64_t gallery_before = in_desktop([](Desktop& d, Window&, auto&) { return d.gallery_requests; });

  keys("ctrl-,");
  const fendrel::FocusHandle page = in_desktop([](Desktop& d, Window&, auto&) { return d.settings_focus; });
  EXPECT_TRUE(in_desktop([](Desktop& d, Window&, auto&) { return d.settings_open; }));
  EXPECT_EQ(frame_focused(*this), std::optional(page.id())) << "the page takes the keys";
  EXPECT_EQ(frame_focused_label(*this), std::optional<std::string>("Settings page"))
      << "assistive technology names what took the focus";
  // Asked again while open: the first remembered focus stays.
  keys("ctrl-,");
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, auto&) { return d.focus_before_settings->id(); }), before.id());
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, auto&) { return d.gallery_requests; }), gallery_before + 2)
      << "the gallery is asked for on every opening";

  // Escape outside the page's element does nothing.
  in_desktop([](Desktop& d, Window& w, auto&) { w.focus(d.focus); });
  frame();
  keys("escape");
  EXPECT_TRUE(in_desktop([](Desktop& d, Window&, auto&) { return d.settings_open; }));
  // Inside it, it closes the page and gives the focus back.
  in_desktop([](Desktop& d, Window& w, auto&) { w.focus(d.settings_focus); });
  frame();
  keys("escape");
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, auto&) { return d.settings_open; }));
  EXPECT_EQ(frame_focused(*this), std::optional(before.id()));
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, auto&) { return d.focus_before_settings.has_value(); }));

  // Opened with nothing focused, it remembers nothing and closing focuses
  // the window's own element.
  in_desktop([](Desktop&, Window& w, auto&) { w.blur(); });
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.show_settings(w, dcx); });
  frame();
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, auto&) { return d.focus_before_settings.has_value(); }));
  dispatch(CloseSettings{});
  const fendrel::FocusHandle root = in_desktop([](Desktop& d, Window&, auto&) { return d.focus; });
  EXPECT_EQ(frame_focused(*this), std::optional(root.id()));
}

TEST_F(SettingsFixture, TheSideColumnShowsFromSevenHundredPixelsWhileTheSidebarIsOn) {
  struct Case {
    float width;
    bool sidebar;
    bool side;
  };
  const Case cases[] = {{699, true, false}, {700, true, true}, {700, false, false}, {1360, true, true}, {1360, false, false}};
  open_page();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << (c.sidebar ? " with" : " without") << " the sidebar");
    test_window().simulate_resize({fendrel::Pixels(c.width), fendrel::Pixels(860)});
    in_desktop([&](Desktop& d, Window&, Desktop::Cx& dcx) {
      d.sidebar = c.sidebar;
      dcx.notify();
    });
    EXPECT_EQ(authored("settings-sections").has_value(), c.side);
    EXPECT_EQ(authored("settings-sections-inline").has_value(), !c.side);
    if (!c.side)
      continue;
    // The selected entry reaches the column's edge, joined to the panel;
    // the other keeps 6 of space on its right.
    const std::optional<fendrel::A11yNode> selected = node("Appearance", A11yRole::Tab);
    const std::optional<fendrel::A11yNode> other = node("Keyboard shortcuts", A11yRole::Tab);
    ASSERT_TRUE(selected && other && selected->bounds && other->bounds);
    EXPECT_EQ(selected->bounds->x1, 240);
    EXPECT_EQ(other->bounds->x1, 234);
    EXPECT_EQ(selected->bounds->y1 - selected->bounds->y0, 32);
  }
}

// The page's scroller keeps 32 pixels inside the content panel's 2-pixel
// border on every side: the header's heading and close button stand 34
// from the panel's left, top and right edges.
TEST_F(SettingsFixture, TheScrollerIsPaddedThirtyTwoOnEverySide) {
  open_page("", {fendrel::Pixels(900), fendrel::Pixels(860)});
  const std::optional<fendrel::A11yNode> close = node("Back to workspace");
  const std::optional<fendrel::A11yNode> heading = node("Appearance", A11yRole::Heading);
  ASSERT_TRUE(close && close->bounds && heading && heading->bounds);
  // The panel: the tall surface with 12-pixel corners around the header.
  const std::optional<fendrel::Bounds<fendrel::Pixels>> panel = in_desktop([&](Desktop&, Window& w, auto&) {
    std::optional<fendrel::Bounds<fendrel::Pixels>> found;
    for (const fendrel::Quad& quad : w.rendered_frame().scene.quads()) {
      const fendrel::Bounds<fendrel::Pixels> b{
          {fendrel::Pixels(quad.bounds.origin.x.value()), fendrel::Pixels(quad.bounds.origin.y.value())},
          {fendrel::Pixels(quad.bounds.size.width.value()), fendrel::Pixels(quad.bounds.size.height.value())}};
      if (quad.corner_radii.top_left.value() == 12 && b.size.height.value() > 500 &&
          b.origin.x.value() < close->bounds->x0 && b.origin.x.value() + b.size.width.value() > close->bounds->x1)
        return std::optional(b);
    }
    return found;
  });
  ASSERT_TRUE(panel);
  const double left = panel->origin.x.value();
  const double top = panel->origin.y.value();
  const double right = left + panel->size.width.value();
  EXPECT_EQ(heading->bounds->x0 - left, 34);
  EXPECT_EQ(close->bounds->y0 - top, 34);
  EXPECT_EQ(right - close->bounds->x1, 34);
}

TEST_F(SettingsFixture, TheThemeGridHasThreeFourOrFiveColumnsByWidth) {
  struct Case {
    float width;
    std::size_t columns;
  };
  const Case cases[] = {{619, 3}, {620, 4}, {979, 4}, {980, 5}, {1360, 5}};
  open_page("", {fendrel::Pixels(1360), fendrel::Pixels(2600)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    test_window().simulate_resize({fendrel::Pixels(c.width), fendrel::Pixels(2600)});
    std::vector<double> tops;
    for (const fendrel::A11yNode& found : nodes())
      if (found.role == A11yRole::RadioButton && found.label && found.label->ends_with(" theme") && found.bounds)
        tops.push_back(found.bounds->y0);
    ASSERT_EQ(tops.size(), 19u) << "one card per preset";
    EXPECT_EQ(static_cast<std::size_t>(std::count(tops.begin(), tops.end(), tops.front())), c.columns);
  }
}

TEST_F(SettingsFixture, TheGlassBlockAndTheBackdropFollowThePresetAndTheWallpaper) {
  struct Case {
    const char* theme;
    bool wallpaper;
    bool glass_block;
    const char* note;
  };
  const Case cases[] = {
      {"tavrolith_glass", false, true, "Without one, the desktop shows through the window."},
      {"vs_code", false, false, "Shown behind glass panels."},
      {"vs_code", true, true, "Shown behind glass panels."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.theme << (c.wallpaper ? " over a wallpaper" : ""));
    struct Run : SettingsFixture {
      void TestBody() override {}
    } run;
    run.open_page(std::string("\"theme\": \"") + c.theme + "\"", {fendrel::Pixels(1360), fendrel::Pixels(2600)});
    const std::uint64_t before = run.applied();
    run.in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
      if (c.wallpaper)
        d.wallpaper = Wallpaper{nullptr,
                                tavrolith_ui::theme::Backdrop{fendrel::Hsla{0.6f, 0.3f, 0.2f, 1},
                                                              fendrel::Hsla{0.6f, 0.3f, 0.8f, 1}},
                                std::nullopt, nullptr, false};
      d.apply_settings(w, dcx);
    });
    run.frame();
    EXPECT_EQ(run.applied(), before + 1);
    EXPECT_EQ(run.shown("Preview of the window", A11yRole::Image), c.glass_block);
    EXPECT_TRUE(run.shown(c.note, A11yRole::Paragraph));
    run.with_app([&](fendrel::App& app) {
      // Laid over a backdrop exactly when one is given.
      EXPECT_EQ(app.global<tavrolith_ui::theme::Palette>().glass, c.glass_block);
      EXPECT_TRUE(app.has_global<tavrolith_ui::soft::GlassImage>());
      EXPECT_EQ(app.global<tavrolith_ui::soft::GlassImage>().image, nullptr);
    });
  }
}

TEST_F(SettingsFixture, TheSectionAndTheScrollOutliveClosingAndResetAllNeedsAnOverride) {
  open_page();
  EXPECT_TRUE(shown("Appearance", A11yRole::Heading));
  ASSERT_TRUE(click("Keyboard shortcuts", A11yRole::Tab));
  EXPECT_TRUE(shown("Keyboard shortcuts", A11yRole::Heading));
  EXPECT_FALSE(shown("Reset all")) << "no overrides, nothing to reset";
  // The page scrolled down keeps its place and its section.
  test_window().simulate_input(fendrel::ScrollWheelEvent{
      {fendrel::px(700), fendrel::px(500)}, fendrel::ScrollDelta::pixels({fendrel::px(0), fendrel::px(-300)}), {}, fendrel::TouchPhase::Moved});
  frame();
  const float scrolled = in_desktop([](Desktop& d, Window&, auto&) { return d.page_scroll.offset().y.value(); });
  ASSERT_LT(scrolled, 0.0f);
  dispatch(CloseSettings{});
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.show_settings(w, dcx); });
  frame();
  EXPECT_TRUE(shown("Keyboard shortcuts", A11yRole::Heading)) << "reopened on the section left";
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, auto&) { return d.page_scroll.offset().y.value(); }), scrolled);

  in_desktop([](Desktop& d, Window&, Desktop::Cx& dcx) {
    d.settings.shortcuts["save-file"] = "ctrl-alt-s";
    dcx.notify();
  });
  EXPECT_TRUE(shown("Reset all"));
  // The other section starts at its top.
  ASSERT_TRUE(click("Appearance", A11yRole::Tab));
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, auto&) { return d.page_scroll.offset().y.value(); }), 0.0f);
}

TEST_F(SettingsFixture, SwitchingSectionsEndsARecordingWithoutAChange) {
  open_page();
  ASSERT_TRUE(click("Keyboard shortcuts", A11yRole::Tab));
  ASSERT_TRUE(click_shown("Change New thread"));
  ASSERT_TRUE(in_desktop([](Desktop& d, Window&, auto&) { return d.recording.has_value(); }));
  ASSERT_TRUE(click_shown("Appearance", A11yRole::Tab));
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, auto&) { return d.recording.has_value(); }));
  keys("ctrl-alt-j");
  EXPECT_TRUE(in_desktop([](Desktop& d, Window&, auto&) { return d.settings.shortcuts.empty(); }))
      << "the ended recording takes no key";
}

// Tab walks every control of the page, and the section entries too.
TEST_F(SettingsFixture, TabReachesEveryControlOfThePage) {
  open_page(R"("theme": "vs_code")", {fendrel::Pixels(1360), fendrel::Pixels(2600)});
  const std::set<std::string> controls = {
      "Appearance", "Keyboard shortcuts", "Back to workspace", "Zoom in", "Dark",
      "Light", "Tokyo Night theme", "Glass border", "Glow border", "Border brightness", "Blue surface",
      "Surface brightness", "Title typeface: Geist", "Text typeface: Inter", "Reduce motion", "Alert sounds",
      "Ask before handing off", "Run again"};
  std::set<std::string> reached;
  static_cast<void>(nodes());
  for (int i = 0; i < 90 && !std::includes(reached.begin(), reached.end(), controls.begin(), controls.end()); ++i) {
    keys("tab");
    const auto& updates = test_window().a11y_updates();
    if (updates.empty() || !updates.back())
      continue;
    const fendrel::A11yNodeId focused = updates.back()->focus;
    for (const auto& update : updates)
      if (update)
        for (const auto& [id, found] : update->nodes)
          if (id == focused && found.label)
            reached.insert(*found.label);
  }
  for (const std::string& control : controls)
    EXPECT_TRUE(reached.contains(control)) << control;
}

TEST_F(SettingsFixture, WindowsOfOneAndTenThousandPixelsDrawThePage) {
  open_page();
  const std::string file = settings_file();
  for (const float width : {1.0f, 10000.0f}) {
    SCOPED_TRACE(width);
    test_window().simulate_resize({fendrel::Pixels(width), fendrel::Pixels(860)});
    frame();
    for (const bool shortcuts : {false, true}) {
      in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.show_section(shortcuts, w, dcx); });
      frame();
      EXPECT_TRUE(in_desktop([](Desktop& d, Window&, auto&) { return d.settings_open; }));
    }
  }
  EXPECT_EQ(settings_file(), file) << "drawing writes nothing";
}

}  // namespace
}  // namespace desktop::shell
