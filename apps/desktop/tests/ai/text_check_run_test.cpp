// The text check over the real program under a private X server, in its
// smallest window (840 × 560) at twice the zoom, over the real engine with
// the engine tests' fake Claude Code: with a long reply on the page, the
// page, and the options picker, the paperclip menu and the project menu
// opened over the transcript, draw no text over other text (a menu's
// surface hides the lines beneath it) and cut none of their text, and the
// mode rail's foot is not cut by the window's edge. The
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

struct TextRun : testing::ProgramWindow {
  std::filesystem::path folder;

  // The newest frame once `ready` holds for it and the window has drawn no
  // other for a quarter of a second (a blinking caret draws twice a
  // second); none when that never came.
  std::optional<fendrel::SavedTextRecord> settled(const std::function<bool(const fendrel::SavedTextRecord&)>& ready,
                                                  std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::optional<fendrel::SavedTextRecord> last;
    std::optional<fendrel::SavedTextRecord> found;
    const bool done = testing::wait_for(
        [&] {
          std::optional<fendrel::SavedTextRecord> now = program_text_record(folder);
          if (!now)
            return false;
          const bool same = last && last->frame == now->frame;
          last = std::move(now);
          if (!same || !ready(*last))
            return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(250));
          std::optional<fendrel::SavedTextRecord> after = program_text_record(folder);
          if (!after || after->frame != last->frame)
            return false;
          found = std::move(after);
          return true;
        },
        limit);
    return done ? found : std::nullopt;
  }
  // A click in the middle of what the element `id` painted in `frame`.
  bool click_painted(const fendrel::SavedTextRecord& frame, std::string_view id, bool icons = false) {
    const std::optional<testing::PaintedBox> box = painted_place(frame, id, icons);
    if (!box)
      return false;
    click(box->centre());
    return true;
  }
};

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

TEST(TextRun, ThePageAndItsMenusOverATranscriptDrawNoTextOverTextAtTwiceTheZoom) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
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

  TextRun run;
  run.folder = state.root() / "text";
  std::filesystem::create_directories(run.folder);
  testing::DesktopRunOptions options;
  options.environment = {{"TAVROLITH_CLAUDE", TAVROLITH_FAKE_CLAUDE},
                         {"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()},
                         {"TZ", "UTC0"},
                         {testing::k_text_record, run.folder.string()}};
  const base::Result<void> started = run.start(TAVROLITH_PROGRAM, options, 840, 560, true);
  ASSERT_TRUE(started) << started.error().message;

  std::optional<fendrel::SavedTextRecord> page =
      run.settled([](const fendrel::SavedTextRecord& frame) { return painted(frame, "ai-options-toggle"); });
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
  expect_sound_text(*page, "the page with a reply");

  struct Menu {
    const char* name;
    const char* trigger;
    bool icon;
    const char* shown;
  };
  for (const Menu& menu : {Menu{"the options picker", "ai-options-toggle", false, "ai-options"},
                           Menu{"the paperclip menu", "ai-context-toggle", true, "ai-context-actions"},
                           Menu{"the project menu", "open-project-titlebar", true, "recent-folders"}}) {
    ASSERT_TRUE(run.click_painted(*page, menu.trigger, menu.icon)) << menu.name << "'s trigger is drawn";
    const std::optional<fendrel::SavedTextRecord> open =
        run.settled([&](const fendrel::SavedTextRecord& frame) { return painted(frame, menu.shown); });
    ASSERT_TRUE(open) << menu.name << " opens";
    expect_sound_text(*open, menu.name);
    // Escape closes a menu that holds the keys; a press outside it closes
    // one that does not: on the page canvas's left edge, or on the title
    // bar when the menu reaches that far.
    const auto closed = [&](const fendrel::SavedTextRecord& frame) {
      return !painted(frame, menu.shown) && painted(frame, "ai-options-toggle");
    };
    testing::chord(*run.x, {}, "Escape");
    page = run.settled(closed, std::chrono::seconds(3));
    if (!page) {
      const std::optional<testing::PaintedBox> box = painted_place(*open, menu.shown);
      ASSERT_TRUE(box);
      run.click(box->left > 12 ? std::pair{6, run.facts.height / 2} : std::pair{run.facts.width / 2, 6});
      page = run.settled(closed);
    }
    ASSERT_TRUE(page) << menu.name << " closes";
  }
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
    testing::write_bytes(state.data() / "projects.json",
                         "{\"tabs\": [{\"path\": \"" + project.string() +
                             "\", \"mode\": \"Files\", \"sidebar_open\": true}], \"active\": 0, \"recent\": []}");
    testing::write_bytes(state.data() / "settings.json",
                         R"({"reduce_motion": true, "onboarding": {"step": "done", "outcome": "completed"}})");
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
