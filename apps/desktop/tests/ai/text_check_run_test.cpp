// The text check over the real program under a private X server, in its
// smallest window (840 × 560) at twice the zoom, over the real engine with
// the engine tests' fake Claude Code: with a long reply on the page, the
// page, and the options picker, the paperclip menu and the project menu
// opened over the transcript, draw no text over other text (a menu's
// surface hides the lines beneath it) and cut none of their text, and the
// mode rail's foot is not cut by the window's edge; the paperclip menu
// stands above its button, closes on Escape, and its tooltips keep inside
// the window; the thread sidebar lies over the page without narrowing the
// composer; the find bar shows its icons whole. The
// program writes what each frame painted (FENDREL_TEXT_RECORD); the test
// reads it back, checks it, and clicks the controls where they painted. A
// wheel notch scrolls the setup's look step as far as the settings page.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "agent_run.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/text_record.h"

namespace desktop {
namespace {

using testing::painted_place;
using testing::program_text_faults;
using testing::program_text_record;

using TextRun = testing::RecordedWindow;

// The frame's faults, each led by what was on screen.
void expect_sound_text(const fendrel::SavedTextRecord& frame, std::string_view shown) {
  for (const std::string& fault : program_text_faults(frame))
    ADD_FAILURE() << shown << ": " << fault;
}

bool painted(const fendrel::SavedTextRecord& frame, std::string_view id, bool icons = false) {
  return painted_place(frame, id, icons).has_value();
}

// How many glyphs the elements whose ids hold `id` painted.
std::size_t glyphs_of(const fendrel::SavedTextRecord& frame, std::string_view id) {
  std::size_t count = 0;
  for (const fendrel::PaintedGlyph& glyph : frame.record.glyphs) {
    const auto owner = frame.record.owner_names.find(glyph.owner);
    count += owner != frame.record.owner_names.end() && owner->second.find(id) != std::string::npos;
  }
  return count;
}

// How far the icons of the element `id` reach below the window's bottom
// edge, in device pixels (0 when they end inside it); none when it painted
// no icon.
std::optional<float> icon_overhang(const fendrel::SavedTextRecord& frame, std::string_view id) {
  std::optional<float> overhang;
  for (const fendrel::PaintedGlyph& icon : frame.record.icons) {
    const auto owner = frame.record.owner_names.find(icon.owner);
    if (owner == frame.record.owner_names.end() || !testing::names_element(owner->second, id))
      continue;
    // The outermost viewport of a frame is the window.
    const float below = icon.bounds.origin.y.value() + icon.bounds.size.height.value() -
                        (icon.scroll_mask.origin.y.value() + icon.scroll_mask.size.height.value());
    overhang = std::max(overhang.value_or(0.0f), std::max(below, 0.0f));
  }
  return overhang;
}

// The frame with a tooltip once the pointer rests on what the element `id`
// painted in `frame`, a tooltip other than the one painted at `before`
// (which may stay a moment after the pointer left its control); none when
// none came.
std::optional<fendrel::SavedTextRecord> rest_on(TextRun& run, const fendrel::SavedTextRecord& frame, std::string_view id,
                                                std::optional<testing::PaintedBox> before = std::nullopt) {
  const std::optional<testing::PaintedBox> box = painted_place(frame, id);
  if (!box)
    return std::nullopt;
  run.x->move_pointer(run.facts.x + box->centre().first, run.facts.y + box->centre().second);
  return run.settled([&](const fendrel::SavedTextRecord& now) {
    const std::optional<testing::PaintedBox> tip = painted_place(now, "tooltip-popup");
    return tip && !(before && tip->left == before->left && tip->top == before->top && tip->right == before->right &&
                    tip->bottom == before->bottom);
  });
}

// The paperclip menu at 200 %: beside its button, which it leaves
// uncovered, and its rows' tooltips where the tooltip overlay puts them:
// above the row, clear of it by the bubble's margin, inside the window,
// hiding what lies under them.
void check_paperclip_menu(TextRun& run, const fendrel::SavedTextRecord& open) {
  const std::optional<testing::PaintedBox> button = painted_place(open, "ai-context-toggle", true);
  const std::optional<testing::PaintedBox> menu = painted_place(open, "ai-context-actions");
  ASSERT_TRUE(button && menu);
  EXPECT_LE(menu->bottom, button->top) << "the paperclip menu stands above its button, not over it";
  const float scale = open.scale;
  // A quick action's prompt is taller than the room above and below its
  // tile: the bubble is kept inside the window.
  const std::optional<fendrel::SavedTextRecord> review = rest_on(run, open, "ai-action-review");
  ASSERT_TRUE(review) << "the review tile's tooltip shows";
  const std::optional<testing::PaintedBox> prompt = painted_place(*review, "tooltip-popup");
  ASSERT_TRUE(prompt);
  EXPECT_GE(prompt->left, 4 * scale);
  EXPECT_GE(prompt->top, 4 * scale);
  EXPECT_LE(prompt->right, static_cast<float>(run.facts.width) - 4 * scale);
  expect_sound_text(*review, "the review tile's tooltip");

  // Kept to the room above its button, the menu scrolls its last rows into
  // view.
  run.x->move_pointer(run.facts.x + menu->centre().first, run.facts.y + menu->centre().second);
  for (int i = 0; i < 4; ++i) {
    run.x->button(5, true);
    run.x->button(5, false);
  }
  const std::optional<fendrel::SavedTextRecord> scrolled = run.settled([](const fendrel::SavedTextRecord& frame) {
    return painted(frame, "ai-stash") && painted(frame, "ai-stash-open");
  });
  ASSERT_TRUE(scrolled) << "the menu scrolls to its stash rows";
  const std::optional<testing::PaintedBox> row = painted_place(*scrolled, "ai-stash");
  ASSERT_TRUE(row);
  // The pointer leaves for the canvas's left edge until the tooltip that
  // it brought up over the menu has gone.
  run.x->move_pointer(run.facts.x + 6, run.facts.y + run.facts.height / 2);
  ASSERT_TRUE(run.settled([](const fendrel::SavedTextRecord& frame) {
    return !painted(frame, "tooltip-popup") && painted(frame, "ai-stash");
  })) << "the tooltips go once the pointer leaves the menu";
  const std::optional<fendrel::SavedTextRecord> stash = rest_on(run, *scrolled, "ai-stash");
  ASSERT_TRUE(stash) << "the stash row's tooltip shows";
  const std::optional<testing::PaintedBox> tip = painted_place(*stash, "tooltip-popup");
  ASSERT_TRUE(tip);
  // The bubble's text stands its padding above the bubble's foot, and the
  // bubble its margin (12) above the row, whose label's ink stands lower
  // still.
  EXPECT_LT(tip->bottom, row->top - 12 * scale) << "the stash row's tooltip stands above the row";
  EXPECT_GE(tip->top, 4 * scale);
  expect_sound_text(*stash, "the stash row's tooltip");
}

// Starts the program in its smallest window at twice the zoom over the
// engine with the fake Claude Code, its one tab on the agent page with the
// sidebar hidden, and sends a prompt whose long reply fills the
// transcript above the composer: `page` is the settled frame with the
// reply, none when a step failed (the failure says which).
void start_with_reply(TextRun& run, testing::TempState& state, std::optional<fendrel::SavedTextRecord>& page) {
  const std::filesystem::path project = state.root() / "project";
  std::filesystem::create_directories(project);
  testing::write_bytes(state.data() / "projects.json",
                       "{\"tabs\": [{\"path\": \"" + project.string() +
                           "\", \"mode\": \"Ai\", \"sidebar_open\": false}], \"active\": 0, \"recent\": []}");
  // The first run's look: the glass preset, dark, at 200 %.
  testing::write_bytes(state.data() / "settings.json",
                       R"({"zoom_percent": 200, "onboarding": {"step": "done", "outcome": "completed"}})");
  testing::write_bytes(state.data() / "ai-preferences.json", R"({"provider": "claude"})");
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";

  run.folder = state.root() / "text";
  std::filesystem::create_directories(run.folder);
  testing::DesktopRunOptions options;
  options.environment = {{"TAVROLITH_CLAUDE", TAVROLITH_FAKE_CLAUDE},
                         {"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()},
                         {"TZ", "UTC0"},
                         {testing::k_text_record, run.folder.string()}};
  const base::Result<void> started = run.start(TAVROLITH_PROGRAM, options, 840, 560, true);
  ASSERT_TRUE(started) << started.error().message;

  page = run.settled([](const fendrel::SavedTextRecord& frame) { return painted(frame, "ai-options-toggle"); });
  ASSERT_TRUE(page) << "the composer's footer is drawn";
  EXPECT_EQ(page->scale, 2.0f) << "the zoom is in the window's scale";
  // The compact rail is taller than the room under the title bar here; its
  // foot still shows whole.
  EXPECT_EQ(icon_overhang(*page, "open-settings"), 0.0f) << "the rail's settings button is not cut by the window's edge";
  ASSERT_TRUE(run.click_painted(*page, "input-state")) << "the composer's input is drawn";
  testing::type_text(*run.x, "STREAM 80");
  testing::chord(*run.x, {}, "Return");
  ASSERT_TRUE(testing::wait_for([&] { return testing::prompt_received(prompts, "STREAM 80"); }, std::chrono::seconds(60)))
      << run.run->err_so_far();
  // The reply's words fill the transcript above the composer (a message is
  // a text view of its own).
  page = run.settled([](const fendrel::SavedTextRecord& frame) {
    return glyphs_of(frame, "text-view") > 30 && painted(frame, "ai-options-toggle");
  });
  ASSERT_TRUE(page) << "the reply is drawn";
}

TEST(TextRun, ThePageAndItsMenusOverATranscriptDrawNoTextOverTextAtTwiceTheZoom) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  TextRun run;
  std::optional<fendrel::SavedTextRecord> page;
  start_with_reply(run, state, page);
  ASSERT_FALSE(HasFatalFailure());
  expect_sound_text(*page, "the page with a reply");

  struct Menu {
    const char* name;
    const char* trigger;
    bool icon;
    const char* shown;
    // Holds the keys, so that Escape closes it.
    bool escape;
  };
  for (const Menu& menu : {Menu{"the options picker", "ai-options-toggle", false, "ai-options", false},
                           Menu{"the paperclip menu", "ai-context-toggle", true, "ai-context-actions", true},
                           Menu{"the project menu", "open-project-titlebar", true, "recent-folders", false}}) {
    ASSERT_TRUE(run.click_painted(*page, menu.trigger, menu.icon)) << menu.name << "'s trigger is drawn";
    const std::optional<fendrel::SavedTextRecord> open =
        run.settled([&](const fendrel::SavedTextRecord& frame) { return painted(frame, menu.shown); });
    ASSERT_TRUE(open) << menu.name << " opens";
    expect_sound_text(*open, menu.name);
    if (menu.escape)
      check_paperclip_menu(run, *open);
    // Escape closes a menu that holds the keys; a press outside it closes
    // one that does not: on the page canvas's left edge, or on the title
    // bar when the menu reaches that far.
    const auto closed = [&](const fendrel::SavedTextRecord& frame) {
      return !painted(frame, menu.shown) && painted(frame, "ai-options-toggle");
    };
    testing::chord(*run.x, {}, "Escape");
    page = run.settled(closed, std::chrono::seconds(3));
    if (!page && !menu.escape) {
      const std::optional<testing::PaintedBox> box = painted_place(*open, menu.shown);
      ASSERT_TRUE(box);
      run.click(box->left > 12 ? std::pair{6, run.facts.height / 2} : std::pair{run.facts.width / 2, 6});
      page = run.settled(closed);
    }
    ASSERT_TRUE(page) << menu.name << (menu.escape ? " closes on Escape" : " closes");
  }
  EXPECT_EQ(run.stop(), 0);
}

// The icons of the element `id` that its clip cuts on any side (a part
// shows, a part does not), each as its ink and its clip; empty when all it
// painted shows whole or not at all.
std::vector<std::string> cut_icons(const fendrel::SavedTextRecord& frame, std::string_view id) {
  std::vector<std::string> cut;
  for (const fendrel::PaintedGlyph& icon : frame.record.icons) {
    const auto owner = frame.record.owner_names.find(icon.owner);
    if (owner == frame.record.owner_names.end() || !testing::names_element(owner->second, id))
      continue;
    const float left = icon.bounds.origin.x.value(), top = icon.bounds.origin.y.value();
    const float right = left + icon.bounds.size.width.value(), bottom = top + icon.bounds.size.height.value();
    const float mask_left = icon.mask.origin.x.value(), mask_top = icon.mask.origin.y.value();
    const float mask_right = mask_left + icon.mask.size.width.value();
    const float mask_bottom = mask_top + icon.mask.size.height.value();
    const bool shows = std::min(right, mask_right) > std::max(left, mask_left) &&
                       std::min(bottom, mask_bottom) > std::max(top, mask_top);
    // A raster reaches a device pixel past its ink.
    const float slack = frame.scale;
    const bool whole = left + slack >= mask_left && top + slack >= mask_top && right - slack <= mask_right &&
                       bottom - slack <= mask_bottom;
    if (shows && !whole)
      cut.push_back(owner->second + ": ink " + std::to_string(left) + ".." + std::to_string(right) + " under a clip " +
                    std::to_string(mask_left) + ".." + std::to_string(mask_right));
  }
  return cut;
}

// In a window too narrow for a sidebar column (420 logical pixels at
// 200 %), the thread sidebar that the sidebar key brings up lies over the
// page: the composer keeps its place and width, and the sidebar's surface
// hides the transcript beneath it, so no text shows through.
TEST(TextRun, TheThreadSidebarOfANarrowWindowLiesOverThePageAndLeavesTheComposerItsWidth) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  TextRun run;
  std::optional<fendrel::SavedTextRecord> page;
  start_with_reply(run, state, page);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(painted(*page, "new-thread")) << "the sidebar starts hidden";
  const std::optional<testing::PaintedBox> options = painted_place(*page, "ai-options-toggle");
  const std::optional<testing::PaintedBox> paperclip = painted_place(*page, "ai-context-toggle", true);
  ASSERT_TRUE(options && paperclip);

  testing::chord(*run.x, {"Control_L"}, "b");
  const std::optional<fendrel::SavedTextRecord> shown = run.settled([](const fendrel::SavedTextRecord& frame) {
    return painted(frame, "new-thread") && painted(frame, "ai-options-toggle");
  });
  ASSERT_TRUE(shown) << "the sidebar key shows the thread sidebar";
  const std::optional<testing::PaintedBox> sidebar = painted_place(*shown, "new-thread");
  ASSERT_TRUE(sidebar);
  EXPECT_GT(sidebar->right, paperclip->right) << "the sidebar stands over the composer's left end";
  const std::optional<testing::PaintedBox> options_now = painted_place(*shown, "ai-options-toggle");
  const std::optional<testing::PaintedBox> paperclip_now = painted_place(*shown, "ai-context-toggle", true);
  ASSERT_TRUE(options_now && paperclip_now);
  EXPECT_EQ(options_now->left, options->left) << "the composer's options keep their place";
  EXPECT_EQ(options_now->top, options->top) << "the composer keeps its height";
  EXPECT_EQ(paperclip_now->left, paperclip->left) << "the composer keeps its left end, under the sidebar";
  expect_sound_text(*shown, "the sidebar over the page");

  testing::chord(*run.x, {"Control_L"}, "b");
  ASSERT_TRUE(run.settled([](const fendrel::SavedTextRecord& frame) {
    return !painted(frame, "new-thread") && painted(frame, "ai-options-toggle");
  })) << "the sidebar key hides it again";
  EXPECT_EQ(run.stop(), 0);
}

// The find bar in the same narrow window: narrower than its own width
// there, it keeps to the transcript and shows its search icon, its arrows
// and its close button whole, with its count beside the field.
TEST(TextRun, TheFindBarOfANarrowWindowShowsItsIconsWholeAtTwiceTheZoom) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  TextRun run;
  std::optional<fendrel::SavedTextRecord> page;
  start_with_reply(run, state, page);
  ASSERT_FALSE(HasFatalFailure());
  testing::chord(*run.x, {"Control_L"}, "f");
  ASSERT_TRUE(run.settled([](const fendrel::SavedTextRecord& frame) { return painted(frame, "ai-find-close", true); }))
      << "the find key opens the find bar";
  testing::type_text(*run.x, "word");
  const std::optional<fendrel::SavedTextRecord> found = run.settled(
      [](const fendrel::SavedTextRecord& frame) { return painted(frame, "ai-find-count") && painted(frame, "ai-find-input"); });
  ASSERT_TRUE(found) << "the bar counts the matches";
  for (const char* id : {"ai-find-input", "ai-find-older", "ai-find-newer", "ai-find-close"})
    EXPECT_TRUE(painted(*found, id, true)) << id << " shows its icon";
  for (const std::string& cut : cut_icons(*found, "ai-find"))
    ADD_FAILURE() << "an icon of the find bar is cut by its clip: " << cut;
  expect_sound_text(*found, "the find bar");
  EXPECT_EQ(run.stop(), 0);
}

// The top of the glyphs the element `id` painted, clipped or not (a line
// scrolled half under the viewport's edge keeps its place); none when it
// painted none.
std::optional<float> glyph_top(const fendrel::SavedTextRecord& frame, std::string_view id) {
  std::optional<float> top;
  for (const fendrel::PaintedGlyph& glyph : frame.record.glyphs) {
    const auto owner = frame.record.owner_names.find(glyph.owner);
    if (owner != frame.record.owner_names.end() && testing::names_element(owner->second, id))
      top = std::min(top.value_or(glyph.bounds.origin.y.value()), glyph.bounds.origin.y.value());
  }
  return top;
}

// How far one wheel notch (X button 5, through XTest) over `at` moves what
// the element `id` painted, in logical pixels, after `notches` notches in
// all; none when the element was not drawn before and after.
std::optional<float> notch_travel(TextRun& run, std::string_view id, std::pair<int, int> at, int notches) {
  const auto shown = [&](const fendrel::SavedTextRecord& frame) { return painted(frame, id); };
  const std::optional<fendrel::SavedTextRecord> before = run.settled(shown);
  if (!before)
    return std::nullopt;
  const float top = *glyph_top(*before, id);
  run.x->move_pointer(run.facts.x + at.first, run.facts.y + at.second);
  for (int i = 0; i < notches; ++i) {
    run.x->button(5, true);
    run.x->button(5, false);
  }
  const std::optional<fendrel::SavedTextRecord> after = run.settled([&](const fendrel::SavedTextRecord& frame) {
    const std::optional<float> now = glyph_top(frame, id);
    return now && *now != top;
  });
  if (!after)
    return std::nullopt;
  return (top - *glyph_top(*after, id)) / after->scale / static_cast<float>(notches);
}

// The setup's look step scrolls a wheel notch as the settings page scrolls
// it: one line, the line height of the text where the wheel turns, not a
// shorter step of its own. With reduced motion the notch moves
// at once, and the setup's metal ring draws once, so each frame settles.
TEST(TextRun, AWheelNotchScrollsTheSetupsLookStepByALineAsTheSettingsPage) {
  fendrel::testing::use_test_fonts();
  std::optional<float> look;
  std::optional<float> page;
  {
    testing::TempState state;
    const std::filesystem::path no_agents = state.root() / "bin";
    std::filesystem::create_directories(no_agents);
    testing::write_bytes(state.data() / "settings.json",
                         R"({"reduce_motion": true, "onboarding": {"version": 1, "step": "done", "outcome": "completed"}})");
    TextRun run;
    run.folder = state.root() / "text";
    std::filesystem::create_directories(run.folder);
    testing::DesktopRunOptions options;
    options.environment = {{"TAVROLITH_ONBOARDING", "look"},
                           {"PATH", no_agents.string()},
                           {testing::k_text_record, run.folder.string()}};
    const base::Result<void> started = run.start(TAVROLITH_PROGRAM, options, 1360, 860, true);
    ASSERT_TRUE(started) << started.error().message;
    // One notch: a second one turns over whatever text the first brought
    // under the pointer, or over the same text when both arrive in one
    // frame, so its step would depend on the timing.
    look = notch_travel(run, "setup-heading", {680, 400}, 1);
    EXPECT_EQ(run.stop(), 0);
  }
  {
    testing::TempState state;
    const std::filesystem::path project = state.root() / "project";
    std::filesystem::create_directories(project);
    testing::write_one_tab(state.data(), project, "Files", testing::k_still_settings);
    TextRun run;
    run.folder = state.root() / "text";
    std::filesystem::create_directories(run.folder);
    testing::DesktopRunOptions options;
    options.environment = {{testing::k_text_record, run.folder.string()}};
    const base::Result<void> started = run.start(TAVROLITH_PROGRAM, options, 1360, 860, true);
    ASSERT_TRUE(started) << started.error().message;
    ASSERT_TRUE(run.settled([](const fendrel::SavedTextRecord& frame) { return painted(frame, "mode-rail", true); }));
    testing::chord(*run.x, {"Control_L"}, "comma");
    page = notch_travel(run, "theme-glass-note", {800, 500}, 1);
    EXPECT_EQ(run.stop(), 0);
  }
  ASSERT_TRUE(look) << "the look step scrolls";
  ASSERT_TRUE(page) << "the settings page scrolls";
  // Each by a line of the text under the pointer, which differs with what
  // the page has laid out there when the notch arrives (21 to 31 px on the
  // look step): a line, never a shorter step of the page's own.
  EXPECT_GT(*look, 16.0f) << "a notch moves the step by a line";
  EXPECT_GT(*page, 16.0f) << "a notch moves the page by a line";
}

}  // namespace
}  // namespace desktop
